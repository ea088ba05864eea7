// Drawing primitives on the toolkit's real surfaces: a pixmap raster drawn through the default
// drawing table and read back through ImageMagick. The toolkit's origin is moved so that the
// edge of the 16-bit view space (16383) lies inside the raster, where clipping shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "hasquel.h"
#include "kolvane.h"
#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "win_dc.h"

namespace {

using pixel_set = std::set<std::pair<int, int>>;

constexpr int16_t side = 100;
// View x or y 16383 lands on pixel 43 once the origin is moved by -16340.
constexpr int16_t shift = -16340;
constexpr int limit_pixel = 16383 + shift;

class DrawingSurface : public ::testing::Test {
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
        ctx.user_data = &live;
        ctx.allocate = [](void *user, void **result, size_t size) -> uint32_t {
            *result = std::malloc(size);
            ++*static_cast<int *>(user);
            return 0;
        };
        ctx.release = [](void *user, void *block) {
            --*static_cast<int *>(user);
            std::free(block);
        };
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

    void clear() {
        uigrso(toolkit, 0, 0);
        const int32_t ink = uigrgf(toolkit);
        uigrsf(toolkit, uigrgb(toolkit));
        const ui_rect all{0, 0, side, side};
        uiofrt(toolkit, &all);
        uigrsf(toolkit, ink);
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

TEST_F(DrawingSurface, PointsStopAtTheLastViewCoordinate) {
    shift_to_the_view_limit();
    EXPECT_EQ(vguipt(&ctx, 16383, 16350, &identity), 0u);
    EXPECT_EQ(vguipt(&ctx, 16384, 16360, &identity), 0u);
    EXPECT_EQ(vguipt(&ctx, 16350, 16384, &identity), 0u);
    EXPECT_EQ(inked(), (pixel_set{{limit_pixel, 10}}));
}

TEST_F(DrawingSurface, ALineRunningFarBeyondTheViewEndsOnItsEdge) {
    shift_to_the_view_limit();
    // Unclipped, 60000 would wrap to a negative 16-bit coordinate and the line would run left.
    EXPECT_EQ(vguiln(&ctx, 16350, 16360, 60000, 16360, &identity), 0u);
    EXPECT_EQ(vguiln(&ctx, 20000, 16350, 30000, 16350, &identity), VG_NOTHING_TO_DRAW);
    EXPECT_EQ(inked(), box(10, 20, limit_pixel, 20));
}

TEST_F(DrawingSurface, AFilledPolygonBeyondTheViewIsImageMagicksPolygonCutAtTheViewEdge) {
    shift_to_the_view_limit();
    // In pixels the triangle is (10, 10), (23660, 10), (10, 23660): it covers the raster.
    const vg_point tri[] = {{16350, 16350}, {40000, 16350}, {16350, 40000}};
    EXPECT_EQ(vguifp(&ctx, tri, 3, nullptr, &identity), 0u);
    const pixel_set ours = inked();
    const pixel_set magick = magick_polygon("10,10 23660,10 10,23660");
    ASSERT_FALSE(magick.empty());
    // The clipped polygon has its right and bottom corners on 16383, and the toolkit fills a
    // polygon without its right and bottom edges: the last filled pixel is one before the limit.
    EXPECT_EQ(ours, within(magick, limit_pixel - 1, limit_pixel - 1));
    EXPECT_EQ(ours, box(10, 10, limit_pixel - 1, limit_pixel - 1));
}

TEST_F(DrawingSurface, OnlyTheClosingEdgeBringsBackTheLeftSide) {
    shift_to_the_view_limit();
    // The first two edges run outside the view past its corner; without the closing edge the
    // outline would have no left side.
    const vg_point outline[] = {{16370, 40000}, {16370, 16360}, {40000, 16360}};
    EXPECT_EQ(vguipg(&ctx, outline, 3, nullptr, &identity), 0u);
    const pixel_set ours = inked();
    EXPECT_TRUE(ours.count({30, 35})) << "left side, drawn by the clipped first edge";
    EXPECT_TRUE(ours.count({35, 20})) << "top side";
    EXPECT_TRUE(ours.count({limit_pixel, limit_pixel})) << "the corner the long edges pass";
    for (const auto &p : ours)
        EXPECT_TRUE(p.first <= limit_pixel && p.second <= limit_pixel) << p.first << "," << p.second;
}

TEST_F(DrawingSurface, MirroringTurnsTheRasterLeftToRight) {
    const vgu_mirror mirror{2, side, 1};
    ctx.mirror = &mirror;
    const vg_rect r{0, 0, 10, 10};
    EXPECT_EQ(vguifr(&ctx, &r, &identity), 0u);
    EXPECT_EQ(vguipt(&ctx, 0, 50, &identity), 0u);
    // The toolkit's rectangles take in their right and bottom edges.
    pixel_set expected = box(90, 0, 99, 10);
    expected.insert({99, 50});
    EXPECT_EQ(inked(), expected);
}

} // namespace
