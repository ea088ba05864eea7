// The scroll box (class "scrollbox"): a container of three children it makes itself, a content
// view (by default an autoscrolled drawn view) and a vertical and a horizontal scroll bar whose
// scrollee is the content. The box lays them out inside its own area, mirrored in right-to-left
// reading; the scrolling is the content's own business (the bars' scroll events go to it).
//
// The box is made by uisxc: the class has no create entry of its own, so a view made with
// uivwc and the class record is an empty box.
//
// Entry points: uisxvc, uisxc, uisxs, uisxg, uisxf, uisxu, uisxn, uisxgc, uisxgv, uisxgh.
#include "controls_internal.h"

namespace {

struct scrollbox_data {
    ui_view *vertical_bar;
    ui_view *horizontal_bar;
    ui_view *content;
};

// View attributes a box does not take: the origin, the scroll flag, the class word; in the
// second word dirchange and validkeys.
constexpr uint32_t kDropped = 0x2000000 | 0x80 | 0x40, kDroppedSecond = 0xC;
constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;
// The window system's scroll bar width and height.
constexpr int kBar = WIN_SCROLL_THICKNESS;

scrollbox_data *data_of(ui_view *view)
{
    return view ? static_cast<scrollbox_data *>(view->instance) : nullptr;
}

int inner_width(const ui_view *view)
{
    return view->width - ((view->flags & VW_BORDERED) ? 2 * view->border_width : 0);
}

int inner_height(const ui_view *view)
{
    return view->height - ((view->flags & VW_BORDERED) ? 2 * view->border_width : 0);
}

void place(ut_context *context, ui_view *child, int x, int y, int width, int height)
{
    ui_view_attrs at{};
    at.mask = UIVA_POSITION | UIVA_SIZE;
    at.x = int16_t(x);
    at.y = int16_t(y);
    at.width = int16_t(width);
    at.height = int16_t(height);
    uivws(context, child, &at);
    uivwmp(context, child);
}

void layout(ut_context *context, ui_view *view)
{
    scrollbox_data *data = data_of(view);
    if (!data || !data->content)
        return;
    int a = inner_width(view), b = inner_height(view);
    bool rtl = view->reading_order == 2;
    int v = data->vertical_bar ? kBar : 0, h = data->horizontal_bar ? kBar : 0;
    if (a < v || b < h) {
        for (ui_view *child : {data->content, data->horizontal_bar, data->vertical_bar})
            if (child)
                uivwun(context, child);
        return;
    }
    place(context, data->content, rtl ? v : 0, 0, a - v, b - h);
    if (data->vertical_bar)
        place(context, data->vertical_bar, rtl ? 0 : a - v, 0, v, b - h);
    if (data->horizontal_bar)
        place(context, data->horizontal_bar, data->vertical_bar && rtl ? v : 0, b - h, a - v, h);
}

int set_entry(ut_context *context, ui_view *view, void *, void *attrs)
{
    ui_view_attrs copy = *static_cast<ui_view_attrs *>(attrs);
    ctl::restrict_mask(context, &copy, kDropped, kDroppedSecond);
    if (int status = uivrs(context, view, &copy); status != 0)
        return status;
    bool reading = (copy.mask & UIVA_MASK2) && (copy.mask2 & UIVA2_READING_ORDER);
    if (reading)
        if (scrollbox_data *data = data_of(view))
            for (ui_view *child : {data->horizontal_bar, data->vertical_bar, data->content}) {
                if (!child)
                    continue;
                ui_view_attrs order{};
                order.mask = UIVA_MASK2;
                order.mask2 = UIVA2_READING_ORDER;
                order.reading_order = copy.reading_order;
                uivws(context, child, &order);
            }
    if (reading || (copy.mask & (UIVA_INNER_SIZE | UIVA_SIZE)))
        layout(context, view);
    return 0;
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    if (event->word[0] != UIEV_DESTROY)
        return uiezCallVWInstance(context, event, view);
    int result = uiezCallVWInstance(context, event, view);
    view->instance = nullptr;
    gui::release(context, instance);
    gui::uivwzFree(context, view, 1);
    return result;
}

ui_view_class g_class = {
    {const_cast<char *>("scrollbox"), 9, 0x1F}, nullptr, nullptr, set_entry, ctl::get_entry, mask_entry,
    event_entry, 1, 0, 0, 0x21, nullptr, nullptr,
};

// The inner size for a content of a size, the bars' room counted whether or not they exist.
int size_for_content(ut_context *context, ui_view *view, int width, int height)
{
    ui_view_attrs size{};
    size.mask = UIVA_INNER_SIZE;
    size.inner_width = uint16_t(kBar + width);
    size.inner_height = uint16_t(kBar + height);
    return uivws(context, view, &size);
}

ui_view *make_bar(ut_context *context, ui_view *box, ui_view *content, bool horizontal)
{
    ui_view_attrs view{};
    view.mask = UIVA_FLAG_B;
    view.flag_b = 1;
    ui_scrollbar_attrs bar{};
    bar.mask = UISBA_HORIZONTAL | UISBA_SCROLLEE;
    bar.horizontal = horizontal ? 1 : 0;
    bar.scrollee = content;
    return uisbc(context, box, &view, &bar);
}

}  // namespace

