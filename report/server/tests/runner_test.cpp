// The run-control runner in the server's own process: a cancel from the status window while
// a job's long query is being fetched stops the report at its next pump with 99; jobs under one
// logon, which share its toolkit and the report files it has read, write what a fresh run
// writes, and a report file changed between jobs is read again.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "postgres_objects.h"
#include "postgres_server.h"
#include "report_run.h"
#include "run_command.h"
#include "runctl.h"
#include "server_runner.h"
#include "temporary_folder.h"

namespace {

int count_lines(const server_state &state, const std::string &what)
{
    int n = 0;
    for (const auto &line : state.log)
        n += line.find(what) != std::string::npos;
    return n;
}

TEST(Runner, CancelDuringALongQueryStopsTheJobAtItsNextPump)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    TemporaryFolder folder("cardovix_runner");
    // A user whose employees are a hundred thousand generated rows, named for this run, so that
    // a copy of the suite from another build tree on the same server keeps its own.
    PostgresObjects made(pg);
    const std::string owner = made.role("cardovix_long_" + std::to_string(getpid()));
    made.schema(owner);
    const std::string setup = folder.file("setup.sql");
    std::ofstream(setup) << "DROP SCHEMA IF EXISTS " << owner << " CASCADE; DROP ROLE IF EXISTS " << owner << ";\n"
                         << "CREATE ROLE " << owner << " LOGIN; CREATE SCHEMA AUTHORIZATION " << owner << ";\n"
                         << "CREATE VIEW " << owner << ".dept AS SELECT 10 AS dept_id, 'LONG'::varchar(14) AS name;\n"
                         << "CREATE VIEW " << owner << ".emp AS SELECT 10 AS dept_id, 'CLERK'::varchar(9) AS job,\n"
                         << "  ('E' || n)::varchar(10) AS name, 1000.00::numeric(8, 2) AS salary,\n"
                         << "  null::numeric(8, 2) AS bonus FROM generate_series(1, 100000) n;\n"
                         << "GRANT SELECT ON ALL TABLES IN SCHEMA " << owner << " TO " << owner << ";\n";
    const std::string psql = std::string("psql -X -q -t -A -v ON_ERROR_STOP=1 \"") + pg + "\" ";
    int status = -1;
    const std::string out = run_command(psql + "-f '" + setup + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;

    server_state state;
    srv_state_init(&state);
    const run_program_services program{prt_report_run, nullptr, nullptr, nullptr};
    state.program = &program;
    srv_use_run_control(&state);
    int pumps = 0, pumps_after_cancel = 0;
    state.message_pump = [&](server_state *s) {
        ++pumps;
        if (s->cancel_request == 2) {
            ++pumps_after_cancel;
            return;
        }
        // The status window's cancel item on the running job.
        if (pumps == 3) {
            srv_select_line(s, 0);
            srv_command(s, SRV_CMD_CANCEL);
        }
    };
    const std::string pdf = folder.file("long.pdf");
    const std::string report = "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    const char *args[] = {report.c_str(), nullptr, "destype=file", "desformat=PDF", nullptr};
    const std::string user = "userid=" + owner + "@pg:" + pg;
    const std::string desname = "desname=" + pdf;
    args[1] = user.c_str();
    args[4] = desname.c_str();
    ASSERT_EQ(srv_run_request(&state, 5, args, false), SRV_HANDLED);
    srv_run_events(&state);

    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(pumps_after_cancel, 0);
    EXPECT_EQ(count_lines(state, "KVX-0099: "), 1);
    EXPECT_EQ(count_lines(state, "Job demo ended"), 1);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.cancel_request, 0);
    EXPECT_NE(access(pdf.c_str(), F_OK), 0);
    srv_state_free(&state);
}

// A PDF's bytes without its two creation dates, which name the second it was written, and its
// title, which is the file's name (of the same length in the files compared).
std::string pdf_without_dates(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return std::regex_replace(bytes.str(), std::regex("(Date|Title) \\([^)]*\\)"), "$1 ()");
}

// A demo database and a copy of the sample report at the paths given; the report's text.
bool demo_files(const std::string &database, const std::string &report, std::string *sample)
{
    int status = -1;
    const std::string made =
        run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + database + "' 2>&1", &status);
    if (status != 0) {
        ADD_FAILURE() << made;
        return false;
    }
    std::ifstream in(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    *sample = text.str();
    std::ofstream(report, std::ios::binary) << *sample;
    return !sample->empty();
}

