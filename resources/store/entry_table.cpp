// The handle's descriptor cache and named-entry table: entries of (kind, name copy, value,
// pointer) in a utility-layer hash table of 93 buckets, and on a list for freeing at close.
#include <cstddef>
#include <cstring>

#include "record_layer.h"
#include "store_memory.h"
#include "ut_hash.h"

namespace ros {

namespace {

struct Key {
    int kind;
    const char *name;
};

int32_t hash_key(ut_context *, const void *key)
{
    const Key *k = static_cast<const Key *>(key);
    uint32_t h = 2166136261u ^ (uint32_t)k->kind;
    for (const char *p = k->name; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
    return (int32_t)(h % 93);
}

int32_t same_key(ut_context *, const void *key, const void *element)
{
    const Key *k = static_cast<const Key *>(key);
    const TableEntry *e = static_cast<const TableEntry *>(element);
    return e->kind == k->kind && std::strcmp(e->name, k->name) == 0 ? 0 : 1;
}

}  // namespace

EntryTable *table_make(ut_context *ctx)
{
    EntryTable *t = static_cast<EntryTable *>(sys_alloc(ctx, sizeof(EntryTable)));
    if (!t) return nullptr;
    t->table = uthac(ctx, 93, offsetof(TableEntry, link), hash_key, same_key);
    t->head = nullptr;
    if (!t->table) {
        sys_free(ctx, t);
        return nullptr;
    }
    return t;
}

TableEntry *table_find(ut_context *ctx, EntryTable *t, int kind, const char *name)
{
    if (!t || !name) return nullptr;
    Key k{kind, name};
    return static_cast<TableEntry *>(uthalk(ctx, t->table, &k));
}

TableEntry *table_add(ut_context *ctx, EntryTable *t, int kind, const char *name, int32_t value, void *ptr)
{
    if (!t || !name || table_find(ctx, t, kind, name)) return nullptr;
    size_t n = std::strlen(name) + 1;
    TableEntry *e = static_cast<TableEntry *>(sys_alloc(ctx, sizeof(TableEntry)));
    char *copy = static_cast<char *>(sys_alloc(ctx, n));
    if (!e || !copy) {
        sys_free(ctx, e);
        sys_free(ctx, copy);
        return nullptr;
    }
    std::memcpy(copy, name, n);
    *e = TableEntry{nullptr, kind, copy, value, ptr, t->head, nullptr};
    if (t->head) t->head->prev = e;
    t->head = e;
    Key k{kind, copy};
    uthain(ctx, t->table, &k, e);
    return e;
}

bool table_remove(ut_context *ctx, EntryTable *t, int kind, const char *name)
{
    TableEntry *e = table_find(ctx, t, kind, name);
    if (!e) return false;
    Key k{kind, name};
    uthare(ctx, t->table, &k);
    if (e->prev) e->prev->next = e->next; else t->head = e->next;
    if (e->next) e->next->prev = e->prev;
    sys_free(ctx, e->name);
    sys_free(ctx, e);
    return true;
}

void table_free(ut_context *ctx, EntryTable *t, void (*release)(ut_context *, TableEntry *))
{
    if (!t) return;
    uthad(ctx, t->table);
    for (TableEntry *e = t->head, *next; e; e = next) {
        next = e->next;
        if (release) release(ctx, e);
        sys_free(ctx, e->name);
        sys_free(ctx, e);
    }
    sys_free(ctx, t);
}

}  // namespace ros
