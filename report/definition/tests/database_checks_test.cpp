// The row lock of a module open for change, between two real sessions, and the product
// profile's page limit, on SQLite and PostgreSQL.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "store_fixture.h"

// A server of the kind that does not take the row-exclusive table lock: while `refusing`,
// that one statement fails with 1737 as such a server answers it; every statement goes on
// to the real database otherwise, and each text is noted.
namespace older_server {
bool refusing = false;
std::vector<std::string> seen;
}  // namespace older_server

extern "C" int upipse(upi_logon_area *lda, int cursor, const char *text, int length)
{
    using next_fn = int (*)(upi_logon_area *, int, const char *, int);
    static const auto next = reinterpret_cast<next_fn>(dlsym(RTLD_NEXT, "upipse"));
    const std::string statement = length < 0 ? std::string(text) : std::string(text, (size_t)length);
    older_server::seen.push_back(statement);
    if (older_server::refusing && statement == "LOCK TABLE tool_module IN ROW EXCLUSIVE MODE NOWAIT")
        return 1737;
    return next(lda, cursor, text, length);
}

namespace {

class DatabaseChecks : public DefStoreTest {};

TEST_P(DatabaseChecks, SecondSessionIsRefusedWhileTheModuleIsLocked)
{
    sql("create table tool_module (MODID integer, MOD_VER integer)");
    sql("insert into tool_module values (41, 1)");
    Session first, second;
    ASSERT_EQ(first.logon(logon), 0);
    ASSERT_EQ(second.logon(logon), 0);
    DefRun other;
    run.rc->database = &first.lda;
    other.rc->database = &second.lda;

    EXPECT_EQ(defdb_lock_module_version(run.rc, 41, 1, 1), 1) << testing::PrintToString(run.messages());
    EXPECT_EQ(defdb_lock_module_version(other.rc, 41, 1, 1), 0);
    ASSERT_FALSE(other.messages().empty());
    EXPECT_NE(other.messages().back().find("report is being changed by another user"), std::string::npos)
        << other.messages().back();
    EXPECT_EQ(other.rc->pending_code, 1096u);
    // A lock flag of 0 asks for nothing.
    EXPECT_EQ(defdb_lock_module_version(other.rc, 41, 1, 0), 1);
    // The end of the first session's transaction releases the lock.
    first.exec("rollback");
    EXPECT_EQ(defdb_lock_module_version(other.rc, 41, 2, 1), 1) << testing::PrintToString(other.messages());
    second.exec("rollback");
}

TEST_P(DatabaseChecks, AServerWithoutTheRowExclusiveModeGetsTheWholeTableLocked)
{
    sql("create table tool_module (MODID integer, MOD_VER integer)");
    sql("insert into tool_module values (41, 1)");
    Session first, second;
    ASSERT_EQ(first.logon(logon), 0);
    ASSERT_EQ(second.logon(logon), 0);
    DefRun other;
    run.rc->database = &first.lda;
    other.rc->database = &second.lda;

    older_server::refusing = true;
    older_server::seen.clear();
    EXPECT_EQ(defdb_lock_module_version(run.rc, 41, 1, 1), 1) << testing::PrintToString(run.messages());
    // The exclusive lock stands in for the row lock: no MOD_VER row is selected for update.
    EXPECT_EQ(older_server::seen, (std::vector<std::string>{"LOCK TABLE tool_module IN ROW EXCLUSIVE MODE NOWAIT",
                                                            "LOCK TABLE tool_module IN EXCLUSIVE MODE NOWAIT"}));
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(tool("select mode from pg_locks l join pg_class c on c.oid = l.relation "
                       "where c.relname = 'tool_module' and l.granted"),
                  std::vector<std::string>{"ExclusiveLock"});
    }
    // Another session opening any module for change is refused while the table is held.
    EXPECT_EQ(defdb_lock_module_version(other.rc, 42, 4, 1), 0);
    EXPECT_EQ(other.rc->pending_code, 1096u);
    ASSERT_FALSE(other.messages().empty());
    EXPECT_NE(other.messages().back().find("library is being changed by another user"), std::string::npos)
        << other.messages().back();
    // Its own end of transaction releases the table.
    first.exec("rollback");
    EXPECT_EQ(defdb_lock_module_version(other.rc, 42, 4, 1), 1) << testing::PrintToString(other.messages());
    // While the second session holds its lock, the fallback of the first is refused in turn.
    EXPECT_EQ(defdb_lock_module_version(run.rc, 41, 1, 1), 0);
    EXPECT_EQ(run.rc->pending_code, 1096u);
    older_server::refusing = false;
    second.exec("rollback");
    first.exec("rollback");
}

TEST_P(DatabaseChecks, LockCheckWithoutACursorReportsTheFailure)
{
    // A connection that is gone gives no cursor: nothing can be locked, so the open must
    // not go on as if the module were protected.
    Session gone;
    ASSERT_EQ(gone.logon(logon), 0);
    upilof(&gone.lda);
    run.rc->database = &gone.lda;
    EXPECT_EQ(defdb_lock_module_version(run.rc, 41, 1, 1), 0);
    EXPECT_EQ(run.rc->pending_code, 1058u);
    run.rc->database = nullptr;
    EXPECT_EQ(defdb_lock_module_version(run.rc, 41, 1, 1), 0);
}

TEST_P(DatabaseChecks, PageLimitComesFromTheUserRowThenThePublicRow)
{
    Session s;
    ASSERT_EQ(s.logon(logon), 0);
    run.rc->database = &s.lda;
    run.rc->page_limit = 7;
    // Neither table: no limit can be determined and the old one stays.
    EXPECT_EQ(dbx_check_product_profile(run.rc, user().c_str()), 0);
    EXPECT_EQ(run.rc->page_limit, 7);

    sql("create table PRODUCT_USER_PROFILE (PRODUCT varchar(30), USERID varchar(30), ATTRIBUTE varchar(240), "
        "NUMERIC_VALUE decimal(15,2))");
    EXPECT_EQ(dbx_check_product_profile(run.rc, user().c_str()), 1);
    EXPECT_EQ(run.rc->page_limit, -1);

    sql("insert into PRODUCT_USER_PROFILE values ('Dolbrin', 'PUBLIC', 'page_limit', 50)");
    sql("insert into PRODUCT_USER_PROFILE values ('OTHER', '" + user() + "', 'PAGE_LIMIT', 3)");
    EXPECT_EQ(dbx_check_product_profile(run.rc, user().c_str()), 1);
    EXPECT_EQ(run.rc->page_limit, 50);

    sql("insert into PRODUCT_USER_PROFILE values ('DOLBRIN', '" + user() + "', 'PAGE_LIMIT', 12)");
    EXPECT_EQ(dbx_check_product_profile(run.rc, user().c_str()), 1);
    EXPECT_EQ(run.rc->page_limit, 12);
    run.rc->database = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseChecks, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
