// The datatype table: text, Boolean and character-mask conversions, number input checks and
// mask rewriting, date masks and stored forms. Numbers and dates written through masks are
// compared with what PostgreSQL's to_char writes for the same value and mask.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core.h"
#include "ict.h"

namespace {

struct Types : ::testing::Test {
    void SetUp() override { ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK); }
    void TearDown() override { icgc_destroy(c); }

    // A number read from canonical text.
    std::string number(const char *text)
    {
        // The stored number is binary and may hold zero bytes, so it is returned with its length.
        // The check is an EXPECT because a fatal assertion cannot stand in a function that returns
        // a value.
        uint8_t v[CORE_NUMBER_SIZE];
        size_t n = 0, consumed = 0;
        EXPECT_EQ(core_text_to_number(text, std::strlen(text), v, &n, &consumed), CORE_OK) << text;
        return std::string(reinterpret_cast<char *>(v), n);
    }
    std::string write(int32_t type, const std::string &value, const char *mask, size_t size = 64)
    {
        char out[128] = {};
        const int32_t n = ict_call_format(c, type, value.data(), value.size(), out, size, mask, ICT_MODE_DISPLAY);
        return n > 0 ? std::string(out, static_cast<size_t>(n)) : std::string("<none>");
    }
    hicgc c = nullptr;
};

// The query is put between double quotes for the shell, so it must hold no double quote, dollar
// sign or backquote of its own. Failures come back as text, which the callers notice by the number
// of lines.
std::string psql(const std::string &query)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg)
        return "<no server>";
    const std::string command = "psql \"" + std::string(pg) + "\" -Atc \"" + query + "\" 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<no psql>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Empty lines in the middle are kept, because callers match rows by position, while a final
// newline adds no entry. An "a", two newlines, a "b" and a newline give three entries, the second
// of them empty.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return out;
}

TEST_F(Types, TableRowsAndProperties)
{
    EXPECT_STREQ(ict_type_name(c, ICT_DATE, 1), "DATE");
    EXPECT_STREQ(ict_type_name(c, ICT_DATE4, 1), "DATE");
    // The table is closed by a row with a null name just past the last type, so it can be walked
    // without knowing the count.
    EXPECT_EQ(ict_conversion_table[ICT_TYPE_COUNT].name, nullptr);
    EXPECT_EQ(ict_type_property(c, ICT_NUMBER, 6), 23);
    EXPECT_EQ(ict_type_property(c, ICT_DATETIME, 7), 12);
    EXPECT_EQ(ict_type_property(c, ICT_LONG, 3), 0);
    EXPECT_EQ(ict_type_property(c, ICT_LONG, 5), 1);
    EXPECT_EQ(ict_type_property(c, ICT_RMONEY, 8), 1);
    EXPECT_EQ(ict_type_property(c, ICT_TIME, 8), 0);
    // The order of the two types matters: a TIME may stand where a JDATE is the first argument,
    // but not the other way round.
    EXPECT_FALSE(ict_types_differ(c, ICT_JDATE, ICT_TIME));
    EXPECT_TRUE(ict_types_differ(c, ICT_TIME, ICT_JDATE));
    EXPECT_FALSE(ict_types_differ(c, ICT_ALPHA, ICT_LONG));
    EXPECT_FALSE(ict_types_differ(c, ICT_INT, ICT_RNUMBER));
    EXPECT_TRUE(ict_types_differ(c, ICT_BOOLEAN, ICT_CHAR));
    // A type that cannot be read answers -1, while writing one that has no text answers 0; callers
    // have to tell the two apart.
    EXPECT_EQ(ict_call_parse(c, ICT_IMAGE, "x", 1, nullptr, 0, nullptr, 1), -1);
    EXPECT_EQ(ict_call_format(c, ICT_LONG, "x", 1, nullptr, 0, nullptr, 1), 0);
    EXPECT_EQ(ict_cache_size(), 18u);
}

