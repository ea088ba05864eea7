// A master-detail report walked through the engine on SQLite and PostgreSQL: departments,
// and under each its employees broken by job through a linked query. The records and
// breaks the walk gives equal the database's own ORDER BY over the join, the summaries per
// job, per department and for the report equal its GROUP BY aggregates, the child query runs
// once per department and a second walk runs no statement at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <tuple>

#include "bridge.h"
#include "core.h"
#include "engine_db_fixture.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "ut_context.h"

namespace {

// The value scaled by 10^10 and rounded to whole units, for comparing long fractions.
std::string scaled(const std::string &text)
{
    uint8_t v[CORE_NUMBER_SIZE], f[CORE_NUMBER_SIZE], p[CORE_NUMBER_SIZE], r[CORE_NUMBER_SIZE];
    size_t n = 0, fn = 0, pn = 0, rn = 0, used = 0;
    if (text.empty() || text == "<null>")
        return "";
    if (core_text_to_number(text.data(), text.size(), v, &n, &used) ||
        core_text_to_number("10000000000", 11, f, &fn, &used) || core_number_multiply(v, n, f, fn, p, &pn) ||
        core_number_round(p, pn, r, &rn))
        return "bad:" + text;
    char buffer[100];
    const int k = core_number_to_text(r, rn, buffer);
    return std::string(buffer + 100 - k, static_cast<size_t>(k));
}

// The first n significant digits and the decimal exponent: values computed to 38 digits agree
// with the server's exact ones that far.
std::string significant(const std::string &text, size_t n)
{
    const std::string c = canonical(text);
    if (c.empty() || c.find('E') != std::string::npos)
        return c;
    std::string sign = c[0] == '-' ? "-" : "", digits;
    const std::string body = sign.empty() ? c : c.substr(1);
    const size_t point = body.find('.') == std::string::npos ? body.size() : body.find('.');
    long exponent = 0;
    bool started = false;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '.')
            continue;
        if (!started && body[i] == '0')
            continue;
        if (!started)
            exponent = static_cast<long>(point) - static_cast<long>(i < point ? i + 1 : i);
        started = true;
        digits += body[i];
    }
    if (digits.empty())
        return "0";
    if (digits.size() > n)
        digits.resize(n);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return sign + digits + "e" + std::to_string(exponent);
}

class MasterDetail : public EngineDbTest {
protected:
    std::string dept, emp;

    void SetUp() override
    {
        EngineDbTest::SetUp();
        const std::string suffix = std::to_string(getpid());
        dept = "edept_" + suffix;
        emp = "eemp_" + suffix;
        db.exec("create table " + dept + " (DEPTNO NUMBER(4), DNAME VARCHAR2(14))");
        db.exec("create table " + emp + " (DEPTNO NUMBER(4), JOB VARCHAR2(9), ENAME VARCHAR2(10), SAL NUMBER(8,2), "
                "BONUS NUMBER(8,2))");
        for (const char *v : {"10, 'ACCOUNTING'", "20, 'RESEARCH'", "30, 'SALES'", "40, 'OPERATIONS'"})
            db.exec("insert into " + dept + " values (" + v + ")");
        const char *jobs[] = {"CLERK", "ANALYST", "MANAGER", "SALESMAN"};
        for (int i = 0; i < 30; ++i) {
            const int deptno = i % 3 == 0 ? 10 : i % 3 == 1 ? 20 : 30;
            const std::string sal = std::to_string(800 + (i * 137) % 2500) + "." + std::to_string(10 + i * 7 % 89);
            const std::string bonus = i % 4 == 0 ? "null" : std::to_string(i * 11 % 300) + ".25";
            db.exec("insert into " + emp + " values (" + std::to_string(deptno) + ", '" + jobs[(i * 7) % 4] + "', 'E" +
                    std::to_string(100 + i) + "', " + sal + ", " + bonus + ")");
        }
        db.exec("commit");
    }
};

struct Report {
    Definition d;
    uint32_t sal_id = 0, bonus_id = 0, emp_id = 0, page_pay_id = 0;
    Report(const std::string &dept, const std::string &emp)
    {
        rtm_defobj &qd = d.query("Q_DEPT", "select deptno, dname from " + dept + " order by deptno", {"deptno", "dname"});
        rtm_defobj &gd = d.group(qd, "G_DEPT");
        rtm_defobj &deptno = d.column(gd, "deptno", 1, 4);
        d.column(gd, "dname", 0, 14);
        rtm_defobj &qe = d.query("Q_EMP", "select deptno, job, ename, sal, bonus from " + emp,
                                 {"deptno", "job", "ename", "sal", "bonus"});
        rtm_defobj &gj = d.group(qe, "G_JOB");
        d.column(gj, "job", 0, 9, true);
        rtm_defobj &ge = d.group(qe, "G_EMP");
        rtm_defobj &edept = d.column(ge, "deptno", 1, 4);
        d.column(ge, "ename", 0, 10);
        rtm_defobj &sal = d.column(ge, "sal", 1, 10);
        sal.num["DEREF_ID"] = 11;
        sal_id = sal.item_id;
        rtm_defobj &bonus = d.column(ge, "bonus", 1, 10);
        bonus.num["DEREF_ID"] = 12;
        bonus_id = bonus.item_id;
        // CF_PAY: :sal + nvl(:bonus, 0), run through the formula seam below.
        const uint32_t unit = d.unit("CF_PAYFORMULA", {11, 12}).item_id;
        const uint32_t pay = d.formula(*d.def.find(ge.item_id), "CF_PAY", unit, 13).item_id;
        d.link(gd, deptno, ge, edept);
        rtm_defobj *gdp = d.def.find(gd.item_id), *gjp = d.def.find(gj.item_id);
        d.summary(gjp, "CS_JOB_SAL", sal_id, 1, gjp->item_id);
        d.summary(gjp, "CS_JOB_COUNT", sal_id, 6, gjp->item_id);
        d.summary(gdp, "CS_DEPT_SAL", sal_id, 1, gdp->item_id);
        d.summary(gdp, "CS_DEPT_BONUS", bonus_id, 1, gdp->item_id);
        d.summary(gdp, "CS_DEPT_BONUSES", bonus_id, 6, gdp->item_id);
        d.summary(gdp, "CS_DEPT_MIN", sal_id, 4, gdp->item_id);
        d.summary(gdp, "CS_DEPT_MAX", sal_id, 5, gdp->item_id);
        d.summary(gdp, "CS_DEPT_AVG", sal_id, 2, gdp->item_id);
        d.summary(gdp, "CS_DEPT_VAR", sal_id, 12, gdp->item_id);
        d.summary(gdp, "CS_DEPT_STD", sal_id, 11, gdp->item_id);
        d.summary(gdp, "CS_DEPT_PAY", pay, 1, gdp->item_id);
        d.summary(nullptr, "CS_TOTAL", sal_id, 1, 1);
        page_pay_id = d.summary(nullptr, "CS_PAGE_PAY", pay, 1, 1).item_id;
        emp_id = ge.item_id;
        // Each employee's pay as a percentage of the total pay on its page.
        rtm_defobj *gep = d.def.find(ge.item_id);
        d.summary(gep, "CP_PAGE_PAY", pay, 9, gep->item_id).num["COMPUTE_ID"] = 2;
        d.summary(gep, "CP_PAGE_PAY_AT", pay, 9, gep->item_id).num["COMPUTE_ID"] = 2;
    }
    // CF_REST: what the rest of an employee's page pays, the page's total pay less the
    // employee's own: a formula over a page total (run by rest_formula below).
    void add_rest_formula()
    {
        d.def.find(page_pay_id)->num["DEREF_ID"] = 14;
        const uint32_t unit = d.unit("CF_RESTFORMULA", {13, 14}).item_id;
        d.formula(*d.def.find(emp_id), "CF_REST", unit, 15);
    }
    // CS_EMP_RUN: each employee's running total of salaries within the job.
    void add_running_total()
    {
        rtm_defobj *job = nullptr, *emp = nullptr;
        for (auto &[id, o] : d.def.objects) {
            if (o.name == "G_JOB")
                job = &o;
            if (o.name == "G_EMP")
                emp = &o;
        }
        d.summary(emp, "CS_EMP_RUN", sal_id, 1, job->item_id);
    }
    // Report totals over the page totals: the largest, how many pages, their average.
    void add_summaries_of_page_totals()
    {
        d.summary(nullptr, "CS_MAX_PAGE", page_pay_id, 5, 1);
        d.summary(nullptr, "CS_PAGES", page_pay_id, 6, 1);
        d.summary(nullptr, "CS_AVG_PAGE", page_pay_id, 2, 1);
    }
};

// CF_REST as the language environment would run it, :cs_page_pay - :cf_pay; CF_PAY as
// pay_formula runs it.
int32_t rest_formula(run_context *rc, rge_report *r, rge_cache_field *field, void *data)
{
    if (field->column->name != "CF_REST")
        return pay_formula(rc, r, field, data);
    rge_cache_field *page = rge_find_field(r, "CS_PAGE_PAY"), *pay = rge_find_field(r, "CF_PAY");
    if (page->binding.indicator != 0 || pay->binding.indicator != 0)
        return 0;
    size_t n = 0;
    if (int e = core_number_subtract(page->buffer.data(), page->binding.value_length, pay->buffer.data(),
                                     pay->binding.value_length, field->buffer.data(), &n))
        return e;
    field->binding.value_length = static_cast<uint32_t>(n);
    field->binding.indicator = 0;
    return 0;
}

struct Walk {
    std::vector<std::string> records, jobs, depts, spreads;
    std::string total;
    // The report total as asked before the first record, and in the first department's first
    // job after its first employee.
    std::string total_before, total_early;
};

// The three instances of one walk.
struct Instances {
    rge_instance *dept = nullptr, *job = nullptr, *emp = nullptr;
};

Instances make_instances(rge_report *r)
{
    Instances n;
    EXPECT_EQ(rge_instance_create(r, rge_find_group(r, "G_DEPT"), nullptr, &n.dept), 0);
    EXPECT_EQ(rge_instance_create(r, rge_find_group(r, "G_JOB"), n.dept, &n.job), 0);
    EXPECT_EQ(rge_instance_create(r, rge_find_group(r, "G_EMP"), n.job, &n.emp), 0);
    return n;
}

// With `totals_early`, the report total is asked before the walk and early in it too.
void walk(rge_report *r, Walk &w, bool totals_early = false, Instances n = {})
{
    run_context *rc = r->rc;
    if (!n.dept)
        n = make_instances(r);
    rge_instance *dept = n.dept, *job = n.job, *emp = n.emp;
    if (totals_early)
        w.total_before = text(r, "CS_TOTAL", nullptr);
    uint8_t more = 0;
    for (;;) {
        ASSERT_EQ(rgnext(rc, dept, &more), 0) << r->rc->pending_code;
        if (!more)
            break;
        const std::string d = text(r, "G_DEPT.deptno", dept);
        for (;;) {
            ASSERT_EQ(rgnext(rc, job, &more), 0);
            if (!more)
                break;
            const std::string j = text(r, "job", job);
            for (;;) {
                ASSERT_EQ(rgnext(rc, emp, &more), 0);
                if (!more)
                    break;
                w.records.push_back(d + "|" + j + "|" + text(r, "ename", emp) + "|" + text(r, "sal", emp) + "|" +
                                    text(r, "bonus", emp) + "|" + text(r, "CF_PAY", emp));
                if (totals_early && w.records.size() == 1)
                    w.total_early = text(r, "CS_TOTAL", nullptr);
            }
            w.jobs.push_back(d + "|" + j + "|" + text(r, "CS_JOB_COUNT", job) + "|" + text(r, "CS_JOB_SAL", job));
        }
        w.depts.push_back(d + "|" + text(r, "CS_DEPT_SAL", dept) + "|" + text(r, "CS_DEPT_BONUS", dept) + "|" +
                          text(r, "CS_DEPT_BONUSES", dept) + "|" + text(r, "CS_DEPT_MIN", dept) + "|" +
                          text(r, "CS_DEPT_MAX", dept) + "|" + text(r, "CS_DEPT_PAY", dept));
        w.spreads.push_back(d + "|" + scaled(text(r, "CS_DEPT_AVG", dept)) + "|" + scaled(text(r, "CS_DEPT_VAR", dept)) +
                            "|" + scaled(text(r, "CS_DEPT_STD", dept)));
    }
    w.total = text(r, "CS_TOTAL", nullptr);
}

