// The system's control windows: "button", "static" and "scrollbar". Each keeps its state in
// a record hung on the window as the property "win.control" (freed with the window), paints
// itself when the queue hands it WIN_PAINT, and tells its parent about clicks and scrolls.
// Buttons of every kind here are the non-automatic ones: a click never changes the check
// state; the owner decides and sends BM_SETCHECK.
#include "win_controls.h"

#include "win_dc.h"
#include "win_font.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr char kState[] = "win.control";

struct control_state {
    // buttons
    int check = 0;
    bool pressed = false;
    bool focused = false;
    win_font *font = nullptr;
    // scroll bars
    int minimum = 0, maximum = 100, position = 0, page = 0;
    bool dragging = false;
    int drag_offset = 0;
    int track_position = 0;
};

control_state *state_of(win_window *window)
{
    return static_cast<control_state *>(win_get_prop(window, kState));
}

// The font controls show text in until their owner gives them one: a sans-serif face with
// an em of 13 pixels, made once and kept for the process.
win_font *system_font()
{
    static win_font *font = [] {
        win_logfont logfont{};
        logfont.height = -13;
        logfont.weight = 400;
        std::strcpy(logfont.face, "Arial");
        return win_font_create(&logfont, 96);
    }();
    return font;
}

win_font *font_of(control_state *state)
{
    return state->font ? state->font : system_font();
}

// The shown text: "&&" is one ampersand, a single "&" marks the next character (the mark
// itself is not drawn). Bytes are characters of the single-byte session set.
std::vector<uint32_t> shown_text(const char *text)
{
    std::vector<uint32_t> codes;
    for (const char *p = text; *p; ++p) {
        if (*p == '&') {
            if (p[1] == '&')
                ++p;
            else
                continue;
        }
        codes.push_back(uint8_t(*p));
    }
    return codes;
}

void draw_text(win_dc *dc, win_font *font, const std::vector<uint32_t> &codes, int x, int top,
               int height, uint32_t colour)
{
    if (!font || codes.empty())
        return;
    win_textmetric metrics{};
    win_font_metrics(font, &metrics);
    win_dc_set_text_colour(dc, colour);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    win_dc_text_out(dc, font, x, top + (height - metrics.height) / 2 + metrics.ascent, codes.data(),
                    codes.size(), 0);
}

int text_width(win_font *font, const std::vector<uint32_t> &codes)
{
    return font && !codes.empty() ? win_font_extent(font, codes.data(), codes.size()) : 0;
}

void frame(win_dc *dc, int left, int top, int right, int bottom, uint32_t fill)
{
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, WIN_COLOUR_TEXT);
    win_dc_set_brush_solid(dc, fill);
    win_dc_rectangle(dc, left, top, right, bottom);
}

void notify(win_window *window, uint32_t message, uint32_t code, int position)
{
    if (win_window *parent = win_parent(window))
        win_send(parent, message, (uintptr_t(uint16_t(position)) << 16) | code,
                 reinterpret_cast<intptr_t>(window));
}

void notify_command(win_window *window, uint32_t notification)
{
    if (win_window *parent = win_parent(window))
        win_send(parent, WIN_COMMAND, (uintptr_t(notification) << 16) | 1,
                 reinterpret_cast<intptr_t>(window));
}

