// The cursor cache against real databases (SQLite and PostgreSQL through the call interface
// stand-in): SELECT INTO with no row and with two rows, one parse for repeated executions,
// the ring growing and recycling, take-over of idle cursors and bounded parse retries.
#include "sql_session.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Character storage as the runtime keeps it: indicator, length, then the characters.
struct Chars {
    int16_t indicator = -1;
    uint16_t length = 0;
    char text[255] = {};
    std::string value() const { return std::string(text, length); }
};

// The test table under a name of this process: ctest runs the cases of both databases as
// parallel processes on one PostgreSQL database.
std::string named(std::string sql)
{
    const std::string table = "rt_people", own = table + "_" + std::to_string(getpid());
    for (size_t at = sql.find(table); at != std::string::npos; at = sql.find(table, at + own.size()))
        sql.replace(at, table.size(), own);
    return sql;
}

class CursorCache : public ::testing::TestWithParam<std::string> {
protected:
    // Outlives the session, which closes its SQLite file last.
    TemporaryFolder folder{"rt-cursor"};
    SqlSession q;

    void SetUp() override
    {
        std::string connect = test_connect_string(GetParam(), folder.file("test.db"));
        ASSERT_FALSE(connect.empty());
        ASSERT_TRUE(q.db.logon(connect));
        q.db.run(named("DROP TABLE rt_people").c_str());
        q.db.run(named("CREATE TABLE rt_people (n NUMBER, name VARCHAR2(20))").c_str());
        q.db.run(named("INSERT INTO rt_people VALUES (1, 'Ann')").c_str());
        q.db.run(named("INSERT INTO rt_people VALUES (2, 'Bartholomew')").c_str());
        q.db.run("COMMIT");
    }
    void TearDown() override
    {
        q.db.run(named("DROP TABLE rt_people").c_str());
    }

    // Runs f with the check exit armed; the internal check it ended with, or 0.
    template <class F>
    int32_t guarded(F &&f)
    {
        return qro_guarded(q.s, -1, [&] {
                   f();
                   return 0;
               }) == 0
                   ? 0
                   : q.s->check;
    }

    statement_cursor *create(const std::string &sql, int32_t defines, int32_t binds, uint8_t implicit)
    {
        statement_cursor *c = nullptr;
        guarded([&] {
            c = cuh_create(q.er, defines, binds, q.counted(named(sql)), &q.heap, implicit != 0, nullptr);
        });
        return c;
    }

    // SELECT INTO: prepare, define one text, execute, fetch exactly one row.
    int32_t select_into(statement_cursor *c, Chars &out)
    {
        int32_t status = 0;
        guarded([&] {
            cuh_prepare(q.er, c);
            cuhdfn(q.er, c, 1, CUH_TEXT, 0, out.text, &out.indicator);
            cuh_execute(c, q.er, &status);
            if (status == 0)
                cuh_fetch_one(q.er, c, 1, &status);
        });
        return status;
    }

    int32_t insert(statement_cursor *c, int32_t n, const char *name)
    {
        int32_t status = 0;
        int16_t none = 0;
        guarded([&] {
            cuh_prepare(q.er, c);
            cuh_add_bind(q.er, c, 1, 3, 4, &n, &none);
            cuh_add_bind(q.er, c, 2, CUH_TEXT, static_cast<int32_t>(std::strlen(name)), const_cast<char *>(name), &none);
            cuh_execute(c, q.er, &status);
            cuh_release(q.er, c, 1);
        });
        return status;
    }
};

TEST_P(CursorCache, SelectIntoGivesNoRowTooManyRowsOrTheRow)
{
    Chars out;
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people WHERE n = 99", 1, 0, 1), out), QRO_NO_DATA_FOUND);
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people", 1, 0, 1), out), QRO_TOO_MANY_ROWS);
    const int statuses = q.db.statuses, fetches = q.db.fetches;
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people WHERE n = 1", 1, 0, 1), out), 0);
    EXPECT_EQ(out.indicator, 0);
    EXPECT_EQ(out.value(), "Ann");
    // The row and the second fetch that finds none: one look at the status area each, and one
    // after the execute.
    EXPECT_EQ(q.db.fetches - fetches, 2);
    EXPECT_EQ(q.db.statuses - statuses, 3);
}

TEST_P(CursorCache, CutTextOnFetchIsValueError)
{
    Chars out;
    statement_cursor *c = create("SELECT name FROM rt_people WHERE n = 2", 1, 0, 1);
    int32_t status = 0;
    guarded([&] {
        cuhdfn(q.er, c, 1, CUH_TEXT, 4, out.text, &out.indicator);
        cuh_execute(c, q.er, &status);
        ASSERT_EQ(status, 0);
        cuh_fetch_one(q.er, c, 1, &status);
    });
    EXPECT_EQ(status, QRO_VALUE_ERROR);
    EXPECT_EQ(out.length, 4);
    EXPECT_EQ(out.value(), "Bart");
    EXPECT_EQ(out.indicator, 0);  // the cut length was reported, then the indicator reset
}

