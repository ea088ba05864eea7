// The runner's main window on a private X server, driven by xdotool as a person would: its
// menu bar comes up once the loop runs with each pull-down once, the File menu opened with the pointer shows Connect
// enabled and Disconnect greyed while nothing is connected (read from a screen capture), and
// choosing Exit ends the program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "png_pixels.h"
#include "postgres_server.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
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

uint32_t xid(const std::string &window)
{
    return uint32_t(std::strtoul(window.c_str(), nullptr, 10));
}

// A click at a place of a window, once the program has dealt with everything before it.
void click(const std::string &window, int x, int y)
{
    EXPECT_TRUE(wait_until_idle(xid(window))) << "window " << window << " did not settle";
    run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// Whether the pull-down under the bar's title at x is drawn: its first row shows text, live or
// greyed.
bool pull_down_shown(const std::string &main, int x, const std::string &shot)
{
    wait_until_idle(xid(main));
    // import picks a window by a click of its own when the one named is gone: bounded.
    if (run_command("timeout 20 import -window root " + shot + " && echo shot") != "shot\n")
        return false;
    // black text or greyed, on the pull-down's face where the window's white was
    return darkest(shot, "60x12+" + std::to_string(x + 2) + "+24") < 180;
}

// Opens a pull-down of the main window's bar by its title at x, and sees it drawn: its first
// row, under the bar at x, shows text. The bar is set by the start-up work a moment after the
// window shows, so a click before it is there is made again.
bool open_menu(const std::string &main, int x, const std::string &shot)
{
    for (int i = 0; i < 20; ++i) {
        click(main, x, 10);
        if (pull_down_shown(main, x, shot))
            return true;
    }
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
    // File is the bar's first entry, at the left of the strip above the client area.
    const std::string shot = dir.str() + "/file.png";
    ASSERT_TRUE(open_menu(id, 20, shot)) << "the File menu did not open";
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

std::string slurp(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Clicks at (x, y) of a window and types the text there, as a person fills in a field.
void type_at(const std::string &window, int x, int y, const std::string &text)
{
    const std::string origin = run_command("xdotool getwindowgeometry --shell " + window +
                                           " | sed -n 's/^[XY]=//p' | tr '\\n' ' '");
    int wx = 0, wy = 0;
    std::istringstream(origin) >> wx >> wy;
    run_command("xdotool mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) + " click 1 type '" +
                text + "'");
}

// The Connect dialog of the main window, typed into as a person does, logs on to SQLite and
// to PostgreSQL: the run's trace then names the database and the user, and Disconnect is live
// in the File menu. The password item shows only as many marks as characters, whatever they
// are (a capture with another password of the same length is the same), and the password
// reaches neither the trace nor what the program says.
TEST(MenusOnADisplay, TheConnectDialogLogsOnWithWhatIsTypedAndShowsNoPassword)
{
    ASSERT_EQ(test_display().error, "");
    const char *pg = test_postgres();
    ASSERT_NE(pg, nullptr);
    TemporaryFolder dir("ymbmenu-connect");
    int status = 0;
    run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(SAMPLES) + "/demo.sql", &status);
    ASSERT_EQ(status, 0);
    setenv("WIN_DISPLAY", "x11", 1);
    const struct {
        std::string user, password, database;
    } cases[] = {
        {"scott", "tiger-Secret-42", dir.str() + "/demo.db"},
        {"quendal", "Pg-Secret-4711", std::string("pg:") + pg},
    };
    for (const auto &c : cases) {
        const std::string trace = dir.str() + "/run.trc", said = dir.str() + "/said.txt";
        std::filesystem::remove(trace);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.str().c_str()) != 0 || !freopen(said.c_str(), "w", stdout) || dup2(1, 2) < 0)
                _exit(126);
            const std::string tracefile = "tracefile=" + trace;
            execl(BRISOLT, BRISOLT, "batch=no", tracefile.c_str(), "traceopts=TRACE_ALL", static_cast<char *>(nullptr));
            _exit(127);
        }
        const std::string main = run_command("timeout 30 xdotool search --sync --onlyvisible --name '^Tarvex Runtime$' "
                                             "2>/dev/null | head -1 | tr -d '\\n'");
        ASSERT_FALSE(main.empty()) << "no main window appeared";
        // File, then Connect, its fourth row.
        const std::string shot = dir.str() + "/file.png";
        ASSERT_TRUE(open_menu(main, 20, shot)) << "the File menu did not open";
        click(main, 30, 92);
        const std::string dialog = run_command("timeout 20 xdotool search --sync --onlyvisible --name '^Connect$' "
                                               "2>/dev/null | head -1 | tr -d '\\n'");
        ASSERT_FALSE(dialog.empty()) << "no Connect dialog";
        wait_until_idle(xid(dialog));
        // User name, password and database fields, one under the other, then Connect.
        type_at(dialog, 195, 21, c.user);
        std::string other(c.password.size(), 'x');
        type_at(dialog, 195, 53, other);
        const std::string with_other = dir.str() + "/other.png", with_password = dir.str() + "/password.png";
        wait_until_idle(xid(dialog));
        run_command("import -window " + dialog + " -crop 180x20+105+43 +repage " + with_other);
        run_command("xdotool key End " + [&] {
            std::string keys;
            for (size_t i = 0; i < other.size(); ++i)
                keys += " BackSpace";
            return keys;
        }());
        type_at(dialog, 195, 53, c.password);
        wait_until_idle(xid(dialog));
        run_command("import -window " + dialog + " -crop 180x20+105+43 +repage " + with_password);
        EXPECT_EQ(run_command("compare -metric AE " + with_other + " " + with_password + " null: 2>&1"), "0")
            << "the password item shows what was typed";
        EXPECT_LT(darkest(with_password, "180x20+0+0"), 100) << "the password item shows nothing at all";
        type_at(dialog, 195, 85, c.database);
        run_command("xdotool mousemove --window " + dialog + " 147 131 click 1");
        for (int i = 0; i < 100 && !run_command("xdotool search --onlyvisible --name '^Connect$' 2>/dev/null").empty(); ++i)
            usleep(100000);
        // Disconnect, the row under Connect, is live once connected.
        ASSERT_TRUE(open_menu(main, 20, shot)) << "the File menu did not open";
        EXPECT_LT(darkest(shot, "90x12+20+104"), 60) << "Disconnect is greyed after the logon to " << c.database;
        run_command("xdotool mousemove --window " + main + " 30 162 click 1");
        int exit_status = -1;
        ASSERT_TRUE(ended(child, &exit_status)) << "Exit did not end the program";
        const std::string traced = slurp(trace), output = slurp(said);
        EXPECT_NE(traced.find("Database: " + c.database), std::string::npos) << traced;
        EXPECT_NE(traced.find("User: " + c.user), std::string::npos) << traced;
        EXPECT_EQ(traced.find(c.password), std::string::npos) << "the password is in the trace";
        EXPECT_EQ(output.find(c.password), std::string::npos) << output;
    }
}

