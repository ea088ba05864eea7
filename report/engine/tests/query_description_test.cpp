// Query description on both databases: the server's description of the select list and the
// table columns each item comes from, checked against the databases' own catalogues
// (information_schema.columns, pragma table_info).
#include <gtest/gtest.h>

#include <cctype>

#include "db.h"
#include "db_fixture.h"
#include "query_description.h"
#include "run_command.h"

namespace {

// Fixture run once per database kind. SetUp logs a session on, creates the emp and dept tables and
// makes a run context; the tests then pass query text through scan and compare the source names it
// reports, such as "emp.ENAME", with literals or with what catalogue reads by way of the
// database's command-line client.
class QueryDescription : public DbTest {
protected:
    Session db;
    // Null until the last step of SetUp. GoogleTest runs TearDown even when an ASSERT in SetUp has
    // failed, so the destroy calls there can be handed null.
    run_context *rc = nullptr;
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
        db.exec("CREATE TABLE emp (ename varchar(20), sal numeric(7,2), deptno integer)");
        db.exec("CREATE TABLE dept (deptno integer, dname varchar(14))");
        ASSERT_EQ(upicom(&db.lda), 0);
        rc = run_context_create(1);
    }
    void TearDown() override
    {
        // Takes the run context as its argument, so it has to come before the context itself is
        // destroyed.
        qro_bridge_destroy(rc);
        run_context_destroy(rc);
        DbTest::TearDown();
    }
    // The columns of a table in their order, as the database's own catalogue lists them (the
    // call interface describes names in upper case).
    std::vector<std::string> catalogue(const std::string &table)
    {
        std::string out;
        if (GetParam() == Kind::sqlite)
            out = run_command("sqlite3 -batch '" + (dir_ / "test.db").string() + "' \"SELECT name FROM pragma_table_info('" +
                              table + "')\"");
        else
            out = run_command("psql '" + base_ + " dbname=" + pgdb_ +
                              "' -At -c \"SELECT column_name FROM information_schema.columns WHERE table_name = '" +
                              table + "' ORDER BY ordinal_position\"");
        std::vector<std::string> names;
        size_t start = 0;
        // Only text ended by a newline counts as a column, so empty output gives an empty list.
        // For table emp the line "ename" becomes "emp.ENAME": the column is upper-cased, the table
        // name stays as passed.
        for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        {
            std::string column = out.substr(start, end - start);
            // toupper is undefined for negative values other than EOF, hence the cast through
            // unsigned char.
            for (char &c : column)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            names.push_back(table + "." + column);
        }
        return names;
    }
    uint32_t scan(const std::string &text, std::unique_ptr<qexec_description> *d)
    {
        return qexec_scan_query_text(rc, text.c_str(), &db.lda, d);
    }
};

TEST_P(QueryDescription, StarItemsComeFromTheTablesColumns)
{
    std::unique_ptr<qexec_description> d;
    ASSERT_EQ(scan("select * from emp", &d), 0u) << caxercode(rc->ca);
    ASSERT_EQ(d->items.size(), 3u);
    std::vector<std::string> sources;
    for (const qexec_item &i : d->items) {
        // Stops the test before sources[0] is read from an empty list.
        ASSERT_EQ(i.sources.size(), 1u);
        sources.push_back(i.sources[0]);
    }
    EXPECT_EQ(sources, catalogue("emp"));
    // The star expands in place and aliases resolve to table names: dept's two columns come first,
    // then emp.ENAME.
    ASSERT_EQ(scan("select d.*, e.ename from emp e, dept d", &d), 0u);
    std::vector<std::string> expected = catalogue("dept");
    expected.push_back("emp.ENAME");
    sources.clear();
    for (const qexec_item &i : d->items)
        sources.push_back(i.sources.at(0));
    EXPECT_EQ(sources, expected);
}

TEST_P(QueryDescription, UnionItemsHaveOneSourcePerBranch)
{
    std::unique_ptr<qexec_description> d;
    ASSERT_EQ(scan("select ename, deptno from emp union select dname, deptno from dept", &d), 0u)
        << caxercode(rc->ca);
    ASSERT_EQ(d->items.size(), 2u);
    // Sources follow the order of the branches, and items pair up by position although their names
    // differ (ename with dname).
    EXPECT_EQ(d->items[0].sources, (std::vector<std::string>{"emp.ENAME", "dept.DNAME"}));
    EXPECT_EQ(d->items[1].sources, (std::vector<std::string>{"emp.DEPTNO", "dept.DEPTNO"}));
    // Parentheses before SELECT pass the checks (SQLite itself refuses them around a query).
    if (GetParam() == Kind::postgres) {
        ASSERT_EQ(scan("(select ename from emp)", &d), 0u);
        EXPECT_EQ(d->items[0].sources, (std::vector<std::string>{"emp.ENAME"}));
    }
    // An expression has no table column; it keeps its own text.
    ASSERT_EQ(scan("select sal * 2 doubled, ename from emp", &d), 0u);
    // Item 1 is the plain column after the expression, so the expression must still occupy item 0.
    EXPECT_EQ(d->items[1].sources, (std::vector<std::string>{"emp.ENAME"}));
}

TEST_P(QueryDescription, RefusesWhatIsNotAPlainQuery)
{
    std::unique_ptr<qexec_description> d;
    struct { const char *text; uint32_t code; } cases[] = {
        {"select ename into :x from emp", 301},
        {"select ename from emp for update", 307},
        {"delete from emp", 303},
        {"select 'open from emp", 492},
    };
    for (auto c : cases) {
        EXPECT_EQ(scan(c.text, &d), c.code) << c.text;
        EXPECT_EQ(d, nullptr);
        // Clears the error so that it does not carry over into the next case.
        caxerclear(rc->ca);
    }
    // Well-formed text, but SetUp creates no such table; the code is both returned and left in the
    // context's error area.
    EXPECT_EQ(scan("select nothing from nowhere", &d), 300u);
    EXPECT_EQ(caxercode(rc->ca), 300u);
}

// Needs no database, so it stands outside the fixture and owns its context.
TEST(QueryDescriptionTypes, ClientCodesMapToValueKinds)
{
    run_context *rc = run_context_create(1);
    struct { int32_t code, kind; } cases[] = {{1, 0}, {96, 0}, {2, 1}, {12, 2}, {8, 4}, {23, 5}, {24, 6}, {11, 9}, {106, 10}};
    for (auto c : cases) {
        // No expected kind is -1, so a call that leaves the output unset fails the comparison.
        int32_t kind = -1;
        dbx_map_column_type(rc, c.code, &kind);
        EXPECT_EQ(kind, c.kind) << c.code;
    }
    run_context_destroy(rc);
}

INSTANTIATE_TEST_SUITE_P(Databases, QueryDescription, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

} // namespace
