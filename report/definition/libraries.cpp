// Language libraries of a report module: finding and attaching the libraries a report
// names, the module's list of attached libraries, and detaching them on close.
//
// Entry points: qrolib_attach_list, qrolib_open_file, qroenv_on_library_event,
// defmod_detach_libraries, defmod_destroy_library_list, defmod_close, defid_copy_name_list.
//
// The calls that really attach a library belong to the language environment and come in
// through run_context::libraries; without them every found library is refused (753).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "definition_store.h"
#include "libraries.h"
#include "program_units.h"
#include "k25_messages.h"

namespace {

template <typename T>
T *lock(run_context *rc, defhandle *h)
{
    return h ? static_cast<T *>(defmem_lock(rc, h)) : nullptr;
}

std::vector<std::string> texts_of(run_context *rc, ca_list *list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
        auto *p = reinterpret_cast<const char *>(calpitem(rc->ca, list, i));
        out.push_back(p ? p : "");
    }
    return out;
}

void fail_with(run_context *rc, uint32_t message, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, (int32_t)message, nullptr);
    err_set_pending(rc, ERR_KIND_REPORT, message);
    rc->pending_flags |= ERR_PENDING_SHOWN;
}

void free_entry(run_context *rc, qrolib_entry *e)
{
    for (int32_t i = 0; e->lines && i < calpnitems(rc->ca, e->lines); ++i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, e->lines, i)));
    if (e->lines) calpdestroy(rc->ca, e->lines);
    rmem_free(rc, e->name);
    rmem_free(rc, e);
}

}  // namespace

void qroenv_on_library_event(run_context *rc, defhandle *module, int32_t event, uintptr_t handle, const char *name,
                             uint32_t location, ca_list *unit_names)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m) return;
    if (event == 4) {
        if (!m->libraries) m->libraries = calpcreate(rc->ca, 0, nullptr);
        auto *e = static_cast<qrolib_entry *>(rmem_alloc(rc, sizeof(qrolib_entry)));
        std::string listed = (location == QROLIB_DATABASE ? "DB:" : "") + std::string(name ? name : "");
        bool ok = m->libraries && e;
        if (ok) {
            e->name = rmem_strdup(rc, listed.c_str());
            e->location = location;
            e->handle = handle;
            e->lines = calpcreate(rc->ca, 0, nullptr);
            std::vector<std::string> lines = texts_of(rc, unit_names);
            std::sort(lines.begin(), lines.end());
            for (const std::string &line : lines)
                ok = ok && e->lines && calpinsert(rc->ca, e->lines, -2, (uintptr_t)rmem_strdup(rc, line.c_str())) == 0;
            ok = ok && e->name && calpinsert(rc->ca, m->libraries, -2, (uintptr_t)e) == 0;
        }
        if (!ok) {
            if (e) free_entry(rc, e);
            err_set_pending(rc, ERR_KIND_COMMON, 0);
        }
        m->h.flags |= DEFF_CHANGED;
    } else if (event == 8) {
        for (int32_t i = 0; m->libraries && i < calpnitems(rc->ca, m->libraries); ++i) {
            auto *e = reinterpret_cast<qrolib_entry *>(calpitem(rc->ca, m->libraries, i));
            if (e->handle != handle) continue;
            calpdelete(rc->ca, m->libraries, i);
            free_entry(rc, e);
            break;
        }
    }
    defmem_unlock(rc, module);
}

uint32_t qrolib_open_file(run_context *rc, defhandle *module, const char *name, bool *newer, uintptr_t *opened)
{
    char found[1024];
    uint32_t size = sizeof found;
    ca_list *path = rc->search_paths ? rc->search_paths[PATH_GENERAL] : nullptr;
    int32_t where = path_find_file(rc, path, name, PATH_DB | PATH_FILES | PATH_DOZ, found, &size);
    if (where == 0) {
        fail_with(rc, 756, name);
        return 756;
    }
    const bool in_database = where == 2;
    uintptr_t handle = 0;
    uint8_t date[7] = {};
    ca_list *units = calpcreate(rc->ca, 0, nullptr);
    uint32_t r = rc->libraries && rc->libraries->attach && units
                     ? rc->libraries->attach(rc, found, in_database ? 1 : 0, &handle, units, date)
                     : 1;
    if (r == 0 && opened) *opened = handle;
    if (r == 0 && module) {
        qroenv_on_library_event(rc, module, 4, handle, found, in_database ? QROLIB_DATABASE : QROLIB_FILE, units);
        auto *m = lock<defobj_module>(rc, module);
        if (std::memcmp(date, m->mod_date, 7) > 0) *newer = true;
        defmem_unlock(rc, module);
    }
    for (int32_t i = 0; units && i < calpnitems(rc->ca, units); ++i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, units, i)));
    if (units) calpdestroy(rc->ca, units);
    if (r == 0) return 0;
    uint32_t message = r == QROLIB_NOT_FOUND ? 756 : 753;
    fail_with(rc, message, name);
    return message;
}

