// A run context and a started store on each test database (SQLite file, fresh PostgreSQL
// database), with the databases' own command-line tools to look at what was stored.
#pragma once

#include <cstring>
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

// The definition tables as an installation puts them beside the database: every table of
// the descriptors with the owner and module id of each row, the long-value tables and the
// sequences.
inline void install_tables(DefStoreTest &t, ut_context *ctx, ros_store *st)
{
    std::vector<const rosStrcD *> tables;
    // ROSSTRINGS is the store's own table and is there already.
    for (int32_t code = 1; code <= 23; ++code)
        if (code != DEFK_STRINGS) tables.push_back(defdb_table_descriptor(code));
    for (int32_t code = DEFDB_BODY_LOCATION; code <= DEFDB_LISTS; ++code) tables.push_back(defdb_table_descriptor(code));
    tables.push_back(defdb_catalogue_descriptor());
    for (const rosStrcD *bd : tables) {
        ASSERT_GT(rostcr(ctx, st, bd->sdnameP, "", bd), 0) << bd->sdnameP;
        std::string name = bd->sdnameP;
        if (name == "TOOL_MODULE" || name == "GUQ2_MODULE") continue;
        t.sql("alter table " + name + " add OWNER varchar2(30)");
        t.sql("alter table " + name + " add MODID integer");
        if (name == "TOOL_ACCESS") t.sql("alter table TOOL_ACCESS add PRODUCT varchar2(30)");
    }
    for (const char *lf : {"TOOL_LTEXT", "TOOL_LRAW"}) {
        t.sql(std::string("create table ") + lf + " (owner varchar(30), modid decimal(10), id decimal(10) not null, "
                  "lpageid decimal(10) not null, lflen decimal(10), n decimal(10), datalen decimal(10) not null, data " +
                  (std::strcmp(lf, "TOOL_LTEXT") == 0 ? "long" : "long raw") + ")");
        t.sql(std::string("create sequence ") + lf + "_ID maxvalue 1073741824 cache 40");
    }
    t.sql("create sequence tool_modid");
}
