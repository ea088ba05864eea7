// Module file names: the store descriptor of a module that lives in a file (directory,
// base name, extension and a location number), split with a default extension by module
// type and composed back, and unique temporary and backup names beside definition files.
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "definition.h"
#include "sosd/sca_fview.h"

namespace {

// The extension comes back without a dot, and a module type outside the four cases gives an empty
// string, so the name then simply stays without an extension.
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

// The copy has no bound, so the block behind the handle must already hold the text and its
// terminator. The split sizes its blocks for this before it calls here.
void put(run_context *rc, defhandle *h, const char *text)
{
    auto *p = static_cast<char *>(defmem_lock(rc, h));
    if (p)
        std::strcpy(p, text);
    defmem_unlock(rc, h);
}

// The name is made in memory of the run's ca context, copied out and released through that same
// context. No size is passed, so the caller's buffer must have room for the prefix and whatever is
// added to it. On failure the error is pending and the result is null.
char *unique_in(run_context *rc, const std::string &prefix, char *buffer)
{
    ca_page_pool pool{};
    char *unique = scafzname(rc->ca, &pool, prefix.c_str());
    if (!unique) {
        err_set_pending(rc, ERR_KIND_COMMON, 0x90805012u);
        rc->pending_flags |= 0x04 | 0x08;
        return nullptr;
    }
    std::strcpy(buffer, unique);
    rc->ca->free(rc->ca, unique);
    return buffer;
}

} // namespace

void deffile_split_name(run_context *rc, defhandle *descriptor, const char *file_name, int32_t module_type,
                        int32_t how)
{
    auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, descriptor));
    if (!d)
        return;
    // The old parts go first, so a descriptor already in use can be split again for another name
    // without losing its blocks.
    defmem_free_clear(rc, &d->directory);
    defmem_free_clear(rc, &d->name);
    defmem_free_clear(rc, &d->extension);
    const std::string file = file_name ? file_name : "";
    const size_t n = file.size();
    d->directory = defmem_alloc(rc, n + 1);
    d->name = defmem_alloc(rc, n + 1);
    // Any part can be at most the whole name, hence n + 1. The extension gets n + 4 because a
    // default may replace an empty one: with an empty name, 4 bytes still hold "rdf" and its
    // terminator.
    d->extension = defmem_alloc(rc, n + 4);
    d->number = static_cast<int32_t>(n + 1);
    if (d->directory && d->name && d->extension) {
        // Here the whole text becomes the base name. Nothing is written to the directory or
        // extension, so the test for an empty extension below relies on how defmem_alloc hands out
        // a block.
        if (how == DEFFILE_KEEP) {
            put(rc, d->name, file.c_str());
        } else {
            std::vector<char> dir(n + 1), base(n + 1), ext(n + 4);
            upifns(file.c_str(), dir.data(), base.data(), ext.data());
            put(rc, d->directory, dir.data());
            put(rc, d->name, base.data());
            put(rc, d->extension, ext.data());
        }
        // An extension found in the name wins over the module type; only an empty one is filled
        // in, so type 2 without an extension becomes "sql".
        if (defmem_text(rc, d->extension).empty())
            put(rc, d->extension, default_extension(module_type));
    } else {
        err_pending_from_common_area(rc);
    }
    defmem_unlock(rc, descriptor);
}

char *deffile_compose_name(run_context *rc, defhandle *descriptor)
{
    auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, descriptor));
    if (!d)
        return nullptr;
    // The parts are copied into strings so that the descriptor can be unlocked before anything
    // else can return early.
    const std::string dir = defmem_text(rc, d->directory), base = defmem_text(rc, d->name), ext = defmem_text(rc, d->extension);
    defmem_unlock(rc, descriptor);
    // Parts of 3, 5 and 3 characters give 16 bytes, and upifnc is told the same limit.
    const size_t size = dir.size() + base.size() + ext.size() + 5;
    auto *out = static_cast<char *>(rmem_alloc(rc, size));
    if (!out)
        return nullptr;
    if (upifnc(nullptr, 0, base.c_str(), ext.c_str(), dir.c_str(), out, static_cast<int>(size)) < 0) {
        rmem_free(rc, out);
        return nullptr;
    }
    // The caller owns the composed name, which is run memory to be released with rmem_free.
    return out;
}

