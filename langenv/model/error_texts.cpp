// Error texts and compiler messages: an error-stack entry becomes the text a user sees by
// its message in the session's message files, with "%s" and "%[n]s" placeholders filled
// from the entry's parameters; the whole stack prints to the interpreter's output. Also the
// message record compilation leaves on a unit, its word-wrapped printing and the conversion
// of a (line, column) position into a character offset.
//
// Entry points: deperfind, deperformat, deperperrors, depmgcreate/destroy/copy/get/set,
// depmgprint, depmgemit, depmgwrapemit, depmglocate.
#include "model_internal.h"

#include "sosd/sca_file.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// deperformat finds the "%s" here with std::string::find and replaces it, so the placeholder must
// stay in the wording: without it the replace would throw.
constexpr const char *fixed_text = "Message file unavailable (Error: %s)";

// Expands a message text with an entry's parameters into `out`; false when the text must be
// abandoned (an unknown "%" form, a bad bracket, a parameter the entry lacks).
bool expand(const char *text, const ca_error_entry *entry, std::string &out)
{
    // Only a plain "%s" advances this counter; "%[n]s" leaves it alone. "%s %[1]s %s" therefore
    // takes parameters 0, 0 and 1.
    int32_t next = 0;
    for (const char *p = text; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        int32_t index = -1;
        if (p[1] == 's') {
            index = next++;
            p += 1;
        } else if (p[1] == '[') {
            const char *q = p + 2;
            long n = 0;
            // The bound on n keeps a long run of digits from overflowing. For "%[12345]s" the loop
            // stops at 1234 with q on the 5, which is no "]", and the text is refused.
            while (*q >= '0' && *q <= '9' && n < 1000)
                n = n * 10 + (*q++ - '0');
            if (q == p + 2 || q[0] != ']' || q[1] != 's' || n < 1)
                return false;
            index = static_cast<int32_t>(n - 1);
            p = q + 1;
        } else {
            // "%%" and a "%" at the very end land here too, so a message text cannot carry a
            // literal percent sign.
            return false;
        }
        // `out` may already hold part of the text when this refuses, so a caller may use it only
        // after a true result. A null parameter counts as an empty one.
        if (index >= entry->nparams)
            return false;
        out += entry->params[index] ? entry->params[index] : "";
    }
    return true;
}

// Copies `text` into the caller's buffer of room *length; sets *truncated when cut.
void put(const std::string &text, char *buffer, int32_t *length, int32_t *truncated)
{
    // The room excludes the terminator: the buffer must have one byte more than *length, and even
    // a room of 0 gets its '\0'. *truncated is only ever set here, so callers clear it first.
    int32_t room = *length < 0 ? 0 : *length;
    int32_t n = static_cast<int32_t>(text.size());
    if (n > room) {
        n = room;
        *truncated = 1;
    }
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    *length = n;
}

// Writes an entry of the error stack to the common area's log, in its default form.
void log_entry(ca_context *c, ca_error_entry *entry, uintptr_t)
{
    // Room for the 80 passed to caxerdformat, the newline added by strcat and the terminator.
    char line[82];
    int32_t cut = 0;
    caxerdformat(c, entry, line, 80, &cut);
    std::strcat(line, "\n");
    scabsput(c, c->std_err, line);
    scabflush(c, c->std_err);
}

// Builds the prefix of a message from its code: five letters, upper-cased when the session has a
// language handle, and a number. With the built-in format, letters "abcde" and number 42 give
// "ABCDE-00042: ". The result is held to 31 characters.
std::string header_of(dep_session_context *cx, uint32_t code)
{
    char letters[5];
    uint32_t number = caxiddecode(code, letters);
    char upper[6];
    const ls_handle *h = cx && cx->language_env ? ls_env_default_handle(cx->language_env) : nullptr;
    for (int i = 0; i < 5; ++i)
        upper[i] = h ? static_cast<char>(ls_to_upper(static_cast<unsigned char>(letters[i]), h, cx->language_env))
                     : letters[i];
    upper[5] = '\0';
    const std::string first(upper, 2), rest(upper + 2, 3);
    const char *texts[2] = {first.c_str(), rest.c_str()};
    const int64_t numbers[1] = {number};
    const char *format = dep_resource(cx, DEPER_ERR_NO_TEXT);
    std::string header = dep_format(format ? format : "%s%s-%05u: ", texts, 2, numbers, 1);
    return header.size() > 31 ? header.substr(0, 31) : header;
}

} // namespace

