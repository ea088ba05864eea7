// How the program units of a session reach one another's code. The compiler asks for a
// library unit's source by name and gets it from the units of the current namespace (then of
// its parents); a compiled unit's code is entered in the runtime's library under the unit's
// name, where a run finds a unit it depends on; and the units a unit's code depends on are
// its depends-on list, which invalidation follows.
//
// Entry points: deppudon, deppurdon, deppuluapply, deppulset; dep_keep_in_library, dep_named_unit, dep_take_code and
// dep_release_code for the rest of the model.
//
// Invariants: (1) only a base unit's code (never an open copy's) is in the library; (2) code
// leaves the library when its unit lets go of it, so that a name finds at most the current
// code of each kind; (3) a package body leaving the library clears its specification's body
// link, which the runtime then looks up again by name.
#include "model_internal.h"

#include "quarro_engine.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace {

enum : uint8_t { NAME_SPEC = 1, NAME_BODY = 3 };

// The name a unit's code takes in the library: the compiler's names are upper case.
std::string library_name(ca_context *c, dep_progunit *u)
{
    std::string name = dep_unit_name(c, u);
    for (char &ch : name)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

// The library's name type of a unit kind: specifications 1, bodies 3; a block is not entered.
uint8_t name_type(uint32_t kind)
{
    if (kind & DEP_KIND_ANY_SPEC)
        return NAME_SPEC;
    return (kind & DEP_KIND_ANY_BODY) ? NAME_BODY : 0;
}

library_unit *library_spec_of(dep_session *s, const char *name)
{
    for (library_unit *u = plproo(s)->first_child; u; u = u->next_sibling)
        if (u->name && u->name->name && u->name->name_type == NAME_SPEC && std::strcmp(u->name->name, name) == 0)
            return u;
    return nullptr;
}

// The depends-on list the model made goes; one a host gave stays the host's.
void drop_dependencies(ca_context *c, dep_progunit *u)
{
    if (u->own_dependencies && u->fields.dependencies)
        calpdestroy(c, u->fields.dependencies);
    if (u->own_dependencies)
        u->fields.dependencies = nullptr;
    u->own_dependencies = false;
}

} // namespace

void dep_keep_in_library(dep_session *s, library_unit *u, const char *name, uint8_t type)
{
    if (!u->name) {
        const auto length = static_cast<uint32_t>(std::strlen(name) + 1);
        auto *text = static_cast<char *>(hepgro(s, &u->heap, length));
        std::memcpy(text, name, length);
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        *u->name = name_record{text, nullptr, nullptr, 0, type, 0};
    }
    if (!u->parent)
        plpaia(s, plproo(s), u);
}

dep_progunit *dep_named_unit(dep_session_context *cx, const char *name)
{
    ca_context *c = cx->context;
    dep_progunit *self = cx->compiling ? dep_base(cx->compiling) : nullptr;
    for (dep_namespace *ns = cx->current; ns; ns = ns->parent) {
        // Specifications come first, so a package's specification wins over its body.
        ca_list *found = depns03pumtch(cx->handle, ns, name, 512);
        dep_progunit *hit = nullptr;
        for (int32_t i = 0; found && !hit && i < calpnitems(c, found); ++i) {
            auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, found, i));
            const uint32_t kind = dep_unit_kind(u);
            if (u != self && u->fields.main_text &&
                (kind & (DEP_KIND_ANY_SPEC | DEP_KIND_FUNCTION_BODY | DEP_KIND_PROCEDURE_BODY)))
                hit = u;
        }
        if (found)
            calpdestroy(c, found);
        if (hit)
            return hit;
    }
    // Not in the namespaces: the libraries attached to them may hold it.
    dep_progunit *loaded = depns02alfind(cx->handle, cx->current, name, 512, 0, 0);
    if (loaded && loaded->fields.main_text &&
        (dep_unit_kind(loaded) & (DEP_KIND_ANY_SPEC | DEP_KIND_FUNCTION_BODY | DEP_KIND_PROCEDURE_BODY)))
        return loaded;
    return nullptr;
}

