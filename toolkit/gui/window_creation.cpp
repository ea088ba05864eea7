// Window creation: a toolkit window's record with the defaults of its kind, the attributes a
// program asks for, its system window of the kind's class and its own and content views, all
// sized before the first show. A creation that fails at any step leaves nothing behind.
//
// Entry point: uiwnc.
#include "gui_internal.h"
#include "drag_drop_internal.h"
#include "win_menu.h"

#include <string>

namespace {

// The defaults of a kind, on a cleared record: W and H the work area's size, L and T its edge.
void uiwnzInitRecord(ui_application *app, ui_window *window, uint32_t kind)
{
    int left, top, right, bottom;
    win_work_area(&left, &top, &right, &bottom);
    int w = right - left, h = bottom - top;
    bool single = app->state & gui::AP_SINGLE_DOCUMENT;
    window->kind = int(kind);
    window->modality = kind == WK_DIALOG || kind == WK_ALERT ? 2 : 1;
    window->max_width = int16_t(w);
    window->max_height = int16_t(h - win_system_metric(WIN_METRIC_MENU));
    window->background = app->white_index;
    window->foreground = app->black_index;
    window->separators = 0x5;
    gui::window_defaults(window);
    uint32_t flags = 0;
    int width = w / 3, height = h / 3;
    bool centred = true;
    switch (kind) {
    case WK_DOCUMENT:
        flags = 0x1FE;
        width = w / 2;
        height = h / 2;
        centred = false;
        if (!single)
            window->max_width = window->max_height = 0x3FFF;
        break;
    case 5:
        flags = 0x4C;
        break;
    case WK_QUIET:
        flags = 0;
        break;
    default:   // 3, 4 and 7
        flags = single ? 0x14C : 0x1CC;
        width = 2 * (w / 3);
        break;
    }
    window->flags = flags | WN_ENABLED | WN_FLAG_200 | WN_TAKES_EVENTS;
    // A modal window is a dialog: Tab and the arrows walk its items, as in the dialogs the
    // toolkit makes itself (uiwnzCreateDialog).
    if (kind == WK_DIALOG || kind == WK_ALERT)
        window->flags |= WN_FOCUS_TRAVERSAL;
    if (app->state & gui::AP_3D)
        window->flags |= WN_DIALOG_LOOK;
    window->content_width = window->requested_width = int16_t(width);
    window->content_height = window->requested_height = int16_t(height);
    if (centred) {
        window->x = int16_t(left + w / 2 - width / 2);
        window->y = int16_t(top + h / 2 - height / 2);
    }
}

// What the frame, caption and menu bar add round the content, as the system window's styles
// and its menu bar make them.
void uiwnzFrameSize(const ui_application *app, ui_window *window)
{
    int rect[4] = {0, 0, 0, 0};
    uint32_t style = win_get_style(window->system), ex_style = win_get_ex_style(window->system);
    win_adjust_window_rect(rect, style, gui::uiwnzHasMenuBar(app, window) ? 1 : 0, ex_style);
    if (win_system_metric(WIN_METRIC_VERSION) < 0x400 && (style & WIN_STYLE_DLGFRAME) &&
        (style & WIN_STYLE_THICKFRAME) && (ex_style & WIN_EXSTYLE_DLGMODALFRAME)) {
        rect[2] -= 6;
        rect[3] -= 6;
    }
    window->frame_width = int16_t(rect[2] - rect[0]);
    window->frame_height = int16_t(rect[3] - rect[1]);
}

bool keep_system_window(ui_window *window, win_window *system)
{
    window->system = system;
    if (!system)
        return false;
    uizutSetParamProp(system, window);
    gui::uiwnzPruneSystemMenu(window);
    return true;
}

// A document in multiple-document mode: a child of the frame's document client.
bool uiwnzCreateMdiChild(ui_application *app, ui_window *window, const char *title)
{
    gui::uiwnzRegisterClasses();
    const gui::window_style made = gui::uiwnzWindowStyle(app, window);
    const uint32_t flags = window->flags;
    if (!keep_system_window(window, win_create(made.class_name, title, made.style, window->x, window->y,
                                               window->content_width, window->content_height, app->mdi_client)))
        return false;
    window->flags = flags;
    win_set_ex_style(window->system, win_get_ex_style(window->system) | made.ex_style);
    return true;
}

// Every other window is top-level: a dialog-class window, or a single-document document.
bool uiwnzCreateSystemWindow(ui_application *app, ui_window *window, const char *title)
{
    gui::uiwnzRegisterClasses();
    const gui::window_style made = gui::uiwnzWindowStyle(app, window);
    win_window *system = win_create(made.class_name, title, made.style, window->x, window->y, window->content_width,
                                    window->content_height, nullptr);
    if (!keep_system_window(window, system))
        return false;
    win_set_ex_style(system, win_get_ex_style(system) | made.ex_style);
    uiddzRegisterWindow(app->context, system);
    return true;
}

// The content view: the class asked for with its attributes and data, or a drawn view; it
// takes the window's colours when its attributes give none.
bool uiwnzCreateContent(ut_context *context, ui_window *window, const ui_window_attrs *attrs, uint32_t mask)
{
    const ui_view_class_request *request = (mask & 0x2000000) ? &attrs->content : nullptr;
    ui_view_attrs content{};
    if (request && request->attrs)
        content = *request->attrs;
    if ((mask & 0x10000000u) && !(content.mask & UIVA_FOREGROUND)) {
        content.mask |= UIVA_FOREGROUND;
        content.foreground = int32_t(attrs->foreground);
    }
    if ((mask & 0x20000000u) && !(content.mask & UIVA_BACKGROUND)) {
        content.mask |= UIVA_BACKGROUND;
        content.background = int32_t(attrs->background);
    }
    if (!(content.mask & (UIVA_INNER_SIZE | UIVA_SIZE))) {
        content.mask |= UIVA_SIZE;
        content.width = window->content_width;
        content.height = window->content_height;
    }
    if (request && request->view_class)
        window->content = uivwc(context, request->view_class, window->top, &content, request->class_data);
    else
        window->content = gui::uivwzNew(context, window, window->top, &content, uidnvc());
    if (!window->content)
        return false;
    // A drawn content made here, past the class's creation, takes events as one made through
    // it would: without that its resize, keys and presses never reach its callback.
    window->content->flags |= VW_TAKES_EVENTS;
    window->content->role = 1;
    window->content->flags |= VW_SHOWN;
    if (window->content->view_class == uidnvc())
        uidnzMirrorOrigin(context, window->content, &content);
    return true;
}

// A part of the window in its role under the window's own view: a view of the class asked
// for with its attributes and class data, else a drawn view.
ui_view *uiwnzCreatePart(ut_context *context, ui_window *window, const ui_view_class_request *request, int32_t role)
{
    if (request && request->view_class)
        return uivwzCreate(context, request->view_class, window->top, request->attrs, request->class_data, role);
    return uivwzCreate(context, uidnvc(), window->top, nullptr, nullptr, role);
}

// Scroll bars of kind 2 are the toolkit's scroll-bar controls, of kind 3 views of the class
// asked for: 0, or 1 for a failed vertical bar and 2 for a failed horizontal one.
int uiwnzCreateScrollBars(ut_context *context, ui_window *window, const ui_window_attrs *attrs, uint32_t mask)
{
    const struct {
        uint32_t kind;
        const ui_view_class_request *request;
        int32_t horizontal, role, failure;
    } bars[] = {
        {window->vertical_bar_kind, (mask & 0x4000000) ? &attrs->vertical_bar : nullptr, 0, 2, 1},
        {window->horizontal_bar_kind, (mask & 0x8000000) ? &attrs->horizontal_bar : nullptr, 1, 3, 2},
    };
    for (const auto &bar : bars) {
        ui_view *view = nullptr;
        if (bar.kind == 2) {
            ui_scrollbar_attrs control{};
            control.mask = UISBA_HORIZONTAL;
            control.horizontal = bar.horizontal;
            view = uivwzCreate(context, uisbvc(context), window->top, nullptr, &control, bar.role);
        } else if (bar.kind == 3) {
            view = uiwnzCreatePart(context, window, bar.request, bar.role);
        } else {
            continue;
        }
        if (!view)
            return bar.failure;
    }
    return 0;
}

// The toolbars and the status bar the attributes ask for (kind 2): 0, or 2 when one fails.
int uiwnzCreateBars(ut_context *context, ui_window *window, const ui_window_attrs *attrs, uint32_t mask2)
{
    const struct {
        uint32_t kind;
        const ui_view_class_request *request;
        int32_t role;
    } bars[] = {
        {window->horizontal_toolbar_kind, (mask2 & 0x40) ? &attrs->horizontal_toolbar : nullptr, 9},
        {window->status_bar_kind, (mask2 & 0x80) ? &attrs->status_bar : nullptr, 10},
        {window->vertical_toolbar_kind, (mask2 & 0x20) ? &attrs->vertical_toolbar : nullptr, 8},
    };
    for (const auto &bar : bars)
        if (bar.kind == 2 && !uiwnzCreatePart(context, window, bar.request, bar.role))
            return 2;
    return 0;
}

// The window's own view, its content, then the scroll bars and bars its attributes ask for.
bool uiwnzCreateParts(ut_context *context, ui_window *window, const ui_window_attrs *attrs, uint32_t mask)
{
    window->top = gui::uivwzNew(context, window, nullptr, nullptr, uidnvc());
    if (!window->top)
        return false;
    window->top->system = window->system;
    window->top->role = 1;
    window->top->flags |= VW_SHOWN;
    const uint32_t mask2 = (mask & 0x80000000u) ? attrs->mask2 : 0;
    // The order asked for was stored before the system window and the own view existed; the
    // parts made next read it from the own view.
    if (mask2 & 0x400)
        gui::set_reading_order(context, window, attrs->reading_order);
    if (!uiwnzCreateContent(context, window, attrs, mask))
        return false;
    return uiwnzCreateScrollBars(context, window, attrs, mask) == 0 && uiwnzCreateBars(context, window, attrs, mask2) == 0;
}

// The first size: what was asked for, else what the content attributes give, else the kind's.
void uiwnzInitialSize(ui_window *window, const ui_window_attrs *attrs, uint32_t mask)
{
    if (!(mask & 0x20) && (mask & 0x2000000) && attrs->content.attrs) {
        const ui_view_attrs *content = attrs->content.attrs;
        if (content->mask & UIVA_SIZE) {
            window->content_width = content->width;
            window->content_height = content->height;
        } else if (content->mask & UIVA_INNER_SIZE) {
            window->content_width = int16_t(content->inner_width);
            window->content_height = int16_t(content->inner_height);
        }
    }
    window->requested_width = window->content_width;
    window->requested_height = window->content_height;
    window->top->width = window->content->width = window->content_width;
    window->top->height = window->content->height = window->content_height;
}

// Every part lays itself out once the window is whole.
int uiwnzQueuePartResizes(ut_context *context, ui_window *window)
{
    for (int32_t role : {1, 3, 2, 9, 8, 10})
        if (ui_view *part = gui::window_part(window, role))
            if (int status = uiezEnqueueResize(context, part); status != 0)
                return status;
    return 0;
}

}  // namespace

