// Memory manager: block sizes on the 16-byte grain, chunk growth and release, best fit,
// merging of free neighbours, resizing rules, start counting and refusals of bad input.
#include "memory_layout.h"
#include "ut_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace quistal::mm;

namespace {

// The tests of the carving; the sanitizer build's own blocks are tested in own_blocks_test.cpp.
struct MemoryTest : ::testing::Test {
    ut_context *cx = utcnc();
    void SetUp() override
    {
        ASSERT_EQ(sutmmst(cx), 0);
        manager()->carve = true;
    }
    void TearDown() override
    {
        while (cx->slot[UT_SLOT_MEMORY])
            sutmmsh(cx);
        EXPECT_EQ(utcnd(cx), 0);
    }
    Manager *manager() { return static_cast<Manager *>(cx->slot[UT_SLOT_MEMORY]); }
    size_t chunks() { return manager()->chunks.size(); }
    // The head of the chunk list: the newest chunk.
    ChunkEntry &newest() { return manager()->chunks.back(); }
};

size_t block_size(void *p)
{
    return reinterpret_cast<Block *>(static_cast<char *>(p) - BLOCK_HEADER)->size();
}

// Walks every chunk and checks the invariants of the design notes.
void check_invariants(Manager *m)
{
    ASSERT_EQ(m->largest.size(), m->chunks.size());
    // Every page of every chunk is in the page table once, and nothing else is.
    size_t pages = 0;
    for (const ChunkEntry &e : m->chunks) {
        auto start = reinterpret_cast<uintptr_t>(e.chunk);
        for (uintptr_t page = start >> PAGE_SHIFT; page <= (start + e.chunk->size - 1) >> PAGE_SHIFT; ++page, ++pages)
            EXPECT_EQ(std::count_if(m->pages.begin(), m->pages.end(),
                                    [&](const PageEntry &p) { return p.page == page && p.chunk == e.chunk; }),
                      1);
    }
    EXPECT_EQ(pages, m->page_entries);
    EXPECT_EQ(size_t(std::count_if(m->pages.begin(), m->pages.end(), [](const PageEntry &p) { return p.chunk; })), pages);
    for (size_t slot = 0; slot < m->chunks.size(); ++slot) {
        const ChunkEntry &e = m->chunks[slot];
        Chunk *c = e.chunk;
        ASSERT_EQ(c->slot, slot);
        ASSERT_GT(e.in_use, 0u);
        char *p = reinterpret_cast<char *>(c) + CHUNK_HEADER;
        char *end = reinterpret_cast<char *>(c) + c->size;
        uint64_t free_sum = 0, used = 0, free_count = 0, largest = 0;
        bool prev_free = false;
        while (p < end) {
            auto *b = reinterpret_cast<Block *>(p);
            ASSERT_EQ(b->size() % ALIGN, 0u);
            ASSERT_GE(b->size(), MIN_BLOCK);
            ASSERT_EQ(bool(b->word & PREV_FREE), prev_free);
            if (b->word & IN_USE) {
                ++used;
                prev_free = false;
            } else {
                ASSERT_FALSE(prev_free) << "two adjacent free blocks";
                free_sum += b->size();
                largest = std::max<uint64_t>(largest, b->size());
                ++free_count;
                prev_free = true;
            }
            p += b->size();
        }
        ASSERT_EQ(p, end);
        EXPECT_EQ(free_sum, e.free_bytes);
        EXPECT_EQ(used, e.in_use);
        uint64_t binned = 0, large_max = 0;
        for (size_t i = 0; i < BINS; ++i) {
            EXPECT_EQ(bool(e.bin_map & (uint64_t(1) << i)), c->bin[i] != nullptr);
            for (Block *b = c->bin[i]; b; b = b->link, ++binned) {
                EXPECT_FALSE(b->word & IN_USE);
                if (i == 0)
                    large_max = std::max<uint64_t>(large_max, b->size());
                else
                    EXPECT_EQ(b->size(), i * ALIGN);
                if (b->link) {
                    EXPECT_LT(b, b->link) << "bin out of address order";
                }
            }
        }
        EXPECT_EQ(binned, free_count);
        EXPECT_EQ(large_max, e.large_max);
        EXPECT_EQ(largest, m->largest[slot]);
    }
}

}  // namespace

