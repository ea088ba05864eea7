// The data-model objects' dialog windows: "ymbdcs" for a summary column, "ymbdcfp" for a
// formula or placeholder, "ymbdcd" for a database column, "ymbdq" for a query, "ymbdg" for a
// group and "ymbdl" for a data link, each an object window of its object (one per object: asking again raises it). OK and
// Apply read the items into the dialog's fields and run the check, then the apply, of
// column_dialog.cpp, query_dialog.cpp or group_dialog.cpp; a refusal shows its message and
// keeps the window open.
//
// Entry points: dmd_dialog_column, dmd_dialog_query, dmd_dialog_group, dmd_dialog_link,
// dmd_open_object_dialog, dmd_open_select_list, dmd_col_edit_pressed, dmd_column_unit_listener.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "dmd_dialogs.h"

#include "datamodel.h"
#include "definition.h"
#include "dep.h"
#include "definition_store.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "query_description.h"
#include "run_context.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

// Holds null when the run has no toolkit. The dmd_dialog_ functions test for that before they
// build a record, so the code below them uses the result unchecked.
ut_context *toolkit(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

// These numbers identify the buttons inside the window resources, through item_find_by_number and
// item_number_of_view. A resource used with dmd_object_window_open has to number its OK, Apply and
// Cancel items the same way.
enum { ITEM_CANCEL = 103, ITEM_OK = 104, ITEM_APPLY = 105 };

// Hangs on dlg_state::data while the window is open. dmd_col_dialog_closed ends it: it removes the
// listeners, frees unit and then deletes the record, whose destructor frees just the comment
// record.
struct column_dialog {
    defhandle *column = nullptr;
    dme_state *editor = nullptr;
    dmd_column_fields fields;
    // Same order as the "source" list, so a list index is also an index here. Whoever refills the
    // list must replace this vector in the same step, or read_items picks the wrong name.
    std::vector<std::string> sources;
    // Groups the listeners added for this window, so that one removal drops them together. Null
    // when there is no shell to listen to.
    shell_listener_registry *registry = nullptr;
    dmd_unit_ref *unit = nullptr;   // a formula's or placeholder's program unit, for "edit"
    // Parallel to the "product" list in the same way as sources. Stays empty for a database
    // column, and read_items then leaves fields.product alone.
    std::vector<std::string> products;  // the product orders offered
    dmd_comment_record *comment = nullptr;  // the comment page, item 99
    ~column_dialog() { dmd_comment_record_free(comment); }
};

ui_view *named(ut_context *tk, ui_view *root, const char *name) { return dmd_item_named(tk, root, name); }

// A refused OK or Apply: the failure is shown once and the dialog stays open. 0.
int32_t refused(run_context *rc)
{
    // ERR_PENDING_SHOWN marks a message the user has seen already, so an error reported deeper
    // down is not shown twice. The flags are cleared in both cases, or the next operation would
    // take this old failure for its own.
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    return 0;
}

// Copies an item's text and gives the toolkit's string back, so callers have nothing to free. A
// missing item and an empty field both come out as "", which callers cannot tell apart.
std::string field_text(run_context *rc, ui_view *view)
{
    char *text = view ? item_field_get_text(rc, view) : nullptr;
    std::string out = text ? text : "";
    fe_free_string(rc, &text);
    return out;
}

// Refills a list item and then selects an entry. An index outside the texts, such as the -1
// callers pass for "none", makes no selection call. A window without the item is skipped, which
// lets one fill routine serve windows with different items.
void set_list(run_context *rc, ui_view *view, const std::vector<std::string> &texts, int32_t selected)
{
    if (!view)
        return;
    // The pointers borrow from texts, which stays unchanged until the call below has returned.
    std::vector<const char *> pointers;
    for (const std::string &t : texts)
        pointers.push_back(t.c_str());
    item_poplist_set_list(rc, view, pointers.data(), static_cast<int32_t>(pointers.size()));
    if (selected >= 0 && selected < static_cast<int32_t>(texts.size()))
        item_poplist_set_index(rc, view, selected);
}

// For a window that lacks the item the caller's own value comes back, so reading the items keeps
// the field as it was. The result may be negative when the item exists, so callers that index with
// it check the range first.
int32_t list_index(run_context *rc, ui_view *view, int32_t otherwise)
{
    return view ? item_poplist_get_index(rc, view) : otherwise;
}

// Datatype names in list order; a formula or placeholder offers the first three only.
const char *const kDatatypes[] = {"Char", "Date", "Number", "Long", "Long Raw", "Label", "Raw", "Rowid",
                                  "Varchar", "Varchar2", "Reference"};

// The column's stored product order: item ids one blank apart.
std::string product_ids_of(run_context *rc, defhandle *column)
{
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
    std::string ids = c && c->prod_order ? defmem_text(rc, c->prod_order) : std::string();
    // The unlock is paired with a successful lock; a column that could not be locked gives an
    // empty order.
    if (c)
        defmem_unlock(rc, column);
    return ids;
}

// Puts the record's fields into the items and builds the lists on the way. It keeps d->sources and
// d->products in step with what the lists show, because read_items later turns list indexes back
// into names through them.
void fill(run_context *rc, dlg_state *state, column_dialog *d)
{
    ut_context *tk = toolkit(rc);
    const dmd_column_fields &f = d->fields;
    item_field_set_text(rc, named(tk, state->content, "name"), f.name.c_str());
    // The whole table is copied first and then cut to three for a formula or placeholder, leaving
    // Char, Date and Number. Positions do not shift, so f.datatype means the same entry in both
    // lists.
    std::vector<std::string> types(std::begin(kDatatypes), std::end(kDatatypes));
    if (f.variety == DMD_COL_FORMULA || f.variety == DMD_COL_PLACEHOLDER)
        types.resize(3);
    set_list(rc, named(tk, state->content, "datatype"), types, f.datatype);
    item_field_set_text(rc, named(tk, state->content, "width"), f.width.c_str());
    item_field_set_text(rc, named(tk, state->content, "value"), f.value.c_str());
    // The break order, the file the value is read from and, for a computed column of a cross
    // product, the order of the product's groups.
    item_checkbox_set(rc, named(tk, state->content, "use_cb"), f.use_cb ? 1 : 0);
    set_list(rc, named(tk, state->content, "use_pl"), {msg_text(rc, K25_ASCENDING), msg_text(rc, K25_DESCENDING)},
             f.use_pl);
    // The direction matters just when the column orders a break, so the list follows the check box
    // here and again in dmd_col_use_check_changed.
    item_set_enabled(tk, named(tk, state->content, "use_pl"), f.use_cb);
    item_checkbox_set(rc, named(tk, state->content, "read_cb"), f.read_cb ? 1 : 0);
    std::vector<std::string> formats;
    // f.read_pl is a position in whichever list was built, not a message number. Position 0 is
    // message 22070 for a reference column but 22065 for the others, where 22070 sits at position
    // 1.
    for (int32_t m : f.reference ? std::vector<int32_t>{22070, 22071}
                                 : std::vector<int32_t>{22065, 22070, 22061, 22063, 22071, 22072, 22073})
        formats.push_back(msg_text(rc, m));
    set_list(rc, named(tk, state->content, "read_pl"), formats, f.read_pl);
    // A database column has no product order to choose. For the rest, no choices (count 0) means
    // nothing is selected and the item is disabled.
    if (f.variety != DMD_COL_DATABASE) {
        int32_t count = 0, selected = 0;
        const std::string ids = product_ids_of(rc, d->column);
        d->products = dmd_col_product_choices(rc, dme_stored(rc, d->column, "GROUP_ID"), ids.c_str(), &count, &selected);
        set_list(rc, named(tk, state->content, "product"), d->products, count ? selected : -1);
        item_set_enabled(tk, named(tk, state->content, "product"), count > 0);
    }
    // The items from here on are filled for a summary alone.
    if (f.variety != DMD_COL_SUMMARY)
        return;
    std::vector<std::string> functions;
    // The list holds ten entries with gaps in the codes, so f.function is a position and not a
    // code. Position 2 is code 4 (message 10504) and position 7 is code 9 (message 10509), the one
    // dmd_col_enable_items tests for.
    for (int32_t code : {1, 2, 4, 5, 6, 7, 8, 9, 11, 12})
        functions.push_back(msg_text(rc, 10500 + code));
    set_list(rc, named(tk, state->content, "function"), functions, f.function);
    // Sources and levels come from the data model's plan: none while the model is at fault
    // (the levels always hold the report and the page otherwise).
    if (f.reset_choices.empty()) {
        // The cached names are cleared together with the lists; otherwise an index read later
        // could still resolve to a source that is no longer offered.
        d->sources.clear();
        d->fields.reset_choices.clear();
        d->fields.compute_choices.clear();
        for (const char *item : {"source", "reset", "compute"})
            set_list(rc, named(tk, state->content, item), {}, -1);
        return;
    }
    int32_t selected = 0, count = 0, found = 0;
    // When the stored source is not among the choices, found stays 0 and the list is left without
    // a selection instead of showing some other column as the source.
    d->sources = dmd_col_source_choices(rc, d->column, dme_stored(rc, d->column, "SOURCE_ID"), &selected, &count, &found);
    set_list(rc, named(tk, state->content, "source"), d->sources, found ? selected : -1);
    set_list(rc, named(tk, state->content, "reset"), f.reset_choices, f.reset);
    set_list(rc, named(tk, state->content, "compute"), f.compute_choices, f.compute);
}

// The items as the fields of the check and apply.
void read_items(run_context *rc, dlg_state *state, column_dialog *d)
{
    ut_context *tk = toolkit(rc);
    dmd_column_fields &f = d->fields;
    f.name = field_text(rc, named(tk, state->content, "name"));
    f.datatype = list_index(rc, named(tk, state->content, "datatype"), f.datatype);
    f.width = field_text(rc, named(tk, state->content, "width"));
    f.value = field_text(rc, named(tk, state->content, "value"));
    // The pointer test separates "no such item" from "not checked"; without it a missing box would
    // turn the field off.
    if (ui_view *use = named(tk, state->content, "use_cb"))
        f.use_cb = item_checkbox_get(rc, use) == 1;
    // A list with nothing selected may report a negative index. It is raised to 0, the first
    // entry.
    f.use_pl = std::max(list_index(rc, named(tk, state->content, "use_pl"), f.use_pl), 0);
    if (ui_view *read = named(tk, state->content, "read_cb"))
        f.read_cb = item_checkbox_get(rc, read) == 1;
    f.read_pl = std::max(list_index(rc, named(tk, state->content, "read_pl"), f.read_pl), 0);
    // The field takes the text of the chosen order, not its index. With no valid choice the
    // earlier f.product stays, unlike the source below, which becomes empty.
    if (ui_view *product = named(tk, state->content, "product")) {
        const int32_t at = list_index(rc, product, -1);
        if (at >= 0 && at < static_cast<int32_t>(d->products.size()))
            f.product = d->products[static_cast<size_t>(at)];
    }
    if (f.variety != DMD_COL_SUMMARY)
        return;
    f.function = list_index(rc, named(tk, state->content, "function"), f.function);
    const int32_t source = list_index(rc, named(tk, state->content, "source"), -1);
    // An index outside d->sources yields an empty name, so the check and the apply see a summary
    // with no source rather than the one it had before.
    f.source = source >= 0 && source < static_cast<int32_t>(d->sources.size()) ? d->sources[static_cast<size_t>(source)]
                                                                               : std::string();
    f.reset = list_index(rc, named(tk, state->content, "reset"), f.reset);
    f.compute = list_index(rc, named(tk, state->content, "compute"), f.compute);
}

// The column dialog's accept handler, run by both OK and Apply. Returning 1 lets the caller close
// the window or reset its buttons; 0 keeps the window open with what was typed.
int32_t accept(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *d = static_cast<column_dialog *>(state->data);
    read_items(rc, state, d);
    // The call with 1 checks and the call with 0 applies. The || chain stops at the first refusal,
    // so a failed check never reaches the apply. The comment comes last: if it is refused, the
    // column's own changes have already been applied.
    if (!dmd_col_apply(rc, d->column, &d->fields, 1) || !dmd_col_apply(rc, d->column, &d->fields, 0) ||
        !dmd_sheet_comment_apply(rc, state->content, d->comment))
        return refused(rc);
    if (d->editor) {
        // The column is drawn inside its group's box, so that box is refreshed through GROUP_ID
        // before the whole view is asked to redraw.
        dme_repaint_box_of_item(d->editor, dme_stored(rc, d->column, "GROUP_ID"));
        if (d->editor->view)
            uivwad(toolkit(rc), d->editor->view, nullptr);
    }
    return 1;
}

void release(dlg_state *state)
{
    // dmd_object_window_open calls the release handler with null when no dialog state could be
    // made, hence the test.
    if (state)
        dmd_col_dialog_closed(state->rc, state);
}

// Reads the handle afresh from the column each time. Callers do not keep the result for long,
// because the unit may be made, replaced or dropped while the dialog is open.
defhandle *formula_of(run_context *rc, defhandle *column)
{
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
    defhandle *unit = c ? c->formula : nullptr;
    if (c)
        defmem_unlock(rc, column);
    return unit;
}

// Derives which kind of column dialog to open from the stored column. The order of the tests
// matters: source 4 wins over the flag, and the flag wins over a plain non-zero source. So source
// 1 with flag 0x10 is a formula, source 1 without it a summary, and source 0 without it a database
// column.
int32_t variety_of(run_context *rc, defhandle *column)
{
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
    const int32_t variety = c->source == 4 ? DMD_COL_PLACEHOLDER
                          : (c->flags & 0x10) ? DMD_COL_FORMULA
                          : c->source != 0 ? DMD_COL_SUMMARY
                                           : DMD_COL_DATABASE;
    defmem_unlock(rc, column);
    return variety;
}

// Shorthand for the windows that need neither a title message nor a description call. A dialog
// that passes no events handler gets dlg_item_callback, as the data link's does.
dlg_state *open_dialog(run_context *rc, const char *resource, defhandle *object, void *data,
                       dlg_accept_handler_fn accept_fn, dlg_release_handler_fn release_fn,
                       void (*fill_fn)(run_context *, dlg_state *), item_event_fn events = dlg_item_callback)
{
    return dmd_object_window_open(rc, resource, object, data, accept_fn, release_fn, fill_fn, events, 0);
}

// Must run before a record is allocated for the object. Kind 4 and the object are the same pair
// that dmd_object_window_open registers the window under, and that is what makes the lookup find
// it.
bool raised(run_context *rc, defhandle *object)
{
    // One dialog per object: asking again brings the open one to the front.
    if (ui_window *open = shell_find_window(rc, 4, object)) {
        uiwnra(toolkit(rc), open);
        return true;
    }
    return false;
}

// The editor may be absent, or may have no view, when a dialog was opened from elsewhere; then
// there is nothing to redraw.
void repaint(run_context *rc, dme_state *editor)
{
    if (editor && editor->view)
        uivwad(toolkit(rc), editor->view, nullptr);
}

// The name of an object as its dialog shows it.
std::string name_of(run_context *rc, defhandle *object)
{
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, object));
    std::string s = h && h->name ? defmem_text(rc, h->name) : std::string();
    defmem_unlock(rc, object);
    return s;
}

