// The run-time model built from report definitions: hidden key columns and cache key sets,
// $DATE, computation checks and evaluation order, sort keys and their ORDER BY text, and the
// link conditions of each query's statement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ca_cmdline.h"
#include "core.h"
#include "jorvane.h"
#include "number_mask_stand_in.h"
#include "query_session.h"
#include "runmodel_fixture.h"
#include "k25_messages.h"

namespace {

int32_t build(ModelRun &run, DefBuilder &d, std::unique_ptr<rtm_model> &model,
              const rtm_build_settings &settings = rtm_build_settings{})
{
    run.rc->connect_string = "report/report@sqlite:unused.db";
    return rtm_build_runtime_model(run.rc, d.def, settings, model);
}

std::vector<std::string> names(const std::vector<rtm_column *> &columns)
{
    std::vector<std::string> out;
    for (const rtm_column *c : columns)
        out.push_back(c->name);
    return out;
}

// What a build made of a view: the run's anchors, every object's placement columns, the page
// regions and the instances placed in them (each with its links, group cursors, source, font
// and lines), the named instances and page numbers, the group hierarchy and the page.
std::string built(const rtm_definition &def, const rtm_model &model)
{
    std::string out;
    for (const auto &[id, o] : def.objects)
        out += std::to_string(id) + " " + o.name + " " + std::to_string(o.kind) + " " + std::to_string(o.state) +
               " F" + std::to_string(o.n("FORMATFLAG")) + " D" + std::to_string(o.n("DISP_ORDER")) + " H" +
               std::to_string(o.n("HEAD_ID")) + " T" + std::to_string(o.n("TAIL_ID")) + "\n";
    for (const auto &region : def.regions) {
        out += "region";
        for (uint32_t id : region)
            out += " " + std::to_string(id);
        out += "\n";
    }
    for (const auto &[id, l] : def.placement) {
        out += "placed " + std::to_string(id) + " <" + std::to_string(l.owner) + ">";
        for (uint32_t c : l.children)
            out += " " + std::to_string(c);
        out += "\n";
    }
    auto name = [](const rti_instance *i) { return i ? i->name : std::string("-"); };
    auto cursor = [](const rti_group_cursor *c) {
        std::string chain;
        for (; c; c = c->outer)
            chain += "/" + c->group->name + (c->cross ? "x" + c->cross->group->name : "");
        return chain;
    };
    std::function<void(const rti_instance &, int)> walk = [&](const rti_instance &i, int depth) {
        out += std::string(static_cast<size_t>(depth), ' ') + i.name + " " + std::to_string(i.x) + "," +
               std::to_string(i.y) + " " + std::to_string(i.width) + "x" + std::to_string(i.height) + " t" +
               std::to_string(i.type) + " ^" + name(i.parent) + " c" + cursor(i.cursor) + " g" +
               (i.group ? i.group->name : "-") + " s" + (i.source ? i.source->name : "-") + " f" + i.font.name;
        for (const auto *list : {&i.forced_children, &i.ordinary_children, &i.fixed_children, &i.frame_contents,
                                 &i.fixed_contents}) {
            out += " [";
            for (const rti_instance *c : *list)
                out += name(c) + " ";
            out += "]";
        }
        for (const rti_line &line : i.lines)
            out += " '" + line.text + "'";
        out += "\n";
        for (const auto &c : i.contents)
            walk(*c, depth + 1);
    };
    for (const auto &region : model.layout.regions)
        if (region)
            walk(*region, 0);
    for (const auto &[key, i] : model.layout.named)
        out += "named " + key + " " + name(i) + "\n";
    for (const rti_page_number &p : model.layout.page_numbers)
        out += "page number " + p.field + " " + std::to_string(p.position) + "\n";
    for (const auto &[id, h] : def.hierarchy)
        out += "group " + std::to_string(id) + " ^" + std::to_string(h.parent) + "\n";
    out += "page " + std::to_string(model.page.page_wid) + "x" + std::to_string(model.page.page_hgt) + " body " +
           std::to_string(model.page.body_wid) + "x" + std::to_string(model.page.body_hgt) + " headers " +
           std::to_string(def.layout.headers) + "\n";
    return out;
}

// A server keeps the view of a report file for its runs, and each run builds its model from a
// copy: the first run with a page orders the view and keeps what it ordered and the instance
// trees it built, the later runs with that page take them, and each run still gets what a
// build of a plain copy gives, however
// an earlier run changed its own copy. A run with another page orders again; an ordering that
// fails is kept by no run.
TEST(RunModel, RunsOfAKeptViewTakeItsOrderingAsAPlainCopyWouldBuildIt)
{
    DefBuilder kept;
    rtm_defobj &q = kept.query("Q_EMP", "select ename, sal from emp", {"ename", "sal"});
    rtm_defobj &g = kept.group(q, "G_EMP");
    const uint32_t ename = kept.db_column(g, "ename", 0, 10).item_id;
    kept.db_column(g, "sal");
    kept.layout(DEFK_FRAME, "M_TOP", 0, 0, 8000, 800).num["FORMATFLAG"] = 0x04;
    rtm_defobj &rows = kept.layout(DEFK_FRAME, "R_EMP", 50, 50, 4000, 200);
    rows.num["GROUP_ID"] = g.item_id;
    rows.num["DIRECTION"] = 1;
    kept.layout(DEFK_FIELD, "F_IN", 100, 100, 800, 80).num["SOURCE_ID"] = ename;
    kept.layout(DEFK_BOILERPLATE, "B_FAR", 0, 1040, 800, 80).num["TYPE"] = 2;
    kept.layout(DEFK_BOILERPLATE, "B_NEAR", 1600, 800, 800, 80).num["TYPE"] = 2;
    const rtm_definition plain = kept.def;
    kept.def.kept_ordering = std::make_shared<rtm_kept_ordering>();
    rtm_build_settings other;
    other.option_wid = 85000;
    other.option_hgt = 110000;
    auto expected = [&](const rtm_build_settings &s) {
        ModelRun run;
        DefBuilder job;
        job.def = plain;
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(build(run, job, model, s), 0) << run.shown();
        return model ? built(job.def, *model) : std::string();
    };
    const std::string first = expected(rtm_build_settings{}), second = expected(other);
    ASSERT_NE(first, second);
    EXPECT_NE(first.find("placed 109 <106>"), std::string::npos) << first;
    const struct {
        const rtm_build_settings settings;
        const std::string &result;
        size_t orderings;
    } jobs[] = {{rtm_build_settings{}, first, 1}, {rtm_build_settings{}, first, 1}, {other, second, 2},
                {rtm_build_settings{}, first, 2}, {other, second, 2}};
    for (const auto &j : jobs) {
        ModelRun run;
        DefBuilder job;
        job.def = kept.def;
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(build(run, job, model, j.settings), 0) << run.shown();
        EXPECT_EQ(built(job.def, *model), j.result);
        EXPECT_EQ(kept.def.kept_ordering->entries.size(), j.orderings);
        EXPECT_EQ(job.def.kept_ordering, kept.def.kept_ordering);
        // What a run writes into its copy after the build is its own.
        for (auto &[id, o] : job.def.objects) {
            o.num["FORMATFLAG"] = 0x7F;
            o.num.erase("DISP_ORDER");
        }
        job.def.regions[0].clear();
        job.def.placement.clear();
    }
    EXPECT_TRUE(kept.def.placement.empty());
    EXPECT_TRUE(kept.def.hierarchy.empty());
    // Ever new page sizes keep the latest few orderings, each run still building its own page.
    for (int32_t inches = 9; inches < 9 + 2 * static_cast<int32_t>(rtm_kept_ordering::kLimit); ++inches) {
        rtm_build_settings s;
        s.option_wid = inches * 10000;
        s.option_hgt = 120000;
        const std::string result = expected(s);
        ModelRun run;
        DefBuilder job;
        job.def = kept.def;
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(build(run, job, model, s), 0) << run.shown();
        EXPECT_EQ(built(job.def, *model), result) << inches;
        EXPECT_LE(kept.def.kept_ordering->entries.size(), rtm_kept_ordering::kLimit);
        EXPECT_EQ(kept.def.kept_ordering->entries.back().option_wid, s.option_wid);
    }

    DefBuilder faulty;
    rtm_defobj &a = faulty.layout(DEFK_BOILERPLATE, "B_A", 0, 0, 10, 10);
    rtm_defobj &c = faulty.layout(DEFK_BOILERPLATE, "B_C", 0, 90, 10, 10);
    a.num["TYPE"] = c.num["TYPE"] = 2;
    faulty.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", a.item_id}, {"TAIL_ID", c.item_id}};
    faulty.layout(DEFK_ANCHOR, "", 0, 0, 0, 0).num = {{"HEAD_ID", a.item_id}, {"TAIL_ID", c.item_id}};
    faulty.def.kept_ordering = std::make_shared<rtm_kept_ordering>();
    for (int i = 0; i < 2; ++i) {
        ModelRun run;
        DefBuilder job;
        job.def = faulty.def;
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(build(run, job, model), K25_ANCHOR_MUST_JOIN_TWO_OBJECTS_OF) << i;
        EXPECT_EQ(run.shown(), "KVX-1240: An anchor must join two objects of the layout at a valid edge and position.")
            << i;
        EXPECT_TRUE(faulty.def.kept_ordering->entries.empty()) << i;
    }
}

TEST(RunModel, ReportWithoutQueriesStillGetsItsDateColumn)
{
    ModelRun run;
    DefBuilder d;
    std::unique_ptr<rtm_model> model;
    rtm_build_settings s;
    ASSERT_EQ(build(run, d, model, s), 0) << run.shown();
    ASSERT_EQ(model->columns.size(), 1u);
    const rtm_column *date = model->columns[0];
    EXPECT_EQ(date->name, "$DATE");
    EXPECT_EQ(date->item_id, 3);
    EXPECT_EQ(date->value_type, 12);
    EXPECT_EQ(date->width, 7u);
    EXPECT_EQ(date->value, std::vector<uint8_t>(s.current_date, s.current_date + 7));
    EXPECT_TRUE(model->key_sets.empty());
    EXPECT_TRUE(model->reference_index.empty());
}

// Two queries, the first holding a cross product of two dimension groups over its cell
// group, the second linked below the cell group.
struct CrossReport {
    DefBuilder d;
    CrossReport()
    {
        rtm_defobj &q = d.query("Q_PAY", "select dept, job, sal from emp", {"dept", "job", "sal"});
        rtm_defobj &x = d.cross_group("G_MATRIX");
        rtm_defobj &gd = d.group(q, "G_DEPT");
        d.db_column(gd, "dept", 0, 10, true);
        rtm_defobj &gj = d.group(q, "G_JOB");
        d.db_column(gj, "job", 0, 10, true);
        rtm_defobj &gc = d.group(q, "G_CELL");
        rtm_defobj &sal = d.db_column(gc, "sal");
        gd.num["PRODUCT_ID"] = gj.num["PRODUCT_ID"] = x.item_id;
        x.groups = {gd.item_id, gj.item_id};
        rtm_defobj &q2 = d.query("Q_BONUS", "select sal, bonus from bonus", {"sal", "bonus"});
        rtm_defobj &gb = d.group(q2, "G_BONUS");
        rtm_defobj &bsal = d.db_column(gb, "sal");
        d.db_column(gb, "bonus");
        d.link(gc, sal, gb, bsal);
    }
};

TEST(RunModel, HiddenColumnsAndKeySetsOfTwoQueriesAndACrossProduct)
{
    ModelRun run;
    CrossReport r;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, r.d, model), 0) << run.shown();
    ASSERT_EQ(model->key_sets.size(), 5u);
    const rtm_key_set &records = model->key_sets[0], &pages = model->key_sets[1], &cross = model->key_sets[2];
    EXPECT_EQ(names(records.columns), (std::vector<std::string>{"FILPOS", "GROUPID", "RECORDNO", "CALID"}));
    EXPECT_EQ(names(pages.columns), (std::vector<std::string>{"FILPOS", "PAGENO", "GROUPID", "RECORDNO", "CALID"}));
    EXPECT_EQ(records.indexes[0].keys.size(), 3u);
    EXPECT_EQ(pages.indexes[0].keys.size(), 4u);
    EXPECT_EQ(records.indexes[0].depth, 1);
    EXPECT_EQ(cross.columns.size(), 6u);
    EXPECT_EQ(cross.indexes[0].keys.size(), 5u);
    // The five fixed keys first, then one XPRDKEY per key of the cross product, then $DATE.
    std::vector<std::string> hidden;
    for (const rtm_column *c : model->columns)
        if (c->kind == RTM_COL_HIDDEN)
            hidden.push_back(c->name);
    EXPECT_EQ(hidden, (std::vector<std::string>{"FILPOS", "PAGENO", "GROUPID", "RECORDNO", "CALID", "XPRDKEY",
                                                "XPRDKEY", "XPRDKEY", "XPRDKEY", "XPRDKEY"}));
    for (const rtm_column *c : model->columns)
        if (c->kind == RTM_COL_HIDDEN) {
            EXPECT_LT(c->item_id, 0);
            EXPECT_EQ(c->value_type, 3);
            EXPECT_EQ(c->width, 4u);
        }
    EXPECT_EQ(model->columns.back()->name, "$DATE");
    // Synthetic ids count down from -2 in the order the columns were made.
    EXPECT_EQ(rtm_find_column_by_id(*model, -2)->name, "FILPOS");
    EXPECT_EQ(rtm_find_column_by_id(*model, -11)->name, "XPRDKEY");
    // The dimensions are one line of Q_PAY's groups: the cross product runs on Q_PAY, whose
    // cache has an index for the cells (both dimensions' keys) and one per dimension (its own
    // key); the dimensions break on their keys and the cells are the query's lowest group.
    const rtm_group *x = model->top_groups.at(0);
    EXPECT_EQ(x->name, "G_MATRIX");
    EXPECT_EQ(x->kind, RTO_CROSS_GROUP);
    EXPECT_EQ(x->query->name, "Q_PAY");
    EXPECT_EQ(x->level_indexes, (std::vector<uint16_t>{0}));
    ASSERT_EQ(x->dimensions.size(), 2u);
    const rtm_query *pay = x->query;
    ASSERT_EQ(pay->keys.indexes.size(), 3u);
    auto index_keys = [&](size_t i) {
        std::vector<std::string> out;
        for (const rtm_sort_key &k : pay->keys.indexes[i].keys)
            out.push_back(k.column->name + "@" + std::to_string(k.level));
        return out;
    };
    std::vector<std::string> cells = index_keys(0);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<std::string>{"dept@0", "job@0"}));
    EXPECT_EQ(index_keys(1), (std::vector<std::string>{"dept@0"}));
    EXPECT_EQ(index_keys(2), (std::vector<std::string>{"job@0"}));
    for (size_t d = 0; d < 2; ++d) {
        EXPECT_EQ(x->dimensions[d]->query, pay);
        EXPECT_EQ(x->dimensions[d]->lowest, 0);
        EXPECT_EQ(x->dimensions[d]->level_indexes, (std::vector<uint16_t>{static_cast<uint16_t>(d + 1)}));
    }
    const rtm_group *cell = model->group_by_id.at(static_cast<int32_t>(r.d.def.find(r.d.def.queries[0])->groups[2]));
    EXPECT_EQ(cell->parent, x);
    EXPECT_EQ(cell->lowest, 1);
    EXPECT_EQ(pay->level_slots.at(0), cell);
    EXPECT_EQ(model->key_sets[3].columns.size(), 3u);  // Q_PAY's record columns
    EXPECT_EQ(model->key_sets[4].columns.size(), 2u);  // Q_BONUS's
}

