// The draw methods of the graphic objects: a page of shapes written into PDF and rendered by
// pdftoppm shows the pixels the graphics system draws for the same objects; texts keep their
// places; the HTML methods make grid cells of texts and rules.
#include "html_draw.h"
#include "pdf_draw.h"
#include "run_context.h"

#include "counted_toolkit.h"
#include "mm_image.h"
#include "temporary_folder.h"
#include "ui_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

// Draws graphic objects into PDF and HTML documents and lets outside programs judge the result.
// The fixture opens the toolkit and sets up a graphics context, a four-colour palette and a PDF
// writer. A test fills a record, turns it into an object with `make`, draws it between the begin
// and end of a page, finishes the document, and only then runs tools such as qpdf, pdftotext or
// ImageMagick on the file through `run`. Objects are measured in 8192 units to the inch and PDF
// pages in points, 72 to the inch. Objects listed in `made` live until TearDown.
std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer;
    size_t n;
    // Reading to the end before `pclose` lets the command finish writing; a failed `popen` skips
    // the loop and is reported as status -1.
    while (p && (n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out.append(buffer.data(), n);
    int rc = p ? pclose(p) : -1;
    EXPECT_EQ(rc, 0) << command << "\n" << out;
    return out;
}

// The record starts out all zero, so a test sets only the fields it needs. Every class's record
// begins with the common header, which is why the cast reaches `mask` and `cls`. Code that assigns
// the header's mask afterwards must include 0x80 again, as `paint` and the text tests do.
template <typename R> R record_of(uint8_t cls)
{
    R r{};
    reinterpret_cast<vgob_record *>(&r)->mask = 0x80;
    reinterpret_cast<vgob_record *>(&r)->cls = cls;
    return r;
}

// Object units per inch. The view transforms below pair it with 72, so one inch becomes 72 pixels
// or points.
constexpr int32_t kInch = 8192;

class PdfDraw : public CountedToolkit {
protected:
    void SetUp() override
    {
        CountedToolkit::SetUp();
        // A fatal failure in the base class only leaves the base class's SetUp, so it must be
        // tested here before the toolkit is used.
        if (HasFatalFailure())
            return;
        vg_context_over_toolkit(&ctx, toolkit);
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(toolkit, &layer), 0);
        ASSERT_EQ(mmoist(toolkit, nullptr), 0);
        // The position in this array is the colour number used in the records: 0 white, 1 black, 2
        // red, 3 blue.
        colours[0] = uiwsfc(toolkit, 0xFFFF, 0xFFFF, 0xFFFF);
        colours[1] = uiwsfc(toolkit, 0, 0, 0);
        colours[2] = uiwsfc(toolkit, 0xFFFF, 0, 0);
        colours[3] = uiwsfc(toolkit, 0, 0, 0xFFFF);
        // The context holds a pointer to the fixture's array, not its own values. A test that
        // points it elsewhere has to put it back.
        ctx.util.colour_values = colours;
        ctx.util.colour_count = 4;
        background[0] = colours[1];
        background[1] = colours[0];
        palette = {uiwsdp(toolkit), background};
        ctx.palette = &palette;
        // Both kinds of writer are created from this memory context, so it has to outlive them.
        memory = caxcreate(nullptr);
        ASSERT_EQ(pdf_writer_create(memory, nullptr, nullptr, &w), 0u);
    }
    // The toolkit measures text on a 72-pixel-per-inch printer surface, as a PDF run does:
    // one made and current, its page begun.
    void measuring_printer(ui_surface **printer)
    {
        // The job record below points into this string, which is a fixture member and so outlasts
        // this call.
        measured = folder.file("measured.pdf");
        ui_printer_attrs job{};
        job.mask = UIPRA_PRINTER | UIPRA_OUTPUT;
        job.printer = ui_string{const_cast<char *>("PDF Printer"), 11, 0};
        job.output = ui_string{const_cast<char *>(measured.c_str()), int32_t(measured.size()), 0};
        *printer = uiprc(toolkit, &job);
        // An assertion leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_NE(*printer, nullptr);
        // The job is opened before the page, and the context is turned to the printer only once
        // both have begun.
        ASSERT_EQ(uisfdb(toolkit, *printer), 0);
        ASSERT_EQ(uiprnp(toolkit), 0);
        vg_set_current_surface(&ctx, *printer);
        ctx.dpi_x = ctx.dpi_y = 72;
    }
    // Takes things down in the reverse order of their need: the writer before its memory, the
    // objects while the context still works, and the toolkit last. It also runs after a failed
    // assertion, so objects in `made` are destroyed then too.
    void TearDown() override
    {
        pdf_writer_destroy(w);
        caxdestroy(memory);
        for (vg_object *o : made)
            vg_destroy(&ctx, o);
        vgagde(&ctx);
        vgfnde(&ctx);
        mmoisd(toolkit);
        uiimlsh(toolkit);
        CountedToolkit::TearDown();
    }
    // Only the two top bits of the status count as failure, so a lesser notice passes. On failure
    // the test is marked failed and the result is still returned, so tests that go on to use it
    // may check it for null.
    vg_object *make(void *record)
    {
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(&ctx, &o, record) & 0xC0000000u, 0u);
        return o;
    }
    // Sets fill and edge together. The value 255 switches a part off by giving it pattern 255 as
    // well; any other colour number gets pattern 1. The mask is assigned afresh, including the
    // class bit 0x80 that `record_of` had set.
    static void paint(vgoh_record &h, uint8_t fill, uint8_t edge, int32_t width)
    {
        h.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x80;
        h.line_width = width;
        h.edge_colour = edge;
        h.edge_pattern = edge == 255 ? 255 : 1;
        h.fill_colour = fill;
        h.fill_pattern = fill == 255 ? 255 : 1;
    }

    vg_context ctx{};
    int32_t colours[4] = {};
    int32_t background[2] = {};
    vg_palette palette{};
    ca_context *memory = nullptr;
    pdf_writer *w = nullptr;
    // Destroyed by TearDown. A group is listed alone, without its members.
    std::vector<vg_object *> made;
    TemporaryFolder folder{"quendal-pdf-draw"};
    std::string measured;  // where the measuring printer writes
};

