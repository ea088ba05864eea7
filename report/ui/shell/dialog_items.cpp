// Dialog items: the views of a resource window named by decimal numbers, their enabled and
// default states, the change tracking that makes a dialog's confirm group (items 100, 101 and
// 102) follow the user's edits, and the etched frames a box draws around its item groups.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "shell_internal.h"

#include "kolvane_drawing.h"
#include "rem.h"
#include "rem_ui.h"

using namespace shell;

namespace {

// Gives an empty string both when the attributes can't be read and when the view has no name, so
// callers can't tell the two apart.
std::string view_name(ut_context *tk, ui_view *view)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_MASK2;
    attrs.mask2 = UIVA2_NAME;
    if (uivwg(tk, view, &attrs) != 0)
        return {};
    // The text is copied before uivwf releases what the query filled in; the returned string
    // doesn't depend on the attributes.
    std::string name = attrs.name.text ? std::string(attrs.name.text) : std::string();
    uivwf(tk, &attrs);
    return name;
}

// The lock events are the dialog's own: they go to a view's event callback, not its class.
int send_to_callback(ut_context *tk, ui_view *view, ui_event *event)
{
    // A null view, a failed query and a view without a callback all answer 0, which
    // item_set_enabled reads as "not locked".
    ui_view_attrs attrs{};
    attrs.mask = UIVA_CALLBACK;
    if (!view || uivwg(tk, view, &attrs) != 0 || !attrs.callback)
        return 0;
    return attrs.callback(tk, event, attrs.user_data);
}

bool is_class(ut_context *tk, ui_view *view, ui_view_class *cls)
{
    return view && cls && uivwgc(tk, view) == cls;
}

// One change-tracking record per tracked view, chained in front of its own callback.
struct change_tracking {
    ui_event_callback previous;
    void *previous_data;
    ui_view *view;      // the dialog's own record; null for the records of its items
    // The initialisers in dlg_track_item_changes are positional and follow this order, b before a
    // before c; reordering these fields would silently swap the buttons.
    ui_view *b, *a, *c;
    // Each record has its own copy of the lock; change_event passes a change on to the three
    // buttons so that their copies agree.
    int32_t locked;
    // The dialog's own record, from its items' records: a control may put its handler in front
    // of the dialog's (a tab control in front of its parent's), and untracking finds it so.
    change_tracking *dialog;
};

change_tracking *chain(ut_context *tk, ui_view *view, change_tracking record);

// The confirm group follows an edit: A (101) enabled and default, C (100) not default, B (102)
// enabled.
void value_changed(ut_context *tk, change_tracking *t)
{
    // A is enabled before it becomes the default, and C gives the default up only when there is an
    // A to take it.
    if (t->a) {
        if (!item_is_enabled(tk, t->a))
            item_set_enabled(tk, t->a, 1);
        item_set_default(tk, t->a, 1);
        if (t->c)
            item_set_default(tk, t->c, 0);
    }
    if (t->b && !item_is_enabled(tk, t->b))
        item_set_enabled(tk, t->b, 1);
}

