// The end of a test's program as the display tests wait for it: a process that has ended counts
// as ended before anyone reaps it, and one still running keeps the wait until it ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "process_end.h"

namespace {

TEST(ProcessEnd, AProcessThatEndedIsEndedBeforeItIsReaped)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    EXPECT_TRUE(wait_for_process_end(child));
    EXPECT_FALSE(process_running(child));
    EXPECT_EQ(kill(child, 0), 0) << "not reaped yet, so the signal test still finds it";
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(process_running(child));
    EXPECT_TRUE(wait_for_process_end(child)) << "gone altogether";
}

TEST(ProcessEnd, ARunningProcessHoldsTheWaitUntilItIsEnded)
{
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(gate[1]);
        char byte;
        while (read(gate[0], &byte, 1) != 0) {
        }
        _exit(0);
    }
    close(gate[0]);
    EXPECT_TRUE(process_running(child));
    EXPECT_FALSE(wait_for_process_end(child, 50));
    EXPECT_TRUE(end_process(child));
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    close(gate[1]);
}

TEST(ProcessEnd, AChildThatIgnoresSigtermIsKilledAndReaped)
{
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGTERM, SIG_IGN);
        close(gate[0]);
        close(gate[1]);
        for (;;)
            pause();
    }
    close(gate[1]);
    // The pipe's end closes once the child has set SIGTERM aside.
    char byte;
    while (read(gate[0], &byte, 1) != 0) {
    }
    close(gate[0]);
    int status = -1;
    EXPECT_FALSE(end_child(child, &status, 200));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(kill(child, 0), -1) << "reaped";
}

} // namespace
