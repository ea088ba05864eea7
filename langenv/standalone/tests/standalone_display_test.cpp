// The graphical environment as its users start it, on a private X server: started with nothing
// set, qdenv opens its navigator and interpreter windows and says nothing of its files; its Help
// menu's Cue Cards, chosen with xdotool's clicks, shows the cue-card viewer on the card file that
// the product's folder holds; a click on the program units' expand box shows the units of the
// session as rows, and a double click on a unit's icon opens its editor, which leaves the
// navigator to the next click; the database editors of its File menu store what is edited in
// them, read back with sqlite3 and psql; every command of the main menu, which the navigator and
// the editors carry, chosen from a table shows its window or does what it says. What the screen
// shows is measured against texts that ImageMagick draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "postgres_server.h"
#include "process_end.h"
#include "qdenv_display_steps.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

using namespace qdenv_steps;

namespace {

// The program started as a person starts it, ended with the test.
struct running_program {
    pid_t pid = -1;
    running_program(const std::string &folder, const char *program, const char *files = nullptr)
    {
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            if (files)
                execl(program, program, files, "mode=windows", static_cast<char *>(nullptr));
            execl(program, program, "mode=windows", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~running_program()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    running_program(const running_program &) = delete;
    running_program &operator=(const running_program &) = delete;
};

// qdenv started in the folder with the build's resource file (and a files argument when given),
// as most cases start it: its navigator once shown and idle, empty when none appeared.
struct started_environment {
    running_program program;
    std::string navigator;
    explicit started_environment(const TemporaryFolder &folder, const char *files = nullptr)
        : program(with_resources(folder), QDENV_PATH, files),
          navigator(program.pid > 0 ? started_navigator() : std::string())
    {
    }
    static std::string with_resources(const TemporaryFolder &folder)
    {
        setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
        return folder.str();
    }
};

class StandaloneOnADisplay : public QdenvDisplayCase {};

// Started from an empty environment, it finds its message and resource files in the home beside
// its build: the full main window comes up, and nothing about a missing file is said.
TEST_F(StandaloneOnADisplay, StartedWithNothingSetItOpensItsWindowsAndSaysNothingOfItsFiles)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-bare"};
    const std::string said = folder.file("said.txt");
    bare_environment qdenv(folder, "", said);
    ASSERT_FALSE(qdenv.pid.empty());
    for (const char *window : {"Object Navigator", "Interpreter"})
        EXPECT_FALSE(find_window(window).empty())
            << window << " did not appear";
    qdenv.end();
    std::ifstream in(said);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(output.find("Message file unavailable"), std::string::npos) << output;
    EXPECT_EQ(output.find("DEMAI-"), std::string::npos) << output;
}

TEST_F(StandaloneOnADisplay, HelpCueCardsShowsTheViewerWithTheCardFileOfTheProductsFolder)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-cues"};
    std::filesystem::create_directories(folder.path() / "cue");
    const std::string description = folder.file("cards.json");
    std::ofstream(description) << R"({"entries": [
      {"kind": "card", "name": "start", "body": [
        {"style": 777}, {"text": "Welcome to Quarro"}, {"end": 777},
        {"text": "These cards walk through the environment's first steps."}]}]})";
    int status = 0;
    run_command(std::string("python3 ") + DEU_MAKE_CCML + " " + description + " " +
                    (folder.path() / "cue" / "zj15.ccb").string(),
                &status);
    ASSERT_EQ(status, 0);
    // the product's folder is the one its search path names, the resource file the build's
    setenv("QDL_zj", folder.str().c_str(), 1);
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    running_program qdenv(folder.str(), QDENV_PATH);
    unsetenv("QDL_zj");
    ASSERT_GT(qdenv.pid, 0);
    // the navigator, whose menu bar holds File, Program and Help
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    const std::string viewer = open_cue_cards(navigator, folder);
    ASSERT_FALSE(viewer.empty()) << "the cue-card viewer did not appear";
    run_command(std::string("'") + QUENDAL_WAIT_IDLE + "' " + viewer);
    // it shows the card: the dark pixels of its title and text lie on the card's light face
    const std::string card = folder.file("card.png");
    run_command("import -window " + viewer + " png:" + card, &status);
    ASSERT_EQ(status, 0);
    const std::string text =
        trimmed(run_command("convert " + card + " -crop 300x60+3+3 +repage -threshold 40% -negate -format '%@' info:"));
    int text_width = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%dx", &text_width), 1) << text;
    EXPECT_GT(text_width, 100);
}

// Started with nothing set from a folder of its own, the environment's Help > Cue Cards shows
// the suite's cue cards, which the build wrote into the home: the start card's title, and its
// first button leads to the card on writing a program unit. The titles' widths are measured
// against the same texts that ImageMagick draws.
TEST_F(StandaloneOnADisplay, WithNothingSetHelpCueCardsShowsTheSuitesCards)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-suite-cues"};
    bare_environment qdenv(folder);
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    const std::string viewer = open_cue_cards(navigator, folder);
    ASSERT_FALSE(viewer.empty()) << "the cue-card viewer did not appear";
    std::vector<text_row> start, buttons;
    ASSERT_TRUE(screen_until(viewer, [&](const dark_map &map) {
        start = card_rows(map);
        buttons.clear();
        for (const text_row &row : start)
            if (card_button(row))
                buttons.push_back(row);
        return buttons.size() == 4;
    })) << "the start card shows " << start.size() << " rows, " << buttons.size() << " buttons";
    const int start_title = start[0].right - start[0].left;
    run_command("xdotool mousemove --window " + viewer + " " + std::to_string(buttons[0].left + 12) + " " +
                std::to_string((buttons[0].top + buttons[0].bottom) / 2) + " click --delay 0 1");
    std::vector<text_row> next;
    ASSERT_TRUE(screen_until(viewer, [&](const dark_map &map) {
        next = card_rows(map);
        return !next.empty() && next[0].right - next[0].left != start_title;
    })) << "the first button did not lead to another card";
    const double drawn = double(drawn_width("Write a Program Unit", true)) / drawn_width("Quarro Cue Cards", true);
    const double shown = double(next[0].right - next[0].left) / start_title;
    EXPECT_NEAR(shown, drawn, 0.1 * drawn) << "the titles' widths on the screen against ImageMagick's";
    // Options, the third of the toolbar's four icons at the window's bottom right, opens its
    // dialog with the face drawn: the volume scale's fifteen tick marks, each a dark line one
    // pixel wide and four high.
    const text_row toolbar = start.back();
    ASSERT_GT(toolbar.left, 100) << "the last row is the toolbar's";
    // The icons are the runs of columns with dark pixels across the toolbar's row.
    const dark_map bar = dark_pixels(viewer);
    std::vector<std::pair<int, int>> icons;
    for (int x = toolbar.left, gap = 99; x < bar.width; ++x) {
        bool dark = false;
        for (int y = toolbar.top; y <= toolbar.bottom && !dark; ++y)
            dark = bar.at(x, y);
        if (dark && gap > 2)
            icons.push_back({x, x});
        if (dark)
            icons.back().second = x;
        gap = dark ? 0 : gap + 1;
    }
    ASSERT_EQ(icons.size(), 4u) << "the toolbar's icons";
    run_command("xdotool mousemove --window " + viewer + " " + std::to_string((icons[2].first + icons[2].second) / 2) +
                " " + std::to_string((toolbar.top + toolbar.bottom) / 2) + " click --delay 0 1");
    const std::string options = shown_window("^Options$");
    ASSERT_FALSE(options.empty()) << "the Options dialog did not appear";
    int ticks = 0;
    EXPECT_TRUE(screen_until(options, [&](const dark_map &map) {
        ticks = 0;
        for (int y = 1; y + 4 < map.height; ++y) {
            int row = 0;
            for (int x = 1; x + 1 < map.width; ++x) {
                bool line = !map.at(x, y - 1) && !map.at(x, y + 4);
                for (int dy = 0; dy < 4 && line; ++dy)
                    line = map.at(x, y + dy) && !map.at(x - 1, y + dy) && !map.at(x + 1, y + dy);
                row += line;
            }
            ticks = std::max(ticks, row);
        }
        return ticks == 15;
    })) << ticks << " tick marks";
    run_command("import -window " + options + " png:" + folder.file("options.png"));
}

// Three units typed before the window opens: the program units' expand box, found beside the
// heading's text on the screen, opens the heading on three indented rows as wide as their
// names behind the program-unit icon, in sorted order, before "Libraries"; a double click on a
// unit's icon opens the program-unit editor on that unit.
TEST_F(StandaloneOnADisplay, TheProgramUnitsOpenOnTheSessionsUnitsAndEachOpensItsEditor)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-units"};
    std::ofstream(folder.file("units.qrd")) << "PROCEDURE ZULU IS BEGIN NULL; END;\n"
                                               "PROCEDURE ALPHA IS BEGIN NULL; END;\n"
                                               "PACKAGE MIKE IS X NUMBER; END;\n";
    const started_environment qdenv(folder, "files=(units)");
    const std::string &navigator = qdenv.navigator;
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    // A click on the empty part of the outline makes the navigator the active document, which
    // shows its menu bar above the outline.
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    outline_heading outline;
    ASSERT_GT(outline.heading_width, 50);
    std::vector<text_row> &rows = outline.rows;
    const size_t &heading = outline.heading, &libraries = outline.libraries;
    ASSERT_TRUE(screen_until(navigator, std::ref(outline))) << "no menu bar above the \"Program Units\" row";
    EXPECT_EQ(libraries, heading + 1) << "the heading starts closed";
    // The expand box stands left of the heading's text, on its middle line.
    const text_row title = rows[heading];
    const int middle = (title.top + title.bottom) / 2;
    const dark_map before = dark_pixels(navigator);
    int box = title.left - 4;
    while (box > 0 && !before.at(box, middle))
        --box;
    ASSERT_GT(box, 0) << "no expand box left of the heading";
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(box - 1) + " " +
                std::to_string(middle) + " click --delay 0 1");

    // Three rows open between the heading and "Libraries", the units' names right of their
    // own boxes, as wide as ImageMagick draws them, in sorted order and evenly spaced.
    const std::vector<std::string> units{"ALPHA", "MIKE", "ZULU"};
    const bool shown = screen_until(navigator, [&](const dark_map &map) { return outline(map) && libraries == heading + 4; });

    ASSERT_TRUE(shown) << "the heading did not open on the units: " << libraries - heading - 1 << " rows";
    // A selected unit's highlight runs into the heading's descender, so the rows are taken
    // from this picture; the menu bar's row shows when the same layout is back.
    const std::vector<text_row> laid = rows;
    const size_t first = heading + 1;
    std::string last_editor;
    for (size_t i = 0; i < units.size(); ++i) {
        // Each editor takes the active document's menu bar along: the navigator gets it back
        // with a click on the outline's empty part.
        if (i > 0) {
            run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
            ASSERT_TRUE(screen_until(navigator, [&](const dark_map &map) {
                const std::vector<text_row> now = rows_of(map, kOutline);
                return !now.empty() && now[0].top == laid[0].top && now[0].bottom == laid[0].bottom;
            })) << "the menu bar did not come back";
        }
        // The outline the moved editor uncovered is drawn again once the navigator has dealt
        // with its exposes: read before then, a row may lack its icon.
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
        const dark_map after = dark_pixels(navigator);
        const text_row &r = laid[first + i];
        EXPECT_GT(r.left, title.left) << units[i] << " is indented under the heading";
        // The row's own box, then its icon, then the name, each after a gap of columns with no
        // dark pixel.
        int box_right = r.left;
        while (box_right < r.right && (after.at(box_right + 1, (r.top + r.bottom) / 2) || box_right < r.left + 6))
            ++box_right;
        const auto dark_column = [&](int x) {
            for (int y = r.top; y <= r.bottom; ++y)
                if (after.at(x, y))
                    return true;
            return false;
        };
        int icon_left = box_right + 4;
        while (icon_left < r.right && !dark_column(icon_left))
            ++icon_left;
        int icon_right = icon_left;
        while (icon_right < r.right && dark_column(icon_right + 1))
            ++icon_right;
        int name_left = icon_right + 1;
        while (name_left < r.right && !dark_column(name_left))
            ++name_left;
        // The program-unit icon: a page 12 pixels wide.
        EXPECT_EQ(icon_right - icon_left + 1, 12) << units[i] << " has no program-unit icon";
        EXPECT_NEAR(r.right - name_left + 1, drawn_width(units[i], false), 3) << units[i];
        // A double click on the icon, between the box and the name, opens the unit's editor.
        run_command("xdotool mousemove --window " + navigator + " " + std::to_string((icon_left + icon_right) / 2) +
                    " " + std::to_string((r.top + r.bottom) / 2) + " click --repeat 2 --delay 80 1");
        const std::string editor = shown_window("Program Unit Editor \\(" + units[i] + "\\)$");
        EXPECT_FALSE(editor.empty()) << "no editor on " << units[i];
        // The editor opens over the navigator: moved aside, it leaves the outline to the next
        // click, which the navigator takes while the editor stays open.
        int moved = 0;
        if (!editor.empty())
            run_command("timeout 20 xdotool windowmove --sync " + editor + " 700 0 2>/dev/null", &moved);
        EXPECT_EQ(moved, 0) << "the editor on " << units[i] << " did not move to 700,0 within 20 s";
        last_editor = editor;
    }
    // The last editor's New button, the fourth of its row (Compile, Apply, Revert, New, ...),
    // asks for the new unit with the new-unit dialog. The row stands under the editor's menu
    // bar; just under the buttons' top edge their faces are gray and the gaps between them white.
    ASSERT_FALSE(last_editor.empty());
    run_command("xdotool windowraise " + last_editor);
    int click_y = 0;
    const std::vector<std::pair<int, int>> buttons = editor_buttons(last_editor, &click_y);
    ASSERT_GE(buttons.size(), 7u) << buttons.size() << " buttons";
    run_command("xdotool mousemove --window " + last_editor + " " + std::to_string((buttons[3].first + buttons[3].second) / 2) +
                " " + std::to_string(click_y) + " click --delay 0 1");
    EXPECT_FALSE(shown_window("^New Program Unit$").empty())
        << "the editor's New asked for no unit";
    unsetenv("ZQNDERESDIR");
}