// Runs in front of the view's former callback: it reacts to focus, edit and lock events, then
// hands the event on and returns the former callback's result. Only the lock query 33026 is
// answered here and goes no further.
int change_event(ut_context *tk, ui_event *event, void *data)
{
    auto *t = static_cast<change_tracking *>(data);
    const uintptr_t code = event->word[0];
    auto *target = reinterpret_cast<ui_view *>(event->word[1]);
    ui_view_class *button = uipbvc(tk);
    // A push button with the focus becomes the default, so A and C give it up. When the focus
    // leaves, the default returns to A if it is enabled, otherwise to C. Leaving B with A enabled,
    // for instance, clears B and sets A.
    if (code == UIEV_FOCUS_PATH_IN && is_class(tk, target, button)) {
        item_set_default(tk, target, 1);
        for (ui_view *other : {t->a, t->c})
            if (other && other != target && item_is_enabled(tk, other))
                item_set_default(tk, other, 0);
    } else if (code == UIEV_FOCUS_PATH_OUT && is_class(tk, target, button)) {
        item_set_default(tk, target, 0);
        if (t->a && item_is_enabled(tk, t->a))
            item_set_default(tk, t->a, 1);
        else if (t->c && item_is_enabled(tk, t->c))
            item_set_default(tk, t->c, 1);
    } else if ((code >= 4111 && code <= 4114) || (code >= 4198 && code <= 4206)) {
        value_changed(tk, t);
    } else if (code == 33024 || code == 33025) {
        const int32_t lock = code == 33024 ? 1 : 0;
        // The new state is stored before it is passed on, which ends the recursion. A lock sent to
        // the dialog goes to A, whose record sends it to C and B; when C sends it back to A, A is
        // already locked and does nothing.
        if (t->locked != lock) {
            t->locked = lock;
            for (ui_view *v : {t->a, t->c, t->b})
                if (v && v != target) {
                    // Each button gets its own copy naming itself as the target, so the caller's
                    // event still names the original view when it reaches the previous callback.
                    ui_event pass = *event;
                    pass.word[1] = reinterpret_cast<uintptr_t>(v);
                    send_to_callback(tk, v, &pass);
                }
        }
    } else if (code == 33026) {
        event->word[2] = static_cast<uintptr_t>(t->locked);
        return t->locked;
    }
    int result = t->previous ? t->previous(tk, event, t->previous_data) : 0;
    // The record goes last because the call above still reads the previous callback and its data
    // from it.
    if (code == UIEV_DESTROY)
        uiapcfr(tk, t);
    return result;
}

// Puts change_event in front of the view's callback and returns the new record, or null on failure
// with the view's callback unchanged. The former callback and data overwrite whatever the caller
// put in those two fields.
change_tracking *chain(ut_context *tk, ui_view *view, change_tracking record)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_CALLBACK;
    if (uivwg(tk, view, &attrs) != 0)
        return nullptr;
    // A view already tracked keeps its record, including the buttons it was first given; the
    // record passed in is ignored. Without this test the handler would call itself through a
    // second record and handle each edit twice.
    if (attrs.callback == change_event)
        return static_cast<change_tracking *>(attrs.user_data);
    auto *t = static_cast<change_tracking *>(uiapcal(tk, sizeof(change_tracking)));
    if (!t)
        return nullptr;
    record.previous = attrs.callback;
    record.previous_data = attrs.user_data;
    *t = record;
    ui_view_attrs set{};
    set.mask = UIVA_CALLBACK;
    set.callback = change_event;
    set.user_data = t;
    // The view never took the record, so no destroy event would come to free it.
    if (uivws(tk, view, &set) != 0) {
        uiapcfr(tk, t);
        return nullptr;
    }
    return t;
}

// Walks the whole subtree, chaining a copy of the given record onto each view of the listed
// classes. Containers get no record but are still descended into.
void track_descendants(ut_context *tk, ui_view *view, const change_tracking &items)
{
    ui_view_class *tracked[] = {uifivc(tk), uitevc(tk), uicbvc(tk), uirdvc(tk), uitlvc(tk), uiplvc(tk), uipbvc(tk)};
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child)) {
        ui_view_class *cls = uivwgc(tk, child);
        bool is_item = false;
        for (ui_view_class *t : tracked)
            is_item = is_item || cls == t;
        if (is_item)
            chain(tk, child, items);
        ui_view_attrs focus{};
        focus.mask = UIVA_FOCUSABLE | UIVA_TAB_STOP;
        // This also takes focus and tab stop away from views of other classes, so that the
        // keyboard reaches only the tracked kinds.
        focus.focusable = focus.tab_stop = is_item ? 1 : 0;
        uivws(tk, child, &focus);
        track_descendants(tk, child, items);
    }
}

