// Ordered lists: capacities, the -1 and -2 index rules, cursors, locks, sort, binary
// search and merge.
#include "ca_list.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Tests the growable list of pointer-sized words: its index rules, cursor and nested locks, then
// the algorithms that order items through a comparison callback. Tests mostly compare the live
// items as a vector, which checks order and count at once. Search and merge work on items already
// in by_value order. Refused changes are checked by their returned code; calpitem returns an item
// instead, so its error is read from the context.
struct List : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ~List() override { caxdestroy(c); }
    ca_list *make(std::vector<uintptr_t> items)
    {
        return calpcreate(c, static_cast<int32_t>(items.size()), items.data());
    }
    static std::vector<uintptr_t> items(ca_list *l) { return {l->items, l->items + l->count}; }
};

// Compares instead of subtracting, because an unsigned difference narrowed to int could get the
// wrong sign.
int by_value(ca_context *, uintptr_t a, uintptr_t b, uintptr_t)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

// Each row fits (n / 16 + 1) * 16, so a request for an exact multiple still leaves spare room: 15
// gives 16, but 16 gives 32.
TEST_F(List, CapacityIsTheNextBlockOfSixteen)
{
    struct Row {
        int32_t n, capacity;
    } rows[] = {{0, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 48}};
    for (const Row &r : rows) {
        ca_list *l = calpcreate(c, r.n, nullptr);
        EXPECT_EQ(l->capacity, r.capacity) << r.n;
        EXPECT_EQ(l->count, 0);
        EXPECT_EQ(l->cursor, -1);
        calpdestroy(c, l);
    }
    ca_list *l = calpcreate(c, 0, nullptr);
    // The seventeenth append no longer fits in 16 slots and forces one growth step.
    for (uintptr_t i = 1; i <= 17; ++i)
        ASSERT_EQ(calpinsert(c, l, -2, i), 0u);
    EXPECT_EQ(l->capacity, 32);
    calpdestroy(c, l);
}

TEST_F(List, EndIndexRules)
{
    ca_list *l = calpcreate(c, 0, nullptr);
    // For an insertion -1 means before the last item, which an empty list does not have; -2 means
    // after it.
    EXPECT_EQ(calpinsert(c, l, -1, 9), 0x10160003u);
    EXPECT_EQ(calpinsert(c, l, -2, 1), 0u);
    EXPECT_EQ(calpinsert(c, l, -2, 2), 0u);
    // Before the last item of {1, 2} gives {1, 3, 2}. For reading, deleting and replacing, -1 is
    // the last item itself.
    EXPECT_EQ(calpinsert(c, l, -1, 3), 0u);
    EXPECT_EQ(items(l), (std::vector<uintptr_t>{1, 3, 2}));
    EXPECT_EQ(calpitem(c, l, -1), 2u);
    EXPECT_EQ(calpdelete(c, l, -1), 0u);
    EXPECT_EQ(items(l), (std::vector<uintptr_t>{1, 3}));
    EXPECT_EQ(calpreplace(c, l, -1, 4), 0u);
    // The returned 0 could also be a stored item, so the error code on the context tells the two
    // apart.
    EXPECT_EQ(calpitem(c, l, 5), 0u);
    EXPECT_EQ(caxercode(c), 0x10160003u);
    EXPECT_EQ(calpinsert(c, l, 3, 1), 0x10160003u);
    EXPECT_EQ(items(l), (std::vector<uintptr_t>{1, 4}));
    calpdestroy(c, l);
}

TEST_F(List, CursorFollowsItsItem)
{
    ca_list *l = make({10, 20, 30, 40, 50});
    // Reading an item moves the cursor to it. The insertion at 2 lies before index 3, so the
    // cursor shifts to 4 and still means 40.
    calpitem(c, l, 3);
    calpinsert(c, l, 2, 25);
    EXPECT_EQ(l->cursor, 4);
    EXPECT_EQ(calpcurrent(c, l, 0), 40u);
    calpitem(c, l, 1);
    calpinsert(c, l, 2, 22);
    EXPECT_EQ(l->cursor, 1);
    // Deleting the item under the cursor leaves no current item, and calpnext then returns 0
    // instead of starting from the front.
    calpdelete(c, l, 1);
    EXPECT_EQ(l->cursor, -1);
    EXPECT_EQ(calpnext(c, l), 0u);
    calpitem(c, l, 0);
    EXPECT_EQ(calpnext(c, l), 22u);
    EXPECT_EQ(calpprev(c, l), 10u);
    EXPECT_EQ(calpprev(c, l), 0u);
    EXPECT_EQ(calplast(c, l), 50u);
    // Stepping past the end gives 0, yet calpcurrent with flag 1 still answers 50, at index 5 of
    // the six items left.
    EXPECT_EQ(calpnext(c, l), 0u);
    EXPECT_EQ(calpcurrent(c, l, 1), 50u);
    EXPECT_EQ(l->cursor, 5);
    calpdestroy(c, l);

    ca_list *zero = make({7, 0});
    // A stored 0 reads like a missing item and leaves the cursor unset, but it pushes no error.
    EXPECT_EQ(calpitem(c, zero, 1), 0u);
    EXPECT_EQ(zero->cursor, -1);
    EXPECT_EQ(caxernerrors(c), 0);
    calpdestroy(c, zero);
}

