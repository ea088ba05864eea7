// A character-mode run (80 x 66) whose repeating frame takes its records from the engine's walk
// of a query on SQLite and PostgreSQL: the recorded placement of each page is the database's
// rows in order, and each page's salaries add up to the database's sum over the same rows.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ca_plist.h"
#include "core.h"
#include "db_fixture.h"
#include "definition.h"
#include "engine_records.h"
#include "temporary_folder.h"
#include "ut_context.h"
#include "zelbrod.h"
#include "query_session.h"

namespace {

using QuerySession = rtm_query_session;

// One query, one group, two columns: the data model of a staff list.
rtm_definition staff_model(const std::string &table)
{
    rtm_definition def;
    rtm_layout_view &l = def.layout;
    l.units = DEFUNIT_INCH;
    l.page_wid = 8 * 8192;
    l.page_hgt = 11 * 8192;
    l.body_wid = 7 * 8192;
    l.body_hgt = 10 * 8192;
    l.print_wid = l.page_wid;
    l.print_hgt = l.page_hgt;
    l.panel_origins = {{0, 0}};
    def.decurref_id = 1000;
    rtm_defobj &q = def.add(DEFK_QUERY, 100, "Q_STAFF");
    q.text["QUERY_TEXT"] = "select ename, sal from " + table + " order by ename";
    def.queries.push_back(100);
    const char *items[] = {"ename", "sal"};
    for (int i = 0; i < 2; ++i) {
        rtm_defobj &e = def.add(DEFK_ELEMENT, 101 + i, items[i]);
        e.num["QUERYID"] = 100;
        e.num["SEL_ORDER"] = i + 1;
        e.text["EXPR"] = items[i];
        def.find(100)->parts.push_back(101 + i);
    }
    rtm_defobj &g = def.add(DEFK_GROUP, 110, "G_STAFF");
    g.num["QUERY_ID"] = 100;
    def.find(100)->groups.push_back(110);
    for (int i = 0; i < 2; ++i) {
        rtm_defobj &c = def.add(DEFK_COLUMN, 111 + i, items[i]);
        c.num = {{"GROUP_ID", 110}, {"SOURCE", 0}, {"SOURCE_ID", 101 + i}, {"DATA_TYPE", i == 0 ? 0 : 1},
                 {"WIDTH", i == 0 ? 10 : 10}, {"FLAGS", 0}, {"FILE_TYPE", 1}};
        def.find(110)->parts.push_back(111 + i);
    }
    return def;
}

class EngineRecords : public DbTest {};

TEST_P(EngineRecords, PagesShowTheDatabaseRowsAndPageSumsMatchTheDatabase)
{
    Session setup;
    ASSERT_EQ(setup.logon(connect()), 0) << setup.error();
    const std::string table = "fstaff_" + std::to_string(getpid());
    setup.exec("create table " + table + " (ENAME VARCHAR2(10), SAL NUMBER(8,2))");
    for (int i = 0; i < 150; ++i)
        setup.exec("insert into " + table + " values ('E" + std::to_string(1000 + i) + "', " +
                   std::to_string(700 + (i * 137) % 2300) + "." + std::to_string(10 + i % 90) + ")");
    setup.exec("commit");

    fmt_lobj name_field{}, sal_field{}, repeating{}, body{};
    struct Run {
        run_context *rc = run_context_create(1);
        ~Run()
        {
            fmt_finish_run(rc, 1);
            run_context_destroy(rc);
        }
    } run;
    run_context *rc = run.rc;
    QuerySession qm;
    ASSERT_TRUE(qm.logon(connect()));
    rtm_definition def = staff_model(table);
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(rc, def, qm.build_settings(), model), 0);
    TemporaryFolder folder("format-engine");
    std::unique_ptr<rge_report> report;
    ASSERT_EQ(rge_report_create(rc, model.get(), folder.path().c_str(), report), 0);
    rge_instance *staff = nullptr;
    ASSERT_EQ(rge_instance_create(report.get(), rge_find_group(report.get(), "G_STAFF"), nullptr, &staff), 0);
    rge_cache_field *ename = rge_find_field(report.get(), "ename"), *sal = rge_find_field(report.get(), "sal");
    ASSERT_NE(ename, nullptr);
    ASSERT_NE(sal, nullptr);

