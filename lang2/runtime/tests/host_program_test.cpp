// The engine as its users reach it: the host program istrond_host given Quarro files, its
// output and exit status read back, and what its blocks wrote read from the database with the
// database's own tools.
#include "postgres_server.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct HostRun {
    std::string out, err;
    int status = -1;
};

struct HostProgram : ::testing::Test {
    TemporaryFolder folder{"istrond_host"};
    int files = 0;

    std::string write(const std::string &text)
    {
        const std::string path = folder.file("unit" + std::to_string(++files) + ".qro");
        std::ofstream(path) << text;
        return path;
    }
    static std::string quoted(const std::string &s) { return "'" + s + "'"; }
    static std::string upper(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return s;
    }
    // The host's connect text for a database of each kind: an SQLite file, or the test server.
    static std::string connect_text(const std::string &kind, const std::string &db, const char *pg)
    {
        return kind == "sqlite" ? "sqlite:" + db : "pg:" + std::string(pg);
    }
    // What a query gives, read with the database's own tool.
    static std::string database_rows(const std::string &kind, const std::string &db, const char *pg,
                                     const std::string &query)
    {
        return kind == "sqlite" ? run_command("sqlite3 " + quoted(db) + " " + quoted(query))
                                : run_command("psql -XAtq " + quoted(pg) + " -c " + quoted(query));
    }
    // Runs the units in one session over each database in turn, a SQLite file of the folder's
    // and the test server: `check` sees the database's kind, the run and what a query of it then
    // gives, read with the database's own tool. The server's table is dropped afterwards.
    template <typename Check>
    void on_both_databases(const std::string &file, const std::string &units, const std::string &table, Check check)
    {
        const char *pg = test_postgres();
        ASSERT_NE(pg, nullptr);
        for (const std::string kind : {"sqlite", "pg"}) {
            const std::string db = folder.file(file);
            check(kind, run({units}, connect_text(kind, db, pg)),
                  [&](const std::string &query) { return database_rows(kind, db, pg, query); });
            if (kind == "pg")
                database_rows("pg", "", pg, "drop table " + table);
        }
    }
    // Runs the host on the files in one session, as a user runs it from a shell.
    HostRun run(const std::vector<std::string> &texts, const std::string &connect = "")
    {
        std::string command = quoted(ISTROND_HOST);
        if (!connect.empty())
            command += " -d " + quoted(connect);
        for (const std::string &t : texts)
            command += " " + quoted(write(t));
        const std::string err = folder.file("stderr" + std::to_string(files));
        HostRun r;
        r.out = run_command(command + " 2>" + quoted(err), &r.status);
        std::ifstream in(err);
        r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r;
    }
};

TEST_F(HostProgram, EachBlockPrintsTheValuesItStoresInItsBindsAsTheirDescribedText)
{
    const struct {
        const char *block, *output;
    } cases[] = {
        {"begin :a := 'abc'; end;", ":a = abc\n"},
        // A number into a text bind is its text, not its bytes.
        {"begin :n := 5; :x := 1.5; :y := -12.25e2; end;", ":n = 5\n:x = 1.5\n:y = -1225\n"},
        {"declare v varchar2(10); begin :v := v; end;", ":v is null\n"},
        {"begin :n := 41; :n := :n + 1; end;", ":n = 41\n:n = 42\n"},
        {"declare d date := to_date('2026-12-31', 'YYYY-MM-DD'); begin :d := to_char(d + 1, 'YYYY-MM-DD'); end;",
         ":d = 2027-01-01\n"},
        // The text 'null' is a text, whether a null of its type stands before it or after it.
        {"declare n number := 5; begin :a := 'null'; :b := n; end;", ":a = null\n:b = 5\n"},
        {"declare s varchar2(4); begin :a := s; :b := 'null'; if :b is not null then :c := 'text'; end if; end;",
         ":a is null\n:b = null\n:c = text\n"},
    };
    for (const auto &c : cases) {
        const HostRun r = run({c.block});
        EXPECT_EQ(r.status, 0) << c.block << "\n" << r.err;
        EXPECT_EQ(r.out, c.output) << c.block;
    }
}

TEST_F(HostProgram, AUnitThatDoesNotCompileIsReportedWithItsMessageAndFailsTheRun)
{
    const HostRun r = run({"begin :a := 1; end;\n/\nbegin :b := ; end;\n/\nbegin :c := 3; end;\n"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The units around it still run.
    EXPECT_EQ(r.out, ":a = 1\n:c = 3\n");
    EXPECT_NE(r.err.find("PCM-00103"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

TEST_F(HostProgram, EachAnalysisErrorIsReportedWithItsOwnTextAndItsArgument)
{
    const struct {
        const char *block, *message;
    } cases[] = {
        {"declare type r is record (a number, b number, a varchar2(2)); begin null; end;",
         "PCM-00410 (1) at line 1, column 19: Component a is declared twice in the record\n"},
        {"declare n number; begin n := rownum; end;", "PCM-00204 (1) at line 1, column 30: rownum is not allowed here"},
        // The parent row's column of a hierarchical query has no row outside SQL.
        {"declare n number := 1; begin n := prior n; end;",
         "PCM-00204 (1) at line 1, column 35: PRIOR is not allowed here"},
        {"declare b boolean; begin if b in (sysdate) then null; end if; end;",
         "PCM-00383 (1) at line 1, column 29: The values of the list of b have no type in common\n"},
        {"declare type t is table of number index by binary_integer; x t; n number; begin n := x(1, 2); end;",
         "PCM-00316 (1) at line 1, column 86: An indexed component takes one index only\n"},
        {"declare n number; begin n := number; end;", "PCM-00330 (1) at line 1, column 30: A type name cannot be used as a value\n"},
        // A membership is of a list, a range or a subquery: a subtype's name is no value.
        {"declare n number; begin if 3 in natural then n := 1; end if; end;",
         "PCM-00330 (1) at line 1, column 33: A type name cannot be used as a value\n"},
        {"declare e exception; n number; begin n := e.x; end;",
         "PCM-00706 (1) at line 1, column 43: Exception e cannot be used as a prefix\n"},
        {"declare b boolean; begin b := 5; end;", "PCM-00382 (1) at line 1, column 31: Expression 5 is of the wrong type for its place\n"},
        {"declare n number; begin n := accounts; end;",
         "PCM-00226 (1) at line 1, column 30: Package accounts cannot be used as a value\n"},
        {"declare cursor c is select empno from emp; begin delete from emp where current of c; end;",
         "PCM-00404 (1) at line 1, column 83: The cursor c of WHERE CURRENT OF needs FOR UPDATE\n"},
        {"declare n number; begin select e.nothing into n from emp e; end;",
         "PCM-00414 (1) at line 1, column 34: nothing is not a column of e\n"},
    };
    const std::string tables = "create table emp (empno number(4), ename varchar2(10))\n/\n"
                               "create package accounts is\n  limit_value number;\nend;\n/\n";
    for (const auto &c : cases) {
        const HostRun r = run({tables + c.block});
        EXPECT_EQ(r.status, 1) << c.block;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.block << "\n" << r.err;
        EXPECT_EQ(r.err.find("not found"), std::string::npos) << c.block << "\n" << r.err;
    }
}

// An SQL statement the analysis gave up is reported after the message that ended it as a plain
// text at the statement's place: the text has no message number of its own.
TEST_F(HostProgram, AnSqlStatementGivenUpIsSaidIgnoredWithoutANumber)
{
    const struct {
        const char *block, *message, *ignored;
    } cases[] = {
        {"begin insert into nowhere values (1); end;",
         "unit1.qro:1: PCM-00201 (1) at line 1, column 19: Identifier 'NOWHERE' must be declared\n",
         "unit1.qro:1: (1) at line 1, column 7: SQL Statement ignored\n"},
        {"declare n number; begin select count(*) into n from nowhere; :n := n; end;",
         "unit1.qro:1: PCM-00201 (1) at line 1, column 53: Identifier 'NOWHERE' must be declared\n",
         "unit1.qro:1: (1) at line 1, column 25: SQL Statement ignored\n"},
    };
    for (const auto &c : cases) {
        files = 0;
        const HostRun r = run({c.block});
        EXPECT_EQ(r.status, 1) << c.block;
        const size_t message = r.err.find(c.message);
        EXPECT_NE(message, std::string::npos) << c.block << "\n" << r.err;
        EXPECT_NE(r.err.find(c.ignored, message), std::string::npos) << c.block << "\n" << r.err;
        EXPECT_EQ(r.err.find("PCM-00000"), std::string::npos) << c.block << "\n" << r.err;
    }
}

TEST_F(HostProgram, StandardsShorterProfilesTakeTheirDefaults)
{
    const struct {
        const char *block, *output;
    } cases[] = {
        {"begin :a := '[' || ltrim('  x  ') || ']'; end;", ":a = [x  ]\n"},
        {"begin :a := '[' || rtrim('  x  ') || ']'; end;", ":a = [  x]\n"},
        {"begin :a := lpad('ab', 5); end;", ":a =    ab\n"},
        {"begin :a := rpad('ab', 5) || '|'; end;", ":a = ab   |\n"},
        {"begin :a := to_number('12.5') + 1; end;", ":a = 13.5\n"},
        {"begin :a := to_char(to_date('04-MAR-26'), 'YYYY-MM-DD'); end;", ":a = 2026-03-04\n"},
        {"begin :a := sqlerrm(0); :b := sqlerrm(1); end;",
         ":a = ZQN-0000: normal, successful completion\n:b = User-Defined Exception\n"},
    };
    for (const auto &c : cases) {
        const HostRun r = run({c.block});
        EXPECT_EQ(r.status, 0) << c.block << "\n" << r.err;
        EXPECT_EQ(r.out, c.output) << c.block;
    }
}

TEST_F(HostProgram, AnUnhandledErrorEndsTheBlockAndIsReported)
{
    const HostRun r = run({"declare n number; begin :a := 'before'; n := 1 / 0; :b := 'after'; end;"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, ":a = before\n");
    EXPECT_NE(r.err.find("unhandled error 1476"), std::string::npos) << r.err;
}

TEST_F(HostProgram, BlocksWriteAndReadTheTablesOfSqliteAndPostgres)
{
    const std::string table = "host_rows_" + std::to_string(getpid());
    const std::string units = "create table " + table + " (a integer, b varchar(20))\n/\n"
                              "declare s varchar2(20);\nbegin\n  for i in 1 .. 3 loop s := 'row ' || i; insert into " + table + " values (i, s); end loop;\n"
                              "  update " + table + " set b = upper(b) where a = 2;\n  commit;\nend;\n/\n"
                              "declare n number; begin select sum(a) into n from " + table + "; :total := n; end;\n";
    on_both_databases("rows.db", units, table, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":total = 6\n") << kind;
        const std::string query = "select a, b from " + table + " order by a";
        const std::string rows = read(query);
        EXPECT_EQ(rows, "1|row 1\n2|ROW 2\n3|row 3\n") << kind;
    });
}

// Program variables on both sides of an arithmetic operator in SQL are placeholders the
// database cannot type from where they stand; they take their values' types, in a single
// SELECT, a cursor's query, an INSERT's values and a statement run again with a null.
TEST_F(HostProgram, SqlArithmeticOverProgramVariablesRunsInBothDatabases)
{
    const std::string t = "arith_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a integer, b varchar(10))\n/\ninsert into " + t + " values (1, 'one')\n/\n"
        "declare x number := 1; y number := 2; n number;\n"
        "begin select x + y into n from " + t + "; :sum := n; select x - y * a into n from " + t + "; :mixed := n; end;\n/\n"
        "declare cursor c (p number, q number) is select p * q s from " + t + ";\n"
        "begin for r in c(3, 4) loop :product := r.s; end loop; end;\n/\n"
        "declare x number := 7; y number := 9; s varchar2(5) := 'x';\n"
        "begin insert into " + t + " values (x - y, s || s); commit; end;\n/\n"
        "declare x number; y number := 2; n number;\nbegin\n  for i in 1 .. 2 loop\n"
        "    if i = 2 then x := 5; end if;\n    select x + y into n from " + t + " where a = 1;\n"
        "    if n is null then :run1 := 'null'; else :run2 := n; end if;\n  end loop;\nend;\n";
    on_both_databases("arith.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":sum = 3\n:mixed = -1\n:product = 12\n:run1 = null\n:run2 = 7\n") << kind;
        const std::string query = "select a, b from " + t + " order by a";
        const std::string rows = read(query);
        EXPECT_EQ(rows, "-2|xx\n1|one\n") << kind;
    });
}

// A block's binds stand in its SQL as values and as INTO targets: a cursor reads them when it is
// opened, not where it is declared. The rows read back with each database's own tool.
TEST_F(HostProgram, HostBindsAreValuesAndTargetsOfTheBlocksSql)
{
    const std::string t = "binds_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a integer, b varchar(10))\n/\ninsert into " + t + " values (1, 'one')\n/\n"
        "insert into " + t + " values (2, 'two')\n/\n"
        "declare cursor c is select a, b from " + t + " where a >= :k order by a;\nbegin\n"
        "  :k := '2'; :s := 'zz';\n  select b into :u from " + t + " where a = :k;\n"
        "  update " + t + " set b = :s || b where a = :k;\n  insert into " + t + " values (:k + 1, :s);\n"
        "  :k := '1';\n  open c; fetch c into :fa, :fb; close c;\n"
        "  for r in (select count(*) n from " + t + " where b like :s || '%') loop :n := r.n; end loop;\n"
        "  select max(b), min(a) into :m, :least from " + t + " where a > :none;\n  commit;\nend;\n";
    on_both_databases("binds.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":k = 2\n:s = zz\n:u = two\n:k = 1\n:fa = 1\n:fb = one\n:n = 2\n:m is null\n:least is null\n")
            << kind;
        const std::string query = "select a, b from " + t + " order by a";
        const std::string rows = read(query);
        EXPECT_EQ(rows, "1|one\n2|zztwo\n3|zz\n") << kind;
    });
}

// USER in a program is the name the database gives USER in its SQL: the session's user.
TEST_F(HostProgram, UserInAProgramIsTheDatabasesUser)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "users_" + std::to_string(getpid());
    const std::string units = "create table " + t + " (u varchar(30))\n/\n"
                              "declare s varchar2(30) := user;\nbegin\n  :u := s;\n  insert into " + t +
                              " values (user);\n  commit;\n  if user = s then :same := 'yes'; end if;\nend;\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file("users.db");
        const HostRun r = run({units}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        const std::string query = "select u from " + t;
        const std::string stored = database_rows(kind, db, pg, query);
        ASSERT_FALSE(stored.empty()) << kind;
        EXPECT_EQ(r.out, ":u = " + stored + ":same = yes\n") << kind;
        if (kind == "pg") {
            EXPECT_EQ(stored, database_rows("pg", "", pg, "select upper(current_user)"));
            database_rows("pg", "", pg, "drop table " + t);
        }
    }
}

// USERENV and UID are the database's answers for the session, in a program as in its SQL: a
// parameter in any case, written or held in a variable, and another parameter a VALUE_ERROR.
// What the blocks stored read back with each database's own tool.
TEST_F(HostProgram, UserenvAndUidAreTheDatabasesAnswersForTheSession)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "session_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (s varchar(20), l varchar(40), u integer)\n/\n"
        "declare p varchar2(20) := 'language'; n number;\n"
        "begin\n  :s := userenv('SESSIONID'); :l := userenv(p); :t := userenv('Terminal'); :e := userenv('ENTRYID');\n"
        "  :label := userenv('LABEL'); n := uid; :u := n;\n"
        "  insert into " + t + " values (userenv('sessionid'), userenv('LANGUAGE'), uid);\n  commit;\n"
        "  select count(*) into n from " + t + " where s = :s and u = uid; :same := n;\nend;\n/\n"
        "begin :a := 'before'; :a := userenv('NOTHING'); end;\n/\n"
        "declare p varchar2(10) := 'nothing'; begin :b := 'before'; :b := userenv(p); end;\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file("session.db");
        const HostRun r = run({units}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 1) << kind;
        const std::string stored = database_rows(kind, db, pg, "select s, l, u from " + t);
        std::string uid = kind == "sqlite" ? "1\n" : database_rows("pg", "", pg, "select oid from pg_roles where rolname = current_user");
        const std::string session = stored.substr(0, stored.find('|'));
        ASSERT_FALSE(session.empty()) << kind << "\n" << r.err;
        EXPECT_EQ(session.find_first_not_of("0123456789"), std::string::npos) << session;
        EXPECT_EQ(stored, session + "|AMERICAN_AMERICA.UTF8|" + uid) << kind;
        EXPECT_EQ(r.out, ":s = " + session + "\n:l = AMERICAN_AMERICA.UTF8\n:t = localhost\n:e = 0\n:label is null\n:u = " +
                             uid + ":same = 1\n:a = before\n:b = before\n")
            << kind << "\n" << r.err;
        // The two blocks asking for another parameter, and nothing else, end in VALUE_ERROR.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << kind << "\n" << r.err;
        EXPECT_NE(r.err.find(": unhandled error 6502: numeric or value error\n", r.err.find('\n')), std::string::npos)
            << kind << "\n" << r.err;
        EXPECT_EQ(r.err.find(": unhandled error 6502: numeric or value error\n"), r.err.find(": unhandled error"))
            << kind << "\n" << r.err;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// REPLACE makes every occurrence of a text another, or removes it; in a block's SQL the
// database's own REPLACE does the same.
TEST_F(HostProgram, ReplaceMakesEveryOccurrenceAnotherText)
{
    const struct {
        const char *block, *output;
    } cases[] = {
        {"begin :r := replace('abcabc', 'b', 'xy'); end;", ":r = axycaxyc\n"},
        {"begin :r := replace('abcabc', 'b', null); end;", ":r = acac\n"},
        {"begin :r := replace('abc', null, 'x'); end;", ":r = abc\n"},
        {"begin :r := replace(null, 'a', 'b'); end;", ":r is null\n"},
        // From the left, occurrences never overlapping.
        {"begin :r := replace('aaa', 'aa', 'b'); end;", ":r = ba\n"},
        {"declare s varchar2(10) := 'a.b.c'; begin :r := replace(s, '.', '->') || '!'; end;", ":r = a->b->c!\n"},
        {"begin :r := replace('dé-dé', 'é', 'e'); end;", ":r = de-de\n"},
        {"declare v varchar2(10); begin select replace(b, 'n', 'N') into v from words; :r := v; end;", ":r = oNe\n"},
    };
    for (const auto &c : cases) {
        const HostRun r = run({std::string("create table words (b varchar(10))\n/\ninsert into words values ('one')\n/\n") +
                               c.block},
                              "sqlite:" + folder.file("words" + std::to_string(files) + ".db"));
        EXPECT_EQ(r.status, 0) << c.block << "\n" << r.err;
        EXPECT_EQ(r.out, c.output) << c.block;
    }
}

// A quantified comparison against a list of values, in a block's SQL: each operator with ANY,
// SOME and ALL, a program variable and a null among the values, counted over each database
// and against what the database's own tools count with IN and ordinary comparisons. Outside
// SQL it is a name only SQL knows (204).
TEST_F(HostProgram, QuantifiedComparisonsAgainstAListOfValuesRunInBothDatabases)
{
    const std::string t = "listed_" + std::to_string(getpid());
    const struct {
        const char *condition, *plain;   // the second as both databases' own SQL asks it
    } cases[] = {
        {"a = any (1, 3)", "a in (1, 3)"},
        {"a = some (k, 9)", "a in (2, 9)"},
        {"a <> all (1, k)", "a not in (1, 2)"},
        {"a > some (k, 5)", "a > 2"},
        {"a >= all (1, k)", "a >= 2"},
        {"a < any (k, null)", "a < 2"},
        {"a < all (3, null)", "1 = 0"},
        {"b = any ('one', 'two', 'x')", "length(b) = 3"},
        {"b > all ('one', 'three')", "a = 2"},
    };
    std::string units = "create table " + t + " (a integer, b varchar(10))\n/\n";
    for (const char *row : {"(1, 'one')", "(2, 'two')", "(3, 'three')"})
        units += "insert into " + t + " values " + row + "\n/\n";
    units += "commit\n/\n";
    for (const auto &c : cases)
        units += std::string("declare n number; k number := 2;\nbegin select count(*) into n from ") + t + " where " +
                 c.condition + "; :n := n; end;\n/\n";
    units += "declare x number := 2; begin if x = any (1, 2) then :r := 'yes'; end if; end;\n";
    on_both_databases("listed.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 1) << kind;
        std::string expected;
        for (const auto &c : cases)
            expected += ":n = " + read("select count(*) from " + t + " where " + c.plain);
        EXPECT_EQ(r.out, expected) << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("PCM-00204 (1) at line 1, column 35: =ANY is not allowed here"), std::string::npos)
            << kind << "\n" << r.err;
    });
}

