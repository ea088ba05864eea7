// Hit tests: handles, near points, polygons, segments, frames, ellipses, arcs and rounded
// rectangles, with the strict and inclusive tolerance bounds each test uses.
#include <gtest/gtest.h>

#include "hasquel.h"

namespace {

const vg_tolerance tol{3, 3};

TEST(HitTesting, HandleCodesCornersFirstThenMiddles) {
    const vg_rect r{0, 0, 100, 50};
    struct Case {
        vg_point p;
        int code;
    } cases[] = {
        {{0, 0}, 2},    {{100, 0}, 1},  {{0, 50}, 4},  {{100, 50}, 3}, {{50, 0}, 5},  {{50, 50}, 6},
        {{0, 25}, 7},   {{100, 25}, 8}, {{2, 27}, 7},  {{102, 23}, 8}, {{50, 25}, 0}, {{3, 0}, 0},
        {{100, 28}, 0}, {{0, 22}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vgucch(&r, &c.p, &tol), c.code) << c.p.x << "," << c.p.y;
        EXPECT_EQ(vgucbh(&r, &c.p, &tol), c.code != 0);
    }
    // On a tiny rectangle every handle is near; the corners win in their fixed order.
    const vg_rect tiny{0, 0, 2, 2};
    const vg_point top_left{0, 0}, bottom_right{2, 2};
    EXPECT_EQ(vgucch(&tiny, &top_left, &tol), 2);
    EXPECT_EQ(vgucch(&tiny, &bottom_right, &tol), 2);
}

TEST(HitTesting, NearPointIsStrictNearFrameInclusive) {
    const vg_point q{10, 10}, strict{13, 10}, inside{12, 12};
    EXPECT_FALSE(vgucph(&strict, &q, &tol));
    EXPECT_TRUE(vgucph(&inside, &q, &tol));
    const vg_rect r{0, 0, 100, 50};
    struct Case {
        vg_point p;
        int near;
    } cases[] = {{{-3, 20}, 1}, {{103, -3}, 1}, {{50, 53}, 1}, {{-4, 20}, 0},
                 {{50, 25}, 0}, {{104, 20}, 0}, {{0, 54}, 0},  {{50, -3}, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(vgucnr(&c.p, &r, &tol), c.near) << c.p.x << "," << c.p.y;
}

TEST(HitTesting, PointInPolygonIsHalfOpenInY) {
    const vg_point square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const vg_point diamond[] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    struct Case {
        const vg_point *poly;
        vg_point p;
        int inside;
    } cases[] = {
        {square, {5, 5}, 1},  {square, {11, 5}, 0}, {square, {-1, 5}, 0}, {square, {5, 10}, 0},
        {square, {5, 0}, 1},  {square, {0, 5}, 1},   // the left edge's crossing is exact
        {diamond, {5, 5}, 1}, {diamond, {1, 5}, 1},  // level with two vertices
        {diamond, {-1, 5}, 0}, {diamond, {11, 5}, 0}, {diamond, {9, 1}, 0}, {diamond, {7, 3}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vgucip(&c.p, c.poly, 4), c.inside) << c.p.x << "," << c.p.y;
}

TEST(HitTesting, SegmentNearTheToleranceBox) {
    const vg_point p{0, 0};
    struct Case {
        vg_point a, b;
        int near;
    } cases[] = {
        {{-10, -10}, {-5, 10}, 0}, // both left: no division needed
        {{-10, 0}, {10, 0}, 1},    // straight across in x
        {{0, -10}, {0, 10}, 1},    // straight across in y
        {{0, 0}, {50, 50}, 1},     // one end inside
        {{-10, 1}, {10, 2}, 1},    // enters through the left side
        {{10, 1}, {-10, 2}, 1},    // enters through the right side
        {{-13, 0}, {0, -13}, 0},   // passes the corner outside
        {{-6, 0}, {0, -6}, 1},     // passes exactly through the corner (-3, -3)
        {{-5, 10}, {5, -10}, 1},   // from below to above through the box
        {{-20, 10}, {-10, -10}, 0},
        {{4, -10}, {10, 10}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vgucnl(&p, &c.a, &c.b, &tol), c.near) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
}

TEST(HitTesting, PolygonOutlineClosesAndPolylineDoesNot) {
    const vg_point pts[] = {{0, 0}, {100, 0}, {100, 100}};
    const vg_point on_closing{50, 50}, on_first{50, 2}, far{30, 60};
    EXPECT_TRUE(vgucnp(&on_closing, pts, 3, &tol));
    EXPECT_FALSE(vgucni(&on_closing, pts, 3, &tol));
    EXPECT_TRUE(vgucni(&on_first, pts, 3, &tol));
    EXPECT_FALSE(vgucnp(&far, pts, 3, &tol));
    const vg_point single[] = {{1, 1}}, at{0, 0};
    EXPECT_TRUE(vgucnp(&at, single, 1, &tol));
    EXPECT_FALSE(vgucni(&at, single, 1, &tol));
}

TEST(HitTesting, EllipseAndRoundedRectangleInteriors) {
    const vg_rect r{0, 0, 100, 50};
    struct Case {
        vg_point p;
        int ellipse, rounded;
    } cases[] = {
        {{50, 25}, 1, 1}, {{0, 25}, 1, 0}, {{100, 25}, 1, 0}, {{50, 0}, 1, 0}, {{2, 2}, 0, 0}, // straight edges are outside
        {{12, 3}, 0, 1},  {{5, 5}, 0, 1},  {{98, 48}, 0, 0},  {{90, 45}, 0, 1}, {{101, 25}, 0, 0},
    };
    const vg_point radii{10, 10};
    for (const Case &c : cases) {
        EXPECT_EQ(vgucie(&c.p, &r), c.ellipse) << c.p.x << "," << c.p.y;
        EXPECT_EQ(vgucio(&c.p, &r, &radii), c.rounded) << c.p.x << "," << c.p.y;
    }
    const vg_rect narrow{0, 0, 1, 50};
    const vg_point in_narrow{0, 25};
    EXPECT_FALSE(vgucie(&in_narrow, &narrow));
}

TEST(HitTesting, NearTheEllipseOutline) {
    const vg_rect r{0, 0, 200, 100};
    struct Case {
        vg_point p;
        int near;
    } cases[] = {
        {{200, 50}, 1}, {{202, 50}, 1}, {{100, 0}, 1},  {{100, 102}, 1}, {{0, 50}, 1}, {{171, 86}, 1},
        {{100, 50}, 0}, {{190, 50}, 0}, {{100, 10}, 0}, {{210, 50}, 0},  {{150, 50}, 0},
    };
    for (const Case &c : cases) {
        uint8_t out = 9;
        EXPECT_FALSE(vg_is_fatal(vgucne(&c.p, &r, &tol, &out)));
        EXPECT_EQ(out, c.near) << c.p.x << "," << c.p.y;
    }
    // Degenerate rectangles are a point or a segment.
    struct Degenerate {
        vg_rect r;
        vg_point p;
        int near;
    } degenerate[] = {
        {{10, 10, 0, 0}, {12, 12}, 1}, {{10, 10, 0, 0}, {13, 10}, 0}, {{10, 10, 0, 40}, {13, 30}, 1},
        {{10, 10, 0, 40}, {14, 30}, 0}, {{10, 10, 40, 0}, {30, 7}, 1},  {{10, 10, 40, 0}, {54, 10}, 0},
    };
    for (const Degenerate &d : degenerate) {
        uint8_t out = 9;
        EXPECT_EQ(vgucne(&d.p, &d.r, &tol, &out), 0u);
        EXPECT_EQ(out, d.near) << d.p.x << "," << d.p.y;
    }
}

TEST(HitTesting, ArcAngularRangeAndOutline) {
    const vg_rect r{0, 0, 200, 200};
    struct Case {
        int16_t start, end;
        vg_point p;
        int in_range, near;
    } cases[] = {
        {0, 0, {0, 100}, 1, 1},             // equal angles: the whole ellipse
        {17280, 5760, {200, 100}, 1, 1},    // crosses 0 and accepts angle 0
        {17280, 5760, {0, 100}, 0, 0},      // the left side is outside
        {17280, 5760, {100, 200}, 1, 1},    // end angle inclusive
        {17280, 5760, {100, 0}, 1, 1},      // start angle inclusive
        {0, 5760, {171, 171}, 1, 1},        // y grows downwards: 0..5760 is the lower right
        {0, 5760, {171, 29}, 0, 0},
        {11520, 17280, {50, 50}, 1, 0},     // in range, but well inside the circle
    };
    for (const Case &c : cases) {
        const vg_arc arc{r, c.start, c.end};
        uint8_t in_range = 9, near = 9;
        EXPECT_FALSE(vg_is_fatal(vgucpl(&arc, &c.p, &in_range)));
        EXPECT_FALSE(vg_is_fatal(vgucna(&c.p, &arc, &tol, &near)));
        EXPECT_EQ(in_range, c.in_range) << c.start << ".." << c.end << " " << c.p.x << "," << c.p.y;
        EXPECT_EQ(near, c.near) << c.start << ".." << c.end << " " << c.p.x << "," << c.p.y;
    }
}

TEST(HitTesting, NearTheRoundedRectangleOutline) {
    const vg_rect r{0, 0, 100, 60};
    const vg_point radii{20, 20};
    struct Case {
        vg_point p;
        int near;
    } cases[] = {
        {{50, 1}, 1},  {{99, 30}, 1}, {{50, 61}, 1}, {{0, 30}, 1},   // the four straight edges
        {{6, 6}, 1},   {{94, 6}, 1},  {{6, 54}, 1},  {{94, 54}, 1},  // on the corner arcs
        {{1, 1}, 0},   {{99, 59}, 0},                                // the cut-off corners
        {{50, 30}, 0}, {{15, 15}, 0},
    };
    for (const Case &c : cases) {
        uint8_t out = 9;
        EXPECT_FALSE(vg_is_fatal(vgucno(&c.p, &r, &radii, &tol, &out)));
        EXPECT_EQ(out, c.near) << c.p.x << "," << c.p.y;
    }
}

} // namespace
