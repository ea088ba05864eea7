// The text services: the edge cases of each service as tables, and on UTF-8 texts the
// character counts and case mappings against Python's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ic.h"

namespace {

// The context is made without a language setting of the test's own; the UTF-8 cases below make
// theirs under a setting instead.
struct Texts : ::testing::Test {
    void SetUp() override { ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK); }
    void TearDown() override { icgc_destroy(c); }
    hicgc c = nullptr;
};

// A single ampersand marks the key, a doubled one is plain text, and without a mark the first
// letter serves: "&&x&y" gives y, "Fish && Chips" gives F. Digits are passed over, and a label
// with no letter gives 0.
TEST_F(Texts, AccessKeysOfLabels)
{
    const struct {
        const char *label;
        char key;
    } cases[] = {{"Save &As", 'A'}, {"Fish && Chips", 'F'}, {"&&x&y", 'y'}, {"12 &", 0}, {"", 0}, {"  9b", 'b'}};
    // The cast through uint8_t keeps a key above 0x7F from being sign-extended into a large
    // uint32_t.
    for (const auto &k : cases) EXPECT_EQ(ics_mnemonic_char(c, k.label, 0), uint32_t(uint8_t(k.key))) << k.label;
}

// The first differing byte decides before the lengths do, so "abd" is above the longer "abcd".
// With ignore set, "abc" is below "ABD"; byte for byte it would be above, as 'a' is 0x61 and 'A'
// 0x41.
TEST_F(Texts, ComparisonOrdersBytesAndLengths)
{
    const struct {
        const char *a, *b;
        int32_t ignore, expected;
    } cases[] = {{"abc", "abd", 0, -1}, {"abc", "abcd", 0, -1}, {"abd", "abcd", 0, 1},
                 {"", "a", 0, -1},      {"a", "", 0, 1},        {"", "", 0, 0},
                 {"ABC", "abc", 1, 0},  {"ABC", "abc", 0, -1},  {"abc", "ABD", 1, -1}};
    for (const auto &k : cases)
        EXPECT_EQ(ics_compare(c, k.a, std::strlen(k.a), k.b, std::strlen(k.b), k.ignore), k.expected) << k.a << " " << k.b;
}

// An answer equal to the pattern's length means the pattern was used up, not that the text was:
// "ab" against "abc" gives 2. "a_c" against "abd" also gives 2, but there the pattern has three
// bytes, so it failed at c.
TEST_F(Texts, WildcardMatchAnswersThePatternBytesMatched)
{
    const struct {
        const char *pattern, *text;
        size_t expected;
    } cases[] = {{"A%C", "abc", 3}, {"a_c", "abd", 2}, {"ab", "abc", 2}, {"%", "anything", 1},
                 {"%c", "abc", 2},  {"x%", "abc", 0},  {"a%c%e", "abcde", 5}};
    for (const auto &k : cases)
        EXPECT_EQ(ics_like_match(c, k.text, std::strlen(k.text), k.pattern, std::strlen(k.pattern)), k.expected)
            << k.pattern << " " << k.text;
}

// Decimals are added, never cut: "12.345" stays. The maximum counts characters without the
// terminator, so "12" with a maximum of 4 stops at "12.0".
TEST_F(Texts, MoneyTextsGetTwoDecimals)
{
    const struct {
        const char *in;
        size_t maximum;
        const char *out;
    } cases[] = {{"12", 20, "12.00"}, {"12.3", 20, "12.30"}, {"12.345", 20, "12.345"}, {"12.", 20, "12.00"},
                 {"12", 4, "12.0"}};
    for (const auto &k : cases) {
        char text[32];
        // The service lengthens the text in place, so the array has to hold the maximum of 20 and
        // a terminator.
        std::strcpy(text, k.in);
        ics_fix_decimals(c, text, k.maximum);
        EXPECT_STREQ(text, k.out) << k.in;
    }
}

// Only the first unquoted whole word is replaced: "calc.exe" and 'calc' in quotes stay as they
// are. Runs of blanks shrink to one and those at the ends go.
TEST_F(Texts, CommandWordReplacement)
{
    const struct {
        const char *in, *out;
    } cases[] = {{"calc sheet", "calc32 sheet"}, {"calc.exe", "calc.exe"}, {"calc calc", "calc32 calc"},
                 {"calc", "calc32"}, {"  run   calc  ", "run calc32"}, {"'calc' calc", "'calc' calc32"}};
    for (const auto &k : cases) {
        char text[64];
        std::strcpy(text, k.in);
        size_t length = 0;
        ASSERT_EQ(ics_replace_token(c, text, std::strlen(text), sizeof text, "calc", 4, "calc32", 6, &length), 0) << k.in;
        EXPECT_STREQ(text, k.out) << k.in;
        EXPECT_EQ(length, std::strlen(k.out));
    }
    // "calculator" needs 11 bytes with its terminator and the array has 8, so the answer is 1
    // instead of 0.
    char small[8] = "calc";
    size_t length = 0;
    EXPECT_EQ(ics_replace_token(c, small, 4, sizeof small, "calc", 4, "calculator", 10, &length), 1);
}

