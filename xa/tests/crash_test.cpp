// A monitor killed between the commits of two branches, on a server of the test's own that
// is then stopped as a crash would stop it and started again: a new monitor finds exactly the
// branch left in doubt and completes it from the decision the first one logged.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_command.h"
#include "xa_fixture.h"

namespace {

class Server {
public:
    Server() {
        // The server runs as another user, who must reach its folder: one of its own in /tmp.
        char pattern[] = "/tmp/quendal-xa-pg.XXXXXX";
        if (mkdtemp(pattern) != nullptr) dir_ = pattern;
        int status = 0;
        conninfo_ = run_command(script() + " start " + dir_, &status);
        while (!conninfo_.empty() && conninfo_.back() == '\n') conninfo_.pop_back();
        started_ = status == 0;
    }
    ~Server() { run_command(script() + " stop " + dir_); }
    bool started() const { return started_; }
    bool restart() {
        int status = 0;
        run_command(script() + " restart " + dir_, &status);
        return status == 0;
    }
    const std::string &conninfo() const { return conninfo_; }

private:
    static std::string script() { return std::string(QUENDAL_SOURCE_DIR) + "/scripts/pg"; }
    std::string dir_, conninfo_;
    bool started_ = false;
};

}  // namespace

TEST_F(XaTest, AKilledMonitorsBranchInDoubtIsFoundAndCompletedAfterARestart) {
    Server server;
    ASSERT_TRUE(server.started());
    base_ = server.conninfo();
    for (const char *db : {"crash_a", "crash_b"}) {
        admin(std::string("CREATE DATABASE ") + db);
        exec(db, "CREATE TABLE t (id integer PRIMARY KEY, v text)");
    }
    const std::string decisions = folder_.file("decisions.log");
    const XID a = make_xid(11, "global-1", "rm-a"), b = make_xid(11, "global-1", "rm-b");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first monitor: both branches prepared, the decision logged, one commit done.
        XID xa_ = a, xb = b;
        bool ok = open(open_string("crash_a", "a"), 1) == XA_OK && open(open_string("crash_b", "b"), 2) == XA_OK;
        ok = ok && xaostart(&xa_, 1, TMNOFLAGS) == XA_OK && run(1, "INSERT INTO t VALUES (1, 'a')") == 0 &&
             xaoend(&xa_, 1, TMSUCCESS) == XA_OK;
        ok = ok && xaostart(&xb, 2, TMNOFLAGS) == XA_OK && run(2, "INSERT INTO t VALUES (1, 'b')") == 0 &&
             xaoend(&xb, 2, TMSUCCESS) == XA_OK;
        ok = ok && xaoprepare(&xa_, 1, TMNOFLAGS) == XA_OK && xaoprepare(&xb, 2, TMNOFLAGS) == XA_OK;
        if (ok) {
            FILE *log = std::fopen(decisions.c_str(), "w");
            std::fprintf(log, "commit global-1\n");
            std::fflush(log);
            fsync(fileno(log));
            std::fclose(log);
        }
        ok = ok && xaocommit(&xa_, 1, TMNOFLAGS) == XA_OK;
        if (!ok) _exit(3);
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the first monitor stopped early: " << status << "\n" << trace();
    ASSERT_TRUE(server.restart());

    // The new monitor.
    ASSERT_EQ(open(open_string("crash_a", "a"), 1), XA_OK) << trace();
    ASSERT_EQ(open(open_string("crash_b", "b"), 2), XA_OK) << trace();
    std::vector<XID> found(10);
    EXPECT_EQ(xaorecover(found.data(), 10, 1, TMSTARTRSCAN | TMENDRSCAN), 0) << "rm a's branch was committed";
    ASSERT_EQ(xaorecover(found.data(), 10, 2, TMSTARTRSCAN | TMENDRSCAN), 1);
    EXPECT_TRUE(xa::same_xid(found[0], b));
    EXPECT_EQ(query("crash_b", "SELECT gid FROM pg_prepared_xacts"), std::vector<std::string>{"11_Z2xvYmFsLTE=_cm0tYg=="});
    std::ifstream log(decisions);
    std::string decision;
    std::getline(log, decision);
    ASSERT_EQ(decision, "commit global-1");
    EXPECT_EQ(xaocommit(&found[0], 2, TMNOFLAGS), XA_OK) << trace();
    EXPECT_EQ(query("crash_a", "SELECT v FROM t"), std::vector<std::string>{"a"});
    EXPECT_EQ(query("crash_b", "SELECT v FROM t"), std::vector<std::string>{"b"});
    EXPECT_TRUE(query("crash_b", "SELECT gid FROM pg_prepared_xacts").empty());
    EXPECT_EQ(close(1), XA_OK);
    EXPECT_EQ(close(2), XA_OK);
}
