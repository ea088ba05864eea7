// Numbered messages of the report programs: the message facility (one per process, opened
// at the start of the first run), the ten message arguments of a run, the "KVX-%04d: %s"
// format and the delivery of a formatted message to hook, last-message slot, message list
// or standard error, and to the trace.
//
// Messages 1 and 2 report failures of the facility itself, so their texts are fixed here
// and never looked up: reporting them cannot fail in turn.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ca_search.h"
#include "definition_handles.h"
#include "esv.h"
#include "run_context.h"
#include "sosd/sca_file.h"
#include "k25_messages.h"

namespace {

constexpr const char *kText1 = "Unable to initialize message subsystem.";
constexpr const char *kText2 = "Unable to retrieve string from message file.";
constexpr size_t kBufferSize = 1024;

// The facility handle: its error word is zero while texts may be read.
struct msg_facility {
    ls_msgfile *file = nullptr;
    int error = 1;
    char *buffer = nullptr;
};
msg_facility g_facility;
run_context *g_current = nullptr;

const char *lookup(run_context *rc, int32_t number, size_t *length)
{
    (void)rc;
    if (!g_facility.file || g_facility.error != 0)
        return nullptr;
    const char *text = ls_msg_text(g_facility.file, static_cast<uint32_t>(number), length);
    g_facility.error = ls_msg_error(g_facility.file);
    if (!text && g_facility.error == 0) {
        // A number the file lacks reads as the empty text.
        *length = 0;
        return "";
    }
    return text;
}

void free_slot(run_context *rc, run_message_args *args, int slot)
{
    if (args->owned & (1u << slot))
        rmem_free(rc, args->slots[slot]);
    args->slots[slot] = nullptr;
    args->owned = static_cast<uint16_t>(args->owned & ~(1u << slot));
}

void append_to_list(run_context *rc, const char *text)
{
    char *copy = rmem_strdup(rc, text);
    if (copy && calpinsert(rc->ca, rc->message_list, -2, reinterpret_cast<uintptr_t>(copy)) != 0)
        rmem_free(rc, copy);
}

} // namespace

int32_t msg_init(run_context *rc)
{
    if (g_facility.file && g_facility.error == 0)
        return 1;  // a nested run shares its caller's facility
    int status = 0;
    size_t size = 0;
    ls_env *env = rc->ca->global.env;
    const ls_handle *handle = rc->ca->langp ? &rc->ca->langp->handle : nullptr;
    if (g_facility.file)
        ls_msg_close(g_facility.file);
    g_facility.file = ls_msg_open("ym25", "k25", handle, env, &status, &size);
    g_facility.error = g_facility.file ? ls_msg_load(g_facility.file) : (status ? status : 1);
    // A file of no bytes holds none of the program's texts: every message and keyword would
    // read empty, and a failure would be shown with no words at all.
    if (g_facility.error == 0 && size == 0)
        g_facility.error = LS_MSG_BAD_FILE;
    if (g_facility.error == 0 && !g_facility.buffer) {
        g_facility.buffer = static_cast<char *>(std::malloc(kBufferSize));
        if (!g_facility.buffer)
            g_facility.error = LS_MSG_NO_MEMORY;
    }
    if (g_facility.error != 0) {
        err_report_message(rc, K25_UNABLE_TO_INITIALIZE_MESSAGE_SUBSYSTEM, nullptr);
        return 0;
    }
    return 1;
}

void msg_print_init_failure(void)
{
    char path[4096];
    if (ls_msg_file_path("ym25", "k25", path, sizeof path) >= sizeof path)
        path[0] = '\0';
    std::fprintf(stderr, "KVX-0001: %s The message file %s cannot be read.\n", kText1, path);
}

char *msg_get_text(run_context *rc, int32_t number, char *buffer, size_t size)
{
    size_t length = 0;
    const char *text = lookup(rc, number, &length);
    if (!text) {
        err_report_message(rc, K25_UNABLE_TO_RETRIEVE_STRING_FROM_MESSAGE, nullptr);
        if (buffer && size)
            buffer[0] = '\0';
        return buffer;
    }
    char *into = buffer ? buffer : g_facility.buffer;
    size_t room = buffer ? size : kBufferSize;
    if (!into || room == 0)
        return into;
    ls_copy_terminated(into, room, text, length, rc->ca->langp ? &rc->ca->langp->handle : nullptr,
                       rc->ca->global.env);
    return into;
}

