// Memory segments: block layout, copies at the edges, nested locks, resize refusal and the
// caller's block callbacks.
#include "mm_segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>
#include <vector>

namespace {

// Caller block memory that records every live block's length, so tests can see the layout.
struct Blocks {
    // Keyed by handle, so an empty map after mmmmsf shows that every block was given back.
    std::map<void *, uint32_t> live;
    int locks = 0, unlocks = 0;
    // Affects alloc_cb only; realloc_cb goes on working, so a growth can fail after its last block
    // has been enlarged.
    bool fail_allocate = false;
};

void *alloc_cb(void *user, uint32_t n)
{
    auto *b = static_cast<Blocks *>(user);
    if (b->fail_allocate)
        return nullptr;
    void *p = std::malloc(n);
    b->live[p] = n;
    return p;
}
void *realloc_cb(void *user, void *block, uint32_t n)
{
    auto *b = static_cast<Blocks *>(user);
    // realloc may return the same address, so the old entry must go before the new one is stored.
    b->live.erase(block);
    void *p = std::realloc(block, n);
    b->live[p] = n;
    return p;
}
void free_cb(void *user, void *block)
{
    static_cast<Blocks *>(user)->live.erase(block);
    std::free(block);
}
void *lock_cb(void *user, void *block)
{
    ++static_cast<Blocks *>(user)->locks;
    return block;
}
void unlock_cb(void *user, void *)
{
    ++static_cast<Blocks *>(user)->unlocks;
}

// The map is ordered by address, which can differ from run to run, so the lengths are sorted to
// make them comparable.
std::vector<uint32_t> lengths(const Blocks &b)
{
    std::vector<uint32_t> v;
    for (auto &[p, n] : b.live)
        v.push_back(n);
    std::sort(v.begin(), v.end());
    return v;
}

class Segment : public ::testing::Test {
protected:
    ut_context *ctx = utcnc();
    Blocks blocks;
    // Without the block size flag the final 0 is ignored and blocks hold 65000 bytes; tests that
    // want small blocks set both the flag and the size.
    mmmm_segment_parameters params{MMMM_BLOCK_CALLBACKS | MMMM_LOCK_CALLBACKS, alloc_cb, realloc_cb, free_cb,
                                   lock_cb, unlock_cb, &blocks, 0};
    ~Segment() override { utcnd(ctx); }
};

TEST_F(Segment, EmptySegmentHasNoBlocksAndCopiesNothing)
{
    mmmm_segment *s = mmmmsa(ctx, 0, &params);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mmmmgs(ctx, s), 0u);
    uint8_t b[4] = {};
    EXPECT_EQ(mmmmsg(ctx, s, b, 0, 4), 0u);
    EXPECT_EQ(mmmmss(ctx, s, b, 0, 4), 0u);
    // Starts non-null to show that locking an empty segment clears the pointer.
    void *a = b;
    EXPECT_EQ(mmmmla(ctx, s, &a, 0), 0u);
    EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(blocks.live.empty());
    mmmmsf(ctx, s);
}

TEST_F(Segment, DefaultBlockSizeGrowsAndShrinksByWholeBlocks)
{
    mmmm_segment *s = mmmmsa(ctx, 65000, &params);
    EXPECT_EQ(lengths(blocks), (std::vector<uint32_t>{65000}));
    // The only block is full, so the extra byte gets a new block and nothing is reallocated.
    EXPECT_EQ(mmmmsr(ctx, s, 65001), MM_OK);
    EXPECT_EQ(lengths(blocks), (std::vector<uint32_t>{1, 65000}));
    EXPECT_EQ(mmmmsr(ctx, s, 65000), MM_OK);
    EXPECT_EQ(lengths(blocks), (std::vector<uint32_t>{65000}));
    EXPECT_EQ(mmmmsr(ctx, s, 0), MM_OK);
    EXPECT_TRUE(blocks.live.empty());
    mmmmsf(ctx, s);
}

TEST_F(Segment, GrowingFillsThePartialLastBlockFirst)
{
    params.flags |= MMMM_BLOCK_SIZE;
    params.block_size = 100;
    mmmm_segment *s = mmmmsa(ctx, 150, &params);
    EXPECT_EQ(lengths(blocks), (std::vector<uint32_t>{50, 100}));
    // Of the 270 added bytes, 50 fill the second block, 200 make two full blocks and 20 go into
    // the last.
    EXPECT_EQ(mmmmsr(ctx, s, 420), MM_OK);
    EXPECT_EQ(lengths(blocks), (std::vector<uint32_t>{20, 100, 100, 100, 100}));
    mmmmsf(ctx, s);
    EXPECT_TRUE(blocks.live.empty());
}

TEST_F(Segment, FailedGrowthKeepsSizeAndContent)
{
    params.flags |= MMMM_BLOCK_SIZE;
    params.block_size = 10;
    mmmm_segment *s = mmmmsa(ctx, 15, &params);
    std::vector<uint8_t> data(15);
    std::iota(data.begin(), data.end(), 1);
    mmmmss(ctx, s, data.data(), 0, 15);
    blocks.fail_allocate = true;
    // The second block is first enlarged from 5 to 10 bytes, then the allocation of a third fails.
    // The old size and bytes must survive that half-done growth.
    EXPECT_EQ(mmmmsr(ctx, s, 45), MM_NO_MEMORY);
    EXPECT_EQ(mmmmgs(ctx, s), 15u);
    std::vector<uint8_t> back(15);
    EXPECT_EQ(mmmmsg(ctx, s, back.data(), 0, 15), 15u);
    EXPECT_EQ(back, data);
    blocks.fail_allocate = false;
    mmmmsf(ctx, s);
}

