// Memory manager against a plain model of its placement rules: a list of chunks, each with
// an address-ordered free list, driven in lockstep over long random call sequences. Every
// address handed out, every chunk made or given back and every free-byte total must agree.
#include "memory_layout.h"
#include "ut_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <vector>

using namespace quistal::mm;

namespace {

// The layout that callers can see: a chunk's first block starts this far into the chunk, and
// block headers take 16 bytes in front of the caller's pointer.
constexpr uint64_t FIRST_BLOCK = 544;
constexpr uint64_t HEADER = 16;
constexpr uint64_t SMALLEST = 32;

// One chunk as the manager shows it; the list of them is newest first.
struct ChunkView {
    uintptr_t start;
    uint64_t size;
    uint64_t free_bytes;
    uint64_t in_use;
    bool operator==(const ChunkView &) const = default;
};

std::vector<ChunkView> observe(ut_context *cx)
{
    std::vector<ChunkView> out;
    auto *m = static_cast<Manager *>(cx->slot[UT_SLOT_MEMORY]);
    for (auto e = m->chunks.rbegin(); e != m->chunks.rend(); ++e)
        out.push_back({reinterpret_cast<uintptr_t>(e->chunk), e->chunk->size, e->free_bytes, e->in_use});
    return out;
}

uint64_t block_size_of(void *p)
{
    return reinterpret_cast<Block *>(static_cast<char *>(p) - HEADER)->size();
}

// The rules written as directly as they read: best fit over one address-ordered free list
// per chunk, chunks searched newest first.
struct Model {
    struct Chunk {
        uintptr_t start;
        uint64_t size;
        std::map<uint64_t, uint64_t> free;  // offset in the chunk -> block size
        uint64_t in_use = 0;
    };
    struct Held {
        uintptr_t chunk;
        uint64_t offset;
        uint64_t size;
    };
    std::vector<Chunk> chunks;  // newest first
    std::map<uintptr_t, Held> held;  // caller pointer -> its block
    int64_t budget = -1;

    static std::optional<uint64_t> needed(size_t n)
    {
        if (n > UINT32_MAX - 32)
            return std::nullopt;
        return std::max<uint64_t>((n + HEADER + 15) / 16 * 16, SMALLEST);
    }

    std::vector<ChunkView> view() const
    {
        std::vector<ChunkView> out;
        for (const Chunk &c : chunks) {
            uint64_t sum = 0;
            for (const auto &[offset, size] : c.free)
                sum += size;
            out.push_back({c.start, c.size, sum, c.in_use});
        }
        return out;
    }

    // The chunk and offset the rules choose, or nothing when a new chunk must be made.
    std::optional<std::pair<size_t, uint64_t>> place(uint64_t need) const
    {
        for (size_t i = 0; i < chunks.size(); ++i) {
            std::optional<std::pair<uint64_t, uint64_t>> best;  // offset, size
            for (const auto &[offset, size] : chunks[i].free)
                if (size >= need && (!best || size < best->second))
                    best = std::make_pair(offset, size);
            if (best)
                return std::make_pair(i, best->first);
        }
        return std::nullopt;
    }

    // Hands out the block at `offset` of chunk `i`, split when the surplus makes a block.
    uintptr_t take(size_t i, uint64_t offset, uint64_t need)
    {
        Chunk &c = chunks[i];
        uint64_t size = c.free.at(offset);
        c.free.erase(offset);
        if (size - need >= SMALLEST) {
            c.free[offset + need] = size - need;
            size = need;
        }
        c.in_use += 1;
        uintptr_t p = c.start + offset + HEADER;
        held[p] = {c.start, offset, size};
        return p;
    }

