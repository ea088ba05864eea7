// The table: cells filled from a real database and walked back out byte for byte, row
// operations checked against the same statements run by SQLite, the storage that keeps rows
// past a shrink, column fitting, paging, the scroll bar, typing, and the resource form.
#include <fstream>
#include <sstream>
#include <string>

#include "control_fixture.h"
#include "run_command.h"
#include "table_internal.h"
#include "temporary_folder.h"
#include "win.h"

namespace {

using grid = std::vector<std::vector<std::string>>;

// sqlite3 -csv output: quoted fields unquoted, doubled quotes halved.
grid parse_csv(const std::string &text)
{
    // A row is stored when its newline arrives, so the text has to end with one; a last line
    // without it would not be returned. The input `1,"a ""b""",` and a newline gives one row of
    // three fields: 1, a "b", and an empty one.
    grid rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            // The pair of quotes is tested before the single one. Only by looking one byte ahead
            // can a doubled quote, which stays inside the field, be told from the quote that
            // closes it.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            // Quoting only changes state, so a comma or newline met before the closing quote is
            // kept as data instead of ending the field or the row.
            quoted = any = true;
        } else if (ch == ',') {
            row.push_back(field);
            field.clear();
        } else if (ch == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
        } else {
            field += ch;
            any = true;
        }
    }
    return rows;
}

