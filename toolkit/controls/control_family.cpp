// The control family pattern: what every control family of the toolkit does the same way.
// A family's view wraps one system control window whose procedure the family replaces; the
// control's own procedure stays in the view (saved_proc) for the messages the toolkit leaves
// to it. Key messages are deferred to the event loop, which replays them to the class's key
// handler while one of the class's views has the focus, so that a key typed ahead of a focus
// change goes to the view that has the focus when it is handled.
//
// Entry points: uipbzHandleMessage, ctl::create_window, ctl::window_proc, ctl::key_handler, ctl::family_event,
// ctl::answer_size, ctl::replace_label, ctl::settle_button,
// ctl::import_label, ctl::export_label, ctl::free_view.
#include "controls_internal.h"

#include <algorithm>
#include <cstring>

namespace ctl {

bool version_4(void)
{
    return win_system_metric(WIN_METRIC_VERSION) >= 4 * 256;
}

bool always_delivered(uint32_t code)
{
    switch (code) {
    case UIEV_CREATED: case 0x1008: case 0x1009: case 0x1013: case 0x1020:
    case 0x1029: case 0x102A: case 0x102B: case 0x102C:
        return true;
    default:
        return false;
    }
}

ui_font *font_of(ut_context *context, ui_view *view)
{
    if (view && view->font)
        return static_cast<ui_font *>(view->font);
    return gui::default_font(context);
}

// Measured as the platform measures: the view's font selected into the screen's device
// context for the measurement.
void text_extent(ut_context *context, ui_view *view, const char *text, int *width, int *height)
{
    ui_application *app = gui::application(context);
    ui_font *font = font_of(context, view);
    *width = *height = 0;
    if (!app || !font || !app->display_dc)
        return;
    win_font *before = win_dc_select_font(app->display_dc, font->native);
    ui_text_size size{};
    uitxzTextExtent(app, app->display_dc, text, text ? int32_t(std::strlen(text)) : 0, &size, direction_of(view) == 2);
    win_dc_select_font(app->display_dc, before);
    *width = size.cx;
    *height = size.cy;
}

void answer_size(ui_size_request *query, int natural_width, int natural_height)
{
    if (!query)
        return;
    auto answer = [](int proposal, int natural, int16_t &minimum, int16_t &preferred) {
        if (proposal == 0) {
            minimum = preferred = int16_t(natural);
        } else {
            minimum = int16_t(std::min(proposal, natural));
            preferred = int16_t(std::max(proposal, natural));
        }
    };
    answer(query->width, natural_width, query->answer[0], query->answer[2]);
    answer(query->height, natural_height, query->answer[1], query->answer[3]);
}

void preferred_size(ut_context *context, ui_view *view, ui_view_attrs *attrs, uint32_t bit)
{
    ui_size_request query{};
    ui_event event{};
    event.word[0] = UIEV_SIZE_QUERY;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    event.word[2] = reinterpret_cast<uintptr_t>(&query);
    view->view_class->event(context, view, view->instance, &event);
    attrs->mask |= bit;
    if (bit == 0x8) {
        attrs->inner_width = uint16_t(query.answer[2]);
        attrs->inner_height = uint16_t(query.answer[3]);
    } else {
        attrs->width = query.answer[2];
        attrs->height = query.answer[3];
    }
}

int size_if_unset(ut_context *context, ui_view *view, const ui_view_attrs *attrs, uint32_t bit, bool bar_length)
{
    if (attrs->mask & (UIVA_INNER_SIZE | UIVA_SIZE))
        return 0;
    ui_view_attrs size{};
    preferred_size(context, view, &size, bit);
    if (bar_length)
        uiwnzDefaultBarLength(context, view->role, view->window, &size);
    return uivrs(context, view, &size);
}

win_window *create_window(ut_context *context, ui_view *view, const char *system_class, uint32_t style,
                          win_proc procedure)
{
    win_register_system_controls();
    ui_application *app = gui::application(context);
    ui_view *parent = view->parent;
    win_window *parent_system = parent && parent->system ? parent->system : view->window->system;
    int x = parent ? parent->origin_x : 0, y = parent ? parent->origin_y : 0;
    // In single-document mode the root has no frame: its bars float in windows of their own.
    win_window *floating = nullptr;
    if ((app->state & gui::AP_SINGLE_DOCUMENT) && view->window == app->root && view->role >= 8 && view->role <= 10) {
        floating = uiwnzCreateMarkedWindow(app, view, parent_system);
        if (!floating)
            return nullptr;
        parent_system = floating;
        x = y = 0;
        style |= WIN_STYLE_VISIBLE;
    }
    // In wide mode the control is made through the wide call: it holds the session's UTF-8.
    win_window *window = (gui::wide_mode(app) ? win_create_wide : win_create)(system_class, app->empty_text, style, x,
                                                                               y, 0, 0, parent_system);
    if (!window) {
        if (floating) {
            win_destroy(floating);
            view->flags &= ~uint32_t(VW_FLOATING | VW_MARKED_PARENT);
        }
        return nullptr;
    }
    view->system = window;
    uiwnzAttachWindowProc(app, view, window, procedure, nullptr, nullptr);
    if (ui_font *font = font_of(context, view))
        win_send(window, WIN_SETFONT, reinterpret_cast<uintptr_t>(font->native), 0);
    return window;
}

intptr_t window_proc(const family &family, win_window *window, uint32_t message, uintptr_t wparam,
                     intptr_t lparam)
{
    ui_view *view = view_of(window);
    if (!view || !view->saved_proc) {
        // The view has let go of its window (it is being destroyed): the control's own
        // procedure still has its state to free.
        win_proc own = nullptr;
        win_class_info(family.system_class, &own);
        return own ? own(window, message, wparam, lparam) : 0;
    }
    ut_context *context = view->context;
    if (message >= WIN_KEYDOWN && message <= WIN_KEYLAST) {
        if (message == WIN_SYSCHAR && wparam == ' ') {
            view->view_class->key_handler(context, window, message, wparam, lparam);
            return 1;
        }
        gui::uiezQueueRawMessage(context, message, wparam, lparam);
        return 0;
    }
    // A command without a control is a pick of a pop-up menu shown for the view: the menus
    // carry it out (it reaches the view as 4137), the control itself knows no such command.
    if (message == WIN_COMMAND && lparam == 0)
        return gui::uizutRouteCommand(context, window, message, wparam, lparam);
    int withdrawn = 0;
    switch (message) {
    case WIN_MOVE: case WIN_SETFOCUS: case WIN_ENABLE: case WIN_PAINT: case WIN_SHOWWINDOW: case WIN_CANCELMODE:
    case WIN_SETCURSOR: case WIN_COMMAND: case WIN_HSCROLL: case WIN_VSCROLL:
    case WIN_MOUSEMOVE: case WIN_LBUTTONDOWN: case WIN_LBUTTONUP: case WIN_LBUTTONDBLCLK:
    case WIN_RBUTTONDOWN: case WIN_RBUTTONUP: case WIN_MBUTTONDOWN: case WIN_MBUTTONUP: {
        intptr_t result = uivwzDefWndProc(context, view, window, message, wparam, lparam, &withdrawn);
        if (withdrawn)
            return result;
        break;
    }
    default:
        break;
    }
    if (family.double_click_as_press && message == WIN_LBUTTONDBLCLK)
        message = WIN_LBUTTONDOWN;
    return view->saved_proc(window, message, wparam, lparam);
}

int key_handler(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                bool space_presses)
{
    ui_view *view = view_of(window);
    if (!view || !view->saved_proc)
        return 0;
    if (space_presses && message == WIN_KEYDOWN && wparam == WIN_VK_SPACE && view->mode == 0) {
        view->saved_proc(window, message, wparam, lparam);
        return 0;
    }
    int withdrawn = 0;
    if (message == WIN_KEYDOWN || message == WIN_CHAR || message == WIN_SYSKEYDOWN || message == WIN_SYSCHAR)
        uivwzDefWndProc(context, view, window, message, wparam, lparam, &withdrawn);
    if (withdrawn || (view->mode == 1 && (message == WIN_KEYDOWN || message == WIN_CHAR)))
        return 0;
    view->saved_proc(window, message, wparam, lparam);
    return 0;
}

int plain_key_handler(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam,
                      intptr_t lparam)
{
    return key_handler(context, window, message, wparam, lparam, false);
}

int family_event(ut_context *context, ui_view *view, ui_event *event)
{
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case 0x100C: case 0x100D: case 0x101A: case 0x101B: case 0x101C: case 0x1030:
        return uivrcep(context, view, event, 1);
    default:
        if (always_delivered(code) || (code & 0x8000))
            return uiezCallVWInstance(context, event, view);
        return 0;
    }
}

