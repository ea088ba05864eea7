// The demo report of samples/ run by the engine with this test in the formatter's place, on
// the demo database loaded into SQLite (by scripts/demo-db) and into PostgreSQL (by psql):
// the definition is read from its text definition file; the walk's records and breaks equal
// the database's ORDER BY over the join, the empty department included; CF_PAY, the report's
// own formula run by the language environment, is salary plus the bonus or 0; the job, department and report totals equal GROUP BY; the employees' query
// runs once per department and a second walk runs no statement; paged every 40 records as
// the formatter pages, each page's total equals the database's sum over its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "bridge.h"
#include "stored_definition.h"
#include "text_definition.h"
#include "engine_db_fixture.h"
#include "temporary_folder.h"

namespace {

constexpr size_t kRecordsPerPage = 40;

class DemoReport : public EngineDbTest {
protected:
    const std::string samples = std::string(QUENDAL_SOURCE_DIR) + "/samples";

    // The demo database: on SQLite built by its script, on PostgreSQL loaded by psql.
    void SetUp() override
    {
        DbTest::SetUp();
        if (GetParam() == Kind::sqlite) {
            const std::string file = database_.substr(7);
            ASSERT_EQ(std::system((std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + file + "' >/dev/null").c_str()), 0);
        } else {
            ASSERT_EQ(std::system((psql() + "-f '" + samples + "/demo.sql' >/dev/null").c_str()), 0);
        }
        ASSERT_EQ(db.logon(connect()), 0) << db.error();
    }
};

// An instance tree as an outline: each named instance with its source group or column and
// its mask, its contents indented below it.
void outline(const rtm_definition &def, const rti_instance &i, int depth, std::string &out)
{
    if (!i.name.empty()) {
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + i.name;
        if (i.group)
            out += " <" + i.group->name + ">";
        if (i.source)
            out += " <" + i.source->display_name + ">";
        const rtm_defobj *o = def.find(i.item_id);
        if (o && o->t("MASK"))
            out += std::string(" '") + o->t("MASK") + "'";
        out += "\n";
    }
    for (const auto &c : i.contents)
        outline(def, *c, i.name.empty() ? depth : depth + 1, out);
}

struct Walk {
    std::vector<std::string> records, breaks, jobs, depts;
    std::vector<std::vector<std::string>> pages;  // the (dept_id, name) keys of each page's records
    std::string total;
};

// The formatter's pulls (database columns go by their select items): departments, their jobs, the jobs' employees; a page ends after every
// 40 records and its total is stored under its number.
void walk(rge_report *r, Walk &w, bool paged)
{
    run_context *rc = r->rc;
    rge_instance *dept, *job, *emp;
    ASSERT_EQ(rge_instance_create(r, rge_find_group(r, "G_DEPT"), nullptr, &dept), 0);
    ASSERT_EQ(rge_instance_create(r, rge_find_group(r, "G_JOB"), dept, &job), 0);
    ASSERT_EQ(rge_instance_create(r, rge_find_group(r, "G_EMP"), job, &emp), 0);
    uint16_t page = 1;
    if (paged) {
        w.pages.emplace_back();
        ASSERT_EQ(rggrp_visit_level_columns(rc, r, nullptr, RGL_PAGE, page), 0);
    }
    uint8_t more = 0;
    for (;;) {
        ASSERT_EQ(rgnext(rc, dept, &more), 0) << rc->pending_code;
        if (!more)
            break;
        const std::string d = text(r, "G_DEPT.dept_id", dept);
        w.breaks.push_back(d + "|" + text(r, "G_DEPT.name", dept));
        for (;;) {
            ASSERT_EQ(rgnext(rc, job, &more), 0);
            if (!more)
                break;
            const std::string j = text(r, "job", job);
            w.breaks.push_back(d + "|" + j);
            for (;;) {
                ASSERT_EQ(rgnext(rc, emp, &more), 0);
                if (!more)
                    break;
                const std::string name = text(r, "G_EMP.name", emp);
                if (paged && w.pages.back().size() == kRecordsPerPage) {
                    w.pages.emplace_back();
                    ASSERT_EQ(rggrp_visit_level_columns(rc, r, nullptr, RGL_PAGE, ++page), 0);
                }
                if (paged) {
                    w.pages.back().push_back("(" + d + ", '" + name + "')");
                    // The page is full once its last record is placed, before the next is pulled.
                    if (w.pages.back().size() == kRecordsPerPage) {
                        ASSERT_EQ(rgsum_complete_level(rc, r, nullptr, RGL_PAGE), 0);
                    }
                }
                w.records.push_back(d + "|" + j + "|" + name + "|" + text(r, "salary", emp) + "|" +
                                    text(r, "bonus", emp) + "|" + text(r, "CF_PAY", emp));
            }
            w.jobs.push_back(d + "|" + j + "|" + text(r, "CS_JOB_PAY", job));
        }
        w.depts.push_back(d + "|" + text(r, "CS_DEPT_PAY", dept));
    }
    if (paged && w.pages.back().size() < kRecordsPerPage) {
        ASSERT_EQ(rgsum_complete_level(rc, r, nullptr, RGL_PAGE), 0);
    }
    w.total = text(r, "CS_REPORT_PAY", nullptr);
}

TEST_P(DemoReport, DriverInTheFormattersPlaceGivesTheDatabasesRecordsBreaksAndTotals)
{
    EngineRun run;
    TemporaryFolder folder("engine-demo");
    rtm_definition def;
    ASSERT_EQ(rtm_definition_read_text(run.rc, samples + "/demo.rex", folder.path().string(), def), 0) << run.shown();
    // The formula's compiled code would report the columns it reads; the language bridge is
    // not in the engine yet, so the view says it here: salary and bonus by their bind numbers.
    rtm_defobj *unit = nullptr;
    for (auto &[id, o] : def.objects)
        if (o.kind == DEFK_PROGRAM_UNIT && o.name == "CF_PAYFORMULA")
            unit = &o;
    ASSERT_NE(unit, nullptr);
    EXPECT_NE(std::string(unit->t("QROLFID_ST") ? unit->t("QROLFID_ST") : "").find(":salary + nvl(:bonus, 0)"),
              std::string::npos);
    unit->reads = {11, 12};

    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    if (GetParam() == Kind::postgres) {
        ASSERT_NO_FATAL_FAILURE(log_engine_statements(qm.logon_area));
    }
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, def, qm.build_settings(), model), 0) << run.shown();
    // The layout the formatter would place: nested repeating frames with labelled totals in
    // the body, and in the margin the page total and "page n of m" (the second number a
    // total), the title and the column headings.
    std::string body, margin;
    outline(def, *model->layout.regions[0], 0, body);
    outline(def, *model->layout.regions[1], 0, margin);
    EXPECT_EQ(body, "R_DEPT <G_DEPT>\n"
                    "  R_JOB <G_JOB>\n"
                    "    R_EMP <G_EMP>\n"
                    "      F_EMP_NAME <EMP_NAME>\n"
                    "      F_SALARY <SALARY> '9,990.00'\n"
                    "      F_BONUS <BONUS> '9,990.00'\n"
                    "      F_PAY <CF_PAY> '9,990.00'\n"
                    "    F_JOB_PAY <CS_JOB_PAY> '9,999,999,990.00'\n"
                    "    B_JOB_PAY\n"
                    "    F_JOB <JOB>\n"
                    "  F_DEPT_PAY <CS_DEPT_PAY> '9,999,999,990.00'\n"
                    "  B_DEPT_PAY\n"
                    "  F_DEPT_NAME <DEPT_NAME>\n"
                    "F_REPORT_PAY <CS_REPORT_PAY> '9,999,999,990.00'\n"
                    "B_REPORT_PAY\n");
    EXPECT_EQ(margin, "F_PAGE_PAY <CS_PAGE_PAY> '9,999,999,990.00'\nF_PAGE_NUMBER\nF_TOTAL_PAGES\nB_PAGE\nB_OF\nB_TITLE\n"
                      "B_EMPLOYEE\nB_SALARY\nB_BONUS\nB_PAY\nB_PAGE_PAY\n");
    ASSERT_EQ(model->layout.page_numbers.size(), 2u);
    EXPECT_EQ(model->layout.page_numbers[0].field + "/" + std::to_string(model->layout.page_numbers[0].total) + " " +
                  model->layout.page_numbers[1].field + "/" + std::to_string(model->layout.page_numbers[1].total),
              "F_PAGE_NUMBER/0 F_TOTAL_PAGES/1");

    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    // CF_PAY runs as the report wrote it, through the run's language environment.
    ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << run.shown();
    qro_report_formulas formulas;
    ASSERT_EQ(qroenv_attach_formulas(run.rc, r.get(), &formulas), 0u) << run.shown();
    ASSERT_EQ(formulas.units.size(), 1u);
    r->formula = qroenv_engine_formula;
    r->formula_data = &formulas;
    ASSERT_EQ(rge_defer_field(r.get(), rge_find_field(r.get(), "CS_PAGE_PAY"), RGL_PAGE, nullptr), 0);

    if (GetParam() == Kind::postgres)
        log_mark = server_log().size();
    Walk first;
    walk(r.get(), first, true);
    const std::string join = " from dept d join emp e on e.dept_id = d.dept_id ";
    std::vector<std::string> records =
        lines("select d.dept_id, e.job, e.name, e.salary, e.bonus, " + money("e.salary + coalesce(e.bonus, 0)") + join +
                  "order by d.dept_id, e.job, e.name",
              {true, false, false, true, true, true});
    ASSERT_EQ(records.size(), 124u);
    std::vector<std::string> walked = first.records;
    // Within a job the employees come in the order the database sent them; compare them sorted.
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, records);
    // Each department, then each of its jobs: the empty department has no job line.
    std::vector<std::string> breaks;
    for (auto &row : db.rows("select d.dept_id, d.name, e.job from dept d left join emp e on e.dept_id = d.dept_id "
                             "group by d.dept_id, d.name, e.job order by d.dept_id, e.job")) {
        if (breaks.empty() || breaks.back().rfind(row[0] + "|", 0) != 0 || row[2] == "<null>")
            breaks.push_back(row[0] + "|" + row[1]);
        if (row[2] != "<null>")
            breaks.push_back(row[0] + "|" + row[2]);
    }
    EXPECT_EQ(first.breaks, breaks);
    EXPECT_EQ(first.jobs, lines("select d.dept_id, e.job, " + money("sum(e.salary + coalesce(e.bonus, 0))") + join +
                                    "group by d.dept_id, e.job order by d.dept_id, e.job",
                                {true, false, true}));
    EXPECT_EQ(first.depts, lines("select d.dept_id, " + money("sum(e.salary + coalesce(e.bonus, 0))") +
                                     " from dept d left join emp e on e.dept_id = d.dept_id group by d.dept_id order by 1",
                                 {true, true}));
    ASSERT_EQ(first.depts.size(), 5u);
    EXPECT_EQ(first.depts.back(), "50|");
    EXPECT_EQ(first.total, canonical(db.one("select " + money("sum(salary + coalesce(bonus, 0))") + " from emp")));

    // Pages of 40 (the last one holds the rest), each total stored under its page number.
    ASSERT_EQ(first.pages.size(), (records.size() + kRecordsPerPage - 1) / kRecordsPerPage);
    rge_cache_field *page_pay = rge_find_field(r.get(), "CS_PAGE_PAY");
    for (size_t p = 0; p < first.pages.size(); ++p) {
        EXPECT_EQ(first.pages[p].size(), std::min<size_t>(kRecordsPerPage, records.size() - p * kRecordsPerPage));
        std::string keys;
        for (const std::string &k : first.pages[p])
            keys += (keys.empty() ? "" : ", ") + k;
        std::vector<uint8_t> v;
        uint8_t null = 0;
        ASSERT_EQ(rgcol_compute_value(run.rc, r.get(), page_pay, nullptr, static_cast<uint16_t>(p + 1), 0, &v, &null), 0)
            << run.shown();
        EXPECT_EQ(rge_value_text(page_pay, v, null),
                  canonical(db.one("select " + money("sum(salary + coalesce(bonus, 0))") +
                                   " from emp where (dept_id, name) in (values " + keys + ")")))
            << "page " << p + 1;
    }

    rge_query *q_emp = nullptr;
    for (rge_query *q : r->queries)
        if (q->model->name == "Q_EMP")
            q_emp = q;
    ASSERT_NE(q_emp, nullptr);
    EXPECT_EQ(q_emp->executions, 5);
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(executions_logged("emp"), 5);
        EXPECT_EQ(executions_logged("dept"), 1);
    }

    // A second walk is served by the cache: the same records and totals, no statement run.
    Walk second;
    walk(r.get(), second, false);
    EXPECT_EQ(second.records, first.records);
    EXPECT_EQ(second.breaks, first.breaks);
    EXPECT_EQ(second.depts, first.depts);
    EXPECT_EQ(second.total, first.total);
    EXPECT_EQ(q_emp->executions, 5);
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(executions_logged("emp"), 5);
        EXPECT_EQ(executions_logged("dept"), 1);
    }
    r.reset();
    qro_bridge_destroy(run.rc);
}