// A field as sqlite3 -csv writes it: quoted when empty or holding a blank, a quote, a comma, an
// apostrophe, a control byte or a byte above 0x7E.
std::string csv_field(const std::string &s)
{
    // The rule covers the whole field: one byte that needs quoting quotes all of it. `CLERK` comes
    // out unchanged, `Zoë Ray` in quotes, and an empty string as two quotes.
    bool quote = s.empty();
    for (unsigned char ch : s)
        quote |= ch <= 0x20 || ch >= 0x7F || ch == '"' || ch == ',' || ch == '\'';
    if (!quote)
        return s;
    std::string out = "\"";
    // Doubles each inner quote, the inverse of what parse_csv does, so `a"b` becomes `"a""b"`.
    for (char ch : s)
        out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

// Fixture for one table in the content view. The tests drive it through the public calls and
// compare the results with the table's internal state, which state() exposes.
class Table : public ControlFixture {
protected:
    ui_font *font = nullptr;
    // Line spacing of the test font, read in SetUp. The expected heights are derived from it, so
    // the tests do not depend on a fixed pixel size for the font.
    int16_t line = 0;
    ui_view *table = nullptr;

    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_EQ(uctbsu(ctx), 0);
        ui_font_request request{};
        request.mask = 0x2 | 0x4;
        request.face = text("Liberation Sans");
        request.size = 1000;
        font = uifnlk(ctx, &request);
        ASSERT_NE(font, nullptr);
        ui_font_metrics m{};
        m.mask = 0x40;
        ASSERT_EQ(uifngm(ctx, font, &m), 0);
        line = m.line_spacing;
    }

    // Direct access to the table's own record. Reading through it commits nothing, unlike
    // uctbgcel, which first moves typed text into the cell; the typing test relies on that
    // difference.
    uctb_table *state() { return static_cast<uctb_table *>(uivrgi(table)); }
    // Height of one row with its spacing. A view of header() + n * row_height() - 1 shows exactly
    // n rows; with a line of 15, five rows need 18 + 90 - 1 = 107 pixels.
    int row_height() const { return line + 3; }
    int header() const { return line + 3; }

    // Columns by title and given width (0 the default); editable unless listed in fixed.
    ui_view *make(const std::vector<std::pair<const char *, uint16_t>> &columns, int width, int height,
                  std::vector<int> fixed = {}, bool fit = true)
    {
        // The column array is sized once and its address goes into the attributes, so it has to
        // stay alive and unmoved until uctbc returns.
        std::vector<uctb_column> d(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            d[c].mask = 0x1 | 0x2 | 0x8;
            d[c].width = columns[c].second;
            d[c].title = text(columns[c].first);
            d[c].editable = std::find(fixed.begin(), fixed.end(), int(c)) == fixed.end();
        }
        uctb_attrs a{};
        a.mask = 0x1 | 0x4;
        a.column_count = uint32_t(d.size());
        a.columns = d.data();
        a.fitcols = fit;
        ui_view_attrs v = owned();
        v.mask |= 0x20000;
        v.font = font;
        // A width of 0 leaves the inner size out of the view attributes altogether, so the table
        // has to ask for a size itself; the unsized-table test depends on this.
        if (width) {
            v.mask |= 0x8;
            v.inner_width = uint16_t(width);
            v.inner_height = uint16_t(height);
        }
        table = uctbc(ctx, content(), &v, &a);
        EXPECT_NE(table, nullptr);
        if (table)
            uivwmp(ctx, table);
        drain();
        return table;
    }

    // Sets the rows; an entry "\x01" stands for a null text (the table keeps its cell).
    int32_t set_rows(const grid &rows)
    {
        // The cell strings point straight into the caller's rows, which must therefore outlive the
        // call. The outer vector gets its full size here, so the row addresses collected below
        // stay valid.
        std::vector<std::vector<ui_string>> cells(rows.size());
        std::vector<ui_string *> pointers;
        for (size_t r = 0; r < rows.size(); ++r) {
            for (const std::string &s : rows[r])
                cells[r].push_back(s == "\x01" ? ui_string{nullptr, 0, 0}
                                               : ui_string{const_cast<char *>(s.c_str()), int32_t(s.size()), 0});
            // Taken only once the row is filled, because push_back may move a vector's storage and
            // would leave an earlier pointer dangling.
            pointers.push_back(cells[r].data());
        }
        uctb_attrs a{};
        a.mask = 0x2;
        a.row_count = uint32_t(rows.size());
        // With no rows there is no rows[0] to measure, so the table's own column count is passed.
        // Otherwise the first row sets the count, and the other rows must be at least as long.
        a.column_count = rows.empty() ? state()->column_count : uint32_t(rows[0].size());
        a.cells = pointers.data();
        return uctbs(ctx, table, &a);
    }

    std::string cell(uint32_t row, uint32_t column)
    {
        // The get hands over a string the caller has to clear, so the bytes are copied out by
        // length first. A null text reads as an empty string.
        ui_string s{};
        EXPECT_EQ(uctbgcel(ctx, table, row, column, &s), 0);
        std::string out(s.text ? s.text : "", size_t(s.length));
        ucstrclear(ctx, &s);
        return out;
    }

    std::vector<std::string> column_of(uint32_t column)
    {
        // Goes up to the current row count, so after a shrink the rows still kept in storage are
        // left out.
        std::vector<std::string> out;
        for (uint32_t r = 0; r < state()->row_count; ++r)
            out.push_back(cell(r, column));
        return out;
    }

    // The cells as sqlite3 -csv would print them, read a screen at a time: each row as the
    // paging brings the edit fields onto it, the rest of the screen above it from the cells.
    std::string walk_csv()
    {
        std::string out;
        // Pages up until the first row is on top, whatever position the test left behind. The call
        // inside the loop condition makes the move before top_row is looked at.
        uctbmps(ctx, table);
        while (uctbmps(ctx, table), state()->top_row != 0) {
        }
        const uint32_t rows = state()->row_count;
        // First row not yet printed. Since it never goes back, a last screen that overlaps the one
        // before it prints no row twice.
        uint32_t next = 0;
        for (;;) {
            // The last screen may hold fewer rows than fit, so the end is capped. With 12 rows and
            // 5 visible, a top row of 10 gives 12, not 15.
            const uint32_t upto = std::min<uint32_t>(rows, uint32_t(state()->top_row + state()->visible_rows));
            for (; next < upto; ++next)
                for (uint32_t c = 0; c < state()->column_count; ++c)
                    out += csv_field(cell(next, c)) + (c + 1 < state()->column_count ? "," : "\n");
            // Paging reports no end of its own here; a top row that did not move after uctbmns
            // means the last screen has been printed.
            const int32_t before = state()->top_row;
            uctbmns(ctx, table);
            if (state()->top_row == before)
                break;
        }
        // Prints whatever rows the paging never brought into view, so the result always holds the
        // whole table. It has nothing to do when the last screen reached the last row.
        for (; next < rows; ++next)
            for (uint32_t c = 0; c < state()->column_count; ++c)
                out += csv_field(cell(next, c)) + (c + 1 < state()->column_count ? "," : "\n");
        return out;
    }

    // Moves one row at a time through the same calls a user's steps would need, so scrolling and
    // commits happen on the way. The row must exist: the loops end only when the current row
    // reaches it.
    void go_to(int32_t row)
    {
        while (state()->current_row > row)
            uctbmpr(ctx, table);
        while (state()->current_row < row)
            uctbmnr(ctx, table);
        ASSERT_EQ(state()->current_row, row);
    }

    void set_cell(uint32_t row, uint32_t column, const char *value)
    {
        ui_string s = text(value);
        ASSERT_EQ(uctbscel(ctx, table, row, column, &s), 0);
    }
};

