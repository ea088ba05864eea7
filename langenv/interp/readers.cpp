// The readers of command lines on a text cursor (blanks and continuations, a dot, a comma, a
// wildcard, integers, Quarro text, names) and the symbol names they make, with their text
// forms and the namespace a name designates.
#include "dei.h"
#include "model_internal.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum : uint32_t {
    BAD_INTEGER = 0x1910F882u,
    OPEN_QUOTE = 0x1910F885u,
    NO_STATEMENT = 0x1910F887u,
    BAD_COMPONENT = 0x1910F889u,
    NAME_NEITHER = 0x19112682u,
    NAME_BITS = 0x19112684u,
};

// A component is read into a buffer of this size in the system's other tools; longer ones are
// refused rather than cut.
constexpr size_t kComponentMax = 511;
constexpr int kMaxComponents = 32;  // the quoted flags are one 32-bit word

char current(const dei_cursor *k) { return k->position < k->length ? k->text[k->position] : '\0'; }
char next(const dei_cursor *k) { return k->position + 1 < k->length ? k->text[k->position + 1] : '\0'; }
bool at_end(const dei_cursor *k) { return k->position >= k->length; }
bool blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

bool identifier_char(unsigned char ch)
{
    return std::isalnum(ch) || ch >= 0x80 || std::strchr("_*?$.#", ch);
}

std::string upper(const std::string &text)
{
    std::string out = text;
    for (char &ch : out)
        if (static_cast<unsigned char>(ch) < 0x80)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

std::string component_text(const dep_symbol_name *name, int32_t i, uint32_t mask)
{
    std::string part = name->parts[i];
    if ((mask & 0x80) && (name->fold & (1u << i)))
        part = upper(part);
    if (mask & 0x40)
        part = "\"" + part + "\"";
    return part;
}

} // namespace

dei_cursor dei_cursor_on(const char *text)
{
    return dei_cursor{text ? text : "", 0, text ? std::strlen(text) : 0};
}

uint32_t deiprcnt(ca_context *, dei_instance *in, dei_cursor *k)
{
    const char mark = dei_continuation(in);
    for (;;) {
        while (!at_end(k) && blank(current(k)))
            ++k->position;
        if (at_end(k) || current(k) != mark)
            return 0;
        if (k->position + 1 >= k->length) {
            ++k->position;
            return 2;
        }
        if (next(k) != '\n')
            return 0;
        k->position += 1;
        if (k->position + 1 >= k->length) {
            ++k->position;
            return 2;
        }
    }
}

int32_t deiprdot(ca_context *c, dei_instance *in, dei_cursor *k)
{
    if (deiprcnt(c, in, k) == 0 && current(k) == '.') {
        ++k->position;
        return 1;
    }
    return 0;
}

int32_t deiprcomma(ca_context *c, dei_instance *in, dei_cursor *k, uint32_t *result)
{
    *result = deiprcnt(c, in, k);
    if (*result == 0 && current(k) == ',') {
        ++k->position;
        return 1;
    }
    return 0;
}

int32_t deiprwildcard(ca_context *c, dei_instance *in, dei_cursor *k, uint32_t *result)
{
    *result = deiprcnt(c, in, k);
    if (*result == 0 && current(k) == '*' && (k->position + 1 >= k->length || blank(next(k)))) {
        ++k->position;
        return 1;
    }
    return 0;
}

uint32_t deiprinteger(ca_context *c, dei_instance *in, int32_t *value, dei_cursor *k)
{
    if (const uint32_t r = deiprcnt(c, in, k))
        return r;
    const char *start = k->text + k->position;
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || v < INT32_MIN || v > INT32_MAX ||
        (*end && !blank(*end) && *end != ',')) {
        caxer0push(c, BAD_INTEGER);
        return 1;
    }
    *value = static_cast<int32_t>(v);
    k->position += static_cast<size_t>(end - start);
    return 0;
}

uint32_t deiprfscomplete(ca_context *c, dei_instance *, dei_cursor *k, int32_t *complete, int32_t *blank_only)
{
    // The instance gathers a file's lines into one command text, so the test over that text
    // carries the state of the lines before.
    return deipriscomplete(c, k->text + k->position, complete, blank_only);
}

