// The drawn view (class "drawn"): the toolkit's canvas and the default content class of its
// windows. Its views are made by the view core's generic creation; what the class adds is
// scrolling. An autoscrolled drawn view keeps the vertical and horizontal scroll bars attached
// to it (event 0x101E) in step with its canvas and visible size, and moves its origin when a bar
// is moved (event 0x101F); with slowdraw it waits for the thumb's release before it scrolls.
//
// A drawn view keeps class data only once it has drawn attributes (uidnc, uidns); the views
// the core makes for windows have none until then. The destroyed event lets the bars go, frees
// the data and the view.
//
// A drawn view made as a view of its own has a system window of class "ui23Drawn_W32": pointer
// messages over one of its windowless children go to that child (a left press on a child
// outside event mode 1 only gives it the focus), the rest to the view core's procedure.
//
// Entry points: uidnvc, uidnc, uidns, uidng, uidnf, uidnu, uidnzMswWndProc, uidnzViewAtPoint,
// uidnzHandleMessage, uidnzMirrorOrigin.
#include "text_field_internal.h"

#include <algorithm>

namespace {

struct drawn_data {
    int32_t autoscrolled;
    int32_t slowdraw;
    int16_t canvas_height, canvas_width;
    ui_view *vertical_bar;
    ui_view *horizontal_bar;
};

int visible_width(const ui_view *view)
{
    return view->width - ((view->flags & VW_BORDERED) ? 2 * view->border_width : 0);
}

int visible_height(const ui_view *view)
{
    return view->height - ((view->flags & VW_BORDERED) ? 2 * view->border_width : 0);
}

drawn_data *data_of(ui_view *view)
{
    return static_cast<drawn_data *>(view->instance);
}

// The bars get the canvas as their range, the visible size as thumb and page, and where the
// origin stands as their value.
void update_bars(ut_context *context, ui_view *view, const drawn_data *data)
{
    if (!data || !data->autoscrolled)
        return;
    if (data->vertical_bar) {
        ui_scroll_range request{};
        request.mask = UISBR_VALUE | UISBR_THUMBSIZE | UISBR_RANGE | UISBR_PAGE;
        int visible = visible_height(view);
        int maximum = std::max(int(data->canvas_height), visible);
        request.minimum = 0;
        request.maximum = int16_t(maximum);
        request.thumbsize = request.page = int16_t(visible);
        request.value = int16_t(std::min(-int(view->origin_y), maximum - visible));
        uivwsrs(context, data->vertical_bar, &request);
    }
    if (data->horizontal_bar) {
        ui_scroll_range request{};
        request.mask = UISBR_VALUE | UISBR_THUMBSIZE | UISBR_RANGE | UISBR_PAGE;
        int visible = visible_width(view);
        int x = view->target_x;
        if (view->reading_order != 2) {
            int maximum = std::max(int(data->canvas_width), visible);
            request.minimum = 0;
            request.maximum = int16_t(maximum);
            request.value = int16_t(std::max(0, std::min(-x, maximum - visible)));
        } else {
            int minimum = -std::max(int(data->canvas_width), visible);
            request.minimum = int16_t(minimum);
            request.maximum = 0;
            request.value = int16_t(std::min(std::max(-(x + data->canvas_width), minimum), -visible));
        }
        request.thumbsize = request.page = int16_t(visible);
        uivwsrs(context, data->horizontal_bar, &request);
    }
}

void set_origin(ut_context *context, ui_view *view, int x, int y)
{
    ui_view_attrs origin{};
    origin.mask = UIVA_SCROLL;
    origin.scroll_x = int16_t(x);
    origin.scroll_y = int16_t(y);
    uivrs(context, view, &origin);
}

// After a resize or a canvas change the canvas's end is kept at the view's end: an origin
// below its lowest value comes up to it (or to 0 when the canvas is the smaller).
void clamp_origin(ut_context *context, ui_view *view, const drawn_data *data)
{
    if (data->canvas_width == 0 && data->canvas_height == 0)
        return;
    int x = view->origin_x, y = view->origin_y;
    int lowest_x = visible_width(view) - data->canvas_width, lowest_y = visible_height(view) - data->canvas_height;
    bool moved = false;
    if (x < lowest_x) {
        x = lowest_x < 0 ? lowest_x : 0;
        moved = true;
    }
    if (y < lowest_y) {
        y = lowest_y < 0 ? lowest_y : 0;
        moved = true;
    }
    if (moved)
        set_origin(context, view, x, y);
}

void apply_attrs(ut_context *context, ui_view *view, drawn_data *data, const ui_drawn_attrs *attrs)
{
    if (attrs->mask & 0x2)
        data->slowdraw = attrs->slowdraw;
    if (attrs->mask & 0x10) {
        data->canvas_width = attrs->canvaswd;
        data->canvas_height = attrs->canvasht;
    }
    if (data->autoscrolled) {
        clamp_origin(context, view, data);
        update_bars(context, view, data);
    }
}

int scroll_event(ut_context *context, ui_view *view, drawn_data *data, ui_event *event)
{
    int reason = int(event->word[7]);
    if (!data || !data->autoscrolled || (data->slowdraw && reason == UISB_TRACKING))
        return uiezCallVWInstance(context, event, view);
    int value = int(int16_t(event->word[5]));
    int x = view->target_x, y = view->origin_y;
    if (event->word[2] == 0)
        y = -value;
    else if (view->reading_order != 2)
        x = -value;
    else
        x = data->canvas_width < visible_width(view) ? visible_width(view) - data->canvas_width
                                                     : -(value + data->canvas_width);
    set_origin(context, view, x, y);
    return 0;
}

int event_entry(ut_context *context, ui_view *view, void *, ui_event *event)
{
    drawn_data *data = data_of(view);
    switch (uint32_t(event->word[0])) {
    case UIEV_DESTROY: {
        int result = uiezCallVWInstance(context, event, view);
        if (data) {
            for (ui_view *bar : {data->vertical_bar, data->horizontal_bar}) {
                if (!bar)
                    continue;
                ui_scrollbar_attrs none{};
                none.mask = UISBA_SCROLLEE;
                uisbs(context, bar, &none);
            }
            view->instance = nullptr;
            gui::release(context, data);
        }
        gui::uivwzFree(context, view, 1);
        return result;
    }
    case UIEV_RESIZE:
        if (data && data->autoscrolled) {
            clamp_origin(context, view, data);
            update_bars(context, view, data);
        }
        return uiezCallVWInstance(context, event, view);
    case UIEV_SCROLLEE_ATTACH: {
        if (!data)
            return uiezCallVWInstance(context, event, view);
        auto *bar = reinterpret_cast<ui_view *>(event->word[3]);
        (event->word[2] ? data->horizontal_bar : data->vertical_bar) = bar;
        if (!data->autoscrolled)
            return uiezCallVWInstance(context, event, view);
        if (bar)
            update_bars(context, view, data);
        return 0;
    }
    case UIEV_SCROLL:
        return scroll_event(context, view, data, event);
    case UIEV_SIZE_QUERY:
        // A drawn view prefers the size it has. The query reaches it less the border and the
        // answers go back with the border added, so it answers its visible size: answered
        // whole, the border would count twice and a layout that asks again would grow it.
        if (auto *query = reinterpret_cast<ui_size_request *>(event->word[2])) {
            query->answer[0] = query->answer[2] = int16_t(visible_width(view));
            query->answer[1] = query->answer[3] = int16_t(visible_height(view));
        }
        return uiezCallVWInstance(context, event, view);
    default:
        return uiezCallVWInstance(context, event, view);
    }
}

// The drawn-view class: the default class of window parts; a container that takes children.
ui_view_class g_class = {
    {const_cast<char *>("drawn"), 5, 31}, nullptr, nullptr, nullptr, nullptr, nullptr, event_entry,
    3, -1, 0, 0xCF, uidnzHandleMessage, nullptr,
};

bool client_mouse(uint32_t message)
{
    switch (message) {
    case WIN_MOUSEMOVE: case WIN_LBUTTONDOWN: case WIN_LBUTTONUP: case WIN_LBUTTONDBLCLK:
    case WIN_RBUTTONDOWN: case WIN_RBUTTONUP: case WIN_MBUTTONDOWN: case WIN_MBUTTONUP:
        return true;
    default:
        return false;
    }
}

// A pointer message of the view's window meant for one of its windowless children: the child
// that holds the pointer, else the shown and enabled one under it while the window does not
// hold the pointer itself. True when the message was the child's.
bool child_mouse(ut_context *context, ui_view *view, win_window *system, uint32_t message, uintptr_t wparam,
                 intptr_t lparam)
{
    ui_application *app = gui::application(context);
    if (!app)
        return false;
    ui_view *held = app->buttons_held ? app->capture_view : nullptr;
    ui_view *child = nullptr;
    if (held)
        child = held->parent == view && (held->flags & VW_WINDOWLESS) ? held : nullptr;
    else if (win_get_capture() != system)
        child = uidnzViewAtPoint(context, view, int32_t(uint32_t(lparam)), VW_SHOWN | VW_ENABLED);
    if (!child)
        return false;
    // The point in the child's terms: the core takes the child's own origin off.
    const int x = int16_t(lparam & 0xFFFF) - view->origin_x - child->x;
    const int y = int16_t((lparam >> 16) & 0xFFFF) - view->origin_y - child->y;
    if (!held && message == WIN_LBUTTONDOWN && !(child->flags & VW_MODE1)) {
        // A rendered field's press is replayed on the control that comes to lie over it, unless
        // the field that has the focus keeps it.
        if (fld::rendered(child)) {
            uint32_t press = message;
            uifizClickTrack(context, child, &press, intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)), wparam, 1);
            if (fld::focus_change_refused(context, child))
                return true;
            uifizMarkClick(context, child);
        }
        if (child->window && child->window->focus != child)
            gui::uifszMoveFocus(context, child, child->window);
        return true;
    }
    int withdrawn = 0;
    uivwzDefWndProc(context, child, system, message, wparam,
                    intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)), &withdrawn);
    return true;
}

