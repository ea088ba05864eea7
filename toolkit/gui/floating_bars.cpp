// Floating bar windows: in single-document mode the root window has no frame of its own, so
// its toolbars and status bar live in small popup windows with a half-height caption strip
// that a person drags them by. Also the cloning of a control's system class for such windows,
// the tie between a control's system window and its view, and the root's default bar lengths.
#include "gui_internal.h"
#include "win_mdi.h"

#include <cstring>

namespace {

// The class shared by floating windows that are not modelled on a control's class;
// uiwnzCreateFloatingParent registers it on first use.
const char kFloatingClass[] = "uiSDIViewParent";

// The creation parameter a floating window's procedure reads its properties from.
struct floating_creation {
    ut_context *context;
    win_proc previous;
};
// Set just around win_create and pointing at a local of uiwnzCreateFloatingParent, so the window
// procedure copies what it needs into window properties during WIN_CREATE and does not keep the
// pointer.
thread_local const floating_creation *t_creating = nullptr;

// The caption strip: half a caption high, in the caption's colours (active or not).
int strip_height()
{
    return win_system_metric(WIN_METRIC_CAPTION) / 2;
}
constexpr uint32_t kActiveCaption = 0x800000, kInactiveCaption = 0x808080;

// The view whose focus the window's activation concerns: the marked window's first child's,
// else the window's own.
ui_view *activated_view(win_window *window)
{
    // A marked window is a plain holder, so the view of interest is its child's. With no child
    // yet, the window's own view is used.
    if (reinterpret_cast<intptr_t>(win_get_prop(window, "dmkl")) == 1)
        if (win_window *child = win_first_child(window))
            return uizutvg_ViewGetProp(child);
    return uizutvg_ViewGetProp(window);
}

void draw_strip(win_window *window, win_dc *dc, bool active)
{
    const int width = win_dc_width(dc), height = win_dc_height(dc);
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    // The fill comes first, without an outline, so that the lines drawn next stay visible on top
    // of it.
    win_dc_set_brush_solid(dc, active ? kActiveCaption : kInactiveCaption);
    win_dc_rectangle(dc, 0, 0, width + 1, height + 1);
    win_dc_set_pen(dc, WIN_PS_SOLID, 1, 0x000000);
    // With a border the strip also gets its left, top and right edges; the line below it, towards
    // the bar, is drawn either way.
    if (win_get_style(window) & WIN_STYLE_BORDER) {
        win_dc_move_to(dc, 0, height - 1);
        win_dc_line_to(dc, 0, 0);
        win_dc_line_to(dc, width - 1, 0);
        win_dc_line_to(dc, width - 1, height);
    }
    win_dc_move_to(dc, 0, height - 1);
    win_dc_line_to(dc, width, height - 1);
}

}  // namespace