// A block calls the stored procedures and functions of the session: IN, OUT and IN OUT
// parameters, a function inside another's arguments and in a condition, one stored subprogram
// calling another, an exception one raises handled by the caller, and the rows one inserts read
// back with each database's own tool.
TEST_F(HostProgram, ABlockCallsStoredProceduresAndFunctions)
{
    const std::string t = "called_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a integer, b varchar(10))\n/\n"
        "create procedure add_row (n number, s varchar2) is begin insert into " + t + " values (n, s); end;\n/\n"
        "create function twice (n number) return number is begin return n * 2; end;\n/\n"
        "create procedure split (s in varchar2, head out varchar2, n in out number) is\n"
        "begin head := substr(s, 1, 1); n := n + twice(length(s)); end;\n/\n"
        "create procedure refuse (n number) is begin if n > 1 then raise no_data_found; end if; end;\n/\n"
        "declare h varchar2(5); k number := 1;\nbegin\n  add_row(1, 'one'); add_row(twice(2), 'four');\n"
        "  split('hello', h, k); :h := h; :k := k;\n  if twice(3) = 6 then :t := 'six'; end if;\n"
        "  begin refuse(2); exception when no_data_found then :caught := 'yes'; end;\n  commit;\nend;\n";
    on_both_databases("called.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":h = h\n:k = 11\n:t = six\n:caught = yes\n") << kind;
        const std::string query = "select a, b from " + t + " order by a";
        const std::string rows = read(query);
        EXPECT_EQ(rows, "1|one\n4|four\n") << kind;
    });
}

TEST_F(HostProgram, StoredSubtypesStandardsTextSubtypesAndOverloadsRunAsDeclared)
{
    const std::string accounts = "create package accounts is\n  subtype code is varchar2(4);\nend;\n/\n";
    const struct {
        const char *block, *output, *error;
    } cases[] = {
        {"declare c accounts.code; type t is table of accounts.code index by binary_integer; x t;\n"
         "begin c := 'abcd'; x(1) := c; :c := x(1); end;",
         ":c = abcd\n", ""},
        // The stored subtype's length holds.
        {"declare c accounts.code; begin c := 'abcde'; end;", "", "unhandled error 6502: numeric or value error\n"},
        {"declare l long; r raw(2); i rowid;\n"
         "begin l := rpad('x', 32760, 'y'); r := 'ab'; i := 'AAAAAAAA.BBBB.CCCC'; :n := length(l) || r || i; end;",
         ":n = 32760abAAAAAAAA.BBBB.CCCC\n", ""},
        {"declare r raw(2); begin r := 'abc'; end;", "", "unhandled error 6502: numeric or value error\n"},
        {"declare\n  procedure p (a number) is begin :num := a; end;\n"
         "  procedure p (a varchar2) is begin :txt := a; end;\n"
         "  function f (a number) return varchar2 is begin return 'number ' || a; end;\n"
         "  function f (a varchar2) return varchar2 is begin return 'text ' || a; end;\n"
         "begin p(5); p('five'); :f1 := f(1); :f2 := f('x'); end;",
         ":num = 5\n:txt = five\n:f1 = number 1\n:f2 = text x\n", ""},
    };
    for (const auto &c : cases) {
        const HostRun r = run({accounts + c.block});
        EXPECT_EQ(r.out, c.output) << c.block << "\n" << r.err;
        const size_t message = r.err.find(": ", r.err.find(':', r.err.find(':') + 1));
        EXPECT_EQ(r.err.empty() ? "" : r.err.substr(message + 2), c.error) << c.block;
    }
}

// Each rule the first generation's grammar has and this one lacked, in its smallest statement,
// run over both databases; the database read back with its own tool.
TEST_F(HostProgram, TheFirstGenerationsStatementsRunOverBothDatabases)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "grammar_rows_" + std::to_string(getpid());
    const struct {
        std::string block, output;
    } cases[] = {
        {"begin :m := mod(17, 5); end;", ":m = 2\n"},
        {"declare s varchar2(5) := 'abc'; begin :r := 'like'; if s not like 'x%' then :r := 'not like'; end if; end;",
         ":r = like\n:r = not like\n"},
        {"begin :r := 'no'; if null not like 'x' then :r := 'null'; end if; end;", ":r = no\n"},
        {"begin insert into " + t + " values (mod(17, 5), 'abc'); end;", ""},
        {"declare n number; begin select mod(a, 2) into n from " + t + " where b not like 'x%'; :n := n; end;", ":n = 0\n"},
        // Quantified comparisons against a subquery, "<>" written so (the first generation's
        // table writes "!="), and FOR UPDATE NOWAIT without OF, which only this grammar has.
        {"declare n number; begin select count(*) into n from " + t + " where a <> all (select 9 from " + t +
             "); :q := n; end;",
         ":q = 1\n"},
        {"declare cursor c is select a from " + t + " for update nowait;\nbegin open c; close c; end;", ""},
        {"declare r long raw; begin r := 'ab'; :r := r; end;", ":r = ab\n"},
        {"begin savepoint s; insert into " + t + " values (9, 'z'); rollback to savepoint s;\n"
         "  insert into " + t + " values (8, 'y'); rollback to s; commit; end;",
         ""},
        {"begin commit; set transaction read only; commit; set transaction read write; commit; end;", ""},
        // TO, TRANSACTION, READ, ONLY and WRITE stay names wherever a name may stand.
        {"declare to number := 1; read number := 2; only number := 3; begin :n := to + read + only; end;", ":n = 6\n"},
    };
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file("grammar.db");
        std::string units = "create table " + t + " (a integer, b varchar(10))\n/\n";
        std::string output;
        for (const auto &c : cases) {
            units += c.block + "\n/\n";
            output += c.output;
        }
        const HostRun r = run({units}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, output) << kind;
        const std::string query = "select a, b from " + t;
        const std::string rows = database_rows(kind, db, pg, query);
        EXPECT_EQ(rows, "2|abc\n") << kind;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// A package's variables last for the session: a counter run twice in each of two blocks
// counts on, and the package's initialisation runs once; a body compiled again starts the
// package afresh; another session (another run of the host) starts from the beginning.
TEST_F(HostProgram, APackagesStateLastsForTheSessionAndARecompiledBodyStartsAfresh)
{
    const std::string package = "create package counter is\n  n number := 0;\n  inits number := 0;\n"
                                "  last varchar2(20);\n  function next return number;\nend;\n/\n";
    const auto body = [](const char *step) {
        return std::string("create or replace package body counter is\n  function next return number is\n"
                           "  begin n := n + ") + step + "; last := 'at ' || n; return n; end;\n"
                           "begin\n  inits := inits + 1;\nend;\n/\n";
    };
    const std::string twice = "begin :a := counter.next; :b := counter.next; :inits := counter.inits; end;\n/\n";
    // The first block to bind the body compiled again finds the state discarded (6508); the
    // next starts afresh.
    const HostRun first = run({package + body("1") + twice, twice + "begin :last := counter.last; end;\n/\n",
                               body("10") + twice + twice});
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_EQ(first.out, ":a = 1\n:b = 2\n:inits = 1\n:a = 3\n:b = 4\n:inits = 1\n:last = at 4\n"
                         ":a = 10\n:b = 20\n:inits = 1\n");
    EXPECT_NE(first.err.find("unit3.qro:8: unhandled error 6508"), std::string::npos) << first.err;
    EXPECT_EQ(std::count(first.err.begin(), first.err.end(), '\n'), 1) << first.err;
    const HostRun second = run({package + body("1") + twice});
    EXPECT_EQ(second.out, ":a = 1\n:b = 2\n:inits = 1\n") << second.err;
}

// A package's state is kept from block to block however large its variables are: one of 300
// texts of 32,767 characters (past 8 MB) keeps its counter, its texts and its cursor's place as
// one of 3 does, and loses them all when its body is compiled again. What the last block read is
// written to the database and read back with sqlite3.
TEST_F(HostProgram, APackageKeepsItsStateFromBlockToBlockWhateverTheSizeOfItsVariables)
{
    for (const int texts : {3, 300}) {
        std::string package = "create package big is\n  n number := 0;\n";
        for (int i = 0; i < texts; ++i)
            package += "  v" + std::to_string(i) + " varchar2(32767);\n";
        package += "  cursor c is select a from t order by a;\n  function next return number;\nend;\n/\n";
        const std::string body =
            "create package body big is\n  function next return number is begin n := n + 1; return n; end;\nend;\n/\n";
        const std::string last = "big.v" + std::to_string(texts - 1);
        const std::string units =
            "create table t (a number)\n/\ninsert into t values (1)\n/\ninsert into t values (2)\n/\n"
            "create table seen (n number, v varchar(10), x number)\n/\n" + package + body +
            "declare x number; begin :a := big.next; " + last + " := 'kept'; open big.c; fetch big.c into x; end;\n/\n"
            "declare x number; begin :a := big.next; fetch big.c into x;\n"
            "  insert into seen values (big.n, " + last + ", x); commit; end;\n/\n" +
            body + "begin :a := big.next; end;\n/\n"
            "declare x number; begin :a := big.next; :v := " + last + "; open big.c; fetch big.c into x; :x := x; end;\n";
        const std::string db = folder.file("big" + std::to_string(texts) + ".db");
        const HostRun r = run({units}, "sqlite:" + db);
        EXPECT_EQ(r.status, 1) << texts << "\n" << r.err;
        EXPECT_EQ(r.out, ":a = 1\n:a = 2\n:a = 1\n:v is null\n:x = 1\n") << texts << "\n" << r.err;
        EXPECT_NE(r.err.find("unhandled error 6508"), std::string::npos) << texts << "\n" << r.err;
        EXPECT_EQ(run_command("sqlite3 " + quoted(db) + " 'select n, v, x from seen'"), "2|kept|2\n") << texts;
    }
}

// A unit calls stored subprograms over a database link, which the program serves from its own
// session: IN, OUT and IN OUT numbers and texts, a function's result, a package's subprograms on
// the package's state (kept from call to call and block to block, the one the block's own calls
// see, and discarded with 4061 when the package is compiled again), and the callee's exceptions
// raised at the call, a handler's or reported; the rows the remote procedure wrote are read with the database's own tool.
TEST_F(HostProgram, ACallOverADatabaseLinkIsServedAndAnswersItsResults)
{
    const std::string t = "remote_" + std::to_string(getpid());
    const std::string package = "create package cnt is\n  n number := 0;\n  function next(k number) return number;\nend;\n/\n";
    const std::string units =
        "create table " + t + " (n number, s varchar(20))\n/\n"
        "create procedure add_row(n number, s varchar2) is begin insert into " + t + " values (n, s); end;\n/\n"
        "create function greet(who varchar2) return varchar2 is begin return 'hello ' || who; end;\n/\n"
        "create procedure split(s in varchar2, head out varchar2, n in out number) is\n"
        "begin head := substr(s, 1, 1); n := n + length(s); end;\n/\n"
        "create procedure refuse(n number) is oops exception;\n"
        "begin if n = 1 then raise no_data_found; elsif n = 2 then raise oops; end if; end;\n/\n" +
        package +
        "create package body cnt is\n  calls number := 0;\n"
        "  function next(k number) return number is begin n := n + k; calls := calls + 1; return n * 100 + calls; end;\n"
        "end;\n/\n"
        "declare h varchar2(5); k number := 1;\nbegin\n  add_row@far(1, 'one'); add_row@far(2, null);\n"
        "  :g := greet@far('you');\n  split@far('hello', h, k); :h := h; :k := k;\n"
        "  :a := cnt.next@far(5); :b := cnt.next@far(2);\n"
        "  begin refuse@far(1); exception when no_data_found then :caught := 'yes'; end;\n"
        "  begin refuse@far(2); exception when others then :code := sqlcode; end;\n  commit;\nend;\n/\n"
        "begin :c := cnt.next@far(1); end;\n/\n"
        "begin :l := cnt.next(1); :r := cnt.next@far(1); :m := cnt.next(1); end;\n/\n" + package +
        "begin :d := cnt.next@far(1); end;\n/\nbegin :e := cnt.next@far(1); end;\n/\nbegin refuse@far(2); end;\n";
    on_both_databases("remote.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 1) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":g = hello you\n:h = h\n:k = 6\n:a = 501\n:b = 702\n:caught = yes\n:code = 1\n:c = 803\n"
                         ":l = 904\n:r = 1005\n:m = 1106\n:e = 101\n")
            << kind << "\n" << r.err;
        EXPECT_NE(r.err.find(":43: unhandled error 4061: package \"CNT\" can no longer be pinned and is not rebuilt\n"),
                  std::string::npos)
            << kind << "\n" << r.err;
        EXPECT_NE(r.err.find(":47: unhandled error 6510: user-defined exception raised in REFUSE\n"), std::string::npos)
            << kind << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << kind << "\n" << r.err;
        EXPECT_EQ(read("select n, case when s is null then 1 else 0 end, s from " + t + " order by n"), "1|0|one\n2|1|\n")
            << kind;
    });
}

// What crosses a database link besides scalars, a case each: a record travels field by field
// (IN OUT: a number, a text, a date and a fixed text, each back with its change), an index
// table whole with its keys (IN, and OUT filled by the callee), and a cursor variable (IN: the
// callee fetches the next row of the caller's open cursor; IN OUT: the callee opens it and the
// caller fetches its rows), and a record holding an index table (IN OUT, IN and OUT, the table
// with its keys). A date crosses whole, its century and year with it. The rows the callees
// write are read with the database's own tool.
TEST_F(HostProgram, RecordsIndexTablesAndCursorVariablesCrossADatabaseLink)
{
    const std::string t = "crossing_" + std::to_string(getpid());
    struct crossing {
        const char *call;  // the block of `go` around the call over the link
        const char *out;   // what the block stores, printed
    };
    const crossing cases[] = {
        {"p.n := 1; p.s := 'a'; p.c := 'xy'; p.d := to_date('2024-05-06', 'YYYY-MM-DD'); kit.bump@far(p);\n"
         "    r := p.n || ' ' || p.s || ' ' || p.c || '|' || to_char(p.d, 'YYYY-MM-DD');",
         "2 a! xy!|2024-05-07"},
        {"p.n := 7; p.s := 'x'; p.c := 'ab'; p.d := to_date('1999-12-31', 'YYYY-MM-DD'); kit.keep@far(p);", ""},
        {"v(-3) := 'minus'; v(100) := null; v(5) := 'five'; kit.store@far(v);", ""},
        {"kit.fill@far(3, w); r := w.count || ' ' || w.first || ' ' || w.last || ' ' || w(20);", "3 10 30 4"},
        {"w(1) := 5; w(7) := 6; r := kit.total@far(w);", "11"},
        {"open c for select n, s from TABLE where n in (1, 2) order by n; kit.take@far(c);\n"
         "    fetch c into n, s; r := n || s; close c;",
         "2two"},
        {"kit.names@far(c); fetch c into n, s; r := n || s; fetch c into n, s; r := r || ' ' || n || s; close c;",
         "1one 2two"},
        {"w(1) := 1; b.items := w; b.name := 'a'; kit.grow@far(b); kit.grow@far(b);\n"
         "    w := b.items; r := b.name || ' ' || w.count || ' ' || w(2) || ' ' || w(3);",
         "a++ 3 10 20"},
        {"w(-4) := 4; b.items := w; b.name := 'in'; r := kit.tell@far(b);", "in 1 -4 4"},
        {"kit.made@far(b); w := b.items; r := b.name || ' ' || w.count || ' ' || w.first || ' ' || w(7);",
         "made 1 7 70"},
    };
    std::string units =
        "create table " + t + " (n number, s varchar(20))\n/\ninsert into " + t +
        " values (1, 'one')\n/\ninsert into " + t +
        " values (2, 'two')\n/\n"
        "create package kit is\n"
        "  type pair is record (n number, s varchar2(10), d date, c char(3));\n"
        "  type texts is table of varchar2(10) index by binary_integer;\n"
        "  type nums is table of number index by binary_integer;\n"
        "  type rows is ref cursor;\n"
        "  type bag is record (name varchar2(10), items nums);\n"
        "  procedure bump(p in out pair);\n  procedure keep(p pair);\n  procedure store(v texts);\n"
        "  procedure fill(k number, v out nums);\n  function total(v nums) return number;\n"
        "  procedure take(c in rows);\n  procedure names(c in out rows);\n"
        "  procedure grow(b in out bag);\n  function tell(b bag) return varchar2;\n  procedure made(b out bag);\n"
        "  function go(k number) return varchar2;\nend;\n/\n"
        "create package body kit is\n"
        "  procedure bump(p in out pair) is begin p.n := p.n + 1; p.s := p.s || '!'; p.c := rtrim(p.c) || '!';"
        " p.d := p.d + 1; end;\n"
        "  procedure keep(p pair) is s varchar2(20);\n"
        "  begin s := p.s || p.c || to_char(p.d, 'YYYY'); insert into TABLE values (p.n, s); end;\n"
        "  procedure store(v texts) is i binary_integer; s varchar2(10);\n"
        "  begin i := v.first; while i is not null loop s := v(i); insert into TABLE values (i, s);"
        " i := v.next(i); end loop; end;\n"
        "  procedure fill(k number, v out nums) is begin for i in 1 .. k loop v(i * 10) := i * i; end loop; end;\n"
        "  function total(v nums) return number is s number := 0; i binary_integer;\n"
        "  begin i := v.first; while i is not null loop s := s + v(i); i := v.next(i); end loop; return s; end;\n"
        "  procedure take(c in rows) is n number; s varchar2(10);\n"
        "  begin fetch c into n, s; insert into TABLE values (n + 10, s); end;\n"
        "  procedure names(c in out rows) is begin open c for select n, s from TABLE where n in (1, 2) order by n; "
        "end;\n"
        "  procedure grow(b in out bag) is t nums;\n"
        "  begin t := b.items; t(t.count + 1) := t.count * 10; b.items := t; b.name := b.name || '+'; end;\n"
        "  function tell(b bag) return varchar2 is t nums;\n"
        "  begin t := b.items; return b.name || ' ' || t.count || ' ' || t.first || ' ' || t(t.first); end;\n"
        "  procedure made(b out bag) is t nums; begin t(7) := 70; b.items := t; b.name := 'made'; end;\n"
        "  function go(k number) return varchar2 is\n"
        "    p pair; v texts; w nums; c rows; n number; s varchar2(10); r varchar2(80); b bag;\n  begin\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        units += std::string(i ? "    elsif" : "    if") + " k = " + std::to_string(i) + " then\n    " + cases[i].call +
                 "\n";
    units += "    end if;\n    commit;\n    return r;\n  end;\nend;\n/\n";
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        units += "begin :r" + std::to_string(i) + " := kit.go(" + std::to_string(i) + "); end;\n/\n";
        expected += ":r" + std::to_string(i) + (*cases[i].out ? std::string(" = ") + cases[i].out : " is null") + "\n";
    }
    for (size_t at; (at = units.find("TABLE")) != std::string::npos;)
        units.replace(at, 5, t);
    on_both_databases("crossing.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, expected) << kind << "\n" << r.err;
        EXPECT_EQ(read("select n, s from " + t + " order by n"),
                  "-3|minus\n1|one\n2|two\n5|five\n7|xab 1999\n11|one\n100|\n")
            << kind;
    });
}

