// Another program opening a report in the running runner, as a peer on the runner's socket
// would: the same user's initiate is acknowledged and its execute runs the report to the
// screen (a previewer shows page one, captured from the test display); a wrong application
// name is refused, and a peer of another user is closed without a word and runs nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net.h"
#include "png_pixels.h"
#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// The peer's side of one exchange: initiate with an application name, then (when
// acknowledged) the execute text. The acknowledgement's value, and the execute's answer
// through *done (-1 when none came). *sent, when given, is set once the execute has gone out.
int exchange(const std::string &application, const std::string &text, int *done, std::atomic<bool> *sent = nullptr)
{
    *done = -1;
    int fd = -1;
    if (net_connect("brisolt32", &fd) != NET_OK)
        return -1;
    net_reader reader;
    net_header header;
    std::vector<uint8_t> data;
    auto next = [&](int timeout_ms) {
        for (;;) {
            if (net_reader_take(&reader, &header, &data) == NET_OK)
                return true;
            size_t ready = 0;
            if (net_wait(&fd, 1, timeout_ms, &ready) != NET_OK || net_reader_fill(fd, &reader) != NET_OK)
                return false;
        }
    };
    net_header initiate;
    initiate.message = NET_INITIATE;
    net_send(fd, initiate, application.c_str(), uint32_t(application.size() + 1));
    if (!next(10000) || header.message != NET_ACK) {
        close(fd);
        return -1;
    }
    const int acknowledged = int(header.value);
    if (acknowledged) {
        net_header call;
        call.message = NET_CALL;
        call.count = 1;
        net_send(fd, call, text.c_str(), uint32_t(text.size() + 1));
        if (sent)
            *sent = true;
        if (next(60000) && header.message == NET_DONE)
            *done = int(header.value);
    }
    close(fd);
    return acknowledged;
}

// The run is a document of the shell while it lasts: its previewers are the document's
// windows, titled after the module.
const std::string kPreviewer = "--name '^Tarvex - demo: Previewer $'";

int previewers()
{
    return std::atoi(run_command("xdotool search --onlyvisible " + kPreviewer + " 2>/dev/null | wc -l").c_str());
}

// The runner on the test display, logged on from its command line to a fresh demo
// database in dir, listening in dir/net; -1 when the database could not be made.
pid_t start_runner(const TemporaryFolder &dir, const std::string &folder)
{
    setenv("QUENDAL_NET_DIR", folder.c_str(), 1);
    setenv("WIN_DISPLAY", "x11", 1);
    int status = 0;
    run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(SAMPLES) + "/demo.sql", &status);
    if (status != 0)
        return -1;
    const std::string userid = "userid=scott@" + dir.str() + "/demo.db";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.str().c_str()) != 0)
            _exit(126);
        execl(BRISOLT, BRISOLT, "batch=no", "paramform=no", userid.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return child;
}

// A request that comes the moment the runner listens, before its start-up logon with the
// command line's user id has run, waits for that logon instead of asking for one.
TEST(ExecuteOnADisplay, AnOpenAsSoonAsTheRunnerListensRunsWithTheCommandLinesLogon)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbmenu-execute-early");
    const std::string folder = dir.str() + "/net";
    const pid_t child = start_runner(dir, folder);
    ASSERT_GE(child, 0);
    int status = 0;
    run_command("timeout 30 sh -c 'until [ -S \"$0\" ]; do sleep 0.01; done' " + folder + "/brisolt32", &status);
    ASSERT_EQ(status, 0) << "the runner did not listen";
    int done = -1, opened = -1;
    std::thread peer([&] { opened = exchange("brisolt32", "open \"" + std::string(SAMPLES) + "/demo.rex\"", &done); });
    const std::string previewer = run_command("timeout 60 xdotool search --sync --onlyvisible " + kPreviewer +
                                              " 2>/dev/null | head -1 | tr -d '\\n'");
    if (!previewer.empty()) {
        EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(previewer))));
        run_command("xdotool mousemove --window " + previewer + " 385 36 click 1");
    } else {
        ADD_FAILURE() << "the report did not come to the screen: "
                      << run_command("xwininfo -root -tree | grep -o '\"[^\"]*\": (\"brisolt\"' | sort -u | tr '\\n' ' '");
        kill(child, SIGTERM);
    }
    peer.join();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(end_child(child, &status)) << "the runner did not end on SIGTERM";
}

