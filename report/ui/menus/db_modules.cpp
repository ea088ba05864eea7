// The database module dialog "ymbwdd": the modules stored in the connected database (or the
// reports of the user's catalogue), a name field and a confirm button labelled with the
// operation (10310 open, 10311 save as, 10312 delete, ...). The dialog hands the typed name
// and its kind to the caller's callback and comes back when the callback asks for another try.
// The module store on the connection opens on first use and stays open until Disconnect.
//
// Entry points: dlg_select_db_module, dlg_select_db_module_open, dlg_db_module_list, dlg_db_module_fill,
// dlg_db_module_accept, dlg_db_delete_module, fe_save_module, doc_module_store,
// doc_close_module_store, doc_delete_from_database.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ca_list.h"
#include "definition.h"
#include "definition_store.h"
#include "dialog_items.h"
#include "ros.h"
#include "runctl.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

// The toolkit calls here take their context from rc->store_context, which is kept untyped and cast
// back here.
ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

bool pending(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) != 0;
}

// Shows a pending error once: ERR_PENDING_SHOWN marks one the user has already seen, so calling
// this at several exits does not repeat the message.
void show_pending(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

// Finds a dialog item by its number, which is spelled out as the view's name, so item 101 is the
// view "101". Gives null when the window has no content view; callers test the result before using
// it.
ui_view *item(dlg_state *state, int32_t n)
{
    // The longest int32_t, -2147483648, takes 12 bytes with its terminator, so 16 is enough.
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(n));
    const ui_string text{name, -1, 0};
    return state->content ? uivwfn(toolkit(state->rc), state->content, &text) : nullptr;
}

using db_dialog = dlg_db_module_data;

// Picks the title that goes with an operation's button text: 10312 on the button gives 10328 as
// the title. An operation outside the three cases uses its own message for both.
int32_t title_message(int32_t operation)
{
    switch (operation) {
    case 10310: return 10326;
    case 10311: return 10327;
    case 10312: return 10328;
    default: return operation;
    }
}

// Has the shape of run_busy_fn, so one function serves as both the before and the after hook; the
// third argument tells them apart (1 sets the busy state, 0 clears it).
int32_t busy(run_context *rc, int32_t, int32_t on)
{
    if (on)
        shell_busy_set(rc);
    else
        shell_busy_clear(rc);
    return 0;
}

// The entry texts of a module list, in list order.
std::vector<std::string> entry_texts(run_context *rc, const dlg_db_module_list_record *list)
{
    std::vector<std::string> texts;
    if (!list)
        return texts;
    // dlg_db_module_list fills either names or rows, so one of these two loops has nothing to do.
    for (int32_t i = 0; list->names && i < calpnitems(rc->ca, list->names); ++i) {
        char *t = fe_decorate_text(rc, reinterpret_cast<const char *>(calpitem(rc->ca, list->names, i)), 1);
        // A null text still adds an empty entry, which keeps the positions here equal to those in
        // the list.
        texts.push_back(t ? t : "");
        rmem_free(rc, t);
    }
    for (void *row : list->rows) {
        const auto *name = static_cast<const char *>(defrow_get_pointer(defdb_catalogue_descriptor(), row, "MODNAME"));
        const int32_t type = int32_t(defrow_get(defdb_catalogue_descriptor(), row, "MODTYPE"));
        char *t = fe_copy_entry_text(rc, name ? name : "", type);
        texts.push_back(t ? t : "");
        rmem_free(rc, t);
    }
    return texts;
}

// Fetches the list on demand, for a dialog that was opened without one. A failed fetch returns
// null and leaves the shown entries alone; its error comes up through show_pending.
void refill(dlg_state *state, db_dialog *d)
{
    run_context *rc = state->rc;
    if (dlg_db_module_list_record *list = dlg_db_module_list(rc, d->mask, d->operation)) {
        dlg_db_module_fill(state, list, d->operation);
        dlg_db_module_list_free(rc, list);
    }
    show_pending(rc);
}

