// Library units of the session: their descriptors, the heaps and empty parts of their part
// sets, part references, names and dependencies. A unit's dependency list gives node
// references into other units a position that stays valid when the unit is stored, since
// unit slots are the session's own.
//
// Entries: pkalu, pkamh2, pkdlrf, pl_udp, ptfudp, pk_unit_of_node, ptg_get, pkl2d,
// pk_dep_index, pl_don, pk_dependency_state, pknam, pkownm, pkndnm, pk_spec_unit_of_body,
// pk_find_standard, pk_unit_state_check, pk_resolve_name_parts, pkprv, pkmds, pkgsql.
#include "tree_internal.h"
#include "internal_errors.h"

#include "langsupport.h"
#include "library_cache.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

struct part_layout {
    const char *tag;         // the comment its descriptor is allocated with: "IDL Heap Part " and its name
    uint32_t element_size;   // of a paged array; 0 for a fixed part
    uint32_t fixed_size;
    uint32_t reserved;       // zero elements that element 0 takes
};

// In part-number order; the holder's descriptors are made in the order of make_order.
const part_layout idl_parts[PL_IDL_PARTS] = {
    {"IDL Heap Part PL_NTS", 2, 0, 1},
    {"IDL Heap Part PL_AT1", 4, 0, 1},
    {"IDL Heap Part PL_ATT", 2, 0, 3},
    {"IDL Heap Part PL_XAT", 4, 0, 1},
    {"IDL Heap Part PL_SCO", 2, 0, 1},
    {"IDL Heap Part PL_SLN", 2, 0, 1},
    {"IDL Heap Part PL_UDP", 0, 4, 0},
    {"IDL Heap Part PL_RDID", 0, 1, 0},
    {"IDL Heap Part PL_SHSH", 0, sizeof(void *), 0},
    {"IDL Heap Part PL_SYNRC", 0, 4, 0},
    {"IDL Heap Part PL_SEMRC", 0, 4, 0},
    {"IDL Heap Part PL_SEQ", 2, 0, 3},
    {"IDL Heap Part PL_DKP", 4, 0, 1},
    {"IDL Heap Part PL_STR", sizeof(void *), 0, 1},
    {"IDL Heap Part PL_NUM", sizeof(void *), 0, 1},
    {"IDL Heap Part PL_RAW", sizeof(void *), 0, 1},
    {"IDL Heap Part PL_CHR", sizeof(void *), 0, 1},
    {"IDL Heap Part PL_INF", 0, 16, 0},
    {"IDL Heap Part PL_PTR", sizeof(void *), 0, 1},
};
const int make_order[PL_IDL_PARTS] = {PL_NTS, PL_AT1, PL_ATT, PL_SEQ, PL_XAT, PL_SCO, PL_SLN, PL_UDP, PL_RDID, PL_SHSH,
                                      PL_SYNRC, PL_SEMRC, PL_DKP, PL_STR, PL_NUM, PL_RAW, PL_CHR, PL_INF, PL_PTR};
// Parts of the source and m-code sets: the source text, and the m-code set's page table,
// entry table, entry-record count, entry count, code descriptor, SQL texts and version.
const uint32_t other_part_counts[5] = {0, 1, 0, 0, 8};   // MPCODE: the machine's seven parts and the debug tree

const uint32_t bucket_sizes[4] = {0, 64, 256, 1024};
const uint32_t bucket_kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};

void make_set_heap(psi_engine_context *ectx, pl_library_unit *unit, int set)
{
    pl_part_set &ps = unit->sets[set];
    if (ps.heap)
        return;
    kg_heap *parent = ectx->session_heap;
    ph2_require_ptr(ectx, parent);
    ps.heap = static_cast<kg_heap *>(kghalf(ectx->kctx, parent, KGH_HEAP_SIZE(4), 1, nullptr, "PK: part set heap"));
    kghini(ectx->kctx, ps.heap, 16384, parent, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4, bucket_sizes,
           bucket_kinds, 0, "PK: part set");
    unit->heaps[set] = ps.heap;
}