TEST(ExecuteOnADisplay, TheSameUsersOpenRunsTheReportToTheScreenAndAnotherUserIsRefused)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbmenu-execute");
    const std::string folder = dir.str() + "/net";
    const pid_t child = start_runner(dir, folder);
    ASSERT_GE(child, 0);
    int status = 0;
    const std::string id = run_command("timeout 30 xdotool search --sync --onlyvisible --name '^Tarvex Runtime$' "
                                       "2>/dev/null | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no main window appeared";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(id))));
    ASSERT_EQ(previewers(), 0);

    // Another user's peer: the folder and socket opened to it, so that only the runner's own
    // check stands in its way.
    chmod(dir.str().c_str(), 0755);
    chmod(folder.c_str(), 0755);
    chmod((folder + "/brisolt32").c_str(), 0777);
    const pid_t stranger = fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder + "/brisolt32").c_str());
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            _exit(3);
        net_header initiate;
        initiate.message = NET_INITIATE;
        net_send(fd, initiate, "brisolt32", 10);
        // Closed unread: the end of the stream, or a reset for the frame nobody read.
        char byte;
        const ssize_t n = read(fd, &byte, 1);
        _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 4);
    }
    waitpid(stranger, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user's peer got an answer: " << status;
    chmod(folder.c_str(), 0700);
    chmod(dir.str().c_str(), 0700);

    int done = 0;
    EXPECT_EQ(exchange("C:\\tools\\k25des32.exe", "open \"x\"", &done), 0) << "the designer's name is not ours";
    EXPECT_EQ(exchange("/opt/bin/BRISOLT32.EXE", "print \"x\"", &done), 1);
    EXPECT_EQ(done, 0) << "only an open is carried out";
    EXPECT_EQ(previewers(), 0);

    // The answer comes when the run it started ends, as the previewer closes.
    int opened = -1;
    std::thread peer([&] { opened = exchange("brisolt32", "OPEN \"" + std::string(SAMPLES) + "/demo.rex\"", &done); });
    const std::string previewer = run_command("timeout 60 xdotool search --sync --onlyvisible " + kPreviewer +
                                              " 2>/dev/null | head -1 | tr -d '\\n'");
    // A peer still waiting ends with the runner.
    auto stop = [&](std::thread &waiting) {
        EXPECT_TRUE(end_child(child, &status)) << "the runner did not end on SIGTERM";
        waiting.join();
    };
    if (previewer.empty()) {
        stop(peer);
        FAIL() << "the report did not come to the screen";
    }
    // Page one's text: dark pixels on the page, which an empty previewer does not have. The
    // page comes once the run has formatted it, so the previewer is looked at until it shows.
    const std::string shot = dir.str() + "/previewer.png";
    const auto shown = uint32_t(std::stoul(previewer));
    int dark = 0;
    for (int look = 0; look < 60 && dark <= 50; ++look) {
        if (look > 0)
            usleep(250000);
        wait_until_idle(shown, 10000);
        run_command("import -window " + previewer + " " + shot, &status);
        EXPECT_EQ(status, 0);
        dark = 0;
        for (const auto &[at, rgb] : read_png(shot, "400x300+40+80"))
            dark += ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 200 ? 1 : 0;
    }
    EXPECT_GT(dark, 50) << "the previewer shows no page";
    // A second request while that report runs waits for it: one report at a time.
    // Once its execute is out and the runner has dealt with everything since, no second
    // previewer is shown.
    int second_opened = -1, second_done = -1;
    std::atomic<bool> second_sent = false;
    std::thread later([&] {
        second_opened = exchange("brisolt32", "open \"" + std::string(SAMPLES) + "/demo.rex\"", &second_done, &second_sent);
    });
    for (int waited = 0; !second_sent && waited < 60000; waited += 10)
        usleep(10000);
    EXPECT_TRUE(second_sent) << "the second request was not acknowledged";
    EXPECT_TRUE(wait_until_idle(shown));
    EXPECT_EQ(previewers(), 1);
    run_command("xdotool mousemove --window " + previewer + " 385 36 click 1");
    peer.join();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(done, 1);
    const std::string next = run_command("timeout 60 xdotool search --sync --onlyvisible " + kPreviewer +
                                         " 2>/dev/null | head -1 | tr -d '\\n'");
    if (next.empty()) {
        stop(later);
        FAIL() << "the waiting request did not run: " << second_opened << " " << second_done;
    }
    EXPECT_TRUE(wait_until_idle(uint32_t(std::stoul(next))));
    run_command("xdotool mousemove --window " + next + " 385 36 click 1");
    later.join();
    EXPECT_EQ(second_opened, 1);
    EXPECT_EQ(second_done, 1);

    EXPECT_TRUE(end_child(child, &status)) << "the runner did not end on SIGTERM";
}

}  // namespace
