// The font table, plain text split into lines, the text object's layout through the toolkit's
// fonts, and its drawing on a PDF surface read back with pdftotext -bbox.
#include <cmath>
#include <functional>
#include <cstring>
#include <regex>

#include "object_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

struct word {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

std::vector<word> pdf_words(const std::string &path) {
    int status = 0;
    const std::string html = run_command("pdftotext -bbox '" + path + "' -", &status);
    EXPECT_EQ(status, 0) << "pdftotext is installed by scripts/setup";
    std::vector<word> words;
    const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

} // namespace

class TextObjects : public ObjectModel {
protected:
    ui_font *font(const char *face, int32_t size, ui_surface *surface = nullptr) {
        ui_font_request r{};
        r.mask = 0x2 | 0x4 | (surface ? 0x1 : 0);
        r.surface = surface;
        r.face = {const_cast<char *>(face), -1, 0};
        r.size = size;
        return uifnlk(toolkit, &r);
    }
    vg_font_description described(const char *face, int32_t size) {
        vg_font_description d{};
        d.mask = 0x2 | 0x4;
        d.face = {const_cast<char *>(face), -1, 0};
        d.size = size;
        return d;
    }
    // The PDF printer writing to `path`.
    ui_surface *pdf_printer(const std::string &path) {
        ui_printer_attrs job{};
        job.mask = 0x0002 | 0x4000;  // printer and output file
        job.printer = ui_string{const_cast<char *>("PDF Printer"), 11, 0};
        job.output = ui_string{const_cast<char *>(path.c_str()), int32_t(path.size()), 0};
        return uiprc(toolkit, &job);
    }
};

TEST_F(TextObjects, FontTableSharesReleasesAndReusesEntries) {
    ui_font *a = font("Arial", 1200), *b = font("Times New Roman", 1200), *c = font("Courier New", 1000);
    ASSERT_TRUE(a && b && c);
    vg_font_description da = described("Arial", 1200), db = described("Times New Roman", 1200),
                        dc = described("Courier New", 1000);
    uint16_t i1 = 0, i2 = 0, i3 = 0, again = 0;
    ASSERT_EQ(vgfnae(&ctx, a, &da, &i1), 0u);
    ASSERT_EQ(vgfnae(&ctx, a, &da, &again), 0u);
    EXPECT_EQ(i1, 1);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(ctx.fonts->entries[0].uses, 2);
    ASSERT_EQ(vgfnae(&ctx, b, &db, &i2), 0u);
    ASSERT_EQ(vgfnae(&ctx, c, &dc, &i3), 0u);
    EXPECT_EQ(i3, 3);
    EXPECT_EQ(vgfngf(&ctx, 4), nullptr);
    EXPECT_EQ(vgfngf(&ctx, 2), b);
    EXPECT_STREQ(vgfnga(&ctx, 3)->face.text, "Courier New");
    EXPECT_NE(vgfnga(&ctx, 3)->face.text, dc.face.text);

    vgfndf(&ctx, 2);
    uint16_t reused = 0;
    vg_font_description dd = described("Arial", 2000);
    ASSERT_EQ(vgfnae(&ctx, font("Arial", 2000), &dd, &reused), 0u);
    EXPECT_EQ(reused, 2);

    vgfndf(&ctx, 2);
    uint16_t *map = nullptr;
    ASSERT_EQ(vgfnsr(&ctx, nullptr, &map), 0u);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(ctx.fonts->count, 2);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(map[2], 1);
    vg_free(&ctx, map);

    vgfndf(&ctx, 1);
    vgfndf(&ctx, 1);
    vgfndf(&ctx, 2);
    EXPECT_EQ(ctx.fonts->count, 0);
    EXPECT_EQ(ctx.fonts->entries, nullptr);
    ASSERT_EQ(vgfnae(&ctx, b, &db, &i1), 0u);
    EXPECT_EQ(i1, 1);
}

// A font named by its toolkit handle alone, asked for text after text, finds the entry of that
// font whatever became of the entry it found before: given up and taken by another font, or
// scaled into another size, moved up by a compaction or gone with the whole table.
TEST_F(TextObjects, AToolkitFontFindsItsOwnEntryAfterTheTableChanged) {
    ui_font *arial = font("Arial", 1200), *times = font("Times New Roman", 1200);
    ASSERT_TRUE(arial && times);
    ui_font_request asked{};
    asked.mask = 0x4FF;
    ASSERT_EQ(uifng(toolkit, arial, &asked), 0);
    const std::string face(asked.face.text, size_t(asked.face.length));
    uifnf(toolkit, &asked);

    uint16_t first = 0, again = 0, after = 0;
    ASSERT_EQ(vgfngh(&ctx, arial, &first, nullptr), 0u);
    ASSERT_EQ(vgfngh(&ctx, arial, &again, nullptr), 0u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(ctx.fonts->entries[0].uses, 2);

    vgfndf(&ctx, 1);
    vgfndf(&ctx, 1);
    vg_font_description dt = described("Times New Roman", 1200);
    uint16_t taken = 0;
    ASSERT_EQ(vgfnae(&ctx, times, &dt, &taken), 0u);
    ASSERT_EQ(taken, 1);
    ASSERT_EQ(vgfngh(&ctx, arial, &after, nullptr), 0u);
    EXPECT_EQ(after, 2);
    EXPECT_EQ(vgfngf(&ctx, after), arial);
    EXPECT_EQ(std::string(vgfnga(&ctx, after)->face.text), face);
    EXPECT_EQ(vgfnga(&ctx, after)->size, asked.size);

    uint16_t scaled = after;
    ASSERT_EQ(vgfnsf(&ctx, &scaled, 20, 10), 0u);
    ASSERT_NE(scaled, after);
    uint16_t last = 0;
    ASSERT_EQ(vgfngh(&ctx, arial, &last, nullptr), 0u);
    EXPECT_NE(last, scaled);
    EXPECT_EQ(vgfngf(&ctx, last), arial);
    EXPECT_EQ(vgfnga(&ctx, last)->size, asked.size);

    // Moved up by a compaction, and in a table made anew after the whole table went.
    vgfndf(&ctx, taken);
    uint16_t *map = nullptr;
    ASSERT_EQ(vgfnsr(&ctx, nullptr, &map), 0u);
    vg_free(&ctx, map);
    uint16_t moved = 0;
    ASSERT_EQ(vgfngh(&ctx, arial, &moved, nullptr), 0u);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(vgfngf(&ctx, moved), arial);
    EXPECT_EQ(ctx.fonts->entries[0].uses, 2);
    vgfnde(&ctx);
    ASSERT_EQ(vgfnae(&ctx, times, &dt, &taken), 0u);
    uint16_t anew = 0;
    ASSERT_EQ(vgfngh(&ctx, arial, &anew, nullptr), 0u);
    EXPECT_EQ(anew, 2);
    EXPECT_EQ(vgfngf(&ctx, anew), arial);
    EXPECT_EQ(ctx.fonts->entries[1].uses, 1);
}

// A text's font is the printer's own while the context draws on a printer and the table's own
// on any other surface, whichever surface the context drew on before: the printer, a pixmap,
// the printer again, none.
TEST_F(TextObjects, TheFontOfATextFollowsEachSurfaceTheContextIsGiven) {
    TemporaryFolder folder("hasquel-surfaces");
    const std::string path = folder.file("surfaces.pdf");
    ui_surface *printer = pdf_printer(path);
    ASSERT_NE(printer, nullptr);
    ui_pixmap_request pr{};
    pr.mask = 0x1;
    pr.width = 40;
    pr.height = 20;
    ui_surface *pixmap = uipmc(toolkit, &pr);
    ASSERT_NE(pixmap, nullptr);
    ui_font *arial = font("Arial", 1200);
    vg_font_description d = described("Arial", 1200);
    uint16_t index = 0;
    ASSERT_EQ(vgfnae(&ctx, arial, &d, &index), 0u);
    const auto surface_of = [&](void *f) {
        ui_font_request r{};
        r.mask = 0x1;
        EXPECT_EQ(uifng(toolkit, static_cast<ui_font *>(f), &r), 0);
        return r.surface;
    };
    vg_set_current_surface(&ctx, printer);
    void *on_printer = vgfngf(&ctx, index);
    EXPECT_NE(on_printer, arial);
    EXPECT_EQ(surface_of(on_printer), printer);
    vg_set_current_surface(&ctx, pixmap);
    EXPECT_EQ(vgfngf(&ctx, index), arial);
    vg_set_current_surface(&ctx, printer);
    EXPECT_EQ(vgfngf(&ctx, index), on_printer);
    vg_set_current_surface(&ctx, nullptr);
    EXPECT_EQ(vgfngf(&ctx, index), arial);
    uipmd(toolkit, pixmap);
    uiprd(toolkit, printer);
}

TEST_F(TextObjects, ScaledFontReplacesTheRunsFont) {
    ui_font *a = font("Arial", 1000);
    vg_font_description da = described("Arial", 1000);
    uint16_t index = 0;
    ASSERT_EQ(vgfnae(&ctx, a, &da, &index), 0u);
    ASSERT_EQ(vgfnsf(&ctx, &index, 20, 10), 0u);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(vgfnga(&ctx, 2)->size, 2000);
    EXPECT_EQ(ctx.fonts->entries[0].uses, 0);
}

// Another drawing's fonts join ours: equal fonts share an entry and add their uses, a free
// entry takes a free one of ours, the rest are appended; its text runs follow the map.
TEST_F(TextObjects, MergedFontsShareEntriesAndRemapTheRuns) {
    vg_context theirs{};
    vg_context_over_toolkit(&theirs, toolkit);
    ui_font *arial = font("Arial", 1200), *times = font("Times New Roman", 1200), *courier = font("Courier New", 1000);
    ASSERT_TRUE(arial && times && courier);
    vg_font_description dt = described("Times New Roman", 1200), dc = described("Courier New", 1000);
    uint16_t index = 0;
    // Arial described by the toolkit, as the text's run describes it.
    ASSERT_EQ(vgfngh(&ctx, arial, &index, nullptr), 0u);
    ASSERT_EQ(vgfnae(&ctx, times, &dt, &index), 0u);
    vgfndf(&ctx, 2);   // ours: [Arial, free]

    ASSERT_EQ(vgfnae(&theirs, courier, &dc, &index), 0u);
    ASSERT_EQ(vgfnae(&theirs, times, &dt, &index), 0u);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgottc(&theirs, "merged", arial, nullptr, 0, &lines, &count), 0u);
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.mask = 0x1 | 0x8;
    r.lines = lines;
    r.line_count = count;
    r.colour = -1;
    vg_object *o = nullptr;
    ASSERT_EQ(vg_create(&theirs, &o, &r) & 0xC0000000u, 0u);
    ASSERT_NE(o, nullptr);
    vgotcf(&theirs, &r);
    vgfndf(&theirs, 2);   // theirs: [Courier, free, Arial]
    auto *t = reinterpret_cast<vg_text_object *>(o);
    ASSERT_EQ(t->lines[0].runs[0].font, 3);
    const int32_t arial_uses = theirs.fonts->entries[2].uses;

    uint16_t *map = nullptr;
    ASSERT_EQ(vgfnmp(&ctx, theirs.fonts, o, &map), 0u);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0], 2);   // Courier appended
    EXPECT_EQ(map[1], 1);   // their free entry takes ours
    EXPECT_EQ(map[2], 0);   // Arial shared
    ASSERT_EQ(ctx.fonts->count, 3);
    EXPECT_EQ(ctx.fonts->entries[0].uses, 1 + arial_uses);
    EXPECT_STREQ(vgfnga(&ctx, 3)->face.text, "Courier New");
    EXPECT_NE(vgfnga(&ctx, 3)->face.text, theirs.fonts->entries[0].description.face.text);
    EXPECT_EQ(t->lines[0].runs[0].font, 1);
    vg_free(&ctx, map);

    // A larger table of ours keeps its further positions.
    vg_font_table one{theirs.fonts->entries + 2, 1};
    ASSERT_EQ(vgfnmp(&ctx, &one, nullptr, &map), 0u);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(map[2], 2);
    vg_free(&ctx, map);

    vg_destroy(&theirs, o);
    vgfnde(&theirs);
}

