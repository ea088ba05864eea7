// Table trigonometry: the table's binding values, the products and quotients of the edge
// cases, and every angle against libm within the table's step.
#include <gtest/gtest.h>

#include <cmath>

#include "hasquel.h"

namespace {

const double pi = std::acos(-1.0);

double radians(int angle) { return angle / 64.0 * pi / 180.0; }

TEST(SineTable, HoldsTheBindingValues) {
    const int16_t *T = vgu_sine_table();
    const int16_t first[] = {0, 71, 142, 214, 285, 357, 428, 500, 571, 643};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(T[i], first[i]) << i;
    for (int i = 716; i <= 720; ++i) // the top half degree is held at full scale
        EXPECT_EQ(T[i], 32767) << i;
    EXPECT_EQ(T[240], 16383);
    // The table stays within a unit and a half of libm's sine of the same eighth of a degree
    // (its pi is 3.14159).
    for (int i = 0; i <= 720; ++i)
        EXPECT_NEAR(T[i], std::min(32767.0, 32768.0 * std::sin(i / 8.0 * pi / 180.0)), 1.5) << i;
}

TEST(TableTrigonometry, ProductsAndQuotientsOfTheEdgeCases) {
    int32_t out = 0;
    EXPECT_EQ(vgucts(1000, 5760, &out), 0u);
    EXPECT_EQ(out, 1000);
    EXPECT_EQ(vgucts(65536, 5760, &out), 0u);
    EXPECT_EQ(out, 65534);
    EXPECT_EQ(vguctc(1000, 0, &out), 0u);
    EXPECT_EQ(out, 1000);
    EXPECT_EQ(vgucts(1000, -1920, &out), 0u);
    EXPECT_EQ(out, -500);
    EXPECT_EQ(vgucts(12345, 23040, &out), 0u);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(vguctc(12345, 23040, &out), 0u);
    EXPECT_EQ(out, 12345); // 12345 * 32767 / 32768 rounds back
    EXPECT_EQ(vguctc(65536, 23040, &out), 0u);
    EXPECT_EQ(out, 65534);
    out = 7;
    EXPECT_EQ(vgucds(&out, 0, 100), VG_DIVIDE_BY_ZERO);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(vgucdc(&out, 0, 100), 0u);
    EXPECT_EQ(out, 100);
    EXPECT_EQ(vgucds(&out, 1920, 500), 0u);
    EXPECT_EQ(out, 1000);
}

TEST(TableTrigonometry, EveryAngleAgreesWithLibmWithinTheTableStep) {
    // An angle is looked up by its eighth of a degree; the sine of anything inside that step
    // differs by at most the step times the slope, 72 units of 32768, plus the truncations.
    for (int a = -32767; a <= 32767; ++a) {
        const int16_t angle = static_cast<int16_t>(a);
        int32_t s = 0, c = 0;
        ASSERT_EQ(vgucts(32768, angle, &s), 0u);
        ASSERT_EQ(vguctc(32768, angle, &c), 0u);
        const int sign = a < 0 ? -1 : 1;
        const int stepped = sign * (std::abs(a) / 8 * 8);
        ASSERT_NEAR(s, 32768 * std::sin(radians(stepped)), 2.0) << a;
        ASSERT_NEAR(c, 32768 * std::cos(radians(stepped)), 2.0) << a;
        ASSERT_NEAR(s, 32768 * std::sin(radians(a)), 74.0) << a;
        if ((a & 7) == 0) {
            int32_t s2 = 0;
            ASSERT_EQ(vgucts(32768, static_cast<int16_t>(a + sign * 7), &s2), 0u);
            ASSERT_EQ(s2, s) << "the lowest three bits change nothing at " << a;
        }
    }
}

TEST(TableTrigonometry, DirectionAngles) {
    int16_t out = 0;
    EXPECT_EQ(vgucat(0, &out, -5), 0u);
    EXPECT_EQ(out, 11520);
    EXPECT_EQ(vgucat(0, &out, 5), 0u);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(vgucat(3, &out, 0), 0u);
    EXPECT_EQ(out, 5760);
    EXPECT_EQ(vgucat(-3, &out, 0), 0u);
    EXPECT_EQ(out, 17280);
    EXPECT_EQ(vgucat(1, &out, 1), 0u);
    EXPECT_EQ(out, 2880);
    EXPECT_EQ(vgucat(-1, &out, 1), 0u);
    EXPECT_EQ(out, 20160);
    EXPECT_EQ(vgucat(1, &out, -1), 0u);
    EXPECT_EQ(out, 8640);
    const vg_point p{10, 20}, q{0, 10};
    EXPECT_EQ(vgucga(&p, &q, &out), 0u);
    EXPECT_EQ(out, 2880);
    // A nearly flat vector ends the search one step above the axis.
    EXPECT_EQ(vgucat(1, &out, 1000000), 0u);
    EXPECT_EQ(out, 8);

    // Over a circle of vectors the search lands within a step or two of libm's angle; near
    // the vertical the squared sine is flat and the search resolves only to a few steps.
    for (int i = 0; i < 23040; i += 7) {
        const double t = radians(i);
        const int32_t dx = static_cast<int32_t>(std::lround(100000 * std::cos(t)));
        const int32_t dy = static_cast<int32_t>(std::lround(100000 * std::sin(t)));
        ASSERT_EQ(vgucat(dy, &out, dx), 0u);
        double want = std::atan2(dy, dx) * 180.0 / pi * 64.0;
        if (want < 0)
            want += 23040;
        double diff = std::fabs(out - want);
        diff = std::min(diff, 23040 - diff);
        const double from_vertical = std::fabs(std::fmod(want, 11520.0) - 5760.0);
        ASSERT_LE(diff, from_vertical < 128 ? 40.0 : 16.0) << i << " gave " << out;
    }
}

TEST(TableTrigonometry, ArcSine) {
    int16_t out = 0;
    EXPECT_EQ(vgucas(16384, &out, 1), 0u);
    EXPECT_EQ(out, 1920);
    EXPECT_EQ(vgucas(-16384, &out, 1), 0u);
    EXPECT_EQ(out, -1920);
    out = 99;
    EXPECT_EQ(vgucas(40000, &out, 1), 0u);
    EXPECT_EQ(out, 99); // no sine above 32767
    for (int v = 0; v <= 32767; v += 13) {
        ASSERT_EQ(vgucas(v, &out, 1), 0u);
        const double want = std::asin(v / 32768.0) * 180.0 / pi * 64.0;
        ASSERT_LE(std::fabs(out - want), v > 32700 ? 200.0 : 8.0) << v;
    }
}

TEST(TableTrigonometry, RotationsAndMirroring) {
    const vg_point c{1000, 2000};
    vg_point p{1100, 2000}, out{};
    EXPECT_EQ(vgucrp(&c, 0, &p, &out), 0u);
    EXPECT_EQ(out.x, 1100);
    EXPECT_EQ(out.y, 2000);
    EXPECT_EQ(vgucrp(&c, 5760, &p, &out), 0u);
    EXPECT_EQ(out.x, 1000);
    EXPECT_EQ(out.y, 2100);
    EXPECT_EQ(vgucrp(&c, 5760, &p, &p), 0u); // in place
    EXPECT_EQ(p.x, 1000);
    EXPECT_EQ(p.y, 2100);
    EXPECT_EQ(vgucrp(&c, 0x10000, &p, &out), 0u); // only the low 16 bits count
    EXPECT_EQ(out.x, 1000);
    EXPECT_EQ(out.y, 2100);

    const vg_rect r{1000, 2000, 100, 50};
    vg_point corners[4];
    EXPECT_EQ(vgucrr(&c, 11520, &r, corners), 0u);
    EXPECT_EQ(corners[0].x, 1000);
    EXPECT_EQ(corners[0].y, 2000);
    EXPECT_EQ(corners[1].x, 1000);
    EXPECT_EQ(corners[1].y, 1950);
    EXPECT_EQ(corners[2].x, 900);
    EXPECT_EQ(corners[2].y, 1950);
    EXPECT_EQ(corners[3].x, 900);
    EXPECT_EQ(corners[3].y, 2000);

    int32_t x = 0, y = 0;
    EXPECT_EQ(vgu_ellipse_point(200, 100, 1920, &x, &y), 0u);
    EXPECT_EQ(x, 173);
    EXPECT_EQ(y, 50);

    struct row {
        int16_t in, out;
    } mirrors[] = {{0, 11520}, {5760, 5760}, {11520, 0}, {11521, 23039}, {23040, 11520}, {-5, -5}, {23041, 23041}};
    for (const row &m : mirrors) {
        int16_t a = m.in;
        vgu_mirror_angle(&a);
        EXPECT_EQ(a, m.out) << m.in;
    }
}

} // namespace