TEST_F(Types, TextAlphaAndBoolean)
{
    char out[16] = {};
    // A destination of two bytes cuts the text without an error. A size of 0, two lines on,
    // answers the full length 3.
    EXPECT_EQ(ict_call_parse(c, ICT_CHAR, "abc", -1, out, 2, nullptr, 1), 2);
    EXPECT_EQ(std::string(out, 2), "ab");
    EXPECT_EQ(ict_call_parse(c, ICT_CHAR, "abc", -1, out, 0, nullptr, 1), 3);
    EXPECT_EQ(ict_call_parse(c, ICT_ALPHA, "New York", -1, out, sizeof out, nullptr, 1), 8);
    // Cleared first so that the 401 checked below can only come from this call.
    c->error_number = 0;
    EXPECT_EQ(ict_call_parse(c, ICT_ALPHA, "R2D2", -1, out, sizeof out, nullptr, 1), -1);
    EXPECT_EQ(c->error_number, 401);
    // Starts at 9, which is neither truth value, so the 0 checked below must have been written by
    // the parse.
    uint8_t b = 9;
    EXPECT_EQ(ict_call_parse(c, ICT_BOOLEAN, "False", -1, &b, 1, nullptr, 1), 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(ict_call_parse(c, ICT_BOOLEAN, "yes", -1, &b, 1, nullptr, 1), -1);
    // The names of these default values are recognised whatever their case, and the answer is a
    // code for the kind of value. The same sort of name on a number gives 0.
    EXPECT_EQ(ict_call_check(c, ICT_CHAR, "$$DBDateTime$$"), 6);
    EXPECT_EQ(ict_call_check(c, ICT_CHAR, "$$time$$"), 2);
    EXPECT_EQ(ict_call_check(c, ICT_NUMBER, "$$date$$"), 0);
}

TEST_F(Types, CharacterMasks)
{
    EXPECT_EQ(write(ICT_CHAR, "12,34", "99,99"), "12,34");
    // A value shorter than the mask is padded with blanks to the mask's five positions; the six
    // characters of the next case do not fit and give nothing.
    EXPECT_EQ(write(ICT_CHAR, "123", "99,99"), "123  ");
    EXPECT_EQ(write(ICT_CHAR, "123456", "99,99"), "<none>");
    // Quoted text in a mask is added when a value is written and taken off when it is read, so
    // [AB] further down reads back as AB.
    EXPECT_EQ(write(ICT_CHAR, "AB", "\"[\"XX\"]\""), "[AB]");
    char out[16] = {};
    EXPECT_EQ(ict_call_parse(c, ICT_CHAR, "12,34", -1, out, sizeof out, "99,99", 1), 5);
    // On reading, punctuation must match the mask exactly: the comma passes and the point in the
    // next case is refused. Likewise AB is too short for AAA unless the mask begins with FM.
    EXPECT_EQ(ict_call_parse(c, ICT_CHAR, "12.34", -1, out, sizeof out, "99,99", 1), -1);
    EXPECT_EQ(ict_call_parse(c, ICT_CHAR, "AB", -1, out, sizeof out, "AAA", 1), -1);
    EXPECT_EQ(ict_call_parse(c, ICT_CHAR, "AB", -1, out, sizeof out, "FMAAA", 1), 2);
    EXPECT_EQ(ict_call_parse(c, ICT_CHAR, "[AB]", -1, out, sizeof out, "\"[\"XX\"]\"", 1), 2);
    EXPECT_EQ(std::string(out, 2), "AB");
    // An answer of 0 accepts the mask and leaves error_number at 0. An answer of 1 refuses it,
    // with 427 where the mask is wrong for its type or badly formed, and 428 for a mask on a LONG.
    const struct {
        int32_t type;
        const char *mask;
        int32_t answer, error;
    } checks[] = {{ICT_CHAR, "99-99", 1, 427}, {ICT_ALPHA, "99", 1, 427}, {ICT_ALPHA, "AA,a", 0, 0},
                  {ICT_CHAR, "FMXX\"-\"", 0, 0}, {ICT_CHAR, "FQ9", 1, 427}, {ICT_CHAR, "\"open", 1, 427},
                  {ICT_LONG, "X", 1, 428}, {ICT_IMAGE, "", 0, 0}};
    for (const auto &k : checks) {
        c->error_number = 0;
        EXPECT_EQ(ict_check_mask(c, k.type, k.mask), k.answer) << k.mask;
        EXPECT_EQ(c->error_number, k.error) << k.mask;
    }
}

TEST_F(Types, NumberInputChecks)
{
    // The types differ in strictness: a number may have blanks on both sides, while an integer
    // takes them in front but not behind (424). Money stops at two decimals, so 12.345 gives 407.
    // With an exponent, 1.5e3 is read but 15e3, with two digits ahead of it, gives 429.
    const struct {
        int32_t type;
        const char *text;
        int32_t error;  // 0: read
    } cases[] = {
        {ICT_NUMBER, "15e3", 429}, {ICT_NUMBER, "1..2", 409}, {ICT_NUMBER, "1-2", 413}, {ICT_NUMBER, "1e", 420},
        {ICT_NUMBER, "1e1234", 414}, {ICT_NUMBER, "1 2", 424}, {ICT_NUMBER, "e5", 414}, {ICT_NUMBER, "abc", 416},
        {ICT_NUMBER, " -12.5 ", 0}, {ICT_NUMBER, "1.5e3", 0}, {ICT_MONEY, "12.345", 407}, {ICT_MONEY, "12,3", 410},
        {ICT_MONEY, "1 2", 424}, {ICT_MONEY, "-12.34", 0}, {ICT_MONEY, "1.2.3", 409}, {ICT_INT, "12a", 406},
        {ICT_INT, "+-1", 413}, {ICT_INT, "1 ", 424}, {ICT_INT, " 42", 0}, {ICT_INT, "-", 406},
    };
    for (const auto &k : cases) {
        uint8_t v[23];
        // Only error_number is cleared here; last_failure is expected to be overwritten by the
        // failing call itself.
        c->error_number = 0;
        const int32_t n = ict_call_parse(c, k.type, k.text, -1, v, sizeof v, nullptr, ICT_MODE_DISPLAY);
        if (k.error) {
            EXPECT_EQ(n, -1) << k.text;
            EXPECT_EQ(c->error_number, k.error) << k.text;
            EXPECT_EQ(c->last_failure, k.error) << "left for the caller to report: " << k.text;
        } else {
            EXPECT_GT(n, 0) << k.text;
        }
    }
    // Under a mask the reason is the same: the text's own, never one left from an earlier read.
    const struct {
        int32_t type;
        const char *text, *mask;
        int32_t error;
    } masked[] = {{ICT_NUMBER, "12..5", "999,990.00", 409}, {ICT_NUMBER, "1-2", "999,990.00", 413},
                  {ICT_MONEY, "1.2.3", "999,990.00", 409}, {ICT_INT, "12a", "9999", 406}};
    for (const auto &k : masked) {
        uint8_t v[23];
        // Cleared so that a mask path that reports no reason shows up as 0 instead of passing with
        // the previous case's number.
        c->last_failure = 0;
        EXPECT_EQ(ict_call_parse(c, k.type, k.text, -1, v, sizeof v, k.mask, ICT_MODE_DISPLAY), -1) << k.text;
        EXPECT_EQ(c->last_failure, k.error) << k.text << " under " << k.mask;
    }
    uint8_t v[23];
    const int32_t n = ict_call_parse(c, ICT_NUMBER, "1.5e3", -1, v, sizeof v, nullptr, 1);
    ASSERT_GT(n, 0);
    // Zero means equal: 1.5e3 and 1500 are the same value however they were typed. The temporaries
    // made by number() last until the whole call is finished, so their data pointers stay valid
    // for it.
    EXPECT_EQ(ict_call_slot2(c, ICT_NUMBER, v, static_cast<size_t>(n), number("1500").data(), number("1500").size(),
                             nullptr, nullptr, nullptr, 0),
              0);
}

TEST_F(Types, TypedInputIsRewrittenToTheMask)
{
    // The rewritten column stands for three outcomes: a text is the expected result, a null
    // pointer expects -1 because the input does not agree with the mask, and an empty text expects
    // 0. Digit positions are filled with zeros, so 5.5 under 999.99 becomes 005.50, and the sign
    // moves to where the mask has it, so -12 under 999MI becomes 012-.
    const struct {
        const char *text, *mask, *rewritten;
    } cases[] = {{"5.5", "999.99", "005.50"}, {"-12", "999MI", "012-"}, {"-12", "999PR", "<012>"},
                 {"12", "S999", "+012"},       {"1234", "9,999", "1,234"}, {"12,34", "9,999", nullptr},
                 {"<12", "999PR", nullptr},    {"7", "9.9", "7.0"},       {"12345", "999", ""}};
    for (const auto &k : cases) {
        char out[64] = {};
        // The return is the length of the text in out, so the comparison below builds its string
        // from n and not from a terminator.
        const int32_t n = ictn_normalise_input(c, k.text, std::strlen(k.text), k.mask, out, sizeof out);
        if (!k.rewritten)
            EXPECT_EQ(n, -1) << k.text << " " << k.mask;
        else if (!*k.rewritten)
            EXPECT_EQ(n, 0) << k.text << " " << k.mask;
        else
            EXPECT_EQ(std::string(out, n > 0 ? static_cast<size_t>(n) : 0), k.rewritten) << k.text << " " << k.mask;
    }
    // The rewritten text reads as the value typed.
    uint8_t v[23];
    const int32_t n = ict_call_parse(c, ICT_NUMBER, "-12", -1, v, sizeof v, "999MI", 1);
    ASSERT_GT(n, 0);
    // Written without a mask, the value shows neither the filled zero nor the trailing sign of
    // 012-: the mask shapes the text, not the number stored.
    EXPECT_EQ(write(ICT_NUMBER, std::string(reinterpret_cast<char *>(v), static_cast<size_t>(n)), nullptr), "-12");
    // The misplaced comma that the rewriting refuses in the table above makes the whole read fail
    // as well.
    EXPECT_EQ(ict_call_parse(c, ICT_NUMBER, "12,34", -1, v, sizeof v, "9,999", 1), -1);
}

TEST_F(Types, QuotedTextsInNumberMasks)
{
    char stripped[64];
    EXPECT_EQ(ictn_strip_literals(c, "  \"No. \"999\" kg\"", stripped), 2);
    EXPECT_STREQ(stripped, "999");
    // A quote that is never closed makes the mask unusable, which is told by -1 and not by a
    // shortened result.
    EXPECT_EQ(ictn_strip_literals(c, "999\"open", stripped), -1);
    // One of the two blanks before 42 belongs to the quoted text, the other comes from the number
    // part. The read below is given exactly this text, so it has to cope with both.
    EXPECT_EQ(write(ICT_NUMBER, number("42"), "\"No. \"999\" kg\""), "No.  42 kg");
    uint8_t v[23];
    const int32_t n = ict_call_parse(c, ICT_NUMBER, "No.  42 kg", -1, v, sizeof v, "\"No. \"999\" kg\"", 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(write(ICT_NUMBER, std::string(reinterpret_cast<char *>(v), static_cast<size_t>(n)), nullptr), "42");
}

TEST_F(Types, NumberMaskChecks)
{
    // An integer takes no decimal part and money no more than two decimals. A mask with an
    // exponent has one digit before the point, so 9.99EEEE passes and 99.9EEEE gives 429, the same
    // number that typing 15e3 gives.
    const struct {
        int32_t type;
        const char *mask;
        int32_t answer, error;
    } cases[] = {{ICT_INT, "99D9", 1, 427},       {ICT_MONEY, "9.999", 1, 427}, {ICT_MONEY, "9.99", 0, 0},
                 {ICT_NUMBER, "99.9EEEE", 1, 429}, {ICT_NUMBER, "9.99EEEE", 0, 0}, {ICT_NUMBER, "9\"x", 1, 427},
                 {ICT_NUMBER, "QQ", 1, 427}};
    for (const auto &k : cases) {
        c->error_number = 0;
        EXPECT_EQ(ict_check_mask(c, k.type, k.mask), k.answer) << k.mask;
        EXPECT_EQ(c->error_number, k.error) << k.mask;
    }
}

TEST_F(Types, NumberWritingWithoutMask)
{
    EXPECT_EQ(write(ICT_NUMBER, number("-0.5"), nullptr), "-.5");
    // From here to the end of the test a zero is written before the decimal point; without the
    // flag, as in the line above, -0.5 is written as -.5.
    icgc_set_flags(c, ICGC_DECIMAL_PREFIX);
    EXPECT_EQ(write(ICT_NUMBER, number("0.5"), nullptr), "0.5");
    EXPECT_EQ(write(ICT_NUMBER, number("-0.5"), nullptr), "-0.5");
    // Six digits do not go into four bytes, and a number is then not written at all, unlike plain
    // text, which is cut to fit.
    EXPECT_EQ(write(ICT_NUMBER, number("123456"), nullptr, 4), "<none>");
    char out[32];
    // The answer is the number of characters written, and the comparison below uses that length
    // instead of a terminator.
    EXPECT_EQ(ict_convert_value(c, ICT_NUMBER, number("12.5").data(), number("12.5").size(), ICT_CHAR, out, 32), 4);
    EXPECT_EQ(std::string(out, 4), "12.5");
    uint8_t v[23];
    EXPECT_GT(ict_convert_value(c, ICT_CHAR, "7.25", 4, ICT_NUMBER, v, sizeof v), 0);
    EXPECT_EQ(ict_convert_value(c, ICT_CHAR, "7..25", 5, ICT_NUMBER, v, sizeof v), -1);
    // Program mode with a comma as the built-in decimal character.
    c->app_numeric_chars = static_cast<char *>(std::malloc(3));
    std::memcpy(c->app_numeric_chars, ",.", 3);
    const int32_t n = ict_call_parse(c, ICT_NUMBER, "1,5", -1, v, sizeof v, nullptr, ICT_MODE_PROGRAM);
    ASSERT_GT(n, 0);
    // The helper writes in display mode, so the comma set for program mode does not appear and the
    // value read from 1,5 comes out as 1.5.
    EXPECT_EQ(write(ICT_NUMBER, std::string(reinterpret_cast<char *>(v), static_cast<size_t>(n)), nullptr), "1.5");
    // The test frees its own allocation and clears the pointer before TearDown, so that
    // icgc_destroy does not meet memory already freed.
    std::free(c->app_numeric_chars);
    c->app_numeric_chars = nullptr;
}

TEST_F(Types, NumberMasksMatchPostgresToChar)
{
    if (!std::getenv("QUENDAL_PG"))
        GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
    const char *masks[] = {"999MI", "999PR", "S999", "9,999", "9D9EEEE", "FM99.90", "9G999D99"};
    const char *values[] = {"0", "5", "-5", "12.345", "-12.5", "999", "-999", "1000", "1234.5", "0.05",
                            "-0.004", "12345678901234567890123456789012345678", "99.995"};
    // One query covers the 7 masks with the 13 values, 91 rows, so psql is started once. The loops
    // that build it and the loops that read the answers must nest the same way, masks outside and
    // values inside, because rows are matched by position only.
    std::string query = "select to_char(v::numeric, m) from (values ";
    bool first = true;
    for (const char *m : masks)
        for (const char *v : values) {
            query += std::string(first ? "" : ",") + "('" + v + "','" + m + "')";
            first = false;
        }
    query += ") as t(v, m)";
    const std::vector<std::string> expected = lines(psql(query));
    // Besides catching a failed psql, whose message would be split into a different number of
    // lines, this keeps expected[row++] within the vector.
    ASSERT_EQ(expected.size(), std::size(masks) * std::size(values)) << psql(query);
    size_t row = 0;
    for (const char *m : masks)
        for (const char *v : values) {
            char out[64] = {};
            const std::string value = number(v);
            const int32_t n = ict_call_format(c, ICT_NUMBER, value.data(), value.size(), out, sizeof out, m, 1);
            // A value too wide for its mask is written as '#'s by PostgreSQL and not at all here.
            std::string pg = expected[row++];
            // Two known differences: PostgreSQL writes the exponent letter in lower case, and
            // leaves the carry of the rounding in the mantissa (999 as 10.0e+02, not 1.0E+03).
            if (std::strstr(m, "EEEE")) {
                for (char &ch : pg)
                    if (ch == 'e') ch = 'E';
                // The row was already counted when pg was taken, so leaving the pass here keeps
                // later rows in step.
                if (pg.find("10.") != std::string::npos)
                    continue;
            }
            // A value that is too wide must answer exactly 0; a -1 would fail the test here.
            if (pg.find('#') != std::string::npos)
                EXPECT_EQ(n, 0) << v << " " << m;
            else
                EXPECT_EQ(std::string(out, n > 0 ? static_cast<size_t>(n) : 0), pg) << v << " " << m;
        }
}

TEST_F(Types, DateMasksByKind)
{
    EXPECT_STREQ(ict_default_mask(c, ICT_DATE4, 10), "DD-MON-YYYY");
    EXPECT_STREQ(ict_default_mask(c, ICT_DATE4, 11), "FXFMDD-MON-YYYY");
    EXPECT_STREQ(ict_default_mask(c, ICT_DATE, 10), "DD-MON-YY");
    EXPECT_STREQ(ict_default_mask(c, ICT_DATETIME, 12), "FXFMDD-MON-YYYY HH24:MI:SS");
    EXPECT_STREQ(ict_default_mask(c, ICT_DATETIME, 40), "-MON-YYYY HH24:MI:SS");
    EXPECT_EQ(ict_default_mask(c, ICT_DATE, 23), nullptr);
    EXPECT_EQ(ict_default_mask(c, ICT_DATE, 1), nullptr);
    // The answer for number 1 depends on the context's last error: the call above gave null, and
    // with 412 recorded the same request gives the type's mask.
    c->error_number = 412;
    EXPECT_STREQ(ict_default_mask(c, ICT_DATE, 1), "DD-MON-YY");
    EXPECT_EQ(ict_default_mask(c, ICT_YYMMDD, 10), nullptr);
    EXPECT_EQ(ict_check_mask(c, ICT_DATE, "DD-MON-YYYY"), 0);
    c->error_number = 0;
    // The mask is well formed, a DD and a closed quoted text; its length alone makes the check
    // refuse it.
    const std::string too_long = "DD\"" + std::string(300, 'x') + "\"";
    EXPECT_EQ(ict_check_mask(c, ICT_DATE, too_long.c_str()), 1);
    EXPECT_EQ(c->error_number, 427);
}

TEST_F(Types, DateReadingAndStoredForms)
{
    int32_t seconds = 0;
    EXPECT_EQ(ict_call_parse(c, ICT_TIME, "12:30", -1, &seconds, 4, nullptr, ICT_MODE_DISPLAY), 4);
    // A time is held as seconds since midnight: 12 * 3600 + 30 * 60 = 45000.
    EXPECT_EQ(seconds, 45000);
    char out[32];
    EXPECT_EQ(ict_call_format(c, ICT_TIME, &seconds, 4, out, sizeof out, nullptr, ICT_MODE_DISPLAY), 8);
    EXPECT_STREQ(out, "12:30:00");
    uint8_t stored[7];
    // The seconds may be left out of the typed text. The next line reads the same minute with them
    // and overwrites the result, which the formatting below uses.
    EXPECT_EQ(ict_call_parse(c, ICT_DATETIME, "31-DEC-1999 23:59", -1, stored, 7, nullptr, 1), 7);
    EXPECT_EQ(ict_call_parse(c, ICT_DATETIME, "31-DEC-1999 23:59:30", -1, stored, 7, nullptr, 1), 7);
    EXPECT_EQ(ict_call_format(c, ICT_DATETIME, stored, 7, out, sizeof out, nullptr, 1), 20);
    EXPECT_STREQ(out, "31-DEC-1999 23:59:30");
    // A text that fills the destination exactly loses its last character.
    EXPECT_EQ(ict_call_format(c, ICT_DATE4, stored, 7, out, 11, nullptr, 1), 10);
    // The text 31-DEC-1999 has eleven characters; ten bytes take nine of them and the terminator.
    EXPECT_EQ(ict_call_format(c, ICT_DATE4, stored, 7, out, 10, nullptr, 1), 9);
    EXPECT_STREQ(out, "31-DEC-19");
    c->error_number = 0;
    EXPECT_EQ(ict_call_parse(c, ICT_DATE, "no date", -1, stored, 7, nullptr, ICT_MODE_PROGRAM), -1);
    EXPECT_NE(c->error_number, 0);
    // With 1 the time of day is moved to the first second of the day, with 0, further down, to the
    // last.
    icts_date_day_bound(c, stored, 1);
    uint8_t internal[8];
    icts_date_parts(c, stored, internal);
    // The three parts are unsigned, so their sum is 0 only if hour, minute and second all are.
    EXPECT_EQ(internal[4] + internal[5] + internal[6], 0);
    icts_date_day_bound(c, stored, 0);
    icts_date_parts(c, stored, internal);
    // Packs the three parts into one number for the comparison: 23 * 10000 + 59 * 100 + 59.
    EXPECT_EQ(internal[4] * 10000 + internal[5] * 100 + internal[6], 235959);
    int32_t day = 0;
    EXPECT_EQ(ict_call_parse(c, ICT_JDATE, "01/01/26", -1, &day, 4, nullptr, 1), 4);
    // The value is a Julian day number. The 2460311 used below for 1 January 2024 plus 366 and 365
    // days gives 2461042, so the two-digit year 26 was read as 2026.
    EXPECT_EQ(day, 2461042);
}

TEST_F(Types, DateDifference)
{
    uint8_t a[7], b[7];
    numdate::evd_make(a, 2026, 1, 2, 0, 0, 10);
    numdate::evd_make(b, 2026, 1, 1, 0, 0, 20);
    uint8_t ia[8], ib[8], sum[8];
    icts_date_parts(c, a, ia);
    icts_date_parts(c, b, ib);
    ictd_parts d{};
    ictc_date_difference(c, ia, ib, &d);
    // Days and seconds are subtracted separately, with no borrowing between them: from 1 January
    // 00:00:20 to 2 January 00:00:10 is one day and -10 seconds, not 86390 seconds. Code that uses
    // the parts must accept negative seconds.
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.seconds, -10);
    // Adding the difference back has to carry such a negative part correctly; all eight bytes must
    // match the later date.
    ASSERT_EQ(ictc_date_add(c, ib, &d, sum), 0);
    EXPECT_EQ(std::memcmp(sum, ia, 8), 0);
}

TEST_F(Types, DatesMatchPostgresToCharOverAYear)
{
    if (!std::getenv("QUENDAL_PG"))
        GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
    const char *mask = "DD-MON-YYYY HH24:MI:SS";
    // A step of 86413 seconds is a day and 13 seconds, so both the date and the time change from
    // row to row. The 367 rows run through 29 February and over the end of 2024.
    const std::vector<std::string> expected = lines(
        psql(std::string("select to_char(timestamp '2024-01-01 00:00:00' + g * interval '86413 seconds', '") + mask +
             "') from generate_series(0, 366) g"));
    ASSERT_EQ(expected.size(), 367u);
    for (int g = 0; g <= 366; ++g) {
        ictd_parts p{2460311 + 0, 0};  // 1 January 2024
        const int64_t total = static_cast<int64_t>(g) * 86413;
        // Whole days go into the day number and the rest into the seconds: for g = 1, 86413 gives
        // one day and 13 seconds.
        p.day += static_cast<int32_t>(total / 86400);
        p.seconds = static_cast<int32_t>(total % 86400);
        uint8_t internal[8], stored[7];
        ASSERT_EQ(ictc_parts_to_date(c, &p, internal), 0);
        icts_date_to_external(c, ICT_DATETIME, internal, stored, 1);
        char out[32];
        ASSERT_GT(ict_call_format(c, ICT_DATETIME, stored, 7, out, sizeof out, mask, 1), 0);
        EXPECT_EQ(out, expected[static_cast<size_t>(g)]) << g;
        // And the text reads back to the same value.
        uint8_t back[7];
        // Reading with the mask that wrote the text must give the same seven bytes, which holds
        // only because this mask keeps the full year and the seconds.
        ASSERT_EQ(ict_call_parse(c, ICT_DATETIME, out, -1, back, 7, mask, 1), 7) << out;
        EXPECT_EQ(std::memcmp(back, stored, 7), 0) << out;
    }
}

} // namespace

