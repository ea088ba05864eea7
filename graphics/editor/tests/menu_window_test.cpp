// The editor window with its menu bar on an X display (a private Xvfb at 96 dots per inch),
// driven with xdotool: a click selects and makes the object items live (greyed before it on the
// screen, live after it), the arrow keys move
// the selection one command each, the Edit menu's Undo key takes the last move back, after
// which the item reads Redo with mnemonic R and that key redoes it; clicking empty paper greys
// the object items again.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "display_program.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

struct MenuWindow : display_program::DisplayProgram {
    int x = 0, y = 0;

    // With `exit_line` the program's exit status follows its output as "exit STATUS".
    explicit MenuWindow(bool exit_line = false) : DisplayProgram("hasquel-menu", "hasquel_edit") {
        int status = 0;
        run_command("WIN_DISPLAY=headless " + std::string(HASQUEL_RESOURCES) + " " + folder.file("vgi.res"), &status);
        EXPECT_EQ(status, 0);
        const std::string program = "QDL_HFK2=" + folder.path().string() + " WIN_DISPLAY=x11 " +
                                    std::string(HASQUEL_EDIT) + " --menu >" + out + " 2>&1";
        launch(exit_line ? "(" + program + "; echo exit $? >>" + out + ") >/dev/null 2>&1 & echo $!"
                         : program + " & echo $!");
        EXPECT_TRUE(wait_for("ready")) << output();
        std::sscanf(output().c_str() + output().find("content "), "content %d %d", &x, &y);
        settle();
        // The window's bar lies above its content: the rectangle's inside, 41 pixels into the
        // page, shows where the content really begins.
        for (int dy = 0; dy < 80; ++dy)
            if (pixel(x + 120, y + dy) == "255,0,0") {
                y += dy - 41;
                break;
            }
    }
    // The last line that starts with the text.
    std::string last(const std::string &start) const {
        const std::string o = output();
        const size_t at = o.rfind("\n" + start);
        if (at == std::string::npos)
            return "";
        return o.substr(at + 1, o.find('\n', at + 1) - at - 1);
    }
    void focus() const {
        run_command("timeout 20 xdotool windowfocus --sync " + window + "; for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"" +
                    window + "\" ] && break; sleep 0.01; done");
    }
    // The pull-down opened by its title on the window's bar, then the item's mnemonic key once
    // the pull-down has the keys. (Alt and the title's letter open it only while no view of
    // the window holds the focus, and a click in the drawing gives the pane the focus.)
    void menu_keys(int title_x, char item) const {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(title_x) +
                    " 10 click --delay 0 1; menu=$(timeout 20 xdotool search --sync --onlyvisible --class '^#menu$' "
                    "2>/dev/null | head -1); "
                    "for i in $(seq 300); do [ \"$(xdotool getwindowfocus)\" = \"$menu\" ] && break; sleep 0.01; done; "
                    "xdotool key " + std::string(1, item));
    }
};

class MenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(test_display().error, ""); }
};

TEST_F(MenuWindowTest, TheEditMenusKeysUndoTheLastMoveAndTheItemThenReadsRedo) {
    MenuWindow w;
    ASSERT_FALSE(w.window.empty());
    // Bring to Front, the Arrange menu's first item, greyed while nothing is selected and live
    // once something is: the darkest pixel of its text.
    auto bring_to_front = [&] {
        w.act("mousemove --window " + w.window + " 100 10 click --delay 0 1");
        // The pull-down is a window of its own: the screen is read where it lies.
        int left = 0, top = 0;
        std::sscanf(run_command("xdotool getwindowgeometry --shell " + w.window + " | grep -E '^[XY]=' | tr '\\n' ' '")
                        .c_str(),
                    "X=%d Y=%d", &left, &top);
        const int darkest = std::stoi(
            "0" + run_command("import -window root -crop 90x12+" + std::to_string(left + 92) + "+" +
                              std::to_string(top + 25) + " -format '%[fx:int(255*minima.r)]' info: 2>/dev/null"));
        w.act("key Escape");
        return darkest;
    };
    EXPECT_GT(bring_to_front(), 90) << "greyed without a selection";
    w.xdotool("mousemove " + std::to_string(w.x + 100) + " " + std::to_string(w.y + 90) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("command 11")) << w.output();
    ASSERT_TRUE(w.wait_for("item 28685 ")) << w.output();
    EXPECT_EQ(w.last("item 28685 "), "item 28685 1") << "Bring to Front is live with a selection";
    EXPECT_EQ(w.last("rectangle "), "rectangle 3413 3413 13653 8533 selected");
    EXPECT_LT(bring_to_front(), 60) << "live with a selection";
    w.focus();
    for (int i = 1; i <= 3; ++i) {
        w.xdotool("key Right");
        ASSERT_TRUE(w.wait_for("command 9", size_t(i))) << w.output();
    }
    ASSERT_TRUE(w.wait_for("item 32784 ", 4)) << w.output();
    EXPECT_EQ(w.last("rectangle "), "rectangle 3668 3413 13653 8533 selected");
    EXPECT_EQ(w.last("item 32784 "), "item 32784 Undo U 1");

    w.menu_keys(54, 'u');
    ASSERT_TRUE(w.wait_for("command 9", 4)) << w.output();
    ASSERT_TRUE(w.wait_for("item 32784 Redo", 1)) << w.output();
    EXPECT_EQ(w.last("rectangle "), "rectangle 3583 3413 13653 8533 selected") << "one step back";
    EXPECT_EQ(w.last("item 32784 "), "item 32784 Redo R 1");

    // R, the mnemonic the item now has, redoes the move.
    const size_t undo_lines = w.count("item 32784 Undo U 1");
    w.menu_keys(54, 'r');
    ASSERT_TRUE(w.wait_for("command 9", 5)) << w.output();
    ASSERT_TRUE(w.wait_for("item 32784 Undo U 1", undo_lines + 1)) << w.output();
    EXPECT_EQ(w.last("rectangle "), "rectangle 3668 3413 13653 8533 selected");

    // Empty paper (a click there selects by an empty marquee): nothing selected, the object
    // items grey.
    w.xdotool("mousemove " + std::to_string(w.x + 600) + " " + std::to_string(w.y + 420) + " click --delay 0 1");
    ASSERT_TRUE(w.wait_for("item 28685 0")) << w.output();
    EXPECT_EQ(w.last("rectangle "), "rectangle 3668 3413 13653 8533");
}

// File, Quit asks first; its OK ends the editor, which takes its menus, observers and
// document down without a fault (the sanitizers would report one and fail the exit status).
TEST_F(MenuWindowTest, QuitAsksAndTheEditorEndsCleanly) {
    MenuWindow w(true);
    ASSERT_FALSE(w.window.empty());
    w.menu_keys(20, 'q');
    w.settle();
    // The question has the keys; its OK button lies left of the default Cancel.
    const std::string alert = run_command("xdotool getwindowfocus");
    ASSERT_NE(alert.substr(0, alert.find('\n')), w.window) << "the question is shown";
    run_command("xdotool mousemove --window " + alert.substr(0, alert.find('\n')) + " 164 73 click --delay 0 1");
    ASSERT_TRUE(w.wait_for("exit ")) << w.output();
    EXPECT_EQ(w.last("exit "), "exit 0") << w.output();
}

} // namespace