    fmt_engine_records records;
    fmt_engine_records_init(&records, rc, report.get(), staff, {ename, sal});
    for (fmt_lobj *f : {&name_field, &sal_field}) {
        f->kind = LOBJ_FIELD;
        f->horizontal = SIZE_FIXED;
        f->vertical = SIZE_VARIABLE;
        f->width = 10;
        f->height = 1;
        f->source_kind = SRC_COLUMN;
        f->alignment = ALIGN_LEFT;
    }
    // The fields show the records of the frame's group.
    name_field.group = sal_field.group = ename->column->group;
    name_field.name = "F_ENAME";
    name_field.source = ename->column;
    sal_field.name = "F_SAL";
    sal_field.source = sal->column;
    sal_field.x = 12;
    sal_field.y = -1;  // beside the name, on the same line
    std::vector<fmt_lobj *> row_children = {&name_field, &sal_field};
    repeating.kind = LOBJ_REPEATING_FRAME;
    repeating.name = "R_STAFF";
    repeating.horizontal = repeating.vertical = SIZE_VARIABLE;
    repeating.records = &records.records;
    repeating.children = row_children.data();
    repeating.child_count = 2;
    std::vector<fmt_lobj *> body_children = {&repeating};
    body.kind = LOBJ_FRAME;
    body.name = "M_BODY";
    body.horizontal = body.vertical = SIZE_VARIABLE;
    body.children = body_children.data();
    body.child_count = 1;
    fmt_report layout{};
    layout.body = &body;
    layout.width = 80;
    layout.height = 66;
    layout.panels_across = layout.panels_down = 1;

    fmt_state *state = nullptr;
    ASSERT_EQ(fmt_start_run(rc, 0, &layout, DEST_FILE, &state), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(rc, -1, &got), 0u);
    EXPECT_EQ(got, 3);

    // What the database says each page holds: 66 rows a page in the report's order.
    const std::vector<std::vector<std::string>> rows =
        setup.rows("select ename, sal from " + table + " order by ename");
    ASSERT_EQ(rows.size(), 150u);
    std::map<int32_t, std::vector<std::string>> names;
    std::map<int32_t, std::string> sums;
    std::map<int32_t, std::vector<uint8_t>> totals;
    for (uint32_t i = 0; i < fmt_placed_count(rc); ++i) {
        const fmt_placed *p = fmt_placed_at(rc, i);
        if (std::string(p->object) == "F_ENAME") {
            names[p->page].push_back(p->text);
            EXPECT_EQ(p->x, 0);
            EXPECT_EQ(p->y, static_cast<int32_t>(names[p->page].size()) - 1);
        } else {
            uint8_t v[CORE_NUMBER_SIZE], s[CORE_NUMBER_SIZE];
            size_t n = 0, sn = 0, used = 0;
            std::string text = p->text;
            ASSERT_EQ(core_text_to_number(text.data(), text.size(), v, &n, &used), 0) << text;
            std::vector<uint8_t> &total = totals[p->page];
            if (total.empty()) {
                total.assign(v, v + n);
            } else {
                ASSERT_EQ(core_number_add(total.data(), total.size(), v, n, s, &sn), 0);
                total.assign(s, s + sn);
            }
            EXPECT_EQ(p->x, 12);
        }
    }
    ASSERT_EQ(names.size(), 3u);
    for (int32_t page = 1; page <= 3; ++page) {
        const size_t first = static_cast<size_t>(page - 1) * 66;
        const size_t count = page < 3 ? 66 : 150 - 132;
        ASSERT_EQ(names[page].size(), count) << page;
        for (size_t k = 0; k < count; ++k)
            EXPECT_EQ(names[page][k], rows[first + k][0]) << page << ":" << k;
        const std::vector<std::vector<std::string>> sum = setup.rows(
            "select sum(sal) from (select sal from " + table + " order by ename limit " +
            std::to_string(count) + " offset " + std::to_string(first) + ") s");
        uint8_t expected[CORE_NUMBER_SIZE];
        size_t en = 0, used = 0;
        ASSERT_EQ(core_text_to_number(sum[0][0].data(), sum[0][0].size(), expected, &en, &used), 0);
        EXPECT_EQ(core_number_compare(totals[page].data(), totals[page].size(), expected, en), 0)
            << "page " << page << " against " << sum[0][0];
    }
    fmt_finish_run(rc, 1);
}

