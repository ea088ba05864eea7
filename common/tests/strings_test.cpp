// Character-set functions checked against iconv and ICU's uconv on a UTF-8 corpus and its
// ISO-8859-1 form, plus the edge cases of lengths, comparison, search and appending.
#include "ca_context.h"
#include "liz.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Letters whose case maps one to one in every character set used here.
const char utf8_corpus[] =
    "Grüne aus Köln: ÀÉÎÕÜ àéîõü Çç Ññ Øø Åå Ææ Ðð Þþ 12345 !?#\n"
    "Ελληνικά γράμματα αβγδε ΑΒΓΔΕ; Русский текст ЖЗИЙ жзий\n"
    "Čeština Łódź Őr Ŵŵ Ÿ ĳ 中文字符 日本語 한국어 → ✓ 😀 end\n";

// What `command` writes when `input` is its standard input; the command must succeed.
std::string pipe_through(const std::string &command, const std::string &input)
{
    // The folder outlives the command because it is destroyed only on return, after run_command
    // has delivered the output.
    TemporaryFolder folder("ostwick-liz");
    // The unnamed stream is closed at the end of this statement, so all bytes are in the file
    // before the command opens it. Binary mode keeps the newlines and the ISO-8859-1 bytes as they
    // are.
    std::ofstream(folder.file("input"), std::ios::binary) << input;
    int status = 0;
    // The parentheses give the file to the first stage of a pipeline; without them the shell would
    // redirect only the last one. The status is likewise the last stage's, so a failure in an
    // earlier stage shows up only as different output.
    std::string out = run_command("(" + command + ") < " + folder.file("input"), &status);
    // EXPECT is needed here because the ASSERT macros return without a value, which a function
    // returning a string does not allow.
    EXPECT_EQ(status, 0) << command;
    return out;
}

// GoogleTest builds this fixture anew for each test, so a character set chosen in one test does
// not reach the next. L() and G() point into the context c and must not be used after it is
// destroyed.
struct Strings : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~Strings() override { caxdestroy(c); }
    const esv_lang *L() { return c->langp; }
    const esv_global *G() { return &c->global; }
    // Changes the language settings inside the context, so it holds for all later L() calls until
    // the next use(). A failed ASSERT leaves only this function, not the test that called it.
    void use(uint32_t charset) { ASSERT_TRUE(esv_lang_set(c->langp, charset, 79, 0, &c->global)); }
    // Runs liz2cc on a text of explicit length and returns exactly the n bytes it reports. The
    // buffer has four bytes for each input byte plus eight, so a result of 0 is expected every
    // time; the cases of a tight destination call liz2cc directly.
    std::string convert(const std::string &s, int mode)
    {
        std::string out(s.size() * 4 + 8, '\0');
        uint32_t n = 0;
        EXPECT_EQ(liz2cc(L(), out.data(), static_cast<uint32_t>(out.size()), s.c_str(),
                         static_cast<uint32_t>(s.size()), mode, &n, G()),
                  0);
        out.resize(n);
        return out;
    }
};

} // namespace

// A character's code is its UTF-8 bytes packed into one word, most significant first.
static uint32_t packed_utf8(uint32_t scalar)
{
    // ASCII is its own code. Shifts bind tighter than |, so each lead and continuation byte is
    // moved into place before they are joined.
    if (scalar < 0x80)
        return scalar;
    // Two bytes: é is U+00E9, so 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9, packed as 0xC3A9.
    if (scalar < 0x800)
        return (0xC0 | (scalar >> 6)) << 8 | (0x80 | (scalar & 0x3F));
    // Three bytes: 中 is U+4E2D and gives E4, B8 and AD, packed as 0xE4B8AD.
    if (scalar < 0x10000)
        return (0xE0 | (scalar >> 12)) << 16 | (0x80 | ((scalar >> 6) & 0x3F)) << 8 | (0x80 | (scalar & 0x3F));
    // Four bytes fill the word: 😀 is U+1F600 and becomes 0xF09F9880.
    return (0xF0 | (scalar >> 18)) << 24 | (0x80 | ((scalar >> 12) & 0x3F)) << 16 |
           (0x80 | ((scalar >> 6) & 0x3F)) << 8 | (0x80 | (scalar & 0x3F));
}

