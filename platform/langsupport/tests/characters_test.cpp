// Characters and scans on UTF-8 multi-byte text and on single-byte text: lengths, codes,
// case, classes, scans and pattern search, and what bad arguments get.
#include "esv.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// a, e acute, euro sign, grinning face: one to four bytes.
const std::string kMixed = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";

TEST(Characters, LengthsAndCodesOfUtf8)
{
    Env e;
    const ls_handle *h = e.set(871);
    EXPECT_EQ(ls_char_count(kMixed.data(), kMixed.size(), h, e.env), 4u);
    EXPECT_EQ(ls_bytes_of_chars(kMixed.data(), kMixed.size(), 2, h, e.env), 3u);
    EXPECT_EQ(ls_bytes_of_chars(kMixed.data(), kMixed.size(), 9, h, e.env), kMixed.size());
    const uint32_t codes[] = {0x61, 0xC3A9, 0xE282AC, 0xF09F9880};
    size_t at = 0;
    for (uint32_t expected : codes) {
        uint32_t code = 0;
        size_t n = ls_decode_char(&code, kMixed.data() + at, kMixed.size() - at, h, e.env);
        ASSERT_NE(n, 0u);
        EXPECT_EQ(code, expected);
        char buffer[5];
        EXPECT_EQ(ls_encode_char(code, buffer, sizeof buffer, h, e.env), n + 1);
        EXPECT_EQ(std::string(buffer, n), kMixed.substr(at, n));
        EXPECT_EQ(buffer[n], '\0');
        EXPECT_EQ(ls_encode_char(code, buffer, n, h, e.env), 0u) << "no room for the terminator";
        at += n;
    }
    uint32_t code = 7;
    EXPECT_EQ(ls_decode_char(&code, "\xc3", 1, h, e.env), 0u) << "cut character";
    EXPECT_EQ(ls_decode_char(&code, "\xff", 1, h, e.env), 0u);
    EXPECT_EQ(ls_decode_char(&code, "\xc0\xaf", 2, h, e.env), 0u) << "overlong";
    EXPECT_EQ(ls_decode_char(&code, "\xed\xa0\x80", 3, h, e.env), 0u) << "surrogate";
    EXPECT_EQ(code, 7u);
    char buffer[5];
    EXPECT_EQ(ls_encode_char(300, buffer, sizeof buffer, h, e.env), 0u) << "0x012C packs no UTF-8 character";
    EXPECT_EQ(ls_encode_char(0xFF, buffer, sizeof buffer, h, e.env), 0u);
    EXPECT_EQ(ls_char_count("a\xff" "b\xc3", 4, h, e.env), 4u) << "each stray byte counts as one";
}

// A count of UTF-8 characters is the number of steps of one character each, over good
// characters of every length and over the bytes of bad ones (an unused lead, an overlong form,
// a surrogate, past U+10FFFF, a cut character), each bad byte a character of its own.
TEST(Characters, Utf8CountsAreStepsOfOneCharacter)
{
    Env e;
    const ls_handle *h = e.set(871);
    const struct {
        const char *bytes;
        size_t characters;
    } cases[] = {
        {"\xc2\x80\xdf\xbf", 2},     {"\xc1\x80", 2},         {"\xe0\xa0\x80", 1},     {"\xe0\x80\x80", 3},
        {"\xe1\x80\x80\xec\xbf\xbf", 2}, {"\xed\x9f\xbf", 1}, {"\xed\xa0\x80", 3}, {"\xee\x80\x80\xef\xbf\xbf", 2},
        {"\xf0\x90\x80\x80", 1}, {"\xf4\x8f\xbf\xbf", 1}, {"\xf4\x90\x80\x80", 4}, {"\xe2\x82", 2},
        {"x\xc3", 2},             {"\xe2\x82" "A", 3},     {"\xc3" "A\xe2\x82\xac", 3}, {"\x80\xbf", 2},
    };
    for (const auto &c : cases) {
        const std::string text(c.bytes);
        size_t steps = 0;
        for (size_t at = 0; at < text.size(); ++steps)
            at += ls_bytes_of_chars(text.data() + at, text.size() - at, 1, h, e.env);
        EXPECT_EQ(steps, c.characters) << text.size() << " bytes";
        EXPECT_EQ(ls_char_count(text.data(), text.size(), h, e.env), c.characters) << text.size() << " bytes";
    }
}