TEST(RunModel, ColumnsStayInItemIdOrderAheadOfSyntheticOnes)
{
    ModelRun run;
    DefBuilder d;
    d.next = 500;
    rtm_defobj &q = d.query("Q", "select a, b from t", {"a", "b"});
    rtm_defobj &g = d.group(q, "G");
    d.next = 50;
    d.db_column(g, "b");
    d.next = 30;
    d.db_column(g, "a");
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model), 0) << run.shown();
    EXPECT_EQ(model->columns[0]->item_id, 30);
    EXPECT_EQ(model->columns[1]->item_id, 50);
    EXPECT_LT(model->columns[2]->item_id, 0);
}

TEST(RunModel, FormulasReadingEachOtherAreACircularReference)
{
    ModelRun run;
    DefBuilder d;
    d.emp_report();
    rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
    d.formula(&g, "CF_A", d.unit("CF_A_UNIT", 4, {2}).item_id, 1);
    d.formula(&g, "CF_B", d.unit("CF_B_UNIT", 4, {1}).item_id, 2);
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(build(run, d, model), K25_COLUMN_REFERS_TO_ITSELF_THROUGH_COLUMNS);
    EXPECT_EQ(run.shown(), "KVX-1241: Column CF_A refers to itself through the columns it reads.");
    EXPECT_EQ(model, nullptr);
}

TEST(RunModel, UnitReferringToUnknownColumnIdsWarnsAndStopsWithTheLast)
{
    ModelRun run;
    DefBuilder d;
    d.emp_report();
    rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
    d.formula(&g, "CF_A", d.unit("CF_A_UNIT", 4, {75, 76, 77}).item_id, 1);
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(build(run, d, model), 1320);
    EXPECT_EQ(run.messages(),
              "KVX-1320: Program unit CF_A_UNIT refers to a column by id 75 that the report does not hold.\n"
              "KVX-1320: Program unit CF_A_UNIT refers to a column by id 76 that the report does not hold.\n");
    EXPECT_EQ(run.shown(), "KVX-1320: Program unit CF_A_UNIT refers to a column by id 77 that the report does not hold.");
}

