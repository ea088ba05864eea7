// Rendered text fields: fields the toolkit paints itself, so that a form of hundreds of fields
// holds a few "edit" controls instead of hundreds. Each window keeps a list of shared edit
// pairs, one per combination of the styles a control cannot change (border, case folding,
// alignment, reading order, secure); the fields of one combination share its pair.
//
// A rendered field is in one of two states:
//   drawn     the rendered-field class record, no system window (VW_WINDOWLESS), its text and
//             selection in the field data; the parent's paint draws it (uifizDrawField);
//   attached  the field class record with the pair's editing control as its window, laid over
//             the field and holding its text; it edits as a windowed field does.
// Focus in attaches (uifizAttachSharedEdit), focus out detaches (uifizDetachSharedEdit), and
// destruction in the attached state detaches first, so that no control is left naming a freed
// view. A control handed back (FI_HANDED_BACK) types nothing until a field takes it again.
//
// Entry points (the field family's own): uifizCreateEdit, uifizDestroyEdit, uifizPlaceEdit,
// uifizAttachSharedEdit, uifizDetachSharedEdit, uifizDrawField, uifizDrawText, uifizFieldColors,
// uifizInsetBorder, uifizClickTrack, uifizMarkClick, uifizRefresh, uifizRenderedEvent.
#include "text_field_internal.h"
#include "kolvane_drag.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win_dc.h"
#include "win_font.h"

using fld::field_data;
using namespace fld;

namespace {

constexpr int32_t kLongest = 32768;

field_data *data_of(ui_view *view)
{
    return view ? static_cast<field_data *>(view->instance) : nullptr;
}

// The edit control's own procedure, which the shared controls' subclass hands messages on to.
win_proc system_edit_proc()
{
    win_proc procedure = nullptr;
    win_class_info("edit", &procedure);
    return procedure;
}

// Where a window's shared controls live while no field holds them.
win_window *client_window(const ui_view *view)
{
    return view->window ? view->window->system : nullptr;
}

// The system window the field is drawn in, and the offset of the parent view's contents in it.
win_window *parent_window(const ui_view *view, int *dx, int *dy)
{
    *dx = view->parent ? view->parent->origin_x : 0;
    *dy = view->parent ? view->parent->origin_y : 0;
    return view->parent && view->parent->system ? view->parent->system : client_window(view);
}

// The border a pair is made for: none, or the border style of a bordered view.
int32_t border_of(const ui_view *view)
{
    return (view->flags & VW_BORDERED) ? 1 + view->border_style : 0;
}

int32_t secure_of(const field_data *data)
{
    return (data->flags & FI_SECURE) ? 1 : 0;
}

uint32_t pair_style(ut_context *context, const ui_view *view, const field_data *data)
{
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_STYLE_CLIPCHILDREN | WIN_ES_AUTOHSCROLL;
    if (view->flags & VW_BORDERED)
        style |= WIN_STYLE_BORDER;
    if (data->casefold == 1)
        style |= WIN_ES_UPPERCASE;
    if (data->casefold == 2)
        style |= WIN_ES_LOWERCASE;
    if (data->flags & FI_SECURE)
        style |= WIN_ES_PASSWORD;
    else
        style |= alignment_style(context, view, data->alignment);
    return style;
}

void unlink_pair(ui_window *window, ui_edit_pair *pair)
{
    (pair->previous ? pair->previous->next : window->edit_pairs_first) = pair->next;
    (pair->next ? pair->next->previous : window->edit_pairs_last) = pair->previous;
}

void destroy_controls(win_window *editing, win_window *measuring)
{
    for (win_window *control : {editing, measuring})
        if (control && win_is_window(control)) {
            uizutvs_ViewSetProp(control, nullptr);
            win_destroy(control);
        }
}

void field_box(const ui_view *view, int16_t box[4])
{
    box[0] = view->x;
    box[1] = view->y;
    box[2] = int16_t(view->x + view->width);
    box[3] = int16_t(view->y + view->height);
}

// The field's limit in the control's bytes: a character of a multi-byte set may take up to four.
uintptr_t limit_bytes(ut_context *context, const field_data *data)
{
    int32_t width = uitxms(context, 0);
    return uintptr_t(width > 1 ? std::min(data->maximum * width, kLongest) : data->maximum);
}

// The drawn state: the rendered-field record and no system window.
void become_drawn(ui_view *view, field_data *data)
{
    view->view_class = rendered_class();
    view->system = nullptr;
    view->saved_proc = nullptr;
    view->flags |= VW_WINDOWLESS;
    data->flags |= FI_HANDED_BACK;
    if (view->parent)
        view->parent->flags |= VW_CHILD_REGION_STALE;
}

// The codes the stand-in system's controls draw: the characters of the text's bytes in the
// session's set, an asterisk each for a secure field.
std::vector<uint32_t> codes_of(const field_data *data)
{
    std::vector<uint32_t> codes;
    for (int32_t i = 0; data->stored && i < data->stored_bytes; ++i)
        codes.push_back((data->flags & FI_SECURE) ? uint32_t('*') : win_narrow_code(uint8_t(data->stored[i])));
    return codes;
}

int drawing_alignment(ut_context *context, const ui_view *view, const field_data *data)
{
    bool rtl_capable = gui::application(context)->rtl_flags & 0x1;
    bool rtl = view->reading_order == 2;
    if ((data->flags & FI_SECURE) && !(rtl_capable && data->alignment != 0))
        return 1;
    switch (data->alignment) {
    case 0: return 0;
    case 2: return 2;
    case 3: return rtl ? 2 : 1;
    case 4: return rtl ? 1 : 2;
    default: return 1;
    }
}

void fill(win_dc *dc, int left, int top, int right, int bottom, uint32_t colour)
{
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, colour);
    win_dc_rectangle(dc, left, top, right + 1, bottom + 1);
}

