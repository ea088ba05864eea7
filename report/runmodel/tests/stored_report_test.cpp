// A report stored in the definition tables the way an installation keeps it (rows written
// by SQL, the query texts as long values of the store) is read back into its definition
// view, checked and built into its run-time model, with each query's statement opened on
// the same database. The child query's rows fetched through the model are compared with the
// rows of the text the database itself received and logged, run by psql or sqlite3.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ca_plist.h"
#include "core.h"
#include "db_fixture.h"
#include "definition.h"
#include "run_command.h"
#include "runmodel_fixture.h"
#include "store_access.h"
#include "ut_context.h"
#include "query_session.h"
#include "k25_messages.h"

namespace {

constexpr uint32_t kModid = 41;

// The codes and argument texts of the context's error stack, newest last.
std::string errors(ca_context *c)
{
    std::string out;
    for (int32_t i = 0; i < caxernerrors(c); i++) {
        ca_error_entry *e = caxerget(c, i);
        out += std::to_string(e->code);
        for (int32_t k = 0; k < e->nparams; k++)
            out += std::string("|") + e->params[k];
        out += "\n";
    }
    return out;
}

// Runs one statement on a logon of the query manager; 0 or the database's code.
int qmexec(upi_logon_area *lda, const std::string &text)
{
    int cursor = 0;
    if (int r = upiopn(lda, &cursor, -1))
        return r;
    int r = upiosq(lda, cursor, text.c_str(), -1);
    if (!r)
        r = upiexe(lda, cursor);
    upicls(lda, cursor);
    return r;
}

using QueryManager = rtm_query_session;

// A fetched value as text: numbers in their default text form.
std::string value_text(const ros_column *col)
{
    if (col->indicator != 0)
        return "";
    if (col->type == ROS_TYPE_NUMBER) {
        char buffer[100];
        int k = core_number_to_text(static_cast<const uint8_t *>(col->value), col->value_length, buffer);
        return std::string(buffer + 100 - k, static_cast<size_t>(k));
    }
    const char *v = static_cast<const char *>(col->value);
    return std::string(v, strnlen(v, col->value_length));
}

class StoredReport : public DbTest {
protected:
    ModelRun run;
    StoreAccess *store = nullptr;
    Session setup;

    void SetUp() override
    {
        DbTest::SetUp();
        store = store_open(connect());
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(setup.logon(connect()), 0) << setup.error();
        ASSERT_TRUE(store_install(store, [&](const std::string &text) { sql(text); }));
        sql("commit");
    }
    void TearDown() override
    {
        if (store) {
            EXPECT_TRUE(store_close(store));
        }
        DbTest::TearDown();
    }
    void sql(const std::string &text) { setup.exec(text); }

    // One row of a definition table for the module.
    void row(const std::string &table, const std::string &columns, const std::string &values)
    {
        sql("insert into " + table + " (" + columns + ", OWNER, MODID) values (" + values + ", '" + user() + "', " +
            std::to_string(kModid) + ")");
        // The store writes long values on its own connection, which SQLite lets wait for none.
        sql("commit");
    }
    // A query whose text is a long value of the store.
    void query(uint32_t id, const std::string &name, const std::string &text)
    {
        const int32_t lfid = store_long_text(store, kModid, text);
        ASSERT_GT(lfid, 0);
        row("GUQ2_QUERY", "ITEMID, NAME, QUERYLFID", std::to_string(id) + ", '" + name + "', " + std::to_string(lfid));
    }
    void element(uint32_t id, uint32_t query, int order, const std::string &expr)
    {
        row("GUQ2_ELEMENT", "ITEMID, EXPR, SEL_ORDER, QUERYID",
            std::to_string(id) + ", '" + expr + "', " + std::to_string(order) + ", " + std::to_string(query));
    }
    void group(uint32_t id, const std::string &name, uint32_t query, uint32_t parent, int x)
    {
        row("GUQ2_GROUP", "ITEMID, NAME, QUERY_ID, PARENT_ID, X, Y",
            std::to_string(id) + ", '" + name + "', " + std::to_string(query) + ", " + std::to_string(parent) + ", " +
                std::to_string(x) + ", 0");
    }
    void column(uint32_t id, const std::string &name, uint32_t group, uint32_t element, int type, int width, int flags)
    {
        row("GUQ2_COLUMN", "ITEMID, NAME, GROUP_ID, SOURCE, SOURCE_ID, DATA_TYPE, WIDTH, FLAGS, FILE_TYPE, DISP_ORDER",
            std::to_string(id) + ", '" + name + "', " + std::to_string(group) + ", 0, " + std::to_string(element) + ", " +
                std::to_string(type) + ", " + std::to_string(width) + ", " + std::to_string(flags) + ", 1, " +
                std::to_string(id));
    }

