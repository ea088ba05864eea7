// View classes and their list, views (creation, generic set and get, destruction), the
// view tree operations the core needs (show, hide, stacking, names, updates, synthetic
// events, leaf walks), keyboard focus, and the view-core window procedure that turns the
// platform's messages for a view into toolkit events.
//
// A view's life: created (4097 posted) -> shown and hidden -> being destroyed (0x8000,
// 4098 posted children first) -> destroyed event delivered (0x10000) -> freed.
#include "gui_internal.h"
#include "drag_drop_internal.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <utility>

#include "langsupport.h"
#include "win_controls.h"
#include "win_menu.h"

namespace {

// The creation behind uivwzCreate, once the role is published.
ui_view *create_view(ut_context *ctx, ui_view_class *view_class, ui_view *parent, const ui_view_attrs *attrs,
                     void *creation_data, int role);

const char kViewCoreClass[] = "ui23Viewcore_W32";
const char kDrawnClass[] = "ui23Drawn_W32";

struct class_node {
    class_node *previous;
    class_node *next;
    ui_view_class *view_class;
};

// Bits the generic set accepts in the first and second mask words.
constexpr uint32_t kSetRefused = 0x2 | 0x40 | 0x40000 | 0x200000 | 0x400000 | 0x800000 |
                                 0x1000000 | 0x8000000 | 0x10000000;
constexpr uint32_t kSetSecond = 0x39F;

class_node *&class_list(ui_application *app)
{
    return reinterpret_cast<class_node *&>(app->view_classes);
}

void unlink_class_node(ui_application *app, class_node *node, ut_context *context)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        class_list(app) = node->next;
    if (node->next)
        node->next->previous = node->previous;
    gui::release(context, node);
}

int insert_class(ut_context *context, ui_view_class *view_class)
{
    ui_application *app = gui::application(context);
    auto *node = static_cast<class_node *>(gui::allocate(context, sizeof(class_node)));
    if (!node)
        return 12;
    node->view_class = view_class;
    node->next = class_list(app);
    if (node->next)
        node->next->previous = node;
    class_list(app) = node;
    return 0;
}

uint8_t name_bucket(const ui_string &name)
{
    uint8_t hash = 0;
    size_t length = name.length < 0 ? std::strlen(name.text) : size_t(name.length);
    for (size_t i = 0; i < length; ++i)
        hash = uint8_t(hash * 31 + uint8_t(name.text[i]));
    return uint8_t(hash % 41);
}

void leave_name_bucket(ui_application *app, ui_view *view)
{
    if (!view->name.text || view->name.length == 0)
        return;
    for (ui_view **link = &app->name_buckets[name_bucket(view->name)]; *link; link = &(*link)->name_next) {
        if (*link == view) {
            *link = view->name_next;
            break;
        }
    }
    view->name_next = nullptr;
}

void unlink_from_parent(ui_view *view)
{
    ui_view *parent = view->parent;
    if (!parent)
        return;
    if (view->previous_sibling)
        view->previous_sibling->next_sibling = view->next_sibling;
    else
        parent->first_child = view->next_sibling;
    if (view->next_sibling)
        view->next_sibling->previous_sibling = view->previous_sibling;
    else
        parent->last_child = view->previous_sibling;
    view->next_sibling = view->previous_sibling = nullptr;
}

void link_above(ui_view *view, ui_view *below)
{
    ui_view *parent = view->parent;
    view->previous_sibling = below;
    view->next_sibling = below ? below->next_sibling : parent->first_child;
    if (view->next_sibling)
        view->next_sibling->previous_sibling = view;
    else
        parent->last_child = view;
    if (below)
        below->next_sibling = view;
    else
        parent->first_child = view;
}


int post_view_event(ut_context *context, ui_view *view, uint32_t code)
{
    ui_event event{};
    event.word[0] = code;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    return uiezEnqueueDerived(context, &event);
}

uint32_t modifier_bits()
{
    uint32_t bits = 0;
    if (win_key_state(WIN_VK_SHIFT) & 0x8000)
        bits |= UIKY_SHIFT;
    if (win_key_state(WIN_VK_CONTROL) & 0x8000)
        bits |= UIKY_CONTROL;
    if (win_key_state(WIN_VK_ALT) & 0x8000)
        bits |= UIKY_ALT;
    return bits;
}

// The context menu asked for: from the keyboard (lparam -1) at the view's centre, or at the
// origin of a container; from the mouse at the pointer, where a container hands it to the
// shown and enabled child under the pointer. A pointer grab ends first; the view gets the
// context-menu click with the state of the modifier keys. 0 when it cannot be posted.
intptr_t context_menu(ut_context *context, ui_view *view, intptr_t lparam)
{
    // A window's content holds the dialog's controls whichever class draws it.
    bool container = gui::is_container(view->view_class) || view->role == 1;
    ui_view *target = view;
    int x = 0, y = 0;
    if (lparam == -1) {
        if (!container) {
            x = view->width / 2;
            y = view->height / 2;
        }
    } else {
        x = int16_t(lparam & 0xFFFF);
        y = int16_t((lparam >> 16) & 0xFFFF);
        win_screen_to_client(view->system, &x, &y);
        x -= view->origin_x;
        y -= view->origin_y;
        // The child on top under the pointer: a later sibling lies over an earlier one, as a
        // dialog's controls lie over a ground drawn under them.
        ui_view *hit = nullptr;
        for (ui_view *child = container ? view->first_child : nullptr; child; child = child->next_sibling)
            if ((child->flags & (VW_SHOWN | VW_ENABLED)) == (VW_SHOWN | VW_ENABLED) && x >= child->x &&
                y >= child->y && x < child->x + child->width && y < child->y + child->height)
                hit = child;
        if (hit) {
            target = hit;
            x -= hit->x + hit->origin_x;
            y -= hit->y + hit->origin_y;
        }
    }
    if (win_get_capture())
        win_release_capture();
    gui::application(context)->buttons_held = 0;
    ui_event event{};
    event.word[0] = UIEV_CONTEXT_CLICK;
    event.word[1] = reinterpret_cast<uintptr_t>(target);
    event.word[2] = uint16_t(x);
    event.word[3] = uint16_t(y);
    event.word[4] = 4;
    event.word[5] = 1;
    event.word[6] = modifier_bits() | ((win_key_state(WIN_VK_CAPS_LOCK) & 0x1) ? UIKY_CAPS : 0);
    return gui::uiezQueueInput(context, &event) == 0 ? 1 : 0;
}

// The system window that holds the pointer for a view: its own, or for a child drawn in its
// parent's window the parent's.
win_window *capture_window(const ui_view *view)
{
    if (view->system)
        return view->system;
    return (view->flags & VW_WINDOWLESS) && view->parent ? view->parent->system : nullptr;
}

// A press in another view of the grab view's window, outside the grab view, is a press
// elsewhere: the grab view's class hears of it (4201) before the press becomes an event.
void tell_grab_of_press(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    ui_view *grab = app->grab_view;
    if (!grab || !app->grab_active || !grab->window || grab->window != view->window)
        return;
    for (ui_view *inside = view; inside; inside = inside->parent)
        if (inside == grab)
            return;
    if (!grab->view_class || !grab->view_class->event)
        return;
    ui_event elsewhere{};
    elsewhere.word[0] = UIEV_PRESS_ELSEWHERE;
    elsewhere.word[1] = reinterpret_cast<uintptr_t>(grab);
    grab->view_class->event(context, grab, grab->instance, &elsewhere);
}

// Mouse messages of a view's system window become button and motion events on the input
// list. The toolkit focus moves to the view first; presses capture the pointer for the
// view's window and releases give it back when no button is left held.
void mouse_message(ut_context *context, ui_view *view, uint32_t message, intptr_t lparam)
{
    ui_application *app = gui::application(context);
    uiezFocusView(context, view);
    bool release = message == WIN_LBUTTONUP || message == WIN_RBUTTONUP || message == WIN_MBUTTONUP;
    if ((app->state & gui::AP_RELEASE_PENDING) &&
        (message == WIN_LBUTTONUP || message == WIN_RBUTTONUP)) {
        app->state &= ~gui::AP_RELEASE_PENDING;
        return;
    }
    const bool press = message == WIN_LBUTTONDOWN || message == WIN_LBUTTONDBLCLK || message == WIN_RBUTTONDOWN ||
                       message == WIN_MBUTTONDOWN;
    if (press)
        tell_grab_of_press(context, view);
    ui_event event{};
    int16_t x = int16_t(lparam & 0xFFFF);
    int16_t y = int16_t((lparam >> 16) & 0xFFFF);
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    event.word[2] = uint16_t(x - view->origin_x);
    event.word[3] = uint16_t(y - view->origin_y);
    if (message == WIN_MOUSEMOVE) {
        if (app->buttons_held && !win_get_capture())
            uiezEndCapture(context, view);
        event.word[0] = UIEV_MOTION;
        event.word[4] = modifier_bits();
        event.word[5] = app->buttons_held;
        gui::uiezQueueInput(context, &event);
        return;
    }
    uint32_t bit = (message == WIN_RBUTTONDOWN || message == WIN_RBUTTONUP) ? 4
                   : (message == WIN_MBUTTONDOWN || message == WIN_MBUTTONUP) ? 2 : 1;
    // Views in instance mode keep the old right-button table: a right release is a
    // context-menu click.
    bool context_click = release && bit == 4 && (view->flags & VW_MODE1);
    if (release) {
        if (context_click) {
            event.word[0] = UIEV_CONTEXT_CLICK;
        } else {
            if (!(app->buttons_held & bit))
                return;
            event.word[0] = UIEV_BUTTON_UP;
        }
        app->buttons_held &= ~bit;
        if (!app->buttons_held && win_get_capture() == capture_window(view))
            win_release_capture();
        event.word[5] = 0;
    } else {
        event.word[0] = UIEV_BUTTON_DOWN;
        event.word[5] = message == WIN_LBUTTONDBLCLK ? 2 : 1;
        app->buttons_held |= bit;
        if (win_window *holder = capture_window(view))
            win_set_capture(holder);
        app->capture_view = view;
    }
    event.word[4] = bit;
    event.word[6] = modifier_bits();
    event.word[7] = app->buttons_held;
    gui::uiezQueueInput(context, &event);
}

bool single_byte_set(ut_context *context)
{
    ui_application *app = gui::application(context);
    const ls_handle *handle = app && app->language ? ls_handle_of_charset(app->charset, app->language) : nullptr;
    return !handle || (ls_properties(handle, app->language) & 0x10);
}

// A unit that begins a character of two: in wide mode a high surrogate, else a byte the
// application's set reads as the first of two.
bool lead_unit(ui_application *app, uint32_t unit)
{
    if (gui::wide_mode(app))
        return unit >= 0xD800 && unit < 0xDC00;
    const ls_handle *handle = app->language ? ls_handle_of_charset(app->charset, app->language) : nullptr;
    if (!handle || unit > 0xFF)
        return false;
    // By the set's byte structure, not by a character the probe pair happens to map to: in
    // Shift JIS a lead such as 0x82 with 0x80 after it stands for no character.
    const char pair[2] = {char(unit), char(0x80)};
    return ls_bytes_of_chars(pair, 2, 1, handle, app->language) == 2;
}

}  // namespace

bool gui::lead_byte(ut_context *context, uint32_t unit)
{
    ui_application *app = gui::application(context);
    return app && lead_unit(app, unit);
}

extern "C" {

int uizutCharAccumulate(ut_context *context, uint32_t unit)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 0;
    if (app->new_char) {
        app->new_char = 0;
        if (lead_unit(app, unit)) {
            app->char_buffer[0] = uint16_t(unit);
            app->char_position = 1;
            return 1;
        }
    }
    app->char_buffer[app->char_position] = uint16_t(unit);
    app->char_buffer[app->char_position + 1] = 0;
    app->char_position = 0;
    return 0;
}

int uivrzKeyProc(ut_context *context, ui_view *view, win_window *system, uint32_t message, uintptr_t wparam,
                 intptr_t lparam)
{
    ui_application *app = gui::application(context);
    app->modifiers = gui::key_modifiers();
    if (message == WIN_CHAR || message == WIN_SYSCHAR) {
        if (uizutCharAccumulate(context, uint32_t(wparam)))
            return 1;
        // A lead and the unit after it make one character: a code point beyond the sixteen
        // bits in wide mode, else the two bytes packed, the lead highest.
        uint32_t lead = app->char_buffer[0], trail = app->char_buffer[1];
        if (lead && trail && lead_unit(app, lead)) {
            wparam = gui::wide_mode(app) ? 0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00) : (lead << 8) | trail;
            app->char_buffer[0] = app->char_buffer[1] = 0;
        }
    }
    // The context-menu keys go on to the system, which asks the window for its menu.
    bool alt = app->modifiers & UIKY_ALT, shift = app->modifiers & UIKY_SHIFT;
    bool menu_key = !alt && ((message == WIN_KEYDOWN && wparam == WIN_VK_APPS) ||
                             (message == WIN_SYSKEYDOWN && wparam == WIN_VK_F10 && shift));
    int withdrawn = 0;
    if (!menu_key)
        uivwzDefWndProc(context, view, system, message, wparam, lparam, &withdrawn);
    if (withdrawn)
        return 1;
    if (view->saved_proc)
        view->saved_proc(system, message, wparam, lparam);
    else
        win_default_proc(system, message, wparam, lparam);
    return 0;
}

}  // extern "C"