// A group column a program unit computes hands its result back through a formula handle over
// its value buffer and heads its group's summary order, with the summaries that read it; a
// report-level unit formula gets no handle. Every computation's cursor record is bound to its
// value buffer, and each unit is referred to once per use.
TEST(RunModel, GroupColumnsOfProgramUnitsGetFormulaHandlesAndSummaryOrders)
{
    ModelRun run;
    DefBuilder d;
    d.emp_report();
    rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
    const uint32_t bonus_unit = d.unit("U_BONUS", 4, {}).item_id;
    const uint32_t bonus = d.formula(&g, "CF_BONUS", bonus_unit, 1).item_id;
    const uint32_t grade = d.formula(&g, "CF_GRADE", d.unit("U_GRADE", 4, {}).item_id, 2).item_id;
    d.formula(nullptr, "CF_REPORT", d.unit("U_REPORT", 4, {}).item_id, 3);
    d.summary(nullptr, "CS_BONUS", bonus, 1, 1);
    d.summary(nullptr, "CS_GRADE", grade, 1, 1);
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model), 0) << run.shown();
    auto comp = [&](const char *name) -> const rtm_computation & {
        return model->computations[static_cast<size_t>(model->by_name.at(name)->computation)];
    };
    for (const char *name : {"CF_BONUS", "CF_GRADE"}) {
        const rtm_computation &c = comp(name);
        ASSERT_NE(c.formula, nullptr) << name;
        EXPECT_EQ(c.formula->descriptor.flags, 98) << name;
        EXPECT_EQ(c.formula->descriptor.width, 4) << name;
        EXPECT_EQ(c.formula->descriptor.count, 4u) << name;
        EXPECT_EQ(c.formula->descriptor.value, c.value.data()) << name;
    }
    EXPECT_EQ(comp("CF_REPORT").formula, nullptr);
    EXPECT_EQ(comp("CS_BONUS").formula, nullptr);
    std::vector<std::string> order;
    for (uint16_t i : model->group_by_id.at(static_cast<int32_t>(g.item_id))->summary_order)
        order.push_back(model->computations[i].column->name);
    // Both unit formulas and both sums, each sum after the formula it reads.
    std::vector<std::string> members = order;
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"CF_BONUS", "CF_GRADE", "CS_BONUS", "CS_GRADE"}));
    auto at = [&](const char *name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at("CF_BONUS"), at("CS_BONUS"));
    EXPECT_LT(at("CF_GRADE"), at("CS_GRADE"));
    for (const char *name : {"CF_BONUS", "CF_REPORT", "CS_BONUS"}) {
        const rtm_computation &c = comp(name);
        EXPECT_EQ(c.cursor.value, c.value.data()) << name;
        EXPECT_EQ(c.cursor.value_size, c.value_width) << name;
        EXPECT_EQ(c.cursor.descriptor.kind, c.kind) << name;
        EXPECT_EQ(c.cursor.descriptor.value_width, c.value_width) << name;
        EXPECT_EQ(c.cursor.descriptor.unit, c.unit_ref) << name;
    }
    // The sum's operand is a number column: as wide as the number, no terminator.
    EXPECT_EQ(comp("CS_BONUS").value_width, model->by_name.at("CF_BONUS")->width);
    ASSERT_NE(comp("CF_BONUS").unit_ref, nullptr);
    EXPECT_EQ(comp("CF_BONUS").unit_ref->unit, bonus_unit);
    EXPECT_EQ(comp("CS_BONUS").unit_ref, nullptr);
    EXPECT_EQ(model->unit_refs.size(), 3u);
}

TEST(RunModel, PlaceholderSetByASummaryIsRefused)
{
    ModelRun run;
    DefBuilder d;
    d.emp_report();
    rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
    rtm_defobj &ph = d.obj(DEFK_COLUMN, "CP_HOLD");
    ph.num = {{"GROUP_ID", g.item_id}, {"SOURCE", 4}, {"FLAGS", 0x10}, {"DATA_TYPE", 1}, {"WIDTH", 10}, {"DEREF_ID", 5}};
    // The placeholder's own unit reads the salary total, which no program unit computes.
    ph.formula_unit = d.unit("CP_UNIT", 4, {6}).item_id;
    d.def.find(g.item_id)->parts.push_back(ph.item_id);
    d.summary(&g, "CS_SAL", g.parts[2], 1, 1).num["DEREF_ID"] = 6;
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(build(run, d, model), K25_PLACEHOLDER_CAN_BE_SET_ONLY_BY);
    EXPECT_EQ(run.shown(), "KVX-1276: Placeholder CP_HOLD can be set only by a formula's program unit.");
}

TEST(RunModel, QueryReadingASummaryOfItsOwnRowsIsRefused)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &q = d.query("Q_EMP", "select ename, sal from emp where sal > :CS_TOTAL", {"ename", "sal"});
    rtm_defobj &g = d.group(q, "G_EMP");
    d.db_column(g, "ename", 0);
    rtm_defobj &sal = d.db_column(g, "sal");
    d.summary(nullptr, "CS_TOTAL", sal.item_id, 1, 1);
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(build(run, d, model), K25_QUERY_READS_COMPUTED_COLUMN_THAT_DEPENDS_1251);
    EXPECT_EQ(run.shown(), "KVX-1251: Query Q_EMP reads a computed column that depends on the query itself.");
}

// A group filter's unit is read by the group's query: a summary of that query's own rows is
// refused there as well.
TEST(RunModel, GroupFilterReadingASummaryOfItsOwnQueryIsRefused)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &q = d.query("Q_EMP", "select ename, sal from emp", {"ename", "sal"});
    rtm_defobj &g = d.group(q, "G_EMP");
    d.db_column(g, "ename", 0);
    rtm_defobj &sal = d.db_column(g, "sal");
    rtm_defobj &total = d.summary(nullptr, "CS_TOTAL", sal.item_id, 1, 1);
    total.num["DEREF_ID"] = 7;
    g.num["GLF_TYPE"] = 1;
    g.filter_unit = d.unit("G_EMP_FILTER", 2, {7}).item_id;
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(build(run, d, model), K25_QUERY_READS_COMPUTED_COLUMN_THAT_DEPENDS_1251);
    EXPECT_EQ(run.shown(), "KVX-1251: Query Q_EMP reads a computed column that depends on the query itself.");
}

// Report-level formulas computed by program units over a user parameter: each comes after
// those it reads, whatever the order of their definitions.
TEST(RunModel, ReportFormulasAreOrderedAfterWhatTheyRead)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &p = d.obj(DEFK_COLUMN, "P_RATE");
    p.num = {{"GROUP_ID", 1}, {"SOURCE", 3}, {"DATA_TYPE", 1}, {"WIDTH", 10}, {"DEREF_ID", 1}};
    d.def.report_columns.push_back(p.item_id);
    // CF_TOTAL reads CF_TAX, CF_TAX reads CF_BASE, CF_BASE reads the parameter; CF_ALONE reads nothing.
    d.formula(nullptr, "CF_TOTAL", d.unit("U_TOTAL", 4, {3}).item_id, 2);
    d.formula(nullptr, "CF_TAX", d.unit("U_TAX", 4, {4}).item_id, 3);
    d.formula(nullptr, "CF_BASE", d.unit("U_BASE", 4, {1}).item_id, 4);
    d.formula(nullptr, "CF_ALONE", d.unit("U_ALONE", 4, {}).item_id, 5);
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model), 0) << run.shown();
    std::vector<std::string> order;
    for (uint16_t i : model->report_formula_order)
        order.push_back(model->computations[i].column->name);
    EXPECT_EQ(order, (std::vector<std::string>{"CF_ALONE", "CF_BASE", "CF_TAX", "CF_TOTAL"}));
    for (const char *name : {"CF_TOTAL", "CF_TAX", "CF_BASE", "CF_ALONE"}) {
        const rtm_column *c = model->by_name.at(name);
        EXPECT_EQ(c->kind, RTM_COL_FORMULA) << name;
        EXPECT_EQ(model->computations[static_cast<size_t>(c->computation)].kind, 100) << name;
    }
    // The reference index finds columns by the id program code uses.
    EXPECT_EQ(model->lowest_ref, 1);
    EXPECT_EQ(model->highest_ref, 5);
}

// The reference ids a definition gives may lie anywhere in 32 bits: the index holds the
// columns there are, however far apart the data model's DECURREF_ID and a column's DEREF_ID
// lie, and a unit still finds the column by its id.
TEST(RunModel, ReferenceIdsAtTheEdgesOf32BitsIndexOnlyTheirColumns)
{
    const struct {
        int64_t deref_id;
        uint32_t decurref_id;
        int32_t lowest;
    } cases[] = {
        {2147483647, 1000, 2},
        {1, 0x80000000u, -2147483647 - 1},
        {200000000, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deref_id);
        ModelRun run;
        DefBuilder d;
        d.def.decurref_id = c.decurref_id;
        rtm_defobj &p = d.obj(DEFK_COLUMN, "P_RATE");
        p.num = {{"GROUP_ID", 1}, {"SOURCE", 3}, {"DATA_TYPE", 1}, {"WIDTH", 10}, {"DEREF_ID", c.deref_id}};
        d.def.report_columns.push_back(p.item_id);
        d.formula(nullptr, "CF_TWICE", d.unit("U_TWICE", 4, {static_cast<int32_t>(c.deref_id)}).item_id, 2);
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(build(run, d, model), 0) << run.shown();
        EXPECT_EQ(model->lowest_ref, c.lowest);
        EXPECT_EQ(model->highest_ref, std::max<int64_t>(c.deref_id, 2));
        ASSERT_EQ(model->reference_index.size(), 2u);
        EXPECT_EQ(model->reference_index.at(static_cast<int32_t>(c.deref_id))->name, "P_RATE");
        const rtm_column *twice = model->by_name.at("CF_TWICE");
        const rtm_computation &comp = model->computations[static_cast<size_t>(twice->computation)];
        ASSERT_EQ(comp.dependencies.size(), 1u);
        EXPECT_EQ(comp.dependencies[0]->name, "P_RATE");
    }
}

