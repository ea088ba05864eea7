// Program units and their window placements, as far as the session, namespaces, encoded
// units and bind variables need them: a unit keeps the fields of its masked request record,
// lives in a namespace's unit list and can be read, invalidated and destroyed. Editing,
// compiling and the unit's chains belong to the program-unit editor's own library code.
#include "model_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Takes pointer and length by reference and resets both, so that a request keeps no pointer to
// freed text and can be filled again by a later get.
void free_text(ca_context *c, char *&text, uint32_t &length)
{
    dep_free(c, text);
    text = nullptr;
    length = 0;
}

// Copies one text slot into the unit (own copy of `length` bytes, or of the C string).
bool take_text(ca_context *c, char *&field, uint32_t &field_length, const char *text, uint32_t length,
               bool length_given)
{
    // The old copy goes before the new one is made, so `text` must not point into the field being
    // replaced. A null text is a valid way to clear the slot and counts as success.
    dep_free(c, field);
    field = nullptr;
    field_length = 0;
    if (!text)
        return true;
    // Without a given length the text must end in a zero byte. With one, that many bytes are
    // taken: "ABCDEF" with length 3 stores "ABC".
    uint32_t n = length_given ? length : static_cast<uint32_t>(std::strlen(text));
    field = dep_strdup(c, text, n);
    field_length = n;
    return field != nullptr;
}

// The base unit's wrapper hook asked for the prefix and suffix of a new source text: 1 with
// them in head and tail, 0 when the unit has no hook, -1 when the hook refused the text.
int wrap(ca_context *c, dep_progunit *u, const char *source, std::string &head, std::string &tail)
{
    // The hook is read from the base unit, so an open copy's text is wrapped by the same hook as
    // its original's.
    deppu_wrapper_fn hook = dep_base(u)->fields.wrapper_hook;
    if (!hook)
        return 0;
    char *texts[2] = {nullptr, nullptr};
    const uint32_t status = hook(c, u, source ? source : "", &texts[0], &texts[1]);
    // The hook's two texts are copied into the strings and freed here even when it refused the
    // source, so callers of wrap have nothing to release. A text the hook left null becomes an
    // empty one.
    head = texts[0] ? texts[0] : "";
    tail = texts[1] ? texts[1] : "";
    dep_free(c, texts[0]);
    dep_free(c, texts[1]);
    return status == 0 ? 1 : -1;
}

// Hands one text out: into the caller's buffer (cut to its capacity) or as a new copy.
bool give_text(ca_context *c, const char *field, uint32_t field_length, char *&text, uint32_t &length,
               bool caller_buffer)
{
    // On entry `length` is the buffer's capacity, on return the number of bytes handed out. The
    // terminator comes after them, so the buffer needs length + 1 bytes: a field of 10 bytes and a
    // length of 4 copy 4 bytes, put the zero at text[4] and return 4.
    if (caller_buffer && text) {
        uint32_t n = field_length < length ? field_length : length;
        if (field)
            std::memcpy(text, field, n);
        text[n] = '\0';
        length = n;
        return true;
    }
    // Whatever pointer was in the slot is overwritten, not freed, so a request that is used again
    // has to be released first.
    text = field ? dep_strdup(c, field, field_length) : nullptr;
    length = field ? field_length : 0;
    // A missing field handed out as null is a success; null is a failure where there was a text to
    // copy.
    return !field || text;
}

} // namespace

// Builds a unit from the masked request. Texts are copied, while the placement, compiled code and
// dependency list are stored as the pointers given. Failures after the allocation are gathered in
// `ok` and looked at once, near the end, where deppudestroy takes the half-built unit down; the
// caller then gets null.
dep_progunit *deppucreate(ca_context *c, dep_session *session, deppu_request *r)
{
    dep_session_context *cx = dep_cx(session);
    uint32_t m1 = r->mask1;
    // The top bit of mask1 says that mask2 is filled in. Without it mask2 counts as zero, whatever
    // the caller's record holds there.
    const uint32_t m2 = (m1 & 0x80000000u) ? r->mask2 : 0;
    dep_progunit *original = (m1 & 0x2000000) ? r->original : nullptr;
    // An open copy shares these with its base unit.
    if (original && ((m1 & (0x1000 | 0x10)) || (m2 & (0x4 | 0x8 | 0x200 | 0x20)))) {
        // Refused before anything is allocated or linked, so the original is untouched.
        caxer0push(c, DEPPU_ERR_BASE_ONLY);
        return nullptr;
    }
    if (m1 & 0x8) {
        caxer0push(c, DEPPU_ERR_MASK);
        return nullptr;
    }
    auto *u = static_cast<dep_progunit *>(dep_alloc(c, sizeof(dep_progunit)));
    if (!u)
        return nullptr;
    u->session = session;
    deppu_request &f = u->fields;
    // The session's current namespace is the default when no target, or a null one, is given.
    u->ns = (m2 & 0x800000) && r->target_namespace ? r->target_namespace : cx->current;
    if (original) {
        // A copy lives in its original's namespace whatever the request said, and the two are
        // linked both ways. The bit is dropped from the mask the unit keeps; `original` carries
        // the fact from here on.
        u->ns = original->ns;
        u->original = original;
        original->copy = u;
        m1 &= ~0x2000000u;
    }
    bool ok = true;
    // Each text's second bit says its length field is valid; without it the text is read to
    // its end.
    if (m1 & 0x1)
        ok &= take_text(c, f.main_text, f.main_length, r->main_text, r->main_length, (m1 & 0x2) != 0);
    if (m1 & 0x100)
        ok &= take_text(c, f.head_text, f.head_length, r->head_text, r->head_length, (m1 & 0x200) != 0);
    if (m1 & 0x400)
        ok &= take_text(c, f.tail_text, f.tail_length, r->tail_text, r->tail_length, (m1 & 0x800) != 0);
    if (m1 & 0x1000)
        ok &= take_text(c, f.chain_text, f.chain_length, r->chain_text, r->chain_length, (m1 & 0x2000) != 0);
    if (m1 & 0x4000)
        ok &= take_text(c, f.name, f.name_length, r->name, r->name_length, (m1 & 0x8000) != 0);
    if (m2 & 0x20)
        ok &= take_text(c, f.default_name, f.default_name_length, r->default_name, r->default_name_length,
                        (m2 & 0x40) != 0);
    if (m2 & 0x100)
        f.wrapper_hook = r->wrapper_hook;
    // Runs after the hook field is stored, because wrap reads it from there: a hook passed in this
    // request already wraps this request's text. What it returns replaces a prefix and suffix
    // given by the caller, and the mask is widened to show that the unit has both.
    if (std::string head, tail; ok && (m1 & 0x1)) {
        const int wrapped = wrap(c, u, f.main_text, head, tail);
        ok &= wrapped >= 0;
        if (wrapped > 0) {
            ok &= take_text(c, f.head_text, f.head_length, head.c_str(), static_cast<uint32_t>(head.size()), true);
            ok &= take_text(c, f.tail_text, f.tail_length, tail.c_str(), static_cast<uint32_t>(tail.size()), true);
            m1 |= 0x100 | 0x400;
        }
    }
    if (m1 & 0x10) {
        // compiled_mark follows the pointer, so a request with the bit set and null code makes a
        // unit that counts as not compiled. deppuinvalidate goes by this mark to decide whether
        // there is anything to undo.
        f.compiled = r->compiled;
        u->compiled_mark = r->compiled != nullptr;
    }
    if (m1 & 0x10000)
        f.kind = r->kind;
    f.observers = calpcreate(c, 0, nullptr);
    f.bind_refs = calpcreate(c, 0, nullptr);
    ok &= f.observers && f.bind_refs;
    if (m2 & 0x4)
        f.placement = r->placement;
    // The unit holds a reference of its own on its location; the caller keeps theirs.
    if ((m2 & 0x8) && r->location) {
        // The reference is taken for the unit and given back by caeldestroy when the location is
        // replaced or the unit destroyed.
        f.location = r->location;
        camrref(c, &f.location->reference);
    }
    if (m2 & 0x200)
        f.builtin = r->builtin;
    if (m1 & 0x40)
        f.client_value = r->client_value;
    if (m2 & 0x1000000)
        f.host_value = r->host_value;
    if (m2 & 0x10000)
        f.dependencies = r->dependencies;
    if (m2 & 0x800)
        f.keep = r->keep;
    if (m2 & 0x80000)
        f.host_flag2 = r->host_flag2;
    // A read-only unit is protected as well.
    if (m2 & 0x400) {
        // Comes after host_flag2 has been copied, so read-only wins here: a request with host_flag
        // 1 and host_flag2 0 makes a unit with both at 1.
        f.host_flag = r->host_flag;
        if (f.host_flag)
            f.host_flag2 = 1;
    }
    if (m2 & 0x2000000)
        f.host_user_data = r->host_user_data;
    if (m2 & 0x4000000) {
        f.host_attributes[0] = r->host_attributes[0];
        f.host_attributes[1] = r->host_attributes[1];
    } else {
        f.host_attributes[0] = f.host_attributes[1] = 0x40000000u;
    }
    // Without a kind given the header says what the unit is: the prefix's, else the text's.
    if (!(m1 & 0x10000) && !f.compiled && (f.head_text || f.main_text)) {
        // The prefix is tried first because with a wrapper the header may stand there and not in
        // the main text. An unknown result falls through to the main text. The kind bit is then
        // set as if the caller had given the kind.
        f.kind = f.head_text ? dep_header_type(cx, c, f.head_text) : DEP_KIND_UNKNOWN;
        if (f.kind == DEP_KIND_UNKNOWN && f.main_text)
            f.kind = dep_header_type(cx, c, f.main_text);
        m1 |= 0x10000;
    }
    // Zero is stored as DEP_KIND_ANY, so a request cannot make a unit that allows no kind at all.
    u->allowed_kinds = (m2 & 0x100000) && r->allowed_kinds ? r->allowed_kinds : DEP_KIND_ANY;
    f.mask1 = m1 & ~0x8000u;
    f.mask2 = m2;
    // Specifications go in front of the namespace's units, so that they are found before the
    // bodies that need them.
    const int32_t place = (dep_unit_kind(u) & DEP_KIND_ANY_SPEC) ? 0 : -2;
    // The tests run in order: the unit goes into the list, then the session is told. An open copy
    // is left out of the namespace's list, which therefore holds base units; deppudestroy makes
    // the same distinction.
    if (!ok || (!original && calpinsert(c, u->ns->units, place, reinterpret_cast<uintptr_t>(u))) ||
        depcxnotify(c, session, reinterpret_cast<uintptr_t>(u), 1)) {
        // Cleared first because deppudestroy frees the unit's placement, and after a failed create
        // the placement still belongs to the caller.
        f.placement = nullptr;
        u->ns = nullptr;
        deppudestroy(c, u);
        return nullptr;
    }
    return u;
}