extern "C" {

// The procedure of the shared class and of cloned classes alike. A case that breaks out of the
// switch passes its message on to the base class's procedure, if the window has one, or to the
// default; a case that returns has settled the message itself.
intptr_t uiwnzSDIViewWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // Null until WIN_CREATE has stored the property, so the cases that can come earlier test it
    // before use.
    auto *context = static_cast<ut_context *>(win_get_prop(window, "Context"));
    switch (message) {
    case WIN_CREATE:
        if (t_creating) {
            win_set_prop(window, "Context", t_creating->context);
            win_set_prop(window, "PBTOrgWndProc", reinterpret_cast<void *>(t_creating->previous));
        }
        break;
    case WIN_DESTROY:
        if (reinterpret_cast<intptr_t>(win_get_prop(window, "dmkl")) == 1)
            win_remove_prop(window, "dmkl");
        win_remove_prop(window, "Context");
        win_remove_prop(window, "PBTOrgWndProc");
        break;
    case WIN_SIZE:
        // A marked window keeps its child as large as its client area. The size is packed in
        // lparam, width in the low 16 bits: 0x00C80140 gives 320 by 200.
        if (reinterpret_cast<intptr_t>(win_get_prop(window, "dmkl")) == 1)
            if (win_window *child = win_first_child(window)) {
                win_move(child, 0, 0, int(lparam & 0xFFFF), int((lparam >> 16) & 0xFFFF));
                win_invalidate(child);
            }
        return 0;
    case WIN_ACTIVATE:
        if (wparam && context) {
            ui_view *view = activated_view(window);
            if (view && view->window) {
                // The role of the view picks the code handed to uifsoit: 8 gives 5, 9 gives 4, 10
                // gives 6 and others 0. The system focus moves just when uifsoit answers with this
                // same view.
                const int code = view->role == 8 ? 5 : view->role == 9 ? 4 : view->role == 10 ? 6 : 0;
                if (uifsoit(context, view->window, code) == view && view->system)
                    win_set_focus(view->system);
            }
        }
        return 0;
    case WIN_SETCURSOR: {
        ui_view *view = activated_view(window);
        if (context && uizutSetHelpCursor(gui::application(context), view ? view->window : nullptr))
            return 1;
        break;
    }
    case WIN_NCCALCSIZE:
        // The second int at lparam is the rectangle's top; moving it down takes the strip's room
        // from the client area.
        if (wparam)
            reinterpret_cast<int *>(lparam)[1] += strip_height();
        return 0;
    case WIN_NCHITTEST: {
        int x = 0, y = 0, width = 0, height = 0;
        win_get_rect(window, &x, &y, &width, &height);
        // The cast keeps the sign, since a window can lie above the origin: 0xFFF6 is -10, which
        // is inside a 10 high strip whose window starts at -12.
        const int at = int16_t((lparam >> 16) & 0xFFFF);
        // Reporting the strip as a caption is what lets a person drag the window by it.
        if (at >= y && at < y + strip_height())
            return WIN_HTCAPTION;
        return win_default_proc(window, message, wparam, lparam);
    }
    case WIN_NCPAINT:
        if (wparam == 0 && lparam && !win_is_minimised(window))
            draw_strip(window, reinterpret_cast<win_dc *>(lparam), win_get_active() == window);
        return 0;
    case WIN_PAINT:
        // The bar's control covers the whole client area.
        win_validate(window);
        return 0;
    case WIN_NCLBUTTONDOWN:
        // Goes straight to the default handling, even for a cloned class whose other messages pass
        // to its base procedure.
        return win_default_proc(window, message, wparam, lparam);
    case WIN_COMMAND: case WIN_HSCROLL: case WIN_VSCROLL:
        return gui::uizutRouteCommand(context, window, message, wparam, lparam);
    case WIN_CTLCOLOR:
        if (ui_view *control = uizutvg_ViewGetProp(reinterpret_cast<win_window *>(lparam)))
            if (intptr_t brush = uivwzControlColors(context, control, reinterpret_cast<win_dc *>(wparam)))
                return brush;
        return 0;
    default:
        break;
    }
    if (auto previous = reinterpret_cast<win_proc>(win_get_prop(window, "PBTOrgWndProc")))
        return previous(window, message, wparam, lparam);
    return win_default_proc(window, message, wparam, lparam);
}

// Returns 0, or 2 for an unknown base class, 12 without memory and 1 when registration fails. On
// success the caller owns the name and frees it with gui::release; on failure class_name is not
// written, though previous may be.
int uiwnzCloneClass(ut_context *context, const char *base, const char *suffix, win_proc *previous,
                    char **class_name)
{
    win_proc base_proc = nullptr;
    if (!base || !win_class_info(base, &base_proc))
        return 2;
    if (previous)
        *previous = base_proc;
    const size_t base_length = std::strlen(base), suffix_length = suffix ? std::strlen(suffix) : 0;
    // Five bytes for "root_", then both parts and the NUL: base "edit" with suffix "X" makes
    // "root_editX" in 11 bytes.
    auto *name = static_cast<char *>(gui::allocate(context, 5 + base_length + suffix_length + 1));
    if (!name)
        return 12;
    std::memcpy(name, "root_", 5);
    std::memcpy(name + 5, base, base_length);
    if (suffix_length)
        std::memcpy(name + 5 + base_length, suffix, suffix_length);
    name[5 + base_length + suffix_length] = '\0';
    // A clone registered earlier under the same name is reused. The class gets the floating
    // procedure, not the base one, which is reached through the window property set at creation.
    if (!win_class_info(name, nullptr) && win_register_class(name, uiwnzSDIViewWndProc) != 0) {
        gui::release(context, name);
        return 1;
    }
    *class_name = name;
    return 0;
}

