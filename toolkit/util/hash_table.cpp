// Chained hash tables: a fixed bucket array of chain heads, newest element first, linked
// through the word the caller reserved in each element. No allocation after creation.
//
// A hash index at or beyond the bucket count is the caller's fault; the table takes it as
// "no bucket" (nothing inserted, nothing found) rather than touching memory past its array.
#include "ut_hash.h"

#include "ut_memory.h"

#include <cstring>

struct ut_hash_table {
    uint16_t count;
    uint16_t buckets;
    uint32_t link_offset;
    ut_hash_fn hash;
    ut_hash_compare_fn compare;
    void **bucket;  // `buckets` chain heads, in the same block just behind the record
};

namespace {

constexpr uint32_t MAX_BUCKETS = 65535;

void *next_of(const ut_hash_table *t, const void *element)
{
    void *next;
    std::memcpy(&next, static_cast<const char *>(element) + t->link_offset, sizeof next);
    return next;
}

void set_next(const ut_hash_table *t, void *element, void *next)
{
    std::memcpy(static_cast<char *>(element) + t->link_offset, &next, sizeof next);
}

// The bucket of `key`, or -1 when the hash names none.
int32_t bucket_of(ut_context *context, const ut_hash_table *t, const void *key)
{
    uint32_t index = static_cast<uint32_t>(t->hash(context, key)) & 0xFFFF;
    return index < t->buckets ? static_cast<int32_t>(index) : -1;
}

}  // namespace

extern "C" ut_hash_table *uthac(ut_context *context, uint32_t buckets, uint32_t link_offset,
                                ut_hash_fn hash, ut_hash_compare_fn compare)
{
    if (!hash || !compare || buckets == 0 || buckets > MAX_BUCKETS)
        return nullptr;
    if (sutmmst(context) != 0)
        return nullptr;
    size_t size = sizeof(ut_hash_table) + sizeof(void *) * buckets;
    auto *t = static_cast<ut_hash_table *>(sutmmal(context, size));
    if (!t) {
        sutmmsh(context);
        return nullptr;
    }
    std::memset(t, 0, size);
    t->bucket = reinterpret_cast<void **>(t + 1);
    t->buckets = static_cast<uint16_t>(buckets);
    t->link_offset = link_offset;
    t->hash = hash;
    t->compare = compare;
    return t;
}

extern "C" void uthad(ut_context *context, ut_hash_table *table)
{
    if (!table)
        return;
    sutmmfr(context, table);
    sutmmsh(context);
}

extern "C" void uthain(ut_context *context, ut_hash_table *table, const void *key, void *element)
{
    if (!table || !element)
        return;
    int32_t b = bucket_of(context, table, key);
    if (b < 0)
        return;
    set_next(table, element, table->bucket[b]);
    table->bucket[b] = element;
    table->count += 1;
}

extern "C" void *uthalk(ut_context *context, ut_hash_table *table, const void *key)
{
    if (!table || !key)
        return nullptr;
    int32_t b = bucket_of(context, table, key);
    if (b < 0)
        return nullptr;
    for (void *e = table->bucket[b]; e; e = next_of(table, e))
        if (table->compare(context, key, e) == 0)
            return e;
    return nullptr;
}

extern "C" void uthare(ut_context *context, ut_hash_table *table, const void *key)
{
    if (!table || !key)
        return;
    int32_t b = bucket_of(context, table, key);
    if (b < 0)
        return;
    void *prev = nullptr;
    for (void *e = table->bucket[b]; e; prev = e, e = next_of(table, e)) {
        if (table->compare(context, key, e) != 0)
            continue;
        if (prev)
            set_next(table, prev, next_of(table, e));
        else
            table->bucket[b] = next_of(table, e);
        table->count -= 1;
        return;
    }
}

extern "C" uint32_t uthasz(ut_context *, ut_hash_table *table)
{
    return table ? table->count : 0;
}

extern "C" void *uthagft(ut_context *, ut_hash_table *table)
{
    if (!table)
        return nullptr;
    for (uint32_t b = 0; b < table->buckets; ++b)
        if (table->bucket[b])
            return table->bucket[b];
    return nullptr;
}

extern "C" void *uthagnx(ut_context *context, ut_hash_table *table, void *element, const void *key)
{
    if (!table || !element)
        return nullptr;
    if (void *next = next_of(table, element))
        return next;
    int32_t own = bucket_of(context, table, key);
    if (own < 0)
        return nullptr;
    for (uint32_t step = 1; step < table->buckets; ++step) {
        uint32_t b = (static_cast<uint32_t>(own) + step) % table->buckets;
        if (table->bucket[b])
            return table->bucket[b];
    }
    return nullptr;
}