// Replaces the texts of a unit. The result is 0 when done, 2 on an error and 3 when the user
// declined to remove a clashing unit. The protection, hook, kind and clash checks work on strings
// put together in advance, and the unit's own texts change after them.
uint32_t deppusset(ca_context *c, dep_session *session, dep_progunit *u, deppu_request *r, int32_t modified)
{
    deppu_request &f = u->fields;
    // Has to be a copy: dep_unit_name returns the unit's own cache, which is written again once
    // the name is derived from the new text, and the old name is still needed for the comparison
    // at the end.
    const std::string old_name = dep_unit_name(c, u);
    const uint32_t m1 = r->mask1;
    // A protected unit takes new text only from the library that owns it.
    dep_progunit *base = dep_base(u);
    // host_user_data is what lets a protected unit through. Protected without it, the unit is
    // refused here before anything else is looked at.
    if (base->fields.host_flag2 && !base->fields.host_user_data) {
        caxer1push(c, DEPPU_ERR_PROTECTED, old_name.c_str());
        return 2;
    }
    // Gives the text a slot will have after the call: the request's when its bit is set, else the
    // unit's own. A bit set with a null text means the slot becomes empty.
    auto pick = [](bool given, const char *text, uint32_t length, bool length_given, const char *own,
                   uint32_t own_length) {
        if (!given)
            return own ? std::string(own, own_length) : std::string();
        if (!text)
            return std::string();
        return length_given ? std::string(text, length) : std::string(text);
    };
    std::string head = pick(m1 & 0x100, r->head_text, r->head_length, m1 & 0x200, f.head_text, f.head_length);
    const std::string main = pick(m1 & 0x1, r->main_text, r->main_length, m1 & 0x2, f.main_text, f.main_length);
    std::string tail = pick(m1 & 0x400, r->tail_text, r->tail_length, m1 & 0x800, f.tail_text, f.tail_length);
    // Without new main text the hook is not asked, and a prefix or suffix is taken as the caller
    // gave it. When it is asked, it overwrites `head` and `tail`, so the checks below see the
    // wrapped text.
    const int wrapped = (m1 & 0x1) ? wrap(c, u, main.c_str(), head, tail) : 0;
    if (wrapped < 0)
        return 2;
    const std::string full = head + main + tail;
    const uint32_t kind = full.empty() ? DEP_KIND_UNKNOWN : depsptype(c, full.c_str());
    std::string name;
    // An open copy is neither held to the allowed kinds nor checked for clashes. Neither is a unit
    // whose texts are all empty, as it has no header to take a kind or name from.
    if (!full.empty() && !u->original) {
        const uint32_t allowed = u->allowed_kinds ? u->allowed_kinds : DEP_KIND_ANY;
        if (allowed != DEP_KIND_ANY && !(allowed & kind)) {
            caxer1push(c, DEPPU_ERR_KIND, depputname(c, session, allowed));
            return 2;
        }
        if (char *parsed = depspname(c, full.c_str(), nullptr, nullptr)) {
            name = parsed;
            dep_free(c, parsed);
        }
        // The same limit as in dep_unit_name, which keeps 30 characters, so that the clash search
        // uses the name the unit will really have.
        if (name.size() > 30)
            name.resize(30);
        if (name.empty())
            name = old_name;
        int32_t found = 0, declined = 0;
        ca_list *clashes = nullptr;
        uint32_t status = deppugclashes(c, session, u, name.c_str(), kind, u->ns, &found, &clashes);
        if (!status && found)
            status = deppurmclashes(c, session, clashes, u->ns, name.c_str(), 1, &declined);
        // The list is destroyed before the status is looked at, since the search may have made it
        // before it failed. It holds pointers to units, which do not go with it.
        if (clashes)
            calpdestroy(c, clashes);
        if (status)
            return 2;
        if (declined)
            return 3;
    }
    // Done before the texts are stored: if a run still uses the code, this fails and the unit
    // keeps the source its code was compiled from.
    if (deppuinvalidate(c, u, 1, 0))
        return 2;
    bool ok = true;
    if (m1 & 0x100)
        ok &= take_text(c, f.head_text, f.head_length, r->head_text, r->head_length, (m1 & 0x200) != 0);
    if (m1 & 0x400)
        ok &= take_text(c, f.tail_text, f.tail_length, r->tail_text, r->tail_length, (m1 & 0x800) != 0);
    if (m1 & 0x1)
        ok &= take_text(c, f.main_text, f.main_length, r->main_text, r->main_length, (m1 & 0x2) != 0);
    // The hook's texts go in last, over any prefix and suffix the request stored just above.
    if (wrapped > 0) {
        ok &= take_text(c, f.head_text, f.head_length, head.c_str(), static_cast<uint32_t>(head.size()), true);
        ok &= take_text(c, f.tail_text, f.tail_length, tail.c_str(), static_cast<uint32_t>(tail.size()), true);
        f.mask1 |= 0x100 | 0x400;
    }
    if (!ok)
        return 2;
    f.mask1 |= m1 & (0x1 | 0x100 | 0x400);
    // The cached name came from the old text, so it has to be derived again; the comparison below
    // depends on that.
    u->name_known = false;
    u->modified = modified;
    if (kind != dep_unit_kind(u)) {
        f.kind = kind;
        f.mask1 |= 0x10000;
        deppunotify(c, u, 65536, 33554432);
    }
    deppunotify(c, u, 2, 32);
    if (!full.empty() && dep_casecmp(dep_cx(session), dep_unit_name(c, u), old_name.c_str()) != 0)
        deppunotify(c, u, 32768, 16777216);
    // Changed, the unit no longer is its library's.
    if (base->fields.host_user_data) {
        // Both go together. With host_flag2 left set and host_user_data at 0, the check at the top
        // would refuse the next change of this unit.
        base->fields.host_user_data = 0;
        base->fields.host_flag2 = 0;
    }
    return 0;
}

