// Record groups: the store's columns, rows, marks and listed rows against a plain model; the
// query analysis; coordinate units and bind numbering; and groups filled from real tables on
// SQLite and on the PostgreSQL server named by QUENDAL_PG, row by row against what sqlite3
// and psql print for the same query.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "forms/test_host.h"
#include "ic_units.h"
#include "icrg.h"
#include "ict.h"
#include "ifksql.h"
#include "ifpfu_groups.h"
#include "iw.h"

namespace {

// Works on the store alone, without a database. Each group made through make is remembered and
// deleted in TearDown, so a test must not delete such a group itself.
struct Groups : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(f.ready()); }
    hicgc c() { return f.common; }
    icrg_group *make(const char *name)
    {
        icrg_group *g = nullptr;
        EXPECT_EQ(icrg_create(c(), name, std::strlen(name), &g), 0);
        made.push_back(g);
        return g;
    }
    void TearDown() override
    {
        for (icrg_group *g : made) icrg_delete(c(), g);
    }
    // Reads a cell as text, whatever its datatype. The buffer holds 128 bytes, which is ample for
    // the short values used here.
    std::string cell(icrg_group *g, int32_t column, int32_t row)
    {
        char buffer[128];
        EXPECT_EQ(icrg_get_cell(c(), g, column, row, buffer, sizeof buffer), 0);
        return buffer;
    }
    forms_contexts f;
    std::vector<icrg_group *> made;
};

TEST_F(Groups, ColumnsAreRefusedInTheirOrderOfChecks)
{
    icrg_group *g = make("G");
    const int32_t first = g->id;
    EXPECT_EQ(make("H")->id, first - 1) << "run-time groups count down";
    // Both ends of the width range for CHAR are tried, 2001 and 0. The name is good in both calls,
    // so the width alone is refused.
    EXPECT_EQ(icrg_add_column(c(), g, ICRG_CHAR, "NAME", 4, 2001, 0), ICRG_BAD_WIDTH);
    EXPECT_EQ(icrg_add_column(c(), g, ICRG_CHAR, "NAME", 4, 0, 0), ICRG_BAD_WIDTH);
    // A name may not begin with a digit. The length is passed separately from the text in these
    // calls.
    EXPECT_EQ(icrg_add_column(c(), g, ICRG_CHAR, "1X", 2, 10, 0), ICRG_BAD_NAME);
    ASSERT_EQ(icrg_add_column(c(), g, ICRG_CHAR, "name", 4, 30, 0), 0);
    // Added as "name" and found again as "NAME": the column is stored in upper case, as the check
    // by position further down shows.
    EXPECT_EQ(icrg_add_column(c(), g, ICRG_NUMBER, "NAME", 4, 23, 0), ICRG_DUPLICATE) << "names ignore case";
    ASSERT_EQ(icrg_add_column(c(), g, ICRG_LONG, "NOTES", 5, 65535, 0), 0);
    EXPECT_EQ(icrg_add_column(c(), g, ICRG_LONG, "MORE", 4, 100, 0), ICRG_SECOND_LONG);
    EXPECT_EQ(g->row_size, 22u + 32u) << "a LONG column takes no room in the row";
    EXPECT_EQ(g->fetch_size, 5) << "LONG fetches a few rows at a time";
    ASSERT_EQ(icrg_add_row_values(c(), g, 0, 0, nullptr), 0);
    EXPECT_EQ(icrg_add_column(c(), g, ICRG_DATE, "BORN", 4, 8, 0), ICRG_HAS_ROWS);
    // Rows block new columns, because the layout of a row is fixed once one exists; deleting the
    // rows lifts that.
    ASSERT_EQ(icrg_delete_rows(c(), g), 0);
    ASSERT_EQ(icrg_add_column(c(), g, ICRG_DATE, "BORN", 4, 8, 0), 0) << "an emptied group takes columns again";
    int32_t position = 0;
    EXPECT_EQ(icrg_column_index(c(), g, "born", 4, &position), 0);
    // Positions count from 1, and refused columns take none: NAME, NOTES and BORN are 1, 2 and 3.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(icrg_column_at(c(), g, 3)->name, std::string("BORN"));
    EXPECT_EQ(icrg_column_at(c(), g, 1)->name, std::string("NAME"));
    EXPECT_EQ(icrg_column_index(c(), g, "NONE", 4, &position), ICRG_NO_COLUMN);
    g->flags |= ICRG_STATIC;
    EXPECT_EQ(icrg_add_column(c(), g, ICRG_NUMBER, "N", 1, 23, 0), ICRG_IS_STATIC);
    EXPECT_EQ(icrg_add_row_values(c(), g, 0, 0, nullptr), ICRG_IS_STATIC);
    // The static flag is cleared first, so the refusal that follows comes from the id. The cast is
    // needed because the complement is computed as an int.
    g->flags &= uint8_t(~ICRG_STATIC);
    icrg_set_id(c(), g, 7);
    EXPECT_EQ(icrg_add_column(c(), g, ICRG_NUMBER, "N", 1, 23, 0), ICRG_MODULE_GROUP);
}