// The window with a title matching the pattern once it shows (empty when none came).
// Found by the display helpers, which wait while the server starts itself anew between cases
// (xdotool gives up at once then).
std::string window_named(const std::string &pattern, int seconds = 30)
{
    return find_window(pattern, seconds * 1000);
}

// Clicks the previewer's Close button. Its buttons share one width, taken from the widest
// label in the fonts at hand: the first row holds four of them, so the rightmost dark pixel
// of that row is the fourth one's border, and Close is the fifth of the second row.
void click_close(const std::string &previewer, const std::string &png)
{
    ASSERT_TRUE(wait_until_idle(xid(previewer)));
    run_command("timeout 20 import -window " + previewer + " " + png);
    int right = -1;
    for (const auto &[at, rgb] : read_png(png, "700x1+0+12"))
        if ((((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3 < 60)
            right = std::max(right, at.first);
    ASSERT_GT(right, 40) << "the previewer shows no button bar";
    const int width = (right + 1) / 4;
    click(previewer, 4 * width + width / 2, 36);
}

// Keys typed where the pointer puts the focus, each pressed and released in one call: a key
// whose press closes its window is still released (xdotool told to send to a window that its
// press destroyed stops at the X error before the release, and the server then repeats the
// key held down into whatever window comes next).
void keys_to(const std::string &window, const std::string &keys)
{
    wait_until_idle(xid(window));
    run_command("xdotool mousemove --window " + window + " 5 5 key " + keys);
}

// Waits until no shown window has a title matching the pattern.
bool none_named(const std::string &pattern)
{
    for (int i = 0; i < 300; ++i) {
        wait_until_all_idle();
        if (run_command("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null").empty())
            return true;
    }
    return false;
}

// A user name typed into the Connect dialog reaches the logon whole, character by character:
// in a UTF-8 session (NLS_LANG names the set) the euro sign, a Polish and a Japanese letter
// are one character each, so that BackSpace takes the last away whole; in the default
// single-byte session the characters it cannot hold are typed nowhere, where their bytes
// would stand for other characters. The run's trace names the user as it logged on.
TEST(MenusOnADisplay, TheConnectDialogTakesWholeCharactersOfTheSessionsSet)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbmenu-characters");
    int status = 0;
    const std::string database = dir.str() + "/demo.db";
    run_command("sqlite3 " + database + " < " + std::string(SAMPLES) + "/demo.sql", &status);
    ASSERT_EQ(status, 0);
    setenv("WIN_DISPLAY", "x11", 1);
    const struct {
        const char *language;
        std::string typed, user;
    } cases[] = {
        {"AMERICAN_AMERICA.UTF8", "a\u20ac\u0141\u00e9\u6771", "a\u20ac\u0141\u00e9"},
        {"", "a\u20acb\u6771c", "abc"},
    };
    // The letters past ASCII on keys of their own, as the person's layout holds them, before the
    // program starts and reads the keyboard's map.
    for (const auto &c : cases)
        ASSERT_TRUE(put_characters_on_keyboard(c.typed));
    for (const auto &c : cases) {
        const std::string trace = dir.str() + "/run.trc";
        std::filesystem::remove(trace);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(dir.str().c_str()) != 0 || !freopen((dir.str() + "/said.txt").c_str(), "w", stdout) ||
                dup2(1, 2) < 0)
                _exit(126);
            if (*c.language)
                setenv("NLS_LANG", c.language, 1);
            const std::string tracefile = "tracefile=" + trace;
            execl(BRISOLT, BRISOLT, "batch=no", tracefile.c_str(), "traceopts=TRACE_ALL", static_cast<char *>(nullptr));
            _exit(127);
        }
        const std::string main = window_named("^Tarvex Runtime$");
        ASSERT_FALSE(main.empty()) << "no main window appeared";
        const std::string shot = dir.str() + "/menu.png";
        ASSERT_TRUE(open_menu(main, 20, shot));
        click(main, 30, 92);
        const std::string connect = window_named("^Connect$");
        ASSERT_FALSE(connect.empty()) << "no Connect dialog";
        wait_until_idle(xid(connect));
        type_at(connect, 195, 21, c.typed);
        wait_until_idle(xid(connect));
        if (*c.language)
            run_command("xdotool key BackSpace");
        type_at(connect, 195, 53, "tiger");
        type_at(connect, 195, 85, database);
        click(connect, 147, 131);
        ASSERT_TRUE(none_named("^Connect$"));
        ASSERT_TRUE(open_menu(main, 20, shot));
        click(main, 30, 162);
        int exit_status = -1;
        ASSERT_TRUE(ended(child, &exit_status)) << "Exit did not end the program";
        const std::string traced = slurp(trace);
        EXPECT_NE(traced.find("User: " + c.user + "\n"), std::string::npos) << c.language << ": " << traced;
    }
}

