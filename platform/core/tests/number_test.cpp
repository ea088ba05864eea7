// NUMBER services of the core library: arithmetic through lengths, square root, rounding,
// integer conversions, and the number format masks, with a comparison against
// PostgreSQL's to_char and to_number where the two format models are the same.
#include "core.h"
#include "postgres_connection.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct N {
    uint8_t b[CORE_NUMBER_SIZE];
    size_t n = 0;
    explicit N(const char *text)
    {
        size_t consumed = 0;
        EXPECT_EQ(core_text_to_number(text, std::strlen(text), b, &n, &consumed), CORE_OK) << text;
    }
    N() = default;
    bool operator==(const N &o) const { return n == o.n && std::memcmp(b, o.b, n) == 0; }
};

std::string text(const N &v)
{
    char buf[100];
    const int len = core_number_to_text(v.b, v.n, buf);
    return std::string(buf + 100 - len, static_cast<size_t>(len));
}

std::string masked(const char *value, const char *mask)
{
    core_number_mask m;
    if (core_number_mask_compile(mask, std::strlen(mask), &m) != 0)
        return "<bad mask>";
    N v(value);
    char out[128];
    const int len = core_number_mask_to_text(&m, v.b, v.n, out, sizeof out);
    return len ? std::string(out, static_cast<size_t>(len)) : "<failed>";
}

std::string unmasked(const char *input, const char *mask)
{
    core_number_mask m;
    if (core_number_mask_compile(mask, std::strlen(mask), &m) != 0)
        return "<bad mask>";
    N v;
    const size_t consumed = core_number_mask_from_text(&m, input, std::strlen(input), v.b, &v.n);
    if (consumed == 0 || consumed != std::strlen(input))
        return "<rejected " + std::to_string(consumed) + ">";
    return text(v);
}

} // namespace

TEST(CoreNumber, ArithmeticSignRootAndRounding)
{
    N r;
    EXPECT_EQ(core_number_add(N("1.5").b, N("1.5").n, N("2.25").b, N("2.25").n, r.b, &r.n), CORE_OK);
    EXPECT_EQ(text(r), "3.75");
    core_number_subtract(N("1").b, N("1").n, N("3").b, N("3").n, r.b, &r.n);
    EXPECT_EQ(text(r), "-2");
    core_number_multiply(N("-1.5").b, N("-1.5").n, N("4").b, N("4").n, r.b, &r.n);
    EXPECT_EQ(text(r), "-6");
    EXPECT_EQ(core_number_divide(N("1").b, N("1").n, N("0").b, N("0").n, r.b, &r.n), CORE_DIVIDE_BY_ZERO);
    EXPECT_LT(core_number_compare(N("-2").b, N("-2").n, N("1").b, N("1").n), 0);
    EXPECT_EQ(core_number_sign(N("-0.001").b, N("-0.001").n), -1);
    EXPECT_EQ(core_number_sign(N("0").b, N("0").n), 0);
    EXPECT_EQ(core_number_sign(N("7").b, N("7").n), 1);

    // Square roots checked against Python's decimal at the digits the form keeps.
    struct Root {
        const char *in, *out;
    } roots[] = {{"2", "1.414213562373095048801688724209698079"},
                 {"0.5", "0.70710678118654752440084436210484903928"},
                 {"1E-7", "0.0003162277660168379331998893544432718534"},
                 {"99", "9.949874371066199547344798210012060052"},
                 {"12345.678", "111.1111065555554621666628377220259888"},
                 {"1E100", "1E50"},
                 {"144", "12"},
                 {"0", "0"}};
    for (const auto &c : roots) {
        ASSERT_EQ(core_number_sqrt(N(c.in).b, N(c.in).n, r.b, &r.n), CORE_OK);
        EXPECT_TRUE(r == N(c.out)) << c.in << " gave " << text(r);
    }
    EXPECT_EQ(core_number_sqrt(N("-4").b, N("-4").n, r.b, &r.n), CORE_VALUE_ERROR);

    struct Round {
        const char *in, *out;
    } rounds[] = {{"2.5", "3"}, {"-2.5", "-3"}, {"2.49", "2"}, {"0.4", "0"}, {"99.5", "100"},
                  {"1200", "1200"}, {"1E100", "1E100"}};
    for (const auto &c : rounds) {
        core_number_round(N(c.in).b, N(c.in).n, r.b, &r.n);
        EXPECT_TRUE(r == N(c.out)) << c.in << " gave " << text(r);
    }
}