TEST_F(Strings, CodeArraysHoldTheCharactersIconvFinds)
{
    use(ESV_CHARSET_UTF8);
    std::string s = utf8_corpus;
    // A UTF-8 text never has more characters than bytes, so one code for each byte plus one for
    // the end mark is always enough.
    std::vector<uint32_t> codes(s.size() + 1);
    uint32_t n = 0;
    // Capacity and result are both in bytes, not codes, hence the factor of 4 here and the n / 4
    // below.
    ASSERT_EQ(liz2wc(L(), codes.data(), static_cast<uint32_t>(codes.size() * 4), s.c_str(), LIZ_WHOLE,
                     LIZ_CASE_COPY, &n, G()),
              0);
    // Naming the byte order keeps iconv from writing a byte order mark, which would shift every
    // character by one. The memcpy below reads the words in host order, so the comparison assumes
    // a little-endian machine.
    std::string scalars = pipe_through("iconv -f UTF-8 -t UTF-32LE", s);
    // This must be an ASSERT, since the loop reads the iconv output at offsets derived from n.
    ASSERT_EQ(n, scalars.size());
    for (size_t i = 0; i < n / 4; ++i) {
        uint32_t scalar;
        std::memcpy(&scalar, scalars.data() + 4 * i, 4);
        ASSERT_EQ(codes[i], packed_utf8(scalar)) << "character " << i;
    }
    // The end mark is written behind the codes but not counted in n.
    EXPECT_EQ(codes[n / 4], 0u);

    // The two length calls differ in unit: lizmllen counts characters, lizmblen bytes. For codes
    // in UTF-8 mode the byte count is four times the character count.
    uint32_t characters = 0, bytes = 0;
    lizmllen(L(), G(), s.c_str(), LIZ_WHOLE, LIZ_FORM_C, &characters);
    EXPECT_EQ(characters, n / 4);
    lizmblen(L(), G(), codes.data(), LIZ_WHOLE, LIZ_FORM_W, &bytes);
    EXPECT_EQ(bytes, n);

    std::string back(s.size() + 1, '\0');
    uint32_t m = 0;
    // The way back passes the length n in bytes instead of LIZ_WHOLE, so the end mark in codes is
    // not part of the input.
    ASSERT_EQ(liz2cw(L(), back.data(), static_cast<uint32_t>(back.size()), codes.data(), n,
                     LIZ_CASE_COPY, &m, G()),
              0);
    back.resize(m);
    EXPECT_EQ(back, s);
}

TEST_F(Strings, CaseModesOfUtf8AgreeWithUconv)
{
    use(ESV_CHARSET_UTF8);
    std::string s = utf8_corpus;
    EXPECT_EQ(convert(s, LIZ_CASE_UPPER), pipe_through("uconv -f UTF-8 -t UTF-8 -x upper", s));
    EXPECT_EQ(convert(s, LIZ_CASE_LOWER), pipe_through("uconv -f UTF-8 -t UTF-8 -x lower", s));
    EXPECT_EQ(convert(s, LIZ_CASE_COPY), s);
}

TEST_F(Strings, CaseModesOfLatin1AgreeWithUconv)
{
    // The sample leaves out letters such as ÿ, whose capital Ÿ lies outside ISO-8859-1 and would
    // make the final iconv of the upper-case pipeline fail.
    std::string latin = pipe_through("iconv -f UTF-8 -t ISO-8859-1", "Grue aus Koln: ÀÉÎÕÜ àéîõü Çç Ññ Øø Åå Ææ Ðð Þþ 12345 !?#\n");
    use(ESV_CHARSET_LATIN1);
    // The case change is done in UTF-8 between two conversions, so the expected bytes come from
    // uconv and not from a table for the single-byte set.
    std::string upper = pipe_through("iconv -f ISO-8859-1 -t UTF-8 | uconv -f UTF-8 -t UTF-8 -x upper | iconv -f UTF-8 -t ISO-8859-1", latin);
    std::string lower = pipe_through("iconv -f ISO-8859-1 -t UTF-8 | uconv -f UTF-8 -t UTF-8 -x lower | iconv -f UTF-8 -t ISO-8859-1", latin);
    EXPECT_EQ(convert(latin, LIZ_CASE_UPPER), upper);
    EXPECT_EQ(convert(latin, LIZ_CASE_LOWER), lower);
    uint32_t n = 0;
    lizmllen(L(), G(), latin.c_str(), LIZ_WHOLE, LIZ_FORM_C, &n);
    // In a single-byte set the number of characters equals the number of bytes, accented letters
    // included.
    EXPECT_EQ(n, latin.size());
}

