// Test support of the engine's database tests: a session on the test database for setting
// up tables and asking the database's own answers, rows as text lines, amounts as the
// database writes them, and the statements the PostgreSQL server logged.
#pragma once

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "engine_fixture.h"
#include "run_command.h"

class EngineDbTest : public DbTest {
protected:
    Session db;

    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
    }

    std::string psql() const { return "psql -X -q -A -t -v ON_ERROR_STOP=1 \"" + base_ + " dbname=" + pgdb_ + "\" "; }

    // The server's log; the server is shared, so counts look only past a mark taken before.
    std::string server_log()
    {
        const std::string dir = db.one("select setting from pg_settings where name = 'data_directory'");
        return run_command(psql() + "-c \"select pg_read_file('" + dir + "/../server.log')\"");
    }
    size_t log_mark = 0;
    // The engine's session logs its every statement from here on, and the counts below take
    // that session's only. The test's own session (db) asks the database the same queries to
    // check the answers, and the server logs those too whenever a test beside this one turns
    // statement logging on for the whole server for a while.
    void log_engine_statements(upi_logon_area *engine)
    {
        int cursor = 0;
        ASSERT_EQ(upiopn(engine, &cursor, -1), 0);
        ASSERT_EQ(upiosq(engine, cursor, "SET log_statement = 'all'", -1), 0);
        ASSERT_EQ(upiexe(engine, cursor), 0);
        ASSERT_EQ(upiosq(engine, cursor, "select pg_backend_pid()", -1), 0);
        char pid[32] = "";
        int16_t indicator = 0;
        ASSERT_EQ(upidfn(engine, cursor, 1, pid, sizeof pid, UPI_STRING, &indicator), 0);
        ASSERT_EQ(upiexe(engine, cursor), 0);
        upifcn(engine, cursor, 1);
        upicls(engine, cursor);
        ASSERT_EQ(indicator, 0);
        ASSERT_TRUE(std::regex_match(std::string(pid), std::regex("[0-9]+"))) << pid;
        engine_backend_ = pid;
    }
    // How many times the log shows, past the mark, a statement reading `table` run by the
    // engine's session in this test's own database: a cursor opened on it, or its rows
    // streamed by COPY (the words after the table name may follow it). Tests running beside it
    // on the same server log the same statements in their databases, and this test's own
    // session in this one, which the line's prefix names (the database and the server process).
    int executions_logged(const std::string &table)
    {
        EXPECT_FALSE(engine_backend_.empty()) << "log_engine_statements names the engine's session";
        const std::string all = server_log();
        const std::string log = all.substr(std::min(log_mark, all.size()));
        const std::regex declare(" " + pgdb_ + " \\[" + engine_backend_ + "\\] [^\\n]*(DECLARE \\S+ NO SCROLL CURSOR WITH HOLD FOR |COPY \\()select[^\\n]* from " +
                                     table + "\\b",
                                 std::regex::icase);
        return static_cast<int>(std::distance(std::sregex_iterator(log.begin(), log.end(), declare),
                                              std::sregex_iterator()));
    }

    // Rows of a query as "a|b|c" lines, each value canonical when numeric columns are named.
    std::vector<std::string> lines(const std::string &sql, std::vector<bool> numeric)
    {
        std::vector<std::string> out;
        for (auto &row : db.rows(sql)) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i)
                line += (i ? "|" : "") + (i < numeric.size() && numeric[i] ? canonical(row[i]) : row[i]);
            out.push_back(line);
        }
        return out;
    }
    // An amount as the database writes it: on SQLite, whose decimals are binary, with two places.
    std::string money(const std::string &expr) const
    {
        return GetParam() == Kind::sqlite ? "(case when " + expr + " is null then null else printf('%.2f', " + expr + ") end)"
                                          : expr;
    }

private:
    std::string engine_backend_;
};
