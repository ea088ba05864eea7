// The window system: start and shut-down, its attributes, the run loop and quit, the small
// uiws queries, the window-message hooks, and the seam of the window family that the core
// needs now (the root window, window events and the window-key handling).
//
// States: not started --uiwsst--> started --uiwsru--> running (nested levels for modal
// runs) --uiwsqu--> quit requested --loop returns--> started --uiwssh--> not started.
//
// Run loop order (one pass): damage views, posted list, (outermost level) deferred and
// destroy lists, leave test, input list, raw messages, one platform input message, one
// platform timer message, timer list, then paints, damage, pending updates or a wait.
#include "gui_internal.h"
#include "drag_drop_internal.h"
#include "win_menu.h"
#include "win_mdi.h"

#include <algorithm>
#include <cstring>

#include "core.h"
#include "win_session.h"
#include "virtual_keys.h"

namespace {

using gui::AP_LOOP_ACTIVE;
using gui::AP_QUIT;
using gui::AP_WS_STARTED;

constexpr uint32_t kStartMask = 0x25EFF;
constexpr uint32_t kSetMask = 0x687;

// The system asks whether the session may end. The application hears "quit requested"
// (event 5); when it quits, the session may end. An application that asks to end the session
// itself at the window system's shut-down (ssuiapds, during the event) keeps the marks of how
// it should end and refuses for now.
intptr_t query_end_session(ut_context *context, intptr_t lparam)
{
    ui_application *app = gui::application(context);
    if ((app->state & (AP_QUIT | gui::AP_POWER_OFF)) || (app->platform_flags & gui::PF_LOG_OFF))
        return 1;
    if (lparam != 0 || core_platform_kind() != CORE_PLATFORM_CONSUMER)
        app->platform_flags |= gui::PF_LOG_OFF;
    else
        app->state |= gui::AP_POWER_OFF;
    app->platform_flags &= ~uint32_t(gui::PF_END_SESSION);
    ui_event quit{};
    quit.word[0] = UIEV_WS_QUIT;
    uiedws(context, &quit);
    bool ends_itself = app->platform_flags & gui::PF_END_SESSION;
    if ((app->state & AP_QUIT) && !ends_itself)
        return 1;
    if (!ends_itself) {
        app->platform_flags &= ~uint32_t(gui::PF_LOG_OFF);
        app->state &= ~uint32_t(gui::AP_POWER_OFF);
    }
    return 0;
}

intptr_t uiwnzMswRootWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_QUERYENDSESSION) {
        ui_window *root = uizutGetParamProp(window);
        return root ? query_end_session(root->context, lparam) : 1;
    }
    // The root window's own area is covered by its views; it only takes its paint and what
    // the controls placed straight in it tell their parent.
    if (message == WIN_PAINT)
        win_validate(window);
    if (message == WIN_MEASUREITEM || message == WIN_DRAWITEM)
        return gui::owner_drawn_item(uizutGetParamProp(window), message, lparam);
    if (message == WIN_MENUCHAR)
        return gui::menu_character(uizutGetParamProp(window), wparam, lparam);
    if (message == WIN_MENUSELECT) {
        if (ui_window *root = uizutGetParamProp(window))
            gui::menu_select_message(root->context, wparam, lparam);
        return 0;
    }
    // A command without a control comes from the menu bar.
    if (message == WIN_COMMAND || message == WIN_HSCROLL || message == WIN_VSCROLL) {
        ui_window *root = uizutGetParamProp(window);
        return gui::uizutRouteCommand(root ? root->context : nullptr, window, message, wparam, lparam);
    }
    if (message == WIN_ACTIVATE || message == WIN_CLOSE || message == WIN_SIZE || message == WIN_ACTIVATEAPP) {
        if (ui_window *root = uizutGetParamProp(window))
            gui::uiwnzCommonMessage(root, message, wparam);
    }
    // The frame's own area: what lies there, and a press on it, as the shared handling leaves
    // them or the frame's default procedure.
    if (message == WIN_NCHITTEST || message == WIN_NCLBUTTONDOWN) {
        int pass_on = 1;
        intptr_t result = 0;
        if (ui_window *root = uizutGetParamProp(window))
            result = gui::uiwnzCommonMessage(root, message, wparam, lparam, &pass_on);
        return pass_on ? win_default_proc(window, message, wparam, lparam) : result;
    }
    // Keys come to the frame while no window holds the focus; with a single-byte set they are
    // translated in the run loop, as the views' keys are; with a multi-byte set, keys
    // forwarded by the document client and Alt+Space they are the frame's own.
    if (message >= WIN_KEYDOWN && message <= WIN_KEYLAST) {
        ui_window *root = uizutGetParamProp(window);
        if (!root)
            return 0;
        if (!gui::keys_through_key_message(root->context, message, wparam)) {
            gui::uiezQueueRawMessage(root->context, message, wparam, lparam);
            return 0;
        }
        intptr_t result = 0;
        if (gui::uiwnzKeyMessage(root->context, window, message, wparam, lparam, &result) != 0)
            return win_default_proc(window, message, wparam, lparam);
        return result;
    }
    if (message == WIN_QUERYNEWPALETTE || message == WIN_PALETTECHANGED)
        return gui::palette_message(uizutGetParamProp(window), message, wparam);
    if (message == WIN_GETMINMAXINFO) {
        gui::uiwnzSizeLimits(uizutGetParamProp(window), reinterpret_cast<win_minmax_info *>(lparam));
        return 0;
    }
    if (message == WIN_ERASEBKGND)
        return gui::erase_window_background(uizutGetParamProp(window), reinterpret_cast<win_dc *>(wparam));
    return 0;
}

