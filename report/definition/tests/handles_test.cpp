// Definition handles: zero-filled allocation (on the heap and from an arena), lock counts,
// resizing under locks, freeing and the Definition Manager messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "def_fixture.h"

namespace {

TEST(DefHandles, SizeZeroReports201WithoutASize)
{
    DefRun d;
    EXPECT_EQ(defmem_alloc(d.rc, 0), nullptr);
    ASSERT_EQ(d.messages().size(), 1u);
    EXPECT_EQ(d.messages()[0],
              "KVX-0201: A block of size zero was asked for.\n\n(Definition Manager Memory Subsystem)");
}

// A host's relocatable entry that hands its blocks out as they come, here full of 0xA5.
ca_rhandle uncleared_alloc(ca_context *, size_t size)
{
    void *block = std::malloc(size);
    if (block)
        std::memset(block, 0xA5, size);
    return block;
}
uint32_t uncleared_free(ca_context *, ca_rhandle block)
{
    std::free(block);
    return 0;
}

TEST(DefHandles, BlocksReadAsZeroWhateverTheContextsRelocatableEntry)
{
    for (bool host : {false, true}) {
        DefRun d;
        if (host) {
            d.rc->ca->ralloc = uncleared_alloc;
            d.rc->ca->rfree = uncleared_free;
        }
        for (size_t n : {1, 2, 3, 64, 1000}) {
            defhandle *h = defmem_alloc(d.rc, n);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->lock_count, 0);
            auto *p = static_cast<unsigned char *>(defmem_lock(d.rc, h));
            for (size_t i = 0; i < n; ++i)
                EXPECT_EQ(p[i], 0) << "host entry " << host << ", " << n << " bytes, byte " << i;
            defmem_free(d.rc, h);
        }
    }
}

TEST(DefHandles, LockCountsRiseAndFallButNotBelowZero)
{
    DefRun d;
    defhandle *h = defmem_alloc(d.rc, 16);
    void *a = defmem_lock(d.rc, h);
    void *b = defmem_lock(d.rc, h);
    EXPECT_EQ(a, b);
    defmem_unlock(d.rc, h);
    EXPECT_EQ(h->lock_count, 1);
    defmem_unlock(d.rc, h);
    EXPECT_EQ(h->lock_count, 0);
    defmem_unlock(d.rc, h);
    EXPECT_EQ(h->lock_count, 0);
    EXPECT_TRUE(d.messages().empty());
    EXPECT_NE(defmem_lock(d.rc, h), nullptr);
    // A locked handle may be freed.
    defmem_free(d.rc, h);
}

TEST(DefHandles, ResizeKeepsTheLockStateAndContents)
{
    DefRun d;
    defhandle *h = defmem_strdup(d.rc, "abc");
    defmem_lock(d.rc, h);
    defmem_lock(d.rc, h);
    ASSERT_EQ(defmem_realloc(d.rc, h, 4096), h);
    EXPECT_EQ(h->lock_count, 2);
    EXPECT_STREQ(static_cast<char *>(h->mapped), "abc");
    defmem_unlock(d.rc, h);
    defmem_unlock(d.rc, h);
    ASSERT_EQ(defmem_realloc(d.rc, h, 8), h);
    EXPECT_EQ(h->lock_count, 0);
    defmem_free(d.rc, h);
}

// A module's load makes its handles in an arena: each block reads as zero, keeps its bytes
// when it grows out of the arena onto the heap, and goes with the arena, freed or not; a
// context with a host's relocatable entry keeps making its handles on the heap. The checked
// build's leak and use-after-free checks see any block given back twice or never.
TEST(DefHandles, ArenaHandlesReadAsZeroGrowOntoTheHeapAndGoWithTheArena)
{
    for (bool host : {false, true}) {
        DefRun d;
        if (host) {
            d.rc->ca->ralloc = uncleared_alloc;
            d.rc->ca->rfree = uncleared_free;
        }
        defmem_arena *arena = defmem_arena_create();
        ASSERT_NE(arena, nullptr);
        d.rc->definition_arena = arena;
        std::vector<defhandle *> made;
        // Past the first piece and with a block larger than a piece.
        for (size_t n : {1, 24, 300, 5000, 40000, 3, 100000, 17})
            for (int copy = 0; copy < 4; ++copy) {
                defhandle *h = defmem_alloc(d.rc, n);
                ASSERT_NE(h, nullptr);
                EXPECT_EQ(h->arena != 0, !host) << n;
                auto *p = static_cast<unsigned char *>(defmem_lock(d.rc, h));
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(p[i], 0) << "host entry " << host << ", " << n << " bytes, byte " << i;
                std::memset(p, 0x5a, n);
                defmem_unlock(d.rc, h);
                made.push_back(h);
            }
        defhandle *grown = defmem_strdup(d.rc, "abcdef");
        defmem_lock(d.rc, grown);
        ASSERT_EQ(defmem_realloc(d.rc, grown, 70000), grown);
        EXPECT_EQ(grown->lock_count, 1);
        EXPECT_STREQ(static_cast<char *>(grown->mapped), "abcdef");
        EXPECT_EQ(grown->arena & DEFMEM_ARENA_BLOCK, 0);
        defmem_unlock(d.rc, grown);
        ASSERT_EQ(defmem_realloc(d.rc, made[0], 2), made[0]);
        EXPECT_EQ(static_cast<unsigned char *>(defmem_lock(d.rc, made[0]))[0], 0x5a);
        defmem_unlock(d.rc, made[0]);
        // Half freed one by one, the rest left to the arena.
        for (size_t i = 0; i < made.size(); i += 2)
            defmem_free(d.rc, made[i]);
        defmem_free(d.rc, grown);
        d.rc->definition_arena = nullptr;
        defmem_arena_destroy(arena);
        for (size_t i = 1; host && i < made.size(); i += 2)
            defmem_free(d.rc, made[i]);
        EXPECT_TRUE(d.messages().empty());
    }
}

