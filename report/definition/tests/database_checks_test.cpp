// The row lock of a module open for change, between two real sessions, and the product
// profile's page limit, on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include "store_fixture.h"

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