    void give_back(uintptr_t p)
    {
        Held h = held.at(p);
        held.erase(p);
        size_t i = 0;
        while (chunks[i].start != h.chunk)
            ++i;
        Chunk &c = chunks[i];
        if (--c.in_use == 0) {
            chunks.erase(chunks.begin() + long(i));
            return;
        }
        uint64_t offset = h.offset, size = h.size;
        auto next = c.free.find(offset + size);
        if (next != c.free.end()) {
            size += next->second;
            c.free.erase(next);
        }
        auto after = c.free.lower_bound(offset);
        if (after != c.free.begin()) {
            auto prev = std::prev(after);
            if (prev->first + prev->second == offset) {
                offset = prev->first;
                size += prev->second;
                c.free.erase(prev);
            }
        }
        c.free[offset] = size;
    }
};

struct MemoryModelTest : ::testing::Test {
    ut_context *cx = utcnc();
    Model model;
    void SetUp() override
    {
        ASSERT_EQ(sutmmst(cx), 0);
        manager()->carve = true;
    }
    void TearDown() override
    {
        EXPECT_EQ(sutmmsh(cx), 0);
        EXPECT_EQ(utcnd(cx), 0);
    }
    Manager *manager() { return static_cast<Manager *>(cx->slot[UT_SLOT_MEMORY]); }

    void set_budget(int64_t budget)
    {
        manager()->budget = budget;
        model.budget = budget;
    }

    // What the model says of an allocation of n bytes, given what the manager returned:
    // checks the address, and makes the model's new chunk from the newest one the manager
    // now shows.
    void expect_allocation(size_t n, void *p, const std::vector<ChunkView> &after)
    {
        std::optional<uint64_t> need = Model::needed(n);
        if (!need || model.budget == 0) {
            EXPECT_EQ(p, nullptr) << n;
            return;
        }
        if (model.budget > 0)
            model.budget -= 1;
        ASSERT_NE(p, nullptr) << n;
        auto spot = model.place(*need);
        if (!spot) {
            ASSERT_FALSE(after.empty());
            const ChunkView &fresh = after.front();
            for (const Model::Chunk &c : model.chunks)
                ASSERT_NE(c.start, fresh.start) << "no new chunk for " << n;
            uint64_t request = std::max<uint64_t>(*need + FIRST_BLOCK, 16384);
            EXPECT_GE(fresh.size, request);
            EXPECT_LT(fresh.size, request + 4096);
            EXPECT_EQ(fresh.size % 16, 0u);
            Model::Chunk c{fresh.start, fresh.size, {}, 0};
            c.free[FIRST_BLOCK] = fresh.size - FIRST_BLOCK;
            model.chunks.insert(model.chunks.begin(), c);
            spot = std::make_pair(size_t(0), FIRST_BLOCK);
        }
        uintptr_t expected = model.take(spot->first, spot->second, *need);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p), expected) << "request of " << n;
        EXPECT_EQ(block_size_of(p), model.held.at(expected).size);
    }

    void *allocate(size_t n, bool logged)
    {
        void *p = logged ? sutmmla(cx, n, __FILE__, __LINE__) : sutmmal(cx, n);
        if (n == 0)
            EXPECT_EQ(p, nullptr);
        else
            expect_allocation(n, p, observe(cx));
        return p;
    }

    void release(void *p, bool logged)
    {
        if (logged)
            sutmmlf(cx, p, __FILE__, __LINE__);
        else
            sutmmfr(cx, p);
        model.give_back(reinterpret_cast<uintptr_t>(p));
    }

    // Resizing: the new block is placed before the old one is freed. Returns the block the
    // caller now holds.
    void *resize(void *p, size_t n, bool logged)
    {
        void *q = logged ? sutmmlr(cx, p, n, __FILE__, __LINE__) : sutmmrl(cx, p, n);
        if (n == 0 && (!logged || !p)) {
            EXPECT_EQ(q, nullptr);
            return p;
        }
        expect_allocation(n == 0 ? 1 : n, q, observe(cx));
        if (!q || !p)
            return q ? q : p;
        model.give_back(reinterpret_cast<uintptr_t>(p));
        return q;
    }

    void check()
    {
        ASSERT_EQ(observe(cx), model.view());
    }
};