// Logged on, then the About box seen and closed, then a report run from File > Run Report...:
// the About box's views are freed with its window, and what its controls tell each other as
// they go must not reach the next window's views. The run comes to the screen with its first
// page, the previewer closes by its Close button, one click on the bar opens the File menu
// again, the runner goes on and the sanitizers have nothing to say.
TEST(MenusOnADisplay, AReportRunsAfterTheAboutBoxWasClosed)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbmenu-about-run");
    int status = 0;
    const std::string database = dir.str() + "/demo.db";
    run_command("sqlite3 " + database + " < " + std::string(SAMPLES) + "/demo.sql", &status);
    ASSERT_EQ(status, 0);
    setenv("WIN_DISPLAY", "x11", 1);
    const std::string said = dir.str() + "/said.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.str().c_str()) != 0 || !freopen(said.c_str(), "w", stdout) || dup2(1, 2) < 0)
            _exit(126);
        execl(BRISOLT, BRISOLT, "batch=no", static_cast<char *>(nullptr));
        _exit(127);
    }
    const std::string main = window_named("^Tarvex Runtime$");
    ASSERT_FALSE(main.empty()) << "no main window appeared";
    // File > Connect..., filled in and confirmed.
    const std::string shot = dir.str() + "/menu.png";
    ASSERT_TRUE(open_menu(main, 20, shot)) << "the File menu did not open";
    click(main, 30, 92);
    const std::string connect = window_named("^Connect$");
    ASSERT_FALSE(connect.empty()) << "no Connect dialog";
    wait_until_idle(xid(connect));
    type_at(connect, 195, 21, "scott");
    type_at(connect, 195, 53, "tiger");
    type_at(connect, 195, 85, database);
    click(connect, 147, 131);
    // Help > About... > OK.
    ASSERT_TRUE(open_menu(main, 140, shot)) << "the Help menu did not open";
    click(main, 160, 75);
    const std::string about = window_named("^About$");
    ASSERT_FALSE(about.empty()) << "no About box";
    click(about, 324, 344);
    wait_until_idle(xid(main));
    ASSERT_TRUE(run_command("xdotool search --onlyvisible --name '^About$' 2>/dev/null").empty()) << "OK left the About box up";
    // File > Run Report..., the demo, and Run Report on the parameter form when it asks.
    ASSERT_TRUE(open_menu(main, 20, shot)) << "the File menu did not open";
    click(main, 40, 30);
    const std::string open = window_named("^Open$");
    ASSERT_FALSE(open.empty()) << "no Open dialog";
    wait_until_idle(xid(open));
    run_command("xdotool type --window " + open + " '" + std::string(SAMPLES) + "/demo.rex'");
    keys_to(open, "Return");
    const std::string shown = window_named("^Runtime Parameter Form$|Previewer", 60);
    ASSERT_FALSE(shown.empty()) << "the report neither asked for its parameters nor came to the screen: " << slurp(said);
    std::string previewer = shown;
    if (run_command("xdotool getwindowname " + shown).find("Previewer") == std::string::npos) {
        click(shown, 225, 11);
        previewer = window_named("Previewer", 60);
    }
    ASSERT_FALSE(previewer.empty()) << "the report did not come to the screen: " << slurp(said);
    // Page one is drawn: dark text on the page.
    wait_until_idle(xid(previewer));
    const std::string page = dir.str() + "/previewer.png";
    run_command("timeout 20 import -window " + previewer + " " + page, &status);
    EXPECT_EQ(status, 0);
    int dark = 0;
    for (const auto &[at, rgb] : read_png(page, "400x300+40+80"))
        dark += ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 200 ? 1 : 0;
    EXPECT_GT(dark, 50) << "the previewer shows no page";
    click_close(previewer, dir.str() + "/buttons.png");
    ASSERT_TRUE(none_named("Previewer")) << "Close left a previewer up";
    // With the previewer gone one click on the bar opens a pull-down again.
    click(main, 20, 10);
    EXPECT_TRUE(pull_down_shown(main, 20, shot)) << "a click on File opened nothing";
    keys_to(main, "Escape");
    int exit_status = -1;
    EXPECT_EQ(waitpid(child, &exit_status, WNOHANG), 0) << "the runner ended: " << exit_status << " " << slurp(said);
    kill(child, SIGTERM);
    ASSERT_TRUE(ended(child, &exit_status));
    const std::string output = slurp(said);
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

