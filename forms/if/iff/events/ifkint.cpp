// The kernel's default operations that triggers can replace: the names of key functions
// ("DO_KEY"), logging on with the PRE-, ON- and POST-LOGON triggers and the logon dialog,
// logging off, opening, switching and closing database sessions, and showing the last
// database error.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "db.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"

namespace {

// Maps key names to numeric codes in both directions and takes a database session from logon to
// logoff. Logon passes through the triggers to logon_with_dialog and then log_on, which reads its
// connect strings from the common-services context. Opening, switching and logging on share
// use_session, which makes a session the current one. Logging off goes through the triggers to
// ifkint_logout_plain and ifkint_close_session. A failed logon leaves its text in last_error,
// which the logon message, the caller's error buffer and the last-error window read. With
// ICGC_PLAIN_LOGON set, both logon and logout bypass the triggers.
struct key_name {
    const char *name;
    int32_t code;
};
// The second "Next_item" (27) is reached only by the reverse lookup.
constexpr key_name kKeyNames[] = {
    {"Block_menu", 70}, {"Clear_block", 69}, {"Clear_form", 74}, {"Clear_record", 62}, {"Clear_item", 3},
    {"Commit_form", 36}, {"Count_query", 80}, {"Create_record", 65}, {"Delete_record", 63}, {"Down", 7},
    {"Duplicate_item", 73}, {"Duplicate_record", 64}, {"Edit", 22}, {"Enter", 75}, {"Enter_query", 76},
    {"Execute_query", 77}, {"Exit", 32}, {"Help", 30}, {"List_values", 29}, {"Lock_record", 81},
    {"Next_block", 71}, {"Next_item", 1}, {"Next_key", 61}, {"Next_record", 67}, {"Next_set", 66},
    {"Previous_block", 72}, {"Previous_item", 2}, {"Previous_record", 68}, {"Print", 79}, {"Scroll_down", 13},
    {"Scroll_up", 12}, {"Show_keys", 35}, {"Up", 6}, {"Abort_query", 32}, {"Clear_field", 3},
    {"Duplicate_field", 73}, {"Edit_field", 22}, {"Exit_form", 32}, {"Next_field", 1}, {"Next_item", 27},
    {"Previous_field", 2}, {"Left", 4}, {"Right", 5}, {"Beginning_of_line", 8}, {"End_of_line", 9},
    {"Scroll_left", 14}, {"Scroll_right", 15}, {"Delete_backward", 16}, {"Delete_character", 17},
    {"Cut", 19}, {"Paste", 20}, {"Copy", 21}, {"Clear_eol", 92}, {"Select_all", -78}, {"", 0},
};

}  // namespace

// The first match wins, so "Next_item" gives 1 and not 27. An unknown name gives -31 instead of an
// error status, so the caller has to test the code itself.
void ifkint_key_code(pifgc c, const char *name, int32_t *code)
{
    const size_t n = std::strlen(name);
    // The empty name in the last entry ends the scan, so new names must go before it.
    for (const key_name *k = kKeyNames; *k->name; ++k)
        if (ics_compare(c->common, k->name, std::strlen(k->name), name, n, 1) == 0) {
            *code = k->code;
            return;
        }
    *code = -31;
}

// Several names can share a code and the first in the table is returned: 32 gives "Exit", not
// "Abort_query" or "Exit_form". The order of the table therefore decides which name is recorded
// for a key. On success the caller owns the copy and releases it with ifzmsg_free; 1 means an
// unknown code or no memory.
int32_t ifkint_key_name(pifgc c, int32_t code, char **text)
{
    for (const key_name *k = kKeyNames; *k->name; ++k)
        if (k->code == code) return (*text = ifzmsg_strdup(c, k->name)) ? 0 : 1;
    return 1;
}

