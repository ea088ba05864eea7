// Steps the designer display suites share: starting the designer as a person starts it, waiting
// for what it shows between a person's actions, choosing from its menus, and reading what it
// wrote or drew.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_pixels.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_bar.h"
#include "window_manager.h"
#include "xvfb_server.h"

// The shell step between two of a person's actions: the designer has dealt with the first
// (a press taken, the focus moved) before the second comes.
inline const std::string kIdle = std::string("'") + QUENDAL_WAIT_IDLE + "'";
// A click that ends an xdotool command is given `--delay 0`: xdotool waits out the delay between
// the clicks of a repeat (100 ms unless told) after a single click's release too, before it
// ends, which the person's click neither needs nor shows.

inline std::string slurp(const std::string &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// When the file was last written, to the nanosecond.
inline long long written_at(const std::string &file)
{
    struct stat s {};
    return stat(file.c_str(), &s) == 0 ? s.st_mtim.tv_sec * 1000000000LL + s.st_mtim.tv_nsec : -1;
}

// Whether a window whose name matches is shown now, as `xdotool search --onlyvisible --name`
// matches it, asked of the display itself: the waits for a dialog to go ask it every few
// milliseconds, and a shell and xdotool started for each ask cost more.
inline bool shown(const std::string &pattern)
{
    return !find_window(pattern, 0).empty();
}

// No window of that title shown any more, woken as the display takes each one down, at most
// `seconds`.
inline bool none_shown(const std::string &pattern, int seconds = 30)
{
    return wait_until_none_named(pattern, seconds * 1000);
}

// A pull-down shown, found as it maps, looked for up to `seconds` (0 looks once).
inline bool pull_down_shown(int seconds = 0)
{
    return !find_window_of_class("^#menu$", seconds * 1000).empty();
}

// No pull-down shown any more, woken as each one goes, at most `seconds`.
inline bool pull_down_gone(int seconds)
{
    return wait_until_none_of_class("^#menu$", seconds * 1000);
}

// The first pull-down shown, or empty.
inline std::string shown_pull_down()
{
    return find_window_of_class("^#menu$", 0);
}

// Green pixels of the test chart's picture inside a box of a picture of the main window.
inline int green_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (const auto &[at, rgb] : read_png(png))
        n += rgb == 0x20C040 && at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2;
    return n;
}

// Dark pixels (of text and lines) inside a box of a picture.
inline int dark_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (const auto &[at, rgb] : read_png(png))
        n += at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2 && (rgb & 0xFF) < 96 &&
             ((rgb >> 8) & 0xFF) < 96;
    return n;
}

// The first shown window whose name matches, once it shows (or "" after `seconds`) and the
// programs on the display have dealt with all that came before (or "" after a minute more, as
// the shell steps' wait). It is found as soon as it maps, where `xdotool search --sync` looks
// again only every half second; a window just mapped may not yet hold the focus, its widgets
// or its title, which its program gives it in the events that follow, and the next step needs
// them.
inline std::string window_named(const std::string &pattern, int seconds = 30)
{
    const std::string window = find_window(pattern, seconds * 1000);
    if (window.empty() || wait_until_all_idle(60000))
        return window;
    std::fprintf(stderr, "window %s (%s) showed, but the display's programs did not answer within 60 s\n",
                 window.c_str(), pattern.c_str());
    return "";
}

// The designer started in its folder, with the sample database there, as a person starts it: its
// own binary, an environment of PATH and DISPLAY alone (and `settings`, the further variables a
// person sets: "NLS_LANG=AMERICAN_AMERICA.UTF8"), the user id and then `args` on its command
// line, what it says to stderr kept in said.txt.
inline pid_t launch_designer(const TemporaryFolder &dir, const std::vector<std::string> &args = {},
                             const std::vector<std::string> &settings = {})
{
    const std::string display = test_display().name;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.str().c_str()) != 0 || !freopen((dir.str() + "/said.txt").c_str(), "a", stderr))
            _exit(126);
        const std::string userid = "userid=scott/tiger@" + dir.str() + "/demo.db";
        const std::string path = "PATH=/usr/bin:/bin", shown = "DISPLAY=" + display;
        std::vector<char *> env{const_cast<char *>(path.c_str()), const_cast<char *>(shown.c_str())};
        for (const std::string &setting : settings)
            env.push_back(const_cast<char *>(setting.c_str()));
        env.push_back(nullptr);
        std::vector<char *> argv{const_cast<char *>("designer"), const_cast<char *>(userid.c_str())};
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execve(DESIGNER, argv.data(), env.data());
        _exit(127);
    }
    return pid;
}