bool hooks_consume(ut_context *context, ui_application *app, const win_msg &msg)
{
    if (!app->hooks_enabled)
        return false;
    for (gui::message_hook *hook = app->hooks; hook; hook = hook->next) {
        if (msg.message < hook->first || msg.message > hook->last)
            continue;
        if (hook->callback(context, &msg, hook->user_data) != 0)
            return true;
    }
    return false;
}

// Offers a platform message to the hooks, then to its window; the toolkit's own thread
// message brings in the events of other threads.
void handle_platform_message(ut_context *context, ui_application *app, const win_msg &msg)
{
    if (hooks_consume(context, app, msg))
        return;
    if (!msg.window) {
        if (msg.message == WIN_USER && msg.wparam == 0xDDDD)
            gui::queue_take_handover(context);
        else if (msg.message == WIN_TIMER)
            win_dispatch(&msg);   // the timers' system timer procedure
        return;
    }
    win_dispatch(&msg);
}

// Chooses the keyboard or the mouse range by which message is older, as the platform's own
// input order would deliver them.
bool fetch_input(ut_context *context, ui_application *app, win_msg *msg)
{
    win_msg key, mouse;
    bool has_key = win_peek(&key, WIN_KEYDOWN, WIN_KEYLAST, 0);
    bool has_mouse = win_peek(&mouse, WIN_MOUSEMOVE, WIN_MOUSELAST, 0);
    bool use_mouse;
    if (app->keyboard_flag && !has_key) {
        use_mouse = true;
        app->keyboard_flag = app->mouse_flag = 1;
    } else if (!app->mouse_flag || has_mouse) {
        uint32_t kt = has_key ? key.time : 0xFFFFFFFFu;
        uint32_t mt = has_mouse ? mouse.time : 0xFFFFFFFFu;
        bool wrapped = mt > 0xAAAAAAAAu && kt < 0x55555555u;
        use_mouse = has_mouse && (kt >= mt || wrapped);
        if (use_mouse)
            app->keyboard_flag = 0;
        else
            app->mouse_flag = 0;
    } else {
        use_mouse = false;
        app->keyboard_flag = app->mouse_flag = 1;
    }
    (void)context;
    if (use_mouse)
        return win_peek(msg, WIN_MOUSEMOVE, WIN_MOUSELAST, 1);
    return win_peek(msg, WIN_KEYDOWN, WIN_KEYLAST, 1);
}

void free_window_system_texts(ut_context *context, ui_application *app)
{
    uizutStringFreeInternal(context, &app->cursor_name);
    uizutStringFreeInternal(context, &app->ws_second_text);
}

}  // namespace

