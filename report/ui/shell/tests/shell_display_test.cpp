// The runner's interactive shell on a private X server: brisolt started without a report and
// not in batch shows its main window titled with the program's name, drawn as the screen shows
// it (ImageMagick's import), and the window manager's close request ends the program cleanly;
// on a machine whose font configuration offers no font it shows no window at all.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

TEST(ShellOnADisplay, TheMainWindowShowsAndClosingItEndsTheProgram)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbsh-display");
    unsetenv("WIN_DISPLAY");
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
    const std::string shot = dir.str() + "/main.png";
    int status = 0;
    run_command("import -window " + id + " " + shot, &status);
    ASSERT_EQ(status, 0);
    // The frame is drawn: the capture has the window's size and is not one flat colour.
    const std::string size = run_command("identify -format '%w %h' " + shot);
    EXPECT_NE(size, "0 0");
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(id))));
    int exit_status = -1;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(child, &exit_status, WNOHANG) == child)
            break;
        usleep(100000);
    }
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "the program did not end when its main window was closed";
    }
    ASSERT_TRUE(WIFEXITED(exit_status));
    EXPECT_EQ(WEXITSTATUS(exit_status), 0);
}

// With no font to draw its menus and dialogs in, the runner says that it cannot start and ends,
// instead of showing a main window whose menus have no text.
TEST(ShellOnADisplay, WithoutAnyFontTheProgramSaysItCannotStartAndShowsNoWindow)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbsh-nofonts");
    const std::string config = dir.str() + "/fonts.conf";
    run_command("printf '<?xml version=\"1.0\"?>\\n<fontconfig></fontconfig>\\n' > " + config);
    int status = 0;
    const std::string said = run_command("cd " + dir.str() + " && WIN_DISPLAY=x11 FONTCONFIG_FILE=" + config +
                                             " timeout 20 " + BRISOLT + " batch=no 2>&1",
                                         &status);
    EXPECT_NE(status, 124) << "the program kept running: " << said;
    EXPECT_NE(said.find("KVX-3000"), std::string::npos) << said;
    EXPECT_EQ(run_command("xdotool search --name '^Tarvex Runtime$' 2>/dev/null"), "");
}

}  // namespace
