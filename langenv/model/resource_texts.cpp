// Message texts looked up by code and kind, the session's suppressed confirmations, logging on
// and turning the database's last error into an error of the stack.
// Entry points: depstfind, depsu*, depuplon, depupierpush.
#include "model_internal.h"

#include "db.h"

#include <cstdio>
#include <cstring>
#include <string>

// One suppressed pair of keys. The count is how many suppressions are in force; depsuunsuppress
// removes the record when the last one is taken back.
struct dep_suppression {
    uint32_t first_key;
    uint32_t second_key;
    uint32_t count;
};

// With *text null the text is allocated and the caller frees it; otherwise *text is a buffer with
// room for *length characters and a terminator. A text cut to fit still returns 0 but leaves
// DEPRF_ERR_CUT on the error stack, so the status alone does not tell.
uint32_t depstfind(ca_context *c, dep_session *session, uint32_t kind, uint32_t code, char **text,
                   uint32_t *length)
{
    char module[6];
    uint32_t number = 0;
    dep_message_key(code, module, &number);
    static const char letters[] = {'s', 'h', 'c'};
    const char letter = kind < sizeof letters ? letters[kind] : '?';
    // The resource name is the lower-case module, the kind's letter and the number: module
    // "abcde", kind 2 and number 12 give "abcdec12". A kind above 2 gets "?" here and finds
    // nothing in the message files.
    const std::string name = std::string(module) + letter + std::to_string(number);
    dep_session_context *cx = dep_cx(session);
    if (cx->resource_file)
        return deprftext(c, cx->resource_file, name.c_str(), text, length, 1);
    // Without a resource manager, plain messages come from the module's message files, help
    // texts from its file of help and confirmation prompts from its file of questions.
    const char *found = kind == 0   ? dep_plain_message(cx, code)
                        : kind == 1 ? dep_help(cx, code)
                        : kind == 2 ? dep_prompt(cx, code)
                                    : nullptr;
    if (!found) {
        caxer1push(c, DEPRF_ERR_NO_KEY, name.c_str());
        return DEPRF_ERR_NO_KEY;
    }
    uint32_t n = static_cast<uint32_t>(std::strlen(found));
    if (!*text) {
        if (!(*text = dep_strdup(c, found)))
            return caxercode(c);
    } else {
        if (n > *length) {
            n = *length;
            caxer1push(c, DEPRF_ERR_CUT, name.c_str());
        }
        std::memcpy(*text, found, n);
        (*text)[n] = '\0';
    }
    *length = n;
    return 0;
}

// ---- Suppression records

dep_suppression *depsucreate(ca_context *c, const depsu_request *r)
{
    auto *s = static_cast<dep_suppression *>(dep_alloc(c, sizeof(dep_suppression)));
    if (!s)
        return nullptr;
    // The count starts at 1 before the request is applied, so a request without mask 0x4 makes a
    // record with one suppression in force.
    s->count = 1;
    depsuset(c, s, r);
    return s;
}

uint32_t depsuget(ca_context *, const dep_suppression *s, depsu_request *r)
{
    if (r->mask & 0x1)
        r->first_key = s->first_key;
    if (r->mask & 0x2)
        r->second_key = s->second_key;
    if (r->mask & 0x4)
        r->count = s->count;
    return 0;
}

uint32_t depsuset(ca_context *, dep_suppression *s, const depsu_request *r)
{
    if (r->mask & 0x1)
        s->first_key = r->first_key;
    if (r->mask & 0x2)
        s->second_key = r->second_key;
    if (r->mask & 0x4)
        s->count = r->count;
    return 0;
}

void depsudestroy(ca_context *c, dep_suppression *s) { dep_free(c, s); }

namespace {

// Only an exact match of both keys counts; DEPSU_ANY_CODE gets no special meaning here. The
// position holds only until the list next changes.
int32_t index_of(dep_session_context *cx, uint32_t first_key, uint32_t second_key)
{
    for (int32_t i = 0; i < calpnitems(cx->context, cx->suppressed); ++i) {
        auto *s = reinterpret_cast<dep_suppression *>(calpitem(cx->context, cx->suppressed, i));
        if (s->first_key == first_key && s->second_key == second_key)
            return i;
    }
    return -1;
}

} // namespace

// The record returned still belongs to the session's list and must not be destroyed by the caller.
dep_suppression *depsufind(dep_session *session, uint32_t first_key, uint32_t second_key)
{
    dep_session_context *cx = dep_cx(session);
    const int32_t i = index_of(cx, first_key, second_key);
    return i < 0 ? nullptr : reinterpret_cast<dep_suppression *>(calpitem(cx->context, cx->suppressed, i));
}

