// Keyword tables of the commands, the values a keyword reads from the line, the keyword
// parameters and argument lists a command line parses into, and the finders the commands
// run over what was parsed.
#include "dei.h"
#include "model_internal.h"

#include <cstring>
#include <string>

namespace {

// Two of these share one number: NO_KIND is pushed as an error, while SEPARATOR is looked up as
// message text. Errors and texts are numbered apart, so an equal value does not mean an equal
// message.
enum : uint32_t {
    NO_READER = 0x1910AB02u,
    NO_KIND = 0x1910A781u,
    LEFTOVER = 0x1910A782u,
    SEPARATOR = 0x1910A781u,
};

// No constructor runs. Creators such as deikwcreate and deikpcreate leave fields unset that are
// later tested for null (an entry's text, a parameter's values), so this relies on dep_alloc
// returning zeroed memory.
template <typename T> T *record(ca_context *c) { return static_cast<T *>(dep_alloc(c, sizeof(T))); }

// The keyword's word, read once from the message texts.
const char *word_of(ca_context *c, dep_session *session, dei_kwentry *e)
{
    // A failed read leaves text null, so the next call tries again. The pointer returned belongs
    // to the entry and lives until deikwdestroy, so callers must not free it.
    if (!e->text) {
        char *text = nullptr;
        uint32_t n = 0;
        if (depstfind(c, session, 0, e->keyword, &text, &n))
            return nullptr;
        e->text = text;
    }
    return e->text;
}

dep_session *session_of(dei_instance *in) { return deiinqrocx(in); }

// Ends each reader and settles who owns p. On success the argument list holds it; on a reader's
// error or a failed insert p is destroyed with its values, so the caller must not touch it
// afterwards. A reader's own code is passed on unchanged, and a failed insert gives 1.
uint32_t finish(ca_context *c, dei_kwparam *p, dei_arglist *args, uint32_t result)
{
    if (result == 0 && deiptaddarg(c, args, p))
        result = 1;
    if (result)
        deikpdestroy(c, p);
    return result;
}

uint32_t add_integer(ca_context *c, dei_kwparam *p, dei_instance *in, dei_cursor *k)
{
    int32_t v = 0;
    if (const uint32_t r = deiprinteger(c, in, &v, k))
        return r;
    dei_kwvalue *value = deikvinteger(c, v);
    // On success the value belongs to p. Otherwise it is destroyed here, which also covers a value
    // that was never made, since deikvdestroy accepts null.
    return value && !deikpaddvalue(c, p, value) ? 0 : (deikvdestroy(c, value), 1);
}

uint32_t add_name(ca_context *c, dei_kwparam *p, dei_instance *in, dei_cursor *k)
{
    dep_symbol_name *name = nullptr;
    if (const uint32_t r = deiprsname(c, in, k, &name, '/', 0))
        return r;
    // The name passes to the value, which frees it through deisnfree. After a failure one of the
    // two is released, not both: destroying the value already frees the name, and the direct
    // deisnfree serves when no value exists to do so.
    dei_kwvalue *value = deikvptr(c, name, deisnfree);
    if (!value || deikpaddvalue(c, p, value)) {
        if (value)
            deikvdestroy(c, value);
        else
            deisnfree(c, name);
        return 1;
    }
    return 0;
}

// Kind bits of the unit keywords: first form, second form, specification, body, both.
struct unit_kind {
    uint32_t first, second, specification, body, both;
};
// In the last four rows both equals specification | body, for example 0x04 | 0x08 = 0x0C. In the
// first row it does not: 0x54 | 0xAA is 0xFE but both is 0xFF, which is why deikpputype treats
// keyword 37 apart.
constexpr unit_kind kUnitKinds[] = {
    {37, 38, 0x54, 0xAA, 0xFF}, {28, 29, 0x04, 0x08, 0x0C}, {46, 47, 0x50, 0xA0, 0xF0},
    {18, 19, 0x10, 0x20, 0x30}, {35, 36, 0x40, 0x80, 0xC0},
};

// Looks for the keywords of a group in the group's order, not the order typed, and stops at the
// first one present. Option 0x1 takes the parameter off the list, and option 0x2 searches the
// second column in place of the first. When none is present the result is 0 with a null *found, so
// callers must test both.
uint32_t find_group(ca_context *c, dep_session *s, ca_list *list, dei_kwparam **found, uint32_t options,
                    const uint32_t (*group)[2], size_t n)
{
    *found = nullptr;
    for (size_t i = 0; i < n && !*found; ++i)
        if (deikpfnd(c, s, list, dei_kw(group[i][(options & 2) ? 1 : 0]), found, (options & 1) != 0))
            return caxercode(c);
    return 0;
}

} // namespace

