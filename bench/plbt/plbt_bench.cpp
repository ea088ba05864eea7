// Times the engine's index-table B-trees against GLib's balanced trees on the same keys in
// the same run: 10^6 random inserts, 10^6 lookups, a full walk in key order and 10^5
// deletes. The B-tree's nodes come from a kernel heap; GLib's from its slices.
// Ends with "ratio gtree: X".
#include "bench_ratio.h"
#include "istrond.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr size_t kKeys = 1000000;
constexpr size_t kDeletes = 100000;

// Both trees work through these same three arrays. lookup is insert in another order and remove is
// a sample of it, so each key asked for has been inserted.
struct Keys {
    std::vector<int32_t> insert, lookup, remove;
};

const Keys &keys()
{
    // Built on the first call and shared afterwards; main makes that call before the benchmarks
    // run, which keeps generating and shuffling out of the timings.
    static const Keys k = [] {
        std::mt19937 rng(105);
        Keys out;
        out.insert.resize(kKeys);
        // The unsigned draw is folded into int32_t, so about half the keys are negative. A value
        // can be drawn twice, and a tree then holds slightly fewer than kKeys keys.
        for (int32_t &v : out.insert)
            v = static_cast<int32_t>(rng());
        out.lookup = out.insert;
        std::shuffle(out.lookup.begin(), out.lookup.end(), rng);
        out.remove.assign(out.lookup.begin(), out.lookup.begin() + kDeletes);
        std::shuffle(out.remove.begin(), out.remove.end(), rng);
        return out;
    }();
    return k;
}

// The kernel host: extents from the C library and nothing else.
struct Host {
    // The members end up pointing at one another: record at table, vector at record, ctx at vector
    // and ectx at ctx. A copied or moved Host would still point into the old one.
    kg_context ctx{};
    kg_service_vector vector{};
    kg_heap_callback table[12]{};
    kg_heap_callback_record record{table, 28, 36};
    static constexpr uint32_t kBuckets = 16;
    alignas(kg_heap) unsigned char storage[KGH_HEAP_SIZE(kBuckets)];
    kg_heap *heap() { return reinterpret_cast<kg_heap *>(storage); }
    psi_engine_context ectx{};

    static void allocate(kg_context *, kg_heap *, uint32_t wanted, uint32_t, uint32_t *size, void **extent, uint32_t,
                         void *, const char *)
    {
        *extent = std::malloc(wanted);
        *size = wanted;
    }
    static void release(kg_context *, kg_heap *, void *extent, uint32_t) { std::free(extent); }
    static void print(kg_context *, const char *, ...) {}

    Host()
    {
        vector.print = print;
        vector.default_internal_code = 600;
        vector.default_fatal_code = 603;
        vector.out_of_memory_error = 4030;
        vector.heap_callbacks = &record;
        table[7].routine = reinterpret_cast<kg_routine>(allocate);
        table[8].routine = reinterpret_cast<kg_routine>(release);
        ctx.vector = &vector;
        kgefpi(&ctx);
        uint32_t sizes[kBuckets], kinds[kBuckets];
        for (uint32_t i = 0; i < kBuckets; ++i) {
            // Sizes double after the first bucket: 0, 32, 64 and so on up to 16 << 15 = 524288 for
            // i = 15.
            sizes[i] = i == 0 ? 0 : 16u << i;
            kinds[i] = KGH_KIND_FREEABLE;
        }
        kghini(&ctx, heap(), 1 << 20, nullptr, 28, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, kBuckets, sizes, kinds, 0,
               "bench");
        ectx.kctx = &ctx;
    }
    ~Host() { kghfrh(&ctx, heap()); }
};

void BM_IndexTable(benchmark::State &state)
{
    const Keys &k = keys();
    // Declared outside the loop, so setting up and freeing the heap are not timed; all iterations
    // draw their nodes from this one heap.
    Host host;
    psi_engine_context *ectx = &host.ectx;
    int64_t sum = 0;
    for (auto _ : state) {
        plbt_tree *t = plbt_node_create(ectx, host.heap(), &plbt_kgh_allocator, 4, 63, 63, 0);
        for (int32_t key : k.insert)
            *static_cast<int32_t *>(plbtpt(ectx, t, key)) = key;
        for (int32_t key : k.lookup)
            sum += *static_cast<int32_t *>(plbtgt(ectx, t, key));
        // The test follows the body and compares with the last key, so the walk never asks for a
        // key beyond it. It relies on the tree holding at least one key.
        for (int32_t key = plbt_first_key(ectx, t), last = plbt_last_key(ectx, t);; key = plbt_next_key(ectx, t, key)) {
            sum += key;
            if (key == last)
                break;
        }
        for (int32_t key : k.remove)
            plbt_delete_key(ectx, t, key);
        plbt_free_tree(ectx, t);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(3 * kKeys + kDeletes));
}

gint compare(gconstpointer a, gconstpointer b, gpointer)
{
    const auto x = static_cast<int32_t>(reinterpret_cast<intptr_t>(a));
    const auto y = static_cast<int32_t>(reinterpret_cast<intptr_t>(b));
    // Compared rather than subtracted, because x - y can overflow: with x = -2147483648 and y = 1
    // the difference does not fit. The second branch yields 1 or 0.
    return x < y ? -1 : x > y;
}

// The walk goes the way the B-tree's does: each step asks for the next key above the last.
void BM_GTree(benchmark::State &state)
{
    const Keys &k = keys();
    int64_t sum = 0;
    for (auto _ : state) {
        GTree *t = g_tree_new_full(compare, nullptr, nullptr, nullptr);
        for (int32_t key : k.insert)
            g_tree_insert(t, reinterpret_cast<gpointer>(intptr_t{key}), reinterpret_cast<gpointer>(intptr_t{key}));
        // The integers travel inside the pointers, so key 0 has a null value. That answer looks
        // like a miss, but it still adds the right amount, 0.
        for (int32_t key : k.lookup)
            sum += static_cast<int32_t>(reinterpret_cast<intptr_t>(g_tree_lookup(t, reinterpret_cast<gpointer>(intptr_t{key}))));
        GTreeNode *node = g_tree_node_first(t);
        while (node) {
            const gpointer key = g_tree_node_key(node);
            sum += static_cast<int32_t>(reinterpret_cast<intptr_t>(key));
            // Searches again for the first key greater than this one; the null that follows the
            // greatest key ends the loop.
            node = g_tree_upper_bound(t, key);
        }
        for (int32_t key : k.remove)
            g_tree_remove(t, reinterpret_cast<gpointer>(intptr_t{key}));
        g_tree_destroy(t);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(3 * kKeys + kDeletes));
}

BENCHMARK(BM_IndexTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GTree)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    keys();
    RatioReporter::initialise(&argc, argv);
    RatioReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    recorder.ratio("gtree", "BM_GTree", "BM_IndexTable");
    benchmark::Shutdown();
    return 0;
}