namespace {

// The unit's suppressed events replaced for the length of a get or a set (mask1 bit 27).
struct SuppressedForCall {
    // Restoring in the destructor covers the early returns of deppuset and deppuget, so a failed
    // call does not leave the unit with the caller's event mask.
    dep_progunit *unit;
    uint32_t saved;
    bool active;
    SuppressedForCall(dep_progunit *u, const deppu_request *r)
        : unit(u), saved(u->suppressed), active((r->mask1 & 0x8000000u) != 0)
    {
        if (active)
            unit->suppressed = r->suppressed_events;
    }
    ~SuppressedForCall()
    {
        if (active)
            unit->suppressed = saved;
    }
};

} // namespace

// Sets the fields named by the masks, with the same results as deppusset: 0, 2 on an error, 3 when
// a clash was declined. The order matters, as the hook and the allowed kinds are stored first and
// so already apply to a text in the same request. Fields set before an error stay set.
uint32_t deppuset(ca_context *c, dep_progunit *u, deppu_request *r)
{
    const uint32_t m1 = r->mask1;
    const uint32_t m2 = (m1 & 0x80000000u) ? r->mask2 : 0;
    if (m1 & 0x8) {
        caxer0push(c, DEPPU_ERR_MASK);
        return 2;
    }
    // Where a unit was loaded from, its attached text and its code are its base unit's.
    if (u->original && ((m2 & 0x8) || (m1 & (0x10 | 0x1000)))) {
        caxer0push(c, DEPPU_ERR_BASE_ONLY);
        return 2;
    }
    SuppressedForCall suppressed(u, r);
    uint32_t result = 0;
    if (m2 & 0x100)
        dep_base(u)->fields.wrapper_hook = r->wrapper_hook;
    if (m2 & 0x100000)
        u->allowed_kinds = r->allowed_kinds ? r->allowed_kinds : DEP_KIND_ANY;
    // A text change in the same request wins over this, because deppusset is called below with
    // `modified` 1.
    if (m1 & 0x100000)
        u->modified = r->modified;
    if (m1 & 0x40)
        u->fields.client_value = r->client_value;
    if (m1 & 0x1000) {
        if (!take_text(c, u->fields.chain_text, u->fields.chain_length, r->chain_text, r->chain_length,
                       (m1 & 0x2000) != 0))
            return 2;
    }
    if (m1 & (0x1 | 0x100 | 0x400)) {
        if (u->fields.builtin && !(m1 & 0x1)) {
            caxer0push(c, DEPPU_ERR_BUILTIN);
            return 2;
        }
        const uint32_t status = deppusset(c, u->session, u, r, 1);
        if (status == 2)
            return 2;
        // Declining is no error: the text stays as it was, the rest of the request is still
        // applied and 3 is returned at the end.
        if (status == 3)
            result = 3;
    }
    if (m1 & 0x10000) {
        if (u->fields.builtin) {
            caxer0push(c, DEPPU_ERR_BUILTIN);
            return 2;
        }
        // Observers hear of a real change; setting the kind the unit already has sends nothing.
        if (r->kind != dep_unit_kind(u)) {
            u->fields.kind = r->kind;
            u->fields.mask1 |= 0x10000;
            deppunotify(c, u, 65536, 33554432);
        }
    }
    deppu_request &f = u->fields;
    if (m2 & 0x8) {
        if (f.builtin) {
            caxer0push(c, DEPPU_ERR_BUILTIN);
            return 2;
        }
        // The new location is referenced before the old one goes: they may be one record.
        if (r->location)
            camrref(c, &r->location->reference);
        if (f.location)
            caeldestroy(c, f.location);
        // A null location is accepted and leaves the unit without one.
        f.location = r->location;
        deppunotify(c, u, 4096, 0);
    }
    // Setting read-only protects the unit too; clearing it leaves protection as it is.
    if (m2 & 0x400) {
        f.host_flag = r->host_flag;
        if (r->host_flag)
            f.host_flag2 = 1;
    }
    if (m2 & 0x800)
        f.keep = r->keep;
    if ((m2 & 0x20) &&
        !take_text(c, f.default_name, f.default_name_length, r->default_name, r->default_name_length, (m2 & 0x40) != 0))
        return 2;
    // Comes after read-only has been handled, so a value given here has the last word: host_flag 1
    // with host_flag2 0 ends with host_flag2 at 0, unlike in deppucreate.
    if (m2 & 0x80000)
        f.host_flag2 = r->host_flag2;
    if (m2 & 0x4000000) {
        f.host_attributes[0] = r->host_attributes[0];
        f.host_attributes[1] = r->host_attributes[1];
    }
    // Set after the text, because deppusset clears host_user_data when the text changes. A request
    // with both ends with the value given here.
    if (m2 & 0x2000000)
        f.host_user_data = r->host_user_data;
    // The unit remembers which of these fields were set. mask1's top bit goes with them, as mask2
    // counts only when that bit is set.
    f.mask2 |= m2 & (0x20 | 0x400 | 0x800 | 0x80000 | 0x4000000 | 0x2000000);
    if (f.mask2)
        f.mask1 |= 0x80000000u;
    return result;
}

