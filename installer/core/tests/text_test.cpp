// Texts walked by whole characters in UTF8 and in the EBCDIC shift set of the generated data:
// counting, appending, codes and back, and the number reader.
#include "lx_text.h"

#include "language_data_fixture.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ulsm;

// Checks the text routines with short byte strings whose results can be counted by hand, and
// compares case mapping and character classes with ICU over whole ranges. Handles are made from
// character set names through the fixture's context. Several routines also report through that
// shared context, as bytes consumed or a status, so an expectation on it has to follow its call
// before another one overwrites it. The same checks run over UTF8, single-byte sets and a set with
// shift bytes, because character boundaries are found differently in them.
class Texts : public LanguageData {
protected:
    lxhnd handle(const char *name)
    {
        lxhnd h{};
        // EXPECT is needed here, because ASSERT returns without a value and does not compile in a
        // function that returns one. After an unknown name the failure is reported and the test
        // carries on with the handle as it stands.
        EXPECT_EQ(lxhlntoid(name, std::strlen(name), &h, &context), &h) << name;
        return h;
    }
};

TEST_F(Texts, CountingStopsBeforeACharacterThatCrossesTheLimit)
{
    lxhnd utf8 = handle(".UTF8"), host = handle(".IBM937");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape before it. The text is 1 + 3 + 1 bytes, so a limit of 3 falls inside the euro sign
    // and just the a is counted.
    const char *euro = "a\xE2\x82\xAC" "b";
    EXPECT_EQ(count_characters(euro, 3, &utf8, &context), 1u);
    EXPECT_EQ(context.consumed, 1u);
    EXPECT_EQ(count_characters(euro, 99, &utf8, &context), 3u) << "the terminator ends the text";
    EXPECT_EQ(context.consumed, 5u);
    EXPECT_EQ(character_bytes(euro, 2, &utf8), 4u);
    // Shift bytes take room but are not characters: 8 bytes hold 4 characters. With a limit of 5,
    // A, the shift-out and the first pair use 4 bytes and the next pair would end at 6. Three
    // characters measure 1 + 1 + 2 + 2 = 6 bytes, without the shift-in that follows.
    const char *framed = "A\x0E\x42\xF0\x42\xF1\x0F" "B";
    EXPECT_EQ(count_characters(framed, 8, &host, &context), 4u);
    EXPECT_EQ(count_characters(framed, 5, &host, &context), 2u) << "the second double-byte character is cut";
    EXPECT_EQ(context.consumed, 4u);
    EXPECT_EQ(character_bytes(framed, 3, &host), 6u);
}

TEST_F(Texts, AppendingInAShiftSetDropsTheShiftPairBetween)
{
    lxhnd host = handle(".IBM937"), utf8 = handle(".UTF8");
    char text[32] = "A\x0E\x42\xF0\x0F";
    AppendResult r{};
    // The shift-in ending the first text and the shift-out opening the second cancel out, which
    // leaves one double-byte run. The 6 bytes consumed are the 5 of the appended text and its
    // terminator, while the resulting length of 8 leaves the terminator out.
    append_text(text, "\x0E\x42\xF1\x0F" "B", &host, &r);
    EXPECT_EQ(std::string(text), "A\x0E\x42\xF0\x42\xF1\x0F" "B");
    EXPECT_EQ(r.consumed, 6u);
    EXPECT_EQ(r.length, 8u);
    char plain[32] = "x\x0F";
    append_text(plain, "\x0Ey", &utf8, &r);
    EXPECT_EQ(std::string(plain), "x\x0F\x0Ey") << "other sets keep every byte";
}

