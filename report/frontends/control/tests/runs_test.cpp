// Runs of the control: the local runner started from the product home (a stand-in script
// that logs what it was given, and the real runner making a PDF of the sample report), runs
// on a loopback report server with the real runner as its engines, the events and the state
// queries, and the server lock between processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "ivelmont.h"
#include "mospren.h"
#include "loopback_server.h"
#include "registry.h"
#include "run_command.h"
#include "runs_internal.h"
#include "temporary_folder.h"
#include "wait_until.h"

namespace {

std::string read_all(const std::string &path)
{
    return read_whole_file(path);
}

// Events as a container hears them, with the state texts read inside AfterRunReport.
struct recorder : RunnerEvents {
    CRunnerCtrl *control = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    int32_t after = -1;
    std::string after_text, output_name;
    int32_t code_after = -1;
    void BeforeRunReport(int32_t) override { add("before"); }
    void RunReportProgress(int32_t, int32_t code) override { add("progress " + std::to_string(code)); }
    void AfterRunReport(int32_t handle, int32_t code) override
    {
        const std::string text = control->GetReportStateString(handle);
        const std::string name = control->GetReportOutputName(handle);
        const int32_t state = control->GetReportStateCode(handle);
        std::lock_guard<std::mutex> hold(lock);
        after_text = text;
        output_name = name;
        code_after = state;
        after = code;
        events.push_back("after " + std::to_string(code));
        changed.notify_all();
    }
    void add(const std::string &event)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
    }
    // The AfterRunReport code, or -1 when none came in time.
    int32_t wait(int seconds = 120)
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::seconds(seconds), [this] { return after >= 0; });
        return after;
    }
};

// A product home in the machine's registry of this test, with bin/brisolt.
struct product_home {
    TemporaryFolder folder{"ivelmont-home"};
    product_home()
    {
        setenv("QUENDAL_REGISTRY_DIR", folder.file("registry").c_str(), 1);
        mkdir(folder.file("registry").c_str(), 0700);
        mkdir(folder.file("bin").c_str(), 0700);
        const std::string home = folder.str();
        sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal\\", "QUENDAL_HOME", SYS_REG_SZ, home.c_str(),
                         static_cast<uint32_t>(home.size() + 1));
        setenv("TVOCX_USE_RUNTIME", "1", 1);
        setenv("TMPDIR", folder.str().c_str(), 1);
    }
    ~product_home()
    {
        unsetenv("TMPDIR");
        unsetenv("TVOCX_USE_RUNTIME");
    }
    // A runner that notes its process number in runner.pid, logs its arguments, its /proc
    // command line and its command file, then ends with `exit_code`, or with `sleep_seconds`
    // goes on running as the sleep, the runner's own process: a terminated run's kill ends it,
    // and no child is left holding the test's output open for the rest of its sleep.
    void stand_in(int exit_code, int sleep_seconds = 0)
    {
        const std::string script = folder.file("bin/brisolt");
        std::ofstream(script) << "#!/bin/sh\n"
                              << "echo $$ > '" << folder.file("runner.pid") << "'\n"
                              << "log='" << folder.file("runner.log") << "'\n"
                              << "printf '%s\\n' \"$@\" > \"$log\"\n"
                              << "tr '\\0' ' ' < /proc/$$/cmdline >> \"$log\"; echo >> \"$log\"\n"
                              << "for a in \"$@\"; do case $a in CMDFILE=*) f=${a#CMDFILE=};"
                              << " stat -L -c %a \"$f\" >> \"$log\"; cat \"$f\" >> \"$log\";; esac; done\n"
                              << (sleep_seconds > 0 ? "exec sleep " + std::to_string(sleep_seconds)
                                                    : "exit " + std::to_string(exit_code))
                              << "\n";
        chmod(script.c_str(), 0700);
    }
};

// Whether `pid` is a process running the stand-in's sleep (a number given to another program
// since is not).
bool sleeping_runner(pid_t pid)
{
    const std::string command = read_all("/proc/" + std::to_string(pid) + "/cmdline");
    return command.rfind(std::string("sleep\0", 6), 0) == 0;
}

void local_properties(CRunnerCtrl &control)
{
    control.SetString(kReportName, "sales.rdf");
    control.SetString(kDatabaseUser, "scott");
    control.SetString(kDatabasePassword, "tiger-secret");
    control.SetNumber(kCallFrequency, 1);
    control.SetString(kUserDefinedParameters, "DESFORMAT=PDF  batch=yes TITLE='a b'");
}

