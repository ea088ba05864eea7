// The frame rules' arithmetic: a value rounded to the grid, and the margins a line width
// keeps between an object and the frame that encloses it.
#include "layout_editor.h"

int32_t lay_grid_round(int32_t value, int32_t step)
{
    if (step <= 1)
        return value;
    // To the nearest grid line; a value halfway between two lines goes to the one nearer
    // zero, alike on both sides of zero, so that a drag never overshoots by half a step.
    const int64_t v = value, s = step;
    const int64_t magnitude = v < 0 ? -v : v;
    const int64_t rounded = (magnitude + (s - 1) / 2) / s * s;
    return static_cast<int32_t>(v < 0 ? -rounded : rounded);
}

void lay_line_width_margins(int32_t line_width, int32_t *half_down, int32_t *half_up)
{
    *half_down = line_width / 2;
    *half_up = (line_width + 1) / 2;
}
