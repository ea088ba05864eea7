// A pixmap's pixels copied through the image layer into a surface sink's device-independent
// bitmap, which ImageMagick reads back once it is wrapped in a BMP file header.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gui_internal.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "toolkit_fixture.h"
#include "ui_image.h"
#include "win_dc.h"

namespace {

using DeviceImages = Toolkit;

TEST_F(DeviceImages, PixmapToDibReadByImageMagick)
{
    // Thirteen columns of three bytes make a row length that is not a multiple of four, so the row
    // padding is exercised as well.
    ui_pixmap_request request{0x1, 13, 7, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &request);
    ASSERT_NE(pixmap, nullptr);
    win_dc *dc = uipmzDeviceContext(pixmap);
    // Red sits in the low byte, green in the next and blue above. The largest values are 12 * 19 =
    // 228, 6 * 36 = 216 and 18 * 7 = 126, so no channel spills into its neighbour and no two
    // pixels share a colour.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            win_dc_set_pixel(dc, x, y, uint32_t(x * 19) | uint32_t(y * 36) << 8 | uint32_t((x + y) * 7) << 16);
    ui_image_source *source = uiimpsc(context, pixmap);
    ASSERT_NE(source, nullptr);
    ui_surface_sink_result result{};
    int32_t rgb = UI_IM_RGB;
    ui_image_sink *sink = uiimzSurfaceSink(context, nullptr, nullptr, nullptr, 13, 7, &result, &rgb, 0, 0);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(uiimcp(context, sink, source, nullptr, nullptr, nullptr), 0);
    // The sink is deleted before the result is examined; the bitmap it collected stays in the
    // result and is freed separately by the test.
    uiimkd(context, sink);
    uiimsd(context, source);
    ASSERT_EQ(result.form, 5);
    ASSERT_EQ(result.size, 40u + 40u * 7u);  // rows of 39 bytes padded to 40

    // The bitmap starts with its own 40-byte header and lacks the 14-byte file header: the letters
    // BM, the file size, a reserved word and the offset of the pixels. Here the size is 14 + 320 =
    // 334.
    std::vector<uint8_t> file = {'B', 'M'};
    // Writes a number low byte first, as the BMP format wants it, whatever the byte order of the
    // machine.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(14 + result.size));
    put32(0);
    // Pixels start at 54, right after both headers, because a 24-bit bitmap has no colour table.
    put32(14 + 40);
    file.insert(file.end(), result.dib, result.dib + result.size);
    uiapcfr(context, result.dib);
    TemporaryFolder folder{"device-images"};
    std::string bmp = folder.file("pixels.bmp");
    {
        // The inner block closes the stream, and so flushes it, before convert opens the file.
        std::ofstream out(bmp, std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
        ASSERT_TRUE(out.good());
    }
    int status = -1;
    // The txt: output has one line per pixel with its position and hex colour. Error output is
    // joined to it, and the scan below skips the lines that do not fit the pattern.
    std::istringstream out(run_command("convert '" + bmp + "' -depth 8 txt:- 2>&1", &status));
    std::string line;
    int checked = 0;
    while (std::getline(out, line)) {
        int x, y;
        char hex[16];
        // The starred field skips the bracketed channel values, and the width of 6 keeps an alpha
        // pair out of the number and the text within the buffer.
        if (std::sscanf(line.c_str(), "%d,%d: %*s #%6s", &x, &y, hex) != 3)
            continue;
        uint32_t rgb = uint32_t(std::strtoul(hex, nullptr, 16));
        // ImageMagick prints red first, so red and blue change places compared with the values the
        // pixels were set from.
        EXPECT_EQ(rgb, uint32_t(x * 19) << 16 | uint32_t(y * 36) << 8 | uint32_t((x + y) * 7)) << x << "," << y;
        ++checked;
    }
    EXPECT_EQ(status, 0) << "ImageMagick's convert must be installed (scripts/setup)";
    // Without this count the test would pass if no line had matched at all.
    EXPECT_EQ(checked, 13 * 7);
    uipmd(context, pixmap);
}

TEST_F(DeviceImages, ImageSourcesAreDrawnScaledOnTheCurrentSurface)
{
    ui_pixmap_request request{0x1, 4, 4, nullptr, nullptr};
    ui_surface *from = uipmc(context, &request);
    // The request is used again for the target, which makes a pixmap of 20 by 20 with the other
    // fields as before.
    request.width = request.height = 20;
    ui_surface *to = uipmc(context, &request);
    ASSERT_TRUE(from && to);
    win_dc *small = uipmzDeviceContext(from);
    // Pixels with an even sum of coordinates are blue and the others red, since the low byte is
    // red.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            win_dc_set_pixel(small, x, y, (x + y) % 2 ? 0x0000FFu : 0xFF0000u);
    ui_image_source *source = uiimpsc(context, from);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(uisfdb(context, to), 0);
    // Unlike ui_rect, this rectangle has an exact width and height: columns 2 to 9 and rows 3 to
    // 10. Each source pixel covers two by two, so (9, 10) comes from ((9 - 2) / 2, (10 - 3) / 2) =
    // (3, 3).
    ui_image_rect destination{2, 3, 8, 8};
    EXPECT_EQ(uioim(context, source, nullptr, nullptr, &destination), 0);
    win_dc *big = uipmzDeviceContext(to);
    EXPECT_EQ(win_dc_get_pixel(big, 2, 3), 0xFF0000u);   // source (0, 0), doubled
    EXPECT_EQ(win_dc_get_pixel(big, 3, 4), 0xFF0000u);
    EXPECT_EQ(win_dc_get_pixel(big, 4, 3), 0x0000FFu);   // source (1, 0)
    EXPECT_EQ(win_dc_get_pixel(big, 9, 10), 0xFF0000u);  // source (3, 3)
    EXPECT_EQ(win_dc_get_pixel(big, 10, 10), 0xFFFFFFu); // outside the destination
    // The column left of the destination is still white, as is the one right of it, so the scaled
    // image does not run over on either side.
    EXPECT_EQ(win_dc_get_pixel(big, 1, 3), 0xFFFFFFu);
    ASSERT_EQ(uisfde(context), 0);
    uiimsd(context, source);
    uipmd(context, from);
    uipmd(context, to);
}

}  // namespace

namespace {

// Draws a rendered image on a fresh pixmap of its size and saves it as PNG.
void save_rendered(ut_context *context, ui_rendered_image *image, const std::string &png)
{
    // The size is asked for first, because the pixmap has to match the image exactly for the PNG
    // to be comparable pixel by pixel.
    ui_rendered_image_desc size{};
    size.mask = 0x8;
    // A failed ASSERT leaves this helper and not the test that called it; the caller goes on and
    // then fails at reading the PNG.
    ASSERT_EQ(uiimrg(context, image, &size), 0);
    ui_pixmap_request request{0x1, size.width, size.height, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &request);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(context, pixmap), 0);
    EXPECT_EQ(uioimr(context, image, nullptr, nullptr), 0);
    ASSERT_EQ(uisfde(context), 0);
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    uipmd(context, pixmap);
}

// A sink's device-independent bitmap wrapped in a BMP file header, as ImageMagick reads it.
std::map<std::pair<int, int>, uint32_t> read_dib(ut_context *context, ui_surface_sink_result &result)
{
    std::vector<uint8_t> file = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(14 + result.size));
    put32(0);
    // The colour table lies between the headers and the pixels with four bytes an entry: two
    // entries put the pixels at 62, 256 entries at 1078, and none at 54.
    put32(uint32_t(14 + 40 + 4 * result.entries));
    file.insert(file.end(), result.dib, result.dib + result.size);
    // The helper takes over the bitmap: it is freed here and the pointer cleared, so callers must
    // look at its bytes beforehand. Form, size and entry count stay readable.
    uiapcfr(context, result.dib);
    result.dib = nullptr;
    TemporaryFolder folder{"device-images"};
    std::string bmp = folder.file("form.bmp");
    {
        std::ofstream out(bmp, std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    }
    int status = -1;
    std::istringstream out(run_command("convert '" + bmp + "' -depth 8 txt:- 2>&1", &status));
    // An EXPECT, because an ASSERT can only stand in a function that returns nothing. The message
    // shows everything convert printed.
    EXPECT_EQ(status, 0) << out.str();
    std::map<std::pair<int, int>, uint32_t> pixels;
    std::string line;
    while (std::getline(out, line)) {
        int x, y;
        char hex[16];
        // Lines that are not pixels are left out of the map, so a caller that checks its size
        // notices missing pixels.
        if (std::sscanf(line.c_str(), "%d,%d: %*s #%6s", &x, &y, hex) == 3)
            pixels[{x, y}] = uint32_t(std::strtoul(hex, nullptr, 16));
    }
    return pixels;
}

// The sink's bilevel form (a bitmap surface's), grey form and indexed form (a palette's
// colours), each a bitmap ImageMagick reads back to the pixels drawn; kind 0 takes the true-
// colour display's RGB form and says so.
TEST_F(DeviceImages, SurfaceSinksCollectBilevelGreyAndIndexedBitmaps)
{
    ui_bitmap_attrs attrs{0x1, 11, 4, nullptr};
    ui_surface *bitmap = uibmc(context, &attrs);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(uisfdb(context, bitmap), 0);
    // The far edge is included, so the bar covers columns 3 to 8 and rows 1 to 2, the range the
    // pixel check below spells out.
    ui_rect bar{3, 1, 5, 1};
    uiofrt(context, &bar);
    ASSERT_EQ(uisfde(context), 0);
    // a bitmap surface's own sink, on a display of more than two colours, swaps its entries
    ui_surface_sink_result result{};
    int32_t kind = 0;
    // This sink is made and deleted without a single row written, then made again after the result
    // is reset; creating it must not depend on a copy following.
    ui_image_sink *sink = uiimzSurfaceSink(context, bitmap, nullptr, nullptr, 11, 4, &result, &kind, 1, 0);
    ASSERT_NE(sink, nullptr);
    uiimkd(context, sink);
    ui_image_source *source = uiimbsc(context, bitmap);
    result = ui_surface_sink_result{};
    sink = uiimzSurfaceSink(context, bitmap, nullptr, nullptr, 11, 4, &result, &kind, 1, 0);
    ASSERT_EQ(uiimcp(context, sink, source, nullptr, nullptr, nullptr), 0);
    uiimkd(context, sink);
    EXPECT_EQ(result.form, 1);
    // The colour table follows the 40-byte header, four bytes an entry, so the entries start at 40
    // and 44.
    EXPECT_EQ(result.dib[40], 255) << "entry 0 white";
    EXPECT_EQ(result.dib[44], 0) << "entry 1 black";
    uiapcfr(context, result.dib);
    result = ui_surface_sink_result{};
    kind = UI_IM_BILEVEL;
    // Now no surface is given and the form is asked for by kind, with the same source read a
    // second time.
    sink = uiimzSurfaceSink(context, nullptr, nullptr, nullptr, 11, 4, &result, &kind, 0, 0);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(uiimcp(context, sink, source, nullptr, nullptr, nullptr), 0);
    uiimkd(context, sink);
    uiimsd(context, source);
    EXPECT_EQ(result.form, 1);
    EXPECT_EQ(result.entries, 2);
    // Eleven pixels at one bit need two bytes, padded to four. Header, two table entries and four
    // rows make 40 + 8 + 16 = 64.
    EXPECT_EQ(result.size, 40u + 8u + 4u * 4u) << "rows of 2 bytes padded to 4";
    auto bilevel = read_dib(context, result);
    ASSERT_EQ(bilevel.size(), 44u);
    for (auto &[xy, rgb] : bilevel) {
        bool black = xy.first >= 3 && xy.first <= 8 && xy.second >= 1 && xy.second <= 2;
        EXPECT_EQ(rgb, black ? 0u : 0xFFFFFFu) << xy.first << "," << xy.second;
    }
    uibmd(context, bitmap);

    ui_colour colours[3]{};
    // Channels have 16 bits, and multiplying by 257 repeats a byte in both halves: 200 * 257 is
    // 0xC8C8, whose high byte is 200 again. The middle colour is thus 200, 7, 1.
    const uint16_t rgb[3][3] = {{65535, 65535, 65535}, {200 * 257, 7 * 257, 257}, {0, 0, 0}};
    ui_colour *list[3];
    for (int i = 0; i < 3; ++i) {
        colours[i].mask = 0x2;
        colours[i].red = rgb[i][0];
        colours[i].green = rgb[i][1];
        colours[i].blue = rgb[i][2];
        list[i] = &colours[i];
    }
    ui_palette_request palette_request{0x1, list, 3};
    ui_palette *palette = uicpc(context, &palette_request);
    ASSERT_NE(palette, nullptr);
    // The mask is 0x3 where a palette comes with the request, against 0x1 where the size alone is
    // given.
    ui_pixmap_request request{0x3, 6, 3, palette, nullptr};
    ui_surface *pixmap = uipmc(context, &request);
    win_dc *dc = uipmzDeviceContext(pixmap);
    const uint32_t drawn[3] = {0xFFFFFF, 0x0107C8, 0x000000};  // references: blue, green, red
    // The three colours run diagonally, so neighbours differ and a shifted row or column would
    // show.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            win_dc_set_pixel(dc, x, y, drawn[(x + y) % 3]);
    // Each case gives what the sink is asked for, a kind, a surface mode and a palette, and then
    // the form and the number of table entries that must come out.
    struct form_case {
        int32_t kind, surface_mode;
        ui_palette *palette;
        int32_t form, entries;
    } cases[] = {
        {UI_IM_INDEXED, 0, palette, 3, 3},
        {0, 1, palette, 3, 3},          // a pixmap surface takes the indexed form
        {UI_IM_GREY, 0, nullptr, 3, 256},
        {0, 0, nullptr, 5, 0},          // the true-colour display's best: RGB, written back
    };
    for (const form_case &c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.surface_mode);
        source = uiimpsc(context, pixmap);
        result = ui_surface_sink_result{};
        // The sink may write the kind it chose back through the pointer, so it gets a copy and not
        // the constant case.
        kind = c.kind;
        sink = uiimzSurfaceSink(context, c.surface_mode ? pixmap : nullptr, nullptr, c.palette, 6, 3, &result, &kind,
                                c.surface_mode, 0);
        ASSERT_NE(sink, nullptr);
        ASSERT_EQ(uiimcp(context, sink, source, nullptr, nullptr, nullptr), 0);
        uiimkd(context, sink);
        uiimsd(context, source);
        EXPECT_EQ(result.form, c.form);
        EXPECT_EQ(result.entries, c.entries);
        // Kind 0 leaves the choice to the sink, and with no surface the answer is put in the
        // variable.
        if (c.kind == 0 && !c.surface_mode) {
            EXPECT_EQ(kind, UI_IM_RGB);
        }
        auto pixels = read_dib(context, result);
        ASSERT_EQ(pixels.size(), 18u);
        for (auto &[xy, value] : pixels) {
            uint32_t ref = drawn[(xy.first + xy.second) % 3];
            // A reference has blue on top and ImageMagick's value red, so the outer bytes swap:
            // 0x0107C8 becomes 0xC80701.
            uint32_t expected = (ref & 0xFF) << 16 | (ref & 0xFF00) | ref >> 16;
            // The exact grey of a colour is not fixed here. The three channels must be equal, and
            // white alone must be lighter than 128, which leaves both black and the dark red on
            // the dark side.
            if (c.kind == UI_IM_GREY) {
                uint32_t g = value & 0xFF;
                EXPECT_TRUE(value == (g << 16 | g << 8 | g)) << "grey " << std::hex << value;
                EXPECT_EQ(g > 128, expected == 0xFFFFFF) << xy.first << "," << xy.second;
            } else {
                EXPECT_EQ(value, expected) << xy.first << "," << xy.second;
            }
        }
    }
    // A kind the sink does not know gives no sink, so there is nothing to delete afterwards.
    int32_t unknown = 9;
    EXPECT_EQ(uiimzSurfaceSink(context, nullptr, nullptr, nullptr, 6, 3, &result, &unknown, 0, 0), nullptr);
    // The pixmap is deleted before the palette it was made with.
    uipmd(context, pixmap);
    uicpd(context, palette);
}

}  // namespace

