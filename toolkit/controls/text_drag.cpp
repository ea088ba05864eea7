// Text dragged between fields: a press on a field's selected text arms a drag, the field
// offers its selection in the toolkit's text format, a field the text is dragged over shows a
// two-pixel insertion mark at the character boundary under the pointer, and the drop inserts
// the text there; a move then takes the text out of the field it came from.
//
// Entry points: uifizDragHitTest, uifizDropCaret, uifizDropTarget, uiddzCaptureMouse,
// uifizDragCursor, uifizDragEvent, uifizDrawnDragEvent.
//
// A field the toolkit draws itself only takes text: its mark is drawn in its parent, clipped
// to the field, at the boundaries where its text is painted.
//
// The dragged range is kept in character positions of the source field. When the drop lands
// in the source field before that range, the range moves right by the inserted length, so that
// the deletion that ends a move takes out the original and not the copy.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "drag_drop_internal.h"
#include "text_field_internal.h"

using fld::field_data;

namespace fld {

// The mark a field shows while text is dragged over it.
struct drop_mark {
    std::vector<int16_t> boundaries;   // x of each character boundary, in the control
    int index = -1;                    // the boundary the mark stands at (-1: not drawn)
    int16_t height = 20;
    int16_t y = 0;                     // the mark's top (a drawn field's text rectangle)
};

}  // namespace fld