TEST(Characters, SingleByteCodesAreBytes)
{
    Env e;
    const ls_handle *latin1 = e.set(31), *cp1252 = e.set(178);
    EXPECT_EQ(ls_char_count(kMixed.data(), kMixed.size(), latin1, e.env), kMixed.size());
    uint32_t code;
    EXPECT_EQ(ls_decode_char(&code, "\xe9x", 2, latin1, e.env), 1u);
    EXPECT_EQ(code, 0xE9u);
    EXPECT_EQ(ls_decode_char(&code, "\x81", 1, cp1252, e.env), 0u) << "undefined in Windows-1252";
    char buffer[5];
    EXPECT_EQ(ls_encode_char(0xE9, buffer, sizeof buffer, latin1, e.env), 2u);
    EXPECT_EQ(ls_encode_char(300, buffer, 1, latin1, e.env), 0u);
    EXPECT_EQ(ls_encode_char(300, buffer, sizeof buffer, latin1, e.env), 0u);
    EXPECT_EQ(ls_encode_char(0x81, buffer, sizeof buffer, cp1252, e.env), 0u);
}

TEST(Characters, CaseFollowsTheSet)
{
    Env e;
    struct Case {
        int set;
        uint32_t code, upper, lower;
    } cases[] = {
        {31, 'a', 'A', 'a'},        {31, 0xE9, 0xC9, 0xE9},       {31, 0xC9, 0xC9, 0xE9},
        {31, 0xFF, 0xFF, 0xFF},     // y diaeresis: its capital is not in Latin-1
        {178, 0xFF, 0x9F, 0xFF},    // but it is in Windows-1252
        {31, 0xDF, 0xDF, 0xDF},     // sharp s has no one-character capital
        {31, '1', '1', '1'},        {871, 0xC3A9, 0xC389, 0xC3A9}, {871, 0xCEB1, 0xCE91, 0xCEB1},
        {871, 0xE282AC, 0xE282AC, 0xE282AC}, {871, 0xD090, 0xD090, 0xD0B0},
        {35, 0xD0, 0xB0, 0xD0},     // Cyrillic in ISO-8859-5
        {5, 0x81, 0xC1, 0x81},      // EBCDIC a and A
        {871, 0xFF, 0xFF, 0xFF},    // no character: unchanged
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ls_to_upper(c.code, e.set(c.set), e.env), c.upper) << c.set << " " << std::hex << c.code;
        EXPECT_EQ(ls_to_lower(c.code, e.set(c.set), e.env), c.lower) << c.set << " " << std::hex << c.code;
    }
    EXPECT_EQ(ls_compare_nocase(0xC3A9, 0xC389, e.set(871), e.env), 0);
    EXPECT_EQ(ls_compare_nocase('a', 'A', e.set(31), e.env), 0);
    EXPECT_LT(ls_compare_nocase('a', 'B', e.set(31), e.env), 0);
    EXPECT_GT(ls_compare_nocase('b', 'A', e.set(31), e.env), 0);
    EXPECT_EQ(ls_compare_nocase(0xFF, 0x9F, e.set(178), e.env), 0);
    EXPECT_NE(ls_compare_nocase(0xFF, 0x9F, e.set(31), e.env), 0) << "a C1 control in Latin-1";
}

