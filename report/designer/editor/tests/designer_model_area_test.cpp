// A rectangle drawn on empty diagram selects the boxes wholly within it, and with Shift held adds
// them to the selection, as the handles on the screen show (the window's picture read with
// ImageMagick). Delete then takes what the rectangles selected out of the saved report.
#include <gtest/gtest.h>

#include <string>

#include "model_query_boxes.h"

namespace {

using namespace model_picture;

using DesignerModelArea = QueryBoxes;

TEST_F(DesignerModelArea, ARectangleOnEmptyDiagramSelectsTheBoxesWithinAndShiftAddsThem)
{
    ASSERT_GT(emp.left, dept.right + 20) << png;
    // From above a box's top left to below its bottom right, clear of its neighbour and of the
    // group boxes below, which reach further down.
    const auto around = [](const box &b) { return box{b.left - 10, b.top - 10, b.right + 10, b.bottom + 6}; };
    const struct {
        const char *what;
        box rectangle;
        bool shift;
        int dept, emp;
    } steps[] = {
        {"a rectangle round Q_DEPT", around(dept), false, 8, 0},
        {"Shift and a rectangle round Q_EMP", around(emp), true, 8, 8},
        {"a rectangle round Q_EMP", around(emp), false, 0, 8},
        {"Shift and a rectangle round Q_DEPT", around(dept), true, 8, 8},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const box &r = step.rectangle;
        ASSERT_TRUE(s.drag(r.left, r.top, r.right, r.bottom, step.shift));
        const picture now = shot(s.main, png);
        EXPECT_EQ(marks(now, dept), step.dept) << png;
        EXPECT_EQ(marks(now, emp), step.emp) << png;
    }
    ASSERT_TRUE(s.keys("Delete"));
    const std::string saved = s.save();
    ASSERT_FALSE(saved.empty()) << "Save wrote nothing";
    EXPECT_FALSE(has(saved, "Q_DEPT"));
    EXPECT_FALSE(has(saved, "Q_EMP"));
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
