// Module open, save under a new name, run-only generation and delete from the database:
// what the runtime's menu commands and file dialogs call. These decide what to open or
// write, ask the user and check names and rights; the definition store reads and writes.
//
// Entry points: fe_module_type_of_file, fe_open_module, fe_save_as_file,
// fe_generate_runonly_file, fe_delete_module_from_db, fe_confirm_overwrite.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

#include "db.h"
#include "definition.h"
#include "definition_store.h"
#include "runctl.h"
#include "sosd/sca_file.h"
#include "k25_messages.h"

namespace {

ut_context *store_ctx(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }
ros_store *store_of(run_context *rc) { return static_cast<ros_store *>(rc->store); }

void call(run_context *rc, run_busy_fn fn, int32_t on)
{
    if (fn) fn(rc, 0, on);
}

const char *default_extension(int32_t module_type)
{
    switch (module_type) {
    case 1: return "rdf";
    case 2: return "sql";
    case 4: return "doz";
    case 5: return "rep";
    default: return "";
    }
}

uint32_t lookup_mask(int32_t module_type)
{
    switch (module_type) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 8;
    default: return 0;
    }
}

void report_name(run_context *rc, int32_t message, const char *name)
{
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, message, nullptr);
}

bool file_exists(run_context *rc, const char *name)
{
    int32_t before = caxernerrors(rc->ca);
    bool exists = scabfexist(rc->ca, name) != 0;
    if (caxernerrors(rc->ca) > before && caxercode(rc->ca) == SCAB_ERR_MISSING) caxerpop(rc->ca);
    return exists;
}

// The version lock is the run connection's and would hold up the store's own session that
// deletes the module's rows: it ends before them, and the other open modules lock their
// rows again.
void end_version_lock(run_context *rc)
{
    if (auto *lda = static_cast<upi_logon_area *>(rc->database)) upirol(lda);
    defdb_relock_modules(rc);
}

}  // namespace

int32_t fe_module_type_of_file(run_context *rc, const char *name)
{
    // The platform keeps no type and creator codes: the extension decides.
    if (!name || std::strlen(name) >= 512) return 1;
    char d[512], b[512], e[512];
    upifns(name, d, b, e);
    static const struct { const char *extension; int32_t type; } kTypes[] = {{"rdf", 1}, {"sql", 2}, {"doz", 4}, {"rep", 5}};
    for (const auto &t : kTypes)
        if (defobj_compare_texts(rc, e, t.extension) == 0) return t.type;
    return 1;
}

int32_t fe_confirm_overwrite(run_context *rc, const char *name)
{
    return fe_alert(rc, 2, 20109, nullptr, 20100, 20101, 10307, 2, 1, &name);
}

int32_t fe_open_module(run_context *rc, int32_t store_kind, const char *name, defhandle **out, int32_t *module_type)
{
    *out = nullptr;
    uint32_t modid = 0;
    if (store_kind == 1) {
        if (!store_ctx(rc) || !store_of(rc)) {
            err_report_message(rc, K25_NO_DATABASE_CONNECTION_IS_SUITABLE_FOR, nullptr);
            return 0;
        }
        std::string user = defdb_connect_user(rc), found_name = name;
        int32_t found = 0, own = 0;
        uint32_t mask = (uint32_t)*module_type;
        if (!defdb_lookup_module(rc, store_ctx(rc), store_of(rc), user, found_name, &modid, &found, &own, &mask)) return 0;
        if (!found) {
            report_name(rc, 535, name);
            return 0;
        }
        *module_type = (int32_t)mask;
    } else {
        *module_type = fe_module_type_of_file(rc, name);
        // A report file named as a text definition is read as the text it is, as the runner
        // reads it and as Save As writes it under that name.
        const size_t n = std::strlen(name);
        if (store_kind == DEFDB_BINARY_FILE && *module_type == 1 && n > 4 && strcasecmp(name + n - 4, ".rex") == 0)
            store_kind = DEFDB_TEXT_FILE;
    }
    defhandle *module = defmod_open(rc, store_kind, name, modid, *module_type);
    if (!module) return 0;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const int32_t type = m->module_type;
    defmem_unlock(rc, module);
    if (type == 5 && rc->program_type == 1) {
        defmod_free(rc, module);
        report_name(rc, 607, name);
        return 0;
    }
    *module_type = type;
    *out = module;
    return 1;
}

