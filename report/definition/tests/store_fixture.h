// A run context and a started store on each test database (SQLite file, fresh PostgreSQL
// database), with the databases' own command-line tools to look at what was stored.
#pragma once

#include <string>
#include <vector>

#include "db_fixture.h"
#include "def_fixture.h"
#include "definition_store.h"
#include "run_command.h"

class DefStoreTest : public DbTest {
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
        ros_options c = options();
        ASSERT_EQ(roscre(ctx, &c), 1);
        st = rosopn(ctx, &c);
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override
    {
        if (st) roscls(ctx, st);
        EXPECT_EQ(rostrm(ctx), 1);
        EXPECT_EQ(utcnd(ctx), 0);
        DbTest::TearDown();
    }
    ros_options options()
    {
        ros_options o{};
        o.mask = rosOPT_FLAGS | rosOPT_LOGON;
        o.flags = rosBE_DATABASE;
        o.logon = logon.c_str();
        o.password = "";
        return o;
    }
public:
    // Rows of a query run by sqlite3 or psql, one line per row, columns joined by "|".
    std::vector<std::string> tool(const std::string &sql)
    {
        std::string cmd = GetParam() == Kind::sqlite
                              ? "sqlite3 '" + database_.substr(7) + "' \"" + sql + "\" 2>&1"
                              : "psql '" + base_ + " dbname=" + pgdb_ + "' -Atc \"" + sql + "\" 2>&1";
        std::string out = run_command(cmd);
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
    void sql(const std::string &text)
    {
        Session s;
        ASSERT_EQ(s.logon(logon), 0);
        s.exec(text);
        s.exec("commit");
    }

protected:

    DefRun run;
    ut_context *ctx = nullptr;
    ros_store *st = nullptr;
    std::string logon;
};
