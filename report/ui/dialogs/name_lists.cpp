// Editing a list of names that belongs to the current module, as a dialog shows it: a text list
// of the names, a field for one name, Add and Remove buttons kept in step with the selection and
// the typing, and the edited list stored back into the module. Every change marks the module
// modified. Also the name-list dialog "ymbwgr", which edits the module's access list with them.
//
// Entry points: namelist_fill, namelist_store, namelist_selection_changed, namelist_field_changed,
// namelist_add, namelist_remove, item_disable, item_enable_value, dlg_free_value, dlg_name_list.
#include <cstring>
#include <string>
#include <vector>

#include "ca_list.h"
#include "definition.h"
#include "dlg_internal.h"
#include "kolvane_controls.h"
#include "ymbdlg.h"
#include "ymbsh.h"

using namespace dlg;

namespace {

// MSG_NO_NAME answers three cases: an empty field, a name the dialog finds invalid, and Remove
// pressed with nothing typed and nothing selected.
enum { MSG_DUPLICATE = 632, MSG_NO_NAME = 633, MSG_NOT_LISTED = 635 };

// Gives the field's text as a copy of its own and frees the toolkit's copy. A missing field and a
// null text both read as empty, so callers test only for empty.
std::string field_text(run_context *rc, ui_view *field)
{
    char *text = field ? item_field_get_text(rc, field) : nullptr;
    std::string out = text ? text : "";
    fe_free_string(rc, &text);
    return out;
}

// Copies the names out of the list in display order, so an index here is also the index the
// toolkit uses for insertion and deletion. Each text is freed on its own, then the array that held
// them.
std::vector<std::string> entries(run_context *rc, ui_view *list)
{
    char **texts = nullptr;
    int32_t count = 0;
    item_textlist_get_items(rc, list, &texts, &count);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) {
        out.push_back(texts[i] ? texts[i] : "");
        fe_free_string(rc, &texts[i]);
    }
    rmem_free(rc, texts);
    return out;
}

// With no index array the result is empty whatever the count says, because the range then has
// length zero.
std::vector<int32_t> selection(run_context *rc, ui_view *list)
{
    int32_t *indexes = nullptr;
    int32_t count = 0;
    item_textlist_get_selected_list(rc, list, &indexes, &count);
    std::vector<int32_t> out(indexes, indexes + (indexes ? count : 0));
    rmem_free(rc, indexes);
    return out;
}

// The name as the list holds it and its comparison with an entry: folded names are upper
// case and compared exactly, others as typed with the language's ordering.
std::string as_listed(run_context *rc, const std::string &name, int32_t fold)
{
    if (!fold)
        return name;
    // Upper case can take more bytes than the original, so the buffer allows four for each byte
    // typed plus the terminator: a 3-byte name gets 13.
    std::vector<char> upper(name.size() * 4 + 1);
    shell_text_upper(rc, upper.data(), upper.size(), name.c_str());
    return upper.data();
}

// Zero means the same name and a negative result means a sorts before b. The duplicate test and
// the sorted search both depend on that sign.
int32_t compare(run_context *rc, const std::string &a, const std::string &b, int32_t fold)
{
    return fold ? shell_text_compare(rc, a.c_str(), b.c_str()) : shell_text_collate(rc, a.c_str(), b.c_str());
}

// Add follows state[0], which is 1 while the field holds a name. Remove is off for an empty list;
// otherwise it is on when the field holds a name or an entry is selected. With three entries, none
// selected and "AB" typed, both are on; with no entries and "AB" typed, only Add is.
void buttons(run_context *rc, ui_view *list, ui_view *add, ui_view *remove, const int32_t *state)
{
    if (add)
        item_enable_value(rc, add, state[0] ? 1 : 0);
    if (!remove)
        return;
    if (item_textlist_get_count(rc, list) == 0)
        item_disable(rc, remove);
    else
        item_enable_value(rc, remove, state[0] ? 1 : !selection(rc, list).empty());
}