// Runs the jobs of one server, each writing its report file (the one of the list, or the
// first when there are fewer) to its PDF; the runs' log.
std::vector<std::string> run_jobs(const std::vector<std::string> &reports, const std::string &database,
                                  const std::vector<std::string> &pdfs,
                                  const std::function<void(size_t)> &before_job = nullptr)
{
    server_state state;
    srv_state_init(&state);
    const run_program_services program{prt_report_run, nullptr, nullptr, nullptr};
    state.program = &program;
    srv_use_run_control(&state);
    for (size_t i = 0; i < pdfs.size(); ++i) {
        if (before_job)
            before_job(i);
        const std::string &report = i < reports.size() ? reports[i] : reports[0];
        const std::string args[] = {"report=" + report, "userid=scott@" + database, "destype=file",
                                    "desformat=PDF", "desname=" + pdfs[i]};
        const char *argv[] = {args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
                              args[4].c_str()};
        EXPECT_EQ(srv_run_request(&state, 5, argv, false), SRV_HANDLED);
        srv_run_events(&state);
    }
    std::vector<std::string> log = state.log;
    srv_state_free(&state);
    return log;
}

std::vector<std::string> run_jobs(const std::string &report, const std::string &database,
                                  const std::vector<std::string> &pdfs,
                                  const std::function<void(size_t)> &before_job = nullptr)
{
    return run_jobs(std::vector<std::string>{report}, database, pdfs, before_job);
}

TEST(Runner, JobsOfOneLogonWriteWhatAFreshRunWritesAndReadAChangedReportAgain)
{
    TemporaryFolder folder("cardovix_reuse");
    const std::string database = folder.file("demo.db"), report = folder.file("demo.rex");
    std::string sample;
    ASSERT_TRUE(demo_files(database, report, &sample));
    int status = -1;

    // The page footer's "of" becomes "/" before the third job: the file's size and
    // modification time change with it.
    std::string changed = sample;
    const size_t at = changed.find("<<\"of\">>");
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, 8, "<<\"/\">>");
    const std::vector<std::string> pdfs = {folder.file("job1.pdf"), folder.file("job2.pdf"), folder.file("job3.pdf")};
    const auto log = run_jobs(report, database, pdfs, [&](size_t job) {
        if (job == 2)
            std::ofstream(report, std::ios::binary | std::ios::trunc) << changed;
    });
    for (const std::string &line : log)
        EXPECT_EQ(line.find("KVX-"), std::string::npos) << line;
    // Names of one length keep the files' offsets alike.
    const std::string fresh = folder.file("job0.pdf");
    run_jobs(report, database, {fresh});

    // The second job reused what the first left; it writes the first one's bytes.
    const std::string first = pdf_without_dates(pdfs[0]);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(pdf_without_dates(pdfs[1]) == first);
    // The third read the changed file: its pages equal a fresh server's first job's.
    EXPECT_TRUE(pdf_without_dates(pdfs[2]) == pdf_without_dates(fresh));
    const std::string pages = run_command("pdftotext -layout '" + pdfs[2] + "' -", &status);
    ASSERT_EQ(status, 0);
    // The layout text spaces the words of the page margin apart; only the word counts here.
    const std::regex changed_margin("page +4 +/ +4"), old_margin("page +4 +of +4");
    EXPECT_TRUE(std::regex_search(pages, changed_margin)) << pages;
    EXPECT_FALSE(std::regex_search(pages, old_margin)) << pages;
    EXPECT_TRUE(std::regex_search(run_command("pdftotext -layout '" + pdfs[1] + "' -"), old_margin));
}