namespace gui {

// Each class once: a class the window system already knows keeps its procedure.
void uiwnzRegisterClasses()
{
    const struct {
        const char *name;
        win_proc procedure;
    } classes[] = {{kMdiDocumentClass, uiwnzMswMDIDocuWndProc},
                   {kSdiDocumentClass, uiwnzMswSDIDocuWndProc},
                   {kRootClass, uiwnzMswRootWndProc},
                   {kDialogClass, uiwnzMswDialogWndProc}};
    for (const auto &c : classes)
        if (!win_class_info(c.name, nullptr))
            win_register_class(c.name, c.procedure);
}

ui_window *uiwnzCreateRoot(ut_context *context)
{
    ui_application *app = application(context);
    uiwnzRegisterClasses();
    auto *window = static_cast<ui_window *>(allocate(context, sizeof(ui_window)));
    if (!window)
        return nullptr;
    window->kind = 1;
    window->modality = 1;
    window->separators = 0x5;
    window->context = context;
    window->flags = WN_TAKES_EVENTS | WN_FOCUS_TRAVERSAL | WN_CLOSABLE | WN_ENABLED;
    window_defaults(window);
    window->background = app->white_index;
    window->foreground = app->black_index;
    const window_style made = uiwnzWindowStyle(app, window);
    window->system = win_create(made.class_name, "", made.style, 0, 0, 640, 480, nullptr);
    if (!window->system) {
        release(context, window);
        return nullptr;
    }
    win_set_ex_style(window->system, made.ex_style);
    uizutSetParamProp(window->system, window);
    uiwnzPruneSystemMenu(window);
    // In multiple-document mode the documents live in the frame's client window.
    if (!(app->state & AP_SINGLE_DOCUMENT)) {
        win_register_mdi_client();
        app->mdi_client = win_create("mdiclient", "", WIN_STYLE_CHILD | WIN_STYLE_VISIBLE | WIN_STYLE_CLIPSIBLINGS |
                                                          WIN_STYLE_CLIPCHILDREN, 0, 0, 640, 480, window->system);
        if (!app->mdi_client) {
            win_destroy(window->system);
            release(context, window);
            return nullptr;
        }
        // The client's own window list goes to the empty menu, which is never shown: the
        // Window pull-down lists the documents from the toolkit's own list.
        win_send(app->mdi_client, WIN_MDISETWINDOWMENU, reinterpret_cast<uintptr_t>(app->empty_menu), 0x7005);
        win_set_prop(app->mdi_client, kApplicationProperty, app);
        app->client_proc = win_set_proc(app->mdi_client, uiwnzMswClientWndProc);
    }
    window->top = uivwzNew(context, window, nullptr, nullptr, uidnvc());
    if (!window->top) {
        app->mdi_client = nullptr;
        win_destroy(window->system);
        release(context, window);
        return nullptr;
    }
    window->top->system = window->system;
    window->top->width = 640;
    window->top->height = 480;
    window->top->role = 1;
    ui_view_attrs content{};
    content.mask = UIVA_SIZE;
    content.width = 640;
    content.height = 480;
    window->content = uivwzNew(context, window, window->top, &content, uidnvc());
    if (!window->content) {
        uivwzFree(context, window->top, 1);
        app->mdi_client = nullptr;
        win_destroy(window->system);
        release(context, window);
        return nullptr;
    }
    window->content->role = 1;
    window->content->width = 640;
    window->content->height = 480;
    window->next = app->windows;
    app->windows = window;
    return window;
}

void uiwnzFreeRecord(ut_context *context, ui_window *window)
{
    ui_application *app = application(context);
    window->flags |= WN_DESTROYING | WN_BEING_FREED;   // its procedure no longer turns messages into events
    for (ui_window **link = &app->windows; *link; link = &(*link)->next) {
        if (*link == window) {
            *link = window->next;
            break;
        }
    }
    if (app->active == window)
        app->active = nullptr;
    menu_window_freed(context, window);
    modal_forget(context, window);
    if (app->root == window) {
        app->root = nullptr;
        app->mdi_client = nullptr;   // destroyed with the frame
    }
    if (window->top)
        uivwzFree(context, window->top, 1);
    remove_window_events(context, window);
    uifnzFreeFontRecord(context, window->font_selection, 1);
    uiddzRevokeWindow(context, window->system);
    if (ui_application *app = application(context); app && app->menu_press_active == window->system)
        app->menu_press_active = nullptr;
    win_destroy(window->system);
    window_free_strings(context, window);
    release(context, window);
}

// A press on the menu bar held back for an activation: the activated window's, or in
// multiple-document mode the frame's, replayed now that the application has heard of it, as
// a press on the bar's area.
static void replay_pending_click(ut_context *context, ui_window *window)
{
    ui_application *app = application(context);
    ui_window *owner = (app->state & AP_SINGLE_DOCUMENT) ? window : app->root;
    if (!owner || !(owner->flags & WN_PENDING_CLICK) || (owner->flags & WN_BEING_FREED))
        return;
    owner->flags &= ~uint32_t(WN_PENDING_CLICK);
    win_default_proc(owner->system, WIN_NCLBUTTONDOWN, WIN_HTMENU, intptr_t(owner->pending_click));
}

int dispatch_window_event(ut_context *context, ui_window *window, ui_event *event)
{
    uint32_t code = uint32_t(event->word[0]);
    if (code == UIEV_WIN_DESTROY) {
        if (window->flags & WN_DESTROYED)
            return 0;
        window->flags |= WN_DESTROYED;
        int result = uiedwn(context, window, event);
        uiwnzFreeRecord(context, window);
        return result;
    }
    if (window->flags & WN_DESTROYED)
        return 0;
    if (code == UIEV_WIN_KEY) {
        window_key(context, window, event);
        return 0;
    }
    if (code == UIEV_WIN_ACTIVATED) {
        const int result = uiedwn(context, window, event);
        replay_pending_click(context, window);
        return result;
    }
    return uiedwn(context, window, event);
}

// A key that no view took: focus traversal, the default and cancel buttons, the window's
// callback, and at last the window system as event 8.
void window_key(ut_context *context, ui_window *window, ui_event *event)
{
    uint32_t vk = uint32_t(event->word[2]);
    uint32_t modifiers = uint32_t(event->word[4]);
    if ((window->flags & WN_FOCUS_TRAVERSAL) && window->focus) {
        switch (vk) {
        case WIN_VK_TAB:
            uiznvzFocusNext(context, window, !(modifiers & UIKY_SHIFT));
            return;
        case WIN_VK_LEFT: case WIN_VK_UP:
            uiznvzFocusChild(context, window, 0);
            return;
        case WIN_VK_RIGHT: case WIN_VK_DOWN:
            uiznvzFocusChild(context, window, 1);
            return;
        default:
            break;
        }
    }
    ui_view *button = nullptr;
    // Enter presses the push button that has the focus, which shows the default look while
    // it has it, and only otherwise the window's default button.
    if (vk == WIN_VK_RETURN && !(modifiers & UIKY_ALT))
        button = window->focus && window->focus->view_class == uipbvc(context) ? window->focus
                                                                               : window->default_button;
    else if (vk == WIN_VK_ESCAPE && !(modifiers & ~UIKY_CAPS))
        button = window->cancel_button;
    if (button) {
        ui_event pressed{};
        pressed.word[0] = UIEV_BUTTON_PRESSED;
        pressed.word[1] = reinterpret_cast<uintptr_t>(button);
        uiezEnqueueDerived(context, &pressed);
        return;
    }
    event->word[6] = 0;
    uiedwn(context, window, event);
    if (event->word[6])
        return;
    ui_event key{};
    key.word[0] = UIEV_WS_KEY;
    key.word[2] = event->word[2];
    key.word[3] = event->word[3];
    key.word[4] = event->word[4];
    key.word[5] = event->word[5];
    uiedws(context, &key);
}

int run_loop(ut_context *context, ui_window *window, int blocking, int *quit)
{
    ui_application *app = application(context);
    event_queue *queue = app->queue;
    auto *level = static_cast<run_level *>(allocate(context, sizeof(run_level)));
    if (!level)
        return 12;
    level->window = window;
    level->previous = queue->levels_last;
    if (queue->levels_last)
        queue->levels_last->next = level;
    else
        queue->levels_first = level;
    queue->levels_last = level;
    ++queue->depth;
    app->keyboard_flag = app->mouse_flag = 1;
    bool outermost_blocking = blocking && queue->depth == 1;
    if (outermost_blocking) {
        app->state |= AP_RUN_NOTIFY;
        ui_event start{};
        start.word[0] = UIEV_RUN_START;
        uiedws(context, &start);
        app->state &= ~AP_RUN_NOTIFY;
    }

    for (;;) {
        if (uiezDispatchFirst(context, UIEQ_POSTED))
            continue;
        if (queue->depth == 1 && (uiezDispatchFirst(context, UIEQ_DEFERRED) ||
                                  uiezDispatchFirst(context, UIEQ_DESTROY)))
            continue;
        if (level->done || (app->state & AP_QUIT))
            break;
        if (uiezDispatchFirst(context, UIEQ_INPUT))
            continue;
        if (app->raw_first) {
            process_raw_message(context);
            continue;
        }
        win_msg msg;
        if (fetch_input(context, app, &msg)) {
            handle_platform_message(context, app, msg);
            continue;
        }
        if (win_peek(&msg, WIN_TIMER, WIN_TIMER, 1))
            handle_platform_message(context, app, msg);
        if (uiezDispatchFirst(context, UIEQ_TIMER))
            continue;
        if (!queue->lists[UIEQ_EXPOSURE].first) {
            if (win_peek(&msg, WIN_PAINT, WIN_PAINT, 1)) {
                handle_platform_message(context, app, msg);
                continue;
            }
            gui::run_global_repaint(context);
            if (uiezDispatchFirst(context, UIEQ_DAMAGE) || run_pending_update(context))
                continue;
            if (blocking) {
                if (!win_wait(&msg)) {
                    uiwsqu(context);
                    continue;
                }
            } else if (!win_peek(&msg, 0, 0, 1)) {
                // A pass without blocking that found nothing left is the program idle too.
                win_answer_pings();
                break;
            }
            if (msg.message == WIN_QUIT) {
                uiwsqu(context);
                continue;
            }
            handle_platform_message(context, app, msg);
            continue;
        }
        uiezDispatchFirst(context, UIEQ_EXPOSURE);
    }

    if (outermost_blocking) {
        ui_event end{};
        end.word[0] = UIEV_RUN_END;
        uiedws(context, &end);
    }
    if (level->previous)
        level->previous->next = nullptr;
    else
        queue->levels_first = nullptr;
    queue->levels_last = level->previous;
    --queue->depth;
    release(context, level);
    if (quit)
        *quit = (app->state & AP_QUIT) ? 1 : 0;
    return 0;
}

}  // namespace gui

