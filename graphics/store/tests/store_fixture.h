// Fixtures of the drawing-store row tests: a context with the object store started, and either
// a store file in a temporary folder (the store puts its shadow file and trace in the current
// folder) or a database store on the schema that the schema script makes, with the database's
// own command-line tool to read the rows back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "db_fixture.h"
#include "ros.h"
#include "run_command.h"
#include "schema_script.h"
#include "temporary_folder.h"

class FileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        old = getcwd(cwd, sizeof cwd);
        ASSERT_EQ(chdir(folder.str().c_str()), 0);
        ctx = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        ASSERT_EQ(rosini(ctx, &o), 1);
    }
    void TearDown() override
    {
        EXPECT_EQ(rostrm(ctx), 1);
        EXPECT_EQ(utcnd(ctx), 0);
        EXPECT_EQ(chdir(old.c_str()), 0);
    }
    // A new store file, opened for writing.
    ros_store *make(const char *file)
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_NODUP | rosOPT_SHADOW | rosOPT_STORAGEKIND;
        o.flags = rosBE_FILE;
        o.filename = file;
        o.nodup = 1;
        o.shadowing = 1;
        o.storagekind = "TS";
        if (roscre(ctx, &o) != 1)
            return nullptr;
        o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_STORAGEKIND;
        o.openmode = "w";
        return rosopn(ctx, &o);
    }

    TemporaryFolder folder{"vgit-test"};
    std::string old;
    ut_context *ctx = nullptr;
};

class DatabaseStoreTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        {
            Session s;
            ASSERT_EQ(s.logon(connect()), 0) << s.error();
            for (const std::string &statement : schema_statements())
                s.exec(statement);
        }
        ctx = utcnc();
        ros_options o{};
        o.mask = rosOPT_FLAGS;
        o.flags = rosBE_FILE;
        ASSERT_EQ(rosini(ctx, &o), 1);
        logon = connect();
    }
    void TearDown() override
    {
        EXPECT_EQ(rostrm(ctx), 1);
        EXPECT_EQ(utcnd(ctx), 0);
        DbTest::TearDown();
    }
    ros_store *open()
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_LOGON | rosOPT_ARRAYSIZE;
        o.flags = rosBE_DATABASE;
        o.logon = logon.c_str();
        o.password = "";
        o.arraysize = 3;
        return rosopn(ctx, &o);
    }
    // Rows of a query run by sqlite3 or psql, one line each.
    std::vector<std::string> tool(const std::string &sql)
    {
        const std::string out =
            GetParam() == Kind::sqlite
                ? run_command("sqlite3 '" + database_.substr(7) + "' \"" + sql + "\" 2>&1")
                : run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -Atc \"" + sql + "\" 2>&1");
        std::vector<std::string> rows;
        for (size_t at = 0; at < out.size();) {
            size_t nl = out.find('\n', at);
            if (nl == std::string::npos)
                nl = out.size();
            rows.push_back(out.substr(at, nl - at));
            at = nl + 1;
        }
        return rows;
    }

    ut_context *ctx = nullptr;
    std::string logon;
};
