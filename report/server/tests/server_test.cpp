// Tests of the background report server's queue, run requests, logon reuse, status window
// model and command file, with a stand-in runner in place of a report's run.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <stdexcept>
#include <vector>

#include "server.h"
#include "temporary_folder.h"

namespace {

namespace fs = std::filesystem;

// A stand-in runner: counts logons, rollbacks and logoffs, records each run's job name and
// logon, and lets a test act inside a run through its pump.
struct StandIn {
    int logons = 0, rollbacks = 0, logoffs = 0;
    std::vector<std::string> runs;
    std::vector<int> run_logons;
    std::vector<int> handles;  // logon numbers, addressed through their slot
    int pumps_per_run = 1;
    bool logon_fails = false;

    void install(server_state *state)
    {
        handles.reserve(64);
        state->runner.logon = [this](const std::string &, void **handle) -> int32_t {
            if (logon_fails)
                return SRV_MSG_LOGON_FAILED;
            handles.push_back(++logons);
            *handle = &handles.back();
            return 0;
        };
        state->runner.rollback = [this](void *) {
            ++rollbacks;
            return 0;
        };
        state->runner.logoff = [this](void *) { ++logoffs; };
        state->runner.run = [this](server_state *s, const server_job &job, void *logon) {
            runs.push_back(job.name);
            run_logons.push_back(*static_cast<int *>(logon));
            for (int i = 0; i < pumps_per_run; ++i)
                if (int32_t r = srv_pump(s))
                    return r;
            srv_job_output_end(s);
            return 0;
        };
    }
};

struct Server : ::testing::Test {
    server_state state;
    StandIn runner;
    std::vector<std::pair<int32_t, std::string>> answers;

    void SetUp() override
    {
        srv_state_init(&state);
        state.clock = [] { return std::string("Thu Dec 17 10:00:00 2026\n"); };
        state.answer = [this](int32_t n, const std::string &text) { answers.emplace_back(n, text); };
        runner.install(&state);
    }
    void TearDown() override { srv_state_free(&state); }

    int32_t request(std::vector<std::string> args, bool waits = false)
    {
        std::vector<const char *> argv;
        for (const auto &a : args)
            argv.push_back(a.c_str());
        return srv_run_request(&state, static_cast<int32_t>(argv.size()), argv.data(), waits);
    }
    int count_log(const std::string &start) const
    {
        int n = 0;
        for (const auto &line : state.log)
            n += line.rfind(start, 0) == 0;
        return n;
    }
};

TEST_F(Server, ThreeQueuedRequestsRunInOrderAndQuitWhenEmpty)
{
    EXPECT_EQ(request({"report=/r/one.rdf", "userid=scott/tiger@db"}), SRV_HANDLED);
    EXPECT_EQ(request({"REPORT=c:\\r\\two.rdf", "userid=scott/tiger@db"}), SRV_HANDLED);
    EXPECT_EQ(request({"module=three", "userid=scott/tiger@db", "exitwhenempty=yes"}), SRV_HANDLED);
    ASSERT_EQ(state.queue.size(), 3u);
    EXPECT_EQ(state.queue[1]->name, "two");
    EXPECT_TRUE(runner.runs.empty());
    srv_run_events(&state);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(state.queue.empty());
    EXPECT_TRUE(state.quit);
    // One post per request, one re-post after each job that leaves others waiting.
    EXPECT_EQ(state.timer_posts, 5);
    EXPECT_EQ(count_log("Job one started"), 1);
    EXPECT_EQ(count_log("Job three ended"), 1);
    EXPECT_EQ(count_log("Job "), 6);
}

TEST_F(Server, StaysUpWithoutExitFlagAndRunsALaterRequest)
{
    request({"report=a", "userid=u/p@db"});
    srv_run_events(&state);
    EXPECT_FALSE(state.quit);
    request({"report=b", "userid=u/p@db"});
    srv_run_events(&state);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(state.quit);
}

TEST_F(Server, RejectionsAreLoggedAndAnswered)
{
    struct Case {
        std::vector<std::string> args;
        int32_t message;
    };
    const Case cases[] = {
        {{"userid=u/p@db", "desname=x"}, SRV_MSG_NO_REPORT},
        {{"report=r", "server=rep1", "synchronous=yes"}, SRV_MSG_SERVER_AND_AT_ONCE},
        {{"report=r", "server="}, 178},
        {{"report=r", "novalue"}, SRV_MSG_BAD_REQUEST},
        {{"report=r", "REPORT=s"}, SRV_MSG_BAD_REQUEST},
    };
    for (const auto &c : cases) {
        answers.clear();
        size_t lines = state.log.size();
        EXPECT_EQ(request(c.args), SRV_FAILED);
        ASSERT_EQ(answers.size(), 1u) << c.message;
        EXPECT_EQ(answers[0].first, c.message);
        char prefix[16];
        snprintf(prefix, sizeof prefix, "KVX-%04d: ", c.message);
        EXPECT_EQ(answers[0].second.rfind(prefix, 0), 0u) << answers[0].second;
        ASSERT_EQ(state.log.size(), lines + 1);
        EXPECT_EQ(state.log.back().rfind("Request rejected Thu Dec 17", 0), 0u);
        EXPECT_NE(state.log.back().find(answers[0].second), std::string::npos);
    }
    EXPECT_NE(state.log[2].find("KVX-0178: The report server ?? cannot be reached."), std::string::npos);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.timer_posts, 0);
}