TEST(RunModel, OrderListPutsIndependentComputationsFirstAndPlaceholdersLast)
{
    rtm_model m;
    rtm_column a, b, c;
    m.columns = {&a, &b, &c};
    m.computations.resize(3);
    for (uint16_t i = 0; i < 3; ++i) {
        m.computations[i].index = i;
        m.computations[i].column = m.columns[i];
        m.columns[i]->computation = i;
    }
    m.computations[1].dependencies = {&a};  // b reads a
    m.computations[2].kind = 6;             // c is a placeholder
    std::vector<uint16_t> order;
    rtm_order_insert_index(m, order, m.computations[1]);
    rtm_order_insert_index(m, order, m.computations[2]);
    rtm_order_insert_index(m, order, m.computations[0]);
    EXPECT_EQ(order, (std::vector<uint16_t>{0, 1, 2}));
}

TEST(RunModel, PercentOfTotalGetsItsTwoHiddenSums)
{
    ModelRun run;
    DefBuilder d;
    d.emp_report();
    rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
    rtm_defobj &pct = d.summary(&g, "CS_PCT", g.parts[2], 9, g.item_id);
    pct.num["COMPUTE_ID"] = 1;
    const size_t objects = d.def.objects.size();
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model), 0) << run.shown();
    const rtm_column *c = model->by_name.at("CS_PCT");
    const rtm_computation &comp = model->computations[static_cast<size_t>(c->computation)];
    EXPECT_EQ(comp.kind, 44);
    ASSERT_EQ(comp.dependencies.size(), 2u);
    // The part at the column's own group, then the total at the report; both named by their ids.
    const rtm_column *part = comp.dependencies[0], *total = comp.dependencies[1];
    EXPECT_EQ(part->name, std::to_string(part->item_id));
    EXPECT_EQ(part->owner_class, RTM_OWNER_GROUP);
    EXPECT_EQ(total->owner_class, RTM_OWNER_REPORT);
    EXPECT_EQ(model->computations[static_cast<size_t>(total->computation)].kind, 1);
    // The two definitions were made for the run only.
    EXPECT_EQ(d.def.objects.size(), objects);
}

TEST(RunModel, SummaryFunctionsByOperator)
{
    const uint8_t expected[14] = {0, 1, 2, 45, 3, 4, 5, 11, 12, 44, 43, 41, 42, 0};
    for (int op = 0; op < 14; ++op)
        EXPECT_EQ(rtcol_summary_function_code(op), expected[op]) << op;
}

// ---- Sort keys, ORDER BY and link conditions ---------------------------------------------------

// A department query with an employee query linked below it; the employee query breaks on
// its second select item ascending, then on its first descending.
struct LinkedReport {
    DefBuilder d;
    rtm_defobj *dept_link = nullptr;
    LinkedReport(int op = 0x02, int clause = 0x01)
    {
        rtm_defobj &qd = d.query("Q_DEPT", "select deptno, dname from dept", {"deptno", "dname"});
        rtm_defobj &gd = d.group(qd, "G_DEPT");
        rtm_defobj &deptno = d.db_column(gd, "deptno");
        d.db_column(gd, "dname", 0, 14);
        rtm_defobj &qe = d.query("Q_EMP", "select deptno, job, ename from emp", {"deptno", "job", "ename"});
        rtm_defobj &gj = d.group(qe, "G_JOB");
        d.db_column(gj, "job", 0, 9, true);
        rtm_defobj &gn = d.group(qe, "G_DNO");
        d.db_column(gn, "deptno", 1, 10, true).num["FLAGS"] = 0x03;
        rtm_defobj &ge = d.group(qe, "G_ENAME");
        d.db_column(ge, "ename", 0, 10);
        rtm_defobj &child = *d.def.find(gn.parts[0]);
        dept_link = &d.link(gd, deptno, gn, child, op, clause);
    }
};

// A master query may not read a summary of the detail rows it fetches for each of its own.
TEST(RunModel, MasterQueryReadingASummaryOfItsDetailRowsIsRefused)
{
    ModelRun run;
    LinkedReport r;
    rtm_defobj &qd = *r.d.def.find(r.d.def.queries[0]);
    const rtm_defobj &emp_deptno = *r.d.def.find(r.d.def.find(r.d.def.find(r.d.def.queries[1])->groups[1])->parts[0]);
    r.d.summary(nullptr, "CS_COUNT", emp_deptno.item_id, 5, 1);
    qd.text["QUERY_TEXT"] = "select deptno, dname from dept where :CS_COUNT > 0";
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(build(run, r.d, model), K25_QUERY_READS_COMPUTED_COLUMN_THAT_DEPENDS_1251);
    EXPECT_EQ(run.shown(), "KVX-1251: Query Q_DEPT reads a computed column that depends on the query itself.");
}

TEST(RunStatements, BreakColumnsBecomeTheOrderByTextAndLinksBecomeConditions)
{
    ModelRun run;
    LinkedReport r;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, r.d, model), 0) << run.shown();
    const rtm_model::statement_text &emp = model->statement_texts.at("Q_EMP");
    EXPECT_EQ(emp.order_by, "2 ASC,1 DESC");
    EXPECT_EQ(emp.conditions, (std::vector<std::string>{"deptno = :deptno"}));
    EXPECT_EQ(model->statement_texts.at("Q_DEPT").order_by, "");
    EXPECT_TRUE(model->statement_texts.at("Q_DEPT").conditions.empty());
    // The parent column read through the condition is a sort key of the child query too.
    const rtm_query *qe = model->query_by_id.at(static_cast<int32_t>(r.d.def.queries[1]));
    EXPECT_TRUE(qe->link_child);
    ASSERT_FALSE(qe->keys.indexes[0].keys.empty());
    EXPECT_EQ(qe->keys.indexes[0].keys[0].column->group->name, "G_DEPT");
}

TEST(RunStatements, LexicalReferencesMustNameCharacterColumns)
{
    struct Case {
        const char *what;
        int data_type;
        const char *reference;
        int32_t expected;
    } cases[] = {
        {"character parameter", 0, "&P_WHERE", 0},
        {"number parameter", 1, "&P_WHERE", 1200},
        {"no such column", 0, "&P_ELSEWHERE", 1200},
    };
    for (const Case &c : cases) {
        ModelRun run;
        DefBuilder d;
        rtm_defobj &q = d.query("Q_EMP", std::string("select ename from emp ") + c.reference, {"ename"});
        d.db_column(d.group(q, "G_EMP"), "ename", 0);
        rtm_defobj &p = d.obj(DEFK_COLUMN, "P_WHERE");
        p.num = {{"GROUP_ID", 1}, {"SOURCE", 3}, {"DATA_TYPE", c.data_type}, {"WIDTH", 40}};
        d.def.report_columns.push_back(p.item_id);
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(build(run, d, model), c.expected) << c.what;
        if (c.expected) {
            EXPECT_EQ(run.shown(), "KVX-1200: An object is used by the report but belongs to nothing that the report runs.");
        }
    }
}

TEST(RunStatements, LinkOperatorCodes)
{
    const std::pair<uint8_t, uint16_t> table[] = {{0x02, 2}, {0x04, 1},  {0x06, 6},  {0x08, 0}, {0x0A, 7}, {0x10, 5},
                                                   {0x03, 8}, {0x05, 7}, {0x07, 0},  {0x09, 6}, {0x0B, 1}, {0x11, 11}};
    for (auto [bits, code] : table)
        EXPECT_EQ(rtq_link_operator_code(bits), code) << int(bits);
}

TEST(RunStatements, ArraySizeFollowsTheWidthOfTheQueryRecord)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &q = d.query("Q", "select a, b, c from t", {"a", "b", "c"});
    rtm_defobj &g = d.group(q, "G");
    d.db_column(g, "a", 0, 10);
    d.db_column(g, "b", 0, 20);
    d.db_column(g, "c", 0, 2);
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model), 0) << run.shown();
    EXPECT_EQ(model->statement_texts.at("Q").array_size, 320u);
}