win_window *uiwnzCreateFloatingParent(ui_application *app, ui_view *view, const char *suffix, const char *base,
                                      uint32_t style, int x, int y, int width, int height, win_window *parent,
                                      void *instance)
{
    (void)parent;     // a popup here has no owner: it is a top-level window of its own
    (void)instance;   // classes are the process's
    ut_context *context = app->context;
    floating_creation creation{context, nullptr};
    char *cloned = nullptr;
    const char *class_name = kFloatingClass;
    if (!base) {
        if (!win_class_info(kFloatingClass, nullptr) && win_register_class(kFloatingClass, uiwnzSDIViewWndProc) != 0)
            return nullptr;
    } else {
        if (uiwnzCloneClass(context, base, suffix, &creation.previous, &cloned) != 0)
            return nullptr;
        class_name = cloned;
    }
    // Without the child bit the window is a top-level one, whatever style the caller gave; the
    // border bit also decides how draw_strip outlines the strip.
    style = (style & ~uint32_t(WIN_STYLE_CHILD)) | WIN_STYLE_BORDER;
    // The outer value is put back afterwards, so creating one floating window while another is
    // being created does not lose the first one's data.
    const floating_creation *outer = t_creating;
    t_creating = &creation;
    win_window *window = win_create(class_name, app->empty_text, style, x, y, width, height, nullptr);
    t_creating = outer;
    if (window) {
        if (!(win_get_style(window) & WIN_STYLE_BORDER))
            win_set_style(window, win_get_style(window) | WIN_STYLE_BORDER);
        if (view)
            view->flags |= VW_FLOATING;
    }
    // The name was needed for win_create alone and is released whether or not a window came of it.
    if (cloned)
        gui::release(context, cloned);
    return window;
}

// The window starts with no size, and its child follows when it is sized. Unlike in
// uiwnzCreateFloatingParent, the view must not be null.
win_window *uiwnzCreateMarkedWindow(ui_application *app, ui_view *view, win_window *parent)
{
    win_window *window = uiwnzCreateFloatingParent(app, view, nullptr, nullptr, 0, 0, 0, 0, 0, parent, nullptr);
    if (!window)
        return nullptr;
    // Set after creation, so messages handled during win_create still see an unmarked window.
    win_set_prop(window, "dmkl", reinterpret_cast<void *>(intptr_t(1)));
    view->flags |= VW_MARKED_PARENT;
    return window;
}

void uiwnzAttachWindowProc(ui_application *app, ui_view *view, win_window *system, win_proc procedure,
                           win_proc *class_slot, win_proc *previous)
{
    (void)app;   // no 3-D controls library here: every control takes the toolkit procedure
    // The view is tied to the system window before the procedure is exchanged, so the new
    // procedure can find it from its first message on.
    uizutvs_ViewSetProp(system, view);
    win_proc current = win_get_proc(system);
    // The slot keeps the procedure of the first control attached through it; later controls leave
    // it alone.
    if (class_slot && !*class_slot)
        *class_slot = current;
    view->saved_proc = win_set_proc(system, procedure);
    if (previous)
        *previous = view->saved_proc;
    win_set_z_order(system, 0);
}

void uiwnzDefaultBarLength(ut_context *context, int part, ui_window *window, ui_view_attrs *attrs)
{
    ui_application *app = gui::application(context);
    // The defaults apply to the root window in single-document mode; in other cases the attributes
    // stay as they are.
    if (!app || !attrs || window != app->root || !(app->state & gui::AP_SINGLE_DOCUMENT))
        return;
    // Tells whether the length goes into the outer or the inner size field.
    const bool outer = attrs->mask & UIVA_SIZE;
    const int caption = win_system_metric(WIN_METRIC_CAPTION);
    int left = 0, top = 0, right = 0, bottom = 0;
    win_work_area(&left, &top, &right, &bottom);
    if (part == 8) {
        auto room = [&](int role) {
            ui_view *bar = gui::window_part(window, role);
            // The half caption is the bar's own strip and is counted even when the bar is missing.
            return caption / 2 + (bar ? bar->height : 0);
        };
        // With a work area 700 high, a caption of 20 and bars of 30 and 24, this is 20 + 680 - 10
        // - 40 - 34 = 616: the height less three strips and the two bars.
        const int length = caption + (bottom - top - caption) - caption / 2 - room(9) - room(10);
        if (outer)
            attrs->height = int16_t(length);
        else
            attrs->inner_height = uint16_t(length);
    } else if (part == 9 || part == 10) {
        if (outer)
            attrs->width = int16_t(right - left);
        else
            attrs->inner_width = uint16_t(right - left);
    }
}

}  // extern "C"
