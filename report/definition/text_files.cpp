// Text files named in a report (query texts, source texts): found along the run's search
// path and read whole into a definition handle.
//
// Entry point: deffile_read_text.
#include <cstdio>
#include <string>

#include "definition_store.h"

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
