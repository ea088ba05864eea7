// The scaled multiply-divide against its vectors and against an independent 128-bit
// reference on a million random cases; the fraction builder and the conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "hasquel.h"

namespace {

// Checks vgunsc, which computes a * b / c * 2^n rounded to an integer, in three ways: by a table
// of edge cases, against a 128-bit model on random input, and by its distance from the
// floating-point quotient. The model returns either "too large" or a value, and the random test
// requires the same outcome from the library. The remaining tests cover the fraction builder and
// the view transforms, whose expected numbers follow the same rounding, halves away from zero.
struct reference_result {
    bool too_large;
    int64_t value;
};

// __builtin_clzll is undefined for 0, hence the separate case. For 5 it finds 61 leading zeros,
// which gives 3 bits.
int bit_length(uint64_t v) { return v == 0 ? 0 : 64 - __builtin_clzll(v); }

// The same rule in closed form: the exponent is absorbed into the operands as far as they
// stay below 2^31, the exact 128-bit quotient is rounded half away from zero, and what is
// left of the exponent shifts the rounded quotient.
reference_result reference(int32_t a, int32_t b, int32_t c, int n) {
    // A zero operand settles the result whatever the exponent is.
    if (a == 0 || b == 0)
        return {false, 0};
    // Negative when an odd number of the three operands is negative: -7, -1 and 2 give a positive
    // result.
    const bool negative = (a < 0) != ((b < 0) != (c < 0));
    // Widened before the sign is changed, because the magnitude of INT32_MIN does not fit in 32
    // bits.
    unsigned __int128 A = a < 0 ? -int64_t{a} : a, B = b < 0 ? -int64_t{b} : b, C = c < 0 ? -int64_t{c} : c;
    int rest = n;
    if (rest > 0) {
        // Shifts A up to 31 bits at most. With A = 5, B = 1 and n = 40, A takes 28 and B the other
        // 12, so nothing is left. The max covers the 32-bit magnitude of INT32_MIN, which would
        // give -1.
        const int ka = std::min(rest, std::max(0, 31 - bit_length(static_cast<uint64_t>(A))));
        A <<= ka;
        rest -= ka;
        const int kb = std::min(rest, std::max(0, 31 - bit_length(static_cast<uint64_t>(B))));
        B <<= kb;
        rest -= kb;
    }
    const unsigned __int128 exact = A * B;
    // The limit is tested before any right shift, so a quotient of 2^31 or more is too large even
    // if a negative exponent would bring it back in range. It applies to the magnitude, so
    // INT32_MIN is never a result.
    if (exact / C >= (unsigned __int128)1 << 31)
        return {true, 0};
    // Adds half the divisor in doubled terms: 7 / 2 becomes (14 + 2) / 4 = 4. Working on
    // magnitudes makes halves go away from zero.
    unsigned __int128 q = (2 * exact + C) / (2 * C);
    if (rest < 0)
        q = -rest >= 64 ? 0 : q >> -rest;
    else if (q != 0 && (rest >= 32 || (q << rest) >= (unsigned __int128)1 << 31))
        return {true, 0};
    else
        q <<= rest;
    if (q >= (unsigned __int128)1 << 31)
        return {true, 0};
    return {false, negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q)};
}