// A frame that wants two records on its first page finds room for one below a tall title: the
// engine's snapshot takes the record back, the frame places nothing there (status 18), and the
// next page starts at the database's first row with none lost.
TEST_P(EngineRecords, TooFewRecordsForTheMinimumGoBackToTheEngine)
{
    Session setup;
    ASSERT_EQ(setup.logon(connect()), 0) << setup.error();
    const std::string table = "fmin_" + std::to_string(getpid());
    setup.exec("create table " + table + " (ENAME VARCHAR2(10), SAL NUMBER(8,2))");
    for (int i = 0; i < 100; ++i)
        setup.exec("insert into " + table + " values ('E" + std::to_string(1000 + i) + "', " + std::to_string(700 + i) + ")");
    setup.exec("commit");

    fmt_lobj title{}, name_field{}, repeating{}, body{};
    struct Run {
        run_context *rc = run_context_create(1);
        ~Run()
        {
            fmt_finish_run(rc, 1);
            run_context_destroy(rc);
        }
    } run;
    run_context *rc = run.rc;
    QuerySession qm;
    ASSERT_TRUE(qm.logon(connect()));
    rtm_definition def = staff_model(table);
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(rc, def, qm.build_settings(), model), 0);
    TemporaryFolder folder("format-engine-min");
    std::unique_ptr<rge_report> report;
    ASSERT_EQ(rge_report_create(rc, model.get(), folder.path().c_str(), report), 0);
    rge_instance *staff = nullptr;
    ASSERT_EQ(rge_instance_create(report.get(), rge_find_group(report.get(), "G_STAFF"), nullptr, &staff), 0);
    rge_cache_field *ename = rge_find_field(report.get(), "ename");
    fmt_engine_records records;
    fmt_engine_records_init(&records, rc, report.get(), staff, {ename});

    rtm_column title_column;
    title_column.value_type = 1;
    title_column.value = {'T', 0};
    title_column.value_length = 2;
    title_column.null_indicator = 0;
    for (fmt_lobj *f : {&title, &name_field}) {
        f->kind = LOBJ_FIELD;
        f->horizontal = SIZE_FIXED;
        f->vertical = SIZE_FIXED;
        f->width = 10;
        f->height = 1;
        f->source_kind = SRC_COLUMN;
        f->alignment = ALIGN_LEFT;
    }
    title.name = "F_TITLE";
    title.source = &title_column;
    title.height = 65;
    name_field.name = "F_ENAME";
    name_field.source = ename->column;
    name_field.group = ename->column->group;
    std::vector<fmt_lobj *> row_children = {&name_field};
    repeating.kind = LOBJ_REPEATING_FRAME;
    repeating.name = "R_STAFF";
    repeating.horizontal = repeating.vertical = SIZE_VARIABLE;
    repeating.records = &records.records;
    repeating.children = row_children.data();
    repeating.child_count = 1;
    repeating.min_records = 2;
    std::vector<fmt_lobj *> body_children = {&title, &repeating};
    body.kind = LOBJ_FRAME;
    body.name = "M_BODY";
    body.horizontal = body.vertical = SIZE_VARIABLE;
    body.children = body_children.data();
    body.child_count = 2;
    fmt_report layout{};
    layout.body = &body;
    layout.width = 80;
    layout.height = 66;
    layout.panels_across = layout.panels_down = 1;

    fmt_state *state = nullptr;
    ASSERT_EQ(fmt_start_run(rc, 0, &layout, DEST_FILE, &state), 0u);
    int32_t got = 0;
    ASSERT_EQ(fmt_format_next_page(rc, 1, &got), 0u);
    EXPECT_EQ(fmt_object_status(rc, &repeating), 18);
    ASSERT_EQ(fmt_format_next_page(rc, -1, &got), 0u);
    EXPECT_EQ(got, 3);
    std::vector<std::string> shown;
    for (uint32_t i = 0; i < fmt_placed_count(rc); ++i) {
        const fmt_placed *p = fmt_placed_at(rc, i);
        if (std::string(p->object) == "F_ENAME")
            shown.push_back(std::to_string(p->page) + ":" + p->text);
    }
    const std::vector<std::vector<std::string>> rows = setup.rows("select ename from " + table + " order by ename");
    std::vector<std::string> expected;
    for (size_t k = 0; k < rows.size(); ++k)
        expected.push_back(std::to_string(k < 66 ? 2 : 3) + ":" + rows[k][0]);
    EXPECT_EQ(shown, expected);
    fmt_finish_run(rc, 1);
}

