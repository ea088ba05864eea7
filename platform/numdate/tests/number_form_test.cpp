// The NUMBER byte form: published vectors, integer conversions, negation, storing under a
// precision and scale, arithmetic edge cases and the default text form.
#include "numdate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace numdate;

namespace {

// Copies only the counted bytes: v[0] holds the count and the number follows it. Comparing such
// vectors checks length and contents together, and ignores whatever lies past the count in the
// buffer.
std::vector<uint8_t> bytes_of(const uint8_t *v)
{
    return std::vector<uint8_t>(v + 1, v + 1 + v[0]);
}

// Supplies the expected side of many checks below, which therefore compare two paths through the
// library. The literal bytes in PublishedByteVectors are what tie evnchn itself to a fixed form.
std::vector<uint8_t> from_text(const char *t)
{
    uint8_t v[EVN_VALUE_SIZE];
    evnchn(t, v, sizeof v);
    return bytes_of(v);
}

// Holds its buffer by value, so the pointer in Num("7").v lasts until the end of the full
// expression: long enough for one library call, but it must not be kept beyond that.
struct Num {
    uint8_t v[EVN_VALUE_SIZE];
    explicit Num(const char *t) { evnchn(t, v, sizeof v); }
    Num() { evn_set_zero(v); }
};

// A negative width asks evnnuc for the exponent form, so the buffer takes its absolute value. The
// '?' fill makes positions left unwritten show up in the result, and an all-blank field is
// returned whole.
std::string text_of(const uint8_t *v, int width = 60)
{
    std::string s(static_cast<size_t>(width < 0 ? -width : width), '?');
    evnnuc(v, s.data(), width);
    const size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? s : s.substr(b);
}

} // namespace

