// property_sheet in a person's hands on a private X server: a pop list's drop-down opened and
// closed again leaves the rows it lay over on the screen.
#include <gtest/gtest.h>

#include "property_sheet_steps.h"

namespace {

using namespace sheet_steps;

// Alignment's pop list opened with its drop button lies over the Font and Face rows; closed with
// the button again, the screen below the box is what it was before the list opened.
TEST(SheetPopListOnADisplay, AClosedListLeavesTheRowsItLayOverShown)
{
    ASSERT_EQ(test_display().error, "");
    sheet s(kRows);
    ASSERT_FALSE(s.window.empty()) << s.said();
    s.idle();
    const std::string before = s.shot("before.png");
    const std::vector<shown_row> rows = rows_on(before, 340, 240);
    ASSERT_EQ(rows.size(), 6u) << s.said();
    s.click(rows[3].pieces.back().first + 4, rows[3].middle());
    // the box's drop button: the arrow at the right end of the edited row
    const std::vector<shown_row> editing = rows_on(s.shot("editing.png"), 340, 240);
    ASSERT_EQ(editing.size(), 6u);
    const int button = (editing[3].pieces.back().first + editing[3].pieces.back().second) / 2;
    ASSERT_GT(button, rows[3].pieces.back().second);
    const std::string below = "340x" + std::to_string(240 - rows[4].top + 1) + "+0+" + std::to_string(rows[4].top - 1);
    auto unlike_before = [&](const std::string &shot) {
        return trimmed(run_command("compare -metric AE " + quoted(before) + "[" + below + "] " + quoted(shot) + "[" +
                                   below + "] null: 2>&1"));
    };
    s.click(button, editing[3].middle());
    EXPECT_NE(unlike_before(s.shot("open.png")), "0") << "the list did not open";
    s.click(button, editing[3].middle());
    EXPECT_EQ(unlike_before(s.shot("closed.png")), "0");
    EXPECT_EQ(s.changes(), std::vector<std::string>{}) << s.said();
    EXPECT_EQ(s.close(), 0) << s.said();
}

}  // namespace