// Fills in the two masks for what the unit holds and leaves the request's other fields alone. A
// unit with just a main text and a given name yields mask1 0x80014081 (0x80000000, 0x10000,
// 0x4000, 0x80 and 0x1) and mask2 0.
uint32_t deppuvalid(ca_context *, dep_progunit *u, deppu_request *request, uint32_t *mask2)
{
    const deppu_request &f = u->fields;
    uint32_t m1 = 0x80000000u | 0x80 | 0x10000;
    uint32_t m2 = 0;
    if (f.main_text)
        m1 |= 0x1;
    if (f.head_text)
        m1 |= 0x100;
    if (f.tail_text)
        m1 |= 0x400;
    if (f.chain_text)
        m1 |= 0x1000;
    // This is the given name. One derived from the source or generated is not reported here.
    if (f.name)
        m1 |= 0x4000;
    // Compiled code is written as its code part, with the syntax tree part when it has a tree.
    if (f.compiled)
        m1 |= 0x10 | 0x20000000u | (f.compiled->root ? 0x10000000u : 0u);
    if (f.bind_refs && f.bind_refs->count)
        m2 |= 0x2;
    if (f.placement)
        m2 |= 0x4;
    if (f.default_name)
        m2 |= 0x20;
    if (f.mask2 & 0x4000000)
        m2 |= 0x4000000;
    request->mask1 = m1;
    request->mask2 = m2;
    if (mask2)
        *mask2 = m2;
    return 0;
}

namespace {

// A line of the source text, counted from 1, without its line feed; false when there is no
// such line (a text ending in a line feed has an empty last line).
bool line_of(const char *text, uint32_t length, int32_t number, const char *&line, uint32_t &line_length)
{
    line = text;
    line_length = 0;
    if (!text)
        return true;
    if (number < 1)
        return false;
    const char *end = text + length;
    for (int32_t n = 1; n < number; ++n) {
        const char *feed = static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!feed)
            return false;
        line = feed + 1;
    }
    const char *feed = static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    line_length = static_cast<uint32_t>((feed ? feed : end) - line);
    return true;
}


// Whether the unit has code: a base unit its compiled unit, a modified open copy its encoded
// code, an unmodified one what its original has.
bool has_code(const dep_progunit *u)
{
    // Goes up the chain until it meets an edited copy or the base unit, so an untouched copy of an
    // edited copy answers for the edited one.
    if (!u->original)
        return u->fields.compiled != nullptr;
    return u->modified ? u->encoded != nullptr : has_code(u->original);
}

// The unit's one-line description: its name and kind, marked when it has no code, through the
// format message so that a translation may reorder the parts.
std::string description(ca_context *c, dep_progunit *u)
{
    dep_session_context *cx = dep_cx(u->session);
    auto text = [&](uint32_t code) {
        const char *t = dep_plain_message(cx, code);
        return t ? t : "";
    };
    const bool code = has_code(u);
    const char *name = dep_unit_name(c, u);
    // A unit whose location has object code 1 came from a library, and says so.
    char library[80] = "";
    if (ca_element *location = dep_base(u)->fields.location) {
        cael_attributes where = {};
        where.mask = CAEL_ATTR_CLASS;
        if (caelget(c, location, &where) == 0 && where.element_class == DEPPU_LOCATION_LIBRARY)
            std::snprintf(library, sizeof library, "%s", text(DEPPU_TEXT_FROM_LIBRARY));
    }
    // The order of the parts is fixed, since the message refers to them by position: mark, name,
    // note, kind, library. Parts that do not apply are passed as empty strings and keep their
    // place.
    const char *parts[5] = {code ? "" : text(DEPPU_TEXT_NO_CODE_MARK), name ? name : "",
                            code ? "" : text(DEPPU_TEXT_NO_CODE_NOTE),
                            depputname(c, u->session, dep_unit_kind(u)), library};
    char out[256];
    if (dexstprintf(c, out, sizeof out, text(DEPPU_TEXT_DESCRIPTION), parts, 5, nullptr, 0) != 0)
        caxerpop(c);  // a description cut to its room is still the description
    return out;
}

} // namespace

// Follows the copies to the newest one. A unit without a copy is its own last, and null gives
// null.
dep_progunit *deppulast(ca_context *, dep_progunit *u)
{
    while (u && u->copy)
        u = u->copy;
    return u;
}