// A pasted font list may name fonts that none of the pasted objects uses: such an entry
// joins ours as a free one, taking a free entry of ours or appended without its name (a free
// entry's name is never released; the counted allocator sees it left over).
TEST_F(TextObjects, AMergedFontThatNoObjectUsesJoinsAsAFreeEntry) {
    ui_font *arial = font("Arial", 1200), *courier = font("Courier New", 1000);
    ASSERT_TRUE(arial && courier);
    vg_font_description da = described("Arial", 1200);
    uint16_t index = 0;
    ASSERT_EQ(vgfnae(&ctx, arial, &da, &index), 0u);   // ours: [Arial]

    vg_font_entry entries[] = {{courier, described("Courier New", 1000), 0}, {arial, da, 2},
                               {courier, described("Courier New", 1000), 0}};
    vg_font_table theirs{entries, 3};
    uint16_t *map = nullptr;
    ASSERT_EQ(vgfnmp(&ctx, &theirs, nullptr, &map), 0u);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map[0], 1);   // appended free
    EXPECT_EQ(map[1], 0);   // Arial shared
    EXPECT_EQ(map[2], 1);   // takes the free entry
    vg_free(&ctx, map);
    ASSERT_EQ(ctx.fonts->count, 2);
    EXPECT_EQ(ctx.fonts->entries[0].uses, 3);
    EXPECT_EQ(ctx.fonts->entries[1].uses, 0);
    EXPECT_EQ(ctx.fonts->entries[1].font, nullptr);
    EXPECT_EQ(ctx.fonts->entries[1].description.face.text, nullptr);

    // The next font added takes the free entry.
    vg_font_description dc = described("Courier New", 1000);
    ASSERT_EQ(vgfnae(&ctx, courier, &dc, &index), 0u);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ctx.fonts->count, 2);
}

