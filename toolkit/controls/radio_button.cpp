// The radio button family (uird, class "radio"): a system button of the non-automatic radio
// kind. A click (or uirdno) on an unchecked button checks it, unchecks the other checked,
// auto-coordinating radio buttons of its group and queues event 0x1068; uirds changes the
// state without coordinating or telling anyone. With the automatic tab stop only the checked
// button of a group is a tab stop.
//
// Entry points: uirdc, uirds, uirdg, uirdf, uirdu, uirdno, uirdvc, uirdzMswWndProc.
#include "controls_internal.h"

namespace {

// Kept in radio_data::flags, apart from the view's own flags. AUTO_TAB_STOP says whether the tab
// stop follows the check mark; the tab stop itself is VW_TAB_STOP in view->flags.
enum : uint16_t { CHECKED = 0x1, AUTO_TAB_STOP = 0x2, AUTO_COORDINATE = 0x4 };

struct radio_data {
    ui_string label;
    uint16_t flags;
};

// The push button's first mask without its 0x5C000 bits, so fewer view attributes are dropped
// here.
constexpr uint32_t kDropped = 0xC0, kDroppedSecond = 0xC;
constexpr uint32_t kGroupStart = VW_FLAG_C;   // the view's `group` attribute

ui_view_class *radio_class();

void set_tab_stop(ui_view *view, bool on)
{
    view->flags = on ? view->flags | VW_TAB_STOP : view->flags & ~uint32_t(VW_TAB_STOP);
}

// Keeps three things in step: the CHECKED flag, the control's mark and, with AUTO_TAB_STOP, the
// view's tab stop. The message is needed because a button of the non-automatic kind does not
// change its own mark when clicked.
void show_checked(ui_view *view, radio_data *data, bool checked)
{
    data->flags = checked ? data->flags | CHECKED : data->flags & ~CHECKED;
    win_send(view->system, WIN_BM_SETCHECK, checked ? 1 : 0, 0);
    if (data->flags & AUTO_TAB_STOP)
        set_tab_stop(view, checked);
}

// Unchecks the other checked, auto-coordinating buttons of the group: from the nearest
// group start at or before this button, forward while the siblings are radio buttons, up to
// the next group start.
void coordinate(ui_view *view, radio_data *data)
{
    if (data->flags & AUTO_COORDINATE) {
        ui_view *start = view;
        // If no sibling at or before this button starts a group, `start` ends as null, the loop
        // below does not run and this button alone changes.
        while (start && !(start->flags & kGroupStart))
            start = start->previous_sibling;
        for (ui_view *other = start; other; other = other->next_sibling) {
            // The group's own first button carries the flag too, so it is exempt. With A (start),
            // B, C and D (start), checking C goes back to A, visits A and B, skips C and stops at
            // D.
            if (other != start && (other->flags & kGroupStart))
                break;
            // Has to come before the cast below, since a view of another class holds other
            // instance data.
            if (other->view_class != radio_class())
                break;
            if (other == view)
                continue;
            auto *other_data = static_cast<radio_data *>(other->instance);
            // A checked button that does not coordinate keeps its mark, so a group can show more
            // than one.
            if ((other_data->flags & CHECKED) && (other_data->flags & AUTO_COORDINATE))
                show_checked(other, other_data, false);
        }
    }
    // Outside the condition: without AUTO_COORDINATE the button is still checked, and the others
    // are left alone.
    show_checked(view, data, true);
}

intptr_t command(ui_view *view, win_window *, uint32_t message, uintptr_t wparam, intptr_t)
{
    if (message != WIN_COMMAND || (wparam >> 16) != WIN_BN_CLICKED)
        return 0;
    auto *data = static_cast<radio_data *>(view->instance);
    // A click on a checked button neither clears it nor queues an event; it is cleared through
    // another button of the group or by uirds.
    if (data->flags & CHECKED)
        return 0;
    data->flags |= CHECKED;
    coordinate(view, data);
    // Queued after coordinate, so that whoever receives the event finds the group already settled.
    ctl::queue_view_event(view->context, view, UIEV_RADIO_CHECKED, 0);
    return 0;
}

int set_attrs(ut_context *context, ui_view *view, radio_data *data, const ui_radio_attrs *attrs)
{
    if (!attrs)
        return 0;
    uint32_t mask = attrs->mask;
    if (mask & 0x1) {
        if (int status = ctl::replace_label(context, view, &data->label, &attrs->label); status != 0)
            return status;
    }
    // Handled before the value, although its bit is higher, so that a call setting both moves the
    // tab stop by the new rule. Setting `autotabstop` alone does not touch VW_TAB_STOP.
    if (mask & 0x4)
        data->flags = attrs->autotabstop ? data->flags | AUTO_TAB_STOP : data->flags & ~AUTO_TAB_STOP;
    if (mask & 0x2) {
        bool checked = attrs->value != 0;
        // Done even when the value stays the same: setting value 1 with `autotabstop` on a button
        // already checked still makes it a tab stop.
        if (data->flags & AUTO_TAB_STOP)
            set_tab_stop(view, checked);
        // The control is told of real changes only. Inside this branch the flag is known to differ
        // from the wanted value, so toggling it gives the right state.
        if (checked != bool(data->flags & CHECKED)) {
            win_send(view->system, WIN_BM_SETCHECK, checked ? 1 : 0, 0);
            data->flags ^= CHECKED;
        }
    }
    if (mask & 0x8)
        data->flags = attrs->autocoordinate ? data->flags | AUTO_COORDINATE : data->flags & ~AUTO_COORDINATE;
    return 0;
}

void layout(ut_context *context, ui_view *view, ui_size_request *query)
{
    // The shown text, mnemonic markers included, as the control has it (at most 127 bytes).
    char shown[128] = {};
    const char *text = win_get_text(view->system);
    size_t length = 0;
    // Stops at 127 bytes; the array starts zeroed, so the copy is terminated even when the text is
    // cut.
    while (text[length] && length < sizeof shown - 1) {
        shown[length] = text[length];
        ++length;
    }
    int width = 0, height = 0;
    ctl::text_extent(context, view, shown, &width, &height);
    ui_font *font = ctl::font_of(context, view);
    // A text 60 wide and 16 high in a font with descent 3 asks for 85 by 19. Without a font the
    // descent counts as 0.
    ctl::answer_size(query, width + 25, height + (font ? font->metrics.descent : 0));
}

constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

int set_entry(ut_context *context, ui_view *view, void *instance, void *attrs)
{
    auto *request = static_cast<ui_view_attrs *>(attrs);
    if (int status = ctl::apply_view_attrs(context, view, request, kDropped, kDroppedSecond); status != 0)
        return status;
    return ctl::title_if_asked(context, view, request, &static_cast<radio_data *>(instance)->label);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<radio_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    switch (code) {
    case UIEV_DESTROY:
        // The shared clean-up is enough here, as this family stores no reference to its buttons in
        // the window.
        return ctl::destroy_event(context, view, event, data, &data->label);
    case UIEV_SIZE_QUERY:
        layout(context, view, reinterpret_cast<ui_size_request *>(event->word[2]));
        return 0;
    case UIEV_RADIO_CHECKED:
        return uiezCallVWInstance(context, event, view);
    default:
        return ctl::family_event(context, view, event);
    }
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

ui_view_class g_class = {
    {const_cast<char *>("radio"), 5, 0x1F}, nullptr, create_entry, set_entry, ctl::get_entry, mask_entry,
    event_entry, 0, 8, 0, 0x31, uipbzHandleMessage, command,
};

ui_view_class *radio_class()
{
    return &g_class;
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_radio_attrs *>(family_attrs);
    auto *data = ctl::new_labelled_data(context, &radio_data::label);
    if (!data)
        return nullptr;
    // Set before set_attrs runs, so these are the defaults that the caller's attributes can switch
    // off.
    data->flags = AUTO_TAB_STOP | AUTO_COORDINATE;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, view_attrs, role, mask_entry, &copy);
    if (!view) {
        ctl::free_view(context, nullptr, data, &data->label);
        return nullptr;
    }
    view->instance = data;
    uint32_t style = WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS | WIN_BS_RADIOBUTTON | ctl::text_side_style(view) |
                     ctl::border_style(view, role);
    // The order matters: set_attrs sends the check mark to view->system, so the control must exist
    // first. The chain stops at the first failure, and all three failures share one clean-up.
    if (!ctl::create_window(context, view, "button", style, uirdzMswWndProc) ||
        set_attrs(context, view, data, attrs) != 0 || ctl::settle_button(context, view, &copy, &data->label) != 0) {
        ctl::free_view(context, view, data, &data->label);
        return nullptr;
    }
    // set_attrs adjusts the tab stop only when a value is given. A button created without one is
    // unchecked, and would otherwise keep whatever tab stop new_view left it with.
    if (!(data->flags & CHECKED) && (data->flags & AUTO_TAB_STOP))
        set_tab_stop(view, false);
    return view;
}

}  // namespace

