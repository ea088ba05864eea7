// Lines given to the session's interpreter: statements gathered over lines until complete, SQL
// sent to SQLite and PostgreSQL, queries shown as text tables whose cells equal what the
// databases' own command-line tools print, and Quarro blocks run by the program model.
#include "db_fixture.h"
#include "dei.h"
#include "../../model/tests/host_session.h"
#include "model_internal.h"
#include "run_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies each item of the session's output list into a string of its own. A query's item can hold
// several table lines, so the size of this vector counts items, not lines.
std::vector<std::string> printed(HostSession &h)
{
    std::vector<std::string> out;
    ca_list *lines = deiinoutput(h.session);
    for (int32_t i = 0; i < calpnitems(h.context, lines); ++i)
        out.push_back(reinterpret_cast<const char *>(calpitem(h.context, lines, i)));
    return out;
}

// The rows of a table's lines, each line's cells split on runs of blanks.
std::vector<std::string> cells(const std::vector<std::string> &batches, size_t from, size_t to)
{
    std::vector<std::string> rows;
    // The range is half open: cells(out, 1, 4) reads items 1, 2 and 3.
    for (size_t b = from; b < to; ++b) {
        std::istringstream lines(batches[b]);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string row, word;
            // Joining with a bar gives the form the command-line tools print, so "1 n 100",
            // however padded, becomes "1|n|100". Splitting on blanks loses empty cells and breaks
            // values holding spaces, so this suits rows whose cells are all filled with single
            // words.
            while (words >> word)
                row += (row.empty() ? "" : "|") + word;
            rows.push_back(row);
        }
    }
    return rows;
}

// A final line end adds no empty element, so "25\n" gives one line and tables compare equal with
// or without it.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class Interpreting : public DbTest {
protected:
    Session db;
    void SetUp() override
    {
        DbTest::SetUp();
        // A failed logon is fatal here, which keeps the test body from running without a
        // connection.
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
    }
    // Starts the database's own client as a separate process, so it sees committed work and not
    // the fixture's open transaction. The SQL sits inside double quotes on a shell command and
    // must hold none itself.
    std::string tool(const std::string &sql)
    {
        // Both option sets print bare rows with bars between cells and no heading, so one expected
        // text serves both databases.
        if (GetParam() == Kind::sqlite)
            return run_command("sqlite3 -batch -list '" + (dir_ / "test.db").string() + "' \"" + sql + "\"");
        return run_command("psql '" + base_ + " dbname=" + pgdb_ + "' -At -c \"" + sql + "\"");
    }
    // With fresh at 1 the text starts a new statement; 0 adds it to the lines gathered so far. The
    // result is 0 when the text was complete and ran, 1 on an error and 2 when more lines are
    // awaited.
    uint32_t line(HostSession &h, const char *text, int32_t fresh = 1)
    {
        return deiininterpret(h.context, dep_cx(h.session)->interpreter, text, fresh);
    }
};

TEST_P(Interpreting, TypedSqlAndABlockOverSeveralLinesFillATableThatAQueryShowsInBatchesOfTen)
{
    HostSession h(&db.lda);
    ASSERT_EQ(line(h, "CREATE TABLE staff (id NUMERIC, name VARCHAR(20), salary NUMERIC);"), 0u) << h.stack();
    // Each line of the block waits for the next until its end and terminator come.
    ASSERT_EQ(line(h, "BEGIN"), 2u);
    ASSERT_EQ(line(h, "  FOR i IN 1..25 LOOP", 0), 2u);
    // The semicolon ends the insert, but the loop and the block are still open, so the answer
    // stays 2.
    ASSERT_EQ(line(h, "    INSERT INTO staff VALUES (i, 'n', i * 100);", 0), 2u);
    ASSERT_EQ(line(h, "  END LOOP;", 0), 2u);
    ASSERT_EQ(line(h, "END;", 0), 0u) << h.stack();
    // The commit has to come before tool, whose own connection would otherwise not count these
    // rows.
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT count(*) FROM staff"), "25\n");

    ASSERT_EQ(line(h, "SELECT id, name, salary FROM staff ORDER BY id;"), 0u) << h.stack();
    const std::vector<std::string> out = printed(h);
    // 25 rows make five items: the heading, batches of 10, 10 and 5, and the count.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(lines_of(out[0]).size(), 2u);
    EXPECT_EQ(lines_of(out[1]).size(), 10u);
    EXPECT_EQ(lines_of(out[2]).size(), 10u);
    EXPECT_EQ(lines_of(out[3]).size(), 5u);
    EXPECT_EQ(out[4], "25 rows");
    // The heading: numbers right-aligned in 10, the name left-aligned in its declared size.
    EXPECT_EQ(lines_of(out[0])[0], "        ID NAME                     SALARY");
    EXPECT_EQ(lines_of(out[0])[1], "---------- -------------------- ----------");
    const std::vector<std::string> shown = cells(out, 1, 4);
    EXPECT_EQ(shown, lines_of(tool("SELECT id, name, salary FROM staff ORDER BY id")));
}