TEST(LocalRun, PasswordTravelsOnlyInAPrivateCommandFile)
{
    product_home home;
    home.stand_in(0);
    CRunnerCtrl control;
    recorder events;
    events.control = &control;
    control.SetEvents(&events);
    local_properties(control);
    int32_t handle = 0;
    ASSERT_EQ(control.RunReport(&handle), 0) << control.LastError().description;
    ASSERT_NE(handle, 0);
    EXPECT_EQ(events.wait(), 50);
    const std::string log = read_all(home.folder.file("runner.log"));
    const std::string arguments = log.substr(0, log.find("600\n"));
    EXPECT_EQ(arguments.find("tiger-secret"), std::string::npos) << log;
    EXPECT_NE(arguments.find("REPORT='sales.rdf'"), std::string::npos) << log;
    EXPECT_NE(log.find("600\nUSERID='scott/tiger-secret'"), std::string::npos) << log;
    EXPECT_NE(arguments.find("\nDESFORMAT=PDF\nbatch=yes\nTITLE='a b'\n"), std::string::npos)
        << "each of the user's parameters an argument of its own: " << log;
    EXPECT_EQ(events.events.front(), "before");
    // The command file is gone once the run has ended.
    for (const char *name : {"cmd"}) {
        const std::string left = run_command("ls '" + home.folder.str() + "' | grep '^" + name + "' || true");
        EXPECT_EQ(left, "");
    }
    // The control forgets the run a second after its end.
    EXPECT_TRUE(wait_until([&] { return control.GetReportStateCode(handle) == 45; }, 30))
        << control.GetReportStateCode(handle);
    EXPECT_EQ(control.TerminateReport(handle), 45);
}

TEST(LocalRun, EndsTellTheirCodes)
{
    product_home home;
    struct row {
        int exit_code, sleep_seconds;
        bool terminate;
        int32_t after;
    } rows[] = {{1, 0, false, 51}, {0, 600, true, 53}};
    for (const row &r : rows) {
        home.stand_in(r.exit_code, r.sleep_seconds);
        CRunnerCtrl control;
        recorder events;
        events.control = &control;
        control.SetEvents(&events);
        local_properties(control);
        const std::string log = home.folder.file("runner.log");
        unlink(log.c_str());
        int32_t handle = 0;
        ASSERT_EQ(control.RunReport(&handle), 0);
        if (r.terminate) {
            // Ended once the runner has started, maybe before the script has become its sleep.
            EXPECT_TRUE(wait_until([&] { return access(log.c_str(), F_OK) == 0; }, 60));
            EXPECT_EQ(control.TerminateReport(handle), 53);
        }
        // A terminated runner that went on would keep the event back for the whole of its
        // sleep, far beyond the wait, and then tell a success.
        EXPECT_EQ(events.wait(), r.after);
        if (r.terminate) {
            const pid_t runner = std::stoi(read_all(home.folder.file("runner.pid")));
            EXPECT_FALSE(sleeping_runner(runner)) << "a terminated run goes on running";
            if (sleeping_runner(runner))
                kill(runner, SIGKILL);
        }
        EXPECT_EQ(events.code_after, r.after);
        EXPECT_EQ(events.after_text, ctl_state_code_string(r.after));
        // Output of a run that did not succeed has no name.
        EXPECT_EQ(events.output_name, "");
    }
}

TEST(LocalRun, MissingRuntimeIsRaised)
{
    product_home home;
    unsetenv("TVOCX_USE_RUNTIME");  // the alternative runtime, absent from this home's bin
    // A program of that name earlier in the search path is not the product's.
    const std::string path = std::string(getenv("PATH") ? getenv("PATH") : "");
    std::ofstream(home.folder.file("dremvik")) << "#!/bin/sh\nexit 0\n";
    chmod(home.folder.file("dremvik").c_str(), 0700);
    setenv("PATH", (home.folder.str() + ":" + path).c_str(), 1);
    CRunnerCtrl control;
    local_properties(control);
    int32_t handle = -1;
    EXPECT_EQ(control.RunReport(&handle), 34);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(control.LastError().status, kCtlLocalExeNotFound);
    setenv("PATH", path.c_str(), 1);
}

