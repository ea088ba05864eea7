// The pending error of a run and its one-time display: each kind of failure code (common
// area, toolkit, object store, resource manager, graphics, report message) becomes one
// numbered message with a readable explanation; the saved copy of a common-area error entry;
// and the formatter through which the common area renders its entries for the run.
//
// Header texts take the text of message 3320 + kind as a pattern for the failing code. The
// pattern comes from a file, so it is never handed to printf: only one integer conversion
// is filled in (kind_header_pattern), anything else is copied as it stands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "ca_search.h"
#include "esv.h"
#include "run_context.h"
#include "k25_messages.h"

namespace {

char *dup_text(const char *text)
{
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Fills the first integer conversion of a pattern (flags, width and an l are allowed) with
// the number; "%%" is one "%"; other conversions stay as written.
std::string kind_header_pattern(const std::string &pattern, long number)
{
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        std::string spec = "%";
        while (j < pattern.size() && std::strchr("-+ 0#", pattern[j]))
            spec += pattern[j++];
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && spec.size() < 8)
            spec += pattern[j++];
        while (j < pattern.size() && pattern[j] == 'l')
            ++j;
        if (!filled && j < pattern.size() && std::strchr("diuxX", pattern[j])) {
            char conv = pattern[j];
            spec += 'l';
            spec += conv;
            char buf[64];
            if (conv == 'd' || conv == 'i')
                std::snprintf(buf, sizeof buf, spec.c_str(), number);
            else
                std::snprintf(buf, sizeof buf, spec.c_str(), static_cast<unsigned long>(number) & 0xFFFFFFFFul);
            out += buf;
            filled = true;
            i = j;
            continue;
        }
        out += '%';
    }
    return out;
}

std::string text_with_kind_header(run_context *rc, int32_t kind, int32_t code, int32_t message)
{
    std::string header = kind_header_pattern(msg_text(rc, 3320 + kind), code);
    std::string text = msg_text(rc, message);
    std::string out = header + text;
    if (out.size() > 1023)
        out.resize(1023);
    return out;
}

void subsystem_word(run_context *rc, int32_t message)
{
    std::string word = msg_text(rc, message);
    err_set_message_arg(rc, 0, word.c_str(), 1);
}

int32_t toolkit_message(uint32_t c)
{
    if (c <= 17)
        return 3350 + static_cast<int32_t>(c);
    switch (c) {
    case 4097: return 3368;
    case 4098: return 3369;
    case 4099: return 3370;
    case 4130: return 3376;
    case 4144: return 3377;
    case 4145: return 3378;
    default: break;
    }
    if (c >= 4114 && c <= 4118)
        return 3371 + static_cast<int32_t>(c - 4114);
    return 3350;
}

int32_t store_message(int32_t c)
{
    if (c <= -100 && c >= -106)
        return 1071 + (-100 - c);
    if (c <= -212 && c >= -218)
        return 1086 + (-212 - c);
    switch (c) {
    case -200: return 1078;
    case -201: return 1080;
    case -205: return 1081;
    case -207: return 1082;
    case -210: return 1085;
    case -211: return 1083;
    case -221: return 1084;
    case -401: return 1093;
    case -402: return 1094;
    case -403: return 1095;
    case -999: return 1079;
    default: return 1070;
    }
}

// The report message of a common-area entry by its identifier.
int32_t entry_message(uint32_t code)
{
    struct row {
        const char *facility;
        uint32_t low, high;
        int32_t message;
    };
    static const row rows[] = {
        {"scaba", 6, 6, 101}, {"scaba", 8, 9, 101}, {"scaba", 13, 13, 101},
        {"scaba", 7, 7, 102}, {"scaba", 10, 11, 102},
        {"scaba", 15, 15, 103}, {"scafa", 4, 4, 103},
        {"scaba", 3, 3, 104}, {"scaba", 5, 5, 104}, {"scaba", 18, 19, 104}, {"scafa", 5, 5, 104},
        {"scafa", 20, 20, 104},
        {"scafa", 6, 7, 105},
        {"scaba", 2, 2, 108}, {"scafa", 8, 9, 108}, {"scafa", 19, 19, 108},
        {"scafa", 10, 10, 109},
        {"scaba", 12, 12, 110}, {"scaba", 14, 14, 110}, {"scaba", 16, 17, 110}, {"scaba", 20, 20, 110},
        {"scafa", 2, 2, 114},
        {"scafa", 12, 12, 116}, {"scafa", 15, 16, 116},
        {"scafa", 11, 11, 118}, {"scafa", 13, 14, 118},
        {"scafa", 3, 3, 124},
        {"cavaa", 4, 4, 200}, {"cavaa", 16, 22, 200}, {"caxrm", 1, 2, 200},
        {"cavaa", 2, 2, 214}, {"scahm", 2, 2, 214},
        {"cavaa", 1, 1, 215}, {"cavaa", 3, 3, 215}, {"cavaa", 5, 11, 215}, {"cavaa", 15, 15, 215},
        {"caxrm", 3, 4, 215}, {"scahm", 1, 1, 215}, {"scahm", 3, 3, 215}, {"scahm", 6, 6, 215},
        {"cavaa", 12, 14, 3447}, {"scahm", 4, 5, 3447}, {"scarf", 1, 1, 3447},
    };
    char letters[6] = {};
    uint32_t number = caxiddecode(code, letters);
    for (const row &r : rows)
        if (std::strncmp(letters, r.facility, 5) == 0 && number >= r.low && number <= r.high)
            return r.message;
    return 3335;
}

