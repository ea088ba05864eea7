// A synchronous remote run that the control stops (its CallTimeout reached, or
// TerminateReport) is stopped on the server too: the server's jobs file shows the job
// cancelled, and the output it would have written never appears, also after the engine that
// held it goes on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "ivelmont.h"
#include "loopback_server.h"
#include "runs_internal.h"

namespace {

// The AfterRunReport code a container hears.
struct after_code : RunnerEvents {
    std::mutex lock;
    std::condition_variable changed;
    int32_t code = -1;
    void BeforeRunReport(int32_t) override {}
    void RunReportProgress(int32_t, int32_t) override {}
    void AfterRunReport(int32_t, int32_t value) override
    {
        std::lock_guard<std::mutex> hold(lock);
        code = value;
        changed.notify_all();
    }
    // -1 when none came in time.
    int32_t wait(int seconds)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::seconds(seconds), [this] { return code >= 0; });
        return code;
    }
};

template <typename Ready>
bool within(int seconds, Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A job's state in the server's jobs file ("number state text" lines), 0 when it is not there.
int job_state(const LoopbackServer &server, int job)
{
    std::istringstream lines(read_whole_file(server.folder.file("jobs")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int id = 0, state = 0;
        if (words >> id >> state && id == job)
            return state;
    }
    return 0;
}

int line_count(const std::string &path)
{
    const std::string text = read_whole_file(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A synchronous run of the sample report into a PDF file the server writes.
void sync_run(CRunnerCtrl &control, after_code &events, const LoopbackServer &server, const std::string &pdf)
{
    control.SetEvents(&events);
    control.SetString(kDatabaseUser, ("scott@" + server.db).c_str());
    control.SetString(kReportName, (std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex").c_str());
    control.SetString(kTarvexServer, "srv");
    control.SetNumber(kCallMode, 1);
    control.SetString(kOutputDriver, "pdf");
    control.SetNumber(kOutputDestination, 2);
    control.SetString(kOutputName, pdf.c_str());
    control.SetString(kUserDefinedParameters, "batch=yes");
}

// A whole synchronous run: its AfterRunReport code.
int32_t finished_run(const LoopbackServer &server, const std::string &pdf)
{
    CRunnerCtrl control;
    after_code events;
    sync_run(control, events, server, pdf);
    int32_t handle = 0;
    if (control.RunReport(&handle) != 0)
        return -2;
    return events.wait(120);
}

} // namespace

// How the control stops the run: TerminateReport, or the CallTimeout of one minute (the
// shortest a user can set), each a test of its own so that the minute holds up nothing else.
struct stop_way {
    const char *how;
    bool terminate;
    int32_t code;
};

class RemoteCancel : public ::testing::TestWithParam<stop_way> {};

TEST_P(RemoteCancel, AStoppedSynchronousRunIsCancelledOnTheServer)
{
    const stop_way &row = GetParam();
    LoopbackServer server;
    ASSERT_TRUE(server.start(1));
    // The one engine takes a job and waits for the next.
    ASSERT_EQ(finished_run(server, server.folder.file("first.pdf")), 50);
    // With the engine stopped, the next job stays queued or sits in the engine's hands.
    const pid_t engine = std::stoi(read_whole_file(server.folder.file("engines")));
    ASSERT_EQ(kill(engine, SIGSTOP), 0);
    const std::string late = server.folder.file("late.pdf");
    {
        CRunnerCtrl control;
        after_code events;
        sync_run(control, events, server, late);
        control.SetNumber(kCallTimeout, row.terminate ? 0 : 1);
        int32_t handle = 0;
        ASSERT_EQ(control.RunReport(&handle), 0) << control.LastError().description;
        ASSERT_TRUE(within(60, [&] { return job_state(server, 2) != 0; }));
        if (row.terminate)
            control.TerminateReport(handle);
        EXPECT_EQ(events.wait(row.terminate ? 60 : 120), row.code);
        std::printf("job 2 was %s when its caller left\n", job_state(server, 2) == 1 ? "queued" : "in the engine");
    }
    kill(engine, SIGCONT);
    EXPECT_TRUE(within(60, [&] { return job_state(server, 2) == 7; }))
        << read_whole_file(server.folder.file("jobs"));
    // The engine goes on with the next job: it is past the cancelled one.
    EXPECT_EQ(finished_run(server, server.folder.file("third.pdf")), 50);
    EXPECT_EQ(job_state(server, 2), 7);
    // The server tells a synchronous caller of the end before it rewrites its jobs file.
    EXPECT_TRUE(within(60, [&] { return job_state(server, 3) == 4; }))
        << read_whole_file(server.folder.file("jobs"));
    EXPECT_EQ(access(late.c_str(), F_OK), -1) << "the cancelled job wrote its output";
    EXPECT_EQ(access(server.folder.file("third.pdf").c_str(), F_OK), 0);
    EXPECT_EQ(line_count(server.folder.file("engines")), 1) << "no engine was lost or replaced";
}

INSTANTIATE_TEST_SUITE_P(Ways, RemoteCancel,
                         ::testing::Values(stop_way{"TerminateReport", true, 53}, stop_way{"CallTimeout", false, 35}),
                         [](const ::testing::TestParamInfo<stop_way> &info) { return std::string(info.param.how); });
