// Dialog windows and modal runs: a top-level toolkit window of the application with its own
// view tree (the window's view and a content view to hold controls), and a run of the event
// loop that lasts while the window runs modally. The alert builds its window here.
//
// A modal run: uiwnru sets the window's modal flag and runs the loop until uiwnzEndModal
// clears it. Headless, nobody types while the loop runs: when the loop has nothing left to
// do and the window is still modal, the run returns 9 and leaves the flag set, so that the
// caller may answer as the user would (a scripted answer, the Return key) and run again.
//
// Activation follows the platform's: the window activated becomes the application's active
// window (never the root, which stands behind every other), with events to the window and its
// views and the menus' edit items brought up to date.
//
// Entry points: uiwnzCreateDialog, uiwnzCreatePopup, uiwnzCloseWindow, uiwnru, uiwnzEndModal,
// uiwnzContentView, uiwnzActivate, uiwnzQueueViewTree, uiwnzReleaseCapture, uiwnsh, uiwnhi,
// uiwnra, uiwnzCycleWindow, uiwnzSendToBack, uiwnzFitSystemWindow, uiwnd.
//
// Documents (kind 2) are children of the root frame's client window in multiple-document
// mode, which keeps one of them active, and top-level windows in single-document mode.
#include "gui_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "win_controls.h"
#include "win_icon.h"
#include "win_mdi.h"
#include "win_menu.h"

namespace gui {

// The dialog window's own procedure: it paints its face, follows the platform's activation,
// turns the system's close request into the window's event and hands what its controls tell
// it to their families.
intptr_t uiwnzMswDialogWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WIN_ACTIVATE: case WIN_CLOSE: case WIN_NCACTIVATE: case WIN_MDIACTIVATE: case WIN_SIZE:
        if (ui_window *own = uizutGetParamProp(window)) {
            const bool gaining = message == WIN_MDIACTIVATE && reinterpret_cast<win_window *>(lparam) == window;
            gui::uiwnzCommonMessage(own, message, message == WIN_MDIACTIVATE ? uintptr_t(gaining) : wparam);
            // a document coming to the front has the frame realise its palette first
            if (gaining && !(own->flags & (WN_MINIMISED | WN_BEING_FREED)))
                if (ui_application *app = gui::application(own->context); app && app->root && app->root->system)
                    win_send(app->root->system, WIN_QUERYNEWPALETTE, 0, 0);
        }
        return 0;
    case WIN_CONTEXTMENU:
        // A control of one of the window's views that leaves the request to its holder: the
        // view asks for its context menu, at the place of the click.
        if (ui_view *view = uizutvg_ViewGetProp(reinterpret_cast<win_window *>(wparam)); view && view->context) {
            int withdrawn = 0;
            return uivwzDefWndProc(view->context, view, view->system, message, wparam, lparam, &withdrawn);
        }
        return win_default_proc(window, message, wparam, lparam);
    case WIN_QUERYNEWPALETTE: case WIN_PALETTECHANGED:
        return gui::palette_message(uizutGetParamProp(window), message, wparam);
    case WIN_GETMINMAXINFO:
        uiwnzSizeLimits(uizutGetParamProp(window), reinterpret_cast<win_minmax_info *>(lparam));
        return 0;
    case WIN_ACTIVATEAPP:
        if (ui_window *own = uizutGetParamProp(window))
            gui::uiwnzCommonMessage(own, message, wparam);
        return 0;
    case WIN_NCHITTEST: case WIN_NCLBUTTONDOWN: {
        int pass_on = 1;
        intptr_t result = 0;
        if (ui_window *own = uizutGetParamProp(window))
            result = gui::uiwnzCommonMessage(own, message, wparam, lparam, &pass_on);
        return pass_on ? win_default_proc(window, message, wparam, lparam) : result;
    }
    case WIN_ERASEBKGND:
        return gui::erase_window_background(uizutGetParamProp(window), reinterpret_cast<win_dc *>(wparam));
    case WIN_PAINT:
        win_validate(window);
        if (ui_window *own = uizutGetParamProp(window); own && (own->flags & WN_MINIMISED)) {
            // A minimised window shows its icon and nothing of its face or parts.
            if (win_dc *dc = win_get_dc(window)) {
                const win_icon *icon = win_load_system_icon(WIN_IDI_APPLICATION);
                win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
                win_dc_set_brush_solid(dc, 0xFFFFFF);
                win_dc_rectangle(dc, 0, 0, win_icon_width(icon) + 1, win_icon_height(icon) + 1);
                win_draw_icon(dc, 0, 0, icon);
                win_release_dc(window, dc);
            }
            return 0;
        }
        if (win_dc *dc = win_get_dc(window)) {
            win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
            win_dc_set_brush_solid(dc, 0xC0C0C0);
            win_dc_rectangle(dc, 0, 0, win_dc_width(dc) + 1, win_dc_height(dc) + 1);
            win_release_dc(window, dc);
        }
        return 0;
    case WIN_SYSCOMMAND:
        return win_default_proc(window, message, wparam, lparam);
    case WIN_MENUSELECT:
        if (ui_window *own = uizutGetParamProp(window))
            gui::menu_select_message(own->context, wparam, lparam);
        return 0;
    case WIN_KEYDOWN: case WIN_KEYUP: case WIN_CHAR: case WIN_DEADCHAR:
    case WIN_SYSKEYDOWN: case WIN_SYSKEYUP: case WIN_SYSCHAR: {
        // With a single-byte set the run loop translates keys as it does the views'; a
        // multi-byte set, keys forwarded by the document client and Alt+Space are the
        // window's own.
        ui_window *own = uizutGetParamProp(window);
        if (!own)
            return win_default_proc(window, message, wparam, lparam);
        if (!gui::keys_through_key_message(own->context, message, wparam)) {
            gui::uiezQueueRawMessage(own->context, message, wparam, lparam);
            return 0;
        }
        intptr_t result = 0;
        if (gui::uiwnzKeyMessage(own->context, window, message, wparam, lparam, &result) != 0)
            return win_default_proc(window, message, wparam, lparam);
        return result;
    }
    case WIN_MEASUREITEM: case WIN_DRAWITEM:
        return gui::owner_drawn_item(uizutGetParamProp(window), message, lparam);
    case WIN_MENUCHAR:   // a typed character no plain entry of an open menu takes
        return gui::menu_character(uizutGetParamProp(window), wparam, lparam);
    case WIN_COMMAND: case WIN_HSCROLL: case WIN_VSCROLL: {   // without a control: from a menu the window owns
        ui_window *own = uizutGetParamProp(window);
        return gui::uizutRouteCommand(own ? own->context : nullptr, window, message, wparam, lparam);
    }
    default:
        return 0;
    }
}

}  // namespace gui