// The holder of a tree set with every part empty but for its reserved element 0. The paged
// arrays take their pages from the unit's heap of the set's number, so the unit is made
// current while they are filled.
void make_tree_parts(psi_engine_context *ectx, pl_library_unit *unit, int set)
{
    pl_part_set &ps = unit->sets[set];
    ps.parts = static_cast<pl_part_ref *>(
        kghalp(ectx->kctx, ps.heap, PL_IDL_PARTS * sizeof(pl_part_ref), 1, nullptr, "IDL Heap Parts Holder"));
    ps.part_count = PL_IDL_PARTS;
    pl_library_unit *current = ectx->unit;
    ectx->unit = unit;
    for (int n : make_order) {
        const part_layout &l = idl_parts[n];
        pl_part_ref &ref = ps.parts[n];
        ref.number = static_cast<uint32_t>(n);
        ref.element_size = l.element_size;
        ref.size = l.fixed_size;
        if (l.element_size) {
            auto *array = static_cast<par_array *>(kghalp(ectx->kctx, ps.heap, sizeof(par_array), 1, nullptr, l.tag));
            parini(ectx, array, static_cast<uint8_t>(set), 0, l.element_size);
            parchk(ectx, array, l.reserved);
            std::memset(bam_get_ptr(ectx, array, 0), 0, l.reserved * l.element_size);
            array->next_free = l.reserved;
            ref.data = array;
        } else {
            ref.data = kghalp(ectx->kctx, ps.heap, l.fixed_size, 1, nullptr, l.tag);
        }
    }
    *static_cast<uint8_t *>(ps.parts[PL_RDID].data) = unit->kind == 11 ? 0 : 1;
    ectx->unit = current;
}

void make_other_parts(psi_engine_context *ectx, pl_library_unit *unit, int set)
{
    pl_part_set &ps = unit->sets[set];
    ps.part_count = other_part_counts[set];
    ps.parts = static_cast<pl_part_ref *>(
        kghalp(ectx->kctx, ps.heap, ps.part_count * sizeof(pl_part_ref), 1, nullptr, "PK: part references"));
    for (uint32_t n = 0; n < ps.part_count; ++n)
        ps.parts[n].number = n;
}

char *call_heap_copy(psi_engine_context *ectx, const char *text, const char *tag)
{
    if (!text)
        return nullptr;
    ph2_require_ptr(ectx, ectx->call_heap);
    const size_t n = std::strlen(text);
    auto *copy = static_cast<char *>(kghalf(ectx->kctx, ectx->call_heap, static_cast<uint32_t>(n + 1), 0, nullptr, tag));
    std::memcpy(copy, text, n + 1);
    return copy;
}

bool same_name(const char *a, const char *b)
{
    return a && b && std::strcmp(a, b) == 0;
}

} // namespace

int32_t pl_dependency_append(psi_engine_context *ectx, pl_library_unit *unit, pl_library_unit *target)
{
    if (unit->dependency_count == 0xFFFF)
        pppjmp(ectx, INTERNAL_DEPENDENCIES_FULL, 0, 0);
    if (unit->dependency_count == unit->dependency_capacity) {
        ph2_require_ptr(ectx, ectx->session_heap);
        const uint32_t grown = unit->dependency_capacity + 16u;
        auto **list = static_cast<pl_library_unit **>(kghalf(ectx->kctx, ectx->session_heap,
                                                             grown * sizeof(pl_library_unit *), 1, nullptr,
                                                             "PK: dependency list"));
        if (unit->dependencies) {
            std::memcpy(list, unit->dependencies, unit->dependency_count * sizeof(pl_library_unit *));
            kghfrf(ectx->kctx, ectx->session_heap, unit->dependencies, "PK: dependency list");
        }
        unit->dependencies = list;
        unit->dependency_capacity = static_cast<uint16_t>(grown > 0xFFFF ? 0xFFFF : grown);
    }
    unit->dependencies[unit->dependency_count] = target;
    return unit->dependency_count++;
}

