// The queue manager as its user meets it: the program on a display of its own (Xvfb) against
// the scripted report server, driven with xdotool; and the pieces of its window that stand on
// their own (the command line, the password file, the cell texts).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "names_file.h"
#include "process_end.h"
#include "queue_window.h"
#include "run_command.h"
#include "scripted_server.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "win_locale.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace {

// The shell step that waits until the programs on the display have dealt with the steps before.
std::string settle()
{
    return std::string("'") + QUENDAL_WAIT_IDLE + "'";
}

using namespace scripted;

// The lines of a file another program writes, read when asked.
size_t line_count(const std::string &path)
{
    std::ifstream in(path);
    return size_t(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// The window of a dialog by its title, and its place on the screen.
struct placed_window {
    std::string id;
    int x = 0, y = 0;
};
// The first shown window whose whole title is `title`, taken once its program has dealt with
// showing it; an empty id when none came in `seconds`.
placed_window shown_window(const std::string &title, int seconds = 20)
{
    placed_window w;
    w.id = find_window("^" + title + "$", seconds * 1000);
    if (w.id.empty()) {
        ADD_FAILURE() << "no window titled \"" << title << "\" was shown in " << seconds << " s";
        return w;
    }
    if (!wait_until_idle(uint32_t(std::stoul(w.id))))
        ADD_FAILURE() << "the program of the window \"" << title << "\" did not answer its pings";
    const std::string g = run_command("xdotool getwindowgeometry --shell " + w.id + " | grep -E '^(X|Y)='");
    sscanf(g.c_str(), "X=%d\nY=%d", &w.x, &w.y);
    return w;
}

TEST(QueueCommandLine, TakesTheQueueAndUserAndThePasswordOnlyFromAPrivateFile)
{
    TemporaryFolder dir{"queue-cmdline"};
    const std::string secret = dir.file("pw");
    std::ofstream(secret) << "secret\n";
    chmod(secret.c_str(), 0600);
    queue_startup s = ParseQueueCommandLine({"/q", "\"q a\"", "/u=admin", "/pwfile=" + secret});
    EXPECT_EQ(s.queue, "q a");
    EXPECT_EQ(s.user, "admin");
    EXPECT_EQ(s.password, "secret");
    EXPECT_FALSE(s.error);
    EXPECT_FALSE(s.ask_password);

    chmod(secret.c_str(), 0640);
    s = ParseQueueCommandLine({"/u", "admin", "/pwfile=" + secret});
    EXPECT_TRUE(s.error) << "a file the group may read is refused";
    EXPECT_EQ(s.password, "");
    EXPECT_TRUE(s.ask_password) << "the password is then asked for";

    s = ParseQueueCommandLine({"/u", "admin", "/p", "secret", "/q", "q1"});
    EXPECT_TRUE(s.error) << "a password in the open is not taken";
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.queue, "q1");

    symlink(secret.c_str(), dir.file("link").c_str());
    chmod(secret.c_str(), 0600);
    std::string text;
    EXPECT_FALSE(ReadPasswordFile(dir.file("link"), &text)) << "a link is not followed";
    EXPECT_FALSE(ReadPasswordFile(dir.file("none"), &text));
    EXPECT_TRUE(ReadPasswordFile(secret, &text));
}

TEST(QueueCommandLine, StartsAnotherInstanceAndTheLauncherWithTheQueueQuoted)
{
    EXPECT_EQ(QueueManagerArguments("cravelt", "q a"), (std::vector<std::string>{"cravelt", "/q", "\"q a\""}));
    EXPECT_EQ(QueueManagerArguments("cravelt", ""), std::vector<std::string>{"cravelt"});
    EXPECT_EQ(LauncherArguments("tembrow", "q1"), (std::vector<std::string>{"tembrow", "showui", "server=\"q1\""}));
    EXPECT_EQ(LauncherArguments("kelvath", ""), (std::vector<std::string>{"kelvath", "showui"}));
}

TEST(QueueCells, AreCutToTheirWidth)
{
    const text_measure chars = [](const std::string &t) { return int(t.size()); };
    struct row {
        const char *text;
        int width;
        const char *truncated, *abbreviated;
    } rows[] = {
        {"Payroll", 7, "Payroll", "Payroll"},
        {"Payroll", 6, "Pay...", "Pay..."},
        {"Payroll", 3, "...", "..."},
        {"Payroll", 2, "", ""},
        {"/reports/2031/march/payroll.rex", 24, "/reports/2031/march/p...", "/reports/.../payroll.rex"},
        {"/reports/2031/march/payroll.rex", 30, "/reports/2031/march/payroll...", "/reports/.../march/payroll.rex"},
        {"\\\\server\\share\\dir\\a.rex", 21, "\\\\server\\share\\dir...", "\\\\server\\...\\a.rex"},
        {"c:\\reports\\long\\a.rex", 16, "c:\\reports\\lo...", "c:\\...\\a.rex"},
        {"c:\\reports\\long\\a.rex", 10, "c:\\repo...", "a.rex"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(TruncateTextToWidth(r.text, r.width, chars), r.truncated) << r.text << " " << r.width;
        EXPECT_EQ(AbbreviatePathToWidth(r.text, r.width, chars), r.abbreviated) << r.text << " " << r.width;
    }
}

// ---- the program on a display ---------------------------------------------------------------

// the menu strip, then the toolbar, above the job list
constexpr int kMenuHeight = 22, kBarHeight = kMenuHeight + 34, kHeaderHeight = 20, kRowHeight = 18;
constexpr int kButtonsLeft = 280, kButtonStep = 90;
enum { kRefresh, kRemove, kToTop, kUp, kDown, kToBottom, kLauncher, kNewWindow };

class QueueWindow : public ::testing::Test {
protected:
    TemporaryFolder dir{"queue-window-server"};
    TemporaryFolder profile{"queue-window-profile"};
    TemporaryFolder bin{"queue-window-bin"};
    pid_t server = -1;
    std::string window_x, window_y, program_pid;

    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        setenv("QUENDAL_PROFILE_DIR", profile.str().c_str(), 1);
        for (const char *program : {"cravelt", "embrosk"}) {
            win_profile_write_int(program, "Preferences", "Warn on Remove Current Job", 0);
            win_profile_write_string(program, "Recent Queue List", "Queue1", "q1");
            win_profile_write_string(program, "Recent Queue List", "Queue2", "q2");
        }
        script("2030 1 1 1 1", {"41|0|Ledger|scott|0|1|/r/ledger.rex|1|0||0|0|0",
                                "42|0|Audit|ford|0|1|/r/audit.rex|1|0||0|0|0",
                                "43|0|Payroll|adams|0|1|/r/payroll.rex|1|0||0|0|0"});
        int port = 0;
        server = start_server(dir.str(), &port);
        ASSERT_GT(port, 0);
        use_system_names("q1=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(port) +
                         "))\nq2=(ADDRESS=(HOST=127.0.0.1)(PORT=" + std::to_string(port) + "))");
        const std::string pw = profile.file("admin.pw");
        std::ofstream(pw) << "secret\n";
        chmod(pw.c_str(), 0600);
    }
    void TearDown() override
    {
        if (!program_pid.empty())
            end_process(std::stoi(program_pid));
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        unsetenv("QUENDAL_PROFILE_DIR");
    }
    void script(const std::string &head, const std::vector<std::string> &entries)
    {
        std::ofstream out(dir.file("script"), std::ios::trunc);
        out << head << '\n';
        for (const std::string &e : entries)
            out << e << '\n';
    }
    std::vector<std::string> log()
    {
        std::vector<std::string> lines;
        std::ifstream in(dir.file("log"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("listing", 0) != 0)
                lines.push_back(line);
        return lines;
    }
    void clear_log() { std::ofstream(dir.file("log"), std::ios::trunc); }
    // Waits (five seconds at most) for the program to end by itself, as File, Exit makes it.
    void ended() { wait_for_process_end(std::stoi(program_pid), 5000); }

    // Starts the program and waits for its main window on queue q1.
    void start(const std::string &program, const std::string &arguments, const std::string &path_first = "")
    {
        const std::string env = path_first.empty() ? "" : "PATH='" + path_first + "':\"$PATH\" ";
        program_pid = run_command("(" + env + "'" + program + "' " + arguments + " > '" + dir.file("out.txt") +
                                  "' 2>&1 & echo $!)");
        while (!program_pid.empty() && program_pid.back() == '\n')
            program_pid.pop_back();
        locate();
    }
    // Waits for the main window on queue q1 and takes its place.
    void locate()
    {
        const placed_window main = shown_window("Queue Manager - q1", 30);
        ASSERT_NE(main.id, "") << run_command("cat '" + dir.file("out.txt") + "'");
        run_command("timeout 20 xdotool windowactivate --sync " + main.id + " 2>/dev/null");
        window_x = std::to_string(main.x);
        window_y = std::to_string(main.y);
    }
    // The server takes the pointer's move and the press in the order sent, so the move is not
    // waited for: xdotool's --sync waits for a motion, which a move to where the pointer already
    // is never makes (a second click on the same place waited 15 s).
    void click(int x, int y, const std::string &modifier = "")
    {
        const std::string at = "xdotool mousemove $((" + window_x + " + " + std::to_string(x) + ")) $((" +
                               window_y + " + " + std::to_string(y) + ")) ";
        if (modifier.empty())
            run_command(at + "click 1; " + settle());
        else
            run_command(at + "keydown " + modifier + " click 1 keyup " + modifier + "; " + settle());
    }
    void click_header(int x) { click(x, kBarHeight + kHeaderHeight / 2); }
    void click_row(int row, const std::string &modifier = "")
    {
        click(200, kBarHeight + kHeaderHeight + row * kRowHeight + kRowHeight / 2, modifier);
    }
    void click_button(int index) { click(kButtonsLeft + index * kButtonStep + 40, kMenuHeight + 17); }
    // The server's log once it holds `lines` lines besides its listings (five seconds at most).
    std::vector<std::string> wait_log(size_t lines)
    {
        if (!wait_until([&] { return log().size() >= lines; }, 5))
            ADD_FAILURE() << "the server's log did not reach " << lines << " lines in 5 s";
        return log();
    }
};

TEST_F(QueueWindow, ListsSortsRemovesAndMovesTheJobsOfAQueue)
{
    start(CRAVELT, "/q q1 /u admin /pwfile=" + profile.file("admin.pw"));
    const std::string cmdline = run_command("tr '\\0' ' ' < /proc/" + program_pid + "/cmdline");
    EXPECT_NE(cmdline.find("/q q1"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("secret"), std::string::npos) << "the password travels in no command line";
    EXPECT_NE(run_command("cat '" + dir.file("log") + "'").find("login admin"), std::string::npos)
        << "the administrator logged in with the file's password";
    // the queue manager's window is the only one it shows: no frame of the toolkit's beside it
    EXPECT_EQ(run_command("xdotool search --onlyvisible --class '^ui23MDIroot_W32$' 2>/dev/null"), "");

    // three jobs; the job name's header sorts ascending, descending, ascending: the top row
    // removed tells which job stands there
    const char *const expected[] = {"kill 42", "kill 43", "kill 42"};
    for (const char *kill : expected) {
        clear_log();
        click_header(60);
        click_row(0);
        click_button(kRemove);
        EXPECT_EQ(wait_log(1), std::vector<std::string>{kill});
    }
    clear_log();
    click_row(3);
    click_button(kRemove);
    EXPECT_EQ(log(), std::vector<std::string>{}) << "no fourth row: a click under the rows picks none";

    // the queue moves on: nine jobs, sorted by name as the list is
    script("2030 1 1 2 1", {"21|0|A|u|0|1|/a|1|0||0|0|0", "22|0|B|u|0|1|/b|1|0||0|0|0",
                            "23|0|C|u|0|1|/c|1|0||0|0|0", "24|0|D|u|0|1|/d|1|0||0|0|0",
                            "25|0|E|u|0|1|/e|1|0||0|0|0", "26|0|F|u|0|1|/f|1|0||0|0|0",
                            "27|0|G|u|0|1|/g|1|0||0|0|0", "30|0|X|u|0|1|/x|3|0||0|0|0",
                            "31|0|Y|u|0|1|/y|7|0||0|0|0"});
    click_button(kRefresh);
    clear_log();
    click_row(4);
    click_row(2, "ctrl");
    click_row(6, "ctrl");
    click_button(kUp);
    EXPECT_EQ(wait_log(3), (std::vector<std::string>{"order 27 2147483647", "order 25 2147483647",
                                                     "order 23 2147483647"}))
        << "rows picked as 5, 3, 7 go to the server as 7, 5, 3";
    clear_log();
    click_row(8);
    click_button(kRemove);
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"engine 31"}) << "a current row in state 6 stops its engine";

    // Esc in the dropped queue box keeps the queue and opens nothing
    clear_log();
    click(170, kMenuHeight + 17);
    run_command("xdotool key Down; " + settle() + "; xdotool key Escape; " + settle());
    EXPECT_EQ(run_command("xdotool search --onlyvisible --class '^#box$' 2>/dev/null"), "")
        << "no message";
    const std::string title = run_command("xdotool search --onlyvisible --name '^Queue Manager - ' getwindowname");
    EXPECT_EQ(title, "Queue Manager - q1\n");

    // while Enter closes it on the other queue, which is opened
    click(170, kMenuHeight + 17);
    run_command("xdotool key Down; " + settle() + "; xdotool key Return; " + settle());
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Queue Manager - ' getwindowname"),
              "Queue Manager - q2\n");
}