// Paints the text of a drawn field into a device context whose pixels are the parent window's.
void paint_text(ut_context *context, ui_view *view, field_data *data, win_dc *dc, int dx, int dy)
{
    ui_font *font = ctl::font_of(context, view);
    std::vector<uint32_t> codes = codes_of(data);
    if (!font || !font->native || codes.empty())
        return;
    uint32_t text_colour = 0, background = 0;
    uifizFieldColors(context, view, &text_colour, &background, dc);
    int left = dx + view->x + data->text_rect[0], top = dy + view->y + data->text_rect[1];
    int right = dx + view->x + data->text_rect[2], bottom = dy + view->y + data->text_rect[3];
    int alignment = drawing_alignment(context, view, data);
    int width = win_font_extent(font->native, codes.data(), codes.size());
    // Centred and right-aligned text shows the leading part that fits; left-aligned text in a
    // scalable font is drawn whole and clipped.
    bool whole = true;
    if (alignment != 1) {
        while (!codes.empty() && width > right - left) {
            codes.pop_back();
            whole = false;
            width = codes.empty() ? 0 : win_font_extent(font->native, codes.data(), codes.size());
        }
        if (codes.empty())
            return;
    }
    int x = left;
    if (alignment == 2)
        x = (whole ? right : right - 1) - width;
    else if (alignment == 0)
        x = left + (right - left - width) / 2;
    win_textmetric metrics{};
    win_font_metrics(font->native, &metrics);
    int saved[4];
    win_dc_clip_box(dc, &saved[0], &saved[1], &saved[2], &saved[3]);
    win_dc_set_clip(dc, std::max(left, saved[0]), std::max(top, saved[1]), std::min(right, saved[2]),
                    std::min(bottom, saved[3]));
    win_dc_set_text_colour(dc, text_colour);
    // Over a background pattern the text stands on the solid background colour.
    const char *pattern = uizutStringText(context, &view->pattern);
    win_dc_set_bk_colour(dc, background);
    win_dc_set_bk_mode(dc, pattern && *pattern ? WIN_OPAQUE : WIN_TRANSPARENT);
    win_dc_text_out(dc, font->native, x, top + (bottom - top - metrics.height) / 2 + metrics.ascent, codes.data(),
                    codes.size(), 0);
    win_dc_set_clip(dc, saved[0], saved[1], saved[2], saved[3]);
}

}  // namespace

bool fld::make_rendered(ut_context *context, ui_view *view, field_data *data, const ui_view_attrs *attrs)
{
    data->pair = uifizCreateEdit(context, view, attrs, nullptr);
    if (!data->pair)
        return false;
    uifizPlaceEdit(context, view, data);
    return true;
}