namespace gui {

intptr_t uivrzMswWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto *view = uizutvg_ViewGetProp(system);
    if (!view)
        return 0;
    ut_context *context = view->context;
    switch (message) {
    case WIN_KEYDOWN: case WIN_KEYUP: case WIN_CHAR: case WIN_SYSKEYDOWN: case WIN_SYSKEYUP:
    case WIN_SYSCHAR:
        // The event queue translates the keys of single-byte sets; others take the key path,
        // as does Alt+Space, which opens the system menu.
        if (!single_byte_set(context) || (message == WIN_SYSCHAR && wparam == ' '))
            return uivrzKeyProc(context, view, system, message, wparam, lparam) ? 0 : 1;
        gui::uiezQueueRawMessage(context, message, wparam, lparam);
        return 0;
    case WIN_MOUSEMOVE: case WIN_LBUTTONDOWN: case WIN_LBUTTONUP: case WIN_LBUTTONDBLCLK:
    case WIN_RBUTTONDOWN: case WIN_RBUTTONUP: case WIN_MBUTTONDOWN: case WIN_MBUTTONUP:
        // A press gives the keyboard focus, as the platform does; a release does not take it back
        // from where the press sent it.
        if ((message == WIN_LBUTTONDOWN || message == WIN_LBUTTONDBLCLK || message == WIN_RBUTTONDOWN ||
             message == WIN_MBUTTONDOWN) &&
            view->window && (view->flags & VW_FOCUSABLE) && view->window->focus != view)
            uifst(context, view);
        mouse_message(context, view, message, lparam);
        // The platform turns a right release into the request for a context menu; a view in
        // instance mode has already made it its context click.
        if (message == WIN_RBUTTONUP && !(view->flags & VW_MODE1))
            win_default_proc(system, message, wparam, lparam);
        return 0;
    case WIN_SETFOCUS:
        // The platform's focus reached the view: the window's focus follows it.
        if (ui_application *app = gui::application(context))
            app->new_char = 1;
        if (view->window && view->window->focus != view)
            gui::uifszMoveFocus(context, view, view->window);
        return 0;
    case WIN_COMMAND: case WIN_HSCROLL: case WIN_VSCROLL:
        // A command without a control comes from a menu the view's window owns (a pop-up).
        return gui::uizutRouteCommand(context, system, message, wparam, lparam);
    case WIN_CTLCOLOR: {
        // A control of this view's window asks for its colours: they are its own view's.
        ui_view *control = uizutvg_ViewGetProp(reinterpret_cast<win_window *>(lparam));
        int withdrawn = 0;
        intptr_t result = control ? uivwzDefWndProc(context, control, system, message, wparam, lparam, &withdrawn) : 0;
        return withdrawn ? result : win_default_proc(system, message, wparam, lparam);
    }
    case WIN_CANCELMODE: case WIN_SETCURSOR: case WIN_CONTEXTMENU: case WIN_MOUSEACTIVATE: case WIN_MENUSELECT: {
        int withdrawn = 0;
        intptr_t result = uivwzDefWndProc(context, view, system, message, wparam, lparam, &withdrawn);
        return withdrawn ? result : win_default_proc(system, message, wparam, lparam);
    }
    case WIN_ERASEBKGND:
        return uivwzEraseBackground(context, view, reinterpret_cast<win_dc *>(wparam), nullptr, 1);
    case WIN_PAINT: {
        // The exposure covers what the window had invalid: its bounding rectangle, and the
        // region itself when it is more than that rectangle. The paint validates the window
        // and erases the background first, through the platform's erase request.
        win_region *update = win_region_create(0, 0, 0, 0);
        int kind = update ? win_get_update_region(system, update) : WIN_REGION_ERROR;
        win_paint paint;
        if (win_begin_paint(system, &paint))
            win_end_paint(system, &paint);
        if (kind != WIN_SIMPLEREGION && kind != WIN_COMPLEXREGION) {
            win_region_delete(update);
            return 0;
        }
        win_region_offset(update, -view->origin_x, -view->origin_y);
        int left, top, right, bottom;
        win_region_box(update, &left, &top, &right, &bottom);
        if (kind == WIN_SIMPLEREGION) {
            win_region_delete(update);
            update = nullptr;
        }
        ui_event expose{};
        expose.word[0] = UIEV_EXPOSE;
        expose.word[1] = reinterpret_cast<uintptr_t>(view);
        expose.word[2] = (uint32_t(uint16_t(top)) << 16) | uint16_t(left);
        expose.word[3] = (uint32_t(uint16_t(bottom - top)) << 16) | uint16_t(right - left);
        expose.word[4] = reinterpret_cast<uintptr_t>(update);
        // In the middle of another exposure the paint waits on the exposure list, which then
        // owns the region.
        ui_application *app = gui::application(context);
        if ((app->state & gui::AP_EXPOSING) &&
            !(app->state & (gui::AP_DAMAGE_LIST_MODE | gui::AP_UPDATING)) &&
            gui::queue_exposure(context, &expose) == 0)
            update = nullptr;
        else
            gui::uiezDispatchEvent(context, view, &expose);
        win_region_delete(update);
        gui::paint_view_border(context, view);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace gui

namespace {

// Hides one view and its children (which then wait to be shown with it).
// A child drawn inside its parent's window (windowless, or framed by the parent) counts in the
// parent's child region, which is built again when next asked for.
void child_region_stale(ui_view *view)
{
    if ((view->flags & (VW_WINDOWLESS | VW_PARENT_FRAMED)) && view->parent)
        view->parent->flags |= VW_CHILD_REGION_STALE;
}

// The window that shows or hides a view's system window with it: a bar's floating parent.
win_window *outermost_system(ui_view *view)
{
    win_window *parent = (view->flags & VW_MARKED_PARENT) ? win_parent(view->system) : nullptr;
    return parent ? parent : view->system;
}

void uivwzUnmapTree(ut_context *context, ui_view *view, bool asked)
{
    if (!(view->flags & (VW_SHOWN | VW_WAITING)))
        return;
    bool was_shown = view->flags & VW_SHOWN;
    view->flags &= ~(VW_SHOWN | VW_ASKED);
    if (asked)
        view->flags &= ~VW_WAITING;
    else
        view->flags |= VW_WAITING;
    child_region_stale(view);
    if (was_shown) {
        if (view->system && win_get_capture() == view->system)
            win_release_capture();
        if (view->system && view->role != 1)
            win_show(outermost_system(view), 0);
        if (view->view_class && !(view->view_class->flags & 0x20))
            post_view_event(context, view, UIEV_HIDDEN);
    }
    for (ui_view *child = view->first_child; child; child = child->next_sibling)
        uivwzUnmapTree(context, child, false);
}

constexpr uint32_t kScrollPending = 0x4;   // state word bit 2


// Scrolls the view's contents by a distance. Only a view whose window is visible moves
// its origin now; any other keeps the pending bit and scrolls when it is shown. The pixels
// move with the contents, so only what the move uncovers is painted again.
void uivwzScrollBy(ui_view *view, int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    if (view->system && win_is_visible(view->system)) {
        view->origin_x = view->target_x;
        view->origin_y = view->target_y;
        view->state &= ~kScrollPending;
        win_scroll(view->system, dx, dy, nullptr);
    }
    if (view->first_child && gui::is_container(view->view_class))
        view->flags |= VW_CHILD_REGION_STALE;
}

// Scrolls to the requested offset (or, without a request, to a pending target).
void uivwzScrollTo(ui_view *view, const int16_t *target)
{
    if (target) {
        view->target_x = target[0];
        view->target_y = target[1];
        view->state |= kScrollPending;
    } else if (!(view->state & kScrollPending)) {
        return;
    }
    uivwzScrollBy(view, view->target_x - view->origin_x, view->target_y - view->origin_y);
}

void uivwzMapTree(ut_context *context, ui_view *view, bool force)
{
    if (view->flags & VW_SHOWN)
        return;
    if (!force && !(view->flags & VW_WAITING))
        return;
    if (view->flags & VW_WINDOWLESS) {
        // Asked first: it is shown once its shown event is on its way.
        view->flags |= VW_ASKED;
        if (post_view_event(context, view, UIEV_SHOWN) != 0)
            return;
        view->flags |= VW_SHOWN;
        child_region_stale(view);
    } else {
        view->flags |= VW_SHOWN;
        if (view->system)
            win_show(outermost_system(view), 1);
        if (view->view_class && !(view->view_class->flags & 0x20))
            post_view_event(context, view, UIEV_SHOWN);
    }
    view->flags &= ~VW_WAITING;
    for (ui_view *child = view->first_child; child; child = child->next_sibling)
        uivwzMapTree(context, child, false);
    if ((view->flags & VW_SCROLLABLE) &&
        (view->target_x != view->origin_x || view->target_y != view->origin_y))
        uivwzScrollTo(view, nullptr);
}

// Focus-in events from just below the turning point down to the view, outermost first.
int uifszQueueFocusIn(ut_context *context, ui_view *view, ui_view *stop)
{
    if (!view || view == stop)
        return 0;
    if (int status = uifszQueueFocusIn(context, view->parent, stop); status != 0)
        return status;
    ui_event in{};
    in.word[0] = UIEV_FOCUS_PATH_IN;
    in.word[1] = reinterpret_cast<uintptr_t>(view);
    return gui::uiezQueueInput(context, &in);
}

int depth_of(ui_view *view)
{
    int depth = 0;
    for (; view; view = view->parent)
        ++depth;
    return depth;
}

ui_view *turning_view(ui_view *view)
{
    while (view->parent && view->role == 4)
        view = view->parent;
    return view;
}

ui_view *uifszFirstFocusable(ui_view *top)
{
    for (ui_view *child = top->first_child; child; child = child->next_sibling) {
        if (!(child->flags & VW_SHOWN))
            continue;
        if (child->first_child) {
            if (ui_view *found = uifszFirstFocusable(child))
                return found;
            continue;
        }
        if ((child->flags & (VW_FOCUSABLE | VW_TAB_STOP | VW_ENABLED)) ==
            (VW_FOCUSABLE | VW_TAB_STOP | VW_ENABLED))
            return child;
    }
    return nullptr;
}

}  // namespace

namespace gui {

void unlink_update(ui_application *app, ui_view *view)
{
    if (!view->in_update_list)
        return;
    if (view->update_previous)
        view->update_previous->update_next = view->update_next;
    else
        app->update_first = view->update_next;
    if (view->update_next)
        view->update_next->update_previous = view->update_previous;
    else
        app->update_last = view->update_previous;
    view->update_next = view->update_previous = nullptr;
    view->in_update_list = 0;
}

intptr_t uizutRouteCommand(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam,
                           intptr_t lparam)
{
    if (message == WIN_COMMAND && lparam == 0)
        return context ? uimnzHandleCommand(context, uint32_t(wparam & 0xFFFF)) : 0;
    auto *control_window = reinterpret_cast<win_window *>(lparam);
    ui_view *control = control_window ? uizutvg_ViewGetProp(control_window) : nullptr;
    if (control && control->view_class && control->view_class->command)
        return control->view_class->command(control, window, message, wparam, lparam);
    return 0;
}

// The view core's window class lives in the library record's last class slot.
int register_view_core_class()
{
    return uizdlRegisterClass(nullptr, kViewCoreClass, library_slot(6), uivrzMswWndProc, nullptr);
}

// Drawn views have a window class of their own, registered on the first one made.
int register_drawn_class()
{
    return uizdlRegisterClass(nullptr, kDrawnClass, library_slot(5), uidnzMswWndProc, nullptr);
}

win_window *create_core_window(ut_context *, ui_view *view)
{
    const bool drawn = view->view_class == uidnvc();
    if ((drawn ? register_drawn_class() : register_view_core_class()) != 0)
        return nullptr;
    ui_view *parent = view->parent;
    win_window *parent_system = parent && parent->system ? parent->system : view->window->system;
    view->system = win_create(drawn ? kDrawnClass : kViewCoreClass, "",
                              WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_STYLE_CLIPCHILDREN, 0, 0, 0, 0,
                              parent_system);
    if (view->system)
        uizutvs_ViewSetProp(view->system, view);
    return view->system;
}

void classes_clear(ui_application *app)
{
    app->view_classes = nullptr;
}

void uivczReleaseAll(ut_context *context)
{
    ui_application *app = application(context);
    while (class_node *node = class_list(app)) {
        ui_view_class *view_class = node->view_class;
        if (view_class->flags & VC_BUILT_IN) {
            if (view_class->release)
                view_class->release(context, view_class);
            unlink_class_node(app, node, context);
        } else if (uivcd(context, view_class) != 0) {
            unlink_class_node(app, node, context);
        }
    }
}

// A colour index of the view's window resolved to its system colour value: white as a plain
// value, every other colour relative to the palette. False for an index the palette lacks.
bool resolve_colour(ut_context *context, const ui_view *view, int32_t index, uint32_t *out)
{
    ui_application *app = application(context);
    ui_palette *palette = view->window && view->window->palette ? view->window->palette : app->default_palette;
    if (!palette || index < 0 || index >= palette->capacity || palette->entries[index].kind == INT32_MAX)
        return false;
    *out = uicpzColorRef(context, palette, index);
    return true;
}

namespace {

// The live views' table is probed linearly from a multiplicative hash, its size a power of
// two and at most half full, so that a look-up is a multiply, a shift and a compare or two,
// with no division and no list to follow; it sits in the application record itself, one load
// nearer than a table of its own.
size_t slot_of(const live_view_table &t, const ui_view *view)
{
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(view)) * 0x9E3779B97F4A7C15ull) >> t.shift);
}

void put_live(live_view_table &t, const ui_view *view);

void grow_live(live_view_table &t)
{
    const ui_view **previous = t.slots;
    const size_t previous_size = t.size;
    t.size = std::max<size_t>(16, 2 * t.size);
    t.slots = new const ui_view *[t.size]();
    t.shift = 64 - std::countr_zero(t.size);
    t.used = 0;
    for (size_t i = 0; i < previous_size; ++i)
        if (previous[i])
            put_live(t, previous[i]);
    delete[] previous;
}

void put_live(live_view_table &t, const ui_view *view)
{
    if (2 * (t.used + 1) > t.size)
        grow_live(t);
    size_t i = slot_of(t, view);
    while (t.slots[i] && t.slots[i] != view)
        i = (i + 1) & (t.size - 1);
    if (!t.slots[i]) {
        t.slots[i] = view;
        ++t.used;
    }
}

// Backward-shift removal: the entries after the hole that would no longer be reached from
// their home slot move into it, so a probe never meets a gap inside its run.
void drop_live(live_view_table &t, const ui_view *view)
{
    if (!t.slots)
        return;
    const size_t mask = t.size - 1;
    size_t i = slot_of(t, view);
    while (t.slots[i] != view) {
        if (!t.slots[i])
            return;
        i = (i + 1) & mask;
    }
    for (size_t j = (i + 1) & mask; t.slots[j]; j = (j + 1) & mask) {
        const size_t home = slot_of(t, t.slots[j]);
        if (((j - home) & mask) >= ((j - i) & mask)) {
            t.slots[i] = t.slots[j];
            i = j;
        }
    }
    t.slots[i] = nullptr;
    --t.used;
}

}  // namespace

bool view_alive(ut_context *context, const ui_view *view)
{
    const ui_application *app = application(context);
    if (!app || !app->live_views.slots)
        return false;
    const live_view_table &t = app->live_views;
    for (size_t i = slot_of(t, view);; i = (i + 1) & (t.size - 1)) {
        if (t.slots[i] == view)
            return true;
        if (!t.slots[i])
            return false;
    }
}

void free_live_views(ui_application *app)
{
    delete[] app->live_views.slots;
    app->live_views = {};
}

ui_view *uivwzNew(ut_context *context, ui_window *window, ui_view *parent,
                  const ui_view_attrs *attrs, ui_view_class *view_class)
{
    auto *view = static_cast<ui_view *>(allocate(context, sizeof(ui_view)));
    if (!view)
        return nullptr;
    view->flags = VW_FOCUSABLE | VW_TAB_STOP | VW_ENABLED | VW_FLAG_A | VW_MODE0;
    view->context = context;
    view->role = 4;
    view->event_mask = -1;
    view->layout_word = 7;
    view->damage_bits = 0x1;
    ui_application *app = application(context);
    bool rtl = app->rtl_flags & 0x1;
    uint32_t mask = attrs ? attrs->mask : 0;
    // A view asked to read its own way reads so from the start, so that a control made for it
    // takes that reading order's alignment and reading style.
    const uint32_t mask2 = (mask & UIVA_MASK2) ? attrs->mask2 : 0;
    view->reading_order = !rtl ? 1 : parent ? parent->reading_order : app->reading_order;
    if (rtl && (mask2 & UIVA2_READING_ORDER))
        view->reading_order = attrs->reading_order;
    view->keyboard_direction = rtl && view->reading_order == 2 ? 2 : 1;
    if (mask2 & UIVA2_KEYBOARD_DIRECTION)
        view->keyboard_direction = attrs->keyboard_direction;
    if (parent) {
        view->foreground = parent->foreground;
        view->background = parent->background;
        view->foreground_system = parent->foreground_system;
        view->background_system = parent->background_system;
        if (parent->window && parent == parent->window->top)
            view->flags |= VW_WAITING;
    } else if (window) {
        view->foreground = window->foreground;
        view->background = window->background;
        if (!resolve_colour(context, view, view->foreground, &view->foreground_system) ||
            !resolve_colour(context, view, view->background, &view->background_system)) {
            release(context, view);
            return nullptr;
        }
    }
    // A requested font is applied by the set; until then, and for views without one, the
    // parent's, or by the window's kind the dialogs' and the alerts' fonts.
    if (parent && !(mask & UIVA_FONT))
        view->font = parent->font;
    else if (!parent && window && (window->kind == WK_DIALOG || window->kind == WK_TOOL))
        view->font = gui::make_stock_fonts(context) == 0 ? app->dialog_font : nullptr;
    else if (!parent && window && window->kind == WK_ALERT)
        view->font = gui::make_stock_fonts(context) == 0 ? app->message_font : nullptr;
    else
        view->font = app->default_font;
    if (mask & UIVA_SCROLLABLE && attrs->scrollable)
        view->flags |= VW_SCROLLABLE;
    if (mask & UIVA_FLAG_B && attrs->flag_b)
        view->flags |= VW_FLAG_B;
    if (mask & UIVA_BORDERED && attrs->bordered)
        view->flags |= VW_BORDERED;
    view->border_width = int16_t(win_system_metric(WIN_METRIC_BORDER));
    view->view_class = view_class;
    view->parent = parent;
    view->window = window;
    if (app->dnd && uiddzViewRecordNew(context, view) != 0) {
        release(context, view);
        return nullptr;
    }
    put_live(app->live_views, view);
    if (parent)
        link_above(view, parent->last_child);
    return view;
}

void uivwzFree(ut_context *context, ui_view *view, int free_record)
{
    // A view of a control family that goes with its window has not had its destroyed event:
    // the family's event entry takes it now, frees its data and comes back here without it.
    ui_view_class *view_class = view->view_class;
    if (free_record && view->instance && view_class && (view_class->flags & VC_BUILT_IN) && view_class->event &&
        !(view->flags & VW_DELIVERED)) {
        view->flags |= VW_DELIVERED;
        ui_event destroyed{};
        destroyed.word[0] = UIEV_DESTROY;
        destroyed.word[1] = reinterpret_cast<uintptr_t>(view);
        view_class->event(context, view, view->instance, &destroyed);
        return;
    }
    // A made class with data of its own hears of the end too, and the view goes on here.
    if (free_record && view->instance && view_class && !(view_class->flags & VC_BUILT_IN) && view_class->event &&
        !(view->flags & VW_DELIVERED)) {
        view->flags |= VW_DELIVERED;
        ui_event destroyed{};
        destroyed.word[0] = UIEV_DESTROY;
        destroyed.word[1] = reinterpret_cast<uintptr_t>(view);
        view_class->event(context, view, view->instance, &destroyed);
    }
    ui_application *app = application(context);
    while (view->first_child)
        uivwzFree(context, view->first_child, 1);
    if (app->focus_target == view)
        app->focus_target = nullptr;
    if (app->focus_view == view)
        app->focus_view = nullptr;
    if (app->capture_view == view)
        app->capture_view = nullptr;
    if (app->grab_view == view) {
        app->grab_view = nullptr;
        app->grab_active = 0;
    }
    if (ui_window *window = view->window) {
        if (window->focus == view)
            window->focus = nullptr;
        for (ui_view *&remembered : window->part_focus)
            if (remembered == view)
                remembered = nullptr;
        if (window->default_button == view)
            window->default_button = nullptr;
        if (window->cancel_button == view)
            window->cancel_button = nullptr;
        if (window->selection_owner == view)
            window->selection_owner = nullptr;
        if (window->paste_target == view)
            window->paste_target = nullptr;
    }
    unlink_from_parent(view);
    leave_name_bucket(app, view);
    if (view->system && !(view->window && view->system == view->window->system)) {
        uivwzRestoreWndProc(view);
        uizutvs_ViewSetProp(view->system, nullptr);
        // A bar's floating parent was made for it and goes with it.
        win_window *parent = win_parent(view->system);
        win_destroy((view->flags & VW_MARKED_PARENT) && parent ? parent : view->system);
    }
    view->system = nullptr;
    unlink_update(app, view);
    uiezRemoveViewEvents(context, view);
    uizutStringFreeInternal(context, &view->pattern);
    uizutStringFreeInternal(context, &view->name);
    win_region_delete(view->child_region);
    view->child_region = nullptr;
    uiddzViewRecordFree(context, view);
    if (free_record) {
        if (view->window && view->window->top == view)
            view->window->top = nullptr;
        if (view->window && view->window->content == view)
            view->window->content = nullptr;
        drop_live(app->live_views, view);
        release(context, view);
    }
}

// A toolbar or status bar shown or hidden makes its window lay its parts out again, unless
// the window is minimised.
void bar_relayout(ut_context *context, ui_view *view)
{
    ui_window *window = view->window;
    if (view->role >= 8 && view->role <= 10 && window && window->top == view->parent &&
        !(window->flags & WN_MINIMISED))
        uiwnzAdjustApiSize(context, window);
}

int view_place(ut_context *context, ui_view *view, int16_t x, int16_t y, int16_t width, int16_t height)
{
    bool resized = width != view->applied_width || height != view->applied_height;
    view->x = x;
    view->y = y;
    view->width = width;
    view->height = height;
    if (resized && uiezEnqueueResize(context, view) != 0)
        return 1;
    // A bar in a floating parent moves that window, which sizes the bar to its client area.
    win_window *floating = (view->flags & VW_MARKED_PARENT) && view->system ? win_parent(view->system) : nullptr;
    if (floating)
        win_move(floating, x, y, width, height);
    else if (view->system && !(view->window && view->system == view->window->system))
        win_move(view->system, x, y, width, height);
    view->applied_width = width;
    view->applied_height = height;
    return 0;
}

int uifszMoveFocus(ut_context *context, ui_view *view, ui_window *window)
{
    ui_application *app = application(context);
    app->focus_target = view;
    ui_view *old = window->focus;
    if (old == view)
        return 0;
    window->focus = view;
    ui_view *part_view = view ? view : old;
    window->part_focus[(part_view->flags >> 25) & 0x7] = view;

    ui_view *turn;
    ui_view *reached = old;
    if (!old) {
        turn = turning_view(view);
    } else if (!view) {
        turn = turning_view(old);
    } else {
        ui_view *a = old, *b = view;
        int da = depth_of(a), db = depth_of(b);
        while (da > db) {
            reached = a;
            a = a->parent;
            --da;
        }
        while (db > da) {
            b = b->parent;
            --db;
        }
        while (a != b) {
            reached = a;
            a = a->parent;
            b = b->parent;
        }
        turn = a;
    }
    if (old) {
        if (turn == old) {
            ui_event out{};
            out.word[0] = UIEV_FOCUS_PATH_OUT;
            out.word[1] = reinterpret_cast<uintptr_t>(reached);
            if (uiezQueueInput(context, &out) != 0)
                return 1;
        } else {
            for (ui_view *v = old; v && v != turn; v = v->parent) {
                ui_event out{};
                out.word[0] = UIEV_FOCUS_PATH_OUT;
                out.word[1] = reinterpret_cast<uintptr_t>(v);
                if (uiezQueueInput(context, &out) != 0)
                    return 1;
            }
        }
    }
    if (view) {
        if (view == turn) {
            ui_event in{};
            in.word[0] = UIEV_FOCUS_PATH_IN;
            in.word[1] = reinterpret_cast<uintptr_t>(view);
            if (uiezQueueInput(context, &in) != 0)
                return 1;
        } else if (uifszQueueFocusIn(context, view, turn) != 0) {
            return 1;
        }
    }
    return 0;
}

int uifszClearFocus(ut_context *context, ui_window *window)
{
    return uifszMoveFocus(context, nullptr, window);
}

void uiznvzFocusNext(ut_context *context, ui_window *window, int forward)
{
    ui_view *focus = window->focus;
    if (!focus || focus->role != 4)
        return;
    ui_view *next = uiznvFindLeafWithFlags(focus, 0x41C, forward);
    ui_event validate{};
    validate.word[0] = UIEV_VALIDATE;
    validate.word[1] = reinterpret_cast<uintptr_t>(focus);
    uiezDispatchEvent(context, focus, &validate);
    if (!validate.word[2] && next != focus)
        uifst(context, next);
}

bool of_built_in_class(const ui_view *view, const char *name)
{
    const ui_view_class *view_class = view->view_class;
    size_t length = std::strlen(name);
    return view_class && (view_class->flags & VC_BUILT_IN) && view_class->name.text &&
           size_t(view_class->name.length) == length && std::memcmp(view_class->name.text, name, length) == 0;
}

bool three_d_class(const ui_view *view)
{
    return of_built_in_class(view, "field") || of_built_in_class(view, "tedit") || of_built_in_class(view, "tlist") ||
           of_built_in_class(view, "poplist");
}

void uifszSetFocus(ut_context *context, ui_view *view)
{
    ui_application *app = application(context);
    if (!view)
        view = app->focus_target ? app->focus_target : app->active ? app->active->focus : nullptr;
    if (!view || !view->system || !view->window)
        return;
    // The platform closes a dropped list that loses the focus: the list stays open.
    if (of_built_in_class(view, "poplist") && win_send(view->system, WIN_CB_GETDROPPEDSTATE, 0, 0))
        return;
    if (view->window->flags & WN_KEYBOARD_ACTIVE)
        win_set_focus(view->system);
}

}  // namespace gui

