// Library units as the program model sees them: walking a unit's m-code for the lengths of
// its instructions and the source lines that its line instructions carry; their kinds,
// dependencies, instantiated package state and the built-in units the engine brings in.
//
// Entry points: deplulookup, deplubuiltin, depluinstrlen, deplupcline, depluexecutable,
// deplutype, deplu0get, depludependson, depluid2progunit, depludfltparent, deplunstantiated,
// depluallocmodules, depludinstantiate, deplugetbuiltin, deplupurgedblus, deplu20closestdcurs,
// deplufree, deplupatchrefs, deplufixspecofbody, deplurmplaceholders, depluxresolve,
// deplustdextension.
#include "model_internal.h"

#include "db.h"
#include "lurvick.h"
#include "sulvane.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr uint8_t line_instruction = 195;

bool refused(uint32_t op)
{
    static constexpr uint8_t singles[] = {48, 54, 73, 128, 223, 239, 248};
    struct range {
        uint8_t first, last;
    };
    static constexpr range ranges[] = {{36, 40},   {63, 69},   {78, 79},   {92, 94},   {113, 119},
                                       {130, 133}, {146, 147}, {166, 169}, {174, 179}, {200, 202},
                                       {209, 219}, {231, 232}};
    for (uint8_t s : singles)
        if (op == s)
            return true;
    for (const range &r : ranges)
        if (op >= r.first && op <= r.last)
            return true;
    return false;
}

uint32_t operand_bytes(uint32_t op)
{
    if (op == 136 || op == 140 || op == 144 || op == 162 || (op >= 224 && op <= 230) || (op >= 241 && op <= 247))
        return 1;
    if (op == 134 || op == 137 || op == 141 || op == 145 || op == 193 || op == 195 || (op >= 233 && op <= 238) ||
        op >= 249)
        return 2;
    if (op == 135 || op == 194)
        return 3;
    if (op == 91)
        return 4;
    if (op == 138 || op == 139)
        return 10;
    return 0;
}

uint32_t sized(uint32_t field)
{
    return field == 1 ? 1 : field == 2 ? 2 : field == 3 ? 4 : 0;
}

uint32_t bad_code(ca_context *c)
{
    caxer0push(c, DEPLU_ERR_OPCODE);
    return DEPLU_ERR_OPCODE;
}

} // namespace

uint32_t depluinstrlen(ca_context *c, const dep_code *code, uint32_t offset, uint32_t *length)
{
    // Every byte the walk reads must lie inside the code: m-code comes from unit images.
    auto byte = [&](uint32_t at, uint32_t *out) {
        if (at >= code->length)
            return false;
        *out = code->bytes[at];
        return true;
    };
    uint32_t op = 0;
    if (!byte(offset, &op))
        return bad_code(c);
    uint32_t n = 1;
    if (op <= 62) {
        uint32_t mode = 0;
        if (!byte(offset + 1, &mode))
            return bad_code(c);
        n = 2;
        if (mode == 0x69 || mode == 0x6A) {
            n = 3;
        } else if (mode <= 0x3F || mode == 0x62) {
        } else {
            if (mode == 0x40) {
                if (!byte(offset + 2, &mode))
                    return bad_code(c);
                n = 3;
            }
            n += sized((mode >> 3) & 3);
            uint32_t low = mode & 7;
            if (low == 3 || low == 4 || low == 7)
                n += 1;
            uint32_t high = (mode >> 5) & 7;
            n += high == 5 ? 1 : high == 6 ? 2 : high == 7 ? 4 : 0;
        }
    }
    if (refused(op))
        return bad_code(c);
    if (op == 164 || op == 165 || op == 190) {
        uint32_t hi = 0, lo = 0;
        if (!byte(offset + n, &hi) || !byte(offset + n + 1, &lo))
            return bad_code(c);
        uint32_t count = (hi << 8) | lo;
        n += (op == 190 ? 10 * count : count) + 2;
    } else {
        n += operand_bytes(op);
    }
    *length = n;
    return 0;
}

namespace {

// Walks the code up to `limit`, handing each line instruction's line to `seen`.
template <typename F>
uint32_t walk(ca_context *c, const dep_code *code, uint32_t limit, F seen)
{
    for (uint32_t at = 0; at < limit;) {
        uint32_t n = 0;
        if (uint32_t status = depluinstrlen(c, code, at, &n))
            return status;
        if (code->bytes[at] == line_instruction && at + 2 < code->length)
            seen((uint32_t{code->bytes[at + 1]} << 8) | code->bytes[at + 2]);
        at += n;
    }
    return 0;
}

} // namespace