// The frames of a box: its resource names the groups as runs of four item names (the top,
// bottom, left and right item of each group), and every paint of the box draws an etched
// frame around each group before the box's own callback runs.
struct group_frames {
    ui_event_callback previous;
    void *previous_data;
    ui_view *box;
    std::vector<std::string> names;
};

int group_frames_event(ut_context *tk, ui_event *event, void *data);

struct item_box {
    int16_t x, y, width, height;
};

// False, with the output untouched, when the box has no item of that name or its geometry can't be
// read.
bool item_box_of(ut_context *tk, ui_view *box, const std::string &name, item_box *out)
{
    const ui_string text{const_cast<char *>(name.c_str()), -1, 0};
    ui_view *item = uivwfn(tk, box, &text);
    ui_view_attrs attrs{};
    attrs.mask = UIVA_POSITION | UIVA_SIZE;
    if (!item || uivwg(tk, item, &attrs) != 0)
        return false;
    *out = item_box{attrs.x, attrs.y, attrs.width, attrs.height};
    return true;
}

void draw_group_frames(ut_context *tk, const group_frames *g)
{
    // An incomplete last run is ignored: six names make one group. A group with a missing item
    // ends the drawing, so the groups after it get no frame either.
    for (size_t at = 0; at + 4 <= g->names.size(); at += 4) {
        item_box top_item{}, bottom_item{}, left_item{}, right_item{};
        if (!item_box_of(tk, g->box, g->names[at], &top_item) || !item_box_of(tk, g->box, g->names[at + 1], &bottom_item) ||
            !item_box_of(tk, g->box, g->names[at + 2], &left_item) ||
            !item_box_of(tk, g->box, g->names[at + 3], &right_item))
            return;
        // The top edge runs through the middle of the top item, and the other sides stand 5
        // outside their items. A top item at y 20 with height 16 gives top 28; a bottom item at y
        // 100 with height 20 gives bottom 125.
        const int16_t top = static_cast<int16_t>(top_item.y + top_item.height / 2);
        const int16_t bottom = static_cast<int16_t>(bottom_item.y + bottom_item.height + 5);
        const int16_t left = static_cast<int16_t>(left_item.x - 5);
        const int16_t right = static_cast<int16_t>(right_item.x + right_item.width + 5);
        const ui_point shadow[] = {{right, top},
                                   {left, top},
                                   {left, static_cast<int16_t>(bottom - 1)},
                                   {static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1)},
                                   {static_cast<int16_t>(right - 1), static_cast<int16_t>(top + 2)}};
        // The light line follows the grey one a pixel further down and to the right, which gives
        // the etched look. With top 28 and bottom 125, the grey horizontals lie at 28 and 124, the
        // light ones at 29 and 125.
        const ui_point light[] = {{left, bottom},
                                  {right, bottom},
                                  {right, static_cast<int16_t>(top + 1)},
                                  {static_cast<int16_t>(left + 1), static_cast<int16_t>(top + 1)},
                                  {static_cast<int16_t>(left + 1), static_cast<int16_t>(bottom - 2)}};
        uigrsf(tk, uiwsfc(tk, 30000, 30000, 30000));
        uiopln(tk, shadow, 5);
        uigrsf(tk, uiwsfc(tk, 65535, 65535, 65535));
        uiopln(tk, light, 5);
    }
}

// The frames are drawn first, so whatever the former callback paints lies over them.
int group_frames_event(ut_context *tk, ui_event *event, void *data)
{
    auto *g = static_cast<group_frames *>(data);
    const uint32_t code = static_cast<uint32_t>(event->word[0]);
    if (code == UIEV_EXPOSE)
        draw_group_frames(tk, g);
    const int result = g->previous ? g->previous(tk, event, g->previous_data) : 0;
    // Deleted only after the former callback was called through the record. It holds a vector,
    // hence new and delete rather than the toolkit's allocator used for the tracking records.
    if (code == 4098)
        delete g;
    return result;
}