TEST(Memory, RefusesEverythingBeforeStart)
{
    ut_context *cx = utcnc();
    EXPECT_EQ(sutmmal(cx, 10), nullptr);
    EXPECT_EQ(sutmmla(cx, 10, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(sutmmrl(cx, nullptr, 10), nullptr);
    EXPECT_EQ(sutmmlr(cx, nullptr, 10, __FILE__, __LINE__), nullptr);
    int local = 0;
    sutmmfr(cx, &local);
    sutmmlf(cx, &local, __FILE__, __LINE__);
    EXPECT_EQ(sutmmsh(cx), 1);
    EXPECT_EQ(sutmmal(nullptr, 10), nullptr);
    sutmmfr(nullptr, &local);
    EXPECT_EQ(sutmmsh(nullptr), 1);
    EXPECT_EQ(sutmmst(nullptr), 1);
    EXPECT_EQ(utcnd(cx), 0);
}

TEST_F(MemoryTest, BlockSizesFollowTheSixteenByteGrain)
{
    struct {
        size_t request, block;
    } cases[] = {
        {1, 32},   {2, 32},   {3, 32},     {5, 32},     {16, 32},    {17, 48},   {24, 48},
        {32, 48},  {33, 64},  {100, 128},  {1000, 1024}, {1008, 1024}, {1009, 1040},
    };
    std::vector<void *> held;
    for (const auto &c : cases) {
        void *p = sutmmal(cx, c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.request;
        EXPECT_EQ(block_size(p), c.block) << c.request;
        held.push_back(p);
    }
    // Doubles and pointers stored in the blocks are aligned (the sanitizer checks the stores).
    auto *d = static_cast<double *>(held[0]);
    *d = 2.5;
    auto **pp = static_cast<void **>(held[1]);
    *pp = d;
    EXPECT_EQ(**reinterpret_cast<double **>(held[1]), 2.5);
    EXPECT_EQ(sutmmal(cx, 0), nullptr);
    EXPECT_EQ(sutmmla(cx, 0, __FILE__, __LINE__), nullptr);
    for (void *p : held)
        sutmmfr(cx, p);
    EXPECT_EQ(chunks(), 0u);
}

TEST_F(MemoryTest, ChunksGrowByDefaultSizeOrBySingleLargeRequest)
{
    void *small = sutmmal(cx, 40);
    ASSERT_EQ(chunks(), 1u);
    EXPECT_GE(newest().chunk->size, DEFAULT_CHUNK);
    EXPECT_EQ(newest().free_bytes, newest().chunk->size - CHUNK_HEADER - 64);

    // 20000 bytes need a block of 20016 and a chunk of its own of 20016 + 544 bytes.
    void *large = sutmmal(cx, 20000);
    ASSERT_EQ(chunks(), 2u);
    EXPECT_EQ(block_size(large), 20016u);
    EXPECT_GE(newest().chunk->size, 20016u + CHUNK_HEADER);
    EXPECT_EQ(CHUNK_HEADER, 544u);
    std::memset(large, 0x5A, 20000);

    // Freeing the only block of a chunk hands the chunk back; the next request makes a new one.
    sutmmfr(cx, large);
    EXPECT_EQ(chunks(), 1u);
    sutmmfr(cx, small);
    EXPECT_EQ(chunks(), 0u);
    void *again = sutmmal(cx, 8);
    EXPECT_EQ(chunks(), 1u);
    sutmmfr(cx, again);
}

TEST_F(MemoryTest, RequestsBeyondThirtyTwoBitsFail)
{
    EXPECT_EQ(sutmmal(cx, SIZE_MAX), nullptr);
    EXPECT_EQ(sutmmal(cx, size_t(UINT32_MAX) - 8), nullptr);
    EXPECT_EQ(sutmmal(cx, size_t(UINT32_MAX) - 300), nullptr);
    EXPECT_EQ(chunks(), 0u);
}

TEST_F(MemoryTest, BestFitTakesSmallestThenLowestAddress)
{
    void *big = sutmmal(cx, 100);   // 128
    void *s1 = sutmmal(cx, 8);
    void *mid = sutmmal(cx, 50);    // 80
    void *s2 = sutmmal(cx, 8);
    void *mid2 = sutmmal(cx, 50);   // 80
    void *s3 = sutmmal(cx, 8);
    sutmmfr(cx, big);
    sutmmfr(cx, mid2);
    sutmmfr(cx, mid);
    // 64 needed: the 80-byte holes fit best; of the two the lower one wins, and its
    // 16-byte surplus is too small to split off.
    void *p = sutmmal(cx, 48);
    EXPECT_EQ(p, mid);
    EXPECT_EQ(block_size(p), 80u);
    // 112 needed: only the 128-byte hole fits among the holes (the chunk tail is larger).
    void *q = sutmmal(cx, 96);
    EXPECT_EQ(q, big);
    EXPECT_EQ(block_size(q), 128u);
    // 48 needed from the 80-byte hole: 32 left over is a block of its own.
    void *r = sutmmal(cx, 20);
    EXPECT_EQ(r, mid2);
    EXPECT_EQ(block_size(r), 48u);
    check_invariants(manager());
    for (void *b : {s1, s2, s3, p, q, r})
        sutmmfr(cx, b);
    EXPECT_EQ(chunks(), 0u);
}

TEST_F(MemoryTest, FreeNeighboursMergeIntoOneBlock)
{
    void *a = sutmmal(cx, 24);  // 48 each
    void *b = sutmmal(cx, 24);
    void *c = sutmmal(cx, 24);
    void *keep = sutmmal(cx, 24);
    sutmmfr(cx, a);
    sutmmfr(cx, c);
    check_invariants(manager());
    sutmmfr(cx, b);
    check_invariants(manager());
    Chunk *chunk = newest().chunk;
    // One 144-byte block in front of `keep`, one tail block behind it.
    EXPECT_EQ(chunk->bin[144 / 16], reinterpret_cast<Block *>(static_cast<char *>(a) - BLOCK_HEADER));
    void *joined = sutmmal(cx, 128);
    EXPECT_EQ(joined, a);
    EXPECT_EQ(block_size(joined), 144u);
    sutmmfr(cx, joined);
    sutmmfr(cx, keep);
    EXPECT_EQ(chunks(), 0u);
}

TEST_F(MemoryTest, ResizeCopiesTheSmallerOfOldUsableAndNewSize)
{
    auto *p = static_cast<unsigned char *>(sutmmal(cx, 10));  // 32: 16 usable
    for (int i = 0; i < 16; ++i)
        p[i] = static_cast<unsigned char>(i + 1);
    // Growing copies all 16 usable bytes, more than the 10 first asked for.
    auto *grown = static_cast<unsigned char *>(sutmmrl(cx, p, 100));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(grown[i], i + 1);
    // Shrinking copies only the new size.
    std::memset(grown + 16, 0xEE, 84);
    auto *shrunk = static_cast<unsigned char *>(sutmmrl(cx, grown, 4));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(shrunk[3], 4);
    EXPECT_EQ(block_size(shrunk), 32u);

    // Size 0: refused by the plain call (block still valid), a minimal block from the logged one.
    EXPECT_EQ(sutmmrl(cx, shrunk, 0), nullptr);
    EXPECT_EQ(shrunk[0], 1);
    void *minimal = sutmmlr(cx, shrunk, 0, __FILE__, __LINE__);
    ASSERT_NE(minimal, nullptr);
    EXPECT_NE(minimal, shrunk);
    EXPECT_EQ(block_size(minimal), MIN_BLOCK);
    EXPECT_EQ(newest().in_use, 1u);
    EXPECT_EQ(sutmmlr(cx, nullptr, 0, __FILE__, __LINE__), nullptr);

    // A null block makes resizing an allocation; a foreign one is refused unread.
    void *fresh = sutmmrl(cx, nullptr, 8);
    EXPECT_NE(fresh, nullptr);
    int local[8] = {};
    EXPECT_EQ(sutmmrl(cx, local + 4, 8), nullptr);
    sutmmlf(cx, fresh, __FILE__, __LINE__);
    sutmmfr(cx, minimal);
    EXPECT_EQ(chunks(), 0u);
}

TEST_F(MemoryTest, FreeIgnoresPointersItDidNotHandOut)
{
    void *a = sutmmal(cx, 64);
    void *b = sutmmal(cx, 64);
    int local = 0;
    void *heap = std::malloc(32);
    sutmmfr(cx, &local);
    sutmmfr(cx, heap);
    sutmmfr(cx, static_cast<char *>(a) + 16);  // inside a block
    sutmmfr(cx, static_cast<char *>(a) + 3);   // misaligned
    sutmmfr(cx, a);
    sutmmfr(cx, a);  // already free
    check_invariants(manager());
    EXPECT_EQ(newest().in_use, 1u);
    std::free(heap);
    sutmmfr(cx, b);
    EXPECT_EQ(chunks(), 0u);
}

TEST_F(MemoryTest, SecondFreeOfABlockMergedIntoItsFrontNeighbourIsIgnored)
{
    void *a = sutmmal(cx, 64);
    void *b = sutmmal(cx, 64);
    void *keep = sutmmal(cx, 64);
    sutmmfr(cx, a);
    sutmmfr(cx, b);  // merges into a's block
    sutmmfr(cx, b);
    sutmmlf(cx, b, __FILE__, __LINE__);
    check_invariants(manager());
    EXPECT_EQ(newest().in_use, 1u);
    EXPECT_EQ(sutmmrl(cx, b, 10), nullptr);
    EXPECT_EQ(sutmmal(cx, 64), a);
    sutmmfr(cx, a);
    sutmmfr(cx, keep);
    EXPECT_EQ(chunks(), 0u);
}

TEST_F(MemoryTest, StartsAreCountedAndLastShutDownReleasesAll)
{
    ASSERT_EQ(sutmmst(cx), 0);
    auto *p = static_cast<char *>(sutmmal(cx, 30000));
    EXPECT_EQ(sutmmsh(cx), 0);
    ASSERT_NE(cx->slot[UT_SLOT_MEMORY], nullptr);
    std::memset(p, 1, 30000);  // still valid
    EXPECT_EQ(utcnd(cx), 1);
    EXPECT_EQ(sutmmsh(cx), 0);
    EXPECT_EQ(cx->slot[UT_SLOT_MEMORY], nullptr);
    EXPECT_EQ(sutmmsh(cx), 1);
}

TEST_F(MemoryTest, RandomMixKeepsContentsAndInvariants)
{
    std::mt19937 rng(1234);
    struct Held {
        unsigned char *p;
        size_t size;
        unsigned char tag;
    };
    std::vector<Held> held;
    for (int step = 0; step < 6000; ++step) {
        if (held.size() < 300 && (held.empty() || rng() % 3 != 0)) {
            size_t size = rng() % 50 == 0 ? 16384 + rng() % 20000 : 1 + rng() % 600;
            auto *p = static_cast<unsigned char *>(sutmmal(cx, size));
            ASSERT_NE(p, nullptr);
            auto tag = static_cast<unsigned char>(step);
            std::memset(p, tag, size);
            held.push_back({p, size, tag});
        } else {
            size_t i = rng() % held.size();
            Held h = held[i];
            for (size_t k = 0; k < h.size; k += 7)
                ASSERT_EQ(h.p[k], h.tag);
            if (rng() % 4 == 0) {
                size_t size = 1 + rng() % 900;
                auto *q = static_cast<unsigned char *>(sutmmrl(cx, h.p, size));
                ASSERT_NE(q, nullptr);
                for (size_t k = 0; k < std::min(size, h.size); ++k)
                    ASSERT_EQ(q[k], h.tag);
                std::memset(q, h.tag, size);
                held[i] = {q, size, h.tag};
            } else {
                sutmmfr(cx, h.p);
                held[i] = held.back();
                held.pop_back();
            }
        }
        if (step % 50 == 0)
            check_invariants(manager());
    }
    check_invariants(manager());
    for (const Held &h : held)
        sutmmfr(cx, h.p);
    EXPECT_EQ(chunks(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer a caller's touch of pool memory it does not hold stops the program:
// a block after its free (alone, or merged with a free neighbour), and the free bytes past a
// block's usable end. A neighbour in use keeps the chunk alive meanwhile.
TEST_F(MemoryTest, TouchingMemoryNotHeldStopsTheProgramUnderTheSanitizer)
{
    const auto write_after_free = [this] {
        auto *p = static_cast<char *>(sutmmal(cx, 40));
        void *keep = sutmmal(cx, 40);
        sutmmfr(cx, p);
        p[0] = 1;
        sutmmfr(cx, keep);
    };
    const auto read_after_merge = [this] {
        void *keep = sutmmal(cx, 40);
        auto *a = static_cast<char *>(sutmmal(cx, 40));
        auto *b = static_cast<char *>(sutmmal(cx, 40));
        void *last = sutmmal(cx, 40);
        sutmmfr(cx, a);
        sutmmfr(cx, b);
        std::printf("%d\n", b[8]);
        sutmmfr(cx, keep);
        sutmmfr(cx, last);
    };
    const auto read_past_the_end = [this] {
        void *keep = sutmmal(cx, 40);
        auto *p = static_cast<char *>(sutmmal(cx, 40));
        const size_t usable = block_size(p) - BLOCK_HEADER;
        std::printf("%d\n", p[usable + BLOCK_HEADER]);
        sutmmfr(cx, keep);
        sutmmfr(cx, p);
    };
    EXPECT_DEATH(write_after_free(), "use-after-poison");
    EXPECT_DEATH(read_after_merge(), "use-after-poison");
    EXPECT_DEATH(read_past_the_end(), "use-after-poison");
    // What is held stays the caller's to the last usable byte.
    auto *p = static_cast<char *>(sutmmal(cx, 40));
    std::memset(p, 7, block_size(p) - BLOCK_HEADER);
    sutmmfr(cx, p);
}
#endif
