// Case-insensitive compares and the unsigned byte-string compare.
#include "core.h"

#include <gtest/gtest.h>

TEST(TextCompare, IgnoresCaseAndGivesOrder)
{
    EXPECT_EQ(core_text_compare_nocase("Arial", "ARIAL"), 0);
    EXPECT_LT(core_text_compare_nocase("abc", "ABD"), 0);
    EXPECT_GT(core_text_compare_nocase("abcd", "ABC"), 0);
    EXPECT_LT(core_text_compare_nocase("", "a"), 0);
    // Bytes above 127 compare unsigned and are not folded.
    EXPECT_GT(core_text_compare_nocase("\xe9", "z"), 0);
}

TEST(TextCompare, CountedStopsAfterCount)
{
    EXPECT_EQ(core_text_compare_nocase_n("Helvetica-Bold", "HELVETICA", 9), 0);
    EXPECT_NE(core_text_compare_nocase_n("Helvetica-Bold", "HELVETICA", 10), 0);
    EXPECT_EQ(core_text_compare_nocase_n("ab", "ab", 50), 0);
    EXPECT_EQ(core_text_compare_nocase_n("x", "y", 0), 0);
}

TEST(BytesCompare, UnsignedWithPrefixFirst)
{
    EXPECT_EQ(core_bytes_compare("\xc1\x02", 2, "\xc1\x02", 2), 0);
    EXPECT_LT(core_bytes_compare("\x3e\x64", 2, "\xc1\x02", 2), 0);
    EXPECT_LT(core_bytes_compare("\xc1", 1, "\xc1\x02", 2), 0);
    EXPECT_GT(core_bytes_compare("\xff", 1, "\x01\x02", 2), 0);
    EXPECT_EQ(core_bytes_compare(nullptr, 0, nullptr, 0), 0);
}
