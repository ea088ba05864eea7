// The push of a move or resize: which way it pushes, and which objects beyond the moved edge
// go with it (those whose extent meets the span that grows from the edited object as the
// sweep takes them in, nearest first).
#include <algorithm>
#include <cstdlib>

#include "layout_editor.h"

int32_t lay_cmd_push_direction(int32_t tool, int32_t handle, int32_t dx, int32_t dy)
{
    if (tool == 15)
        return handle == 6 ? LAY_PUSH_VERTICAL : handle == 8 ? LAY_PUSH_HORIZONTAL : 0;
    // A small drag is not a push yet.
    if (std::abs(dx) < 300 && std::abs(dy) < 300)
        return 0;
    return std::abs(dy) < std::abs(dx) ? LAY_PUSH_HORIZONTAL : LAY_PUSH_VERTICAL;
}

std::vector<size_t> lay_cmd_push_collect(const std::vector<vg_rect> &objects, size_t edited, int32_t direction)
{
    std::vector<size_t> moved;
    if (edited >= objects.size() || (direction != LAY_PUSH_HORIZONTAL && direction != LAY_PUSH_VERTICAL))
        return moved;
    const vg_rect &e = objects[edited];
    const bool across = direction == LAY_PUSH_HORIZONTAL;
    // The objects beyond the edited object's far edge, nearest first.
    std::vector<size_t> beyond;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i == edited)
            continue;
        const vg_rect &o = objects[i];
        if (across ? o.x >= e.x + e.width : o.y >= e.y + e.height)
            beyond.push_back(i);
    }
    std::stable_sort(beyond.begin(), beyond.end(),
                     [&](size_t a, size_t b) { return across ? objects[a].x < objects[b].x : objects[a].y < objects[b].y; });
    // The span across the push: the edited object's, widened by each object that meets it.
    int32_t low = across ? e.y : e.x, high = across ? e.y + e.height : e.x + e.width;
    for (size_t i : beyond) {
        const vg_rect &o = objects[i];
        const int32_t a = across ? o.y : o.x, b = across ? o.y + o.height : o.x + o.width;
        if (b < low || a > high)
            continue;
        low = std::min(low, a);
        high = std::max(high, b);
        moved.push_back(i);
    }
    return moved;
}