    // Departments, and employees broken by job and then by department number descending,
    // linked to their department.
    void store_report(const std::string &dept, const std::string &emp)
    {
        query(10, "Q_DEPT", "select DEPTNO, DNAME from " + dept);
        element(11, 10, 1, "DEPTNO");
        element(12, 10, 2, "DNAME");
        group(13, "G_DEPT", 10, 0, 0);
        column(14, "DEPTNO", 13, 11, 1, 10, 0);
        column(15, "DNAME", 13, 12, 0, 14, 0);
        query(20, "Q_EMP", "select DEPTNO, JOB, ENAME from " + emp);
        element(21, 20, 1, "DEPTNO");
        element(22, 20, 2, "JOB");
        element(23, 20, 3, "ENAME");
        group(24, "G_JOB", 20, 0, 50);
        column(25, "JOB", 24, 22, 0, 9, 1);
        group(26, "G_DNO", 20, 24, 50);
        column(27, "EMP_DEPTNO", 26, 21, 1, 10, 3);
        group(28, "G_ENAME", 20, 26, 50);
        column(29, "ENAME", 28, 23, 0, 10, 0);
        row("GUQ2_LINK", "ITEMID, PARENT_ID, P_COLUMN, CHILD_ID, C_COLUMN, CLAUSE, OPERATOR", "30, 13, 14, 26, 27, 1, 2");
        row("GUQ2_LAYOUT", "ITEMID, UNITS, PAGE_WID, PAGE_HGT, BODY_WID, BODY_HGT, PRINT_WID, PRINT_HGT, X_PANELS, Y_PANELS",
            "2, 1, 69632, 90112, 61440, 81920, 69632, 90112, 1, 1");
        row("GUQ2_DATA_MODEL", "ITEMID, DECURREF_ID", "3, 100");
        row("GUQ2_FIELD", "ITEMID, NAME, SOURCE_ID, X, Y, WD, HT, DISP_ORDER", "40, 'F_ENAME', 29, 0, 0, 8192, 1024, 1");
        sql("commit");
    }
};

TEST_P(StoredReport, ReadBackBuiltAndItsChildQueryReturnsTheRowsTheDatabaseLogged)
{
    const std::string suffix = std::to_string(getpid());
    const std::string dept = "dept_" + suffix, emp = "emp_" + suffix;
    sql("create table " + dept + " (DEPTNO NUMBER(2), DNAME VARCHAR2(14))");
    sql("create table " + emp + " (DEPTNO NUMBER(2), JOB VARCHAR2(9), ENAME VARCHAR2(10))");
    for (const char *v : {"10, 'ACCOUNTING'", "20, 'RESEARCH'"})
        sql("insert into " + dept + " values (" + v + ")");
    for (const char *v : {"20, 'CLERK', 'SMITH'", "20, 'ANALYST', 'SCOTT'", "10, 'CLERK', 'MILLER'",
                          "20, 'MANAGER', 'JONES'", "30, 'CLERK', 'JAMES'"})
        sql("insert into " + emp + " values (" + v + ")");
    sql("commit");
    store_report(dept, emp);

    rtm_definition def;
    ASSERT_EQ(store_read(run.rc, store, user().c_str(), kModid, def), 0) << run.messages();
    ASSERT_EQ(def.queries, (std::vector<uint32_t>{10, 20}));
    EXPECT_EQ(def.find(20)->groups, (std::vector<uint32_t>{24, 26, 28}));
    EXPECT_EQ(def.find(20)->t("QUERY_TEXT"), "select DEPTNO, JOB, ENAME from " + emp);
    EXPECT_EQ(def.layout.page_wid, 69632);
    EXPECT_EQ(def.fields, (std::vector<uint32_t>{40}));

    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect())) << errors(qm.c);
    if (GetParam() == Kind::postgres) {
        ASSERT_EQ(qmexec(qm.logon_area, "SET log_statement = 'all'"), 0);
    }
    rtm_build_settings settings;
    settings.session = qm.session;
    settings.context = qm.c;
    settings.memory = &qm.memory;
    settings.logon = qm.logon_area;
    settings.parameters = qm.values;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, def, settings, model), 0) << run.shown() << errors(qm.c);
    EXPECT_EQ(model->statement_texts.at("Q_EMP").order_by, "2 ASC,1 DESC");
    EXPECT_EQ(model->statement_texts.at("Q_EMP").conditions, (std::vector<std::string>{"DEPTNO = :DEPTNO"}));
    EXPECT_EQ(model->statement_texts.at("Q_DEPT").order_by, "");
    rtm_query *qd = model->query_by_id.at(10), *qe = model->query_by_id.at(20);
    ASSERT_NE(qd->statement, nullptr);
    ASSERT_NE(qe->statement, nullptr);
    const std::string executed = qe->statement->description->executed;
    EXPECT_EQ(executed, "select DEPTNO, JOB, ENAME from " + emp + "  WHERE ( :DEPTNO = DEPTNO)  ORDER BY 2 ASC,1 DESC");

    // The engine's fetch loop in small: each department row, then the employees its
    // DEPTNO selects through the child's bind variable.
    std::vector<std::string> departments;
    std::string children;
    ASSERT_EQ(rosbnd(qm.session, qd->statement), 0u) << errors(qm.c);
    for (;;) {
        int32_t r = 0;
        ASSERT_EQ(rosnxt(qm.session, qd->statement, &r), 0u) << errors(qm.c);
        if (r < 0)
            break;
        departments.push_back(value_text(qd->statement->description->columns[0]));
        ASSERT_EQ(rosbnd(qm.session, qe->statement), 0u) << errors(qm.c);
        for (;;) {
            int32_t e = 0;
            ASSERT_EQ(rosnxt(qm.session, qe->statement, &e), 0u) << errors(qm.c);
            if (e < 0)
                break;
            const ros_description *dsc = qe->statement->description;
            for (uint16_t i = 0; i < dsc->select_count; ++i)
                children += (i ? "|" : "") + value_text(dsc->columns[i]);
            children += "\n";
        }
    }
    EXPECT_EQ(departments, (std::vector<std::string>{"10", "20"}));
    EXPECT_EQ(children, "10|CLERK|MILLER\n20|ANALYST|SCOTT\n20|CLERK|SMITH\n20|MANAGER|JONES\n");

    std::string theirs;
    if (GetParam() == Kind::sqlite) {
        for (const std::string &d : departments) {
            const std::string text = std::regex_replace(executed, std::regex(":DEPTNO"), d);
            theirs += run_command("sqlite3 -separator '|' '" + database_.substr(7) + "' \"" + text + "\"");
        }
    } else {
        // The text the server received, from its own log: the statement under its cursor,
        // with the bind variable as the server's parameter.
        const std::string psql = "psql -X -q -A -t -F '|' \"" + base_ + " dbname=" + pgdb_ + "\" ";
        const std::string dir = setup.one("select setting from pg_settings where name = 'data_directory'");
        const std::string log = run_command(psql + "-c \"select pg_read_file('" + dir + "/../server.log')\"");
        std::string last;
        const std::regex declare("DECLARE \\S+ NO SCROLL CURSOR WITH HOLD FOR (SELECT[^\\n]*" + emp + "[^\\n]*)",
                                 std::regex::icase);
        for (auto it = std::sregex_iterator(log.begin(), log.end(), declare); it != std::sregex_iterator(); ++it)
            last = (*it)[1];
        ASSERT_FALSE(last.empty()) << "no statement of " << emp << " in the server log";
        EXPECT_NE(last.find("ORDER BY 2 ASC,1 DESC"), std::string::npos) << last;
        std::string script = "PREPARE logged AS " + last + ";";
        for (const std::string &d : departments)
            script += " EXECUTE logged(" + d + ");";
        // The server's parameter marker must reach psql as written, not as a shell variable.
        theirs = run_command(psql + "-c \"" + std::regex_replace(script, std::regex("\\$"), "\\$") + "\"");
    }
    EXPECT_EQ(children, theirs);
}

