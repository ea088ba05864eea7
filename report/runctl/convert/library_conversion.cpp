// Libraries converted between the database, library files and library text files by the
// language environment's command interpreter, with the commands a developer would type;
// text to text is a file copy through a temporary file beside the destination.
//
// Entry points: conv_convert_library, conv_copy_text_file, conv_library_command.
#include <cstdio>
#include <cstring>
#include <string>

#include "bridge.h"
#include "conv.h"
#include "conv_internal.h"
#include "definition.h"
#include "dep.h"
#include "libraries.h"
#include "sosd/sca_file.h"
#include "k25_messages.h"

namespace {

bool database_kind(int32_t kind) { return kind == CONV_LIBRARY_DB; }

// A library name goes into a command between quotes or as a bare word: a name holding a
// quote, a line end or anything that is no plain name character would end the word early
// and turn the rest into more command text, so it is refused.
bool safe_library_name(const std::string &name)
{
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '"' || c == 0x7f || c == ' ' || c == '\t') return false;
    return true;
}

bool safe_file_name(const char *name)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p)
        if (*p < 0x20 || *p == '"' || *p == 0x7f) return false;
    return true;
}

std::string base_name(const char *name)
{
    std::string d, b, e;
    if (!conv_split_file_name(name, d, b, e)) return "";
    return b;
}

void report_failed(run_context *rc, const char *source, const char *destination)
{
    err_set_message_arg(rc, 0, source, 1);
    err_set_message_arg(rc, 1, destination, 1);
    err_report_message(rc, K25_LIBRARY_COULD_NOT_BE_CONVERTED_TO, nullptr);
}

int32_t interpret(run_context *rc, dep_session *context, const char *command)
{
    if (!rc->dialogs || !rc->dialogs->interpret) return 1;
    return rc->dialogs->interpret(rc, context, command);
}

// A command that failed says why before the conversion says it failed: the language
// environment's own messages (a table the database lacks, a library that is not there) go
// out through the session as the interpreter shows them.
void report_failed(run_context *rc, dep_session *context, const char *source, const char *destination)
{
    if (context && caxernerrors(rc->ca) > 0) deperperrors(rc->ca, context, 1);
    report_failed(rc, source, destination);
}

// The entry on top of the common-area error stack; a failure that left none gets one, so
// that a failed copy is never taken for success.
ca_error_entry *top_error(ca_context *ca)
{
    if (caxernerrors(ca) == 0) caxer0push(ca, SCAB_ERR_COPY);
    return caxerget(ca, -1);
}

// The run's language context and namespaces, put back after a conversion that worked in a
// context of its own (creating the context with the built-in packages makes its root the
// run's default namespace). A run without a language environment gets none made for it.
struct language_state {
    bool had_bridge = false;
    dep_session *session = nullptr;
    dep_namespace *default_namespace = nullptr, *current_namespace = nullptr;
    dep_namespace *namespace_in_use = nullptr;   // the run's context's current namespace
};

// Saves the run's context and namespaces and asks the context for its current namespace;
// false, with the error recorded as already reported, when it cannot answer.
bool save_language_state(run_context *rc, language_state *saved)
{
    qro_bridge *b = rc->bridge;
    saved->had_bridge = b != nullptr;
    if (!b) return true;
    saved->session = b->session;
    saved->default_namespace = b->default_namespace;
    saved->current_namespace = b->current_namespace;
    if (!b->session) return true;
    depcx_request query{};
    query.mask0 = DEPCX_MASK1_PRESENT;
    query.mask1 = 0x1;
    if (depcxget(b->session, &query) != 0) {
        err_pending_from_common_area(rc);
        rc->pending_flags |= ERR_PENDING_SHOWN;
        return false;
    }
    saved->namespace_in_use = query.current_namespace;
    return true;
}

// The fresh context goes; the run's context and namespaces come back.
void restore_language_state(run_context *rc, dep_session *fresh, const language_state &saved)
{
    if (fresh) depcxdestroy(fresh);
    if (!saved.had_bridge) {
        qro_bridge_destroy(rc);
        return;
    }
    qro_bridge *b = rc->bridge;
    b->session = saved.session;
    b->default_namespace = saved.default_namespace;
    b->current_namespace = saved.current_namespace;
    if (saved.namespace_in_use) depnscurrent(rc->ca, saved.namespace_in_use);
}

