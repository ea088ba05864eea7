// Field texts drawn by the toolkit on memory rasters and checked by pixels against other
// drawers: ImageMagick's turned rectangle for a rotated field's fill and border, the graphics
// system's framed rectangle for each frame style, the toolkit's own one-run drawing of a
// multibyte line; and the fonts chosen for a measuring printer against fontconfig's match.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "counted_toolkit.h"
#include "field_text.h"
#include "graphics_classes.h"
#include "langsupport.h"
#include "mm_image.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ui_image.h"
#include "win_dc.h"

namespace {

std::string run(const std::string &command)
{
    int status = -1;
    std::string out = run_command(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The toolkit's font of a face and size (hundredths of a point), for a surface when given.
ui_font *font_of(ut_context *toolkit, const char *face, int32_t size, ui_surface *surface = nullptr)
{
    ui_font_request r{};
    r.mask = 0x2 | 0x4 | (surface ? 0x1u : 0u);
    r.surface = surface;
    r.face = ui_string{const_cast<char *>(face), int32_t(std::strlen(face)), 0};
    r.size = size;
    return uifnlk(toolkit, &r);
}

// The toolkit colours of white, black, red and blue, as the context's colour table.
class FieldTextPixels : public CountedToolkit {
protected:
    fmt_page_context page{};
    vg_context &ctx = page.graphics;
    int32_t colours[4] = {};
    int32_t background[2] = {};
    vg_palette palette{};
    TemporaryFolder folder{"field-text-pixels"};
    std::vector<vg_object *> made;
    // A 96-dpi raster of drawing units at 8192 an inch: 256 units are 3 pixels.
    const vg_view_transform screen{96, 8192, 96, 8192, 0, 0, 0};
    static constexpr int32_t u(int32_t pixels) { return pixels * 8192 / 96; }
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};

    void SetUp() override
    {
        CountedToolkit::SetUp();
        if (HasFatalFailure())
            return;
        vg_context_over_toolkit(&ctx, toolkit);
        disp_get_method_table(nullptr, &ctx.util.classes, &ctx.class_count);
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(toolkit, &layer), 0);
        ASSERT_EQ(mmoist(toolkit, nullptr), 0);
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
    }
    void TearDown() override
    {
        for (vg_object *o : made)
            vg_destroy(&ctx, o);
        vgagde(&ctx);
        vgfnde(&ctx);
        mmoisd(toolkit);
        uiimlsh(toolkit);
        CountedToolkit::TearDown();
    }
    static void paint(vgoh_record &h, int16_t angle, uint8_t style)
    {
        h.mask = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x80 | 0x1000;
        h.line_width = u(3);
        h.angle = angle;
        h.edge_colour = 3;
        h.edge_pattern = 1;
        h.fill_colour = 2;
        h.fill_pattern = 1;
        h.style_3d = style;
    }
    // A field text of no text over `box`, filled red and bordered blue 3 pixels wide.
    vg_object *field(const vg_rect &box, int16_t angle, uint8_t style = 0)
    {
        vgoh_record r{};
        r.base.mask = 0x80;
        r.base.cls = FMT_CLASS_YMFVT;
        paint(r, angle, style);
        vg_object *o = nullptr;
        EXPECT_EQ(vg_create(&ctx, &o, &r) & 0xC0000000u, 0u);
        auto *f = reinterpret_cast<ymfvt_object *>(o);
        f->text_rect = box;
        vg_point corners[4];
        const vg_point centre{box.x + box.width / 2, box.y + box.height / 2};
        EXPECT_EQ(vgucrr(&centre, angle, &box, corners), 0u);
        vgucpb(corners, 4, 0, 0, &f->text_bounds);
        o->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
        made.push_back(o);
        return o;
    }
    // The object exported from the drawing origin on as a picture of the raster it was
    // drawn on, made a PNG (ImageMagick warns of the export's TIFF tags on every read).
    std::string exported(vg_object *o, const std::string &name)
    {
        const std::string tiff = folder.file(name + ".tif"), png = folder.file(name + ".png");
        EXPECT_EQ(vgexob(&ctx, o, &screen, tiff.c_str(), 0, "TIFF", 0, -1, 9999), 0u);
        run("convert -quiet '" + tiff + "' '" + png + "'");
        return png;
    }
    std::pair<int, int> size_of(const std::string &picture)
    {
        const std::string size = run("identify -format '%w %h' '" + picture + "'");
        return {std::atoi(size.c_str()), std::atoi(size.c_str() + size.find(' ') + 1)};
    }
    long differing(const std::string &a, const std::string &b, const char *fuzz)
    {
        int status = -1;
        const std::string ae =
            run_command("compare -metric AE -fuzz " + std::string(fuzz) + " '" + a + "' '" + b + "' null: 2>&1", &status);
        return std::atol(ae.c_str());
    }
};

// The corners of a 102 x 42 pixel rectangle about (111, 69) turned by `degrees`, in pixels,
// turned the way ImageMagick's rotate turns (clockwise on the screen).
std::vector<std::pair<double, double>> turned_corners(int degrees)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    std::vector<std::pair<double, double>> out;
    for (const auto &[x, y] : {std::pair{-51, -21}, {-51, 21}, {51, 21}, {51, -21}})
        out.emplace_back(111 + x * c - y * s, 69 + x * s + y * c);
    return out;
}

