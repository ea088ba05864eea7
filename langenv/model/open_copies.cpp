// Open copies of program units: a copy is edited and compiled apart from the unit that other
// code uses, follows that unit while it has no edits of its own, and is then applied to it,
// accepted (applied and removed), cancelled or reverted. A copy can be opened again, so the
// units form a chain from the base unit; only the base unit sits in its namespace's list.
// A copy's own code is kept encoded (deppuncode) and made a compiled unit again when it is
// applied (deppudcode).
// Entry points: deppuopen, deppuapply, deppuaccept, deppucancel, deppurevert, deppumaccept,
// deppumcancel, deppummodified, deppuc2copy, deppuncode, deppudcode.
#include "model_internal.h"

#include <string>
#include <tuple>

namespace {

uint32_t refuse(ca_context *c, uint32_t code)
{
    caxer0push(c, code);
    return code;
}

// The unit's messages (those of the last compile), copied.
bool copy_messages(ca_context *c, dep_progunit *to, const dep_progunit *from)
{
    for (int32_t i = 0; from->messages && i < calpnitems(c, from->messages); ++i) {
        if (!to->messages && !(to->messages = calpcreate(c, 0, nullptr)))
            return false;
        dep_message *m = depmgcopy(c, reinterpret_cast<dep_message *>(calpitem(c, from->messages, i)));
        if (!m || calpinsert(c, to->messages, -2, reinterpret_cast<uintptr_t>(m))) {
            depmgdestroy(c, m);
            return false;
        }
    }
    return true;
}

std::string text_of(const char *text, uint32_t length) { return text ? std::string(text, length) : std::string(); }

// The copy's observer on its original: a copy without edits of its own takes the original's
// new texts and state.
uint32_t follow_original(ca_context *c, uintptr_t key, uint32_t, uintptr_t, uintptr_t)
{
    auto *copy = reinterpret_cast<dep_progunit *>(key);
    if (copy->applying)
        return 0;
    deppunotify(c, copy, 1, 0);
    if (copy->modified)
        return 0;
    copy->modified = 1;
    // Its own copy stays out of the way meanwhile.
    dep_progunit *own = copy->copy;
    copy->copy = nullptr;
    const uint32_t status = deppurevert(c, copy);
    copy->copy = own;
    return status;
}

void drop_encoded(dep_progunit *u)
{
    if (u->encoded)
        depluefree(dep_cx(u->session)->context, u->session, u->encoded);
    u->encoded = nullptr;
    u->encoded_length = 0;
    u->encoded_tree = false;
}

} // namespace

uint32_t deppuncode(ca_context *c, dep_session *session, dep_progunit *u, library_unit *compiled)
{
    // The code part, and the syntax tree with it when the code has one.
    const bool tree = compiled->root != 0;
    uint8_t *image = nullptr;
    uint32_t length = 0;
    if (uint32_t status = depluencode(c, session, compiled, tree ? 0x30000000u : 0x20000000u, &image, &length))
        return status;
    drop_encoded(u);
    u->encoded = image;
    u->encoded_length = length;
    u->encoded_tree = tree;
    return 0;
}

library_unit *deppudcode(ca_context *c, dep_session *session, dep_progunit *u)
{
    dep_session_context *cx = dep_cx(session);
    dep_namespace *previous = cx->current;
    cx->current = u->ns;
    library_unit *code = depludcode(c, session, u->encoded, u->encoded_length, u->ns->runtime_library,
                                    u->encoded_tree ? 0x30000000u : 0x20000000u);
    cx->current = previous;
    return code;
}

uint32_t deppuc2copy(ca_context *c, dep_progunit *to, dep_progunit *from, int32_t notify)
{
    if (!copy_messages(c, to, from))
        return caxercode(c);
    to->compiled_mark = from->compiled_mark;
    if (notify)
        deppunotify(c, to, 4, 64);
    return 0;
}