// ---- Keyword entries and tables

dei_kwentry *deikwcreate(ca_context *c, dep_session *, deikw_request *r)
{
    auto *e = record<dei_kwentry>(c);
    if (!e)
        return nullptr;
    // The keyword number is copied whatever the mask says; the mask governs just the reader and
    // the user value. The word stays unread until word_of needs it.
    e->keyword = r->keyword;
    if (r->mask & 0x8)
        e->parse = r->parse;
    if (r->mask & 0x10)
        e->user = r->user;
    return e;
}

// Bits 0x2 and 0x4 act together. Both set: the word is copied into the caller's buffer, cut to
// length. 0x2 alone: the caller receives a copy of its own and must release it with dep_free. 0x4
// alone: just the length is returned.
uint32_t deikwget(ca_context *c, dep_session *session, dei_kwentry *e, deikw_request *r)
{
    if (r->mask & 0x1)
        r->keyword = e->keyword;
    if (r->mask & (0x2 | 0x4)) {
        const char *word = word_of(c, session, e);
        if (!word)
            return caxercode(c);
        const uint32_t n = static_cast<uint32_t>(std::strlen(word));
        if ((r->mask & 0x2) && (r->mask & 0x4)) {
            // The buffer needs length + 1 bytes, because the terminator is written after the
            // copied characters. For a word of 7 characters and a length of 4, four are copied,
            // text[4] becomes the terminator and length stays 4.
            const uint32_t m = n < r->length ? n : r->length;
            std::memcpy(r->text, word, m);
            r->text[m] = '\0';
            r->length = m;
        } else if (r->mask & 0x2) {
            if (!(r->text = dep_strdup(c, word)))
                return caxercode(c);
        } else {
            r->length = n;
        }
    }
    if (r->mask & 0x8)
        r->parse = e->parse;
    if (r->mask & 0x10)
        r->user = e->user;
    return 0;
}

// Just the reader can be replaced; other mask bits are ignored without an error.
uint32_t deikwset(ca_context *, dei_kwentry *e, deikw_request *r)
{
    if (r->mask & 0x8)
        e->parse = r->parse;
    return 0;
}

void deikwdestroy(ca_context *c, dei_kwentry *e)
{
    if (!e)
        return;
    dep_free(c, e->text);
    dep_free(c, e);
}

void deikwerpush(ca_context *c, uint32_t code, dei_kwentry *e)
{
    // Uses the word already held by the entry and does not read it. Callers run word_of first,
    // otherwise the message goes out with an empty word.
    caxer1push(c, code, e->text ? e->text : "");
}

uint32_t deikwparse(ca_context *c, dei_kwentry *e, dei_instance *in, dei_cursor *k, dei_arglist *args)
{
    // A keyword without a reader is an error, not a keyword without an argument; the latter uses
    // deikpnoarg. The result of word_of can be ignored because deikwerpush copes with a missing
    // word.
    if (!e->parse) {
        word_of(c, session_of(in), e);
        deikwerpush(c, NO_READER, e);
        return 1;
    }
    return e->parse(c, e, in, k, args);
}