// A function without parameters called over a link without parentheses is a call, as it is
// locally, and so is such a procedure: the value comes back as a function's result does.
TEST_F(HostProgram, ASubprogramWithoutParametersIsCalledOverALinkWithoutParentheses)
{
    const std::string t = "bare_" + std::to_string(getpid());
    const std::string units =
        "create table " + t +
        " (n number)\n/\n"
        "create function answer return number is begin return 42; end;\n/\n"
        "create procedure mark is begin insert into " +
        t +
        " values (7); commit; end;\n/\n"
        "create package box is function size return number; end;\n/\n"
        "create package body box is function size return number is begin return 3; end; end;\n/\n"
        "begin :a := answer@far; :b := answer@far + box.size@far; mark@far; :c := answer; end;\n/\n";
    on_both_databases("bare.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":a = 42\n:b = 45\n:c = 42\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select n from " + t), "7\n") << kind;
    });
}

// Two packages that call each other in one block read and write one state: what one adds the
// other sees in the same block; an exception that unwinds the block keeps what it added before;
// after a body compiled again between blocks the first block to bind it fails (6508) and the
// session's states start afresh. The last values are written to a table of each database and
// read back with its own tool.
TEST_F(HostProgram, PackagesCallingEachOtherShareOneStateThroughAnExceptionAndARecompile)
{
    const std::string t = "shared_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (n integer, m integer)\n/\n"
        "create package a is n number := 0; procedure bump; function peek return number; end;\n/\n"
        "create package b is m number := 0; procedure bump; end;\n/\n"
        "create package body a is\n  procedure bump is begin n := n + 1; b.bump; end;\n"
        "  function peek return number is begin return n; end;\nend;\n/\n"
        "create package body b is\n  procedure bump is begin m := m + a.peek * 10; end;\nend;\n/\n"
        "begin a.bump; a.bump; :n := a.n; :m := b.m; end;\n/\n"
        "declare x number;\nbegin a.bump; x := 1 / 0; end;\n/\n"
        "begin :n := a.n; :m := b.m; end;\n/\n"
        "create or replace package body b is\n  procedure bump is begin m := m + a.peek; end;\nend;\n/\n"
        "begin a.bump; :n := a.n; :m := b.m; end;\n/\n"
        "begin a.bump; a.bump; :n := a.n; :m := b.m;\n"
        "  insert into " + t + " values (a.n, b.m); commit;\nend;\n/\n";
    on_both_databases(t + ".db", units, t, [&](const std::string &kind, const HostRun &r, auto rows) {
        EXPECT_EQ(r.status, 1) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":n = 2\n:m = 30\n:n = 3\n:m = 60\n:n = 2\n:m = 3\n") << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("unhandled error 1476"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("unhandled error 6508"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(rows("select n, m from " + t), "2|3\n") << kind;
    });
}

// A unit compiled again whose package holds state (a specification here) has its first use
// fail (6508) and the session's states start afresh; a procedure or a package without
// variables compiled again has nothing to lose, and its next use runs the new version at once.
TEST_F(HostProgram, AUnitCompiledAgainDiscardsTheStatesOnlyWhenItsPackageHoldsState)
{
    const std::string units =
        "create package a is n number := 0; procedure bump; end;\n/\n"
        "create package body a is procedure bump is begin n := n + 1; end; end;\n/\n"
        "create procedure p(r out number) is begin r := 1; end;\n/\n"
        "create package s is function f return number; end;\n/\n"
        "create package body s is function f return number is begin return 7; end; end;\n/\n"
        "declare r number;\nbegin a.bump; a.bump; p(r); :p := r; :f := s.f; :n := a.n; end;\n/\n"
        "create or replace package a is n number := 100; procedure bump; end;\n/\n"
        "begin a.bump; :n := a.n; end;\n/\n"
        "begin a.bump; :n := a.n; end;\n/\n"
        "create or replace procedure p(r out number) is begin r := 2; end;\n/\n"
        "create or replace package body s is function f return number is begin return 8; end; end;\n/\n"
        "declare r number;\nbegin a.bump; p(r); :p := r; :f := s.f; :n := a.n; end;\n/\n";
    const HostRun r = run({units});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, ":p = 1\n:f = 7\n:n = 2\n:n = 101\n:p = 2\n:f = 8\n:n = 102\n") << r.err;
    EXPECT_EQ(r.err, r.err.substr(0, r.err.find('\n')) + "\n") << r.err;
    EXPECT_NE(r.err.find(":16: unhandled error 6508"), std::string::npos) << r.err;
}

// A run instantiates every stored unit its calls reach: a block at the end of a chain of 40
// procedures, each calling the one before it, runs through all of them (beyond 15 a call
// found nothing to run, 6508).
TEST_F(HostProgram, ABlockRunsThroughAChainOfManyStoredProcedures)
{
    std::string units = "create procedure p0(r out number) is begin r := 0; end;\n/\n";
    for (int i = 1; i < 40; ++i)
        units += "create procedure p" + std::to_string(i) + "(r out number) is v number; begin p" +
                 std::to_string(i - 1) + "(v); r := v + 1; end;\n/\n";
    const HostRun r = run({units + "declare v number; begin p39(v); :x := v; end;\n/\n"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ":x = 39\n") << r.err;
}

// A procedure compiled again makes the units compiled against it invalid: the next block
// that calls one has it compiled again from its source first, so it calls the new version;
// when it no longer compiles its messages are reported where it stands and the block is
// refused (905), until a version it compiles against comes. A caller's caller follows. The
// rows the calls wrote are those the database's own tool gives.
TEST_F(HostProgram, ACallerOfAProcedureCompiledAgainIsCompiledAgainAtItsNextCall)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string table = "host_calls_" + std::to_string(getpid());
    const auto a = [](const char *text, bool two = false) {
        return std::string("create or replace procedure stamp(") + (two ? "n number, " : "") +
               "r out varchar2) is begin r := '" + text + "'; end;\n/\n";
    };
    const std::string units =
        "create table " + table + " (seq integer, v varchar(20))\n/\n" + a("first") +
        "create procedure writes(k number) is v varchar2(20); begin stamp(v); insert into " + table +
        " values (k, v); end;\n/\n"
        "create procedure outer_call(k number) is begin writes(k); end;\n/\n"
        "begin outer_call(1); commit; end;\n/\n" +
        a("second") + "begin outer_call(2); commit; end;\n/\n" + a("two arguments", true) +
        "begin writes(3); commit; end;\n/\n" + a("third") + "begin outer_call(4); commit; end;\n/\n" +
        // Compiled in the place of an invalid unit, a unit is not preceded by a compile of it.
        a("two arguments", true) + "create or replace procedure writes(k number) is v varchar2(20); begin stamp(k, v); "
        "insert into " + table + " values (k, v); end;\n/\nbegin outer_call(5); commit; end;\n/\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        SCOPED_TRACE(kind);
        const std::string db = folder.file("calls.db");
        const HostRun r = run({units}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 1);
        // WRITES stands on line 5 of the file, the refused block on line 17.
        EXPECT_NE(r.err.find(":5: PCM-00306 (1) at line 1, column 60: No function or procedure stamp fits these "
                             "arguments\n"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(":5: WRITES did not compile\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("WRITES did not compile"), r.err.rfind("WRITES did not compile")) << r.err;
        EXPECT_NE(r.err.find(":17: PCM-00905 (1) at line 1, column 7: Object WRITES is invalid\n"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(":17: the block did not compile\n"), std::string::npos) << r.err;
        EXPECT_EQ(database_rows(kind, db, pg, "select seq, v from " + table + " order by seq"),
                  "1|first\n2|second\n4|third\n5|two arguments\n");
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + table);
    }
}

// A package's cursors keep their state for the session: opened in one block (a cursor the
// specification declares whole, one whose query is in the body, one only the body knows), each
// is fetched on by later blocks where the last one left it, with its %ISOPEN and %ROWCOUNT,
// while the blocks between open and close cursors of their own; once closed, a fetch is 1001
// (INVALID_CURSOR), and compiling the body again closes what is left. The rows are those the
// database's own tool gives.
TEST_F(HostProgram, APackagesCursorsStayOpenFromBlockToBlockOfTheSession)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "held_" + std::to_string(getpid());
    const std::string table = "create table " + t + " (a integer, b varchar(10))\n/\n"
                              "insert into " + t + " values (1, 'one')\n/\ninsert into " + t + " values (2, 'two')\n/\n"
                              "insert into " + t + " values (3, 'three')\n/\ninsert into " + t + " values (4, 'four')\n/\ncommit\n/\n";
    const std::string body = "create or replace package body pc is\n"
                             "  cursor d (k number) return " + t + "%rowtype is select * from " + t +
                             " where a >= k order by a desc;\n"
                             "  cursor e is select b from " + t + " order by b;\n"
                             "  function next return number is begin n := n + 1; return n; end;\n"
                             "  procedure open_e is begin open e; end;\n"
                             "  function next_e return varchar2 is v varchar2(10);\n"
                             "  begin fetch e into v; return v || '/' || e%rowcount; end;\nend;\n/\n";
    const std::string units =
        table + "create package pc is\n  n number := 0;\n"
        "  cursor c is select a, b from " + t + " order by a;\n"
        "  cursor d (k number) return " + t + "%rowtype;\n"
        "  function next return number;\n  procedure open_e;\n  function next_e return varchar2;\nend;\n/\n" + body +
        "declare r " + t + "%rowtype;\nbegin\n  :a := pc.next;\n"
        "  open pc.c; fetch pc.c into r; :c := r.b;\n  open pc.d(2);\n  pc.open_e;\nend;\n/\n"
        // Cursors of its own, one left open at its end, while the package's are held.
        "declare\n  cursor own is select a from " + t + " order by a desc;\n  cursor other is select b from " + t + ";\n"
        "  n number;\nbegin\n  open own; fetch own into n; :own := n; close own; open other;\nend;\n/\n"
        "declare r " + t + "%rowtype;\nbegin\n"
        "  if pc.c%isopen then :open := 'yes'; else :open := 'no'; end if;\n  :rows := pc.c%rowcount;\n"
        "  fetch pc.c into r; :c := r.b; :rows := pc.c%rowcount;\n"
        "  fetch pc.d into r; :d := r.b;\n  :e := pc.next_e;\n  :a := pc.next;\nend;\n/\n"
        "declare r " + t + "%rowtype;\nbegin\n"
        "  fetch pc.c into r; :c := r.b; :rows := pc.c%rowcount; close pc.c;\n"
        "  fetch pc.d into r; :d := r.b; :rows := pc.d%rowcount;\n  :e := pc.next_e;\nend;\n/\n"
        "declare r " + t + "%rowtype;\nbegin\n"
        "  if pc.c%isopen then :c := 'open'; else :c := 'closed'; end if;\n"
        "  if pc.d%isopen then :d := 'open'; else :d := 'closed'; end if;\n"
        "  fetch pc.c into r;\nexception when invalid_cursor then :error := sqlcode;\nend;\n/\n"
        "declare r " + t + "%rowtype;\nbegin fetch pc.c into r; end;\n/\n" + body +
        // The specification's state still holds d open until the body's binding is refused (6508)
        // and the session's states go, d with them.
        "begin if pc.d%isopen then :d := 'open'; else :d := 'closed'; end if; :a := pc.next; end;\n/\n"
        "begin if pc.d%isopen then :d := 'open'; else :d := 'closed'; end if; :a := pc.next; end;\n/\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file(kind + "_held.db");
        const HostRun r = run({units}, connect_text(kind, db, pg));
        std::istringstream by_a(database_rows(kind, db, pg, "select b from " + t + " order by a"));
        std::istringstream by_a_desc(database_rows(kind, db, pg, "select b from " + t + " where a >= 2 order by a desc"));
        std::istringstream by_b(database_rows(kind, db, pg, "select b from " + t + " order by b"));
        std::vector<std::string> c, d, e;
        for (std::string line; std::getline(by_a, line);)
            c.push_back(line);
        for (std::string line; std::getline(by_a_desc, line);)
            d.push_back(line);
        for (std::string line; std::getline(by_b, line);)
            e.push_back(line);
        ASSERT_EQ(c.size(), 4u) << kind;
        ASSERT_EQ(d.size(), 3u) << kind;
        ASSERT_EQ(e.size(), 4u) << kind;
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":a = 1\n:c = " + c[0] + "\n:own = 4\n:open = yes\n:rows = 1\n:c = " + c[1] +
                             "\n:rows = 2\n:d = " + d[0] + "\n:e = " + e[0] + "/1\n:a = 2\n:c = " + c[2] +
                             "\n:rows = 3\n:d = " + d[1] + "\n:rows = 2\n:e = " + e[1] +
                             "/2\n:c = closed\n:d = open\n:error = -1001\n:d = open\n:d = closed\n:a = 1\n")
            << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("unhandled error 1001"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("unhandled error 6508"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << kind << "\n" << r.err;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// A package's cursor is its instantiation's for the session: fetched partly in one block and on
// in the next, past a block whose package function and own cursors open and close theirs many
// times (more than the host's cursor numbers: closed ones are taken over) and a procedure
// compiled again; once closed, %ISOPEN is false and a fetch is 1001; the package body compiled
// again discards it with the state (6508), and a new OPEN reads from the first row.
TEST_F(HostProgram, APackageCursorLastsInItsInstantiationThroughOtherCursorsAndRecompiles)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "kept_" + std::to_string(getpid());
    std::string own, opens;
    for (int i = 0; i < 40; ++i) {
        own += "  cursor c" + std::to_string(i) + " is select a + " + std::to_string(i) + " from " + t +
               " where a = 1;\n";
        opens += "  open c" + std::to_string(i) + "; fetch c" + std::to_string(i) + " into v; s := s + v; close c" +
                 std::to_string(i) + ";\n";
    }
    std::string units = "create table " + t + " (a integer, b varchar(10))\n/\n";
    const char *names[] = {"one", "two", "three", "four", "five"};
    for (int i = 0; i < 5; ++i)
        units += "insert into " + t + " values (" + std::to_string(i + 1) + ", '" + names[i] + "')\n/\n";
    units += "commit\n/\n"
             "create package pc is\n  cursor c is select a, b from " + t + " order by a;\n  n number := 0;\n"
             "  function churn (k number) return number;\nend;\n/\n"
             "create package body pc is\n  function churn (k number) return number is\n"
             "    cursor l is select a from " + t + " order by a desc;\n    v number; s number := 0;\n"
             "  begin\n    for i in 1 .. k loop open l; fetch l into v; s := s + v; close l; end loop;\n"
             "    n := n + 1; return s;\n  end;\nend;\n/\n"
             "create procedure helper (x out varchar2) is begin x := 'first'; end;\n/\n"
             "declare r " + t + "%rowtype;\n"
             "begin open pc.c; fetch pc.c into r; :b := r.b; fetch pc.c into r; :b := r.b; end;\n/\n"
             "declare r " + t + "%rowtype; v number; s number := 0;\n" + own +
             "begin\n  :s := pc.churn(40);\n" + opens + "  :own := s;\n"
             "  fetch pc.c into r; :b := r.b; :rows := pc.c%rowcount;\nend;\n/\n"
             "create or replace procedure helper (x out varchar2) is begin x := 'second'; end;\n/\n"
             "declare r " + t + "%rowtype; h varchar2(10);\nbegin helper(h); :h := h;\n"
             "  fetch pc.c into r; :b := r.b; :rows := pc.c%rowcount; close pc.c;\n"
             "  if pc.c%isopen then :o := 'open'; else :o := 'closed'; end if;\n  fetch pc.c into r;\n"
             "exception when invalid_cursor then :e := sqlcode;\nend;\n/\n"
             "declare r " + t + "%rowtype;\nbegin open pc.c; fetch pc.c into r; :b := r.b; end;\n/\n"
             "create or replace package body pc is\n"
             "  function churn (k number) return number is begin n := n + 10; return n; end;\nend;\n/\n"
             "begin :s := pc.churn(1); end;\n/\n"
             "declare r " + t + "%rowtype;\nbegin\n  if pc.c%isopen then :o := 'open'; else :o := 'closed'; end if;\n"
             "  open pc.c; fetch pc.c into r; :b := r.b; :rows := pc.c%rowcount; :s := pc.churn(1);\nend;\n/\n"
             "declare r " + t + "%rowtype;\nbegin fetch pc.c into r; :b := r.b; :rows := pc.c%rowcount; end;\n/\n";
    on_both_databases(t + ".db", units, t, [&](const std::string &kind, const HostRun &r, auto rows) {
        std::istringstream in(rows("select b from " + t + " order by a"));
        std::vector<std::string> b;
        for (std::string line; std::getline(in, line);)
            b.push_back(line);
        ASSERT_EQ(b.size(), 5u) << kind;
        const std::string sums = rows("select sum(a) * 40 from " + t + " where a = 5");
        const std::string own_sum = rows("select sum(a) * 40 + 780 from " + t + " where a = 1");
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":b = " + b[0] + "\n:b = " + b[1] + "\n:s = " + sums + ":own = " + own_sum + ":b = " + b[2] +
                             "\n:rows = 3\n:h = second\n:b = " + b[3] + "\n:rows = 4\n:o = closed\n:e = -1001\n:b = " +
                             b[0] + "\n:o = closed\n:b = " + b[0] + "\n:rows = 1\n:s = 10\n:b = " + b[1] +
                             "\n:rows = 2\n")
            << kind << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("unhandled error 6508: "), std::string::npos) << kind << "\n" << r.err;
    });
}

// An error no handler takes is reported with its text, and a package whose state was discarded
// with the kernel's reasons after it; the error a handler took leaves nothing for the next one.
TEST_F(HostProgram, AnUnhandledErrorIsReportedWithItsTextAndTheKernelsReasons)
{
    const std::string package = "create package pk is\n  n number := 0;\n  function next return number;\nend;\n/\n";
    const std::string body =
        "create package body pk is\n  function next return number is begin n := n + 1; return n; end;\nend;\n/\n";
    const std::string table = "create table t (a number)\n/\n";
    const std::string caller = "create procedure q(r out number) is begin r := pk.next; end;\n/\n";
    const std::string refused = "unhandled error 6508: a unit the program calls, or its body, cannot be instantiated; "
                                "package body \"PK\" can no longer be pinned and is not rebuilt; "
                                "package body \"PK\" cannot be pinned\n";
    std::string many = table + "declare\n", opens;
    for (int i = 0; i < 33; ++i) {
        many += "  cursor c" + std::to_string(i) + " is select a from t;\n";
        opens += "  open c" + std::to_string(i) + ";\n";
    }
    many += "begin\n" + opens + "end;";
    const struct {
        std::string units, output, error;
    } cases[] = {
        {"begin :a := 1 / 0; end;", "", "unhandled error 1476: divisor is equal to zero\n"},
        {"begin raise program_error; end;", "", "unhandled error 6501: program error\n"},
        {"declare v varchar2(2); begin v := 'abc'; end;", "", "unhandled error 6502: numeric or value error\n"},
        {table + "declare cursor c is select a from t; n number; begin fetch c into n; end;", "",
         "unhandled error 1001: invalid cursor\n"},
        {table + "declare cursor c is select a from t; begin open c; open c; end;", "",
         "unhandled error 6511: the cursor is already open\n"},
        // The session's host cursors are 32.
        {many, "", "unhandled error 1000: maximum open cursors exceeded\n"},
        {package + body + "begin :a := pk.next; end;\n/\n" + body + "begin :a := pk.next; end;\n", ":a = 1\n", refused},
        {package + body + "begin :a := pk.next; end;\n/\n" + body +
             "begin :a := pk.next; exception when others then :e := sqlcode; end;\n/\nbegin :b := 1 / 0; end;\n",
         ":a = 1\n:e = -6508\n", "unhandled error 1476: divisor is equal to zero\n"},
        // A stored procedure instantiates the package by its name, not by a dependency's number.
        {package + body + caller + "declare v number; begin q(v); :a := v; end;\n/\n" + package +
             "declare v number; begin q(v); :a := v; end;\n",
         ":a = 1\n", "unhandled error 6508: a unit the program calls, or its body, cannot be instantiated; "
                      "package \"PK\" can no longer be pinned and is not rebuilt; package \"PK\" cannot be pinned\n"},
        {package + body + caller + "declare v number; begin q(v); :a := v; end;\n/\n" + package +
             "declare v number; begin q(v); exception when others then :e := sqlcode; end;\n/\n"
             "begin :b := 1 / 0; end;\n",
         ":a = 1\n:e = -6508\n", "unhandled error 1476: divisor is equal to zero\n"},
        // A user-defined exception is the kernel's 6510, raised in the unit that did not handle it.
        {"declare e exception; begin raise e; end;", "",
         "unhandled error 6510: user-defined exception raised in anonymous block\n"},
        {"create procedure p is oops exception; begin raise oops; end;\n/\nbegin p; end;", "",
         "unhandled error 6510: user-defined exception raised in P\n"},
        {"create package pe is e exception; end;\n/\nbegin raise pe.e; end;", "",
         "unhandled error 6510: user-defined exception raised in anonymous block\n"},
    };
    for (const auto &c : cases) {
        const HostRun r = run({c.units}, "sqlite:" + folder.file("errors" + std::to_string(files) + ".db"));
        EXPECT_EQ(r.status, 1) << c.units;
        EXPECT_EQ(r.out, c.output) << c.units << "\n" << r.err;
        // FILE:LINE: then the report, one line.
        const size_t at = r.err.find(": unhandled");
        ASSERT_NE(at, std::string::npos) << c.units << "\n" << r.err;
        EXPECT_EQ(r.err.substr(at + 2), c.error) << c.units;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.units << "\n" << r.err;
    }
}