// The navigator's window made larger (xdotool windowsize) shows its outline over the whole
// window: the outline's white reaches across to the scroll bar at the new right edge and down
// to the one at the new bottom, where the window's gray would show if it stayed as it was.
TEST_F(StandaloneOnADisplay, TheOutlineFollowsTheNavigatorsSize)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-size"};
    const started_environment qdenv(folder);
    const std::string &navigator = qdenv.navigator;
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    int sized = 0;
    run_command("timeout 20 xdotool windowsize --sync " + navigator + " 500 700 windowraise " + navigator, &sized);
    ASSERT_EQ(sized, 0) << "the navigator did not take 500x700 within 20 s";
    // White is lighter than 95%; the window's own gray is not.
    auto white_share = [](const dark_map &map, int x0, int y0, int x1, int y1) {
        int white = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++all)
                white += !map.at(x, y);
        return all ? double(white) / all : 0.0;
    };
    dark_map last;
    EXPECT_TRUE(screen_until(navigator, [&](const dark_map &map) {
        last = map;
        return map.width == 500 && map.height == 700 && white_share(map, 400, 200, 470, 650) > 0.95 &&
               white_share(map, 50, 600, 450, 670) > 0.95;
    }, 95)) << last.width << "x" << last.height << ": " << white_share(last, 400, 200, 470, 650) << " "
        << white_share(last, 50, 600, 450, 670);
    unsetenv("ZQNDERESDIR");
}

// The Help menu's About item, the toolkit's own at the foot of the pull-down, opens the about
// box, which shows the environment's version banner.
TEST_F(StandaloneOnADisplay, HelpAboutShowsTheAboutBox)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-about"};
    const started_environment qdenv(folder);
    const std::string &navigator = qdenv.navigator;
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    // Active, the navigator shows its menu bar: a row of small letters at its top.
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    std::vector<text_row> bar;
    ASSERT_TRUE(screen_until(navigator, [&](const dark_map &map) {
        bar = rows_of(map, 0);
        return !bar.empty() && bar[0].top < 20 && bar[0].bottom - bar[0].top < 12;
    })) << "no menu bar";
    // Help is the bar's last entry: its text ends where the bar's dark pixels end.
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(bar[0].right - 8) + " " +
                std::to_string((bar[0].top + bar[0].bottom) / 2) + " click --delay 0 1");
    const std::string menu = find_window_of_class("^#menu$", 20000);
    ASSERT_FALSE(menu.empty()) << "the Help pull-down did not open";
    // About is the pull-down's last row.
    run_command("eval $(xdotool getwindowgeometry --shell " + menu + "); timeout 20 xdotool mousemove --sync $((X + 30)) $((Y + HEIGHT - 8)) click --delay 0 1");
    const std::string about = shown_window("^About Quarro$");
    ASSERT_FALSE(about.empty()) << "the about box did not appear";
    // Its text: the banner's lines, dark rows below the logos.
    EXPECT_TRUE(screen_until(about, [&](const dark_map &map) { return rows_of(map, 0).size() >= 6; }));
    unsetenv("ZQNDERESDIR");
}

// The Program menu's Search/Replace All Units, its last row, opens the search window over all
// the session's units.
TEST_F(StandaloneOnADisplay, ProgramSearchAllOpensTheSearchWindow)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-search"};
    const started_environment qdenv(folder);
    const std::string &navigator = qdenv.navigator;
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    std::vector<std::pair<int, int>> entries;
    text_row bar;
    ASSERT_TRUE(screen_until(navigator, [&](const dark_map &map) {
        const std::vector<text_row> rows = rows_of(map, 0);
        if (rows.empty() || rows[0].top >= 20 || rows[0].bottom - rows[0].top >= 12)
            return false;
        bar = rows[0];
        entries = bar_entries(map, bar);
        return entries.size() == 4;
    })) << entries.size() << " entries on the bar";
    // File, Navigator, Program, Help: the third.
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string((entries[2].first + entries[2].second) / 2) +
                " " + std::to_string((bar.top + bar.bottom) / 2) + " click --delay 0 1");
    const std::string menu = find_window_of_class("^#menu$", 20000);
    ASSERT_FALSE(menu.empty()) << "the Program pull-down did not open";
    std::vector<text_row> items;
    ASSERT_TRUE(screen_until(menu, [&](const dark_map &map) {
        items = rows_of(map, 0);
        return items.size() >= 5;
    }));
    run_command("eval $(xdotool getwindowgeometry --shell " + menu + "); timeout 20 xdotool mousemove --sync $((X + 30)) $((Y + " +
                std::to_string((items.back().top + items.back().bottom) / 2) + ")) click --delay 0 1");
    const std::string search = shown_window("Find in All Program Units$");
    ASSERT_FALSE(search.empty()) << "the search window did not appear";
    // Its empty Find field shows as a box: a dark vertical edge taller than any letter beside it.
    EXPECT_TRUE(screen_until(search, [&](const dark_map &map) {
        for (int x = 0; x < map.width; ++x) {
            int run = 0, longest = 0;
            for (int y = 0; y < 40 && y < map.height; ++y) {
                run = map.at(x, y) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= 18)
                return true;
        }
        return false;
    }, 60)) << "the Find field has no border";
    unsetenv("ZQNDERESDIR");
}

// The Navigator menu's Create on the selected program units heading opens the new-unit dialog
// (the heading is no database node).
TEST_F(StandaloneOnADisplay, NavigatorCreateOnTheProgramUnitsAsksForANewUnit)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-create"};
    const started_environment qdenv(folder);
    const std::string &navigator = qdenv.navigator;
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    const int heading_width = drawn_width("Program Units", true);
    std::vector<text_row> rows;
    std::vector<std::pair<int, int>> entries;
    size_t first = 0;
    ASSERT_TRUE(screen_until(navigator, [&](const dark_map &map) {
        rows = rows_of(map, kOutline);
        if (rows.size() < 2 || rows[0].top >= 20 || rows[0].bottom - rows[0].top >= 12)
            return false;
        entries = bar_entries(map, rows_of(map, 0)[0]);
        // the toolbar's row of the path list and the search field lies between them
        first = 1;
        while (first < rows.size() && std::abs(rows[first].right - rows[first].left + 1 - heading_width) > 2)
            ++first;
        return entries.size() == 4 && first < rows.size();
    })) << "no menu bar of four entries above the \"Program Units\" row";
    const text_row bar = rows[0], heading = rows[first];
    // The heading's text selects it; then Navigator, the bar's second entry, and its first row.
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string((heading.left + heading.right) / 2) + " " +
                std::to_string((heading.top + heading.bottom) / 2) + " click --delay 0 1");
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string((entries[1].first + entries[1].second) / 2) +
                " " + std::to_string((bar.top + bar.bottom) / 2) + " click --delay 0 1");
    const std::string menu = find_window_of_class("^#menu$", 20000);
    ASSERT_FALSE(menu.empty()) << "the Navigator pull-down did not open";
    // Create is the pull-down's first row; Delete under it is grayed (a heading cannot be
    // deleted), too light to count as a row.
    std::vector<text_row> items;
    ASSERT_TRUE(screen_until(menu, [&](const dark_map &map) {
        items = rows_of(map, 0);
        return !items.empty();
    }));
    run_command("eval $(xdotool getwindowgeometry --shell " + menu + "); timeout 20 xdotool mousemove --sync $((X + 30)) $((Y + " +
                std::to_string((items[0].top + items[0].bottom) / 2) + ")) click --delay 0 1");
    EXPECT_FALSE(shown_window("^New Program Unit$").empty())
        << "the new-unit dialog did not appear";
    unsetenv("ZQNDERESDIR");
}

// The middle line of the navigator's Expand button, the third of the six framed boxes down its
// toolbar column (their frames' left edge is one dark line down the column's left side), or 0.
int expand_button(const std::string &navigator, const text_row &heading)
{
    int top = -1, bottom = -1;
    screen_until(navigator, [&](const dark_map &map) {
        top = bottom = -1;
        for (int x = 1; x < 10; ++x)
            for (int y = heading.top - 20, start = -1; y <= map.height; ++y) {
                const bool frame = y < map.height && map.at(x, y);
                if (frame && start < 0)
                    start = y;
                if (!frame && start >= 0) {
                    if (y - start > bottom - top)
                        top = start, bottom = y - 1;
                    start = -1;
                }
            }
        return bottom - top > 6 * 12;
    });
    return bottom - top > 6 * 12 ? top + (bottom - top) * 5 / 12 : 0;
}

// Started with nothing set, the windows' titles start with the environment's main title. The
// navigator's toolbar column carries the outline's commands: with the program units heading
// selected, its third button (Expand) opens the heading on the session's three units.
TEST_F(StandaloneOnADisplay, TheWindowsCarryTheMainTitleAndTheToolbarsExpandOpensTheSelectedHeading)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-tools"};
    std::ofstream(folder.file("units.qrd")) << "PROCEDURE ZULU IS BEGIN NULL; END;\n"
                                               "PROCEDURE ALPHA IS BEGIN NULL; END;\n"
                                               "PACKAGE MIKE IS X NUMBER; END;\n";
    bare_environment qdenv(folder, "'files=(units)'");
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    const std::string interpreter = shown_window("Interpreter$");
    EXPECT_EQ(trimmed(run_command("xdotool getwindowname " + navigator)), "Quendal Pravik - Object Navigator");
    EXPECT_EQ(trimmed(run_command("xdotool getwindowname " + interpreter)), "Quendal Pravik - Interpreter");
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    outline_heading outline;
    std::vector<text_row> &rows = outline.rows;
    const size_t &heading = outline.heading, &libraries = outline.libraries;
    ASSERT_TRUE(screen_until(navigator, std::ref(outline))) << "no \"Program Units\" row";
    ASSERT_EQ(libraries, heading + 1) << "the heading starts closed";
    const text_row title = rows[heading];
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string((title.left + title.right) / 2) + " " +
                std::to_string((title.top + title.bottom) / 2) + " click --delay 0 1");
    const int expand = expand_button(navigator, title);
    ASSERT_GT(expand, 0) << "no column of buttons";
    run_command("xdotool mousemove --window " + navigator + " 14 " + std::to_string(expand) + " click --delay 0 1");
    const bool opened = screen_until(navigator, [&](const dark_map &map) { return outline(map) && libraries == heading + 4; });
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command("import -window " + navigator + " png:" + keep);
    EXPECT_TRUE(opened) << "Expand did not open the heading on the units: " << libraries - heading - 1 << " rows";
}

