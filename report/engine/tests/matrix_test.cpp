// A matrix of years across departments over one query of payments, walked through the engine
// on SQLite and PostgreSQL: the dimension values equal the database's SELECT DISTINCT in
// order, every combination of a year and a department is one record of the cross-product
// instance, the cells walk that combination's payments, and the cross-product sums per cell,
// per year, per department and in all equal the database's GROUP BY sums.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "engine_db_fixture.h"
#include "temporary_folder.h"

namespace {

class Matrix : public EngineDbTest {
protected:
    std::string pay;

    void SetUp() override
    {
        EngineDbTest::SetUp();
        pay = "epay_" + std::to_string(getpid());
        db.exec("create table " + pay + " (YR NUMBER(4), DEPT NUMBER(4), AMOUNT NUMBER(10,2))");
        // Three years and four departments; department 40 paid nothing in 2020, so one of the
        // twelve combinations has no payments.
        for (int i = 0; i < 60; ++i) {
            const int year = 2019 + (i * 7) % 3, dept = 10 * (1 + (i * 5) % 4);
            if (year == 2020 && dept == 40)
                continue;
            const std::string amount = std::to_string(100 + (i * 37) % 900) + "." + std::to_string(10 + i % 90);
            db.exec("insert into " + pay + " values (" + std::to_string(year) + ", " + std::to_string(dept) + ", " +
                    amount + ")");
        }
        db.exec("insert into " + pay + " values (2021, 40, null)");
        db.exec("commit");
    }
};

// Q_PAY's groups G_YEAR, G_DEPT and G_CELL in one line; G_YEAR and G_DEPT are the dimensions
// of G_MATRIX, whose sums run along both (cells), the year, the department, or neither.
struct Report {
    Definition d;
    explicit Report(const std::string &pay)
    {
        rtm_defobj &q = d.query("Q_PAY", "select yr, dept, amount from " + pay, {"yr", "dept", "amount"});
        rtm_defobj &x = d.obj(DEFK_GROUP, "G_MATRIX");
        x.num["CROSS_PROD"] = 1;
        d.def.xprod_groups.push_back(x.item_id);
        const uint32_t xid = x.item_id;
        rtm_defobj &gy = d.group(q, "G_YEAR");
        d.column(gy, "yr", 1, 4, true);
        rtm_defobj &gd = d.group(q, "G_DEPT");
        d.column(gd, "dept", 1, 4, true);
        rtm_defobj &gc = d.group(q, "G_CELL");
        const uint32_t amount = d.column(gc, "amount", 1, 12).item_id;
        const uint32_t year = gy.item_id, dept = gd.item_id;
        d.def.find(year)->num["PRODUCT_ID"] = d.def.find(dept)->num["PRODUCT_ID"] = xid;
        d.def.find(xid)->groups = {year, dept};
        const std::string both = std::to_string(year) + " " + std::to_string(dept);
        struct Sum {
            const char *name;
            int op;
            std::string order;
            uint32_t reset;
        } sums[] = {
            {"CS_CELL", 1, both, dept},
            {"CS_CELL_COUNT", 6, both, dept},
            {"CS_YEAR", 1, std::to_string(year), year},
            {"CS_DEPT", 1, std::to_string(dept), dept},
            {"CS_ALL", 1, both, 1},
            // Merged from the cells' states once the combinations are walked.
            {"CS_YEAR_AVG", 2, std::to_string(year), year},
            {"CS_DEPT_MAX", 5, std::to_string(dept), dept},
            {"CS_ALL_VAR", 12, both, 1},
        };
        for (const Sum &s : sums)
            d.summary(d.def.find(xid), s.name, amount, s.op, s.reset).text["PROD_ORDER"] = s.order;
        d.summary(nullptr, "CS_TOTAL", amount, 1, 1);
    }
};

struct Walk {
    std::vector<std::string> years, depts, cells, payments, year_totals, dept_totals, year_averages, dept_maxima;
    std::string all, total, variance;
    int32_t combinations = 0, prefetched = -1;
    bool look_ahead = false;
};

void walk(rge_report *r, Walk &w)
{
    run_context *rc = r->rc;
    // The one-query matrix also has the summaries whose totals are merged from cell states.
    const bool merged = rge_find_field(r, "CS_YEAR_AVG") != nullptr;
    rge_instance *x = nullptr, *cell = nullptr;
    ASSERT_EQ(rge_instance_create(r, rge_find_group(r, "G_MATRIX"), nullptr, &x), 0);
    ASSERT_EQ(rge_instance_create(r, rge_find_group(r, "G_CELL"), x, &cell), 0);
    rge_instance *year = rge_dimension_instance(r, x, 0), *dept = rge_dimension_instance(r, x, 1);
    ASSERT_NE(year, nullptr);
    ASSERT_NE(dept, nullptr);
    EXPECT_EQ(rge_dimension_instance(r, x, 2), nullptr);
    // Searches from the cross-product instance go to its dimension instances first: a frame
    // driving a dimension drives the cross product, and a dimension's instance is found there.
    auto frame_driven = [&] {
        ru_message ask{};
        ru_reply answer{};
        EXPECT_EQ(ru_send(rc, x, &ask, 680, &answer), 0);
        return answer.value;
    };
    EXPECT_EQ(frame_driven(), 0u);
    dept->frame_driven = 1;
    EXPECT_EQ(frame_driven(), 1u);
    dept->frame_driven = 0;
    ru_message search{};
    search.object = dept->group;
    ru_reply found{};
    ASSERT_EQ(ru_send(rc, x, &search, 671, &found), 0);
    EXPECT_EQ(reinterpret_cast<rge_instance *>(found.value), dept);
    // A cell finds a dimension's column only through its context, the dimension instances.
    rge_instance *supplier = nullptr;
    ASSERT_EQ(rgcol_resolve_group(rc, r, rge_find_field(r, "dept"), cell, 0, &supplier), 0);
    EXPECT_EQ(supplier, nullptr);
    ASSERT_EQ(rgcol_resolve_group(rc, r, rge_find_field(r, "dept"), cell, 1, &supplier), 0);
    EXPECT_EQ(supplier, dept);
    // The cross-product instance itself hands out no records.
    uint8_t more = 0;
    EXPECT_NE(rgnext(rc, x, &more), 0);
    rc->pending_flags = 0;
    caxerclear(rc->ca);
    for (;;) {
        ASSERT_EQ(rgnext(rc, year, &more), 0);
        if (!more)
            break;
        w.years.push_back(text(r, "yr", year));
        // A prefetch of the departments counts them and leaves the walk where it was.
        if (w.years.size() == 2) {
            ASSERT_EQ(rgpref(rc, dept), 0);
            w.prefetched = dept->group->total_count;
            EXPECT_EQ(dept->group->fetch_status, 2);
            int32_t depth = -1;
            rgstk_depth(r, &depth);
            EXPECT_EQ(depth, 0);
        }
        for (;;) {
            ASSERT_EQ(rgnext(rc, dept, &more), 0);
            if (!more)
                break;
            if (w.years.size() == 1)
                w.depts.push_back(text(r, "dept", dept));
            const std::string key = text(r, "yr", year) + "|" + text(r, "dept", dept);
            for (;;) {
                ASSERT_EQ(rgnext(rc, cell, &more), 0);
                if (!more)
                    break;
                w.payments.push_back(key + "|" + text(r, "amount", cell));
                // The formatter looks ahead through the object system's subtree snapshot:
                // pushed, the cell read to its end, applied and dropped, the walk goes on
                // where it was. (It puts back positions; the values a look-ahead changes have
                // the engine's own snapshot.)
                if (w.look_ahead && w.years.size() == 3 && cell->record_number == 1) {
                    w.look_ahead = false;
                    ru_message push{};
                    ru_reply made{};
                    ASSERT_EQ(ru_send(rc, cell, &push, 140, &made), 0);
                    ASSERT_EQ(made.kind, RUR_OBJECT);
                    // A deep copy made meanwhile does not take the subtree snapshot: dropping both
                    // in either order frees each clone once, the copy with the copies of its
                    // query instances.
                    ru_message copy{};
                    ru_reply copied{};
                    ASSERT_EQ(ru_send(rc, cell, &copy, 40, &copied), 0);
                    for (uint8_t ahead = 1; ahead;)
                        ASSERT_EQ(rgnext(rc, cell, &ahead), 0);
                    EXPECT_EQ(cell->state, 5);
                    ru_message apply{}, drop{}, destroy{};
                    ASSERT_EQ(ru_send(rc, cell, &apply, 141), 0);
                    EXPECT_EQ(cell->state, 1);
                    EXPECT_EQ(cell->record_number, 1);
                    ASSERT_EQ(ru_send(rc, reinterpret_cast<ru_object *>(copied.value), &destroy, 20), 0);
                    ASSERT_EQ(ru_send(rc, cell, &drop, 142), 0);
                    EXPECT_TRUE(cell->snapshots->empty());
                }
            }
            w.cells.push_back(key + "|" + text(r, "CS_CELL_COUNT", x) + "|" + text(r, "CS_CELL", cell));
            if (w.years.size() == 1) {
                w.dept_totals.push_back(text(r, "dept", dept) + "|" + text(r, "CS_DEPT", x));
                if (merged)
                    w.dept_maxima.push_back(text(r, "dept", dept) + "|" + text(r, "CS_DEPT_MAX", x));
            }
        }
        w.year_totals.push_back(text(r, "yr", year) + "|" + text(r, "CS_YEAR", dept));
        if (merged)
            w.year_averages.push_back(text(r, "yr", year) + "|" + text(r, "CS_YEAR_AVG", dept));
    }
    w.all = text(r, "CS_ALL", x);
    if (merged)
        w.variance = text(r, "CS_ALL_VAR", x);
    w.total = text(r, "CS_TOTAL", nullptr);
    w.combinations = x->record_number;
}

TEST_P(Matrix, CellsAndTotalsEqualTheDatabasesGroupBySums)
{
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    Report report(pay);
    rtm_build_settings settings = qm.build_settings();
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, settings, model), 0) << run.shown();
    TemporaryFolder folder("engine-matrix");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    // The components joined in order, each with the groups below it (none here) as members of
    // the cross product, a member's key slot its place among them.
    rge_group *matrix = rge_find_group(r.get(), "G_MATRIX");
    std::string components, members;
    for (rge_group *g : r->components[matrix])
        components += g->model->name + "@" + std::to_string(g->component) + " ";
    for (rge_group *g : r->members[matrix])
        members += g->model->name + "@" + std::to_string(g->key_slot) + (g->cross == matrix ? " " : "! ");
    EXPECT_EQ(components, "G_YEAR@0 G_DEPT@1 ");
    EXPECT_EQ(members, "G_YEAR@0 G_DEPT@1 ");
    // A cross product's query keeps neither flag: its rows are not plainly keyed (1016) and the
    // cross product clears the fetch flag of its query (1014).
    EXPECT_EQ(matrix->query->plain_key, 0u);
    EXPECT_EQ(matrix->query->fetch_flag, 0u);
    // Ancestry across the cross product: the cells hang below the matrix, not in a dimension,
    // so a dimension counts as its matrix for them; a dimension is not below the cells.
    auto ancestor = [&](rge_group *g, rge_group *of) {
        ru_message ask{};
        ru_reply answer{};
        ask.object = of;
        EXPECT_EQ(ru_send(run.rc, g, &ask, 1015, &answer), 0);
        return answer.value;
    };
    rge_group *cell = rge_find_group(r.get(), "G_CELL"), *dept_group = rge_find_group(r.get(), "G_DEPT");
    EXPECT_EQ(ancestor(cell, matrix), 1u);
    EXPECT_EQ(ancestor(cell, dept_group), 1u);
    EXPECT_EQ(ancestor(dept_group, cell), 0u);

    Walk first;
    walk(r.get(), first);
    EXPECT_EQ(first.years, lines("select distinct yr from " + pay + " order by yr", {true}));
    EXPECT_EQ(first.depts, lines("select distinct dept from " + pay + " order by dept", {true}));
    ASSERT_EQ(first.years.size(), 3u);
    ASSERT_EQ(first.depts.size(), 4u);
    EXPECT_EQ(first.combinations, 12);
    EXPECT_EQ(first.prefetched, 4);
    // The report pass ran before the first record: it read the first dimension to its end.
    EXPECT_EQ(r->pass_done, 1);
    EXPECT_EQ(r->pass_count, 1);
    // Every combination, the one without payments too: its count 0 and its sum null.
    EXPECT_EQ(first.cells, lines("select y.yr, d.dept, count(p.amount), " + money("sum(p.amount)") +
                                     " from (select distinct yr from " + pay + ") y cross join (select distinct dept from " +
                                     pay + ") d left join " + pay +
                                     " p on p.yr = y.yr and p.dept = d.dept group by y.yr, d.dept order by 1, 2",
                                 {true, true, true, true}));
    std::vector<std::string> payments = first.payments,
                             rows = lines("select yr, dept, " + money("amount") + " from " + pay, {true, true, true});
    std::sort(payments.begin(), payments.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(payments, rows);
    EXPECT_EQ(first.year_totals,
              lines("select yr, " + money("sum(amount)") + " from " + pay + " group by yr order by yr", {true, true}));
    EXPECT_EQ(first.dept_totals, lines("select dept, " + money("sum(amount)") + " from " + pay +
                                           " group by dept order by dept",
                                       {true, true}));
    EXPECT_EQ(first.all, canonical(db.one("select " + money("sum(amount)") + " from " + pay)));
    EXPECT_EQ(first.total, first.all);
    if (GetParam() == Kind::postgres) {
        // The server's own cube: its cells, row and column totals and grand total.
        std::map<std::string, std::string> cube;
        for (auto &row : db.rows("select coalesce(yr::text, '*'), coalesce(dept::text, '*'), sum(amount) from " + pay +
                                 " group by cube (yr, dept)"))
            cube[row[0] + "|" + row[1]] = canonical(row[2]);
        for (const std::string &c : first.cells) {
            const size_t bar = c.rfind('|'), key = c.rfind('|', bar - 1);
            const std::string at = c.substr(0, key);
            if (cube.count(at))
                EXPECT_EQ(c.substr(bar + 1), cube[at]) << at;
            else
                EXPECT_EQ(c.substr(bar + 1), "") << at;
        }
        for (const std::string &y : first.year_totals)
            EXPECT_EQ(y.substr(y.find('|') + 1), cube[y.substr(0, y.find('|')) + "|*"]);
        for (const std::string &d : first.dept_totals)
            EXPECT_EQ(d.substr(d.find('|') + 1), cube["*|" + d.substr(0, d.find('|'))]);
        EXPECT_EQ(first.all, cube["*|*"]);
        // Averages, maxima and the variance of the totals are merged from the cells' states
        // (the walk of every combination): they equal the cube's own.
        std::map<std::string, std::array<double, 3>> spread;
        for (auto &row : db.rows("select coalesce(yr::text, '*'), coalesce(dept::text, '*'), avg(amount), "
                                 "max(amount), var_samp(amount) from " + pay + " group by cube (yr, dept)"))
            spread[row[0] + "|" + row[1]] = {std::stod(row[2]), std::stod(row[3]),
                                             row[4].empty() ? 0.0 : std::stod(row[4])};
        ASSERT_EQ(first.year_averages.size(), 3u);
        for (const std::string &y : first.year_averages)
            EXPECT_NEAR(std::stod(y.substr(y.find('|') + 1)), spread[y.substr(0, y.find('|')) + "|*"][0], 1e-9) << y;
        ASSERT_EQ(first.dept_maxima.size(), 4u);
        for (const std::string &d : first.dept_maxima)
            EXPECT_NEAR(std::stod(d.substr(d.find('|') + 1)), spread["*|" + d.substr(0, d.find('|'))][1], 1e-9) << d;
        EXPECT_NEAR(std::stod(first.variance), spread["*|*"][2], 1e-6 * spread["*|*"][2]);
    }
    ASSERT_EQ(r->walked.size(), 1u);
    EXPECT_EQ(r->walked.begin()->first->group, matrix);
    rge_query *q = r->queries.at(0);
    EXPECT_EQ(q->model->name, "Q_PAY");
    EXPECT_EQ(q->executions, 1);

    // Each combination's values were kept as they were worked out.
    const uint32_t kept = r->combinations.stores;
    EXPECT_GT(kept, 0u);

    // A second walk over new instances is served by the cache and gives the same: every value
    // is read back from the combination store, none worked out again.
    Walk second;
    second.look_ahead = true;
    walk(r.get(), second);
    EXPECT_FALSE(second.look_ahead);
    EXPECT_EQ(second.payments, first.payments);
    EXPECT_EQ(second.cells, first.cells);
    EXPECT_EQ(second.year_totals, first.year_totals);
    EXPECT_EQ(second.dept_totals, first.dept_totals);
    EXPECT_EQ(second.all, first.all);
    EXPECT_EQ(second.year_averages, first.year_averages);
    EXPECT_EQ(second.dept_maxima, first.dept_maxima);
    EXPECT_EQ(second.variance, first.variance);
    EXPECT_EQ(r->combinations.stores, kept);
    EXPECT_EQ(q->executions, 1);
}

