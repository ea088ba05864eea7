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

} // namespace