extern "C" {

int uiwsst(ut_context *context, const ui_ws_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app || (app->state & AP_WS_STARTED))
        return 9;
    uint32_t mask = attrs ? attrs->mask : 0;
    if (mask & ~kStartMask)
        return 3;
    if ((mask & 0x80) && attrs->flag80 != 0 && attrs->flag80 != 1)
        return 8;
    // Menus, dialogs and alerts are drawn in the stock fonts: a program that cannot make them
    // does not start its windows, where it would show them with no text. The application's
    // start leaves them to here, so that a run that shows no window never matches them.
    if (int status = gui::make_stock_fonts(context); status != 0)
        return status;
    if (int status = uimnzInitSystem(app); status != 0)
        return status;
    if (int status = uiclzRegisterFormats(context); status != 0) {
        uimnzShutdown(app);
        return status;
    }
    app->ws_callback = nullptr;
    app->ws_user_data = nullptr;
    app->root = nullptr;
    app->state &= ~uint32_t(0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x20000 | 0x80000);
    app->active = nullptr;
    app->focus_target = nullptr;
    app->ws_reading_order = app->reading_order;
    app->ws_charset = app->toolkit_charset;
    app->dnd_mode = 1;
    if (mask & 0x1000) {
        if (uizutStringImport(context, &app->ws_second_text, &attrs->second_text) != 0) {
            uimnzShutdown(app);
            return 12;
        }
    }
    if ((mask & 0x20) && attrs->second_mode)
        app->state |= gui::AP_SECOND_MODE;
    if ((mask & 0x10) && attrs->single_document)
        app->state |= gui::AP_SINGLE_DOCUMENT;
    if ((mask & 0x4000) && attrs->three_d)
        app->state |= gui::AP_3D;
    if (mask & 0x20000)
        app->dnd_mode = attrs->dnd_mode;
    if (mask & kSetMask) {
        ui_ws_attrs common = *attrs;
        common.mask = mask & kSetMask;
        if (int status = uiwss(context, &common); status != 0) {
            free_window_system_texts(context, app);
            uimnzShutdown(app);
            return status;
        }
    }
    if (int status = uisezInit(context); status != 0) {
        free_window_system_texts(context, app);
        uimnzShutdown(app);
        return status;
    }
    if (int status = uiddzStartup(context); status != 0) {
        uisezShutdown(context);
        free_window_system_texts(context, app);
        uimnzShutdown(app);
        return status;
    }
    app->root = gui::uiwnzCreateRoot(context);
    if (!app->root) {
        uiddzShutdown(context);
        uisezShutdown(context);
        free_window_system_texts(context, app);
        uimnzShutdown(app);
        return 1;
    }
    uiddzRegisterWindow(context, app->root->system);
    ui_event started{};
    started.word[0] = UIEV_WS_STARTED;
    uiedws(context, &started);
    uimnzInstallMenuBars(context);
    // In single-document mode the root has no frame of its own (its system window stands for
    // the desktop), so nothing of it appears on the screen.
    const bool frame = !(app->state & gui::AP_SINGLE_DOCUMENT);
    if (frame)
        win_show(app->root->system, 1);
    app->root->flags |= WN_SHOWN;
    app->root->top->flags |= VW_SHOWN;
    uivwmp(context, app->root->content);
    app->state |= AP_WS_STARTED;
    // Showing the frame activates it, as the platform's show of a top-level window does.
    if (frame)
        win_activate(app->root->system);
    return 0;
}