bool fld::focus_change_refused(ut_context *context, ui_view *view)
{
    ui_view *focus = view->window ? view->window->focus : nullptr;
    if (!focus || focus == view || (view->flags & VW_MODE1))
        return false;
    ui_event request{};
    request.word[0] = 0x1020;
    request.word[1] = reinterpret_cast<uintptr_t>(focus);
    request.word[3] = reinterpret_cast<uintptr_t>(view);
    gui::uiezDispatchEvent(context, focus, &request);
    return request.word[2] != 0;
}

ui_edit_pair *uifizCreateEdit(ut_context *context, ui_view *view, const ui_view_attrs *, const ui_field_attrs *)
{
    field_data *data = data_of(view);
    ui_window *window = view->window;
    if (!data || !window)
        return nullptr;
    const int32_t bordered = border_of(view);
    for (ui_edit_pair *pair = window->edit_pairs_first; pair; pair = pair->next)
        if (pair->bordered == bordered && pair->casefold == data->casefold && pair->alignment == data->alignment &&
            pair->secure == secure_of(data) && pair->reading_order == view->reading_order) {
            ++pair->uses;
            return pair;
        }
    win_register_system_controls();
    ui_application *app = gui::application(context);
    uint32_t style = pair_style(context, view, data);
    auto *make = gui::wide_mode(app) ? win_create_wide : win_create;
    win_window *editing = make("edit", app->empty_text, style, 0, 0, 0, 0, client_window(view));
    win_window *measuring = editing ? make("edit", app->empty_text, style, 0, 0, 0, 0, client_window(view))
                                    : nullptr;
    auto *pair = measuring ? static_cast<ui_edit_pair *>(gui::allocate(context, sizeof(ui_edit_pair))) : nullptr;
    if (!pair) {
        destroy_controls(editing, measuring);
        return nullptr;
    }
    uizutvs_ViewSetProp(editing, nullptr);
    win_set_proc(editing, uifizMswWndProc);
    *pair = ui_edit_pair{editing, measuring, bordered, data->casefold, data->alignment, view->reading_order,
                         secure_of(data), 0, 1, 0, nullptr, window->edit_pairs_last};
    (window->edit_pairs_last ? window->edit_pairs_last->next : window->edit_pairs_first) = pair;
    window->edit_pairs_last = pair;
    return pair;
}

void uifizDestroyEdit(ut_context *context, field_data *data, ui_view *view)
{
    ui_edit_pair *pair = data ? data->pair : nullptr;
    if (!pair)
        return;
    uifizReparent(context, view);
    data->pair = nullptr;
    if (--pair->uses > 0) {
        if (win_is_window(pair->editing) && ctl::view_of(pair->editing) == view)
            uizutvs_ViewSetProp(pair->editing, nullptr);
        return;
    }
    destroy_controls(pair->editing, pair->measuring);
    if (view->window)
        unlink_pair(view->window, pair);
    gui::release(context, pair);
}

void uifizReparent(ut_context *, ui_view *view)
{
    field_data *data = data_of(view);
    ui_edit_pair *pair = data ? data->pair : nullptr;
    if (!pair || pair->uses <= 0 || !win_is_window(pair->editing))
        return;
    int dx = 0, dy = 0;
    win_window *parent = parent_window(view, &dx, &dy), *client = client_window(view);
    // The other fields of the window share the control: it must not go with a parent that is
    // being taken away.
    if (!client || parent == client || win_parent(pair->editing) != parent)
        return;
    win_set_z_order(pair->editing, 1);
    win_set_parent(pair->editing, client);
}

void uifizPlaceEdit(ut_context *context, ui_view *view, field_data *data)
{
    field_box(view, data->field_rect);
    ui_edit_pair *pair = data->pair;
    if (!pair || !win_is_window(pair->measuring))
        return;
    int dx = 0, dy = 0;
    parent_window(view, &dx, &dy);
    win_move(pair->measuring, dx + view->x, dy + view->y, view->width, view->height);
    if (ui_font *font = ctl::font_of(context, view))
        win_send(pair->measuring, WIN_SETFONT, reinterpret_cast<uintptr_t>(font->native), 0);
    if (ctl::version_4())
        win_send(pair->measuring, WIN_EM_SETMARGINS, WIN_EC_LEFTMARGIN | WIN_EC_RIGHTMARGIN, 0);
    // The control's formatting rectangle counts from its outer edge, its frame inside its own
    // pixels: the text rectangle is that rectangle within the field.
    int32_t format[4] = {};
    win_send(pair->measuring, WIN_EM_GETRECT, 0, reinterpret_cast<intptr_t>(format));
    for (int i = 0; i < 4; ++i)
        data->text_rect[i] = int16_t(format[i]);
    win_move(pair->measuring, dx + view->x, dy + view->y, 0, 0);
}