// A designer still running at the end of a test is ended.
inline void end_designer(pid_t pid)
{
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Ends the designer a test started when the test leaves, however it leaves.
struct designer_ender {
    pid_t &pid;
    ~designer_ender() { end_designer(pid); }
};

// Whether the designer ended within `seconds`; if it did, `pid` is spent and `status` is how it
// ended: its exit status (0 with no leak reported), or 128 and the signal.
inline bool designer_ended(pid_t &pid, int &status, int seconds = 30)
{
    int s = 0;
    if (!wait_until([&] { return waitpid(pid, &s, WNOHANG) == pid; }, seconds))
        return false;
    pid = -1;
    status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    return true;
}

// Until a pull-down of the main window's bar shows, its title at (bar_x, 10) is clicked whenever
// the designer has dealt with the last click and shows none (the bar is set a moment after the
// window shows; a click on an open pull-down's title would close it). False after 30 seconds.
inline bool pull_down_opened(const std::string &main, int bar_x)
{
    return wait_until([&] {
        if (!pull_down_shown())
            run_command("xdotool mousemove --window " + main + " " + std::to_string(bar_x) + " 10 click --delay 0 1; " + kIdle);
        return pull_down_shown(1);
    });
}

// A menu of the main window's bar (by the place of its title) and one of its items (by its place
// in the main window): the item is clicked once the pull-down shows, and the command has been
// taken once it has gone. The bar is set by the start-up work a moment after the window shows,
// so the title is clicked until its pull-down opens.
inline bool choose_from_menu(const std::string &main, int bar_x, int item_x, int item_y)
{
    if (!pull_down_opened(main, bar_x))
        return false;
    run_command("xdotool mousemove --window " + main + " " + std::to_string(item_x) + " " + std::to_string(item_y) +
                " click --delay 0 1");
    return pull_down_gone(10);
}


// The file beside a window's picture that holds the picture made ready for tesseract: a grey
// map of 8-bit levels, the same pixels the enlarged picture has as a PNG, which ImageMagick
// takes several times as long to write.
inline std::string reading_copy(const std::string &png)
{
    return png.substr(0, png.rfind('.')) + ".pgm";
}

// The words tesseract reads in a picture taken as a block of text, its lines joined by blanks.
inline std::string block_words(const std::string &png)
{
    std::string words;
    for (char c : run_command("tesseract " + png + " - --psm 6 2>/dev/null"))
        if (c != '\n')
            words += c;
        else if (!words.empty() && words.back() != ' ')
            words += ' ';
    return words;
}

// The words of the alert in front ("Tarvex"), without blanks, read by tesseract from its picture
// enlarged (at the alert's own size it takes the icon and the first words apart) once they hold
// `expected` or after 20 seconds; "(no alert)" when none shows.
inline std::string alert_words(const TemporaryFolder &dir, const std::string &expected)
{
    const std::string alert = window_named("^Tarvex$", 20);
    if (alert.empty())
        return "(no alert)";
    const std::string png = dir.str() + "/alert.png";
    std::string words;
    wait_until([&] {
        run_command("import -window " + alert + " " + png + " && convert " + png +
                    " -filter Lanczos -resize 300% -colorspace gray -depth 8 " + reading_copy(png));
        words = block_words(reading_copy(png));
        std::erase(words, ' ');
        return words.find(expected) != std::string::npos;
    }, 20);
    return words;
}

// File > Open (item 48) or Save As (110) of a definition file: the location dialog's File
// System and OK; the file dialog named `dialog` that then shows, "" if none did.
inline std::string file_dialog_through_location(const std::string &main, int item, const std::string &dialog)
{
    if (!choose_from_menu(main, 20, 40, item))
        return "";
    const std::string location = window_named("^Choose Location$", 20);
    if (location.empty())
        return "";
    run_command("xdotool mousemove --window " + location + " 189 197 click --delay 0 1; " + kIdle);
    if (!none_shown("^Choose Location$"))
        return "";
    return window_named(dialog, 20);
}

// The same, then the file's name typed in the file dialog, which has gone once the name was
// taken.
inline bool through_location(const std::string &main, int item, const std::string &file, const std::string &dialog)
{
    if (file_dialog_through_location(main, item, dialog).empty())
        return false;
    run_command("xdotool type '" + file + "' && xdotool key Return");
    return none_shown(dialog);
}

// A click in a dialog's text field at (x, y), its text taken back and `text` typed.
inline void retype(const std::string &dialog, int x, int y, const std::string &text)
{
    run_command("xdotool mousemove --window " + dialog + " " + std::to_string(x) + " " + std::to_string(y) +
                " click --delay 0 1; " + kIdle + "; xdotool key End key --repeat 20 BackSpace type --delay 5 '" + text + "'; " +
                kIdle);
}

// File > Save (92) in the main window: the report's file once it has been written again, ""
// when it was not.
inline std::string saved_by_file_save(const std::string &main, const std::string &report)
{
    const long long before = written_at(report);
    if (!choose_from_menu(main, 20, 40, 92) || !wait_until([&] { return written_at(report) != before; }))
        return "";
    wait_until([&] { return slurp(report).find("\nEND") != std::string::npos; });
    return slurp(report);
}

// A saved report without the lines every Save changes (the date, the next free item id).
inline std::string saved_model(const std::string &file)
{
    std::istringstream in(slurp(file));
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.find("MOD_DATE") == std::string::npos && line.find("NEXT_ITEMID") == std::string::npos)
            out += line + "\n";
    return out;
}

