// The steps of qdenv's display tests that more than one file takes: the program started with
// nothing set, its windows read from screenshots (dark pixels, rows of text, a menu bar's
// entries), its menus chosen by place, its cue cards opened, its new-unit dialog answered, text
// read with tesseract. A click that ends an xdotool command is given `--delay 0`: xdotool waits
// out the delay between the clicks of a repeat (100 ms unless told) after a single click's
// release too, before it ends. An xdotool step that waits for the display (`--sync`) runs under
// `timeout`, as that wait has no end of its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace qdenv_steps {

inline std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A window of that title shown (an extended regular expression, as xdotool takes it), looked
// for up to 20 seconds, once its program has dealt with its showing and drawn it (waited for as
// wait_until_idle() does); or empty. Found as soon as it maps, where `xdotool search --sync`
// looks again only every half second. The window `answered` (an alert of the same title just
// answered, which its program has yet to take down) and a window that goes while it is waited
// for are passed over.
inline std::string shown_window(const std::string &title, const std::string &answered = "")
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return {};
        const std::string window = find_window(title, int(left));
        if (window.empty())
            return {};
        if (window != answered && wait_until_idle(uint32_t(std::stoul(window))))
            return window;
        // Looked for again once the display has taken it down.
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (rest <= 0 || !wait_until_hidden(uint32_t(std::stoul(window)), int(rest)))
            return {};
    }
}

// A case on a display that the previous case's qdenv has left: the server takes its windows
// down only once it has seen the ended program's connection close, and until then a search by
// title can find the old navigator instead of the new one.
class QdenvDisplayCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(test_display().error, "");
        ASSERT_TRUE(wait_until_no_windows()) << "the previous case's windows stayed on the display";
    }
};

// qdenv started from a folder of its own with nothing set but PATH and DISPLAY, as a person
// starts it from a shell, its output to `output`; ended with the case.
struct bare_environment {
    std::string pid;
    bare_environment(const TemporaryFolder &folder, const std::string &arguments = "",
                     const std::string &output = "/dev/null")
        : pid(trimmed(run_command("cd '" + folder.str() + "' && (env -i PATH=/usr/bin:/bin DISPLAY=" +
                                  test_display().name + " " + QDENV_PATH + " " + arguments + " >'" + output +
                                  "' 2>&1 & echo $!)")))
    {
    }
    ~bare_environment() { end(); }
    void end()
    {
        if (!pid.empty())
            end_process(std::stoi(pid));
        pid.clear();
    }
    bare_environment(const bare_environment &) = delete;
    bare_environment &operator=(const bare_environment &) = delete;
};

// The navigator of the qdenv just started, once its start-up is done: both its windows are
// shown and it has answered the pings sent after them, which it does only from its loop, after
// its command files ran and its windows were drawn. Clicks sent before then may go to a window
// that the interpreter's then covers, or be read by no loop at all. Empty when it did not come.
inline std::string started_navigator()
{
    const std::string navigator = find_window("Object Navigator$");
    if (navigator.empty() || find_window(" - Interpreter$").empty() ||
        !wait_until_idle(uint32_t(std::stoul(navigator))))
        return {};
    return navigator;
}

// One row of text on a screenshot: the lines [top, bottom] holding dark pixels, and where they
// start and end across the window (the tree's gray lines are lighter than the threshold).
struct text_row {
    int top = 0, bottom = 0, left = 0, right = 0;
};

// The dark pixels of a window, read back from ImageMagick's 8-bit grey map of its screenshot
// (every pixel 0 or 255 once thresholded): its writer takes a tenth of the time its plain bitmap
// writer takes, which was most of each look at a window.
struct dark_map {
    int width = 0, height = 0;
    std::vector<char> dark;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && dark[size_t(y * width + x)]; }
};

// The dark pixels of the binary grey map a screenshot pipeline prints (its last step
// `-depth 8 pgm:-`): a pixel darker than the middle grey, as ImageMagick's bitmap writer tells
// black from white.
inline dark_map bitmap_pixels(const std::string &pipeline)
{
    dark_map map;
    const std::string picture = run_command(pipeline);
    std::istringstream in(picture);
    std::string magic;
    int top = 0;
    in >> magic >> map.width >> map.height >> top;
    // one white space ends the header
    const size_t start = size_t(in.tellg()) + 1;
    if (!in || magic != "P5" || top != 255 || map.width <= 0 || map.height <= 0 ||
        picture.size() < start + size_t(map.width) * size_t(map.height))
        return dark_map{};
    map.dark.resize(size_t(map.width * map.height));
    for (size_t i = 0; i < map.dark.size(); ++i)
        map.dark[i] = char(static_cast<unsigned char>(picture[start + i]) < 128);
    return map;
}

