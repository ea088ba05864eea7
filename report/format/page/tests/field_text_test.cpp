// Field text objects: the stream form written when a page is swapped out and read back, the
// copy, and the class slots that move and bound the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "counted_toolkit.h"
#include "field_text.h"
#include "graphics_classes.h"

namespace {

// The text calls the field text's drawing hands to the surface, and its filled rectangles.
struct drawn_text {
    // Text and font share an index: runs[i] was drawn with fonts[i]. The bytes are copied, so a
    // record stays readable after the object that was drawn has been destroyed.
    std::vector<std::string> runs;
    std::vector<void *> fonts;
    int16_t x, y;
    int16_t clip[4];  // the surface's clip while the text is drawn
};
// Captureless lambdas can't hold state, so the recorder writes to these two globals. A test must
// point texts_drawn at a live vector before a draw that can reach the text callback, which
// dereferences it directly.
std::vector<drawn_text> *texts_drawn;
// Counts up across draws; a test that reads it sets it to zero first.
int filled_rectangles;
const vgu_toolkit_drawing recording = {
    [](ut_context *, int16_t, int16_t) {},
    [](ut_context *, int16_t, int16_t, int16_t, int16_t) {},
    [](ut_context *, uint32_t, int16_t, int16_t, int16_t, int16_t, int16_t, int32_t) {},
    [](ut_context *, const vg_view_point *, int32_t) {},
    [](ut_context *, const vg_view_point *, int32_t) {},
    [](ut_context *, const vg_view_point *, int32_t) {},
    [](ut_context *, const int16_t *) {},
    [](ut_context *, const int16_t *) { ++filled_rectangles; },
    [](ut_context *) { return int16_t(1); },
    nullptr, nullptr, nullptr, nullptr, nullptr,
    [](ut_context *tk, const char *const *texts, const int32_t *words, ui_font *const *fonts, int32_t count, int16_t x,
       int16_t y, int32_t) {
        drawn_text t{{}, {}, x, y, {}};
        // The clip is read inside the callback because the drawing restores it before returning;
        // read after the draw, it would show the restored clip instead.
        uigrgc(tk, t.clip);
        for (int32_t i = 0; i < count; ++i) {
            // The length comes from the count, not from a terminator: the line "Total " is the
            // first 6 characters of "Total sales 2026", with no zero byte after it.
            t.runs.emplace_back(texts[i], size_t(words[i]));
            t.fonts.push_back(fonts[i]);
        }
        texts_drawn->push_back(t);
    },
};

// Gives each test a page whose graphics context runs over the counted toolkit and knows the real
// class table. Tests reach the field text through the general vg_ calls, through a class slot or
// by calling ymfvt_draw directly. Objects are not tracked here: the test that makes one destroys
// it.
class FieldText : public CountedToolkit {
protected:
    fmt_page_context page{};

    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before the toolkit is used.
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        vg_context &ctx = page.graphics;
        vg_context_over_toolkit(&ctx, toolkit);
        disp_get_method_table(nullptr, &ctx.util.classes, &ctx.class_count);
    }
    void TearDown() override
    {
        // The drawing test's table is a local that no longer exists when TearDown runs, so the
        // pointer must be cleared before the context goes to vgfnde.
        page.graphics.fonts = nullptr;  // the test's own table
        vgfnde(&page.graphics);
        CountedToolkit::TearDown();
    }

    ymfvt_object *make()
    {
        vgoh_record r{};
        r.base.mask = 0x80;
        r.base.cls = FMT_CLASS_YMFVT;
        vg_object *o = nullptr;
        // The test accepts a status whose top two bits are clear, not just zero: 0x9FFF0521 leaves
        // 0x80000000 and fails. It is an EXPECT because ASSERT can't be used in a function that
        // returns a value, hence the null check below.
        EXPECT_EQ(vg_create(&page.graphics, &o, &r) & 0xC0000000u, 0u);
        auto *f = reinterpret_cast<ymfvt_object *>(o);
        if (f) {
            // The two rectangles differ on purpose so that a check can tell them apart. The bounds
            // reach 100 further on each side: the right edges are 1000 + 30000 = 31000 and 900 +
            // 30200 = 31100.
            f->text_rect = {1000, -2000, 30000, 4000};
            f->text_bounds = {900, -2100, 30200, 4200};
            f->colour = 5;
            f->alignment = 4;
            f->clip = 1;
            f->text_mode = 7;
        }
        return f;
    }

