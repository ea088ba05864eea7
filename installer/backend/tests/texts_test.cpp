// Text operations: copies and nulls, folded comparisons, replace, wildcards, versions, numbers.
#include "hollvard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Texts, CopiesStopAtTheLimitAndNullsCopyNothing)
{
    char buf[16];
    EXPECT_EQ(yvtxcp(buf, "abcdef", 3), 3);
    EXPECT_STREQ(buf, "abc");
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(yvtxcp(buf, nullptr, 5), 0);
    EXPECT_EQ(buf[0], 'z');
    std::strcpy(buf, "ab");
    EXPECT_EQ(yvtxct(buf, "cdef", 2), 2);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(yvtxln(nullptr), 0);
    char *dup = yvtxds(nullptr);
    EXPECT_STREQ(dup, "");
    yvsdfm(dup);
    EXPECT_EQ(yvtxnl(nullptr), 0);
    EXPECT_EQ(yvtxnl(""), 1);
    EXPECT_EQ(yvtxin("0123"), 1);
    EXPECT_EQ(yvtxin(""), 0);
    EXPECT_EQ(yvtxin("1a"), 0);
}

TEST(Texts, ComparisonsFoldOnlyAsciiLetters)
{
    EXPECT_EQ(yvtxsm("Program Files", "PROGRAM files", 65535), 1);
    EXPECT_EQ(yvtxsm(nullptr, nullptr, 65535), 1);
    EXPECT_EQ(yvtxsm(nullptr, "x", 0), 1);
    EXPECT_EQ(yvtxsm(nullptr, "x", 5), 0);
    EXPECT_EQ(yvtxsm("abcX", "ABCy", 3), 1);
    EXPECT_EQ(yvtxsm("\xC4", "\xE4", 65535), 0);
    EXPECT_EQ(yvtxle("abc", "ABD"), 1);
    EXPECT_EQ(yvtxle("abc", "ABC"), 0);
    EXPECT_EQ(yvtxgr("b", "A"), 1);
    EXPECT_EQ(yvtxgr(nullptr, "A"), 0);
    EXPECT_EQ(yvtxcn("Setup.EXE", ".exe"), 1);
    EXPECT_EQ(yvtxcn("abc", ""), 1);
    EXPECT_EQ(yvtxcn(nullptr, nullptr), 1);
    EXPECT_EQ(yvtxcn("abc", nullptr), 0);
    EXPECT_EQ(yvtxco("aaaa", "aaa"), 1);
    EXPECT_EQ(yvtxco("abab", "AB"), 2);
    EXPECT_EQ(yvtxco("abab", ""), 0);
}