uint32_t deplupcline(ca_context *c, const dep_code *code, uint32_t position, uint32_t *line)
{
    if (!code || !code->bytes) {
        caxer0push(c, DEPLU_ERR_NO_CODE);
        return DEPLU_ERR_NO_CODE;
    }
    if (position == 0 || position >= code->length) {
        caxer0push(c, DEPLU_ERR_POSITION);
        return DEPLU_ERR_POSITION;
    }
    uint32_t last = 0;
    uint32_t status = walk(c, code, position, [&](uint32_t l) { last = l; });
    if (!status)
        *line = last;
    return status;
}

uint32_t depluexecutable(ca_context *c, const dep_code *code, uint32_t line, int32_t *executable)
{
    if (!code || !code->bytes) {
        caxer0push(c, DEPLU_ERR_NO_CODE);
        return DEPLU_ERR_NO_CODE;
    }
    bool found = false;
    uint32_t status = walk(c, code, code->length, [&](uint32_t l) { found = found || (line != 0 && l == line); });
    if (!status)
        *executable = found;
    return status;
}

library_unit *deplulookup(ca_context *, dep_session *session, int32_t number)
{
    const unit_table *t = session->units;
    if (number <= 0 || number >= t->count)
        return nullptr;
    library_unit *u = t->slots[number];
    return u && u->state != UNIT_FREE ? u : nullptr;
}

uint32_t deplubuiltin(ca_context *, dep_session *session, int32_t index, const char **name, uint32_t *kind)
{
    int32_t count = 0, capacity = 0;
    const depbu_entry *table = depbutable(session, &count, &capacity);
    if (index < 0 || index >= count) {
        *name = nullptr;
        *kind = DEP_KIND_UNKNOWN;
        return 0;
    }
    *name = table[index].name;
    *kind = table[index].kind == 2 ? DEP_KIND_ANY_SPEC : table[index].kind == 3 ? DEP_KIND_ANY_BODY : DEP_KIND_UNKNOWN;
    return 0;
}

// ---- Kinds, dependencies and instantiated state of the engine's units

namespace {

// Node kinds and attribute positions of the tree store that tell a unit's kind.
enum : int32_t { NODE_BLOCK = 20, NODE_FUNCTION_ID = 66, NODE_PACKAGE_BODY = 108, NODE_PACKAGE_DECL = 109,
                 NODE_SUBPROGRAM_BODY = 139, NODE_SUBPROGRAM_DECL = 140, NODE_SUBUNIT = 143 };

// The kind of a unit from the engine's record alone: a specification or a body of the
// engine's unit classes, or nothing known.
uint32_t record_kind(const library_unit *u)
{
    return u->kind == UNIT_SPEC ? DEP_KIND_ANY_SPEC : u->kind == UNIT_BODY ? DEP_KIND_ANY_BODY : DEP_KIND_UNKNOWN;
}

// The node the engine keeps for a standard extension: the unit's body (its declaration).
uint32_t extension_node(dep_session *session, library_unit *u)
{
    return u->root ? qro_guarded(session, 0u, [&] { return tregnn(session, u->root, 1); }) : 0;
}

} // namespace

uint32_t deplutype(dep_session *session, library_unit *unit)
{
    if (!unit)
        return DEP_KIND_UNKNOWN;
    if (!unit->root)
        return unit->state == UNIT_PLACEHOLDER ? record_kind(unit) : DEP_KIND_UNKNOWN;
    // Trees arrive in images: a damaged one ends the walk in the engine's trap.
    return qro_guarded(session, uint32_t{DEP_KIND_UNKNOWN}, [&]() -> uint32_t {
        uint32_t body = tregnn(session, unit->root, 1);
        if (!body)
            return DEP_KIND_UNKNOWN;
        if (trekin(session, body) == NODE_SUBUNIT)
            body = tregnn(session, body, 0);
        if (!body)
            return DEP_KIND_UNKNOWN;
        auto function = [&] {
            uint32_t designator = tregnn(session, body, 1);
            return designator && trekin(session, designator) == NODE_FUNCTION_ID;
        };
        switch (trekin(session, body)) {
        case NODE_BLOCK:
            return DEP_KIND_BLOCK;
        case NODE_PACKAGE_BODY:
            return DEP_KIND_PACKAGE_BODY;
        case NODE_PACKAGE_DECL:
            return DEP_KIND_PACKAGE_SPEC;
        case NODE_SUBPROGRAM_BODY:
            return function() ? DEP_KIND_FUNCTION_BODY : DEP_KIND_PROCEDURE_BODY;
        case NODE_SUBPROGRAM_DECL:
            return function() ? DEP_KIND_FUNCTION_SPEC : DEP_KIND_PROCEDURE_SPEC;
        default:
            return DEP_KIND_UNKNOWN;
        }
    });
}