    ymfvt_object *two_segments_three_lines()
    {
        ymfvt_object *f = make();
        static const char first[] = "Total sales 2026";
        static const char second[] = "Region North";
        // Each run is a font number and a character count, and a segment's counts add up to its
        // text without the terminator: 6 + 10 = 16 for "Total sales 2026". The sizes in the
        // segments below come from sizeof and include the terminator, so 17 there.
        fvt_run first_runs[] = {{3, 6}, {4, 10}};
        fvt_run second_runs[] = {{5, 12}};
        fvt_segment segments[] = {{const_cast<char *>(first), sizeof first, first_runs, 2},
                                  {const_cast<char *>(second), sizeof second, second_runs, 1}};
        // The first two lines share segment 0, the second starting at character 6, and the third
        // takes all of segment 1. The text pointers are null on input; after a load or a copy they
        // point into the segment's text.
        fvt_line lines[] = {{0, 6, 0, 0, 6, -120, 3000, nullptr},
                            {0, 10, 6, 1, 10, -240, 5000, nullptr},
                            {1, 12, 0, 0, 12, 0, 4000, nullptr}};
        EXPECT_EQ(ymfvt_set_lines(&page.graphics, f, segments, 2, lines, 3), 0u);
        return f;
    }

    // The stored record and every block it names, in the order they were made.
    struct stored {
        vgu_pool record{};
        vg_context ctx{};
        uint8_t *top = nullptr;
        // ctx takes its memory from record, so what vg_store allocates through it lands in this
        // pool and can be found again by handle.
        explicit stored(vg_context *parent) { EXPECT_EQ(vg_pool_context(parent, &ctx, &record, 65532), 0u); }
        // Runs at the end of the test body, before the fixture's TearDown, so the pool goes while
        // its parent context still exists.
        ~stored() { vg_pool_release(&ctx); }
        std::vector<uint8_t> bytes() const
        {
            // The used part of the block is its size less what is left. Data starts at handle 4,
            // so the copy is 4 bytes shorter than the used part: with 200 bytes used, 196 are
            // returned. Call it after a store, since the subtraction is unsigned and would wrap
            // below 4.
            size_t used = record.block_size - record.bytes_left;
            const uint8_t *data = static_cast<const uint8_t *>(vgumga(const_cast<vgu_pool *>(&record), &first));
            return std::vector<uint8_t>(data, data + used - 4);
        }
        uint32_t first = 4;
    };
};

}  // namespace

TEST_F(FieldText, TwoSegmentsAndThreeLinesRoundTripByteForByte)
{
    ymfvt_object *f = two_segments_three_lines();
    ASSERT_NE(f, nullptr);
    auto *o = reinterpret_cast<vg_object *>(f);
    stored once(&page.graphics);
    ASSERT_EQ(vg_store(&page.graphics, o, &once.ctx, &once.top, 4), 0u);
    ASSERT_NE(once.top, nullptr);
    // The checks below count from here, where the field text's part of the record begins, 30 bytes
    // after its start.
    const uint8_t *text = once.top + 30;
    EXPECT_EQ(text[32], 0);  // no simple text
    EXPECT_EQ(text[33], 1);
    // Counts are stored high byte first, so both bytes are checked: 0 and 2 read as 2. The bytes
    // alone would give 512 if the order were swapped.
    EXPECT_EQ(text[41], 0);
    EXPECT_EQ(text[42], 2);  // two segments
    EXPECT_EQ(text[47], 0);
    EXPECT_EQ(text[48], 3);  // three lines

    vg_object *back = nullptr;
    ASSERT_EQ(vg_load(&once.ctx, once.top, &page.graphics, &back, 5), 0u);
    auto *b = reinterpret_cast<ymfvt_object *>(back);
    ASSERT_EQ(b->segment_count, 2);
    ASSERT_EQ(b->line_count, 3);
    EXPECT_STREQ(b->segments[0].text, "Total sales 2026");
    EXPECT_EQ(b->segments[0].runs[1].font, 4u);
    EXPECT_EQ(b->segments[0].runs[1].chars, 10);
    EXPECT_EQ(b->lines[1].baseline, -240);
    // A line's text points into its segment and is not terminated at the line's end, so the string
    // is built with the length.
    EXPECT_EQ(std::string(b->lines[1].text, b->lines[1].length), "sales 2026");
    EXPECT_EQ(std::string(b->lines[2].text, b->lines[2].length), "Region North");
    EXPECT_EQ(b->text_rect.y, -2000);
    EXPECT_EQ(b->text_mode, 7);

    stored again(&page.graphics);
    ASSERT_EQ(vg_store(&page.graphics, back, &again.ctx, &again.top, 4), 0u);
    // Both objects are alive and lie at different addresses, so equal images show that no memory
    // address gets into the stored form and that the blocks are laid out in the same order each
    // time.
    EXPECT_EQ(once.bytes(), again.bytes());

    vg_object *copy = nullptr;
    ASSERT_EQ(vg_copy(&page.graphics, back, &page.graphics, &copy) & 0xC0000000u, 0u);
    auto *c = reinterpret_cast<ymfvt_object *>(copy);
    EXPECT_NE(c->segments[0].text, b->segments[0].text);
    // The copy's lines must point into the copy's own segments. Pointers still leading to the
    // source would dangle as soon as the source is destroyed.
    EXPECT_EQ(c->lines[1].text, c->segments[0].text + 6);
    vg_destroy(&page.graphics, copy);
    vg_destroy(&page.graphics, back);
    vg_destroy(&page.graphics, o);
}

