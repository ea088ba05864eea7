// The previewer's drawing: the sample report over a demo database enlarged to about 100 pages,
// formatted once, every page drawn whole at zoom 0 into the previewer's page view (the
// headless raster the display shows), against pdftoppm rendering the same report's PDF at 96
// pixels per inch, five times each: "ratio pdftoppm: X". Beside it the status window's cost
// on a run of about 1,000 pages: the same run with its window and pump (not in batch) and
// without them (batch), each five times as a process, as "pump cost: X %" of the medians.
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bridge.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "preview_internal.h"
#include "report_run.h"
#include "run_context.h"
#include "runctl.h"
#include "win.h"

extern char **environ;

namespace {

std::string g_dir;
std::vector<double> g_draw_times;  // seconds per drawing of every page
int32_t g_pages = 0;

int run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    posix_spawn_file_actions_addchdir_np(&actions, g_dir.c_str());
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The screen run's previewer, drawn page by page as a person paging through it would see
// each page, the whole page at once.
int32_t draw_every_page(run_context *rc, out_formatter *pages, const run_output_request *request)
{
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    uiwsst(tk, nullptr);
    prev_shared shared{};
    shared.pages = pages;
    shared.request = request;
    rc->previewers = &shared;
    prev_record *p = prev_create(rc, nullptr, nullptr, PREV_DEST_SCREEN, PREV_MODE_BITMAP, 0);
    if (!p)
        return 1;
    int32_t last = 0;
    page_record *page = nullptr;
    prev_format_page(rc, &shared, -1, &last, &page);
    g_pages = last;
    // The page view takes the whole page.
    const int32_t s = p->scroll_thickness;
    ui_window_attrs size{};
    size.mask = UIWA_SIZE;
    size.width = static_cast<int16_t>(p->page_width + s);
    size.height = static_cast<int16_t>(p->page_height + p->area[1] + s);
    uiwns(tk, p->window, &size);
    prev_relayout(rc, p, size.width, size.height);
    for (int rep = 0; rep < RatioReporter::repetitions; ++rep) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t n = 1; n <= last; ++n) {
            prev_show_page(rc, p, n);
            if (uivwdb(tk, p->page_views[0]) == 0) {
                prev_draw_page(rc, p, 0, 0, 0, p->page_width, p->page_height);
                uivwde(tk);
            }
        }
        g_draw_times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    prev_close(rc, p);
    rc->previewers = nullptr;
    uiwssh(tk);
    return 0;
}

void BM_ours(benchmark::State &state)
{
    static size_t next = 0;
    for (auto _ : state)
        state.SetIterationTime(next < g_draw_times.size() ? g_draw_times[next++] : 0);
}

void BM_pdftoppm(benchmark::State &state)
{
    for (auto _ : state)
        if (run({"pdftoppm", "-r", "96", "-png", g_dir + "/hundred.pdf", g_dir + "/page"}) != 0) {
            state.SkipWithError("pdftoppm failed");
            return;
        }
}

std::vector<std::string> runner(const char *db, const std::vector<std::string> &more)
{
    std::vector<std::string> args{BRISOLT, "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex",
                                  "userid=scott@" + g_dir + "/" + db, "paramform=no"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void BM_long_run_without_window(benchmark::State &state)
{
    const auto args = runner("thousand.db", {"destype=file", "desname=" + g_dir + "/plain.pdf", "desformat=PDF", "batch=yes"});
    for (auto _ : state)
        if (run(args) != 0) {
            state.SkipWithError("brisolt failed");
            return;
        }
}

void BM_long_run_with_window(benchmark::State &state)
{
    const auto args = runner("thousand.db", {"destype=file", "desname=" + g_dir + "/pumped.pdf", "desformat=PDF", "batch=no"});
    for (auto _ : state)
        if (run(args) != 0) {
            state.SkipWithError("brisolt failed");
            return;
        }
}

// The demo database with each employee `copies` times.
bool enlarged(const char *name, int copies)
{
    const std::string sql = "insert into emp select e.emp_id + c.n * 100000, e.name, e.job, e.dept_id, e.salary, e.bonus "
                            "from emp e, (with recursive k(n) as (select 1 union all select n + 1 from k where n < " +
                            std::to_string(copies - 1) + ") select n from k) c;";
    const std::string command = "cd " + g_dir + " && rm -f " + name + " && sqlite3 " + name + " < " QUENDAL_SOURCE_DIR
                                "/samples/demo.sql && sqlite3 " + name + " \"" + sql + "\"";
    return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    char folder[] = "/tmp/quendal-preview-bench.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    g_dir = folder;
    setenv("QUENDAL_HOME", QUENDAL_INSTALLED_HOME, 0);
    setenv("YM25", std::getenv("QUENDAL_HOME"), 0);
    setenv("WIN_DISPLAY", "headless", 1);
    if (!enlarged("hundred.db", 44) || !enlarged("thousand.db", 440))
        return 1;
    if (run(runner("hundred.db", {"destype=file", "desname=" + g_dir + "/hundred.pdf", "desformat=PDF", "batch=yes"})) != 0)
        return 1;
    // The screen run in this process, with the previewer drawing every page.
    static const run_program_services program{prt_report_run,           qroenv_validate_parameter, qro_bridge_destroy,
                                              prt_install_number_masks, prev_dispatch_one_report,  draw_every_page};
    std::vector<std::string> words = runner("hundred.db", {"destype=screen", "batch=no"});
    std::vector<char *> args;
    for (std::string &w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    if (brisolt_main(int(args.size()) - 1, args.data(), &program) != 0 ||
        g_draw_times.size() != size_t(RatioReporter::repetitions))
        return 1;
    std::printf("pages drawn: %d\n", g_pages);

    RatioReporter::initialise(&argc, argv);
    benchmark::RegisterBenchmark("BM_ours", BM_ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_pdftoppm", BM_pdftoppm)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_long_run_without_window", BM_long_run_without_window)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_long_run_with_window", BM_long_run_with_window)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double without = reporter.time("BM_long_run_without_window"), with = reporter.time("BM_long_run_with_window");
    if (without > 0)
        std::printf("pump cost: %.2f %%\n", (with - without) / without * 100.0);
    reporter.ratio("pdftoppm", "BM_pdftoppm", "BM_ours");
    std::system(("rm -rf " + g_dir).c_str());
    return 0;
}
