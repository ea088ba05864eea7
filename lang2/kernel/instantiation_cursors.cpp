// The cursors and memory of instantiation objects: ordinary numbers 1, 2, ... and
// recursive numbers 0x80000000 + index map to the host's cursors; a closed cursor stays
// cached, oldest first out, while the session is below its limit, so that a reopen or any
// new cursor at the limit can take it over; chunks of private memory go with the object.
//
// Entry points: kgiopn, kgicls, kgicci, kgiccc, kgimal, kgimfr.
#include "instantiation.h"

#include "kernel_internal.h"
#include "library_internal.h"

#include <cstring>

using namespace kgl;

namespace {

kgi_cursor_cache &cache(kg_context *ctx)
{
    return ctx->kgi_state->cache;
}

kg_heap *session_heap(kg_context *ctx)
{
    return ctx->kgi_state->session_heap;
}

const kgi_type &type_of(kg_context *ctx, const kgi_object *o)
{
    return ctx->kgi_state->types[o->type];
}

void initialise(kg_context *ctx, uint32_t limit)
{
    kgi_cursor_cache &c = cache(ctx);
    c.cached.next = c.cached.previous = &c.cached;
    c.initialised = 1;
    c.limit = limit;
}

kgi_cursor *cursor_of(kgg_link *l)
{
    return reinterpret_cast<kgi_cursor *>(reinterpret_cast<char *>(l) - offsetof(kgi_cursor, cache));
}

kgi_cursor_table *make_table(kg_context *ctx)
{
    auto *t = static_cast<kgi_cursor_table *>(kghalf(ctx, session_heap(ctx), sizeof(kgi_cursor_table), 1, nullptr, "kgict"));
    t->entries = static_cast<kgi_cursor **>(kghalf(ctx, session_heap(ctx), 4 * sizeof(kgi_cursor *), 1, nullptr, "kgicttab"));
    t->capacity = 4;
    t->next = 1;
    return t;
}

bool recursive_number(uint32_t number)
{
    return number & KGI_RECURSIVE;
}

uint32_t index_of(uint32_t number)
{
    return recursive_number(number) ? number - KGI_RECURSIVE : number - 1;
}

kgi_cursor_table *table_for(kgi_object *o, uint32_t number)
{
    return recursive_number(number) ? o->recursive : o->cursors;
}

void free_entry(kg_context *ctx, kgi_cursor *e)
{
    kgi_cursor_table *t = table_for(e->owner, e->number);
    t->entries[index_of(e->number)] = nullptr;
    --t->count;
    --cache(ctx).entries;
    kghfrf(ctx, session_heap(ctx), e, "kgicu");
}

void free_table(kg_context *ctx, kgi_cursor_table *&t)
{
    if (!t)
        return;
    kghfrf(ctx, session_heap(ctx), t->entries, "kgicttab");
    kghfrf(ctx, session_heap(ctx), t, "kgict");
    t = nullptr;
}

// Takes the oldest cached cursor away from its owner for a new use.
kgi_cursor *take_oldest(kg_context *ctx)
{
    kgi_cursor_cache &c = cache(ctx);
    kgi_cursor *e = cursor_of(c.cached.next);
    unlink(&e->cache);
    kgi_cursor_table *t = table_for(e->owner, e->number);
    t->entries[index_of(e->number)] = nullptr;
    --t->count;
    return e;
}

} // namespace