// SQLite serves as the reference twice: first for cells stored and read back unchanged, then for
// row operations, whose result must equal that of the matching SQL on a copy of the database.
TEST_F(Table, CellsFromARealDatabaseWalkBackOutByteForByteAndFollowTheSameRowChanges)
{
    TemporaryFolder folder("tablesql");
    const std::string db = folder.file("demo.db"), copy = folder.file("copy.db");
    int status = 0;
    run_command("sqlite3 " + db + " < " + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql", &status);
    ASSERT_EQ(status, 0);
    // The order by clause makes a row's index in the table the same as its place in the query's
    // output, before and after the changes.
    const std::string query = "\"select emp_id, name, job, dept_id, salary from emp order by emp_id\"";
    const std::string expected = run_command("sqlite3 -csv " + db + " " + query, &status);
    ASSERT_EQ(status, 0);
    const grid rows = parse_csv(expected);
    // At least 120 rows over a screen of 10 make the walk cross many pages, not just the first and
    // the last.
    ASSERT_GE(rows.size(), 120u);
    ASSERT_EQ(rows[0].size(), 5u);

    make({{"emp_id", 0}, {"name", 0}, {"job", 0}, {"dept_id", 0}, {"salary", 0}}, 500, header() + 10 * row_height() - 1);
    ASSERT_EQ(set_rows(rows), 0);
    EXPECT_EQ(state()->visible_rows, 10);
    const std::string walked = walk_csv();
    {
        // Each stream is a temporary that ends with its statement, so both files are flushed and
        // closed before diff opens them. Binary mode keeps the newlines as they are.
        std::ofstream(folder.file("walked.csv"), std::ios::binary) << walked;
        std::ofstream(folder.file("expected.csv"), std::ios::binary) << expected;
    }
    // Comparing files makes diff print the lines that differ; its exit status is 0 only when there
    // are none.
    run_command("diff " + folder.file("expected.csv") + " " + folder.file("walked.csv"), &status);
    EXPECT_EQ(status, 0) << "the walk differs from sqlite3's output";

    // The same changes on the table and in SQL on a copy: delete the 4th and 5th employees,
    // duplicate the 3rd into the 4th's place under the 4th's number, insert a new 5th.
    run_command("cp " + db + " " + copy, &status);
    ASSERT_EQ(status, 0);
    const std::string id3 = rows[2][0], id4 = rows[3][0], id5 = rows[4][0];
    // Index 3 is the 4th employee. Deleting it moves the 5th up to index 3, which stays current,
    // so the second delete takes that one without another move.
    go_to(3);
    ASSERT_EQ(uctbrdel(ctx, table), 0);
    ASSERT_EQ(uctbrdel(ctx, table), 0);
    // The copy of row 2 lands at index 3 and becomes the current row. It still carries the 3rd
    // employee's number until the cell is set below.
    go_to(2);
    ASSERT_EQ(uctbrdup(ctx, table), 0);
    EXPECT_EQ(state()->current_row, 3);
    set_cell(3, 0, id4.c_str());
    set_cell(3, 1, "COPY");
    // After the duplicate, index 4 holds the former 6th employee. The insert puts an empty row
    // there and pushes that one down, which keeps the numbers ascending as the query returns them.
    go_to(4);
    ASSERT_EQ(uctbrins(ctx, table), 0);
    // SQLite prints the 1000.50 of the statement below as 1000.5, so the cell has to hold the
    // shorter form for the texts to match.
    const char *fresh[5] = {id5.c_str(), "Zoë Ray", "CLERK", "20", "1000.5"};
    for (uint32_t c = 0; c < 5; ++c)
        set_cell(4, c, fresh[c]);
    // The delete comes first, so that both numbers are free again when the inserts use them. The
    // bonus is filled in although the query leaves it out, because an insert without a column list
    // needs every column.
    const std::string sql = "delete from emp where emp_id in (" + id4 + ", " + id5 + ");"
                            "insert into emp select " + id4 + ", 'COPY', job, dept_id, salary, bonus from emp where emp_id = " + id3 + ";"
                            "insert into emp values (" + id5 + ", 'Zoë Ray', 'CLERK', 20, 1000.50, null);";
    run_command("sqlite3 " + copy + " \"" + sql + "\"", &status);
    ASSERT_EQ(status, 0);
    const std::string changed = run_command("sqlite3 -csv " + copy + " " + query, &status);
    ASSERT_EQ(status, 0);
    // Makes sure the SQL did change something; otherwise the next comparison could pass with both
    // sides untouched.
    EXPECT_NE(changed, expected);
    EXPECT_EQ(walk_csv(), changed);
    // Two rows deleted, one duplicated and one inserted leave the count where it began.
    EXPECT_EQ(state()->row_count, rows.size());
}

// A null text means "leave this cell alone". The second half checks that this also holds for rows
// that were cut off and then brought back.
TEST_F(Table, NullCellTextsKeepWhatTheCellsHeldAlsoPastAShrink)
{
    make({{"a", 40}, {"b", 40}}, 200, 200);
    ASSERT_EQ(set_rows({{"0a", "0b"}, {"1a", "1b"}, {"2a", "2b"}}), 0);
    ASSERT_EQ(set_rows({{"x", "y"}, {"\x01", "\x01"}, {"z", "\x01"}}), 0);
    EXPECT_EQ(column_of(0), (std::vector<std::string>{"x", "1a", "z"}));
    EXPECT_EQ(column_of(1), (std::vector<std::string>{"y", "1b", "2b"}));

    ASSERT_EQ(set_rows({{"r0", "s0"}, {"r1", "s1"}, {"r2", "s2"}, {"r3", "s3"}, {"r4", "s4"}}), 0);
    // Shrinks from five rows to two without giving any new text. Rows 2 to 4 disappear from the
    // count but keep their storage.
    ASSERT_EQ(set_rows({{"\x01", "\x01"}, {"\x01", "\x01"}}), 0);
    EXPECT_EQ(column_of(0), (std::vector<std::string>{"r0", "r1"}));
    // Growing back with nulls only can show s2, s3 and s4 again just if the shrink kept them, and
    // the capacity of 5 shows that the storage was reused rather than enlarged.
    const grid nulls(5, {"\x01", "\x01"});
    ASSERT_EQ(set_rows(nulls), 0);
    EXPECT_EQ(column_of(1), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4"}));
    EXPECT_EQ(state()->row_capacity, 5u);
}

// Each refused call must leave the table as it was, so the checks look at the state after the
// refusal as well as at the status.
TEST_F(Table, OutOfRangeCallsChangedColumnsAndFixedColumnsAreRefused)
{
    // Column 1 is fixed. One column that cannot be edited is enough for the three row operations
    // below to be refused.
    make({{"a", 40}, {"b", 40}}, 200, 200, {1});
    ASSERT_EQ(set_rows({{"a", "b"}}), 0);
    ui_string s{};
    // One row and two columns make 0 the last valid row and 1 the last valid column, so row 1 and
    // column 2 are the first values outside.
    EXPECT_EQ(uctbgcel(ctx, table, 1, 0, &s), 17);
    EXPECT_EQ(uctbgcel(ctx, table, 0, 2, &s), 17);
    EXPECT_EQ(uctbscel(ctx, table, 1, 0, &s), 17);
    ui_string row[2]{};
    EXPECT_EQ(uctbgrow(ctx, table, 1, row), 17);
    EXPECT_EQ(uctbrins(ctx, table), 1);
    EXPECT_EQ(uctbrdel(ctx, table), 1);
    EXPECT_EQ(uctbrdup(ctx, table), 1);
    EXPECT_EQ(state()->row_count, 1u);

    uctb_column one{};
    uctb_attrs a{};
    // One valid request for no rows and no fitting is combined with a changed column count. The
    // refusal has to cover all of it: the row and the fitting remain.
    a.mask = 0x1 | 0x2 | 0x4;
    a.column_count = 1;
    a.columns = &one;
    a.row_count = 0;
    a.fitcols = 0;
    EXPECT_EQ(uctbs(ctx, table, &a), 4);
    EXPECT_EQ(state()->row_count, 1u);
    EXPECT_EQ(state()->fitcols, 1);

    uctb_attrs none{};
    none.mask = 0x1;
    EXPECT_EQ(uctbc(ctx, content(), nullptr, &none), nullptr);
}

// Follows the current row through an empty table, and checks that an operation with nothing to
// work on returns 0 but tells the owner nothing.
TEST_F(Table, RowOperationsOnAnEmptyTableAndTheirEvents)
{
    make({{"a", 40}, {"b", 40}}, 200, 200);
    // made without rows: nothing to delete or duplicate at row 0
    EXPECT_EQ(uctbrdel(ctx, table), 0);
    EXPECT_EQ(uctbrdup(ctx, table), 0);
    EXPECT_TRUE(heard_of(UCTB_ROW_DELETED).empty());
    ASSERT_EQ(uctbrins(ctx, table), 0);
    EXPECT_EQ(state()->row_count, 1u);
    ASSERT_EQ(heard_of(UCTB_ROW_INSERTED).size(), 1u);
    EXPECT_EQ(heard_of(UCTB_ROW_INSERTED)[0].words[0], 0u);
    set_cell(0, 1, "kept");
    ASSERT_EQ(uctbrdup(ctx, table), 0);
    EXPECT_EQ(column_of(1), (std::vector<std::string>{"kept", "kept"}));
    // The event names the row that was duplicated, 0, not the place of its copy, 1.
    EXPECT_EQ(heard_of(UCTB_ROW_DUPLICATED).at(0).words[0], 0u);
    // The duplicate made its copy current, so the test goes back to row 0; the two deletes then
    // empty the table, and the current row becomes -1.
    go_to(0);
    ASSERT_EQ(uctbrdel(ctx, table), 0);
    ASSERT_EQ(uctbrdel(ctx, table), 0);
    EXPECT_EQ(state()->current_row, -1);
    EXPECT_EQ(heard_of(UCTB_ROW_DELETED).size(), 2u);
    EXPECT_EQ(uctbrdel(ctx, table), 0) << "current row -1";
    EXPECT_EQ(heard_of(UCTB_ROW_DELETED).size(), 2u);
    // An insert must also work from a current row of -1: the new row becomes row 0 and current.
    ASSERT_EQ(uctbrins(ctx, table), 0);
    EXPECT_EQ(state()->current_row, 0);
}

// The given widths add up to 160 and 161 pixels are available. The one left over goes to the first
// column, which gives 81, 40 and 40.
TEST_F(Table, ColumnsFitTheWidthWithTheRemainderOnTheFirst)
{
    // avail = 181 - 2 separators - 3 columns x 2 margins of 3 = 161
    make({{"a", 80}, {"b", 40}, {"c", 40}}, 181, 100);
    uctb_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uctbg(ctx, table, &a), 0);
    ASSERT_EQ(a.column_count, 3u);
    EXPECT_EQ(a.columns[0].width, 81);
    EXPECT_EQ(a.columns[1].width, 40);
    EXPECT_EQ(a.columns[2].width, 40);
    // Releases the copies uctbg made; the attributes own their columns until then.
    uctbf(ctx, &a);

    // Turning the fitting off brings back the given 80, so the table has to remember the given
    // width beside the fitted one.
    uctb_attrs off{};
    off.mask = 0x4;
    off.fitcols = 0;
    ASSERT_EQ(uctbs(ctx, table, &off), 0);
    EXPECT_EQ(state()->columns[0].width, 80);
}

// Twenty rows on a screen of five. Paging down puts the current row on the last row of the new
// screen, paging up on the first.
TEST_F(Table, PagingByScreensAndTheVerticalBar)
{
    make({{"n", 40}}, 100, header() + 5 * row_height() - 1);
    grid rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back({std::to_string(i)});
    ASSERT_EQ(set_rows(rows), 0);
    ASSERT_EQ(state()->visible_rows, 5);
    uctbmns(ctx, table);
    EXPECT_EQ(state()->top_row, 5);
    EXPECT_EQ(state()->current_row, 9);
    // The top row goes from 5 to 10 to 15, where rows 15 to 19 fill the screen. One more page
    // changes nothing.
    uctbmns(ctx, table);
    uctbmns(ctx, table);
    EXPECT_EQ(state()->top_row, 15);
    EXPECT_EQ(state()->current_row, 19);
    uctbmns(ctx, table);
    EXPECT_EQ(state()->top_row, 15);
    EXPECT_EQ(state()->current_row, 19);
    go_to(0);
    // Stepping down scrolls only as far as needed: row 6 becomes the last of five visible rows, so
    // the top row is 6 - 5 + 1 = 2. A page up from there stops at 0 instead of going to -3.
    go_to(6);
    EXPECT_EQ(state()->top_row, 2);
    uctbmps(ctx, table);
    EXPECT_EQ(state()->top_row, 0);
    EXPECT_EQ(state()->current_row, 0);

    // the keys of the cell area page and step
    win_window *area = static_cast<win_window *>(ui0mgvh(ctx, state()->area));
    ASSERT_NE(area, nullptr);
    // Key input goes to the focused view, so the cell area needs the focus before the first key.
    uifst(ctx, state()->area);
    drain();
    // Draining inside the loop lets each key work on the position the one before it left. The top
    // row goes 5, 6, 1, 6 and stays at 6, because row 9 is already visible after the last step.
    for (uint32_t key : {34u, 40u, 33u, 34u, 38u}) {
        win_key_input(WIN_KEYDOWN, key, 0);
        win_key_input(WIN_KEYUP, key, 0);
        drain();
    }
    // Page Down to 9, Down to 10, Page Up to the screen from 1, Page Down to 10, Up to 9
    EXPECT_EQ(state()->current_row, 9);
    EXPECT_EQ(state()->top_row, 6);
}

// With three rows on a screen of ten the bar's maximum is the 10 visible rows, not the 3 present,
// so there is nothing to scroll and the bar is disabled.
TEST_F(Table, AFewRowsInATallAreaLeaveTheBarDisabledAtTheVisibleRows)
{
    make({{"n", 40}}, 100, header() + 10 * row_height() - 1);
    ASSERT_EQ(set_rows({{"a"}, {"b"}, {"c"}}), 0);
    ui_view_attrs va{};
    ui_scrollbar_attrs sa{};
    sa.mask = 0x80;
    sa.scrollee = table;
    ui_view *bar = uisbc(ctx, content(), &va, &sa);
    ASSERT_NE(bar, nullptr);
    // The bar names the table as its scrollee, and the table has it on record once the events have
    // been handled.
    drain();
    ASSERT_EQ(state()->vertical_bar, bar);
    ui_scrollbar_attrs g{};
    g.mask = 0x1 | 0x4;
    ASSERT_EQ(uisbg(ctx, bar, &g), 0);
    EXPECT_EQ(g.maximum, 10);
    EXPECT_EQ(g.thumbvalue, 0);
    ui_view_attrs enabled{};
    enabled.mask = 0x1000;
    uivwg(ctx, bar, &enabled);
    EXPECT_EQ(enabled.enabled, 0);
    EXPECT_EQ(state()->top_row, 0);
}

// The owner hears of a change while it is still only in the edit field. The cell itself changes at
// the next commit, and reading a cell is one.
TEST_F(Table, TypingIsToldAtOnceAndReachesTheCellAtTheNextCommit)
{
    make({{"a", 60}, {"b", 60}}, 200, 200);
    ASSERT_EQ(set_rows({{"one", "two"}, {"three", "four"}}), 0);
    ui_view *field = state()->columns[1].field;
    uifst(ctx, field);
    drain();
    // Drops what creation, filling and the focus change have told, so that only the key press can
    // be the source of the event found below.
    events.clear();
    win_key_input(WIN_KEYDOWN, 'X', 'x');
    win_key_input(WIN_KEYUP, 'X', 0);
    drain();
    auto heard = heard_of(UCTB_CELL_CHANGED);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().words[0], 0u);
    EXPECT_EQ(heard.back().words[1], 1u);
    // Has to come before the first cell() call, which commits and would hide the state in between.
    EXPECT_EQ(std::string(state()->rows[0][1].text), "two") << "not before the commit";
    EXPECT_NE(cell(0, 1), "two") << "the get commits";
    EXPECT_EQ(std::string(state()->rows[0][1].text), cell(0, 1));

    // a replaced cell of the current row shows in its field, cursor at the end
    events.clear();
    set_cell(0, 0, "new");
    ui_field_attrs f{};
    f.mask = 0x20 | 0x4;
    ASSERT_EQ(uifig(ctx, state()->columns[0].field, &f), 0);
    EXPECT_EQ(std::string(f.value.text, size_t(f.value.length)), "new");
    // Three is the length of "new": the cursor stands behind the last character.
    EXPECT_EQ(f.cursorpos, 3);
    uifif(ctx, &f);
    ASSERT_EQ(heard_of(UCTB_CELL_CHANGED).size(), 1u);
    EXPECT_EQ(heard_of(UCTB_CELL_CHANGED)[0].words[0], 0u);
    EXPECT_EQ(heard_of(UCTB_CELL_CHANGED)[0].words[1], 0u);
}

