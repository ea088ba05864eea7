// The server as a real program with requests from other real programs over the tools-
// integration sockets: concurrent clients queue their runs, a waiting caller is refused while
// a queued job runs, a rejection reaches its requester, and the server quits after the last
// job when a request asked for that.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net.h"
#include "temporary_folder.h"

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
    while (net_connect("cardovix_probe", &fd) != NET_OK)
        usleep(2000);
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

}  // namespace