// Handles the list button (100) and the entry list (1). Returning 1 marks the event as dealt with,
// 0 leaves it to others.
int32_t item_handler(int32_t event, dlg_state *state, int32_t number)
{
    auto *d = static_cast<db_dialog *>(state->data);
    run_context *rc = state->rc;
    if (!d)
        return 0;
    if (event == UIEV_BUTTON_PRESSED && number == 100) {
        refill(state, d);
        return 1;
    }
    if ((event == 4203 || event == 4204) && number == 1) {
        ui_view *list = item(state, 1);
        const int32_t index = list ? item_textlist_get_index(rc, list) : -1;
        // An index of -1 means no list or no selected entry, and the name field then keeps its
        // text.
        if (index >= 0) {
            char **texts = nullptr;
            int32_t count = 0;
            item_textlist_get_items(rc, list, &texts, &count);
            if (index < count && item(state, 3))
                item_field_set_text(rc, item(state, 3), texts[index]);
            // The caller owns both the strings and the array that holds them, so each string is
            // freed before the array.
            for (int32_t i = 0; i < count; ++i)
                rmem_free(rc, texts[i]);
            rmem_free(rc, texts);
        }
        // Event 4204 goes on to accept the copied name as if the confirm button had been pressed.
        // When the callback agrees, the dialog is taken down here; otherwise it stays for another
        // try.
        if (event == 4204 && dlg_db_module_accept(state)) {
            dlg_detach_item_listeners(rc, state);
            return 1;
        }
        show_pending(rc);
        return 1;
    }
    return 0;
}

}  // namespace

// Frees whichever half of the list was filled; null is accepted. The rows are released with the
// store held in rc->store, so free a list before doc_close_module_store resets that pointer.
void dlg_db_module_list_free(run_context *rc, dlg_db_module_list_record *list)
{
    if (!list)
        return;
    if (list->names)
        defdb_free_name_list(rc, list->names);
    if (!list->rows.empty())
        defdb_free_module_list(rc, toolkit(rc), static_cast<ros_store *>(rc->store), list->rows);
    delete list;
}

// Returns a list the caller must pass to dlg_db_module_list_free, or null when an error is
// pending. An empty database gives an empty list rather than null, so callers can tell the two
// apart.
dlg_db_module_list_record *dlg_db_module_list(run_context *rc, int32_t mask, int32_t operation)
{
    auto *list = new dlg_db_module_list_record{};
    shell_busy_set(rc);
    if (operation == 10337) {
        int32_t count = 0;
        list->names = defdb_catalogue_list_reports(rc, "%", &count);
    } else if (ros_store *store = doc_module_store(rc)) {
        // Saving, deleting and renaming work on the user's own modules only.
        const bool own = operation == 10311 || operation == 10312 || operation == 10313 || operation == 10331;
        list->rows = defmod_list_by_owner(rc, toolkit(rc), store, uint32_t(mask), own ? 1 : 0);
    }
    // The busy state is cleared before the error check, so that both ways out leave it balanced.
    shell_busy_clear(rc);
    if (pending(rc)) {
        dlg_db_module_list_free(rc, list);
        return nullptr;
    }
    return list;
}

// Replaces the entries of item 1 and selects the one that matches the name already typed. If
// several entries compare equal the last is selected; with no match, selected stays -1.
void dlg_db_module_fill(dlg_state *state, const dlg_db_module_list_record *list, int32_t)
{
    run_context *rc = state->rc;
    ui_view *names = item(state, 1);
    if (!names)
        return;
    // The pointers collected below refer into these strings, so texts must be complete before the
    // loop starts and must outlive the item_textlist_set_items call.
    const std::vector<std::string> texts = entry_texts(rc, list);
    std::vector<const char *> pointers;
    for (const std::string &t : texts)
        pointers.push_back(t.c_str());
    char *typed = item(state, 3) ? item_field_get_text(rc, item(state, 3)) : nullptr;
    int32_t selected = -1;
    for (size_t i = 0; typed && i < texts.size(); ++i)
        if (fe_nls_compare_callback(rc, texts[i].c_str(), typed) == 0)
            selected = int32_t(i);
    fe_free_string(rc, &typed);
    item_textlist_set_items(rc, names, pointers.data(), int32_t(pointers.size()), selected);
    // With the entries in place the list button has nothing left to do. It stays enabled only
    // while the dialog is shown without a list.
    if (ui_view *list_button = item(state, 100))
        item_set_enabled(toolkit(rc), list_button, 0);
}

