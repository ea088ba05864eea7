// The view's own system window: the window class "container" with the container object's
// window procedure (sizes, focus, paint, the pop-up's commands, verbs from the mouse), the
// view's class "ui23Olecntr_W32" copied from it with `uidczMswWndProc` in front, which hands
// each message to the toolkit first (the default view procedure, drag detection, palette,
// in-place activation) and then to the container's procedure.
//
// Entry points: uidczMswWndProc; kestrum_window_class, kestrum_window_class_done,
// kestrum_create_window (the view's creation and end), kestrum_container_proc.
//
// The class "ui23Olecntr_W32" lives while views do: the first view registers it, the last one
// to go unregisters it (after its window went), so the next view registers it again.
#include "olecontainer_internal.h"
#include "win_dc.h"
#include "win_region.h"
#include "kolvane_drawing.h"

namespace {

constexpr const char *kSystemClass = "container";
constexpr const char *kViewClass = "ui23Olecntr_W32";
// The window's word 0: the container object it shows.
constexpr const char *kObjectWord = "kestrum container object";

// The container class's procedure as the view's class found it (the view's procedure passes
// messages on to it), and the window being made: while it is, every message goes there alone,
// and its creation message takes this container object as its creation parameter.
win_proc saved_procedure = nullptr;
bool creating = false;
kestrum_container *being_made = nullptr;

kestrum_container *object_of(win_window *window)
{
    return static_cast<kestrum_container *>(win_get_prop(window, kObjectWord));
}

intptr_t pass_on(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    return saved_procedure ? saved_procedure(window, message, wparam, lparam)
                           : win_default_proc(window, message, wparam, lparam);
}

// The system's major version: before 4 the right button's press shows the pop-up, from 4 on
// its release.
int major_version() { return win_system_metric(WIN_METRIC_VERSION) >> 8; }

void object_rects(kestrum_container *c)
{
    kestrum_tenant *t = c->tenant;
    if (!t || !t->inplace) return;
    const win_ole_rect position = kestrum_view_rect(c), clip{0, 0, 32767, 32767};
    t->inplace->SetObjectRects(&position, &clip);
}

// The pop-up at a point of the window, after the focus came to it.
intptr_t popup_at(kestrum_container *c, win_window *window, intptr_t lparam)
{
    win_set_focus(window);
    if (c->showpopup) kestrum_show_popup(c, int16_t(lparam & 0xFFFF), int16_t((lparam >> 16) & 0xFFFF));
    return 0;
}

// The background and the tenant, clipped to what the window had invalid.
void paint_window(kestrum_container *c, win_window *window)
{
    win_region *update = win_region_create(0, 0, 0, 0);
    const int kind = update ? win_get_update_region(window, update) : WIN_REGION_ERROR;
    win_paint paint;
    if (win_begin_paint(window, &paint)) win_end_paint(window, &paint);
    if (kind == WIN_SIMPLEREGION || kind == WIN_COMPLEXREGION) {
        int left = 0, top = 0, right = 0, bottom = 0;
        win_region_box(update, &left, &top, &right, &bottom);
        const ui_rect area{int16_t(left), int16_t(top), int16_t(right - left), int16_t(bottom - top)};
        if (uivwzBeginExpose(c->context, c->view, &area, kind == WIN_COMPLEXREGION ? update : nullptr, UIEV_EXPOSE) ==
            0) {
            kestrum_paint(c->context, c);
            uivwde(c->context);
        }
    }
    win_region_delete(update);
}

} // namespace

int kestrum_window_class(ut_context *context)
{
    // The process's one system class for containers; a program started as another's second
    // instance finds none here either, so it is registered whenever it is missing.
    if (!win_class_info(kSystemClass, nullptr) && win_register_class(kSystemClass, kestrum_container_proc) != 0)
        return 1;
    ui_dyn_class *entry = uizdlGetDynClass(context, kViewClass);
    if (!entry) return 1;
    return uizdlRegisterClass(kSystemClass, kViewClass, entry, uidczMswWndProc, &saved_procedure) == 0 ? 0 : 1;
}