dep_progunit *deppuopen(ca_context *c, dep_progunit *u)
{
    if (u->copy) {
        refuse(c, DEPPU_ERR_HAS_COPY);
        return nullptr;
    }
    if (u->fields.builtin) {
        refuse(c, DEPPU_ERR_BUILTIN);
        return nullptr;
    }
    deppunotify(c, u, 1, 0);
    const deppu_request &f = u->fields;
    deppu_request r{};
    r.mask1 = 0x80000000u | 0x2000000 | 0x10000;
    r.original = u;
    r.kind = dep_unit_kind(u);
    for (auto [bit, text, length, own, own_length] :
         {std::tuple{0x1u, &r.main_text, &r.main_length, f.main_text, f.main_length},
          std::tuple{0x100u, &r.head_text, &r.head_length, f.head_text, f.head_length},
          std::tuple{0x400u, &r.tail_text, &r.tail_length, f.tail_text, f.tail_length}})
        if (own) {
            r.mask1 |= bit | (bit << 1);
            *text = own;
            *length = own_length;
        }
    r.mask2 = 0x400 | 0x80000;
    r.host_flag = f.host_flag;
    r.host_flag2 = f.host_flag2;
    dep_progunit *copy = deppucreate(c, u->session, &r);
    if (!copy)
        return nullptr;
    copy->modified = 0;
    if (deppuc2copy(c, copy, u, 0)) {
        deppudestroy(c, copy);
        return nullptr;
    }
    deppunotify(c, u, 8, 0);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = 2 | 4;
    watch.callback = follow_original;
    watch.key = reinterpret_cast<uintptr_t>(copy);
    if (caobappend(c, u->fields.observers, &watch)) {
        deppudestroy(c, copy);
        return nullptr;
    }
    return copy;
}

uint32_t deppurevert(ca_context *c, dep_progunit *copy)
{
    if (copy->copy)
        return refuse(c, DEPPU_ERR_HAS_COPY);
    dep_progunit *from = copy->original;
    if (!from || !copy->modified)
        return 0;
    // The copy takes the original's texts even when it is protected.
    dep_progunit *base = dep_base(copy);
    const int32_t protected_flag = base->fields.host_flag2;
    base->fields.host_flag2 = 0;
    const deppu_request &f = from->fields;
    deppu_request r{};
    r.mask1 = 0x1 | 0x2 | 0x100 | 0x200 | 0x400 | 0x800;
    r.main_text = f.main_text;
    r.main_length = f.main_length;
    r.head_text = f.head_text;
    r.head_length = f.head_length;
    r.tail_text = f.tail_text;
    r.tail_length = f.tail_length;
    uint32_t status = deppusset(c, copy->session, copy, &r, 0);
    base->fields.host_flag2 = protected_flag;
    if (status)
        return caxercode(c);
    copy->fields.kind = dep_unit_kind(from);
    copy->fields.mask1 |= 0x10000;
    drop_encoded(copy);
    return deppuc2copy(c, copy, from, 1);
}

namespace {

// Whether a location is of the common area's default kind (a unit's text typed or applied in
// the session), rather than a file or the database.
bool from_session(ca_context *c, ca_element *location)
{
    if (!location)
        return false;
    cael_attributes where = {};
    where.mask = CAEL_ATTR_KIND;
    return caelget(c, location, &where) == 0 && where.kind == CAELD_DEFAULT;
}

} // namespace