TEST_P(MasterDetail, WalkGivesTheJoinInOrderAndSummariesEqualGroupBy)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    rtm_build_settings settings = qm.build_settings();
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, settings, model), 0) << run.shown();
    TemporaryFolder folder("engine-walk");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    if (GetParam() == Kind::postgres) {
        ASSERT_NO_FATAL_FAILURE(log_engine_statements(qm.logon_area));
    }

    Walk first;
    walk(r.get(), first);
    const std::string join = " from " + dept + " d join " + emp + " e on e.deptno = d.deptno ";
    std::vector<std::string> records = lines("select d.deptno, e.job, e.ename, e.sal, e.bonus, " +
                                                 money("e.sal + coalesce(e.bonus, 0)") + join +
                                                 "order by d.deptno, e.job, e.ename",
                                             {true, false, false, true, true, true});
    std::vector<std::string> walked = first.records;
    // Within a job the rows keep the order the database sent them in; compare them sorted.
    std::sort(walked.begin(), walked.end());
    std::sort(records.begin(), records.end());
    EXPECT_EQ(walked, records);
    EXPECT_EQ(first.jobs, lines("select d.deptno, e.job, count(e.sal), " + money("sum(e.sal)") + join +
                                    "group by d.deptno, e.job order by d.deptno, e.job",
                                {true, false, true, true}));
    // The empty department has no jobs; its summaries are null and its count 0.
    EXPECT_EQ(first.depts, lines("select d.deptno, " + money("sum(e.sal)") + ", " + money("sum(e.bonus)") +
                                     ", count(e.bonus), " + money("min(e.sal)") + ", " + money("max(e.sal)") + ", " +
                                     money("sum(e.sal + coalesce(e.bonus, 0))") +
                                     " from " + dept + " d left join " + emp +
                                     " e on e.deptno = d.deptno group by d.deptno order by d.deptno",
                                 {true, true, true, true, true, true, true}));
    if (GetParam() == Kind::postgres) {
        // Averages, variances and standard deviations to ten decimals, as the server computes
        // them in its own decimal arithmetic.
        std::vector<std::string> spreads;
        for (auto &row : db.rows("select d.deptno, avg(e.sal), var_samp(e.sal), stddev_samp(e.sal) from " + dept +
                                    " d left join " + emp + " e on e.deptno = d.deptno group by d.deptno order by 1"))
            spreads.push_back(row[0] + "|" + scaled(row[1]) + "|" + scaled(row[2]) + "|" + scaled(row[3]));
        EXPECT_EQ(first.spreads, spreads);
    }
    EXPECT_EQ(first.total, canonical(db.one("select " + money("sum(sal)") + " from " + emp)));
    rge_query *qe = nullptr;
    for (rge_query *q : r->queries)
        if (q->model->name == "Q_EMP")
            qe = q;
    ASSERT_NE(qe, nullptr);
    EXPECT_EQ(qe->executions, 4);
    // The server itself saw the employees' statement once per department, the departments' once.
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(executions_logged(emp), 4);
        EXPECT_EQ(executions_logged(dept + " order"), 1);
    }

    // The jobs' high-water mark stands at the last department record: its rows and every
    // earlier one's are in the cache, a later one's would not be.
    rge_group *gj = rge_find_group(r.get(), "G_JOB");
    EXPECT_EQ(gj->high_water, 4);
    rge_instance parent{}, child{};
    child.group = gj;
    child.parent_instance = &parent;
    for (const auto &[record, fetched] : {std::pair{1, 1}, {4, 1}, {5, 0}}) {
        parent.total_records = record;
        uint8_t answer = 9;
        ASSERT_EQ(rggrp_parent_fetched(run.rc, &child, 0, &answer), 0);
        EXPECT_EQ(answer, fetched) << record;
    }

    // A second walk is served by the cache.
    Walk second;
    walk(r.get(), second);
    EXPECT_EQ(second.records, first.records);
    EXPECT_EQ(second.depts, first.depts);
    EXPECT_EQ(second.total, first.total);
    EXPECT_EQ(qe->executions, 4);
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(executions_logged(emp), 4);
        EXPECT_EQ(executions_logged(dept + " order"), 1);
    }
    for (rge_query *q : r->queries)
        EXPECT_EQ(q->rows_fetched, q == qe ? 30 : 4);
}

// A report total shown before the walk reaches the end (on the first page, above the first
// record, or beside it) is the whole report's: the engine reads every record ahead, puts the
// walk back and settles the total. The walk then gives the same records and summaries as one
// that never asked, and the read-ahead ran no statement the walk would not have run.
TEST_P(MasterDetail, AReportTotalAskedEarlyIsReadAheadAndTheWalkGoesOnFromWhereItStood)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    rtm_build_settings settings = qm.build_settings();
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, settings, model), 0) << run.shown();
    TemporaryFolder folder("engine-early-total");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;

    Walk w;
    walk(r.get(), w, true);
    const std::string total = canonical(db.one("select " + money("sum(sal)") + " from " + emp));
    EXPECT_EQ(w.total_before, total);
    EXPECT_EQ(w.total_early, total);
    EXPECT_EQ(w.total, total);
    const std::string join = " from " + dept + " d join " + emp + " e on e.deptno = d.deptno ";
    std::vector<std::string> records = lines("select d.deptno, e.job, e.ename, e.sal, e.bonus, " +
                                                 money("e.sal + coalesce(e.bonus, 0)") + join +
                                                 "order by d.deptno, e.job, e.ename",
                                             {true, false, false, true, true, true});
    std::vector<std::string> walked = w.records;
    std::sort(walked.begin(), walked.end());
    std::sort(records.begin(), records.end());
    EXPECT_EQ(walked, records);
    EXPECT_EQ(w.jobs, lines("select d.deptno, e.job, count(e.sal), " + money("sum(e.sal)") + join +
                                "group by d.deptno, e.job order by d.deptno, e.job",
                            {true, false, true, true}));
    EXPECT_EQ(w.depts, lines("select d.deptno, " + money("sum(e.sal)") + ", " + money("sum(e.bonus)") +
                                 ", count(e.bonus), " + money("min(e.sal)") + ", " + money("max(e.sal)") + ", " +
                                 money("sum(e.sal + coalesce(e.bonus, 0))") + " from " + dept + " d left join " +
                                 emp + " e on e.deptno = d.deptno group by d.deptno order by d.deptno",
                             {true, true, true, true, true, true, true}));
    for (rge_query *q : r->queries)
        EXPECT_EQ(q->executions, q->model->name == "Q_EMP" ? 4 : 1);
    // A department's total is no report total: reading ahead for it is refused.
    ASSERT_NE(rgdoal(run.rc, r.get(), rge_find_field(r.get(), "CS_DEPT_SAL")), 0);
    EXPECT_NE(run.shown().find("rgdoal-1"), std::string::npos) << run.shown();
}

// The formatter reads ahead and goes back: in every department, after the second employee of
// its first job, the department's state is saved, the walk reads on to the end of that job and
// into the next one, and the state is restored. The walk then goes on from where it was: the
// same records follow, and the summaries count no record twice, so everything equals a walk
// without look-ahead.
TEST_P(MasterDetail, LookAheadIsUndoneByRestoringTheSavedState)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-lookahead");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    Walk plain;
    walk(r.get(), plain);

    run_context *rc = run.rc;
    rge_instance *dept_i, *job_i, *emp_i;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept_i, &job_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), job_i, &emp_i), 0);
    auto record = [&](const std::string &d, const std::string &j) {
        return d + "|" + j + "|" + text(r.get(), "ename", emp_i) + "|" + text(r.get(), "sal", emp_i) + "|" +
               text(r.get(), "bonus", emp_i) + "|" + text(r.get(), "CF_PAY", emp_i);
    };
    Walk looked;
    int restored = 0;
    uint8_t more = 0;
    // A look-ahead from before the first record through the object system's subtree snapshot:
    // its clones hold no cursor, and applying them leaves the query instances without one, so
    // the walk below starts from the first department again.
    ru_message push{}, apply{}, drop{};
    ru_reply pushed{};
    ASSERT_EQ(ru_send(rc, dept_i, &push, 140, &pushed), 0);
    for (rge_instance *i : {dept_i, dept_i, job_i, emp_i})
        ASSERT_EQ(rgnext(rc, i, &more), 0);
    ASSERT_NE(emp_i->query_instance->cursor, nullptr);
    ASSERT_EQ(ru_send(rc, dept_i, &apply, 141), 0);
    ASSERT_EQ(ru_send(rc, dept_i, &drop, 142), 0);
    EXPECT_EQ(dept_i->query_instance->cursor, nullptr);
    EXPECT_EQ(emp_i->query_instance->cursor, nullptr);
    EXPECT_EQ(dept_i->record_number, 0);
    for (;;) {
        ASSERT_EQ(rgnext(rc, dept_i, &more), 0);
        if (!more)
            break;
        const std::string d = text(r.get(), "G_DEPT.deptno", dept_i);
        bool first_job = true;
        for (;;) {
            ASSERT_EQ(rgnext(rc, job_i, &more), 0);
            if (!more)
                break;
            const std::string j = text(r.get(), "job", job_i);
            int n = 0;
            for (;;) {
                ASSERT_EQ(rgnext(rc, emp_i, &more), 0);
                if (!more)
                    break;
                looked.records.push_back(record(d, j));
                if (!first_job || ++n != 2)
                    continue;
                // Every other look-ahead saves the whole run's state: every top group's instances.
                const bool whole = restored % 2 == 1;
                rge_state_snapshot *saved = nullptr;
                std::vector<rge_state_snapshot *> all;
                if (whole) {
                    ASSERT_EQ(rggrp_save_state(rc, r.get(), &all), 0);
                    EXPECT_EQ(all.size(), rge_find_group(r.get(), "G_DEPT")->instance_table->size());
                } else {
                    ASSERT_EQ(rggrp_save_column_state(rc, dept_i, 1, &saved), 0);
                }
                std::vector<std::string> ahead;
                while (rgnext(rc, emp_i, &more) == 0 && more)
                    ahead.push_back(record(d, j));
                if (rgnext(rc, job_i, &more) == 0 && more && rgnext(rc, emp_i, &more) == 0 && more)
                    ahead.push_back(record(d, text(r.get(), "job", job_i)));
                if (whole) {
                    ASSERT_EQ(rggrp_restore_state(rc, r.get(), all), 0);
                    ASSERT_EQ(rggrp_free_state_list(rc, r.get(), &all), 0);
                } else {
                    ASSERT_EQ(rggrp_restore_column_state(rc, dept_i, 1, saved), 0);
                    ASSERT_EQ(rggrp_free_column_state(rc, dept_i, 1, saved), 0);
                }
                ++restored;
                // What follows now is what was read ahead.
                std::vector<std::string> again;
                for (size_t k = 0; k + 1 < ahead.size(); ++k) {
                    ASSERT_EQ(rgnext(rc, emp_i, &more), 0);
                    ASSERT_TRUE(more);
                    again.push_back(record(d, j));
                }
                looked.records.insert(looked.records.end(), again.begin(), again.end());
                ASSERT_EQ(again, std::vector<std::string>(ahead.begin(), ahead.end() - 1));
            }
            first_job = false;
            looked.jobs.push_back(d + "|" + j + "|" + text(r.get(), "CS_JOB_COUNT", job_i) + "|" +
                                  text(r.get(), "CS_JOB_SAL", job_i));
        }
        looked.depts.push_back(d + "|" + text(r.get(), "CS_DEPT_SAL", dept_i) + "|" +
                               text(r.get(), "CS_DEPT_BONUS", dept_i) + "|" + text(r.get(), "CS_DEPT_BONUSES", dept_i) +
                               "|" + text(r.get(), "CS_DEPT_MIN", dept_i) + "|" + text(r.get(), "CS_DEPT_MAX", dept_i) +
                               "|" + text(r.get(), "CS_DEPT_PAY", dept_i));
    }
    looked.total = text(r.get(), "CS_TOTAL", nullptr);
    EXPECT_GE(restored, 2);
    EXPECT_EQ(looked.records, plain.records);
    EXPECT_EQ(looked.jobs, plain.jobs);
    EXPECT_EQ(looked.depts, plain.depts);
    EXPECT_EQ(looked.total, plain.total);
}

