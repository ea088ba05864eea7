// Sessions: server kinds from banners, classes, callbacks, logon and logoff on the SQLite
// file and the PostgreSQL test server, refused logons, and logons on ODBC data sources through
// the ODBC adapter (Debian's SQLite and PostgreSQL drivers); adapter_missing_test.cpp has them
// without it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "../qm_internal.h"
#include "odbc_sources.h"
#include "postgres_server.h"
#include "qm_fixture.h"

// Covers how a server is classified and what a session holds between logon and logoff. The first
// tests need no database: they feed banner texts to the classifier and pass callbacks between
// sessions made by hand. The logon tests go through rolgxin, read the outcome from the session's
// server record and end with rolgxou, once with native connect strings and once through ODBC data
// sources. The ODBC test first loads the adapter into the process, and nothing here unloads it
// again.
QUENDAL_ODBC_LEAKS_ARE_THE_DRIVERS

namespace {

using qmtest::Context;
using qmtest::Database;

TEST(Session, BannerClassification)
{
    Context t;
    // Versions come in a decimal form, 70300, and a packed one, (7 << 24) | (3 << 20); for a 7.3
    // banner both give kind 5. The DB2 gateway banner is recognised in any letter case and with
    // version 0, and unknown or empty text falls to kind 7.
    struct Case { const char *banner; int version; int32_t kind; int32_t server_class; int32_t dialect; } cases[] = {
        {"Acme SQL Server 6.5 on a Quendal gateway", 0, 7, 4, 1},
        {"Tobrast to DB2 gateway 2.1", 0, 6, 3, 2},
        {"tobrast TO db2 gateway", 0, 6, 3, 2},
        {"Quendal7 Server Release 5.1.0", 51000, 3, 2, 0},
        {"Quendal Server Release 6.0", 0x06000000, 4, 2, 0},
        {"Quendal Server Release 7.3", 70300, 5, 2, 0},
        {"Quendal Database Server Release 7.3.0.0.0 - Production (SQLite 3)", (7 << 24) | (3 << 20), 5, 2, 0},
        {"Some other database 1.0", 10000, 7, 4, 1},
        {"", 0, 7, 4, 1},
    };
    for (const Case &k : cases) {
        int32_t kind = qm::banner_kind(t.c, k.banner, k.version);
        EXPECT_EQ(kind, k.kind) << k.banner;
        int32_t server_class = -1;
        EXPECT_EQ(rosdtnam(t.session, t.c, kind, &server_class), 0u);
        EXPECT_EQ(server_class, k.server_class) << k.banner;
        EXPECT_EQ(rosdtas(&kind), kind >= 2 && kind <= 6) << k.banner;
    }
    // No case above yields class 9, so finding it unchanged shows that kind 8 succeeds without
    // writing an answer.
    int32_t untouched = 9;
    EXPECT_EQ(rosdtnam(t.session, t.c, 8, &untouched), 0u);
    EXPECT_EQ(untouched, 9);
    EXPECT_EQ(rosdtas(nullptr), 0);
    // Past an "ODBC", only as many characters are searched as follow it.
    EXPECT_EQ(qm_banner_contains(t.c, "ODBC driver for SQL Server", "sql server"), 1u);
    EXPECT_EQ(qm_banner_contains(t.c, "Quendal ODBC SQL Server", "SQL Server"), 0u);
}

// The comma operator counts the call and still answers 0, the value that lets an operation go
// ahead.
uint32_t count_call(uintptr_t user, uint32_t) { return ++*reinterpret_cast<uint32_t *>(user), 0; }
void count_after(uintptr_t user, uint32_t) { ++*reinterpret_cast<uint32_t *>(user); }

TEST(Session, CallbacksAreCopiedOnlyFromASessionThatHasThem)
{
    Context t;
    uint32_t calls = 0;
    // Each callback is followed by its own user value; here all three point to the same counter.
    ros_session_settings settings{1, count_call, reinterpret_cast<uintptr_t>(&calls), count_call,
                                  reinterpret_cast<uintptr_t>(&calls), count_after, reinterpret_cast<uintptr_t>(&calls)};
    ros_session *with = nullptr, *copy = nullptr;
    ASSERT_EQ(rossesin(t.c, nullptr, &settings, &with), 0u);
    ASSERT_EQ(rossesin(t.c, nullptr, nullptr, &copy), 0u);
    EXPECT_EQ(with->flags, uint32_t(ROS_SESSION_CALLBACKS | ROS_SESSION_READY));
    EXPECT_EQ(copy->flags, uint32_t(ROS_SESSION_READY));
    rossesal(copy, nullptr, nullptr, with);
    EXPECT_EQ(copy->flags & ROS_SESSION_CALLBACKS, uint32_t(ROS_SESSION_CALLBACKS));
    EXPECT_EQ(copy->after, count_after);
    // Copying from a session without callbacks clears the flag but leaves the old pointers in
    // place. The flag, not a non-null pointer, therefore tells whether callbacks are in force.
    rossesal(copy, nullptr, nullptr, t.session);
    EXPECT_EQ(copy->flags & ROS_SESSION_CALLBACKS, 0u);
    EXPECT_EQ(copy->after, count_after);
    EXPECT_LT(guqostm(copy), 60000u);
    EXPECT_EQ(ymosver(), 0x02505D00u);
    rossesfr(with, nullptr, t.c);
    rossesfr(copy, nullptr, t.c);
}

class SessionOn : public testing::TestWithParam<Database> {
protected:
    // Declared before dir, which is initialised from it.
    TemporaryFolder folder{"zelbrod"};
    std::string dir = folder.str();
};

TEST_P(SessionOn, LogonClassifiesTheStandInAsTheNativeKind)
{
    Context t;
    std::string connect = qmtest::connect_string(GetParam(), dir);
    ASSERT_FALSE(connect.empty());
    int32_t code = 0;
    upi_logon_area *logon = nullptr;
    uint32_t logon_time = 0;
    ASSERT_EQ(rolgxin(t.session, t.c, connect.c_str(), &code, &logon, &logon_time, 1), 0u) << t.errors().back();
    EXPECT_EQ(logon, rolgxghp(t.session));
    // Two bits are masked and one is expected, so this also states that ROS_SESSION_NB_TESTED is
    // still clear after the logon.
    EXPECT_EQ(t.session->flags & (ROS_SESSION_LOGGED_ON | ROS_SESSION_NB_TESTED), uint32_t(ROS_SESSION_LOGGED_ON));
    EXPECT_EQ(t.session->server.kind, ROS_KIND_NATIVE);
    EXPECT_EQ(t.session->server.server_class, 2);
    EXPECT_EQ(t.session->server.dialect, 0);
    EXPECT_EQ(t.session->server.odbc, 0);
    EXPECT_EQ(t.session->server.case_sensitive, 0);
    EXPECT_EQ(t.session->server.adapter_flag, 1);
    // Twelve bytes hold eleven characters and the terminator, so the longer banner is cut to
    // "Quendal Dat".
    char banner[12];
    ros_server_info info{};
    EXPECT_EQ(rosdtatt(t.session, t.c, logon, banner, sizeof banner, &info, 0, nullptr), 0u);
    EXPECT_STREQ(banner, "Quendal Dat");
    EXPECT_EQ(info.kind, ROS_KIND_NATIVE);
    EXPECT_EQ(rolgxou(t.session, t.c, logon, nullptr, &code), 0u);
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Databases, SessionOn, testing::Values(Database::sqlite, Database::postgresql),
                         qmtest::database_name);

TEST(Session, RefusedLogonIsMessage300WithTheCode)
{
    Context t;
    int32_t code = 0;
    // Starts as a non-null value that is not dereferenced, so the null check below shows that a
    // refused logon clears it.
    upi_logon_area *logon = reinterpret_cast<upi_logon_area *>(1);
    // A host that begins with a slash names a socket directory; as this one does not exist, the
    // logon fails whether or not a server is running.
    EXPECT_EQ(rolgxin(t.session, t.c, "nobody/secret@pg:host=/nonexistent port=1 dbname=none", &code, &logon,
                      nullptr, 0),
              uint32_t(ROS_MSG_DATABASE));
    EXPECT_LT(code, 0);
    EXPECT_EQ(logon, nullptr);
    ca_error_entry *e = caxerget(t.c, -1);
    // Fatal, because the lines below index the arguments up to 3.
    ASSERT_EQ(e->nparams, 4);
    EXPECT_EQ(std::string(e->params[0]), std::to_string(code));
    EXPECT_STREQ(e->params[1], "");
    EXPECT_STREQ(e->params[2], "0");
    // The connect string carries the password, which must not turn up in the last argument.
    EXPECT_EQ(std::string(e->params[3]).find("secret"), std::string::npos);
    caxerclear(t.c);
    // More than 1100 characters exceed what the interface takes as a connect string. The code
    // comes back negated, as -UPI_TOO_LONG.
    std::string long_connect = "u/p@sqlite:" + std::string(1100, 'x') + ".db";
    EXPECT_EQ(rolgxin(t.session, t.c, long_connect.c_str(), &code, &logon, nullptr, 0), uint32_t(ROS_MSG_DATABASE));
    EXPECT_EQ(code, -UPI_TOO_LONG);
}

// A data source of each driver, over a SQLite file of the test's or the test server.
std::string odbc_connect(Database database, const std::string &dir)
{
    OdbcSources &sources = OdbcSources::shared();
    const std::string name = sources.fresh_name("qm_source");
    if (database == Database::sqlite) {
        sources.sqlite(name, dir + "/odbc.db");
        return "scott@ODBC:" + name;
    }
    // Without a server the result is an empty string, which the caller's ASSERT_FALSE turns into a
    // failure instead of a skipped test.
    const char *pg = test_postgres();
    if (!pg)
        return "";
    sources.postgres(name, pg);
    return "quendal/tiger@ODBC:" + name;
}

// The adapter is found by name: a library of that name the process holds already is the
// one taken, so loading it by its path first stands for an installed adapter.
TEST_P(SessionOn, OdbcLogonIsAnotherServerWithTheDriversNameCase)
{
    // Has to come before the logon, which looks the adapter up by name. The handle is not kept, so
    // the library stays loaded for the rest of the process.
    ASSERT_NE(dlopen(MESQUOR, RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    Context t;
    const std::string connect = odbc_connect(GetParam(), dir);
    ASSERT_FALSE(connect.empty());
    int32_t code = 0;
    upi_logon_area *logon = nullptr;
    ASSERT_EQ(rolgxin(t.session, t.c, connect.c_str(), &code, &logon, nullptr, 0), 0u) << t.errors().back();
    EXPECT_EQ(t.session->server.kind, 7);
    EXPECT_EQ(t.session->server.server_class, 4);
    EXPECT_EQ(t.session->server.dialect, 1);
    EXPECT_EQ(t.session->server.odbc, 1);
    // SQLite's driver says plain names are kept as written (case-sensitive), PostgreSQL's
    // that it folds them to lower case.
    const bool sqlite = GetParam() == Database::sqlite;
    // The driver's answer decides case_sensitive: 3, from SQLite's driver, gives 1, and 2, from
    // PostgreSQL's, gives 0.
    int identifier = 0, quoted = 0;
    ASSERT_EQ(upi_odbc_name_cases(logon, &identifier, &quoted), 0);
    EXPECT_EQ(identifier, sqlite ? 3 : 2);
    EXPECT_EQ(t.session->server.case_sensitive, sqlite ? 1 : 0);
    EXPECT_EQ(t.session->server.adapter_flag, 1);
    EXPECT_EQ(rolgxou(t.session, t.c, logon, nullptr, &code), 0u);
}

}  // namespace