// Fills in the fields the masks ask for. Texts come as new copies, or in the caller's buffer where
// a slot has a bit for it; lists, placement and location come as the unit's own pointers. Copy
// failures are gathered in `ok` and reported at the end, while other errors return at once.
uint32_t deppuget(ca_context *c, dep_progunit *u, deppu_request *r)
{
    const deppu_request &f = u->fields;
    const uint32_t m1 = r->mask1;
    const uint32_t m2 = (m1 & 0x80000000u) ? r->mask2 : 0;
    SuppressedForCall suppressed(u, r);
    // Observers holding the texts elsewhere (an open editor) write them back first.
    const bool wrapped_texts = (m1 & 0xF00) && dep_base(u)->fields.wrapper_hook;
    // `f` is a reference to the unit's fields, so whatever an observer writes back during this
    // call is what the lines below read.
    if ((m1 & (0x3 | 0xC000 | 0x10000 | 0x20000 | 0x300000 | 0x1000000)) || (m2 & 0x10) || wrapped_texts)
        deppunotify(c, u, 1, 0);
    bool ok = true;
    if (m1 & 0x60000) {
        const char *line = nullptr;
        uint32_t length = 0;
        if (!line_of(f.main_text, f.main_length, r->line_number, line, length)) {
            caxer0push(c, DEPPU_ERR_LINE);
            return DEPPU_ERR_LINE;
        }
        // With 0x40000 alone the length is returned without the text, so a caller can ask for the
        // size first and then bring a buffer.
        if (m1 & 0x20000)
            ok &= give_text(c, line, length, r->line_text, r->line_length, (m1 & 0x40000) != 0);
        else
            r->line_length = length;
    }
    if (m1 & 0x1)
        ok &= give_text(c, f.main_text, f.main_length, r->main_text, r->main_length, false);
    if (m1 & 0x100)
        ok &= give_text(c, f.head_text, f.head_length, r->head_text, r->head_length, false);
    if (m1 & 0x400)
        ok &= give_text(c, f.tail_text, f.tail_length, r->tail_text, r->tail_length, false);
    if (m1 & 0x1000)
        ok &= give_text(c, f.chain_text, f.chain_length, r->chain_text, r->chain_length, false);
    if (m1 & 0xC000) {
        // The unit's name as it is derived: given, from its source, assigned, or generated.
        const char *name = dep_unit_name(c, u);
        const auto length = static_cast<uint32_t>(std::strlen(name));
        // With 0x8000 as well the name goes into the caller's buffer: "TOTALS" with name_length 4
        // arrives as "TOTA" and a length of 4. With 0x8000 alone the full length, 6, comes back.
        if (m1 & 0x4000)
            ok &= give_text(c, name, length, r->name, r->name_length, (m1 & 0x8000) != 0);
        else
            r->name_length = length;
    }
    if (u->original && (m1 & 0x10)) {
        caxer0push(c, DEPPU_ERR_BASE_ONLY);
        return DEPPU_ERR_BASE_ONLY;
    }
    if (m1 & 0x10)
        r->compiled = f.compiled;
    if (m1 & 0x4) {
        r->copy_count = 0;
        // Counts along the whole chain, so a copy of a copy is included.
        for (dep_progunit *k = u->copy; k; k = k->copy)
            ++r->copy_count;
    }
    if (m1 & 0x2000000)
        r->original = u->original;
    if (m1 & 0x4000000)
        r->open_copy = u->copy;
    if (m1 & 0x80)
        r->session = u->session;
    if (m1 & 0x10000)
        r->kind = f.kind;
    if (m1 & 0x80000)
        r->observers = f.observers;
    if (m1 & 0x100000)
        r->modified = u->modified;
    if (m2 & 0x2)
        r->bind_refs = f.bind_refs;
    if (m2 & 0x4)
        r->placement = f.placement;
    // Read from the base unit, as deppuset refuses to give an open copy a location of its own.
    if (m2 & 0x8)
        r->location = dep_base(u)->fields.location;
    if (m2 & 0x20)
        ok &= give_text(c, f.default_name, f.default_name_length, r->default_name, r->default_name_length, false);
    if (m2 & 0x200)
        r->builtin = f.builtin;
    if (m2 & 0x400)
        r->host_flag = f.host_flag;
    if (m2 & 0x10000)
        r->dependencies = f.dependencies;
    if (m2 & 0x80000)
        r->host_flag2 = f.host_flag2;
    if (m2 & 0x100000)
        r->allowed_kinds = u->allowed_kinds;
    if (m2 & 0x800)
        r->keep = f.keep;
    if (m2 & 0x80) {
        // The list is made on the first request and then kept by the unit, so later gets return
        // the same one. It is written through `u` because `f` is const.
        if (!f.properties && !(u->fields.properties = calpcreate(c, 0, nullptr)))
            return caxercode(c);
        r->properties = f.properties;
    }
    if (m2 & 0x100)
        r->wrapper_hook = dep_base(u)->fields.wrapper_hook;
    if (m2 & 0x800000)
        r->target_namespace = u->ns;
    if (m2 & 0x2000000)
        r->host_user_data = f.host_user_data;
    if (m2 & 0x4000000) {
        r->host_attributes[0] = f.host_attributes[0];
        r->host_attributes[1] = f.host_attributes[1];
    }
    if (m2 & 0x1)
        r->kind_name = depputname(c, u->session, dep_unit_kind(u));
    if (m2 & 0x4000)
        r->counterpart = dep_counterpart(c, u);
    if (m2 & (0x200000 | 0x400000)) {
        const std::string text = description(c, u);
        if (m2 & 0x200000)
            ok &= give_text(c, text.c_str(), static_cast<uint32_t>(text.size()), r->description,
                            r->description_length, (m2 & 0x400000) != 0);
        else
            r->description_length = static_cast<uint32_t>(text.size());
    }
    if (m1 & 0x20)
        r->messages = u->messages;
    if (m1 & 0x40)
        r->client_value = f.client_value;
    if (m1 & 0x200000)
        r->compiled_flag = u->compiled_mark;
    if (m1 & 0x400000)
        r->depends_on = f.dependencies;
    if (m1 & 0x800000) {
        if (u->original) {
            caxer0push(c, DEPPU_ERR_BASE_ONLY);
            return DEPPU_ERR_BASE_ONLY;
        }
        // Made again on each request: who depends on the unit changes with every compile.
        ca_list *made = deppurdon(c, u->session, u, f.compiled, 1);
        if (!made && f.compiled)
            return caxercode(c);
        // The list handed out last time dies here, so a caller may use it until its next request
        // for the dependants and must not free it.
        if (u->dependants)
            calpdestroy(c, u->dependants);
        u->dependants = made;
        r->dependants = made;
    }
    if (m1 & 0x1000000) {
        int32_t clash = 0;
        // With a null name the unit's own name, kind and namespace are used, and with a null list
        // the search stays in that namespace and stops at the first clash.
        if (deppugclashes(c, u->session, u, nullptr, 0, nullptr, &clash, nullptr))
            return caxercode(c);
        r->no_clash = clash ? 0 : 1;
    }
    if (m2 & 0x10) {
        // An open copy that was not edited has its original's code.
        const dep_progunit *k = u;
        // Stops at the first edited copy, whose encoded code counts, or at the base unit, whose
        // compiled unit counts.
        while (k->original && !k->modified)
            k = k->original;
        r->has_code = k->original ? k->encoded != nullptr : k->fields.compiled != nullptr;
    }
    if (m2 & 0x1000)
        r->module_instances = f.compiled && deplunstantiated(u->session, f.compiled);
    if (m2 & 0x2000)
        r->instantiated = f.compiled && deplunstantiated(u->session, f.compiled);
    if (m2 & 0x8000)
        r->builtin_library_unit = f.compiled && f.builtin;
    if (m2 & 0x1000000)
        r->host_value = f.host_value;
    if (m2 & 0x18000000) {
        // The namespace's path, a slash and the name in double quotes.
        const char *own = dep_unit_name(c, u);
        std::string path;
        if (char *parent = nullptr; depnsparentpath(c, u->ns, &parent, 0), parent) {
            path = parent;
            dep_free(c, parent);
        }
        // A name TOTALS under a parent path P gives P/"TOTALS". Without a parent path the result
        // starts with the slash.
        path.append("/\"").append(own ? own : "").append("\"");
        if (m2 & 0x8000000)
            ok &= give_text(c, path.c_str(), static_cast<uint32_t>(path.size()), r->path, r->path_length,
                            (m2 & 0x10000000) != 0);
        else
            r->path_length = static_cast<uint32_t>(path.size());
    }
    return ok ? 0 : caxercode(c);
}

// Frees the texts a get handed out (the list, placement and unit fields are the unit's own).
void deppufreerequest(ca_context *c, deppu_request *r)
{
    // These slots must hold copies made by the library. A request whose slot points at a buffer of
    // the caller's own must not be passed here while it does. deppudestroy uses the same function
    // for the unit's own texts.
    free_text(c, r->main_text, r->main_length);
    free_text(c, r->head_text, r->head_length);
    free_text(c, r->tail_text, r->tail_length);
    free_text(c, r->chain_text, r->chain_length);
    free_text(c, r->name, r->name_length);
    free_text(c, r->default_name, r->default_name_length);
    free_text(c, r->line_text, r->line_length);
    free_text(c, r->path, r->path_length);
}

// Makes a location of the session class. deppucreate and deppuset take a reference of their own,
// so whoever calls this still has theirs to give back.
ca_element *dep_session_location(ca_context *c)
{
    cael_attributes where = {};
    where.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS;
    where.kind = CAELD_DEFAULT;
    where.element_class = DEPPU_LOCATION_SESSION;
    return caelcreate(c, &where);
}