extern "C" {

ui_view_class *uivcc(ut_context *context, const ui_class_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app || !attrs)
        return nullptr;
    auto *view_class = static_cast<ui_view_class *>(gui::allocate(context, sizeof(ui_view_class)));
    if (!view_class)
        return nullptr;
    uint32_t mask = attrs->mask;
    if ((mask & 0x1) && uizutStringImport(context, &view_class->name, &attrs->name) != 0) {
        gui::release(context, view_class);
        return nullptr;
    }
    if (mask & 0x2) view_class->release = attrs->release;
    if (mask & 0x4) view_class->create = attrs->create;
    if (mask & 0x8) view_class->set = attrs->set;
    if (mask & 0x10) view_class->get = attrs->get;
    if (mask & 0x20) view_class->normalise = attrs->normalise;
    if (mask & 0x40) view_class->event = attrs->event;
    view_class->flags = VC_MADE;
    if (mask & 0x80) {
        if (attrs->accepts_nonzero)
            view_class->flags |= VC_SYNTH_NONZERO;
        if (attrs->accepts_zero)
            view_class->flags |= VC_SYNTH_ZERO;
    }
    view_class->child_capacity = (mask & 0x100) ? attrs->child_capacity : 3;
    view_class->event_mask = (mask & 0x200) ? attrs->event_mask : -1;
    view_class->reserved = (mask & 0x400) ? attrs->reserved : 0;
    if (insert_class(context, view_class) != 0) {
        uizutStringFreeInternal(context, &view_class->name);
        gui::release(context, view_class);
        return nullptr;
    }
    return view_class;
}

