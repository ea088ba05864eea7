// Times the kernel's heaps against two peers in the same run: a recorded trace of 10^6
// allocations (8 to 512 bytes, one in a hundred up to 16 KB), frees and grows replayed on a
// freeable kg heap and on jemalloc; and 10^7 permanent allocations of 8 to 64 bytes with a
// release to a mark every 10^4, against an APR pool cleared as often.
// Ends with "ratio jemalloc: X" and "ratio apr-pool: X".
#include "bench_ratio.h"
#include "narbolt.h"

#include <apr_general.h>
#include <apr_pools.h>
#include <benchmark/benchmark.h>
#include <jemalloc/jemalloc.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kSlots = 4096;
constexpr size_t kTraceSteps = 1000000;
constexpr size_t kPermanentSteps = 10000000;
constexpr size_t kMarkEvery = 10000;

// A step acts on a slot and not on an address, so the same list can be replayed on either
// allocator. Test grow before size, since a grow step has a non-zero size as well.
struct Step {
    uint32_t slot;
    uint32_t size;  // 0: free; with grow set: the new size
    bool grow;
};

// Built on the first call and then shared. The fixed seed gives both allocators, and every run,
// the same steps. live holds each slot's current size, 0 meaning empty, so the trace never frees
// or grows an empty slot.
const std::vector<Step> &trace()
{
    static const std::vector<Step> steps = [] {
        std::mt19937 rng(7);
        std::vector<uint32_t> live(kSlots);
        std::vector<Step> out;
        out.reserve(kTraceSteps);
        while (out.size() < kTraceSteps) {
            const uint32_t slot = rng() % kSlots;
            if (!live[slot]) {
                // The rare branch gives 513 + (0 to 15871), so 513 to 16384 bytes; the common one
                // gives 8 + (0 to 504), so 8 to 512.
                const uint32_t size = rng() % 100 == 0 ? 513 + rng() % (16384 - 512) : 8 + rng() % 505;
                out.push_back({slot, size, false});
                live[slot] = size;
            } else if (rng() % 8 == 0 && live[slot] < 8192) {
                // A grow adds 1 to 256 bytes and is chosen for about one in eight hits on a live
                // slot below 8192, so growing alone takes a block to 8191 + 256 = 8447 bytes at
                // most.
                const uint32_t size = live[slot] + 1 + rng() % 256;
                out.push_back({slot, size, true});
                live[slot] = size;
            } else {
                out.push_back({slot, 0, false});
                live[slot] = 0;
            }
        }
        return out;
    }();
    return steps;
}

const std::vector<uint8_t> &permanent_sizes()
{
    static const std::vector<uint8_t> sizes = [] {
        std::mt19937 rng(11);
        std::vector<uint8_t> out(kPermanentSteps);
        // 8 + (0 to 56) gives 8 to 64, which fits the one-byte element and keeps the table of
        // 10,000,000 sizes at about 10 MB.
        for (uint8_t &s : out)
            s = static_cast<uint8_t>(8 + rng() % 57);
        return out;
    }();
    return sizes;
}

// A host for the kernel: extents from the C library, no latches, no output.
struct Host {
    // The members point at each other: record at table, vector at record and ctx at vector. A Host
    // must therefore stay where it was built, as a copy would still refer to the original's
    // members.
    kg_context ctx{};
    kg_service_vector vector{};
    kg_heap_callback table[12]{};
    kg_heap_callback_record record{table, 28, 36};
    static constexpr uint32_t kBuckets = 72;
    // The heap header's size depends on the number of buckets, so raw bytes are reserved for it.
    // Without the alignment the cast in heap() would not be valid.
    alignas(kg_heap) unsigned char storage[KGH_HEAP_SIZE(kBuckets)];
    kg_heap *heap() { return reinterpret_cast<kg_heap *>(storage); }

    // Reports exactly the size asked for as the extent's size, since malloc promises no more than
    // that.
    static void allocate(kg_context *, kg_heap *, uint32_t wanted, uint32_t, uint32_t *size, void **extent, uint32_t,
                         void *, const char *)
    {
        *extent = std::malloc(wanted);
        *size = wanted;
    }
    static void release(kg_context *, kg_heap *, void *extent, uint32_t) { std::free(extent); }
    static void print(kg_context *, const char *, ...) {}

    explicit Host(uint32_t extent_size)
    {
        // The vector and the callback table are filled in before kgefpi and kghini are called,
        // because both receive the context that leads to them.
        vector.print = print;
        vector.default_internal_code = 600;
        vector.default_fatal_code = 603;
        vector.out_of_memory_error = 4030;
        vector.heap_callbacks = &record;
        table[7].routine = reinterpret_cast<kg_routine>(allocate);
        table[8].routine = reinterpret_cast<kg_routine>(release);
        ctx.vector = &vector;
        kgefpi(&ctx);
        // One bucket per 8 bytes of the small sizes, then powers of two: a request's own
        // bucket usually holds a chunk that fits at its head.
        uint32_t sizes[kBuckets], kinds[kBuckets];
        for (uint32_t i = 0; i < kBuckets; ++i) {
            // Index 0 to 64 gives 0, 8, 16 and so on to 512. From 65 on the size doubles: 1024 at
            // 65, 16384 (the largest request in the trace) at 69, and 65536 at 71, the last.
            sizes[i] = i < 65 ? 8 * i : 512u << (i - 64);
            kinds[i] = KGH_KIND_FREEABLE;
        }
        kghini(&ctx, heap(), extent_size, nullptr, 28, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, kBuckets, sizes, kinds, 0,
               "bench");
    }
    ~Host() { kghfrh(&ctx, heap()); }
};

