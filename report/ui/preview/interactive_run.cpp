// The interactive run of the current report and its dispatch: the trigger before the
// parameter form, the form beside the shell, the trigger after it; the run's parameters are
// read again once the user had the chance to change them, and the report goes to the
// previewer, the background server, a file, a printer or mail. Run control's one-report run
// hands its prepared output request over (prev_dispatch_one_report) when the run is not in
// batch, having run the triggers and its own form already.
//
// Entry points: run_interactive, run_dispatch_interactive, run_interactive_finish,
// run_reattach_documents, prev_dispatch_one_report.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "preview_internal.h"

#include "ca_list.h"
#include "definition.h"
#include "kolvane.h"
#include "libraries.h"
#include "paramform.h"
#include "run_context.h"
#include "runctl.h"
#include "ymbsh.h"
#include "k25_messages.h"

namespace {

const char *parameter(run_context *rc, int32_t name)
{
    const std::string keyword = msg_text(rc, name);
    return rc->current_module ? run_param_get(rc, rc->current_module, keyword.c_str()) : nullptr;
}

// A missing parameter, or a value that matches no choice, counts as the first choice.
int32_t choice(run_context *rc, int32_t name, const int32_t *numbers, int32_t count, int32_t given)
{
    const char *value = parameter(rc, name);
    const int32_t index = value && *value ? fe_match_message_choice(rc, value, numbers, count) : -1;
    const int32_t chosen = index >= 0 ? numbers[index] : 0;
    if (chosen)
        return chosen;
    for (int32_t i = 0; i < count; ++i)
        if (numbers[i] == given)
            return given;
    return numbers[0];
}

void close_status(run_context *rc)
{
    if (rc->status_close)
        rc->status_close(rc);
}

int32_t fail(run_context *rc, int32_t message)
{
    err_report_message(rc, message, nullptr);
    rc->result_code = message;
    return message;
}

// A name relative to this run's folder, named whole; any other name as it is.
std::string named_whole(const char *name)
{
    std::string text = name ? name : "";
    if (text.empty() || text[0] == '/' || text[0] == '\\')
        return text;
    std::error_code failed;
    const std::filesystem::path whole = std::filesystem::absolute(text, failed);
    return failed ? text : whole.string();
}

// The background server takes the run as RUN_REPORT hands a background run to it. The server
// runs in a folder of its own: the report file and the output file named from here are named
// whole (a report stored in the database keeps its name).
int32_t background_run(run_context *rc, const run_output_request &r)
{
    std::string line;
    auto word = [&](int32_t keyword, const char *value) {
        if (!value || !*value)
            return;
        std::string quoted = value;
        for (size_t at = 0; (at = quoted.find('\'', at)) != std::string::npos; at += 2)
            quoted.insert(at, 1, '\'');
        line += std::string(msg_text(rc, keyword)) + "='" + quoted + "' ";
    };
    const char *report = rc->options ? rc->options->report : nullptr;
    std::error_code absent;
    word(10219, report && std::filesystem::is_regular_file(report, absent) ? named_whole(report).c_str() : report);
    word(10200, msg_text(rc, r.destype));
    word(10201, r.destype == 22052 ? named_whole(r.desname).c_str() : r.desname);
    word(10202, r.desformat);
    word(10207, msg_text(rc, r.orientation));
    word(10203, std::to_string(r.copies).c_str());
    word(10209, msg_text(rc, r.mode));
    word(10208, msg_text(rc, K25_YES_20132));
    std::vector<char> text(line.begin(), line.end());
    text.push_back(0);
    char *words = text.data();
    return rsvc_run_report_builtin(rc, &words, 1) == 0 ? 0 : rc->last_message_number;
}

// While the form triggers run and the parameter form is made, the run's messages come in
// alerts: a form refused (a field that shows no parameter) is said at once, not kept for the
// shell's end.
struct alerted_messages {
    run_context *rc;
    run_message_hook hook;
    int32_t active;
    explicit alerted_messages(run_context *r) : rc(r), hook(r->message_hook), active(r->hook_active)
    {
        if (rc->ui_shell) {
            rc->message_hook = run_message_alert_callback;
            rc->hook_active = 1;
        }
    }
    ~alerted_messages()
    {
        rc->message_hook = hook;
        rc->hook_active = active;
    }
};

// The report's trigger before (10) or after (11) the parameter form: true when the run goes on.
bool form_trigger(run_context *rc, int32_t kind)
{
    const alerted_messages alerted(rc);
    return !rc->program || !rc->program->form_trigger || rc->program->form_trigger(rc, kind);
}

// The form, once its values are taken, goes before the output starts.
void close_form(run_context *rc, pform_record *&form)
{
    if (form)
        pform_close(rc, form);
    form = nullptr;
}

// The destination of the prepared request read again from the run's parameters, and the
// output; the form (or null) closes before the output starts.
void dispatch(run_context *rc, pform_record *form)
{
    const run_output_request *pending = rc->pending_output;
    if (!pending) {
        err_report_message(rc, K25_DESTINATION_TYPE_CANNOT_BE_USED_FOR, nullptr);
        rc->result_code = 549;
        run_interactive_finish(rc);
        return;
    }
    run_output_request request = *pending;
    static const int32_t destypes[] = {22051, 22052, 22053, 22055, 22056};
    static const int32_t modes[] = {22043, 22041, 22042};
    static const int32_t no_yes[] = {20133, 20132};
    static const int32_t orientations[] = {22043, 22057, 22058};
    request.destype = choice(rc, 10200, destypes, 5, pending->destype);
    int32_t mode = choice(rc, 10209, modes, 3, pending->mode);
    if (mode == 22043)
        mode = rc->mode_value == 1 ? 22041 : 22042;
    request.mode = mode;
    const bool background = choice(rc, 10208, no_yes, 2, rc->options ? rc->options->background : 0) == 20132;
    if (request.destype == 22056 && mode == 22042)
        request.destype = 22051;
    int32_t result = 0;
    if (request.destype == 22051 || request.destype == 22056) {
        if (background) {
            fail(rc, 190);
            run_interactive_finish(rc);
            return;
        }
        close_form(rc, form);
        if (request.destype == 22056) {
            run_param_apply_system_params(rc, request.module);
            request.desname = parameter(rc, 10201);
            request.desformat = parameter(rc, 10202);
        }
        result = run_output(rc, request);
    } else {
        if (background && rc->program_type != RUN_TYPE_RUNTIME) {
            fail(rc, 196);
            run_interactive_finish(rc);
            return;
        }
        // A file without a name is named after the module, by its format's extension.
        run_param_apply_system_params(rc, request.module);
        request.desname = parameter(rc, 10201);
        request.desformat = parameter(rc, 10202);
        request.orientation = choice(rc, 10207, orientations, 3, pending->orientation);
        if (const char *copies = parameter(rc, 10203); copies && *copies) {
            std::string text = copies;
            int32_t number = 0;
            request.copies = util_parse_number_text(rc, text.data(), &number, 0) == 0 && number > 0 ? number : 1;
        }
        close_form(rc, form);
        if (background) {
            result = background_run(rc, request);
        } else {
            if (request.destype == 22055)
                request.copies = 1;
            rc->run_record |= RUN_RECORD_OUTPUT;
            stw_open(rc, 0);
            result = run_output(rc, request);
            close_status(rc);
        }
    }
    rc->result_code = result;
    run_interactive_finish(rc);
}

}  // namespace