uint32_t deplu0get(ca_context *c, dep_session *session, library_unit *unit, deplu_request *r)
{
    if (r->mask & 0x1)
        r->kind = deplutype(session, unit);
    if (r->mask & 0x2) {
        if (!unit->root) {
            const char *name = plpnam(session, unit);
            caxer1push(c, DEPLU_ERR_NO_TREE, name ? name : "");
            return DEPLU_ERR_NO_TREE;
        }
        r->tree = unit->root;
    }
    if (r->mask & 0x4) {
        uint32_t node = extension_node(session, unit);
        r->extension = 0;
        for (int32_t k = 1; node && !r->extension; ++k) {
            uint32_t listed = qro_guarded(session, 0u, [&] { return plpgse(session, k); });
            if (!listed)
                break;
            r->extension = listed == node;
        }
    }
    return 0;
}

const int32_t *depludependson(library_unit *unit, int32_t *count)
{
    *count = unit->dep_count;
    return unit->deps;
}

dep_progunit *depluid2progunit(ca_context *c, int32_t number, dep_session *session)
{
    depcx_request r{};
    r.mask0 = 1u << 4;
    if (depcxget(session, &r) || !r.units)
        return nullptr;
    for (int32_t i = 0; i < calpnitems(c, r.units); ++i) {
        auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, r.units, i));
        if (u->fields.compiled && u->fields.compiled->slot == number)
            return u;
    }
    return nullptr;
}

library_unit *depludfltparent(dep_session *session)
{
    dep_session_context *cx = dep_cx(session);
    return cx && cx->current ? cx->current->runtime_library : nullptr;
}

int32_t deplunstantiated(dep_session *session, library_unit *unit)
{
    return pcmgmo(session, unit->slot) ? 1 : 0;
}

uint32_t depluallocmodules(ca_context *c, dep_session *session, library_unit *unit)
{
    bool made = qro_guarded(session, false, [&] {
        package_instance *own = pcmgmo(session, unit->slot);
        if (!own)
            own = pcmamo(session, unit->slot);
        if (unit->body_slot) {
            package_instance *body = pcmgmo(session, unit->body_slot);
            if (!body)
                body = pcmamo(session, unit->body_slot);
            own->slots[0] = body;
        }
        return true;
    });
    if (!made) {
        caxer0push(c, DEPLU_ERR_MODULES);
        return DEPLU_ERR_MODULES;
    }
    return 0;
}

uint32_t depludinstantiate(ca_context *c, dep_session *session, library_unit *unit)
{
    package_instance *own = pcmgmo(session, unit->slot);
    if (!own)
        return 0;
    // No other module may go on pointing at the state that goes.
    session_globals *g = session->globals;
    for (int32_t i = 0; i < g->instance_count; ++i) {
        package_instance *m = g->instances[i];
        if (!m || !m->unit || m == own)
            continue;
        for (int32_t k = 0; k < m->slot_count; ++k)
            if (m->slots[k] == own)
                m->slots[k] = nullptr;
    }
    // The unit's statement cursors live in the state's heap; the runtime lets go of them first.
    if (peircu(session, unit)) {
        caxer0push(c, DEPLU_ERR_MODULES);
        return DEPLU_ERR_MODULES;
    }
    pcmfme(session, unit->slot);
    return 0;
}