extern "C" {

ui_view_class *uisxvc(ut_context *)
{
    return &g_class;
}

ui_view *uisxc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_scrollbox_attrs *attrs)
{
    uint32_t mask = attrs ? attrs->mask : 0;
    if ((mask & 0x4) && (mask & 0x8) && attrs->content && (attrs->content->mask & (0x8 | 0x10)))
        return nullptr;   // the content's size is the box's to give
    ui_view_attrs copy = view_attrs ? *view_attrs : ui_view_attrs{};
    ctl::restrict_mask(context, &copy, kDropped, kDroppedSecond);
    ui_view *view = uivwc(context, &g_class, parent, &copy, nullptr);
    if (!view)
        return nullptr;
    auto *data = ctl::new_data<scrollbox_data>(context);
    if (!data) {
        uivwd(context, view);
        return nullptr;
    }
    view->instance = data;
    ui_view_attrs content = (mask & 0x8) && attrs->content ? *attrs->content : ui_view_attrs{};
    content.mask |= UIVA_FLAG_B;
    content.flag_b = 1;
    if ((mask & 0x8) && attrs->contentclass) {
        data->content = uivwc(context, attrs->contentclass, view, &content, attrs->content_attrs);
    } else {
        ui_drawn_attrs drawn{};
        drawn.mask = UIDNA_AUTOSCROLLED;
        drawn.autoscrolled = 1;
        data->content = uidnc(context, view, &content, &drawn);
    }
    if (data->content && (!(mask & 0x1) || attrs->vsatype == 2))
        data->vertical_bar = make_bar(context, view, data->content, false);
    if (data->content && (!(mask & 0x2) || attrs->hsatype == 2))
        data->horizontal_bar = make_bar(context, view, data->content, true);
    bool made = data->content && (data->vertical_bar || ((mask & 0x1) && attrs->vsatype != 2)) &&
                (data->horizontal_bar || ((mask & 0x2) && attrs->hsatype != 2));
    if (made && !(copy.mask & (UIVA_INNER_SIZE | UIVA_SIZE)))
        made = size_for_content(context, view, (mask & 0x4) ? attrs->contentwd : 100,
                                (mask & 0x4) ? attrs->contentht : 100) == 0;
    if (!made) {
        uivwd(context, view);
        return nullptr;
    }
    layout(context, view);
    return view;
}

int uisxs(ut_context *context, ui_view *view, const ui_scrollbox_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    if (attrs->mask & ~uint32_t(0x4 | 0x10 | 0x20))
        return 4;
    if (!(attrs->mask & 0x4))
        return 0;   // the labels are the resource manager's
    if (view->role != 4)
        return 4;
    size_for_content(context, view, attrs->contentwd, attrs->contentht);
    return 0;
}

int uisxg(ut_context *, ui_view *view, ui_scrollbox_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    scrollbox_data empty{};
    const scrollbox_data *data = data_of(view) ? data_of(view) : &empty;
    if (attrs->mask & 0x1)
        attrs->vsatype = data->vertical_bar ? 2 : 1;
    if (attrs->mask & 0x2)
        attrs->hsatype = data->horizontal_bar ? 2 : 1;
    if (attrs->mask & 0x4) {
        attrs->contentwd = int16_t(inner_width(view) - (data->vertical_bar ? kBar : 0));
        attrs->contentht = int16_t(inner_height(view) - (data->horizontal_bar ? kBar : 0));
    }
    return 0;
}

void uisxf(ut_context *, ui_scrollbox_attrs *)
{
}

uint32_t *uisxu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= ~uint32_t(0x10 | 0x20);
    return mask;
}

int uisxn(ut_context *context, ui_view *view)
{
    scrollbox_data *data = data_of(view);
    if (!data)
        return 17;
    int status = 0;
    int orientation = 0;
    for (ui_view *bar : {data->vertical_bar, data->horizontal_bar}) {
        if (bar) {
            ui_scroll_range range{};
            range.mask = UISBR_VALUE | UISBR_THUMBSIZE | UISBR_RANGE;
            uivwsrg(context, bar, &range);
            ui_event event{};
            event.word[0] = UIEV_SCROLL;
            event.word[1] = reinterpret_cast<uintptr_t>(data->content);
            event.word[2] = uintptr_t(orientation);
            event.word[3] = uint16_t(range.minimum);
            event.word[4] = uint16_t(range.maximum);
            event.word[5] = uint16_t(range.value);
            event.word[6] = uint16_t(range.thumbsize);
            event.word[7] = UISB_RELEASED;
            if (int queued = uiezEnqueueDerived(context, &event); queued != 0 && status == 0)
                status = queued;
        }
        orientation = 1;
    }
    return status;
}

ui_view *uisxgc(ut_context *, ui_view *view)
{
    scrollbox_data *data = data_of(view);
    return data ? data->content : nullptr;
}

ui_view *uisxgv(ut_context *, ui_view *view)
{
    scrollbox_data *data = data_of(view);
    return data ? data->vertical_bar : nullptr;
}

ui_view *uisxgh(ut_context *, ui_view *view)
{
    scrollbox_data *data = data_of(view);
    return data ? data->horizontal_bar : nullptr;
}

}  // extern "C"