namespace gui {

// The grab view while its flag is set, when it has a system window to tell.
static ui_view *open_grab(ui_application *app)
{
    ui_view *grab = app ? app->grab_view : nullptr;
    return grab && app->grab_active && grab->system ? grab : nullptr;
}

// An activated window takes the keyboard back into its focus view, as the window's own focus
// message hands it there: otherwise the keyboard of a window whose dialog closed (the dialog's
// control had it, and went with it) would stay with no window, and keys typed into the window
// would reach none of its views. A keyboard already inside the window (a control the dialog
// handling chose) stays where it is.
void keyboard_to_focus_view(ut_context *context, ui_window *window)
{
    ui_view *focus = window->focus;
    if (!focus || !focus->system || !window->system || !(window->flags & WN_KEYBOARD_ACTIVE))
        return;
    for (win_window *up = win_get_focus(); up; up = win_parent(up))
        if (up == window->system)
            return;
    uifszSetFocus(context, focus);
}

// What every toolkit window's procedure makes of activation, of the system's close request and
// of presses on its frame: a window losing activation gives up a capture held by one of its
// views; a close request becomes the window's event 8199, or for the root the application's
// quit request (event 5); a press on the menu bar that activates another window waits until
// the application has heard of the activation, so that the bar it opens is the one the newly
// active window installs.
intptr_t uiwnzCommonMessage(ui_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam, int *pass_on)
{
    ut_context *context = window->context;
    if (window->flags & WN_BEING_FREED)
        return 0;
    if (message == WIN_NCHITTEST) {
        const intptr_t hit = win_default_proc(window->system, message, wparam, lparam);
        if (hit == WIN_HTMENU) {
            window->flags |= WN_MENU_HIT;
            win_window *focus = win_get_focus();
            while (focus && win_parent(focus))
                focus = win_parent(focus);
            if (focus != window->system)
                window->flags |= WN_FOCUS_ELSEWHERE;
            else
                window->flags &= ~uint32_t(WN_FOCUS_ELSEWHERE);
        } else {
            window->flags &= ~uint32_t(WN_MENU_HIT);
        }
        if (pass_on)
            *pass_on = 0;
        return hit;
    }
    if (message == WIN_NCLBUTTONDOWN) {
        // A press on a frame closes the list a pop list has dropped down.
        ui_application *app = application(context);
        uiwnzSyncPopList(app);
        if ((window->flags & WN_MENU_HIT) && app->active) {
            win_window *active = app->active->system;
            const bool same = !(window->flags & WN_FOCUS_ELSEWHERE) && active == app->menu_press_active;
            app->menu_press_active = active;
            // Held back only while the activation it waits for is still to be told: one told
            // already would never replay it.
            const bool single = app->state & AP_SINGLE_DOCUMENT;
            if (!same && activation_waiting(context, single ? window : nullptr)) {
                window->flags = (window->flags & ~uint32_t(WN_MENU_HIT | WN_FOCUS_ELSEWHERE)) | WN_PENDING_CLICK;
                window->pending_click = uint32_t(lparam);
                if (pass_on)
                    *pass_on = 0;
            }
        }
        return 0;
    }
    if (message == WIN_ACTIVATEAPP) {
        // The grab view hears of it (with documents in windows of their own, from its own
        // window only); the root tells of the application's activation in either mode, the
        // others in multiple-document mode.
        ui_application *app = application(context);
        const bool single = app->state & AP_SINGLE_DOCUMENT;
        if (ui_view *grab = open_grab(app); grab && (!single || grab->window == window))
            win_send(grab->system, WIN_ACTIVATEAPP, wparam, 0);
        if (window->kind == 1 || !single)
            uiwnzSetAppActive(context, wparam ? 1 : 0);
        return 0;
    }
    if (message == WIN_MDIACTIVATE) {
        if (!wparam)
            uiwnzReleaseCapture(context, window);
        else
            keyboard_to_focus_view(context, window);
        return 0;
    }
    if (message == WIN_ACTIVATE || message == WIN_NCACTIVATE) {
        if (!wparam)
            uiwnzReleaseCapture(context, window);
        if (uiwnzActivate(context, window, wparam ? 1 : 0) == 0 && window->kind == WK_DOCUMENT)
            refresh_window_list(context);   // the active document's entry is checked
        if (wparam && message == WIN_ACTIVATE) {
            ui_application *app = application(context);
            // The frame's keys go to its active document's focus view.
            const bool frame = window == app->root && app->active && app->active != window &&
                               app->active->kind == WK_DOCUMENT;
            keyboard_to_focus_view(context, frame ? app->active : window);
        }
        return 0;
    }
    if (message == WIN_SIZE) {
        window_size_changed(context, window, int(wparam));
        // The grab view (an object active in place) fits itself to the window's new size.
        if (ui_view *grab = open_grab(application(context)))
            win_send(grab->system, UIWN_RESIZED, 0, reinterpret_cast<intptr_t>(window));
        return 0;
    }
    if (message == WIN_CLOSE) {
        ui_event event{};
        if (window->kind == 1) {
            event.word[0] = UIEV_WS_QUIT;
            uiedws(context, &event);
        } else {
            event.word[0] = UIEV_WIN_CLOSED;
            event.word[1] = reinterpret_cast<uintptr_t>(window);
            uiezEnqueueDerived(context, &event);
        }
    }
    return 0;
}

intptr_t menu_character(ui_window *window, uintptr_t wparam, intptr_t lparam)
{
    ui_application *app = window ? application(window->context) : nullptr;
    return app ? uimnzMenuChar(app, wparam, lparam) : 0;
}

intptr_t owner_drawn_item(ui_window *window, uint32_t message, intptr_t lparam)
{
    ui_application *app = window ? application(window->context) : nullptr;
    if (!app)
        return 0;
    if (message == WIN_MEASUREITEM) {
        auto *measure = reinterpret_cast<win_measure_item *>(lparam);
        return measure && measure->type == WIN_ODT_MENU && uimnzPaintLabel(app, measure) == 0 ? 1 : 0;
    }
    auto *draw = reinterpret_cast<win_draw_item *>(lparam);
    int32_t order = window->top ? window->top->reading_order : 1;
    return draw && draw->type == WIN_ODT_MENU && uimnzPaintItem(app, draw, order) == 0 ? 1 : 0;
}

// Places a window's system window at its stored position and gives its content area the
// requested size, the parts keeping the room they take round it.
void place_system_window(ui_window *window, bool move, bool resize)
{
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(window->system, &x, &y, &width, &height);
    if (move) {
        x = window->x;
        y = window->y;
    }
    if (resize) {
        width += window->requested_width - window->content_width;
        height += window->requested_height - window->content_height;
    }
    win_move(window->system, x, y, width, height);
}

int window_size_changed(ut_context *context, ui_window *window, int kind)
{
    ui_application *app = application(context);
    bool was_minimised = window->flags & WN_MINIMISED;
    uint32_t code = 0;
    bool relayout = false;
    uint32_t pending = window->flags & (WN_MOVE_PENDING | WN_RESIZE_PENDING);
    if (kind == WIN_SIZE_RESTORED) {
        // A window minimised from maximised comes back maximised.
        if ((window->flags & WN_SHOWN) && was_minimised && (window->flags & WN_MAXIMISED)) {
            win_show_as(window->system, WIN_SW_SHOWMAXIMIZED);
            window->flags &= ~uint32_t(WN_MINIMISED | pending);
            return 0;
        }
        if (was_minimised) {
            code = UIEV_WIN_RESTORED;
            // What was asked while minimised is done now; the placement's own size message
            // finds a window already restored.
            if (pending) {
                window->flags &= ~uint32_t(WN_MINIMISED | pending);
                place_system_window(window, pending & WN_MOVE_PENDING, pending & WN_RESIZE_PENDING);
                window->flags |= WN_MINIMISED;
            }
        }
        relayout = !was_minimised || window == app->root || (pending & WN_RESIZE_PENDING);
        if (win_is_visible(window->system))
            window->flags &= ~uint32_t(WN_MINIMISED | WN_MAXIMISED | pending);
    } else if (kind == WIN_SIZE_MINIMIZED) {
        window->flags |= WN_MINIMISED;
        code = UIEV_WIN_MINIMISED;
    } else if (kind == WIN_SIZE_MAXIMIZED) {
        window->flags |= WN_MAXIMISED;
        if (was_minimised) {
            window->flags &= ~uint32_t(WN_MINIMISED);
            code = UIEV_WIN_RESTORED;
        }
        relayout = true;
    }
    int status = 0;
    if (code) {
        ui_event event{};
        event.word[0] = code;
        event.word[1] = reinterpret_cast<uintptr_t>(window);
        status = uiezEnqueueDerived(context, &event);
    }
    if (relayout) {
        status = uiwnzAdjustApiSize(context, window);
        if (window == app->root && app->bottom_bar)
            place_attached_bars(app);
    }
    return status;
}

void place_attached_bars(ui_application *app)
{
    if (!app->root || !app->mdi_client)
        return;
    int width = 0, height = 0, bar_height = 0;
    win_get_rect(app->root->system, nullptr, nullptr, &width, &height);
    if (app->bottom_bar)
        win_get_rect(app->bottom_bar, nullptr, nullptr, nullptr, &bar_height);
    win_move(app->mdi_client, 0, 0, width, height - bar_height);
    if (app->bottom_bar)
        win_move(app->bottom_bar, 0, height - bar_height, width, bar_height);
}

void modal_forget(ut_context *context, ui_window *window)
{
    ui_application *app = application(context);
    if (app->reactivate == window)
        app->reactivate = nullptr;
    if (app->running_modal == window)
        app->running_modal = nullptr;
    for (int i = 0; i < app->modal_depth; ++i) {
        if (app->modal[i] != window)
            continue;
        for (int j = i + 1; j < app->modal_depth; ++j)
            app->modal[j - 1] = app->modal[j];
        --app->modal_depth;
        uiwnzEnableOwnedWindows(context, 1);
        return;
    }
}

}  // namespace gui