uint32_t deppuapply(ca_context *c, dep_progunit *copy)
{
    if (copy->copy) {
        refuse(c, DEPPU_ERR_HAS_COPY);
        return 2;
    }
    dep_progunit *to = copy->original;
    if (!to)
        return 0;
    if (deppurunning(c, to->session, to))
        return 2;
    if (!copy->modified)
        return 0;
    if (copy->fields.builtin) {
        refuse(c, DEPPU_ERR_BUILTIN);
        return 2;
    }
    if (depputvalidate(c, copy->session, copy))
        return 2;
    int32_t clash = 0;
    if (deppugclashes(c, copy->session, dep_base(copy), dep_unit_name(c, copy), dep_unit_kind(copy), nullptr, &clash,
                      nullptr))
        return 2;
    if (clash) {
        const char *arguments[1] = {dep_unit_name(c, copy)};
        int32_t yes = 0;
        if (depcxconfirm(c, copy->session, DEPPU_ASK_APPLY_CLASH, 1, arguments, &yes))
            return 2;
        if (!yes)
            return 3;
    }
    struct Applying {
        dep_progunit *copy;
        ~Applying() { copy->applying = false; }
    } applying{copy};
    copy->applying = true;
    if (deppuinvalidate(c, to, 0, 0))
        return 2;

    // The texts that differ go to the original in one set, without their own events.
    const deppu_request &from = copy->fields;
    deppu_request r{};
    r.mask1 = 0x8000000;
    r.suppressed_events = 2 | 128;
    if (text_of(from.main_text, from.main_length) != text_of(to->fields.main_text, to->fields.main_length)) {
        r.mask1 |= 0x1 | 0x2;
        r.main_text = from.main_text;
        r.main_length = from.main_length;
    }
    if (text_of(from.head_text, from.head_length) != text_of(to->fields.head_text, to->fields.head_length)) {
        r.mask1 |= 0x100 | 0x200;
        r.head_text = from.head_text;
        r.head_length = from.head_length;
    }
    if (text_of(from.tail_text, from.tail_length) != text_of(to->fields.tail_text, to->fields.tail_length)) {
        r.mask1 |= 0x400 | 0x800;
        r.tail_text = from.tail_text;
        r.tail_length = from.tail_length;
    }
    const bool texts = (r.mask1 & (0x1 | 0x100 | 0x400)) != 0;
    if (texts) {
        const uint32_t status = deppuset(c, to, &r);
        if (status)
            return status;
    }
    to->fields.kind = dep_unit_kind(copy);
    to->fields.mask1 |= 0x10000;

    if (copy->compiled_mark) {
        if (to->original) {
            // A copy of a copy hands its encoded code up one level, without compiling.
            drop_encoded(to);
            to->encoded = copy->encoded;
            to->encoded_length = copy->encoded_length;
            to->encoded_tree = copy->encoded_tree;
            copy->encoded = nullptr;
            copy->encoded_length = 0;
        } else if (copy->encoded) {
            library_unit *code = deppudcode(c, copy->session, copy);
            if (!code)
                return 2;
            dep_take_code(c, to, code);
            to->invalidated = 0;
        } else {
            // The copy's compile found errors: the original is compiled to show them.
            deppucompile(c, to);
        }
        if (deppuc2copy(c, to, copy, 1))
            return 2;
    }
    if (texts)
        deppunotify(c, to, 2, 32);
    copy->modified = 0;
    deppunotify(c, copy, 2048, 0);
    // A base unit that took text applied in the session now comes from the session, not from
    // a file or the database it was loaded from.
    if (!to->original && !from_session(c, to->fields.location)) {
        deppu_request where{};
        where.mask1 = 0x80000000u;
        where.mask2 = 0x8;
        if (!(where.location = dep_session_location(c)))
            return 2;
        const uint32_t status = deppuset(c, to, &where);
        caeldestroy(c, where.location);
        if (status)
            return status;
    }
    return 0;
}

uint32_t deppuaccept(ca_context *c, dep_progunit *copy)
{
    if (copy->copy) {
        refuse(c, DEPPU_ERR_HAS_COPY);
        return 2;
    }
    if (!copy->original)
        return 0;
    const uint32_t result = deppuapply(c, copy);
    if (result)
        return result;
    return deppudestroy(c, copy) ? 2 : 0;
}

uint32_t deppucancel(ca_context *c, dep_progunit *copy)
{
    if (copy->copy)
        return refuse(c, DEPPU_ERR_HAS_COPY);
    dep_progunit *original = copy->original;
    if (!original)
        return 0;
    if (uint32_t status = deppudestroy(c, copy))
        return status;
    // A new unit that was never given text or code goes with its only copy.
    if (!original->original && !original->fields.keep && !original->fields.main_text && !original->fields.compiled)
        return deppudestroy(c, original);
    return 0;
}

uint32_t deppumaccept(ca_context *c, dep_progunit *unit, int32_t level)
{
    dep_progunit *base = dep_base(unit);
    uint32_t result = 0;
    for (;;) {
        int32_t count = 0;
        dep_progunit *last = base;
        for (; last->copy; last = last->copy)
            ++count;
        if (count <= level || count == 0)
            return result;
        if ((result = deppuaccept(c, last)) != 0)
            return result;
    }
}

uint32_t deppumcancel(ca_context *c, dep_progunit *unit, int32_t level)
{
    for (;;) {
        int32_t count = 0;
        dep_progunit *last = unit;
        for (; last->copy; last = last->copy)
            ++count;
        if (count <= level || count == 0)
            return 0;
        if (uint32_t status = deppucancel(c, last))
            return status;
        // Cancelling the unit's only copy may take a new unit that never had text with it:
        // the unit is not to be read again, and it has no copy left to cancel anyway.
        if (count == 1)
            return 0;
    }
}

uint32_t deppummodified(ca_context *, dep_progunit *unit, int32_t skip, int32_t *modified)
{
    dep_progunit *u = unit;
    for (int32_t i = 0; i < skip && u; ++i)
        u = u->copy;
    *modified = 0;
    for (; u; u = u->copy)
        if (u->modified)
            *modified = 1;
    return 0;
}