uint32_t depsusuppress(dep_session *session, uint32_t first_key, uint32_t second_key)
{
    dep_session_context *cx = dep_cx(session);
    // A repeated suppression raises the count instead of adding a second record, so each pair is
    // in the list at most once and the first match is the only one.
    if (dep_suppression *s = depsufind(session, first_key, second_key)) {
        ++s->count;
        return 0;
    }
    const depsu_request r = {0x3, first_key, second_key, 1};
    dep_suppression *s = depsucreate(cx->context, &r);
    // Covers both failures: a record that could not be made is null, which dep_free ignores, and
    // one that could not be listed is freed here because nothing else holds it.
    if (!s || calpinsert(cx->context, cx->suppressed, -2, reinterpret_cast<uintptr_t>(s))) {
        depsudestroy(cx->context, s);
        return caxercode(cx->context);
    }
    return 0;
}

// Takes back one suppression: after two calls of depsusuppress for a pair, the first call here
// lowers the count to 1 and the second removes the record. A pair that is not suppressed is no
// error.
uint32_t depsuunsuppress(dep_session *session, uint32_t first_key, uint32_t second_key)
{
    dep_session_context *cx = dep_cx(session);
    const int32_t i = index_of(cx, first_key, second_key);
    if (i < 0)
        return 0;
    auto *s = reinterpret_cast<dep_suppression *>(calpitem(cx->context, cx->suppressed, i));
    if (s->count > 1) {
        --s->count;
        return 0;
    }
    // Out of the list first, then freed, so that the list does not keep a pointer to a freed
    // record.
    calpdelete(cx->context, cx->suppressed, i);
    depsudestroy(cx->context, s);
    return 0;
}

// A record whose second key is DEPSU_ANY_CODE covers every code under its first key. Taking back
// an exact pair therefore does not bring its confirmation back while such a record stands.
int32_t depsuissuppressed(dep_session *session, uint32_t first_key, uint32_t second_key)
{
    dep_session_context *cx = dep_cx(session);
    return index_of(cx, first_key, second_key) >= 0 || index_of(cx, first_key, DEPSU_ANY_CODE) >= 0 ? 1 : 0;
}

// ---- Logging on

uint32_t depuplon(ca_context *c, upi_logon_area *lda, const char *user, int32_t user_length,
                  const char *password, int32_t password_length, int32_t mode)
{
    const int rc = upilon(lda, user, user_length, password, password_length, mode);
    if (!rc)
        return 0;
    char digits[128];
    // The error carries the return code as decimal digits, not the database's text; depupierpush
    // is the one that fetches the text.
    std::snprintf(digits, sizeof digits, "%d", rc);
    caxer1push(c, DEPUP_ERR_LOGON, digits);
    return DEPUP_ERR_LOGON;
}

void depupierpush(ca_context *c, upi_logon_area *lda)
{
    if (!lda) {
        caxer0push(c, DEPUP_ERR_NO_CONNECTION);
        return;
    }
    char text[512];
    if (upigem(lda, text, sizeof text) > 0)
        caxer1push(c, DEPUP_ERR_DATABASE, text);
    else
        caxer0push(c, DEPUP_ERR_NO_TEXT);
}

std::string dep_message_text(ca_context *c, dep_session *session, uint32_t code, uint32_t limit)
{
    char *text = nullptr;
    uint32_t length = 0;
    // The depth of the error stack is noted so that only errors of this lookup are popped and a
    // caller's earlier ones survive. A failed lookup thus shows only as an empty string.
    const int32_t before = caxernerrors(c);
    std::string out;
    if (depstfind(c, session, 0, code, &text, &length) == 0 && text)
        out.assign(text, length);
    // Runs on both outcomes; after a failed lookup the pointer is still null and nothing is freed.
    dep_free(c, text);
    while (caxernerrors(c) > before)
        caxerpop(c);
    // A limit of 0 means no limit.
    if (limit && out.size() > limit)
        out.resize(limit);
    return out;
}

std::string dep_message_line(ca_context *c, dep_session *session, uint32_t code, std::vector<const char *> strings,
                             std::vector<int32_t> integers)
{
    const std::string format = dep_message_text(c, session, code);
    char out[512];
    // Terminated beforehand, so that a formatter which writes nothing gives an empty line.
    out[0] = '\0';
    const int32_t before = caxernerrors(c);
    // The format is the message's own text, so the strings and integers passed must suit its
    // placeholders. The finished line is bounded by the 512-byte buffer.
    dexstprintf(c, out, sizeof out, format.c_str(), strings.data(), static_cast<int32_t>(strings.size()),
                integers.data(), static_cast<int32_t>(integers.size()));
    // A cut line is still shown.
    while (caxernerrors(c) > before)
        caxerpop(c);
    return out;
}