TEST(Texts, WildcardMatch)
{
    struct Case { const char *pattern, *text; int match; } cases[] = {
        {"*.DLL", "setup.dll", 1}, {"s?tup*", "Setup.exe", 1}, {"a*b", "a", 0},
        {"*", "", 1}, {"?", "", 0}, {"a**b", "axxb", 1}, {"*a*b", "xxaxxbxb", 1},
        {"*.*", "README", 0}, {"a?c", "ABC", 1}, {"abc", "abcd", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(yvtxma(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(Texts, CountsPositionsAndChangesInPlace)
{
    EXPECT_EQ(yvtxbs("a\\b\\c"), 2);
    EXPECT_EQ(yvtxno("aAa", 'a'), 2);
    EXPECT_EQ(yvtxpo("C:\\A\\B", 2), 5);
    EXPECT_EQ(yvtxpo("C:\\A", 3), 4);
    EXPECT_EQ(yvtxpn("x", 0, 'x'), 0);
    char text[] = " a b\tc\r\nd ";
    EXPECT_EQ(yvtxrw(text), 4);
    EXPECT_STREQ(text, "abcd");
    char upper[] = "abc-def";
    yvtxuc(upper, 5);
    EXPECT_STREQ(upper, "ABC-Def");
    yvtxlc(upper, 65535);
    EXPECT_STREQ(upper, "abc-def");
    char mapped[] = "a/b/c/d";
    EXPECT_EQ(yvtxmp(mapped, '/', '\\', 4), mapped + 4);
    EXPECT_STREQ(mapped, "a\\b\\c/d");
    EXPECT_EQ(yvtxmp(mapped, '/', '\\', 0), nullptr);
    char path[] = "D:/APPS/BIN";
    yvtxtr(path, "d:/apps/dbs");
    EXPECT_STREQ(path, "D:/APPS/");
    char same[] = "abc";
    yvtxtr(same, "ABC");
    EXPECT_STREQ(same, "abc");
}

TEST(Texts, ReplaceFollowsTheScanAndKeepsToTheOutputSize)
{
    struct Case { const char *source, *pattern, *replacement, *expected; } cases[] = {
        {"a%HOME%b%home%", "%home%", "D1", "aD1bD1"},
        {"aab", "ab", "X", "aX"},
        {"abc", "", "X", "abc"},
        {"xaa", "aab", "Y", "xaa"},
        {"%home%", "%HOME%", "", ""},
    };
    for (const Case &c : cases) {
        char out[64];
        EXPECT_EQ(yvtxro(c.source, c.pattern, c.replacement, out, sizeof out), 0);
        EXPECT_STREQ(out, c.expected) << c.source;
    }
    // The result 'aD1bD1' needs 7 bytes; 4 give 4 and nothing is written past them.
    char guarded[8];
    std::memset(guarded, '#', sizeof guarded);
    EXPECT_EQ(yvtxro("a%HOME%b%home%", "%home%", "D1", guarded, 4), 4);
    EXPECT_EQ(guarded[0], '\0');
    EXPECT_EQ(std::string(guarded + 4, 4), "####");
    char exact[7];
    EXPECT_EQ(yvtxro("a%HOME%b%home%", "%home%", "D1", exact, 7), 0);
    EXPECT_STREQ(exact, "aD1bD1");
    char out[4] = "zz";
    EXPECT_EQ(yvtxro(nullptr, "a", "b", out, 4), 0);
    EXPECT_STREQ(out, "");
}

TEST(Texts, HashShiftsFoldedBytes)
{
    uint32_t expected = uint32_t('a') + (uint32_t('b') << 1) + (uint32_t('c') << 2);
    EXPECT_EQ(yvtxhs("ABC", 0xFFFFFFFFu), expected % 0xFFFFFFFFu);
    EXPECT_EQ(yvtxhs("abc", 7), expected % 7);
    EXPECT_EQ(yvtxhs(nullptr, 7), 0u);
}

TEST(Texts, NumberReaders)
{
    struct Case { const char *text; int ok; uint32_t value; } unsigned_cases[] = {
        {" 64K ", 1, 65536}, {"", 1, 0}, {"   ", 1, 0}, {"2 M", 0, 0}, {"12x", 0, 0},
        {"3m", 1, 3145728}, {"4294967295", 1, 4294967295u}, {"4294967296", 0, 0}, {"4096K", 1, 4194304},
        {"4096M", 0, 0}, {"1KK", 0, 0},
    };
    for (const Case &c : unsigned_cases) {
        uint32_t v = 12345;
        EXPECT_EQ(yvtxp4(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int32_t s = 0;
    EXPECT_EQ(yvtxpe(" 2147483647 ", &s), 1);
    EXPECT_EQ(s, 2147483647);
    EXPECT_EQ(yvtxpe("2147483648", &s), 0);
    EXPECT_EQ(yvtxpe("-1", &s), 0);
    EXPECT_EQ(yvtxpe("1 2", &s), 0);
}

TEST(Texts, Versions)
{
    EXPECT_EQ(yvtxvl("7.3.2", "7.3.10", -1), 1);
    EXPECT_EQ(yvtxvg("7.3.2", "7.3.10", -1), 0);
    EXPECT_EQ(yvtxvl("7.3", "7.3.1", -1), 1);
    EXPECT_EQ(yvtxvs("7.3.2", "7.3.9", 2), 1);
    EXPECT_EQ(yvtxvs("7.3.2", "7.3.9", 3), 0);
    EXPECT_EQ(yvtxvg("7.3a", "7.3", -1), 1);
    EXPECT_EQ(yvtxvs(" 7, 3", "7.3", -1), 1);
    EXPECT_EQ(yvtxvl("7.a", "7.3", -1), 1);
    EXPECT_EQ(yvtxvg("7.3", "7.a", -1), 1);
    EXPECT_EQ(yvtxvl("8.0", "7.9.9", -1), 0);
}

TEST(Texts, DecimalTexts)
{
    char buf[32];
    EXPECT_EQ(yvubu4(20000, buf, 1, " MB", " KB"), 5);
    EXPECT_STREQ(buf, "19 KB");
    EXPECT_EQ(yvubu4(16384, buf, 1, " MB", " KB"), 5);
    EXPECT_STREQ(buf, "16384");
    yvubu4(33554432, buf, 1, " MB", " KB");
    EXPECT_STREQ(buf, "32 MB");
    yvubu4(33554432, buf, 0, " MB", " KB");
    EXPECT_STREQ(buf, "33554432");
    EXPECT_EQ(yvubde(-5), 1);
    EXPECT_EQ(yvubd4(4294967295u), 10);
    EXPECT_EQ(yvubd4(0), 1);
    EXPECT_EQ(yvubue(2147483647, buf), 10);
    EXPECT_STREQ(buf, "2147483647");
    EXPECT_EQ(yvubue(0, buf), 1);
    EXPECT_STREQ(buf, "0");
}

}  // namespace
