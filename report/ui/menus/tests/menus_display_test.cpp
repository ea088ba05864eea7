// The runner's main window on a private X server, driven by xdotool as a person would: its
// menu bar comes up once the loop runs with each pull-down once, the File menu opened with the pointer shows Connect
// enabled and Disconnect greyed while nothing is connected (read from a screen capture), and
// choosing Exit ends the program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "xvfb_server.h"

namespace {

// The darkest grey level (0 black .. 255 white) inside a box of a capture.
int darkest(const std::string &png, const std::string &box)
{
    int least = 255;
    for (const auto &[at, rgb] : read_png(png, box)) {
        const int level = (int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF)) / 3;
        least = std::min(least, level);
    }
    return least;
}

bool ended(pid_t child, int *status)
{
    for (int i = 0; i < 200; ++i) {
        if (waitpid(child, status, WNOHANG) == child)
            return true;
        usleep(100000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return false;
}

TEST(MenusOnADisplay, TheMainWindowsBarGreysDisconnectAndItsExitEndsTheProgram)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbmenu-display");
    setenv("WIN_DISPLAY", "x11", 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.str().c_str()) != 0)
            _exit(126);
        execl(BRISOLT, BRISOLT, "batch=no", static_cast<char *>(nullptr));
        _exit(127);
    }
    const std::string id = run_command("timeout 30 xdotool search --sync --onlyvisible --name '^Tarvex Runtime$' "
                                       "2>/dev/null | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "no main window appeared";
    // The bar is set by the start-up work a moment after the window shows; File is its first
    // entry, at the left of the strip above the client area.
    usleep(1000000);
    run_command("xdotool mousemove --window " + id + " 20 10 click 1");
    usleep(700000);
    const std::string shot = dir.str() + "/file.png";
    int status = 0;
    run_command("import -window root " + shot, &status);
    ASSERT_EQ(status, 0);
    // The bar holds File, Edit, Window and Help once each: nothing is drawn right of Help,
    // where a second Window and Help would stand.
    EXPECT_GT(darkest(shot, "200x14+175+3"), 200) << "the bar ends with Help";
    // Rows of the pull-down: Connect (enabled, black text) above Disconnect (greyed).
    EXPECT_LT(darkest(shot, "90x12+20+86"), 60) << "Connect is drawn in the enabled colour";
    const int disconnect = darkest(shot, "90x12+20+104");
    EXPECT_GT(disconnect, 90) << "Disconnect is greyed";
    EXPECT_LT(disconnect, 200) << "Disconnect is drawn at all";
    // Exit, the pull-down's last item.
    run_command("xdotool mousemove --window " + id + " 30 162 click 1");
    int exit_status = -1;
    ASSERT_TRUE(ended(child, &exit_status)) << "Exit did not end the program";
    ASSERT_TRUE(WIFEXITED(exit_status));
    EXPECT_EQ(WEXITSTATUS(exit_status), 0);
}

}  // namespace