// Copies of a job instance that saved its values (620) hold copies of their own: dropping
// either first leaves the other able to put the saved values and summary states back (640),
// and AddressSanitizer sees no memory freed twice or read after it was freed. Record stamps
// (703) put the record numbers below an instance back (704).
TEST_P(MasterDetail, CopiesOfAnInstanceWithSavedValuesAreDroppedInEitherOrder)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-copies");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    run_context *rc = run.rc;
    Instances n = make_instances(r.get());
    uint8_t more = 0;
    // Onto the first department's first job, its employees all read.
    ASSERT_EQ(rgnext(rc, n.dept, &more), 0);
    ASSERT_EQ(rgnext(rc, n.job, &more), 0);
    while (rgnext(rc, n.emp, &more) == 0 && more) {
    }
    const std::string job = text(r.get(), "job", n.job), sal = text(r.get(), "CS_JOB_SAL", n.job);
    rge_cache_field *sum = rge_find_field(r.get(), "CS_JOB_SAL"), *name = rge_find_field(r.get(), "job");
    const rge_accumulator saved_sum = sum->acc;
    const std::vector<uint8_t> saved_name(name->buffer.begin(), name->buffer.begin() + name->binding.value_length);
    ru_message save{};
    ASSERT_EQ(ru_send(rc, n.job, &save, 620), 0);
    ASSERT_NE(n.job->saved_values, nullptr);
    EXPECT_FALSE(n.job->saved_values->summaries.empty());

    auto copy_of = [&](rge_instance *from) {
        ru_message copy{};
        ru_reply made{};
        EXPECT_EQ(ru_send(rc, from, &copy, 40, &made), 0);
        auto *c = reinterpret_cast<rge_instance *>(made.value);
        if (from->saved_values) {
            EXPECT_NE(c->saved_values, from->saved_values);
        }
        return c;
    };
    // A deep copy goes with the copies of everything below it and of the query instances it moves.
    auto drop = [&](rge_instance *i) {
        ru_message destroy{};
        EXPECT_EQ(ru_send(rc, i, &destroy, 20), 0);
    };
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        rge_instance *a = copy_of(n.job);
        rge_instance *b = copy_of(a);
        // Each copy walks on its own: its employees under it, over cursors of their own.
        for (rge_instance *c : {a, b}) {
            auto *below = static_cast<rge_instance *>(c->first_child);
            ASSERT_NE(below, nullptr);
            EXPECT_EQ(below->parent_instance, c);
            EXPECT_NE(c->query_instance, n.job->query_instance);
            EXPECT_EQ(below->query_instance, c->query_instance);
            EXPECT_NE(c->query_instance->cursor, n.job->query_instance->cursor);
        }
        ASSERT_EQ(rgnext(rc, a, &more), 0);
        ASSERT_TRUE(more);
        const std::string next_job = text(r.get(), "job", a);
        ASSERT_NE(next_job, job);
        // The walk moves on as the copy did: the fields hold the next job's values.
        ASSERT_EQ(rgnext(rc, n.job, &more), 0);
        ASSERT_TRUE(more);
        ASSERT_EQ(text(r.get(), "job", n.job), next_job);
        rge_instance *first = order == 0 ? a : b, *second = order == 0 ? b : a;
        drop(first);
        ru_message restore{};
        ASSERT_EQ(ru_send(rc, second, &restore, 640), 0);
        EXPECT_EQ(sum->acc.count, saved_sum.count);
        EXPECT_EQ(sum->acc.sum, saved_sum.sum);
        EXPECT_EQ(std::vector<uint8_t>(name->buffer.begin(), name->buffer.begin() + name->binding.value_length),
                  saved_name);
        drop(second);
        // Back to the saved job for the next order: the original's own values are intact.
        ASSERT_EQ(ru_send(rc, n.job, &restore, 640), 0);
        EXPECT_EQ(sum->acc.sum, saved_sum.sum);
    }
    EXPECT_FALSE(sal.empty());
    // The saved row is the columns packed as the stores keep values: cut short, it is refused.
    std::vector<uint8_t> row = n.job->saved_values->row;
    ASSERT_FALSE(row.empty());
    row.pop_back();
    EXPECT_EQ(rgsum_unpack_fields(rc, row, r.get(), n.job->saved_values->fields), -1);
    EXPECT_EQ(rgsum_unpack_fields(rc, n.job->saved_values->row, r.get(), n.job->saved_values->fields), 0);

    // Stamps of the instances below the department, put back after the walk moved them.
    ru_message stamp{}, apply{}, unstamp{};
    ASSERT_EQ(ru_send(rc, n.dept, &stamp, 703), 0);
    ASSERT_NE(n.dept->stamps, nullptr);
    ASSERT_EQ(n.dept->stamps->size(), 2u);
    const int32_t job_number = n.job->record_number, emp_number = n.emp->record_number;
    ASSERT_EQ(rgnext(rc, n.emp, &more), 0);
    ASSERT_NE(n.emp->record_number, emp_number);
    ASSERT_EQ(ru_send(rc, n.dept, &apply, 704), 0);
    EXPECT_EQ(n.job->record_number, job_number);
    EXPECT_EQ(n.emp->record_number, emp_number);
    // A copy of the department holds stamps of its own.
    rge_instance *d = copy_of(n.dept);
    EXPECT_NE(d->stamps, n.dept->stamps);
    ASSERT_EQ(ru_send(rc, n.dept, &unstamp, 705), 0);
    EXPECT_EQ(n.dept->stamps, nullptr);
    EXPECT_EQ(d->stamps->size(), 2u);
    drop(d);
}

// A report walked twice over the same instances: resetting the top instance for a new pass
// (708) gives the second pass the first one's records and summaries, and runs no statement.
// Linking the parent instances again (1000) gives every instance its tree parent's, and the
// cursor states (attribute 105) say which query instances have a cursor open.
TEST_P(MasterDetail, ASecondReportPassGivesTheFirstPassesFigures)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-passes");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    run_context *rc = run.rc;
    Instances n = make_instances(r.get());
    Walk first, second;
    walk(r.get(), first, false, n);
    ASSERT_FALSE(first.records.empty());
    int32_t executions = 0;
    for (rge_query *q : r->queries)
        executions += q->executions;

    // Each department's move told the jobs' query instance to read under the new record.
    EXPECT_EQ(n.job->query_instance->cursor_state, 1);
    // A result is not stored while its source is being read ahead for.
    rge_cache_field *sal = rge_find_field(r.get(), "CS_DEPT_SAL");
    ASSERT_NE(sal->source_field, nullptr);
    for (const int32_t evaluating : {1, 0}) {
        sal->source_field->in_evaluation = evaluating;
        uint8_t stored = 9;
        ASSERT_EQ(rgsum_store_result(rc, r.get(), n.dept, rge_field_index(r.get(), sal), 7, 1, &stored), 0);
        EXPECT_EQ(stored, evaluating ? 0 : 1);
    }

    ru_message reset{};
    reset.with_peers = 1;
    ASSERT_EQ(ru_send(rc, n.dept, &reset, 708), 0);
    EXPECT_EQ(n.dept->record_number, 0);
    EXPECT_EQ(n.dept->query_instance->cursor, nullptr);
    walk(r.get(), second, false, n);
    EXPECT_EQ(second.records, first.records);
    EXPECT_EQ(second.jobs, first.jobs);
    EXPECT_EQ(second.depts, first.depts);
    EXPECT_EQ(second.total, first.total);
    int32_t again = 0;
    for (rge_query *q : r->queries)
        again += q->executions;
    EXPECT_EQ(again, executions);

    n.job->parent_instance = n.emp->parent_instance = nullptr;
    ru_message link{};
    ASSERT_EQ(ru_send(rc, rge_find_group(r.get(), "G_EMP"), &link, 1000), 0);
    EXPECT_EQ(n.job->parent_instance, n.dept);
    EXPECT_EQ(n.emp->parent_instance, n.job);

    // Attribute 105 through either message, 107 too: 2 only where a cursor is open.
    for (const auto &[code, attribute, state, with_cursor, without] :
         {std::tuple{390, 105, 2, 2, 1}, {391, 105, 1, 1, 1}, {390, 107, 0, 0, 0}, {391, 107, 2, 2, 1}}) {
        ru_message set{};
        set.index = attribute;
        set.value = static_cast<uint32_t>(state);
        ASSERT_EQ(ru_send(rc, n.job, &set, static_cast<uint16_t>(code)), 0);
        rge_query_instance *q = n.job->query_instance;
        EXPECT_EQ(q->cursor_state, q->cursor ? with_cursor : without) << code << " " << attribute << " " << state;
    }
}

// A frame of employees alone: the job and department instances above it are driven by none
// and are advanced through it (715), so moving the employees past a job's last record moves
// the job, and past a department's last job the department, and the employees read on under
// the next one: one walk of the employees gives every employee of the join, in its order, and
// passes over the department without any.
TEST_P(MasterDetail, AnEmployeeFrameAloneWalksEveryDepartmentThroughTheParentsItDrives)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-driving");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    run_context *rc = run.rc;
    rge_instance *dept_i, *job_i, *emp_i;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept_i, &job_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), job_i, &emp_i), 0);
    emp_i->frame_driven = 1;
    ru_message init{};
    ASSERT_EQ(ru_send(rc, emp_i, &init, 715), 0);
    EXPECT_EQ(job_i->driving_child, emp_i);
    EXPECT_EQ(dept_i->driving_child, job_i);
    // A job frame made later finds its ancestors driven already.
    ASSERT_EQ(ru_send(rc, job_i, &init, 716), 0);
    EXPECT_EQ(dept_i->driving_child, job_i);

    std::vector<std::string> walked;
    uint8_t more = 0;
    ASSERT_EQ(rgnext(rc, dept_i, &more), 0);
    ASSERT_TRUE(more);
    ASSERT_EQ(rgnext(rc, job_i, &more), 0);
    ASSERT_TRUE(more);
    for (;;) {
        ASSERT_EQ(rgnext(rc, emp_i, &more), 0) << run.shown();
        if (!more)
            break;
        walked.push_back(text(r.get(), "G_DEPT.deptno", dept_i) + "|" + text(r.get(), "job", job_i) + "|" +
                         text(r.get(), "ename", emp_i) + "|" + text(r.get(), "CF_PAY", emp_i));
    }
    EXPECT_EQ(dept_i->state, 5);
    const std::vector<std::string> rows =
        lines("select d.deptno, e.job, e.ename, " + money("e.sal + coalesce(e.bonus, 0)") + " from " + dept +
                  " d join " + emp + " e on e.deptno = d.deptno order by d.deptno, e.job, e.ename",
              {true, false, false, true});
    std::vector<std::string> sorted = walked;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, rows);
    // In the walk's own order the departments and jobs never go back.
    for (size_t k = 1; k < walked.size(); ++k)
        EXPECT_LE(walked[k - 1].substr(0, walked[k - 1].rfind('|', walked[k - 1].rfind('|') - 1)),
                  walked[k].substr(0, walked[k].rfind('|', walked[k].rfind('|') - 1)))
            << k;
}