// Queues a DO_KEY step in the current frame instead of running the key here. With no run or no
// frame nothing is queued, yet the pending action is set and the result is still 0.
int32_t ifkint_replay_key(pifgc c, const char *name)
{
    ifxc *run = c->current_run;
    c->pending_kind = IFGC_ACTION_OPERATOR;
    c->pending_code = -3;
    if (!run || !run->frames) return 0;
    ifmi *cursor = run->frames->hifmi_head;
    if (!iftm_push_text(c, &cursor, IFMI_DO_KEY, name, std::strlen(name))) return 1;
    // A frame that already has a position keeps it; only one without a position is pointed at the
    // head of its steps, so that the queued key is reached.
    if (!run->frames->position) run->frames->position = run->frames->hifmi_head;
    return 0;
}

// ---- sessions

namespace {

// The database part of the connection in use, for sessions opened beside it.
std::string session_user(pifgc c, const char *user)
{
    // A database named in the user text is replaced by the one in use: "scott@test" with connect
    // string "prod" becomes "scott@prod". Without a connect string just "scott" is left.
    std::string text = user ? user : "";
    const size_t at = text.find('@');
    if (at != std::string::npos) text.resize(at);
    const char *database = c->common->connect_string;
    if (database && *database) text += std::string("@") + database;
    return text;
}

std::string up_to_at(const char *text)
{
    std::string s = text ? text : "";
    const size_t at = s.find('@');
    return at == std::string::npos ? s : s.substr(0, at);
}

// Copies a text cut to a size.
void copy_cut(char *destination, size_t size, const char *text)
{
    // One byte is kept for the terminator, so size must be at least 1: a size of 81 holds up to 80
    // characters.
    const size_t n = strnlen(text, size - 1);
    std::memcpy(destination, text, n);
    destination[n] = '\0';
}

// Keeps the text of a logon area's last error (without the connect string) for the engine.
void keep_error(pifgc c, upi_logon_area *area)
{
    char text[512] = {};
    upigem(area, text, sizeof text);
    copy_cut(c->last_error, sizeof c->last_error, text);
    // Only the first line of the error is kept, since it is later shown inside a single message.
    if (char *line = std::strchr(c->last_error, '\n')) *line = '\0';
}

int32_t next_identity(pifgc c) { return ++c->common->counters[0]; }

// The connection, its identity and its part change together, and the generation is bumped
// afterwards so that it marks the change. The session is also noted in the run, because
// ifkint_logout_plain closes the one it finds there.
void use_session(pifgc c, ifkint_session *session)
{
    c->common->connection = session->area;
    c->common->connection_identity = session->identity;
    c->common->connection_identity_part = session->part;
    icgc_bump_generation(c->common);
    if (c->current_run) c->current_run->session_in_use = session;
}

}  // namespace

// Logs on beside the current connection with the same user, password and database, then makes the
// new session current. On failure the session and the current connection stay as they were and the
// result is 5, with the database's own code in database_error if the caller gave one.
int32_t ifkint_open_session(pifgc c, ifkint_session *session, int32_t *database_error, void (*callback)(pifgc))
{
    auto *area = static_cast<upi_logon_area *>(icgc_alloc(c->common, sizeof(upi_logon_area)));
    if (!area) return 5;
    const std::string user = session_user(c, up_to_at(c->common->user_name).c_str());
    const std::string password = up_to_at(c->common->password);
    const int answer = upilon(area, user.c_str(), -1, password.c_str(), int(password.size()), UPI_LOGON_EXISTING);
    if (answer != 0) {
        // The error text is read out of the area, so this has to come before the area is freed.
        keep_error(c, area);
        icgc_free(c->common, area);
        if (database_error) *database_error = answer;
        return 5;
    }
    session->area = area;
    session->identity = next_identity(c);
    session->part = 0;
    session->owned = 1;
    use_session(c, session);
    upicof(area);
    // Here the callback runs with the new session already in use; ifkint_switch_session calls it
    // while the old one still is.
    if (callback) callback(c);
    return 0;
}