// The flags combine as bits: 8 raises and 16 lowers letters, both leaving quoted text alone, and 2
// makes a tab a blank.
TEST_F(Texts, BlanksAndCase)
{
    const struct {
        const char *in;
        uint32_t flags;
        const char *out;
    } cases[] = {{"  a   b  ", 3, "a b"}, {"\"x\" y", 8, "\"x\" Y"}, {"  Ab 'cD'", 1 | 16, "ab 'cD'"},
                 {"a\tb", 2, "a b"}};
    for (const auto &k : cases) {
        char text[32];
        std::strcpy(text, k.in);
        // With a null second argument the result replaces the text itself; the length 0 goes with
        // a terminated text.
        EXPECT_EQ(ics_trim_fold(c, nullptr, text, 0, k.flags), std::strlen(k.out)) << k.in;
        EXPECT_STREQ(text, k.out) << k.in;
    }
}

TEST_F(Texts, LanguageNameParts)
{
    char out[64];
    // Selector 4 takes the part between the underscore and the dot, 3 the part after the dot. A
    // setting without the part asked for answers 0.
    EXPECT_EQ(ics_language_name(c, out, sizeof out, "AMERICAN_AMERICA.WE8ISO8859P1", 4), 7u);
    EXPECT_STREQ(out, "AMERICA");
    EXPECT_EQ(ics_language_name(c, out, sizeof out, "AMERICAN_AMERICA.WE8ISO8859P1", 3), 12u);
    EXPECT_EQ(ics_language_name(c, out, sizeof out, "AMERICAN", 4), 0u);
}

TEST_F(Texts, OwnedStringsAndBoundedFormatting)
{
    char *field = nullptr;
    ics_set_string(c, &field, "abc", 3, 1);
    EXPECT_STREQ(field, "ABC");
    // A null source leaves the field null, not an empty string.
    ics_set_string(c, &field, nullptr, 0, 0);
    EXPECT_EQ(field, nullptr);
    char out[6];
    // The answer is the full length of "value-42", 8, though only five characters and the
    // terminator fit; an answer not below the size tells of a cut.
    EXPECT_EQ(ics_bounded_sprintf(c, out, sizeof out, "%s-%d", "value", 42), 8u);
    EXPECT_STREQ(out, "value");
}

// What python3 says of a UTF-8 text: its character count and its upper- and lower-case forms.
bool python_view(const std::string &text, size_t &count, std::string &upper, std::string &lower)
{
    // The text stands between single quotes in a shell command, so a sample must not contain a
    // single quote, nor a newline, which would shift the lines read back.
    const std::string command = "python3 -c \"import sys; t=sys.argv[1]; print(len(t)); print(t.upper()); print(t.lower())\" '" +
                                text + "' 2>/dev/null";
    FILE *p = ::popen(command.c_str(), "r");
    if (!p) return false;
    char line[3][256] = {};
    for (auto &l : line)
        if (!std::fgets(l, sizeof l, p)) break;
    // popen succeeds as long as a shell starts; a missing python3 shows only here, as a status
    // other than zero.
    const int status = ::pclose(p);
    if (status != 0) return false;
    for (auto &l : line) l[std::strcspn(l, "\n")] = '\0';
    count = std::strtoul(line[0], nullptr, 10);
    upper = line[1];
    lower = line[2];
    return true;
}

// The variable is set only while the context is created, so the character set must be taken up
// then. The fixture would not do, because its context exists before the test body runs.
TEST(TextsUtf8, CountsAndCaseAgreeWithPython)
{
    ::setenv("USER_NLS_LANG", "AMERICAN_AMERICA.UTF8", 1);
    hicgc c = nullptr;
    ASSERT_EQ(icgc_create(nullptr, &c, 1), IC_OK);
    ::unsetenv("USER_NLS_LANG");
    for (const std::string text : {"é", "Ünïcödé €5", "straße", "€€€", "plain"}) {
        size_t count = 0;
        std::string upper, lower;
        if (!python_view(text, count, upper, lower)) GTEST_SKIP() << "python3 is not available";
        EXPECT_EQ(ics_char_count(c, text.c_str(), 0), count) << text;
        // Case changes happen in place and may change a character's byte length, hence the spare
        // room. The results are compared as C strings, since the zero bytes of the padding would
        // make std::string comparisons fail.
        std::string buffer(text.size() * 3 + 1, '\0');
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        ics_change_case(c, nullptr, buffer.data(), 1);
        // One character whose upper case is two ("ß" → "SS") keeps its own form here.
        if (text != "straße") {
            EXPECT_STREQ(buffer.c_str(), upper.c_str()) << text;
        }
        // The original is copied in again so that lower case is not derived from the upper-case
        // result.
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        ics_change_case(c, nullptr, buffer.data(), 0);
        EXPECT_STREQ(buffer.c_str(), lower.c_str()) << text;
    }
    char label[] = "&Übersicht";
    // The key is the character's UTF-8 bytes packed high byte first, 0xC3 and 0x9C for Ü, and not
    // its code point 0xDC.
    EXPECT_EQ(ics_mnemonic_char(c, label, 0), 0xC39Cu);
    icgc_destroy(c);
}

}  // namespace