TEST_F(TextObjects, SplittingPlainTextAndJoiningItBack) {
    const struct { const char *text; std::vector<std::string> lines; } cases[] = {
        {"ab\ncd", {"ab\n", "cd"}}, {"ab\n", {"ab\n"}}, {"", {}}, {"\n\nx", {"\n", "\n", "x"}},
    };
    for (const auto &c : cases) {
        vgot_attribute_line *lines = nullptr;
        uint32_t count = 99;
        ASSERT_EQ(vgottc(&ctx, c.text, nullptr, nullptr, 4, &lines, &count), 0u);
        ASSERT_EQ(count, c.lines.size()) << c.text;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(lines[i].count, 1u);
            EXPECT_EQ(std::string(lines[i].runs[0].text, lines[i].runs[0].length), c.lines[i]);
            EXPECT_EQ(lines[i].runs[0].text[lines[i].runs[0].length], 0);
            EXPECT_EQ(lines[i].runs[0].colour, 4);
        }
        auto r = record_of<vgot_record>(VG_CLASS_TEXT);
        r.mask = 0x1 | 0x8;
        r.lines = lines;
        r.line_count = count;
        r.colour = -1;
        vg_object *o = make(&r);
        ASSERT_NE(o, nullptr);
        char *joined = nullptr;
        int32_t length = 0;
        uint32_t charset = 0;
        ASSERT_EQ(vgotet(&ctx, o, &joined, &length, &charset), 0u);
        EXPECT_STREQ(joined, c.text);
        EXPECT_EQ(length, int32_t(std::strlen(c.text)));
        vg_free(&ctx, joined);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
        // vgottc's runs are single blocks: free them as a caller does.
        for (uint32_t i = 0; i < count; ++i) {
            vg_free(&ctx, lines[i].runs[0].text);
            vg_free(&ctx, lines[i].runs);
        }
        vg_free(&ctx, lines);
    }
}

TEST_F(TextObjects, LinesAreSpacedByTheSpacingMode) {
    ui_font *f = font("Arial", 1200);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgottc(&ctx, "one\ntwo\nthree", f, nullptr, 0, &lines, &count), 0u);
    int32_t heights[4] = {};
    for (uint8_t mode = 0; mode < 4; ++mode) {
        auto r = record_of<vgot_record>(VG_CLASS_TEXT);
        r.mask = 0x1 | 0x8 | 0x4 | 0x2 | 0x10 | 0x20;
        r.lines = lines;
        r.line_count = count;
        r.colour = -1;
        r.spacing_mode = mode;
        r.custom_spacing = 1000;
        r.anchor = {10000, 10000};
        r.halign = 2;
        r.valign = 0;
        vg_object *o = make(&r);
        ASSERT_EQ(vg_boxes(&ctx, o, 1), 0u);
        heights[mode] = o->geometric.height;
        // Horizontal alignment 2 and vertical 0: the anchor is the box's bottom-right corner.
        EXPECT_EQ(o->geometric.x + o->geometric.width, 10000);
        EXPECT_EQ(o->geometric.y + o->geometric.height, 10000);
        EXPECT_GT(o->geometric.width, 0);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
    const int32_t h = heights[0] / 3;
    EXPECT_EQ(heights[0], 3 * h);
    EXPECT_EQ(heights[1], 3 * h + 2 * (h / 2));
    EXPECT_EQ(heights[2], 5 * h);
    EXPECT_EQ(heights[3], 3 * h + 2000);
    for (uint32_t i = 0; i < count; ++i) {
        vg_free(&ctx, lines[i].runs[0].text);
        vg_free(&ctx, lines[i].runs);
    }
    vg_free(&ctx, lines);
}