namespace {

bool single_document_root(const ui_application *app, const ui_window *window)
{
    return window == app->root && (app->state & gui::AP_SINGLE_DOCUMENT);
}

// A part takes room in its window while it is shown.
bool part_mapped(const ui_view *view)
{
    return view && (view->flags & VW_SHOWN) && !(view->flags & VW_DESTROYING);
}

void enable_window(ui_window *window, bool enable)
{
    win_enable(window->system, enable ? 1 : 0);
    window->flags = enable ? window->flags | WN_ENABLED : window->flags & ~uint32_t(WN_ENABLED);
}

// Shows or hides the window's bars; true when it has any.
bool map_bars(ut_context *context, ui_window *window, bool show)
{
    bool any = false;
    for (int32_t role : {8, 9, 10}) {
        if (ui_view *bar = gui::window_part(window, role)) {
            any = true;
            if (show)
                uivwmp(context, bar);
            else
                uivwun(context, bar);
        }
    }
    return any;
}

}  // namespace

// A window's size limits for the platform: its content limits with the room its bars and
// frame take round the content. Without a maximum of its own the window keeps what the
// platform's maximum leaves for the content.
void gui::uiwnzSizeLimits(ui_window *window, win_minmax_info *info)
{
    if (!window || !info || (window->flags & WN_BEING_FREED))
        return;
    ui_view *vertical_bar = gui::window_part(window, 8), *horizontal_bar = gui::window_part(window, 9),
            *status_bar = gui::window_part(window, 10);
    // the scroll bars' room as the record keeps it (taken off the largest content size)
    int across = window->vertical_bar_width + window->frame_width;
    int down = window->horizontal_bar_height + window->frame_height;
    if (part_mapped(vertical_bar))
        across += vertical_bar->width + ((window->separators & 0x2) ? 1 : 0);
    if (part_mapped(horizontal_bar))
        down += horizontal_bar->height + ((window->separators & 0x1) ? 1 : 0);
    if (part_mapped(status_bar))
        down += status_bar->height + ((window->separators & 0x4) ? 1 : 0);
    if (window->flags & WN_MAXIMUM_GIVEN) {
        info->max_size[0] = info->max_track[0] = window->max_width + across;
        info->max_size[1] = info->max_track[1] = window->max_height + down;
    } else {
        window->max_width = int16_t(std::max(0, info->max_size[0] - across));
        window->max_height = int16_t(std::max(0, info->max_size[1] - down));
    }
    info->min_track[0] = window->min_width + across;
    info->min_track[1] = window->min_height + down;
}

