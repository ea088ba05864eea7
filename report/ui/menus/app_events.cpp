// The window system's application events: the start-up work that runs once the loop is up
// (logon with the command line's user id, then the application's menu bar), the About, Help
// and Exit requests and the application bar's commands, and the text of another program's
// request to open a report.
#include <cctype>
#include <cstring>
#include <strings.h>
#include <string>

#include "kolvane.h"
#include "ole_container.h"
#include "runctl.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

ut_context *toolkit(run_context *rc)
{
    return static_cast<ut_context *>(rc->store_context);
}

void show_and_clear(run_context *rc)
{
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
    rc->pending_kind = 0;
    rc->pending_code = 0;
}

void command(run_context *rc, int32_t number, ui_window *window)
{
    if (rc->ui_shell && rc->ui_shell->menu_command)
        rc->ui_shell->menu_command(rc, number, window);
}

ui_window *active_window(run_context *rc)
{
    return rc->ui_shell ? rc->ui_shell->active_window : nullptr;
}

// The start-up request: the command line's user id, then the application's bar.
void start_up(run_context *rc)
{
    shell_record *shell = rc->ui_shell;
    if (!shell)
        return;
    const int32_t destination = rc->options && rc->options->destype ? rc->options->destype : 22051;
    if (rc->options && rc->options->userid && *rc->options->userid) {
        std::string userid = rc->options->userid;
        // A failed logon opens the connect dialog on the command line's user and database
        // (never its password).
        if (!fe_logon(rc, userid.c_str())) {
            show_and_clear(rc);
            dlg_connect(rc);
        }
        std::fill(userid.begin(), userid.end(), '\0');
        if (rc->program_type != 3 && rc->program_type != 4)
            shell_connect_state_changed(rc);
    }
    if (shell->started_with_report) {
        // A program started with a report lives as long as that report's run.
        if (!doc_run_named_file(rc, rc->options->report, destination)) {
            show_and_clear(rc);
            command(rc, 32779, nullptr);
        }
        shell->switch_deferred = 0;
        return;
    }
    menu_build_window_bar(rc, 201, nullptr);
    show_and_clear(rc);
    if (rc->program_type == 1) {
        // The designer opens the report its command line names, a text definition file
        // (".rex") as text, as a run reads it.
        const char *named = rc->options ? rc->options->report : nullptr;
        const size_t length = named ? std::strlen(named) : 0;
        const bool text = length > 4 && strcasecmp(named + length - 4, ".rex") == 0;
        const doc_open_request request{named, 0};
        if (named && *named)
            doc_open_completion(rc, &request, text ? 3 : 2, nullptr);
        show_and_clear(rc);
    }
    shell->switch_deferred = 0;
}

void handle_timer(run_context *rc, shell_start_request *request)
{
    ut_context *tk = toolkit(rc);
    if (request->timer) {
        uitmca(tk, request->timer);
        uitmd(tk, request->timer);
        request->timer = nullptr;
    }
    // The request itself goes with the shell (menu_shell_main), fired or not.
    if (request->kind == 0) {
        start_up(rc);
        request->started = 1;
    }
}

}  // namespace

int32_t app_parse_execute(const char *text, char *name, size_t size)
{
    if (!text || !name || size == 0)
        return 0;
    name[0] = '\0';
    // At most 511 characters of the request are looked at.
    const std::string request(text, strnlen(text, 511));
    if (request.size() < 4)
        return 0;
    for (int i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(request[i])) != "open"[i])
            return 0;
    const size_t first = request.find('"', 4);
    const size_t second = first == std::string::npos ? first : request.find('"', first + 1);
    if (second == std::string::npos || second == first + 1 || second - first - 1 >= size)
        return 0;
    std::memcpy(name, request.data() + first + 1, second - first - 1);
    name[second - first - 1] = '\0';
    return 1;
}

int32_t app_accepts_initiate(const char *application, int32_t program_type)
{
    if (!application || !*application)
        return 0;
    // The base name: without the folders and the extension.
    const char *base = application;
    for (const char *p = application; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    const char *dot = std::strrchr(base, '.');
    const size_t length = dot && dot != base ? size_t(dot - base) : std::strlen(base);
    const char *wanted = program_type == 1 ? "k25des32" : program_type == 2 ? "brisolt32" : nullptr;
    return wanted && length == std::strlen(wanted) && strncasecmp(base, wanted, length) == 0 ? 1 : 0;
}

int app_event_handler(ut_context *tk, ui_event *event, void *data)
{
    auto *request = static_cast<shell_start_request *>(data);
    run_context *rc = request ? request->rc : nullptr;
    if (!rc || !event)
        return 0;
    switch (event->word[0]) {
    case UIEV_WS_STARTED: {
        // The start-up work waits for the loop, so that its windows and alerts can be answered.
        ui_timer_attrs attrs{};
        attrs.mask = UITMA_CALLBACK;
        attrs.callback = app_event_handler;
        attrs.user_data = request;
        request->timer = uitmc(tk, &attrs);
        rc->toolkit_active = 1;
        // The interpreter and its session come before any document, so that the units of every
        // report opened have theirs in that session, where the interpreter sets breakpoints
        // and the runs find them. Without it the program goes on, as it would without a
        // language environment.
        if (!pue_language_ui(rc))
            show_and_clear(rc);
        // The root window holds the run's objects; a run without OLE refuses and goes on.
        ole_register_window(rc, nullptr);
        const bool with_report = rc->ui_shell && rc->ui_shell->started_with_report;
        if (!request->timer || uitmsc(tk, request->timer, with_report ? 0 : 300) != 0) {
            err_set_pending(rc, 2, 1);
            show_and_clear(rc);
            // No start-up work will come: another program's requests need not wait for it.
            request->started = 1;
        }
        app_execute_listen(tk, request);
        return 0;
    }
    case UIEV_RUN_END: app_execute_stop(request); return 0;
    case 3: command(rc, 32770, active_window(rc)); return 0;
    case UIEV_WS_HELP: command(rc, 601, active_window(rc)); return 0;
    case UIEV_WS_QUIT: command(rc, 32779, active_window(rc)); return 0;
    case 7: command(rc, static_cast<int32_t>(event->word[2] & 0xFFFF), active_window(rc)); return 0;
    case UIEV_TIMER: handle_timer(rc, request); return 0;
    case 33434: {
        auto *application = reinterpret_cast<const char *>(event->word[2]);
        event->word[3] = static_cast<uintptr_t>(app_accepts_initiate(application, rc->program_type));
        return 0;
    }
    case 33767: {
        char name[512];
        event->word[3] = 0;
        if (!app_parse_execute(reinterpret_cast<const char *>(event->word[2]), name, sizeof name))
            return 0;
        ui_window *root = nullptr;
        if (uiwsgr(tk, &root) == 0 && root)
            uiwnsh(tk, root);
        if (rc->program_type == 1) {
            const doc_open_request open{name, 0};
            event->word[3] = doc_open_completion(rc, &open, 2, nullptr) ? 1 : 0;
        } else {
            event->word[3] = doc_run_named_file(rc, name, 22051) ? 1 : 0;
        }
        show_and_clear(rc);
        return 0;
    }
    default: return 0;
    }
}

shell_start_request *app_start_request_create(run_context *rc)
{
    auto *request = static_cast<shell_start_request *>(rmem_alloc(rc, sizeof(shell_start_request)));
    if (request) {
        *request = shell_start_request{};
        request->rc = rc;
    }
    return request;
}