// A rename elsewhere (change mask 1317) reaches the dialog of the object renamed.
shell_listener_registry *follow_renames(run_context *rc, dlg_state *state, int32_t kind, shell_listener_mask_fn fn)
{
    shell_listener_list *listeners = rc->ui_shell ? rc->ui_shell->listeners : nullptr;
    shell_listener_registry *registry = listeners ? shell_listener_registry_create(rc) : nullptr;
    if (registry)
        shell_listeners_add(rc, listeners, registry, fn, state, kind, 1317);
    return registry;
}
// The listeners hold the dialog's state as their data, so this has to come before the record is
// deleted. Null is accepted, which covers a window that failed to open before its registry
// existed.
void stop_following(run_context *rc, shell_listener_registry *registry)
{
    if (registry)
        shell_listeners_remove(rc, rc->ui_shell ? rc->ui_shell->listeners : nullptr, registry);
}

// The broadcast reaches this dialog for renames of other objects of the same kind too, so the
// argument is compared with the dialog's own object. Without that test the field would be
// rewritten on a rename elsewhere, losing what was typed.
void show_name(run_context *rc, dlg_state *state, defhandle *object, void *argument, uint32_t mask)
{
    if (mask == 1317 && argument == object)
        item_field_set_text(rc, named(toolkit(rc), state->content, "name"), name_of(rc, object).c_str());
}

