// The system's progress bar control: a range, a position and a step, painted as a sunken
// track filled from the left up to the position.

#include "win_controls.h"
#include "win_dc.h"

#include <algorithm>

namespace {

constexpr char kClass[] = "progressbar";
constexpr char kState[] = "win_progress_state";

struct bar_state {
    int low = 0, high = 100, position = 0, step = 10;
};

bar_state *state_of(win_window *window)
{
    return static_cast<bar_state *>(win_get_prop(window, kState));
}

void paint(win_window *window, const bar_state &bar)
{
    win_validate(window);
    win_dc *dc = win_get_dc(window);
    if (!dc)
        return;
    int width = win_dc_width(dc), height = win_dc_height(dc);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, WIN_COLOUR_BUTTON_SHADOW);
    win_dc_set_brush_solid(dc, WIN_COLOUR_FACE);
    win_dc_rectangle(dc, 0, 0, width, height);
    int span = bar.high - bar.low;
    int filled = span > 0 ? int(int64_t(width - 2) * (bar.position - bar.low) / span) : 0;
    if (filled > 0) {
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(dc, WIN_COLOUR_HIGHLIGHT);
        win_dc_rectangle(dc, 1, 1, 1 + filled + 1, height);
    }
    win_release_dc(window, dc);
}

intptr_t progress_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    bar_state *bar = state_of(window);
    switch (message) {
    case WIN_CREATE:
        win_set_prop(window, kState, new bar_state);
        return 0;
    case WIN_DESTROY:
        delete static_cast<bar_state *>(win_remove_prop(window, kState));
        return 0;
    case WIN_PAINT:
        if (bar)
            paint(window, *bar);
        else
            win_validate(window);
        return 0;
    default:
        break;
    }
    if (!bar)
        return win_default_proc(window, message, wparam, lparam);
    int previous = bar->position;
    switch (message) {
    case WIN_PBM_SETRANGE: {
        intptr_t old = (intptr_t(uint16_t(bar->high)) << 16) | uint16_t(bar->low);
        bar->low = int16_t(lparam & 0xFFFF);
        bar->high = int16_t((lparam >> 16) & 0xFFFF);
        bar->position = std::clamp(bar->position, bar->low, std::max(bar->low, bar->high));
        win_invalidate(window);
        return old;
    }
    case WIN_PBM_SETPOS:
        bar->position = std::clamp(int(int16_t(wparam)), bar->low, std::max(bar->low, bar->high));
        win_invalidate(window);
        return previous;
    case WIN_PBM_SETSTEP: {
        int old = bar->step;
        bar->step = int(int16_t(wparam));
        return old;
    }
    case WIN_PBM_STEPIT:
        bar->position = std::clamp(bar->position + bar->step, bar->low, std::max(bar->low, bar->high));
        win_invalidate(window);
        return previous;
    case WIN_PBM_GETPOS:
        return bar->position;
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

} // namespace

extern "C" int win_register_progress_bar(void)
{
    if (!win_class_info(kClass, nullptr))
        win_register_class(kClass, progress_proc);
    return 0;
}