int uivcd(ut_context *context, ui_view_class *view_class)
{
    ui_application *app = gui::application(context);
    if (!app || !view_class)
        return 17;
    if (view_class->flags & VC_BUILT_IN)
        return 9;
    if (view_class->release) {
        if (int status = view_class->release(context, view_class); status != 0)
            return status;
    }
    for (class_node *node = class_list(app); node;) {
        class_node *next = node->next;
        if (node->view_class == view_class)
            unlink_class_node(app, node, context);
        node = next;
    }
    uizutStringFreeInternal(context, &view_class->name);
    gui::release(context, view_class);
    return 0;
}

ui_view_class *uivcfd(ut_context *context, const ui_string *name)
{
    ui_application *app = gui::application(context);
    if (!app || !name)
        return nullptr;
    for (class_node *node = class_list(app); node; node = node->next)
        if (uizutStringMatch(context, &node->view_class->name, name, 0))
            return node->view_class;
    return nullptr;
}

int uivcg(ut_context *context, ui_view_class *view_class, ui_class_attrs *attrs)
{
    if (!view_class || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    if (mask & 0x80) {
        attrs->accepts_nonzero = (view_class->flags & VC_SYNTH_NONZERO) ? 1 : 0;
        attrs->accepts_zero = (view_class->flags & VC_SYNTH_ZERO) ? 1 : 0;
    }
    if (mask & 0x100) attrs->child_capacity = view_class->child_capacity;
    if (mask & 0x200) attrs->event_mask = view_class->event_mask;
    if (mask & 0x400) attrs->reserved = view_class->reserved;
    if (mask & 0x1)
        return uizutStringExport(context, &attrs->name, &view_class->name);
    return 0;
}

void uivcf(ut_context *context, ui_class_attrs *attrs)
{
    if (attrs && (attrs->mask & 0x1))
        uizutStringFreeClient(context, &attrs->name);
}

int uivcrg(ut_context *context, ui_view_class *view_class)
{
    ui_application *app = gui::application(context);
    if (!app || !view_class)
        return 17;
    for (class_node *node = class_list(app); node; node = node->next)
        if (node->view_class == view_class)
            return 0;
    return insert_class(context, view_class);
}

int ssuivcUnregister(ut_context *context, ui_view_class *view_class)
{
    ui_application *app = gui::application(context);
    if (!app || !view_class)
        return 4117;
    for (class_node *node = class_list(app); node; node = node->next) {
        if (node->view_class != view_class)
            continue;
        if (view_class->release) {
            if (int status = view_class->release(context, view_class); status != 0)
                return status;
        }
        unlink_class_node(app, node, context);
        return 0;
    }
    return 4117;
}

uint32_t uivru(ut_context *context, ui_view_attrs *attrs)
{
    if (!attrs)
        return 0;
    // A bar being made keeps its border width and visible area.
    ui_application *app = gui::application(context);
    bool bar = app && app->creation_role >= 8 && app->creation_role <= 10;
    attrs->mask &= bar ? 0xFB57FFFFu | 0x180000u : 0xFB57FFFFu;
    if (attrs->mask & UIVA_MASK2)
        attrs->mask2 &= 0xFF3u;
    return attrs->mask;
}

ui_view *uivwc(ut_context *context, ui_view_class *view_class, ui_view *parent,
               const ui_view_attrs *attrs, void *creation_data)
{
    return uivwzCreate(context, view_class, parent, attrs, creation_data, 4);
}

ui_view *uivwzCreate(ut_context *context, ui_view_class *view_class, ui_view *parent,
                     const ui_view_attrs *attrs, void *creation_data, int role)
{
    if (!view_class || !parent || !parent->window)
        return nullptr;
    ut_context *ctx = parent->context ? parent->context : context;
    if (parent->view_class && parent->view_class->child_capacity == 0)
        return nullptr;
    // The role is published while the view is made (to a built-in class only a bar's), so that
    // normalising its request keeps what a bar may be given.
    ui_application *app = gui::application(ctx);
    int32_t published = app->creation_role;
    bool bar = role >= 8 && role <= 10;
    if (!(view_class->flags & VC_BUILT_IN) || bar)
        app->creation_role = role;
    ui_view *made = create_view(ctx, view_class, parent, attrs, creation_data, role);
    app->creation_role = published;
    return made;
}

}  // extern "C"

namespace {

ui_view *create_view(ut_context *ctx, ui_view_class *view_class, ui_view *parent, const ui_view_attrs *attrs,
                     void *creation_data, int role)
{
    if (view_class->create) {
        // A family builds its own views; the view is complete, and hears of its creation,
        // once the create entry has returned.
        ui_view *view = view_class->create(ctx, view_class, parent, const_cast<ui_view_attrs *>(attrs),
                                           creation_data, role);
        if (!view)
            return nullptr;
        view->flags |= VW_TAKES_EVENTS;
        if (post_view_event(ctx, view, UIEV_CREATED) != 0) {
            gui::uivwzFree(ctx, view, 1);
            return nullptr;
        }
        return view;
    }
    ui_application *app = gui::application(ctx);
    int32_t published = std::exchange(app->creation_role, role);
    ui_view *view = uivrc(ctx, view_class, creation_data, parent, attrs);
    app->creation_role = published;
    return view;
}

}  // namespace

extern "C" {

void uivwzCopyAttrSet(ut_context *, ui_view_attrs *destination, const ui_view_attrs *source)
{
    uint32_t mask = source->mask;
    destination->mask = mask;
    if (mask & UIVA_CALLBACK) {
        destination->callback = source->callback;
        destination->user_data = source->user_data;
    }
    if (mask & UIVA_PARENT) destination->parent = source->parent;
    if (mask & UIVA_POSITION) {
        destination->x = source->x;
        destination->y = source->y;
    }
    if (mask & UIVA_INNER_SIZE) {
        destination->inner_width = source->inner_width;
        destination->inner_height = source->inner_height;
    }
    if (mask & UIVA_SIZE) {
        destination->width = source->width;
        destination->height = source->height;
    }
    if (mask & UIVA_FLAG_A) destination->flag_a = source->flag_a;
    if (mask & UIVA_SCROLLABLE) destination->scrollable = source->scrollable;
    if (mask & UIVA_SCROLL) {
        destination->scroll_x = source->scroll_x;
        destination->scroll_y = source->scroll_y;
    }
    if (mask & UIVA_MNEMONIC) destination->mnemonic = source->mnemonic;
    if (mask & UIVA_FOCUSABLE) destination->focusable = source->focusable;
    if (mask & UIVA_TAB_STOP) destination->tab_stop = source->tab_stop;
    if (mask & UIVA_FLAG_C) destination->flag_c = source->flag_c;
    if (mask & UIVA_ENABLED) destination->enabled = source->enabled;
    if (mask & UIVA_MODE) destination->mode = source->mode;
    if (mask & UIVA_FOREGROUND) destination->foreground = source->foreground;
    if (mask & UIVA_BACKGROUND) destination->background = source->background;
    // Strings travel as references: the copy shares the caller's text.
    if (mask & UIVA_PATTERN) destination->pattern = source->pattern;
    if (mask & UIVA_FONT) destination->font = source->font;
    if (mask & UIVA_BORDERED) destination->bordered = source->bordered;
    if (mask & UIVA_BORDER_WIDTH) destination->border_width = source->border_width;
    if (mask & UIVA_BORDER_STYLE) destination->border_style = source->border_style;
    if (mask & UIVA_VISIBLE) std::memcpy(destination->visible, source->visible, sizeof source->visible);
    if (mask & UIVA_SHOW_REQUESTED) destination->show_requested = source->show_requested;
    if (mask & UIVA_SHOWN) destination->shown = source->shown;
    if (mask & UIVA_ROLE) destination->role = source->role;
    if (mask & UIVA_CLASS_WORD1) destination->class_word1 = source->class_word1;
    if (mask & UIVA_CLASS_WORD2) destination->class_word2 = source->class_word2;
    if (mask & UIVA_FLAG_B) destination->flag_b = source->flag_b;
    if (mask & UIVA_CREATION_WORD) destination->creation_word = source->creation_word;
    if (mask & UIVA_RESERVED) destination->reserved = source->reserved;
    if (mask & UIVA_EVENT_MASK) destination->event_mask = source->event_mask;
    if (!(mask & UIVA_MASK2))
        return;
    uint32_t mask2 = source->mask2;
    destination->mask2 = mask2;
    if (mask2 & UIVA2_MAPPED) destination->mapped = source->mapped;
    if (mask2 & UIVA2_READING_ORDER) destination->reading_order = source->reading_order;
    if (mask2 & UIVA2_LAYOUT_WORD) destination->layout_word = source->layout_word;
    if (mask2 & UIVA2_DIRECTION_WORD) destination->direction_word = source->direction_word;
    if (mask2 & UIVA2_KEYBOARD_DIRECTION) destination->keyboard_direction = source->keyboard_direction;
    if (mask2 & UIVA2_SYSTEM_HANDLE) destination->system_handle_request = source->system_handle_request;
    if (mask2 & UIVA2_NAME) destination->name = source->name;
    if (mask2 & UIVA2_DIMMED) destination->dimmed = source->dimmed;
    if (mask2 & UIVA2_SOURCE_ROUTE) destination->source_route = source->source_route;
    if (mask2 & UIVA2_TARGET_ROUTE) destination->target_route = source->target_route;
    if (mask2 & UIVA2_SOURCES) {
        destination->source_count = source->source_count;
        destination->sources = source->sources;
    }
    if (mask2 & UIVA2_TARGETS) {
        destination->target_count = source->target_count;
        destination->targets = source->targets;
    }
}

int uivrcep(ut_context *context, ui_view *view, ui_event *event, int dispatch_flag)
{
    int group = gui::event_group(uint32_t(event->word[0]));
    if ((group & view->event_mask) && (view->mode != 0 || dispatch_flag == 0))
        return uivrce(context, view, event);
    return group;
}

// Drag-and-drop keeps no routes of its own here, so its events reach the callback as they do
// when a view's route cannot be read.
int uivrce(ut_context *context, ui_view *view, ui_event *event)
{
    return uiezCallVWInstance(context, event, view);
}

// The generic creation, for classes without a create entry of their own; the role is the one
// published for the creation.
ui_view *uivrc(ut_context *context, ui_view_class *view_class, void *instance, ui_view *parent,
               const ui_view_attrs *attrs)
{
    if (!view_class || !parent || !parent->window)
        return nullptr;
    ut_context *ctx = parent->context ? parent->context : context;
    int role = gui::application(ctx)->creation_role;
    ui_view_attrs request{};
    if (attrs)
        uivwzCopyAttrSet(ctx, &request, attrs);
    if (request.mask & UIVA_PARENT)
        return nullptr;   // the parent is an argument, never a creation attribute
    request.mask &= 0xFB57FFFFu;
    request.mask2 &= 0xFF3u;
    ui_view *view = gui::uivwzNew(ctx, parent->window, parent, &request, view_class);
    if (!view)
        return nullptr;
    // A class without a create entry of its own takes the creation data as its class data,
    // which its set, get and event entries receive from the first attributes on.
    view->instance = instance;
    view->role = role;
    view->flags |= VW_ROLE_AWARE;
    if (!gui::create_core_window(ctx, view)) {
        gui::uivwzFree(ctx, view, 1);
        return nullptr;
    }
    if (!(request.mask & (UIVA_INNER_SIZE | UIVA_SIZE))) {
        // Bars take their default thickness along the window's content; other views the
        // parent's size.
        ui_window *window = parent->window;
        request.mask |= UIVA_SIZE;
        request.width = role == 8 ? 30 : role == 9 || role == 10 ? window->content_width : parent->width;
        request.height = role == 9 ? 30 : role == 10 ? 20 : role == 8 ? window->content_height : parent->height;
    }
    // Showing is the tree's business: creation places the view and leaves it hidden.
    uint32_t mapped = request.mask2 & UIVA2_MAPPED;
    request.mask2 &= ~UIVA2_MAPPED;
    request.mask &= ~uint32_t(kSetRefused);
    if (!(request.mask2 & ~UIVA2_MAPPED) && (request.mask & UIVA_MASK2))
        request.mask &= ~UIVA_MASK2;
    ui_string name = request.name;
    uint32_t named = request.mask2 & UIVA2_NAME;
    request.mask2 &= ~UIVA2_NAME;
    if (uivws(ctx, view, &request) != 0) {
        gui::uivwzFree(ctx, view, 1);
        return nullptr;
    }
    if (named && gui::uivwzAdoptName(ctx, view, &name) != 0) {
        gui::uivwzFree(ctx, view, 1);
        return nullptr;
    }
    if (post_view_event(ctx, view, UIEV_CREATED) != 0) {
        gui::uivwzFree(ctx, view, 1);
        return nullptr;
    }
    if (mapped && attrs->mapped == 1)
        uivwmp(ctx, view);
    return view;
}

int uivws(ut_context *context, ui_view *view, const ui_view_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    uint32_t mask2 = (mask & UIVA_MASK2) ? attrs->mask2 : 0;
    if ((mask & kSetRefused) || (mask2 & ~kSetSecond))
        return 4;
    if (view->view_class && view->view_class->set)
        return view->view_class->set(context, view, view->instance, const_cast<ui_view_attrs *>(attrs));
    return uivrs(context, view, attrs);
}

int uivwzDefaultColors(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    // What the view was made with: the parent's colours, else its window's, and no pattern.
    const ui_view *parent = view->parent;
    const ui_window *window = view->window;
    if (!parent && !window)
        return 1;
    const int32_t foreground = parent ? parent->foreground : window->foreground;
    const int32_t background = parent ? parent->background : window->background;
    uint32_t foreground_system = 0, background_system = 0;
    if (parent) {
        foreground_system = parent->foreground_system;
        background_system = parent->background_system;
    } else if (!gui::resolve_colour(context, view, foreground, &foreground_system) ||
               !gui::resolve_colour(context, view, background, &background_system)) {
        return 1;
    }
    uizutStringFreeInternal(context, &view->pattern);
    view->pattern = ui_string{};
    view->foreground = foreground, view->foreground_system = foreground_system;
    view->background = background, view->background_system = background_system;
    // A control asks for its colours as it paints: without explicit ones it takes its own face.
    view->flags &= ~VW_EXPLICIT_COLOURS;
    if (view->system)
        win_invalidate(view->system);
    return 0;
}

int uivrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    return uivwzSetAttrs(context, view, attrs);
}

