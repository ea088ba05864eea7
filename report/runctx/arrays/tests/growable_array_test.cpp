// Growable arrays: growth by seven beyond the request, insertion anywhere up to the end,
// exact copies of odd-sized elements, the refused index past the end and failed growth that
// keeps the old contents.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "growable_array.h"
#include "run_context.h"

namespace {

struct ArrayRun {
    run_context *rc = run_context_create(1);
    ~ArrayRun() { run_context_destroy(rc); }
};

// Three-byte elements, so that a copy rounded to words would show.
struct Three {
    char bytes[3];
};

std::string contents(const rtarr_array &a)
{
    return std::string(reinterpret_cast<const char *>(a.data), static_cast<size_t>(a.count) * a.element_size);
}

TEST(GrowableArray, AppendsGrowBySevenBeyondTheRequest)
{
    ArrayRun run;
    ASSERT_NE(run.rc, nullptr);
    rtarr_array a{};
    ASSERT_EQ(rtarr_init(run.rc, &a, sizeof(Three)), 0u);
    EXPECT_EQ(a.capacity, 1);
    EXPECT_EQ(a.count, 0);
    const uint8_t *first_block = a.data;
    ASSERT_EQ(rtarr_insert(run.rc, &a, -1, "abc"), 0u);
    // The first append fits the room made at creation.
    EXPECT_EQ(a.capacity, 1);
    EXPECT_EQ(a.data, first_block);
    ASSERT_EQ(rtarr_insert(run.rc, &a, -1, "def"), 0u);
    EXPECT_EQ(a.capacity, 9);
    ASSERT_EQ(rtarr_insert(run.rc, &a, 2, "ghi"), 0u);
    EXPECT_EQ(contents(a), "abcdefghi");
    // A request within the capacity changes nothing; one beyond it takes seven more.
    ASSERT_EQ(rtarr_reserve(run.rc, &a, 9), 0u);
    EXPECT_EQ(a.capacity, 9);
    ASSERT_EQ(rtarr_reserve(run.rc, &a, 20), 0u);
    EXPECT_EQ(a.capacity, 27);
    EXPECT_EQ(contents(a), "abcdefghi");
    rtarr_free(run.rc, &a);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.count, 0);
}

TEST(GrowableArray, InsertionsShiftLaterElementsAndAnIndexPastTheEndIsRefused)
{
    ArrayRun run;
    rtarr_array a{};
    ASSERT_EQ(rtarr_init(run.rc, &a, sizeof(Three)), 0u);
    for (const char *e : {"111", "222", "333"})
        ASSERT_EQ(rtarr_insert(run.rc, &a, -1, e), 0u);
    ASSERT_EQ(rtarr_insert(run.rc, &a, 0, "000"), 0u);
    EXPECT_EQ(contents(a), "000111222333");
    ASSERT_EQ(rtarr_insert(run.rc, &a, 4, "444"), 0u);
    EXPECT_EQ(contents(a), "000111222333444");
    ASSERT_EQ(rtarr_insert(run.rc, &a, 2, "zzz"), 0u);
    EXPECT_EQ(contents(a), "000111zzz222333444");

    rtarr_array b{};
    ASSERT_EQ(rtarr_init(run.rc, &b, sizeof(Three)), 0u);
    for (const char *e : {"aaa", "bbb", "ccc"})
        ASSERT_EQ(rtarr_insert(run.rc, &b, -1, e), 0u);
    EXPECT_EQ(rtarr_insert(run.rc, &b, 4, "xxx"), 1844u);
    EXPECT_EQ(contents(b), "aaabbbccc");
    ASSERT_GT(caxernerrors(run.rc->ca), 0);
    EXPECT_EQ(caxerget(run.rc->ca, caxernerrors(run.rc->ca) - 1)->code, 1844u);
    caxerclear(run.rc->ca);
    rtarr_free(run.rc, &a);
    rtarr_free(run.rc, &b);
}

// An insertion at the front of a full array needs room for the grown count: making room only
// up to the index would write the last element past the block (AddressSanitizer reports it).
TEST(GrowableArray, InsertingAtTheFrontOfAFullArrayGrowsIt)
{
    ArrayRun run;
    rtarr_array a{};
    ASSERT_EQ(rtarr_init(run.rc, &a, 1), 0u);
    std::string expected;
    while (a.count < 2 || a.count < a.capacity) {
        const char c = static_cast<char>('a' + a.count);
        ASSERT_EQ(rtarr_insert(run.rc, &a, -1, &c), 0u);
        expected += c;
    }
    ASSERT_EQ(a.count, 9);
    ASSERT_EQ(rtarr_insert(run.rc, &a, 0, "Z"), 0u);
    EXPECT_EQ(a.capacity, 17);
    EXPECT_EQ(contents(a), "Z" + expected);
    rtarr_free(run.rc, &a);
}

// The capacity is a signed 16-bit count: growth near the top stops at 32767 instead of
// wrapping to a negative capacity, and a request beyond it is refused.
TEST(GrowableArray, CapacityStopsAtTheLargest16BitCount)
{
    ArrayRun run;
    rtarr_array a{};
    ASSERT_EQ(rtarr_init(run.rc, &a, 1), 0u);
    ASSERT_EQ(rtarr_reserve(run.rc, &a, 32765), 0u);
    EXPECT_EQ(a.capacity, 32767);
    EXPECT_EQ(rtarr_reserve(run.rc, &a, 32768), CAXNM_ERR_ALLOC);
    EXPECT_EQ(a.capacity, 32767);
    rtarr_free(run.rc, &a);
}

// Growth the allocator refuses leaves the array as it was, still usable.
void *refuse(ca_context *, void *, size_t) { return nullptr; }

TEST(GrowableArray, FailedGrowthKeepsTheOldContents)
{
    ArrayRun run;
    rtarr_array a{};
    ASSERT_EQ(rtarr_init(run.rc, &a, 4), 0u);
    ASSERT_EQ(rtarr_insert(run.rc, &a, -1, "wxyz"), 0u);
    const auto reallocate = run.rc->ca->reallocate;
    run.rc->ca->reallocate = refuse;
    EXPECT_EQ(rtarr_insert(run.rc, &a, -1, "more"), CAXNM_ERR_ALLOC);
    run.rc->ca->reallocate = reallocate;
    EXPECT_EQ(a.capacity, 1);
    EXPECT_EQ(contents(a), "wxyz");
    ASSERT_EQ(rtarr_insert(run.rc, &a, -1, "more"), 0u);
    EXPECT_EQ(contents(a), "wxyzmore");
    rtarr_free(run.rc, &a);
}

}  // namespace
