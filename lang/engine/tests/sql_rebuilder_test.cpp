// The SQL text rebuilder: statements rebuilt from trees, checked as text and then prepared
// by PostgreSQL after the database stand-in has turned ":bN" placeholders into its own.
#include "quarro_session.h"

#include "sql_rewrite.h"
#include "postgres_server.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <string>

namespace {

// Builds statement trees by hand, has sql_rebuild turn them into SQL, and compares the exact text,
// the bind and INTO lists, or the check raised. The small helpers compose nodes into conditions,
// lists and whole statements; rebuild() resets the shared builder, runs it and returns either its
// text or "check N", so successes and failures compare as strings. The last test sends the rebuilt
// statements on through upi::rewrite_sql and lets a PostgreSQL server prepare them.
struct Rebuild : ::testing::Test {
    TestSession t;
    runtime_session *s = t.s;
    // Members are initialised in declaration order: the unit needs the session above it, and the
    // TreeBuilder below needs the unit's slot.
    library_unit *u = plicre(s, plislf(s), "SQLUNIT");
    TreeBuilder b{s, u->slot};
    lis_pool cells{};
    sql_builder builder{};

    void SetUp() override
    {
        // The pool must know its heap before lisini, and must be ready before the builder receives
        // it for its bind and INTO lists.
        cells.heap = &u->heap;
        lisini(s, &cells);
        sql_builder_init(s, &builder, &cells);
    }
    void TearDown() override { sql_builder_free(s, &builder); }

