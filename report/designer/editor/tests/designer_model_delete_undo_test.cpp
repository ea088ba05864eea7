// Undo of a delete brings the deleted boxes back selected, as they were when they went: their
// handles show again (the window's picture read with ImageMagick), and a second Delete takes them
// out of the saved report without a click.
#include <gtest/gtest.h>

#include <string>

#include "model_query_boxes.h"

namespace {

using namespace model_picture;

using DesignerModelDeleteUndo = QueryBoxes;

TEST_F(DesignerModelDeleteUndo, TheBoxesADeleteTookComeBackSelected)
{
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
