// A press on a group box's header selects the box, as on any other box, and a drag moves every
// marked box through the library's move: a cross product takes its member groups along, and
// Control+Z brings them all back, until a new selection (Select All) keeps the move. Handles are read in the window's picture, places in the saved
// report's text.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"
#include "model_picture.h"

namespace {

using namespace model_picture;

TEST(DesignerModelBoxMove, AGroupsHeaderSelectsItAndACrossProductMovesWithItsMembers)
{
    ASSERT_EQ(test_display().error, "");
    Session s;
    ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
    ASSERT_TRUE(s.idle());
    std::string saved = s.save();
    ASSERT_FALSE(saved.empty()) << "Save wrote nothing";
    const std::string png = s.dir.str() + "/model.png";
    // G_EMP's header clicked: its handles show.
    const box emp = placed(saved, "G_EMP", s.bar);
    ASSERT_GT(emp.right, emp.left) << saved;
    run_command("xdotool mousemove --window " + s.model + " " + std::to_string((emp.left + emp.right) / 2) + " " +
                std::to_string(emp.top + 8) + " click 1");
    ASSERT_TRUE(s.idle());
    EXPECT_EQ(marks(shot(s.main, png), emp), 8) << png << ": G_EMP's header left it unselected";
    // A cross product drawn round G_DEPT, then dragged 50 pixels right and 20 down by its header:
    // Control+Z puts it back with G_DEPT inside it; dragged again, Control+Z and Control+Y move
    // G_DEPT as far as the cross product, and G_EMP stays.
    ASSERT_TRUE(s.cross_product()) << slurp(s.dir.str() + "/said.txt");
    saved = s.save();
    const box product = placed(saved, "G_1", s.bar);
    ASSERT_GT(product.right, product.left) << "no cross product G_1: " << saved;
    const long product_x = stored(saved, "G_1", "X"), product_y = stored(saved, "G_1", "Y");
    const long dept_x = stored(saved, "G_DEPT", "X"), dept_y = stored(saved, "G_DEPT", "Y");
    const long emp_x = stored(saved, "G_EMP", "X");
    const int x = (product.left + product.right) / 2, y = product.top + 8;
    ASSERT_TRUE(s.drag(x, y, x + 50, y + 20));
    ASSERT_TRUE(s.keys("ctrl+z"));
    const std::string undone = s.save();
    EXPECT_EQ(stored(undone, "G_1", "X"), product_x) << undone;
    EXPECT_EQ(stored(undone, "G_1", "Y"), product_y) << undone;
    EXPECT_EQ(stored(undone, "G_DEPT", "X"), dept_x) << undone;
    EXPECT_EQ(stored(undone, "G_DEPT", "Y"), dept_y) << undone;
    // Dragged again; Control+Z and Control+Y give the move back.
    ASSERT_TRUE(s.drag(x, y, x + 50, y + 20));
    ASSERT_TRUE(s.keys("ctrl+z"));
    ASSERT_TRUE(s.keys("ctrl+y"));
    const std::string moved = s.save();
    const long dx = 50 * 8192 / 96, dy = 20 * 8192 / 96;
    EXPECT_NEAR(stored(moved, "G_1", "X"), product_x + dx, 8192 / 96) << moved;
    EXPECT_NEAR(stored(moved, "G_1", "Y"), product_y + dy, 8192 / 96) << moved;
    EXPECT_EQ(stored(moved, "G_DEPT", "X") - dept_x, stored(moved, "G_1", "X") - product_x) << "G_DEPT stayed behind";
    EXPECT_EQ(stored(moved, "G_DEPT", "Y") - dept_y, stored(moved, "G_1", "Y") - product_y) << "G_DEPT stayed behind";
    EXPECT_EQ(stored(moved, "G_EMP", "X"), emp_x);
    // Dragged once more, then Edit > Select All: Control+Z after it takes nothing back, and no
    // box that stood still moves.
    const long query_x = stored(moved, "Q_DEPT", "X");
    ASSERT_TRUE(s.drag(x + 50, y + 20, x + 100, y + 20));
    ASSERT_TRUE(choose_from_menu(s.main, 54, 70, 57) && s.idle());
    ASSERT_TRUE(s.keys("ctrl+z"));
    const std::string selected = s.save();
    EXPECT_NEAR(stored(selected, "G_1", "X"), stored(moved, "G_1", "X") + dx, 8192 / 96) << selected;
    EXPECT_EQ(stored(selected, "Q_DEPT", "X"), query_x) << selected;
    EXPECT_EQ(stored(selected, "G_EMP", "X"), emp_x) << selected;
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
