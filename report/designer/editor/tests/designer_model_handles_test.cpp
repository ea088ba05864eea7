// What a person sees of the data model's selection: a box marked shows its handles at its corners
// and edge middles, at once, and loses them when the selection does. The query boxes and their
// handles are found in the window's picture.
#include <gtest/gtest.h>

#include <string>

#include "model_query_boxes.h"

namespace {

using namespace model_picture;

using DesignerModelHandles = QueryBoxes;

TEST_F(DesignerModelHandles, AMarkedBoxShowsItsHandlesAtOnceAndLosesThemWithTheSelection)
{
    ASSERT_GT(emp.left, dept.right) << png;
    ASSERT_EQ(marks(unmarked, dept), 0) << png << ": marks before anything was selected";
    ASSERT_EQ(marks(unmarked, emp), 0) << png << ": marks before anything was selected";
    // Each step, then the marks of Q_DEPT and of Q_EMP.
    const struct {
        const char *what, *gesture;
        int x, y, dept, emp;
    } steps[] = {
        {"a click on Q_DEPT", " click 1", 100, 70, 8, 0},
        {"Shift and a click on Q_EMP", " keydown shift click 1 keyup shift", 250, 70, 8, 8},
        {"a click on empty diagram", " click 1", 400, 300, 0, 0},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        run_command("xdotool " + s.at(step.x, step.y) + step.gesture);
        ASSERT_TRUE(s.idle());
        const picture now = shot(s.main, png);
        EXPECT_EQ(marks(now, dept), step.dept) << png;
        EXPECT_EQ(marks(now, emp), step.emp) << png;
    }
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
