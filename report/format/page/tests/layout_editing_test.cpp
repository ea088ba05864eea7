// Layout objects in an editor display: each class's settings applied from a boilerplate and
// read back give the definition that was applied (the same display tag, point block and
// stored settings), texts are split into segments by font and line feed, and a display tag's
// font is the file fontconfig names for its face.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "counted_toolkit.h"
#include "definition.h"
#include "editor_classes.h"
#include "kolvane_drawing.h"
#include "layout_editing.h"
#include "layout_graphics.h"
#include "mm_image.h"
#include "page_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

// Standard error is folded into the returned text, so a failing command's message shows in the
// test report. The check is not fatal: a failure is recorded and the text still returned. Trailing
// line feeds are stripped so that the output of a tool that prints one line compares equal to a
// bare path.
std::string run(const std::string &command)
{
    int status = -1;
    std::string out = run_command(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Each test gets its own page run, module and graphics context. TearDown undoes them in the
// reverse order of SetUp, because the context sits over the base class's toolkit and the module is
// freed through the rc that belongs to page_run.
class LayoutEditing : public CountedToolkit {
protected:
    PageRun *page_run = nullptr;
    run_context *rc = nullptr;
    defhandle *module = nullptr;
    vg_context ctx{};

    void SetUp() override
    {
        CountedToolkit::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the setup would go on without a usable toolkit.
        if (HasFatalFailure())
            return;
        page_run = new PageRun;
        rc = page_run->rc;
        module = defmod_new(rc, "EDIT", 1);
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
        vg_context_over_toolkit(&ctx, toolkit);
    }
    void TearDown() override
    {
        vgulvg(&ctx);
        // Cleared before the module is freed, so that rc never points at a freed module.
        rc->current_module = nullptr;
        defmod_free(rc, module);
        delete page_run;
        CountedToolkit::TearDown();
    }

    // Looks a tag up by its settings. Tests compare the returned handle with the one found after
    // read-back, which works because equal settings lead to the same tag. Without a face, the font
    // size and weight stay 0, as suits a purely graphic look.
    defhandle *tag(uint16_t pattern, int32_t pen, uint32_t add, const char *face = nullptr, uint16_t size = 0)
    {
        uint16_t a[20] = {};
        a[3] = pattern;  // LINEPAT
        a[4] = 3;        // LINEFORE
        a[5] = 4;        // LINEBACK
        a[6] = 1;        // FILLPAT
        a[7] = 6;        // FILLFORE
        a[8] = 7;        // FILLBACK
        a[17] = 2;       // DASHSTYLE
        a[19] = 32;      // JOINSTYLE
        if (face) {
            // In hundredths of a point: 1200 is 12 point, as the font test's "size=12" patterns
            // show.
            a[DEFTAG_FONTSIZE] = size;
            a[DEFTAG_FONTWEIGHT] = 5;
        }
        return defobj_find_display_tag(rc, module, a, nullptr, nullptr, face, pen, add);
    }
    // Makes a boilerplate in the module and returns its handle unlocked; callers lock it
    // themselves. The header rectangle is copied from the first four values whatever the type, so
    // for a polygon or an image it is only a starting value and not the true outline.
    defhandle *boilerplate(uint8_t type, const std::vector<int32_t> &points)
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, DEFK_BOILERPLATE, &h);
        // Not a fatal assertion, because those return without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(h, nullptr);
        auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, h));
        b->h.x = points.size() >= 4 ? points[0] : 0;
        b->h.y = points.size() >= 4 ? points[1] : 0;
        b->h.wd = points.size() >= 4 ? points[2] : 0;
        b->h.ht = points.size() >= 4 ? points[3] : 0;
        b->type = type;
        // Points are pairs of numbers: a rectangle's 4 values count as 2 points, an arc's 6 as 3
        // and an image's 8 as 4.
        b->num_points = uint32_t(points.size() / 2);
        // Four bytes per value, with 4 to spare so that an empty list still asks for a block of
        // non-zero size.
        b->points = defmem_alloc(rc, points.size() * 4 + 4);
        std::memcpy(defmem_lock(rc, b->points), points.data(), points.size() * 4);
        defmem_unlock(rc, b->points);
        defmem_unlock(rc, h);
        return h;
    }
    // Copies the block out under a short lock. A count of 0 gives an empty list even if the block
    // is still there, so a read-back that fails to restore num_points shows up as a mismatch.
    std::vector<int32_t> points(defobj_boilerplate *b)
    {
        std::vector<int32_t> w(size_t(b->num_points) * 2);
        if (b->points && !w.empty()) {
            std::memcpy(w.data(), defmem_lock(rc, b->points), w.size() * 4);
            defmem_unlock(rc, b->points);
        }
        return w;
    }
    uint32_t stored(defobj_header *d, const char *column)
    {
        uint32_t v = 0;
        defobj_stored_int_get(rc, d, column, &v);
        return v;
    }
    // The caller owns the object and must pass it to vg_destroy before TearDown releases the
    // context.
    vg_object *object(uint8_t cls)
    {
        vg_object *o = nullptr;
        EXPECT_EQ(gob_create_base_object(&ctx, 1, cls, &o), 0u);
        return o;
    }
};