int uiwssh(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !(app->state & AP_WS_STARTED) || (app->state & AP_LOOP_ACTIVE))
        return 9;
    app->state &= ~AP_WS_STARTED;
    uimnzShutdown(app);
    while (app->windows) {
        ui_window *window = app->windows;
        window->flags |= WN_DESTROYING | WN_DESTROYED | WN_BEING_FREED;
        ui_event destroy{};
        destroy.word[0] = UIEV_WIN_DESTROY;
        destroy.word[1] = reinterpret_cast<uintptr_t>(window);
        uiedwn(context, window, &destroy);
        gui::uiwnzFreeRecord(context, window);
    }
    app->root = nullptr;
    uiddzShutdown(context);
    uiclzFreeFormats(context);
    uisere(context);   // a transfer the requester never released
    uisezShutdown(context);
    free_window_system_texts(context, app);
    while (gui::message_hook *hook = app->hooks) {
        app->hooks = hook->next;
        gui::release(context, hook);
    }
    // The session ends here when the application asked for it (ssuiapds).
    if (app->platform_flags & gui::PF_END_SESSION) {
        if (app->state & gui::AP_POWER_OFF) {
            if (core_platform_kind() != CORE_PLATFORM_CONSUMER)
                win_enable_shutdown_privilege();
            win_exit_windows(WIN_EWX_SHUTDOWN);
        } else if (app->platform_flags & gui::PF_LOG_OFF) {
            win_exit_windows(WIN_EWX_LOGOFF);
        }
    }
    return 0;
}