// OK, Apply and Close of the object dialogs: OK closes after an accepted apply, Apply keeps the
// window and resets its buttons, Close closes without applying.
void ok_pressed(run_context *rc, dlg_state *state)
{
    // When the accept handler returns 0 the window stays as it is, so the user can correct the
    // entry and press again.
    if (state->accept_handler(state))
        dlg_detach_item_listeners(rc, state);
}
void apply_pressed(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    // The buttons are reset after an accepted apply and not before, so a refused one still leaves
    // OK and Apply ready to try again.
    if (state->accept_handler(state))
        item_enable_button_group(tk, item_find_by_number(rc, state->content, ITEM_OK),
                                 item_find_by_number(rc, state->content, ITEM_APPLY),
                                 item_find_by_number(rc, state->content, ITEM_CANCEL));
}

// The dialog's Comment button: the object's comment in a window of its own.
bool comment_pressed(run_context *rc, dlg_state *state, const ui_event *event, defhandle *object, dme_state *editor)
{
    if (event->word[0] != UIEV_BUTTON_PRESSED ||
        reinterpret_cast<ui_view *>(event->word[1]) != named(toolkit(rc), state->content, "comment"))
        return false;
    dmd_open_comment_dialog(rc, object, {}, editor ? editor->view : nullptr);
    return true;
}

// The number of the button pressed (OK, Apply or Close), or 0.
int32_t button_of(run_context *rc, const ui_event *event)
{
    // A press without a view has no number to look up. Buttons with other numbers also give 0, so
    // they fall through to the handler's later tests.
    if (event->word[0] != UIEV_BUTTON_PRESSED || !event->word[1])
        return 0;
    const int32_t number = item_number_of_view(rc, reinterpret_cast<ui_view *>(event->word[1]));
    return number == ITEM_OK || number == ITEM_APPLY || number == ITEM_CANCEL ? number : 0;
}

// ---- The query dialog ----------------------------------------------------------------------
struct query_dialog {
    defhandle *query = nullptr;
    dme_state *editor = nullptr;
    dmd_query_fields fields;
    // The statement as last loaded or applied. query_accept compares the item with it to catch a
    // changed text even when no edit event set select_changed.
    std::string opened_select;
    // Set after the window has opened. Until then it is null, and the closing code relies on that
    // when the opening fails.
    shell_listener_registry *registry = nullptr;
    dmd_comment_record *comment = nullptr;
    ~query_dialog() { dmd_comment_record_free(comment); }
};

// Loads the items from the fields read when the record was made. It runs before the events handler
// is attached, so setting the SELECT text here does not mark the statement as changed.
void query_fill(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<query_dialog *>(state->data);
    item_field_set_text(rc, named(tk, state->content, "name"), d->fields.name.c_str());
    item_field_set_text(rc, named(tk, state->content, "max_rows"), d->fields.max_rows.c_str());
    item_field_set_text(rc, named(tk, state->content, "ext_query"), d->fields.ext_query.c_str());
    item_text_set(rc, named(tk, state->content, "select_stmt"), d->fields.select.c_str());
    d->fields.select_view = named(tk, state->content, "select_stmt");
    // The argument is "read-only", the opposite of select_editable. The item is locked when the
    // text comes from an external query.
    dmd_query_select_lock(rc, state, d->fields.select_editable ? 0 : 1);
    dmd_sheet_comment_setup(rc, d->query, d->editor ? d->editor->view : nullptr, state->content, &d->comment);
}

// The query dialog's items: its buttons, the SELECT typed, the external query left.
int query_events(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dlg_state *>(data);
    run_context *rc = state->rc;
    auto *source = reinterpret_cast<ui_view *>(event->word[1]);
    // dmd_query_dialog_closed clears state->data, yet the toolkit may still deliver events to the
    // view. Those go to the general handler, since the code below would follow a null record.
    if (!state->data)
        return dlg_item_callback(tk, event, data);
    // The item name must match the resource's, slash included. The builder, list, comment and OK
    // group presses return 1 here and are not passed on to dlg_item_callback.
    if (event->word[0] == UIEV_BUTTON_PRESSED && source == named(tk, state->content, "tables/columns")) {
        dmd_query_builder_pressed(rc, state);
        return 1;
    }
    if (event->word[0] == UIEV_BUTTON_PRESSED && source == named(tk, state->content, "list")) {
        dmd_query_list_pressed(rc, state);
        return 1;
    }
    if (comment_pressed(rc, state, event, static_cast<query_dialog *>(state->data)->query,
                        static_cast<query_dialog *>(state->data)->editor))
        return 1;
    switch (button_of(rc, event)) {
    case ITEM_OK: dmd_query_ok_pressed(rc, state); return 1;
    case ITEM_APPLY: dmd_query_apply_pressed(rc, state); return 1;
    case ITEM_CANCEL: dmd_query_dismiss_pressed(rc, state); return 1;
    default: break;
    }
    // These two reactions come on top of the general handling: the event still goes to
    // dlg_item_callback below.
    if (event->word[0] == UIEV_TEDIT_CHANGED && source == named(tk, state->content, "select_stmt"))
        dmd_query_select_edited(rc, state);
    else if (event->word[0] == UIEV_FOCUS_OUT && source == named(tk, state->content, "ext_query"))
        dmd_query_ext_left(rc, state);
    return dlg_item_callback(tk, event, data);
}

// Reads the items, then checks and applies the query. dmd_open_select_list also recognises a query
// dialog by this function's address, so the query window has to keep it as its accept handler.
int32_t query_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<query_dialog *>(state->data);
    // The fields are overwritten even if the check then refuses them. The items still show the
    // same text, so the two stay in agreement for the next try.
    d->fields.name = field_text(rc, named(tk, state->content, "name"));
    d->fields.max_rows = field_text(rc, named(tk, state->content, "max_rows"));
    d->fields.ext_query = field_text(rc, named(tk, state->content, "ext_query"));
    char *select = item_text_get(rc, named(tk, state->content, "select_stmt"));
    d->fields.select = select ? select : "";
    fe_free_string(rc, &select);
    // A change noted earlier is kept, even if the text was typed back to what it was. Otherwise
    // the comparison decides: "select a" against an opened "select a" leaves the flag false.
    d->fields.select_changed = d->fields.select_changed || d->fields.select != d->opened_select;
    // As for a column, 1 checks and 0 applies, and a failed check skips the apply.
    if (!dmd_query_apply(rc, d->query, &d->fields, d->editor, 1) || !dmd_query_apply(rc, d->query, &d->fields, d->editor, 0)) {
        if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        rc->pending_flags = 0;
        return 0;
    }
    // The baseline moves as soon as the query itself is applied, ahead of the comment. If the
    // comment is then refused, the next OK does not treat the same statement as changed again.
    d->opened_select = d->fields.select;
    d->fields.select_changed = false;
    if (!dmd_sheet_comment_apply(rc, state->content, d->comment))
        return refused(rc);
    repaint(rc, d->editor);
    return 1;
}

// Tolerates the null state that dmd_object_window_open passes when it could not make one.
void query_release(dlg_state *state)
{
    if (state)
        dmd_query_dialog_closed(state->rc, state);
}

// ---- The group dialog ----------------------------------------------------------------------
struct group_dialog {
    defhandle *group = nullptr;
    dme_state *editor = nullptr;
    dmd_group_fields fields;
    shell_listener_registry *registry = nullptr;
    dmd_comment_record *comment = nullptr;
    ~group_dialog() { dmd_comment_record_free(comment); }
};

void group_fill(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<group_dialog *>(state->data);
    item_field_set_text(rc, named(tk, state->content, "name"), d->fields.name.c_str());
    // A negative choice stands for no filter selected, so the list is left as the resource made
    // it.
    if (d->fields.choice >= 0)
        item_poplist_set_index(rc, named(tk, state->content, "filter"), d->fields.choice);
    item_field_set_text(rc, named(tk, state->content, "first"), d->fields.first.c_str());
    item_field_set_text(rc, named(tk, state->content, "last"), d->fields.last.c_str());
    // Comes after both counts are set, because it empties the one that does not belong to the
    // choice. With choice 1 and counts "10" and "5", "10" stays and "last" ends up blank and
    // disabled.
    dmd_group_filter_show(tk, state, d->fields.choice);
    dmd_sheet_comment_setup(rc, d->group, d->editor ? d->editor->view : nullptr, state->content, &d->comment);
}

