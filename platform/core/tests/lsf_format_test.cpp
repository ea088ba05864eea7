// The "lsf" formatter: typed pairs against the C library's own formatting, byte arrays in
// hexadecimal, and texts cut at the buffer.
#include "core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(LsfFormat, TypedPairsFormatLikeTheCLibrary)
{
    core_lsf *lsf = core_lsf_create();
    ASSERT_NE(lsf, nullptr);
    char out[200];
    const int32_t minus = -7;
    const uint32_t big = 4000000000u;
    const int8_t small = -3;
    const int16_t mid = 300;
    const char letter = 'Q';
    const double half = 2.5;
    const int64_t wide = 1234567890123LL;
    const int32_t octal = 8;
    core_lsf_format(lsf, out, sizeof out, "%d|%u|%03d|%x|%c|%s|%f|%#o|%d", CORE_LSF_INT32, &minus,
                    CORE_LSF_UINT32, &big, CORE_LSF_INT8, &small, CORE_LSF_INT16, &mid, CORE_LSF_CHAR,
                    &letter, CORE_LSF_TEXT, "abc", CORE_LSF_DOUBLE, &half, CORE_LSF_INT32, &octal,
                    CORE_LSF_INT64, &wide, 0);
    char expected[200];
    std::snprintf(expected, sizeof expected, "%d|%u|%03d|%x|%c|%s|%f|%#o|%lld", -7, 4000000000u, -3, 300,
                  'Q', "abc", 2.5, 8, 1234567890123LL);
    EXPECT_STREQ(out, expected);

    const unsigned char bytes[] = {0x00, 0xAB, 0x10, 0xFF};
    const uint32_t count = 4;
    core_lsf_format(lsf, out, sizeof out, "id=%.2M;", CORE_LSF_BYTES, bytes, &count, 0);
    EXPECT_STREQ(out, "id=00AB10FF;");

    // A signed value under %x shows its 32-bit pattern.
    core_lsf_format(lsf, out, sizeof out, "%x", CORE_LSF_INT32, &minus, 0);
    EXPECT_STREQ(out, "fffffff9");
    core_lsf_end(lsf);
}

TEST(LsfFormat, StopsAtMissingPairsAndCutsAtTheBuffer)
{
    char out[8];
    const int32_t five = 5;
    // The list ends before the second directive: the text stops there.
    core_lsf_format(nullptr, out, sizeof out, "a%db%dc", CORE_LSF_INT32, &five, 0);
    EXPECT_STREQ(out, "a5b");
    // A long text never passes the buffer.
    EXPECT_EQ(core_lsf_format(nullptr, out, sizeof out, "%s", CORE_LSF_TEXT, "0123456789", 0), 7u);
    EXPECT_STREQ(out, "0123456");
    // A directive given a pair it cannot print ends the text before it.
    core_lsf_format(nullptr, out, sizeof out, "x%sy", CORE_LSF_INT32, &five, 0);
    EXPECT_STREQ(out, "x");
    core_lsf_format(nullptr, out, sizeof out, "100%%", 0);
    EXPECT_STREQ(out, "100%");
}