TEST_F(QueueWindow, AUserWithoutAPasswordFileIsAskedForThePassword)
{
    program_pid = run_command("('" + std::string(CRAVELT) + "' /q q1 /u admin > '" + dir.file("out.txt") +
                              "' 2>&1 & echo $!)");
    while (!program_pid.empty() && program_pid.back() == '\n')
        program_pid.pop_back();
    const placed_window box = shown_window("Administrator Login", 30);
    ASSERT_NE(box.id, "") << run_command("cat '" + dir.file("out.txt") + "'");
    run_command("timeout 20 xdotool windowactivate --sync " + box.id + " 2>/dev/null; " + settle() + "; xdotool type secret; "
                "" + settle() + "; xdotool key Return");
    locate();
    EXPECT_NE(run_command("cat '" + dir.file("log") + "'").find("login admin"), std::string::npos);
    const std::string cmdline = run_command("tr '\\0' ' ' < /proc/" + program_pid + "/cmdline");
    EXPECT_EQ(cmdline.find("secret"), std::string::npos) << cmdline;
    // logged in: the administrator's order buttons move jobs
    clear_log();
    click_row(0);
    click_button(kUp);
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"order 41 2147483647"});
}

TEST_F(QueueWindow, RemovingAsksUntilTheUserSaysNotToAskAgain)
{
    win_profile_write_int("cravelt", "Preferences", "Warn on Remove Current Job", 1);
    start(CRAVELT, "/q q1 /u admin /pwfile=" + profile.file("admin.pw"));
    auto answer = [&](bool uncheck, const char *button_x) {
        const placed_window box = shown_window("Remove Jobs", 30);
        ASSERT_NE(box.id, "");
        std::string steps = "eval $(xdotool getwindowgeometry --shell " + box.id + "); " + settle() + "; ";
        if (uncheck)
            steps += "xdotool mousemove $((X + 20)) $((Y + 51)) click 1; " + settle() + "; ";
        run_command(steps + "xdotool mousemove $((X + " + button_x + ")) $((Y + 85)) click 1; " + settle());
    };
    clear_log();
    click_row(0);
    click_button(kRemove);
    answer(false, "328");   // No
    EXPECT_EQ(log(), std::vector<std::string>{}) << "No removes nothing";
    click_button(kRemove);
    answer(true, "236");    // not again, Yes
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"kill 41"});
    clear_log();
    click_row(1);
    click_button(kRemove);
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"kill 42"}) << "no more questions";
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Remove Jobs$' 2>/dev/null"), "");
}

