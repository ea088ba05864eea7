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
    // How many times the log shows, past the mark, a statement reading `table` run on the
    // server in this test's own database: a cursor opened on it, or its rows streamed by COPY
    // (the words after the table name may follow it). Tests running beside it on the same
    // server log the same statements in their databases, which the line's prefix names.
    int executions_logged(const std::string &table)
    {
        const std::string all = server_log();
        const std::string log = all.substr(std::min(log_mark, all.size()));
        const std::regex declare(" " + pgdb_ + " \\[[0-9]+\\] [^\\n]*(DECLARE \\S+ NO SCROLL CURSOR WITH HOLD FOR |COPY \\()select[^\\n]* from " +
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
};
