// Logon, logoff and the session statements on the PostgreSQL server named by QUENDAL_PG, whose
// statement log shows what reached it; the connect text keeps the password apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "db.h"
#include "forms/test_host.h"
#include "iccd.h"
#include "ickds.h"
#include "precomp.h"
#include "session_services.h"
#include "sif.h"

namespace {

// Checks logon, session statements and logoff against a live PostgreSQL server, and the logon
// dialog with no server at all. The fixture stores the connect text before each of its tests
// without logging on, so a test that needs a session calls ifkr_logon itself, and teardown logs
// off. What reached the server is judged from its log file, not from return codes alone.
struct LogonSession : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        const char *pg = std::getenv("QUENDAL_PG");
        if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
        database = std::string("pg:") + pg;
        const std::string connect = "quendal/not-the-password@" + database;
        ASSERT_EQ(icgc_set_connect_strings(f.common, connect.c_str(), nullptr), 0);
    }
    void TearDown() override
    {
        // The call takes no context, so a version left set by a test that an ASSERT ended early
        // could carry over into the next one.
        upi_test_server_version(0);
        int32_t error = 0;
        // GoogleTest runs TearDown even after a skip or a failed ASSERT in SetUp, hence the check
        // of f.common.
        if (f.common) icklof_logoff(f.common, &error);
    }
    // The server's log since the test began (the socket folder holds the cluster).
    std::string server_log()
    {
        const std::string pg = std::getenv("QUENDAL_PG");
        const size_t at = pg.find("host=");
        // With "host=/tmp/pg port=5433", at is 0 and the space is at 12, so 7 characters are
        // taken: "/tmp/pg". When host= comes last, find gives npos and substr stops at the end of
        // the text.
        std::string folder = pg.substr(at + 5, pg.find(' ', at) - at - 5);
        std::ifstream in(folder + "/server.log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    forms_contexts f;
    std::string database;
};

TEST_F(LogonSession, TheConnectUserTextHoldsNoPassword)
{
    char user[512];
    iczlog_connect_user(f.common, user, sizeof user);
    EXPECT_EQ(std::string(user), "quendal@" + database);
    ASSERT_EQ(icgc_set_connect_strings(f.common, "u/p", nullptr), 0);
    iczlog_connect_user(f.common, user, sizeof user);
    EXPECT_STREQ(user, "u") << "no database: the user name alone";
    ASSERT_EQ(icgc_set_connect_strings(f.common, "/@db", nullptr), 0);
    iczlog_connect_user(f.common, user, sizeof user);
    EXPECT_STREQ(user, "@db");
}

TEST_F(LogonSession, LogonKeepsTheSessionRecordAndTheTraceFollowsTheServerVersion)
{
    // The major number sits from bit 24 and the next used one from bit 12, giving 0x0601A000 and
    // 0x0601B000, one on each side of the trace limit.
    for (const uint32_t version : {(6u << 24) | (26u << 12), (6u << 24) | (27u << 12)}) {
        upi_test_server_version(version);
        int32_t error = -1;
        uint8_t record[16];
        // A non-zero fill proves that the zeros counted below were written by the logon.
        std::memset(record, 0xAA, sizeof record);
        ASSERT_EQ(ifkr_logon(f.common, &error, record), 0) << error;
        EXPECT_TRUE(f.common->icgc_flg & ICGC_CONNECTED);
        EXPECT_EQ(f.common->server_version, version);
        EXPECT_EQ(std::count(record, record + 16, 0), 16) << "no session record: zeroed";
        // Enabling the trace succeeds for both versions; only the count of settings taken tells
        // whether a statement was sent.
        ASSERT_EQ(ifkr_enable_sql_trace(f.common, &error), 0);
        EXPECT_EQ(upi_session_settings_taken(f.common->connection), version > ICZLOG_TRACE_VERSION ? 1 : 0)
            << "6.0.26 gets no trace statement, 6.0.27 does";
        ASSERT_EQ(icklof_logoff(f.common, &error), 0);
        EXPECT_FALSE(f.common->icgc_flg & ICGC_CONNECTED);
        EXPECT_EQ(f.common->password, nullptr) << "logoff forgets the stored texts";
        const std::string connect = "quendal/not-the-password@" + database;
        // Since logoff dropped the texts, the next pass and the logon after the loop need them
        // stored again.
        ASSERT_EQ(icgc_set_connect_strings(f.common, connect.c_str(), nullptr), 0);
    }
    // Zero lifts the set version, and the logon that follows does yield a session record.
    upi_test_server_version(0);
    int32_t error = 0;
    uint8_t record[16] = {};
    ASSERT_EQ(ifkr_logon(f.common, &error, record), 0);
    EXPECT_NE(std::count(record, record + 8, 0), 8) << "a session record names the session";
    EXPECT_EQ(std::memcmp(f.common->session_record, record, 8), 0);
}

TEST_F(LogonSession, CommitSavepointsAndRollbacksReachTheServerAsStatements)
{
    int32_t error = 0;
    ASSERT_EQ(ifkr_logon(f.common, &error, nullptr), 0);
    int32_t result = 0;
    // This must come before the savepoint, or the statements may not be logged. PostgreSQL lets
    // only a privileged role change log_statement.
    ASSERT_EQ(iccd_execute_text(f.common, "set log_statement = 'all'", &result), 0) << result;
    // server_log returns the whole file, so the process id sets this run's savepoint apart from
    // those of other runs.
    const std::string name = "GRP_SP_" + std::to_string(getpid());
    ASSERT_EQ(ickds_savepoint(f.common, name.c_str(), &result), 0) << result;
    ASSERT_EQ(ickds_rollback(f.common, name.c_str(), &result), 0) << result;
    ASSERT_EQ(iczlog_commit(f.common), 0);
    const std::string log = server_log();
    const size_t savepoint = log.find("SAVEPOINT " + name), rollback = log.find("ROLLBACK TO " + name);
    ASSERT_NE(savepoint, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    ASSERT_NE(rollback, std::string::npos);
    EXPECT_LT(savepoint, rollback);
    // The search starts at the rollback, so an earlier COMMIT cannot satisfy it.
    EXPECT_NE(log.find("COMMIT", rollback), std::string::npos);
    EXPECT_EQ(log.find("not-the-password"), std::string::npos) << "the password is in no log";
    // A failed statement leaves its error; a 10-byte buffer takes part of its text.
    EXPECT_NE(iccd_execute_text(f.common, "select * from no_such_table_at_all", &result), 0);
    char buffer[10];
    size_t length = 0;
    int32_t number = 0;
    // The result 3 goes with a cut text: the length equals the full buffer, so read it by length
    // and not as a terminated string.
    EXPECT_EQ(icv_last_db_error(f.common, buffer, sizeof buffer, &length, &number), 3);
    EXPECT_EQ(length, 10u);
    EXPECT_NE(number, 0);
}

}  // namespace

namespace {

// The logon dialog's answers as the operator would type them (the window itself comes with
// the user interface): a database typed beside the user joins the password.
TEST(LogonDialog, ADatabaseEnteredJoinsThePassword)
{
    forms_contexts f;
    ASSERT_TRUE(f.ready());
    struct answers {
        const char *user, *password;
        int32_t status;
    } a{"scott@orders.db", "tiger", 0};
    f.engine->logon_dialog = [](ifgc *, char *user, size_t user_size, char *password, size_t password_size,
                                void *data) -> int32_t {
        auto *given = static_cast<answers *>(data);
        std::snprintf(user, user_size, "%s", given->user);
        std::snprintf(password, password_size, "%s", given->password);
        return given->status;
    };
    // The hook gets the answers through this pointer, so changing a.status later changes what the
    // next call returns.
    f.engine->logon_dialog_data = &a;
    char *user = nullptr, *password = nullptr;
    // The typed user is split at the "@": "scott" stays, and "@orders.db" moves behind "tiger".
    ASSERT_EQ(iczlog_logon_dialog(f.common, &user, &password, 0), 0);
    EXPECT_STREQ(user, "scott");
    EXPECT_STREQ(password, "tiger@orders.db");
    // Wiping comes before sif_free, while the memory may still be read to check it.
    ic_wipe_secret(password);
    EXPECT_STREQ(password, "") << "a secret is overwritten in place";
    sif_free(user);
    sif_free(password);
    a.status = 34;
    EXPECT_EQ(iczlog_logon_dialog(f.common, &user, &password, 0), 34) << "Cancel";
    // The pointer still held the freed address, so null shows that the cancelled call reset it.
    EXPECT_EQ(password, nullptr);
    // The answers are destroyed before f, so the hook that reads them is removed first.
    f.engine->logon_dialog = nullptr;
}

}  // namespace