// Each line of a centred text is placed by its own width inside the text box: on the page the
// lines share their middle, sit one line height apart, and the box's width is the widest.
TEST_F(TextObjects, CentredLinesOnAPdfPage) {
    TemporaryFolder folder("hasquel-text");
    const std::string path = folder.file("text.pdf");
    ui_surface *printer = pdf_printer(path);
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(uisfdb(toolkit, printer), 0);
    ASSERT_EQ(uiprnp(toolkit), 0);
    vg_set_current_surface(&ctx, printer);
    ctx.dpi_x = ctx.dpi_y = 72;
    ui_font *f = font("Arial", 1400, printer);
    ASSERT_NE(f, nullptr);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgottc(&ctx, "Quarterly figures\nRevenue by region and product line\nEnd", f, nullptr, 0, &lines, &count), 0u);
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.header.mask = 0x10 | 0x80;
    r.header.edge_pattern = 255;
    r.header.fill_pattern = 255;
    r.mask = 0x1 | 0x8 | 0x2 | 0x10 | 0x20 | 0x40;
    r.lines = lines;
    r.line_count = count;
    r.colour = -1;
    r.anchor = {8192, 2 * 8192};   // one inch from the left, two from the top
    r.halign = 0;
    r.valign = 8;
    r.justification = 0x10;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(vg_boxes(&ctx, o, 3), 0u);
    const vg_view_transform t{72, 8192, 72, 8192, 0, 0, 0};
    const vg_rect area{0, 0, 612 * 8192 / 72, 792 * 8192 / 72};
    EXPECT_EQ(vg_draw(&ctx, o, &area, &t), 0u);
    const vg_rect box = reinterpret_cast<vg_text_object *>(o)->box;
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    for (uint32_t i = 0; i < count; ++i) {
        vg_free(&ctx, lines[i].runs[0].text);
        vg_free(&ctx, lines[i].runs);
    }
    vg_free(&ctx, lines);
    ASSERT_EQ(uisfde(toolkit), 0);
    ASSERT_EQ(uiprqj(toolkit, printer), 0);
    uiprd(toolkit, printer);
    vg_set_current_surface(&ctx, nullptr);

    const std::vector<word> words = pdf_words(path);
    ASSERT_EQ(words.size(), 9u);
    struct extent { double left = 1e9, right = -1e9, top = 1e9; };
    std::vector<extent> rows(3);
    const int row_of[9] = {0, 0, 1, 1, 1, 1, 1, 1, 2};
    for (size_t i = 0; i < words.size(); ++i) {
        extent &e = rows[size_t(row_of[i])];
        e.left = std::min(e.left, words[i].x_min);
        e.right = std::max(e.right, words[i].x_max);
        e.top = std::min(e.top, words[i].y_min);
    }
    EXPECT_EQ(words[0].text, "Quarterly");
    EXPECT_EQ(words[8].text, "End");
    const double box_left = box.x * 72.0 / 8192, box_width = box.width * 72.0 / 8192;
    const double middle = box_left + box_width / 2;
    for (const extent &e : rows)
        EXPECT_NEAR((e.left + e.right) / 2, middle, 1.5);
    // The widest line fills the box.
    EXPECT_NEAR(rows[1].left, box_left, 1.5);
    EXPECT_NEAR(rows[1].right, box_left + box_width, 1.5);
    EXPECT_NEAR(box.x, 8192, 1);
    EXPECT_EQ(box.y, 2 * 8192);
    const double line = rows[1].top - rows[0].top;
    EXPECT_GT(line, 14);
    EXPECT_NEAR(rows[2].top - rows[1].top, line, 0.5);
    EXPECT_NEAR(box.height * 72.0 / 8192, 3 * line, 1.5);
}

