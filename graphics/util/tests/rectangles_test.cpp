// Bounding boxes, containment, overlap, unions and dragged-out rectangles.
#include <gtest/gtest.h>

#include "hasquel.h"

namespace {

void expect_rect(const vg_rect &r, int32_t x, int32_t y, int32_t w, int32_t h) {
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

TEST(Rectangles, BoundingBoxGrowsByTheMarginUnlessExact) {
    const vg_point pts[] = {{0, 0}, {10, 5}};
    vg_rect r;
    vgucpb(pts, 2, 0, 113, &r);
    expect_rect(r, -56, -56, 123, 118);
    vgucpb(pts, 2, 1, 113, &r);
    expect_rect(r, 0, 0, 10, 5);
}

TEST(Rectangles, ContainmentOverlapAndInsidePoints) {
    const vg_rect outer{0, 0, 100, 100}, sticks_out{0, 0, 101, 100}, touching{100, 0, 10, 10}, apart{101, 0, 5, 5};
    EXPECT_TRUE(vgucar(&outer, &outer));
    EXPECT_FALSE(vgucar(&outer, &sticks_out));
    EXPECT_TRUE(vgucpr(&outer, &touching));
    EXPECT_FALSE(vgucpr(&outer, &apart));
    const vg_point on_edge{0, 50}, inside{1, 50};
    EXPECT_FALSE(vgucir(&on_edge, &outer));
    EXPECT_TRUE(vgucir(&inside, &outer));
}

TEST(Rectangles, UnionAndDraggedRectangles) {
    vg_rect a{0, 0, 10, 10};
    const vg_rect b{-5, 20, 10, 10};
    vgucun(&a, &a, &b);
    expect_rect(a, -5, 0, 15, 30);

    const vg_point p{30, 5}, q{10, 25};
    vg_rect r1, r2;
    EXPECT_EQ(vgucsr(&p, &q, &r1), 0u);
    EXPECT_EQ(vgucsr(&q, &p, &r2), 0u);
    expect_rect(r1, 10, 5, 20, 20);
    expect_rect(r2, 10, 5, 20, 20);

    const vg_point c{50, 50}, corner{60, 70}, far{120, 50};
    EXPECT_EQ(vguccr(&c, &corner, &r1, 100, 100), 0u);
    expect_rect(r1, 40, 30, 20, 40);
    EXPECT_EQ(vguccr(&c, &far, &r1, 100, 100), 0u);
    expect_rect(r1, 0, 50, 100, 0);
}

TEST(Rectangles, DraggingAHandleRescalesAboutTheFixedPoint) {
    const vg_rect r{0, 0, 100, 50};
    const vg_point fixed{0, 0}, old_handle{100, 50};
    vg_rect out;
    // Doubled on both axes, centre with it.
    vg_point centre{50, 25};
    const vg_point doubled{200, 100};
    ASSERT_EQ(vgucscr(&r, &centre, 0, &fixed, &old_handle, &doubled, 1, &out), 0u);
    expect_rect(out, 0, 0, 200, 100);
    EXPECT_EQ(centre.x, 100);
    EXPECT_EQ(centre.y, 50);
    // Dragged through the fixed point on x: the rectangle turns over and is normalised.
    centre = {50, 25};
    const vg_point flipped{-100, 50};
    ASSERT_EQ(vgucscr(&r, &centre, 0, &fixed, &old_handle, &flipped, 1, &out), 0u);
    expect_rect(out, -100, 0, 100, 50);
    // Without resizing only the position follows the first corner.
    const vg_rect moved_rect{10, 10, 100, 50};
    centre = {60, 35};
    ASSERT_EQ(vgucscr(&moved_rect, &centre, 0, &fixed, &old_handle, &doubled, 0, &out), 0u);
    EXPECT_EQ(out.x, 20);
    EXPECT_EQ(out.y, 20);
    EXPECT_EQ(centre.x, 70);
    EXPECT_EQ(centre.y, 45);
}

TEST(Rectangles, AMirroringDragReversesTheSenseOfTheRotation) {
    // A square turned 90 degrees about its centre maps onto itself: scaled by 1 it comes back
    // whole; mirrored on x by a ratio of -1 it comes back mirrored, which for the square turned
    // back by the opposite angle is the mirror image of the unrotated square.
    const vg_rect square{0, 0, 100, 100};
    const vg_point fixed{0, 0}, old_handle{100, 100};
    vg_rect out;
    vg_point centre{50, 50};
    const vg_point same{100, 100};
    ASSERT_EQ(vgucscr(&square, &centre, 5760, &fixed, &old_handle, &same, 1, &out), 0u);
    expect_rect(out, 0, 0, 100, 100);
    centre = {50, 50};
    const vg_point mirrored{-100, 100};
    ASSERT_EQ(vgucscr(&square, &centre, 5760, &fixed, &old_handle, &mirrored, 1, &out), 0u);
    expect_rect(out, -100, 0, 100, 100);
    EXPECT_EQ(centre.x, -50);
    // A 45-degree turn shows the sense: ratio 1 keeps the corners, ratio -1 on x gives the
    // corners of the mirror image, (-x, y).
    const vg_rect wide{0, 0, 200, 100};
    vg_rect plain_out, mirror_out;
    centre = {100, 50};
    const vg_point wide_handle{200, 100};
    ASSERT_EQ(vgucscr(&wide, &centre, 2880, &fixed, &wide_handle, &wide_handle, 1, &plain_out), 0u);
    centre = {100, 50};
    const vg_point wide_mirror{-200, 100};
    ASSERT_EQ(vgucscr(&wide, &centre, 2880, &fixed, &wide_handle, &wide_mirror, 1, &mirror_out), 0u);
    EXPECT_NEAR(mirror_out.x, -(plain_out.x + plain_out.width), 2);
    EXPECT_NEAR(mirror_out.width, plain_out.width, 2);
    EXPECT_NEAR(mirror_out.y, plain_out.y, 2);
}

TEST(Rectangles, MeasurementReadOutsAreAppendedUpToTen) {
    vgu_measurement_table table{};
    table.words[1] = 9;
    EXPECT_EQ(vguccs(nullptr, &table, "<hasquel>vgmxps", 8192, 1, 0), 0u);
    EXPECT_EQ(vguccs(nullptr, &table, "<hasquel>vgmang", 5760, 64, 2), 0u);
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(table.words[1], 0);
    EXPECT_STREQ(table.entries[0].label, "<hasquel>vgmxps");
    EXPECT_EQ(table.entries[0].is_length, 1);
    EXPECT_EQ(table.entries[1].is_length, 0);
    EXPECT_EQ(table.entries[1].column, 2);
    EXPECT_EQ(table.entries[1].word1, 1);
    for (int i = 0; i < 12; ++i)
        vguccs(nullptr, &table, "x", i, 1, 0);
    EXPECT_EQ(table.count, 10) << "no eleventh entry past the table";
}

} // namespace