// Texts and numbers are taken from two separate lists, each in its own order: "%s%05u%s" uses
// texts[0], numbers[0], texts[1]. A placeholder beyond its list yields an empty text or 0, so a
// null list with a count of 0 is allowed.
std::string dep_format(const char *format, const char *const *texts, int32_t ntexts, const int64_t *numbers,
                       int32_t nnumbers)
{
    std::string out;
    int32_t t = 0, n = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char *q = p + 1;
        // The leading zero is noted here and then read again as part of the width: "%05u" gives
        // zero padding and width 5, so 42 becomes 00042.
        bool zero = *q == '0';
        int width = 0;
        while (*q >= '0' && *q <= '9' && width < 100)
            width = width * 10 + (*q++ - '0');
        if (*q == 's') {
            out += t < ntexts && texts[t] ? texts[t] : "";
            ++t;
        } else if (*q == 'u' || *q == 'd') {
            char digits[32];
            std::snprintf(digits, sizeof digits, zero ? "%0*lld" : "%*lld", width,
                          static_cast<long long>(n < nnumbers ? numbers[n] : 0));
            out += digits;
            ++n;
        } else if (*q == '%') {
            out += '%';
        } else {
            // Anything else is copied as written: a format from a file never reaches printf.
            out.append(p, static_cast<size_t>(q - p + (*q ? 1 : 0)));
        }
        // A format that ends inside a placeholder leaves q on the terminator; going on would let
        // the loop's ++p step past the end of the string.
        if (!*q)
            break;
        p = q;
    }
    return out;
}

// *length is the room on entry and the text's length on return. The status is 0 even when no text
// exists: a length of 0 is the only sign of that, and the buffer may then be unwritten. An open
// resource file is the sole source; dep_text is not tried after it.
uint32_t deperfind(ca_context *c, dep_session *session, uint32_t code, char *buffer, int32_t *length,
                   int32_t *truncated)
{
    *truncated = 0;
    dep_session_context *cx = dep_cx(session);
    // Returning here skips the restore at the end, which belongs only to a save that succeeded.
    // Paths after this point must all reach that restore.
    if (caxersavestack(c)) {
        *length = 0;
        return 0;
    }
    if (cx->resource_file) {
        // The text of the error's resource (module word and number); what goes wrong on the
        // way is written to the log and leaves no trace on the caller's stack.
        char module[6];
        uint32_t number = 0;
        dep_message_key(code, module, &number);
        // The number follows the module word directly and without padding: word "ABC" and number
        // 42 make the key "ABC42".
        const std::string key = std::string(module) + std::to_string(number);
        char *out = buffer;
        uint32_t n = *length < 0 ? 0u : static_cast<uint32_t>(*length);
        // A cut text still counts as success; the cut shows only as DEPRF_ERR_CUT on the error
        // stack, so it has to be read before the stack is restored.
        const uint32_t status = deprftext(c, cx->resource_file, key.c_str(), &out, &n, 1);
        if (status == 0) {
            *length = static_cast<int32_t>(n);
            *truncated = caxercode(c) == DEPRF_ERR_CUT ? 1 : 0;
        } else {
            *length = 0;
            // A missing key is an ordinary outcome that deperformat handles, so it is not logged;
            // other failures are.
            if (status != DEPRF_ERR_NO_KEY)
                caxeriterate(c, log_entry, 0);
        }
    } else if (const char *text = dep_text(cx, code)) {
        put(text, buffer, length, truncated);
    } else {
        *length = 0;
    }
    caxerrestorestack(c);
    return 0;
}