TEST(ScaledArithmetic, VectorsRoundToNearestWithHalvesAwayFromZero) {
    // A negative exponent cuts bits off the rounded quotient and does not round again: 1 * 3 / 1
    // with n = -1 gives 3 shifted to 1, not 2.
    struct row {
        int32_t a, b, c;
        int16_t n;
        vg_status status;
        int32_t out;
    } rows[] = {
        {7, 1, 2, 0, 0, 4},
        {-7, 1, 2, 0, 0, -4},
        {5, 1, 3, 0, 0, 2},
        {4, 1, 3, 0, 0, 1},
        {400000000, 100000, 300000000, 0, 0, 133333}, // the 64-bit path rounds like the 32-bit one
        {1 << 28, 4, 3 << 28, 0, 0, 1},
        {0, 5, 0, 3, 0, 0},
        {1, 3, 1, -1, 0, 1},
        {1 << 29, 1, 1, 1, 0, 1 << 30},
        {-7, -1, 2, 0, 0, 4},
        {7, 1, -2, 0, 0, -4},
        {INT32_MIN, 1, 2, 0, 0, -(1 << 30)},
        {INT32_MIN, 1, -1, 0, VG_TOO_LARGE, 99},
        {1 << 30, 1, 1, 1, VG_TOO_LARGE, 99},
        {0x7FFFFFFF, 2, 1, 0, VG_TOO_LARGE, 99},
        {0x7FFFFFFF, 2, 2, 0, 0, 0x7FFFFFFF},
        {1, 1, 0, 0, VG_DIVIDE_BY_ZERO, 99},
        {5, 7, 1, -40, 0, 0}, // a shift beyond 31 bits leaves nothing
    };
    for (const row &r : rows) {
        // The 99 shows that a division by zero leaves the output alone. For VG_TOO_LARGE the
        // output is not compared, as it may hold a value reached on the way.
        int32_t out = 99;
        EXPECT_EQ(vgunsc(r.a, r.b, r.c, r.n, &out), r.status) << r.a << " " << r.b << " " << r.c << " " << r.n;
        if (r.status != VG_TOO_LARGE) {
            EXPECT_EQ(out, r.out) << r.a << " " << r.b << " " << r.c << " " << r.n;
        }
    }
}

TEST(ScaledArithmetic, OverflowWhileDoublingKeepsTheValueReached) {
    int32_t out = 0;
    EXPECT_EQ(vgunsc(1 << 30, 1 << 29, 1 << 30, 3, &out), VG_TOO_LARGE);
    EXPECT_EQ(out, 1 << 30); // the rounded quotient 2^29 doubled once before the limit
}

TEST(ScaledArithmetic, MillionRandomCasesMatchTheWideReference) {
    std::mt19937_64 random(20261217);
    auto operand = [&random]() -> int32_t {
        // Draws the bit length first, so small and large magnitudes are equally common. Length 0
        // is handled apart because a shift by 64 is undefined.
        const int bits = static_cast<int>(random() % 33);
        const uint64_t v = bits == 0 ? 0 : random() >> (64 - bits);
        const int64_t s = (random() & 1) ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
        // A magnitude of 32 bits can pass the int32_t range; clamping turns those cases into
        // frequent INT32_MIN and INT32_MAX operands.
        return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
    };
    int too_large = 0, exact = 0;
    for (int i = 0; i < 1000000; ++i) {
        const int32_t a = operand(), b = operand();
        int32_t c = operand();
        if (c == 0)
            c = 1;
        // A quarter of the cases have no exponent; the others run from -40 to 40, past the width
        // of the operands on both sides.
        const int16_t n = (i % 4 == 0) ? 0 : static_cast<int16_t>(static_cast<int>(random() % 81) - 40);
        const reference_result want = reference(a, b, c, n);
        int32_t out = 0;
        const vg_status status = vgunsc(a, b, c, n, &out);
        if (want.too_large) {
            ++too_large;
            ASSERT_EQ(status, VG_TOO_LARGE) << a << " " << b << " " << c << " " << n;
        } else {
            ++exact;
            ASSERT_EQ(status, 0u) << a << " " << b << " " << c << " " << n;
            ASSERT_EQ(out, want.value) << a << " " << b << " " << c << " " << n;
        }
    }
    // Both outcomes are well represented, so neither side of the reference goes untested.
    EXPECT_GT(too_large, 100000);
    EXPECT_GT(exact, 100000);
}

TEST(ScaledArithmetic, WithoutExponentTheResultIsTheNearestInteger) {
    std::mt19937 random(7);
    for (int i = 0; i < 100000; ++i) {
        const int32_t a = static_cast<int32_t>(random()), b = static_cast<int32_t>(random() % 65536) - 32768;
        // Setting the low bit keeps the divisor from being zero. The product stays within 2^46, so
        // the floating-point side holds it exactly.
        const int32_t c = static_cast<int32_t>(random()) | 1;
        int32_t out = 0;
        if (vgunsc(a, b, c, 0, &out) != 0)
            continue;
        const long double exact = static_cast<long double>(a) * b / c;
        EXPECT_LE(std::fabs(static_cast<long double>(out) - exact), 0.5L) << a << " " << b << " " << c;
    }
}