// Two walks of one report side by side, as two frames of the same groups would go: each
// instance's columns show its own record, however the other walk has moved since.
TEST_P(MasterDetail, TwoInstancesOfOneGroupEachShowTheirOwnRecord)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-two-walks");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    run_context *rc = run.rc;
    struct Chain {
        rge_instance *dept, *job, *emp;
    } a{}, b{};
    for (Chain *c : {&a, &b}) {
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &c->dept), 0);
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), c->dept, &c->job), 0);
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), c->job, &c->emp), 0);
    }
    auto shown = [&](const Chain &c) {
        return text(r.get(), "G_DEPT.deptno", c.dept) + "|" + text(r.get(), "dname", c.dept) + "|" +
               text(r.get(), "job", c.job) + "|" + text(r.get(), "ename", c.emp) + "|" + text(r.get(), "sal", c.emp);
    };
    uint8_t more = 0;
    auto move = [&](rge_instance *i) {
        EXPECT_EQ(rgnext(rc, i, &more), 0) << run.shown();
        EXPECT_TRUE(more);
    };
    // A stands on the first department's first employee, B on the second department's second.
    for (rge_instance *i : {a.dept, a.job, a.emp})
        move(i);
    const std::string first = shown(a);
    for (rge_instance *i : {b.dept, b.dept, b.job, b.emp, b.emp})
        move(i);
    const std::string second = shown(b);
    EXPECT_NE(first.substr(0, 2), second.substr(0, 2));
    EXPECT_EQ(shown(a), first);
    EXPECT_EQ(shown(b), second);
    // Each record as the database has it.
    const std::vector<std::string> rows =
        lines("select d.deptno, d.dname, e.job, e.ename, e.sal from " + dept + " d join " + emp +
                  " e on e.deptno = d.deptno order by d.deptno, e.job",
              {true, false, false, false, true});
    EXPECT_NE(std::find(rows.begin(), rows.end(), first), rows.end()) << first;
    EXPECT_NE(std::find(rows.begin(), rows.end(), second), rows.end()) << second;
    move(a.emp);
    const std::string next = shown(a);
    EXPECT_NE(next, first);
    EXPECT_EQ(shown(b), second);
    EXPECT_EQ(shown(a), next);
    // A's employees' query instance assigned B's (70) stands on B's employee with a cursor of
    // its own: the record there is read again.
    auto employee = [](const std::string &s) {
        const size_t at = s.find('|', s.find('|', s.find('|') + 1) + 1);
        return s.substr(at + 1);
    };
    ru_message assign{};
    assign.object = b.emp->query_instance;
    ASSERT_EQ(ru_send(rc, a.emp->query_instance, &assign, 70), 0) << run.shown();
    EXPECT_NE(a.emp->query_instance->cursor, b.emp->query_instance->cursor);
    const std::string taken = text(r.get(), "ename", a.emp) + "|" + text(r.get(), "sal", a.emp);
    EXPECT_EQ(taken, employee(second));
    EXPECT_EQ(shown(b), second);
}

// What a walk leaves in its cursor and columns for a caller to send and see: the parts of the
// index a move stands on (0) and those it reads next (1), a part set to nothing-to-do that
// does not move; a linked row's parent key put into its link column only while the row is
// stored; a formula evaluated once per record until its mark is lowered; a saved summary's
// stored value shown when its record is read again.
TEST_P(MasterDetail, PartStatesSubstituteValuesEvaluatedMarksAndReloadedSummariesFollowTheWalk)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-part-states");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    struct Counted {
        PayFormula pay{"sal", "bonus"};
        int runs = 0;
    } counted;
    r->formula = [](run_context *rc, rge_report *rr, rge_cache_field *f, void *data) {
        auto *c = static_cast<Counted *>(data);
        c->runs += f->column->name == "CF_PAY";
        return pay_formula(rc, rr, f, &c->pay);
    };
    r->formula_data = &counted;
    rge_cache_field *dept_sal = rge_find_field(r.get(), "CS_DEPT_SAL");
    ASSERT_EQ(rge_save_field(r.get(), dept_sal, 3, 0), 0);
    run_context *rc = run.rc;
    uint8_t more = 0;
    // The first department read to its end stores its total; read again, the record shows it.
    {
        Instances walked = make_instances(r.get());
        // Asked to, a department's first record stamps the instances below it.
        ru_message first_record{};
        ASSERT_EQ(ru_send(rc, walked.dept, &first_record, 709), 0);
        EXPECT_EQ(walked.dept->group->first_record_message, 1u);
        ASSERT_EQ(rgnext(rc, walked.dept, &more), 0) << run.shown();
        ASSERT_NE(walked.dept->stamps, nullptr);
        EXPECT_EQ(walked.dept->stamps->size(), 2u);
        for (;;) {
            ASSERT_EQ(rgnext(rc, walked.job, &more), 0);
            if (!more)
                break;
            for (uint8_t e = 1; e;) {
                ASSERT_EQ(rgnext(rc, walked.emp, &e), 0);
            }
        }
        ASSERT_EQ(rgnext(rc, walked.dept, &more), 0);
        ASSERT_TRUE(more);
        ASSERT_GE(dept_sal->stored_up_to, 1);
        rge_instance *again = nullptr;
        ASSERT_EQ(rge_instance_create(r.get(), walked.dept->group, nullptr, &again), 0);
        ASSERT_EQ(rgnext(rc, again, &more), 0);
        ASSERT_TRUE(more);
        rgcol_set_null(dept_sal);
        ASSERT_EQ(rggrp_reload_record(rc, again), 0);
        const std::string first_total = canonical(db.one("select " + money("sum(sal)") + " from " + emp +
                                                         " where deptno = (select min(deptno) from " + emp + ")"));
        EXPECT_EQ(rge_value_text(dept_sal,
                                 std::vector<uint8_t>(dept_sal->buffer.begin(),
                                                      dept_sal->buffer.begin() + dept_sal->binding.value_length),
                                 dept_sal->binding.indicator != 0),
                  first_total);
    }

    // Another walk stands on its first employee: every part of the index stands on its record.
    Instances n = make_instances(r.get());
    for (rge_instance *i : {n.dept, n.job, n.emp}) {
        ASSERT_EQ(rgnext(rc, i, &more), 0) << run.shown();
        ASSERT_TRUE(more);
    }
    rge_query_instance *qi = n.emp->query_instance;
    ASSERT_NE(qi->part_states, nullptr);
    const int16_t parts = rdqi_part_count(qi);
    ASSERT_GT(parts, n.job->group->level + 1);
    EXPECT_EQ(*qi->part_states, std::vector<uint8_t>(static_cast<size_t>(parts), 0));
    // The job moves on to its next key: the parts below it are to be read next.
    ASSERT_EQ(rgnext(rc, n.job, &more), 0);
    ASSERT_TRUE(more);
    for (int16_t p = 0; p < parts; ++p)
        EXPECT_EQ((*qi->part_states)[p], p <= n.job->group->level ? 0 : 1) << p;
    ASSERT_EQ(rgnext(rc, n.emp, &more), 0);
    ASSERT_TRUE(more);

    // The parent's deptno goes into the employees' link column for a store and comes out after.
    rge_query *qe = qi->query;
    ASSERT_FALSE(r->links[qe->thread].empty());
    rge_cache_field *link = r->links[qe->thread][0].copy.get();
    rgcol_set_null(link);
    ASSERT_EQ(rdqi_swap_substitute_values(rc, qe, 0), 0);
    EXPECT_EQ(rge_value_text(link, std::vector<uint8_t>(link->buffer.begin(), link->buffer.begin() +
                                                                                 link->binding.value_length),
                             link->binding.indicator != 0),
              text(r.get(), "G_DEPT.deptno", n.dept));
    ASSERT_EQ(rdqi_swap_substitute_values(rc, qe, 1), 0);
    EXPECT_NE(link->binding.indicator, 0);

    // Evaluated once at the move; asked again for the same record, not run until its mark is lowered.
    const int runs = counted.runs;
    const std::string pay = text(r.get(), "CF_PAY", n.emp);
    ASSERT_EQ(rggrp_evaluate_columns(rc, n.emp), 0);
    EXPECT_EQ(counted.runs, runs);
    ASSERT_EQ(rggrp_lower_evaluated_marks(rc, n.emp), 0);
    ASSERT_EQ(rggrp_evaluate_columns(rc, n.emp), 0);
    EXPECT_EQ(counted.runs, runs + 1);
    EXPECT_EQ(text(r.get(), "CF_PAY", n.emp), pay);

    // A part set to nothing-to-do does not move; the walk's record stays.
    const int32_t at = n.emp->record_number;
    ASSERT_EQ(rdqi_set_part_states(rc, qi, static_cast<int16_t>(parts - 1), -1, 2), 0);
    EXPECT_NE(rdqi_set_part_states(rc, qi, parts, -1, 2), 0);
    uint8_t result = 0;
    ASSERT_EQ(rdqi_advance_level(rc, qi, static_cast<int16_t>(parts - 1), &result), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(n.emp->record_number, at);
    ASSERT_EQ(rdqi_set_part_states(rc, qi, 0, -1, 0), 0);

}

// A linked detail moves only under a parent that stands on a record: asked before its
// department has one, or after the departments ran out, the job instance has none and its
// statement does not run; once the department moves, the job reads that department's rows.
TEST_P(MasterDetail, ADetailUnderAParentWithoutARecordHasNone)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-no-parent-record");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    run_context *rc = run.rc;
    rge_instance *dept_i, *job_i, *emp_i;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept_i, &job_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), job_i, &emp_i), 0);
    const rge_query *employees = job_i->group->query;
    uint8_t more = 1;
    ASSERT_EQ(rgnext(rc, job_i, &more), 0) << run.shown();
    EXPECT_FALSE(more);
    EXPECT_EQ(employees->executions, 0);

    ASSERT_EQ(rgnext(rc, dept_i, &more), 0) << run.shown();
    ASSERT_TRUE(more);
    ASSERT_EQ(rgnext(rc, job_i, &more), 0) << run.shown();
    ASSERT_TRUE(more);
    EXPECT_EQ(text(r.get(), "job", job_i),
              lines("select min(job) from " + emp + " where deptno = 10", {false}).at(0));
    while (more)
        ASSERT_EQ(rgnext(rc, dept_i, &more), 0) << run.shown();
    EXPECT_EQ(dept_i->state, 5);
    const int32_t executions = employees->executions;
    for (rge_instance *i : {job_i, emp_i}) {
        more = 1;
        ASSERT_EQ(rgnext(rc, i, &more), 0) << run.shown();
        EXPECT_FALSE(more) << i->group->model->name;
    }
    EXPECT_EQ(employees->executions, executions);
}

