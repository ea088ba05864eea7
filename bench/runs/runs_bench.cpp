// 200 one-page report runs as processes: brisolt running the sample report to PDF over a
// one-department copy of the demo database, against the reportlab script of bench/scale (its
// own python3 process each time) drawing the same grouped page: the same rows and totals, "page
// n of m" from a form drawn once the count is known, and uncompressed streams as ours. Each
// side runs five times; the medians make the closing lines "ratio reportlab: X" (X reportlab's
// time divided by ours, both as processes) and "ratio reportlab-in-process: X" (the script's own
// report work, timed inside python3 after its start and imports, against our whole runs). The
// same 200 runs of the run-only file dunmarr makes of the sample report at the start (as a
// deployed report is run) give "ratio reportlab-run-only: X" and
// "ratio reportlab-in-process-run-only: X"; both forms' PDFs must read the same in pdftotext.
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int kRuns = 200;
std::string g_dir;
// The seconds of reportlab's report work in each repetition, as its script timed them.
std::vector<double> g_peer_work;

// Runs a program with its arguments in the benchmark's folder and waits for it; its exit
// status.
int run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    // The runs' logs (the run log, the record store's) stay in the benchmark's folder.
    posix_spawn_file_actions_addchdir_np(&actions, g_dir.c_str());
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Our runs of one form of the sample report, each replacing the PDF `output`.
void BM_ours(benchmark::State &state, const std::string &report, const std::string &output)
{
    const std::vector<std::string> args{BRISOLT, "report=" + report, "userid=scott@" + g_dir + "/one.db",
                                        "destype=file", "desname=" + g_dir + "/" + output, "desformat=PDF",
                                        "paramform=no", "batch=yes"};
    for (auto _ : state)
        for (int i = 0; i < kRuns; ++i)
            if (run(args) != 0) {
                state.SkipWithError("brisolt failed");
                return;
            }
}

// The sum of the seconds listed in a file, a number a line.
double seconds_in(const std::string &file)
{
    std::ifstream in(file);
    double sum = 0, v = 0;
    while (in >> v)
        sum += v;
    return sum;
}

void BM_reportlab(benchmark::State &state)
{
    const std::string seconds = g_dir + "/reportlab-seconds";
    const std::vector<std::string> args{"/usr/bin/python3",
                                        std::string(QUENDAL_SOURCE_DIR) + "/bench/scale/grouped_pages.py",
                                        g_dir + "/one.db", g_dir + "/reportlab.pdf", seconds};
    for (auto _ : state) {
        std::remove(seconds.c_str());
        for (int i = 0; i < kRuns; ++i)
            if (run(args) != 0) {
                state.SkipWithError("the reportlab script failed (python3-reportlab from scripts/setup)");
                return;
            }
        g_peer_work.push_back(seconds_in(seconds));
    }
}

} // namespace

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/quendal-bench-runs.XXXXXX";
    g_dir = mkdtemp(tmpl);
    // The runs' temporary files go to a folder of the benchmark's own: each run first sweeps its
    // temporary folder for what killed runs left, and a shared one holding thousands of other
    // programs' files would make that listing, not the report, what is measured.
    const std::string temporary = g_dir + "/tmp";
    if (mkdir(temporary.c_str(), 0700) != 0)
        return 1;
    setenv("TMPDIR", temporary.c_str(), 1);
    // One department of fifteen employees: the report's one page.
    const std::string make = "cd " + g_dir + " && " + QUENDAL_SOURCE_DIR + "/scripts/demo-db " + g_dir +
                             "/one.db >/dev/null && sqlite3 one.db \"delete from emp where dept_id <> 10 or emp_id > "
                             "7045; delete from dept where dept_id <> 10\"";
    if (std::system(make.c_str()) != 0)
        return 1;
    const std::string text = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", run_only = g_dir + "/demo.rep";
    if (run({DUNMARR, "stype=ReportFile", "source=" + text, "dtype=RunOnly", "dest=" + run_only, "batch=yes"}) != 0)
        return 1;
    benchmark::RegisterBenchmark("ours/runs", BM_ours, text, "ours.pdf")->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("ours-run-only/runs", BM_ours, run_only, "ours-run-only.pdf")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("reportlab/runs", BM_reportlab)->Unit(benchmark::kMillisecond)->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    c.ratio("reportlab", "reportlab/runs", "ours/runs");
    std::printf("reportlab's report work in its processes: median %.0f ms\n", 1000 * RatioReporter::median(g_peer_work));
    // The benchmarks' times are in milliseconds.
    RatioReporter::ratio("reportlab-in-process", 1000 * RatioReporter::median(g_peer_work), c.time("ours/runs"));
    c.ratio("reportlab-run-only", "reportlab/runs", "ours-run-only/runs");
    RatioReporter::ratio("reportlab-in-process-run-only", 1000 * RatioReporter::median(g_peer_work),
                         c.time("ours-run-only/runs"));
    const std::string same = "cd " + g_dir + " && pdftotext -layout ours.pdf a.txt && pdftotext -layout ours-run-only.pdf "
                             "b.txt && cmp -s a.txt b.txt";
    const int differs = std::system(same.c_str());
    if (differs)
        std::fprintf(stderr, "the run-only report's PDF does not read as the text definition's\n");
    std::system(("rm -rf " + g_dir).c_str());
    return differs ? 1 : 0;
}