TEST_F(DeviceImages, RenderedImagesTurnAsImageMagickRotates)
{
    TemporaryFolder folder{"rendered"};
    ui_pixmap_request request{0x1, 5, 3, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &request);
    ASSERT_NE(pixmap, nullptr);
    win_dc *dc = uipmzDeviceContext(pixmap);
    // Red rises by 50 a column up to 200 and green by 100 a row up to 200, over a constant blue.
    // Every pixel is different, so a wrong turn or a mirrored image cannot pass.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            win_dc_set_pixel(dc, x, y, uint32_t(x * 50) | uint32_t(y * 100) << 8 | 0x400000);
    std::string original = folder.file("original.png");
    ASSERT_EQ(win_dc_write_png(dc, original.c_str()), 0);
    ui_image_source *source = uiimpsc(context, pixmap);
    ASSERT_NE(source, nullptr);

    for (int keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep ? "kept bitmap" : "device raster");
        ui_rendered_image_desc desc{};
        // Bit 0x40 makes the kind part of the request and gives the kept bitmap. Without it the
        // kind is not named, and the query below must still answer RGB.
        desc.mask = 0x1 | (keep ? 0x40 : 0);
        desc.source = source;
        desc.kind = UI_IM_RGB;
        ui_rendered_image *image = uiimrc(context, &desc);
        ASSERT_NE(image, nullptr);
        ui_rendered_image_desc got{};
        got.mask = 0x8 | 0x40;
        ASSERT_EQ(uiimrg(context, image, &got), 0);
        EXPECT_EQ(got.width, 5);
        EXPECT_EQ(got.height, 3);
        EXPECT_EQ(got.kind, UI_IM_RGB);
        // Size and kind can be asked back, but the source an image was made from cannot: that
        // query returns 5.
        got.mask = 0x1;
        EXPECT_EQ(uiimrg(context, image, &got), 5);

        std::string same = folder.file("same.png");
        save_rendered(context, image, same);
        EXPECT_EQ(read_png(same), read_png(original));
        // Angles are in 64ths of a degree: 90 * 64 = 5760. A negative quarter must equal 270
        // degrees, and 360 * 64 = 23040 must leave the image as it was.
        struct turn {
            int32_t angle;
            const char *imagemagick;
        } turns[] = {{5760, "90"}, {11520, "180"}, {17280, "270"}, {-5760, "270"}, {23040, "0"}};
        for (const turn &t : turns) {
            SCOPED_TRACE(t.angle);
            // Turning gives a new image and leaves the first alone, so each angle starts from the
            // unturned one and the result is deleted at the end of its round.
            ui_rendered_image *turned = uiimrrot(context, image, 0, t.angle);
            ASSERT_NE(turned, nullptr);
            std::string ours = folder.file("ours.png"), theirs = folder.file("theirs.png");
            save_rendered(context, turned, ours);
            int status = -1;
            // ImageMagick turns clockwise for positive angles, so equal pictures also fix the
            // direction of the toolkit's angles.
            run_command("convert '" + original + "' -rotate " + t.imagemagick + " '" + theirs + "'", &status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(read_png(ours), read_png(theirs));
            uiimrd(context, turned);
        }
        // a slanted turn leaves the corners outside the image white
        ui_rendered_image *slanted = uiimrrot(context, image, 0, 45 * 64);
        ASSERT_NE(slanted, nullptr);
        std::string png = folder.file("slanted.png");
        save_rendered(context, slanted, png);
        auto pixels = read_png(png);
        // The inner brackets are needed: without them the macro would take the comma between the
        // braces as the end of its first argument.
        EXPECT_EQ((pixels[{0, 0}]), 0xFFFFFFu);
        uiimrd(context, slanted);
        uiimrd(context, image);
    }
    // a 3 x 2 image turned a quarter is 2 x 3
    ui_rendered_image_desc desc{};
    // With 0x8 the image gets a size of its own, so the 5 by 3 source is rendered at 3 by 2.
    desc.mask = 0x1 | 0x8;
    desc.source = source;
    desc.width = 3;
    desc.height = 2;
    ui_rendered_image *small = uiimrc(context, &desc);
    ASSERT_NE(small, nullptr);
    ui_rendered_image *turned = uiimrrot(context, small, 0, 5760);
    ui_rendered_image_desc got{};
    got.mask = 0x8;
    ASSERT_EQ(uiimrg(context, turned, &got), 0);
    EXPECT_EQ(got.width, 2);
    EXPECT_EQ(got.height, 3);

    // the image as a source and as a sink: a copy of one into the other at an origin
    ui_image_source *back = uiimrsc(context, small);
    ui_image_sink *into = uiimrkc(context, turned);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(into, nullptr);
    // One pixel goes from the top left of the small image to (1, 2), the last column and last row
    // of the 2 by 3 target, where a mix-up of width and height would fall outside.
    ui_image_rect from{0, 0, 1, 1}, to{1, 2, 1, 1};
    ASSERT_EQ(uiimcp(context, into, back, nullptr, &from, &to), 0);
    std::string png = folder.file("copied.png"), small_png = folder.file("small.png");
    save_rendered(context, turned, png);
    save_rendered(context, small, small_png);
    // Both images were saved after the copy, so the moved pixel can be compared with the one it
    // came from.
    EXPECT_EQ((read_png(png)[{1, 2}]), (read_png(small_png)[{0, 0}]));
    // The sink and the source made over the images are deleted before the images themselves.
    uiimkd(context, into);
    uiimsd(context, back);
    uiimrd(context, turned);
    uiimrd(context, small);
    uiimsd(context, source);
    uipmd(context, pixmap);
}