// Records an edit in the current module. Callers run it only after the toolkit has accepted the
// change, so a refused name leaves the module unmarked.
void changed(run_context *rc)
{
    if (!rc->current_module)
        return;
    defobj_mark_modified(rc, rc->current_module);
    if (auto *m = static_cast<defobj_header *>(defmem_lock(rc, rc->current_module))) {
        m->state |= 2;
        defmem_unlock(rc, rc->current_module);
    }
}

// Shows the message and selects the whole field, so that the next typing replaces the refused
// name. The list and the state flags stay as they were.
void refuse(run_context *rc, ui_view *field, int32_t message)
{
    err_report_message(rc, message, nullptr);
    if (field)
        item_field_select_all(rc, field);
}

// Brings field, flags and buttons back to their resting state after a successful edit.
void settled(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove, int32_t *state)
{
    if (field)
        item_field_set_text(rc, field, "");
    // The flags are cleared after the field is emptied: should that raise a change event,
    // namelist_field_changed would set state[1], and this line overwrites it.
    state[0] = state[1] = 0;
    buttons(rc, list, add, remove, state);
}

// Shows a pending error once: nothing happens when none is set or when it has already been shown.
void report(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

}  // namespace

void item_disable(run_context *rc, ui_view *item)
{
    item_enable_value(rc, item, 0);
}

void item_enable_value(run_context *rc, ui_view *item, int32_t value)
{
    ui_view_attrs a{};
    a.mask = 0x1000;
    a.enabled = value;
    if (const int status = uivws(toolkit(rc), item, &a); status != 0)
        toolkit_failed(rc, status);
}

void dlg_free_value(run_context *rc, void *value)
{
    rmem_free(rc, value);
    report(rc);
}

// Shows the names in the list and returns the two flags the other namelist functions share:
// state[0] says the field holds a name, state[1] that the user typed it instead of picking it from
// the list. The caller owns the array and releases it with dlg_free_value. Null means the
// allocation failed and the list was not filled.
int32_t *namelist_fill(run_context *rc, ui_view *list, ca_list *names)
{
    auto *state = static_cast<int32_t *>(rmem_alloc(rc, 2 * sizeof(int32_t)));
    if (!state)
        return nullptr;
    state[0] = state[1] = 0;
    // The array points straight into the locked name records, so they stay locked until the list
    // has been given the texts. The second loop then unlocks each one.
    std::vector<const char *> texts;
    const int32_t count = names ? calpnitems(rc->ca, names) : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, names, i));
        const char *text = h ? static_cast<const char *>(defmem_lock(rc, h)) : nullptr;
        texts.push_back(text ? text : "");
    }
    if (count > 0)
        item_textlist_set_items(rc, list, texts.data(), count, -1);
    for (int32_t i = 0; i < count; ++i)
        if (auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, names, i)))
            defmem_unlock(rc, h);
    return state;
}

// Replaces the whole content of names with what the dialog shows. The ca_list itself is kept, so
// pointers to it stay valid; a null list is left alone.
void namelist_store(run_context *rc, ui_view *list, ca_list *names)
{
    if (!names)
        return;
    // Takes the first item each time, since the next one moves up to index 0. The name's handle is
    // freed before its slot is deleted, while it can still be reached.
    while (calpnitems(rc->ca, names) > 0) {
        defmem_free(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, names, 0)));
        calpdelete(rc->ca, names, 0);
    }
    for (const std::string &text : entries(rc, list))
        if (defhandle *h = fe_dm_set_string(rc, nullptr, text.c_str()))
            calpinsert(rc->ca, names, -2, reinterpret_cast<uintptr_t>(h));
    report(rc);
}

