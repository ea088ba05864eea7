// A person's drag with the first button over a window, as a shell line for the display tests:
// xdotool presses at the first point, moves through the others and releases at the last, and
// after each step the line waits until the display's programs have dealt with it (the
// `wait-idle` program of window_manager.h), so that no step overtakes the program at any load.
// A program that runs its drag loop while the line goes on answers that wait from the loop.
#pragma once

#include <string>
#include <utility>
#include <vector>

using drag_point = std::pair<int, int>;

// The points of a straight drag in `steps` equal steps from one place to another, then `nudge`
// pixels on to the right, so that the place dropped on hears a motion of its own after the
// pointer has come to it.
inline std::vector<drag_point> straight_drag(drag_point from, drag_point to, int steps, int nudge)
{
    std::vector<drag_point> points{from};
    for (int step = 1; step <= steps; ++step)
        points.push_back({from.first + (to.first - from.first) * step / steps,
                          from.second + (to.second - from.second) * step / steps});
    points.push_back({to.first + nudge, to.second});
    return points;
}

// The shell line for the drag through `points` (window coordinates of the X window `window`, its
// decimal id); `wait_idle` is the wait-idle program's path (QUENDAL_WAIT_IDLE). The line stops at
// the first step that fails.
inline std::string drag_line(const std::string &window, const std::vector<drag_point> &points,
                             const std::string &wait_idle)
{
    const std::string idle = " && '" + wait_idle + "' >/dev/null";
    std::string line;
    for (size_t i = 0; i < points.size(); ++i) {
        line += (i ? " && xdotool mousemove --window " : "xdotool mousemove --window ") + window + " " +
                std::to_string(points[i].first) + " " + std::to_string(points[i].second) +
                (i == 0 ? " mousedown 1" : "") + idle;
    }
    return line + " && xdotool mouseup 1" + idle;
}