int32_t ifkint_switch_session(pifgc c, ifkint_session *session, int32_t *, void (*callback)(pifgc))
{
    if (!session || !session->area || !icgc_test_flags(c->common, ICGC_CONNECTED)) return 0;
    // The identity is compared as well as the address, because a freed area's address can be
    // handed out again for a different session.
    if (session->area == c->common->connection && session->identity == c->common->connection_identity) return 0;
    if (callback) callback(c);
    use_session(c, session);
    return 0;
}

// Closing a session that has no area succeeds and does nothing. The area is given up even when the
// logoff fails, so a result of 5 does not leave a session that can be closed again.
int32_t ifkint_close_session(pifgc c, ifkint_session *session, int32_t *database_error)
{
    if (!session->area) return 0;
    // Cursors on this connection are closed first, while the area they belong to is still logged
    // on.
    ipfbv_close_connection_cursors(c->language, c, session->area);
    const int answer = upilof(session->area);
    // The context must not go on pointing at an area that is about to be freed.
    if (c->common->connection == session->area) c->common->connection = nullptr;
    // Only an area allocated by this code is freed; a borrowed one is logged off and merely
    // forgotten.
    if (session->owned) icgc_free(c->common, session->area);
    session->area = nullptr;
    session->owned = 0;
    if (answer != 0) {
        if (database_error) *database_error = answer;
        return 5;
    }
    return 0;
}

// ---- logging on and off

namespace {

// Logs on with the connect strings the common-services context holds.
int32_t log_on(pifgc c, ifkint_session *session)
{
    // An area left by a failed attempt is used again, so the dialog's retries do not allocate a
    // new one each time.
    if (!session->area) {
        session->area = static_cast<upi_logon_area *>(icgc_alloc(c->common, sizeof(upi_logon_area)));
        if (!session->area) return 7;
        session->owned = 1;
    }
    std::string user = c->common->user_name ? c->common->user_name : "";
    if (c->common->connect_string && *c->common->connect_string) user += std::string("@") + c->common->connect_string;
    const char *password = c->common->password ? c->common->password : "";
    const int answer = upilon(session->area, user.c_str(), -1, password, int(std::strlen(password)), 0);
    if (answer != 0) {
        keep_error(c, session->area);
        return answer;
    }
    session->identity = next_identity(c);
    use_session(c, session);
    icgc_set_flags(c->common, ICGC_CONNECTED);
    return 0;
}

int32_t fire_form_trigger(pifgc c, int32_t kind)
{
    return ifzmac_fire_trigger(c, IFMC_LOGON, kind, nullptr, nullptr);
}

// Returns 0 once logged on, 34 when the dialog is cancelled or none is installed, and otherwise
// the last failure. If a dialog is wanted but no_dialog is set, it returns 1 without trying to log
// on.
int32_t logon_with_dialog(pifgc c, int32_t force_dialog, int32_t no_dialog, ifkint_session *session)
{
    const bool want_dialog = c->logon_required || force_dialog;
    // The request for a dialog counts for one logon only, so it is cleared before anything can
    // fail.
    c->logon_required = 0;
    int32_t result = want_dialog ? 1 : log_on(c, session);
    if (result == 0 || no_dialog) return result;
    // An error is shown first only if a logon was really tried; a dialog that was asked for opens
    // without one.
    if (!want_dialog) ifkint_show_logon_error(c);
    for (int32_t attempt = 1; attempt <= 3; ++attempt) {
        char user[257] = {}, password[257] = {};
        const int32_t answer = c->logon_dialog ? c->logon_dialog(c, user, sizeof user, password, sizeof password,
                                                                 c->logon_dialog_data)
                                               : 34;
        if (answer == 34) {
            result = 34;
            break;
        }
        // The dialog names the user and password; the database stays the one named before
        // unless the user text names one ("user@database").
        std::string combined = user;
        // User "scott@prod" with password "pw" is put together as "scott/pw@prod"; plain "scott"
        // takes the database of the current connect string, if there is one.
        const size_t at = combined.find('@');
        std::string database = at == std::string::npos ? std::string() : combined.substr(at + 1);
        if (at != std::string::npos) combined.resize(at);
        else if (c->common->connect_string) database = c->common->connect_string;
        combined += std::string("/") + password;
        if (!database.empty()) combined += "@" + database;
        // log_on takes no user or password of its own, so the new strings must be in the context
        // before it is called.
        icgc_set_connect_strings(c->common, combined.c_str(), nullptr);
        std::fill(combined.begin(), combined.end(), '\0');
        std::memset(password, 0, sizeof password);
        result = log_on(c, session);
        if (result == 0) {
            // A successful retry clears the failure status in the run and its top frame.
            if (c->current_run) {
                c->current_run->top_status = 0;
                if (c->current_run->frames) c->current_run->frames->status = 0;
            }
            break;
        }
        ifkint_show_logon_error(c);
    }
    return result;
}

}  // namespace