TEST_F(Server, WaitingCallerDuringQueuedRunGets60WhileOthersQueue)
{
    request({"report=long", "userid=u/p@db"});
    bool done = false;
    state.message_pump = [&](server_state *) {
        if (done)
            return;
        done = true;
        request({"report=now", "userid=u/p@db"}, true);
        request({"report=later", "userid=u/p@db"}, false);
    };
    srv_run_events(&state);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, SRV_MSG_JOB_RUNS);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"long", "later"}));
    EXPECT_EQ(count_log("Request rejected"), 1);
}

TEST_F(Server, WaitingCallerRunsAtOnceAsTheSynchronousJob)
{
    request({"report=queued", "userid=u/p@db"});
    std::vector<int32_t> lines_seen;
    state.message_pump = [&](server_state *s) {
        lines_seen.push_back(srv_line_count(s));
        EXPECT_EQ(srv_line_job(s, 0)->name, "now");
        EXPECT_EQ(srv_line_job(s, 1)->name, "queued");
        state.message_pump = nullptr;
    };
    request({"report=now", "userid=u/p@db"}, true);
    EXPECT_EQ(lines_seen, (std::vector<int32_t>{2}));
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"now"}));
    EXPECT_FALSE(state.sync_job_running);
    srv_run_events(&state);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"now", "queued"}));
}

TEST_F(Server, CancelOfLineZeroStopsTheJobAtItsNextPump)
{
    runner.pumps_per_run = 1000;
    request({"report=long", "userid=u/p@db"});
    request({"report=next", "userid=u/p@db"});
    int pumps = 0;
    state.message_pump = [&](server_state *s) {
        if (++pumps == 3 && runner.runs.size() == 1) {
            srv_select_line(s, 0);
            EXPECT_EQ(s->window.cancel_item, 0);
            srv_command(s, SRV_CMD_CANCEL);
        }
    };
    srv_run_events(&state);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"long", "next"}));
    EXPECT_EQ(count_log("KVX-0099: The run was cancelled."), 1);
    EXPECT_EQ(count_log("Job long ended"), 1);
    EXPECT_TRUE(state.queue.empty());
    EXPECT_EQ(state.cancel_request, 0);
}

