// Opening a module from its store and saving it to a store: the database tables (on the
// run's definition-store session, with the module's row lock), a binary definition file (a
// page-file record store written beside the target and renamed over it) or a text
// definition file, and a query module's plain SQL file.
//
// Entry points: defmod_open, defmod_write_temp_store, defmod_save, defmod_write_store, defdb_rollback_module,
// defdb_relock_modules, defdb_prune_save_list, defmod_forget_db_source, defmod_open_query_file,
// defmod_write_query_file.
//
// States of a module: new (store kind 0) -> open or saved in a store (1 to 3). defmod_save
// moves it between stores; when the write fails the module is put back where it was, with
// its old name, id, owner and (database) row lock, so that it can be saved again.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "db.h"
#include "definition_store.h"
#include "libraries.h"
#include "sosd/sca_file.h"

namespace {

template <typename T>
T *lock(run_context *rc, defhandle *h)
{
    return h ? static_cast<T *>(defmem_lock(rc, h)) : nullptr;
}

bool pending(run_context *rc) { return rc->pending_flags & ERR_PENDING_SET; }

ut_context *store_ctx(run_context *rc) { return static_cast<ut_context *>(rc->store_context); }

void report(run_context *rc, int32_t number, const char *argument)
{
    if (argument) err_set_message_arg(rc, 0, argument, 1);
    err_report_message(rc, number, nullptr);
    err_set_pending(rc, ERR_KIND_REPORT, (uint32_t)number);
    rc->pending_flags |= ERR_PENDING_SHOWN;
}

const char *temp_dir()
{
    return scabtmpdir();
}

defhandle *new_descriptor(run_context *rc, const char *name, int32_t module_type, int32_t store_kind)
{
    defhandle *d = defmem_alloc(rc, sizeof(defstore_descriptor));
    if (d) deffile_split_name(rc, d, name, module_type, store_kind == DEFDB_DATABASE ? DEFFILE_KEEP : DEFFILE_SPLIT);
    return d;
}

std::string composed(run_context *rc, defhandle *descriptor)
{
    char *name = deffile_compose_name(rc, descriptor);
    std::string s = name ? name : "";
    rmem_free(rc, name);
    return s;
}

// A page-file record store opened with the request the definition files use.
ros_store *open_file_store(run_context *rc, const std::string &path, bool create, int32_t *status)
{
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_FILENAME | rosOPT_OPENMODE | rosOPT_NODUP | rosOPT_SHADOW;
    o.flags = rosBE_FILE;
    o.filename = path.c_str();
    o.openmode = create ? "w n" : "r n";
    *status = 1;
    if (create) {
        *status = roscre(store_ctx(rc), &o);
        if (*status != 1) return nullptr;
    }
    ros_store *st = rosopn(store_ctx(rc), &o);
    if (!st) *status = o.status != 1 && o.status ? o.status : o.detail;
    return st;
}

void add_database_module(run_context *rc, defhandle *module)
{
    if (!rc->database_modules) rc->database_modules = calpcreate(rc->ca, 0, nullptr);
    // A module saved from the database into the database is listed already; a second entry
    // would outlive its removal and be relocked after the module is freed.
    if (rc->database_modules && calpfind(rc->ca, rc->database_modules, (uintptr_t)module) >= 0) return;
    if (!rc->database_modules || calpinsert(rc->ca, rc->database_modules, -2, (uintptr_t)module) != 0)
        err_set_pending(rc, ERR_KIND_COMMON, 0);
}

void remove_database_module(run_context *rc, defhandle *module)
{
    if (rc->database_modules) calpfdelete(rc->ca, rc->database_modules, (uintptr_t)module);
}

// Locks a database module's row (program type 2 opens modules without it).
bool lock_module(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    uint32_t id = m->modid;
    int32_t type = m->module_type;
    defmem_unlock(rc, module);
    return defdb_lock_module_version(rc, id, type, rc->program_type != 2) == 1;
}

defhandle *open_binary(run_context *rc, defhandle *descriptor, const char *name, int32_t module_type, uint32_t modid,
                       deftemp_store *keep)
{
    std::string path = composed(rc, descriptor);
    err_set_message_arg(rc, 0, path.c_str(), 1);
    int32_t status = 0;
    // A server keeps each file's store open while the file is unchanged, and its jobs load
    // their modules from what the first load from it kept.
    std::shared_ptr<deftemp_store> kept;
    auto open = [&](const std::string &file) {
        auto opening = [&] { return open_file_store(rc, file, false, &status); };
        kept = deffile_kept_binary_store(rc, store_ctx(rc), file, opening);
        return kept ? kept->st : opening();
    };
    ros_store *st = open(path);
    if (!st && module_type == 5) {
        // A run-only report may still be only in its report file, or named exactly.
        defhandle *as_report = new_descriptor(rc, name, 1, DEFDB_BINARY_FILE);
        st = open(composed(rc, as_report));
        defmod_free_store_descriptor(rc, as_report);
        if (!st) st = open(name);
    }
    if (!st) {
        // This store reports a missing file with a status of its own, so absence is asked
        // of the file system as well.
        if (status == -211 || status == -221 || access(path.c_str(), F_OK) != 0) {
            report(rc, 1057, path.c_str());
        } else {
            // A file there that the store will not open (its header or root page damaged, its
            // pages cut short) was never read: the open says so, naming the file as given, with
            // the store's account below. The module's own reading error (1059) is the loader's.
            err_set_message_arg(rc, 0, name && *name ? name : path.c_str(), 1);
            defdb_report_store_error(rc, store_ctx(rc), nullptr, 110, status, nullptr);
        }
        return nullptr;
    }
    defdb_load_context lc;
    lc.ctx = store_ctx(rc);
    lc.st = st;
    lc.store_kind = DEFDB_BINARY_FILE;
    lc.modid = modid;
    lc.source = path;
    defhandle *module = defdb_load_kept(rc, &lc, kept.get());
    if (kept) {
        if (module && keep) keep->lent = std::move(kept);
        return module;
    }
    int32_t closed = roscls(store_ctx(rc), st);
    if (module && closed != 1) {
        defdb_report_store_error(rc, store_ctx(rc), nullptr, 103, closed, nullptr);
        defmod_free(rc, module);
        return nullptr;
    }
    return module;
}

defhandle *open_database(run_context *rc, const char *name, uint32_t modid, int32_t module_type)
{
    if (rc->program_type != 2 && defdb_lock_module_version(rc, modid, module_type, 1) != 1) return nullptr;
    defdb_load_context lc;
    lc.ctx = store_ctx(rc);
    lc.st = static_cast<ros_store *>(rc->store);
    lc.store_kind = DEFDB_DATABASE;
    lc.modid = modid;
    lc.source = name;
    // Without an owner part the module is the connect user's.
    if (!std::strchr(name, '.')) lc.owner = defdb_connect_user(rc);
    defhandle *module = defdb_load_module(rc, &lc, name);
    if (module) add_database_module(rc, module);
    return module;
}

}  // namespace

