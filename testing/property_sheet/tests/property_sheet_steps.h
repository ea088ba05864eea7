// The steps of the property_sheet display tests: the host started as a person starts it (an
// empty environment but for PATH, HOME, DISPLAY and NLS_LANG) on the private X server, driven
// with xdotool, and its rows found on a screenshot.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_pixels.h"
#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"

namespace sheet_steps {

inline std::string quoted(const std::string &text) { return "'" + text + "'"; }

// A top-level property, then two categories whose properties are a level further in.
const char kRows[] = "# the sheet of the display tests\n"
                     "text\tTitle\tPay\n"
                     "category\tGeneral\n"
                     "text\tName\tEMP\n"
                     "list\tAlignment\tLeft\tLeft|Center|Right\n"
                     "category\tFont\n"
                     "combo\tFace\tCourier\tArial|Courier|Times\n";

// The ink of one row of the sheet on the screen (above and left of the scroll bars): from top to bottom, and its pieces from left
// to right (columns holding ink, pieces apart by more than a letter's gap).
struct shown_row {
    int top = 0, bottom = 0;
    std::vector<std::pair<int, int>> pieces;
    int separator = -1;   // the rightmost column grey from top to bottom
    int middle() const { return (top + bottom) / 2; }
};

inline bool ink(uint32_t rgb)
{
    const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    return r + g + b < 3 * 128;
}

inline bool grey(uint32_t rgb)
{
    const int r = int(rgb >> 16) & 0xFF, g = int(rgb >> 8) & 0xFF, b = int(rgb) & 0xFF;
    return r == g && g == b && r >= 96 && r <= 160;
}

inline std::vector<shown_row> rows_on(const std::string &png, int width, int height)
{
    const auto pixels = read_png(png, std::to_string(width) + "x" + std::to_string(height) + "+0+0");
    auto at = [&](int x, int y) {
        const auto found = pixels.find({x, y});
        return found != pixels.end() && ink(found->second);
    };
    std::vector<shown_row> rows;
    for (int y = 0; y < height; ++y) {
        bool any = false;
        for (int x = 0; x < width && !any; ++x)
            any = at(x, y);
        if (!any)
            continue;
        if (rows.empty() || rows.back().bottom < y - 1)
            rows.push_back(shown_row{y, y, {}});
        rows.back().bottom = y;
    }
    for (shown_row &r : rows)
        for (int x = 0; x < width; ++x) {
            bool any = false;
            for (int y = r.top; y <= r.bottom && !any; ++y)
                any = at(x, y);
            if (!any)
                continue;
            if (r.pieces.empty() || r.pieces.back().second < x - 6)
                r.pieces.push_back({x, x});
            r.pieces.back().second = x;
        }
    for (shown_row &r : rows)
        for (int x = width - 1; x >= 0 && r.separator < 0; --x) {
            bool all = true;
            for (int y = r.top; y <= r.bottom && all; ++y) {
                const auto found = pixels.find({x, y});
                all = found != pixels.end() && grey(found->second);
            }
            if (all)
                r.separator = x;
        }
    return rows;
}

struct sheet {
    TemporaryFolder folder{"property-sheet"};
    std::string window, out = folder.file("changes.txt");
    pid_t pid = -1;

