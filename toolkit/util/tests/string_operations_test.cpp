// String contexts and operations: copies and empty strings, replacing in place, appending,
// the default comparison across character sets, both hashes, and out-of-memory paths through
// a caller allocator that can be told to fail.
#include "memory_layout.h"
#include "ut_memory.h"
#include "ut_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

ut_tkstring str(const char *text, int32_t charset = 0, int32_t length = -1)
{
    return ut_tkstring{const_cast<char *>(text), length, charset};
}

// Goes by the record's length and not by the terminator, so a wrong length would show up in the
// comparison.
std::string text_of(const ut_tkstring &s)
{
    return std::string(s.text, size_t(s.length));
}

// A caller allocator over malloc that refuses once `budget` allocations have been made.
struct Budget {
    // Tests set this to 0 to make the next request fail and put it back to 1000 afterwards.
    // Refused calls lower it further, so it has to be set anew, not added to.
    int budget = 1000;
    int live = 0;
    static void *allocate(void *self, size_t n)
    {
        auto *b = static_cast<Budget *>(self);
        // Tested before it is lowered: a budget of 1 grants one request and refuses the next.
        // reallocate draws on the same budget.
        if (b->budget-- <= 0)
            return nullptr;
        ++b->live;
        return std::malloc(n);
    }
    static void *reallocate(void *self, void *p, size_t n)
    {
        auto *b = static_cast<Budget *>(self);
        if (b->budget-- <= 0)
            return nullptr;
        // A null pointer makes this a first allocation and adds a live block; resizing an existing
        // one leaves the number as it was. A refusal above returns before realloc, so the old
        // block stays valid.
        if (!p)
            ++b->live;
        return std::realloc(p, n);
    }
    static void release(void *self, void *p)
    {
        // Counts down even for a null pointer, so a library call that passed one on would leave
        // live below zero and fail TearDown.
        --static_cast<Budget *>(self)->live;
        std::free(p);
    }
};

// The fixture starts the memory manager itself and is its first user. Contexts made in a test must
// be deleted there, and all memory taken from budget given back, before TearDown checks both.
struct StringTest : ::testing::Test {
    ut_context *cx = utcnc();
    Budget budget;
    void SetUp() override { ASSERT_EQ(sutmmst(cx), 0); }
    void TearDown() override
    {
        EXPECT_EQ(budget.live, 0);
        EXPECT_EQ(sutmmsh(cx), 0);
        EXPECT_EQ(utcnd(cx), 0);
    }
    // The context points at the fixture's budget. Without a reallocate function the library has to
    // resize with allocate and release, a separate path with its own behaviour on failure, so
    // several tests run both ways.
    ut_string_context *with_budget(bool reallocate, int allocate_empty = 1)
    {
        ut_string_context_desc d{UTST_DESC_ALLOCATOR | UTST_DESC_ALLOCATE_EMPTY, &budget, Budget::allocate,
                                 reallocate ? Budget::reallocate : nullptr, Budget::release, nullptr,
                                 nullptr, 0, allocate_empty};
        return utstcnc(cx, &d);
    }
    int32_t users() { return static_cast<quistal::mm::Manager *>(cx->slot[UT_SLOT_MEMORY])->use_count; }
};

}  // namespace

TEST_F(StringTest, ContextsHoldOneMemoryManagerUserEach)
{
    ut_string_context *sc = utstcnc(cx, nullptr);
    ASSERT_NE(sc, nullptr);
    // One user is SetUp's and the other belongs to the new context, which gives it back when
    // deleted.
    EXPECT_EQ(users(), 2);
    EXPECT_EQ(utstcnd(cx, sc), 0);
    EXPECT_EQ(users(), 1);
    EXPECT_EQ(utstcnd(cx, nullptr), 0);
    ut_context *bare = utcnc();
    EXPECT_EQ(utstcnc(nullptr, nullptr), nullptr);
    EXPECT_EQ(utcnd(bare), 0);
}