defhandle *defmod_open_query_file(run_context *rc, const char *file_name)
{
    std::ifstream in(file_name, std::ios::binary);
    if (!in) {
        report(rc, 1057, file_name);
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    // A new query module comes with its one query, which takes the text.
    defhandle *module = defmod_new(rc, "", 2, DEFUNIT_CHAR);
    defhandle *query = nullptr;
    if (auto *m = module ? lock<defobj_module>(rc, module) : nullptr) {
        ca_list *queries = m->kind_lists[DEFK_QUERY];
        if (queries && calpnitems(rc->ca, queries) > 0) query = reinterpret_cast<defhandle *>(calpitem(rc->ca, queries, 0));
        defmem_unlock(rc, module);
    }
    if (!query) {
        defmod_free(rc, module);
        return nullptr;
    }
    lock<defobj_query>(rc, query)->query_text = defmem_strdup(rc, text.str().c_str());
    defmem_unlock(rc, query);
    return module;
}

int32_t defmod_write_query_file(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    std::string path = composed(rc, m->store_descriptor);
    ca_list *queries = m->kind_lists[DEFK_QUERY];
    defhandle *q = queries && calpnitems(rc->ca, queries) ? reinterpret_cast<defhandle *>(calpitem(rc->ca, queries, 0))
                                                           : nullptr;
    defmem_unlock(rc, module);
    std::string text = q ? defmem_text(rc, lock<defobj_query>(rc, q)->query_text) : "";
    if (q) defmem_unlock(rc, q);
    std::string partial = path + ".tmp";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    bool ok = out && (out << text) && (out.close(), !out.fail()) && std::rename(partial.c_str(), path.c_str()) == 0;
    std::remove(partial.c_str());
    if (!ok) report(rc, 102, path.c_str());
    return ok ? 1 : 0;
}

int32_t defmod_write_temp_store(run_context *rc, defhandle *module, deftemp_store *out)
{
    // The text goes in a folder of its own (mode 0700), where no one else can put a file or
    // link at its name between its writing and its reading.
    std::string folder = std::string(temp_dir()) + "/" + deftemp_stem(temp_dir()) + "XXXXXX";
    if (!mkdtemp(folder.data())) {
        report(rc, 1051, folder.c_str());
        return 0;
    }
    const std::string text = folder + "/module.rex";
    // The store is the run's copy: the module keeps the ids of its own long values.
    int32_t ok = defmod_write_text_file(rc, store_ctx(rc), module, text.c_str(), temp_dir(), 1);
    if (ok) {
        out->make(store_ctx(rc), temp_dir());
        if (!out->st) {
            err_set_pending(rc, ERR_KIND_STORE, static_cast<uint32_t>(out->status));
            ok = 0;
        } else {
            ok = deffile_run_store_script(rc, text.c_str(), nullptr, out->st);
        }
    }
    unlink(text.c_str());
    rmdir(folder.c_str());
    return ok;
}

defhandle *defmod_open(run_context *rc, int32_t store_kind, const char *name, uint32_t modid, int32_t module_type,
                       deftemp_store *keep)
{
    if (!name) return nullptr;
    defhandle *descriptor = new_descriptor(rc, name, module_type, store_kind);
    if (!descriptor || pending(rc)) {
        defmod_free_store_descriptor(rc, descriptor);
        return nullptr;
    }
    defhandle *module = nullptr;
    if (module_type == 4) {
        module = qrolib_open_module_library(rc, name, store_kind == DEFDB_DATABASE ? nullptr : descriptor, store_kind);
    } else if (store_kind == DEFDB_BINARY_FILE && module_type == 2) {
        module = defmod_open_query_file(rc, composed(rc, descriptor).c_str());
    } else if (store_kind == DEFDB_BINARY_FILE) {
        module = open_binary(rc, descriptor, name, module_type, modid, keep);
    } else if (store_kind == DEFDB_TEXT_FILE) {
        std::string path = composed(rc, descriptor);
        err_set_message_arg(rc, 0, path.c_str(), 1);
        module = defmod_read_text_file(rc, store_ctx(rc), path.c_str(), temp_dir(), keep);
    } else if (store_kind == DEFDB_DATABASE) {
        module = open_database(rc, name, modid, module_type);
    }
    if (!module) {
        defmod_free_store_descriptor(rc, descriptor);
        return nullptr;
    }
    auto *m = lock<defobj_module>(rc, module);
    m->store_kind = store_kind;
    if (!m->store_descriptor) {
        m->store_descriptor = descriptor;
    } else {
        defmod_free_store_descriptor(rc, descriptor);
    }
    if (store_kind != DEFDB_DATABASE) {
        auto *d = lock<defstore_descriptor>(rc, m->store_descriptor);
        defmem_free_clear(rc, &m->h.name);
        m->h.name = defmem_dup(rc, d->name);
        defmem_unlock(rc, m->store_descriptor);
    }
    m->h.flags &= (uint8_t)~DEFF_CHANGED;
    int32_t type = m->module_type;
    defmem_unlock(rc, module);
    // Long-value ids mean something only in the database they came from.
    if (store_kind != DEFDB_DATABASE && type != 4) defmod_reset_long_ids(rc, module);
    return module;
}

int32_t defdb_relock_modules(run_context *rc)
{
    int32_t ok = 1;
    for (int32_t i = 0; rc->database_modules && i < calpnitems(rc->ca, rc->database_modules); ++i)
        if (!lock_module(rc, reinterpret_cast<defhandle *>(calpitem(rc->ca, rc->database_modules, i)))) ok = 0;
    return ok;
}

void defdb_prune_save_list(run_context *rc, uint32_t modid, ca_list *modules)
{
    for (int32_t i = modules ? calpnitems(rc->ca, modules) - 1 : -1; i >= 0; --i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, modules, i));
        auto *m = lock<defobj_module>(rc, h);
        const bool same = m->modid == modid;
        defmem_unlock(rc, h);
        if (same) calpdelete(rc->ca, modules, i);
    }
}