struct shape_case {
    int32_t cls;
    uint8_t type;
    std::vector<int32_t> points;  // the class's full point block
    // Stored columns set to 1 before the apply, zeroed before the read-back and then expected to
    // be 1 again.
    std::vector<const char *> settings;
};

}  // namespace

TEST_F(LayoutEditing, EachShapeClassReadsBackTheDefinitionApplied)
{
    const shape_case cases[] = {
        {VG_CLASS_RECTANGLE, 3, {1000, 2000, 3000, 1500}, {}},
        {VG_CLASS_OVAL, 4, {1000, 2000, 3000, 1500, 300, 200}, {}},
        {VG_CLASS_ARC, 5, {1000, 2000, 3000, 1500, 450, 1800}, {"CLOSE", "ARCFILL"}},
        {VG_CLASS_LINE, 2, {500, 600, 4500, 2600}, {"ARROWSTYLE"}},
        {VG_CLASS_POLYGON, 1, {0, 0, 4000, 0, 2000, 3000, 100, 2500}, {"CLOSE"}},
    };
    for (const shape_case &c : cases) {
        SCOPED_TRACE(c.cls);
        defhandle *h = boilerplate(c.type, c.points);
        defhandle *look = tag(1, 113, 0x18);
        auto *d = static_cast<defobj_header *>(defmem_lock(rc, h));
        d->display_tag = look;
        for (const char *column : c.settings)
            defobj_stored_int_set(rc, d, column, 1);
        defobj_stored_int_set(rc, d, "ROTANGLE", 0);
        vg_object *o = object(uint8_t(c.cls));
        ASSERT_EQ(disp_apply_by_class(rc, &ctx, c.cls, o, d), 0u);

        // Spoil what read-back must restore.
        d->display_tag = nullptr;
        for (const char *column : c.settings)
            defobj_stored_int_set(rc, d, column, 0);
        // The header is the boilerplate's first member, so d and b are two views of the same
        // locked memory.
        auto *b = reinterpret_cast<defobj_boilerplate *>(d);
        b->num_points = 0;
        ASSERT_EQ(disp_read_back_by_class(rc, &ctx, c.cls, d, o), 0u);

        // The tag was nulled above, so the handle can match only if read-back recovered the same
        // settings from the object and looked them up.
        EXPECT_EQ(d->display_tag, look);
        EXPECT_EQ(points(b), c.points);
        for (const char *column : c.settings)
            EXPECT_EQ(stored(d, column), 1u) << column;
        int32_t bounds[4] = {};
        ASSERT_EQ(gob_get_bounds(&ctx, o, bounds), 0u);
        EXPECT_EQ(d->x, bounds[0]);
        EXPECT_EQ(d->y, bounds[1]);
        EXPECT_EQ(d->wd, bounds[2]);
        EXPECT_EQ(d->ht, bounds[3]);
        if (c.cls == VG_CLASS_RECTANGLE) {
            // A rectangle's bounds are its own rectangle: the whole definition comes back.
            EXPECT_EQ(d->x, 1000);
            EXPECT_EQ(d->wd, 3000);
        }
        defmem_unlock(rc, h);
        vg_destroy(&ctx, o);
    }
}