TEST_F(QueueWindow, EmbroskStartsTheLauncherForItsQueue)
{
    const std::string args = bin.file("args");
    std::ofstream(bin.file("tembrow")) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << "'\n";
    chmod(bin.file("tembrow").c_str(), 0755);
    start(EMBROSK, "/q q1", bin.str());
    click_button(kLauncher);
    EXPECT_TRUE(wait_until([&] { return line_count(args) >= 2; }, 5)) << "the launcher did not write its two arguments in 5 s";
    EXPECT_EQ(run_command("cat '" + args + "'"), "showui\nserver=\"q1\"\n");

    // New Window: another embrosk on the same queue
    click_button(kNewWindow);
    const std::string count = "xdotool search --onlyvisible --name '^Queue Manager - q1$' 2>/dev/null | wc -l";
    EXPECT_TRUE(wait_until([&] { return run_command(count) == "2\n"; }, 10, 20)) << "no second window in 10 s";
    EXPECT_EQ(run_command(count), "2\n");
    // the one the program started, by its id
    const std::string other = run_command("for p in $(pgrep -P " + program_pid +
                                          " -x embrosk); do tr '\\0' ' ' < /proc/$p/cmdline; kill $p; done");
    EXPECT_NE(other.find("/q \"q1\""), std::string::npos) << other;
}