int uivwzSetAttrs(ut_context *context, ui_view *view, const ui_view_attrs *attrs)
{
    uint32_t mask = attrs->mask;
    uint32_t mask2 = (mask & UIVA_MASK2) ? attrs->mask2 : 0;
    uint32_t sized = mask & (UIVA_INNER_SIZE | UIVA_SIZE);
    // the drag-and-drop routes live in the view's drag-and-drop record
    if ((mask2 & (UIVA2_SOURCE_ROUTE | UIVA2_TARGET_ROUTE)) && !view->dnd)
        return 9;
    if (view->role != 4)
        mask &= ~uint32_t(0x4 | 0x8 | 0x10);
    if (mask & UIVA_CALLBACK) {
        view->callback = attrs->callback;
        view->user_data = attrs->user_data;
    }
    auto set_flag = [&](uint32_t bit, uint32_t flag, int32_t value) {
        if (mask & bit)
            view->flags = value ? (view->flags | flag) : (view->flags & ~flag);
    };
    set_flag(0x200, VW_FOCUSABLE, attrs->focusable);
    set_flag(0x800, VW_FLAG_C, attrs->flag_c);
    set_flag(0x400, VW_TAB_STOP, attrs->tab_stop);
    if ((mask & UIVA_ENABLED) && bool(attrs->enabled) != bool(view->flags & VW_ENABLED)) {
        view->flags ^= VW_ENABLED;
        if (post_view_event(context, view, attrs->enabled ? UIEV_ENABLED : UIEV_DISABLED) != 0)
            return 1;
    }
    set_flag(0x20, VW_FLAG_A, attrs->flag_a);
    if ((mask & UIVA_SCROLL) && (view->flags & VW_SCROLLABLE)) {
        const int16_t target[2] = {attrs->scroll_x, attrs->scroll_y};
        uivwzScrollTo(view, target);
    }
    if (mask & UIVA_EVENT_MASK)
        view->event_mask = attrs->event_mask;
    if (mask & UIVA_MODE) {
        if (attrs->mode < 0 || attrs->mode > 2)
            return 1;
        view->flags &= ~(VW_MODE0 | VW_MODE1 | VW_MODE2);
        view->flags |= attrs->mode == 0 ? VW_MODE0 : attrs->mode == 1 ? VW_MODE1 : VW_MODE2;
        view->mode = attrs->mode;
    }
    if (mask & (UIVA_FOREGROUND | UIVA_BACKGROUND | UIVA_PATTERN))
        view->flags |= VW_EXPLICIT_COLOURS;
    if ((mask & UIVA_FOREGROUND) && attrs->foreground != view->foreground) {
        if (!gui::resolve_colour(context, view, attrs->foreground, &view->foreground_system))
            return 1;
        view->foreground = attrs->foreground;
    }
    if ((mask & UIVA_BACKGROUND) && attrs->background != view->background) {
        if (!gui::resolve_colour(context, view, attrs->background, &view->background_system))
            return 1;
        view->background = attrs->background;
    }
    if (mask & UIVA_PATTERN) {
        ui_string copy{};
        if (uizutStringImport(context, &copy, &attrs->pattern) != 0)
            return 1;
        uizutStringFreeInternal(context, &view->pattern);
        view->pattern = copy;
    }
    if (mask & UIVA_FONT) {
        if (!attrs->font)
            return 1;
        view->font = attrs->font;
        view->flags |= VW_FONT;
        // A platform control draws in the font it was last sent, and it was sent the one its
        // view held when it was made: a font set later must reach it too.
        if (view->system && view->saved_proc)
            if (const ui_font *font = static_cast<const ui_font *>(attrs->font); font->native)
                win_send(view->system, WIN_SETFONT, reinterpret_cast<uintptr_t>(font->native), 1);
    }
    if ((mask & UIVA_BORDER_STYLE) && attrs->border_style != view->border_style) {
        view->border_style = attrs->border_style;
        child_region_stale(view);
        // a rendered field moves to the shared controls of its new border
        if ((view->flags & VW_RENDERED) && uifizRefresh(context, view) != 0)
            return 1;
    }
    if (mask & (UIVA_POSITION | UIVA_INNER_SIZE | UIVA_SIZE)) {
        child_region_stale(view);
        int16_t border = (view->flags & VW_BORDERED) ? view->border_width : 0;
        int16_t x = (mask & UIVA_POSITION) ? attrs->x : view->x;
        int16_t y = (mask & UIVA_POSITION) ? attrs->y : view->y;
        int16_t width = view->width, height = view->height;
        if (mask & UIVA_INNER_SIZE) {
            width = int16_t(attrs->inner_width + 2 * border);
            height = int16_t(attrs->inner_height + 2 * border);
        } else if (mask & UIVA_SIZE) {
            width = attrs->width;
            height = attrs->height;
        }
        if (gui::view_place(context, view, x, y, width, height) != 0)
            return 1;
    }
    if (mask & UIVA_MNEMONIC)
        view->mnemonic = attrs->mnemonic;
    if (mask2 & UIVA2_MAPPED) {
        if (attrs->mapped == 1)
            uivwmp(context, view);
        else
            uivwun(context, view);
    }
    // A bar given a size takes it as it is; its window lays its parts out round it.
    if (sized && view->role >= 8 && view->role <= 10) {
        int16_t border = (view->flags & VW_BORDERED) ? view->border_width : 0;
        view->width = (sized & 0x8) ? int16_t(attrs->inner_width + 2 * border) : attrs->width;
        view->height = (sized & 0x8) ? int16_t(attrs->inner_height + 2 * border) : attrs->height;
        if ((view->flags & VW_ROLE_AWARE) && view->window && view->parent == view->window->top)
            uiwnzAdjustApiSize(context, view->window);
    }
    if ((mask2 & UIVA2_READING_ORDER) && (gui::application(context)->rtl_flags & 0x1))
        view->reading_order = attrs->reading_order;
    if (mask2 & UIVA2_DIRECTION_WORD)
        view->direction_word = attrs->direction_word;
    if (mask2 & UIVA2_KEYBOARD_DIRECTION)
        view->keyboard_direction = attrs->keyboard_direction;
    if (mask2 & UIVA2_LAYOUT_WORD)
        view->layout_word = attrs->layout_word;
    if (mask2 & UIVA2_DIMMED) {
        view->state = attrs->dimmed ? (view->state | 0x1) : (view->state & ~0x1u);
        if (attrs->dimmed || !(view->state & 0x2))
            uivwzEnableTree(view, attrs->dimmed != 0 ? 1 : 0);
    }
    if (mask2 & UIVA2_SOURCE_ROUTE)
        view->dnd->source_route = attrs->source_route;
    if (mask2 & UIVA2_TARGET_ROUTE)
        view->dnd->target_route = attrs->target_route;
    return 0;
}

void uivwzEnableTree(ui_view *view, int dimmed)
{
    for (ui_view *child = view->first_child; child; child = child->next_sibling) {
        child->state = dimmed ? (child->state | 0x2) : (child->state & ~0x2u);
        if (!(child->state & 0x1))
            uivwzEnableTree(child, dimmed);
    }
}

int uivwg(ut_context *context, ui_view *view, ui_view_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    if (view->view_class && view->view_class->get)
        return view->view_class->get(context, view, view->instance, attrs);
    return uivrg(context, view, attrs);
}