// With the readonly option the run's connection holds a read-only transaction between the
// run's start and end: the database refuses a write inside it and takes one after it. Without
// the option nothing changes; without a connection the transaction cannot be set up.
TEST_P(StoredReport, ReadOnlyRunRefusesWritesUntilItEnds)
{
    const std::string table = "ro_" + std::to_string(getpid());
    sql("create table " + table + " (N NUMBER(4))");
    sql("commit");
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect())) << errors(qm.c);
    run_options options{};
    run.rc->options = &options;
    run.rc->database = qm.logon_area;
    const std::string insert = "insert into " + table + " values (1)";

    EXPECT_EQ(dbx_set_read_only_transaction(run.rc, 1), 0);
    EXPECT_EQ(qmexec(qm.logon_area, insert), 0) << "no readonly option";
    ASSERT_EQ(qmexec(qm.logon_area, "commit"), 0);

    options.readonly = 1;
    ASSERT_EQ(dbx_set_read_only_transaction(run.rc, 1), 0) << run.shown();
    EXPECT_NE(qmexec(qm.logon_area, insert), 0) << "inside the read-only transaction";
    EXPECT_EQ(qmexec(qm.logon_area, "select N from " + table), 0);
    qmexec(qm.logon_area, "rollback");
    ASSERT_EQ(dbx_set_read_only_transaction(run.rc, 1), 0) << run.shown();
    ASSERT_EQ(dbx_set_read_only_transaction(run.rc, 0), 0) << run.shown();
    EXPECT_EQ(qmexec(qm.logon_area, insert), 0) << "after the run";
    ASSERT_EQ(qmexec(qm.logon_area, "commit"), 0);

    run.rc->database = nullptr;
    EXPECT_EQ(dbx_set_read_only_transaction(run.rc, 1), K25_READ_ONLY_TRANSACTION_OF_RUN_COULD);
    EXPECT_EQ(run.shown(), "KVX-1318: The read-only transaction of the run could not be set up.");
    run.rc->options = nullptr;
    sql("drop table " + table);
    sql("commit");
}

INSTANTIATE_TEST_SUITE_P(Databases, StoredReport, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