namespace {

// The x of every character boundary of the control's text, where the control draws it.
std::vector<int16_t> boundaries_of(win_window *control)
{
    std::string text = win_get_text(control);
    auto *font = reinterpret_cast<win_font *>(win_send(control, WIN_GETFONT, 0, 0));
    int margin = int(win_send(control, WIN_EM_GETMARGINS, 0, 0) & 0xFFFF);
    uint32_t style = win_get_style(control);
    std::vector<uint32_t> codes;
    for (char c : text)
        codes.push_back(uint8_t(c));
    auto width = [&](size_t n) { return font && n ? win_font_extent(font, codes.data(), n) : 0; };
    int x0 = 1 + margin;
    int x = 0, y = 0, w = 0, h = 0;
    win_get_rect(control, &x, &y, &w, &h);
    if (style & WIN_ES_RIGHT) {
        int right_margin = int(uint32_t(win_send(control, WIN_EM_GETMARGINS, 0, 0)) >> 16);
        x0 = w - 1 - right_margin - width(codes.size());
    } else if (style & WIN_ES_CENTER) {
        x0 = (w - width(codes.size())) / 2;
    }
    std::vector<int16_t> out;
    for (size_t i = 0; i <= codes.size(); ++i)
        out.push_back(int16_t(x0 + width(i)));
    return out;
}

// The boundary nearest to x.
int boundary_at(const std::vector<int16_t> &b, int x)
{
    int best = 0;
    for (size_t i = 0; i < b.size(); ++i)
        if (std::abs(b[i] - x) < std::abs(b[size_t(best)] - x))
            best = int(i);
    return best;
}

std::pair<int32_t, int32_t> selection_of(win_window *control)
{
    int32_t start = 0, end = 0;
    win_send(control, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
    return {std::min(start, end), std::max(start, end)};
}

int16_t line_height(ut_context *context, ui_view *view)
{
    ui_font_metrics metrics{};
    metrics.mask = 0x40;
    if (view->font && uifngm(context, static_cast<ui_font *>(view->font), &metrics) == 0 && metrics.line_spacing > 0)
        return int16_t(metrics.line_spacing);
    return 20;
}

// Draws the mark at its boundary; drawn again at the same place it is gone (not-xor).
void draw_mark(ut_context *context, ui_view *view, const fld::drop_mark &mark)
{
    if (mark.index < 0 || size_t(mark.index) >= mark.boundaries.size())
        return;
    if (uivwdb(context, view) != 0)
        return;
    ui_gc_attrs gc{};
    gc.mask = UIGCA_FOREGROUND | UIGCA_MODE | UIGCA_LINE_WIDTH;
    gc.foreground = uiwsfc(context, 0, 0, 0);
    gc.mode = 64;
    gc.line_width = 2;
    uigrs(context, &gc);
    int16_t x = mark.boundaries[size_t(mark.index)];
    ui_point line[2] = {{x, 0}, {x, mark.height}};
    uiopln(context, line, 2);
    uivwde(context);
}

void end_mark(ut_context *context, ui_view *view, field_data *data)
{
    if (!data->mark)
        return;
    draw_mark(context, view, *data->mark);
    delete data->mark;
    data->mark = nullptr;
}

// Moves the mark to the boundary under x, building it first when needed.
void follow(ut_context *context, ui_view *view, field_data *data, int x)
{
    if (!view->system)
        return;
    if (!data->mark) {
        data->mark = new (std::nothrow) fld::drop_mark;
        if (!data->mark)
            return;   // no mark; the drag goes on
        data->mark->boundaries = boundaries_of(view->system);
        data->mark->height = line_height(context, view);
        win_send(view->system, WIN_PAINT, 0, 0);
    }
    int at = boundary_at(data->mark->boundaries, x);
    if (at == data->mark->index)
        return;
    draw_mark(context, view, *data->mark);
    data->mark->index = at;
    draw_mark(context, view, *data->mark);
}

void replace(ut_context *context, ui_view *view, int32_t start, int32_t end, const std::string &text)
{
    ui_string s{const_cast<char *>(text.c_str()), int32_t(text.size()), 0};
    uifire(context, view, start, end, &s);
}

void select(ut_context *context, ui_view *view, int32_t start, int32_t end)
{
    ui_field_attrs range{};
    range.mask = UIFIA_SELECTION;
    range.fselect = start;
    range.lselect = end;
    uifis(context, view, &range);
}

}  // namespace

bool ctl::drag_may_start(win_window *window)
{
    bool held =
        (win_key_state(WIN_VK_LEFT_BUTTON) | win_key_state(WIN_VK_RIGHT_BUTTON) | win_key_state(WIN_VK_SHIFT)) & 0x8000;
    return !held && win_get_focus() == window;
}

extern "C" {

int uifizDragHitTest(ut_context *, ui_view *view, int x)
{
    if (!view || !view->system)
        return 0;
    auto [start, end] = selection_of(view->system);
    if (start == end)
        return 0;
    std::vector<int16_t> b = boundaries_of(view->system);
    if (size_t(end) >= b.size())
        return 0;
    return x >= b[size_t(start)] && x <= b[size_t(end)] ? 1 : 0;
}

int uifizDropCaret(ut_context *context, ui_view *view, int x)
{
    auto *data = view ? static_cast<field_data *>(view->instance) : nullptr;
    if (!data)
        return 1;
    follow(context, view, data, x);
    return 0;
}

int uifizDropTarget(ut_context *context, ui_view *view, ui_dd_target **target)
{
    *target = nullptr;
    auto *data = static_cast<field_data *>(view->instance);
    // a display-only or read-only field takes no text
    if (view->mode == 1 || !data || !(data->flags & fld::FI_EDITABLE))
        return 0;
    uint32_t text = dd::text_format(context);
    *target = uiddzct_CreateTarget(context, view, &text, 1, 0);
    return *target ? 0 : 1;
}

int uiddzCaptureMouse(ut_context *context, ui_view *view, win_window *window, uint32_t message, uintptr_t wparam,
                      intptr_t lparam, win_proc procedure)
{
    switch (message) {
    case WIN_LBUTTONDOWN: case WIN_RBUTTONDOWN: {
        int hit = uifizDragHitTest(context, view, int16_t(lparam & 0xFFFF));
        if (hit)
            win_set_capture(window);
        return uiddzwp_WndProc(context, view, window, message, wparam, lparam, hit, procedure);
    }
    case WIN_MOUSEMOVE: case WIN_LBUTTONUP: case WIN_RBUTTONUP:
        return uiddzwp_WndProc(context, view, window, message, wparam, lparam, 1, procedure);
    default:
        return 666;
    }
}

int uifizDragCursor(ut_context *context, ui_view *view, win_window *window)
{
    if (!ctl::drag_may_start(window))
        return 1;
    int x = 0, y = 0;
    win_get_cursor_pos(&x, &y);
    win_screen_to_client(window, &x, &y);
    if (!uifizDragHitTest(context, view, x))
        return 1;
    win_set_cursor(win_system_cursor(WIN_CURSOR_ARROW));
    return 0;
}

int uifizDragEvent(ut_context *context, ui_view *view, ui_event *event)
{
    auto *data = static_cast<field_data *>(view->instance);
    if (!data || !view->system)
        return 1;
    uint32_t text = dd::text_format(context);
    auto *source = reinterpret_cast<ui_dd_source *>(event->word[2]);
    auto *target = reinterpret_cast<ui_dd_target *>(event->word[2]);
    switch (uint32_t(event->word[0])) {
    case UIEV_DD_BEGIN: {
        int x = int16_t(event->word[3]);
        if (!uifizDragHitTest(context, view, x))
            return 0;
        ui_dd_source_desc d{};
        d.mask = 0x2 | 0x4 | 0x8 | 0x100;
        d.format_count = 1;
        d.formats = &text;
        d.effects = (data->flags & fld::FI_EDITABLE) && view->mode != 1 ? 3 : 1;
        d.feedback = 1;
        ui_dd_source *made = nullptr;
        if (uiddsc(context, view, &d, &made) != 0)
            return 0;
        auto [start, end] = selection_of(view->system);
        uiddzSetDraggedRange(context, view, start, end);
        event->word[2] = reinterpret_cast<uintptr_t>(made);
        return 0;
    }
    case UIEV_DD_ENDED: {
        int32_t start = 0, end = 0;
        ui_view *dragged = uiddzDraggedRange(context, &start, &end);
        if (dragged == view && event->word[4] == 0 && event->word[3] == DROPEFFECT_MOVE) {
            auto [from, to] = selection_of(view->system);
            replace(context, view, start, end, "");
            if (from != start || to != end) {
                int32_t shift = from > start ? end - start : 0;
                select(context, view, from - shift, to - shift);
            }
        }
        uiddsd(context, source);
        uiddzSetDraggedRange(context, nullptr, 0, 0);
        return 0;
    }
    case UIEV_DD_REGISTER: {
        ui_dd_target *made = nullptr;
        return uifizDropTarget(context, view, &made);
    }
    case UIEV_DD_UNREGISTER:
        end_mark(context, view, data);
        while (view->dnd && !view->dnd->targets.empty())
            uiddtd(context, view->dnd->targets.back());
        return 0;
    case UIEV_DD_ENTER: case UIEV_DD_OVER:
        if (event->word[9])
            follow(context, view, data, int16_t(event->word[7]));
        return 0;
    case UIEV_DD_LEAVE:
        end_mark(context, view, data);
        return 0;
    case UIEV_DD_DROP: {
        int32_t start = 0, end = 0;
        ui_view *dragged = uiddzDraggedRange(context, &start, &end);
        int x = int16_t(event->word[7]);
        if (dragged == view && uifizDragHitTest(context, view, x)) {
            event->word[9] = 3;   // onto its own selection: nothing to do
            return 0;
        }
        if (!data->mark)
            follow(context, view, data, x);
        data->drop_index = data->mark ? data->mark->index : int32_t(std::strlen(win_get_text(view->system)));
        if (dragged == view && data->drop_index < end) {
            int32_t length = end - start;
            uiddzSetDraggedRange(context, view, end, end + length);
        }
        uiddtrq(context, target, &text, 1, uint32_t(event->word[3]), 0, 0);
        return 0;
    }
    case UIEV_DD_PREPARE: {
        auto *formats = reinterpret_cast<const uint32_t *>(event->word[3]);
        if (!formats || formats[0] != text)
            return 0;
        auto [start, end] = selection_of(view->system);
        return uiddtrp(context, source, text, 1, 0, uint32_t(end - start + 1));
    }
    case UIEV_DD_RENDER: {
        if (uint32_t(event->word[3]) != text)
            return 0;
        auto [start, end] = selection_of(view->system);
        std::string all = win_get_text(view->system);
        std::string chosen = all.substr(size_t(start), size_t(end - start));
        return uiddtrs(context, source, chosen.c_str(), uint32_t(chosen.size() + 1));
    }
    case UIEV_DD_DATA: {
        if (uint32_t(event->word[3]) != text) {
            event->word[8] = 1;
            return 0;
        }
        std::string bytes(event->word[5], '\0');
        if (uiddtrf(context, target, bytes.data(), uint32_t(bytes.size())) != 0) {
            event->word[8] = 1;
            return 0;
        }
        bytes.resize(std::strlen(bytes.c_str()));
        end_mark(context, view, data);
        int32_t at = data->drop_index;
        replace(context, view, at, at, bytes);
        if (event->word[4] == DROPEFFECT_MOVE) {
            // the focus comes in after this: it shows the selection the field keeps
            data->selection_start = at;
            data->selection_end = at + int32_t(bytes.size());
            uifst(context, view);
            select(context, view, at, at + int32_t(bytes.size()));
            if (view->window)
                uiwnra(context, view->window);
        }
        event->word[8] = 0;
        return 0;
    }
    default:
        return 1;
    }
}

}  // extern "C"

namespace {

// The boundaries of a drawn field's text, where it is painted (view coordinates).
std::vector<int16_t> drawn_boundaries(ut_context *context, ui_view *view, field_data *data)
{
    size_t shown = 0;
    int start = uifizDrawnTextStart(context, view, data, &shown);
    ui_font *font = ctl::font_of(context, view);
    std::vector<uint32_t> codes;
    for (int32_t i = 0; data->stored && i < data->stored_bytes; ++i)
        codes.push_back(uint8_t(data->stored[i]));
    std::vector<int16_t> out;
    for (size_t i = 0; i <= shown; ++i)
        out.push_back(int16_t(start + (font && font->native && i ? win_font_extent(font->native, codes.data(), i) : 0)));
    return out;
}

// Draws a drawn field's mark in its parent, clipped to the field (not-xor: drawn twice it is gone).
void draw_drawn_mark(ut_context *context, ui_view *view, const fld::drop_mark &mark)
{
    if (mark.index < 0 || size_t(mark.index) >= mark.boundaries.size() || !view->parent)
        return;
    if (uivwdb(context, view->parent) != 0)
        return;
    ui_gc_attrs gc{};
    gc.mask = UIGCA_CLIP | UIGCA_FOREGROUND | UIGCA_MODE | UIGCA_LINE_WIDTH;
    gc.clip_x = view->x;
    gc.clip_y = view->y;
    gc.clip_width = view->width;
    gc.clip_height = view->height;
    gc.foreground = uiwsfc(context, 0, 0, 0);
    gc.mode = 64;
    gc.line_width = 2;
    uigrs(context, &gc);
    int16_t x = int16_t(view->x + mark.boundaries[size_t(mark.index)]);
    ui_point line[2] = {{x, int16_t(view->y + mark.y)}, {x, int16_t(view->y + mark.y + mark.height)}};
    uiopln(context, line, 2);
    uivwde(context);
}

void end_drawn_mark(ut_context *context, ui_view *view, field_data *data)
{
    if (!data->mark)
        return;
    draw_drawn_mark(context, view, *data->mark);
    delete data->mark;
    data->mark = nullptr;
}

void follow_drawn(ut_context *context, ui_view *view, field_data *data, int x)
{
    if (!data->mark) {
        data->mark = new (std::nothrow) fld::drop_mark;
        if (!data->mark)
            return;   // no mark; the drag goes on
        data->mark->boundaries = drawn_boundaries(context, view, data);
        data->mark->height = line_height(context, view);
        data->mark->y = data->text_rect[1];
        data->mark->height = int16_t(std::min<int>(data->mark->height, data->text_rect[3] - data->text_rect[1]));
    }
    int at = boundary_at(data->mark->boundaries, x);
    if (at == data->mark->index)
        return;
    draw_drawn_mark(context, view, *data->mark);
    data->mark->index = at;
    draw_drawn_mark(context, view, *data->mark);
}

}  // namespace

int uifizDrawnDragEvent(ut_context *context, ui_view *view, ui_event *event)
{
    auto *data = static_cast<field_data *>(view->instance);
    if (!data)
        return 1;
    // laid over by the shared control, the field takes the drop as a windowed one does
    if (view->system)
        return uint32_t(event->word[0]) == UIEV_DD_BEGIN ? 0 : uifizDragEvent(context, view, event);
    uint32_t text = dd::text_format(context);
    auto *target = reinterpret_cast<ui_dd_target *>(event->word[2]);
    switch (uint32_t(event->word[0])) {
    case UIEV_DD_REGISTER: {
        ui_dd_target *made = nullptr;
        return uifizDropTarget(context, view, &made);
    }
    case UIEV_DD_UNREGISTER:
        end_drawn_mark(context, view, data);
        while (view->dnd && !view->dnd->targets.empty())
            uiddtd(context, view->dnd->targets.back());
        return 0;
    case UIEV_DD_ENTER: case UIEV_DD_OVER:
        if (event->word[9])
            follow_drawn(context, view, data, int16_t(event->word[7]));
        return 0;
    case UIEV_DD_LEAVE:
        end_drawn_mark(context, view, data);
        return 0;
    case UIEV_DD_DROP: {
        int x = int16_t(event->word[7]);
        if (!data->mark)
            follow_drawn(context, view, data, x);
        data->drop_index = data->mark && data->mark->index >= 0 ? data->mark->index : data->stored_bytes;
        uiddtrq(context, target, &text, 1, uint32_t(event->word[3]), 0, 0);
        return 0;
    }
    case UIEV_DD_DATA: {
        if (uint32_t(event->word[3]) != text) {
            event->word[8] = 1;
            return 0;
        }
        std::string bytes(event->word[5] + 1, '\0');
        if (uiddtrf(context, target, bytes.data(), uint32_t(event->word[5])) != 0) {
            event->word[8] = 1;
            return 0;
        }
        bytes.resize(std::strlen(bytes.c_str()));
        end_drawn_mark(context, view, data);
        int32_t at = data->drop_index;
        replace(context, view, at, at, bytes);
        if (event->word[4] == DROPEFFECT_MOVE) {
            uifst(context, view);
            select(context, view, at, at + int32_t(bytes.size()));
            if (view->window)
                uiwnra(context, view->window);
        }
        event->word[8] = 0;
        return 0;
    }
    default:
        return 1;
    }
}

void uifizFreeDropMark(field_data *data)
{
    delete data->mark;
    data->mark = nullptr;
}
