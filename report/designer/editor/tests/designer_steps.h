// Steps both designer display suites take between a person's actions: waiting for what the
// designer shows, and reading what it wrote.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "png_pixels.h"
#include "run_command.h"

// The shell step between two of a person's actions: the designer has dealt with the first
// (a press taken, the focus moved) before the second comes.
inline const std::string kIdle = std::string("'") + QUENDAL_WAIT_IDLE + "'";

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

// Waits for something to come true, looking again every 50 ms, for at most `seconds`.
inline bool wait_until(const std::function<bool()> &done, int seconds = 30)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline bool shown(const std::string &pattern)
{
    return !run_command("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null").empty();
}

inline bool pull_down_shown()
{
    return !run_command("xdotool search --onlyvisible --class '^#menu$' 2>/dev/null").empty();
}

// Green pixels of the test chart's picture inside a box of a picture of the main window.
inline int green_in(const std::string &png, int x1, int y1, int x2, int y2)
{
    int n = 0;
    for (const auto &[at, rgb] : read_png(png))
        n += rgb == 0x20C040 && at.first >= x1 && at.first < x2 && at.second >= y1 && at.second < y2;
    return n;
}