// A specification's variables last for the session before anything binds its body; the body's
// initialisation runs at its first binding, once.
TEST_F(HostProgram, ASpecificationsStateLastsBeforeItsBodyIsBound)
{
    const std::string units = "create package pk is\n  n number := 0;\n  procedure p;\nend;\n/\n"
                              "create package body pk is\n  procedure p is begin n := n + 1; end;\n"
                              "begin\n  n := n + 100;\nend;\n/\n"
                              "begin :n := pk.n; pk.n := 5; end;\n/\nbegin :n := pk.n; end;\n/\n"
                              "begin pk.p; :n := pk.n; end;\n/\nbegin pk.p; :n := pk.n; end;\n/\n";
    const HostRun r = run({units});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ":n = 0\n:n = 5\n:n = 106\n:n = 107\n");
}

// A cursor a package specification declares by its return type alone has its query in the
// body; another unit opens it (OPEN with its actuals, named or not, or a cursor FOR loop),
// fetches, closes and asks after it, and a second OPEN of the open cursor is 6511.
TEST_F(HostProgram, AnotherUnitOpensACursorWhoseQueryIsInThePackageBody)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "spec_cursor_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a integer, b varchar(10))\n/\ninsert into " + t + " values (1, 'one')\n/\n"
        "insert into " + t + " values (2, 'two')\n/\n"
        "create package sc is\n  cursor d (k number) return " + t + "%rowtype;\nend;\n/\n"
        "create package body sc is\n  cursor d (k number) return " + t + "%rowtype is select * from " + t +
        " where a >= k order by a;\nend;\n/\n"
        "begin for r in sc.d(2) loop :loop := r.b; end loop; end;\n/\n"
        "declare r " + t + "%rowtype;\nbegin\n  open sc.d(1);\n  loop fetch sc.d into r; exit when sc.d%notfound; :b := r.b; end loop;\n"
        "  :n := sc.d%rowcount; close sc.d;\n  open sc.d(k => 2); fetch sc.d into r; :named := r.a; close sc.d;\nend;\n/\n"
        "begin open sc.d(1); open sc.d(1); end;\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const HostRun r = run({units}, connect_text(kind, folder.file("spec_cursor.db"), pg));
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":loop = two\n:b = one\n:b = two\n:n = 2\n:named = 2\n") << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("unhandled error 6511"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << kind << "\n" << r.err;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// A package's REF CURSOR type (and a subtype of it) types another unit's variables and formals:
// a package function opens a cursor variable and returns it, a procedure opens its IN OUT
// formal, and the calling block and another package fetch on from where each other stopped,
// with %ROWCOUNT, %ISOPEN and %NOTFOUND; the rows are those the database's own tool gives.
TEST_F(HostProgram, ACursorVariableAPackageOpensIsFetchedByOtherUnits)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "ref_cursor_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a integer, b varchar(10))\n/\ninsert into " + t + " values (1, 'one')\n/\n"
        "insert into " + t + " values (2, 'two')\n/\ninsert into " + t + " values (3, 'three')\n/\n"
        "insert into " + t + " values (4, 'four')\n/\ncommit\n/\n"
        "create package rp is\n  type rc_t is ref cursor;\n  subtype rc_s is rc_t;\n"
        "  function opened (k number) return rc_t;\n  procedure open_by_b (rc in out rc_t);\nend;\n/\n"
        "create package body rp is\n"
        "  function opened (k number) return rc_t is rc rc_t;\n"
        "  begin open rc for select a, b from " + t + " where a >= k order by a desc; return rc; end;\n"
        "  procedure open_by_b (rc in out rc_t) is begin open rc for select b from " + t + " order by b; end;\nend;\n/\n"
        "create package rq is\n  function next_b (rc in out rp.rc_t) return varchar2;\nend;\n/\n"
        "create package body rq is\n  function next_b (rc in out rp.rc_t) return varchar2 is n number; v varchar2(10);\n"
        "  begin fetch rc into n, v; if rc%notfound then return 'none'; end if; return v || '/' || rc%rowcount; end;\n"
        "end;\n/\n"
        "declare\n  c rp.rc_t;\n  d rp.rc_s;\n  n number;\n  v varchar2(10);\nbegin\n"
        "  c := rp.opened(2);\n  fetch c into n, v; :c := v || '/' || c%rowcount;\n  :q := rq.next_b(c);\n"
        "  fetch c into n, v; :c := v || '/' || c%rowcount;\n  :q := rq.next_b(c);\n"
        "  if c%isopen then :open := 'yes'; end if;\n  close c;\n"
        "  rp.open_by_b(d);\n  loop fetch d into v; exit when d%notfound; :d := v; end loop;\n"
        "  :rows := d%rowcount; close d;\nend;\n/\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file(kind + "_ref.db");
        const HostRun r = run({units}, connect_text(kind, db, pg));
        std::istringstream by_a_desc(database_rows(kind, db, pg, "select b from " + t + " where a >= 2 order by a desc"));
        std::istringstream by_b(database_rows(kind, db, pg, "select b from " + t + " order by b"));
        std::vector<std::string> c, d;
        for (std::string line; std::getline(by_a_desc, line);)
            c.push_back(line);
        std::string each_d;
        for (std::string line; std::getline(by_b, line);)
            each_d += ":d = " + line + "\n";
        ASSERT_EQ(c.size(), 3u) << kind;
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":c = " + c[0] + "/1\n:q = " + c[1] + "/2\n:c = " + c[2] + "/3\n:q = none\n:open = yes\n" +
                             each_d + ":rows = 4\n")
            << kind << "\n" << r.err;
        EXPECT_EQ(r.err, "") << kind;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// The program's end rolls back what the run did not commit: rows a block or a statement inserted
// after the last COMMIT are gone when the database's own tool looks.
TEST_F(HostProgram, WhatTheRunDidNotCommitIsRolledBackAtItsEnd)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "uncommitted_" + std::to_string(getpid());
    const std::string units = "create table " + t + " (a integer)\n/\ninsert into " + t + " values (1)\n/\n"
                              "begin insert into " + t + " values (2); commit; end;\n/\n"
                              "insert into " + t + " values (3)\n/\nbegin insert into " + t + " values (4); end;\n/\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file(kind + "_uncommitted.db");
        const HostRun r = run({units}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(database_rows(kind, db, pg, "select a from " + t + " order by a"), "1\n2\n") << kind;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// A cursor declared ahead of its query in one declarative part is the cursor its body declares:
// in a block, and in a package body, where a subprogram before the query opens it.
TEST_F(HostProgram, ACursorDeclaredAheadOfItsQueryIsTheCursorItsBodyDeclares)
{
    const std::string units =
        "create table ahead (a integer, b varchar(10))\n/\ninsert into ahead values (1, 'one')\n/\n"
        "insert into ahead values (2, 'two')\n/\n"
        "declare\n  cursor d return ahead%rowtype;\n  n number := 0;\n"
        "  cursor d return ahead%rowtype is select * from ahead order by a;\n"
        "  x ahead%rowtype;\nbegin\n  for r in d loop n := n + r.a; :b := r.b; end loop; :n := n;\n"
        "  open d; fetch d into x; :rows := d%rowcount; close d;\nend;\n/\n"
        "create package pa is function f (k number) return varchar2; end;\n/\n"
        "create package body pa is\n  cursor d (k number) return ahead%rowtype;\n"
        "  function f (k number) return varchar2 is r ahead%rowtype;\n"
        "  begin open d(k); fetch d into r; close d; return r.b; end;\n"
        "  cursor d (k number) return ahead%rowtype is select * from ahead where a = k;\nend;\n/\n"
        "begin :f := pa.f(2); end;\n";
    const HostRun r = run({units}, "sqlite:" + folder.file("ahead.db"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ":b = one\n:b = two\n:n = 3\n:rows = 1\n:f = two\n");
}

// A field of an index table's record element is read where a value stands, as it is written.
TEST_F(HostProgram, AFieldOfAnIndexTablesRecordElementIsReadAsAValue)
{
    const HostRun r = run({"declare\n  type rt is record (a number, b varchar2(10));\n"
                           "  type tt is table of rt index by binary_integer;\n  t tt; s varchar2(20);\n"
                           "begin\n  t(1).b := 'one'; t(2).a := 5; t(2).b := upper(t(1).b);\n"
                           "  s := t(1).b || t(2).a; :s := s; :b := t(2).b;\n"
                           "  if t(2).a > 4 then :c := t.count; end if;\nend;\n"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ":s = one5\n:b = ONE\n:c = 2\n");
}

// The fields of an element of an index table of a table's or a cursor's %ROWTYPE, or of
// records, are read where a value stands, in statements and in a block's SQL, over each
// database; the rows read back with its own tool.
TEST_F(HostProgram, FieldsOfAnIndexTablesRowElementAreReadInStatementsAndSql)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "rows_" + std::to_string(getpid());
    const struct {
        std::string block, output;
    } cases[] = {
        {"declare type tt is table of " + t + "%rowtype index by binary_integer; x tt; r " + t + "%rowtype;\n"
         "begin select * into r from " + t + " where a = 1; x(1) := r; x(2).a := x(1).a + 1; x(2).b := upper(x(1).b);\n"
         "  :s := x(1).b || x(2).a; if x(2).b like 'O%' then :up := x(2).b; end if; end;",
         ":s = one2\n:up = ONE\n"},
        {"declare cursor c is select a, b from " + t + "; type tt is table of c%rowtype index by binary_integer; x tt;\n"
         "begin for r in c loop x(r.a) := r; end loop; :b := x(1).b; end;",
         ":b = one\n"},
        {"declare type tt is table of " + t + "%rowtype index by binary_integer; x tt; n number;\n"
         "begin x(5).a := 5; x(5).b := 'five'; insert into " + t + " values (x(5).a * 2, x(5).b);\n"
         "  select count(*) into n from " + t + " where b = x(5).b; :n := n; commit; end;",
         ":n = 1\n"},
        {"declare type rr is record (a number, b varchar2(10)); type tt is table of rr index by binary_integer; x tt;\n"
         "begin x(2).a := 3; x(2).b := 'three'; insert into " + t + " values (x(2).a, x(2).b); commit; end;",
         ""},
        // Records of a type a stored package declares.
        {"declare type tt is table of rowpk.r index by binary_integer; x tt;\n"
         "begin x(1).a := 7; x(1).b := 'seven'; :b := x(1).b; insert into " + t + " values (x(1).a, x(1).b);\n"
         "  if x(1).a > 6 then :a := x(1).a; end if; commit; end;",
         ":b = seven\n:a = 7\n"},
    };
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file("rows.db");
        std::string units = "create table " + t + " (a integer, b varchar(10))\n/\n"
                            "insert into " + t + " values (1, 'one')\n/\n"
                            "create package rowpk is type r is record (a number, b varchar2(10)); end;\n/\n";
        std::string output;
        for (const auto &c : cases) {
            units += c.block + "\n/\n";
            output += c.output;
        }
        const HostRun r = run({units}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, output) << kind;
        const std::string query = "select a, b from " + t + " order by a";
        EXPECT_EQ(database_rows(kind, db, pg, query), "1|one\n3|three\n7|seven\n10|five\n") << kind;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// A block's label, and an enclosing subprogram's name, qualify the names that block or
// subprogram declares, past an inner declaration of the same name, in statements and in SQL; a
// label qualifies nothing from outside its block.
TEST_F(HostProgram, ALabelOrASubprogramsNameQualifiesTheNamesItDeclares)
{
    const struct {
        const char *block, *output, *error;
    } cases[] = {
        {"<<outer>> declare x number := 1; begin declare x number := 2; begin :a := outer.x; :b := x;\n"
         "  outer.x := 5; :c := outer.x; end; end;",
         ":a = 1\n:b = 2\n:c = 5\n", ""},
        {"declare x number := 1; begin <<inner>> declare x number := 2; begin :a := inner.x + x; end; end;",
         ":a = 4\n", ""},
        {"<<outer>> declare type rt is record (f number); r rt; x number := 3;\n"
         "begin r.f := 7; declare r rt; x number := 9; n number;\n"
         "  begin select count(*) into n from labelled where a = outer.x; :n := n; :f := outer.r.f; end; end;",
         ":n = 1\n:f = 7\n", ""},
        {"declare procedure p (x number) is y number := 4;\n"
         "  begin declare x number := 0; y number := 5; begin :p := p.x + p.y; end; end;\nbegin p(10); end;",
         ":p = 14\n", ""},
        {"<<l>> begin :g := 1; goto l2; :g := 2; <<l2>> null; end;", ":g = 1\n", ""},
        {"begin <<blk>> declare y number := 1; begin null; end; :y := blk.y; end;", "",
         "PCM-00219 (1) at line 1, column 61: Label blk cannot prefix a name here\n"},
    };
    for (const auto &c : cases) {
        const HostRun r = run({std::string("create table labelled (a integer)\n/\ninsert into labelled values (3)\n/\n") +
                               c.block},
                              "sqlite:" + folder.file("labelled" + std::to_string(files) + ".db"));
        EXPECT_EQ(r.out, c.output) << c.block << "\n" << r.err;
        const size_t message = r.err.find(": ", r.err.find(':', r.err.find(':') + 1));
        EXPECT_EQ(r.err.empty() ? "" : r.err.substr(message + 2, r.err.find('\n') - message - 1), c.error) << c.block;
    }
}

// A positioned UPDATE or DELETE changes the row the cursor's last fetch gave, whether the
// cursor is fetched by FETCH or by a FOR loop, over one table or a join; before its first fetch
// it changes none, and a cursor not open is 1001. The rows read back with each database's own tool.
TEST_F(HostProgram, WhereCurrentOfChangesTheRowTheCursorFetchedInBothDatabases)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "positioned_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a integer, b varchar(10), c number(7, 2))\n/\n"
        "insert into " + t + " values (1, 'one', 10)\n/\ninsert into " + t + " values (2, 'two', 20)\n/\n"
        "insert into " + t + " values (3, 'three', 30)\n/\ninsert into " + t + " values (4, 'four', 40)\n/\n"
        "declare\n  cursor k is select a, b from " + t + " order by a for update;\n  n number; s varchar2(10);\n"
        "begin\n  open k;\n  update " + t + " set b = 'none' where current of k;\n  :before := sql%rowcount;\n"
        "  loop\n    fetch k into n, s;\n    exit when k%notfound;\n"
        "    if n = 2 then update " + t + " set b = upper(s) where current of k; end if;\n"
        "    if n = 3 then delete from " + t + " where current of k; :deleted := sql%rowcount; end if;\n"
        "  end loop;\n  close k;\n  commit;\nend;\n/\n"
        "declare\n  cursor k is select * from " + t + " where a > 1 for update of c;\n"
        "begin\n  for r in k loop update " + t + " set c = r.c * 2 where current of k; end loop;\n  commit;\nend;\n/\n"
        // Over a join, the row of the table FOR UPDATE OF names.
        "create table " + t + "_names (a integer, name varchar(10))\n/\n"
        "insert into " + t + "_names values (4, 'four')\n/\n"
        "declare\n  cursor k is select n.name from " + t + "_names n, " + t + " x where x.a = n.a for update of x.c;\n"
        "begin\n  for r in k loop update " + t + " set b = r.name || '!' where current of k; end loop;\n  commit;\nend;\n/\n"
        // Another table's row of that identifier is no row the cursor fetched: the block is refused.
        "declare\n  cursor k is select a from " + t + " for update;\n"
        "begin\n  for r in k loop delete from " + t + "_names where current of k; end loop;\nend;\n/\n"
        "declare\n  cursor k is select a from " + t + " for update;\nbegin\n  delete from " + t + " where current of k;\nend;\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file("positioned.db");
        const HostRun r = run({units}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":before = 0\n:deleted = 1\n") << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("PCM-00707"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_NE(r.err.find("unhandled error 1001"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << kind << "\n" << r.err;
        const std::string query = "select a, b, cast(c as integer) from " + t + " order by a";
        const std::string rows = database_rows(kind, db, pg, query);
        EXPECT_EQ(rows, "1|one|10\n2|TWO|40\n4|four!|80\n") << kind;
        const std::string names = "select count(*) from " + t + "_names";
        EXPECT_EQ(database_rows(kind, db, pg, names),
                  "1\n")
            << kind;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t + "; drop table " + t + "_names");
    }
}

// A block runs whatever its words: one that starts by locking a table (its third word TABLE,
// as a CREATE OR REPLACE TABLE's is) is no statement for the database.
TEST_F(HostProgram, ABlockThatStartsByLockingATableRunsAsABlock)
{
    const std::string t = "locked_" + std::to_string(getpid());
    const std::string units = "create table " + t + " (a integer)\n/\ninsert into " + t + " values (4)\n/\n" +
                              "commit\n/\nbegin lock table " + t + " in exclusive mode; select a into :a from " + t +
                              "; commit; end;\n/\n";
    on_both_databases("locked.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":a = 4\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a from " + t), "4\n") << kind;
    });
}

// A subunit (SEPARATE (parent) body) is the first generation's way of writing a unit, never a
// statement for the database: the engine refuses it, and the unit after it runs.
TEST_F(HostProgram, ASubunitIsTheEnginesToRefuseNotTheDatabases)
{
    const std::string units = "separate (main) procedure p is begin null; end;\n/\nbegin :n := 3; end;\n/\n";
    const HostRun r = run({units}, connect_text("sqlite", folder.file("subunit.db"), nullptr));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(".qro:1: PCM-00103"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("database error"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, ":n = 3\n") << r.err;
}

// The smallest statement of each rule the first generation's grammar has, from the table both
// engines' tests run, as a block over each database; the table the blocks read is as it was.
TEST_F(HostProgram, TheFirstGenerationsRulesRunAsTheirTableSaysOverBothDatabases)
{
    const std::string t = "rules_" + std::to_string(getpid());
    std::ifstream in(std::string(FIRST_GENERATION_RULES));
    ASSERT_TRUE(in);
    std::string units = "create table " + t + " (a integer, b varchar(10))\n/\n";
    for (const char *row : {"(1, 'one')", "(2, 'two')", "(7, 'seven')"})
        units += "insert into " + t + " values " + row + "\n/\n";
    units += "commit\n/\n";
    std::string output;
    // A rule the engine keeps out: the line its block starts on and the message it refuses with.
    std::vector<std::pair<int, std::string>> refused;
    int cases = 0, unit_line = 11;  // below the table's five units, two lines each
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        for (size_t at = line.find("{T}"); at != std::string::npos; at = line.find("{T}"))
            line.replace(at, 3, t);
        std::vector<std::string> parts;
        for (size_t from = 0;;) {
            const size_t bar = line.find(" | ", from);
            parts.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos)
                break;
            from = bar + 3;
        }
        ASSERT_GE(parts.size(), 4u) << line;
        // A context clause (WITH ...;) opening the declarations stands before the block.
        const size_t context = parts[1].rfind("WITH ", 0) == 0 ? parts[1].find(';') + 1 : 0;
        units += parts[1].substr(0, context) + "declare " + parts[1].substr(context) + "\nbegin " + parts[2] +
                 " :n := n; end;\n/\n";
        if (parts[3].rfind("refused: ", 0) == 0)
            refused.emplace_back(unit_line, parts[3].substr(9));
        else
            output += ":n = " + parts[3] + "\n";
        unit_line += 3;
        ++cases;
    }
    EXPECT_GE(cases, 12);
    on_both_databases("rules.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, refused.empty() ? 0 : 1) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, output) << kind << "\n" << r.err;
        for (const auto &[at, number] : refused)
            EXPECT_NE(r.err.find(".qro:" + std::to_string(at) + ": PCM-" + std::string(5 - number.size(), '0') + number),
                      std::string::npos)
                << kind << ": the block at line " << at << "\n" << r.err;
        const std::string query = "select a, b from " + t + " order by a";
        const std::string rows = read(query);
        EXPECT_EQ(rows, "1|one\n2|two\n7|seven\n") << kind;
    });
}