TEST_F(Groups, CellsReadAndWriteThroughTheirDatatypes)
{
    icrg_group *g = make("CELLS");
    ASSERT_EQ(icrg_add_column(c(), g, ICRG_CHAR, "NAME", 4, 10, 0), 0);
    ASSERT_EQ(icrg_add_column(c(), g, ICRG_NUMBER, "AMOUNT", 6, 23, 0), 0);
    ASSERT_EQ(icrg_add_column(c(), g, ICRG_LONG, "NOTES", 5, -1, 0), 0);
    const char *one[] = {"ALPHA", "12.5", "a long text"};
    const char *two[] = {"BETA", "", nullptr};
    // The name is good and the number is not, so the failure comes after the first cell. The row
    // count checked below shows that no half-filled row is left.
    const char *bad[] = {"GAMMA", "twelve"};
    const char *many[] = {"A", "1", "x", "extra"};
    ASSERT_EQ(icrg_add_row_values(c(), g, 0, 3, one), 0);
    ASSERT_EQ(icrg_add_row_values(c(), g, 0, 3, two), 0);
    EXPECT_EQ(icrg_add_row_values(c(), g, 0, 2, bad), ICRG_FAILED);
    // Four values for three columns are refused, while fewer are accepted and leave the rest null.
    EXPECT_EQ(icrg_add_row_values(c(), g, 0, 4, many), ICRG_TOO_MANY);
    EXPECT_EQ(icrg_row_count(c(), g), 2);
    EXPECT_EQ(cell(g, 1, 1), "ALPHA");
    EXPECT_EQ(cell(g, 2, 1), "12.5");
    EXPECT_EQ(cell(g, 3, 1), "a long text");
    EXPECT_EQ(cell(g, 2, 2), "") << "a null cell reads as an empty text";
    char buffer[8];
    // Column 4 and row 3 are each one past the end, and both give the same status.
    EXPECT_EQ(icrg_get_cell(c(), g, 4, 1, buffer, sizeof buffer), ICRG_BAD_POSITION);
    EXPECT_EQ(icrg_get_cell(c(), g, 1, 3, buffer, sizeof buffer), ICRG_BAD_POSITION);
    EXPECT_EQ(icrg_set_cell_text(c(), g, 2, 2, "x", 1), ICRG_BAD_POSITION) << "a text that does not parse";
    ASSERT_EQ(icrg_set_cell_text(c(), g, 2, 2, "-3", 2), 0);
    EXPECT_EQ(cell(g, 2, 2), "-3");
    const void *value = nullptr;
    size_t length = 0;
    // A value is handed out under the column's own datatype only: AMOUNT asked for as CHAR is
    // refused, not converted.
    EXPECT_EQ(icrg_get_cell_value(c(), g, 2, 1, &value, &length, ICRG_CHAR), ICRG_BAD_POSITION);
    ASSERT_EQ(icrg_get_cell_value(c(), g, 2, 2, &value, &length, ICRG_NUMBER), 0);
    // The call returns an address and a length. Copying the bytes gives the search below a key of
    // its own, independent of the cell it came from.
    std::vector<uint8_t> minus3(static_cast<const uint8_t *>(value), static_cast<const uint8_t *>(value) + length);
    // Finding by value: a NUMBER compares by value, length 0 finds the first null.
    int32_t row = -1;
    EXPECT_EQ(icrg_find_row(c(), g, 2, minus3.data(), ICRG_NUMBER, minus3.size(), &row), 0);
    EXPECT_EQ(row, 2);
    // One value fills NAME and leaves AMOUNT and NOTES null. Row 2 has had its amount set to -3 by
    // now, so the new row 3 holds the first null number.
    ASSERT_EQ(icrg_add_row_values(c(), g, 0, 1, one), 0);
    EXPECT_EQ(icrg_find_row(c(), g, 2, nullptr, ICRG_NUMBER, 0, &row), 0);
    EXPECT_EQ(row, 3) << "the first null NUMBER cell";
    EXPECT_EQ(icrg_find_row(c(), g, 1, "BETA", ICRG_CHAR, 4, &row), 0);
    EXPECT_EQ(row, 2);
    // Not finding a row is no error: the status stays 0 and the row comes back as 0, which is no
    // valid position.
    EXPECT_EQ(icrg_find_row(c(), g, 1, "BET", ICRG_CHAR, 3, &row), 0);
    EXPECT_EQ(row, 0) << "CHAR matches whole values only";
    // The key's datatype has to match the column's, even where the bytes would.
    EXPECT_EQ(icrg_find_row(c(), g, 1, "BETA", ICRG_NUMBER, 4, &row), ICRG_BAD_POSITION);
    ASSERT_EQ(icrg_set_cell_value(c(), g, 1, 3, "ABCDEFGHIJKLMNOP", ICRG_CHAR, 16), 0);
    EXPECT_EQ(cell(g, 1, 3), "ABCDEFGHIJ") << "a value is cut to the column's width";
    // The cell was null until now, and the 32 bytes come back complete: a LONG column is not cut
    // as the CHAR one above is.
    ASSERT_EQ(icrg_set_cell_value(c(), g, 3, 3, "longer than the first buffer was", ICRG_LONG, 32), 0);
    EXPECT_EQ(cell(g, 3, 3), "longer than the first buffer was");
    // Deleting the only row leaves a group that takes rows again.
    icrg_group *single = make("SINGLE");
    ASSERT_EQ(icrg_add_column(c(), single, ICRG_CHAR, "A", 1, 5, 0), 0);
    ASSERT_EQ(icrg_add_row_values(c(), single, 0, 1, one), 0);
    ASSERT_EQ(icrg_delete_row(c(), single, 1), 0);
    EXPECT_EQ(icrg_row_count(c(), single), 0);
    // A position below 1 appends, here into an empty group, so the row becomes row 1.
    ASSERT_EQ(icrg_add_row_values(c(), single, -2, 1, two), 0);
    EXPECT_EQ(cell(single, 1, 1), "BETA");
}