TEST(NumberForm, PublishedByteVectors)
{
    // Digits are base-100 pairs. 123.456 splits into 1, 23, 45, 60, each stored plus one (02 18 2E
    // 3D) after the exponent byte C2. The negative has exponent FF - C2 = 3D, each pair as 101
    // minus the digit (64 4E 38 29), then the terminator 66. Zero pairs at the end are dropped, so
    // 1200 is C2 0D.
    struct Case {
        const char *text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0", {0x80}},
        {"1", {0xC1, 0x02}},
        {"-1", {0x3E, 0x64, 0x66}},
        {"100", {0xC2, 0x02}},
        {"0.5", {0xC0, 0x33}},
        {"123.456", {0xC2, 0x02, 0x18, 0x2E, 0x3D}},
        {"-123.456", {0x3D, 0x64, 0x4E, 0x38, 0x29, 0x66}},
        {"1E200", {0xFF, 0x65}},
        {"-1E200", {0x00}},
        {"-0", {0x80}},
        {"   ", {0x80}},
        {"12abc", {0xC1, 0x0D}},
        {".05", {0xC0, 0x06}},
        {"0.0005", {0xBF, 0x06}},
        {"1200", {0xC2, 0x0D}},
        {"-100", {0x3D, 0x64, 0x66}},
        // Largest finite value and the smallest positive one keep their forms.
        {"9.9E125", {0xFF, 0x64}},
        {"9.99E125", {0xFF, 0x64, 0x5B}},
        {"1E-128", {0x81, 0x02}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(from_text(c.text), c.bytes) << c.text;
}

TEST(NumberForm, TextToNumberConsumesExactlyTheNumber)
{
    // Blanks on both sides count as consumed (" -1.5 " gives 6), while an exponent mark without
    // digits does not: "1E+" stops after the 1. Text with no digit in its mantissa is an error
    // that consumes 0.
    struct Case {
        const char *text;
        int status;
        size_t consumed;
    } cases[] = {
        {"12", EVN_OK, 2},        {" -1.5 ", EVN_OK, 6},   {"1e5", EVN_OK, 3},
        {"1E", EVN_OK, 1},        {"1E+", EVN_OK, 1},      {"12abc", EVN_OK, 2},
        {"+.5", EVN_OK, 3},       {"5.", EVN_OK, 2},       {"", EVN_VALUE_ERROR, 0},
        {"-", EVN_VALUE_ERROR, 0}, {".", EVN_VALUE_ERROR, 0}, {"abc", EVN_VALUE_ERROR, 0},
        {"1.2.3", EVN_OK, 3},     {"1 2", EVN_OK, 2},      {"e5", EVN_VALUE_ERROR, 0},
    };
    for (const auto &c : cases) {
        uint8_t v[EVN_VALUE_SIZE];
        // Starts at a value no case expects, so the error rows prove that 0 is really written.
        size_t consumed = 99;
        EXPECT_EQ(evn_from_text(c.text, std::strlen(c.text), v, &consumed), c.status) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    // An odd exponent on a text without integer digits still lands on the right value.
    EXPECT_EQ(from_text(".5E1"), from_text("5"));
    EXPECT_EQ(from_text("0.05E3"), from_text("50"));
    // Digits beyond the 38th round half away from zero.
    EXPECT_EQ(from_text("12345678901234567890123456789012345678.5"),
              from_text("12345678901234567890123456789012345679"));
}

TEST(NumberForm, IntegerConversions)
{
    int status = -1;
    EXPECT_EQ(evnnb4(Num("2147483647").v, &status), 2147483647);
    EXPECT_EQ(status, EVN_OK);
    EXPECT_EQ(evnnb4(Num("-2147483648").v, &status), INT32_MIN);
    EXPECT_EQ(status, EVN_OK);
    // One past INT32_MAX must be reported, not wrapped. A fraction is refused with the same
    // status, and infinity has a status of its own.
    evnnb4(Num("2147483648").v, &status);
    EXPECT_EQ(status, EVN_VALUE_ERROR);
    evnnb4(Num("12.5").v, &status);
    EXPECT_EQ(status, EVN_VALUE_ERROR);
    EXPECT_EQ(evnnb4(Num("-7").v, &status), -7);
    evnnb4(Num("1E200").v, &status);
    EXPECT_EQ(status, EVN_INFINITY_TO_INTEGER);
    // 1200 is held as the single pair 12, so the conversion has to put back the dropped zero pair
    // from the exponent.
    EXPECT_EQ(evnnb4(Num("1200").v, &status), 1200);

    // Unlike evnnb4, this one cuts the fraction toward zero and returns 0 for infinity instead of
    // reporting a status.
    EXPECT_EQ(evn_to_integer_truncated(Num("-12.9").v), -12);
    EXPECT_EQ(evn_to_integer_truncated(Num("0.99").v), 0);
    EXPECT_EQ(evn_to_integer_truncated(Num("1E200").v), 0);
    EXPECT_EQ(evn_to_integer_truncated(Num("1230000").v), 1230000);

    struct Case {
        int32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, {0x80}}, {-1, {0x3E, 0x64, 0x66}}, {100, {0xC2, 0x02}},
                 {-100, {0x3D, 0x64, 0x66}}, {1200, {0xC2, 0x0D}}};
    for (const auto &c : cases) {
        uint8_t v[EVN_VALUE_SIZE];
        evn_from_integer(&c.value, 4, v, nullptr);
        EXPECT_EQ(bytes_of(v), c.bytes) << c.value;
        // With a length pointer the bytes start at raw[0] and the count goes to len; with nullptr
        // the count is stored in front, in v[0]. Both layouts must carry the same bytes.
        uint8_t raw[EVN_VALUE_SIZE], len = 0;
        evn_from_integer(&c.value, 4, raw, &len);
        EXPECT_EQ(std::vector<uint8_t>(raw, raw + len), c.bytes);
    }
    // INT32_MIN has no positive counterpart in 32 bits, so taking its magnitude by negating an
    // int32_t would overflow.
    const int32_t most_negative = INT32_MIN;
    uint8_t v[EVN_VALUE_SIZE];
    evn_from_integer(&most_negative, 4, v, nullptr);
    EXPECT_EQ(bytes_of(v), from_text("-2147483648"));
    const uint8_t counted[] = {3, 0xFF, 0xFF, 0x85};  // width 0: 3 big-endian bytes, -123
    evn_from_integer(counted, 0, v, nullptr);
    EXPECT_EQ(bytes_of(v), from_text("-123"));
    // A width of 1 is read as unsigned: the same byte taken as signed would be -56.
    const uint8_t ub = 200;
    evn_from_integer(&ub, 1, v, nullptr);
    EXPECT_EQ(bytes_of(v), from_text("200"));
}

TEST(NumberForm, NegateFractionScale)
{
    Num zero("0");
    evnneg(zero.v);
    EXPECT_EQ(bytes_of(zero.v), std::vector<uint8_t>{0x80});
    Num x("-123.456");
    const auto before = bytes_of(x.v);
    evnneg(x.v);
    EXPECT_EQ(bytes_of(x.v), from_text("123.456"));
    // Negating twice must restore the exact bytes, including the terminator that only the negative
    // form carries here.
    evnneg(x.v);
    EXPECT_EQ(bytes_of(x.v), before);

    uint8_t f[EVN_VALUE_SIZE];
    evn_fraction(Num("-123.456").v, f);
    EXPECT_EQ(bytes_of(f), from_text("-.456"));
    evn_fraction(Num("0.25").v, f);
    EXPECT_EQ(bytes_of(f), from_text("0.25"));
    evn_fraction(Num("1200").v, f);
    EXPECT_EQ(bytes_of(f), from_text("0"));

    // The scale counts decimal places up to the last nonzero digit, not whole pairs: 12.5 ends in
    // the pair 50 yet has scale 1. Zeros left of the point make it negative, as for 100.
    EXPECT_EQ(evn_scale(Num("12.5").v), 1);
    EXPECT_EQ(evn_scale(Num("100").v), -2);
    EXPECT_EQ(evn_scale(Num("0.25").v), 2);
    EXPECT_EQ(evn_scale(Num("-3.14159").v), 5);
}

TEST(NumberStore, RoundsUnderPrecisionAndScale)
{
    // Precision is checked after rounding: 999.5 under (3, 0) becomes 1000, four digits, and is
    // refused, while 999.4 fits. A negative scale rounds left of the point, so 1250 at -2 gives
    // 1300. With round false the extra digits are cut toward zero for both signs.
    struct Case {
        int p, s;
        const char *in;
        const char *out;  // nullptr: 6502
        bool round;
    } cases[] = {
        {5, 2, "3.14159", "3.14", true},   {5, 2, "2.675", "2.68", true},
        {5, 2, "-2.675", "-2.68", true},   {3, 0, "999.4", "999", true},
        {3, 0, "999.5", nullptr, true},    {4, 1, "0.04", "0", true},
        {4, 1, "0.05", "0.1", true},       {6, -2, "1249", "1200", true},
        {6, -2, "1250", "1300", true},     {5, 1, "3.15", "3.2", true},
        {4, 2, "0.005", "0.01", true},     {5, 2, "2.679", "2.67", false},
        {5, 2, "-2.679", "-2.67", false},  {2, 0, "100", nullptr, true},
        {0, 0, "1E200", "1E200", true},    {5, 2, "1E200", nullptr, true},
        {5, 2, "-1E200", "0", true},       {44, 0, "2.5", "3", true},
        {44, 0, "-2.5", "-3", true},       {44, 3, "1.0005", "1.001", true},
        {44, -1, "5", "10", true},         {10, 4, "0.00004", "0", true},
        {10, 4, "0.00005", "0.0001", true}, {38, 0, "9.5", "10", true},
    };
    for (const auto &c : cases) {
        evn_storage st;
        // 5 is neither the 0 of a stored value nor the -1 of a null, so the checks can tell an
        // untouched indicator from a written one.
        st.indicator = 5;
        const int status = evnsto(Num(c.in).v, evn_constraint(c.p, c.s), &st, false, c.round);
        if (!c.out) {
            EXPECT_EQ(status, EVN_VALUE_ERROR) << c.in;
            EXPECT_EQ(st.indicator, 5) << "storage unchanged";
            continue;
        }
        EXPECT_EQ(status, EVN_OK) << c.in;
        EXPECT_EQ(st.indicator, 0);
        EXPECT_EQ(bytes_of(st.value), from_text(c.out)) << c.p << "," << c.s << " " << c.in;
    }
    evn_storage st;
    // With the null flag set no value is needed, so nullptr is accepted and only the indicator is
    // checked.
    EXPECT_EQ(evnsto(nullptr, 0, &st, true, true), EVN_OK);
    EXPECT_EQ(st.indicator, -1);
    // evnstu takes the length apart from the bytes, so raw has no count in front.
    const uint8_t raw[] = {0xC2, 0x02, 0x18, 0x2E, 0x3D};
    EXPECT_EQ(evnstu(5, raw, evn_constraint(5, 1), &st, false, true), EVN_OK);
    EXPECT_EQ(bytes_of(st.value), from_text("123.5"));
}

TEST(NumberArithmetic, ZeroRoundingAndTheEdgesOfTheRange)
{
    uint8_t r[EVN_VALUE_SIZE];
    evnadd(Num("1").v, Num("-1").v, r);
    EXPECT_EQ(bytes_of(r), std::vector<uint8_t>{0x80});
    evnsub(Num("5").v, Num("5").v, r);
    EXPECT_EQ(bytes_of(r), std::vector<uint8_t>{0x80});
    EXPECT_EQ(evndiv(Num("1").v, Num("3").v, r), EVN_OK);
    EXPECT_EQ(text_of(r), "." + std::string(38, '3'));
    evndiv(Num("2").v, Num("3").v, r);
    EXPECT_EQ(bytes_of(r), from_text(".66666666666666666666666666666666666667"));
    evnmul(Num("1E100").v, Num("1E100").v, r);
    EXPECT_EQ(bytes_of(r), (std::vector<uint8_t>{0xFF, 0x65}));
    // A product too small for the form becomes zero, whereas one too large becomes infinity, as in
    // the product before it.
    evnmul(Num("1E-100").v, Num("1E-100").v, r);
    EXPECT_EQ(bytes_of(r), std::vector<uint8_t>{0x80});
    // A product whose first base-100 digit comes out 0 is still in range: 2E124 * 5 = 1E125.
    evnmul(Num("2E124").v, Num("5").v, r);
    EXPECT_EQ(bytes_of(r), from_text("1E125"));
    // 1E-50 lies far below the last digit kept beside 1, so the sum is exactly 1.
    evnadd(Num("1").v, Num("1E-50").v, r);
    EXPECT_EQ(bytes_of(r), from_text("1"));
    // The 0x42 marks the result buffer: a division by zero must return its status without writing
    // there.
    uint8_t untouched[EVN_VALUE_SIZE] = {1, 0x42};
    EXPECT_EQ(evndiv(Num("7").v, Num("0").v, untouched), EVN_DIVIDE_BY_ZERO);
    EXPECT_EQ(untouched[1], 0x42);
    // 9.9E125 already has the highest exponent byte, FF, with first pair 99. The carry from 198
    // would need another pair in front, so the sum becomes infinity.
    evnadd(Num("9.9E125").v, Num("9.9E125").v, r);
    EXPECT_TRUE(evn_is_infinity(r));
    evnsub(Num("-9.9E125").v, Num("9.9E125").v, r);
    EXPECT_EQ(bytes_of(r), std::vector<uint8_t>{0x00});
    // The terminator keeps this order bytewise: -1.5 is 3E 64 33 66 and -1 is 3E 64 66, and 33
    // sorts below 66.
    EXPECT_LT(evncmp(Num("-1.5").v, Num("-1").v), 0);
    EXPECT_LT(evncmp(Num("-1E200").v, Num("-1E100").v), 0);
    EXPECT_GT(evncmp(Num("1E200").v, Num("9.9E125").v), 0);
    EXPECT_EQ(evncmp(Num("0").v, Num("-0").v), 0);
}

TEST(NumberText, DefaultFormInAField)
{
    // A positive width first gives up decimals (123.6 in 3 gives 124), then turns to an exponent,
    // then fills with stars: 999.6 rounds to 1000, which no longer fits in 3. The value 0.00000001
    // takes the exponent form in 12 columns although its plain digits would fit.
    struct Case {
        const char *in;
        int width;
        const char *out;
    } cases[] = {
        {"123.456", 10, "   123.456"}, {"-0.5", 5, "  -.5"},     {"12345678", 7, "1.2E+07"},
        {"12345678", 5, "*****"},      {"0", 3, "  0"},          {"1234567", -12, "1.234567E+06"},
        {"-5", 1, "*"},                {"1E200", 3, "  ~"},      {"-1E200", 3, " -~"},
        {"0", -6, " 0E+00"},           {"123.4", 3, "123"},      {"123.6", 3, "124"},
        {"999.6", 3, "***"},           {"0.000001", 9, "  .000001"}, {"0.0000001", 9, " .0000001"},
        {"0.00000001", 12, "1.000000E-08"},
        {"2.5", 1, "3"},               {"100", 4, " 100"},       {"-1.05", 6, " -1.05"},
        {"99.96", 4, " 100"},          {"1", 0, ""},
    };
    for (const auto &c : cases) {
        const int w = c.width < 0 ? -c.width : c.width;
        std::string s(static_cast<size_t>(w), '?');
        evnnuc(Num(c.in).v, s.data(), c.width);
        EXPECT_EQ(s, c.out) << c.in << " width " << c.width;
    }
}

TEST(NumberForm, DamagedLengthByteStaysInsideTheValue)
{
    // A length byte above 21 (from outside) is read as 21, never past the 22-byte value.
    uint8_t a[EVN_VALUE_SIZE], b[EVN_VALUE_SIZE];
    // Equal fill bytes leave the length byte as the only difference between a and b.
    std::memset(a, 0x02, sizeof a);
    std::memset(b, 0x02, sizeof b);
    a[0] = 250;
    a[1] = 0xC1;
    b[0] = 21;
    b[1] = 0xC1;
    EXPECT_EQ(evncmp(a, b), 0);
    EXPECT_EQ(evn_significant_length(a), 21);
    uint8_t f[EVN_VALUE_SIZE];
    a[1] = 0xB0;  // below 1: copied unchanged, bounded
    evn_fraction(a, f);
    EXPECT_EQ(f[0], 21);
    evnneg(a);
    EXPECT_LE(a[0], 21);
}

TEST(NumberArithmetic, DamagedDigitsCountAsTheirClampedValue)
{
    // Digit bytes out of range (from outside) are read clamped: 00 81 D3 gives the digits
    // 0, 99, 99, and the leading 0 is dropped. The arithmetic must see exactly that value
    // (a divide once saw stray digits here and divided by zero).
    const uint8_t damaged[EVN_VALUE_SIZE] = {4, 0x89, 0x00, 0x81, 0xD3};
    // The same value in proper form: dropping the leading 0 pair lowers the exponent byte from
    // 0x89 to 0x88 and the length from 4 to 3, and each 99 is stored as 100.
    const uint8_t clean[EVN_VALUE_SIZE] = {3, 0x88, 100, 100};
    const Num seven("7");
    uint8_t got[EVN_VALUE_SIZE], want[EVN_VALUE_SIZE];
    ASSERT_EQ(evndiv(seven.v, damaged, got), EVN_OK);
    ASSERT_EQ(evndiv(seven.v, clean, want), EVN_OK);
    EXPECT_EQ(bytes_of(got), bytes_of(want));
    // Here both operands are damaged, so each side of the product must be clamped.
    evnmul(damaged, damaged, got);
    evnmul(clean, clean, want);
    EXPECT_EQ(bytes_of(got), bytes_of(want));
    evnadd(damaged, seven.v, got);
    evnadd(clean, seven.v, want);
    EXPECT_EQ(bytes_of(got), bytes_of(want));
}

TEST(NumberStore, TwentyDigitValueFromOutsideStoresInsideItsBuffer)
{
    // 21 bytes: a negative exponent byte and 20 digits without a terminator.
    uint8_t v[EVN_VALUE_SIZE];
    // With the count, the exponent and 20 digits, all 22 bytes are in use and a terminator has no
    // room. Each 0x2D is the digit 101 - 45 = 56, so the value is -5656.5656..., and scale 0 makes
    // the store round it.
    v[0] = 21;
    v[1] = 0x3D;
    for (int i = 2; i <= 21; ++i)
        v[i] = 0x2D;
    evn_storage st;
    EXPECT_EQ(evnsto(v, evn_constraint(38, 0), &st, false, true), EVN_OK);
    EXPECT_LE(st.value[0], 21);
    EXPECT_TRUE(evn_is_negative(st.value));
}