void dep_take_code(ca_context *c, dep_progunit *u, library_unit *code)
{
    u->fields.compiled = code;
    u->fields.mask1 |= 0x10;
    if (u->original)
        return;
    if (uint8_t type = name_type(dep_unit_kind(u)); type && *dep_unit_name(c, u))
        dep_keep_in_library(u->session, code, library_name(c, u).c_str(), type);
    drop_dependencies(c, u);
    u->fields.dependencies = deppudon(c, u->session, code);
    u->own_dependencies = u->fields.dependencies != nullptr;
    u->fields.mask2 |= 0x10000;
}

void dep_release_code(dep_progunit *u)
{
    // The compiled unit lives in the runtime session's unit table, which the session's end
    // clears; the unit lets go of its reference and the library of the name.
    library_unit *code = u->fields.compiled;
    if (code && !u->original && code->parent == plproo(u->session)) {
        dep_session *s = u->session;
        plp_detach(s, code->parent, code);
        if (code->name && code->name->name_type == NAME_BODY)
            if (library_unit *spec = library_spec_of(s, code->name->name); spec && spec->body_slot == code->slot)
                spec->body_slot = 0;
    }
    drop_dependencies(dep_cx(u->session)->context, u);
    u->fields.compiled = nullptr;
    u->fields.mask1 &= ~0x10u;
}

ca_list *deppudon(ca_context *c, dep_session *session, library_unit *code)
{
    dep_session_context *cx = dep_cx(session);
    ca_list *on = calpcreate(c, 0, nullptr);
    if (!on || !code)
        return on;
    auto add = [&](const char *name, bool specification) {
        ca_list *found = depns03pumtch(session, cx->current, name, 512);
        for (int32_t i = 0; found && i < calpnitems(c, found); ++i) {
            auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, found, i));
            if (u->fields.compiled == code || u->original || !u->fields.compiled)
                continue;
            if (specification != ((dep_unit_kind(u) & DEP_KIND_ANY_SPEC) != 0))
                continue;
            if (calpfind(c, on, reinterpret_cast<uintptr_t>(u)) < 0)
                calpinsert(c, on, -2, reinterpret_cast<uintptr_t>(u));
            break;
        }
        if (found)
            calpdestroy(c, found);
    };
    // The first dependency is the unit itself; the others name the units its code reaches.
    for (int32_t k = 1; k < code->dep_count; ++k) {
        library_unit *d = qro_unit(session, code->deps[k]);
        if (d && d->name && d->name->name) {
            add(d->name->name, true);
            if (d->name->name_type == NAME_BODY)
                add(d->name->name, false);
        }
    }
    // A package body depends on its specification, whose names it continues.
    if (code->kind == UNIT_BODY && code->name && code->name->name)
        add(code->name->name, true);
    return on;
}

ca_list *deppurdon(ca_context *c, dep_session *session, dep_progunit *unit, library_unit *, int32_t follow_copies)
{
    ca_list *out = calpcreate(c, 0, nullptr);
    if (!out)
        return nullptr;
    dep_session_context *cx = dep_cx(session);
    for (int32_t n = 0; n < calpnitems(c, cx->namespaces); ++n) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, n));
        for (int32_t i = 0; ns->units && i < calpnitems(c, ns->units); ++i) {
            for (auto *u = reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, i)); u;
                 u = follow_copies ? u->copy : nullptr) {
                ca_list *on = u->fields.dependencies;
                if (u != unit && on && calpfind(c, on, reinterpret_cast<uintptr_t>(unit)) >= 0)
                    calpinsert(c, out, -2, reinterpret_cast<uintptr_t>(u));
            }
        }
    }
    return out;
}

void dep_set_spec_text(ca_context *c, dep_progunit *u, const std::string &spec)
{
    dep_free(c, u->spec_text);
    u->spec_text = spec.empty() ? nullptr : dep_strdup(c, spec.c_str());
}