// Marks and listed rows against a model of flags, through random work of every operation.
TEST_F(Groups, MarksAndListedRowsKeepTheirCountsThroughAnyOrderOfWork)
{
    icrg_group *g = make("LISTS");
    ASSERT_EQ(icrg_add_column(c(), g, ICRG_NUMBER, "N", 1, 23, 0), 0);
    std::vector<int> tags, marked, listed;  // per row: its tag, marked, listed explicitly
    // While explicit_list is false, each row counts as listed and the listed flags are not looked
    // at. emptied records that the last listed row was taken off by hand, which is a third state:
    // nothing is listed.
    bool explicit_list = false, emptied = false;
    int next_tag = 0;
    // The fixed seed gives the same sequence in each run, so a failing step number can be reached
    // again.
    std::mt19937 random(7);
    // Each row carries a number that is never used twice, so a row in the wrong place is noticed
    // even when the counts agree.
    auto tag_of = [&](int32_t row) { return std::atoi(cell(g, 1, row).c_str()); };
    for (int step = 0; step < 3000; ++step) {
        const int op = int(random() % 8);
        const int32_t n = int32_t(tags.size());
        // For an empty group the row is just a placeholder, because the next condition turns any
        // operation into an insertion.
        const int32_t row = n ? int32_t(random() % uint32_t(n)) + 1 : 1;
        if (op <= 1 || n == 0) {
            const std::string text = std::to_string(next_tag);
            const char *values[] = {text.c_str()};
            // Position 0 appends in a third of the cases; the others take 1 to n + 1, where n + 1
            // appends too.
            const int32_t at = (random() % 3 == 0) ? 0 : int32_t(random() % uint32_t(n + 1)) + 1;
            ASSERT_EQ(icrg_add_row_values(c(), g, at, 1, values), 0);
            // Turns the position into an index of the model. With four rows, position 2 inserts at
            // index 1, while 0 and 5 go to the end.
            const size_t where = at <= 0 || at > n ? tags.size() : size_t(at - 1);
            tags.insert(tags.begin() + long(where), next_tag++);
            marked.insert(marked.begin() + long(where), 0);
            listed.insert(listed.begin() + long(where), 0);
        } else if (op == 2) {
            ASSERT_EQ(icrg_delete_row(c(), g, row), 0);
            const bool was_listed = listed[size_t(row - 1)];
            tags.erase(tags.begin() + row - 1);
            marked.erase(marked.begin() + row - 1);
            listed.erase(listed.begin() + row - 1);
            // Deleting the last listed row returns the group to listing all rows. That differs
            // from unselecting it below, which leaves an empty list.
            if (explicit_list && was_listed && std::count(listed.begin(), listed.end(), 1) == 0) explicit_list = false;
        } else if (op == 3) {
            ASSERT_EQ(icrg_mark_row(c(), g, row), 0);
            // Marking a marked row changes nothing, so the model sets a flag and does not count.
            marked[size_t(row - 1)] = 1;
        } else if (op == 4) {
            ASSERT_EQ(icrg_unmark_row(c(), g, row), 0);
            marked[size_t(row - 1)] = 0;
        } else if (op == 5) {
            ASSERT_EQ(icrgl_select_row(c(), g, row), 0);
            // The first selection replaces the implied list of all rows with a list of that one
            // row, so older flags must not count.
            if (!explicit_list) std::fill(listed.begin(), listed.end(), 0);
            explicit_list = true;
            emptied = false;
            listed[size_t(row - 1)] = 1;
        } else if (op == 6 && explicit_list) {
            // Tried only on an explicit list. The row may be one that is not listed, which
            // succeeds and changes nothing.
            ASSERT_EQ(icrgl_unselect_row(c(), g, row), 0);
            listed[size_t(row - 1)] = 0;
            if (std::count(listed.begin(), listed.end(), 1) == 0) emptied = true, explicit_list = false;
        } else if (op == 7 && random() % 4 == 0) {
            // One group keeps both marks and list, and this shows them to be independent: clearing
            // the marks leaves the list alone, and resetting the list leaves the marks.
            if (random() % 2) {
                ASSERT_EQ(icrg_clear_marks(c(), g), 0);
                std::fill(marked.begin(), marked.end(), 0);
            } else {
                ASSERT_EQ(icrgl_reset(c(), g), 0);
                std::fill(listed.begin(), listed.end(), 0);
                explicit_list = emptied = false;
            }
        }
        // Checked and reset in the step where it happens, so emptied is false again before the
        // counts are compared and does not reach the next step.
        if (emptied) {
            // An emptied list stays empty until a row is listed or the list is reset.
            ASSERT_EQ(icrgl_count(c(), g), 0);
            ASSERT_EQ(icrgl_reset(c(), g), 0);
            std::fill(listed.begin(), listed.end(), 0);
            emptied = false;
        }
        ASSERT_EQ(icrg_row_count(c(), g), int32_t(tags.size()));
        const int32_t want_marks = int32_t(std::count(marked.begin(), marked.end(), 1));
        ASSERT_EQ(icrg_mark_count(c(), g), want_marks) << step;
        // Without an explicit list the expected count is the number of rows, since all of them are
        // listed.
        const int32_t want_listed = explicit_list ? int32_t(std::count(listed.begin(), listed.end(), 1))
                                                  : int32_t(tags.size());
        ASSERT_EQ(icrgl_count(c(), g), want_listed) << step;
        // Reading each cell is slow, so the full comparison runs on every fiftieth step, and on
        // each step that starts with fewer than six rows, where the edge cases of an almost empty
        // group lie.
        if (step % 50 == 0 || n < 6) {
            for (int32_t r = 1; r <= int32_t(tags.size()); ++r) ASSERT_EQ(tag_of(r), tags[size_t(r - 1)]) << step;
            std::vector<int32_t> want_marked_rows, want_listed_rows;
            for (size_t i = 0; i < tags.size(); ++i) {
                if (marked[i]) want_marked_rows.push_back(int32_t(i + 1));
                if (!explicit_list || listed[i]) want_listed_rows.push_back(int32_t(i + 1));
            }
            // Asked in an order that moves the list cursor both ways.
            for (size_t k = want_listed_rows.size(); k-- > 0;) {
                int32_t got = 0;
                ASSERT_EQ(icrgl_selected_row(c(), g, int32_t(k + 1), &got), 0);
                ASSERT_EQ(got, want_listed_rows[k]) << step << " listed " << k + 1;
                ASSERT_EQ(icrgl_row_listed(c(), g, got), 1);
            }
            for (size_t k = 0; k < want_marked_rows.size(); ++k) {
                int32_t got = 0;
                ASSERT_EQ(icrg_marked_row(c(), g, int32_t(k + 1), &got), 0);
                ASSERT_EQ(got, want_marked_rows[k]) << step;
            }
            // Mark numbers run from 1 to the mark count, so asking for one more must be refused.
            int32_t none = 0;
            EXPECT_EQ(icrg_marked_row(c(), g, want_marks + 1, &none), ICRG_BAD_MARK);
        }
    }
}

