// The message formatter with positional arguments and its errors, decimal writing and
// bounded appending, comparing lists of lines and searching a character stream.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The text is copied out because the buffer it was written to ends with the call to format.
struct Formatted {
    uint32_t status;
    std::string text;
};

// Every pattern gets the same arguments, strings a and b and integers 5 and -12, so an expected
// text can be read off the pattern alone.
Formatted format(ModelSession &m, const char *pattern, uint32_t size = 64)
{
    const char *strings[2] = {"a", "b"};
    const int32_t integers[2] = {5, -12};
    // The vector has one byte more than the size passed on, and the '#' fill shows up in the text
    // if a byte is counted as output without being written.
    std::vector<char> out(size + 1, '#');
    uint32_t status = dexstprintf(m.context, out.data(), size, pattern, strings, 2, integers, 2);
    return {status, out.data()};
}

// Positions start at 1. Zero and negative ones are a position error, while 3 is well formed but
// has no argument behind it. A bracket left open, a non-number inside it or a missing conversion
// letter is a format error. What came before the failing item stays in the output, as "a b "
// shows.
TEST(TextUtilities, FormatsArgumentsInTurnAndByPosition)
{
    ModelSession m;
    struct Case {
        const char *pattern;
        uint32_t status;
        const char *text;
    } cases[] = {
        {"%[2]s %[1]s %s", 0, "b a a"},  // positions leave the running counter alone
        {"%s-%s", 0, "a-b"},
        {"%d%%", 0, "5%"},
        {"%[2]d and %d", 0, "-12 and 5"},
        {"plain", 0, "plain"},
        {"%s %s %s", DEXST_ERR_ARGUMENT, "a b "},
        {"%[3]d", DEXST_ERR_ARGUMENT, ""},
        {"%[0]s", DEXST_ERR_POSITION, ""},
        {"%[-1]s", DEXST_ERR_POSITION, ""},
        {"%[1s", DEXST_ERR_FORMAT, ""},
        {"%[1]", DEXST_ERR_FORMAT, ""},
        {"%[x]s", DEXST_ERR_FORMAT, ""},
        {"end %", DEXST_ERR_FORMAT, "end "},
        {"%x", DEXST_ERR_CONVERSION, ""},
    };
    for (const Case &k : cases) {
        Formatted f = format(m, k.pattern);
        EXPECT_EQ(f.status, k.status) << k.pattern;
        EXPECT_EQ(f.text, k.text) << k.pattern;
        // The code is read for failing rows alone, because nothing here clears the stack and a
        // successful row may follow a failed one.
        if (k.status) {
            EXPECT_EQ(caxercode(m.context), k.status) << k.pattern;
        }
    }
}

// The output holds what fitted and is always terminated.
TEST(TextUtilities, FormattingIntoASmallBufferKeepsWhatFitted)
{
    ModelSession m;
    // The size counts the terminator, so a size of 1 has room for an empty text and not for "x".
    EXPECT_EQ(format(m, "", 1).status, 0u);
    EXPECT_EQ(format(m, "", 1).text, "");
    EXPECT_EQ(format(m, "x", 1).status, DEXST_ERR_ROOM);
    EXPECT_EQ(format(m, "x", 1).text, "");
    EXPECT_EQ(format(m, "%s%s%s", 3).text, "ab");
    EXPECT_EQ(format(m, "n=%[2]d", 4).status, DEXST_ERR_ROOM);
    // A number goes in whole or not at all: after "n=" two of the four bytes are left, too few for
    // -12 and the terminator, and no lone minus sign is written.
    EXPECT_EQ(format(m, "n=%[2]d", 4).text, "n=");

    char digits[4];
    EXPECT_EQ(dexstsb4(m.context, digits, sizeof digits, 123), 0u);
    EXPECT_STREQ(digits, "123");
    // Four bytes hold 123 and its terminator; the sign makes it five.
    EXPECT_EQ(dexstsb4(m.context, digits, sizeof digits, -123), DEXST_ERR_ROOM);

    char buffer[8] = {};
    dexst_output out{buffer, buffer, sizeof buffer};
    EXPECT_EQ(dexstappend(m.context, &out, "abc"), 0u);
    // An append that does not fit is cut, not dropped: "def" still goes in behind "abc" and the g
    // is lost.
    EXPECT_EQ(dexstappend(m.context, &out, "defg"), DEXST_ERR_ROOM);  // room for 6 in all
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(dexstfindspace(m.context, "a b"), 1);
    EXPECT_EQ(dexstfindspace(m.context, "ab"), 0);
}

// Builds a list that borrows the pointers, so the texts must outlive it; the tables use literals.
// Position -2 puts each text at the end, and the indexes expected from the comparison rely on that
// order. The caller destroys the list.
ca_list *lines(ModelSession &m, std::vector<const char *> texts)
{
    ca_list *list = calpcreate(m.context, 0, nullptr);
    for (const char *t : texts)
        calpinsert(m.context, list, -2, reinterpret_cast<uintptr_t>(t));
    return list;
}