// What sqlite3 says of the database, asked until it says `expected` (or 20 seconds went by).
std::string sqlite_until(const std::string &database, const std::string &sql, const std::string &expected)
{
    std::string said;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        said = trimmed(run_command("sqlite3 -batch -list '" + database + "' \"" + sql + "\" 2>&1"));
        if (said == expected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return said;
}

// A SQLite database d.db in the folder with the definition tables, and a command file lib.qrd
// that makes the library DBTOOLS from make.qrd and stores it there: the tables maker's status.
int stored_library_files(const TemporaryFolder &folder)
{
    int status = 0;
    run_command("cd '" + folder.str() + "' && ASAN_OPTIONS=detect_leaks=0 " + DEFINITION_TABLES +
                    " userid=scott/tiger@sqlite:d.db >/dev/null 2>&1",
                &status);
    std::ofstream(folder.file("make.qrd")) << "FUNCTION twice(n NUMBER) RETURN NUMBER IS\nBEGIN\n  RETURN n * 2;\nEND;\n";
    std::ofstream(folder.file("lib.qrd")) << ".connect db \"scott/tiger@sqlite:d.db\"\n"
                                             ".create library tools filesystem source make\n"
                                             ".save library tools as dbtools db noconfirm\n"
                                             ".close library dbtools\n";
    return status;
}

// A library saved into a SQLite database by a command file: the File menu's Rename Library,
// Library Access and Delete Library ask for its name with their dialogs (typed with xdotool)
// and do what sqlite3 then reads in the library tables.
TEST_F(StandaloneOnADisplay, TheFileMenuRenamesGrantsAndDeletesADatabaseLibrary)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-dblib"};
    const std::string database = folder.file("d.db");
    ASSERT_EQ(stored_library_files(folder), 0);
    bare_environment qdenv(folder, "'files=(lib)'");
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    ASSERT_EQ(sqlite_until(database, "SELECT upper(MODNAME) FROM TOOL_MODULE", "DBTOOLS"), "DBTOOLS");
    // A dialog is taken once qdenv has dealt with its showing (shown_window): the keyboard focus
    // goes to it only then, and keys typed before go to the navigator.
    // The name dialogs: the name field right of "Name:", the new name's under it, OK at the top
    // right. The text is typed once the click has put the field in the dialog's focus.
    auto type_at = [](const std::string &window, int x, int y, const std::string &text) {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click --delay 0 1 && '" + QUENDAL_WAIT_IDLE + "' " + window + " && xdotool type '" + text + "'");
    };
    auto ok = [](const std::string &window) { run_command("xdotool mousemove --window " + window + " 360 24 click --delay 0 1"); };

    // File: New Program Unit, -, four connection entries, -, five file commands, -, Rename...
    ASSERT_TRUE(choose_in_file_menu(navigator, 10, 3)) << "the File pull-down did not open";
    const std::string rename = shown_window("Rename Library$");
    ASSERT_FALSE(rename.empty()) << "Rename Library did not ask";
    type_at(rename, 195, 180, "dbtools");
    type_at(rename, 195, 212, "newtools");
    ok(rename);
    EXPECT_EQ(sqlite_until(database, "SELECT upper(MODNAME) FROM TOOL_MODULE", "NEWTOOLS"), "NEWTOOLS");

    // ... Library Access, then the access dialog's name field, Add and OK.
    ASSERT_TRUE(choose_in_file_menu(navigator, 12, 3));
    const std::string which = shown_window("Library Access$");
    ASSERT_FALSE(which.empty()) << "Library Access did not ask";
    type_at(which, 195, 180, "newtools");
    ok(which);
    const std::string access = shown_window(" - Access to newtools$");
    ASSERT_FALSE(access.empty()) << "the access dialog did not open";
    type_at(access, 195, 180, "scott");
    run_command("xdotool mousemove --window " + access + " 360 180 click --delay 0 1");
    ok(access);
    EXPECT_EQ(sqlite_until(database, "SELECT upper(GRANTEE) FROM TOOL_ACCESS", "SCOTT"), "SCOTT");

    // ... and Delete Library.
    ASSERT_TRUE(choose_in_file_menu(navigator, 11, 3));
    const std::string remove = shown_window("Delete Library$");
    ASSERT_FALSE(remove.empty()) << "Delete Library did not ask";
    type_at(remove, 195, 180, "newtools");
    ok(remove);
    EXPECT_EQ(sqlite_until(database, "SELECT count(*) FROM TOOL_MODULE", "0"), "0");
}

// The Navigator menu's Compile All on the program units heading compiles them in the compile
// progress window, which Close ends once the run has finished.
TEST_F(StandaloneOnADisplay, TheNavigatorMenusCompileAllCompilesTheUnitsInTheProgressWindow)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-compile"};
    std::ofstream(folder.file("units.qrd")) << "PROCEDURE ALPHA IS BEGIN NULL; END;\n"
                                               "PROCEDURE ZULU IS BEGIN NULL; END;\n";
    bare_environment qdenv(folder, "'files=(units)'");
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    const int heading_width = drawn_width("Program Units", true);
    text_row heading{};
    std::vector<text_row> rows;
    ASSERT_TRUE(screen_until(navigator, [&](const dark_map &map) {
        rows = rows_of(map, kOutline);
        for (const text_row &r : rows)
            if (std::abs(r.right - r.left + 1 - heading_width) <= 2 && r.bottom - r.top >= 12) {
                heading = r;
                return true;
            }
        return false;
    })) << "no \"Program Units\" row";
    const std::string on_heading = std::to_string((heading.left + heading.right) / 2) + " " +
                                   std::to_string((heading.top + heading.bottom) / 2);
    // Navigator: Create, Delete, Duplicate, List, -, Compile Incremental, Compile, Compile All.
    ASSERT_TRUE(choose_in_menu(navigator, on_heading, 1, 6, 1)) << "the Navigator pull-down did not open";
    // The window shows while the compile runs, its program answering no pings until it ends.
    const std::string compile = find_window(" - Compile$", 20000);
    ASSERT_FALSE(compile.empty()) << "the compile window did not open";
    // Close, under the messages, is available once the run has finished: clicked until the
    // window goes.
    EXPECT_TRUE(trimmed(run_command("timeout 20 sh -c 'while xdotool search --onlyvisible --name \" - Compile$\" >/dev/null 2>&1; do "
                                    "xdotool mousemove --window " + compile + " 197 314 click --delay 0 1 2>/dev/null; " +
                                    QUENDAL_WAIT_IDLE + " " + compile + "; done'; xdotool search --onlyvisible "
                                    "--name ' - Compile$' 2>/dev/null"))
                    .empty())
        << "Close left the compile window open";

}

// A library opened for editing (created and saved by a command file) is a node under Libraries: the
// Navigator menu's compiles on it compile its units in the compile window titled with the
// library, and Delete closes the library, whose node goes.
TEST_F(StandaloneOnADisplay, AnOpenLibrarysNodeCompilesTheLibraryAndClosesIt)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-openlib"};
    std::ofstream(folder.file("make.qrd")) << "FUNCTION twice(n NUMBER) RETURN NUMBER IS\nBEGIN\n  RETURN n * 2;\nEND;\n";
    std::ofstream(folder.file("lib.qrd")) << ".create library tools filesystem source make\n.save library tools\n";
    bare_environment qdenv(folder, "'files=(lib)'");
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    // The library's row: the row right under the bold "Libraries", indented under it (its own
    // box, its check box and "tools").
    const int libraries_width = drawn_width("Libraries", true), tools_width = drawn_width("tools", false);
    auto library_row = [&](const dark_map &map, text_row *out) {
        const std::vector<text_row> rows = rows_of(map, kOutline);
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            if (std::abs(rows[i].right - rows[i].left + 1 - libraries_width) <= 2) {
                if (rows[i + 1].left <= rows[i].left)
                    return false;
                *out = rows[i + 1];
                return true;
            }
        return false;
    };
    text_row tools{};
    ASSERT_TRUE(screen_until(navigator, [&](const dark_map &map) { return library_row(map, &tools); }))
        << "no row of the library under Libraries";
    const std::string on_tools = std::to_string(tools.right - tools_width / 2) + " " +
                                 std::to_string((tools.top + tools.bottom) / 2);
    // Navigator: Create, Delete, Duplicate, List, -, Compile Incremental, Compile, Compile All:
    // each compiles in the window.
    for (int before : {4, 5, 6}) {
        SCOPED_TRACE(before == 4 ? "Compile Incremental" : before == 5 ? "Compile" : "Compile All");
        ASSERT_TRUE(choose_in_menu(navigator, on_tools, 1, before, 1)) << "the Navigator pull-down did not open";
        const std::string compile = find_window(" - Compile", 20000);
        ASSERT_FALSE(compile.empty()) << "the library's compile window did not open";
        EXPECT_NE(trimmed(run_command("xdotool getwindowname " + compile)).find("tools"), std::string::npos);
        EXPECT_TRUE(trimmed(run_command("timeout 20 sh -c 'while xdotool search --onlyvisible --name \" - Compile\" >/dev/null 2>&1; do "
                                        "xdotool mousemove --window " + compile + " 197 314 click --delay 0 1 2>/dev/null; " +
                                        QUENDAL_WAIT_IDLE + " " + compile + "; done'; xdotool search --onlyvisible "
                                        "--name ' - Compile' 2>/dev/null"))
                        .empty())
            << "Close left the compile window open";
    }
    // Navigator: Delete, on the library, closes it. The compile changed it, so it asks first
    // whether to save (Yes, No, Cancel across the box's foot): No closes it as it was saved, and
    // its row goes.
    ASSERT_TRUE(choose_in_menu(navigator, on_tools, 1, 1, 0));
    const std::string question = shown_window("^Quarro$");
    ASSERT_FALSE(question.empty()) << "closing the changed library asked nothing";
    run_command("eval $(xdotool getwindowgeometry --shell " + question + "); xdotool mousemove --window " + question +
                " $((WIDTH / 2)) $((HEIGHT - 32)) click --delay 0 1");
    EXPECT_TRUE(screen_until(navigator, [&](const dark_map &map) {
        text_row ignored{};
        return !library_row(map, &ignored);
    })) << "the library's node stayed";
}

