// The launcher as a newcomer starts it: an empty environment, no product home registered, the
// runner found where the build or the install put it; one click on Run writes the report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "run_command.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string quoted(const std::string &text) { return "'" + text + "'"; }

TEST(LauncherHome, OneClickOnRunWritesTheReportWithNothingSet)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"tembrow-newcomer"};
    const std::string db = folder.file("demo.db");
    const std::string report = std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex";
    int status = -1;
    run_command("sqlite3 -bail " + quoted(db) + " < " + quoted(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql"),
                &status);
    ASSERT_EQ(status, 0);
    // The runner's own batch run of the same report: the text the launcher's run must give.
    const std::string batch = folder.file("batch.pdf");
    const std::string empty = "cd " + quoted(folder.str()) + " && env -i HOME=" + quoted(folder.str()) +
                              " DISPLAY=" + quoted(test_display().name) + " PATH=/usr/bin:/bin ";
    const std::string ran = run_command(empty + quoted(BRISOLT) + " report=" + report + " userid=scott/tiger@" + db +
                                            " destype=file desname=" + batch + " desformat=PDF batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << ran;
    const std::string expected = run_command("pdftotext " + quoted(batch) + " -", &status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(expected.empty());

    const std::string pdf = folder.file("shown.pdf");
    const std::string log = folder.file("out.txt");
    const std::string command = empty + quoted(TEMBROW) + " /Report=" + report + " -userid:scott/tiger@" + db +
                                " callmode=local showui destype=file desname=" + pdf + " desformat=PDF batch=yes";
    run_command("(" + command + " > " + quoted(log) + " 2>&1 &)");
    const std::string dialog = find_window("^Run Report$");
    ASSERT_NE(dialog, "") << "no Run Report dialog in 30 s" << run_command("cat " + quoted(log));
    // Run, with no wait for the pointer's move: the server takes the move and the press in the
    // order sent (a --sync move to where the pointer already is waits for a motion never made).
    run_command("eval $(xdotool getwindowgeometry --shell " + dialog +
                "); xdotool mousemove $((X + 420 - 100 + 40)) $((Y + 12 + 13)) click 1");
    // The submission message (or the refusal) in its box, answered as the person would.
    const std::string box = find_window_of_class("^#box$");
    const std::string said = box.empty() ? std::string() : run_command("xdotool getwindowname " + box);
    EXPECT_TRUE(wait_until([&] { return access(pdf.c_str(), R_OK) == 0; }, 30)) << "no PDF in 30 s";
    run_command("xdotool windowfocus --sync " + box + " 2>/dev/null; xdotool key Return");
    EXPECT_TRUE(wait_until_none_named("^Run Report$", 10000)) << "the dialog closed after its run, waited for 10 s";
    const std::string shown = run_command("pdftotext " + quoted(pdf) + " - 2>&1", &status);
    ASSERT_EQ(status, 0) << said << shown << run_command("cat " + quoted(log));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(run_command("qpdf --check " + quoted(pdf) + " >/dev/null 2>&1; echo $?"), "0\n");
}

}  // namespace
