// The invocation context and the run interface: a host creates a context for an entry point
// of a unit whose m-code passed the check, runs and continues it, aborts and destroys it. The
// pei operations run their work inside a kernel error frame so that no kernel error reaches
// the host; the per operations do the work.
#include "mcode.h"
#include "internal_errors.h"

#include "kernel_services.h"
#include "instantiation.h"
#include "diana.h"

#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

enum { NULL_GUARD = 16, STACK_BYTES = 256 * 1024, ELEMENT_BYTES = 1024 * 1024, DISPLAY_WORDS = 256 };

uint32_t word_at(const void *p)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

void put_word(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

uint32_t align4(uint32_t n) { return (n + 3) & ~3u; }

// The package variables' count and sizes in a code descriptor of the current version.
uint32_t package_variables(const pl_part_ref *desc, uint32_t k = 0xffffffff)
{
    const uint8_t *d = desc && desc->size ? static_cast<const uint8_t *>(desc->data) : nullptr;
    if (!d || desc->size < PMC_DESCRIPTOR_HEADER || word_at(d) != PMC_DESCRIPTOR_VERSION)
        return 0;
    if (k == 0xffffffff)
        return static_cast<uint32_t>(d[28] | d[29] << 8);
    return static_cast<uint32_t>(d[30 + 2 * k] | d[31 + 2 * k] << 8);
}

bool has_code(psi_engine_context *ectx, pl_library_unit *unit)
{
    const pl_part_ref *code = unit ? pmc_part(ectx, unit, PMC_PART_CODE) : nullptr;
    return code && code->size;
}

// The body of a package specification among the session's units, or null.
pl_library_unit *body_of(psi_engine_context *ectx, pl_library_unit *spec)
{
    const psi_session_record *s = ectx->session;
    for (uint32_t i = 0; s && i < s->unit_count; ++i)
        if (s->units[i] && s->units[i] != spec && s->units[i]->specification == spec)
            return s->units[i];
    return nullptr;
}

// The units a run of `unit` may instantiate: the unit itself, then, through the dependencies
// of each unit taken, each package body with code (after it its specification when that
// holds package variables). All are laid out when the memory is made, so that the memory
// never moves under a running instruction; INSTB and INSTS only bind and initialise them.
std::vector<pl_library_unit *> units_of_run(psi_engine_context *ectx, pl_library_unit *unit)
{
    std::vector<pl_library_unit *> units{unit};
    auto take = [&](pl_library_unit *u) {
        if (u && has_code(ectx, u) && std::find(units.begin(), units.end(), u) == units.end())
            units.push_back(u);
    };
    for (size_t i = 0; i < units.size(); ++i)
        for (uint16_t k = 0; k < units[i]->dependency_count; ++k) {
            pl_library_unit *d = units[i]->dependencies[k];
            // A stored procedure or function is its own instantiation, which INSTB binds.
            if (d && (d->kind == 7 || d->kind == 8))
                take(d);
            if (!d || d->kind != 9)
                continue;
            take(body_of(ectx, d));
            if (package_variables(pmc_part(ectx, d, PMC_PART_DESCRIPTOR)))
                take(d);
        }
    return units;
}

// ---- Package state kept for the session: a list on the session heap of each package
// instantiation's variable cells, by unit and by the code part it ran.
// A cursor of the package's left open: its kernel cursor number (the host's key for the
// cursor it holds open), its record's place among the variables, and its statement: where it
// lay in the unit that opened the cursor, and a copy of its descriptor, header and text for a
// run that does not hold that unit.
struct kept_cursor {
    kept_cursor *next;
    uint32_t number;
    uint32_t kernel_number;      // its number in the package's instantiation object, 0 for none
    uint32_t record;             // from the package's first variable
    const pl_library_unit *opener;
    const void *opener_code;
    uint32_t descriptor, header; // from the opener's code descriptor
    uint32_t text_length;
    uint8_t copy[1];             // descriptor (28 bytes), header (20), text
};
enum { CURSOR_DESCRIPTOR_BYTES = 28, CURSOR_HEADER_BYTES = 20 };

struct kept_state {
    kept_state *next;
    // Compared, never followed: a unit may go before the session does.
    pl_library_unit *unit, *specification;
    const void *code_source;
    uint32_t size;
    uint32_t variables;          // the address the cells lay at in the last run that held them
    kept_cursor *cursors;
    uint8_t initialised;         // the package's initialisation has run
    uint32_t generation;         // the session's state generation when a run last left it
    alignas(8) uint8_t bytes[1];
};

kept_state **kept_states(psi_engine_context *ectx)
{
    return ectx->session ? reinterpret_cast<kept_state **>(&ectx->session->package_states) : nullptr;
}

// ---- With a library cache in its host, the session keeps a package's state in the package's
// instantiation object (its body's in the body's): the state and its cursors are the object's
// memory, found by the unit's handle, gone with the object when the unit is replaced or the
// session ends. Without one, the states are a list on the session heap.
struct state_object {
    kgi_object object;
    psi_engine_context *ectx;    // whose host holds the state's cursors open; null once the session ends
    kept_state *state;
};

void close_at_host(psi_engine_context *ectx, uint32_t call, uint32_t number, pl_library_unit *unit);

// The object's kernel cursors close with the object itself; only one the kernel never held is
// closed here.
void state_cleanup(kg_context *, kgi_object *o)
{
    auto *s = reinterpret_cast<state_object *>(o);
    if (s->ectx && s->state)
        for (const kept_cursor *c = s->state->cursors; c; c = c->next)
            if (!c->kernel_number)
                close_at_host(s->ectx, 0, c->number, s->state->unit);
    s->state = nullptr;
}

// The kind's cursor routines: a new kernel cursor takes the lowest host number that neither the
// session's kernel cursors nor the running context's own cursors hold (1000 when there is none);
// a close closes the host's cursor, and a final one gives its number back.
int32_t state_cursor_open(kg_context *, kgi_object *o, uint32_t *value)
{
    psi_engine_context *ectx = reinterpret_cast<state_object *>(o)->ectx;
    psi_session_record *session = ectx ? ectx->session : nullptr;
    if (!session)
        return 1000;
    const auto *running = static_cast<const pei_context *>(ectx->invocation);
    const pmc_cursor_table *own = running ? running->cursors : nullptr;
    for (uint32_t n = 1; n <= PMC_CURSORS; ++n) {
        const uint32_t bit = 1u << (n - 1);
        if ((session->host_cursors & bit) || (own && own->entries[n - 1].open))
            continue;
        session->host_cursors |= bit;
        *value = n;
        return 0;
    }
    return 1000;
}

int32_t state_cursor_close(kg_context *, kgi_object *o, uint32_t value, int keep)
{
    psi_engine_context *ectx = reinterpret_cast<state_object *>(o)->ectx;
    if (!ectx || value < 1 || value > PMC_CURSORS)
        return 0;
    auto *ictx = static_cast<pei_context *>(ectx->invocation);
    close_at_host(ectx, ictx ? ictx->call_handle : 0, value, nullptr);
    if (ictx && ictx->cursors && ictx->cursors->entries[value - 1].object == o)
        ictx->cursors->entries[value - 1].open = ictx->cursors->entries[value - 1].held = 0;
    if (!keep && ectx->session)
        ectx->session->host_cursors &= ~(1u << (value - 1));
    return 0;
}

// Whether the host started a library cache and prepared the session's instantiation list.
bool kernel_keeps(kg_context *k)
{
    if (!k || !k->kgi_state || !k->kgl_latches || k->kgl_latch_count <= 0 || !k->vector ||
        !k->vector->kgi_session_list_field)
        return false;
    auto *session = static_cast<char *>(kgl_owner(k, KGL_OWNER_SESSION));
    return session && reinterpret_cast<kgi_session_list *>(session + k->vector->kgi_session_list_field)->head.next;
}

bool kernel_keeps(psi_engine_context *ectx) { return ectx->session && kernel_keeps(ectx->kctx); }

uint8_t state_kind(kg_context *k)
{
    return static_cast<uint8_t>(kgireg(k, "QUARRO package state", sizeof(state_object), state_cleanup, 0,
                                       state_cursor_open, state_cursor_close));
}

template <class Visit>
state_object *scan_states(psi_engine_context *ectx, Visit visit)
{
    auto routine = [](void *user, kgi_object *o) {
        return (*static_cast<Visit *>(user))(reinterpret_cast<state_object *>(o)) ? 1 : 0;
    };
    return reinterpret_cast<state_object *>(kgiscn(ectx->kctx, state_kind(ectx->kctx), 1, routine, &visit));
}

// The kernel's instantiation that `get` asks for and, with `body` (the flags of kgiinb plus 1),
// that of its body: null when the kernel refuses either, or when the body is asked for and
// there is none (status 9). A refusal the run raises 6508 for leaves what the kernel recorded
// or signalled of it under that error, to say why; a missing body is no error of the run's.
template <class Get>
kgi_object *instantiate_with(psi_engine_context *ectx, int body, int *status, Get get)
{
    kg_context *k = ectx->kctx;
    *status = 1;
    kgi_object *o = nullptr;
    const uint8_t kind = state_kind(k);
    if (kge_protected(
            k,
            [&] {
                o = get(k, kind);
                if (o && body)
                    o = kgiinb(k, kind, static_cast<uint32_t>(body - 1), o, status);
            },
            [](int) {}) != 0) {
        *status = 1;
        return nullptr;
    }
    if (!o && *status == KGI_NOT_EXIST)
        kgeces(k);
    return o;
}

// A package or stored subprogram by name (kgiinl).
kgi_object *instantiate_named(psi_engine_context *ectx, const pl_library_unit *named, int body, int *status)
{
    *status = 1;
    if (!named || !named->name)
        return nullptr;
    kgl_name n{};
    n.name = named->name;
    n.name_length = static_cast<uint32_t>(std::strlen(named->name));
    n.owner = named->owner ? named->owner : "";
    n.owner_length = static_cast<uint8_t>(std::strlen(n.owner));
    return instantiate_with(ectx, body, status, [&](kg_context *k, uint8_t kind) {
        kgi_object *o = kgiinl(k, kind, 0, &n);
        *status = 0;
        return o;
    });
}

// Whether a kernel object's unit records the dependencies its code numbers, up to `number`.
bool records_dependencies(const kgi_object *o, uint16_t number)
{
    const kgl_object *lo = o && o->handle ? o->handle->object : nullptr;
    const auto *tables = lo ? static_cast<const kgl_tables *>(lo->tables) : nullptr;
    return tables && number < tables->table[KGL_TAB_DEPENDENCIES].count;
}

// Dependency `number` of the parent's unit (kgiind).
kgi_object *instantiate_dependency(psi_engine_context *ectx, kgi_object *parent, uint16_t number, int body,
                                   int *status)
{
    return instantiate_with(ectx, body, status, [&](kg_context *k, uint8_t kind) {
        return kgiind(k, kind, 0, parent, number, status);
    });
}

// Where a state and its cursors are allocated: the object's memory, or the session heap.
void *state_alloc(psi_engine_context *ectx, state_object *home, uint32_t bytes, const char *tag)
{
    if (home)
        return kgimal(ectx->kctx, &home->object, bytes, 1);
    return kghalf(ectx->kctx, ectx->session_heap, bytes, 1, nullptr, tag);
}

void state_free(psi_engine_context *ectx, state_object *home, void *p, const char *tag)
{
    if (home)
        kgimfr(ectx->kctx, 0, p);
    else
        kghfrf(ectx->kctx, ectx->session_heap, p, tag);
}

// Calls visit on every state the session keeps.
template <class Visit>
void each_state(psi_engine_context *ectx, Visit visit)
{
    if (kernel_keeps(ectx))
        scan_states(ectx, [&](state_object *s) {
            if (s->state)
                visit(s->state);
            return false;
        });
    kept_state **list = kept_states(ectx);
    for (kept_state *k = list ? *list : nullptr; k; k = k->next)
        visit(k);
}

// A unit without package variables writes no second version word: it has none to keep.
bool cells_only(psi_engine_context *ectx, pl_library_unit *unit)
{
    const pl_part_ref *version = pmc_part(ectx, unit, PMC_PART_VERSION);
    if (version && version->size >= 8)
        return word_at(static_cast<const uint8_t *>(version->data) + 4) & PMC_STATE_CELLS;
    return version && package_variables(pmc_part(ectx, unit, PMC_PART_DESCRIPTOR)) == 0;
}

kept_state *kept_for(psi_engine_context *ectx, const pmc_instantiation &n)
{
    kept_state *found = nullptr;
    each_state(ectx, [&](kept_state *k) {
        if (!found && k->unit == n.unit && k->code_source == n.code_source && k->size == n.variables_size)
            found = k;
    });
    return found;
}

void close_at_host(psi_engine_context *ectx, uint32_t call, uint32_t number, pl_library_unit *unit)
{
    psi_host_callback *slots = ectx->process ? ectx->process->callbacks : nullptr;
    if (slots && slots[29])
        slots[29](ectx, ectx->host_handle, call, number, unit, nullptr);
}

void free_cursors(kg_context *kctx, kg_heap *heap, kept_cursor *c)
{
    while (c) {
        kept_cursor *next = c->next;
        kghfrf(kctx, heap, c, "package cursor");
        c = next;
    }
}

// A package state forgotten closes the cursors it kept open at the host.
void forget(psi_engine_context *ectx, kept_state **at)
{
    kept_state *k = *at;
    *at = k->next;
    for (const kept_cursor *c = k->cursors; c; c = c->next)
        close_at_host(ectx, 0, c->number, k->unit);
    free_cursors(ectx->kctx, ectx->session_heap, k->cursors);
    kghfrf(ectx->kctx, ectx->session_heap, k, "package state");
}

// The variable numbers of a unit's cursor records and pointers, as its version part lists them.
std::vector<uint32_t> cursor_parts(psi_engine_context *ectx, pl_library_unit *unit)
{
    std::vector<uint32_t> parts;
    const pl_part_ref *version = pmc_part(ectx, unit, PMC_PART_VERSION);
    const auto *v = version ? static_cast<const uint8_t *>(version->data) : nullptr;
    const uint32_t packages = package_variables(pmc_part(ectx, unit, PMC_PART_DESCRIPTOR));
    if (!v || version->size < 12 || !(word_at(v + 4) & PMC_STATE_CURSORS))
        return parts;
    const uint32_t count = word_at(v + 8);
    for (uint32_t j = 0; j < count && 12 + 4ull * (j + 1) <= version->size; ++j)
        if (word_at(v + 12 + 4 * j) < packages)
            parts.push_back(word_at(v + 12 + 4 * j));
    return parts;
}

// Where variable k of a unit lies from its first package variable, and its size, or false
// when the unit has no such variable.
bool variable_offset(psi_engine_context *ectx, pl_library_unit *unit, uint32_t k, uint32_t *offset, uint32_t *size)
{
    const pl_part_ref *desc = pmc_part(ectx, unit, PMC_PART_DESCRIPTOR);
    if (k >= package_variables(desc))
        return false;
    uint32_t at = 0;
    for (uint32_t j = 0; j < k; ++j)
        at += align4(package_variables(desc, j));
    *offset = at;
    *size = align4(package_variables(desc, k));
    return true;
}

// The instantiation whose code descriptor holds address a, or 0.
uint32_t descriptor_holder(const pmc_memory &m, uint32_t a)
{
    for (uint32_t i = 0; i < m.instantiation_count; ++i)
        if (a >= m.instantiations[i].descriptor && a < m.instantiations[i].starts)
            return i + 1;
    return 0;
}

// The cursors of instantiation n (whose cells are `cells`) its run leaves open, each held
// open at the host from now on for the session; the kept state's earlier cursors no record
// holds any longer are closed.
kept_cursor *hold_cursors(pei_context *ictx, const pmc_instantiation &n, const uint8_t *cells, kept_cursor *earlier,
                          state_object *home)
{
    psi_engine_context *ectx = ictx->ectx;
    const pmc_memory &m = ictx->memory;
    pmc_cursor_table *table = ictx->cursors;
    kept_cursor *list = nullptr;
    for (const uint32_t k : cursor_parts(ectx, n.unit)) {
        uint32_t at = 0, size = 0;
        if (!table || !variable_offset(ectx, n.unit, k, &at, &size) || size != PMC_CURSOR_RECORD ||
            uint64_t{at} + size > n.variables_size)
            continue;
        const uint8_t *record = cells + at;
        const uint32_t q = word_at(record + PMC_CURSOR_INSTANTIATION), header = word_at(record + PMC_CURSOR_HEADER);
        const uint32_t number = word_at(record + PMC_CURSOR_NUMBER);
        uint16_t flags;
        std::memcpy(&flags, record + PMC_CURSOR_FLAGS, 2);
        if (!q || (flags & 0x40) || number < 1 || number > PMC_CURSORS || !table->entries[number - 1].open ||
            table->entries[number - 1].frame)
            continue;
        const uint32_t holder = descriptor_holder(m, q);
        if (!holder) {
            // Re-pointed at a copy when this run began: the session keeps what it kept.
            for (const kept_cursor *e = earlier; e; e = e->next)
                if (e->number == number && e->record == at) {
                    const uint32_t bytes = static_cast<uint32_t>(sizeof(kept_cursor) + CURSOR_DESCRIPTOR_BYTES +
                                                                 CURSOR_HEADER_BYTES + e->text_length);
                    auto *c = static_cast<kept_cursor *>(state_alloc(ectx, home, bytes, "package cursor"));
                    std::memcpy(c, e, bytes);
                    c->next = list;
                    list = c;
                    table->entries[number - 1].held = 1;
                }
            continue;
        }
        if (descriptor_holder(m, header) != holder || uint64_t{q} + CURSOR_DESCRIPTOR_BYTES > m.size ||
            uint64_t{header} + CURSOR_HEADER_BYTES > m.size)
            continue;
        const pmc_instantiation &o = m.instantiations[holder - 1];
        const uint32_t text_length = word_at(m.bytes + header + 12);
        const uint64_t text_at = uint64_t{o.descriptor} + word_at(m.bytes + header + 16);
        if (text_at + text_length > o.starts)
            continue;
        auto *c = static_cast<kept_cursor *>(state_alloc(
            ectx, home,
            static_cast<uint32_t>(sizeof(kept_cursor) + CURSOR_DESCRIPTOR_BYTES + CURSOR_HEADER_BYTES + text_length),
            "package cursor"));
        c->number = number;
        c->kernel_number = table->entries[number - 1].object ? table->entries[number - 1].kernel_number : 0;
        c->record = at;
        c->opener = o.unit;
        c->opener_code = o.code_source;
        c->descriptor = q - o.descriptor;
        c->header = header - o.descriptor;
        c->text_length = text_length;
        std::memcpy(c->copy, m.bytes + q, CURSOR_DESCRIPTOR_BYTES);
        std::memcpy(c->copy + CURSOR_DESCRIPTOR_BYTES, m.bytes + header, CURSOR_HEADER_BYTES);
        std::memcpy(c->copy + CURSOR_DESCRIPTOR_BYTES + CURSOR_HEADER_BYTES, m.bytes + text_at, text_length);
        c->next = list;
        list = c;
        table->entries[number - 1].held = 1;
    }
    for (const kept_cursor *e = earlier; e; e = e->next) {
        bool again = false;
        for (const kept_cursor *c = list; c; c = c->next)
            again = again || c->number == e->number;
        if (!again && table && table->entries[e->number - 1].open && table->entries[e->number - 1].held) {
            table->entries[e->number - 1].open = table->entries[e->number - 1].held = 0;
            if (e->kernel_number && home)
                pmc_kernel_close(ictx, &home->object, e->kernel_number, 0);
            else
                close_at_host(ectx, ictx->call_handle, e->number, n.unit);
        }
    }
    return list;
}

// Points each entry of instantiation n's package-variable table at its cell from `base`.
void point_variables(pei_context *ictx, const pmc_instantiation &n, uint32_t base)
{
    psi_engine_context *ectx = ictx->ectx;
    const pl_part_ref *desc = pmc_part(ectx, n.unit, PMC_PART_DESCRIPTOR);
    const uint32_t packages = package_variables(desc);
    uint8_t *table = ictx->memory.bytes + n.variables - 4 * packages;
    for (uint32_t k = 0, at = base; k < packages; ++k) {
        put_word(table + 4 * k, at);
        at += align4(package_variables(desc, k));
    }
}

void take_cursors(pei_context *ictx, const pmc_instantiation &n, const kept_state *k, uint8_t *cells, uint32_t base);

void free_kept(psi_engine_context *ectx, state_object *home)
{
    kept_state *k = home->state;
    if (!k)
        return;
    state_cleanup(ectx->kctx, &home->object);
    for (kept_cursor *c = k->cursors; c;) {
        kept_cursor *next = c->next;
        state_free(ectx, home, c, "package cursor");
        c = next;
    }
    state_free(ectx, home, k, "package state");
}

// Whether an instantiation's variables pass the window of state addresses one instantiation
// has: such a state stays in the kernel object between runs, and each run works on a copy of it
// in its own memory.
bool copied_state(const pmc_instantiation &n) { return n.variables_size >= 1u << PMC_STATE_SHIFT; }

// From now until the run ends, instantiation i reads and writes its package variables in the
// state its kernel object holds (in place, or in the run's copy of a state too large for its
// window): the one kept from an earlier run when `reuse` and it is this code's, else a new one.
// The object is in use meanwhile, so that the kernel does not delete it.
void map_state(pei_context *ictx, uint32_t i, state_object *home, bool reuse)
{
    psi_engine_context *ectx = ictx->ectx;
    pmc_instantiation &n = ictx->memory.instantiations[i];
    const bool copied = copied_state(n);
    const uint32_t base = copied ? n.variables : pmc_state_address(i);
    uint8_t *cells = ictx->memory.bytes + n.variables;
    if (n.state_home)
        return;
    kept_state *k = home->state;
    const bool same = k && k->unit == n.unit && k->code_source == n.code_source && k->size == n.variables_size;
    if (!same || !reuse) {
        if (k) {
            for (const kept_cursor *c = k->cursors; c; c = c->next) {
                if (ictx->cursors)
                    ictx->cursors->entries[c->number - 1].open = ictx->cursors->entries[c->number - 1].held = 0;
                if (c->kernel_number)
                    pmc_kernel_close(ictx, &home->object, c->kernel_number, 0);
            }
            free_kept(ectx, home);
            home->state = nullptr;
        }
        k = static_cast<kept_state *>(
            state_alloc(ectx, home, static_cast<uint32_t>(sizeof(kept_state) + n.variables_size), "package state"));
        k->unit = n.unit;
        k->specification = n.unit->specification;
        k->code_source = n.code_source;
        k->size = n.variables_size;
        k->variables = base;
        std::memcpy(k->bytes, cells, n.variables_size);
        home->state = k;
    } else {
        if (copied)
            std::memcpy(cells, k->bytes, n.variables_size);
        take_cursors(ictx, n, k, copied ? cells : k->bytes, base);
        k->variables = base;
    }
    // A run of the session that holds the state now (one waiting on a call the session serves)
    // bound the package, and binding initialises it.
    const bool held = home->object.level > 0;
    home->ectx = ectx;
    ++home->object.level;
    n.kernel_object = &home->object;
    n.state_cells = copied ? nullptr : k->bytes;
    n.state_home = home;
    n.initialised = k->initialised || (held && same && reuse);
    if (!copied)
        point_variables(ictx, n, base);
}

// The run's end for the states it held: each keeps its cells (a copied one takes them back from
// the run's memory), whether its package was initialised and the cursors its run left open; the
// objects are no longer in use, and the variables' table points into the memory again.
void unmap_states(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    pmc_memory &m = ictx->memory;
    for (uint32_t i = 0; i < m.instantiation_count; ++i) {
        pmc_instantiation &n = m.instantiations[i];
        auto *home = static_cast<state_object *>(n.state_home);
        if (!home)
            continue;
        kept_state *k = home->state;
        const bool copied = copied_state(n) && k && k->size == n.variables_size;
        if (copied)
            std::memcpy(k->bytes, m.bytes + n.variables, n.variables_size);
        if (k && (copied || k->bytes == n.state_cells)) {
            k->initialised = n.initialised;
            if (ectx->session)
                k->generation = ++ectx->session->state_generation;
            kept_cursor *earlier = k->cursors;
            k->cursors = hold_cursors(ictx, n, k->bytes, earlier, home);
            while (earlier) {
                kept_cursor *next = earlier->next;
                state_free(ectx, home, earlier, "package cursor");
                earlier = next;
            }
        }
        --home->object.level;
        n.state_home = nullptr;
        n.state_cells = nullptr;
        n.initialised = 0;
        point_variables(ictx, n, n.variables);
    }
}

// Without a library cache, each package the run initialised, whose variables are whole cells,
// leaves a copy of them to the session (a body without variables of its own leaves that it was
// initialised; a package instantiated but never initialised in this run leaves what it had).
// With one, the states were the run's own cells: the run lets them go.
void keep_package_states(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    const pmc_memory &m = ictx->memory;
    kept_state **list = kept_states(ectx);
    if (!list || !m.bytes || !ectx->session_heap)
        return;
    if (kernel_keeps(ectx)) {
        unmap_states(ictx);
        return;
    }
    for (uint32_t i = 1; i < m.instantiation_count; ++i) {
        const pmc_instantiation &n = m.instantiations[i];
        if (!n.initialised || !n.code_source || !cells_only(ectx, n.unit) ||
            uint64_t{n.variables} + n.variables_size > m.size)
            continue;
        kept_cursor *earlier = nullptr;
        for (kept_state **at = list; *at; at = &(*at)->next)
            if ((*at)->unit == n.unit) {
                earlier = (*at)->cursors;
                (*at)->cursors = nullptr;
                forget(ectx, at);
                break;
            }
        kept_cursor *cursors = hold_cursors(ictx, n, m.bytes + n.variables, earlier, nullptr);
        free_cursors(ectx->kctx, ectx->session_heap, earlier);
        auto *k = static_cast<kept_state *>(
            state_alloc(ectx, nullptr, static_cast<uint32_t>(sizeof(kept_state) + n.variables_size), "package state"));
        k->unit = n.unit;
        k->specification = n.unit->specification;
        k->code_source = n.code_source;
        k->size = n.variables_size;
        k->variables = n.variables;
        k->cursors = cursors;
        k->initialised = 1;
        std::memcpy(k->bytes, m.bytes + n.variables, n.variables_size);
        k->next = *list;
        *list = k;
    }
}

// A kept cursor record is this run's again, re-pointed at its statement: in the unit that
// opened it when this run holds that unit's code, else in a copy in the run's own blocks,
// whose header counts its text's place from itself. Another cursor's record and pointer start
// as in a new memory, closed, as the package's initialisation leaves them; a pointer to a kept
// record follows it to its new place.
void take_cursors(pei_context *ictx, const pmc_instantiation &n, const kept_state *k, uint8_t *cells, uint32_t base)
{
    psi_engine_context *ectx = ictx->ectx;
    pmc_memory &m = ictx->memory;
    const auto kept_at = [&](uint32_t offset) -> const kept_cursor * {
        for (const kept_cursor *c = k->cursors; c; c = c->next)
            if (c->record == offset)
                return c;
        return nullptr;
    };
    for (const uint32_t part : cursor_parts(ectx, n.unit)) {
        uint32_t at = 0, size = 0;
        if (!variable_offset(ectx, n.unit, part, &at, &size) || uint64_t{at} + size > n.variables_size)
            continue;
        uint8_t *p = cells + at;
        if (size == PMC_CURSOR_RECORD) {
            const kept_cursor *c = kept_at(at);
            uint32_t q = 0, header = 0;
            if (c) {
                for (uint32_t j = 0; j < m.instantiation_count && !q; ++j)
                    if (m.instantiations[j].unit == c->opener && m.instantiations[j].code_source == c->opener_code) {
                        q = m.instantiations[j].descriptor + c->descriptor;
                        header = m.instantiations[j].descriptor + c->header;
                    }
                if (!q && (q = pmc_block_take(ictx, CURSOR_DESCRIPTOR_BYTES + CURSOR_HEADER_BYTES + c->text_length))) {
                    header = q + CURSOR_DESCRIPTOR_BYTES;
                    std::memcpy(m.bytes + q, c->copy, CURSOR_DESCRIPTOR_BYTES + CURSOR_HEADER_BYTES + c->text_length);
                    put_word(m.bytes + header + 16, CURSOR_HEADER_BYTES);
                }
            }
            if (!q) {
                std::memset(p, 0, size);
                continue;
            }
            put_word(p + PMC_CURSOR_INSTANTIATION, q);
            put_word(p + PMC_CURSOR_HEADER, header);
            ictx->cursors->entries[c->number - 1].held = 0;
            continue;
        }
        const uint32_t to = word_at(p);
        const bool follows = to >= k->variables && to - k->variables < k->size && kept_at(to - k->variables);
        std::memset(p, 0, size);
        if (follows)
            put_word(p, to - k->variables + base);
    }
}

// A new run's packages take back what the session kept of them: with a library cache, the
// cells each package's kernel object holds, read and written in place; without one, a copy.
void take_package_states(pei_context *ictx)
{
    psi_engine_context *ectx = ictx->ectx;
    pmc_memory &m = ictx->memory;
    ictx->states_seen = ectx->session ? ectx->session->state_generation : 0;
    // Every cursor the session holds open keeps its number from this run's own cursors, and
    // one the kernel holds its object and its number there.
    const auto hold = [&](const kept_state *k, kgi_object *object) {
        for (const kept_cursor *c = k->cursors; c; c = c->next) {
            if (!ictx->cursors)
                ictx->cursors = static_cast<pmc_cursor_table *>(kghalf(ectx->kctx, ectx->session_heap,
                                                                       sizeof(pmc_cursor_table), 1, nullptr,
                                                                       "m-code cursors"));
            auto &e = ictx->cursors->entries[c->number - 1];
            e.open = e.held = 1;
            e.object = c->kernel_number ? object : nullptr;
            e.kernel_number = c->kernel_number;
        }
    };
    if (kernel_keeps(ectx))
        scan_states(ectx, [&](state_object *o) {
            if (o->state)
                hold(o->state, &o->object);
            return false;
        });
    kept_state **list = kept_states(ectx);
    for (kept_state *k = list ? *list : nullptr; k; k = k->next)
        hold(k, nullptr);
    const bool in_place = kernel_keeps(ectx);
    std::vector<kept_state *> kept(m.instantiation_count);
    std::vector<state_object *> homes(m.instantiation_count);
    for (uint32_t i = 1; i < m.instantiation_count; ++i) {
        const pmc_instantiation &n = m.instantiations[i];
        if (!in_place) {
            kept[i] = kept_for(ectx, n);
            continue;
        }
        if (!n.code_source || !cells_only(ectx, n.unit))
            continue;
        homes[i] = scan_states(ectx, [&](state_object *o) {
            const kept_state *k = o->state;
            return k && k->unit == n.unit && k->code_source == n.code_source && k->size == n.variables_size;
        });
        kept[i] = homes[i] ? homes[i]->state : nullptr;
    }
    // A specification is taken back alone when the session never bound its body: the body's
    // initialisation runs at its first binding. A body without its specification's state is
    // initialised again with it.
    for (uint32_t i = 1; i < m.instantiation_count; ++i) {
        const uint32_t spec = m.instantiations[i].specification;
        if (spec > 1 && spec <= m.instantiation_count && kept[i] && !kept[spec - 1])
            kept[i] = nullptr;
    }
    for (uint32_t i = 1; i < m.instantiation_count; ++i) {
        if (!kept[i])
            continue;
        pmc_instantiation &n = m.instantiations[i];
        if (in_place) {
            map_state(ictx, i, homes[i], true);
            continue;
        }
        std::memcpy(m.bytes + n.variables, kept[i]->bytes, kept[i]->size);
        take_cursors(ictx, n, kept[i], m.bytes + n.variables, n.variables);
        n.initialised = 1;
    }
}

// Lays the units' code and descriptors into a new machine memory with its two stacks: first,
// read-only, each unit's page table, code, descriptor and instruction starts; then, writable,
// each unit's dependency tables, display and package variables; then the stacks.
void build_memory(pei_context *ictx, pl_library_unit *unit)
{
    psi_engine_context *ectx = ictx->ectx;
    const std::vector<pl_library_unit *> units = units_of_run(ectx, unit);
    pmc_memory &m = ictx->memory;
    uint64_t at = NULL_GUARD;
    struct placed {
        uint64_t code_at;
        const pl_part_ref *code, *desc;
    };
    std::vector<placed> where(units.size());
    // A unit left out would be a call that finds nothing to run.
    if (units.size() > PMC_INSTANTIATIONS)
        pppjmp(ectx, INTERNAL_RUNTIME_TOO_LARGE, 0, 0);
    m.instantiation_count = static_cast<uint32_t>(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        pmc_instantiation &n = m.instantiations[i];
        n = {};
        n.unit = units[i];
        const pl_part_ref *code = pmc_part(ectx, units[i], PMC_PART_CODE);
        const pl_part_ref *desc = pmc_part(ectx, units[i], PMC_PART_DESCRIPTOR);
        const uint32_t code_size = code ? code->size : 0;
        where[i] = {0, code, desc};
        n.page_table = static_cast<uint32_t>(at);
        n.page_count = (code_size + PMC_PAGE_SIZE - 1) / PMC_PAGE_SIZE;
        at += 24ull * n.page_count;
        where[i].code_at = at;
        at = align4(static_cast<uint32_t>(at + code_size));
        n.descriptor = static_cast<uint32_t>(at);
        at = align4(static_cast<uint32_t>(at + (desc ? desc->size : 0)));
        n.starts = static_cast<uint32_t>(at);
        at = align4(static_cast<uint32_t>(at + code_size));
        if (at > 0x7fffffff)
            pppjmp(ectx, INTERNAL_RUNTIME_TOO_LARGE, 0, 0);
    }
    m.writable = static_cast<uint32_t>(at);
    // Each unit's DL0 and DL1 tables, the display (the word before it is level -1's), then its
    // package variables' address table, which DL0's word 0 names, and each variable on a
    // 4-byte boundary with the size the code descriptor gives it (the check made sure the
    // sizes lie inside the descriptor).
    std::vector<uint64_t> variables_at(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        pmc_instantiation &n = m.instantiations[i];
        n.dl0 = static_cast<uint32_t>(at);
        n.dl1 = static_cast<uint32_t>(at) + 4 * PMC_DEPENDENCY_WORDS;
        at += 8ull * PMC_DEPENDENCY_WORDS;
        n.dpf = static_cast<uint32_t>(at) + 4;
        at += 4ull * (DISPLAY_WORDS + 1);
        variables_at[i] = at;
        const uint32_t packages = package_variables(where[i].desc);
        at += 4ull * packages;
        for (uint32_t k = 0; k < packages; ++k)
            at += align4(package_variables(where[i].desc, k));
        if (at > 0x7fffffff)
            pppjmp(ectx, INTERNAL_RUNTIME_TOO_LARGE, 0, 0);
    }
    m.segments = m.segments_top = static_cast<uint32_t>(at);
    m.segments_end = static_cast<uint32_t>(at + 2 * STACK_BYTES);
    m.segment_count = 0;
    at += 2 * STACK_BYTES;
    m.elements = m.elements_top = static_cast<uint32_t>(at);
    m.elements_end = static_cast<uint32_t>(at + ELEMENT_BYTES);
    at += ELEMENT_BYTES;
    if (at > 0x7fffffff)
        pppjmp(ectx, INTERNAL_RUNTIME_TOO_LARGE, 0, 0);
    m.size = static_cast<uint32_t>(at);
    // The memory of a run whose unit the kernel instantiated is that instantiation's, and goes with it.
    m.bytes = static_cast<uint8_t *>(ictx->instantiation
                                         ? kgimal(ectx->kctx, ictx->instantiation, m.size, 1)
                                         : kghalf(ectx->kctx, ectx->session_heap, m.size, 1, nullptr, "m-code memory"));
    for (size_t i = 0; i < units.size(); ++i) {
        pmc_instantiation &n = m.instantiations[i];
        const uint32_t code_size = where[i].code ? where[i].code->size : 0;
        if (code_size)
            std::memcpy(m.bytes + where[i].code_at, where[i].code->data, code_size);
        n.code_source = code_size ? where[i].code->data : nullptr;
        if (where[i].desc && where[i].desc->size)
            std::memcpy(m.bytes + n.descriptor, where[i].desc->data, where[i].desc->size);
        if (i > 0 && pmc_check(ectx, units[i], nullptr) != 0)
            pppjmp(ectx, INTERNAL_RUNTIME_MCODE_CHECK, 0, 0);
        pmc_check(ectx, units[i], m.bytes + n.starts);
        for (uint32_t p = 0; p < n.page_count; ++p) {
            uint8_t *entry = m.bytes + n.page_table + 24 * p;
            const uint32_t first = p * PMC_PAGE_SIZE;
            put_word(entry, static_cast<uint32_t>(where[i].code_at) + first);
            put_word(entry + 8, first);
            put_word(entry + 12, code_size - first < uint32_t{PMC_PAGE_SIZE} ? code_size - first : uint32_t{PMC_PAGE_SIZE});
        }
        const uint32_t packages = package_variables(where[i].desc);
        const uint64_t table_at = variables_at[i];
        uint64_t variable = table_at + 4ull * packages;
        n.variables = static_cast<uint32_t>(variable);
        put_word(m.bytes + n.dl0, static_cast<uint32_t>(table_at));
        put_word(m.bytes + n.dl1, static_cast<uint32_t>(i + 1));
        for (uint32_t k = 0; k < packages; ++k) {
            put_word(m.bytes + table_at + 4 * k, static_cast<uint32_t>(variable));
            variable += align4(package_variables(where[i].desc, k));
        }
        n.variables_size = static_cast<uint32_t>(variable - n.variables);
        // The running unit's package body has no initialisation of its own to run.
        n.initialised = i == 0;
    }
    // A body's specification link: the specification's instantiation when it has one.
    for (size_t i = 0; i < units.size(); ++i)
        for (size_t j = 0; j < units.size(); ++j)
            if (units[i]->specification && units[j] == units[i]->specification)
                m.instantiations[i].specification = static_cast<uint32_t>(j + 1);
    take_package_states(ictx);
    m.frame_stack = pfrsin(ictx, nullptr);
    m.temp_stack = pfrsin(ictx, nullptr);
    uint32_t *r = ictx->registers;
    std::memset(r, 0, sizeof ictx->registers);
    pmc_switch_instantiation(ictx, 1);
    r[PMC_DPF] = m.dpf;
    r[PMC_DL0] = m.dl0;
    r[PMC_DL1] = m.dl1;
    r[PMC_DS] = m.descriptor;
    r[PMC_SP] = m.frame_stack;
    r[PMC_TP] = m.temp_stack;
}

// Points the registers at an entry: entry 0 is entry 1. An entry whose code offset is 0 is
// left as it is, like a call of an entry that does not exist.
void set_up_entry(pei_context *ictx, pl_library_unit *unit, uint16_t entry)
{
    psi_engine_context *ectx = ictx->ectx;
    if (entry == 0)
        entry = 1;
    const pl_part_ref *records = pmc_part(ectx, unit, PMC_PART_RECORDS);
    const uint32_t count = records ? word_at(records->data) : 0;
    if (entry > count)
        pppjmp(ectx, INTERNAL_RUNTIME_ENTRY, 0, 0);
    // No frame runs yet: the entry's frame is the first, called from none.
    ictx->registers[PMC_ST] = 0;
    ictx->registers[PMC_FP] = 0;
    const uint32_t offset = pfrxca(ictx, unit, ictx->registers, ictx->page, entry);
    if (offset == 0)
        return;
    const pmc_memory &m = ictx->memory;
    ictx->page = offset / PMC_PAGE_SIZE;
    const uint8_t *page_entry = m.bytes + m.page_table + 24 * ictx->page;
    ictx->registers[PMC_PC] = word_at(page_entry) + offset - word_at(page_entry + 8);
    const pl_part_ref *version = pmc_part(ectx, unit, PMC_PART_VERSION);
    ictx->version = version && version->size >= 4 ? word_at(version->data) : 0;
}

void free_memory(pei_context *ictx)
{
    keep_package_states(ictx);
    pmc_close_cursors(ictx);
    if (ictx->index_tables) {
        pmc_itab_release(ictx, 0xffffffff);
        kghfrf(ictx->ectx->kctx, ictx->ectx->session_heap, ictx->index_tables, "m-code index tables");
        ictx->index_tables = nullptr;
    }
    if (ictx->cursors)
        kghfrf(ictx->ectx->kctx, ictx->ectx->session_heap, ictx->cursors, "m-code cursors");
    ictx->cursors = nullptr;
    if (ictx->memory.bytes && ictx->instantiation)
        kgimfr(ictx->ectx->kctx, 0, ictx->memory.bytes);
    else if (ictx->memory.bytes)
        kghfrf(ictx->ectx->kctx, ictx->ectx->session_heap, ictx->memory.bytes, "m-code memory");
    std::memset(&ictx->memory, 0, sizeof ictx->memory);
}

template <class Body>
int guarded(psi_engine_context *ectx, Body body)
{
    const int code = kge_protected(ectx->kctx, body, [](int) {});
    if (code)
        kgeres(ectx->kctx);
    return code;
}

} // namespace

