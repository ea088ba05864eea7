// The queue document against a scripted report server: a daemon of the client services in a
// child process that answers listings from a script file the test writes and logs every
// request it gets, one line each.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "names_file.h"
#include "queue_document.h"
#include "temporary_folder.h"
#include "win_locale.h"

namespace {

// ---- the scripted server (runs in the child) ----------------------------------------------

std::string g_dir;
std::vector<std::string> g_texts;   // the texts of the last listing, kept for the reply

void log_line(const std::string &line)
{
    std::ofstream(g_dir + "/log", std::ios::app) << line << '\n';
}

// The script: a first line "year month day sequence queue-state", then one entry a line:
// id|type|name|owner|sub-status|status|path|state|progress|message|unit|count|time5-year
int32_t on_listing(void *, int32_t, uint32_t *flags, uint32_t limit, const char *, uint32_t *count,
                   yulct_queue_entry *entries, yulct_date *date, uint32_t *sequence, int32_t *state)
{
    std::ostringstream asked;
    asked << "listing 0x" << std::hex << *flags << std::dec << " " << limit;
    log_line(asked.str());
    std::ifstream in(g_dir + "/script");
    int year = 0, month = 0, day = 0;
    in >> year >> month >> day >> *sequence >> *state;
    date->year = int16_t(year);
    date->month = uint8_t(month);
    date->day = uint8_t(day);
    if (*flags == 0) {
        *count = 0;
        return 0;
    }
    g_texts.clear();
    g_texts.reserve(4 * YULCT_LISTING_MAX);
    uint32_t n = 0;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && n < YULCT_LISTING_MAX) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');)
            f.push_back(part);
        if (f.size() < 13)
            continue;
        yulct_queue_entry &e = entries[n++];
        e.job_id = std::stoi(f[0]);
        e.kind = std::stoi(f[1]);
        for (int i : {2, 3, 6, 9}) {
            for (size_t at; (at = f[size_t(i)].find("\\n")) != std::string::npos;)
                f[size_t(i)].replace(at, 2, "\n");
            g_texts.push_back(f[size_t(i)]);
        }
        const size_t base = g_texts.size() - 4;
        e.text1 = g_texts[base].data();
        e.text2 = g_texts[base + 1].data();
        e.number1 = std::stoi(f[4]);
        e.number2 = std::stoi(f[5]);
        e.text3 = g_texts[base + 2].data();
        e.status.tag = std::stoi(f[7]);
        e.status.number = std::stoi(f[8]);
        e.status.text = g_texts[base + 3].empty() ? nullptr : g_texts[base + 3].data();
        e.number3 = std::stoi(f[10]);
        e.unsigned_number = uint32_t(std::stoul(f[11]));
        e.times[4].year = int16_t(std::stoi(f[12]));
        e.times[4].month = e.times[4].day = 1;
    }
    *count = n;
    return 0;
}

int32_t on_operation(void *, int32_t, int32_t job, int32_t operation, const void *argument, const char *, int32_t *r)
{
    static const char *const names[] = {"kill", "reschedule", "order", "engine"};
    std::string line = std::string(operation >= 0 && operation <= 3 ? names[operation] : "?") + " " + std::to_string(job);
    if (operation == 1)
        line += std::string(" ") + (argument ? static_cast<const char *>(argument) : "(none)");
    if (operation == 2)
        line += " " + std::to_string(*static_cast<const int32_t *>(argument));
    log_line(line);
    *r = job == 13 ? 4 : 0;   // job 13 is refused
    return 0;
}

int32_t on_admin(void *, int32_t, int32_t operation, const void *argument, int32_t *r)
{
    if (operation == 0) {
        const auto *texts = static_cast<const char *const *>(argument);
        log_line(std::string("login ") + (texts[0] ? texts[0] : "(none)"));
        *r = texts[0] && std::string(texts[1] ? texts[1] : "") != "secret" ? 3 : 0;
        return 0;
    }
    log_line("admin " + std::to_string(operation));
    *r = 0;
    return operation == 2;
}