// Department summaries shown above their employees and job summaries kept per record in the
// data cache: asked at its department's first record, before any job or employee is read, a
// department's summaries read that department to its end from a snapshot, are stored under
// its record and equal the database's GROUP BY; the walk then goes on unchanged. A second
// pass over departments and jobs that reads no employee at all finds every department's and
// job's summaries in the store, and no statement runs again.
TEST_P(MasterDetail, SummariesAskedAtTheirGroupsFirstRecordAreReadAheadOnceAndStoredPerRecord)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    rtm_build_settings settings = qm.build_settings();
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, settings, model), 0) << run.shown();
    TemporaryFolder folder("engine-saved");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    run_context *rc = run.rc;
    // Values for most, one through the value array of file positions, the jobs' accumulator states.
    for (const char *name : {"CS_DEPT_SAL", "CS_DEPT_BONUSES", "CS_DEPT_MIN", "CS_DEPT_MAX", "CS_DEPT_PAY"})
        ASSERT_EQ(rge_save_field(r.get(), rge_find_field(r.get(), name), 3, 0), 0) << name;
    ASSERT_EQ(rge_save_field(r.get(), rge_find_field(r.get(), "CS_DEPT_BONUS"), 3, 1), 0);
    for (const char *name : {"CS_JOB_SAL", "CS_JOB_COUNT"})
        ASSERT_EQ(rge_save_field(r.get(), rge_find_field(r.get(), name), 1, 0), 0) << name;
    // A summary kept per record must belong to a group; a kind other than 1 and 3 is refused.
    EXPECT_NE(rge_save_field(r.get(), rge_find_field(r.get(), "CS_TOTAL"), 3, 0), 0);
    EXPECT_NE(rge_save_field(r.get(), rge_find_field(r.get(), "CS_DEPT_AVG"), 2, 0), 0);
    if (GetParam() == Kind::postgres) {
        ASSERT_NO_FATAL_FAILURE(log_engine_statements(qm.logon_area));
        log_mark = server_log().size();
    }
    auto dept_line = [&](rge_instance *d) {
        return text(r.get(), "G_DEPT.deptno", d) + "|" + text(r.get(), "CS_DEPT_SAL", d) + "|" +
               text(r.get(), "CS_DEPT_BONUS", d) + "|" + text(r.get(), "CS_DEPT_BONUSES", d) + "|" +
               text(r.get(), "CS_DEPT_MIN", d) + "|" + text(r.get(), "CS_DEPT_MAX", d) + "|" +
               text(r.get(), "CS_DEPT_PAY", d);
    };
    const std::vector<std::string> depts =
        lines("select d.deptno, " + money("sum(e.sal)") + ", " + money("sum(e.bonus)") + ", count(e.bonus), " +
                  money("min(e.sal)") + ", " + money("max(e.sal)") + ", " + money("sum(e.sal + coalesce(e.bonus, 0))") +
                  " from " + dept + " d left join " + emp + " e on e.deptno = d.deptno group by d.deptno order by d.deptno",
              {true, true, true, true, true, true, true});
    const std::string join = " from " + dept + " d join " + emp + " e on e.deptno = d.deptno ";
    const std::vector<std::string> jobs = lines("select d.deptno, e.job, count(e.sal), " + money("sum(e.sal)") + join +
                                                    "group by d.deptno, e.job order by d.deptno, e.job",
                                                {true, false, true, true});
    std::vector<std::string> records =
        lines("select d.deptno, e.job, e.ename, e.sal, e.bonus" + join + "order by d.deptno, e.job, e.ename",
              {true, false, false, true, true});

    rge_instance *dept_i, *job_i, *emp_i;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept_i, &job_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), job_i, &emp_i), 0);
    std::vector<std::string> early, late, walked_jobs, walked;
    uint8_t more = 0;
    for (;;) {
        ASSERT_EQ(rgnext(rc, dept_i, &more), 0) << run.shown();
        if (!more)
            break;
        early.push_back(dept_line(dept_i));
        const std::string d = text(r.get(), "G_DEPT.deptno", dept_i);
        for (;;) {
            ASSERT_EQ(rgnext(rc, job_i, &more), 0) << run.shown();
            if (!more)
                break;
            const std::string j = text(r.get(), "job", job_i);
            for (;;) {
                ASSERT_EQ(rgnext(rc, emp_i, &more), 0);
                if (!more)
                    break;
                walked.push_back(d + "|" + j + "|" + text(r.get(), "ename", emp_i) + "|" + text(r.get(), "sal", emp_i) +
                                 "|" + text(r.get(), "bonus", emp_i));
            }
            walked_jobs.push_back(d + "|" + j + "|" + text(r.get(), "CS_JOB_COUNT", job_i) + "|" +
                                  text(r.get(), "CS_JOB_SAL", job_i));
        }
        late.push_back(dept_line(dept_i));
    }
    EXPECT_EQ(early, depts);
    EXPECT_EQ(late, depts);
    EXPECT_EQ(walked_jobs, jobs);
    std::sort(walked.begin(), walked.end());
    std::sort(records.begin(), records.end());
    EXPECT_EQ(walked, records);
    EXPECT_EQ(text(r.get(), "CS_TOTAL", nullptr), canonical(db.one("select " + money("sum(sal)") + " from " + emp)));
    rge_cache_field *bonus = rge_find_field(r.get(), "CS_DEPT_BONUS");
    ASSERT_NE(bonus->value_array, nullptr);
    EXPECT_EQ(bonus->stored_up_to, 4);
    const uint32_t stores = r->records.stores;

    // Departments and jobs again, no employee read: every summary comes from the store.
    rge_instance *dept2, *job2;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept2), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept2, &job2), 0);
    std::vector<std::string> again, again_jobs;
    for (;;) {
        ASSERT_EQ(rgnext(rc, dept2, &more), 0) << run.shown();
        if (!more)
            break;
        again.push_back(dept_line(dept2));
        const std::string d = text(r.get(), "G_DEPT.deptno", dept2);
        for (;;) {
            ASSERT_EQ(rgnext(rc, job2, &more), 0) << run.shown();
            if (!more)
                break;
            again_jobs.push_back(d + "|" + text(r.get(), "job", job2) + "|" + text(r.get(), "CS_JOB_COUNT", job2) + "|" +
                                 text(r.get(), "CS_JOB_SAL", job2));
        }
    }
    EXPECT_EQ(again, depts);
    EXPECT_EQ(again_jobs, jobs);
    EXPECT_EQ(r->records.stores, stores);
    rge_query *qe = nullptr;
    for (rge_query *q : r->queries)
        if (q->model->name == "Q_EMP")
            qe = q;
    ASSERT_NE(qe, nullptr);
    EXPECT_EQ(qe->executions, 4);
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(executions_logged(emp), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, MasterDetail, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace

namespace {

// Summaries of one query broken by a key, against the server's own aggregates as decimal
// text: values of up to 38 digits, nulls, a group whose values are all null, 1, 2, 3, and
// amounts of cents whose sum carries into a new leading digit or passes a negative (each
// group's mean and deviation exact, as the server prints them).
class Summaries : public MasterDetail {};

TEST_P(Summaries, EqualTheServersAggregatesAsDecimalText)
{
    const std::string t = "esum_" + std::to_string(getpid());
    db.exec("create table " + t + " (K VARCHAR2(4), V NUMBER)");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a", "1"}, {"a", "2"}, {"a", "3"},
        {"b", "12345678901234567890123456789012345678"}, {"b", "-0.00000000000000000000000000000000000001"},
        {"b", "98765432109876543210987654321098765.43"}, {"b", "null"},
        {"c", "null"}, {"c", "null"},
        {"d", "7.5"},
        {"e", "99999999.98"}, {"e", "99999999.99"}, {"e", "100000000"},
        {"f", "-12"}, {"f", "0.5"}, {"f", "13"}};
    for (const auto &[k, v] : rows)
        db.exec("insert into " + t + " values ('" + k + "', " + v + ")");
    db.exec("commit");

    Definition d;
    rtm_defobj &q = d.query("Q_V", "select k, v from " + t, {"k", "v"});
    rtm_defobj &gk = d.group(q, "G_K");
    d.column(gk, "k", 0, 4, true);
    rtm_defobj &gv = d.group(q, "G_V");
    const uint32_t v = d.column(gv, "v", 1, 40).item_id;
    rtm_defobj *g = d.def.find(gk.item_id);
    const std::vector<std::pair<std::string, int>> ops = {{"SUM", 1}, {"AVG", 2}, {"CNT", 6}, {"MIN", 4},
                                                          {"MAX", 5}, {"VAR", 12}, {"STD", 11}};
    for (const auto &[name, op] : ops)
        d.summary(g, "CS_" + name, v, op, g->item_id);

    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    rtm_build_settings settings = qm.build_settings();
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, d.def, settings, model), 0) << run.shown();
    TemporaryFolder folder("engine-sums");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    rge_instance *ik, *iv;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_K"), nullptr, &ik), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_V"), ik, &iv), 0);
    std::vector<std::string> ours;
    uint8_t more = 0;
    for (;;) {
        ASSERT_EQ(rgnext(run.rc, ik, &more), 0);
        if (!more)
            break;
        const std::string key = text(r.get(), "k", ik);
        ASSERT_EQ(rgendg(run.rc, ik, 1), 0);
        std::string line = key;
        for (const auto &[name, op] : ops) {
            const std::string value = text(r.get(), ("CS_" + name).c_str(), ik);
            line += "|" + (name == "AVG" || name == "VAR" || name == "STD" ? significant(value, 25) : value);
        }
        ours.push_back(line);
    }
    std::vector<std::string> theirs;
    for (auto &row : db.rows("select k, sum(v), avg(v), count(v), min(v), max(v), var_samp(v), stddev_samp(v) "
                                "from " + t + " group by k order by k")) {
        std::string line = row[0];
        for (size_t i = 1; i < row.size(); ++i)
            line += "|" + (i == 2 || i >= 6 ? significant(row[i], 25) : canonical(row[i]));
        theirs.push_back(line);
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.front(), "a|6|2e0|3|1|3|1e0|1e0");
    EXPECT_EQ(ours[2], "c|||0||||");
}

// Accumulator states as bytes: each group's state of every operator packed and loaded again
// gives the same value; the groups' packed states merged into one accumulator give the
// server's aggregates over all rows as decimal text (38-digit values and nulls included).
// No bytes load as a reset, null state; bytes cut short are refused.
TEST_P(Summaries, PackedStatesLoadAgainAndMergeToTheServersAggregatesOverAllRows)
{
    const std::string t = "emrg_" + std::to_string(getpid());
    db.exec("create table " + t + " (K VARCHAR2(4), V NUMBER)");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a", "1"}, {"a", "2"}, {"a", "3"},
        {"b", "12345678901234567890123456789012345678"}, {"b", "-0.00000000000000000000000000000000000001"},
        {"b", "98765432109876543210987654321098765.43"}, {"b", "null"},
        {"c", "null"}, {"c", "null"},
        {"d", "7"}, {"d", "-2"}};
    for (const auto &[k, v] : rows)
        db.exec("insert into " + t + " values ('" + k + "', " + v + ")");
    db.exec("commit");
    EngineRun run;
    std::map<std::string, std::vector<std::string>> groups;
    for (auto &row : db.rows("select k, v from " + t + " order by k"))
        groups[row[0]].push_back(row[1]);
    const std::vector<std::pair<std::string, int32_t>> ops = {
        {"sum(v)", RGO_SUM}, {"avg(v)", RGO_AVERAGE}, {"count(v)", RGO_COUNT}, {"min(v)", RGO_MINIMUM},
        {"max(v)", RGO_MAXIMUM}, {"var_samp(v)", RGO_VARIANCE}, {"stddev_samp(v)", RGO_STDDEV}};
    auto text_of = [](const rge_accumulator &a) {
        std::vector<uint8_t> v;
        uint8_t null = 0;
        EXPECT_EQ(rgacc_result(a, &v, &null), 0);
        if (null)
            return std::string();
        char buffer[100];
        const int k = core_number_to_text(v.data(), v.size(), buffer);
        return std::string(buffer + 100 - k, static_cast<size_t>(k));
    };
    for (const auto &[aggregate, op] : ops) {
        rge_accumulator merged;
        merged.op = op;
        merged.datatype = 2;
        for (const auto &[k, values] : groups) {
            rge_accumulator a;
            a.op = op;
            a.datatype = 2;
            for (const std::string &v : values) {
                uint8_t n[CORE_NUMBER_SIZE];
                size_t length = 0, used = 0;
                const bool null = v == "<null>";
                if (!null) {
                    ASSERT_EQ(core_text_to_number(v.data(), v.size(), n, &length, &used), 0) << v;
                }
                ASSERT_EQ(rgacc_update(run.rc, a, 2, n, static_cast<uint32_t>(length), null), 0);
            }
            std::vector<uint8_t> packed;
            ASSERT_EQ(rgacc_pack(a, &packed), 0);
            rge_accumulator loaded;
            loaded.op = op;
            loaded.datatype = 2;
            uint8_t null = 0;
            ASSERT_EQ(rgacc_load(loaded, packed.data(), static_cast<uint32_t>(packed.size()), &null), 0);
            EXPECT_EQ(text_of(loaded), text_of(a)) << aggregate << " " << k;
            EXPECT_EQ(null, text_of(a).empty() && op != RGO_COUNT ? 1 : 0) << aggregate << " " << k;
            ASSERT_EQ(rgacc_merge(run.rc, merged, packed.data(), static_cast<uint32_t>(packed.size())), 0);
            // A state cut short is refused and leaves a reset accumulator.
            EXPECT_EQ(rgacc_load(loaded, packed.data(), static_cast<uint32_t>(packed.size() - 1), &null), -1);
            EXPECT_EQ(loaded.count, 0);
        }
        const std::string theirs = db.one("select " + aggregate + " from " + t);
        const bool spread = op == RGO_AVERAGE || op == RGO_VARIANCE || op == RGO_STDDEV;
        EXPECT_EQ(spread ? significant(text_of(merged), 25) : text_of(merged),
                  spread ? significant(theirs, 25) : canonical(theirs))
            << aggregate;
    }
    rge_accumulator none;
    none.op = RGO_SUM;
    uint8_t null = 0;
    ASSERT_EQ(rgacc_load(none, nullptr, 0, &null), 0);
    EXPECT_EQ(null, 1);
    EXPECT_EQ(text_of(none), "");
}