TEST_F(Strings, InitialCapitalsStartAfterEveryNonLetter)
{
    for (uint32_t charset : {ESV_CHARSET_UTF8, ESV_CHARSET_LATIN1}) {
        use(charset);
        // Digits and the underscore count as non-letters, so a1b2c becomes A1B2C and x_y becomes
        // X_Y. Letters that do not start a word are lowered, as in hELLO.
        EXPECT_EQ(convert("hELLO wORLD a1b2c x_y", LIZ_CASE_INITCAP), "Hello World A1B2C X_Y") << charset;
    }
    use(ESV_CHARSET_UTF8);
    EXPECT_EQ(convert("éCOLE ΑΒΓ жзи", LIZ_CASE_INITCAP), "École Αβγ Жзи");
}

TEST_F(Strings, DestinationSizesAndEndMarks)
{
    use(ESV_CHARSET_UTF8);
    char out[8];
    uint32_t n = 0;
    std::memset(out, '#', sizeof out);
    // The text aé1 takes 1 + 2 + 1 = 4 bytes. A destination of exactly that size is a success
    // without an end mark, and the '#' behind it must survive.
    EXPECT_EQ(liz2cc(L(), out, 4, "aé1", LIZ_WHOLE, 0, &n, G()), 0);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(out[4], '#');
    std::memset(out, '#', sizeof out);
    // With 3 bytes a and é fit and 1 does not: the result is 1, and n tells how much was written.
    EXPECT_EQ(liz2cc(L(), out, 3, "aé1", LIZ_WHOLE, 0, &n, G()), 1);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(out[3], '#');
    std::memset(out, '#', sizeof out);
    // With 2 bytes only half of é would fit, so it is left out whole and n stays at 1.
    EXPECT_EQ(liz2cc(L(), out, 2, "aé1", LIZ_WHOLE, 0, &n, G()), 1);
    EXPECT_EQ(n, 1u);
    uint32_t codes[3] = {9, 9, 9};
    // Eight bytes hold just the two codes, so the third element must keep its 9.
    EXPECT_EQ(liz2wc(L(), codes, 8, "ab", LIZ_WHOLE, 0, &n, G()), 0);
    EXPECT_EQ(codes[2], 9u);
    // A mode of 9 still returns 0, but the first code is expected to be zero where the call above
    // had put the code of a.
    EXPECT_EQ(liz2wc(L(), codes, 12, "ab", LIZ_WHOLE, 9, &n, G()), 0);
    EXPECT_EQ(codes[0], 0u);

    uint32_t size = 0;
    // Sizes are in bytes and depend on both forms and the character set: three codes of four bytes
    // make 12, while text to text gives 4 here and 3 under ISO-8859-1 further down.
    lizm2(L(), G(), "abc", 3, LIZ_FORM_C, LIZ_FORM_C, &size);
    EXPECT_EQ(size, 4u);
    lizm2(L(), G(), "abc", 3, LIZ_FORM_C, LIZ_FORM_W, &size);
    EXPECT_EQ(size, 12u);
    lizm2(L(), G(), "abc", 3, LIZ_FORM_C, LIZ_FORM_O, &size);
    EXPECT_EQ(size, 3u);
    // The offset is in bytes: 6 / 4 selects codes[1]. At 10 only two of the 12 bytes are left,
    // less than one code, and the call is refused.
    EXPECT_EQ(lizmterminate(L(), G(), codes, LIZ_FORM_W, 6, 12), 0);
    EXPECT_EQ(codes[1], 0u);
    EXPECT_EQ(lizmterminate(L(), G(), codes, LIZ_FORM_W, 10, 12), 1);

    use(ESV_CHARSET_LATIN1);
    // Under a single-byte set LIZ_FORM_W means one byte for each character, so these are bytes and
    // not 32-bit words.
    unsigned char wide[4] = {'x', 'y', 'z', 0};
    unsigned char copy[4] = {0};
    EXPECT_EQ(lizmcpy(L(), G(), copy, 4, LIZ_FORM_W, wide, 3, LIZ_FORM_W, 0, &n), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(reinterpret_cast<char *>(copy), "xyz");
    lizm2(L(), G(), "abc", 3, LIZ_FORM_C, LIZ_FORM_C, &size);
    EXPECT_EQ(size, 3u);
}

TEST_F(Strings, ReadingStateCountsAndLimits)
{
    use(ESV_CHARSET_UTF8);
    lizg_state st;
    // LIZ_WHOLE shows up as a count of -1, meaning the end mark and not a byte count ends the
    // text.
    EXPECT_EQ(lizginit(L(), G(), &st, "aéb", LIZ_WHOLE, LIZ_FORM_C, 0), 0);
    EXPECT_EQ(st.count, -1);
    // Two bytes of aéb end in the middle of é. The first read gives a; the second returns 1 and
    // leaves consumed at 1, so the half character is not taken.
    EXPECT_EQ(lizginit(L(), G(), &st, "aéb", 2, LIZ_FORM_C, 0), 0);
    uint32_t code = 0;
    EXPECT_EQ(lizggnc(L(), G(), &st, &code), 0);
    EXPECT_EQ(lizggnc(L(), G(), &st, &code), 1);
    EXPECT_EQ(st.consumed, 1u);
    EXPECT_EQ(lizginit(L(), G(), &st, "ab", LIZ_WHOLE, LIZ_FORM_C, 5), 1);
    // A zero code ends the text even within an explicit length: 12 bytes hold three codes, but
    // only the first is counted.
    uint32_t codes[] = {65, 0, 66};
    uint32_t n = 0;
    lizmllen(L(), G(), codes, 12, LIZ_FORM_W, &n);
    EXPECT_EQ(n, 1u);
    uint32_t three[] = {65, 66, 67, 0};
    lizmllen(L(), G(), three, LIZ_WHOLE, LIZ_FORM_W, &n);
    EXPECT_EQ(n, 3u);
    lizmblen(L(), G(), three, LIZ_WHOLE, LIZ_FORM_W, &n);
    EXPECT_EQ(n, 12u);
    use(ESV_CHARSET_LATIN1);
    lizmblen(L(), G(), "ABC", LIZ_WHOLE, LIZ_FORM_W, &n);
    EXPECT_EQ(n, 3u);
}

TEST_F(Strings, MatchAndCompareResults)
{
    for (uint32_t charset : {ESV_CHARSET_UTF8, ESV_CHARSET_LATIN1}) {
        use(charset);
        lizg_state a, b;
        // The results start at -1, which no call is expected to return, so a call that leaves them
        // untouched fails the checks.
        int r = -1, ended = -1;
        // A result of 0 means equal, 1 that the first text sorts lower and 2 that it sorts higher.
        // In these three matches ended is 1 when the second text was used up: not for abc against
        // abcd, but for abcd against abc and for abc against itself.
        lizginit(L(), G(), &a, "abc", LIZ_WHOLE, LIZ_FORM_C, 0);
        lizginit(L(), G(), &b, "abcd", LIZ_WHOLE, LIZ_FORM_C, 0);
        lizgmatch(L(), G(), &a, &b, 1, LIZ_MODE_EXACT, &r, &ended);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(ended, 0);
        lizgmatch(L(), G(), &b, &a, 1, LIZ_MODE_EXACT, &r, &ended);
        EXPECT_EQ(r, 2);
        EXPECT_EQ(ended, 1);
        lizgmatch(L(), G(), &a, &a, 1, LIZ_MODE_EXACT, &r, &ended);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ended, 1);
        lizmcmp(L(), G(), "", LIZ_WHOLE, LIZ_FORM_C, "x", LIZ_WHOLE, LIZ_FORM_C, LIZ_MODE_EXACT, &r);
        EXPECT_EQ(r, 1);
        lizmcmp(L(), G(), "HeLLo", LIZ_WHOLE, LIZ_FORM_C, "hello", LIZ_WHOLE, LIZ_FORM_C, LIZ_MODE_NOCASE, &r);
        EXPECT_EQ(r, 0);
        lizmcmp(L(), G(), "abd", LIZ_WHOLE, LIZ_FORM_C, "abc", LIZ_WHOLE, LIZ_FORM_C, LIZ_MODE_EXACT, &r);
        EXPECT_EQ(r, 2);
    }
    int r = -1;
    // The loop leaves ISO-8859-1 selected. There a first text that merely continues beyond the
    // second compares as equal, unlike lizgmatch above, which gives 2 for abcd against abc.
    lizmcmp(L(), G(), "abc", LIZ_WHOLE, LIZ_FORM_C, "ab", LIZ_WHOLE, LIZ_FORM_C, LIZ_MODE_EXACT, &r);
    EXPECT_EQ(r, 0);
    use(ESV_CHARSET_UTF8);
    lizmcmp(L(), G(), "ab", LIZ_WHOLE, LIZ_FORM_C, "abc", LIZ_WHOLE, LIZ_FORM_C, LIZ_MODE_EXACT, &r);
    EXPECT_EQ(r, 1);
    lizmcmp(L(), G(), "ÉCOLE", LIZ_WHOLE, LIZ_FORM_C, "école", LIZ_WHOLE, LIZ_FORM_C, LIZ_MODE_NOCASE, &r);
    EXPECT_EQ(r, 0);
    // A null pointer sorts below a text on either side: 1 when it comes first, 2 when it comes
    // second.
    liz6comp(L(), G(), nullptr, "a", 1, LIZ_MODE_EXACT, &r);
    EXPECT_EQ(r, 1);
    liz6comp(L(), G(), "a", nullptr, 1, LIZ_MODE_EXACT, &r);
    EXPECT_EQ(r, 2);
}

