// Line segments drawn on a real toolkit pixmap, its pixels read back by ImageMagick.
#include <gtest/gtest.h>

#include "kolvane.h"
#include "png_pixels.h"
#include "run_model.h"
#include "temporary_folder.h"
#include "win_dc.h"

namespace {

TEST(Segments, AreDrawnInModeTwoAndTheSurfaceIsLeftInModeOne)
{
    TemporaryFolder folder{"runmodel-segments"};
    ut_context *toolkit = utcnc();
    ASSERT_NE(toolkit, nullptr);
    ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
    ASSERT_EQ(uiapst(toolkit, nullptr), 0);
    // Black ink (entry 0) on a white background (entry 1).
    ui_colour colours[2]{};
    ui_colour *list[2] = {&colours[0], &colours[1]};
    colours[0].mask = colours[1].mask = 0x2;
    colours[1].red = colours[1].green = colours[1].blue = 65535;
    ui_palette_request request{0x1, list, 2};
    ui_palette *palette = uicpc(toolkit, &request);
    ASSERT_NE(palette, nullptr);
    ui_pixmap_request pm{0x3, 100, 100, palette, nullptr};
    ui_surface *pixmap = uipmc(toolkit, &pm);
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(uisfdb(toolkit, pixmap), 0);
    uigrsf(toolkit, 0);
    uigrsb(toolkit, 1);
    uigrst(toolkit, 1);
    const ui_rect all{0, 0, 100, 100};
    uiofrt(toolkit, &all);

    const ui_segment segments[] = {{10, 20, 80, 20}, {50, 30, 50, 90}};
    EXPECT_EQ(gfx_draw_segments(toolkit, segments, 2), 0);
    EXPECT_EQ(uigrgt(toolkit), 1);

    const std::string png = folder.file("segments.png");
    ASSERT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
    const auto pixels = read_png(png);
    ASSERT_EQ(pixels.size(), 10000u);
    auto at = [&](int x, int y) { return pixels.at({x, y}); };
    // Mode 2 draws in the background colour: the lines come out white on the black fill.
    EXPECT_EQ(at(30, 20), 0xFFFFFFu);
    EXPECT_EQ(at(50, 60), 0xFFFFFFu);
    EXPECT_EQ(at(30, 40), 0x000000u);
    EXPECT_EQ(at(90, 20), 0x000000u);

    EXPECT_EQ(uisfde(toolkit), 0);
    EXPECT_EQ(uipmd(toolkit, pixmap), 0);
    EXPECT_EQ(uicpd(toolkit, palette), 0);
    EXPECT_EQ(uiapsh(toolkit), 0);
    EXPECT_EQ(utcnd(toolkit), 0);
}

}  // namespace
