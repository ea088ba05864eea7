// Conversions, checked byte for byte against the iconv program on small samples of Latin-1,
// Windows-1252, EBCDIC, UTF-8, EUC-JP and Shift JIS text, including characters the destination lacks and
// bytes that are no characters at all: those become one "?" each, where iconv refuses.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::string kLatin1 = "Caf\xe9 cr\xe8me br\xfbl\xe9" "e, \xa3" "5 \xbd \xd7 \xf7 \xff\xfe\xa0\x80\x9f\x01 end";
const std::string kUtf8 = "Gr\xc3\xbc\xc3\x9f" "e, na\xc3\xafve caf\xc3\xa9 \xe2\x80\x94 \xe2\x80\x9cquoted\xe2\x80\x9d "
                          "\xe2\x82\xac" "5 \xc4\x80\xc4\x92 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 \xc3\xbf.";

// What the runtime should make of `utf8`: each character as iconv converts it alone, or "?"
// where iconv refuses it.
std::string per_character(Env &e, const std::string &utf8, const char *to)
{
    std::string expected;
    const ls_handle *h = e.set(871);
    for (size_t at = 0; at < utf8.size();) {
        size_t n = ls_bytes_of_chars(utf8.data() + at, utf8.size() - at, 1, h, e.env);
        IconvResult one = run_iconv("UTF-8", to, utf8.substr(at, n));
        expected += one.ok ? one.bytes : "?";
        at += n;
    }
    return expected;
}

TEST(Conversion, Latin1ToUtf8MatchesIconv)
{
    Env e;
    IconvResult reference = run_iconv("ISO-8859-1", "UTF-8", kLatin1);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(convert(e, 871, 31, kLatin1), reference.bytes);
    EXPECT_EQ(convert(e, 870, 31, kLatin1), reference.bytes);
    EXPECT_EQ(convert(e, 31, 871, reference.bytes), kLatin1) << "and back";
}

TEST(Conversion, UnmappableCharactersBecomeQuestionMarks)
{
    Env e;
    // iconv itself stops at the first character Latin-1 lacks.
    EXPECT_FALSE(run_iconv("UTF-8", "ISO-8859-1", kUtf8).ok);
    struct Case {
        int id;
        const char *iconv_name;
    } cases[] = {{31, "ISO-8859-1"}, {178, "CP1252"}, {1, "ASCII"}, {5, "IBM037"}, {171, "CP1251"}};
    for (const Case &c : cases) {
        std::string expected = per_character(e, kUtf8, c.iconv_name);
        if (c.id == 5) // EBCDIC has its "?" elsewhere
            for (size_t i = 0; i < expected.size(); ++i)
                if (expected[i] == '?')
                    expected[i] = '\x6f';
        EXPECT_EQ(convert(e, c.id, 871, kUtf8), expected) << c.iconv_name;
    }
    // Windows-1252 has the euro sign and the typographic quotes that Latin-1 lacks.
    std::string cp1252 = convert(e, 178, 871, kUtf8);
    EXPECT_NE(cp1252.find('\x80'), std::string::npos);
    EXPECT_NE(cp1252.find('\x93'), std::string::npos);
}

TEST(Conversion, BytesThatAreNoCharactersBecomeQuestionMarks)
{
    Env e;
    const std::string broken = "ok \xff \xc3 \xe2\x82 \xed\xa0\x80 \xc0\xaf \xf0\x9f\x98 end\xc3";
    EXPECT_FALSE(run_iconv("UTF-8", "UTF-8", broken).ok);
    EXPECT_EQ(convert(e, 871, 871, broken), "ok ? ? ?? ??? ?? ??? end?");
    EXPECT_EQ(convert(e, 31, 871, broken), "ok ? ? ?? ??? ?? ??? end?");
    // Windows-1252 leaves five bytes undefined; iconv refuses them, the runtime marks them.
    const std::string undefined = "a\x81" "b\x8d\x8f\x90\x9d" "c";
    EXPECT_FALSE(run_iconv("CP1252", "UTF-8", undefined).ok);
    EXPECT_EQ(convert(e, 871, 178, undefined), "a?b????c");
}

