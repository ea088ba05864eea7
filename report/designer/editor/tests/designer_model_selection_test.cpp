// The data model's selection as a person makes it: a click makes a box the only one selected,
// Shift and a click adds a box to the selection or takes it out again, and Delete removes what
// is selected. The outcome is read in the saved report's text.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"

namespace {

// Clicks on the demo's query boxes Q_DEPT and Q_EMP, on their titles, each with Shift held or
// not, then Delete.
bool clicked_and_deleted(const Session &s, const std::string &clicks)
{
    std::string line;
    for (const char c : clicks) {
        const bool shift = c == 'd' || c == 'e';
        line += s.at(c == 'D' || c == 'd' ? 100 : 250, 70) + (shift ? " keydown shift click 1 keyup shift " : " click 1 ");
    }
    run_command("xdotool " + line + "key Delete");
    return s.idle();
}

// Each case in a designer of its own, as the saved report lets go of the delete: the clicks (D
// and E on Q_DEPT and Q_EMP, lower case with Shift held) and the queries the saved report
// keeps.
TEST(DesignerModelSelection, ShiftAndAClickAddsABoxToTheSelectionOrTakesItOut)
{
    ASSERT_EQ(test_display().error, "");
    const struct {
        const char *clicks;
        bool dept, emp;
    } cases[] = {
        {"Ded", true, false},  // Q_EMP added, Q_DEPT taken out again
        {"EDe", false, false}, // Q_DEPT alone after a plain click, then Q_EMP added
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clicks);
        Session s;
        ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
        ASSERT_TRUE(clicked_and_deleted(s, c.clicks));
        const std::string saved = s.save();
        ASSERT_FALSE(saved.empty()) << "Save wrote nothing";
        EXPECT_EQ(has(saved, "Q_DEPT"), c.dept);
        EXPECT_EQ(has(saved, "Q_EMP"), c.emp);
        EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
    }
}

}  // namespace
