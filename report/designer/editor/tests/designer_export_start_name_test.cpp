// Edit > Export Text... opens its file dialog on no name: after the report was opened by name, a
// Return pressed at once in the dialog must not write the text over the report. The designer
// runs on a private X server as a person starts it, the sample report open through File > Open;
// the report file and its folder are read outside the designer.

#include <gtest/gtest.h>

#include <string>

#include "designer_sample_report.h"
#include "designer_steps.h"
#include "run_command.h"

namespace {

struct DesignerExportStartName : DesignerOnTheSampleReport {
    std::string kept = dir.str() + "/kept.rex";
    std::string listed;

    void SetUp() override
    {
        DesignerOnTheSampleReport::SetUp();
        if (HasFatalFailure())
            return;
        run_command("cp " + report + " " + kept);
        listed = listing();
    }

    std::string listing() { return run_command("ls " + dir.str() + " | grep -v '\\.png$'"); }

    // Edit > Export Text... at `item_y`, Return at once: the dialog goes without asking to
    // replace a file, the report is what it was and no file was written beside it.
    void return_at_once(int item_y)
    {
        ASSERT_TRUE(choose_from_menu(main, 54, 90, item_y));
        ASSERT_FALSE(window_named("^Export Query$", 20).empty()) << "Export Text... opened no file dialog";
        run_command("xdotool key Return; " + kIdle);
        EXPECT_TRUE(none_shown("^Export Query$")) << "the dialog stayed";
        run_command(kIdle);
        EXPECT_FALSE(shown("^Save As$")) << "the dialog offered a file to be replaced";
        EXPECT_EQ(run_command("cmp " + kept + " " + report + " && echo same"), "same\n")
            << "the report was written over";
        EXPECT_EQ(listing(), listed) << "a file was written";
    }
};

// The layout's selected text object: "report total" clicked (340, 288).
TEST_F(DesignerExportStartName, ALayoutTextExportedWithReturnAtOnceWritesNothing)
{
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 172));  // File > Layout
    ASSERT_TRUE(layout_drawn(main, dir.str() + "/layout.png")) << "the layout did not draw";
    run_command("xdotool mousemove --window " + main + " 340 288 click 1; " + kIdle);
    return_at_once(145);
}

// The SELECT statement of Q_DEPT's query dialog, left open over the main window's own bar.
TEST_F(DesignerExportStartName, AQueryStatementExportedWithReturnAtOnceWritesNothing)
{
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 155));  // File > Data Model
    const int bar = model_bar(main);
    ASSERT_GT(bar, 0) << "the data model was not drawn";
    run_command("xdotool mousemove --window " + main + " 100 " + std::to_string(70 + bar) +
                " click --repeat 2 --delay 80 1");
    const std::string query = window_named("^Query$", 20);
    ASSERT_FALSE(query.empty()) << "the double click opened no query dialog";
    run_command(kIdle);
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 155));
    run_command("xdotool mousemove --window " + query + " 190 190 click 1; " + kIdle);
    return_at_once(101);
}

}  // namespace