TEST_F(Groups, QueryAnalysisFindsTheConditionAndTheFirstTailClause)
{
    // The WHERE offset points at the condition behind the keyword, the tail offset at the keyword
    // of its clause. An ORDER BY inside a subquery's parentheses or inside a quoted text must not
    // be taken for the tail.
    struct analysis {
        const char *query;
        const char *where;  // the text at the WHERE offset, none for 0
        const char *tail;
    } cases[] = {
        {"select name from customers where cust_id = 10 order by name", "cust_id", "order"},
        {"select name from customers order by name", nullptr, "order"},
        {"select a from t where a in (select b from u order by b) group by a", "a in", "group"},
        {"select a from t where (a = 1 or b = 2) union select c from v", "(a = 1", "union"},
        {"select a from t where x = 'order by' for update", "x =", "for"},
        {"select a from t", nullptr, nullptr},
    };
    for (const analysis &k : cases) {
        int32_t where = -1, tail = -1;
        icrg_analyse_query(c(), k.query, std::strlen(k.query), &where, &tail);
        // Offset 0 stands for no such clause. Otherwise as many characters as the expected text
        // has are compared, so a case needs to name just the beginning.
        EXPECT_EQ(where ? std::string(k.query + where).substr(0, std::strlen(k.where ? k.where : "")) : "",
                  k.where ? k.where : "")
            << k.query;
        EXPECT_EQ(tail ? std::string(k.query + tail).substr(0, std::strlen(k.tail ? k.tail : "")) : "",
                  k.tail ? k.tail : "")
            << k.query;
    }
    icrg_group *g = make("Q");
    ASSERT_EQ(icrgf_set_query(c(), g, "select a from t where b = 1", 27), 0);
    // "select a from t " takes 16 characters and "where " 6 more, so the condition begins at 22.
    EXPECT_EQ(g->where_offset, 22);
    ASSERT_EQ(icrgf_set_query(c(), g, "", 0), 0);
    EXPECT_EQ(g->where_offset, 22) << "an empty query leaves the offsets";
    // An INTO within quotes is text and stays. Without a FROM behind it the clause has no visible
    // end, so the text is left alone and the answer is 1.
    struct stripped {
        const char *text, *after;
        int32_t answer;
    } into[] = {
        {"select a into :x from t", "select a from t", 0},
        {"SELECT a INTO :x FROM t", "SELECT a FROM t", 0},
        {"select ' into ' from t", "select ' into ' from t", 0},
        {"select a into :x", "select a into :x", 1},
        {"update t set a = 1", "update t set a = 1", 0},
    };
    for (const stripped &k : into) {
        // The clause is removed in place, so the literal is copied first. The string object keeps
        // its old length, and the result is therefore read up to its terminator.
        std::string text = k.text;
        EXPECT_EQ(ic_strip_into_clause(c(), text.data()), k.answer) << k.text;
        EXPECT_EQ(std::string(text.c_str()), k.after);
    }
}