// A formula's unit compiles once per logon: the second job runs the code the first one's
// compile left and writes the same bytes, and a formula changed between jobs is compiled
// anew, so the third job writes what a fresh server writes for the changed file.
TEST(Runner, AFormulaChangedBetweenJobsOfOneLogonComputesItsNewValues)
{
    TemporaryFolder folder("cardovix_formula");
    const std::string database = folder.file("demo.db"), report = folder.file("demo.rex");
    std::string sample;
    ASSERT_TRUE(demo_files(database, report, &sample));
    int status = -1;
    std::string changed = sample;
    const std::string formula = "return :salary + nvl(:bonus, 0);";
    const size_t at = changed.find(formula);
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, formula.size(), "return :salary + nvl(:bonus, 0) + 1000;");

    const std::vector<std::string> pdfs = {folder.file("job1.pdf"), folder.file("job2.pdf"), folder.file("job3.pdf")};
    for (const std::string &line : run_jobs(report, database, pdfs, [&](size_t job) {
             if (job == 2)
                 std::ofstream(report, std::ios::binary | std::ios::trunc) << changed;
         }))
        EXPECT_EQ(line.find("KVX-"), std::string::npos) << line;
    const std::string fresh = folder.file("job0.pdf");
    run_jobs(report, database, {fresh});

    const std::string first = pdf_without_dates(pdfs[0]);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(pdf_without_dates(pdfs[1]) == first);
    EXPECT_TRUE(pdf_without_dates(pdfs[2]) == pdf_without_dates(fresh));
    EXPECT_FALSE(pdf_without_dates(pdfs[2]) == first);
    // LEWIS1's pay (salary 3,881.47, bonus 689.77) as each formula gives it.
    const std::regex old_pay("LEWIS1 +3,881\\.47 +689\\.77 +4,571\\.24"), new_pay("LEWIS1 +3,881\\.47 +689\\.77 +5,571\\.24");
    const std::string before = run_command("pdftotext -layout '" + pdfs[1] + "' -", &status);
    const std::string after = run_command("pdftotext -layout '" + pdfs[2] + "' -", &status);
    EXPECT_TRUE(std::regex_search(before, old_pay)) << before;
    EXPECT_TRUE(std::regex_search(after, new_pay)) << after;
}

// Each report file a server has read keeps the layout its first job ordered: two reports
// whose salary fields stand apart, run in turn, each write what a fresh server writes for
// them, and the first file given the second's layout between jobs writes the second's pages.
TEST(Runner, TwoReportsInTurnAndALayoutChangedBetweenJobsWriteWhatAFreshServerWrites)
{
    TemporaryFolder folder("cardovix_layouts");
    const std::string database = folder.file("demo.db"), first = folder.file("a.rex"), second = folder.file("b.rex");
    std::string sample;
    ASSERT_TRUE(demo_files(database, first, &sample));
    std::string moved = sample;
    const std::string field = "NAME             = <<\"F_SALARY\">>";
    const size_t named = moved.find(field);
    ASSERT_NE(named, std::string::npos);
    const size_t at = moved.find("X                = 17203", named);
    ASSERT_NE(at, std::string::npos);
    moved.replace(at, 24, "X                = 15203");
    std::ofstream(second, std::ios::binary) << moved;

    const std::vector<std::string> pdfs = {folder.file("job1.pdf"), folder.file("job2.pdf"), folder.file("job3.pdf"),
                                           folder.file("job4.pdf"), folder.file("job5.pdf")};
    for (const std::string &line : run_jobs({first, second, first, second, first}, database, pdfs, [&](size_t job) {
             if (job == 4)
                 std::ofstream(first, std::ios::binary | std::ios::trunc) << moved;
         }))
        EXPECT_EQ(line.find("KVX-"), std::string::npos) << line;
    const std::string fresh_first = folder.file("frs1.pdf"), fresh_second = folder.file("frs2.pdf");
    std::ofstream(first, std::ios::binary | std::ios::trunc) << sample;
    run_jobs(first, database, {fresh_first});
    run_jobs(second, database, {fresh_second});

    const std::string a = pdf_without_dates(fresh_first), b = pdf_without_dates(fresh_second);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(a == b);
    const std::string expected[] = {a, b, a, b, b};
    for (size_t i = 0; i < pdfs.size(); ++i)
        EXPECT_TRUE(pdf_without_dates(pdfs[i]) == expected[i]) << i;
}

}  // namespace

