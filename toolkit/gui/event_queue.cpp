// The application event queue: seven lists of nodes and a free list, the enqueue calls,
// the dispatch of one node to a view, window, the window system or a callback record, the
// key and help chains, pending updates and the raw-message queue; the pointer capture's end
// and the application's grab view (uiapzSetGrab, uiapzGrab).
//
// Invariants:
//  1. A node is on exactly one of the seven lists or on the free list; nodes come back to
//     the free list after dispatch, so steady traffic allocates nothing.
//  2. Only the owning thread touches the lists. Events from other threads wait in the
//     locked hand-over list until the owner, woken by the thread message WM_USER with
//     0xDDDD, moves them to the timer list (queue_take_handover).
//  3. A view or window that is being destroyed gets no new events, except its destroy.
#include "gui_internal.h"
#include "kolvane_drag.h"
#include "langsupport.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace gui {

struct handover {
    std::mutex lock;
    struct item {
        item *next;
        ui_event event;
    } *first = nullptr, *last = nullptr;
    uint32_t owner_thread = 0;
};

}  // namespace gui

namespace {

using gui::event_queue;
using gui::node_list;
using gui::queue_node;

gui::handover &handover_of(event_queue *queue)
{
    return *queue->from_threads;
}

inline event_queue *queue_of(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app && app->queue ? &app->queue_storage : nullptr;
}

constexpr int kReservedNodes = 4;

inline queue_node *take_node(ut_context *context, event_queue *queue)
{
    // A recycled node is not cleared: every caller sets each field it keeps.
    // A returned node has given up its separate copy and its region.
    queue_node *node = queue->free_list;
    if (node) {
        queue->free_list = node->next;
        return node;
    }
    node = static_cast<queue_node *>(gui::allocate(context, sizeof(queue_node)));
    if (node) {
        node->separate = nullptr;
        node->region = nullptr;
    }
    return node;
}

inline void return_node(ut_context *context, event_queue *queue, queue_node *node)
{
    if (node->separate) {
        gui::release(context, node->separate);
        node->separate = nullptr;
    }
    if (node->region) {
        win_region_delete(node->region);
        node->region = nullptr;
    }
    if (queue->reserved < kReservedNodes) {
        node->next = queue->reserve;
        queue->reserve = node;
        ++queue->reserved;
        return;
    }
    node->next = queue->free_list;
    queue->free_list = node;
}

// A window's close request and its activation and destruction still reach it when memory is
// short: they decide whether the user can leave the program.
bool must_arrive(uint32_t code)
{
    return code == UIEV_WIN_CLOSED || code == UIEV_WIN_ACTIVATED || code == UIEV_WIN_DEACTIVATED ||
           code == UIEV_WIN_DESTROY;
}

queue_node *take_reserved(event_queue *queue)
{
    queue_node *node = queue->reserve;
    if (node) {
        queue->reserve = node->next;
        --queue->reserved;
    }
    return node;
}

inline void append(node_list &list, queue_node *node)
{
    node->next = nullptr;
    node->previous = list.last;
    if (list.last)
        list.last->next = node;
    else
        list.first = node;
    list.last = node;
}

inline void unlink(node_list &list, queue_node *node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        list.first = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        list.last = node->previous;
}

// Node type of an event by its code range; 0 for an unknown range.
inline int node_type(uint32_t code)
{
    switch (code & 0x7F00) {
    case 0x1000: return gui::NODE_VIEW;
    case 0x2000: return gui::NODE_WINDOW;
    case 0x4100: return gui::NODE_CALLBACK_RECORD;
    case 0x3000: return gui::NODE_CALLBACK;
    case 0: return gui::NODE_WS;
    default: return 0;
    }
}

// A view freed already is gone for every event, its destroy included: its record may hold
// another view or text by now.
inline bool view_gone(ut_context *context, const void *target)
{
    return target && !gui::view_alive(context, static_cast<const ui_view *>(target));
}

// True when the event is for a view or window that is being destroyed; its own destroy
// event is the one event it still gets.
inline bool target_dying(ut_context *context, int type, const ui_event *event)
{
    if (type == gui::NODE_VIEW && view_gone(context, reinterpret_cast<const void *>(event->word[1])))
        return true;
    if (event->word[0] == UIEV_DESTROY || event->word[0] == UIEV_WIN_DESTROY)
        return false;
    if (type == gui::NODE_VIEW) {
        auto *view = reinterpret_cast<ui_view *>(event->word[1]);
        return view && (view->flags & VW_DESTROYING);
    }
    if (type == gui::NODE_WINDOW) {
        auto *window = reinterpret_cast<ui_window *>(event->word[1]);
        return window && (window->flags & WN_DESTROYING);
    }
    return false;
}

// Puts a copy of the first ten words on a list, its target known to be there.
int append_copy(ut_context *context, int list, int type, const ui_event *event)
{
    event_queue *queue = queue_of(context);
    if (!queue)
        return 9;
    queue_node *node = take_node(context, queue);
    if (!node && must_arrive(uint32_t(event->word[0])))
        node = take_reserved(queue);
    if (!node)
        return 12;
    node->type = type;
    node->target = reinterpret_cast<void *>(event->word[1]);
    node->copy = *event;
    node->data = &node->copy;
    append(queue->lists[list], node);
    return 0;
}

// The same for a target not yet looked at: an event for a view already freed is dropped.
int enqueue_copy(ut_context *context, int list, int type, const ui_event *event)
{
    if (type == gui::NODE_VIEW && view_gone(context, reinterpret_cast<const void *>(event->word[1])))
        return queue_of(context) ? 0 : 9;
    return append_copy(context, list, type, event);
}

// Client events: the caller's bytes go whole into a separate block.
int enqueue_client(ut_context *context, int list, int type, void *target, const ui_event *event,
                   size_t length)
{
    if (!event || !(event->word[0] & 0x8000))
        return 8;
    event_queue *queue = queue_of(context);
    if (!queue)
        return 9;
    if (type == gui::NODE_VIEW && view_gone(context, target))
        return 0;
    size_t size = length < sizeof(ui_event) ? sizeof(ui_event) : length;
    auto *copy = static_cast<ui_event *>(gui::allocate(context, size));
    if (!copy)
        return 12;
    queue_node *node = take_node(context, queue);
    if (!node) {
        gui::release(context, copy);
        return 12;
    }
    std::memcpy(copy, event, length);
    if (type != gui::NODE_WS)
        copy->word[1] = reinterpret_cast<uintptr_t>(target);
    node->type = type;
    node->target = target;
    node->data = copy;
    node->separate = copy;
    append(queue->lists[list], node);
    return 0;
}

// A view in instance mode (flag 0x20) gets its own callback for the pointer, focus and key
// events; others go through the handler.
bool instance_mode_own(const ui_view *view, uint32_t code)
{
    if (!(view->flags & VW_MODE1))
        return false;
    return code == 4108 || code == 4109 || code == 4116 || code == 4122 || code == 4123 ||
           code == 4124;
}

int key_dispatch(ut_context *context, ui_view *view, ui_event *event)
{
    int result = 0;
    ui_view *start = view;
    for (ui_view *v = view; v;) {
        event->word[1] = reinterpret_cast<uintptr_t>(v);
        event->word[7] = 0;
        if (instance_mode_own(v, UIEV_KEY))
            result = uiezCallVWInstance(context, event, v);
        else
            result = gui::view_handler(context, v, event);
        if (event->word[7])
            return result;
        if (v->role != 4)
            break;
        v = v->parent;
    }
    event->word[1] = reinterpret_cast<uintptr_t>(start);
    if (start->window) {
        ui_event key = *event;
        key.word[0] = UIEV_WIN_KEY;
        key.word[1] = reinterpret_cast<uintptr_t>(start->window);
        // The window event carries the key's values from word 2 on.
        key.word[2] = event->word[3];
        key.word[3] = event->word[4];
        key.word[4] = event->word[5];
        key.word[5] = event->word[6];
        key.word[6] = 0;
        return gui::dispatch_window_event(context, start->window, &key);
    }
    return result;
}

int help_dispatch(ut_context *context, ui_view *view, ui_event *event)
{
    for (ui_view *v = view; v; v = v->parent) {
        event->word[1] = reinterpret_cast<uintptr_t>(v);
        event->word[7] = 0;
        int result = gui::view_handler(context, v, event);
        if (event->word[7])
            return result;
        if (v->role != 4)
            break;
    }
    ui_window *window = view->window;
    if (window) {
        ui_event help{};
        help.word[0] = UIEV_WIN_HELP;
        help.word[1] = reinterpret_cast<uintptr_t>(window);
        int result = gui::dispatch_window_event(context, window, &help);
        if (help.word[7])
            return result;
    }
    ui_event ws{};
    ws.word[0] = UIEV_WS_HELP;
    return uiedws(context, &ws);
}

}  // namespace

