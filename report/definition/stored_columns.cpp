// Reading and changing the kept stored columns of an object (defobj_header::stored_columns):
// the conversion engine rewrites sizes, angles and edges the object model does not hold,
// and the next save writes them with the rest of the kept row.
#include <cstring>
#include <string>

#include "definition.h"

namespace {

// Walks the kept entries; answers the offset of the value of an entry named `column` kept
// the way `wanted` says ('i' a 4-byte integer, 't' a text), or -1. `end` receives the offset
// of the list's closing empty name.
long find_entry(const char *kept, const char *column, char wanted, size_t *end)
{
    size_t at = 0;
    while (kept[at]) {
        const char *name = kept + at;
        at += std::strlen(name) + 1;
        char how = kept[at++];
        if (how == wanted && std::strcmp(name, column) == 0) return (long)at;
        if (how == 'i') {
            at += 4;
        } else if (how == 't') {
            at += std::strlen(kept + at) + 1;
        }
    }
    *end = at;
    return -1;
}

long find_int(const char *kept, const char *column, size_t *end) { return find_entry(kept, column, 'i', end); }

}  // namespace

int32_t defobj_stored_int_get(run_context *rc, defobj_header *object, const char *column, uint32_t *value)
{
    if (!object->stored_columns) return 0;
    auto *kept = static_cast<const char *>(defmem_lock(rc, object->stored_columns));
    size_t end = 0;
    long at = kept ? find_int(kept, column, &end) : -1;
    if (at >= 0) std::memcpy(value, kept + at, 4);
    defmem_unlock(rc, object->stored_columns);
    return at >= 0 ? 1 : 0;
}

std::string defobj_stored_text_get(run_context *rc, defobj_header *object, const char *column)
{
    if (!object->stored_columns) return {};
    auto *kept = static_cast<const char *>(defmem_lock(rc, object->stored_columns));
    size_t end = 0;
    long at = kept ? find_entry(kept, column, 't', &end) : -1;
    std::string text = at >= 0 ? std::string(kept + at) : std::string();
    defmem_unlock(rc, object->stored_columns);
    return text;
}

int32_t defobj_stored_int_set(run_context *rc, defobj_header *object, const char *column, uint32_t value)
{
    size_t end = 0;
    if (object->stored_columns) {
        auto *kept = static_cast<char *>(defmem_lock(rc, object->stored_columns));
        if (!kept) return 0;
        long at = find_int(kept, column, &end);
        if (at >= 0) std::memcpy(kept + at, &value, 4);
        defmem_unlock(rc, object->stored_columns);
        if (at >= 0) return 1;
    }
    // A column the row did not bring is added before the closing empty name.
    std::string entry(column);
    entry.push_back('\0');
    entry.push_back('i');
    entry.append(reinterpret_cast<const char *>(&value), 4);
    const size_t size = end + entry.size() + 1;
    defhandle *grown = object->stored_columns ? defmem_realloc(rc, object->stored_columns, size)
                                              : defmem_alloc(rc, size);
    if (!grown) return 0;
    object->stored_columns = grown;
    auto *kept = static_cast<char *>(defmem_lock(rc, grown));
    std::memcpy(kept + end, entry.data(), entry.size());
    kept[end + entry.size()] = '\0';
    defmem_unlock(rc, grown);
    return 1;
}
