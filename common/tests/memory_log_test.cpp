// Memory logs: sections of logged allocations that commit or roll back, freeing every block
// exactly once (the sanitizer build reports a leak or a double free), and log growth.
#include "ca_alloc_filled.h"
#include "ca_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

std::multiset<void *> *freed;

void *counting_free(ca_context *c, void *block)
{
    freed->insert(block);
    return caxdnfree(c, block);
}

struct MemoryLog : ::testing::Test {
    std::multiset<void *> frees;
    ca_context *c;
    MemoryLog()
    {
        freed = &frees;
        ca_context_attributes a{};
        a.mask = CAX_ATTR_FREE | CAX_ATTR_RFREE;
        a.free = counting_free;
        a.rfree = [](ca_context *cx, ca_rhandle h) -> uint32_t {
            counting_free(cx, h);
            return 0;
        };
        c = caxcreate(&a);
    }
    ~MemoryLog() override { caxdestroy(c); }
};

} // namespace

TEST_F(MemoryLog, RollbackFreesWhatWasNotFreedInside)
{
    int32_t before = c->plain_log_count;
    ASSERT_EQ(caxmlbegin(c), 0u);
    void *a = caxnlalloc(c, 10);
    void *b = caxnlalloc(c, 20);
    caxnlfree(c, a);
    caxmlrollback(c);
    EXPECT_EQ(frees.count(a), 1u);
    EXPECT_EQ(frees.count(b), 1u);
    EXPECT_EQ(c->plain_log_count, before);
}

TEST_F(MemoryLog, EndKeepsTheBlocks)
{
    ASSERT_EQ(caxmlbegin(c), 0u);
    void *a = caxnlalloc(c, 10);
    caxmlend(c);
    EXPECT_EQ(c->plain_log_count, 0);
    EXPECT_TRUE(frees.empty());
    caxdnfree(c, a);
}

TEST_F(MemoryLog, NestedRollbackLeavesTheOuterMark)
{
    caxmlbegin(c);
    caxmlbegin(c);
    void *a = caxnlalloc(c, 8);
    void *grown = caxnlrealloc(c, a, 4000);
    caxmlrollback(c);
    EXPECT_EQ(frees.count(grown), 1u);
    EXPECT_EQ(c->plain_log_count, 1);
    caxmlrollback(c);
    EXPECT_EQ(frees.size(), 1u);
    EXPECT_EQ(c->plain_log_count, 0);
}

TEST_F(MemoryLog, BlocksAllocatedBeforeTheSectionStayFreed)
{
    void *old = caxnlalloc(c, 8);
    caxmlbegin(c);
    caxnlfree(c, old);
    caxmlrollback(c);
    EXPECT_EQ(frees.count(old), 1u);
    caxmlend(c);
}

TEST_F(MemoryLog, RelocatableRollbackUnlocksAndFrees)
{
    caxmlbegin(c);
    ca_rhandle h = caxrlalloc(c, 16);
    ASSERT_NE(caxrllock(c, h), nullptr);
    ca_rhandle k = caxrlalloc(c, 16);
    EXPECT_EQ(caxrlbeginderef(c, k), k);
    caxrlendderef(c, k);
    caxrlfree(c, k);
    caxmlrollback(c);
    EXPECT_EQ(frees.count(h), 1u);
    EXPECT_EQ(frees.count(k), 1u);
    EXPECT_EQ(c->reloc_log_count, 0);
}

TEST_F(MemoryLog, OffCountSuspendsLogging)
{
    caxmloff(c);
    EXPECT_EQ(caxmlbegin(c), 0u);
    void *a = caxnlalloc(c, 8);
    EXPECT_EQ(c->plain_log_count, 0);
    caxmlon(c);
    caxmlon(c);
    EXPECT_EQ(c->log_off, 0);
    caxdnfree(c, a);
}

TEST_F(MemoryLog, LogsGrowByTheirSteps)
{
    caxmlbegin(c);
    for (int i = 0; i < 50; ++i)
        caxnlalloc(c, 4);
    EXPECT_EQ(c->plain_log_count, 51);
    EXPECT_EQ(c->plain_log_capacity, 100);
    for (int i = 0; i < 100; ++i)
        caxrlalloc(c, 4);
    EXPECT_EQ(c->reloc_log_count, 101);
    EXPECT_EQ(c->reloc_log_capacity, 200);
    caxmlrollback(c);
    EXPECT_EQ(frees.size(), 150u);
}