TEST_F(LayoutEditing, ApplyTakesTheRectangleFromPointsOnlyInTheFullForm)
{
    // NUM_POINTS 2 is the rectangle's full form: POINTS win over X, Y, WD, HT.
    defhandle *h = boilerplate(3, {10, 20, 300, 400});
    auto *d = static_cast<defobj_header *>(defmem_lock(rc, h));
    d->display_tag = tag(1, 0, 0);
    // Differs from the 10 in the point block, so the box below shows which source was used: 10
    // means POINTS, 9999 would mean X.
    d->x = 9999;
    vg_object *o = object(VG_CLASS_RECTANGLE);
    ASSERT_EQ(gob_apply_rect_settings(rc, &ctx, o, d), 0u);
    vgor_record r{};
    r.mask = 1;
    ASSERT_EQ(hfkast[VG_CLASS_RECTANGLE].gt(&ctx, o, &r, VG_CLASS_RECTANGLE), 0u);
    EXPECT_EQ(r.box.x, 10);
    EXPECT_EQ(r.box.height, 400);
    vg_destroy(&ctx, o);
    defmem_unlock(rc, h);
}

TEST_F(LayoutEditing, TextReadsBackItsSettingsAndSegments)
{
    defhandle *h = boilerplate(0, {1000, 1000, 20000, 4000});
    defhandle *look = tag(0, 0, 0);
    defhandle *font_tag = tag(0, 0, 0, "Liberation Serif", 1200);
    auto *d = static_cast<defobj_header *>(defmem_lock(rc, h));
    auto *b = reinterpret_cast<defobj_boilerplate *>(d);
    d->display_tag = look;
    b->alignment = 0x20;
    // Stored as an unsigned bit pattern, so the negative spacing is compared below through the
    // same cast.
    defobj_stored_int_set(rc, d, "SPACING", uint32_t(-2));
    defobj_stored_int_set(rc, d, "BIDI_DIR", 2);
    for (const char *text : {"Hello ", "world"}) {
        defhandle *s = nullptr;
        defobj_create(rc, module, DEFK_TEXT_SEGMENT, &s);
        auto *seg = static_cast<defobj_text *>(defmem_lock(rc, s));
        seg->text = defmem_strdup(rc, text);
        seg->h.display_tag = font_tag;
        defmem_unlock(rc, s);
        if (!b->segments)
            b->segments = calpcreate(rc->ca, 0, nullptr);
        // Position -2 appends, which keeps "Hello " at index 0 and "world" at index 1. The list
        // holds plain integers, so the handle is cast on the way in and back again on the way out.
        calpinsert(rc->ca, b->segments, -2, reinterpret_cast<uintptr_t>(s));
    }
    vg_object *o = object(VG_CLASS_TEXT);
    ASSERT_EQ(disp_apply_by_class(rc, &ctx, VG_CLASS_TEXT, o, d), 0u);

    b->alignment = 0;
    defobj_stored_int_set(rc, d, "SPACING", 0);
    defobj_stored_int_set(rc, d, "BIDI_DIR", 0);
    ASSERT_EQ(disp_read_back_by_class(rc, &ctx, VG_CLASS_TEXT, d, o), 0u);
    EXPECT_EQ(d->display_tag, look);
    // Not an exact round trip: 0x20 is 32, and centred text comes back as 36.
    EXPECT_EQ(b->alignment, 36);  // the code written for centred text
    EXPECT_EQ(stored(d, "SPACING"), uint32_t(-2));
    EXPECT_EQ(stored(d, "BIDI_DIR"), 2u);
    EXPECT_EQ(points(b), (std::vector<int32_t>{1000, 1000, 20000, 4000}));
    // One line of two runs: two segments, in order, each with the look of its font.
    ASSERT_EQ(calpnitems(rc->ca, b->segments), 2);
    for (int32_t i = 0; i < 2; ++i) {
        auto *sh = reinterpret_cast<defhandle *>(calpitem(rc->ca, b->segments, i));
        auto *seg = static_cast<defobj_text *>(defmem_lock(rc, sh));
        EXPECT_EQ(defmem_text(rc, seg->text), i == 0 ? "Hello " : "world");
        EXPECT_EQ(seg->seg_order, i);
        auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, seg->h.display_tag));
        // The tag's face name is read from cm_bord.
        EXPECT_EQ(defmem_text(rc, t->cm_bord), "Liberation Serif");
        EXPECT_EQ(t->attributes[DEFTAG_FONTSIZE], 1200);
        defmem_unlock(rc, seg->h.display_tag);
        defmem_unlock(rc, sh);
    }
    defmem_unlock(rc, h);
    vg_destroy(&ctx, o);
}

