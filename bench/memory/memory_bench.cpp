// Times the memory manager against the C library's malloc on one allocate/free sequence:
// a working set of 2,000 slots, sizes 8 to 512 bytes with one request in a hundred above
// 16 KB, each step freeing or filling a random slot. Ends with "ratio malloc: X".
#include "ut_memory.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t SLOTS = 2000;
constexpr size_t STEPS = 200000;

struct Step {
    // Index into the table of live pointers that run() keeps, below SLOTS.
    uint32_t slot;
    uint32_t size;  // 0: free the slot
};

// Built on the first call and kept, so both allocators replay identical steps; the fixed seed
// repeats them from run to run.
const std::vector<Step> &sequence()
{
    static const std::vector<Step> steps = [] {
        std::mt19937 rng(42);
        // Tracks which slots are filled, so a free falls only on a filled slot and an allocation
        // only on an empty one.
        std::vector<bool> full(SLOTS);
        std::vector<Step> out;
        out.reserve(STEPS);
        for (size_t i = 0; i < STEPS; ++i) {
            uint32_t slot = rng() % SLOTS;
            uint32_t size = 0;
            // Small sizes are 8 + 0..504, so 8 to 512; large ones are 16384 + 0..49151, so 16,384
            // to 65,535. Zero is never drawn, which keeps it free to mean release.
            if (!full[slot])
                size = rng() % 100 == 0 ? 16384 + rng() % 49152 : 8 + rng() % 505;
            full[slot] = !full[slot];
            out.push_back({slot, size});
        }
        return out;
    }();
    return steps;
}

template <typename Alloc, typename Free>
void run(benchmark::State &state, Alloc alloc, Free release)
{
    const auto &steps = sequence();
    std::vector<void *> slot(SLOTS);
    for (auto _ : state) {
        for (const Step &s : steps) {
            if (s.size) {
                void *p = alloc(s.size);
                // Writing one byte makes each block really used.
                static_cast<char *>(p)[0] = 1;
                slot[s.slot] = p;
            } else {
                release(slot[s.slot]);
                slot[s.slot] = nullptr;
            }
        }
        // Slots still filled after the last step are released within the timed loop. Without this
        // the next iteration would overwrite live pointers and lose their blocks.
        for (void *&p : slot) {
            if (p)
                release(p);
            p = nullptr;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(steps.size()));
}

void BM_MemoryManager(benchmark::State &state)
{
    ut_context *cx = utcnc();
    sutmmst(cx);
    run(state, [cx](size_t n) { return sutmmal(cx, n); }, [cx](void *p) { sutmmfr(cx, p); });
    // The manager is shut down before the context it was started on is freed.
    sutmmsh(cx);
    utcnd(cx);
}

void BM_Malloc(benchmark::State &state)
{
    run(state, [](size_t n) { return std::malloc(n); }, [](void *p) { std::free(p); });
}

BENCHMARK(BM_MemoryManager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Malloc)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    // A benchmark filter can leave one side out, and then there is no ratio to give.
    if (recorder.time("BM_MemoryManager") > 0 && recorder.time("BM_Malloc") > 0)
        recorder.ratio("malloc", "BM_Malloc", "BM_MemoryManager");
    benchmark::Shutdown();
    return 0;
}