TEST_F(FieldText, ASimpleTextTakes59BytesAndComesBack)
{
    ymfvt_object *f = make();
    // After the text come the font number, the baseline and the stored width.
    ASSERT_EQ(ymfvt_set_simple_text(&page.graphics, f, "12,345.50", 9, -180, 2500), 0u);
    auto *o = reinterpret_cast<vg_object *>(f);
    stored once(&page.graphics);
    ASSERT_EQ(vg_store(&page.graphics, o, &once.ctx, &once.top, 4), 0u);
    const uint8_t *text = once.top + 30;
    EXPECT_EQ(text[32], 1);
    // The baseline -180 takes four bytes, 80 00 00 B4 in hex: the sign is the top bit and the last
    // byte is the plain magnitude 180. Two's complement would end in 4C, which is 76.
    EXPECT_EQ(text[45], 0x80);  // sign and magnitude
    EXPECT_EQ(text[48], 180);
    EXPECT_EQ(text[54], 9);
    vg_object *back = nullptr;
    ASSERT_EQ(vg_load(&once.ctx, once.top, &page.graphics, &back, 5), 0u);
    auto *b = reinterpret_cast<ymfvt_object *>(back);
    EXPECT_STREQ(b->simple_text, "12,345.50");
    EXPECT_EQ(b->font, 9u);
    EXPECT_EQ(b->baseline, -180);
    vg_destroy(&page.graphics, back);
    vg_destroy(&page.graphics, o);
}

TEST_F(FieldText, ARecordWhoseLineLeavesItsSegmentLeavesNoObject)
{
    ymfvt_object *f = two_segments_three_lines();
    auto *o = reinterpret_cast<vg_object *>(f);
    stored once(&page.graphics);
    ASSERT_EQ(vg_store(&page.graphics, o, &once.ctx, &once.top, 4), 0u);
    // The third line's start is the 5th 16-bit word of its 18-byte entry.
    uint32_t handle = (uint32_t(once.top[30 + 49]) << 24) | (uint32_t(once.top[30 + 50]) << 16) |
                      (uint32_t(once.top[30 + 51]) << 8) | once.top[30 + 52];
    // The four bytes after the line count are the handle of the line block, high byte first.
    // vgumga turns it into an address in the same pool, so the stored image can be altered in
    // place.
    auto *lines = static_cast<uint8_t *>(vgumga(&once.record, &handle));
    ASSERT_NE(lines, nullptr);
    // Sets the third line's start to 0 * 256 + 40. Its segment "Region North" has 12 characters,
    // so a line starting at 40 lies outside it, and the load has to refuse the record.
    lines[2 * 18 + 4] = 0;
    lines[2 * 18 + 5] = 40;
    vg_object *back = nullptr;
    EXPECT_EQ(vg_load(&once.ctx, once.top, &page.graphics, &back, 5), static_cast<vg_status>(VG_BAD_STORED_RECORD));
    // A refused load hands back no object, so the source is the one object left to destroy.
    EXPECT_EQ(back, nullptr);
    vg_destroy(&page.graphics, o);
}

