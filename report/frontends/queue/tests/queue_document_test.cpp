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
#include "scripted_server.h"
#include "queue_document.h"
#include "temporary_folder.h"
#include "win_locale.h"

namespace {

using namespace scripted;

// ---- the test's windows --------------------------------------------------------------------

struct recorded_ui : queue_ui {
    // Hints, messages and timer intervals are kept in the order they arrive, so a test can check
    // how often one came as well as which came last.
    std::vector<uint32_t> hints;
    std::vector<uint32_t> messages;
    std::vector<uint32_t> timers;
    // The reply to a yes or no question: 6 accepts and 7 declines. Messages that ask nothing are
    // answered with 1.
    int answer = 6;
    void hint(uint32_t word, const void *) override { hints.push_back(word); }
    int message(uint32_t number, const std::string &, int, bool yes_no) override
    {
        messages.push_back(number);
        return yes_no ? answer : 1;
    }
    void poll_timer(uint32_t interval) override { timers.push_back(interval); }
    int startup_answer = 2;
    bool startup_check = true;
    int startups = 0;
    int startup_queue(bool *show_again) override
    {
        ++startups;
        EXPECT_TRUE(*show_again) << "the dialog comes with its box checked";
        *show_again = startup_check;
        return startup_answer;
    }
    // Tests use this to prove that a batch of changes sends its hint once and not once for each
    // row.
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
        // The script is in place before the server starts, so even the first request finds an
        // answer. Tests rewrite it later to change the replies of the running server.
        script("2030 1 1 1 0", {});
        int port = 0;
        pid = start_server(dir.str(), &port);
        ASSERT_GT(port, 0);
        // q1 leads to the scripted server, while down is a known name on a port where no server is
        // expected to answer. A name missing here, such as nowhere, is a different failure.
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
            // Resetting the pid lets a test stop the server itself: TearDown calls this again and
            // must not signal a process that has already been reaped.
            pid = -1;
        }
    }
    // Each call replaces the whole script. The head holds a stamp and then the queue's state as
    // its last number, which the document reports one higher: 0 becomes 1, and 2 becomes 3.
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
    // The rows come back in the order of the ids asked for, not in the document's order, and an
    // unknown id is left out silently. The document still owns them, so the tests fetch them again
    // for each use.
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
    // Position 1 is the first waiting job, so the row at position 2 is the second one and must
    // carry queue position 2.
    const CQueueJob &running = *doc.jobs()[0], &second = *doc.jobs()[2], &done = *doc.jobs()[3];
    EXPECT_EQ(running.values().state, 1);
    EXPECT_EQ(running.values().status, 2) << "status 1 with sub-status 3";
    EXPECT_EQ(running.values().progress, 12);
    EXPECT_EQ(running.image, 2);
    EXPECT_EQ(second.values().queue_position, 2u) << "waiting jobs numbered in reply order";
    // The script writes the line break as a backslash and an n, because an entry has to stay on
    // one line; the document ends up with a carriage return and a line feed.
    EXPECT_EQ(done.values().status_message, "line one\r\nline two");
    EXPECT_EQ(done.values().repeat_unit, 0) << "current jobs are listed without their repetition";
    EXPECT_EQ(log().back(), "listing 0x7fe1 1");

    // the same stamp rebuilds nothing; a later one does
    ui.hints.clear();
    doc.RefreshJobs(false, 2, 0);
    EXPECT_EQ(ui.count(0x40), 0);
    script("2030 1 1 2 2", {"11|2|Ledger|scott|3|1|/r/ledger.rex|3|12||0|0|0"});
    // This listing replaces the rows, so running, second and done refer to rows that may be gone
    // and must not be used from here on.
    doc.RefreshJobs(false, 2, 0);
    EXPECT_EQ(ui.count(0x40), 1);
    EXPECT_EQ(doc.jobs().size(), 1u);
    EXPECT_EQ(doc.queue_state(), 3) << "a stopping queue";

    // The last three fields are the repeat's unit, its count and the year of the fifth time. The
    // first listing left the repetition out, whereas these listings show it.
    script("2030 1 1 3 0", {"14|3|Audit|ford|0|4|/r/audit.rex|4|0||2|3|2031"});
    // Each command selects another kind of listing, seen in the flags sent. Only the first asks
    // with the largest 32-bit count; the other two send 1.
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
    // Two polls without a change take the interval from 15 to 60 seconds.
    EXPECT_EQ(doc.poll_interval(), 60000u);
    // The stamp stays the same and only the queue's state changes, so a new state alone is enough
    // to bring the short interval back.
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
    // This has to stop the test when fewer than two hints came, since size() is unsigned and
    // subtracting 2 would wrap round to a huge index.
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
    // Answering no to the question leaves the document on q1. The same queue is tried again with
    // yes, and then its name is taken over in state 4, without a connection.
    ui.answer = 7;
    EXPECT_FALSE(doc.OpenQueue("down"));
    EXPECT_EQ(doc.GetQueueName(), "q1");
    ui.answer = 6;
    EXPECT_TRUE(doc.OpenQueue("down"));
    EXPECT_EQ(doc.GetQueueName(), "down");
    EXPECT_EQ(doc.queue_state(), 4);
    // The answer is still yes, yet a name that cannot be resolved is refused with its own message
    // and never becomes the current queue.
    EXPECT_FALSE(doc.OpenQueue("nowhere"));
    EXPECT_EQ(ui.messages.back(), 59410u);
    // The log is counted only now, after the failed opens, so the difference belongs to the two
    // opens of q1.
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
    // One hint covers the whole move, however many requests it took.
    EXPECT_EQ(ui.count(0x400), 1);

    clear_log();
    // The same command leads to different requests: the row in state 6 has its engine stopped,
    // while the running one is killed.
    doc.RemoveJobs(rows_of(doc, {31}));
    doc.RemoveJobs(rows_of(doc, {30}));
    EXPECT_EQ(log(), (std::vector<std::string>{"engine 31", "kill 30"})) << "a current row in state 6 stops its engine";

    clear_log();
    ui.hints.clear();
    // The server refuses 13, the one in the middle. The request for 22 still goes out after it, so
    // one refusal does not end the batch.
    doc.RemoveJobs(rows_of(doc, {21, 13, 22}));
    EXPECT_EQ(log(), (std::vector<std::string>{"kill 21", "kill 13", "kill 22"}));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back(), 59422u) << "one message for the refused one";
    EXPECT_EQ(ui.count(0x80), 1);

    clear_log();
    // front() reads from a temporary vector, but the row it points to belongs to the document and
    // outlives that vector.
    schedule_values every_day = doc.ScheduleDialogValues(*rows_of(doc, {21}).front());
    EXPECT_FALSE(every_day.start_now);
    every_day.repeat_count = 1;
    every_day.repeat_unit = 3;
    // With start_now set the date already in the values no longer matters, so the request ends in
    // "from_now".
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
    // The last request in the log is still the successful login, which proves that the two
    // differing passwords were caught before anything was sent.
    EXPECT_EQ(log().back(), "login admin") << "a confirmation that differs sends nothing";
    doc.AdminLogout();
    EXPECT_FALSE(doc.administrator());
    // Logging out is sent as a login without a name, and the document drops its administrator
    // state as well.
    EXPECT_EQ(log().back(), "login (none)");
    doc.Close();
    char last[64] = {};
    win_profile_get_string("cravelt-doc-test", "Preferences", "Last Queue", "", last, sizeof last);
    EXPECT_STREQ(last, "q1");
}