// One selected entry is copied to the field. With none or several selected, a name that came from
// the list is cleared but a typed one is kept. Picking A fills the field with A; adding B to the
// selection empties it, and Remove then works on both entries.
void namelist_selection_changed(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove,
                                int32_t *state)
{
    const std::vector<int32_t> chosen = selection(rc, list);
    if (chosen.size() == 1) {
        const std::vector<std::string> all = entries(rc, list);
        if (size_t(chosen[0]) < all.size())
            item_field_set_text(rc, field, all[size_t(chosen[0])].c_str());
        // Set after the field is filled, so the text counts as picked from the list even if
        // filling it raised a change event.
        state[0] = 1;
        state[1] = 0;
    } else if (!state[1]) {
        item_field_set_text(rc, field, "");
        state[0] = state[1] = 0;
    }
    buttons(rc, list, add, remove, state);
    report(rc);
}

// Marks the text as typed, which protects it from being cleared when the selection changes later.
void namelist_field_changed(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove,
                            int32_t *state)
{
    state[0] = field_text(rc, field).empty() ? 0 : 1;
    state[1] = 1;
    buttons(rc, list, add, remove, state);
    report(rc);
}

// Returns 1 when the name was inserted and 0 when it was refused or the toolkit failed. Sorted
// insertion expects the list to be in compare's order already.
int32_t namelist_add(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove, int32_t *state,
                     int32_t fold, int32_t sorted)
{
    const std::string typed = field_text(rc, field);
    if (typed.empty()) {
        refuse(rc, field, MSG_NO_NAME);
        return 0;
    }
    const std::string name = as_listed(rc, typed, fold);
    const std::vector<std::string> all = entries(rc, list);
    int32_t at = int32_t(all.size());
    // An unsorted list is searched to the end for duplicates and the name is appended. A sorted
    // one stops at the first greater entry, as no equal one can follow: adding C to A, B, D gives
    // position 2, before D.
    for (size_t i = 0; i < all.size(); ++i) {
        const int32_t order = compare(rc, name, all[i], fold);
        if (order == 0) {
            refuse(rc, field, MSG_DUPLICATE);
            return 0;
        }
        if (sorted && order < 0) {
            at = int32_t(i);
            break;
        }
    }
    const ui_string text{const_cast<char *>(name.c_str()), -1, 0};
    if (const int status = uitlin(toolkit(rc), list, at, &text); status != 0) {
        toolkit_failed(rc, status);
        report(rc);
        return 0;
    }
    changed(rc);
    settled(rc, list, field, add, remove, state);
    report(rc);
    return 1;
}

// A name in the field takes precedence over the selection: it is looked up and that entry is
// deleted. Only with state[0] at 0 are the selected entries deleted.
int32_t namelist_remove(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove,
                        int32_t *state, int32_t fold, int32_t sorted)
{
    ut_context *tk = toolkit(rc);
    if (state[0]) {
        const std::string typed = field_text(rc, field);
        if (typed.empty()) {
            refuse(rc, field, MSG_NO_NAME);
            return 0;
        }
        const std::string name = as_listed(rc, typed, fold);
        const std::vector<std::string> all = entries(rc, list);
        int32_t found = -1;
        for (size_t i = 0; i < all.size(); ++i) {
            const int32_t order = compare(rc, name, all[i], fold);
            if (order == 0) {
                found = int32_t(i);
                break;
            }
            // In a sorted list the name can no longer appear after a greater entry, so the search
            // ends as not found.
            if (sorted && order < 0)
                break;
        }
        if (found < 0) {
            refuse(rc, field, MSG_NOT_LISTED);
            return 0;
        }
        if (const int status = uitldl(tk, list, found, 1); status != 0) {
            toolkit_failed(rc, status);
            report(rc);
            return 0;
        }
        changed(rc);
        settled(rc, list, field, add, remove, state);
        report(rc);
        return 1;
    }
    const std::vector<int32_t> chosen = selection(rc, list);
    if (chosen.empty()) {
        err_report_message(rc, MSG_NO_NAME, nullptr);
        return 0;
    }
    // Runs through the indexes backwards, so with ascending indexes a deletion doesn't shift those
    // still to come: for 1 and 3, entry 3 goes first and 1 still names the same entry.
    for (auto i = chosen.rbegin(); i != chosen.rend(); ++i)
        if (const int status = uitldl(tk, list, *i, 1); status != 0) {
            toolkit_failed(rc, status);
            report(rc);
            return 0;
        }
    changed(rc);
    if (chosen.size() == 1 && field)
        item_field_set_text(rc, field, "");
    buttons(rc, list, add, remove, state);
    report(rc);
    return 1;
}