TEST_F(Texts, CodesAndBackInEverySet)
{
    // A code is the character's bytes read as one big-endian number, not its Unicode value: the
    // euro sign is 0xE282AC. Shift bytes have no code of their own, so the way back has to put
    // them in again around double-byte characters.
    struct Case {
        const char *set;
        std::string text;
        std::vector<uint32_t> codes;
    } cases[] = {
        {".UTF8", "a\xE2\x82\xAC\xC3\xA9", {0x61, 0xE282AC, 0xC3A9}},
        {".IBM937", "\xC1\x0E\xA1\xA1\x0F\xC2", {0xC1, 0xA1A1, 0xC2}},
        {".EUCTW", "A\x8E\xA2\xA1\xA1", {0x41, 0x8EA2A1A1}},
        {".WE8ISO8859P1", "\xE9t\xE9", {0xE9, 't', 0xE9}},
    };
    for (const Case &c : cases) {
        lxhnd h = handle(c.set);
        uint32_t codes[8];
        size_t n = text_to_codes(codes, 65535, c.text.data(), c.text.data() + c.text.size(), &h);
        // The result is in bytes, four for each code, and does not count the closing zero code:
        // three codes give 12.
        ASSERT_EQ(n, 4 * c.codes.size()) << c.set;
        EXPECT_EQ(std::vector<uint32_t>(codes, codes + c.codes.size()), c.codes) << c.set;
        EXPECT_EQ(codes[c.codes.size()], 0u);
        char back[32];
        int32_t status = 0;
        size_t length = codes_to_text(back, sizeof back, codes, charset_of(&h), &status);
        EXPECT_EQ(std::string(back, length), c.text) << c.set;
        EXPECT_EQ(status, 0);
    }
    lxhnd host = handle(".IBM937");
    uint32_t codes[4];
    const char abc[] = "ABC";
    // The capacity is in bytes too: 8 hold the codes of A and B, and C is left out.
    EXPECT_EQ(text_to_codes(codes, 8, abc, abc + 3, &host), 8u) << "no room for the terminator";
    // 41377 is 0xA1A1, a double-byte character, so it must come out between shift bytes.
    const uint32_t spec[] = {65, 41377, 66, 0};
    char out[8];
    int32_t status = 0;
    EXPECT_EQ(std::string(out, codes_to_text(out, sizeof out, spec, charset_of(&host), &status)),
              "A\x0E\xA1\xA1\x0F" "B");
    // After A, the double-byte character needs 1 + 2 + 1 = 4 bytes with both shifts and 3 are
    // left. It is dropped whole, so the output never ends inside a shifted run.
    EXPECT_EQ(std::string(out, codes_to_text(out, 4, spec, charset_of(&host), &status)), "A") << "room for the shift-in";
    EXPECT_EQ(status, LX_STATUS_TRUNCATED);
}

// Packs the UTF-8 bytes of a code point into one number, lead byte highest, as the text routines
// represent characters. 0xE9 becomes 0xC3A9. It handles values up to 0xFFFF, at most three bytes.
uint32_t utf8_code(uint32_t v)
{
    if (v < 0x80)
        return v;
    if (v < 0x800)
        return (0xC0 | v >> 6) << 8 | (0x80 | (v & 0x3F));
    return (0xE0 | v >> 12) << 16 | (0x80 | ((v >> 6) & 0x3F)) << 8 | (0x80 | (v & 0x3F));
}

TEST_F(Texts, Utf8CasesAsIcuDoesWithinItsTables)
{
    lxhnd utf8 = handle(".UTF8");
    // The ranges the case tables cover, by value; outside them every character is its own case.
    struct Range {
        // Both ends are included; upper selects the direction of the mapping being checked.
        uint32_t first, last;
        bool upper;
    } ranges[] = {{0xE0, 0x586, true},    {0x1E01, 0x1FF3, true},  {0x24D0, 0x24E9, true}, {0xFF41, 0xFF5A, true},
                  {0xC0, 0x556, false},   {0x10A0, 0x10C5, false}, {0x1E00, 0x1FFC, false}, {0x24B6, 0x24CF, false},
                  {0xFF21, 0xFF3A, false}, {0x61, 0x7A, true},     {0x41, 0x5A, false}};
    size_t changed = 0;
    for (const Range &r : ranges)
        for (uint32_t v = r.first; v <= r.last; ++v) {
            if (v >= 0xD800 && v <= 0xDFFF)
                continue;
            uint32_t want = uint32_t(r.upper ? u_toupper(UChar32(v)) : u_tolower(UChar32(v)));
            // A two-byte character whose other case takes three bytes keeps its own.
            if (want > 0xFFFF || (v < 0x800 && want >= 0x800))
                want = v;
            // U+023A, whose lower case is U+2C65, is thus expected to stay as it is. Shrinking is
            // allowed: U+1FBE in three bytes becomes U+0399 in two.
            ASSERT_EQ(case_code(utf8_code(v), r.upper, &utf8, &context), utf8_code(want)) << std::hex << v;
            changed += want != v;
        }
    // Guards against ranges in which nearly every character maps to itself, where the comparison
    // would prove little.
    EXPECT_GT(changed, 1000u);
    EXPECT_EQ(case_code(utf8_code(0x10D0), true, &utf8, &context), utf8_code(0x10D0)) << "beyond the tables";

    // A whole text, and one cut where the next character would not fit.
    std::string text = "stra\xC3\x9F" "e \xC3\xA9" "cole \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xEF\xBD\x81";
    char out[64];
    // The sharp s stays because the mapping is one character to one and 0xDF lies below the first
    // upper-case range.
    size_t n = case_map_text(out, sizeof out, text.data(), text.size(), true, &utf8, &context);
    EXPECT_EQ(std::string(out, n), "STRA\xC3\x9F" "E \xC3\x89" "COLE \xCE\xA9\xCE\x9C\xCE\x88\xCE\x93\xCE\x91 \xEF\xBC\xA1");
    EXPECT_EQ(context.consumed, text.size());
    n = case_map_text(out, 6, text.data(), text.size(), true, &utf8, &context);
    EXPECT_EQ(std::string(out, n), "STRA\xC3\x9F");
    EXPECT_EQ(context.consumed, 6u);
    n = case_map_text(out, 5, text.data(), text.size(), true, &utf8, &context);
    EXPECT_EQ(std::string(out, n), "STRA") << "the sharp s does not fit";

    lxhnd latin = handle(".WE8ISO8859P1");
    n = case_map_text(out, sizeof out, "\xE9t\xE9", 3, true, &latin, &context);
    EXPECT_EQ(std::string(out, n), "\xC9T\xC9");
}