TEST_F(Server, MissingUserIdOrFailedLogonEndsTheJobAtOnce)
{
    request({"report=nouser"});
    srv_run_events(&state);
    EXPECT_EQ(count_log("KVX-0504: "), 1);
    runner.logon_fails = true;
    request({"report=bad", "userid=u/secret@db"});
    srv_run_events(&state);
    EXPECT_EQ(count_log("KVX-0501: "), 1);
    EXPECT_TRUE(runner.runs.empty());
    EXPECT_EQ(count_log("Job bad ended"), 1);
    for (const auto &line : state.log)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(Server, SameUserIdReusesTheLogonAfterARollback)
{
    request({"report=a", "userid=scott/tiger@db"});
    request({"report=b", "userid=scott/tiger@db"});
    request({"report=c", "userid=other/pw@db"});
    srv_run_events(&state);
    EXPECT_EQ(runner.run_logons, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(runner.rollbacks, 1);
    EXPECT_EQ(runner.logoffs, 1);
    // The kept key is a digest, not the connect string.
    const auto *bytes = reinterpret_cast<const char *>(&state.logons);
    EXPECT_EQ(std::string(bytes, sizeof state.logons).find("pw@db"), std::string::npos);
    EXPECT_EQ(state.logons.digest, srv_logon_digest(state.logons, "other/pw@db"));
    EXPECT_NE(state.logons.digest, srv_logon_digest(state.logons, "other/pw@db2"));
}

// The digest is SHA-256 over the salt and then the connect string: the published
// two-block vector split after its 16th byte gives the salt, and the salted context
// kept between calls neither carries one connect string into the next nor outlives a
// new salt.
TEST(LogonDigest, IsSha256OfTheSaltThenTheConnectString)
{
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::array<uint8_t, 32> published = {
        0x24, 0x8d, 0x6a, 0x61, 0xd2, 0x06, 0x38, 0xb8, 0xe5, 0xc0, 0x26, 0x93, 0x0c, 0x3e, 0x60, 0x39,
        0xa3, 0x3c, 0xe4, 0x59, 0x64, 0xff, 0x21, 0x67, 0xf6, 0xec, 0xed, 0xd4, 0x19, 0xdb, 0x06, 0xc1};
    srv_logon_table table;
    std::memcpy(table.salt.data(), message.data(), 16);
    const std::string rest = message.substr(16);
    EXPECT_EQ(srv_logon_digest(table, rest), published);
    const auto other = srv_logon_digest(table, "scott/tiger@db");
    EXPECT_NE(other, published);
    EXPECT_EQ(srv_logon_digest(table, rest), published);
    EXPECT_EQ(srv_logon_digest(table, "scott/tiger@db"), other);
    // A new salt is taken in, and the old one back again.
    table.salt.fill('a');
    EXPECT_NE(srv_logon_digest(table, rest), published);
    std::memcpy(table.salt.data(), message.data(), 16);
    EXPECT_EQ(srv_logon_digest(table, rest), published);
}

// A synchronous job on line 0 and three queued jobs on lines 1 to 3.
struct StatusWindow : Server {
    void SetUp() override
    {
        Server::SetUp();
        for (const char *name : {"a", "b", "c"})
            request({std::string("report=") + name, "userid=u/p@db"});
        state.sync_job_running = true;
        state.sync_job.name = "s";
        state.sync_job.state = SRV_JOB_RUNNING;
    }
    void TearDown() override
    {
        state.sync_job_running = false;
        Server::TearDown();
    }
    std::string order()
    {
        std::string out;
        for (auto *job : state.queue)
            out += job->name;
        return out;
    }
    void drag(int32_t line, int32_t boundary)
    {
        srv_select_line(&state, line);
        srv_drag_drop(&state, boundary);
    }
};

TEST_F(StatusWindow, DraggingReordersOnlyWaitingJobs)
{
    drag(1, 4);
    EXPECT_EQ(order(), "bca");
    EXPECT_EQ(state.window.selected, 3);
    EXPECT_EQ(state.window.drag, -1);
    drag(3, 1);
    EXPECT_EQ(order(), "abc");
    EXPECT_EQ(state.window.selected, 1);
    drag(2, 0);  // above line 0: lands below it
    EXPECT_EQ(order(), "bac");
    drag(2, 3);  // its own boundary: nothing moves
    EXPECT_EQ(order(), "bac");
    drag(0, 4);  // line 0 starts no drag
    EXPECT_EQ(order(), "bac");
}

TEST_F(StatusWindow, CancelItemFollowsTheSelection)
{
    srv_select_line(&state, 0);
    EXPECT_EQ(state.window.cancel_item, 0);
    state.sync_job.state = SRV_JOB_PARAM_FORM;
    srv_refresh_jobs(&state);
    EXPECT_EQ(state.window.cancel_item, 1);
    srv_select_line(&state, 2);
    EXPECT_EQ(state.window.cancel_item, 2);
    srv_select_line(&state, 9);
    EXPECT_EQ(state.window.cancel_item, 3);
    srv_select_line(&state, 2);
    srv_command(&state, SRV_CMD_CANCEL);
    EXPECT_EQ(order(), "ac");
    EXPECT_EQ(state.window.selected, -1);
}

TEST_F(StatusWindow, ExitWithARunningJobAsksFirst)
{
    state.confirm_exit = [](server_state *) { return false; };
    srv_command(&state, SRV_CMD_EXIT);
    EXPECT_EQ(order(), "abc");
    EXPECT_FALSE(state.quit);
    EXPECT_EQ(state.cancel_request, 0);
    state.confirm_exit = [](server_state *) { return true; };
    srv_command(&state, SRV_CMD_EXIT);
    EXPECT_EQ(order(), "");
    EXPECT_EQ(state.cancel_request, 2);
    EXPECT_TRUE(state.exit_when_empty);
    EXPECT_FALSE(state.quit);
}

TEST_F(Server, RemovingAllWaitingJobsDuringAQueuedRunKeepsTheRunningOne)
{
    for (const char *name : {"a", "b", "c"})
        request({std::string("report=") + name, "userid=u/p@db"});
    state.message_pump = [&](server_state *s) {
        if (s->queue.size() == 3)
            srv_remove_job(s, -1);
        EXPECT_EQ(s->queue.size(), 1u);
    };
    srv_run_events(&state);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"a"}));
}

TEST(StatusText, ByStateAndProgressCode)
{
    struct Case {
        int32_t state, progress;
        const char *text;
    } cases[] = {{1, 0, "Waiting"},    {2, 5, "Finished"}, {3, 0, "Parameter form"}, {0, -5, "Sending"},
                 {0, -4, "Opening"},   {0, -3, "Fetching"}, {0, -2, "Formatting"},   {0, -1, "Running"},
                 {0, 0, "Running"},    {0, 12, "Page 12"}};
    for (const auto &c : cases) {
        server_job job;
        job.state = c.state;
        job.progress = c.progress;
        EXPECT_EQ(srv_status_text(job), c.text);
    }
}

// ---- The command file ----