uint32_t deiktadd(ca_context *c, dep_session *session, ca_list *table, deikw_request *r)
{
    dei_kwentry *e = deikwcreate(c, session, r);
    if (!e)
        return caxercode(c);
    // Once inserted, the entry belongs to the table and is freed by deiktdestroy. Until then it
    // has no other owner, so a failed insert destroys it here.
    if (calpinsert(c, table, -2, reinterpret_cast<uintptr_t>(e))) {
        deikwdestroy(c, e);
        return caxercode(c);
    }
    return 0;
}

uint32_t deiktid(dep_session *session, ca_list *table, uint32_t keyword, dei_kwparse_fn parse)
{
    deikw_request r{};
    // 0x9 is the keyword bit 0x1 plus the reader bit 0x8, so the entry gets no user value.
    r.mask = 0x9;
    r.keyword = keyword;
    r.parse = parse;
    return deiktadd(dep_cx(session)->context, session, table, &r);
}

// Accepts abbreviations: typed text matches a word that starts with it, and the first match in
// table order wins. If two words begin with "CO", typing CO picks the one placed earlier, so the
// order of the table matters. Empty text matches the first entry. No match returns 0 with a null
// *found.
uint32_t deiktfind(ca_context *c, dep_session *session, ca_list *table, const char *typed, dei_kwentry **found)
{
    *found = nullptr;
    const size_t n = std::strlen(typed);
    for (int32_t i = 0; i < dei_count(c, table); ++i) {
        auto *e = reinterpret_cast<dei_kwentry *>(calpitem(c, table, i));
        const char *word = word_of(c, session, e);
        if (!word)
            return caxercode(c);
        // Typed text is upper case; the words are compared without regard to case.
        if (std::strlen(word) >= n && strncasecmp(word, typed, n) == 0) {
            *found = e;
            return 0;
        }
    }
    return 0;
}

// Searches by number, so it reads no words and pushes no error; a missing keyword is just null.
dei_kwentry *deiktlookup(ca_context *c, dep_session *, ca_list *table, uint32_t keyword)
{
    for (int32_t i = 0; i < dei_count(c, table); ++i) {
        auto *e = reinterpret_cast<dei_kwentry *>(calpitem(c, table, i));
        if (e->keyword == keyword)
            return e;
    }
    return nullptr;
}

void deiktdestroy(ca_context *c, ca_list *table)
{
    if (!table)
        return;
    for (int32_t i = 0; i < dei_count(c, table); ++i)
        deikwdestroy(c, reinterpret_cast<dei_kwentry *>(calpitem(c, table, i)));
    calpdestroy(c, table);
}

// ---- Values and parameters

dei_kwvalue *deikvinteger(ca_context *c, int32_t value)
{
    auto *v = record<dei_kwvalue>(c);
    if (v) {
        v->kind = 1;
        // The cast through uint32_t stops sign extension: -1 is stored as 0xFFFFFFFF, even where
        // uintptr_t has 64 bits. A reader must narrow the value to int32_t to get the sign back.
        v->value = static_cast<uintptr_t>(static_cast<uint32_t>(value));
    }
    return v;
}

// Takes over text, which deikvdestroy later releases with dep_free. When null is returned, text
// still belongs to the caller.
dei_kwvalue *deikvstring(ca_context *c, char *text)
{
    auto *v = record<dei_kwvalue>(c);
    if (v) {
        v->kind = 2;
        v->value = reinterpret_cast<uintptr_t>(text);
    }
    return v;
}

dei_kwvalue *deikvptr(ca_context *c, void *pointer, dei_value_destructor destructor)
{
    auto *v = record<dei_kwvalue>(c);
    if (v) {
        // With a null destructor the value merely borrows the pointer, and deikvdestroy leaves the
        // target alone.
        v->kind = 3;
        v->destructor = destructor;
        v->value = reinterpret_cast<uintptr_t>(pointer);
    }
    return v;
}

void deikvdestroy(ca_context *c, dei_kwvalue *v)
{
    if (!v)
        return;
    if (v->kind == 2)
        dep_free(c, reinterpret_cast<void *>(v->value));
    else if (v->kind == 3 && v->destructor && v->value)
        v->destructor(c, reinterpret_cast<void *>(v->value));
    dep_free(c, v);
}

