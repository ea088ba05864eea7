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

void destroy(yvmmctx *context, void *value) { yvvlds(context, value); }
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }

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
        yvmmctx *context = yvmmst();
        yvinrecord record{};
        record.atoms = yvsymk(context, 251);
        record.functions = yvnsmk(context, nullptr, 57);
        yvnsspace *space = yvnsmk(context, nullptr, 349);
        yvpsparser *parser = yvpsmk(context, &record, space, 1);
        if (yvinrs(context, space, parser, g_folder.c_str(), "", "loop", "ins") != nullptr)
            state.SkipWithError("the script did not end normally");
        state.counters["VmRSS_kB"] = double(resident_kb());
        yvpsfr(context, parser);
        yvnsds(context, space, destroy_name, destroy);
        yvnsds(context, record.functions, destroy_name, nullptr);
        yvamds(context, record.atoms);
        yvmmds(context);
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