// Tears a unit down in steps that depend on each other: refuse if running, cancel the copies, tell
// the observers, invalidate the dependants, and then free what the unit owns. An error result
// means that the unit still exists. Null is accepted and gives 0.
uint32_t deppudestroy(ca_context *c, dep_progunit *u)
{
    if (!u)
        return 0;
    // A unit whose code a run still uses stays; the reason is on the stack.
    if (u->ns && deppurunning(c, u->session, u))
        return caxercode(c);
    dep_session_context *cx = dep_cx(u->session);
    if (u->original) {
        caobremove(c, u->original->fields.observers, reinterpret_cast<uintptr_t>(u));
    } else {
        // Cancelling the copies must not take the base unit with them.
        u->fields.keep = 1;
    }
    // The chain's last copy goes first: a copy with a copy of its own cannot be cancelled.
    while (u->copy) {
        // Each successful cancel has to take the last copy off the chain, or this loop would not
        // end.
        dep_progunit *last = u->copy;
        while (last->copy)
            last = last->copy;
        if (uint32_t status = deppucancel(c, last))
            return status;
    }
    // The original must not go on pointing at memory freed below, and it may be given a new copy
    // after this.
    if (u->original)
        u->original->copy = nullptr;
    if (cx && cx->current_unit == u)
        cx->current_unit = nullptr;
    if (u->ns) {
        // Sent while the unit is still whole, so that observers can read it. After that bit 4 is
        // suppressed, and the event 4 that deppuinvalidate sends stays silent for a unit about to
        // go.
        deppunotify(c, u, 256, 16);
        u->suppressed |= 4;
        // The cascade makes the units that depend on this one go stale now, while they can still
        // be found through the pointer to it in their dependency lists.
        deppuinvalidate(c, u, 1, 0);
    }
    // A built-in unit's code is not released with the unit; deppuinvalidate makes the same
    // exception.
    if (!u->fields.builtin)
        dep_release_code(u);
    dep_set_spec_text(c, u, "");
    // Copies were not put into the list by deppucreate, so there is nothing to take out for them.
    if (u->ns && !u->original)
        calpfdelete(c, u->ns->units, reinterpret_cast<uintptr_t>(u));
    if (u->encoded)
        depluefree(c, u->session, u->encoded);
    deppu_request &f = u->fields;
    deppufreerequest(c, &f);
    if (f.bind_refs) {
        for (int32_t i = 0; i < calpnitems(c, f.bind_refs); ++i)
            depbrdestroy(c, reinterpret_cast<dep_bindref *>(calpitem(c, f.bind_refs, i)));
        calpdestroy(c, f.bind_refs);
    }
    if (f.observers)
        caobldestroy(c, f.observers);
    if (u->dependants)
        calpdestroy(c, u->dependants);
    if (f.properties)
        dexprdestroy(c, f.properties);
    // Needs no check, since depuidestroy returns at once for null.
    depuidestroy(c, f.placement);
    if (f.location)
        caeldestroy(c, f.location);
    dep_unit_forget(c, u);
    if (cx->hook_unit == u)
        cx->hook_unit = nullptr;
    dep_free(c, u);
    return 0;
}

// Tells the unit's observers first and then, when a session event is given, the session. A failing
// observer does not keep the session from being told; the first failure is what is returned.
uint32_t deppunotify(ca_context *c, dep_progunit *u, uint32_t unit_event, uint32_t session_event)
{
    // The test is on the unit event but silences both: with bit 4 suppressed, a call with events 4
    // and 64 sends neither.
    if (u->suppressed & unit_event)
        return 0;
    uint32_t status = 0;
    if (u->fields.observers && calpnitems(c, u->fields.observers) > 0)
        status = caoblnotify(c, u->fields.observers, reinterpret_cast<uintptr_t>(u), unit_event);
    if (session_event) {
        uint32_t told = depcxnotify(c, u->session, reinterpret_cast<uintptr_t>(u), session_event);
        if (!status)
            status = told;
    }
    return status;
}

namespace {

// The package state of the unit's code goes (unit event 8192, session event 2048).
void discard_state(ca_context *c, dep_progunit *u)
{
    library_unit *code = u->fields.compiled;
    if (!code || !deplunstantiated(u->session, code))
        return;
    // Sent before the state goes, while observers can still look at it.
    deppunotify(c, u, 8192, 2048);
    depludinstantiate(c, u->session, code);
}

} // namespace

// Drops the package state of a unit and of its other half. A unit in use by a run keeps its state,
// which is not treated as an error: the result is 0 either way.
uint32_t deppudinstantiate(ca_context *c, dep_progunit *u)
{
    // A run still uses the state: it stays.
    const int32_t before = caxernerrors(c);
    if (deppurunning(c, u->session, u)) {
        // deppurunning pushed its reason on the error stack. Popping down to the earlier count
        // removes that and leaves the errors that were there before.
        while (caxernerrors(c) > before)
            caxerpop(c);
        return 0;
    }
    discard_state(c, u);
    // A specification and its body are compiled units of their own, so each one's state has to be
    // dropped.
    if (dep_progunit *other = dep_counterpart(c, u))
        discard_state(c, other);
    return 0;
}

// Makes a unit's code stale and releases it. `cascade` carries this on to the units that depend on
// it, `report` adds event 128 for a unit that had code. A running unit is refused with an error
// before anything is released.
uint32_t deppuinvalidate(ca_context *c, dep_progunit *u, int32_t cascade, int32_t report)
{
    // Set before any check, so deppuinvalidated answers 1 even when the code is kept or the call
    // is refused.
    u->invalidated = 1;
    dep_session_context *cx = dep_cx(u->session);
    // A session without a compiler, or one that only runs, keeps its code, and this counts as
    // success.
    if (!cx->compiler_entry || (cx->flags & DEPCX_RUN_ONLY))
        return 0;
    if (uint32_t running = deppurunning(c, u->session, u))
        return running;
    uint32_t first = 0;
    if (ca_list *refs = u->fields.bind_refs) {
        while (calpnitems(c, refs) > 0) {
            auto *ref = reinterpret_cast<dep_bindref *>(calpitem(c, refs, 0));
            // Taken off the list before it is destroyed, so the loop ends even when a destroy
            // fails. The first failure is kept and returned, and the rest are still destroyed.
            calpdelete(c, refs, 0);
            if (uint32_t status = depbrdestroy(c, ref); status && !first)
                first = status;
        }
    }
    // This also ends a cascade between units that depend on each other. With A and B naming one
    // another, A clears its mark, reaches B, B comes back to A, and A returns here.
    if (!u->compiled_mark)
        return first;
    // Remembered now, because the code may be released before the later steps ask whether there
    // was any.
    const bool had_code = u->fields.compiled != nullptr;
    u->compiled_mark = 0;
    u->modified = 1;
    dep_unit_forget(c, u);
    // Must come before the release, as the package state is looked up through the compiled code.
    if (had_code)
        discard_state(c, u);
    if (had_code && !u->fields.builtin) {
        deppunotify(c, u, 1024, 256);
        dep_release_code(u);
    }
    if (u->encoded) {
        depluefree(c, u->session, u->encoded);
        u->encoded = nullptr;
        u->encoded_length = 0;
    }
    if (report && had_code)
        deppunotify(c, u, 128, 2);
    deppunotify(c, u, 4, 64);
    // Units whose code used this one's go stale with it (they name it in their dependencies).
    if (cascade && had_code) {
        // Needs a namespace, which deppudestroy makes sure of before it calls. The result of each
        // nested call is dropped: a dependant that is running keeps its code and does not make
        // this call fail.
        for (int32_t i = 0; i < calpnitems(c, u->ns->units); ++i) {
            auto *other = reinterpret_cast<dep_progunit *>(calpitem(c, u->ns->units, i));
            ca_list *on = other->fields.dependencies;
            if (other != u && (other->fields.mask2 & 0x10000) && on &&
                calpfind(c, on, reinterpret_cast<uintptr_t>(u)) >= 0)
                deppuinvalidate(c, other, 1, 1);
        }
    }
    return first;
}

int32_t deppuinvalidated(dep_progunit *u) { return u->invalidated; }

