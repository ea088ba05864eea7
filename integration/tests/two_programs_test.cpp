// Calls between two real programs over the socket stand-in: a service whose row names the
// peer program starts it, its callback and its own result come back; a program started for
// a call that never comes gives up; one that ends before it answers fails the call as it ends;
// a caller with no inotify left still starts and reaches the peer; a program that serves every
// initiation serves eight callers at once.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "jorvane_internal.h"
#include "net.h"
#include "process_end.h"
#include "session_fixture.h"
#include "wait_until.h"

extern char **environ;

namespace {

std::string program(const char *name) { return net_program_folder() + "/" + name; }

pid_t spawn(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// A program that has not ended a minute after it should have is stopped, and its status is -1.
int exit_code(pid_t pid) {
    if (!wait_for_process_end(pid, 60000)) {
        ADD_FAILURE() << "program " << pid << " did not end";
        kill(pid, SIGKILL);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Whether the server started outside a call takes connections (nothing else tells); one that
// ended first or stayed deaf is stopped and reaped.
bool listening(pid_t server) {
    bool taken = false;
    wait_until([&] {
        int fd = -1;
        taken = net_connect("jorvane_peer", &fd) == NET_OK;
        if (taken) close(fd);
        return taken || !process_running(server);
    });
    if (!taken) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
    return taken;
}

std::vector<std::string> callbacks;
int32_t collect(void *, const snnl_identity *, int32_t, const void *data, uint32_t length, void *) {
    callbacks.emplace_back(static_cast<const char *>(data), length);
    return 0;
}

const snnl_service_row table[] = {
    {"double", nullptr, "jorvane_peer", 2, 0},
    {"echo", nullptr, "jorvane_peer", 2, 0},
    {"nowhere", nullptr, "jorvane_missing", 2, 0},
    {"sneaky", nullptr, "../jorvane_peer", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

class TwoPrograms : public SessionTest {
protected:
    void SetUp() override { start(table); }
};

TEST_F(TwoPrograms, ACallStartsThePeerWhichServesItAndItsResultAndCallbackComeBack) {
    callbacks.clear();
    char arg[] = "21";
    char *args[] = {arg};
    EXPECT_EQ(snnlpmcal(main_, "double", 0, 1, args, &collect, 0, nullptr), 42);
    EXPECT_EQ(callbacks, std::vector<std::string>{"got:21"});
    // The peer was started for one conversation: it answers no further initiation.
    int fd = -1;
    EXPECT_NE(net_connect("jorvane_peer", &fd), NET_OK);
}

// Open connections the calling side keeps to other programs.
size_t open_connections(snnl_process *p) {
    size_t n = 0;
    for (const auto &c : snnlpmgsc(p)->conversations) n += !c->server && !c->closed;
    return n;
}

TEST_F(TwoPrograms, CallsToARunningPeerInitiateAgainOnTheConnectionOfTheLastCall) {
    setenv("QUENDAL_PEER_SINGLE", "0", 1);
    pid_t server = spawn({program("jorvane_peer"), "serve_many", "4"});
    unsetenv("QUENDAL_PEER_SINGLE");
    ASSERT_GT(server, 0);
    ASSERT_TRUE(listening(server)) << "the server does not take connections";
    callbacks.clear();
    for (int i = 1; i <= 3; ++i) {
        std::string n = std::to_string(i);
        char *args[] = {n.data()};
        EXPECT_EQ(snnlpmcal(main_, "echo", 0, 1, args, nullptr, 0, nullptr), i);
        EXPECT_EQ(open_connections(main_), 1u);
    }
    char arg[] = "5";
    char *args[] = {arg};
    EXPECT_EQ(snnlpmcal(main_, "double", 0, 1, args, &collect, 0, nullptr), 10);
    EXPECT_EQ(callbacks, std::vector<std::string>{"got:5"});
    EXPECT_EQ(open_connections(main_), 1u);
    EXPECT_EQ(exit_code(server), 0);
}

TEST_F(TwoPrograms, AProgramThatServedItsOneConversationRefusesTheKeptConnectionAndANewCopyServes) {
    for (int i = 0; i < 2; ++i) {
        callbacks.clear();
        char arg[] = "4";
        char *args[] = {arg};
        EXPECT_EQ(snnlpmcal(main_, "double", 0, 1, args, &collect, 0, nullptr), 8) << "call " << i;
        EXPECT_EQ(callbacks, std::vector<std::string>{"got:4"});
    }
}

TEST_F(TwoPrograms, AliasProgramsAreNeverLookedUpOutsideTheSuitesFolder) {
    EXPECT_EQ(snnlpmcal(main_, "nowhere", 0, 0, nullptr, nullptr, 0, nullptr), int32_t(SNNL_NOT_FOUND));
    EXPECT_EQ(snnlpmcal(main_, "sneaky", 0, 0, nullptr, nullptr, 0, nullptr), int32_t(SNNL_NOT_FOUND));
}

TEST_F(TwoPrograms, AProgramStartedForACallThatNeverComesEndsWithAFailure) {
    setenv("QUENDAL_CALL_WAIT_MS", "50", 1);
    pid_t pid = spawn({program("jorvane_peer"), SNNL_START_MARKER});
    unsetenv("QUENDAL_CALL_WAIT_MS");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exit_code(pid), int(SNNL_PROTOCOL));
}

// A program started for a call that ends without answering fails the call when it ends, not
// when the start's time limit (30 s) runs out.
TEST_F(TwoPrograms, AProgramThatEndsBeforeItAnswersFailsTheCallAsItEnds) {
    setenv("QUENDAL_PEER_END", "1", 1);
    const auto start = std::chrono::steady_clock::now();
    char arg[] = "3";
    char *args[] = {arg};
    EXPECT_EQ(snnlpmcal(main_, "double", 0, 1, args, nullptr, 0, nullptr), int32_t(SNNL_NOT_FOUND));
    unsetenv("QUENDAL_PEER_END");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    // The next call starts a copy that serves.
    EXPECT_EQ(snnlpmcal(main_, "double", 0, 1, args, nullptr, 0, nullptr), 6);
}

// A caller whose user has no inotify instance or watch left still starts the peer and is
// served: a user namespace of its own, where that limit is set to zero, leaves it none.
TEST_F(TwoPrograms, ACallerWithoutInotifyLeftStillStartsThePeerAndIsServed) {
    if (exit_code(spawn({"/usr/bin/unshare", "-U", "-r", "/bin/true"})) != 0)
        GTEST_SKIP() << "no user namespace can be made here";
    for (const char *limit : {"max_inotify_instances", "max_inotify_watches"}) {
        pid_t caller = spawn({"/usr/bin/unshare", "-U", "-r", "/bin/sh", "-c",
                              "echo 0 > /proc/sys/user/$1 && exec \"$0\" echo 7 7", program("jorvane_caller"),
                              limit});
        EXPECT_EQ(exit_code(caller), 0) << limit;
    }
}

TEST_F(TwoPrograms, AProgramWithFlagZeroServesEightCallersEachItsOwnResult) {
    setenv("QUENDAL_PEER_SINGLE", "0", 1);
    pid_t server = spawn({program("jorvane_peer"), "serve_many", "8"});
    unsetenv("QUENDAL_PEER_SINGLE");
    ASSERT_GT(server, 0);
    ASSERT_TRUE(listening(server)) << "the server does not take connections";
    std::vector<pid_t> callers;
    for (int i = 1; i <= 8; ++i) {
        std::string n = std::to_string(i * 11);
        callers.push_back(spawn({program("jorvane_caller"), "echo", n, n}));
    }
    for (pid_t pid : callers) EXPECT_EQ(exit_code(pid), 0);
    EXPECT_EQ(exit_code(server), 0);
}

}  // namespace

namespace {

struct Completion {
    int calls = 0;
    int32_t code = -1;
    uint32_t id = 0;
} completed;
int32_t note_completion(void *, const snnl_identity *process, int32_t code, void *) {
    ++completed.calls;
    completed.code = code;
    completed.id = process->id;
    return 0;
}

TEST_F(TwoPrograms, AnAsynchronousCallReturnsAtOnceAndItsCompletionBringsTheResult) {
    callbacks.clear();
    completed = Completion{};
    char arg[] = "8";
    char *args[] = {arg};
    const snnl_identity *started =
        snnlpmacl(main_, "double", 0, 1, args, &collect, &note_completion, 77, nullptr);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->id, 77u);
    snnl_os_record *os = snnlpmgsc(main_);
    while (completed.calls == 0) snnslp_pump(os, -1);
    EXPECT_EQ(completed.code, 16);
    EXPECT_EQ(completed.id, 77u);
    EXPECT_EQ(callbacks, std::vector<std::string>{"got:8"});
    EXPECT_EQ(snnlpmacl(main_, "unknown", 0, 0, nullptr, nullptr, &note_completion, 0, nullptr), nullptr);
    EXPECT_EQ(snnl_result(main_), int32_t(SNNL_NOT_FOUND));
}

}  // namespace