// The group names of a box's resource: one name from each child of its "groups" node.
std::vector<std::string> group_names(ut_context *tk, ui_view *box)
{
    std::vector<std::string> names;
    rem_node *node = remuvgi(tk, box);
    rem_node *groups = node ? remnfd(tk, node, "groups") : nullptr;
    const int16_t count = groups ? remnnc(tk, groups, "") : 0;
    rem_node *child = count > 0 ? remnfd(tk, groups, "@FIRST") : nullptr;
    for (int16_t i = 0; i < count && child; ++i, child = remnfd(tk, child, "@NEXT")) {
        char name[64];
        int32_t length = 0;
        // A name that can't be read stays in the list as an empty entry, so the names after it
        // keep their places in the runs of four.
        if (remnlc(tk, child, "", sizeof name - 1, &length, name) != 0)
            length = 0;
        names.emplace_back(name, static_cast<size_t>(length));
    }
    return names;
}

// Does nothing when the frame handler is already in front, so repeated calls don't stack it. A box
// without group names gets the handler too, and it then draws nothing.
void install_group_frames(ut_context *tk, ui_view *view)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_CALLBACK;
    if (uivwg(tk, view, &attrs) != 0 || attrs.callback == group_frames_event)
        return;
    auto *g = new (std::nothrow) group_frames{attrs.callback, attrs.user_data, view, group_names(tk, view)};
    if (!g)
        return;
    ui_view_attrs set{};
    set.mask = UIVA_CALLBACK;
    set.callback = group_frames_event;
    set.user_data = g;
    if (uivws(tk, view, &set) != 0)
        delete g;
}

}  // namespace

// With `all` zero the walk stops at the first view that isn't a box, and nothing below that view
// is visited; a dialog that isn't itself a box is left alone. Nonzero installs the handler on the
// view and all its descendants.
void dlg_group_radio_buttons(ut_context *tk, ui_view *view, int32_t all)
{
    if (!view)
        return;
    const ui_string box_class{const_cast<char *>("box"), -1, 0};
    ui_view_class *box = uivcfd(tk, &box_class);
    if (!all && (!box || uivwgc(tk, view) != box))
        return;
    install_group_frames(tk, view);
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        dlg_group_radio_buttons(tk, child, all);
}

// A null root counts as not found. A miss is reported to the user here, so callers only need to
// handle the null result.
ui_view *item_find_by_number(run_context *rc, ui_view *root, int32_t number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%d", number);
    const ui_string text{name, -1, 0};
    ui_view *found = root ? uivwfn(toolkit(rc), root, &text) : nullptr;
    if (!found) {
        err_set_pending(rc, 7, 1);
        show_pending(rc);
    }
    return found;
}

// Reads the leading digits of the name: "101" gives 101, while a missing or non-numeric name gives
// 0, the same as an item named 0.
int32_t item_number_of_view(run_context *rc, ui_view *view)
{
    return static_cast<int32_t>(std::atoi(view_name(toolkit(rc), view).c_str()));
}

// The selection is set only once the field has taken the focus, and whichever step fails first is
// the one reported.
void item_field_select_all(run_context *rc, ui_view *field)
{
    ut_context *tk = toolkit(rc);
    int status = uifst(tk, field);
    ui_field_attrs attrs{};
    attrs.mask = 0x40;
    attrs.fselect = 0;
    attrs.lselect = -1;
    if (status == 0)
        status = uifis(tk, field, &attrs);
    if (status != 0)
        toolkit_failed(rc, status);
}