void run_dispatch_interactive(run_context *rc, void *parameter_form)
{
    auto *form = static_cast<pform_record *>(parameter_form);
    if (!form_trigger(rc, 11)) {
        close_form(rc, form);
        run_interactive_finish(rc);
        return;
    }
    dispatch(rc, form);
}

int32_t run_interactive(run_context *rc, void *parameter_source, int32_t destination_override)
{
    (void)parameter_source;
    if (!rc->database) {
        // The connect dialog belongs to the shell; without a logon nothing runs.
        run_interactive_finish(rc);
        return 0;
    }
    // The override holds for building the parameter list only.
    run_options *o = rc->options;
    const int32_t saved = o ? o->destype : 0;
    if (o && destination_override)
        o->destype = destination_override;
    if (rc->current_module)
        run_param_build_list(rc, rc->current_module);
    if (o)
        o->destype = saved;
    if (!form_trigger(rc, 10)) {
        run_interactive_finish(rc);
        return 0;
    }
    const int32_t accepted = rc->current_module ? run_param_apply_command_line(rc, rc->current_module) : 1;
    rc->run_record |= RUN_RECORD_RUNNING;
    rc->run_record &= uint8_t(~RUN_RECORD_CHANGED);
    // The form stays open beside the shell; its run button goes on through the dispatch and
    // its cancel ends the run.
    if (o && o->show_param_form) {
        pform_record *form = nullptr;
        {
            const alerted_messages alerted(rc);
            form = pform_run(rc, 0);
        }
        if (!form) {
            run_interactive_finish(rc);
            return 0;
        }
        form->dispatch = run_dispatch_interactive;
        form->finish = run_interactive_finish;
        return 1;
    }
    if (accepted != 1) {
        rc->result_code = 546;
        run_interactive_finish(rc);
        return 0;
    }
    run_dispatch_interactive(rc, nullptr);
    return rc->result_code;
}