// Every item of the runner's bar chosen in turn with the pointer, each window it opens seen
// and left as a person leaves it, the session ending by File > Exit: the runner never stops on
// the way, exits with 0, and the sanitizers have nothing to say.
TEST(MenusOnADisplay, EveryItemOfTheBarIsChosenInTurn)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbmenu-every-item");
    int status = 0;
    const std::string database = dir.str() + "/demo.db", report = std::string(SAMPLES) + "/demo.rex";
    run_command("sqlite3 " + database + " < " + std::string(SAMPLES) + "/demo.sql", &status);
    ASSERT_EQ(status, 0);
    setenv("WIN_DISPLAY", "x11", 1);
    const std::string said = dir.str() + "/said.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.str().c_str()) != 0 || !freopen(said.c_str(), "w", stdout) || dup2(1, 2) < 0)
            _exit(126);
        execl(BRISOLT, BRISOLT, "batch=no", static_cast<char *>(nullptr));
        _exit(127);
    }
    const std::string main = window_named("^Tarvex Runtime$");
    ASSERT_FALSE(main.empty()) << "no main window appeared";
    const std::string shot = dir.str() + "/menu.png";
    // The titles of the bar (File, Edit, Window, Help) and the rows of their pull-downs.
    const int file = 20, edit = 52, window = 96, help = 140;
    auto choose = [&](int title, int row) {
        if (!open_menu(main, title, shot))
            return false;
        click(main, title + 12, row);
        return true;
    };
    // A report named in the Open dialog comes to its parameter form, left by Cancel.
    auto cancel_at_the_form = [&](const std::string &what) {
        const std::string open = window_named("^Open$");
        ASSERT_FALSE(open.empty()) << what << " showed no Open dialog";
        wait_until_idle(xid(open));
        run_command("xdotool type --window " + open + " '" + report + "'");
        keys_to(open, "Return");
        const std::string form = window_named("^Runtime Parameter Form$", 60);
        ASSERT_FALSE(form.empty()) << what << " showed no parameter form: " << slurp(said);
        click(form, 314, 11);
        ASSERT_TRUE(none_named("^Runtime Parameter Form$")) << "Cancel left the form of " << what << " up";
    };

    // Connect..., left with Esc, then filled in and confirmed.
    ASSERT_TRUE(choose(file, 92)) << "Connect...";
    const std::string left = window_named("^Connect$");
    ASSERT_FALSE(left.empty()) << "no Connect dialog";
    keys_to(left, "Escape");
    ASSERT_TRUE(none_named("^Connect$")) << "Esc left the Connect dialog up";
    ASSERT_TRUE(choose(file, 92)) << "Connect...";
    const std::string connect = window_named("^Connect$");
    ASSERT_FALSE(connect.empty()) << "no Connect dialog";
    wait_until_idle(xid(connect));
    type_at(connect, 195, 21, "scott");
    type_at(connect, 195, 53, "tiger");
    type_at(connect, 195, 85, database);
    click(connect, 147, 131);
    ASSERT_TRUE(none_named("^Connect$"));

    ASSERT_TRUE(choose(file, 30)) << "Run Report...";
    {
        const std::string open = window_named("^Open$");
        ASSERT_FALSE(open.empty()) << "Run Report... showed no Open dialog";
        wait_until_idle(xid(open));
        run_command("xdotool type --window " + open + " '" + report + "'");
        keys_to(open, "Return");
        const std::string form = window_named("^Runtime Parameter Form$", 60);
        ASSERT_FALSE(form.empty()) << "no parameter form: " << slurp(said);
        click(form, 225, 11);
        const std::string previewer = window_named("Previewer", 60);
        ASSERT_FALSE(previewer.empty()) << "the report did not come to the screen: " << slurp(said);
        click_close(previewer, dir.str() + "/buttons.png");
        ASSERT_TRUE(none_named("Previewer")) << "Close left a previewer up";
        // The bar answers the first click once the previewer is gone.
        click(main, file, 10);
        EXPECT_TRUE(pull_down_shown(main, file, shot)) << "a click on File after the previewer opened nothing";
        keys_to(main, "Escape");
    }

    ASSERT_TRUE(choose(file, 48)) << "Mail Report...";
    cancel_at_the_form("Mail Report...");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(choose(file, 66)) << "Print Report...";
    cancel_at_the_form("Print Report...");
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(choose(file, 137)) << "Page Setup...";
    const std::string setup = window_named("^Print$");
    ASSERT_FALSE(setup.empty()) << "Page Setup... showed nothing";
    keys_to(setup, "Escape");
    ASSERT_TRUE(none_named("^Print$"));

    ASSERT_TRUE(choose(edit, 93)) << "Runtime Settings...";
    const std::string settings = window_named("^Runtime Settings$");
    ASSERT_FALSE(settings.empty()) << "Runtime Settings... showed nothing";
    keys_to(settings, "Escape");
    ASSERT_TRUE(none_named("^Runtime Settings$")) << "Esc left Runtime Settings up";
    ASSERT_TRUE(choose(edit, 93)) << "Runtime Settings...";
    const std::string again = window_named("^Runtime Settings$");
    ASSERT_FALSE(again.empty()) << "Runtime Settings... showed nothing the second time";
    click(again, 434, 332);
    ASSERT_TRUE(none_named("^Runtime Settings$")) << "Cancel left Runtime Settings up";

    for (int row : {31, 49, 67})
        ASSERT_TRUE(choose(window, row)) << "the Window menu";

    // Help on Window and Help Contents each show the help window, closed as a person closes it.
    for (int row : {31, 49}) {
        ASSERT_TRUE(choose(help, row)) << "the Help menu";
        const std::string shown = window_named("^Tarvex Runtime Help$");
        ASSERT_FALSE(shown.empty()) << "the help command showed no help";
        ASSERT_TRUE(send_delete_window(xid(shown)));
        ASSERT_TRUE(none_named("^Tarvex Runtime Help$")) << "closing left the help window up";
    }
    ASSERT_TRUE(choose(help, 75)) << "About...";
    const std::string about = window_named("^About$");
    ASSERT_FALSE(about.empty()) << "no About box";
    click(about, 324, 344);
    ASSERT_TRUE(none_named("^About$"));

    // Disconnect, after which it is greyed again.
    ASSERT_TRUE(choose(file, 110)) << "Disconnect";
    ASSERT_TRUE(open_menu(main, file, shot));
    EXPECT_GT(darkest(shot, "90x12+20+104"), 90) << "Disconnect is still live after it was chosen";
    keys_to(main, "Escape");

    int exit_status = -1;
    EXPECT_EQ(waitpid(child, &exit_status, WNOHANG), 0) << "the runner ended on the way: " << slurp(said);
    ASSERT_TRUE(choose(file, 162)) << "Exit";
    ASSERT_TRUE(ended(child, &exit_status)) << "Exit did not end the program";
    ASSERT_TRUE(WIFEXITED(exit_status)) << exit_status;
    EXPECT_EQ(WEXITSTATUS(exit_status), 0);
    const std::string output = slurp(said);
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