extern "C" {

void uiwnzFitSystemWindow(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window || !window->system || single_document_root(app, window))
        return;
    ui_view *vertical_scroll = gui::window_part(window, 2), *horizontal_scroll = gui::window_part(window, 3);
    ui_view *vertical_bar = gui::window_part(window, 8), *horizontal_bar = gui::window_part(window, 9),
            *status_bar = gui::window_part(window, 10);
    // The platform's windows draw their frame inside the client area, and a display shows the
    // menu bar above it: the frame adds nothing to the size.
    int width = (vertical_scroll ? vertical_scroll->width : 0) + window->content_width;
    int height = (horizontal_scroll ? horizontal_scroll->height : 0) + window->content_height;
    if (part_mapped(vertical_bar))
        width += vertical_bar->width + ((window->separators & 0x2) ? 1 : 0);
    if (part_mapped(horizontal_bar))
        height += horizontal_bar->height + ((window->separators & 0x1) ? 1 : 0);
    if (part_mapped(status_bar))
        height += status_bar->height + ((window->separators & 0x4) ? 1 : 0);
    int x = 0, y = 0;
    win_get_rect(window->system, &x, &y, nullptr, nullptr);
    win_move(window->system, x, y, width, height);
    // the bars shown round the content may have changed the limits without changing the size
    win_size_limits_changed(window->system);
}