TEST_P(Interpreting, NoRowsNullsAndNumbersTooWideForTheirColumn)
{
    HostSession h(&db.lda);
    db.exec("CREATE TABLE t (id NUMERIC, label VARCHAR(2000), big NUMERIC, small NUMERIC(5,2))");
    ASSERT_EQ(upicom(&db.lda), 0);
    ASSERT_EQ(line(h, "SELECT id, label FROM t;"), 0u) << h.stack();
    std::vector<std::string> out = printed(h);
    // With no rows there is no batch item, just the heading and the closing message.
    ASSERT_EQ(out.size(), 2u);
    // A 2000-character column is 80 wide.
    EXPECT_EQ(lines_of(out[0])[1], std::string(10, '-') + " " + std::string(80, '-'));
    EXPECT_EQ(out[1], "No rows");

    db.exec("INSERT INTO t VALUES (1, NULL, 12345678901, 3.5)");
    // The label has 90 characters, ten more than its column shows, so the row below must come out
    // cut.
    db.exec("INSERT INTO t VALUES (2, '" + std::string(90, 'x') + "', 12, NULL)");
    ASSERT_EQ(upicom(&db.lda), 0);
    ASSERT_EQ(line(h, "SELECT id, label, big, small FROM t ORDER BY id;"), 0u) << h.stack();
    out = printed(h);
    // The output keeps growing over the session: items 0 and 1 are still the first query's, so
    // this query's heading is item 2, its rows item 3 and its count item 4.
    ASSERT_EQ(out.size(), 5u);
    const std::vector<std::string> rows = lines_of(out[3]);
    ASSERT_EQ(rows.size(), 2u);
    // Numbers without a precision are 10 wide, one of scale 2 and precision 5 is 7 wide.
    EXPECT_EQ(rows[0], "         1 " + std::string(80, ' ') + " ##########    3.50");
    // The label is cut to 80 without a mark, unlike the number 12345678901 above, whose 11 digits
    // do not fit in 10 and turn to hashes. A null number is filled with blanks to its full width
    // of 7.
    EXPECT_EQ(rows[1], "         2 " + std::string(80, 'x') + "         12 " + std::string(7, ' '));
    EXPECT_EQ(out[4], "2 rows");
}

TEST_P(Interpreting, ADateColumnIsAsWideAsTheDefaultDateFormOrItsName)
{
    HostSession h(&db.lda);
    db.exec("CREATE TABLE d (hired DATE, day_of_joining DATE)");
    db.exec("INSERT INTO d VALUES ('2026-12-29', '2026-01-05')");
    ASSERT_EQ(upicom(&db.lda), 0);
    ASSERT_EQ(line(h, "SELECT hired, day_of_joining FROM d;"), 0u) << h.stack();
    const std::vector<std::string> out = printed(h);
    ASSERT_EQ(out.size(), 3u);
    // A date such as 29-DEC-26 takes 9 characters, which is wider than HIRED; DAY_OF_JOINING has
    // 14, so there the name sets the width. Headings of dates are right-aligned like their values.
    EXPECT_EQ(out[0], "    HIRED DAY_OF_JOINING\n--------- --------------");
    EXPECT_EQ(out[1], "29-DEC-26      05-JAN-26");
    EXPECT_EQ(out[2], "1 row");
}