TEST(CoreNumber, IntegerConversions)
{
    N r;
    core_number_from_int32(-2147483647 - 1, r.b, &r.n);
    EXPECT_EQ(text(r), "-2147483648");
    int32_t i32 = 0;
    EXPECT_EQ(core_number_to_int(r.b, r.n, &i32, 4, 1), 0);
    EXPECT_EQ(i32, INT32_MIN);
    uint32_t u32 = 0;
    EXPECT_NE(core_number_to_int(r.b, r.n, &u32, 4, 0), 0);
    EXPECT_EQ(core_number_to_int(N("4294967295").b, N("4294967295").n, &u32, 4, 0), 0);
    EXPECT_EQ(u32, 4294967295u);
    EXPECT_NE(core_number_to_int(N("4294967296").b, N("4294967296").n, &u32, 4, 0), 0);
    int16_t i16 = 5;
    EXPECT_NE(core_number_to_int(N("32768").b, N("32768").n, &i16, 2, 1), 0);
    EXPECT_EQ(i16, 5);
    EXPECT_NE(core_number_to_int(N("1.5").b, N("1.5").n, &i16, 2, 1), 0);
    EXPECT_EQ(core_number_to_int(N("0").b, N("0").n, &i16, 2, 1), 0);
    EXPECT_EQ(i16, 0);
    int64_t i64 = 0;
    EXPECT_EQ(core_number_to_int(N("-9223372036854775808").b, N("-9223372036854775808").n, &i64, 8, 1), 0);
    EXPECT_EQ(i64, INT64_MIN);
}

TEST(CoreNumber, TextToNumberReportsWhatItConsumed)
{
    uint8_t b[CORE_NUMBER_SIZE];
    size_t n = 0, consumed = 0;
    EXPECT_EQ(core_text_to_number(" 12.5x", 6, b, &n, &consumed), CORE_OK);
    EXPECT_EQ(consumed, 5u);
    EXPECT_EQ(core_text_to_number("x", 1, b, &n, &consumed), CORE_VALUE_ERROR);
    EXPECT_EQ(consumed, 0u);
}

