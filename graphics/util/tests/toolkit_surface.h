// A toolkit pixmap raster for the tests that draw through the real toolkit: a two-colour
// palette (black ink on white), a graphics context drawing on it through the default table, and
// the raster's pixels read back through ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "counting_memory.h"
#include "hasquel.h"
#include "kolvane.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win_dc.h"

using pixel_set = std::set<std::pair<int, int>>;

constexpr int16_t side = 100;
// View x or y 16383 lands on pixel 43 once the origin is moved by -16340.
constexpr int16_t shift = -16340;
constexpr int limit_pixel = 16383 + shift;

class ToolkitSurface : public ::testing::Test {
protected:
    ut_context *toolkit = nullptr;
    ui_surface *pixmap = nullptr;
    ui_palette *palette = nullptr;
    graphics_context ctx{};
    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
    TemporaryFolder folder{"hasquel_surface"};
    std::string png = folder.file("raster.png");
    int live = 0;

    void SetUp() override {
        toolkit = utcnc();
        ASSERT_NE(toolkit, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(toolkit, nullptr), 0);
        ui_colour colours[2]{};
        ui_colour *list[2] = {&colours[0], &colours[1]};
        colours[0].mask = colours[1].mask = 0x2;
        colours[1].red = colours[1].green = colours[1].blue = 65535;
        ui_palette_request request{0x1, list, 2};
        palette = uicpc(toolkit, &request);
        ASSERT_NE(palette, nullptr);
        ui_pixmap_request pm{0x3, side, side, palette, nullptr};
        pixmap = uipmc(toolkit, &pm);
        ASSERT_NE(pixmap, nullptr);
        ASSERT_EQ(uisfdb(toolkit, pixmap), 0);
        ctx.toolkit = toolkit;
        ctx.default_line_width = 0;
        use_counting_memory(ctx, live);
        clear();
    }
    void TearDown() override {
        EXPECT_EQ(live, 0);
        EXPECT_EQ(uisfde(toolkit), 0);
        EXPECT_EQ(uipmd(toolkit, pixmap), 0);
        EXPECT_EQ(uicpd(toolkit, palette), 0);
        EXPECT_EQ(uiapsh(toolkit), 0);
        EXPECT_EQ(utcnd(toolkit), 0);
    }

    // Paints the raster white in the plain drawing mode, keeping the colour and mode set.
    void clear() {
        uigrso(toolkit, 0, 0);
        const int32_t ink = uigrgf(toolkit), mode = uigrgt(toolkit);
        uigrsf(toolkit, uigrgb(toolkit));
        uigrst(toolkit, 1);
        const ui_rect all{0, 0, side, side};
        uiofrt(toolkit, &all);
        uigrsf(toolkit, ink);
        uigrst(toolkit, mode);
    }
    void shift_to_the_view_limit() { uigrso(toolkit, shift, shift); }

    // The pixels that are not white, as ImageMagick reads the raster.
    pixel_set inked() {
        EXPECT_EQ(win_dc_write_png(uipmzDeviceContext(pixmap), png.c_str()), 0);
        pixel_set set;
        for (auto &[xy, rgb] : read_png(png))
            if (rgb != 0xFFFFFF)
                set.insert(xy);
        return set;
    }
    // ImageMagick's own rendering of a filled polygon (pixel coordinates) on a white canvas of
    // the same size, without antialiasing.
    pixel_set magick_polygon(const std::string &points) {
        const std::string reference = folder.file("reference.png");
        int status = -1;
        run_command("convert -size " + std::to_string(side) + "x" + std::to_string(side) +
                        " xc:white +antialias -fill black -stroke none -draw 'polygon " + points + "' '" + reference +
                        "' 2>&1",
                    &status);
        EXPECT_EQ(status, 0) << "ImageMagick's convert must be installed (scripts/setup)";
        pixel_set set;
        for (auto &[xy, rgb] : read_png(reference))
            if (rgb != 0xFFFFFF)
                set.insert(xy);
        return set;
    }
    static pixel_set box(int left, int top, int right, int bottom) {
        pixel_set set;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                set.insert({x, y});
        return set;
    }
    static pixel_set within(const pixel_set &pixels, int right, int bottom) {
        pixel_set set;
        for (const auto &p : pixels)
            if (p.first <= right && p.second <= bottom)
                set.insert(p);
        return set;
    }
};