TEST_F(PdfDraw, ShapesRenderAsTheGraphicsSystemDrawsThem)
{
    auto rect = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    paint(rect.header, 2, 255, 0);
    rect.mask = 0x1;
    // From 1 to 3 inches across and 1 to 2 down, so pixels 72 to 216 by 72 to 144; the pixel check
    // at the end reads its centre, (144,108).
    rect.box = {kInch, kInch, 2 * kInch, kInch};
    auto frame = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    // An edge without fill, 227 units or about 2 points wide.
    paint(frame.header, 255, 1, kInch / 36);
    frame.mask = 0x1;
    frame.box = {kInch / 2, kInch * 5 / 2, 3 * kInch, kInch};
    auto line = record_of<vgol_record>(VG_CLASS_LINE);
    paint(line.header, 255, 3, kInch / 24);
    line.mask = 0x1 | 0x2;
    line.p1 = {kInch / 2, kInch * 4};
    line.p2 = {kInch * 7 / 2, kInch * 4};
    auto polygon = record_of<vgop_record>(VG_CLASS_POLYGON);
    paint(polygon.header, 3, 255, 0);
    // In pixels the corners are (288,72), (360,216) and (288,216). At row 150 the slanted side is
    // at column 327, so the pixel (300,150) checked below lies inside.
    vg_point triangle[3] = {{kInch * 4, kInch}, {kInch * 5, kInch * 3}, {kInch * 4, kInch * 3}};
    polygon.mask = 0x1 | 0x2 | 0x4;
    polygon.points = triangle;
    polygon.count = 3;
    polygon.closed = 1;
    auto group = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *g = make(&group);
    // The members join the group through `vgogsa`, and only then does the group go into `made`, so
    // TearDown destroys them once, through the group.
    vg_object *members[4] = {make(&rect), make(&frame), make(&line), make(&polygon)};
    ASSERT_EQ(vgogsa(&ctx, g, members, 4, 0), 0u);
    made.push_back(g);
    ASSERT_EQ(vg_boxes(&ctx, g, 3) & 0xC0000000u, 0u);

    // The graphics system's drawing at 72 pixels per inch, from the drawing origin.
    const vg_view_transform points{72, 8192, 72, 8192, 0, 0, 0};
    std::string reference = folder.file("reference.tif");
    ASSERT_EQ(vgexob(&ctx, g, &points, reference.c_str(), 0, "TIFF", 0, -1, 9999), 0u);

    // The same group into a PDF page of 6 x 5 inches.
    std::string pdf = folder.file("shapes.pdf");
    ASSERT_EQ(pdf_writer_set_name(w, pdf.c_str()), 0u);
    pdf_box page{0, 0, 432, 360};
    ASSERT_EQ(pdf_begin_page(w, &page, &page), 0u);
    pdf_set_units(w, 1800, 1, page.height);
    // Covers the whole page, 6 by 5 inches in object units, so no shape is cut off.
    vg_rect all{0, 0, 6 * kInch, 5 * kInch};
    EXPECT_EQ(pdf_draw_object(w, &ctx, g, &all, &points) & 0xC0000000u, 0u);
    ASSERT_EQ(pdf_end_page(w), 0u);
    ASSERT_EQ(pdf_finish_document(w), 0u);
    run("qpdf --check " + pdf);
    std::string rendered = folder.file("rendered");
    // Smoothing is off for text and vectors, so each pixel is wholly one colour and can be
    // compared with the reference. The program adds the page number to the name, giving
    // rendered-1.png.
    run("pdftoppm -r 72 -aa no -aaVector no -png " + pdf + " " + rendered);

    // Both pictures over the reference's extent, compared pixel by pixel with some leeway for
    // the half-pixel rounding of edges: fewer than 3% of the pixels may differ.
    std::string size = run("identify -format 'size %w %h' " + reference);
    std::istringstream in(size.substr(size.find("size ") + 5));
    int width = 0, height = 0;
    in >> width >> height;
    // Rules out an empty or tiny reference, with which the comparison would prove nothing.
    ASSERT_GT(width, 200) << size;
    ASSERT_GT(height, 200);
    std::string cropped = folder.file("cropped.png");
    // The page is larger than the reference, so its top left part of the same size is cut out;
    // +repage drops the offset that would otherwise stay with the picture.
    run("convert " + rendered + "-1.png -crop " + std::to_string(width) + "x" + std::to_string(height) +
        "+0+0 +repage " + cropped);
    // The compare program ends with status 1 when pictures differ, which `run` would take for a
    // failure, hence "|| true". The count of differing pixels goes to standard error and is the
    // number read next.
    std::string ae = run("compare -metric AE -fuzz 20% " + reference + " " + cropped + " null: 2>&1 || true");
    long differing = std::atol(ae.c_str());
    // For a picture of 400 by 300 pixels the limit would be 3600. The share catches a missing or
    // displaced shape, but says little about a small wrong colour, so two pixels are read as well.
    EXPECT_LT(differing, long(width) * height * 3 / 100) << ae;
    // Red and blue really are there: the filled rectangle's middle and the triangle's.
    std::string pixel = run("convert " + cropped + " -format '%[pixel:p{144,108}] %[pixel:p{300,150}]' info:");
    EXPECT_EQ(pixel, "srgb(255,0,0) srgb(0,0,255)");
}