TEST_F(MemoryLog, DefaultRelocatableEntries)
{
    ca_rhandle h = c->ralloc(c, 8);
    EXPECT_EQ(caxrmlock(c, h), h);
    EXPECT_EQ(caxrmunlock(c, h), 0u);
    EXPECT_EQ(caxrmbeginderef(c, h), h);
    EXPECT_EQ(caxrmgetstate(c, h), 1u);
    c->rfree(c, h);
}

namespace {

bool all_bytes(const void *block, size_t size, unsigned char byte)
{
    const auto *b = static_cast<const unsigned char *>(block);
    for (size_t i = 0; i < size; ++i)
        if (b[i] != byte)
            return false;
    return true;
}

// Host entries that make a record of their own, of the very size asked for, before the block:
// on their own context through the default entry, or on another context whose entry is the
// default one. The record must come cleared.
ca_context *g_other;

void *checked_record(ca_context *on, size_t size)
{
    void *note = caxdnalloc(on, size);
    const bool note_cleared = note && all_bytes(note, size, 0);
    if (note)
        std::memset(note, 0xFF, size);
    caxdnfree(on, note);
    return note_cleared ? note : nullptr;
}

void *bookkeeping_allocate(ca_context *c, size_t size)
{
    return checked_record(c, size) ? caxdnalloc(c, size) : nullptr;
}

void *other_context_allocate(ca_context *c, size_t size)
{
    return checked_record(g_other, size) ? caxdnalloc(c, size) : nullptr;
}

// A host entry of its own, not built on the cleared allocation.
void *own_allocate(ca_context *, size_t size) { return std::malloc(size); }

}  // namespace

// The uncleared entries: the logged one records its block like caxnlalloc (a rollback frees
// it); with the default entry the block is uncleared (the fill pattern in the debug build,
// never a freed block's bytes), and the next cleared allocation of that size is cleared again.
TEST_F(MemoryLog, FilledEntriesLogTheirBlockAndLeaveNoPledgeBehind)
{
    for (size_t size : {size_t(40), size_t(32 * 1024)}) {
        SCOPED_TRACE(size);
        void *dirty = caxdnalloc(c, size);
        std::memset(dirty, 0xFF, size);
        caxdnfree(c, dirty);
        ASSERT_EQ(caxmlbegin(c), 0u);
        void *a = caxnlalloc_filled(c, size);
        ASSERT_NE(a, nullptr);
#ifndef NDEBUG
        EXPECT_TRUE(all_bytes(a, size, CAXNM_FILL_PATTERN));
#endif
        std::memset(a, 0xFF, size);
        caxmlrollback(c);
        EXPECT_EQ(frees.count(a), 1u);
        void *b = caxnmalloc_filled(c, size);
        ASSERT_NE(b, nullptr);
        std::memset(b, 0xFF, size);
        caxdnfree(c, b);
        void *cleared = caxdnalloc(c, size);
        EXPECT_TRUE(all_bytes(cleared, size, 0));
        caxdnfree(c, cleared);
    }
}

// Only the entry's own block goes uncleared: a record a host entry makes first, of the same
// size, is cleared whichever context it is made on, and the pledge does not outlive the call.
TEST(FilledAllocation, OnlyTheEntrysOwnBlockGoesUncleared)
{
    g_other = caxcreate(nullptr);
    ASSERT_NE(g_other, nullptr);
    for (ca_alloc_fn entry : {bookkeeping_allocate, other_context_allocate, own_allocate}) {
        ca_context_attributes a{};
        a.mask = CAX_ATTR_ALLOC;
        a.allocate = entry;
        ca_context *c = caxcreate(&a);
        ASSERT_NE(c, nullptr);
        for (size_t size : {size_t(48), size_t(32 * 1024)}) {
            SCOPED_TRACE(size);
            void *block = caxnmalloc_filled(c, size);
            EXPECT_NE(block, nullptr);
            if (block)
                std::memset(block, 0xFF, size);
            caxdnfree(c, block);
            void *next = caxdnalloc(c, size);
            EXPECT_TRUE(next && all_bytes(next, size, 0));
            caxdnfree(c, next);
            void *other = caxdnalloc(g_other, size);
            EXPECT_TRUE(other && all_bytes(other, size, 0));
            caxdnfree(g_other, other);
        }
        caxdestroy(c);
    }
    caxdestroy(g_other);
}