void item_select_tab_page(run_context *rc, ui_view *tab_control, ui_view *view)
{
    // A page is the child of the tab control that holds the view; showing it brings it up.
    ut_context *tk = toolkit(rc);
    // Climbs from the view, which may itself be the page, to the ancestor directly under the tab
    // control. A view outside the tab control changes nothing and raises no error.
    for (ui_view *v = view; v; v = uivwzParent(v))
        if (uivwzParent(v) == tab_control) {
            ui_view_attrs attrs{};
            attrs.mask = UIVA_SHOW_REQUESTED;
            attrs.show_requested = 1;
            if (const int status = uivws(tk, v, &attrs); status != 0)
                toolkit_failed(rc, status);
            return;
        }
}

// The state before any edit: C is the default and B is disabled. value_changed later turns this
// round, with A as default and B enabled.
void item_enable_button_group(ut_context *tk, ui_view *a, ui_view *b, ui_view *c)
{
    if (a) {
        item_set_enabled(tk, a, 1);
        item_set_default(tk, a, 0);
    }
    if (c) {
        item_set_enabled(tk, c, 1);
        item_set_default(tk, c, 1);
    }
    // B comes last because disabling it while it has the focus moves the focus to an enabled
    // sibling, and A and C must be enabled by then to qualify.
    if (b) {
        item_set_enabled(tk, b, 0);
        item_set_default(tk, b, 0);
    }
}

void dlg_track_item_changes(ut_context *tk, ui_view *dialog, ui_view *a, ui_view *b, ui_view *c)
{
    if (!dialog)
        return;
    if (a && c)
        item_enable_button_group(tk, a, b, c);
    // The dialog's record is made first because each item's record stores a pointer to it. The
    // frames come after both, so on a box their handler sits in front of the dialog's record, the
    // case dlg_untrack_item_changes handles through the items.
    change_tracking *own = chain(tk, dialog, change_tracking{nullptr, nullptr, dialog, b, a, c, 0, nullptr});
    track_descendants(tk, dialog, change_tracking{nullptr, nullptr, nullptr, b, a, c, 0, own});
    dlg_group_radio_buttons(tk, dialog, 0);
}

namespace {

// The records of a view and its descendants taken off and freed; `dialogs` gathers the dialog
// records the items' records name, `freed` the dialog records freed at their view's top.
void untrack(ut_context *tk, ui_view *view, std::vector<change_tracking *> &dialogs,
             std::vector<change_tracking *> &freed)
{
    // Only a record at the front of the view's callbacks can be taken off; behind another handler
    // it is skipped, though the children are still visited.
    ui_view_attrs attrs{};
    attrs.mask = UIVA_CALLBACK;
    if (uivwg(tk, view, &attrs) == 0 && attrs.callback == change_event) {
        auto *t = static_cast<change_tracking *>(attrs.user_data);
        ui_view_attrs set{};
        set.mask = UIVA_CALLBACK;
        set.callback = t->previous;
        set.user_data = t->previous_data;
        // Freed only once the former callback is back in place; otherwise the view would go on
        // calling change_event with a freed record.
        if (uivws(tk, view, &set) == 0) {
            if (t->view)
                freed.push_back(t);
            else if (t->dialog && std::find(dialogs.begin(), dialogs.end(), t->dialog) == dialogs.end())
                dialogs.push_back(t->dialog);
            uiapcfr(tk, t);
        }
    }
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        untrack(tk, child, dialogs, freed);
}

}  // namespace

void dlg_untrack_item_changes(ut_context *tk, ui_view *dialog)
{
    if (!dialog)
        return;
    // `freed` is used only to compare addresses, so that no dialog record is freed twice. If the
    // dialog's record was at the front it appears in both lists and is skipped below; if it was
    // behind a handler, it appears once in `dialogs` and is freed there.
    std::vector<change_tracking *> dialogs, freed;
    untrack(tk, dialog, dialogs, freed);
    // A dialog record behind another handler stays in that handler's chain, which the caller
    // lets go of with the views' callbacks before any event comes.
    for (change_tracking *own : dialogs)
        if (std::find(freed.begin(), freed.end(), own) == freed.end())
            uiapcfr(tk, own);
}

