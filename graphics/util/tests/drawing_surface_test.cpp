// Drawing primitives on the toolkit's real surfaces: a pixmap raster drawn through the default
// drawing table and read back through ImageMagick. The toolkit's origin is moved so that the
// edge of the 16-bit view space (16383) lies inside the raster, where clipping shows.
#include "toolkit_surface.h"

namespace {

using DrawingSurface = ToolkitSurface;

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

    // Filled, the same polygon is ImageMagick's fill of the unclipped triangle, cut at the edge.
    clear();
    shift_to_the_view_limit();
    EXPECT_EQ(vguifp(&ctx, outline, 3, nullptr, &identity), 0u);
    const pixel_set magick = magick_polygon("30,23660 30,20 23660,20");
    ASSERT_FALSE(magick.empty());
    EXPECT_EQ(inked(), within(magick, limit_pixel - 1, limit_pixel - 1));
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