// Masks used in turn (more of them than the context keeps compiled, and masks longer than the
// core's batch of elements) each give PostgreSQL's text for every value.
TEST_F(Types, DateMasksUsedInTurnMatchPostgresToChar)
{
    if (!std::getenv("QUENDAL_PG"))
        GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
    const std::vector<std::string> masks = {
        "DD-MON-YYYY HH24:MI:SS", "YYYY-MM-DD", "HH24:MI", "J DDD Q",
        "YYYY/MM/DD HH24.MI.SS DD-MM-YYYY HH24 MI SS Q", "MON DD YYYY", "DD.MM.YY"};
    std::string query = "select ";
    // The texts for one timestamp are joined by a bar, which occurs in none of the masks, so one
    // output line holds a value's seven texts and a difference shows which mask it belongs to.
    for (size_t k = 0; k < masks.size(); ++k)
        query += (k ? " || '|' || " : "") + std::string("to_char(ts, '") + masks[k] + "')";
    // A step of 3989 minutes is 2 days, 18 hours and 29 minutes, so date, hour and minute move
    // together.
    query += " from (select timestamp '2023-12-31 23:59:59' + g * interval '3989 minutes' ts"
             " from generate_series(0, 20) g) s";
    const std::vector<std::string> expected = lines(psql(query));
    ASSERT_EQ(expected.size(), 21u);
    for (int g = 0; g <= 20; ++g) {
        ictd_parts p{2460311 - 1, 86399};  // 31 December 2023, 23:59:59
        // The 86399 seconds of the starting time are included here, and p.seconds is then
        // replaced, not added to. For g = 1 the total is 325739: 3 days and 66539 seconds, which
        // is 3 January 2024, 18:28:59.
        const int64_t total = static_cast<int64_t>(g) * 3989 * 60 + 86399;
        p.day += static_cast<int32_t>(total / 86400);
        p.seconds = static_cast<int32_t>(total % 86400);
        uint8_t internal[8], stored[7];
        ASSERT_EQ(ictc_parts_to_date(c, &p, internal), 0);
        icts_date_to_external(c, ICT_DATETIME, internal, stored, 1);
        std::string joined;
        // The masks change from call to call within one value, so a mask dropped from the
        // context's store has to be compiled again correctly when its turn comes.
        for (size_t k = 0; k < masks.size(); ++k) {
            char out[96];
            ASSERT_GT(ict_call_format(c, ICT_DATETIME, stored, 7, out, sizeof out, masks[k].c_str(), 1), 0);
            joined += (k ? "|" : "") + std::string(out);
        }
        EXPECT_EQ(joined, expected[static_cast<size_t>(g)]) << g;
    }
}
