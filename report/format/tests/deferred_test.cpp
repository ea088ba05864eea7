// The deferred lists: which list a source kind waits in, registration once per list, resolving
// by source kind, snapshots that undo registrations and resolutions, and the spare lists that
// discarded snapshots leave for the next ones.
#include <gtest/gtest.h>

#include <vector>

#include "ca_list.h"
#include "format.h"
#include "run_model.h"

namespace {

// Owns a run context and the lists made in it. The destructor frees the lists first, because
// defer_free still needs the context.
struct Lists {
    run_context *rc = run_context_create(2);
    defer_lists lists{};
    ~Lists()
    {
        defer_free(rc, &lists);
        run_context_destroy(rc);
    }
    // Gives -1 for a list that does not exist and 0 for one that exists but is empty; the tests
    // rely on the difference.
    int32_t count(int32_t n) const { return lists.lists[n] ? calpnitems(rc->ca, lists.lists[n]) : -1; }
    // Returns the outputs in list order. A list that does not exist gives an empty vector, since
    // its count of -1 never enters the loop.
    std::vector<int64_t> outputs(int32_t n) const
    {
        std::vector<int64_t> out;
        for (int32_t i = 0; i < count(n); ++i)
            out.push_back(reinterpret_cast<const defer_entry *>(calpitem(rc->ca, lists.lists[n], i))->output);
        return out;
    }
    // The tests pass a distinct negative output for each entry and use it afterwards to tell which
    // entries are still waiting.
    void add(const fmt_lobj *object, int64_t output, int32_t page = 1)
    {
        const defer_entry e{object, nullptr, output, object->group, 0, 0, 0};
        // A failed assertion returns from add only; the calling test carries on.
        ASSERT_EQ(defer_register(rc, &lists, &e, page), 0u);
    }
};

// The frame and group are static because the returned object keeps pointers to them; only whether
// those pointers are null varies between calls.
fmt_lobj field(uint16_t kind, bool reset = false, bool group = false)
{
    static fmt_lobj frame{};
    static rtm_group some_group;
    fmt_lobj f{};
    f.kind = LOBJ_FIELD;
    f.source_kind = kind;
    f.page_reset = reset ? &frame : nullptr;
    f.group = group ? &some_group : nullptr;
    return f;
}

// Resolves whatever entry it is given, and counts its calls through user so that a test can see
// how many entries were offered.
uint32_t fill_all(run_context *, const defer_entry *, uint16_t, int32_t, void *user, int32_t *done)
{
    ++*static_cast<int *>(user);
    *done = 1;
    return 0;
}

} // namespace

TEST(DeferredValues, EachSourceKindWaitsInItsList)
{
    // A page reset moves kinds 4 and 128 to list 2 but leaves kind 8 in list 1. A group moves kind
    // 64 from list 1 to list 3. A result of -1 means that the source does not wait at all.
    struct Case {
        uint16_t kind;
        bool reset, group;
        int32_t list;
    } cases[] = {
        {4, false, false, 1}, {4, true, false, 2},  {128, true, false, 2}, {8, true, false, 1},
        {16, false, false, 0}, {256, true, false, 2}, {32, false, false, 0}, {512, false, false, 0},
        {64, false, true, 3}, {64, false, false, 1}, {SRC_COLUMN | SRC_LATE, false, false, 1},
        {1, false, false, -1}, {2, false, true, -1},
    };
    for (const Case &c : cases) {
        const fmt_lobj f = field(c.kind, c.reset, c.group);
        EXPECT_EQ(defer_list_of_source(&f), c.list) << c.kind;
    }
}

TEST(DeferredValues, ATextWithTwoTotalPageReferencesWaitsOnceAndPlainColumnsNowhere)
{
    Lists l;
    fmt_lobj total = field(SRC_TOTAL_PAGES), page = field(SRC_PAGE_NUMBER), plain = field(SRC_COLUMN);
    bpref_reference references[3] = {};
    references[0].field = &total;
    references[1].field = &total;
    references[2].field = &page;
    references[2].resolved = 1;     // known already: nothing to wait for
    fmt_lobj text{};
    text.kind = LOBJ_TEXT;
    text.references = references;
    text.reference_count = 3;
    l.add(&text, -1, 4);
    l.add(&plain, -2);
    EXPECT_EQ(l.outputs(0), (std::vector<int64_t>{-1}));
    // List 1 was never created: neither the resolved reference nor the plain column registered
    // anything there.
    EXPECT_EQ(l.count(1), -1);
    EXPECT_EQ(defer_count_pending(l.rc, &l.lists), 1);
    // The text was registered for page 4, and it is the only entry pending.
    EXPECT_EQ(defer_last_page(l.rc, &l.lists), 4);
}

TEST(DeferredValues, AMaskWithoutTheFieldsSourceKindLeavesItWaiting)
{
    Lists l;
    fmt_lobj total = field(SRC_TOTAL_PAGES), formula = field(SRC_LATE_FORMULA);
    l.add(&total, -1);
    l.add(&formula, -2);
    int filled = 0;
    ASSERT_EQ(defer_resolve(l.rc, &l.lists, SRC_LATE_FORMULA, 0, 0, fill_all, &filled), 0u);
    // Only the formula reached the callback; the total's kind is not in the mask, so its entry was
    // not offered.
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(l.outputs(0), (std::vector<int64_t>{-1}));
    // 784 is 16 + 256 + 512, so one mask can cover several source kinds.
    ASSERT_EQ(defer_resolve(l.rc, &l.lists, 784, 0, 0, fill_all, &filled), 0u);
    // The emptied list still exists, hence 0 and not -1. With nothing left pending, the last page
    // falls back to 0.
    EXPECT_EQ(l.count(0), 0);
    EXPECT_EQ(defer_last_page(l.rc, &l.lists), 0);
}