namespace gui {

int event_group(uint32_t code)
{
    switch (code) {
    case 4122: case 4123: case 4144: return 0x1;
    case 4124: return 0x2;
    case 4108: case 4109: return 0x4;
    case 4116: return 0x8;
    default: return -1;
    }
}

event_queue *queue_create(ut_context *context)
{
    // The queue lives inside the application record, one load nearer to every caller.
    ui_application *app = application(context);
    void *memory = gui::allocate(context, sizeof(handover));
    if (!app || !memory)
        return nullptr;
    event_queue *queue = new (&app->queue_storage) event_queue;
    queue->from_threads = new (memory) handover;
    queue->from_threads->owner_thread = win_thread_id();
    for (int i = 0; i < kReservedNodes; ++i) {
        auto *node = static_cast<queue_node *>(gui::allocate(context, sizeof(queue_node)));
        if (!node)
            break;
        return_node(context, queue, node);
    }
    return queue;
}

void queue_destroy(ut_context *context, event_queue *queue)
{
    for (node_list &list : queue->lists) {
        while (queue_node *node = list.first) {
            unlink(list, node);
            gui::release(context, node->separate);
            win_region_delete(node->region);
            gui::release(context, node);
        }
    }
    while (queue_node *node = queue->free_list) {
        queue->free_list = node->next;
        gui::release(context, node);
    }
    while (queue_node *node = take_reserved(queue))
        gui::release(context, node);
    while (run_level *level = queue->levels_first) {
        queue->levels_first = level->next;
        gui::release(context, level);
    }
    handover *from_threads = queue->from_threads;
    for (auto *item = from_threads->first; item;) {
        auto *next = item->next;
        std::free(item);
        item = next;
    }
    from_threads->~handover();
    gui::release(context, from_threads);
    queue->~event_queue();
}

// Moves the events that other threads handed over to the timer list.
void queue_take_handover(ut_context *context)
{
    event_queue *queue = queue_of(context);
    if (!queue)
        return;
    gui::handover &h = handover_of(queue);
    handover::item *items;
    {
        std::lock_guard<std::mutex> hold(h.lock);
        items = h.first;
        h.first = h.last = nullptr;
    }
    while (items) {
        handover::item *next = items->next;
        int type = node_type(uint32_t(items->event.word[0]));
        if (type)
            enqueue_copy(context, UIEQ_TIMER, type, &items->event);
        std::free(items);
        items = next;
    }
}

int uiezQueueInput(ut_context *context, const ui_event *event)
{
    int type = node_type(uint32_t(event->word[0]));
    if (type != NODE_VIEW && type != NODE_WINDOW && type != NODE_WS)
        return 17;
    if (target_dying(context, type, event))
        return 0;
    return append_copy(context, UIEQ_INPUT, type, event);
}

int queue_exposure(ut_context *context, const ui_event *event)
{
    if (view_gone(context, reinterpret_cast<const void *>(event->word[1]))) {
        win_region_delete(reinterpret_cast<win_region *>(event->word[4]));
        return 0;
    }
    int status = enqueue_copy(context, UIEQ_EXPOSURE, NODE_VIEW, event);
    if (status == 0)
        queue_of(context)->lists[UIEQ_EXPOSURE].last->region = reinterpret_cast<win_region *>(event->word[4]);
    return status;
}

int uiezQueueDestroyEvent(ut_context *context, const ui_event *event)
{
    int type = node_type(uint32_t(event->word[0]));
    if (type != NODE_VIEW && type != NODE_WINDOW)
        return 9;
    return enqueue_copy(context, UIEQ_DESTROY, type, event);
}

int view_handler(ut_context *context, ui_view *view, ui_event *event)
{
    uint32_t code = uint32_t(event->word[0]);
    if (!(view->flags & VW_TAKES_EVENTS))
        return 0;
    if (code != UIEV_DESTROY && (view->flags & VW_DELIVERED))
        return 0;
    int group = event_group(code);
    int class_mask = view->view_class ? view->view_class->event_mask : 0;
    if (!(group & (view->event_mask | class_mask)))
        return 0;
    switch (code) {
    case UIEV_BUTTON_DOWN: case UIEV_BUTTON_UP: case UIEV_MOTION: case UIEV_DD_MENU: case UIEV_CAPTURE_END:
        // drag detection sees the pointer first; a drag started here runs to its end now
        uiddzTargetDispatch(context, event, nullptr);
        if (view->flags & VW_DELIVERED)
            return 0;
        break;
    default:
        break;
    }
    if (view->view_class && view->view_class->event)
        return view->view_class->event(context, view, view->instance, event);
    if (view->callback)
        return view->callback(context, event, view->user_data);
    return 0;
}

namespace {

// An exposure or damage event: kept out of line, so that the common dispatch stays light.
[[gnu::noinline]] int dispatch_drawing(ut_context *context, ui_view *view, ui_event *event, uint32_t code)
{
    ui_application *app = application(context);
    // A view with a window is drawn on for the handler, clipped to what the event exposed;
    // one that paints its own background and has not yet has it erased there first.
    bool drawing = false;
    if (!(view->flags & VW_WINDOWLESS)) {
        ui_rect area{int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                     int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
        const win_region *update = code == UIEV_DAMAGE && app->damage_view == view ? app->damage_drawn
                                   : code == UIEV_EXPOSE ? reinterpret_cast<const win_region *>(event->word[4])
                                                         : nullptr;
        drawing = uivwzBeginExpose(context, view, &area, update, int32_t(code)) == 0;
        // A paint leaves the children's windows to their own paints; a container whose
        // children cover all that was exposed has nothing to draw.
        if (drawing && code == UIEV_EXPOSE && view->first_child && gui::is_container(view->view_class) &&
            !gui::exclude_children(context, view)) {
            uivwde(context);
            view->flags &= ~VW_BACKGROUND_PAINTED;
            return 0;
        }
        if (drawing && (view->flags & VW_FLAG_A) && !(view->flags & VW_BACKGROUND_PAINTED))
            uivwzEraseBackground(context, view, app->current_surface->dc, &area, 0);
        view->flags &= ~VW_BACKGROUND_PAINTED;
    }
    uint32_t saved = app->state & AP_EXPOSING;
    app->state |= AP_EXPOSING;
    view->flags &= ~VW_INVALID;
    int result = view_handler(context, view, event);
    app->state = (app->state & ~AP_EXPOSING) | saved;
    if (drawing && app->screen && app->current_surface == app->screen && app->screen->view == view)
        uivwde(context);
    return result;
}

}  // namespace

int uiezDispatchEvent(ut_context *context, ui_view *view, ui_event *event)
{
    uint32_t code = uint32_t(event->word[0]);
    int group = event_group(code);
    int class_mask = view->view_class ? view->view_class->event_mask : 0;
    if (!(group & (view->event_mask | class_mask)))
        return 1;
    switch (code) {
    case UIEV_DESTROY: {
        if (view->flags & VW_DELIVERED)
            return 0;
        view->flags |= VW_DELIVERED;
        // A built-in class frees its view inside its own event entry: whether it does is
        // read first, as the view may be gone once the handler has returned.
        bool freed_by_class = view->view_class && (view->view_class->flags & VC_BUILT_IN);
        int result = view_handler(context, view, event);
        if (!freed_by_class)
            uivwzFree(context, view, 1);
        return result;
    }
    case UIEV_FOCUS_IN: case UIEV_FOCUS_OUT: case UIEV_BUTTON_DOWN: case UIEV_BUTTON_UP:
    case UIEV_MOTION: case UIEV_CAPTURE_END:
        if (view->flags & VW_MODE1) {
            if (group & view->event_mask)
                return uiezCallVWInstance(context, event, view);
            return 0;
        }
        return view_handler(context, view, event);
    case UIEV_FOCUS_PATH_IN:
        // a view taking the focus brings the keyboard layout of its direction
        switch_layout(context, view->keyboard_direction);
        return view_handler(context, view, event);
    case UIEV_UPDATE: {
        // A view with a window is drawn on while it updates itself.
        bool drawing = !(view->flags & VW_WINDOWLESS) && uivwdb(context, view) == 0;
        int result = view_handler(context, view, event);
        if (drawing)
            uivwde(context);
        return result;
    }
    case UIEV_HELP:
        return help_dispatch(context, view, event);
    case UIEV_KEY:
        return key_dispatch(context, view, event);
    case UIEV_RESIZE: {
        if (view->flags & VW_DESTROYING)
            return 0;
        view->flags &= ~VW_RESIZE_PENDING;
        int w, h;
        if (view->flags & VW_WINDOWLESS || !view->system) {
            w = view->x + view->width;
            h = view->y + view->height;
        } else {
            win_get_rect(view->system, nullptr, nullptr, &w, &h);
        }
        event->word[2] = (uint32_t(h & 0xFFFF) << 16) | uint32_t(w & 0xFFFF);
        return view_handler(context, view, event);
    }
    case UIEV_EXPOSE: case UIEV_DAMAGE_TREE: case UIEV_DAMAGE:
        return dispatch_drawing(context, view, event, code);
    default:
        return view_handler(context, view, event);
    }
}

namespace {

// Drops every queued event aimed at one target, a view or a window alike.
void remove_target_events(ut_context *context, const void *target)
{
    event_queue *queue = queue_of(context);
    if (!queue)
        return;
    for (node_list &list : queue->lists) {
        for (queue_node *node = list.first; node;) {
            queue_node *next = node->next;
            if (node->target == target) {
                unlink(list, node);
                return_node(context, queue, node);
            }
            node = next;
        }
    }
}

}  // namespace

void uiezRemoveViewEvents(ut_context *context, ui_view *view)
{
    view->damage_node = nullptr;
    win_region_delete(view->damage);
    view->damage = nullptr;
    remove_target_events(context, view);
}

// A window record is smaller than a view's: only the queue is touched, never view fields.
void remove_window_events(ut_context *context, ui_window *window)
{
    remove_target_events(context, window);
}

bool activation_waiting(ut_context *context, const ui_window *window)
{
    event_queue *queue = queue_of(context);
    if (!queue)
        return false;
    for (node_list &list : queue->lists)
        for (queue_node *node = list.first; node; node = node->next)
            if (node->data->word[0] == UIEV_WIN_ACTIVATED && (!window || node->target == window))
                return true;
    return false;
}

// A whole-view damage event, dispatched at once: the view's area inside its border, at its
// scroll origin.
void uiezDamageView(ut_context *context, ui_view *view, uint32_t code)
{
    int twice = (view->flags & VW_BORDERED) ? 2 * view->border_width : 0;
    ui_event damage{};
    damage.word[0] = code;
    damage.word[1] = reinterpret_cast<uintptr_t>(view);
    damage.word[2] = (uint32_t(uint16_t(-view->origin_y)) << 16) | uint16_t(-view->origin_x);
    damage.word[3] = (uint32_t(uint16_t(view->height - twice)) << 16) | uint16_t(view->width - twice);
    uiezDispatchEvent(context, view, &damage);
}

// Before an update: the ancestors the view's damage goes on to, outermost first, then the
// view itself.
void uiezDamageTree(ut_context *context, ui_view *view)
{
    if ((view->damage_bits & 0x2) && view->parent)
        uiezDamageTree(context, view->parent);
    if (view->damage_bits & 0x1)
        uiezDamageView(context, view, UIEV_DAMAGE_TREE);
}

// After an update: the view, then its ancestors while its damage goes on to them.
void uiezDamageUp(ut_context *context, ui_view *view)
{
    for (ui_view *v = view; v; v = v->parent) {
        if (v->damage_bits & 0x1)
            uiezDamageView(context, v, UIEV_DAMAGE);
        if (!(v->damage_bits & 0x2))
            break;
    }
}

int run_pending_update(ut_context *context)
{
    ui_application *app = application(context);
    for (ui_view *view = app->update_first; view; view = view->update_next) {
        if (view->window && !(view->window->flags & WN_SHOWN))
            continue;
        unlink_update(app, view);
        uiezDamageTree(context, view);
        ui_event update{};
        update.word[0] = UIEV_UPDATE;
        update.word[1] = reinterpret_cast<uintptr_t>(view);
        uiezDispatchEvent(context, view, &update);
        uiezDamageUp(context, view);
        return 1;
    }
    return 0;
}

uint32_t key_modifiers()
{
    uint32_t modifiers = 0;
    if (win_key_state(WIN_VK_SHIFT) & 0x8000)
        modifiers |= UIKY_SHIFT;
    if (win_key_state(WIN_VK_CAPS_LOCK) & 0x1)
        modifiers |= UIKY_CAPS;
    if (win_key_state(WIN_VK_CONTROL) & 0x8000)
        modifiers |= UIKY_CONTROL;
    if (win_key_state(WIN_VK_ALT) & 0x8000)
        modifiers |= UIKY_ALT;
    return modifiers;
}

void uiezQueueRawMessage(ut_context *context, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    ui_application *app = application(context);
    auto *raw = static_cast<raw_message *>(allocate(context, sizeof(raw_message)));
    if (!raw)
        return;
    raw->message = message;
    raw->wparam = wparam;
    raw->lparam = lparam;
    raw->modifiers = key_modifiers();
    raw->previous = app->raw_last;
    if (app->raw_last)
        app->raw_last->next = raw;
    else
        app->raw_first = raw;
    app->raw_last = raw;
}

// Takes the first raw message, translates it for the view of the focus window and queues
// the key event that it gives.
void process_raw_message(ut_context *context)
{
    ui_application *app = application(context);
    raw_message *raw = app->raw_first;
    if (!raw)
        return;
    app->raw_first = raw->next;
    if (app->raw_first)
        app->raw_first->previous = nullptr;
    else
        app->raw_last = nullptr;
    app->modifiers = raw->modifiers;
    win_window *focus = win_get_focus();
    auto *view = focus ? uizutvg_ViewGetProp(focus) : nullptr;
    // Where no view holds the focus the key is the window's own: Alt and a mnemonic of the bar
    // open that entry, as the window's key handling does when keys are not queued. A view
    // sees it first otherwise, for its own mnemonics.
    if (!view && raw->message == WIN_SYSCHAR) {
        ui_window *window = app->active ? app->active : app->root;
        win_window *system = focus ? focus : window ? window->system : nullptr;
        if (bar_mnemonic_opens(context, system, raw->wparam, raw->lparam, nullptr)) {
            release(context, raw);
            return;
        }
    }
    // Keys that reach a window while no view holds the focus (none does, or the frame's
    // document client or a window's own system window does) are the active window's (the
    // frame's when no document is active): its own view takes them to the window's chain.
    if (!view) {
        ui_window *window = app->active ? app->active : app->root;
        if (window && window->top && !(window->flags & WN_DESTROYING))
            queue_key_event(context, window->top, raw->message, raw->wparam, raw->lparam);
    } else {
        // A class that takes its events directly replays the message to its key handler; any
        // other view has the views' default handling, which gives a mnemonic of the window's
        // bar to the bar and makes the rest the view's key events.
        ui_view_class *view_class = view->view_class;
        // The context-menu keys go on to the system, which asks the window for its menu.
        bool alt = raw->modifiers & UIKY_ALT;
        bool menu_key = !alt && ((raw->message == WIN_KEYDOWN && raw->wparam == WIN_VK_APPS) ||
                                 (raw->message == WIN_SYSKEYDOWN && raw->wparam == WIN_VK_F10 &&
                                  (raw->modifiers & UIKY_SHIFT)));
        if (view_class && (view_class->flags & VC_BUILT_IN) && view_class->key_handler)
            view_class->key_handler(context, focus, raw->message, raw->wparam, raw->lparam);
        else if (menu_key)
            win_default_proc(focus, raw->message, raw->wparam, raw->lparam);
        else {
            int withdrawn = 0;
            uivwzDefWndProc(context, view, focus, raw->message, raw->wparam, raw->lparam, &withdrawn);
        }
    }
    release(context, raw);
}

// A character's UTF-8 bytes: their count (0 for no character).
static int32_t utf8_of(uint32_t c, char bytes[4])
{
    if (c > 0x10FFFF)
        return 0;
    uint16_t wide[2] = {uint16_t(c), 0};
    if (c >= 0x10000) {
        wide[0] = uint16_t(0xD800 + ((c - 0x10000) >> 10));
        wide[1] = uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return uitxzWideToUtf8(wide, c >= 0x10000 ? 2 : 1, bytes, 4, nullptr);
}

static uint32_t packed_bytes(const char *bytes, size_t count)
{
    uint32_t packed = 0;
    for (size_t i = 0; i < count; ++i)
        packed = (packed << 8) | uint8_t(bytes[i]);
    return packed;
}

// A character's Unicode code (as the window system types it) made its code in the application's
// set; false when the set has no such character.
static bool typed_in_set(ui_application *app, uint32_t *character)
{
    const ls_handle *set = ls_handle_of_charset(app->charset, app->language);
    const ls_handle *utf8 = ls_handle_of_charset(871, app->language);
    char bytes[4] = {}, out[8] = {};
    const int32_t n = set && utf8 ? utf8_of(*character, bytes) : 0;
    const size_t m = n > 0 ? ls_convert(out, set, sizeof out, bytes, utf8, size_t(n), app->language) : 0;
    // The conversion writes a question mark for a character the set lacks.
    if (m == 0 || m > 4 || (m == 1 && out[0] == '?'))
        return false;
    *character = packed_bytes(out, m);
    return true;
}

void queue_key_event(ut_context *context, ui_view *view, uint32_t message, uintptr_t wparam,
                     intptr_t lparam)
{
    ui_application *app = application(context);
    ui_key key{};
    int answer = translate_key(context, message, uint32_t(wparam), lparam, &key);
    if (answer == 2 || answer == 5) {
        // wide characters reach views of a UTF-8 application as their bytes in one word
        if (wide_mode(app) && key.character >= 0x80) {
            char bytes[4] = {};
            const int32_t n = utf8_of(key.character, bytes);
            key.character = packed_bytes(bytes, size_t(std::max(n, int32_t(0))));
        } else if (!wide_mode(app) && key.character > 0xFF && app->language) {
            // A character past 0xFF comes from the window system's own keyboard: a single-byte
            // set takes it as its byte there (an Arabic letter is one byte of an Arabic code
            // page) and one the set lacks types nothing, where its code's low byte would be
            // another character (the euro sign a blank). Codes up to 0xFF are the set's bytes
            // as the platform hands them, a multi-byte set's lead and trail among them.
            const ls_handle *set = ls_handle_of_charset(app->charset, app->language);
            if (!set || ((ls_properties(set, app->language) & 0x10) && !typed_in_set(app, &key.character)))
                return;
        }
        ui_event event{};
        event.word[0] = UIEV_KEY;
        event.word[1] = reinterpret_cast<uintptr_t>(view);
        event.word[3] = key.code;
        event.word[4] = key.character;
        event.word[5] = key.modifiers;
        event.word[6] = uint32_t(key.charset);
        uiezQueueInput(context, &event);
    } else if (answer == 3 && app->help_key) {
        app->help_key = 0;
        ui_event event{};
        event.word[0] = UIEV_HELP;
        event.word[1] = reinterpret_cast<uintptr_t>(view);
        uiezQueueInput(context, &event);
    }
}

}  // namespace gui

extern "C" {

int uieqws(ut_context *context, const ui_event *event, size_t length)
{
    return enqueue_client(context, UIEQ_POSTED, gui::NODE_WS, nullptr, event, length);
}

int uieqwn(ut_context *context, ui_window *window, const ui_event *event, size_t length)
{
    return enqueue_client(context, UIEQ_POSTED, gui::NODE_WINDOW, window, event, length);
}

int uieqvw(ut_context *context, ui_view *view, const ui_event *event, size_t length)
{
    return enqueue_client(context, UIEQ_POSTED, gui::NODE_VIEW, view, event, length);
}

int uieqwsd(ut_context *context, const ui_event *event, size_t length)
{
    return enqueue_client(context, UIEQ_DEFERRED, gui::NODE_WS, nullptr, event, length);
}

int uieqwnd(ut_context *context, ui_window *window, const ui_event *event, size_t length)
{
    return enqueue_client(context, UIEQ_DEFERRED, gui::NODE_WINDOW, window, event, length);
}

int uieqvwd(ut_context *context, ui_view *view, const ui_event *event, size_t length)
{
    return enqueue_client(context, UIEQ_DEFERRED, gui::NODE_VIEW, view, event, length);
}

int uiezEnqueueDerived(ut_context *context, const ui_event *event)
{
    if (!event)
        return 17;
    // Views, windows, the window system and callback records; plain callbacks are not derived.
    int type = node_type(uint32_t(event->word[0]));
    if (type == 0 || type == gui::NODE_CALLBACK)
        return 17;
    if (target_dying(context, type, event))
        return 0;
    return append_copy(context, UIEQ_POSTED, type, event);
}

int uiezEnqueueResize(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    if ((view->view_class && (view->view_class->flags & VC_NO_RESIZE)) ||
        (view->flags & VW_RESIZE_PENDING) || (view->window && (view->window->flags & WN_DESTROYING)))
        return 0;
    ui_event event{};
    event.word[0] = UIEV_RESIZE;
    event.word[1] = reinterpret_cast<uintptr_t>(view);
    int status = uiezEnqueueDerived(context, &event);
    if (status == 0)
        view->flags |= VW_RESIZE_PENDING;
    return status;
}

int uiezPostTimer(ut_context *context, uint32_t thread, const ui_event *event)
{
    event_queue *queue = queue_of(context);
    if (!queue || !event)
        return 17;
    gui::handover &h = handover_of(queue);
    uint32_t self = win_thread_id();
    uint32_t target = thread ? thread : self;
    int type = node_type(uint32_t(event->word[0]));
    if (!type)
        return 17;
    if (self == h.owner_thread) {
        int status = enqueue_copy(context, UIEQ_TIMER, type, event);
        if (status == 0)
            win_post_thread(target, WIN_USER, 0xDDDD, 0);
        return status;
    }
    // Another thread: the lists are the owner's alone, so the event waits in the hand-over.
    auto *item = static_cast<gui::handover::item *>(std::malloc(sizeof(gui::handover::item)));
    if (!item)
        return 12;
    item->next = nullptr;
    item->event = *event;
    {
        std::lock_guard<std::mutex> hold(h.lock);
        if (h.last)
            h.last->next = item;
        else
            h.first = item;
        h.last = item;
    }
    win_post_thread(target, WIN_USER, 0xDDDD, 0);
    return 0;
}

int uiezFocusView(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 17;
    ui_view *old = app->focus_view;
    if (old == view)
        return 0;
    if (old && (old->flags & VW_SHOWN)) {
        ui_event out{};
        out.word[0] = UIEV_FOCUS_OUT;
        out.word[1] = reinterpret_cast<uintptr_t>(old);
        if (int status = gui::uiezQueueInput(context, &out); status != 0)
            return status;
    }
    if (view) {
        ui_event in{};
        in.word[0] = UIEV_FOCUS_IN;
        in.word[1] = reinterpret_cast<uintptr_t>(view);
        if (int status = gui::uiezQueueInput(context, &in); status != 0)
            return status;
    }
    app->focus_view = view;
    return 0;
}

void uiezEndCapture(ut_context *context, ui_view *view)
{
    ui_application *app = gui::application(context);
    if (!app || !view)
        return;
    if (app->state & gui::AP_RELEASE_PENDING) {
        app->state &= ~(gui::AP_RELEASE_PENDING | gui::AP_WINDOWLESS_CAPTURE);
        ui_event ended{};
        ended.word[0] = UIEV_CAPTURE_END;
        ended.word[1] = reinterpret_cast<uintptr_t>(view);
        if (uiezEnqueueDerived(context, &ended) == 0) {
            while (!(app->state & gui::AP_QUIT) && uiezDispatchFirst(context, UIEQ_POSTED)) {
            }
        }
    }
    if (app->capture_view == view)
        app->capture_view = nullptr;
    if (view->system && win_get_capture() == view->system)
        win_release_capture();
}

void uiapzSetGrab(ut_context *context, ui_view *view, int active)
{
    if (ui_application *app = gui::application(context)) {
        app->grab_view = view;
        app->grab_active = view && active ? 1 : 0;
    }
}

ui_view *uiapzGrab(ut_context *context, int *active)
{
    ui_application *app = gui::application(context);
    if (active)
        *active = app ? app->grab_active : 0;
    return app ? app->grab_view : nullptr;
}

void uiezRemoveTimerEvents(ut_context *context, void *timer)
{
    event_queue *queue = queue_of(context);
    if (!queue || !timer)
        return;
    for (node_list &list : queue->lists) {
        for (queue_node *node = list.first; node;) {
            queue_node *next = node->next;
            if (node->target == timer && node->data->word[0] == UIEV_TIMER) {
                unlink(list, node);
                return_node(context, queue, node);
            }
            node = next;
        }
    }
}

int uiezDispatchViewDestroys(ut_context *context)
{
    event_queue *queue = queue_of(context);
    if (!queue)
        return 0;
    int count = 0;
    // A dispatch may queue and dequeue others, so the list is searched again after each.
    for (;;) {
        node_list &list = queue->lists[UIEQ_POSTED];
        queue_node *node = list.first;
        while (node && !(node->type == gui::NODE_VIEW && uint32_t(node->data->word[0]) == UIEV_DESTROY))
            node = node->next;
        if (!node)
            return count;
        unlink(list, node);
        gui::uiezDispatchEvent(context, static_cast<ui_view *>(node->target), node->data);
        return_node(context, queue, node);
        ++count;
    }
}

int uiezCallVWInstance(ut_context *context, ui_event *event, ui_view *view)
{
    if (!(view->flags & VW_TAKES_EVENTS))
        return 0;
    if (uint32_t(event->word[0]) != UIEV_DESTROY && (view->flags & VW_DELIVERED))
        return 0;
    return view->callback ? view->callback(context, event, view->user_data) : 0;
}

int uiedvw(ut_context *context, ui_view *view, ui_event *event)
{
    if (!view || !(view->flags & VW_TAKES_EVENTS))
        return 0;
    uint32_t code = uint32_t(event->word[0]);
    bool skip = (view->flags & VW_MODE1) && (code == 4108 || code == 4109 || code == 4116 ||
                                             code == 4122 || code == 4123 || code == 4124);
    if (view->view_class && view->view_class->event && !skip)
        return view->view_class->event(context, view, view->instance, event);
    return view->callback ? view->callback(context, event, view->user_data) : 0;
}

int uiedwn(ut_context *context, ui_window *window, ui_event *event)
{
    if (window && (window->flags & WN_TAKES_EVENTS) && window->callback)
        return window->callback(context, event, window->user_data);
    return 0;
}

int uiedws(ut_context *context, ui_event *event)
{
    ui_application *app = gui::application(context);
    if (!app || !event)
        return 0;
    if (((app->state & gui::AP_LOOP_ACTIVE) || event->word[0] == UIEV_WS_STARTED) && app->ws_callback)
        return app->ws_callback(context, event, app->ws_user_data);
    return 0;
}

// Wakes the loop so that queued damage gets painted.
void uiezRequestRepaint(ut_context *)
{
    win_post_thread(0, WIN_USER, 0xDDDD, 0);
}

int uiezDamageRegion(ut_context *context, ui_view *view, int whole, const ui_rect *region)
{
    event_queue *queue = queue_of(context);
    if (!queue || !view)
        return 17;
    (void)whole;
    int32_t left = region ? region->x : 0;
    int32_t top = region ? region->y : 0;
    int32_t right = region ? region->x + region->width : view->width;
    int32_t bottom = region ? region->y + region->height : view->height;
    win_region *piece = win_region_create(0, 0, 0, 0);
    if (!piece)
        return 12;
    for (ui_view *v = view; v;) {
        if (v->damage_bits & 0x1) {
            if (!v->damage_node) {
                v->damage = win_region_create(0, 0, 0, 0);
                queue_node *node = v->damage ? take_node(context, queue) : nullptr;
                if (!node) {
                    win_region_delete(v->damage);
                    v->damage = nullptr;
                    win_region_delete(piece);
                    return 12;
                }
                node->type = gui::NODE_VIEW;
                node->target = v;
                node->copy = ui_event{};
                node->copy.word[0] = UIEV_DAMAGE;
                node->copy.word[1] = reinterpret_cast<uintptr_t>(v);
                node->data = &node->copy;
                // Children's damage is painted before their ancestors' windows.
                node_list &damage = queue->lists[UIEQ_DAMAGE];
                queue_node *before = nullptr;
                for (queue_node *q = damage.first; q && !before; q = q->next) {
                    win_window *other = static_cast<ui_view *>(q->target)->system;
                    for (win_window *w = win_parent(v->system); w && other; w = win_parent(w))
                        if (w == other) {
                            before = q;
                            break;
                        }
                }
                if (before) {
                    node->next = before;
                    node->previous = before->previous;
                    if (before->previous)
                        before->previous->next = node;
                    else
                        damage.first = node;
                    before->previous = node;
                } else {
                    append(damage, node);
                }
                v->damage_node = node;
                uiezRequestRepaint(context);
            }
            // Damage is merged as a region: two small areas far apart stay two.
            win_region_set_rect(piece, left, top, right, bottom);
            win_region_combine(v->damage, v->damage, piece, WIN_RGN_OR);
        }
        if (!(v->damage_bits & 0x2) || !v->parent)
            break;
        left += v->x;
        right += v->x;
        top += v->y;
        bottom += v->y;
        v = v->parent;
    }
    win_region_delete(piece);
    return 0;
}

}  // extern "C"

namespace {

// A damage node: kept out of line, so that the common dispatch stays light.
[[gnu::noinline]] int dispatch_damage(ut_context *context, event_queue *queue, queue_node *node)
{
    ui_event *event = node->data;
    // The node's area is the bounding box of what was damaged, relative to the scroll
    // origin; an empty one is dropped.
    auto *view = static_cast<ui_view *>(node->target);
    view->damage_node = nullptr;
    win_region *damage = std::exchange(view->damage, nullptr);
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!damage || win_region_box(damage, &left, &top, &right, &bottom) == WIN_NULLREGION) {
        win_region_delete(damage);
        return_node(context, queue, node);
        return 1;
    }
    event->word[2] = (uint32_t(uint16_t(top - view->origin_y)) << 16) | uint16_t(left - view->origin_x);
    event->word[3] = (uint32_t(uint16_t(bottom - top)) << 16) | uint16_t(right - left);
    // The drawing is clipped to the region itself, placed as its bounding box is.
    win_region_offset(damage, -view->origin_x, -view->origin_y);
    ui_application *app = gui::application(context);
    win_region *outer = std::exchange(app->damage_drawn, damage);
    ui_view *outer_view = std::exchange(app->damage_view, view);
    gui::uiezDispatchEvent(context, view, event);
    app->damage_drawn = outer;
    app->damage_view = outer_view;
    win_region_delete(damage);
    return_node(context, queue, node);
    return 1;
}

}  // namespace

extern "C" {

int uiezDispatchFirst(ut_context *context, int list)
{
    event_queue *queue = queue_of(context);
    if (!queue || list < 0 || list >= UIEQ_LISTS)
        return 0;
    queue_node *node = queue->lists[list].first;
    if (!node)
        return 0;
    unlink(queue->lists[list], node);
    ui_event *event = node->data;
    if (list == UIEQ_DAMAGE)
        return dispatch_damage(context, queue, node);
    switch (node->type) {
    case gui::NODE_VIEW:
        gui::uiezDispatchEvent(context, static_cast<ui_view *>(node->target), event);
        break;
    case gui::NODE_WINDOW:
        gui::dispatch_window_event(context, static_cast<ui_window *>(node->target), event);
        break;
    case gui::NODE_WS:
        uiedws(context, event);
        break;
    case gui::NODE_CALLBACK: {
        auto **record = static_cast<void **>(node->target);
        if (record && record[0])
            reinterpret_cast<ui_event_callback>(record[0])(context, event, record[1]);
        break;
    }
    case gui::NODE_CALLBACK_RECORD: {
        auto **record = static_cast<void **>(node->target);
        if (record && record[5])
            reinterpret_cast<ui_event_callback>(record[5])(context, event, record[6]);
        break;
    }
    default:
        break;
    }
    return_node(context, queue, node);
    return 1;
}

}  // extern "C"