// Equal lists give 0 with both indexes one past the last line. A changed line gives 2, extra lines
// in the first list 1 and in the second 3, with the indexes near the place. One line left over at
// the end of the first list gives 4, but two left over give 1 with the first index moved on to 2.
TEST(TextUtilities, ComparesListsOfLines)
{
    ModelSession m;
    struct Case {
        std::vector<const char *> a, b;
        int32_t result, index_a, index_b;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}, 0, 2, 2},
        {{"a", "b", "c"}, {"a", "x", "c"}, 2, 1, 1},
        {{"a", "b", "c"}, {"a", "c"}, 1, 1, 1},
        {{"a", "c"}, {"a", "b", "c"}, 3, 1, 1},
        {{"a", "b"}, {"a"}, 4, 1, 1},
        {{"a", "b", "c"}, {"a"}, 1, 2, 1},
        {{"a"}, {"a", "b", "c"}, 3, 1, 2},
    };
    for (const Case &k : cases) {
        ca_list *a = lines(m, k.a), *b = lines(m, k.b);
        // No row expects -1, so an output the call leaves unwritten fails the comparison.
        int32_t result = -1, ia = -1, ib = -1;
        EXPECT_EQ(dexstldiff1(m.context, a, b, 0, 0, &result, &ia, &ib), 0u);
        EXPECT_EQ(result, k.result) << k.a.size() << " " << k.b.size();
        EXPECT_EQ(ia, k.index_a) << k.a.size() << " " << k.b.size();
        EXPECT_EQ(ib, k.index_b) << k.a.size() << " " << k.b.size();
        calpdestroy(m.context, a);
        calpdestroy(m.context, b);
    }
}

struct Stream {
    std::string text;
    size_t at = 0;
};
// Hands out one character at a time and 0 at the end of the text. The cast keeps bytes above 127
// from turning into negative values.
int32_t next_char(ca_context *, uintptr_t data)
{
    auto *s = reinterpret_cast<Stream *>(data);
    return s->at < s->text.size() ? static_cast<unsigned char>(s->text[s->at++]) : 0;
}
// Records where a match starts, counted from 0. Returning 0 lets the search go on to the next
// match.
int32_t note_match(ca_context *, uintptr_t data, int32_t position, int32_t)
{
    reinterpret_cast<std::vector<int32_t> *>(data)->push_back(position);
    return 0;
}

// After a match the search begins afresh behind it, so "aa" in "aaaa" is found at 0 and 2 but not
// at 1. A stream that ends inside the pattern gives no match.
TEST(TextUtilities, StreamSearchReportsMatchesWithoutOverlap)
{
    ModelSession m;
    struct Case {
        const char *pattern, *stream;
        bool ignore_case;
        std::vector<int32_t> at;
    } cases[] = {
        {"aa", "aaaa", false, {0, 2}},
        {"ab", "xabyab", false, {1, 4}},
        {"AB", "xabyAb", true, {1, 4}},
        {"AB", "xabyAb", false, {}},
        {"long", "lo", false, {}},
    };
    for (const Case &k : cases) {
        // Searching uses the stream up, so each row has its own. The searcher is given its
        // address, and it must live until the search is done.
        Stream s{k.stream};
        dexsr_searcher *searcher = dexsrcreate(m.context, k.pattern, static_cast<uint32_t>(std::strlen(k.pattern)),
                                               next_char, reinterpret_cast<uintptr_t>(&s));
        ASSERT_NE(searcher, nullptr);
        if (k.ignore_case) {
            // Swaps in the comparison that ignores case; without it "AB" does not match "ab", as
            // the fourth row shows.
            dexsr_request r{0x1, dexsricmatch, 0};
            dexsrs(m.context, searcher, &r);
        }
        std::vector<int32_t> found;
        // The returned count must agree with the number of calls made to note_match.
        EXPECT_EQ(dexsrsearch(m.context, searcher, note_match, reinterpret_cast<uintptr_t>(&found)),
                  static_cast<int32_t>(k.at.size()));
        EXPECT_EQ(found, k.at) << k.pattern << " in " << k.stream;
        dexsrdestroy(m.context, searcher);
    }
}