void defid_copy_name_list(run_context *rc, ca_list *source, ca_list *destination)
{
    for (int32_t i = 0; source && destination && i < calpnitems(rc->ca, source); ++i)
        if (defhandle *copy = defmem_dup(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, source, i))))
            if (calpinsert(rc->ca, destination, -2, (uintptr_t)copy) != 0) defmem_free(rc, copy);
}

uint32_t qrolib_attach_list(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    // The names stay with the module: they are what the next save writes to TOOL_LIBRARY,
    // and a report whose library could not be attached now must not lose it.
    ca_list *names = calpcreate(rc->ca, 0, nullptr);
    defid_copy_name_list(rc, m->library_names, names);
    defmem_unlock(rc, module);
    auto free_names = [&] {
        for (int32_t i = 0; names && i < calpnitems(rc->ca, names); ++i)
            defmem_free(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, names, i)));
        if (names) calpdestroy(rc->ca, names);
    };
    bool newer = false;
    uint32_t remembered = 0;
    std::string remembered_name;
    for (int32_t i = 0; names && i < calpnitems(rc->ca, names); ++i) {
        const std::string name = defmem_text(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, names, i)));
        uint32_t r = qrolib_open_file(rc, module, name.c_str(), &newer);
        if (r == 0) continue;
        if (rc->pending_kind != ERR_KIND_REPORT) {
            free_names();
            return r;
        }
        // A library that cannot be had does not keep the others away.
        remembered = r;
        remembered_name = name;
        rc->pending_flags = 0;
    }
    free_names();
    if (newer) {
        err_report_message(rc, K25_LIBRARY_IS_NEWER_THAN_REPORT_ITS, nullptr);
        lock<defobj_module>(rc, module)->stale_state |= 0x02;
        defmem_unlock(rc, module);
    }
    if (remembered) {
        err_set_message_arg(rc, 0, remembered_name.c_str(), 1);
        err_set_pending(rc, ERR_KIND_REPORT, remembered);
        rc->pending_flags |= ERR_PENDING_SHOWN;
    }
    return remembered;
}

uint32_t defmod_detach_libraries(run_context *rc, defhandle *module, int32_t flags)
{
    auto *m = lock<defobj_module>(rc, module);
    std::vector<qrolib_entry *> entries;
    for (int32_t i = 0; m->libraries && i < calpnitems(rc->ca, m->libraries); ++i)
        entries.push_back(reinterpret_cast<qrolib_entry *>(calpitem(rc->ca, m->libraries, i)));
    defmem_unlock(rc, module);
    uint32_t result = 0;
    for (qrolib_entry *e : entries) {
        const qrolib_environment *env = rc->libraries;
        bool held = e->handle && env && env->holds && env->holds(rc, e->handle);
        if (held) {
            uint32_t r = env->detach ? env->detach(rc, e->handle) : 0;
            if (r != 0) {
                err_set_pending(rc, ERR_KIND_COMMON_CODED, r);
                return r;
            }
        } else if (!(flags & 0x01)) {
            result = QROLIB_NOT_HELD;
        }
        e->handle = 0;
    }
    return result;
}

void defmod_destroy_library_list(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m) return;
    for (int32_t i = 0; m->libraries && i < calpnitems(rc->ca, m->libraries); ++i)
        free_entry(rc, reinterpret_cast<qrolib_entry *>(calpitem(rc->ca, m->libraries, i)));
    if (m->libraries) calpdestroy(rc->ca, m->libraries);
    m->libraries = nullptr;
    defmem_unlock(rc, module);
}