void click_in(const placed_window &w, int x, int y, int clicks = 1)
{
    run_command("xdotool mousemove " + std::to_string(w.x + x) + " " + std::to_string(w.y + y) + " click --repeat " +
                std::to_string(clicks) + " 1; " + settle());
}

// The strip's pull-downs: View switches to the scheduled jobs, Jobs reschedules the row picked
// through the schedule dialog, a double click shows the scheduled job's details, and the
// preferences refuse the named-queue start without a name.
TEST_F(QueueWindow, TheMenusRescheduleAScheduledJobAndShowItsDetails)
{
    start(CRAVELT, "/q q1 /u admin /pwfile=" + profile.file("admin.pw"));
    // View (the third title), Scheduled Jobs (its third item)
    click(8 + 2 * 64 + 10, 11);
    click(4 + 2 * 64 + 20, kMenuHeight + 2 + 2 * 18 + 9);
    EXPECT_NE(run_command("cat '" + dir.file("log") + "'").find("listing 0x397e2"), std::string::npos)
        << "the scheduled jobs were asked for";
    clear_log();
    click_row(0);
    // Jobs, Reschedule... (after Refresh, Job Details, a separator, Remove and Requeue)
    click(8 + 64 + 10, 11);
    click(4 + 64 + 20, kMenuHeight + 2 + 4 * 18 + 8 + 9);
    const placed_window schedule = shown_window("Schedule");
    ASSERT_NE(schedule.id, "") << "the schedule dialog";
    click_in(schedule, 22, 119);          // Repeat every
    click_in(schedule, 270, 183);         // OK
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"reschedule 41 every_1_minute_from_now"})
        << run_command("cat '" + dir.file("out.txt") + "'");

    // a double click on the row: the scheduled job's details
    click_row(0);
    click(200, kBarHeight + kHeaderHeight + kRowHeight / 2);
    run_command("xdotool click --repeat 2 1; " + settle());
    const placed_window details = shown_window("Scheduled Job Details");
    ASSERT_NE(details.id, "");
    run_command("xdotool key Return; " + settle());
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Scheduled Job Details$' 2>/dev/null"), "");

    // Server, Server Status...: the administrator's dialog, closed with Cancel
    click(8 + 3 * 64 + 10, 11);
    click(4 + 3 * 64 + 20, kMenuHeight + 2 + 3 * 18 + 8 + 9);
    const placed_window status = shown_window("Server Status");
    ASSERT_NE(status.id, "") << "the server status dialog";
    run_command("import -window root /tmp/q2/status.png");
    run_command("xdotool key Escape; " + settle());
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Server Status$' 2>/dev/null"), "");

    // File, Preferences...: an interval of 0 is refused and the sheet stays; 30 and the last
    // queue at start-up are kept, and written when File, Exit ends the program
    click(18, 11);
    click(30, kMenuHeight + 2 + 2 * 18 + 8 + 9);
    const placed_window sheet = shown_window("Queue Manager Preferences");
    ASSERT_NE(sheet.id, "");
    const std::string clear = "xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace; " + settle() + "; ";
    click_in(sheet, 265, 122);
    run_command(clear + "xdotool type 0; " + settle());
    click_in(sheet, 310, 369);
    EXPECT_NE(find_window_of_class("^#box$", 3000), "") << "the range message, looked for 3 s";
    run_command("xdotool key Return; " + settle());
    EXPECT_NE(shown_window("Queue Manager Preferences").id, "") << "the sheet stays open";
    click_in(sheet, 265, 122);
    run_command(clear + "xdotool type 30; " + settle());
    click_in(sheet, 34, 67);
    click_in(sheet, 310, 369);
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Queue Manager Preferences$' 2>/dev/null"), "");
    click(18, 11);
    click(30, kMenuHeight + 2 + 3 * 18 + 2 * 8 + 9);
    ended();
    EXPECT_FALSE(process_running(std::stoi(program_pid))) << "Exit ends the program";
    program_pid.clear();
    EXPECT_EQ(win_profile_get_int("cravelt", "Preferences", "Polling Interval", 0), 30);
    EXPECT_EQ(win_profile_get_int("cravelt", "Preferences", "Initial Queue", -1), 1);
}

