// The sample orders form's pop lists in an operator's hands on a private X server: each row's
// STATUS shows its value with a drop button that carries a dark arrow, a click on the button
// drops the list of Open and Closed, and the entry clicked there is what the commit writes.
// Read from screenshots by ImageMagick (the pixels of the button and of the dropped list) and
// from the database by sqlite3.
#include "operator_run.h"

namespace {

constexpr uint32_t kFace = 0xC0C0C0, kHighlight = 0x000080;

// The inside of the topmost drop button: the first run of the button face's grey at least ten
// pixels long, as far down as its left column stays grey. x0, y0 inclusive; x1, y1 not.
struct box {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};

box first_button(const picture &p)
{
    box b;
    for (int y = 0; y < p.height && b.x0 < 0; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (p.at(x, y) != kFace) continue;
            int end = x;
            while (end < p.width && p.at(end, y) == kFace) ++end;
            if (end - x >= 10) {
                b.x0 = x, b.x1 = end, b.y0 = y;
                break;
            }
            x = end;
        }
    if (b.x0 < 0) return b;
    b.y1 = b.y0;
    while (b.y1 < p.height && p.at(b.x0, b.y1) == kFace) ++b.y1;
    return b;
}

// The dark pixels of each row of the box that has any: their count and the middle of their run.
std::vector<std::pair<int, int>> dark_rows(const picture &p, const box &b)
{
    std::vector<std::pair<int, int>> rows;
    for (int y = b.y0; y < b.y1; ++y) {
        int n = 0, first = -1, last = -1;
        for (int x = b.x0; x < b.x1; ++x)
            if (p.dark(x, y)) {
                ++n;
                if (first < 0) first = x;
                last = x;
            }
        if (n) rows.push_back({n, (first + last) / 2});
    }
    return rows;
}

}  // namespace

TEST(PopListOnADisplay, TheDropButtonShowsAnArrowAndDropsTheListWhoseEntryIsCommitted)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    const std::string db = sample_database(scratch);
    ASSERT_EQ(forms_shell("sqlite3 " + db + " 'select status from orders where order_id = 20'"), "O");
    const std::string others = "sqlite3 " + db + " 'select group_concat(order_id || status) from orders where order_id <> 20'";
    const std::string before = forms_shell(others);
    operator_run run(scratch, "scott/tiger@" + db);
    ASSERT_FALSE(run.window.empty());
    ASSERT_TRUE(run.press("F3", "Execute_query"));
    ASSERT_TRUE(run.press("F4", "Next_block"));
    const std::string shot = scratch.path("orders.png");
    picture p;
    box button;
    // The first order's row, its status shown as Open.
    ASSERT_TRUE(wait_until([&] {
        forms_shell("import -window " + run.window + " " + shot);
        if (!p.load(shot)) return false;
        button = first_button(p);
        return button.x0 >= 0 && button.y1 - button.y0 >= 10 && !dark_rows(p, button).empty();
    })) << shot;
    // A triangle pointing down in the middle of the button: rows of dark pixels, each two
    // narrower than the one above, down to a single pixel, all about the button's middle.
    const auto rows = dark_rows(p, button);
    ASSERT_GE(rows.size(), 3u) << shot;
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].first, rows[i - 1].first - 2) << shot;
    EXPECT_EQ(rows.back().first, 1) << shot;
    const int middle = (button.x0 + button.x1) / 2;
    for (const auto &row : rows) EXPECT_LE(std::abs(row.second - middle), 1) << shot;
    // A click on the button drops the list under the field: its current entry, Open,
    // highlighted; the entry under it is Closed.
    run.click(middle, (button.y0 + button.y1) / 2);
    const std::string dropped = scratch.path("dropped.png");
    const int inside = button.x0 - 20;
    int band_top = -1, band_bottom = -1;
    ASSERT_TRUE(wait_until([&] {
        forms_shell("import -window " + run.window + " " + dropped);
        if (!p.load(dropped)) return false;
        band_top = band_bottom = -1;
        for (int y = button.y1; y < p.height && band_bottom < 0; ++y) {
            if (p.at(inside, y) == kHighlight && band_top < 0) band_top = y;
            if (p.at(inside, y) != kHighlight && band_top >= 0) band_bottom = y;
        }
        return band_bottom > band_top + 4;
    })) << dropped;
    run.click(inside, band_bottom + (band_bottom - band_top) / 2);
    ASSERT_TRUE(wait_until([&] { return run.count("^CLICK ORDERS ORDERS STATUS 1 C$") == 1; }))
        << forms_shell("cat " + run.events);
    ASSERT_TRUE(run.press("F8", "Commit_form"));
    ASSERT_TRUE(wait_until([&] {
        return forms_shell("sqlite3 " + db + " 'select status from orders where order_id = 20'") == "C";
    }));
    ASSERT_TRUE(run.press("F9", "Exit"));
    ASSERT_TRUE(run.ended());
    EXPECT_EQ(forms_shell(others), before) << "no other order changed";
}
