// A cross product drawn round two groups of two queries keeps them as its members through a
// move, a delete of one of them and its undo: the saved report, read as text, holds the members
// moved with their cross product (also by a move after the undo) and pointing to it, and after
// a second delete only the other member. Places are read in the saved report's text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "designer_model_session.h"
#include "model_picture.h"

namespace {

using namespace model_picture;

// The item id of the object of that name in a saved report: its ITEMID line comes before its name.
long item_id(const std::string &text, const std::string &name)
{
    const size_t at = text.find("<<\"" + name + "\">>");
    const size_t line = at == std::string::npos ? at : text.rfind("\n   ITEMID ", at);
    return line == std::string::npos ? -1 : std::strtol(text.c_str() + text.find('=', line) + 1, nullptr, 10);
}

TEST(DesignerModelCrossMembers, AMemberDeletedAndTakenBackStaysInItsMovedCrossProduct)
{
    ASSERT_EQ(test_display().error, "");
    Session s;
    ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
    ASSERT_TRUE(s.idle());
    const std::string before = s.save();
    ASSERT_FALSE(before.empty()) << "Save wrote nothing";
    const long dept_x = stored(before, "G_DEPT", "X"), dept_y = stored(before, "G_DEPT", "Y");
    const long job_x = stored(before, "G_JOB", "X"), job_y = stored(before, "G_JOB", "Y");

    // The cross-product tool drawn round G_DEPT of Q_DEPT and G_JOB of Q_EMP with their
    // connectors, above G_EMP.
    run_command("xdotool " + s.at(model_tool_x(), model_tool_y(model_tool::cross_product)) + " click 1 " +
                s.at(35, 68) + " mousedown 1; " + kIdle + "; xdotool " + s.at(180, 140) + "; " + kIdle +
                "; xdotool " + s.at(322, 200) + "; " + kIdle + "; xdotool mouseup 1");
    ASSERT_TRUE(s.idle() && s.close_group_dialog()) << "no cross product was made: " << slurp(s.dir.str() + "/said.txt");
    const std::string made = s.save();
    const long product = item_id(made, "G_1");
    ASSERT_GT(product, 0) << "no cross product G_1: " << made;
    ASSERT_EQ(stored(made, "G_DEPT", "PRODUCT_ID"), product) << made;
    ASSERT_EQ(stored(made, "G_JOB", "PRODUCT_ID"), product) << made;
    EXPECT_EQ(stored(made, "G_EMP", "PRODUCT_ID"), 0) << made;

    // Dragged 40 pixels right and 30 down by its header: both members go along.
    const box frame = placed(made, "G_1", s.bar);
    const int x = (frame.left + frame.right) / 2, y = frame.top + 8;
    ASSERT_TRUE(s.drag(x, y, x + 40, y + 30));
    // G_JOB clicked by its header and deleted, then Control+Z.
    const long dx = 40 * 8192 / 96, dy = 30 * 8192 / 96;
    const int job_left = kModelCell + int((job_x + dx) * 96 / 8192), job_top = s.bar + int((job_y + dy) * 96 / 8192);
    run_command("xdotool mousemove --window " + s.model + " " + std::to_string(job_left + 30) + " " +
                std::to_string(job_top + 8) + " click 1");
    ASSERT_TRUE(s.idle());
    ASSERT_TRUE(s.keys("Delete"));
    ASSERT_TRUE(s.keys("ctrl+z"));
    // Dragged 20 pixels further right: the member given back goes along as well.
    ASSERT_TRUE(s.drag(x + 40, y + 30, x + 60, y + 30));
    const std::string undone = s.save();
    EXPECT_NEAR(stored(undone, "G_1", "X"), stored(made, "G_1", "X") + dx + 20 * 8192 / 96, 2 * 8192 / 96) << undone;
    EXPECT_NEAR(stored(undone, "G_1", "Y"), stored(made, "G_1", "Y") + dy, 8192 / 96) << undone;
    for (const auto &[name, x0, y0] : {std::tuple{"G_DEPT", dept_x, dept_y}, std::tuple{"G_JOB", job_x, job_y}}) {
        EXPECT_EQ(stored(undone, name, "X") - x0, stored(undone, "G_1", "X") - stored(made, "G_1", "X"))
            << name << " did not move with its cross product: " << undone;
        EXPECT_EQ(stored(undone, name, "Y") - y0, stored(undone, "G_1", "Y") - stored(made, "G_1", "Y"))
            << name << " did not move with its cross product: " << undone;
        EXPECT_EQ(stored(undone, name, "PRODUCT_ID"), product) << name << " left its cross product: " << undone;
    }
    EXPECT_EQ(stored(undone, "G_EMP", "PRODUCT_ID"), 0) << undone;

    // Deleted again and saved: the cross product keeps G_DEPT alone.
    run_command("xdotool mousemove --window " + s.model + " " + std::to_string(job_left + 50) + " " +
                std::to_string(job_top + 8) + " click 1");
    ASSERT_TRUE(s.idle() && s.keys("Delete"));
    const std::string deleted = s.save();
    EXPECT_EQ(deleted.find("<<\"G_JOB\">>"), std::string::npos) << "G_JOB was not deleted: " << deleted;
    EXPECT_EQ(stored(deleted, "G_DEPT", "PRODUCT_ID"), product) << deleted;
    EXPECT_EQ(stored(deleted, "G_1", "CROSS_PROD"), 1) << deleted;
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