const char *msg_text(run_context *rc, int32_t number)
{
    const char *text = msg_get_text(rc, number, nullptr, 0);
    return text ? text : "";
}

void *msg_text_copy(run_context *rc, int32_t number, int32_t where)
{
    size_t length = 0;
    const char *text = lookup(rc, number, &length);
    if (!text) {
        err_report_message(rc, K25_UNABLE_TO_RETRIEVE_STRING_FROM_MESSAGE, nullptr);
        text = "";
        length = 0;
    }
    std::string copy(text, length);
    if (where == 2) {
        defhandle *h = defmem_alloc(rc, copy.size() + 1);
        if (!h)
            return nullptr;
        char *p = static_cast<char *>(defmem_lock(rc, h));
        if (p)
            std::memcpy(p, copy.c_str(), copy.size() + 1);
        defmem_unlock(rc, h);
        return h;
    }
    char *p = static_cast<char *>(rmem_alloc(rc, copy.size() + 1));
    if (p)
        std::memcpy(p, copy.c_str(), copy.size() + 1);
    return p;
}

run_message_args *err_message_args(run_context *rc)
{
    if (!rc->message_args)
        rc->message_args = static_cast<run_message_args *>(rmem_alloc(rc, sizeof(run_message_args)));
    return rc->message_args;
}

void err_set_message_arg(run_context *rc, int32_t slot, const char *text, int32_t copy)
{
    run_message_args *args = err_message_args(rc);
    if (!args || slot < 0 || slot > 9)
        return;
    free_slot(rc, args, slot);
    if (!text)
        return;
    if (copy) {
        char *own = rmem_strdup(rc, text);
        if (!own)
            return;
        args->slots[slot] = own;
        args->owned = static_cast<uint16_t>(args->owned | (1u << slot));
    } else {
        args->slots[slot] = const_cast<char *>(text);
    }
}

void err_set_message_arg_num(run_context *rc, int32_t slot, int32_t number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(number));
    err_set_message_arg(rc, slot, text, 1);
}

void msg_substitute(run_context *rc, size_t size, char *output, const char *text, int count,
                    const char *const *arguments)
{
    // The markers are looked for as the run's set writes them: a set not built on ASCII (an
    // EBCDIC one) writes "$0" in other bytes, which the substitution is shown as ASCII's.
    const std::string digits = "$0123456789", written = msg_platform_text(rc, digits.c_str());
    if (written == digits || written.size() != digits.size()) {
        caussb(rc->ca, size, output, text, count, arguments);
        return;
    }
    std::string work = text;
    for (size_t i = 0; i + 1 < work.size(); ++i) {
        if (work[i] != written[0])
            continue;
        // A marker past the arguments stays in the set's bytes, as the substitution leaves it.
        const size_t digit = written.find(work[i + 1], 1);
        if (digit == std::string::npos || static_cast<int>(digit) - 1 >= count)
            continue;
        work[i] = '$';
        work[i + 1] = digits[digit];
        ++i;
    }
    caussb(rc->ca, size, output, work.c_str(), count, arguments);
}

void err_format_message(run_context *rc, int32_t number, const char *append, int32_t prefix,
                        char *output, int32_t *size)
{
    run_message_args *args = err_message_args(rc);
    std::string text;
    if (number == 1) {
        text = kText1;
        // The person needs the file's name to mend it.
        if (g_facility.error != 0) {
            char path[4096];
            if (ls_msg_file_path("ym25", "k25", path, sizeof path) < sizeof path)
                text += std::string(" The message file ") + path + " cannot be read.";
        }
    } else if (number == 2)
        text = kText2;
    else if (number != 0) {
        // Only a code the lookup itself leaves empties the text: one already pending, from a
        // refusal shown before, does not take the words out of every later message.
        const int32_t kind = rc->pending_kind;
        const uint32_t code = rc->pending_code;
        text = msg_text(rc, number);
        if (rc->pending_code != code || rc->pending_kind != kind) {
            rc->pending_kind = 0;
            rc->pending_code = 0;
            text.clear();
        }
    }
    char work[512];
    if (prefix)
        std::snprintf(work, sizeof work, "KVX-%04d: %s", static_cast<int>(number), text.c_str());
    else
        std::snprintf(work, sizeof work, "%s", text.c_str());
    if (append) {
        size_t used = std::strlen(work);
        if (used && used < sizeof work - 1)
            work[used++] = '\n';
        std::snprintf(work + used, sizeof work - used, "%s", append);
    }
    const char *slots[10];
    for (int i = 0; i < 10; ++i)
        slots[i] = args ? args->slots[i] : nullptr;
    int32_t room = size ? *size : 0;
    if (output && room > 0) {
        msg_substitute(rc, static_cast<size_t>(room), output, work, 10, slots);
        *size = static_cast<int32_t>(std::strlen(output));
    } else if (size) {
        *size = 0;
    }
    if (args)
        for (int i = 0; i < 10; ++i)
            free_slot(rc, args, i);
}

