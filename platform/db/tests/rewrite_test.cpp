// The statement rewriter: placeholders, the generated-SQL constructs, statement kinds and
// positions given back in the caller's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "connect_string.h"
#include "db.h"
#include "sql_rewrite.h"

namespace {

using upi::Dialect;
using upi::rewrite_sql;
using upi::Rewritten;

TEST(Rewrite, ConstructsForEachDatabase) {
    struct Case { const char *in; const char *sqlite; const char *pg; };
    const Case cases[] = {
        {"SELECT a FROM t WHERE b = :x AND c = :y OR d = :x", "SELECT a FROM t WHERE b = ?1 AND c = ?2 OR d = ?1",
         "SELECT a FROM t WHERE b = $1 AND c = $2 OR d = $1"},
        {"SELECT NVL(a, 0) FROM t", "SELECT COALESCE(a, 0) FROM t", "SELECT COALESCE(a, 0) FROM t"},
        {"SELECT s.NEXTVAL, s.currval FROM sys.dual", "SELECT upi_nextval('S'), upi_currval('S') FROM DUAL",
         "SELECT nextval('s'), currval('s') FROM DUAL"},
        {"SELECT SYSDATE, USER FROM dual", "SELECT upi_sysdate(), upi_user() FROM dual",
         "SELECT LOCALTIMESTAMP(0), upper(current_user::text) FROM dual"},
        {"SELECT UID, USERENV('SESSIONID') FROM dual WHERE t.uid = 1",
         "SELECT upi_uid(), upi_userenv('SESSIONID') FROM dual WHERE t.uid = 1",
         "SELECT pg_temp.upi_uid(), pg_temp.upi_userenv('SESSIONID') FROM dual WHERE t.uid = 1"},
        {"SELECT DECODE(a, 1, 'x', 'y') FROM t", "SELECT (CASE WHEN (a) IS ( 1) THEN  'x' ELSE  'y' END) FROM t",
         "SELECT (CASE WHEN (a) IS NOT DISTINCT FROM ( 1) THEN  'x' ELSE  'y' END) FROM t"},
        {"SELECT ROWID FROM t MINUS SELECT ROWID FROM u", "SELECT ROWID FROM t EXCEPT SELECT ROWID FROM u",
         "SELECT ctid FROM t EXCEPT SELECT ctid FROM u"},
        {"SELECT a FROM t UNION SELECT b FROM u INTERSECT SELECT c FROM v MINUS SELECT d FROM w INTERSECT SELECT e FROM x",
         "SELECT a FROM t UNION SELECT b FROM u INTERSECT SELECT c FROM v EXCEPT SELECT d FROM w INTERSECT SELECT e FROM x",
         "((SELECT a FROM t UNION SELECT b FROM u ) INTERSECT SELECT c FROM v EXCEPT SELECT d FROM w ) INTERSECT SELECT e FROM x"},
        {"INSERT INTO t SELECT a FROM u WHERE a IN (SELECT b FROM v UNION ALL SELECT c FROM w INTERSECT SELECT d FROM x) "
         "INTERSECT SELECT e FROM y",
         "INSERT INTO t SELECT a FROM u WHERE a IN (SELECT b FROM v UNION ALL SELECT c FROM w INTERSECT SELECT d FROM x) "
         "INTERSECT SELECT e FROM y",
         "INSERT INTO t SELECT a FROM u WHERE a IN ((SELECT b FROM v UNION ALL SELECT c FROM w ) INTERSECT SELECT d FROM x) "
         "INTERSECT SELECT e FROM y"},
        {"SELECT a FROM t FOR UPDATE OF a, b NOWAIT", "SELECT a , rowid FROM t ",
         "SELECT a , ctid::text FROM t FOR UPDATE NOWAIT"},
        {"SELECT a FROM t WHERE a =ANY (SELECT b FROM u) AND a = some (1) OR a != ALL (SELECT c FROM v) OR a <>ALL (2)",
         "SELECT a FROM t WHERE a IN (SELECT b FROM u) AND a IN (1) OR a NOT IN (SELECT c FROM v) OR a NOT IN (2)",
         "SELECT a FROM t WHERE a =ANY (SELECT b FROM u) AND a = some (ARRAY[1]) OR a != ALL (SELECT c FROM v) OR a <>ALL (ARRAY[2])"},
        // Against a list of values: an array on PostgreSQL, the least or greatest on SQLite.
        {"SELECT a FROM t WHERE a > ANY (1, :k) AND b <= all ((2), f(3, 4)) AND c <> ANY (5, 6)",
         "SELECT a FROM t WHERE a > (SELECT min(column1) FROM (VALUES (1), ( ?1))) AND b <= "
         "(SELECT CASE WHEN count(*) = count(column1) THEN min(column1) END FROM (VALUES ((2)), ( f(3, 4)))) AND "
         "c <> ANY (5, 6)",
         "SELECT a FROM t WHERE a > ANY (ARRAY[1, $1]) AND b <= all (ARRAY[(2), f(3, 4)]) AND c <> ANY (ARRAY[5, 6])"},
        {"SELECT a FROM t WHERE a > ANY (SELECT b FROM u) AND any = 1", "SELECT a FROM t WHERE a > ANY (SELECT b FROM u) AND any = 1",
         "SELECT a FROM t WHERE a > ANY (SELECT b FROM u) AND any = 1"},
        {"CREATE TABLE t (a NUMBER(5,2), b VARCHAR2(9), c LONG RAW, d LONG, e RAW(8), f DATE)",
         "CREATE TABLE t (a NUMBER(5,2), b VARCHAR2(9), c LONG RAW, d LONG, e RAW(8), f DATE)",
         "CREATE TABLE t (a NUMERIC(5,2), b VARCHAR(9), c upi_long_raw, d upi_long, e BYTEA, f TIMESTAMP(0))"},
        {"CREATE TABLE t (i INTEGER, j int NOT NULL)", "CREATE TABLE t (i INTEGER, j int NOT NULL)",
         "CREATE TABLE t (i BIGINT, j BIGINT NOT NULL)"},
        {"CREATE TABLE t (raw RAW(8), blob BLOB, date DATE)", "CREATE TABLE t (raw RAW(8), blob BLOB, date DATE)",
         "CREATE TABLE t (raw BYTEA, blob BYTEA, date TIMESTAMP(0))"},
        {"CREATE TABLE t (a ROWID, b NUMBER)", "CREATE TABLE t (a ROWID, b NUMBER)",
         "CREATE TABLE t (a VARCHAR(18), b NUMERIC)"},
        {"SELECT TO_DATE(:d, 'YY.MM.DD') FROM dual", "SELECT TO_DATE(?1, 'YY.MM.DD') FROM dual",
         "SELECT pg_temp.upi_to_date($1, 'YY.MM.DD') FROM dual"},
        // The interface's one-argument forms come from the session's temporary schema; a
        // definition reads the dictionary and those functions from upi_dictionary, so that
        // the view it makes outlives the session. A table it makes keeps its own name.
        {"SELECT TO_CHAR(n), to_number(t), TO_CHAR(d, 'YYYY'), x.to_char(n) FROM t",
         "SELECT TO_CHAR(n), to_number(t), TO_CHAR(d, 'YYYY'), x.to_char(n) FROM t",
         "SELECT pg_temp.TO_CHAR(n), pg_temp.to_number(t), TO_CHAR(d, 'YYYY'), x.to_char(n) FROM t"},
        {"create view v as select owner, TO_CHAR(data_length) l from all_tab_columns c, dual "
         "join all_tables t on t.owner = c.owner",
         "create view v as select owner, TO_CHAR(data_length) l from all_tab_columns c, dual "
         "join all_tables t on t.owner = c.owner",
         "create view v as select owner, upi_dictionary.TO_CHAR(data_length) l from upi_dictionary.all_tab_columns c, "
         "upi_dictionary.dual join upi_dictionary.all_tables t on t.owner = c.owner"},
        {"CREATE TABLE all_tables (dual NUMBER, global_name DATE)", "CREATE TABLE all_tables (dual NUMBER, global_name DATE)",
         "CREATE TABLE all_tables (dual NUMERIC, global_name TIMESTAMP(0))"},
        {"CREATE FUNCTION f(d text) RETURNS timestamp LANGUAGE sql AS $$ SELECT TO_DATE(d) FROM dual $$",
         "CREATE FUNCTION f(d text) RETURNS timestamp LANGUAGE sql AS $$ SELECT TO_DATE(d) FROM dual $$",
         "CREATE FUNCTION f(d text) RETURNS timestamp LANGUAGE sql AS $$ SELECT upi_dictionary.upi_to_date(d) "
         "FROM upi_dictionary.dual $$"},
        {"SELECT 'it''s :x -- NVL(' /* :y */ FROM t -- :z", "SELECT 'it''s :x -- NVL(' /* :y */ FROM t -- :z",
         "SELECT 'it''s :x -- NVL(' /* :y */ FROM t -- :z"},
        {"SELECT a::text FROM t", "SELECT a::text FROM t", "SELECT a::text FROM t"},
        {"CREATE SEQUENCE modid START WITH 7 INCREMENT BY 2",
         "INSERT INTO upi_sequences(name, next_value, increment_by) VALUES ('MODID', 7, 2)",
         "CREATE SEQUENCE modid START WITH 7 INCREMENT BY 2"},
        // Quoted and schema-qualified sequences; a quote in a quoted name stays inside its literal.
        {"SELECT \"Seq\".NEXTVAL, \"S\".\"Q\".currval, s2.q2.NEXTVAL FROM sys.dual",
         "SELECT upi_nextval('Seq'), upi_currval('Q'), upi_nextval('Q2') FROM DUAL",
         "SELECT nextval('\"Seq\"'), currval('\"S\".\"Q\"'), nextval('s2.q2') FROM DUAL"},
        {"SELECT \"x'),upi_nextval('r\".NEXTVAL FROM sys.dual", "SELECT upi_nextval('x''),upi_nextval(''r') FROM DUAL",
         "SELECT nextval('\"x''),upi_nextval(''r\"') FROM DUAL"},
        {"CREATE SEQUENCE \"a'b\"", "INSERT INTO upi_sequences(name, next_value, increment_by) VALUES ('a''b', 1, 1)",
         "CREATE SEQUENCE \"a'b\""},
        {"LOCK TABLE t IN SHARE UPDATE MODE NOWAIT", "", "LOCK TABLE t IN ROW SHARE MODE NOWAIT"},
        {"SELECT a FROM t ORDER BY a, b DESC, NVL(c, 0) ASC, d NULLS FIRST, e DESC NULLS LAST LIMIT 3",
         "SELECT a FROM t ORDER BY a NULLS LAST, b DESC NULLS FIRST, COALESCE(c, 0) ASC NULLS LAST, d NULLS FIRST, "
         "e DESC NULLS LAST LIMIT 3",
         "SELECT a FROM t ORDER BY a, b DESC, COALESCE(c, 0) ASC, d NULLS FIRST, e DESC NULLS LAST LIMIT 3"},
        {"SELECT (SELECT MAX(x) FROM u ORDER BY f(x, y) DESC), ROW_NUMBER() OVER (ORDER BY b ROWS 2 PRECEDING) "
         "FROM t ORDER BY 1 FOR UPDATE",
         "SELECT (SELECT MAX(x) FROM u ORDER BY f(x, y) DESC NULLS FIRST), ROW_NUMBER() OVER (ORDER BY b NULLS LAST "
         "ROWS 2 PRECEDING) , rowid FROM t ORDER BY 1 NULLS LAST ",
         "SELECT (SELECT MAX(x) FROM u ORDER BY f(x, y) DESC), ROW_NUMBER() OVER (ORDER BY b ROWS 2 PRECEDING) "
         ", ctid::text FROM t ORDER BY 1 FOR UPDATE"},
        {"SELECT a FROM t ORDER BY DECODE(a, 1, 2, 3) -- last", "SELECT a FROM t ORDER BY (CASE WHEN (a) IS ( 1) THEN  2 "
         "ELSE  3 END) NULLS LAST -- last", "SELECT a FROM t ORDER BY (CASE WHEN (a) IS NOT DISTINCT FROM ( 1) THEN  2 "
         "ELSE  3 END) -- last"},
        {"select NAME from T where NAME = :n and ROWNUM < 2", "select NAME from T where NAME = ?1 and 1 = 1 LIMIT 1",
         "select NAME from T where NAME = $1 and 1 = 1 LIMIT 1"},
        {"SELECT a FROM t WHERE rownum <= 3 AND b IN (SELECT c FROM u WHERE ROWNUM < 9); -- first",
         "SELECT a FROM t WHERE 1 = 1 AND b IN (SELECT c FROM u WHERE ROWNUM < 9) LIMIT 3; -- first",
         "SELECT a FROM t WHERE 1 = 1 AND b IN (SELECT c FROM u WHERE ROWNUM < 9) LIMIT 3; -- first"},
        {"SELECT INSTR(a, '1=1383'), INSTR(b) FROM t", "SELECT INSTR(a, '1=1383'), INSTR(b) FROM t",
         "SELECT strpos(a, '1=1383'), INSTR(b) FROM t"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rewrite_sql(c.in, Dialect::sqlite).sql, c.sqlite) << c.in;
        EXPECT_EQ(rewrite_sql(c.in, Dialect::postgres).sql, c.pg) << c.in;
    }
}

// A query of one table ordered by select-list positions alone is offered without the null
// placements of those terms (the database decides whether its columns can be null); any
// other query is not, and the server's database never is.
TEST(Rewrite, OrderingByPositionsOfOneTableMayGoWithoutNullPlacement) {
    struct Case { const char *in; const char *without; std::vector<int> columns; const char *table; };
    const Case cases[] = {
        {"SELECT a, b FROM t WHERE c = :x ORDER BY 2, 1 DESC", "SELECT a, b FROM t WHERE c = ?1 ORDER BY 2, 1 DESC",
         {2, 1}, "t"},
        {"SELECT a FROM t x ORDER BY 1 ASC", "SELECT a FROM t x ORDER BY 1 ASC", {1}, "t"},
        {"select a from T where rownum < 3 order by 1", "select a from T where 1 = 1 order by 1 LIMIT 2", {1}, "T"},
        {"SELECT a FROM t WHERE b IN (SELECT b FROM u ORDER BY b) ORDER BY 1",
         "SELECT a FROM t WHERE b IN (SELECT b FROM u ORDER BY b NULLS LAST) ORDER BY 1", {1}, "t"},
        {"SELECT a FROM t ORDER BY a", "", {}, ""},
        {"SELECT a FROM t ORDER BY 1, a", "", {}, ""},
        {"SELECT a FROM t ORDER BY 1 NULLS FIRST", "", {}, ""},
        {"SELECT a FROM t LEFT JOIN u ON u.k = t.k ORDER BY 1", "", {}, ""},
        {"SELECT a FROM t, u ORDER BY 1", "", {}, ""},
        {"SELECT a FROM main.t ORDER BY 1", "", {}, ""},
        {"SELECT MAX(a) FROM t ORDER BY 1", "", {}, ""},
        {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1", "", {}, ""},
        {"WITH w AS (SELECT a FROM t) SELECT a FROM w ORDER BY 1", "", {}, ""},
        {"SELECT a FROM t GROUP BY a ORDER BY 1", "", {}, ""},
        {"SELECT a FROM t ORDER BY 1 FOR UPDATE", "", {}, ""},
    };
    for (const Case &c : cases) {
        const Rewritten r = rewrite_sql(c.in, Dialect::sqlite);
        EXPECT_EQ(r.without_null_order, c.without) << c.in;
        EXPECT_EQ(r.null_order_columns, c.columns) << c.in;
        EXPECT_EQ(r.null_order_table, c.table) << c.in;
        EXPECT_TRUE(rewrite_sql(c.in, Dialect::postgres).without_null_order.empty()) << c.in;
    }
}

// ALTER TABLE ... ADD of a list of columns: one ADD COLUMN each on PostgreSQL in one
// statement, on SQLite one statement each; a rowid in block.row.file text names SQLite's row.
// A block of one routine call with placeholder arguments becomes the server's call on
// PostgreSQL, each argument a parameter in order; anything else in a block, or any other
// argument, is left as written (placeholders aside) for the server to refuse, and SQLite never rewrites blocks.
TEST(Rewrite, CallBlocksBecomeTheServersCall) {
    struct Case {
        const char *in;
        const char *pg;     // the text sent
        int block;          // Rewritten::call_block
        std::vector<int> binds;
        int result;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"BEGIN p(:1, :2); END;", "CALL p($1, $2)", 1, {0, 1}, -1, {"1", "2"}},
        {"begin  Sch.\"Mixed (Name\" ( :b , :a , :b ) ; end", "CALL Sch.\"Mixed (Name\"($1, $2, $3)", 1, {0, 1, 0}, -1,
         {"B", "A"}},
        {"BEGIN p(); END;", "CALL p()", 1, {}, -1, {}},
        {"BEGIN :r := f(:x); END;", "SELECT f($1)", 2, {1}, 0, {"R", "X"}},
        {"BEGIN :r := f(:r); END;", "SELECT f($1)", 2, {0}, 0, {"R"}},
        {"BEGIN p(:1, 'x'); END;", "BEGIN p($1, 'x'); END;", 0, {}, -1, {"1"}},
        {"BEGIN p(:1); DELETE FROM t; END;", "BEGIN p($1); DELETE FROM t; END;", 0, {}, -1, {"1"}},
        {"BEGIN p(:1) END;", "BEGIN p($1) END;", 0, {}, -1, {"1"}},
        {"BEGIN p(:1 + 1); END;", "BEGIN p($1 + 1); END;", 0, {}, -1, {"1"}},
        {"BEGIN p; END;", "BEGIN p; END;", 0, {}, -1, {}},
        {"BEGIN NULL(:1); END;", "BEGIN NULL($1); END;", 0, {}, -1, {"1"}},
        {"BEGIN a.b.c.d(:1); END;", "BEGIN a.b.c.d($1); END;", 0, {}, -1, {"1"}},
        {"BEGIN :r := f(:x) + 1; END;", "BEGIN $1 := f($2) + 1; END;", 0, {}, -1, {"R", "X"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        upi::Rewritten pg = rewrite_sql(c.in, Dialect::postgres);
        EXPECT_EQ(pg.sql, c.pg);
        EXPECT_EQ(pg.call_block, c.block);
        EXPECT_EQ(pg.call_binds, c.binds);
        EXPECT_EQ(pg.result_bind, c.result);
        EXPECT_EQ(pg.call_name, c.block != 0 ? pg.sql.substr(c.block == 1 ? 5 : 7, pg.sql.rfind('(') - (c.block == 1 ? 5 : 7)) : "");
        EXPECT_EQ(pg.bind_names, c.names);
        upi::Rewritten lite = rewrite_sql(c.in, Dialect::sqlite);
        EXPECT_EQ(lite.call_block, 0);
    }
}

TEST(Rewrite, ColumnListsAndRowidTexts) {
    const char *alter = "Alter table s.t add(a number, b varchar2 (20), c long )";
    upi::Rewritten pg = rewrite_sql(alter, Dialect::postgres);
    EXPECT_EQ(pg.sql, "Alter table s.t ADD COLUMN a NUMERIC, ADD COLUMN  b VARCHAR (20), ADD COLUMN  c upi_long ");
    EXPECT_TRUE(pg.more.empty());
    upi::Rewritten lite = rewrite_sql(alter, Dialect::sqlite);
    EXPECT_EQ(lite.sql, "Alter table s.t ADD COLUMN a number");
    ASSERT_EQ(lite.more.size(), 2u);
    EXPECT_EQ(lite.more[0], "Alter table s.t ADD COLUMN  b varchar2 (20)");
    EXPECT_EQ(lite.more[1], "Alter table s.t ADD COLUMN  c long ");
    // A single column in parentheses, and ADD without them, stay one statement.
    EXPECT_TRUE(rewrite_sql("ALTER TABLE t ADD (a NUMBER)", Dialect::sqlite).more.empty());
    EXPECT_EQ(rewrite_sql("ALTER TABLE t ADD a NUMBER", Dialect::sqlite).sql, "ALTER TABLE t ADD a NUMBER");

    EXPECT_EQ(rewrite_sql("update t set a = 1 where rowid = '0000000A.0003.0000'", Dialect::sqlite).sql,
              "update t set a = 1 where rowid = 655363");
    EXPECT_EQ(rewrite_sql("delete from t where rowid = 'not a rowid'", Dialect::sqlite).sql,
              "delete from t where rowid = 'not a rowid'");
    EXPECT_EQ(rewrite_sql("update t set a = 1 where rowid = '0000000A.0003.0000'", Dialect::postgres).sql,
              "update t set a = 1 where ctid = '(10,3)'");
    EXPECT_EQ(rewrite_sql("delete from t where rowid = 'not a rowid'", Dialect::postgres).sql,
              "delete from t where ctid = 'not a rowid'");
}

// The statements that write one row the caller may name again: an INSERT of VALUES (1) and an
// UPDATE naming its row by ROWID (2); not an INSERT of a query's rows, a statement that returns
// its own values, or another UPDATE.
TEST(Rewrite, StatementsThatWriteOneNamedRow) {
    const struct {
        const char *in;
        int writes;
    } cases[] = {
        {"INSERT INTO t (a, b) VALUES (:a, :b)", 1},
        {"insert into t values (1, 'x')", 1},
        {"UPDATE t SET a = :1 WHERE ROWID = :2", 2},
        {"INSERT INTO t SELECT * FROM u", 0},
        {"INSERT INTO t VALUES ((SELECT max(a) FROM u))", 0},
        {"INSERT INTO t VALUES (1) RETURNING a", 0},
        {"UPDATE t SET a = 1 WHERE b = 2", 0},
        {"DELETE FROM t WHERE ROWID = :1", 0},
        {"SELECT ROWID FROM t", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rewrite_sql(c.in, Dialect::postgres).writes_row, c.writes) << c.in;
        EXPECT_EQ(rewrite_sql(c.in, Dialect::sqlite).writes_row, c.writes) << c.in;
    }
}

// A query FOR UPDATE of one table selects, last, each row's address, which WHERE CURRENT OF
// names the row by; a query of several tables, distinct rows, groups or a set operation has
// none to give.
TEST(Rewrite, AQueryLockingTheRowsOfOneTableSelectsTheirAddresses) {
    const struct {
        const char *in, *sqlite, *pg;
    } cases[] = {
        {"SELECT a FROM t WHERE a = 7 FOR UPDATE OF b", "SELECT a , rowid FROM t WHERE a = 7 ",
         "SELECT a , ctid::text FROM t WHERE a = 7 FOR UPDATE"},
        {"SELECT a, (SELECT MAX(b) FROM u) FROM t x ORDER BY a, b FOR UPDATE",
         "SELECT a, (SELECT MAX(b) FROM u) , rowid FROM t x ORDER BY a NULLS LAST, b NULLS LAST ",
         "SELECT a, (SELECT MAX(b) FROM u) , ctid::text FROM t x ORDER BY a, b FOR UPDATE"},
        {"SELECT a FROM t, u FOR UPDATE", nullptr, nullptr},
        {"SELECT a FROM t JOIN u ON t.a = u.a FOR UPDATE", nullptr, nullptr},
        {"SELECT DISTINCT a FROM t FOR UPDATE", nullptr, nullptr},
        {"SELECT a FROM t GROUP BY a FOR UPDATE", nullptr, nullptr},
        {"SELECT a FROM (SELECT a FROM t) FOR UPDATE", nullptr, nullptr},
        {"SELECT a FROM t", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const upi::Rewritten sqlite = rewrite_sql(c.in, Dialect::sqlite), pg = rewrite_sql(c.in, Dialect::postgres);
        EXPECT_EQ(sqlite.row_address, c.sqlite != nullptr) << c.in;
        EXPECT_EQ(pg.row_address, c.pg != nullptr) << c.in;
        if (c.sqlite) {
            EXPECT_EQ(sqlite.sql, c.sqlite);
            EXPECT_EQ(pg.sql, c.pg);
            // Without the address, for a table that has none (a view).
            EXPECT_EQ(sqlite.without_address.find("rowid"), std::string::npos) << sqlite.without_address;
            EXPECT_EQ(pg.without_address.find("ctid"), std::string::npos) << pg.without_address;
        }
    }
}

// On SQLite a qualifier that names the logon's user is dropped; others stay, and so does the
// text of literals and quoted names.
TEST(Rewrite, OwnerQualifierOfTheUserIsDroppedOnSqlite) {
    EXPECT_EQ(upi::drop_owner("select a from SCOTT.t, other.u where x = 'scott.t'", "scott"),
              "select a from t, other.u where x = 'scott.t'");
    EXPECT_EQ(upi::drop_owner("insert into scott.t values (scott.seq.nextval)", "SCOTT"),
              "insert into t values (seq.nextval)");
    EXPECT_EQ(upi::drop_owner("select t.scott.x from t", "scott"), "select t.scott.x from t");
    EXPECT_EQ(upi::drop_owner("select 1 from scott", "scott"), "select 1 from scott");
}

TEST(Rewrite, KindsFlagsAndErrors) {
    auto r = rewrite_sql("select a from t for update nowait", Dialect::sqlite);
    EXPECT_EQ(r.kind, upi::StatementKind::query);
    EXPECT_TRUE(r.for_update);
    EXPECT_TRUE(r.nowait);
    EXPECT_EQ(rewrite_sql("  commit work", Dialect::sqlite).kind, upi::StatementKind::commit);
    EXPECT_EQ(rewrite_sql("ROLLBACK", Dialect::sqlite).kind, upi::StatementKind::rollback);
    EXPECT_EQ(rewrite_sql("ROLLBACK TO sp1", Dialect::sqlite).kind, upi::StatementKind::savepoint);
    auto ro = rewrite_sql("set transaction read only", Dialect::postgres);
    EXPECT_EQ(ro.kind, upi::StatementKind::set_transaction);
    EXPECT_TRUE(ro.read_only);
    EXPECT_EQ(rewrite_sql("(SELECT 1 FROM dual)", Dialect::sqlite).kind, upi::StatementKind::query);
    auto lock = rewrite_sql("LOCK TABLE a.b IN EXCLUSIVE MODE", Dialect::sqlite);
    EXPECT_EQ(lock.kind, upi::StatementKind::lock_table);
    EXPECT_EQ(lock.lock_table_name, "a.b");
    EXPECT_TRUE(lock.lock_exclusive);
    EXPECT_FALSE(lock.nowait);
    auto bad = rewrite_sql("LOCK TABLE t IN ODD MODE", Dialect::postgres);
    EXPECT_EQ(bad.error, 1737);
    EXPECT_EQ(bad.error_position, 16);
    EXPECT_EQ(rewrite_sql("LOCK TABLE t IN SHARE", Dialect::postgres).error, 1737);
    EXPECT_EQ(rewrite_sql("LOCK t", Dialect::postgres).error, 900);
}

TEST(Rewrite, PositionsMapBackToTheCallersText) {
    std::string in = "SELECT NVL(a, :x) FROM t WHERE WHERE";
    auto r = rewrite_sql(in, Dialect::postgres);
    size_t target = r.sql.find("WHERE WHERE") + 6;
    EXPECT_EQ(r.original_position(static_cast<int>(target)), static_cast<int>(in.find("WHERE WHERE") + 6));
    EXPECT_EQ(r.original_position(static_cast<int>(r.sql.find("$1"))), static_cast<int>(in.find(":x")));
}

TEST(ConnectString, PartsKindsAndPasswordsKeptOutOfSight) {
    upi::ConnectSpec s;
    std::string m;
    ASSERT_EQ(upi::parse_connect("scott/tiger@sqlite:/tmp/a.db", "", s, m), 0);
    EXPECT_EQ(s.user, "scott");
    EXPECT_EQ(s.password, "tiger");
    EXPECT_EQ(s.kind, upi::ConnectSpec::sqlite);
    EXPECT_EQ(s.target, "/tmp/a.db");
    ASSERT_EQ(upi::parse_connect("scott/tiger@data/reports.DB", "override", s, m), 0);
    EXPECT_EQ(s.password, "override");
    EXPECT_EQ(s.target, "data/reports.DB");
    ASSERT_EQ(upi::parse_connect("scott@postgresql://scott:hidden@localhost/db", "", s, m), 0);
    EXPECT_EQ(s.kind, upi::ConnectSpec::postgres);
    EXPECT_EQ(s.database.find("hidden"), std::string::npos) << s.database;
    ASSERT_EQ(upi::parse_connect("scott@pg:host=h password='a b' dbname=x", "", s, m), 0);
    EXPECT_EQ(s.target, "host=h password='a b' dbname=x");
    EXPECT_EQ(s.database, "pg:host=h password=* dbname=x");
    EXPECT_EQ(upi::parse_connect("scott/tiger@mysql:x", "", s, m), 12154);
    EXPECT_EQ(m.find("tiger"), std::string::npos);
    EXPECT_EQ(upi::parse_connect("sc\tott@x.db", "", s, m), 12154);
}

// A database file named from the current folder is named whole for a run elsewhere; any other
// connect string stays as it is.
TEST(ConnectString, AFileNamedFromHereIsNamedWhole) {
    const std::string here = std::filesystem::current_path().string();
    const struct {
        const char *given;
        std::string whole;
    } cases[] = {
        {"scott/tiger@sqlite:data/a.db", "scott/tiger@sqlite:" + here + "/data/a.db"},
        {"scott/tiger@reports.DB", "scott/tiger@" + here + "/reports.DB"},
        {"scott/tiger@sqlite:/tmp/a.db", "scott/tiger@sqlite:/tmp/a.db"},
        {"scott/tiger@sqlite::memory:", "scott/tiger@sqlite::memory:"},
        {"scott@pg:host=h dbname=x.db", "scott@pg:host=h dbname=x.db"},
        {"scott/tiger", "scott/tiger"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const int length = upi_connect_named_whole(c.given, nullptr, 0);
        ASSERT_EQ(length, static_cast<int>(c.whole.size()));
        std::vector<char> out(static_cast<size_t>(length) + 1, 'x');
        EXPECT_EQ(upi_connect_named_whole(c.given, out.data(), length), length);
        EXPECT_EQ(out[0], 'x');
        ASSERT_EQ(upi_connect_named_whole(c.given, out.data(), length + 1), length);
        EXPECT_EQ(std::string(out.data()), c.whole);
    }
}

}  // namespace

namespace {

bool same_rewrite(const upi::Rewritten &a, const upi::Rewritten &b) {
    if (a.pieces.size() != b.pieces.size()) return false;
    for (size_t i = 0; i < a.pieces.size(); ++i)
        if (a.pieces[i].target != b.pieces[i].target || a.pieces[i].original != b.pieces[i].original ||
            a.pieces[i].verbatim != b.pieces[i].verbatim)
            return false;
    return a.sql == b.sql && a.kind == b.kind && a.bind_names == b.bind_names && a.for_update == b.for_update &&
           a.nowait == b.nowait && a.lock_table_name == b.lock_table_name && a.lock_exclusive == b.lock_exclusive &&
           a.read_only == b.read_only && a.sequences == b.sequences && a.error == b.error &&
           a.error_position == b.error_position;
}

}  // namespace

// A kept rewrite is the rewrite itself, shared by every parse of the same text for the same
// database, apart for the other database, and never mistaken for a text that differs only in
// case, blanks or a placeholder's name.
TEST(KeptRewrite, SharedByTextAndDatabaseAndEqualToAFreshRewrite) {
    const char *texts[] = {
        "SELECT a FROM kept_t WHERE b = :x AND c = :y OR d = :x ORDER BY a DESC",
        "select a from kept_t where b = :x and c = :y or d = :x order by a desc",
        "SELECT a FROM kept_t WHERE b = :z AND c = :y OR d = :z ORDER BY a DESC",
        "SELECT  a FROM kept_t WHERE b = :x AND c = :y OR d = :x ORDER BY a DESC",
        "LOCK TABLE kept_t IN EXCLUSIVE MODE NOWAIT",
        "LOCK TABLE kept_t IN SIDEWAYS MODE",
        "SELECT s.NEXTVAL FROM dual FOR UPDATE NOWAIT",
        "SET TRANSACTION READ ONLY",
    };
    for (Dialect d : {Dialect::sqlite, Dialect::postgres}) {
        std::vector<std::shared_ptr<const upi::Rewritten>> kept;
        for (const char *t : texts) {
            kept.push_back(upi::kept_rewrite(t, d));
            EXPECT_TRUE(same_rewrite(*kept.back(), rewrite_sql(t, d))) << t;
            EXPECT_EQ(upi::kept_rewrite(std::string(t), d), kept.back()) << t;
        }
        for (size_t i = 0; i < kept.size(); ++i)
            for (size_t j = i + 1; j < kept.size(); ++j) EXPECT_NE(kept[i], kept[j]) << texts[i] << " / " << texts[j];
    }
    EXPECT_NE(upi::kept_rewrite(texts[0], Dialect::sqlite)->sql, upi::kept_rewrite(texts[0], Dialect::postgres)->sql);
}

// The store stays bounded: past its limit the oldest text is rewritten afresh, and a text
// longer than a kept one may be is never kept; both still give the right rewrite.
TEST(KeptRewrite, OldestTextGoesPastTheLimitAndLongTextsAreNotKept) {
    const std::string first = "SELECT :a FROM kept_limit_first";
    auto kept = upi::kept_rewrite(first, Dialect::sqlite);
    for (size_t i = 0; i < upi::kKeptRewrites; ++i)
        upi::kept_rewrite("SELECT " + std::to_string(i) + " FROM kept_limit_filler", Dialect::sqlite);
    auto again = upi::kept_rewrite(first, Dialect::sqlite);
    EXPECT_NE(again, kept);
    EXPECT_TRUE(same_rewrite(*again, *kept));
    EXPECT_EQ(upi::kept_rewrite(first, Dialect::sqlite), again);

    std::string long_text = "SELECT NVL(:v, 1) FROM dual WHERE 1 = 1";
    while (long_text.size() <= upi::kKeptRewriteLength) long_text += " AND 1 = 1";
    auto a = upi::kept_rewrite(long_text, Dialect::postgres);
    auto b = upi::kept_rewrite(long_text, Dialect::postgres);
    EXPECT_NE(a, b);
    EXPECT_TRUE(same_rewrite(*a, rewrite_sql(long_text, Dialect::postgres)));
    EXPECT_EQ(a->bind_names, (std::vector<std::string>{"V"}));
}

// The flags that tell the PostgreSQL back end what a statement needs made first.
TEST(Rewrite, FlagsOfWhatAStatementNeedsMade) {
    struct Case { const char *in; bool dictionary; bool kept_dictionary; bool long_types; };
    const Case cases[] = {
        {"SELECT 1 FROM dual", true, false, false},
        {"SELECT 1 FROM sys.dual", true, false, false},
        {"SELECT owner FROM all_objects", true, false, false},
        {"SELECT TO_CHAR(n) FROM t", true, false, false},
        {"SELECT TO_CHAR(n, '999') FROM t", false, false, false},
        {"SELECT TO_DATE(:d) FROM t", true, false, false},
        {"SELECT t.dual FROM t", false, false, false},
        {"CREATE TABLE dual (a LONG, all_tables NUMBER)", false, false, true},
        {"CREATE VIEW v AS SELECT * FROM all_tables", false, true, false},
        {"CREATE OR REPLACE VIEW v AS SELECT * FROM t, all_tables", false, true, false},
        {"ALTER TABLE t ADD (p LONG RAW)", false, false, true},
        {"CREATE FUNCTION f(c upi_long_raw) RETURNS int LANGUAGE sql AS $$ SELECT 1 $$", false, false, true},
    };
    for (const Case &c : cases) {
        auto pg = rewrite_sql(c.in, Dialect::postgres);
        EXPECT_EQ(pg.dictionary, c.dictionary) << c.in;
        EXPECT_EQ(pg.kept_dictionary, c.kept_dictionary) << c.in;
        EXPECT_EQ(pg.long_types, c.long_types) << c.in;
        EXPECT_FALSE(rewrite_sql(c.in, Dialect::sqlite).dictionary) << c.in;
    }
    EXPECT_TRUE(rewrite_sql("ROLLBACK TO SAVEPOINT a", Dialect::postgres).rolls_back);
    EXPECT_FALSE(rewrite_sql("ROLLBACK", Dialect::postgres).rolls_back);
}