dei_kwparam *deikpcreate(ca_context *c, dei_kwentry *entry)
{
    // The entry is borrowed from the keyword table, so that table must outlive the parameter: the
    // finders read p->entry for each comparison. The list of values is made at the first
    // deikpaddvalue.
    auto *p = record<dei_kwparam>(c);
    if (p)
        p->entry = entry;
    return p;
}

// On failure v stays with the caller, who must destroy it; on success deikpdestroy does so.
uint32_t deikpaddvalue(ca_context *c, dei_kwparam *p, dei_kwvalue *v)
{
    if (!p->values && !(p->values = calpcreate(c, 0, nullptr)))
        return caxercode(c);
    return calpinsert(c, p->values, -2, reinterpret_cast<uintptr_t>(v)) ? caxercode(c) : 0;
}

void deikpdestroy(ca_context *c, dei_kwparam *p)
{
    if (!p)
        return;
    // A keyword without arguments has no list here, so dei_count has to treat null as empty.
    for (int32_t i = 0; i < dei_count(c, p->values); ++i)
        deikvdestroy(c, reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, i)));
    if (p->values)
        calpdestroy(c, p->values);
    dep_free(c, p);
}

uint32_t deikpnoarg(ca_context *c, dei_kwentry *e, dei_instance *, dei_cursor *, dei_arglist *args)
{
    dei_kwparam *p = deikpcreate(c, e);
    return p ? finish(c, p, args, 0) : 1;
}

uint32_t deikpinteger(ca_context *c, dei_kwentry *e, dei_instance *in, dei_cursor *k, dei_arglist *args)
{
    dei_kwparam *p = deikpcreate(c, e);
    return p ? finish(c, p, args, add_integer(c, p, in, k)) : 1;
}

uint32_t deikplintegers(ca_context *c, dei_kwentry *e, dei_instance *in, dei_cursor *k, dei_arglist *args)
{
    dei_kwparam *p = deikpcreate(c, e);
    if (!p)
        return 1;
    uint32_t r = add_integer(c, p, in, k);
    uint32_t comma = 0;
    // deiprcomma reports both a comma and, through comma, a failed read. A comma commits the line
    // to one more integer, so "7, 8, 9" puts three values in one parameter, and whatever the
    // reader returns after a trailing comma becomes the result.
    while (!r && deiprcomma(c, in, k, &comma))
        r = add_integer(c, p, in, k);
    return finish(c, p, args, r ? r : comma);
}

uint32_t deikpsnames(ca_context *c, dei_kwentry *e, dei_instance *in, dei_cursor *k, dei_arglist *args)
{
    dei_kwparam *p = deikpcreate(c, e);
    if (!p)
        return 1;
    uint32_t r = add_name(c, p, in, k);
    uint32_t comma = 0;
    while (!r && deiprcomma(c, in, k, &comma))
        r = add_name(c, p, in, k);
    return finish(c, p, args, r ? r : comma);
}

uint32_t deikpquarro(ca_context *c, dei_kwentry *e, dei_instance *in, dei_cursor *k, dei_arglist *args)
{
    char *text = nullptr;
    if (const uint32_t r = deiprquarro(c, in, k, &text))
        return r;
    dei_kwparam *p = deikpcreate(c, e);
    dei_kwvalue *v = p ? deikvstring(c, text) : nullptr;
    // A null v also covers a parameter that could not be made. The text has no owner yet at this
    // point, so it is freed here.
    if (!v) {
        dep_free(c, text);
        deikpdestroy(c, p);
        return 1;
    }
    if (deikpaddvalue(c, p, v)) {
        deikvdestroy(c, v);
        return finish(c, p, args, 1);
    }
    return finish(c, p, args, 0);
}

// ---- Argument lists