TEST(DefHandles, NullHandlesAreReported)
{
    DefRun d;
    EXPECT_EQ(defmem_lock(d.rc, nullptr), nullptr);
    EXPECT_EQ(defmem_free(d.rc, nullptr), nullptr);
    EXPECT_EQ(defmem_realloc(d.rc, nullptr, 10), nullptr);
    ASSERT_EQ(d.messages().size(), 3u);
    EXPECT_EQ(d.messages()[0].substr(0, 10), "KVX-0203: ");
    EXPECT_EQ(d.messages()[1].substr(0, 10), "KVX-0202: ");
    EXPECT_EQ(d.messages()[2], "KVX-0203: A null handle was used.\n\n(Definition Manager Memory Subsystem - 10 bytes)");
}

TEST(DefHandles, StringsAndClearedSlots)
{
    DefRun d;
    EXPECT_EQ(defmem_strdup(d.rc, nullptr), nullptr);
    defhandle *empty = defmem_strdup(d.rc, "");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(static_cast<char *>(defmem_lock(d.rc, empty)), "");
    defhandle *copy = defmem_dup(d.rc, empty);
    EXPECT_NE(copy, empty);
    defhandle *slot = copy;
    defmem_free_clear(d.rc, &slot);
    EXPECT_EQ(slot, nullptr);
    defmem_free_clear(d.rc, &slot);
    defmem_free(d.rc, empty);
    EXPECT_TRUE(d.messages().empty());
}

TEST(DefHandles, ListLockAndUnlock)
{
    DefRun d;
    ca_list *list = calpcreate(d.rc->ca, 0, nullptr);
    defhandle *a = defmem_alloc(d.rc, 4), *b = defmem_alloc(d.rc, 4);
    calpinsert(d.rc->ca, list, -2, reinterpret_cast<uintptr_t>(a));
    calpinsert(d.rc->ca, list, -2, reinterpret_cast<uintptr_t>(b));
    EXPECT_EQ(deflist_lock_all(d.rc, list), list);
    EXPECT_EQ(a->lock_count, 1);
    EXPECT_EQ(b->lock_count, 1);
    deflist_unlock_all(d.rc, list);
    EXPECT_EQ(b->lock_count, 0);
    EXPECT_EQ(deflist_lock_all(d.rc, nullptr), nullptr);
    // A null item stops the walk: the handles before it stay locked, the stack is clean.
    calpinsert(d.rc->ca, list, 1, 0);
    EXPECT_EQ(deflist_lock_all(d.rc, list), nullptr);
    EXPECT_EQ(a->lock_count, 1);
    EXPECT_EQ(b->lock_count, 0);
    EXPECT_EQ(caxernerrors(d.rc->ca), 0);
    defmem_free(d.rc, a);
    defmem_free(d.rc, b);
    calpdestroy(d.rc->ca, list);
}

} // namespace

TEST(DefHandles, TextsCopiedOutOfHandles)
{
    DefRun d;
    bool present = true;
    EXPECT_EQ(defmem_text(d.rc, nullptr, &present), "");
    EXPECT_FALSE(present);
    defhandle *h = defmem_strdup(d.rc, "##select 1");
    EXPECT_EQ(defmem_text(d.rc, h, &present), "##select 1");
    EXPECT_TRUE(present);
    EXPECT_EQ(h->lock_count, 0);

    struct Case {
        const char *stored;
        int32_t version;
        const char *copy;  // null: no copy made
    };
    const Case cases[] = {
        {"##select 1", 8, "##select 1"}, {"##select 1", 7, "select 1"}, {"ab", 7, nullptr},
        {"a", 7, nullptr},               {"", 8, nullptr},              {"x", 8, "x"},
    };
    for (const Case &c : cases) {
        defhandle *t = defmem_strdup(d.rc, c.stored);
        char *out = reinterpret_cast<char *>(1);
        EXPECT_EQ(defmem_copy_text_out(d.rc, t, &out, c.version), c.copy ? 1 : 0) << c.stored << " " << c.version;
        if (c.copy) {
            EXPECT_STREQ(out, c.copy);
            rmem_free(d.rc, out);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(t->lock_count, 0);
        defmem_free(d.rc, t);
    }
    char *out = nullptr;
    EXPECT_EQ(defmem_copy_text_out(d.rc, nullptr, &out, 8), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(d.messages().empty()) << testing::PrintToString(d.messages());
    defmem_free(d.rc, h);
}