int uiwss(ut_context *context, const ui_ws_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 9;
    if (!attrs)
        return 17;
    uint32_t mask = attrs->mask;
    if (mask & ~kSetMask)
        return 4;
    if ((mask & 0x80) && attrs->flag80 != 0 && attrs->flag80 != 1)
        return 8;
    if ((mask & 0x4) && !app->menus)
        return 9;
    if (mask & 0x4)
        if (int status = uiwssm(context, &attrs->menu); status != 0)
            return status;
    if (mask & 0x2) {
        ui_string copy{};
        if (uizutStringImport(context, &copy, &attrs->cursor) != 0)
            return 12;
        uizutStringFreeInternal(context, &app->cursor_name);
        app->cursor_name = copy;
        win_cursor *cursor = nullptr;
        uizutCachedCursor(context, &app->cursor_name, &cursor);
        if (cursor) {
            win_set_cursor(cursor);
        } else if (app->root && app->root->focus && app->root->focus->system) {
            win_send(app->root->focus->system, WIN_SETCURSOR, 0, (WIN_MOUSEMOVE << 16) | 1);
        } else {
            win_set_cursor(win_system_cursor(WIN_CURSOR_ARROW));
        }
    }
    if (mask & 0x1) {
        app->ws_callback = attrs->callback;
        app->ws_user_data = attrs->user_data;
    }
    if (mask & 0x200)
        app->ws_charset = attrs->ws_charset ? attrs->ws_charset : app->charset;
    if ((mask & 0x400) && (app->rtl_flags & 0x1))
        app->ws_reading_order = attrs->reading_order;
    if (mask & 0x80)
        app->state = attrs->flag80 ? (app->state | gui::AP_FLAG_20000) : (app->state & ~gui::AP_FLAG_20000);
    return 0;
}

int uiwsg(ut_context *context, ui_ws_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!attrs)
        return 17;
    uint32_t mask = attrs->mask;
    if ((mask & 0x8) || (mask & ~uint32_t(0x3FFFF)))
        return 5;
    if (!app || !(app->state & AP_WS_STARTED))
        return 9;
    if (mask & 0x1) {
        attrs->callback = app->ws_callback;
        attrs->user_data = app->ws_user_data;
    }
    if (mask & 0x4)
        if (int status = uiwsgm(context, &attrs->menu); status != 0)
            return status;
    if (mask & 0x10)
        attrs->single_document = (app->state & gui::AP_SINGLE_DOCUMENT) ? 1 : 0;
    if (mask & 0x20)
        attrs->second_mode = (app->state & gui::AP_SECOND_MODE) ? 1 : 0;
    if (mask & 0x40)
        attrs->unused40 = 0;
    if (mask & 0x80)
        attrs->flag80 = (app->state & gui::AP_FLAG_20000) ? 1 : 0;
    if (mask & 0x100)
        attrs->toolkit_charset = app->toolkit_charset;
    if (mask & 0x200)
        attrs->ws_charset = app->ws_charset;
    if (mask & 0x400)
        attrs->reading_order = app->ws_reading_order;
    if (mask & 0x2000)
        attrs->depth = app->queue->depth;
    if (mask & 0x4000)
        attrs->three_d = (app->state & gui::AP_3D) ? 1 : 0;
    if (mask & 0x8000)
        attrs->language_kind = (app->rtl_flags & 0x2) ? 15 : (app->rtl_flags & 0x1) ? 11 : 0;
    if ((mask & 0x10000) && attrs->sub && (attrs->sub->mask & 0x1))
        attrs->sub->mdi_client = nullptr;
    if (mask & 0x20000)
        attrs->dnd_mode = app->dnd_mode;
    if (mask & 0x800) {
        ui_string name{const_cast<char *>("windows"), 7, 31};
        if (uizutStringExport(context, &attrs->ws_name, &name) != 0)
            return 13;
    }
    if ((mask & 0x2) && uizutStringExport(context, &attrs->cursor, &app->cursor_name) != 0)
        return 13;
    if ((mask & 0x1000) && uizutStringExport(context, &attrs->second_text, &app->ws_second_text) != 0)
        return 13;
    return 0;
}