// Every byte of every single-byte set: the bytes the runtime takes for characters convert as
// iconv converts them, and are exactly the bytes iconv keeps when told to skip the others.
TEST(Conversion, EverySingleByteSetAgreesWithIconv)
{
    struct Case {
        int id;
        const char *iconv_name;
    } cases[] = {
        {1, "ASCII"},        {2, "DEC-MCS"},      {4, "IBM437"},       {5, "IBM037"},      {6, "IBM500"},
        {8, "IBM285"},       {10, "IBM850"},      {31, "ISO-8859-1"},  {32, "ISO-8859-2"}, {33, "ISO-8859-3"},
        {34, "ISO-8859-4"},  {35, "ISO-8859-5"},  {36, "ISO-8859-6"},  {37, "ISO-8859-7"}, {38, "ISO-8859-8"},
        {39, "ISO-8859-9"},  {40, "ISO-8859-10"}, {41, "TIS-620"},     {150, "IBM852"},    {152, "IBM866"},
        {155, "IBM855"},     {156, "IBM857"},     {160, "IBM860"},     {161, "IBM861"},    {170, "CP1250"},
        {171, "CP1251"},     {174, "CP1253"},     {177, "CP1254"},     {178, "CP1252"},    {179, "CP1257"},
        {190, "IBM865"},     {196, "KOI8-R"},     {197, "IBM775"},     {261, "HP-ROMAN8"}, {351, "MACINTOSH"},
        {370, "ISO-8859-9"}, {382, "CP737"},      {390, "IBM863"},     {560, "CP1256"},
    };
    Env e;
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    for (const Case &c : cases) {
        const ls_handle *h = e.set(c.id);
        ASSERT_NE(h, nullptr) << c.id;
        std::string defined;
        for (char byte : all) {
            uint32_t code;
            if (ls_decode_char(&code, &byte, 1, h, e.env) == 1)
                defined += byte;
        }
        IconvResult reference = run_iconv(c.iconv_name, "UTF-8", all, "-c");
        EXPECT_EQ(convert(e, 871, c.id, defined), reference.bytes) << c.iconv_name;
        IconvResult strict = run_iconv(c.iconv_name, "UTF-8", defined);
        EXPECT_TRUE(strict.ok) << c.iconv_name;
        // In place between two single-byte sets agrees with the iconv-based conversion.
        std::string in_place = all;
        ASSERT_NE(ls_convert_in_place(in_place.data(), in_place.size(), e.set(31), h, e.env), 0);
        EXPECT_EQ(in_place, convert(e, 31, c.id, all)) << c.iconv_name;
    }
}