// A one-page job keeps its paging and data-cache pages in memory, so while it runs its
// temporary directories hold no file of it; a job whose query fails leaves none behind
// either, and the next good job still writes its PDF.
TEST(Runner, AJobThatKeepsItsPagesInMemoryMakesNoTemporaryFile)
{
    TemporaryFolder folder("cardovix_tmpfiles");
    const std::string database = folder.file("demo.db"), report = folder.file("demo.rex");
    std::string sample;
    ASSERT_TRUE(demo_files(database, report, &sample));
    int status = -1;
    run_command("sqlite3 '" + database + "' \"delete from emp where dept_id <> 10 or emp_id > 7045; "
                "delete from dept where dept_id <> 10\" 2>&1", &status);
    ASSERT_EQ(status, 0);
    const std::string empty = folder.file("empty.db");
    run_command("sqlite3 '" + empty + "' 'create table t(x)' 2>&1", &status);
    ASSERT_EQ(status, 0);
    const std::string temporary = folder.file("tmp");
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    const char *saved_tmpdir = getenv("TMPDIR");
    const std::string kept_tmpdir = saved_tmpdir ? saved_tmpdir : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    setenv("TARVEX25_TMP", temporary.c_str(), 1);
    // The files of the run's paging, data cache and output; the definition's record store
    // (in its folder "quendal-def.<pid>....") is the module loader's and lives by its own rules.
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::recursive_directory_iterator(temporary))
            if (e.path().string().find("/quendal-def.") == std::string::npos)
                names.push_back(e.path().filename().string());
        return names;
    };

    server_state state;
    srv_state_init(&state);
    const run_program_services program{prt_report_run, nullptr, nullptr, nullptr};
    state.program = &program;
    srv_use_run_control(&state);
    int pumps = 0;
    std::vector<std::string> seen;
    state.message_pump = [&](server_state *) {
        ++pumps;
        for (const std::string &name : entries())
            if (name.rfind("quendal-run.", 0) != 0 || name.find("-data") != std::string::npos ||
                name.find("-index") != std::string::npos)
                if (std::find(seen.begin(), seen.end(), name) == seen.end())
                    seen.push_back(name);
    };
    const struct {
        std::string userid, pdf;
        bool written;
    } jobs[] = {
        {"scott@" + database, folder.file("good1.pdf"), true},
        {"scott@" + empty, folder.file("failed.pdf"), false},
        {"scott@" + database, folder.file("good2.pdf"), true},
    };
    for (const auto &job : jobs) {
        const std::string args[] = {"report=" + report, "userid=" + job.userid, "destype=file", "desformat=PDF",
                                    "desname=" + job.pdf};
        const char *argv[] = {args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
                              args[4].c_str()};
        EXPECT_EQ(srv_run_request(&state, 5, argv, false), SRV_HANDLED);
        srv_run_events(&state);
        EXPECT_EQ(std::filesystem::exists(job.pdf), job.written) << job.pdf;
        EXPECT_EQ(entries(), std::vector<std::string>{}) << job.pdf;
    }
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(seen, std::vector<std::string>{});
    srv_state_free(&state);
    unsetenv("TARVEX25_TMP");
    if (saved_tmpdir)
        setenv("TMPDIR", kept_tmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

namespace {

// A job's line follows its run, queued or run at once for a waiting caller: while the report
// runs, the status the run reports (the page being formatted) reaches the job, and the job's
// line shows its output finished once the run's output ends.
TEST(Runner, AJobsStatusFollowsItsRunsProgressQueuedOrRunAtOnce)
{
    TemporaryFolder folder("cardovix_progress");
    const std::string database = folder.file("demo.db"), report = folder.file("demo.rex");
    std::string sample;
    ASSERT_TRUE(demo_files(database, report, &sample));
    for (const bool waits : {false, true}) {
        SCOPED_TRACE(waits ? "run at once" : "queued");
        server_state state;
        srv_state_init(&state);
        const run_program_services program{prt_report_run, nullptr, nullptr, nullptr};
        state.program = &program;
        srv_use_run_control(&state);
        std::vector<int32_t> pages;
        state.message_pump = [&](server_state *s) {
            const server_job *job = srv_current_job(s);
            if (job && job->state == SRV_JOB_RUNNING && job->progress > 0 &&
                (pages.empty() || pages.back() != job->progress))
                pages.push_back(job->progress);
        };
        const std::string args[] = {"report=" + report, "userid=scott@" + database, "destype=file",
                                    "desformat=PDF", "desname=" + folder.file(waits ? "now.pdf" : "queued.pdf")};
        const char *argv[] = {args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(), args[4].c_str()};
        ASSERT_EQ(srv_run_request(&state, 5, argv, waits), SRV_HANDLED);
        srv_run_events(&state);
        // The demo report has four pages.
        EXPECT_EQ(pages, (std::vector<int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(state.sync_job.state, waits ? SRV_JOB_SHOWN : SRV_JOB_WAITING);
        EXPECT_EQ(count_lines(state, "KVX-"), 0);
        EXPECT_EQ(count_lines(state, "Job demo ended"), 1);
        srv_state_free(&state);
    }
}

}  // namespace

namespace {

// What a synchronous job's run had before the server's callbacks went in front of them: each
// is called with its own data word, and the run has the server state back afterwards.
struct Kept {
    int pumps = 0, statuses = 0, ends = 0;
    int32_t pump_answer = 0;
    int32_t last_code = 0;
    void *seen_data = nullptr;
};
Kept kept;
int32_t kept_pump(run_context *rc)
{
    ++kept.pumps;
    kept.seen_data = rc->cancel_data;
    return kept.pump_answer;
}
void kept_status(run_context *rc, int32_t code, int32_t)
{
    ++kept.statuses;
    kept.last_code = code;
    kept.seen_data = rc->cancel_data;
}
void kept_end(run_context *rc)
{
    ++kept.ends;
    kept.seen_data = rc->cancel_data;
}

TEST(Runner, TheChainedCallbacksCallTheRunsOwnWithTheirDataAndThenTheServers)
{
    server_state state;
    srv_state_init(&state);
    state.sync_job_running = true;
    state.sync_job.state = SRV_JOB_RUNNING;
    int data = 0;
    state.kept_activity = {kept_pump, &data, kept_status, kept_end};
    auto rc = std::make_unique<run_context>();
    rc->cancel_data = &state;
    rc->cancel_check = srv_chain_pump;
    rc->progress = srv_chain_status;
    rc->finish = srv_chain_end;
    int server_pumps = 0;
    state.message_pump = [&](server_state *) { ++server_pumps; };

    EXPECT_EQ(rc->cancel_check(rc.get()), 0);
    EXPECT_EQ(kept.seen_data, &data);
    EXPECT_EQ(rc->cancel_data, &state);
    // The run's own pump stopping the run decides, and the server's cancel does too.
    kept.pump_answer = 7;
    EXPECT_EQ(rc->cancel_check(rc.get()), 7);
    kept.pump_answer = 0;
    state.cancel_request = 2;
    EXPECT_EQ(rc->cancel_check(rc.get()), SRV_MSG_CANCELLED);
    state.cancel_request = 0;
    EXPECT_EQ(kept.pumps, 3);
    EXPECT_EQ(server_pumps, 3);

    kept.seen_data = nullptr;
    rc->progress(rc.get(), 3, 0);
    EXPECT_EQ(kept.last_code, 3);
    EXPECT_EQ(kept.seen_data, &data);
    EXPECT_EQ(state.sync_job.progress, 3);

    kept.seen_data = nullptr;
    rc->finish(rc.get());
    EXPECT_EQ(kept.ends, 1);
    EXPECT_EQ(kept.seen_data, &data);
    EXPECT_EQ(state.sync_job.state, SRV_JOB_SHOWN);
    EXPECT_EQ(state.sync_job.progress, 0);
    // After the end of its output the run reports to nobody.
    EXPECT_EQ(rc->cancel_check, nullptr);
    EXPECT_EQ(rc->progress, nullptr);
    EXPECT_EQ(rc->finish, nullptr);
    EXPECT_EQ(rc->cancel_data, nullptr);
    EXPECT_EQ(state.kept_activity.pump, nullptr);
    srv_state_free(&state);
}

}  // namespace

namespace {

// An arriving request is parsed against the keywords its run reads: one the run would refuse
// is refused at once with 159, logged and answered, and nothing is queued; one the run takes is
// queued with its arguments as given. The one keyword list serves every request, so a keyword
// of one request is no "given twice" for the next, and a refused request's server keyword is
// not followed. The run's own start agrees on every case.
TEST(Runner, ARequestItsRunWouldRefuseIsRefusedOnArrival)
{
    TemporaryFolder folder("cardovix_check");
    server_state state;
    srv_state_init(&state);
    state.journal_file = folder.file("cardovix.queue");
    srv_use_run_control(&state);
    std::vector<std::pair<int32_t, std::string>> answers;
    state.answer = [&](int32_t n, const std::string &text) { answers.emplace_back(n, text); };
    struct Case {
        std::vector<std::string> args;
        bool taken;
    };
    const Case cases[] = {
        {{"report=r", "userid=u@db", "copies=abc", "exitwhenempty=yes"}, false},
        {{"report=r", "userid=u@db", "copies=2", "p_dept=10"}, true},
        {{"copies=abc", "report=r", "userid=u@db"}, false},
        {{"report=r", "userid=u@db", "copies=3", "p_dept=20"}, true},
        {{"report=r", "userid=u@db", "destype=nowhere"}, false},
        {{"report=r", "userid=u@db", "orientation=sideways"}, false},
        {{"report=r", "userid=u@db", "destype=file", "DESTYPE=printer"}, false},
        {{"report=r", "userid=u@db", "copies=99999999999"}, false},
        {{"report=r", "userid=u@db", "desname=it's (a), b=c 'd'", "destype=FILE", "orientation=landscape"}, true},
        {{"report=r", "userid=u@db", "desformat=?"}, false},
    };
    size_t queued = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        std::vector<const char *> argv;
        for (const std::string &a : c.args)
            argv.push_back(a.c_str());
        answers.clear();
        const size_t lines = state.log.size();
        const int32_t posts = state.timer_posts;
        EXPECT_EQ(srv_run_request(&state, static_cast<int32_t>(argv.size()), argv.data(), false),
                  c.taken ? SRV_HANDLED : SRV_FAILED);
        if (c.taken) {
            ASSERT_EQ(state.queue.size(), ++queued);
            EXPECT_EQ(state.queue.back()->args, c.args);
            EXPECT_TRUE(answers.empty());
        } else {
            EXPECT_EQ(state.queue.size(), queued);
            EXPECT_EQ(state.timer_posts, posts);
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].first, SRV_MSG_BAD_REQUEST);
            EXPECT_EQ(answers[0].second, "KVX-0159: " + srv_message(SRV_MSG_BAD_REQUEST));
            ASSERT_EQ(state.log.size(), lines + 1);
            EXPECT_NE(state.log.back().find("KVX-0159: "), std::string::npos);
        }
        // What the job's run would make of the same arguments.
        std::vector<char *> run_argv{const_cast<char *>("cardovix")};
        for (const std::string &a : c.args)
            run_argv.push_back(const_cast<char *>(a.c_str()));
        run_argv.push_back(nullptr);
        run_context *rc = nullptr;
        EXPECT_EQ(run_init(nullptr, nullptr, RUN_TYPE_SERVER, 1, nullptr, 0, static_cast<int32_t>(run_argv.size() - 1),
                           run_argv.data(), &rc) != 0,
                  c.taken);
        run_cleanup(rc, nullptr, 0);
    }
    // A refused request asks nothing of the server.
    EXPECT_FALSE(state.exit_when_empty);
    // Only the jobs taken are in the journal.
    server_state again;
    srv_state_init(&again);
    again.journal_file = state.journal_file;
    EXPECT_EQ(srv_journal_recover(&again), 0);
    EXPECT_EQ(again.queue.size(), queued);
    srv_state_free(&again);
    srv_state_free(&state);
}

// A background submission whose command file holds a value the run refuses is refused when it
// arrives, and its file is gone; a good one is queued.
TEST(Runner, ASubmissionWithABadValueInItsCommandFileIsRefusedOnArrival)
{
    TemporaryFolder folder("cardovix_check_file");
    setenv("TARVEX25_TMP", folder.str().c_str(), 1);
    server_state state;
    srv_state_init(&state);
    srv_use_run_control(&state);
    std::vector<int32_t> answers;
    state.answer = [&](int32_t n, const std::string &) { answers.push_back(n); };
    srv_submission submission;
    submission.report = "/home/u/emp.rdf";
    submission.destype = "file";
    submission.desname = "x' desname='other.pdf";
    submission.desformat = "PDF";
    submission.orientation = "portrait";
    submission.onsuccess = "Commit";
    submission.onfailure = "Rollback";
    submission.user_params = {{"P_NAME", "O'Brien"}};
    const auto start = [&](const std::vector<std::string> &args) {
        std::vector<const char *> argv;
        for (const std::string &a : args)
            argv.push_back(a.c_str());
        return srv_run_request(&state, static_cast<int32_t>(argv.size()), argv.data(), false);
    };
    for (const char *copies : {"abc", "2"}) {
        SCOPED_TRACE(copies);
        submission.copies = copies;
        answers.clear();
        const bool good = copies[0] != 'a';
        EXPECT_EQ(rsvc_submit_background_run(submission, "u@db", start), good ? SRV_HANDLED : SRV_FAILED);
        EXPECT_EQ(answers, good ? std::vector<int32_t>{} : std::vector<int32_t>{SRV_MSG_BAD_REQUEST});
        EXPECT_EQ(state.queue.size(), good ? 1u : 0u);
        EXPECT_TRUE(std::filesystem::is_empty(folder.str()));
    }
    srv_state_free(&state);
    unsetenv("TARVEX25_TMP");
}

}  // namespace