// The interpreter window's console ends at the window's bottom edge: after more commands than
// it has lines, its last line, the prompt, stands whole above the edge instead of under it.
TEST_F(StandaloneOnADisplay, TheConsolesLastLineStandsWholeAboveTheWindowsEdge)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-console"};
    bare_environment qdenv(folder);
    ASSERT_FALSE(qdenv.pid.empty());
    ASSERT_FALSE(started_navigator().empty()) << "the start-up did not end";
    // The window shown last is the one to type into.
    const std::string interpreter = trimmed(run_command(
        "xdotool search --onlyvisible --name ' - Interpreter$' 2>/dev/null | tail -1"));
    ASSERT_FALSE(interpreter.empty());
    run_command("xdotool windowraise " + interpreter + " mousemove --window " + interpreter + " 300 400 click --delay 0 1");
    // Twenty blocks, each a line of input and its prompt: more than the console's height holds.
    for (int i = 0; i < 20; ++i)
        run_command("xdotool type --window " + interpreter + " 'BEGIN NULL; END;' && xdotool key --window " +
                    interpreter + " Return");
    std::vector<text_row> rows;
    int height = 0;
    const bool scrolled = screen_until(interpreter, [&](const dark_map &map) {
        rows = rows_of(map, 0);
        height = map.height;
        // Scrolled: the console's top row no longer holds the first prompt's line.
        // (the caret stands after the prompt and its space, at the next letter's cell)
        return rows.size() >= 8 && rows.back().right - rows.back().left + 1 <= drawn_fixed_width("Quarro>_") + 4;
    });
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command("import -window " + interpreter + " png:" + keep);
    ASSERT_TRUE(scrolled) << "the console's last row is not a prompt: " << rows.size() << " rows";
    EXPECT_LT(rows.back().bottom, height - 2) << "the last line touches the window's edge";
}

// The highlight's extent across a row of text: {-1, -1} where the row holds none.
std::pair<int, int> highlight_across(const dark_map &map, const text_row &row)
{
    std::pair<int, int> span{-1, -1};
    for (int y = row.top; y <= row.bottom; ++y)
        for (int x = 0; x < map.width; ++x)
            if (map.at(x, y)) {
                span.first = span.first < 0 ? x : std::min(span.first, x);
                span.second = std::max(span.second, x);
            }
    return span;
}

// Text chosen in the console, a multi-line field, shows as chosen: dragged over from the middle
// of one line into the next, the highlight runs from the press to the first line's end and from
// the next line's start to the release, with the chosen letters light on it; Shift with the
// arrow keys moves the far end, and the highlight follows it up a line.
TEST_F(StandaloneOnADisplay, TextChosenInTheConsoleIsHighlightedWhereItWasChosen)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-choose"};
    bare_environment qdenv(folder);
    ASSERT_FALSE(qdenv.pid.empty());
    ASSERT_FALSE(started_navigator().empty()) << "the start-up did not end";
    const std::string interpreter = trimmed(run_command(
        "xdotool search --onlyvisible --name ' - Interpreter$' 2>/dev/null | tail -1"));
    ASSERT_FALSE(interpreter.empty());
    const std::string idle = std::string(" && '") + QUENDAL_WAIT_IDLE + "' " + interpreter;
    run_command("xdotool windowraise " + interpreter + " mousemove --window " + interpreter + " 300 400 click --delay 0 1" + idle);
    for (const char *said : {"hello world", "the second line here"})
        run_command("xdotool type --window " + interpreter + " \"BEGIN TEXT_IO.PUT_LINE('" + said +
                    "'); END;\" && xdotool key --window " + interpreter + " Return" + idle);
    // the console's rows below the toolbar: two commands, their output and the prompt
    std::vector<text_row> rows;
    ASSERT_TRUE(screen_until(interpreter, [&](const dark_map &map) {
        rows.clear();
        for (const text_row &r : rows_of(map, 0))
            if (r.top > 60)
                rows.push_back(r);
        return rows.size() == 5;
    })) << rows.size() << " rows in the console";
    const auto middle = [](const text_row &r) { return std::to_string((r.top + r.bottom) / 2); };
    const int press = rows[0].left + (rows[0].right - rows[0].left) / 3, release = rows[1].left + 40;
    run_command("xdotool mousemove --window " + interpreter + " " + std::to_string(press) + " " + middle(rows[0]) +
                " mousedown 1 mousemove --window " + interpreter + " " + std::to_string(release + 10) + " " +
                middle(rows[0]) + " mousemove --window " + interpreter + " " + std::to_string(release) + " " +
                middle(rows[1]) + " mouseup 1" + idle);
    dark_map chosen = highlighted_pixels(interpreter);
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command("import -window " + interpreter + " png:" + keep);
    // a character is at most 10 pixels wide in the console's fixed-pitch face: the boundary
    // nearest a point is within half of one, and a highlight covers its last letter's whole cell,
    // which stands up to half a letter right of the letter's ink
    std::pair<int, int> first = highlight_across(chosen, rows[0]), second = highlight_across(chosen, rows[1]);
    EXPECT_NEAR(first.first, press, 6) << "the highlight does not start at the press";
    EXPECT_NEAR(first.second, rows[0].right, 6) << "the highlight does not reach the first line's end";
    EXPECT_LE(second.first, rows[1].left + 1) << "the next line's highlight does not start at its start";
    EXPECT_NEAR(second.second, release, 6) << "the highlight does not end at the release";
    for (size_t r = 2; r < rows.size(); ++r)
        EXPECT_EQ(highlight_across(chosen, rows[r]).first, -1) << "row " << r << " is highlighted";
    // the chosen letters are drawn light over the highlight, not hidden under it
    const dark_map letters = dark_pixels(interpreter, 40);
    int light = 0;
    for (int y = rows[0].top; y <= rows[0].bottom; ++y)
        for (int x = first.first; x <= first.second; ++x)
            light += !chosen.at(x, y) && !letters.at(x, y);
    EXPECT_GT(light, 20) << "no light letters over the highlight";

    // Shift+Left four times from the end of the second output, then Shift+Up
    run_command("xdotool mousemove --window " + interpreter + " " + std::to_string(rows[3].right + 30) + " " +
                middle(rows[3]) + " click --delay 0 1" + idle);
    run_command("xdotool key --window " + interpreter + " shift+Left shift+Left shift+Left shift+Left" + idle);
    chosen = highlighted_pixels(interpreter);
    std::pair<int, int> end = highlight_across(chosen, rows[3]);
    EXPECT_NEAR(end.second, rows[3].right, 6) << "Shift+Left did not choose the line's last letters";
    EXPECT_GT(end.first, rows[3].right - 40) << "Shift+Left chose more than four letters";
    EXPECT_LT(end.first, rows[3].right - 10) << "Shift+Left chose fewer than four letters";
    // the prompt's row reaches up to its line's top, where the caret standing on it starts: the
    // highlight of the line above keeps off it
    for (const text_row &r : {rows[0], rows[1], rows[2], rows[4]})
        EXPECT_EQ(highlight_across(chosen, r).first, -1) << "row from " << r.top << " is highlighted after Shift+Left";
    run_command("xdotool key --window " + interpreter + " shift+Up" + idle);
    chosen = highlighted_pixels(interpreter);
    EXPECT_NEAR(highlight_across(chosen, rows[2]).second, rows[2].right, 6) << "Shift+Up did not reach the line above";
    EXPECT_LE(highlight_across(chosen, rows[3]).first, rows[3].left + 1) << "the line left by Shift+Up is not chosen";
    EXPECT_NEAR(highlight_across(chosen, rows[3]).second, rows[3].right, 6);
}

// The stand-alone program's editors carry the main menu's bar above their own contents.
constexpr int kBar = 20;
// The trigger editor's places: the trigger list's button and its second row, the body's text
// line, Apply and Close, the INSERT check box.
constexpr int kTriggerListX = 620, kTriggerListY = kBar + 16, kSecondTriggerY = kBar + 50, kBodyX = 300,
              kBodyY = kBar + 322;
constexpr int kApplyX = 132, kApplyY = kBar + 445, kCloseX = 384, kInsertX = 80, kInsertY = kBar + 78;

// File > Database Triggers on a SQLite database: the editor holds the trigger its lists show,
// so that its body edited in the window and applied is what sqlite3 then reads, its condition
// kept; the trigger chosen from the list is the next one edited.
TEST_F(StandaloneOnADisplay, TheTriggerEditorEditsTheTriggerItsListsShowAndTheOneChosen)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-trigger"};
    const std::string database = folder.file("t.db");
    int status = 0;
    run_command("sqlite3 '" + database + "' \"CREATE TABLE t (b integer, a varchar(10), c integer); "
                "CREATE TRIGGER trg BEFORE UPDATE OF a ON t FOR EACH ROW WHEN new.a > 'x' BEGIN SELECT 1; END; "
                "CREATE TRIGGER trg2 AFTER INSERT ON t BEGIN SELECT 2; END;\"", &status);
    ASSERT_EQ(status, 0);
    connected_environment qdenv(folder, "scott/tiger@sqlite:" + database);
    ASSERT_FALSE(qdenv.navigator.empty()) << "no navigator window appeared";
    const std::string editor = qdenv.open_trigger_editor();
    ASSERT_FALSE(editor.empty()) << "the trigger editor did not open";
    auto trigger_text = [&](const char *name) {
        return trimmed(run_command("sqlite3 -batch '" + database + "' \"SELECT sql FROM sqlite_master WHERE type = "
                                   "'trigger' AND name = '" + name + "' COLLATE NOCASE\""));
    };
    // The body "BEGIN SELECT 1; END;": its last seven characters typed again with 2.
    qdenv.retype_end(editor, kBodyX, kBodyY, 7, "2; END;");
    qdenv.click(editor, kApplyX, kApplyY);
    const std::string first = trigger_text("trg");
    EXPECT_NE(first.find("BEGIN SELECT 2; END"), std::string::npos) << first;
    EXPECT_NE(first.find("BEFORE UPDATE OF A ON T FOR EACH ROW WHEN (new.a > 'x')"), std::string::npos) << first;

    qdenv.click(editor, kTriggerListX, kTriggerListY);
    qdenv.click(editor, kTriggerListX - 100, kSecondTriggerY);
    qdenv.retype_end(editor, kBodyX, kBodyY, 7, "3; END;");
    qdenv.click(editor, kApplyX, kApplyY);
    const std::string second = trigger_text("trg2");
    EXPECT_NE(second.find("AFTER INSERT ON T"), std::string::npos) << second;
    EXPECT_NE(second.find("BEGIN SELECT 3; END"), std::string::npos) << second;
    EXPECT_EQ(trigger_text("trg"), first);
}

