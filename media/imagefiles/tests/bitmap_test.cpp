// The bilevel bitmap operations over memory sources and sinks: the output size chosen by the
// flags, the columns and rows that come from the larger source, and refused kinds.
#include "image_test_support.h"

using namespace imtest;

namespace {

// Fills the image with bits from a linear congruential generator. The same size and seed give the
// same picture, so a failure can be repeated. The top byte is used because the low bits of such a
// generator repeat after a short period.
memimg::Image bitmap(int w, int h, uint32_t seed)
{
    memimg::Image im(UI_IM_BILEVEL, w, h);
    for (auto &b : im.pixels) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return im;
}

class Bitmaps : public ImageFiles {};

TEST_F(Bitmaps, OperationsCombineBitsAndSizeTheOutputByTheFlags)
{
    using Fn = int (*)(ut_context *, ui_image_source *, ui_image_source *, const ui_image_rect *,
                       const ui_image_rect *, uint32_t, ui_image_sink **);
    // Pairs each library call with the same operation on single bits. Here a comes from A and b
    // from B, which matters for the subtraction; !b serves as the complement because bits are 0 or
    // 1.
    const struct {
        Fn fn;
        int (*bit)(int, int);
    } ops[] = {
        {mmboadd, [](int a, int b) { return a | b; }},
        {mmbosub, [](int a, int b) { return a & !b; }},
        {mmboand, [](int a, int b) { return a & b; }},
        {mmboxor, [](int a, int b) { return a ^ b; }},
    };
    for (const auto &op : ops) {
        // 16 x 6 A and 20 x 9 B under flag 8: 20 x 9 rows, the last 4 columns and 3 rows from B.
        memimg::Source a, b;
        a.image = bitmap(16, 6, 1);
        b.image = bitmap(20, 9, 2);
        a.make(cx);
        b.make(cx);
        memimg::Sink k;
        k.make(cx);
        ASSERT_EQ(op.fn(cx, a.source, b.source, nullptr, nullptr, MMBO_SIZE_B, &k.sink), 0);
        memimg::Image out = k.image();
        ASSERT_EQ(out.width, 20);
        ASSERT_EQ(out.height, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 20; ++x) {
                // Where A has no pixel, B's bit must come through untouched, whatever the
                // operation. This shows best with AND: if the missing part of A were taken as
                // zeros, columns 16 to 19 would come out clear.
                int want = (x < 16 && y < 6) ? op.bit(a.image.bit(x, y), b.image.bit(x, y)) : b.image.bit(x, y);
                ASSERT_EQ(out.bit(x, y), want) << x << "," << y;
            }
        uiimkd(cx, k.sink);
        uiimsd(cx, a.source);
        uiimsd(cx, b.source);
    }

    // Flag 16 takes the smaller width and height: 10 x 5 and 8 x 8 give 8 x 5.
    memimg::Source a, b;
    a.image = bitmap(10, 5, 3);
    b.image = bitmap(8, 8, 3);
    a.make(cx);
    b.make(cx);
    memimg::Sink k;
    k.make(cx);
    ASSERT_EQ(mmboand(cx, a.source, b.source, nullptr, nullptr, MMBO_SIZE_SMALLER, &k.sink), 0);
    EXPECT_EQ(k.width, 8);
    EXPECT_EQ(k.rows.size(), 5u);
    uiimkd(cx, k.sink);
    uiimsd(cx, a.source);
    uiimsd(cx, b.source);
}

// With equal sizes and flags 0, every bit becomes a & !a, which is 0. The width of 13 leaves three
// spare bits in the second byte of a row; the loops stop at column 12 and do not look at them.
TEST_F(Bitmaps, SubtractingAnImageFromItselfClearsItAndGreyIsRefused)
{
    memimg::Source a, b;
    a.image = bitmap(13, 4, 9);
    b.image = a.image;
    a.make(cx);
    b.make(cx);
    memimg::Sink k;
    k.make(cx);
    ASSERT_EQ(mmbosub(cx, a.source, b.source, nullptr, nullptr, 0, &k.sink), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(k.image().bit(x, y), 0);

    // The complement of a rectangle.
    memimg::Sink c;
    c.make(cx);
    // Columns 3 to 9 cross a byte boundary, so the result has to be shifted and joined from two
    // bytes. Output pixel (0, 0) is the complement of the source's (3, 1).
    const ui_image_rect r{3, 1, 7, 2};
    ASSERT_EQ(mmbocmp(cx, a.source, &r, MMBO_RECT_A, &c.sink), 0);
    ASSERT_EQ(c.rows.size(), 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(c.image().bit(x, y), !a.image.bit(3 + x, 1 + y));

    memimg::Source g;
    g.image = memimg::Image(UI_IM_GREY, 4, 4);
    g.make(cx);
    memimg::Sink none;
    none.make(cx);
    // Grey is refused as the second operand here and as the single source below, both with 103.
    EXPECT_EQ(mmboxor(cx, a.source, g.source, nullptr, nullptr, 0, &none.sink), 103);
    EXPECT_EQ(mmbocmp(cx, g.source, nullptr, 0, &none.sink), 103);
    EXPECT_TRUE(none.rows.empty());
    // The refusal must come before the sink is started, not just before the first row.
    EXPECT_EQ(none.log.find("start"), std::string::npos);
    for (auto *s : {k.sink, c.sink, none.sink})
        uiimkd(cx, s);
    for (auto *s : {a.source, b.source, g.source})
        uiimsd(cx, s);
}

} // namespace
