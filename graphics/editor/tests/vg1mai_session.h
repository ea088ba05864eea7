// The editor test program vg1mai as its display tests run it: its resource files made in a
// folder of the test, one run with its output in a file, the menu bar's places, the Export
// dialog driven to a metafile, and a binary metafile taken apart by the encoding rules alone.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "display_program.h"
#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "window_manager.h"

namespace vg1mai_session {

using display_program::act;
using display_program::settle;
using display_program::slurp;
using display_program::without_newlines;
using display_program::window_named;
using display_program::xdotool;

// The library's resource files ("vgi", and "vgim" with the menu bar beside it) in a folder of
// the test.
struct Resources {
    TemporaryFolder folder{"vg1mai"};
    Resources() {
        int status = 0;
        run_command("WIN_DISPLAY=headless " + std::string(HASQUEL_RESOURCES) + " " + folder.file("vgi.res"), &status);
        EXPECT_EQ(status, 0);
    }
};

// The program's main window once it shows and stands still: its id, or "" when it never shows.
inline std::string settled_main()
{
    const std::string main = window_named("HFK Testing");
    if (!main.empty())
        settle();
    return main;
}

// One run of the program, its output in a file; `settings` are further environment variables
// a user sets ("LANG=he_IL.UTF-8").
struct ProgramRun {
    pid_t pid = -1;
    std::string out;
    ProgramRun(const Resources &r, const std::string &display, const std::string &fail_step = "",
               const std::string &media = MMMW_SHARE, const std::vector<std::string> &settings = {})
        : out(r.folder.file("out.txt")) {
        // The server takes an ended run's windows down only once it has seen its connection
        // close: until then a search by title could find the old main window instead of this one's.
        if (display == "x11")
            EXPECT_TRUE(wait_until_no_windows()) << "the previous run's windows stayed on the display";
        pid = fork();
        if (pid == 0) {
            for (const std::string &s : settings)
                putenv(const_cast<char *>(s.c_str()));
            setenv("QDL_HFK2", r.folder.str().c_str(), 1);
            setenv("mm20", media.c_str(), 1);
            setenv("WIN_DISPLAY", display.c_str(), 1);
            if (!fail_step.empty())
                setenv("VG1M_FAIL_STEP", fail_step.c_str(), 1);
            if (chdir(r.folder.str().c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
                !freopen(out.c_str(), "a", stderr))
                _exit(126);
            execl(VG1MAI, VG1MAI, static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~ProgramRun() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // The exit status, or -1 when the program did not end in time; the wait is woken by the
    // program's end.
    int status(int seconds = 60) {
        int s = 0;
        if (!wait_for_process_end(pid, seconds * 1000) || waitpid(pid, &s, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    }
};

// The screen as a picture in the run's folder.
inline std::string shot(const Resources &r, const std::string &name) {
    const std::string file = r.folder.file(name + ".png");
    run_command("import -window root " + file);
    return file;
}

// The top-left corner of a window on the screen.
inline void origin(const std::string &id, int *x, int *y) {
    std::istringstream(run_command("xdotool getwindowgeometry --shell " + id + " | sed -n 's/^[XY]=//p' | tr '\\n' ' '")) >>
        *x >> *y;
}

// The visible windows other than the screen's root and the program's main one, as "id WxH".
inline std::string other_windows(const std::string &main) {
    return run_command("for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do "
                       "[ $w = " + main + " ] && continue; g=$(xdotool getwindowgeometry --shell $w); "
                       "eval \"$g\"; [ $WIDTH -ge 1280 ] && continue; echo \"$w ${WIDTH}x${HEIGHT}\"; done");
}

// Looks until `done` holds, every program on the display having dealt with what it was sent
// (and drawn or written what that caused) before each further look; false after 60 s.
template <class Done> bool once_idle(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end || !wait_until_all_idle())
            return false;
    }
    return true;
}

// The other window of that size ("WxH") once it shows, as other_windows() gives it.
inline std::string other_window_sized(const std::string &main, const std::string &size) {
    std::string shown;
    once_idle([&] { return (shown = other_windows(main)).find(size) != std::string::npos; });
    return shown;
}

// Places on the screen: the menu bar's titles and items, from the window's top-left corner.
constexpr int kFileX = 20, kViewX = 148, kToolsX = 240, kBarY = 9;
constexpr int kLayersY = 263; // View
constexpr int kSelectY = 31, kRectangleY = 93, kLineY = 111, kEllipseY = 129, kTextY = 237; // Tools
constexpr int kImportY = 31, kImageImportY = 67, kExportY = 93, kImageExportY = 129, kQuitY = 217; // File
// The tool palette's strip takes the window's left edge: the rulers and the page start this
// far to the right of it.
constexpr int kStrip = 43;
// A box of the screen "WxH+X+Y" whose X is counted from the palette strip's right edge.
inline std::string page_box(int width, int height, int x, int y) {
    return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x + kStrip) + "+" +
           std::to_string(y);
}

inline void choose(int title_x, int item_y) {
    act("mousemove " + std::to_string(title_x) + " " + std::to_string(kBarY) + " click --delay 0 1 ; mousemove " +
        std::to_string(title_x + 30) + " " + std::to_string(item_y) + " click --delay 0 1");
}

// File > Export's dialog, chosen once: empty when it did not show.
inline std::string export_dialog() {
    choose(kFileX, kExportY);
    return window_named("Export", 10000);
}

// File > Export as a metafile: the format list's button and its second entry (Metafile), the
// name, the precision's radio button (16 or 32 bits), OK.
inline void export_metafile(const std::string &file, bool thirty_two_bits) {
    const std::string exporting = export_dialog();
    ASSERT_FALSE(exporting.empty());
    int ex = 0, ey = 0;
    origin(exporting, &ex, &ey);
    act("mousemove " + std::to_string(ex + 246) + " " + std::to_string(ey + 49) + " click --delay 0 1 ; mousemove " +
        std::to_string(ex + 135) + " " + std::to_string(ey + 84) + " click --delay 0 1");
    act("mousemove " + std::to_string(ex + 120) + " " + std::to_string(ey + 82) + " click --delay 0 1 ; type --delay 20 '" +
        file + "'");
    act("mousemove " + std::to_string(ex + (thirty_two_bits ? 136 : 20)) + " " + std::to_string(ey + 111) +
        " click --delay 0 1");
    act("mousemove " + std::to_string(ex + 215) + " " + std::to_string(ey + 292) + " click --delay 0 1");
}

// File > Import Image with the file's name typed into the media library's dialog, then OK: the
// dialog's window, empty when it did not show.
inline std::string import_image(const std::string &file) {
    choose(kFileX, kImageImportY);
    const std::string media = window_named("Import Image");
    if (media.empty())
        return media;
    int mx = 0, my = 0;
    origin(media, &mx, &my);
    act("mousemove " + std::to_string(mx + 175) + " " + std::to_string(my + 22) + " click --delay 0 1 ; type --delay 20 '" +
        file + "'");
    act("mousemove " + std::to_string(mx + 215) + " " + std::to_string(my + 148) + " click --delay 0 1");
    return media;
}

inline void drag(int x1, int y1, int x2, int y2) {
    act("mousemove " + std::to_string(x1) + " " + std::to_string(y1) + " mousedown 1 mousemove " +
        std::to_string((x1 + x2) / 2) + " " + std::to_string((y1 + y2) / 2) + " ; mousemove " +
        std::to_string(x2) + " " + std::to_string(y2) + " ; mouseup 1");
}

// The darkest red level inside a box of the screen.
inline int darkest(const std::string &box) {
    return std::atoi(run_command("import -window root -crop " + box +
                                 " +repage -format '%[fx:int(255*minima.r)]' info: 2>/dev/null")
                         .c_str());
}

// A rectangle of 100 by 70 pixels and the text "Hello" below it drawn with the Tools menu's
// tools, then the drawing exported as a 16-bit metafile to the first file and a 32-bit one to
// the second; `out` is the program's output, shown when a step fails.
inline void draw_and_export_both(const std::string files[2], const std::string &out) {
    choose(kToolsX, kRectangleY);
    drag(kStrip + 100, 150, kStrip + 200, 220);
    choose(kToolsX, kTextY);
    act("mousemove " + std::to_string(kStrip + 100) + " 400 click --delay 0 1 ; type --delay 30 'Hello'");
    act("mousemove " + std::to_string(kStrip + 400) + " 600 click --delay 0 1");
    for (int bits = 0; bits < 2; ++bits) {
        ASSERT_NO_FATAL_FAILURE(export_metafile(files[bits], bits == 1)) << slurp(out);
        once_idle([&] { return !slurp(files[bits]).empty(); });
        ASSERT_FALSE(slurp(files[bits]).empty()) << "no metafile written: " << slurp(out);
    }
}

// A binary metafile read element by element by the encoding rules, independently of the
// library: each element's 16-bit header holds its class (bits 15-12), id (11-5) and parameter
// length (4-0; 31 means a long form whose next word holds it), the parameters padded to an
// even length.
struct cgm_element {
    int cls, id;
    std::string parameters;
};
inline std::vector<cgm_element> cgm_elements(const std::string &bytes, bool *whole) {
    std::vector<cgm_element> out;
    size_t at = 0;
    auto word = [&](size_t i) { return (uint8_t(bytes[i]) << 8) | uint8_t(bytes[i + 1]); };
    *whole = false;
    while (at + 2 <= bytes.size()) {
        const int header = word(at);
        at += 2;
        size_t length = header & 0x1F;
        std::string parameters;
        bool more = false;
        do {
            if (length == 31 || more) {
                if (at + 2 > bytes.size())
                    return out;
                length = word(at) & 0x7FFF;
                more = (word(at) & 0x8000) != 0;
                at += 2;
            }
            if (at + length > bytes.size())
                return out;
            parameters += bytes.substr(at, length);
            at += length + (length & 1);
        } while (more);
        out.push_back({header >> 12, (header >> 5) & 0x7F, parameters});
        if (out.back().cls == 0 && out.back().id == 2) {
            *whole = at == bytes.size();
            return out;
        }
    }
    return out;
}

inline int32_t signed_at(const std::string &p, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | uint8_t(p[at + size_t(i)]);
    if (bytes == 2)
        return int16_t(v);
    return int32_t(v);
}

} // namespace vg1mai_session
