// Names typed into the launcher's property pages in letters of any script: tembrow started as a
// person in a UTF-8 session starts it (HOME, DISPLAY, PATH and NLS_LANG alone), the report's and
// the output's names typed on the General page with xdotool, one click on Run, and the PDF
// written under the typed name read by pdftotext against the runner's batch run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "run_command.h"
#include "process_end.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string quoted(const std::string &text) { return "'" + text + "'"; }

// Whether the window has gone within 20 seconds.
bool gone(const std::string &id)
{
    return wait_until([&] { return !window_exists(uint32_t(std::stoul(id))); }, 20);
}

// A folder and file named with letters of two, three and four bytes in UTF-8 and blanks, which
// the command line could not carry (a value there ends at its first blank): Set Options (360,
// 60 of the dialog), the General page's Report Name (300, 70) and Output Name (300, 134), OK
// (575, 395), then Run (360, 25) and the message that the report was submitted.
TEST(LauncherLetters, ReportAndOutputNamesTypedOnTheGeneralPageRunTheReport)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"tembrow-letters"};
    const std::string db = folder.file("demo.db");
    int status = -1;
    run_command("sqlite3 -bail " + quoted(db) + " < " + quoted(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.sql"),
                &status);
    ASSERT_EQ(status, 0);
    const std::string place = folder.str() + "/\u0141\u00F3d\u017A \u20AC";
    const std::string report = place + "/\u6771.rex", pdf = place + "/\u6771 pay.pdf";
    std::filesystem::create_directory(place);
    std::filesystem::copy_file(std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex", report);
    ASSERT_TRUE(put_characters_on_keyboard(report + pdf));

    const std::string empty = "cd " + quoted(folder.str()) + " && env -i HOME=" + quoted(folder.str()) +
                              " DISPLAY=" + quoted(test_display().name) +
                              " PATH=/usr/bin:/bin NLS_LANG=AMERICAN_AMERICA.UTF8 ";
    const std::string batch = folder.file("batch.pdf");
    const std::string ran = run_command(empty + quoted(BRISOLT) + " report=" + quoted(report) + " userid=scott/tiger@" +
                                            db + " destype=file desname=" + batch + " desformat=PDF batch=yes 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << ran;
    const std::string expected = run_command("pdftotext " + quoted(batch) + " -", &status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(expected.empty());

    const std::string log = folder.file("out.txt");
    const std::string started = run_command("(" + empty + quoted(TEMBROW) + " -userid:scott/tiger@" + db +
                                            " callmode=local showui destype=file desformat=PDF batch=yes > " +
                                            quoted(log) + " 2>&1 & echo $!)");
    const pid_t launcher = pid_t(std::stol(started));
    // A launcher left by a failed step is ended with the test.
    struct ender {
        pid_t pid;
        ~ender() { kill(pid, SIGKILL); }
    } end_at_exit{launcher};
    const std::string dialog = find_window("^Run Report$");
    ASSERT_FALSE(dialog.empty()) << run_command("cat " + quoted(log));
    const std::string idle = quoted(QUENDAL_WAIT_IDLE) + " " + dialog;
    run_command(idle + "; xdotool mousemove --window " + dialog + " 360 60 click 1");
    const std::string pages = find_window("^Report Control Properties");
    ASSERT_FALSE(pages.empty()) << "Set Options opened no property pages";
    const std::string on_pages = quoted(QUENDAL_WAIT_IDLE) + " " + pages;
    run_command(on_pages + "; xdotool mousemove --window " + pages + " 300 70 click 1; " + on_pages +
                "; xdotool type --delay 20 " + quoted(report) + "; " + on_pages + "; xdotool mousemove --window " +
                pages + " 300 134 click 1; " + on_pages + "; xdotool type --delay 20 " + quoted(pdf) + "; " +
                on_pages + "; xdotool mousemove --window " + pages + " 575 395 click 1");
    ASSERT_TRUE(gone(pages)) << "OK left the property pages open";
    run_command(idle + "; xdotool mousemove --window " + dialog + " 360 25 click 1");
    // The run writes the PDF under the typed name; it is whole once pdftotext reads it as the
    // batch run's.
    std::string shown;
    wait_until(
        [&] {
            shown = run_command("pdftotext " + quoted(pdf) + " - 2>/dev/null");
            return shown == expected;
        },
        30, 20);
    EXPECT_EQ(shown, expected) << run_command("ls -R " + quoted(folder.str())) << run_command("cat " + quoted(log));
    EXPECT_EQ(run_command("qpdf --check " + quoted(pdf) + " >/dev/null 2>&1; echo $?"), "0\n");
    // The submission's message box, answered as a person would; the dialog then closes itself.
    const std::string box = find_window_of_class("^#box$");
    ASSERT_FALSE(box.empty()) << "no message after the run, looked for 30 s";
    run_command("xdotool windowfocus --sync " + box + " 2>/dev/null; xdotool key Return");
    EXPECT_TRUE(gone(dialog)) << "the dialog did not close";
    EXPECT_TRUE(wait_for_process_end(launcher)) << "the launcher did not end in 20 s";
}

}  // namespace