// The sample opened into the definition model while the run's session lives has a live unit
// per program unit; saved to a binary definition file each unit's code goes into QROLFID_EP.
// With the formula's source taken out before the save, the run's view of that file still has
// the formula from its stored code, and CF_PAY is salary plus the bonus or 0 on every row.
TEST_P(DemoReport, AFormulaWithoutSourceRunsFromItsStoredCode)
{
    EngineRun run;
    TemporaryFolder folder("engine-stored-code");
    ASSERT_EQ(qroenv_init_runtime(run.rc), 0u) << run.shown();
    rtm_definition def;
    ASSERT_EQ(save_without_unit_source(run.rc, samples + "/demo.rex", folder.path().string() + "/demo", "CF_PAYFORMULA",
                                       def),
              "")
        << run.shown();
    rtm_defobj *unit = nullptr;
    for (auto &[id, obj] : def.objects)
        if (obj.kind == DEFK_PROGRAM_UNIT && obj.name == "CF_PAYFORMULA")
            unit = &obj;
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->t("QROLFID_ST"), nullptr);
    EXPECT_FALSE(unit->code.empty());
    unit->reads = {11, 12};

    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, def, qm.build_settings(), model), 0) << run.shown();
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    qro_report_formulas formulas;
    ASSERT_EQ(qroenv_attach_formulas(run.rc, r.get(), &formulas), 0u) << run.shown();
    ASSERT_EQ(formulas.units.size(), 1u);
    r->formula = qroenv_engine_formula;
    r->formula_data = &formulas;
    Walk w;
    walk(r.get(), w, false);
    std::vector<std::string> records =
        lines("select d.dept_id, e.job, e.name, e.salary, e.bonus, " + money("e.salary + coalesce(e.bonus, 0)") +
                  " from dept d join emp e on e.dept_id = d.dept_id order by d.dept_id, e.job, e.name",
              {true, false, false, true, true, true});
    ASSERT_EQ(records.size(), 124u);
    std::sort(w.records.begin(), w.records.end());
    EXPECT_EQ(w.records, records);
    r.reset();
    qro_bridge_destroy(run.rc);
}

INSTANTIATE_TEST_SUITE_P(Databases, DemoReport, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
