// The connect dialog and the Disconnect command. The dialog is pre-filled with the user and
// database of the last connect string, never with its password; the password the user types
// lives only in the dialog's item and the string handed to the logon, and the item is emptied
// once the logon was tried.
#include <cstring>
#include <string>

#include "bridge.h"
#include "dialog_items.h"
#include "runctl.h"
#include "definition.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

// The zeros go through a volatile pointer so that the compiler cannot drop them as dead stores
// before the string is cleared. Only the current size() is covered, so wipe a string before
// shortening it.
void wipe(std::string &text)
{
    volatile char *p = text.data();
    for (size_t i = 0; i < text.size(); ++i)
        p[i] = '\0';
    text.clear();
}

// The field's text arrives in a buffer the caller must free. It is copied, zeroed and then freed,
// so a typed password survives only in the returned string, which the caller has to wipe. A null
// view or null text gives an empty string.
std::string take_text(run_context *rc, ui_view *view)
{
    char *text = view ? item_field_get_text(rc, view) : nullptr;
    std::string out = text ? text : "";
    if (text) {
        std::memset(text, 0, std::strlen(text));
        fe_free_string(rc, &text);
    }
    return out;
}

// Returns 1 for the presses it handles and 0 for everything else. Item 3 ends the modal run only
// when the logon succeeded, so after a failure the dialog stays up for another try; item 4 ends it
// without a logon.
int connect_event(ut_context *tk, ui_event *event, void *data)
{
    auto *state = static_cast<dlg_connect_state *>(data);
    if (event->word[0] != UIEV_BUTTON_PRESSED)
        return 0;
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    const int32_t number = view ? item_number_of_view(state->rc, view) : -1;
    if (number == 3) {
        if (dlg_connect_accept(state))
            uiwnzEndModal(tk, state->window);
        return 1;
    }
    if (number == 4) {
        uiwnzEndModal(tk, state->window);
        return 1;
    }
    return 0;
}

}  // namespace

