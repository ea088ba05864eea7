// Colour allocation for images on surfaces of each visual class the headless display offers:
// direct colour, palettes of 256 and 16 cells, monochrome and bitmaps, with bilevel, grey and
// colour images read from files that ImageMagick makes; the colours a palette display gets
// are realised into its system palette as far as its free cells go.
#include <array>

#include "image_test_support.h"
#include "kolvane.h"
#include "win.h"
#include "win_dc.h"
#include "win_palette.h"

namespace {

class ColourAllocation : public imtest::ImageFiles {
protected:
    ui_surface *pixmap = nullptr;

    void SetUp() override
    {
        ImageFiles::SetUp();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(cx, nullptr), 0);
        ui_pixmap_request request{0x1, 16, 16, nullptr, nullptr};
        pixmap = uipmc(cx, &request);
        ASSERT_NE(pixmap, nullptr);
        ASSERT_EQ(uisfdb(cx, pixmap), 0);
    }
    void TearDown() override
    {
        win_set_display_depth(24);
        EXPECT_EQ(uisfde(cx), 0);
        uipmd(cx, pixmap);
        EXPECT_EQ(uiapsh(cx), 0);
        ImageFiles::TearDown();
    }

    ui_image_source *source(const std::string &make)
    {
        std::string file = path("image.bmp");
        run("convert " + make + " bmp3:" + file);
        mmoi_read_request r = imtest::file_request(file);
        return mmoisc(cx, &r);
    }

    // Allocates into a new palette and returns its colours as (r, g, b) triples.
    std::vector<std::array<uint16_t, 3>> allocate(ui_image_source *image, int32_t mode, int32_t percentage,
                                                  int *status)
    {
        ui_palette *map = nullptr;
        *status = mmclnct(cx, image, mode, &map, percentage);
        std::vector<std::array<uint16_t, 3>> colours;
        if (!map)
            return colours;
        for (int32_t i = 0; i < uicpgs(cx, map); ++i) {
            ui_colour c{};
            c.mask = UICLA_RGB;
            uicofx(cx, map, i, &c);
            colours.push_back({c.red, c.green, c.blue});
        }
        uicpd(cx, map);
        return colours;
    }
};

TEST_F(ColourAllocation, EachVisualClassGetsWhatItsCellsAllow)
{
    int status = -1;
    // direct colour needs nothing
    EXPECT_TRUE(allocate(nullptr, 0, 100, &status).empty());
    EXPECT_EQ(status, 0);

    ui_surface_info info{};
    info.mask = UISFI_COLOUR | UISFI_COLOUR_CLASS | UISFI_COLOURS;
    win_set_display_depth(8);
    ASSERT_EQ(uisfg(cx, pixmap, &info), 0);
    EXPECT_EQ(info.colour_class, 2);
    EXPECT_EQ(info.colours, 256);
    // 256 cells: a cube of side 6 with a seventh green level (40 cells left, more than 36)
    auto cube = allocate(nullptr, 0, 100, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cube.size(), 6u * 7u * 6u);
    EXPECT_EQ(cube.front(), (std::array<uint16_t, 3>{65535, 65535, 65535}));
    // half the cells: 128, a cube of side 5 with 3 cells left, too few for another level
    EXPECT_EQ(allocate(nullptr, 0, 50, &status).size(), 5u * 5u * 5u);
    // a fifth: 51 cells, a cube of side 3 with one more green and one more red level
    EXPECT_EQ(allocate(nullptr, 0, 20, &status).size(), 4u * 4u * 3u);

    win_set_display_depth(4);
    EXPECT_EQ(allocate(nullptr, 0, 50, &status).size(), 8u);

    win_set_display_depth(1);
    auto greys = allocate(nullptr, 0, 100, &status);
    ASSERT_EQ(greys.size(), 2u);
    EXPECT_EQ(greys[0], (std::array<uint16_t, 3>{32767, 32767, 32767}));
    EXPECT_EQ(greys[1], (std::array<uint16_t, 3>{0, 0, 0}));
}

