// The PDF draw methods of the graphic shapes: a page of shapes written into PDF and rendered
// by pdftoppm shows the pixels the graphics system draws for the same objects.
#include "pdf_draw.h"

#include "counted_toolkit.h"
#include "mm_image.h"
#include "temporary_folder.h"
#include "ui_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Draws one group of shapes twice, through the graphics system into a TIFF and through the PDF
// writer, and compares the pictures with command line tools. The fixture opens the toolkit and its
// image layers, sets up four colours and a palette, and creates the writer over its own memory
// context. The test fills records, turns them into objects, and uses one group and one scale for
// both drawings. This helper merges a tool's error output into its result, so a failing command
// shows its message.
std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer;
    size_t n;
    while (p && (n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
        out.append(buffer.data(), n);
    int rc = p ? pclose(p) : -1;
    EXPECT_EQ(rc, 0) << command << "\n" << out;
    return out;
}

// Every record type used here must begin with a vgob_record, since the class is written through a
// cast to it. The rest is zero, so a field counts as given only once its mask bit is set.
template <typename R> R record_of(uint8_t cls)
{
    R r{};
    reinterpret_cast<vgob_record *>(&r)->mask = 0x80;
    reinterpret_cast<vgob_record *>(&r)->cls = cls;
    return r;
}

constexpr int32_t kInch = 8192;

class PdfDraw : public CountedToolkit {
protected:
    void SetUp() override
    {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        ctx.util.toolkit = toolkit;
        // The callbacks get the toolkit back through their first argument, so user_data must be
        // the same toolkit that the casts expect.
        ctx.util.allocate = [](void *u, void **out, size_t n) { return vgmemvm(static_cast<ut_context *>(u), out, n); };
        ctx.util.reallocate = [](void *u, void **p, void *, size_t n) {
            return vgmemvr(static_cast<ut_context *>(u), p, n);
        };
        ctx.util.release = [](void *u, void *b) { vgmemvf(static_cast<ut_context *>(u), b); };
        ctx.util.user_data = toolkit;
        vg_context_defaults(&ctx);
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(toolkit, &layer), 0);
        ASSERT_EQ(mmoist(toolkit, nullptr), 0);
        // Records name colours by their index in this array: 0 white, 1 black, 2 red, 3 blue. The
        // context keeps a pointer to the array, which is why it is a member of the fixture.
        colours[0] = uiwsfc(toolkit, 0xFFFF, 0xFFFF, 0xFFFF);
        colours[1] = uiwsfc(toolkit, 0, 0, 0);
        colours[2] = uiwsfc(toolkit, 0xFFFF, 0, 0);
        colours[3] = uiwsfc(toolkit, 0, 0, 0xFFFF);
        ctx.util.colour_values = colours;
        ctx.util.colour_count = 4;
        background[0] = colours[1];
        background[1] = colours[0];
        palette = {uiwsdp(toolkit), background};
        ctx.palette = &palette;
        memory = caxcreate(nullptr);
        ASSERT_EQ(pdf_writer_create(memory, nullptr, nullptr, &w), 0u);
    }
    void TearDown() override
    {
        // The writer goes before the memory context it was created over, and the objects go before
        // the graphics context and the toolkit.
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
    vg_object *make(void *record)
    {
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(&ctx, &o, record) & 0xC0000000u, 0u);
        return o;
    }
    // An index of 255 leaves the part out: its pattern becomes 255 too, otherwise 1. For example
    // fill 2 with edge 255 gives a red area without an outline.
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
    std::vector<vg_object *> made;
    TemporaryFolder folder{"quendal-pdf-draw"};
};

TEST_F(PdfDraw, ShapesRenderAsTheGraphicsSystemDrawsThem)
{
    auto rect = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    paint(rect.header, 2, 255, 0);
    rect.mask = 0x1;
    rect.box = {kInch, kInch, 2 * kInch, kInch};
    auto frame = record_of<vgor_record>(VG_CLASS_RECTANGLE);
    // An edge of 8192 / 36 = 227 units is about 2 pixels wide at 72 per inch.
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
    // At 72 pixels per inch the corners are (288, 72), (360, 216) and (288, 216), so the pixel
    // (300, 150) tested at the end lies inside: the slanted side is at x 327 in that row.
    vg_point triangle[3] = {{kInch * 4, kInch}, {kInch * 5, kInch * 3}, {kInch * 4, kInch * 3}};
    polygon.mask = 0x1 | 0x2 | 0x4;
    polygon.points = triangle;
    polygon.count = 3;
    polygon.closed = 1;
    auto group = record_of<vgog_record>(VG_CLASS_GROUP);
    vg_object *g = make(&group);
    vg_object *members[4] = {make(&rect), make(&frame), make(&line), make(&polygon)};
    ASSERT_EQ(vgogsa(&ctx, g, members, 4, 0), 0u);
    // Only the group is recorded for destruction, not the four members put into it.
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
    vg_rect all{0, 0, 6 * kInch, 5 * kInch};
    EXPECT_EQ(pdf_draw_object(w, &ctx, g, &all, &points) & 0xC0000000u, 0u);
    ASSERT_EQ(pdf_end_page(w), 0u);
    ASSERT_EQ(pdf_finish_document(w), 0u);
    run("qpdf --check " + pdf);
    std::string rendered = folder.file("rendered");
    // Smoothing is switched off so that edges have full colours like the reference. The tool adds
    // "-1.png" to the name given for the first page.
    run("pdftoppm -r 72 -aa no -aaVector no -png " + pdf + " " + rendered);

    // Both pictures over the reference's extent, compared pixel by pixel with some leeway for
    // the half-pixel rounding of edges: fewer than 3% of the pixels may differ.
    std::string size = run("identify -format 'size %w %h' " + reference);
    std::istringstream in(size.substr(size.find("size ") + 5));
    int width = 0, height = 0;
    in >> width >> height;
    // Numbers that could not be read leave zero here, which would make the comparison meaningless.
    ASSERT_GT(width, 200) << size;
    ASSERT_GT(height, 200);
    std::string cropped = folder.file("cropped.png");
    // The PDF page is larger than the reference, so its top left part is cut out; +repage drops
    // the leftover canvas size, so that both pictures have equal extents.
    run("convert " + rendered + "-1.png -crop " + std::to_string(width) + "x" + std::to_string(height) +
        "+0+0 +repage " + cropped);
    // compare exits non-zero when the pictures differ, which is expected here, hence "|| true".
    // The fuzz lets near colours count as equal.
    std::string ae = run("compare -metric AE -fuzz 20% " + reference + " " + cropped + " null: 2>&1 || true");
    long differing = std::atol(ae.c_str());
    // A picture of 360 by 288 pixels, for example, has 103680, and fewer than 3110 may differ.
    EXPECT_LT(differing, long(width) * height * 3 / 100) << ae;
    // Red and blue really are there: the filled rectangle's middle and the triangle's.
    std::string pixel = run("convert " + cropped + " -format '%[pixel:p{144,108}] %[pixel:p{300,150}]' info:");
    EXPECT_EQ(pixel, "srgb(255,0,0) srgb(0,0,255)");
}

} // namespace