void kestrum_window_class_done(ut_context *context)
{
    ui_dyn_class *entry = uizdlGetDynClass(context, kViewClass);
    if (win_unregister_class(kViewClass) == 0 && entry) entry->registered = 0;
}

win_window *kestrum_create_window(kestrum_container *c, win_window *parent, bool border)
{
    creating = true;
    being_made = c;
    win_window *window = win_create(kViewClass, kViewClass,
                                    WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_STYLE_CLIPCHILDREN |
                                        (border ? WIN_STYLE_BORDER : 0),
                                    0, 0, 1, 1, parent);
    creating = false;
    being_made = nullptr;
    if (window) win_set_z_order(window, 0);
    return window;
}

void kestrum_set_palette(kestrum_container *c, win_palette *palette)
{
    if (c->palette == palette) return;
    c->palette = palette;
    // The tenant draws with the colours the container draws with.
    if (palette && c->tenant && c->tenant->ole) kestrum_colour_scheme(c->tenant, palette);
}

intptr_t kestrum_container_proc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message == WIN_CREATE) {
        if (being_made) {
            win_set_prop(window, kObjectWord, being_made);
            being_made->window = window;
        }
        return 0;
    }
    kestrum_container *c = object_of(window);
    if (!c) return win_default_proc(window, message, wparam, lparam);
    kestrum_tenant *t = c->tenant;
    switch (message) {
    case WIN_DESTROY:
        c->window = nullptr;
        win_remove_prop(window, kObjectWord);
        return win_default_proc(window, message, wparam, lparam);
    case WIN_MOVE: {
        c->x = int16_t(lparam & 0xFFFF);
        c->y = int16_t((lparam >> 16) & 0xFFFF);
        // A size on its way sets the object's rectangles once, with the new size.
        win_msg queued;
        if (t && t->inplace && !(win_peek(&queued, WIN_SIZE, WIN_SIZE, 0) && queued.window == window))
            object_rects(c);
        return win_default_proc(window, message, wparam, lparam);
    }
    case WIN_SIZE:
        c->width = int32_t(lparam & 0xFFFF);
        c->height = int32_t((lparam >> 16) & 0xFFFF);
        if (t && c->resizestyle == 2) {
            // Sized with its view, the object learns its new extent before its next verb.
            t->width = c->width;
            t->height = c->height;
            t->extent_pending = true;
        }
        object_rects(c);
        return win_default_proc(window, message, wparam, lparam);
    case WIN_SETFOCUS:
        if (t && t->inplace) {
            win_window *own = nullptr;
            if (SUCCEEDED(t->inplace->GetWindow(&own)) && own) win_set_focus(own);
        }
        return 0;
    case WIN_ERASEBKGND:
        // The toolkit's background of the view, which the paint then covers.
        return uivwzEraseBackground(c->context, c->view, reinterpret_cast<win_dc *>(wparam), nullptr, 1);
    case WIN_PAINT:
        paint_window(c, window);
        return 0;
    case WIN_COMMAND:
        return kestrum_run_command(c, int(wparam & 0xFFFF)) ? 0 : win_default_proc(window, message, wparam, lparam);
    case WIN_LBUTTONDOWN:
        win_set_focus(window);
        return 0;
    case WIN_LBUTTONDBLCLK:
        if (c->activationstyle == 2 && t) kestrum_tenant_verb(c, 0);
        return 0;
    case WIN_MOUSEMOVE: case WIN_LBUTTONUP:
        return 0;
    case WIN_RBUTTONDOWN:
        return major_version() <= 3 ? popup_at(c, window, lparam) : win_default_proc(window, message, wparam, lparam);
    case WIN_RBUTTONUP:
        return major_version() >= 4 ? popup_at(c, window, lparam) : win_default_proc(window, message, wparam, lparam);
    case WIN_USER + 20:
        if (t) kestrum_tenant_verb(c, OLEIVERB_INPLACEACTIVATE);
        return 0;
    case WIN_SHOWWINDOW: {
        const intptr_t result = win_default_proc(window, message, wparam, lparam);
        if (wparam) c->window_visible = true;
        else if (!(t && t->inplace)) c->window_visible = false;
        uint32_t misc = 0;
        if (wparam && t && c->doinout && t->ole && SUCCEEDED(t->ole->GetMiscStatus(t->format.aspect, &misc)) &&
            (misc & OLEMISC_ACTIVATEWHENVISIBLE))
            win_post(window, WIN_USER + 20, 0, 0);
        return result;
    }
    default:
        return win_default_proc(window, message, wparam, lparam);
    }
}

