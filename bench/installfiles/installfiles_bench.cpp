// The installer script's `files("root\*\*\*.dll")` over a tree of 100,000 entries (20 folders of
// 50 folders of 99 files, a third of them libraries), against
// `find root -mindepth 3 -maxdepth 3 -iname '*.dll'` on the same tree in the same run.
#include "bench_ratio.h"
#include "vantrel_builtins.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string g_folder;
size_t g_expected = 0;

void Ours(benchmark::State &state)
{
    for (auto _ : state) {
        yvinsession session{};
        session.context = yvmmst();
        if (yvininit(&session, vantrel_builtin_table) != 0) {
            state.SkipWithError("no interpreter record");
            break;
        }
        std::string path = g_folder + "/files.ins";
        yvnsspace *space = yvingp(session.context, session.record);
        yvvl outcome = yvinevp(&session, space, path.c_str(), nullptr, 1, 0, 0, nullptr);
        yvvl found = yvnslu(session.context, space, yvvrmk(session.context, space, "found"));
        uint32_t count = 0;
        for (void *cell = yvvlgd(session.context, found); cell && !yvlsmt(session.context, cell);
             cell = yvlscd(session.context, cell))
            ++count;
        if (outcome || count != g_expected)
            state.SkipWithError("files() did not list every library");
        yvinds(session.context, session.record);
        yvmmds(session.context);
    }
}

void Find(benchmark::State &state)
{
    std::string command = "find '" + g_folder + "/root' -mindepth 3 -maxdepth 3 -iname '*.dll' | wc -l";
    for (auto _ : state) {
        std::FILE *pipe = popen(command.c_str(), "r");
        char line[64] = "";
        if (!pipe || !std::fgets(line, sizeof line, pipe) || std::strtoul(line, nullptr, 10) != g_expected)
            state.SkipWithError("find did not list every library");
        if (pipe)
            pclose(pipe);
    }
}

BENCHMARK(Ours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Find)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/bench-installfiles.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_folder = dir;
    // 20 + 20 * 50 folders and 20 * 50 * 99 files: 100,020 entries.
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 50; ++b) {
            std::string folder = g_folder + "/root/a" + std::to_string(a) + "/b" + std::to_string(b);
            std::filesystem::create_directories(folder);
            for (int c = 0; c < 99; ++c) {
                bool library = c % 3 == 0;
                std::ofstream(folder + "/f" + std::to_string(c) + (library ? (c % 2 ? ".DLL" : ".dll") : ".txt"));
                g_expected += library;
            }
        }
    std::ofstream(g_folder + "/files.ins") << "{ found = files(\"" << g_folder << "/root\\*\\*\\*.dll\"); }\n";
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("find", "Find", "Ours");
    std::system(("rm -rf '" + g_folder + "'").c_str());
    return 0;
}