TEST_P(Interpreting, DatabaseErrorsAndAQuarroBlockThatFailsReachTheErrorStack)
{
    HostSession h(&db.lda);
    EXPECT_EQ(line(h, "SELECT * FROM missing;"), 1u);
    EXPECT_GT(caxernerrors(h.context), 0);
    // Clearing the stack makes the next count prove that the DROP reported an error of its own.
    caxerclear(h.context);
    EXPECT_EQ(line(h, "DROP TABLE missing;"), 1u);
    EXPECT_GT(caxernerrors(h.context), 0);
    caxerclear(h.context);
    // A select into is Quarro: run by the program model, not shown as a query.
    db.exec("CREATE TABLE one (n INTEGER)");
    db.exec("INSERT INTO one VALUES (7)");
    ASSERT_EQ(upicom(&db.lda), 0);
    ASSERT_EQ(line(h, "DECLARE n QRO_INTEGER; BEGIN SELECT n INTO n FROM one; INSERT INTO one VALUES (n + 1); END;"),
              0u)
        << h.stack();
    ASSERT_EQ(upicom(&db.lda), 0);
    EXPECT_EQ(tool("SELECT n FROM one ORDER BY n"), "7\n8\n");
    // Neither the failed statements nor the block left any output, not even a heading.
    EXPECT_TRUE(printed(h).empty());
}

TEST_P(Interpreting, ASqlStatementThatChangesTheDatabaseTakesTheReadOnlyUnitsAway)
{
    // Connecting a session through its set makes its record of the database's objects.
    HostSession h(nullptr);
    depcx_request connect{};
    connect.mask0 = 1u << 10;
    connect.connection = &db.lda;
    ASSERT_EQ(depcxset(h.session, &connect), 0u) << h.stack();
    ASSERT_NE(dep_cx(h.session)->connection_object, nullptr);
    dep_progunit *kept = h.unit("PROCEDURE kept IS BEGIN NULL; END;");
    // Two units alike but for their names: the request below is set on this one alone, so the
    // other serves as the control.
    dep_progunit *copy = h.unit("PROCEDURE stored IS BEGIN NULL; END;");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(copy, nullptr);
    deppu_request r{};
    r.mask1 = 0x80000000u;
    r.mask2 = 0x400;
    r.host_flag = 1;
    ASSERT_EQ(deppuset(h.context, copy, &r), 0u);
    // A query changes nothing: the unit stays.
    ASSERT_EQ(line(h, "SELECT 1 AS one FROM staff_missing;"), 1u);
    caxerclear(h.context);
    EXPECT_NE(deppufind(h.session, "STORED", DEP_KIND_ANY), nullptr);
    ASSERT_EQ(line(h, "CREATE TABLE grown (n NUMERIC);"), 0u) << h.stack();
    // The unit is gone from the session here, so the copy pointer must not be used after the
    // CREATE.
    EXPECT_EQ(deppufind(h.session, "STORED", DEP_KIND_ANY), nullptr);
    // Comparing pointers shows that the very same unit stayed, not one made anew under its name.
    EXPECT_EQ(deppufind(h.session, "KEPT", DEP_KIND_ANY), kept);
}

