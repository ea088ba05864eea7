// The push button family (uipb, class "pushb"): a system push button whose click or double
// click queues event 0x1066. A window keeps a default and a cancel push button, found again
// whenever a button is shown, hidden, enabled, disabled or changes `isdefault`/`iscancel`:
// the first mapped, enabled candidate in depth-first child order of the window's content.
// The focused button takes the default look from the window's default button while it has
// the focus.
//
// Entry points: uipbc, uipbs, uipbg, uipbf, uipbu, uipbvc, uipbzMswWndProc.
#include "controls_internal.h"

#include <algorithm>

namespace {

// Held in view->instance. `isdefault` and `iscancel` record what was asked of this one button; the
// buttons the window really uses are in window->default_button and window->cancel_button, as
// find_default works them out.
struct pushb_data {
    ui_string label;
    int32_t isdefault;
    int32_t iscancel;
};

// Besides what the check box drops: fgcolor, bgcolor, bgpattern and borderuse.
constexpr uint32_t kDropped = 0x5C0C0, kDroppedSecond = 0xC;

// Declared ahead so that find_default can recognise a push button by its class record before
// g_class is defined.
ui_view_class *pushb_class();

// Changes the look alone and leaves window->default_button as it is. A null view, or one without a
// system window, is skipped, so callers may pass window->default_button when the window has none.
// The last argument of the message asks the control to redraw.
void show_default_look(ui_view *view, bool on)
{
    if (view && view->system)
        win_send(view->system, WIN_BM_SETSTYLE, on ? WIN_BS_DEFPUSHBUTTON : WIN_BS_PUSHBUTTON, 1);
}

// Finds the window's default (which 1) or cancel (which 2) button: 1 when the content view
// has no children (the reference stays), else 0.
int find_default(ui_window *window, int which)
{
    ui_view *content = window ? window->content : nullptr;
    if (!content || !content->first_child)
        return 1;
    // Stays null when no candidate is left, and the store after the loop then clears the window's
    // reference. If two buttons are marked, the one met first wins, not the one marked last.
    ui_view *found = nullptr;
    ui_view *v = content->first_child;
    while (v && v != content) {
        if (v->view_class == pushb_class() && (v->flags & VW_SHOWN) && (v->flags & VW_ENABLED)) {
            // create_entry makes the view before it sets the instance, so a null instance is
            // passed over here.
            auto *data = static_cast<pushb_data *>(v->instance);
            if (data && (which == 1 ? data->isdefault : data->iscancel)) {
                found = v;
                break;
            }
        }
        // The children of a hidden view are left out of the search, while those of a disabled but
        // shown view are still visited.
        if (v->first_child && (v->flags & VW_SHOWN)) {
            v = v->first_child;
            continue;
        }
        // Climbs to the nearest ancestor with a next sibling, stopping at the content view so that
        // the walk cannot leave it. With children A (holding A1 and A2) and B the order is A, A1,
        // A2, B; from B the climb reaches the content view and the loop ends.
        while (v != content && !v->next_sibling)
            v = v->parent;
        if (v != content)
            v = v->next_sibling;
    }
    (which == 1 ? window->default_button : window->cancel_button) = found;
    return 0;
}

intptr_t command(ui_view *view, win_window *, uint32_t message, uintptr_t wparam, intptr_t)
{
    // The high word of wparam holds the notification code. The press is queued rather than handled
    // here, and reaches event_entry as UIEV_BUTTON_PRESSED.
    uint32_t notification = uint32_t(wparam >> 16);
    if (message == WIN_COMMAND && (notification == WIN_BN_CLICKED || notification == WIN_BN_DOUBLECLICKED))
        ctl::queue_view_event(view->context, view, UIEV_BUTTON_PRESSED, 0);
    return 0;
}

int set_attrs(ut_context *context, ui_view *view, pushb_data *data, const ui_pushb_attrs *attrs)
{
    if (!attrs)
        return 0;
    uint32_t mask = attrs->mask;
    if (mask & 0x1) {
        // A failed label change returns before the other attributes are read, so `isdefault` and
        // `iscancel` keep their old values.
        if (int status = ctl::replace_label(context, view, &data->label, &attrs->label); status != 0)
            return status;
    }
    if (mask & 0x2) {
        // The new value must be stored before find_default runs, because the search reads it back
        // through view->instance.
        data->isdefault = attrs->isdefault;
        show_default_look(view, data->isdefault != 0);
        uivwad(context, view, nullptr);
        find_default(view->window, 1);
    }
    if (mask & 0x4) {
        data->iscancel = attrs->iscancel;
        find_default(view->window, 2);
    }
    return 0;
}

void layout(ut_context *context, ui_view *view, pushb_data *data, ui_size_request *query)
{
    int width = 0, height = 0;
    ctl::text_extent(context, view, uizutStringText(context, &data->label), &width, &height);
    // The padding is half of h but at most 8, and is added to both directions. A text 40 wide and
    // 13 high with version_4 gives h = 15 and b = min(22, 23) = 22, so 62 by 22; with h = 20 the
    // cap applies and b is 28, not 30. Neither side goes below WIN_CAPTION_BUTTON.
    int h = height + (ctl::version_4() ? 2 : 3);
    int b = std::min(h * 15 / 10, h + 8);
    ctl::answer_size(query, std::max(b + width, int(WIN_CAPTION_BUTTON)), std::max(b, int(WIN_CAPTION_BUTTON)));
}

// Used both in the class record and by create_entry, with the same two masks set_entry passes on,
// so creation and later changes drop the same attributes.
constexpr ui_class_normalise_fn mask_entry = ctl::mask_entry<kDropped, kDroppedSecond>;

int set_entry(ut_context *context, ui_view *view, void *instance, void *attrs)
{
    auto *request = static_cast<ui_view_attrs *>(attrs);
    if (int status = ctl::apply_view_attrs(context, view, request, kDropped, kDroppedSecond); status != 0)
        return status;
    return ctl::title_if_asked(context, view, request, &static_cast<pushb_data *>(instance)->label);
}

int event_entry(ut_context *context, ui_view *view, void *instance, ui_event *event)
{
    auto *data = static_cast<pushb_data *>(instance);
    uint32_t code = uint32_t(event->word[0]);
    ui_window *window = view->window;
    switch (code) {
    case UIEV_DESTROY: {
        // Runs while the button's data still exists; the result is kept and returned once the
        // clean-up is done.
        int result = uiezCallVWInstance(context, event, view);
        // The window must not keep a reference to a button that is gone.
        bool was_default = window && window->default_button == view;
        bool was_cancel = window && window->cancel_button == view;
        ctl::free_view(context, view, data, &data->label);
        if (was_default)
            find_default(window, 1);
        if (was_cancel)
            find_default(window, 2);
        return result;
    }
    case UIEV_ENABLED: case UIEV_DISABLED:
        // The system button greys its label and takes no click while the view is disabled.
        if (view->system)
            win_enable(view->system, code == UIEV_ENABLED ? 1 : 0);
        // The search tests VW_ENABLED in the view's flags, so the flag must already hold the new
        // state here. Both searches run because one button can be default and cancel at once;
        // disabling it passes each role to the next candidate.
        find_default(window, 1);
        find_default(window, 2);
        return 0;
    case UIEV_SHOWN: case UIEV_HIDDEN:
        find_default(window, 1);
        find_default(window, 2);
        return 0;
    // This button borrows the default look and the window's default button gives it up meanwhile;
    // window->default_button itself does not change. If this button is the default, there is
    // nothing to take away.
    case 0x1008:
        if (window->default_button != view)
            show_default_look(window->default_button, false);
        show_default_look(view, true);
        return uiezCallVWInstance(context, event, view);
    // The reverse of 0x1008: the look goes back to the window's default button, and if that is
    // this button it simply keeps it.
    case 0x1009:
        if (window->default_button != view)
            show_default_look(view, false);
        show_default_look(window->default_button, true);
        return uiezCallVWInstance(context, event, view);
    case UIEV_KEY:
        return ctl::button_key_event(context, view, event);
    case UIEV_SIZE_QUERY:
        layout(context, view, data, reinterpret_cast<ui_size_request *>(event->word[2]));
        return 0;
    case UIEV_BUTTON_PRESSED:
        // In mode 1 the press ends here and the instance is not told.
        if (view->mode == 1)
            return 0;
        return uiezCallVWInstance(context, event, view);
    default:
        return ctl::family_event(context, view, event);
    }
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role);

ui_view_class g_class = {
    {const_cast<char *>("pushb"), 5, 0x1F}, nullptr, create_entry, set_entry, ctl::get_entry, mask_entry,
    event_entry, 0, 8, 0, 0x11, uipbzHandleMessage, command,
};

ui_view_class *pushb_class()
{
    return &g_class;
}

ui_view *create_entry(ut_context *context, ui_view_class *view_class, ui_view *parent, void *view_attrs,
                      void *family_attrs, int role)
{
    auto *attrs = static_cast<const ui_pushb_attrs *>(family_attrs);
    auto *data = ctl::new_labelled_data(context, &pushb_data::label);
    if (!data)
        return nullptr;
    ui_view_attrs copy;
    ui_view *view = ctl::new_view(context, view_class, parent, view_attrs, role, mask_entry, &copy);
    if (!view) {
        // No view exists yet, so just the data and its label are given back; the later failure
        // paths pass the view as well.
        ctl::free_view(context, nullptr, data, &data->label);
        return nullptr;
    }
    if (!ctl::create_window(context, view, "button", WIN_STYLE_CHILD | WIN_STYLE_CLIPSIBLINGS, uipbzMswWndProc)) {
        ctl::free_view(context, view, data, &data->label);
        return nullptr;
    }
    // Must come before set_attrs, whose find_default call skips a push button without an instance.
    view->instance = data;
    if (set_attrs(context, view, data, attrs) != 0 || ctl::settle_button(context, view, &copy, &data->label) != 0) {
        ctl::free_view(context, view, data, &data->label);
        return nullptr;
    }
    return view;
}

}  // namespace