int uiwnzAdjustApiSize(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window || single_document_root(app, window))
        return 0;
    auto mapped = part_mapped;
    ui_view *vertical_scroll = gui::window_part(window, 2), *horizontal_scroll = gui::window_part(window, 3);
    ui_view *vertical_bar = gui::window_part(window, 8), *horizontal_bar = gui::window_part(window, 9), *status_bar = gui::window_part(window, 10);
    int T = mapped(horizontal_bar) ? horizontal_bar->height : 0;
    int S = mapped(status_bar) ? status_bar->height : 0;
    int V = mapped(vertical_bar) ? vertical_bar->width : 0;
    int sT = mapped(horizontal_bar) && (window->separators & 0x1) ? 1 : 0;
    int sV = mapped(vertical_bar) && (window->separators & 0x2) ? 1 : 0;
    int sS = mapped(status_bar) && (window->separators & 0x4) ? 1 : 0;
    int Bv = vertical_scroll ? vertical_scroll->width : 0;
    int Bh = horizontal_scroll ? horizontal_scroll->height : 0;
    bool R = window->top && window->top->reading_order == 2;
    int CW = 0, CH = 0;
    win_get_rect(window->system, nullptr, nullptr, &CW, &CH);
    // An object active in place keeps its tools at the edges; everything else moves inside.
    const int BL = window->border_space[0], BT = window->border_space[1];
    CW = std::max(CW - BL - window->border_space[2], 0);
    CH = std::max(CH - BT - window->border_space[3], 0);
    int CWc = CW - V - Bv - sV, CHc = CH - Bh - S - T - sS - sT;
    window->content_width = int16_t(CWc);
    window->content_height = int16_t(CHc);
    struct placement {
        ui_view *view;
        int x, y, width, height;
    } places[] = {
        {vertical_scroll, R ? 0 : CWc + sV + V, sT + T, Bv, CHc},
        {horizontal_scroll, R ? Bv : sV + V, CHc + sT + T, CWc, Bh},
        {mapped(vertical_bar) ? vertical_bar : nullptr, R ? Bv + CWc + sV : 0, sT + T,
         vertical_bar ? vertical_bar->width : 0, Bh + CHc},
        {mapped(horizontal_bar) ? horizontal_bar : nullptr, 0, 0, Bv + CWc + sV + V,
         horizontal_bar ? horizontal_bar->height : 0},
        {mapped(status_bar) ? status_bar : nullptr, 0, Bh + CHc + sS + sT + T, Bv + CWc + sV + V,
         status_bar ? status_bar->height : 0},
        {window->content, R ? Bv : sV + V, sT + T, CWc, CHc},
    };
    int status = 0;
    bool first = true;
    for (const placement &p : places) {
        if (!p.view)
            continue;
        int placed = gui::view_place(context, p.view, int16_t(p.x + BL), int16_t(p.y + BT), int16_t(p.width),
                                     int16_t(p.height));
        if (placed != 0 && !first && status == 0)
            status = placed;
        first = false;
    }
    if (window == app->root && app->mdi_client)
        win_move(app->mdi_client, (R ? 0 : sV + V) + BL, sT + T + BT, CWc, CHc);
    return status;
}

void uiwnzDisableForModal(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app)
        return;
    bool root_included = !(app->state & gui::AP_SINGLE_DOCUMENT) && (!window || window->kind != WK_DOCUMENT);
    if (app->modal_depth > 0) {
        enable_window(app->modal[app->modal_depth - 1], false);
        if (app->root && root_included)
            enable_window(app->root, false);
        else if (app->root && !(app->state & gui::AP_SINGLE_DOCUMENT))
            enable_window(app->root, true);
        return;
    }
    for (ui_window *other = app->windows; other; other = other->next)
        if (other != window && (other->flags & WN_SHOWN) && other->modality < 2 && other->kind != WK_TOOL &&
            (root_included || other != app->root))
            enable_window(other, false);
}