TEST_F(DeviceImages, BitmapSurfacesReadAsBilevelRows)
{
    ui_bitmap_attrs attrs{0x1, 11, 4, nullptr};
    ui_surface *bitmap = uibmc(context, &attrs);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(uisfdb(context, bitmap), 0);
    ui_rect bar{3, 1, 5, 1};
    uiofrt(context, &bar);  // black pixels (3..8, 1..2) on white
    ASSERT_EQ(uisfde(context), 0);
    ui_image_source *source = uiimbsc(context, bitmap);
    ASSERT_NE(source, nullptr);
    ui_image_source_desc desc{};
    // The mask names the fields wanted, here the size and the kind, which the call then fills in.
    desc.mask = UI_IMS_SIZE | UI_IMS_KIND;
    ASSERT_EQ(uiimsg(context, source, &desc), 0);
    EXPECT_EQ(desc.kind, UI_IM_BILEVEL);
    EXPECT_EQ(desc.width, 11);
    EXPECT_EQ(desc.height, 4);
    ui_surface_sink_result result{};
    int32_t rgb = UI_IM_RGB;
    // The sink asks for RGB while the source is bilevel, so the copy has to turn bits into
    // colours.
    ui_image_sink *sink = uiimzSurfaceSink(context, nullptr, nullptr, nullptr, 11, 4, &result, &rgb, 0, 0);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(uiimcp(context, sink, source, nullptr, nullptr, nullptr), 0);
    uiimkd(context, sink);
    win_dc *dc = uipmzDeviceContext(bitmap);
    // Eleven pixels take 33 bytes, rounded up to 36.
    size_t stride = (11 * 3 + 3) & ~size_t(3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 11; ++x) {
            // Rows lie bottom first, so row y of four is stored as row 3 - y.
            const uint8_t *p = result.dib + 40 + stride * size_t(3 - y) + 3 * size_t(x);
            // The picture is black and white, so the three channels of a pixel agree and comparing
            // the first one is enough.
            uint32_t expected = win_dc_get_pixel(dc, x, y) == 0 ? 0 : 255;
            EXPECT_EQ(p[0], expected) << x << "," << y;
        }
    // A fixed position beside the loop, which takes its expectation from the bitmap itself: row 1
    // is stored row 2, so the byte is at 40 + 36 * 2 + 9 = 121.
    EXPECT_EQ(result.dib[40 + stride * 2 + 3 * 3], 0) << "(3, 1) is black";
    uiapcfr(context, result.dib);
    uiimsd(context, source);
    // A null surface gives no source, whereas the screen source that follows accepts a null
    // palette.
    EXPECT_EQ(uiimbsc(context, nullptr), nullptr);
    ui_image_source *screen = uiimdsc(context, nullptr);
    ASSERT_NE(screen, nullptr);
    desc.mask = UI_IMS_SIZE | UI_IMS_KIND;
    ASSERT_EQ(uiimsg(context, screen, &desc), 0);
    EXPECT_EQ(desc.kind, UI_IM_RGB);
    EXPECT_EQ(desc.width, 1024);
    uiimsd(context, screen);
    uibmd(context, bitmap);
}

