// The runner as engines of a report server on loopback: four engines take the queued runs of
// the sample report on SQLite; every output comes back through the client as a PDF that qpdf
// accepts and whose text holds the rows sqlite3 returns.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "db.h"
#include "mospren.h"
#include "names_file.h"
#include "postgres_objects.h"
#include "postgres_server.h"
#include "run_command.h"
#include "run_fixture.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "wait_until.h"

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the test server says of a job whose engine was lost.
const char kLostEngine[] = "The report engine that ran the job ended before the job did.";

// A process's state letter in /proc (R, S, T stopped, Z ended), 0 once it is gone.
char process_state(pid_t pid)
{
    const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    const size_t at = stat.rfind(')');
    return at == std::string::npos || at + 2 >= stat.size() ? 0 : stat[at + 2];
}

bool alive(pid_t pid)
{
    const char state = process_state(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

// A program run through the shell in the background; the test waits for its end.
struct background_run {
    pid_t pid = -1;
    explicit background_run(const std::string &command)
    {
        pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    // Its exit status, or -1 when it has not ended within `seconds`.
    int end(int seconds)
    {
        int status = -1;
        if (!wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds))
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~background_run()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct test_server {
    TemporaryFolder folder{"mospren-engines"};
    pid_t pid = -1;
    int port = 0;

    // `silence`: the seconds an engine may say nothing in a job before the server stops it;
    // `idle`: the seconds an engine may wait for a job before the server ends it.
    bool start(int engines, int slots = 192, int silence = 600, int idle = 30)
    {
        setenv("YM25", folder.str().c_str(), 1);
        pid = fork();
        if (pid == 0) {
            // A process group of its own, so that a stopped server is never hung up by the
            // kernel when the group of the test loses its parent (the shell that started it);
            // out of the group, it hears the test's end from the kernel instead.
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execl(REPORT_SERVER, REPORT_SERVER, "srv", folder.str().c_str(), BRISOLT, std::to_string(engines).c_str(),
                  std::to_string(slots).c_str(), std::to_string(silence).c_str(), std::to_string(idle).c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = read_all(folder.file("port"));
            if (!text.empty()) {
                port = std::stoi(text);
                const std::string names = "srv=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(port) + "))";
                use_system_names(names);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~test_server()
    {
        if (pid > 0) {
            kill(pid, SIGCONT);
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The engines the server started, in order, from its engines file.
std::vector<pid_t> started_engines(const test_server &server)
{
    std::vector<pid_t> pids;
    std::ifstream in(server.folder.file("engines"));
    for (pid_t pid = 0; in >> pid;)
        pids.push_back(pid);
    return pids;
}

// The state the server's jobs file gives a job ("3", "5 <text>" ...), empty when it has none.
std::string job_line(const test_server &server, int32_t job)
{
    const std::string jobs = read_all(server.folder.file("jobs"));
    const std::string head = std::to_string(job) + " ";
    for (size_t at = 0, end; (end = jobs.find('\n', at)) != std::string::npos; at = end + 1)
        if (jobs.compare(at, head.size(), head) == 0)
            return jobs.substr(at + head.size(), end - at - head.size());
    return std::string();
}

// A test server with its engines and a connected client.
struct engines_run {
    test_server server;
    std::string db;
    yulct_context *client = nullptr;
    int32_t slot = -1;

    // `config`: the server configuration file's text, when there is one.
    bool start(int engines, const std::string &config = std::string(), int slots = 192, int silence = 600,
               int idle = 30)
    {
        db = server.folder.file("demo.db");
        int status = -1;
        run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
        if (status != 0)
            return false;
        if (!config.empty()) {
            mkdir(server.folder.file("server").c_str(), 0700);
            std::ofstream(server.folder.file("server/srv.zqn")) << config;
        }
        if (!server.start(engines, slots, silence, idle))
            return false;
        yulct_create_parameters p;
        p.flags = 1;
        return yulctcr_Create(&p, &client) == 0 && yulctco_Connect(client, "srv", &slot) == 0;
    }
    std::string line(const std::string &userid = std::string()) const
    {
        return "report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex userid=" +
               (userid.empty() ? "scott@" + db : userid) + " desformat=pdf destype=cache batch=yes";
    }
    int32_t submit(const std::string &text)
    {
        int32_t job = 0;
        EXPECT_EQ(yulctra_RunReportAsync(client, slot, text.c_str(), &job), 0u);
        return job;
    }
    // The job's final status (4, 5 or 7 cancelled), with its text; 0 when the time ran out.
    int32_t wait(int32_t job, std::string *text, int seconds = 120)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int32_t job_status = 0;
            const yulct_status_value *value = nullptr;
            if (yulctju_JobUpdate(client, slot, job, &job_status, &value) != 0)
                return 0;
            if (job_status == 4 || job_status == 5 || job_status == 7) {
                if (text)
                    *text = value->text ? value->text : "";
                return job_status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // Fetches a finished job's output and checks it with qpdf; its page text.
    std::string fetch(int32_t job)
    {
        const std::string local = server.folder.file("job" + std::to_string(job) + ".pdf");
        EXPECT_EQ(yulctgo_GetOutput(client, slot, job, local.c_str(), 1), 0u);
        int status = -1;
        const std::string check = run_command("qpdf --check '" + local + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        return run_command("pdftotext '" + local + "' -");
    }
    int32_t stop()
    {
        int32_t done = 0;
        EXPECT_EQ(yulctdd_ShutdownDaemon(client, slot, 0, &done), 0u);
        yulctde_Destroy(client);
        client = nullptr;
        int status = -1;
        waitpid(server.pid, &status, 0);
        server.pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~engines_run()
    {
        yulctde_Destroy(client);
    }
};

// Four engines take 39 queued runs and a synchronous one for USERID; every PDF passes qpdf and
// shows each of `rows` (one per line).
void run_forty_jobs(const std::string &userid, const std::string &rows)
{
    engines_run run;
    ASSERT_TRUE(run.start(4));
    const std::string line = run.line(userid);
    std::vector<int32_t> jobs;
    for (int i = 0; i < 39; ++i)
        jobs.push_back(run.submit(line));
    // A synchronous run is answered when its engine reports the end.
    int32_t sync_job = 0;
    const yulct_status_value *result = nullptr;
    ASSERT_EQ(yulctrs_RunReportSync(run.client, run.slot, line.c_str(), &sync_job, &result), 0u);
    EXPECT_EQ(result->tag, 4) << (result->text ? result->text : "");
    jobs.push_back(sync_job);
    ASSERT_FALSE(rows.empty());
    for (int32_t job : jobs) {
        std::string text;
        ASSERT_EQ(run.wait(job, &text), 4) << text;
        const std::string pages = run.fetch(job);
        for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(pages.find(rows.substr(at, end - at)), std::string::npos) << rows.substr(at, end - at);
    }
    EXPECT_EQ(run.stop(), 0);
}

TEST(Engines, FourEnginesRunFortyQueuedReportsIntoPdfs)
{
    TemporaryFolder folder{"mospren-rows"};
    const std::string db = folder.file("demo.db");
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    run_forty_jobs("scott@" + db, run_command("sqlite3 '" + db + "' \"select name from dept order by dept_id\""));
}

// Runs SQL through the test cluster as its owner; what psql prints.
std::string psql(const std::string &sql, bool rows = false)
{
    int status = -1;
    const std::string out = run_command(std::string("psql -X -q ") + (rows ? "-At " : "") + "-v ON_ERROR_STOP=1 \"" +
                                            test_postgres() + "\" -c \"" + sql + "\" 2>&1",
                                        &status);
    EXPECT_EQ(status, 0) << sql << ": " << out;
    return out;
}

// A database user's name for this run: the test server may be shared with a copy of the suite
// from another build tree, whose users are its own.
std::string run_user(const std::string &stem)
{
    return stem + "_" + std::to_string(getpid());
}

// A user whose department is named after the database session that reads it.
void make_session_user(const std::string &user)
{
    psql("DROP SCHEMA IF EXISTS " + user + " CASCADE");
    psql("DROP ROLE IF EXISTS " + user);
    psql("CREATE ROLE " + user + " LOGIN");
    psql("CREATE SCHEMA AUTHORIZATION " + user);
    psql("CREATE VIEW " + user + ".dept AS SELECT 10 AS dept_id, ('P' || pg_backend_pid())::varchar(14) AS name, "
         "'HERE'::varchar(13) AS location");
    psql("CREATE TABLE " + user + ".emp (emp_id integer, name varchar(10), job varchar(9), dept_id integer, "
         "salary numeric(8, 2), bonus numeric(8, 2))");
    psql("INSERT INTO " + user + ".emp VALUES (7001, 'ADAMS1', 'ANALYST', 10, 3000.00, null)");
    psql("GRANT SELECT ON ALL TABLES IN SCHEMA " + user + " TO " + user);
}

std::string session_mark(const std::string &pages)
{
    std::smatch found;
    return std::regex_search(pages, found, std::regex("P[0-9]+")) ? found.str() : std::string();
}

TEST(Engines, FourEnginesRunFortyQueuedReportsOnPostgreSql)
{
    ASSERT_NE(test_postgres(), nullptr);
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, (std::string("quendal@pg:") + test_postgres()).c_str(), -1, nullptr, 0, 0), 0);
    upilof(&lda);
    // The demo tables in a schema of their own user (this run's own, so that a copy of the suite
    // from another build tree on the same server keeps its own), loaded by psql from the demo's SQL.
    PostgresObjects made(test_postgres());
    const std::string user = made.role(run_user("mospren_demo"));
    made.schema(user);
    psql("DROP SCHEMA IF EXISTS " + user + " CASCADE");
    psql("DROP ROLE IF EXISTS " + user);
    psql("CREATE ROLE " + user + " LOGIN");
    psql("CREATE SCHEMA AUTHORIZATION " + user);
    int status = -1;
    const std::string load = run_command("PGOPTIONS='-c search_path=" + user + "' psql -X -q -v ON_ERROR_STOP=1 \"" +
                                             std::string(test_postgres()) + "\" -f '" + QUENDAL_SOURCE_DIR +
                                             "/samples/demo.sql' 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << load;
    psql("GRANT SELECT ON ALL TABLES IN SCHEMA " + user + " TO " + user);
    run_forty_jobs("\"" + user + "@pg:" + std::string(test_postgres()) + "\"",
                   psql("SELECT name FROM " + user + ".dept ORDER BY dept_id", true));
}

TEST(Engines, OneUsersJobsOnPostgreSqlKeepTheirSession)
{
    ASSERT_NE(test_postgres(), nullptr);
    // The interface's own objects exist before the new users log on.
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, (std::string("quendal@pg:") + test_postgres()).c_str(), -1, nullptr, 0, 0), 0);
    upilof(&lda);
    PostgresObjects made(test_postgres());
    const std::string user_a = made.role(run_user("mospren_a")), user_b = made.role(run_user("mospren_b"));
    made.schema(user_a);
    made.schema(user_b);
    make_session_user(user_a);
    make_session_user(user_b);
    engines_run run;
    ASSERT_TRUE(run.start(1));
    const std::string a = "\"" + user_a + "@pg:" + std::string(test_postgres()) + "\"";
    const std::string b = "\"" + user_b + "@pg:" + std::string(test_postgres()) + "\"";
    const int32_t jobs[] = {run.submit(run.line(a)), run.submit(run.line(a)), run.submit(run.line(b))};
    std::string marks[3];
    const std::string names = psql("SELECT name FROM " + user_a + ".emp", true);
    for (int i = 0; i < 3; ++i) {
        std::string text;
        ASSERT_EQ(run.wait(jobs[i], &text), 4) << text;
        const std::string pages = run.fetch(jobs[i]);
        EXPECT_NE(pages.find(names.substr(0, names.size() - 1)), std::string::npos) << pages;
        marks[i] = session_mark(pages);
        EXPECT_FALSE(marks[i].empty()) << pages;
    }
    // The same USERID keeps its backend after the rollback; another user gets another one.
    EXPECT_EQ(marks[0], marks[1]);
    EXPECT_NE(marks[1], marks[2]);
    EXPECT_EQ(run.stop(), 0);
}

// Client processes that queue runs together; connections past the server's slots wait.
TEST(Engines, ManyClientsShareFourEnginesWithinTheSlots)
{
    engines_run run;
    // Engines of a life of 200: four of them take all 512 runs.
    ASSERT_TRUE(run.start(4, "englife=0\n", 8));
    // The engines take their slots first, or clients holding every slot would wait for them.
    const char *machine = nullptr;
    uint32_t counters[7] = {}, counter8 = 0;
    yulct_date date;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        ASSERT_EQ(yulctdu_DaemonUpdate(run.client, run.slot, &machine, counters, &counter8, &date), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (counters[1] < 4 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(counters[1], 4u);
    constexpr int kClients = 64, kRuns = 8;
    std::vector<pid_t> clients;
    for (int n = 0; n < kClients; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(600);
            yulct_create_parameters p;
            p.flags = 1;
            yulct_context *c = nullptr;
            int32_t slot = -1;
            if (yulctcr_Create(&p, &c) || yulctco_Connect(c, "srv", &slot))
                _exit(2);
            std::vector<int32_t> mine;
            for (int i = 0; i < kRuns; ++i) {
                int32_t job = 0;
                if (yulctra_RunReportAsync(c, slot, run.line().c_str(), &job))
                    _exit(3);
                mine.push_back(job);
            }
            for (int32_t job : mine) {
                int32_t status = 0;
                const yulct_status_value *value = nullptr;
                const bool ended = wait_until(
                    [&] {
                        if (yulctju_JobUpdate(c, slot, job, &status, &value))
                            _exit(4);
                        return status == 4 || status == 5;
                    },
                    300, 50);
                if (!ended) {
                    std::fprintf(stderr, "client %d: job %d never ended (status %d)\n", n, job, status);
                    _exit(6);
                }
                const std::string local = run.server.folder.file("c" + std::to_string(n) + "-" + std::to_string(job) + ".pdf");
                if (status != 4 || yulctgo_GetOutput(c, slot, job, local.c_str(), 1))
                    _exit(5);
            }
            yulctdi_Disconnect(c, slot);
            yulctde_Destroy(c);
            _exit(0);
        }
        clients.push_back(pid);
    }
    for (pid_t pid : clients) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    int outputs = 0;
    for (int n = 0; n < kClients; ++n)
        for (int job = 1; job <= kClients * kRuns; ++job) {
            const std::string local = run.server.folder.file("c" + std::to_string(n) + "-" + std::to_string(job) + ".pdf");
            if (access(local.c_str(), F_OK) != 0)
                continue;
            ++outputs;
            int status = -1;
            run_command("qpdf --check '" + local + "' >/dev/null 2>&1", &status);
            EXPECT_EQ(status, 0) << local;
        }
    EXPECT_EQ(outputs, kClients * kRuns);
    ASSERT_EQ(yulctdu_DaemonUpdate(run.client, run.slot, &machine, counters, &counter8, &date), 0u);
    EXPECT_LE(counters[2], 8u) << "connections at most";
    EXPECT_EQ(run.stop(), 0);
}

// Without englife an engine ends after 50 jobs; englife=0 gives it 200.
TEST(Engines, AnEngineEndsAfterItsLife)
{
    const struct {
        const char *config;
        int life;
    } rows[] = {{"", 50}, {"englife=0\n", 200}};
    for (const auto &r : rows) {
        engines_run run;
        ASSERT_TRUE(run.start(1, r.config));
        std::vector<int32_t> jobs;
        for (int i = 0; i <= r.life; ++i)
            jobs.push_back(run.submit(run.line()));
        for (int i = 0; i < r.life; ++i)
            ASSERT_EQ(run.wait(jobs[i], nullptr), 4) << r.config << i;
        // The next one is run by a fresh engine once the first has ended.
        std::string text;
        EXPECT_EQ(run.wait(jobs[r.life], &text), 4) << r.config << text;
        const std::vector<pid_t> engines = started_engines(run.server);
        ASSERT_EQ(engines.size(), 2u) << r.config;
        EXPECT_TRUE(wait_until([&] { return !alive(engines[0]); }, 60)) << r.config;
        EXPECT_TRUE(alive(engines[1])) << r.config;
        EXPECT_EQ(run.stop(), 0);
    }
}

// RUN_REPORT with SERVER= from a run of the runner: the report runs on the test server's engine
// and its output comes back to the local file; the job ids a server refuses a line with give
// their messages.
TEST(Engines, RunReportWithServerRunsOnTheServer)
{
    engines_run run;
    ASSERT_TRUE(run.start(1));
    run_set_client_services(rsc_report_client_services());
    {
        const std::string caller = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
        InitRun here({"report=" + caller, "userid=scott@" + run.db, "batch=yes"});
        ASSERT_EQ(here.ready, 1) << here.joined();
        const std::string local = run.server.folder.file("here.pdf");
        auto call = [&](const std::string &words) {
            std::string line = "report=" + caller + " userid=scott@" + run.db + " server=srv desformat=pdf " + words;
            char *text = line.data();
            here.drain();
            return rsvc_run_report_builtin(here.rc, &text, 0);
        };
        ASSERT_EQ(call("destype=localfile desname=" + local), 0) << here.joined();
        int status = -1;
        const std::string check = run_command("qpdf --check '" + local + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        const std::string rows = run_command("sqlite3 '" + run.db + "' \"select name from dept order by dept_id\"");
        const std::string pages = run_command("pdftotext '" + local + "' -");
        for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(pages.find(rows.substr(at, end - at)), std::string::npos) << rows.substr(at, end - at);
        const struct {
            int32_t job, message;
        } refused[] = {{1, 176}, {3, 159}, {7, 177}};
        for (const auto &r : refused) {
            EXPECT_NE(call("destype=localfile desname=" + local + " jobname=refuse-" + std::to_string(r.job)), 0);
            EXPECT_EQ(here.rc->last_message_number, r.message) << "job id -" << r.job << ": " << here.joined();
        }
    }
    run_set_client_services(nullptr);
    EXPECT_EQ(run.stop(), 0);
}

// A file destination gets an output name in the server's cache only when the run option MODULE
// is set; its keyword text is also the report's other name, so MODULE= names the report too.
TEST(Engines, AFileDestinationHasAnOutputNameOnlyWithModule)
{
    engines_run run;
    ASSERT_TRUE(run.start(1));
    const struct {
        const char *keyword;
        bool named;
    } rows[] = {{"report", false}, {"module", true}};
    for (const auto &r : rows) {
        const std::string pdf = run.server.folder.file(r.named ? "named.pdf" : "plain.pdf");
        const std::string line = std::string(r.keyword) + "=" + QUENDAL_SOURCE_DIR + "/samples/demo.rex userid=scott@" +
                                 run.db + " desformat=pdf destype=file desname=" + pdf + " batch=yes";
        const int32_t job = run.submit(line);
        std::string text;
        ASSERT_EQ(run.wait(job, &text), 4) << text;
        int status = -1;
        run_command("qpdf --check '" + pdf + "' >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << pdf;
        int32_t kind = 0;
        const char *name = nullptr;
        ASSERT_EQ(yulctgr_GetRemoteFileName(run.client, run.slot, job, &kind, &name), 0u);
        const std::string made = name ? name : "";
        if (r.named) {
            EXPECT_TRUE(std::regex_match(made, std::regex("[0-9]{8}\\.pdf"))) << made;
            EXPECT_EQ(access(run.server.folder.file("server/cache/" + made).c_str(), F_OK), 0) << made;
        } else {
            EXPECT_EQ(made, "");
        }
    }
    EXPECT_EQ(run.stop(), 0);
}

TEST(Engines, ACancelledJobEndsWith99AndTheNextJobRuns)
{
    engines_run run;
    ASSERT_TRUE(run.start(1));
    const int32_t first = run.submit(run.line());
    int32_t result = 1;
    ASSERT_EQ(yulctkj_KillJob(run.client, run.slot, first, &result), 0u);
    EXPECT_EQ(result, 0);
    const int32_t second = run.submit(run.line());
    std::string text;
    EXPECT_EQ(run.wait(first, &text), 7) << text;
    EXPECT_EQ(run.wait(second, &text), 4) << text;
    EXPECT_EQ(run.stop(), 0);
}

// An engine killed while jobs run: the one job it held fails saying so (running it again
// could do twice what it did), every other job finishes, and a fresh engine takes its place.
TEST(Engines, AKilledEnginesJobFailsAndAFreshEngineTakesItsPlace)
{
    engines_run run;
    ASSERT_TRUE(run.start(2));
    std::vector<int32_t> jobs;
    for (int i = 0; i < 8; ++i)
        jobs.push_back(run.submit(run.line()));
    // Both engines are connected, so the victim is one that took jobs.
    ASSERT_TRUE(wait_until(
        [&] {
            const char *machine = nullptr;
            uint32_t counters[7] = {}, counter8 = 0;
            yulct_date date;
            return yulctdu_DaemonUpdate(run.client, run.slot, &machine, counters, &counter8, &date) == 0 &&
                   counters[1] == 2;
        },
        60));
    const pid_t victim = started_engines(run.server).at(0);
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    int failed = 0;
    for (int32_t job : jobs) {
        std::string text;
        const int32_t status = run.wait(job, &text);
        if (status == 5) {
            ++failed;
            EXPECT_EQ(text, kLostEngine) << job;
            continue;
        }
        EXPECT_EQ(status, 4) << job << ": " << text;
        run.fetch(job);
    }
    EXPECT_LE(failed, 1);
    std::string text;
    EXPECT_EQ(run.wait(run.submit(run.line()), &text), 4) << text;
    EXPECT_EQ(started_engines(run.server).size(), 3u);
    EXPECT_EQ(run.stop(), 0);
}


// The web gateway's command line, a synchronous run on the test server into a local PDF:
// its exit status is the shell's word for it; its messages go to `errors`.
std::string gateway_run(const engines_run &run, const std::string &pdf, const std::string &errors)
{
    return "'" + std::string(SARKWELL) + "' report=" + QUENDAL_SOURCE_DIR + "/samples/demo.rex userid=scott@" +
           run.db + " server=srv desformat=pdf destype=localfile desname='" + pdf + "' errfile='" + errors + "'";
}

// An engine that dies holding a synchronous job (killed), or stops answering in it (stopped,
// and taken as lost once the server's silence deadline passes): the gateway's caller hears
// the job fail with the server's reason, the server's jobs file shows it failed, and the
// next run is served by a fresh engine.
TEST(Engines, AnEngineLostInAJobFailsItsCallerAndIsReplaced)
{
    for (const bool killed : {true, false}) {
        engines_run run;
        ASSERT_TRUE(run.start(1, std::string(), 192, killed ? 600 : 3));
        const std::string first = run.server.folder.file("first.pdf");
        int status = -1;
        run_command(gateway_run(run, first, run.server.folder.file("first.err")), &status);
        ASSERT_EQ(status, 0) << read_all(run.server.folder.file("first.err"));
        // The engine now waits for its next command; stopped there, it takes the next job and
        // never answers.
        const pid_t engine = started_engines(run.server).at(0);
        ASSERT_EQ(kill(engine, SIGSTOP), 0);
        ASSERT_TRUE(wait_until([&] { return process_state(engine) == 'T'; }, 30));
        const std::string errors = run.server.folder.file("lost.err");
        background_run caller(gateway_run(run, run.server.folder.file("lost.pdf"), errors));
        ASSERT_TRUE(wait_until([&] { return job_line(run.server, 2) == "3 "; }, 60)) << job_line(run.server, 2);
        if (killed) {
            ASSERT_EQ(kill(engine, SIGKILL), 0);
        }
        EXPECT_EQ(caller.end(120), 3) << killed;
        const std::string said = read_all(errors);
        EXPECT_EQ(said.rfind("KVX-0177", 0), 0u) << said;
        EXPECT_NE(said.find(kLostEngine), std::string::npos) << said;
        EXPECT_EQ(job_line(run.server, 2), std::string("5 ") + kLostEngine);
        EXPECT_NE(access(run.server.folder.file("lost.pdf").c_str(), F_OK), 0);
        // A fresh engine serves the next run.
        const std::string next = run.server.folder.file("next.pdf");
        run_command(gateway_run(run, next, run.server.folder.file("next.err")), &status);
        EXPECT_EQ(status, 0) << read_all(run.server.folder.file("next.err"));
        int check = -1;
        run_command("qpdf --check '" + next + "' >/dev/null 2>&1", &check);
        EXPECT_EQ(check, 0);
        EXPECT_EQ(job_line(run.server, 3), "4 ");
        EXPECT_EQ(started_engines(run.server).size(), 2u);
        EXPECT_EQ(run.stop(), 0);
    }
}

// A job that reaches the server at the very moment an idle engine's wait runs out (the test
// server holds it for that moment) is run, never failed as lost: the server takes the engine
// out of its idle ones before it tells it to end, and the job goes to the fresh engine. The
// engine never ends on its own wait while its server answers, so it cannot end with a job
// already on its way.
TEST(Engines, AJobSentAsAnIdleEngineEndsIsRunByTheNextEngine)
{
    for (const int engines : {1, 2}) {
        engines_run run;
        ASSERT_TRUE(run.start(engines, std::string(), 192, 600, 2));
        const std::string first = run_command("sqlite3 '" + run.db + "' \"select name from dept order by dept_id limit 1\"");
        ASSERT_FALSE(first.empty());
        std::vector<int32_t> jobs;
        for (int i = 0; i < 3; ++i)
            jobs.push_back(run.submit(run.line() + " jobname=at-idle-end"));
        for (int32_t job : jobs) {
            std::string text;
            ASSERT_EQ(run.wait(job, &text), 4) << engines << " " << text;
            EXPECT_NE(run.fetch(job).find(first.substr(0, first.size() - 1)), std::string::npos) << engines;
        }
        const std::vector<pid_t> started = started_engines(run.server);
        ASSERT_GT(started.size(), static_cast<size_t>(engines)) << engines;
        EXPECT_TRUE(wait_until([&] { return !alive(started[0]); }, 60)) << engines;
        EXPECT_EQ(run.stop(), 0);
    }
}

// A server that stops answering (stopped by a signal) while a synchronous run waits for its
// job frees the caller once the run's deadline passes: the gateway says the server cannot be
// reached. No engine takes the job here, so only the deadline can end the wait.
TEST(Engines, ASynchronousRunOnAStoppedServerEndsAtItsDeadline)
{
    engines_run run;
    ASSERT_TRUE(run.start(0));
    const std::string errors = run.server.folder.file("stopped.err");
    const auto began = std::chrono::steady_clock::now();
    background_run caller(gateway_run(run, run.server.folder.file("stopped.pdf"), errors));
    ASSERT_TRUE(wait_until([&] { return !job_line(run.server, 1).empty(); }, 60));
    ASSERT_EQ(kill(run.server.pid, SIGSTOP), 0);
    EXPECT_EQ(caller.end(180), 3);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    EXPECT_EQ(read_all(errors).rfind("KVX-0178", 0), 0u) << read_all(errors);
    // The test build's deadline is 40 seconds.
    EXPECT_GE(took.count(), 38) << "ended before its deadline";
    kill(run.server.pid, SIGCONT);
    EXPECT_EQ(run.stop(), 0);
}

// An idle engine whose server stops answering ends once its request for a command has waited
// past its deadline, instead of waiting for ever.
TEST(Engines, AnIdleEngineOfAStoppedServerEndsAtItsDeadline)
{
    engines_run run;
    ASSERT_TRUE(run.start(1));
    std::string text;
    ASSERT_EQ(run.wait(run.submit(run.line()), &text), 4) << text;
    const pid_t engine = started_engines(run.server).at(0);
    ASSERT_EQ(kill(run.server.pid, SIGSTOP), 0);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_until([&] { return !alive(engine); }, 180));
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    // The test build's deadline is 40 seconds, counted from the engine's request.
    EXPECT_GE(took.count(), 30) << "ended long before its deadline";
    kill(run.server.pid, SIGCONT);
}
} // namespace

namespace {

// The server is killed with 200 jobs queued. Every call fails at once, the engines end, what
// was handed out before is whole, and after a restart the runs not handed out are submitted
// again: each of the 200 has exactly one output.
TEST(Engines, AKilledServerFailsEveryCallAndItsEnginesEnd)
{
    // The engines become this process's children when their server dies, so their ends are seen.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    constexpr int kJobs = 200;
    engines_run run;
    // Engines of a life of 200, so that the restarted server's two take every run again.
    ASSERT_TRUE(run.start(2, "englife=0\n"));
    std::vector<int32_t> jobs;
    for (int i = 0; i < kJobs; ++i)
        jobs.push_back(run.submit(run.line()));
    ASSERT_EQ(run.wait(jobs[3], nullptr), 4);
    // Outputs go to one file per run, never replaced: a second output of a run would fail.
    auto output = [&](int i) { return run.server.folder.file("run" + std::to_string(i) + ".pdf"); };
    std::vector<bool> handed(kJobs, false);
    for (int i = 0; i < kJobs; ++i) {
        int32_t status = 0;
        const yulct_status_value *value = nullptr;
        ASSERT_EQ(yulctju_JobUpdate(run.client, run.slot, jobs[i], &status, &value), 0u);
        if (status == 4) {
            ASSERT_EQ(yulctgo_GetOutput(run.client, run.slot, jobs[i], output(i).c_str(), 0), 0u) << i;
            handed[i] = true;
        }
    }
    std::vector<pid_t> engines;
    std::ifstream pids(run.server.folder.file("engines"));
    for (pid_t pid; pids >> pid;)
        engines.push_back(pid);
    ASSERT_EQ(engines.size(), 2u);
    ASSERT_EQ(kill(run.server.pid, SIGKILL), 0);
    waitpid(run.server.pid, nullptr, 0);
    run.server.pid = -1;
    const auto start = std::chrono::steady_clock::now();
    int32_t status = 0;
    const yulct_status_value *value = nullptr;
    EXPECT_EQ(yulctju_JobUpdate(run.client, run.slot, 1, &status, &value), YULCT_CALL_FAILED);
    const int unhanded = int(std::find(handed.begin(), handed.end(), false) - handed.begin());
    ASSERT_LT(unhanded, kJobs);
    EXPECT_NE(yulctgo_GetOutput(run.client, run.slot, jobs[unhanded], output(unhanded).c_str(), 0), 0u);
    EXPECT_NE(access(output(unhanded).c_str(), F_OK), 0) << "a failed fetch leaves no file";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The engines hear the closed connection and end as after their last command.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (pid_t pid : engines) {
        int end = -1;
        while (waitpid(pid, &end, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(WIFEXITED(end) && WEXITSTATUS(end) == 0) << "engine " << pid << ": " << end;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    // What was handed out before the kill is whole.
    for (int i = 0; i < kJobs; ++i)
        if (handed[i]) {
            int check = -1;
            run_command("qpdf --check '" + output(i) + "' >/dev/null 2>&1", &check);
            EXPECT_EQ(check, 0) << output(i);
        }
    // A restarted server takes the runs again.
    yulctde_Destroy(run.client);
    run.client = nullptr;
    unlink(run.server.folder.file("port").c_str());
    ASSERT_TRUE(run.server.start(2));
    yulct_create_parameters p;
    p.flags = 1;
    ASSERT_EQ(yulctcr_Create(&p, &run.client), 0u);
    ASSERT_EQ(yulctco_Connect(run.client, "srv", &run.slot), 0u);
    for (int i = 0; i < kJobs; ++i)
        if (!handed[i])
            jobs[i] = run.submit(run.line());
    for (int i = 0; i < kJobs; ++i)
        if (!handed[i]) {
            std::string text;
            ASSERT_EQ(run.wait(jobs[i], &text), 4) << i << ": " << text;
            ASSERT_EQ(yulctgo_GetOutput(run.client, run.slot, jobs[i], output(i).c_str(), 0), 0u) << i;
        }
    for (int i = 0; i < kJobs; ++i) {
        int check = -1;
        run_command("qpdf --check '" + output(i) + "' >/dev/null 2>&1", &check);
        EXPECT_EQ(check, 0) << output(i);
    }
    EXPECT_EQ(run.stop(), 0);
}

TEST(EngineWorker, StatusReportsAreDueByElapsedTime)
{
    struct row {
        eng_stamp a, b;
        bool due;
    } rows[] = {
        {{2026, 12, 29, 12, 0, 58}, {2026, 12, 29, 12, 1, 2}, false},
        {{2026, 12, 29, 12, 0, 58}, {2026, 12, 29, 12, 1, 4}, true},
        {{2026, 12, 29, 12, 0, 10}, {2026, 12, 29, 12, 0, 15}, false},
        {{2026, 12, 29, 12, 0, 10}, {2026, 12, 29, 12, 0, 16}, true},
        {{2026, 12, 31, 23, 59, 58}, {2027, 1, 1, 0, 0, 3}, false},
    };
    for (const row &r : rows)
        EXPECT_EQ(eng_status_due(r.a, r.b), r.due) << int(r.a.minute) << ":" << int(r.a.second);
}

TEST(EngineWorker, CacheFilesAreNeverTakenOverFromAnotherJob)
{
    TemporaryFolder folder{"mospren-cache"};
    const std::string first = eng_make_cache_file(folder.str(), 3, "pdf");
    ASSERT_FALSE(first.empty());
    {
        std::ofstream other(first);
        other << "another job's output";
    }
    // The same job number again (a second engine with the same process-id bits): a new file.
    const std::string second = eng_make_cache_file(folder.str(), 3, "pdf");
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_EQ(read_all(first), "another job's output");
    EXPECT_EQ(read_all(second), "");
    // A planted link in the name's place is not followed.
    const std::string third_name = eng_make_cache_file(folder.str(), 4, "txt");
    unlink(third_name.c_str());
    const std::string target = folder.file("target");
    ASSERT_EQ(symlink(target.c_str(), third_name.c_str()), 0);
    const std::string third = eng_make_cache_file(folder.str(), 4, "txt");
    EXPECT_NE(third, third_name);
    struct stat st;
    EXPECT_NE(stat(target.c_str(), &st), 0);
}

} // namespace