// Percentages of a group total and of the report total, asked for while those totals are
// still incomplete: the engine reads ahead for the total and puts everything back, so the
// walk goes on unchanged. A percentage whose part or total is null is null.
TEST_P(Summaries, PercentagesOfTotalsNotYetReadEqualTheServers)
{
    const std::string t = "epct_" + std::to_string(getpid());
    db.exec("create table " + t + " (K VARCHAR2(4), V NUMBER)");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a", "1"}, {"a", "2"}, {"a", "3"}, {"b", "12.5"}, {"b", "null"}, {"b", "7.25"},
        {"c", "null"}, {"c", "null"}, {"d", "34.25"}};
    for (const auto &[k, v] : rows)
        db.exec("insert into " + t + " values ('" + k + "', " + v + ")");
    db.exec("commit");

    Definition d;
    rtm_defobj &q = d.query("Q_V", "select k, v from " + t, {"k", "v"});
    rtm_defobj &gk = d.group(q, "G_K");
    d.column(gk, "k", 0, 4, true);
    rtm_defobj &gv = d.group(q, "G_V");
    const uint32_t v = d.column(gv, "v", 1, 40).item_id;
    rtm_defobj *g = d.def.find(gk.item_id);
    d.summary(g, "CS_SUM", v, 1, g->item_id);
    // Of the report total, per key; of the key's total, per record.
    d.summary(g, "CP_K", v, 9, g->item_id).num["COMPUTE_ID"] = 1;
    rtm_defobj *gvd = d.def.find(gv.item_id);
    d.summary(gvd, "CP_V", v, 9, gvd->item_id).num["COMPUTE_ID"] = g->item_id;

    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    rtm_build_settings settings = qm.build_settings();
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, d.def, settings, model), 0) << run.shown();
    TemporaryFolder folder("engine-pct");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    rge_instance *ik, *iv;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_K"), nullptr, &ik), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_V"), ik, &iv), 0);
    std::vector<std::string> keys, records;
    uint8_t more = 0;
    for (;;) {
        ASSERT_EQ(rgnext(run.rc, ik, &more), 0);
        if (!more)
            break;
        const std::string key = text(r.get(), "k", ik);
        for (;;) {
            ASSERT_EQ(rgnext(run.rc, iv, &more), 0);
            if (!more)
                break;
            records.push_back(key + "|" + text(r.get(), "v", iv) + "|" + significant(text(r.get(), "CP_V", iv), 20));
        }
        keys.push_back(key + "|" + text(r.get(), "CS_SUM", ik) + "|" + significant(text(r.get(), "CP_K", ik), 20));
    }
    // The server's division keeps thirty decimals here, more than the digits compared.
    const std::string hundred = "100.000000000000000000000000000000";
    std::vector<std::string> their_keys, their_records;
    for (auto &row : db.rows("select k, sum(v), " + hundred + " * sum(v) / (select sum(v) from " + t + ") from " + t +
                             " group by k order by k"))
        their_keys.push_back(row[0] + "|" + canonical(row[1]) + "|" + significant(row[2], 20));
    for (auto &row : db.rows("select k, v, " + hundred + " * v / sum(v) over (partition by k) from " + t))
        their_records.push_back(row[0] + "|" + canonical(row[1]) + "|" + significant(row[2], 20));
    EXPECT_EQ(keys, their_keys);
    std::sort(records.begin(), records.end());
    std::sort(their_records.begin(), their_records.end());
    EXPECT_EQ(records, their_records);
    EXPECT_EQ(keys.front(), "a|6|1e1");
    EXPECT_EQ(keys[2], "c||");
}

INSTANTIATE_TEST_SUITE_P(Databases, Summaries, testing::Values(Kind::postgres), kind_name);

}  // namespace

// A department total shown above its employees and a report total shown on the first page:
// asked before their levels complete they are missing (1510); once complete, each is found
// under its department's record in any order and equals the database's GROUP BY.
// Instances a layout object asks for by context (message 660): with neither context nor cross
// product, a new instance index across the root's subtree gives instances of every group
// there, linked as their groups are and bound to query instances of their queries, and they
// walk the join. Asked again from the department's instance, the job's instance is found there
// (670) until a repeating frame drives it; then a new one is made at the department's index,
// a peer of the first. An instance whose whole peer chain is driven is found nowhere.
TEST_P(MasterDetail, InstancesForAContextAreFoundBelowItOrMadeThere)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-context");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    PayFormula pay{"sal", "bonus"};
    r->formula = pay_formula;
    r->formula_data = &pay;
    rge_group *g_dept = rge_find_group(r.get(), "G_DEPT"), *g_job = rge_find_group(r.get(), "G_JOB"),
              *g_emp = rge_find_group(r.get(), "G_EMP");
    auto ask = [&](rge_group *g, rge_instance *context, rge_instance **out) {
        ru_message m{};
        m.object = context;
        ru_reply reply{};
        const int32_t e = ru_send(run.rc, g, &m, 660, &reply);
        *out = reinterpret_cast<rge_instance *>(reply.value);
        return e;
    };
    rge_instance *emp_i = nullptr;
    ASSERT_EQ(ask(g_emp, nullptr, &emp_i), 0) << run.shown();
    ASSERT_NE(emp_i, nullptr);
    auto *job_i = static_cast<rge_instance *>(emp_i->parent);
    ASSERT_NE(job_i, nullptr);
    auto *dept_i = static_cast<rge_instance *>(job_i->parent);
    ASSERT_NE(dept_i, nullptr);
    EXPECT_EQ(job_i->group, g_job);
    EXPECT_EQ(dept_i->group, g_dept);
    EXPECT_EQ(dept_i->first_child, job_i);
    EXPECT_EQ(emp_i->parent_instance, job_i);
    EXPECT_EQ(emp_i->query_instance, job_i->query_instance);
    EXPECT_NE(job_i->query_instance, dept_i->query_instance);
    EXPECT_EQ(dept_i->instance_index, emp_i->instance_index);

    std::vector<std::string> walked;
    uint8_t more = 0;
    while (rgnext(run.rc, dept_i, &more) == 0 && more)
        while (rgnext(run.rc, job_i, &more) == 0 && more)
            while (rgnext(run.rc, emp_i, &more) == 0 && more)
                walked.push_back(text(r.get(), "G_DEPT.deptno", dept_i) + "|" + text(r.get(), "job", job_i) + "|" +
                                 text(r.get(), "ename", emp_i));
    std::vector<std::string> records =
        lines("select d.deptno, e.job, e.ename from " + dept + " d join " + emp + " e on e.deptno = d.deptno",
              {true, false, false});
    std::sort(walked.begin(), walked.end());
    std::sort(records.begin(), records.end());
    EXPECT_EQ(walked, records);

    rge_instance *found = nullptr;
    ASSERT_EQ(ask(g_job, dept_i, &found), 0) << run.shown();
    EXPECT_EQ(found, job_i);
    job_i->frame_driven = 1;
    ASSERT_EQ(ask(g_job, dept_i, &found), 0) << run.shown();
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, job_i);
    EXPECT_EQ(found->previous_peer, job_i);
    EXPECT_EQ(found->parent, dept_i);
    EXPECT_EQ(found->instance_index, dept_i->instance_index);
    EXPECT_GE(found->overflow_position, 0);
    found->frame_driven = 1;
    ru_message m{};
    m.object = g_job;
    ru_reply none{};
    ASSERT_EQ(ru_send(run.rc, job_i, &m, 670, &none), 0);
    EXPECT_EQ(none.value, 0u);
}

// A saved summary of its own group's columns (the job's running total of salaries, kept per
// employee) is complete once its record is reached: message 1013 moves it from the group's
// aggregated summaries to its deferred ones, and each record's value is stored on arrival. A
// saved summary over another group's column (the job's total) stays where it was.
TEST_P(MasterDetail, ASavedSummaryOfItsOwnGroupsColumnsIsStoredWhenItsRecordIsReached)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    report.add_running_total();
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-deferred-saved");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    PayFormula pay{"sal", "bonus"};
    r->formula = pay_formula;
    r->formula_data = &pay;
    rge_cache_field *running = rge_find_field(r.get(), "CS_EMP_RUN"), *job_sal = rge_find_field(r.get(), "CS_JOB_SAL");
    const uint16_t k_running = rge_field_index(r.get(), running), k_job_sal = rge_field_index(r.get(), job_sal);
    rge_group *g_emp = rge_find_group(r.get(), "G_EMP"), *g_job = rge_find_group(r.get(), "G_JOB");
    auto holds = [](const std::vector<uint16_t> *list, uint16_t k) {
        return list && std::find(list->begin(), list->end(), k) != list->end();
    };
    EXPECT_TRUE(holds(g_emp->aggregated, k_running));
    ASSERT_EQ(rge_save_field(r.get(), running, 3, 0), 0);
    ASSERT_EQ(rge_save_field(r.get(), job_sal, 1, 0), 0);
    EXPECT_FALSE(holds(g_emp->aggregated, k_running));
    EXPECT_TRUE(holds(g_emp->deferred, k_running));
    EXPECT_TRUE(holds(g_emp->aggregated, k_job_sal));
    EXPECT_EQ(g_job->deferred, nullptr);

    rge_instance *dept_i, *job_i, *emp_i;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), g_job, dept_i, &job_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), g_emp, job_i, &emp_i), 0);
    // Each record's value is the one before it plus its salary; a job's last is the job's sum.
    std::vector<std::string> jobs;
    uint8_t more = 0;
    while (rgnext(run.rc, dept_i, &more) == 0 && more)
        while (rgnext(run.rc, job_i, &more) == 0 && more) {
            double before = 0;
            std::string last;
            while (rgnext(run.rc, emp_i, &more) == 0 && more) {
                EXPECT_EQ(running->stored_up_to, emp_i->total_records);
                last = text(r.get(), "CS_EMP_RUN", emp_i);
                char expected[64];
                std::snprintf(expected, sizeof expected, "%.2f", before + std::stod(text(r.get(), "sal", emp_i)));
                EXPECT_DOUBLE_EQ(std::stod(last), std::stod(expected)) << text(r.get(), "ename", emp_i);
                before = std::stod(last);
            }
            jobs.push_back(text(r.get(), "G_DEPT.deptno", dept_i) + "|" + text(r.get(), "job", job_i) + "|" + last);
        }
    EXPECT_EQ(jobs, lines("select d.deptno, e.job, " + money("sum(e.sal)") + " from " + dept + " d join " + emp +
                              " e on e.deptno = d.deptno group by d.deptno, e.job order by d.deptno, e.job",
                          {true, false, true}));
}

