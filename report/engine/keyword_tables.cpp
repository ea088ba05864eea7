// Keyword tables whose keys each hold a stack of values (the run's logon table is one), the
// prime sizes of hash tables, and replacing a file by another.
//
// Invariants of a keyword table of N entries:
//  1. Every key lives on the chain that starts at its home entry hash(key); overflow entries
//     are linked right after the home entry and are taken downward from next_free.
//  2. An entry whose key is "" is deleted and may be reused by a push of any key that hashes
//     onto its chain; an entry whose key is null was never used and ends a lookup at once.
//  3. The used count only grows: N pushes fill the table even when keys repeat (error 250).
#include "bridge.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

void free_stack(kwtab_entry &e)
{
    while (e.stack) {
        kwtab_node *next = e.stack->next;
        delete e.stack;
        e.stack = next;
    }
}

char *copy_text(const char *text)
{
    size_t n = std::strlen(text);
    char *copy = new (std::nothrow) char[n + 1];
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

} // namespace

kwtab_table *kwtab_create(run_context *, int32_t count)
{
    if (count <= 0)
        return nullptr;
    auto *t = new (std::nothrow) kwtab_table{};
    if (!t)
        return nullptr;
    t->entries = new (std::nothrow) kwtab_entry[static_cast<size_t>(count)]();
    if (!t->entries) {
        delete t;
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i)
        t->entries[i].next = -1;
    t->count = count;
    t->next_free = count - 1;
    return t;
}

void kwtab_destroy(run_context *, kwtab_table *t)
{
    if (!t)
        return;
    for (int32_t i = 0; i < t->count; ++i) {
        free_stack(t->entries[i]);
        delete[] t->entries[i].key;
    }
    delete[] t->entries;
    delete t;
}

int32_t kwtab_hash(run_context *, const char *key, int32_t count, int32_t *hash)
{
    uint32_t h = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(key); *p; ++p)
        h = (h * 137u + *p) % static_cast<uint32_t>(count);
    *hash = static_cast<int32_t>(h);
    return 0;
}

int32_t kwtab_lookup_value(run_context *rc, kwtab_table *t, const char *key, int32_t *index)
{
    *index = -1;
    int32_t i;
    kwtab_hash(rc, key, t->count, &i);
    if (!t->entries[i].key)
        return 0;
    int32_t reusable = -1, equal = -1;
    for (;;) {
        const kwtab_entry &e = t->entries[i];
        if (!e.key) {
            // A never-used entry inside a chain: the table is damaged.
            caxersavestack(rc->ca);
            caxerrestorestack(rc->ca);
            return -1;
        }
        if (std::strcmp(e.key, key) == 0) {
            equal = i;
            break;
        }
        if (reusable < 0 && e.key[0] == '\0')
            reusable = i;
        if (e.next < 0)
            break;
        i = e.next;
    }
    *index = equal >= 0 && t->entries[equal].stack ? equal : reusable;
    return 0;
}

int32_t kwtab_push_value(run_context *rc, kwtab_table *t, const char *key, int32_t value, int32_t *index)
{
    *index = -1;
    int32_t found;
    if (kwtab_lookup_value(rc, t, key, &found))
        return -1;
    if (t->used == t->count) {
        caxer0push(rc->ca, 250);
        return 250;
    }
    if (found < 0) {
        int32_t home;
        kwtab_hash(rc, key, t->count, &home);
        found = home;
        if (t->entries[home].key) {
            int32_t free_at = t->next_free;
            while (free_at >= 0 && t->entries[free_at].key)
                --free_at;
            if (free_at < 0) {
                caxer0push(rc->ca, 250);
                return 250;
            }
            t->next_free = free_at - 1;
            t->entries[free_at].next = t->entries[home].next;
            t->entries[home].next = free_at;
            found = free_at;
        }
    }
    kwtab_entry &e = t->entries[found];
    bool copied = false;
    if (e.key && e.key[0] == '\0') {
        delete[] e.key;
        e.key = nullptr;
    }
    if (!e.key) {
        if (!(e.key = copy_text(key))) {
            caxer0push(rc->ca, 0x102ED601u);
            return static_cast<int32_t>(0x102ED601u);
        }
        copied = true;
    }
    auto *node = new (std::nothrow) kwtab_node{value, e.stack};
    if (!node) {
        if (copied) {
            delete[] e.key;
            e.key = copy_text("");
        }
        caxer0push(rc->ca, 0x102ED601u);
        return static_cast<int32_t>(0x102ED601u);
    }
    e.stack = node;
    ++t->used;
    *index = found;
    return 0;
}

int32_t kwtab_pop_value(run_context *rc, kwtab_table *t, const char *key, int32_t *value)
{
    int32_t found;
    if (kwtab_lookup_value(rc, t, key, &found))
        return -1;
    if (found < 0 || !t->entries[found].stack || (t->entries[found].key[0] == '\0' && key[0] != '\0')) {
        caxer0push(rc->ca, 251);
        return 251;
    }
    kwtab_entry &e = t->entries[found];
    kwtab_node *top = e.stack;
    *value = top->value;
    e.stack = top->next;
    delete top;
    if (!e.stack) {
        delete[] e.key;
        e.key = copy_text("");
    }
    return 0;
}

int32_t util_next_prime(run_context *, int32_t n, int32_t *prime)
{
    if (n == 0) {
        *prime = 1;
        return 0;
    }
    for (int64_t c = 2 * static_cast<int64_t>(n) + 1;; c += 2) {
        bool divisible = false;
        for (int64_t d = 3; d < c / 2 + 1; d += 2)
            if (c % d == 0) {
                divisible = true;
                break;
            }
        if (!divisible) {
            *prime = static_cast<int32_t>(c);
            return 0;
        }
    }
}

int32_t file_replace_by_rename(ca_context *context, const char *source, const char *target)
{
    std::remove(target);
    if (std::rename(source, target) != 0) {
        caxerclear(context);
        return -1;
    }
    return 0;
}

void file_delete(const char *path) { std::remove(path); }