int group_events(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dlg_state *>(data);
    run_context *rc = state->rc;
    if (!state->data)
        return dlg_item_callback(tk, event, data);
    if (comment_pressed(rc, state, event, static_cast<group_dialog *>(state->data)->group,
                        static_cast<group_dialog *>(state->data)->editor))
        return 1;
    switch (button_of(rc, event)) {
    case ITEM_OK: dmd_group_ok_pressed(rc, state); return 1;
    case ITEM_APPLY: dmd_group_apply_pressed(rc, state); return 1;
    case ITEM_CANCEL: dmd_group_dismiss_pressed(rc, state); return 1;
    default: break;
    }
    // The list is read again for the new position, since the event itself is used here only to
    // tell which item changed. The general handler still gets the event afterwards.
    if (event->word[0] == UIEV_POPLIST_VALUE && reinterpret_cast<ui_view *>(event->word[1]) == named(tk, state->content, "filter"))
        dmd_group_filter_chosen(tk, state, list_index(rc, named(tk, state->content, "filter"), 0));
    return dlg_item_callback(tk, event, data);
}

int32_t group_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<group_dialog *>(state->data);
    d->fields.name = field_text(rc, named(tk, state->content, "name"));
    // Without a "filter" item the choice keeps the value already in the record.
    d->fields.choice = list_index(rc, named(tk, state->content, "filter"), d->fields.choice);
    d->fields.first = field_text(rc, named(tk, state->content, "first"));
    d->fields.last = field_text(rc, named(tk, state->content, "last"));
    // Same sequence as the column dialog: check, apply, then the comment, stopping at the first
    // refusal.
    if (!dmd_group_apply(rc, d->group, &d->fields, nullptr, 1) || !dmd_group_apply(rc, d->group, &d->fields, nullptr, 0) ||
        !dmd_sheet_comment_apply(rc, state->content, d->comment))
        return refused(rc);
    repaint(rc, d->editor);
    return 1;
}

void group_release(dlg_state *state)
{
    if (state)
        dmd_group_dialog_closed(state->rc, state);
}

// ---- The data link dialog ------------------------------------------------------------------
struct link_dialog {
    defhandle *link = nullptr;
    dme_state *editor = nullptr;
    dmd_link_fields fields;
    shell_listener_registry *registry = nullptr;
};

// Refreshes the four names while the dialog is open. The link is read into a separate record and
// just the names are copied over, so a clause or condition held in d->fields is not replaced by
// the stored one.
void link_names(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<link_dialog *>(state->data);
    dmd_link_fields now;
    dmd_link_fields_read(rc, d->link, &now);
    d->fields.parent = now.parent;
    d->fields.child = now.child;
    d->fields.parent_column = now.parent_column;
    d->fields.child_column = now.child_column;
    // The names are labels, not fields: a link's ends can be seen in this dialog but not changed.
    item_label_set(rc, named(tk, state->content, "parent"), now.parent.c_str());
    item_label_set(rc, named(tk, state->content, "child"), now.child.c_str());
    item_label_set(rc, named(tk, state->content, "parent_column"), now.parent_column.c_str());
    item_label_set(rc, named(tk, state->content, "child_column"), now.child_column.c_str());
}

void link_fill(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<link_dialog *>(state->data);
    // Unlike the other dialogs, the link's fields are read here and not before the window opens.
    dmd_link_fields_read(rc, d->link, &d->fields);
    std::vector<std::string> clauses, conditions;
    for (int32_t code : {22046, 22047, 22048})
        clauses.push_back(msg_text(rc, code));
    // The stored condition is a position in this list. The message numbers skip 22014 and 22016,
    // so position 6 is 22015 and position 7 is 22017.
    for (int32_t code : {22008, 22009, 22010, 22011, 22012, 22013, 22015, 22017})
        conditions.push_back(msg_text(rc, code));
    set_list(rc, named(tk, state->content, "sql_clause_pl"), clauses, d->fields.clause);
    set_list(rc, named(tk, state->content, "condition"), conditions, d->fields.condition);
    link_names(rc, state);
}

// A group, column, query or link changed: the names the dialog shows follow.
void link_changed(run_context *rc, void *data, int32_t, void *)
{
    dmd_link_names_refresh(rc, static_cast<dlg_state *>(data));
}

int32_t link_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<link_dialog *>(state->data);
    // Clause and condition are the only values the user can set here. The names go along in
    // d->fields as last refreshed.
    d->fields.clause = list_index(rc, named(tk, state->content, "sql_clause_pl"), d->fields.clause);
    d->fields.condition = list_index(rc, named(tk, state->content, "condition"), d->fields.condition);
    // A link has one call that either applies or refuses, with no separate checking pass.
    if (!dmd_link_apply(rc, d->link, &d->fields)) {
        if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        rc->pending_flags = 0;
        return 0;
    }
    repaint(rc, d->editor);
    return 1;
}

void link_release(dlg_state *state)
{
    if (!state)
        return;
    auto *d = static_cast<link_dialog *>(state->data);
    // The listeners carry state as their data, so they are removed before the record goes. A
    // window that failed to open has no registry yet and skips this.
    if (d && d->registry)
        shell_listeners_remove(state->rc, state->rc->ui_shell ? state->rc->ui_shell->listeners : nullptr, d->registry);
    delete d;
}

// ---- The column dialog ---------------------------------------------------------------------
}  // namespace

// Fills a column window in an order that matters. The values go in first, because the enabling
// steps read items back: dmd_col_enable_items reads "function" and dmd_property_sheet_page reads
// "read_cb".
void dmd_column_fill(run_context *rc, dlg_state *state)
{
    auto *d = static_cast<column_dialog *>(state->data);
    fill(rc, state, d);
    dmd_sheet_comment_setup(rc, d->column, d->editor ? d->editor->view : nullptr, state->content, &d->comment);
    dmd_col_initial_enable(rc, state, d->column);
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, d->column));
    // Takes the type code stored in the column, not a position in the "datatype" list.
    // dmd_property_sheet_page expects a code; handlers that start from the list convert it with
    // dmd_datatype_code. A column that cannot be locked counts as 0.
    const int32_t type = c ? c->data_type : 0;
    if (c)
        defmem_unlock(rc, d->column);
    dmd_property_sheet_page(rc, state, type);
}

namespace {

int column_events(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dlg_state *>(data);
    run_context *rc = state->rc;
    // Once dmd_col_dialog_closed has cleared the record, late events get the general handling
    // only.
    if (!state->data)
        return dlg_item_callback(tk, event, data);
    if (comment_pressed(rc, state, event, static_cast<column_dialog *>(state->data)->column,
                        static_cast<column_dialog *>(state->data)->editor))
        return 1;
    switch (button_of(rc, event)) {
    case ITEM_OK: dmd_column_ok(rc, state); return 1;
    case ITEM_APPLY: dmd_column_apply_button(rc, state); return 1;
    case ITEM_CANCEL: dmd_column_dismiss(rc, state); return 1;
    default: break;
    }
    auto *source = reinterpret_cast<ui_view *>(event->word[1]);
    // The chain looks up the item just for the event kind at hand. Apart from "edit", the matched
    // events also go on to dlg_item_callback.
    if (event->word[0] == UIEV_POPLIST_VALUE && source == named(tk, state->content, "function"))
        dmd_col_function_changed(rc, state);
    else if (event->word[0] == UIEV_POPLIST_VALUE && source == named(tk, state->content, "source"))
        dmd_column_source_changed(rc, state);
    else if (event->word[0] == UIEV_CHECKBOX_CHANGED && source == named(tk, state->content, "use_cb"))
        dmd_col_use_check_changed(rc, state);
    else if ((event->word[0] == UIEV_POPLIST_VALUE && source == named(tk, state->content, "datatype")) ||
             (event->word[0] == UIEV_FIELD_CHANGED && source == named(tk, state->content, "width")))
        dmd_col_datatype_changed(rc, state);
    else if (event->word[0] == UIEV_CHECKBOX_CHANGED && source == named(tk, state->content, "read_cb"))
        dmd_property_sheet_page(rc, state, dmd_datatype_code(list_index(rc, named(tk, state->content, "datatype"), 0)));
    else if (event->word[0] == UIEV_BUTTON_PRESSED && source && source == named(tk, state->content, "edit")) {
        dmd_col_edit_pressed(rc, state);
        return 1;
    }
    return dlg_item_callback(tk, event, data);
}

}  // namespace