TEST_F(LayoutEditing, TextWithoutSegmentsReadsBackOneEmptySegment)
{
    defhandle *h = boilerplate(0, {0, 0, 5000, 1000});
    auto *d = static_cast<defobj_header *>(defmem_lock(rc, h));
    auto *b = reinterpret_cast<defobj_boilerplate *>(d);
    d->display_tag = tag(0, 0, 0);
    vg_object *o = object(VG_CLASS_TEXT);
    // With no segment there is no tag to take a font from, so the context is given a default
    // before the apply.
    ctx.default_font = uisfgs(toolkit, nullptr, 0);
    ASSERT_EQ(gob_cb_apply_text_object(rc, &ctx, o, d), 0u);
    ASSERT_EQ(gob_cb_read_text_object(rc, &ctx, d, o), 0u);
    ASSERT_EQ(calpnitems(rc->ca, b->segments), 1);
    auto *sh = reinterpret_cast<defhandle *>(calpitem(rc->ca, b->segments, 0));
    auto *seg = static_cast<defobj_text *>(defmem_lock(rc, sh));
    EXPECT_EQ(defmem_text(rc, seg->text), "");
    EXPECT_EQ(seg->seg_order, 0);
    defmem_unlock(rc, sh);
    defmem_unlock(rc, h);
    vg_destroy(&ctx, o);
}

// Comparing against fc-match's answer, and not a fixed path, lets the test hold on machines with
// different fonts, since fontconfig substitutes its best match for a missing face. A tag without a
// face must resolve as Courier New does.
TEST_F(LayoutEditing, ResolvedFontIsTheFileFontconfigNames)
{
    struct font_case {
        const char *face;      // null: the tag names none
        const char *pattern;   // what fc-match is asked
    } cases[] = {
        {"Liberation Serif", "Liberation Serif:size=12"},
        {"DejaVu Sans", "DejaVu Sans:size=12"},
        {nullptr, "Courier New:size=12"},
    };
    for (const font_case &c : cases) {
        SCOPED_TRACE(c.pattern);
        uint16_t a[20] = {};
        a[DEFTAG_FONTSIZE] = 1200;
        a[DEFTAG_FONTWEIGHT] = 5;
        a[1] = 9;  // TEXTFORE
        defhandle *t = defobj_find_display_tag(rc, module, a, nullptr, nullptr, c.face, 0, 0);
        ui_font *font = nullptr;
        uint8_t colour = 0;
        ASSERT_EQ(gob_resolve_font(rc, &ctx, &font, &colour, t), 0u);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(colour, 9);
        // The single quotes keep the shell from splitting a face name at its spaces.
        EXPECT_EQ(std::string(uifnzFontFile(font)), run(std::string("fc-match -f '%{file}' '") + c.pattern + "'"));
    }
}