struct CommandFile : Server {
    fs::path dir;
    void SetUp() override
    {
        Server::SetUp();
        std::string pattern = (fs::temp_directory_path() / "cardovix-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        setenv("TARVEX25_TMP", dir.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TARVEX25_TMP");
        fs::remove_all(dir);
        Server::TearDown();
    }
    static srv_submission sample()
    {
        srv_submission s;
        s.report = "/home/u/emp.rdf";
        s.destype = "file";
        s.desname = "x' desname='other.pdf";
        s.desformat = "PDF";
        s.orientation = "portrait";
        s.copies = "1";
        s.currency = "$";
        s.thousands = ",";
        s.decimal = ".";
        s.arraysize = 10;
        s.buffers = 640;
        s.longchunk = 10;
        s.readonly = true;
        s.page_width = 612;
        s.page_height = 792;
        s.onsuccess = "Commit";
        s.onfailure = "Rollback";
        s.logfile = "run.log";
        s.user_params = {{"P_DEPT", "10"}, {"P_NAME", "O'Brien"}};
        return s;
    }
};

TEST_F(CommandFile, TextMatchesTheGoldenFile)
{
    std::ifstream golden(std::string(QUENDAL_TEST_DIR) + "/tests/command_file.golden");
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(rsvc_command_text(sample()), expected.str());
    srv_submission bare;
    bare.tracefile = "t.trc";
    bare.tracemode = "TRACE_REPLACE";
    std::string text = rsvc_command_text(bare);
    EXPECT_EQ(text.find("PAGESIZE"), std::string::npos);
    const std::string tail = "\nLOGFILE=''\nTRACEFILE='t.trc'\nTRACEMODE='TRACE_REPLACE'\n";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(CommandFile, SubmissionReachesTheServerWithOneValuePerKeyword)
{
    std::vector<std::string> sent;
    ASSERT_EQ(rsvc_submit_background_run(sample(), "scott/tiger@demo",
                                         [&](const std::vector<std::string> &args) {
                                             sent = args;
                                             return 0;
                                         }),
              0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "USERID=scott/tiger@demo");
    std::string name = sent[2].substr(8);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::path(name).parent_path(), dir);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("tiger"), std::string::npos);

    request(sent);
    EXPECT_FALSE(fs::exists(name));
    ASSERT_EQ(state.queue.size(), 1u);
    const server_job &job = *state.queue[0];
    EXPECT_EQ(job.name, "emp");
    EXPECT_EQ(job.userid, "scott/tiger@demo");
    int desnames = 0;
    for (const auto &arg : job.args)
        desnames += arg.rfind("DESNAME=", 0) == 0;
    EXPECT_EQ(desnames, 1);
    EXPECT_NE(std::find(job.args.begin(), job.args.end(), "DESNAME=x' desname='other.pdf"), job.args.end());
    EXPECT_NE(std::find(job.args.begin(), job.args.end(), "P_NAME=O'Brien"), job.args.end());
    EXPECT_NE(std::find(job.args.begin(), job.args.end(), "PAGESIZE=612X792"), job.args.end());
}

TEST_F(CommandFile, AFailedStartRemovesTheFile)
{
    EXPECT_EQ(rsvc_submit_background_run(sample(), "u/p@db", [](const std::vector<std::string> &) { return 74; }),
              74);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CommandFile, OnlyTheUsersOwnPrivateFileIsReadAndItIsAlwaysRemoved)
{
    auto make = [&](const fs::path &path, const std::string &text, mode_t mode) {
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
    };
    std::vector<std::string> args;
    make(dir / "cmdbad", "REPORT='open\n", 0600);
    EXPECT_EQ(srv_read_command_file((dir / "cmdbad").string(), &args), SRV_MSG_BAD_REQUEST);
    EXPECT_FALSE(fs::exists(dir / "cmdbad"));
    make(dir / "cmdopen", "REPORT='r'\n", 0644);
    EXPECT_EQ(srv_read_command_file((dir / "cmdopen").string(), &args), 154);
    EXPECT_FALSE(fs::exists(dir / "cmdopen"));
    make(dir / "other", "REPORT='r'\n", 0600);
    EXPECT_EQ(srv_read_command_file((dir / "other").string(), &args), 154);
    EXPECT_TRUE(fs::exists(dir / "other"));
    fs::create_directory(dir / "sub");
    make(dir / "sub" / "cmdx", "REPORT='r'\n", 0600);
    EXPECT_EQ(srv_read_command_file((dir / "sub" / "cmdx").string(), &args), 154);
    EXPECT_TRUE(fs::exists(dir / "sub" / "cmdx"));
    fs::create_symlink(dir / "other", dir / "cmdlink");
    EXPECT_EQ(srv_read_command_file((dir / "cmdlink").string(), &args), 154);
    EXPECT_TRUE(args.empty());
    // A rejected command file reaches the requester like any other rejection.
    make(dir / "cmdbad2", "REPORT=\n'", 0600);
    request({"userid=u/p@db", "cmdfile=" + (dir / "cmdbad2").string()});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, SRV_MSG_BAD_REQUEST);
    EXPECT_FALSE(fs::exists(dir / "cmdbad2"));
}

}  // namespace

