// Icons drawn as the platform draws them (mask, then colour XORed in), icon files made by
// ImageMagick read and drawn as ImageMagick draws them, and stretched block transfers by
// their ternary raster operations; pixel art drawn as its letters say.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "run_command.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "win_icon.h"

namespace {

// Draws icons onto small device contexts and reads the pixels back, whether the icon came from
// mask bits, rows of letters, icon file bytes or a module's resources. Where see-through pixels
// matter, the context is first filled with a known colour, so background can be told from paint.
// Icon files are made by ImageMagick through run, and its own rendering is the reference for
// drawing them. Pixel values hold blue in the high byte and red in the low one. The last test
// stretches one context onto another without icons.
TEST(Icons, MaskThenColourDecidesEachPixel)
{
    // Columns: mask 0 colour 0 -> black; mask 0 colour 1 -> white; mask 1 colour 0 -> raster;
    // mask 1 colour 1 -> raster inverted.
    const uint8_t mask[] = {0x30}, colour[] = {0x50};
    size_t before = win_icon_count();
    win_icon *icon = win_icon_create_mono(8, 1, mask, colour);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(win_icon_count(), before + 1);
    win_dc *dc = win_dc_create(8, 1);
    for (int x = 0; x < 8; ++x)
        win_dc_set_pixel(dc, x, 0, 0x123456);
    win_draw_icon(dc, 0, 0, icon);
    // The highest bit is the leftmost column: the mask 0x30 starts 0011 and the colour 0x50 starts
    // 0101, so columns 0 to 3 meet the four combinations in order.
    EXPECT_EQ(win_dc_get_pixel(dc, 0, 0), 0x000000u);
    EXPECT_EQ(win_dc_get_pixel(dc, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(win_dc_get_pixel(dc, 2, 0), 0x123456u);
    EXPECT_EQ(win_dc_get_pixel(dc, 3, 0), 0x123456u ^ 0xFFFFFFu);
    win_dc_destroy(dc);
    win_icon_destroy(icon);
    EXPECT_EQ(win_icon_count(), before);
    // Twelve columns do not fill whole mask bytes, and such a width gives no icon.
    EXPECT_EQ(win_icon_create_mono(12, 1, mask, colour), nullptr);

    // Shared icons survive a destroy.
    win_icon *stop = win_load_system_icon(WIN_IDI_HAND);
    ASSERT_NE(stop, nullptr);
    win_icon_destroy(stop);
    // The same pointer must come back and stay usable after the destroy, since callers share the
    // one icon.
    EXPECT_EQ(win_load_system_icon(WIN_IDI_HAND), stop);
    EXPECT_EQ(win_icon_width(stop), 32);
    EXPECT_EQ(win_load_system_icon(1), nullptr);
}

// Pixel art: each letter a square of scale pixels in its standard colour, '.' and unknown
// letters leaving the raster under the icon as it was.
TEST(Icons, PixelArtDrawsEachLetterAsASquareOfItsColour)
{
    // Four letters by two rows at a scale of 3 make an icon of 12 by 6 pixels. The dot and the z,
    // which names no colour, are the two that leave the raster.
    const char *const rows[2] = {"kw.r", "cfzb"};
    win_icon *icon = win_icon_from_art(rows, 4, 2, 3);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(win_icon_width(icon), 12);
    win_dc *dc = win_dc_create(12, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            win_dc_set_pixel(dc, x, y, 0x123456);
    win_draw_icon(dc, 0, 0, icon);
    const uint32_t expected[2][4] = {{0x000000, 0xFFFFFF, 0x123456, 0x0000FF},
                                     {0xFFFF00, 0x008000, 0x123456, 0xFF0000}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(win_dc_get_pixel(dc, x, y), expected[y / 3][x / 3]) << x << "," << y;
    win_dc_destroy(dc);
    win_icon_destroy(icon);
    EXPECT_EQ(win_icon_from_art(rows, 4, 2, 0), nullptr);
    EXPECT_EQ(win_icon_from_art(nullptr, 4, 2, 1), nullptr);
}

// Returns the command's output. A failing command marks the test as failed but does not stop it,
// so callers still check what they load.
std::string run(const std::string &command)
{
    int status = -1;
    std::string out = run_command(command, &status);
    EXPECT_EQ(status, 0) << command << " (the tools come from scripts/setup)\n" << out;
    return out;
}

// Each depth that ImageMagick writes into an icon file, drawn over white, is pixel for pixel
// what ImageMagick makes of the file flattened on white.
TEST(Icons, IconFilesDrawAsImageMagickShowsThem)
{
    TemporaryFolder folder{"win-icon-files"};
    // Each size is both the edge of the image and the size asked of the loader, so no scaling
    // enters the comparison.
    const struct {
        const char *what;
        int size;
        std::string make;
    } cases[] = {
        {"two colours", 32, "-size 32x32 xc:white -fill '#00ff00' -draw 'rectangle 8,8 23,23' -type Palette"},
        {"sixteen colours", 16,
         "-size 16x16 xc:white -fill '#00ff00' -draw 'rectangle 2,2 9,9' -fill '#ff0000' -draw 'rectangle 10,0 15,5' "
         "-fill '#0000ff' -draw 'point 0,15' -type Palette"},
        {"a palette of 256", 32,
         "-size 32x32 gradient:red-blue \\( -size 32x32 gradient:black-yellow -rotate 90 \\) -compose plus "
         "-composite -colors 200 -type Palette"},
        {"colour with alpha", 48,
         "-size 48x48 xc:none -fill '#0000ff' -draw 'rectangle 8,8 39,39' -fill '#ff8000' -draw 'rectangle 0,0 5,5'"},
        {"a PNG image", 256, "-size 256x256 xc:none -fill '#123456' -draw 'circle 128,128 128,40'"},
    };
    for (const auto &c : cases) {
        std::string ico = folder.file("icon.ico"), ours = folder.file("ours.png"), theirs = folder.file("theirs.png");
        // Antialiasing is off so that drawn shapes add no blended colours to the palettes. Each
        // pass overwrites the files of the one before.
        run("convert +antialias " + c.make + " '" + ico + "'");
        run("convert '" + ico + "' -background white -flatten '" + theirs + "'");
        size_t before = win_icon_count();
        win_icon *icon = win_load_icon_file(ico.c_str(), c.size, c.size);
        ASSERT_NE(icon, nullptr) << c.what;
        EXPECT_EQ(win_icon_width(icon), c.size) << c.what;
        win_dc *dc = win_dc_create(c.size, c.size);
        // White matches the background ImageMagick flattens on, so see-through pixels agree in
        // both pictures.
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                win_dc_set_pixel(dc, x, y, 0xFFFFFF);
        win_draw_icon(dc, 0, 0, icon);
        ASSERT_EQ(win_dc_write_png(dc, ours.c_str()), 0) << c.what;
        win_dc_destroy(dc);
        win_icon_destroy(icon);
        EXPECT_EQ(win_icon_count(), before);
        int status = -1;
        // This bypasses the status check in run because compare exits with a failure when pictures
        // differ. It prints the number of differing pixels on the error stream, hence the
        // redirection, and that text decides.
        std::string differ = run_command("compare -metric AE '" + ours + "' '" + theirs + "' null: 2>&1", &status);
        EXPECT_EQ(differ, "0") << c.what;
    }
}

// Of several images the nearest the size asked is taken and scaled to it; a file whose bytes
// do not hold what they claim gives no icon and reads nothing beyond its end.
TEST(Icons, IconFilesPickTheNearestImageAndRefuseBrokenBytes)
{
    TemporaryFolder folder{"win-icon-pick"};
    std::string ico = folder.file("sizes.ico");
    run("convert +antialias \\( -size 16x16 xc:'#ff0000' \\) \\( -size 32x32 xc:'#00ff00' \\) "
        "\\( -size 48x48 xc:'#0000ff' \\) '" + ico + "'");
    std::ifstream in(ico, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 6u);
    // Asked for 20, the 16 image is 4 away and the 32 image 12, so the red one is scaled up to 20;
    // asked for 44, the 48 image wins by the same margin. Zero gives the 32 image unscaled. Blue
    // comes first, so #ff0000 reads as 0x0000FF.
    const struct {
        int asked, shown;
        uint32_t colour;
    } picks[] = {{0, 32, 0x00FF00}, {16, 16, 0x0000FF}, {20, 20, 0x0000FF}, {44, 44, 0xFF0000}, {64, 64, 0xFF0000}};
    for (const auto &p : picks) {
        win_icon *icon = win_icon_from_ico(bytes.data(), bytes.size(), p.asked, p.asked);
        ASSERT_NE(icon, nullptr) << p.asked;
        EXPECT_EQ(win_icon_width(icon), p.shown) << p.asked;
        EXPECT_EQ(win_icon_height(icon), p.shown) << p.asked;
        win_dc *dc = win_dc_create(p.shown, p.shown);
        win_draw_icon(dc, 0, 0, icon);
        EXPECT_EQ(win_dc_get_pixel(dc, p.shown - 1, p.shown - 1), p.colour) << p.asked;
        win_dc_destroy(dc);
        win_icon_destroy(icon);
    }

    // The rest take one image of two colours apart.
    std::string one = folder.file("one.ico");
    run("convert +antialias -size 16x16 xc:white -fill '#00ff00' -draw 'rectangle 4,4 11,11' -type Palette '" + one +
        "'");
    std::ifstream one_in(one, std::ios::binary);
    const std::vector<uint8_t> sound((std::istreambuf_iterator<char>(one_in)), std::istreambuf_iterator<char>());
    ASSERT_GT(sound.size(), 62u);
    // The untouched bytes must load first, or the refusals below would prove nothing about their
    // changes.
    win_icon *whole = win_icon_from_ico(sound.data(), sound.size(), 16, 16);
    ASSERT_NE(whole, nullptr);
    win_icon_destroy(whole);
    // The entry starts at byte 6 and keeps its image's offset in its last four bytes, lowest
    // first: 22, 0, 0, 0 would put the image right after the 6-byte header and the 16-byte entry.
    const size_t image = size_t(sound[18] | sound[19] << 8 | sound[20] << 16 | sound[21] << 24);
    ASSERT_EQ(sound[image + 14], 1) << "ImageMagick wrote one bit a pixel";
    // A top byte of 0x7F sends a length or offset far past the end. The cut inside the rows keeps
    // the 40-byte header, two 4-byte palette colours and 20 bytes, five rows of sixteen. With one
    // palette colour, index 1 in the rows has no entry, and 0x40 in the second header byte turns a
    // size of 40 into 16424.
    const struct {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> change;
    } refused[] = {
        {"cut inside the directory", [](std::vector<uint8_t> &b) { b.resize(20); }},
        {"a cursor file", [](std::vector<uint8_t> &b) { b[2] = 2; }},
        {"more entries than bytes", [](std::vector<uint8_t> &b) { b[4] = 0xFF; }},
        {"an image beyond the end", [](std::vector<uint8_t> &b) { b[21] = 0x7F; }},
        {"an image longer than the file", [](std::vector<uint8_t> &b) { b[17] = 0x7F; }},
        {"cut inside the rows", [image](std::vector<uint8_t> &b) { b.resize(image + 40 + 8 + 20); }},
        {"a depth of sixteen bits", [image](std::vector<uint8_t> &b) { b[image + 14] = 16; }},
        {"compressed rows", [image](std::vector<uint8_t> &b) { b[image + 16] = 1; }},
        {"no height", [image](std::vector<uint8_t> &b) { b[image + 8] = 0; }},
        {"a colour beyond the palette", [image](std::vector<uint8_t> &b) { b[image + 32] = 1; }},
        {"a header longer than the image", [image](std::vector<uint8_t> &b) { b[image + 1] = 0x40; }},
    };
    for (const auto &r : refused) {
        std::vector<uint8_t> copy = sound;
        r.change(copy);
        win_icon *icon = win_icon_from_ico(copy.data(), copy.size(), 16, 16);
        EXPECT_EQ(icon, nullptr) << r.what;
        // The destroy gets null when the refusal holds, and frees the icon when it does not.
        win_icon_destroy(icon);
    }
    EXPECT_EQ(win_load_icon_file(folder.file("missing.ico").c_str(), 32, 32), nullptr);
}

TEST(Icons, ModuleResourcesMatchInAnyCaseAndScaleOnLoad)
{
    // Two bytes make a row: the first row has mask 0 and colour 1, which is white, and the second
    // mask 1 and colour 0, which leaves the raster.
    const uint8_t mask[4] = {0x00, 0x00, 0xFF, 0xFF}, colour[4] = {0xFF, 0xFF, 0x00, 0x00};
    win_icon *icon = win_icon_create_mono(16, 2, mask, colour);
    ASSERT_EQ(win_add_icon_resource(7, "Tool", icon), 1);
    // The icon is destroyed before the resource is loaded, so the resource must not depend on the
    // caller's handle.
    win_icon_destroy(icon);
    // Scaling 16 by 2 down to 4 by 4 spreads each source row over two rows, so y 0 and 1 are white
    // while 2 and 3 are see-through.
    win_icon *small = win_load_icon(7, "TOOL", 4, 4);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(win_icon_width(small), 4);
    win_dc *dc = win_dc_create(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            win_dc_set_pixel(dc, x, y, 0x123456);
    win_draw_icon(dc, 0, 0, small);
    EXPECT_EQ(win_dc_get_pixel(dc, 0, 1), 0xFFFFFFu);   // the first source row
    EXPECT_EQ(win_dc_get_pixel(dc, 3, 3), 0x123456u);   // the second: the raster shows through
    win_dc_destroy(dc);
    win_icon_destroy(small);
    EXPECT_EQ(win_load_icon(8, "Tool", 0, 0), nullptr);
    // Adding null takes the entry away, which also keeps it from later tests.
    win_add_icon_resource(7, "Tool", nullptr);
    EXPECT_EQ(win_load_icon(7, "Tool", 0, 0), nullptr);

    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(win_add_resource(7, "APIICON", "Bits", bytes, 3), 1);
    size_t size = 0;
    auto *found = static_cast<const uint8_t *>(win_find_resource(7, "apiicon", "BITS", &size));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(found[2], 3);
    win_add_resource(7, "APIICON", "Bits", nullptr, 0);
    EXPECT_EQ(win_find_resource(7, "APIICON", "Bits", &size), nullptr);
}

TEST(Icons, StretchedTransfersCombineByTheirOperation)
{
    win_dc *source = win_dc_create(2, 1);
    win_dc_set_pixel(source, 0, 0, 0xFFFFFF);
    win_dc_set_pixel(source, 1, 0, 0x000000);
    // A shade neither black nor white helps tell the operations apart: XOR with white gives
    // 0xF0F0F0, while XOR with black leaves 0x0F0F0F.
    const uint32_t d = 0x0F0F0F;
    struct { uint32_t rop; uint32_t white, black; } cases[] = {
        {0xCC0020, 0xFFFFFF, 0x000000},      // copy
        {0xEE0086, 0xFFFFFF, d},             // source OR destination
        {0x8800C6, d, 0x000000},             // source AND destination
        {0x660046, d ^ 0xFFFFFF, d},         // source XOR destination
        {0x990066, d, d ^ 0xFFFFFF},         // NOT (source XOR destination)
    };
    for (const auto &c : cases) {
        win_dc *dc = win_dc_create(4, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                win_dc_set_pixel(dc, x, y, d);
        // Columns 0 and 1 come from the white pixel, 2 and 3 from the black one. The checks read
        // columns 1 and 2, on either side of the border, in both rows.
        win_dc_stretch_blt(dc, 0, 0, 4, 2, source, 0, 0, 2, 1, c.rop);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(win_dc_get_pixel(dc, 1, y), c.white) << std::hex << c.rop;
            EXPECT_EQ(win_dc_get_pixel(dc, 2, y), c.black) << std::hex << c.rop;
        }
        win_dc_destroy(dc);
    }
    win_dc_destroy(source);
}

}  // namespace