uint32_t qrolib_language_attach(run_context *rc, dep_session *session, dep_namespace *ns, const char *found,
                                int32_t in_database, uintptr_t *handle, ca_list *unit_names, uint8_t date[7])
{
    ca_context *c = rc->ca;
    if (!session) return QROLIB_NOT_FOUND;
    std::string name = found ? found : "";
    cael_attributes where{};
    where.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE;
    where.element_class = 1;
    where.text = const_cast<char *>(name.c_str());
    where.length = static_cast<uint32_t>(name.size());
    depal_request r{};
    std::string attach_name;
    if (in_database) {
        where.kind = QROLIB_DATABASE;
        where.value = reinterpret_cast<uintptr_t>(rc->database);
        // A name with an owner part is attached under its name part.
        const size_t dot = name.find('.');
        attach_name = dot == std::string::npos ? name : name.substr(dot + 1);
        r.mask = 0x241 | (dot == std::string::npos ? 0u : 0x400u);
    } else {
        where.kind = QROLIB_FILE;
        std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
        if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
        for (char &ch : base) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        attach_name = base;
        r.mask = 0x4241;
        r.text = const_cast<char *>(name.c_str());
    }
    ca_element *location = caelcreate(c, &where);
    if (!location) return caxercode(c) ? caxercode(c) : 1;
    r.ns = ns;
    r.location = location;
    r.name = const_cast<char *>(attach_name.c_str());
    dep_attached *a = depalcreate(session, &r);
    caeldestroy(c, location);
    if (!a) {
        const uint32_t code = caxercode(c);
        if (code == 0x191E0585u) caxerpop(c);
        return code == 0x191E0585u || code == QROLIB_NOT_FOUND ? QROLIB_NOT_FOUND : (code ? code : 1);
    }
    *handle = reinterpret_cast<uintptr_t>(a);
    depal_request got{};
    got.mask = 0x2 | 0x8;
    got.library_request.mask = 0x200;
    if (depalget(c, a, &got) == 0) {
        std::memcpy(date, got.library_request.mod_date, 7);
        for (int32_t i = 0; got.contents && i < calpnitems(c, got.contents); ++i) {
            auto *e = reinterpret_cast<depli_entry *>(calpitem(c, got.contents, i));
            const std::string line = qrounit_format_name(c, session, e->name, e->type);
            if (char *text = rmem_strdup(rc, line.c_str())) calpinsert(c, unit_names, -2, reinterpret_cast<uintptr_t>(text));
        }
    }
    return 0;
}

int32_t qrolib_language_holds(run_context *rc, dep_session *session, uintptr_t handle)
{
    depcx_request r{};
    r.mask0 = 1u << 14;
    if (!session || depcxget(session, &r) || !r.attached) return 0;
    return calpfind(rc->ca, r.attached, handle) >= 0 ? 1 : 0;
}

uint32_t qrolib_language_detach(run_context *rc, uintptr_t handle)
{
    return depaldestroy(rc->ca, reinterpret_cast<dep_attached *>(handle)) ? caxercode(rc->ca) : 0;
}

namespace {

// The private property list of a namespace, where a library's module record is kept.
ca_list *properties_of(ca_context *c, dep_namespace *ns)
{
    depns_request q{};
    q.mask = 0x1000;
    return ns && depnsget(c, ns, &q) == 0 ? q.private_properties : nullptr;
}

defhandle *module_of_library(ca_context *c, dep_open_library *library, dep_namespace **ns_out = nullptr)
{
    depol_request q{};
    q.mask = 0x1;
    if (!library || depolget(c, library, &q)) return nullptr;
    if (ns_out) *ns_out = q.ns;
    uintptr_t value = 0;
    int32_t found = 0;
    ca_list *props = properties_of(c, q.ns);
    if (!props || dexprget(c, props, QROLIB_MODULE_PROPERTY, &value, &found) || !found) return nullptr;
    return reinterpret_cast<defhandle *>(value);
}

std::string name_part(const std::string &name)
{
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

}  // namespace

dep_open_library *qrolib_create_library_object(run_context *rc, defhandle *descriptor, const char *name,
                                               int32_t store_kind, uint32_t mode, const char *library_name)
{
    ca_context *c = rc->ca;
    dep_session *session = rc->libraries && rc->libraries->session ? rc->libraries->session(rc) : nullptr;
    std::string where_text = name ? name : "";
    if (store_kind != DEFDB_DATABASE && descriptor) {
        char *composed = deffile_compose_name(rc, descriptor);
        where_text = composed ? composed : "";
        rmem_free(rc, composed);
    }
    const std::string library = library_name ? std::string(library_name)
                                             : store_kind == DEFDB_DATABASE ? name_part(where_text)
                                                                            : std::string(name ? name : "");
    if (!session) {
        fail_with(rc, 755, library.c_str());
        return nullptr;
    }
    cael_attributes where{};
    where.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH | CAEL_ATTR_VALUE;
    where.kind = store_kind == DEFDB_DATABASE ? QROLIB_DATABASE : QROLIB_FILE;
    where.element_class = 1;
    where.text = const_cast<char *>(where_text.c_str());
    where.length = static_cast<uint32_t>(where_text.size());
    if (store_kind == DEFDB_DATABASE) where.value = reinterpret_cast<uintptr_t>(rc->database);
    ca_element *location = caelcreate(c, &where);
    if (!location) {
        err_set_pending(rc, ERR_KIND_COMMON, 0);
        return nullptr;
    }
    depol_request r{};
    r.mask = 0x900 | 0x21 | (store_kind == DEFDB_DATABASE && where_text.find('.') != std::string::npos ? 0x200u : 0u);
    r.location = location;
    r.access = mode;
    r.name = const_cast<char *>(library.c_str());
    dep_open_library *o = depolcreate(c, session, &r);
    caeldestroy(c, location);
    if (!o) {
        const uint32_t code = caxercode(c);
        fail_with(rc, code == QROLIB_NOT_FOUND ? 756 : code == 0x191EE585u ? 758 : 755, library.c_str());
    }
    return o;
}

defhandle *qrolib_open_module_library(run_context *rc, const char *name, defhandle *descriptor, int32_t store_kind)
{
    std::string library = name ? name : "";
    if (store_kind == DEFDB_DATABASE) {
        library = name_part(library);
    } else if (descriptor) {
        char *composed = deffile_compose_name(rc, descriptor);
        const std::string file = composed ? composed : "";
        rmem_free(rc, composed);
        if (access(file.c_str(), F_OK) != 0) {
            fail_with(rc, 101, file.c_str());
            return nullptr;
        }
        auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, descriptor));
        library = defmem_text(rc, d->name);
        defmem_unlock(rc, descriptor);
    }
    dep_open_library *o = qrolib_create_library_object(rc, descriptor, name, store_kind, 3, library.c_str());
    if (!o) return nullptr;
    return module_of_library(rc->ca, o);
}