defhandle *defmod_copy_store_descriptor(run_context *rc, defhandle *descriptor)
{
    auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, descriptor));
    if (!d)
        return nullptr;
    defhandle *copy = defmem_alloc(rc, sizeof(defstore_descriptor));
    if (copy) {
        auto *c = static_cast<defstore_descriptor *>(defmem_lock(rc, copy));
        // Each part is duplicated rather than shared, because freeing a descriptor also frees its
        // parts; the copy and the source can then be freed separately.
        c->directory = defmem_dup(rc, d->directory);
        c->name = defmem_dup(rc, d->name);
        c->extension = defmem_dup(rc, d->extension);
        c->number = d->number;
        defmem_unlock(rc, copy);
    }
    defmem_unlock(rc, descriptor);
    return copy;
}

void defmod_free_store_descriptor(run_context *rc, defhandle *descriptor)
{
    if (!descriptor)
        return;
    auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, descriptor));
    if (d) {
        // The part handles are stored inside the record, so they must be freed before the record
        // itself.
        defmem_free_clear(rc, &d->directory);
        defmem_free_clear(rc, &d->name);
        defmem_free_clear(rc, &d->extension);
    }
    defmem_free(rc, descriptor);
}

int32_t defmod_location_number(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    int32_t number = 0;
    // A module that has no store descriptor, or cannot be locked, answers 0.
    if (m && m->store_descriptor) {
        auto *d = static_cast<defstore_descriptor *>(defmem_lock(rc, m->store_descriptor));
        number = d ? d->number : 0;
        defmem_unlock(rc, m->store_descriptor);
    }
    defmem_unlock(rc, module);
    return number;
}

char *deffile_make_temp_name(run_context *rc, char *buffer)
{
    std::vector<char> directory(4096);
    uint32_t e = path_temp_file_name(rc, "TARVEX25_TMP", "", directory.data());
    if (e) {
        err_set_pending(rc, ERR_KIND_COMMON, e);
        return nullptr;
    }
    std::string prefix = directory.data();
    // The prefix runs straight into the generated name, so "/tmp" must become "/tmp/" or the file
    // would land beside the directory. An empty prefix stays empty and does not turn into the
    // root.
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    return unique_in(rc, prefix, buffer);
}

char *deffile_make_backup_name(run_context *rc, const char *file_name, char *buffer)
{
    const std::string file = file_name ? file_name : "";
    std::vector<char> dir(file.size() + 1), base(file.size() + 1), ext(file.size() + 4);
    upifns(file.c_str(), dir.data(), base.data(), ext.data());
    // Only the directory part is used; the base name and extension are split off because upifns
    // delivers all three.
    return unique_in(rc, dir.data(), buffer);
}

void defmod_reset_long_ids(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return;
    for (int kind : {DEFK_QUERY, DEFK_COMMENT, DEFK_PROGRAM_UNIT, DEFK_BOILERPLATE}) {
        ca_list *list = m->kind_lists[kind];
        // A missing list starts the index at -1, so the loop body is not entered.
        for (int32_t i = list ? calpnitems(rc->ca, list) - 1 : -1; i >= 0; --i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            void *o = defmem_lock(rc, h);
            if (!o)
                continue;
            if (kind == DEFK_QUERY) {
                static_cast<defobj_query *>(o)->querylfid = 0;
            } else if (kind == DEFK_BOILERPLATE) {
                static_cast<defobj_boilerplate *>(o)->pointslfid = 0;
                static_cast<defobj_boilerplate *>(o)->graph_lfid = 0;
                static_cast<defobj_boilerplate *>(o)->ole_lfid = 0;
            } else {
                // Comments and program units both arrive here and are treated as defobj_text, so a
                // kind added to the list above needs that layout or a branch of its own.
                static_cast<defobj_text *>(o)->lfid = 0;
                static_cast<defobj_text *>(o)->lfid_ep = 0;
            }
            defmem_unlock(rc, h);
        }
    }
    defmem_unlock(rc, module);
}