TEST(DeferredValues, ARestoredSnapshotUndoesRegistrationsAndResolutions)
{
    Lists l;
    fmt_lobj total = field(SRC_TOTAL_PAGES), page_end = field(SRC_LATE), group = field(SRC_LATE, false, true),
             reset = field(SRC_TOTAL_PAGES, true);
    // These four entries fill lists 0, 1, 3 and 2 in that order, so the snapshot covers one entry
    // in each list.
    l.add(&total, -1);
    l.add(&page_end, -2);
    l.add(&group, -3);
    l.add(&reset, -4);
    defer_list_snapshot saved{};
    ASSERT_EQ(defer_snapshot(l.rc, &l.lists, &saved), 0u);
    l.add(&total, -5);
    l.add(&page_end, -6);
    l.add(&group, -7);
    int filled = 0;
    // This takes -4 out of list 2 after the snapshot. A remembered count could cut off later
    // additions but could not bring back a removed entry, which is why list 2 needs a copy.
    ASSERT_EQ(defer_resolve(l.rc, &l.lists, SRC_TOTAL_PAGES, 0, 2, fill_all, &filled), 0u);
    EXPECT_EQ(l.count(2), 0);
    // The page's records are undone: counts of lists 0 and 1 back, copies of 2 and 3 in place.
    ASSERT_EQ(defer_restore(l.rc, &l.lists, &saved), 0u);
    EXPECT_EQ(l.outputs(0), (std::vector<int64_t>{-1}));
    EXPECT_EQ(l.outputs(1), (std::vector<int64_t>{-2}));
    EXPECT_EQ(l.outputs(2), (std::vector<int64_t>{-4}));
    EXPECT_EQ(l.outputs(3), (std::vector<int64_t>{-3}));
    // The lists it replaced wait in the pool.
    EXPECT_EQ(l.lists.pool_top, 2);
    // A held page's outputs move to the recorder.
    defer_replace_output(l.rc, &l.lists, -3, 17);
    // Only the output changes; the entry keeps its place in list 3.
    EXPECT_EQ(l.outputs(3), (std::vector<int64_t>{17}));
}

TEST(DeferredValues, DiscardedSnapshotsLeaveTheirListsForTheNextOnes)
{
    Lists l;
    fmt_lobj group = field(SRC_LATE, false, true), reset = field(SRC_TOTAL_PAGES, true);
    // Lists 3 and 2 get different lengths, two entries and one, so a spare list has to be matched
    // to the list it will copy.
    l.add(&group, -1);
    l.add(&group, -2);
    l.add(&reset, -3);
    defer_list_snapshot first{}, second{};
    ASSERT_EQ(defer_snapshot(l.rc, &l.lists, &first), 0u);
    ASSERT_EQ(defer_discard_snapshot(l.rc, &l.lists, &first), 0u);
    // Unchanged lists, and the pool two lists larger.
    EXPECT_EQ(l.outputs(3), (std::vector<int64_t>{-1, -2}));
    EXPECT_EQ(l.outputs(2), (std::vector<int64_t>{-3}));
    EXPECT_EQ(l.lists.pool_top, 2);
    // The next snapshot takes lists of the right length from the pool, which empties.
    ca_list *spare_three = l.lists.pool[1].list;
    // The first snapshot is already discarded, so its two spares are free to be used again here.
    ASSERT_EQ(defer_snapshot(l.rc, &l.lists, &second), 0u);
    EXPECT_EQ(l.lists.pool_top, 0);
    EXPECT_EQ(second.copies[1], spare_three);
    // More than the pool first held: it grows by ten pairs.
    for (int i = 0; i < 6; ++i) {
        defer_list_snapshot s{};
        ASSERT_EQ(defer_snapshot(l.rc, &l.lists, &s), 0u);
        ASSERT_EQ(defer_discard_snapshot(l.rc, &l.lists, &s), 0u);
    }
    ASSERT_EQ(defer_discard_snapshot(l.rc, &l.lists, &second), 0u);
    // The two spares from the loop and the two lists given back by the second snapshot.
    EXPECT_EQ(l.lists.pool_top, 4);
    // Three snapshots held at once need 3 * 2 = 6 lists: the first round takes 4 from the pool and
    // makes 2, and later rounds find all 6 there.
    for (int i = 0; i < 5; ++i) {
        defer_list_snapshot a{}, b{}, c{};
        ASSERT_EQ(defer_snapshot(l.rc, &l.lists, &a), 0u);
        ASSERT_EQ(defer_snapshot(l.rc, &l.lists, &b), 0u);
        ASSERT_EQ(defer_snapshot(l.rc, &l.lists, &c), 0u);
        ASSERT_EQ(defer_discard_snapshot(l.rc, &l.lists, &a), 0u);
        ASSERT_EQ(defer_discard_snapshot(l.rc, &l.lists, &b), 0u);
        ASSERT_EQ(defer_discard_snapshot(l.rc, &l.lists, &c), 0u);
    }
    EXPECT_EQ(l.lists.pool_top, 6);
    EXPECT_EQ(l.lists.pool_capacity, 10);
    // Freeing the pool drops only the spares; the live lists keep their entries, as the last check
    // shows.
    defer_pool_free(l.rc, &l.lists);
    EXPECT_EQ(l.lists.pool_top, 0);
    EXPECT_EQ(l.outputs(3), (std::vector<int64_t>{-1, -2}));
}