TEST_F(Groups, CoordinatesScaleRoundAndClamp)
{
    ic_coord_system inches{0, 3, 1000, 1, 1, 0, 96, 96};
    // 1500 units at 1000 to the inch are 1.5 inches, and at 96 dots to the inch that is 144.
    EXPECT_EQ(ic_scale_coord(c(), &inches, 1500, 0, 1, 96), 144);
    EXPECT_EQ(ic_scale_coord(c(), &inches, -1500, 0, 1, 96), -144);
    // 400 inches would be 38400 dots, more than a signed 16-bit coordinate holds, so the result
    // stops at 32767, or at -32768 on the other side.
    EXPECT_EQ(ic_scale_coord(c(), &inches, 400000, 0, 1, 96), 32767);
    EXPECT_EQ(ic_scale_coord(c(), &inches, -400000, 0, 1, 96), -32768);
    EXPECT_EQ(ic_unscale_coord(c(), &inches, 144, 0, 1, 96), 1500);
    // Here an inch is 8192 parts whatever the resolution: 1.5 * 8192 = 12288.
    EXPECT_EQ(ic_scale_coord_ratio(c(), &inches, 1500, 0, 1, 96), 12288) << "8192 per inch";
    ic_coord_system unit{0, 2, 1, 1, 1, 0, 96, 96};
    // Halves round upwards, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
    EXPECT_EQ(ic_coord_from_real(c(), &unit, 2.5), 3);
    EXPECT_EQ(ic_coord_from_real(c(), &unit, -2.5), -2);
    EXPECT_DOUBLE_EQ(ic_units_to_real(c(), &inches, 1500), 1.5);
    unit.scale = 0;
    // A scale of 0 still counts as one digit, and 100 as three.
    EXPECT_EQ(ibfrun_digit_count(c(), &unit), 1);
    unit.scale = 100;
    EXPECT_EQ(ibfrun_digit_count(c(), &unit), 3);
    ic_coord_system cells{1, 10, 1, 1, 1, 0, 96, 96};
    // For character cells the size of a cell is passed in: 3 cells of 8 are 24.
    EXPECT_EQ(ic_scale_coord(c(), &cells, 3, 8, 1, 96), 24);
    EXPECT_STREQ(ic_coord_system_name(&cells), "CHARACTER_CELL");
    EXPECT_STREQ(ic_coord_system_name(&inches), "INCHES");
}

TEST_F(Groups, BindReferencesBecomePositionalNumbers)
{
    // Both : and & start a reference, and a dotted name such as &blk.item is one reference. Quoted
    // text stays as it is, while a comment disappears together with the name inside it. A lone
    // colon or an open quote is refused, and the text is then left empty.
    struct numbering {
        const char *text, *after;
        int32_t status;
    } cases[] = {
        {"select a from t where b = :x and c = '&y'", "select a from t where b = :1 and c = '&y'", 0},
        {"  select a  /* :no */ from\tt where b = &blk.item", "select a from t where b = :1", 0},
        {"select a from t where b = :", "", 104},
        {"select a from t where b = 'open", "", 119},
    };
    for (const numbering &k : cases) {
        std::string text(k.text);
        // The extra bytes are room for growth and a terminator; the call is told the length of the
        // text and the size of the buffer separately.
        text.resize(text.size() + 16);
        EXPECT_EQ(ic_number_binds(c(), text.data(), std::strlen(k.text), text.size()), k.status) << k.text;
        EXPECT_STREQ(text.c_str(), k.after);
    }
    // Ten one-letter names become numbers up to ":10": the text grows, within its buffer only.
    std::string ten = ":a,:b,:c,:d,:e,:f,:g,:h,:i,:j";
    // The text has 29 characters, and the result 30 because ":10" is longer than ":j". With its
    // terminator it needs 31 bytes, one more than the buffer has after the push_back below.
    const size_t n = ten.size();
    ten.push_back('\0');
    EXPECT_EQ(ic_number_binds(c(), ten.data(), n, ten.size()), 7) << "a result that does not fit is refused";
    EXPECT_STREQ(ten.c_str(), "");
    // The refused call emptied the text, so it has to be set again before the try with 64 bytes.
    ten = ":a,:b,:c,:d,:e,:f,:g,:h,:i,:j";
    ten.resize(64);
    EXPECT_EQ(ic_number_binds(c(), ten.data(), n, ten.size()), 0);
    EXPECT_STREQ(ten.c_str(), ":1,:2,:3,:4,:5,:6,:7,:8,:9,:10");
}