void defmod_forget_db_source(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m) return;
    if (m->store_kind == DEFDB_DATABASE) {
        m->store_kind = 0;
        m->modid = 0;
        defmem_free_clear(rc, &m->owner);
        if (auto *d = lock<defstore_descriptor>(rc, m->store_descriptor)) {
            d->number = 0;
            defmem_unlock(rc, m->store_descriptor);
        }
    }
    defmem_unlock(rc, module);
    defmod_reset_marks(rc, module, 0);
}

int32_t defdb_rollback_module(run_context *rc, defhandle *module)
{
    // A rollback ends the transaction that holds every module's row lock: the module given
    // leaves the list and the others take theirs again.
    remove_database_module(rc, module);
    int32_t r = rosrol(store_ctx(rc), static_cast<ros_store *>(rc->store));
    if (auto *lda = static_cast<upi_logon_area *>(rc->database)) upirol(lda);
    if (r != 1) {
        defdb_report_store_error(rc, store_ctx(rc), static_cast<ros_store *>(rc->store), 1052, r, nullptr);
        return 0;
    }
    return defdb_relock_modules(rc);
}

int32_t defmod_write_store(run_context *rc, defhandle *module)
{
    auto *m = lock<defobj_module>(rc, module);
    int32_t kind = m->store_kind, type = m->module_type;
    uint32_t modid = m->modid;
    std::string user = defdb_connect_user(rc);
    // The connect user owns and creates a module that has neither yet, and always modifies it.
    if (!user.empty()) {
        if (!m->owner) m->owner = defmem_strdup(rc, user.c_str());
        if (!m->creator) m->creator = defmem_strdup(rc, user.c_str());
        defmem_free_clear(rc, &m->modifier);
        m->modifier = defmem_strdup(rc, user.c_str());
    }
    std::string owner = defmem_text(rc, m->owner);
    defhandle *descriptor = m->store_descriptor;
    defmem_unlock(rc, module);
    defmod_mark_unused_tags(rc, module);
    ut_context *ctx = store_ctx(rc);
    int32_t ok = 0;
    if (kind == DEFDB_DATABASE) {
        auto *st = static_cast<ros_store *>(rc->store);
        const bool first_write = modid == 0;
        if (first_write) defmod_reset_marks(rc, module, DEFS_CREATED);
        modid = defdb_assign_module_id(rc, ctx, st, module);
        if (modid == 0) return 0;
        defdb_load_context lc;
        lc.ctx = ctx;
        lc.st = st;
        lc.store_kind = DEFDB_DATABASE;
        lc.owner = owner;
        lc.modid = modid;
        // A module new to the database takes fresh long-value ids: ids it carries from
        // another store would meet the ones the database hands out.
        lc.fresh_long_ids = first_write ? 1 : 0;
        lc.new_module = first_write ? 1 : 0;
        ok = defdb_save_module(rc, &lc, module);
        int32_t r = ok ? roscmt(ctx, st) : rosrol(ctx, st);
        defdb_relock_modules(rc);
        if (r != 1) {
            defdb_report_store_error(rc, ctx, st, 1052, r, nullptr);
            ok = 0;
        }
        if (ok) defmod_reset_marks(rc, module, 0);
    } else if (kind == DEFDB_BINARY_FILE && type == 2) {
        ok = defmod_write_query_file(rc, module);
    } else if (kind == DEFDB_BINARY_FILE) {
        defmod_reset_marks(rc, module, 0);
        lock<defobj_module>(rc, module)->modid = 0;
        defmem_unlock(rc, module);
        std::string target = composed(rc, descriptor);
        err_set_message_arg(rc, 0, target.c_str(), 1);
        char temp[1024];
        if (!deffile_make_backup_name(rc, target.c_str(), temp)) return 0;
        int32_t status = 0;
        ros_store *st = open_file_store(rc, temp, true, &status);
        if (!st) {
            unlink(temp);
            defdb_report_store_error(rc, ctx, nullptr, 1051, status, nullptr);
            return 0;
        }
        defdb_load_context lc;
        lc.ctx = ctx;
        lc.st = st;
        lc.store_kind = DEFDB_BINARY_FILE;
        // The file is new: every long value takes an id of the file's own.
        lc.fresh_long_ids = 1;
        ok = defdb_save_module(rc, &lc, module);
        int32_t r = ok ? roscmt(ctx, st) : 1;
        if (ok && r != 1) {
            defdb_report_store_error(rc, ctx, st, 1051, r, nullptr);
            ok = 0;
        }
        defmod_reset_long_ids(rc, module);
        int32_t closed = roscls(ctx, st);
        if (ok && closed != 1) {
            defdb_report_store_error(rc, ctx, nullptr, 1051, closed, nullptr);
            ok = 0;
        }
        // The target is replaced only by a whole file.
        if (ok && std::rename(temp, target.c_str()) != 0) {
            defdb_report_store_error(rc, ctx, nullptr, 1051, 0, nullptr);
            ok = 0;
        }
        unlink(temp);
    } else if (kind == DEFDB_TEXT_FILE) {
        defmod_reset_marks(rc, module, 0);
        std::string target = composed(rc, descriptor);
        err_set_message_arg(rc, 0, target.c_str(), 1);
        ok = defmod_write_text_file(rc, ctx, module, target.c_str(), temp_dir());
        // The ids the temporary store handed out mean nothing after it is gone.
        defmod_reset_long_ids(rc, module);
    }
    if (ok) {
        lock<defobj_module>(rc, module)->h.flags &= (uint8_t)~DEFF_CHANGED;
        defmem_unlock(rc, module);
    }
    return ok ? 1 : 0;
}