int32_t facility_message(const char *letters)
{
    if (std::strncmp(letters, "cav", 3) == 0)
        return 65;
    if (std::strncmp(letters, "ca", 2) == 0)
        return 66;
    if (std::strncmp(letters, "scafe", 5) == 0)
        return 81;
    if (std::strncmp(letters, "sca", 3) == 0)
        return 82;
    return 0;
}

// Kind 3, and kind 1 beyond the report's own numbers: the facility decides the message.
void common_area_error(run_context *rc, int32_t kind, uint32_t code, int32_t *number, std::string *text,
                       bool *has_text)
{
    char letters[6] = {};
    caxiddecode(code, letters);
    const bool language = std::strncmp(letters, "de", 2) == 0;
    if (rc->saved_error.marker == ERR_SAVED_EMPTY) {
        *number = facility_message(letters);
        if (language) {
            subsystem_word(rc, 3308);
            *number = 3301;
            *text =
                "(" + kind_header_pattern(msg_text(rc, K25_LANGUAGE_ENVIRONMENT_ERROR), static_cast<long>(code)) + ")";
            *has_text = true;
        }
    } else {
        ca_error_entry entry{rc->saved_error.code, rc->saved_error.count, rc->saved_error.texts};
        char formatted[1024] = {};
        int32_t truncated = 0;
        caxerformat(rc->ca, &entry, formatted, 1023, &truncated);
        *text = formatted;
        *has_text = true;
        *number = facility_message(letters);
        if (language) {
            // No language session is attached to a module in this program yet.
            *number = 0;
            *text = text_with_kind_header(rc, kind, static_cast<int32_t>(code), 3400) + *text;
        }
    }
    err_free_saved_stack(rc, &rc->saved_error);
}

// The query manager's database error carries four texts: the database's code, the executed
// statement, the error position and the database's own message. The message quotes the
// statement, and the database's message is the line shown under it.
void database_error_texts(run_context *rc)
{
    run_saved_error &saved = rc->saved_error;
    if (saved.code != 300 || saved.count != 4)
        return;
    err_set_message_arg(rc, 0, saved.texts[1], 1);
    std::swap(saved.texts[0], saved.texts[3]);
    for (int32_t i = 1; i < saved.count; ++i)
        std::free(saved.texts[i]);
    saved.count = 1;
}

} // namespace

void err_set_pending(run_context *rc, int32_t kind, uint32_t code)
{
    rc->pending_kind = kind;
    rc->pending_code = code;
    rc->pending_flags |= ERR_PENDING_SET;
}

char *err_join_saved_texts(run_context *rc)
{
    std::string joined;
    for (int32_t i = 0; i < rc->saved_error.count; ++i) {
        const char *t = rc->saved_error.texts[i] ? rc->saved_error.texts[i] : "";
        size_t extra = std::strlen(t) + (joined.empty() ? 0 : 1);
        if (joined.size() + extra > 1023)
            break;
        if (!joined.empty())
            joined += '\n';
        joined += t;
    }
    err_free_saved_stack(rc, &rc->saved_error);
    return rmem_strdup(rc, joined.c_str());
}

