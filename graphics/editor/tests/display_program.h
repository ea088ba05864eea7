// The harness of the editor's display tests: a program started on the tests' Xvfb with its
// output in a file of a temporary folder, its window found by name, its output read and waited
// for, driven with xdotool, its pixels read with ImageMagick's import, and stopped so that the
// next test's window is not confused with its own.
//
//   DisplayProgram        one run started from a shell command line (hasquel_edit, hasquel_draw)
//   slurp, pause          a file's bytes; a sleep
//   xdotool               the steps run, failing the test when xdotool does or does not end
//                         within 30 s (its `--sync` waits have no end of their own)
//   window_named          a visible window's id by its exact title, waited for (found as soon
//                         as it maps, where `xdotool search --sync` looks only every half
//                         second) until its program has dealt with its showing
//   root_pixel            one pixel of the screen as "R,G,B"
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "process_end.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "wait_until.h"
#include "window_manager.h"

namespace display_program {

inline std::string slurp(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

inline void xdotool(const std::string &steps) {
    int status = 0;
    run_command("timeout 30 xdotool " + steps, &status);
    EXPECT_EQ(status, 0) << steps << (status == 124 ? ": did not end within 30 s" : "");
}

// Once every program on the display has dealt with what was sent to it and drawn what that
// caused.
inline void settle() { EXPECT_TRUE(wait_until_all_idle()) << "the display did not settle"; }

// xdotool steps parted by " ; ", each sent once the programs on the display have dealt with the
// one before; the last one waited for too.
inline void act(const std::string &steps) {
    for (size_t from = 0;;) {
        const size_t at = steps.find(" ; ", from);
        xdotool(steps.substr(from, at == std::string::npos ? std::string::npos : at - from));
        settle();
        if (at == std::string::npos)
            return;
        from = at + 3;
    }
}

inline std::string without_newlines(std::string id) {
    while (!id.empty() && id.back() == '\n')
        id.pop_back();
    return id;
}

inline std::string window_named(const std::string &title, int timeout_ms = 30000) {
    const std::string window = find_window("^" + title + "$", timeout_ms);
    return !window.empty() && wait_until_idle(uint32_t(std::stoul(window)), timeout_ms) ? window : std::string();
}

inline std::string root_pixel(int x, int y) {
    return run_command("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                       " -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info: 2>/dev/null");
}

// A program run from a shell command line in the background, its standard output and error in
// `out`; `window` is the first visible window whose name matches the program's.
struct DisplayProgram {
    TemporaryFolder folder;
    std::string out = folder.file("out.txt");
    std::string window;
    std::string name;
    int pid = -1;

    DisplayProgram(const char *folder_name, std::string window_name)
        : folder(folder_name), name(std::move(window_name)) {}

    // Starts the command (its output already sent to `out`, and ending in "& echo $!") and
    // finds its window once the program has dealt with its showing and drawn it: a pixel read
    // before then is the window's background, not its page (none when it has not come within 30 s).
    void launch(const std::string &command) {
        pid = std::stoi(run_command(command));
        window = find_window(name);
        if (!window.empty() && !wait_until_idle(uint32_t(std::stoul(window))))
            window.clear();
    }
    ~DisplayProgram() {
        if (pid <= 0)
            return;
        end_process(pid, 2000);
        // The next window must not be confused with this one's, still on the display: the
        // server takes the program's windows away together once it has seen its connection close.
        const auto id = uint32_t(std::strtoul(window.c_str(), nullptr, 10));
        for (int i = 0; i < 250 && id != 0 && window_exists(id); ++i)
            pause(20);
    }
    std::string output() const { return slurp(out); }
    size_t count(const std::string &text) const {
        const std::string o = output();
        size_t n = 0;
        for (size_t at = o.find(text); at != std::string::npos; at = o.find(text, at + 1))
            ++n;
        return n;
    }
    // Whether the output holds the text that many times within thirty seconds.
    bool wait_for(const std::string &text, size_t times = 1) const {
        return wait_until([&] { return count(text) >= times; }, 30, 50);
    }
    void xdotool(const std::string &steps) const { display_program::xdotool(steps); }
    static void settle() { display_program::settle(); }
    void act(const std::string &steps) const { display_program::act(steps); }
    std::string pixel(int x, int y) const { return root_pixel(x, y); }
};

} // namespace display_program