TEST(ScaledArithmetic, FractionBuilderKeepsBothPartsBelowTwoToThe31) {
    int32_t num = 0, den = 0;
    EXPECT_EQ(vgunmu(1, 1, 1, 1, 0, &num, &den), 0u);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 1);
    num = den = 77;
    // Both the numerator and the denominator are zero here, and the denominator decides; the
    // outputs keep their 77.
    EXPECT_EQ(vgunmu(0, 1, 0, 1, 0, &num, &den), VG_DIVIDE_BY_ZERO);
    EXPECT_EQ(num, 77);
    // A zero numerator gives 0 / 1, whatever the other factors are.
    EXPECT_EQ(vgunmu(0, 5, 3, 4, 2, &num, &den), 0u);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(den, 1);
    // 8192 drawing units per inch against 300 dots per inch and 2540ths of an inch.
    EXPECT_EQ(vgunmu(8192, 2540, -300, 1000, 3, &num, &den), 0u);
    EXPECT_LT(num, 0);
    EXPECT_NEAR(static_cast<double>(num) / den, -8192.0 * 2540 * 8 / 300000, 1e-6);
    // Wide products lose low bits on both sides alike.
    EXPECT_EQ(vgunmu(INT32_MAX, INT32_MAX, 1 << 20, 1 << 20, 0, &num, &den), 0u);
    const double wide = double{INT32_MAX} * INT32_MAX / (1LL << 40);
    EXPECT_NEAR(static_cast<double>(num) / den, wide, wide * 1e-3);
    // The 62-bit denominator has to be halved many times, which takes the numerator 1 to zero;
    // that is a valid result, unlike a zero denominator.
    EXPECT_EQ(vgunmu(1, 1, INT32_MAX, INT32_MAX, 0, &num, &den), 0u);
    EXPECT_EQ(num, 0);
    // A denominator halved away to nothing is reported, not divided by.
    EXPECT_EQ(vgunmu(INT32_MAX, INT32_MAX, 3, 1, 0, &num, &den), VG_TOO_LARGE);
}

TEST(ViewTransform, RectanglesConvertCornerByCorner) {
    // The width is the difference of the converted corners, 33 - 0 here, so rectangles that share
    // an edge still share it in the view.
    const vg_view_transform third{1, 3, 1, 3, 0, 0, 0};
    const vg_rect r{0, 0, 100, 100};
    vg_rect out;
    EXPECT_EQ(vgucrt(&third, &r, &out), 0u);
    EXPECT_EQ(out.width, 33);
    EXPECT_EQ(out.height, 33);
    const vg_rect shifted{50, 50, 100, 100}; // corners 17 and 50
    EXPECT_EQ(vgucrt(&third, &shifted, &out), 0u);
    EXPECT_EQ(out.x, 17);
    EXPECT_EQ(out.width, 33);

    // The first pair is the fraction for y, the second the one for x. With exponent 1, x is scaled
    // by 3/4 * 2 and y by 1/2 * 2, then 100 and -50 are added. -7 becomes -10.5 and rounds to -11,
    // so the exponent counts before the rounding.
    const vg_view_transform t{1, 2, 3, 4, 1, 100, -50};
    const vg_point points[2] = {{1000, 2000}, {-7, 9}};
    vg_point view[2];
    EXPECT_EQ(vgucpt(&t, points, view, 2), 0u);
    EXPECT_EQ(view[0].x, 1500 + 100);
    EXPECT_EQ(view[0].y, 2000 - 50);
    EXPECT_EQ(view[1].x, -11 + 100);
    EXPECT_EQ(view[1].y, 9 - 50);
    const vg_view_point back_in[1] = {{1600, 1950}};
    vg_point back[1];
    EXPECT_EQ(vgucpf(&t, back, back_in, 1), 0u);
    EXPECT_EQ(back[0].x, 1000);
    EXPECT_EQ(back[0].y, 2000);
    const vg_view_rect vr{100, -50, 1500, 2000};
    EXPECT_EQ(vgucrf(&t, &out, &vr), 0u);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.width, 1000);
    EXPECT_EQ(out.height, 2000);
}