TEST_F(Table, AClickBelowTheLastRowMovesToTheLastRowAndItsColumn)
{
    // Fitting is off so that both columns keep 60 pixels and the click position can be worked out
    // by hand.
    make({{"a", 60}, {"b", 60}}, 200, 200, {}, false);
    ASSERT_EQ(set_rows({{"1", "2"}, {"3", "4"}, {"5", "6"}}), 0);
    win_window *area = static_cast<win_window *>(ui0mgvh(ctx, state()->area));
    ASSERT_NE(area, nullptr);
    // A column's pitch is 60 + 6 + 1 = 67, so the second one covers 67 to 133 and x = 80 falls
    // inside it. The y of 150 is below the last row as long as three rows take less than that.
    const int x = 3 + 60 + 6 + 1 + 10;   // inside the second column's pitch
    win_mouse_input(area, WIN_LBUTTONDOWN, x, 150);
    win_mouse_input(area, WIN_LBUTTONUP, x, 150);
    drain();
    EXPECT_EQ(state()->current_row, 2);
    EXPECT_EQ(state()->current_column, 1);
}

TEST_F(Table, AnUnsizedTableAsksForItsColumnsAndFiveRows)
{
    make({{"abc", 0}, {"", 20}}, 0, 0);
    ui_size_request q{};
    ASSERT_EQ(uivwgr(ctx, table, &q), 0);
    // the toolkit answers in outer sizes: the table's border of 1 on each side is added
    const int widest = state()->widest;
    // The column without a width gets the widest character times the three letters of its title;
    // the other keeps its 20. Each adds 6 for margins, then come one separator and the border.
    EXPECT_EQ(q.answer[2], 3 * widest + 6 + 1 + 20 + 6 + 2);
    EXPECT_EQ(q.answer[1], 5 * row_height() - 1 + header() + 2);
    // The inner height is the same sum without the 2 pixels of border, which shows that the view
    // took the size it asked for.
    EXPECT_EQ(inner(table).second, 5 * row_height() - 1 + header());
}