// A text whose alignment would put its box past the edge of the coordinate range (anchored
// near its lowest value and aligned right, or near its highest and aligned left) gets no box:
// the box is refused as too large, never placed by a wrapped sum.
TEST_F(TextObjects, ABoxPastTheCoordinateRangeIsRefused) {
    const struct {
        int32_t x, y;
        uint8_t halign, valign;
    } cases[] = {
        {INT32_MIN + 10, 0, 2, 4},
        {0, INT32_MIN + 10, 0, 0},
        {INT32_MAX - 10, 0, 0, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        auto r = record_of<vgot_record>(VG_CLASS_TEXT);
        r.header.mask = 0x1;
        r.header.line_width = 0;
        r.mask = 0x2 | 0x10 | 0x20 | 0x100 | 0x200 | 0x1000;
        r.anchor = {c.x, c.y};
        r.halign = c.halign;
        r.valign = c.valign;
        r.wrap = 1;
        r.wrap_width = 4000;
        r.wrap_height = 2000;
        r.scale_wrap = 1;
        vg_object *o = make(&r);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(vg_boxes(&ctx, o, 1), VG_TOO_LARGE);
        vg_destroy(&ctx, o);
    }
}

// A wrapped text's box is its wrap box placed by the alignment, whatever its lines, so its
// geometry needs no fonts.
TEST_F(TextObjects, WrappedTextGeometry) {
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.header.mask = 0x1;
    r.header.line_width = 0;
    r.mask = 0x2 | 0x10 | 0x20 | 0x100 | 0x200 | 0x1000;
    r.anchor = {10000, 20000};
    r.halign = 1;
    r.valign = 4;
    r.wrap = 1;
    r.wrap_width = 4000;
    r.wrap_height = 2000;
    r.scale_wrap = 1;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    auto *t = reinterpret_cast<vg_text_object *>(o);
    const struct {
        const char *what;
        std::function<vg_status()> op;
        vg_rect geometric;
        vg_point anchor;
        int16_t angle;
    } steps[] = {
        {"centred on the anchor", [] { return vg_status(0); }, {8000, 19000, 4000, 2000}, {10000, 20000}, 0},
        {"moved", [&] { const vg_point d{-1000, 500}; return vg_move(&ctx, o, &d); }, {7000, 19500, 4000, 2000},
         {9000, 20500}, 0},
        {"turned a quarter about its centre", [&] { const vg_point c{9000, 20500}; return vg_rotate(&ctx, o, &c, 5760); },
         {8000, 18500, 2000, 4000}, {9000, 20500}, 5760},
        {"turned back", [&] { const vg_point c{9000, 20500}; return vg_rotate(&ctx, o, &c, -5760); },
         {7000, 19500, 4000, 2000}, {9000, 20500}, 0},
        {"wrap box scaled about its corner", [&] {
             const vg_point p0{7000, 19500}, p1{11000, 21500}, p2{15000, 23500};
             return vg_scale(&ctx, o, &p0, &p1, &p2);
         }, {7000, 19500, 8000, 4000}, {11000, 21500}, 0},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.op(), 0u);
        ASSERT_EQ(vg_boxes(&ctx, o, 3), 0u);
        EXPECT_EQ(o->geometric.x, s.geometric.x);
        EXPECT_EQ(o->geometric.y, s.geometric.y);
        EXPECT_EQ(o->geometric.width, s.geometric.width);
        EXPECT_EQ(o->geometric.height, s.geometric.height);
        EXPECT_EQ(t->anchor.x, s.anchor.x);
        EXPECT_EQ(t->anchor.y, s.anchor.y);
        EXPECT_EQ(t->shape.angle, s.angle);
    }
    const vg_tolerance tol{10, 10};
    vg_object *hit = nullptr;
    for (const auto &[p, expect] : std::vector<std::pair<vg_point, bool>>{
             {{11000, 21500}, true}, {{7001, 19501}, true}, {{6990, 21000}, false}, {{15001, 23500}, false}}) {
        EXPECT_EQ(vg_hit_inside(&ctx, o, &p, &tol, &hit), 0u);
        EXPECT_EQ(hit != nullptr, expect) << p.x << "," << p.y;
    }
    int32_t answer = 0;
    EXPECT_EQ(vg_class_of(&ctx, o)->cs(&ctx, o, &answer), 0u);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(TextObjects, ReadingOrderResolvesStartAndEnd) {
    vg_reading_direction rtl{2, 1000, 1, 2};
    const struct { vg_reading_direction *record; uint8_t justification, direction, expect; } cases[] = {
        {&rtl, 0x30, 0, 0x20}, {&rtl, 0x40, 4, 0x20}, {&rtl, 0x40, 8, 0x00}, {&rtl, 0x30, 4, 0x00},
        {&rtl, 0x10, 8, 0x10}, {nullptr, 0x30, 0, 0x00},
    };
    for (const auto &c : cases) {
        ctx.direction = c.record;
        uint8_t j = c.justification;
        vgbdcse(&ctx, &j, c.direction);
        EXPECT_EQ(j, c.expect) << int(c.justification) << " " << int(c.direction);
    }
    // With bidirectional support off a line's own direction bits are not read: left to right.
    vg_reading_direction off{1, 1000, 0, 2};
    ctx.direction = &off;
    uint8_t j = 0;
    vgbdshj(&ctx, &j, 0x40 | 0x08);
    EXPECT_EQ(j, 0x20);
    ctx.direction = &rtl;
    vgbdshj(&ctx, &j, 0x40 | 0x08);
    EXPECT_EQ(j, 0x00);
    ctx.direction = nullptr;
}

// A window switches layout direction only when the record is on and lays out the other way;
// the record turns and the editor's views follow.
TEST_F(TextObjects, WindowSwitchesLayoutDirectionOnlyWhenItChanges) {
    static int switched;
    ctx.editor.switch_views = [](vg_context *, void *, int32_t direction) -> vg_status {
        switched = direction;
        return 0;
    };
    const struct { int32_t flags, layout, to, layout_after, order_after, switched; } cases[] = {
        {1, 1, 2, 2, 2, 2}, {1, 2, 2, 2, 1, 0}, {0, 1, 2, 1, 1, 0},
    };
    for (const auto &c : cases) {
        vg_reading_direction d{c.layout, 1000, c.flags, 1};
        ctx.direction = &d;
        switched = 0;
        EXPECT_EQ(vgbddc(&ctx, nullptr, c.to), 0u);
        EXPECT_EQ(d.layout, c.layout_after);
        EXPECT_EQ(d.reading_order, c.order_after);
        EXPECT_EQ(switched, c.switched);
    }
    ctx.direction = nullptr;
    EXPECT_EQ(vgbddc(&ctx, nullptr, 2), 0u);
}

TEST_F(TextObjects, CopiedFontTableOwnsItsFaceNames) {
    vg_font_description d = described("Arial", 1200);
    uint16_t index = 0;
    ASSERT_EQ(vgfnae(&ctx, font("Arial", 1200), &d, &index), 0u);
    ASSERT_EQ(vgfnae(&ctx, font("Arial", 1200), &d, &index), 0u);
    vg_font_table *copy = nullptr;
    ASSERT_EQ(vgfncp(&ctx, ctx.fonts, &copy), 0u);
    ASSERT_EQ(copy->count, 1);
    EXPECT_EQ(copy->entries[0].uses, 2);
    EXPECT_STREQ(copy->entries[0].description.face.text, "Arial");
    EXPECT_NE(copy->entries[0].description.face.text, ctx.fonts->entries[0].description.face.text);
    vg_font_table *mine = ctx.fonts;
    ctx.fonts = copy;
    vgfnde(&ctx);
    ctx.fonts = mine;
}

namespace {
struct editor_double {
    std::string file_text, written, alerted;
    int created = 0;
    int32_t view_width = 800, view_height = 600;
    static editor_double *of;
    static vg_status read(vg_context *ctx, void *, char **text, int32_t *length) {
        *text = nullptr;
        *length = 0;
        if (of->file_text.empty())
            return 0;
        void *p = nullptr;
        vg_alloc(ctx, &p, of->file_text.size() + 1);
        std::memcpy(p, of->file_text.c_str(), of->file_text.size() + 1);
        *text = static_cast<char *>(p);
        *length = int32_t(of->file_text.size());
        return 0;
    }
    static vg_status write(vg_context *, void *, const char *text, int32_t length) {
        of->written.assign(text, size_t(length));
        return 0;
    }
    static vg_status alert(vg_context *, const char *name) {
        of->alerted = name;
        return 0;
    }
    static vg_status create(vg_context *, vg_object *, void *record, void *) {
        ++of->created;
        EXPECT_EQ(static_cast<vgot_record *>(record)->header.base.cls, VG_CLASS_TEXT);
        return 0;
    }
    static vg_status size(vg_context *, void *, int32_t *w, int32_t *h, int16_t *shift) {
        *w = of->view_width;
        *h = of->view_height;
        *shift = 0;
        return 0;
    }
    // Lays the text out one word a line.
    static vg_status lay_out(vg_context *ctx, vg_object *o, int32_t, int32_t, int, vgot_attribute_line **lines,
                             uint32_t *count) {
        char *text = nullptr;
        int32_t length = 0;
        uint32_t charset = 0;
        vgotet(ctx, o, &text, &length, &charset);
        for (char *c = text; *c; ++c)
            if (*c == ' ')
                *c = '\n';
        const vg_status s = vgottc(ctx, text, vgfngf(ctx, 1), nullptr, 0, lines, count);
        vg_free(ctx, text);
        return s;
    }
};
editor_double *editor_double::of;
} // namespace

TEST_F(TextObjects, EditorCommandsAndTheRewrapHook) {
    editor_double editor;
    editor_double::of = &editor;
    ctx.editor = {};
    ctx.editor.read_text_file = editor_double::read;
    ctx.editor.write_text_file = editor_double::write;
    ctx.editor.alert = editor_double::alert;
    ctx.editor.create_object = editor_double::create;
    ctx.editor.view_size = editor_double::size;
    ctx.editor.lay_out = editor_double::lay_out;
    ctx.default_font = font("Arial", 1200);

    // A record built from a buffer: the wrap box is the text's measured box.
    char buffer[] = "two words\nand more!";
    vgot_record r{};
    ASSERT_EQ(vgotva(&ctx, buffer, 9, 0, &r), 0u);
    EXPECT_EQ(r.line_count, 1u);
    EXPECT_EQ(r.header.base.flag[1], 1);
    EXPECT_GT(r.wrap_width, 0);
    EXPECT_GT(r.wrap_height, 0);
    const int32_t one_line = r.wrap_height;
    r.wrap = r.rewrap = 1;
    vg_object *o = make(&r);
    ASSERT_EQ(vgotcf(&ctx, &r), 0u);
    auto *t = reinterpret_cast<vg_text_object *>(o);
    // The record carries mask bit 0x800: creating from it lays nothing out again.
    EXPECT_EQ(t->line_count, 1u);
    static int hook_calls;
    hook_calls = 0;
    ctx.rewrap_hook = [](vg_context *c, vg_object *text) {
        ++hook_calls;
        return vgotwr(c, text);
    };
    // A set with wrap and re-wrap on runs the hook once: its own set does not call it again.
    vgot_record move{};
    move.mask = 0x2;
    move.anchor = {100, 100};
    ASSERT_EQ(vg_set(&ctx, o, &move, VG_CLASS_TEXT), 0u);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(t->line_count, 2u);
    EXPECT_EQ(t->wrap_height, one_line);

    // Export: exactly one selected text (a record from vgotva selects its text).
    static vg_status reported;
    reported = 0;
    ctx.error_hook = [](vg_status s, void *) {
        reported = s;
        return 0;
    };
    vgob_record select{};
    select.mask = 0x200;
    select.flag[1] = 0;
    ASSERT_EQ(vg_set(&ctx, o, &select, 0), 0u);
    EXPECT_EQ(vgotex(&ctx, o, nullptr), 0u);
    EXPECT_EQ(editor.written, "");
    EXPECT_EQ(reported, VG_EXPORT_SELECTION);
    select.flag[1] = 1;
    ASSERT_EQ(vg_set(&ctx, o, &select, 0), 0u);
    EXPECT_EQ(vgotex(&ctx, o, nullptr), 0u);
    EXPECT_EQ(editor.written, "two\nwords");

    // Import: the file's text becomes a new object unless it is larger than the view.
    editor.file_text = "from a file\nsecond line";
    EXPECT_EQ(vgotim(&ctx, o, nullptr), 0u);
    EXPECT_EQ(editor.created, 1);
    editor.view_width = 10;
    EXPECT_EQ(vgotim(&ctx, o, nullptr), 0u);
    EXPECT_EQ(editor.created, 1);
    EXPECT_EQ(editor.alerted, "vgiaextn");
    editor.file_text.clear();
    EXPECT_EQ(vgotim(&ctx, o, nullptr), 0u);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

// At a view zoomed by a scaling shift of 1 a text's fonts double before it is measured and
// drawn: on a PDF page its word is twice as tall and twice as wide as at the plain view.
TEST_F(TextObjects, ZoomedViewDrawsWithDoubledFonts) {
    TemporaryFolder folder("hasquel-zoom");
    const std::string path = folder.file("zoom.pdf");
    ui_surface *printer = pdf_printer(path);
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(uisfdb(toolkit, printer), 0);
    ASSERT_EQ(uiprnp(toolkit), 0);
    vg_set_current_surface(&ctx, printer);
    ctx.dpi_x = ctx.dpi_y = 72;
    ui_font *f = font("Arial", 1200, printer);
    ASSERT_NE(f, nullptr);
    std::vector<vg_object *> objects;
    for (const char *word : {"Plain", "Zoomed"}) {
        vgot_attribute_line *lines = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(vgottc(&ctx, word, f, nullptr, 0, &lines, &count), 0u);
        auto r = record_of<vgot_record>(VG_CLASS_TEXT);
        r.header.mask = 0x10 | 0x80;
        r.header.edge_pattern = 255;
        r.header.fill_pattern = 255;
        r.mask = 0x1 | 0x8 | 0x2;
        r.lines = lines;
        r.line_count = count;
        r.colour = -1;
        r.anchor = {8192, objects.empty() ? 8192 : 2 * 8192};
        vg_object *o = make(&r);
        vgotcf(&ctx, &r);
        ASSERT_NE(o, nullptr);
        objects.push_back(o);
    }
    const vg_rect area{0, 0, 612 * 8192 / 72, 792 * 8192 / 72};
    const vg_view_transform plain{72, 8192, 72, 8192, 0, 0, 0}, zoomed{72, 8192, 72, 8192, 1, 0, 0};
    EXPECT_EQ(vg_draw(&ctx, objects[0], &area, &plain), 0u);
    EXPECT_EQ(vg_draw(&ctx, objects[1], &area, &zoomed), 0u);
    for (vg_object *o : objects)
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    ASSERT_EQ(uisfde(toolkit), 0);
    ASSERT_EQ(uiprqj(toolkit, printer), 0);
    uiprd(toolkit, printer);
    vg_set_current_surface(&ctx, nullptr);

    const std::vector<word> words = pdf_words(path);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "Plain");
    EXPECT_EQ(words[1].text, "Zoomed");
    const double plain_height = words[0].y_max - words[0].y_min, zoomed_height = words[1].y_max - words[1].y_min;
    EXPECT_NEAR(zoomed_height / plain_height, 2.0, 0.1);
    // Everything of the zoomed text lies at twice its place; it is anchored one inch lower.
    EXPECT_NEAR(words[1].x_min, 2 * words[0].x_min, 2);
    EXPECT_NEAR(words[1].y_min, 2 * (words[0].y_min + 72), 2);
}

// The box keeps each line's measured width for a writer that draws the lines left to right:
// the width the toolkit gives the line, and only while the text, its fonts, the surface and the
// way it was measured are the ones the box saw.
TEST_F(TextObjects, TheBoxKeepsLineWidthsOnlyWhileTheyHold) {
    ui_font *small = font("Arial", 1000);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(vgottc(&ctx, "Totals\nfor the whole year", small, nullptr, 0, &lines, &count), 0u);
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.mask = 0x1 | 0x8 | 0x2 | 0x40;
    r.lines = lines;
    r.line_count = count;
    r.colour = -1;
    r.anchor = {8192, 8192};
    r.justification = 0x20;
    vg_object *o = make(&r);
    vgotcf(&ctx, &r);
    ASSERT_NE(o, nullptr);
    auto *t = reinterpret_cast<vg_text_object *>(o);
    // The width of each line as the toolkit measures it now.
    const auto toolkit_width = [&](uint32_t i) {
        int16_t metrics[4] = {}, ascent = 0;
        char **texts = nullptr;
        int32_t *lengths = nullptr, *colours = nullptr;
        void **fonts = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(vgotgb(&ctx, &t->lines[i], 0, metrics, &texts, &lengths, &fonts, &colours, &n, &ascent), 0u);
        vgotcl(&ctx, texts, lengths, fonts, colours, n);
        return int32_t(metrics[2]);
    };
    const auto kept = [&](uint32_t i) {
        int32_t width = -1;
        return vgot_kept_width(&ctx, t, i, &width) ? width : -1;
    };
    ASSERT_EQ(vg_boxes(&ctx, o, 1), 0u);
    const int32_t before = toolkit_width(1);
    EXPECT_GT(before, toolkit_width(0));
    EXPECT_EQ(kept(0), toolkit_width(0));
    EXPECT_EQ(kept(1), before);

    // Another font for every run: nothing is kept until the box is measured again.
    auto change = record_of<vgot_record>(VG_CLASS_TEXT);
    change.mask = 0x1;
    change.font_change = described("Arial", 2000);
    change.colour = -1;
    ASSERT_EQ(vg_set(&ctx, o, &change, VG_CLASS_TEXT) & 0xC0000000u, 0u);
    EXPECT_EQ(kept(1), -1);
    ASSERT_EQ(vg_boxes(&ctx, o, 1), 0u);
    EXPECT_GT(kept(1), before);
    EXPECT_EQ(kept(1), toolkit_width(1));

    // Drawn on another surface than the one the box measured on.
    int surface = 0;
    vg_set_current_surface(&ctx, &surface);
    EXPECT_EQ(kept(1), -1);
    vg_set_current_surface(&ctx, nullptr);
    EXPECT_EQ(kept(1), toolkit_width(1));

    // Measured without measuring, right to left, or not at all because the text is wrapped.
    const auto measured_again = [&](const std::function<void()> &how, const std::function<void()> &back) {
        how();
        o->flags |= VG_FLAG_GEOMETRY_STALE;
        EXPECT_EQ(vg_boxes(&ctx, o, 1), 0u);
        const int32_t k = kept(1);
        back();
        o->flags |= VG_FLAG_GEOMETRY_STALE;
        EXPECT_EQ(vg_boxes(&ctx, o, 1), 0u);
        return k;
    };
    EXPECT_EQ(measured_again([&] { ctx.text_options |= 1; }, [&] { ctx.text_options &= ~1; }), -1);
    vg_reading_direction rtl{2, 1000, 1, 2};
    EXPECT_EQ(measured_again([&] { ctx.direction = &rtl; }, [&] { ctx.direction = nullptr; }), -1);
    EXPECT_EQ(measured_again([&] { t->flags |= VG_TEXT_WRAP; }, [&] { t->flags &= ~VG_TEXT_WRAP; }), -1);
    EXPECT_EQ(kept(1), toolkit_width(1));

    // A run converted into the context's character set has other bytes than the box measured.
    t->lines[1].runs[0].charset = 31;
    ctx.charset = 871;
    ctx.util.classes[VG_CLASS_TEXT].ce(&ctx, o);
    EXPECT_EQ(kept(1), -1);
    ctx.charset = 0;
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

// A line of one run measures as the toolkit measures a line of runs: the width kept for the
// writer is the extent the several-run measure gives its visible letters (a final newline not
// measured; a line past what 16 bits hold read as that extent reads it), the box as wide as
// that width in drawing units and as high as the font's line spacing.
TEST_F(TextObjects, ALineOfOneRunMeasuresAsTheToolkitMeasuresRuns) {
    // Letters enough that the line's width sets the sign bit of 16.
    std::string long_line = "W";
    if (ui_font *wide = font("Arial", 2400))
        while (long_line.size() < 20000 && uitxma(toolkit, long_line.data(), int32_t(long_line.size()), wide, 0, 1) < 32768)
            long_line += 'W';
    struct Case {
        const char *face;
        int32_t size;
        std::string text;
        size_t visible;
    } cases[] = {
        {"Arial", 1000, "Totals for the whole year", 25},
        {"Courier New", 1400, "Department 20\n", 13},
        {"Arial", 2400, long_line, long_line.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        ui_font *f = font(c.face, c.size);
        ASSERT_NE(f, nullptr);
        vgot_attribute_run run{const_cast<char *>(c.text.data()), f, uint32_t(c.text.size()), 0, nullptr};
        vgot_attribute_line line{&run, 1};
        auto r = record_of<vgot_record>(VG_CLASS_TEXT);
        r.mask = 0x1 | 0x8 | 0x2 | 0x40;
        r.lines = &line;
        r.line_count = 1;
        r.colour = -1;
        r.anchor = {8192, 8192};
        vg_object *o = make(&r);
        r.lines = nullptr;
        vgotcf(&ctx, &r);
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(vg_boxes(&ctx, o, 1), 0u);
        auto *t = reinterpret_cast<vg_text_object *>(o);
        auto *drawn = static_cast<ui_font *>(vgfngf(&ctx, t->lines[0].runs[0].font));
        const char *texts[] = {c.text.data()};
        const int32_t lengths[] = {int32_t(c.visible)};
        ui_font *fonts[] = {drawn};
        ui_extent e{};
        ASSERT_EQ(uitxmf(toolkit, texts, lengths, fonts, 1, 0, 1, -1, &e), 0);
        int32_t kept = -1;
        ASSERT_TRUE(vgot_kept_width(&ctx, t, 0, &kept));
        EXPECT_EQ(kept, e.x + e.width);
        int32_t across = 0;
        ASSERT_EQ(vgunsc(kept, ctx.util.units_per_inch_x, ctx.dpi_x, 0, &across), 0u);
        EXPECT_EQ(t->box.width, std::max(across, 0));
        ui_font_metrics fm{};
        fm.mask = 0x40;
        uifngm(toolkit, drawn, &fm);
        int32_t down = 0;
        ASSERT_EQ(vgunsc(fm.line_spacing, ctx.util.units_per_inch_y, ctx.dpi_y, 0, &down), 0u);
        EXPECT_EQ(t->box.height, down);
        EXPECT_GT(t->box.height, 0);
        if (&c != &cases[2])
            EXPECT_GT(t->box.width, 0);
        else
            EXPECT_LT(kept, 0);
        EXPECT_EQ(vg_destroy(&ctx, o), 0u);
    }
}

// A run read in another set takes the context's, its text a copy of its own made for it: the
// texts the object was made with and the copies that took their place go with the object.
TEST_F(TextObjects, RunsInAnotherSetTakeTheContextsSet) {
    ctx.charset = 871;
    const std::string first = "Stra\xDF" "e\n", second = "\xE0 l'\xE9" "cole";
    vgot_attribute_run runs[] = {{const_cast<char *>(first.c_str()), nullptr, uint32_t(first.size()), 0, nullptr},
                                 {const_cast<char *>(second.c_str()), nullptr, uint32_t(second.size()), 0, nullptr}};
    vgot_attribute_line lines[] = {{&runs[0], 1}, {&runs[1], 1}};
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.mask = 0x1 | 0x8;
    r.lines = lines;
    r.line_count = 2;
    r.colour = -1;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    auto *t = reinterpret_cast<vg_text_object *>(o);
    ASSERT_EQ(t->line_count, 2u);
    t->lines[1].runs[0].charset = 31; // as read from a drawing stored in a Latin-1 context
    ASSERT_EQ(ctx.util.classes[o->cls].ce(&ctx, o), 0u);
    for (uint32_t i = 0; i < 2; ++i) {
        const vg_text_run &run = t->lines[i].runs[0];
        EXPECT_EQ(std::string(run.text, run.length), i ? second : first);
        EXPECT_EQ(run.charset, 871u);
    }
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}
