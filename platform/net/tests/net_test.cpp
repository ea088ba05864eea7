// The socket stand-in: its private folder, listening and connecting by program name, frames
// between two ends, refused frames, and starting a program by absolute path only.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "net.h"
#include "temporary_folder.h"

namespace {

class NetTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::string(tmp_.str()) + "/sockets";
        setenv("QUENDAL_NET_DIR", folder_.c_str(), 1);
    }
    void TearDown() override { unsetenv("QUENDAL_NET_DIR"); }
    TemporaryFolder tmp_{"net_test"};
    std::string folder_;
};

int read_frame(int fd, net_reader &reader, net_header *h, std::vector<uint8_t> *data) {
    for (;;) {
        int r = net_reader_take(&reader, h, data);
        if (r != NET_MORE) return r;
        if ((r = net_reader_fill(fd, &reader)) != NET_OK) return r;
    }
}

TEST_F(NetTest, FolderIsMadePrivateAndAnOpenFolderIsRefused) {
    std::string got;
    ASSERT_EQ(net_folder(&got), NET_OK);
    struct stat st {};
    ASSERT_EQ(stat(got.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    chmod(got.c_str(), 0755);
    EXPECT_EQ(net_folder(&got), NET_FOLDER);
    int fd = -1;
    EXPECT_EQ(net_listen("prog", &fd), NET_FOLDER);
}

TEST_F(NetTest, FramesTravelWholeAndNamesIgnoreLetterCase) {
    int listener = -1, client = -1, server = -1;
    ASSERT_EQ(net_listen("Runner", &listener), NET_OK);
    ASSERT_EQ(net_connect("rUnNeR", &client), NET_OK);
    ASSERT_EQ(net_accept(listener, &server), NET_OK);
    // The live listener keeps its name (the probe's connection is one a server must expect
    // to close without a word).
    int second = -1;
    EXPECT_EQ(net_listen("RUNNER", &second), NET_REFUSED);
    net_header h;
    h.message = NET_CALL;
    h.to = 2;
    h.from = 1;
    h.count = 2;
    h.sequence = 101;
    std::string texts("svc\0arg\0", 8);
    ASSERT_EQ(net_send(client, h, texts.data(), 8), NET_OK);
    std::vector<uint8_t> big(200000, 'x');
    h = {};
    h.message = NET_CALB;
    ASSERT_EQ(net_send(client, h, big.data(), static_cast<uint32_t>(big.size())), NET_OK);
    net_reader reader;
    net_header got;
    std::vector<uint8_t> data;
    ASSERT_EQ(read_frame(server, reader, &got, &data), NET_OK);
    EXPECT_EQ(got.message, uint32_t(NET_CALL));
    EXPECT_EQ(got.to, 2u);
    EXPECT_EQ(got.from, 1u);
    EXPECT_EQ(got.count, 2u);
    EXPECT_EQ(got.length, 8u);
    EXPECT_EQ(got.sequence, 101u);
    EXPECT_EQ(std::string(data.begin(), data.end()), texts);
    ASSERT_EQ(read_frame(server, reader, &got, &data), NET_OK);
    EXPECT_EQ(data, big);
    close(client);
    EXPECT_EQ(read_frame(server, reader, &got, &data), NET_CLOSED);
    close(server);
    net_unlisten(listener, "Runner");
    EXPECT_EQ(net_connect("runner", &client), NET_REFUSED);
}

TEST_F(NetTest, HeaderIsSevenLittleEndianWordsAndBadHeadersAreRefused) {
    net_header h{NET_DONE, 0x01020304, 5, 6, 0, 0, 9};
    uint8_t b[NET_HEADER_SIZE];
    net_put_header(h, b);
    const uint8_t want[8] = {5, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(b, want, 8), 0);
    struct Case {
        uint32_t message, count, length;
        int result;
    } cases[] = {
        {NET_CALL, 2, 2, NET_MORE},       // valid header, data not there yet
        {NET_CALL, 3, 2, NET_BAD_FRAME},  // more texts than bytes
        {NET_CALB, 1, 2, NET_BAD_FRAME},  // a count where none belongs
        {0, 0, 0, NET_BAD_FRAME},
        {8, 0, 0, NET_BAD_FRAME},
        {NET_CALB, 0, NET_MAX_DATA + 1, NET_BAD_FRAME},
    };
    for (const Case &c : cases) {
        net_header x{c.message, 0, 0, 0, c.count, c.length, 0};
        net_put_header(x, b);
        net_header out;
        size_t used = 0;
        EXPECT_EQ(net_parse(b, sizeof b, &out, &used), c.result) << c.message << " " << c.count;
    }
}

TEST_F(NetTest, APeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to run a peer as another user";
    int listener = -1;
    ASSERT_EQ(net_listen("guarded", &listener), NET_OK);
    // Open the way for the other user, so that only the peer check stands between.
    chmod(tmp_.str().c_str(), 0711);
    chmod(folder_.c_str(), 0711);
    std::string path = folder_ + "/guarded";
    chmod(path.c_str(), 0777);
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) _exit(3);
        char byte;
        // The server closes the connection without a word.
        _exit(read(fd, &byte, 1) == 0 ? 0 : 4);
    }
    int fd = -1;
    size_t ready = 0;
    // A child that could not connect would leave nothing to accept.
    ASSERT_EQ(net_wait(&listener, 1, 20000, &ready), NET_OK);
    EXPECT_EQ(net_accept(listener, &fd), NET_WRONG_PEER);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    chmod(folder_.c_str(), 0700);
    net_unlisten(listener, "guarded");
}