void err_report_pending(run_context *rc)
{
    const int32_t kind = rc->pending_kind;
    const uint32_t code = rc->pending_code;
    const int32_t c = static_cast<int32_t>(code);
    int32_t number = 0;
    std::string text;
    bool has_text = false;
    char *joined = nullptr;
    // A common-area failure made pending without its entry saved still has that entry on the
    // error stack: its arguments (a file's name, the operating system's text) say what failed.
    if ((kind == ERR_KIND_COMMON || kind == ERR_KIND_COMMON_CODED) && code > 4232 &&
        rc->saved_error.marker == ERR_SAVED_EMPTY)
        if (const ca_error_entry *top = caxerget(rc->ca, -1); top && top->code == code && top->nparams > 0) {
            err_capture_stack(rc, &rc->saved_error);
            rc->saved_error.marker = ERR_SAVED_CAPTURED;
        }
    switch (kind) {
    case ERR_KIND_COMMON:
        if (code <= 4232) {
            // A caller that set the pending error without saving the entry it came from
            // leaves that entry on top of the stack: it is saved here, so that its texts
            // are shown with the message rather than lost.
            ca_error_entry *top = caxerget(rc->ca, -1);
            if (rc->saved_error.count == 0 && top && top->code == code)
                err_capture_stack(rc, &rc->saved_error);
            database_error_texts(rc);
            rc->pending_kind = ERR_KIND_REPORT;
            number = c;
            // An entry whose texts are the message's own arguments ($0, $1, ...) is shown in
            // the message, not again below it.
            if (rc->saved_error.code != 300 && rc->saved_error.count > 0 &&
                std::strstr(msg_text(rc, c), "$0")) {
                for (int32_t i = 0; i < rc->saved_error.count; ++i)
                    err_set_message_arg(rc, i, rc->saved_error.texts[i] ? rc->saved_error.texts[i] : "", 1);
                err_free_saved_stack(rc, &rc->saved_error);
            }
            joined = err_join_saved_texts(rc);
        } else {
            common_area_error(rc, kind, code, &number, &text, &has_text);
        }
        break;
    case ERR_KIND_COMMON_CODED:
        common_area_error(rc, kind, code, &number, &text, &has_text);
        break;
    case ERR_KIND_TOOLKIT:
        number = 3300;
        subsystem_word(rc, 3307);
        text = text_with_kind_header(rc, kind, c, toolkit_message(code));
        has_text = true;
        break;
    case ERR_KIND_REPORT:
        number = c;
        joined = err_join_saved_texts(rc);
        break;
    case ERR_KIND_5: {
        int32_t m = 3430;
        if (c >= 111 && c <= 124)
            m = c + 3320;
        else if (c >= 101 && c <= 104)
            m = c + 3344;
        number = 3300;
        subsystem_word(rc, 3310);
        text = text_with_kind_header(rc, kind, c, m);
        has_text = true;
        break;
    }
    case ERR_KIND_STORE:
        number = 3300;
        subsystem_word(rc, 3311);
        text = text_with_kind_header(rc, kind, c, store_message(c));
        has_text = true;
        break;
    case ERR_KIND_RESOURCE:
    case ERR_KIND_GRAPHICS:
    case ERR_KIND_9:
    case ERR_KIND_10: {
        // The graphics system has no message of its own for a code in this program, so
        // kind 8 takes its header text like its neighbours.
        static const int32_t word[] = {3312, 3313, 3314, 3315};
        static const int32_t header[] = {3480, 3485, 3500, 3510};
        number = 3300;
        subsystem_word(rc, word[kind - ERR_KIND_RESOURCE]);
        text = text_with_kind_header(rc, kind, c, header[kind - ERR_KIND_RESOURCE]);
        has_text = true;
        break;
    }
    case ERR_KIND_11:
    case ERR_KIND_12:
        number = c;
        if (caxernerrors(rc->ca) >= 2) {
            ca_error_entry *below = caxerget(rc->ca, caxernerrors(rc->ca) - 2);
            char line[1024];
            std::string t = msg_text(rc, static_cast<int32_t>(below->code));
            std::snprintf(line, sizeof line, "KVX-%04d: %s", static_cast<int>(below->code), t.c_str());
            text = line;
            has_text = true;
        } else {
            joined = err_join_saved_texts(rc);
        }
        break;
    default:
        number = 3301;
        subsystem_word(rc, 3305);
        break;
    }
    if (joined) {
        // Nothing saved means nothing to show below the message.
        text = joined;
        has_text = !text.empty();
        rmem_free(rc, joined);
    }
    err_report_message(rc, number, has_text ? text.c_str() : nullptr);
    rc->pending_flags |= ERR_PENDING_SHOWN | ERR_PENDING_SET;
    caxerclear(rc->ca);
}

void err_capture_stack(run_context *rc, run_saved_error *record)
{
    if (rc->pending_kind == ERR_KIND_REPORT)
        return;
    ca_error_entry *top = caxerget(rc->ca, -1);
    if (!top)
        return;
    err_free_saved_stack(rc, record);
    record->code = top->code;
    record->count = 0;
    if (top->nparams > 0) {
        record->texts = static_cast<char **>(std::calloc(static_cast<size_t>(top->nparams), sizeof(char *)));
        if (!record->texts)
            return;
        for (int32_t i = 0; i < top->nparams; ++i)
            record->texts[record->count++] = dup_text(top->params[i] ? top->params[i] : "");
    }
}