void uiwsf(ut_context *context, ui_ws_attrs *attrs)
{
    if (!attrs)
        return;
    if (attrs->mask & 0x2)
        uizutStringFreeClient(context, &attrs->cursor);
    if (attrs->mask & 0x4)
        uimnf(context, &attrs->menu);
    if (attrs->mask & 0x800)
        uizutStringFreeClient(context, &attrs->ws_name);
    if (attrs->mask & 0x1000)
        uizutStringFreeClient(context, &attrs->second_text);
}

uint32_t uiwsu(uint32_t mask)
{
    return mask & ~uint32_t(0x40 | 0x400);
}

int uiwsru(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !(app->state & AP_WS_STARTED) || (app->state & AP_LOOP_ACTIVE))
        return 9;
    app->state &= ~AP_QUIT;
    app->state |= AP_LOOP_ACTIVE;
    int status = gui::run_loop(context, nullptr, 1, nullptr);
    // The quit ended this loop and every loop inside it; left standing it would end the next
    // modal run before that run saw any input.
    app->state &= ~(AP_LOOP_ACTIVE | AP_QUIT);
    return status;
}

int uiwsrnb(ut_context *context, int *quit)
{
    ui_application *app = gui::application(context);
    if (!app || !(app->state & AP_WS_STARTED))
        return 9;
    app->state |= AP_LOOP_ACTIVE;
    int status = gui::run_loop(context, nullptr, 0, quit);
    if (app->queue->depth == 0)
        app->state &= ~AP_LOOP_ACTIVE;
    return status;
}

int uiwsqu(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || !(app->state & AP_LOOP_ACTIVE))
        return 9;
    if (app->state & AP_QUIT)
        return 0;
    for (gui::run_level *level = app->queue->levels_last; level; level = level->previous)
        level->done = 1;
    app->state |= AP_QUIT;
    return 0;
}

int uiwsda(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 1;
    for (ui_window *window = app->windows; window; window = window->next) {
        if (window == app->root)
            continue;
        ui_event destroy{};
        destroy.word[0] = UIEV_WIN_DESTROY;
        destroy.word[1] = reinterpret_cast<uintptr_t>(window);
        if (gui::uiezQueueDestroyEvent(context, &destroy) != 0)
            return 1;
        window->flags |= WN_DESTROYING;
    }
    return 0;
}

int uiwsdq(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app || uiwsda(context) != 0)
        return 1;
    // the root window's bars (vertical toolbar 8, horizontal toolbar 9, status bar 10) go too
    ui_view *top = app->root ? app->root->top : nullptr;
    for (ui_view *part = top ? top->first_child : nullptr; part; part = part->next_sibling) {
        if (part->role < 8 || part->role > 10)
            continue;
        ui_event destroy{};
        destroy.word[0] = UIEV_DESTROY;
        destroy.word[1] = reinterpret_cast<uintptr_t>(part);
        if (gui::uiezQueueDestroyEvent(context, &destroy) != 0)
            return 1;
    }
    return uiwsqu(context) == 0 ? 0 : 1;
}

int uiwssy(ut_context *context)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 9;
    while (uiezDispatchFirst(context, UIEQ_EXPOSURE)) {
    }
    win_msg msg;
    while (win_peek(&msg, WIN_PAINT, WIN_PAINT, 1))
        handle_platform_message(context, app, msg);
    while (gui::run_pending_update(context)) {
    }
    return 0;
}

void uiwsfl(ut_context *) {}

int uiwsbs(ut_context *context, int on)
{
    ui_application *app = gui::application(context);
    if (app)
        app->state = on ? (app->state | gui::AP_BUSY) : (app->state & ~gui::AP_BUSY);
    win_set_cursor(win_system_cursor(on ? WIN_CURSOR_WAIT : WIN_CURSOR_ARROW));
    return 0;
}