// Takes a single item off, leaving its children and the dialog's record as they are. Nothing
// happens if another handler sits in front of the tracker.
void dlg_untrack_item(ut_context *tk, ui_view *item)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_CALLBACK;
    if (!item || uivwg(tk, item, &attrs) != 0 || attrs.callback != change_event)
        return;
    auto *t = static_cast<change_tracking *>(attrs.user_data);
    ui_view_attrs set{};
    set.mask = UIVA_CALLBACK;
    set.callback = t->previous;
    set.user_data = t->previous_data;
    if (uivws(tk, item, &set) == 0)
        uiapcfr(tk, t);
}

void item_set_enabled(ut_context *tk, ui_view *view, int32_t enabled)
{
    if (!view)
        return;
    ui_window *window = uivwzWindow(view);
    // This comes before the lock query, so it happens even for a locked view.
    if (uiseow(tk, window) == view)
        uiserl(tk, view);
    // A tracked view that is locked answers 1 and keeps its present state, whether it was to be
    // enabled or disabled.
    ui_event query{};
    query.word[0] = 33026;
    query.word[1] = reinterpret_cast<uintptr_t>(view);
    if (send_to_callback(tk, view, &query) != 0)
        return;
    if (!enabled) {
        // A disabled button must not remain the one that is the default.
        if (uivwgc(tk, view) == uipbvc(tk))
            item_set_default(tk, view, 0);
        if (uifso(tk, window) == view) {
            // The focus moves on to the next enabled item that takes it, wrapping round.
            ui_view *parent = uivwzParent(view);
            // Goes through the siblings in order, passing over disabled ones, those that take no
            // focus, and radio buttons. If none qualifies, the search comes back to the view and
            // the focus stays put.
            for (ui_view *next = uivwga(tk, view); next != view; next = uivwga(tk, next)) {
                if (!next)
                    next = uivwgz(tk, parent);
                // Needed besides the loop's condition: when the view is the first child, wrapping
                // round lands on it after that condition was tested.
                if (next == view)
                    break;
                ui_view_attrs attrs{};
                attrs.mask = UIVA_FOCUSABLE | UIVA_ENABLED;
                if (uivwg(tk, next, &attrs) == 0 && attrs.enabled && attrs.focusable &&
                    uivwgc(tk, next) != uirdvc(tk)) {
                    uifst(tk, next);
                    break;
                }
            }
        }
    }
    ui_view_attrs attrs{};
    attrs.mask = UIVA_ENABLED;
    attrs.enabled = enabled ? 1 : 0;
    uivws(tk, view, &attrs);
}

// A null view or a failed query counts as disabled.
int32_t item_is_enabled(ut_context *tk, ui_view *view)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_ENABLED;
    return view && uivwg(tk, view, &attrs) == 0 && attrs.enabled ? 1 : 0;
}

// Null and views of other classes are ignored, so callers can pass any item without checking its
// class first.
void item_set_default(ut_context *tk, ui_view *button, int32_t on)
{
    if (!button || uivwgc(tk, button) != uipbvc(tk))
        return;
    ui_pushb_attrs attrs{};
    attrs.mask = 0x2;
    attrs.isdefault = on ? 1 : 0;
    uipbs(tk, button, &attrs);
}

// Replaces the callback outright and, unlike chain, keeps no link to the old one. On a tracked
// view this would cut the tracker off, so it belongs before dlg_track_item_changes.
void item_view_set_event_proc(run_context *rc, ui_view *view, ui_event_callback callback, void *data)
{
    ui_view_attrs attrs{};
    attrs.mask = UIVA_CALLBACK;
    attrs.callback = callback;
    attrs.user_data = data;
    if (const int status = uivws(toolkit(rc), view, &attrs); status != 0)
        toolkit_failed(rc, status);
}