// A PostgreSQL database of the case's own on the test server, dropped with the case; psql reads
// and changes it (`in` empty: the server's own database).
struct own_database {
    std::string base, name;
    bool made = false;
    own_database(const char *server, const std::string &stem)
        : base(server ? server : ""), name(stem + "_" + std::to_string(getpid()))
    {
        psql("", "DROP DATABASE IF EXISTS " + name);
        made = server && psql("", "CREATE DATABASE " + name).empty();
    }
    ~own_database() { psql("", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"); }
    std::string psql(const std::string &in, const std::string &sql) const
    {
        return trimmed(run_command("psql '" + base + (in.empty() ? "" : " dbname=" + in) + "' -X -q -At -c \"" + sql +
                                   "\" 2>&1"));
    }
    own_database(const own_database &) = delete;
    own_database &operator=(const own_database &) = delete;
};

// On PostgreSQL: the trigger editor opened from the File menu applies an event checked in it
// (psql reads the trigger's definition), and the stored program unit editor stores a function
// whose body was edited in it (psql calls it).
TEST_F(StandaloneOnADisplay, TheDatabaseEditorsStoreWhatIsEditedInThemOnTheServer)
{
    ASSERT_EQ(test_display().error, "");
    const char *server = test_postgres();
    ASSERT_NE(server, nullptr);
    const own_database db(server, "qdenv_editors");
    ASSERT_TRUE(db.made);
    const std::string &base = db.base, &name = db.name;
    auto psql = [&](const std::string &in, const std::string &sql) { return db.psql(in, sql); };
    psql(name, "CREATE TABLE t (b integer, a varchar(10), c integer)");
    psql(name, "CREATE FUNCTION keep_row() RETURNS trigger LANGUAGE plpgsql AS \\$\\$BEGIN RETURN NEW; END\\$\\$");
    psql(name, "CREATE TRIGGER trg BEFORE UPDATE OF a ON t FOR EACH ROW EXECUTE FUNCTION keep_row()");
    psql(name, "CREATE FUNCTION add_one(x int) RETURNS int LANGUAGE plpgsql AS \\$\\$ BEGIN RETURN x + 1; END \\$\\$");
    ASSERT_EQ(psql(name, "SELECT add_one(1)"), "2");
    TemporaryFolder folder{"qdenv-server-editors"};
    {
        connected_environment qdenv(folder, "quendal/tiger@pg:" + base + " dbname=" + name);
        ASSERT_FALSE(qdenv.navigator.empty()) << "no navigator window appeared";
        const std::string triggers = qdenv.open_trigger_editor();
        ASSERT_FALSE(triggers.empty()) << "the trigger editor did not open";
        qdenv.click(triggers, kInsertX, kInsertY);
        qdenv.click(triggers, kApplyX, kApplyY);
        EXPECT_EQ(psql(name, "SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgname = 'trg'"),
                  "CREATE TRIGGER trg BEFORE INSERT OR UPDATE OF a ON public.t FOR EACH ROW EXECUTE FUNCTION keep_row()");
        qdenv.click(triggers, kCloseX, kApplyY);

        // ... Stored Program Units: the owner's first unit, its second line " BEGIN RETURN x + 1;
        // END;" typed again with 2, then Store (the toolbar's second button).
        const std::string units = qdenv.open_from_file_menu(3, 1, "^Quendal Pravik - Stored Program Units");
        ASSERT_FALSE(units.empty()) << "the stored program unit editor did not open";
        qdenv.retype_end(units, 150, kBar + 61, 7, "2; END;");
        qdenv.click(units, 95, kBar + 16);
        EXPECT_EQ(psql(name, "SELECT add_one(1)"), "3");
    }
}

// A SQL-language function made with psql shows in the stored program unit editor as its block of
// SQL statements; its statement's end typed again and stored, psql finds the same SQL function
// with the new statement, and the editor shows it stored.
TEST_F(StandaloneOnADisplay, AStoredSqlFunctionEditedInTheEditorIsStoredBackAsSql)
{
    ASSERT_EQ(test_display().error, "");
    const char *server = test_postgres();
    ASSERT_NE(server, nullptr);
    const own_database db(server, "qdenv_sql");
    ASSERT_TRUE(db.made);
    const std::string &base = db.base, &name = db.name;
    auto psql = [&](const std::string &in, const std::string &sql) { return db.psql(in, sql); };
    psql(name, "CREATE FUNCTION add_one(x int) RETURNS int LANGUAGE sql AS 'select x+1'");
    TemporaryFolder folder{"qdenv-sql-function"};
    connected_environment qdenv(folder, "quendal/tiger@pg:" + base + " dbname=" + name);
    ASSERT_FALSE(qdenv.navigator.empty()) << "no navigator window appeared";
    const std::string units = qdenv.open_from_file_menu(3, 1, "^Quendal Pravik - Stored Program Units: QUENDAL.ADD_ONE$");
    ASSERT_FALSE(units.empty()) << "the stored program unit editor did not open on the function";
    // Its lines: the heading, "BEGIN ATOMIC", "select x+1;" (14 pixels apart in the fixed-pitch face), "END;"; the third
    // line's "1;" typed again as "2;", then Store (the toolbar's second button).
    qdenv.retype_end(units, 30, kBar + 67, 2, "2;");
    qdenv.click(units, 95, kBar + 16);
    const std::string sf = psql(name, "\\sf add_one");
    EXPECT_NE(sf.find(" LANGUAGE sql\nAS $function$select x+2;$function$"), std::string::npos) << sf;
    EXPECT_EQ(psql(name, "SELECT add_one(1)"), "3");
}

}  // namespace

// What the start-up's command files print stays in view: the console shows its end, the file's
// last line above a fresh prompt, even after the focus went to another window.
TEST_F(StandaloneOnADisplay, TheCommandFilesOutputEndsInViewAboveThePrompt)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-files"};
    {
        std::ofstream file(folder.file("many.qrd"));
        for (int i = 0; i < 30; ++i)
            file << "BEGIN TEXT_IO.PUT_LINE('x'); END;\n";
        file << "BEGIN TEXT_IO.PUT_LINE('the last of what the file printed'); END;\n";
    }
    bare_environment qdenv(folder, "files=many");
    ASSERT_FALSE(qdenv.pid.empty());
    ASSERT_FALSE(started_navigator().empty()) << "the start-up did not end";
    const std::string interpreter = trimmed(run_command(
        "xdotool search --onlyvisible --name ' - Interpreter$' 2>/dev/null | tail -1"));
    ASSERT_FALSE(interpreter.empty());
    const int prompt = drawn_fixed_width("Quarro>");
    std::vector<text_row> rows;
    const bool shown = screen_until(interpreter, [&](const dark_map &map) {
        rows = rows_of(map, 0);
        if (rows.size() < 3)
            return false;
        const int last = rows.back().right - rows.back().left + 1;
        const text_row &above = rows[rows.size() - 2];
        return last >= prompt - 4 && last <= prompt + 4 && above.right - above.left + 1 > 2 * prompt;
    });
    if (const char *keep = std::getenv("QUENDAL_KEEP_SHOT"))
        run_command("import -window " + interpreter + " png:" + keep);
    ASSERT_TRUE(shown) << "the console's last rows are not the file's last line and a prompt: " << rows.size()
                       << " rows";
}

namespace {

// The bar's entries of a window that shows a menu bar at its top, once it is drawn.
std::vector<std::pair<int, int>> menu_bar_of(const std::string &window, text_row *bar)
{
    std::vector<std::pair<int, int>> entries;
    screen_until(window, [&](const dark_map &map) {
        const std::vector<text_row> rows = rows_of(map, 0);
        if (rows.empty() || rows[0].top >= 20 || rows[0].bottom - rows[0].top >= 12)
            return false;
        *bar = rows[0];
        entries = bar_entries(map, rows[0]);
        return entries.size() == 4;
    });
    return entries;
}

// Opens the pull-down of the bar's entry and gives its window and its rows of text (a
// separator's line is no taller than two pixels and is left out).
std::string pull_down(const std::string &window, const text_row &bar, const std::pair<int, int> &entry,
                      std::vector<text_row> *items, size_t at_least)
{
    run_command("xdotool mousemove --window " + window + " " + std::to_string((entry.first + entry.second) / 2) + " " +
                std::to_string((bar.top + bar.bottom) / 2) + " click --delay 0 1");
    const std::string menu = find_window_of_class("^#menu$", 20000);
    if (menu.empty())
        return menu;
    screen_until(menu, [&](const dark_map &map) {
        items->clear();
        for (const text_row &r : rows_of(map, 0))
            if (r.bottom - r.top > 2)
                items->push_back(r);
        return items->size() >= at_least;
    });
    return menu;
}

void choose(const std::string &menu, const text_row &item)
{
    run_command("eval $(xdotool getwindowgeometry --shell " + menu + "); timeout 20 xdotool mousemove --sync $((X + 30)) $((Y + " +
                std::to_string((item.top + item.bottom) / 2) + ")) click --delay 0 1");
}

// A file dialog by its title: the path typed into its field, then Return. False when the dialog
// did not show or take the focus.
bool answer_file_dialog(const std::string &title, const std::string &path)
{
    const std::string dialog = shown_window("^" + title + "$");
    if (dialog.empty())
        return false;
    int focused = 0;
    run_command("timeout 20 xdotool windowfocus --sync " + dialog + " type --delay 20 '" + path + "'", &focused);
    if (focused != 0)
        return false;
    run_command("xdotool key --clearmodifiers Return");
    return true;
}

// File's first row, New Program Unit, asks for a new unit; its name typed, the dialog's OK (the
// first face of its row of buttons at the bottom) opens the editor on it: the editor's window,
// or empty.
std::string new_unit_editor(const std::string &navigator, const std::string &name)
{
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    text_row bar;
    std::vector<std::pair<int, int>> entries = menu_bar_of(navigator, &bar);
    if (entries.size() != 4u)
        return {};
    std::vector<text_row> items;
    std::string menu = pull_down(navigator, bar, entries[0], &items, 10);
    if (menu.empty())
        return {};
    choose(menu, items[0]);
    return named_new_unit(name);
}

}  // namespace

// The program-unit editor carries the main menu: its File menu's Import puts a file's text
// into the source, carriage returns left out, and Export writes the source to a file, with the
// extension added to a name without one; what is written is what unix2dos's input was, followed
// by the new unit's text.
TEST_F(StandaloneOnADisplay, TheEditorsFileMenuImportsAFileAndExportsTheSource)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-transfer"};
    const std::string imported = "PROCEDURE from_file IS\nBEGIN\n  NULL;\nEND;\n";
    std::ofstream(folder.file("in.qro")) << imported;
    int status = -1;
    run_command("unix2dos -q '" + folder.file("in.qro") + "'", &status);
    ASSERT_EQ(status, 0) << "unix2dos (scripts/setup installs it)";
    ASSERT_NE(run_command("cat '" + folder.file("in.qro") + "'").find("\r\n"), std::string::npos);
    const started_environment qdenv(folder);
    const std::string &navigator = qdenv.navigator;
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    const std::string editor = new_unit_editor(navigator, "gamma");
    ASSERT_FALSE(editor.empty()) << "no editor on the new unit";
    int moved = 0;
    run_command("timeout 20 xdotool windowmove --sync " + editor + " 400 0 windowraise " + editor, &moved);
    ASSERT_EQ(moved, 0) << "the editor did not move to 400,0 within 20 s";
    text_row bar;
    std::vector<text_row> items;
    std::vector<std::pair<int, int>> entries = menu_bar_of(editor, &bar);
    ASSERT_EQ(entries.size(), 4u) << "the editor shows no menu bar";
    // Import and Export are the File menu's last rows but Quit.
    std::string menu = pull_down(editor, bar, entries[0], &items, 16);
    ASSERT_GE(items.size(), 3u) << "the editor's File pull-down did not open";
    choose(menu, items[items.size() - 3]);
    ASSERT_TRUE(answer_file_dialog("Open", folder.file("in.qro"))) << "Import asked for no file";
    // A name without extension: Export adds "qro".
    const std::string out = folder.file("out"), written = out + ".qro";
    entries = menu_bar_of(editor, &bar);
    ASSERT_EQ(entries.size(), 4u);
    menu = pull_down(editor, bar, entries[0], &items, 16);
    ASSERT_GE(items.size(), 3u);
    choose(menu, items[items.size() - 2]);
    ASSERT_TRUE(answer_file_dialog("Save As", out)) << "Export asked for no file";
    run_command("timeout 20 sh -c 'while [ ! -s \"" + written + "\" ]; do sleep 0.05; done'");
    std::ifstream in(written, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind(imported, 0), 0u) << text.str();
    EXPECT_NE(text.str().find("PROCEDURE gamma IS"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find('\r'), std::string::npos) << text.str();
}

namespace {

// What the navigator shows selected when a menu command is chosen: nothing in particular (the
// click that makes it the active document lands on the outline's empty part), the program
// units heading, or the session's first unit under the opened heading; or the command is
// chosen on a program-unit editor opened on a new unit.
enum class chosen_on { navigator, heading, unit, editor, libraries };

// The middle of the navigator's "Program Units" heading, and with `open` its first unit's row
// after a click on the heading's expand box; empty when they are not drawn.
std::string outline_point(const std::string &navigator, bool open)
{
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    outline_heading outline;
    std::vector<text_row> &rows = outline.rows;
    const size_t &heading = outline.heading, &libraries = outline.libraries;
    if (!screen_until(navigator, std::ref(outline)))
        return {};
    const text_row title = rows[heading];
    const int middle = (title.top + title.bottom) / 2;
    if (!open)
        return std::to_string((title.left + title.right) / 2) + " " + std::to_string(middle);
    const dark_map before = dark_pixels(navigator);
    int box = title.left - 4;
    while (box > 0 && !before.at(box, middle))
        --box;
    if (box <= 0)
        return {};
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(box - 1) + " " + std::to_string(middle) +
                " click --delay 0 1");
    if (!screen_until(navigator, [&](const dark_map &map) { return outline(map) && libraries > heading + 1; }))
        return {};
    const text_row unit = rows[heading + 1];
    return std::to_string(unit.right - 5) + " " + std::to_string((unit.top + unit.bottom) / 2);
}

}  // namespace