// The object's dialog in the resource window, with its record and handlers; none when the
// object's dialog is open already (it is raised) or the window cannot be made (pending).
dlg_state *dmd_object_window_open(run_context *rc, const char *resource, defhandle *object, void *data,
                                  dlg_accept_handler_fn accept_fn, dlg_release_handler_fn release_fn,
                                  void (*fill_fn)(run_context *, dlg_state *), item_event_fn events,
                                  int32_t title_message, shell_user_call_fn describe)
{
    // Takes over data. From the moment it hangs on state, a failed opening gives it to release_fn,
    // which deletes it, so a caller that gets null back must not delete or use its record again.
    ut_context *tk = toolkit(rc);
    dlg_state *state = dlg_state_create(rc);
    if (!state) {
        release_fn(nullptr);
        return nullptr;
    }
    // Set before the window is loaded, so the failure path below can release the record through
    // the state.
    state->data = data;
    state->window = shell_load_resource_window(rc, resource);
    state->content = state->window ? uiwnzContentView(state->window) : nullptr;
    if (!state->content) {
        // The window may have loaded without a content view; it is destroyed in that case. The
        // record is released before the state that points to it is freed.
        if (state->window)
            uiwnd(tk, state->window);
        release_fn(state);
        rmem_free(rc, state);
        // A more precise error already raised by the load is kept; the general resource error is
        // set only when there is none.
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, ERR_KIND_RESOURCE, 1);
        return nullptr;
    }
    state->accept_handler = accept_fn;
    state->release_handler = release_fn;
    state->ok_item = ITEM_OK;
    state->apply_item = ITEM_APPLY;
    state->cancel_item = ITEM_CANCEL;
    // Filling comes before the callback and the change tracking are attached. The opening values
    // therefore neither reach the events handler nor count as edits that would affect OK and
    // Apply.
    fill_fn(rc, state);
    item_view_set_callback(rc, state->content, events, state);
    dlg_track_item_changes(tk, state->content, item_find_by_number(rc, state->content, ITEM_OK),
                           item_find_by_number(rc, state->content, ITEM_APPLY),
                           item_find_by_number(rc, state->content, ITEM_CANCEL));
    uivwmt(tk, state->content);
    // The first focus goes to the name. Windows without such an item, as a link's may be, fall
    // back to the item called "0", and with neither the focus is left alone.
    if (ui_view *name = named(tk, state->content, "name"))
        uiezFocusView(tk, name);
    else if (ui_view *first = named(tk, state->content, "0"))
        uiezFocusView(tk, first);
    // Kind 4 and the object are the key by which shell_find_window later finds this window. The
    // state is handed over twice, for the close call and for the description call. A non-zero
    // result means the window is not running, so window, record and state are taken down here.
    if (shell_run_dialog(rc, state->window, 4, nullptr, object, title_message, dlg_detach_item_listeners, state,
                         describe, state) != 0) {
        uiwnd(tk, state->window);
        release_fn(state);
        rmem_free(rc, state);
        return nullptr;
    }
    return state;
}

namespace {

// The shell's description call of a column dialog's window: the description record (a), and
// copies of the name (b) and the datatype's name (c), each when asked for.
void column_window_described(run_context *rc, void *state, intptr_t a, intptr_t b, intptr_t c)
{
    auto *s = static_cast<dlg_state *>(state);
    // A null record means the dialog has closed; the shell's outputs are then left as they were.
    if (!s || !s->data)
        return;
    auto *record = reinterpret_cast<dmd_column_description *>(a);
    // When the typed values do not make a complete description, the name and datatype copies are
    // not made either. Without a record asked for, this test is skipped and the copies are made
    // from the items as they stand.
    if (record && dmd_col_describe_pending(rc, s, 0, record) != 0)
        return;
    dmd_column_describe(rc, s, record, reinterpret_cast<char **>(b), reinterpret_cast<char **>(c));
}

}  // namespace

dlg_state *dmd_dialog_column(run_context *rc, defhandle *column, dme_state *editor, int32_t variety)
{
    // Indexed by variety, so the order must agree with the DMD_COL_ values. Varieties 1 and 2, the
    // formula and the placeholder, share a window; the range test below keeps the index within the
    // table.
    static const char *const windows[] = {"ymbdcs", "ymbdcfp", "ymbdcfp", "ymbdcd"};
    if (!column || variety < 0 || variety > 3 || !toolkit(rc) || raised(rc, column))
        return nullptr;
    // A failed allocation gives null without raising an error of its own. After a successful one,
    // the record belongs to dmd_object_window_open and what follows.
    auto *d = new (std::nothrow) column_dialog;
    if (!d)
        return nullptr;
    d->column = column;
    d->editor = editor;
    // Loads the fields, including variety, before the window exists. dmd_column_fill and the
    // enabling code decide by them.
    dmd_column_dialog_open(rc, column, variety, &d->fields);
    // "edit" gives the column's program unit to the program-unit editor.
    if ((d->unit = dmd_alloc_unit_ref(rc))) {
        d->unit->owner = column;
        d->unit->kind = DEFPU_COLUMN_FORMULA;
        // Null for a column that has no unit yet. The listener and dmd_col_edit_pressed read it
        // again later, so this value is just the starting point.
        d->unit->unit = formula_of(rc, column);
    }
    dlg_state *state = dmd_object_window_open(rc, windows[variety], column, d, accept, release, dmd_column_fill,
                                              column_events, 0, column_window_described);
    if (state) {
        // Done after the window opened, as the listeners need its state. One registry carries the
        // rename, refresh and unit listeners, so a single stop_following at closing removes them
        // all.
        d->registry = follow_renames(rc, state, DEFK_COLUMN, dmd_column_rename_listener);
        // The choices follow the report's columns, groups and links while the dialog is open.
        if (d->registry && rc->ui_shell->listeners) {
            // dmd_column_refresh acts on a summary only and ignores these calls for other
            // varieties.
            for (int32_t kind : {DEFK_COLUMN, DEFK_GROUP, DEFK_LINK})
                shell_listeners_add_c(rc, rc->ui_shell->listeners, d->registry, dmd_column_refresh, state, kind);
            shell_listeners_add_c(rc, rc->ui_shell->listeners, d->registry, dmd_column_unit_listener, state,
                                  DEFK_PROGRAM_UNIT);
        }
    }
    return state;
}

dlg_state *dmd_dialog_query(run_context *rc, defhandle *query, dme_state *editor)
{
    if (!query || !toolkit(rc) || raised(rc, query))
        return nullptr;
    auto *d = new (std::nothrow) query_dialog;
    if (!d)
        return nullptr;
    d->query = query;
    d->editor = editor;
    dmd_query_dialog_open(rc, query, &d->fields);
    // Taken before anything can be typed, so that the first OK has the loaded statement to compare
    // with.
    d->opened_select = d->fields.select;
    dlg_state *state = open_dialog(rc, "ymbdq", query, d, query_accept, query_release, query_fill, query_events);
    if (state) {
        d->registry = follow_renames(rc, state, DEFK_QUERY, dmd_query_name_follow);
        // Null means no query is left out: the new window counts as a target at once. Closing
        // makes the same call with its own fields to be left out.
        qb_refresh_targets(rc, nullptr);
    }
    return state;
}

dlg_state *dmd_dialog_link(run_context *rc, defhandle *link, dme_state *editor)
{
    if (!link || !toolkit(rc) || raised(rc, link))
        return nullptr;
    auto *d = new (std::nothrow) link_dialog;
    if (!d)
        return nullptr;
    d->link = link;
    d->editor = editor;
    dlg_state *state = open_dialog(rc, "ymbdl", link, d, link_accept, link_release, link_fill);
    shell_listener_list *listeners = rc->ui_shell ? rc->ui_shell->listeners : nullptr;
    if (state && listeners) {
        // The test inside the loop covers a failed registry: the window is usable, but its names
        // then stay as they were at opening.
        d->registry = shell_listener_registry_create(rc);
        for (int32_t kind : {DEFK_GROUP, DEFK_LINK, DEFK_COLUMN, DEFK_QUERY})
            if (d->registry)
                shell_listeners_add_c(rc, listeners, d->registry, link_changed, state, kind);
    }
    return state;
}

void dmd_link_names_refresh(run_context *rc, dlg_state *state)
{
    if (state && state->data)
        link_names(rc, state);
}