// The lines are set on the object directly, so the break falls exactly between the two strings.
// Neighbouring lines with the same font and colour become one segment, unless the first ends in a
// line feed, which then stays in its text.
TEST_F(LayoutEditing, WrappedLinesJoinIntoOneSegmentUnlessALineFeedEndsTheFirst)
{
    ui_font *font = uisfgs(toolkit, nullptr, 0);
    ASSERT_NE(font, nullptr);
    struct join_case {
        const char *first, *second;
        uint8_t second_colour;
        std::vector<std::string> segments;
    } cases[] = {
        {"Hello ", "world", 0, {"Hello world"}},
        {"Hello\n", "world", 0, {"Hello\n", "world"}},
        {"Hello ", "world", 5, {"Hello ", "world"}},  // another colour is another segment
    };
    for (const join_case &c : cases) {
        SCOPED_TRACE(c.first);
        defhandle *h = boilerplate(0, {0, 0, 20000, 3000});
        auto *d = static_cast<defobj_header *>(defmem_lock(rc, h));
        auto *b = reinterpret_cast<defobj_boilerplate *>(d);
        vg_object *o = object(VG_CLASS_TEXT);
        // The runs point into these strings, so they are named locals that outlive both the set
        // and the read-back.
        std::string one = c.first, two = c.second;
        vgot_attribute_run runs[2] = {};
        runs[0] = {one.data(), font, uint32_t(one.size()), 0, nullptr};
        runs[1] = {two.data(), font, uint32_t(two.size()), c.second_colour, nullptr};
        vgot_attribute_line lines[2] = {{&runs[0], 1}, {&runs[1], 1}};
        vgot_record r{};
        r.mask = 0x1 | 0x8;
        r.lines = lines;
        r.line_count = 2;
        r.colour = -1;
        ASSERT_EQ(hfkast[VG_CLASS_TEXT].st(&ctx, o, &r, VG_CLASS_TEXT), 0u);
        ASSERT_EQ(gob_cb_read_text_object(rc, &ctx, d, o), 0u);
        // Gathered into one list so that a single comparison checks the number, order and text of
        // the segments.
        std::vector<std::string> got;
        for (int32_t i = 0; i < calpnitems(rc->ca, b->segments); ++i) {
            auto *sh = reinterpret_cast<defhandle *>(calpitem(rc->ca, b->segments, i));
            auto *seg = static_cast<defobj_text *>(defmem_lock(rc, sh));
            got.push_back(defmem_text(rc, seg->text));
            defmem_unlock(rc, sh);
        }
        EXPECT_EQ(got, c.segments);
        defmem_unlock(rc, h);
        vg_destroy(&ctx, o);
    }
}

TEST_F(LayoutEditing, ImageReadsBackItsPlacementAndScalingMode)
{
    // The image layer reads the picture: started for this test alone.
    ui_image_layer_start layer{};
    ASSERT_EQ(uiimlst(toolkit, &layer), 0);
    ASSERT_EQ(mmoist(toolkit, nullptr), 0);
    // A picture made by ImageMagick, held by the boilerplate as its stored bytes.
    TemporaryFolder folder("layout-editing");
    const std::string file = folder.file("red.bmp");
    int status = -1;
    // The BMP3 prefix fixes the format whatever the file's extension.
    run_command("convert -size 4x3 xc:red BMP3:" + file, &status);
    ASSERT_EQ(status, 0);
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators keep every byte, where formatted reading would skip those that look
    // like white space. The extra parentheses stop the line from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    const std::vector<int32_t> placement = {0, 0, 400, 300, 1000, 2000, 4000, 3000};
    defhandle *h = boilerplate(51, placement);
    auto *d = static_cast<defobj_header *>(defmem_lock(rc, h));
    auto *b = reinterpret_cast<defobj_boilerplate *>(d);
    b->drawing = defmem_alloc(rc, bytes.size());
    std::memcpy(defmem_lock(rc, b->drawing), bytes.data(), bytes.size());
    defmem_unlock(rc, b->drawing);
    b->drawing_len = uint32_t(bytes.size());
    const uint16_t zero[20] = {};
    // Scaling mode 2 and the image flag: ADD_FLAGS 1 + 2 * 2.
    defhandle *look = defobj_find_display_tag(rc, module, zero, nullptr, nullptr, nullptr, 0, 5);
    d->display_tag = look;
    vg_object *o = object(VG_CLASS_IMAGE);
    ASSERT_EQ(disp_apply_by_class(rc, &ctx, VG_CLASS_IMAGE, o, d), 0u);
    d->display_tag = nullptr;
    b->num_points = 0;
    ASSERT_EQ(disp_read_back_by_class(rc, &ctx, VG_CLASS_IMAGE, d, o), 0u);
    EXPECT_EQ(points(b), placement);
    // The same handle means that read-back rebuilt the flags value 5 along with the all-zero
    // attributes.
    EXPECT_EQ(d->display_tag, look);
    defmem_unlock(rc, h);
    vg_destroy(&ctx, o);
    // The object goes first, then the layers in the reverse order of their start.
    vgagde(&ctx);
    mmoisd(toolkit);
    uiimlsh(toolkit);
}