// Tries four sources in turn: the given name, the one in the source's header, the default name,
// and a generated one. The result is the unit's own cache, so a caller that changes the text or
// destroys the unit must copy it first.
const char *dep_unit_name(ca_context *c, dep_progunit *u)
{
    if (u->name_known)
        return u->name_cache;
    const deppu_request &f = u->fields;
    std::string name;
    if (f.name) {
        name = f.name;
    } else {
        // Prefix and text are joined before parsing, because with a wrapper the header can lie in
        // the prefix or run across the two.
        std::string text;
        if (f.head_text)
            text += f.head_text;
        if (f.main_text)
            text += f.main_text;
        if (char *parsed = text.empty() ? nullptr : dep_header_name(dep_cx(u->session), c, text.c_str())) {
            name = parsed;
            dep_free(c, parsed);
        } else {
            // A source without a readable header is normal here, so these two parse errors are
            // taken off the stack. Any other error stops the loop and stays.
            while (caxernerrors(c) > 0 && (caxercode(c) == DEPSP_ERR_TOKENS || caxercode(c) == DEPSP_ERR_NO_TEXT))
                caxerpop(c);
        }
    }
    if (name.empty() && f.default_name)
        name = f.default_name;
    if (name.empty()) {
        // An unnamed unit gets a name of its own once, from the session's pattern.
        char generated[33];
        // Padded to three digits: id 7 gives PU_007 and id 1234 gives PU_1234.
        std::snprintf(generated, sizeof generated, "PU_%03u", static_cast<unsigned>(depcxidgen(u->session)));
        name = generated;
    }
    // Cleared in full first, so that a name shorter than the last one leaves no old characters
    // behind it. Names are kept to 30 characters.
    std::memset(u->name_cache, 0, sizeof u->name_cache);
    std::memcpy(u->name_cache, name.c_str(), name.size() < 30 ? name.size() : 30);
    u->name_known = true;
    return u->name_cache;
}

// Gives the caller a copy to free, unlike dep_unit_name, whose result belongs to the unit. If the
// copy fails, both the result and `name` are null.
char *deppugname(ca_context *c, dep_session *, dep_progunit *u, char **name)
{
    *name = dep_strdup(c, dep_unit_name(c, u));
    return *name;
}

// Finds the body of a specification or the specification of a body, by kind and by name without
// regard to case, in the unit's own namespace. Null when there is none.
dep_progunit *dep_counterpart(ca_context *c, dep_progunit *u)
{
    const uint32_t kind = dep_unit_kind(u);
    uint32_t wanted = 0;
    for (uint32_t spec : {DEP_KIND_PACKAGE_SPEC, DEP_KIND_FUNCTION_SPEC, DEP_KIND_PROCEDURE_SPEC}) {
        // A body's kind is its specification's bit moved up by one, so a single loop covers both
        // directions. A block matches nothing and has no counterpart.
        if (kind == spec)
            wanted = spec << 1;
        else if (kind == spec << 1)
            wanted = spec;
    }
    if (!wanted || !u->ns)
        return nullptr;
    dep_session_context *cx = dep_cx(u->session);
    const char *name = dep_unit_name(c, u);
    for (int32_t i = 0; i < calpnitems(c, u->ns->units); ++i) {
        auto *other = reinterpret_cast<dep_progunit *>(calpitem(c, u->ns->units, i));
        if (other != u && dep_unit_kind(other) == wanted && dep_casecmp(cx, dep_unit_name(c, other), name) == 0)
            return other;
    }
    return nullptr;
}

// Says whether a run uses the unit's code. On a yes it also pushes an error, so a caller for whom
// that is no failure has to pop it, as deppudinstantiate does.
uint32_t deppurunning(ca_context *c, dep_session *session, dep_progunit *u)
{
    if (!u->fields.compiled)
        return 0;
    dep_session_context *cx = dep_cx(session);
    auto referenced_by = [&](dep_execution *e) {
        int32_t referenced = 0;
        return e && depxcpureferenced(c, e, u, &referenced) == 0 && referenced;
    };
    bool running = false;
    for (int32_t i = 0; cx->executions && i < calpnitems(c, cx->executions) && !running; ++i) {
        auto *e = reinterpret_cast<dep_execution *>(calpitem(c, cx->executions, i));
        running = (e->flags & 0x80) && referenced_by(e);
    }
    auto *current = static_cast<dep_execution *>(cx->current_execution);
    // The loop above looks at the executions flagged 0x80. The current one is asked here when it
    // lacks that flag, so it is neither missed nor asked twice.
    if (!running && current && !(current->flags & 0x80))
        running = referenced_by(current);
    if (!running)
        return 0;
    caxer1push(c, DEPPU_ERR_RUNNING, dep_unit_name(c, u));
    return DEPPU_ERR_RUNNING;
}

// Returns a fixed string that must not be freed. It also names masks of several kinds, since the
// error for a kind that is not allowed passes the whole mask: 0x30 gives "Function". Combinations
// without an entry give the default text.
const char *depputname(ca_context *, dep_session *, uint32_t kind)
{
    switch (kind) {
    case DEP_KIND_UNKNOWN: return "Unknown";
    case DEP_KIND_BLOCK: return "Anonymous Block";
    case DEP_KIND_PACKAGE_SPEC: return "Package Spec";
    case DEP_KIND_PACKAGE_BODY: return "Package Body";
    case DEP_KIND_FUNCTION_SPEC: return "Function Spec";
    case DEP_KIND_FUNCTION_BODY: return "Function Body";
    case DEP_KIND_PROCEDURE_SPEC: return "Procedure Spec";
    case DEP_KIND_PROCEDURE_BODY: return "Procedure Body";
    case DEP_KIND_ANY_SPEC: return "Specification";
    case DEP_KIND_ANY_BODY: return "Body";
    case 0x0C: return "Package";
    case 0x30: return "Function";
    case 0xC0: return "Procedure";
    case DEP_KIND_ANY: return "Program Unit";
    default: return "depputname ERROR";
    }
}

// Checks the kind a unit has now against the kinds it allows. A unit without main text passes, and
// an allowed mask of zero means any kind.
uint32_t depputvalidate(ca_context *c, dep_session *session, dep_progunit *u)
{
    if (!u->fields.main_text)
        return 0;
    const uint32_t allowed = u->allowed_kinds ? u->allowed_kinds : DEP_KIND_ANY;
    if (allowed == DEP_KIND_ANY || (allowed & dep_unit_kind(u)))
        return 0;
    caxer1push(c, DEPPU_ERR_KIND, depputname(c, session, allowed));
    return DEPPU_ERR_KIND;
}

namespace {

// Two units of one name stand side by side only as a specification and its body of one
// family; the unit's own kind decides which family the other must be of.
bool may_coexist(uint32_t own, uint32_t other)
{
    if (other == own || ((own & DEP_KIND_ANY_SPEC) && (other & DEP_KIND_ANY_SPEC)) ||
        ((own & DEP_KIND_ANY_BODY) && (other & DEP_KIND_ANY_BODY)))
        return false;
    // Each mask covers the specification and body bits of one family: 0x0C is 0x4 and 0x8. For own
    // 0x10 the family is 0x30, so 0x20 may stand beside it and 0x80 may not.
    for (uint32_t family : {0x0Cu, 0x30u, 0xC0u})
        if (family & own)
            return (family & other) != 0;
    return true;
}

} // namespace