// On a palette display the screen reads as indexes into the colours of a palette, or of the
// system palette, which the image layer turns back into the colours drawn.
TEST_F(DeviceImages, ThePaletteDisplaysScreenReadsAsIndexedColours)
{
    // The display depth is shared state that outlives the test, so it is put back to 24 at the
    // end.
    win_set_display_depth(8);
    ui_colour colours[2]{};
    colours[0].mask = colours[1].mask = 0x2;
    colours[0].red = colours[0].green = colours[0].blue = 65535;
    colours[1].red = 200 * 257;
    colours[1].green = 7 * 257;
    colours[1].blue = 257;
    ui_colour *list[] = {&colours[0], &colours[1]};
    ui_palette_request request{0x1, list, 2};
    ui_palette *palette = uicpc(context, &request);
    ASSERT_NE(palette, nullptr);
    win_dc *display = gui::application(context)->display_dc;
    ASSERT_NE(display, nullptr);
    // The palette is selected on the display before anything is drawn, so that the brush colour
    // taken from entry 1 is one the display holds, and it is restored once the mark is there.
    uicpzSelectPalette(context, palette, display);
    // With a null pen the rectangle has no outline, and the brush colour alone makes the mark.
    win_dc_set_pen(display, WIN_PS_NULL, 1, 0);
    win_dc_set_brush_solid(display, uicpzColorRef(context, palette, 1));
    // right of the root window (640 pixels wide), where no window covers what the screen holds
    win_dc_rectangle(display, 1002, 0, 1004, 1);
    uicpzRestorePalette(context, palette);

    // The second round passes no palette, so the indexes then refer to the system palette; both
    // rounds must end in the same colours.
    for (ui_palette *colours_of : {palette, static_cast<ui_palette *>(nullptr)}) {
        ui_image_source *screen = uiimdsc(context, colours_of);
        ASSERT_NE(screen, nullptr);
        ui_image_source_desc desc{};
        desc.mask = UI_IMS_KIND;
        ASSERT_EQ(uiimsg(context, screen, &desc), 0);
        EXPECT_EQ(desc.kind, UI_IM_INDEXED);
        ui_surface_sink_result result{};
        int32_t rgb = UI_IM_RGB;
        ui_image_sink *sink = uiimzSurfaceSink(context, nullptr, nullptr, nullptr, 4, 1, &result, &rgb, 0, 0);
        ASSERT_NE(sink, nullptr);
        // The row starts at column 1000 and the mark at 1002, so the mark is the third pixel, six
        // bytes into the row.
        const ui_image_rect row{1000, 0, 4, 1};
        ASSERT_EQ(uiimcp(context, sink, screen, nullptr, &row, nullptr), 0);
        uiimkd(context, sink);
        const uint8_t *p = result.dib + 40;   // blue, green, red
        // Column 1000 was not drawn on and reads white. Putting the bytes together in reverse
        // gives the usual red, green, blue order.
        EXPECT_EQ(p[2] << 16 | p[1] << 8 | p[0], 0xFFFFFF);
        EXPECT_EQ(p[6 + 2] << 16 | p[6 + 1] << 8 | p[6], 200 << 16 | 7 << 8 | 1) << (colours_of ? "palette" : "system");
        uiapcfr(context, result.dib);
        uiimsd(context, screen);
    }
    EXPECT_EQ(uicpd(context, palette), 0);
    // Back to the depth the other tests expect, after the source and the palette made at 8 bits
    // are gone.
    win_set_display_depth(24);
}