void uiwnzEnableOwnedWindows(ut_context *context, int activate)
{
    ui_application *app = gui::application(context);
    if (!app)
        return;
    if (app->modal_depth == 0) {
        for (ui_window *window = app->windows; window; window = window->next)
            if ((window->flags & WN_SHOWN) && !(window->flags & WN_DESTROYING) && window->modality < 2)
                enable_window(window, true);
        return;
    }
    ui_window *top = app->modal[app->modal_depth - 1];
    enable_window(top, true);
    if (activate || (app->state & gui::AP_ACTIVE))
        win_activate(top->system);
    if (app->root && !(app->state & gui::AP_SINGLE_DOCUMENT))
        enable_window(app->root, top->kind == WK_DOCUMENT);
}

int uiwnzQueueViewTree(ut_context *context, ui_view *view, uint32_t code)
{
    if (!view)
        return 0;
    // Built-in classes take activation events only when they ask for them.
    const ui_view_class *view_class = view->view_class;
    if (view_class && (view_class->flags & VC_BUILT_IN) && !(view_class->flags & VC_ACTIVATION))
        return 0;
    ui_event event{};
    event.word[0] = code;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    int first = uiezEnqueueDerived(context, &event);
    for (ui_view *child = view->first_child; child; child = child->next_sibling)
        if (int status = uiwnzQueueViewTree(context, child, code); status != 0 && first == 0)
            first = status;
    return first;
}

int uiwnzActivate(ut_context *context, ui_window *window, int activate)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return 17;
    bool active = window->flags & WN_KEYBOARD_ACTIVE;
    if ((activate != 0) == active)
        return 9;
    bool root = window == app->root;
    // The frame of a multiple-document application coming back to the front (a dialog over it
    // closed) gives the front back to its active document: its menu bar and its keys again.
    ui_window *document = nullptr;
    if (activate && root && !(app->state & gui::AP_SINGLE_DOCUMENT) && app->mdi_client)
        if (auto *system = reinterpret_cast<win_window *>(win_send(app->mdi_client, WIN_MDIGETACTIVE, 0, 0)))
            if (ui_window *shown = uizutGetParamProp(system);
                shown && shown->kind == WK_DOCUMENT && !(shown->flags & WN_DESTROYING))
                document = shown;
    if (activate) {
        if (!root)
            app->active = window;
        else if (document)
            app->active = document;
        window->flags |= WN_KEYBOARD_ACTIVE;
    } else {
        if (app->active == window)
            app->active = nullptr;
        window->flags &= ~uint32_t(WN_KEYBOARD_ACTIVE);
        if (!root)
            app->last_active = window->system;
    }
    if (gui::carries_menu_bar(app, window) || document)
        gui::menu_window_activated(context);
    ui_event event{};
    event.word[0] = activate ? UIEV_WIN_ACTIVATED : UIEV_WIN_DEACTIVATED;
    event.word[1] = reinterpret_cast<uintptr_t>(window);
    if (int status = uiezEnqueueDerived(window->context, &event); status != 0)
        return status;
    // The window's own view stands for its parts: each part view is one of its children.
    if (window->top)
        for (ui_view *part = window->top->first_child; part; part = part->next_sibling)
            if (int status = uiwnzQueueViewTree(context, part, activate ? UIEV_VIEW_ACTIVATED
                                                                        : UIEV_VIEW_DEACTIVATED);
                status != 0)
                return status;
    if (activate && !root)
        uimnzClipboardState(context, window, 0x40 | 0x80 | (window->selection_owner ? 0x4 : 0) |
                                                 (window->paste_target ? 0x8 : 0));
    return 0;
}

void uiwnzReleaseCapture(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (app && window && app->capture_view && app->capture_view->window == window)
        uiezEndCapture(context, app->capture_view);
}


ui_window *uiwnzCreateDialog(ut_context *context, const char *title, int width, int height)
{
    ui_window *window = uiwnzCreatePopup(context, 3, title, width, height);
    if (!window)
        return nullptr;
    window->flags |= WN_FOCUS_TRAVERSAL;
    if (uiwnsh(context, window) != 0) {
        uiwnzCloseWindow(context, window);
        return nullptr;
    }
    return window;
}

ui_window *uiwnzCreatePopup(ut_context *context, int kind, const char *title, int width, int height)
{
    // The content stays drawn in the dialog's own system window (an OLE view or a control made
    // in it is the dialog's child), grounded on the dialog's face: labels and flat buttons take
    // their parent's colours, which were the window's white.
    ui_window_attrs attrs{};
    attrs.mask = UIWA_KIND | UIWA_SIZE | UIWA_TITLE | UIWA_BACKGROUND;
    attrs.background = uint32_t(uiwsfc(context, 0xC0C0, 0xC0C0, 0xC0C0));
    attrs.kind = uint32_t(kind);
    attrs.width = int16_t(width);
    attrs.height = int16_t(height);
    attrs.title = ui_string{const_cast<char *>(title ? title : ""), -1, 0};
    return uiwnc(context, &attrs);
}

