// Opening the log viewer on a 200 MB installation log: the model splits the log into its
// summary, brief and detailed views (yvlvmk, yvlvft) and the viewer reads the first window of
// 32,767 bytes of the summary view, against gawk splitting the same log by the same markers into
// three files (logview_split.awk) in the same run. The two sets of views are compared first.
#include "bench_ratio.h"
#include "mervolt_internal.h"
#include "pendrax_model.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_folder, g_log;

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

struct Viewer {
    yvinsession session{};
    yvlvrecord *record = nullptr;
    Viewer()
    {
        session.context = yvmmst();
        if (yvininit(&session, nullptr) == 0)
            session.record->log_name = yvsgmk(session.context, g_log.c_str());
    }
    ~Viewer()
    {
        if (record) {
            yvlvds(record);
            yvsdfm(record);
        }
        if (session.record)
            yvinds(session.context, session.record);
        yvmmds(session.context);
    }
    // The views split and the viewer's paged view opened on the summary, as the log viewer
    // opens: the length of its first window, or -1.
    long open()
    {
        if (!session.record || !(record = yvlvmk(&session)) || yvlvft(record, nullptr) != 0)
            return -1;
        char path[260];
        if (yvlvln(record, 0, path) != 0)
            return -1;
        CLogViewEdit view(path);
        if (view.SetViewFile(path) != 1)
            return -1;
        return long(std::strlen(view.Buffer()));
    }
};

std::string gawk_command()
{
    return "gawk -b -v S='" + g_folder + "/s.txt' -v B='" + g_folder + "/b.txt' -v D='" + g_folder +
           "/d.txt' -f '" QUENDAL_SOURCE_DIR "/bench/logview/logview_split.awk' '" + g_log + "'";
}

void Ours(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto *viewer = new Viewer;
        state.ResumeTiming();
        if (viewer->open() <= 0)
            state.SkipWithError("the log viewer did not open");
        state.PauseTiming();
        delete viewer;
        state.ResumeTiming();
    }
}

void Gawk(benchmark::State &state)
{
    std::string command = gawk_command();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("gawk failed");
}

BENCHMARK(Ours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Gawk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An installation log of some 200 MB: product and action lines for the summary, file actions
// with brief and detailed parts, the odd dollar sign and a few overlong lines.
void write_log()
{
    std::ofstream log(g_log, std::ios::binary);
    std::string overlong(1300, 'x');
    std::string chunk;
    for (long i = 0; chunk.size() < (1u << 20); ++i) {
        if (i % 50 == 0)
            chunk += "$s$   Installing product " + std::to_string(i % 7) + " version 3.2." + std::to_string(i % 10) + "\n";
        chunk += "    copying C:\\QUENDAL\\DIST\\G" + std::to_string(i % 13) + "\\FILE" + std::to_string(i) +
                 ".DLL -> C:\\QUENDAL\\BIN\\FILE" + std::to_string(i) + ".DLL$<<b (done)>>$$<<d size " +
                 std::to_string(i * 37 % 100000) + " bytes, mode 1, cost $" + std::to_string(i % 100) + ">>$\n";
        if (i % 97 == 0)
            chunk += "$<<dstate of the machine:\n  PATH=C:\\DOS;C:\\BIN\n  TEMP=C:\\TEMP\n>>$\n";
        if (i % 1000 == 0)
            chunk += "$s$ " + overlong + "\n";
    }
    for (size_t written = 0; written < (200u << 20); written += chunk.size())
        log << chunk;
}

}  // namespace

int main(int argc, char **argv)
{
    char dir[] = "/tmp/bench-logview.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    g_folder = dir;
    g_log = g_folder + "/install.log";
    write_log();
    // Both splitters must make the same views of this log, or the race means nothing.
    {
        Viewer viewer;
        if (viewer.open() <= 0 || std::system(gawk_command().c_str()) != 0) {
            std::fprintf(stderr, "bench_logview: a splitter failed\n");
            std::system(("rm -rf '" + g_folder + "'").c_str());
            return 1;
        }
        const char *peer[] = {"s.txt", "b.txt", "d.txt"};
        for (int view = 0; view < 3; ++view) {
            char path[260];
            yvlvln(viewer.record, view, path);
            if (slurp(path) != slurp(g_folder + "/" + peer[view])) {
                std::fprintf(stderr, "bench_logview: view %d differs from gawk's\n", view);
                std::system(("rm -rf '" + g_folder + "'").c_str());
                return 1;
            }
        }
    }
    // The two take turns, so that a load on the machine meets both alike.
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    argv = args.data();
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.ratio("gawk", "Gawk", "Ours");
    std::system(("rm -rf '" + g_folder + "'").c_str());
    return 0;
}
