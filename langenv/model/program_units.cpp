// Program units and their window placements, as far as the session, namespaces, encoded
// units and bind variables need them: a unit keeps the fields of its masked request record,
// lives in a namespace's unit list and can be read, invalidated and destroyed. Editing,
// compiling and the unit's chains belong to the program-unit editor's own library code.
#include "model_internal.h"

#include <cstring>

namespace {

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
    dep_free(c, field);
    field = nullptr;
    field_length = 0;
    if (!text)
        return true;
    uint32_t n = length_given ? length : static_cast<uint32_t>(std::strlen(text));
    field = dep_strdup(c, text, n);
    field_length = n;
    return field != nullptr;
}

// Hands one text out: into the caller's buffer (cut to its capacity) or as a new copy.
bool give_text(ca_context *c, const char *field, uint32_t field_length, char *&text, uint32_t &length,
               bool caller_buffer)
{
    if (caller_buffer && text) {
        uint32_t n = field_length < length ? field_length : length;
        if (field)
            std::memcpy(text, field, n);
        text[n] = '\0';
        length = n;
        return true;
    }
    text = field ? dep_strdup(c, field, field_length) : nullptr;
    length = field ? field_length : 0;
    return !field || text;
}

} // namespace

dep_progunit *deppucreate(ca_context *c, dep_session *session, deppu_request *r)
{
    dep_session_context *cx = dep_cx(session);
    auto *u = static_cast<dep_progunit *>(dep_alloc(c, sizeof(dep_progunit)));
    if (!u)
        return nullptr;
    u->session = session;
    const uint32_t m1 = r->mask1;
    const uint32_t m2 = (m1 & 0x80000000u) ? r->mask2 : 0;
    deppu_request &f = u->fields;
    u->ns = (m2 & 0x800000) && r->target_namespace ? r->target_namespace : cx->current;
    bool ok = true;
    if (m1 & 0x1)
        ok &= take_text(c, f.main_text, f.main_length, r->main_text, r->main_length, true);
    if (m1 & 0x100)
        ok &= take_text(c, f.head_text, f.head_length, r->head_text, r->head_length, true);
    if (m1 & 0x400)
        ok &= take_text(c, f.tail_text, f.tail_length, r->tail_text, r->tail_length, true);
    if (m1 & 0x1000)
        ok &= take_text(c, f.chain_text, f.chain_length, r->chain_text, r->chain_length, true);
    if (m1 & 0x4000)
        ok &= take_text(c, f.name, f.name_length, r->name, r->name_length, (m1 & 0x8000) != 0);
    if (m2 & 0x20)
        ok &= take_text(c, f.default_name, f.default_name_length, r->default_name, r->default_name_length, true);
    if (m1 & 0x10)
        f.compiled = r->compiled;
    if (m1 & 0x10000)
        f.kind = r->kind;
    f.observers = calpcreate(c, 0, nullptr);
    f.bind_refs = calpcreate(c, 0, nullptr);
    ok &= f.observers && f.bind_refs;
    if (m2 & 0x4)
        f.placement = r->placement;
    if (m2 & 0x8)
        f.host_object = r->host_object;
    if (m2 & 0x200)
        f.builtin = r->builtin;
    if (m2 & 0x400)
        f.host_flag = r->host_flag;
    if (m2 & 0x10000)
        f.dependencies = r->dependencies;
    if (m2 & 0x80000)
        f.host_flag2 = r->host_flag2;
    if (m2 & 0x2000000)
        f.host_user_data = r->host_user_data;
    if (m2 & 0x4000000) {
        f.host_attributes[0] = r->host_attributes[0];
        f.host_attributes[1] = r->host_attributes[1];
    }
    f.mask1 = m1 & ~0x8000u;
    f.mask2 = m2;
    if (!ok || calpinsert(c, u->ns->units, -2, reinterpret_cast<uintptr_t>(u))) {
        f.placement = nullptr;
        u->ns = nullptr;
        deppudestroy(c, u);
        return nullptr;
    }
    return u;
}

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
    if (f.name)
        m1 |= 0x4000;
    if (f.compiled)
        m1 |= 0x10;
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