// Both cases of every byte of ASCII, Latin-1, Windows-1252, ISO-8859-5 and EBCDIC 37 and of
// every ASCII character of UTF-8, against Python's str.upper and str.lower of the same
// character: where Python's answer is one character of the set, that is its code, else the
// code is unchanged (sharp s, whose capital is two letters; y diaeresis in Latin-1).
TEST(Characters, CaseOfEveryByteAgreesWithPython)
{
    Env e;
    const struct {
        int set;
        const char *codec;
        uint32_t count;
    } sets[] = {{1, "ascii", 128}, {31, "latin-1", 256}, {178, "cp1252", 256}, {35, "iso8859-5", 256},
                {5, "cp037", 256}, {871, "utf-8", 128}};
    for (const auto &set : sets) {
        const std::string script =
            "import sys\n"
            "codec, count = sys.argv[1], int(sys.argv[2])\n"
            "def one(c, b):\n"
            "  try:\n"
            "    o = c.encode(codec)\n"
            "  except UnicodeEncodeError:\n"
            "    return b\n"
            "  return o[0] if len(o) == 1 else b\n"
            "for b in range(count):\n"
            "  try:\n"
            "    c = bytes([b]).decode(codec)\n"
            "  except UnicodeDecodeError:\n"
            "    print(b, b); continue\n"
            "  print(one(c.upper(), b), one(c.lower(), b))\n";
        const std::string command =
            "python3 -c \"" + script + "\" " + set.codec + " " + std::to_string(set.count);
        FILE *p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::vector<std::pair<uint32_t, uint32_t>> python;
        unsigned upper = 0, lower = 0;
        while (std::fscanf(p, "%u %u", &upper, &lower) == 2)
            python.push_back({upper, lower});
        ASSERT_EQ(pclose(p), 0) << set.codec;
        ASSERT_EQ(python.size(), set.count) << set.codec;
        const ls_handle *h = e.set(set.set);
        ASSERT_NE(h, nullptr) << set.set;
        for (uint32_t b = 0; b < set.count; ++b) {
            EXPECT_EQ(ls_to_upper(b, h, e.env), python[b].first) << set.codec << " " << std::hex << b;
            EXPECT_EQ(ls_to_lower(b, h, e.env), python[b].second) << set.codec << " " << std::hex << b;
        }
    }
}

// The class word's blank (0x40), digit (0x20) and letter (0x800) bits of every ISO-8859-1
// byte and of UTF-8 samples, against what Python's str.isspace, isdigit and isalpha say of
// the same characters. The classes are the C library's, whose blanks leave out the no-break
// space (text wraps and SQL splits words at blanks) and the information separators, and
// whose digits are the ten ASCII ones: those characters are the listed differences.
TEST(Characters, ClassWordsAgreeWithPython)
{
    Env e;
    const std::string samples = "\xc3\xa9\xc3\x97\xe6\x97\xa5\xe3\x80\x80\xe2\x82\xac\xce\xa9\xe2\x80\x83";
    const std::string script =
        "import sys\n"
        "for b in range(256): c = bytes([b]).decode('latin-1'); print(int(c.isspace()), int(c.isdigit()), int(c.isalpha()))\n"
        "for c in bytes.fromhex(sys.argv[1]).decode('utf-8'): print(int(c.isspace()), int(c.isdigit()), int(c.isalpha()))\n";
    std::string hex;
    for (unsigned char ch : samples) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", ch);
        hex += two;
    }
    const std::string command = "python3 -c \"" + script + "\" " + hex;
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::array<int, 3>> python;
    std::array<int, 3> row{};
    while (std::fscanf(p, "%d %d %d", &row[0], &row[1], &row[2]) == 3) python.push_back(row);
    ASSERT_EQ(pclose(p), 0);
    std::vector<std::pair<uint32_t, int>> ours;  // code, set
    for (uint32_t b = 0; b < 256; ++b) ours.push_back({b, 31});
    const ls_handle *utf8 = e.set(871);
    for (size_t at = 0; at < samples.size();) {
        uint32_t code = 0;
        const size_t n = ls_decode_char(&code, samples.data() + at, samples.size() - at, utf8, e.env);
        ASSERT_NE(n, 0u);
        ours.push_back({code, 871});
        at += n;
    }
    ASSERT_EQ(python.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        const uint32_t bits = ls_char_class(ours[i].first, e.set(ours[i].second), e.env);
        SCOPED_TRACE(testing::Message() << "set " << ours[i].second << " code " << std::hex << ours[i].first);
        const uint32_t code = ours[i].first;
        const bool other_blank = code == 0x85 || code == 0xA0 || (code >= 0x1C && code <= 0x1F);
        const bool other_digit = code == 0xB2 || code == 0xB3 || code == 0xB9;
        EXPECT_EQ((bits & 0x40) != 0, python[i][0] != 0 && !other_blank) << "blank";
        EXPECT_EQ((bits & 0x20) != 0, python[i][1] != 0 && !other_digit) << "digit";
        EXPECT_EQ((bits & 0x800) != 0, python[i][2] != 0) << "letter";
    }
}