// The drawn data of a view, made when it has none yet.
drawn_data *own_data(ut_context *context, ui_view *view)
{
    if (!view->instance)
        view->instance = ctl::new_data<drawn_data>(context);
    return data_of(view);
}

}  // namespace

extern "C" {

ui_view_class *uidnvc(void)
{
    return &g_class;
}

ui_view *uidnc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_drawn_attrs *attrs)
{
    ui_view_attrs copy{};
    if (view_attrs)
        uivwzCopyAttrSet(context, &copy, view_attrs);
    bool autoscrolled = attrs && (attrs->mask & 0x1) && attrs->autoscrolled;
    if (autoscrolled) {
        copy.mask |= UIVA_SCROLLABLE;
        copy.scrollable = 1;
    }
    ui_view *view = uivwc(context, &g_class, parent, &copy, nullptr);
    if (!view)
        return nullptr;
    drawn_data *data = own_data(context, view);
    if (!data) {
        uivwd(context, view);
        return nullptr;
    }
    data->autoscrolled = autoscrolled ? 1 : 0;
    if (attrs)
        apply_attrs(context, view, data, attrs);
    return view;
}

int uidns(ut_context *context, ui_view *view, const ui_drawn_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    if (attrs->mask & 0x1)
        return 4;   // fixed at creation
    drawn_data *data = own_data(context, view);
    if (!data)
        return 12;
    apply_attrs(context, view, data, attrs);
    return 0;
}