// The 256-cell display reports all its cells, but 20 of them are static: realised, the cube
// takes the 236 free cells, and the colours beyond them draw in the nearest the system has.
TEST_F(ColourAllocation, ACubeOnThePaletteDisplayFillsItsFreeCells)
{
    win_set_display_depth(8);
    ui_palette *map = nullptr;
    ASSERT_EQ(mmclnct(cx, nullptr, 0, &map, 100), 0);
    ASSERT_EQ(uicpgs(cx, map), 6 * 7 * 6);
    win_dc *dc = win_dc_create(4, 4);
    ASSERT_NE(dc, nullptr);
    win_palette *handle = uicpzPaletteHandle(cx, map);
    ASSERT_NE(handle, nullptr);
    win_palette *previous = win_dc_select_palette(dc, handle, 0);
    EXPECT_EQ(win_dc_realize_palette(dc), win_system_palette_size() - win_system_palette_statics());
    EXPECT_EQ(win_dc_realize_palette(dc), 0);
    std::vector<win_palette_entry> cells(256);
    ASSERT_EQ(win_system_palette_entries(0, 256, cells.data()), 256);
    std::vector<win_palette_entry> colours(252);
    ASSERT_EQ(win_palette_get_entries(handle, 0, 252, colours.data()), 252);
    int cube = 0;
    for (const win_palette_entry &c : cells)
        for (const win_palette_entry &e : colours)
            if (c.red == e.red && c.green == e.green && c.blue == e.blue) {
                ++cube;
                break;
            }
    EXPECT_EQ(cube, 236 + 1) << "every free cell, and the static white";
    win_dc_select_palette(dc, previous, 0);
    uicpzReleasePalette(cx, map);
    win_dc_destroy(dc);
    uicpd(cx, map);

    // a bitmap surface counts as monochrome of four times its two colours: eight grey levels
    ui_bitmap_attrs attrs{0x1, 8, 8, nullptr};
    ui_surface *bitmap = uibmc(cx, &attrs);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(uisfdb(cx, bitmap), 0);
    int status = -1;
    auto greys = allocate(nullptr, 0, 100, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(greys.size(), 8u);
    EXPECT_EQ(greys.front(), (std::array<uint16_t, 3>{57343, 57343, 57343}));
    EXPECT_EQ(greys.back(), (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(uibmd(cx, bitmap), 0);
    ASSERT_EQ(uisfdb(cx, pixmap), 0);
}

TEST_F(ColourAllocation, ImagesGetBlackAndWhiteGreyRampsOrTheirFrequentColours)
{
    win_set_display_depth(8);
    int status = -1;
    ui_image_source *bilevel = source("-size 8x8 xc:white -fill black -draw 'point 1,1' -monochrome");
    ASSERT_NE(bilevel, nullptr);
    auto bw = allocate(bilevel, 1, 100, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(bw.size(), 2u);
    EXPECT_EQ(bw[0], (std::array<uint16_t, 3>{65535, 65535, 65535}));
    EXPECT_EQ(bw[1], (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(allocate(bilevel, 3, 100, &status).size(), 0u);
    EXPECT_EQ(status, 100);
    uiimsd(cx, bilevel);

    // a colour image whose left half is red and right half blue: those two come first
    ui_image_source *colour = source("-size 32x32 xc:red -fill blue -draw 'rectangle 16,0 31,31' -type TrueColor");
    ASSERT_NE(colour, nullptr);
    auto frequent = allocate(colour, 2, 100, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(frequent.size(), 2u);
    std::array<uint16_t, 3> red{uint16_t(252 * 65535 / 256), 0, 0}, blue{0, 0, uint16_t(248 * 65535 / 256)};
    EXPECT_TRUE((frequent[0] == red && frequent[1] == blue) || (frequent[0] == blue && frequent[1] == red));
    uiimsd(cx, colour);
}

}  // namespace