// Collects the fields of the query dialogs now open, leaving out the one given; null leaves out
// none. The pointers lead into the dialogs' own records and are good only until the dialog
// concerned closes, so they must not be kept.
std::vector<dmd_query_fields *> dmd_open_select_list(run_context *rc, const dmd_query_fields *except)
{
    std::vector<dmd_query_fields *> out;
    ut_context *tk = toolkit(rc);
    shell_record *shell = rc->ui_shell;
    // Without a shell or a window list the count is 0 and the result is empty.
    const int32_t n = shell && shell->windows ? calpnitems(rc->ca, shell->windows) : 0;
    for (int32_t i = 0; i < n; ++i) {
        auto *record = reinterpret_cast<shell_window_record *>(calpitem(rc->ca, shell->windows, i));
        // Kind 4 covers the other object dialogs too, so this is just a first sieve; the accept
        // handler decides below.
        if (!record || record->kind != 4 || !record->window)
            continue;
        ui_window_attrs attrs{};
        attrs.mask = UIWA_CALLBACK;
        if (uiwng(tk, record->window, &attrs) != 0 || !attrs.user_data)
            continue;
        // Reaches the dialog through the window's user data. Its close_data is the state that
        // dmd_object_window_open handed to shell_run_dialog together with the close call.
        auto *state = static_cast<dlg_state *>(static_cast<shell_window_event_record *>(attrs.user_data)->close_data);
        // The accept handler serves as the type tag. It must be tested before the cast below,
        // because columns, groups and links keep other records in state->data. A null record is a
        // dialog that is already closing.
        if (!state || state->accept_handler != query_accept || !state->data)
            continue;
        dmd_query_fields *fields = &static_cast<query_dialog *>(state->data)->fields;
        if (fields != except)
            out.push_back(fields);
    }
    return out;
}

// Takes "read-only" and sets the opposite attribute: 1 gives editable 0. Without a state or a
// SELECT item it does nothing.
void dmd_query_select_lock(run_context *rc, dlg_state *state, int32_t read_only)
{
    ui_view *select = state ? named(toolkit(rc), state->content, "select_stmt") : nullptr;
    if (!select)
        return;
    ui_tedit_attrs attrs{};
    attrs.mask = 0x8;
    attrs.editable = read_only ? 0 : 1;
    uites(toolkit(rc), select, &attrs);
}

// The state is not used: the builder finds its targets through the open query dialogs, not through
// the one pressed.
int32_t dmd_query_builder_pressed(run_context *rc, dlg_state *)
{
    qb_open_window(rc);
    return 1;
}

// Searches the views below root depth first: each child, then what lies below it, then its next
// sibling. The root itself is not compared. With two items of the same name the first in that
// order is found; null means none, or a null root.
ui_view *dmd_item_named(ut_context *tk, ui_view *root, const char *name)
{
    for (ui_view *child = root ? uivwgz(tk, root) : nullptr; child; child = uivwga(tk, child)) {
        ui_view_attrs attrs{};
        attrs.mask = UIVA_MASK2;
        attrs.mask2 = UIVA2_NAME;
        if (uivwg(tk, child, &attrs) == 0) {
            // The comparison must come before uivwf, which releases the attributes and with them
            // the name's text.
            const bool same = attrs.name.text && std::strcmp(attrs.name.text, name) == 0;
            uivwf(tk, &attrs);
            if (same)
                return child;
        }
        // Also reached when a child's attributes could not be read, so an unreadable child does
        // not hide the items below it.
        if (ui_view *below = dmd_item_named(tk, child, name))
            return below;
    }
    return nullptr;
}

dlg_state *dmd_dialog_group(run_context *rc, defhandle *group, dme_state *editor)
{
    if (!group || !toolkit(rc) || raised(rc, group))
        return nullptr;
    auto *d = new (std::nothrow) group_dialog;
    if (!d)
        return nullptr;
    d->group = group;
    d->editor = editor;
    // Reads the stored filter into the fields; group_fill then puts them into the window.
    dmd_group_filter_open(rc, group, &d->fields);
    dlg_state *state = open_dialog(rc, "ymbdg", group, d, group_accept, group_release, group_fill, group_events);
    if (state)
        d->registry = follow_renames(rc, state, DEFK_GROUP, dmd_group_name_follow);
    return state;
}

// ---- The query dialog's handlers ---------------------------------------------------------------
void dmd_query_ok_pressed(run_context *rc, dlg_state *state) { ok_pressed(rc, state); }
void dmd_query_apply_pressed(run_context *rc, dlg_state *state) { apply_pressed(rc, state); }
// Closes without calling the accept handler, so what was typed is dropped. An earlier Apply stays
// in force.
void dmd_query_dismiss_pressed(run_context *rc, dlg_state *state) { dlg_detach_item_listeners(rc, state); }

void dmd_query_select_edited(run_context *, dlg_state *state)
{
    // Every change counts: the next OK or Apply describes the statement again.
    static_cast<query_dialog *>(state->data)->fields.select_changed = true;
}

// Runs when the external query field loses the focus, and also after a file is picked from the
// list. It loads the named statement into the SELECT item, or unlocks the item when there is none
// to load.
void dmd_query_ext_left(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<query_dialog *>(state->data);
    const std::string reference = field_text(rc, named(tk, state->content, "ext_query"));
    // Leaving the field unchanged must do nothing. Otherwise just passing through it would read
    // the source again and put its text over the SELECT item.
    if (reference == d->fields.ext_query)
        return;
    d->fields.ext_query = reference;
    // Without an external query the statement is typed again; with one, its text stands in the
    // SELECT item, read-only. One that is not found is refused by OK.
    defhandle *source = reference.empty() ? nullptr : deffile_read_external_source(rc, reference.c_str());
    if (source) {
        // The text is copied out before the handle is freed; the loaded handle belongs to this
        // function.
        d->fields.select = defmem_text(rc, source);
        defmem_free(rc, source);
        item_text_set(rc, named(tk, state->content, "select_stmt"), d->fields.select.c_str());
        d->fields.select_changed = true;
    }
    // Drops an error raised by a failed read, since the user is still typing. Left pending, it
    // would be taken for a failure of the next operation.
    rc->pending_flags = 0;
    // An emptied reference and one that cannot be read both unlock the item. The SELECT text shown
    // until then stays in it and can be edited.
    d->fields.select_editable = source == nullptr;
    dmd_query_select_lock(rc, state, source ? 1 : 0);
}

// Offers the current reference as the starting choice. Without a file chooser in the run the
// button does nothing, and a cancelled choice leaves the field as it was.
void dmd_query_list_pressed(run_context *rc, dlg_state *state)
{
    if (!rc->dialogs || !rc->dialogs->choose_file)
        return;
    const std::string initial = field_text(rc, named(toolkit(rc), state->content, "ext_query"));
    char chosen[512] = "";
    if (rc->dialogs->choose_file(rc, 10310, DLG_KIND_SQL, initial.c_str(), chosen, sizeof chosen))
        dmd_query_source_chosen(rc, chosen, 1, state);
}

// Writes the name and then runs the same step as leaving the field. When the focus does leave the
// field later, the reference equals the stored one and nothing is loaded twice.
int32_t dmd_query_source_chosen(run_context *rc, const char *name, int32_t, dlg_state *state)
{
    item_field_set_text(rc, named(toolkit(rc), state->content, "ext_query"), name);
    dmd_query_ext_left(rc, state);
    return 1;
}

// Takes the record down in a fixed order: listeners first, then the builder's targets, then the
// memory. A second call finds state->data null and does nothing.
void dmd_query_dialog_closed(run_context *rc, dlg_state *state)
{
    auto *d = static_cast<query_dialog *>(state->data);
    if (!d)
        return;
    stop_following(rc, d->registry);
    // The builder no longer offers this query as a target.
    qb_refresh_targets(rc, &d->fields);
    delete d;
    // Later events and listener calls test for this null before they touch the record.
    state->data = nullptr;
}

// A rename can arrive when the record is already gone; the test on state->data covers that.
void dmd_query_name_follow(run_context *rc, void *data, int32_t, void *argument, uint32_t mask)
{
    auto *state = static_cast<dlg_state *>(data);
    if (auto *d = static_cast<query_dialog *>(state->data))
        show_name(rc, state, d->query, argument, mask);
}