int uidng(ut_context *, ui_view *view, ui_drawn_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    drawn_data none{};
    const drawn_data *data = data_of(view) ? data_of(view) : &none;
    if (attrs->mask & 0x1)
        attrs->autoscrolled = data->autoscrolled;
    if (attrs->mask & 0x2)
        attrs->slowdraw = data->slowdraw;
    if (attrs->mask & 0x4)
        attrs->horizontal_bar = data->horizontal_bar;
    if (attrs->mask & 0x8)
        attrs->vertical_bar = data->vertical_bar;
    if (attrs->mask & 0x10) {
        attrs->canvaswd = data->canvas_width;
        attrs->canvasht = data->canvas_height;
    }
    return 0;
}

void uidnf(ut_context *, ui_drawn_attrs *)
{
}

uint32_t *uidnu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= 0x1F;
    return mask;
}

ui_view *uidnzViewAtPoint(ut_context *, ui_view *view, int32_t point, uint32_t required)
{
    if (!view || !(view->flags & VW_SHOWN))
        return nullptr;
    int x, y;
    if (point == -1) {
        if (!view->system)
            return nullptr;
        win_get_cursor_pos(&x, &y);
        win_screen_to_client(view->system, &x, &y);
    } else {
        x = int16_t(uint32_t(point) & 0xFFFF);
        y = int16_t(uint32_t(point) >> 16);
    }
    if (x < 0 || y < 0 || x >= view->width || y >= view->height)
        return nullptr;
    x -= view->origin_x;
    y -= view->origin_y;
    for (ui_view *child = view->first_child; child; child = child->next_sibling) {
        if (!(child->flags & VW_WINDOWLESS) || (child->flags & required) != required)
            continue;
        const int border = (child->flags & VW_BORDERED) ? child->border_width : 0;
        const ui_rect inside{int16_t(child->x + border), int16_t(child->y + border),
                             int16_t(child->width - 2 * border), int16_t(child->height - 2 * border)};
        if (uirtwh(&inside, x, y) == 0)
            return child;
    }
    return nullptr;
}

intptr_t uidnzMswWndProc(win_window *system, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // While the window is being made it has no view yet.
    ui_view *view = uizutvg_ViewGetProp(system);
    if (!view)
        return win_default_proc(system, message, wparam, lparam);
    if (client_mouse(message) && child_mouse(view->context, view, system, message, wparam, lparam))
        return 0;
    return gui::uivrzMswWndProc(system, message, wparam, lparam);
}

int uidnzHandleMessage(ut_context *context, win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (ui_view *view = uizutvg_ViewGetProp(window))
        uivrzKeyProc(context, view, window, message, wparam, lparam);
    return 0;
}

void uidnzMirrorOrigin(ut_context *, ui_view *view, const ui_view_attrs *request)
{
    const drawn_data *data = view ? data_of(view) : nullptr;
    if (!data || view->reading_order != 2 || data->canvas_width == 0 || (request && (request->mask & UIVA_SCROLL)))
        return;
    const int border = (view->flags & VW_BORDERED) ? view->border_width : 0;
    const int m = view->width - 3 * border - data->canvas_width;
    view->target_x = int16_t(m - view->target_x);
    view->origin_x = int16_t(m - view->origin_x);
}

}  // extern "C"