// Returns 1 when the callback took the name and 0 when the dialog must stay. A refused name
// returns before the window is hidden and leaves run_again alone, whereas a refusal by the
// callback sets run_again so that the loop in dlg_select_db_module shows the window again.
int32_t dlg_db_module_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    auto *d = static_cast<db_dialog *>(state->data);
    ui_view *field = item(state, 3);
    if (!d || !field)
        return 0;
    char *typed = item_field_get_text(rc, field);
    char name[256];
    int32_t mask = 14;
    // Splits the typed text into name and kind. The result is 0 for a usable name, otherwise the
    // number of the message to show.
    const int32_t refused = dlg_db_module_split_name(typed ? typed : "", name, sizeof name, &mask);
    fe_free_string(rc, &typed);
    if (refused) {
        err_report_message(rc, refused, nullptr);
        uiezFocusView(toolkit(rc), field);
        item_field_select_all(rc, field);
        return 0;
    }
    // The window is hidden before the callback runs. A failure to hide it is reported but does not
    // stop the operation.
    if (const int status = uiwnhi(toolkit(rc), state->window); status != 0) {
        err_set_pending(rc, 2, uint32_t(status));
        show_pending(rc);
    }
    // The record points at the local name buffer, so a callback that needs the name after
    // returning must copy it.
    const dlg_name_record record{name, mask};
    if (d->callback && d->callback(rc, &record, 1, d->user_data)) {
        d->result = 1;
        return 1;
    }
    // Asked again: the dialog comes back with the typed text.
    d->run_again = 1;
    uiezFocusView(toolkit(rc), field);
    item_field_select_all(rc, field);
    show_pending(rc);
    return 0;
}

// Builds the dialog and returns its state, or null when there is no connection, no suitable
// database or no window. The state keeps a pointer to data, which must therefore outlive the
// dialog.
dlg_state *dlg_select_db_module_open(run_context *rc, dlg_db_module_data *data, const char *initial)
{
    data->result = 0;
    data->run_again = 1;
    if (!rc->database) {
        dlg_connect(rc);
        uiwssy(toolkit(rc));
        if (!rc->database)
            return nullptr;
    }
    if (!dlg_connection_keeps_modules(rc)) {
        err_report_message(rc, K25_NO_DATABASE_CONNECTION_IS_SUITABLE_FOR, nullptr);
        return nullptr;
    }
    const int32_t operation = data->operation;
    dlg_db_module_list_record *list = nullptr;
    // Preference 0x2000 skips the fetch at opening; the user then gets the entries with the list
    // button.
    if (!(prefs_of_run(rc)->flags & 0x2000))
        list = dlg_db_module_list(rc, data->mask, operation);
    dlg_state *state = dlg_state_create(rc);
    ui_window *window = state ? shell_load_resource_window(rc, "ymbwdd") : nullptr;
    // The list was fetched before the window was loaded, so it has to be released on this path
    // too.
    if (!window) {
        if (state)
            rmem_free(rc, state);
        dlg_db_module_list_free(rc, list);
        show_pending(rc);
        return nullptr;
    }
    state->window = window;
    state->content = uiwnzContentView(window);
    state->item_handler = item_handler;
    state->accept_handler = dlg_db_module_accept;
    state->focus_item = 3;
    state->ok_item = 101;
    state->cancel_item = 102;
    state->data = data;
    const std::string title = msg_text(rc, title_message(operation));
    const std::string label = std::string(msg_text(rc, operation)).substr(0, 128);
    if (ui_view *v = item(state, 0))
        item_label_set(rc, v, title.c_str());
    if (ui_view *v = item(state, 101))
        item_pushbutton_set(rc, v, label.c_str());
    if (ui_view *v = item(state, 2))
        item_label_set(rc, v, (label + ":").c_str());
    // The initial name goes in before the fill below, because the fill reads the field to choose
    // the selected entry.
    if (initial && item(state, 3))
        item_field_set_text(rc, item(state, 3), initial);
    if (list) {
        dlg_db_module_fill(state, list, operation);
        dlg_db_module_list_free(rc, list);
    }
    ut_context *tk = toolkit(rc);
    item_view_set_callback(rc, state->content, dlg_item_callback, state);
    uivwmt(tk, state->content);
    if (shell_open_window(rc, window, 13, nullptr, nullptr, title_message(operation), dlg_detach_item_listeners,
                          state, nullptr, nullptr) != 0) {
        show_pending(rc);
        return nullptr;
    }
    dlg_track_item_changes(tk, state->content, item(state, 101), nullptr, item(state, 102));
    return state;
}