// Takes the same table through three forms: a resource in memory, a view tree in a file on disk,
// and resources whose counts no longer match their contents.
TEST_F(Table, SettingsAndCellsGoThroughAResourceAndBack)
{
    ASSERT_EQ(uctbreg(ctx), 0);
    make({{"name", 50}, {"pay", 30}}, 120, 120, {}, true);
    ASSERT_EQ(set_rows({{"Ann", "10"}, {"", "20"}}), 0);
    const int fitted = state()->columns[0].width;
    // If the fitted width were still 50, the comparison after loading could not tell a fitted
    // width from the given one.
    ASSERT_NE(fitted, 50);
    ASSERT_EQ(remukss(ctx, 3), 0);   // stored in another unit, read back in pixels
    ASSERT_EQ(uctbrsv(ctx, table, root, "t"), 0);
    ASSERT_EQ(remukss(ctx, 0), 0);
    uint16_t rows = 0;
    ASSERT_EQ(remnguw(ctx, root, "t.attrs.numrows", &rows), 0);
    EXPECT_EQ(rows, 2);

    ui_view *loaded = nullptr;
    ASSERT_EQ(uctbrlv(ctx, &loaded, content(), root, "t"), 0);
    ASSERT_NE(loaded, nullptr);
    uctb_attrs a{};
    a.mask = 0x1 | 0x2 | 0x4;
    ASSERT_EQ(uctbg(ctx, loaded, &a), 0);
    ASSERT_EQ(a.column_count, 2u);
    EXPECT_EQ(std::string(a.columns[0].title.text), "name");
    // One pixel of tolerance, since the width went through another unit and back and may have been
    // rounded.
    EXPECT_NEAR(a.columns[0].width, fitted, 1);
    EXPECT_EQ(a.fitcols, 1);
    ASSERT_EQ(a.row_count, 2u);
    EXPECT_EQ(std::string(a.cells[0][0].text), "Ann");
    // An empty text has to come back as an empty cell, without disturbing its neighbour.
    EXPECT_EQ(a.cells[1][0].length, 0);
    EXPECT_EQ(std::string(a.cells[1][1].text), "20");
    uctbf(ctx, &a);

    // through a resource file on disk and back, as a view of a view tree
    TemporaryFolder folder("table");
    const std::string path = folder.file("table.res");
    ASSERT_EQ(remuvsv(ctx, loaded, root, "tree"), 0);
    rem_file_request create{0x01, path.c_str(), 0, nullptr, nullptr, 0};
    rem_resource_file *file = remfcr(ctx, &create);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(remrcr(ctx, file, "table", "view"), 0);
    ASSERT_EQ(remrsc(ctx, file, "table", "view", root, "tree"), 0);
    // The file is committed and closed before it is opened again, so the second half reads what
    // was written to disk.
    ASSERT_EQ(remfco(ctx, file), 0);
    remfcl(ctx, file);
    rem_file_request reopen{0x03, path.c_str(), 0, nullptr, nullptr, 0};
    file = remfop(ctx, &reopen);
    ASSERT_NE(file, nullptr);
    // Read back under a new name, so the "tree" still held in memory cannot stand in for the
    // file's contents.
    ASSERT_EQ(remrgc(ctx, file, "table", "view", root, "back"), 0);
    remfcl(ctx, file);
    ui_view *reloaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &reloaded, content(), root, "back"), 0);
    // The class is checked before the next line casts the view's record to a table.
    ASSERT_EQ(uivwgc(ctx, reloaded), uctbvc(ctx));
    EXPECT_EQ(std::string(static_cast<uctb_table *>(uivrgi(reloaded))->rows[0][0].text), "Ann");

    // a row count past the cells a file holds makes no empty rows beyond them
    ASSERT_TRUE(remnsuw(ctx, root, "t.attrs.numrows", 60000));
    // 60000 is only what the resource claims; the two rows of cells it holds decide the result.
    uctb_attrs big{};
    ASSERT_EQ(uctbrla(ctx, nullptr, &big, root, "t"), 0);
    EXPECT_EQ(big.row_count, 2u);
    uctbf(ctx, &big);

    // fewer column items than "numcols" give fewer columns
    ASSERT_TRUE(remnsuw(ctx, root, "t.attrs.numcols", 3));
    uctb_attrs r{};
    ASSERT_EQ(uctbrla(ctx, nullptr, &r, root, "t"), 0);
    EXPECT_EQ(r.column_count, 2u);
    uctbf(ctx, &r);
    EXPECT_EQ(uctbrla(ctx, nullptr, &r, root, "missing"), 1);
}