extern "C" {

int32_t pmc_kernel_open(pei_context *ictx, kgi_object *object, uint32_t *number, uint32_t *host, int persistent,
                        uint32_t tag)
{
    kg_context *k = ictx->ectx->kctx;
    int32_t result = 0;
    int is_new = 0;
    if (kge_protected(k, [&] { result = kgiopn(k, object, number, host, &is_new, persistent, tag, 0); },
                      [](int) {}) != 0) {
        kgeres(k);
        kgeces(k);
        return 1000;
    }
    return result;
}

void pmc_kernel_close(pei_context *ictx, kgi_object *object, uint32_t number, uint32_t tag)
{
    kg_context *k = ictx->ectx->kctx;
    // A reopen finds the cursor new again, its statement to parse.
    if (kge_protected(k, [&] { kgicls(k, object, number, 1, tag); }, [](int) {}) != 0) {
        kgeres(k);
        kgeces(k);
    }
}

int pmc_instantiate(pei_context *ictx, pl_library_unit *unit, int body, uint32_t handle, uint32_t parent,
                    uint16_t dependency)
{
    psi_engine_context *ectx = ictx->ectx;
    if (!kernel_keeps(ectx))
        return 0;
    int status = 0;
    pmc_memory &m = ictx->memory;
    kgi_object *from = parent >= 1 && parent <= m.instantiation_count ? m.instantiations[parent - 1].kernel_object
                                                                      : nullptr;
    auto *s = reinterpret_cast<state_object *>(records_dependencies(from, dependency)
                                                   ? instantiate_dependency(ectx, from, dependency, body, &status)
                                                   : instantiate_named(ectx, unit, body, &status));
    // An object the kernel can no longer pin keeps a state its unit's new version has no use
    // for: the session's unused states are deleted at the next safe point, the end of a run.
    if (status == KGI_NOT_PINNED)
        kgidin(ectx->kctx);
    if (!s)
        return status;
    s->ectx = ectx;
    // A state the run did not take back when it began is this run's from its binding on.
    if (handle > 1 && handle <= m.instantiation_count) {
        pmc_instantiation &n = m.instantiations[handle - 1];
        n.kernel_object = &s->object;
        // A state a run made meanwhile is the one to go on with.
        if (!n.state_home && n.code_source && cells_only(ectx, n.unit))
            map_state(ictx, handle - 1, s, s->state && s->state->generation > ictx->states_seen);
    }
    return status;
}

int pmc_instantiate_remote(psi_engine_context *ectx, const char *owner, uint32_t owner_length, const char *name,
                           uint32_t name_length, uint32_t type, void *check_word,
                           uint32_t (*check)(void *, kgl_handle *), kgi_object **object, kgl_handle **handle,
                           int32_t *error)
{
    *object = nullptr;
    *handle = nullptr;
    *error = 0;
    if (!kernel_keeps(ectx))
        return -1;
    kgl_name n{};
    n.name = name;
    n.name_length = name_length;
    n.owner = owner ? owner : "";
    n.owner_length = static_cast<uint8_t>(owner_length);
    kg_context *k = ectx->kctx;
    kgi_object *o = nullptr;
    uint32_t word = 0;
    if (kge_protected(k, [&] { o = kgiinr(k, state_kind(k), type, &n, &word, check_word, check); }, [](int) {}) != 0 ||
        !o) {
        *error = kgegec(k, 1) ? kgegec(k, 1) : 1;
        return 0;
    }
    reinterpret_cast<state_object *>(o)->ectx = ectx;
    *object = o;
    *handle = o->handle;
    return 1;
}

uint32_t pmc_serve_package(pei_context *ictx, kgi_object *specification, uint16_t entry)
{
    psi_engine_context *ectx = ictx->ectx;
    pmc_instantiation &n = ictx->memory.instantiations[0];
    if (!specification || !kernel_keeps(ectx) || !n.unit || n.unit->kind != 11)
        return PEI_FINISHED;
    int status = 0;
    auto *body = reinterpret_cast<state_object *>(
        instantiate_with(ectx, 1, &status, [&](kg_context *, uint8_t) { return specification; }));
    if (!body) {
        ictx->pending_error = 6508;
        return PEI_UNHANDLED;
    }
    body->ectx = ectx;
    n.kernel_object = &body->object;
    if (n.code_source && cells_only(ectx, n.unit))
        map_state(ictx, 0, body, true);
    if (n.initialised)
        return PEI_FINISHED;
    n.initialised = 1;
    set_up_entry(ictx, n.unit, 1);
    ictx->state = PEI_READY;
    const uint32_t run = pmc_run(ictx);
    if (run == PEI_FINISHED)
        set_up_entry(ictx, n.unit, entry);
    return run;
}

void pmc_forget_package_state(psi_engine_context *ectx, pl_library_unit *unit)
{
    // With a library cache the cache forgets: the unit's new version breaks the lock of the
    // package's instantiation object, the kernel refuses the object at its next binding (6508)
    // and the session's states go at the next safe point.
    if (kernel_keeps(ectx))
        return;
    kept_state **at = kept_states(ectx);
    while (at && *at) {
        const kept_state *k = *at;
        const pl_library_unit *spec = unit->specification;
        if (k->unit == unit || k->specification == unit || (spec && (k->unit == spec || k->specification == spec)))
            forget(ectx, at);
        else
            at = &(*at)->next;
    }
}

void pmc_release_package_states(kg_context *kctx, psi_session_record *session)
{
    // The session's end: its host no longer holds cursors to close.
    if (kernel_keeps(kctx)) {
        const uint8_t kind = state_kind(kctx);
        auto unhost = [](void *, kgi_object *o) {
            reinterpret_cast<state_object *>(o)->ectx = nullptr;
            return 0;
        };
        kgiscn(kctx, kind, 1, unhost, nullptr);
        auto any = [](void *, kgi_object *) { return 1; };
        while (kgi_object *o = kgiscn(kctx, kind, 1, any, nullptr))
            kgidel(kctx, o);
    }
    auto *k = static_cast<kept_state *>(session ? session->package_states : nullptr);
    while (k) {
        kept_state *next = k->next;
        free_cursors(kctx, session->heap, k->cursors);
        kghfrf(kctx, session->heap, k, "package state");
        k = next;
    }
    if (session)
        session->package_states = nullptr;
}

int pmc_switch_instantiation(pei_context *ictx, uint32_t handle)
{
    pmc_memory &m = ictx->memory;
    if (handle == 0 || handle > m.instantiation_count)
        return 0;
    const pmc_instantiation &n = m.instantiations[handle - 1];
    m.page_table = n.page_table;
    m.page_count = n.page_count;
    m.descriptor = n.descriptor;
    m.starts = n.starts;
    m.dl0 = n.dl0;
    m.dl1 = n.dl1;
    m.dpf = n.dpf;
    m.running = handle;
    m.running_unit = n.unit;
    return 1;
}

uint32_t pmc_instantiation_of(pei_context *ictx, uint32_t dl1)
{
    const pmc_memory &m = ictx->memory;
    for (uint32_t i = 0; i < m.instantiation_count; ++i)
        if (m.instantiations[i].dl1 == dl1)
            return i + 1;
    return 0;
}

uint32_t pfrins(pei_context *ictx, pl_library_unit *unit)
{
    free_memory(ictx);
    ictx->unit = unit;
    build_memory(ictx, unit);
    return word_at(ictx->memory.bytes + ictx->memory.dl0);
}

uint32_t pfrxca(pei_context *ictx, pl_library_unit *unit, uint32_t *regs, uint32_t page, uint16_t entry)
{
    psi_engine_context *ectx = ictx->ectx;
    const pl_part_ref *entries = pmc_part(ectx, unit, PMC_PART_ENTRIES);
    if (!entries || entry == 0 || 12ull * entry > entries->size)
        return 0;
    const uint32_t offset = word_at(static_cast<const uint8_t *>(entries->data) + 12 * (entry - 1));
    if (offset == 0)
        return 0;
    if (regs[PMC_ST]) {
        // The caller's registers and page go into its frame record, words 3 to 11.
        uint8_t *saved = pmc_at(ictx, regs[PMC_ST] + PMC_FRAME_SAVED_REGISTERS, 9 * 4);
        if (!saved || regs[PMC_ST] < ictx->memory.writable)
            pppjmp(ectx, INTERNAL_RUNTIME_ADDRESS, 0, 0);
        std::memcpy(saved, regs, 8 * 4);
        std::memcpy(saved + 8 * 4, &page, 4);
    }
    // The target's instantiation becomes the running view (the unit's first one).
    const pmc_memory &m = ictx->memory;
    if (m.running_unit != unit)
        for (uint32_t i = 0; i < m.instantiation_count; ++i)
            if (m.instantiations[i].unit == unit) {
                pmc_switch_instantiation(ictx, i + 1);
                break;
            }
    regs[PMC_AP] = regs[PMC_FP];
    regs[PMC_DL0] = m.dl0;
    regs[PMC_DL1] = m.dl1;
    regs[PMC_DPF] = m.dpf;
    regs[PMC_DS] = m.descriptor;
    return offset;
}

pei_context *percrc(psi_engine_context *ectx, pl_library_unit *unit, void *handle, pei_context *reuse, uint16_t entry,
                    uint8_t kind, int no_instantiate)
{
    pei_context *ictx = reuse;
    if (ictx) {
        if (ictx->kind != kind)
            pppjmp(ectx, INTERNAL_RUNTIME_OTHER_KIND, 0, 0);
        perabo(ectx, ictx, unit);
    } else {
        ictx = static_cast<pei_context *>(kghalf(ectx->kctx, ectx->session_heap, sizeof(pei_context), 1, nullptr,
                                                 "PEIDEF"));
        ictx->language = ectx->language;
        ictx->label_context = ectx->session ? ectx->session->label_area : nullptr;
    }
    psi_host_callback *slots = ectx->process ? ectx->process->callbacks : nullptr;
    if (slots && slots[3])
        ictx->call_handle = static_cast<uint32_t>(slots[3](ectx, ectx->host_handle));
    if (slots && slots[20])
        ictx->host_call_data = reinterpret_cast<void *>(slots[20](ectx, ectx->host_handle, ictx->call_handle));
    ictx->host_call_extra = slots && slots[21] ? static_cast<uint32_t>(slots[21](ectx, ectx->host_handle)) : 0;
    if (kind == PEI_KIND_INDEPENDENT)
        ictx->call_heap = ictx->stack_heap = ectx->session_heap;
    ictx->ectx = ectx;
    ectx->invocation = ictx;
    ictx->pending_error = 0;
    ictx->kind = kind;
    ictx->state = PEI_READY;
    ictx->resume_skip = 0;
    ictx->saved_flags = 0;
    ictx->flags = 1;
    if (kind == PEI_KIND_REMOTE || no_instantiate == 1)
        return ictx;
    // A unit whose m-code fails the check is refused before anything of it runs.
    if (pmc_check(ectx, unit, nullptr) != 0)
        pppjmp(ectx, INTERNAL_RUNTIME_MCODE_CHECK, 0, 0);
    // Given the unit's handle in the host's library cache, the run's instantiation is the
    // kernel's object, which abort deletes unless it keeps the unit.
    if (!ictx->instantiation && handle && kernel_keeps(ectx)) {
        ictx->instantiation = kgiins(ectx->kctx, state_kind(ectx->kctx), 0, static_cast<kgl_handle *>(handle), nullptr);
        if (ictx->instantiation)
            reinterpret_cast<state_object *>(ictx->instantiation)->ectx = ectx;
    }
    if (!ictx->memory.bytes || ictx->unit != unit)
        pfrins(ictx, unit);
    else if (kernel_keeps(ectx))
        take_package_states(ictx);   // the abort above let the states go
    ictx->memory.instantiations[0].kernel_object = ictx->instantiation;
    set_up_entry(ictx, unit, entry);
    return ictx;
}

pei_context *peicrc(psi_engine_context *ectx, pl_library_unit *unit, void *handle, pei_context *reuse,
                    uint16_t entry, uint8_t kind, int no_instantiate)
{
    pei_context *ictx = nullptr;
    if (guarded(ectx, [&] { ictx = percrc(ectx, unit, handle, reuse, entry, kind, no_instantiate); }))
        return nullptr;
    return ictx;
}

uint32_t perabo(psi_engine_context *ectx, pei_context *ictx, pl_library_unit *keep)
{
    ictx->ectx = ectx;
    // The packages' cursors left open are held for the session before the run's are closed.
    if (ictx->memory.bytes)
        keep_package_states(ictx);
    // The objects a run bound are the kernel's again: a safe point may delete them.
    for (uint32_t i = 0; i < ictx->memory.instantiation_count; ++i)
        ictx->memory.instantiations[i].kernel_object = nullptr;
    pmc_close_cursors(ictx);
    // A run that a kernel error ended left its frames standing: their cursor variables' host
    // cursors are closed as the frames' ends would have closed them.
    if (ictx->memory.bytes)
        for (uint32_t frame = ictx->registers[PMC_ST], guard = 0; frame && guard < 1u << 16; ++guard) {
            const uint8_t *previous = pmc_at(ictx, frame + PMC_FRAME_PREVIOUS, 4);
            if (!previous)
                break;
            pmc_release_ref_cursors(ictx, frame, 1);
            std::memcpy(&frame, previous, 4);
        }
    ictx->registers[PMC_ST] = 0;
    ictx->active_calls = 0;
    if (ictx->unit && ictx->unit != keep) {
        free_memory(ictx);
        ictx->unit = nullptr;
    }
    if (ictx->instantiation && !ictx->unit) {
        // Whatever the run's frames left open of the object's cursors is closed before it goes.
        if (!(ictx->instantiation->flags & KGI_SHR)) {
            pmc_kernel_close(ictx, ictx->instantiation, 0, 0);
            kgidel(ectx->kctx, ictx->instantiation);
        }
        ictx->instantiation = nullptr;
    }
    // The stacks go back to their base segments; what they grew into goes back to the area.
    if (ictx->memory.bytes) {
        for (const uint32_t base : {ictx->memory.frame_stack, ictx->memory.temp_stack}) {
            pfrsrs(ictx, base);
            pfrsfm(ictx, base);
        }
    }
    ictx->registers[PMC_SP] = ictx->memory.frame_stack;
    ictx->registers[PMC_TP] = ictx->memory.temp_stack;
    if (ictx->kind == PEI_KIND_INDEPENDENT && ictx->state != PEI_READY && ictx->state != PEI_SUSPENDED)
        ictx->call_heap = nullptr;
    ictx->live_registers = nullptr;
    ictx->live_page = nullptr;
    ictx->state = PEI_ABORTED;
    // The run holds no state any longer: a safe point for a deinstantiation the run asked for.
    if (kernel_keeps(ectx) && kge_protected(ectx->kctx, [&] { kgidie(ectx->kctx); }, [](int) {}) != 0)
        kgeres(ectx->kctx);
    return 0;
}

uint32_t peiabo(psi_engine_context *ectx, pei_context *ictx)
{
    guarded(ectx, [&] { perabo(ectx, ictx, nullptr); });
    return PEI_ABORTED;
}

void perdcs(pei_context *ictx, pl_library_unit *keep)
{
    if (!ictx)
        return;
    psi_engine_context *ectx = ictx->ectx;
    perabo(ectx, ictx, keep);
    // The context's barrier never stays on the kernel's chain past the context.
    if (kgebav(ectx->kctx, &ictx->error_barrier))
        ectx->kctx->error.innermost_barrier = ictx->error_barrier.previous;
    free_memory(ictx);
    // An independent context closes the session's label context it may have opened; its
    // memory goes back through this context, the one still alive.
    auto *labels = static_cast<lmz_context *>(ictx->label_context);
    if (ictx->kind == PEI_KIND_INDEPENDENT && labels && labels->initialised) {
        lmzstme(labels, pmc_label_allocate, pmc_label_release, ictx);
        lmzcls(labels);
    }
    percac(ectx, ictx);
    // The debugger remote-call record and the remote-call state go with the context.
    for (void **record : {&ictx->debug_remote_record, &ictx->remote_state})
        if (*record) {
            kghfrf(ectx->kctx, ectx->session_heap, *record, "PEDRPC");
            *record = nullptr;
        }
    if (ectx->invocation == ictx)
        ectx->invocation = nullptr;
    kghfrf(ectx->kctx, ectx->session_heap, ictx, "PEIDEF");
}

void peidcs(psi_engine_context *ectx, pei_context *ictx)
{
    guarded(ectx, [&] {
        if (ictx)
            ictx->ectx = ectx;
        perdcs(ictx, nullptr);
    });
}

intptr_t percas(psi_engine_context *ectx, pei_context *ictx)
{
    if (!ictx)
        pppjmp(ectx, INTERNAL_RUNTIME_NO_INSTANCE, 0, 0);
    if (ictx->kind == PEI_KIND_INDEPENDENT)
        return 2;
    if (ictx->kind > PEI_KIND_INDEPENDENT)
        pppjmp(ectx, INTERNAL_RUNTIME_INSTANCE_KIND, 0, 0);
    ictx->call_heap = ectx->call_heap;
    return reinterpret_cast<intptr_t>(ictx->call_heap);
}

uint32_t percac(psi_engine_context *ectx, pei_context *ictx)
{
    if (!ictx)
        pppjmp(ectx, INTERNAL_RUNTIME_NO_INSTANCE_TO_END, 0, 0);
    if (ictx->kind != PEI_KIND_INDEPENDENT)
        ictx->call_heap = nullptr;
    return 0;
}

uint32_t peicnt(psi_engine_context *ectx, pei_context *ictx)
{
    uint32_t status = PEI_FAILED;
    const int code = guarded(ectx, [&] {
        percas(ectx, ictx);
        ictx->ectx = ectx;
        const uint16_t state = ictx->state & 0xffef;
        if (state == PEI_FINISHED || state == PEI_FAILED || state == PEI_UNHANDLED || state == PEI_ABORTED ||
            !ictx->memory.bytes) {
            ictx->state = PEI_FAILED;
            status = PEI_FAILED;
        } else {
            ictx->state = PEI_READY;
            status = pmc_run(ictx);
        }
        percac(ectx, ictx);
    });
    if (code) {
        perabo(ectx, ictx, nullptr);
        status = ectx->pending_error ? PEI_FAILED : PEI_UNHANDLED;
        ictx->state = static_cast<uint16_t>(status);
        ictx->call_heap = ictx->kind == PEI_KIND_INDEPENDENT ? ictx->call_heap : nullptr;
    }
    return status;
}

uint32_t peirun(psi_engine_context *ectx, pl_library_unit *unit, void *handle)
{
    uint32_t status = PEI_FAILED;
    pei_context *ictx = nullptr;
    const int code = guarded(ectx, [&] {
        ictx = percrc(ectx, unit, handle, nullptr, 1, PEI_KIND_RUN, 0);
        percas(ectx, ictx);
        status = pmc_run(ictx);
        if (status == PEI_SUSPENDED || status == 4 || status > PEI_ABORTED)
            status = PEI_FAILED;
        perdcs(ictx, nullptr);
        ictx = nullptr;
    });
    if (code) {
        if (ictx)
            guarded(ectx, [&] { perdcs(ictx, nullptr); });
        status = PEI_FAILED;
    }
    return status;
}

uint32_t pergcd(psi_engine_context *ectx, uint32_t *node)
{
    auto *ictx = static_cast<pei_context *>(ectx->invocation);
    if (!ictx || !ictx->memory.bytes)
        return 1;
    uint32_t regs[PMC_REGISTERS];
    std::memcpy(regs, ictx->live_registers ? ictx->live_registers : ictx->registers, sizeof regs);
    const uint32_t line = pfrfln(ictx, regs, ictx->live_page ? *ictx->live_page : ictx->page);
    // The host names the unit whose tree it means; without one, the unit being run.
    pl_library_unit *unit = ectx->unit ? ectx->unit : ictx->unit;
    const uint32_t root = unit ? pl_udp(ectx, unit) : 0;
    if (!root || line == 0)
        return 1;
    // The unit's SQL statements are the Q_SQL_ST nodes of its own tree, met in source order;
    // each node is visited once, so that a tree read from a file cannot hold the walk.
    std::vector<uint32_t> walk{root};
    std::vector<bool> seen(0x10000);
    while (!walk.empty()) {
        const uint32_t n = walk.back();
        walk.pop_back();
        if (n >> 16 != root >> 16 || seen[n & 0xffff])
            continue;
        seen[n & 0xffff] = true;
        const uint32_t kind = trekin(ectx, n);
        if (kind == Q_SQL_ST && phdgln(ectx, n) == line) {
            *node = n;
            return 0;
        }
        static const uint8_t none[1] = {0};
        const uint8_t *attrs =
            kind >= 1 && kind <= PL_KIND_COUNT ? pl_diana.kind_attributes + pl_diana.kind_offsets[kind] : none;
        const size_t from = walk.size();
        for (int i = 0; attrs[i]; ++i) {
            const uint32_t a = attrs[i];
            if (a == AS_LIST) {
                for (int32_t e = 0, count = ptgsln(ectx, n); e < count; ++e)
                    if (const uint32_t child = ptgend(ectx, &pl_diana, n, e))
                        walk.push_back(child);
            } else if (a != A_UP && pl_diana.attribute_names[a][0] == 'A') {
                if (const uint32_t child = ptg_nd(ectx, &pl_diana, n, a))
                    walk.push_back(child);
            }
        }
        std::reverse(walk.begin() + static_cast<std::ptrdiff_t>(from), walk.end());
    }
    return 1;
}

uint32_t peigcd(psi_engine_context *ectx, uint32_t *node)
{
    uint32_t found = 1;
    if (guarded(ectx, [&] { found = pergcd(ectx, node); }))
        return 1;
    return found;
}

pei_context *peisus(uint32_t, pei_context *ictx)
{
    ictx->state = PEI_SUSPENDED;
    return ictx;
}

pei_context *peisnd(uint32_t, pei_context *ictx)
{
    ictx->state = PEI_SUSPENDED;
    ictx->resume_skip = 1;
    return ictx;
}

pei_context *peirai(psi_engine_context *, pei_context *ictx, uint32_t error)
{
    ictx->error_recorded = 0;
    ictx->pending_error = error;
    return ictx;
}

pei_context *peipro(psi_engine_context *, pei_context *ictx, uint32_t error)
{
    ictx->error_recorded = 1;
    ictx->pending_error = error;
    return ictx;
}

void peiclr(pei_context *ictx)
{
    kg_context *k = ictx && ictx->ectx ? ictx->ectx->kctx : nullptr;
    if (!k || !kgebav(k, &ictx->error_barrier))
        return;
    k->error.innermost_barrier = ictx->error_barrier.previous;
    kgeres(k);
}

} // extern "C"