TEST_F(Strings, SearchPositionsInCharactersAndBytes)
{
    for (uint32_t charset : {ESV_CHARSET_UTF8, ESV_CHARSET_LATIN1}) {
        use(charset);
        int found = -1;
        // The variable at is both input and output: it gives the character to start from and
        // receives the position of the match. The 99 in byte makes a missing write visible.
        uint32_t at = 0, byte = 99;
        lizmsearch(L(), G(), "xxHeLLo", LIZ_WHOLE, LIZ_FORM_C, "hello", LIZ_WHOLE, LIZ_FORM_C,
                   LIZ_MODE_NOCASE, &found, &at, &byte);
        EXPECT_EQ(found, 1);
        EXPECT_EQ(at, 2u);
        // Starting at 3 skips the h at 2, so nothing is found; at keeps its value while byte is
        // set to 0.
        at = 3;
        byte = 99;
        lizmsearch(L(), G(), "xxhello", LIZ_WHOLE, LIZ_FORM_C, "hello", LIZ_WHOLE, LIZ_FORM_C,
                   LIZ_MODE_EXACT, &found, &at, &byte);
        EXPECT_EQ(found, 0);
        EXPECT_EQ(at, 3u);
        EXPECT_EQ(byte, 0u);
        at = 0;
        lizmsearch(L(), G(), "ab", LIZ_WHOLE, LIZ_FORM_C, "abc", LIZ_WHOLE, LIZ_FORM_C,
                   LIZ_MODE_EXACT, &found, &at, &byte);
        EXPECT_EQ(found, 0);
    }
    use(ESV_CHARSET_UTF8);
    int found = 0;
    uint32_t at = 0, byte = 0;
    // The match follows four characters, three of two bytes and one of one byte, hence position 4
    // but byte 3 * 2 + 1 = 7.
    lizmsearch(L(), G(), "äöü-ñ", LIZ_WHOLE, LIZ_FORM_C, "ñ", LIZ_WHOLE, LIZ_FORM_C, LIZ_MODE_EXACT,
               &found, &at, &byte);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(at, 4u);
    EXPECT_EQ(byte, 7u);
}