// Our own cases, including the elements PostgreSQL lacks ($, B, X, PR details).
TEST(NumberMask, FormatsTheFormatModels)
{
    struct Case {
        const char *value, *mask, *out;
    } cases[] = {
        {"123", "999", " 123"},
        {"-123", "999", "-123"},
        {"1234", "999", "####"},
        {"0.5", "9.99", "  .50"},
        {"0", "999", "   0"},
        {"5", "0999", " 0005"},
        {"1.235", "9.99", " 1.24"},
        {"-1.235", "9.99", "-1.24"},
        {"1234567", "9,999,999", " 1,234,567"},
        {"12", "9,999", "    12"},
        {"123", "999MI", "123 "},
        {"-123", "999MI", "123-"},
        {"123", "S999", "+123"},
        {"-123", "999S", "123-"},
        {"-123", "999PR", "<123>"},
        {"123", "999PR", " 123 "},
        {"123", "$999", " $123"},
        {"-123", "$999", "-$123"},
        {"123", "FM9999", "123"},
        {"1.5", "FM9.99", "1.5"},
        {"1", "FM9.90", "1.00"},
        {"0", "FM9999.99", "0."},
        {"0.5", "FM9.99", ".5"},
        {"12345", "9.99EEEE", " 1.23E+04"},
        {"-0.000123", "9.9EEEE", "-1.2E-04"},
        {"9.99", "9.9EEEE", " 1.0E+01"},
        {"1997", "RN", "       MCMXCVII"},
        {"1997", "FMRN", "MCMXCVII"},
        {"4", "FMrn", "iv"},
        {"4000", "RN", "###############"},
        {"12.34", "99V99", " 1234"},
        {"0", "B999", "    "},
        {"7", "B999", "   7"},
        {"255", "XX", " FF"},
        {"255", "xxxx", "   ff"},
        {"10", "0XXX", " 000A"},
        {"256", "XX", "###"},
        {"-1", "XX", "###"},
        {"1E200", "999", "####"},
        {"1234.5", "9G999D99", " 1,234.50"},
        {"0.001", "9.99", "  .00"},
        {"-0.001", "9.99", "  .00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(masked(c.value, c.mask), c.out) << c.value << " / " << c.mask;
    core_number_mask m;
    for (const char *bad : {"", "9.9.9", "99EEEE9", "999MI9", "RN9", "9Q", "9.9,9", "V9V9", "FMFM9", "$$9"})
        EXPECT_NE(core_number_mask_compile(bad, std::strlen(bad), &m), 0) << bad;
}

TEST(NumberMask, ReadsTextUnderTheMask)
{
    struct Case {
        const char *input, *mask, *out;
    } cases[] = {
        {"1,234.5", "9,999.9", "1234.5"},   {"123-", "999MI", "-123"},
        {"<123>", "999PR", "-123"},         {"$123", "$999", "123"},
        {" -12.25 ", "99.99", "-12.25"},    {"+7", "S9", "7"},
        {"1.5E+03", "9.9EEEE", "1500"},     {"MCMXCVII", "RN", "1997"},
        {"ff", "XX", "255"},                {"1234", "99V99", "12.34"},
        {"1234", "999", "<rejected 0>"},    {"1.234", "9.99", "<rejected 0>"},
        {"12x", "999", "<rejected 2>"},     {"", "999", "<rejected 0>"},
        {"IIII", "RN", "<rejected 0>"},     {"7", "S9", "<rejected 0>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(unmasked(c.input, c.mask), c.out) << c.input << " / " << c.mask;
}

// The database's format models and PostgreSQL's agree on these masks; the rows of
// kDifferences are where this library deliberately differs.
TEST(NumberMask, AgreesWithPostgresToChar)
{
    TestPgConnection connection = connect_test_postgres();
    ASSERT_NE(connection, nullptr);
    PGconn *pg = connection.get();
    const char *masks[] = {"999",     "9999.99", "0999",   "9,999,999.99", "999MI", "S9999",
                           "9999S",   "999PR",   "FM9999.99", "9.99EEEE",  "99V99",  "RN",
                           "FMRN",    "FMrn",    "9G999D9",   "FM0.999",   "90.90"};
    const char *values[] = {"0",     "1",       "-1",     "123.456", "-123.456", "0.5",
                            "-0.05", "1234.5",  "99.995", "7",       "1997",     "3999",
                            "12",    "-9999.9", "0.001"};
    // Deliberate differences from PostgreSQL's to_char, one row each:
    //  - a value too wide for the mask fills the whole field with '#' (the database's
    //    format models); PostgreSQL keeps the sign, point and blanks and puts '#' only in
    //    the digit positions.
    //  - $, L, B and X are format elements here; PostgreSQL has no B or X and prints L by
    //    its locale, so those masks are checked by the table of FormatsTheFormatModels.
    //  - scientific form writes 'E' (PostgreSQL 'e'), and a mantissa that rounds up to ten
    //    moves to the next power (99.995 under 9.99EEEE: 1.00E+02, PostgreSQL 10.00e+01).
    auto scientific = [](std::string s) {
        for (char &c : s)
            if (c == 'e')
                c = 'E';
        return s;
    };
    auto overflow = [](const std::string &ours) {
        return !ours.empty() && ours.find_first_not_of('#') == std::string::npos;
    };
    int compared = 0;
    for (const char *mask : masks)
        for (const char *value : values) {
            const std::string sql = std::string("select to_char(") + value + "::numeric, '" + mask + "')";
            PGresult *res = PQexec(pg, sql.c_str());
            ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
            const std::string theirs = PQgetvalue(res, 0, 0);
            PQclear(res);
            const std::string ours = masked(value, mask);
            const bool eeee = std::strstr(mask, "EEEE") != nullptr;
            if (eeee && theirs.find("10.00") != std::string::npos) {
                EXPECT_NE(ours.find("1.00E"), std::string::npos) << value << " / " << mask;
            } else if (eeee) {
                EXPECT_EQ(ours, scientific(theirs)) << value << " / " << mask;
            } else if (overflow(ours)) {
                EXPECT_NE(theirs.find('#'), std::string::npos) << value << " / " << mask;
            } else {
                EXPECT_EQ(ours, theirs) << value << " / " << mask;
            }
            ++compared;
        }
    EXPECT_GT(compared, 200);

    // The deliberate differences, one row each, with both sides' exact output.
    struct Difference {
        const char *value, *mask, *ours, *postgres;
    } differences[] = {
        // Overflow fills the whole field with '#'; PostgreSQL keeps sign and point places.
        {"1234.5", "999", "####", " ###"},
        {"-9999.9", "999PR", "#####", "<###>"},
        // Scientific form writes 'E'; PostgreSQL writes 'e'.
        {"123.456", "9.99EEEE", " 1.23E+02", " 1.23e+02"},
        // A mantissa that rounds up to ten moves to the next power.
        {"99.995", "9.99EEEE", " 1.00E+02", " 10.00e+01"},
        // $ is the dollar element directly before the digits; PostgreSQL prints it where
        // it stands.
        {"123", "$999", " $123", "$ 123"},
        // B blanks a zero; PostgreSQL has no B element.
        {"0", "B999", "    ", "   0"},
        // X prints hexadecimal; PostgreSQL has no X element and copies the letters.
        {"255", "XX", " FF", "XX"},
    };
    for (const auto &d : differences) {
        EXPECT_EQ(masked(d.value, d.mask), d.ours) << d.value << " / " << d.mask;
        const std::string sql = std::string("select to_char(") + d.value + "::numeric, '" + d.mask + "')";
        PGresult *res = PQexec(pg, sql.c_str());
        ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
        EXPECT_EQ(std::string(PQgetvalue(res, 0, 0)), d.postgres) << d.value << " / " << d.mask;
        PQclear(res);
    }

    // to_number on texts that both models accept.
    struct Read {
        const char *input, *mask;
    } reads[] = {{"1,234.5", "9,999.9"}, {"123-", "999MI"},   {"<123>", "999PR"},
                 {"-12.25", "99.99"},    {"+7", "S9"},        {"12.5-", "99.9S"},
                 {"1,234,567", "9G999G999"}, {"0.001", "9.999"}, {"  42", "9999"}};
    for (const auto &r : reads) {
        const std::string sql = std::string("select to_number('") + r.input + "', '" + r.mask + "')";
        PGresult *res = PQexec(pg, sql.c_str());
        ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << PQerrorMessage(pg);
        N theirs(PQgetvalue(res, 0, 0));
        PQclear(res);
        EXPECT_EQ(unmasked(r.input, r.mask), text(theirs)) << r.input << " / " << r.mask;
    }
}
