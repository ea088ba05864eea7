// NUMBER and DATE forms, external-type conversions and format masks.
#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "masks.h"
#include "value_convert.h"

namespace {

// Pins down the value conversions in both directions: decimal text to NUMBER bytes and back, dates
// as seven bytes and as text, cells written into fetch slots, and bind buffers read into values.
// Literal encodings are fixed first, and the later tests then use number_from_text as the
// reference for what cell_to_external must write. Random inputs come from generators with constant
// seeds, so a failing value turns up again on the next run. Where a shortcut exists beside the
// general conversion, both run on the same cell and their whole buffers are compared.
std::vector<int> number_bytes(const char *text) {
    unsigned char b[22];
    int n = 0;
    EXPECT_EQ(upi::number_from_text(text, b, &n), 0) << text;
    return std::vector<int>(b, b + n);
}

// The form is an exponent byte followed by base-100 digits. A positive number stores each digit
// plus one; a negative one stores 101 minus the digit, inverts the exponent byte and ends in 102.
TEST(NumberForm, KnownEncodingsAndRoundTrips) {
    EXPECT_EQ(number_bytes("0"), (std::vector<int>{0x80}));
    EXPECT_EQ(number_bytes("1"), (std::vector<int>{0xC1, 2}));
    EXPECT_EQ(number_bytes("100"), (std::vector<int>{0xC2, 2}));
    // The pairs 1, 23 and 45 are stored as 2, 24 and 46. The exponent byte is 0xC2 because two
    // pairs stand before the decimal point; with one pair it is 0xC1.
    EXPECT_EQ(number_bytes("123.45"), (std::vector<int>{0xC2, 2, 24, 46}));
    EXPECT_EQ(number_bytes("0.5"), (std::vector<int>{0xC0, 51}));
    EXPECT_EQ(number_bytes("-1"), (std::vector<int>{0x3E, 100, 102}));
    // The same digits as 123.45, mirrored: 101-1=100, 101-23=78, 101-45=56, then the closing 102.
    // 0x3D is 0xC2 with its bits inverted.
    EXPECT_EQ(number_bytes("-123.45"), (std::vector<int>{0x3D, 100, 78, 56, 102}));
    for (const char *t : {"0", "1", "-1", "99", "100", "123.45", "-0.001", "1e20", "12345678901234567890123456789012345678",
                          "0.000000000000000000000000000123", "-987654321.123456789"}) {
        unsigned char b[22];
        int n;
        ASSERT_EQ(upi::number_from_text(t, b, &n), 0);
        // The 38-digit input takes 19 pairs and the exponent byte, 20 in all; a negative number of
        // that length would need the closing 102 as well, which makes 21.
        EXPECT_LE(n, 21);
        std::string back;
        ASSERT_EQ(upi::number_to_text(b, n, back), 0);
        unsigned char b2[22];
        int n2;
        // The second encoding is compared by bytes, not by text, so number_to_text may spell 1e20
        // differently from the input as long as the value survives.
        ASSERT_EQ(upi::number_from_text(back, b2, &n2), 0);
        EXPECT_EQ(n, n2) << t << " -> " << back;
        EXPECT_EQ(std::memcmp(b, b2, static_cast<size_t>(n)), 0) << t << " -> " << back;
    }
    std::string s;
    unsigned char b[22];
    int n;
    upi::number_from_text("-123.45", b, &n);
    upi::number_to_text(b, n, s);
    EXPECT_EQ(s, "-123.45");
    // Malformed and empty texts share error 1722, while a well-formed number beyond the range of
    // the form gives 1426.
    EXPECT_EQ(upi::number_from_text("12a", b, &n), 1722);
    EXPECT_EQ(upi::number_from_text("", b, &n), 1722);
    EXPECT_EQ(upi::number_from_text("1e300", b, &n), 1426);
}

TEST(DateForm, SevenBytesAndTexts) {
    upi::DateTime dt{1999, 12, 31, 23, 59, 58};
    unsigned char b[7];
    upi::date_to_bytes(dt, b);
    // Century and year of century are stored plus 100 (19 gives 119, 99 gives 199), month and day
    // as they are, and hour, minute and second plus one, so midnight holds no zero byte.
    const unsigned char want[7] = {119, 199, 12, 31, 24, 60, 59};
    EXPECT_EQ(std::memcmp(b, want, 7), 0);
    upi::DateTime back;
    ASSERT_TRUE(upi::date_from_bytes(b, back));
    EXPECT_EQ(upi::iso_datetime(back), "1999-12-31 23:59:58");
    EXPECT_EQ(upi::default_date_text(back), "31-DEC-99");
    EXPECT_FALSE(upi::parse_datetime("1999-13-01", back));
}

TEST(NumberMask, Formats) {
    // The extra blank in front is the place of the sign, which a negative number would fill with
    // its minus.
    EXPECT_EQ(upi::format_number("1234.5", "9,999.99"), " 1,234.50");
    // FM drops the padding, and the two places after the point cut the digits to 3.14.
    EXPECT_EQ(upi::format_number("-3.14159", "FM990.00"), "-3.14");
    EXPECT_EQ(upi::format_number("0.5", "0.9"), " 0.5");
    // Five digits do not fit three places, so the result is filled with # over the mask's width
    // plus the sign place, four characters.
    EXPECT_EQ(upi::format_number("12345", "999"), "####");
}

TEST(ExternalTypes, CellsToSlotsAndBack) {
    upi::Cell c;
    c.kind = upi::Cell::integer;
    c.i = 300;
    unsigned char slot[32];
    int len, full;
    EXPECT_EQ(upi::cell_to_external(c, 2, slot, 1, 3, &len, &full), 1426);  // 300 does not fit one byte
    EXPECT_EQ(upi::cell_to_external(c, 2, slot, 2, 3, &len, &full), 0);
    // Low byte first: 300 is 44 + 256, so the slot holds 44 and then 1.
    EXPECT_EQ(slot[0] | slot[1] << 8, 300);
    // An external type the conversion does not know is refused with 932.
    EXPECT_EQ(upi::cell_to_external(c, 2, slot, 4, 99, &len, &full), 932);
    // A real that is no number fits no integer.
    upi::Cell nan;
    nan.kind = upi::Cell::real;
    nan.d = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(upi::cell_to_external(nan, 2, slot, 8, 3, &len, &full), 1426);
    upi::Value v;
    // Reads the 300 stored above, so this also relies on the two refused calls in between leaving
    // the slot's first bytes untouched.
    EXPECT_EQ(upi::value_from_external(slot, 2, 68, v), 0);
    EXPECT_EQ(v.i, 300);
    EXPECT_EQ(upi::value_from_external("", 0, 1, v), 0);
    EXPECT_EQ(v.kind, upi::Value::null);  // an empty text binds null
    // Type 9 starts with a two-byte count, low byte first: 3, then the three characters, five
    // bytes in all.
    const char var[] = {3, 0, 'a', 'b', 'c'};
    ASSERT_EQ(upi::value_from_external(var, 5, 9, v), 0);
    EXPECT_EQ(v.s, "abc");
    // Blanks around the digits are dropped before the value is kept as text.
    EXPECT_EQ(upi::value_from_external(" 42.5 ", 6, 91, v), 0);
    EXPECT_EQ(v.s, "42.5");
}

// A length-prefixed value whose count claims more than the caller's buffer holds is read no
// further than the buffer (each buffer here is exactly its bytes, so ASan sees any step past);
// a buffer too short for the prefix is refused.
TEST(ExternalTypes, LengthPrefixedValuesStayInsideTheirBuffer) {
    // The prefix is two bytes for types 9 and 15, four for 94 and 95, and one for 6. The first row
    // claims 200 characters but carries two, so the value is "ab"; {9, {1}} lacks half its prefix
    // and gives 932. The type 6 row claims 21 bytes, has two, and those still read as the number
    // 1.
    const struct {
        int type;
        std::vector<char> bytes;
        int result;
        std::string value;
    } cases[] = {
        {9, {char(200), 0, 'a', 'b'}, 0, "ab"},
        {15, {char(0xFF), char(0xFF), 'x'}, 0, "x"},
        {94, {char(0xFF), char(0xFF), char(0xFF), 0x7F, 'q'}, 0, "q"},
        {95, {9, 0, 0, 0}, 0, ""},
        {9, {1}, 932, ""},
        {6, {char(21), char(0xC1), 2}, 0, "1"},
        {6, {}, 932, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // For the row without bytes this is a zero-length array: a valid pointer from which not
        // even the count may be read.
        std::unique_ptr<char[]> buffer(new char[c.bytes.size()]);
        std::copy(c.bytes.begin(), c.bytes.end(), buffer.get());
        upi::Value v;
        EXPECT_EQ(upi::value_from_external(buffer.get(), static_cast<int>(c.bytes.size()), c.type, v), c.result);
        if (c.result == 0) {
            EXPECT_EQ(v.s, c.value);
        }
    }
}

// An integer cell fetched as NUMBER (plain and length-prefixed) gives the very bytes its
// decimal text gives, and is cut as the text's form would be.
TEST(ExternalTypes, IntegerCellsAsNumbersAreTheirTextsForms) {
    // The fixed values sit where the number of base-100 digits changes (99 to 100) and at the ends
    // of the integer types; the smallest int64_t has no positive counterpart, so negating it
    // before taking digits would overflow.
    std::vector<int64_t> values = {0, 1, -1, 9, 10, 99, 100, 101, -100, 1000000, 123456789, -987654321,
                                   std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                   std::numeric_limits<int64_t>::max() - 1, 1000000000000000000};
    std::mt19937_64 random(28);
    // The random shift spreads the magnitudes; without it nearly all values would have 18 or 19
    // digits. Shifted by 63, a value becomes 0 or -1.
    for (int k = 0; k < 20000; ++k) values.push_back(static_cast<int64_t>(random()) >> (random() % 64));
    for (int64_t i : values) {
        unsigned char want[22];
        int want_length = 0;
        ASSERT_EQ(upi::number_from_text(std::to_string(i), want, &want_length), 0) << i;
        upi::Cell c;
        c.kind = upi::Cell::integer;
        c.i = i;
        unsigned char slot[32];
        int len = 0, full = 0;
        ASSERT_EQ(upi::cell_to_external(c, 2, slot, 22, 2, &len, &full), 0) << i;
        ASSERT_EQ(len, want_length) << i;
        ASSERT_EQ(std::memcmp(slot, want, static_cast<size_t>(len)), 0) << i;
        // Type 6 puts a count byte before the same form, so the length grows by one and the form
        // starts at slot + 1.
        ASSERT_EQ(upi::cell_to_external(c, 2, slot, 22, 6, &len, &full), 0) << i;
        ASSERT_EQ(len, want_length + 1) << i;
        ASSERT_EQ(slot[0], want_length) << i;
        ASSERT_EQ(std::memcmp(slot + 1, want, static_cast<size_t>(want_length)), 0) << i;
        // One byte too few gives 1406, and full still reports the uncut length. For the value 0,
        // whose form is a single byte, this is a slot of width zero.
        EXPECT_EQ(upi::cell_to_external(c, 2, slot, want_length - 1, 2, &len, &full), 1406) << i;
        EXPECT_EQ(full, want_length) << i;
    }
}

// A real cell fetched as text or as NUMBER gives the C library's "%.15g" text of its value
// (and that text's form): money-like values, values from random bit patterns across the
// whole range, and the edges where the fifteen-digit text turns exponential.
TEST(ExternalTypes, RealCellsAreTheirFifteenDigitTexts) {
    // With fifteen digits, 999999999999999 stays plain while 1e15 becomes "1e+15", and 0.0001
    // stays plain while 1e-5 becomes "1e-05". 9999999999999995 rounds up to "1e+16", so the choice
    // of notation has to follow the rounding.
    std::vector<double> values = {0.0, -0.0, 0.1, 0.3, 2450.5, -1234.75, 1e-5, 1e-4, 1e15, 1e16, 999999999999999.0,
                                  9999999999999995.0, 123456789012345678.0, 1e21, 1e-300,
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()};
    std::mt19937_64 random(31);
    static const double kTens[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    for (int k = 0; k < 20000; ++k) {
        values.push_back(static_cast<double>(random() % 100000000) / 100.0);
        // Short decimals of every number of places, either sign, up to 15 digits and past.
        const int64_t digits = static_cast<int64_t>(random() % 10000000000000000ull) >> (random() % 40);
        values.push_back((k % 2 ? -1 : 1) * static_cast<double>(digits) / kTens[k % 10]);
        const uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Random bits can also spell infinity or NaN, which have no decimal text to compare with.
        if (std::isfinite(d)) values.push_back(d);
    }
    for (double d : values) {
        char want[64];
        std::snprintf(want, sizeof want, "%.15g", d);
        upi::Cell c;
        c.kind = upi::Cell::real;
        c.d = d;
        char slot[64];
        int len = 0, full = 0;
        ASSERT_EQ(upi::cell_to_external(c, 1, slot, 63, 1, &len, &full), 0) << want;
        ASSERT_EQ(std::string(slot, static_cast<size_t>(len)), want);
        ASSERT_EQ(upi::cell_to_external(c, 2, slot, 63, 5, &len, &full), 0) << want;
        // Read without the length, so this holds only if type 5 wrote its terminator.
        ASSERT_EQ(std::string(slot), want);
        unsigned char form[22];
        int form_length = 0;
        // The reference may refuse too: the largest double lies far beyond the NUMBER range. The
        // fetch must then return the same error, and lengths and bytes are compared only on
        // success.
        const int rc = upi::number_from_text(want, form, &form_length);
        ASSERT_EQ(upi::cell_to_external(c, 2, slot, 22, 2, &len, &full), rc) << want;
        if (rc == 0) {
            ASSERT_EQ(len, form_length) << want;
            ASSERT_EQ(std::memcmp(slot, form, static_cast<size_t>(len)), 0) << want;
        }
        ASSERT_EQ(upi::cell_to_external(c, 2, slot, 22, 6, &len, &full), rc) << want;
        if (rc == 0) {
            ASSERT_EQ(len, form_length + 1) << want;
            ASSERT_EQ(slot[0], form_length) << want;
            ASSERT_EQ(std::memcmp(slot + 1, form, static_cast<size_t>(form_length)), 0) << want;
        }
    }
}

// The string define (external type 5) of every kind of cell and column answers as the general
// conversion does: the same bytes, lengths and cut, the terminator inside the slot.
// The string and date defines of an array fetch take the inline paths; they answer exactly as
// the general conversion does, whatever the cell.
TEST(ExternalTypes, StringAndDateDefinesAnswerAsTheGeneralConversion) {
    // The cell keeps the pointer it is given, so the text must outlive it; the string literals
    // used here do.
    auto text = [](const char *t) {
        upi::Cell c;
        c.kind = upi::Cell::text;
        c.p = t;
        c.n = std::strlen(t);
        return c;
    };
    // A database's 7-byte date form.
    auto blob = [](const char *t) {
        // strlen can measure these date bytes because none of them is zero.
        upi::Cell c;
        c.kind = upi::Cell::blob;
        c.p = t;
        c.n = std::strlen(t);
        return c;
    };
    upi::Cell integer, negative, real;
    integer.kind = negative.kind = upi::Cell::integer;
    integer.i = 1234567;
    negative.i = std::numeric_limits<int64_t>::min();
    real.kind = upi::Cell::real;
    real.d = 2450.5;
    // The pairs include cells that do not suit their column, such as a date text in a number
    // column, and dates just out of range: 0x0d is month 13, 0x19 is hour 24 once its offset of
    // one is removed. The last blob is one byte short of a date.
    const struct {
        upi::Cell cell;
        int column_type;
    } cells[] = {{integer, 2}, {negative, 2}, {real, 2}, {text("text of row 7"), 1}, {text(" -1234.50 "), 2},
                 {text("12.000"), 2}, {text("-0.0"), 2}, {text("1.50E+3"), 2}, {text("2020-01-01 00:00:37"), 12},
                 {text(""), 1}, {text("1999-12-31T23:59:59"), 12}, {text("2020-13-01 00:00:00"), 12},
                 {text("2020-01-01 24:00:00"), 12}, {text(" 2020-01-01 00:00:3"), 12}, {text("2020/01/01 00:00:00"), 12},
                 {text("2020-01-01 10:11:12.5"), 2}, {blob("\x78\x78\x01\x01\x01\x01\x26"), 12},
                 {blob("\xff\xc7\x0c\x1f\x18\x3c\x3c"), 12}, {blob("\x78\x78\x0d\x01\x01\x01\x01"), 12},
                 {blob("\x78\x78\x01\x01\x19\x01\x01"), 12}, {blob("\x64\xc8\x01\x01\x01\x01\x01"), 12},
                 {blob("\x78\x78\x01\x01\x01\x01"), 12}};
    for (const auto &c : cells)
        for (int type : {5, 12})
            for (int width : {64, 8, 7, 6, 4, 1, 0}) {
                char fast[64], general[64];
                // Both buffers start with the same filler and are compared in full, so a byte
                // written past the width by one path shows up as a difference.
                std::memset(fast, 'x', sizeof fast);
                std::memset(general, 'x', sizeof general);
                // Starting at -1 reveals a path that leaves a length unset where the other sets
                // it.
                int fast_length = -1, fast_full = -1, general_length = -1, general_full = -1;
                const int a = upi::cell_to_external(c.cell, c.column_type, fast, width, type, &fast_length, &fast_full);
                const int b = upi::cell_to_external_general(c.cell, c.column_type, general, width, type, &general_length,
                                                            &general_full);
                SCOPED_TRACE(testing::Message() << "column type " << c.column_type << " type " << type << " width " << width);
                EXPECT_EQ(a, b);
                EXPECT_EQ(fast_length, general_length);
                EXPECT_EQ(fast_full, general_full);
                EXPECT_EQ(std::memcmp(fast, general, sizeof fast), 0);
            }
}

// Dates as the databases give them are read by position; texts of any other shape by the
// general reader, with the same answers for what both read.
TEST(DateForm, DatabaseTextsByPositionAndOthersInFull) {
    // " 2020-01-01 00:00:3" has the same 19 characters as a full date and time, so length alone
    // cannot select reading by position; the separators must match as well.
    const struct {
        const char *text;
        bool read;
        upi::DateTime dt;
    } cases[] = {{"2020-01-01 00:00:37", true, {2020, 1, 1, 0, 0, 37}},
                 {"1999-12-31T23:59:59", true, {1999, 12, 31, 23, 59, 59}},
                 {"0001-02-03 04:05:06", true, {1, 2, 3, 4, 5, 6}},
                 {"2020-13-01 00:00:00", false, {}},
                 {"2020-01-32 00:00:00", false, {}},
                 {"2020-01-01 24:00:00", false, {}},
                 {"2020-01-01 00:60:00", false, {}},
                 {"2020/01/01 00:00:00", false, {}},
                 {"2020-01-01 0a:00:00", false, {}},
                 {" 2020-01-01 00:00:3", true, {2020, 1, 1, 0, 0, 3}},
                 {"2020-01-01", true, {2020, 1, 1, 0, 0, 0}},
                 {"2020-01-01 10:11:12.5", true, {2020, 1, 1, 10, 11, 12}}};
    for (const auto &c : cases) {
        // The -1 fields show that a successful read sets all six, including the zero time of the
        // bare "2020-01-01".
        upi::DateTime dt{-1, -1, -1, -1, -1, -1};
        EXPECT_EQ(upi::parse_datetime(c.text, dt), c.read) << c.text;
        // After a refusal the contents of dt are left unchecked, so callers should not rely on
        // them.
        if (!c.read) continue;
        EXPECT_EQ(std::vector<int>({dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second}),
                  std::vector<int>({c.dt.year, c.dt.month, c.dt.day, c.dt.hour, c.dt.minute, c.dt.second}))
            << c.text;
    }
}

}  // namespace
