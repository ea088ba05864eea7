// A document's page (the printers' drivers): shapes a solid pen or brush copies onto the page
// are written as the document's paths, so the page holds no picture, and a block of pixels
// copied onto it is a picture of its own; anything else drawn on it makes the page a picture
// of its raster. Either way poppler draws the shape where the raster has it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "win_dc.h"

namespace {

std::string output_of(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The colour (0xRRGGBB) poppler draws at (x, y) of the page at 72 pixels an inch.
uint32_t drawn_pixel(const std::string &pdf, int x, int y)
{
    const std::string stem = pdf + "-page";
    if (std::system(("pdftoppm -r 72 -singlefile '" + pdf + "' '" + stem + "'").c_str()) != 0)
        return 0xFFFFFFFF;
    std::ifstream in(stem + ".ppm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    in.seekg(std::streamoff((size_t(y) * size_t(width) + size_t(x)) * 3), std::ios::cur);
    unsigned char rgb[3] = {};
    in.read(reinterpret_cast<char *>(rgb), 3);
    std::remove((stem + ".ppm").c_str());
    return magic == "P6" && in ? uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2] : 0xFFFFFFFF;
}

}  // namespace

TEST(PrintedPage, SolidShapesArePathsAndOtherDrawingMakesThePageItsPicture)
{
    enum Picture { NONE, BLOCK, PAGE };
    struct Case {
        const char *what;
        std::function<void(win_dc *)> draw;
        Picture picture;
        uint32_t colour;  // at (150, 125), 0xRRGGBB
    };
    const uint8_t ink[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // all foreground
    const Case cases[] = {
        {"solid box", [](win_dc *dc) {
             win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
             win_dc_set_brush_solid(dc, 0xFF0000);  // blue
             win_dc_rectangle(dc, 100, 100, 200, 150);
         }, NONE, 0x0000FF},
        {"ellipse", [](win_dc *dc) {
             win_dc_set_pen(dc, WIN_PS_SOLID, 3, 0x000000);
             win_dc_set_brush_solid(dc, 0x0000FF);  // red
             win_dc_ellipse(dc, 100, 100, 200, 150);
         }, NONE, 0xFF0000},
        {"polygon moved by the origin", [](win_dc *dc) {
             win_dc_set_viewport_origin(dc, 50, 25);
             win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
             win_dc_set_brush_solid(dc, 0x00FF00);
             const int xy[] = {50, 75, 150, 75, 100, 125};
             win_dc_polygon(dc, xy, 3);
         }, NONE, 0x00FF00},
        {"wide line", [](win_dc *dc) {
             win_dc_set_pen(dc, WIN_PS_SOLID, 6, 0x00FF00);
             win_dc_move_to(dc, 100, 125);
             win_dc_line_to(dc, 200, 125);
         }, NONE, 0x00FF00},
        {"thin box outline", [](win_dc *dc) {
             win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0xFF0000);
             win_dc_set_brush_null(dc);
             win_dc_rectangle(dc, 150, 125, 180, 140);
         }, NONE, 0x0000FF},
        {"box clipped away", [](win_dc *dc) {
             win_dc_set_clip(dc, 0, 0, 612, 120);
             win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
             win_dc_set_brush_solid(dc, 0xFF0000);
             win_dc_rectangle(dc, 100, 100, 200, 150);
         }, NONE, 0xFFFFFF},
        {"block of pixels", [](win_dc *dc) {
             win_dc *block = win_dc_create(40, 20);
             win_dc_set_pen(block, WIN_PS_NULL, 0, 0);
             win_dc_set_brush_solid(block, 0x0000FF);  // red
             win_dc_rectangle(block, 0, 0, 40, 20);
             win_dc_blt(dc, 130, 115, 40, 20, block, 0, 0, WIN_R2_COPYPEN);
             win_dc_destroy(block);
         }, BLOCK, 0xFF0000},
        {"box by xor", [](win_dc *dc) {
             win_dc_set_rop2(dc, WIN_R2_XORPEN);
             win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
             win_dc_set_brush_solid(dc, 0xFF0000);  // white xor blue: yellow
             win_dc_rectangle(dc, 100, 100, 200, 150);
         }, PAGE, 0xFFFF00},
        {"patterned box", [&](win_dc *dc) {
             win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
             win_dc_set_text_colour(dc, 0x000000);
             win_dc_set_bk_colour(dc, 0xFFFFFF);
             win_dc_set_brush_pattern(dc, ink);
             win_dc_rectangle(dc, 100, 100, 200, 150);
         }, PAGE, 0x000000},
        {"dashed thin line", [](win_dc *dc) {
             win_dc_set_pen(dc, WIN_PS_DASH, 1, 0x000000);
             win_dc_move_to(dc, 140, 125);
             win_dc_line_to(dc, 200, 125);
         }, PAGE, 0x000000},
        {"solid box and a pixel", [](win_dc *dc) {
             win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
             win_dc_set_brush_solid(dc, 0xFF0000);
             win_dc_rectangle(dc, 100, 100, 200, 150);
             win_dc_set_pixel(dc, 10, 10, 0x000000);
         }, PAGE, 0x0000FF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pdf = testing::TempDir() + "printed-page.pdf";
        win_dc *dc = win_dc_create_document(pdf.c_str(), 1, 612, 792);
        ASSERT_NE(dc, nullptr);
        c.draw(dc);
        ASSERT_EQ(win_dc_end_document(dc), 0);
        const std::string pictures = output_of("pdfimages -f 1 -l 1 -list '" + pdf + "' | tail -n +3");
        EXPECT_EQ(!pictures.empty(), c.picture != NONE) << pictures;
        EXPECT_EQ(pictures.find(" 612   792 ") != std::string::npos, c.picture == PAGE) << pictures;
        const uint32_t got = drawn_pixel(pdf, 150, 125);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int(got >> shift & 0xFF), int(c.colour >> shift & 0xFF), 40) << std::hex << got;
        std::remove(pdf.c_str());
    }
}

// A context's pixels are not cleared when it is made: what nothing drew must still read white,
// on a memory context and on a page that becomes its picture, and a line's mask must not
// reach past the line. The sizes are ones no other context here has, so each is made afresh
// (not taken from the contexts kept), on memory filled with other bytes just before.
TEST(PrintedPage, WhatNothingDrewIsWhiteOnAContextMadeOnUsedMemory)
{
    const auto used_memory = [](size_t bytes) {
        void *block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, bytes);
        std::free(block);
    };
    used_memory(size_t(40) * 23 * 4);
    used_memory(size_t(40) * 23);
    win_dc *dc = win_dc_create(37, 23);
    ASSERT_NE(dc, nullptr);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x000000);
    win_dc_move_to(dc, 0, 5);
    win_dc_line_to(dc, 37, 5);
    win_dc_set_pen(dc, WIN_PS_DASH, 1, 0x0000FF);
    win_dc_move_to(dc, 0, 15);
    win_dc_line_to(dc, 24, 15);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const uint32_t want = y == 5 ? 0x000000u : y == 15 && x < 18 ? 0x0000FFu : 0xFFFFFFu;
            ASSERT_EQ(win_dc_get_pixel(dc, x, y), want) << x << "," << y;
        }
    win_dc_destroy(dc);

    used_memory(size_t(53) * 41 * 4);
    used_memory(size_t(56) * 41);
    const std::string pdf = testing::TempDir() + "used-memory-page.pdf";
    dc = win_dc_create_document(pdf.c_str(), 1, 53, 41);
    ASSERT_NE(dc, nullptr);
    win_dc_set_pixel(dc, 2, 2, 0x000000);
    ASSERT_EQ(win_dc_end_document(dc), 0);
    EXPECT_NE(output_of("pdfimages -f 1 -l 1 -list '" + pdf + "' | tail -n +3").find(" 53    41 "), std::string::npos);
    EXPECT_EQ(drawn_pixel(pdf, 40, 30), 0xFFFFFFu);
    EXPECT_EQ(drawn_pixel(pdf, 20, 10), 0xFFFFFFu);
    std::remove(pdf.c_str());
}