void uifizAttachSharedEdit(ut_context *context, ui_view *view)
{
    field_data *data = data_of(view);
    ui_edit_pair *pair = data ? data->pair : nullptr;
    if (!pair || !view->window || !(view->window->flags & WN_SHOWN) || !win_is_window(pair->editing))
        return;
    win_window *editing = pair->editing;
    int dx = 0, dy = 0;
    win_set_parent(editing, parent_window(view, &dx, &dy));
    view->view_class = field_class();
    view->system = editing;
    view->saved_proc = system_edit_proc();
    uizutvs_ViewSetProp(editing, view);
    view->flags &= ~VW_WINDOWLESS;
    data->flags &= ~FI_HANDED_BACK;
    if (view->parent)
        view->parent->flags |= VW_CHILD_REGION_STALE;
    if (gui::application(context)->rtl_flags & 0x1)
        uivwzSetReadingOrder(context, view, data->alignment);
    win_enable(editing, (view->flags & VW_ENABLED) ? 1 : 0);
    field_box(view, data->field_rect);
    win_move(editing, dx + view->x, dy + view->y, view->width, view->height);
    win_set_z_order(editing, 0);
    win_show(editing, 1);
    view->flags |= VW_SHOWN;
    if (ui_font *font = ctl::font_of(context, view))
        win_send(editing, WIN_SETFONT, reinterpret_cast<uintptr_t>(font->native), 0);
    win_send(editing, WIN_EM_LIMITTEXT, data->maximum ? limit_bytes(context, data) : 0, 0);
    data->flags |= FI_TOOLKIT_CHANGE;
    win_set_text(editing, data->stored ? data->stored : "");
    data->flags &= ~FI_TOOLKIT_CHANGE;
    if (!(data->flags & FI_REPLAY)) {
        ctl::select_in_control(context, view, data->selection_start, data->selection_end);
        win_send(editing, WIN_EM_SCROLLCARET, 0, 0);
    }
    win_send(editing, WIN_EM_SETREADONLY, !(data->flags & FI_EDITABLE) || view->mode == 1, 0);
    win_invalidate(editing);
    if (data->flags & FI_REPLAY) {
        // The press that brought the focus lands on the control, which puts its caret there; its
        // release is owed until the control sees one.
        win_send(editing, WIN_LBUTTONDOWN, pair->button_state,
                 intptr_t((uint32_t(uint16_t(data->press_y)) << 16) | uint16_t(data->press_x)));
        data->flags = uint16_t((data->flags & ~FI_REPLAY) | FI_RELEASE_OWED);
    } else {
        gui::uifszSetFocus(context, view);
    }
}

int uifizDetachSharedEdit(ut_context *context, ui_view *view, ui_event *event, bool pass)
{
    field_data *data = data_of(view);
    if (!data || !view->system)
        return 0;
    win_window *editing = view->system;
    bool shown = view->flags & VW_SHOWN;
    if (shown) {
        if (data->flags & FI_ALWAYS_HOME) {
            data->selection_start = 0;
            data->selection_end = -1;
        } else {
            int32_t from = 0, to = 0;
            win_send(editing, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&from), reinterpret_cast<intptr_t>(&to));
            std::string text = win_get_text(editing);
            data->selection_start = ctl::char_of(context, text, size_t(from));
            data->selection_end = ctl::char_of(context, text, size_t(to));
        }
        ctl::give_up_paste(context, view);
        uiserl(context, view);
        // The edited text stays the field's; should its copy fail the field shows what it held.
        const char *text = win_get_text(editing);
        if (store_text(context, data, text, std::strlen(text)))
            data->length = ctl::char_count(context, text);
        if (data->maximum)
            win_send(editing, WIN_EM_LIMITTEXT, 0, 0);
    }
    if (win_get_capture() == editing)
        win_release_capture();
    win_show(editing, 0);
    uifizReparent(context, view);
    become_drawn(view, data);
    if (!shown)
        return 0;
    uifizDrawText(context, view, 0);
    uivwzInvalidate(context, view, nullptr);
    return pass && event ? uiezCallVWInstance(context, event, view) : 0;
}