// Tries the entry's own text first, then wraps the entry in a DEPER_ERR_NO_TEXT entry and calls
// itself, and ends at the fixed text. The buffer needs one byte beyond *length for the terminator.
uint32_t deperformat(ca_context *c, dep_session *session, const ca_error_entry *entry, char *buffer,
                     int32_t *length, int32_t *truncated)
{
    *truncated = 0;
    dep_session_context *cx = dep_cx(session);
    const int32_t room = *length;
    std::string out;
    // With no parameter there is nothing to put in the placeholder, so the fixed wording is
    // written with an empty one before any lookup.
    if (entry->code == DEPER_ERR_NO_TEXT && entry->nparams == 0) {
        out = "Message file unavailable (Error: )";
        int32_t n = room;
        put(out, buffer, &n, truncated);
        *length = n;
        return 0;
    }
    char text[513];
    // The cut flag is not consulted: a text cut in the middle of a placeholder is refused by
    // expand and takes the fallback path below.
    int32_t n = 512, cut = 0;
    deperfind(c, session, entry->code, text, &n, &cut);
    if (n > 0) {
        std::string body;
        if (expand(text, entry, body)) {
            out = header_of(cx, entry->code) + body;
            int32_t m = room;
            put(out, buffer, &m, truncated);
            *length = m;
            return 0;
        }
    }
    // No usable text: the default formatting of the entry goes into a message of our own,
    // and when that one has no text either, into the fixed text.
    char fallback[513];
    int32_t unused = 0;
    caxerformat(c, entry, fallback, 512, &unused);
    // This branch ends the recursion: the wrapped entry made below has exactly two parameters, so
    // a second pass without a usable text returns here. Parameters "X" and "Y" give "Message file
    // unavailable (Error: X): Y"; an empty second one is left out.
    if (entry->code == DEPER_ERR_NO_TEXT && (entry->nparams == 1 || entry->nparams == 2)) {
        // The default formatting of the original entry stands in for the placeholder; the
        // place its text was looked for follows.
        out = fixed_text;
        out.replace(out.find("%s"), 2, entry->params[0] ? entry->params[0] : "");
        if (entry->nparams == 2 && entry->params[1] && *entry->params[1])
            out += std::string(": ") + entry->params[1];
        int32_t m = room;
        put(out, buffer, &m, truncated);
        *length = m;
        return 0;
    }
    // Stays empty when the entry is itself a DEPER_ERR_NO_TEXT, which then gets wrapped without a
    // place.
    std::string looked;
    if (entry->code != DEPER_ERR_NO_TEXT) {
        char module[6];
        uint32_t number = 0;
        dep_message_key(entry->code, module, &number);
        if (cx->resource_file) {
            // Starts empty because the result of deprfget is not checked: if no name arrives, the
            // wording falls back to "of the environment".
            char name[257] = "";
            deprf_request r{};
            r.mask = 0x04 | 0x08;
            r.file_name = name;
            r.file_name_length = sizeof name - 1;
            deprfget(c, cx->resource_file, &r);
            looked = std::string("the resource file ") + (*name ? name : "of the environment") + " holds no text " +
                     module + std::to_string(number);
        } else {
            bool readable = false;
            const std::string file = dep_text_file(cx, entry->code, &readable);
            looked = readable ? file + " holds no text " + std::to_string(number) : file + " cannot be read";
        }
    }
    // The wrapped entry only borrows `fallback` and `looked`, so both must stay alive and
    // unchanged until the nested call returns.
    const char *params[2] = {fallback, looked.c_str()};
    ca_error_entry wrapped{DEPER_ERR_NO_TEXT, 2, const_cast<char **>(params)};
    *length = room;
    return deperformat(c, session, &wrapped, buffer, length, truncated);
}

// Prints from the highest index down to 0. A line the interpreter refuses ends the walk with its
// status, and the stack is then left uncleared even if `clear` is set.
uint32_t deperperrors(ca_context *c, dep_session *session, int clear)
{
    dep_session_context *cx = dep_cx(session);
    for (int32_t i = caxernerrors(c) - 1; i >= 0; --i) {
        ca_error_entry *e = caxerget(c, i);
        char line[512];
        // At most 509 characters come back, so the newline and the new terminator written behind
        // them stay inside the 512 bytes.
        int32_t n = 509, truncated = 0;
        deperformat(c, session, e, line, &n, &truncated);
        line[n] = '\n';
        line[n + 1] = '\0';
        if (uint32_t status = deiinmessage(c, cx->interpreter, line))
            return status;
    }
    if (clear)
        caxerclear(c);
    return 0;
}