// The calling product's side of a data parameter: its columns described, its rows fetched
// in batches into the buffers the data cursor hands over.
struct DataSource {
    std::vector<std::pair<std::string, uint32_t>> columns;  // text columns: name, size
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> asked;  // the parameter names asked for
    nnip_provider provider;
    DataSource()
    {
        provider.user = this;
        provider.describe = [](void *u, const char *query, uint16_t from, uint16_t *count, uint32_t *sizes,
                               uint8_t *types, char **names, uint32_t *name_lengths, uint8_t *, uint8_t *) -> int32_t {
            auto *self = static_cast<DataSource *>(u);
            self->asked.push_back(query);
            if (from > self->columns.size())
                return int32_t(NNIP_NO_MORE_COLUMNS);
            uint16_t n = 0;
            for (size_t i = from - 1; i < self->columns.size() && n < *count; ++i, ++n) {
                sizes[n] = self->columns[i].second;
                types[n] = 1;
                std::strcpy(names[n], self->columns[i].first.c_str());
                name_lengths[n] = uint32_t(self->columns[i].first.size());
            }
            *count = n;
            return 0;
        };
        provider.fetch_rows = [](void *u, const char *, uint32_t first, uint16_t columns, uint16_t *count,
                                 const uint32_t *, const uint8_t *, void **buffers, uint32_t *lengths,
                                 int8_t *indicators) -> int32_t {
            auto *self = static_cast<DataSource *>(u);
            uint16_t n = 0;
            for (size_t r = first - 1; r < self->rows.size() && n < *count; ++r, ++n)
                for (uint16_t c = 0; c < columns; ++c) {
                    const std::string &v = self->rows[r][c];
                    std::memcpy(buffers[n * columns + c], v.data(), v.size());
                    lengths[n * columns + c] = uint32_t(v.size());
                    indicators[n * columns + c] = 0;
                }
            *count = n;
            return n ? 0 : int32_t(NNIP_NO_MORE_ROWS);
        };
    }
};

// The run's QUERIES keyword pairing query names with the data parameters that feed them.
struct QueriesKeyword {
    run_context *rc;
    ca_option option{};
    QueriesKeyword(run_context *run, std::vector<const char *> pairs) : rc(run)
    {
        option.name = const_cast<char *>("QUERIES");
        option.values = calpcreate(rc->ca, 0, nullptr);
        for (const char *p : pairs)
            calpinsert(rc->ca, option.values, -2, reinterpret_cast<uintptr_t>(p));
        rc->keywords = calpcreate(rc->ca, 0, nullptr);
        calpinsert(rc->ca, rc->keywords, -2, reinterpret_cast<uintptr_t>(&option));
    }
    ~QueriesKeyword()
    {
        calpdestroy(rc->ca, option.values);
        calpdestroy(rc->ca, rc->keywords);
        rc->keywords = nullptr;
    }
};

TEST(RunStatements, DataParameterFeedsTheQueryThroughTheCallersRows)
{
    ModelRun run;
    QueriesKeyword queries(run.rc, {"Q_DEPT", "DP_OTHER", "Q", "DP_EMP"});
    DataSource source;
    source.columns = {{"a", 10}, {"b", 20}, {"c", 2}};
    source.rows = {{"SMITH", "CLERK", "10"}, {"ALLEN", "SALESMAN", "30"}};
    DefBuilder d;
    rtm_defobj &q = d.query("Q", "select a, b, c from t", {"a", "b", "c"});
    rtm_defobj &g = d.group(q, "G");
    d.db_column(g, "a", 0, 10);
    d.db_column(g, "b", 0, 20);
    d.db_column(g, "c", 0, 2);
    rtm_build_settings s;
    s.data_source = &source.provider;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model, s), 0) << run.shown();
    rtm_query &rq = *model->query_by_id.at(int32_t(q.item_id));
    EXPECT_EQ(rq.array_size, 128u) << "65535 / 32 bytes, then at most 128 rows";
    EXPECT_EQ(rq.fed_by_data, 1);
    EXPECT_EQ(rq.first_group->fed_by_data, 1);
    EXPECT_EQ(rq.statement, nullptr);
    EXPECT_EQ(source.asked, (std::vector<std::string>{"DP_EMP"}));
    ASSERT_NE(rq.data_cursor, nullptr);
    ASSERT_EQ(rq.data_columns.size(), 3u);
    std::vector<std::string> seen;
    int32_t row = 0;
    while (nndtnxt(rq.data_cursor, &row) == 0 && row > 0)
        for (nndt_column *c : rq.data_columns)
            seen.push_back(std::string(reinterpret_cast<const char *>(c->value), c->length - 1));
    EXPECT_EQ(seen, (std::vector<std::string>{"SMITH", "CLERK", "10", "ALLEN", "SALESMAN", "30"}));
}

TEST(RunStatements, DataParameterRefusals)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, uint32_t>> columns;
        bool linked;
        int32_t status;
        std::string shown;
    } cases[] = {
        {"one column too many", {{"deptno", 2}, {"dname", 14}, {"loc", 13}}, false, K25_DATA_PARAMETER_PASSED_FOR_QUERY_DOES,
         "KVX-1340: The data parameter passed for query Q_DEPT does not match its columns."},
        {"a column of another name", {{"deptno", 2}, {"name", 14}}, false, K25_DATA_PARAMETER_PASSED_FOR_QUERY_DOES,
         "KVX-1340: The data parameter passed for query Q_DEPT does not match its columns."},
        {"the child of a link", {{"deptno", 2}, {"job", 9}, {"ename", 10}}, true, K25_QUERY_TAKES_ITS_ROWS_FROM_DATA,
         "KVX-1257: Query Q_EMP takes its rows from a data parameter and cannot be linked to another query."},
    };
    for (const Case &c : cases) {
        ModelRun run;
        QueriesKeyword queries(run.rc, {c.linked ? "Q_EMP" : "Q_DEPT", "DP"});
        DataSource source;
        source.columns = c.columns;
        LinkedReport r;
        rtm_build_settings s;
        s.data_source = &source.provider;
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(build(run, r.d, model, s), c.status) << c.what;
        EXPECT_EQ(run.shown(), c.shown) << c.what;
    }
}

TEST(RunStatements, StartWithLinkNeedsAServerThatHasIt)
{
    ModelRun run;
    LinkedReport r(0x02, 0x08);
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(build(run, r.d, model), K25_QUERY_LINKS_ITS_ROWS_THROUGH_START);
    EXPECT_EQ(run.shown(), "KVX-1342: Query Q_EMP links its rows through START WITH, which the database does not offer.");
}

TEST(RunStatements, QueryWithoutTextOrConnectionIsRefused)
{
    {
        ModelRun run;
        DefBuilder d;
        d.emp_report();
        d.def.find(d.def.queries[0])->text["QUERY_TEXT"] = "";
        // The data model check finds it first.
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(build(run, d, model), K25_QUERY_HAS_NO_SELECT_STATEMENT);
        EXPECT_EQ(run.shown(), "KVX-1201: Query Q_EMP has no SELECT statement.");
    }
    {
        ModelRun run;
        DefBuilder d;
        d.emp_report();
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(rtm_build_runtime_model(run.rc, d.def, rtm_build_settings{}, model),
                  K25_THERE_IS_NO_DATABASE_CONNECTION_FOR);
        EXPECT_EQ(run.shown(), "KVX-1202: There is no database connection for the report's queries.");
    }
}

}  // namespace

namespace {

// Report triggers read and set report-level columns only; the third sets none.
TEST(RunModel, ReportTriggersTouchOnlyReportLevelColumns)
{
    struct Case {
        const char *what;
        int trigger;
        std::vector<int32_t> reads, assigns;
        int32_t expected;
        const char *text;
    } cases[] = {
        {"reads and sets a parameter", 0, {1}, {1}, 0, ""},
        {"reads a group column", 1, {2}, {}, K25_READS_WHICH_IS_NOT_REPORT_LEVEL,
         "KVX-1316: The second report trigger reads sal, which is not a report-level column."},
        {"third sets a parameter", 2, {1}, {1}, K25_THIS_REPORT_TRIGGER_CANNOT_SET_COLUMNS,
         "KVX-1325: This report trigger cannot set columns."},
        {"sets a group column", 0, {}, {2}, K25_SETS_WHICH_IS_NOT_REPORT_LEVEL,
         "KVX-1326: The first report trigger sets sal, which is not a report-level column."},
    };
    for (const Case &c : cases) {
        ModelRun run;
        DefBuilder d;
        d.emp_report();
        rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
        d.def.find(g.parts[2])->num["DEREF_ID"] = 2;
        rtm_defobj &p = d.obj(DEFK_COLUMN, "P_RATE");
        p.num = {{"GROUP_ID", 1}, {"SOURCE", 3}, {"DATA_TYPE", 1}, {"WIDTH", 10}, {"DEREF_ID", 1}};
        d.def.report_columns.push_back(p.item_id);
        d.def.triggers[c.trigger] = d.unit("T_" + std::to_string(c.trigger), 7 + c.trigger, c.reads, c.assigns).item_id;
        run.rc->connect_string = "report/report@sqlite:unused.db";
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(rtm_build_runtime_model(run.rc, d.def, rtm_build_settings{}, model), c.expected) << c.what;
        EXPECT_EQ(run.shown(), c.text) << c.what;
    }
}

TEST(RunModel, ButtonThatRunsAProgramUnitNeedsOne)
{
    ModelRun run;
    DefBuilder d;
    d.layout(DEFK_BUTTON, "U_RUN", 0, 0, 100, 20).num["TYPE"] = 4;
    run.rc->connect_string = "report/report@sqlite:unused.db";
    std::unique_ptr<rtm_model> model;
    EXPECT_EQ(rtm_build_runtime_model(run.rc, d.def, rtm_build_settings{}, model),
              K25_BUTTON_OF_REPORT_THAT_RUNS_PROGRAM);
    EXPECT_EQ(run.shown(), "KVX-1349: A button of the report that runs a program unit has none.");
}

}  // namespace