// The same matrix over three queries: the years and the departments (one with no payments)
// each from a query of their own, the cells from a query linked to both dimensions by
// equality, which the cache merges: the cells' statement runs once, and each combination's
// cells are found by the dimensions' values.
struct LinkedReport {
    Definition d;
    LinkedReport(const std::string &pay, const std::string &depts)
    {
        rtm_defobj &qy = d.query("Q_YEAR", "select distinct yr from " + pay + " order by yr", {"yr"});
        rtm_defobj &qd = d.query("Q_DEPT", "select dept from " + depts + " order by dept", {"dept"});
        rtm_defobj &qc = d.query("Q_CELL", "select yr, dept, amount from " + pay, {"yr", "dept", "amount"});
        rtm_defobj &x = d.obj(DEFK_GROUP, "G_MATRIX");
        x.num["CROSS_PROD"] = 1;
        d.def.xprod_groups.push_back(x.item_id);
        const uint32_t xid = x.item_id;
        rtm_defobj &gy = d.group(qy, "G_YEAR");
        const uint32_t year_column = d.column(gy, "yr", 1, 4).item_id;
        rtm_defobj &gd = d.group(qd, "G_DEPT");
        const uint32_t dept_column = d.column(gd, "dept", 1, 4).item_id;
        rtm_defobj &gc = d.group(qc, "G_CELL");
        const uint32_t cell_year = d.column(gc, "yr", 1, 4).item_id, cell_dept = d.column(gc, "dept", 1, 4).item_id;
        const uint32_t amount = d.column(gc, "amount", 1, 12).item_id;
        const uint32_t year = gy.item_id, dept = gd.item_id, cell = gc.item_id;
        d.def.find(year)->num["PRODUCT_ID"] = d.def.find(dept)->num["PRODUCT_ID"] = xid;
        d.def.find(xid)->groups = {year, dept};
        d.link(*d.def.find(xid), *d.def.find(year_column), *d.def.find(cell), *d.def.find(cell_year));
        d.link(*d.def.find(xid), *d.def.find(dept_column), *d.def.find(cell), *d.def.find(cell_dept));
        const std::string both = std::to_string(year) + " " + std::to_string(dept);
        d.summary(d.def.find(xid), "CS_CELL", amount, 1, dept).text["PROD_ORDER"] = both;
        d.summary(d.def.find(xid), "CS_CELL_COUNT", amount, 6, dept).text["PROD_ORDER"] = both;
        d.summary(d.def.find(xid), "CS_YEAR", amount, 1, year).text["PROD_ORDER"] = std::to_string(year);
        d.summary(d.def.find(xid), "CS_DEPT", amount, 1, dept).text["PROD_ORDER"] = std::to_string(dept);
        d.summary(d.def.find(xid), "CS_ALL", amount, 1, 1).text["PROD_ORDER"] = both;
        d.summary(nullptr, "CS_TOTAL", amount, 1, 1);
    }
};