// With no product home registered the runtime is the one beside the home the suite's programs
// find from where they lie: the home's own bin, else an install prefix's bin beside its share.
TEST(LocalRun, WithoutARegisteredHomeTheInstallsRuntimeRuns)
{
    struct layout {
        const char *home, *bin;
        bool runs;
    } layouts[] = {
        {"prefix/share/quendal", "prefix/bin", true},
        {"tree/share/quendal", "tree/share/quendal/bin", true},
        {"other/share/quendal", "other/share/bin", false},
    };
    for (const layout &l : layouts) {
        SCOPED_TRACE(l.home);
        TemporaryFolder folder{"ivelmont-install"};
        setenv("QUENDAL_REGISTRY_DIR", folder.file("registry").c_str(), 1);
        mkdir(folder.file("registry").c_str(), 0700);
        run_command("mkdir -p '" + folder.file(l.home) + "' '" + folder.file(l.bin) + "'");
        const std::string ran = folder.file("ran");
        std::ofstream(folder.file(std::string(l.bin) + "/brisolt")) << "#!/bin/sh\ntouch '" << ran << "'\n";
        chmod(folder.file(std::string(l.bin) + "/brisolt").c_str(), 0700);
        setenv("QUENDAL_HOME", folder.file(l.home).c_str(), 1);
        setenv("TVOCX_USE_RUNTIME", "1", 1);
        setenv("TMPDIR", folder.str().c_str(), 1);
        CRunnerCtrl control;
        recorder events;
        events.control = &control;
        control.SetEvents(&events);
        local_properties(control);
        int32_t handle = 0;
        if (l.runs) {
            ASSERT_EQ(control.RunReport(&handle), 0) << control.LastError().description;
            EXPECT_EQ(events.wait(), 50);
            EXPECT_EQ(access(ran.c_str(), F_OK), 0);
        } else {
            EXPECT_EQ(control.RunReport(&handle), 34);
            EXPECT_EQ(control.LastError().status, kCtlLocalExeNotFound);
        }
        unsetenv("QUENDAL_HOME");
        unsetenv("TVOCX_USE_RUNTIME");
        unsetenv("TMPDIR");
    }
}

TEST(RunTick, TimeoutEndsTheRun)
{
    RunRecord record;
    record.timeout = 50;
    record.state.store(2);
    record.start = record.progress = std::chrono::steady_clock::now() - std::chrono::milliseconds(100);
    EXPECT_FALSE(record.tick());
    EXPECT_EQ(record.state.load(), 6);
    EXPECT_EQ(record.result.load(), kCtlTimeout);
    EXPECT_EQ(record.state_code(), 35);
    RunRecord unlimited;
    unlimited.state.store(2);
    unlimited.start = std::chrono::steady_clock::now() - std::chrono::hours(5);
    EXPECT_TRUE(unlimited.tick());
}

// TerminateReport may come before the worker has started the runner: the run stays
// terminated and no runner is started behind the container's back.
TEST(LocalRun, ARunTerminatedBeforeItsRunnerStartsStartsNone)
{
    TemporaryFolder folder{"ivelmont-worker"};
    const std::string ran = folder.file("ran"), script = folder.file("runner");
    std::ofstream(script) << "#!/bin/sh\ntouch '" << ran << "'\n";
    chmod(script.c_str(), 0700);
    RunRecord record;
    record.argv = {script};
    record.command_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    record.state.store(7);
    LocalRunWorker(record);
    EXPECT_EQ(record.state_code(), 53);
    EXPECT_EQ(access(ran.c_str(), F_OK), -1) << "the runner was started";
}