TEST_F(FieldText, MovingAndBoundingFollowTheTextRectangle)
{
    ymfvt_object *f = make();
    auto *o = reinterpret_cast<vg_object *>(f);
    const vg_point d{100, -50};
    ASSERT_EQ(page.graphics.util.classes[FMT_CLASS_YMFVT].mv(&page.graphics, o, &d), 0u);
    // Both rectangles shift by the same offset: x goes from 1000 to 1100 in the text rectangle,
    // and y from -2100 to -2150 in the bounds.
    EXPECT_EQ(f->text_rect.x, 1100);
    EXPECT_EQ(f->text_bounds.y, -2150);
    ASSERT_EQ(page.graphics.util.classes[FMT_CLASS_YMFVT].bb(&page.graphics, o, 1), 0u);
    EXPECT_EQ(o->geometric.x, 1000);
    // The geometric rectangle follows the moved text bounds, 900 + 100 = 1000 wide by 30200, and
    // not the text rectangle, whose width is 30000.
    EXPECT_EQ(o->geometric.width, 30200);
    vg_point centre{};
    ASSERT_EQ(page.graphics.util.classes[FMT_CLASS_YMFVT].gc(&page.graphics, o, &centre), 0u);
    // Half the text rectangle's width from its moved left edge, 16100. The bounds have the same
    // centre, 1000 + 15100, as their margin is equal on both sides.
    EXPECT_EQ(centre.x, 1100 + 15000);
    EXPECT_EQ(page.graphics.util.classes[FMT_CLASS_YMFVT].ro(&page.graphics, o, &centre, 90), 0x5FFF0067u);
    vg_destroy(&page.graphics, o);
}

TEST_F(FieldText, TheFuzzersSeedsAreStoredFormsThatRead)
{
    // The line count is compared when the load gives an object, so the 0 in the refused case is
    // not looked at, while the 0 for the simple text is.
    struct Case {
        const char *seed;
        vg_status status;
        uint16_t lines;
    } cases[] = {{"two_segments_three_lines", 0, 3},
                 {"simple_text", 0, 0},
                 {"line_outside_segment", VG_BAD_STORED_RECORD, 0}};
    for (const Case &c : cases) {
        std::string name = std::string(QUENDAL_TEST_DIR) + "/fuzz/corpus/field_text/" + c.seed;
        FILE *file = std::fopen(name.c_str(), "rb");
        ASSERT_NE(file, nullptr) << name;
        std::vector<uint8_t> data(4096);
        // Shrinks the buffer to what was read. A seed must be longer than the 5 bytes skipped
        // below and fit in 4096, or its tail is cut off.
        data.resize(std::fread(data.data(), 1, data.size(), file));
        std::fclose(file);
        stored pool(&page.graphics);
        void *image = nullptr;
        // The pool is new for each seed, so this first allocation lies at handle 4. The handles
        // inside the seed count on that position. The seed's first 5 bytes are not part of the
        // stored image and are left out.
        ASSERT_EQ(vg_alloc(&pool.ctx, &image, data.size() - 5), 0u);
        std::memcpy(image, data.data() + 5, data.size() - 5);
        uint32_t top = 4;
        vg_object *o = nullptr;
        EXPECT_EQ(vg_load(&pool.ctx, static_cast<const uint8_t *>(vgumga(&pool.record, &top)), &page.graphics, &o, 5),
                  c.status)
            << c.seed;
        if (o) {
            EXPECT_EQ(reinterpret_cast<ymfvt_object *>(o)->line_count, c.lines) << c.seed;
            vg_destroy(&page.graphics, o);
        }
    }
}