TEST_P(Matrix, OverSeveralQueriesTheLinkedCellsAreFetchedOnceAndFoundByKey)
{
    const std::string depts = "edepts_" + std::to_string(getpid());
    db.exec("create table " + depts + " (DEPT NUMBER(4))");
    for (int dept = 10; dept <= 50; dept += 10)
        db.exec("insert into " + depts + " values (" + std::to_string(dept) + ")");
    db.exec("commit");
    EngineRun run;
    QueryManager qm;
    ASSERT_TRUE(qm.logon(connect()));
    LinkedReport report(pay, depts);
    rtm_build_settings settings = qm.build_settings();
    run.rc->connect_string = "unused";
    std::unique_ptr<rtm_model> model;
    ASSERT_EQ(rtm_build_runtime_model(run.rc, report.d.def, settings, model), 0) << run.shown();
    const rtm_group *x = model->top_groups.at(0);
    EXPECT_EQ(x->query->name, "XProduct");
    TemporaryFolder folder("engine-matrix");
    std::unique_ptr<rge_report> r;
    ASSERT_EQ(rge_report_create(run.rc, model.get(), folder.path().c_str(), r), 0) << run.shown();
    if (GetParam() == Kind::postgres) {
        ASSERT_NO_FATAL_FAILURE(log_engine_statements(qm.logon_area));
        log_mark = server_log().size();
    }
    // The dimensions' queries are the matrix query's components, in order: it is their root
    // and their parent; the cells' query stands on its own.
    std::map<std::string, rge_query *> queries;
    for (rge_query *q : r->queries)
        queries[q->model->name] = q;
    rge_query *matrix = queries.at("XProduct");
    EXPECT_EQ(r->query_components[matrix], (std::vector<rge_query *>{queries.at("Q_YEAR"), queries.at("Q_DEPT")}));
    for (const char *name : {"Q_YEAR", "Q_DEPT"}) {
        rge_query *q = queries.at(name);
        SCOPED_TRACE(name);
        EXPECT_EQ(q->cross_owner, matrix);
        for (uint16_t code : {uint16_t(400), uint16_t(551)}) {
            ru_message ask{};
            ru_reply answer{};
            ASSERT_EQ(ru_send(run.rc, q, &ask, code, &answer), 0);
            EXPECT_EQ(reinterpret_cast<rge_query *>(answer.value), matrix) << code;
        }
    }
    EXPECT_EQ(queries.at("Q_YEAR")->component_index, 0);
    EXPECT_EQ(queries.at("Q_DEPT")->component_index, 1);
    EXPECT_EQ(queries.at("Q_CELL")->cross_owner, nullptr);

    Walk first;
    walk(r.get(), first);
    // Each instance of the matrix query made one instance of each dimension's query with it,
    // which the dimension's group instance walks and which answers it as its root and parent.
    ASSERT_FALSE(r->dimensions.empty());
    for (const auto &[x, dimensions] : r->dimensions) {
        ASSERT_EQ(x->query_instance->query, matrix);
        const std::vector<rge_query_instance *> &made = r->component_instances[x->query_instance];
        ASSERT_EQ(made.size(), 2u);
        ASSERT_EQ(dimensions.size(), 2u);
        for (size_t d = 0; d < 2; ++d) {
            SCOPED_TRACE(d);
            EXPECT_EQ(dimensions[d]->query_instance, made[d]);
            EXPECT_EQ(made[d]->query, r->query_components[matrix][d]);
            EXPECT_EQ(made[d]->cross_link, x->query_instance);
            for (uint16_t code : {uint16_t(400), uint16_t(551)}) {
                ru_message ask{};
                ru_reply answer{};
                ASSERT_EQ(ru_send(run.rc, made[d], &ask, code, &answer), 0);
                EXPECT_EQ(reinterpret_cast<rge_query_instance *>(answer.value), x->query_instance) << code;
            }
        }
    }
    EXPECT_EQ(first.years, lines("select distinct yr from " + pay + " order by yr", {true}));
    EXPECT_EQ(first.depts, lines("select dept from " + depts + " order by dept", {true}));
    EXPECT_EQ(first.combinations, 15);
    EXPECT_EQ(first.prefetched, 5);
    EXPECT_EQ(first.cells, lines("select y.yr, d.dept, count(p.amount), " + money("sum(p.amount)") +
                                     " from (select distinct yr from " + pay + ") y cross join " + depts + " d left join " +
                                     pay + " p on p.yr = y.yr and p.dept = d.dept group by y.yr, d.dept order by 1, 2",
                                 {true, true, true, true}));
    std::vector<std::string> payments = first.payments,
                             rows = lines("select yr, dept, " + money("amount") + " from " + pay, {true, true, true});
    std::sort(payments.begin(), payments.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(payments, rows);
    EXPECT_EQ(first.year_totals,
              lines("select yr, " + money("sum(amount)") + " from " + pay + " group by yr order by yr", {true, true}));
    EXPECT_EQ(first.dept_totals, lines("select d.dept, " + money("sum(p.amount)") + " from " + depts + " d left join " +
                                           pay + " p on p.dept = d.dept group by d.dept order by d.dept",
                                       {true, true}));
    EXPECT_EQ(first.all, canonical(db.one("select " + money("sum(amount)") + " from " + pay)));
    EXPECT_EQ(first.total, first.all);
    rge_query *cells = nullptr;
    for (rge_query *q : r->queries)
        if (q->model->name == "Q_CELL")
            cells = q;
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->executions, 1);
    if (GetParam() == Kind::postgres) {
        EXPECT_EQ(executions_logged(pay), 2);  // the cells' statement, and the years'
    }

    Walk second;
    walk(r.get(), second);
    EXPECT_EQ(second.cells, first.cells);
    EXPECT_EQ(second.dept_totals, first.dept_totals);
    EXPECT_EQ(cells->executions, 1);
}

INSTANTIATE_TEST_SUITE_P(Databases, Matrix, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