TEST(TextReading, NumbersAndCaseBlindComparison)
{
    struct Case {
        std::string text;
        int base;
        int32_t number;
        size_t read;
    } cases[] = {
        {"  -0x1F", 16, -31, 7}, {"  -0x1F", 10, 0, 4}, {"+42z", 0, 42, 3}, {"zz", 36, 35 * 36 + 35, 2},
        {" x", 10, 7, 0},        {"0x", 16, 0, 1},      {"99999999999", 10, INT32_MAX, 11},
    };
    for (const Case &c : cases) {
        // Starts at 7 to show that a text without digits, " x", leaves the number untouched and
        // reads 0 bytes. Blanks, sign and prefix count as read: "  -0x1F" in base 16 is 2 + 1 + 2
        // + 2 = 7. "0x" with no digit after it reads the zero alone, and an overflowing number is
        // clamped with all its digits read.
        int32_t number = 7;
        EXPECT_EQ(read_number(c.text.data(), c.text.size(), &number, c.base), c.read) << c.text << " in " << c.base;
        EXPECT_EQ(number, c.number) << c.text << " in " << c.base;
    }
    EXPECT_EQ(compare_ignoring_case("AbC", "aBc", 3), 0);
    EXPECT_LT(compare_ignoring_case("abc", "abd", 3), 0);
    EXPECT_EQ(compare_ignoring_case("abc", "abd", 2), 0);
}

// Readers over UTF8, an EBCDIC shift set and a single-byte set: codes big-endian, case, moving
// on, and matching characters and prefixes.
TEST_F(Texts, ReadersStandOnWholeCharacters)
{
    lxhnd utf8 = handle(".UTF8"), host = handle(".IBM937"), latin = handle(".WE8ISO8859P1"), ebcdic = handle(".IBM037");
    const char *word = "\xC3\x89t\xE2\x82\xAC";  // E acute, t, euro sign
    TextReader r = open_reader(word, std::strlen(word), &utf8);
    EXPECT_EQ(character_code(&r), 0xC389u);
    EXPECT_EQ(lower_case_code(&r, &context), 0xC3A9u);
    EXPECT_EQ(upper_case_code(&r, &context), 0xC389u);
    ASSERT_TRUE(advance(&r, 2, &context));
    EXPECT_EQ(character_code(&r), 0xE282ACu);
    // Cleared so that the 14 below can come from this failed move alone.
    context.status = 0;
    EXPECT_FALSE(advance(&r, 2, &context));
    EXPECT_EQ(context.status, 14) << "only one character was left";

    const char *framed = "\xC1\x0E\x42\xF0\x0F\xC2";  // A and B in EBCDIC around one double-byte character
    TextReader h = open_reader(framed, 6, &host);
    // The character is given in ASCII and matched through the reader's set, where A is the byte
    // 0xC1.
    EXPECT_TRUE(equals_character(&h, 'A'));
    ASSERT_TRUE(advance(&h, 1, &context));
    EXPECT_EQ(reader_length(&h), 2u);
    EXPECT_EQ(character_code(&h), 0x42F0u);
    EXPECT_FALSE(equals_character(&h, 'A'));
    ASSERT_TRUE(advance(&h, 1, &context));
    EXPECT_TRUE(equals_character(&h, 'B')) << "the shift-in is passed over";

    // The comma of IBM037 is 0x6B.
    TextReader e = open_reader("\x6B", 1, &ebcdic);
    EXPECT_TRUE(equals_character(&e, ','));
    EXPECT_EQ(charset_family(&ebcdic), 0);
    EXPECT_EQ(charset_family(&host), 0);
    EXPECT_EQ(charset_family(&latin), 1);
    EXPECT_EQ(charset_family(&utf8), 1);
    EXPECT_EQ(charset_identifier(&utf8), 870);
    EXPECT_EQ(charset_identifier(&latin), 31);

    TextReader month = open_reader("d\xC3\xA9" "cembre", 9, &utf8), prefix = open_reader("D\xC3\x89" "C", 4, &utf8);
    // The result counts characters, not bytes: the prefix is 4 bytes long but 3 characters. Case
    // is ignored, accents are not, as the next pair shows.
    EXPECT_EQ(prefix_match(&month, &prefix, &context), 3u);
    month = open_reader("dec", 3, &utf8), prefix = open_reader("d\xC3\xA9" "c", 4, &utf8);
    EXPECT_EQ(prefix_match(&month, &prefix, &context), 0u);
    month = open_reader("de", 2, &utf8), prefix = open_reader("dec", 3, &utf8);
    EXPECT_EQ(prefix_match(&month, &prefix, &context), 0u) << "the first text is shorter";

    EXPECT_EQ(compare_codes('a', 'A', &latin, &context), 0);
    EXPECT_EQ(compare_codes(0xE9, 0xC9, &latin, &context), 0);
    EXPECT_EQ(compare_codes('a', 'B', &latin, &context), -1);
    EXPECT_EQ(compare_codes(0xC3A9, 0xC389, &utf8, &context), 0);
}