int uiwsbl(ut_context *)
{
    return win_beep();
}

uint32_t uiwsga(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->state : 0;
}

int uiwsgr(ut_context *context, ui_window **out)
{
    ui_application *app = gui::application(context);
    if (out)
        *out = app && !(app->state & gui::AP_SINGLE_DOCUMENT) ? app->root : nullptr;
    return 0;
}

int uiwsgtm(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app && (app->state & gui::AP_FLAG_20000) ? 1 : 0;
}

int uiwsqqa(ut_context *context)
{
    return uiapqap(context);
}

int uiwsqs(void) { return 2; }
int uiwsqa(void) { return 1; }

int uiwsqh(ut_context *, int32_t out[2])
{
    if (out)
        out[0] = out[1] = 1;
    return 0;
}

int uiwssu(void) { return 0; }
int uiwsre(void) { return 0; }
int uiwsrs(void) { return 0; }
int uiwswc(void) { return 0; }
int uiwsrc(void) { return 0; }

void *ui0mgwh(ut_context *, ui_window *window)
{
    return window ? window->system : nullptr;
}

void *ui0mgvh(ut_context *, ui_view *view)
{
    return view ? view->system : nullptr;
}

// A root with a status bar of its own keeps its bars in its part layout.
static bool root_has_status_bar(const ui_application *app)
{
    if (!app->root || !app->root->top)
        return false;
    for (ui_view *part = app->root->top->first_child; part; part = part->next_sibling)
        if (part->role == 10)
            return true;
    return false;
}

int ui0wash(ut_context *context, win_window *bar)
{
    ui_application *app = gui::application(context);
    if (!app || !bar)
        return 17;
    if (root_has_status_bar(app))
        return 1;
    app->bottom_bar = bar;
    gui::place_attached_bars(app);
    win_show(bar, 1);
    return 0;
}

int ui0wahi(ut_context *context, win_window *bar)
{
    ui_application *app = gui::application(context);
    if (!app || !bar)
        return 17;
    if (root_has_status_bar(app))
        return 1;
    if (app->bottom_bar == bar)
        app->bottom_bar = nullptr;
    gui::place_attached_bars(app);
    win_show(bar, 0);
    return 0;
}

int ui0mgns(ut_context *context, void *out[3])
{
    ui_application *app = gui::application(context);
    if (!app || !out)
        return 0;
    out[0] = reinterpret_cast<void *>(uintptr_t(app->instance));
    out[1] = app->mdi_client;
    out[2] = app->root ? app->root->system : nullptr;
    return 0;
}

void *ui0mcbr(ut_context *context, ui_hook_fn callback, void *user_data, const ui_hook_range *range)
{
    ui_application *app = gui::application(context);
    if (!app || !callback)
        return nullptr;
    auto *hook = static_cast<gui::message_hook *>(gui::allocate(context, sizeof(gui::message_hook)));
    if (!hook)
        return nullptr;
    hook->callback = callback;
    hook->user_data = user_data;
    hook->first = range ? range->first : 0;
    hook->last = range ? range->last : 0xFFFF;
    hook->next = app->hooks;
    app->hooks = hook;
    return hook;
}

int ui0mcbu(ut_context *context, void *handle)
{
    ui_application *app = gui::application(context);
    if (!app)
        return 1;
    for (gui::message_hook **link = &app->hooks; *link; link = &(*link)->next) {
        if (*link == handle) {
            gui::message_hook *hook = *link;
            *link = hook->next;
            gui::release(context, hook);
            return 0;
        }
    }
    return 1;
}

ui_view *uiwnzTopView(ui_window *window)
{
    return window ? window->content : nullptr;
}

win_window *uiwnzSystemWindow(ui_window *window)
{
    return window ? window->system : nullptr;
}

void uiwnzSetBorderSpace(ui_window *window, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    if (!window)
        return;
    const int16_t given[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        window->border_space[i] = std::max<int16_t>(given[i], 0);
}

void uiwnzGetBorderSpace(ui_window *window, int16_t widths[4])
{
    for (int i = 0; i < 4; ++i)
        widths[i] = window ? window->border_space[i] : 0;
}

ui_window *uiwnzRoot(ut_context *context)
{
    ui_application *app = gui::application(context);
    return app ? app->root : nullptr;
}

void uiwnzSetCallback(ui_window *window, ui_event_callback callback, void *user_data)
{
    if (!window)
        return;
    window->callback = callback;
    window->user_data = user_data;
}

}  // extern "C"
