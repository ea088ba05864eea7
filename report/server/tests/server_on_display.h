// The program cardovix started on the private X server in a folder of its own, found by the
// clients through CARDOVIX_SERVER, its status window shown; stopped however the test ends (a
// server left running would hold the test's output).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "net.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_manager.h"
#include "xvfb_server.h"

extern char **environ;

struct ServerOnDisplay : testing::Test {
    TemporaryFolder folder{"cardovix_display"};
    char old[4096] = {};
    pid_t pid = -1;
    std::string window;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        setenv("QUENDAL_NET_DIR", folder.file("sockets").c_str(), 1);
        setenv("CARDOVIX_SERVER", "cardovix", 1);
        ASSERT_TRUE(getcwd(old, sizeof old));
        ASSERT_EQ(chdir(folder.str().c_str()), 0);
        const std::string server = net_program_folder() + "/cardovix";
        char *argv[] = {const_cast<char *>(server.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
        int fd = -1;
        ASSERT_TRUE(wait_until([&] { return net_connect("cardovix", &fd) == NET_OK; }, 30)) << "cardovix took no connection";
        close(fd);
        window = find_window("^Report queue$");
        ASSERT_FALSE(window.empty());
    }
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (old[0]) {
            EXPECT_EQ(chdir(old), 0);
        }
        unsetenv("QUENDAL_NET_DIR");
        unsetenv("CARDOVIX_SERVER");
    }
};
