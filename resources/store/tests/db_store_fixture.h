// Fixture of the database back-end tests: one parameter per database (the call interface's
// own fixture gives a SQLite file or a fresh PostgreSQL database), a context with the store
// started, store creation and opening through a logon text, and the tools' views of the
// database (sqlite3 and psql) to check what the store made.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.h"
#include "record_layer.h"
#include "ros.h"
#include "store_fixture.h"

class DbStoreTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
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

    ros_options options(int arraysize = 3)
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_LOGON | rosOPT_ARRAYSIZE;
        o.flags = rosBE_DATABASE;
        o.logon = logon.c_str();
        o.password = "";
        o.arraysize = (uint16_t)arraysize;
        return o;
    }
    int32_t create()
    {
        ros_options o = options();
        return roscre(ctx, &o);
    }
    ros_store *open(int arraysize = 3)
    {
        ros_options o = options(arraysize);
        return rosopn(ctx, &o);
    }

    // Rows of a query run by the database's own command-line tool, one line per row with the
    // columns separated by "|".
    std::vector<std::string> tool(const std::string &sql)
    {
        std::string out;
        if (GetParam() == Kind::sqlite)
            out = run_command("sqlite3 '" + database_.substr(7) + "' \"" + sql + "\" 2>&1");
        else
            out = run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -Atc \"" + sql + "\" 2>&1");
        std::vector<std::string> rows;
        size_t at = 0;
        while (at < out.size()) {
            size_t nl = out.find('\n', at);
            if (nl == std::string::npos) nl = out.size();
            rows.push_back(out.substr(at, nl - at));
            at = nl + 1;
        }
        return rows;
    }

    ut_context *ctx = nullptr;
    std::string logon;
};