// The three operations are template parameters, so the compiler can inline the thin wrappers and
// neither allocator pays for an indirect call in the harness.
template <typename Alloc, typename Grow, typename Free>
void replay(benchmark::State &state, Alloc alloc, Grow grow, Free release)
{
    const auto &steps = trace();
    std::vector<void *> slot(kSlots);
    for (auto _ : state) {
        for (const Step &s : steps) {
            if (s.grow) {
                // Growing may move the block, so the slot has to take the returned pointer.
                slot[s.slot] = grow(slot[s.slot], s.size);
            } else if (s.size) {
                void *p = alloc(s.size);
                // Writes one byte so that each new block is really touched, at the same cost for
                // both allocators.
                static_cast<char *>(p)[0] = 1;
                slot[s.slot] = p;
            } else {
                release(slot[s.slot]);
                slot[s.slot] = nullptr;
            }
        }
        // The trace ends with blocks still live. Freeing them here lets the next iteration start
        // from empty slots; the time is measured, though the item count covers the recorded steps
        // only.
        for (void *&p : slot) {
            if (p)
                release(p);
            p = nullptr;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(steps.size()));
}

void BM_KgHeapTrace(benchmark::State &state)
{
    Host host(1 << 20);
    kg_context *ctx = &host.ctx;
    kg_heap *h = host.heap();
    replay(
        state, [&](uint32_t n) { return kghalf(ctx, h, n, 0, nullptr, "trace"); },
        [&](void *p, uint32_t n) { return kghgrw(ctx, h, p, KGH_KIND_FREEABLE, n, nullptr, "trace"); },
        [&](void *p) { kghfrf(ctx, h, p, "trace"); });
}

void BM_JemallocTrace(benchmark::State &state)
{
    // mallocx must not be asked for 0 bytes. The trace keeps to this, because a size of 0 marks a
    // free and never reaches alloc.
    replay(
        state, [](uint32_t n) { return mallocx(n, 0); }, [](void *p, uint32_t n) { return rallocx(p, n, 0); },
        [](void *p) { dallocx(p, 0); });
}

void BM_KgHeapPermanent(benchmark::State &state)
{
    const auto &sizes = permanent_sizes();
    Host host(1 << 20);
    kg_context *ctx = &host.ctx;
    kg_heap *h = host.heap();
    for (auto _ : state) {
        kg_heap_mark *mark = kghmrk(ctx, h, nullptr);
        for (size_t i = 0; i < sizes.size(); ++i) {
            char *p = static_cast<char *>(kghalp(ctx, h, sizes[i], 0, nullptr, "permanent"));
            p[0] = 1;
            // True at i = 9999, 19999 and so on, which makes 1000 releases a pass. A new mark
            // follows each release, so the next batch has its own point to return to.
            if (i % kMarkEvery == kMarkEvery - 1) {
                kghrsp(ctx, h, mark);
                mark = kghmrk(ctx, h, nullptr);
            }
        }
        // As 10,000,000 is a multiple of 10,000, the last batch was already released in the loop.
        // This call gives back the final mark, and would also cover a step count that did not
        // divide evenly.
        kghrsp(ctx, h, mark);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}

void BM_AprPoolPermanent(benchmark::State &state)
{
    const auto &sizes = permanent_sizes();
    // APR must be initialised before a pool is created and is terminated after the pool is
    // destroyed; both lie outside the timed loop.
    apr_initialize();
    apr_pool_t *pool = nullptr;
    apr_pool_create(&pool, nullptr);
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            char *p = static_cast<char *>(apr_palloc(pool, sizes[i]));
            p[0] = 1;
            if (i % kMarkEvery == kMarkEvery - 1)
                apr_pool_clear(pool);
        }
        apr_pool_clear(pool);
        benchmark::ClobberMemory();
    }
    apr_pool_destroy(pool);
    apr_terminate();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}

BENCHMARK(BM_KgHeapTrace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JemallocTrace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KgHeapPermanent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AprPoolPermanent)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // Builds both input tables before the first benchmark starts; later calls just return them.
    trace();
    permanent_sizes();
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // The lookup is by registered name, so these strings must follow any renaming of the functions
    // above.
    recorder.ratio("jemalloc", "BM_JemallocTrace", "BM_KgHeapTrace");
    recorder.ratio("apr-pool", "BM_AprPoolPermanent", "BM_KgHeapPermanent");
    benchmark::Shutdown();
    return 0;
}