uint32_t qroenv_on_object_event(ca_context *c, uintptr_t, uint32_t event, uintptr_t library, uintptr_t client)
{
    auto *rc = reinterpret_cast<run_context *>(client);
    if (caxernerrors(c) > 0) return 0;
    rc->pending_kind = ERR_KIND_NONE;
    auto *o = reinterpret_cast<dep_open_library *>(library);
    depol_request q{};
    q.mask = 0x1 | 0x20;
    if (depolget(c, o, &q)) return 0;
    const std::string name = q.name ? q.name : "";
    if (event == 0x10000) {
        defhandle *module = defmod_new(rc, name.c_str(), 4, 3);
        ca_list *props = module ? properties_of(c, q.ns) : nullptr;
        if (!props || dexprset(c, props, QROLIB_MODULE_PROPERTY, reinterpret_cast<uintptr_t>(module), nullptr)) {
            if (module) defmod_free(rc, module);
            err_set_pending(rc, ERR_KIND_COMMON, 0);
            return 0;
        }
        rc->current_module = module;
        return 0;
    }
    defhandle *module = module_of_library(c, o);
    if (!module) return 0;
    auto *m = lock<defobj_module>(rc, module);
    const bool closing = (m->h.flags & DEFF_CLOSING) != 0;
    if (!closing && (event == 4096 || event == 0x800000) && defmem_text(rc, m->h.name) != name) {
        defmem_free_clear(rc, &m->h.name);
        m->h.name = defmem_strdup(rc, name.c_str());
    }
    defmem_unlock(rc, module);
    if (!closing && event == 0x20000) {
        dexprremove(c, properties_of(c, q.ns), QROLIB_MODULE_PROPERTY);
        if (rc->current_module == module) rc->current_module = nullptr;
        defmod_free(rc, module);
    }
    return 0;
}

void defmod_close(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m) return;
    // Marked first: a library the close detaches sends its module events, which must neither
    // rename nor free a module on its way out.
    m->h.flags |= DEFF_CLOSING;
    const bool stored = m->store_kind == DEFDB_DATABASE;
    defmem_unlock(rc, module);
    // A run already stopping on an error leaves the database and the language session as they
    // are; the module's memory goes all the same, as a server runs one job after another.
    bool stopping = (rc->pending_flags & ERR_PENDING_SET) != 0;
    if (!stopping && stored) {
        if (caxercode(rc->ca) != 0) {
            // What failed before the close stops the run, already said.
            err_pending_from_common_area(rc);
            rc->pending_flags |= ERR_PENDING_SHOWN;
            stopping = true;
        } else if (rc->store) {
            defdb_rollback_module(rc, module);
            stopping = (rc->pending_flags & ERR_PENDING_SET) != 0;
        }
    }
    if (!stopping)
        defmod_detach_libraries(rc, module, 1);
    // A module the rollback did not take out of the run's database modules leaves them now.
    if (rc->database_modules) calpfdelete(rc->ca, rc->database_modules, (uintptr_t)module);
    defmod_free(rc, module);
}