dei_arglist *deiptcreate(ca_context *c, deipt_request *r)
{
    auto *a = record<dei_arglist>(c);
    if (!a)
        return nullptr;
    // The list is made at once, even for a command without keywords, so deiptaddarg and
    // deiptdestroy can use it without a null test.
    if (!(a->parameters = calpcreate(c, 0, nullptr))) {
        dep_free(c, a);
        return nullptr;
    }
    if (r->mask & 0x1)
        a->descriptor = r->descriptor;
    return a;
}

uint32_t deiptget(ca_context *, dei_arglist *a, deipt_request *r)
{
    if (r->mask & 0x1)
        r->descriptor = a->descriptor;
    // This is the list itself, not a copy: removing an item from it changes the argument list.
    if (r->mask & 0x2)
        r->parameters = a->parameters;
    return 0;
}

uint32_t deiptset(ca_context *, dei_arglist *a, deipt_request *r)
{
    if (r->mask & 0x1)
        a->descriptor = r->descriptor;
    return 0;
}

// The list owns p after a successful insert. On failure p is still the caller's, and finish then
// destroys it.
uint32_t deiptaddarg(ca_context *c, dei_arglist *a, dei_kwparam *p)
{
    return calpinsert(c, a->parameters, -2, reinterpret_cast<uintptr_t>(p)) ? caxercode(c) : 0;
}

ca_list *deiptcopyargs(ca_context *c, dei_arglist *a)
{
    return calpcpy(c, a->parameters);
}

void deiptdestroy(ca_context *c, dei_arglist *a)
{
    if (!a)
        return;
    // Destroys the parameters still in the list. One removed earlier through deikpfnd or deikppop
    // is no longer reached from here.
    for (int32_t i = 0; i < calpnitems(c, a->parameters); ++i)
        deikpdestroy(c, reinterpret_cast<dei_kwparam *>(calpitem(c, a->parameters, i)));
    calpdestroy(c, a->parameters);
    dep_free(c, a);
}

// ---- Finders

uint32_t deikpid(ca_context *, dep_session *, dei_kwparam *p, uint32_t *keyword)
{
    *keyword = p->entry->keyword;
    return 0;
}

int32_t deikpiskwd(ca_context *, dep_session *, dei_kwparam *p, uint32_t keyword)
{
    return p->entry->keyword == keyword ? 1 : 0;
}

// Finds the first parameter with this keyword; a repeated keyword needs another call. Removal just
// unlinks the parameter, which stays usable through *found. A keyword that is absent gives 0 and
// null, not an error.
uint32_t deikpfnd(ca_context *c, dep_session *, ca_list *list, uint32_t keyword, dei_kwparam **found, int32_t remove)
{
    *found = nullptr;
    for (int32_t i = 0; i < calpnitems(c, list); ++i) {
        auto *p = reinterpret_cast<dei_kwparam *>(calpitem(c, list, i));
        if (p->entry->keyword == keyword) {
            *found = p;
            return remove && calpdelete(c, list, i) ? caxercode(c) : 0;
        }
    }
    return 0;
}

uint32_t deikppop(ca_context *c, ca_list *list, dei_kwparam **found)
{
    *found = nullptr;
    if (calpnitems(c, list) == 0)
        return 0;
    *found = reinterpret_cast<dei_kwparam *>(calpitem(c, list, 0));
    return calpdelete(c, list, 0) ? caxercode(c) : 0;
}

uint32_t deikpprogunitfnd(ca_context *c, dep_session *s, ca_list *list, dei_kwparam **found, uint32_t options)
{
    static const uint32_t group[][2] = {{37, 38}, {28, 29}, {46, 47}, {18, 19}, {35, 36}};
    return find_group(c, s, list, found, options, group, 5);
}

uint32_t deikpactionfnd(ca_context *c, dep_session *s, ca_list *list, dei_kwparam **found, uint32_t options)
{
    static const uint32_t group[][2] = {{1, 2}, {8, 9}, {49, 66}};
    return find_group(c, s, list, found, options, group, 3);
}

