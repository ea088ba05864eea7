// Text files named in a report (query texts, source texts): found along the run's search
// path and read whole into a definition handle; external query sources, from a file or a
// query module stored in the database.
//
// Entry points: deffile_read_text, deffile_read_external_source.
#include <cstdio>
#include <string>

#include "definition_store.h"
#include "esv.h"
#include "k25_messages.h"

int32_t deffile_read_text(run_context *rc, const char *name, defhandle **text, uint32_t *length)
{
    *text = nullptr;
    *length = 0;
    ca_list *list = rc->search_paths ? rc->search_paths[PATH_GENERAL] : nullptr;
    char found[512];
    uint32_t size = sizeof found;
    if (path_find_file(rc, list, name, PATH_FILES | PATH_BARE, found, &size) == 0) return 108;
    auto unreadable = [&](std::FILE *f) {
        if (f) std::fclose(f);
        defmem_free_clear(rc, text);
        err_set_message_arg(rc, 0, name, 1);
        return 1061;
    };
    std::FILE *f = std::fopen(found, "rb");
    if (!f || std::fseek(f, 0, SEEK_END) != 0) return unreadable(f);
    long bytes = std::ftell(f);
    // The whole file is read: a text cut short would run as a different query or program.
    if (bytes < 0 || (unsigned long)bytes >= UINT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) return unreadable(f);
    *text = defmem_alloc(rc, (size_t)bytes + 1);
    if (!*text) return unreadable(f);
    auto *p = static_cast<char *>(defmem_lock(rc, *text));
    size_t got = std::fread(p, 1, (size_t)bytes, f);
    p[got] = 0;
    defmem_unlock(rc, *text);
    if (got != (size_t)bytes) return unreadable(f);
    std::fclose(f);
    *length = (uint32_t)got;
    return 0;
}

namespace {

constexpr size_t kSourceLimit = 65534;

// The longest start of `text` of at most kSourceLimit bytes that ends on a character.
size_t whole_characters(run_context *rc, const std::string &text)
{
    esv_iter it;
    esv_iter_init(text.data(), (uint32_t)text.size(), &it, rc->ca->langp, &rc->ca->global, 0);
    size_t kept = 0;
    while (it.position < it.start + it.length) {
        esv_iter_next(&it, &rc->ca->global);
        const size_t at = (size_t)(it.position - it.start);
        if (at > kSourceLimit) break;
        kept = at;
    }
    return kept;
}

// The SQL text of a stored query module. The module is only read: it is not opened for
// change, so it takes no row lock and leaves the transaction that holds the locks of the
// modules being edited as it is.
std::string query_module_text(run_context *rc, const char *name)
{
    ut_context *ctx = static_cast<ut_context *>(rc->store_context);
    auto *st = static_cast<ros_store *>(rc->store);
    const uint32_t modid = ctx && st ? defdb_find_own_module_id(rc, ctx, st, name, 4) : 0;
    if (!modid) return std::string();
    defdb_load_context lc;
    lc.ctx = ctx;
    lc.st = st;
    lc.store_kind = DEFDB_DATABASE;
    lc.modid = modid;
    lc.owner = defdb_connect_user(rc);
    // Its own queries keep their stored texts: a source naming a source would never end.
    const uint8_t outer = rc->reading_source_module;
    rc->reading_source_module = 1;
    defhandle *module = defdb_load_module(rc, &lc, name);
    rc->reading_source_module = outer;
    if (!module) return std::string();
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    ca_list *queries = m->kind_lists[DEFK_QUERY];
    auto *q = queries && calpnitems(rc->ca, queries) ? reinterpret_cast<defhandle *>(calpitem(rc->ca, queries, 0))
                                                      : nullptr;
    defmem_unlock(rc, module);
    std::string text;
    if (q) {
        text = defmem_text(rc, static_cast<defobj_query *>(defmem_lock(rc, q))->query_text);
        defmem_unlock(rc, q);
    }
    defmod_free(rc, module);
    return text;
}

}  // namespace

defhandle *deffile_read_external_source(run_context *rc, const char *name)
{
    ca_list *list = rc->search_paths ? rc->search_paths[PATH_GENERAL] : nullptr;
    char found[511];
    uint32_t size = sizeof found;
    const int32_t where = path_find_file(rc, list, name, PATH_DB | PATH_FILES | PATH_SQL, found, &size);
    if (where == 0) {
        err_set_message_arg(rc, 0, name, 1);
        err_report_message(rc, K25_EXTERNAL_SOURCE_IS_NOT_FOUND, nullptr);
        return nullptr;
    }
    std::string text;
    if (where == 2) {
        text = query_module_text(rc, found);
    } else {
        std::FILE *f = std::fopen(found, "rb");
        if (!f) {
            err_set_message_arg(rc, 0, name, 1);
            err_report_message(rc, K25_FILE_CANNOT_BE_OPENED, nullptr);
            return nullptr;
        }
        char step[256];
        size_t got;
        while (text.size() <= kSourceLimit && (got = std::fread(step, 1, sizeof step, f)) > 0) text.append(step, got);
        std::fclose(f);
    }
    if (text.size() > kSourceLimit) {
        text.resize(whole_characters(rc, text));
        err_report_message(rc, K25_FILES_TEXT_DOES_NOT_FIT_INTO, nullptr);
    }
    return defmem_strdup(rc, text.c_str());
}