int uivrg(ut_context *context, ui_view *view, ui_view_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    uint32_t mask2 = (mask & UIVA_MASK2) ? attrs->mask2 : 0;
    int16_t border = (view->flags & VW_BORDERED) ? view->border_width : 0;
    if (mask & UIVA_CALLBACK) {
        attrs->callback = view->callback;
        attrs->user_data = view->user_data;
    }
    if (mask & UIVA_PARENT)
        attrs->parent = view->role == 4 ? view->parent : nullptr;
    if (mask & UIVA_POSITION) {
        attrs->x = view->x;
        attrs->y = view->y;
    }
    if (mask & UIVA_INNER_SIZE) {
        attrs->inner_width = uint16_t(view->width - 2 * border);
        attrs->inner_height = uint16_t(view->height - 2 * border);
    }
    if (mask & UIVA_SIZE) {
        attrs->width = view->width;
        attrs->height = view->height;
    }
    if (mask & UIVA_FLAG_A) attrs->flag_a = (view->flags & VW_FLAG_A) ? 1 : 0;
    if (mask & UIVA_SCROLLABLE) attrs->scrollable = (view->flags & VW_SCROLLABLE) ? 1 : 0;
    if (mask & UIVA_SCROLL) {
        attrs->scroll_x = view->target_x;
        attrs->scroll_y = view->target_y;
    }
    if (mask & UIVA_MNEMONIC) attrs->mnemonic = view->mnemonic;
    if (mask & UIVA_FOCUSABLE) attrs->focusable = (view->flags & VW_FOCUSABLE) ? 1 : 0;
    if (mask & UIVA_TAB_STOP) attrs->tab_stop = (view->flags & VW_TAB_STOP) ? 1 : 0;
    if (mask & UIVA_FLAG_C) attrs->flag_c = (view->flags & VW_FLAG_C) ? 1 : 0;
    if (mask & UIVA_ENABLED) attrs->enabled = (view->flags & VW_ENABLED) ? 1 : 0;
    if (mask & UIVA_MODE) attrs->mode = view->mode;
    if (mask & UIVA_FOREGROUND) attrs->foreground = view->foreground;
    if (mask & UIVA_BACKGROUND) attrs->background = view->background;
    if (mask & UIVA_FONT) attrs->font = view->font;
    if (mask & UIVA_BORDERED) attrs->bordered = (view->flags & VW_BORDERED) ? 1 : 0;
    if (mask & UIVA_BORDER_WIDTH) attrs->border_width = border;
    if (mask & UIVA_BORDER_STYLE) attrs->border_style = view->border_style;
    if (mask & UIVA_VISIBLE) {
        attrs->visible[0] = int16_t(-view->target_x);
        attrs->visible[1] = int16_t(-view->target_y);
        attrs->visible[2] = int16_t(view->width - 2 * border);
        attrs->visible[3] = int16_t(view->height - 2 * border);
    }
    if (mask & UIVA_SHOW_REQUESTED)
        attrs->show_requested = (view->flags & ((view->flags & VW_WINDOWLESS) ? VW_ASKED : VW_SHOWN)) ? 1 : 0;
    if (mask & UIVA_SHOWN) attrs->shown = (view->flags & VW_SHOWN) ? 1 : 0;
    if (mask & UIVA_FLAG_B) attrs->flag_b = (view->flags & VW_FLAG_B) ? 1 : 0;
    if (mask & UIVA_ROLE) attrs->role = view->role;
    if (mask & UIVA_EVENT_MASK) attrs->event_mask = view->event_mask;
    if (mask2 & UIVA2_MAPPED) attrs->mapped = (view->flags & (VW_SHOWN | VW_WAITING)) ? 1 : 0;
    if (mask2 & UIVA2_READING_ORDER) attrs->reading_order = view->reading_order;
    if (mask2 & UIVA2_LAYOUT_WORD) attrs->layout_word = view->layout_word;
    if (mask2 & UIVA2_DIRECTION_WORD) attrs->direction_word = view->direction_word;
    if (mask2 & UIVA2_KEYBOARD_DIRECTION) attrs->keyboard_direction = view->keyboard_direction;
    if (mask2 & UIVA2_DIMMED) attrs->dimmed = (view->state & 0x1) ? 1 : 0;
    if (mask2 & (UIVA2_SOURCE_ROUTE | UIVA2_TARGET_ROUTE | UIVA2_SOURCES | UIVA2_TARGETS)) {
        int status = uiddzGetViewAttrs(context, view, attrs, mask2);
        if (status != 0)
            return status;
    }
    if ((mask & UIVA_PATTERN) && uizutStringExport(context, &attrs->pattern, &view->pattern) != 0) {
        uiddzFreeViewAttrs(context, attrs, mask2);
        return 13;
    }
    if ((mask2 & UIVA2_NAME) && uizutStringExport(context, &attrs->name, &view->name) != 0) {
        if (mask & UIVA_PATTERN)
            uizutStringFreeClient(context, &attrs->pattern);
        uiddzFreeViewAttrs(context, attrs, mask2);
        return 13;
    }
    return 0;
}

void uivwf(ut_context *context, ui_view_attrs *attrs)
{
    if (!attrs)
        return;
    if (attrs->mask & UIVA_PATTERN)
        uizutStringFreeClient(context, &attrs->pattern);
    if ((attrs->mask & UIVA_MASK2) && (attrs->mask2 & UIVA2_NAME))
        uizutStringFreeClient(context, &attrs->name);
    if (attrs->mask & UIVA_MASK2)
        uiddzFreeViewAttrs(context, attrs, attrs->mask2);
}

int uivwd(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    if (view->role != 4)
        return 8;
    if (view->flags & VW_DESTROYING)
        return 0;
    ui_event note{};
    note.word[0] = UIEV_SYNTH_SET;
    note.word[1] = reinterpret_cast<uintptr_t>(view);
    note.word[2] = 32;
    uiedvw(context, view, &note);
    uivwun(context, view);
    view->flags |= VW_DESTROYING;
    int status = 0;
    for (ui_view *child = view->first_child; child; child = child->next_sibling) {
        int child_status = uivwd(context, child);
        if (status == 0)
            status = child_status;
    }
    return post_view_event(context, view, UIEV_DESTROY) != 0 && status == 0 ? 12 : status;
}

void *uivrgi(ui_view *view)
{
    return view ? view->instance : nullptr;
}

ui_window *uivwzWindow(ui_view *view)
{
    return view ? view->window : nullptr;
}

ui_view *uivwzParent(ui_view *view)
{
    return view ? view->parent : nullptr;
}

void uivwmp(ut_context *context, ui_view *view)
{
    if (!view || (view->flags & VW_SHOWN))
        return;
    if (view->role == 4 && view->parent && !(view->parent->flags & VW_SHOWN)) {
        view->flags |= VW_WAITING;
        return;
    }
    uivwzMapTree(context, view, true);
    gui::bar_relayout(context, view);
}

void uivwun(ut_context *context, ui_view *view)
{
    if (!view || (view->role >= 1 && view->role <= 3))
        return;
    bool shown = view->flags & (VW_SHOWN | VW_WAITING);
    uivwzUnmapTree(context, view, true);
    if (shown)
        gui::bar_relayout(context, view);
}

void uivwmt(ut_context *context, ui_view *view)
{
    if (!view || (view->flags & VW_FLAG_B))
        return;
    for (ui_view *child = view->first_child; child; child = child->next_sibling)
        uivwmt(context, child);
    uivwmp(context, view);
}

void uivwut(ut_context *context, ui_view *view)
{
    if (!view || (view->flags & VW_FLAG_B))
        return;
    for (ui_view *child = view->first_child; child; child = child->next_sibling)
        uivwut(context, child);
    uivwun(context, view);
}

// The system windows of a view moved among its siblings take the toolkit's order, which the
// platform finds the window under the pointer by: the view and each sibling above it go to the
// top in turn, so that one placed between two others is not left over all of them.
static void restack_systems(ui_view *view)
{
    win_window *parent = view->system ? win_parent(view->system) : view->parent ? view->parent->system : nullptr;
    if (!view->previous_sibling) {
        if (view->system)
            win_set_z_order(view->system, 1);
        return;
    }
    for (ui_view *above = view; above; above = above->next_sibling)
        if (above->system && parent && win_parent(above->system) == parent)
            win_set_z_order(above->system, 0);
}

int uivwia(ut_context *, ui_view *view, ui_view *reference)
{
    if (!view || view == reference)
        return 0;
    if (view->role != 4 || (reference && (reference->role != 4 || reference->parent != view->parent)))
        return 16;
    unlink_from_parent(view);
    link_above(view, reference);
    restack_systems(view);
    return 0;
}

int uivwib(ut_context *, ui_view *view, ui_view *reference)
{
    if (!view || view == reference)
        return 0;
    if (view->role != 4 || (reference && (reference->role != 4 || reference->parent != view->parent)))
        return 16;
    unlink_from_parent(view);
    link_above(view, reference ? reference->previous_sibling : view->parent->last_child);
    restack_systems(view);
    return 0;
}

ui_view *uivwfn(ut_context *context, ui_view *scope, const ui_string *name)
{
    ui_application *app = gui::application(context);
    if (!app || !name || !name->text || name->length == 0)
        return nullptr;
    size_t length = name->length < 0 ? std::strlen(name->text) : size_t(name->length);
    if (length == 0)
        return nullptr;
    ui_string measured{name->text, int32_t(length), name->charset};
    for (ui_view *view = app->name_buckets[name_bucket(measured)]; view; view = view->name_next) {
        size_t own = view->name.length < 0 ? std::strlen(view->name.text) : size_t(view->name.length);
        if (own != length || std::memcmp(view->name.text, name->text, length) != 0)
            continue;
        if (scope) {
            if (view->window != scope->window)
                continue;
            ui_view *v = view;
            while (v && v != scope)
                v = v->parent;
            if (!v)
                continue;
        }
        return view;
    }
    return nullptr;
}

void uivwup(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app || !view || (view->flags & VW_DELIVERED) || view->in_update_list)
        return;
    view->in_update_list = 1;
    view->update_previous = app->update_last;
    if (app->update_last)
        app->update_last->update_next = view;
    else
        app->update_first = view;
    app->update_last = view;
}

int uivwsc(ut_context *context, const ui_event *event)
{
    if (!event)
        return 17;
    ui_event copy{};
    std::memcpy(copy.word, event->word, 6 * sizeof(uintptr_t));
    return uiezEnqueueDerived(context, &copy);
}

int uivwsf(ut_context *context, const ui_synthetic *request)
{
    if (!request || !request->view)
        return 17;
    uint16_t flags = request->view->view_class ? request->view->view_class->flags : 0;
    if (request->value != 0 ? !(flags & VC_SYNTH_NONZERO) : !(flags & VC_SYNTH_ZERO))
        return 10;
    ui_event event{};
    event.word[0] = request->code;
    event.word[1] = reinterpret_cast<uintptr_t>(request->view);
    event.word[2] = uintptr_t(request->value);
    event.word[3] = uintptr_t(request->extra);
    return uiezEnqueueDerived(context, &event);
}

ui_view *uiznvFindLeafWithFlags(ui_view *start, uint32_t flags, int forward)
{
    if (!start)
        return nullptr;
    ui_view *p = start;
    bool descend = start->first_child != nullptr;
    // Each step moves to another view of a finite tree; coming back to the start ends the
    // walk, so the bound only guards against a corrupted tree.
    for (int steps = 0; steps < 1 << 20; ++steps) {
        if (descend) {
            if (!p->first_child) {
                if ((p->flags & flags) == flags)
                    return p;
                descend = false;
                continue;
            }
            p = forward ? p->first_child : p->last_child;
            if (p == start)
                return start;
            continue;
        }
        ui_view *sibling = forward ? p->next_sibling : p->previous_sibling;
        if (sibling) {
            p = sibling;
            descend = true;
            if (p == start)
                return start;
            continue;
        }
        ui_view *parent = p->parent;
        if (!parent)
            return start;
        if (parent->role != 4) {
            p = forward ? parent->first_child : parent->last_child;
            descend = true;
            if (p == start)
                return start;
            continue;
        }
        p = parent;
    }
    return start;
}

void uiznvzFocusChild(ut_context *context, ui_window *window, int forward)
{
    ui_view *focus = window ? window->focus : nullptr;
    if (!focus || focus->role != 4)
        return;
    constexpr uint32_t kWanted = VW_SHOWN | VW_ENABLED | VW_FOCUSABLE;
    // Backward from a group's first view starts at the next group's first, so that the walk
    // comes to the end of this group; forward, the next group's first stands for this one's.
    ui_view *start = focus;
    if (!forward && (focus->flags & VW_FLAG_C))
        start = uiznvFindLeafWithFlags(focus, VW_FLAG_C, 1);
    ui_view *p = start;
    bool wrapped = false;
    // Every leaf is met at most twice: once on the way and once after the wrap to the group's
    // first view, so the bound only guards against a corrupted tree.
    for (int steps = 0; steps < 1 << 20; ++steps) {
        p = uiznvFindLeafWithFlags(p, 0, forward);
        if (p == start || p == focus)
            return;
        if (forward && (p->flags & VW_FLAG_C)) {
            if (wrapped)
                return;
            wrapped = true;
            p = uiznvFindLeafWithFlags(p, VW_FLAG_C, 0);
            if (p == focus)
                return;
        }
        if ((p->flags & kWanted) == kWanted) {
            uifst(context, p);
            return;
        }
    }
}

int uifst(ut_context *context, ui_view *view)
{
    if (!view || !view->window)
        return 17;
    ui_window *window = view->window;
    // A field the user is still selecting in with the mouse ends its selection first, so that
    // it does not go on following the pointer once it has lost the focus.
    if (ui_view *focus = window->focus; focus && focus->system && gui::of_built_in_class(focus, "field") &&
                                        win_get_capture() == focus->system)
        uivwzSendButtonUp(context, focus, nullptr, 0);
    if (window->focus == view) {
        win_window *platform = win_get_focus();
        if (!platform || platform == view->system)
            return 0;
    } else if (gui::uifszMoveFocus(context, view, window) != 0) {
        return 1;
    }
    if (window->flags & WN_KEYBOARD_ACTIVE)
        gui::uifszSetFocus(context, view);
    return 0;
}