int32_t none_connection(void *, int32_t, int32_t, int32_t, const char *) { return 0; }
int32_t none_run(void *, int32_t, const char *, const char *, int32_t, int32_t *, int32_t *) { return 0; }
int32_t none_status(void *, int32_t, yulct_status_value *, uint32_t, int32_t *) { return 0; }
int32_t none_command(void *, int32_t) { return 0; }
int32_t none_server(void *, int32_t, uint32_t *, uint32_t *, yulct_date *) { return 0; }
int32_t none_job(void *, int32_t, int32_t, const char *, int32_t *status, yulct_status_value *, char **, int32_t *,
                 int32_t *)
{
    *status = 0;
    return 0;
}
int32_t none_destination(void *, int32_t, int32_t, int32_t, const char *, const char *, int32_t *) { return 0; }
int32_t none_cache(void *, int32_t, const char *, uint32_t, int32_t *) { return 0; }
int32_t none_next(void *, int32_t, int32_t, const char *, uint32_t, char **, int32_t *) { return 0; }

pid_t start_server(const std::string &dir, int *port)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(120);
        g_dir = dir;
        static const yulct_daemon_callbacks callbacks = {none_connection, none_run, none_status, none_command,
                                                         none_server,     on_listing, none_job, on_operation,
                                                         on_admin,        none_destination, none_cache, none_next,
                                                         nullptr};
        yulct_create_parameters p;
        p.flags = 1 | 0x10 | 0x20 | 0x40;
        p.kind = 1;
        p.listen_address = "(ADDRESS=(HOST=127.0.0.1)(PORT=0))";
        p.callbacks = &callbacks;
        p.source_dir = dir.c_str();
        p.cache_dir = dir.c_str();
        yulct_context *daemon = nullptr;
        if (yulctcr_Create(&p, &daemon) || yulctid_InitDaemon(daemon))
            _exit(2);
        const int32_t bound = yulct_listen_port(daemon);
        if (write(fds[1], &bound, sizeof bound) != sizeof bound)
            _exit(2);
        close(fds[1]);
        yulctll_ListenLoop(daemon);
        yulctde_Destroy(daemon);
        _exit(0);
    }
    close(fds[1]);
    int32_t bound = 0;
    if (read(fds[0], &bound, sizeof bound) != sizeof bound)
        bound = 0;
    close(fds[0]);
    *port = bound;
    return pid;
}

// ---- the test's windows --------------------------------------------------------------------

struct recorded_ui : queue_ui {
    std::vector<uint32_t> hints;
    std::vector<uint32_t> messages;
    std::vector<uint32_t> timers;
    int answer = 6;
    void hint(uint32_t word, const void *) override { hints.push_back(word); }
    int message(uint32_t number, const std::string &, int, bool yes_no) override
    {
        messages.push_back(number);
        return yes_no ? answer : 1;
    }
    void poll_timer(uint32_t interval) override { timers.push_back(interval); }
    int count(uint32_t word) const { return int(std::count(hints.begin(), hints.end(), word)); }
};

class QueueDocument : public ::testing::Test {
protected:
    TemporaryFolder dir{"queue-server"};
    TemporaryFolder profile{"queue-doc-profile"};
    pid_t pid = -1;
    recorded_ui ui;