void run_interactive_finish(run_context *rc)
{
    if (!(rc->run_record & RUN_RECORD_RUNNING))
        return;
    rc->run_record &= uint8_t(~(RUN_RECORD_OUTPUT | RUN_RECORD_RUNNING));
    trc_flush_buffer(rc);
    if (rc->busy)
        rc->busy(rc, 0, 0);
}

int32_t prev_dispatch_one_report(run_context *rc, run_output_request *request)
{
    const run_output_request *outer = rc->pending_output;
    ut_context *tk = prev_toolkit(rc);
    // The window system runs for the run's windows when nobody started it before.
    const bool own_windows = shell_start_run_windows(tk) != 0;
    rc->pending_output = request;
    rc->status_window_wanted = 1;
    rc->result_code = 0;
    // The one-report run has built and checked the parameters already.
    rc->run_record |= RUN_RECORD_RUNNING;
    // Run control has run the trigger after the form already.
    dispatch(rc, nullptr);
    rc->pending_output = outer;
    if (own_windows)
        uiwssh(tk);
    return rc->result_code;
}

void run_reattach_documents(run_context *rc, ca_list *documents)
{
    for (int32_t i = 0; documents && i < calpnitems(rc->ca, documents); ++i) {
        auto *document = reinterpret_cast<shell_document *>(calpitem(rc->ca, documents, i));
        if (!document || !document->module)
            continue;
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, document->module));
        if (!m)
            continue;
        // The connection it came from is gone: the module is saved anew from now on.
        if (m->store_kind == 1)
            m->store_kind = 0;
        for (int32_t k = 0; m->libraries && k < calpnitems(rc->ca, m->libraries); ++k) {
            auto *entry = reinterpret_cast<qrolib_entry *>(calpitem(rc->ca, m->libraries, k));
            bool newer = false;
            uintptr_t handle = 0;
            if (!entry || !entry->name)
                continue;
            if (const uint32_t e = qrolib_open_file(rc, document->module, entry->name, &newer, &handle);
                e && e != 756) {
                err_set_pending(rc, ERR_KIND_COMMON_CODED, e);
                break;
            }
            if (handle)
                entry->handle = handle;
        }
        defmem_unlock(rc, document->module);
    }
}
