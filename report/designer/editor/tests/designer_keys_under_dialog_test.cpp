// Keys the display hands to the designer's main window while a modal dialog of it is up reach
// the dialog, which holds the designer's focus: a window manager that gives the focus to the
// window under the pointer does this, and so does a display that has not yet taken in the
// focus the designer gave its dialog when a person types at once. The designer runs on a
// private X server as a person starts it; the report opened is shown by File > Save writing
// that file again.

#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

TEST(DesignerKeysUnderADialog, KeysTheDisplayGivesTheMainWindowReachTheFileDialog)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir{"designer-keys-under-dialog"};
    const std::string report = demo_report_in(dir);
    ASSERT_FALSE(report.empty()) << "no report or database to start from";
    pid_t pid = launch_designer(dir);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";

    // File > Open..., the file system chosen; once the file dialog has taken the focus, the
    // display's focus goes back to the main window, and the report's name is typed there.
    ASSERT_FALSE(file_dialog_through_location(main, 48, "^Open$").empty()) << "no file dialog";
    run_command(kIdle + "; xdotool windowfocus --sync " + main + "; " + kIdle);
    ASSERT_EQ(run_command("xdotool getwindowfocus"), main + "\n");
    run_command("xdotool type '" + report + "' && xdotool key Return");
    ASSERT_TRUE(none_shown("^Open$", 20)) << "the keys did not reach the file dialog";
    EXPECT_FALSE(saved_by_file_save(main, report).empty()) << "File > Save wrote no report: none was opened";
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
    end_designer(pid);
}

}  // namespace
