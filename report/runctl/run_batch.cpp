// The run of one report without the interactive main window: logon, the report opened and
// made current, its parameters from the command line, the destination checks, and the hand
// over to the report's own run, the program's output service (rc->program). Mail output
// runs the report into a temporary file that is then sent.
//
// The transaction is ended here by the run's success and failure actions once the output
// run has answered.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <unistd.h>

#include "definition.h"
#include "definition_store.h"
#include "libraries.h"
#include "page_setup.h"
#include "runctl.h"
#include "win.h"
#include "k25_messages.h"

namespace {

const char *parameter_or_option(run_context *rc, defhandle *module, int32_t keyword, const char *option)
{
    const std::string name = msg_text(rc, keyword);
    const char *value = run_param_get(rc, module, name.c_str());
    return value && *value ? value : option;
}

// The runner's own run that shows its parameter form or its pages on the screen needs a person
// at a display: without one the pages would be made for nobody and the run would end as if it
// went well. One line says so, with the reason the window system gives.
bool screen_cannot_be_shown(run_context *rc)
{
    char why[256] = "";
    if (!rc->status_window_wanted || rc->program_type != RUN_TYPE_RUNTIME || win_display_reachable(why, sizeof why) >= 0)
        return false;
    run_report_no_display(rc, why);
    return true;
}

int32_t choice(run_context *rc, defhandle *module, int32_t keyword, int32_t option, const int32_t *words,
               int32_t count)
{
    const std::string name = msg_text(rc, keyword);
    const char *value = run_param_get(rc, module, name.c_str());
    if (!value || !*value)
        return option ? option : words[0];
    std::string text = value;
    const int32_t index = fe_match_message_choice(rc, text.data(), words, nullptr, count, 0, 0);
    return words[index < 0 ? 0 : index];
}

// Keywords the table lacks must name parameters of the report.
bool unknown_keywords(run_context *rc, defhandle *module)
{
    for (int32_t i = 0; rc->keywords && i < calpnitems(rc->ca, rc->keywords); ++i) {
        auto *o = reinterpret_cast<ca_option *>(calpitem(rc->ca, rc->keywords, i));
        if (!(o->flags & CACL_ADDED))
            continue;
        defhandle *object = defobj_find_by_name(rc, module, DEFK_COLUMN, o->name);
        bool parameter = false;
        if (object) {
            auto *c = static_cast<defobj_column *>(defobj_lock_parts(rc, object));
            parameter = c && (c->source == 2 || c->source == 3);
            defobj_unlock_parts(rc, object);
        }
        if (!parameter) {
            err_set_message_arg(rc, 0, o->name, 1);
            err_report_message(rc, K25_UNKNOWN_KEYWORD, nullptr);
            return true;
        }
    }
    return false;
}

int32_t mail_extension_message(const char *format)
{
    std::string f = format ? format : "";
    for (char &ch : f)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (f == "PDF")
        return 4302;
    if (f == "HTML")
        return 4303;
    if (f == "POSTSCRIPT")
        return 4304;
    return 4301;
}

// A batch run whose standard error is a terminal keeps one "page N" line there while its pages
// are formatted, ended when the pages are done.
bool g_progress_line = false;

void terminal_progress(run_context *, int32_t detail, int32_t)
{
    if (detail <= 0)
        return;
    std::fprintf(stderr, "\rpage %d", static_cast<int>(detail));
    std::fflush(stderr);
    g_progress_line = true;
}

void terminal_finish(run_context *)
{
    if (g_progress_line)
        std::fputc('\n', stderr);
    g_progress_line = false;
}

// Follows the output run on the terminal for the length of a batch run, unless someone else
// (the engine worker, a calling run) already follows it.
class TerminalProgress {
public:
    explicit TerminalProgress(run_context *rc) : rc_(rc)
    {
        if (rc->progress || rc->finish || !rc->options || rc->options->batch == 0 || !isatty(STDERR_FILENO))
            return;
        rc->progress = terminal_progress;
        rc->finish = terminal_finish;
        installed_ = true;
    }
    ~TerminalProgress()
    {
        if (!installed_)
            return;
        terminal_finish(rc_);
        rc_->progress = nullptr;
        rc_->finish = nullptr;
    }
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

private:
    run_context *rc_;
    bool installed_ = false;
};

} // namespace