TEST_F(NetTest, StaleSocketOfADeadProgramIsReplaced) {
    int listener = -1;
    ASSERT_EQ(net_listen("gone", &listener), NET_OK);
    close(listener);  // dies without removing its name
    ASSERT_EQ(net_listen("gone", &listener), NET_OK);
    net_unlisten(listener, "gone");
}

// Copies of one program starting and ending together, as a test suite's runs do: each takes
// the name or finds a live copy holding it, and none fails because another copy ended or
// replaced the name in the meantime.
TEST_F(NetTest, CopiesStartingAndEndingTogetherNeverFailToTakeTheName) {
    constexpr int kCopies = 6, kStarts = 1500;
    std::vector<pid_t> copies;
    for (int c = 0; c < kCopies; ++c) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kStarts; ++i) {
                int listener = -1;
                const int r = net_listen("copied", &listener);
                if (r == NET_OK)
                    net_unlisten(listener, "copied");
                else if (r != NET_REFUSED)
                    ++failures;
            }
            _exit(failures == 0 ? 0 : 1);
        }
        copies.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : copies) {
        int status = 0;
        waitpid(pid, &status, 0);
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(failed, 0) << "copies that failed to take or leave the name";
    // The last copy left the name free.
    int listener = -1;
    ASSERT_EQ(net_listen("copied", &listener), NET_OK);
    net_unlisten(listener, "copied");
}

TEST_F(NetTest, ProgramsStartByAbsolutePathNeverThroughPath) {
    // A program of that name on PATH must not be what starts.
    std::string bin = tmp_.file("bin");
    mkdir(bin.c_str(), 0700);
    std::string marker = tmp_.file("ran");
    {
        std::ofstream script(bin + "/helper");
        script << "#!/bin/sh\ntouch " << marker << "\n";
    }
    chmod((bin + "/helper").c_str(), 0700);
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);
    std::string empty = tmp_.file("empty");
    mkdir(empty.c_str(), 0700);
    EXPECT_EQ(net_start_program(empty.c_str(), "helper", "-x"), ENOENT);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(access(marker.c_str(), F_OK), -1);
    EXPECT_EQ(net_start_program(bin.c_str(), "../bin/helper", "-x"), EINVAL);
    EXPECT_EQ(net_start_program("relative", "helper", "-x"), EINVAL);
    EXPECT_EQ(net_start_program(bin.c_str(), "helper", "-x"), 0);
    EXPECT_FALSE(net_program_folder().empty());
}

}  // namespace