intptr_t common_message(win_window *window, control_state *state, uint32_t message, uintptr_t wparam,
                        intptr_t lparam, bool *handled)
{
    *handled = true;
    switch (message) {
    case WIN_CREATE:
        win_set_prop(window, kState, new control_state);
        return 0;
    case WIN_DESTROY:
        delete static_cast<control_state *>(win_remove_prop(window, kState));
        return 0;
    case WIN_SETFONT:
        if (state)
            state->font = reinterpret_cast<win_font *>(wparam);
        if (lparam)
            win_invalidate(window);
        return 0;
    case WIN_GETFONT:
        return state ? reinterpret_cast<intptr_t>(state->font) : 0;
    case WIN_ENABLE:
        win_invalidate(window);
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

// ---- Buttons --------------------------------------------------------------------------

void paint_button(win_window *window, control_state *state)
{
    win_validate(window);
    win_dc *dc = win_get_dc(window);
    if (!dc)
        return;
    int width = win_dc_width(dc), height = win_dc_height(dc);
    uint32_t style = win_get_style(window);
    uint32_t kind = style & 0xF;
    bool enabled = win_is_enabled(window);
    uint32_t text_colour = enabled ? WIN_COLOUR_TEXT : WIN_COLOUR_GREY_TEXT;
    std::vector<uint32_t> codes = shown_text(win_get_text(window));
    win_font *font = font_of(state);
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, WIN_COLOUR_FACE);
    win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
    if (kind == WIN_BS_PUSHBUTTON || kind == WIN_BS_DEFPUSHBUTTON) {
        frame(dc, 0, 0, width, height, state->pressed ? WIN_COLOUR_GREY_TEXT : WIN_COLOUR_FACE);
        if (kind == WIN_BS_DEFPUSHBUTTON && width > 2 && height > 2) {
            win_dc_set_brush_null(dc);
            win_dc_rectangle(dc, 1, 1, width - 1, height - 1);
        }
        draw_text(dc, font, codes, (width - text_width(font, codes)) / 2, 0, height,
                  state->pressed ? uint32_t(WIN_COLOUR_WINDOW) : text_colour);
    } else {
        bool left_text = style & WIN_BS_LEFTTEXT;
        int box_left = left_text ? width - WIN_CHECK_SIZE : 0;
        int box_top = (height - WIN_CHECK_SIZE) / 2;
        int box_right = box_left + WIN_CHECK_SIZE, box_bottom = box_top + WIN_CHECK_SIZE;
        uint32_t fill = state->pressed ? uint32_t(WIN_COLOUR_FACE) : uint32_t(WIN_COLOUR_WINDOW);
        if (kind == WIN_BS_RADIOBUTTON) {
            win_dc_set_pen(dc, WIN_PS_SOLID, 1, WIN_COLOUR_TEXT);
            win_dc_set_brush_solid(dc, fill);
            win_dc_ellipse(dc, box_left, box_top, box_right, box_bottom);
            if (state->check) {
                win_dc_set_brush_solid(dc, text_colour);
                win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
                win_dc_ellipse(dc, box_left + 4, box_top + 4, box_right - 3, box_bottom - 3);
            }
        } else {
            frame(dc, box_left, box_top, box_right, box_bottom, fill);
            if (state->check == 1) {
                win_dc_set_pen(dc, WIN_PS_SOLID, 1, text_colour);
                win_dc_move_to(dc, box_left + 3, box_top + 3);
                win_dc_line_to(dc, box_right - 3, box_bottom - 3);
                win_dc_move_to(dc, box_right - 4, box_top + 3);
                win_dc_line_to(dc, box_left + 2, box_bottom - 3);
            } else if (state->check == 2) {
                win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
                win_dc_set_brush_solid(dc, WIN_COLOUR_GREY_TEXT);
                win_dc_rectangle(dc, box_left + 3, box_top + 3, box_right - 2, box_bottom - 2);
            }
        }
        int text_x = left_text ? box_left - 3 - text_width(font, codes) : WIN_CHECK_SIZE + 4;
        draw_text(dc, font, codes, text_x, 0, height, text_colour);
    }
    win_release_dc(window, dc);
}

bool inside(win_window *window, intptr_t lparam)
{
    int x = int16_t(lparam & 0xFFFF), y = int16_t((lparam >> 16) & 0xFFFF);
    int width = 0, height = 0;
    win_get_rect(window, nullptr, nullptr, &width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

intptr_t button_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    control_state *state = state_of(window);
    bool handled;
    intptr_t result = common_message(window, state, message, wparam, lparam, &handled);
    if (handled || !state)
        return result;
    bool enabled = win_is_enabled(window);
    switch (message) {
    case WIN_PAINT:
        paint_button(window, state);
        return 0;
    case WIN_SETFOCUS:
        state->focused = true;
        win_invalidate(window);
        return 0;
    case WIN_KILLFOCUS:
        state->focused = false;
        state->pressed = false;
        win_invalidate(window);
        return 0;
    case WIN_LBUTTONDOWN:
    case WIN_LBUTTONDBLCLK:
        if (!enabled)
            return 0;
        state->pressed = true;
        win_set_capture(window);
        win_invalidate(window);
        return 0;
    case WIN_LBUTTONUP: {
        bool was_pressed = state->pressed;
        state->pressed = false;
        if (win_get_capture() == window)
            win_release_capture();
        win_invalidate(window);
        if (was_pressed && inside(window, lparam))
            notify_command(window, WIN_BN_CLICKED);
        return 0;
    }
    case WIN_KEYDOWN:
        if (wparam == 0x20 && enabled) {
            state->pressed = true;
            win_invalidate(window);
        }
        return 0;
    case WIN_KEYUP:
        if (wparam == 0x20 && state->pressed) {
            state->pressed = false;
            win_invalidate(window);
            notify_command(window, WIN_BN_CLICKED);
        }
        return 0;
    case WIN_BM_GETCHECK:
        return state->check;
    case WIN_BM_SETCHECK:
        if (state->check != int(wparam)) {
            state->check = int(wparam);
            win_invalidate(window);
        }
        return 0;
    case WIN_BM_GETSTATE:
        return state->check | (state->pressed ? WIN_BST_PUSHED : 0) | (state->focused ? WIN_BST_FOCUS : 0);
    case WIN_BM_SETSTATE:
        state->pressed = wparam != 0;
        win_invalidate(window);
        return 0;
    case WIN_BM_SETSTYLE:
        win_set_style(window, (win_get_style(window) & 0xFFFF0000u) | uint16_t(wparam));
        if (lparam)
            win_invalidate(window);
        return 0;
    case WIN_BM_CLICK:
        if (enabled)
            notify_command(window, WIN_BN_CLICKED);
        return 0;
    default:
        return 0;
    }
}

// ---- Static text ----------------------------------------------------------------------

intptr_t static_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    control_state *state = state_of(window);
    bool handled;
    intptr_t result = common_message(window, state, message, wparam, lparam, &handled);
    if (handled || !state || message != WIN_PAINT)
        return result;
    win_validate(window);
    if (win_dc *dc = win_get_dc(window)) {
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(dc, WIN_COLOUR_FACE);
        win_dc_rectangle(dc, 0, 0, win_dc_width(dc) + 1, win_dc_height(dc) + 1);
        draw_text(dc, font_of(state), shown_text(win_get_text(window)), 0, 0, win_dc_height(dc),
                  win_is_enabled(window) ? WIN_COLOUR_TEXT : WIN_COLOUR_GREY_TEXT);
        win_release_dc(window, dc);
    }
    return 0;
}

// ---- Scroll bars ----------------------------------------------------------------------

struct bar_geometry {
    int length, arrow, thumb_start, thumb_length;
};

int last_position(const control_state *state)
{
    return std::max(state->minimum, state->maximum - std::max(state->page - 1, 0));
}

bar_geometry geometry_of(win_window *window, const control_state *state, int position)
{
    int width = 0, height = 0;
    win_get_rect(window, nullptr, nullptr, &width, &height);
    bar_geometry g{};
    g.length = (win_get_style(window) & WIN_SBS_VERT) ? height : width;
    g.arrow = std::min(int(WIN_SCROLL_THICKNESS), g.length / 2);
    int track = g.length - 2 * g.arrow;
    int span = state->maximum - state->minimum + 1;
    g.thumb_length = state->page > 0 && span > 0 ? std::max(8, int(int64_t(track) * state->page / span))
                                                 : WIN_THUMB_LENGTH;
    g.thumb_length = std::min(g.thumb_length, std::max(track, 0));
    int steps = last_position(state) - state->minimum;
    int room = track - g.thumb_length;
    g.thumb_start = g.arrow + (steps > 0 ? int(int64_t(room) * (position - state->minimum) / steps) : 0);
    return g;
}

int position_at(win_window *window, const control_state *state, int thumb_start)
{
    bar_geometry g = geometry_of(window, state, state->minimum);
    int room = g.length - 2 * g.arrow - g.thumb_length;
    int steps = last_position(state) - state->minimum;
    if (room <= 0 || steps <= 0)
        return state->minimum;
    int offset = std::clamp(thumb_start - g.arrow, 0, room);
    return state->minimum + int((int64_t(offset) * steps + room / 2) / room);
}

void paint_bar(win_window *window, control_state *state)
{
    win_validate(window);
    win_dc *dc = win_get_dc(window);
    if (!dc)
        return;
    bool vertical = win_get_style(window) & WIN_SBS_VERT;
    int width = win_dc_width(dc), height = win_dc_height(dc);
    auto box = [&](int from, int to, uint32_t fill) {
        if (vertical)
            frame(dc, 0, from, width, to, fill);
        else
            frame(dc, from, 0, to, height, fill);
    };
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, WIN_COLOUR_TRACK);
    win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
    int shown = state->dragging ? state->track_position : state->position;
    bar_geometry g = geometry_of(window, state, shown);
    box(0, g.arrow, WIN_COLOUR_FACE);
    box(g.length - g.arrow, g.length, WIN_COLOUR_FACE);
    if (win_is_enabled(window) && g.thumb_length > 0)
        box(g.thumb_start, g.thumb_start + g.thumb_length, WIN_COLOUR_FACE);
    win_release_dc(window, dc);
}