    void SetUp() override
    {
        setenv("QUENDAL_PROFILE_DIR", profile.str().c_str(), 1);
        script("2030 1 1 1 0", {});
        int port = 0;
        pid = start_server(dir.str(), &port);
        ASSERT_GT(port, 0);
        use_system_names("q1=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(port) +
                         "))\ndown=(ADDRESS=(HOST=127.0.0.1)(PORT=1))");
    }
    void TearDown() override
    {
        stop_server();
        unsetenv("QUENDAL_PROFILE_DIR");
    }
    void stop_server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    void script(const std::string &head, const std::vector<std::string> &entries)
    {
        std::ofstream out(dir.file("script"), std::ios::trunc);
        out << head << '\n';
        for (const std::string &e : entries)
            out << e << '\n';
    }
    std::vector<std::string> log()
    {
        std::vector<std::string> lines;
        std::ifstream in(dir.file("log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void clear_log() { std::ofstream(dir.file("log"), std::ios::trunc); }
    static std::vector<const CQueueJob *> rows_of(const CKvxSrvDoc &doc, std::vector<int32_t> ids)
    {
        std::vector<const CQueueJob *> rows;
        for (int32_t id : ids)
            for (const auto &row : doc.jobs())
                if (row->values().job_id == id)
                    rows.push_back(row.get());
        return rows;
    }
};

TEST_F(QueueDocument, ListingsAskWithTheModesFlagsAndRebuildOnlyWhenTheStampMovesOn)
{
    script("2030 1 1 1 0", {"11|2|Ledger|scott|3|1|/r/ledger.rex|3|12||0|0|0",
                            "12|0|Payroll|adams|0|2|/r/payroll.rex|1|0||0|0|0",
                            "13|0|Sales|king|0|2|/r/sales.rex|1|0||0|0|0",
                            "14|3|Audit|ford|0|4|/r/audit.rex|4|0|line one\\nline two|2|3|0"});
    CKvxSrvDoc doc(&ui, "cravelt-doc-test");
    ASSERT_TRUE(doc.OpenQueue("q1"));
    EXPECT_EQ(doc.queue_state(), 1);
    ASSERT_EQ(doc.jobs().size(), 4u);
    const CQueueJob &running = *doc.jobs()[0], &second = *doc.jobs()[2], &done = *doc.jobs()[3];
    EXPECT_EQ(running.values().state, 1);
    EXPECT_EQ(running.values().status, 2) << "status 1 with sub-status 3";
    EXPECT_EQ(running.values().progress, 12);
    EXPECT_EQ(running.image, 2);
    EXPECT_EQ(second.values().queue_position, 2u) << "waiting jobs numbered in reply order";
    EXPECT_EQ(done.values().status_message, "line one\r\nline two");
    EXPECT_EQ(done.values().repeat_unit, 0) << "current jobs are listed without their repetition";
    EXPECT_EQ(log().back(), "listing 0x7fe1 1");

    // the same stamp rebuilds nothing; a later one does
    ui.hints.clear();
    doc.RefreshJobs(false, 2, 0);
    EXPECT_EQ(ui.count(0x40), 0);
    script("2030 1 1 2 2", {"11|2|Ledger|scott|3|1|/r/ledger.rex|3|12||0|0|0"});
    doc.RefreshJobs(false, 2, 0);
    EXPECT_EQ(ui.count(0x40), 1);
    EXPECT_EQ(doc.jobs().size(), 1u);
    EXPECT_EQ(doc.queue_state(), 3) << "a stopping queue";

    script("2030 1 1 3 0", {"14|3|Audit|ford|0|4|/r/audit.rex|4|0||2|3|2031"});
    for (auto [command, flags] : {std::pair<uint32_t, const char *>{32898, "listing 0x7fe4 2147483647"},
                                  {32899, "listing 0x397e2 1"}, {32901, "listing 0x397f2 1"}}) {
        EXPECT_TRUE(doc.OnCommand(command));
        EXPECT_EQ(log().back(), flags);
    }
    ASSERT_EQ(doc.jobs().size(), 1u);
    EXPECT_EQ(doc.jobs()[0]->values().repeat_unit, 3) << "the server's unit 2 is a day";
    EXPECT_EQ(doc.jobs()[0]->values().repeat_count, 3);
    ASSERT_TRUE(doc.jobs()[0]->values().times[4].has_value());
    EXPECT_EQ(doc.jobs()[0]->values().times[4]->year, 2031);
}

TEST_F(QueueDocument, ThePollBacksOffWhileNothingChangesAndALostServerIsToldOnce)
{
    CKvxSrvDoc doc(&ui, "cravelt-doc-test");
    ASSERT_TRUE(doc.OpenQueue("q1"));
    EXPECT_EQ(doc.poll_interval(), 15000u);
    doc.Poll();
    doc.Poll();
    EXPECT_EQ(doc.poll_interval(), 60000u);
    script("2030 1 1 1 1", {});
    doc.Poll();
    EXPECT_EQ(doc.queue_state(), 2);
    EXPECT_EQ(doc.poll_interval(), 15000u) << "back to 15 s at a change";

    stop_server();
    ui.hints.clear();
    doc.Poll();
    EXPECT_EQ(ui.messages, std::vector<uint32_t>{59428});
    EXPECT_EQ(doc.queue_state(), 4);
    EXPECT_TRUE(doc.jobs().empty());
    ASSERT_GE(ui.hints.size(), 2u);
    EXPECT_EQ(ui.hints[ui.hints.size() - 2], 0x1u);
    EXPECT_EQ(ui.hints.back(), 0x28u);
    doc.Poll();
    EXPECT_EQ(ui.messages.size(), 1u) << "reconnecting quietly";
    EXPECT_EQ(doc.GetQueueName(), "q1");
}

TEST_F(QueueDocument, AnUnreachableQueueIsKeptOnlyWhenTheUserSaysYes)
{
    CKvxSrvDoc doc(&ui, "cravelt-doc-test");
    ASSERT_TRUE(doc.OpenQueue("q1"));
    ui.answer = 7;
    EXPECT_FALSE(doc.OpenQueue("down"));
    EXPECT_EQ(doc.GetQueueName(), "q1");
    ui.answer = 6;
    EXPECT_TRUE(doc.OpenQueue("down"));
    EXPECT_EQ(doc.GetQueueName(), "down");
    EXPECT_EQ(doc.queue_state(), 4);
    EXPECT_FALSE(doc.OpenQueue("nowhere"));
    EXPECT_EQ(ui.messages.back(), 59410u);
    const size_t before = log().size();
    EXPECT_TRUE(doc.OpenQueue("q1"));
    EXPECT_TRUE(doc.OpenQueue("q1")) << "already connected";
    EXPECT_EQ(log().size(), before + 2) << "one state query and one listing, for the first open only";
}

TEST_F(QueueDocument, JobOperationsSendTheirRequestsInTheRightOrder)
{
    script("2030 1 1 1 0", {"21|0|A|u|0|1|/a|1|0||0|0|0", "22|0|B|u|0|1|/b|1|0||0|0|0",
                            "23|0|C|u|0|1|/c|1|0||0|0|0", "24|0|D|u|0|1|/d|1|0||0|0|0",
                            "25|0|E|u|0|1|/e|1|0||0|0|0", "26|0|F|u|0|1|/f|1|0||0|0|0",
                            "27|0|G|u|0|1|/g|1|0||0|0|0", "30|0|X|u|0|1|/x|3|0||0|0|0",
                            "31|0|Y|u|0|1|/y|7|0||0|0|0", "13|0|Z|u|0|1|/z|2|0||0|0|0"});
    CKvxSrvDoc doc(&ui, "cravelt-doc-test");
    ASSERT_TRUE(doc.OpenQueue("q1"));
    clear_log();
    // rows at positions 5, 3, 7 moved down to the end go as 7, 5, 3; a running row is skipped
    doc.OrderJobs(rows_of(doc, {25, 23, 27, 30}), 32838);
    EXPECT_EQ(log(), (std::vector<std::string>{"order 27 2147483647", "order 25 2147483647", "order 23 2147483647"}));
    EXPECT_EQ(ui.count(0x400), 1);

    clear_log();
    doc.RemoveJobs(rows_of(doc, {31}));
    doc.RemoveJobs(rows_of(doc, {30}));
    EXPECT_EQ(log(), (std::vector<std::string>{"engine 31", "kill 30"})) << "a current row in state 6 stops its engine";

    clear_log();
    ui.hints.clear();
    doc.RemoveJobs(rows_of(doc, {21, 13, 22}));
    EXPECT_EQ(log(), (std::vector<std::string>{"kill 21", "kill 13", "kill 22"}));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back(), 59422u) << "one message for the refused one";
    EXPECT_EQ(ui.count(0x80), 1);

    clear_log();
    schedule_values every_day = doc.ScheduleDialogValues(*rows_of(doc, {21}).front());
    EXPECT_FALSE(every_day.start_now);
    every_day.repeat_count = 1;
    every_day.repeat_unit = 3;
    every_day.start_now = true;
    doc.RescheduleJob(*rows_of(doc, {21}).front(), every_day);
    EXPECT_EQ(log(), std::vector<std::string>{"reschedule 21 every_1_day_from_now"});
}

TEST_F(QueueDocument, TheAdministratorLogsInWithTheRightPasswordOnly)
{
    CKvxSrvDoc doc(&ui, "cravelt-doc-test");
    ASSERT_TRUE(doc.OpenQueue("q1"));
    EXPECT_FALSE(doc.AdminLogin("admin", "wrong"));
    EXPECT_EQ(ui.messages.back(), 59408u) << "reply 3: kind 4";
    EXPECT_FALSE(doc.administrator());
    EXPECT_TRUE(doc.AdminLogin("admin", "secret"));
    EXPECT_TRUE(doc.administrator());
    EXPECT_FALSE(doc.ChangePassword("admin", "new1", "new2"));
    EXPECT_EQ(ui.messages.back(), 59411u);
    EXPECT_EQ(log().back(), "login admin") << "a confirmation that differs sends nothing";
    doc.AdminLogout();
    EXPECT_FALSE(doc.administrator());
    EXPECT_EQ(log().back(), "login (none)");
    doc.Close();
    char last[64] = {};
    win_profile_get_string("cravelt-doc-test", "Preferences", "Last Queue", "", last, sizeof last);
    EXPECT_STREQ(last, "q1");
}

}  // namespace