// A fresh language context with the built-in packages, the run's namespace current in it;
// null after message 1408 when it cannot be made.
dep_session *fresh_language_context(run_context *rc, const language_state &saved)
{
    dep_session *fresh = nullptr;
    if (qroenv_register_builtin_packages(rc, &fresh) != 0 || !fresh) {
        restore_language_state(rc, nullptr, saved);
        err_report_message(rc, K25_LANGUAGE_CONTEXT_COULD_NOT_BE_CREATED, nullptr);
        rc->pending_flags |= ERR_PENDING_SHOWN;
        return nullptr;
    }
    if (saved.namespace_in_use) depnscurrent(rc->ca, saved.namespace_in_use);
    return fresh;
}

}  // namespace

// Formats one interpreter command into a buffer of CONV_NAME_MAX bytes; false when it does
// not fit.
bool conv_library_command(char *buffer, const char *form, const char *a, const char *b)
{
    int n = b ? std::snprintf(buffer, CONV_NAME_MAX, form, a, b) : std::snprintf(buffer, CONV_NAME_MAX, form, a);
    return n >= 0 && n < CONV_NAME_MAX;
}

namespace {

// A stored library written out as text by the export command.
int32_t export_library(run_context *rc, int32_t source_kind, const char *source, const std::string &source_base,
                       char **destination, int32_t overwrite, conv_question_fn question)
{
    char command[CONV_NAME_MAX];
    // The library is opened along the search path first, so that one that cannot be had
    // is said as such (756, 753) instead of as a failed export command.
    const std::string reference = (database_kind(source_kind) ? "DB:" : "") + std::string(source);
    bool newer = false;
    uintptr_t opened = 0;
    if (qrolib_open_file(rc, nullptr, reference.c_str(), &newer, &opened) != 0) {
        if (rc->pending_kind == ERR_KIND_REPORT) {
            rc->pending_kind = ERR_KIND_NONE;
            rc->pending_flags = 0;
            err_free_saved_stack(rc, &rc->saved_error);
            caxerclear(rc->ca);
        }
        return CONV_NOT_CONVERTED;
    }
    int32_t answer = conv_check_destination(rc, destination, CONV_LIBRARY_TEXT, overwrite, question);
    if (answer == CONV_CONVERTED) {
        bool fits = database_kind(source_kind)
                        ? conv_library_command(command, ".EXPORT LIBRARY /\"%s\" FILE %s", source_base.c_str(), *destination)
                        : conv_library_command(command, ".EXPORT LIBRARY /%s FILE %s",
                                               conv_upper(rc, source_base.c_str()).c_str(), *destination);
        if (!fits || interpret(rc, rc->bridge ? rc->bridge->session : nullptr, command) != 0) {
            caxerclear(rc->ca);
            report_failed(rc, source, *destination);
            answer = CONV_NOT_CONVERTED;
        }
    }
    if (opened && rc->libraries && rc->libraries->detach) rc->libraries->detach(rc, opened);
    return answer;
}

}  // namespace

ca_error_entry *conv_copy_text_file(run_context *rc, const char *source, const char *destination)
{
    ca_context *ca = rc->ca;
    ca_buffered_file *in = scabopen(ca, source, "r");
    if (!in) return top_error(ca);
    ca_buffered_file *out = scabopen(ca, destination, "w");
    if (!out) {
        scabclose(ca, in);
        return top_error(ca);
    }
    ca_error_entry *stop = nullptr;
    char block[256];
    for (;;) {
        size_t got = 0, put = 0;
        uint32_t r = scabread(ca, in, block, sizeof block, 1, &got);
        if (r == SCAB_ERR_EOF) break;
        if (r != 0) {
            stop = top_error(ca);
            break;
        }
        if (got > 0 && (scabwrite(ca, out, block, got, 1, &put) != 0 || put != got)) {
            if (caxernerrors(ca) == 0) caxer0push(ca, SCAB_ERR_WRITE);
            stop = top_error(ca);
            break;
        }
    }
    scabclose(ca, in);
    if (scabclose(ca, out) != 0 && !stop) stop = top_error(ca);
    return stop;
}