extern "C" {

pl_library_unit *pkalu(psi_engine_context *ectx, pl_library_unit **out)
{
    ph2_require_ptr(ectx, ectx->session_heap);
    auto *unit = static_cast<pl_library_unit *>(
        kghalp(ectx->kctx, ectx->session_heap, sizeof(pl_library_unit), 1, nullptr, "PK: Library Unit"));
    ectx->unit = unit;
    trel2d(ectx, unit);
    if (out)
        *out = unit;
    return unit;
}

void pkamh2(psi_engine_context *ectx, pl_library_unit *unit, uint32_t set_flags, int, int)
{
    ph2_require_ptr(ectx, unit);
    for (int set = PK_SET_SOURCE; set <= PK_SET_MPCODE; ++set) {
        if (!(set_flags & (1u << set)) || unit->sets[set].parts)
            continue;
        make_set_heap(ectx, unit, set);
        if (set == PK_SET_DIANA || set == PK_SET_PPCODE)
            make_tree_parts(ectx, unit, set);
        else
            make_other_parts(ectx, unit, set);
    }
}

pl_part_ref *pkdlrf(psi_engine_context *, pl_library_unit *unit, int set, uint32_t part)
{
    if (!unit || set < PK_SET_SOURCE || set > PK_SET_MPCODE)
        return nullptr;
    const pl_part_set &ps = unit->sets[set];
    if (!ps.parts || part >= ps.part_count)
        return nullptr;
    return &ps.parts[part];
}

uint32_t pl_udp(psi_engine_context *ectx, pl_library_unit *unit)
{
    const pl_part_ref *ref = pkdlrf(ectx, unit, pl_tree_set(ectx), PL_UDP);
    if (!ref || !ref->data)
        return 0;
    uint32_t node;
    std::memcpy(&node, ref->data, 4);
    return node;
}

uint32_t ptfudp(psi_engine_context *ectx, pl_library_unit *unit)
{
    const pl_part_ref *ref = pkdlrf(ectx, unit, PK_SET_PPCODE, PL_UDP);
    if (!ref || !ref->data)
        return 0;
    uint32_t node;
    std::memcpy(&node, ref->data, 4);
    return node;
}

pl_library_unit *pk_unit_of_node(psi_engine_context *ectx, uint32_t node)
{
    const psi_session_record *s = ectx->session;
    const uint32_t slot = node >> 16;
    if (!s || slot >= s->unit_count)
        return nullptr;
    return s->units[slot];
}

pl_library_unit *ptg_get(psi_engine_context *ectx, uint32_t node)
{
    return pk_unit_of_node(ectx, node);
}

uint16_t pkl2d(psi_engine_context *ectx, pl_library_unit *unit)
{
    return trel2d(ectx, unit);
}

int32_t pk_dep_index(psi_engine_context *ectx, pl_library_unit *unit, uint16_t slot)
{
    pl_library_unit *target = pk_unit_of_node(ectx, static_cast<uint32_t>(slot) << 16);
    if (!target)
        pppjmp(ectx, INTERNAL_DEPENDENCY_NO_UNIT, 0, 0);
    for (uint16_t i = 0; i < unit->dependency_count; ++i)
        if (unit->dependencies[i] == target)
            return i;
    return pl_dependency_append(ectx, unit, target);
}

pl_library_unit *pl_don(psi_engine_context *, pl_library_unit *unit, uint32_t number, int)
{
    if (!unit || number == 0 || number > unit->dependency_count)
        return nullptr;
    return unit->dependencies[number - 1];
}

void pk_dependency_state(psi_engine_context *ectx, pl_library_unit *referencing, pl_library_unit *referenced)
{
    pk_dep_index(ectx, referencing, trel2d(ectx, referenced));
}

char *pknam(psi_engine_context *ectx, pl_library_unit *unit)
{
    return unit ? call_heap_copy(ectx, unit->name, "PK: Library Name") : nullptr;
}

namespace {

// The name record keeps the name, the owner and the link back to back, each by its length.
char *handle_text_copy(psi_engine_context *ectx, const kgl_handle *handle, size_t skip, size_t length,
                       const char *tag)
{
    if (!length)
        return nullptr;
    const char *text = reinterpret_cast<const char *>(handle->name + 1) + skip;
    // Loads ask for these outside any call, so the copy lives in the session's heap and the
    // caller gives it back.
    ph2_require_ptr(ectx, ectx->session_heap);
    auto *copy = static_cast<char *>(kghalf(ectx->kctx, ectx->session_heap, static_cast<uint32_t>(length + 1), 0,
                                            nullptr, tag));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

} // namespace

char *pkownm(psi_engine_context *ectx, kgl_handle *handle)
{
    if (!handle || !handle->name)
        return nullptr;
    const kgl_name_record *r = handle->name;
    return handle_text_copy(ectx, handle, r->name_length, r->owner_length, "PK: Owner Name");
}

char *pkndnm(psi_engine_context *ectx, kgl_handle *handle)
{
    if (!handle || !handle->name)
        return nullptr;
    const kgl_name_record *r = handle->name;
    return handle_text_copy(ectx, handle, size_t(r->name_length) + r->owner_length, r->link_length,
                            "PK: Link Name");
}

pl_library_unit *pk_spec_unit_of_body(psi_engine_context *, pl_library_unit *unit)
{
    return unit ? unit->specification : nullptr;
}

int pk_find_standard(psi_engine_context *ectx, pl_library_unit **out, uint32_t *, uint32_t *)
{
    const psi_session_record *s = ectx->session;
    for (uint32_t i = 0; s && i < s->unit_count; ++i) {
        pl_library_unit *u = s->units[i];
        if (u && same_name(u->name, "STANDARD") && same_name(u->owner, "SYS")) {
            if (out)
                *out = u;
            return 1;
        }
    }
    return 0;
}

pl_library_unit *pkls(psi_engine_context *ectx, const char *name, const char *owner, const char *link,
                      const char *, uint32_t, int, uint32_t *, uint32_t *)
{
    const psi_session_record *s = ectx->session;
    if (!name || (link && *link))
        return nullptr;
    for (uint32_t i = 0; s && i < s->unit_count; ++i) {
        pl_library_unit *u = s->units[i];
        if (u && u->has_state && same_name(u->name, name) && (!owner || same_name(u->owner, owner)))
            return u;
    }
    return nullptr;
}

int pk_unit_state_check(psi_engine_context *ectx, pl_library_unit *unit)
{
    if (!unit || !unit->has_state)
        pppjmp(ectx, INTERNAL_UNIT_NO_STATE, 0, 0);
    const uint8_t k = unit ? unit->kind : 0;
    return (k >= 1 && k <= 6) || k == 10;
}

namespace {

// Whether the host resolves names through its library cache: it gives the kernel a resolve
// step and has set the cache up.
bool host_resolves(const psi_engine_context *ectx)
{
    const kg_context *k = ectx->kctx;
    return k && k->vector && k->vector->lc_resolve_step && k->global && k->global->library_cache;
}

// A session unit of that name (and owner, when one is given) whose analysed tree holds a
// symbol table; a unit the host stored in its library cache is reached through the cache.
pl_library_unit *loaded_unit(psi_engine_context *ectx, const char *owner, const char *name)
{
    const psi_session_record *s = ectx->session;
    const bool through_cache = host_resolves(ectx);
    // A name stands for a package's specification before its body: a body compiled in the
    // place of an earlier one must find the specification, not the body it replaces.
    pl_library_unit *body = nullptr;
    for (uint32_t i = 0; s && i < s->unit_count; ++i) {
        pl_library_unit *u = s->units[i];
        if (!u || u == ectx->unit || !same_name(u->name, name) || (owner && !same_name(u->owner, owner)))
            continue;
        if (through_cache && (u->flags & PK_UNIT_STORED))
            continue;
        const pl_part_ref *symbols = pkdlrf(ectx, u, PK_SET_DIANA, PL_SHSH);
        if (!symbols || !symbols->data || !*static_cast<hsh_table *const *>(symbols->data))
            continue;
        if (u->kind != 11)
            return u;
        if (!body)
            body = u;
    }
    return body;
}

// The unit the host's library cache gives for owner.name@link (no owner: the host's
// resolution picks the owners to try). The kernel resolves the name step by step through
// the host, locking and then pinning each object it gets and loading it through the host
// when it is not built; the lock and pin of the object found belong to the current call and
// hold it until the host ends the call's locks and pins, pins first.
pl_library_unit *cached_unit(psi_engine_context *ectx, const char *owner, const char *name, const char *link)
{
    kgl_name work{};
    kgl_request r{};
    pkmds(ectx, &r, name, &work, owner, link, nullptr, KGL_BY_NAME, 1);
    if (work.link_length)
        r.flags |= KGL_REQ_REM;
    // A unit made invalid since it was built is the host's to build again before it is used.
    r.flags |= KGL_REQ_RELOAD_INVALID;
    r.heaps = 1;
    kgl_lock *lock = nullptr;
    kgl_pin *pin = nullptr;
    kgl_handle *h = kgl_resolve_through_host(ectx->kctx, &r, nullptr, 0, 0, nullptr, &lock, &pin, nullptr);
    pl_library_unit *unit = pk_cache_unit(ectx, h);
    // A valid unit is compiled against through its tree: one the cache holds without it is
    // the host's to give, or to refuse with its error.
    const kg_service_vector *v = ectx->kctx->vector;
    if (unit && unit->object && unit->object->status == KGL_VALD && v->lc_tree_request && !pl_udp(ectx, unit)) {
        v->lc_tree_request(ectx->kctx, h);
        unit = pk_cache_unit(ectx, h);
    }
    return unit;
}

} // namespace

int32_t pkprv(psi_engine_context *ectx, pl_library_unit *unit, const uint8_t *columns, uint16_t access, uint32_t)
{
    if (!ectx->unit || !access)
        return PK_ACCESSIBLE;
    if (!unit)
        return PK_NOT_FOUND;
    if (unit->flags & PK_UNIT_INVALID)
        return PK_INVALID;
    if (unit->kind == 5)
        return PK_ACCESSIBLE;
    kgl_object *o = unit->object;
    // A unit the session compiled itself is its own; the privileges the host grants are
    // kept with the units it holds in its library cache.
    if (!o)
        return PK_ACCESSIBLE;
    if (!(o->flags & KGL_OBJ_EXS) || (o->flags & KGL_OBJ_NEX))
        return PK_NOT_FOUND;
    if (o->status == KGL_UNAU)
        return PK_NO_PRIVILEGE;
    if (o->status != KGL_VALD)
        return PK_INVALID;
    // The host answers 1 when the database refuses the access for lack of privilege; another
    // failure of the statement it checks with is no refusal: the database answers the unit's
    // own statement when it runs.
    if (o->handle && kglchk(ectx->kctx, nullptr, o->handle, 0, columns, access) == 1)
        return PK_NO_PRIVILEGE;
    return PK_ACCESSIBLE;
}

void pkmds(psi_engine_context *, kgl_request *out, const char *name, kgl_name *work, const char *owner,
           const char *link, const kgl_request *model, uint8_t kind, uint8_t name_space)
{
    std::memset(work, 0, sizeof *work);
    const size_t owner_length = owner ? std::strlen(owner) : 0, link_length = link ? std::strlen(link) : 0;
    work->name = name;
    work->name_length = name ? static_cast<uint32_t>(std::strlen(name)) : 0;
    // The name record keeps an owner's and a link's length in a byte: longer ones name nothing.
    work->owner = owner_length <= 255 ? owner : nullptr;
    work->owner_length = owner_length <= 255 ? static_cast<uint8_t>(owner_length) : 0;
    work->link = link_length <= 255 ? link : nullptr;
    work->link_length = link_length <= 255 ? static_cast<uint8_t>(link_length) : 0;
    if (model)
        *out = *model;
    else
        std::memset(out, 0, sizeof *out);
    out->name = work;
    out->kind = kind;
    out->name_space = name_space;
    out->handle = nullptr;
}

uint32_t pk_convert_name(psi_engine_context *ectx, char *buffer, uint32_t size, uint32_t node)
{
    if (!buffer || !size)
        return 0;
    const char *text = node ? ptg_tx(ectx, &pl_diana, node, L_SYMREP) : nullptr;
    const ls_handle *language = ectx->language ? ectx->language
                                               : ectx->instance ? ectx->instance->default_language : nullptr;
    uint32_t n = 0;
    // Bytes above 127 belong to the session's character set and stand as they are.
    for (const char *p = text ? text : ""; *p && n + 1 < size; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        buffer[n++] = static_cast<char>(c >= 0x80 ? c : language ? ls_to_upper(c, language, ectx->language_env)
                                                                 : std::toupper(c));
    }
    buffer[n] = '\0';
    return n;
}

int32_t pkgsql(psi_engine_context *ectx, pl_library_unit *unit, uint32_t number, const char **text,
               uint32_t *length, uint8_t *allocated)
{
    *text = nullptr;
    *length = 0;
    *allocated = 0;
    const pl_part_ref *part = unit ? pkdlrf(ectx, unit, PK_SET_MPCODE, 5) : nullptr;
    const auto *p = part ? static_cast<const uint8_t *>(part->data) : nullptr;
    // Part 5 of the m-code set: the texts one after the other, each behind its 16-bit length,
    // numbered from 1.
    uint32_t at = 0;
    for (uint32_t n = 1; p && at + 2 <= part->size; ++n) {
        const uint32_t l = static_cast<uint32_t>(p[at] | p[at + 1] << 8);
        if (l > part->size - at - 2)
            break;
        if (n == number) {
            *text = reinterpret_cast<const char *>(p + at + 2);
            *length = l;
            return 1;
        }
        at += 2 + l;
    }
    return 0;
}

pl_library_unit *pk_resolve_name_parts(psi_engine_context *ectx, const pk_name_part *first, const pk_name_part *second,
                                       const pk_name_part *link, int32_t, int32_t, uint32_t, uint32_t,
                                       int32_t *parts_used, uint16_t access, uint8_t mode)
{
    if (parts_used)
        *parts_used = 0;
    // A remote unit is never one of the session's own.
    pl_library_unit *unit = nullptr;
    int32_t used = 0;
    if (!link && first && first->text) {
        if (!(mode && second))
            unit = loaded_unit(ectx, nullptr, first->text);
        if (unit)
            used = 1;
        if (!unit && second && second->text && (unit = loaded_unit(ectx, first->text, second->text)))
            used = 2;
    }
    // What the session does not hold itself, the host's library cache may: units the host
    // stored, its built-in units and other owners' objects, and names over a database link.
    if (!unit && first && first->text && host_resolves(ectx)) {
        const char *remote = link && link->text && *link->text ? link->text : nullptr;
        if (!(mode && second) && (unit = cached_unit(ectx, nullptr, first->text, remote)))
            used = 1;
        if (!unit && second && second->text && (unit = cached_unit(ectx, first->text, second->text, remote)))
            used = 2;
    }
    std::string dotted = first && first->text ? first->text : "";
    if (second && second->text)
        dotted += std::string(".") + second->text;
    if (link && link->text)
        dotted += std::string("@") + link->text;
    const pk_name_part *at = first ? first : second;
    int32_t message = 201;
    if (unit) {
        switch (pkprv(ectx, unit, nullptr, access, 0)) {
        case PK_ACCESSIBLE:
            if (parts_used)
                *parts_used = used;
            return unit;
        case PK_NO_PRIVILEGE:
            message = 904;
            break;
        case PK_INVALID:
            message = 905;
            break;
        default:
            break;
        }
        // The part that named the unit is the one that failed.
        if (used == 2 && second)
            at = second;
    }
    pcmmsg(ectx, message, 3, at ? at->line : 0, at ? at->column : 0, 0, dotted.c_str(), "", "", "");
    return nullptr;
}

} // extern "C"
