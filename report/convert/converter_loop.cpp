// The converter's service entry and its batch loop: the conversion request run control read
// from the command line, the log-on when a database takes part, one conversion per module
// through run control's engines with the overwrite question, and a log line per module.
//
// The loop never waits on a question nobody can answer: a run without windows and without
// a terminal answers Cancel at once, and a cancelled run ends as a failure (1), as does any
// result of an engine that the loop does not know.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "conv.h"
#include "converter.h"
#include "db.h"
#include "definition_store.h"
#include "dep.h"
#include "kolvane.h"
#include "kolvane_dialogs.h"
#include "rem.h"
#include "ut_error.h"
#include "ros.h"
#include "runctl.h"
#include "ut_context.h"
#include "win.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

const char *const kService = "zqn_ym20_conb";

bool is_database(int32_t kind) { return kind == CONV_REPORT_DB || kind == CONV_LIBRARY_DB; }

// Formats a message with up to two texts into `out` (512 bytes, no prefix).
std::string formatted(run_context *rc, int32_t number, const char *a, const char *b = nullptr)
{
    err_set_message_arg(rc, 0, a, 1);
    if (b)
        err_set_message_arg(rc, 1, b, 1);
    char text[512];
    int32_t size = sizeof text;
    err_format_message(rc, number, nullptr, 0, text, &size);
    return text;
}

void report(run_context *rc, int32_t number, const char *a, const char *b = nullptr)
{
    err_set_message_arg(rc, 0, a, 1);
    if (b)
        err_set_message_arg(rc, 1, b, 1);
    err_report_message(rc, number, nullptr);
}

// The question on the terminal: Yes, No or Cancel; end of input is Cancel.
int32_t ask_on_terminal(const std::string &question)
{
    for (;;) {
        std::fprintf(stderr, "Overwrite: %s [y/n/c] ", question.c_str());
        std::fflush(stderr);
        char line[64];
        if (!std::fgets(line, sizeof line, stdin))
            return CONV_CANCELLED;
        switch (line[0]) {
        case 'y': case 'Y': return CONV_CONVERTED;
        case 'n': case 'N': return CONV_NOT_CONVERTED;
        case 'c': case 'C': return CONV_CANCELLED;
        default: break;
        }
    }
}

// The definition store's session on the run's connection, for database sources and
// destinations; null after message 825.
ros_store *open_database_store(run_context *rc)
{
    auto *ctx = static_cast<ut_context *>(rc->store_context);
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_LOGON;
    o.flags = rosBE_DATABASE;
    o.logon = rc->connect_string;
    o.password = "";
    ros_store *st = ctx && rc->connect_string ? rosopn(ctx, &o) : nullptr;
    if (!st)
        err_report_message(rc, K25_NO_DATABASE_CONNECTION_IS_SUITABLE_FOR, nullptr);
    return st;
}

// The parts of the toolkit a program that owns it starts around its conversions: the
// application, the resource manager, the error stack and the shell with its designer state.
// False after message 3020 (the resource manager did not start).
struct owned_toolkit {
    bool application = false, resources = false, error_stack = false;
};
bool start_owned_toolkit(run_context *rc, owned_toolkit &t)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    if (!toolkit)
        return true;
    rc->shell = static_cast<run_shell *>(rmem_alloc(rc, sizeof(run_shell)));
    if (!rc->shell)
        return false;
    *rc->shell = run_shell{};
    if (!toolkit->slot[UT_SLOT_APPLICATION]) {
        ui_application_attrs a{};
        a.mask = 0x4;
        a.name = {const_cast<char *>(msg_text(rc, K25_TARVEX_10000)), -1, 0};
        t.application = ssuiapst(0x400000, 0, 1) == 0 && uiapst(toolkit, &a) == 0;
    }
    rem_startup none{};
    if (remsu(toolkit, &none) != 0) {
        err_report_message(rc, K25_RESOURCE_MANAGER_COULD_NOT_BE_STARTED, nullptr);
        return false;
    }
    t.resources = true;
    t.error_stack = uterst(toolkit) == 0;
    rc->shell->open_windows = calpcreate(rc->ca, 0, nullptr);
    return true;
}
void stop_owned_toolkit(run_context *rc, owned_toolkit &t)
{
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    if (rc->shell) {
        if (rc->shell->open_windows)
            calpdestroy(rc->ca, rc->shell->open_windows);
        rmem_free(rc, rc->shell);
        rc->shell = nullptr;
    }
    if (t.error_stack)
        utersh(toolkit);
    if (t.resources)
        remsd(toolkit);
    if (t.application)
        uiapsh(toolkit);
    t = owned_toolkit{};
}