// ---- The group dialog's handlers ---------------------------------------------------------------
void dmd_group_ok_pressed(run_context *rc, dlg_state *state) { ok_pressed(rc, state); }
void dmd_group_apply_pressed(run_context *rc, dlg_state *state) { apply_pressed(rc, state); }
void dmd_group_dismiss_pressed(run_context *rc, dlg_state *state) { dlg_detach_item_listeners(rc, state); }

// Sets the two count fields by the filter's position. Choice 1 enables "first", 2 enables "last",
// and with 0 or a negative choice both are disabled and emptied.
void dmd_group_filter_show(ut_context *tk, dlg_state *state, int32_t choice)
{
    run_context *rc = state->rc;
    // A count is typed for the first or the last records only; the other field is emptied.
    const char *fields[] = {"first", "last"};
    // The loop runs from 1 so that i compares directly with choice; the name is at i - 1.
    for (int32_t i = 1; i <= 2; ++i) {
        ui_view *field = named(tk, state->content, fields[i - 1]);
        item_set_enabled(tk, field, choice == i);
        if (choice != i)
            item_field_set_text(rc, field, "");
    }
}

void dmd_group_filter_chosen(ut_context *tk, dlg_state *state, int32_t choice)
{
    static_cast<group_dialog *>(state->data)->fields.choice = choice;
    dmd_group_filter_show(tk, state, choice);
}

// Same order as for a query: listeners, record, then the null that guards later calls.
void dmd_group_dialog_closed(run_context *rc, dlg_state *state)
{
    auto *d = static_cast<group_dialog *>(state->data);
    if (!d)
        return;
    stop_following(rc, d->registry);
    delete d;
    state->data = nullptr;
}

void dmd_group_name_follow(run_context *rc, void *data, int32_t, void *argument, uint32_t mask)
{
    auto *state = static_cast<dlg_state *>(data);
    if (auto *d = static_cast<group_dialog *>(state->data))
        show_name(rc, state, d->group, argument, mask);
}

// Gives the name as typed, which may differ from the stored one until an apply. The text is not
// freed here, so the caller has to do that, as field_text does with fe_free_string.
char *dmd_dialog_window_name(run_context *rc, dlg_state *state)
{
    return item_field_get_text(rc, named(toolkit(rc), state->content, "name"));
}

// ---- The column dialog's handlers --------------------------------------------------------------
void dmd_column_ok(run_context *rc, dlg_state *state) { ok_pressed(rc, state); }
void dmd_column_apply_button(run_context *rc, dlg_state *state) { apply_pressed(rc, state); }
void dmd_column_dismiss(run_context *rc, dlg_state *state) { dlg_detach_item_listeners(rc, state); }

// The enabling comes first, as it decides from the function whether "compute" is open. Then the
// datatype and width defaults are worked out again, since they depend on the function as well as
// on the source.
void dmd_col_function_changed(run_context *rc, dlg_state *state)
{
    dmd_col_enable_items(rc, state, DMD_COL_SUMMARY);
    dmd_column_source_changed(rc, state);
}

// Suggests a datatype and width to suit the chosen source and function. With no valid source the
// items stay as they are.
void dmd_column_source_changed(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<column_dialog *>(state->data);
    const int32_t chosen = list_index(rc, named(tk, state->content, "source"), -1);
    if (chosen < 0 || chosen >= static_cast<int32_t>(d->sources.size()))
        return;
    // Both are passed in with their current values and written back afterwards, so whatever
    // dmd_column_source_defaults does not change is shown again as it was.
    int32_t datatype = list_index(rc, named(tk, state->content, "datatype"), 0);
    std::string width = field_text(rc, named(tk, state->content, "width"));
    dmd_column_source_defaults(rc, d->sources[static_cast<size_t>(chosen)].c_str(),
                               list_index(rc, named(tk, state->content, "function"), 0), &datatype, &width);
    item_poplist_set_index(rc, named(tk, state->content, "datatype"), datatype);
    item_field_set_text(rc, named(tk, state->content, "width"), width.c_str());
}

// Rebuilds a summary's lists after a column, group or link changed elsewhere. The current choices
// are read before anything is refilled, because set_list replaces the entries the indexes refer
// to.
void dmd_column_refresh(run_context *rc, void *data, int32_t, void *)
{
    auto *state = static_cast<dlg_state *>(data);
    auto *d = static_cast<column_dialog *>(state->data);
    if (!d || d->fields.variety != DMD_COL_SUMMARY)
        return;
    ut_context *tk = toolkit(rc);
    // The choices shown stay chosen: the source by its name, the levels by their places.
    const int32_t source = list_index(rc, named(tk, state->content, "source"), -1);
    const std::string chosen = source >= 0 && source < static_cast<int32_t>(d->sources.size())
                                   ? d->sources[static_cast<size_t>(source)]
                                   : std::string();
    const int32_t reset = list_index(rc, named(tk, state->content, "reset"), 0);
    const int32_t compute = list_index(rc, named(tk, state->content, "compute"), 0);
    int32_t selected = 0, count = 0, found = 0;
    d->sources = dmd_col_source_choices(rc, d->column, dme_stored(rc, d->column, "SOURCE_ID"), &selected, &count, &found);
    // The source is looked up again by name because its position may move: one at index 3 becomes
    // index 2 when an earlier column is deleted. If it is gone, the list is refilled with no
    // selection call.
    const auto at = std::find(d->sources.begin(), d->sources.end(), chosen);
    set_list(rc, named(tk, state->content, "source"), d->sources,
             at != d->sources.end() ? static_cast<int32_t>(at - d->sources.begin()) : -1);
    // count and selected are required outputs that are not used here: the stored level must not
    // replace the one the user has chosen but not yet applied.
    d->fields.reset_choices = dmd_col_level_choices(rc, d->column, dme_stored(rc, d->column, "RESET_ID"), &count, &selected);
    d->fields.compute_choices =
        dmd_col_level_choices(rc, d->column, dme_stored(rc, d->column, "COMPUTE_ID"), &count, &selected);
    set_list(rc, named(tk, state->content, "reset"), d->fields.reset_choices, reset);
    set_list(rc, named(tk, state->content, "compute"), d->fields.compute_choices, compute);
}

void dmd_col_use_check_changed(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    item_set_enabled(tk, named(tk, state->content, "use_pl"),
                     item_checkbox_get(rc, named(tk, state->content, "use_cb")) == 1);
}

// Ends the column dialog's record. The unit reference is freed here and not by the record's
// destructor, so deleting a column_dialog in another place would leave it behind.
void dmd_col_dialog_closed(run_context *rc, dlg_state *state)
{
    auto *d = static_cast<column_dialog *>(state->data);
    if (!d)
        return;
    stop_following(rc, d->registry);
    dmd_free_record_on_close(rc, d->unit);
    delete d;
    state->data = nullptr;
}

// Builds a description from the items as they stand, applied or not. Returns 0 when it is complete
// and 1 when it is not; in the latter case out may be partly filled and should not be used.
int32_t dmd_col_describe_pending(run_context *rc, dlg_state *state, intptr_t, dmd_column_description *out)
{
    auto *d = state ? static_cast<column_dialog *>(state->data) : nullptr;
    if (!d || !out)
        return 1;
    ut_context *tk = toolkit(rc);
    *out = dmd_column_description{};
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, d->column));
    out->item_id = h ? h->item_id : 0;
    if (h)
        defmem_unlock(rc, d->column);
    out->name = field_text(rc, named(tk, state->content, "name"));
    out->data_type = dmd_datatype_code(list_index(rc, named(tk, state->content, "datatype"), 0));
    const std::string width = field_text(rc, named(tk, state->content, "width"));
    // Codes 4 and 6 may go without a width. Then the parse is skipped and width, precision and
    // scale keep the values of a fresh description; for the other types an empty width is parsed
    // like any other text.
    const bool long_kind = out->data_type == 4 || out->data_type == 6;
    if (!(width.empty() && long_kind) &&
        !dmd_parse_width(rc, width.c_str(), out->data_type, &out->width, &out->precision, &out->scale))
        return 1;
    const int32_t variety = d->fields.variety;
    // A summary and a formula both give 1, a placeholder 4 and a database column 0. The reader of
    // the record cannot tell a summary from a formula by this value alone.
    out->source = variety == DMD_COL_SUMMARY || variety == DMD_COL_FORMULA ? 1 : variety == DMD_COL_PLACEHOLDER ? 4 : 0;
    // An error left pending, even by one of the reads above, makes the description count as
    // failed.
    return (rc->pending_flags & ERR_PENDING_SET) ? 1 : 0;
}

