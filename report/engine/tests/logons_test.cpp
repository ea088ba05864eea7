// The run's logons on the test PostgreSQL server: one connect string gives one connection
// however often it is asked for, commits and rollbacks are what another session sees, and a
// failed logon leaves its password in no trace, message or log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bridge.h"
#include "db.h"
#include "db_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

class Logons : public DbTest {
protected:
    run_context *rc = nullptr;
    void SetUp() override
    {
        DbTest::SetUp();
        rc = run_context_create(1);
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
    }
    void TearDown() override
    {
        qro_bridge_destroy(rc);
        run_context_destroy(rc);
        DbTest::TearDown();
    }
    std::string psql(const std::string &sql)
    {
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -At -c \"" + sql + "\"");
    }
    int connections()
    {
        return std::stoi(psql("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + pgdb_ +
                              "' AND pid <> pg_backend_pid()"));
    }
};

TEST_P(Logons, OneConnectStringIsOneConnection)
{
    int32_t code;
    upi_logon_area *first, *second;
    ASSERT_EQ(dbx_logon(rc, connect().c_str(), &code, &first), 0u);
    ASSERT_EQ(dbx_logon(rc, connect().c_str(), &code, &second), 0u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(connections(), 1);
    ASSERT_EQ(dbx_logoff(rc, first, connect().c_str(), &code), 0u);
    EXPECT_EQ(connections(), 0);
}

// Without a connect string each logon is the run's user's, and a new one every time.
TEST_P(Logons, EmptyConnectStringTwiceIsTwoConnections)
{
    std::string run_user = connect();
    rc->connect_string = run_user.c_str();
    int32_t code;
    upi_logon_area *first, *second;
    ASSERT_EQ(dbx_logon(rc, "", &code, &first), 0u);
    ASSERT_EQ(dbx_logon(rc, nullptr, &code, &second), 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(connections(), 2);
    rc->connect_string = nullptr;
}

TEST_P(Logons, LogoffOfAnUnknownStringFailsAndLogsNothingOff)
{
    int32_t code;
    upi_logon_area *logon;
    ASSERT_EQ(dbx_logon(rc, connect().c_str(), &code, &logon), 0u);
    EXPECT_EQ(dbx_logoff(rc, logon, "other/x@pg:dbname=none", &code), 251u);
    EXPECT_EQ(caxercode(rc->ca), 251u);
    EXPECT_EQ(connections(), 1);
}

TEST_P(Logons, CommitAndRollbackAreWhatAnotherSessionSees)
{
    psql("CREATE TABLE t (n integer)");
    int32_t code;
    upi_logon_area *logon;
    ASSERT_EQ(dbx_logon(rc, connect().c_str(), &code, &logon), 0u);
    int cursor;
    ASSERT_EQ(upiopn(logon, &cursor, -1), 0);
    ASSERT_EQ(upipse(logon, cursor, "INSERT INTO t VALUES (1)", -1), 0);
    EXPECT_EQ(psql("SELECT count(*) FROM t"), "0\n");
    ASSERT_EQ(dbx_commit(rc, logon, &code), 0u);
    EXPECT_EQ(psql("SELECT count(*) FROM t"), "1\n");
    ASSERT_EQ(upipse(logon, cursor, "INSERT INTO t VALUES (2)", -1), 0);
    ASSERT_EQ(dbx_rollback(rc, logon, &code), 0u);
    EXPECT_EQ(psql("SELECT count(*) FROM t"), "1\n");
    upicls(logon, cursor);
}

// The logon table is keyed by a digest of the connect string, and a failed logon with every
// trace option on shows its password nowhere: not in the table, the trace file, the run's
// messages, the error stack or the server's log.
TEST_P(Logons, FailedLogonLeavesThePasswordNowhere)
{
    const std::string secret = "Zq9secretPw";
    TemporaryFolder dir;
    std::string trace = (dir.path() / "run.trc").string();
    run_options options{};
    options.tracefile = trace.c_str();
    rc->options = &options;
    ASSERT_EQ(trc_start(rc), 0u);
    ASSERT_TRUE(rc->trace->active);
    ASSERT_EQ(rc->trace->options & TRC_OPT_ALL, TRC_OPT_ALL);
    int32_t code;
    upi_logon_area *logon;
    std::string good = connect();
    std::string bad = "nobody_here/" + secret + "@" + database_;
    ASSERT_EQ(dbx_logon(rc, good.c_str(), &code, &logon), 0u);
    EXPECT_EQ(dbx_logon(rc, bad.c_str(), &code, &logon), 300u);
    EXPECT_LT(code, 0);
    std::string seen;
    for (int32_t i = 0; i < caxernerrors(rc->ca); ++i) {
        ca_error_entry *e = caxerget(rc->ca, i);
        for (int32_t k = 0; k < e->nparams; ++k)
            seen += e->params[k];
    }
    EXPECT_NE(seen.find("nobody_here"), std::string::npos) << seen;
    err_pending_from_common_area(rc);
    err_report_pending(rc);
    for (int32_t i = 0; i < calpnitems(rc->ca, rc->message_list); ++i)
        seen += reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i));
    kwtab_table *t = rc->logon_table->keys;
    for (int32_t i = 0; i < t->count; ++i)
        if (t->entries[i].key)
            seen += t->entries[i].key;
    trc_close(rc);
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("nobody_here"), std::string::npos) << text.str();
    seen += text.str();
    rc->options = nullptr;
    std::string host = base_.substr(base_.find("host=") + 5);
    std::ifstream log(host.substr(0, host.find(' ')) + "/server.log");
    std::stringstream server;
    server << log.rdbuf();
    seen += server.str();
    EXPECT_EQ(seen.find(secret), std::string::npos);
    EXPECT_EQ(seen.find(good.substr(good.find('/') + 1, 5)), std::string::npos);
}

// The run's language session runs its units' SQL on the run's logon, and lets go of it when
// that logon is logged off: it never keeps a closed connection.
TEST_P(Logons, TheLanguageSessionTakesTheRunsLogonAndLetsGoOfItAtLogoff)
{
    run_options options{};
    rc->options = &options;
    int32_t code;
    upi_logon_area *lda = nullptr;
    ASSERT_EQ(dbx_logon(rc, connect().c_str(), &code, &lda), 0u);
    rc->database = lda;
    ASSERT_EQ(qroenv_init_runtime(rc), 0u);
    auto connection_of_session = [&] {
        depcx_request r{};
        r.mask0 = 1u << 10;
        EXPECT_EQ(depcxget(rc->bridge->session, &r), 0u);
        return r.connection;
    };
    EXPECT_EQ(rc->bridge->logon, lda);
    EXPECT_EQ(connection_of_session(), lda);
    ASSERT_EQ(dbx_logoff(rc, lda, connect().c_str(), &code), 0u);
    rc->database = nullptr;
    EXPECT_EQ(rc->bridge->logon, nullptr);
    EXPECT_EQ(connection_of_session(), nullptr);
    EXPECT_EQ(connections(), 0);
    qro_bridge_destroy(rc);
    rc->options = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Databases, Logons, testing::Values(Kind::postgres), kind_name);

} // namespace
