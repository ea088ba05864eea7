// The report the designer's command line names is open as one opened by File > Open is: the
// main window's File > Save writes it again before any editor of it has been shown. The
// designer runs on a private X server as a person starts it, with report= on its command line.

#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

TEST(DesignerStartReport, TheMainWindowSavesTheReportItsCommandLineNamed)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir{"designer-start-report"};
    const std::string report = demo_report_in(dir);
    ASSERT_FALSE(report.empty()) << "no report or database to start from";
    pid_t pid = launch_designer(dir, {"report=" + report});
    designer_ender ender{pid};
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    EXPECT_FALSE(saved_by_file_save(main, report).empty()) << "File > Save in the main window wrote no report";
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
}

}  // namespace