// ---- groups filled from real tables

std::string shell(const std::string &command) { return forms_shell(command); }

// The newline that ends the last line does not produce an empty line after it; an empty text gives
// no lines.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Starts with one empty field, so empty fields are kept: "11,,13.75,C1" gives four, the second one
// empty. Quotes are taken off after splitting, so a field must not contain the separator, and the
// test data has none that does.
std::vector<std::string> split(const std::string &line, char separator)
{
    std::vector<std::string> out(1);
    for (char ch : line) {
        if (ch == separator)
            out.emplace_back();
        else
            out.back().push_back(ch);
    }
    // sqlite3 -csv quotes a field that ends in blanks.
    for (std::string &field : out)
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    return out;
}

// Cells come back without trailing blanks, while the database tool prints them: every seventh name
// ends in three, and PostgreSQL pads char(6).
std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Each test runs once per database. The engine fills the groups over its own connection, while the
// tables are made and the expected rows printed by sqlite3 or psql, so the two results come by
// separate ways.
struct Populate : ::testing::TestWithParam<std::string> {
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        std::string database;
        if (GetParam() == "sqlite") {
            sqlite_file = scratch.path("groups.db");
            database = "sqlite:" + sqlite_file;
            check = "sqlite3 -csv " + sqlite_file + " ";
            separator = ',';
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            // Without a server the PostgreSQL tests are skipped and not failed; the sqlite ones
            // need no setting.
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            pg_connect = pg;
            database = "pg:" + pg_connect;
            // The options make psql print bare rows with a bar between the fields and no headings,
            // so its lines split like those of sqlite3.
            check = "psql \"" + pg_connect + "\" -qAtF'|' -c ";
            separator = '|';
        }
        // The process number keeps two runs on one server from dropping each other's tables.
        table = "groups_t" + std::to_string(getpid());
        sql("drop table if exists " + table);
        sql("create table " + table + " (id integer, name varchar(40), amount numeric(10,2), code char(6))");
        // The two databases differ in how they count to 10000; the rows are alike. Every eleventh
        // name and every thirteenth amount is null, and every seventh name ends in blanks unless
        // it is null. Row 7 is 7, "N7   ", 8.75, C2.
        const std::string rows =
            GetParam() == "sqlite"
                ? "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
                  "insert into " + table + " select i, case when i % 11 = 0 then null else 'N' || i || "
                  "case when i % 7 = 0 then '   ' else '' end end, case when i % 13 = 0 then null else i * 1.25 "
                  "end, 'C' || (i % 5) from n"
                : "insert into " + table + " select i, case when i % 11 = 0 then null else 'N' || i || "
                  "case when i % 7 = 0 then '   ' else '' end end, case when i % 13 = 0 then null else i * 1.25 "
                  "end, 'C' || (i % 5) from generate_series(1, 10000) i";
        EXPECT_EQ(sql(rows), "");
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        // The context keeps a pointer to the member lda, which TearDown has to take back before
        // the fixture goes away.
        c->common->connection = &lda;
        icgc_set_flags(c->common, ICGC_CONNECTED);
        c->common->connection_identity = 1;
        char banner[256];
        upivsn(&lda, banner, sizeof banner);
        // The kind of database is worked out from the banner, which can be read only after the
        // logon.
        ickds_detect_db_kind(c->common, banner, nullptr);
        // The form supplies the list that from_query links its groups into.
        c->ifgc_cfm = &form;
    }
    void TearDown() override
    {
        if (!c) return;
        // The groups go first, then the engine's database state, and the logoff comes last, so
        // whatever a group still holds is given up while the connection exists.
        ifpfu_delete_groups(c, form.groups);
        form.groups = nullptr;
        ifkdb_free_state(c);
        // A logon that failed leaves no connection to end.
        if (lda.connection) {
            upirol(&lda);
            upilof(&lda);
        }
        c->common->connection = nullptr;
        // Dropped through the tool after the engine has logged off, when its session can no longer
        // hold a lock on the table.
        sql("drop table if exists " + table);
        sql("drop table if exists " + table + "_names");
    }
    // The statement stands between double quotes on a shell command line. Single quotes pass
    // unchanged, but a double quote, dollar sign or backtick would be taken by the shell.
    std::string sql(const std::string &text) { return shell(check + "\"" + text + "\""); }
    // Links the new group in front of the form's list, from which TearDown deletes it. A failure
    // is reported here and gives null, so the callers check before going on.
    icrg_group *from_query(const std::string &query)
    {
        icrg_group *g = nullptr;
        EXPECT_EQ(ifpfu_create_query_group(c, "G", 1, &g, query.c_str(), query.size()), 0) << query;
        if (g) g->next = form.groups, form.groups = g;
        return g;
    }
    std::string cell(icrg_group *g, int32_t column, int32_t row)
    {
        char buffer[128];
        EXPECT_EQ(icrg_get_cell(c->common, g, column, row, buffer, sizeof buffer), 0);
        return buffer;
    }
    forms_contexts f;
    forms_scratch scratch;
    pifgc c = nullptr;
    iffm form{};
    upi_logon_area lda{};
    std::string sqlite_file, check, pg_connect, table;
    char separator = ',';
};