namespace gui {

window_style uiwnzWindowStyle(const ui_application *app, const ui_window *window)
{
    const uint32_t flags = window->flags;
    window_style made{kDialogClass, WIN_STYLE_CLIPSIBLINGS | WIN_STYLE_CLIPCHILDREN, 0};
    if (flags & WN_MINIMISABLE)
        made.style |= WIN_STYLE_MINIMIZEBOX;
    if (flags & WN_MAXIMISABLE)
        made.style |= WIN_STYLE_MAXIMIZEBOX;
    if (flags & (WN_CLOSABLE | WN_MOVABLE | WN_MINIMISABLE | WN_MAXIMISABLE | WN_TITLE_BAR))
        made.style |= WIN_STYLE_CAPTION;
    if (flags & (WN_CLOSABLE | WN_MOVABLE | WN_MINIMISABLE | WN_MAXIMISABLE))
        made.style |= WIN_STYLE_SYSMENU;
    const int kind = window->kind;
    const bool modal = window->modality != 1;
    if ((kind == 3 || kind == 4 || kind == 7) && (flags & WN_DIALOG_LOOK) &&
        !(flags & (WN_MINIMISABLE | WN_MAXIMISABLE))) {
        made.style |= WIN_STYLE_MODALFRAME;
        made.ex_style |= WIN_EXSTYLE_DLGMODALFRAME;
    }
    const uint32_t thick = (flags & WN_RESIZABLE) ? uint32_t(WIN_STYLE_THICKFRAME) : 0;
    switch (kind) {
    case WK_ROOT:
        made.class_name = kRootClass;
        made.style |= thick;
        break;
    case WK_DOCUMENT:
        if (app->state & AP_SINGLE_DOCUMENT) {
            made.class_name = kSdiDocumentClass;
        } else {
            made.class_name = kMdiDocumentClass;
            made.style |= WIN_STYLE_CHILD;
        }
        made.style |= thick;
        break;
    case 3: case 7:
        made.style |= uint32_t(WIN_STYLE_POPUP) | thick;
        if (modal)
            made.ex_style |= WIN_EXSTYLE_DLGMODALFRAME;
        break;
    case 4:
        made.style |= uint32_t(WIN_STYLE_POPUP);
        if (modal)
            made.ex_style |= WIN_EXSTYLE_DLGMODALFRAME;
        break;
    default:   // 5 and 6
        made.style |= uint32_t(WIN_STYLE_POPUP);
        break;
    }
    const bool bidirectional = app->rtl_flags & 0x1;
    if (bidirectional && (window->top ? window->top->reading_order : app->ws_reading_order) == 2)
        made.ex_style |= WIN_EXSTYLE_RTLREADING | WIN_EXSTYLE_RIGHT;
    return made;
}

// The system menu offers only what the window lets its user do, with no separator at its top
// or after another.
void uiwnzPruneSystemMenu(ui_window *window)
{
    win_menu *menu = win_get_system_menu(window->system);
    const uint32_t flags = window->flags;
    int position = 0;
    bool previous_separator = true;   // the first item counts as following one
    while (position < win_menu_count(menu)) {
        uint32_t entry_flags = 0, id = 0;
        win_menu_entry(menu, position, &entry_flags, &id, nullptr, nullptr);
        const bool separator = entry_flags & WIN_MF_SEPARATOR;
        bool keep = true;
        if (separator) {
            keep = !previous_separator;
        } else {
            switch (id) {
            case WIN_SC_SIZE: keep = flags & WN_RESIZABLE; break;
            case WIN_SC_MOVE: keep = flags & WN_MOVABLE; break;
            case WIN_SC_MINIMIZE: keep = flags & WN_MINIMISABLE; break;
            case WIN_SC_MAXIMIZE: keep = flags & WN_MAXIMISABLE; break;
            case WIN_SC_NEXTWINDOW: keep = window->modality == 1; break;
            case WIN_SC_CLOSE: keep = flags & WN_CLOSABLE; break;
            case WIN_SC_RESTORE: keep = flags & (WN_MINIMISABLE | WN_MAXIMISABLE); break;
            default: break;
            }
        }
        if (keep) {
            previous_separator = separator;
            ++position;
            continue;
        }
        win_menu_delete(menu, position);
        // The item now before the gap decides about a separator that follows it.
        if (position > 0)
            --position;
        uint32_t before = 0;
        previous_separator = position == 0 || (win_menu_entry(menu, position - 1, &before, nullptr, nullptr, nullptr) &&
                                               (before & WIN_MF_SEPARATOR));
    }
}

}  // namespace gui