// The two Japanese sets: a text in each steps character by character where iconv's own
// conversion of each character ends, each character's code converts to the set and back as
// iconv converts it, and whole texts agree with iconv both ways. In Shift JIS the second
// byte of a character may be 0x5C (the backslash's byte): a search for the backslash finds
// only the real one.
TEST(Conversion, JapaneseSetsStepAndConvertAsIconvDoes)
{
    // Kanji, a kanji whose Shift JIS trail byte is 0x5C, half-width katakana, a supplementary
    // kanji (three bytes in EUC-JP, none in Shift JIS), a backslash, a full-width letter.
    const std::string utf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe8\xa1\xa8\xe7\xa4\xba "
                             "\xef\xbd\xb6\xef\xbe\x80 \xe4\xb8\x82 \\ end \xef\xbd\x81";
    struct Case { int id; const char *iconv_name; } cases[] = {{830, "EUC-JP"}, {832, "SHIFT_JIS"}};
    Env e;
    const ls_handle *u = e.set(871);
    for (const Case &c : cases) {
        const ls_handle *h = e.set(c.id);
        ASSERT_NE(h, nullptr) << c.id;
        EXPECT_EQ(ls_is_single_byte(h, e.env), 0);
        const std::string text = per_character(e, utf8, c.iconv_name);
        EXPECT_EQ(convert(e, c.id, 871, utf8), text) << c.iconv_name;
        IconvResult back = run_iconv(c.iconv_name, "UTF-8", text);
        ASSERT_TRUE(back.ok) << c.iconv_name;
        EXPECT_EQ(convert(e, 871, c.id, text), back.bytes) << c.iconv_name;
        EXPECT_EQ(ls_char_count(text.data(), text.size(), h, e.env), ls_char_count(utf8.data(), utf8.size(), u, e.env))
            << c.iconv_name;
        size_t at = 0, from = 0;
        while (at < text.size()) {
            const size_t n = ls_bytes_of_chars(text.data() + at, text.size() - at, 1, h, e.env);
            const size_t m = ls_bytes_of_chars(utf8.data() + from, utf8.size() - from, 1, u, e.env);
            const std::string one = text.substr(at, n), original = utf8.substr(from, m);
            uint32_t code = 0, unicode_code = 0;
            EXPECT_EQ(ls_decode_char(&code, one.data(), one.size(), h, e.env), n) << c.iconv_name << " at " << at;
            ASSERT_EQ(ls_decode_char(&unicode_code, original.data(), original.size(), u, e.env), m);
            EXPECT_EQ(per_character(e, original, c.iconv_name), one) << c.iconv_name << " at " << at;
            if (one != "?" || original == "?") {
                char bytes[8];
                EXPECT_EQ(ls_encode_char(code, bytes, sizeof bytes, h, e.env), n + 1);
                EXPECT_EQ(std::string(bytes, n), one);
            }
            at += n;
            from += m;
        }
        EXPECT_EQ(from, utf8.size()) << c.iconv_name;
        EXPECT_EQ(ls_find(text.data(), text.size(), "\\", 1, h, e.env), static_cast<long>(text.find(" \\ ") + 1))
            << c.iconv_name;
        // Case of the full-width letter through the set's codes.
        uint32_t a = 0;
        const std::string last = text.substr(text.size() - 2);
        ASSERT_EQ(ls_decode_char(&a, last.data(), last.size(), h, e.env), 2u);
        const uint32_t upper = ls_to_upper(a, h, e.env);
        char bytes[8];
        ASSERT_EQ(ls_encode_char(upper, bytes, sizeof bytes, h, e.env), 3u);
        EXPECT_EQ(run_iconv(c.iconv_name, "UTF-8", std::string(bytes, 2)).bytes, "\xef\xbc\xa1") << c.iconv_name;
    }
    EXPECT_NE(per_character(e, utf8, "SHIFT_JIS").find("\x95\x5c"), std::string::npos);
    // Widths on a character page: the East Asian wide and full-width characters take two cells.
    struct Width { const char *character; uint32_t cells; } widths[] = {
        {"a", 1}, {"\xc3\xa9", 1}, {"\xe6\x97\xa5", 2}, {"\xef\xbd\xb6", 1}, {"\xef\xbd\x81", 2},
        {"\xed\x95\x9c", 2}, {"\xe2\x80\x94", 1},
    };
    for (const Width &w : widths) {
        uint32_t code = 0;
        ASSERT_NE(ls_decode_char(&code, w.character, std::strlen(w.character), u, e.env), 0u);
        EXPECT_EQ(ls_display_width(code, u, e.env), w.cells) << w.character;
    }
}