int destroy_event(ut_context *context, ui_view *view, ui_event *event, void *data, ui_string *label)
{
    int result = uiezCallVWInstance(context, event, view);
    free_view(context, view, data, label);
    return result;
}

int button_key_event(ut_context *context, ui_view *view, ui_event *event)
{
    int consumed = event->word[4] == ' ';
    if (consumed)
        event->word[7] = 1;
    return uivrcep(context, view, event, consumed);
}

int import_label(ut_context *context, ui_string *copy, const ui_string *source)
{
    *copy = ui_string{};
    if (int status = uizutStringImport(context, copy, source); status != 0)
        return status;
    if (int status = uizutDoubleAmpersands(context, copy); status != 0) {
        uizutStringFreeInternal(context, copy);
        return status;
    }
    return 0;
}

int export_label(ut_context *context, ui_string *destination, const ui_string *stored)
{
    if (int status = uizutStringExport(context, destination, stored); status != 0)
        return status;
    uizutUndoAmpersands(context, destination, destination);
    return 0;
}

int replace_label(ut_context *context, ui_view *view, ui_string *stored, const ui_string *source)
{
    ui_string copy{};
    if (int status = import_label(context, &copy, source); status != 0)
        return status;
    if (int status = uivwzSetTitle(context, view, &copy); status != 0) {
        uizutStringFreeInternal(context, &copy);
        return status;
    }
    uizutStringFreeInternal(context, stored);
    *stored = copy;
    return 0;
}