// 70 rows of a frame that reports its last record: page 1 holds 66 of them and says they go
// on (20), page 2 the last four and says so (9). The fields hanging below the frame on its
// record status (print conditions 5 and 6) print once, on page 2 right below the database's
// last row, and show its name; from a frame that does not report it they never print.
TEST_P(EngineRecords, ObjectsOnTheFramesRecordStatusPrintBelowTheDatabasesLastRow)
{
    Session setup;
    ASSERT_EQ(setup.logon(connect()), 0) << setup.error();
    const std::string table = "flast_" + std::to_string(getpid());
    setup.exec("create table " + table + " (ENAME VARCHAR2(10), SAL NUMBER(8,2))");
    for (int i = 0; i < 70; ++i)
        setup.exec("insert into " + table + " values ('E" + std::to_string(1000 + (i * 37) % 70) + "', " +
                   std::to_string(700 + i) + ")");
    setup.exec("commit");
    const std::vector<std::vector<std::string>> rows = setup.rows("select ename from " + table + " order by ename");
    ASSERT_EQ(rows.size(), 70u);

    for (int32_t reports : {1, 0}) {
        fmt_lobj name_field{}, on_five{}, on_six{}, repeating{}, body{};
        struct Run {
            run_context *rc = run_context_create(1);
            ~Run()
            {
                fmt_finish_run(rc, 1);
                run_context_destroy(rc);
            }
        } run;
        run_context *rc = run.rc;
        QuerySession qm;
        ASSERT_TRUE(qm.logon(connect()));
        rtm_definition def = staff_model(table);
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(rtm_build_runtime_model(rc, def, qm.build_settings(), model), 0);
        TemporaryFolder folder("format-engine-last");
        std::unique_ptr<rge_report> report;
        ASSERT_EQ(rge_report_create(rc, model.get(), folder.path().c_str(), report), 0);
        rge_instance *staff = nullptr;
        ASSERT_EQ(rge_instance_create(report.get(), rge_find_group(report.get(), "G_STAFF"), nullptr, &staff), 0);
        rge_cache_field *ename = rge_find_field(report.get(), "ename");
        fmt_engine_records records;
        fmt_engine_records_init(&records, rc, report.get(), staff, {ename});

        for (fmt_lobj *f : {&name_field, &on_five, &on_six}) {
            f->kind = LOBJ_FIELD;
            f->horizontal = SIZE_FIXED;
            f->vertical = SIZE_VARIABLE;
            f->width = 10;
            f->height = 1;
            f->source_kind = SRC_COLUMN;
            f->source = ename->column;
            f->alignment = ALIGN_LEFT;
        }
        name_field.name = "F_ENAME";
        name_field.group = on_five.group = on_six.group = ename->column->group;
        on_five.name = "F_ON_FIVE";
        on_six.name = "F_ON_SIX";
        on_five.print_on = 5;
        on_six.print_on = 6;
        on_six.parent_offset[0] = 12;
        for (fmt_lobj *f : {&on_five, &on_six}) {
            f->relation = 2;
            f->anchor_parent = &repeating;
            f->parent_anchor[1] = EDGE_BOTTOM;
        }
        std::vector<fmt_lobj *> row_children = {&name_field};
        repeating.kind = LOBJ_REPEATING_FRAME;
        repeating.name = "R_STAFF";
        repeating.horizontal = repeating.vertical = SIZE_VARIABLE;
        repeating.records = &records.records;
        repeating.children = row_children.data();
        repeating.child_count = 1;
        repeating.last_record_status = reports;
        std::vector<fmt_lobj *> body_children = {&repeating, &on_five, &on_six};
        body.kind = LOBJ_FRAME;
        body.name = "M_BODY";
        body.horizontal = body.vertical = SIZE_VARIABLE;
        body.children = body_children.data();
        body.child_count = 3;
        fmt_report layout{};
        layout.body = &body;
        layout.width = 80;
        layout.height = 66;
        layout.panels_across = layout.panels_down = 1;

        fmt_state *state = nullptr;
        ASSERT_EQ(fmt_start_run(rc, 0, &layout, DEST_FILE, &state), 0u);
        int32_t got = 0;
        ASSERT_EQ(fmt_format_next_page(rc, 1, &got), 0u);
        EXPECT_EQ(fmt_object_status(rc, &repeating), reports ? 20 : 36);
        ASSERT_EQ(fmt_format_next_page(rc, -1, &got), 0u);
        EXPECT_EQ(got, 2);
        EXPECT_EQ(fmt_object_status(rc, &repeating), reports ? 9 : 36);
        std::vector<std::string> names, marked;
        for (uint32_t i = 0; i < fmt_placed_count(rc); ++i) {
            const fmt_placed *p = fmt_placed_at(rc, i);
            const std::string at = std::to_string(p->page) + ":" + std::to_string(p->x) + "," +
                                   std::to_string(p->y) + "=" + p->text;
            (std::string(p->object) == "F_ENAME" ? names : marked).push_back(std::string(p->object) + "@" + at);
        }
        std::vector<std::string> expected;
        for (size_t k = 0; k < rows.size(); ++k)
            expected.push_back("F_ENAME@" + std::to_string(k < 66 ? 1 : 2) + ":0," + std::to_string(k % 66) + "=" +
                               rows[k][0]);
        EXPECT_EQ(names, expected);
        const std::vector<std::string> on_last = {"F_ON_FIVE@2:0,4=" + rows[69][0], "F_ON_SIX@2:12,4=" + rows[69][0]};
        EXPECT_EQ(marked, reports ? on_last : std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, EngineRecords, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

} // namespace