library_unit *deplugetbuiltin(ca_context *c, dep_session *session, const char *name, uint32_t kind, uint32_t mask)
{
    dep_session_context *cx = dep_cx(session);
    const unit_table *t = session->units;
    for (int32_t i = 1; i < t->count; ++i) {
        library_unit *u = t->slots[i];
        if (!u || u->state == UNIT_FREE || !u->name || !u->name->name)
            continue;
        if (dep_casecmp(cx, u->name->name, name) != 0)
            continue;
        uint32_t found = deplutype(session, u);
        if (found == DEP_KIND_UNKNOWN)
            found = record_kind(u);
        if (found & kind)
            return u;
    }
    std::string upper(name);
    for (char &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int32_t flags = 1 | ((mask & 0x10000000u) ? 2 : 0) | ((mask & 0x20000000u) ? 4 : 0);
    int32_t name_type = (kind & DEP_KIND_ANY_SPEC) ? 2 : 3;
    library_unit *u = qro_guarded(session, static_cast<library_unit *>(nullptr), [&] {
        return plpgcl(session, "DEFAULT_DATABASE", "GRIVON", upper.c_str(), name_type, flags);
    });
    if (!u) {
        // The kind goes with the name as its code: the kinds' names are texts of the
        // environment that this session may not have.
        char kind_text[16];
        std::snprintf(kind_text, sizeof kind_text, "%u", kind);
        caxer2push(c, DEPLU_ERR_BUILTIN, kind_text, name);
    }
    return u;
}

namespace {

// Closes the database cursors a unit's statements hold, while the session is connected and
// the unit has package state (the statement cursors live there).
uint32_t close_cursors(dep_session *session, library_unit *unit)
{
    dep_session_context *cx = dep_cx(session);
    auto *lda = static_cast<const upi_logon_area *>(cx->connection);
    if (!lda || (upilgn(lda) & 0xFF) == 0 || !pcmgmo(session, unit->slot))
        return 0;
    peiclu(session, unit);
    return 0;
}

} // namespace

// Units read from the database would be freed here; the engine reads none (this environment
// gives it no database loader), so every unit but the engine's own has its cursors closed,
// and so have the cursors the session's cursor cache keeps.
uint32_t deplupurgedblus(ca_context *, dep_session *session)
{
    library_unit *own = plislf(session);
    const unit_table *t = session->units;
    for (int32_t i = 1; i < t->count; ++i) {
        library_unit *u = t->slots[i];
        if (!u || u->state == UNIT_FREE || u == own)
            continue;
        if (uint32_t status = close_cursors(session, u))
            return status;
    }
    // Statements that ran leave their cursors in the session's cache, open for the next run.
    dep_session_context *cx = dep_cx(session);
    auto *lda = static_cast<const upi_logon_area *>(cx->connection);
    if (lda && (upilgn(lda) & 0xFF) != 0)
        peiclr(session);
    return 0;
}

uint32_t deplu20closestdcurs(ca_context *c, dep_session *session)
{
    library_unit *root = pliroo(session);
    if (library_unit *body = root && root->body_slot ? deplulookup(c, session, root->body_slot) : nullptr)
        return close_cursors(session, body);
    return 0;
}

// ---- Freeing units and repairing the references of those left

namespace {

bool live(const library_unit *u) { return u && u->state != UNIT_FREE; }

const char *name_of(const library_unit *u) { return u->name ? u->name->name : nullptr; }

// The kind of a unit from its tree, else from the engine's record.
uint32_t kind_of(dep_session *session, library_unit *u)
{
    uint32_t kind = deplutype(session, u);
    return kind == DEP_KIND_UNKNOWN ? record_kind(u) : kind;
}

} // namespace

uint32_t deplufree(ca_context *, dep_session *session, library_unit *unit)
{
    // The specification whose body this is: found before the body goes.
    const unit_table *t = session->units;
    library_unit *spec = nullptr;
    for (int32_t i = 1; unit && unit->slot && i < t->count && !spec; ++i)
        if (live(t->slots[i]) && t->slots[i] != unit && t->slots[i]->body_slot == unit->slot)
            spec = t->slots[i];
    // The engine's release leaves no specification holding the entry points of a body it
    // frees, and takes the unit out of its library's children.
    plifre(session, unit);
    // The specification's code was made with its body in view; with a compiler bound it is
    // made again from its tree for the specification alone.
    if (spec && spec->root && dep_cx(session)->compiler_entry) {
        library_unit *previous = session->current;
        session->current = spec;
        pcicog(session, spec);
        session->current = previous;
    }
    return 0;
}

library_unit *deplucompile(dep_session *session, library_unit *runtime_library, int8_t flags)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx->compiler_entry)
        return nullptr;
    return dep_compile_library(cx, runtime_library, flags);
}

int32_t deplupatchrefs(dep_session *session, int32_t old_number, int32_t new_number, int32_t clear_module,
                       library_unit *one)
{
    const unit_table *t = session->units;
    auto patch = [&](library_unit *u) {
        if (!live(u))
            return;
        if (u->spec_slot == old_number)
            u->spec_slot = new_number;
        if (u->body_slot == old_number)
            u->body_slot = new_number;
        package_instance *module = clear_module ? pcmgmo(session, u->slot) : nullptr;
        for (int32_t i = 0; i < u->dep_count; ++i) {
            if (u->deps[i] != old_number)
                continue;
            if (module && i < module->slot_count)
                module->slots[i] = nullptr;
            u->deps[i] = new_number;
        }
    };
    if (one) {
        patch(one);
    } else {
        for (int32_t i = 1; i < t->count; ++i)
            patch(t->slots[i]);
    }
    return t->count;
}