int32_t fe_save_as_file(run_context *rc, int32_t store_kind, const char *name, run_busy_fn before, run_busy_fn after)
{
    defhandle *module = rc->current_module;
    if (!module || !name) return 0;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const int32_t type = m->module_type;
    defmem_unlock(rc, module);
    std::string full = name, checked = name;
    bool exists = false;
    uint32_t modid = 0;
    std::string user;
    if (store_kind == 2) {
        if (std::strlen(name) >= 512) {
            report_name(rc, 521, name);
            return 1;
        }
        char d[512], b[512], e[512], composed[1024];
        upifns(name, d, b, e);
        checked = b;
        if (!e[0]) {
            if (upifnc(nullptr, 0, b, default_extension(type), d, composed, sizeof composed) < 0) {
                report_name(rc, 521, name);
                return 1;
            }
            full = composed;
            exists = file_exists(rc, composed);
        }
    } else {
        call(rc, before, 1);
        user = defdb_connect_user(rc);
        std::string found_name = name;
        int32_t found = 0, own = 0;
        uint32_t mask = lookup_mask(type);
        int32_t ran = store_ctx(rc) && store_of(rc) &&
                      defdb_lookup_module(rc, store_ctx(rc), store_of(rc), user, found_name, &modid, &found, &own, &mask);
        call(rc, after, 0);
        if (!ran) return 0;
        if (found && !own) {
            report_name(rc, 521, name);
            return 1;
        }
        exists = found != 0;
    }
    if (exists) {
        int32_t answer = fe_confirm_overwrite(rc, full.c_str());
        if (answer == 2) return 1;
        if (answer != 1) return 0;
        if (store_kind == 1 && type != 4) {
            if (!defdb_lock_module_version(rc, modid, type, 1)) return 1;
            end_version_lock(rc);
            call(rc, before, 1);
            // The module row goes too: the save that follows writes the module under a fresh
            // id, and a row kept under the old one would be a second module of that name with
            // nothing in it.
            int32_t deleted = defdb_delete_module_rows(rc, user.c_str(), modid, 1);
            call(rc, after, 0);
            if (!deleted) return 1;
        }
    }
    int32_t reason = 0;
    if (!defname_is_valid(rc, checked.c_str(), 0, &reason)) {
        char extra[80] = "";
        if (reason == DEFNAME_TOO_LONG) msg_get_text(rc, DEFNAME_TOO_LONG, extra, sizeof extra);
        err_set_message_arg(rc, 0, name, 1);
        err_report_message(rc, K25_MODULE_CANNOT_BE_SAVED_UNDER_NAME, reason == DEFNAME_TOO_LONG ? extra : nullptr);
        return 1;
    }
    return 2;
}

int32_t fe_generate_runonly_file(run_context *rc, const char *file_name, run_busy_fn before, run_busy_fn after)
{
    defhandle *module = rc->current_module;
    if (!module) return 1;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const int32_t old_type = m->module_type, old_kind = m->store_kind;
    const uint32_t old_id = m->modid;
    const uint8_t old_flags = m->h.flags;
    defhandle *old_name = defmem_dup(rc, m->h.name);
    defhandle *old_descriptor = m->store_descriptor ? defmod_copy_store_descriptor(rc, m->store_descriptor) : nullptr;
    m->module_type = 5;
    m->store_kind = 2;
    defmem_unlock(rc, module);

    int32_t result = 1;
    int32_t answer = fe_save_as_file(rc, 2, file_name, before, after);
    if (answer == 2) {
        call(rc, before, 1);
        if (rc->dialogs && rc->dialogs->compile_units && rc->dialogs->compile_units(rc, module) > 0) {
            err_report_message(rc, K25_PROGRAM_UNITS_OF_REPORT_HAVE_COMPILATION, nullptr);
            std::string name = defmod_name_text(rc, module);
            report_name(rc, 1430, name.c_str());
            result = 1;
        } else {
            result = defmod_save(rc, module, 2, file_name);
        }
    } else {
        result = answer == 1 ? 0 : 1;
    }
    // The module is what it was before, whatever happened: its type, store and name.
    m = static_cast<defobj_module *>(defmem_lock(rc, module));
    m->module_type = old_type;
    m->store_kind = old_kind;
    m->modid = old_id;
    m->h.flags = old_flags;
    defmem_free_clear(rc, &m->h.name);
    m->h.name = old_name;
    if (old_descriptor) {
        defmod_free_store_descriptor(rc, m->store_descriptor);
        m->store_descriptor = old_descriptor;
    }
    defmem_unlock(rc, module);
    if (old_kind == 1 && (!rc->database_modules || calpfind(rc->ca, rc->database_modules, (uintptr_t)module) < 0) &&
        defdb_lock_module_version(rc, old_id, old_type, rc->program_type != 2)) {
        if (!rc->database_modules) rc->database_modules = calpcreate(rc->ca, 0, nullptr);
        if (rc->database_modules) calpinsert(rc->ca, rc->database_modules, -2, (uintptr_t)module);
    }
    call(rc, after, 0);
    return result;
}

int32_t fe_delete_module_from_db(run_context *rc, const char *name, int32_t *module_type, run_busy_fn before,
                                 run_busy_fn after, uint32_t *modid)
{
    *modid = 0;
    call(rc, before, 1);
    std::string user = defdb_connect_user(rc), found_name = name;
    int32_t found = 0, own = 0;
    uint32_t mask = (uint32_t)*module_type;
    int32_t ran = store_ctx(rc) && store_of(rc) &&
                  defdb_lookup_module(rc, store_ctx(rc), store_of(rc), user, found_name, modid, &found, &own, &mask);
    call(rc, after, 0);
    if (!ran) return 0;
    *module_type = (int32_t)mask;
    if (!found) {
        report_name(rc, 535, name);
        return 0;
    }
    if (!own) {
        report_name(rc, 536, name);
        return 0;
    }
    if (!defdb_lock_module_version(rc, *modid, *module_type, 1)) return 0;
    if (fe_alert(rc, 2, 20105, nullptr, 20100, 0, 10307, 4, 1, &name) != 1) return 0;
    // The module leaves the open modules before their locks are taken again: its own lock
    // would hold up the deletion of its row for good.
    if (*module_type != 4) defdb_prune_save_list(rc, *modid, rc->database_modules);
    end_version_lock(rc);
    if (*module_type == 4) return 1;
    call(rc, before, 1);
    int32_t deleted = defdb_delete_module_rows(rc, user.c_str(), *modid, 1);
    call(rc, after, 0);
    return deleted;
}
