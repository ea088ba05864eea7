// A script loop that counts to a million, `x = 0; while (x < 1000000) { x = x + 1; }`, run by
// the installer's evaluator, against the same loop in bash; the resident memory is recorded.
#include "bench_ratio.h"
#include "pendrax.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string g_folder;

yvnsspace *no_builtins(yvmmctx *context) { return yvnsmk(context, nullptr, 251); }

long resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void Ours(benchmark::State &state)
{
    for (auto _ : state) {
        // The run a session makes: the interpreter record, then the script in the product namespace.
        yvinsession session{};
        session.context = yvmmst();
        if (yvininit(&session, no_builtins) != 0) {
            state.SkipWithError("no interpreter record");
            break;
        }
        std::string path = g_folder + "/loop.ins";
        if (yvinevp(&session, yvingp(session.context, session.record), path.c_str(), nullptr, 1, 0, 0, nullptr))
            state.SkipWithError("the script did not end normally");
        state.counters["VmRSS_kB"] = double(resident_kb());
        yvinds(session.context, session.record);
        yvmmds(session.context);
    }
}

void Bash(benchmark::State &state)
{
    std::string command = "bash -c 'x=0; while (( x < 1000000 )); do x=$((x + 1)); done'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("bash failed");
    }
}

BENCHMARK(Ours)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Bash)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/bench-installscript.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_folder = dir;
    std::ofstream(g_folder + "/loop.ins") << "{ x = 0; while (x < 1000000) { x = x + 1; } }\n";
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("bash", "Bash", "Ours");
    std::system(("rm -rf '" + g_folder + "'").c_str());
    return 0;
}