// The sample report on SQLite, run by the real runner from the product home.
TEST(LocalRun, RealRunnerWritesThePdf)
{
    product_home home;
    const std::string db = home.folder.file("demo.db");
    int status = -1;
    run_command("sqlite3 -bail '" + db + "' < '" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql'", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(symlink(BRISOLT, home.folder.file("bin/brisolt").c_str()), 0);
    CRunnerCtrl control;
    recorder events;
    events.control = &control;
    control.SetEvents(&events);
    const std::string pdf = home.folder.file("out.pdf");
    control.SetString(kReportName, (std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex").c_str());
    control.SetString(kDatabaseUser, ("scott@" + db).c_str());
    control.SetNumber(kOutputDestination, 2);
    control.SetString(kOutputName, pdf.c_str());
    control.SetString(kOutputDriver, "PDF (Portable Document Format)");
    control.SetString(kUserDefinedParameters, "batch=yes");
    int32_t handle = 0;
    ASSERT_EQ(control.RunReport(&handle), 0) << control.LastError().description;
    ASSERT_EQ(events.wait(), 50);
    EXPECT_EQ(events.output_name, pdf);
    const std::string check = run_command("qpdf --check '" + pdf + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    const std::string rows = run_command("sqlite3 '" + db + "' \"select name from dept order by dept_id\"");
    const std::string pages = run_command("pdftotext '" + pdf + "' -");
    ASSERT_FALSE(rows.empty());
    for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(pages.find(rows.substr(at, end - at)), std::string::npos) << rows.substr(at, end - at);
}

void remote_properties(CRunnerCtrl &control, const LoopbackServer &server, int32_t call_mode)
{
    control.SetString(kReportName, (std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex").c_str());
    control.SetString(kDatabaseUser, ("scott@" + server.db).c_str());
    control.SetString(kTarvexServer, "srv");
    control.SetNumber(kCallMode, call_mode);
    control.SetString(kOutputDriver, "pdf");
    control.SetString(kUserDefinedParameters, "batch=yes");
    control.SetNumber(kCallFrequency, 1);
}

TEST(RemoteRun, ServerAnswersReachTheEvents)
{
    LoopbackServer server;
    ASSERT_TRUE(server.start());
    TemporaryFolder out("ivelmont-out");
    setenv("TMPDIR", out.str().c_str(), 1);
    for (int32_t call_mode : {2, 1}) {
        // Output to a local file: fetched into a new "tv" file of the temporary folder.
        CRunnerCtrl control;
        recorder events;
        events.control = &control;
        control.SetEvents(&events);
        remote_properties(control, server, call_mode);
        control.SetNumber(kOutputDestination, 1);
        int32_t handle = 0;
        ASSERT_EQ(control.RunReport(&handle), 0) << control.LastError().description;
        ASSERT_EQ(events.wait(), 50) << events.after_text << " " << read_all(server.folder.file("server/srv.log"));
        EXPECT_EQ(events.output_name.rfind(out.str() + "/tv", 0), 0u) << events.output_name;
        server.expect_rows_in(events.output_name);
    }
    {
        // A command line the server refuses (job id -2).
        CRunnerCtrl control;
        recorder events;
        events.control = &control;
        control.SetEvents(&events);
        remote_properties(control, server, 2);
        control.SetString(kUserDefinedParameters, "batch=yes jobname=refuse-2");
        int32_t handle = 0;
        ASSERT_EQ(control.RunReport(&handle), 0);
        EXPECT_EQ(events.wait(), 40);
        std::string text;
        ctl_load_string(4136, &text);
        EXPECT_EQ(events.after_text, text);
    }
    {
        CRunnerCtrl control;
        recorder events;
        events.control = &control;
        control.SetEvents(&events);
        remote_properties(control, server, 2);
        control.SetNumber(kCallFrequency, 3);
        int32_t handle = 0;
        ASSERT_EQ(control.RunReport(&handle), 0);
        EXPECT_EQ(control.TerminateReport(handle), 53);
        EXPECT_EQ(events.wait(), 53);
    }
    {
        // An unknown server is raised by RunReport.
        CRunnerCtrl control;
        remote_properties(control, server, 2);
        control.SetString(kTarvexServer, "nosuchserver");
        int32_t handle = -1;
        control.RunReport(&handle);
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(control.LastError().status, kCtlListenerBad);
    }
    unsetenv("TMPDIR");
}

// A synchronous run whose server stops answering (stopped by a signal, its job never given to
// an engine) ends at the control's own time limit with code 35, not at the client's deadline
// for a caller without one (shorter than a minute in the test build): the call it waited in is
// ended with it (and gives the server lock back).
TEST(RemoteRun, ASynchronousRunOnAStoppedServerEndsAtItsTimeout)
{
    LoopbackServer server;
    ASSERT_TRUE(server.start(0));
    CRunnerCtrl control;
    recorder events;
    events.control = &control;
    control.SetEvents(&events);
    remote_properties(control, server, 1);
    control.SetNumber(kCallTimeout, 1);
    const auto began = std::chrono::steady_clock::now();
    int32_t handle = 0;
    ASSERT_EQ(control.RunReport(&handle), 0) << control.LastError().description;
    ASSERT_TRUE(wait_until([&] { return !read_all(server.folder.file("commands")).empty(); }, 60, 20));
    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);
    // Only the control's time limit ends the run (the code and the text say which limit):
    // never before its minute, and with no upper bound of its own, which load could break.
    EXPECT_EQ(events.wait(), 35);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    EXPECT_GE(took.count(), 59);
    EXPECT_NE(events.after_text.find("RunTimeout was reached"), std::string::npos) << events.after_text;
    kill(server.pid(), SIGCONT);
}

// Two processes taking the server lock at once: their intervals never overlap.
TEST(ServerLockTest, ProcessesTakeTurns)
{
    unsetenv("TMPDIR");
    TemporaryFolder folder("ivelmont-lock");
    const std::string log = folder.file("intervals");
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < 5; ++i) {
                ServerLock lock;
                if (!lock.held())
                    _exit(2);
                const auto begin = std::chrono::steady_clock::now().time_since_epoch().count();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const auto end = std::chrono::steady_clock::now().time_since_epoch().count();
                std::ofstream(log, std::ios::app) << begin << ' ' << end << '\n';
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::pair<long long, long long>> intervals;
    std::istringstream in(read_all(log));
    long long b = 0, e = 0;
    while (in >> b >> e)
        intervals.emplace_back(b, e);
    ASSERT_EQ(intervals.size(), 10u);
    std::sort(intervals.begin(), intervals.end());
    for (size_t i = 1; i < intervals.size(); ++i)
        EXPECT_GE(intervals[i].first, intervals[i - 1].second);
}

} // namespace
