// Expanding 100 MB of compressed media (half text, half random bytes) with yvsdcp into a file,
// against `gzip -dc` of `compress` output of the same data into a file of the same folder.
#include "bench_ratio.h"
#include "hollvard.h"
#include "lzw_encoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

// main sets this before either benchmark runs; inputs and outputs of both sides live in this one
// folder.
std::string g_folder;

void Ours(benchmark::State &state)
{
    std::string source = g_folder + "/DATA", target = g_folder + "/ours.out";
    for (auto _ : state) {
        // Zero is the only status taken as success. The target path is the file that main later
        // compares with gzip's output.
        int32_t status = yvsdcp(source.c_str(), target.c_str(), 0, 1, 0, 0, 0, 0, nullptr, 0, "", "", nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (status != 0)
            state.SkipWithError("yvsdcp failed");
    }
}

void GzipDc(benchmark::State &state)
{
    std::string command = "gzip -dc '" + g_folder + "/data.Z' > '" + g_folder + "/peer.out'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gzip -dc failed");
    }
}

// Wall time is needed because gzip works in a child process, whose CPU time is not charged to this
// one. One iteration means one full expansion a side.
BENCHMARK(Ours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GzipDc)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/bench-lzw.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_folder = dir;
    std::string data;
    data.reserve(100u << 20);
    // The size is tested before a record is added, so the text half ends a little past 50 MB; the
    // random half then stops at exactly 100 << 20 bytes.
    for (int i = 0; data.size() < (50u << 20); ++i)
        data += "record " + std::to_string(i % 65521) + " of the installer's product list, file group " +
                std::to_string(i % 97) + "\n";
    // The fixed seed gives the same bytes on each run.
    std::mt19937 generator(2026);
    while (data.size() < (100u << 20))
        data.push_back(char(generator()));
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before compress reads it.
    std::ofstream(g_folder + "/data", std::ios::binary) << data;
    std::ofstream(g_folder + "/_DATA", std::ios::binary) << lzw_encode(data, 16);
    data.clear();
    if (std::system(("compress -c '" + g_folder + "/data' > '" + g_folder + "/data.Z'").c_str()) != 0) {
        std::fprintf(stderr, "bench_lzw: compress failed\n");
        return 1;
    }
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // cmp also returns non-zero when an output is absent. The ratio is still printed then, but the
    // exit code becomes 1.
    int same = std::system(("cmp -s '" + g_folder + "/ours.out' '" + g_folder + "/peer.out'").c_str());
    if (same != 0)
        std::fprintf(stderr, "bench_lzw: the two expansions differ\n");
    reporter.ratio("gzip-dc", "GzipDc", "Ours");
    std::system(("rm -rf '" + g_folder + "'").c_str());
    return same == 0 ? 0 : 1;
}