int uifsr(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!window)
        window = app ? app->root : nullptr;
    if (!window || !window->top)
        return 0;
    ui_view *first = uifszFirstFocusable(window->top);
    return first ? uifst(context, first) : 0;
}

ui_view *uifso(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!window)
        window = app ? app->root : nullptr;
    return window ? window->focus : nullptr;
}

ui_view *uifsoit(ut_context *context, ui_window *window, int part)
{
    ui_application *app = gui::application(context);
    if (!window)
        window = app ? app->root : nullptr;
    if (!window || part < 0 || part > 7)
        return nullptr;
    return window->part_focus[part];
}

int uifsv(ut_context *context, ui_window *window)
{
    ui_view *focus = uifso(context, window);
    if (!focus)
        return 1;
    ui_event validate{};
    validate.word[0] = UIEV_VALIDATE;
    validate.word[1] = reinterpret_cast<uintptr_t>(focus);
    gui::uiezDispatchEvent(context, focus, &validate);
    return validate.word[2] ? 0 : 1;
}

uint32_t uivwu(ut_context *context, ui_view_class *view_class, ui_view_attrs *attrs)
{
    if (view_class && view_class->normalise)
        return view_class->normalise(context, attrs);
    return uivru(context, attrs);
}

ui_view *uivbc(ut_context *, ui_view_class *, ui_view *, void *, void *, int)
{
    return nullptr;
}

int uivbs(ut_context *, ui_view *, void *, void *)
{
    return 1;
}

int uivbg(ut_context *, ui_view *, void *, void *)
{
    return 1;
}

void uivbf(ut_context *, void *) {}

uint32_t uivbu(ut_context *, void *attrs)
{
    if (!attrs)
        return 0;
    *static_cast<uint32_t *>(attrs) = 0;
    return 0;
}

ui_view_class *uivbvc(void)
{
    return nullptr;
}

// A point of the view's content moved into its system window: windowless views live in
// their parent's window at their own position.
static win_window *window_point(ui_view *view, int &x, int &y)
{
    int16_t border = (view->flags & VW_BORDERED) ? view->border_width : 0;
    if ((view->flags & VW_WINDOWLESS) && view->parent) {
        x += view->parent->origin_x + view->x + view->origin_x + border;
        y += view->parent->origin_y + view->y + view->origin_y + border;
        return view->parent->system;
    }
    x += view->origin_x;
    y += view->origin_y;
    return view->system;
}

void uivwtd(ut_context *, ui_view *view, const ui_point *point, ui_point *screen)
{
    if (!view || !point || !screen)
        return;
    int x = point->x, y = point->y;
    win_client_to_screen(window_point(view, x, y), &x, &y);
    *screen = ui_point{int16_t(x), int16_t(y)};
}

void uivwfd(ut_context *, ui_view *view, const ui_point *screen, ui_point *point)
{
    if (!view || !screen || !point)
        return;
    int zero_x = 0, zero_y = 0;
    win_window *system = window_point(view, zero_x, zero_y);
    int x = screen->x, y = screen->y;
    win_screen_to_client(system, &x, &y);
    *point = ui_point{int16_t(x - zero_x), int16_t(y - zero_y)};
}

int uivwgr(ut_context *context, ui_view *view, ui_size_request *request)
{
    if (!view || !request)
        return 17;
    int16_t twice = int16_t((view->flags & VW_BORDERED) ? 2 * view->border_width : 0);
    ui_size_request inner = *request;
    if (inner.width)
        inner.width = int16_t(inner.width - twice);
    if (inner.height)
        inner.height = int16_t(inner.height - twice);
    ui_event query{};
    query.word[0] = UIEV_SIZE_QUERY;
    query.word[1] = reinterpret_cast<uintptr_t>(view);
    query.word[2] = reinterpret_cast<uintptr_t>(&inner);
    int status = gui::uiezDispatchEvent(context, view, &query);
    for (int i = 0; i < 4; ++i)
        request->answer[i] = int16_t(inner.answer[i] + twice);
    return status;
}

// An area of a view (view coordinates; null for all of it) in the pixels of the window it is
// drawn in, as {left, top, right, bottom}: its own window's, or for a windowless view its
// parent's, where it is kept inside the view's bounds. Null when there is no such window.
static win_window *window_area(ui_view *view, const ui_rect *area, int box[4])
{
    bool windowless = (view->flags & VW_WINDOWLESS) || !view->system;
    win_window *system = windowless ? (view->parent ? view->parent->system : nullptr) : view->system;
    if (!system)
        return nullptr;
    int base_x = 0, base_y = 0;
    box[0] = box[1] = 0;
    if (windowless) {
        base_x = view->parent->origin_x + view->x;
        base_y = view->parent->origin_y + view->y;
        box[0] = base_x;
        box[1] = base_y;
        box[2] = base_x + view->width;
        box[3] = base_y + view->height;
    } else {
        win_get_rect(system, nullptr, nullptr, &box[2], &box[3]);
    }
    if (area) {
        int x = base_x + area->x + view->origin_x, y = base_y + area->y + view->origin_y;
        box[0] = std::max(box[0], x);
        box[1] = std::max(box[1], y);
        box[2] = std::min(box[2], x + area->width);
        box[3] = std::min(box[3], y + area->height);
    }
    return system;
}

void uivwad(ut_context *context, ui_view *view, const ui_rect *area)
{
    if (!gui::application(context) || !view)
        return;
    uivwzInvalidate(context, view, area);
}

void uivwzInvalidate(ut_context *, ui_view *view, const ui_rect *area)
{
    if (view->flags & VW_INVALID)
        return;
    if (!area && (!view->view_class || !(view->view_class->flags & VC_BUILT_IN) ||
                  (view->view_class->flags & VC_CONTAINER)))
        view->flags |= VW_INVALID;
    // A view's own window is erased before it is painted; a dimmed view's child windows are
    // painted again with it.
    int box[4];
    win_window *system = window_area(view, area, box);
    if (!system)
        return;
    int flags = (system == view->system ? WIN_INVALIDATE_ERASE : 0) | ((view->state & 0x1) ? WIN_INVALIDATE_CHILDREN : 0);
    win_invalidate_rect(system, box[0], box[1], box[2], box[3], flags);
}

void uivwsh(ut_context *context, ui_view *view, const ui_rect *area, int dx, int dy)
{
    ui_application *app = gui::application(context);
    if (!app || !view)
        return;
    // Damage still waiting is painted before the pixels move, or it would land where they were.
    uint32_t updating = app->state & gui::AP_UPDATING;
    app->state |= gui::AP_UPDATING;
    while (uiezDispatchFirst(context, UIEQ_DAMAGE))
        ;
    app->state = (app->state & ~gui::AP_UPDATING) | updating;
    int box[4];
    if (win_window *system = window_area(view, area, box))
        win_scroll(system, dx, dy, box);
    if (view->first_child && view->view_class && (view->view_class->flags & VC_CONTAINER))
        view->flags |= VW_CHILD_REGION_STALE;
}

win_region *uivwzChildRegion(ut_context *context, ui_view *view)
{
    if (!view)
        return nullptr;
    if (!view->child_region || (view->flags & VW_CHILD_REGION_STALE))
        uivwzUpdateChildRegion(context, view, 0);
    return view->child_region;
}

int uivwzUpdateChildRegion(ut_context *context, ui_view *view, int paint)
{
    ui_application *app = gui::application(context);
    if (!app || !view)
        return 17;
    win_region *covered = win_region_create(0, 0, 0, 0);
    win_region *piece = win_region_create(0, 0, 0, 0);
    if (!covered || !piece) {
        win_region_delete(covered);
        win_region_delete(piece);
        return 12;
    }
    // What a paint may draw: its clip region, or the view's window when nothing clips.
    win_region *clip = nullptr;
    if (paint && app->current_surface && app->current_surface->dc) {
        clip = win_region_create(0, 0, 0, 0);
        if (clip && win_dc_get_clip_region(app->current_surface->dc, clip) == 0) {
            win_region_delete(clip);
            clip = nullptr;
        }
    }
    // Old systems draw a 3-D frame one pixel outside its child.
    int grow = win_system_metric(WIN_METRIC_VERSION) < 4 * 256 ? 1 : 0;
    for (ui_view *child = view->first_child; child; child = child->next_sibling) {
        if (!(child->flags & VW_SHOWN) || !(child->flags & (VW_WINDOWLESS | VW_PARENT_FRAMED)))
            continue;
        int g = (child->flags & VW_PARENT_FRAMED) && child->border_style == 2 ? grow : 0;
        int left = view->origin_x + child->x - g, top = view->origin_y + child->y - g;
        int right = view->origin_x + child->x + child->width + g, bottom = view->origin_y + child->y + child->height + g;
        win_region_set_rect(piece, left, top, right, bottom);
        win_region_combine(covered, covered, piece, WIN_RGN_OR);
        if (paint && (child->flags & VW_WINDOWLESS)) {
            bool inside = true;
            if (clip) {
                win_region_combine(piece, piece, clip, WIN_RGN_AND);
                int l, t, r, b;
                inside = win_region_box(piece, &l, &t, &r, &b) != WIN_NULLREGION;
            }
            if (inside) {
                ui_event expose{};
                expose.word[0] = UIEV_EXPOSE;
                expose.word[1] = reinterpret_cast<uintptr_t>(child);
                expose.word[2] = 0;
                expose.word[3] = (uint32_t(uint16_t(child->height)) << 16) | uint16_t(child->width);
                gui::uiezDispatchEvent(context, child, &expose);
            }
        }
    }
    win_region_delete(piece);
    win_region_delete(clip);
    win_region_delete(view->child_region);
    view->child_region = covered;
    view->flags &= ~VW_CHILD_REGION_STALE;
    return 0;
}

static intptr_t send_synthetic(ut_context *context, ui_view *view, uint32_t code, void *data)
{
    if (!view)
        return 0;
    ui_event event{};
    event.word[0] = code;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    event.word[2] = reinterpret_cast<uintptr_t>(data);
    event.word[3] = UIEV_CAPTURE_END;   // the answer word starts as 4144
    gui::uiezDispatchEvent(context, view, &event);
    return intptr_t(event.word[3]);
}

intptr_t uivwsrs(ut_context *context, ui_view *view, void *data)
{
    return send_synthetic(context, view, UIEV_SYNTH_SET, data);
}

intptr_t uivwsrg(ut_context *context, ui_view *view, void *data)
{
    return send_synthetic(context, view, UIEV_SYNTH_GET, data);
}

intptr_t uivwsrn(ut_context *context, ui_view *view)
{
    return send_synthetic(context, view, UIEV_SYNTH_NOTE, nullptr);
}

int uivwdck(ut_context *context, ui_view *view)
{
    ui_event event{};
    event.word[0] = 4164;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    return uiedvw(context, view, &event);
}

int uivwzSetTitle(ut_context *context, ui_view *view, const ui_string *title)
{
    if (!view || !view->system)
        return 0;
    const char *text = uizutStringText(context, title);
    if (view->mnemonic && title && title->text && title->length != 0) {
        char *marked = uizutMarkMnemonic(context, text, uint32_t(view->mnemonic));
        if (!marked)
            return 12;
        win_set_text(view->system, marked);
        uizutTextFree(context, marked);
        return 0;
    }
    win_set_text(view->system, text);
    return 0;
}

void uivwshc(ut_context *, ui_view *view, int dx, int dy, int mode)
{
    if (!view || !(view->flags & VW_SCROLLABLE))
        return;
    uint32_t pending = view->state & kScrollPending;
    view->target_x = int16_t(view->origin_x + dx);
    view->target_y = int16_t(view->origin_y + dy);
    uivwzScrollBy(view, dx, dy);
    view->state = (view->state & ~kScrollPending) | pending;
    for (ui_view *child = view->first_child; child; child = child->next_sibling) {
        bool shown = child->flags & VW_SHOWN;
        if (shown || mode == 1 || mode == 3) {
            child->x = int16_t(child->x + dx);
            child->y = int16_t(child->y + dy);
            if (child->system)
                win_move(child->system, child->x, child->y, child->width, child->height);
        } else if (mode == 2 && child->system) {
            win_move(child->system, child->x, child->y, child->width, child->height);
        }
    }
}