    uint32_t column(const char *name, bool quoted = false)
    {
        uint32_t n = b.text_node(164, name);
        // Attribute 3 set to 1 makes the rebuilder write the name in double quotes, as "Mixed
        // Case" below needs.
        if (quoted)
            b.set_value(n, 3, 1);
        return n;
    }
    uint32_t variable(const char *name)
    {
        // Attribute 2 decides how the name is written: pointing to a kind 32 node it becomes a
        // placeholder such as :b1, while a kind 39 node, as for GREATEST below, keeps the name.
        uint32_t n = b.text_node(159, name);
        b.set_node(n, 2, b.text_node(32, name));
        return n;
    }
    uint32_t holder(int32_t kind, const std::vector<uint32_t> &items)
    {
        uint32_t n = b.node(kind);
        b.set_list(n, 4, items);
        return n;
    }
    uint32_t op(const char *name, const std::vector<uint32_t> &args)
    {
        // The operator's name hangs on attribute 8 and its operands on attribute 0; the number of
        // operands helps decide the layout, as the unary minus test shows.
        uint32_t n = b.node(65);
        b.set_node(n, 8, b.text_node(162, name));
        b.set_node(n, 0, holder(56, args));
        return n;
    }
    uint32_t both(uint32_t left, int32_t connective, uint32_t right)
    {
        uint32_t n = b.node(19);
        b.set_node(n, 0, b.node(connective));
        b.set_node(n, 1, left);
        b.set_node(n, 2, right);
        return n;
    }
    uint32_t select(const std::vector<uint32_t> &items, uint32_t table, uint32_t where,
                    const std::vector<uint32_t> &into = {})
    {
        uint32_t te = b.node(176);
        b.set_node(te, 3, holder(56, {table}));
        b.set_node(te, 2, where);
        uint32_t q = b.node(199);
        b.set_node(q, 0, holder(56, items));
        b.set_node(q, 5, te);
        uint32_t stmt = b.node(173);
        b.set_node(stmt, 5, q);
        // Without INTO targets attribute 0 stays unset, instead of pointing to an empty list.
        if (!into.empty())
            b.set_node(stmt, 0, holder(5, into));
        return stmt;
    }
    std::string rebuild(uint32_t node)
    {
        // The reset starts numbering at :b1 again, so the counts and lists read after a call
        // describe only the last statement rebuilt.
        sql_builder_reset(&builder);
        int32_t check = check_of(s, [&] { sql_rebuild(s, &builder, node); });
        return check ? "check " + std::to_string(check) : std::string(builder.text);
    }
};

TEST_F(Rebuild, SelectBindsInOrderAndDoublesQuotes)
{
    uint32_t id = variable("V_ID"), target = variable("V_NAME");
    uint32_t where = both(op("=", {column("EMPNO"), id}), 11, op("=", {column("ENAME"), b.text_node(137, "O'Brien")}));
    uint32_t stmt = select({column("ENAME")}, column("EMP"), where, {target});
    // The runs of blanks belong to the expected text. V_ID becomes :b1, the literal stays in the
    // text with its quote doubled, and V_NAME goes only to the INTO list.
    EXPECT_EQ(rebuild(stmt), "SELECT ENAME    FROM EMP   WHERE EMPNO  = :b1  AND ENAME  = 'O''Brien'  ");
    EXPECT_EQ(builder.bind_count, 1);
    EXPECT_EQ(lisfst(s, builder.binds), id);
    EXPECT_EQ(builder.into_count, 1);
    EXPECT_EQ(lisfst(s, builder.intos), target);
    EXPECT_EQ(builder.select_count, 1);
}

TEST_F(Rebuild, OperatorAndLockModeTexts)
{
    uint32_t v = variable("V");
    uint32_t del = b.node(203);
    b.set_node(del, 8, column("EMP"));
    b.set_node(del, 4, op("NOT_LIKE", {column("ENAME"), v}));
    EXPECT_EQ(rebuild(del), "DELETE FROM EMP  WHERE ENAME  NOT LIKE :b1 ");

    const char *modes[] = {"ROW SHARE ", "ROW EXCLUSIVE ", "SHARE UPDATE ", "SHARE ", "SHARE ROW EXCLUSIVE ",
                           "EXCLUSIVE "};
    for (uint32_t value = 1; value <= 12; ++value) {
        uint32_t lock = holder(225, {column("EMP")});
        b.set_value(lock, 3, value);
        // Six modes repeat, the second round with NOWAIT: value 8 gives index 7 % 6 = 1, ROW
        // EXCLUSIVE, and 7 >= 6 adds NOWAIT, while value 6 gives EXCLUSIVE without it.
        std::string expected = std::string("LOCK TABLE EMP  IN ") + modes[(value - 1) % 6] + "MODE " +
                               (value - 1 >= 6 ? "NOWAIT " : "");
        EXPECT_EQ(rebuild(lock), expected) << value;
    }
    uint32_t commit = b.node(218);
    // For kind 218 the value in attribute 3 selects the statement; one without a text, such as 5,
    // ends in check 25213.
    b.set_value(commit, 3, 228);
    EXPECT_EQ(rebuild(commit), "COMMIT");
    b.set_value(commit, 3, 2);
    EXPECT_EQ(rebuild(commit), "SET TRANSACTION READ ONLY");
    b.set_value(commit, 3, 5);
    EXPECT_EQ(rebuild(commit), "check 25213");

    uint32_t isnull = op("IS NULL", {column("COMM")});
    EXPECT_EQ(rebuild(isnull), "COMM  IS NULL ");
    // With one operand the minus is written in front, whereas IS NULL above follows its operand.
    uint32_t negate = op("-", {column("SAL")});
    EXPECT_EQ(rebuild(negate), "- SAL  ");
}

TEST_F(Rebuild, ShapesOutsideTheRulesEndInTheirChecks)
{
    EXPECT_EQ(rebuild(both(column("A"), 5, column("B"))), "check 25203");
    EXPECT_EQ(rebuild(b.node(213)), "check 25212");
    EXPECT_EQ(rebuild(b.node(230)), "check 25212");
    uint32_t set_op = b.node(198);
    b.set_value(set_op, 3, 9);
    EXPECT_EQ(rebuild(set_op), "check 25209");
    EXPECT_EQ(rebuild(op("LIKE", {column("A"), column("B"), column("C"), column("D")})), "check 25206");
    builder.mode = SQL_SCHEMA;
    // sql_bind is called directly because this case depends on the mode set by hand just above.
    EXPECT_EQ(check_of(s, [&] { sql_bind(s, &builder, variable("V")); }), 25201);
    builder.mode = SQL_EXPRESSION;
    builder.bind_count = 9999999;
    EXPECT_EQ(check_of(s, [&] { sql_bind(s, &builder, variable("V")); }), 25202);
    uint32_t cursor = b.node(204);
    b.set_node(cursor, 8, variable("C1"));
    sql_builder_reset(&builder);
    // The count is set after the reset and sql_rebuild is called directly, since rebuild() would
    // reset the builder again and lose the 999.
    builder.bind_count = 999;
    EXPECT_EQ(check_of(s, [&] { sql_rebuild(s, &builder, cursor); }), 25210);
}

TEST_F(Rebuild, RebuiltStatementsArePreparedByPostgres)
{
    const char *conninfo = test_postgres();
    ASSERT_NE(conninfo, nullptr);
    PGconn *db = PQconnectdb(conninfo);
    ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
    // A temporary table is visible only to the connection that made it, so every PREPARE and LOCK
    // below has to use this same db.
    PQclear(PQexec(db, "CREATE TEMP TABLE EMP (EMPNO int, ENAME text, SAL numeric, DEPTNO int, COMM numeric, "
                       "\"Mixed Case\" text)"));

    std::vector<uint32_t> statements;
    uint32_t greatest = b.node(65);
    uint32_t name = b.text_node(159, "GREATEST");
    b.set_node(name, 2, b.text_node(39, "GREATEST"));  // a built-in: written by name, never bound
    b.set_node(greatest, 8, name);
    b.set_node(greatest, 0, holder(56, {column("SAL"), variable("V_FLOOR")}));
    statements.push_back(select({greatest, column("Mixed Case", true)}, column("EMP"),
                                op("=", {column("ENAME"), b.text_node(137, "it's")})));
    uint32_t update = b.node(208);
    b.set_node(update, 8, column("EMP"));
    uint32_t assign = b.node(210);
    b.set_node(assign, 8, column("SAL"));
    b.set_node(assign, 5, variable("V_SAL"));
    // The assigned value sits on attribute 5 and its column on attribute 8; the WHERE condition of
    // the update is on attribute 4 of the statement itself, not inside a table expression as in
    // select().
    b.set_node(update, 0, holder(209, {assign}));
    b.set_node(update, 4, op("=", {column("DEPTNO"), variable("V_DEPT")}));
    statements.push_back(update);
    uint32_t insert = b.node(205);
    b.set_node(insert, 8, column("EMP"));
    b.set_node(insert, 2, holder(56, {column("EMPNO"), column("ENAME")}));
    b.set_node(insert, 5, holder(5, {variable("V_NO"), b.text_node(137, "a 'quoted' name")}));
    statements.push_back(insert);
    uint32_t del = b.node(203);
    b.set_node(del, 8, column("EMP"));
    b.set_node(del, 4, both(op("NOT_LIKE", {column("ENAME"), variable("V_PATTERN")}), 104,
                            op("IS NOT NULL", {column("COMM")})));
    statements.push_back(del);

    int n = 0;
    for (uint32_t stmt : statements) {
        std::string sql = rebuild(stmt);
        // A raised check comes back as text starting with "check", so it is stopped here before it
        // could be rewritten and prepared as SQL.
        ASSERT_EQ(sql.rfind("check", 0), std::string::npos) << sql;
        upi::Rewritten target = upi::rewrite_sql(sql, upi::Dialect::postgres);
        ASSERT_EQ(target.error, 0) << sql;
        // bind_count still belongs to this statement, because no other rebuild has run since.
        EXPECT_EQ(target.bind_names.size(), static_cast<size_t>(builder.bind_count)) << sql;
        // Each statement gets its own name, q0, q1 and so on, because a session refuses a second
        // PREPARE under a name still in use.
        std::string prepared = "PREPARE q" + std::to_string(n++) + " AS " + target.sql;
        PGresult *r = PQexec(db, prepared.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << prepared << "\n" << PQerrorMessage(db);
        PQclear(r);
    }
    // Position 7 is the first character after "SELECT ". V_FLOOR is :b1 again although other
    // statements were rebuilt in between.
    EXPECT_EQ(rebuild(statements[0]).find("GREATEST(SAL ,:b1)"), 7u);
    EXPECT_NE(rebuild(statements[0]).find("\"Mixed Case\""), std::string::npos);
    EXPECT_EQ(rebuild(statements[2]), "INSERT INTO EMP ( EMPNO ,ENAME  )  VALUES ( :b1,'a ''quoted'' name'  )");

    // The lock modes PostgreSQL shares with the rebuilder run as written, NOWAIT included.
    for (uint32_t value : {1u, 2u, 4u, 5u, 6u, 7u, 8u, 12u}) {
        // Values 3 and 9 are absent because both give SHARE UPDATE, which is not a PostgreSQL lock
        // mode.
        uint32_t lock = holder(225, {column("EMP")});
        b.set_value(lock, 3, value);
        std::string sql = rebuild(lock);
        // PostgreSQL allows LOCK TABLE only inside a transaction block. The ROLLBACK drops the
        // lock and also ends a failed transaction, so each value starts afresh.
        PQclear(PQexec(db, "BEGIN"));
        PGresult *r = PQexec(db, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << "\n" << PQerrorMessage(db);
        PQclear(r);
        PQclear(PQexec(db, "ROLLBACK"));
    }
    PQfinish(db);
}

}  // namespace