TEST_P(Populate, AGroupHoldsWhatTheDatabaseToolPrintsRowByRow)
{
    const std::string query = "select id, name, amount, code from " + table + " order by id";
    icrg_group *g = from_query(query);
    ASSERT_NE(g, nullptr);
    // The columns are known from the query before any row is fetched; populating is a separate
    // call.
    ASSERT_EQ(g->icrg_col, 4);
    EXPECT_EQ(icrg_column_at(c->common, g, 2)->name, std::string("NAME"));
    EXPECT_EQ(icrg_column_at(c->common, g, 1)->datatype, ICRG_NUMBER);
    EXPECT_EQ(icrg_column_at(c->common, g, 2)->datatype, ICRG_CHAR);
    EXPECT_EQ(std::string(g->query), query) << "a group made from a query keeps it as given";
    int32_t error = -1;
    ASSERT_EQ(ifpfu_populate_group(c, g, &error), 0);
    EXPECT_EQ(error, 0);
    const std::vector<std::string> printed = lines(sql(query));
    ASSERT_EQ(printed.size(), 10000u);
    ASSERT_EQ(icrg_row_count(c->common, g), 10000) << "more rows than one fetch, all of them";
    // Both sides are ordered by id, so row r of the group has to equal printed line r - 1.
    for (int32_t row = 1; row <= 10000; ++row) {
        const std::vector<std::string> fields = split(printed[size_t(row - 1)], separator);
        ASSERT_EQ(fields.size(), 4u) << printed[size_t(row - 1)];
        ASSERT_EQ(cell(g, 1, row), fields[0]) << "in order";
        ASSERT_EQ(cell(g, 2, row), rtrim(fields[1])) << row;
        const std::string amount = cell(g, 3, row);
        // The tools print a null as an empty field. Other amounts are compared as numbers, because
        // the texts may differ: 2.5 and 2.50 are the same amount.
        if (fields[2].empty())
            ASSERT_EQ(amount, "") << "a null is a null cell";
        else
            ASSERT_DOUBLE_EQ(std::strtod(amount.c_str(), nullptr), std::strtod(fields[2].c_str(), nullptr)) << row;
        ASSERT_EQ(cell(g, 4, row), rtrim(fields[3]));
    }
    // Populating again keeps the parsed statement; a new text is parsed again.
    const char *parsed = g->query_state->cursor.record->text;
    ASSERT_EQ(ifpfu_populate_group(c, g, &error), 0);
    EXPECT_EQ(g->query_state->cursor.record->text, parsed) << "parsed once while the text stays";
    EXPECT_EQ(icrg_row_count(c->common, g), 10000);
    // The descending order makes the first row 30, which tells the new result apart from the first
    // rows of the old one.
    const std::string fewer = "select id, name, amount, code from " + table + " where id <= 30 order by id desc";
    ASSERT_EQ(ifpfu_populate_with_query(c, g, fewer.c_str(), fewer.size(), &error), 0);
    EXPECT_EQ(icrg_row_count(c->common, g), 30);
    EXPECT_EQ(cell(g, 1, 1), "30");
    const std::string none = "select id, name, amount, code from " + table + " where id < 0";
    // The rows of the previous query must not survive a query that finds nothing.
    EXPECT_EQ(ifpfu_populate_with_query(c, g, none.c_str(), none.size(), &error), ICRG_NO_ROWS);
    EXPECT_EQ(icrg_row_count(c->common, g), 0) << "no rows empties the group";
}