TEST_F(Strings, AppendingBetweenForms)
{
    use(ESV_CHARSET_UTF8);
    char text[32] = "abc";
    uint32_t codes[] = {0xC3A9, 0xE4B8AD, 0};
    // Turning codes into text needs an allocator; without one the result is 3 and the destination
    // stays as it was. No destination size is passed to lizscat, so the caller must provide enough
    // room.
    EXPECT_EQ(lizscat(L(), G(), text, LIZ_FORM_C, codes, LIZ_FORM_W, 0, nullptr), 3);
    EXPECT_STREQ(text, "abc");
    liz_allocator a = {lizualloc, lizurealloc, lizufree};
    EXPECT_EQ(lizscat(L(), G(), text, LIZ_FORM_C, codes, LIZ_FORM_W, LIZ_CASE_UPPER, &a), 0);
    EXPECT_STREQ(text, "abcÉ中");
    // Text to text works without an allocator, and so does text to codes below. The case mode
    // touches only the appended part: the leading abc stays lower case.
    EXPECT_EQ(lizscat(L(), G(), text, LIZ_FORM_C, "dé", LIZ_FORM_C, LIZ_CASE_UPPER, nullptr), 0);
    EXPECT_STREQ(text, "abcÉ中DÉ");
    uint32_t wide[8] = {65, 0};
    EXPECT_EQ(lizscat(L(), G(), wide, LIZ_FORM_W, "é", LIZ_FORM_C, 0, nullptr), 0);
    EXPECT_EQ(wide[1], 0xC3A9u);
    EXPECT_EQ(wide[2], 0u);
    use(ESV_CHARSET_LATIN1);
    char latin[16] = "ab";
    EXPECT_EQ(lizscat(L(), G(), latin, LIZ_FORM_C, "cd", LIZ_FORM_C, LIZ_CASE_UPPER, nullptr), 0);
    EXPECT_STREQ(latin, "abCD");
}