int uiznvzFindMnemonic(ut_context *context, ui_window *window, uint32_t flags, uint32_t character)
{
    if (!window || (flags & 0x4))
        return 0;
    ui_view *start = window->focus;
    if (!start && window->content)
        start = window->content->last_child;
    if (!start || start->role != 4 || character == 0)
        return 0;
    // Without flag 0x8 the search starts only from buttons, check boxes, radio buttons and
    // scroll bars.
    ui_view_class *start_class = start->view_class;
    if (!(flags & 0x8) && start_class != uicbvc(context) && start_class != uipbvc(context) &&
        start_class != uirdvc(context) && start_class != uisbvc(context))
        return 0;
    auto same = [&](const ui_view *v) {
        return v->mnemonic && uint32_t(v->mnemonic) < 0x80 && character < 0x80
                   ? std::tolower(int(v->mnemonic)) == std::tolower(int(character))
                   : uint32_t(v->mnemonic) == character;
    };
    ui_view *found = nullptr;
    ui_view *first = nullptr;
    bool past_label = false;
    for (ui_view *v = uiznvFindLeafWithFlags(start, 0x410, 1);; v = uiznvFindLeafWithFlags(v, 0x410, 1)) {
        if (same(v)) {
            found = v;
            break;
        }
        if (v == start || v == first)
            break;
        if (!first)
            first = v;
    }
    if (!found)
        return 0;
    if (!(found->flags & VW_FOCUSABLE)) {
        found = uiznvFindLeafWithFlags(found, 0x414, 1);
        past_label = true;
    }
    if (found == start)
        return same(start) && !past_label ? 1 : 0;
    uifst(context, found);
    // A push button or check box that is the only view of its mnemonic is pressed as well:
    // its parent's window hears of the click as from the control itself.
    bool pressable = found->view_class == uipbvc(context) || found->view_class == uicbvc(context);
    if (!past_label && pressable && found->system) {
        bool only = true;
        for (ui_view *v = uiznvFindLeafWithFlags(found, 0x410, 1); v != found && v != start;
             v = uiznvFindLeafWithFlags(v, 0x410, 1)) {
            if (same(v)) {
                only = false;
                break;
            }
        }
        if (only && !same(start)) {
            win_window *parent = win_parent(found->system);
            win_send(parent, WIN_COMMAND, uintptr_t(WIN_BN_CLICKED) << 16 | 1,
                     reinterpret_cast<intptr_t>(found->system));
        }
    }
    return 1;
}

int uifsmne(ut_context *context, const ui_event *event)
{
    ui_application *app = gui::application(context);
    if (!app || !event)
        return 0;
    uint32_t character = uint32_t(event->word[4]);
    if (character == 0 || !app->language)
        return 0;
    const ls_handle *handle = ls_env_default_handle(app->language);
    bool qualifies = ls_is_single_byte(handle, app->language)
                         ? (ls_char_class(character, handle, app->language) & 0xCA0) != 0
                         : ls_is_alpha(character, handle, app->language) != 0;
    ui_window *window = app->active ? app->active : app->root;
    if (!qualifies || !window)
        return 0;
    return uiznvzFindMnemonic(context, window, 0x8, character);
}

intptr_t uivwzMswSilentWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return win_default_proc(system, message, wparam, lparam);
}

// The control's own procedure goes back on its window, which no longer reaches the view.
void uivwzRestoreWndProc(ui_view *view)
{
    if (view && view->system)
        win_set_proc(view->system, view->saved_proc ? view->saved_proc : uivwzMswSilentWndProc);
}

int uivwzAdoptSystemWindow(ut_context *, ui_view *view, win_window *system, win_proc saved)
{
    if (!view || (view->window && view->system && view->system == view->window->system))
        return 17;
    win_window *old = view->system;
    if (old && system) {
        int x = 0, y = 0, width = 0, height = 0;
        win_get_rect(old, &x, &y, &width, &height);
        win_place_above(system, old);
        win_move(system, x, y, width, height);
        if (win_is_shown(old))
            win_show(system, 1);
    }
    if (old) {
        uivwzRestoreWndProc(view);
        uizutvs_ViewSetProp(old, nullptr);
        if (win_get_capture() == old)
            win_release_capture();
        win_destroy(old);
    }
    view->system = system;
    view->saved_proc = system ? saved : nullptr;
    if (system)
        uizutvs_ViewSetProp(system, view);
    return 0;
}

void uivwzMenuHelp(ut_context *context, ui_view *view, uintptr_t wparam, intptr_t lparam)
{
    ui_application *app = gui::application(context);
    if (!app || !view)
        return;
    if (app->menu_help_shown) {
        app->menu_help_shown = 0;
        ui_event end{};
        end.word[0] = UIEV_MENU_HELP_END;
        end.word[1] = reinterpret_cast<uintptr_t>(view);
        gui::uiezDispatchEvent(context, view, &end);
    }
    uint32_t flags = uint32_t(wparam >> 16) & 0xFFFF, item = uint32_t(wparam) & 0xFFFF;
    auto *menu = reinterpret_cast<win_menu *>(lparam);
    if (flags == 0xFFFF && !menu)
        return;
    win_menu *pull_down = nullptr;
    if (flags & WIN_MF_POPUP) {
        if (!win_menu_entry(menu, int(item), nullptr, nullptr, &pull_down, nullptr) || !pull_down)
            return;
    } else if (item == 0) {
        return;
    }
    ui_event event{};
    event.word[0] = UIEV_MENU_ITEM;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    if (!uimnzItemValues(context, uint16_t(item), pull_down, &event))
        return;
    app->menu_help_shown = 1;
    gui::uiezDispatchEvent(context, view, &event);
}

win_window *uivwzSystemWindow(const ui_view *view) { return view ? view->system : nullptr; }

int uivwzSetReadingOrder(ut_context *context, ui_view *view, int32_t alignment)
{
    ui_application *app = gui::application(context);
    if (!app || !(app->rtl_flags & 0x1))
        return 4;
    if (!view || !view->system)
        return 17;
    bool rtl = view->reading_order == 2;
    // The start of a line read right to left is its right end.
    if (alignment == 3)
        alignment = rtl ? 2 : 1;
    else if (alignment == 4)
        alignment = rtl ? 1 : 2;
    uint32_t style = win_get_style(view->system) & ~uint32_t(WIN_ES_CENTER | WIN_ES_RIGHT);
    win_set_style(view->system, alignment == 0 ? style | WIN_ES_CENTER : alignment == 2 ? style | WIN_ES_RIGHT : style);
    uint32_t ex = win_get_ex_style(view->system) & ~uint32_t(WIN_EXSTYLE_RTLREADING);
    win_set_ex_style(view->system, rtl ? ex | WIN_EXSTYLE_RTLREADING : ex);
    win_invalidate(view->system);
    return 0;
}

void uivwzSendButtonUp(ut_context *, ui_view *view, const ui_point *point, int through_saved)
{
    if (!view || !view->system)
        return;
    int x, y;
    if (point) {
        x = point->x;
        y = point->y;
    } else {
        win_get_cursor_pos(&x, &y);
        win_screen_to_client(view->system, &x, &y);
    }
    intptr_t position = intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x));
    if (through_saved && view->saved_proc)
        view->saved_proc(view->system, WIN_LBUTTONUP, 0, position);
    else
        win_send(view->system, WIN_LBUTTONUP, 0, position);
}

}  // extern "C"

namespace {

// An old system's 3-D frame lies outside the view, in its parent: a view moved against its
// parent's edge has it drawn again.
void old_system_frame_on_move(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    ui_view *parent = view->parent;
    if (!app || !(app->state & gui::AP_3D) || !(view->flags & VW_BORDERED) || !gui::three_d_class(view) ||
        !parent || (parent->view_class && (parent->view_class->flags & VC_CONTAINER)) || !view->system)
        return;
    if (view->x > 1 && view->y > 1 && view->x + view->width < parent->width - 1 &&
        view->y + view->height < parent->height - 1)
        return;
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(view->system, &x, &y, &width, &height);
    uivwzDrawFocusRing(context, view, x, y, width, height);
}

}  // namespace

extern "C" {

intptr_t uivwzDefWndProc(ut_context *context, ui_view *view, win_window *, uint32_t message,
                         uintptr_t wparam, intptr_t lparam, int *withdrawn)
{
    *withdrawn = 0;
    if (!view)
        return 0;
    switch (message) {
    case WIN_KEYDOWN: case WIN_CHAR: case WIN_SYSKEYDOWN: case WIN_SYSCHAR:
        // Alt and a mnemonic of the window's bar open that entry, whichever view has the keys.
        if (message == WIN_SYSCHAR && view->window && view->window->system &&
            gui::bar_mnemonic_opens(context, view->window->system, wparam, lparam, nullptr)) {
            *withdrawn = 1;
            return 0;
        }
        // The key is the toolkit's now: its key event decides what the control gets of it.
        gui::queue_key_event(context, view, message, wparam, lparam);
        if (ui_application *app = gui::application(context); app && (message == WIN_CHAR || message == WIN_SYSCHAR))
            app->new_char = 1;
        *withdrawn = 1;
        return 0;
    case WIN_KEYUP: case WIN_SYSKEYUP:
        // Alt's release ends a sequence typed under it; other releases are the control's.
        if (wparam == WIN_VK_ALT) {
            gui::queue_key_event(context, view, message, wparam, lparam);
            *withdrawn = 1;
        }
        return 0;
    case WIN_MOUSEMOVE: case WIN_LBUTTONDOWN: case WIN_LBUTTONUP: case WIN_LBUTTONDBLCLK:
    case WIN_RBUTTONDOWN: case WIN_RBUTTONUP: case WIN_MBUTTONDOWN: case WIN_MBUTTONUP:
        if (message != WIN_MOUSEMOVE && message != WIN_LBUTTONUP && message != WIN_RBUTTONUP &&
            message != WIN_MBUTTONUP && view->window && (view->flags & VW_FOCUSABLE) &&
            view->window->focus != view)
            uifst(context, view);
        mouse_message(context, view, message, lparam);
        return 0;
    case WIN_SETFOCUS:
        if (view->window && view->window->focus != view)
            gui::uifszMoveFocus(context, view, view->window);
        return 0;
    case WIN_MOUSEACTIVATE: {
        // A click about to activate the window may take the focus from a view whose
        // contents do not validate: then a click in the active window is dropped.
        *withdrawn = 1;
        ui_window *window = view->window;
        if (!window || !window->focus || window->focus == view)
            return WIN_MA_ACTIVATE;
        ui_event validate{};
        validate.word[0] = UIEV_VALIDATE;
        validate.word[1] = reinterpret_cast<uintptr_t>(window->focus);
        validate.word[3] = reinterpret_cast<uintptr_t>(view);   // the view clicked
        gui::uiezDispatchEvent(context, window->focus, &validate);
        ui_application *app = gui::application(context);
        return validate.word[2] && app && app->active == window ? WIN_MA_NOACTIVATEANDEAT : WIN_MA_ACTIVATE;
    }
    case WIN_CTLCOLOR:
        // A view whose colours were never set leaves the control its own.
        if (!(view->flags & VW_EXPLICIT_COLOURS))
            return 0;
        if (intptr_t brush = uivwzControlColors(context, view, reinterpret_cast<win_dc *>(wparam))) {
            *withdrawn = 1;
            return brush;
        }
        return 0;
    case WIN_CANCELMODE:
        // Something modal took over: a press this view captured will never see its release.
        if (view->system && win_get_capture() == view->system) {
            win_release_capture();
            *withdrawn = 1;
        }
        return 0;
    case WIN_CONTEXTMENU: {
        *withdrawn = 1;
        return context_menu(context, view, lparam);
    }
    case WIN_MENUSELECT:
        uivwzMenuHelp(context, view, wparam, lparam);
        return 0;
    case WIN_MOVE:
        old_system_frame_on_move(context, view);
        return 0;
    case WIN_PAINT:
        // The paint serves what was asked of the view so far: the next request asks again.
        view->flags &= ~VW_INVALID;
        return 0;
    case WIN_SETCURSOR: {
        // The application's own cursor (busy, help, the window's) wins; else a display-only
        // view shows the arrow whatever its control would show.
        bool set = uizutSetHelpCursor(gui::application(context), view->window) != 0;
        if (!set && (view->flags & VW_MODE1)) {
            win_set_cursor(win_system_cursor(WIN_CURSOR_ARROW));
            set = true;
        }
        if (!set)
            return 0;
        *withdrawn = 1;
        return 1;
    }
    default:
        return 0;
    }
}

int uipbzCommandNotify(ut_context *context, ui_view *view, uint32_t notification)
{
    uint32_t code = notification >> 16;
    if (code == 0 || code == 5)
        post_view_event(context, view, UIEV_BUTTON_PRESSED);
    return 0;
}

}  // extern "C"

namespace gui {

int uivwzAdoptName(ut_context *ctx, ui_view *view, const ui_string *name)
{
    if (!name || !name->text || name->length == 0)
        return 0;
    if (uizutStringImport(ctx, &view->name, name) != 0)
        return 13;
    ui_application *app = application(ctx);
    uint8_t bucket = name_bucket(view->name);
    view->name_next = app->name_buckets[bucket];
    app->name_buckets[bucket] = view;
    return 0;
}

}  // namespace gui