// File > Exit (286) in the main window: "" when the designer ended with nothing to ask and
// status 0 (no leak reported), else what went otherwise.
inline std::string exited_cleanly(const std::string &main, pid_t &pid, const TemporaryFolder &dir)
{
    if (!choose_from_menu(main, 20, 40, 286))
        return "File > Exit was not taken";
    int status = -1;
    if (!designer_ended(pid, status, 30))
        return shown("^Tarvex$") ? "Exit asked a question" : "the designer did not end";
    return status == 0 ? "" : "the designer ended with " + std::to_string(status) + ": " + slurp(dir.str() + "/said.txt");
}

// Where the data model's palette and diagram start in the main window, below its bar and the
// data model's toolbar, read once the palette's border (200 pixels of it at least) is drawn
// lower than the bar alone reaches (a layout's palette starts right below it); -1 when it
// never is.
inline int model_bar(const std::string &main)
{
    int bar = -1;
    wait_until([&] {
        bar = line_start(main, 31, 200);
        return bar > 30;
    }, 20);
    return bar > 30 ? bar : -1;
}

// A stored number of the definition object of a kind named NAME in a definition file.
inline long stored_of(const std::string &text, const std::string &kind, const std::string &name, const std::string &field)
{
    for (size_t at = text.find("DEFINE  " + kind); at != std::string::npos; at = text.find("DEFINE  " + kind, at + 1)) {
        const size_t end = text.find("\nEND", at);
        const std::string block = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (block.find("<<\"" + name + "\">>") == std::string::npos)
            continue;
        const size_t f = block.find("\n   " + field + " ");
        return f == std::string::npos ? -1 : std::atol(block.c_str() + block.find('=', f) + 1);
    }
    return -1;
}

// The demo's database made in the folder by sqlite3 from the sample SQL, as demo.db.
inline bool make_sample_database(const TemporaryFolder &dir)
{
    int status = 0;
    run_command("sqlite3 " + dir.str() + "/demo.db < " + std::string(QUENDAL_SAMPLES) + "/demo.sql", &status);
    return status == 0;
}

// The demo report copied into the folder as demo.rex, beside the demo's database: the report's
// file, "" when either was not made.
inline std::string demo_report_in(const TemporaryFolder &dir)
{
    const std::string report = dir.str() + "/demo.rex";
    int status = 0;
    run_command("cp " + std::string(QUENDAL_SAMPLES) + "/demo.rex " + report, &status);
    return status == 0 && make_sample_database(dir) ? report : "";
}

// The designer started on a report (its `report=` argument) and File > Data Model chosen.
struct data_model_window {
    pid_t pid = -1;
    std::string main;
    uint32_t id = 0;
    int bar = -1;       // where the diagram starts below the bars (`model_bar`)
    std::string failed; // what did not happen on the way, "" once the data model shows
};
inline data_model_window designer_on_data_model(const TemporaryFolder &dir, const std::string &report)
{
    data_model_window w;
    w.pid = launch_designer(dir, {"report=" + report});
    w.main = window_named("^Tarvex Designer$");
    if (w.main.empty())
        w.failed = "the designer's main window did not appear";
    else if (!choose_from_menu(w.main, 20, 40, 155))
        w.failed = "File > Data Model was not taken";
    else if ((w.bar = model_bar(w.main)) <= 0)
        w.failed = "the data model did not open";
    else
        w.id = uint32_t(std::strtoul(w.main.c_str(), nullptr, 10));
    return w;
}

// Whether the layout of the report opened has drawn in the main window within 30 seconds: its
// tool palette and the report's frames (`ink` dark pixels at least; a new report's layout has its
// palette alone) in two pictures alike. Each picture is taken once the designer has dealt with all
// that came before and shown what it drew: a designer held up between two of its windows' paints
// would otherwise show the same half-drawn picture twice. `png` keeps the last picture taken.
inline bool layout_drawn(const std::string &main, const std::string &png, int ink = 3000)
{
    std::string last;
    const uint32_t id = uint32_t(std::strtoul(main.c_str(), nullptr, 10));
    return wait_until([&] {
        if (!wait_until_idle(id))
            return false;
        run_command("import -window " + main + " " + png);
        const std::string now = slurp(png);
        const bool same = now == last && dark_in(png, 0, 20, 640, 500) > ink;
        last = now;
        return same;
    });
}