// Runs the dialog until it is answered, and returns 1 only if the callback accepted a name. Both d
// and the state it is attached to belong to this call.
int32_t dlg_select_db_module(run_context *rc, int32_t operation, int32_t mask, dlg_db_module_callback callback,
                             void *user_data, const char *initial)
{
    dlg_db_module_data d{operation, callback, user_data, mask, 0, 1};
    dlg_state *state = dlg_select_db_module_open(rc, &d, initial);
    if (!state)
        return 0;
    ut_context *tk = toolkit(rc);
    ui_window *window = state->window;
    // The window is looked up by number on each round because a handler may have closed it during
    // the run. run_again is cleared first, so another round needs a fresh refusal from
    // dlg_db_module_accept.
    while (d.run_again && shell_find_window_by_number(rc, 13) == window) {
        d.run_again = 0;
        uiwnsh(tk, window);
        // A run ending with 0 or 9 is not treated as an error.
        if (const int run = uiwnru(tk, window); run != 0 && run != 9) {
            if (!pending(rc))
                err_set_pending(rc, 2, uint32_t(run));
            caxerclear(rc->ca);
            show_pending(rc);
            break;
        }
    }
    // A run that ended without OK or Cancel (nobody to answer) takes the window with it.
    if (shell_find_window_by_number(rc, 13) == window)
        dlg_detach_item_listeners(rc, state);
    return d.result;
}

// The delete dialog's callback. It returns 1 even when the deletion fails, so the dialog closes
// and the error is shown instead of a new prompt.
int32_t dlg_db_delete_module(run_context *rc, const dlg_name_record *record, int32_t, void *)
{
    if (!record || !record->name)
        return 1;
    if (!doc_module_store(rc)) {
        show_pending(rc);
        return 1;
    }
    int32_t type = record->mask;
    uint32_t modid = 0;
    const int32_t deleted = fe_delete_module_from_db(rc, record->name, &type, busy, busy, &modid);
    if (deleted && type != 4 && rc->ui_shell) {
        // The open copies of a deleted report are modules never saved from now on.
        for (int32_t i = 0; i < calpnitems(rc->ca, rc->ui_shell->documents); ++i) {
            auto *doc = reinterpret_cast<shell_document_record *>(calpitem(rc->ca, rc->ui_shell->documents, i));
            // The module is locked just long enough to compare its id and is unlocked before
            // defmod_forget_db_source gets the handle.
            auto *m = doc->module ? static_cast<defobj_module *>(defmem_lock(rc, doc->module)) : nullptr;
            const bool same = m && m->modid == modid;
            if (m)
                defmem_unlock(rc, doc->module);
            if (same)
                defmod_forget_db_source(rc, doc->module);
        }
    }
    show_pending(rc);
    return 1;
}