uint32_t deppuget(ca_context *c, dep_progunit *u, deppu_request *r)
{
    const deppu_request &f = u->fields;
    const uint32_t m1 = r->mask1;
    const uint32_t m2 = (m1 & 0x80000000u) ? r->mask2 : 0;
    bool ok = true;
    if (m1 & 0x1)
        ok &= give_text(c, f.main_text, f.main_length, r->main_text, r->main_length, false);
    if (m1 & 0x100)
        ok &= give_text(c, f.head_text, f.head_length, r->head_text, r->head_length, false);
    if (m1 & 0x400)
        ok &= give_text(c, f.tail_text, f.tail_length, r->tail_text, r->tail_length, false);
    if (m1 & 0x1000)
        ok &= give_text(c, f.chain_text, f.chain_length, r->chain_text, r->chain_length, false);
    if (m1 & 0x4000)
        ok &= give_text(c, f.name, f.name_length, r->name, r->name_length, (m1 & 0x8000) != 0);
    if (m1 & 0x10)
        r->compiled = f.compiled;
    if (m1 & 0x80)
        r->session = u->session;
    if (m1 & 0x10000)
        r->kind = f.kind;
    if (m1 & 0x80000)
        r->observers = f.observers;
    if (m2 & 0x2)
        r->bind_refs = f.bind_refs;
    if (m2 & 0x4)
        r->placement = f.placement;
    if (m2 & 0x8)
        r->host_object = f.host_object;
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
    if (m2 & 0x800000)
        r->target_namespace = u->ns;
    if (m2 & 0x2000000)
        r->host_user_data = f.host_user_data;
    if (m2 & 0x4000000) {
        r->host_attributes[0] = f.host_attributes[0];
        r->host_attributes[1] = f.host_attributes[1];
    }
    return ok ? 0 : caxercode(c);
}

// Frees the texts a get handed out (the list, placement and unit fields are the unit's own).
void deppufreerequest(ca_context *c, deppu_request *r)
{
    free_text(c, r->main_text, r->main_length);
    free_text(c, r->head_text, r->head_length);
    free_text(c, r->tail_text, r->tail_length);
    free_text(c, r->chain_text, r->chain_length);
    free_text(c, r->name, r->name_length);
    free_text(c, r->default_name, r->default_name_length);
}

uint32_t deppudestroy(ca_context *c, dep_progunit *u)
{
    if (!u)
        return 0;
    if (u->ns)
        calpfdelete(c, u->ns->units, reinterpret_cast<uintptr_t>(u));
    deppu_request &f = u->fields;
    deppufreerequest(c, &f);
    if (f.bind_refs) {
        for (int32_t i = 0; i < calpnitems(c, f.bind_refs); ++i)
            depbrdestroy(c, reinterpret_cast<dep_bindref *>(calpitem(c, f.bind_refs, i)));
        calpdestroy(c, f.bind_refs);
    }
    if (f.observers)
        caobldestroy(c, f.observers);
    depuidestroy(c, f.placement);
    dep_unit_forget(c, u);
    dep_free(c, u);
    return 0;
}

uint32_t deppuinvalidate(ca_context *, dep_progunit *u, int32_t, int32_t)
{
    u->invalidated = 1;
    return 0;
}

int32_t deppuinvalidated(dep_progunit *u) { return u->invalidated; }

char *deppugname(ca_context *c, dep_session *, dep_progunit *u, char **name)
{
    const char *source = u->fields.name ? u->fields.name : u->fields.default_name;
    *name = source ? dep_strdup(c, source) : nullptr;
    return *name;
}

int32_t deppucompilecount(dep_progunit *u) { return u->compile_requests; }

uint32_t dep_unit_kind(dep_progunit *u) { return u->fields.kind ? u->fields.kind : DEP_KIND_UNKNOWN; }

// ---- Window placements

dep_placement *depuicreate(ca_context *c, depui_request *r)
{
    auto *p = static_cast<dep_placement *>(dep_alloc(c, sizeof(dep_placement)));
    if (!p)
        return nullptr;
    p->present = r->present;
    if ((p->present & 0x2) && r->text) {
        p->text = dep_strdup(c, r->text, r->text_length);
        p->text_length = r->text_length;
        if (!p->text) {
            dep_free(c, p);
            return nullptr;
        }
    }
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
    for (int i = 0; i < 3; ++i)
        if (r->mask & (0x20u << i))
            r->values[i] = p->values[i];
    return 0;
}

void depuidestroy(ca_context *c, dep_placement *p)
{
    if (!p)
        return;
    dep_free(c, p->text);
    dep_free(c, p);
}

// ---- The interpreter and debugger seams: an interpreter keeps the lines it is given.

void *deiincreate(ca_context *c, dep_session *) { return calpcreate(c, 0, nullptr); }

void deiindestroy(ca_context *c, void *interpreter)
{
    auto *lines = static_cast<ca_list *>(interpreter);
    for (int32_t i = 0; i < calpnitems(c, lines); ++i)
        dep_free(c, reinterpret_cast<void *>(calpitem(c, lines, i)));
    calpdestroy(c, lines);
}

uint32_t deiinmessage(ca_context *c, void *interpreter, const char *text)
{
    char *copy = dep_strdup(c, text);
    if (!copy || calpinsert(c, static_cast<ca_list *>(interpreter), -2, reinterpret_cast<uintptr_t>(copy))) {
        dep_free(c, copy);
        return caxercode(c);
    }
    return 0;
}

ca_list *deiinoutput(dep_session *session) { return static_cast<ca_list *>(dep_cx(session)->interpreter); }

void *deacxcreate(ca_context *c, int32_t, dep_session *) { return dep_alloc(c, sizeof(uintptr_t)); }

void deacxdestroy(ca_context *c, void *context) { dep_free(c, context); }