int32_t defmod_save(run_context *rc, defhandle *module, int32_t store_kind, const char *name)
{
    auto *m = lock<defobj_module>(rc, module);
    if (!m || !name) {
        if (m) defmem_unlock(rc, module);
        return 0;
    }
    const int32_t old_kind = m->store_kind, type = m->module_type;
    const uint32_t old_id = m->modid;
    std::string old_name = old_kind == DEFDB_DATABASE ? defmem_text(rc, m->h.name)
                           : m->store_descriptor     ? composed(rc, m->store_descriptor)
                                                     : defmem_text(rc, m->h.name);
    defhandle *old_owner = m->owner;
    m->owner = nullptr;
    defmem_unlock(rc, module);
    if (old_kind == DEFDB_DATABASE && store_kind != DEFDB_DATABASE && type != 4) defdb_rollback_module(rc, module);

    auto place = [&](const char *at, int32_t kind, uint32_t id) {
        auto *mm = lock<defobj_module>(rc, module);
        if (!mm->store_descriptor) mm->store_descriptor = defmem_alloc(rc, sizeof(defstore_descriptor));
        deffile_split_name(rc, mm->store_descriptor, at, type, kind == DEFDB_DATABASE ? DEFFILE_KEEP : DEFFILE_SPLIT);
        auto *d = lock<defstore_descriptor>(rc, mm->store_descriptor);
        defmem_free_clear(rc, &mm->h.name);
        mm->h.name = defmem_dup(rc, d->name);
        defmem_unlock(rc, mm->store_descriptor);
        mm->modid = id;
        mm->store_kind = kind;
        defmem_unlock(rc, module);
    };
    place(name, store_kind, 0);
    if (type == 4) {
        // A library is written by the language environment, not here.
        lock<defobj_module>(rc, module)->owner = old_owner;
        defmem_unlock(rc, module);
        return (int32_t)old_id;
    }
    int32_t ok = defmod_write_store(rc, module);
    if (ok && store_kind == DEFDB_DATABASE) {
        if (lock_module(rc, module)) add_database_module(rc, module);
        else ok = 0;
        if (pending(rc) && rc->pending_kind == ERR_KIND_COMMON) ok = 0;
    }
    if (!ok) {
        place(old_name.c_str(), old_kind, old_id);
        auto *mm = lock<defobj_module>(rc, module);
        defmem_free_clear(rc, &mm->owner);
        mm->owner = old_owner;
        old_owner = nullptr;
        defmem_unlock(rc, module);
        if (old_kind == DEFDB_DATABASE && store_kind != DEFDB_DATABASE && lock_module(rc, module))
            add_database_module(rc, module);
    }
    // A module that had no owner yet (a new one, or one from a file) has nothing to free.
    if (old_owner) defmem_free(rc, old_owner);
    return ok;
}