TEST_F(Strings, ClassesInEveryForm)
{
    use(ESV_CHARSET_LATIN1);
    // A tab is white space but not a blank; only the space passes both ideas of emptiness.
    EXPECT_EQ(lizcblank(L(), G(), " ", 1, LIZ_FORM_C), 1);
    EXPECT_EQ(lizcblank(L(), G(), "\t", 1, LIZ_FORM_C), 0);
    EXPECT_EQ(lizcspace(L(), G(), "\t", 1, LIZ_FORM_C), 1);
    EXPECT_EQ(lizcupper(L(), G(), "\xC9", 1, LIZ_FORM_C), 1);
    EXPECT_EQ(lizcalpha(L(), G(), "\xE9", 1, LIZ_FORM_C), 1);
    // A form value of 9 is accepted for a single byte here, while the UTF-8 call near the end of
    // this test answers 0 for it.
    EXPECT_EQ(lizcdigit(L(), G(), "7", 1, 9), 1);
    use(ESV_CHARSET_UTF8);
    // 中 is a letter without case: lizcletter accepts it and lizcupper does not.
    uint32_t eacute = 0xC389, han = 0xE4B8AD, seven = '7';
    EXPECT_EQ(lizcupper(L(), G(), &eacute, 4, LIZ_FORM_W), 1);
    EXPECT_EQ(lizcletter(L(), G(), &han, 4, LIZ_FORM_W), 1);
    EXPECT_EQ(lizcupper(L(), G(), &han, 4, LIZ_FORM_W), 0);
    EXPECT_EQ(lizcxdigit(L(), G(), "f", 1, LIZ_FORM_C), 1);
    EXPECT_EQ(lizclower(L(), G(), "ж", 2, LIZ_FORM_C), 1);
    EXPECT_EQ(lizcpunct(L(), G(), "!", 1, LIZ_FORM_C), 1);
    EXPECT_EQ(lizcdigit(L(), G(), &seven, 4, 9), 0);
    esv_iter it;
    esv_iter_init("Жx", 3, &it, L(), G(), 0);
    // In cursor form the character comes from the cursor's position and the length is 0.
    // Classifying must not advance the cursor.
    EXPECT_EQ(lizcupper(L(), G(), &it, 0, LIZ_FORM_O), 1);
    EXPECT_EQ(it.position, it.start);
}

namespace {

// Serves as source or destination for a chunked copy. The callbacks hand out pointers into parts,
// so the vector must not change during the copy, and next only moves forward, so an object serves
// one copy.
struct Pieces {
    std::vector<std::string> parts;
    size_t next = 0;
};

// Returns 0 with the next buffer, or 1 and untouched outputs when none is left. For a destination
// the copied bytes land in the strings themselves.
int give_piece(void *argument, void **pointer, uint32_t *length)
{
    auto *p = static_cast<Pieces *>(argument);
    if (p->next == p->parts.size())
        return 1;
    std::string &s = p->parts[p->next++];
    *pointer = s.data();
    *length = static_cast<uint32_t>(s.size());
    return 0;
}

} // namespace

TEST_F(Strings, ChunkedCopyBetweenCallbackBuffers)
{
    for (uint32_t charset : {ESV_CHARSET_UTF8, ESV_CHARSET_LATIN1}) {
        use(charset);
        // Source chunks of 3, 3 and 5 bytes meet buffers of 6 and 5, so pieces are joined on the
        // way. Both sides come to 11 bytes, and an exact fit counts as success.
        Pieces source{{"hel", "lo ", "world"}};
        Pieces room{{std::string(6, '#'), std::string(5, '#')}};
        uint32_t total = 0;
        EXPECT_EQ(lizucopy(L(), G(), give_piece, &room, LIZ_FORM_C, give_piece, &source,
                           LIZ_FORM_C, LIZ_CASE_UPPER, &total), 0);
        EXPECT_EQ(total, 11u);
        EXPECT_EQ(room.parts[0] + room.parts[1], "HELLO WORLD");

        // Six bytes for a room of four: the copy keeps what fits and returns 1 once no further
        // buffer is given. The total is set anew, 4 and not 11 + 4.
        Pieces long_source{{"abcdef"}};
        Pieces short_room{{std::string(4, '#')}};
        EXPECT_EQ(lizucopy(L(), G(), give_piece, &short_room, LIZ_FORM_C, give_piece, &long_source,
                           LIZ_FORM_C, LIZ_CASE_COPY, &total), 1);
        EXPECT_EQ(total, 4u);
        EXPECT_EQ(short_room.parts[0], "abcd");
    }
}

