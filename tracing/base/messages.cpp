// Message files of the tracing facility and of the facilities it traces: opening a file by
// its three routes (the product's home, the facility's _MSB variable, the default message
// folder), texts by number, the expansion of a logged message-with-arguments value, and the
// "VUR-%05d: " lines written to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "epcbase.h"

namespace {

// Characters an expanded value may hold; its block has one byte more for the NUL.
constexpr size_t kExpansion = 512;
// Characters of a message text that serve as the template of an expansion; a longer text is cut
// here before its directives are looked for.
constexpr size_t kTemplate = 122;
// Bytes of a numbered output line, the line feed included.
constexpr size_t kLine = 116;

void noop_error(void *, int32_t) {}

// Takes over file whatever the outcome: a file that does not load is closed here, so the caller
// must not touch it again. The handle's earlier file is closed only after the new one has loaded,
// and status 0 is what lets the text lookups use it.
bool try_open(epcmsbhandle *h, ls_msgfile *file)
{
    if (!file)
        return false;
    if (ls_msg_load(file) != LS_MSG_OK) {
        ls_msg_close(file);
        return false;
    }
    if (h->file)
        ls_msg_close(h->file);
    h->file = file;
    h->status = 0;
    return true;
}

// An unset variable and a failed query both come back as an empty string, which callers treat as
// "route not configured". At most 255 bytes are asked for.
std::string config_value(const std::string &name)
{
    char buffer[256];
    const int n = core_config_get(nullptr, name.c_str(), name.size(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// Tells whether a conversion begins at i. In "%%d" neither percent counts: the first is followed
// by a percent, the second preceded by one. It looks at text[i + 1], so the text must end in a
// NUL.
bool is_directive(const char *text, size_t i)
{
    return text[i] == '%' && text[i + 1] != '%' && (i == 0 || text[i - 1] != '%');
}

// trcglobal reports a lack of memory with an all-ones pointer, not null; this turns it into null
// so that callers can test it plainly.
trcglobal_rec *thread_record()
{
    trcglobal_rec *g = trcglobal();
    return g == reinterpret_cast<trcglobal_rec *>(~uintptr_t(0)) ? nullptr : g;
}

// The runtime's text for a number without its text; when the file was looked for and none
// could be read, the file the default route reads is named, so that the person knows what to
// mend.
void not_found_text(const epcmsbhandle *h, int32_t number, char *buffer, size_t size)
{
    size_t used = ls_msg_not_found_text("rastoke", "VUR", uint32_t(number), buffer, size);
    // Status 0 without a file means that no open was ever tried on this handle, so there is no
    // failed path to name.
    if (!h || h->file || h->status == 0 || used + 1 >= size)
        return;
    char path[1024];
    // A path that would not fit whole is left out, not shown cut.
    if (ls_msg_file_path("rastoke", "VUR", path, sizeof path) < sizeof path)
        std::snprintf(buffer + used, size - used, ": %s cannot be read", path);
}

} // namespace

extern "C" {

// Tries the routes in order and stops at the first file that loads, returning 0. It returns 15
// when memory is short and 310 when an argument is null, the language setting fails or no route
// succeeds. The environment is built on the first call and kept in the handle until epcmsb_close.
int32_t vur__open_facility_msb(epcmsbhandle *h, const char *product, const char *facility)
{
    if (!h || !facility)
        return 310;
    // Marks the handle as failed until try_open sets it to 0; not_found_text relies on this to
    // tell a failed open from none at all.
    h->status = 1;
    if (!h->env) {
        h->env = std::calloc(1, ls_env_size());
        if (!h->env)
            return 15;
        char setting[128];
        if (ls_default_setting(setting, sizeof setting) != 0 ||
            ls_env_init(static_cast<ls_env *>(h->env), setting) != 0) {
            // Clearing env lets a later call start afresh and keeps epcmsb_close from ending an
            // environment that never came up.
            std::free(h->env);
            h->env = nullptr;
            return 310;
        }
        h->language = *ls_env_default_handle(static_cast<ls_env *>(h->env));
        core_context_init(&h->error_context, &h->language, noop_error, nullptr);
    }
    ls_env *env = static_cast<ls_env *>(h->env);
    int status = 0;
    // First route: the product's own home, named by the configuration variable of its name.
    if (product) {
        const std::string home = config_value(product);
        if (!home.empty() &&
            try_open(h, ls_msg_open_at((home + "/msg").c_str(), product, facility, &h->language, env, &status,
                                       nullptr)))
            return 0;
    }
    // A facility "ABC" is looked up under ABC_MSB. The value is used as the folder itself, without
    // the "/msg" that the first route adds.
    const std::string variable = std::strcmp(facility, "VUR") == 0 ? "VUR_MSB" : std::string(facility) + "_MSB";
    const std::string hint = config_value(variable);
    if (!hint.empty() &&
        try_open(h, ls_msg_open_at(hint.c_str(), product ? product : "", facility, &h->language, env, &status,
                                   nullptr)))
        return 0;
    if (try_open(h, ls_msg_open(product ? product : "", facility, &h->language, env, &status, nullptr)))
        return 0;
    return 310;
}

// Both pointers are cleared, so a second close does nothing and a later open builds its
// environment anew.
void epcmsb_close(epcmsbhandle *h)
{
    if (h->file)
        ls_msg_close(h->file);
    h->file = nullptr;
    if (h->env) {
        ls_env_end(static_cast<ls_env *>(h->env));
        std::free(h->env);
    }
    h->env = nullptr;
}

// Fills the buffer in either case, with the message or with the not-found text, so callers need no
// error path. A null or empty buffer comes back untouched.
char *vur__get_facmsg_msb(epcmsbhandle *h, int32_t number, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return buffer;
    const char *text = h && h->file && h->status == 0 ? ls_msg_text(h->file, uint32_t(number), nullptr) : nullptr;
    if (text)
        core_copy_text(buffer, size, text);
    else
        not_found_text(h, number, buffer, size);
    return buffer;
}

// The result is not the caller's to free. It points into the open message file or into this
// thread's own buffer, which the next missing number on the same thread overwrites.
const char *epcmsb_get_msg(int32_t number)
{
    thread_local char missing[1200];
    trcglobal_rec *g = thread_record();
    if (g && g->msb.file && g->msb.status == 0)
        if (const char *text = ls_msg_text(g->msb.file, uint32_t(number), nullptr))
            return text;
    not_found_text(g ? &g->msb : nullptr, number, missing, sizeof missing);
    return missing;
}

char *epcmsb_copy_msg(int32_t number, char *buffer, size_t size)
{
    trcglobal_rec *g = thread_record();
    return vur__get_facmsg_msb(g ? &g->msb : nullptr, number, buffer, size);
}

// Only success is remembered; after a failure the next call tries all routes again.
int32_t vur__open_msb(int32_t)
{
    trcglobal_rec *g = thread_record();
    if (!g)
        return 15;
    if (g->msb_open)
        return 0;
    const int32_t rc = vur__open_facility_msb(&g->msb, "rastoke", "VUR");
    if (rc == 0)
        g->msb_open = 1;
    return rc;
}

// The value holds a 4-byte message number, a NUL-terminated data format and the packed arguments.
// Number 7, "%d" and 42 take 4 + 3 + 4 = 11 bytes, and with the template "Count %d" they give
// "7-Count 42". The block in *result is the caller's to free.
int32_t vur_parse_msb_buffer(epcmsbhandle *h, const uint8_t *data, int32_t position, char **result, int32_t length)
{
    char *out = static_cast<char *>(core_alloc_zeroed(kExpansion + 1));
    if (!out) {
        if (result)
            *result = nullptr;
        return 15;
    }
    *result = out;
    if (!data || position < 0 || length < 4) {
        out[0] = '\0';
        return 0;
    }
    const uint8_t *value = data + position;
    int32_t number;
    // Copied, not cast, because the value may start at any address.
    std::memcpy(&number, value, 4);
    trcglobal_rec *g = thread_record();
    core_lsf *lsf = g ? (epclsfinit(), g->lsf) : nullptr;
    size_t used = core_lsf_format(lsf, out, kExpansion, "%d-", CORE_LSF_INT32, &number, 0);
    // Cuts whatever exceeds the room left; the terminator always has its place in the block's
    // extra byte.
    auto append = [&](const char *text, size_t n) {
        const size_t room = kExpansion - used;
        const size_t take = n < room ? n : room;
        std::memcpy(out + used, text, take);
        used += take;
        out[used] = '\0';
    };
    char templ[kTemplate + 1];
    vur__get_facmsg_msb(h, number, templ, sizeof templ);
    // With a number alone there is nothing to fill in, so the template goes out with its
    // directives as they stand.
    if (length <= 4) {
        append(templ, std::strlen(templ));
        return 0;
    }
    const char *end = reinterpret_cast<const char *>(value) + length;
    const char *format = reinterpret_cast<const char *>(value) + 4;
    const size_t format_length = strnlen(format, size_t(end - format));
    if (format + format_length >= end)
        return 0;  // no terminated data format inside the value
    const char *argument = format + format_length + 1;
    const char *data_cursor = format;
    size_t t = 0;
    const size_t template_length = std::strlen(templ);
    // Each round formats one directive with the text around it: "Job %d on %s ended" splits into
    // "Job %d on " and "%s ended". When the data format or the arguments run out, the loop ends
    // and the rest of the template is dropped.
    while (t < template_length) {
        // The piece: up to the second directive that begins in it.
        size_t piece_end = template_length, directives = 0, first = template_length;
        for (size_t i = t; i < template_length; ++i)
            if (is_directive(templ, i)) {
                if (++directives == 2) {
                    piece_end = i;
                    break;
                }
                first = i;
            }
        char expected = '0';
        // Skips flags and width to reach the conversion letter, so "%5d" expects d.
        for (size_t i = first; i < piece_end; ++i)
            if (std::strchr("cdsux", templ[i]) && i > first) {
                expected = templ[i];
                break;
            }
        const char *percent = static_cast<const char *>(std::memchr(data_cursor, '%', size_t(format + format_length - data_cursor)));
        if (!percent || argument >= end)
            break;
        const char found = percent[1];
        data_cursor = percent + 1;
        std::string piece(templ + t, piece_end - t);
        // Formatting on would read the argument as another type, so the piece is quoted in a note
        // and the expansion ends.
        if (expected != found) {
            char mismatch[kExpansion];
            core_lsf_format(lsf, mismatch, sizeof mismatch, "%s -- Msb Format expected %%%c, but Data Format found %%%c",
                            CORE_LSF_TEXT, piece.c_str(), CORE_LSF_CHAR, &expected, CORE_LSF_CHAR, &found, 0);
            append(mismatch, std::strlen(mismatch));
            break;
        }
        char formatted[kExpansion];
        size_t n = 0;
        if (found == 's') {
            const size_t text_length = strnlen(argument, size_t(end - argument));
            // A text argument must have its NUL inside the value; otherwise its end is unknown,
            // and so is the start of the next argument.
            if (argument + text_length >= end)
                break;
            n = core_lsf_format(lsf, formatted, sizeof formatted, piece.c_str(), CORE_LSF_TEXT, argument, 0);
            argument += text_length + 1;
        } else if (found == 'c') {
            const char c = *argument;
            n = core_lsf_format(lsf, formatted, sizeof formatted, piece.c_str(), CORE_LSF_CHAR, &c, 0);
            argument += 1;
        } else {
            if (end - argument < 4)
                break;
            int32_t v;
            // After a text or a character the number can lie at an odd address.
            std::memcpy(&v, argument, 4);
            n = core_lsf_format(lsf, formatted, sizeof formatted, piece.c_str(),
                                found == 'd' ? CORE_LSF_INT32 : CORE_LSF_UINT32, &v, 0);
            argument += 4;
        }
        append(formatted, n);
        t = piece_end;
    }
    return 0;
}

// A nonzero number gives a prefixed line; number 0 writes text unchanged, with no cut and no added
// line feed. The only failure reported is status 46, for a closed standard output.
epcstatus *epcmsgout(int32_t number, const char *text)
{
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0)
        return epcst_add(nullptr, 46);
    char line[kLine + 1];
    size_t used = 0;
    if (number != 0) {
        // The result can be ignored: without a file, epcmsb_get_msg supplies the not-found text.
        vur__open_msb(0);
        // The line is cut to its buffer; the line feed always ends it.
        std::string whole;
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "VUR-%05d: ", int(number));
        whole = prefix;
        whole += epcmsb_get_msg(number);
        if (text)
            whole += text;
        // At most 115 bytes are kept, then the line feed makes 116. A five-digit prefix such as
        // "VUR-00046: " takes 11, which leaves 104 for message and text.
        used = whole.size() < kLine - 1 ? whole.size() : kLine - 1;
        std::memcpy(line, whole.data(), used);
        line[used++] = '\n';
        std::fwrite(line, 1, used, stdout);
    } else if (text) {
        std::fputs(text, stdout);
    } else {
        std::fputs("Error: no message provided\n", stdout);
    }
    std::fflush(stdout);
    return nullptr;
}
}