// `threshold` in percent: a pixel darker than it is dark.
inline dark_map dark_pixels(const std::string &window, int threshold = 40)
{
    return bitmap_pixels("import -window " + window + " png:- 2>/dev/null | convert png:- -threshold " +
                         std::to_string(threshold) + "% -depth 8 pgm:-");
}

// The pixels of a window's screenshot in the highlight's navy (0, 0, 128), as `dark`.
inline dark_map highlighted_pixels(const std::string &window)
{
    return bitmap_pixels("import -window " + window + " png:- 2>/dev/null | convert png:- -fill white "
                         "+opaque '#000080' -fill black -opaque '#000080' -depth 8 pgm:-");
}

// Where the navigator's outline rows are read from: past its toolbar column (30 pixels) and the
// heading's expand box.
constexpr int kOutline = 48;

// The rows of the picture between x = from and the scroll bar's edge (20 pixels from the right).
inline std::vector<text_row> rows_of(const dark_map &map, int from)
{
    std::vector<text_row> rows;
    bool inside = false;
    for (int y = 0; y < map.height; ++y) {
        int left = -1, right = -1;
        for (int x = from; x < map.width - 20; ++x)
            if (map.at(x, y)) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left < 0) {
            inside = false;
            continue;
        }
        if (!inside) {
            rows.push_back({y, y, left, right});
            inside = true;
        }
        text_row &r = rows.back();
        r.bottom = y;
        r.left = std::min(r.left, left);
        r.right = std::max(r.right, right);
    }
    return rows;
}

// The width of a text as FreeType draws it for ImageMagick, unsmoothed like the window's.
inline int drawn_width(const std::string &text, bool bold)
{
    const std::string font = std::string("/usr/share/fonts/truetype/liberation/LiberationSans-") + (bold ? "Bold" : "Regular") + ".ttf";
    int width = 0;
    std::sscanf(run_command("convert +antialias -background white -fill black -font " + font +
                            " -pointsize 16 'label:" + text + "' -trim -format '%w' info:")
                    .c_str(),
                "%d", &width);
    return width;
}

// The width of a text in the fixed-pitch face the console and source panes draw in.
inline int drawn_fixed_width(const std::string &text)
{
    int width = 0;
    std::sscanf(run_command("convert +antialias -background white -fill black -font "
                            "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf -pointsize 16 'label:" +
                            text + "' -trim -format '%w' info:")
                    .c_str(),
                "%d", &width);
    return width;
}

// Help > Cue Cards chosen on the navigator with clicks: the cue-card viewer's window, or empty.
inline std::string open_cue_cards(const std::string &navigator, const TemporaryFolder &folder)
{
    const std::string settled = std::string(" && '") + QUENDAL_WAIT_IDLE + "' " + navigator;
    // the interpreter window opened over it: raised and clicked, the navigator is the active
    // document and shows its own bar
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 300 click --delay 0 1" +
                settled);
    // Help is the bar's last entry: its text ends where the dark pixels of the strip end
    const std::string shot = folder.file("bar.png");
    run_command("import -window " + navigator + " -crop 400x14+0+3 +repage png:" + shot);
    const std::string dark =
        trimmed(run_command("convert " + shot + " -threshold 50% -negate -format '%@' info:"));
    int width = 0, height = 0, left = 0, top = 0;
    if (std::sscanf(dark.c_str(), "%dx%d+%d+%d", &width, &height, &left, &top) != 4)
        return {};
    const int help_x = left + width - 10;
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(help_x) + " 10 click --delay 0 1" +
                settled);
    // Cue Cards, the pull-down's first row, just under the bar
    run_command("xdotool mousemove --window " + navigator + " " + std::to_string(help_x + 15) + " 31 click --delay 0 1");
    return shown_window("^Cue Cards$");
}