namespace kgi {

void close_all_at_deletion(kg_context *ctx, kgi_object *o)
{
    kgi_cursor_cache &c = cache(ctx);
    if (kgi_cursor_table *t = o->cursors) {
        for (uint32_t number = 1; number < t->next; ++number) {
            --c.numbers;
            kgi_cursor *e = t->entries[number - 1];
            if (!e)
                continue;
            if (!(e->flags & (KGI_CURSOR_LRU | KGI_CURSOR_PST))) {
                kgeasi(ctx, nullptr, 17280, 2, 2, 0, number, 0, low32(o->handle));
                return;
            }
            const int32_t result = type_of(ctx, o).close ? type_of(ctx, o).close(ctx, o, e->value, 0) : 0;
            if (result == 2055)
                kgesec0(ctx, nullptr, 2055);
            if (result) {
                kgeasi(ctx, nullptr, 17281, 2, 2, 0, static_cast<uint32_t>(result), 0, low32(o->handle));
                return;
            }
            if (e->flags & KGI_CURSOR_LRU)
                unlink(&e->cache);
            free_entry(ctx, e);
        }
        free_table(ctx, o->cursors);
    }
    if (kgi_cursor_table *r = o->recursive) {
        if (r->count) {
            kgeasi(ctx, nullptr, 17284, 2, 2, 0, r->count, 0, low32(o->handle));
            return;
        }
        free_table(ctx, o->recursive);
    }
}

void dump_cursors(kg_context *ctx, const kgi_object *o, int w)
{
    if (const kgi_cursor_table *t = o->cursors) {
        kg::print(ctx, "%*sCURSORS: size=%u count=%u next=%u\n", w, "", t->capacity, t->count, t->next);
        kg::print(ctx, "%*sindex cursor      tag flags\n", w, "");
        kg::print(ctx, "%*s----- ------ -------- ---------------\n", w, "");
        for (uint32_t i = 1; i < t->next; ++i)
            if (const kgi_cursor *e = t->entries[i - 1])
                kg::print(ctx, "%*s%5u %6d %8lx %s%s%s[%02x] \n", w, "", i, static_cast<int>(e->value),
                          static_cast<unsigned long>(e->tag), (e->flags & KGI_CURSOR_LRU) ? "LRU/" : "",
                          (e->flags & KGI_CURSOR_PRS) ? "PRS/" : "", (e->flags & KGI_CURSOR_PST) ? "PST" : "", e->flags);
    }
    if (const kgi_cursor_table *r = o->recursive) {
        kg::print(ctx, "%*sRECURSIVE CURSORS: size=%u count=%u next=%u\n", w, "", r->capacity, r->count,
                  r->next + 0x7FFFFFFFu);
        if (r->next > 1) {
            kg::print(ctx, "%*s   index cursor      tag flags\n", w, "");
            kg::print(ctx, "%*s-------- ------ -------- ---------------\n", w, "");
            for (uint32_t i = 0; i + 1 < r->next; ++i)
                if (const kgi_cursor *e = r->entries[i])
                    kg::print(ctx, "%*s%8u %6d %8lx %s%s%s[%02x]\n", w, "", e->number, static_cast<int>(e->value),
                              static_cast<unsigned long>(e->tag), (e->flags & KGI_CURSOR_LRU) ? "LRU/" : "",
                              (e->flags & KGI_CURSOR_PRS) ? "PRS/" : "", (e->flags & KGI_CURSOR_PST) ? "PST" : "",
                              e->flags);
        }
    }
}

} // namespace kgi