// The words of a window as tesseract reads them from a capture, its lines joined by blanks as
// the help file's paragraphs are; empty when the capture failed.
std::string words_of(const std::string &window, const std::string &png)
{
    wait_until_idle(xid(window));
    if (run_command("timeout 20 import -window " + window + " " + png + " && convert " + png +
                    " -colorspace gray -scale 200% " + png + " && echo shot") != "shot\n")
        return {};
    std::string words;
    for (char c : run_command("tesseract " + png + " - --psm 6 2>/dev/null"))
        if (c != '\n')
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    return words;
}

// Help on Window over the runner's main window, started with nothing set, shows the help window
// with the runner's start topic from the help file the build puts in its home, painted as it
// first shows; Help Contents then shows the contents in that same window.
TEST(MenusOnADisplay, HelpOnWindowAndHelpContentsShowTheRunnersTopics)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("ymbmenu-help");
    setenv("WIN_DISPLAY", "x11", 1);
    const std::string said = dir.str() + "/said.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir.str().c_str()) != 0 || !freopen(said.c_str(), "w", stdout) || dup2(1, 2) < 0)
            _exit(126);
        execl(BRISOLT, BRISOLT, "batch=no", static_cast<char *>(nullptr));
        _exit(127);
    }
    const std::string main = window_named("^Tarvex Runtime$");
    ASSERT_FALSE(main.empty()) << "no main window appeared";
    const std::string shot = dir.str() + "/menu.png";
    ASSERT_TRUE(open_menu(main, 140, shot)) << "the Help menu did not open";
    click(main, 152, 31);
    const std::string help = window_named("^Tarvex Runtime Help$");
    ASSERT_FALSE(help.empty()) << "Help on Window showed no help window: " << slurp(said);
    const std::string start = words_of(help, dir.str() + "/start.png");
    EXPECT_NE(start.find("Tarvex Runtime runs report definitions"), std::string::npos) << start;
    EXPECT_NE(start.find("opens in the Previewer"), std::string::npos) << start;
    ASSERT_TRUE(open_menu(main, 140, shot)) << "the Help menu did not open again";
    click(main, 152, 49);
    std::string contents;
    for (int i = 0; i < 20 && contents.find("Contents") != 0; ++i)
        contents = words_of(help, dir.str() + "/contents.png");
    EXPECT_EQ(contents.find("Contents"), 0u) << contents;
    EXPECT_NE(contents.find("The Previewer: reading, printing"), std::string::npos) << contents;
    kill(child, SIGTERM);
    int exit_status = -1;
    ASSERT_TRUE(ended(child, &exit_status));
    const std::string output = slurp(said);
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
}

}  // namespace