// A procedure, a package and its body written without CREATE, as the first generation writes
// every unit, are the units CREATE makes.
TEST_F(HostProgram, UnitsWrittenWithoutCreateAreTheUnitsCreateMakes)
{
    const std::string units = "procedure bump(x in out number) is begin x := x + 1; end;\n/\n"
                              "package counter is n number := 10; function next return number; end counter;\n/\n"
                              "package body counter is\n"
                              "  function next return number is begin n := n + 1; return n; end;\n"
                              "end counter;\n/\n"
                              "declare n number := 1; begin bump(n); :n := n + counter.next; end;\n/\n";
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    for (const std::string kind : {"sqlite", "pg"}) {
        const HostRun r = run({units}, connect_text(kind, folder.file("without_create.db"), pg));
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":n = 13\n") << kind << "\n" << r.err;
    }
}

// The analysis's corpus of correct units, all in one session over SQLite: every unit compiles,
// and each runs to the end but for those whose own statements end it in an error.
TEST_F(HostProgram, EveryUnitOfTheAnalysisCorpusCompilesAndRunsToItsResult)
{
    std::ifstream in(std::string(ISTROND_CORPUS));
    ASSERT_TRUE(in);
    std::string text = "create package accounts is\n  subtype code is varchar2(4);\n  limit_value number;\nend;\n/\n"
                       "create table emp (empno number(4) not null, ename varchar2(10), sal number(7, 2))\n/\n"
                       "insert into emp values (7369, 'SMITH', 800)\n/\n";
    std::map<int, std::string> titles;   // by the line each unit starts on
    int line = 7, units = 0;
    std::string unit, l;
    auto close = [&] {
        if (unit.empty())
            return;
        text += unit + "/\n";
        line += static_cast<int>(std::count(unit.begin(), unit.end(), '\n')) + 1;
        unit.clear();
    };
    while (std::getline(in, l)) {
        if (l.rfind("-- unit ", 0) == 0) {
            close();
            titles[line] = l.substr(8);
            ++units;
        } else if (!titles.empty()) {
            unit += l + "\n";
        }
    }
    close();
    EXPECT_EQ(units, 152);
    // What ends a unit that runs into an error of its own making.
    const std::map<std::string, std::string> expected = {
        {"raise a predefined exception", "unhandled error 6502"},
        // Single-row queries over the rows the units before them left: one row of emp
        // (7369), empno 1 gone again with the rollback of "commit and rollback".
        {"qualified column", "unhandled error 1403"},
        {"table alias qualifies columns", "unhandled error 1403"},
        {"group function with group by", "unhandled error 1403"},
        {"union of two queries", "unhandled error 1422"},
        // Positioned DELETE and UPDATE over a cursor these units never open.
        {"delete where current of a locking cursor", "unhandled error 1001"},
        {"update where current of a locking cursor", "unhandled error 1001"},
    };
    const HostRun r = run({text}, "sqlite:" + folder.file("corpus.db"));
    std::map<std::string, std::string> got;
    std::istringstream err(r.err);
    for (std::string e; std::getline(err, e);) {
        const size_t a = e.find(':'), b = e.find(':', a + 1);
        ASSERT_NE(b, std::string::npos) << e;
        const auto unit_of = titles.upper_bound(std::stoi(e.substr(a + 1, b - a - 1)));
        const std::string title = unit_of == titles.begin() ? "?" : std::prev(unit_of)->second;
        got[title] += e.substr(b + 2) + "\n";
    }
    for (const auto &[title, errors] : got) {
        const auto want = expected.find(title);
        EXPECT_TRUE(want != expected.end() && errors.rfind(want->second, 0) == 0) << title << ":\n" << errors;
    }
    for (const auto &[title, error] : expected)
        EXPECT_TRUE(got.count(title)) << title << " ran without " << error;
}

// The entries a host finds in the engine's library by name, read by the system's own tool.
TEST(EngineLibrary, ExportsTheVersionTheHandlerClearAndTheStatementDescriptorEntries)
{
    int status = -1;
    const std::string symbols = run_command(std::string("nm -D --defined-only '") + ISTROND_LIBRARY + "'", &status);
    ASSERT_EQ(status, 0);
    for (const char *name : {"qrover", "psivsn", "peiclr", "pssbig", "pssdig"})
        EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}

// A package specification's index tables, records and record and table types serve its body
// and every other unit: elements written and read, methods asked, a record's fields and the
// whole, variables and parameters declared of its types, a record passed to its procedures and
// returned by its functions; its scalars stay reachable past a table and a record.
TEST_F(HostProgram, APackagesIndexTablesAndRecordTypesServeItsBodyAndOtherUnits)
{
    const std::string spec = "create package q is\n  type r is record (a number, b varchar2(10));\n"
                             "  type t is table of r index by binary_integer;\n"
                             "  type n is table of number index by binary_integer;\n"
                             "  counts n;\n  rec r;\n  total number := 0;\n  procedure show(x r);\n"
                             "  procedure put(i binary_integer, v number);\n"
                             "  function make(a number) return r;\nend;\n/\n"
                             "create package body q is\n"
                             "  procedure show(x r) is\n"
                             "  begin total := total + x.a; counts(counts.count + 1) := x.a; end;\n"
                             "  procedure put(i binary_integer, v number) is begin counts(i) := v; end;\n"
                             "  function make(a number) return r is\n"
                             "    v r; begin v.a := a; v.b := 'm' || a; return v; end;\n"
                             "begin\n  counts(0) := -1;\nend;\n/\n";
    const struct {
        std::string units, output;
    } cases[] = {
        // The body writes the specification's table, in a procedure and in its initialisation.
        {spec + "begin q.put(3, 42); :a := q.counts(3); :b := q.counts(0); :n := q.counts.count; end;\n",
         ":a = 42\n:b = -1\n:n = 2\n"},
        // Another unit writes, reads, asks after and deletes the table's elements (binding
        // the specification alone: the body's initialisation has not run).
        {spec + "begin\n  q.counts(9) := 11; :a := q.counts(9) + 1;\n"
                "  if q.counts.exists(9) then :b := 'yes'; end if;\n"
                "  q.counts.delete(9); :c := q.counts.count; :d := q.total;\nend;\n",
         ":a = 12\n:b = yes\n:c = 0\n:d = 0\n"},
        // Variables of the package's types in a block and in a procedure, a record passed to it
        // (the body's initialisation took element 0).
        {spec + "declare x q.r; y q.r; z q.t; w q.n;\nbegin\n"
                "  x.a := 4; x.b := 'm4'; y := x; q.show(y); x.a := 6; q.show(x);\n"
                "  z(1) := y; z(1).b := 'zz'; w(7) := 3;\n"
                "  :a := y.b || ' ' || z(1).b || ' ' || z.count || ' ' || w(7);\n"
                "  :b := q.total || ' ' || q.counts(2) || q.counts(3);\nend;\n",
         ":a = m4 zz 1 3\n:b = 10 46\n"},
        {spec + "create procedure p(s out varchar2) is x q.r; z q.t;\n"
                "begin x.a := 7; x.b := 'p'; z(5) := x; q.show(z(5)); s := z(5).b || q.total; end;\n/\n"
                "declare s varchar2(20); begin p(s); :s := s; end;\n",
         ":s = p7\n"},
        // The specification's record, its fields and the whole, written and read and passed.
        {spec + "declare x q.r;\nbegin\n  q.rec.a := 5; q.rec.b := 'r'; x := q.rec; q.show(q.rec);\n"
                "  x.a := x.a + 1; q.rec := x; :a := q.rec.a || q.rec.b || ' ' || q.total;\nend;\n",
         ":a = 6r 5\n"},
        // A record the package's function returns, taken into a variable of its type.
        {spec + "declare x q.r; begin x := q.make(4); :a := x.a || x.b; x := q.make(x.a + 1); :b := x.b; end;\n",
         ":a = 4m4\n:b = m5\n"},
    };
    for (const auto &c : cases) {
        const HostRun r = run({c.units});
        EXPECT_EQ(r.status, 0) << c.units << "\n" << r.err;
        EXPECT_EQ(r.out, c.output) << c.units;
    }
}

// A package whose body did not compile refuses every call into it, with or without state of
// its own: the caller gets 6508 with the kernel's reason, which a handler takes, and the
// package's specification still serves its variables, until a body that compiles is given.
TEST_F(HostProgram, ACallIntoAPackageWhoseBodyDidNotCompileIsRefusedWithItsReason)
{
    const std::string refused = "unhandled error 6508: a unit the program calls, or its body, cannot be instantiated; "
                                "package body \"Z\" has errors\n";
    for (const std::string variables : {"", "  counter number := 5;\n"}) {
        const std::string units = "create package z is\n" + variables +
                                  "  function f(s varchar2) return varchar2;\n  procedure p;\nend;\n/\n"
                                  "create package body z is\n"
                                  "  function f(s varchar2) return varchar2 is\n"
                                  "  begin return s || undefined_thing; end;\n"
                                  "  procedure p is begin null; end;\nend;\n/\n"
                                  "begin :a := z.f('x'); end;\n/\n"
                                  "begin z.p; exception when others then :e := sqlcode; end;\n/\n";
        // A body that compiles, given later, serves the calls after it.
        const std::string mended = "create package body z is\n"
                                   "  function f(s varchar2) return varchar2 is begin return s || '!'; end;\n"
                                   "  procedure p is begin null; end;\nend;\n/\nbegin :d := z.f('x'); end;\n";
        const HostRun r = run({units + (variables.empty() ? "" : "begin :c := z.counter; end;\n/\n") + mended});
        EXPECT_EQ(r.status, 1) << units;
        EXPECT_EQ(r.out, variables.empty() ? ":e = -6508\n:d = x!\n" : ":e = -6508\n:c = 5\n:d = x!\n")
            << units << "\n" << r.err;
        // The body's messages at its line, then the first block's refusal at its own.
        const int body = variables.empty() ? 6 : 7;
        EXPECT_NE(r.err.find(".qro:" + std::to_string(body) + ": Z did not compile\n"), std::string::npos) << r.err;
        const size_t at = r.err.find(".qro:" + std::to_string(body + 6) + ": unhandled");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(at + r.err.substr(at).find(": unhandled") + 2), refused) << r.err;
    }
}

// A date a block binds into a function of an INSERT's values or an UPDATE's SQL is a date to
// either database: the rows read back with its own tool.
TEST_F(HostProgram, ADateInAFunctionOfAStatementsValuesIsADateInBothDatabases)
{
    const std::string t = "dated_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (y varchar2(20), n number)\n/\n"
        "declare d date := to_date('2026-12-31', 'YYYY-MM-DD');\nbegin\n"
        "  insert into " + t + " values (to_char(d, 'YYYY'), to_number(to_char(d, 'MM')));\n"
        "  insert into " + t + " values (to_char(d), 2);\n"
        "  update " + t + " set y = y || to_char(d, '-DD') where n = 12 and to_char(d, 'YYYY') = '2026';\n"
        "  commit;\nend;\n";
    on_both_databases("dated.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(read("select y, n from " + t + " order by n"), "31-DEC-26|2\n2026-31|12\n") << kind;
    });
}

TEST_F(HostProgram, ADatabasesErrorIsReportedWithItsTextAndTheDatabasesOwnWords)
{
    const std::string t = "refused_" + std::to_string(getpid());
    const std::string big = "9223372036854775807";
    // Each database refuses one of the two statements in its own words: SQLite's sum overflows
    // its integers, PostgreSQL's subquery gives two rows where one value is wanted.
    const std::string units =
        "create table " + t + " (a number, b varchar2(10))\n/\n"
        "begin insert into " + t + " values (" + big + ", 'x'); insert into " + t + " values (" + big + ", 'y'); "
        "commit; end;\n/\n"
        "declare n number; begin select to_number(b) into n from " + t + " where b = 'x'; end;\n/\n"
        "declare n number; begin select sum(a) into n from " + t + "; end;\n/\n"
        "begin update " + t + " set b = 'z', a = (select a from " + t + "); commit; end;\n";
    const std::string internal = "unhandled error 600: internal error in the kernel, arguments: [";
    const std::string rest = "], [], [], [], [], [], [], []\n";
    on_both_databases("refused.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_NE(r.err.find(":5: unhandled error 1722: invalid number\n"), std::string::npos)
            << kind << "\n" << r.err;
        const std::string refused =
            kind == "sqlite" ? ":7: " + internal + "integer overflow" + rest
                             : ":9: " + internal + "more than one row returned by a subquery used as an " +
                                   "expression" + rest;
        EXPECT_NE(r.err.find(refused), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << kind << "\n" << r.err;
        EXPECT_EQ(read("select b from " + t + " order by b"), kind == "sqlite" ? "z\nz\n" : "x\ny\n") << kind;
    });
}

// A function answers an index table, the unit's own and a stored package's alike: the caller
// gets the elements the function filled, again at each call, and an exception in the function
// leaves the caller's table as it was.
TEST_F(HostProgram, AFunctionAnswersAnIndexTable)
{
    const std::string t = "answered_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (n number, s varchar2(20))\n/\n"
        "create package tp is\n  type tt is table of varchar2(20) index by binary_integer;\n"
        "  function make(n number) return tt;\nend;\n/\n"
        "create package body tp is\n  function make(n number) return tt is t tt;\n"
        "  begin for i in 1 .. n loop t(i) := 'v' || i; end loop; return t; end;\nend;\n/\n"
        "declare\n  x tp.tt; c number := 0; s varchar2(20);\nbegin\n"
        "  for i in 1 .. 200 loop x := tp.make(3); c := c + x.count; end loop;\n"
        "  for i in 1 .. x.count loop s := x(i); insert into " + t + " values (i, s); end loop;\n"
        "  commit; :c := c;\nend;\n/\n"
        "declare\n  type nt is table of number index by binary_integer;\n  x nt; a number; b number;\n"
        "  function f(n number) return nt is t nt; begin t(1) := 1 / n; t(2) := n; return t; end;\n"
        "begin\n  x(1) := 7;\n  begin x := f(0); exception when zero_divide then :z := x(1); end;\n"
        "  x := f(4); a := x(1); b := x(2); insert into " + t + " values (b, to_char(a)); commit; :n := x.count;\n"
        "end;\n";
    on_both_databases("answered.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":c = 600\n:z = 7\n:n = 2\n") << kind;
        EXPECT_EQ(read("select n, s from " + t + " order by n"), "1|v1\n2|v2\n3|v3\n4|0.25\n") << kind;
    });
}

// The database's refusals that name what they refuse are reported with the kernel's text and the
// database's words: a row without a value its column must have, in the report and in SQLCODE. A
// column or table dropped under a stored procedure is the analysis's to refuse: the procedure is
// compiled again when a block names it, its messages given where it stands, and the block is told
// it is invalid.
TEST_F(HostProgram, ARefusalNamingAColumnOrATableGivesItsNumberTextAndTheDatabasesWords)
{
    const std::string t = "named_" + std::to_string(getpid()), gone = t + "_gone";
    const std::string units =
        "create table " + t + " (a number not null, b varchar2(10))\n/\n"
        "create table " + gone + " (a number)\n/\n"
        "begin insert into " + t + " values (1, 'x'); commit; end;\n/\n"
        "create procedure reads is s varchar2(10); begin select b into s from " + t + "; end;\n/\n"
        "create procedure writes is begin insert into " + gone + " values (1); end;\n/\n"
        "alter table " + t + " drop column b\n/\ndrop table " + gone + "\n/\n"
        "begin reads; end;\n/\nbegin writes; end;\n/\n"
        "declare n number; begin insert into " + t + " (a) values (n); end;\n/\n"
        "declare n number; begin insert into " + t + " (a) values (n); exception when others then :code := sqlcode; end;\n";
    on_both_databases("named.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":code = -1400\n") << kind << "\n" << r.err;
        const bool lite = kind == "sqlite";
        const std::string b_at = std::to_string(std::string("create procedure reads is s varchar2(10); begin select ").size() + 1);
        const std::string gone_at = std::to_string(std::string("create procedure writes is begin insert into ").size() + 1);
        const std::vector<std::string> said = {
            ":7: PCM-00201 (1) at line 1, column " + b_at + ": Identifier 'B' must be declared\n",
            ":7: READS did not compile\n",
            ":15: PCM-00905 (1) at line 1, column 7: Object READS is invalid\n",
            ":9: PCM-00201 (1) at line 1, column " + gone_at + ": Identifier '" + upper(gone) + "' must be declared\n",
            ":9: WRITES did not compile\n",
            ":17: PCM-00905 (1) at line 1, column 7: Object WRITES is invalid\n",
            ":19: unhandled error 1400: a null cannot be stored in a column that must have a value: " +
                (lite ? "NOT NULL constraint failed: " + t + ".a"
                      : "null value in column \"a\" of relation \"" + t + "\" violates not-null constraint"),
        };
        for (const std::string &s : said)
            EXPECT_NE(r.err.find(s), std::string::npos) << kind << "\n" << s << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 13) << kind << "\n" << r.err;
        EXPECT_EQ(read("select a from " + t), "1\n") << kind;
    });
}
// A name the block declares hides a table of that name: where only a table may stand (a FROM
// item, an INSERT, UPDATE or DELETE target) the block's variable is refused as no table, and the
// table is left as it was; a block that declares no such name reaches the table.
TEST_F(HostProgram, AVariableOfATablesNameHidesTheTableFromTheBlocksSql)
{
    const std::string t = "hidden_" + std::to_string(getpid());
    const std::string statements[] = {
        "insert into " + t + " values (2)", "update " + t + " set a = 2", "delete from " + t,
        "select a into n from " + t,
    };
    std::string units = "create table " + t + " (a number)\n/\nbegin insert into " + t + " values (1); commit; end;\n";
    for (const std::string &s : statements)
        units += "/\ndeclare " + t + " number; n number; begin " + s + "; commit; end;\n";
    units += "/\ndeclare n number; begin select a into n from " + t + "; :n := n; end;\n";
    on_both_databases("hidden.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":n = 1\n") << kind << "\n" << r.err;
        for (size_t i = 0; i < std::size(statements); ++i) {
            const std::string at = std::string("declare ") + t + " number; n number; begin " +
                                   statements[i].substr(0, statements[i].find(t));
            const std::string said = ":" + std::to_string(5 + 2 * i) + ": PCM-00356 (1) at line 1, column " +
                                     std::to_string(at.size() + 1) + ": Table or view " + t +
                                     " does not exist\n";
            EXPECT_NE(r.err.find(said), std::string::npos) << kind << "\n" << said << r.err;
        }
        EXPECT_EQ(read("select a from " + t), "1\n") << kind;
    });
}