TEST(TextUtilities, VersionAndBanner)
{
    ModelSession m;
    char status[8], banner[64];
    dev_request r{};
    r.mask = 0x1 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100;
    r.status_text = status;
    // Here the length is an input, the most characters to copy, and the array is larger to leave
    // room for the terminator.
    r.status_length = 4;
    r.banner = banner;
    EXPECT_EQ(devget(m.context, &r), 0u);
    EXPECT_EQ(r.version, 0x01508000u);
    EXPECT_STREQ(status, "Prod");  // bounded by the length given
    EXPECT_STREQ(banner, "Quendal Pravik V1.5.8.0.0 - Production");
    EXPECT_EQ(r.banner_length, std::strlen(banner));
    EXPECT_EQ(r.major, 1);
    EXPECT_EQ(r.minor, 5);
    EXPECT_EQ(r.release, 8);
    // No buffers this time, so the lengths alone come back, and the status counts its full 10
    // characters instead of the 4 allowed before.
    dev_request lengths{};
    lengths.mask = 0x8 | 0x20;
    EXPECT_EQ(devget(m.context, &lengths), 0u);
    EXPECT_EQ(lengths.status_length, 10u);
    EXPECT_EQ(lengths.banner_length, std::strlen(banner));
}

// The destructor callback receives no data of its own besides the value, so it notes what it was
// given in this shared list, which the test clears first.
std::vector<uintptr_t> destroyed;
uint32_t destroy_note(ca_context *, uintptr_t value)
{
    destroyed.push_back(value);
    return 0;
}

TEST(TextUtilities, PropertiesDestroyTheirValuesOnce)
{
    ModelSession m;
    destroyed.clear();
    ca_list *list = calpcreate(m.context, 0, nullptr);
    EXPECT_EQ(dexprset(m.context, list, 7, 100, destroy_note), 0u);
    EXPECT_EQ(dexprset(m.context, list, 7, 200, destroy_note), 0u);
    // Setting key 7 again replaces its value, and the old one is destroyed at that moment.
    EXPECT_EQ(destroyed, std::vector<uintptr_t>{100});
    EXPECT_EQ(dexprset(m.context, list, 8, 300, nullptr), 0u);
    uintptr_t value = 0;
    int32_t found = 0;
    EXPECT_EQ(dexprget(m.context, list, 7, &value, &found), 0u);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(value, 200u);
    // A key that is not there is no error: found becomes 0, and value is cleared from the 200 it
    // still held.
    EXPECT_EQ(dexprget(m.context, list, 9, &value, &found), 0u);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(dexprremove(m.context, list, 7), 0u);
    EXPECT_EQ(destroyed, (std::vector<uintptr_t>{100, 200}));
    EXPECT_EQ(dexprdestroy(m.context, list), 0u);
    EXPECT_EQ(destroyed.size(), 2u);  // the value without a destructor is left alone
}

// The number after the queue names the end, 0 for the front and 1 for the back. Pushing 1 to 5 at
// the front leaves 1 at the back, so popping there returns them in the order they went in.
TEST(TextUtilities, QueuesGrowAndRecycleTheirSlots)
{
    ModelSession m;
    dexqu_queue *q = dexqucreate(m.context, 1, 0);
    ASSERT_NE(q, nullptr);
    for (uintptr_t i = 1; i <= 5; ++i)
        EXPECT_EQ(dexqupush(m.context, q, 0, i, i * 10), 0u);
    EXPECT_EQ(dexqunitems(m.context, q), 5);
    // In at the front, out at the back: first in, first out.
    for (uintptr_t i = 1; i <= 5; ++i) {
        uintptr_t item = 0, tag = 0;
        EXPECT_EQ(dexqupop(m.context, q, 1, &item, &tag), 0u);
        EXPECT_EQ(item, i);
        EXPECT_EQ(tag, i * 10);
    }
    uintptr_t item = 0;
    EXPECT_EQ(dexqupop(m.context, q, 0, &item, nullptr), DEXQU_ERR_EMPTY);
    // The slots are used again; the back end works as a stack with the back.
    for (uintptr_t i = 1; i <= 8; ++i)
        EXPECT_EQ(dexqupush(m.context, q, 1, i, 0), 0u);
    EXPECT_EQ(dexqupop(m.context, q, 1, &item, nullptr), 0u);
    EXPECT_EQ(item, 8u);
    EXPECT_EQ(dexqupop(m.context, q, 0, &item, nullptr), 0u);
    EXPECT_EQ(item, 1u);
    // Eight went in and one came out at each end, which leaves 6.
    EXPECT_EQ(dexqunitems(m.context, q), 6);
    dexqudestroy(m.context, q);
    // A queue of tags only hands out no item.
    dexqu_queue *tags = dexqucreate(m.context, 2, 2);
    EXPECT_EQ(dexqupush(m.context, tags, 1, 55, 9), 0u);
    uintptr_t tag = 0;
    // A value the queue never held, to show that the pop leaves the item alone and delivers the
    // tag only.
    item = 77;
    EXPECT_EQ(dexqupop(m.context, tags, 0, &item, &tag), 0u);
    EXPECT_EQ(item, 77u);
    EXPECT_EQ(tag, 9u);
    dexqudestroy(m.context, tags);
}

} // namespace
