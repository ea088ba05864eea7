// Phases 1 and 2 of the second-generation compiler (the parse and the semantic analysis, no
// code generation) over 10,000 generated lines of procedures, five blocks of 200 each that
// call them, in a session that holds STANDARD. The first-generation compiler lurvick runs its
// syntax and semantic phases over the same procedures in a process of its own, in the same
// run. Ends with "ratio lurvick: X", X being lurvick's median time divided by ours.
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

namespace {

// The compile's first message, shown when the unit does not compile.
std::string first_message;

intptr_t keep_first_message(psi_engine_context *, uint32_t handle, ...)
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

const std::string &source(int unit)
{
    static const std::vector<std::string> s = [] {
        std::vector<std::string> out;
        for (int u = 0; u < compile_bench::kUnits; ++u)
            out.push_back("DECLARE\n  t NUMBER;\n" + compile_bench::declarations(u) + "BEGIN\n" + compile_bench::body(u) +
                          "END;\n");
        return out;
    }();
    return s[static_cast<size_t>(unit)];
}

void Istrond_Analyse(benchmark::State &state)
{
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    callbacks[1] = keep_first_message;
    const std::string &standard = fuzz_source_file(std::string(PH2_STDPKG_DIR) + "/standard.qro");
    for (auto _ : state) {
        // A fresh session holding STANDARD each round; only the unit's compile is timed.
        state.PauseTiming();
        auto engine = std::make_unique<fuzz_engine>(callbacks, 1u << 20);
        psi_engine_context &ectx = engine->ectx;
        if (ectx.call_heap)
            hepcac(&ectx, 0);
        if (pcicmp(&ectx, fuzz_new_unit(ectx, "STANDARD"), standard.data(), static_cast<uint32_t>(standard.size())) != 0) {
            state.SkipWithError("STANDARD did not compile");
            return;
        }
        bool analysed = true;
        for (int u = 0; u < compile_bench::kUnits; ++u) {
            pl_library_unit *unit = fuzz_new_unit(ectx, nullptr);
            state.ResumeTiming();
            const int32_t result = pci_analyse(&ectx, unit, source(u).data(), static_cast<uint32_t>(source(u).size()));
            state.PauseTiming();
            analysed = analysed && result == 0 && first_message.empty();
        }
        engine.reset();
        state.ResumeTiming();
        if (!analysed) {
            state.SkipWithError(("the unit did not analyse: " + first_message).c_str());
            return;
        }
    }
}
BENCHMARK(Istrond_Analyse)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The first generation's median milliseconds, from its own process.
double first_generation()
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

} // namespace

int main(int argc, char **argv)
{
    size_t bytes = 0;
    for (int u = 0; u < compile_bench::kUnits; ++u)
        bytes += source(u).size();
    std::printf("source: %zu bytes in %d units\n", bytes, compile_bench::kUnits);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    RatioReporter::ratio("lurvick", first_generation(), reporter.time("Istrond_Analyse"));
    return 0;
}