namespace {

// A waiting caller learns what its run gave: success, or a failure with the messages that
// say why; a request the server refuses is a failure too. Each line of the log reaches the
// log file as it is made.
TEST_F(Server, AWaitingCallerGetsItsRunsOutcomeAndMessages)
{
    TemporaryFolder folder{"server-log"};
    state.log_file = folder.file("tarvex.log");
    runner.runs.clear();
    struct Case {
        std::vector<std::string> args;
        bool logon_fails;
        int32_t result;
        std::string message;  // the start of the one message the caller gets; none when empty
    } cases[] = {
        {{"report=good", "userid=u/p@db"}, false, SRV_HANDLED, ""},
        {{"report=nouser"}, false, SRV_FAILED, "KVX-0504: "},
        {{"report=badlogon", "userid=u/secret@db"}, true, SRV_FAILED, "KVX-0501: "},
        {{"userid=u/p@db"}, false, SRV_FAILED, "KVX-0503: "},
        {{"report=r", "novalue"}, false, SRV_FAILED, "KVX-0159: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        answers.clear();
        runner.logon_fails = c.logon_fails;
        EXPECT_EQ(request(c.args, true), c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(answers.empty());
        } else {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].second.rfind(c.message, 0), 0u) << answers[0].second;
        }
        std::ifstream in(state.log_file);
        std::vector<std::string> written;
        for (std::string line; std::getline(in, line);)
            written.push_back(line);
        std::vector<std::string> expected;
        for (const std::string &line : state.log) {
            std::istringstream lines(line);
            for (std::string part; std::getline(lines, part);)
                expected.push_back(part);
        }
        EXPECT_EQ(written, expected);
    }
    EXPECT_EQ(runner.runs, std::vector<std::string>{"good"});
}

}  // namespace

namespace {

// Accepted jobs are in the journal before the answer; a server that stopped after running
// some (killed, so the rest never ran) is followed by one that runs exactly the others, the
// one that was running among them, each once, and leaves a journal with nothing to run.
TEST_F(Server, AcceptedJobsSurviveTheServerAndRunOnceAfterARestart)
{
    TemporaryFolder folder{"server-journal"};
    state.journal_file = folder.file("cardovix.queue");
    const std::string odd = "x' desname='y\nz";
    for (const char *report : {"a", "b", "c", "d"})
        ASSERT_EQ(request({std::string("report=") + report, "userid=u/p@db", "P_ODD=" + odd}), SRV_HANDLED);
    // The server dies while c runs: a and b have left the queue, c and d have not.
    int runs = 0;
    runner.pumps_per_run = 1;
    state.message_pump = [&](server_state *) {
        if (++runs == 3)
            throw std::runtime_error("killed");
    };
    EXPECT_THROW(srv_run_events(&state), std::runtime_error);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"a", "b", "c"}));

    server_state restarted;
    srv_state_init(&restarted);
    StandIn second;
    second.install(&restarted);
    restarted.journal_file = state.journal_file;
    ASSERT_EQ(srv_journal_recover(&restarted), 0);
    ASSERT_EQ(restarted.queue.size(), 2u);
    EXPECT_EQ(restarted.queue[0]->args.back(), "P_ODD=" + odd);
    EXPECT_EQ(restarted.queue[0]->userid, "u/p@db");
    srv_run_events(&restarted);
    EXPECT_EQ(second.runs, (std::vector<std::string>{"c", "d"}));
    srv_state_free(&restarted);

    // Nothing is left to run a third time.
    server_state third;
    srv_state_init(&third);
    third.journal_file = state.journal_file;
    ASSERT_EQ(srv_journal_recover(&third), 0);
    EXPECT_TRUE(third.queue.empty());
    srv_state_free(&third);
    struct stat st{};
    ASSERT_EQ(stat(state.journal_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A journal that cannot be written refuses the job rather than accept it unsaved.
    state.message_pump = nullptr;
    state.journal_file = folder.file("no/such/folder/queue");
    answers.clear();
    EXPECT_EQ(request({"report=e", "userid=u/p@db"}), SRV_FAILED);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second.rfind("KVX-0082: ", 0), 0u);
    // The refusal names the journal and the system's reason, on its one line.
    EXPECT_NE(answers[0].second.find(state.journal_file + ": No such file or directory"), std::string::npos)
        << answers[0].second;
    EXPECT_EQ(answers[0].second.find('\n'), std::string::npos) << answers[0].second;
    // A full disk, as /dev/full is one.
    state.journal_file = "/dev/full";
    answers.clear();
    EXPECT_EQ(request({"report=e", "userid=u/p@db"}), SRV_FAILED);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].second.find("KVX-0082: Error in the operating-system layer. /dev/full: No space left on device"),
              std::string::npos)
        << answers[0].second;
}