// Every command of the main menu, which the navigator and the editors carry, chosen with
// xdotool's clicks on a qdenv started with nothing set and connected to a PostgreSQL database
// of its own: each shows its window, its title as the environment gives it (the editors and the windows
// with computed titles after the main title), or does what it says, read outside the program:
// psql sees the connection end, the unit Run writes its file, Quit ends the process.
TEST_F(StandaloneOnADisplay, EveryMenuCommandShowsWhatItOpensOrDoesIt)
{
    ASSERT_EQ(test_display().error, "");
    const char *server = test_postgres();
    ASSERT_NE(server, nullptr);
    const own_database db(server, "qdenv_menus");
    ASSERT_TRUE(db.made);
    const std::string &base = db.base, &name = db.name;
    auto psql = [&](const std::string &in, const std::string &sql) { return db.psql(in, sql); };
    // The library tables, which the library commands read.
    int made = -1;
    run_command("ASAN_OPTIONS=detect_leaks=0 " + std::string(DEFINITION_TABLES) + " 'userid=quendal/tiger@pg:" + base +
                    " dbname=" + name + "' >/dev/null 2>&1",
                &made);
    ASSERT_EQ(made, 0);
    enum outcome { window, disconnected, interpreter_back, quits, file_written, asks, listed };
    struct command {
        const char *what;
        chosen_on on;
        size_t entry;           // File, Navigator, Program, Help
        int before, separators; // the entries and separators above it in the pull-down
        outcome does;
        const char *title;      // the window it shows (with `window`), or the words it shows
    } commands[] = {
        {"File > New Program Unit", chosen_on::navigator, 0, 0, 0, window, "^New Program Unit$"},
        {"File > Connect", chosen_on::navigator, 0, 1, 1, window, "^Connect$"},
        {"File > Disconnect", chosen_on::navigator, 0, 2, 1, disconnected, nullptr},
        {"File > Stored Program Units", chosen_on::navigator, 0, 3, 1, window,
         "^Quendal Pravik - Stored Program Units: QUENDAL$"},
        {"File > Database Triggers", chosen_on::navigator, 0, 4, 1, window, "^Quendal Pravik - Database Triggers$"},
        {"File > Attach Library", chosen_on::navigator, 0, 5, 2, window, "^Attach Library$"},
        {"File > Include", chosen_on::navigator, 0, 6, 2, window, "^Include$"},
        {"File > Load", chosen_on::navigator, 0, 7, 2, window, "^Load$"},
        {"File > Log", chosen_on::navigator, 0, 8, 2, window, "^Log$"},
        {"File > Interpreter", chosen_on::navigator, 0, 9, 2, interpreter_back, nullptr},
        {"File > Rename Library", chosen_on::navigator, 0, 10, 3, window, "^Rename Library$"},
        {"File > Delete Library", chosen_on::navigator, 0, 11, 3, window, "^Delete Library$"},
        {"File > Library Access", chosen_on::navigator, 0, 12, 3, window, "^Library Access$"},
        {"File > Import", chosen_on::editor, 0, 13, 4, window, "^Open$"},
        {"File > Export", chosen_on::editor, 0, 14, 4, window, "^Save As$"},
        {"File > Quit", chosen_on::navigator, 0, 15, 5, quits, nullptr},
        {"Navigator > Create", chosen_on::heading, 1, 0, 0, window, "^New Program Unit$"},
        {"Navigator > Delete", chosen_on::unit, 1, 1, 0, window, "^Quarro$"},
        {"Navigator > Duplicate", chosen_on::unit, 1, 2, 0, asks, "there already: replace it?"},
        {"Navigator > List", chosen_on::unit, 1, 3, 0, listed, "PROCEDURE ALPHA BODY"},
        {"Navigator > Compile All", chosen_on::heading, 1, 6, 1, window, "^Quendal Pravik - Compile$"},
        {"Navigator > Open Library", chosen_on::libraries, 1, 7, 2, window, "^Open Library$"},
        {"Program > Run", chosen_on::unit, 2, 0, 0, file_written, nullptr},
        {"Program > Compile Messages", chosen_on::navigator, 2, 1, 0, window, "^Compilation Messages$"},
        {"Program > Program Unit", chosen_on::unit, 2, 2, 0, window, "^Program Unit$"},
        {"Program > Search/Replace", chosen_on::editor, 2, 3, 1, window, "^Quendal Pravik - Find in Program Unit$"},
        {"Program > Search/Replace All Units", chosen_on::navigator, 2, 4, 1, window,
         "^Quendal Pravik - Find in All Program Units$"},
        {"Help > Cue Cards", chosen_on::navigator, 3, 0, 0, window, "^Cue Cards$"},
        {"Help > Help", chosen_on::navigator, 3, 1, 0, window, "^Quendal Pravik Help$"},
        {"Help > About", chosen_on::navigator, 3, 2, 0, window, "^About Quarro$"},
    };
    // A window chosen on the navigator, closed as from its frame, leaves the session as it was:
    // the next such command is chosen in the same qdenv. Every other command starts one of its
    // own, as does one after a window that did not close.
    auto same_session = [](const command &m) { return m.on == chosen_on::navigator && m.does == window; };
    std::optional<TemporaryFolder> session_folder;
    std::optional<bare_environment> session;
    std::string navigator;
    for (const command &m : commands) {
        SCOPED_TRACE(m.what);
        if (!session) {
            ASSERT_TRUE(wait_until_no_windows()) << "the previous command's windows stayed on the display";
            session_folder.reset();
            session_folder.emplace("qdenv-menus");
            const TemporaryFolder &folder = *session_folder;
            const std::string ran = folder.file("ran.txt");
            std::ofstream(folder.file("units.qrd")) << "PROCEDURE ALPHA IS\n  f TEXT_IO.FILE_TYPE;\nBEGIN\n"
                                                       "  f := TEXT_IO.FOPEN('" << ran << "', 'w');\n"
                                                       "  TEXT_IO.PUT_LINE(f, 'ran');\n  TEXT_IO.FCLOSE(f);\nEND;\n";
            std::ofstream(folder.file("connect.qrd")) << ".connect db \"quendal/tiger@pg:" << base << " dbname=" << name
                                                      << "\"\n";
            session.emplace(folder, "'files=(connect,units)'");
            ASSERT_FALSE(session->pid.empty());
            navigator = started_navigator();
            ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
        }
        const TemporaryFolder &folder = *session_folder;
        const bare_environment &qdenv = *session;
        const std::string ran = folder.file("ran.txt");
        const bool chained = same_session(m) && &m != &commands[std::size(commands) - 1] && same_session((&m)[1]);
        bool closed = false;
        std::string on = navigator, rest = "200 400";
        if (m.on == chosen_on::heading || m.on == chosen_on::unit) {
            rest = outline_point(navigator, m.on == chosen_on::unit);
            ASSERT_FALSE(rest.empty()) << "the outline did not show the row the command is chosen on";
        } else if (m.on == chosen_on::libraries) {
            rest = libraries_point(navigator);
            ASSERT_FALSE(rest.empty()) << "the outline did not show the Libraries heading";
        } else if (m.on == chosen_on::editor) {
            on = new_unit_editor(navigator, "gamma");
            ASSERT_FALSE(on.empty()) << "no editor on the new unit";
            EXPECT_EQ(trimmed(run_command("xdotool getwindowname " + on)), "Quendal Pravik - Program Unit Editor (GAMMA)");
            int moved = 0;
            run_command("timeout 20 xdotool windowmove --sync " + on + " 400 0", &moved);
            ASSERT_EQ(moved, 0) << "the editor did not move to 400,0 within 20 s";
            rest = "200 200";
        }
        const std::string connections = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + name + "'";
        if (m.does == disconnected) {
            // The server lets a connection go a moment after its program closed it, so the
            // previous command's session may still be counted.
            std::string said;
            for (int i = 0; i < 200 && (said = psql("", connections)) != "1"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_EQ(said, "1");
        }
        ASSERT_TRUE(choose_in_menu(on, rest, m.entry, m.before, m.separators)) << "the pull-down did not open";
        switch (m.does) {
        case window: {
            const std::string shown = shown_window(m.title);
            EXPECT_FALSE(shown.empty()) << "no window titled " << m.title << "; shown: "
                                        << run_command("for w in $(xdotool search --onlyvisible --name .); do "
                                                       "xdotool getwindowname $w; done 2>/dev/null");
            closed = chained && !shown.empty() && send_delete_window(uint32_t(std::stoul(shown))) &&
                     wait_until_hidden(uint32_t(std::stoul(shown)), 5000) &&
                     wait_until_idle(uint32_t(std::stoul(navigator)));
            break;
        }
        case disconnected: {
            std::string said;
            for (int i = 0; i < 200 && (said = psql("", connections)) != "0"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(said, "0") << "the session's connection stayed";
            break;
        }
        case interpreter_back:
            // The interpreter window, raised over the navigator, is the top window again.
            EXPECT_NE(run_command("timeout 20 sh -c 'until xwininfo -root -children | grep -E \"\\\"Quendal Pravik - "
                                  "(Interpreter|Object Navigator)\\\"\" | head -1 | grep -q Interpreter; do "
                                  "sleep 0.05; done' && echo raised"),
                      "") << "the interpreter stayed under the navigator";
            break;
        case quits: {
            const std::string question = shown_window("^Quarro$");
            ASSERT_FALSE(question.empty()) << "Quit asked nothing";
            run_command("eval $(xdotool getwindowgeometry --shell " + question + "); xdotool mousemove --window " +
                        question + " $((WIDTH / 2 - 33)) $((HEIGHT - 32)) click --delay 0 1");
            EXPECT_TRUE(wait_for_process_end(std::stoi(qdenv.pid))) << "Yes left qdenv running";
            break;
        }
        case file_written: {
            run_command("timeout 20 sh -c 'while [ ! -s \"" + ran + "\" ]; do sleep 0.05; done'");
            EXPECT_EQ(trimmed(run_command("cat '" + ran + "' 2>&1")), "ran");
            break;
        }
        case asks: {
            // The copy takes the unit's name in the unit's own namespace: the interpreter asks
            // before it replaces the unit.
            const std::string question = shown_window("^Quarro$");
            ASSERT_FALSE(question.empty()) << "Duplicate asked nothing";
            // Shown is not yet drawn: its words are read once the program has dealt with
            // everything before a ping.
            run_command(std::string(QUENDAL_WAIT_IDLE) + " " + question);
            const std::string words = window_words(question, folder.file("asks.png"));
            EXPECT_NE(words.find(m.title), std::string::npos) << words;
            break;
        }
        case listed: {
            // The interpreter runs its list command on the unit: the command in its console and
            // the unit's text, numbered, in its source pane.
            const std::string interpreter = find_window(" - Interpreter$");
            ASSERT_FALSE(interpreter.empty());
            run_command("xdotool windowraise " + interpreter);
            std::string words;
            for (int i = 0; i < 100 && words.find(m.title) == std::string::npos; ++i)
                words = window_words(interpreter, folder.file("listed.png"));
            EXPECT_NE(words.find(m.title), std::string::npos) << words;
            EXPECT_NE(words.find("FCLOSE"), std::string::npos) << words;
            break;
        }
        }
        if (!closed)
            session.reset();
    }
}

// Navigator > Create on the Libraries heading, chosen with xdotool's clicks, makes a library that
// the outline shows under the heading, chosen; Navigator > Save Library As on it, and Save Library
// too, since the new library has no file yet, ask for a name in the open library dialog, and OK
// writes the library file of that name, as head reads it in the folder.
TEST_F(StandaloneOnADisplay, ALibraryMadeOnTheLibrariesHeadingIsSavedUnderTheNameTyped)
{
    ASSERT_EQ(test_display().error, "");
    struct chosen {
        const char *command;
        int before;  // the Navigator pull-down's entries above it (under two separators)
    } cases[] = {{"Save Library As", 9}, {"Save Library", 8}};
    for (const chosen &m : cases) {
        SCOPED_TRACE(m.command);
        ASSERT_TRUE(wait_until_no_windows()) << "the previous case's windows stayed on the display";
        TemporaryFolder folder{"qdenv-new-library"};
        bare_environment qdenv(folder);
        ASSERT_FALSE(qdenv.pid.empty());
        const std::string navigator = started_navigator();
        ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
        outline_heading outline;
        ASSERT_EQ(made_new_library(navigator, &outline), "");
        const std::string on_library = row_middle(outline.rows[outline.libraries + 1]);
        ASSERT_TRUE(choose_in_menu(navigator, on_library, 1, m.before, 2)) << "the Navigator pull-down did not open";
        const std::string dialog = shown_window("^Save Library As$");
        ASSERT_FALSE(dialog.empty()) << "no dialog asked for the name";
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(dialog))));
        const std::string file = folder.file("mylib.qrl");
        saved_library_as(dialog, "mylib", file);
        EXPECT_EQ(trimmed(run_command("head -c 4 '" + file + "' 2>&1")), "ROS.")
            << run_command("ls -l '" + folder.str() + "'");
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
        EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Quarro$' 2>/dev/null"), "") << "an alert came up";
    }
}

