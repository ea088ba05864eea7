// Case-insensitive compares and the unsigned byte-string compare.
#include "core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Pins down the contracts of the core text helpers: the sign of comparisons, where bounded writes
// stop, how integers are laid out and parsed, sorting with a caller's context, and the wording of
// operating system errors. The tests call the C entry points directly and share no fixture, so
// their order does not matter. Output that carries no terminator is checked through a std::string
// of explicit length, terminated output with EXPECT_STREQ.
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
    // At the tenth character '-' meets the terminator of "HELVETICA", which takes part in the
    // comparison like any other byte.
    EXPECT_NE(core_text_compare_nocase_n("Helvetica-Bold", "HELVETICA", 10), 0);
    // The count is only an upper limit: both strings end at index 2 and nothing beyond is read.
    EXPECT_EQ(core_text_compare_nocase_n("ab", "ab", 50), 0);
    EXPECT_EQ(core_text_compare_nocase_n("x", "y", 0), 0);
}

TEST(BytesCompare, UnsignedWithPrefixFirst)
{
    EXPECT_EQ(core_bytes_compare("\xc1\x02", 2, "\xc1\x02", 2), 0);
    EXPECT_LT(core_bytes_compare("\x3e\x64", 2, "\xc1\x02", 2), 0);
    EXPECT_LT(core_bytes_compare("\xc1", 1, "\xc1\x02", 2), 0);
    // The first byte decides before length does; as a signed char 0xff would be -1 and sort below
    // 0x01.
    EXPECT_GT(core_bytes_compare("\xff", 1, "\x01\x02", 2), 0);
    EXPECT_EQ(core_bytes_compare(nullptr, 0, nullptr, 0), 0);
}

TEST(TextHelpers, BoundedCopiesAndIntegers)
{
    char buf[8];
    // Seven characters and the terminator fill the eight bytes; the result is the length stored,
    // not the source's ten.
    EXPECT_EQ(core_copy_text(buf, sizeof buf, "abcdefghij"), 7u);
    EXPECT_STREQ(buf, "abcdefg");

    char area[6];
    char *cursor = area;
    EXPECT_EQ(core_append_bounded(&cursor, area + sizeof area, "abcd", 4), 4u);
    // After "abcd" two of the six bytes are left, so only "ef" goes in and the cursor lands
    // exactly on the end.
    EXPECT_EQ(core_append_bounded(&cursor, area + sizeof area, "efgh", 4), 2u);
    EXPECT_EQ(cursor, area + sizeof area);
    EXPECT_EQ(core_append_bounded(&cursor, area + sizeof area, "x", 1), 0u);
    EXPECT_EQ(std::string(area, 6), "abcdef");

    char padded[6];
    core_copy_padded(padded, sizeof padded, "ab", 2, ' ');
    EXPECT_EQ(std::string(padded, 6), "ab    ");
    core_copy_padded(padded, sizeof padded, "abcdefgh", 8, ' ');
    EXPECT_EQ(std::string(padded, 6), "abcdef");

    char digits[5];
    core_digits_right_aligned(digits, 5, 42, '0');
    EXPECT_EQ(std::string(digits, 5), "00042");
    core_digits_right_aligned(digits, 5, -42, '0');
    EXPECT_EQ(std::string(digits, 5), "-0042");
    core_digits_right_aligned(digits, 5, 42, ' ');
    EXPECT_EQ(std::string(digits, 5), "   42");
    // Six digits cannot fit five places, and the whole field turns to '#' rather than showing a
    // shortened, wrong number.
    core_digits_right_aligned(digits, 5, 123456, ' ');
    EXPECT_EQ(std::string(digits, 5), "#####");

    char text[12];
    EXPECT_EQ(core_int_to_text(-2147483647 - 1, text, sizeof text), 11);
    EXPECT_STREQ(text, "-2147483648");
    int32_t v = 0;
    size_t consumed = 0;
    // One space, the sign and ten digits make 12 characters; the 'x' ends the number without
    // making it an error.
    EXPECT_EQ(core_text_to_int(" -2147483648x", 13, &v, &consumed), 0);
    EXPECT_EQ(v, INT32_MIN);
    EXPECT_EQ(consumed, 12u);
    // This magnitude is accepted only behind a minus sign, since INT32_MAX is one less.
    EXPECT_NE(core_text_to_int("2147483648", 10, &v, &consumed), 0);
    EXPECT_NE(core_text_to_int("-", 1, &v, &consumed), 0);
    EXPECT_NE(core_text_to_int("99999999999999999999", 20, &v, &consumed), 0);
}

TEST(TextHelpers, SortsWithContext)
{
    uint32_t items[] = {5, 3, 9, 1, 7};
    int calls = 0;
    core_sort(items, 5, sizeof items[0],
              [](void *context, const void *a, const void *b) {
                  // Counting through the context shows that the caller's pointer reaches the
                  // comparison.
                  ++*static_cast<int *>(context);
                  const uint32_t x = *static_cast<const uint32_t *>(a), y = *static_cast<const uint32_t *>(b);
                  return (x > y) - (x < y);
              },
              &calls);
    EXPECT_EQ(std::vector<uint32_t>(items, items + 5), (std::vector<uint32_t>{1, 3, 5, 7, 9}));
    EXPECT_GT(calls, 0);
}

TEST(TextHelpers, PlainCompareCopyAndOsErrorText)
{
    EXPECT_LT(core_text_compare("ABC", "abc"), 0);
    EXPECT_EQ(core_text_compare("same", "same"), 0);
    EXPECT_GT(core_text_compare("\xe9", "z"), 0);
    char overlap[] = "abcdef";
    // Source bytes 0-3 and destination bytes 1-4 overlap; a plain forward byte loop would smear
    // the first letter into "aaaaaf".
    core_copy_bytes(overlap + 1, overlap, 4);
    EXPECT_STREQ(overlap, "aabcdf");

    // The texts are the C library's, the ones python3's os.strerror gives on this system.
    struct { uint32_t os_error, additional; const char *want; } cases[] = {
        {2, 0, "Operating system error 2: No such file or directory"},
        {13, 0, "Operating system error 13: Permission denied"},
        {13, 7, "Operating system error 13: Permission denied (additional information: 7)"},
    };
    for (const auto &c : cases) {
        char buf[128];
        EXPECT_EQ(core_os_error_text(1, c.os_error, c.additional, buf, sizeof buf), std::strlen(c.want));
        EXPECT_STREQ(buf, c.want);
    }
    char small[10];
    EXPECT_EQ(core_os_error_text(1, 2, 0, small, sizeof small), 9u);
    EXPECT_STREQ(small, "Operating");
}