int along(win_window *window, intptr_t lparam)
{
    int x = int16_t(lparam & 0xFFFF), y = int16_t((lparam >> 16) & 0xFFFF);
    return (win_get_style(window) & WIN_SBS_VERT) ? y : x;
}

intptr_t scrollbar_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    control_state *state = state_of(window);
    bool handled;
    intptr_t result = common_message(window, state, message, wparam, lparam, &handled);
    if (handled || !state)
        return result;
    uint32_t scroll = (win_get_style(window) & WIN_SBS_VERT) ? WIN_VSCROLL : WIN_HSCROLL;
    bool enabled = win_is_enabled(window);
    switch (message) {
    case WIN_PAINT:
        paint_bar(window, state);
        return 0;
    case WIN_LBUTTONDOWN:
    case WIN_LBUTTONDBLCLK: {
        if (!enabled)
            return 0;
        int at = along(window, lparam);
        bar_geometry g = geometry_of(window, state, state->position);
        win_set_capture(window);
        if (at < g.arrow) {
            notify(window, scroll, WIN_SB_LINEUP, 0);
        } else if (at >= g.length - g.arrow) {
            notify(window, scroll, WIN_SB_LINEDOWN, 0);
        } else if (at < g.thumb_start) {
            notify(window, scroll, WIN_SB_PAGEUP, 0);
        } else if (at >= g.thumb_start + g.thumb_length) {
            notify(window, scroll, WIN_SB_PAGEDOWN, 0);
        } else {
            state->dragging = true;
            state->drag_offset = at - g.thumb_start;
            state->track_position = state->position;
        }
        return 0;
    }
    case WIN_MOUSEMOVE:
        if (state->dragging) {
            int position = position_at(window, state, along(window, lparam) - state->drag_offset);
            if (position != state->track_position) {
                state->track_position = position;
                win_invalidate(window);
                notify(window, scroll, WIN_SB_THUMBTRACK, position);
            }
        }
        return 0;
    case WIN_LBUTTONUP:
        if (win_get_capture() == window)
            win_release_capture();
        if (state->dragging) {
            state->dragging = false;
            notify(window, scroll, WIN_SB_THUMBPOSITION, state->track_position);
            win_invalidate(window);
        }
        notify(window, scroll, WIN_SB_ENDSCROLL, 0);
        return 0;
    case WIN_KEYDOWN: {
        if (!enabled)
            return 0;
        int code;
        switch (wparam) {
        case 33: code = WIN_SB_PAGEUP; break;
        case 34: code = WIN_SB_PAGEDOWN; break;
        case 35: code = WIN_SB_BOTTOM; break;
        case 36: code = WIN_SB_TOP; break;
        case 37: case 38: code = WIN_SB_LINEUP; break;
        case 39: case 40: code = WIN_SB_LINEDOWN; break;
        default: return 0;
        }
        notify(window, scroll, uint32_t(code), 0);
        notify(window, scroll, WIN_SB_ENDSCROLL, 0);
        return 0;
    }
    case WIN_SBM_SETPOS: {
        int old = state->position;
        state->position = std::clamp(int(intptr_t(wparam)), state->minimum, last_position(state));
        if (lparam)
            win_invalidate(window);
        return old;
    }
    case WIN_SBM_GETPOS:
        return state->position;
    case WIN_SBM_SETRANGE:
        state->minimum = int(intptr_t(wparam));
        state->maximum = int(lparam);
        state->position = std::clamp(state->position, state->minimum, last_position(state));
        win_invalidate(window);
        return 0;
    case WIN_SBM_GETRANGE:
        return (intptr_t(uint16_t(state->maximum)) << 16) | uint16_t(state->minimum);
    case WIN_SBM_SETPAGE:
        state->page = int(wparam);
        state->position = std::clamp(state->position, state->minimum, last_position(state));
        win_invalidate(window);
        return 0;
    case WIN_SBM_GETPAGE:
        return state->page;
    case WIN_CANCELMODE:
        state->dragging = false;
        if (win_get_capture() == window)
            win_release_capture();
        return 0;
    default:
        return 0;
    }
}

}  // namespace

extern "C" int win_register_system_controls(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        win_register_class("button", button_proc);
        win_register_class("static", static_proc);
        win_register_class("scrollbar", scrollbar_proc);
    });
    return 0;
}