namespace {

// A salary total per department across jobs, in the cross product of departments and jobs.
// Repeating frames of a cross product's groups read them inside one cursor of the cross
// product; a group shown again inside its own frame is refused.
TEST(RunModel, RepeatingFramesOfACrossProductShareItsCursor)
{
    for (bool again : {false, true}) {
        ModelRun run;
        CrossReport r;
        const rtm_defobj &x = *r.d.def.find(r.d.def.xprod_groups[0]);
        const auto repeating = [&](const char *name, uint32_t group, int32_t at, int32_t size) {
            rtm_defobj &f = r.d.layout(DEFK_FRAME, name, at, at, size, size);
            f.num["DIRECTION"] = 1;
            f.num["GROUP_ID"] = group;
        };
        repeating("R_DEPT", x.groups[0], 100, 20000);
        repeating("R_INNER", again ? x.groups[0] : x.groups[1], 200, 10000);
        std::unique_ptr<rtm_model> model;
        if (again) {
            // A graphics document reading the group of the frame around it is refused alike.
            CrossReport d;
            const rtm_defobj &dx = *d.d.def.find(d.d.def.xprod_groups[0]);
            rtm_defobj &frame = d.d.layout(DEFK_FRAME, "R_DEPT", 100, 100, 20000, 20000);
            frame.num["DIRECTION"] = 1;
            frame.num["GROUP_ID"] = dx.groups[0];
            rtm_defobj &doc = d.d.layout(DEFK_GRAPHICS, "D_CHART", 200, 200, 3000, 3000);
            doc.num["GROUP_ID"] = dx.groups[0];
            doc.num["ZB_SLOC"] = 1;
            doc.text = {{"ZB_QNAME", "Q_SAL"}, {"ZB_DNAME", std::string(QUENDAL_SOURCE_DIR) + "/CMakeLists.txt"}};
            ModelRun doc_run;
            EXPECT_EQ(build(doc_run, d.d, model), 1270);
            EXPECT_EQ(doc_run.shown(),
                      "KVX-1270: Graphics document D_CHART cannot read its group inside the frames around it.");
            EXPECT_EQ(build(run, r.d, model), K25_REPEATING_FRAME_CANNOT_SHOW_ITS_GROUP);
            EXPECT_EQ(run.shown(), "KVX-1214: Repeating frame R_INNER cannot show its group inside the frames around it.");
            continue;
        }
        ASSERT_EQ(build(run, r.d, model), 0) << run.shown();
        const rti_group_cursor *dept = model->layout.named.at("R_DEPT")->cursor;
        const rti_group_cursor *job = model->layout.named.at("R_INNER")->cursor;
        ASSERT_TRUE(dept && job);
        EXPECT_EQ(dept->group->name, "G_DEPT");
        EXPECT_EQ(job->group->name, "G_JOB");
        ASSERT_NE(dept->cross, nullptr);
        EXPECT_EQ(dept->cross->group->name, "G_MATRIX");
        EXPECT_EQ(job->cross, dept->cross);
        EXPECT_EQ(job->outer, dept);
    }
}

// In cells a filler the matrix expansion makes may shrink to nothing; an object of the
// report may not.
TEST(RunModel, ObjectsMadeForTheRunMayShrinkToNothingInCells)
{
    for (bool own : {false, true}) {
        ModelRun run;
        CrossReport r;
        const rtm_defobj &x = *r.d.def.find(r.d.def.xprod_groups[0]);
        r.d.def.layout.char_wid = 64;  // 1024 units a cell
        r.d.def.layout.char_hgt = 88;
        const auto repeating = [&](const char *name, uint32_t group, int64_t direction, int32_t wd) -> rtm_defobj & {
            rtm_defobj &f = r.d.layout(DEFK_FRAME, name, 0, 1024, wd, 3072);
            f.num["DIRECTION"] = direction;
            f.num["GROUP_ID"] = group;
            return f;
        };
        // The across frame ends 40 units short of the down frame, inside the same cell.
        rtm_defobj &down = repeating("R_DOWN", x.groups[0], 1, 10740);
        rtm_defobj &across = repeating("R_ACROSS", x.groups[1], 4, 10700);
        rtm_defobj &m = r.d.layout(DEFK_MATRIX, "X_1", 0, 1024, 10700, 3072);
        m.num["DOWN_ID"] = down.item_id;
        m.num["ACROSS_ID"] = across.item_id;
        if (own)
            r.d.layout(DEFK_FRAME, "M_THIN", 10700, 5120, 40, 1024);
        rtm_build_settings s;
        s.bitmap = 0;
        std::unique_ptr<rtm_model> model;
        if (own) {
            EXPECT_EQ(build(run, r.d, model, s), K25_OBJECT_MUST_BE_WIDER_AND_TALLER);
            EXPECT_EQ(run.shown(), "KVX-1219: Object M_THIN must be wider and taller than zero.");
            continue;
        }
        ASSERT_EQ(build(run, r.d, model, s), 0) << run.shown();
        ASSERT_TRUE(model->page.scaled);
    }
}

TEST(RunModel, CrossProductSummariesMapTheirDimensions)
{
    struct Case {
        const char *what;
        bool reset_listed;
        std::vector<int> listed, up_to_reset;
    } cases[] = {
        {"reset at the department", true, {1, 1}, {1, 0}},
        {"reset at the report", false, {1, 1}, {0, 0}},
    };
    for (const Case &c : cases) {
        ModelRun run;
        CrossReport r;
        rtm_defobj &x = *r.d.def.find(r.d.def.xprod_groups[0]);
        const uint32_t dept = x.groups[0], job = x.groups[1];
        const uint32_t sal = r.d.def.find(r.d.def.find(r.d.def.queries[0])->groups[2])->parts[0];
        rtm_defobj &total = r.d.summary(&x, "CS_DEPT", sal, 1, c.reset_listed ? dept : 1);
        total.text["PROD_ORDER"] = std::to_string(dept) + " " + std::to_string(job);
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(build(run, r.d, model), 0) << c.what << run.shown();
        const rtm_group &g = *model->group_by_id.at(static_cast<int32_t>(x.item_id));
        ASSERT_EQ(g.dimension_maps.size(), 1u) << c.what;
        const auto &map = g.dimension_maps[0];
        ASSERT_EQ(map.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(map[i].position, i) << c.what;
            EXPECT_EQ(map[i].listed, c.listed[i]) << c.what;
            EXPECT_EQ(map[i].up_to_reset, c.up_to_reset[i]) << c.what;
        }
        const rtm_column *col = model->by_name.at("CS_DEPT");
        EXPECT_EQ(col->kind, RTM_COL_SUMMARY);
        EXPECT_EQ(model->computations[static_cast<size_t>(col->computation)].reset_class, 1);
    }
}

// Where each computation is reset: a group's summaries under that group, page-level columns
// by the page, report-level summaries of page values by the report, each list in the order
// its computations read each other; a report-level total needs no record.
TEST(RunModel, ResetRecordsByPageReportAndGroup)
{
    ModelRun run;
    DefBuilder d;
    rtm_defobj &q = d.query("Q_EMP", "select deptno, ename, sal from emp", {"deptno", "ename", "sal"});
    rtm_defobj &gd = d.group(q, "G_DEPT");
    d.db_column(gd, "deptno", 1, 10, true);
    rtm_defobj &ge = d.group(q, "G_EMP");
    d.db_column(ge, "ename", 0, 10);
    const uint32_t sal = d.db_column(ge, "sal").item_id;
    // Met first, but reads the page sum made after it.
    rtm_defobj &page_max = d.summary(nullptr, "CS_PAGE_MAX", 0, 4, 2);
    const uint32_t page_sum = d.summary(nullptr, "CS_PAGE_SUM", sal, 1, 2).item_id;
    page_max.num["SOURCE_ID"] = page_sum;
    d.summary(nullptr, "CS_PAGES_TOTAL", page_sum, 1, 1);
    d.summary(nullptr, "CS_TOTAL", sal, 1, 1);
    d.summary(&gd, "CS_DEPT_SUM", sal, 1, static_cast<int>(gd.item_id));
    d.summary(&ge, "CS_PCT", sal, 9, static_cast<int>(gd.item_id)).num["COMPUTE_ID"] = 1;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model), 0) << run.shown();
    auto column_names = [&](const std::vector<rtm_reset_record> &list) {
        std::vector<std::string> out;
        for (const rtm_reset_record &t : list)
            out.push_back(model->computations[t.computation].column->name);
        return out;
    };
    auto reset_level = [&](const char *name) {
        return model->computations[static_cast<size_t>(model->by_name.at(name)->computation)].reset_level;
    };
    EXPECT_EQ(column_names(model->page_resets), (std::vector<std::string>{"CS_PAGE_SUM", "CS_PAGE_MAX"}));
    for (const rtm_reset_record &t : model->page_resets) {
        EXPECT_EQ(t.level, 2);
        EXPECT_EQ(t.scope, 2);
    }
    EXPECT_EQ(reset_level("CS_PAGE_SUM"), 2);
    // A report summary of page values is reset by the report only.
    EXPECT_EQ(model->by_name.at("CS_PAGES_TOTAL")->kind, RTM_COL_CROSS_SUMMARY);
    ASSERT_EQ(column_names(model->report_resets), (std::vector<std::string>{"CS_PAGES_TOTAL"}));
    EXPECT_EQ(model->report_resets[0].level, 1);
    EXPECT_EQ(reset_level("CS_PAGES_TOTAL"), 1);
    EXPECT_EQ(reset_level("CS_TOTAL"), 0);
    // The department keeps its own sum and the percentage's part made for the run (neither
    // reads the other, so the later goes first); the percentage itself is kept by its own
    // group (GROUP_ID), its two operands each naming the group that supplies them.
    const rtm_group &dept = *model->group_by_id.at(static_cast<int32_t>(gd.item_id));
    const rtm_group &emp = *model->group_by_id.at(static_cast<int32_t>(ge.item_id));
    const rtm_computation &pc = model->computations[static_cast<size_t>(model->by_name.at("CS_PCT")->computation)];
    ASSERT_EQ(pc.dependencies.size(), 2u);
    EXPECT_EQ(column_names(dept.reset_records),
              (std::vector<std::string>{pc.dependencies[0]->name, "CS_DEPT_SUM"}));
    for (const rtm_reset_record &t : dept.reset_records) {
        EXPECT_EQ(t.level, 3);
        EXPECT_EQ(t.scope, 2);
        EXPECT_EQ(t.object, &dept);
        EXPECT_TRUE(t.groups.empty());
    }
    ASSERT_EQ(column_names(emp.reset_records), (std::vector<std::string>{"CS_PCT"}));
    const rtm_reset_record &p = emp.reset_records[0];
    EXPECT_EQ(p.scope, 1);
    EXPECT_EQ(p.groups, (std::vector<rtm_group *>{const_cast<rtm_group *>(&emp), nullptr}));
    EXPECT_EQ(reset_level("CS_DEPT_SUM"), 3);
    EXPECT_EQ(reset_level("CS_PCT"), 3);
}