// Coordinates are in points from the top left corner of the page, as pdftotext gives them, so a
// smaller `y_min` is higher up.
struct word {
    std::string text;
    double x_min, y_min, x_max, y_max;
};

// Words come in the order pdftotext prints them, and their text is kept as it stands in the
// markup, with entities undecoded. A word with a negative coordinate doesn't match the pattern and
// would show up as a wrong count in the caller.
std::vector<word> pdf_words(const std::string &path)
{
    const std::string html = run("pdftotext -bbox " + path + " -");
    std::vector<word> words;
    const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

// Each line of a centred text is placed by its own width inside the text box, one line
// height below the one before, as the graphics system places it.
TEST_F(PdfDraw, CentredTextLinesKeepTheirPlaces)
{
    ui_surface *printer = nullptr;
    ASSERT_NO_FATAL_FAILURE(measuring_printer(&printer));
    ui_font_request request{};
    request.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE;
    request.surface = printer;
    request.face = {const_cast<char *>("Arial"), -1, 0};
    // Sizes are in hundredths of a point: 1400 is 14 points.
    request.size = 1400;
    ui_font *f = uifnlk(toolkit, &request);
    ASSERT_NE(f, nullptr);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    // Splits the text at the line breaks into attribute lines, here three, all in one font and
    // colour 1. The arrays it returns are the caller's to free.
    ASSERT_EQ(vgottc(&ctx, "Quarterly figures\nRevenue by region and product line\nEnd (a\\b)", f, nullptr, 1, &lines,
                     &count),
              0u);
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.header.mask = 0x10 | 0x80;
    r.header.edge_pattern = 255;
    r.header.fill_pattern = 255;
    r.mask = 0x1 | 0x8 | 0x2 | 0x10 | 0x20 | 0x40;
    r.lines = lines;
    r.line_count = count;
    r.colour = -1;
    r.anchor = {kInch, 2 * kInch};
    r.halign = 0;
    r.valign = 8;
    // Centres the lines within the text box; the checks on the line middles below depend on it.
    r.justification = 0x10;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    made.push_back(o);
    // Lays the text out, which fills in the box read from the object later. It needs the measuring
    // printer, whose surface is still current here.
    ASSERT_EQ(vg_boxes(&ctx, o, 3), 0u);
    for (uint32_t i = 0; i < count; ++i) {
        // The text goes before the run that holds its pointer, and the runs before the lines. The
        // object is drawn after this, so the drawing can't depend on these arrays.
        vg_free(&ctx, lines[i].runs[0].text);
        vg_free(&ctx, lines[i].runs);
    }
    vg_free(&ctx, lines);

    std::string pdf = folder.file("text.pdf");
    ASSERT_EQ(pdf_writer_set_name(w, pdf.c_str()), 0u);
    pdf_box page{0, 0, 612, 792};
    ASSERT_EQ(pdf_begin_page(w, &page, &page), 0u);
    pdf_set_units(w, 1800, 1, page.height);
    const vg_view_transform t{72, 8192, 72, 8192, 0, 0, 0};
    // Multiplying before dividing keeps the half inch: 612 * 8192 / 72 is 69632, or 8.5 inches,
    // where 612 / 72 alone would be cut to 8.
    const vg_rect area{0, 0, 612 * 8192 / 72, 792 * 8192 / 72};
    EXPECT_EQ(pdf_draw_object(w, &ctx, o, &area, &t), 0u);
    ASSERT_EQ(pdf_end_page(w), 0u);
    ASSERT_EQ(pdf_finish_document(w), 0u);
    // Ends the page, then the job, then destroys the surface. The context must then let go of it,
    // because TearDown still uses the context.
    ASSERT_EQ(uisfde(toolkit), 0);
    ASSERT_EQ(uiprqj(toolkit, printer), 0);
    uiprd(toolkit, printer);
    vg_set_current_surface(&ctx, nullptr);
    run("qpdf --check " + pdf);

    const vg_rect box = reinterpret_cast<vg_text_object *>(o)->box;
    const std::vector<word> words = pdf_words(pdf);
    // Two, six and two words on the three lines; `row_of` below relies on this count and order.
    ASSERT_EQ(words.size(), 10u) << run("pdftotext -bbox " + pdf + " -");
    EXPECT_EQ(words[0].text, "Quarterly");
    EXPECT_EQ(words[9].text, "(a\\b)");
    struct extent {
        // Starts beyond any place on the page, so the first word of a row replaces all three
        // values.
        double left = 1e9, right = -1e9, top = 1e9;
    };
    std::vector<extent> rows(3);
    const int row_of[10] = {0, 0, 1, 1, 1, 1, 1, 1, 2, 2};
    for (size_t i = 0; i < words.size(); ++i) {
        extent &e = rows[size_t(row_of[i])];
        e.left = std::min(e.left, words[i].x_min);
        e.right = std::max(e.right, words[i].x_max);
        e.top = std::min(e.top, words[i].y_min);
    }
    // Object units to points: 8192 units are 72 points.
    const double box_left = box.x * 72.0 / 8192, box_width = box.width * 72.0 / 8192;
    const double middle = box_left + box_width / 2;
    // The middle of each line, taken from its first and last word, must be the middle of the box
    // within 1.5 points.
    for (const extent &e : rows)
        EXPECT_NEAR((e.left + e.right) / 2, middle, 1.5);
    // The second line is the longest and sets the width of the box, so it must reach both sides.
    EXPECT_NEAR(rows[1].left, box_left, 1.5);
    EXPECT_NEAR(rows[1].right, box_left + box_width, 1.5);
    const double line = rows[1].top - rows[0].top;
    // Lines of a 14-point font have to stand more than 14 points apart, and the next pair must
    // keep the same distance.
    EXPECT_GT(line, 14);
    EXPECT_NEAR(rows[2].top - rows[1].top, line, 0.5);
    EXPECT_NEAR(box.height * 72.0 / 8192, 3 * line, 1.5);
    // The face is the one the toolkit realised for Arial, with its measured widths.
    std::string fonts = run("pdffonts " + pdf);
    // The "no" is the column for embedding: the font is named in the file but not included.
    EXPECT_TRUE(std::regex_search(fonts, std::regex("\\n\\S+ +Type 1 +WinAnsi +no"))) << fonts;
}

TEST_F(PdfDraw, EachTextIsShownInItsOwnFontWhateverCameBefore)
{
    // Texts in fonts that change from one text to the next, and back to one drawn before:
    // each is shown in its own face and size, and each face is listed once.
    ui_surface *printer = nullptr;
    ASSERT_NO_FATAL_FAILURE(measuring_printer(&printer));
    struct face {
        const char *name;
        int32_t size, weight;
    };
    // Entry 3 differs from entry 0 only in weight, and entry 4 from entry 1 only in size. Entries
    // 2 and 5 return to the face of entry 0 after another one was used.
    const face faces[] = {{"Arial", 1400, 0}, {"Courier New", 1000, 0}, {"Arial", 1400, 0},
                          {"Arial", 1400, 8}, {"Courier New", 1200, 0}, {"Arial", 1400, 0}};
    const char *words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    std::vector<vg_object *> texts;
    for (size_t i = 0; i < std::size(faces); ++i) {
        ui_font_request request{};
        request.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE | UIFNR_WEIGHT;
        request.surface = printer;
        request.face = {const_cast<char *>(faces[i].name), -1, 0};
        request.size = faces[i].size;
        request.weight = faces[i].weight;
        ui_font *f = uifnlk(toolkit, &request);
        ASSERT_NE(f, nullptr);
        vgot_attribute_line *lines = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(vgottc(&ctx, words[i], f, nullptr, 1, &lines, &count), 0u);
        auto r = record_of<vgot_record>(VG_CLASS_TEXT);
        r.header.mask = 0x10 | 0x80;
        r.header.edge_pattern = 255;
        r.header.fill_pattern = 255;
        r.mask = 0x1 | 0x8 | 0x2 | 0x20;
        r.lines = lines;
        r.line_count = count;
        r.colour = -1;
        // Each text sits one inch below the one before, so they don't overlap.
        r.anchor = {kInch, int32_t(i + 1) * kInch};
        r.valign = 8;
        vg_object *o = make(&r);
        ASSERT_NE(o, nullptr);
        made.push_back(o);
        texts.push_back(o);
        for (uint32_t k = 0; k < count; ++k) {
            vg_free(&ctx, lines[k].runs[0].text);
            vg_free(&ctx, lines[k].runs);
        }
        vg_free(&ctx, lines);
    }

    std::string pdf = folder.file("fonts.pdf");
    ASSERT_EQ(pdf_writer_set_name(w, pdf.c_str()), 0u);
    pdf_box page{0, 0, 612, 792};
    ASSERT_EQ(pdf_begin_page(w, &page, &page), 0u);
    pdf_set_units(w, 1800, 1, page.height);
    const vg_view_transform t{72, 8192, 72, 8192, 0, 0, 0};
    const vg_rect area{0, 0, 612 * 8192 / 72, 792 * 8192 / 72};
    // All on one page and in order, so each font change happens inside a single page content.
    for (vg_object *o : texts)
        EXPECT_EQ(pdf_draw_object(w, &ctx, o, &area, &t), 0u);
    ASSERT_EQ(pdf_end_page(w), 0u);
    ASSERT_EQ(pdf_finish_document(w), 0u);
    ASSERT_EQ(uisfde(toolkit), 0);
    ASSERT_EQ(uiprqj(toolkit, printer), 0);
    uiprd(toolkit, printer);
    vg_set_current_surface(&ctx, nullptr);
    run("qpdf --check " + pdf);

    // The font each word is shown in, from the page's text operators.
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Matches either a font selection, with its slot and size, or a word being shown. This reads
    // the file's raw bytes, so it depends on the page content being written uncompressed.
    const std::regex op("/F(\\d+) ([0-9.]+) Tf|\\((\\w+)\\) Tj");
    std::map<std::string, std::pair<std::string, std::string>> shown;
    std::string slot, size;
    for (auto m = std::sregex_iterator(bytes.begin(), bytes.end(), op); m != std::sregex_iterator(); ++m) {
        // A font selection holds until the next one, so a word belongs to the last slot and size
        // seen, even if no selection stands directly before it.
        if ((*m)[1].matched)
            slot = (*m)[1], size = (*m)[2];
        else
            shown[(*m)[3]] = {slot, size};
    }
    ASSERT_EQ(shown.size(), std::size(words)) << bytes;
    for (size_t i = 0; i < std::size(words); ++i) {
        SCOPED_TRACE(words[i]);
        // Only the two Courier New texts have sizes of their own, 10 and 12 points; the Arial ones
        // are all 14.
        EXPECT_EQ(shown[words[i]].second, i == 1 ? "10.00" : i == 4 ? "12.00" : "14.00");
        size_t same = 0;
        // Finds the first entry with the same name and weight, stopping at `i` itself at the
        // latest: 5 leads to 0, 4 to 1, and 3 stays 3. Size is left out because it belongs to the
        // selection, not to the font.
        while (std::strcmp(faces[same].name, faces[i].name) != 0 || faces[same].weight != faces[i].weight)
            ++same;
        EXPECT_EQ(shown[words[i]].first, shown[words[same]].first);
    }
    EXPECT_NE(shown["alpha"].first, shown["bravo"].first);
    EXPECT_NE(shown["alpha"].first, shown["delta"].first);
    EXPECT_NE(shown["bravo"].first, shown["delta"].first);
    // Three faces, each once, as a reader lists them.
    std::string fonts = run("pdffonts " + pdf);
    // Two heading lines and one line for each font, so a face listed twice would give a sixth
    // line.
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 2 + 3) << fonts;
    std::string text = run("pdftotext " + pdf + " -");
    for (const char *word : words)
        EXPECT_NE(text.find(word), std::string::npos) << text;
}

