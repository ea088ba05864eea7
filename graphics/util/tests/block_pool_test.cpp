// Block pools: carving with and without alignment, block changes, handle encoding both ways,
// and the toolkit allocations that the release gives back.
#include <gtest/gtest.h>

#include <cstdint>

#include "counted_toolkit.h"
#include "hasquel.h"

namespace {

// Tests set up a pool with vgumst on the parent's toolkit, then take memory through the derived
// context's allocate entry or straight from vgumma. Requests are carved one after another from the
// current block, and one that no longer fits opens a new block. Handles pack the block number
// above a 16-bit offset, and vgumfr gives the blocks and their nodes back together, so single
// requests are not released.
class BlockPool : public CountedToolkit {
protected:
    graphics_context parent{};
    graphics_context derived{};
    vgu_pool pool{};

    void SetUp() override {
        CountedToolkit::SetUp();
        parent.toolkit = toolkit;
    }
    void *allocate(size_t size) {
        void *out = nullptr;
        EXPECT_EQ(derived.allocate(derived.user_data, &out, size), 0u);
        return out;
    }
};

TEST_F(BlockPool, AlignmentSpacesRequestsFourBytesApart) {
    for (int align : {1, 0}) {
        ASSERT_EQ(vgumst(&parent, &derived, &pool, 64000, align), 0u);
        EXPECT_NE(derived.handle_mode, nullptr);
        auto *a = static_cast<uint8_t *>(allocate(1));
        auto *b = static_cast<uint8_t *>(allocate(1));
        auto *c = static_cast<uint8_t *>(allocate(1));
        EXPECT_EQ(b - a, align ? 4 : 1);
        EXPECT_EQ(c - b, align ? 4 : 1);
        EXPECT_EQ(a[0] | b[0] | c[0], 0) << "the first block starts cleared";
        vgumfr(&parent, &pool);
    }
}

TEST_F(BlockPool, ExactFitStaysAndOneByteMoreOpensABlock) {
    ASSERT_EQ(vgumst(&parent, &derived, &pool, 100, 0), 0u);
    // 60 and 40 use up the 100 bytes exactly, so block 0 still serves both; the next single byte
    // has to start at the data of block 1.
    auto *first = static_cast<uint8_t *>(allocate(60));
    auto *rest = static_cast<uint8_t *>(allocate(40));
    EXPECT_EQ(rest, first + 60);
    EXPECT_EQ(pool.block_number, 0);
    auto *next = static_cast<uint8_t *>(allocate(1));
    EXPECT_EQ(pool.block_number, 1);
    EXPECT_EQ(next, pool.current->data);
    vgumfr(&parent, &pool);
}

TEST_F(BlockPool, HandlesEncodeBlockAndOffset) {
    ASSERT_EQ(vgumst(&parent, &derived, &pool, 1000, 0), 0u);
    void *very_first = allocate(900);
    uint32_t handle = 77;
    derived.address_to_handle(derived.user_data, &handle, very_first);
    EXPECT_EQ(handle, 0u) << "block 0, offset 0";
    // Handle 0 also stands for no address, so the first byte of block 0 does not survive the round
    // trip.
    EXPECT_EQ(derived.handle_to_address(derived.user_data, &handle), nullptr);

    // The first request left 100 bytes in block 0, too few for 995.
    allocate(995); // block 1, 5 bytes left
    allocate(10);  // block 2, offset 0
    auto *in_block_2 = static_cast<uint8_t *>(allocate(5));
    ASSERT_EQ(pool.block_number, 2);
    vgumsa(&pool, &handle, in_block_2);
    EXPECT_EQ(handle, (2u << 16) | 10u);
    EXPECT_EQ(vgumga(&pool, &handle), in_block_2);

    int outside = 0;
    // An address in none of the pool's blocks gets the same 0 as the very first byte.
    vgumsa(&pool, &handle, &outside);
    EXPECT_EQ(handle, 0u);
    // Offsets are checked against the 1000-byte block: 1001 is refused, but 1000, one past the
    // last byte, still converts.
    const uint32_t unknown_block = (3u << 16) | 4u, beyond = (1u << 16) | 1001u, at_end = (1u << 16) | 1000u;
    EXPECT_EQ(vgumga(&pool, &unknown_block), nullptr);
    EXPECT_EQ(vgumga(&pool, &beyond), nullptr);
    EXPECT_EQ(vgumga(&pool, &at_end), pool.first->next->data + 1000);

    const int before = counter.frees;
    vgumfr(&parent, &pool);
    EXPECT_EQ(counter.frees - before, 6) << "three blocks and their three nodes";
}

TEST_F(BlockPool, AlignedRoundingNeverRunsPastTheBlock) {
    // 10 bytes: two aligned requests of 4 leave 2, and a request of 1 rounds up to 4.
    ASSERT_EQ(vgumst(&parent, &derived, &pool, 10, 1), 0u);
    allocate(4);
    allocate(4);
    // Rounding to 4 would exceed the 2 bytes left, yet block 0 still serves the request and the
    // remainder stops at 0 instead of wrapping below it.
    auto *last = static_cast<uint8_t *>(allocate(1));
    EXPECT_EQ(pool.bytes_left, 0u);
    auto *next = static_cast<uint8_t *>(allocate(1));
    EXPECT_EQ(pool.block_number, 1) << "an empty block opens the next one";
    EXPECT_NE(next, last + 4);
    // A non-null start value shows that the failing call itself clears the result; 11 bytes can
    // never fit a 10-byte block.
    void *too_big = &pool;
    EXPECT_EQ(vgumma(&pool, &too_big, 11), VG_POOL_NO_MEMORY);
    EXPECT_EQ(too_big, nullptr);
    vgumfr(&parent, &pool);
}

TEST_F(BlockPool, FailedAllocationsAreFatal) {
    counter.refuse = true;
    // Set beforehand so that the null seen afterwards must come from the failed setup.
    derived.handle_mode = &pool;
    EXPECT_EQ(vgumst(&parent, &derived, &pool, 100, 0), VG_POOL_NO_MEMORY);
    EXPECT_EQ(derived.handle_mode, nullptr);
    counter.refuse = false;
    ASSERT_EQ(vgumst(&parent, &derived, &pool, 100, 0), 0u);
    // Fills the block, so the next byte needs a new one from the toolkit, which then refuses.
    allocate(100);
    counter.refuse = true;
    void *out = &pool;
    EXPECT_EQ(vgumma(&pool, &out, 1), VG_POOL_NO_MEMORY);
    EXPECT_EQ(out, nullptr);
    counter.refuse = false;
    vgumfr(&parent, &pool);
    vgumfre(&parent, nullptr);
}

} // namespace
