// Group filters on SQLite and PostgreSQL: the first N and the last N records of a group after
// each restart, against the database's own row_number() over the same rows; the statuses the
// filters give; rows a filter drops never enter the cache, so a second walk does not see them
// and runs no statement.
#include <gtest/gtest.h>

#include "engine_db_fixture.h"
#include "temporary_folder.h"

namespace {

class Filters : public EngineDbTest {
protected:
    std::string table;

    void SetUp() override
    {
        EngineDbTest::SetUp();
        table = "efilt_" + std::to_string(getpid());
        db.exec("create table " + table + " (K VARCHAR2(4), V NUMBER)");
        for (const char *row : {"'a', 1", "'a', 3", "'a', 2", "'b', 4", "'c', 7", "'c', 5", "'c', 6"})
            db.exec("insert into " + table + " values (" + row + ")");
        db.exec("commit");
    }

    // A query of keys and values broken by key, the values' group filtered by GLF_TYPE `type`
    // with argument N, built and made ready to walk.
    struct Run {
        EngineRun run;
        QueryManager qm;
        Definition d;
        std::unique_ptr<rtm_model> model;
        std::unique_ptr<rge_report> r;
        TemporaryFolder folder{"engine-filters"};
    };
    void build(Run &x, int type, int n, bool on_keys = false, int values_type = 0, int values_n = 0)
    {
        ASSERT_TRUE(x.qm.logon(connect()));
        rtm_defobj &q = x.d.query("Q_V", "select k, v from " + table + " order by v", {"k", "v"});
        rtm_defobj &gk = x.d.group(q, "G_K");
        x.d.column(gk, "k", 0, 4, true);
        rtm_defobj &gv = x.d.group(q, "G_V");
        rtm_defobj &filtered = on_keys ? gk : gv;
        filtered.num["GLF_TYPE"] = type;
        filtered.num["GLF_ARG"] = n;
        if (values_type) {
            gv.num["GLF_TYPE"] = values_type;
            gv.num["GLF_ARG"] = values_n;
        }
        x.d.column(gv, "v", 1, 10);
        ASSERT_EQ(rtm_build_runtime_model(x.run.rc, x.d.def, x.qm.build_settings(), x.model), 0) << x.run.shown();
        ASSERT_EQ(rge_report_create(x.run.rc, x.model.get(), x.folder.path().c_str(), x.r), 0) << x.run.shown();
    }
    // Every key with its values, as "k|v" lines.
    std::vector<std::string> walk(rge_report *r)
    {
        rge_instance *ik = nullptr, *iv = nullptr;
        EXPECT_EQ(rge_instance_create(r, rge_find_group(r, "G_K"), nullptr, &ik), 0);
        EXPECT_EQ(rge_instance_create(r, rge_find_group(r, "G_V"), ik, &iv), 0);
        std::vector<std::string> out;
        uint8_t more = 0;
        while (rgnext(r->rc, ik, &more) == 0 && more) {
            const std::string k = text(r, "k", ik);
            while (rgnext(r->rc, iv, &more) == 0 && more)
                out.push_back(k + "|" + text(r, "v", iv));
        }
        return out;
    }
    // The database's own choice: rows whose place within their key passes `where`.
    std::vector<std::string> expected(const std::string &where)
    {
        return lines("select k, v from (select k, v, row_number() over (partition by k order by v) as n, "
                     "count(*) over (partition by k) as c from " + table + ") t where " + where + " order by k, v",
                     {false, true});
    }
};

TEST_P(Filters, FirstNKeepsNPerRestartAndStopsTheGroupOnTheNext)
{
    Run x;
    build(x, 2, 2);
    std::vector<std::string> first = walk(x.r.get());
    EXPECT_EQ(first, expected("n <= 2"));
    EXPECT_EQ(first, (std::vector<std::string>{"a|1", "a|2", "b|4", "c|5", "c|6"}));
    // The last row was the third of its key: the filter stopped the group there, with the
    // kept mark at the count of records it had accepted.
    rge_group *g = rge_find_group(x.r.get(), "G_V");
    EXPECT_EQ(g->fetch_status, 5);
    EXPECT_EQ(g->accepted, 5);
    EXPECT_EQ(g->kept_mark, g->accepted);
    // Every row came from the database once; the dropped ones never come back.
    EXPECT_EQ(walk(x.r.get()), first);
    EXPECT_EQ(g->query->rows_fetched, 7);
    EXPECT_EQ(g->query->executions, 1);
}

TEST_P(Filters, LastNDecidesOnceTheGroupsRowsAreAllKnown)
{
    Run x;
    build(x, 4, 2);
    std::vector<std::string> first = walk(x.r.get());
    EXPECT_EQ(first, expected("n > c - 2"));
    EXPECT_EQ(first, (std::vector<std::string>{"a|2", "a|3", "b|4", "c|6", "c|7"}));
    // Its records waited for the whole execution, and the group was prefetched.
    rge_group *g = rge_find_group(x.r.get(), "G_V");
    EXPECT_EQ(g->fetch_status, 2);
    EXPECT_EQ(walk(x.r.get()), first);
    EXPECT_EQ(g->query->rows_fetched, 7);
}

// A filter on the break group keeps or drops whole keys, each with all its rows, as the
// database's dense_rank() over the keys does.
TEST_P(Filters, AFilteredBreakGroupKeepsOrDropsEachKeyWithItsRows)
{
    const std::string ranked = "select k, v from (select k, v, n, max(n) over () as c from (select k, v, "
                               "dense_rank() over (order by k) as n from " + table + ") d) t where ";
    const struct {
        int type, n;
        const char *where;
    } cases[] = {{2, 2, "n <= 2"}, {4, 1, "n > c - 1"}, {4, 5, "n > c - 5"}};
    for (const auto &c : cases) {
        Run x;
        build(x, c.type, c.n, true);
        const std::vector<std::string> want = lines(ranked + c.where + " order by k, v", {false, true});
        EXPECT_EQ(walk(x.r.get()), want) << c.type << " " << c.n;
        EXPECT_EQ(walk(x.r.get()), want) << c.type << " " << c.n;
        // A first-N filter on the top group stops the fetch at the first row of the key it
        // stopped at (the rows come in key order here: a a a b c): nothing after it is read.
        EXPECT_EQ(rge_find_group(x.r.get(), "G_K")->query->rows_fetched, c.type == 2 ? 5 : 7);
        EXPECT_EQ(rge_find_group(x.r.get(), "G_K")->query->executions, 1);
    }
    // Both groups waiting: the keys' last two, then each kept key's last value, which the
    // values' filter counts among the rows of the kept keys only.
    Run x;
    build(x, 4, 2, true, 4, 1);
    const std::vector<std::string> want = lines(
        "select k, v from (select k, v, n, max(n) over () as c, row_number() over (partition by k order by v desc) "
        "as p from (select k, v, dense_rank() over (order by k) as n from " + table + ") d) t where n > c - 2 and "
        "p = 1 order by k, v",
        {false, true});
    EXPECT_EQ(want, (std::vector<std::string>{"b|4", "c|7"}));
    EXPECT_EQ(walk(x.r.get()), want);
}

// Break marks: lowered to a level only from above it, cleared from a level only where they
// are not below it. A query's first instance makes them, all clear.
TEST_P(Filters, BreakMarksAreLoweredAndClearedByLevel)
{
    Run x;
    build(x, 2, 2);
    rge_report *r = x.r.get();
    rge_instance *ik = nullptr;
    ASSERT_EQ(rge_instance_create(r, rge_find_group(r, "G_K"), nullptr, &ik), 0);
    rge_query *q = ik->group->query;
    ASSERT_TRUE(q->break_marks);
    const uint16_t index[] = {0};
    int16_t &mark = q->break_marks->front();
    EXPECT_EQ(mark, RGE_UNMARKED);
    struct Step {
        bool lower;
        int16_t level, after;
    };
    for (const Step &st : {Step{true, 1, 1}, Step{true, 2, 1}, Step{false, 2, 1}, Step{false, 1, RGE_UNMARKED},
                           Step{true, 0, 0}, Step{false, 0, RGE_UNMARKED}}) {
        ASSERT_EQ(st.lower ? rdq_lower_break_marks(x.run.rc, q, 1, index, st.level)
                           : rdq_clear_break_marks_from(x.run.rc, q, 1, index, st.level),
                  0);
        EXPECT_EQ(mark, st.after) << st.lower << " " << st.level;
    }
    const uint16_t beyond[] = {7};
    EXPECT_NE(rdq_lower_break_marks(x.run.rc, q, 1, beyond, 0), 0);
}

// The filter at prefetch time runs only while its group stands on the prefetch stack; a last-N
// filter keeps a record once fewer than N of the group's records are left after it.
TEST_P(Filters, ThePrefetchFilterRunsOnlyOnThePrefetchStack)
{
    Run x;
    build(x, 4, 2);
    rge_report *r = x.r.get();
    rge_group *g = rge_find_group(r, "G_V");
    uint8_t verdict = 9;
    EXPECT_NE(rgflpf(x.run.rc, g, &verdict), 0);
    EXPECT_NE(x.run.shown().find("rgflpf-2"), std::string::npos) << x.run.shown();
    ASSERT_EQ(rgstk_create(x.run.rc, r), 0);
    ASSERT_EQ(rgstk_push(x.run.rc, r, g), 0);
    g->total_count = 3;
    g->last_n_counter = 0;
    for (uint8_t expected : {1, 0, 0}) {
        ASSERT_EQ(rgflpf(x.run.rc, g, &verdict), 0);
        EXPECT_EQ(verdict, expected) << g->last_n_counter;
    }
    ASSERT_EQ(rgstk_pop(x.run.rc, r), 0);
}

// The model's messages 1014 and 1016: a group with a filter clears its query's fetch flag, so
// that the query's rows pass the filters before the cache takes them, and its plain-key flag.
// A query whose groups have no filter keeps both, and its rows go into the cache whole.
TEST_P(Filters, AFilteredGroupClearsItsQuerysFetchAndPlainKeyFlags)
{
    for (int type : {0, 2}) {
        Run x;
        build(x, type, 2);
        rge_query *q = rge_find_group(x.r.get(), "G_V")->query;
        EXPECT_EQ(q->fetch_flag, type ? 0u : 1u) << type;
        EXPECT_EQ(q->plain_key, type ? 0u : 1u) << type;
        EXPECT_EQ(walk(x.r.get()).size(), type ? 5u : 7u);
        // Only the filtered fetch gathers statuses: the whole fetch leaves them unknown.
        EXPECT_EQ(rge_find_group(x.r.get(), "G_V")->fetch_status, type ? 5 : 0) << type;
    }
}

TEST_P(Filters, VerdictsByFilterKindAndAnUnknownKindIsARoutineFault)
{
    Run x;
    build(x, 2, 2);
    rge_group *g = rge_find_group(x.r.get(), "G_V");
    struct Case {
        uint8_t kind;
        int32_t kept;
        uint8_t verdict, status;
    };
    for (const Case &c : {Case{0, 9, 0, 1}, Case{1, 9, 0, 1}, Case{2, 0, 0, 1}, Case{2, 1, 0, 1}, Case{2, 2, 2, 5},
                          Case{3, 0, 3, 4}, Case{4, 0, 3, 4}}) {
        g->filter_kind = c.kind;
        g->kept_since_restart = c.kept;
        g->accepted = 7;
        g->kept_mark = 0;
        uint8_t verdict = 9;
        ASSERT_EQ(rgfilt(x.run.rc, g, &verdict), 0);
        EXPECT_EQ(verdict, c.verdict) << int(c.kind) << " " << c.kept;
        ASSERT_EQ(rgflnw(x.run.rc, g), 0);
        EXPECT_EQ(g->fetch_status, c.status);
        EXPECT_EQ(g->kept_mark, c.status == 5 ? 7 : 0);
    }
    g->filter_kind = 9;
    uint8_t verdict = 0;
    EXPECT_NE(rgfilt(x.run.rc, g, &verdict), 0);
    EXPECT_NE(x.run.shown().find("rgfilt"), std::string::npos) << x.run.shown();
}

// A new record's status: the filter decides and a kept record is counted; a record dropped or
// stopped above takes that status and the kept mark; the filter's decision restarts the groups
// below in the same query; a new execution restarts the group itself.
TEST_P(Filters, ARecordsStatusComesFromAboveOrFromItsFilter)
{
    Run x;
    build(x, 2, 2);
    rge_group *gk = rge_find_group(x.r.get(), "G_K"), *gv = rge_find_group(x.r.get(), "G_V");
    struct Case {
        uint8_t upper;
        int32_t kept;
        uint8_t restart, status;
        int32_t kept_after, accepted_after, mark_after;
    };
    for (const Case &c : {Case{1, 0, 0, 1, 1, 8, 0}, Case{4, 1, 0, 1, 2, 8, 0}, Case{1, 2, 0, 5, 2, 7, 7},
                          Case{1, 2, 1, 1, 1, 8, 0}, Case{3, 0, 0, 3, 0, 7, 7}, Case{5, 1, 1, 5, 0, 7, 7}}) {
        gk->fetch_status = c.upper;
        gv->kept_since_restart = c.kept;
        gv->accepted = 7;
        gv->kept_mark = 0;
        ASSERT_EQ(rgssta(x.run.rc, gv, gk, c.restart), 0);
        EXPECT_EQ(gv->fetch_status, c.status) << int(c.upper) << " " << c.kept << " " << int(c.restart);
        EXPECT_EQ(gv->kept_since_restart, c.kept_after) << int(c.upper) << " " << c.kept;
        EXPECT_EQ(gv->accepted, c.accepted_after) << int(c.upper) << " " << c.kept;
        EXPECT_EQ(gv->kept_mark, c.mark_after) << int(c.upper) << " " << c.kept;
    }
    gv->kept_since_restart = 2;
    gv->total_count = 3;
    ASSERT_EQ(rgssta(x.run.rc, gk, nullptr, 0), 0);
    EXPECT_EQ(gk->fetch_status, 1);
    EXPECT_EQ(gv->kept_since_restart, 0);
    EXPECT_EQ(gv->total_count, -1);
}

// Feedback to the fetch: a group with a parent group in the same query follows the parent's
// status (1, 3 and 5 finish it; 2 defers to its own); without one its own status decides.
TEST_P(Filters, FeedbackFollowsTheParentGroupOfTheSameQueryFirst)
{
    Run x;
    build(x, 2, 2);
    rge_report *r = x.r.get();
    rge_group *gk = rge_find_group(r, "G_K"), *gv = rge_find_group(r, "G_V");
    rge_instance *ik = nullptr, *iv = nullptr;
    ASSERT_EQ(rge_instance_create(r, gk, nullptr, &ik), 0);
    ASSERT_EQ(rge_instance_create(r, gv, ik, &iv), 0);
    struct Case {
        uint8_t parent, own;
        uint16_t verdict;
    };
    for (const Case &c : {Case{1, 1, 2}, Case{3, 1, 2}, Case{5, 1, 2}, Case{2, 1, 1}, Case{2, 2, 3}, Case{2, 3, 3},
                          Case{2, 5, 2}}) {
        gk->fetch_status = c.parent;
        gv->fetch_status = c.own;
        uint16_t verdict = 0;
        ASSERT_EQ(rgfdbk(x.run.rc, iv, &verdict), 0) << int(c.parent) << " " << int(c.own);
        EXPECT_EQ(verdict, c.verdict) << int(c.parent) << " " << int(c.own);
    }
    // Without a parent group the group's own status decides.
    for (const auto &[own, expected] : {std::pair<uint8_t, uint16_t>{1, 1}, {3, 3}, {5, 2}}) {
        gk->fetch_status = own;
        uint16_t verdict = 0;
        ASSERT_EQ(rgfdbk(x.run.rc, ik, &verdict), 0);
        EXPECT_EQ(verdict, expected);
    }
    // Statuses that give no feedback raise their routine frames.
    const struct {
        uint8_t parent, own;
        const char *frame;
    } faults[] = {{4, 1, "rgfdbk-2"}, {9, 1, "rgfdbk-1"}, {2, 4, "rgfdbk1-3"}, {2, 9, "rgfdbk1-1"}};
    for (const auto &f : faults) {
        gk->fetch_status = f.parent;
        gv->fetch_status = f.own;
        uint16_t verdict = 0;
        EXPECT_NE(rgfdbk(x.run.rc, iv, &verdict), 0);
        EXPECT_NE(x.run.shown().find(f.frame), std::string::npos) << f.frame << ": " << x.run.shown();
        caxerclear(x.run.rc->ca);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, Filters, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