uint32_t deikpbindvarfnd(ca_context *c, dep_session *s, ca_list *list, dei_kwparam **found, uint32_t options)
{
    // Both columns hold the same numbers, so option 0x2 changes nothing for this group.
    static const uint32_t group[][2] = {{6, 6}, {26, 26}, {10, 10}, {13, 13}};
    return find_group(c, s, list, found, options, group, 4);
}

uint32_t deikplocalfnd(ca_context *c, dep_session *s, ca_list *list, dei_kwparam **found, uint32_t options)
{
    static const uint32_t group[][2] = {{24, 25}, {30, 31}, {51, 52}};
    return find_group(c, s, list, found, options, group, 3);
}

uint32_t deikpspecbody(ca_context *c, dep_session *s, ca_list *list, int32_t *specification, int32_t *body,
                       int32_t remove)
{
    dei_kwparam *spec = nullptr, *bod = nullptr, *both = nullptr;
    // The three keywords are looked up in turn even after one is found, so with remove set none
    // stays behind to be reported as left over.
    if (deikpfnd(c, s, list, dei_kw(44), &spec, remove) || deikpfnd(c, s, list, dei_kw(7), &bod, remove) ||
        deikpfnd(c, s, list, dei_kw(4), &both, remove))
        return caxercode(c);
    *specification = spec || both ? 1 : 0;
    *body = bod || both ? 1 : 0;
    // Naming neither part means both. Keyword 7 alone gives specification 0 and body 1; keyword 4
    // alone gives 1 and 1, as does a line with none of the three.
    if (!spec && !bod && !both)
        *specification = *body = 1;
    return 0;
}

uint32_t deikpputype(ca_context *c, dep_session *s, dei_kwparam *p, int32_t specification, int32_t body,
                     uint32_t *kinds)
{
    *kinds = 0;
    const uint32_t k = p->entry->keyword;
    for (const unit_kind &u : kUnitKinds) {
        if (k != dei_kw(u.first) && k != dei_kw(u.second))
            continue;
        // For keyword 18 with just the specification the result is 0x10, and with both parts 0x10
        // | 0x20 = 0x30. Keyword 37 with both parts must use its own value 0xFF, as the OR would
        // give 0xFE.
        if (specification && body && u.first == 37)
            *kinds = u.both;
        else
            *kinds = (specification ? u.specification : 0) | (body ? u.body : 0);
    }
    // Zero means the keyword is not a unit keyword or neither part was asked for; both end as the
    // same error.
    if (!*kinds) {
        word_of(c, s, p->entry);
        deikwerpush(c, NO_KIND, p->entry);
        return 1;
    }
    return 0;
}

// Fails when parameters remain after a command took those it knows. They are reported in one
// error, joined by the separator text and each cut to 30 characters, so 0 is returned just for an
// empty list.
uint32_t deikpextra(ca_context *c, dep_session *s, ca_list *list)
{
    const int32_t n = calpnitems(c, list);
    if (n == 0)
        return 0;
    const std::string separator = dep_message_text(c, s, SEPARATOR, 29);
    std::string joined;
    for (int32_t i = 0; i < n; ++i) {
        auto *p = reinterpret_cast<dei_kwparam *>(calpitem(c, list, i));
        const char *word = word_of(c, s, p->entry);
        if (i)
            joined += separator;
        joined += std::string(word ? word : "").substr(0, 30);
    }
    caxer1push(c, LEFTOVER, joined.c_str());
    return 1;
}

dep_symbol_name *dei_first_name(ca_context *c, dei_kwparam *p)
{
    if (!p || dei_count(c, p->values) == 0)
        return nullptr;
    auto *v = reinterpret_cast<dei_kwvalue *>(calpitem(c, p->values, 0));
    // The name still belongs to the parameter and must not be freed by the caller. A kind 3 value
    // is taken to be a name with no further check, so a keyword whose reader stores another
    // pointer must not be passed here.
    return v->kind == 3 ? reinterpret_cast<dep_symbol_name *>(v->value) : nullptr;
}