uint32_t deppuluapply(ca_context *c, dep_progunit *u, library_unit *code, const char *new_spec, const char *old_spec,
                      int32_t, ca_list *dependants)
{
    // The state made by the old code (the unit's and its counterpart's) goes with it.
    uint32_t first = deppudinstantiate(c, u);
    // The users' code finds the new code by the unit's name when it runs, so code that keeps
    // what they were compiled against needs nothing re-pointed.
    const bool kept = code && dependants &&
                      ((new_spec && old_spec && depspdifferent(c, new_spec, old_spec) == 0) ||
                       dep_unit_kind(u) == DEP_KIND_PACKAGE_BODY);
    if (!kept) {
        ca_list *users = dependants ? dependants : deppurdon(c, u->session, u, nullptr, 1);
        // Invalidating one user can take others with it; the list holds them all first.
        for (int32_t i = 0; users && i < calpnitems(c, users); ++i)
            if (uint32_t status = deppuinvalidate(c, reinterpret_cast<dep_progunit *>(calpitem(c, users, i)), 1, 1);
                status && !first)
                first = status;
        if (users && users != dependants)
            calpdestroy(c, users);
    }
    if (code)
        dep_take_code(c, u, code);
    return first;
}

uint32_t deppulset(ca_context *c, dep_session *session, dep_progunit *u, deppu_request *r)
{
    library_unit *code = (r->mask1 & 0x10) ? r->compiled : nullptr;
    uint32_t kind = dep_unit_kind(u);
    if (r->mask1 & 0x10000)
        kind = r->kind;
    else if (code && deplutype(session, code) != DEP_KIND_UNKNOWN)
        kind = deplutype(session, code);
    if (code && code->name && code->name->name && (dep_cx(session)->flags & DEPCX_CLASH_CHECK)) {
        int32_t found = 0;
        ca_list *clashes = nullptr;
        if (deppugclashes(c, session, u, code->name->name, kind, u->ns, &found, &clashes))
            return 2;
        int32_t declined = 0;
        const uint32_t status =
            found && clashes ? deppurmclashes(c, session, clashes, u->ns, code->name->name, 1, &declined) : 0;
        if (clashes)
            calpdestroy(c, clashes);
        if (status)
            return 2;
        if (declined)
            return 3;
    }
    u->fields.kind = kind;
    u->fields.mask1 |= 0x10000;
    u->name_known = false;
    std::string spec;
    if (code && (kind & (DEP_KIND_FUNCTION_BODY | DEP_KIND_PROCEDURE_BODY))) {
        std::string source;
        for (auto [text, length] : {std::pair{u->fields.head_text, u->fields.head_length},
                                    std::pair{u->fields.main_text, u->fields.main_length},
                                    std::pair{u->fields.tail_text, u->fields.tail_length}})
            if (text)
                source.append(text, length);
        uint32_t capacity = 0;
        char *text = depspspec(c, source.c_str(), nullptr, &capacity);
        spec = text ? text : "";
        dep_free(c, text);
    }
    dep_set_spec_text(c, u, spec);
    if (deppuinvalidate(c, u, 1, 0))
        return 2;
    dep_release_code(u);
    if (!code)
        return 0;
    dep_take_code(c, u, code);
    u->compiled_mark = 1;
    u->modified = 0;
    u->invalidated = 0;
    // Units compiled against this code before it was installed name it now.
    dep_session_context *cx = dep_cx(session);
    for (int32_t n = 0; n < calpnitems(c, cx->namespaces); ++n) {
        auto *ns = reinterpret_cast<dep_namespace *>(calpitem(c, cx->namespaces, n));
        for (int32_t i = 0; ns->units && i < calpnitems(c, ns->units); ++i) {
            auto *other = reinterpret_cast<dep_progunit *>(calpitem(c, ns->units, i));
            if (other != u && other->fields.compiled && !other->original && other->own_dependencies) {
                drop_dependencies(c, other);
                other->fields.dependencies = deppudon(c, session, other->fields.compiled);
                other->own_dependencies = other->fields.dependencies != nullptr;
            }
        }
    }
    return 0;
}