// A message of the interpreter that does not start with a line end begins a line of its own
// (a Quarro put's new line comes as a message of its own and ends the line before it).
struct batch_lines {
    bool open = false;
};

uint32_t write_batch_line(ca_context *c, dep_session *, uintptr_t data, const char *text)
{
    auto *lines = reinterpret_cast<batch_lines *>(data);
    if (lines->open && text[0] != '\n')
        if (const uint32_t status = caxiomessage(c, "\n"))
            return status;
    const size_t n = std::strlen(text);
    lines->open = n > 0 && text[n - 1] != '\n';
    return caxiomessage(c, n ? text : "\n");
}

// A library conversion's command line in its language context's interpreter. The library
// commands keep their files through the definition store's toolkit, which the common area
// holds only for the length of the line.
int32_t interpret_line(run_context *rc, runtime_session *context, const char *command)
{
    if (!context)
        return 1;
    depcx_request query{};
    query.mask0 = 1u << 12;
    if (depcxget(context, &query) != 0 || !query.interpreter)
        return 1;
    // The interpreter's messages are pieces of lines; the batch output gets them as whole
    // lines, the last one ended when the command is done.
    depcx_request hook{};
    hook.mask0 = 1u << 25;
    if (depcxget(context, &hook) != 0)
        return 1;
    batch_lines lines{};
    depcx_request ours{};
    ours.mask0 = 1u << 25;
    ours.message = write_batch_line;
    ours.message_data = reinterpret_cast<uintptr_t>(&lines);
    if (!hook.message && depcxset(context, &ours) != 0)
        return 1;
    void *lent = rc->ca->rem_context;
    rc->ca->rem_context = rc->store_context;
    const uint32_t status = deiininterpret(rc->ca, query.interpreter, command, 1);
    rc->ca->rem_context = lent;
    if (!hook.message) {
        if (lines.open)
            caxiomessage(rc->ca, "\n");
        depcxset(context, &hook);
    }
    return status == 0 ? 0 : 1;
}

} // namespace

// Blanks the passwords of the userid argument in place: the keyword form anywhere, or the
// first value given without keywords (the userid is the converter's first keyword); the
// call interface knows where a connect string keeps them (a "/" before the "@" only, since
// the database part may be a path, and a DSN-less ODBC text's PWD).
void conv_blank_password_arguments(int argc, char **argv)
{
    const size_t keyword = std::strlen("userid=");
    for (int i = 1; i < argc; ++i) {
        char *connect = argv[i];
        if (strncasecmp(connect, "userid=", keyword) == 0)
            connect += keyword;
        else if (i != 1 || std::strchr(connect, '='))
            continue;
        upi_blank_passwords(connect);
    }
}

int32_t conv_read_request(run_context *rc, conv_request *r)
{
    *r = conv_request{};
    if (!rc->conversion)
        return 0;
    *r = *rc->conversion;
    rmem_free(rc, rc->conversion);
    rc->conversion = nullptr;
    rc->conv_mirror = r->mirror;
    // The run's own services (log file, log-on, end of run) read these from the run options.
    if (!rc->options) {
        rc->options = static_cast<run_options *>(rmem_alloc(rc, sizeof(run_options)));
        if (!rc->options)
            return 0;
    }
    rc->options->batch = r->batch;
    rc->options->logfile = r->logfile ? rmem_strdup(rc, r->logfile) : nullptr;
    rc->options->cmdfile = r->cmdfile ? rmem_strdup(rc, r->cmdfile) : nullptr;
    return 1;
}

void conv_free_request(run_context *rc, conv_request *r)
{
    cmdl_free_conversion_request(rc, r);
}

int32_t conv_confirm_overwrite(run_context *rc, const char *destination)
{
    if (rc->dialogs && rc->dialogs->alert) {
        const int32_t answer = fe_confirm_overwrite(rc, destination);
        return answer == 1 ? CONV_CONVERTED : answer == 2 ? CONV_NOT_CONVERTED : CONV_CANCELLED;
    }
    if (!isatty(STDIN_FILENO))
        return CONV_CANCELLED;
    return ask_on_terminal(formatted(rc, 20109, destination));
}