void ifkint_show_logon_error(pifgc c)
{
    if (c->last_error[0])
        ifzmsg_issue(c, 86, c->last_error);
    else
        ifzmsg_issue(c, 13);
}

// The caller's database_error buffer must hold at least 81 bytes. It is filled whatever the
// outcome, so success is judged by the result and not by the text.
int32_t ifkint_logon_plain(pifgc c, char *database_error, int32_t force_dialog, int32_t no_dialog,
                           ifkint_session *session)
{
    const int32_t result = logon_with_dialog(c, force_dialog, no_dialog, session);
    if (database_error) copy_cut(database_error, 81, c->last_error);
    if (result == 0) {
        c->connections = 1;
        if (c->current_run)
            c->current_run->flags |= IFXC_SESSION_CONNECTED;
    }
    return result;
}

// Refuses with message 168 when already connected. A failing PRE-LOGON or ON-LOGON trigger ends
// the logon with 1 before database_error is written.
int32_t ifkint_logon(pifgc c, char *database_error, int32_t force_dialog, int32_t no_dialog, ifkint_session *session)
{
    if (c->common->icgc_flg & ICGC_PLAIN_LOGON)
        return ifkint_logon_plain(c, database_error, force_dialog, no_dialog, session);
    if (icgc_test_flags(c->common, ICGC_CONNECTED)) return ifzmsg_issue(c, 168), 1;
    const bool triggers = !(c->options & IFGC_NO_LOGON_TRIGGERS);
    if (triggers && fire_form_trigger(c, IFTK_PRE_LOGON) != 0)
        return 1;
    int32_t result = 0;
    // An ON-LOGON trigger takes the place of the built-in logon, so neither log_on nor the dialog
    // is called from here in that case.
    const ifzmac_trigger_entry *on_logon = triggers ? ifzmac_find_trigger(c, IFTK_ON_LOGON, nullptr, nullptr) : nullptr;
    if (!on_logon) {
        result = logon_with_dialog(c, force_dialog, no_dialog, session);
    } else {
        // The flag is up only while the trigger runs and is taken down before its result is looked
        // at, so a failure cannot leave it set.
        c->ifgc_flg |= IFGC_ON_LOGON;
        c->logon_required = 0;
        result = ifzmac_run_trigger(c, IFMC_LOGON, on_logon) ? 1 : 0;
        c->ifgc_flg &= ~IFGC_ON_LOGON;
        if (result) return 1;
    }
    if (database_error) copy_cut(database_error, 81, c->last_error);
    if (result != 0) return result;
    // An ON-LOGON trigger may succeed without connecting to a database, so the connection is
    // checked here and not assumed from the result.
    if (ifkzqn_connected(c) && !(c->options & 0x100)) {
        c->connections = 1;
        c->ifgc_flg |= IFGC_ENGINE_CONNECTED;
    }
    // The status of POST-LOGON is ignored: the logon stands even if that trigger fails.
    if (triggers)
        fire_form_trigger(c, IFTK_POST_LOGON);
    if (c->current_run)
        c->current_run->flags |= IFXC_SESSION_CONNECTED;
    return result;
}

