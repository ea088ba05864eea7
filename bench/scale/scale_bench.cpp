// The sample report to PDF over copies of the demo database with 100 and 1000 times its
// employees (made by the benchmark), five runs each as processes: the time and the peak
// resident memory of each run, and the same for HTML and character-mode text. Every output's
// figures are checked against the database: the department totals and the page totals add up
// to the report's total, which is the sum sqlite3 gives. A reportlab script draws the same
// grouped report to PDF at 1000x (bench/scale/grouped_pages.py). Closes with "ratio rss-flat:
// X" (peak memory at 100x over that at 1000x: 1 when memory does not grow with the report),
// "ratio time-linear: X" (ten times the time at 100x over the time at 1000x: 1 when time grows
// linearly) and "ratio reportlab-1000x: X" (reportlab's time over ours at 1000x).
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

std::string g_dir;
// Peak resident KB of each run by output and size ("PDF/100x").
std::map<std::string, std::vector<double>> g_rss;

// The outputs: DESFORMAT (or the character mode), the file's extension, and how its text is read.
struct Output {
    const char *name;
    const char *extension;
    const char *text;  // a command printing the file's text, a row a line: the file's name for %s
};
const Output kOutputs[] = {
    {"PDF", "pdf", "pdftotext -layout %s -"},
    {"HTML", "html", "tr '\\n' ' ' < %s | sed -e 's/<tr/\\n/g' -e 's/<[^>]*>/ /g'"},
    {"character", "txt", "cat %s"},
};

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

std::string output_file(const Output &o, int copies)
{
    return g_dir + "/x" + std::to_string(copies) + "." + o.extension;
}

std::vector<std::string> report_args(const Output &o, int copies)
{
    std::vector<std::string> args{BRISOLT, "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex",
                                  "userid=scott@" + g_dir + "/x" + std::to_string(copies) + ".db", "destype=file",
                                  "desname=" + output_file(o, copies), "paramform=no", "batch=yes"};
    args.push_back(o.extension == std::string("txt") ? "mode=character" : std::string("desformat=") + o.name);
    return args;
}

void BM_report(benchmark::State &state, const Output *o, int copies)
{
    const std::vector<std::string> args = report_args(*o, copies);
    for (auto _ : state) {
        long rss = 0;
        if (run(args, &rss) != 0) {
            state.SkipWithError("brisolt failed");
            return;
        }
        g_rss[std::string(o->name) + "/" + std::to_string(copies) + "x"].push_back(double(rss));
    }
}

void BM_reportlab(benchmark::State &state)
{
    const std::vector<std::string> args{"/usr/bin/python3", std::string(QUENDAL_SOURCE_DIR) + "/bench/scale/grouped_pages.py",
                                        g_dir + "/x1000.db", g_dir + "/reportlab.pdf"};
    for (auto _ : state) {
        long rss = 0;
        if (run(args, &rss) != 0) {
            state.SkipWithError("the reportlab script failed (python3-reportlab from scripts/setup)");
            return;
        }
        g_rss["reportlab/1000x"].push_back(double(rss));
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

// The amount at the end of each line of a command's output that holds `label`, in cents.
std::vector<long long> amounts(const std::string &command, const char *label)
{
    std::vector<long long> out;
    FILE *f = popen(command.c_str(), "r");
    if (!f)
        return out;
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        const char *at = std::strstr(line, label);
        if (!at)
            continue;
        std::string digits;
        bool seen = false;
        for (const char *p = at + std::strlen(label); *p; ++p) {
            if (*p >= '0' && *p <= '9')
                digits += *p, seen = true;
            else if (seen && *p != ',' && *p != '.')
                break;
        }
        if (!digits.empty())
            out.push_back(std::atoll(digits.c_str()));
    }
    pclose(f);
    return out;
}

// The output's figures against the database: one report total, the sum of the pay in cents;
// the department totals and the page totals each add up to it.
bool figures_hold(const Output &o, int copies)
{
    const std::string db = g_dir + "/x" + std::to_string(copies) + ".db";
    const std::vector<long long> sum =
        amounts("sqlite3 " + db + " \"select 'pay ' || printf('%.2f', sum(salary + coalesce(bonus, 0))) from emp\"", "pay ");
    char text[512];
    std::snprintf(text, sizeof text, o.text, output_file(o, copies).c_str());
    const std::vector<long long> report = amounts(text, "report total");
    const std::vector<long long> departments = amounts(text, "department total");
    const std::vector<long long> pages = amounts(text, "page total");
    long long d = 0, p = 0;
    for (long long v : departments)
        d += v;
    for (long long v : pages)
        p += v;
    const bool holds = sum.size() == 1 && report.size() == 1 && report[0] == sum[0] && d == sum[0] && p == sum[0];
    std::printf("%s %dx: report total %lld.%02lld, %zu department totals, %zu page totals: %s\n", o.name, copies,
                report.empty() ? 0 : report[0] / 100, report.empty() ? 0 : report[0] % 100, departments.size(),
                pages.size(), holds ? "as the database sums" : "NOT as the database sums");
    return holds;
}

void print_rss(const std::string &label, std::vector<double> rss)
{
    std::sort(rss.begin(), rss.end());
    if (!rss.empty())
        std::printf("peak RSS %s: median %.1f MB (%.1f-%.1f)\n", label.c_str(), RatioReporter::median(rss) / 1024,
                    rss.front() / 1024, rss.back() / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    char tmpl[] = "/tmp/quendal-bench-scale.XXXXXX";
    g_dir = mkdtemp(tmpl);
    if (!make_database(100) || !make_database(1000))
        return 1;
    // The PDF runs keep the names the ratios are made of ("ours/100x").
    for (const Output &o : kOutputs)
        for (int copies : {100, 1000}) {
            const std::string name =
                (o.extension == std::string("pdf") ? std::string("ours") : std::string("ours-") + o.extension) + "/" +
                std::to_string(copies) + "x";
            benchmark::RegisterBenchmark(name.c_str(), BM_report, &o, copies)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    benchmark::RegisterBenchmark("reportlab/1000x", BM_reportlab)->Unit(benchmark::kMillisecond)->Iterations(1);
    RatioReporter::initialise(&argc, argv);
    RatioReporter c;
    benchmark::RunSpecifiedBenchmarks(&c);
    int status = 0;
    for (const Output &o : kOutputs)
        for (int copies : {100, 1000})
            if (!figures_hold(o, copies))
                status = 1;
    for (const auto &[label, rss] : g_rss)
        print_rss(label, rss);
    for (const Output &o : kOutputs) {
        const std::string prefix = o.extension == std::string("pdf") ? "ours" : std::string("ours-") + o.extension;
        const std::string label = o.extension == std::string("pdf") ? "" : std::string(o.extension) + " ";
        std::printf("%stime 1000x over 100x: %.2f, peak RSS 1000x over 100x: %.2f\n", label.c_str(),
                    c.time(prefix + "/1000x") / std::max(c.time(prefix + "/100x"), 1e-9),
                    RatioReporter::median(g_rss[std::string(o.name) + "/1000x"]) /
                        std::max(RatioReporter::median(g_rss[std::string(o.name) + "/100x"]), 1.0));
    }
    RatioReporter::ratio("rss-flat", RatioReporter::median(g_rss["PDF/100x"]), RatioReporter::median(g_rss["PDF/1000x"]));
    RatioReporter::ratio("time-linear", 10 * c.time("ours/100x"), c.time("ours/1000x"));
    RatioReporter::ratio("reportlab-1000x", c.time("reportlab/1000x"), c.time("ours/1000x"));
    std::system(("rm -rf " + g_dir).c_str());
    return status;
}