int32_t run_output(run_context *rc, run_output_request &request)
{
    TerminalProgress progress(rc);
    const run_output_runner runner = rc->program ? rc->program->output : nullptr;
    if (!runner) {
        err_report_message(rc, K25_WINDOW_SYSTEM_CANNOT_BE_STARTED, nullptr);
        return 3000;
    }
    if (request.destype != 22055) {
        const int32_t result = runner(rc, &request);
        return result ? result : rc->result_code;
    }
    if (int32_t open = mail_open_session(rc))
        return open;
    char *file = mail_temp_file_name(rc, mail_extension_message(request.desformat));
    if (!file) {
        mail_close_session(rc);
        return 200;
    }
    const char *recipients = request.desname;
    run_output_request to_file = request;
    to_file.desname = file;
    int32_t result = runner(rc, &to_file);
    if (!result)
        result = rc->result_code;
    if (!result)
        result = mail_send_output(rc, file, recipients, 1);
    else
        mail_close_session(rc);
    rmem_free(rc, file);
    return result;
}

namespace {

// The unit of the module's layout (0 without one).
int32_t layout_unit(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *layout = m && m->layout ? static_cast<defobj_layout *>(defmem_lock(rc, m->layout)) : nullptr;
    const int32_t unit = layout ? layout->units : 0;
    if (layout)
        defmem_unlock(rc, m->layout);
    if (m)
        defmem_unlock(rc, module);
    return unit;
}

// A report kept in character cells runs on a bitmap device on a page in inches: its layout
// and parameter form are converted with every object, in the module as loaded, from which the
// output run then reads its definition.
void leave_character_cells(run_context *rc, defhandle *module)
{
    if (rc->options->rundebug) {
        err_set_message_arg(rc, 0, rc->options->report, 1);
        err_report_message(rc, K25_REPORT_IS_LAID_OUT_IN_CHARACTER, nullptr);
    }
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    auto *form = m->param_form ? static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form)) : nullptr;
    // A character page of no size is the default grid of 80 columns by 66 lines.
    const bool sized = layout->page_wid > 0 && layout->page_hgt > 0;
    layout_apply_page_setup(rc, layout, form, 0, sized ? layout->page_wid : 80, sized ? layout->page_hgt : 66, 0, 0,
                            0, 0, m);
    if (form)
        defmem_unlock(rc, m->param_form);
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);
}

// A report named with the text definition file's extension is read from that text.
bool text_definition(const char *name)
{
    const size_t n = name ? std::strlen(name) : 0;
    return n > 4 && strcasecmp(name + n - 4, ".rex") == 0;
}

// What comes between the parameter list and the output, unless the run skips it all (batch
// setting 2): the trigger before the form, the form of a run not in batch that asks for it,
// the check of the command line's values and the trigger after the form. 0, or the message
// that ends the run (reported).
int32_t settle_parameters(run_context *rc, defhandle *module)
{
    const run_program_services *program = rc->program;
    const run_options *o = rc->options;
    const bool triggers = program && program->form_trigger;
    if (triggers && !program->form_trigger(rc, 10))
        return 770;
    if (o->batch == 0 && o->show_param_form && program && program->parameter_form) {
        // Nobody could fill in or close a form without a display.
        if (screen_cannot_be_shown(rc))
            return 3000;
        const int32_t shown = program->parameter_form(rc);
        // A form that could not be shown has said why; the run must not pass for done.
        const int32_t ended = shown < 0 ? 3132 : shown == 0 ? 98 : 0;
        if (ended) {
            err_report_message(rc, ended, nullptr);
            return ended;
        }
    }
    if (!run_param_apply_command_line(rc, module))
        return 546;
    if (triggers && !program->form_trigger(rc, 11))
        return 771;
    return 0;
}

} // namespace