int32_t conv_convert_library(run_context *rc, int32_t source_kind, const char *source, int32_t destination_kind,
                             char **destination, int32_t overwrite, conv_question_fn question)
{
    if (source_kind == destination_kind && defobj_compare_texts(rc, source, *destination) == 0) return CONV_NOT_CONVERTED;
    const bool from_store = source_kind == CONV_LIBRARY_DB || source_kind == CONV_LIBRARY_FILE;
    const bool to_store = destination_kind == CONV_LIBRARY_DB || destination_kind == CONV_LIBRARY_FILE;
    char command[CONV_NAME_MAX];

    if (source_kind == CONV_LIBRARY_TEXT && destination_kind == CONV_LIBRARY_TEXT) {
        if (!conv_file_exists(rc, source)) {
            err_set_message_arg(rc, 0, source, 1);
            err_report_message(rc, K25_LIBRARY_IS_NOT_FOUND, nullptr);
            return CONV_NOT_CONVERTED;
        }
        int32_t answer = conv_check_destination(rc, destination, destination_kind, overwrite, question);
        if (answer != CONV_CONVERTED) return answer;
        char temp[1024];
        if (!deffile_make_backup_name(rc, *destination, temp)) return CONV_NOT_CONVERTED;
        if (conv_copy_text_file(rc, source, temp)) {
            caxerclear(rc->ca);
            std::remove(temp);
            report_failed(rc, source, *destination);
            return CONV_NOT_CONVERTED;
        }
        if (std::rename(temp, *destination) != 0) {
            std::remove(temp);
            return CONV_NOT_CONVERTED;
        }
        return CONV_CONVERTED;
    }
    if (!(from_store || source_kind == CONV_LIBRARY_TEXT) || !(to_store || destination_kind == CONV_LIBRARY_TEXT))
        return CONV_NOT_CONVERTED;

    const std::string source_base = database_kind(source_kind) ? std::string(source) : base_name(source);
    if (!safe_library_name(source_base) || !safe_file_name(source) || !safe_file_name(*destination)) {
        err_set_message_arg(rc, 0, source, 1);
        err_report_message(rc, K25_MODULE_NAME_IS_NOT_VALID_HERE, nullptr);
        return CONV_NOT_CONVERTED;
    }

    if (from_store && destination_kind == CONV_LIBRARY_TEXT) {
        // The library is opened in the run's own language context; a run that has none yet
        // (the converter's) gets one for the export and loses it again after. The library
        // calls find the store's toolkit through the memory context, lent them meanwhile.
        const bool had_bridge = rc->bridge != nullptr, had_context = had_bridge && rc->bridge->session;
        auto drop_context = [&] {
            if (!had_bridge)
                qro_bridge_destroy(rc);
            else if (!had_context)
                qroenv_destroy_context(rc);
        };
        if (!had_context && qroenv_init_runtime(rc) != 0) {
            drop_context();
            err_report_message(rc, K25_LANGUAGE_CONTEXT_COULD_NOT_BE_CREATED, nullptr);
            rc->pending_flags |= ERR_PENDING_SHOWN;
            return CONV_NOT_CONVERTED;
        }
        void *lent = rc->ca->rem_context;
        rc->ca->rem_context = rc->store_context;
        const int32_t answer = export_library(rc, source_kind, source, source_base, destination, overwrite, question);
        rc->ca->rem_context = lent;
        drop_context();
        return answer;
    }

    const std::string destination_base = database_kind(destination_kind) ? std::string(*destination) : base_name(*destination);
    if (!safe_library_name(destination_base)) {
        err_set_message_arg(rc, 0, *destination, 1);
        err_report_message(rc, K25_MODULE_NAME_IS_NOT_VALID_HERE, nullptr);
        return CONV_NOT_CONVERTED;
    }
    if (source_kind == CONV_LIBRARY_TEXT) {
        language_state saved;
        if (!save_language_state(rc, &saved)) return CONV_NOT_CONVERTED;
        if (!conv_file_exists(rc, source)) {
            err_set_message_arg(rc, 0, source, 1);
            err_report_message(rc, K25_LIBRARY_IS_NOT_FOUND, nullptr);
            return CONV_NOT_CONVERTED;
        }
        int32_t answer = conv_check_destination(rc, destination, destination_kind, overwrite, question);
        if (answer != CONV_CONVERTED) return answer;
        dep_session *fresh = fresh_language_context(rc, saved);
        if (!fresh) return CONV_NOT_CONVERTED;
        // A file library is created under the destination's own path: given only its base
        // name, the interpreter would write that name with its own extension in the current
        // folder, and the destination would never appear while the conversion said it had.
        const std::string name = "\"" + destination_base + "\"";
        bool fits = database_kind(destination_kind)
                        ? conv_library_command(command, ".CREATE LIBRARY \"%s\" DB SOURCE %s NOCOMPILE NOCONFIRM",
                                               destination_base.c_str(), source)
                        : conv_library_command(command, ".CREATE LIBRARY \"%s\" FILESYSTEM SOURCE %s NOCONFIRM NOCOMPILE",
                                               *destination, source);
        if (!fits || interpret(rc, fresh, command) != 0) {
            report_failed(rc, fresh, source, *destination);
            caxerclear(rc->ca);
            restore_language_state(rc, fresh, saved);
            return CONV_NOT_CONVERTED;
        }
        int32_t result = CONV_CONVERTED;
        if (database_kind(destination_kind) && conv_library_command(command, ".COMPILE LIBRARY /%s", name.c_str(), nullptr)) {
            interpret(rc, fresh, command);
            caxerclear(rc->ca);
        }
        if (!conv_library_command(command, ".SAVE LIBRARY %s", name.c_str(), nullptr) || interpret(rc, fresh, command) != 0) {
            report_failed(rc, fresh, source, *destination);
            result = CONV_NOT_CONVERTED;
        }
        if (conv_library_command(command, ".CLOSE LIBRARY %s DISCARD", name.c_str(), nullptr)) interpret(rc, fresh, command);
        restore_language_state(rc, fresh, saved);
        return result;
    }

    // Open and save as, between the database and library files.
    const std::string quoted_source = "\"" + source_base + "\"", quoted_destination = "\"" + destination_base + "\"";
    language_state saved;
    if (!save_language_state(rc, &saved)) return CONV_NOT_CONVERTED;
    const int32_t design = rc->design_flag;
    rc->design_flag = 0;
    dep_session *fresh = fresh_language_context(rc, saved);
    if (!fresh) {
        rc->design_flag = rc->program_type == 1 ? 1 : design;
        return CONV_NOT_CONVERTED;
    }
    bool fits = database_kind(source_kind) ? conv_library_command(command, ".OPEN LIBRARY \"%s\" DB NAMESPACE /", source, nullptr)
                                           : conv_library_command(command, ".OPEN LIBRARY \"%s\" FILESYSTEM NAMESPACE /", source, nullptr);
    int32_t result = CONV_NOT_CONVERTED;
    if (!fits || interpret(rc, fresh, command) != 0) {
        report_failed(rc, fresh, source, *destination);
    } else {
        result = conv_check_destination(rc, destination, destination_kind, overwrite, question);
        if (result == CONV_CONVERTED) {
            fits = database_kind(destination_kind)
                       ? conv_library_command(command, ".SAVE LIBRARY %s AS \"%s\" DB NOCONFIRM", quoted_source.c_str(), *destination)
                       : conv_library_command(command, ".SAVE LIBRARY %s AS \"%s\" FILESYSTEM NOCONFIRM", quoted_source.c_str(),
                                              *destination);
            if (!fits || interpret(rc, fresh, command) != 0) {
                report_failed(rc, fresh, source, *destination);
                result = CONV_NOT_CONVERTED;
            } else {
                caxerclear(rc->ca);
            }
        }
        if (conv_library_command(command, ".CLOSE LIBRARY %s DISCARD", quoted_destination.c_str(), nullptr))
            interpret(rc, fresh, command);
    }
    restore_language_state(rc, fresh, saved);
    rc->design_flag = rc->program_type == 1 ? 1 : design;
    return result;
}