TEST_F(Segment, CopiesAreClampedAtTheEndAndNeverGrow)
{
    // Null parameters select the heap callbacks and the default block size: three full blocks and
    // one of 5000 bytes.
    mmmm_segment *s = mmmmsa(ctx, 200000, nullptr);
    std::vector<uint8_t> data(200000);
    // The pattern repeats every 256 bytes and 65000 is no multiple of 256, so swapped blocks would
    // not compare equal.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(mmmmss(ctx, s, data.data(), 0, 200000), 200000u);
    std::vector<uint8_t> back(200000);
    EXPECT_EQ(mmmmsg(ctx, s, back.data(), 0, 200000), 200000u);
    EXPECT_EQ(back, data);
    EXPECT_EQ(mmmmsg(ctx, s, back.data(), 200000 - 10, 100), 10u);
    EXPECT_EQ(mmmmsg(ctx, s, back.data(), 200000, 100), 0u);
    EXPECT_EQ(mmmmss(ctx, s, data.data(), 199990, 100), 10u);
    EXPECT_EQ(mmmmgs(ctx, s), 200000u);
    mmmmsf(ctx, s);
}

TEST_F(Segment, LockedRunsStopAtBlockAndSegmentEnd)
{
    mmmm_segment *s = mmmmsa(ctx, 200000, &params);
    std::vector<uint8_t> data(200000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i % 251);
    mmmmss(ctx, s, data.data(), 0, 200000);
    void *a = nullptr;
    // Offset 65010 is byte 10 of the second block, which leaves 65000 - 10 = 64990 bytes in the
    // run.
    EXPECT_EQ(mmmmla(ctx, s, &a, 65010), 64990u);
    EXPECT_EQ(*static_cast<uint8_t *>(a), data[65010]);
    EXPECT_EQ(mmmmua(ctx, s, 65010), MM_OK);
    // Here the segment's end limits the run, not the block's: only the last byte remains.
    EXPECT_EQ(mmmmla(ctx, s, &a, 199999), 1u);
    EXPECT_EQ(mmmmua(ctx, s, 199999), MM_OK);
    EXPECT_EQ(mmmmua(ctx, s, 200000), MM_PAST_END);
    mmmmsf(ctx, s);
}

TEST_F(Segment, LocksNestAndBlockResize)
{
    mmmm_segment *s = mmmmsa(ctx, 1000, &params);
    void *a = nullptr, *b = nullptr;
    mmmmla(ctx, s, &a, 10);
    mmmmla(ctx, s, &b, 10);
    EXPECT_EQ(a, b);
    EXPECT_EQ(blocks.locks, 1);
    // The size would not change, yet the locks alone are enough for a refusal.
    EXPECT_EQ(mmmmsr(ctx, s, 1000), MM_WRONG_STATE);
    // Offset 500 lies in the same block as offset 10, so this undoes one of the two locks; the
    // callback waits for the other.
    EXPECT_EQ(mmmmua(ctx, s, 500), MM_OK);
    EXPECT_EQ(blocks.unlocks, 0);
    EXPECT_EQ(mmmmua(ctx, s, 0), MM_OK);
    EXPECT_EQ(blocks.unlocks, 1);
    EXPECT_EQ(mmmmua(ctx, s, 0), MM_WRONG_STATE);
    EXPECT_EQ(mmmmsr(ctx, s, 2000), MM_OK);
    mmmmla(ctx, s, &a, 0);
    mmmmla(ctx, s, &a, 1);
    // Two nested locks are still open, and freeing ends them with a single unlock callback, which
    // takes the count from 1 to 2.
    mmmmsf(ctx, s);
    EXPECT_EQ(blocks.unlocks, 2);
    EXPECT_TRUE(blocks.live.empty());
}

TEST_F(Segment, WithoutLockCallbacksTheHandleIsTheAddress)
{
    // The lock callbacks are still in the parameters, but without their flag the segment does not
    // take them over.
    params.flags = MMMM_BLOCK_CALLBACKS;
    mmmm_segment *s = mmmmsa(ctx, 10, &params);
    void *a = nullptr;
    mmmmla(ctx, s, &a, 0);
    EXPECT_EQ(a, blocks.live.begin()->first);
    EXPECT_EQ(blocks.locks, 0);
    mmmmua(ctx, s, 0);
    mmmmsf(ctx, s);
}

TEST_F(Segment, TooManyBlocksAreRefused)
{
    params.flags |= MMMM_BLOCK_SIZE;
    params.block_size = 1;
    // With one byte per block this is the largest block count; the next byte is refused before
    // anything changes.
    mmmm_segment *s = mmmmsa(ctx, 65530, &params);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(mmmmsr(ctx, s, 65531), MM_NO_MEMORY);
    EXPECT_EQ(mmmmgs(ctx, s), 65530u);
    mmmmsf(ctx, s);
}

TEST(SegmentVersion, Reports2081)
{
    uint16_t v[6] = {9, 9, 9, 9, 9, 9};
    // The fifth pointer is null, so v[4] keeps its 9, while v[5] is overwritten with 0.
    mmmmqv(nullptr, &v[0], &v[1], &v[2], &v[3], nullptr, &v[5]);
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[2], 8);
    EXPECT_EQ(v[3], 1);
    EXPECT_EQ(v[4], 9);
    EXPECT_EQ(v[5], 0);
}

} // namespace
