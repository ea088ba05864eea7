// Dialog windows and modal runs: a top-level toolkit window of the application with its own
// view tree (the window's view and a content view to hold controls), and a run of the event
// loop that lasts while the window runs modally. The alert builds its window here.
//
// A modal run: uiwnru sets the window's modal flag and runs the loop until uiwnzEndModal
// clears it. Headless, nobody types while the loop runs: when the loop has nothing left to
// do and the window is still modal, the run returns 9 and leaves the flag set, so that the
// caller may answer as the user would (a scripted answer, the Return key) and run again.
//
// Entry points: uiwnzCreateDialog, uiwnzCreatePopup, uiwnzCloseWindow, uiwnru, uiwnzEndModal, uiwnzContentView.
#include "gui_internal.h"

namespace {

constexpr char kDialogClass[] = "ui23Dialog_W32";

// The dialog window's own procedure: it paints its face and hands what its controls tell it
// to their families.
intptr_t dialog_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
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
        return gui::control_notification(window, message, wparam, lparam);
    default:
        return 0;
    }
}

}  // namespace

extern "C" {

ui_window *uiwnzCreateDialog(ut_context *context, const char *title, int width, int height)
{
    ui_window *window = uiwnzCreatePopup(context, 2, title, width, height);
    if (!window)
        return nullptr;
    ui_application *app = gui::application(context);
    window->flags |= WN_FOCUS_TRAVERSAL | WN_KEYBOARD_ACTIVE;
    win_show(window->system, 1);
    window->flags |= WN_SHOWN;
    win_activate(window->system);
    app->active = window;
    return window;
}

ui_window *uiwnzCreatePopup(ut_context *context, int kind, const char *title, int width, int height)
{
    ui_application *app = gui::application(context);
    if (!app || !(app->state & gui::AP_WS_STARTED))
        return nullptr;
    if (!win_class_info(kDialogClass, nullptr))
        win_register_class(kDialogClass, dialog_proc);
    auto *window = static_cast<ui_window *>(gui::allocate(context, sizeof(ui_window)));
    if (!window)
        return nullptr;
    *window = ui_window{};
    window->kind = kind;
    window->context = context;
    window->flags = WN_TAKES_EVENTS;
    window->system = win_create(kDialogClass, title ? title : "", 0, 0, 0, width, height, nullptr);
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
    window->next = app->windows;
    app->windows = window;
    return window;
}

void uiwnzCloseWindow(ut_context *context, ui_window *window)
{
    ui_application *app = gui::application(context);
    if (!app || !window)
        return;
    window->flags |= WN_DESTROYING | WN_DESTROYED;
    if (app->active == window)
        app->active = app->root;
    if (app->root && win_get_active() == window->system)
        win_activate(app->root->system);
    gui::window_free(context, window);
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