void uiwnzCloseWindow(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return;
    window->flags |= WN_DESTROYING | WN_DESTROYED | WN_BEING_FREED;
    if (app->active == window)
        app->active = nullptr;
    if (app->root && win_get_active() == window->system)
        win_activate(app->root->system);
    bool document = gui::mdi_document(app, window);
    if (document && win_send(app->mdi_client, WIN_MDIGETACTIVE, 0, 0) == intptr_t(window->system))
        win_send(app->mdi_client, WIN_MDINEXT, uintptr_t(window->system), 0);
    gui::uiwnzFreeRecord(context, window);
    if (document)
        gui::refresh_window_list(context);
}

// Hidden at once; the record and its views go when the destroy event is dispatched, so that
// the handler still sees a whole window.
static int uiwnzRequestDestroy(ut_context *context, ui_window *window)
{
    if (int status = uiwnhi(context, window); status != 0)
        return status;
    ui_event destroy{};
    destroy.word[0] = UIEV_WIN_DESTROY;
    destroy.word[1] = reinterpret_cast<uintptr_t>(window);
    if (int status = uiezEnqueueDerived(context, &destroy); status != 0)
        return status;
    window->flags |= WN_DESTROYING;
    return 0;
}

int uiwnd(ut_context *context, ui_window *window)
{
    if (!window)
        return 17;
    if (window->kind == WK_ROOT || (window->flags & WN_DESTROYING))
        return 9;
    return uiwnzRequestDestroy(context, window);
}

int uiwnru(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return 17;
    if (window->modality < 2)
        return 9;
    if (int status = uiwnsh(context, window); status != 0)
        return status;
    window->flags |= WN_MODAL;
    uint32_t looping = app->state & gui::AP_LOOP_ACTIVE;
    app->state |= gui::AP_LOOP_ACTIVE;
    int quit = 0;
    // A window closed from its own handlers is freed inside the run when no outer loop runs;
    // the run then only tells that it ended.
    ui_window *outer = app->running_modal;
    app->running_modal = window;
    // Headless the run gives control back once nothing is left to do, so that the caller can
    // answer for the user; on a display the user answers, and the run waits for it.
    int status = gui::run_loop(context, window, win_on_display(), &quit);
    const bool freed = app->running_modal != window;
    app->running_modal = outer;
    if (!looping && app->queue->depth == 0)
        app->state &= ~gui::AP_LOOP_ACTIVE;
    if (status != 0)
        return status;
    if (freed)
        return 0;
    return (window->flags & WN_MODAL) ? 9 : 0;
}

int uiwnsh(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return 17;
    if (window->flags & WN_SHOWN)
        return 0;
    window->flags |= WN_SHOWN | WN_SHOW_PENDING;
    if (app->modal_depth == 0)
        app->reactivate = window->kind == WK_DOCUMENT ? nullptr : app->active;
    bool blocked = app->modal_depth > 0 && window->modality < 2;
    int command = window->kind == WK_QUIET                                   ? WIN_SW_SHOWNOACTIVATE
                  : (window->flags & WN_MINIMISED)                           ? WIN_SW_SHOWMINIMIZED
                  : (window->flags & (WN_MAXIMISED | WN_SHOW_MAXIMISED))     ? WIN_SW_SHOWMAXIMIZED
                                                                             : WIN_SW_SHOWNORMAL;
    if (!single_document_root(app, window))
        win_show_as(window->system, command);
    window->flags &= ~uint32_t(WN_SHOW_MAXIMISED);
    // Showing activates, as the platform's show does: a document of the frame's client
    // through the client, the window that shows without activation not at all, nor one that
    // a modal window blocks.
    if (!blocked && gui::mdi_document(app, window))
        win_send(app->mdi_client, WIN_MDIACTIVATE, uintptr_t(window->system), 0);
    else if (!blocked && window->kind != WK_QUIET && !single_document_root(app, window))
        win_activate(window->system);
    if (window->modality >= 2) {
        if (app->modal_depth == 16) {
            window->flags &= ~WN_SHOW_PENDING;
            return 2;
        }
        uiwnzDisableForModal(context, window);
        app->modal[app->modal_depth++] = window;
    }
    ui_event shown{};
    shown.word[0] = UIEV_WIN_SHOWN;
    shown.word[1] = reinterpret_cast<uintptr_t>(window);
    if (int status = uiezEnqueueDerived(context, &shown); status != 0) {
        window->flags &= ~WN_SHOW_PENDING;
        return status;
    }
    if (window->kind != WK_ROOT && window->content)
        uivwmp(context, window->content);
    if (map_bars(context, window, true))
        uiwnzAdjustApiSize(context, window);
    if (blocked && window->kind != WK_TOOL)
        enable_window(window, false);
    if (window->kind == WK_DOCUMENT)
        gui::refresh_window_list(context);
    return 0;
}

