// The CGM value getters against the encoding's vectors: fixed and floating reals, the four real
// precisions, long strings, direct colours over COLOUR VALUE EXTENT, and integer widths.
#include <cmath>
#include <cstring>

#include "stream_fixture.h"

using EncodingValues = StreamTest;

// Form 1 adds a signed whole part to an unsigned fraction: FF FF 80 00 is -1 + 0x8000/65536 =
// -0.5, and the 32-bit pair gives -2 + 0.25 = -1.75. Form 0 is IEEE floating point, where NaN is
// refused but infinities turn finite: plus infinity in 32 bits gives 2147483647, minus infinity in
// 64 bits gives -2^64.
TEST_F(EncodingValues, RealsByFormAndWidth) {
    struct {
        std::vector<uint8_t> bytes;
        uint8_t form, whole, fraction;
        vg_status status;
        double value;
    } cases[] = {
        {{0xFF, 0xFF, 0x80, 0x00}, 1, 16, 16, 0, -0.5},
        {{0x00, 0x01, 0x80, 0x00}, 1, 16, 16, 0, 1.5},
        {{0xFF, 0xFF, 0xFF, 0xFE, 0x40, 0x00, 0x00, 0x00}, 1, 32, 32, 0, -1.75},
        {{0xC0, 0x00, 0x00, 0x00}, 0, 9, 23, 0, -2.0},
        {{0x3F, 0x80, 0x00, 0x00}, 0, 9, 23, 0, 1.0},
        {{0x00, 0x00, 0x00, 0x00}, 0, 9, 23, 0, 0.0},
        {{0x00, 0x00, 0x00, 0x01}, 0, 9, 23, 0, std::ldexp(1.0, -149)},
        {{0x7F, 0xC0, 0x00, 0x00}, 0, 9, 23, VGB_NOT_A_NUMBER, 0.0},
        {{0x7F, 0x80, 0x00, 0x00}, 0, 9, 23, 0, 2147483647.0},
        {{0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, 0, 12, 52, 0, 3.141592653589793},
        {{0xFF, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 12, 52, 0, -std::ldexp(1.0, 64)},
        {{0x00, 0x01}, 1, 16, 16, VGB_DATA_ENDED, 0.0},
        {{0x00, 0x01, 0x00, 0x00}, 0, 9, 24, VGB_BAD_PRECISION, 0.0},
    };
    for (const auto &c : cases) {
        vgub_stream *s = open_bytes(c.bytes);
        ASSERT_NE(s, nullptr);
        double v = 0.0;
        // Unary plus makes the uint8_t an int, so the message shows a number and not a character.
        EXPECT_EQ(vgbgr(s, c.form, c.whole, c.fraction, &v), c.status) << +c.form << " " << +c.whole;
        if (c.status == 0) {
            EXPECT_DOUBLE_EQ(v, c.value) << +c.form << " " << +c.whole;
        }
        EXPECT_EQ(vgubcl(s), 0u);
    }
}

// The element is three big-endian 16-bit words, judged as a set: 9 goes with 23 but not 24, 16
// with 16 but not 32. Form 0x0101 would pass as 1 if it were cut to its low octet before the
// check.
TEST_F(EncodingValues, OnlyTheFourRealPrecisionsAreTaken) {
    struct {
        std::vector<uint8_t> bytes;
        vg_status status;
    } cases[] = {
        {{0, 1, 0, 16, 0, 16}, 0}, {{0, 1, 0, 32, 0, 32}, 0}, {{0, 0, 0, 9, 0, 23}, 0},
        {{0, 0, 0, 12, 0, 52}, 0}, {{0, 0, 0, 9, 0, 24}, VGB_BAD_PRECISION},
        {{0, 1, 0, 16, 0, 32}, VGB_BAD_PRECISION}, {{0x01, 0x01, 0, 16, 0, 16}, VGB_BAD_PRECISION},
        {{0, 1, 0, 16}, VGB_DATA_ENDED},
    };
    for (const auto &c : cases) {
        vgb_encoding e;
        vgb_encoding_defaults(&e);
        vgub_stream *s = open_bytes(c.bytes);
        ASSERT_NE(s, nullptr);
        uint8_t form = 1, whole = 16, fraction = 16;
        EXPECT_EQ(vgbgrp(s, &e, &form, &whole, &fraction), c.status);
        if (c.status == 0) {
            EXPECT_EQ(form, c.bytes[1]);
            EXPECT_EQ(whole, c.bytes[3]);
            EXPECT_EQ(fraction, c.bytes[5]);
        } else {
            // A refusal leaves all three outputs alone: the row with 0, 9, 24 would fail here if
            // words were stored before the check.
            EXPECT_EQ(form, 1);
            EXPECT_EQ(whole, 16);
            EXPECT_EQ(fraction, 16);
        }
        EXPECT_EQ(vgubcl(s), 0u);
    }
}

// The octets are taken as 1, 2, 3 and 4, leaving one. FF FE and FF FF FE both give -2, the sign
// being extended from the top bit of the width read.
TEST_F(EncodingValues, IntegersOfOneToFourOctets) {
    vgub_stream *s = open_bytes({0x80, 0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0xFF, 0x01});
    ASSERT_NE(s, nullptr);
    int32_t i = 0;
    uint32_t u = 0;
    EXPECT_EQ(vgbgi(s, 1, &i), 0u);
    EXPECT_EQ(i, -128);
    EXPECT_EQ(vgbgi(s, 2, &i), 0u);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(vgbgi(s, 3, &i), 0u);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(vgbgu(s, 4, &u), 0u);
    EXPECT_EQ(u, 0x7FFFFFFFu);
    // One octet is left, yet a width of 5 gives the precision error and not the end of data: the
    // width is judged first.
    EXPECT_EQ(vgbgi(s, 5, &i), VGB_BAD_PRECISION);
    EXPECT_EQ(vgbgu(s, 0, &u), VGB_BAD_PRECISION);
    EXPECT_EQ(vgbgu(s, 2, &u), VGB_DATA_ENDED);
    EXPECT_EQ(vgubcl(s), 0u);
}

// A first octet of 255 announces a 16-bit count. 0x8003 stands for 3 octets: its top bit is not
// counted, or the length would be 32771.
TEST_F(EncodingValues, StringsShortLongAndEmpty) {
    vgub_stream *s = open_bytes({3, 'a', 'b', 'c', 255, 0x80, 0x03, 'x', 'y', 'z', 0, 9, 'q'});
    ASSERT_NE(s, nullptr);
    char *text = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(vgbgstr(s, &text, &length), 0u);
    EXPECT_EQ(std::string(text, length), "abc");
    // The caller owns the text and must release it before the next call overwrites the pointer.
    ctx.release(ctx.user_data, text);
    EXPECT_EQ(vgbgstr(s, &text, &length), 0u);
    EXPECT_EQ(std::string(text, length), "xyz");
    ctx.release(ctx.user_data, text);
    EXPECT_EQ(vgbgstr(s, &text, &length), 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
    // A count beyond the data allocates nothing and reports the end inside the element.
    EXPECT_EQ(vgbgstr(s, &text, &length), VGB_DATA_ENDED);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(vgubcl(s), 0u);
}

// A component becomes value * 65535 / range, so 51 of 255 gives 13107. 200 of 100 would give
// 131070, more than 16 bits hold, and stops at 65535.
TEST_F(EncodingValues, DirectColoursScaleByTheColourValueExtent) {
    struct {
        std::vector<uint8_t> bytes;
        uint8_t precision;
        int32_t range;
        uint16_t red, green, blue;
    } cases[] = {
        {{255, 0, 51}, 1, 255, 65535, 0, 13107},
        {{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00}, 2, 65535, 65535, 0, 32768},
        {{200, 100, 0}, 1, 100, 65535, 65535, 0}, // beyond the range: full intensity
        {{10, 20, 30}, 1, 0, 0, 0, 0},            // an empty range gives none
    };
    for (const auto &c : cases) {
        vgb_encoding e;
        vgb_encoding_defaults(&e);
        e.colour_precision = c.precision;
        e.red_range = e.green_range = e.blue_range = c.range;
        vgub_stream *s = open_bytes(c.bytes);
        ASSERT_NE(s, nullptr);
        vgb_colour colour{};
        EXPECT_EQ(vgbgco(s, &e, &colour), 0u);
        EXPECT_EQ(colour.kind, 2);
        EXPECT_EQ(colour.red, c.red);
        EXPECT_EQ(colour.green, c.green);
        EXPECT_EQ(colour.blue, c.blue);
        EXPECT_EQ(vgubcl(s), 0u);
    }
}

// The third argument picks the raw value or a length: raw FF FD stays -3 whatever the scale, while
// 3 as a length is 3 * 2.5 = 7.5, cut to 7.
TEST_F(EncodingValues, VdcValuesRawAndAsLengths) {
    vgb_encoding e;
    vgb_encoding_defaults(&e);
    e.scale = 2.5;
    vgub_stream *s = open_bytes({0xFF, 0xFD, 0x00, 0x03, 0x00, 0x01, 0x80, 0x00});
    ASSERT_NE(s, nullptr);
    double v = 0;
    EXPECT_EQ(vgbgvdc(s, &e, 0, &v), 0u);
    EXPECT_EQ(v, -3.0);
    EXPECT_EQ(vgbgvdc(s, &e, 1, &v), 0u);
    EXPECT_EQ(v, 7.0);
    // The type is looked up on each read: the last four octets are now the real 1.5, scaled to
    // 3.75 and cut to 3.
    e.vdc_type = 1;
    EXPECT_EQ(vgbgvdc(s, &e, 1, &v), 0u);
    EXPECT_EQ(v, 3.0);
    EXPECT_EQ(vgubcl(s), 0u);
}
