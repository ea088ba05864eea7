// File > Open with no name given: Return in the file dialog is not Cancel. The designer says a
// name must be given and asks again, and the name typed then opens the report. The designer
// runs on a private X server as a person starts it; the alert is read by tesseract and the
// report opened is shown by File > Save writing that file again.

#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

TEST(DesignerOpenEmptyName, ReturnOnNoNameSaysANameMustBeGivenAndAsksAgain)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir{"designer-open-empty"};
    const std::string report = demo_report_in(dir);
    ASSERT_FALSE(report.empty()) << "no report or database to start from";
    pid_t pid = launch_designer(dir);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";

    // File > Open..., the file system chosen, then Return on the empty name.
    ASSERT_FALSE(file_dialog_through_location(main, 48, "^Open$").empty()) << "no file dialog";
    run_command("xdotool key Return; " + kIdle);
    const std::string alert = window_named("^Tarvex$", 20);
    ASSERT_FALSE(alert.empty()) << "Return on no name said nothing"
                                << (shown("^Open$") ? "" : " and closed the dialog as Cancel would");
    const std::string png = dir.str() + "/alert.png";
    std::string words;
    wait_until([&] {
        run_command("import -window " + alert + " " + png);
        words = block_words(png);
        return words.find("must be given") != std::string::npos;
    }, 20);
    // "KVX-0507: A name must be given." as tesseract reads the alert's face.
    EXPECT_NE(words.find("0507"), std::string::npos) << png << ": " << words;
    EXPECT_NE(words.find("must be given"), std::string::npos) << png << ": " << words;

    // The alert's OK gives the dialog back, and a name typed in it opens the report.
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$")) << "the alert stayed";
    ASSERT_FALSE(window_named("^Open$", 20).empty()) << "the dialog did not come back after the message";
    run_command(kIdle + "; xdotool type '" + report + "' && xdotool key Return");
    ASSERT_TRUE(none_shown("^Open$")) << "the name typed did not close the dialog";
    EXPECT_FALSE(saved_by_file_save(main, report).empty()) << "File > Save wrote no report: none was opened";
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
    end_designer(pid);
}

}  // namespace
