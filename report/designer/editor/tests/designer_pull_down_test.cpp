// A pull-down of the designer's main window bar, opened by a click on its title, goes with a
// click elsewhere in the window, and a second click on the title opens no second pull-down over
// it. The designer runs on a private X server as a person starts it; the pull-downs are the
// X windows of the menu class that xdotool finds shown.

#include <gtest/gtest.h>

#include <string>

#include "designer_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

int pull_downs_shown()
{
    int n = 0;
    for (char c : run_command("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null"))
        n += c == '\n';
    return n;
}

TEST(DesignerPullDown, AClickOutsideAPullDownClosesItAndASecondClickOnItsTitleOpensNoOther)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir{"designer-pull-down"};
    ASSERT_TRUE(make_sample_database(dir));
    pid_t pid = launch_designer(dir);
    const std::string main = window_named("^Tarvex Designer$");
    ASSERT_FALSE(main.empty()) << "the designer's main window did not appear";
    ASSERT_TRUE(pull_down_opened(main, 20)) << "File opened no pull-down";
    run_command("xdotool mousemove --window " + main + " 400 300 click 1; " + kIdle);
    EXPECT_TRUE(pull_down_gone(10)) << "a click in the window left the pull-down open";

    run_command("xdotool mousemove --window " + main + " 20 10 click 1");
    ASSERT_TRUE(pull_down_shown(10)) << "File opened no pull-down the second time";
    run_command("xdotool mousemove --window " + main + " 20 10 click 1; " + kIdle);
    EXPECT_LE(pull_downs_shown(), 1) << "a second click on the title opened a second pull-down";
    run_command("xdotool key Escape");
    EXPECT_TRUE(pull_down_gone(10)) << "Escape left the pull-down open";
    EXPECT_EQ(exited_cleanly(main, pid, dir), "");
    end_designer(pid);
}

}  // namespace