// Without a queue on the command line the start-up box asks for one: its OK opens the queue
// named; "Not Now" with the box unchecked opens none and keeps the last queue for next time.
TEST_F(QueueWindow, TheStartupBoxOpensTheQueueChosenOrNoneForNow)
{
    auto run = [&] {
        program_pid = run_command("('" + std::string(CRAVELT) + "' > '" + dir.file("out.txt") + "' 2>&1 & echo $!)");
        while (!program_pid.empty() && program_pid.back() == '\n')
            program_pid.pop_back();
        return shown_window("Choose a Queue");
    };
    placed_window box = run();
    ASSERT_NE(box.id, "") << run_command("cat '" + dir.file("out.txt") + "'");
    click_in(box, 214, 101);   // OK on the first recent queue
    locate();
    EXPECT_NE(run_command("cat '" + dir.file("log") + "'").find("listing"), std::string::npos) << "q1 is listed";
    end_process(std::stoi(program_pid));

    box = run();
    ASSERT_NE(box.id, "");
    click_in(box, 22, 59);     // the check box, cleared
    click_in(box, 124, 101);   // Not Now
    EXPECT_NE(shown_window("Queue Manager - <No queue>").id, "");
    click(18, 11);
    click(30, kMenuHeight + 2 + 3 * 18 + 2 * 8 + 9);   // File, Exit
    ended();
    program_pid.clear();
    EXPECT_EQ(win_profile_get_int("cravelt", "Preferences", "Initial Queue", -1), 1);
}

