// The sample report to PDF over copies of the demo database with 100 and 1000 times its
// employees (made by the benchmark), five runs each as processes: the time and the peak
// resident memory of each run. Closes with "ratio rss-flat: X" (peak memory at 100x over that
// at 1000x: 1 when memory does not grow with the report) and "ratio time-linear: X" (ten
// times the time at 100x over the time at 1000x: 1 when time grows linearly).
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string g_dir;
std::vector<double> g_rss[2];  // peak resident KB of each run, at 100x and 1000x

// Runs a program in the benchmark's folder; its exit status, and its peak resident memory
// in KB in *rss.
int run(const std::vector<std::string> &args, long *rss)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addchdir_np(&actions, g_dir.c_str());
    pid_t pid = 0;
    int status = -1;
    rusage usage{};
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    *rss = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> report_args(int copies)
{
    const std::string size = std::to_string(copies);
    return {BRISOLT, "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex",
            "userid=scott@" + g_dir + "/x" + size + ".db", "destype=file", "desname=" + g_dir + "/x" + size + ".pdf",
            "desformat=PDF", "paramform=no", "batch=yes"};
}

void BM_report(benchmark::State &state)
{
    const int which = static_cast<int>(state.range(0));
    const std::vector<std::string> args = report_args(which ? 1000 : 100);
    for (auto _ : state) {
        long rss = 0;
        if (run(args, &rss) != 0) {
            state.SkipWithError("brisolt failed");
            return;
        }
        g_rss[which].push_back(double(rss));
    }
}

// A copy of the demo database with `copies` times its employees, each copy a new id and name.
bool make_database(int copies)
{
    const std::string db = g_dir + "/x" + std::to_string(copies) + ".db";
    const std::string make =
        std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db " + db + " >/dev/null && sqlite3 " + db +
        " \"create temporary table e0 as select * from emp; with recursive n(i) as (select 1 union all "
        "select i+1 from n where i < " + std::to_string(copies - 1) +
        ") insert into emp (emp_id,name,job,dept_id,salary,bonus) select e.emp_id + 100000*n.i, "
        "substr(e.name,1,6)||n.i, e.job, e.dept_id, e.salary, e.bonus from e0 e, n;\"";
    return std::system(make.c_str()) == 0;
}

// The report's last page carries its total: the PDF's text shows it.
bool report_total_shown(int copies)
{
    const std::string check = "pdftotext " + g_dir + "/x" + std::to_string(copies) + ".pdf - | grep -q 'report total'";
    return std::system(check.c_str()) == 0;
}

void print_rss(const char *label, std::vector<double> rss)
{
    std::sort(rss.begin(), rss.end());
    if (!rss.empty())
        std::printf("peak RSS %s: median %.1f MB (%.1f-%.1f)\n", label, RatioReporter::median(rss) / 1024,
                    rss.front() / 1024, rss.back() / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/quendal-bench-scale.XXXXXX";
    g_dir = mkdtemp(tmpl);
    if (!make_database(100) || !make_database(1000))
        return 1;
    benchmark::RegisterBenchmark("ours/100x", BM_report)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("ours/1000x", BM_report)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    int status = 0;
    for (int copies : {100, 1000})
        if (!report_total_shown(copies)) {
            std::fprintf(stderr, "bench_scale: the %dx PDF shows no report total\n", copies);
            status = 1;
        }
    print_rss("100x", g_rss[0]);
    print_rss("1000x", g_rss[1]);
    RatioReporter::ratio("rss-flat", RatioReporter::median(g_rss[0]), RatioReporter::median(g_rss[1]));
    RatioReporter::ratio("time-linear", 10 * c.time("ours/100x"), c.time("ours/1000x"));
    std::system(("rm -rf " + g_dir).c_str());
    return status;
}
