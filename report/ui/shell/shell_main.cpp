// The interactive main of the report programs: start-up of the toolkit and the libraries the
// windows need, the event loop, and shut-down in reverse order; the busy state, the pending
// message list and the shell's answer to the formatter's warnings.
//
// Start-up keeps the order the windows depend on: the toolkit application (with the user's
// language), the window system with its root window, the resource manager, then the shell
// record's lists. Each step runs only while nothing is pending; a step that fails leaves its
// error pending and the steps already done are undone in reverse.
#include <cstdio>
#include <cstring>
#include <string>

#include "core.h"
#include "rem.h"
#include "shell_internal.h"
#include "kolvane_dialogs.h"
#include "k25_messages.h"

using namespace shell;

namespace {

// The toolkit hands back its alloc_user value as the first argument of these three hooks.
// shell_main_with sets that to the run context, so the toolkit's memory comes from the run's own
// allocator.
void *app_alloc(void *rc, size_t size)
{
    return rmem_alloc(static_cast<run_context *>(rc), size);
}

void *app_realloc(void *rc, void *block, size_t size)
{
    return rmem_realloc(static_cast<run_context *>(rc), block, size);
}

void app_free(void *rc, void *block)
{
    rmem_free(static_cast<run_context *>(rc), block);
}

bool designer(run_context *rc)
{
    return rc->program_type == 1;
}

// The window system's own events: a quit request ends the loop.
int ws_event(ut_context *toolkit, ui_event *event, void *)
{
    if (event->word[0] == UIEV_WS_QUIT)
        uiwsqu(toolkit);
    return 0;
}

// Runs the alert modally and returns the button chosen. If the alert cannot be created or its run
// fails, the default button is the answer, so callers must pass a default that is acceptable with
// nobody asked.
int32_t alert_answer(run_context *rc, int32_t icon, const char *text, int32_t buttons, int32_t default_button)
{
    ut_context *tk = toolkit(rc);
    ui_alert_attrs attrs{};
    attrs.mask = 0x1 | 0x4 | 0x8 | 0x80 | 0x10 | 0x40;
    attrs.icon = icon;
    attrs.buttons = buttons;
    attrs.default_button = default_button;
    attrs.message = text_string(text);
    attrs.yes_label = text_string(msg_text(rc, K25_YES_20132));
    attrs.cancel_label = text_string(msg_text(rc, K25_CANCEL));
    ui_alert *alert = uialc(tk, &attrs);
    int32_t answer = default_button;
    if (alert) {
        // An alert needs input, so the busy state is lifted while it runs and put back afterwards.
        // The calls go straight to the toolkit, leaving bit 0 of state_words[8] as shell_busy_set
        // left it.
        const bool was_busy = rc->ui_shell && (rc->ui_shell->state_words[8] & 1);
        if (was_busy)
            uiwsbs(tk, 0);
        if (uialru(tk, alert, &answer) != 0)
            answer = default_button;
        if (was_busy)
            uiwsbs(tk, -1);
        uiald(tk, alert);
    }
    return answer;
}

}  // namespace

// Returns 1 with the setting in out, 0 when it is missing or empty, and -1 after reporting an
// error. In the last two cases out holds an empty string.
int32_t shell_language_setting(run_context *rc, char out[256])
{
    const char *name = rc->program_type == 2 || rc->program_type == 7 ? "USER_NLS_LANG" : "KESTOR_NLS_LANG";
    out[0] = '\0';
    // Read into a buffer wider than the toolkit takes, so that a longer value is seen as such
    // rather than cut at 255 characters into a different language.
    std::string value(4096, '\0');
    const int length = core_config_get(nullptr, name, std::strlen(name), value.data(), value.size());
    if (length == CORE_CONFIG_MISSING || length == CORE_CONFIG_EMPTY)
        return 0;
    if (length < 0 || length > 255) {
        err_set_message_arg(rc, 0, name, 1);
        err_report_message(rc, K25_LANGUAGE_SETTING_IS_LONGER_THAN_255, nullptr);
        return -1;
    }
    // The longest accepted value, 255 bytes, fills out[0] to out[254] and puts the terminator in
    // out[255], the last element.
    std::memcpy(out, value.data(), static_cast<size_t>(length));
    out[length] = '\0';
    return 1;
}

// The bit is recorded only once the toolkit has accepted the change, because alert_answer relies
// on it to restore the state. It is a flag and not a count: one clear ends several sets.
void shell_busy_set(run_context *rc)
{
    if (const int status = uiwsbs(toolkit(rc), -1); status != 0) {
        toolkit_failed(rc, status);
        return;
    }
    if (rc->ui_shell)
        rc->ui_shell->state_words[8] |= 1u;
}