TEST_F(Texts, MappedAndCopiedTexts)
{
    lxhnd latin = handle(".WE8ISO8859P1");
    char buffer[16] = "abcdef";
    // The generated sets map bytes to themselves; overlapping areas either way.
    map_bytes(buffer + 2, buffer, 4, &latin);
    // The target lies above the source here, so a plain forward copy would reread its own output
    // and give "ababab". The second call overlaps the other way, where a backward copy would go
    // wrong.
    EXPECT_STREQ(buffer, "ababcd");
    map_bytes(buffer, buffer + 2, 4, &latin);
    EXPECT_STREQ(buffer, "abcdcd");
    char copy[16];
    EXPECT_EQ(copy_text(copy, "xyz"), 3u);
    EXPECT_STREQ(copy, "xyz");
}

// Character classes: the single-byte sets' own words (ICU's classes of their characters, the
// ASCII ones as the language data gives them), ASCII's in the multibyte sets.
TEST_F(Texts, CharacterClassesFollowTheSet)
{
    lxhnd latin = handle(".WE8ISO8859P1"), ebcdic = handle(".IBM037"), utf8 = handle(".UTF8"), host = handle(".IBM937");
    for (unsigned b = 0; b < 256; ++b) {
        char ch = char(b);
        TextReader r = open_reader(&ch, 1, &latin);
        // A byte of this set equals its Unicode code point, so it can go to ICU unconverted. The
        // u_isU functions test Unicode properties and count 0xAA as lower case, which u_islower
        // does not.
        UChar32 u = UChar32(b);
        ASSERT_EQ(has_class(&r, CharacterClass::kAlphabetic), bool(u_isUAlphabetic(u))) << b;
        ASSERT_EQ(has_class(&r, CharacterClass::kUpper), bool(u_isUUppercase(u))) << b;
        ASSERT_EQ(has_class(&r, CharacterClass::kLower), bool(u_isULowercase(u))) << b;
        ASSERT_EQ(has_class(&r, CharacterClass::kSpace), bool(u_isUWhiteSpace(u))) << b;
        ASSERT_EQ(has_class(&r, CharacterClass::kAlphanumeric), u_isUAlphabetic(u) || u_isdigit(u)) << b;
    }
    // Blank means the space alone, so a tab is space but not blank. The last case ends in 0xC1,
    // which is an upper-case A by itself but here the second half of a double-byte character, so
    // it must not match.
    struct Case {
        lxhnd *h;
        std::string text;
        CharacterClass kind;
        bool want;
    } cases[] = {
        {&latin, " ", CharacterClass::kBlank, true},       {&latin, "\t", CharacterClass::kBlank, false},
        {&latin, "\t", CharacterClass::kSpace, true},      {&latin, ",", CharacterClass::kGraphic, true},
        {&latin, "\x01", CharacterClass::kGraphic, false}, {&latin, "\xE9", CharacterClass::kLower, true},
        {&ebcdic, "\xC1", CharacterClass::kUpper, true},   {&ebcdic, "\x81", CharacterClass::kLower, true},
        {&ebcdic, "\x40", CharacterClass::kBlank, true},   {&ebcdic, "\xF0", CharacterClass::kAlphanumeric, true},
        {&utf8, "a", CharacterClass::kLower, true},        {&utf8, "\xC3\xA9", CharacterClass::kAlphabetic, false},
        {&host, "\xC1", CharacterClass::kUpper, true},     {&host, "\x0E\x42\xC1", CharacterClass::kUpper, false},
    };
    for (const Case &c : cases) {
        TextReader r = open_reader(c.text.data(), c.text.size(), c.h);
        EXPECT_EQ(has_class(&r, c.kind), c.want) << c.text << " " << int(c.kind);
    }
}

}  // namespace