int uiwnhi(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return 17;
    if (!(window->flags & WN_SHOWN))
        return 0;
    window->flags &= ~uint32_t(WN_SHOWN);
    ui_event hidden{};
    hidden.word[0] = UIEV_WIN_HIDDEN;
    hidden.word[1] = reinterpret_cast<uintptr_t>(window);
    int status = uiezEnqueueDerived(context, &hidden);
    int place = -1;
    for (int i = 0; i < app->modal_depth; ++i)
        if (app->modal[i] == window)
            place = i;
    if (place >= 0) {
        // The windows above it go first, each ending its own run.
        while (app->modal_depth > place + 1)
            uiwnhi(context, app->modal[app->modal_depth - 1]);
        --app->modal_depth;
    }
    if (window->flags & WN_MODAL)
        uiwnzEndModal(context, window);
    if (place >= 0)
        uiwnzEnableOwnedWindows(context, 1);
    if (gui::mdi_document(app, window)) {
        // Sent to the back: the next document takes the activation, or none is active.
        bool active = win_send(app->mdi_client, WIN_MDIGETACTIVE, 0, 0) == intptr_t(window->system);
        uiwnzSendToBack(window->system, active ? 1 : 0);
        if (active && win_send(app->mdi_client, WIN_MDIGETACTIVE, 0, 0) == intptr_t(window->system))
            win_send(app->mdi_client, WIN_MDIACTIVATE, 0, 0);
        if (window->flags & WN_MAXIMISED) {
            window->flags |= WN_SHOW_MAXIMISED;
            win_show_as(window->system, WIN_SW_RESTORE);
        }
    }
    if (app->modal_depth == 0 && win_get_active() == window->system && app->reactivate &&
        app->reactivate != window && !(app->reactivate->flags & WN_DESTROYING)) {
        win_activate(app->reactivate->system);
        app->reactivate = nullptr;
    } else if (app->root && win_get_active() == window->system) {
        win_activate(app->root->system);
    }
    if (!single_document_root(app, window))
        win_show(window->system, 0);
    if (map_bars(context, window, false))
        uiwnzAdjustApiSize(context, window);
    if (window->kind == WK_DOCUMENT)
        gui::refresh_window_list(context);
    return status;
}

int uiwnra(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window || !(window->flags & WN_SHOWN))
        return 0;
    if (window->flags & WN_MINIMISED)
        win_show_as(window->system, WIN_SW_RESTORE);
    win_set_z_order(window->system, 0);
    if (gui::mdi_document(app, window)) {
        win_send(app->mdi_client, WIN_MDIACTIVATE, uintptr_t(window->system), 0);
        if (app->root)
            win_activate(app->root->system);
    } else if (window->kind != WK_QUIET) {
        win_activate(window->system);
    }
    return 0;
}

void uiwnzSetAppActive(ut_context *context, int active)
{
    ui_application *app = gui::application(context);
    if (!app)
        return;
    // No toolbar button repeats while it is held here, so none has a repeat to stop.
    if (active)
        app->state |= gui::AP_ACTIVE;
    else
        app->state &= ~uint32_t(gui::AP_ACTIVE);
}

void uiwnzSyncPopList(ui_application *app)
{
    ui_window *window = app ? app->active : nullptr;
    ui_view *focus = window ? window->focus : nullptr;
    if (!focus || !focus->system || !focus->view_class || (window->flags & WN_MINIMISED))
        return;
    const ui_string &name = focus->view_class->name;
    if (!name.text || name.length != 7 || std::memcmp(name.text, "poplist", 7) != 0)
        return;
    if (win_send(focus->system, WIN_CB_GETDROPPEDSTATE, 0, 0))
        win_send(focus->system, WIN_CB_SHOWDROPDOWN, 0, 0);
}

void uiwnzSendToBack(win_window *system, int raise_next)
{
    win_window *parent = win_parent(system);
    if (!parent)
        return;
    // Siblings from the bottom of the z-order up.
    std::vector<win_window *> siblings;
    for (win_window *child = win_first_child(parent); child; child = win_next_sibling(child))
        siblings.push_back(child);
    auto at = std::find(siblings.begin(), siblings.end(), system);
    if (at == siblings.end())
        return;
    auto bottom = std::find_if(siblings.begin(), siblings.end(), win_is_visible);
    win_window *next = nullptr;
    for (auto below = at; below != siblings.begin() && !next;)
        if (win_is_visible(*--below))
            next = *below;
    if (bottom != at)
        win_set_z_order(system, 1);
    if (raise_next && next) {
        win_set_z_order(next, 0);
        // in a frame's client the document brought up takes the activation
        win_send(parent, WIN_MDIACTIVATE, reinterpret_cast<uintptr_t>(next), 0);
    }
}

void uiwnzCycleWindow(ut_context *context, win_window *system)
{
    ui_application *app = gui::application(context);
    if (app && app->mdi_client && system)
        win_send(app->mdi_client, WIN_MDINEXT, uintptr_t(system), 0);
}

ui_view *uiwnzContentView(ui_window *window)
{
    return window ? window->content : nullptr;
}

void uiwnzEndModal(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return;
    window->flags &= ~WN_MODAL;
    for (gui::run_level *level = app->queue->levels_last; level; level = level->previous)
        if (level->window == window)
            level->done = 1;
}

}  // extern "C"