// On 1 the caller owns an open window and must pass the state to dlg_connect_close; on 0 the
// window is already gone.
int32_t dlg_connect_open(run_context *rc, dlg_connect_state *state)
{
    *state = dlg_connect_state{};
    state->rc = rc;
    state->window = shell_load_resource_window(rc, "ymbwcn");
    ui_view *content = state->window ? uiwnzContentView(state->window) : nullptr;
    if (!content) {
        if (state->window)
            uiwnd(toolkit(rc), state->window);
        state->window = nullptr;
        // A general error is set only if the load left none, so a more exact one is kept and the
        // user sees a message either way.
        if (!(rc->pending_flags & ERR_PENDING_SET))
            err_set_pending(rc, 2, 1);
        if (!(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        return 0;
    }
    state->user = item_find_by_number(rc, content, 0);
    state->password = item_find_by_number(rc, content, 1);
    state->database = item_find_by_number(rc, content, 2);
    if (!state->user || !state->password || !state->database) {
        dlg_connect_close(state);
        return 0;
    }
    // The last connect string wins; the command line's user id serves only when that string is
    // null or empty.
    const char *last = rc->connect_string && *rc->connect_string ? rc->connect_string
                       : rc->options && rc->options->userid ? rc->options->userid
                                                            : nullptr;
    if (last && std::strcmp(last, "/") == 0) {
        item_field_set_text(rc, state->user, "/");
    } else if (last && *last) {
        // The split gets a writable copy and a null password buffer, so no password reaches the
        // dialog. The copy may still hold one and is wiped below.
        std::string text = last;
        char user[256] = {}, database[256] = {};
        logon_split_connect_string(rc, text.data(), user, nullptr, database, 1);
        // "/@db" is the operating-system logon to db.
        item_field_set_text(rc, state->user, !*user && last[0] == '/' ? "/" : user);
        item_field_set_text(rc, state->database, database);
        wipe(text);
    }
    return 1;
}

// Joins the three fields into one connect string and returns the logon's result. It leaves the
// window open; closing is up to the caller.
int32_t dlg_connect_accept(dlg_connect_state *state)
{
    run_context *rc = state->rc;
    std::string user = take_text(rc, state->user), password = take_text(rc, state->password),
                database = take_text(rc, state->database);
    // Fields of 5, 5 and 2 characters give 5 + 5 + 2 + 3 + 256 = 271 zero bytes. The string keeps
    // that size after the join, so the later wipe covers all of it, while c_str() ends at the
    // first zero.
    std::string connect(user.size() + password.size() + database.size() + 3 + 256, '\0');
    logon_split_connect_string(rc, connect.data(), user.data(), password.data(), database.data(), 0);
    wipe(password);
    ut_context *tk = toolkit(rc);
    ui_view *content = uiwnzContentView(state->window);
    // The content stays disabled during the logon, so that a second press cannot start another
    // one.
    item_set_enabled(tk, content, 0);
    shell_busy_set(rc);
    const int32_t logged_on = fe_logon(rc, connect.c_str());
    shell_busy_clear(rc);
    item_set_enabled(tk, content, 1);
    wipe(connect);
    item_field_set_text(rc, state->password, "");
    if (rc->program_type != 3 && rc->program_type != 4)
        shell_connect_state_changed(rc);
    return logged_on;
}

void dlg_connect_close(dlg_connect_state *state)
{
    if (state->window)
        uiwnzCloseWindow(toolkit(state->rc), state->window);
    // With the pointer cleared, a second close does nothing.
    state->window = nullptr;
}

namespace {

// A module read from the database goes with the connection it came from: its changes are
// offered for saving before that connection ends.
bool current_module_in_database(run_context *rc)
{
    shell_document_record *document = rc->ui_shell ? rc->ui_shell->current : nullptr;
    if (!document || !document->module)
        return false;
    // The store kind is copied out while the module is locked, as the pointer is not to be used
    // after the unlock.
    const auto *m = static_cast<const defobj_module *>(defmem_lock(rc, document->module));
    const bool in_database = m->store_kind == 1;
    defmem_unlock(rc, document->module);
    return in_database;
}

}  // namespace

// The state lives on this stack frame and the callback holds its address, which works because the
// modal run ends before the function returns. Whether a logon came of it shows in rc->database,
// not in a result.
void dlg_connect(run_context *rc)
{
    if (rc->program_type != 3 && rc->program_type != 4 && rc->database && current_module_in_database(rc) &&
        !shell_confirm_save_changes(rc, 20119))
        return;
    dlg_connect_state state;
    if (!dlg_connect_open(rc, &state))
        return;
    ut_context *tk = toolkit(rc);
    item_view_set_callback(rc, uiwnzContentView(state.window), connect_event, &state);
    // Esc presses Cancel, the window's cancel button.
    if (ui_view *cancel = item_find_by_number(rc, uiwnzContentView(state.window), 4);
        cancel && uivwgc(tk, cancel) == uipbvc(tk)) {
        // Reached only for a view of the push button class, since these attributes apply to no
        // other.
        ui_pushb_attrs escape{};
        escape.mask = UIPBA_ISCANCEL;
        escape.iscancel = 1;
        uipbs(tk, cancel, &escape);
    }
    // The loaded items are unmapped until asked: without this the dialog shows an empty box.
    uivwmt(tk, uiwnzContentView(state.window));
    uiwnsh(tk, state.window);
    if (rc->ui_shell)
        rc->ui_shell->help_kind_override = 2;
    // Headless, a modal run with nobody to answer ends idle (9) and the dialog closes.
    if (const int run = uiwnru(tk, state.window); run != 0 && run != 9) {
        err_set_pending(rc, 2, static_cast<uint32_t>(run));
        err_report_pending(rc);
    }
    if (rc->ui_shell)
        rc->ui_shell->help_kind_override = 0;
    dlg_connect_close(&state);
}

int32_t dlg_connect_callback(void *, run_context *rc)
{
    dlg_connect(rc);
    return 0;
}

void shell_disconnect(run_context *rc)
{
    // The question comes before the logoff because saving to the database needs the connection; a
    // refusal leaves the user connected.
    if (current_module_in_database(rc) && !shell_confirm_save_changes(rc, 20091))
        return;
    fe_logoff(rc);
    doc_close_module_store(rc);
    if (rc->program_type != 3 && rc->program_type != 4)
        shell_connect_state_changed(rc);
}

// Reads rc->database, so call it after a logon or logoff has changed that. Item 111, Disconnect,
// is enabled only while connected; item 911 follows it for program type 1 alone.
void shell_connect_state_changed(run_context *rc)
{
    ui_menu_item_record item{};
    item.mask = UIMIA_ENABLED;
    item.enabled = rc->database ? 1 : 0;
    menu_set_item_everywhere(rc, 111, &item);
    if (rc->program_type == 1)
        menu_set_item_everywhere(rc, 911, &item);
}