// Looks for units that cannot stand beside one of this name and kind. With a list pointer it
// collects them from the namespace and its parents, nearest first. Without one it answers yes or
// no for the one namespace.
uint32_t deppugclashes(ca_context *c, dep_session *session, dep_progunit *u, const char *name, uint32_t kind,
                       dep_namespace *ns, int32_t *found, ca_list **clashes)
{
    *found = 0;
    dep_session_context *cx = dep_cx(session);
    if (!(cx->flags & DEPCX_CLASH_CHECK))
        return 0;
    if (!kind)
        kind = dep_unit_kind(u);
    // Kinds that are neither a specification nor a body, such as a block, cannot clash.
    if (!(kind & (DEP_KIND_ANY_SPEC | DEP_KIND_ANY_BODY)))
        return 0;
    if (!name) {
        name = dep_unit_name(c, u);
        kind = dep_unit_kind(u);
        ns = u->ns;
    }
    if (!ns)
        ns = u->ns;
    for (dep_namespace *at = ns; at; at = clashes ? at->parent : nullptr) {
        for (int32_t i = 0; at->units && i < calpnitems(c, at->units); ++i) {
            auto *other = reinterpret_cast<dep_progunit *>(calpitem(c, at->units, i));
            // An open copy is the same unit as its base, so finding the base under the same name
            // is not a clash.
            if (other == u || other == dep_base(u))
                continue;
            const char *other_name = dep_unit_name(c, other);
            if (other_name[0] != name[0] || dep_casecmp(cx, other_name, name) != 0 ||
                may_coexist(kind, dep_unit_kind(other)))
                continue;
            // A built-in unit may not be replaced, so this is an error and not an entry in a list
            // the caller could remove.
            if (other->fields.builtin) {
                caxer0push(c, DEPPU_ERR_BUILTIN);
                return DEPPU_ERR_BUILTIN;
            }
            *found = 1;
            if (!clashes)
                return 0;
            // The list is made at the first clash, so the caller must pass it in as null, and it
            // stays null when nothing is found. The caller destroys it, also after an error.
            if (!*clashes && !(*clashes = calpcreate(c, 0, nullptr)))
                return caxercode(c);
            if (calpinsert(c, *clashes, -2, reinterpret_cast<uintptr_t>(other)))
                return caxercode(c);
        }
    }
    return 0;
}

// Clears the way for a unit of this name. Clashing units in its own namespace are destroyed; one
// in an outer namespace stays, and the units there that depend on it go stale. `declined` is set
// when the user said no, which still returns 0.
uint32_t deppurmclashes(ca_context *c, dep_session *session, ca_list *clashes, dep_namespace *ns,
                        const char *name, int32_t ask, int32_t *declined)
{
    *declined = 0;
    // One answer covers the whole list. With `ask` 0 the question counts as answered with yes.
    bool answered = !ask;
    bool same_seen = false;
    dep_namespace *outer = nullptr;
    const char *arguments[1] = {name};
    auto confirm = [&](uint32_t message) -> uint32_t {
        int32_t yes = 0;
        if (uint32_t status = depcxconfirm(c, session, message, 1, arguments, &yes))
            return status;
        answered = true;
        if (!yes)
            *declined = 1;
        return 0;
    };
    // Removing a unit changes the list's units' namespaces' lists, not the clash list itself.
    for (int32_t i = 0; clashes && i < calpnitems(c, clashes); ++i) {
        auto *other = reinterpret_cast<dep_progunit *>(calpitem(c, clashes, i));
        if (other->ns != ns) {
            // Only the first outer namespace met, and only before any clash of our own.
            if (same_seen || (outer && outer != other->ns))
                return 0;
            outer = other->ns;
            if (!answered)
                if (uint32_t status = confirm(DEPPU_ASK_CLASH_OUTER))
                    return status;
            if (*declined)
                return 0;
            for (int32_t k = 0; k < calpnitems(c, other->ns->units); ++k) {
                auto *d = reinterpret_cast<dep_progunit *>(calpitem(c, other->ns->units, k));
                ca_list *on = d->fields.dependencies;
                // The dependencies field counts only when its mask bit is set. These units are
                // invalidated without a cascade, so units that depend on them in turn keep their
                // code.
                if (d != other && (d->fields.mask2 & 0x10000) && on &&
                    calpfind(c, on, reinterpret_cast<uintptr_t>(other)) >= 0)
                    deppuinvalidate(c, d, 0, 1);
            }
            continue;
        }
        same_seen = true;
        if (!answered)
            if (uint32_t status = confirm(DEPPU_ASK_CLASH_HERE))
                return status;
        // The question comes before the first removal, so a no leaves the clashing units as they
        // were.
        if (*declined)
            return 0;
        deppunotify(c, other, 512, 128);
        if (uint32_t status = deppudestroy(c, other))
            return status;
    }
    return 0;
}

int32_t deppucompilecount(dep_progunit *u) { return u->compile_requests; }

// ---- Window placements

dep_placement *depuicreate(ca_context *c, depui_request *r)
{
    auto *p = static_cast<dep_placement *>(dep_alloc(c, sizeof(dep_placement)));
    if (!p)
        return nullptr;
    p->present = r->present;
    // The text needs both its bit and a pointer, and its length must be given, as it is not
    // measured here.
    if ((p->present & 0x2) && r->text) {
        p->text = dep_strdup(c, r->text, r->text_length);
        p->text_length = r->text_length;
        if (!p->text) {
            dep_free(c, p);
            return nullptr;
        }
    }
    // Copied whether or not their bits are set; `present` tells which of them count.
    std::memcpy(p->first, r->first, sizeof p->first);
    std::memcpy(p->second, r->second, sizeof p->second);
    std::memcpy(p->values, r->values, sizeof p->values);
    return p;
}

uint32_t depuiget(ca_context *c, dep_placement *p, depui_request *r)
{
    r->present = p->present;
    if ((r->mask & 0x2) && p->text) {
        uint32_t n = p->text_length < r->text_length ? p->text_length : r->text_length;
        if (r->text) {
            std::memcpy(r->text, p->text, n);
            r->text[n] = '\0';
        } else if (!(r->text = dep_strdup(c, p->text, n))) {
            return caxercode(c);
        }
        r->text_length = n;
    }
    if (r->mask & 0x8)
        std::memcpy(r->first, p->first, sizeof r->first);
    if (r->mask & 0x10)
        std::memcpy(r->second, p->second, sizeof r->second);
    // Bits 0x20, 0x40 and 0x80 stand for values[0], values[1] and values[2], so a mask of 0x40
    // touches just values[1].
    for (int i = 0; i < 3; ++i)
        if (r->mask & (0x20u << i))
            r->values[i] = p->values[i];
    return 0;
}

uint32_t depuiset(ca_context *c, dep_placement *p, const depui_request *r)
{
    if (r->mask & 0x2) {
        // The new copy is made before the old text is freed, so running out of memory leaves the
        // placement as it was, and the new text may even come from the old one.
        char *text = r->text ? dep_strdup(c, r->text, r->text_length) : nullptr;
        if (r->text && !text)
            return caxercode(c);
        dep_free(c, p->text);
        p->text = text;
        p->text_length = text ? r->text_length : 0;
    }
    if (r->mask & 0x8)
        std::memcpy(p->first, r->first, sizeof p->first);
    if (r->mask & 0x10)
        std::memcpy(p->second, r->second, sizeof p->second);
    for (int i = 0; i < 3; ++i)
        if (r->mask & (0x20u << i))
            p->values[i] = r->values[i];
    // Bits add up over the calls, so fields set earlier stay marked as present.
    p->present |= r->mask;
    return 0;
}

void depuidestroy(ca_context *c, dep_placement *p)
{
    if (!p)
        return;
    dep_free(c, p->text);
    dep_free(c, p);
}