TEST_F(FieldText, DrawingPutsEachLinesRunsAtItsAlignedStart)
{
    std::vector<drawn_text> drawn;
    texts_drawn = &drawn;
    filled_rectangles = 0;
    vg_font_entry entries[6]{};
    // These ints are never used as fonts; they just supply six distinct addresses to compare. That
    // works because the stored widths are used and nothing has to be measured with them.
    int fonts[6];
    for (int i = 0; i < 6; ++i)
        entries[i].font = &fonts[i];
    vg_font_table table{entries, 6};
    page.graphics.fonts = &table;
    page.graphics.util.drawing = &recording;
    page.graphics.text_options |= 1;  // the stored widths place the texts
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
    const vg_rect everywhere{0, 0, 20000, 20000};

    ymfvt_object *simple = make();
    simple->text_rect = {100, 200, 3000, 400};
    // Pattern 255 leaves the fill out: the rectangle count is still 1 after the later draw with
    // pattern 1, so this first draw added none.
    simple->shape.fill_pattern = 255;
    simple->shape.edge_pattern = 255;
    simple->alignment = 4;  // right
    ASSERT_EQ(ymfvt_set_simple_text(&page.graphics, simple, "12.50", 2, 300, 500), 0u);
    auto *o = reinterpret_cast<vg_object *>(simple);
    ASSERT_EQ(vg_draw(&page.graphics, o, &everywhere, &identity), 0u);  // no run: the own drawing
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].runs, std::vector<std::string>{"12.50"});
    EXPECT_EQ(drawn[0].fonts[0], &fonts[2]);
    // Right alignment puts the text's end on the rectangle's right edge: 3100 - 500 = 2600. The
    // baseline counts from the rectangle's top, 200 + 300 = 500.
    EXPECT_EQ(drawn[0].x, 100 + 3000 - 500);
    EXPECT_EQ(drawn[0].y, 200 + 300);

    // Clipped away: the fill is drawn, the text is not.
    simple->clip = 1;
    simple->shape.fill_pattern = 1;
    const vg_rect elsewhere{10000, 10000, 100, 100};
    ASSERT_EQ(ymfvt_draw(&page.graphics, o, &elsewhere, &identity), 0u);
    // Still 1 from the first draw, since the vector has not been cleared in between.
    EXPECT_EQ(drawn.size(), 1u);
    EXPECT_EQ(filled_rectangles, 1);
    // The table holds fonts 0 to 5, so 9 has no entry and the draw returns an error status.
    simple->font = 9;
    simple->clip = 0;
    EXPECT_EQ(ymfvt_draw(&page.graphics, o, &everywhere, &identity), 0x9FFF0521u);
    vg_destroy(&page.graphics, o);

    ymfvt_object *lines = two_segments_three_lines();
    lines->text_rect = {100, 200, 3000, 400};
    lines->shape.fill_pattern = 255;
    lines->shape.edge_pattern = 255;
    lines->alignment = 2;  // centred
    drawn.clear();
    ASSERT_EQ(ymfvt_draw(&page.graphics, reinterpret_cast<vg_object *>(lines), &everywhere, &identity), 0u);
    // One text call for each line, not for each segment.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].runs, std::vector<std::string>{"Total "});
    EXPECT_EQ(drawn[1].runs, std::vector<std::string>{"sales 2026"});
    EXPECT_EQ(drawn[1].fonts[0], &fonts[4]);
    EXPECT_EQ(drawn[2].runs, std::vector<std::string>{"Region North"});
    EXPECT_EQ(drawn[0].x, 100 + (3000 - 3000) / 2);
    // A line wider than the rectangle is centred all the same and starts left of it: 100 - 2000 /
    // 2 = -900.
    EXPECT_EQ(drawn[1].x, 100 + (3000 - 5000) / 2);
    EXPECT_EQ(drawn[1].y, 200 - 240);
    vg_destroy(&page.graphics, reinterpret_cast<vg_object *>(lines));
}

// On a right-to-left page the text is placed by its right end and mirrored; at a zoom it is
// drawn with a font of the zoomed size and measured back into layout units; a clipped text is
// drawn under the clip of its part of the area, which is put back afterwards.
class FieldTextOnSurface : public FieldText {
protected:
    ui_palette *palette = nullptr;
    ui_surface *pixmap = nullptr;
    std::vector<drawn_text> drawn;
    vg_font_entry entries[1]{};
    vg_font_table table{entries, 1};