TEST(Conversion, RatioAndRoom)
{
    Env e;
    EXPECT_EQ(ls_conversion_ratio(e.set(871), e.set(31), e.env), 3);
    EXPECT_EQ(ls_conversion_ratio(e.set(31), e.set(871), e.env), 1);
    EXPECT_EQ(ls_conversion_ratio(e.set(31), e.set(178), e.env), 1);
    EXPECT_EQ(ls_conversion_ratio(e.set(871), e.set(870), e.env), 1);
    EXPECT_EQ(ls_conversion_ratio(nullptr, e.set(870), e.env), 0);
    // From and to the Japanese sets: what one source byte can become at most.
    EXPECT_EQ(ls_conversion_ratio(e.set(830), e.set(31), e.env), 3);
    EXPECT_EQ(ls_conversion_ratio(e.set(832), e.set(31), e.env), 2);
    EXPECT_EQ(ls_conversion_ratio(e.set(830), e.set(832), e.env), 2);
    EXPECT_EQ(ls_conversion_ratio(e.set(832), e.set(830), e.env), 1);
    EXPECT_EQ(ls_conversion_ratio(e.set(871), e.set(832), e.env), 3);
    EXPECT_EQ(ls_conversion_ratio(e.set(871), e.set(830), e.env), 2);
    EXPECT_EQ(ls_conversion_ratio(e.set(830), e.set(871), e.env), 2);
    EXPECT_EQ(ls_conversion_ratio(e.set(31), e.set(830), e.env), 1);
    // Output that does not fit is a failure, not a cut text.
    char out[4];
    EXPECT_EQ(ls_convert(out, e.set(871), sizeof out, "\xe9\xe9\xe9", e.set(31), 3, e.env), 0u);
    EXPECT_EQ(ls_convert(out, e.set(871), sizeof out, "\xe9\xe9", e.set(31), 2, e.env), 4u);
    EXPECT_EQ(ls_convert(out, e.set(871), sizeof out, "x", e.set(31), 0, e.env), 0u);
    EXPECT_EQ(ls_convert(nullptr, e.set(871), 4, "x", e.set(31), 1, e.env), 0u);
    EXPECT_EQ(ls_convert(out, e.set(871), 4, nullptr, e.set(31), 1, e.env), 0u);
    // In place only between single-byte sets.
    char text[] = "caf\xc3\xa9";
    EXPECT_EQ(ls_convert_in_place(text, 5, e.set(31), e.set(871), e.env), 0);
    EXPECT_STREQ(text, "caf\xc3\xa9");
    EXPECT_EQ(ls_convert_in_place(nullptr, 5, e.set(31), e.set(178), e.env), 0);
}

TEST(Copies, TerminatedCopyCutsOnlyBetweenCharacters)
{
    Env e;
    const char text[] = "a\xc3\xa9\xe2\x82\xac" "b";
    char out[8];
    struct Case {
        size_t size, length;
        const char *expected;
    } cases[] = {{8, 7, "a\xc3\xa9\xe2\x82\xac" "b"}, {7, 7, "a\xc3\xa9\xe2\x82\xac"}, {6, 7, "a\xc3\xa9"},
                 {3, 7, "a"},                         {1, 7, ""},                      {8, 3, "a\xc3\xa9"},
                 // A length that ends inside a character keeps the byte, as a scan steps it.
                 {8, 2, "a\xc3"}};
    for (const Case &c : cases) {
        EXPECT_EQ(ls_copy_terminated(out, c.size, text, c.length, e.set(871), e.env), std::strlen(c.expected));
        EXPECT_STREQ(out, c.expected) << c.size << " " << c.length;
    }
    EXPECT_EQ(ls_copy_terminated(out, 0, text, 7, e.set(871), e.env), 0u);
    EXPECT_EQ(ls_copy_terminated(out, 8, "ab\0cd", 5, e.set(31), e.env), 2u);
    EXPECT_STREQ(out, "ab");
}

TEST(Copies, CopyAndAppendConvertMessageTexts)
{
    Env e;
    char out[16];
    EXPECT_EQ(ls_copy_text(out, sizeof out, e.set(871), "caf\xe9", e.set(31), e.env), 5u);
    EXPECT_STREQ(out, "caf\xc3\xa9");
    EXPECT_EQ(ls_append_text(out, sizeof out, e.set(871), " \xa3" "5", e.set(31), e.env), 4u);
    EXPECT_STREQ(out, "caf\xc3\xa9 \xc2\xa3" "5");
    EXPECT_EQ(ls_append_text(out, 12, e.set(871), "\xe9\xe9", e.set(31), e.env), 2u) << "one of two fits";
    EXPECT_STREQ(out, "caf\xc3\xa9 \xc2\xa3" "5\xc3\xa9");
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(ls_append_text(full, sizeof full, e.set(31), "x", e.set(31), e.env), 0u) << "no terminator to append at";
    EXPECT_EQ(ls_copy_text(out, sizeof out, e.set(31), "", e.set(871), e.env), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ls_copy_text(out, sizeof out, nullptr, "x", e.set(871), e.env), 0u);
}

} // namespace
