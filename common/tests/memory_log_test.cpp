// Memory logs: sections of logged allocations that commit or roll back, freeing every block
// exactly once (the sanitizer build reports a leak or a double free), and log growth.
#include "ca_context.h"

#include <gtest/gtest.h>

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