void uifizFieldColors(ut_context *context, ui_view *view, uint32_t *text, uint32_t *background, win_dc *)
{
    field_data *data = data_of(view);
    bool own_colours = view->flags & VW_EXPLICIT_COLOURS;
    *background = own_colours ? view->background_system : uint32_t(WIN_COLOUR_WINDOW);
    if (ctl::version_4() && data && (!(data->flags & FI_EDITABLE) || view->mode == 1) && !own_colours)
        *background = WIN_COLOUR_FACE;
    *text = !(view->flags & VW_ENABLED) ? uint32_t(WIN_COLOUR_GREY_TEXT)
            : own_colours                 ? view->foreground_system
                                          : uint32_t(WIN_COLOUR_TEXT);
    (void)context;
}

win_brush uifizBackBrush(ut_context *context, ui_view *view, uint32_t text, uint32_t background, win_dc *dc)
{
    // The field's background pattern, set bits in its text colour, aligned with its parent's
    // so that the field and what lies round it show one pattern.
    win_brush brush{1, background & 0xFFFFFF, {}};
    const char *name = uizutStringText(context, &view->pattern);
    if (name && *name && gui::uipnzCreateBrush(context, view->pattern, text & 0xFFFFFF, background & 0xFFFFFF, &brush) != 0)
        brush = win_brush{1, background & 0xFFFFFF, {}};
    if (brush.kind == 2 && dc) {
        win_dc_set_text_colour(dc, text);
        win_dc_set_bk_colour(dc, background);
        gui::brush_origin(view->parent ? view->parent : view, dc, 0, 0);
    }
    return brush;
}

void uifizInsetBorder(ut_context *, ui_view *view, int16_t rect[4])
{
    if (!(view->flags & VW_BORDERED))
        return;
    int16_t inset = view->border_style == 1 || view->border_style == 2 ? 2 : int16_t(win_system_metric(WIN_METRIC_BORDER));
    rect[0] = int16_t(rect[0] + inset);
    rect[1] = int16_t(rect[1] + inset);
    rect[2] = int16_t(rect[2] - inset);
    rect[3] = int16_t(rect[3] - inset);
}

int uifizDrawField(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    field_data *data = data_of(view);
    win_dc *dc = app->current_surface ? app->current_surface->dc : nullptr;
    if (!dc || !data)
        return 0;
    int vx = 0, vy = 0;
    win_dc_viewport_origin(dc, &vx, &vy);
    win_dc_set_viewport_origin(dc, 0, 0);
    int saved_rop = win_dc_rop2(dc);
    win_dc_set_rop2(dc, WIN_R2_COPYPEN);
    uint32_t text_colour = 0, background = 0;
    uifizFieldColors(context, view, &text_colour, &background, dc);
    int dx = view->parent ? view->parent->origin_x : 0, dy = view->parent ? view->parent->origin_y : 0;
    int16_t box[4];
    field_box(view, box);
    int left = dx + box[0], top = dy + box[1], right = dx + box[2] - 1, bottom = dy + box[3] - 1;
    const win_brush brush = uifizBackBrush(context, view, text_colour, background, dc);
    auto fill_inside = [&](int l, int t, int r, int b) {
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_set_brush(dc, &brush);
        win_dc_rectangle(dc, l, t, r + 1, b + 1);
    };
    if (!(view->flags & VW_BORDERED)) {
        fill_inside(left, top, right, bottom);
    } else if (view->border_style == 1 || view->border_style == 2) {
        if (view->border_style == 1)
            uifrzShadowLine(context, dc, left, top, right - left + 1, bottom - top + 1);
        else
            uifrzLine(context, dc, left, top, right - left + 1, bottom - top + 1, WIN_COLOUR_3D_LIGHT);
        fill_inside(left + 2, top + 2, right - 2, bottom - 2);
    } else {
        int inset = win_system_metric(WIN_METRIC_BORDER);
        fill_inside(left + inset, top + inset, right - inset, bottom - inset);
        win_dc_set_pen(dc, WIN_PS_SOLID, 1, WIN_COLOUR_WINDOW_FRAME);
        win_dc_set_brush_null(dc);
        win_dc_rectangle(dc, left, top, right + 1, bottom + 1);
    }
    uifizDrawText(context, view, 1);
    win_dc_set_rop2(dc, saved_rop);
    win_dc_set_viewport_origin(dc, vx, vy);
    return 0;
}