// How far the centre of pixel (x, y) lies from the outline through `corners`.
double from_outline(const std::vector<std::pair<double, double>> &corners, int x, int y)
{
    double best = 1e9;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto [x1, y1] = corners[i];
        const auto [x2, y2] = corners[(i + 1) % corners.size()];
        const double dx = x2 - x1, dy = y2 - y1;
        const double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min(best, std::hypot(x - x1 - t * dx, y - y1 - t * dy));
    }
    return best;
}

bool blue(uint32_t pixel) { return (pixel & 0xFF) > 0xC0 && (pixel >> 16) < 0x40; }

// The fill and the 3-pixel border of a rotated field follow its turned rectangle: ImageMagick
// draws the same rectangle turned about its centre, without antialiasing and with the round
// joins of the platform's pens. A quarter turn gives the same pixels but for under 1% of the
// border's. At 30 degrees two rules part the pictures, each by more than 1% of the border:
// - the polygon reaches the toolkit in whole device pixels (16-bit device points), so its
//   corners move up to half a pixel: ImageMagick's own rectangle and its polygon through those
//   rounded corners already differ in more than 1% of the border;
// - the platform's pen of width 3 paints the pixels whose centres lie within 1.5 pixels of the
//   outline, where ImageMagick's stroke without antialiasing also paints those up to about
//   1.7 pixels away: against ImageMagick's polygon through the same device corners, every
//   pixel that differs is one of that band.
// Every pixel that differs from the turned rectangle lies within one pixel of its border, and
// the field draws what the graphics system draws for its own rectangle turned the same way.
TEST_F(FieldTextPixels, ARotatedFieldsFillAndBorderAreItsTurnedRectangle)
{
    // 102 x 42 pixels about (111, 69): whole drawing units at 96 dpi.
    const vg_rect box{u(60), u(48), u(102), u(42)};
    for (int degrees : {30, 90, 270}) {
        SCOPED_TRACE(degrees);
        vg_object *o = field(box, int16_t(degrees * 64));
        const std::string name = std::to_string(degrees);
        const std::string ours = exported(o, "rotated" + name);
        const auto [width, height] = size_of(ours);
        ASSERT_GT(width, 111);
        const std::string canvas = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                   " xc:white +antialias -fill red -stroke blue -strokewidth 3 -draw 'stroke-linejoin round ";
        const std::string theirs = folder.file("magick" + name + ".png");
        run(canvas + "translate 111,69 rotate " + name + " rectangle -51,-21 51,21' '" + theirs + "'");
        const std::string border = run("convert '" + theirs + "' -fill white +opaque blue -fill black -opaque blue "
                                       "-format '%[fx:(1-mean)*w*h]' info:");
        const long edge_pixels = std::atol(border.c_str());
        ASSERT_GT(edge_pixels, 800);
        // Black where the pictures differ; black where a pixel is more than one pixel from the
        // border; black in both: a difference away from the border.
        const std::string diff = folder.file("diff" + name + ".png"), far = folder.file("far" + name + ".png");
        run_command("compare -fuzz 10% '" + ours + "' '" + theirs +
                    "' -compose src -highlight-color black -lowlight-color white '" + diff + "' 2>&1");
        run("convert '" + theirs + "' -fill white +opaque blue -fill black -opaque blue -morphology Erode Square:1 "
            "-negate '" + far + "'");
        const long away = std::atol(run("convert '" + diff + "' '" + far +
                                        "' -compose lighten -composite -format '%[fx:(1-mean)*w*h]' info:")
                                        .c_str());
        EXPECT_EQ(away, 0);
        // The graphics system's own rectangle turned the same way gives the same pixels.
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_RECTANGLE;
        paint(r.header, int16_t(degrees * 64), 0);
        r.mask = 0x1;
        r.box = box;
        vg_object *rectangle = nullptr;
        ASSERT_EQ(vg_create(&ctx, &rectangle, &r) & 0xC0000000u, 0u);
        made.push_back(rectangle);
        const std::string graphics = exported(rectangle, "turned" + name);
        EXPECT_EQ(size_of(graphics), size_of(ours));
        EXPECT_EQ(differing(ours, graphics, "0%"), 0);
        const long differ = differing(ours, theirs, "10%");
        if (degrees % 90 == 0) {
            EXPECT_LT(differ * 100, edge_pixels) << "of " << edge_pixels << " border pixels";
            continue;
        }
        EXPECT_LT(differ * 5, edge_pixels) << "of " << edge_pixels << " border pixels";

        // The same polygon in whole device pixels, as ImageMagick draws it.
        std::vector<std::pair<double, double>> device = turned_corners(degrees);
        std::string points;
        for (auto &[x, y] : device) {
            x = std::round(x), y = std::round(y);
            points += std::to_string(long(x)) + "," + std::to_string(long(y)) + " ";
        }
        const std::string rounded = folder.file("rounded" + name + ".png");
        run(canvas + "polygon " + points + "' '" + rounded + "'");
        EXPECT_GT(differing(theirs, rounded, "10%") * 100, edge_pixels) << "the rounding alone";
        const auto mine = read_png(ours), magick = read_png(rounded);
        ASSERT_EQ(mine.size(), magick.size());
        long band = 0;
        for (const auto &[at, pixel] : mine) {
            const double d = from_outline(device, at.first, at.second);
            if (blue(pixel))
                EXPECT_LT(d, 1.51) << at.first << "," << at.second << " painted by our pen";
            else
                EXPECT_GT(d, 1.49) << at.first << "," << at.second << " left by our pen";
            if (blue(pixel) == blue(magick.at(at)))
                continue;
            ++band;
            EXPECT_TRUE(blue(magick.at(at)) && d > 1.49 && d < 1.75)
                << at.first << "," << at.second << " at " << d << " from the outline";
        }
        EXPECT_GT(band * 100, edge_pixels) << "the pen's reach alone";
    }
}