// Drawn on a pixmap of a palette display, an image takes the nearest colours of the pixmap's
// palette as the system palette realised them.
TEST_F(DeviceImages, ImagesOnAPaletteDisplayTakeTheSurfacesPaletteColours)
{
    win_set_display_depth(8);
    ui_colour colours[3]{};
    const uint16_t rgb[3][3] = {{65535, 65535, 65535}, {0, 0, 0}, {200 * 257, 7 * 257, 257}};
    ui_colour *list[3];
    for (int i = 0; i < 3; ++i) {
        colours[i].mask = 0x2;
        colours[i].red = rgb[i][0];
        colours[i].green = rgb[i][1];
        colours[i].blue = rgb[i][2];
        list[i] = &colours[i];
    }
    ui_palette_request request{0x1, list, 3};
    ui_palette *palette = uicpc(context, &request);
    ASSERT_NE(palette, nullptr);
    // a pixmap is read through its own palette, so the source pixmap holds the same colours
    ui_pixmap_request own{0x3, 2, 1, palette, nullptr};
    // Both pixmaps are made with the one palette, so a changed colour comes from matching to its
    // entries and not from two different palettes.
    ui_surface *from = uipmc(context, &own), *to = uipmc(context, &own);
    ASSERT_TRUE(from && to);
    win_dc_set_pixel(uipmzDeviceContext(from), 0, 0, 0x030ACA);   // nearly the palette's ochre
    // By squared distance black is 65025 away from this green, the ochre 40000 + 61504 + 1 =
    // 101505 and white 130050.
    win_dc_set_pixel(uipmzDeviceContext(from), 1, 0, 0x00FF00);   // green, nearest black
    ui_image_source *source = uiimpsc(context, from);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(uisfdb(context, to), 0);
    // With no destination the image goes to the origin at its own size, so the pixels land on the
    // same two positions.
    EXPECT_EQ(uioim(context, source, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(uisfde(context), 0);
    // The drawn pixel is exactly the palette's 200, 7, 1 and no longer the 202, 10, 3 set in the
    // source.
    EXPECT_EQ(win_dc_get_pixel(uipmzDeviceContext(to), 0, 0), 0x0107C8u);
    EXPECT_EQ(win_dc_get_pixel(uipmzDeviceContext(to), 1, 0), 0x000000u);
    uiimsd(context, source);
    uipmd(context, from);
    uipmd(context, to);
    EXPECT_EQ(uicpd(context, palette), 0);
    win_set_display_depth(24);
}

TEST_F(DeviceImages, ClipboardImagesTravelAsBitmapsImageMagickReads)
{
    TemporaryFolder folder{"clipboard-images"};
    ui_pixmap_request request{0x1, 7, 5, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &request);
    ASSERT_NE(pixmap, nullptr);
    win_dc *dc = uipmzDeviceContext(pixmap);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            win_dc_set_pixel(dc, x, y, uint32_t(x * 30) | uint32_t(y * 60) << 8 | 0x800000);
    std::string original = folder.file("original.png");
    ASSERT_EQ(win_dc_write_png(dc, original.c_str()), 0);
    ui_image_source *source = uiimpsc(context, pixmap);
    ui_image_sink *clip = uiimckc(context);
    ASSERT_NE(clip, nullptr);
    // The sink could be made with the clipboard closed; it is the copy that returns 9. The refusal
    // does not spoil the sink, which serves for the copy that succeeds below.
    EXPECT_EQ(uiimcp(context, clip, source, nullptr, nullptr, nullptr), 9) << "the clipboard must be open";
    ASSERT_EQ(uiclop(context, nullptr), 0);
    ASSERT_EQ(uiclcr(context), 0);
    EXPECT_EQ(uiimcla(context), 0);
    ASSERT_EQ(uiimcp(context, clip, source, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(uiimcla(context), 1);
    // 258 is 0x0102, whose two bytes differ, so a value read back with its bytes exchanged would
    // come out as 513.
    uint16_t values[] = {1, 258};
    ui_image_tag tag{2, 3, 2, values};
    ui_image_tags tags{2, 1, &tag};
    // Tags are handed to the sink after the pixels and before the sink is deleted.
    ASSERT_EQ(uiimki(context, clip, &tags), 0);
    uiimkd(context, clip);

    // the clipboard's bitmap in a BMP file header is the image ImageMagick reads
    size_t size = 0;
    // This is the clipboard's own block and not a copy: the test does not free it and makes its
    // last use of it before the clipboard is emptied further down.
    const auto *dib = static_cast<const uint8_t *>(win_clipboard_get(WIN_CF_DIB, &size));
    ASSERT_NE(dib, nullptr);
    std::vector<uint8_t> file = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    put32(uint32_t(14 + size));
    put32(0);
    put32(14 + 40);
    file.insert(file.end(), dib, dib + size);
    std::string bmp = folder.file("clip.bmp");
    {
        std::ofstream out(bmp, std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
    }
    EXPECT_EQ(read_png(bmp), read_png(original));

    // and it reads back through the clipboard source, tags and all
    ui_image_source *back = uiimcsc(context);
    ASSERT_NE(back, nullptr);
    ui_surface_sink_result result{};
    int32_t rgb = UI_IM_RGB;
    ui_image_sink *sink = uiimzSurfaceSink(context, nullptr, nullptr, nullptr, 7, 5, &result, &rgb, 0, 0);
    ASSERT_EQ(uiimcp(context, sink, back, nullptr, nullptr, nullptr), 0);
    uiimkd(context, sink);
    // Size and bytes must both match: the trip through source and sink gives back the very same
    // block, header and padding included.
    EXPECT_EQ(result.size, size);
    EXPECT_EQ(std::memcmp(result.dib, dib, size), 0);
    uiapcfr(context, result.dib);
    ui_image_tags read{};
    ui_image_format started{};
    // Tags are read between starting and ending the source; the list is given back with its own
    // call before the source is ended.
    ASSERT_EQ(uiimst(context, back, &started), 0);
    ASSERT_EQ(uiimsi(context, back, &read), 0);
    ASSERT_EQ(read.count, 1);
    EXPECT_EQ(read.tags[0].group, 2);
    EXPECT_EQ(static_cast<uint16_t *>(read.tags[0].value)[1], 258);
    ASSERT_EQ(uiimsr(context, back, &read), 0);
    ASSERT_EQ(uiimsn(context, back), 0);

    // a 4-bit bitmap with no colour count has 16 entries, with a count of 5 five
    for (uint32_t used : {0u, 5u}) {
        // Three pixels of four bits need two bytes, padded to four, and there are two rows. With
        // 16 entries the block has 40 + 64 + 8 = 112 bytes, with five 40 + 20 + 8 = 68.
        std::vector<uint8_t> four(40 + 4 * (used ? used : 16) + 4 * 2, 0);
        // The fields of the bitmap header are set by offset: 0 its size, 4 the width, 8 the
        // height, 12 the planes, 14 the bits a pixel and 32 the colours used. Numbers are stored
        // low byte first, so one byte is enough for these small ones.
        four[0] = 40;
        four[4] = 3;
        four[8] = 2;
        four[12] = 1;
        four[14] = 4;
        four[32] = uint8_t(used);
        ASSERT_EQ(uiclcr(context), 0);
        ASSERT_TRUE(win_clipboard_set(WIN_CF_DIB, four.data(), four.size()));
        ui_image_format format{};
        ASSERT_EQ(uiimst(context, back, &format), 0);
        EXPECT_EQ(format.kind, UI_IM_INDEXED);
        ASSERT_NE(format.colour_table, nullptr);
        EXPECT_EQ(format.colour_table->count, used ? 5 : 16);
        // The source was started and not ended, so each round deletes it and makes a fresh one;
        // the last of them serves the refused headers below.
        uiimsd(context, back);
        back = uiimcsc(context);
    }
    // a header that claims more rows than the block holds is refused before any row is read
    std::vector<uint8_t> short_block(40 + 12, 0);
    short_block[0] = 40;
    short_block[4] = 3;
    // Three pixels of 24 bits take 12 bytes a row, so 200 rows would need 2400 bytes where the
    // block has 12 after its header.
    short_block[8] = 200;
    short_block[12] = 1;
    short_block[14] = 24;
    ASSERT_EQ(uiclcr(context), 0);
    ASSERT_TRUE(win_clipboard_set(WIN_CF_DIB, short_block.data(), short_block.size()));
    ui_image_format format{};
    EXPECT_EQ(uiimst(context, back, &format), 1);
    // and so is a header whose own size word lies beyond the block
    std::vector<uint8_t> long_header(40 + 80, 0);
    // The size word reads 0xFFFFFFFE. Added up in 32 bits, the 64 bytes of a 16-entry table would
    // wrap it round to 62, which looks as if it fitted into the 120 bytes, so the word must be
    // checked before it is used in sums.
    long_header[0] = 0xFE;
    long_header[1] = long_header[2] = long_header[3] = 0xFF;
    long_header[4] = 1;
    long_header[8] = 1;
    long_header[12] = 1;
    long_header[14] = 4;
    ASSERT_EQ(uiclcr(context), 0);
    ASSERT_TRUE(win_clipboard_set(WIN_CF_DIB, long_header.data(), long_header.size()));
    EXPECT_EQ(uiimst(context, back, &format), 1);
    uiimsd(context, back);
    ASSERT_EQ(uiclcl(context), 0);
    uiimsd(context, source);
    uipmd(context, pixmap);
}

namespace {

// Runs a source through its whole sequence: start, choose the rectangle, start the rows, read them
// one by one and end. The caller's byte count must cover one row of the rectangle in the source's
// kind. If a starting step fails the result is empty, and a row that fails is left out, so callers
// check the number of rows.
std::vector<std::vector<uint8_t>> read_rows(ut_context *context, ui_image_source *source, ui_image_rect rect,
                                            size_t bytes, ui_image_format *format)
{
    std::vector<std::vector<uint8_t>> rows;
    *format = ui_image_format{};
    format->mask = 0x17;
    // The order matters and the chain stops at the first failure: the rectangle is set on a
    // started source, and rows are started after it.
    if (uiimst(context, source, format) != 0 || uiimsl(context, source, &rect) != 0 || uiimssi(context, source) != 0)
        return rows;
    for (int r = 0; r < rect.height; ++r) {
        rows.emplace_back(bytes);
        if (uiimsb(context, source, rows.back().data()) != 0)
            rows.pop_back();
    }
    // The format stays with the caller after this, and tests still look up its colour table until
    // they delete the source.
    uiimsn(context, source);
    return rows;
}

}  // namespace

TEST_F(DeviceImages, DibRowsUnpackToOneBytePerPixel)
{
    // Pixels count from the high bit or high half of a byte. 0xB0 is 1011 0000, so its first four
    // are 1, 0, 1, 1; starting at 7 takes the last bit of one byte and the first of the next; and
    // 0xAB 0xCD from 1 gives B, C, D.
    const struct {
        std::vector<uint8_t> row;
        int32_t x, count, bits;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {{0xB0}, 0, 4, 1, {1, 0, 1, 1}},
        {{0x01, 0x80}, 7, 2, 1, {1, 1}},
        {{0xAB, 0xCD}, 1, 3, 4, {0xB, 0xC, 0xD}},
        {{7, 8, 9}, 1, 2, 8, {8, 9}},
        {{7, 8, 9}, 0, 2, 24, {0xEE, 0xEE}},   // other depths write nothing
    };
    for (const auto &c : cases) {
        // The output starts as 0xEE, a value none of the written pixels has, so bytes the call
        // leaves alone can be recognised.
        std::vector<uint8_t> out(c.pixels.size(), 0xEE);
        uiimzUnpackRow(c.row.data(), out.data(), c.x, c.count, c.bits);
        EXPECT_EQ(out, c.pixels) << c.bits << " bits from " << c.x;
    }
}

// A bilevel read from column 3 shifts every byte by three bits and fills its low bits from the
// next byte: the rows equal ImageMagick's PBM of the same columns (which sets a black pixel).
TEST_F(DeviceImages, DeviceBitmapSourceReadsBilevelRowsFromAnyColumnAsImageMagickDoes)
{
    ui_pixmap_request request{0x1, 21, 3, nullptr, nullptr};
    ui_surface *pixmap = uipmc(context, &request);
    ASSERT_NE(pixmap, nullptr);
    win_dc *dc = uipmzDeviceContext(pixmap);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 21; ++x)
            win_dc_set_pixel(dc, x, y, (x * 7 + y * 3) % 5 < 2 ? 0x000000 : 0xFFFFFF);
    TemporaryFolder folder{"device-bitmap"};
    std::string png = folder.file("raster.png");
    ASSERT_EQ(win_dc_write_png(dc, png.c_str()), 0);
    int status = -1;
    // The crop takes 18 columns from column 3, the same rectangle the source is asked for, and
    // +repage drops the offset so that the image is written as a plain 18 by 3.
    std::string pbm = run_command("convert '" + png + "' -crop 18x3+3+0 +repage pbm:- 2>&1", &status);
    ASSERT_EQ(status, 0) << "ImageMagick's convert must be installed (scripts/setup)";
    const std::string header = "P4\n18 3\n";
    // Besides finding where the bits begin, this fails with convert's own message when something
    // else was printed instead of an image.
    ASSERT_EQ(pbm.compare(0, header.size(), header), 0) << pbm;

    ui_device_bitmap bitmap{};
    bitmap.dc = dc;
    // The same object stands for both the context and the bitmap, as the pixmap's context carries
    // its pixels.
    bitmap.bitmap = dc;
    bitmap.kind = UI_IM_BILEVEL;
    bitmap.flags = 0x8;
    ui_image_source *source = uiimzDeviceBitmapSource(context, &bitmap);
    ASSERT_NE(source, nullptr);
    ui_image_format format;
    // Eighteen pixels at one bit need three bytes a row, the last with six spare bits.
    auto rows = read_rows(context, source, ui_image_rect{3, 0, 18, 3}, 3, &format);
    EXPECT_EQ(format.kind, UI_IM_BILEVEL);
    // The format describes the whole bitmap, 21 columns, and not the rectangle of 18 that is read.
    EXPECT_EQ(format.width, 21);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) {
            // PBM marks black with 1 while the source marks white, so one side is inverted. The
            // third byte holds pixels 16 and 17 in its top two bits, and the mask 0xC0 leaves the
            // padding out of the comparison.
            uint8_t theirs = uint8_t(~pbm[header.size() + 3 * r + k]), mask = k == 2 ? 0xC0 : 0xFF;
            EXPECT_EQ(rows[r][k] & mask, theirs & mask) << "row " << r << " byte " << k;
        }
    uiimsd(context, source);
    uipmd(context, pixmap);
}

// A descriptor holding a 24-bit DIB reads its rows bottom-up with blue and red swapped, and
// hands its bits and header to a device that asks for both.
TEST_F(DeviceImages, DeviceBitmapSourceOverADibSwapsBlueAndRedAndAnswersItsBits)
{
    // A 40-byte header for 2 by 2 pixels, one plane and 24 bits, with the remaining fields zero.
    uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24};
    // Two pixels take six bytes, padded to eight, which is why two zeros end each row.
    uint8_t bits[2 * 8] = {1, 2, 3, 4, 5, 6, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0};   // bottom row first
    ui_device_bitmap bitmap{};
    bitmap.dc = gui::application(context)->display_dc;
    bitmap.dib_bits = bits;
    bitmap.dib_header = header;
    bitmap.kind = UI_IM_RGB;
    bitmap.flags = 0x20;
    ui_image_source *source = uiimzDeviceBitmapSource(context, &bitmap);
    ASSERT_NE(source, nullptr);
    ui_image_format format;
    auto rows = read_rows(context, source, ui_image_rect{0, 0, 2, 2}, 6, &format);
    EXPECT_EQ(format.kind, UI_IM_RGB);
    ASSERT_EQ(rows.size(), 2u);
    // The first row read is the second one stored, and its first pixel 10, 20, 30 comes out as 30,
    // 20, 10. The padding is not delivered.
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{30, 20, 10, 60, 50, 40}));
    EXPECT_EQ(rows[1], (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    ui_image_source_device device{};
    device.mask = 0x6;
    ASSERT_EQ(uiimsgn(context, source, &device), 0);
    // The answers are the very pointers put in the descriptor, so no copy is made and both arrays
    // must live as long as the source.
    EXPECT_EQ(device.bits, bits);
    EXPECT_EQ(device.header, header);
    uiimsd(context, source);
}

// On a palette display a pixmap reads as indexes into the colours its palette was realised to.
TEST_F(DeviceImages, PixmapsOnAPaletteDisplayReadAsIndexesIntoTheirPalettesColours)
{
    win_set_display_depth(8);
    ui_colour colours[2]{};
    const uint16_t rgb[2][3] = {{0, 0, 0}, {200 * 257, 7 * 257, 257}};
    ui_colour *list[2];
    for (int i = 0; i < 2; ++i) {
        colours[i].mask = 0x2;
        colours[i].red = rgb[i][0];
        colours[i].green = rgb[i][1];
        colours[i].blue = rgb[i][2];
        list[i] = &colours[i];
    }
    ui_palette_request request{0x1, list, 2};
    ui_palette *palette = uicpc(context, &request);
    ASSERT_NE(palette, nullptr);
    ui_pixmap_request own{0x3, 3, 1, palette, nullptr};
    ui_surface *pixmap = uipmc(context, &own);
    ASSERT_NE(pixmap, nullptr);
    win_dc *dc = uipmzDeviceContext(pixmap);
    win_dc_set_pixel(dc, 0, 0, 0x0107C8);
    win_dc_set_pixel(dc, 1, 0, 0x000000);
    // This colour, 192, 5, 1, is not in the palette; it must read back as the entry next to it,
    // 200, 7, 1.
    win_dc_set_pixel(dc, 2, 0, 0x0105C0);
    ui_image_source *source = uiimpsc(context, pixmap);
    ASSERT_NE(source, nullptr);
    ui_image_format format;
    auto rows = read_rows(context, source, ui_image_rect{0, 0, 3, 1}, 3, &format);
    ASSERT_EQ(format.kind, UI_IM_INDEXED);
    ASSERT_NE(format.colour_table, nullptr);
    ASSERT_EQ(rows.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        // The byte read is an index into a table of four-byte entries with red first, so the entry
        // is put together low byte first to give a reference like those drawn.
        const uint8_t *e = format.colour_table->entries + 4 * rows[0][size_t(i)];
        uint32_t seen = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
        // Pixel 1 is the black one; the exact and the nearly matching pixel on either side of it
        // must show the same colour.
        EXPECT_EQ(seen, i == 1 ? 0u : 0x0107C8u) << "pixel " << i;
    }
    uiimsd(context, source);
    uipmd(context, pixmap);
    EXPECT_EQ(uicpd(context, palette), 0);
    win_set_display_depth(24);
}

// A sink that may be drawn on directly names its context and keeps the drawn-directly mark
// until rows are written; a bilevel direct sink and a printer's sink have no device.
TEST_F(DeviceImages, SurfaceSinksOfferTheirContextUntilRowsAreWritten)
{
    ui_pixmap_request request{0x1, 4, 2, nullptr, nullptr};
    ui_bitmap_attrs size{0x1, 4, 2, nullptr};
    ui_surface *pixmap = uipmc(context, &request), *bitmap = uibmc(context, &size);
    ASSERT_TRUE(pixmap && bitmap);
    win_dc *dc = uipmzDeviceContext(pixmap);
    // Each case names the surface the sink is for, whether it is to be direct, and whether it
    // should then offer a context. The bitmap appears twice, so the direct flag alone makes the
    // difference.
    const struct {
        ui_surface *surface;
        int32_t direct;
        bool device;
    } cases[] = {{pixmap, 0, true}, {bitmap, 0, true}, {bitmap, 1, false}};
    for (const auto &c : cases) {
        ui_surface_sink_result result{};
        int32_t kind = UI_IM_RGB;
        ui_image_sink *sink = uiimzSurfaceSink(context, c.surface, dc, gui::application(context)->default_palette,
                                               4, 2, &result, &kind, 1, c.direct);
        ASSERT_NE(sink, nullptr);
        // The mark is set as soon as the sink exists, before any row, and the context to draw on
        // stands beside it in the result.
        EXPECT_EQ(result.drawn_directly, 1);
        EXPECT_EQ(result.direct_dc, dc);
        ui_image_sink_device device{0x1, nullptr};
        uiimkgn(context, sink, &device);
        // The result names the context in all three cases, but the sink itself offers none for the
        // direct bitmap.
        EXPECT_EQ(device.device_context, c.device ? dc : nullptr) << "direct " << c.direct;
        ui_image_source *source = uiimpsc(context, pixmap);
        ASSERT_EQ(uiimcp(context, sink, source, nullptr, nullptr, nullptr), 0);
        // Writing rows clears the mark: from here on the picture is in the collected bitmap and
        // not on the context.
        EXPECT_EQ(result.drawn_directly, 0);
        uiimsd(context, source);
        uiimkd(context, sink);
        uiapcfr(context, result.dib);
    }
    uibmd(context, bitmap);
    uipmd(context, pixmap);
}

namespace {

// Counts the calls of checker; the printer test sets it to 0 just before it draws.
int g_pixels_read = 0;

// Gives a reference for a position: red where the coordinates have an odd sum, and otherwise green
// and blue that grow by 20 a step, so that most pixels with an even sum can be told apart. The
// first argument is ignored.
uint32_t checker(const void *, int32_t x, int32_t y)
{
    ++g_pixels_read;
    return (x + y) % 2 ? 0x0000FF : uint32_t(x * 20) << 8 | uint32_t(y * 20) << 16;
}

}  // namespace

// A 10 x 10 image drawn 40 x 40 on a printer is collected at 10 x 10 and enlarged when it goes
// to the page: every pixel four by four, as ImageMagick reads the page's raster.
TEST_F(DeviceImages, APrinterEnlargesASmallImageWhenItDrawsIt)
{
    TemporaryFolder folder{"printer-image"};
    ui_printer_attrs attrs{};
    attrs.mask = UIPRA_OUTPUT;
    std::string pdf = folder.file("image.pdf");
    // The string points into the path without copying it, so the path has to stay alive and
    // unchanged while the printer uses it.
    attrs.output = ui_string{const_cast<char *>(pdf.c_str()), int32_t(pdf.size()), 0};
    ui_surface *printer = uiprc(context, &attrs);
    ASSERT_NE(printer, nullptr);
    ASSERT_EQ(uisfdb(context, printer), 0);
    ASSERT_EQ(uiprnp(context), 0);
    ui_band band{};
    // A result of 1 means there is a band to draw on; this is asked after the page is begun and
    // before anything is drawn.
    ASSERT_EQ(uiprgb(context, &band), 1);
    ui_gc_attrs native{};
    // The printer's context is fetched through the native handle, so that the page's pixels can be
    // read directly.
    ui_native_handle handle{1, nullptr};
    native.mask = UIGCA_NATIVE;
    native.native = &handle;
    ASSERT_EQ(uigrg(context, &native), 0);
    auto *dc = static_cast<win_dc *>(handle.handle);
    ui_image_source *source = gui::pixel_source_new(context, nullptr, checker, 10, 10, false);
    ASSERT_NE(source, nullptr);
    g_pixels_read = 0;
    ui_image_rect destination{20, 30, 40, 40};
    EXPECT_EQ(uioim(context, source, nullptr, nullptr, &destination), 0);
    // A hundred calls for 1600 page pixels: the image is read once at its own size and enlarged
    // afterwards, not sampled again for every pixel on the page.
    EXPECT_EQ(g_pixels_read, 100);
    win_dc *corner = win_dc_create(60, 70);
    // The copy starts at the destination's corner (20, 30), so the image begins at (0, 0) of the
    // small raster and the rest of the page stays out of the PNG.
    win_dc_blt(corner, 0, 0, 60, 70, dc, 20, 30, WIN_R2_COPYPEN);
    std::string png = folder.file("page.png");
    ASSERT_EQ(win_dc_write_png(corner, png.c_str()), 0);
    win_dc_destroy(corner);
    // The raster is 60 by 70, so the crop keeps just the 40 by 40 the image covers, which gives
    // 1600 pixels.
    auto pixels = read_png(png, "40x40+0+0");
    ASSERT_EQ(pixels.size(), 1600u) << "ImageMagick's convert must be installed (scripts/setup)";
    int wrong = 0;
    for (auto &[xy, rgb] : pixels) {
        // Dividing by 4 maps a page pixel back to its image pixel: (7, 9) comes from (1, 2). These
        // calls raise the counter again, which does no harm since it was checked before.
        uint32_t bgr = checker(nullptr, xy.first / 4, xy.second / 4);
        uint32_t expected = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | bgr >> 16;
        // Mismatches are added up and checked once, so a wrong enlargement gives one failure and
        // not up to 1600.
        wrong += rgb != expected;
    }
    EXPECT_EQ(wrong, 0);
    uiimsd(context, source);
    // Drawing on the printer ends first, then the job is finished, and the printer is deleted
    // last.
    ASSERT_EQ(uisfde(context), 0);
    ASSERT_EQ(uiprqj(context, printer), 0);
    uiprd(context, printer);
}