// The system parameters of item ids 95, 94 and 93 set the run's currency text, thousands
// and decimal characters from their values, or "$", "," and "." when the value is empty.
TEST(RunModel, SystemParametersSetTheNumberFormatCharacters)
{
    struct Case {
        const char *what, *currency, *thousands, *decimal;
        std::string want_currency;
        char want_thousands, want_decimal;
    } cases[] = {
        {"no values", nullptr, nullptr, nullptr, "$", ',', '.'},
        {"empty values", "", "", "", "$", ',', '.'},
        {"given values", "EUR", ".x", ",", "EUR", '.', ','},
    };
    for (const Case &c : cases) {
        ModelRun run;
        DefBuilder d;
        rtm_query_session qs;
        std::vector<std::unique_ptr<ros_column>> values;
        const struct {
            uint32_t id;
            const char *name, *value;
        } params[] = {{95, "CURRENCY", c.currency}, {94, "THOUSANDS", c.thousands}, {93, "DECIMAL", c.decimal}};
        for (const auto &p : params) {
            rtm_defobj &col = d.def.add(DEFK_COLUMN, p.id, p.name);
            col.num = {{"GROUP_ID", 1}, {"SOURCE", 2}, {"DATA_TYPE", 0}, {"WIDTH", 4}};
            d.def.report_columns.push_back(p.id);
            if (!p.value)
                continue;
            auto v = std::make_unique<ros_column>();
            v->name = const_cast<char *>(p.name);
            v->value = const_cast<char *>(p.value);
            v->value_length = static_cast<uint32_t>(strlen(p.value));
            v->indicator = 0;
            cauplsput(qs.c, qs.values, nullptr, 0, p.name, reinterpret_cast<uintptr_t>(v.get()));
            values.push_back(std::move(v));
        }
        rtm_build_settings s = qs.build_settings();
        s.session = nullptr;
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(build(run, d, model, s), 0) << c.what << run.shown();
        EXPECT_EQ(model->currency, c.want_currency) << c.what;
        EXPECT_EQ(model->thousands, c.want_thousands) << c.what;
        EXPECT_EQ(model->decimal, c.want_decimal) << c.what;
    }
}

// A column's null value and a parameter's text take the column's type: a number in the
// database's form, a date read with its input mask as the database's 7-byte date (one that
// does not fit the mask gives no value, not an error), a text cut to the width with its
// terminator; a column with a null value starts out holding it.
TEST(RunModel, NullValuesAndParameterTextsTakeTheColumnsType)
{
    auto number = [](const char *text) {
        uint8_t v[22];
        size_t n = 0, used = 0;
        EXPECT_EQ(core_text_to_number(text, strlen(text), v, &n, &used), 0);
        return std::vector<uint8_t>(v, v + n);
    };
    struct Case {
        const char *what;
        int64_t source, data_type, width;
        const char *null_value, *mask, *parameter;
        std::vector<uint8_t> want_null, want_value;
    } cases[] = {
        {"number placeholder", 4, 1, 10, "12.5", nullptr, nullptr, number("12.5"), number("12.5")},
        {"text placeholder cut to the width", 4, 0, 3, "abcdef", nullptr, nullptr, {'a', 'b', 'c', 0},
         {'a', 'b', 'c', 0}},
        {"date parameter with a mask", 3, 2, 7, "01-02-2026", "DD-MM-YYYY", "31-12-2026",
         {120, 126, 2, 1, 1, 1, 1}, {120, 126, 12, 31, 1, 1, 1}},
        {"date not fitting its mask", 3, 2, 7, "2026", "DD-MM-YYYY", nullptr, {}, {}},
        {"number parameter", 3, 1, 10, nullptr, nullptr, "7", {}, number("7")},
        {"number parameter read through its mask", 3, 1, 10, nullptr, "\"No.\"99", "No.12", {}, number("12")},
        {"parameter defaulting to the run's date", 3, 2, 7, "&date", nullptr, nullptr,
         {120, 126, 12, 17, 1, 1, 1}, {}},
    };
    for (const Case &c : cases) {
        ModelRun run;
        DefBuilder d;
        rtm_query_session qs;
        rtm_defobj &col = d.def.add(DEFK_COLUMN, 40, "C");
        col.num = {{"GROUP_ID", 1}, {"SOURCE", c.source}, {"DATA_TYPE", c.data_type}, {"WIDTH", c.width},
                   {"FILE_TYPE", 2}, {"FLAGS", c.source == 4 ? 0x10 : 0}};
        if (c.null_value)
            col.text["NULL_VALUE"] = c.null_value;
        if (c.mask)
            col.text["INPUT_MASK"] = c.mask;
        d.def.report_columns.push_back(40);
        ros_column p{};
        if (c.parameter) {
            p.name = const_cast<char *>("C");
            p.value = const_cast<char *>(c.parameter);
            p.value_length = static_cast<uint32_t>(strlen(c.parameter));
            cauplsput(qs.c, qs.values, nullptr, 0, "C", reinterpret_cast<uintptr_t>(&p));
        }
        run.rc->parse_number_mask = testmask::parse_number_mask;
        rtm_build_settings s = qs.build_settings();
        s.session = nullptr;
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(build(run, d, model, s), 0) << c.what << run.shown();
        const rtm_column *built = rtm_find_column_by_id(*model, 40);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->null_value, c.want_null) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(built->value.begin(), built->value.begin() + built->value_length),
                  c.want_value)
            << c.what;
        EXPECT_EQ(built->null_indicator, c.want_value.empty() ? 255 : 0) << c.what;
        EXPECT_EQ(built->file_type, 4) << c.what;
    }
}