std::string msg_platform_text(run_context *rc, const char *text)
{
    const std::string plain = text ? text : "";
    ls_env *env = rc->ca->global.env;
    const ls_handle *run_set = rc->ca->langp ? &rc->ca->langp->handle : nullptr;
    // The platform's texts are read as the message files are written, in UTF-8.
    const ls_handle *utf8 = ls_handle_of_charset(871, env);
    const int ratio = run_set && utf8 ? ls_conversion_ratio(run_set, utf8, env) : 0;
    if (plain.empty() || ratio == 0)
        return plain;
    std::string converted(plain.size() * static_cast<size_t>(ratio), '\0');
    const size_t n = ls_convert(converted.data(), run_set, converted.size(), plain.data(), utf8, plain.size(), env);
    if (n == 0)
        return plain;
    converted.resize(n);
    return converted;
}

void err_emit_message(run_context *rc, const char *text)
{
    ca_context *ca = rc->ca;
    bool level = caxersavestack(ca) == 0;
    const int type = rc->program_type;
    if (rc->hook_active && rc->message_hook) {
        rc->message_hook(rc, text);
        if (type == 7 && rc->message_list)
            append_to_list(rc, text);
    } else if (type == 5 || type == 6) {
        char *copy = rmem_strdup(rc, text);
        if (copy) {
            rmem_free(rc, rc->last_message);
            rc->last_message = copy;
        }
    } else if (rc->message_list) {
        append_to_list(rc, text);
    } else if (rc->console_output) {
        if (ca->std_err) {
            scabsput(ca, ca->std_err, "\n");
            scabsput(ca, ca->std_err, text);
            scabsput(ca, ca->std_err, "\n\n");
            scabflush(ca, ca->std_err);
        } else {
            std::fprintf(stderr, "\n%s\n\n", text);
        }
    }
    if (rc->options && (type == 1 || type == 2 || type == 5 || type == 6 || type == 7) &&
        (trc_options(rc) & TRC_OPT_ERR))
        trc_write_message(rc, 32013, text);
    if (level)
        caxerrestorestack(ca);
}

void err_report_message(run_context *rc, int32_t number, const char *append)
{
    ca_context *ca = rc->ca;
    bool level = caxersavestack(ca) == 0;
    const int32_t kind = rc->pending_kind;
    const uint32_t code = rc->pending_code;
    const uint32_t flags = rc->pending_flags;
    rc->pending_kind = 0;
    rc->pending_code = 0;
    rc->pending_flags = 0;
    err_free_saved_stack(rc, &rc->saved_error);
    if (rc->program_type == 5 || rc->program_type == 6)
        rc->last_message_number = number;
    char buffer[512];
    int32_t size = sizeof buffer;
    err_format_message(rc, number, append, number != 0, buffer, &size);
    err_emit_message(rc, buffer);
    rc->pending_kind = kind;
    rc->pending_code = code;
    rc->pending_flags = flags;
    if (level)
        caxerrestorestack(ca);
}

int32_t err_report_630_with_two_numbers(run_context *rc, int32_t low, int32_t high)
{
    err_set_message_arg_num(rc, 0, low);
    err_set_message_arg_num(rc, 1, high);
    err_report_message(rc, K25_VALUE_MUST_LIE_BETWEEN_AND, nullptr);
    return 0;
}

void run_set_current(run_context *rc)
{
    g_current = rc;
}

run_context *run_current(void)
{
    return g_current;
}