    void SetUp() override
    {
        FieldText::SetUp();
        if (HasFatalFailure())
            return;
        ui_colour colours[2]{};
        ui_colour *list[2] = {&colours[0], &colours[1]};
        colours[0].mask = colours[1].mask = 0x2;
        ui_palette_request request{0x1, list, 2};
        palette = uicpc(toolkit, &request);
        ASSERT_NE(palette, nullptr);
        ui_pixmap_request pm{0x3, 400, 200, palette, nullptr};
        pixmap = uipmc(toolkit, &pm);
        ASSERT_NE(pixmap, nullptr);
        // Drawing goes to the pixmap from here until uisfde in TearDown. The tests in this fixture
        // need a real surface because they read its clip and measure with real fonts.
        ASSERT_EQ(uisfdb(toolkit, pixmap), 0);
        ui_font_request r{};
        r.mask = 0x2 | 0x4;
        r.face = ui_string{const_cast<char *>("Arial"), 5, 0};
        r.size = 1000;
        entries[0].font = uifnlk(toolkit, &r);
        ASSERT_NE(entries[0].font, nullptr);
        page.graphics.fonts = &table;
        page.graphics.util.drawing = &recording;
        texts_drawn = &drawn;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: drawing to the pixmap ends before the pixmap is deleted, and
        // the palette it was made with goes last.
        EXPECT_EQ(uisfde(toolkit), 0);
        EXPECT_EQ(uipmd(toolkit, pixmap), 0);
        EXPECT_EQ(uicpd(toolkit, palette), 0);
        FieldText::TearDown();
    }
    // A text in font 0, the table's single entry, with fill and edge left out. The clip flag stays
    // set from make().
    ymfvt_object *simple(const char *text, uint8_t alignment, int32_t width)
    {
        ymfvt_object *f = make();
        f->text_rect = {100, 20, 3000, 40};
        f->text_bounds = f->text_rect;
        f->shape.fill_pattern = 255;
        f->shape.edge_pattern = 255;
        f->alignment = alignment;
        EXPECT_EQ(ymfvt_set_simple_text(&page.graphics, f, text, 0, 30, width), 0u);
        return f;
    }
    int32_t size_of(void *font)
    {
        ui_font_request r{};
        r.mask = 0x4;
        EXPECT_EQ(uifng(toolkit, static_cast<ui_font *>(font), &r), 0);
        // The size is taken out before uifnf releases what uifng put into the request.
        int32_t size = r.size;
        uifnf(toolkit, &r);
        return size;
    }
};

TEST_F(FieldTextOnSurface, ARightToLeftPageStartsEachAlignmentFromTheMirroredRightEnd)
{
    page.graphics.text_options |= 1;  // stored widths
    vg_reading_direction rtl{2, 5000, 1, 2};
    page.graphics.direction = &rtl;
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
    const vg_rect everywhere{0, 0, 20000, 20000};
    // Start in layout units before mirroring: right x + width, centre x + (W + width) / 2,
    // left x + W; the surface gets the view width less that.
    const struct {
        // For a width of 500 the starts are 600, 1850 and 3100, which reach the surface as 4400,
        // 3150 and 1900.
        uint8_t alignment;
        int32_t start;
    } cases[] = {{4, 100 + 500}, {2, 100 + (3000 + 500) / 2}, {0, 100 + 3000}};
    for (const auto &c : cases) {
        drawn.clear();
        ymfvt_object *f = simple("12.50", c.alignment, 500);
        ASSERT_EQ(ymfvt_draw(&page.graphics, reinterpret_cast<vg_object *>(f), &everywhere, &identity), 0u);
        ASSERT_EQ(drawn.size(), 1u);
        // The alignment is cast to int because a uint8_t would print as a character.
        EXPECT_EQ(drawn[0].x, 5000 - c.start) << int(c.alignment);
        vg_destroy(&page.graphics, reinterpret_cast<vg_object *>(f));
    }
    // A left-to-right page is not mirrored.
    page.graphics.direction = nullptr;
    drawn.clear();
    ymfvt_object *f = simple("12.50", 4, 500);
    ASSERT_EQ(ymfvt_draw(&page.graphics, reinterpret_cast<vg_object *>(f), &everywhere, &identity), 0u);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].x, 100 + 3000 - 500);
    vg_destroy(&page.graphics, reinterpret_cast<vg_object *>(f));
}