extern "C" {

int32_t kgiopn(kg_context *ctx, kgi_object *o, uint32_t *number, uint32_t *value, int *is_new, int persistent,
               uint32_t tag, int recursive)
{
    kgi_cursor_cache &c = cache(ctx);
    if (!c.initialised)
        initialise(ctx, 0xFFFFFFFFu);
    const bool rec = *number ? recursive_number(*number) : recursive != 0;
    kgi_cursor_table *&t = rec ? o->recursive : o->cursors;
    if (!t)
        t = make_table(ctx);
    kgi_cursor *e = nullptr;
    if (*number) {
        ++c.opens;
        ++ctx->global->kgi_opens;
        const uint32_t index = index_of(*number);
        if (index >= t->next - 1) {
            kgeasi(ctx, nullptr, 17277, 2, 3, 0, *number, 0, t->next, 0, low32(o->handle));
            return 0;
        }
        e = t->entries[index];
        if (e) {
            ++c.hits;
            ++ctx->global->kgi_hits;
        }
    } else {
        if (t->next > t->capacity) {
            auto **grown = static_cast<kgi_cursor **>(
                kghalf(ctx, session_heap(ctx), 2 * t->capacity * static_cast<uint32_t>(sizeof(kgi_cursor *)), 1,
                       nullptr, "kgicttab"));
            std::memcpy(grown, t->entries, t->capacity * sizeof(kgi_cursor *));
            kghfrf(ctx, session_heap(ctx), t->entries, "kgicttab");
            t->entries = grown;
            t->capacity *= 2;
        }
        *number = rec ? t->next + 0x7FFFFFFFu : t->next;
        ++t->next;
        if (!rec)
            ++c.numbers;
    }
    if (e && (e->flags & KGI_CURSOR_LRU)) {
        unlink(&e->cache);
        e->flags &= static_cast<uint8_t>(~KGI_CURSOR_LRU);
        ++c.open;
    } else if (!e) {
        const bool below = c.entries < c.limit;
        const bool cached = !is_empty(&c.cached);
        if (below || !cached) {
            uint32_t v = 0;
            const kgi_type &k = type_of(ctx, o);
            const int32_t error = k.open ? k.open(ctx, o, &v) : 0;
            if (error == 0) {
                e = static_cast<kgi_cursor *>(kghalf(ctx, session_heap(ctx), sizeof(kgi_cursor), 1, nullptr, "kgicu"));
                e->value = v;
                ++c.entries;
            } else if (below && cached) {
                e = take_oldest(ctx);
            } else {
                return error;
            }
        } else {
            e = take_oldest(ctx);
        }
        e->flags = persistent ? KGI_CURSOR_PST : 0;
        e->owner = o;
        e->number = *number;
        e->cache.next = e->cache.previous = &e->cache;
        t->entries[index_of(*number)] = e;
        ++t->count;
        ++c.open;
    }
    if (e->flags & KGI_CURSOR_PRS) {
        *is_new = 0;
    } else {
        *is_new = 1;
        e->flags |= KGI_CURSOR_PRS;
    }
    e->tag = tag;
    *value = e->value;
    return 0;
}

int32_t kgicls(kg_context *ctx, kgi_object *o, uint32_t number, int reset, uint32_t tag)
{
    kgi_cursor_cache &c = cache(ctx);
    const kgi_type &k = type_of(ctx, o);
    auto close_one = [&](kgi_cursor *e) -> int32_t {
        --c.open;
        if (c.entries < c.limit) {
            link_front(c.cached.previous, &e->cache);
            e->flags |= KGI_CURSOR_LRU;
            if (reset)
                e->flags &= static_cast<uint8_t>(~KGI_CURSOR_PRS);
            return k.close ? k.close(ctx, o, e->value, 1) : 0;
        }
        const int32_t result = k.close ? k.close(ctx, o, e->value, 0) : 0;
        const uint32_t n = e->number;
        free_entry(ctx, e);
        if (result)
            kgeasi(ctx, nullptr, 17279, 2, 3, 0, static_cast<uint32_t>(result), 0, n, 0, low32(o->handle));
        return 0;
    };
    if (number) {
        kgi_cursor_table *t = table_for(o, number);
        const uint32_t index = index_of(number);
        kgi_cursor *e = t && index < t->capacity ? t->entries[index] : nullptr;
        if (!e || (e->flags & KGI_CURSOR_LRU)) {
            kgeasi(ctx, nullptr, 17278, 2, 3, 0, number, 0, t ? t->next : 0u, 0, low32(o->handle));
            return 0;
        }
        return close_one(e);
    }
    if (kgi_cursor_table *t = o->cursors)
        for (uint32_t i = 0; i + 1 < t->next; ++i) {
            kgi_cursor *e = t->entries[i];
            if (e && (!tag || e->tag == tag) && !(e->flags & (KGI_CURSOR_LRU | KGI_CURSOR_PST)))
                close_one(e);
        }
    if (kgi_cursor_table *r = o->recursive) {
        int32_t last = 0;
        for (uint32_t i = 0; i + 1 < r->next; ++i) {
            kgi_cursor *e = r->entries[i];
            if (!e || (tag && e->tag != tag))
                continue;
            if (e->flags & KGI_CURSOR_LRU)
                unlink(&e->cache);
            else
                --c.open;
            last = k.close ? k.close(ctx, o, e->value, 0) : 0;
            free_entry(ctx, e);
        }
        if (r->count == 0)
            r->next = 1;
        if (last)
            kgeasi(ctx, nullptr, 17283, 2, 2, 0, static_cast<uint32_t>(last), 0, low32(o->handle));
    }
    return 0;
}

int kgiccc(kg_context *ctx, uint32_t n)
{
    kgi_cursor_cache &c = cache(ctx);
    if (!c.initialised)
        return 0;
    int closed = 0;
    int32_t last = 0;
    for (uint32_t i = 0; i < n && !is_empty(&c.cached); ++i) {
        kgi_cursor *e = cursor_of(c.cached.next);
        unlink(&e->cache);
        kgi_object *owner = e->owner;
        const kgi_type &k = type_of(ctx, owner);
        last = k.close ? k.close(ctx, owner, e->value, 0) : 0;
        free_entry(ctx, e);
        closed = 1;
    }
    if (last)
        kgeasi(ctx, nullptr, 17282, 2, 1, 0, static_cast<uint32_t>(last));
    return closed;
}

uint32_t kgicci(kg_context *ctx, uint32_t limit)
{
    kgi_cursor_cache &c = cache(ctx);
    if (!c.initialised) {
        initialise(ctx, limit);
        return limit;
    }
    if (c.limit >= c.entries && limit < c.entries)
        kgiccc(ctx, c.entries - limit);
    c.limit = limit;
    return limit;
}

void *kgimal(kg_context *ctx, kgi_object *o, uint32_t size, int zero)
{
    if (size == 0)
        return nullptr;
    // Chunk header: the list links, then the size in a word of its own.
    constexpr uint32_t header = sizeof(kgg_link) + 8;
    auto *chunk = static_cast<char *>(kghalf(ctx, session_heap(ctx), size + header, zero, nullptr, "kgich"));
    auto *link = reinterpret_cast<kgg_link *>(chunk);
    link_front(&o->chunks, link);
    std::memcpy(chunk + sizeof(kgg_link), &size, sizeof size);
    return chunk + header;
}

void kgimfr(kg_context *ctx, uint32_t, void *memory)
{
    if (!memory)
        return;
    char *chunk = static_cast<char *>(memory) - (sizeof(kgg_link) + 8);
    unlink(reinterpret_cast<kgg_link *>(chunk));
    kghfrf(ctx, session_heap(ctx), chunk, "kgich");
}

} // extern "C"