// WHERE CURRENT OF a cursor its package's specification declares: the row the last fetch gave,
// whichever unit fetched it, updated or deleted from another unit, from the package's own body
// and from a FOR loop over the cursor.
TEST_F(HostProgram, WhereCurrentOfAPackagesCursorNamesTheRowItsLastFetchGave)
{
    const std::string t = "positioned_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a number, b varchar2(10))\n/\n"
        "begin insert into " + t + " values (1, 'v1'); insert into " + t + " values (2, 'v2');\n"
        "  insert into " + t + " values (3, 'v3'); insert into " + t + " values (4, 'v4'); commit; end;\n/\n"
        "create package pc is\n  cursor c is select a, b from " + t + " where a < 4 order by a for update;\n"
        "  procedure mark(s varchar2);\nend;\n/\n"
        "create package body pc is\n"
        "  procedure mark(s varchar2) is begin update " + t + " set b = s where current of c; end;\nend;\n/\n"
        "declare n number; s varchar2(10);\nbegin\n  open pc.c;\n"
        "  fetch pc.c into n, s; update " + t + " set b = s || '+' where current of pc.c;\n"
        "  fetch pc.c into n, s; delete from " + t + " where current of pc.c;\n"
        "  fetch pc.c into n, s; pc.mark('m' || n);\n  close pc.c; commit;\nend;\n/\n"
        "begin for r in pc.c loop update " + t + " set a = r.a * 10 where current of pc.c; end loop; commit; end;\n";
    on_both_databases("positioned.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.err, "") << kind;
        EXPECT_EQ(read("select a, b from " + t + " order by a"), "4|v4\n10|v1+\n30|m3\n") << kind;
    });
}
// WHERE CURRENT OF a cursor its package's specification declares without its query: the body's
// query locks the rows, so the body's code names the row the last fetch gave, whichever unit
// fetched it, and a FOR loop of the body over the cursor changes each row it gives. A second such
// cursor of the specification, over the same table without FOR UPDATE, is opened and read as well.
TEST_F(HostProgram, WhereCurrentOfACursorWhoseQueryIsInTheBodyNamesTheRowItsLastFetchGave)
{
    const std::string t = "bodied_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a number, b varchar2(10))\n/\n"
        "begin insert into " + t + " values (1, 'v1'); insert into " + t + " values (2, 'v2');\n"
        "  insert into " + t + " values (3, 'v3'); insert into " + t + " values (4, 'v4'); commit; end;\n/\n"
        "create package pc is\n  type r is record (a number, b varchar2(10));\n"
        "  cursor c return r;\n  cursor d return r;\n"
        "  procedure mark(s varchar2);\n  procedure drop_next;\n  procedure tens;\nend;\n/\n"
        "create package body pc is\n"
        "  cursor c return r is select a, b from " + t + " where a < 4 order by a for update;\n"
        "  cursor d return r is select a, b from " + t + " order by a;\n"
        "  procedure mark(s varchar2) is begin update " + t + " set b = s where current of c; end;\n"
        "  procedure drop_next is x r; begin fetch c into x; delete from " + t + " where current of c; end;\n"
        "  procedure tens is begin for x in c loop update " + t + " set a = x.a * 10 where current of c; end loop; end;\n"
        "end;\n/\n"
        "declare n number; s varchar2(10);\nbegin\n  open pc.c;\n"
        "  fetch pc.c into n, s; pc.mark(s || '+');\n  pc.drop_next;\n"
        "  fetch pc.c into n, s; pc.mark('m' || n);\n  close pc.c; commit;\n"
        "  open pc.d; fetch pc.d into n, s; :d := n || s; close pc.d;\nend;\n/\n"
        "begin pc.tens; commit; end;\n";
    on_both_databases("bodied.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":d = 1v1+\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, b from " + t + " order by a"), "4|v4\n10|v1+\n30|m3\n") << kind;
    });
}
// Elements of index tables inside SQL are values the statement binds: a block's own and a
// package's, in VALUES, SET, WHERE and an IN list, two in one statement; a cursor's read when
// it is opened, with its key as it is then; a missing element is NO_DATA_FOUND.
TEST_F(HostProgram, ElementsOfIndexTablesAreValuesOfSqlStatements)
{
    const std::string t = "elements_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a number, b varchar2(10))\n/\n"
        "create package pt is\n  type nt is table of number index by binary_integer;\n  t nt;\nend;\n/\n"
        "declare\n  type st is table of varchar2(10) index by binary_integer;\n"
        "  y st; k number := 1; s varchar2(10); n number;\n"
        "  cursor c is select b from " + t + " where a = pt.t(k);\nbegin\n"
        "  pt.t(1) := 5; pt.t(2) := 7; y(1) := 'p'; y(2) := 'q';\n"
        "  for i in 1 .. 2 loop insert into " + t + " values (pt.t(i), y(i)); end loop;\n"
        "  k := 2;\n  open c; fetch c into s; close c; :s := s;\n"
        "  update " + t + " set b = y(1) || y(2) where a = pt.t(k);\n"
        "  select count(*) into n from " + t + " where a in (pt.t(1), pt.t(2)); :n := n;\n"
        "  for r in (select a from " + t + " where b = y(k - 1)) loop :a := r.a; end loop;\n"
        "  begin insert into " + t + " values (pt.t(3), 'z'); exception when no_data_found then :missing := 'yes'; end;\n"
        "  commit;\nend;\n";
    on_both_databases("elements.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":s = q\n:n = 2\n:a = 5\n:missing = yes\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, b from " + t + " order by a"), "5|p\n7|pq\n") << kind;
    });
    // A function of the unit and SQLCODE stay refused inside SQL.
    const HostRun refused = run({"create table " + t + " (a number)\n/\n"
                                 "declare function f(k number) return number is begin return k; end;\n"
                                 "begin delete from " + t + " where a = f(1); end;\n/\n"
                                 "begin delete from " + t + " where a = sqlcode; end;\n"},
                                "sqlite:" + folder.file("refused.db"));
    EXPECT_EQ(refused.status, 1);
    const std::string column = ", column " + std::to_string(std::string("begin delete from " + t + " where a = ").size() + 1);
    EXPECT_NE(refused.err.find(":3: PCM-00231 (1) at line 2" + column + ": Function f may not be used in an SQL statement\n"),
              std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(":6: PCM-00231 (1) at line 1" + column + ": Function sqlcode may not be used in an SQL "
                               "statement\n"),
              std::string::npos) << refused.err;
}
// An index table of records is a formal and a result: a stored package's function answers one,
// its procedures take one IN and IN OUT, and a block's own function turns one into another.
TEST_F(HostProgram, AnIndexTableOfRecordsIsPassedAndAnswered)
{
    const std::string t = "rows_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (n number, s varchar2(20), d date)\n/\n"
        "create package rp is\n  type r is record (n number, s varchar2(20), d date);\n"
        "  type rt is table of r index by binary_integer;\n  function make(k number) return rt;\n"
        "  procedure put(t rt);\n  procedure grow(t in out rt);\nend;\n/\n"
        "create package body rp is\n  function make(k number) return rt is t rt;\n  begin\n"
        "    for i in 1 .. k loop t(i).n := i; t(i).s := 's' || i; t(i).d := to_date('2024-05-0' || i, 'YYYY-MM-DD'); "
        "end loop;\n    return t;\n  end;\n"
        "  procedure put(t rt) is n number; s varchar2(20); d date;\n  begin\n"
        "    for i in 1 .. t.count loop n := t(i).n; s := t(i).s; d := t(i).d; insert into " + t +
        " values (n, s, d); end loop;\n  end;\n"
        "  procedure grow(t in out rt) is begin t(t.count + 1).n := 100; t(t.count).s := 'grown'; end;\nend;\n/\n"
        "declare\n  x rp.rt;\n  type lr is record (a number, b varchar2(10));\n"
        "  type lt is table of lr index by binary_integer;\n  y lt;\n"
        "  function twice(t lt) return lt is u lt;\n  begin\n"
        "    for i in 1 .. t.count loop u(i).a := t(i).a * 2; u(i).b := t(i).b || t(i).b; end loop;\n"
        "    return u;\n  end;\nbegin\n"
        "  x := rp.make(3); rp.grow(x); rp.put(x); :count := x.count; :first := x(1).s;\n"
        "  y(1).a := 4; y(1).b := 'ab'; y(2).a := 5; y(2).b := 'c';\n"
        "  y := twice(y); :a := y(1).a; :b := y(2).b; :c := y.count;\n  commit;\nend;\n";
    on_both_databases("rows.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":count = 4\n:first = s1\n:a = 8\n:b = cc\n:c = 2\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select n, s, substr(cast(d as text), 1, 10) from " + t + " order by n"),
                  "1|s1|2024-05-01\n2|s2|2024-05-02\n3|s3|2024-05-03\n100|grown|\n")
            << kind;
    });
}
// An index table of records crosses a database link IN, OUT and IN OUT: each element by its
// key, a value per field (a null among them), and back into the caller's own table.
TEST_F(HostProgram, AnIndexTableOfRecordsCrossesADatabaseLink)
{
    const std::string t = "far_rows_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (n number, s varchar2(20))\n/\n"
        "create package rk is\n  type r is record (n number, s varchar2(10), d date);\n"
        "  type rt is table of r index by binary_integer;\n"
        "  procedure put(t rt);\n  procedure make(k number, t out rt);\n  procedure bump(t in out rt);\nend;\n/\n"
        "create package body rk is\n"
        "  procedure put(t rt) is n number; s varchar2(20); i binary_integer;\n  begin\n"
        "    i := t.first;\n    while i is not null loop\n"
        "      n := t(i).n; s := t(i).s || to_char(t(i).d, 'DD'); insert into " + t + " values (n, s); i := t.next(i);\n"
        "    end loop;\n  end;\n"
        "  procedure make(k number, t out rt) is\n  begin\n"
        "    for i in 1 .. k loop t(i * 10).n := i; t(i * 10).s := 'm' || i;"
        " t(i * 10).d := to_date('2024-01-0' || i, 'YYYY-MM-DD'); end loop;\n  end;\n"
        "  procedure bump(t in out rt) is begin t(1).n := t(1).n + 1; t(1).s := t(1).s || '!'; t(2).n := 2; end;\nend;\n/\n"
        "declare x rk.rt; y rk.rt; z rk.rt;\nbegin\n"
        "  x(-1).n := 5; x(-1).s := 'five'; x(-1).d := to_date('2024-03-09', 'YYYY-MM-DD'); x(4).n := 4;\n"
        "  rk.put@far(x);\n"
        "  rk.make@far(2, y); :y := y.count || ' ' || y(10).s || ' ' || y(20).n || ' ' || to_char(y(20).d, 'YYYY-MM-DD');\n"
        "  z(1).n := 1; z(1).s := 'z'; rk.bump@far(z); :z := z.count || ' ' || z(1).n || z(1).s || ' ' || z(2).n;\n"
        "  commit;\nend;\n";
    on_both_databases("far_rows.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":y = 2 m1 2 2024-01-02\n:z = 2 2z! 2\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select n, s from " + t + " order by n"), "4|\n5|five09\n") << kind;
    });
}

// A program variable standing twice in a statement, once where the database types it by its
// column and once inside an expression, is one value of one type in both databases.
TEST_F(HostProgram, AVariableUsedTwiceInAStatementIsOneValueInBothDatabases)
{
    const std::string t = "twice_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (n number, s varchar2(20))\n/\n"
        "begin\n  for i in 1 .. 3 loop insert into " + t + " values (i, 'v' || i); end loop;\n"
        "  update " + t + " set s = s || '-' || n where n = 2 or s = 'v' || 3;\n  commit;\nend;\n/\n"
        "declare k number := 3; m number;\n"
        "begin select n + k into m from " + t + " where n = k - 2; :m := m; end;\n";
    on_both_databases("twice.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":m = 4\n") << kind;
        EXPECT_EQ(read("select n, s from " + t + " order by n"), "1|v1\n2|v2-2\n3|v3-3\n") << kind;
    });
}

// SQLERRM in a handler is the text the report of the same error left unhandled gives: the
// kernel's message, with the database's words where the database refused the statement.
TEST_F(HostProgram, SqlerrmIsTheTextAnUnhandledErrorIsReportedWith)
{
    const std::string t = "said_" + std::to_string(getpid());
    const std::vector<std::string> blocks = {
        "insert into " + t + " (b) values ('y');", "n := 1 / 0;", "select to_number(b) into n from " + t + " where a = 1;",
        "select a into n from " + t + " where a = 2;"};
    std::string units = "create table " + t + " (a number not null, b varchar2(10))\n/\n"
                        "begin insert into " + t + " values (1, 'x'); commit; end;\n/\n";
    for (size_t i = 0; i < blocks.size(); ++i)
        units += "declare n number; begin " + blocks[i] + " exception when others then :m" + std::to_string(i) +
                 " := sqlerrm; end;\n/\n";
    for (const std::string &b : blocks)
        units += "declare n number; begin " + b + " end;\n/\n";
    on_both_databases("said.db", units, t, [&](const std::string &kind, const HostRun &r, auto) {
        EXPECT_EQ(r.status, 1) << kind;
        std::istringstream out(r.out), err(r.err);
        std::string said, reported;
        for (size_t i = 0; i < blocks.size() && std::getline(out, said) && std::getline(err, reported); ++i) {
            // ":mI = ZQN-NNNNN: text" beside "FILE:LINE: unhandled error N: text".
            const size_t number = reported.find("unhandled error ");
            ASSERT_NE(number, std::string::npos) << kind << "\n" << r.err;
            const std::string code = reported.substr(number + 16, reported.find(':', number) - number - 16);
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "ZQN-%05d", std::stoi(code));
            EXPECT_EQ(said, ":m" + std::to_string(i) + " = " + prefix + reported.substr(number + 16 + code.size()))
                << kind;
        }
        EXPECT_NE(r.out.find(":m0 = ZQN-01400: a null cannot be stored in a column that must have a value: "),
                  std::string::npos) << kind << "\n" << r.out;
        EXPECT_NE(r.out.find(":m1 = ZQN-01476: "), std::string::npos) << kind << "\n" << r.out;
        EXPECT_NE(r.out.find(":m3 = ZQN-01403: "), std::string::npos) << kind << "\n" << r.out;
    });
}

// A function over a database link answers an index table, of scalars or of records: the caller
// gets the elements the function filled, again at each call, and a call that raises leaves the
// caller's table as it was.
TEST_F(HostProgram, AFunctionOverADatabaseLinkAnswersAnIndexTable)
{
    const std::string t = "far_answer_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (n number, s varchar2(20))\n/\n"
        "create package fa is\n  type tt is table of varchar2(20) index by binary_integer;\n"
        "  type r is record (n number, s varchar2(10), d date);\n  type rt is table of r index by binary_integer;\n"
        "  function make(n number) return tt;\n  function rows(n number) return rt;\nend;\n/\n"
        "create package body fa is\n"
        "  function make(n number) return tt is t tt;\n"
        "  begin for i in 1 .. n loop t(i) := 'v' || i; end loop; t(-5) := to_char(trunc(1 / (n - 9))); return t; end;\n"
        "  function rows(n number) return rt is t rt;\n  begin\n"
        "    for i in 1 .. n loop t(i * 2).n := i; t(i * 2).s := 'r' || i;"
        " t(i * 2).d := to_date('2024-02-0' || i, 'YYYY-MM-DD'); end loop;\n"
        "    return t;\n  end;\nend;\n/\n"
        "declare x fa.tt; y fa.rt; c number := 0; i binary_integer;\nbegin\n"
        "  for k in 1 .. 50 loop x := fa.make@far(3); c := c + x.count; end loop;\n"
        "  begin x := fa.make@far(9); exception when zero_divide then :kept := x.count; end;\n"
        "  i := x.first;\n  while i is not null loop insert into " + t + " values (i, x(i)); i := x.next(i); end loop;\n"
        "  y := fa.rows@far(2);\n"
        "  i := y.first;\n  while i is not null loop\n"
        "    insert into " + t + " values (10 + i, y(i).s || to_char(y(i).d, 'MM-DD')); i := y.next(i);\n"
        "  end loop;\n  commit; :c := c;\nend;\n";
    on_both_databases("far_answer.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":kept = 4\n:c = 200\n") << kind;
        EXPECT_EQ(read("select n, s from " + t + " order by n"),
                  "-5|0\n1|v1\n2|v2\n3|v3\n12|r102-01\n14|r202-02\n") << kind;
    });
}

// A table the session alters is judged as it then is: the units after ALTER TABLE see its
// columns as the database has them, one dropped and one added.
TEST_F(HostProgram, TheUnitsAfterAnAlterTableSeeTheTableAsItThenIs)
{
    const std::string t = "altered_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a number, b varchar2(10))\n/\n"
        "begin insert into " + t + " values (1, 'x'); commit; end;\n/\n"
        "alter table " + t + " drop column b\n/\n"
        "begin insert into " + t + " values (2); commit; end;\n/\n"
        "alter table " + t + " add c varchar2(5)\n/\n"
        "declare s varchar2(5);\nbegin\n  insert into " + t + " values (3, 'z'); commit;\n"
        "  select c into s from " + t + " where a = 3; :c := s;\nend;\n";
    on_both_databases("altered.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":c = z\n") << kind;
        EXPECT_EQ(read("select a, c from " + t + " order by a"), "1|\n2|\n3|z\n") << kind;
    });
}