TEST(ViewTransform, FailedPointsMergeTheStatusAndTheLoopGoesOn) {
    // The fourth value is the denominator for x, so x fails for both points while y still
    // converts; out[1].y shows that the loop reached the second point.
    const vg_view_transform zero_x{1, 1, 1, 0, 0, 10, 0};
    const vg_point points[2] = {{5, 6}, {7, 8}};
    vg_point out[2];
    EXPECT_EQ(vgucpt(&zero_x, points, out, 2), VG_DIVIDE_BY_ZERO | 0x20000000u);
    EXPECT_EQ(out[1].y, 8);
    vg_status merged = 0x5FFF0191u;
    vgehfk(&merged, 0xDFFF0001u);
    // The number 0191 of the first status survives, the high bits of both are combined, and
    // 0x20000000 is set as it was for the failed points.
    EXPECT_EQ(merged, 0xFFFF0191u);
    EXPECT_TRUE(vg_is_fatal(merged));
}

TEST(ViewTransform, ClampAndViewRange) {
    const vg_rect wide{-20000, 0, 40000, 10};
    vg_view_rect v;
    EXPECT_EQ(vguccp(&wide, &v), 0u);
    // The edges -20000 and 20000 are clamped to -16383 and 16382, and the width is taken from the
    // clamped edges: 16382 + 16383 = 32765.
    EXPECT_EQ(v.x, -16383);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.width, 32765);
    EXPECT_EQ(v.height, 10);

    const vg_view_transform identity{1, 1, 1, 1, 0, 0, 0};
    // The accepted range is -16384 to 16383 with both ends included, one wider at each end than
    // the clamp above.
    const vg_rect fits{0, 0, 16383, 10}, beyond{0, 0, 16384, 10}, left{-16384, -16384, 1, 1}, below{-16385, 0, 5, 5};
    EXPECT_TRUE(vgu_in_view_range(&identity, &fits));
    EXPECT_FALSE(vgu_in_view_range(&identity, &beyond));
    EXPECT_TRUE(vgu_in_view_range(&identity, &left));
    EXPECT_FALSE(vgu_in_view_range(&identity, &below));
}

TEST(ViewTransform, RatioScalingOfAPoint) {
    vg_point p{100, -30};
    // x is divided by 3 and y by 2: 33.3 rounds to 33.
    EXPECT_EQ(vgucsp(3, 2, 1, 1, &p), 0u);
    EXPECT_EQ(p.x, 33);
    EXPECT_EQ(p.y, -15);
}

TEST(ViewTransform, SnapClampsToTheAreaAndShowsTheBorderBeforeSnapping) {
    const vg_view_transform half{1, 2, 1, 2, 0, 0, 0};
    vg_snap_request s{};
    s.transform = &half;
    // At half scale this is the drawing point 6000, -40, which the area limits to 5000, 0.
    // Snapping comes after that, so the snapped x may lie beyond the area.
    s.view = {3000, -20};
    s.x_step_numerator = 300;
    s.x_step_denominator = 1;
    s.y_step_numerator = 250;
    s.y_step_denominator = 2; // steps of 125
    s.area_width = 5000;
    s.area_height = 4000;
    EXPECT_EQ(vgucsn(&s), 0u);
    EXPECT_TRUE(s.drawing_valid);
    EXPECT_EQ(s.view.x, 2500); // the border, before the snap
    EXPECT_EQ(s.view.y, 0);
    EXPECT_EQ(s.drawing.x, 5100); // 5000 / 300 = 16.7 steps, rounded to 17
    EXPECT_EQ(s.drawing.y, 0);

    // drawing_valid is still set from the first call, so this one starts from the drawing point:
    // 437 / 2 = 218.5 shows as 219, and 437 / 300 rounds to one step.
    s.drawing = {437, 190};
    EXPECT_EQ(vgucsn(&s), 0u);
    EXPECT_EQ(s.view.x, 219);
    EXPECT_EQ(s.drawing.x, 300);
    EXPECT_EQ(s.drawing.y, 250); // 1.52 steps of 125 round to 2
}

} // namespace