TEST_F(StringTest, DuplicatesNormaliseAndGiveEmptyStringsMemoryByChoice)
{
    // Has length 0 and set 0. The default context still gives the copy one byte for the
    // terminator, and the set becomes the default id 1.
    ut_tkstring empty = str("", 0, 0), copy{};
    ASSERT_EQ(utstdup(cx, nullptr, &copy, &empty), 0);
    ASSERT_NE(copy.text, nullptr);
    EXPECT_EQ(copy.text[0], '\0');
    EXPECT_EQ(copy.length, 0);
    EXPECT_EQ(copy.charset, 1);
    utstfre(cx, nullptr, &copy);

    // The last two fields carry the flagged values: a set id of 0 and no memory for empty strings.
    ut_string_context_desc d{UTST_DESC_ALLOCATE_EMPTY | UTST_DESC_CHARSET, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, 0, 0};
    ut_string_context *no_empty = utstcnc(cx, &d);
    ASSERT_EQ(utstdup(cx, no_empty, &copy, &empty), 0);
    EXPECT_EQ(copy.text, nullptr);
    EXPECT_EQ(copy.charset, 1);  // an id of 0 in the descriptor is not taken

    char buffer[] = "hello";
    ut_tkstring same = str(buffer, 0, -1);
    // Source and destination are one record, so the text stays where it is and just the record is
    // normalised: length -1 becomes 5 and set 0 becomes 1. The text is the local array, so it must
    // not be freed.
    ASSERT_EQ(utstdup(cx, no_empty, &same, &same), 0);
    EXPECT_EQ(same.text, buffer);
    EXPECT_EQ(same.length, 5);
    EXPECT_EQ(same.charset, 1);

    // A length of 3 cuts the text short; the copy gets its own terminator after "abc".
    ut_tkstring part = str("abcdef", 870, 3);
    ASSERT_EQ(utstdup(cx, no_empty, &copy, &part), 0);
    EXPECT_STREQ(copy.text, "abc");
    EXPECT_EQ(copy.charset, 870);
    utstfre(cx, no_empty, &copy);
    utstcnd(cx, no_empty);
    EXPECT_EQ(utstdup(cx, nullptr, nullptr, &part), UTST_BAD_ARGUMENT);
}

TEST_F(StringTest, DefaultComparisonOrdersBytesWithinRelatedSets)
{
    struct {
        const char *a;
        int32_t ia;
        const char *b;
        int32_t ib;
        int32_t expected;
    } cases[] = {
        {"ab", 1, "abc", 1, -1},
        {"abc", 1, "ab", 1, 1},
        {"abc", 1, "abc", 1, 0},
        {"abd", 1, "abc", 1, 1},
        {"\xff", 1, "a", 1, 1},  // bytes compare unsigned
        {"", 1, "", 1, 0},
        {"abc", 0, "abc", 1, 0},   // 0 is the default id
        {"abc", 1, "abc", 2, 0},   // 1 is a subset of 2
        {"abc", 2, "abc", 1, 0},
        {"abc", 2, "abc", 5, UTST_NOT_COMPARABLE},
        {"ab", 870, "abc", 5, UTST_NOT_COMPARABLE},
    };
    // Unrelated sets are reported before the bytes count: "abc" in sets 2 and 5 is not comparable
    // although the bytes are equal. Within related sets a shorter prefix sorts first.
    for (const auto &c : cases) {
        ut_tkstring a = str(c.a, c.ia), b = str(c.b, c.ib);
        EXPECT_EQ(utstcmp(cx, nullptr, &a, &b), c.expected) << c.a << " " << c.ia << " " << c.b << " " << c.ib;
    }
    ut_tkstring a = str("a");
    EXPECT_EQ(utstcmp(cx, nullptr, &a, nullptr), UTST_NOT_COMPARABLE);
}

TEST_F(StringTest, CallerComparisonAndDefaultSetAreTaken)
{
    // The lambda captures nothing, so it converts to a plain function pointer; its answer arrives
    // through the context pointer instead. 42 is no usual comparison result, which shows that the
    // value is passed on unchanged.
    auto always_equal = [](void *context, const ut_tkstring *, const ut_tkstring *) -> int32_t {
        return *static_cast<int32_t *>(context);
    };
    int32_t answer = 42;
    ut_string_context_desc d{UTST_DESC_COMPARE | UTST_DESC_CHARSET, nullptr, nullptr, nullptr, nullptr,
                             always_equal, &answer, 870, 1};
    ut_string_context *sc = utstcnc(cx, &d);
    ut_tkstring a = str("x"), b = str("y"), out{};
    EXPECT_EQ(utstcmp(cx, sc, &a, &b), 42);
    ASSERT_EQ(utstdts(cx, sc, &out, "plain", -1), 0);
    EXPECT_EQ(out.charset, 870);
    EXPECT_EQ(text_of(out), "plain");
    utstfre(cx, sc, &out);
    utstcnd(cx, sc);
}

