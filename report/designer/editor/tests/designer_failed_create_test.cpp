// A Create New whose class's server fails leaves the report as it was: the designer started as a
// person starts it on a private X server, the graph's server registered with olereg as a program
// that ends with status 1, the OLE tool's rectangle dragged and Create New of the graph chosen;
// after the designer's message, File > Exit asks nothing and the report's file is untouched.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "designer_steps.h"
#include "object_servers.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

TEST(DesignerFailedCreateNew, LeavesNothingToSaveAtExit)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir{"designer-failed-create"};
    const std::string report = dir.str() + "/edited.rex";
    std::ofstream(dir.str() + "/servers.reg") << kObjectServers << "[HKEY_CLASSES_ROOT\\CLSID\\"
                                                 "{6B2D1F21-3C4E-4F60-91A2-B3C4D5E6F708}\\LocalServer32]\n"
                                                 "@=\"/bin/false\"\n";
    int status = 0;
    const std::string said = run_command("cd " + dir.str() + " && cp " + QUENDAL_SAMPLES +
                                             "/demo.rex edited.rex && env -i PATH=/usr/bin:/bin " + OLEREG +
                                             " servers.reg 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_TRUE(make_sample_database(dir));
    const std::string before = slurp(report);
    const long long written = written_at(report);

    pid_t pid = launch_designer(dir);
    designer_ender ender{pid};
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(through_location(main, 48, report, "^Open$")) << "the report did not open";
    ASSERT_TRUE(choose_from_menu(main, 20, 40, 172)) << "File > Layout was not taken";
    ASSERT_TRUE(layout_drawn(main, dir.str() + "/layout.png")) << "the layout did not draw";

    // The OLE tool (the palette's 22nd cell) and a rectangle below the report's frames.
    run_command("xdotool mousemove --window " + main + " 16 557 click 1; " + kIdle + "; xdotool mousemove --window " +
                main + " 150 430 mousedown 1; " + kIdle + "; xdotool mousemove --window " + main + " 200 470; " +
                kIdle + "; xdotool mousemove --window " + main + " 270 510; " + kIdle + "; xdotool mouseup 1");
    const std::string dialog = window_named("^Insert Object$", 20);
    ASSERT_FALSE(dialog.empty()) << "the OLE tool's rectangle opened no dialog";
    ASSERT_TRUE(wait_until([&] { return run_command("xdotool getwindowfocus 2>/dev/null | tr -d '\\n'") == dialog; }));
    // Create New, the class list, its second entry (the graph), Return.
    run_command("xdotool key alt+n; " + kIdle + " " + dialog + "; xdotool key alt+t; " + kIdle + " " + dialog +
                "; xdotool key Home; " + kIdle + " " + dialog + "; xdotool key Down; " + kIdle + " " + dialog +
                "; xdotool key Return");
    ASSERT_TRUE(none_shown("^Insert Object$")) << "Return did not close the dialog";
    const std::string box = window_named("^Tarvex$", 20);
    ASSERT_FALSE(box.empty()) << "the failure was not told";
    const std::string box_png = dir.str() + "/box.png";
    std::string words;
    EXPECT_TRUE(wait_until([&] {
        run_command("import -window " + box + " " + box_png);
        words = block_words(box_png);
        return words.find("could not be made") != std::string::npos;
    })) << words;
    run_command("xdotool key Return");
    ASSERT_TRUE(none_shown("^Tarvex$")) << "Return left the message box up";

    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
    EXPECT_EQ(written_at(report), written);
    EXPECT_EQ(slurp(report), before);
}

}  // namespace