void err_free_saved_stack(run_context *, run_saved_error *record)
{
    for (int32_t i = 0; i < record->count; ++i)
        std::free(record->texts[i]);
    std::free(record->texts);
    record->texts = nullptr;
    record->code = 0;
    record->count = 0;
    record->marker = ERR_SAVED_EMPTY;
}

void err_copy_saved_stack(run_context *rc, run_saved_error *destination, run_saved_error *source)
{
    err_free_saved_stack(rc, destination);
    destination->code = source->code;
    destination->marker = source->marker;
    if (source->count > 0) {
        destination->texts = static_cast<char **>(std::calloc(static_cast<size_t>(source->count), sizeof(char *)));
        for (int32_t i = 0; destination->texts && i < source->count; ++i)
            destination->texts[destination->count++] = dup_text(source->texts[i] ? source->texts[i] : "");
    }
    err_free_saved_stack(rc, source);
}

void err_add_saved_message(run_context *rc, int32_t number, int32_t kind)
{
    if (kind != ERR_KIND_REPORT)
        return;
    run_saved_error &record = rc->saved_error;
    auto **grown = static_cast<char **>(std::realloc(record.texts, sizeof(char *) * static_cast<size_t>(record.count + 1)));
    if (!grown)
        return;
    record.texts = grown;
    const uint32_t top = caxercode(rc->ca);
    if (top == CAXNM_ERR_ALLOC || top == CAXNM_ERR_REALLOC) {
        caxerpop(rc->ca);
        return;
    }
    char prefix[1024];
    std::snprintf(prefix, sizeof prefix, "KVX-%04d: ", static_cast<int>(number));
    char body[1024];
    int32_t size = sizeof body;
    // Substitution without prefix, then the prefix in front: err_format_message also
    // clears the arguments.
    err_format_message(rc, number, nullptr, 0, body, &size);
    std::string line = std::string(prefix) + body;
    if (line.size() > 1023)
        line.resize(1023);
    record.texts[record.count++] = dup_text(line.c_str());
}

int32_t err_format_common_area_entry(ca_context *context, const ca_error_entry *entry, char *output,
                                     int32_t size, int32_t *truncated)
{
    if (size < 10) {
        *truncated = 1;
        return 0;
    }
    run_context *rc = run_current();
    const int32_t number = entry_message(entry->code);
    std::string work;
    {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "KVX-%04d: ", static_cast<int>(number));
        work = prefix;
    }
    if (!rc || !msg_get_text(rc, number, nullptr, 0)) {
        std::memset(output, 0, static_cast<size_t>(size));
        *truncated = 1;
        return 0;
    }
    work += msg_text(rc, number);
    if (work.size() > static_cast<size_t>(size - 1))
        work.resize(static_cast<size_t>(size - 1));
    if (entry->nparams > 0) {
        const char *args[10] = {};
        int n = entry->nparams < 10 ? entry->nparams : 10;
        for (int i = 0; i < n; ++i)
            args[i] = entry->params[i];
        msg_substitute(rc, static_cast<size_t>(size), output, work.c_str(), n, args);
    } else {
        // An argument the entry does not carry shows nothing in its place, never its marker.
        const char *none[10] = {};
        msg_substitute(rc, static_cast<size_t>(size - 1), output, work.c_str(), 10, none);
        std::strcat(output, "\n");
    }
    int32_t used = static_cast<int32_t>(std::strlen(output));
    int32_t rest_truncated = 0;
    if (size - used > 1) {
        caxerdformat(context, entry, output + used, size - used, &rest_truncated);
        used = static_cast<int32_t>(std::strlen(output));
    }
    *truncated = rest_truncated;
    return used;
}

void err_pending_from_common_area(run_context *rc)
{
    const uint32_t code = caxercode(rc->ca);
    rc->pending_kind = 0;
    err_capture_stack(rc, &rc->saved_error);
    rc->saved_error.marker = ERR_SAVED_CAPTURED;
    err_set_pending(rc, ERR_KIND_COMMON, code);
    caxerclear(rc->ca);
}

int32_t tree_visit_leaf(run_context *, void *, void *, int32_t)
{
    // The three hooks of the object tree (around the leaf's kind code, 38 or 37) are empty
    // in this program and report success, so no pending error can come from here.
    return 0;
}

void run_interactive_main(run_context *rc)
{
    if (rc->shell_main)
        rc->shell_main(rc);
    // Whatever the window left pending is shown once here, after the window is gone.
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
}