// A unit compiled before an ALTER TABLE is invalid from then on and compiled again when a block
// names it: one that still fits the table runs against it as it now is (a row of the table read
// whole), one that no longer fits is refused by the analysis where it stands, and the block that
// names it is told it is invalid.
TEST_F(HostProgram, AUnitCompiledBeforeAnAlterTableIsCompiledAgainOnItsNextUse)
{
    const std::string t = "recompiled_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a number, b varchar2(10))\n/\n"
        "begin insert into " + t + " values (1, 'x'); commit; end;\n/\n"
        "create function second return varchar2 is r " + t + "%rowtype;\n"
        "begin select * into r from " + t + "; return r.b; end;\n/\n"
        "create procedure put(n number) is begin insert into " + t + " values (n, 'p'); end;\n/\n"
        "begin :s := second; end;\n/\n"
        "alter table " + t + " drop column a\n/\n"
        "begin :s := second || '!'; end;\n/\n"
        "begin put(2); commit; end;\n/\n"
        "alter table " + t + " add c varchar2(5)\n/\n"
        "begin :s := second || '?'; end;\n";
    on_both_databases("recompiled.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":s = x\n:s = x!\n:s = x?\n") << kind << "\n" << r.err;
        const std::string values_at = std::to_string(std::string("create procedure put(n number) is begin ").size() + 1);
        EXPECT_NE(r.err.find(":8: PCM-00395 (1) at line 1, column " + values_at +
                             ": The VALUES list does not have as many values as the columns\n"),
                  std::string::npos) << kind << "\n" << r.err;
        for (const char *said : {":8: PUT did not compile\n", ":16: PCM-00905 (1) at line 1, column 7: Object PUT is invalid\n"})
            EXPECT_NE(r.err.find(said), std::string::npos) << kind << "\n" << said << "\n" << r.err;
        EXPECT_EQ(r.err.find("unhandled"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(read("select b from " + t), "x\n") << kind;
    });
}

// A table compiled again from the database's catalogue keeps what its columns must have: a null
// for a NOT NULL column is refused after ALTER TABLE as before it. A table the database dropped is gone from the session, and one created again under its
// name is the new one.
TEST_F(HostProgram, ATableRemadeAfterAlterKeepsNotNullAndADroppedOneLeavesTheSession)
{
    const std::string t = "kept_" + std::to_string(getpid());
    const std::string null_row = "begin insert into " + t + " values (null, 'w'); end;\n/\n";
    const std::string units =
        "create table " + t + " (a number not null, b varchar2(10))\n/\n" + null_row +
        "alter table " + t + " add c varchar2(5)\n/\n" +
        "begin insert into " + t + " values (null, 'w', 'v'); end;\n/\n"
        "begin insert into " + t + " values (1, 'x', 'y'); commit; end;\n/\n"
        "drop table " + t + "\n/\n"
        "begin insert into " + t + " values (2, 'x', 'y'); end;\n/\n"
        "create table " + t + " (s varchar2(3))\n/\n"
        "begin insert into " + t + " values ('q'); commit; end;\n";
    on_both_databases("kept.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 1) << kind;
        const std::string null_at = std::to_string(std::string("begin insert into " + t + " values (").size() + 1);
        for (const char *line : {":3: ", ":7: "})
            EXPECT_NE(r.err.find(line + std::string("PCM-00382 (1) at line 1, column ") + null_at +
                                 ": Expression  NULL is of the wrong type for its place\n"),
                      std::string::npos) << kind << "\n" << line << "\n" << r.err;
        const std::string table_at = std::to_string(std::string("begin insert into ").size() + 1);
        EXPECT_NE(r.err.find(":13: PCM-00201 (1) at line 1, column " + table_at + ": Identifier '" + upper(t) +
                             "' must be declared\n"),
                  std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(r.err.find("unhandled"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(read("select s from " + t), "q\n") << kind;
    });
}

// A run on a database that earlier runs made knows its tables from the database's catalogue:
// their columns, their types and what their columns must have, for blocks and stored units
// alike.
TEST_F(HostProgram, ARunOnADatabaseEarlierRunsMadeKnowsItsTables)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "earlier_" + std::to_string(getpid());
    const std::string made = "create table " + t + " (a number(4) not null, b varchar2(10), d date)\n/\n"
                             "begin insert into " + t + " values (1, 'x', null); insert into " + t +
                             " values (2, 'y', null); commit; end;\n";
    const std::string used =
        "declare n number; begin select count(*) into n from " + t + "; :n := n; end;\n/\n"
        "create procedure up(k number) is begin update " + t + " set b = upper(b), d = to_date('2026-03-04', "
        "'YYYY-MM-DD') where a = k; end;\n/\n"
        "begin up(2); insert into " + t + " values (3, 'z', null); commit; end;\n/\n"
        "begin insert into " + t + " values (null, 'w', null); end;\n/\n"
        "declare s varchar2(10); begin select c into s from " + t + "; end;\n/\n"
        "declare r " + t + "%rowtype; begin select * into r from " + t + " where a = 2; :r := r.b || to_char(r.d, 'MM-DD'); end;\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file("earlier.db");
        const HostRun first = run({made}, connect_text(kind, db, pg));
        EXPECT_EQ(first.status, 0) << kind << "\n" << first.err;
        const HostRun r = run({used}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":n = 2\n:r = Y03-04\n") << kind << "\n" << r.err;
        const std::string null_at = std::to_string(std::string("begin insert into " + t + " values (").size() + 1);
        const std::string c_at = std::to_string(std::string("declare s varchar2(10); begin select ").size() + 1);
        EXPECT_NE(r.err.find(":7: PCM-00382 (1) at line 1, column " + null_at + ": "), std::string::npos)
            << kind << "\n" << r.err;
        EXPECT_NE(r.err.find(":9: PCM-00201 (1) at line 1, column " + c_at + ": Identifier 'C' must be declared\n"),
                  std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(r.err.find("unhandled"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(database_rows(kind, db, pg, "select a, b from " + t + " order by a"), "1|x\n2|Y\n3|z\n") << kind;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// A view is made in the database as written and read by the units of its run through its query;
// a later run on that database knows it from the catalogue by its columns, for blocks and stored
// units alike, until the database drops it.
TEST_F(HostProgram, AViewAnEarlierRunMadeIsKnownToTheNextRun)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "seen_" + std::to_string(getpid()), v = "seen_v_" + std::to_string(getpid());
    const std::string made = "create table " + t + " (a number(4) not null, b varchar2(10))\n/\n"
                             "create view " + v + " (k, name) as select a, upper(b) from " + t + " where a > 1\n/\n"
                             "begin insert into " + t + " values (1, 'x'); insert into " + t +
                             " values (2, 'y'); commit; end;\n/\n"
                             "declare s varchar2(10); begin select name into s from " + v +
                             " where k = 2; :s := s; end;\n";
    const std::string used =
        "declare n number; s varchar2(10); begin select count(*) into n from " + v + "; select name into s from " + v +
        " w where w.k = 2; :n := n; :s := s; end;\n/\n"
        "create procedure more is n number; begin select max(k) into n from " + v + "; insert into " + t +
        " values (n + 1, 'z'); commit; end;\n/\n"
        "begin more; end;\n/\n"
        "declare s varchar2(10); begin select b into s from " + v + "; end;\n/\n"
        "drop view " + v + "\n/\n"
        "declare n number; begin select count(*) into n from " + v + "; end;\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file("seen.db");
        const HostRun first = run({made}, connect_text(kind, db, pg));
        EXPECT_EQ(first.status, 0) << kind << "\n" << first.err;
        EXPECT_EQ(first.out, ":s = Y\n") << kind << "\n" << first.err;
        const HostRun r = run({used}, connect_text(kind, db, pg));
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":n = 1\n:s = Y\n") << kind << "\n" << r.err;
        const std::string b_at = std::to_string(std::string("declare s varchar2(10); begin select ").size() + 1);
        EXPECT_NE(r.err.find(":7: PCM-00201 (1) at line 1, column " + b_at + ": Identifier 'B' must be declared\n"),
                  std::string::npos) << kind << "\n" << r.err;
        const std::string v_at =
            std::to_string(std::string("declare n number; begin select count(*) into n from ").size() + 1);
        EXPECT_NE(r.err.find(":11: PCM-00201 (1) at line 1, column " + v_at + ": Identifier '" + upper(v) +
                             "' must be declared\n"),
                  std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(r.err.find("unhandled"), std::string::npos) << kind << "\n" << r.err;
        EXPECT_EQ(database_rows(kind, db, pg, "select a, b from " + t + " order by a"), "1|x\n2|y\n3|z\n") << kind;
        if (kind == "pg")
            database_rows("pg", "", pg, "drop table " + t);
    }
}

// A record of a view's row (%ROWTYPE) has a field per column of the view, named as the view
// names them and typed as its query types them: SELECT * INTO and FETCH fill it whole, a
// cursor's return type may be one, and fields are read and written by name, in the run that
// made the view and in a later run that knows it from the catalogue.
TEST_F(HostProgram, ARecordOfAViewsRowHoldsTheViewsColumns)
{
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    const std::string t = "rows_" + std::to_string(getpid()), v = "rows_v_" + std::to_string(getpid());
    const std::string made = "create table " + t + " (a number(4), b varchar2(10))\n/\n"
                             "begin insert into " + t + " values (1, 'x'); insert into " + t +
                             " values (2, 'y'); commit; end;\n/\n"
                             "create view " + v + " (k, name) as select a, upper(b) || '!' from " + t + "\n/\n";
    const std::string blocks =
        "declare r " + v + "%rowtype; begin select * into r from " + v + " where k = 2; :r := r.k || r.name; end;\n/\n"
        "declare r " + v + "%rowtype; cursor c is select * from " + v + " order by k;\n"
        "begin open c; fetch c into r; close c; r.k := r.k + 10; :f := r.k || r.name; end;\n/\n"
        "declare cursor c return " + v + "%rowtype is select * from " + v + " order by k desc;\n"
        "  r " + v + "%rowtype; s " + v + "%rowtype;\n"
        "begin open c; fetch c into r; close c; s := r; :c := s.name; end;\n";
    for (const std::string kind : {"sqlite", "pg"}) {
        const std::string db = folder.file("rows.db");
        const HostRun first = run({made + blocks}, connect_text(kind, db, pg));
        EXPECT_EQ(first.status, 0) << kind << "\n" << first.err;
        EXPECT_EQ(first.out, ":r = 2Y!\n:f = 11X!\n:c = Y!\n") << kind << "\n" << first.err;
        const HostRun next = run({blocks}, connect_text(kind, db, pg));
        EXPECT_EQ(next.status, 0) << kind << "\n" << next.err;
        EXPECT_EQ(next.out, first.out) << kind << "\n" << next.err;
        if (kind == "pg") {
            database_rows("pg", "", pg, "drop view " + v);
            database_rows("pg", "", pg, "drop table " + t);
        }
    }
}

// A table's row, a query's row and a record whose fields match them field by field are assigned
// to one another, each field taking its value; a record of other fields is refused.
TEST_F(HostProgram, ARowIsAssignedToARecordWhoseFieldsMatchItsColumns)
{
    const std::string t = "matched_" + std::to_string(getpid());
    const std::string head = "declare type pair is record (a number, b varchar2(10)); type one is record (a number);\n"
                             "  cursor c is select a, b from " +
                             t + "; q c%rowtype; r " + t +
                             "%rowtype; p pair; o one;\n"
                             "begin open c; fetch c into q; close c;\n  ";
    const std::string assignments[] = {"r := q; :v := r.a || r.b;",
                                       "select * into r from " + t + "; p := r; :v := p.a || p.b;",
                                       "r := q; p := r; q := p; :v := q.a || q.b;"};
    std::string units = "create table " + t +
                        " (a number, b varchar2(10))\n/\n"
                        "begin insert into " +
                        t + " values (7, 'x'); commit; end;\n";
    for (const std::string &a : assignments)
        units += "/\n" + head + a + " end;\n";
    units += "/\n" + head + "o := r; end;\n";
    on_both_databases("matched.db", units, t, [&](const std::string &kind, const HostRun &r, auto) {
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, ":v = 7x\n:v = 7x\n:v = 7x\n") << kind << "\n" << r.err;
        EXPECT_NE(
            r.err.find(":20: PCM-00382 (1) at line 4, column 8: Expression r is of the wrong type for its place\n"),
            std::string::npos)
            << kind << "\n"
            << r.err;
    });
}

// A statement the database refuses is reported with the database's own words, whether the host
// sends it as written (INSERT) or after compiling it (CREATE TABLE, CREATE VIEW); a table or view
// the database refused to make is not the session's, so that the units after it are compiled
// against the one the database has. SQLite has no CREATE OR REPLACE VIEW.
TEST_F(HostProgram, AStatementTheDatabaseRefusesIsReportedInItsWordsAndLeavesTheSessionAsItWas)
{
    const std::string t = "refused_" + std::to_string(getpid()), v = t + "_v", twice = t + "_twice";
    const std::string units = "create table " + t + " (a number, b varchar2(10))\n/\n"
                              "create view " + v + " as select a from " + t + "\n/\n"
                              "create or replace view " + v + " as select a, b from " + t + "\n/\n"
                              "create table " + t + " (a number)\n/\n"
                              "create table " + twice + " (a number, a number)\n/\n"
                              "insert into " + t + " (zz) values (1)\n/\n"
                              "begin insert into " + t + " values (1, 'x'); commit; end;\n/\n"
                              "declare s varchar2(10); begin select b into s from " + t + "; :t := s; end;\n/\n"
                              "declare s varchar2(10); begin select b into s from " + v + "; :v := s; end;\n/\n"
                              "drop view " + v + "\n";
    on_both_databases("refused.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        const bool lite = kind == "sqlite";
        EXPECT_EQ(r.status, 1) << kind;
        EXPECT_EQ(r.out, lite ? ":t = x\n" : ":t = x\n:v = x\n") << kind << "\n" << r.err;
        std::vector<std::string> said;
        if (lite)
            said = {
                ":5: database error 900: ZQN-00900: near \"or\": syntax error\n",
                ":7: database error 955: ZQN-00955: table " + t + " already exists\n",
                ":9: database error 600: ZQN-00600: duplicate column name: a\n",
                ":11: database error 904: ZQN-00904: table " + t + " has no column named zz\n",
                ":17: PCM-00201 (1) at line 1, column " +
                    std::to_string(std::string("declare s varchar2(10); begin select ").size() + 1) +
                    ": Identifier 'B' must be declared\n",
            };
        else
            said = {
                ":7: database error 955: ZQN-00955: relation \"" + t + "\" already exists\n",
                ":9: database error 600: ZQN-00600: column \"a\" specified more than once\n",
                ":11: database error 904: ZQN-00904: column \"zz\" of relation \"" + t + "\" does not exist\n",
            };
        for (const std::string &s : said)
            EXPECT_NE(r.err.find(s), std::string::npos) << kind << "\n" << s << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), lite ? 7 : 3) << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, b from " + t), "1|x\n") << kind;
    });
}

// A column the table does not have is the same mistake on either database, whichever statement
// names it, and is reported under one number with the database's own words; the rows stay.
TEST_F(HostProgram, AColumnTheTableLacksIsErrorNineHundredFourOnBothDatabases)
{
    const std::string t = "lacks_" + std::to_string(getpid());
    const struct {
        const char *before, *after;
    } statements[] = {
        {"insert into ", " (zz) values (2)"}, {"insert into ", " (a, zz) values (2, 3)"}, {"update ", " set zz = 2"},
        {"update ", " set a = 2 where zz = 1"}, {"delete from ", " where zz = 1"}, {"select zz from ", ""},
    };
    std::string units = "create table " + t + " (a number)\n/\ninsert into " + t + " values (1)\n/\ncommit\n";
    for (const auto &s : statements)
        units += "/\n" + std::string(s.before) + t + s.after + "\n";
    on_both_databases("lacks.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 1) << kind;
        for (size_t i = 0; i < std::size(statements); ++i) {
            const std::string at = ":" + std::to_string(7 + 2 * i) + ": database error 904: ZQN-00904: ";
            EXPECT_NE(r.err.find(at), std::string::npos) << kind << " " << statements[i].before << statements[i].after << "\n" << r.err;
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), static_cast<long>(std::size(statements)))
            << kind << "\n" << r.err;
        EXPECT_EQ(read("select a from " + t), "1\n") << kind;
    });
}

// A record with an index table among its fields: declared in a block and in a package, assigned
// whole (the target gets a copy of the elements, which changes apart from the source's), passed
// IN, IN OUT and OUT and answered by a function, its table's methods called through the field
// and its elements read from a table the field is assigned to.
TEST_F(HostProgram, ARecordWithAnIndexTableFieldIsDeclaredAssignedPassedAndRead)
{
    const std::string t = "bags_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (k number, v varchar2(10))\n/\n"
        "create package rt is\n  type nt is table of varchar2(10) index by binary_integer;\n"
        "  type bag is record (n number, t nt, s varchar2(5));\n  kept bag;\n"
        "  procedure fill(b in out bag, k number);\n  function made(k number) return bag;\n"
        "  function joined(b bag) return varchar2;\n  procedure keep(k number);\n  procedure give(b out bag);\n"
        "  procedure put(b bag);\nend;\n/\n"
        "create package body rt is\n"
        "  procedure fill(b in out bag, k number) is u nt;\n"
        "  begin u := b.t; for i in 1 .. k loop u(u.count + 1) := 'e' || i; end loop; b.t := u; b.n := b.t.count; end;\n"
        "  function made(k number) return bag is b bag; begin b.s := 'm'; fill(b, k); return b; end;\n"
        "  function joined(b bag) return varchar2 is u nt; r varchar2(100); i binary_integer;\n"
        "  begin u := b.t; i := u.first;\n"
        "    while i is not null loop r := r || u(i) || ','; i := u.next(i); end loop; return b.n || ':' || r || b.s;\n"
        "  end;\n"
        "  procedure keep(k number) is begin fill(kept, k); end;\n"
        "  procedure give(b out bag) is begin b := kept; end;\n"
        "  procedure put(b bag) is u nt; i binary_integer;\n"
        "  begin u := b.t; i := u.first;\n"
        "    while i is not null loop insert into " + t + " values (i, u(i) || b.s); i := u.next(i); end loop;\n"
        "  end;\nend;\n/\n"
        "declare\n  x rt.bag; y rt.bag; z rt.bag; o rt.bag; w rt.nt;\nbegin\n"
        "  w(1) := 'a'; w(2) := 'b'; x.n := 2; x.t := w; x.s := 'x';\n"
        "  y := x; w(3) := 'c'; y.t := w; y.n := 3; :x := rt.joined(x); :y := rt.joined(y);\n"
        "  rt.fill(x, 2); :fx := rt.joined(x);\n"
        "  z := rt.made(3); :z := rt.joined(z); if z.t.exists(2) then :e := 'yes'; end if; z.t.delete; :d := z.t.count;\n"
        "  rt.kept := rt.made(1); rt.keep(2); :k := rt.joined(rt.kept);\n"
        "  rt.give(o); o.t.delete(1); :o := rt.joined(o); :k2 := rt.joined(rt.kept);\n"
        "  rt.put(y); rt.put(o); commit;\nend;\n";
    on_both_databases("bags.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":x = 2:a,b,x\n:y = 3:a,b,c,x\n:fx = 4:a,b,e1,e2,x\n:z = 3:e1,e2,e3,m\n:e = yes\n:d = 0\n"
                         ":k = 3:e1,e1,e2,m\n:o = 3:e1,e2,m\n:k2 = 3:e1,e1,e2,m\n")
            << kind << "\n" << r.err;
        EXPECT_EQ(read("select k, v from " + t + " order by v"), "1|ax\n2|bx\n3|cx\n2|e1m\n3|e2m\n") << kind;
    });
}
// A cursor variable opened for a query of a table's whole row (a star, also in each half of a
// UNION ALL, or the table's own star t.*): fetched into a record of that row, here and in a
// procedure it is passed to, its attributes read, opened for its caller by a procedure, closed
// and opened again.
TEST_F(HostProgram, ACursorVariableOpenedForATablesWholeRowFetchesItsColumns)
{
    const std::string t = "rows_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (n number, s varchar(10))\n/\ninsert into " + t + " values (1, 'one')\n/\n"
        "insert into " + t + " values (2, 'two')\n/\ncreate table " + t + "_out (k varchar(20), v varchar(40))\n/\n"
        "declare\n  type rc is ref cursor return " + t + "%rowtype;\n  c rc;\n  r " + t + "%rowtype;\n"
        "  procedure take(x in rc, tag varchar2) is q " + t + "%rowtype; m varchar2(20);\n  begin\n"
        "    loop fetch x into q; exit when x%notfound; m := q.n || q.s || x%rowcount;"
        " insert into " + t + "_out values (tag, m); end loop;\n  end;\n"
        "  procedure opened(x in out rc) is begin open x for select * from " + t + " where n > 1; end;\n"
        "begin\n  if not c%isopen then :closed := 'y'; end if;\n"
        "  open c for select * from " + t + " order by n;\n  take(c, 'a');\n"
        "  if c%found then :found := 1; else :found := 0; end if;\n  :rows := c%rowcount;\n  close c;\n"
        "  opened(c);\n  fetch c into r;\n  :k := r.n || r.s || c%rowcount;\n"
        "  insert into " + t + "_out values ('b', :k);\n  close c;\n"
        "  open c for select * from " + t + " where n = 1 union all select * from " + t + " where n = 2;\n"
        "  fetch c into r; fetch c into r;\n  :k := r.s;\n  insert into " + t + "_out values ('c', :k);\n"
        "  close c;\n  open c for select x.* from " + t + " x where n = 2;\n  fetch c into r;\n  :k := r.n || r.s;\n"
        "  insert into " + t + "_out values ('d', :k);\n  commit;\nend;\n";
    on_both_databases("rows.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":closed = y\n:found = 0\n:rows = 2\n:k = 2two1\n:k = two\n:k = 2two\n")
            << kind << "\n" << r.err;
        EXPECT_EQ(read("select k, v from " + t + "_out order by k, v"), "a|1one1\na|2two2\nb|2two1\nc|two\nd|2two\n")
            << kind;
        if (kind == "pg")
            read("drop table " + t + "_out");
    });
}
// An index table of records with an index-table field: an element assigned from a record, its
// field assigned, the whole table copied (and copied back over its source), passed IN and IN
// OUT to a package's subprograms and returned by one; each copy's tables its own. Three hundred
// rounds of copies, DELETEs and a procedure's own table of them left at its end would use up
// the machine's tables if a nested one outlived its element.
TEST_F(HostProgram, AnIndexTableOfRecordsHoldingIndexTablesCopiesAndFreesTheInnerTables)
{
    const std::string t = "nests_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (k varchar(10), i number, v varchar(10))\n/\n"
        "create package kit is\n  type nt is table of varchar2(10) index by binary_integer;\n"
        "  type bag is record (n number, t nt);\n  type bags is table of bag index by binary_integer;\n"
        "  procedure put(tag varchar2, b bags);\n  procedure grow(b in out bags, k binary_integer);\n"
        "  function made(k binary_integer) return bags;\nend;\n/\n"
        "create package body kit is\n"
        "  procedure put(tag varchar2, b bags) is k binary_integer; i binary_integer; u nt; s varchar2(10);\n  begin\n"
        "    k := b.first;\n    while k is not null loop\n      u := b(k).t; i := u.first;\n"
        "      while i is not null loop s := u(i); insert into " + t + " values (tag, b(k).n * 10 + i, s);"
        " i := u.next(i); end loop;\n      k := b.next(k);\n    end loop;\n  end;\n"
        "  procedure grow(b in out bags, k binary_integer) is u nt;\n"
        "  begin u := b(k).t; u(u.count + 1) := 'g' || k; b(k).t := u; end;\n"
        "  function made(k binary_integer) return bags is r bags; u nt;\n"
        "  begin for i in 1 .. k loop u(i) := 'm' || i; r(i).n := i; r(i).t := u; end loop; return r; end;\nend;\n/\n"
        "declare\n  b kit.bags; c kit.bags; x kit.bag; w kit.nt;\n"
        "  procedure scoped(k binary_integer) is l kit.bags; begin l(k).n := k; l(k).t := w; l(k + 1) := l(k); end;\n"
        "begin\n  w(1) := 'a'; w(2) := 'b';\n  x.n := 1; x.t := w; b(1) := x;\n"
        "  w(3) := 'c'; x.n := 2; x.t := w; b(2) := x;\n  c := b;\n  kit.grow(c, 1);\n  b(2).t := w;\n"
        "  w.delete; b(1).t := w;\n  kit.put('b', b);\n  kit.put('c', c);\n"
        "  for i in 1 .. 300 loop c := b; b.delete(2); b := c; scoped(i); end loop;\n"
        "  c.delete;\n  c := kit.made(2); kit.put('m', c);\n  kit.put('r', b);\n  :left := b.count || ' ' || c.count;\n"
        "  commit;\nend;\n";
    on_both_databases("nests.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":left = 2 2\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select k, i, v from " + t + " order by k, i"),
                  "b|21|a\nb|22|b\nb|23|c\nc|11|a\nc|12|b\nc|13|g1\nc|21|a\nc|22|b\nc|23|c\n"
                  "m|11|m1\nm|21|m1\nm|22|m2\nr|21|a\nr|22|b\nr|23|c\n")
            << kind;
    });
}