TEST_F(StringTest, ReplaceReusesResizesOrFreesTheDestinationText)
{
    for (bool reallocate : {true, false}) {
        ut_string_context *sc = with_budget(reallocate);
        ut_tkstring dst{}, src = str("four", 2);
        ASSERT_EQ(utstrep(cx, sc, &dst, &src), 0);  // a null destination text gets memory
        EXPECT_EQ(text_of(dst), "four");
        EXPECT_EQ(dst.charset, 2);
        char *kept = dst.text;
        // Has four bytes like the text in place, so the memory is reused and the pointer stays.
        // The set still changes: 0 is stored as the default id 1.
        ut_tkstring same_length = str("FIVE");
        ASSERT_EQ(utstrep(cx, sc, &dst, &same_length), 0);
        EXPECT_EQ(dst.text, kept);
        EXPECT_STREQ(dst.text, "FIVE");
        EXPECT_EQ(dst.charset, 1);
        ut_tkstring longer = str("a longer text", 31);
        ASSERT_EQ(utstrep(cx, sc, &dst, &longer), 0);
        EXPECT_STREQ(dst.text, "a longer text");
        EXPECT_EQ(dst.length, 13);
        EXPECT_EQ(utstrep(cx, sc, &dst, &dst), UTST_SAME_RECORD);

        // Out of memory: with a reallocate the old text stays, without one it is gone.
        budget.budget = 0;
        // Shorter than the 13 bytes in place, yet it needs an allocation, because the text is
        // reused only when the lengths are equal.
        ut_tkstring other = str("xy");
        EXPECT_EQ(utstrep(cx, sc, &dst, &other), UTST_OUT_OF_MEMORY);
        // Without a reallocate the old text is released before the new one is asked for, so after
        // the failure the record is empty and there is nothing to free.
        if (reallocate) {
            EXPECT_STREQ(dst.text, "a longer text");
            utstfre(cx, sc, &dst);
        } else {
            EXPECT_EQ(dst.text, nullptr);
            EXPECT_EQ(dst.length, 0);
        }
        budget.budget = 1000;
        utstcnd(cx, sc);
    }
    ut_string_context *no_empty = with_budget(true, 0);
    ut_tkstring dst{}, src = str("text"), empty = str("", 0, 0);
    utstrep(cx, no_empty, &dst, &src);
    // With memory for empty strings switched off, replacing by an empty one frees the old text and
    // leaves a null pointer, so dst needs no freeing.
    ASSERT_EQ(utstrep(cx, no_empty, &dst, &empty), 0);
    EXPECT_EQ(dst.text, nullptr);
    EXPECT_EQ(dst.length, 0);
    utstcnd(cx, no_empty);
}

TEST_F(StringTest, AppendGrowsAndTakesTheSourceSet)
{
    for (bool reallocate : {true, false}) {
        ut_string_context *sc = with_budget(reallocate);
        // Both sources carry set 5 and count as empty, one through its length of 0 and the other
        // through its null text despite a length of -1. Neither may change the set 870 or
        // allocate.
        ut_tkstring dst{nullptr, 0, 870}, empty = str("", 5, 0), none{nullptr, -1, 5};
        ASSERT_EQ(utstcat(cx, sc, &dst, &empty), 0);
        ASSERT_EQ(utstcat(cx, sc, &dst, &none), 0);
        EXPECT_EQ(dst.charset, 870);  // an empty source changes nothing
        EXPECT_EQ(dst.text, nullptr);
        ut_tkstring abc = str("abc", 2), de = str("de", 0);
        ASSERT_EQ(utstcat(cx, sc, &dst, &abc), 0);
        EXPECT_EQ(dst.charset, 2);
        ASSERT_EQ(utstcat(cx, sc, &dst, &de), 0);
        EXPECT_EQ(dst.charset, 1);
        EXPECT_EQ(text_of(dst), "abcde");
        EXPECT_EQ(dst.text[5], '\0');
        EXPECT_EQ(utstcat(cx, sc, &dst, &dst), UTST_SAME_RECORD);
        budget.budget = 0;
        ut_tkstring more = str("more", 31);
        // Unlike replacing, a failed append leaves text and set alone on both paths. Without a
        // reallocate the new block must therefore be had before the old one is given up.
        EXPECT_EQ(utstcat(cx, sc, &dst, &more), UTST_OUT_OF_MEMORY);
        EXPECT_EQ(text_of(dst), "abcde");
        EXPECT_EQ(dst.charset, 1);
        budget.budget = 1000;
        utstfre(cx, sc, &dst);
        utstcnd(cx, sc);
    }
}

