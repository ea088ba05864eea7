// The text operations of the windows: both comparisons agree on equal texts and order
// consistently, copies never run past their destination, characters are counted, not bytes.
#include <cstring>

#include "shell_fixture.h"

namespace {

// Checks byte order, collation, bounded copying and character counts in one test, with a single
// six-byte buffer reused so that each copy must also replace what the one before it left.
class TextOperations : public ShellRun {};

TEST_F(TextOperations, ComparisonsCopiesAndCounts)
{
    struct Order {
        const char *a, *b;
        int exact, collated;
    };
    // "apple" against "Banana" tells the two orders apart: by bytes 'a' (97) follows 'B' (66),
    // while folded to upper case 'A' (65) comes before it.
    const Order orders[] = {{"EMP", "EMP", 0, 0}, {"emp", "EMP", 1, 1}, {"Dept", "EMP", -1, -1},
                            {"apple", "Banana", 1, -1}, {"EMP", "EMPNO", -1, -1}, {"", "", 0, 0}};
    for (const Order &o : orders) {
        EXPECT_EQ(shell_text_compare(rc, o.a, o.b), o.exact) << o.a << " " << o.b;
        EXPECT_EQ(shell_text_collate(rc, o.a, o.b), o.collated) << o.a << " " << o.b;
        EXPECT_EQ(shell_text_collate(rc, o.b, o.a), -o.collated) << "the order is consistent both ways";
        EXPECT_EQ(shell_text_name_compare(rc, o.a, o.b) == 0, o.exact == 0);
    }
    char small[6];
    shell_text_copy(rc, small, sizeof small, "previewer");
    EXPECT_STREQ(small, "previ");
    shell_text_copy(rc, small, sizeof small, "ab");
    // "ab" uses two of the six bytes, so the append gets four, one of them for the NUL, and only
    // "cde" fits.
    shell_text_append(rc, small, sizeof small, "cdefg");
    EXPECT_STREQ(small, "abcde");
    shell_text_upper(rc, small, sizeof small, "pf_1é");
    EXPECT_EQ(std::strncmp(small, "PF_1", 4), 0);
    // The last letter takes two bytes, and the second, 0xA9, is a continuation byte that is not
    // counted.
    EXPECT_EQ(shell_text_characters(rc, "caf\xc3\xa9", 5), 4);
    EXPECT_EQ(shell_text_characters(rc, "abc", 2), 2);
    EXPECT_GT(shell_text_charset(rc), 0);
}

}  // namespace