// The application allocator, refusing from a chosen allocation on.
struct refusing_allocator {
    static inline ui_application_attrs original{};
    static inline long countdown = -1;   // allocations left before the refusals; -1 never
    static void *alloc(void *user, size_t size)
    {
        // At 0 the count stays at 0, so every later request is refused too. A countdown of 2 lets
        // two allocations through and refuses from the third on.
        if (countdown == 0)
            return nullptr;
        if (countdown > 0)
            --countdown;
        return original.alloc(user, size);
    }
};

// Repeats one load with one more allocation allowed each time, so the refusal moves through every
// step of the load until it succeeds.
TEST_F(Table, ALoadThatRunsOutOfMemoryFailsWith13AndFreesWhatItMade)
{
    make({{"name", 50}, {"pay", 30}}, 120, 120);
    ASSERT_EQ(set_rows({{"Ann", "10"}, {"Bob", "20"}, {"Cy", "30"}}), 0);
    ASSERT_EQ(uctbrsv(ctx, table, root, "t"), 0);
    refusing_allocator::original.mask = 0x20;
    // Has to be read before the hook is set: the hook forwards to this copy, and the test puts it
    // back at the end.
    ASSERT_EQ(uiapg(ctx, &refusing_allocator::original), 0);
    ui_application_attrs hooked = refusing_allocator::original;
    hooked.alloc = refusing_allocator::alloc;
    ASSERT_EQ(uiaps(ctx, &hooked), 0);
    bool failed = false, loaded = false;
    for (long n = 0; n < 40 && !loaded; ++n) {
        refusing_allocator::countdown = n;
        uctb_attrs a{};
        const int32_t status = uctbrla(ctx, nullptr, &a, root, "t");
        // Lifted right after the load, so that the checks and the clean-up below are not refused
        // memory themselves.
        refusing_allocator::countdown = -1;
        if (status == 13) {
            failed = true;
            // A failed load must leave the attributes empty, because uctbf runs on them in either
            // case and must not meet pointers already freed.
            EXPECT_EQ(a.mask, 0u) << n;
            EXPECT_EQ(a.columns, nullptr);
            EXPECT_EQ(a.cells, nullptr);
        } else {
            ASSERT_EQ(status, 0) << n;
            // Looks as far as the text of the last cell, so a load that returns 0 with rows or
            // texts missing does not end the loop as a success.
            loaded = a.row_count == 3 && a.column_count == 2 && a.cells[2][1].text;
        }
        uctbf(ctx, &a);
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(loaded);
    // The application gets its own allocator back before the fixture is taken down.
    ASSERT_EQ(uiaps(ctx, &refusing_allocator::original), 0);
}

}  // namespace