TEST_F(StringTest, PlainTextCopies)
{
    ut_string_context *sc = with_budget(true, 0);
    // Neither this address nor the length -5 is a possible result, so the null and 0 below must
    // have been written by the call.
    char *text = reinterpret_cast<char *>(1);
    int32_t length = -5;
    ASSERT_EQ(utstdtt(cx, sc, &text, &length, "", -1), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
    // With no place for the text just the length is stored, and no block may stay allocated, since
    // the test has no pointer to free.
    ASSERT_EQ(utstdtt(cx, sc, nullptr, &length, "sized", -1), 0);
    EXPECT_EQ(length, 5);
    ASSERT_EQ(utstdtt(cx, sc, &text, nullptr, "abcdef", 2), 0);
    EXPECT_STREQ(text, "ab");
    utsttfr(cx, sc, text);
    // A null text must not reach Budget::release, which would count live down to -1.
    utsttfr(cx, sc, nullptr);
    budget.budget = 0;
    ut_tkstring out{};
    EXPECT_EQ(utstdts(cx, sc, &out, "x", 1), UTST_OUT_OF_MEMORY);
    EXPECT_EQ(out.length, 0);
    ut_tkstring dup{};
    ut_tkstring src = str("y");
    EXPECT_EQ(utstdup(cx, sc, &dup, &src), UTST_OUT_OF_MEMORY);
    EXPECT_EQ(dup.text, nullptr);
    EXPECT_EQ(dup.length, 0);
    budget.budget = 1000;
    utstcnd(cx, sc);
}

TEST_F(StringTest, HashesFollowTheirDefinitions)
{
    // One byte hashes to T[byte]: the 256 values form a permutation.
    uint32_t table[256];
    std::set<uint32_t> seen;
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        // The length of 1 is explicit so that the zero byte is hashed like the others and not
        // taken for the end of the text.
        ut_tkstring one{&c, 1, 1};
        table[b] = utstha(cx, nullptr, &one);
        seen.insert(table[b]);
    }
    EXPECT_EQ(seen.size(), 256u);
    // 256 distinct values with 255 as the largest can only be the numbers 0 to 255, each once.
    EXPECT_EQ(*seen.rbegin(), 255u);
    // Bytes are taken from the last to the first.
    ut_tkstring xy = str("xy");
    // The hash starts with the last byte: 'y' gives table[y], which is combined with 'x' and
    // looked up again. Starting from the front would swap the two.
    EXPECT_EQ(utstha(cx, nullptr, &xy), table[table[uint8_t('y')] ^ uint8_t('x')]);
    ut_tkstring empty = str("");
    EXPECT_EQ(utstha(cx, nullptr, &empty), 0u);

    ut_tkstring words[] = {str("alpha"), str("quark table"), str("A"), str("ab", 0, 2)};
    // For a modulus of 10 the result is the table hash reduced by it. The checks with 1000 below
    // follow another rule, a sum built with factor 23 from the first byte on.
    for (const ut_tkstring &w : words)
        EXPECT_EQ(utsthr(cx, nullptr, &w, 10), utstha(cx, nullptr, &w) % 10);
    ut_tkstring a = str("A"), ab = str("AB"), abc = str("ABC");
    EXPECT_EQ(utsthr(cx, nullptr, &a, 1000), 65u);
    // 65 * 23 + 66 is 1561, so "AB" gives 561. For "ABC" the reduced value goes on: 561 * 23 + 67
    // is 12970, which gives 970.
    EXPECT_EQ(utsthr(cx, nullptr, &ab, 1000), (65u * 23 + 66) % 1000);
    EXPECT_EQ(utsthr(cx, nullptr, &abc, 1000), ((65u * 23 + 66) % 1000 * 23 + 67) % 1000);
    // A modulus of 0 is answered with 0 and must not reach a division.
    EXPECT_EQ(utsthr(cx, nullptr, &abc, 0), 0u);
    EXPECT_EQ(utsthr(cx, nullptr, &empty, 1000), 0u);
    // The length claims four bytes but there is no text; both hashes must notice the null pointer
    // before reading.
    ut_tkstring none{nullptr, 4, 1};
    EXPECT_EQ(utsthr(cx, nullptr, &none, 1000), 0u);
    EXPECT_EQ(utstha(cx, nullptr, &none), 0u);
    EXPECT_EQ(utstha(cx, nullptr, nullptr), 0u);
}
