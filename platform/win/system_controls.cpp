// The system's control windows: "button", "static", "scrollbar", "listbox", "edit" and "combobox".
// Each keeps its state in
// a record hung on the window as the property "win.control" (freed with the window), paints
// itself when the queue hands it WIN_PAINT, and tells its parent about clicks and scrolls.
// Buttons of every kind here are the non-automatic ones: a click never changes the check
// state; the owner decides and sends BM_SETCHECK.
#include "win_controls.h"

#include "win_dc.h"
#include "win_dialogs.h"
#include "win_font.h"
#include "win_icon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kState[] = "win.control";

struct control_state {
    // buttons
    int check = 0;
    bool pressed = false;
    bool focused = false;
    win_font *font = nullptr;
    // static controls: the icon shown instead of the text (the owner's)
    win_icon *icon = nullptr;
    // scroll bars
    int minimum = 0, maximum = 100, position = 0, page = 0;
    bool dragging = false;
    int drag_offset = 0;
    int track_position = 0;
    // list boxes
    std::vector<std::string> items;
    std::vector<bool> selected;
    int current = -1, caret = 0, anchor = 0, top = 0, extent = 0;
    bool redraw = true;
    // edit controls: the selection in bytes (the caret at its end, shown against the character
    // before it or after it) and the length limit
    size_t selection_start = 0, selection_end = 0;
    bool caret_after = true;
    bool caret_shown = false;   // the thread's caret, made at the focus, shown by this control
    size_t limit = 0;
    int left_margin = 1, right_margin = 1;
    bool modified = false;
    win_word_break_proc word_break = nullptr;
    // the line starts last worked out (line_starts), and the text, width, style, font and
    // word-break procedure they were worked out for: a selection set or a line asked for in a
    // text of megabytes does not lay the whole text out again
    struct kept_lines {
        bool kept = false;
        uint32_t text_version = 0, style = 0;
        int width = 0;
        win_font *font = nullptr;
        win_word_break_proc word_break = nullptr;
        std::vector<size_t> starts;
    } lines;
    // combo boxes: the list open, the selection field's height, the height the owner gave the
    // box for its field and open list, the edit child
    bool dropped = false, extended_ui = false, reshaping = false;
    int field_height = 0, dropped_height = 0;
    win_window *edit = nullptr;
    // the sibling the box lay above before its open list raised it (none: it was the lowest)
    win_window *below = nullptr;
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

// ---- Characters of a control's text ----------------------------------------------------
// A window made by the wide call holds UTF-8: a character is its whole sequence, and a byte
// that starts no whole sequence stands for itself. Any other window's bytes are characters
// of the single-byte session set (win_narrow_code).

// The bytes of the character at a byte position (0 at the text's end).
size_t char_bytes(bool wide, std::string_view text, size_t at)
{
    if (at >= text.size())
        return 0;
    const uint8_t lead = uint8_t(text[at]);
    if (!wide || lead < 0xC2 || lead > 0xF4)
        return 1;
    const size_t n = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + n > text.size())
        return 1;
    for (size_t i = 1; i < n; ++i)
        if ((uint8_t(text[at + i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

uint32_t char_code(std::string_view text, size_t at, size_t n)
{
    const uint8_t lead = uint8_t(text[at]);
    if (n == 1)
        return lead;
    uint32_t code = lead & (0x7F >> n);
    for (size_t i = 1; i < n; ++i)
        code = (code << 6) | (uint8_t(text[at + i]) & 0x3F);
    return code;
}

// The character boundary after, and before, a byte position.
size_t next_char(bool wide, std::string_view text, size_t at)
{
    return std::min(text.size(), at + std::max<size_t>(1, char_bytes(wide, text, at)));
}

size_t previous_char(bool wide, std::string_view text, size_t at)
{
    at = std::min(at, text.size());
    if (at == 0)
        return 0;
    for (size_t back = 2; wide && back <= 4 && back <= at; ++back)
        if (char_bytes(true, text, at - back) == back)
            return at - back;
    return at - 1;
}

// The characters of text[from, to), each a '*' when masked.
std::vector<uint32_t> text_codes(bool wide, std::string_view text, size_t from, size_t to, bool masked = false)
{
    std::vector<uint32_t> codes;
    to = std::min(to, text.size());
    for (size_t at = from; at < to;) {
        const size_t n = std::max<size_t>(1, char_bytes(wide, text, at));
        const size_t k = std::min(n, to - at);
        codes.push_back(masked ? uint32_t('*') : !wide && k == 1 ? win_narrow_code(uint8_t(text[at])) : char_code(text, at, k));
        at += n;
    }
    return codes;
}

std::vector<uint32_t> text_codes(win_window *window, std::string_view text)
{
    return text_codes(win_is_wide(window) != 0, text, 0, text.size());
}

// The shown text: "&&" is one ampersand, a single "&" marks the next character as the
// control's mnemonic (the mark itself is not drawn); `marked` gets that character's place in
// the codes, -1 for none.
std::vector<uint32_t> shown_text(win_window *window, const char *text, int *marked = nullptr)
{
    std::string plain;
    size_t mark = std::string::npos;
    for (const char *p = text; *p; ++p) {
        if (*p == '&') {
            if (p[1] == '&')
                ++p;
            else {
                if (mark == std::string::npos && p[1])
                    mark = plain.size();
                continue;
            }
        }
        plain += *p;
    }
    if (marked)
        *marked = mark == std::string::npos ? -1 : int(text_codes(window, std::string_view(plain).substr(0, mark)).size());
    return text_codes(window, plain);
}

// The line's codes from x, centred in the height; the mnemonic's character (`marked`, none
// below 0) underlined as the system marks it.
void draw_text(win_dc *dc, win_font *font, const std::vector<uint32_t> &codes, int x, int top,
               int height, uint32_t colour, int marked = -1)
{
    if (!font || codes.empty())
        return;
    win_textmetric metrics{};
    win_font_metrics(font, &metrics);
    win_dc_set_text_colour(dc, colour);
    win_dc_set_bk_mode(dc, WIN_TRANSPARENT);
    const int baseline = top + (height - metrics.height) / 2 + metrics.ascent;
    win_dc_text_out(dc, font, x, baseline, codes.data(), codes.size(), 0);
    if (marked < 0 || size_t(marked) >= codes.size())
        return;
    const int left = x + (marked ? win_font_extent(font, codes.data(), size_t(marked)) : 0);
    const int right = x + win_font_extent(font, codes.data(), size_t(marked) + 1);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, colour);
    // Below the baseline by the font's descent less a pixel, clear of the letter's foot.
    const int below = baseline + std::max(1, metrics.descent - 1);
    win_dc_move_to(dc, left, below);
    win_dc_line_to(dc, right, below);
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

// The arrow glyph of a scroll bar's end box or a combo box's drop button: a solid triangle
// pointing the way the box moves, centred on (x, y), drawn row by row so that every pixel is
// the colour's; grey when the control is disabled.
enum class pointing { up, down, left, right };

void arrow(win_dc *dc, int x, int y, pointing way, uint32_t colour)
{
    constexpr int kDepth = 4;  // rows of the triangle: its base is 2 * kDepth - 1 wide
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, colour);
    for (int i = 0; i < kDepth; ++i) {
        // row i from the tip: 2 * i + 1 pixels across
        const int tip = way == pointing::up || way == pointing::left ? -kDepth / 2 + i : kDepth / 2 - i;
        if (way == pointing::up || way == pointing::down)
            win_dc_rectangle(dc, x - i, y + tip, x + i + 1, y + tip + 1);
        else
            win_dc_rectangle(dc, x + tip, y - i, x + tip + 1, y + i + 1);
    }
}

void notify(win_window *window, uint32_t message, uint32_t code, int position)
{
    if (win_window *parent = win_parent(window))
        win_send(parent, message, (uintptr_t(uint16_t(position)) << 16) | code,
                 reinterpret_cast<intptr_t>(window));
}

// A control made without an id of its own reports itself as control 1.
void notify_command(win_window *window, uint32_t notification)
{
    int id = win_dialog_item_id(window);
    if (win_window *parent = win_parent(window))
        win_send(parent, WIN_COMMAND, (uintptr_t(notification) << 16) | uint16_t(id ? id : 1),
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
        // A font given anew may stand where a freed one stood: the line starts go with either.
        if (state) {
            state->font = reinterpret_cast<win_font *>(wparam);
            state->lines.kept = false;
        }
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
    int marked = -1;
    std::vector<uint32_t> codes = shown_text(window, win_get_text(window), &marked);
    win_font *font = font_of(state);
    // An enabled check box or radio button asks its parent for its colours, as an edit control
    // does; a push button keeps its face.
    const bool push = kind == WIN_BS_PUSHBUTTON || kind == WIN_BS_DEFPUSHBUTTON;
    const win_brush *face = nullptr;
    if (win_window *parent = enabled && !push ? win_parent(window) : nullptr) {
        win_dc_set_text_colour(dc, WIN_COLOUR_TEXT);
        win_dc_set_bk_colour(dc, WIN_COLOUR_FACE);
        if (intptr_t answer = win_send(parent, WIN_CTLCOLOR, reinterpret_cast<uintptr_t>(dc),
                                       reinterpret_cast<intptr_t>(window))) {
            face = reinterpret_cast<const win_brush *>(answer);
            text_colour = win_dc_text_colour(dc);
        }
    }
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    if (face)
        win_dc_set_brush(dc, face);
    else
        win_dc_set_brush_solid(dc, WIN_COLOUR_FACE);
    win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
    if (push) {
        frame(dc, 0, 0, width, height, state->pressed ? WIN_COLOUR_GREY_TEXT : WIN_COLOUR_FACE);
        if (kind == WIN_BS_DEFPUSHBUTTON && width > 2 && height > 2) {
            win_dc_set_brush_null(dc);
            win_dc_rectangle(dc, 1, 1, width - 1, height - 1);
        }
        draw_text(dc, font, codes, (width - text_width(font, codes)) / 2, 0, height,
                  state->pressed ? uint32_t(WIN_COLOUR_WINDOW) : text_colour, marked);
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
        draw_text(dc, font, codes, text_x, 0, height, text_colour, marked);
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

// A right click on a control, or the context-menu key, asks for the context menu as on any
// window: the controls leave both to the default procedure, which hands the request up to the
// window that holds them.
bool asks_for_context_menu(uint32_t message)
{
    return message == WIN_RBUTTONUP || message == WIN_CONTEXTMENU;
}

intptr_t button_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (asks_for_context_menu(message))
        return win_default_proc(window, message, wparam, lparam);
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
    if (asks_for_context_menu(message))
        return win_default_proc(window, message, wparam, lparam);
    control_state *state = state_of(window);
    bool handled;
    intptr_t result = common_message(window, state, message, wparam, lparam, &handled);
    if (handled || !state)
        return result;
    if (message == WIN_STM_SETICON) {
        win_icon *old = state->icon;
        state->icon = reinterpret_cast<win_icon *>(wparam);
        win_invalidate(window);
        return reinterpret_cast<intptr_t>(old);
    }
    if (message == WIN_STM_GETICON)
        return reinterpret_cast<intptr_t>(state->icon);
    if (message != WIN_PAINT)
        return result;
    win_validate(window);
    if (win_dc *dc = win_get_dc(window)) {
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush_solid(dc, WIN_COLOUR_FACE);
        win_dc_rectangle(dc, 0, 0, win_dc_width(dc) + 1, win_dc_height(dc) + 1);
        if (state->icon) {
            win_draw_icon(dc, 0, 0, state->icon);
            win_release_dc(window, dc);
            return 0;
        }
        // a tab moves on to the next stop, every eight characters, as the text's owner laid it out
        std::vector<uint32_t> expanded;
        int marked = -1, shown_mark = -1;
        const std::vector<uint32_t> codes = shown_text(window, win_get_text(window), &marked);
        for (size_t i = 0; i < codes.size(); ++i) {
            if (int(i) == marked)
                shown_mark = int(expanded.size());
            if (codes[i] != '\t')
                expanded.push_back(codes[i]);
            else
                expanded.insert(expanded.end(), 8 - expanded.size() % 8, ' ');
        }
        // SS_CENTER and SS_RIGHT place the line in the middle or against the right edge
        int x = 0;
        uint32_t align = win_get_style(window) & 0x3u;
        if (align == WIN_SS_CENTER || align == WIN_SS_RIGHT) {
            int room = win_dc_width(dc) - text_width(font_of(state), expanded);
            x = align == WIN_SS_RIGHT ? room : room / 2;
        }
        draw_text(dc, font_of(state), expanded, x, 0, win_dc_height(dc),
                  win_is_enabled(window) ? WIN_COLOUR_TEXT : WIN_COLOUR_GREY_TEXT, shown_mark);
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
    // A disabled bar (its page as long as its range) shows its arrows greyed and no thumb.
    const uint32_t glyph = win_is_enabled(window) ? WIN_COLOUR_TEXT : WIN_COLOUR_GREY_TEXT;
    const int across = (vertical ? width : height) / 2, first = g.arrow / 2, last = g.length - g.arrow + g.arrow / 2;
    if (vertical) {
        arrow(dc, across, first, pointing::up, glyph);
        arrow(dc, across, last, pointing::down, glyph);
    } else {
        arrow(dc, first, across, pointing::left, glyph);
        arrow(dc, last, across, pointing::right, glyph);
    }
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
    if (asks_for_context_menu(message))
        return win_default_proc(window, message, wparam, lparam);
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

// ---- List boxes -------------------------------------------------------------------------

int item_height(control_state *state)
{
    win_textmetric metrics{};
    if (win_font *font = font_of(state))
        win_font_metrics(font, &metrics);
    return metrics.height > 0 ? metrics.height : 16;
}

bool extended(win_window *window)
{
    return win_get_style(window) & WIN_LBS_EXTENDEDSEL;
}

void list_notify(win_window *window, uint32_t notification)
{
    if (win_get_style(window) & WIN_LBS_NOTIFY)
        notify_command(window, notification);
}

void select_only(control_state *state, int index)
{
    std::fill(state->selected.begin(), state->selected.end(), false);
    if (index >= 0 && index < int(state->items.size()))
        state->selected[size_t(index)] = true;
    state->current = index;
}

void keep_caret_shown(win_window *window, control_state *state)
{
    int width = 0, height = 0;
    win_get_rect(window, nullptr, nullptr, &width, &height);
    int rows = std::max(1, height / item_height(state));
    if (state->caret < state->top)
        state->top = state->caret;
    else if (state->caret >= state->top + rows)
        state->top = state->caret - rows + 1;
}

void paint_list(win_window *window, control_state *state)
{
    win_validate(window);
    win_dc *dc = win_get_dc(window);
    if (!dc)
        return;
    int width = win_dc_width(dc), height = win_dc_height(dc), row = item_height(state);
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, WIN_COLOUR_WINDOW);
    win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
    win_font *font = font_of(state);
    for (int i = state->top, y = 0; i < int(state->items.size()) && y < height; ++i, y += row) {
        bool on = state->selected[size_t(i)];
        if (on) {
            win_dc_set_brush_solid(dc, WIN_COLOUR_HIGHLIGHT);
            win_dc_rectangle(dc, 0, y, width + 1, y + row + 1);
        }
        std::vector<uint32_t> codes = text_codes(window, state->items[size_t(i)]);
        draw_text(dc, font, codes, 2, y, row, on ? uint32_t(WIN_COLOUR_HIGHLIGHT_TEXT) : uint32_t(WIN_COLOUR_TEXT));
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    }
    win_release_dc(window, dc);
}

void changed(win_window *window, control_state *state)
{
    if (state->redraw)
        win_invalidate(window);
}

// What a click or a key does to the selection; LBN_SELCHANGE when it changed.
void user_select(win_window *window, control_state *state, int index, bool toggle, bool range)
{
    if (index < 0 || index >= int(state->items.size()))
        return;
    std::vector<bool> before = state->selected;
    if (!extended(window)) {
        select_only(state, index);
    } else if (toggle) {
        state->selected[size_t(index)] = !state->selected[size_t(index)];
        state->anchor = index;
    } else if (range) {
        std::fill(state->selected.begin(), state->selected.end(), false);
        for (int i = std::min(state->anchor, index); i <= std::max(state->anchor, index); ++i)
            state->selected[size_t(i)] = true;
    } else {
        select_only(state, index);
        state->anchor = index;
    }
    state->caret = index;
    keep_caret_shown(window, state);
    changed(window, state);
    if (before != state->selected)
        list_notify(window, WIN_LBN_SELCHANGE);
}

intptr_t listbox_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (asks_for_context_menu(message))
        return win_default_proc(window, message, wparam, lparam);
    control_state *state = state_of(window);
    bool handled;
    intptr_t result = common_message(window, state, message, wparam, lparam, &handled);
    if (handled || !state)
        return result;
    int count = int(state->items.size());
    auto valid = [&](intptr_t index) { return index >= 0 && index < count; };
    switch (message) {
    case WIN_PAINT:
        paint_list(window, state);
        return 0;
    case WIN_SETREDRAW:
        state->redraw = wparam != 0;
        return 0;
    case WIN_LBUTTONDOWN:
    case WIN_LBUTTONDBLCLK: {
        if (!win_is_enabled(window))
            return 0;
        int y = int16_t((lparam >> 16) & 0xFFFF);
        int index = state->top + y / item_height(state);
        bool control = win_key_state(17) & 0x8000, shift = win_key_state(16) & 0x8000;
        user_select(window, state, index, control, shift);
        if (message == WIN_LBUTTONDBLCLK && valid(index))
            list_notify(window, WIN_LBN_DBLCLK);
        return 0;
    }
    case WIN_KEYDOWN: {
        if (!win_is_enabled(window) || count == 0)
            return 0;
        int rows = 0, width = 0, height = 0;
        win_get_rect(window, nullptr, nullptr, &width, &height);
        rows = std::max(1, height / item_height(state));
        int to = state->caret;
        switch (wparam) {
        case 33: to -= rows; break;
        case 34: to += rows; break;
        case 35: to = count - 1; break;
        case 36: to = 0; break;
        case 37: case 38: to -= 1; break;
        case 39: case 40: to += 1; break;
        default: return 0;
        }
        user_select(window, state, std::clamp(to, 0, count - 1), false, win_key_state(16) & 0x8000);
        return 0;
    }
    case WIN_LB_ADDSTRING:
    case WIN_LB_INSERTSTRING: {
        intptr_t at = message == WIN_LB_ADDSTRING || intptr_t(wparam) == -1 ? count : intptr_t(wparam);
        if (at < 0 || at > count || !lparam)
            return WIN_LB_ERR;
        state->items.insert(state->items.begin() + at, reinterpret_cast<const char *>(lparam));
        state->selected.insert(state->selected.begin() + at, false);
        if (state->current >= at)
            ++state->current;
        changed(window, state);
        return at;
    }
    case WIN_LB_DELETESTRING:
        if (!valid(intptr_t(wparam)))
            return WIN_LB_ERR;
        state->items.erase(state->items.begin() + intptr_t(wparam));
        state->selected.erase(state->selected.begin() + intptr_t(wparam));
        if (state->current == int(wparam))
            state->current = -1;
        else if (state->current > int(wparam))
            --state->current;
        state->caret = std::min(state->caret, std::max(0, count - 2));
        changed(window, state);
        return count - 1;
    case WIN_LB_RESETCONTENT:
        state->items.clear();
        state->selected.clear();
        state->current = -1;
        state->caret = state->anchor = state->top = 0;
        changed(window, state);
        return 0;
    case WIN_LB_SETCURSEL:
        if (extended(window))
            return WIN_LB_ERR;
        if (intptr_t(wparam) == -1) {
            select_only(state, -1);
            changed(window, state);
            return WIN_LB_ERR;
        }
        if (!valid(intptr_t(wparam)))
            return WIN_LB_ERR;
        select_only(state, int(wparam));
        state->caret = int(wparam);
        keep_caret_shown(window, state);
        changed(window, state);
        return intptr_t(wparam);
    case WIN_LB_GETCURSEL:
        if (extended(window))
            return state->caret < count ? state->caret : intptr_t(WIN_LB_ERR);
        return state->current;
    case WIN_LB_SETSEL:
        if (!extended(window))
            return WIN_LB_ERR;
        if (lparam == -1) {
            std::fill(state->selected.begin(), state->selected.end(), wparam != 0);
        } else {
            if (!valid(lparam))
                return WIN_LB_ERR;
            state->selected[size_t(lparam)] = wparam != 0;
            state->caret = int(lparam);
        }
        changed(window, state);
        return 0;
    case WIN_LB_GETSEL:
        return valid(intptr_t(wparam)) ? (state->selected[wparam] ? 1 : 0) : intptr_t(WIN_LB_ERR);
    case WIN_LB_GETSELCOUNT:
        if (!extended(window))
            return WIN_LB_ERR;
        return std::count(state->selected.begin(), state->selected.end(), true);
    case WIN_LB_GETSELITEMS: {
        if (!extended(window))
            return WIN_LB_ERR;
        auto *out = reinterpret_cast<int32_t *>(lparam);
        intptr_t written = 0;
        for (int i = 0; i < count && written < intptr_t(wparam); ++i)
            if (state->selected[size_t(i)])
                out[written++] = i;
        return written;
    }
    case WIN_LB_GETTEXT:
        if (!valid(intptr_t(wparam)) || !lparam)
            return WIN_LB_ERR;
        std::memcpy(reinterpret_cast<char *>(lparam), state->items[wparam].c_str(), state->items[wparam].size() + 1);
        return intptr_t(state->items[wparam].size());
    case WIN_LB_GETTEXTLEN:
        return valid(intptr_t(wparam)) ? intptr_t(state->items[wparam].size()) : intptr_t(WIN_LB_ERR);
    case WIN_LB_GETCOUNT:
        return count;
    case WIN_LB_GETCARETINDEX:
        return state->caret;
    case WIN_LB_SETHORIZONTALEXTENT:
        state->extent = int(wparam);
        return 0;
    case WIN_LB_GETHORIZONTALEXTENT:
        return state->extent;
    case WIN_LB_GETITEMHEIGHT:
        return item_height(state);
    case WIN_LB_GETTOPINDEX:
        return state->top;
    case WIN_LB_SETTOPINDEX: {
        if (!valid(intptr_t(wparam)))
            return WIN_LB_ERR;
        int width = 0, height = 0;
        win_get_rect(window, nullptr, nullptr, &width, &height);
        int rows = std::max(1, height / item_height(state));
        state->top = std::max(0, std::min(int(wparam), int(state->items.size()) - rows));
        win_invalidate(window);
        return 0;
    }
    default:
        return 0;
    }
}

// ---- Edit controls --------------------------------------------------------------------

// The byte offsets at which the lines of a multi-line text start: after each CR LF and, in a
// control that wraps (multi-line without ES_AUTOHSCROLL), where a line reaches the control's
// width less its margins. A wrapped line ends after the last space that fits (a space that
// does not fit stays at the line's end), or, with a word-break procedure, after the last
// character that it calls a delimiter; without either, after the last character that fits.
// They are kept until the text or what the wrapping depends on changes.
const std::vector<size_t> &line_starts(win_window *window, control_state *state)
{
    const uint32_t style = win_get_style(window);
    int width = 0;
    win_get_rect(window, nullptr, nullptr, &width, nullptr);
    win_font *font = font_of(state);
    control_state::kept_lines &kept = state->lines;
    const uint32_t version = win_get_text_version(window);
    if (kept.kept && kept.text_version == version && kept.style == style && kept.width == width &&
        kept.font == font && kept.word_break == state->word_break)
        return kept.starts;
    const std::string_view text = win_get_text(window);
    std::vector<size_t> starts{0};
    const int64_t room = int64_t(width - 4) * 65536;
    bool wraps = (style & WIN_ES_MULTILINE) && !(style & WIN_ES_AUTOHSCROLL) && room > 0;
    size_t start = 0;
    for (;;) {
        size_t hard = text.find("\r\n", start);
        size_t end = hard == std::string::npos ? text.size() : hard;
        for (size_t line = start; wraps && font && line < end;) {
            int64_t used = 0;
            size_t fit = line;
            while (fit < end) {
                int64_t advance = win_font_advance(font, win_narrow_code(uint8_t(text[fit])));
                if (used + advance > room)
                    break;
                used += advance;
                ++fit;
            }
            if (fit >= end)
                break;
            // a character wider than the line has a line to itself
            size_t next = fit > line ? fit : line + 1;
            if (!state->word_break && text[fit] == ' ') {
                next = fit + 1;
            } else {
                for (size_t p = fit; p > line; --p) {
                    bool delimiter = state->word_break
                                         ? state->word_break(text.data() + line, int(p - 1 - line), int(end - line), 2) != 0
                                         : text[p - 1] == ' ';
                    if (delimiter) {
                        next = p;
                        break;
                    }
                }
            }
            starts.push_back(next);
            line = next;
        }
        if (hard == std::string::npos)
            break;
        starts.push_back(hard + 2);
        start = hard + 2;
    }
    // kept once whole: a word-break procedure that asks the control again meanwhile gets them anew
    kept = {true, version, style, width, font, state->word_break, std::move(starts)};
    return kept.starts;
}

size_t line_of(const std::vector<size_t> &starts, size_t offset)
{
    return size_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

// A line ends before the CR LF that ends it, or where the next wrapped line starts.
size_t line_end(const std::string &text, const std::vector<size_t> &starts, size_t line)
{
    if (line + 1 >= starts.size())
        return text.size();
    size_t next = starts[line + 1];
    return next >= 2 && text.compare(next - 2, 2, "\r\n") == 0 ? next - 2 : next;
}

int visible_lines(win_window *window, control_state *state)
{
    int height = 0;
    win_get_rect(window, nullptr, nullptr, nullptr, &height);
    return std::max(1, (height - 4) / item_height(state));
}

// The selection as a sorted byte range within the text.
std::pair<size_t, size_t> edit_range(const control_state *state, size_t length)
{
    size_t from = std::min({state->selection_start, state->selection_end, length});
    size_t to = std::min(std::max(state->selection_start, state->selection_end), length);
    return {from, to};
}

// A multi-line edit that scrolls by lines (a source text, not a field) keeps its text at the top
// even with one line in it, where its caret and a click's line are; a one-line field made
// multi-line for its alignment is drawn as the single-line control is.
bool drawn_in_lines(win_window *window, control_state *state, uint32_t style)
{
    return (style & WIN_ES_MULTILINE) &&
           ((style & WIN_ES_AUTOVSCROLL) || line_starts(window, state).size() > 1);
}

// The order in which a line's characters are shown: shown[v] is the one drawn v-th from the
// left, as the bidirectional algorithm places them (the paragraph read right to left in a
// control with the right-to-left reading mark); `classes`, when given, gets each one's
// placement class. A line in the order it was typed, as Latin is, is shown as typed.
std::vector<size_t> shown_order(win_window *window, const std::vector<uint32_t> &codes,
                                std::vector<uint8_t> *classes = nullptr)
{
    std::vector<size_t> shown(codes.size());
    for (size_t i = 0; i < codes.size(); ++i)
        shown[i] = i;
    std::vector<uint32_t> order(codes.size());
    std::vector<uint8_t> kinds(codes.size());
    const bool rtl = (win_get_ex_style(window) & WIN_EXSTYLE_RTLREADING) != 0;
    if (!codes.empty() &&
        win_character_placement(codes.data(), codes.size(), rtl ? 1 : 0, order.data(), kinds.data()) == 0)
        for (size_t i = 0; i < codes.size(); ++i)
            if (order[i] < codes.size())
                shown[order[i]] = i;
    if (classes)
        *classes = std::move(kinds);
    return shown;
}

// Where the characters of a line stand as it is drawn: edges[v] is the left end of the v-th
// shown from the left, counted from the line's left end, and edges[n] the line's width. A
// piece shown right to left (the line's characters in reverse) is shaped as win_dc_text_out
// draws it, its characters placed by their clusters; the characters of one cluster (the lam
// and alef of a ligature) share its width evenly, so that a caret may stand between them.
std::vector<int> shown_edges(win_font *font, const std::vector<uint32_t> &codes, const std::vector<size_t> &shown)
{
    const size_t n = codes.size();
    std::vector<int> edges(n + 1, 0);
    if (!font)
        return edges;
    int64_t x = 0;
    std::vector<uint32_t> cluster;
    std::vector<int64_t> advance;
    for (size_t v = 0; v < n;) {
        size_t w = v + 1;
        while (w < n && shown[w] + 1 == shown[w - 1])
            ++w;
        // the piece's characters in the order they are read, the first drawn rightmost
        const size_t first = shown[w - 1], count = w - v;
        cluster.assign(count, 0);
        advance.assign(count, 0);
        if (count > 1)
            win_font_clusters(font, codes.data() + first, count, cluster.data(), advance.data());
        else
            advance[0] = win_font_advance(font, codes[first]);
        for (size_t k = count; k-- > 0; ++v) {
            // a cluster's characters stand together in the text; those read after k stand left of it
            const uint32_t start = cluster[k];
            size_t end = k + 1;
            while (end < count && cluster[end] == start)
                ++end;
            const size_t size = end - start, place = end - 1 - k;
            edges[v] = int((x + 0x8000) >> 16);
            const int64_t whole = advance[start];
            x += whole * int64_t(place + 1) / int64_t(size) - whole * int64_t(place) / int64_t(size);
        }
    }
    edges[n] = int((x + 0x8000) >> 16);
    return edges;
}

// A line's characters drawn from x in the order they are shown: pieces of the line that stand
// together on the screen and are all chosen, or all not (characters [from, to) of the line
// are), each where its characters stand, the chosen ones on the highlight (top to bottom).
void draw_shown(win_window *window, win_dc *dc, win_font *font, const std::vector<uint32_t> &codes, size_t from,
                size_t to, int x, int top, int height, int highlight_top, int highlight_bottom, uint32_t colour)
{
    const std::vector<size_t> shown = shown_order(window, codes);
    const std::vector<int> edges = shown_edges(font, codes, shown);
    for (size_t at = 0; at < shown.size();) {
        const bool chosen = shown[at] >= from && shown[at] < to;
        const size_t start = at;
        std::vector<uint32_t> piece;
        for (; at < shown.size() && (shown[at] >= from && shown[at] < to) == chosen; ++at)
            piece.push_back(codes[shown[at]]);
        if (chosen) {
            win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
            win_dc_set_brush_solid(dc, WIN_COLOUR_HIGHLIGHT);
            win_dc_rectangle(dc, x + edges[start], highlight_top, x + edges[at] + 1, highlight_bottom);
        }
        draw_text(dc, font, piece, x + edges[start], top, height,
                  chosen ? uint32_t(WIN_COLOUR_HIGHLIGHT_TEXT) : colour);
    }
}

// The caret, a click and the arrow keys go by the line as it is shown. A caret between two
// characters that stand apart on the screen (where a run read right to left meets one read
// left to right) could be drawn at either: it keeps to the character it was put against, the
// one before it in the text (`after`, as typing leaves it) or the one after.
struct caret_place {
    size_t offset;
    bool after;
};

// A line of an edit as it is shown: its characters in typed order, where each starts in the
// text (and where the line ends), where each is drawn (place[i], counted from the left, and
// shown[v] the other way about) and whether its run is drawn right to left.
struct shown_line {
    std::vector<uint32_t> codes;
    std::vector<size_t> bytes, shown, place;
    std::vector<bool> leftwards;

    // The caret against the right side of character i, and against its left: the far end of a
    // character read right to left is where it starts in the text.
    caret_place right_of(size_t i) const { return leftwards[i] ? caret_place{bytes[i], false} : caret_place{bytes[i + 1], true}; }
    caret_place left_of(size_t i) const { return leftwards[i] ? caret_place{bytes[i + 1], true} : caret_place{bytes[i], false}; }

    // Where the caret stands among the characters shown: v is between the v-th and the next
    // from the left.
    size_t boundary(caret_place caret) const
    {
        const size_t n = codes.size();
        if (n == 0)
            return 0;
        const size_t i = size_t(std::lower_bound(bytes.begin(), bytes.end() - 1, caret.offset) - bytes.begin());
        if ((caret.after && i > 0) || i >= n)
            return leftwards[i - 1] ? place[i - 1] : place[i - 1] + 1;
        return leftwards[i] ? place[i] + 1 : place[i];
    }
};

shown_line lay_out_line(win_window *window, std::string_view text, size_t from, size_t to, bool masked)
{
    shown_line line;
    const bool wide = win_is_wide(window) != 0;
    for (size_t at = from; at < to; at = std::min(to, next_char(wide, text, at))) {
        line.bytes.push_back(at);
        line.codes.push_back(text_codes(wide, text, at, next_char(wide, text, at), masked).front());
    }
    line.bytes.push_back(to);
    const size_t n = line.codes.size();
    std::vector<uint8_t> classes;
    line.shown = shown_order(window, line.codes, &classes);
    line.place.resize(n);
    for (size_t v = 0; v < n; ++v)
        line.place[line.shown[v]] = v;
    // A character drawn beside its neighbour in the text goes the way its run is drawn; one
    // standing alone goes its own way (placement class 2 reads right to left), a neutral one
    // the paragraph's.
    const bool rtl = (win_get_ex_style(window) & WIN_EXSTYLE_RTLREADING) != 0;
    line.leftwards.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t v = line.place[i];
        const bool back = (i > 0 && line.place[i - 1] == v + 1) || (i + 1 < n && line.place[i + 1] + 1 == v);
        const bool on = (i > 0 && line.place[i - 1] + 1 == v) || (i + 1 < n && line.place[i + 1] == v + 1);
        line.leftwards[i] = back || (!on && (classes[i] == 2 || (classes[i] == 3 && rtl)));
    }
    return line;
}

// Where a line `span` pixels wide starts in a control drawn in lines: two pixels in from its
// left end, as far in from its right end in a right-aligned control, or centred.
int line_left(win_window *window, uint32_t style, int span)
{
    int width = 0, height = 0;
    win_get_rect(window, nullptr, nullptr, &width, &height);
    return (style & WIN_ES_RIGHT) ? width - 2 - span : (style & WIN_ES_CENTER) ? (width - span) / 2 : 2;
}

// Where a one-line control `width` pixels wide starts its text `span` pixels wide: inside its
// left margin, against its right margin in a right-aligned control, or centred.
int one_line_left(control_state *state, uint32_t style, int width, int span)
{
    return (style & WIN_ES_RIGHT) ? width - 1 - state->right_margin - span
           : (style & WIN_ES_CENTER) ? (width - span) / 2 : 1 + state->left_margin;
}

// A focused control's selection is drawn line by line as the single-line control draws it: the
// chosen characters of each line in the highlight's colours.
void paint_lines(win_window *window, control_state *state, win_dc *dc, uint32_t colour)
{
    std::string text = win_get_text(window);
    const std::vector<size_t> &starts = line_starts(window, state);
    const bool wide = win_is_wide(window) != 0;
    const uint32_t style = win_get_style(window);
    win_font *font = font_of(state);
    auto [from, to] = edit_range(state, text.size());
    if (!state->focused)
        from = to = 0;
    int row = item_height(state);
    for (size_t line = size_t(state->top); line < starts.size(); ++line) {
        int top = 2 + int(line - size_t(state->top)) * row;
        if (top >= win_dc_height(dc))
            break;
        const size_t start = starts[line], end = line_end(text, starts, line);
        const size_t chosen_from = std::clamp(from, start, end), chosen_to = std::clamp(to, start, end);
        const size_t first = text_codes(wide, text, start, chosen_from).size();
        const size_t last = first + text_codes(wide, text, chosen_from, chosen_to).size();
        const std::vector<uint32_t> codes = text_codes(wide, text, start, end);
        draw_shown(window, dc, font, codes, first, last, line_left(window, style, text_width(font, codes)), top, row,
                   top, top + row, colour);
    }
}

void paint_edit(win_window *window, control_state *state)
{
    win_validate(window);
    win_dc *dc = win_get_dc(window);
    if (!dc)
        return;
    uint32_t style = win_get_style(window);
    int width = win_dc_width(dc), height = win_dc_height(dc);
    // An enabled edit control asks its parent for its colours before it paints: the text and
    // background colours set on the device context and the brush to fill with (0: its own).
    const bool enabled = win_is_enabled(window);
    uint32_t text_colour = enabled ? WIN_COLOUR_TEXT : WIN_COLOUR_GREY_TEXT;
    const win_brush *fill = nullptr;
    if (win_window *parent = enabled ? win_parent(window) : nullptr) {
        win_dc_set_text_colour(dc, WIN_COLOUR_TEXT);
        win_dc_set_bk_colour(dc, WIN_COLOUR_WINDOW);
        if (intptr_t answer = win_send(parent, WIN_CTLCOLOR, reinterpret_cast<uintptr_t>(dc),
                                       reinterpret_cast<intptr_t>(window))) {
            fill = reinterpret_cast<const win_brush *>(answer);
            text_colour = win_dc_text_colour(dc);
        }
    }
    win_dc_set_pen(dc, (style & WIN_STYLE_BORDER) ? WIN_PS_SOLID : WIN_PS_NULL, 1, WIN_COLOUR_TEXT);
    if (fill)
        win_dc_set_brush(dc, fill);
    else
        win_dc_set_brush_solid(dc, enabled ? WIN_COLOUR_WINDOW : WIN_COLOUR_FACE);
    win_dc_rectangle(dc, 0, 0, width + ((style & WIN_STYLE_BORDER) ? 0 : 1), height + ((style & WIN_STYLE_BORDER) ? 0 : 1));
    if (drawn_in_lines(window, state, style)) {
        paint_lines(window, state, dc, text_colour);
        win_release_dc(window, dc);
        return;
    }
    std::string text = win_get_text(window);
    const bool wide = win_is_wide(window) != 0, masked = style & WIN_ES_PASSWORD;
    std::vector<uint32_t> codes = text_codes(wide, text, 0, text.size(), masked);
    win_font *font = font_of(state);
    int x = one_line_left(state, style, width, text_width(font, codes));
    size_t first = 0, last = 0;
    if (state->focused && state->selection_start != state->selection_end) {
        // The chosen characters in the highlight's own text colour, readable on it.
        const auto [from, to] = edit_range(state, text.size());
        first = text_codes(wide, text, 0, from, masked).size();
        last = first + text_codes(wide, text, from, to, masked).size();
    }
    draw_shown(window, dc, font, codes, first, last, x, 0, height, 2, height - 1, text_colour);
    win_release_dc(window, dc);
}

// Puts text in place of the selection, cut to what the limit leaves room for; the caret
// follows it. A change is announced to the parent.
void edit_replace(win_window *window, control_state *state, std::string insert)
{
    std::string text = win_get_text(window);
    auto [from, to] = edit_range(state, text.size());
    size_t kept = text.size() - (to - from);
    if (state->limit && kept + insert.size() > state->limit)
        insert.resize(state->limit > kept ? state->limit - kept : 0);
    if (insert.empty() && from == to)
        return;
    text.replace(from, to - from, insert);
    win_set_text(window, text.c_str());
    state->modified = true;
    state->selection_start = state->selection_end = from + insert.size();
    state->caret_after = true;
    win_invalidate(window);
    notify_command(window, WIN_EN_CHANGE);
}

void edit_copy(win_window *window, control_state *state)
{
    std::string text = win_get_text(window);
    auto [from, to] = edit_range(state, text.size());
    if (from == to || (win_get_style(window) & WIN_ES_PASSWORD) || !win_clipboard_open())
        return;
    win_clipboard_empty();
    std::string chosen = text.substr(from, to - from);
    win_clipboard_set(WIN_CF_TEXT, chosen.c_str(), chosen.size() + 1);
    win_clipboard_close();
}

// The caret for an x position on the line text[from, to): against the nearer side of the
// character shown under it (the first or last one shown beyond the line's ends).
caret_place nearest_boundary(win_window *window, control_state *state, uint32_t style, const std::string &text,
                             size_t from, size_t to, int x)
{
    const shown_line line = lay_out_line(window, text, from, to, style & WIN_ES_PASSWORD);
    const std::vector<int> edges = shown_edges(font_of(state), line.codes, line.shown);
    for (size_t v = 0; v < line.shown.size(); ++v) {
        const int left = edges[v], right = edges[v + 1];
        if (x < right || v + 1 == line.shown.size())
            return 2 * x <= left + right ? line.left_of(line.shown[v]) : line.right_of(line.shown[v]);
    }
    return {from, true};
}

// The caret's line: the text's bounds in a one-line edit.
std::pair<size_t, size_t> caret_line(win_window *window, control_state *state, uint32_t style,
                                     const std::string &text, size_t caret)
{
    if (!(style & WIN_ES_MULTILINE))
        return {0, text.size()};
    const std::vector<size_t> &starts = line_starts(window, state);
    const size_t line = line_of(starts, caret);
    return {starts[line], line_end(text, starts, line)};
}

// Past the screen end of the line starting at `from`, Right goes on to the left end of the next
// line and Left to the right end of the line before (in a control read right to left, Right to
// the line before and Left to the next line). Where that end is the next line's start (a wrapped
// line's end is), the caret stands one place inside it. Without such a line it stays.
caret_place across_lines(win_window *window, control_state *state, uint32_t style, const std::string &text,
                         size_t from, bool right)
{
    const std::vector<size_t> &starts = line_starts(window, state);
    const size_t line = line_of(starts, from);
    const bool rtl = (win_get_ex_style(window) & WIN_EXSTYLE_RTLREADING) != 0;
    const bool onwards = right != rtl;
    if (onwards ? line + 1 >= starts.size() : line == 0)
        return {state->selection_end, state->caret_after};
    const size_t next = onwards ? line + 1 : line - 1;
    const shown_line shown = lay_out_line(window, text, starts[next], line_end(text, starts, next),
                                          style & WIN_ES_PASSWORD);
    const size_t n = shown.shown.size();
    if (n == 0)
        return {starts[next], true};
    caret_place place = right ? shown.left_of(shown.shown[0]) : shown.right_of(shown.shown[n - 1]);
    if (line_of(starts, place.offset) != next && n > 1)
        place = right ? shown.right_of(shown.shown[0]) : shown.left_of(shown.shown[n - 1]);
    return place;
}

// The caret nearest a click, measured from where the text is drawn: in a control drawn in lines,
// on the line the click's y falls on, counted from the first line shown, where paint_lines draws
// them; otherwise along the one line where paint_edit puts it.
caret_place edit_caret_at(win_window *window, control_state *state, uint32_t style, const std::string &text,
                          intptr_t lparam)
{
    const int x = int(int16_t(lparam & 0xFFFF));
    const bool wide = win_is_wide(window) != 0, masked = style & WIN_ES_PASSWORD;
    if (drawn_in_lines(window, state, style)) {
        const std::vector<size_t> &starts = line_starts(window, state);
        const int y = int(int16_t((lparam >> 16) & 0xFFFF));
        const int row = std::max(1, item_height(state));
        const long shown = y < 2 ? 0 : long((y - 2) / row);
        const size_t line = size_t(std::clamp(long(state->top) + shown, 0L, long(starts.size()) - 1));
        const size_t end = line_end(text, starts, line);
        const int span = text_width(font_of(state), text_codes(wide, text, starts[line], end, masked));
        return nearest_boundary(window, state, style, text, starts[line], end, x - line_left(window, style, span));
    }
    int width = 0, height = 0;
    win_get_rect(window, nullptr, nullptr, &width, &height);
    const int span = text_width(font_of(state), text_codes(wide, text, 0, text.size(), masked));
    return nearest_boundary(window, state, style, text, 0, text.size(), x - one_line_left(state, style, width, span));
}

// The focused control's caret stands at the insertion point where the line shows it, as high
// as a line; it is hidden while characters are chosen, whose highlight shows what typing
// replaces.
void place_caret(win_window *window, control_state *state)
{
    const uint32_t style = win_get_style(window);
    const std::string text = win_get_text(window);
    const size_t caret = std::min(state->selection_end, text.size());
    const auto [from, to] = caret_line(window, state, style, text, caret);
    const shown_line line = lay_out_line(window, text, from, to, style & WIN_ES_PASSWORD);
    const size_t at = line.boundary({caret, state->caret_after});
    win_font *font = font_of(state);
    const int before = shown_edges(font, line.codes, line.shown)[at];
    const int row = item_height(state);
    int width = 0, height = 0;
    win_get_rect(window, nullptr, nullptr, &width, &height);
    int x, top;
    if (drawn_in_lines(window, state, style)) {
        // where paint_lines draws the caret's line
        x = line_left(window, style, text_width(font, line.codes)) + before;
        top = 2 + (int(line_of(line_starts(window, state), caret)) - state->top) * row;
    } else {
        // where paint_edit puts the text, kept inside a border
        x = std::min(one_line_left(state, style, width, text_width(font, line.codes)) + before,
                     width - 2);
        top = (height - row) / 2;
    }
    win_set_caret_pos(x, top);
    const auto [first, last] = edit_range(state, text.size());
    const bool shown = first == last;
    if (shown != state->caret_shown) {
        state->caret_shown = shown;
        if (shown)
            win_show_caret(window);
        else
            win_hide_caret(window);
    }
}

void open_list(win_window *window, control_state *state, bool open);

intptr_t edit_messages(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Whatever a message did to the text, the selection or the lines shown, the focused control's
// caret follows it.
intptr_t edit_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    const intptr_t result = edit_messages(window, message, wparam, lparam);
    if (message != WIN_PAINT && win_is_window(window) && win_get_focus() == window)
        if (control_state *state = state_of(window); state && state->focused)
            place_caret(window, state);
    return result;
}

intptr_t edit_messages(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (asks_for_context_menu(message))
        return win_default_proc(window, message, wparam, lparam);
    control_state *state = state_of(window);
    bool handled;
    intptr_t result = common_message(window, state, message, wparam, lparam, &handled);
    // The focused control's caret is as high as a line of its font: a new font makes it anew,
    // and edit_proc shows it where the line now stands.
    if (message == WIN_SETFONT && state && state->focused && win_get_focus() == window) {
        state->caret_shown = false;
        win_create_caret(window, 1, item_height(state));
    }
    if (handled || !state)
        return result;
    uint32_t style = win_get_style(window);
    bool writable = !(style & WIN_ES_READONLY) && win_is_enabled(window);
    size_t length = std::strlen(win_get_text(window));
    switch (message) {
    case WIN_PAINT:
        paint_edit(window, state);
        return 0;
    case WIN_SETFOCUS: case WIN_KILLFOCUS:
        state->focused = message == WIN_SETFOCUS;
        state->caret_shown = false;
        if (state->focused)
            win_create_caret(window, 1, item_height(state));
        else
            win_destroy_caret();
        win_invalidate(window);
        // the field of a combo box leaving the focus takes it from the box too
        if (message == WIN_KILLFOCUS)
            if (win_window *box = win_parent(window); box && reinterpret_cast<win_window *>(wparam) != box)
                if (control_state *outer = state_of(box); outer && outer->edit == window) {
                    outer->focused = false;
                    open_list(box, outer, false);
                }
        return 0;
    case WIN_LBUTTONDOWN: {
        // The caret goes to the character boundary nearest the click; the control holds the
        // mouse until the button is let go, and the selection follows the pointer from there.
        const caret_place caret = edit_caret_at(window, state, style, win_get_text(window), lparam);
        state->selection_start = state->selection_end = caret.offset;
        state->caret_after = caret.after;
        win_set_focus(window);
        win_set_capture(window);
        win_invalidate(window);
        return 0;
    }
    case WIN_LBUTTONDBLCLK: {
        std::string text = win_get_text(window);
        size_t at = edit_caret_at(window, state, style, text, lparam).offset;
        size_t from = at, to = at;
        // a word ends at a blank or at its line's end
        auto inside = [](char c) { return c != ' ' && c != '\r' && c != '\n'; };
        while (from > 0 && inside(text[from - 1]))
            --from;
        while (to < text.size() && inside(text[to]))
            ++to;
        state->selection_start = from;
        state->selection_end = to;
        win_set_focus(window);
        win_invalidate(window);
        return 0;
    }
    case WIN_EM_GETRECT: {
        int width = 0, height = 0;
        win_get_rect(window, nullptr, nullptr, &width, &height);
        if (auto *box = reinterpret_cast<int32_t *>(lparam)) {
            // several lines are drawn from (2, 2), the way paint_edit lays them out
            bool lines = drawn_in_lines(window, state, style);
            box[0] = lines ? 2 : 1 + state->left_margin;
            box[1] = lines ? 2 : 0;
            box[2] = width - (lines ? 2 : 1 + state->right_margin);
            box[3] = height - (lines ? 2 : 0);
        }
        return 0;
    }
    case WIN_MOUSEMOVE: case WIN_LBUTTONUP: {
        if (win_get_capture() != window)
            return 0;
        const caret_place caret = edit_caret_at(window, state, style, win_get_text(window), lparam);
        state->selection_end = caret.offset;
        state->caret_after = caret.after;
        if (message == WIN_LBUTTONUP)
            win_release_capture();
        win_invalidate(window);
        return 0;
    }
    case WIN_CHAR: {
        if (!writable)
            return 0;
        if (wparam == 8) {
            auto [from, to] = edit_range(state, length);
            if (from == to && from > 0)
                state->selection_start = previous_char(win_is_wide(window) != 0, win_get_text(window), from);
            edit_replace(window, state, "");
            return 0;
        }
        if (wparam == 13 && (style & WIN_ES_MULTILINE)) {
            edit_replace(window, state, "\r\n");
            return 0;
        }
        if (wparam < 0x20 || wparam > 0xFF)
            return 0;
        char c = char(wparam);
        if ((style & WIN_ES_UPPERCASE) && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if ((style & WIN_ES_LOWERCASE) && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        edit_replace(window, state, std::string(1, c));
        return 0;
    }
    case WIN_KEYDOWN: {
        size_t caret = std::min(state->selection_end, length);
        bool after = true;
        switch (wparam) {
        case 0x25: case 0x27: {                                     // left, right
            // the caret passes the character beside it on the screen, whichever way that one's
            // run reads; from the end of a line shown, into the next line of a multi-line edit
            const bool right = wparam == 0x27;
            const std::string text = win_get_text(window);
            const auto [from, to] = caret_line(window, state, style, text, caret);
            const shown_line line = lay_out_line(window, text, from, to, style & WIN_ES_PASSWORD);
            const size_t at = line.boundary({caret, state->caret_after});
            if (right ? at < line.shown.size() : at > 0) {
                const caret_place place = right ? line.right_of(line.shown[at]) : line.left_of(line.shown[at - 1]);
                caret = place.offset;
                after = place.after;
            } else if (style & WIN_ES_MULTILINE) {
                const caret_place place = across_lines(window, state, style, text, from, right);
                caret = place.offset;
                after = place.after;
            }
            break;
        }
        case 0x24: case 0x23: {                                     // home, end
            // A multi-line edit's Home and End keep to the caret's line; with Ctrl, as a
            // single-line edit's, they go to the text's start and end.
            const bool home = wparam == 0x24;
            after = !home;
            if (!(style & WIN_ES_MULTILINE) || (lparam & WIN_KEY_CONTROL_HELD) || (win_key_state(0x11) & 0x8000)) {
                caret = home ? 0 : length;
                break;
            }
            std::string text = win_get_text(window);
            const std::vector<size_t> &starts = line_starts(window, state);
            const size_t line = line_of(starts, caret);
            caret = home ? starts[line] : line_end(text, starts, line);
            break;
        }
        case 0x26: case 0x28: {                                     // up, down
            std::string text = win_get_text(window);
            const std::vector<size_t> &starts = line_starts(window, state);
            size_t line = line_of(starts, caret), column = caret - starts[line];
            if ((wparam == 0x26 && line == 0) || (wparam == 0x28 && line + 1 >= starts.size()))
                return 0;
            line = wparam == 0x26 ? line - 1 : line + 1;
            caret = std::min(starts[line] + column, line_end(text, starts, line));
            break;
        }
        case 0x2E:                                                  // delete
            if (writable) {
                auto [from, to] = edit_range(state, length);
                if (from == to)
                    state->selection_end = next_char(win_is_wide(window) != 0, win_get_text(window), to);
                edit_replace(window, state, "");
            }
            return 0;
        default: return 0;
        }
        // with Shift held the caret carries the selection's far end; its anchor stays
        state->selection_end = caret;
        state->caret_after = after;
        if (!(win_key_state(16) & 0x8000))
            state->selection_start = caret;
        win_invalidate(window);
        return 0;
    }
    case WIN_EM_GETSEL: {
        auto [from, to] = edit_range(state, length);
        if (wparam)
            *reinterpret_cast<int32_t *>(wparam) = int32_t(from);
        if (lparam)
            *reinterpret_cast<int32_t *>(lparam) = int32_t(to);
        return intptr_t(from | to << 16);
    }
    case WIN_EM_SETSEL:
        if (intptr_t(wparam) == -1 || int32_t(wparam) == -1) {
            state->selection_start = state->selection_end;
        } else {
            state->selection_start = std::min(size_t(wparam), length);
            state->selection_end = int32_t(lparam) < 0 ? length : std::min(size_t(lparam), length);
        }
        state->caret_after = true;
        win_invalidate(window);
        return 0;
    case WIN_EM_SCROLLCARET: {
        const std::vector<size_t> &starts = line_starts(window, state);
        int line = int(line_of(starts, std::min(state->selection_end, length)));
        int rows = visible_lines(window, state);
        if (line < state->top)
            state->top = line;
        else if (line >= state->top + rows)
            state->top = line - rows + 1;
        win_invalidate(window);
        return 1;
    }
    case WIN_EM_LINESCROLL: {
        int lines = int(line_starts(window, state).size());
        state->top = std::clamp(state->top + int(lparam), 0, lines - 1);
        win_invalidate(window);
        return 1;
    }
    case WIN_EM_GETFIRSTVISIBLELINE:
        return state->top;
    case WIN_EM_GETLINECOUNT:
        return intptr_t(line_starts(window, state).size());
    case WIN_EM_LINEINDEX: {
        const std::vector<size_t> &starts = line_starts(window, state);
        size_t line = intptr_t(wparam) < 0 ? line_of(starts, std::min(state->selection_end, length)) : size_t(wparam);
        return line < starts.size() ? intptr_t(starts[line]) : -1;
    }
    case WIN_EM_LINEFROMCHAR:
        return intptr_t(line_of(line_starts(window, state),
                                intptr_t(wparam) < 0 ? std::min(state->selection_end, length) : std::min(size_t(wparam), length)));
    case WIN_EM_LINELENGTH: {
        std::string text = win_get_text(window);
        const std::vector<size_t> &starts = line_starts(window, state);
        size_t line = line_of(starts, std::min(size_t(wparam), length));
        return intptr_t(line_end(text, starts, line) - starts[line]);
    }
    case WIN_EM_GETLINE: {
        std::string text = win_get_text(window);
        const std::vector<size_t> &starts = line_starts(window, state);
        if (wparam >= starts.size() || !lparam)
            return 0;
        auto *buffer = reinterpret_cast<char *>(lparam);
        uint16_t size = 0;
        std::memcpy(&size, buffer, sizeof size);
        size_t count = std::min(line_end(text, starts, wparam) - starts[wparam], size_t(size));
        std::memcpy(buffer, text.data() + starts[wparam], count);
        return intptr_t(count);
    }
    case WIN_EM_SETWORDBREAKPROC:
        state->word_break = reinterpret_cast<win_word_break_proc>(lparam);
        win_invalidate(window);
        return 0;
    case WIN_EM_GETMODIFY:
        return state->modified ? 1 : 0;
    case WIN_EM_SETMODIFY:
        state->modified = wparam != 0;
        return 0;
    case WIN_EM_REPLACESEL:
        edit_replace(window, state, lparam ? reinterpret_cast<const char *>(lparam) : "");
        return 0;
    case WIN_EM_LIMITTEXT:
        state->limit = wparam;
        return 0;
    case WIN_EM_SETMARGINS:
        if (wparam & WIN_EC_LEFTMARGIN)
            state->left_margin = int(lparam & 0xFFFF);
        if (wparam & WIN_EC_RIGHTMARGIN)
            state->right_margin = int((lparam >> 16) & 0xFFFF);
        win_invalidate(window);
        return 0;
    case WIN_EM_GETMARGINS:
        return intptr_t((uint32_t(state->right_margin) << 16) | uint32_t(state->left_margin));
    case WIN_EM_GETLIMITTEXT:
        return intptr_t(state->limit);
    case WIN_EM_SETREADONLY:
        win_set_style(window, wparam ? style | WIN_ES_READONLY : style & ~uint32_t(WIN_ES_READONLY));
        return 1;
    case WIN_COPY:
        edit_copy(window, state);
        return 0;
    case WIN_CUT: case WIN_CLEAR:
        if (writable) {
            if (message == WIN_CUT)
                edit_copy(window, state);
            edit_replace(window, state, "");
        }
        return 0;
    case WIN_PASTE: {
        size_t size = 0;
        if (!writable || !win_clipboard_open())
            return 0;
        const char *data = static_cast<const char *>(win_clipboard_get(WIN_CF_TEXT, &size));
        std::string pasted = data ? std::string(data, strnlen(data, size)) : std::string();
        win_clipboard_close();
        if (!pasted.empty())
            edit_replace(window, state, pasted);
        return 0;
    }
    default:
        return 0;
    }
}

// ---- Combo boxes -------------------------------------------------------------------------

bool has_edit(win_window *window)
{
    return (win_get_style(window) & 0x3) == WIN_CBS_DROPDOWN;
}

int field_height_of(control_state *state)
{
    return state->field_height > 0 ? state->field_height : item_height(state) + 6;
}

void paint_combo(win_window *window, control_state *state)
{
    win_validate(window);
    win_dc *dc = win_get_dc(window);
    if (!dc)
        return;
    int width = win_dc_width(dc), field = field_height_of(state), row = item_height(state);
    frame(dc, 0, 0, width, field, WIN_COLOUR_WINDOW);
    // the drop button at the right end of the field
    frame(dc, width - WIN_SCROLL_THICKNESS, 0, width, field, WIN_COLOUR_FACE);
    arrow(dc, width - WIN_SCROLL_THICKNESS / 2, field / 2, pointing::down,
          win_is_enabled(window) ? WIN_COLOUR_TEXT : WIN_COLOUR_GREY_TEXT);
    if (!has_edit(window) && state->current >= 0 && state->current < int(state->items.size())) {
        std::vector<uint32_t> codes = text_codes(window, state->items[size_t(state->current)]);
        draw_text(dc, font_of(state), codes, 3, 0, field, WIN_COLOUR_TEXT);
    }
    if (state->dropped) {
        int bottom = std::min(win_dc_height(dc), field + 2 + int(state->items.size()) * row);
        frame(dc, 0, field, width, std::max(bottom, field + row + 2), WIN_COLOUR_WINDOW);
        for (size_t i = 0; i < state->items.size(); ++i) {
            int top = field + 1 + int(i) * row;
            if (top + row > win_dc_height(dc))
                break;
            bool chosen = int(i) == state->current;
            if (chosen) {
                win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
                win_dc_set_brush_solid(dc, WIN_COLOUR_HIGHLIGHT);
                win_dc_rectangle(dc, 1, top, width - 1, top + row + 1);
            }
            std::vector<uint32_t> codes = text_codes(window, state->items[i]);
            draw_text(dc, font_of(state), codes, 3, top, row, chosen ? WIN_COLOUR_HIGHLIGHT_TEXT : WIN_COLOUR_TEXT);
        }
    }
    win_release_dc(window, dc);
}

int find_item(const control_state *state, intptr_t after, const char *text, bool exact)
{
    int count = int(state->items.size());
    size_t length = std::strlen(text);
    for (int step = 1; step <= count; ++step) {
        int i = int((after + step) % count + count) % count;
        const std::string &item = state->items[size_t(i)];
        bool match = exact ? item.size() == length && strncasecmp(item.c_str(), text, length) == 0
                           : item.size() >= length && strncasecmp(item.c_str(), text, length) == 0;
        if (match)
            return i;
    }
    return WIN_CB_ERR;
}

// The edit child shows the selected item's text (the toolkit's own change, no EDITCHANGE).
void show_selection(control_state *state)
{
    if (state->edit && state->current >= 0 && state->current < int(state->items.size()))
        win_set_text(state->edit, state->items[size_t(state->current)].c_str());
    if (state->edit)
        win_invalidate(state->edit);
}

// The box's window is as high as its field while the list is closed, and reaches over the list
// the owner sized it for while open: what lies under a closed list is seen and pointed at.
void fit_to_list(win_window *window, control_state *state)
{
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(window, &x, &y, &width, &height);
    const int field = field_height_of(state), wanted = state->dropped ? std::max(state->dropped_height, field) : field;
    if (height == wanted)
        return;
    state->reshaping = true;
    win_move(window, x, y, width, wanted);
    state->reshaping = false;
}

void open_list(win_window *window, control_state *state, bool open)
{
    if (state->dropped == open)
        return;
    if (open)
        notify_command(window, WIN_CBN_DROPDOWN);
    // The open list lies over the controls below the box: it comes above them, so that it is
    // painted over them and a click on it is the box's, not theirs. Closed, the box goes back to
    // its place, which is also its place in the tab order.
    if (open) {
        state->below = nullptr;
        if (win_window *parent = win_parent(window))
            for (win_window *child = win_first_child(parent); child && child != window; child = win_next_sibling(child))
                state->below = child;
        win_set_z_order(window, 0);
    } else {
        win_place_above(window, state->below);
    }
    state->dropped = open;
    fit_to_list(window, state);
    win_invalidate(window);
    // The closed box paints its field only: what lay under the list it showed (its parent and
    // the controls beside it) is painted again, or the list would stay on the screen. The
    // parent is painted whole, with every control it holds: a parent whose views erase their
    // background whole on any exposure would otherwise show only the controls under the list.
    if (!open)
        if (win_window *parent = win_parent(window))
            win_invalidate_rect(parent, 0, 0, 32767, 32767, WIN_INVALIDATE_ERASE | WIN_INVALIDATE_CHILDREN);
    if (!open)
        notify_command(window, WIN_CBN_CLOSEUP);
}

void user_choose(win_window *window, control_state *state, int index)
{
    if (index < 0 || index >= int(state->items.size()) || index == state->current)
        return;
    state->current = index;
    show_selection(state);
    win_invalidate(window);
    notify_command(window, WIN_CBN_SELCHANGE);
}

intptr_t combo_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (asks_for_context_menu(message))
        return win_default_proc(window, message, wparam, lparam);
    control_state *state = state_of(window);
    if (message == WIN_CREATE) {
        bool handled;
        intptr_t created = common_message(window, state, message, wparam, lparam, &handled);
        state = state_of(window);
        if (state)
            win_get_rect(window, nullptr, nullptr, nullptr, &state->dropped_height);
        if (state && has_edit(window)) {
            int width = 0;
            win_get_rect(window, nullptr, nullptr, &width, nullptr);
            // the field of a wide box is wide too
            auto *make = win_is_wide(window) ? win_create_wide : win_create;
            state->edit = make("edit", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_ES_AUTOHSCROLL, 1, 1,
                               std::max(1, width - WIN_SCROLL_THICKNESS - 2), std::max(1, field_height_of(state) - 2),
                               window);
        }
        if (state)
            fit_to_list(window, state);
        return created;
    }
    bool handled;
    intptr_t result = common_message(window, state, message, wparam, lparam, &handled);
    // the field's height follows the font unless it was set
    if (message == WIN_SETFONT && state)
        fit_to_list(window, state);
    if (handled || !state)
        return result;
    int count = int(state->items.size());
    auto valid = [&](intptr_t index) { return index >= 0 && index < count; };
    switch (message) {
    case WIN_PAINT:
        paint_combo(window, state);
        return 0;
    case WIN_SIZE:
        if (state->edit)
            win_move(state->edit, 1, 1, std::max(1, int(lparam & 0xFFFF) - WIN_SCROLL_THICKNESS - 2),
                     std::max(1, field_height_of(state) - 2));
        if (!state->reshaping) {
            state->dropped_height = int((lparam >> 16) & 0xFFFF);
            fit_to_list(window, state);
        }
        return 0;
    case WIN_SETFOCUS:
        state->focused = true;
        win_invalidate(window);
        // a box with a field hands the focus on to it, where the user types
        if (state->edit)
            win_set_focus(state->edit);
        return 0;
    case WIN_KILLFOCUS:
        if (state->edit && reinterpret_cast<win_window *>(wparam) == state->edit)
            return 0;
        state->focused = false;
        open_list(window, state, false);
        return 0;
    case WIN_CHAR:
        // what the box itself is sent to type goes into its field
        if (state->edit)
            win_send(state->edit, message, wparam, lparam);
        return 0;
    case WIN_COMMAND:
        // the edit child's change is the user's edit of the field
        if (state->edit && reinterpret_cast<win_window *>(lparam) == state->edit && (wparam >> 16) == WIN_EN_CHANGE)
            notify_command(window, WIN_CBN_EDITCHANGE);
        return 0;
    case WIN_LBUTTONDOWN: case WIN_LBUTTONDBLCLK: {
        if (!win_is_enabled(window))
            return 0;
        int y = int16_t((lparam >> 16) & 0xFFFF), field = field_height_of(state);
        if (state->dropped && y > field) {
            user_choose(window, state, (y - field - 1) / item_height(state));
            open_list(window, state, false);
        } else if (y <= field) {
            open_list(window, state, !state->dropped);
        }
        return 0;
    }
    case WIN_KEYDOWN:
        if (!win_is_enabled(window))
            return 0;
        switch (wparam) {
        case 115:   // F4
            open_list(window, state, !state->dropped);
            return 0;
        case 13: case 27:
            open_list(window, state, false);
            return 0;
        case 38: case 40:
            if (!state->dropped && state->extended_ui && wparam == 40) {
                open_list(window, state, true);
                return 0;
            }
            user_choose(window, state, std::clamp(state->current + (wparam == 40 ? 1 : -1), 0, count - 1));
            return 0;
        case 36: user_choose(window, state, 0); return 0;
        case 35: user_choose(window, state, count - 1); return 0;
        default: return 0;
        }
    case WIN_CB_ADDSTRING: case WIN_CB_INSERTSTRING: {
        intptr_t at = message == WIN_CB_ADDSTRING || intptr_t(wparam) < 0 ? count : intptr_t(wparam);
        if (at > count)
            return WIN_CB_ERR;
        state->items.insert(state->items.begin() + at, lparam ? reinterpret_cast<const char *>(lparam) : "");
        if (state->current >= at)
            ++state->current;
        win_invalidate(window);
        return at;
    }
    case WIN_CB_DELETESTRING:
        if (!valid(intptr_t(wparam)))
            return WIN_CB_ERR;
        state->items.erase(state->items.begin() + intptr_t(wparam));
        if (state->current == int(wparam))
            state->current = -1;
        else if (state->current > int(wparam))
            --state->current;
        win_invalidate(window);
        return count - 1;
    case WIN_CB_RESETCONTENT:
        state->items.clear();
        state->current = -1;
        win_invalidate(window);
        return 0;
    case WIN_CB_GETCOUNT:
        return count;
    case WIN_CB_GETCURSEL:
        return state->current;
    case WIN_CB_SETCURSEL:
        state->current = valid(intptr_t(wparam)) ? int(wparam) : -1;
        if (state->current >= 0)
            show_selection(state);
        else if (state->edit)
            win_set_text(state->edit, "");
        win_invalidate(window);
        return state->current;
    case WIN_CB_GETLBTEXT:
        if (!valid(intptr_t(wparam)))
            return WIN_CB_ERR;
        std::strcpy(reinterpret_cast<char *>(lparam), state->items[wparam].c_str());
        return intptr_t(state->items[wparam].size());
    case WIN_CB_GETLBTEXTLEN:
        return valid(intptr_t(wparam)) ? intptr_t(state->items[wparam].size()) : intptr_t(WIN_CB_ERR);
    case WIN_CB_FINDSTRING: case WIN_CB_FINDSTRINGEXACT:
        return count == 0 || !lparam ? intptr_t(WIN_CB_ERR)
                                     : find_item(state, intptr_t(wparam) < 0 ? -1 : intptr_t(wparam),
                                                 reinterpret_cast<const char *>(lparam),
                                                 message == WIN_CB_FINDSTRINGEXACT);
    case WIN_CB_SHOWDROPDOWN:
        open_list(window, state, wparam != 0);
        return 1;
    case WIN_CB_GETDROPPEDSTATE:
        return state->dropped ? 1 : 0;
    case WIN_CB_SETEXTENDEDUI:
        state->extended_ui = wparam != 0;
        return 0;
    case WIN_CB_GETITEMHEIGHT:
        return intptr_t(wparam) == -1 ? field_height_of(state) : item_height(state);
    case WIN_CB_SETITEMHEIGHT:
        if (intptr_t(wparam) == -1) {
            state->field_height = int(lparam);
            fit_to_list(window, state);
        }
        return 0;
    case WIN_CB_SETEDITSEL:
        if (state->edit)
            win_send(state->edit, WIN_EM_SETSEL, uintptr_t(lparam & 0xFFFF), (lparam >> 16) & 0xFFFF);
        return 1;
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
        win_register_class("listbox", listbox_proc);
        win_register_class("edit", edit_proc);
        win_register_class("combobox", combo_proc);
    });
    return 0;
}
