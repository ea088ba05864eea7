// Number format masks: what masks compile to and every mask error, numbers through masks and
// the default format, and a table of values by masks checked against PostgreSQL's to_char,
// where each place we differ from it is a named row.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ca_context.h"
#include "column_values.h"
#include "format.h"
#include "numdate.h"
#include "postgres_connection.h"

namespace {

// Declare this before any Compiled in a test. Locals are destroyed in reverse order, so the masks
// are then freed while their context still exists.
struct TestRun {
    run_context *rc = run_context_create(2);
    ~TestRun() { run_context_destroy(rc); }
};

// Gives a number's stored bytes without the count that evnchn writes in front of them. For "5" the
// buffer holds 2, 193, 6 and the result is 193, 6. The formatter gets the length as a separate
// argument.
std::vector<uint8_t> number(const char *text)
{
    uint8_t buffer[numdate::EVN_VALUE_SIZE] = {};
    numdate::evnchn(text, buffer, sizeof buffer);
    return std::vector<uint8_t>(buffer + 1, buffer + 1 + buffer[0]);
}

// Compiles in the constructor and frees in the destructor, also after a failed compile, which is
// why the mask starts zeroed. Look at both outcomes: some mask errors come back in result, while
// others leave result at 0 and show in valid alone.
struct Compiled {
    run_context *rc;
    fmask_compiled mask{};
    int32_t valid = 0;
    uint32_t result = 0;
    Compiled(run_context *r, const char *text) : rc(r) { result = fmask_compile(rc, text, &mask, &valid); }
    ~Compiled() { fmask_free_compiled(rc, &mask); }
    // Copies the codes into a vector so that a test can compare a whole sequence at once and see
    // both sequences when they differ.
    std::vector<int> elements() const
    {
        return std::vector<int>(mask.elements, mask.elements + mask.element_count);
    }
};

// The text of a value under a mask ("" mask: the default format with width 5).
std::string format_bytes(run_context *rc, const std::vector<uint8_t> &v, const char *mask)
{
    Compiled c(rc, mask);
    EXPECT_EQ(c.valid, 1) << mask;
    char *buffer = nullptr;
    uint32_t capacity = 0;
    // The two fives matter when the mask is empty and the default format is used. The call
    // allocates the buffer through the context's allocator, so it is given back the same way
    // below.
    uint32_t status = fmask_format_value(rc, v.data(), static_cast<uint16_t>(v.size()), 5, 5,
                                         &c.mask, &capacity, &buffer);
    EXPECT_EQ(status, 0u) << mask;
    std::string out = buffer ? buffer : "";
    // The reported capacity includes the terminator, so a text of four characters needs at least
    // 5.
    EXPECT_LE(out.size() + 1, capacity);
    rc->ca->free(rc->ca, buffer);
    return out;
}

std::string format(run_context *rc, const char *value, const char *mask)
{
    return format_bytes(rc, number(value), mask);
}

TEST(FormatMask, CompilesToElementsAndCounts)
{
    TestRun t;
    // The width includes a place for the sign: 999 takes 4. For 9.99EEEE it is sign, digit, point,
    // two decimals and four exponent characters, 9 in all. FM leaves the width as it was, and the
    // angle brackets of <99.9> add nothing to it. 99V99 counts four integer digits and a scale of
    // 2.
    struct Row {
        const char *mask;
        std::vector<int> elements;
        int width, integers, fractions, scale, scientific;
    } rows[] = {
        {"999", {84, 2, 2, 2, 60}, 4, 3, 0, 0, 0},
        {"FM999", {84, 200, 2, 2, 2, 60}, 4, 3, 0, 0, 0},
        {"9.99EEEE", {84, 2, 51, 2, 2, 100}, 9, 1, 2, 0, 1},
        {"99PR", {79, 2, 2, 60, 80}, 4, 2, 0, 0, 0},
        {"(999)", {74, 2, 2, 2, 60, 75}, 5, 3, 0, 0, 0},
        {"9,999", {84, 2, 18, 2, 2, 2, 60}, 6, 4, 0, 0, 0},
        {"9G99D99", {84, 2, 13, 2, 2, 31, 2, 2}, 8, 3, 2, 0, 0},
        {"9.NN", {84, 2, 54, 3, 3}, 5, 1, 2, 0, 0},
        {"99V99", {84, 2, 2, 170, 2, 2, 60}, 5, 4, 0, 2, 0},
        {"\"a\"\"b\"9", {84, 130, 2, 60}, 5, 1, 0, 0, 0},
        {"$990.00", {84, 112, 2, 2, 0, 51, 0, 0}, 8, 3, 2, 0, 0},
        {"L9C", {84, 110, 2, 60, 111}, 6, 1, 0, 0, 0},
        {"9 K%", {84, 2, 60, 130, 130, 130}, 5, 1, 0, 0, 0},
        {"S9", {70, 2, 60}, 2, 1, 0, 0, 0},
        {"9S", {2, 60, 70}, 2, 1, 0, 0, 0},
        {"9MI", {2, 60, 77}, 2, 1, 0, 0, 0},
        {"9DB", {2, 60, 83}, 3, 1, 0, 0, 0},
        {"<99.9>", {84, 150, 2, 2, 51, 2, 151}, 5, 2, 1, 0, 0},
    };
    for (const Row &r : rows) {
        Compiled c(t.rc, r.mask);
        ASSERT_EQ(c.result, 0u) << r.mask;
        ASSERT_EQ(c.valid, 1) << r.mask;
        EXPECT_EQ(c.elements(), r.elements) << r.mask;
        EXPECT_EQ(c.mask.output_width, r.width) << r.mask;
        EXPECT_EQ(c.mask.integer_digits, r.integers) << r.mask;
        EXPECT_EQ(c.mask.fraction_digits, r.fractions) << r.mask;
        EXPECT_EQ(c.mask.scale_digits, r.scale) << r.mask;
        EXPECT_EQ(c.mask.scientific, uint32_t(r.scientific)) << r.mask;
    }
    // A doubled quote inside a quoted literal stands for one quote, so this is a single literal of
    // three characters and not two literals side by side.
    Compiled quoted(t.rc, "\"a\"\"b\"9");
    ASSERT_EQ(quoted.mask.literal_count, 1);
    EXPECT_STREQ(quoted.mask.literals[0], "a\"b");
    // An empty mask is valid. The flag it sets is what sends a value to the default format.
    Compiled empty(t.rc, "");
    EXPECT_EQ(empty.mask.no_mask, 1u);
    EXPECT_EQ(empty.valid, 1);
    // Both spellings set the same flag, and the case matters later for the letters written. Mixed
    // case, as in Rn, is an error.
    for (const char *roman : {"RN", "rn"}) {
        Compiled r(t.rc, roman);
        EXPECT_EQ(r.valid, 1);
        EXPECT_EQ(r.mask.roman, 1u);
    }
}

TEST(FormatMask, EveryCheckErrorIsPushedAndReturned)
{
    TestRun t;
    // Several rows are one step away from a mask that compiles. 9S is accepted but 9S99 gives
    // 1890; (999) is accepted but FM(999) gives 1891; 9.99EEEE is accepted but 99.9EEEE, with two
    // digits before the point, gives 1843.
    struct Row {
        const char *mask;
        uint32_t code;
    } rows[] = {
        {"   ", 1833}, {"S999S", 1888}, {"9S99", 1890}, {"PR99", 1889}, {"9MI9", 1889},
        {"999)", 1827}, {"((9))", 1828}, {")9(", 1829}, {"FM(999)", 1891}, {"9FM9", 1832},
        {"FMFM9", 1832}, {"<<9", 1834}, {"9>>", 1835}, {">9<", 1836}, {"9.9.9", 1837},
        {"9V9V9", 1838}, {",999", 1839}, {"999,", 1840}, {"9.9,9", 1841},
        {"9EEEEEEEE", 1842}, {"99.9EEEE", 1843}, {"9.<9", 1845}, {"<9>.9", 1845},
        {"RN9", 1846}, {"9rn", 1846}, {"9-9-", 1888},
    };
    for (const Row &r : rows) {
        // The rows share one context, so an error left by the previous row would otherwise be on
        // the stack when this row's code is read.
        caxerclear(t.rc->ca);
        Compiled c(t.rc, r.mask);
        EXPECT_EQ(c.result, r.code) << r.mask;
        EXPECT_EQ(c.valid, 0) << r.mask;
        EXPECT_EQ(caxercode(t.rc->ca), r.code) << r.mask;
    }
}

TEST(FormatMask, ReadingErrorsAreRunMessagesWithTheCharacter)
{
    TestRun t;
    // These errors are found while the characters are read. The call still returns 0, valid is 0,
    // and the error waits in the context as a pending report message. Code 1846 can come either
    // way: pushed for RN9, pending for Rn.
    struct Row {
        const char *mask;
        uint32_t code;
        const char *argument;
    } rows[] = {
        {"9E9", 1830, nullptr}, {"9\"ab", 1831, nullptr}, {"F9", 1832, "F"}, {"fx", 1832, "f"},
        {"9x", 1832, "x"}, {"Rn", 1846, nullptr}, {"9M", 1886, nullptr}, {"9P", 1887, nullptr},
        {"9a", 1832, "a"},
    };
    for (const Row &r : rows) {
        // Starts the row without the flags that the previous row's pending message left in the
        // shared context.
        t.rc->pending_flags = 0;
        Compiled c(t.rc, r.mask);
        EXPECT_EQ(c.result, 0u) << r.mask;
        EXPECT_EQ(c.valid, 0) << r.mask;
        EXPECT_EQ(t.rc->pending_code, r.code) << r.mask;
        EXPECT_EQ(t.rc->pending_kind, ERR_KIND_REPORT) << r.mask;
        // The rows with an argument are those with code 1832, whose message names the character
        // that could not be read. For F9 that is the F and not the digit after it.
        if (r.argument) {
            EXPECT_STREQ(err_message_args(t.rc)->slots[0], r.argument) << r.mask;
        }
    }
}

TEST(FormatNumber, ValuesThroughMasks)
{
    TestRun t;
    // Rounding comes before the check that a value fits: 999.6 under 999 becomes 1000, needs four
    // digits and shows asterisks. 9.96 under 9.9EEEE carries into the exponent as 1.0E+01. V
    // shifts first, so 123 under 99V99 becomes 12300 and doesn't fit four places. A negative value
    // that rounds to zero, such as -0.4 under 990, loses its sign.
    struct Row {
        const char *value, *mask, *text;
    } rows[] = {
        {"1234", "999", "****"}, {"999.6", "999", "****"}, {"0", "999", "    "},
        {"0", "990", "   0"}, {"0", "9.99", "  .00"}, {"0.5", "9.99", "  .50"},
        {"0.004", "9.99", "  .00"}, {"0.005", "9.99", "  .01"},
        {"-1234.5", "9,999.99", "-1,234.50"}, {"-1234.5", "9,999.99PR", "<1,234.50>"},
        {"1234.5", "9,999.99PR", " 1,234.50 "}, {"5", "FM999", " 5"},
        {"12345", "9.99EEEE", " 1.23E+04"}, {"9.96", "9.9EEEE", " 1.0E+01"},
        {"1.23", "99V99", "  123"}, {"123", "99V99", "*****"}, {"1.5", "N.NN", " 1.5"},
        {"5", "N.NN", " 5"}, {"-5", "99CR", " 5CR"}, {"5", "99CR", " 5  "},
        {"5", "99DR", " 5DR"}, {"5", "99DB", " 5DB"}, {"-5", "99DB", " 5  "},
        {"-5", "(99)", "( 5)"}, {"5", "(99)", "  5 "}, {"5", "S99", "+ 5"}, {"-5", "99MI", " 5-"},
        {"42", "$990", " $ 42"}, {"3", "00", " 03"}, {"3", "**9", " **3"}, {"0", "B99", " "},
        {"12", "\"No. \"99", " No. 12"}, {"1234567", "9G999G999", " 1,234,567"},
        {"5", "FM99CR", " 5 "}, {"1234", "RN", "MCCXXXIV"}, {"1234", "rn", "mccxxxiv"},
        {"1.25", "<9.99>", " 1.25"}, {"-5", "9,990.00", "-    5.00"}, {"0", "9,990.00", "     0.00"},
        {"0.005", "9,990.00", "     0.01"}, {"-0.005", "9,990.00", "-    0.01"}, {"1234.565", "9,990.00", " 1,234.57"},
        {"9999.995", "9,990.00", "*********"}, {"9999.995", "9,999,999,990.00", "        10,000.00"},
        {"-9876543210.5", "9,999,999,990.00", "-9,876,543,210.50"},
        {"99999999999", "9,999,999,990.00", "*****************"}, {"12", "0,000", " 0,012"},
        {"-1234.5", "9G999D99", "-1,234.50"}, {"0.05", "9G999D99", "      .05"}, {"-0.4", "990", "   0"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(format(t.rc, r.value, r.mask), r.text) << r.value << " with " << r.mask;
}

// A value typed the way a mask shows it reads back as the plain number, through the parser
// the formatter hands the run: what the formatter writes, the run context reads.
TEST(FormatMask, MaskedTextsReadBackToTheirNumbers)
{
    TestRun t;
    // The parser and its release function are set together, and before the first text is read
    // back, because util_parse_formatted_value is given just the mask text.
    t.rc->parse_number_mask = fmask_parse_number_callback;
    t.rc->release_number_mask = fmask_release_number_callback;
    // The plain form follows the digits shown, not those first given: 1234.5 under 9,999.99 reads
    // back as 1234.50, and 0.0015 is shown as 1.50E-03 and reads back as 0.00150. Under 99V99 the
    // shift is undone, so 12 is shown as 1200 and reads back as 12.
    struct Row {
        const char *value, *mask, *plain;
    } rows[] = {
        {"1234.5", "9,999.99", "1234.50"},
        {"1234.5", "9G999D99", "1234.50"},
        {"-1234.5", "9,999.99", "-1234.50"},
        {"12", "99999", "12"},
        {"12", "9,999", "12"},
        {"1234567", "9G999G999", "1234567"},
        {"-12", "999MI", "-12"},
        {"-12", "S999", "-12"},
        {"12", "S999", "12"},
        {"-12", "999S", "-12"},
        {"-12", "999PR", "-12"},
        {"-12", "999CR", "-12"},
        {"12", "999DB", "12"},
        {"-12", "999DB", "-12"},
        {"-12", "999DR", "-12"},
        {"12", "999DR", "12"},
        {"12", "999PR", "12"},
        {"12.34", "99V99", "12.34"},
        {"12", "99V99", "12"},
        {"0.5", "0.99", "0.50"},
        {"1500", "9.99EEEE", "1500"},
        {"0.0015", "9.99EEEE", "0.00150"},
        {"1234.5", "$9,999.99", "1234.50"},
        {"1234.5", "L9,999.99", "1234.50"},
        {"7", "\"No.\"99", "7"},
        {"1234", "0999", "1234"},
    };
    for (const Row &r : rows) {
        const std::string shown = format(t.rc, r.value, r.mask);
        char out[64];
        int32_t valid = 0;
        EXPECT_EQ(util_parse_formatted_value(t.rc, shown.c_str(), r.mask, out, sizeof out, &valid), 0u) << r.mask;
        EXPECT_EQ(valid, 1) << r.mask << " [" << shown << "]";
        EXPECT_STREQ(out, r.plain) << r.mask << " [" << shown << "]";
    }
    // Texts that do not fit their mask: more digits than places, a literal that is missing,
    // a sign the mask cannot show, letters.
    for (const auto &[text, mask] : std::vector<std::pair<const char *, const char *>>{
             {"12345", "999"}, {"12", "\"No.\"99"}, {"+12", "999MI"}, {"1x2", "999"}, {"12", "S999"}}) {
        // Both outputs start with the opposite of what is expected, so the checks prove that a
        // failed parse sets valid to 0 and empties the text. The text 12 fails under S999 because
        // that mask writes a plus sign for positive numbers.
        char out[64] = "x";
        int32_t valid = 1;
        util_parse_formatted_value(t.rc, text, mask, out, sizeof out, &valid);
        EXPECT_EQ(valid, 0) << text << " " << mask;
        EXPECT_STREQ(out, "") << text << " " << mask;
    }
}

// A number parameter set from text through the precompiler's entry is kept as its input mask
// (or the default format) shows it, formatted by the hook the formatter hands the run, and
// reads back through the formatter's parser as the number it was; a number its mask cannot
// show is refused with 2007 and the old value stays.
TEST(FormatMask, ParameterSetFromTextTakesItsMaskedForm)
{
    TestRun t;
    t.rc->parse_number_mask = fmask_parse_number_callback;
    t.rc->release_number_mask = fmask_release_number_callback;
    t.rc->format_number_mask = fmask_format_number_callback;
    defhandle *module = defmod_new(t.rc, "EMP", 1);
    // The calls by name below are given no module, so the current one must be set before a value
    // is set or read.
    t.rc->current_module = module;
    // The kept text is what the mask shows, leading sign place included, and the read text is the
    // plain number taken back from it. P_PLAIN has no mask, so the default format turns 0012.50
    // into 12.5.
    const struct {
        const char *name, *mask, *given, *kept, *read;
    } rows[] = {
        {"P_SAL", "9,999.99", "1234.5", " 1,234.50", "1234.50"},
        {"P_NO", "\"No.\"99", "7", " No. 7", "7"},
        {"P_NEG", "999MI", "-12", " 12-", "-12"},
        {"P_PLAIN", "", "0012.50", "12.5", "12.5"},
    };
    for (const auto &r : rows) {
        defhandle *h = nullptr;
        defobj_create(t.rc, module, DEFK_COLUMN, &h);
        ASSERT_NE(h, nullptr);
        // The column behind a handle is reached by locking it, and the lock is released once the
        // fields are filled in.
        auto *c = static_cast<defobj_column *>(defmem_lock(t.rc, h));
        c->h.name = defmem_strdup(t.rc, r.name);
        c->source = 3;
        c->data_type = 1;
        c->width = 20;
        if (*r.mask) c->input_mask = defmem_strdup(t.rc, r.mask);
        defmem_unlock(t.rc, h);
    }
    // The list is built after all four columns are in the module and before any of them is given a
    // value.
    run_param_build_list(t.rc, module);
    for (const auto &r : rows) {
        EXPECT_EQ(rtcol_set_value_text(t.rc, r.name, r.given, uint32_t(std::strlen(r.given)), 0), 0) << r.name;
        EXPECT_STREQ(run_param_get(t.rc, module, r.name), r.kept) << r.name;
        char *text = nullptr;
        uint32_t length = 0;
        int16_t indicator = -1;
        EXPECT_EQ(rtcol_get_value_text(t.rc, r.name, &text, &length, &indicator), 0) << r.name;
        // The text comes back with its own length, so the string is built from both. A null text
        // becomes a visible marker, since building a string from a null pointer is undefined.
        EXPECT_EQ(text ? std::string(text, length) : "<null>", r.read) << r.name;
    }
    // 12345 has five integer digits and the mask of P_SAL has places for four. The refusal returns
    // 1, leaves 2007 in the error frame, and the text kept from the earlier loop must still be
    // there.
    EXPECT_EQ(rtcol_set_value_text(t.rc, "P_SAL", "12345", 5, 0), 1);
    int32_t code = 0;
    errfr_get_code(t.rc, t.rc->error_frame, &code);
    EXPECT_EQ(code, 2007);
    EXPECT_STREQ(run_param_get(t.rc, module, "P_SAL"), " 1,234.50");
    // The context outlives the module, so its pointer is cleared before the module is freed.
    t.rc->current_module = nullptr;
    defmod_free(t.rc, module);
}

TEST(FormatNumber, ExponentsPastTwoDigitsShowAsterisks)
{
    // The rounding step stops exponents above 99 only when a carry makes them; a value that
    // already needs three exponent digits would write a wrong two-digit exponent. It shows as
    // not fitting instead.
    TestRun t;
    // 1E-130, the smallest magnitude a NUMBER holds, in its stored bytes.
    EXPECT_EQ(format_bytes(t.rc, {128, 2}, "9.99EEEE"), "*********");
    EXPECT_EQ(format(t.rc, "-1E-100", "9.99EEEE"), "*********");
    EXPECT_EQ(format(t.rc, "1E+125", "9.99EEEE"), "*********");
    // The last exponent that still fits in two digits. The next row starts with a fitting exponent
    // too, but 9.999 rounds up to 10.00, which makes it 1.00E+100 and leaves nine asterisks, the
    // width of the mask.
    EXPECT_EQ(format(t.rc, "1E-99", "9.99EEEE"), " 1.00E-99");
    EXPECT_EQ(format(t.rc, "9.999E+99", "9.99EEEE"), "*********");
}

TEST(FormatNumber, OutputStaysWithinTheCompiledWidth)
{
    // The width counts the currency text the mask was compiled with; a run whose currency
    // text grew afterwards must not write past the buffer sized by that width.
    TestRun t;
    fmt_state state;
    fmt_state_init(&state);
    // The state has to be in place before the mask is compiled, because the width is worked out
    // from the currency text it holds at that moment.
    t.rc->formatter_state = &state;
    Compiled c(t.rc, "L999");
    // One place for the sign, one for the currency text and three for the digits.
    ASSERT_EQ(c.mask.output_width, 5);
    // The text grows to ten characters after the compile. The capacity must stay at 6, the
    // compiled width plus the terminator, and the output at five characters.
    std::snprintf(state.local_currency, sizeof state.local_currency, "%s", "Kr.Crowns!");
    std::vector<uint8_t> v = number("123");
    char *buffer = nullptr;
    uint32_t capacity = 0;
    ASSERT_EQ(fmask_format_value(t.rc, v.data(), static_cast<uint16_t>(v.size()), 5, 5, &c.mask,
                                 &capacity, &buffer), 0u);
    EXPECT_EQ(capacity, 6u);
    EXPECT_EQ(std::strlen(buffer), 5u);
    t.rc->ca->free(t.rc->ca, buffer);
    // The state is a local declared after the context and is gone before the context is destroyed,
    // so the pointer to it is removed first.
    t.rc->formatter_state = nullptr;
}

TEST(FormatNumber, DefaultFormat)
{
    TestRun t;
    // The default format rounds to what the width of 5 can show: 123.456 becomes 123.5, and 9.9999
    // carries to 10 without trailing zeros. The sign takes a place, so -1234 fits and -12345
    // doesn't. A zero before the point is left out, which gives -.05.
    struct Row {
        const char *value, *text;
    } rows[] = {
        {"123.456", "123.5"}, {"-0.05", "-.05"}, {"99999.5", "*****"}, {"0.5", ".5"},
        {"0", "0"}, {"12345", "12345"}, {"-1234", "-1234"}, {"-12345", "*****"},
        {"0.006", ".006"}, {"0.000006", ".0000"}, {"0.00006", ".0001"}, {"9.9999", "10"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(format(t.rc, r.value, ""), r.text) << r.value;
    char *buffer = nullptr;
    uint32_t capacity = 0;
    // A null value of length 0 is not an error. It gives an empty string, and the capacity of 1 is
    // its terminator.
    EXPECT_EQ(fmask_format_number(t.rc, nullptr, 0, 5, 5, &capacity, &buffer), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(capacity, 1u);
    const uint8_t infinity[] = {255, 101};
    // The buffer and capacity left by the empty value go in again, and the capacity rises from 1
    // to 8: seven asterisks for the width of 7 and the terminator.
    EXPECT_EQ(fmask_format_number(t.rc, infinity, 2, 7, 5, &capacity, &buffer), 0u);
    EXPECT_STREQ(buffer, "*******");
    EXPECT_EQ(capacity, 8u);
    t.rc->ca->free(t.rc->ca, buffer);
}

TEST(FormatNumber, MalformedValuesGive1815)
{
    TestRun t;
    Compiled c(t.rc, "999");
    char *buffer = nullptr;
    uint32_t capacity = 0;
    // One byte more than the 21 a number can have. Its digit bytes are valid, so the length alone
    // makes it fail.
    std::vector<uint8_t> long_value(22, 2);
    long_value[0] = 193;
    // Digit bytes of a positive number are stored as the digit pair plus 1, so 100 is the highest
    // and 101 is out of range.
    const uint8_t digit_out_of_range[] = {193, 101};
    // Negative digits are stored as 101 minus the digit pair, so 96 is a valid 5. What is missing
    // is the closing byte 102 that a negative number shorter than 21 bytes must have.
    const uint8_t negative_without_end[] = {62, 96};
    const uint8_t no_digits[] = {193};
    for (auto [bytes, length] : std::vector<std::pair<const uint8_t *, uint16_t>>{
             {long_value.data(), 22}, {digit_out_of_range, 2}, {negative_without_end, 2},
             {no_digits, 1}}) {
        caxerclear(t.rc->ca);
        EXPECT_EQ(fmask_format_value(t.rc, bytes, length, 5, 5, &c.mask, &capacity, &buffer), 1815u);
        EXPECT_EQ(caxercode(t.rc->ca), 1815u);
        // The separate check must refuse the same bytes with the same code as the formatter.
        EXPECT_EQ(dbnum_decode_check(t.rc, bytes, length), 1815u);
    }
    // A negative value of the full 21 bytes carries no terminator.
    std::vector<uint8_t> full(21, 100);
    full[0] = 62;
    EXPECT_EQ(dbnum_decode_check(t.rc, full.data(), 21), 0u);
    // A length of 0 takes the length from the first byte.
    const uint8_t counted[] = {2, 193, 6};
    // The first byte says that two bytes follow: 193 puts the first digit pair in the units place,
    // and 6 stands for 5.
    EXPECT_EQ(fmask_format_value(t.rc, counted, 0, 5, 5, &c.mask, &capacity, &buffer), 0u);
    EXPECT_STREQ(buffer, "   5");
    t.rc->ca->free(t.rc->ca, buffer);
}

// Where our masks differ from PostgreSQL's to_char on purpose, one row each: the value, the
// mask, our text, the server's text and why.
struct Divergence {
    const char *value, *mask, *ours, *server, *why;
};
const Divergence divergences[] = {
#include "mask_divergences.inc"
};

TEST(FormatNumber, AgreesWithPostgresToCharExceptNamedRows)
{
    TestRun t;
    // This test needs a reachable PostgreSQL server. Without one it fails at the next line and is
    // not skipped.
    TestPgConnection pg = connect_test_postgres();
    ASSERT_NE(pg, nullptr);
    const char *values[] = {"0", "5", "-5", "0.5", "0.005", "0.004", "1.5", "1234", "-1234.5",
                            "12345", "999.6", "-0.05", "9.96", "1E-125"};
    const char *masks[] = {"999", "9.99", "FM999", "9.99EEEE", "99PR", "9,999.99PR", "99V99", "N.NN"};
    std::map<std::pair<std::string, std::string>, const Divergence *> named;
    // The key is the pair of value and mask. Two rows for the same pair would share one entry, and
    // the count at the end would then fall short of the table's size.
    for (const Divergence &d : divergences)
        named[{d.value, d.mask}] = &d;
    size_t used = 0;
    for (const char *mask : masks) {
        for (const char *value : values) {
            // The value and mask go into the statement as they are, so neither may contain a
            // single quote. The cast binds tighter than the minus sign, which makes no difference
            // here, as the number is cast and then negated.
            std::string sql = std::string("select to_char(") + value + "::numeric, '" + mask + "')";
            PGresult *r = PQexec(pg.get(), sql.c_str());
            ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(pg.get());
            // The text is copied into a string before PQclear frees the memory it points to.
            std::string server = PQgetvalue(r, 0, 0);
            PQclear(r);
            std::string ours = format(t.rc, value, mask);
            auto found = named.find({value, mask});
            if (found == named.end()) {
                // A pair that no row names must match to the last blank, since padding and the
                // sign place are part of the result.
                EXPECT_EQ(ours, server) << value << " with " << mask << ": an unnamed divergence";
                continue;
            }
            ++used;
            const Divergence &d = *found->second;
            // A named row is held to three things: the texts still differ, ours is the one
            // recorded, and the server's is too. If the two sides come to agree, the row must be
            // removed.
            EXPECT_NE(ours, server) << value << " with " << mask << " no longer diverges";
            EXPECT_EQ(ours, d.ours) << value << " with " << mask << " (" << d.why << ")";
            EXPECT_EQ(server, d.server) << value << " with " << mask << " (" << d.why << ")";
        }
    }
    // Counts the rows that were met among the 112 pairs of 14 values and 8 masks. A row whose
    // value or mask is spelled differently from the lists is never met and shows up here.
    EXPECT_EQ(used, std::size(divergences)) << "a named row matches no value and mask";
}

} // namespace

namespace {

TEST(FormatDate, DatesThroughTheirMasks)
{
    TestRun t;
    // The century and year are stored plus 100, and the hour, minute and second plus 1: 120 and
    // 126 give 2026, 22 gives hour 21, 31 gives minute 30 and the last 1 gives second 0.
    const uint8_t date[7] = {120, 126, 12, 17, 22, 31, 1};  // 2026-12-17 21:30:00
    char out[256];
    int32_t done = 0;
    ASSERT_EQ(fmask_format_date(t.rc, date, "YYYY-MM-DD HH24:MI", nullptr, out, &done), 0u);
    EXPECT_EQ(done, 1);
    EXPECT_STREQ(out, "2026-12-17 21:30");
    // With no mask the date takes the default form of day, short month name and two-digit year.
    ASSERT_EQ(fmask_format_date(t.rc, date, nullptr, nullptr, out, &done), 0u);
    EXPECT_STREQ(out, "17-DEC-26");
    caxerclear(t.rc->ca);
    // A mask longer than the compiled form holds cannot format.
    const std::string too_long(400, 'D');
    // The error is returned and pushed, and done goes back to 0 from the 1 that the earlier calls
    // left, so a caller can rely on either.
    EXPECT_EQ(fmask_format_date(t.rc, date, too_long.c_str(), nullptr, out, &done), 1895u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(caxercode(t.rc->ca), 1895u);
}

} // namespace