// An upright field's border in a frame style of the style bits 0x38 is the graphics system's
// rectangle framed in that style, pixel for pixel.
TEST_F(FieldTextPixels, EachFrameStyleIsTheGraphicsSystemsFramedRectangle)
{
    const vg_rect box{u(21), u(21), u(120), u(60)};
    for (uint8_t style : {0x08, 0x10, 0x18, 0x20}) {
        SCOPED_TRACE(int(style));
        const std::string ours = exported(field(box, 0, style), "framed" + std::to_string(style));
        vgor_record r{};
        r.header.base.mask = 0x80;
        r.header.base.cls = VG_CLASS_RECTANGLE;
        paint(r.header, 0, style);
        r.mask = 0x1;
        r.box = box;
        vg_object *rectangle = nullptr;
        ASSERT_EQ(vg_create(&ctx, &rectangle, &r) & 0xC0000000u, 0u);
        made.push_back(rectangle);
        const std::string theirs = exported(rectangle, "rectangle" + std::to_string(style));
        EXPECT_EQ(size_of(ours), size_of(theirs));
        EXPECT_EQ(differing(ours, theirs, "0%"), 0);
        // The style shows: the framed border is not the plain one.
        EXPECT_GT(differing(ours, exported(field(box, 0, 0), "plain"), "0%"), 0);
    }
}