TEST_F(List, LocksNestAndRefuseChanges)
{
    ca_list *l = make({1, 2});
    calplock(c, l);
    calplock(c, l);
    calpunlock(c, l);
    EXPECT_EQ(calpinsert(c, l, 0, 9), 0x10160002u);
    EXPECT_EQ(calpdelete(c, l, 0), 0x10160002u);
    EXPECT_EQ(calpreplace(c, l, 0, 9), 0x10160002u);
    EXPECT_EQ(calpclear(c, l), 0x10160002u);
    EXPECT_EQ(l->lock_count, 1);
    calpunlock(c, l);
    // This is the third unlock for two locks; the count stays at 0 instead of going negative.
    calpunlock(c, l);
    EXPECT_EQ(l->lock_count, 0);
    EXPECT_EQ(calpinsert(c, l, 0, 9), 0u);
    EXPECT_EQ(items(l), (std::vector<uintptr_t>{9, 1, 2}));
    calpdestroy(c, l);
}

TEST_F(List, FindDeleteConcatCopy)
{
    ca_list *l = make({5, 6, 7});
    EXPECT_EQ(calpfind(c, l, 6), 1);
    EXPECT_EQ(l->cursor, 1);
    EXPECT_FALSE(calpismember(c, l, 8));
    EXPECT_EQ(calpfdelete(c, l, 5), 0);
    EXPECT_EQ(calpfdelete(c, l, 5), -1);
    std::vector<uintptr_t> many(20, 3);
    ca_list *m = make(many);
    // Two items are left in l, so adding 20 gives 22 and the capacity grows to 32.
    EXPECT_EQ(calpconcat(c, l, m), 0u);
    EXPECT_EQ(l->count, 22);
    EXPECT_EQ(l->capacity, 32);
    ca_list *copy = calpcpy(c, l);
    EXPECT_EQ(items(copy), items(l));
    EXPECT_EQ(copy->cursor, -1);
    calpdestroy(c, copy);
    calpdestroy(c, m);
    calpdestroy(c, l);
}

TEST_F(List, BinarySearchGivesPositionsForInsertion)
{
    ca_list *l = make({1, 3, 7});
    struct Row {
        uintptr_t key;
        int found;
        int32_t position;
    } rows[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {5, 0, 2}, {7, 1, 2}, {9, 0, 3}};
    // A miss reports where the key would be inserted: 5 falls at index 2, and 9 at index 3, the
    // count. The cursor is reset each round because a hit moves it and a miss must leave it alone.
    for (const Row &r : rows) {
        int32_t position = -5;
        l->cursor = -1;
        EXPECT_EQ(calpsearch(c, l, r.key, by_value, 0, 0, &position), r.found) << r.key;
        EXPECT_EQ(position, r.position) << r.key;
        EXPECT_EQ(l->cursor, r.found ? r.position : -1);
    }
    calpdestroy(c, l);
}

TEST_F(List, SortAndSearchAgreeWithTheStandardLibrary)
{
    std::mt19937 rng(42);
    for (int n : {0, 1, 2, 3, 17, 100, 1000}) {
        std::vector<uintptr_t> v(static_cast<size_t>(n));
        // Up to 1000 items share 50 values, so long runs of duplicates occur; the fixed seed makes
        // a failure repeatable.
        for (auto &x : v)
            x = rng() % 50;
        ca_list *l = make(v);
        calpqsort(c, l, by_value, 0);
        std::sort(v.begin(), v.end());
        EXPECT_EQ(items(l), v);
        for (uintptr_t key = 0; key < 52; ++key) {
            int32_t position = 0;
            int found = calpsearch(c, l, key, by_value, 0, 1, &position);
            auto lower = std::lower_bound(v.begin(), v.end(), key);
            EXPECT_EQ(found, lower != v.end() && *lower == key);
            // Among duplicates the search may land on a different equal item than lower_bound, so
            // a hit compares values. A miss has one right position, and keys 50 and 51 put it at
            // the end.
            if (found)
                EXPECT_EQ(v[static_cast<size_t>(position)], key);
            else
                EXPECT_EQ(position, lower - v.begin());
        }
        calpdestroy(c, l);
    }
}

TEST_F(List, MergeKeepsOneOfEqualItems)
{
    ca_list *target = make({1, 3, 5});
    ca_list *source = make({2, 3, 6});
    EXPECT_EQ(calpmerge(c, target, source, by_value, 0), 0u);
    EXPECT_EQ(items(target), (std::vector<uintptr_t>{1, 2, 3, 5, 6}));
    EXPECT_EQ(source->count, 3);
    ca_list *empty = calpcreate(c, 0, nullptr);
    EXPECT_EQ(calpmerge(c, empty, source, by_value, 0), 0u);
    EXPECT_EQ(items(empty), items(source));
    calpdestroy(c, empty);
    calpdestroy(c, target);
    calpdestroy(c, source);
}

TEST_F(List, IterateStopsOnAResultUnlessAllAreVisited)
{
    ca_list *l = make({1, 2, 3});
    int visited = 0;
    // Without captures the lambda converts to a plain function pointer, so the counter travels in
    // the user word.
    auto cb = [](ca_context *, uintptr_t item, uintptr_t user) -> uintptr_t {
        ++*reinterpret_cast<int *>(user);
        return item == 2 ? 77 : 0;
    };
    EXPECT_EQ(calpitrate(c, l, cb, reinterpret_cast<uintptr_t>(&visited), 0), 77u);
    EXPECT_EQ(visited, 2);
    visited = 0;
    // With flag 1 all three items are visited and the 77 is dropped from the result.
    EXPECT_EQ(calpitrate(c, l, cb, reinterpret_cast<uintptr_t>(&visited), 1), 0u);
    EXPECT_EQ(visited, 3);
    calpdestroy(c, l);
}