int title_if_asked(ut_context *context, ui_view *view, const ui_view_attrs *attrs, ui_string *label)
{
    return (attrs->mask & UIVA_MNEMONIC) ? uivwzSetTitle(context, view, label) : 0;
}

int settle_button(ut_context *context, ui_view *view, ui_view_attrs *attrs, ui_string *label)
{
    if (int status = uivrs(context, view, attrs); status != 0)
        return status;
    if (int status = title_if_asked(context, view, attrs, label); status != 0)
        return status;
    return size_if_unset(context, view, attrs, 0x8);
}

uint32_t text_side_style(const ui_view *view)
{
    return direction_of(view) == 2 ? WIN_BS_LEFTTEXT | WIN_BS_RIGHT : 0;
}

uint32_t border_style(const ui_view *view, int role)
{
    return (view->flags & VW_BORDERED) && (role < 8 || role > 10) ? WIN_STYLE_BORDER : 0;
}

void free_view(ut_context *context, ui_view *view, void *data, ui_string *label)
{
    if (label)
        uizutStringFreeInternal(context, label);
    gui::release(context, data);
    if (view) {
        view->instance = nullptr;
        gui::uivwzFree(context, view, 1);
    }
}

ui_view *new_view(ut_context *context, ui_view_class *view_class, ui_view *parent, const void *view_attrs,
                  int role, ui_class_normalise_fn restrict, ui_view_attrs *copy)
{
    *copy = ui_view_attrs{};
    if (view_attrs)
        uivwzCopyAttrSet(context, copy, static_cast<const ui_view_attrs *>(view_attrs));
    restrict(context, copy);
    ui_view *view = gui::uivwzNew(context, parent->window, parent, copy, view_class);
    if (view)
        view->role = role;
    // A control named in its request is found by that name, as every other view is.
    const auto *asked = static_cast<const ui_view_attrs *>(view_attrs);
    if (view && asked && (asked->mask & 0x80000000u) && (asked->mask2 & 0x40) &&
        gui::uivwzAdoptName(context, view, &asked->name) != 0) {
        gui::uivwzFree(context, view, 1);
        return nullptr;
    }
    return view;
}

uint32_t restrict_mask(ut_context *context, ui_view_attrs *attrs, uint32_t clear_first, uint32_t clear_second)
{
    uivru(context, attrs);
    attrs->mask &= ~clear_first;
    if (attrs->mask & UIVA_MASK2)
        attrs->mask2 &= ~clear_second;
    return attrs->mask;
}

int get_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    return uivrg(context, view, static_cast<ui_view_attrs *>(attrs));
}

int apply_kept_view_attrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs, uint32_t keep_first,
                          uint32_t keep_second)
{
    ui_view_attrs copy = *attrs;
    copy.mask &= keep_first;
    if (copy.mask & UIVA_MASK2)
        copy.mask2 &= keep_second;
    return uivrs(context, view, &copy);
}

int apply_view_attrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs, uint32_t clear_first,
                     uint32_t clear_second)
{
    ui_view_attrs copy = *attrs;
    restrict_mask(context, &copy, clear_first, clear_second);
    const int status = uivrs(context, view, &copy);
    // A control asks for its colours as it paints: new ones show at its next paint.
    if (status == 0 && (copy.mask & (UIVA_FOREGROUND | UIVA_BACKGROUND)) && view->system)
        win_invalidate(view->system);
    return status;
}

int queue_view_event(ut_context *context, ui_view *view, uint32_t code, uintptr_t value)
{
    ui_event event{};
    event.word[0] = code;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    event.word[2] = value;
    return uiezEnqueueDerived(context, &event);
}

}  // namespace ctl

extern "C" int uipbzHandleMessage(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam)
{
    return ctl::key_handler(context, window, message, wparam, lparam, true);
}
