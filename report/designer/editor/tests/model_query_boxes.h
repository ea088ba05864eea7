// The designer's data model open on the demo report and the boxes of Q_DEPT and Q_EMP found in
// its first picture, around the points their titles are clicked at: the start of the cases that
// select boxes by hand and read the handles the window shows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"
#include "model_picture.h"

namespace model_picture {

struct QueryBoxes : ::testing::Test {
    Session s;
    std::string png = s.dir.str() + "/model.png";
    picture unmarked;
    box dept, emp;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
        ASSERT_TRUE(s.idle());
        unmarked = shot(s.main, png);
        dept = box_around(unmarked, 100, 70 + s.bar);
        emp = box_around(unmarked, 250, 70 + s.bar);
        ASSERT_GE(dept.left, 0) << png << ": no box round Q_DEPT's title";
        ASSERT_GE(emp.left, 0) << png << ": no box round Q_EMP's title";
    }
};

}  // namespace model_picture