// Saves the current module and returns 1 on success. The early returns come before the before
// hook, so the two hooks run as a pair or not at all.
int32_t fe_save_module(run_context *rc, const dlg_name_record *record, run_busy_fn before, run_busy_fn after)
{
    if (!rc->current_module || !record || !record->name)
        return 0;
    // Mask 2 selects store kind 2, which needs no module store; another mask, such as 4, falls
    // back to kind 1 and the database.
    const int32_t store_kind = record->mask == 2 ? 2 : 1;
    if (store_kind == 1 && !doc_module_store(rc))
        return 0;
    if (before)
        before(rc, 0, 1);
    const int32_t saved = defmod_save(rc, rc->current_module, store_kind, record->name);
    if (after)
        after(rc, 0, 0);
    return saved ? 1 : 0;
}

// Returns the store already on the connection, or opens one with the connect string. On failure
// the user has been told and rc->store is still null, so a later call tries again.
ros_store *doc_module_store(run_context *rc)
{
    if (rc->store)
        return static_cast<ros_store *>(rc->store);
    if (!rc->database || !rc->connect_string) {
        err_report_message(rc, K25_NO_DATABASE_CONNECTION_IS_SUITABLE_FOR, nullptr);
        return nullptr;
    }
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_LOGON;
    o.flags = rosBE_DATABASE;
    o.logon = rc->connect_string;
    o.password = "";
    ros_store *store = rosopn(toolkit(rc), &o);
    if (!store) {
        err_report_message(rc, K25_NO_DATABASE_CONNECTION_IS_SUITABLE_FOR, nullptr);
        return nullptr;
    }
    rc->store = store;
    rc->store_lookup = defdb_store_lookup;
    // Marks the store as opened here, which is what allows doc_close_module_store to close it.
    if (rc->ui_shell)
        rc->ui_shell->own_store = 1;
    return store;
}

// Does nothing for a store not marked own_store, which belongs to someone else. The cursors are
// closed before the store they were opened on.
void doc_close_module_store(run_context *rc)
{
    if (!rc->ui_shell || !rc->ui_shell->own_store || !rc->store)
        return;
    for (ca_list *&cursors : rc->store_cursors)
        cursors = defdb_close_cursors(rc, cursors);
    roscls(toolkit(rc), static_cast<ros_store *>(rc->store));
    rc->store = nullptr;
    rc->store_lookup = nullptr;
    rc->ui_shell->own_store = 0;
}

// Starts the delete dialog with the kinds set in the preferences and, when it came from the
// database, the current module's name.
void doc_delete_from_database(run_context *rc)
{
    const uint32_t flags = prefs_of_run(rc)->flags;
    int32_t location = 0;
    // Builds the kind mask from the preference bits: flags 0x240 give 1 | 4 = 5, and none of the
    // three bits gives 1.
    int32_t mask = (flags & 0x200) ? 1 : 0;
    mask |= (flags & 0x20) ? 2 : 0;
    mask |= (flags & 0x40) ? 4 : 0;
    if (!mask)
        mask = 1;
    // With preference 0x800 the user may change the mask first; backing out ends the command.
    if ((flags & 0x800) && !dlg_choose_module_location(rc, &location, &mask, 10312))
        return;
    std::string name;
    if (rc->current_module) {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, rc->current_module));
        // Store kind 1 is the database, as in fe_save_module. A module from elsewhere is not
        // suggested, since its name need not exist there.
        const bool stored = m && m->store_kind == 1;
        if (m)
            defmem_unlock(rc, rc->current_module);
        if (stored)
            name = defmod_name_text(rc, rc->current_module);
    }
    dlg_select_db_module(rc, 10312, mask, dlg_db_delete_module, nullptr, name.empty() ? nullptr : name.c_str());
}