void shell_busy_clear(run_context *rc)
{
    if (const int status = uiwsbs(toolkit(rc), 0); status != 0) {
        toolkit_failed(rc, status);
        return;
    }
    if (rc->ui_shell)
        rc->ui_shell->state_words[8] &= ~1u;
}

// Shows the texts from the front of the list and frees each one. An entry is taken off before it
// is shown, so the count falls on each pass even for a null entry. Without a shell record, as
// after shell_record_destroy, the texts go to stderr.
void shell_flush_message_list(run_context *rc)
{
    while (rc->message_list && calpnitems(rc->ca, rc->message_list) > 0) {
        auto *text = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
        calpdelete(rc->ca, rc->message_list, 0);
        if (text && rc->ui_shell)
            alert_answer(rc, 3, text, 1, 1);
        else if (text)
            std::fprintf(stderr, "%s\n", text);
        rmem_free(rc, text);
    }
}

// Installed as the run's shell_warning. The buttons are 1 | 4 with 1 as the default, so an alert
// that cannot be shown returns 0 and the run carries on.
int32_t shell_warn_or_ask_cancel(run_context *rc, int32_t number, const char *text)
{
    char shown[2048];
    int32_t size = sizeof shown;
    err_set_message_arg(rc, 0, text ? text : "", 1);
    err_format_message(rc, number, nullptr, 1, shown, &size);
    // Yes carries on, Cancel (message 10307) stops the run with 99.
    return alert_answer(rc, 2, shown, 1 | 4, 1) == 4 ? 99 : 0;
}

shell_record *shell_record_create(run_context *rc)
{
    auto *shell = static_cast<shell_record *>(rmem_alloc(rc, sizeof(shell_record)));
    if (!shell)
        return nullptr;
    *shell = shell_record{};
    shell->windows = calpcreate(rc->ca, 0, nullptr);
    shell->documents = calpcreate(rc->ca, 0, nullptr);
    if (!shell->windows || !shell->documents) {
        if (shell->windows)
            calpdestroy(rc->ca, shell->windows);
        rmem_free(rc, shell);
        list_failed(rc);
        return nullptr;
    }
    shell->window_title = shell_window_title;
    // The record is published only after both lists exist, so code that finds ui_shell set can use
    // windows and documents without testing them.
    rc->ui_shell = shell;
    rc->shell_warning = shell_warn_or_ask_cancel;
    return shell;
}

void shell_record_destroy(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    // Closes documents from the end of the list. The loop ends only because closing a document
    // takes it off the list; a close that left it there would repeat forever.
    while (calpnitems(rc->ca, shell->documents) > 0)
        shell_document_close(rc, reinterpret_cast<shell_document_record *>(calplast(rc->ca, shell->documents)));
    shell_destroy_window(rc, nullptr);
    calpdestroy(rc->ca, shell->documents);
    shell_listeners_destroy(rc, shell->listeners);
    tree_table_free(rc);
    if (shell->displays)
        calpdestroy(rc->ca, shell->displays);
    rmem_free(rc, shell);
    // Cleared last, since the calls above receive only the run context and may look the record up
    // through it. A second destroy then returns at once.
    rc->ui_shell = nullptr;
    rc->shell_warning = nullptr;
}

void shell_main(run_context *rc)
{
    shell_main_with(rc, nullptr);
}