TEST_P(Populate, QueriesThatCannotFillAGroupAreRefused)
{
    icrg_group *g = from_query("select id, name from " + table + " where id = 1");
    ASSERT_NE(g, nullptr);
    int32_t error = 0;
    // The query itself is good, so the flag alone causes the refusal.
    g->flags |= ICRG_STATIC;
    EXPECT_EQ(ifpfu_populate_group(c, g, &error), ICRG_IS_STATIC);
    g->flags &= uint8_t(~ICRG_STATIC);
    const std::string into = "select id into :x from " + table;
    // Populating reports this text as a bad query, while creating a group from the same text
    // further down has its own status for it.
    EXPECT_EQ(ifpfu_populate_with_query(c, g, "select id into :x", 17, &error), ICRG_BAD_QUERY);
    icrg_group *empty = nullptr;
    // Made without a query and not linked into the form's list, so the test deletes it itself.
    EXPECT_EQ(icrg_create(c->common, "E", 1, &empty), 0);
    EXPECT_EQ(ifpfu_populate_group(c, empty, &error), ICRG_NO_QUERY);
    ifpfu_delete_group(c, empty, 0);
    icrg_group *bad = nullptr;
    EXPECT_EQ(ifpfu_create_query_group(c, "B", 1, &bad, "select id into :x", 17), ICRG_SELECT_INTO);
    EXPECT_EQ(bad, nullptr);
    // The text is well formed but the table does not exist, so it is the database that refuses it.
    EXPECT_EQ(ifpfu_create_query_group(c, "B", 1, &bad, "select nothing from nowhere_at_all", 34), ICRG_BAD_QUERY);
    EXPECT_EQ(bad, nullptr) << "a failed creation leaves no group";
    // Two expressions under one alias: the second column is renamed.
    icrg_group *twice = from_query("select id as k, code as k from " + table + " where id < 3");
    ASSERT_NE(twice, nullptr);
    ASSERT_EQ(twice->icrg_col, 2);
    EXPECT_EQ(icrg_column_at(c->common, twice, 2)->name, std::string("ICRGGQ_0"));
}

// A list's automatic reduction against the database: the rows of the reduced query are the
// names Python finds starting with the criterion in any letter case, in the query's order, and
// the group keeps its defined query afterwards.
TEST_P(Populate, AListReducedByACriterionHoldsTheMatchingRows)
{
    const std::string names = table + "_names";
    sql("drop table if exists " + names);
    sql("create table " + names + " (id integer, name varchar(20))");
    // Mixed case tests the folding, the apostrophes test the quoting of the criterion, and "xab"
    // and "1b2" hold a criterion's letters without starting with them.
    const std::vector<std::string> all = {"abc", "ABD", "Abe", "aBf", "xab", "a'b", "A'C", "12x", "123", "1b2", "zz", "b"};
    std::string insert = "insert into " + names + " values ";
    for (size_t i = 0; i < all.size(); ++i) {
        std::string quoted;
        // An apostrophe is doubled for SQL, so a'b is written as 'a''b'.
        for (char ch : all[i]) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        insert += (i ? ", (" : "(") + std::to_string(i + 1) + ", '" + quoted + "')";
    }
    EXPECT_EQ(sql(insert), "");
    const std::string query = "select name from " + names + " where id > 0 order by name";
    icrg_group *g = from_query(query);
    ASSERT_NE(g, nullptr);
    // The same group serves each criterion in turn, from several matches down to none for "q", so
    // a query left reduced would spoil the next round.
    for (const std::string criterion : {"ab", "a", "12", "a'", "AB", "q"}) {
        int32_t error = 0;
        const int32_t status = iweil_reduce_query(c, g, 1, criterion.c_str(), criterion.size(), &error);
        // Several outcomes are accepted, because the number of matches differs by criterion; the
        // comparison of rows below is the real test.
        ASSERT_TRUE(status == 0 || status == 100 || status == 112 || status == 113) << criterion << " " << status;
        std::vector<std::string> got;
        for (int32_t row = 1; row <= icrg_row_count(c->common, g); ++row) got.push_back(cell(g, 1, row));
        std::string script = "import sys\nnames = " ;
        script += "[";
        for (const std::string &n : all) {
            // Python wants the apostrophe behind a backslash, unlike SQL above.
            std::string escaped;
            for (char ch : n) escaped += ch == '\'' ? std::string("\\'") : std::string(1, ch);
            script += "'" + escaped + "',";
        }
        // Sorting by code point puts capitals first: "ab" gives ABD, Abe, aBf, abc, and "12" gives
        // 123 before 12x.
        script += "]\nc = sys.argv[1]\nprint('\\n'.join(sorted(n for n in names if n.upper().startswith(c.upper()))))";
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete on disk before Python reads it.
        std::ofstream(scratch.path("lov.py")) << script;
        const std::vector<std::string> expected = lines(shell("LC_ALL=C python3 " + scratch.path("lov.py") + " \"" +
                                                              criterion + "\""));
        // Both databases sort these names byte-wise under the C collation the tests use.
        EXPECT_EQ(got, expected) << criterion;
        // The reduction works on the group's own query for a while, so the text must be back after
        // each criterion, including one without matches.
        EXPECT_EQ(std::string(g->query), query) << "the defined query comes back";
    }
}

// The parameter is compared with "sqlite" in SetUp, and any other value takes the PostgreSQL way.
INSTANTIATE_TEST_SUITE_P(Databases, Populate, ::testing::Values("sqlite", "postgresql"));

}  // namespace