TEST_P(CursorCache, StatementRunTwiceIsParsedOnce)
{
    statement_cursor *c = create("INSERT INTO rt_people VALUES (:1, :2)", 0, 2, 1);
    ASSERT_EQ(insert(c, 3, "Cy"), 0);
    ASSERT_EQ(insert(c, 4, "Dee"), 0);
    ASSERT_EQ(insert(c, 5, "Eve"), 0);
    EXPECT_EQ(q.db.opens, 1);
    EXPECT_EQ(q.db.parses, 1);
    EXPECT_EQ(q.er->parses, 1u);
    EXPECT_EQ(q.er->executions, 3u);
    // The released entry kept its cursor open and parsed, as a spare of the statement.
    ASSERT_NE(c->spares, nullptr);
    EXPECT_EQ(c->spares->flags, CUH_FLAG_RELEASED);
    EXPECT_EQ(c->spares->state, CURSOR_EXECUTED);

    Chars out;
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people WHERE n = 5", 1, 0, 1), out), 0);
    EXPECT_EQ(out.value(), "Eve");
    guarded([&] { cuhclo(q.er, c, q.s, &q.heap); });
    EXPECT_EQ(c->spares, nullptr);
    EXPECT_EQ(q.db.closes, 1);
}

TEST_P(CursorCache, ExplicitCursorFetchesToTheEndAndClosesOnce)
{
    Chars out;
    statement_cursor *c = create("SELECT name FROM rt_people ORDER BY n", 1, 0, 0);
    std::vector<std::string> names;
    int32_t status = 0;
    guarded([&] {
        cuhdfn(q.er, c, 1, CUH_TEXT, 0, out.text, &out.indicator);
        cuh_execute(c, q.er, &status);
        ASSERT_EQ(status, 0);
        cuh_execute(c, q.er, &status);
        EXPECT_EQ(status, QRO_CURSOR_ALREADY_OPEN);
        uint32_t rows = 0;
        const int statuses = q.db.statuses, fetches = q.db.fetches;
        while (cuh_fetch(q.er, c, 1, &status, false, &rows)) {
            ASSERT_EQ(status, 0);
            names.push_back(out.value());
            // The row count comes back with the row, from the same look at the status area.
            EXPECT_EQ(rows, names.size());
            c->current->rows = rows;
        }
        EXPECT_EQ(rows, names.size());
        // Code, row count and row identifier all come from one look at the status area.
        EXPECT_EQ(q.db.fetches - fetches, 3);
        EXPECT_EQ(q.db.statuses - statuses, 3);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bartholomew"}));
    EXPECT_EQ(c->current->state, CURSOR_NO_MORE);
    cuh_close(c, &status);
    EXPECT_EQ(status, 0);
    cuh_close(c, &status);
    EXPECT_EQ(status, QRO_INVALID_CURSOR);
    // Opened again, the closed entry is reused without a new parse.
    guarded([&] {
        cuh_prepare(q.er, c);
        cuh_execute(c, q.er, &status);
        EXPECT_EQ(status, 0);
    });
    EXPECT_EQ(q.db.parses, 1);
}

TEST_P(CursorCache, RingGrowsWhenFullAndRecyclesFreedEntries)
{
    ASSERT_EQ(q.ring_length(), 10);
    std::vector<statement_cursor *> cursors;
    for (int i = 0; i < 11; ++i)
        cursors.push_back(create("SELECT name FROM rt_people WHERE n = " + std::to_string(i), 1, 0, 1));
    EXPECT_EQ(q.ring_length(), 11);
    for (auto *c : cursors) {
        EXPECT_EQ(c->current->state, CURSOR_NO_CURSOR);
        EXPECT_EQ(c->current->flags, CUH_FLAG_IN_USE);
    }
    cursor_cache_entry *freed = cursors[4]->current;
    guarded([&] { cuhclo(q.er, cursors[4], q.s, &q.heap); });
    EXPECT_EQ(freed->state, CURSOR_FREE);
    EXPECT_EQ(freed->flags, CUH_FLAG_FREE);
    statement_cursor *again = create("SELECT 1 FROM rt_people", 1, 0, 1);
    EXPECT_EQ(again->current, freed);
    EXPECT_EQ(q.ring_length(), 11);
}

TEST_P(CursorCache, RingEntriesOutliveThePackageHeapThatGrewThem)
{
    mark_heap package{};
    guarded([&] { hepcre(q.s, &package, 1000, 1000); });
    std::vector<statement_cursor *> cursors;
    guarded([&] {
        for (int i = 0; i < 12; ++i)
            cursors.push_back(cuh_create(q.er, 1, 0, q.counted("SELECT 1 FROM rt_people"), &package, true, nullptr));
        for (auto *c : cursors)
            cuhclo(q.er, c, q.s, &package);
        hepdes(q.s, &package);
    });
    EXPECT_EQ(q.ring_length(), 12);
    // Walking the grown ring after the package heap is gone touches only live entries.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(create("SELECT 1 FROM rt_people", 1, 0, 1)->current->state, CURSOR_NO_CURSOR);
    EXPECT_EQ(q.ring_length(), 12);
}

TEST_P(CursorCache, OutOfCursorsTakesOverTheOldestIdleCursor)
{
    Chars out;
    statement_cursor *a = create("SELECT name FROM rt_people WHERE n = 1", 1, 0, 1);
    statement_cursor *b = create("SELECT name FROM rt_people WHERE n = 2", 1, 0, 1);
    ASSERT_EQ(select_into(a, out), 0);
    ASSERT_EQ(select_into(b, out), 0);
    guarded([&] {
        cuh_release(q.er, a, 1);
        cuh_release(q.er, b, 1);
    });
    q.db.cursor_limit = 2;
    uint32_t a_cursor = a->spares->database_cursor;
    statement_cursor *c = create("SELECT name FROM rt_people WHERE n = 1", 1, 0, 1);
    ASSERT_EQ(select_into(c, out), 0);
    EXPECT_EQ(out.value(), "Ann");
    EXPECT_EQ(q.er->takeovers, 1u);
    EXPECT_EQ(c->current->database_cursor, a_cursor);
    // The victim gave its cursor up: it no longer holds it, so closing it closes nothing.
    EXPECT_EQ(a->spares->database_cursor, 0u);
    EXPECT_EQ(a->spares->state, CURSOR_NO_CURSOR);
    int closes = q.db.closes;
    guarded([&] { cuhclo(q.er, a, q.s, &q.heap); });
    EXPECT_EQ(q.db.closes, closes);
    EXPECT_EQ(q.db.open_cursors.size(), 2u);
}

TEST_P(CursorCache, ParseRetriesAreBoundedToSix)
{
    Chars out;
    for (int i = 0; i < 8; ++i) {
        statement_cursor *idle = create("SELECT name FROM rt_people WHERE n = 1", 1, 0, 1);
        ASSERT_EQ(select_into(idle, out), 0);
        guarded([&] { cuh_release(q.er, idle, 1); });
    }
    q.db.refuse_parses = 100;
    int parses = q.db.parses, closes = q.db.closes;
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people WHERE n = 2", 1, 0, 1), out), 604);
    EXPECT_EQ(q.db.parses - parses, 7);
    EXPECT_EQ(q.db.closes - closes, 6);
    // A refusal that a closed cursor cures is retried and succeeds.
    q.db.refuse_parses = 2;
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people WHERE n = 2", 1, 0, 1), out), 0);
    EXPECT_EQ(out.value(), "Bartholomew");
}

TEST_P(CursorCache, NoIdleCursorMeansNoRetry)
{
    Chars out;
    q.db.cursor_limit = 0;
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people", 1, 0, 1), out), CUH_NO_CURSOR_LEFT);
    // The failed implicit cursor is left in state 5 without a cursor: not a victim.
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people", 1, 0, 1), out), CUH_NO_CURSOR_LEFT);
    EXPECT_EQ(q.er->takeovers, 0u);
    q.db.cursor_limit = 100;
    q.db.refuse_parses = 100;
    EXPECT_EQ(select_into(create("SELECT name FROM rt_people", 1, 0, 1), out), 604);
    EXPECT_EQ(q.db.parses, 1);
}

TEST_P(CursorCache, ChangedValueAtExecuteIsValueError)
{
    statement_cursor *c = create("INSERT INTO rt_people VALUES (:1, :2)", 0, 2, 1);
    q.db.report_changed = true;
    EXPECT_EQ(insert(c, 7, "Gus"), QRO_VALUE_ERROR);
}

TEST_P(CursorCache, EntriesMadeOnDemandCloseTheirCursorWhenReleased)
{
    statement_cursor *c = nullptr;
    guarded([&] { c = cuhalc2(q.er, 0, 2, q.counted(named("INSERT INTO rt_people VALUES (:1, :2)")), &q.heap); });
    ASSERT_EQ(c->current->flags, CUH_FLAG_IN_USE | CUH_FLAG_OFF_RING);
    ASSERT_EQ(insert(c, 8, "Hal"), 0);
    EXPECT_EQ(q.db.closes, 1);
    EXPECT_EQ(c->current, nullptr);
    EXPECT_EQ(c->spares, nullptr);
    // A statement made without binds has no room for one.
    statement_cursor *no_binds = create("SELECT 1 FROM rt_people", 1, 0, 1);
    int16_t none = 0;
    int32_t n = 1;
    EXPECT_EQ(guarded([&] { cuh_add_bind(q.er, no_binds, 1, 3, 4, &n, &none); }), 52115);
    // Without an entry, a define or an execute is an internal check.
    EXPECT_EQ(guarded([&] { cuhdfn(q.er, c, 1, CUH_TEXT, 0, nullptr, nullptr); }), 52501);
    EXPECT_EQ(guarded([&] {
        int32_t status = 0;
        cuh_execute(c, q.er, &status);
    }), 52501);
}

INSTANTIATE_TEST_SUITE_P(Databases, CursorCache, ::testing::Values("sqlite", "pg"));

} // namespace