// Runs the whole session; menus may be null. Without a toolkit or a shell record it only shows the
// pending error, as nothing has been started that needs undoing.
void shell_main_with(run_context *rc, const shell_menu_services *menus)
{
    ut_context *tk = toolkit(rc);
    if (!tk || !shell_record_create(rc)) {
        show_pending(rc);
        return;
    }
    shell_record *shell = rc->ui_shell;
    if (menus) {
        shell->editor_opener = menus->editor_opener;
        shell->designer_command = menus->designer_command;
    }
    if (designer(rc))
        tree_table_create(rc);
    else
        shell->started_with_report = rc->options && rc->options->report && *rc->options->report ? 1 : 0;

    // This buffer and app_name are declared outside the start-up blocks because text_string does
    // not copy: the attributes point straight into them.
    char language[256];
    const int32_t have_language = shell_language_setting(rc, language);
    const std::string app_name = msg_text(rc, designer(rc) ? 10056 : 10057);
    bool app_started = false, ws_started = false, rem_started = false;
    if (!pending(rc)) {
        ui_application_attrs app{};
        app.mask = 0x4 | 0x20;
        app.name = text_string(app_name.c_str());
        app.alloc_user = rc;
        app.alloc = app_alloc;
        app.realloc = app_realloc;
        app.free = app_free;
        if (have_language == 1) {
            app.mask |= 0x8000;
            app.language = text_string(language);
        }
        if (rc->program_type != 2 && rc->program_type != 7) {
            app.mask |= 0x2000;
            app.reading_order = 1;
        }
        if (ssuiapst(0x400000, 0, 1) != 0 && !pending(rc))
            err_set_pending(rc, 2, 1);
        // With an error already pending the start is skipped and status counts as 0, which keeps
        // the earlier error. app_started still becomes false, because it is taken from the pending
        // state.
        if (const int status = pending(rc) ? 0 : uiapst(tk, &app); status != 0)
            toolkit_failed(rc, status);
        app_started = !pending(rc);
    }
    if (!pending(rc)) {
        ui_window_attrs root{};
        root.mask = UIWA_TITLE | UIWA_NAME;
        root.title = text_string(app_name.c_str());
        root.name = text_string(designer(rc) ? "k25des" : "k25run");
        ui_ws_attrs ws{};
        // The two masks differ only in bit 0x10, which is added when a report was named at
        // start-up.
        ws.mask = shell->started_with_report ? 0x4039 : 0x4029;
        ws.callback = menus && menus->app_events ? menus->app_events : ws_event;
        ws.user_data = menus && menus->app_events ? menus->app_event_data : nullptr;
        ws.root_attrs = &root;
        ws.single_document = 1;
        ws.three_d = 1;
        if (uiwsst(tk, &ws) != 0)
            err_set_pending(rc, 4, 3000);
        ws_started = !pending(rc);
    }
    if (!pending(rc)) {
        rem_startup start{};
        if (remsu(tk, &start) != 0)
            err_set_pending(rc, 4, 3020);
        rem_started = !pending(rc);
    }
    // The file dialog, the work block and the printer every window of the shell shares.
    if (!pending(rc)) {
        ui_file_dialog_attrs attrs{};
        shell->file_dialog = uifdc(tk, &attrs);
        if (!shell->file_dialog)
            err_set_pending(rc, 4, 3001);
    }
    if (!pending(rc)) {
        shell->work_block = rmem_alloc(rc, 36);
        ui_printer_attrs printer{};
        shell->printer = uiprc(tk, &printer);
    }
    if (!pending(rc) && designer(rc))
        shell->listeners = shell_listeners_create(rc);
    bool menus_loaded = false;
    if (!pending(rc) && menus) {
        shell->menu_command = menus->command;
        shell->window_menu = menus->window_menu;
        menus->load(rc);
        // Set even if load left an error pending, so free is called whenever load has run.
        menus_loaded = true;
    }
    if (!pending(rc)) {
        rc->toolkit_active = 1;
        // The root window is the runner's main window: titled with the application's name.
        ui_window *root = nullptr;
        if (uiwsgr(tk, &root) == 0 && root) {
            ui_window_attrs title{};
            title.mask = UIWA_TITLE;
            title.title = text_string(app_name.c_str());
            uiwns(tk, root, &title);
            uiwnsh(tk, root);
        }
        // Blocks until uiwsqu is called, as ws_event does on a quit request. toolkit_active is 1
        // only around the loop and the showing of the root window.
        uiwsru(tk);
        rc->toolkit_active = 0;
    }
    // Shut-down, in reverse; the pending message list goes out before the window system does.
    if (menus_loaded)
        menus->free(rc);
    // A failing shut-down step does not stop the later ones. toolkit_failed keeps a kind that is
    // already set, so the first error is the one shown at the end.
    if (shell->printer)
        if (const int status = uiprd(tk, static_cast<ui_surface *>(shell->printer)); status != 0)
            toolkit_failed(rc, status);
    rmem_free(rc, shell->work_block);
    if (shell->file_dialog)
        if (const int status = uifdd(tk, static_cast<ui_file_dialog *>(shell->file_dialog)); status != 0)
            toolkit_failed(rc, status);
    // The printer, work block and file dialog are released before this, because their pointers
    // live in the record it frees.
    shell_record_destroy(rc);
    if (menus && menus->language_end)
        menus->language_end(rc);
    if (rem_started)
        remsd(tk);
    if (ws_started) {
        shell_flush_message_list(rc);
        if (const int status = uiwssh(tk); status != 0)
            toolkit_failed(rc, status);
    }
    if (app_started)
        if (const int status = uiapsh(tk); status != 0)
            toolkit_failed(rc, status);
    show_pending(rc);
}

// Starts the window system alone, without a shell record or root attributes. Returns 1 on success
// and 0 for a null toolkit or a failed start; no error is set pending here, so the caller must act
// on the result.
int32_t shell_start_run_windows(ut_context *tk)
{
    if (!tk)
        return 0;
    ui_ws_attrs ws{};
    ws.mask = 0x10;
    ws.single_document = 1;
    return uiwsst(tk, &ws) == 0 ? 1 : 0;
}