extern "C" intptr_t uidczMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (creating) return pass_on(window, message, wparam, lparam);
    kestrum_container *c = object_of(window);
    ui_view *view = uizutvg_ViewGetProp(window);
    if (!c || !view || view != c->view) return pass_on(window, message, wparam, lparam);
    ut_context *context = c->context;
    int withdrawn = 0;
    auto view_default = [&] { return uivwzDefWndProc(context, view, window, message, wparam, lparam, &withdrawn); };
    switch (message) {
    case WIN_LBUTTONDOWN: case WIN_LBUTTONUP: case WIN_RBUTTONDOWN: case WIN_RBUTTONUP: {
        // A press with Shift or Control held on a view with a tenant may start a drag: the
        // toolkit keeps it, and the container hears of it only when no drag comes of it.
        const bool press = message == WIN_LBUTTONDOWN || message == WIN_RBUTTONDOWN;
        const bool keys = ((win_key_state(WIN_VK_SHIFT) | win_key_state(WIN_VK_CONTROL)) & 0x8000) != 0;
        const int drag = press && keys && c->tenant ? 1 : 0;
        const bool consumed = uiddzwp_WndProc(context, view, window, message, wparam, lparam, drag, saved_procedure) == 0;
        const intptr_t result = view_default();
        if (consumed || withdrawn) return consumed ? 0 : result;
        return pass_on(window, message, wparam, lparam);
    }
    case WIN_COMMAND:
        if (uiddzsm_ShowingMenu(context)) {
            const intptr_t result = view_default();
            if (withdrawn) return result;
        }
        // A pick of the view's pop-up: the toolkit's menus name its item (4137).
        if (c->popup_tracking && lparam == 0 && uimnzHandleCommand(context, uint32_t(wparam & 0xFFFF))) return 0;
        return pass_on(window, message, wparam, lparam);
    case WIN_PAINT: {
        view_default();
        ui_palette *palette = uiwngp(context, uivwzWindow(view));
        if (palette && uicpzBuild(context, palette) == 0) kestrum_set_palette(c, uicpzPaletteHandle(context, palette));
        return pass_on(window, message, wparam, lparam);
    }
    case WIN_ACTIVATEAPP:
        if (IOleInPlaceActiveObject *active = kestrum_active_object(c)) active->OnFrameWindowActivate(wparam ? 1 : 0);
        return 0;
    case WIN_NCHITTEST: {
        // A view whose key and mouse events go to the application is all client area.
        ui_view_attrs mode{};
        mode.mask = UIVA_MODE;
        if (uivwg(context, view, &mode) == 0 && mode.mode == 1) return WIN_HTCLIENT;
        return pass_on(window, message, wparam, lparam);
    }
    case UIWN_RESIZED:
        if (c->inplacestyle & 0x1) kestrum_resize_border(c, reinterpret_cast<ui_window *>(lparam));
        return 0;
    case WIN_LBUTTONDBLCLK:
        if (c->activationstyle == 2 && c->tenant) return pass_on(window, message, wparam, lparam);
        break;
    case WIN_USER + 50:
        if (c->tenant && c->tenant->control)
            kestrum_control_invoke(c->tenant, -550, DISPATCH_METHOD, nullptr, nullptr);
        return pass_on(window, message, wparam, lparam);
    default:
        break;
    }
    const intptr_t result = view_default();
    return withdrawn ? result : pass_on(window, message, wparam, lparam);
}