extern "C" {

intptr_t uirdzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"button", true};
    return ctl::window_proc(family, window, message, wparam, lparam);
}

ui_view *uirdc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_radio_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_radio_attrs *>(attrs));
}

int uirds(ut_context *context, ui_view *view, const ui_radio_attrs *attrs)
{
    // Goes through set_attrs, not coordinate: setting value 1 here leaves another checked button
    // of the group checked.
    return ctl::set_family_attrs(context, view, attrs, set_attrs);
}

int uirdg(ut_context *context, ui_view *view, ui_radio_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    auto *data = static_cast<radio_data *>(view->instance);
    // The state is read from the flags, not asked of the control. A failed label export returns
    // before the other fields are written.
    if (attrs->mask & 0x1) {
        if (int status = ctl::export_label(context, &attrs->label, &data->label); status != 0)
            return status;
    }
    if (attrs->mask & 0x2)
        attrs->value = (data->flags & CHECKED) ? 1 : 0;
    if (attrs->mask & 0x4)
        attrs->autotabstop = (data->flags & AUTO_TAB_STOP) ? 1 : 0;
    if (attrs->mask & 0x8)
        attrs->autocoordinate = (data->flags & AUTO_COORDINATE) ? 1 : 0;
    return 0;
}

void uirdf(ut_context *context, ui_radio_attrs *attrs)
{
    ctl::free_client_label(context, attrs, 0x1);
}

uint32_t *uirdu(ut_context *, uint32_t *mask)
{
    // Four attribute bits are known here: 0x1F becomes 0xF.
    if (mask)
        *mask &= 0xF;
    return mask;
}

int uirdno(ut_context *context, ui_view *view)
{
    if (!view)
        return 17;
    auto *data = static_cast<radio_data *>(view->instance);
    if (!(data->flags & CHECKED))
        return 0;
    coordinate(view, data);
    return ctl::queue_view_event(context, view, UIEV_RADIO_CHECKED, 0);
}

ui_view_class *uirdvc(ut_context *)
{
    return &g_class;
}

}  // extern "C"
