// The queue managers' Launcher button as a newcomer presses it: each program started with an
// empty environment (a home, a display and the system's search path) and no queue, "Not Now"
// in its first box, then Launcher: the launcher's "Run Report" dialog comes up.
#include <gtest/gtest.h>

#include <string>

#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

std::string in_quotes(const std::string &text) { return "'" + text + "'"; }

// The first shown window whose whole title is `name`, taken once its program has dealt with
// showing it; empty, and said, when none came in `seconds`.
std::string window_named(const std::string &name, int seconds = 30)
{
    const std::string window = find_window("^" + name + "$", seconds * 1000);
    if (window.empty())
        ADD_FAILURE() << "no window titled \"" << name << "\" was shown in " << seconds << " s";
    else if (!wait_until_idle(uint32_t(std::stoul(window))))
        ADD_FAILURE() << "the program of the window \"" << name << "\" did not answer its pings";
    return window;
}

// A click at (x, y) of the window, once the program has dealt with it.
void click_in(const std::string &window, int x, int y)
{
    run_command("eval $(xdotool getwindowgeometry --shell " + window + "); xdotool mousemove $((X + " +
                std::to_string(x) + ")) $((Y + " + std::to_string(y) + ")) click 1; '" + QUENDAL_WAIT_IDLE + "' " +
                window);
}

TEST(QueueLauncherButton, StartsTheLaunchersDialogWithNothingSet)
{
    ASSERT_EQ(test_display().error, "");
    for (const char *program : {CRAVELT, EMBROSK}) {
        SCOPED_TRACE(program);
        TemporaryFolder home{"queue-newcomer"};
        const std::string pid =
            run_command("cd " + in_quotes(home.str()) + " && env -i HOME=" + in_quotes(home.str()) + " DISPLAY=" +
                        in_quotes(test_display().name) + " PATH=/usr/bin:/bin " + in_quotes(program) + " > " +
                        in_quotes(home.file("log")) + " 2>&1 & echo $!");
        const std::string box = window_named("Choose a Queue");
        ASSERT_NE(box, "") << run_command("cat " + in_quotes(home.file("log")));
        click_in(box, 124, 101);  // Not Now
        const std::string main = window_named("Queue Manager - <No queue>");
        ASSERT_NE(main, "");
        // The toolbar's Launcher button, the seventh.
        click_in(main, 280 + 6 * 90 + 40, 22 + 17);
        const std::string dialog = window_named("Run Report");
        EXPECT_NE(dialog, "") << "no launcher came up";
        if (!dialog.empty()) {
            // The launcher the queue manager started ends when its dialog is closed.
            const std::string launcher = run_command("pgrep -P " + pid.substr(0, pid.find('\n')) + " | head -1");
            send_delete_window(uint32_t(std::stoul(dialog)));
            ASSERT_NE(launcher, "");
            EXPECT_TRUE(wait_for_process_end(std::stoi(launcher)));
        }
        send_delete_window(uint32_t(std::stoul(main)));
        EXPECT_TRUE(wait_for_process_end(std::stoi(pid)));
    }
}

}  // namespace
