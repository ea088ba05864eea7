// The check box family (uicb, class "checkbox"): a two-state or three-state box over a
// system button of the non-automatic kind, so that the toolkit alone changes the value: a
// click (or the space key) runs 0 -> 1 (-> 2) -> 0 and queues event 0x1067; uicbs changes the
// value silently; uicbno announces the stored value as if the user had changed it.
//
// Entry points: uicbc, uicbs, uicbg, uicbf, uicbu, uicbno, uicbvc, uicbzMswWndProc.
#include "controls_internal.h"

namespace {

struct checkbox_data {
    int32_t value;       // 0 unchecked, 1 checked, 2 indeterminate
    ui_string label;     // ampersands doubled
    int32_t style;       // 0 two-state, 1 three-state
};

// View attributes a check box does not take: canvasmovable, canvasx/canvasy; in the second
// word dirchange and validkeys.
constexpr uint32_t kDropped = 0xC0, kDroppedSecond = 0xC;
// The check mark's width: the system keeps no bitmap of check box images headless, so the
// default holds.
constexpr int kCheckMarkWidth = 14;

uint32_t button_kind(int32_t style)
{
    return style == 0 ? WIN_BS_CHECKBOX : WIN_BS_3STATE;
}

intptr_t command(ui_view *view, win_window *, uint32_t message, uintptr_t wparam, intptr_t)
{
    if (message != WIN_COMMAND || (wparam >> 16) != WIN_BN_CLICKED)
        return 0;
    auto *data = static_cast<checkbox_data *>(view->instance);
    data->value = data->style != 0 ? (data->value + 1) % 3 : 1 - data->value;
    win_send(view->system, WIN_BM_SETCHECK, uintptr_t(data->value), 0);
    ctl::queue_view_event(view->context, view, UIEV_CHECKBOX_CHANGED, uintptr_t(data->value));
    return 0;
}

int set_attrs(ut_context *context, ui_view *view, checkbox_data *data, const ui_checkbox_attrs *attrs)
{
    if (!attrs)
        return 0;
    uint32_t mask = attrs->mask;
    // Every check comes before anything shows or is stored, so that a refused call leaves the
    // control exactly as it was.
    if ((mask & 0x2) && (mask & 0x8) && attrs->value == 2 && attrs->style == 0)
        return 7;
    if ((mask & 0x2) && (attrs->value < 0 || attrs->value > data->style + 1))
        return 17;
    if (mask & 0x1) {
        if (int status = ctl::replace_label(context, view, &data->label, &attrs->label); status != 0)
            return status;
    }
    if (mask & 0x2) {
        data->value = attrs->value;
        win_send(view->system, WIN_BM_SETCHECK, uintptr_t(data->value), 0);
    }
    if (mask & 0x8) {
        if (attrs->style == 0 && !(mask & 0x2) && data->value == 2) {
            data->value = 0;
            win_send(view->system, WIN_BM_SETCHECK, 0, 0);
        }
        if (attrs->style != data->style) {
            win_send(view->system, WIN_BM_SETSTYLE, button_kind(attrs->style) | ctl::text_side_style(view), 0);
        }
        data->style = attrs->style;
    }
    return 0;
}

void layout(ut_context *context, ui_view *view, checkbox_data *data, ui_size_request *query)
{
    int width = 0, height = 0;
    ctl::text_extent(context, view, uizutStringText(context, &data->label), &width, &height);
    int bx = win_system_metric(WIN_METRIC_BORDER), by = win_system_metric(WIN_METRIC_BORDER);
    ctl::answer_size(query, width + 6 * bx + kCheckMarkWidth, height + 6 * by);
}

constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

int set_entry(ut_context *context, ui_view *view, void *instance, void *attrs)
{
    auto *request = static_cast<ui_view_attrs *>(attrs);
    if (int status = ctl::apply_view_attrs(context, view, request, kDropped, kDroppedSecond); status != 0)
        return status;
    if ((request->mask & 0x80000000u) && (request->mask2 & 0x2) &&
        (gui::application(context)->rtl_flags & 0x1)) {
        uint32_t style = win_get_style(view->system);
        style = request->reading_order == 2 ? style | WIN_BS_LEFTTEXT | WIN_BS_RIGHT
                                            : style & ~uint32_t(WIN_BS_LEFTTEXT | WIN_BS_RIGHT);
        win_send(view->system, WIN_BM_SETSTYLE, uint16_t(style), 1);
    }
    return ctl::title_if_asked(context, view, request, &static_cast<checkbox_data *>(instance)->label);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<checkbox_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY:
        return ctl::destroy_event(context, view, event, data, &data->label);
    case UIEV_KEY:
        return ctl::button_key_event(context, view, event);
    case UIEV_SIZE_QUERY:
        layout(context, view, data, reinterpret_cast<ui_size_request *>(event->word[2]));
        return 0;
    case UIEV_CHECKBOX_CHANGED:
        return uiezCallVWInstance(context, event, view);
    default:
        return ctl::family_event(context, view, event);
    }
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

ui_view_class g_class = {
    {const_cast<char *>("checkbox"), 8, 0x1F}, nullptr, create_entry, set_entry, ctl::get_entry, mask_entry,
    event_entry, 0, 8, 0, 0x31, uipbzHandleMessage, command,
};

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_checkbox_attrs *>(family_attrs);
    auto *data = ctl::new_labelled_data(context, &checkbox_data::label);
    if (!data)
        return nullptr;
    if (attrs && (attrs->mask & 0x8))
        data->style = attrs->style;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, view_attrs, role, mask_entry, &copy);
    if (!view) {
        ctl::free_view(context, nullptr, data, &data->label);
        return nullptr;
    }
    view->instance = data;
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | button_kind(data->style) |
                     ctl::text_side_style(view) | ctl::border_style(view, role);
    if (!ctl::create_window(context, view, "button", style, uicbzMswWndProc) ||
        set_attrs(context, view, data, attrs) != 0 || ctl::settle_button(context, view, &copy, &data->label) != 0) {
        ctl::free_view(context, view, data, &data->label);
        return nullptr;
    }
    return view;
}

}  // namespace

extern "C" {

intptr_t uicbzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"button", false};
    return ctl::window_proc(family, window, message, wparam, lparam);
}

ui_view *uicbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_checkbox_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_checkbox_attrs *>(attrs));
}

int uicbs(ut_context *context, ui_view *view, const ui_checkbox_attrs *attrs)
{
    return ctl::set_family_attrs(context, view, attrs, set_attrs);
}

int uicbg(ut_context *context, ui_view *view, ui_checkbox_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    auto *data = static_cast<checkbox_data *>(view->instance);
    if (attrs->mask & 0x1) {
        if (int status = ctl::export_label(context, &attrs->label, &data->label); status != 0)
            return status;
    }
    if (attrs->mask & 0x2)
        attrs->value = data->value;
    if (attrs->mask & 0x4)
        attrs->autoskip = 0;
    if (attrs->mask & 0x8)
        attrs->style = data->style;
    return 0;
}

void uicbf(ut_context *context, ui_checkbox_attrs *attrs)
{
    ctl::free_client_label(context, attrs, 0x1);
}

uint32_t *uicbu(ut_context *, uint32_t *mask)
{
    if (mask)
        *mask &= 0xB;
    return mask;
}

int uicbno(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    return ctl::queue_view_event(context, view, UIEV_CHECKBOX_CHANGED,
                                 uintptr_t(static_cast<checkbox_data *>(view->instance)->value));
}

ui_view_class *uicbvc(ut_context *)
{
    return &g_class;
}

}  // extern "C"