// Units that read summaries: formulas of an employee compiled from Quarro read the job's sum of
// salaries, the department's sum of CF_PAY (itself a formula) and the employee's running total,
// each as it stands at that employee in the walk, the value the engine gives the formatter
// there: the database's running window aggregates over the same rows in the same order.
TEST_P(MasterDetail, UnitsReadingSummariesSeeTheirValuesAtTheirPointOfTheWalk)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    report.add_running_total();
    Definition &d = report.d;
    auto named = [&](const std::string &name) -> rtm_defobj & {
        for (auto &[id, o] : d.def.objects)
            if (o.name == name && o.kind != DEFK_ELEMENT)
                return o;
        throw std::runtime_error(name);
    };
    // Within a job the employees come by name, so that a running value has one order to follow.
    named("Q_EMP").text["QUERY_TEXT"] = "select deptno, job, ename, sal, bonus from " + emp + " order by ename";
    named("CF_PAYFORMULA").text["QROLFID_ST"] = "function CF_PAYFormula return Number is\nbegin\n"
                                                "  return :sal + nvl(:bonus, 0);\nend;";
    named("CS_JOB_SAL").num["DEREF_ID"] = 21;
    named("CS_DEPT_PAY").num["DEREF_ID"] = 22;
    named("CS_EMP_RUN").num["DEREF_ID"] = 23;
    named("CF_PAY").num["DEREF_ID"] = 13;
    // A report total of the formula: read from inside a formula before the walk has passed
    // the records, it is read ahead from there.
    d.summary(nullptr, "CS_REPORT_PAY", named("CF_PAY").item_id, 1, 1).num["DEREF_ID"] = 24;
    named("CS_DEPT_SAL").num["DEREF_ID"] = 25;
    rtm_defobj &g_emp = named("G_EMP");
    for (const auto &[name, reads, body] :
         {std::tuple{"CF_JOB_SEEN", std::vector<int32_t>{21}, "return :cs_job_sal;"},
          std::tuple{"CF_DEPT_SEEN", std::vector<int32_t>{22}, "return :cs_dept_pay;"},
          std::tuple{"CF_RUN_SEEN", std::vector<int32_t>{23}, "return :cs_emp_run;"},
          std::tuple{"CF_OTHERS_PAY", std::vector<int32_t>{24, 13}, "return :cs_report_pay - :cf_pay;"},
          std::tuple{"CF_DEPT_SAL_SEEN", std::vector<int32_t>{25}, "return :cs_dept_sal;"}}) {
        rtm_defobj &u = d.unit(std::string(name) + "FORMULA", reads);
        u.text["QROLFID_ST"] = body;
        d.formula(g_emp, name, u.item_id, 30 + reads[0]);
    }
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-units-summaries");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    // The department's salaries kept per department record: asked at any employee, the whole
    // department's, read ahead when not stored yet.
    ASSERT_EQ(rge_save_field(r.get(), rge_find_field(r.get(), "CS_DEPT_SAL"), 3, 0), 0);
    ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << run.shown();
    {
        qro_report_formulas formulas;
        ASSERT_EQ(qroenv_attach_formulas(run.rc, r.get(), &formulas), 0u) << run.shown();
        ASSERT_EQ(formulas.units.size(), 6u);
        r->formula = qroenv_engine_formula;
        r->formula_data = &formulas;

        rge_instance *dept_i, *job_i, *emp_i;
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept_i, &job_i), 0);
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), job_i, &emp_i), 0);
        std::vector<std::string> seen, asked, others;
        uint8_t more = 0;
        while (rgnext(run.rc, dept_i, &more) == 0 && more)
            while (rgnext(run.rc, job_i, &more) == 0 && more)
                while (rgnext(run.rc, emp_i, &more) == 0 && more) {
                    const std::string key =
                        text(r.get(), "G_DEPT.deptno", dept_i) + "|" + text(r.get(), "ename", emp_i);
                    seen.push_back(key + "|" + text(r.get(), "CF_JOB_SEEN", emp_i) + "|" +
                                   text(r.get(), "CF_DEPT_SEEN", emp_i) + "|" + text(r.get(), "CF_RUN_SEEN", emp_i));
                    others.push_back(key + "|" + text(r.get(), "CF_OTHERS_PAY", emp_i) + "|" +
                                     text(r.get(), "CF_DEPT_SAL_SEEN", emp_i) + "|" +
                                     text(r.get(), "CS_DEPT_SAL", dept_i));
                    asked.push_back(key + "|" + text(r.get(), "CS_JOB_SAL", emp_i) + "|" +
                                    text(r.get(), "CS_DEPT_PAY", emp_i) + "|" +
                                    text(r.get(), "CS_EMP_RUN", emp_i));
                }
        EXPECT_EQ(run.shown(), "");
        const std::string rows = " rows between unbounded preceding and current row) ";
        const std::string in_job = "sum(e.sal) over (partition by e.deptno, e.job order by e.ename" + rows;
        const std::string in_dept =
            "sum(e.sal + coalesce(e.bonus, 0)) over (partition by e.deptno order by e.job, e.ename" + rows;
        const std::vector<std::string> windows =
            lines("select e.deptno, e.ename, " + money(in_job) + ", " + money(in_dept) + ", " + money(in_job) +
                      " from " + emp + " e order by e.deptno, e.job, e.ename",
                  {true, false, true, true, true});
        ASSERT_EQ(windows.size(), 30u);
        EXPECT_EQ(seen, windows);
        EXPECT_EQ(asked, windows);
        const std::string pay = "e.sal + coalesce(e.bonus, 0)";
        const std::string dept_sal = money("sum(e.sal) over (partition by e.deptno)");
        EXPECT_EQ(others, lines("select e.deptno, e.ename, " + money("sum(" + pay + ") over () - (" + pay + ")") +
                                    ", " + dept_sal + ", " + dept_sal + " from " + emp +
                                    " e order by e.deptno, e.job, e.ename",
                                {true, false, true, true, true}));
        r.reset();
    }
    qro_bridge_destroy(run.rc);
}

// Formulas of the report itself, in no group: a constant, twice the report's total of salaries
// and that plus one (a formula over a report formula), and an employee's formula reading one
// of them. Asked before the walk they read the data ahead; first read from within the walk,
// by the employee's formula, they read ahead from there; asked after it they answer the same.
// Each equals what the database computes.
TEST_P(MasterDetail, ReportLevelFormulasAreComputedFromTheCompleteData)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    Definition &d = report.d;
    for (auto &[id, o] : d.def.objects)
        if (o.name == "CS_TOTAL")
            o.num["DEREF_ID"] = 26;
    for (const auto &[name, reads, deref, body] :
         {std::tuple{"CF_SEVEN", std::vector<int32_t>{}, 31, "return 7;"},
          std::tuple{"CF_TWICE", std::vector<int32_t>{26}, 32, "return :cs_total * 2;"},
          std::tuple{"CF_TWICE_AND_ONE", std::vector<int32_t>{32}, 33, "return :cf_twice + 1;"},
          std::tuple{"CF_TWICE_LESS_SAL", std::vector<int32_t>{32, 11}, 34, "return :cf_twice - :sal;"}}) {
        rtm_defobj &u = d.unit(std::string(name) + "FORMULA", reads);
        u.text["QROLFID_ST"] = body;
        d.formula(deref == 34 ? d.def.find(report.emp_id) : nullptr, name, u.item_id, deref);
    }
    run.rc->connect_string = "unused";
    ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << run.shown();
    const std::vector<std::string> expected =
        lines("select 7, " + money("2 * sum(sal)") + ", " + money("2 * sum(sal) + 1") + " from " + emp,
              {true, true, true});
    std::vector<std::string> employees =
        lines("select e.deptno, e.ename, " + money("2 * (select sum(sal) from " + emp + ") - e.sal") + " from " +
                  emp + " e order by e.deptno, e.job, e.ename",
              {true, false, true});
    std::sort(employees.begin(), employees.end());
    ASSERT_EQ(employees.size(), 30u);
    for (bool asked_first : {true, false}) {
        SCOPED_TRACE(asked_first ? "asked before the walk" : "first read within the walk");
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(rtm_build_runtime_model(run.rc, d.def, qm.build_settings(), model), 0) << run.shown();
        TemporaryFolder folder("engine-report-formulas");
        std::unique_ptr<rge_report> r;
        ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
        qro_report_formulas formulas;
        ASSERT_EQ(qroenv_attach_formulas(run.rc, r.get(), &formulas), 0u) << run.shown();
        r->formula = qroenv_engine_formula;
        r->formula_data = &formulas;
        auto report_values = [&] {
            return std::vector<std::string>{text(r.get(), "CF_SEVEN", nullptr) + "|" +
                                            text(r.get(), "CF_TWICE", nullptr) + "|" +
                                            text(r.get(), "CF_TWICE_AND_ONE", nullptr)};
        };
        rge_instance *dept_i, *job_i, *emp_i;
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept_i, &job_i), 0);
        ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), job_i, &emp_i), 0);
        if (asked_first) {
            EXPECT_EQ(report_values(), expected);
        }
        std::vector<std::string> seen;
        uint8_t more = 0;
        while (rgnext(run.rc, dept_i, &more) == 0 && more)
            while (rgnext(run.rc, job_i, &more) == 0 && more)
                while (rgnext(run.rc, emp_i, &more) == 0 && more) {
                    // In the order a line shows them: the employee's own columns read first
                    // load its record again after the read-ahead its formula made.
                    const std::string dept_no = text(r.get(), "G_DEPT.deptno", dept_i);
                    const std::string name = text(r.get(), "ename", emp_i);
                    seen.push_back(dept_no + "|" + name + "|" + text(r.get(), "CF_TWICE_LESS_SAL", emp_i));
                }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, employees);
        EXPECT_EQ(report_values(), expected);
        EXPECT_EQ(run.shown(), "");
        r.reset();
    }
    qro_bridge_destroy(run.rc);
}

// A filter unit runs as its query's rows arrive, before the walk reaches them: the summaries it
// reads stand where the walk has left them. The employees' rows of a department arrive once
// the walk stands on it; keeping them only while at most one department has been counted keeps
// the first department's and drops every later one's.
TEST_P(MasterDetail, AFilterUnitReadingASummarySeesWhatTheWalkHasSummedSoFar)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    Definition &d = report.d;
    uint32_t g_dept = 0, deptno = 0;
    for (auto &[id, o] : d.def.objects)
        if (o.name == "G_DEPT")
            g_dept = o.item_id;
    for (auto &[id, o] : d.def.objects)
        if (o.name == "deptno" && o.kind == DEFK_COLUMN && o.n("GROUP_ID") == g_dept)
            deptno = o.item_id;
    ASSERT_NE(deptno, 0u);
    d.summary(nullptr, "CS_DEPTS", deptno, 6, 1).num["DEREF_ID"] = 24;
    rtm_defobj &u = d.unit("G_EMPGROUPFILTER", {24});
    u.num["TYPE"] = 2;
    u.text["QROLFID_ST"] = "function G_EMPGroupFilter return boolean is\nbegin\n  return nvl(:cs_depts, 0) <= 1;\nend;";
    const uint32_t filter = u.item_id;
    rtm_defobj &g_emp = *d.def.find(report.emp_id);
    g_emp.num["GLF_TYPE"] = 1;
    g_emp.filter_unit = filter;
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, d.def, qm.build_settings(), model), 0) << run.shown();
    TemporaryFolder folder("engine-filter-summary");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << run.shown();
    {
        qro_report_formulas formulas;
        qro_report_filters filters;
        ASSERT_EQ(qroenv_bind_report_fields(run.rc, r.get(), &formulas), 0u) << run.shown();
        ASSERT_EQ(qroenv_attach_filters(run.rc, r.get(), &filters), 0u) << run.shown();
        ASSERT_EQ(filters.units.size(), 1u);
        r->filter = rggrp_run_filter_trigger;
        r->filter_data = &filters;
        Walk w;
        walk(r.get(), w);
        EXPECT_EQ(run.shown(), "");
        std::vector<std::string> depts;
        for (const std::string &record : w.records)
            depts.push_back(record.substr(0, record.find('|')));
        EXPECT_EQ(depts, std::vector<std::string>(10, "10"));
        EXPECT_EQ(w.total, canonical(db.one("select " + money("sum(sal)") + " from " + emp + " where deptno = 10")));
        r.reset();
    }
    qro_bridge_destroy(run.rc);
}