uint32_t deiprquarro(ca_context *c, dei_instance *in, dei_cursor *k, char **text)
{
    *text = nullptr;
    int32_t complete = 0, blank_only = 0;
    if (deiprfscomplete(c, in, k, &complete, &blank_only))
        return 1;
    if (!complete)
        return 2;
    if (blank_only) {
        caxer0push(c, NO_STATEMENT);
        return 1;
    }
    if (!(*text = dep_strdup(c, k->text + k->position)))
        return 1;
    k->position = k->length;
    return 0;
}

uint32_t deiprownername(ca_context *c, dep_session *session, const char *text, char *owner, uint32_t owner_length,
                        char *name, uint32_t name_length)
{
    auto bounded = [](char *out, uint32_t room, const char *from, size_t n) {
        if (!room)
            return;
        n = n < room - 1 ? n : room - 1;
        std::memcpy(out, from, n);
        out[n] = '\0';
    };
    const char *dot = std::strchr(text, '.');
    if (dot && dot != text) {
        bounded(owner, owner_length, text, static_cast<size_t>(dot - text));
    } else {
        char *user = nullptr;
        uint32_t n = 0;
        if (depdbuser(c, session, &user, &n))
            return caxercode(c);
        bounded(owner, owner_length, user ? user : "", user ? std::strlen(user) : 0);
        dep_free(c, user);
    }
    const char *rest = dot ? dot + 1 : text;
    bounded(name, name_length, rest, std::strlen(rest));
    return 0;
}

uint32_t deiprsname(ca_context *c, dei_instance *in, dei_cursor *k, dep_symbol_name **out, char separator,
                    int32_t check)
{
    *out = nullptr;
    if (const uint32_t r = deiprcnt(c, in, k))
        return r;
    if (at_end(k))
        return 0;
    int32_t type = 2;
    if (separator && current(k) == separator) {
        ++k->position;
        type = 1;
    }
    ca_list *components = calpcreate(c, 0, nullptr);
    if (!components)
        return 1;
    uint32_t quoted = 0;
    auto fail = [&](uint32_t code, const std::string &text) {
        if (code == OPEN_QUOTE)
            caxer0push(c, code);
        else if (code)
            caxer1push(c, code, text.c_str());
        dep_free_texts(c, components);
        return 1u;
    };
    bool ended = false;
    while (!ended) {
        std::string part;
        bool invalid = false, was_quoted = false;
        const char ch = current(k);
        if (ch == '"') {
            ++k->position;
            was_quoted = true;
            for (;;) {
                if (at_end(k))
                    return fail(OPEN_QUOTE, part);
                if (current(k) == '"' && next(k) == '"') {
                    part += "\"\"";
                    k->position += 2;
                } else if (current(k) == '"') {
                    ++k->position;
                    break;
                } else {
                    part += current(k);
                    ++k->position;
                }
            }
            // After the closing quote the name goes on only at a separator.
            if (separator && current(k) == separator)
                ++k->position;
            else
                ended = true;
        } else if (ch == ',' || blank(ch) || at_end(k)) {
            ended = true;
        } else {
            for (;;) {
                const char d = current(k);
                if (d == '"' && next(k) == '"') {
                    part += "\"\"";
                    k->position += 2;
                    invalid = invalid || check;
                } else if (d == ',' || blank(d) || at_end(k)) {
                    ended = true;
                    break;
                } else if (separator && d == separator) {
                    ++k->position;
                    break;
                } else {
                    if (check && !identifier_char(static_cast<unsigned char>(d)))
                        invalid = true;
                    part += d;
                    ++k->position;
                }
            }
        }
        if (part.empty())
            continue;
        if (invalid || part.size() > kComponentMax || calpnitems(c, components) >= kMaxComponents)
            return fail(BAD_COMPONENT, part);
        char *copy = dep_strdup(c, part.c_str());
        if (!copy || calpinsert(c, components, -2, reinterpret_cast<uintptr_t>(copy))) {
            dep_free(c, copy);
            return fail(0, {});
        }
        if (was_quoted)
            quoted |= 1u << (calpnitems(c, components) - 1);
    }
    if (type != 1 && calpnitems(c, components) == 0) {
        calpdestroy(c, components);
        return 0;
    }
    deisn_request r{};
    r.mask = 0x1 | 0x2 | 0x20;
    r.type = type;
    r.components = components;
    r.quoted = quoted;
    *out = deisncreate(c, in, &r);
    return *out ? 0 : 1;
}

