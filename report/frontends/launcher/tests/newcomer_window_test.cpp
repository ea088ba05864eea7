// The launcher as a newcomer meets it with only a report and a user named: its dialog is the
// one window it shows, and Run with the server and call mode it starts with, when no names file
// knows that server, says what to name instead of only pointing at the network.
#include <gtest/gtest.h>

#include <string>

#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string in_quotes(const std::string &text) { return "'" + text + "'"; }

// Waits until the program of the window has dealt with all sent to it, drawing included.
std::string settled(const std::string &window) { return in_quotes(QUENDAL_WAIT_IDLE) + " " + window + "; "; }

const char *const kAdvice =
    "No Tarvex Server was named, and no names file (kubnames.zqn) knows \"LocalServer\", the name the launcher "
    "starts with.\nName a report server with server=NAME, or run the report on this machine with callmode=local.";

struct newcomer {
    TemporaryFolder folder{"tembrow-defaults"};
    std::string db = folder.file("demo.db");
    // The issue's own line: a report and a user, nothing else.
    std::string line = "/Report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex -userid:scott@" + db;
    std::string environment(bool display) const
    {
        return "cd " + in_quotes(folder.str()) + " && env -i HOME=" + in_quotes(folder.str()) +
               (display ? " DISPLAY=" + in_quotes(test_display().name) : std::string()) + " PATH=/usr/bin:/bin ";
    }
};

TEST(LauncherNewcomer, TheDialogIsTheOnlyWindowAndRunSaysWhatToNameWhenNoServerIsKnown)
{
    ASSERT_EQ(test_display().error, "");
    newcomer person;
    const std::string pid = run_command(person.environment(true) + in_quotes(TEMBROW) + " " + person.line +
                                        " showui > " + in_quotes(person.folder.file("log")) + " 2>&1 & echo $!");
    const std::string dialog = find_window("^Run Report$");
    ASSERT_NE(dialog, "") << "no Run Report dialog in 30 s" << run_command("cat " + in_quotes(person.folder.file("log")));
    // No frame of the toolkit's stands beside the dialog: the screen's corner, where it stood,
    // shows the bare root.
    EXPECT_EQ(run_command("xdotool search --onlyvisible --class '^ui23MDIroot_W32$' 2>/dev/null"), "");
    const std::string corner = person.folder.file("screen.png");
    run_command(settled(dialog) + "import -window root " + in_quotes(corner));
    EXPECT_EQ(run_command("convert " + in_quotes(corner) + " -crop 400x400+0+0 -format '%[fx:maxima]' info:"), "0")
        << "the screen's corner is all black";

    // One click on Run, with the server and the call mode the dialog starts with; the pointer's
    // move is not waited for: the server takes the move and the press in the order sent (a
    // --sync move to where the pointer already is waits for a motion never made).
    run_command("eval $(xdotool getwindowgeometry --shell " + dialog +
                "); xdotool mousemove $((X + 420 - 100 + 40)) $((Y + 12 + 13)) click 1");
    const std::string box = find_window("^Run Report Error$");
    ASSERT_NE(box, "") << "no Run Report Error box in 30 s";
    const std::string shot = person.folder.file("box.png"), large = person.folder.file("box-large.png");
    run_command(settled(box) + "import -window " + box + " " + in_quotes(shot) + " && convert " + in_quotes(shot) +
                " -filter Lanczos -resize 300% " + in_quotes(large));
    const std::string read = run_command("tesseract " + in_quotes(large) + " - 2>/dev/null");
    EXPECT_NE(read.find("callmode=local"), std::string::npos) << read;
    EXPECT_NE(read.find("server="), std::string::npos) << read;
    run_command("xdotool windowfocus --sync " + box + " 2>/dev/null; xdotool key Return");
    // Without stayup the dialog closes after its Run, and the program ends.
    EXPECT_TRUE(wait_for_process_end(std::stoi(pid)));
}

// The same run without a display: the box's text on the terminal, the control's message and
// then what to name; a server the person names is not the launcher's to explain.
TEST(LauncherNewcomer, TheHiddenRunTellsTheSameOnTheTerminal)
{
    newcomer person;
    struct row {
        std::string extra;
        bool advised;
    } rows[] = {{"", true}, {"server=q1", false}, {"server=LocalServer", false}};
    for (const row &r : rows) {
        int status = -1;
        const std::string said =
            run_command(person.environment(false) + in_quotes(TEMBROW) + " " + person.line + " " + r.extra + " 2>&1",
                        &status);
        EXPECT_EQ(status, 0) << r.extra;
        EXPECT_EQ(said.rfind("Run Report Error: Can not run report: Cannot connect to the Tarvex Server. Network tns "
                             "name of Tarvex Server is unknown or incorrectly defined. \nCheck your network setup. ",
                             0),
                  0u)
            << said;
        EXPECT_EQ(said.find(kAdvice) != std::string::npos, r.advised) << r.extra << ": " << said;
    }
}

}  // namespace
