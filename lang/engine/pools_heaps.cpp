// Memory pools over the host's allocate, free and reallocate entries, and the mark heap
// built on them: a bump allocator over a chain of blocks with marks and owned objects.
//
// Invariants of a heap:
//  1. Marks form a stack, newest first; each is carved from the heap itself.
//  2. Every owned object hangs off exactly one owner list (a mark's or an owner record's)
//     unless it was made with kind 3.
//  3. Blocks never shrink; a block is freed only when a release goes below the first mark
//     that lies in it.
// Entry points: pmpalc, pmpfre, pmprlc, hepcre, phpcre, hepgro, hepmar, hepnew, heprlc,
// hepfre, heprel, hep_release_keep, hepdes.
#include "engine_internal.h"

#include <cstring>

void *pmpalc(runtime_session *s, uint32_t length, int32_t)
{
    if (length == 0)
        return nullptr;
    const system_operations_table *ops = s->globals->ops;
    void *p = ops->allocate(s, s->host, length, 0, s->globals->alloc_tag);
    if (!p) {
        pcmsg2(s, QRO_MSG_NO_MEMORY, 4, 0, 0, 0, "");
        throw qro_abort{};
    }
    return p;
}

int32_t pmpfre(runtime_session *s, void *p, uint32_t length, int32_t)
{
    if (!p)
        return 0;
    return s->globals->ops->free(s, s->host, p, length, 0, s->globals->alloc_tag);
}

void *pmprlc(runtime_session *s, void *p, uint32_t old_length, uint32_t new_length, int32_t tag)
{
    if (old_length == 0)
        return pmpalc(s, new_length, tag);
    if (new_length == 0) {
        pmpfre(s, p, old_length, tag);
        return nullptr;
    }
    void *q = s->globals->ops->reallocate(s, s->host, p, old_length, new_length, 0, s->globals->alloc_tag);
    if (!q) {
        pcmsg2(s, QRO_MSG_NO_MEMORY, 4, 0, 0, 0, "");
        throw qro_abort{};
    }
    return q;
}

void hepcre(runtime_session *, mark_heap *h, int32_t initial_size, int32_t growth_size)
{
    h->initial_size = initial_size;
    h->growth_size = growth_size;
    h->block = nullptr;
    h->mark = nullptr;
    h->free_ptr = nullptr;
}

mark_heap *phpcre(runtime_session *s, int32_t initial_size, int32_t growth_size)
{
    auto *h = static_cast<mark_heap *>(pmpalc(s, sizeof(mark_heap), 0));
    hepcre(s, h, initial_size, growth_size);
    return h;
}

static uint8_t *block_start(hep_block *b) { return reinterpret_cast<uint8_t *>(b); }
static uint8_t *block_limit(hep_block *b) { return block_start(b) + b->size; }

void *hepgro(runtime_session *s, mark_heap *h, uint32_t length)
{
    // Carving keeps 8-byte alignment: records carved here hold 64-bit pointers.
    uint32_t n = (length + 7) & ~7u;
    if (!h->block || static_cast<uint32_t>(block_limit(h->block) - h->free_ptr) < n) {
        int64_t size = h->block ? h->growth_size : h->initial_size;
        if (size < static_cast<int64_t>(n) + HEP_BLOCK_HEADER)
            size = static_cast<int64_t>(n) + HEP_BLOCK_HEADER;
        if (size > INT32_MAX)
            ppp_too_large(s);
        auto *b = static_cast<hep_block *>(pmpalc(s, static_cast<uint32_t>(size), 0));
        if (h->block)
            h->block->end_of_use = h->free_ptr;
        b->size = static_cast<int32_t>(size);
        b->previous = h->block;
        b->end_of_use = nullptr;
        h->block = b;
        h->free_ptr = block_start(b) + HEP_BLOCK_HEADER;
    }
    void *p = h->free_ptr;
    h->free_ptr += n;
    return p;
}

hep_mark *hepmar(runtime_session *s, mark_heap *h)
{
    auto *m = static_cast<hep_mark *>(hepgro(s, h, HEP_MARK_SIZE));
    m->previous = h->mark;
    m->objects = nullptr;
    m->heap = h;
    h->mark = m;
    return m;
}

// Every owner record keeps its list head in its second word, as a mark does.
static hep_object **owner_head(void *owner)
{
    return &static_cast<hep_mark *>(owner)->objects;
}