void uifizDrawText(ut_context *context, ui_view *view, int on_surface)
{
    field_data *data = data_of(view);
    if (!data)
        return;
    if (on_surface) {
        ui_application *app = gui::application(context);
        if (app->current_surface && app->current_surface->dc && data->stored_bytes > 0)
            paint_text(context, view, data, app->current_surface->dc, view->parent ? view->parent->origin_x : 0,
                       view->parent ? view->parent->origin_y : 0);
        return;
    }
    int dx = 0, dy = 0;
    win_window *system = parent_window(view, &dx, &dy);
    win_dc *dc = system ? win_get_dc(system) : nullptr;
    if (!dc)
        return;
    uint32_t text_colour = 0, background = 0;
    uifizFieldColors(context, view, &text_colour, &background, dc);
    int16_t inside[4];
    field_box(view, inside);
    uifizInsetBorder(context, view, inside);
    fill(dc, dx + inside[0], dy + inside[1], dx + inside[2] - 1, dy + inside[3] - 1, background);
    paint_text(context, view, data, dc, dx, dy);
    win_release_dc(system, dc);
}

void uifizClickTrack(ut_context *, ui_view *view, uint32_t *message, intptr_t position, uintptr_t buttons, int)
{
    field_data *data = data_of(view);
    if (!data)
        return;
    if (*message == WIN_LBUTTONDBLCLK) {
        data->flags &= ~FI_FIRST_PRESS;
        return;
    }
    const int x = int16_t(position & 0xFFFF), y = int16_t((position >> 16) & 0xFFFF);
    const uint32_t now = win_clock();
    if (!(data->flags & FI_FIRST_PRESS) || (data->flags & FI_REPLAY)) {
        data->flags |= FI_FIRST_PRESS;
    } else {
        const int half_width = win_system_metric(WIN_METRIC_DOUBLE_CLICK_WIDTH) / 2;
        const int half_height = win_system_metric(WIN_METRIC_DOUBLE_CLICK_HEIGHT) / 2;
        if (std::abs(x - data->press_x) <= half_width && std::abs(y - data->press_y) <= half_height &&
            now - data->press_time <= uint32_t(win_system_metric(WIN_METRIC_DOUBLE_CLICK_TIME))) {
            *message = WIN_LBUTTONDBLCLK;
            data->flags &= ~FI_FIRST_PRESS;
        }
    }
    data->press_time = now;
    data->press_x = int16_t(x);
    data->press_y = int16_t(y);
    if (data->pair)
        data->pair->button_state = buttons;
}

void uifizMarkClick(ut_context *, ui_view *view)
{
    if (field_data *data = data_of(view))
        data->flags |= FI_REPLAY;
}

int uifizRefresh(ut_context *context, ui_view *view)
{
    field_data *data = data_of(view);
    if (!data || !rendered(view))
        return 17;
    bool attached = view->system != nullptr;
    bool focused = attached && win_get_focus() == view->system;
    int32_t raw_start = 0, raw_end = 0;
    if (attached)
        win_send(view->system, WIN_EM_GETSEL, reinterpret_cast<uintptr_t>(&raw_start),
                 reinterpret_cast<intptr_t>(&raw_end));
    if (attached)
        uifizDetachSharedEdit(context, view, nullptr, false);
    ui_edit_pair *old = data->pair;
    data->pair = nullptr;
    ui_edit_pair *fresh = uifizCreateEdit(context, view, nullptr, nullptr);
    data->pair = fresh ? fresh : old;
    if (fresh && old) {
        // The old pair is given back through the same bookkeeping as a destroyed field's.
        field_data holder{};
        holder.pair = old;
        uifizDestroyEdit(context, &holder, view);
    }
    uifizPlaceEdit(context, view, data);
    if (attached) {
        uifizAttachSharedEdit(context, view);
        if (focused && view->system)
            win_set_focus(view->system);
        if (view->system && (raw_start != 0 || raw_end != 0)) {
            win_send(view->system, WIN_EM_SETSEL, uintptr_t(raw_start), raw_end);
            win_send(view->system, WIN_EM_SCROLLCARET, 0, 0);
        }
    } else {
        uivwzInvalidate(context, view, nullptr);
    }
    return fresh ? 0 : 1;
}