TEST_F(PdfDraw, ATextTakesItsColourAsThePaletteHasItWhenDrawn)
{
    // A text drawn, then its colour changed in the palette (a writable entry edited, or the
    // palette freed and another made in its place), then the text drawn again: the second
    // showing is in the new colour, the first in the old.
    ui_surface *printer = nullptr;
    ASSERT_NO_FATAL_FAILURE(measuring_printer(&printer));
    ui_font_request request{};
    request.mask = UIFNR_SURFACE | UIFNR_FACE | UIFNR_SIZE;
    request.surface = printer;
    request.face = {const_cast<char *>("Arial"), -1, 0};
    request.size = 1200;
    ui_font *f = uifnlk(toolkit, &request);
    ASSERT_NE(f, nullptr);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    // Gives the text colour 1. The number is looked up in the context's colour values when the
    // text is drawn, and those are what the cases below exchange.
    ASSERT_EQ(vgottc(&ctx, "shown", f, nullptr, 1, &lines, &count), 0u);
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.header.mask = 0x10 | 0x80;
    r.header.edge_pattern = 255;
    r.header.fill_pattern = 255;
    r.mask = 0x1 | 0x8 | 0x2 | 0x20;
    r.lines = lines;
    r.line_count = count;
    r.colour = -1;
    r.anchor = {kInch, kInch};
    r.valign = 8;
    vg_object *text = make(&r);
    ASSERT_NE(text, nullptr);
    made.push_back(text);
    for (uint32_t k = 0; k < count; ++k) {
        vg_free(&ctx, lines[k].runs[0].text);
        vg_free(&ctx, lines[k].runs);
    }
    vg_free(&ctx, lines);

    // A palette of one writable colour, which every colour index of the context names.
    auto palette_of = [&](uint16_t red, uint16_t green, uint16_t blue, int32_t *index) {
        ui_palette *p = uicpc(toolkit, nullptr);
        ui_colour c{};
        c.mask = UICLA_KIND | UICLA_RGB;
        // Makes the entry writable, which the case that edits it in place needs.
        c.kind = 3;
        c.red = red, c.green = green, c.blue = blue;
        // This lambda returns a value, so ASSERT_EQ, which returns nothing, can't be used here.
        EXPECT_EQ(uicoad(toolkit, p, &c, index), 0);
        return p;
    };
    const struct {
        const char *change;
        bool remade;
    } cases[] = {{"entry edited", false}, {"palette made again", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        int32_t index = -1;
        ui_palette *map = palette_of(0xFFFF, 0, 0, &index);
        // Whatever colour number the text carries, it leads to the one entry of this palette.
        int32_t values[4] = {index, index, index, index};
        ctx.util.colour_values = values;
        vg_palette own{map, background};
        ctx.palette = &own;
        // Each case has its own writer and file, so nothing remembered from the first case can
        // reach the second.
        pdf_writer *writer = nullptr;
        ASSERT_EQ(pdf_writer_create(memory, nullptr, nullptr, &writer), 0u);
        const std::string pdf = folder.file(std::string(c.remade ? "remade" : "edited") + ".pdf");
        ASSERT_EQ(pdf_writer_set_name(writer, pdf.c_str()), 0u);
        pdf_box page{0, 0, 612, 792};
        const vg_view_transform t{72, 8192, 72, 8192, 0, 0, 0};
        const vg_rect area{0, 0, 612 * 8192 / 72, 792 * 8192 / 72};
        // Page one is drawn in red, the colour is changed, and page two is drawn from the same
        // object. The break keeps the change from happening again after the second page.
        for (int showing = 0; showing < 2; ++showing) {
            ASSERT_EQ(pdf_begin_page(writer, &page, &page), 0u);
            pdf_set_units(writer, 1800, 1, page.height);
            EXPECT_EQ(pdf_draw_object(writer, &ctx, text, &area, &t), 0u);
            ASSERT_EQ(pdf_end_page(writer), 0u);
            if (showing == 1)
                break;
            if (c.remade) {
                // Freed before the next one is made, so the new palette may get the old one's
                // address and index. A colour remembered by those alone would then come out red
                // again.
                uicpd(toolkit, map);
                map = palette_of(0, 0, 0xFFFF, &index);
                own.colour_map = map;
                // The new entry may have another index, so all four values are set again.
                std::fill(std::begin(values), std::end(values), index);
            } else {
                // Red and green stay zero from the initialiser, so the red entry turns blue at the
                // same index.
                ui_colour blue{};
                blue.mask = UICLA_RGB | UICLA_INDEX;
                blue.index = index;
                blue.blue = 0xFFFF;
                ASSERT_EQ(uicoch(toolkit, map, &blue), 0);
            }
        }
        ASSERT_EQ(pdf_finish_document(writer), 0u);
        pdf_writer_destroy(writer);
        // The context was pointing at variables of this loop pass, so it goes back to the
        // fixture's before they end, and before the palette is freed.
        ctx.palette = &palette;
        ctx.util.colour_values = colours;
        uicpd(toolkit, map);

        // The fill colour each showing of the word is in, page by page.
        std::ifstream in(pdf, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Matches a fill colour being set or a word being shown; as the text state carries on,
        // each word takes the last fill before it.
        const std::regex op("([0-9. ]+) rg\n|\\((\\w+)\\) Tj");
        std::vector<std::string> fills;
        std::string fill;
        for (auto m = std::sregex_iterator(bytes.begin(), bytes.end(), op); m != std::sregex_iterator(); ++m) {
            if ((*m)[1].matched)
                fill = (*m)[1];
            else
                fills.push_back(fill);
        }
        // Also proves that the word is shown exactly twice, once for each page.
        EXPECT_EQ(fills, (std::vector<std::string>{"1 0 0", "0 0 1"})) << bytes;
    }
    ASSERT_EQ(uisfde(toolkit), 0);
    ASSERT_EQ(uiprqj(toolkit, printer), 0);
    uiprd(toolkit, printer);
    vg_set_current_surface(&ctx, nullptr);
}

TEST_F(PdfDraw, HtmlCellsFromTextsAndRules)
{
    ui_font_request request{};
    // No surface is named here: this test measures without a printer.
    request.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_WEIGHT;
    request.face = {const_cast<char *>("Courier New"), -1, 0};
    request.size = 900;
    request.weight = 7;
    ui_font *f = uifnlk(toolkit, &request);
    ASSERT_NE(f, nullptr);
    vgot_attribute_line *lines = nullptr;
    uint32_t count = 0;
    // Colour 2 is red, and the line break gives two lines. The angle brackets, ampersand and
    // quotes have to come out as entities.
    ASSERT_EQ(vgottc(&ctx, "Total <net> & \"gross\"\nsecond line", f, nullptr, 2, &lines, &count), 0u);
    auto r = record_of<vgot_record>(VG_CLASS_TEXT);
    r.header.mask = 0x10 | 0x80;
    r.header.edge_pattern = 255;
    r.header.fill_pattern = 255;
    r.mask = 0x1 | 0x8 | 0x2 | 0x10 | 0x20;
    r.lines = lines;
    r.line_count = count;
    // With -1 for the whole text, the colour given to the lines stands, as the red in the expected
    // markup shows.
    r.colour = -1;
    r.anchor = {kInch / 2, kInch / 2};
    r.halign = 0;
    r.valign = 8;
    vg_object *text = make(&r);
    ASSERT_NE(text, nullptr);
    made.push_back(text);
    ASSERT_EQ(vg_boxes(&ctx, text, 3), 0u);
    for (uint32_t i = 0; i < count; ++i) {
        vg_free(&ctx, lines[i].runs[0].text);
        vg_free(&ctx, lines[i].runs);
    }
    vg_free(&ctx, lines);
    auto rule = record_of<vgol_record>(VG_CLASS_LINE);
    paint(rule.header, 255, 1, kInch / 36);
    rule.mask = 0x1 | 0x2;
    // A level line, which HTML can show as a rule. The line from (4,1) to (5,2) inches further
    // down is slanted and has no such counterpart.
    rule.p1 = {kInch / 2, 2 * kInch};
    rule.p2 = {kInch * 7 / 2, 2 * kInch};
    vg_object *line = make(&rule);
    made.push_back(line);
    auto slant = record_of<vgol_record>(VG_CLASS_LINE);
    paint(slant.header, 255, 1, 0);
    slant.mask = 0x1 | 0x2;
    slant.p1 = {4 * kInch, kInch};
    slant.p2 = {5 * kInch, 2 * kInch};
    vg_object *slanted = make(&slant);
    made.push_back(slanted);
    for (vg_object *o : {line, slanted})
        ASSERT_EQ(vg_boxes(&ctx, o, 3), 0u);

    run_context *rc = run_context_create(2);
    ASSERT_NE(rc, nullptr);
    html_writer *hw = nullptr;
    ASSERT_EQ(html_writer_create(memory, rc, nullptr, &hw), 0u);
    std::string path = folder.file("cells.html");
    ASSERT_EQ(html_writer_set_name(hw, path.c_str()), 0u);
    html_page_info info{{0, 0}, 600, 26};
    ASSERT_EQ(html_begin_page(hw, &info), 0u);
    const vg_view_transform t{72, 8192, 72, 8192, 0, 0, 0};
    const vg_rect area{0, 0, 6 * kInch, 3 * kInch};
    // The last field is the link target, which becomes the anchor around the whole text.
    html_links link{"", "", "", "http://example.org/"};
    EXPECT_EQ(html_draw_object(hw, &ctx, text, &area, &t, &link), 0u);
    EXPECT_EQ(html_draw_object(hw, &ctx, line, &area, &t, nullptr), 0u);
    EXPECT_EQ(html_draw_object(hw, &ctx, slanted, &area, &t, nullptr), 0u);
    ASSERT_EQ(html_end_page(hw), 0u);
    ASSERT_EQ(html_finish_document(hw), 0u);
    // The writer was given the run context, so it goes first.
    html_writer_destroy(hw);
    run_context_destroy(rc);

    std::ifstream in(path);
    std::stringstream text_of;
    text_of << in.rdbuf();
    std::string html = text_of.str();
    // Red text (colour index 2), 9 points in a bold fixed-pitch face, two lines, entities.
    EXPECT_NE(html.find("<a href=\"http://example.org/\" target=_parent><font color=#ff0000><font size=2><b><tt>Total "
                        "&lt;net&gt; &amp; &quot;gross&quot;</tt></b></font><br><font size=2><b><tt>second line</tt></b>"
                        "</font></font></a>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<hr size=3 noshade>"), std::string::npos) << html;
    // First and last match are the same, so there is just one rule: the slanted line was accepted
    // without error but added none.
    EXPECT_EQ(html.find("<hr size=3 noshade>"), html.rfind("<hr size=3 noshade>")) << html;
    std::string lint = run("xmllint --html --noout " + path);
    // The linter prints only complaints, and `run` catches them from standard error, so empty
    // output means well-formed markup.
    EXPECT_TRUE(lint.empty()) << lint;
}

// A picture of the image table, drawn twice with different windows under its id text, is
// one image object; its pixels come back from the PDF as the file holds them.
TEST_F(PdfDraw, PicturesOfTheImageTableComeBackIntact)
{
    std::string file = folder.file("picture.tif"), reference = folder.file("picture.png");
    run("convert -size 40x30 gradient:red-blue -depth 8 -type TrueColor " + file);
    run("convert " + file + " " + reference);
    mmoi_read_request request{};
    request.mask = MMOI_RQ_VALID;
    request.storage.kind = MMRP_FILE;
    request.storage.u.path.text = const_cast<char *>(file.c_str());
    request.storage.u.path.length = -1;
    ui_image_source *source = mmoisc(toolkit, &request);
    ASSERT_NE(source, nullptr);
    uint16_t index = 999;
    void *back = nullptr;
    // Puts the picture into the context's image table and returns its index, which the image
    // records use in place of the picture.
    ASSERT_EQ(vgoicv(&ctx, source, &back, &index, 1), 0u);

    auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
    r.mask = 0x1 | 0x2 | 0x4 | 0x8;
    r.index = index;
    r.origin = {kInch, kInch};
    r.width = 2 * kInch;
    r.height = kInch * 3 / 2;
    // The window is the part of the picture that is shown, measured from the picture's own corner
    // in object units; here it is all of it.
    r.window = {0, 0, 2 * kInch, kInch * 3 / 2};
    vg_object *whole = make(&r);
    r.origin = {kInch, 3 * kInch};
    // The right half and upper half of the picture, so one quarter. Index, width and height stay
    // as they were in the reused record.
    r.window = {kInch, 0, kInch, kInch * 3 / 4};
    vg_object *corner = make(&r);
    made.push_back(whole);
    made.push_back(corner);

    std::string pdf = folder.file("pictures.pdf");
    ASSERT_EQ(pdf_writer_set_name(w, pdf.c_str()), 0u);
    pdf_box page{0, 0, 432, 432};
    ASSERT_EQ(pdf_begin_page(w, &page, &page), 0u);
    pdf_set_units(w, 1800, 1, page.height);
    const vg_view_transform t{72, 8192, 72, 8192, 0, 0, 0};
    const vg_rect area{0, 0, 6 * kInch, 6 * kInch};
    // Both drawings pass the same id text, which is what lets the writer use one image object for
    // them.
    EXPECT_EQ(pdf_draw_image(w, &ctx, whole, &area, &t, "logo"), 0u);
    EXPECT_EQ(pdf_draw_image(w, &ctx, corner, &area, &t, "logo"), 0u);
    ASSERT_EQ(pdf_end_page(w), 0u);
    ASSERT_EQ(pdf_finish_document(w), 0u);
    run("qpdf --check " + pdf);
    std::string list = run("pdfimages -list " + pdf);
    EXPECT_TRUE(std::regex_search(list, std::regex("image +40 +30 +rgb +3 +8"))) << list;
    std::string got = folder.file("got");
    run("pdfimages -png " + pdf + " " + got);
    // Without a fuzz setting every differing pixel counts, so the result must start with 0.
    std::string ae = run("compare -metric AE " + got + "-000.png " + reference + " null: 2>&1 || true");
    EXPECT_EQ(ae.substr(0, 1), "0") << ae;
    // Two placements of one image object: the second drawing shows the first one's pixels.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4) << list;
    std::ifstream in(pdf, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    EXPECT_EQ(text.find("/Subtype /Image"), text.rfind("/Subtype /Image"));
}

// The files a writer announces to the run, with the run's output total at each announcement.
std::vector<std::pair<std::string, uint32_t>> announced;
// A plain function, as the run context's hook requires, so it keeps its record in a variable
// outside the fixture. It notes the total as it stands at the moment of the call.
int32_t note_file(run_context *rc, const char *name)
{
    announced.emplace_back(name, rc->output_total);
    return 0;
}

// Pictures of an HTML document are GIF files beside it whose sizes are those of the img tags;
// a picture with an id text shown on two pages is one file. Each picture file is announced to
// the run once it is written, with the bytes of the files finished so far.
TEST_F(PdfDraw, HtmlPicturesAreGifFilesOfTheirShownSize)
{
    // The list outlives a single test, so it has to start empty here.
    announced.clear();
    std::string file = folder.file("picture.tif");
    run("convert -size 40x30 gradient:red-blue -depth 8 -type TrueColor " + file);
    mmoi_read_request request{};
    request.mask = MMOI_RQ_VALID;
    request.storage.kind = MMRP_FILE;
    request.storage.u.path.text = const_cast<char *>(file.c_str());
    request.storage.u.path.length = -1;
    ui_image_source *source = mmoisc(toolkit, &request);
    ASSERT_NE(source, nullptr);
    uint16_t index = 999;
    void *back = nullptr;
    ASSERT_EQ(vgoicv(&ctx, source, &back, &index, 1), 0u);
    auto r = record_of<vgoi_record>(VG_CLASS_IMAGE);
    r.mask = 0x1 | 0x2 | 0x4 | 0x8;
    r.index = index;
    r.origin = {kInch / 2, kInch / 2};
    r.width = 2 * kInch;
    r.height = kInch * 3 / 2;
    r.window = {0, 0, 2 * kInch, kInch * 3 / 2};
    vg_object *logo = make(&r);
    r.origin = {3 * kInch, kInch / 2};
    // A window of 1 by 0.75 inches, half of the picture each way, so this one needs a file of its
    // own size.
    r.window = {0, 0, kInch, kInch * 3 / 4};
    vg_object *part = make(&r);
    made.push_back(logo);
    made.push_back(part);

    run_context *rc = run_context_create(2);
    ASSERT_NE(rc, nullptr);
    // Set before the writer exists, so no announcement can be missed.
    rc->output_file = note_file;
    html_writer *hw = nullptr;
    ASSERT_EQ(html_writer_create(memory, rc, nullptr, &hw), 0u);
    std::string path = folder.file("sales.html");
    ASSERT_EQ(html_writer_set_name(hw, path.c_str()), 0u);
    const vg_rect area{0, 0, 6 * kInch, 3 * kInch};
    // The logo is drawn on both pages under one id text and the part on the second page only, so
    // three tags share two files.
    for (int page = 0; page < 2; ++page) {
        html_page_info info{{0, 0}, 600, 26};
        ASSERT_EQ(html_begin_page(hw, &info), 0u);
        EXPECT_EQ(html_draw_image(hw, &ctx, logo, &area, "logo", nullptr), 0u);
        if (page == 1) {
            EXPECT_EQ(html_draw_image(hw, &ctx, part, &area, "part", nullptr), 0u);
        }
        ASSERT_EQ(html_end_page(hw), 0u);
    }
    ASSERT_EQ(html_finish_document(hw), 0u);
    html_writer_destroy(hw);
    run_context_destroy(rc);

    std::ifstream in(path);
    std::stringstream text_of;
    text_of << in.rdbuf();
    std::string html = text_of.str();
    std::regex tag("<img src=sales(\\d+)\\.gif width=(\\d+) height=(\\d+) border=0>");
    std::vector<std::string> seen;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
        std::string gif = folder.file("sales" + (*it)[1].str() + ".gif");
        // The size in the file itself must be the one in the tag, so the browser has nothing to
        // scale.
        EXPECT_EQ(run("identify -format '%w %h' " + gif), (*it)[2].str() + " " + (*it)[3].str()) << gif;
        seen.push_back((*it)[1].str());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "0", "1"})) << html;
    // Two inches by one and a half become 200 by 150, so a picture is written at 100 pixels to the
    // inch.
    EXPECT_NE(html.find("<img src=sales0.gif width=200 height=150 border=0>"), std::string::npos) << html;
    EXPECT_FALSE(std::filesystem::exists(folder.file("sales2.gif")));
    const uint32_t first = uint32_t(std::filesystem::file_size(folder.file("sales0.gif")));
    const uint32_t second = uint32_t(std::filesystem::file_size(folder.file("sales1.gif")));
    // The total already includes the file being announced: the second call sees both sizes added.
    // The list is compared whole, so the page's own file must not appear in it.
    EXPECT_EQ(announced, (std::vector<std::pair<std::string, uint32_t>>{
                             {folder.file("sales0.gif"), first}, {folder.file("sales1.gif"), first + second}}));
    std::string lint = run("xmllint --html --noout " + path);
    EXPECT_TRUE(lint.empty()) << lint;
    // tidy finds no error (exit status 1 and the warnings on the old-style document type are
    // not errors).
    EXPECT_EQ(run("tidy -e -q " + path + "; test $? -lt 2").find("Error:"), std::string::npos);
    // A browser shows the page: its screenshot holds the pictures' red (the gradient's top),
    // which only the GIF files bring.
    const std::string shot = folder.file("shot.png");
    // HOME points into the temporary folder, so the browser's profile is left there and goes with
    // it.
    run("HOME=" + folder.str() + " chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
        "--window-size=800,600 --screenshot=" + shot + " file://" + path);
    EXPECT_EQ(run("identify -format '%w %h' " + shot), "800 600");
    // Each pixel becomes 1 if clearly red and 0 otherwise, and the mean times 800 * 600 is their
    // number. White paper fails the limit on green and blue, so it doesn't count.
    const std::string red = run("convert " + shot + " -fx '(r>0.7&&g<0.3&&b<0.3)?1:0' -format '%[fx:mean*800*600]' info:");
    EXPECT_GT(std::atof(red.c_str()), 100.0) << red;
}

} // namespace
