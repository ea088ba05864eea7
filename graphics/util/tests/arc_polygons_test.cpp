// Arcs, ellipses and rounded rectangles: end points, bounds, and the polygons that stand for
// them, checked against the geometry of the curve (libm) and their symmetries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "counting_memory.h"
#include "hasquel.h"

// Found by argument lookup, so beside the records' own (global) namespace.
static bool operator==(const vg_rect &a, const vg_rect &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
static bool operator==(const vg_point &a, const vg_point &b) { return a.x == b.x && a.y == b.y; }

namespace {

class ArcPolygons : public ::testing::Test {
protected:
    graphics_context ctx{};
    int live = 0;
    void SetUp() override {
        ctx.units_per_inch_x = ctx.units_per_inch_y = 8192;
        use_counting_memory(ctx, live);
    }
    void TearDown() override { EXPECT_EQ(live, 0); }
    void release(vg_point *p) { ctx.release(ctx.user_data, p); }
};

TEST_F(ArcPolygons, StepAngleFollowsTheRadius) {
    EXPECT_EQ(vgu_step_angle(&ctx, 0), 0.0);
    EXPECT_NEAR(vgu_step_angle(&ctx, 100), 16.21, 1e-9);
    EXPECT_NEAR(vgu_step_angle(&ctx, 40960), 0.80, 0.01);
    // Both branches meet at L = 40960.
    EXPECT_NEAR(vgu_step_angle(&ctx, 40959), vgu_step_angle(&ctx, 40960), 1e-4);
    EXPECT_LT(vgu_step_angle(&ctx, 1000000), vgu_step_angle(&ctx, 40960));
}

TEST_F(ArcPolygons, EndPointsAndBoundsOfArcs) {
    const vg_rect r{0, 0, 200, 100};
    vg_point s, e;
    const vg_arc quarter{r, 0, 5760};
    ASSERT_EQ(vgucep(&quarter, &s, &e), 0u);
    EXPECT_EQ(s, (vg_point{200, 50}));
    EXPECT_EQ(e, (vg_point{100, 100}));
    struct {
        vg_arc arc;
        int32_t pie;
        vg_rect box;
    } cases[] = {
        // The box of the two end points; its corner is the centre already.
        {quarter, 1, {100, 50, 100, 50}},
        {quarter, 0, {100, 50, 100, 50}},
        // A short arc inside one quadrant, 15.625 to 62.5 degrees: its ends are (196.30, 63.47)
        // and (146.17, 94.35) by libm; a pie reaches its centre, a bare arc does not.
        {{r, 1000, 4000}, 1, {146, 63, 50, 31}},
        {{r, 1000, 4000}, 0, {100, 50, 96, 44}},
        // Through angle 0: the rightmost extreme is in.
        {{r, 17280, 5760}, 1, {100, 0, 100, 100}},
        // Ends sharing their x inside one quadrant: taken as running all the way round.
        {{{0, 0, 20, 20}, 100, 101}, 1, {0, 0, 20, 20}},
        {{r, 300, 300}, 1, r},
    };
    for (const auto &c : cases) {
        vg_rect out{};
        EXPECT_EQ(vgucab(&c.arc, c.pie, &out), 0u);
        EXPECT_EQ(out, c.box) << c.arc.start_angle << ".." << c.arc.end_angle << " pie " << c.pie << ": " << out.x << ","
                              << out.y << " " << out.width << "x" << out.height;
    }
}

TEST_F(ArcPolygons, AnOpenArcPolygonEndsOnItsStartAndAClosedOneOnItsCentre) {
    const vg_arc arc{{0, 0, 20000, 10000}, 0, 5760};
    vg_point *p = nullptr;
    int32_t n = 0;
    ASSERT_EQ(vgup2a(&ctx, &arc, &p, &n, 0), 0u);
    ASSERT_GT(n, 3);
    vg_point s, e;
    ASSERT_EQ(vgucep(&arc, &s, &e), 0u);
    EXPECT_EQ(p[0], e);
    EXPECT_EQ(p[n - 1], s);
    for (int32_t i = 0; i < n; ++i) {
        // Every point lies on the ellipse within the table's rounding.
        const double u = (p[i].x - 10000) / 10000.0, v = (p[i].y - 5000) / 5000.0;
        EXPECT_NEAR(u * u + v * v, 1.0, 2e-3) << i;
        EXPECT_GE(p[i].x, 10000 - 1);
        EXPECT_GE(p[i].y, 5000 - 1);
    }
    release(p);
    int32_t closed_n = 0;
    ASSERT_EQ(vgup2a(&ctx, &arc, &p, &closed_n, 1), 0u);
    EXPECT_EQ(closed_n, n + 1);
    EXPECT_EQ(p[closed_n - 2], s);
    EXPECT_EQ(p[closed_n - 1], (vg_point{10000, 5000}));
    release(p);
    EXPECT_EQ(vgup2a(&ctx, nullptr, &p, &n, 0), 0x5FFF006Du);
    EXPECT_EQ(p, nullptr);
}

TEST_F(ArcPolygons, CirclesAreFourMirroredQuartersWithoutRepeats) {
    const vg_arc zero{{7, 9, 1, 1}, 0, 0};
    vg_point *p = nullptr;
    int32_t n = 0;
    ASSERT_EQ(vgup2a(&ctx, &zero, &p, &n, 0), 0u);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(p[0], (vg_point{7, 9}));
    release(p);

    const int32_t radius = 5000;
    const vg_arc circle{{-radius, -radius, 2 * radius, 2 * radius}, 0, 0};
    ASSERT_EQ(vgup2a(&ctx, &circle, &p, &n, 0), 0u);
    const int32_t g = static_cast<int32_t>(90.0 / vgu_step_angle(&ctx, radius) + 1);
    EXPECT_EQ(n, 4 * g - 4);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_TRUE(seen.insert({p[i].x, p[i].y}).second) << "repeated point " << i;
        EXPECT_NEAR(std::hypot(p[i].x, p[i].y), radius, 1.5) << i;
    }
    for (const auto &[x, y] : seen) {
        EXPECT_TRUE(seen.count({-x, y})) << x << "," << y;
        EXPECT_TRUE(seen.count({x, -y})) << x << "," << y;
    }
    // Quarters follow each other round the circle: right, top, left, bottom.
    EXPECT_EQ(p[0], (vg_point{radius, 0}));
    EXPECT_EQ(p[g - 1], (vg_point{0, -radius}));
    EXPECT_EQ(p[2 * g - 2], (vg_point{-radius, 0}));
    EXPECT_EQ(p[3 * g - 3], (vg_point{0, radius}));
    release(p);
}

TEST_F(ArcPolygons, RoundedRectanglesHaveFourWholeCornersAndRadiiAtMostHalfTheSide) {
    const vg_rect r{1000, 2000, 8000, 4000};
    const vg_point radii{1000, 500};
    vg_point *p = nullptr, *corner = nullptr;
    int32_t n = 0, k = 0;
    ASSERT_EQ(vgup2o(&ctx, &r, &radii, &p, &n), 0u);
    const vg_arc top_left{{1000, 2000, 2000, 1000}, 11520, 17280};
    ASSERT_EQ(vgup2a(&ctx, &top_left, &corner, &k, 0), 0u);
    ASSERT_EQ(n, 4 * k);
    for (int32_t i = 0; i < k; ++i)
        EXPECT_EQ(p[i], corner[i]);
    // Corners are mirror images about the rectangle's centre lines.
    const int32_t cx2 = 2 * 1000 + 8000, cy2 = 2 * 2000 + 4000;
    std::set<std::pair<int32_t, int32_t>> all;
    for (int32_t i = 0; i < n; ++i)
        all.insert({p[i].x, p[i].y});
    for (const auto &[x, y] : all) {
        EXPECT_TRUE(all.count({cx2 - x, y}));
        EXPECT_TRUE(all.count({x, cy2 - y}));
        EXPECT_TRUE(x >= 1000 && x <= 9000 && y >= 2000 && y <= 6000);
    }
    EXPECT_EQ(p[0], (vg_point{2000, 2000})); // starts at the top of the top-left corner
    release(p);
    release(corner);

    // Radii beyond half the sides give the ellipse inscribed in the rectangle.
    const vg_point huge{9000, 9000};
    ASSERT_EQ(vgup2o(&ctx, &r, &huge, &p, &n), 0u);
    for (int32_t i = 0; i < n; ++i) {
        const double u = (p[i].x - 5000) / 4000.0, v = (p[i].y - 4000) / 2000.0;
        EXPECT_NEAR(u * u + v * v, 1.0, 2e-3) << i;
    }
    release(p);
}

} // namespace