int32_t conv_main_loop(run_context *rc, conv_request *r)
{
    rc->console_output = 1;
    const int32_t from = r->source_kind, to = r->destination_kind;
    const bool report_pair = from >= 1 && from <= 3 && to >= 1 && to <= 4;
    const bool library_pair = from >= 5 && from <= 7 && to >= 5 && to <= 7;
    if (!report_pair && !library_pair) {
        err_report_message(rc, K25_THESE_SOURCE_AND_DESTINATION_TYPES_CANNOT, nullptr);
        return 1;
    }
    ros_store *database_store = nullptr;
    if (r->userid || is_database(from) || is_database(to)) {
        if (!run_logon_userid(rc, r->userid))
            return 1;
        if (is_database(from) || is_database(to)) {
            database_store = open_database_store(rc);
            if (!database_store)
                return 1;
            rc->store = database_store;
            // A query's "DB:" source names a query module of this store.
            rc->store_lookup = defdb_store_lookup;
        }
    }
    ca_list *modules = nullptr, *destinations = nullptr;
    int32_t result = 0;
    // The reports' conversions share one language context to compile their units in.
    const conv_units_context language(rc, report_pair && conv_keeps_compiled_code(to));
    owned_toolkit owned;
    // The interactive road has started the toolkit itself; a batch run of a program that owns
    // it starts what the conversions may ask of it.
    const bool own = rc->mode_value && !rc->toolkit_active;
    if (!conv_expand_source_list(rc, from, r->sources, to, r->destinations, &modules, &destinations)) {
        result = 1;
    } else if (own && !start_owned_toolkit(rc, owned)) {
        result = 3020;
    } else {
        const int32_t count = modules ? calpnitems(rc->ca, modules) : 0;
        for (int32_t i = 0; i < count; ++i) {
            const char *module = reinterpret_cast<const char *>(calpitem(rc->ca, modules, i));
            char *destination = rmem_strdup(rc, reinterpret_cast<const char *>(calpitem(rc->ca, destinations, i)));
            if (!destination) {
                result = 1;
                break;
            }
            run_append_log_file(rc, formatted(rc, 25200, module, destination).c_str());
            const int32_t answer =
                report_pair ? conv_convert_report(rc, from, module, to, &destination, r->unit, r->page_width,
                                                  r->page_height, r->form_width, r->form_height, r->overwrite,
                                                  conv_confirm_overwrite)
                            : conv_convert_library(rc, from, module, to, &destination, r->overwrite,
                                                   conv_confirm_overwrite);
            const bool stop = answer == CONV_CANCELLED;
            if (stop) {
                report(rc, 25203, module);
                result = 1;
            } else if (answer == CONV_NOT_CONVERTED && r->overwrite == CONV_KEEP) {
                report(rc, 25201, module, destination);
                result = 1;
            } else if (answer != CONV_CONVERTED) {
                report(rc, 25202, module);
                result = 1;
            }
            rmem_free(rc, destination);
            if (stop)
                break;
        }
    }
    if (own)
        stop_owned_toolkit(rc, owned);
    conv_free_module_lists(rc, modules, destinations);
    if (uiapqp() != 3)
        std::fputc('\n', stdout);
    if (database_store) {
        roscls(static_cast<ut_context *>(rc->store_context), database_store);
        rc->store = nullptr;
        rc->store_lookup = nullptr;
    }
    return result;
}