// Fonts for a measuring printer: without a zoom the font drawn is the one fontconfig matches
// to the description, made for the printer; a zoom of -1 halves its size, a size past the
// largest becomes the largest, and a reference to no font gives 0x9FFF0521.
TEST_F(FieldTextPixels, FontsAreMatchedToTheMeasuringPrinter)
{
    const std::string output = folder.file("measured.pdf");
    ui_printer_attrs job{};
    job.mask = 0x0002 | 0x4000;
    job.printer = ui_string{const_cast<char *>("PDF Printer"), 11, 0};
    job.output = ui_string{const_cast<char *>(output.c_str()), int32_t(output.size()), 0};
    ui_surface *printer = uiprc(toolkit, &job);
    ASSERT_NE(printer, nullptr);

    vg_font_entry entries[2]{};
    entries[0].font = font_of(toolkit, "Arial", 1000);
    entries[1].font = font_of(toolkit, "Arial", INT_MAX / 2 + 1);
    ASSERT_NE(entries[0].font, nullptr);
    ASSERT_NE(entries[1].font, nullptr);
    vg_font_table table{entries, 2};
    ctx.fonts = &table;
    vg_set_current_surface(&ctx, printer);

    const auto described = [&](ui_font *font) {
        ui_font_request got{};
        got.mask = 0x1 | 0x4;
        EXPECT_EQ(uifng(toolkit, font, &got), 0);
        return std::pair<ui_surface *, int32_t>{got.surface, got.size};
    };
    ui_font *font = nullptr;
    ASSERT_EQ(fvt_resolve_font(&ctx, 0, &identity, &font), 0u);
    EXPECT_EQ(described(font), (std::pair<ui_surface *, int32_t>{printer, 1000}));
    EXPECT_EQ(std::string(uifnzFontFile(font)), run("fc-match -f '%{file}' 'Arial:size=10'"));

    const vg_view_transform halved{1, 1, 1, 1, -1, 0, 0}, doubled{1, 1, 1, 1, 1, 0, 0};
    ASSERT_EQ(fvt_resolve_font(&ctx, 0, &halved, &font), 0u);
    EXPECT_EQ(described(font), (std::pair<ui_surface *, int32_t>{printer, 500}));
    // Doubled, the size past half the largest asks for the largest: the printer's largest font.
    ASSERT_EQ(fvt_resolve_font(&ctx, 1, &doubled, &font), 0u);
    EXPECT_EQ(described(font), described(font_of(toolkit, "Arial", INT_MAX, printer)));
    EXPECT_EQ(fvt_resolve_font(&ctx, 2, &identity, &font), 0x9FFF0521u);
    EXPECT_EQ(font, nullptr);

    vg_set_current_surface(&ctx, nullptr);
    ctx.fonts = nullptr;
    uiprd(toolkit, printer);
}

