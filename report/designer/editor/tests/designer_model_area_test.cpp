// A rectangle drawn on empty diagram selects the boxes wholly within it, and with Shift held adds
// them to the selection, as the handles on the screen show (the window's picture read with
// ImageMagick). Delete then takes what the rectangles selected out of the saved report.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"
#include "model_picture.h"

namespace {

using namespace model_picture;

bool has(const std::string &text, const char *query) { return text.find(std::string("<<\"") + query + "\">>") != std::string::npos; }

TEST(DesignerModelArea, ARectangleOnEmptyDiagramSelectsTheBoxesWithinAndShiftAddsThem)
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