TEST_F(FieldTextOnSurface, AtAZoomTheFontDoublesAndTheMeasuredWidthIsHalvedBack)
{
    page.graphics.text_options |= 1;  // only the zoom asks for measuring
    const vg_rect everywhere{0, 0, 20000, 20000};
    // The fifth member differs from the identity transform, 1 instead of 0, and the expected sizes
    // and positions double.
    const vg_view_transform zoomed{1, 1, 1, 1, 1, 0, 0};
    ymfvt_object *f = simple("Total 12,345.50", 4, 7777);  // a stale stored width
    ASSERT_EQ(ymfvt_draw(&page.graphics, reinterpret_cast<vg_object *>(f), &everywhere, &zoomed), 0u);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(size_of(drawn[0].fonts[0]), 2000);
    // The doubled font is a separate one; the table's entry keeps its size, so a later draw
    // without zoom finds it unchanged.
    EXPECT_EQ(size_of(entries[0].font), 1000);
    const char *text = "Total 12,345.50";
    const int32_t length = 15;
    ui_font *doubled = static_cast<ui_font *>(drawn[0].fonts[0]);
    const int32_t device = uitxmc(toolkit, &text, &length, &doubled, 1, 0, 1);
    ASSERT_GT(device, 0);
    // Adding 1 rounds correctly for positive widths, which the assertion above makes sure of: a
    // device width of 101 gives 51. The start is then 2 * (3100 - 51) = 6098, so the position is
    // rounded in layout units and doubled afterwards.
    const int32_t layout = (device + 1) / 2;  // halves rounded away from zero
    EXPECT_EQ(drawn[0].x, 2 * (100 + 3000 - layout));
    EXPECT_EQ(drawn[0].y, 2 * (20 + 30));

    // No zoom and no measuring asked: the stored width places the text with the font as is.
    drawn.clear();
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
    ASSERT_EQ(ymfvt_draw(&page.graphics, reinterpret_cast<vg_object *>(f), &everywhere, &identity), 0u);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].fonts[0], entries[0].font);
    // 3100 - 7777 = -4677: the zoomed draw has not written its measured width back into the
    // object.
    EXPECT_EQ(drawn[0].x, 100 + 3000 - 7777);
    vg_destroy(&page.graphics, reinterpret_cast<vg_object *>(f));
}

TEST_F(FieldTextOnSurface, AClippedTextIsDrawnUnderItsPartOfTheAreaAndTheClipIsPutBack)
{
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
    int16_t before[4];
    uigrgc(toolkit, before);
    ymfvt_object *f = simple("12.50", 0, 500);
    f->clip = 1;
    const vg_rect area{50, 30, 1050, 100};  // meets the text from x 100 to 1100, y 30 to 60
    ASSERT_EQ(ymfvt_draw(&page.graphics, reinterpret_cast<vg_object *>(f), &area, &identity), 0u);
    ASSERT_EQ(drawn.size(), 1u);
    // The clip is x, y, width and height. The area covers x 50 to 1100 and y 30 to 130, the text
    // rectangle x 100 to 3100 and y 20 to 60. The extra parentheses keep the commas in the braces
    // from splitting the macro's arguments.
    EXPECT_EQ(std::vector<int16_t>(drawn[0].clip, drawn[0].clip + 4), (std::vector<int16_t>{100, 30, 1000, 30}));
    int16_t after[4];
    uigrgc(toolkit, after);
    EXPECT_EQ(std::vector<int16_t>(after, after + 4), std::vector<int16_t>(before, before + 4));

    // Mirrored on a right-to-left page of view width 5000.
    vg_reading_direction rtl{2, 5000, 1, 2};
    page.graphics.direction = &rtl;
    drawn.clear();
    ASSERT_EQ(ymfvt_draw(&page.graphics, reinterpret_cast<vg_object *>(f), &area, &identity), 0u);
    ASSERT_EQ(drawn.size(), 1u);
    // Mirroring turns the clip's right edge, 1100, into its left one: 5000 - 1100 = 3900.
    EXPECT_EQ(drawn[0].clip[0], 5000 - 1000 - 100);

    // A clip that misses the text rectangle draws no text.
    drawn.clear();
    const vg_rect elsewhere{10000, 10000, 100, 100};
    ASSERT_EQ(ymfvt_draw(&page.graphics, reinterpret_cast<vg_object *>(f), &elsewhere, &identity), 0u);
    EXPECT_TRUE(drawn.empty());
    vg_destroy(&page.graphics, reinterpret_cast<vg_object *>(f));
}