// A line of Greek and Latin kept in two runs of one font draws the pixels the toolkit draws
// for its UTF-8 text in one run: in a UTF-8 context each run's characters are counted in bytes;
// a Shift JIS context that converts its texts (its bytes made by iconv) turns each run into the
// toolkit's UTF-8 for display.
TEST(FieldTextMultibyte, TwoRunsOfAGreekAndLatinLineDrawAsOneRun)
{
    const std::string utf8 = "\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1 beta";  // "Alpha beta", its first word Greek
    const std::string sjis = run("printf '" + utf8 + "' | iconv -f UTF-8 -t SHIFT_JIS | xxd -p");
    std::string shift_jis;
    for (size_t i = 0; i + 1 < sjis.size(); i += 2)
        shift_jis += char(std::strtol(sjis.substr(i, 2).c_str(), nullptr, 16));
    ASSERT_EQ(shift_jis.size(), 13u);
    const struct {
        const char *setting;
        std::string text;
        uint8_t convert;
    } cases[] = {{"AMERICAN_AMERICA.UTF8", utf8, 0}, {"AMERICAN_AMERICA.JA16SJIS", shift_jis, 1}};
    std::vector<unsigned char> utf8_memory(ls_env_size() + 64);
    auto *toolkit_env = reinterpret_cast<ls_env *>(utf8_memory.data());
    ASSERT_EQ(ls_env_init(toolkit_env, "AMERICAN_AMERICA.UTF8"), 0);
    ut_context *toolkit = utcnc();
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ui_application_attrs attrs{};
    attrs.mask = 0x40;
    attrs.charset = ls_charset_id(ls_env_default_handle(toolkit_env));
    ASSERT_EQ(uiapst(toolkit, &attrs), 0);
    vg_font_entry entries[1]{};
    entries[0].font = font_of(toolkit, "DejaVu Sans", 1400);
    ASSERT_NE(entries[0].font, nullptr);
    vg_font_table table{entries, 1};
    TemporaryFolder folder{"field-text-multibyte"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        std::vector<unsigned char> env_memory(ls_env_size() + 64);
        auto *env = reinterpret_cast<ls_env *>(env_memory.data());
        ASSERT_EQ(ls_env_init(env, c.setting), 0);
        fmt_page_context page{};
        vg_context &ctx = page.graphics;
        vg_context_over_toolkit(&ctx, toolkit);
        disp_get_method_table(nullptr, &ctx.util.classes, &ctx.class_count);
        ctx.util.language = ls_env_default_handle(env);
        ctx.util.language_env = env;
        ctx.util.convert_charsets = c.convert;
        ctx.fonts = &table;
        ctx.text_options |= 1;

        fvt_run runs[] = {{0, 5}, {0, 4}};
        fvt_segment segment{const_cast<char *>(c.text.c_str()), uint32_t(c.text.size() + 1), runs, 2};
        fvt_line lines[] = {{0, 9, 0, 0, 5, 30, 0, nullptr}};
        vgoh_record rec{};
        rec.base.mask = 0x80;
        rec.base.cls = FMT_CLASS_YMFVT;
        vg_object *o = nullptr;
        ASSERT_EQ(vg_create(&ctx, &o, &rec) & 0xC0000000u, 0u);
        auto *f = reinterpret_cast<ymfvt_object *>(o);
        f->text_rect = {10, 10, 200, 40};
        f->shape.fill_pattern = 255;
        f->shape.edge_pattern = 255;
        ASSERT_EQ(ymfvt_set_lines(&ctx, f, &segment, 1, lines, 1), 0u);

        std::string pictures[2];
        for (int i = 0; i < 2; ++i) {
            ui_pixmap_request pm{0x3, 240, 60, nullptr, nullptr};
            ui_surface *pixmap = uipmc(toolkit, &pm);
            ASSERT_NE(pixmap, nullptr);
            ASSERT_EQ(uisfdb(toolkit, pixmap), 0);
            const ui_rect all{0, 0, 240, 60};
            uigrsf(toolkit, uiwsfc(toolkit, 0xFFFF, 0xFFFF, 0xFFFF));
            uiofrt(toolkit, &all);
            uigrsf(toolkit, uiwsfc(toolkit, 0, 0, 0));
            if (i == 0) {
                const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
                const vg_rect everywhere{0, 0, 240, 60};
                ASSERT_EQ(ymfvt_draw(&ctx, o, &everywhere, &identity), 0u);
            } else {
                const char *texts[] = {utf8.c_str()};
                const int32_t lengths[] = {int32_t(utf8.size())};
                ui_font *fonts[] = {static_cast<ui_font *>(entries[0].font)};
                vgu_toolkit_surface_drawing()->text(toolkit, texts, lengths, fonts, 1, 10, 40, 0);
            }
            pictures[i] = folder.file("line" + std::to_string(i) + ".png");
            EXPECT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), pictures[i].c_str()), 0);
            uisfde(toolkit);
            uipmd(toolkit, pixmap);
        }
        const auto two = read_png(pictures[0]), one = read_png(pictures[1]);
        size_t inked = 0;
        for (const auto &[xy, rgb] : one)
            inked += rgb != 0xFFFFFF;
        EXPECT_GT(inked, 100u);
        EXPECT_EQ(two, one);
        vg_destroy(&ctx, o);
        ctx.fonts = nullptr;
        vgfnde(&ctx);
        ls_env_end(env);
    }
    EXPECT_EQ(uiapsh(toolkit), 0);
    EXPECT_EQ(utcnd(toolkit), 0);
    ls_env_end(toolkit_env);
}

}  // namespace
