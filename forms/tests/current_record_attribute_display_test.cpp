// A visual attribute of the form given to the current record by form code, as an operator sees
// it: the row of the current record takes the attribute's background colour from the form's
// colour table, the other rows keep their own, and the colour moves with the current record.
#include "attribute_pixels.h"
#include "operator_run.h"

#include "iffix.h"
#include "ifkzqn.h"

namespace {

// Along a column at x through the items' four rows (22 pixels each from y 10), the tops of the
// runs of highlighted pixels and the number of runs of white ones (a text item row's inside).
struct rows_seen {
    std::vector<int> highlighted;
    int white = 0;
};
rows_seen rows_in(const std::string &window, const std::string &shot, int x = 60)
{
    rows_seen seen;
    forms_shell("import -window " + window + " " + shot);
    picture p;
    if (!p.load(shot)) return seen;
    bool in_highlight = false, in_white = false;
    for (int y = 11; y < 10 + 4 * 22 && y < p.height; ++y) {
        const uint32_t pixel = p.at(x, y);
        const bool lit = highlight(pixel), white = pixel == 0xFFFFFF;
        if (lit && !in_highlight) seen.highlighted.push_back(y);
        if (white && !in_white) ++seen.white;
        in_highlight = lit, in_white = white;
    }
    return seen;
}

// A form of four rows of orders over three orders (a text item, at x 10 to 110, and a display
// item of the same column beside it, at x 130 to 230), with the visual attribute HILITE, whose
// form-level trigger of the kind runs the code.
std::string highlight_form(forms_scratch &scratch, int32_t kind, const std::string &source)
{
    hilite_form form("HIGHLIGHT", "Highlight", 300, 160, "ORDERS", source);
    form_block_desc orders;
    orders.name = "ORDERS", orders.table = "orders", orders.records_displayed = 4;
    form_item_desc id;
    id.name = "ORDER_ID", id.column = "order_id", id.datatype = 2, id.width = 6;
    id.flags |= IFFI_BASE_TABLE | IFFI_PRIMARY_KEY | 0x1 | 0x8000;
    id.canvas = "MAIN", id.x = 10, id.y = 10, id.display_width = 100, id.display_height = 22;
    form_item_desc shown;
    shown.name = "SHOWN", shown.kind = IFFI_DISPLAY_ITEM, shown.column = "order_id", shown.width = 6;
    shown.flags |= IFFI_BASE_TABLE | 0x1;
    shown.canvas = "MAIN", shown.x = 130, shown.y = 10, shown.display_width = 100, shown.display_height = 22;
    orders.items = {id, shown};
    form.desc.blocks = {orders};
    return form.write(kind, scratch.path("highlight.fmx"));
}

// The orders of the database the form runs over.
std::string orders_database(forms_scratch &scratch)
{
    const std::string db = scratch.path("shop.db");
    if (forms_shell("sqlite3 '" + db + "' 'create table orders (order_id integer primary key); "
                    "insert into orders values (11), (12), (13)' && echo ok") != "ok")
        return {};
    return db;
}

class CurrentRecordAttributeOnADisplay : public ::testing::TestWithParam<const char *> {};

// The Execute_query key gives the current record the attribute through the block's property or
// the form's, and queries: the first record is current and highlighted, the other rows white;
// Next_record moves the highlight one row down.
TEST_P(CurrentRecordAttributeOnADisplay, TheCurrentRecordsRowTakesTheAttributesColour)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = orders_database(scratch);
    ASSERT_FALSE(db.empty());
    const int32_t key_execute_query = 13;
    const std::string module =
        highlight_form(scratch, key_execute_query, std::string("BEGIN\n") + GetParam() + "\nMERROW40.EXECUTE_QUERY;\nEND;");
    ASSERT_FALSE(module.empty());
    operator_run run(scratch, "scott/tiger@" + db, module, "Highlight");
    ASSERT_FALSE(run.window.empty());
    const std::string shot = scratch.path("highlight.png");
    EXPECT_TRUE(rows_in(run.window, shot).highlighted.empty()) << shot;
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.settled());
    rows_seen seen;
    EXPECT_TRUE(wait_until([&] { return (seen = rows_in(run.window, shot)).highlighted.size() == 1; })) << shot;
    ASSERT_EQ(seen.highlighted.size(), 1u) << shot;
    const int first = seen.highlighted[0];
    EXPECT_EQ(seen.white, 3) << "the other three rows keep their own look: " << shot;
    // The display item's row of the current record has the attribute's colour too (it has no
    // frame, so its colour starts a pixel higher).
    const auto beside = [&](int top) {
        const std::vector<int> lit = rows_in(run.window, shot, 180).highlighted;
        return lit.size() == 1 && std::abs(lit[0] - top) <= 2;
    };
    EXPECT_TRUE(beside(first)) << shot;
    ASSERT_TRUE(run.press("F5", "Next_record"));
    ASSERT_TRUE(run.settled());
    EXPECT_TRUE(wait_until([&] {
        seen = rows_in(run.window, shot);
        return seen.highlighted.size() == 1 && seen.highlighted[0] > first + 10;
    })) << shot;
    EXPECT_EQ(seen.white, 3) << shot;
    EXPECT_TRUE(beside(seen.highlighted.empty() ? -10 : seen.highlighted[0])) << shot;
}

INSTANTIATE_TEST_SUITE_P(
    Setters, CurrentRecordAttributeOnADisplay,
    ::testing::Values("MERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('ORDERS'), MERROW40.CURRENT_RECORD_ATTRIBUTE, "
                      "'hilite');",
                      "MERROW40.SET_FORM_PROPERTY(MERROW40.FIND_FORM('HIGHLIGHT'), MERROW40.CURRENT_RECORD_ATTRIBUTE, "
                      "'HILITE');"));

// DISPLAY_ITEM gives one fetched record's value the attribute: that record's row is
// highlighted wherever the current record is.
TEST(CurrentRecordAttributeOnADisplay, ARecordsValueGivenTheAttributeKeepsIt)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = orders_database(scratch);
    ASSERT_FALSE(db.empty());
    const int32_t post_query = 72;
    const std::string module = highlight_form(
        scratch, post_query,
        "BEGIN\nIF :ORDERS.ORDER_ID = 12 THEN MERROW40.DISPLAY_ITEM(MERROW40.FIND_ITEM('ORDERS.ORDER_ID'), 'HILITE'); END IF;\nEND;");
    ASSERT_FALSE(module.empty());
    operator_run run(scratch, "scott/tiger@" + db, module, "Highlight");
    ASSERT_FALSE(run.window.empty());
    const std::string shot = scratch.path("highlight.png");
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.settled());
    rows_seen seen;
    EXPECT_TRUE(wait_until([&] { return (seen = rows_in(run.window, shot)).highlighted.size() == 1; })) << shot;
    ASSERT_EQ(seen.highlighted.size(), 1u) << shot;
    // The second row, 22 pixels below the first; the display item shows another value.
    EXPECT_NEAR(seen.highlighted[0], 10 + 22, 3) << shot;
    EXPECT_EQ(seen.white, 3) << shot;
    EXPECT_TRUE(rows_in(run.window, shot, 180).highlighted.empty()) << shot;
    ASSERT_TRUE(run.press("F5", "Next_record"));
    ASSERT_TRUE(run.press("F5", "Next_record"));
    ASSERT_TRUE(run.settled());
    seen = rows_in(run.window, shot);
    ASSERT_EQ(seen.highlighted.size(), 1u) << shot;
    EXPECT_NEAR(seen.highlighted[0], 10 + 22, 3) << shot;
}

}  // namespace
