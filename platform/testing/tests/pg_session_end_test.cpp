// The waits for a closed session's server process on the throwaway server: once each returns,
// the process the session had is no longer running, as the kernel tells.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "db.h"
#include "pg_session_end.h"
#include "postgres_server.h"
#include "process_end.h"
#include "wait_until.h"

namespace {

PGconn *connected(const char *conninfo)
{
    PGconn *connection = PQconnectdb(conninfo);
    EXPECT_EQ(PQstatus(connection), CONNECTION_OK) << PQerrorMessage(connection);
    return connection;
}

TEST(PgSessionEnd, AFinishedConnectionsServerProcessHasEnded)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    PGconn *connection = connected(pg);
    const int server = PQbackendPID(connection);
    ASSERT_GT(server, 0);
    ASSERT_TRUE(process_running(server));
    finish_pg_connection(connection);
    EXPECT_FALSE(process_running(server));
}

TEST(PgSessionEnd, ALogonsServerProcessIsTheOneToWaitForAfterTheLogoff)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    upi_logon_area lda{};
    ASSERT_EQ(upilon(&lda, ("quendal@pg:" + std::string(pg)).c_str(), -1, nullptr, 0, 0), 0);
    const int server = pg_session_process(&lda);
    ASSERT_GT(server, 0);
    EXPECT_TRUE(process_running(server));
    upilof(&lda);
    EXPECT_TRUE(wait_for_process_end(server));
    EXPECT_FALSE(process_running(server));
}

// A closed session whose process is held stopped: the wait lasts until the process is let go
// and has ended. The process is let go once this thread is seen blocked in the wait.
TEST(PgSessionEnd, TheWaitLastsUntilAClosedSessionsProcessHasEnded)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    PGconn *connection = connected(pg);
    const int server = PQbackendPID(connection);
    ASSERT_GT(server, 0);
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    PQfinish(connection);
    const pid_t waiter = gettid();
    std::atomic<bool> returned{false};
    std::thread release([&] {
        // Blocked in poll while a pidfd is open: waiting for a process's end.
        const std::string syscall_file = "/proc/self/task/" + std::to_string(waiter) + "/syscall";
        wait_until([&] {
            if (returned)
                return true;
            std::ifstream in(syscall_file);
            long number = -1;
            if (!(in >> number) || (number != SYS_poll && number != SYS_ppoll))
                return false;
            for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
                std::error_code error;
                if (std::filesystem::read_symlink(fd.path(), error).string() == "anon_inode:[pidfd]")
                    return true;
            }
            return false;
        });
        kill(server, SIGCONT);
    });
    wait_for_pg_sessions(pg);
    const bool ended = !process_running(server);
    returned = true;
    kill(server, SIGCONT);
    release.join();
    EXPECT_TRUE(ended) << "the wait returned while the process was stopped";
}

}  // namespace