TEST_P(MasterDetail, DeferredTotalsAreStoredWhenTheirLevelCompletes)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    rtm_build_settings settings = qm.build_settings();
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, settings, model), 0) << run.shown();
    TemporaryFolder folder("engine-deferred");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = pay_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    run_context *rc = run.rc;
    rge_instance *dept_i, *job_i, *emp_i;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept_i, &job_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), job_i, &emp_i), 0);
    rge_cache_field *dept_pay = rge_find_field(r.get(), "CS_DEPT_PAY"), *total = rge_find_field(r.get(), "CS_TOTAL");
    ASSERT_EQ(rge_defer_field(r.get(), dept_pay, RGL_GROUP, dept_i), 0);
    ASSERT_EQ(rge_defer_field(r.get(), total, RGL_REPORT, nullptr), 0);

    std::vector<uint8_t> v;
    uint8_t null = 0;
    ASSERT_EQ(rggrp_visit_level_columns(rc, r.get(), nullptr, RGL_REPORT, 0), 0);
    EXPECT_NE(rgcol_compute_value(rc, r.get(), total, nullptr, 0, 0, &v, &null), 0);
    EXPECT_NE(run.shown().find("1510"), std::string::npos) << run.shown();
    caxerclear(rc->ca);

    std::vector<std::pair<std::string, int32_t>> depts;
    uint8_t more = 0;
    for (;;) {
        ASSERT_EQ(rgnext(rc, dept_i, &more), 0);
        if (!more)
            break;
        int32_t record = 0;
        ASSERT_EQ(rggrp_get_record_number(rc, dept_i, &record), 0);
        depts.emplace_back(text(r.get(), "G_DEPT.deptno", dept_i), record);
        ASSERT_EQ(rggrp_visit_level_columns(rc, r.get(), dept_i, RGL_GROUP, 0), 0);
        EXPECT_NE(rgcol_compute_value(rc, r.get(), dept_pay, dept_i, 0, record, &v, &null), 0);
        caxerclear(rc->ca);
        for (;;) {
            ASSERT_EQ(rgnext(rc, job_i, &more), 0);
            if (!more)
                break;
            do
                ASSERT_EQ(rgnext(rc, emp_i, &more), 0);
            while (more);
        }
        ASSERT_EQ(rgsum_complete_level(rc, r.get(), dept_i, RGL_GROUP), 0);
        EXPECT_TRUE(r->group_resets[dept_i][0].pending.empty());
    }
    ASSERT_EQ(rgsum_complete_level(rc, r.get(), nullptr, RGL_REPORT), 0);

    // Read back last department first: each result is found by its own key.
    std::vector<std::string> stored;
    for (auto d = depts.rbegin(); d != depts.rend(); ++d) {
        ASSERT_EQ(rgcol_compute_value(rc, r.get(), dept_pay, dept_i, 0, d->second, &v, &null), 0) << run.shown();
        stored.insert(stored.begin(), d->first + "|" + rge_value_text(dept_pay, v, null));
    }
    EXPECT_EQ(stored, lines("select d.deptno, " + money("sum(e.sal + coalesce(e.bonus, 0))") + " from " + dept +
                                " d left join " + emp + " e on e.deptno = d.deptno group by d.deptno order by d.deptno",
                            {true, true}));
    ASSERT_EQ(rgcol_compute_value(rc, r.get(), total, nullptr, 0, 0, &v, &null), 0) << run.shown();
    EXPECT_EQ(rge_value_text(total, v, null), canonical(db.one("select " + money("sum(sal)") + " from " + emp)));
    // Completing again with nothing pending stores nothing new.
    const uint32_t results = r->results.stores;
    ASSERT_EQ(rgsum_complete_level(rc, r.get(), nullptr, RGL_REPORT), 0);
    EXPECT_EQ(r->results.stores, results);
}

// Page totals the way the formatter pages: every seven records a page ends and its total is
// stored under its page number. A later page's total asked early is missing (1510); each
// stored total equals the database's sum over that page's records.
TEST_P(MasterDetail, PageTotalsAreStoredUnderTheirPageNumbers)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(dept, emp);
    report.add_rest_formula();
    report.add_summaries_of_page_totals();
    rtm_build_settings settings = qm.build_settings();
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, settings, model), 0) << run.shown();
    TemporaryFolder folder("engine-pages");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    r->formula = rest_formula;
    PayFormula pay{"sal", "bonus"};
    r->formula_data = &pay;
    run_context *rc = run.rc;
    rge_instance *dept_i, *job_i, *emp_i;
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_DEPT"), nullptr, &dept_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_JOB"), dept_i, &job_i), 0);
    ASSERT_EQ(rge_instance_create(r.get(), rge_find_group(r.get(), "G_EMP"), job_i, &emp_i), 0);
    rge_cache_field *page_pay = rge_find_field(r.get(), "CS_PAGE_PAY");
    ASSERT_EQ(rge_defer_field(r.get(), page_pay, RGL_PAGE, nullptr), 0);
    rge_cache_field *page_percent = rge_find_field(r.get(), "CP_PAGE_PAY");
    ASSERT_NE(page_percent, nullptr);
    // The percentage's page total is kept page by page through the model's page reset records.
    ASSERT_NE(page_percent->total, nullptr);
    EXPECT_EQ(rge_find_field(r.get(), page_percent->total->name.c_str())->reset_kind, RGL_PAGE);
    // The last employee of each full page with its percentage of the page's total pay.
    std::vector<std::pair<std::string, std::string>> percents;
    // The same percentage in a second column deferred per record: every employee's visit notes
    // its pay, completing the page works the percentage out.
    rge_cache_field *deferred_percent = rge_find_field(r.get(), "CP_PAGE_PAY_AT");
    ASSERT_NE(deferred_percent, nullptr);
    ASSERT_EQ(rge_defer_field_per_record(r.get(), deferred_percent, emp_i), 0);
    EXPECT_NE(rge_defer_field_per_record(r.get(), page_pay, emp_i), 0);
    // A formula over the page total deferred the same way: completing the page runs its unit
    // again over the pay the visit saw and the page's stored total.
    rge_cache_field *rest = rge_find_field(r.get(), "CF_REST");
    ASSERT_NE(rest, nullptr);
    ASSERT_EQ(rge_defer_field_per_record(r.get(), rest, emp_i), 0) << run.shown();
    struct placed {
        size_t page;
        int32_t record;
        std::string key;
    };
    std::vector<placed> records;

    const int per_page = 7;
    std::vector<std::vector<std::string>> pages(1);
    uint16_t page = 1;
    bool asked_early = false;
    ASSERT_EQ(rggrp_visit_level_columns(rc, r.get(), nullptr, RGL_PAGE, page), 0);
    std::vector<uint8_t> v;
    uint8_t null = 0, more = 0;
    for (;;) {
        ASSERT_EQ(rgnext(rc, dept_i, &more), 0);
        if (!more)
            break;
        const std::string d = text(r.get(), "G_DEPT.deptno", dept_i);
        for (;;) {
            ASSERT_EQ(rgnext(rc, job_i, &more), 0);
            if (!more)
                break;
            for (;;) {
                ASSERT_EQ(rgnext(rc, emp_i, &more), 0);
                if (!more)
                    break;
                pages.back().push_back("(" + d + ", '" + text(r.get(), "ename", emp_i) + "')");
                ASSERT_EQ(rggrp_visit_level_columns(rc, r.get(), emp_i, RGL_GROUP, page), 0) << run.shown();
                records.push_back({page, emp_i->total_records, pages.back().back()});
                if (page == 1 && pages.back().size() == 2) {
                    // Not before its page is complete.
                    EXPECT_NE(rgcol_compute_value(rc, r.get(), deferred_percent, emp_i, page, emp_i->total_records,
                                                  &v, &null), 0);
                    EXPECT_NE(run.shown().find("1510"), std::string::npos) << run.shown();
                    caxerclear(rc->ca);
                }
                if (pages.back().size() < per_page)
                    continue;
                // The percentage of the page total waits for the page to complete.
                if (page == 2) {
                    EXPECT_NE(rgcol_get_value(rc, r.get(), page_percent, emp_i, &v, &null), 0);
                    EXPECT_NE(run.shown().find("1510"), std::string::npos) << run.shown();
                    caxerclear(rc->ca);
                }
                ASSERT_EQ(rgsum_complete_level(rc, r.get(), nullptr, RGL_PAGE), 0);
                percents.push_back({pages.back().back(), text(r.get(), "CP_PAGE_PAY", emp_i)});
                // The replays ran on copies: the formula's source holds the walk's record again.
                EXPECT_EQ(text(r.get(), "CF_PAY", emp_i),
                          canonical(db.one("select " + money("sal + coalesce(bonus, 0)") + " from " + emp +
                                           " where (deptno, ename) = " + pages.back().back())));
                if (page == 3) {
                    EXPECT_NE(rgcol_compute_value(rc, r.get(), page_pay, nullptr, 4, 0, &v, &null), 0);
                    EXPECT_NE(run.shown().find("1510"), std::string::npos) << run.shown();
                    caxerclear(rc->ca);
                    asked_early = true;
                }
                pages.emplace_back();
                ASSERT_EQ(rggrp_visit_level_columns(rc, r.get(), nullptr, RGL_PAGE, ++page), 0);
                // A frame going on with its records on the new page marks its total as
                // accumulated up to the employee its pay column shows, the one just placed.
                EXPECT_EQ(page_pay->accumulated_up_to, 0);
                ASSERT_EQ(rgsum_mark_page_fields(rc, r.get()), 0);
                EXPECT_EQ(page_pay->accumulated_up_to, records.back().record);
            }
        }
    }
    ASSERT_EQ(rgsum_complete_level(rc, r.get(), nullptr, RGL_PAGE), 0);
    ASSERT_TRUE(asked_early);
    ASSERT_GE(pages.size(), 4u);
    for (size_t p = 0; p < pages.size(); ++p) {
        std::string keys;
        for (const std::string &k : pages[p])
            keys += (keys.empty() ? "" : ", ") + k;
        ASSERT_EQ(rgcol_compute_value(rc, r.get(), page_pay, nullptr, static_cast<uint16_t>(p + 1), 0, &v, &null), 0)
            << run.shown();
        EXPECT_EQ(rge_value_text(page_pay, v, null),
                  canonical(db.one("select " + money("sum(sal + coalesce(bonus, 0))") + " from " + emp +
                                      " where (deptno, ename) in (values " + keys + ")")))
            << "page " << p + 1;
        if (GetParam() == Kind::postgres && p < percents.size()) {
            const std::string in_page = " from " + emp + " where (deptno, ename) in (values " + keys + ")";
            EXPECT_EQ(significant(percents[p].second, 15),
                      significant(db.one("select 100 * (sal + coalesce(bonus, 0)) / (select sum(sal + coalesce(bonus, 0))" +
                                         in_page + ") from " + emp + " where (deptno, ename) = " + percents[p].first),
                                  15))
                << "page " << p + 1;
        }
    }
    EXPECT_EQ(percents.size(), pages.size() - 1);
    // Each completed page carried its total once into the totals over pages.
    std::string page_sums;
    for (const std::vector<std::string> &page_keys : pages) {
        std::string keys;
        for (const std::string &k : page_keys)
            keys += (keys.empty() ? "" : ", ") + k;
        page_sums += std::string(page_sums.empty() ? "" : " union all ") + "select (select sum(sal + coalesce(bonus, 0)) from " +
                     emp + " where (deptno, ename) in (values " + keys + ")) as t";
    }
    EXPECT_EQ(text(r.get(), "CS_MAX_PAGE", nullptr), canonical(db.one("select " + money("max(t)") + " from (" + page_sums + ") p")));
    EXPECT_EQ(text(r.get(), "CS_PAGES", nullptr), std::to_string(pages.size()));
    EXPECT_EQ(significant(text(r.get(), "CS_AVG_PAGE", nullptr), 12),
              significant(db.one("select avg(t) from (" + page_sums + ") p"), 12));
    // Every employee's percentage of its own page's total, replayed from the visit.
    ASSERT_EQ(records.size(), 30u);
    for (const placed &p : records) {
        ASSERT_EQ(rgcol_compute_value(rc, r.get(), deferred_percent, emp_i, static_cast<uint16_t>(p.page), p.record, &v,
                                      &null),
                  0)
            << run.shown();
        std::string keys;
        for (const std::string &k : pages[p.page - 1])
            keys += (keys.empty() ? "" : ", ") + k;
        const std::string theirs =
            db.one("select 100 * (sal + coalesce(bonus, 0)) / (select sum(sal + coalesce(bonus, 0)) from " + emp +
                   " where (deptno, ename) in (values " + keys + ")) from " + emp + " where (deptno, ename) = " + p.key);
        EXPECT_EQ(significant(rge_value_text(deferred_percent, v, null), 12), significant(theirs, 12))
            << "page " << p.page << " " << p.key;
        ASSERT_EQ(rgcol_compute_value(rc, r.get(), rest, emp_i, static_cast<uint16_t>(p.page), p.record, &v, &null), 0)
            << run.shown();
        EXPECT_EQ(rge_value_text(rest, v, null),
                  canonical(db.one("select " + money("(select sum(sal + coalesce(bonus, 0)) from " + emp +
                                                     " where (deptno, ename) in (values " + keys +
                                                     ")) - (sal + coalesce(bonus, 0))") +
                                   " from " + emp + " where (deptno, ename) = " + p.key)))
            << "page " << p.page << " " << p.key;
    }
}