int32_t conv_service_entry(void *host, void *host_data, int32_t toolkit_owner, int32_t argc, char **argv,
                           conv_interactive_fn interactive)
{
    run_context *rc = nullptr;
    const int32_t ready = run_init(host, host_data, RUN_TYPE_CONVERT, toolkit_owner, nullptr, 0, argc, argv, &rc);
    conv_blank_password_arguments(argc, argv);
    if (!rc) {
        msg_print_init_failure();
        return 1;
    }
    // The interpreter and the conversion dialog of the interactive road; no alert, so that
    // the batch loop's overwrite question keeps to the terminal.
    run_dialog_services services{};
    services.interpret = interpret_line;
    services.report_creation = dlg_report_creation;
    rc->dialogs = &services;
    conv_request request{};
    int32_t result = 1;
    if (ready && conv_read_request(rc, &request)) {
        // The interactive road answers for its conversions too, so that a conversion that
        // failed behind the dialog is not reported as a success.
        if (toolkit_owner && !request.batch && interactive)
            result = interactive(rc, &request);
        else
            result = conv_main_loop(rc, &request);
    }
    conv_free_request(rc, &request);
    if (rc->help_listed)
        result = CONV_HELP_LISTED;
    else if (result != 0)
        for (int32_t i = 0; rc->message_list && i < calpnitems(rc->ca, rc->message_list); ++i)
            std::fprintf(stderr, "%s\n", reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
    rc->dialogs = nullptr;
    run_cleanup(rc, nullptr, ready ? uint32_t{0} : uint32_t{RUN_LOG_ALWAYS});
    return result;
}

namespace {

// What the window-system handler of the interactive run needs: the run and its request, and
// the conversions' result.
struct interactive_run {
    run_context *rc;
    conv_request *request;
    int32_t result;
};

void show_message_hook(run_context *rc, const char *text) { conv_show_message(rc, text); }

void free_shell(run_context *rc)
{
    run_shell *shell = rc->shell;
    if (!shell)
        return;
    rc->shell = nullptr;
    for (ca_list *list : {shell->list1, shell->list2, shell->open_windows})
        if (list)
            calpdestroy(rc->ca, list);
    rmem_free(rc, shell);
}

// The open windows of the shell that show the object, in the list's order.
std::vector<run_shell_window *> windows_showing(run_context *rc, defhandle *object)
{
    std::vector<run_shell_window *> out;
    ca_list *list = rc->shell ? rc->shell->open_windows : nullptr;
    for (int32_t i = 0; object && list && i < calpnitems(rc->ca, list); ++i) {
        auto *entry = reinterpret_cast<run_shell_window *>(calpitem(rc->ca, list, i));
        if (entry && entry->object == object)
            out.push_back(entry);
    }
    return out;
}

} // namespace

int32_t conv_show_message(run_context *rc, const char *text)
{
    // Off a display nobody reads the alert: the message goes to the terminal as well.
    if (text && !win_on_display())
        std::fprintf(stderr, "%s\n", text);
    return fe_alert(rc, 1, 0, text, 10306, 0, 0, 1, 0, nullptr);
}

int conv_app_event(ut_context *toolkit, ui_event *event, void *data)
{
    auto *run = static_cast<interactive_run *>(data);
    run_context *rc = run->rc;
    if (event->word[0] == UIEV_RUN_START) {
        rc->toolkit_active = 1;
        if (rc->program_type == RUN_TYPE_CONVERT && rc->dialogs && rc->dialogs->report_creation) {
            // The dialog fills itself from the run's request, lent for as long as it is open.
            rc->conversion = run->request;
            run->result = rc->dialogs->report_creation(rc);
            rc->conversion = nullptr;
        } else if (rc->program_type == RUN_TYPE_CONVERT) {
            run->result = conv_main_loop(rc, run->request);
        }
        uiwsda(toolkit);
        const int status = uiwsqu(toolkit);
        if (status != 0) {
            if (!rc->pending_kind)
                err_set_pending(rc, ERR_KIND_TOOLKIT, static_cast<uint32_t>(status));
            err_report_pending(rc);
            rc->pending_kind = 0;
            rc->pending_code = 0;
            rc->pending_flags = 0;
            err_free_saved_stack(rc, &rc->saved_error);
        }
    } else if (event->word[0] == UIEV_RUN_END) {
        rc->toolkit_active = 0;
    }
    return 0;
}

int32_t conv_ui_startup(run_context *rc, conv_request *request)
{
    rc->message_hook = show_message_hook;
    rc->hook_active = 1;
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    interactive_run run{rc, request, 1};
    bool application = false, window_system = false, resources = false, error_stack = false, ui_shell = false;
    rc->shell = static_cast<run_shell *>(rmem_alloc(rc, sizeof(run_shell)));
    if (rc->shell)
        *rc->shell = run_shell{};
    if (!rc->pending_kind && rc->shell && toolkit) {
        ui_application_attrs a{};
        a.mask = 0x4;
        a.name = {const_cast<char *>(msg_text(rc, K25_TARVEX_10000)), -1, 0};
        const int status = (toolkit->slot[UT_SLOT_APPLICATION] || ssuiapst(0x400000, 0, 1) == 0) ? uiapst(toolkit, &a) : 1;
        if (status != 0)
            err_set_pending(rc, ERR_KIND_TOOLKIT, static_cast<uint32_t>(status));
        application = status == 0;
    }
    if (application) {
        ui_ws_attrs ws{};
        ws.mask = 0x01 | 0x10;
        ws.callback = conv_app_event;
        ws.user_data = &run;
        ws.single_document = 1;
        if (uiwsst(toolkit, &ws) != 0)
            err_set_pending(rc, ERR_KIND_REPORT, 3000);
        else
            window_system = true;
        rc->display = window_system;
    }
    // The conversion dialog is a window of the user-interface resource file, opened through
    // the runtime's shell record.
    if (window_system) {
        rem_startup none{};
        resources = remsu(toolkit, &none) == 0;
        if (!resources)
            err_set_pending(rc, ERR_KIND_REPORT, 3020);
        else
            error_stack = uterst(toolkit) == 0;
    }
    if (resources) {
        rc->shell->list1 = calpcreate(rc->ca, 0, nullptr);
        rc->shell->list2 = calpcreate(rc->ca, 0, nullptr);
        rc->shell->open_windows = calpcreate(rc->ca, 0, nullptr);
        ui_shell = !rc->ui_shell;
        if (ui_shell && !shell_record_create(rc))
            ui_shell = false;
        if (!rc->shell->list1 || !rc->shell->list2 || !rc->shell->open_windows || !rc->ui_shell)
            err_pending_from_common_area(rc);
    }
    if (resources && !rc->pending_kind) {
        ui_file_dialog_attrs none{};
        rc->shell->file_dialog = uifdc(toolkit, &none);
        if (!rc->shell->file_dialog) {
            err_report_message(rc, K25_FILE_DIALOG_COULD_NOT_BE_CREATED, nullptr);
        } else {
            const int status = uiwsru(toolkit);
            if (status != 0 && !rc->pending_kind)
                err_set_pending(rc, ERR_KIND_TOOLKIT, static_cast<uint32_t>(status));
            uifdd(toolkit, rc->shell->file_dialog);
            rc->shell->file_dialog = nullptr;
        }
    }
    if (rc->pending_kind && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    if (ui_shell)
        shell_record_destroy(rc);
    if (error_stack)
        utersh(toolkit);
    if (resources)
        remsd(toolkit);
    if (window_system)
        uiwssh(toolkit);
    if (application)
        uiapsh(toolkit);
    free_shell(rc);
    rc->display = 0;
    rc->hook_active = 0;
    rc->message_hook = nullptr;
    return rc->pending_kind ? 1 : run.result;
}

void conv_notify_object_windows(run_context *rc, defhandle *object)
{
    std::vector<run_shell_window *> windows = windows_showing(rc, object);
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        ui_event changed{};
        changed.word[0] = 8199;
        changed.word[1] = reinterpret_cast<uintptr_t>((*it)->window);
        if ((*it)->window)
            uiedwn(toolkit, (*it)->window, &changed);
    }
}

void conv_find_window_for_object(run_context *rc, defhandle *object)
{
    for (run_shell_window *entry : windows_showing(rc, object)) {
        if (rc->shell->window_callback)
            rc->shell->window_callback(rc, rc->shell, entry, 0);
        if (rc->pending_kind)
            break;
    }
    if (rc->pending_kind && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}

int32_t conv_feature_enabled(int32_t, int32_t) { return 1; }

int32_t dlg_report_creation(run_context *rc)
{
    return dlg_convert_request(rc, rc->conversion, dlg_connect);
}

int32_t dunmarr_main(int argc, char **argv)
{
    if (argc > SVC_MAX_ARGS) {
        std::fprintf(stderr, "dunmarr: at most %d arguments are taken; %d were given.\n", SVC_MAX_ARGS - 1, argc - 1);
        return 1;
    }
    // The first argument may name the program's one service; any other is the command line.
    if (argc >= 2 && std::strcmp(argv[1], kService) == 0) {
        ++argv;
        --argc;
    }
    const int32_t result = conv_service_entry(nullptr, nullptr, 1, argc, argv, conv_ui_startup);
    return result == 0 ? 0 : result == CONV_HELP_LISTED ? 1 : 3;
}