void *hepnew(runtime_session *s, mark_heap *h, uint32_t length, int32_t kind, void *owner)
{
    if (kind < 1 || kind > 4)
        pppjmp(s, 301);
    void *o = nullptr;
    if (kind == 1)
        o = h->mark;
    else if (kind == 2)
        o = h->mark ? (h->mark->previous ? h->mark->previous : h->mark) : nullptr;
    else if (kind == 4)
        o = owner;
    if (kind != 3 && !o)
        pppjmp(s, 302);
    auto *obj = static_cast<hep_object *>(pmpalc(s, length + HEP_OBJECT_HEADER, kind == 3 ? 1 : 10));
    if (kind == 3) {
        obj->owner = nullptr;
        obj->next = nullptr;
    } else {
        hep_object **head = owner_head(o);
        obj->owner = o;
        obj->next = *head;
        *head = obj;
    }
    return reinterpret_cast<uint8_t *>(obj) + HEP_OBJECT_HEADER;
}

static hep_object *header_of(void *object)
{
    return reinterpret_cast<hep_object *>(static_cast<uint8_t *>(object) - HEP_OBJECT_HEADER);
}

// The link that points at obj in its owner's list, or null when the list no longer holds it.
static hep_object **link_of(hep_object *obj)
{
    hep_object **link = owner_head(obj->owner);
    while (*link && *link != obj)
        link = &(*link)->next;
    return *link ? link : nullptr;
}

void *heprlc(runtime_session *s, mark_heap *, void *object, uint32_t old_length, uint32_t new_length)
{
    hep_object *obj = header_of(object);
    hep_object **link = obj->owner ? link_of(obj) : nullptr;
    auto *moved = static_cast<hep_object *>(
        pmprlc(s, obj, old_length + HEP_OBJECT_HEADER, new_length + HEP_OBJECT_HEADER, 0));
    if (link)
        *link = moved;
    return reinterpret_cast<uint8_t *>(moved) + HEP_OBJECT_HEADER;
}

int32_t hepfre(runtime_session *s, mark_heap *, void *object)
{
    if (!object)
        return 0;
    hep_object *obj = header_of(object);
    if (obj->owner) {
        if (hep_object **link = link_of(obj))
            *link = obj->next;
    }
    return pmpfre(s, obj, 0, 0);
}

static void free_objects(runtime_session *s, hep_mark *m)
{
    hep_object *o = m->objects;
    while (o) {
        hep_object *next = o->next;
        pmpfre(s, o, 0, 0);
        o = next;
    }
    m->objects = nullptr;
}

static void release(runtime_session *s, mark_heap *h, hep_mark *target, bool keep)
{
    if (!target)
        target = h->mark;
    if (!target)
        return;
    hep_mark *p = h->mark;
    hep_block *b = h->block;
    uint8_t *limit = h->free_ptr;
    for (;;) {
        free_objects(s, p);
        auto *at = reinterpret_cast<uint8_t *>(p);
        while (b && (at < block_start(b) || at >= limit)) {
            hep_block *previous = b->previous;
            pmpfre(s, b, static_cast<uint32_t>(b->size), 0);
            b = previous;
            limit = b ? b->end_of_use : nullptr;
        }
        if (p == target)
            break;
        limit = reinterpret_cast<uint8_t *>(p);
        p = p->previous;
    }
    h->block = b;
    if (keep) {
        h->mark = target;
        target->objects = nullptr;
        h->free_ptr = reinterpret_cast<uint8_t *>(target) + ((HEP_MARK_SIZE + 7) & ~7u);
    } else {
        h->mark = target->previous;
        h->free_ptr = reinterpret_cast<uint8_t *>(target);
    }
}

void heprel(runtime_session *s, mark_heap *h, hep_mark *mark) { release(s, h, mark, false); }

void hep_release_keep(runtime_session *s, mark_heap *h, hep_mark *mark) { release(s, h, mark, true); }

void hepdes(runtime_session *s, mark_heap *h)
{
    if (!h)
        return;
    for (hep_mark *m = h->mark; m; m = m->previous)
        free_objects(s, m);
    hep_block *b = h->block;
    while (b) {
        hep_block *previous = b->previous;
        pmpfre(s, b, static_cast<uint32_t>(b->size), 0);
        b = previous;
    }
    std::memset(h, 0, sizeof *h);
}