// A cue card's rows inside the frame around it (whose edges are rows three pixels high): the
// title first.
inline std::vector<text_row> card_rows(const dark_map &map)
{
    std::vector<text_row> rows = rows_of(map, 6);
    std::erase_if(rows, [](const text_row &row) { return row.bottom - row.top < 4; });
    return rows;
}

// A card's button: a row as tall as its arrow icon at the card's left edge (the toolbar's icons
// stand at the right).
inline bool card_button(const text_row &row) { return row.left < 24 && row.bottom - row.top >= 15; }

// Waits for the window's picture to satisfy `done`, taking a new screenshot each time.
template <typename F> bool screen_until(const std::string &window, F done, int threshold = 40)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (done(dark_pixels(window, threshold)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The navigator's outline rows as the screen shows them, and among them the "Program Units"
// heading (the row as wide and as tall as its bold text, or its highlight a few pixels wider;
// the menu bar's small letters are far less tall) and the "Libraries" row after it: true when
// both are drawn.
struct outline_heading {
    int heading_width = drawn_width("Program Units", true), libraries_width = drawn_width("Libraries", true);
    std::vector<text_row> rows;
    size_t heading = 0, libraries = 0;
    bool operator()(const dark_map &map)
    {
        rows = rows_of(map, kOutline);
        heading = libraries = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int width = rows[i].right - rows[i].left + 1;
            if (!heading && width >= heading_width - 2 && width <= heading_width + 12 && rows[i].bottom - rows[i].top >= 12)
                heading = i;
            else if (heading && !libraries && std::abs(width - libraries_width) <= 2)
                libraries = i;
        }
        return heading > 0 && libraries > heading;
    }
};

// The entries of a menu bar's row: runs of dark columns apart by more than a letter's gap.
inline std::vector<std::pair<int, int>> bar_entries(const dark_map &map, const text_row &row)
{
    std::vector<std::pair<int, int>> out;
    int gap = 100;
    for (int x = row.left; x <= row.right + 1; ++x) {
        bool dark = false;
        for (int y = row.top; y <= row.bottom && !dark; ++y)
            dark = map.at(x, y);
        if (dark) {
            if (gap > 5)
                out.push_back({x, x});
            out.back().second = x;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return out;
}

// A pull-down of a window's menu bar opened with a click on the bar's entry `entry` (after a
// click at `rest`, a point that makes the window the active document and shows its bar), and
// its entry chosen by place: the pull-down's entries are 18 pixels tall under a 2-pixel edge,
// its separators 8. False when the pull-down did not open.
inline bool choose_in_menu(const std::string &window, const std::string &rest, size_t entry, int entries_before,
                    int separators_before)
{
    run_command("xdotool windowraise " + window + " mousemove --window " + window + " " + rest + " click --delay 0 1");
    std::vector<std::pair<int, int>> entries;
    int middle_y = 0;
    if (!screen_until(window, [&](const dark_map &map) {
            const std::vector<text_row> bar = rows_of(map, 0);
            if (bar.empty() || bar[0].top >= 20 || bar[0].bottom - bar[0].top >= 12)
                return false;
            entries = bar_entries(map, bar[0]);
            middle_y = (bar[0].top + bar[0].bottom) / 2;
            return entries.size() > entry;
        }))
        return false;
    run_command("xdotool mousemove --window " + window + " " +
                std::to_string((entries[entry].first + entries[entry].second) / 2) + " " + std::to_string(middle_y) +
                " click --delay 0 1");
    const std::string menu = find_window_of_class("^#menu$", 20000);
    if (menu.empty())
        return false;
    const int middle = 2 + 18 * entries_before + 8 * separators_before + 9;
    run_command("eval $(xdotool getwindowgeometry --shell " + menu + "); timeout 20 xdotool mousemove --sync $((X + 30)) "
                "$((Y + " + std::to_string(middle) + ")) click --delay 0 1");
    return true;
}

inline bool choose_in_file_menu(const std::string &navigator, int entries_before, int separators_before)
{
    return choose_in_menu(navigator, "200 400", 0, entries_before, separators_before);
}

// qdenv started with nothing set on a command file that connects, its navigator window found.
struct connected_environment {
    bare_environment qdenv;
    std::string navigator;
    connected_environment(const TemporaryFolder &folder, const std::string &connect)
        : qdenv(connection_file(folder, connect), "'files=(connect)'"), navigator(started_navigator())
    {
    }
    static const TemporaryFolder &connection_file(const TemporaryFolder &folder, const std::string &connect)
    {
        std::ofstream(folder.file("connect.qrd")) << ".connect db \"" << connect << "\"\n";
        return folder;
    }
    // The window the File menu's entry opens (entries and separators above it), idle.
    std::string open_from_file_menu(int entries_before, int separators_before, const std::string &title) const
    {
        if (!choose_in_file_menu(navigator, entries_before, separators_before))
            return {};
        return shown_window(title);
    }
    // File > Database Triggers (after New Program Unit, -, Connect, Disconnect, Stored Program Units).
    std::string open_trigger_editor() const { return open_from_file_menu(4, 1, "^Quendal Pravik - Database Triggers$"); }
    static void idle(const std::string &window) { run_command(std::string(QUENDAL_WAIT_IDLE) + " " + window); }
    static void click(const std::string &window, int x, int y)
    {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click --delay 0 1");
        idle(window);
    }
    // Clicks into a line of text, goes to its end and types over its last `erase` characters.
    static void retype_end(const std::string &window, int x, int y, int erase, const std::string &text)
    {
        click(window, x, y);
        std::string keys = "End";
        for (int i = 0; i < erase; ++i)
            keys += " BackSpace";
        run_command("xdotool key --window " + window + " " + keys + " && xdotool type --window " + window + " '" +
                    text + "'");
        idle(window);
    }
};

// The new program unit dialog once shown, the name typed into it and OK (the first face of its
// row of buttons at the bottom) clicked: the editor that then opens on the new unit, or empty.
// The editor is shown first under its bare name and takes the unit's name into its title once it
// shows the unit (its status row then says so too).
inline std::string named_new_unit(const std::string &name)
{
    const std::string dialog = shown_window("^New Program Unit$");
    if (dialog.empty())
        return {};
    int focused = 0;
    run_command("timeout 20 xdotool windowfocus --sync " + dialog + " type --delay 20 '" + name + "'", &focused);
    if (focused != 0)
        return {};
    std::pair<int, int> ok{-1, -1};
    int ok_y = 0;
    if (!screen_until(dialog, [&](const dark_map &map) {
            for (int y = map.height - 1; y > map.height / 2; --y) {
                std::vector<std::pair<int, int>> faces;
                for (int x = 0, start = -1; x <= map.width; ++x) {
                    const bool face = x < map.width && map.at(x, y);
                    if (face && start < 0)
                        start = x;
                    if (!face && start >= 0) {
                        if (x - start > 40)
                            faces.push_back({start, x - 1});
                        start = -1;
                    }
                }
                if (faces.size() == 3) {
                    ok = faces[0];
                    ok_y = y - 6;
                    return true;
                }
            }
            return false;
        }))
        return {};
    run_command("xdotool mousemove --window " + dialog + " " + std::to_string((ok.first + ok.second) / 2) + " " +
                std::to_string(ok_y) + " click --delay 0 1");
    return shown_window("Program Unit Editor \\(" + name + "\\)$");
}

// The middle of the navigator's "Libraries" heading (the session's open libraries), or empty
// when the outline is not drawn.
inline std::string libraries_point(const std::string &navigator)
{
    run_command("xdotool windowraise " + navigator + " mousemove --window " + navigator + " 200 400 click --delay 0 1");
    outline_heading outline;
    if (!screen_until(navigator, std::ref(outline)))
        return {};
    const text_row row = outline.rows[outline.libraries];
    return std::to_string((row.left + row.right) / 2) + " " + std::to_string((row.top + row.bottom) / 2);
}

// The text of a window as tesseract reads it from a screenshot, enlarged, its lines joined. The
// enlarged picture goes to tesseract as an 8-bit grey map beside the shot: the same pixels as a
// PNG of it, without the compression that took most of a reading's time.
inline std::string window_words(const std::string &window, const std::string &shot)
{
    const std::string enlarged = shot + ".pgm";
    run_command("import -window " + window + " " + shot + " && convert " + shot +
                " -colorspace gray -filter Lanczos -resize 200% -depth 8 " + enlarged);
    std::string words;
    for (char c : run_command("tesseract " + enlarged + " - --psm 6 2>/dev/null"))
        if (c != '\n')
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    return words;
}

// The editor's row of buttons under its menu bar (Compile, Apply, Revert, New, ...): each face's
// first and last column and the row to click at; empty when fewer than seven are drawn. Just
// under the buttons' top edge their faces are gray and the gaps between them white.
inline std::vector<std::pair<int, int>> editor_buttons(const std::string &editor, int *click_y)
{
    std::vector<std::pair<int, int>> buttons;
    int face_y = 0;
    if (!screen_until(editor, [&](const dark_map &map) {
            buttons.clear();
            for (int y = 0; y < 40 && buttons.empty(); ++y)
                if (map.at(4, y)) {
                    face_y = y + 3;
                    for (int x = 0, start = -1; x <= map.width; ++x) {
                        const bool face = x < map.width && map.at(x, face_y);
                        if (face && start < 0)
                            start = x;
                        if (!face && start >= 0) {
                            if (x - start > 30)
                                buttons.push_back({start, x - 1});
                            start = -1;
                        }
                    }
                }
            return buttons.size() >= 7;
        }, 90))
        return {};
    *click_y = face_y + 6;
    return buttons;
}

// The middle of an outline row, as xdotool's mousemove takes it.
inline std::string row_middle(const text_row &row)
{
    return std::to_string((row.left + row.right) / 2) + " " + std::to_string((row.top + row.bottom) / 2);
}

// A new library made on the Libraries heading with Navigator > Create: `outline` then shows the
// library's row and its two headings, Program Units first, under Libraries. Empty, or what did
// not show.
inline std::string made_new_library(const std::string &navigator, outline_heading *outline)
{
    const std::string heading = libraries_point(navigator);
    if (heading.empty())
        return "the outline did not show the Libraries heading";
    size_t before = 0;
    if (!screen_until(navigator, [&](const dark_map &map) { return (before = rows_of(map, kOutline).size()) > 0; }))
        return "the outline shows no rows";
    if (!choose_in_menu(navigator, heading, 1, 0, 0))
        return "the Navigator pull-down did not open";
    if (!screen_until(navigator,
                      [&](const dark_map &map) { return (*outline)(map) && outline->rows.size() >= before + 3; }))
        return "the outline shows no new library";
    return {};
}

// The name typed into the Save Library As dialog, which shows the library's name chosen so that
// the name typed replaces it, and its OK clicked (the first button of its foot); returns once
// the library's file has bytes, or after 20 seconds.
inline void saved_library_as(const std::string &dialog, const std::string &name, const std::string &file)
{
    run_command("xdotool type --window " + dialog + " " + name + " && eval $(xdotool getwindowgeometry --shell " +
                dialog + "); xdotool mousemove --window " + dialog + " $((WIDTH / 2 - 15)) $((HEIGHT - 28)) click --delay 0 1");
    run_command("timeout 20 sh -c 'while [ ! -s \"" + file + "\" ]; do sleep 0.05; done'");
}

// A new library made on the Libraries heading with Navigator > Create, a new unit made in it
// with Navigator > Create on its Program Units heading, `typed` typed at the start of the unit's
// text and the editor's Apply clicked: the editor, or empty. `on_library` is then the point of
// the library's row in the navigator.
inline std::string applied_unit_of_a_new_library(const std::string &navigator, const std::string &typed,
                                                 std::string *on_library, bool apply = true)
{
    outline_heading outline;
    if (!made_new_library(navigator, &outline).empty())
        return {};
    *on_library = row_middle(outline.rows[outline.libraries + 1]);
    if (!choose_in_menu(navigator, row_middle(outline.rows[outline.libraries + 2]), 1, 0, 0))
        return {};
    const std::string editor = named_new_unit("gamma");
    if (editor.empty() || !wait_until_idle(uint32_t(std::stoul(editor))))
        return {};
    run_command("xdotool type --window " + editor + " -- '" + typed + "' && xdotool key --window " + editor + " Return");
    if (!apply)
        return wait_until_idle(uint32_t(std::stoul(editor))) ? editor : std::string();
    int y = 0;
    const std::vector<std::pair<int, int>> buttons = editor_buttons(editor, &y);
    if (buttons.empty())
        return {};
    run_command("xdotool mousemove --window " + editor + " " + std::to_string((buttons[1].first + buttons[1].second) / 2) +
                " " + std::to_string(y) + " click --delay 0 1");
    return wait_until_idle(uint32_t(std::stoul(editor))) ? editor : std::string();
}

}  // namespace qdenv_steps
