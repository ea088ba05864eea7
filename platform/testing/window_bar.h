// Where a window's content starts below a bar across its top, read from a picture of the window:
// for windows whose content has a vertical line down to the window's bottom edge (a tool
// palette's border), the bar ends where that line's unbroken run from the bottom starts; for
// content whose line stops short of the bottom (a document over another in a main window),
// where the first unbroken run of at least a given length starts.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>

#include "png_pixels.h"
#include "run_command.h"

// The height of the bar above the line in column `x` of the X window `window` (an xdotool id):
// the first row of the dark run that reaches the bottom row; -1 when the column's bottom pixel
// is not dark.
inline int bar_above_line(const std::string &window, int x)
{
    const std::string png = "/tmp/window-bar-" + std::to_string(getpid()) + "-" + window + ".png";
    run_command("import -window " + window + " " + png);
    int height = -1;
    const auto pixels = read_png(png, "1x4000+" + std::to_string(x) + "+0");
    run_command("rm -f " + png);
    int bottom = -1;
    for (const auto &[at, rgb] : pixels)
        bottom = std::max(bottom, at.second);
    const auto dark = [&](int y) {
        const auto found = pixels.find({0, y});
        return found != pixels.end() && (found->second & 0xFF) < 96 && ((found->second >> 8) & 0xFF) < 96;
    };
    for (int y = bottom; y >= 0 && dark(y); --y)
        height = y;
    return height;
}

// The first row of the first dark run of at least `run` rows in column `x` of the X window
// `window`; -1 when the column has none.
inline int line_start(const std::string &window, int x, int run)
{
    const std::string png = "/tmp/window-line-" + std::to_string(getpid()) + "-" + window + ".png";
    run_command("import -window " + window + " " + png);
    const auto pixels = read_png(png, "1x4000+" + std::to_string(x) + "+0");
    run_command("rm -f " + png);
    int start = -1;
    for (int y = 0;; ++y) {
        const auto found = pixels.find({0, y});
        if (found == pixels.end())
            return -1;
        const bool dark = (found->second & 0xFF) < 96 && ((found->second >> 8) & 0xFF) < 96;
        if (!dark)
            start = -1;
        else if (start < 0)
            start = y;
        if (start >= 0 && y - start + 1 >= run)
            return start;
    }
}
