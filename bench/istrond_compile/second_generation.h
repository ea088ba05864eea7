// The second-generation side shared by the compile and analysis benchmarks: the units in the
// engine's form, a round that times one step of the compiler over each of them in a fresh
// session holding STANDARD, the first generation's time read from its own process, and the
// program's main.
#pragma once

#include "bench_ratio.h"
#include "compile_source.h"
#include "front.h"
#include "fuzz_engine.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace compile_bench {

// The compile's first message, shown when a unit does not compile.
inline std::string first_message;

inline intptr_t keep_first_message(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    const int32_t number = va_arg(ap, int32_t);
    va_arg(ap, int32_t);
    const int32_t line = va_arg(ap, int32_t);
    va_arg(ap, int32_t);
    const char *text = va_arg(ap, const char *);
    va_end(ap);
    if (first_message.empty())
        first_message = std::to_string(number) + " at line " + std::to_string(line) + ": " + (text ? text : "");
    return 0;
}

inline const std::string &source(int unit)
{
    static const std::vector<std::string> s = [] {
        std::vector<std::string> out;
        for (int u = 0; u < kUnits; ++u)
            out.push_back("DECLARE\n  t NUMBER;\n" + declarations(u) + "BEGIN\n" + body(u) + "END;\n");
        return out;
    }();
    return s[static_cast<size_t>(unit)];
}

// Times `step` (engine context, fresh unit, source: true when the unit came out as wanted) over
// every unit, each round in a fresh session holding STANDARD; only the steps are timed.
template <typename Step> void time_units(benchmark::State &state, Step step, const char *failure)
{
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[1] = keep_first_message;
    const std::string &standard = fuzz_source_file(std::string(PH2_STDPKG_DIR) + "/standard.qro");
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = std::make_unique<fuzz_engine>(callbacks, 1u << 20);
        psi_engine_context &ectx = engine->ectx;
        if (ectx.call_heap)
            hepcac(&ectx, 0);
        if (pcicmp(&ectx, fuzz_new_unit(ectx, "STANDARD"), standard.data(), static_cast<uint32_t>(standard.size())) != 0) {
            state.SkipWithError("STANDARD did not compile");
            return;
        }
        bool wanted = true;
        for (int u = 0; u < kUnits; ++u) {
            pl_library_unit *unit = fuzz_new_unit(ectx, nullptr);
            state.ResumeTiming();
            const bool ok = step(ectx, unit, source(u));
            state.PauseTiming();
            wanted = wanted && ok;
        }
        engine.reset();
        state.ResumeTiming();
        if (!wanted) {
            state.SkipWithError((std::string(failure) + ": " + first_message).c_str());
            return;
        }
    }
}

// The first generation's median milliseconds, from its own process.
inline double first_generation()
{
    FILE *p = popen(FIRST_GENERATION, "r");
    if (!p)
        return 0;
    char name[32], value[32];
    double ms = 0;
    if (std::fscanf(p, "%31s %31s", name, value) == 2) {
        std::printf("first generation %s: %s\n", name, value);
        ms = std::strtod(value, nullptr);
    }
    pclose(p);
    return ms;
}

// Runs the registered benchmark and ends with "ratio lurvick: X".
inline int run_main(int argc, char **argv, const char *benchmark_name)
{
    size_t bytes = 0;
    for (int u = 0; u < kUnits; ++u)
        bytes += source(u).size();
    std::printf("source: %zu bytes in %d units\n", bytes, kUnits);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    RatioReporter::ratio("lurvick", first_generation(), reporter.time(benchmark_name));
    return 0;
}

} // namespace compile_bench