int32_t run_report(run_context *rc)
{
    run_options *o = rc->options;
    deftemp_store kept_store;
    const bool text = text_definition(o->report);
    defhandle *module = defmod_open(rc, text ? DEFDB_TEXT_FILE : DEFDB_BINARY_FILE, o->report, 0, 5, &kept_store);
    if (!module) {
        // The store has reported what went wrong with the file, naming it (a missing file is
        // 1057 and nothing more), unless the load refused what it read (a damaged definition),
        // which is shown here; 110 names the report when nothing else did.
        const bool said = (rc->pending_flags & ERR_PENDING_SET) != 0;
        if (said && !(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        const bool missing = said && rc->pending_kind == ERR_KIND_REPORT && rc->pending_code == 1057;
        const bool unopened = said && rc->pending_kind == ERR_KIND_REPORT && rc->pending_code == 110;
        rc->pending_flags = 0;
        rc->pending_kind = 0;
        rc->pending_code = 0;
        // A missing file ends the run with its own message's number, so that a host that
        // reports a result nobody reported (the background server, the engine) finds it said;
        // a file the store would not open was named by the open.
        if (missing)
            return 1057;
        if (unopened)
            return 110;
        err_set_message_arg(rc, 0, o->report, 1);
        err_report_message(rc, K25_REPORT_OR_FILE_COULD_NOT_BE, nullptr);
        return 110;
    }
    run_set_current_module_parts(rc, module);
    if (!rc->validate_parameter && rc->program)
        rc->validate_parameter = rc->program->validate;
    if (!rc->parse_number_mask && rc->program && rc->program->number_masks)
        rc->program->number_masks(rc);
    int32_t result = 0;
    const bool cells = layout_unit(rc, module) == DEFUNIT_CHAR;
    const bool converted = cells && rc->mode_value == 1;
    if (converted)
        leave_character_cells(rc, module);
    run_param_build_list(rc, module);
    run_param_apply_system_params(rc, module);
    if (unknown_keywords(rc, module))
        result = 158;
    else if (o->batch != 2)
        result = settle_parameters(rc, module);
    // The output run reads the store a text file was imported into, unless the module was
    // converted since; every other report it reads from the module as loaded. Unconverted, a
    // file the run's definition cache keeps lends the run the view an earlier run read.
    run_output_request request{};
    request.module = module;
    if (!converted) {
        request.definition_context = kept_store.ctx;
        request.definition_store = kept_store.st;
        request.definition_cache = kept_store.lent.get();
    }
    bool said = false;
    if (!result) {
        static const int32_t destypes[] = {22052, 22053, 22054, 22055, 22051, 22056};
        static const int32_t orientations[] = {22043, 22057, 22058};
        static const int32_t modes[] = {22043, 22041, 22042};
        request.destype = choice(rc, module, 10200, o->destype, destypes, 6);
        request.desname = parameter_or_option(rc, module, 10201, o->desname);
        request.desformat = parameter_or_option(rc, module, 10202, o->desformat);
        request.orientation = choice(rc, module, 10207, o->orientation, orientations, 3);
        request.mode = choice(rc, module, 10209, o->mode, modes, 3);
        request.copies = o->copies > 0 ? o->copies : 1;
        const std::string copies_name = msg_text(rc, K25_COPIES_10203);
        if (const char *copies = run_param_get(rc, module, copies_name.c_str()); copies && *copies) {
            std::string text = copies;
            int32_t number = 0;
            request.copies = util_parse_number_text(rc, text.data(), &number, 0) == 0 ? number : 1;
        }
        // Without the bitmap runtime nothing converted a character layout for a bitmap run.
        const bool unconverted = cells && rc->mode_value == 0 && request.mode == 22041;
        if (request.mode == 22043)
            request.mode = rc->mode_value == 1 ? 22041 : 22042;
        if (unconverted)
            result = 194;
        else if (request.destype < 22051 || request.destype > 22056)
            result = 549;
        else if (request.destype == 22051 || request.destype == 22056) {
            if (o->webscreen && *o->webscreen) {
                request.destype = 22052;
                request.desname = o->webscreen;
                request.desformat = o->webformat ? o->webformat : "HTML";
            } else if (o->webscreen || o->batch != 0 || rc->program_type == RUN_TYPE_NESTED) {
                result = 549;
            } else if (screen_cannot_be_shown(rc)) {
                // Said already, with its reason.
                said = true;
                result = 3000;
            }
        } else if (request.destype == 22054 &&
                   !(rc->program_type == RUN_TYPE_RUNTIME || (rc->program_type == RUN_TYPE_NESTED && rc->caller_batch))) {
            result = 709;
        } else if (request.destype == 22052 && request.desname && std::strlen(request.desname) > 512) {
            err_set_message_arg_num(rc, 0, 512);
            result = 634;
        }
        if (result && !said)
            err_report_message(rc, result, nullptr);
    }
    if (!result) {
        rc->run_record = RUN_RECORD_RUNNING;
        // The runner's own run not in batch (the program entry asked for its windows) goes to
        // its destination through the interactive dispatch, with its status window; nested
        // runs and the engine worker's jobs run as in batch.
        result = o->batch == 0 && rc->status_window_wanted && rc->program && rc->program->dispatch
                     ? rc->program->dispatch(rc, &request)
                     : run_output(rc, request);
        rc->run_record = 0;
        if (result)
            run_apply_onfailure(rc);
        else
            run_apply_onsuccess(rc);
    }
    // A validation trigger may have started the run's language session without the report's
    // run ever ending it. A shell keeps the session for its editors and interpreter window until
    // it ends.
    if (rc->program && rc->program->release && !rc->ui_shell)
        rc->program->release(rc);
    run_set_current_module_parts(rc, nullptr);
    defmod_close(rc, module);
    return result;
}

void run_report_no_display(run_context *rc, const char *why)
{
    char text[512];
    int32_t size = sizeof text;
    err_format_message(rc, K25_WINDOW_SYSTEM_CANNOT_BE_STARTED, nullptr, 1, text, &size);
    // The text reads in the run's set: its closing stop is taken off, and the reason put in
    // its place, in that set too.
    std::string line = text;
    const std::string stop = msg_platform_text(rc, "."), blank = msg_platform_text(rc, " ");
    const auto ends_with = [&line](const std::string &tail) {
        return !tail.empty() && line.size() >= tail.size() &&
               line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (bool cut = true; cut;) {
        cut = false;
        for (const std::string *tail : {&stop, &blank})
            if (ends_with(*tail)) {
                line.resize(line.size() - tail->size());
                cut = true;
            }
    }
    line += msg_platform_text(rc, (std::string(": ") + why + ".").c_str());
    err_emit_message(rc, line.c_str());
}

int32_t run_batch(run_context *rc)
{
    run_options *o = rc->options;
    if (!o || !o->report) {
        err_report_message(rc, K25_NO_REPORT_IS_NAMED, nullptr);
        return 503;
    }
    if (rc->program_type != RUN_TYPE_NESTED && rc->program_type != RUN_TYPE_NESTED_INTERACTIVE) {
        // Only the runtime's interactive run hands a report to the background server; a batch
        // run says that it runs the report itself rather than leave BACKGROUND unanswered.
        if (o->batch != 0 && o->background == 20132)
            err_report_message(rc, K25_BACKGROUND_YES_IS_FOR_RUNS_STARTED, nullptr);
        if (rc->database && o->userid)
            fe_logon(rc, o->userid);
        if (!rc->database) {
            if (!o->userid) {
                // Nothing else would say why the run stopped.
                err_report_message(rc, K25_LOGON_FAILED, nullptr);
                return 309;
            }
            if (!run_logon_userid(rc, o->userid))
                return 309;
        }
        if (int32_t started = run_start_toolkit(rc))
            return started;
    }
    const int32_t result = run_report(rc);
    run_stop_toolkit(rc);
    return result;
}