// A fetched column goes into a field of an index table's record element, or an element of the
// element's inner table, whether or not the element is there yet: it is made once the row is
// there, and a query that finds no row leaves the table as it was. The values go back to the
// table, read with the database's own tool.
TEST_F(HostProgram, AColumnFetchedIntoARecordElementsFieldMakesTheElementOnceTheRowIsThere)
{
    const std::string t = "element_fields_" + std::to_string(getpid());
    const std::string types = "declare\n  type tt is table of number index by binary_integer;\n"
                              "  type r is record (t tt, v number);\n  type ct is table of r index by binary_integer;\n"
                              "  c ct; u tt;\n  cursor k is select a from " + t + " where a = 4;\n";
    const std::string units =
        "create table " + t + " (a integer, b varchar(10))\n/\ninsert into " + t + " values (4, 'four')\n/\n" +
        "commit\n/\n" + types +
        "begin\n  select a into c(2).v from " + t + ";\n  open k;\n  fetch k into c(3).t(6);\n  close k;\n"
        "  select a + 1 into c(3).t(7) from " + t + ";\n  select a * 2 into c(3).v from " + t + ";\n"
        "  u := c(3).t;\n  :n := c.count || ' ' || u.count;\n"
        "  insert into " + t + " values (c(2).v + 10, 'v');\n  insert into " + t + " values (u(6) + u(7) + c(3).v, 't');\n"
        "  commit;\nend;\n/\n" + types +
        "begin\n  select a into c(5).t(1) from " + t + " where a = 0;\nexception\n  when no_data_found then\n"
        "    begin\n      select a into c(5).v from " + t + " where a = 0;\n    exception\n"
        "      when no_data_found then :none := c.count;\n    end;\nend;\n/\n";
    on_both_databases("fields.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":n = 2 2\n:none = 0\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, b from " + t + " order by a"), "4|four\n14|v\n17|t\n") << kind;
    });
}
// A call among a call's actuals fills the one argument block the outer call's values go to:
// each actual keeps the value it had, whichever of them the inner call stands after.
TEST_F(HostProgram, ACallAmongAnotherCallsActualsLeavesTheActualsBeforeItAsTheyWere)
{
    const std::string head = "declare\n  type ns is table of number index by binary_integer;\n"
                             "  function mn(k number) return ns is r ns; begin r(1) := k; r(2) := k; return r; end;\n"
                             "  function twice(k number) return number is begin return k * 2; end;\n"
                             "  s varchar2(5) := 'v';\n";
    const struct {
        const char *declarations, *call, *out;
    } cases[] = {
        {"  procedure put(tag varchar2, b ns) is begin :x := tag || b.count || b(1); end;\n", "put('a', mn(7))",
         ":x = a27\n"},
        {"  procedure put(tag varchar2, b ns) is begin :x := tag || b.count || b(1); end;\n", "put(s, mn(8))",
         ":x = v28\n"},
        {"  procedure put(b ns, tag varchar2) is begin :x := tag || b.count || b(1); end;\n", "put(mn(9), 'c')",
         ":x = c29\n"},
        {"  procedure put(n number, m number, tag varchar2) is begin :x := n || ' ' || m || ' ' || tag; end;\n",
         "put(5, twice(6), 'd')", ":x = 5 12 d\n"},
        {"  procedure put(tag varchar2, m number, n number) is begin :x := tag || ' ' || m || ' ' || n; end;\n",
         "put(s, twice(twice(2)), twice(3))", ":x = v 8 6\n"},
    };
    for (const auto &c : cases) {
        const HostRun r = run({head + c.declarations + "begin\n  " + c.call + ";\nend;\n"});
        EXPECT_EQ(r.status, 0) << c.call << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.call << "\n" << r.err;
    }
}

// A field of a record of a table's row is a value of the block's SQL, as a field of a record
// of a declared type is: in the values of an INSERT, the SET and WHERE of an UPDATE, the WHERE
// of a DELETE and of a query. The rows are read with the database's own tool.
TEST_F(HostProgram, AFieldOfARecordOfATablesRowIsAValueOfTheBlocksSql)
{
    const std::string t = "rowfield_" + std::to_string(getpid()), u = t + "_u";
    const std::string units =
        "create table " + t + " (n number, s varchar2(10))\n/\ncreate table " + u +
        " (a varchar2(10), b varchar2(10))\n/\n"
        "declare rec " + t + "%rowtype;\nbegin\n  rec.n := 3; rec.s := 'x';\n"
        "  insert into " + u + " values ('a', rec.s);\n  insert into " + u + " values ('b', rec.s || rec.n);\n"
        "  insert into " + u + " values ('c', 'c');\n"
        "  update " + u + " set b = rec.s || 'y' where a = 'b' and b = rec.s || rec.n;\n"
        "  delete from " + u + " where b = 'c' and rec.n = 3;\n"
        "  select count(*) into :n from " + u + " where b like rec.s || '%';\n  commit;\nend;\n";
    on_both_databases("rowfield.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":n = 2\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, b from " + u + " order by a"), "a|x\nb|xy\n") << kind;
        if (kind == "pg")
            read("drop table " + u);
    });
}

// What a collection method gives of an element's inner table is a value of the block's SQL
// as the element's other fields are: in the values of an INSERT, the SET and WHERE of an
// UPDATE and the WHERE of a query.
TEST_F(HostProgram, ACollectionMethodOfAnElementsInnerTableIsAValueOfTheBlocksSql)
{
    const std::string t = "innercount_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a varchar2(10), n number)\n/\n"
        "declare\n  type nt is table of number index by binary_integer;\n"
        "  type bag is record (n number, t nt);\n  type bags is table of bag index by binary_integer;\n"
        "  c bags; w nt;\nbegin\n  w(4) := 40; w(7) := 70; w(9) := 90; c(2).t := w;\n"
        "  insert into " + t + " values ('count', c(2).t.count);\n"
        "  insert into " + t + " values ('first', c(2).t.first);\n"
        "  insert into " + t + " values ('last', c(2).t.last);\n"
        "  insert into " + t + " values ('set', 0);\n"
        "  update " + t + " set n = c(2).t.last - c(2).t.first where a = 'set' and n < c(2).t.count;\n"
        "  select count(*) into :n from " + t + " where n >= c(2).t.first;\n  commit;\nend;\n";
    on_both_databases("innercount.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":n = 3\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, n from " + t + " order by a"), "count|3\nfirst|4\nlast|9\nset|5\n") << kind;
    });
}

// A cursor's query binds what an element holds when the cursor is opened, not when it is
// declared: a method of the element's inner table, a field of the element and a field of a
// record inside it, each changed between one OPEN and the next; the element need not be there
// at the declaration.
TEST_F(HostProgram, ACursorsQueryTakesAnElementsValuesWhenTheCursorIsOpened)
{
    const std::string t = "opened_" + std::to_string(getpid());
    std::string units = "create table " + t + " (a varchar2(10), n number)\n/\n";
    for (const char *row : {"('one', 1)", "('two', 2)", "('three', 3)", "('four', 4)"})
        units += "insert into " + t + " values " + row + "\n/\n";
    const std::string types = "  type nt is table of number index by binary_integer;\n"
                              "  type pt is record (x number, s varchar2(10));\n"
                              "  type bag is record (n number, r pt, t nt);\n"
                              "  type bags is table of bag index by binary_integer;\n";
    // The element there at the declaration already, changed before the OPEN.
    units += "commit\n/\ndeclare\n" + types + "  c bags; w nt; k number;\n"
             "begin\n  w(1) := 1; c(2).t := w; c(2).n := 1; c(2).r.x := 0;\n"
             "  declare\n    cursor q is select count(*) from " + t +
             " where n <= c(2).t.count + c(2).n + c(2).r.x;\n"
             "  begin\n    w(2) := 2; c(2).t := w; c(2).n := 2; c(2).r.x := -1;\n"
             "    open q; fetch q into k; close q;\n  end;\n  :s := k;\nend;\n/\n"
             "declare\n" + types + "  c bags; w nt; k number; k1 number; k2 number; s varchar2(10); s1 varchar2(10);\n"
             "  cursor q is select count(*) from " + t +
             " where n between c(2).t.first and c(2).t.last and n < c(2).t.count;\n"
             "  cursor p is select a from " + t + " where n = c(2).n + c(2).r.x;\n"
             "begin\n  w(1) := 1; w(2) := 2; w(3) := 3; c(2).t := w;\n"
             "  open q; fetch q into k1; close q;\n"
             "  w(4) := 4; w(5) := 5; c(2).t := w;\n"
             "  open q; fetch q into k2; close q;\n  open q; fetch q into k; close q;\n"
             "  c(2).n := 1; c(2).r.x := 2;\n"
             "  open p; fetch p into s1; close p;\n  c(2).r.x := 3;\n  open p; fetch p into s; close p;\n"
             "  insert into " + t + " values ('q1', k1);\n  insert into " + t + " values ('q2', k2);\n"
             "  insert into " + t + " values ('q3', k);\n  insert into " + t + " values (s1, 0);\n"
             "  insert into " + t + " values (s, 0);\n  commit;\n  :k := k;\nend;\n";
    on_both_databases("opened.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":s = 3\n:k = 4\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, n from " + t + " order by a, n"),
                  "four|0\nfour|4\none|1\nq1|2\nq2|4\nq3|4\nthree|0\nthree|3\ntwo|2\n")
            << kind;
    });
}

// A field of a record inside an index table's element, c(i).r.f, is a value of the block's SQL
// wherever a value stands, and a target of its INTO.
TEST_F(HostProgram, ARecordsFieldInsideAnElementIsAValueAndATargetOfTheBlocksSql)
{
    const std::string t = "innerfield_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a varchar2(10), n number)\n/\n"
        "declare\n  type pt is record (x number, s varchar2(10));\n"
        "  type bag is record (n number, r pt);\n  type bags is table of bag index by binary_integer;\n"
        "  c bags;\nbegin\n  c(2).r.x := 7; c(2).r.s := 'seven';\n"
        "  insert into " + t + " values (c(2).r.s, c(2).r.x);\n"
        "  insert into " + t + " values ('eight', c(2).r.x + 1);\n"
        "  update " + t + " set n = c(2).r.x * 10 where a = c(2).r.s;\n"
        "  delete from " + t + " where n = c(2).r.x + 1 and a <> c(2).r.s;\n"
        "  insert into " + t + " values ('nine', 9);\n"
        "  select a, n into c(3).r.s, c(3).r.x from " + t + " where n = c(2).r.x * 10;\n"
        "  select a into c(4).r.s from " + t + " where n < c(3).r.x;\n"
        "  update " + t + " set a = c(3).r.s || c(4).r.s where n = c(3).r.x;\n"
        "  commit;\n  :s := c(3).r.s; :x := c(3).r.x;\nend;\n";
    on_both_databases("innerfield.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":s = seven\n:x = 70\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, n from " + t + " order by n"), "nine|9\nsevennine|70\n") << kind;
    });
}

// An element an assignment makes is no error of the program's: after many made, an unhandled
// error is reported with its own text alone, once (an error number the messages have no text
// for is reported bare).
TEST_F(HostProgram, ElementsAssignmentsMakeLeaveNothingForALaterUnhandledErrorsReport)
{
    const std::string package =
        "create package kit is\n  type nt is table of varchar2(10) index by binary_integer;\n"
        "  type bag is record (n number, t nt);\n  type bags is table of bag index by binary_integer;\nend;\n/\n";
    const std::string made = "declare b kit.bags; w kit.nt; e exception; pragma exception_init(e, -1008);\n"
                             "begin w(1) := 'a';\n  for i in 1 .. 40 loop b(i).n := i; end loop;\n  ";
    const struct {
        std::string tail, error;
    } cases[] = {
        // The inner tables' slots run out.
        {"for i in 1 .. 300 loop b(i).t := w; end loop;",
         "unhandled error 6500: the language runtime ran out of memory\n"},
        {"raise e;", "unhandled error 1008\n"},
        {":a := 1 / 0;", "unhandled error 1476: divisor is equal to zero\n"},
    };
    for (const auto &c : cases) {
        const HostRun r = run({package + made + c.tail + "\nend;\n"},
                              "sqlite:" + folder.file("made" + std::to_string(files) + ".db"));
        EXPECT_EQ(r.status, 1) << c.tail;
        const size_t at = r.err.find(": unhandled");
        ASSERT_NE(at, std::string::npos) << c.tail << "\n" << r.err;
        EXPECT_EQ(r.err.substr(at + 2), c.error) << c.tail;
    }
}

// An element a handler makes leaves the handler's exception as it was: SQLCODE and SQLERRM read
// after it, and the exception raised again, are the handled one's (an element of records with
// and without an inner table, a division by zero and a user-defined exception); the element's
// other fields are null.
TEST_F(HostProgram, AnElementAHandlerMakesLeavesTheHandlersException)
{
    const std::string package =
        "create package kit is\n  type nt is table of varchar2(10) index by binary_integer;\n"
        "  type bag is record (n number, t nt);\n  type bags is table of bag index by binary_integer;\n"
        "  type row is record (n number, d date);\n  type rows is table of row index by binary_integer;\nend;\n/\n";
    const struct {
        std::string table, raise, out, error;
    } cases[] = {
        {"kit.rows", ":a := 1 / 0;", ":c = -1476\n:m = ZQN-01476: divisor is equal to zero\n:d is null\n",
         "unhandled error 1476: divisor is equal to zero\n"},
        {"kit.bags", ":a := 1 / 0;", ":c = -1476\n:m = ZQN-01476: divisor is equal to zero\n",
         "unhandled error 1476: divisor is equal to zero\n"},
        {"kit.bags", "raise e;", ":c = 1\n:m = User-Defined Exception\n",
         "unhandled error 6510: user-defined exception raised in anonymous block\n"},
    };
    for (const auto &c : cases) {
        const std::string block = "declare b " + c.table + "; e exception;\nbegin " + c.raise +
                                  "\nexception when others then\n  b(50).n := 1;\n"
                                  "  :c := sqlcode; :m := sqlerrm;\n" +
                                  (c.table == "kit.rows" ? "  :d := b(50).d;\n" : "") + "  raise;\nend;\n";
        const HostRun r = run({package + block}, "sqlite:" + folder.file("kept" + std::to_string(files) + ".db"));
        EXPECT_EQ(r.status, 1) << c.table << " " << c.raise;
        EXPECT_EQ(r.out, c.out) << c.table << " " << c.raise << "\n" << r.err;
        const size_t at = r.err.find(": unhandled");
        ASSERT_NE(at, std::string::npos) << c.raise << "\n" << r.err;
        EXPECT_EQ(r.err.substr(at + 2), c.error) << c.table << " " << c.raise;
    }
}
// A field of an element of a package's index table of records, pkg.c(i).f and pkg.c(i).r.f,
// read and written by another unit, by the package's own body, and in the queries of cursors
// the package and another package declare.
TEST_F(HostProgram, AFieldOfAnElementOfAPackagesTableIsReadAndWrittenWhereverThePackageIsSeen)
{
    const std::string t = "kitrows_" + std::to_string(getpid());
    const std::string units =
        "create table " + t + " (a varchar2(10), n number)\n/\n"
        "insert into " + t + " values ('six', 6)\n/\ninsert into " + t + " values ('seven', 7)\n/\ncommit\n/\n"
        "create package kit is\n  type pt is record (x number, s varchar2(10));\n"
        "  type bag is record (n number, r pt);\n  type bags is table of bag index by binary_integer;\n"
        "  c bags;\n  cursor q is select a from " + t + " where n = c(2).r.x;\n"
        "  cursor p is select a from " + t + " where n = c(2).n;\n  function f return varchar2;\nend;\n/\n"
        "create package body kit is\n  function f return varchar2 is\n    s varchar2(10);\n"
        "    cursor b is select a from " + t + " where n = c(4).r.x;\n"
        "  begin\n    c(4).n := 6; c(4).r.x := c(4).n + 1;\n    open b; fetch b into s; close b;\n"
        "    return s || c(4).r.x || c(4).n;\n  end;\nend;\n/\n"
        "create package k2 is\n  cursor q is select a from " + t + " where n = kit.c(3).r.x;\nend;\n/\n"
        "declare\n  s varchar2(10);\nbegin\n  kit.c(3).n := 6; kit.c(3).r.x := kit.c(3).n + 1;\n"
        "  kit.c(2).n := kit.c(3).n; kit.c(2).r.x := kit.c(3).r.x;\n"
        "  open kit.q; fetch kit.q into s; close kit.q;\n  insert into " + t + " values ('q ' || s, kit.c(2).r.x);\n"
        "  open kit.p; fetch kit.p into s; close kit.p;\n  insert into " + t + " values ('p ' || s, kit.c(2).n);\n"
        "  open k2.q; fetch k2.q into s; close k2.q;\n  insert into " + t + " values ('k2 ' || s, kit.c(3).r.x);\n"
        "  s := kit.f;\n  insert into " + t + " values (s, kit.c(4).n);\n  commit;\n  :n := kit.c(3).n; :x := kit.c(3).r.x;\nend;\n";
    on_both_databases("kitrows.db", units, t, [&](const std::string &kind, const HostRun &r, auto read) {
        EXPECT_EQ(r.status, 0) << kind << "\n" << r.err;
        EXPECT_EQ(r.out, ":n = 6\n:x = 7\n") << kind << "\n" << r.err;
        EXPECT_EQ(read("select a, n from " + t + " order by a"),
                  "k2 seven|7\np six|6\nq seven|7\nseven|7\nseven76|6\nsix|6\n")
            << kind;
    });
}
} // namespace
