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
// uiwnra, uiwnzCycleWindow.
//
// Documents (kind 2) are children of the root frame's client window in multiple-document
// mode, which keeps one of them active, and top-level windows in single-document mode.
#include "gui_internal.h"
#include "win_mdi.h"

namespace {

constexpr char kDialogClass[] = "ui23Dialog_W32";
constexpr char kMdiDocumentClass[] = "ui23MDIdocument_W32";
constexpr char kSdiDocumentClass[] = "ui23SDIdocument_W32";

// The dialog window's own procedure: it paints its face, follows the platform's activation,
// turns the system's close request into the window's event and hands what its controls tell
// it to their families.
intptr_t dialog_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WIN_ACTIVATE: case WIN_CLOSE: case WIN_NCACTIVATE: case WIN_MDIACTIVATE:
        if (ui_window *own = uizutGetParamProp(window))
            gui::window_message(own, message, message == WIN_MDIACTIVATE
                                                  ? uintptr_t(reinterpret_cast<win_window *>(lparam) == window)
                                                  : wparam);
        return 0;
    case WIN_QUERYNEWPALETTE: case WIN_PALETTECHANGED:
        return gui::palette_message(uizutGetParamProp(window), message, wparam);
    case WIN_ERASEBKGND:
        return gui::erase_window_background(uizutGetParamProp(window), reinterpret_cast<win_dc *>(wparam));
    case WIN_PAINT:
        win_validate(window);
        if (win_dc *dc = win_get_dc(window)) {
            win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
            win_dc_set_brush_solid(dc, 0xC0C0C0);
            win_dc_rectangle(dc, 0, 0, win_dc_width(dc) + 1, win_dc_height(dc) + 1);
            win_release_dc(window, dc);
        }
        return 0;
    case WIN_COMMAND: case WIN_HSCROLL: case WIN_VSCROLL:
        if (message == WIN_COMMAND && lparam == 0) {   // from a menu the window owns
            ui_window *own = uizutGetParamProp(window);
            return own ? uimnzHandleCommand(own->context, uint32_t(wparam & 0xFFFF)) : 0;
        }
        return gui::control_notification(window, message, wparam, lparam);
    default:
        return 0;
    }
}

}  // namespace