uint32_t deplufixspecofbody(ca_context *, dep_session *session, library_unit *body)
{
    dep_session_context *cx = dep_cx(session);
    const char *name = name_of(body);
    const unit_table *t = session->units;
    for (int32_t i = 1; name && i < t->count; ++i) {
        library_unit *spec = t->slots[i];
        if (!live(spec) || spec == body || spec->parent != body->parent || !name_of(spec) ||
            !(kind_of(session, spec) & DEP_KIND_ANY_SPEC) || dep_casecmp(cx, name_of(spec), name) != 0)
            continue;
        spec->body_slot = body->slot;
        if (spec->entries != body->entries) {
            if (spec->entry_count == body->entry_count) {
                for (int32_t k = 0; k < body->entry_count; ++k)
                    spec->entries[k] = body->entries[k];
            } else {
                spec->entries = body->entries;
                spec->entry_count = body->entry_count;
                spec->entry_capacity = body->entry_capacity;
            }
        }
        break;
    }
    return 0;
}

namespace {

// The real unit a placeholder stands for: loaded, of its library, class and name (any case).
library_unit *real_unit_for(dep_session *session, const library_unit *holder)
{
    dep_session_context *cx = dep_cx(session);
    const unit_table *t = session->units;
    for (int32_t k = 1; k < t->count; ++k) {
        library_unit *u = t->slots[k];
        if (live(u) && u->state == UNIT_LOADED && u->parent == holder->parent && u->kind == holder->kind &&
            name_of(u) && dep_casecmp(cx, name_of(u), name_of(holder)) == 0)
            return u;
    }
    return nullptr;
}

} // namespace

uint32_t deplurmplaceholders(ca_context *c, dep_session *session)
{
    const int32_t before = caxernerrors(c);
    const unit_table *t = session->units;
    for (int32_t i = 1; i < t->count; ++i) {
        library_unit *holder = t->slots[i];
        if (!live(holder) || holder->state != UNIT_PLACEHOLDER || !name_of(holder))
            continue;
        library_unit *real = real_unit_for(session, holder);
        const int32_t number = holder->slot;
        if (real) {
            plifre(session, holder);
            deplupatchrefs(session, number, real->slot, 0, nullptr);
        } else if (holder->kind == UNIT_SPEC) {
            deplupatchrefs(session, number, 0, 0, nullptr);
            plifre(session, holder);
        }
    }
    return caxernerrors(c) > before ? caxercode(c) : 0;
}

uint32_t depluxresolve(ca_context *c, dep_session *session, library_unit *unit, int32_t need_tree)
{
    // The engine's references of a unit to others go through its dependencies.
    for (int32_t i = 0; i < unit->dep_count; ++i) {
        library_unit *u = deplulookup(c, session, unit->deps[i]);
        if (!u || u == unit)
            continue;
        if (u->state == UNIT_PLACEHOLDER) {
            const char *name = name_of(u);
            // The library's own units first; the engine's lookup may bring the unit in.
            library_unit *real = name ? real_unit_for(session, u) : nullptr;
            if (!real && name) {
                int32_t slot = qro_guarded(session, 0, [&] { return plpglu(session, u->name, 31, u->parent); });
                real = slot && slot != u->slot ? deplulookup(c, session, slot) : nullptr;
            }
            if (!real || real->state == UNIT_PLACEHOLDER) {
                caxer1push(c, DEPLU_ERR_UNRESOLVED, name ? name : "");
                return DEPLU_ERR_UNRESOLVED;
            }
            deplurmplaceholders(c, session);
            u = real;
        }
        if (need_tree && !u->root) {
            const char *name = name_of(u);
            caxer1push(c, DEPLU_ERR_NO_REF_TREE, name ? name : "");
            return DEPLU_ERR_NO_REF_TREE;
        }
    }
    return 0;
}

uint32_t deplustdextension(ca_context *c, dep_session *session, const char *name)
{
    dep_session_context *cx = dep_cx(session);
    library_unit *library = cx->root ? cx->root->runtime_library : nullptr;
    library_unit *u = library ? plilod(session, library, name, 0, 7) : nullptr;
    if (!u) {
        caxer1push(c, DEPLU_ERR_EXTENSION_LOAD, name);
        return DEPLU_ERR_EXTENSION_LOAD;
    }
    uint32_t node = extension_node(session, u);
    if (!node || pliase(session, node) != 0) {
        caxer1push(c, DEPLU_ERR_EXTENSION, name);
        return DEPLU_ERR_EXTENSION;
    }
    return 0;
}