// ---- The name-list dialog "ymbwgr" ---------------------------------------------------------

namespace {

// Items: 0 the names, 1 the name typed, 100 Add, 101 Remove, 102 OK, 103 Cancel.
ui_view *item(dlg_state *s, int32_t number)
{
    return item_find_by_number(s->rc, s->content, number);
}

// Returns 1 for the two buttons it handles and 0 for everything else.
int32_t name_list_item_handler(int32_t event, dlg_state *s, int32_t number)
{
    run_context *rc = s->rc;
    auto *state = static_cast<int32_t *>(s->data);
    ui_view *list = item(s, 0), *field = item(s, 1), *add = item(s, 100), *remove = item(s, 101);
    if (event == UIEV_BUTTON_PRESSED && number == 100) {
        // Names are the database's user names: valid names only, in upper case and in order.
        int32_t message = 0;
        const std::string typed = field_text(rc, field);
        // An empty name skips this check because namelist_add refuses it with the same message.
        if (!typed.empty() && !defname_is_valid(rc, typed.c_str(), 0, &message)) {
            refuse(rc, field, MSG_NO_NAME);
            return 1;
        }
        namelist_add(rc, list, field, add, remove, state, 1, 1);
        return 1;
    }
    if (event == UIEV_BUTTON_PRESSED && number == 101) {
        namelist_remove(rc, list, field, add, remove, state, 1, 1);
        return 1;
    }
    if (event == UIEV_TLIST_SELECTION && number == 0) {
        namelist_selection_changed(rc, list, field, add, remove, state);
        return 0;
    }
    if (event == UIEV_FIELD_CHANGED && number == 1) {
        namelist_field_changed(rc, list, field, add, remove, state);
        return 0;
    }
    return 0;
}

// Only here are the edited names written to the module's access list; until then Add and Remove
// change just the list on screen. The module stays locked while its grantees pointer is in use.
int32_t name_list_accept(dlg_state *s)
{
    run_context *rc = s->rc;
    auto *m = rc->current_module ? static_cast<defobj_module *>(defmem_lock(rc, rc->current_module)) : nullptr;
    if (!m)
        return 1;
    namelist_store(rc, item(s, 0), m->grantees);
    defmem_unlock(rc, rc->current_module);
    return 1;
}

void name_list_release(dlg_state *s)
{
    dlg_free_value(s->rc, s->data);
    s->data = nullptr;
}

}  // namespace

void dlg_name_list(run_context *rc)
{
    if (!rc->current_module)
        return;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, rc->current_module));
    if (!m)
        return;
    // A module without an access list gets an empty one, because namelist_store writes nothing
    // when the list is null.
    if (!m->grantees)
        m->grantees = calpcreate(rc->ca, 0, nullptr);
    ca_list *names = m->grantees;
    defmem_unlock(rc, rc->current_module);
    dlg_state *state = load_dialog(rc, "ymbwgr");
    if (!state)
        return;
    state->item_handler = name_list_item_handler;
    state->accept_handler = name_list_accept;
    state->release_handler = name_list_release;
    state->focus_item = 1;
    state->ok_item = 102;
    state->cancel_item = 103;
    state->data = namelist_fill(rc, item(state, 0), names);
    // run_dialog has not taken the dialog over yet, so the window and then its state are released
    // by hand. There is no data to release.
    if (!state->data) {
        uiwnd(toolkit(rc), state->window);
        rmem_free(rc, state);
        show_pending(rc);
        return;
    }
    // Both flags are still 0, so Add starts disabled and Remove depends on the list alone.
    buttons(rc, item(state, 0), item(state, 100), item(state, 101), static_cast<int32_t *>(state->data));
    run_dialog(rc, state, 15, 10420);
}