// ---- Compiler messages

struct dep_message {
    int32_t number;
    int32_t second;
    int32_t line;
    int32_t column;
    // The message's own copy, freed with it; null when none was given, which printing treats as
    // empty text.
    char *text;
    // Stored and handed back without being interpreted; the one field depmgset can change after
    // creation.
    uintptr_t host_word;
    int32_t severity;
};

// Each mask bit says which request field is valid. Fields without their bit are not written,
// except severity, which defaults to 1; since depmgdestroy frees `text` in any case, this needs
// zeroed memory from dep_alloc.
dep_message *depmgcreate(ca_context *c, depmg_request *r)
{
    auto *m = static_cast<dep_message *>(dep_alloc(c, sizeof(dep_message)));
    if (!m)
        return nullptr;
    m->severity = 1;
    if (r->mask & 0x1)
        m->number = r->number;
    if (r->mask & 0x2)
        m->second = r->second;
    if (r->mask & 0x4)
        m->line = r->line;
    if (r->mask & 0x8)
        m->column = r->column;
    if ((r->mask & 0x10) && r->text) {
        m->text = dep_strdup(c, r->text, (r->mask & 0x20) ? static_cast<int64_t>(r->text_length) : -1);
        if (!m->text) {
            dep_free(c, m);
            return nullptr;
        }
    }
    if (r->mask & 0x40)
        m->host_word = r->host_word;
    if (r->mask & 0x800)
        m->severity = r->severity;
    return m;
}

uint32_t depmgdestroy(ca_context *c, dep_message *m)
{
    if (m) {
        dep_free(c, m->text);
        dep_free(c, m);
    }
    return 0;
}

dep_message *depmgcopy(ca_context *c, dep_message *m)
{
    // 0x85F selects every field except the text length (0x20), so the 0 given for it is ignored.
    // The text is duplicated and each message can be destroyed on its own; the host word is copied
    // as it is.
    depmg_request r{0x85F, m->number, m->second, m->line, m->column, m->text, 0, m->host_word, m->severity};
    return depmgcreate(c, &r);
}

uint32_t depmgget(ca_context *c, dep_message *m, depmg_request *r)
{
    if (r->mask & 0x1)
        r->number = m->number;
    if (r->mask & 0x2)
        r->second = m->second;
    if (r->mask & 0x4)
        r->line = m->line;
    if (r->mask & 0x8)
        r->column = m->column;
    // Bit 0x10 fetches the text, with 0x20 telling that the caller supplied a length; 0x20 alone
    // asks just for the length, without the terminator. A failed copy returns before the host word
    // and severity are filled in.
    if (r->mask & 0x10) {
        if (cau_copytext(c, &r->text, &r->text_length, (r->mask & 0x20) != 0, m->text))
            return caxercode(c);
    } else if (r->mask & 0x20) {
        r->text_length = m->text ? static_cast<uint32_t>(std::strlen(m->text)) : 0;
    }
    if (r->mask & 0x40)
        r->host_word = m->host_word;
    if (r->mask & 0x800)
        r->severity = m->severity;
    return 0;
}

uint32_t depmgset(ca_context *, dep_message *m, depmg_request *r)
{
    if (r->mask & 0x40)
        m->host_word = r->host_word;
    return 0;
}