namespace gui {

// What every toolkit window's procedure makes of activation and of the system's close request:
// a window losing activation gives up a capture held by one of its views; a close request
// becomes the window's event 8199, or for the root the application's quit request (event 5).
void window_message(ui_window *window, uint32_t message, uintptr_t wparam)
{
    ut_context *context = window->context;
    if (window->flags & WN_DESTROYING)
        return;
    if (message == WIN_MDIACTIVATE) {
        if (!wparam)
            uiwnzReleaseCapture(context, window);
        return;
    }
    if (message == WIN_ACTIVATE || message == WIN_NCACTIVATE) {
        if (!wparam)
            uiwnzReleaseCapture(context, window);
        if (uiwnzActivate(context, window, wparam ? 1 : 0) == 0 && window->kind == WK_DOCUMENT)
            refresh_window_list(context);   // the active document's entry is checked
        return;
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
}

}  // namespace gui

extern "C" {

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
    if (activate) {
        if (!root)
            app->active = window;
        window->flags |= WN_KEYBOARD_ACTIVE;
    } else {
        if (app->active == window)
            app->active = nullptr;
        window->flags &= ~uint32_t(WN_KEYBOARD_ACTIVE);
        if (!root)
            app->last_active = window->system;
    }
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
    win_show(window->system, 1);
    window->flags |= WN_SHOWN;
    // Showing a top-level window activates it, as the platform's show does.
    win_activate(window->system);
    return window;
}

ui_window *uiwnzCreatePopup(ut_context *context, int kind, const char *title, int width, int height)
{
    ui_application *app = gui::application(context);
    if (!app || !(app->state & gui::AP_WS_STARTED))
        return nullptr;
    // Documents are children of the frame's client in multiple-document mode, top-level
    // windows otherwise; every other kind is a top-level window of the dialog class.
    bool document = kind == WK_DOCUMENT;
    bool child = document && !(app->state & gui::AP_SINGLE_DOCUMENT) && app->mdi_client;
    const char *class_name = !document ? kDialogClass : child ? kMdiDocumentClass : kSdiDocumentClass;
    if (!win_class_info(class_name, nullptr))
        win_register_class(class_name, dialog_proc);
    auto *window = static_cast<ui_window *>(gui::allocate(context, sizeof(ui_window)));
    if (!window)
        return nullptr;
    *window = ui_window{};
    window->kind = kind;
    window->context = context;
    window->flags = WN_TAKES_EVENTS | WN_CLOSABLE;
    window->system = win_create(class_name, title ? title : "", child ? WIN_STYLE_CHILD : 0, 0, 0, width, height,
                                child ? app->mdi_client : nullptr);
    if (!window->system) {
        gui::release(context, window);
        return nullptr;
    }
    uizutSetParamProp(window->system, window);
    window->top = gui::view_new(context, window, nullptr, nullptr, uidnvc());
    ui_view_attrs content{};
    content.mask = 0x10;
    content.width = int16_t(width);
    content.height = int16_t(height);
    window->content = window->top ? gui::view_new(context, window, window->top, &content, uidnvc()) : nullptr;
    if (!window->content) {
        if (window->top)
            gui::view_free(context, window->top, 1);
        win_destroy(window->system);
        gui::release(context, window);
        return nullptr;
    }
    window->top->system = window->system;
    window->top->width = window->content->width = int16_t(width);
    window->top->height = window->content->height = int16_t(height);
    window->top->role = window->content->role = 1;
    window->top->flags |= VW_SHOWN;
    window->content->flags |= VW_SHOWN;
    // The window list keeps the order of creation.
    ui_window **end = &app->windows;
    while (*end)
        end = &(*end)->next;
    *end = window;
    return window;
}

void uiwnzCloseWindow(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return;
    window->flags |= WN_DESTROYING | WN_DESTROYED;
    if (app->active == window)
        app->active = nullptr;
    if (app->root && win_get_active() == window->system)
        win_activate(app->root->system);
    bool document = gui::mdi_document(app, window);
    if (document && win_send(app->mdi_client, WIN_MDIGETACTIVE, 0, 0) == intptr_t(window->system))
        win_send(app->mdi_client, WIN_MDINEXT, uintptr_t(window->system), 0);
    gui::window_free(context, window);
    if (document)
        gui::refresh_window_list(context);
}

int uiwnru(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return 17;
    window->flags |= WN_MODAL;
    uint32_t looping = app->state & gui::AP_LOOP_ACTIVE;
    app->state |= gui::AP_LOOP_ACTIVE;
    int quit = 0;
    int status = gui::run_loop(context, window, 0, &quit);
    if (!looping && app->queue->depth == 0)
        app->state &= ~gui::AP_LOOP_ACTIVE;
    if (status != 0)
        return status;
    return (window->flags & WN_MODAL) ? 9 : 0;
}

int uiwnsh(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return 17;
    if (window->flags & WN_SHOWN)
        return 0;
    window->flags |= WN_SHOWN;
    win_show(window->system, 1);
    // Showing activates, as the platform's show does: a document of the frame's client
    // through the client, the window that shows without activation not at all.
    if (gui::mdi_document(app, window))
        win_send(app->mdi_client, WIN_MDIACTIVATE, uintptr_t(window->system), 0);
    else if (window->kind != WK_QUIET)
        win_activate(window->system);
    ui_event shown{};
    shown.word[0] = UIEV_WIN_SHOWN;
    shown.word[1] = reinterpret_cast<uintptr_t>(window);
    if (int status = uiezEnqueueDerived(context, &shown); status != 0)
        return status;
    if (window->kind != WK_ROOT && window->content)
        uivwmp(context, window->content);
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
    if (window->flags & WN_MODAL)
        uiwnzEndModal(context, window);
    if (gui::mdi_document(app, window)) {
        // Sent to the back: the next document takes the activation, or none is active.
        if (win_send(app->mdi_client, WIN_MDIGETACTIVE, 0, 0) == intptr_t(window->system)) {
            win_send(app->mdi_client, WIN_MDINEXT, uintptr_t(window->system), 0);
            if (win_send(app->mdi_client, WIN_MDIGETACTIVE, 0, 0) == intptr_t(window->system))
                win_send(app->mdi_client, WIN_MDIACTIVATE, 0, 0);
        }
        win_set_z_order(window->system, 1);
    } else if (app->root && win_get_active() == window->system) {
        win_activate(app->root->system);
    }
    win_show(window->system, 0);
    if (window->kind == WK_DOCUMENT)
        gui::refresh_window_list(context);
    return status;
}

int uiwnra(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window || !(window->flags & WN_SHOWN))
        return 0;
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