// A job that fails has ended as much as one that is done: its end record, a failure's with
// its message, keeps a restarted server from running it again.
TEST_F(Server, AFailedJobsEndIsNotedAndItNeverRunsAgain)
{
    TemporaryFolder folder{"server-journal-failed"};
    state.journal_file = folder.file("cardovix.queue");
    ASSERT_EQ(request({"report=a", "userid=u/p@db"}), SRV_HANDLED);
    ASSERT_EQ(request({"report=b"}), SRV_HANDLED);
    srv_run_events(&state);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"a"}));
    std::ifstream in(state.journal_file);
    const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(journal.find("\nD 1\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("\nF 2 504 x"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("\nD 2\n"), std::string::npos) << journal;

    server_state restarted;
    srv_state_init(&restarted);
    restarted.journal_file = state.journal_file;
    ASSERT_EQ(srv_journal_recover(&restarted), 0);
    EXPECT_TRUE(restarted.queue.empty());
    srv_state_free(&restarted);
}

// A job the user takes out of the queue before it runs never ran: its end is noted as removed,
// not done, and a restarted server neither runs it nor takes it for done.
TEST_F(Server, AJobRemovedBeforeItRanIsNotedAsRemovedAndNeverRuns)
{
    TemporaryFolder folder{"server-journal-removed"};
    state.journal_file = folder.file("cardovix.queue");
    for (const char *report : {"report=a", "report=b", "report=c"})
        ASSERT_EQ(request({report, "userid=u/p@db"}), SRV_HANDLED);
    srv_remove_job(&state, 1);
    srv_run_events(&state);
    EXPECT_EQ(runner.runs, (std::vector<std::string>{"a", "c"}));
    std::ifstream in(state.journal_file);
    const std::string journal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(journal.find("\nR 2\n"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("\nD 2\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("\nD 3\n"), std::string::npos) << journal;

    server_state restarted;
    srv_state_init(&restarted);
    restarted.journal_file = state.journal_file;
    ASSERT_EQ(srv_journal_recover(&restarted), 0);
    EXPECT_TRUE(restarted.queue.empty());
    srv_state_free(&restarted);
}

// The journal holds the jobs' connect strings: its folder is made for the server's user alone,
// and one that other users may write, or a link, takes no job.
TEST_F(Server, TheJournalsFolderIsTheServersUsersAlone)
{
    TemporaryFolder folder{"server-journal-folder"};
    const std::string own = folder.file("queue"), elsewhere = folder.file("elsewhere");
    state.journal_file = own + "/cardovix.queue";
    ASSERT_EQ(srv_journal_recover(&state), 0);
    struct stat st{};
    ASSERT_EQ(stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(request({"report=a", "userid=u/secret@db"}), SRV_HANDLED);
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    answers.clear();
    EXPECT_EQ(request({"report=b", "userid=u/secret@db"}), SRV_FAILED);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second.rfind("KVX-0082: ", 0), 0u) << answers[0].second;
    ASSERT_EQ(chmod(own.c_str(), 0700), 0);

    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(rename(own.c_str(), folder.file("moved").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), own.c_str()), 0);
    server_state linked;
    srv_state_init(&linked);
    linked.journal_file = state.journal_file;
    EXPECT_EQ(srv_journal_recover(&linked), SRV_MSG_OS_ERROR);
    srv_state_free(&linked);
    answers.clear();
    EXPECT_EQ(request({"report=b", "userid=u/secret@db"}), SRV_FAILED);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].second.rfind("KVX-0082: ", 0), 0u) << answers[0].second;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace

namespace {

std::vector<std::string> queued_names(const server_state &state)
{
    std::vector<std::string> names;
    for (const server_job *job : state.queue)
        names.push_back(job->name);
    return names;
}

uint64_t file_size(const std::string &name)
{
    struct stat st{};
    return stat(name.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// The journal's text, its records and the room written ahead behind them.
std::string journal_text(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The length of the journal's records: its text up to the room's first zero byte.
uint64_t records_length(const std::string &name)
{
    const std::string text = journal_text(name);
    return std::min(text.size(), text.find('\0'));
}

// Job after job through a long-running server: the journal, whose finished jobs are written
// away once they make most of it, never grows far past its limit, and a restart still finds
// exactly the jobs that wait, with their arguments.
TEST_F(Server, TheJournalStaysBoundedOverManyJobsAndKeepsTheWaitingOnes)
{
    TemporaryFolder folder{"server-journal-bounded"};
    state.journal_file = folder.file("cardovix.queue");
    state.journal_limit = 1024;
    const std::string odd = "x' desname='y\nz";
    int submitted = 0;
    auto submit = [&] {
        const std::string name = "j" + std::to_string(submitted++);
        ASSERT_EQ(request({"report=" + name, "userid=u/p@db", "P_ODD=" + odd + name}), SRV_HANDLED);
    };
    // Three jobs always wait behind the one that runs.
    for (int i = 0; i < 3; ++i)
        submit();
    uint64_t largest = 0, largest_file = 0;
    for (int i = 0; i < 400; ++i) {
        submit();
        srv_ws_callback(&state, SRV_EVENT_TIMER);
        largest = std::max(largest, records_length(state.journal_file));
        largest_file = std::max(largest_file, file_size(state.journal_file));
    }
    ASSERT_EQ(runner.runs.size(), 400u);
    // Without writing it anew the journal would hold some 400 accepted and 400 end records.
    EXPECT_LT(largest, state.journal_limit + 512);
    // Behind them the room written ahead, 64 KiB at most.
    EXPECT_LE(largest_file, state.journal_limit + 512 + 65536);
    EXPECT_EQ(state.journal_size, records_length(state.journal_file));

    server_state restarted;
    srv_state_init(&restarted);
    restarted.journal_file = state.journal_file;
    ASSERT_EQ(srv_journal_recover(&restarted), 0);
    EXPECT_EQ(queued_names(restarted), (std::vector<std::string>{"j400", "j401", "j402"}));
    ASSERT_EQ(restarted.queue.size(), 3u);
    EXPECT_EQ(restarted.queue[0]->args.back(), "P_ODD=" + odd + "j400");
    EXPECT_EQ(restarted.queue[0]->userid, "u/p@db");
    srv_state_free(&restarted);
}

// The server stopped while it writes its journal anew (once the new file is on disk, once it
// has the journal's name), or unable to write it anew at all: a restart runs every job that
// had not finished, each once, and none that had.
TEST_F(Server, AStopWhileTheJournalIsWrittenAnewLosesNoJobAndRerunsNone)
{
    enum Stop { NEW_FILE_WRITTEN = 1, RENAMED = 2, CANNOT_WRITE_ANEW = 3 };
    for (const Stop stop : {NEW_FILE_WRITTEN, RENAMED, CANNOT_WRITE_ANEW}) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        TemporaryFolder folder{"server-journal-stop"};
        server_state first;
        srv_state_init(&first);
        first.clock = state.clock;
        StandIn one;
        one.install(&first);
        first.journal_file = folder.file("cardovix.queue");
        first.journal_limit = 512;
        if (stop == CANNOT_WRITE_ANEW) {
            ASSERT_EQ(mkdir((first.journal_file + ".new").c_str(), 0700), 0);
        }
        int rewrites = 0;
        first.journal_step = [&](int32_t step) {
            ++rewrites;
            if (step == stop)
                throw std::runtime_error("stopped");
        };
        std::vector<std::string> all;
        for (int i = 0; i < 20; ++i) {
            all.push_back("j" + std::to_string(i));
            std::vector<const char *> argv{nullptr, "userid=u/p@db"};
            const std::string report = "report=" + all.back();
            argv[0] = report.c_str();
            ASSERT_EQ(srv_run_request(&first, 2, argv.data(), false), SRV_HANDLED);
        }
        if (stop == CANNOT_WRITE_ANEW) {
            srv_run_events(&first);
            EXPECT_EQ(rewrites, 0);
            EXPECT_EQ(one.runs, all);
            ASSERT_EQ(rmdir((first.journal_file + ".new").c_str()), 0);
        } else {
            EXPECT_THROW(srv_run_events(&first), std::runtime_error);
            ASSERT_GT(one.runs.size(), 0u);
            ASSERT_LT(one.runs.size(), all.size());
        }

        server_state second;
        srv_state_init(&second);
        second.clock = state.clock;
        StandIn two;
        two.install(&second);
        second.journal_file = first.journal_file;
        ASSERT_EQ(srv_journal_recover(&second), 0);
        srv_run_events(&second);
        std::vector<std::string> ran = one.runs;
        ran.insert(ran.end(), two.runs.begin(), two.runs.end());
        EXPECT_EQ(ran, all);
        srv_state_free(&second);
        srv_state_free(&first);
    }
}

// A journal whose end a kill cut in the middle of a record: the cut record was never
// acknowledged and is not read, even where what is left of it would read as a record.
TEST_F(Server, ARecordCutByAKillIsNotReadFromTheJournal)
{
    TemporaryFolder folder{"server-journal-cut"};
    state.journal_file = folder.file("cardovix.queue");
    for (const char *report : {"a", "b", "c"})
        ASSERT_EQ(request({std::string("report=") + report, "userid=u/p@db", "desname=/tmp/x.pdf"}), SRV_HANDLED);
    const std::string written = journal_text(state.journal_file);
    // The records, without the room written ahead behind them.
    const std::string whole = written.substr(0, written.find('\0'));
    ASSERT_GT(written.size(), whole.size());
    const size_t third = whole.find("A 3 ");
    ASSERT_NE(third, std::string::npos);
    const std::string room(4096, '\0');
    const struct {
        const char *what;
        std::string text;
        std::vector<std::string> queued;
    } cases[] = {
        // "D 1" is what is left of the end record of job 12.
        {"a cut end record", whole + "D 1", {"a", "b", "c"}},
        {"a cut end record in the room", whole + "D 1" + room, {"a", "b", "c"}},
        // Job c's record cut after its user id: a job without its arguments.
        {"a cut accepted record", whole.substr(0, whole.find(" ", whole.find(" ", third + 4) + 1)), {"a", "b"}},
        // A machine stopped between a record's write and its sync: its first sector never
        // reached the disk and its later ones did. It was not yet acknowledged, nor was a record
        // written after it; neither is read, even where the room's zero bytes end at a line end.
        {"a torn accepted record", whole.substr(0, third) + std::string(64, '\0') + whole.substr(third + 64) + room,
         {"a", "b"}},
        {"a record behind a part of the room the disk lost",
         whole.substr(0, third) + std::string(511, '\0') + "\n" + whole.substr(third) + room, {"a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(state.journal_file, std::ios::binary | std::ios::trunc);
            out << c.text;
        }
        server_state restarted;
        srv_state_init(&restarted);
        restarted.journal_file = state.journal_file;
        ASSERT_EQ(srv_journal_recover(&restarted), 0);
        EXPECT_EQ(queued_names(restarted), c.queued);
        srv_state_free(&restarted);
    }
}

// A job refused because its record could not all be written (the file may grow no further)
// leaves none of it behind: the next job accepted is read back whole after a restart.
TEST_F(Server, AJobRefusedForAFullDiskLeavesNoHalfRecordForTheNextToJoin)
{
    TemporaryFolder folder{"server-journal-full"};
    state.journal_file = folder.file("cardovix.queue");
    ASSERT_EQ(request({"report=a", "userid=u/p@db"}), SRV_HANDLED);
    struct rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = kept;
    small.rlim_cur = file_size(state.journal_file) + 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // A record longer than the room written ahead behind the journal's records.
    const int32_t refused = request({"report=b", "userid=u/p@db", "P_LONG=" + std::string(40000, 'v')});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &kept), 0);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(refused, SRV_FAILED);
    ASSERT_EQ(request({"report=c", "userid=u/p@db"}), SRV_HANDLED);

    server_state restarted;
    srv_state_init(&restarted);
    restarted.journal_file = state.journal_file;
    ASSERT_EQ(srv_journal_recover(&restarted), 0);
    EXPECT_EQ(queued_names(restarted), (std::vector<std::string>{"a", "c"}));
    srv_state_free(&restarted);
}

// A server started again on a disk without space for the room written ahead of the journal's
// records still queues the jobs the journal holds and takes a new one that fits.
TEST_F(Server, ARestartWithoutSpaceForTheJournalsRoomKeepsItsJobs)
{
    TemporaryFolder folder{"server-journal-no-room"};
    state.journal_file = folder.file("cardovix.queue");
    ASSERT_EQ(request({"report=a", "userid=u/p@db"}), SRV_HANDLED);
    ASSERT_EQ(request({"report=b", "userid=u/p@db"}), SRV_HANDLED);
    struct rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = kept;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    server_state restarted;
    srv_state_init(&restarted);
    restarted.journal_file = state.journal_file;
    const int32_t recovered = srv_journal_recover(&restarted);
    answers.clear();
    std::vector<const char *> argv{"report=c", "userid=u/p@db"};
    const int32_t taken = srv_run_request(&restarted, 2, argv.data(), false);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &kept), 0);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(recovered, 0);
    EXPECT_EQ(queued_names(restarted), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(taken, SRV_HANDLED);
    srv_state_free(&restarted);

    server_state again;
    srv_state_init(&again);
    again.journal_file = state.journal_file;
    ASSERT_EQ(srv_journal_recover(&again), 0);
    EXPECT_EQ(queued_names(again), (std::vector<std::string>{"a", "b", "c"}));
    srv_state_free(&again);
}

// The journal stays open between its records, and the next job's record still goes where a
// restarted server reads it: into a journal made again when the one open was removed, and into
// the folder of the journal's name when that folder was made anew.
TEST_F(Server, AJobAfterTheJournalWasRemovedOrItsFolderMadeAnewIsInTheJournal)
{
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "journal removed" : "folder made anew");
        TemporaryFolder folder{"server-journal-again"};
        const std::string own = folder.file("queue");
        state.journal_file = own + "/cardovix.queue";
        ASSERT_EQ(srv_journal_recover(&state), 0);
        ASSERT_EQ(request({"report=a", "userid=u/p@db"}), SRV_HANDLED);
        srv_run_events(&state);
        if (removed) {
            ASSERT_EQ(std::remove(state.journal_file.c_str()), 0);
        } else {
            ASSERT_EQ(rename(own.c_str(), folder.file("before").c_str()), 0);
            ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
        }
        ASSERT_EQ(request({"report=b", "userid=u/p@db"}), SRV_HANDLED);

        server_state restarted;
        srv_state_init(&restarted);
        restarted.journal_file = state.journal_file;
        ASSERT_EQ(srv_journal_recover(&restarted), 0);
        EXPECT_EQ(queued_names(restarted), (std::vector<std::string>{"b"}));
        srv_state_free(&restarted);
        // Written anew by the restarted server's recovery, the journal takes b's end.
        srv_run_events(&state);
        server_state again;
        srv_state_init(&again);
        again.journal_file = state.journal_file;
        ASSERT_EQ(srv_journal_recover(&again), 0);
        EXPECT_TRUE(again.queue.empty());
        srv_state_free(&again);
    }
}

}  // namespace