// Hands out each line in pieces: the indent blank by blank, the words, then "\n" as a call of its
// own, which depmgprint relies on. Null or empty text still yields one empty line. With width 6
// and indent 1, "ab cdef" becomes " ab" and " cdef".
uint32_t depmgwrapemit(ca_context *, const char *text, int32_t width, int32_t indent, depmg_output_fn output,
                       uintptr_t data)
{
    if (width <= 0)
        return 0;
    // An indent as wide as the line would leave no room, and the loop below would never move
    // forward.
    if (indent >= width || indent < 0)
        indent = 0;
    const char *p = text ? text : "";
    // Any nonzero answer from the callback stops the output and is reported as 1, not as its own
    // value.
    auto emit = [&](const char *t) { return output(data, t) ? 1u : 0u; };
    do {
        std::string line;
        int32_t room = width - indent;
        bool pending_space = false;
        // Blanks are held back until a following word fits, so none are written at the start or
        // end of a line, though they do use up room.
        std::string spaces;
        while (room > 0 && *p && *p != '\n') {
            if (*p == ' ') {
                ++p;
                --room;
                spaces += ' ';
                pending_space = true;
                continue;
            }
            const char *end = p;
            while (*end && *end != ' ' && *end != '\n')
                ++end;
            int32_t word = static_cast<int32_t>(end - p);
            // A word that does not fit moves to the next line, unless it already has the line to
            // itself; then it is split at the room: width 4 turns "abcdefgh" into "abcd" and
            // "efgh".
            if (word > room) {
                if (line.empty()) {
                    line.append(p, static_cast<size_t>(room));
                    p += room;
                }
                break;
            }
            if (pending_space && !line.empty())
                line += spaces;
            spaces.clear();
            pending_space = false;
            line.append(p, static_cast<size_t>(word));
            room -= word;
            p = end;
        }
        for (int32_t i = 0; i < indent; ++i)
            if (uint32_t s = emit(" "))
                return s;
        if (uint32_t s = emit(line.c_str()))
            return s;
        if (uint32_t s = emit("\n"))
            return s;
        // The space at which the line broke is dropped.
        while (*p == ' ')
            ++p;
        // Only one newline is consumed per line, so "a\n\nb" keeps its empty line, while a newline
        // at the very end adds none. Blanks that open the next line are lost.
        if (*p == '\n') {
            ++p;
            while (*p == ' ')
                ++p;
        }
    } while (*p);
    return 0;
}

uint32_t depmgemit(ca_context *c, dep_session *session, dep_message *m, int32_t indent, depmg_output_fn output,
                   uintptr_t data)
{
    dep_session_context *cx = dep_cx(session);
    const char *format = dep_resource(cx, DEPMG_HEADER);
    // The header format takes three numbers: message number, line and column.
    const int64_t numbers[3] = {m->number, m->line, m->column};
    std::string header = dep_format(format ? format : "QRO-%05u at line %u, column %u", nullptr, 0, numbers, 3);
    // At indent 0 this keeps a header without line breaks on a single line.
    if (header.size() > 80)
        header.resize(80);
    if (uint32_t s = depmgwrapemit(c, header.c_str(), 80, indent, output, data))
        return s;
    return depmgwrapemit(c, m->text, 80, indent + 2, output, data);
}

uint32_t depmgprint(ca_context *c, dep_session *session, dep_message *m)
{
    dep_session_context *cx = dep_cx(session);
    // Collects the pieces until the lone "\n" arrives, so the interpreter receives whole lines.
    // The wrapper never puts a newline inside a piece of text, so the comparison cannot match too
    // early.
    struct sink {
        ca_context *c;
        void *interpreter;
        std::string line;
    } out{c, cx->interpreter, {}};
    uint32_t status = depmgemit(c, session, m, 0,
                                [](uintptr_t d, const char *t) -> int {
                                    auto *o = reinterpret_cast<sink *>(d);
                                    o->line += t;
                                    if (std::strcmp(t, "\n") != 0)
                                        return 0;
                                    int failed = deiinmessage(o->c, o->interpreter, o->line.c_str()) != 0;
                                    o->line.clear();
                                    return failed;
                                },
                                reinterpret_cast<uintptr_t>(&out));
    return status;
}

int32_t depmglocate(ca_context *, const char *text, int32_t line, int32_t column)
{
    int32_t offset = 0;
    const char *p = text;
    for (int32_t l = 1; l < line && *p; ++l) {
        while (*p && *p != '\n') {
            ++p;
            ++offset;
        }
        if (*p) {
            ++p;
            ++offset;
        }
    }
    for (int32_t k = 1; k < column && *p; ++k) {
        ++p;
        ++offset;
    }
    return offset;
}