// The page frame of a run: a letter page in inches without a character grid gets 80 by 66
// cells, no header or trailer pages still means one of each, and in character mode every
// size and origin is counted in those cells; a layout kept in cells is left as it is.
TEST(RunModel, PageLayoutOfARun)
{
    struct Case {
        const char *what;
        int32_t units, bitmap, orient;
        int32_t char_wid, char_hgt;  // expected grid
        int32_t page_wid, page_hgt, body_wid, body_hgt, origin_x;
        uint8_t scaled, portrait;
    } cases[] = {
        {"bitmap, inches", DEFUNIT_INCH, 1, 0, 80, 66, 69632, 90112, 61440, 81920, 4096, 0, 1},
        // Lengths go to the nearest cell: the origin at 4.71 cells is cell 5 and the far edge at
        // 75.29 cell 75, so the body is 70 cells wide.
        {"character mode, inches, landscape bit", DEFUNIT_INCH, 0, 4, 80, 66, 80, 66, 70, 60, 5, 1, 0},
        {"character cells", DEFUNIT_CHAR, 0, 0, 0, 0, 69632, 90112, 61440, 81920, 4096, 0, 1},
    };
    for (const Case &c : cases) {
        ModelRun run;
        DefBuilder d;
        rtm_layout_view &l = d.def.layout;
        l.units = c.units;
        l.page_wid = l.print_wid = 69632;  // 8.5 by 11 inches
        l.page_hgt = l.print_hgt = 90112;
        l.body_wid = 61440;
        l.body_hgt = 81920;
        l.panel_origins = {{4096, 4096}};
        l.orient = c.orient;
        if (c.units == DEFUNIT_CHAR)
            l.char_wid = l.char_hgt = 0;
        rtm_build_settings s;
        s.bitmap = c.bitmap;
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(build(run, d, model, s), 0) << c.what << run.shown();
        EXPECT_EQ(l.char_wid, c.char_wid) << c.what;
        EXPECT_EQ(l.char_hgt, c.char_hgt) << c.what;
        const rtm_page_layout &p = model->page;
        EXPECT_EQ(p.scaled, c.scaled) << c.what;
        EXPECT_EQ(p.page_wid, c.page_wid) << c.what;
        EXPECT_EQ(p.page_hgt, c.page_hgt) << c.what;
        EXPECT_EQ(p.body_wid, c.body_wid) << c.what;
        EXPECT_EQ(p.body_hgt, c.body_hgt) << c.what;
        ASSERT_EQ(p.panel_origins.size(), 1u) << c.what;
        EXPECT_EQ(p.panel_origins[0].first, c.origin_x) << c.what;
        EXPECT_EQ(p.header_pages, 1) << c.what;
        EXPECT_EQ(p.trailer_pages, 1) << c.what;
        EXPECT_EQ(p.portrait, c.portrait) << c.what;
    }
}

}  // namespace

namespace {

// A language side that reports for each unit, by the unit's name, what a compile would: the
// references of its code and of the units it calls, or no compiled code at all.
struct ScriptedCompiler {
    struct Unit {
        bool compiled = true;
        std::vector<std::pair<int32_t, int32_t>> references, called;
    };
    std::map<std::string, Unit> units;
    std::vector<std::string> compiled;  // in the order asked
    int binds = 0, restored_to = 0, released = 0;
    rtm_unit_compiler hooks()
    {
        rtm_unit_compiler c;
        c.data = this;
        c.bind = [](void *data, run_context *, rtm_model &, int32_t *previous) {
            ++static_cast<ScriptedCompiler *>(data)->binds;
            *previous = 3;
            return 0;
        };
        c.compile = [](void *data, run_context *, rtm_model &, rtm_unit_ref &ref, rtm_compiled_unit &out) {
            auto *self = static_cast<ScriptedCompiler *>(data);
            const Unit &u = self->units[ref.definition->name];
            self->compiled.push_back(ref.definition->name);
            out.compiled = u.compiled;
            out.name = ref.definition->name;
            out.references = u.references;
            out.called_references = u.called;
            ref.code = self;
            return 0;
        };
        c.restore = [](void *data, run_context *, int32_t previous) {
            static_cast<ScriptedCompiler *>(data)->restored_to = previous;
        };
        c.release = [](void *data, run_context *, rtm_unit_ref &) { ++static_cast<ScriptedCompiler *>(data)->released; };
        return c;
    }
};

// The model compiles each unit it refers to, the last reference first, and takes the columns
// a unit reads and assigns from what its compiled code and the units it calls refer to (0
// read, 1 assign, 2 both), not from what the definition kept; the units are entered by name.
TEST(RunModel, UnitsAreCompiledAndTheirColumnsComeFromTheirCompiledReferences)
{
    ModelRun run;
    DefBuilder d;
    d.emp_report();
    rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
    d.def.find(g.parts[2])->num["DEREF_ID"] = 3;
    // By the definition CF_A and CF_B read each other (1241); compiled, CF_A reads sal and
    // calls a unit that reads and sets it, and only CF_B reads CF_A.
    d.formula(&g, "CF_A", d.unit("CF_A_UNIT", 4, {2}).item_id, 1);
    d.formula(&g, "CF_B", d.unit("CF_B_UNIT", 4, {1}).item_id, 2);
    ScriptedCompiler script;
    script.units["CF_A_UNIT"] = {true, {{3, 0}}, {{3, 2}}};
    script.units["CF_B_UNIT"] = {true, {{1, 0}}, {}};
    const rtm_unit_compiler hooks = script.hooks();
    rtm_build_settings settings;
    settings.units = &hooks;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model, settings), 0) << run.shown();
    EXPECT_EQ(script.binds, 1);
    EXPECT_EQ(script.compiled, (std::vector<std::string>{"CF_B_UNIT", "CF_A_UNIT"}));
    EXPECT_EQ(script.restored_to, 0) << "a compile that succeeds leaves the run's mode";
    ASSERT_TRUE(model->unit_tables);
    ASSERT_EQ(model->units_by_name.count("CF_A_UNIT"), 1u);
    const rtm_unit_ref *a = model->units_by_name["CF_A_UNIT"];
    EXPECT_EQ(names(a->reads), (std::vector<std::string>{"sal"}));
    EXPECT_EQ(names(a->assigns), (std::vector<std::string>{"sal"}));
    EXPECT_EQ(names(model->units_by_name["CF_B_UNIT"]->reads), (std::vector<std::string>{"CF_A"}));
    model.reset();
    EXPECT_EQ(script.released, 2);
}

// The module's own units (a package's specification and body, a function) get references too,
// and are compiled before the units that may call them, in the module's order; the report's
// triggers before the formulas.
TEST(RunModel, TheModulesOwnUnitsAreCompiledFirstInTheirOrder)
{
    ModelRun run;
    DefBuilder d;
    d.emp_report();
    rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
    d.formula(&g, "CF_A", d.unit("CF_A_UNIT", 4).item_id, 1);
    d.def.triggers[0] = d.unit("BEFORE_REPORT", 7).item_id;
    for (const auto &[name, type] : {std::pair<const char *, int>{"PAY_SPEC", 3}, {"PAY_BODY", 6}, {"BONUS_OF", 0}})
        d.def.module_units.push_back(d.unit(name, type).item_id);
    ScriptedCompiler script;
    const rtm_unit_compiler hooks = script.hooks();
    rtm_build_settings settings;
    settings.units = &hooks;
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(build(run, d, model, settings), 0) << run.shown();
    EXPECT_EQ(script.compiled,
              (std::vector<std::string>{"PAY_SPEC", "PAY_BODY", "BONUS_OF", "CF_A_UNIT", "BEFORE_REPORT"}));
    ASSERT_EQ(model->units_by_name.count("PAY_BODY"), 1u);
    EXPECT_EQ(model->units_by_name["PAY_BODY"]->kind, 6);
    EXPECT_EQ(model->trigger_refs[0], model->units_by_name["BEFORE_REPORT"]);
}

// A unit that comes back without compiled code stops the build (1247), and the callbacks go
// back to the mode the run had; a report without units never binds nor makes unit tables.
TEST(RunModel, AUnitWithoutCompiledCodeStopsTheBuildAndTheModeIsRestored)
{
    {
        ModelRun run;
        DefBuilder d;
        d.emp_report();
        rtm_defobj &g = *d.def.find(d.def.find(d.def.queries[0])->groups[0]);
        d.formula(&g, "CF_A", d.unit("CF_A_UNIT", 4).item_id, 1);
        ScriptedCompiler script;
        script.units["CF_A_UNIT"].compiled = false;
        const rtm_unit_compiler hooks = script.hooks();
        rtm_build_settings settings;
        settings.units = &hooks;
        std::unique_ptr<rtm_model> model;
        EXPECT_EQ(build(run, d, model, settings), K25_PROGRAM_UNIT_OF_REPORT_HAS_NO);
        EXPECT_EQ(run.shown(), "KVX-1247: A program unit of the report has no compiled code.");
        EXPECT_EQ(script.restored_to, 3);
        EXPECT_EQ(model, nullptr);
    }
    {
        ModelRun run;
        DefBuilder d;
        d.emp_report();
        ScriptedCompiler script;
        const rtm_unit_compiler hooks = script.hooks();
        rtm_build_settings settings;
        settings.units = &hooks;
        std::unique_ptr<rtm_model> model;
        ASSERT_EQ(build(run, d, model, settings), 0) << run.shown();
        EXPECT_EQ(script.binds, 0);
        EXPECT_FALSE(model->unit_tables);
    }
}

}  // namespace