// The help a dialog asks for, as the help engine's log shows it from outside the program: a
// right click on the check box asks for the context-menu help (10) and F1 there for the window
// help (12), both with the dialog's table, whose pair for the box gives 65,536 + 1052.
TEST_F(QueueWindow, ARightClickAndF1InADialogAskForTheHelpOfTheControl)
{
    const std::string help_log = profile.file("help.log");
    program_pid = run_command("(WIN_HELP_LOG='" + help_log + "' '" + std::string(CRAVELT) + "' > '" +
                              dir.file("out.txt") + "' 2>&1 & echo $!)");
    while (!program_pid.empty() && program_pid.back() == '\n')
        program_pid.pop_back();
    const placed_window box = shown_window("Choose a Queue");
    ASSERT_NE(box.id, "") << run_command("cat '" + dir.file("out.txt") + "'");
    run_command("xdotool mousemove " + std::to_string(box.x + 22) + " " + std::to_string(box.y + 59) +
                " click 3; " + settle());
    auto lines = [&](size_t count) {
        if (!wait_until([&] { return line_count(help_log) >= count; }, 5))
            ADD_FAILURE() << "the help log did not reach " << count << " lines in 5 s";
        return run_command("cat '" + help_log + "' 2>/dev/null");
    };
    const std::string after_click = lines(1);
    EXPECT_NE(after_click.find("command 10 window 1052 topic 66588 file "), std::string::npos) << after_click;
    run_command("xdotool key F1; " + settle());
    const std::string after_key = lines(2);
    EXPECT_NE(after_key.find("command 12 window 1052 topic 66588 file "), std::string::npos) << after_key;
    EXPECT_NE(after_key.find(".hlp"), std::string::npos) << "the queue manager's help file";
}