dep_symbol_name *deisncreate(ca_context *c, dei_instance *in, deisn_request *r)
{
    if (r->mask & 0x10) {
        dei_cursor k = dei_cursor_on(r->full);
        dep_symbol_name *name = nullptr;
        if (deiprsname(c, in, &k, &name, (r->mask & 0x100) ? r->separator : '/', (r->mask & 0x80) != 0))
            return nullptr;
        if (!name)
            caxer0push(c, 0x19112683u);
        return name;
    }
    if (!(r->mask & 0x2)) {
        caxer0push(c, NAME_NEITHER);
        return nullptr;
    }
    auto *name = static_cast<dep_symbol_name *>(dep_alloc(c, sizeof(dep_symbol_name)));
    const int32_t n = calpnitems(c, r->components);
    auto **parts = static_cast<char **>(dep_alloc(c, (static_cast<size_t>(n) + 1) * sizeof(char *)));
    if (!name || !parts) {
        dep_free(c, name);
        dep_free(c, parts);
        dep_free_texts(c, r->components);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i)
        parts[i] = reinterpret_cast<char *>(calpitem(c, r->components, i));
    calpdestroy(c, r->components);
    name->absolute = (r->mask & 0x1) && r->type == 1 ? 1 : 0;
    name->count = n;
    name->parts = parts;
    const uint32_t quoted = (r->mask & 0x20) ? r->quoted : 0;
    name->fold = ~quoted;
    return name;
}

uint32_t deisnget(ca_context *c, dep_symbol_name *name, deisn_request *r)
{
    const uint32_t m = r->mask;
    if (m & 0x1)
        r->type = name->absolute ? 1 : 2;
    if (m & 0x20)
        r->quoted = ~name->fold;
    if (m & 0x2) {
        if (!(r->components = calpcreate(c, 0, nullptr)))
            return caxercode(c);
        for (int32_t i = 0; i + 1 < name->count; ++i) {
            char *copy = dep_strdup(c, name->parts[i]);
            if (!copy || calpinsert(c, r->components, -2, reinterpret_cast<uintptr_t>(copy))) {
                dep_free(c, copy);
                dep_free_texts(c, r->components);
                r->components = nullptr;
                return caxercode(c);
            }
        }
    }
    if (m & 0x4)
        if (!(r->leaf = deisngname(c, 0x4 | (m & 0xC0), name)))
            return caxercode(c);
    if (m & 0x10)
        if (!(r->full = deisngname(c, 0x10 | (m & 0xC0), name)))
            return caxercode(c);
    if (m & 0x8)
        r->ns = nullptr;
    return 0;
}

uint32_t deisnset(ca_context *, dep_symbol_name *name, deisn_request *r)
{
    if (r->mask & 0x1)
        name->absolute = r->type == 1 ? 1 : 0;
    return 0;
}

char *deisngname(ca_context *c, uint32_t mask, dep_symbol_name *name)
{
    if (mask & (0x1 | 0x2 | 0x8 | 0x20 | 0x100)) {
        caxer0push(c, NAME_BITS);
        return nullptr;
    }
    if ((mask & 0x4) && (mask & 0x10)) {
        caxer0push(c, NAME_NEITHER);
        return nullptr;
    }
    std::string text;
    if (mask & 0x10) {
        if (name->absolute)
            text += '/';
        for (int32_t i = 0; i < name->count; ++i) {
            if (i)
                text += '/';
            text += component_text(name, i, mask);
        }
    } else {
        text = name->count ? component_text(name, name->count - 1, mask) : "/";
    }
    return dep_strdup(c, text.c_str());
}

dep_namespace *deisn2ns(ca_context *c, dep_session *session, dep_symbol_name *name)
{
    return depnsfind(c, session, name);
}

void deisnfree(ca_context *c, void *name)
{
    deisndestroy(c, static_cast<dep_symbol_name *>(name));
}

uint32_t deiadexpand(ca_context *) { return 1; }

ca_list *deiatcreate(ca_context *c) { return calpcreate(c, 0, nullptr); }

int32_t deiatfind(ca_context *, ca_list *, const char *) { return 0; }

void deiatdestroy(ca_context *c, ca_list *list) { calpdestroy(c, list); }