// Mostly small requests; `tiny` keeps them so small that a chunk holds hundreds of blocks.
size_t random_size(std::mt19937 &rng, bool tiny = false)
{
    if (tiny && rng() % 50 != 0)
        return 1 + rng() % 40;
    switch (rng() % 40) {
    case 0:
        return 0;
    case 1:
    case 2:
        return 1000 + rng() % 3000;  // larger than the small size classes
    case 3:
        return 16384 + rng() % 30000;  // a chunk of its own
    case 4:
        return 16384 - FIRST_BLOCK - HEADER - 32 + rng() % 64;  // around a chunk's capacity
    case 5:
        return 1 + rng() % 16;
    default:
        return 1 + rng() % 600;
    }
}

}  // namespace

TEST_F(MemoryModelTest, PlacementAgreesWithTheModelOverLongRandomRuns)
{
    std::mt19937 rng(20261217);
    std::vector<void *> live;
    for (int round = 0; round < 6; ++round) {
        // Grow to a working set, churn, then drain so that chunks go back one by one.
        bool tiny = round % 3 == 2;
        size_t target = tiny ? 1500 : 50 + rng() % 500;
        for (int step = 0; step < 6000; ++step) {
            bool grow = live.size() < target ? rng() % 3 != 0 : rng() % 3 == 0;
            unsigned what = rng() % 10;
            if (grow || live.empty()) {
                size_t n = random_size(rng, tiny);
                if (what == 0) {
                    void *p = resize(nullptr, n, rng() % 2 == 0);
                    if (p)
                        live.push_back(p);
                } else if (void *p = allocate(n, what == 1)) {
                    live.push_back(p);
                }
            } else {
                size_t i = rng() % live.size();
                if (what < 3) {
                    live[i] = resize(live[i], random_size(rng, tiny), what == 0);
                } else {
                    release(live[i], what == 3);
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            check();
            if (HasFatalFailure())
                return;
        }
        while (!live.empty()) {
            release(live.back(), false);
            live.pop_back();
            check();
            if (HasFatalFailure())
                return;
        }
        EXPECT_TRUE(observe(cx).empty());
    }
}

TEST_F(MemoryModelTest, RefusalsChangeNothing)
{
    std::mt19937 rng(77);
    std::vector<void *> live;
    for (int step = 0; step < 3000; ++step) {
        if (step % 500 == 0)
            set_budget(int64_t(rng() % 4));
        if (step % 500 == 50)
            set_budget(-1);
        unsigned what = rng() % 8;
        if (what == 0) {
            // Too large for 32 bits, or no block at all: null, nothing changes.
            EXPECT_EQ(sutmmal(cx, size_t(UINT32_MAX) - rng() % 64), nullptr);
            if (!live.empty()) {
                EXPECT_EQ(sutmmrl(cx, live[rng() % live.size()], 0), nullptr);
            }
        } else if (what == 1 && !live.empty()) {
            // A second free of a block that was just freed, a pointer from elsewhere, null.
            void *p = live.back();
            live.pop_back();
            uintptr_t chunk = model.held.at(reinterpret_cast<uintptr_t>(p)).chunk;
            release(p, false);
            bool chunk_lives = false;
            for (const Model::Chunk &c : model.chunks)
                chunk_lives = chunk_lives || c.start == chunk;
            auto *header = reinterpret_cast<Block *>(static_cast<char *>(p) - HEADER);
            if (chunk_lives && (!header_readable(header) || !(header->word & IN_USE)))
                sutmmfr(cx, p);
            int local = 0;
            sutmmfr(cx, &local);
            sutmmfr(cx, nullptr);
        } else if (what < 5 || live.empty()) {
            if (void *p = allocate(random_size(rng), false))
                live.push_back(p);
        } else {
            size_t i = rng() % live.size();
            live[i] = resize(live[i], random_size(rng), what == 5);
        }
        check();
        if (HasFatalFailure())
            return;
    }
    set_budget(-1);
    for (void *p : live)
        release(p, true);
    check();
    EXPECT_TRUE(observe(cx).empty());
}