INSTANTIATE_TEST_SUITE_P(Databases, Interpreting, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

TEST(Interpreter, WithoutAConnectionSqlAndQueriesFail)
{
    HostSession h(nullptr);
    void *in = dep_cx(h.session)->interpreter;
    EXPECT_EQ(deiininterpret(h.context, in, "DROP TABLE t;", 1), 1u);
    EXPECT_EQ(caxercode(h.context), 0x1904F581u);
    // The stack is not cleared between the two statements; the code read next is that of the
    // latest error.
    EXPECT_EQ(deiininterpret(h.context, in, "SELECT 1 FROM t;", 1), 1u);
    EXPECT_EQ(caxercode(h.context), 0x19052201u);
    // A blank line and comment-only text run nothing and report nothing.
    caxerclear(h.context);
    EXPECT_EQ(deiininterpret(h.context, in, "   ", 1), 0u);
    EXPECT_EQ(deiininterpret(h.context, in, "-- nothing", 1), 0u);
    EXPECT_EQ(caxernerrors(h.context), 0);
    // A line ending with the continuation character waits for the next.
    EXPECT_EQ(deiininterpret(h.context, in, "DELETE FROM \\", 1), 2u);
}

TEST(Interpreter, StatementsAreToldApart)
{
    HostSession h(nullptr);
    // The sql field expects a nonzero classification, and unit expects the flag for statements
    // that create a program unit. The first word alone does not decide: SET ROLE is SQL but SET
    // TRANSACTION is not, and a block assigning to a name like comment counts as SQL.
    struct Case {
        const char *text;
        bool sql;
        bool unit;
    } cases[] = {
        {"CREATE OR REPLACE PROCEDURE p IS BEGIN NULL; END;", true, true},
        {"DROP TABLE t;", true, false},
        {"SET ROLE admin;", true, false},
        {"SET TRANSACTION READ ONLY;", false, false},
        {"SET GRANT := 1;", true, false},
        {"TRUNCATE TABLE t;", true, false},
        {"explain plan for select 1 from t;", true, false},
        {"BEGIN x := 1; END;", false, false},
        {"BEGIN comment := 1; END;", true, false},
        {"GRANT SELECT ON t TO u;", true, false},
        {"CREATE TABLE t (a INTEGER);", true, false},
        {"CREATE TRIGGER tr BEFORE INSERT ON t BEGIN NULL; END;", true, true},
    };
    for (const Case &k : cases) {
        uint32_t unit = 0;
        EXPECT_EQ(decplclassify(h.context, k.text, &unit) != 0, k.sql) << k.text;
        EXPECT_EQ(unit != 0, k.unit) << k.text;
    }
    EXPECT_EQ(decseclassify(h.context, "SELECT a FROM t"), 1);
    // The INTO is what turns a select from a shown query into program code.
    EXPECT_EQ(decseclassify(h.context, "SELECT a INTO x FROM t"), 0);
    EXPECT_EQ(deiprstripsemi(h.context, "DROP TABLE t ;"), "DROP TABLE t");
    // Without a semicolon the result is empty, not the text unchanged, so a caller must handle
    // that case itself.
    EXPECT_EQ(deiprstripsemi(h.context, "DROP TABLE t"), "");
}

TEST(Interpreter, CompletenessFollowsTheBlocksOfTheText)
{
    HostSession h(nullptr);
    // Empty text is neither complete nor blank, whereas a lone comment is both. A package body
    // needs an END for itself besides those of its procedures, so the case with a single END stays
    // incomplete.
    struct Case {
        const char *text;
        int32_t complete, blank;
    } cases[] = {
        {"", 0, 0},
        {"x := 1;", 1, 0},
        {"x := 1", 0, 0},
        {"BEGIN x := 1;", 0, 0},
        {"BEGIN x := 1; END;", 1, 0},
        {"BEGIN IF a THEN b; END IF; END;", 1, 0},
        {"BEGIN LOOP NULL; END LOOP;", 0, 0},
        {"DECLARE n NUMBER; BEGIN NULL; END;", 1, 0},
        {"PROCEDURE p IS BEGIN NULL; END;", 1, 0},
        {"PROCEDURE p;", 1, 0},
        {"PACKAGE k IS PROCEDURE p; END;", 1, 0},
        {"PACKAGE BODY k IS PROCEDURE p IS BEGIN NULL; END; END;", 1, 0},
        {"PACKAGE BODY k IS PROCEDURE p IS BEGIN NULL; END;", 0, 0},
        {"DROP PROCEDURE p;", 1, 0},
        {"/* only a comment */", 1, 1},
    };
    for (const Case &k : cases) {
        // Starting from -1, a value no case expects, shows that the call writes both results.
        int32_t complete = -1, blank = -1;
        ASSERT_EQ(deipriscomplete(h.context, k.text, &complete, &blank), 0u) << k.text;
        EXPECT_EQ(complete, k.complete) << k.text;
        EXPECT_EQ(blank, k.blank) << k.text;
    }
}

} // namespace
