// 100 queued one-page report runs through one background server process: cardovix started
// in the benchmark's folder, one requesting program handing it the 100 runs of the sample
// report to PDF over a one-department copy of the demo database, the last asking it to quit
// when its queue is empty; against reportlab making the same 100 PDFs from the same query in
// one python3 process (the grouped page of bench/scale/grouped_pages.py: the same rows and
// totals, "page n of m" from a form drawn once the count is known, uncompressed streams as
// ours). Each side runs five times; the medians make the closing lines "ratio reportlab: X" (X
// reportlab's time divided by ours, the processes' starts included) and "ratio
// reportlab-in-process: X" (the runs' own time on each side: reportlab's timed inside python3
// after its start and imports, ours from the first request to the server's exit once its queue is empty).
// The same 100 runs of the run-only file dunmarr makes of the sample report at the start (as a
// deployed report is run) give "ratio reportlab-in-process-run-only: X"; both forms' PDFs must
// read the same in pdftotext.
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "net.h"

extern char **environ;

namespace {

constexpr int kRuns = 100;
std::string g_dir;
// Each side's seconds for its runs in each repetition, as the runs' own clocks timed them.
std::vector<double> g_ours_work, g_ours_run_only_work, g_peer_work;

// The first number a timing file holds, 0 when it has none.
double seconds_in(const std::string &file)
{
    std::ifstream in(file);
    double v = 0;
    return in >> v ? v : 0;
}

pid_t start(const std::vector<std::string> &args)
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
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int finish(pid_t pid)
{
    int status = -1;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Our runs of one form of the sample report, to the PDFs `output` numbers; their times into
// `work`.
void BM_ours(benchmark::State &state, const std::string &report, const std::string &output, std::vector<double> *work)
{
    const std::string clock = g_dir + "/ours-first-request";
    const std::vector<std::string> client{BENCH_SERVER_CLIENT, std::to_string(kRuns), clock,
                                          "report=" + report, "userid=scott@" + g_dir + "/one.db", "destype=file",
                                          "desname=" + g_dir + "/" + output, "desformat=PDF"};
    for (auto _ : state) {
        pid_t server = start({CARDOVIX});
        int fd = -1;
        while (server > 0 && net_connect("cardovix", &fd) != NET_OK)
            usleep(1000);
        close(fd);
        const int requested = finish(start(client));
        if (requested != 0 || finish(server) != 0) {
            state.SkipWithError("the server or its requests failed");
            return;
        }
        // steady_clock is the monotonic clock the requesting program read at its first call.
        const double done = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        work->push_back(done - seconds_in(clock));
    }
}

void BM_reportlab(benchmark::State &state)
{
    const std::string seconds = g_dir + "/reportlab-seconds";
    const std::vector<std::string> args{"/usr/bin/python3",
                                        std::string(QUENDAL_SOURCE_DIR) + "/bench/server/many_pages.py",
                                        g_dir + "/one.db", g_dir, std::to_string(kRuns), seconds};
    for (auto _ : state) {
        std::remove(seconds.c_str());
        if (finish(start(args)) != 0) {
            state.SkipWithError("the reportlab script failed (python3-reportlab from scripts/setup)");
            return;
        }
        g_peer_work.push_back(seconds_in(seconds));
    }
}

} // namespace

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/quendal-bench-server.XXXXXX";
    g_dir = mkdtemp(tmpl);
    // The runs' temporary files go to a folder of the benchmark's own: each run first sweeps its
    // temporary folder for what killed runs left, and a shared one holding thousands of other
    // programs' files would make that listing, not the report, what is measured.
    const std::string temporary = g_dir + "/tmp";
    if (mkdir(temporary.c_str(), 0700) != 0)
        return 1;
    setenv("TMPDIR", temporary.c_str(), 1);
    setenv("QUENDAL_NET_DIR", (g_dir + "/sockets").c_str(), 1);
    // One department of fifteen employees: the report's one page.
    const std::string make = "cd " + g_dir + " && " + QUENDAL_SOURCE_DIR + "/scripts/demo-db " + g_dir +
                             "/one.db >/dev/null && sqlite3 one.db \"delete from emp where dept_id <> 10 or emp_id > "
                             "7045; delete from dept where dept_id <> 10\"";
    if (std::system(make.c_str()) != 0)
        return 1;
    const std::string text = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", run_only = g_dir + "/demo.rep";
    if (finish(start({DUNMARR, "stype=ReportFile", "source=" + text, "dtype=RunOnly", "dest=" + run_only, "batch=yes"})) != 0)
        return 1;
    benchmark::RegisterBenchmark("ours/server", BM_ours, text, "ours%d.pdf", &g_ours_work)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("ours-run-only/server", BM_ours, run_only, "ours-run-only%d.pdf", &g_ours_run_only_work)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("reportlab/server", BM_reportlab)->Unit(benchmark::kMillisecond)->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    c.ratio("reportlab", "reportlab/server", "ours/server");
    const double ours = RatioReporter::median(g_ours_work), peer = RatioReporter::median(g_peer_work);
    std::printf("the runs' own time: ours median %.0f ms (%.2f ms a report), reportlab's %.0f ms (%.2f ms a report)\n",
                1000 * ours, 1000 * ours / kRuns, 1000 * peer, 1000 * peer / kRuns);
    RatioReporter::ratio("reportlab-in-process", peer, ours);
    const double run_only_work = RatioReporter::median(g_ours_run_only_work);
    std::printf("the run-only report's runs: median %.0f ms (%.2f ms a report)\n", 1000 * run_only_work,
                1000 * run_only_work / kRuns);
    RatioReporter::ratio("reportlab-in-process-run-only", peer, run_only_work);
    const std::string same = "cd " + g_dir + " && pdftotext -layout ours1.pdf a.txt && pdftotext -layout "
                             "ours-run-only1.pdf b.txt && cmp -s a.txt b.txt";
    const int differs = std::system(same.c_str());
    if (differs)
        std::fprintf(stderr, "the run-only report's PDF does not read as the text definition's\n");
    std::system(("rm -rf " + g_dir).c_str());
    return differs ? 1 : 0;
}
