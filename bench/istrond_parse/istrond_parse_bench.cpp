// Parsing speed of the second-generation front end (scanner, LALR driver and the reductions
// building each unit's tree in the tree store) on the generated 1 MB source of procedures that
// the first generation's parse benchmark reads, each procedure a CREATE unit compiled through
// phase 1 only (the analysis that the compile interface runs next is not timed), against the
// work of Lua 5.4's `luac5.4 -p` (Lua's parser and compiler on a chunk of the same statements),
// both in this process and timed in the same run. Ends with "ratio luac: X", X being luac's time divided by ours.
#include "bench_ratio.h"
#include "front.h"
#include "fuzz_engine.h"
#include "parse_sources.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> &units()
{
    static const std::vector<std::string> u = [] {
        std::vector<std::string> out;
        for (const std::string &p : parse_bench::sources().units)
            out.push_back("CREATE " + p);
        return out;
    }();
    return u;
}

intptr_t count_message(psi_engine_context *, uint32_t, ...)
{
    return 0;
}

// Phase 1 of a compile, as the compile interface runs it before the analysis: the compile
// step's set-up, the parse of the engine context's source into the unit's tree and the step's
// tear-down; the unit's statement code, negative when it did not parse.
int32_t parse_unit(psi_engine_context *ectx, pl_library_unit *unit, const std::string &text)
{
    int32_t code = -1;
    kge_protected(ectx->kctx, [&] {
        pcpcas(ectx, unit, nullptr, nullptr, 0);
        ectx->source_position = text.data();
        ectx->source_remaining = static_cast<int32_t>(text.size());
        code = ph1drv(ectx, plpsca, unit, -1);
    }, [](int) {});
    kgeres(ectx->kctx);
    ectx->source_position = nullptr;
    ectx->source_remaining = 0;
    pcpcac(ectx, unit, 0, nullptr, 0);
    return code;
}

void BM_istrond(benchmark::State &state)
{
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[1] = count_message;
    for (auto _ : state) {
        // A fresh engine each round, so that the units of one round do not pile up; its session
        // heap, which holds every unit's tree, grows by 1 MB at a time, as a compiling host's
        // would.
        state.PauseTiming();
        auto engine = std::make_unique<fuzz_engine>(callbacks, 1u << 20);
        state.ResumeTiming();
        size_t compiled = 0;
        for (const std::string &text : units()) {
            pl_library_unit *unit = nullptr;
            kge_protected(&engine->host->ctx, [&] { unit = pkalu(&engine->ectx, nullptr); }, [](int) {});
            compiled += unit && parse_unit(&engine->ectx, unit, text) >= 0;
        }
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
        if (compiled != units().size()) {
            state.SkipWithError("a unit did not compile");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * parse_bench::sources().quarro_bytes));
}

void BM_luac(benchmark::State &state) { parse_bench::run_luac(state); }

} // namespace

int main(int argc, char **argv)
{
    std::printf("quarro source: %zu bytes in %zu units; lua source: %zu bytes\n", parse_bench::sources().quarro_bytes,
                units().size(), parse_bench::sources().lua.size());
    benchmark::RegisterBenchmark("istrond/parse", BM_istrond)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("luac/parse", BM_luac)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    c.ratio("luac", "luac/parse", "istrond/parse");
    return 0;
}