extern "C" {

ui_window *uiwnc(ut_context *context, const ui_window_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app || !(app->state & gui::AP_WS_STARTED))
        return nullptr;
    ui_window_attrs none{};
    if (!attrs)
        attrs = &none;
    uint32_t kind = (attrs->mask & UIWA_KIND) ? attrs->kind : uint32_t(WK_DOCUMENT);
    // The root is made once, by the window system's start.
    if (kind < 2 || kind > 7)
        return nullptr;
    auto *window = static_cast<ui_window *>(gui::allocate(context, sizeof(ui_window)));
    if (!window)
        return nullptr;
    window->context = context;
    uiwnzInitRecord(app, window, kind);
    ui_event created{};
    created.word[0] = UIEV_WIN_CREATED;
    created.word[1] = reinterpret_cast<uintptr_t>(window);
    if (uiezEnqueueDerived(context, &created) != 0) {
        gui::release(context, window);
        return nullptr;
    }
    ui_window **end = &app->windows;
    while (*end)
        end = &(*end)->next;
    *end = window;
    // The window works from its own copy of the request; the copy stops at mask 2's 0x800,
    // and the dialog look, which only a creation takes, comes from the caller's record.
    ui_window_attrs request{};
    gui::uiwnzCopyAttrSet(&request, attrs);
    if ((attrs->mask & UIWA_MASK2) && (attrs->mask2 & UIWA2_DIALOG_LOOK)) {
        request.mask2 |= UIWA2_DIALOG_LOOK;
        request.dialog_look = attrs->dialog_look;
    }
    attrs = &request;
    uint32_t mask = request.mask;
    uint32_t mask2 = request.mask2;
    gui::uiwnzFilterMask(kind, &mask, &mask2);
    std::string title;
    if (mask & 0x200) {
        const char *text = uizutStringText(context, &attrs->title);
        title = attrs->title.length < 0 ? std::string(text) : std::string(text, size_t(attrs->title.length));
    }
    if (gui::uiwnzApplyAttrs(context, window, attrs, mask, mask2, true) != 0 ||
        !(gui::mdi_document(app, window) ? uiwnzCreateMdiChild(app, window, title.c_str())
                                         : uiwnzCreateSystemWindow(app, window, title.c_str())) ||
        !uiwnzCreateParts(context, window, attrs, mask)) {
        gui::uiwnzFreeRecord(context, window);
        return nullptr;
    }
    if ((mask & 0x400000) && uimnzNewMenuRecord(context, &attrs->menu_description, window, &window->menu, 0, 0) != 0) {
        gui::uiwnzFreeRecord(context, window);
        return nullptr;
    }
    uiwnzInitialSize(window, attrs, mask);
    uiwnzFrameSize(app, window);
    uiwnzFitSystemWindow(context, window);
    gui::place_system_window(window, true, false);
    if (uiwnzQueuePartResizes(context, window) != 0) {
        gui::uiwnzFreeRecord(context, window);
        return nullptr;
    }
    return window;
}

}  // extern "C"