int uifizRebuild(ut_context *context, ui_view *view)
{
    return uifizRefresh(context, view);
}

// Where a drawn field's text starts (view coordinates) and the characters it shows, as
// paint_text places them.
int uifizDrawnTextStart(ut_context *context, ui_view *view, field_data *data, size_t *shown)
{
    ui_font *font = ctl::font_of(context, view);
    std::vector<uint32_t> codes = codes_of(data);
    int left = data->text_rect[0], right = data->text_rect[2];
    *shown = codes.size();
    if (!font || !font->native || codes.empty())
        return left;
    int alignment = drawing_alignment(context, view, data);
    int width = win_font_extent(font->native, codes.data(), codes.size());
    bool whole = true;
    if (alignment != 1)
        while (!codes.empty() && width > right - left) {
            codes.pop_back();
            whole = false;
            width = codes.empty() ? 0 : win_font_extent(font->native, codes.data(), codes.size());
        }
    *shown = codes.size();
    if (alignment == 2)
        return (whole ? right : right - 1) - width;
    if (alignment == 0)
        return left + (right - left - width) / 2;
    return left;
}

int uifizRenderedEvent(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<field_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY:
        return field_class()->event(context, view, instance, event);
    case UIEV_SHOWN:
        view->flags |= VW_SHOWN;
        if (view->parent)
            view->parent->flags |= VW_CHILD_REGION_STALE;
        uivwzInvalidate(context, view, nullptr);
        return 0;
    case UIEV_HIDDEN: {
        int dx = 0, dy = 0;
        if (win_window *system = parent_window(view, &dx, &dy))
            win_invalidate_rect(system, dx + view->x, dy + view->y, dx + view->x + view->width,
                                dy + view->y + view->height, WIN_INVALIDATE_ERASE);
        if (view->parent)
            view->parent->flags |= VW_CHILD_REGION_STALE;
        return 0;
    }
    case UIEV_FOCUS_PATH_IN:
        // Attached, the field takes the focus as a windowed one does; a field of a window not
        // on the screen keeps it without a control.
        uifizAttachSharedEdit(context, view);
        if (view->system)
            return field_class()->event(context, view, instance, event);
        uiseta(context, view);
        return uiezCallVWInstance(context, event, view);
    case UIEV_ENABLED: case UIEV_DISABLED:
        view->flags = code == UIEV_ENABLED ? view->flags | VW_ENABLED : view->flags & ~VW_ENABLED;
        uivwzInvalidate(context, view, nullptr);
        return 0;
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT: case UIEV_BUTTON_DOWN: case UIEV_BUTTON_UP: case UIEV_MOTION:
    case UIEV_CAPTURE_END:
        return uivrcep(context, view, event, 1);
    case UIEV_RESIZE:
        uifizPlaceEdit(context, view, data);
        return field_class()->event(context, view, instance, event);
    case UIEV_SIZE_QUERY:
        return field_class()->event(context, view, instance, event);
    case UIEV_EXPOSE:
        return (view->flags & VW_SHOWN) ? uifizDrawField(context, view) : 0;
    case UIEV_CREATED: case UIEV_HELP: case 0x1020: case 0x1029: case 0x102A: case 0x102B: case 0x102C:
        return uiezCallVWInstance(context, event, view);
    case UIEV_DD_BEGIN: case UIEV_DD_FEEDBACK: case UIEV_DD_ENDED: case UIEV_DD_SCROLL: case UIEV_DD_REGISTER:
    case UIEV_DD_UNREGISTER: case UIEV_DD_ENTER: case UIEV_DD_OVER: case UIEV_DD_LEAVE: case UIEV_DD_DROP:
    case UIEV_DD_PREPARE: case UIEV_DD_RENDER: case UIEV_DD_DATA:
        // a drawn field takes dropped text; it is never where a drag starts
        if (code == UIEV_DD_BEGIN)
            return 0;
        if (!data || (data->flags & FI_SECURE))
            return 1;
        return uifizDrawnDragEvent(context, view, event);
    default:
        return (code & 0x8000) ? uiezCallVWInstance(context, event, view) : 0;
    }
}