extern "C" {

intptr_t uipbzMswWndProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    static const ctl::family family{"button", false};
    return ctl::window_proc(family, window, message, wparam, lparam);
}

ui_view *uipbc(ut_context *context, ui_view *parent, const ui_view_attrs *view_attrs, const ui_pushb_attrs *attrs)
{
    return uivwc(context, &g_class, parent, view_attrs, const_cast<ui_pushb_attrs *>(attrs));
}

int uipbs(ut_context *context, ui_view *view, const ui_pushb_attrs *attrs)
{
    // Passes on the same set_attrs that create_entry uses, so an attribute behaves alike at
    // creation and later.
    return ctl::set_family_attrs(context, view, attrs, set_attrs);
}

int uipbg(ut_context *context, ui_view *view, ui_pushb_attrs *attrs)
{
    if (!view || !attrs)
        return 17;
    auto *data = static_cast<pushb_data *>(view->instance);
    // The caller's mask selects what is filled in. The label goes first, and if its export fails
    // the other fields are left unwritten.
    if (attrs->mask & 0x1) {
        if (int status = ctl::export_label(context, &attrs->label, &data->label); status != 0)
            return status;
    }
    if (attrs->mask & 0x2)
        attrs->isdefault = data->isdefault;
    if (attrs->mask & 0x4)
        attrs->iscancel = data->iscancel;
    return 0;
}

void uipbf(ut_context *context, ui_pushb_attrs *attrs)
{
    ctl::free_client_label(context, attrs, 0x1);
}

uint32_t *uipbu(ut_context *, uint32_t *mask)
{
    // Keeps the three bits set_attrs knows: 0x1F becomes 0x7. A null mask is returned as null.
    if (mask)
        *mask &= 0x7;
    return mask;
}

ui_view_class *uipbvc(ut_context *)
{
    return &g_class;
}

}  // extern "C"