// Each output is optional and is filled only if its pointer is given. The name is a fresh copy
// that the caller has to free.
void dmd_column_describe(run_context *rc, dlg_state *state, dmd_column_description *record, char **name,
                         char **datatype_text)
{
    ut_context *tk = toolkit(rc);
    if (name)
        *name = rmem_strdup(rc, field_text(rc, named(tk, state->content, "name")).c_str());
    ui_view *datatype = named(tk, state->content, "datatype");
    if (record)
        record->data_type = dmd_datatype_code(list_index(rc, datatype, 0));
    if (datatype_text)
        *datatype_text = datatype ? item_poplist_get_text(rc, datatype) : nullptr;
}

// Sets the two file items for a datatype code, not a list position. Code 0 with the box checked
// opens the format, code 4 clears and disables the box but opens the format, and code 2 closes
// both and puts the format back to its first entry. A reference column gets the format with any
// code.
void dmd_property_sheet_page(run_context *rc, dlg_state *state, int32_t code)
{
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<column_dialog *>(state->data);
    if (!d)
        return;
    const bool reference = d->fields.reference;
    // Only characters are read from a file by name; a Long, Raw or Long Raw holds the file's
    // contents itself, so only its format is asked.
    ui_view *read = named(tk, state->content, "read_cb");
    const bool can_read = !reference && (code == 0 || code == 7 || code == 8);
    item_set_enabled(tk, read, can_read);
    // Must come before the box is read below. A check left from the previous datatype would
    // otherwise keep the format enabled.
    if (!can_read && read)
        item_checkbox_set(rc, read, 0);
    ui_view *format = named(tk, state->content, "read_pl");
    const bool checked = read && item_checkbox_get(rc, read) == 1;
    const bool formatted = checked || reference || (code >= 4 && code <= 6);
    item_set_enabled(tk, format, formatted);
    if (!formatted && format)
        item_poplist_set_index(rc, format, 0);
}

// Called for a change of the width as well as of the datatype, because either alters what the unit
// has to return.
void dmd_col_datatype_changed(run_context *rc, dlg_state *state)
{
    ut_context *tk = toolkit(rc);
    auto *d = static_cast<column_dialog *>(state->data);
    if (!d)
        return;
    dmd_property_sheet_page(rc, state, dmd_datatype_code(list_index(rc, named(tk, state->content, "datatype"), 0)));
    // The unit computing the column is compiled again against the new datatype.
    defhandle *unit = formula_of(rc, d->column);
    auto *u = unit ? static_cast<defobj_text *>(defmem_lock(rc, unit)) : nullptr;
    // The field is copied under the lock and used after the unlock. Zero means there is no live
    // unit, and then nothing needs to be invalidated.
    const uintptr_t live = u ? u->live : 0;
    if (u)
        defmem_unlock(rc, unit);
    if (live)
        if (uint32_t e = deppuinvalidate(rc->ca, reinterpret_cast<dep_progunit *>(live), 0, 0)) {
            // Reported here at once, as the event handler has no way to pass a failure on. The
            // flags are then cleared so the next OK is not refused for it.
            err_set_pending(rc, ERR_KIND_COMMON_CODED, e);
            err_report_pending(rc);
            rc->pending_flags = 0;
        }
}

void dmd_col_edit_pressed(run_context *rc, dlg_state *state)
{
    auto *d = state ? static_cast<column_dialog *>(state->data) : nullptr;
    if (!d || !d->unit)
        return;
    // Read again on both sides of the call: before it, so the editor gets the unit the column has
    // now, and after it, because the column may hold a different unit once the editor returns.
    d->unit->unit = formula_of(rc, d->column);
    dmd_open_unit_editor(rc, d->unit);
    d->unit->unit = formula_of(rc, d->column);
}

void dmd_column_unit_listener(run_context *rc, void *data, int32_t, void *)
{
    auto *state = static_cast<dlg_state *>(data);
    auto *d = state ? static_cast<column_dialog *>(state->data) : nullptr;
    // The column's unit as it is now: one made, replaced or dropped elsewhere.
    if (d && d->unit)
        d->unit->unit = formula_of(rc, d->column);
}

void dmd_col_name_follow(run_context *rc, dlg_state *state, defhandle *column)
{
    item_field_set_text(rc, named(toolkit(rc), state->content, "name"), name_of(rc, column).c_str());
}

// Acts only on the rename mask and only for this dialog's column; renames of other columns pass
// through here as well.
void dmd_column_rename_listener(run_context *rc, void *data, int32_t, void *argument, uint32_t mask)
{
    auto *state = static_cast<dlg_state *>(data);
    auto *d = static_cast<column_dialog *>(state->data);
    if (d && mask == 1317 && argument == d->column)
        dmd_col_name_follow(rc, state, d->column);
}

// Sets what can be edited when the window opens, by the stored column. A computed column goes to
// dmd_col_enable_items; the rest of the function treats a database column, where most items are
// closed.
void dmd_col_initial_enable(run_context *rc, dlg_state *state, defhandle *column)
{
    ut_context *tk = toolkit(rc);
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, column));
    // Copied out so that the column is not kept locked while the items are changed.
    const uint16_t source = c->source, flags = c->flags;
    const uint8_t type = c->data_type;
    defmem_unlock(rc, column);
    if (source != 0) {
        dmd_col_enable_items(rc, state, source == 4 ? DMD_COL_PLACEHOLDER : (flags & 0x10) ? DMD_COL_FORMULA : DMD_COL_SUMMARY);
        return;
    }
    // A column not given its kind yet has no unit to edit.
    item_set_enabled(tk, named(tk, state->content, "edit"), 0);
    // A database column's name and datatype are its query's; its width only a Long's to give.
    item_set_enabled(tk, named(tk, state->content, "name"), 0);
    item_set_enabled(tk, named(tk, state->content, "datatype"), 0);
    item_set_enabled(tk, named(tk, state->content, "width"), type == 4 || type == 6);
    // A Long or Long Raw cannot order a break.
    if (type == 4 || type == 6)
        for (const char *item : {"use_cb", "use_pl"})
            item_set_enabled(tk, named(tk, state->content, item), 0);
}

// Also runs when a summary's function changes, so it has to give the right state from any earlier
// one.
void dmd_col_enable_items(run_context *rc, dlg_state *state, int32_t variety)
{
    ut_context *tk = toolkit(rc);
    item_set_enabled(tk, named(tk, state->content, "datatype"), variety == DMD_COL_FORMULA || variety == DMD_COL_PLACEHOLDER);
    if (variety != DMD_COL_SUMMARY) {
        // A formula and a placeholder have a program unit to edit and none of the summary items
        // below.
        item_set_enabled(tk, named(tk, state->content, "edit"), 1);
        return;
    }
    for (const char *item : {"function", "source", "reset"})
        item_set_enabled(tk, named(tk, state->content, item), 1);
    // Only the standard deviation is computed at a level of its own.
    const int32_t function = list_index(rc, named(tk, state->content, "function"), 0);
    // 7 is a position in the "function" list, the entry with code 9, and not a code. Adding or
    // moving entries in fill's list means changing this number too.
    item_set_enabled(tk, named(tk, state->content, "compute"), function == 7);
}

// Opens the dialog that suits what was picked in the data model editor. A column given directly
// wins over the object; otherwise the object's class decides, and an object of another class opens
// nothing.
void dmd_open_object_dialog(dme_state *editor, dme_object *object, defhandle *column)
{
    run_context *rc = editor->rc;
    if (!column && object && object->cls == DME_COLUMN)
        column = static_cast<dme_column_record *>(object->record)->definition;
    if (column)
        dmd_dialog_column(rc, column, editor, variety_of(rc, column));
    else if (object && object->cls == DME_QUERY)
        dmd_dialog_query(rc, static_cast<dme_query_record *>(object->record)->definition, editor);
    else if (object && object->cls == DME_GROUP)
        dmd_dialog_group(rc, static_cast<dme_group_record *>(object->record)->definition, editor);
    else if (object && object->cls == DME_LINK)
        dmd_dialog_link(rc, static_cast<dme_link_record *>(object->record)->definition, editor);
    // Opening a dialog never leaves an error behind.
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    // Cleared whether or not there was something to report, so the editor's next action starts
    // with no error pending.
    rc->pending_flags = 0;
}