// With "Initial Queue" 0 the start-up dialog asks; cancel and "not now" (8) leave the window
// without a queue, and a cleared check box turns the setting to the last queue for next time.
TEST_F(QueueDocument, TheStartupDialogAsksAndItsCheckBoxChoosesTheLastQueueNextTime)
{
    struct row {
        int answer;
        bool check;
        int mode_after;
        bool no_queue_hint;
    } rows[] = {{8, false, 1, true}, {8, true, 0, true}, {2, false, 0, true}, {1, false, 1, false}, {1, true, 0, false}};
    // The check box counts only when the dialog is answered: unchecked with 8 or 1 turns the mode
    // to 1, but cancelling with 2 leaves it at 0.
    for (const row &r : rows) {
        recorded_ui asked;
        asked.startup_answer = r.answer;
        asked.startup_check = r.check;
        CKvxSrvDoc doc(&asked, "cravelt");
        // The mode is passed by pointer and may be changed, so each round starts again from 0, the
        // setting that makes the dialog appear.
        int mode = 0;
        doc.OpenStartupQueue(&mode, "");
        EXPECT_EQ(asked.startups, 1);
        EXPECT_EQ(mode, r.mode_after) << r.answer << " " << r.check;
        EXPECT_EQ(asked.count(0x30) == 1, r.no_queue_hint) << r.answer;
        doc.Close();
    }
    recorded_ui named;
    CKvxSrvDoc doc(&named, "cravelt");
    int mode = 0;
    // The last argument is the queue from the command line. It goes before the setting, so the
    // dialog is skipped even though the mode is 0.
    doc.OpenStartupQueue(&mode, "", "q1");
    EXPECT_EQ(named.startups, 0) << "a queue on the command line asks nothing";
    doc.Close();
}

}  // namespace
