// Library units of form and menu code: when the language runtime meets a name that no loaded
// unit holds (a trigger calling a procedure of a library the form attaches), the session's
// library-unit loading slot asks the runtime. A loader the session already had is asked first;
// then the libraries attached to the current code namespace, the form's (or the menu's) and
// the namespaces above it, are searched, and the unit found is decoded into the namespace that
// attached the library, so every later caller shares it.
//
// Entry points: ipfgl3_install_unit_hook, ipfgl3_unit_hook.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "ca_context.h"
#include "dep.h"
#include "ifgc.h"
#include "ip.h"
#include "quarro_engine.h"

namespace {

// Keep masks of a library unit found by name: normal and in debug mode.
constexpr uint32_t kLibraryMask = 0x2001C010u, kLibraryDebugMask = 0x3001C013u;

using loader_fn = int32_t (*)(runtime_session *, void *, qro_image_reader *, const char *, const char *, const char *,
                              int32_t, library_unit **);

// The loader each session's table held before the hook took its slot. Tables are the
// sessions' own and live as long as they do; a table made again at a freed one's address is
// recorded again when its session installs the hook.
std::mutex previous_lock;
std::unordered_map<const system_operations_table *, loader_fn> &previous_loaders()
{
    static std::unordered_map<const system_operations_table *, loader_fn> table;
    return table;
}

loader_fn previous_of(const system_operations_table *t)
{
    std::lock_guard<std::mutex> hold(previous_lock);
    auto &table = previous_loaders();
    auto at = table.find(t);
    return at == table.end() ? nullptr : at->second;
}

// The unit kinds the runtime asks for, as the program model's kind sets.
uint32_t kind_set(int32_t kind)
{
    switch (kind) {
    case 1: return DEP_KIND_PACKAGE_SPEC;
    case 2: return DEP_KIND_FUNCTION_SPEC | DEP_KIND_PROCEDURE_SPEC;
    case 3: return DEP_KIND_ANY_BODY;
    case 5: return 512;
    case 6: return 256;
    default: return 0;
    }
}

// The library's unit as the program model decodes it, or null.
library_unit *find_in_libraries(dep_session *session, ipgch c, const char *name, uint32_t kinds)
{
    auto *ns = static_cast<dep_namespace *>(nullptr);
    if (c->flags & IPGC_MENU_CURRENT)
        ns = c->menu_code_namespace ? c->menu_code_namespace : static_cast<dep_namespace *>(c->menu_namespace);
    else
        ns = c->form_code && c->form_code->ns ? c->form_code->ns : static_cast<dep_namespace *>(c->form_namespace);
    if (!ns) return nullptr;
    ca_context *area = static_cast<ca_context *>(c->common_area);
    const uint32_t mask = (c->flags & IPGC_DEBUG) ? kLibraryDebugMask : kLibraryMask;
    // The specification of a stand-alone subprogram is the body the library stores.
    dep_progunit *unit = depns02alfind(session, ns, name, kinds, mask, 0);
    if (!unit && kinds == (DEP_KIND_FUNCTION_SPEC | DEP_KIND_PROCEDURE_SPEC))
        unit = depns02alfind(session, ns, name, DEP_KIND_FUNCTION_BODY | DEP_KIND_PROCEDURE_BODY, mask, 0);
    if (!unit) return nullptr;
    deppu_request got{};
    got.mask1 = 0x10;
    if (deppuget(area, unit, &got)) return nullptr;
    return got.compiled;
}

}  // namespace

int32_t ipfgl3_unit_hook(runtime_session *s, void *host, qro_image_reader *reader, const char *database,
                         const char *owner, const char *name, int32_t kind, library_unit **parent)
{
    const uint32_t kinds = kind_set(kind);
    if (!s || !name || !*name || !kinds) return -1;
    if (loader_fn previous = s->globals ? previous_of(s->globals->ops) : nullptr) {
        const int32_t found = previous(s, host, reader, database, owner, name, kind, parent);
        if (found >= 0) return found;
    }
    depcx_request got{};
    got.mask0 = 0x1;
    if (depcxget(s, &got) != 0 || !got.host_data) return -1;
    ipgch c = reinterpret_cast<ipgch>(got.host_data);
    ca_context *area = static_cast<ca_context *>(c->common_area);
    const int32_t errors = caxernerrors(area);
    library_unit *unit = find_in_libraries(s, c, name, kinds);
    // What the search left on the error stack is the search's own; the runtime reports the
    // name it could not resolve.
    while (caxernerrors(area) > errors) caxerpop(area);
    if (!unit || unit->slot <= 0) return -1;
    if (parent) {
        if (!unit->parent && *parent) unit->parent = *parent;
        *parent = unit->parent;
    }
    return unit->slot;
}

int32_t ipfgl3_install_unit_hook(void *session_context)
{
    auto *session = static_cast<dep_session *>(session_context);
    if (!session) return 1;
    depcx_request r{};
    r.mask0 = 1u << 1;
    if (depcxget(session, &r) != 0 || !r.sysops) return 1;
    system_operations_table *t = r.sysops;
    if (t->load_unit != &ipfgl3_unit_hook) {
        std::lock_guard<std::mutex> hold(previous_lock);
        previous_loaders()[t] = t->load_unit;
        t->load_unit = &ipfgl3_unit_hook;
    }
    return 0;
}