TEST_F(Strings, CursorDestinationsAndSources)
{
    use(ESV_CHARSET_UTF8);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    esv_iter out;
    esv_iter_init(buffer, sizeof buffer, &out, L(), G(), 1);
    // Output has to start at the cursor's position, not at the start of its buffer, and the
    // position is unchanged afterwards. The x filling shows that the end mark was really written.
    out.position += 2;
    uint32_t n = 0;
    EXPECT_EQ(liz2oc(L(), &out, 8, "éa", LIZ_WHOLE, LIZ_CASE_UPPER, &n, G()), 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(out.position, reinterpret_cast<unsigned char *>(buffer) + 2);
    EXPECT_STREQ(buffer + 2, "ÉA");
    esv_iter in;
    esv_iter_init(buffer + 2, 3, &in, L(), G(), 0);
    char copy[8];
    EXPECT_EQ(liz2co(L(), copy, sizeof copy, &in, 3, LIZ_CASE_LOWER, &n, G()), 0);
    EXPECT_STREQ(copy, "éa");
    uint32_t codes[4];
    // The same cursor is read a second time without being set up again, which works because liz2co
    // did not move it.
    EXPECT_EQ(liz2wo(L(), codes, sizeof codes, &in, 3, 0, &n, G()), 0);
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(codes[0], 0xC389u);
    EXPECT_EQ(codes[2], 0u);
}

TEST_F(Strings, AppendedCodesThatFillTheirEstimateStayTerminated)
{
    use(ESV_CHARSET_UTF8);
    char text[32] = "x";
    // Each of these codes takes four bytes as UTF-8 too, so the converted text is as long as the
    // codes and leaves no slack for the end mark.
    uint32_t faces[] = {0xF09F9880, 0xF09F9881, 0};
    liz_allocator a = {lizualloc, lizurealloc, lizufree};
    EXPECT_EQ(lizscat(L(), G(), text, LIZ_FORM_C, faces, LIZ_FORM_W, 0, &a), 0);
    EXPECT_STREQ(text, "x😀😁");
}

TEST_F(Strings, MultibyteCharacterCutByTheEndEndsTheText)
{
    use(ESV_CHARSET_UTF8);
    // E4 B8 begins a three-byte character whose third byte would be the end mark. Counting must
    // stop after a and not run over the zero to z.
    const char cut[] = {'a', '\xE4', '\xB8', '\0', 'z', '\0'};
    uint32_t bytes = 9, characters = 9;
    lizmblen(L(), G(), cut, LIZ_WHOLE, LIZ_FORM_C, &bytes);
    lizmllen(L(), G(), cut, LIZ_WHOLE, LIZ_FORM_C, &characters);
    EXPECT_EQ(bytes, 1u);
    EXPECT_EQ(characters, 1u);
}

// A cursor names a single-byte character only where one stands: never the first byte of a
// longer character, never past the end.
TEST_F(Strings, CursorsTellSingleByteCharactersApart)
{
    use(ESV_CHARSET_UTF8);
    const char text[] = "a\xC3\xA9=";
    esv_iter it{};
    esv_iter_init(text, 4, &it, L(), G(), 0);
    EXPECT_TRUE(esv_iter_is(&it, 'a', G()));
    // Offsets count characters in the current set: 0 is a, 1 is é, 2 is the equals sign. Offset 3
    // is past the end, so not even a zero matches there.
    EXPECT_FALSE(esv_iter_peek_is(&it, 1, 0xC3, G()));
    EXPECT_TRUE(esv_iter_peek_is(&it, 2, '=', G()));
    EXPECT_FALSE(esv_iter_peek_is(&it, 3, 0, G()));
    it.position += 1;
    EXPECT_FALSE(esv_iter_is(&it, 0xC3, G()));
    use(ESV_CHARSET_LATIN1);
    esv_iter_init(text, 4, &it, L(), G(), 0);
    // The same bytes under ISO-8859-1 are four characters, so C3 now stands alone at offset 1.
    EXPECT_TRUE(esv_iter_peek_is(&it, 1, 0xC3, G()));
}

// The runtime calls the common area makes beside the liz functions, on the UTF-8 corpus
// against Python's idea of its characters, and across sets against iconv.
TEST_F(Strings, RuntimeCallsCountCaseAndConvertAsPythonAndIconvDo)
{
    use(ESV_CHARSET_UTF8);
    const std::string text = utf8_corpus;
    const auto n = static_cast<uint32_t>(text.size());
    // The program sits between single quotes for the shell, so an expression may use only double
    // quotes. An empty end keeps print from adding a newline that the number strings lack.
    auto python = [&](const std::string &expression) {
        return pipe_through("python3 -c 'import sys; s = sys.stdin.buffer.read().decode(); " + expression + "'",
                            text);
    };
    esv_iter it;
    esv_iter_open(text.c_str(), n, &it, L());
    EXPECT_EQ(std::to_string(esv_iter_measure(&it, n, G())), python("print(len(s), end=\"\")"));
    // Takes a count of characters and gives their length in bytes. The cursor is still at the
    // start, as measuring does not move it.
    EXPECT_EQ(std::to_string(esv_iter_word_length(&it, 40, G())), python("print(len(s[:40].encode()), end=\"\")"));
    // The position of the last character is counted in bytes from 1, hence the + 1 after the bytes
    // before it.
    EXPECT_EQ(std::to_string(esv_str_last_char(text.c_str(), n, L(), G())),
              python("print(len(s[:-1].encode()) + 1, end=\"\")"));
    std::vector<uint32_t> wide(n + 1);
    // The result is in bytes and includes the end mark, so one code is taken off after dividing.
    EXPECT_EQ(std::to_string(esv_str_to_wide(wide.data(), text.c_str(), L(), G()) / 4 - 1),
              python("print(len(s), end=\"\")"));

    // Buffers of n bytes are enough because the corpus letters keep their UTF-8 length when their
    // case changes.
    std::string lower(n, '\0'), upper(n, '\0');
    lower.resize(esv_str_lower_n(lower.data(), n, text.c_str(), n, L(), G()));
    upper.resize(esv_str_upper_n(upper.data(), n, text.c_str(), n, L(), G()));
    EXPECT_EQ(lower, python("sys.stdout.buffer.write(s.lower().encode())"));
    EXPECT_EQ(upper, python("sys.stdout.buffer.write(s.upper().encode())"));
    EXPECT_EQ(esv_str_compare_names("Grüne Köln", "GRÜNE KÖLN", L(), G()), 0);
    EXPECT_GT(esv_str_compare("Köln", "Kz", L(), G()), 0) << "ö comes after z by code";

    // A copy stops before a character that would not fit whole.
    char cut[4];
    // One byte is kept for the end mark: a and ö use 3 of the 4, and the second ö would need two
    // more.
    EXPECT_EQ(esv_str_ncopy(cut, sizeof cut, "aöö", 5, L(), G()), 3u);
    EXPECT_STREQ(cut, "aö");

    esv_iter digits;
    esv_iter_open("123ab", 65535, &digits, L());
    EXPECT_EQ(esv_iter_number(&digits, 65535, 0, G()), 123);
    // Reading the number leaves the cursor in place, so the digits still match here and have to be
    // skipped explicitly before the text ab is tried as a number.
    EXPECT_EQ(esv_iter_match(&digits, 5, "123", 3, G()), 0);
    esv_iter_skip(&digits, 3, G());
    EXPECT_LT(esv_iter_number(&digits, 65535, 0, G()), 1);

    // Into ISO-8859-1 as iconv writes it, and back.
    const std::string latin_text = "Grüne aus Köln: ÀÉÎÕÜ àéîõü Çç Ññ";
    // A copy is changed instead of the context's own settings, because the conversion needs both
    // sets at once: the copy for the target and L() for the UTF-8 source.
    esv_lang latin = *L();
    ASSERT_TRUE(esv_lang_set(&latin, ESV_CHARSET_LATIN1, 79, 0, &c->global));
    ASSERT_GT(esv_convert_factor(&latin, L(), G()), 0);
    // Each character of this text needs one byte in ISO-8859-1 and at least one in UTF-8, so the
    // source length is enough room; the returned count trims the rest.
    std::string out(latin_text.size(), '\0');
    out.resize(esv_convert(out.data(), &latin, static_cast<uint32_t>(out.size()), latin_text.c_str(), L(),
                           static_cast<uint32_t>(latin_text.size()), G()));
    EXPECT_EQ(out, pipe_through("iconv -f UTF-8 -t ISO-8859-1", latin_text));
}
