// A press in the data model's selection mode lets go of the command before it, wherever it lands:
// Control+Z after a click on empty diagram takes nothing back. The outcome is read in the saved
// report's text.
#include <gtest/gtest.h>

#include <string>

#include "designer_model_session.h"

namespace {

// A summary column made in G_EMP, then a press on empty diagram (plain, then with Shift, which
// keeps the selection), then Control+Z and File > Save: each new column is in the saved report.
TEST(DesignerModelPressCommits, ControlZAfterAClickOnEmptyDiagramTakesNothingBack)
{
    ASSERT_EQ(test_display().error, "");
    Session s;
    ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
    const struct {
        const char *what, *gesture, *column;
    } presses[] = {
        {"a click on empty diagram", " click 1", "<<\"CS_1\">>"},
        {"Shift and a click on empty diagram", " keydown shift click 1 keyup shift", "<<\"CS_2\">>"},
    };
    for (const auto &press : presses) {
        SCOPED_TRACE(press.what);
        ASSERT_TRUE(s.summary_column()) << slurp(s.dir.str() + "/said.txt");
        run_command("xdotool " + s.at(400, 300) + press.gesture);
        ASSERT_TRUE(s.idle());
        ASSERT_TRUE(s.keys("ctrl+z"));
        const std::string saved = s.save();
        ASSERT_FALSE(saved.empty()) << "Save wrote nothing";
        EXPECT_EQ(occurrences(saved, press.column), 1) << "Control+Z took the new column back";
    }
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