TEST(Characters, Classes)
{
    Env e;
    struct Case {
        int set;
        uint32_t code;
        int alpha, digit, alnum, blank;
        uint32_t bits;
    } cases[] = {
        {31, 'A', 1, 0, 1, 0, LS_CLASS_ALPHA | LS_CLASS_UPPER | LS_CLASS_XDIGIT},
        {31, 'z', 1, 0, 1, 0, LS_CLASS_ALPHA | LS_CLASS_LOWER},
        {31, '7', 0, 1, 1, 0, LS_CLASS_DIGIT | LS_CLASS_XDIGIT},
        {31, ' ', 0, 0, 0, 1, LS_CLASS_SPACE | LS_CLASS_BLANK},
        {31, '\t', 0, 0, 0, 1, LS_CLASS_SPACE | LS_CLASS_CNTRL},
        {31, '\n', 0, 0, 0, 0, LS_CLASS_SPACE | LS_CLASS_CNTRL},
        {31, ',', 0, 0, 0, 0, LS_CLASS_PUNCT},
        {31, 0xE9, 1, 0, 1, 0, LS_CLASS_ALPHA | LS_CLASS_LOWER},
        {31, 0xD7, 0, 0, 0, 0, LS_CLASS_PUNCT}, // multiplication sign
        {31, 0x85, 0, 0, 0, 0, LS_CLASS_CNTRL},
        {871, 0xC3A9, 1, 0, 1, 0, LS_CLASS_ALPHA | LS_CLASS_LOWER},
        {871, 0xE697A5, 1, 0, 1, 0, LS_CLASS_ALPHA}, // a CJK ideograph
        {871, 0xE38080, 0, 0, 0, 1, LS_CLASS_SPACE}, // ideographic space
        {871, 0xE282AC, 0, 0, 0, 0, LS_CLASS_PUNCT},
        {5, 0xF7, 0, 1, 1, 0, LS_CLASS_DIGIT | LS_CLASS_XDIGIT}, // EBCDIC 7
        {871, 0xC3, 0, 0, 0, 0, 0},              // a lone lead byte is no character
        {178, 0x81, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const ls_handle *h = e.set(c.set);
        SCOPED_TRACE(testing::Message() << c.set << " " << std::hex << c.code);
        EXPECT_EQ(ls_is_alpha(c.code, h, e.env), c.alpha);
        EXPECT_EQ(ls_is_digit(c.code, h, e.env), c.digit);
        EXPECT_EQ(ls_is_alnum(c.code, h, e.env), c.alnum);
        EXPECT_EQ(ls_is_blank(c.code, h, e.env), c.blank);
        EXPECT_EQ(ls_char_class(c.code, h, e.env), c.bits);
    }
    // The printable test of the toolkit's mnemonics: any of alpha, blank, punct, digit.
    EXPECT_NE(ls_char_class(0xE697A5, e.set(871), e.env) & 0xCA0, 0u);
    EXPECT_EQ(ls_char_class('\n', e.set(871), e.env) & 0xCA0, 0u);
}

TEST(Scans, StepCopyAndWriteUtf8)
{
    Env e;
    const ls_handle *h = e.set(871);
    const std::string text = kMixed + "\xff" + "z";
    ls_scan in;
    ASSERT_EQ(ls_scan_read(&in, text.data(), text.size(), h, e.env), 0);
    const size_t steps[] = {1, 2, 3, 4, 1, 1, 0, 0};
    const uint32_t codes[] = {0x61, 0xC3A9, 0xE282AC, 0xF09F9880, 0xFF, 'z', 0, 0};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(ls_scan_code(&in), codes[i]) << i;
        EXPECT_EQ(ls_scan_step(&in), steps[i]) << i;
    }
    EXPECT_EQ(ls_scan_position(&in), text.size());

    char buffer[12] = {};
    ls_scan out;
    ASSERT_EQ(ls_scan_read(&in, text.data(), text.size(), h, e.env), 0);
    ASSERT_EQ(ls_scan_write(&out, buffer, 8, h, e.env), 0);
    EXPECT_EQ(ls_scan_copy_chars(&out, &in, 2), 3u);
    EXPECT_EQ(ls_scan_put_code(&out, 0xC3BC), 2u);
    EXPECT_EQ(ls_scan_put_code(&out, 0xF09F9880), 0u) << "4 bytes do not fit in 3";
    EXPECT_EQ(ls_scan_put_code(&out, 0xC0AF), 0u) << "not a character";
    EXPECT_EQ(ls_scan_copy_char(&out, &in), 3u);
    EXPECT_EQ(ls_scan_copy_char(&out, &in), 0u) << "full";
    EXPECT_EQ(ls_scan_position(&out), 8u);
    EXPECT_EQ(std::string(buffer, 8), "a\xc3\xa9\xc3\xbc\xe2\x82\xac");

    // Appending after the text already in a buffer, whole characters only.
    char line[10] = "ab";
    ASSERT_EQ(ls_scan_write(&out, line, 9, h, e.env), 0);
    EXPECT_EQ(ls_scan_to_append_position(&out), 2u);
    EXPECT_EQ(ls_scan_append(&out, kMixed.data(), kMixed.size()), 6u);
    EXPECT_EQ(std::string(line, 8), "aba\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(ls_scan_advance(&out, 1), 0);
    EXPECT_EQ(ls_scan_advance(&out, 1), -1);
    EXPECT_EQ(ls_scan_position(&out), 9u);
}

TEST(Scans, SingleByteAndBadArguments)
{
    Env e;
    const ls_handle *h = e.set(31);
    ls_scan in;
    ASSERT_EQ(ls_scan_read(&in, "\xe9t\xe9", 3, h, e.env), 0);
    EXPECT_EQ(ls_scan_code(&in), 0xE9u);
    EXPECT_EQ(ls_scan_step(&in), 1u);
    EXPECT_EQ(ls_scan_advance(&in, 2), 0);
    EXPECT_EQ(ls_scan_step(&in), 0u);
    EXPECT_EQ(ls_scan_put_code(&in, 'x'), 0u) << "a read scan is not written";

    // A scan started badly reads and writes nothing; a null scan is refused.
    ls_scan bad;
    EXPECT_EQ(ls_scan_read(&bad, "abc", 3, nullptr, e.env), -1);
    EXPECT_EQ(ls_scan_step(&bad), 0u);
    EXPECT_EQ(ls_scan_code(&bad), 0u);
    EXPECT_EQ(ls_scan_read(&bad, nullptr, 3, h, e.env), -1);
    EXPECT_EQ(ls_scan_write(&bad, nullptr, 3, h, e.env), -1);
    EXPECT_EQ(ls_scan_put_code(&bad, 'x'), 0u);
    EXPECT_EQ(ls_scan_read(nullptr, "abc", 3, h, e.env), -1);
    EXPECT_EQ(ls_scan_step(nullptr), 0u);
    EXPECT_EQ(ls_scan_code(nullptr), 0u);
    EXPECT_EQ(ls_scan_copy_chars(nullptr, nullptr, 3), 0u);
    EXPECT_EQ(ls_scan_append(nullptr, "a", 1), 0u);
    EXPECT_EQ(ls_scan_to_append_position(nullptr), 0u);
    EXPECT_EQ(ls_scan_advance(nullptr, 0), -1);
    ls_scan garbage;
    std::memset(&garbage, 0x5A, sizeof garbage);
    EXPECT_EQ(ls_scan_step(&garbage), 0u);
    EXPECT_EQ(ls_scan_position(&garbage), 0u);
}

TEST(Find, MatchesStartOnCharacterBoundaries)
{
    Env e;
    const std::string text = "caf\xc3\xa9 \xc3\xa9t\xc3\xa9";
    struct Case {
        int set;
        const char *pattern;
        long expected;
    } cases[] = {
        {871, "\xc3\xa9", 3},  {871, "\xa9", -1},  {31, "\xa9", 4},     {871, "t\xc3\xa9", 8},
        {871, "", 0},          {871, "caf\xc3\xa9 \xc3\xa9t\xc3\xa9!", -1}, {871, "caf", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ls_find(text.data(), text.size(), c.pattern, std::strlen(c.pattern), e.set(c.set), e.env), c.expected)
            << c.pattern;
    EXPECT_EQ(ls_find(text.data(), text.size(), nullptr, 1, e.set(871), e.env), -1);
    EXPECT_EQ(ls_find(nullptr, 3, "a", 1, e.set(871), e.env), -1);
    EXPECT_EQ(ls_find(text.data(), text.size(), "a", 1, nullptr, e.env), -1);
}

TEST(Characters, BadArgumentsGetTheFailureAnswers)
{
    Env e;
    const ls_handle *h = e.set(871);
    uint32_t code;
    char buffer[5];
    for (ls_env *env : {e.env, static_cast<ls_env *>(nullptr)}) {
        const ls_handle *handle = env ? nullptr : h; // a null handle, or a null environment
        EXPECT_EQ(ls_char_count("abc", 3, handle, env), 0u);
        EXPECT_EQ(ls_bytes_of_chars("abc", 3, 1, handle, env), 0u);
        EXPECT_EQ(ls_decode_char(&code, "a", 1, handle, env), 0u);
        EXPECT_EQ(ls_encode_char('a', buffer, sizeof buffer, handle, env), 0u);
        EXPECT_EQ(ls_to_upper('a', handle, env), uint32_t('a'));
        EXPECT_EQ(ls_to_lower('A', handle, env), uint32_t('A'));
        EXPECT_EQ(ls_char_class('a', handle, env), 0u);
        EXPECT_EQ(ls_is_alpha('a', handle, env), 0);
        EXPECT_EQ(ls_is_blank(' ', handle, env), 0);
        EXPECT_EQ(ls_compare_nocase('a', 'A', handle, env), 1);
    }
    EXPECT_EQ(ls_decode_char(nullptr, "a", 1, h, e.env), 0u);
    EXPECT_EQ(ls_decode_char(&code, nullptr, 1, h, e.env), 0u);
    EXPECT_EQ(ls_decode_char(&code, "a", 0, h, e.env), 0u);
    EXPECT_EQ(ls_encode_char('a', nullptr, 5, h, e.env), 0u);
    EXPECT_EQ(ls_char_count(nullptr, 3, h, e.env), 0u);
}

// The common area's tables of a set hold, for every byte that is a character of its own, the
// class and cases the library answers for it, and for every other byte its own value as both
// cases (a multibyte set's lead bytes hold their trailing-byte counts instead of a class).
TEST(Characters, TheCommonAreasTablesAgreeWithTheLibraryForEveryByteOfEverySet)
{
    for (int id = 0; id < 1000; ++id) {
        esv_global global;
        ASSERT_EQ(esv_global_init(&global, "AMERICAN_AMERICA.US7ASCII", 0, 0), 0);
        if (const ls_handle *h = ls_handle_of_charset(id, global.env)) {
            esv_lang lang;
            ASSERT_TRUE(esv_lang_set(&lang, static_cast<uint32_t>(id), 79, 0, &global)) << id;
            const unsigned char *block = global.blocks[lang.block_index];
            const auto *classes = reinterpret_cast<const uint16_t *>(block + lang.class_ref);
            const bool single = ls_is_single_byte(h, global.env) != 0;
            for (unsigned v = 0; v < 256; ++v) {
                const char one = static_cast<char>(v);
                uint32_t code = 0, upper = v, lower = v;
                if (ls_decode_char(&code, &one, 1, h, global.env) == 1) {
                    EXPECT_EQ(classes[v], ls_char_class(code, h, global.env)) << id << " byte " << v;
                    if (const uint32_t u = ls_to_upper(code, h, global.env); u < 256)
                        upper = u;
                    if (const uint32_t l = ls_to_lower(code, h, global.env); l < 256)
                        lower = l;
                } else if (single) {
                    EXPECT_EQ(classes[v], 0) << id << " byte " << v;
                }
                EXPECT_EQ(block[lang.upper_ref + v], upper) << id << " byte " << v;
                EXPECT_EQ(block[lang.lower_ref + v], lower) << id << " byte " << v;
            }
        }
        esv_global_end(&global);
    }
}

} // namespace
