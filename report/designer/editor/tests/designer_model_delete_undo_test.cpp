// Undo of a delete brings the deleted boxes back selected, as they were when they went: their
// handles show again (the window's picture read with ImageMagick), and a second Delete takes them
// out of the saved report without a click.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"
#include "model_picture.h"

namespace {

using namespace model_picture;

bool has(const std::string &text, const char *query) { return text.find(std::string("<<\"") + query + "\">>") != std::string::npos; }

TEST(DesignerModelDeleteUndo, TheBoxesADeleteTookComeBackSelected)
{
    ASSERT_EQ(test_display().error, "");
    Session s;
    ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
    ASSERT_TRUE(s.idle());
    const std::string png = s.dir.str() + "/model.png";
    const picture unmarked = shot(s.main, png);
    const box dept = box_around(unmarked, 100, 70 + s.bar), emp = box_around(unmarked, 250, 70 + s.bar);
    ASSERT_GE(dept.left, 0) << png << ": no box round Q_DEPT's title";
    ASSERT_GE(emp.left, 0) << png << ": no box round Q_EMP's title";
    run_command("xdotool " + s.at(100, 70) + " click 1");
    ASSERT_TRUE(s.idle());
    ASSERT_TRUE(s.keys("Delete"));
    ASSERT_TRUE(s.keys("ctrl+z"));
    const picture restored = shot(s.main, png);
    EXPECT_EQ(marks(restored, dept), 8) << png << ": Q_DEPT came back unselected";
    EXPECT_EQ(marks(restored, emp), 0) << png;
    ASSERT_TRUE(s.keys("Delete"));
    const std::string saved = s.save();
    ASSERT_FALSE(saved.empty()) << "Save wrote nothing";
    EXPECT_FALSE(has(saved, "Q_DEPT"));
    EXPECT_TRUE(has(saved, "Q_EMP"));
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