// A real error, File > Load of a library the search path lacks, shows the error alert with its
// message and one button, which reads "OK" as tesseract reads it from a screenshot of the
// alert (the button stands in the middle of the alert's foot).
TEST_F(StandaloneOnADisplay, TheErrorAlertsButtonReadsOK)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-error-alert"};
    bare_environment qdenv(folder);
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    ASSERT_TRUE(choose_in_file_menu(navigator, 7, 2)) << "the File pull-down did not open";
    const std::string load = shown_window("^Load$");
    ASSERT_FALSE(load.empty()) << "File > Load showed no dialog";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(load))));
    run_command("xdotool mousemove --window " + load + " 190 20 click --delay 0 1 && xdotool type --window " + load +
                " nosuchlibrary && xdotool mousemove --window " + load + " 196 93 click --delay 0 1");
    const std::string alert = shown_window("^Quarro$");
    ASSERT_FALSE(alert.empty()) << "the failed load showed no alert";
    // The button is the last row of dark pixels right of the icon: its frame.
    text_row foot{};
    ASSERT_TRUE(screen_until(alert, [&](const dark_map &map) {
        const std::vector<text_row> rows = rows_of(map, 60);
        if (rows.size() < 2 || rows.back().bottom - rows.back().top < 16)
            return false;
        foot = rows.back();
        return true;
    })) << "the alert shows no button";
    const std::string shot = folder.file("alert.png"), button = folder.file("button.pgm");
    run_command("import -window " + alert + " " + shot);
    auto read = [](const std::string &picture, const std::string &options) {
        return trimmed(run_command("tesseract " + picture + " - " + options + " 2>/dev/null"));
    };
    // Enlarged, on the alert's grey, which tesseract reads best.
    auto enlarged = [&](const std::string &crop, const std::string &out) {
        run_command("convert " + shot + crop +
                    " -colorspace gray -filter Lanczos -resize 300% -bordercolor '#c0c0c0' -border 30 -depth 8 " + out);
        return out;
    };
    EXPECT_NE(read(enlarged("", folder.file("whole.pgm")), "--psm 6").find("nosuchlibrary was not found"),
              std::string::npos)
        << "the alert does not tell of the file";
    const std::string inside = " -crop " + std::to_string(foot.right - foot.left - 7) + "x" +
                               std::to_string(foot.bottom - foot.top - 7) + "+" + std::to_string(foot.left + 4) + "+" +
                               std::to_string(foot.top + 4) + " +repage";
    EXPECT_EQ(read(enlarged(inside, button), "--psm 7 -c tessedit_char_whitelist=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
              "OK");
}

// Help > Help on the navigator and on the interpreter, started with nothing set, shows the help
// window with that window's topic from the help file the build wrote into the home, as
// tesseract reads it from a screenshot of the window.
TEST_F(StandaloneOnADisplay, HelpHelpShowsTheWindowsTopic)
{
    ASSERT_EQ(test_display().error, "");
    struct chosen {
        const char *window;  // the title of the window whose Help > Help is chosen
        size_t entry;        // the Help menu's place on the window's menu bar
        int before;          // the entries above Help in its pull-down
        const char *heading, *words;
    } cases[] = {
        {"Object Navigator$", 3, 1, "The Object Navigator", "shows the session's objects as an outline"},
        {" - Interpreter$", 2, 0, "The Interpreter", "Type a Quarro block"},
    };
    for (const chosen &m : cases) {
        SCOPED_TRACE(m.window);
        ASSERT_TRUE(wait_until_no_windows()) << "the previous case's windows stayed on the display";
        TemporaryFolder folder{"qdenv-help"};
        bare_environment qdenv(folder);
        ASSERT_FALSE(qdenv.pid.empty());
        ASSERT_FALSE(started_navigator().empty()) << "no navigator window appeared";
        const std::string window = find_window(m.window);
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(choose_in_menu(window, "200 400", m.entry, m.before, 0)) << "the Help pull-down did not open";
        const std::string help = shown_window("^Quendal Pravik Help$");
        ASSERT_FALSE(help.empty()) << "Help > Help showed no help window; shown: "
                                   << run_command("for w in $(xdotool search --onlyvisible --name .); do "
                                                  "xdotool getwindowname $w; done 2>/dev/null");
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(help))));
        ASSERT_TRUE(screen_until(help, [&](const dark_map &map) { return rows_of(map, 0).size() >= 4; }))
            << "the help window shows no text";
        // The lines joined, as the file's paragraphs are.
        const std::string words = window_words(help, folder.file("help.png"));
        EXPECT_NE(words.find(m.heading), std::string::npos) << words;
        EXPECT_NE(words.find(m.words), std::string::npos) << words;
    }
}

// Connected by its command file to a PostgreSQL database of its own, the environment leaves
// the session idle, not idle in a transaction, as psql reads the server's activity.
TEST_F(StandaloneOnADisplay, AfterConnectingTheSessionIsNotLeftInATransaction)
{
    ASSERT_EQ(test_display().error, "");
    const char *server = test_postgres();
    ASSERT_NE(server, nullptr);
    own_database db(server, "qdenv_idle");
    ASSERT_TRUE(db.made);
    TemporaryFolder folder{"qdenv-idle"};
    std::ofstream(folder.file("connect.qrd")) << ".connect db \"quendal/tiger@pg:" << db.base << " dbname=" << db.name
                                              << "\"\n";
    bare_environment qdenv(folder, "'files=(connect)'");
    ASSERT_FALSE(qdenv.pid.empty());
    ASSERT_FALSE(started_navigator().empty()) << "the start-up did not end";
    const std::string states = "SELECT string_agg(state, ',') FROM pg_stat_activity WHERE datname = '" + db.name + "'";
    EXPECT_EQ(db.psql("", states), "idle");
}

// Ctrl+Home typed with xdotool in the trigger editor's body of several lines goes to the body's
// first line, not to the start of the caret's own: what is typed there is what sqlite3 then
// reads after Apply.
TEST_F(StandaloneOnADisplay, CtrlHomeInTheTriggerBodyGoesToItsFirstLine)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-ctrl-home"};
    const std::string database = folder.file("t.db");
    int status = 0;
    run_command("sqlite3 '" + database + "' \"CREATE TABLE t (a integer); CREATE TRIGGER trg AFTER INSERT ON t "
                "BEGIN" + std::string("\n") + "SELECT 1;" + "\n" + "END;\"", &status);
    ASSERT_EQ(status, 0);
    connected_environment qdenv(folder, "scott/tiger@sqlite:" + database);
    ASSERT_FALSE(qdenv.navigator.empty()) << "no navigator window appeared";
    const std::string editor = qdenv.open_trigger_editor();
    ASSERT_FALSE(editor.empty()) << "the trigger editor did not open";
    // Into the body, down to its last line, then back to the top and to the first line's end.
    qdenv.click(editor, kBodyX, kBodyY);
    run_command("xdotool key --window " + editor + " Down Down End ctrl+Home End && xdotool type --window " + editor +
                " ' SELECT 0;'");
    qdenv.idle(editor);
    qdenv.click(editor, kApplyX, kApplyY);
    const std::string text = trimmed(run_command("sqlite3 -batch '" + database +
                                                 "' \"SELECT sql FROM sqlite_master WHERE name = 'trg'\""));
    EXPECT_NE(text.find("BEGIN SELECT 0;"), std::string::npos) << text;
}

// Text typed into a new unit of a new library is kept when its editor is closed from the window
// frame, as a window manager's close box asks: the library then saved under a name typed holds
// it, read from the file.
TEST_F(StandaloneOnADisplay, TextTypedIntoANewUnitIsKeptWhenItsEditorIsClosedFromTheFrame)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-typed-kept"};
    bare_environment qdenv(folder);
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    // The library's row and its two headings, Program Units first, come under Libraries.
    outline_heading outline;
    ASSERT_EQ(made_new_library(navigator, &outline), "");
    const std::string on_library = row_middle(outline.rows[outline.libraries + 1]);
    ASSERT_TRUE(choose_in_menu(navigator, row_middle(outline.rows[outline.libraries + 2]), 1, 0, 0))
        << "the Navigator pull-down did not open";
    const std::string editor = named_new_unit("gamma");
    ASSERT_FALSE(editor.empty()) << "no editor on the new unit";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(editor))));
    // The source pane has the focus, its caret at the text's start.
    const std::string typed = "-- typed and kept";
    run_command("xdotool type --window " + editor + " -- '" + typed + "' && xdotool key --window " + editor + " Return");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(editor))));
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(editor))));
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name 'Program Unit Editor' 2>/dev/null"), "")
        << "the editor stayed open";
    ASSERT_TRUE(choose_in_menu(navigator, on_library, 1, 9, 2)) << "the Navigator pull-down did not open";
    const std::string dialog = shown_window("^Save Library As$");
    ASSERT_FALSE(dialog.empty()) << "no dialog asked for the name";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(dialog))));
    run_command("xdotool type --window " + dialog + " kept && eval $(xdotool getwindowgeometry --shell " + dialog +
                "); xdotool mousemove --window " + dialog + " $((WIDTH / 2 - 15)) $((HEIGHT - 28)) click --delay 0 1");
    const std::string file = folder.file("kept.qrl");
    run_command("timeout 20 sh -c 'while [ ! -s \"" + file + "\" ]; do sleep 0.05; done'");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
    const std::string text = run_command("strings -a '" + file + "'");
    EXPECT_NE(text.find(typed + "\nPROCEDURE gamma IS"), std::string::npos) << text;
}

// The trigger editor's body typed into and the editor closed from the window frame: it asks
// whether to keep what was typed, and the answer's first button stores it, so that sqlite3 then
// reads the new body.
TEST_F(StandaloneOnADisplay, TheTriggerEditorClosedFromTheFrameAsksAndStoresWhatWasTyped)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-trigger-frame"};
    const std::string database = folder.file("t.db");
    int status = 0;
    run_command("sqlite3 '" + database + "' \"CREATE TABLE t (a integer); CREATE TRIGGER trg AFTER INSERT ON t "
                "BEGIN SELECT 1; END;\"", &status);
    ASSERT_EQ(status, 0);
    connected_environment qdenv(folder, "scott/tiger@sqlite:" + database);
    ASSERT_FALSE(qdenv.navigator.empty()) << "no navigator window appeared";
    const std::string editor = qdenv.open_trigger_editor();
    ASSERT_FALSE(editor.empty()) << "the trigger editor did not open";
    qdenv.retype_end(editor, kBodyX, kBodyY, 7, "4; END;");
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(editor))));
    const std::string alert = shown_window("^Quarro$");
    ASSERT_FALSE(alert.empty()) << "closing asked nothing";
    qdenv.idle(alert);
    const std::string words = window_words(alert, folder.file("alert.png"));
    EXPECT_NE(words.find("Apply them?"), std::string::npos) << words;
    // Yes, the first button, is the alert's default.
    int focused = 0;
    run_command("timeout 20 xdotool windowfocus --sync " + alert + " key Return", &focused);
    ASSERT_EQ(focused, 0) << "the alert did not take the focus within 20 s";
    qdenv.idle(qdenv.navigator);
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name 'Database Triggers$' 2>/dev/null"), "")
        << "the editor stayed open";
    const std::string text = trimmed(
        run_command("sqlite3 -batch '" + database + "' \"SELECT sql FROM sqlite_master WHERE name = 'trg'\""));
    EXPECT_NE(text.find("BEGIN SELECT 4; END"), std::string::npos) << text;
}

