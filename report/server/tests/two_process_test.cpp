// The server as a real program with requests from other real programs over the tools-
// integration sockets: concurrent clients queue their runs, a waiting caller is refused while
// a queued job runs, a rejection reaches its requester, and the server quits after the last
// job when a request asked for that; a server killed or stopped loses no accepted job, and
// eight clients' hundreds of requests run in flat memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "net.h"
#include "process_wait.h"
#include "server.h"
#include "temporary_folder.h"
#include "wait_until.h"

extern char **environ;

namespace {

std::string program(const char *name)
{
    return net_program_folder() + "/" + name;
}

pid_t spawn(const std::vector<std::string> &args, const std::string &out = "")
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

int exit_code(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string read_file(const std::string &name)
{
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(TwoProcesses, ClientsQueueRunsThatTheServerWorksOffInOrder)
{
    TemporaryFolder folder("cardovix_test");
    setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(folder.str().c_str()), 0);

    pid_t server = spawn({program("cardovix_probe")});
    ASSERT_GT(server, 0);
    int fd = -1;
    if (!wait_until([&] { return net_connect("cardovix_probe", &fd) == NET_OK; }, 30)) {
        kill(server, SIGKILL);
        FAIL() << "cardovix_probe took no connection";
    }
    close(fd);

    const std::string go = folder.file("go");
    // The first job holds until the test lets it go, so that the others queue behind it.
    pid_t a = spawn({program("cardovix_client"), "nowait", "report=/r/a.rdf", "userid=scott/tiger@db", "HOLD=" + go});
    ASSERT_EQ(exit_code(a), 0);
    pid_t b = spawn({program("cardovix_client"), "nowait", "report=b", "userid=other/pw@db"});
    pid_t c = spawn({program("cardovix_client"), "nowait", "report=c", "userid=other/pw@db", "exitwhenempty=Yes"});
    EXPECT_EQ(exit_code(b), 0);
    EXPECT_EQ(exit_code(c), 0);
    pid_t d = spawn({program("cardovix_client"), "wait", "report=d", "userid=scott/tiger@db"}, folder.file("d.txt"));
    pid_t e = spawn({program("cardovix_client"), "nowait", "userid=scott/tiger@db"}, folder.file("e.txt"));
    // Both are refused, which their callers learn as a failure with its message.
    EXPECT_EQ(exit_code(d), 1);
    EXPECT_EQ(exit_code(e), 1);
    std::ofstream(go) << "go\n";
    EXPECT_EQ(exit_code(server), 0);

    EXPECT_EQ(read_file(folder.file("d.txt")).rfind("KVX-0060: ", 0), 0u);
    EXPECT_EQ(read_file(folder.file("e.txt")).rfind("KVX-0503: ", 0), 0u);
    std::string log = read_file(folder.file("tarvex.log"));
    for (const char *job : {"a", "b", "c"}) {
        EXPECT_EQ(count(log, std::string("Job ") + job + " started"), 1) << log;
        EXPECT_EQ(count(log, std::string("Job ") + job + " ended"), 1) << log;
    }
    EXPECT_EQ(count(log, "Job d "), 0);
    EXPECT_EQ(count(log, "Request rejected"), 2);
    EXPECT_LT(log.find("Job a ended"), log.find("Job b started"));
    // b and c arrived concurrently, in either order; one ran after the other ended.
    bool b_first = log.find("Job b started") < log.find("Job c started");
    EXPECT_LT(log.find(b_first ? "Job b ended" : "Job c ended"), log.find(b_first ? "Job c started" : "Job b started"));
    EXPECT_EQ(log.find("tiger"), std::string::npos);
    EXPECT_EQ(log.find("pw@"), std::string::npos);
    // b and c share one logon, a had its own.
    EXPECT_NE(read_file(folder.file("a.out")).find("logon 1"), std::string::npos);
    EXPECT_NE(read_file(folder.file("b.out")).find("logon 2"), std::string::npos);
    EXPECT_NE(read_file(folder.file("c.out")).find("logon 2"), std::string::npos);
    // Every run of the server has its status window, on the headless toolkit as well.
    for (const char *job : {"a.out", "b.out", "c.out"})
        EXPECT_NE(read_file(folder.file(job)).find("status window made"), std::string::npos) << job;

    ASSERT_EQ(chdir(old), 0);
    unsetenv("QUENDAL_NET_DIR");
}

// Waits until no server answers on the probe's socket, at most `ms` milliseconds.
bool server_gone_within(int ms)
{
    for (int waited = 0; waited < ms; waited += 10) {
        int fd = -1;
        if (net_connect("cardovix_probe", &fd) != NET_OK)
            return true;
        close(fd);
        usleep(10000);
    }
    return false;
}

// The requests' results a "many" client printed: number -> result.
std::map<int, int> results_of(const std::string &printed)
{
    std::map<int, int> out;
    std::istringstream lines(printed);
    for (std::string word; lines >> word;)
        if (word == "result") {
            int n = -1, rc = -1;
            lines >> n >> rc;
            out[n] = rc;
        }
    return out;
}

// A log rotated by renaming it away: the server's next lines go to a new file of the log's
// name, and the renamed file keeps what came before.
TEST(TwoProcesses, ALogRenamedAwayGoesOnInANewFileOfItsName)
{
    TemporaryFolder folder("cardovix_test");
    setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(folder.str().c_str()), 0);

    pid_t server = spawn({program("cardovix_probe")});
    ASSERT_GT(server, 0);
    int fd = -1;
    if (!wait_until([&] { return net_connect("cardovix_probe", &fd) == NET_OK; }, 30)) {
        kill(server, SIGKILL);
        FAIL() << "cardovix_probe took no connection";
    }
    close(fd);
    EXPECT_EQ(exit_code(spawn({program("cardovix_client"), "wait", "report=a", "userid=scott/tiger@db"})), 0);
    ASSERT_EQ(rename(folder.file("tarvex.log").c_str(), folder.file("tarvex.log.1").c_str()), 0);
    EXPECT_EQ(exit_code(spawn({program("cardovix_client"), "wait", "report=b", "userid=scott/tiger@db"})), 0);
    EXPECT_EQ(exit_code(spawn({program("cardovix_client"), "nowait", "report=c", "userid=scott/tiger@db",
                               "exitwhenempty=Yes"})),
              0);
    EXPECT_EQ(exit_code(server), 0);

    const std::string before = read_file(folder.file("tarvex.log.1")), after = read_file(folder.file("tarvex.log"));
    EXPECT_EQ(count(before, "Job a started"), 1) << before;
    EXPECT_EQ(count(before, "Job a ended"), 1) << before;
    EXPECT_EQ(count(before, "Job b "), 0) << before;
    for (const char *job : {"b", "c"}) {
        EXPECT_EQ(count(after, std::string("Job ") + job + " started"), 1) << after;
        EXPECT_EQ(count(after, std::string("Job ") + job + " ended"), 1) << after;
    }
    EXPECT_EQ(count(after, "Job a "), 0) << after;
    ASSERT_EQ(chdir(old), 0);
}

// The server killed (SIGKILL) or stopped (SIGTERM) at points a fixed seed picks while a
// queue of 40 jobs is handed in and worked off: after a restart every job it accepted has
// its whole output and a line in the log, and every job is accepted or refused.
TEST(TwoProcesses, AServerKilledOrStoppedLosesNoAcceptedJob)
{
    TemporaryFolder folder("cardovix_kill");
    setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    std::mt19937 random(68);
    for (int round = 0; round < 10; ++round) {
        const int signal_number = round % 2 ? SIGKILL : SIGTERM;
        SCOPED_TRACE("round " + std::to_string(round) + " " + strsignal(signal_number));
        const std::string dir = folder.file("round" + std::to_string(round));
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        pid_t server = spawn({program("cardovix_probe")});
        ASSERT_GT(server, 0);
        int fd = -1;
        if (!wait_until([&] { return net_connect("cardovix_probe", &fd) == NET_OK; }, 30)) {
            kill(server, SIGKILL);
            FAIL() << "cardovix_probe took no connection";
        }
        const std::string printed = dir + "/client.txt";
        pid_t client = spawn({program("cardovix_client"), "many", "40", "nowait", "report=j#",
                              "userid=u/p@db", "SLEEP=3"},
                             printed);
        usleep(useconds_t(std::uniform_int_distribution<int>(20, 300)(random)) * 1000);
        kill(server, signal_number);
        waitpid(server, nullptr, 0);
        exit_code_within(client, 20000);
        // A last request starts the server again if no one has, and ends it once the queue,
        // the jobs it takes over from the journal first, is done.
        pid_t last = spawn({program("cardovix_client"), "nowait", "report=last", "userid=u/p@db",
                            "exitwhenempty=Yes"});
        EXPECT_EQ(exit_code_within(last, 20000), 0);
        EXPECT_TRUE(server_gone_within(30000));
        const std::map<int, int> results = results_of(read_file(printed));
        const std::string log = read_file(dir + "/tarvex.log");
        int accepted = 0;
        for (const auto &[n, rc] : results) {
            if (rc != 0)
                continue;
            ++accepted;
            const std::string job = "j" + std::to_string(n);
            EXPECT_NE(read_file(dir + "/" + job + ".out").find("status window made\n"), std::string::npos) << job;
            EXPECT_GE(count(log, "Job " + job + " ended"), 1) << job;
        }
        EXPECT_GT(accepted, 0);
        EXPECT_NE(read_file(dir + "/last.out").find("status window made"), std::string::npos);
    }
    ASSERT_EQ(chdir(old), 0);
    unsetenv("QUENDAL_NET_DIR");
}

// The resident size of a process in kB, from /proc.
long resident_kb(pid_t pid)
{
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Eight clients hand in 100 queued requests each, twice over: every one is accepted and run,
// the queue's journal ends shorter than the length at which it is written anew, and the
// server's resident size after the second round stays within a tenth of what it was after the
// first (the sanitizer's quarantine of freed memory kept small, so that the size is the
// server's own).
TEST(TwoProcesses, EightClientsOfAHundredRequestsAllRunInFlatMemory)
{
    TemporaryFolder folder("cardovix_load");
    setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(folder.str().c_str()), 0);
    const char *sanitizer = getenv("ASAN_OPTIONS");
    const std::string kept = sanitizer ? sanitizer : "";
    setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
    pid_t server = spawn({program("cardovix_probe")});
    if (sanitizer)
        setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_GT(server, 0);
    int fd = -1;
    if (!wait_until([&] { return net_connect("cardovix_probe", &fd) == NET_OK; }, 30)) {
        kill(server, SIGKILL);
        FAIL() << "cardovix_probe took no connection";
    }
    // One round: the clients' requests, then until the last job of each has run (bounded).
    auto round = [&](int number) {
        std::vector<pid_t> pids;
        for (int c = 0; c < 8; ++c) {
            const std::string name = std::to_string(number) + "c" + std::to_string(c);
            pids.push_back(spawn({program("cardovix_client"), "many", "100", "nowait", "report=" + name + "r#",
                                  "userid=u" + std::to_string(c) + "/p@db"},
                                 folder.file(name + ".txt")));
        }
        for (pid_t p : pids)
            EXPECT_EQ(exit_code_within(p, 60000), 0);
        for (int c = 0, waited = 0; c < 8 && waited < 60000;) {
            if (access(folder.file(std::to_string(number) + "c" + std::to_string(c) + "r99.out").c_str(), F_OK) == 0) {
                ++c;
                continue;
            }
            usleep(10000);
            waited += 10;
        }
    };
    round(0);
    const long before = resident_kb(server);
    round(1);
    const long after = resident_kb(server);
    std::printf("server resident size %ld kB after 800 requests, %ld kB after 1600\n", before, after);
    EXPECT_GT(before, 0);
    EXPECT_LE(after, before + before / 10);
    pid_t end = spawn({program("cardovix_client"), "nowait", "report=end", "userid=u0/p@db", "exitwhenempty=Yes"});
    EXPECT_EQ(exit_code_within(end, 60000), 0);
    EXPECT_EQ(exit_code_within(server, 60000), 0);
    // The journal of 1600 finished jobs: written anew whenever they made most of it. Its
    // records end where the room written ahead behind them begins, at the first zero byte.
    struct stat journal{}, journal_folder{};
    ASSERT_EQ(stat(folder.file("cardovix.journal/cardovix.queue").c_str(), &journal), 0);
    const std::string journal_text = read_file(folder.file("cardovix.journal/cardovix.queue"));
    EXPECT_LT(std::min(journal_text.size(), journal_text.find('\0')), size_t(SRV_JOURNAL_LIMIT));
    // It holds the jobs' connect strings: only the server's user may read it or enter its folder.
    EXPECT_EQ(journal.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.file("cardovix.journal").c_str(), &journal_folder), 0);
    EXPECT_EQ(journal_folder.st_mode & 0777, 0700u);
    int ran = 0;
    for (int number = 0; number < 2; ++number)
        for (int c = 0; c < 8; ++c) {
            const std::string name = std::to_string(number) + "c" + std::to_string(c);
            const std::map<int, int> results = results_of(read_file(folder.file(name + ".txt")));
            EXPECT_EQ(results.size(), 100u);
            for (const auto &[n, rc] : results) {
                EXPECT_EQ(rc, 0);
                ran += access(folder.file(name + "r" + std::to_string(n) + ".out").c_str(), F_OK) == 0 ? 1 : 0;
            }
        }
    EXPECT_EQ(ran, 1600);
    ASSERT_EQ(chdir(old), 0);
    unsetenv("QUENDAL_NET_DIR");
}

}  // namespace