// Returns 2 while the connection count is still above zero after being lowered, otherwise the
// result of closing the session.
int32_t ifkint_logout_plain(pifgc c)
{
    if (c->connections > 0) --c->connections;
    ifkint_session *session = c->current_run ? c->current_run->session_in_use : nullptr;
    int32_t result = 0;
    if (session && session->area) {
        int32_t error = 0;
        result = ifkint_close_session(c, session, &error);
    }
    // These are cleared even when the run had no session to close, so the context ends up without
    // a connection either way.
    icgc_clear_flags(c->common, ICGC_CONNECTED);
    c->common->connection = nullptr;
    icgc_bump_generation(c->common);
    c->ifgc_flg &= ~IFGC_ENGINE_CONNECTED;
    if (c->current_run)
        c->current_run->flags &= ~IFXC_SESSION_CONNECTED;
    return c->connections > 0 ? 2 : result;
}

// Bit 0x02 of ifgc_flg keeps PRE-, ON- and POST-LOGOUT from running, which leaves the built-in
// logoff. A failing PRE-LOGOUT stops everything before the count or the session is touched.
int32_t ifkint_logout(pifgc c)
{
    if (c->common->icgc_flg & ICGC_PLAIN_LOGON) return ifkint_logout_plain(c);
    if (!(c->ifgc_flg & 0x02))
        if (const int32_t status = fire_form_trigger(c, IFTK_PRE_LOGOUT))
            return status;
    int32_t result = 0;
    if (const ifzmac_trigger_entry *on_logout = ifzmac_find_trigger(c, IFTK_ON_LOGOUT, nullptr, nullptr);
        on_logout && !(c->ifgc_flg & 0x02)) {
        c->ifgc_flg |= IFGC_ON_LOGOUT;
        result = ifzmac_run_trigger(c, IFMC_LOGON, on_logout);
        c->ifgc_flg &= ~IFGC_ON_LOGOUT;
        if (result) return result;
        // On the trigger path just the count is lowered here; ifkint_logout_plain lowers it itself
        // on the other path.
        if (c->connections > 0) --c->connections;
    } else {
        result = ifkint_logout_plain(c);
        if (result == 5) return 5;
    }
    if (!(c->ifgc_flg & 0x02))
        fire_form_trigger(c, IFTK_POST_LOGOUT);
    return c->connections > 0 ? 2 : result;
}

int32_t ifkint_clear_insert_pending(pifgc, ifbk *block)
{
    if (block && block->runtime) block->runtime->idy &= ~0x80000u;
    return 0;
}

// Without a database error it falls back to the last message, and then to message 55. The window
// with the statement and message lines appears only when last_error has text.
int32_t ifkint_show_last_error(pifgc c)
{
    if (!c->last_error[0]) {
        if (c->last_message[0])
            ifzmsg_show_console(c, c->last_message, 0, 1);
        else
            ifzmsg_issue(c, 55);
        return 0;
    }
    char buffer[256];
    // Each label is copied into a string because the calls share one buffer and the next call may
    // overwrite it.
    auto label = [&](uint32_t number) {
        const char *text = ifgc_message_text(c, number, buffer, sizeof buffer, nullptr);
        return std::string(text ? text : "");
    };
    const iftmnu_last_query *last = iftmnu_last(c);
    // Headless the list window is the message box: its title, then a line for each part.
    std::string window = label(100);
    window += "\n" + label(2101) + ": " + c->last_error;
    if (last && !last->text.empty()) window += "\n" + label(2132) + ": " + last->text;
    if (c->last_message[0]) window += "\n" + label(2133) + ": " + c->last_message;
    // Hint 14 stands while the message box is up and is reset to 0 once the box returns.
    ifmc_show_hint(c, 14);
    sif_message_box(window.c_str());
    ifmc_show_hint(c, 0);
    return 0;
}