// The stored program unit editor's source typed into and the editor closed from the window
// frame: what was typed is stored without asking, as the environment's apply-without-asking
// setting starts, so that psql then calls the new function.
TEST_F(StandaloneOnADisplay, TheStoredUnitEditorClosedFromTheFrameStoresWhatWasTyped)
{
    ASSERT_EQ(test_display().error, "");
    const char *server = test_postgres();
    ASSERT_NE(server, nullptr);
    const own_database db(server, "qdenv_frame");
    ASSERT_TRUE(db.made);
    db.psql(db.name,
            "CREATE FUNCTION add_one(x int) RETURNS int LANGUAGE plpgsql AS \\$\\$ BEGIN RETURN x + 1; END \\$\\$");
    TemporaryFolder folder{"qdenv-stored-frame"};
    connected_environment qdenv(folder, "quendal/tiger@pg:" + db.base + " dbname=" + db.name);
    ASSERT_FALSE(qdenv.navigator.empty()) << "no navigator window appeared";
    const std::string units = qdenv.open_from_file_menu(3, 1, "^Quendal Pravik - Stored Program Units");
    ASSERT_FALSE(units.empty()) << "the stored program unit editor did not open";
    qdenv.retype_end(units, 150, kBar + 61, 7, "2; END;");
    ASSERT_TRUE(send_delete_window(uint32_t(std::stoul(units))));
    qdenv.idle(qdenv.navigator);
    EXPECT_EQ(run_command("xdotool search --onlyvisible --name 'Stored Program Units' 2>/dev/null"), "")
        << "the editor stayed open";
    EXPECT_EQ(db.psql(db.name, "SELECT add_one(1)"), "3");
}

// What is typed into a new unit's editor turns its status row's first text to "Modified" at
// once and leaves the second one, as tesseract reads the row from a screenshot: the source
// pane ends above the row and does not paint over it at every key.
TEST_F(StandaloneOnADisplay, TypingIntoANewUnitShowsModifiedInTheStatusRow)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-modified"};
    bare_environment qdenv(folder);
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    const std::string editor = new_unit_editor(navigator, "gamma");
    ASSERT_FALSE(editor.empty()) << "no editor on the new unit";
    int moved = 0;
    run_command("timeout 20 xdotool windowmove --sync " + editor + " 400 0 windowraise " + editor, &moved);
    ASSERT_EQ(moved, 0) << "the editor did not move to 400,0 within 20 s";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(editor))));
    const std::string shot = folder.file("row.png"), enlarged = folder.file("row.pgm");
    const auto status_row = [&] {
        run_command("import -window " + editor + " -gravity southwest -crop 400x20+0+0 +repage " + shot +
                    " && convert " + shot + " -colorspace gray -filter Lanczos -resize 300% -depth 8 " + enlarged);
        // tesseract may part a word at its narrow letters: the row's text without spaces
        std::string text = trimmed(run_command("tesseract " + enlarged + " - --psm 6 2>/dev/null"));
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    EXPECT_EQ(status_row().rfind("NotModified", 0), 0u) << status_row();
    int focused = 0;
    run_command("timeout 20 xdotool windowfocus --sync " + editor + " type --delay 30 'abc '", &focused);
    ASSERT_EQ(focused, 0) << "the editor did not take the focus within 20 s";
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(editor))));
    const std::string row = status_row();
    EXPECT_EQ(row.rfind("Modified", 0), 0u) << row;
    EXPECT_NE(row.find("NotCompiled"), std::string::npos) << row;
}

// Navigator > Access Rights... on a library stored in a SQLite database, reached in the outline
// as a person does it: each row chosen by a click on its text and opened with the toolbar's
// Expand, Database Objects, its owner, the owner's Libraries; the access dialog then grants the
// library to the name typed, which sqlite3 reads in the library tables.
TEST_F(StandaloneOnADisplay, AccessRightsOnAStoredLibraryGrantsItToTheNameTyped)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder folder{"qdenv-access"};
    const std::string database = folder.file("d.db");
    ASSERT_EQ(stored_library_files(folder), 0);
    bare_environment qdenv(folder, "'files=(lib)'");
    ASSERT_FALSE(qdenv.pid.empty());
    const std::string navigator = started_navigator();
    ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
    ASSERT_EQ(sqlite_until(database, "SELECT upper(MODNAME) FROM TOOL_MODULE", "DBTOOLS"), "DBTOOLS");
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    outline_heading outline;
    ASSERT_TRUE(screen_until(navigator, std::ref(outline))) << "the outline is not drawn";
    const int expand = expand_button(navigator, outline.rows[outline.heading]);
    ASSERT_GT(expand, 0) << "no column of buttons";
    // Database Objects, the last heading, is known by its drawn width. The outline's rows stand
    // one pitch apart (the first two headings' distance), each row's children under it: the
    // owner; the owner's four headings, Libraries the second; the stored library. A row is
    // chosen by a click on the end of its text, the rightmost dark pixel on its middle line
    // left of the scroll bar, once the outline shows more rows than before the Expand.
    const std::vector<text_row> &rows = outline.rows;
    const int objects_width = drawn_width("Database Objects", true);
    size_t objects = rows.size();
    for (size_t i = outline.libraries; i < rows.size(); ++i)
        if (std::abs(rows[i].right - rows[i].left + 1 - objects_width) <= 12)
            objects = i;
    ASSERT_LT(objects, rows.size()) << "no \"Database Objects\" row";
    const int pitch = rows[outline.libraries].top - rows[outline.heading].top;
    ASSERT_GT(pitch, 0);
    const auto text_end = [](const dark_map &map, int y) {
        for (int x = map.width - 30; x > kOutline; --x)
            if (map.at(x, y))
                return x;
        return 0;
    };
    int y = (rows[objects].top + rows[objects].bottom) / 2, x = rows[objects].right;
    for (int next : {1, 2, 1}) {
        const size_t before = rows_of(dark_pixels(navigator), kOutline).size();
        run_command("xdotool mousemove --window " + navigator + " " + std::to_string(x - 4) + " " + std::to_string(y) +
                    " click --delay 0 1");
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
        run_command("xdotool mousemove --window " + navigator + " 14 " + std::to_string(expand) + " click --delay 0 1");
        y += next * pitch;
        ASSERT_TRUE(screen_until(navigator, [&](const dark_map &map) {
            return rows_of(map, kOutline).size() > before && (x = text_end(map, y)) > 0;
        }))
            << "no row opened at " << y;
    }
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(x - 4) + " " + std::to_string(y) +
                " click --delay 0 1");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
    const std::string library = std::to_string(x - 4) + " " + std::to_string(y);
    // Navigator: Create, Delete, Duplicate, List, -, three compiles, -, five library commands,
    // then Access Rights...
    ASSERT_TRUE(choose_in_menu(navigator, library, 1, 12, 2)) << "the Navigator pull-down did not open";
    const std::string access = shown_window(" - Access to DBTOOLS$");
    ASSERT_FALSE(access.empty()) << "the access dialog did not open: "
                                 << run_command("xdotool search --onlyvisible --name . getwindowname %@ 2>&1");
    ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(access))));
    // The name field right of "Name:", Add beside it, OK at the top right.
    run_command("xdotool mousemove --window " + access + " 195 180 click 1 type 'scott'");
    run_command("xdotool mousemove --window " + access + " 360 180 click --delay 0 1");
    run_command("xdotool mousemove --window " + access + " 360 24 click --delay 0 1");
    EXPECT_EQ(sqlite_until(database, "SELECT upper(GRANTEE) FROM TOOL_ACCESS", "SCOTT"), "SCOTT");
}

namespace {

}  // namespace

// File > Quit with a new library whose unit was typed into and applied: after "End the session?"
// it asks whether to save the library's changes. Yes asks for the library's name, and the file
// saved under it holds what was typed, read with strings; No ends qdenv; No to the first
// question keeps it running and asks nothing more.
TEST_F(StandaloneOnADisplay, QuitAsksToSaveAChangedLibrary)
{
    ASSERT_EQ(test_display().error, "");
    enum answer { yes, no };
    const struct {
        const char *what;
        answer end, save;
    } cases[] = {{"Yes, then Yes", yes, yes}, {"Yes, then No", yes, no}, {"No", no, no}};
    // Yes is the alert's first button, left of the middle; No the second, right of it.
    const auto click = [](const std::string &alert, answer a) {
        run_command("eval $(xdotool getwindowgeometry --shell " + alert + "); xdotool mousemove --window " + alert +
                    (a == yes ? " $((WIDTH / 2 - 33))" : " $((WIDTH / 2 + 31))") + " $((HEIGHT - 32)) click --delay 0 1");
    };
    const auto running = [](const std::string &pid) {
        return trimmed(run_command("kill -0 " + pid + " 2>/dev/null && echo running")) == "running";
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_TRUE(wait_until_no_windows()) << "the previous case's windows stayed on the display";
        TemporaryFolder folder{"qdenv-quit-save"};
        bare_environment qdenv(folder);
        ASSERT_FALSE(qdenv.pid.empty());
        const std::string navigator = started_navigator();
        ASSERT_FALSE(navigator.empty()) << "no navigator window appeared";
        std::string on_library;
        const std::string typed = "-- typed and applied";
        ASSERT_FALSE(applied_unit_of_a_new_library(navigator, typed, &on_library).empty()) << "no editor on the new unit";
        ASSERT_TRUE(choose_in_file_menu(navigator, 15, 5)) << "the File pull-down did not open";
        const std::string end = shown_window("^Quarro$");
        ASSERT_FALSE(end.empty()) << "Quit asked nothing";
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(end))));
        EXPECT_NE(window_words(end, folder.file("end.png")).find("End the session?"), std::string::npos);
        click(end, test.end);
        if (test.end == no) {
            ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
            EXPECT_EQ(run_command("xdotool search --onlyvisible --name '^Quarro$' 2>/dev/null"), "") << "it asked more";
            EXPECT_TRUE(running(qdenv.pid)) << "No ended qdenv";
            continue;
        }
        const std::string save = shown_window("^Quarro$", end);
        ASSERT_FALSE(save.empty()) << "nothing asked to save the library";
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(save))));
        const std::string words = window_words(save, folder.file("save.png"));
        EXPECT_NE(words.find("Save the changes of library"), std::string::npos) << words;
        click(save, test.save);
        if (test.save == no) {
            EXPECT_TRUE(wait_for_process_end(std::stoi(qdenv.pid))) << "qdenv kept running";
            continue;
        }
        const std::string dialog = shown_window("^Save Library As$");
        ASSERT_FALSE(dialog.empty()) << "no dialog asked for the library's name";
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(dialog))));
        EXPECT_TRUE(running(qdenv.pid));
        const std::string file = folder.file("kept.qrl");
        saved_library_as(dialog, "kept", file);
        ASSERT_TRUE(wait_until_idle(uint32_t(std::stoul(navigator))));
        const std::string text = run_command("strings -a '" + file + "'");
        EXPECT_NE(text.find(typed + "\nPROCEDURE gamma IS"), std::string::npos) << text;
    }
}