    explicit sheet(const std::string &rows)
    {
        const std::string file = folder.file("rows.txt");
        std::ofstream(file) << rows;
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.str().c_str()) != 0 || !freopen(folder.file("said.txt").c_str(), "w", stdout) ||
                dup2(1, 2) < 0)
                _exit(126);
            const std::string home = "HOME=" + folder.str(), display = "DISPLAY=" + test_display().name;
            char *const env[] = {const_cast<char *>("PATH=/usr/bin:/bin"), const_cast<char *>(home.c_str()),
                                 const_cast<char *>(display.c_str()),
                                 const_cast<char *>("NLS_LANG=AMERICAN_AMERICA.UTF8"), nullptr};
            execle(PROPERTY_SHEET, PROPERTY_SHEET, "-o", out.c_str(), file.c_str(), static_cast<char *>(nullptr), env);
            _exit(127);
        }
        if (pid > 0)
            window = find_window("^Properties$");
    }
    ~sheet()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The window closed as a person closes it; the program's exit status, -1 when it did not end.
    int close()
    {
        if (!send_delete_window(uint32_t(std::stoul(window))) || !wait_for_process_end(pid))
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void idle() { run_command(quoted(QUENDAL_WAIT_IDLE) + " " + window); }
    void click(int x, int y)
    {
        run_command("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
                    " click 1");
        idle();
    }
    void keys(const std::string &what)
    {
        run_command("xdotool " + what);
        idle();
    }
    std::vector<std::string> changes()
    {
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string said() { return run_command("cat " + quoted(folder.file("said.txt"))); }
    std::string shot(const std::string &name)
    {
        const std::string png = folder.file(name);
        run_command("import -window " + window + " " + png);
        return png;
    }
};

inline std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The columns of a piece of a screenshot (width by height from left, top, in the window) that
// hold a black run down them longer than `longer_than` pixels: a caret, as high as a line, stands
// over the piece's text, whose letters' strokes are shorter than the line.
inline std::vector<int> caret_columns(const std::string &png, int left, int top, int width, int height, int longer_than)
{
    const auto pixels = read_png(png, std::to_string(width) + "x" + std::to_string(height) + "+" +
                                          std::to_string(left) + "+" + std::to_string(top));
    std::vector<int> columns;
    for (int x = 0; x < width; ++x) {
        int run = 0, longest = 0;
        for (int y = 0; y < height; ++y) {
            const auto found = pixels.find({x, y});
            run = found != pixels.end() && (found->second & 0xFFFFFF) == 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest > longer_than)
            columns.push_back(left + x);
    }
    return columns;
}

// The font fontconfig names for Hebrew beside the sheet's face ("" when the machine has none).
inline std::string hebrew_font()
{
    return trimmed(run_command("fc-match 'Liberation Sans:charset=5d0' file | sed 's/^:file=//'"));
}

// A text as fribidi shows it, read left to right ("" when fribidi cannot be run).
inline std::string visual_order(const std::string &typed)
{
    int status = 0;
    const std::string shown =
        trimmed(run_command("printf '%s' " + quoted(typed) + " | fribidi --ltr --nopad --nobreak", &status));
    return status == 0 ? shown : std::string();
}

// A piece of a screenshot (width by height from left, top) cut to its ink, against ImageMagick's
// unsmoothed drawing, in `font` at the sheet's 11 pixels, of `shown` (ImageMagick draws
// characters in the order given): "" when they are alike, else how they differ.
inline std::string ink_unlike_drawing(const TemporaryFolder &folder, const std::string &shot, int left, int top,
                                      int width, int height, const std::string &shown, const std::string &font)
{
    const std::string got = folder.file("got.png"), expected = folder.file("expected.png");
    int status = 0;
    run_command("convert " + shot + " -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                    std::to_string(left) + "+" + std::to_string(top) + " +repage -threshold 50% -trim +repage " + got,
                &status);
    if (status != 0)
        return "the screenshot cannot be cut";
    run_command("convert -font '" + font + "' -density 72 -pointsize 11 +antialias label:" + quoted(shown) +
                    " -threshold 50% -trim +repage " + expected,
                &status);
    if (status != 0)
        return "ImageMagick cannot draw the text";
    const std::string got_size = run_command("identify -format '%wx%h' " + got),
                      expected_size = run_command("identify -format '%wx%h' " + expected);
    if (got_size != expected_size)
        return "the ink is " + got_size + ", the drawing " + expected_size;
    const std::string pixels = trimmed(run_command("compare -metric AE " + got + " " + expected + " null: 2>&1"));
    return pixels == "0" ? std::string() : pixels + " pixels differ";
}

}  // namespace sheet_steps