// The window's place is kept in "Main Window": "Location" (16 bytes in hex: left, top, right,
// bottom, little-endian) written at close, and a window opened again takes the place stored.
TEST_F(QueueWindow, TheWindowOpensWhereItWasLeft)
{
    auto exit_program = [&] {
        click(18, 11);
        click(30, kMenuHeight + 2 + 3 * 18 + 2 * 8 + 9);   // File, Exit
        ended();
        program_pid.clear();
    };
    auto edges = [] {
        char hex[64] = {};
        win_profile_get_string("cravelt", "Main Window", "Location", "", hex, sizeof hex);
        std::vector<int32_t> e;
        for (int i = 0; i < 4 && std::strlen(hex) == 32; ++i) {
            uint32_t v = 0;
            for (int b = 3; b >= 0; --b) {
                unsigned byte = 0;
                sscanf(hex + 8 * i + 2 * b, "%2x", &byte);
                v = (v << 8) | byte;
            }
            e.push_back(int32_t(v));
        }
        return e;
    };
    start(CRAVELT, "/q q1");
    const int first_x = std::stoi(window_x), first_y = std::stoi(window_y);
    exit_program();
    std::vector<int32_t> left = edges();
    ASSERT_EQ(left.size(), 4u) << "written at close";
    EXPECT_EQ(win_profile_get_int("cravelt", "Main Window", "Maximized", -1), 0);

    // moved 100 right and 60 down, the same size
    char hex[40] = {};
    const int32_t moved[4] = {left[0] + 100, left[1] + 60, left[2] + 100, left[3] + 60};
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02X", (uint32_t(moved[i / 4]) >> (8 * (i % 4))) & 0xFFu);
    win_profile_write_string("cravelt", "Main Window", "Location", hex);
    start(CRAVELT, "/q q1");
    EXPECT_EQ(std::stoi(window_x), first_x + 100);
    EXPECT_EQ(std::stoi(window_y), first_y + 60);
    exit_program();
    EXPECT_EQ(edges(), std::vector<int32_t>(moved, moved + 4));
}

// Thirty jobs do not fit: End picks the last row and brings it into view, so a click there
// and Remove reach the last job; Home goes back to the first.
TEST_F(QueueWindow, TheKeysAndTheScrollBarReachJobsBeyondTheWindow)
{
    std::vector<std::string> jobs;
    for (int i = 0; i < 30; ++i)
        jobs.push_back(std::to_string(100 + i) + "|0|J" + std::to_string(100 + i) + "|u|0|1|/j|1|0||0|0|0");
    script("2030 1 1 1 1", jobs);
    start(CRAVELT, "/q q1 /u admin /pwfile=" + profile.file("admin.pw"));
    click_row(0);
    run_command("xdotool key End; " + settle());
    clear_log();
    click_button(kRemove);
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"kill 129"}) << "End picked the last job";
    // the last row is in view at the bottom: a click on the last line of the list picks it
    clear_log();
    click_row(18);
    click_button(kRemove);
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"kill 129"});
    click_row(5);   // the keys go to the list again
    run_command("xdotool key Home; " + settle());
    clear_log();
    click_button(kRemove);
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"kill 100"}) << "Home went back to the first";
    // a click in the bar under its thumb pages down: the top row is another job
    click(1000 - 8, kBarHeight + 300);
    run_command("import -window root /tmp/q2/scrolled.png");
    clear_log();
    click_row(0);
    click_button(kRemove);
    const std::vector<std::string> removed = wait_log(1);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_NE(removed[0], "kill 100") << "the bar scrolled the list";
}

// View, Toolbar hides the toolbar: the list moves up under the menu strip, its rows are picked
// there and the Jobs menu still removes them; the choice is kept in "Main Window".
TEST_F(QueueWindow, HidingTheToolbarGivesItsPlaceToTheList)
{
    start(CRAVELT, "/q q1 /u admin /pwfile=" + profile.file("admin.pw"));
    click(8 + 2 * 64 + 10, 11);
    click(4 + 2 * 64 + 20, kMenuHeight + 2 + 5 * 18 + 2 * 8 + 9);   // View, Toolbar
    EXPECT_EQ(run_command("xdotool search --onlyvisible --class '^#box$' 2>/dev/null"), "");
    clear_log();
    click(200, kMenuHeight + kHeaderHeight + kRowHeight / 2);      // the first row, where the toolbar was
    click(8 + 64 + 10, 11);
    click(4 + 64 + 20, kMenuHeight + 2 + 2 * 18 + 8 + 9);           // Jobs, Remove
    EXPECT_EQ(wait_log(1), std::vector<std::string>{"kill 41"});
    click(18, 11);
    click(30, kMenuHeight + 2 + 3 * 18 + 2 * 8 + 9);                // File, Exit
    ended();
    program_pid.clear();
    EXPECT_EQ(win_profile_get_int("cravelt", "Main Window", "ToolBar", -1), 0);
    EXPECT_EQ(win_profile_get_int("cravelt", "Main Window", "StatusBar", -1), 1);
}

}  // namespace
