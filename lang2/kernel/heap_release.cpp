// Whole heaps: releasing every extent, resetting to empty extents, giving back extents
// that hold only free space, the size queries, and marks that release everything
// allocated after them.
//
// Entry points: kghfrh, kghrst, kghfru, kghfrempty, kghghs, kghasp, kghnsp, kghmrk,
// kghmkf, kghrsp.
#include "heap_internal.h"

using namespace kgh;

namespace {

bool is_stopper(const chunk *c)
{
    return class_of(c) == kFreeable && (c->header & kReserved) && size_of(c) == kStopperSize &&
           reinterpret_cast<const uint32_t *>(c)[8] == kStopperMagic;
}

template <class Visit>
void walk_chunks(kg_heap *h, Visit visit)
{
    for (auto *e = static_cast<extent *>(h->extents); e; e = e->next)
        for (chunk *c = first_chunk(e);; c = next_of(c)) {
            visit(c);
            if (is_last(c))
                break;
        }
}

uint32_t parent_chunk_size(void *e, bool oldest)
{
    return size_of(at(e, -static_cast<intptr_t>(oldest ? kRecreatableHeader : kFreeableHeader)));
}

void clear_heap_state(kg_context *ctx, kg_heap *h)
{
    h->current_permanent = nullptr;
    h->marks = nullptr;
    if (h->lru)
        kghlru(ctx, h, h->lru);
    empty_lists(h);
}

} // namespace

namespace kgh {

void release_extent(kg_context *ctx, kg_heap *h, extent *e, bool first)
{
    if (h->extent_routine == KGH_ROUTINE_NONE) {
        if (!h->parent)
            return;
        const uint32_t kind = first ? KGH_KIND_RECREATABLE : KGH_KIND_FREEABLE;
        if (h->extent_notify_routine != KGH_ROUTINE_NONE && callbacks(ctx)) {
            using fn = void (*)(kg_context *, kg_heap *, void *, int, uint32_t, uint32_t, const char *);
            reinterpret_cast<fn>(callbacks(ctx)[h->extent_notify_routine / 4].routine)(
                ctx, h, e, 0, parent_chunk_size(e, first), kind, h->name);
        }
        void *data = e;
        kghfre(ctx, h->parent, &data, kind | 0x70000u, h->name);
    } else if (kg_heap_callback *table = callbacks(ctx)) {
        using fn = void (*)(kg_context *, kg_heap *, void *, uint32_t);
        reinterpret_cast<fn>(table[h->extent_routine / 4 + 1].routine)(ctx, h, e, 0);
    }
}

} // namespace kgh

extern "C" {

void kghfrh(kg_context *ctx, kg_heap *h)
{
    begin(ctx, h, KGH_WHERE_FRH, nullptr);
    if (h->new_extent && (h->operation == 1 || h->operation == 6)) {
        auto *e = static_cast<extent *>(h->new_extent);
        if (h->extents != e)
            release_extent(ctx, h, e, h->extents == nullptr);
        h->new_extent = nullptr;
    }
    h->operation = 6;
    if (h->extents && ctx->check_flags &&
        !(ctx->vector->heap_check_skip && ctx->vector->heap_check_skip(ctx, ctx->latching_enabled))) {
        const uint32_t flags = ctx->check_flags;
        ctx->check_flags = 0;
        h->operation = 0;
        check_heap(ctx, h, false);
        h->operation = 6;
        ctx->check_flags = flags;
    }
    clear_heap_state(ctx, h);
    while (h->extents) {
        auto *e = static_cast<extent *>(h->extents);
        h->extents = e->next;
        release_extent(ctx, h, e, e->next == nullptr);
    }
    end(ctx, h);
}

void kghrst(kg_context *ctx, kg_heap *h, int free_all)
{
    h->operation = 6;
    clear_heap_state(ctx, h);
    if (free_all == 1) {
        while (h->extents && static_cast<extent *>(h->extents)->next) {
            auto *e = static_cast<extent *>(h->extents);
            h->extents = e->next;
            release_extent(ctx, h, e, false);
        }
    }
    for (auto *e = static_cast<extent *>(h->extents); e; e = e->next) {
        chunk *c = first_chunk(e);
        uint32_t size = 0;
        for (chunk *k = c;; k = next_of(k)) {
            size += size_of(k);
            if (is_last(k))
                break;
        }
        c->previous = nullptr;
        c->header = kFree | kMagic | kLast | size;
        file_free(ctx, h, c);
        if (!e->next && h->extent_routine == KGH_ROUTINE_NONE && h->parent)
            at(e, -static_cast<intptr_t>(kRecreatableHeader))->u.rc.pin = 8;
    }
    h->flags &= static_cast<uint8_t>(~KGH_FLAG_EXTENT_FREE);
    h->operation = 0;
}

void kghfrempty(kg_context *ctx, kg_heap *h)
{
    if (!(h->flags & KGH_FLAG_EXTENT_FREE))
        return;
    if (h->recoverable)
        internal_error(ctx, h, 17117, h);
    auto **slot = reinterpret_cast<extent **>(&h->extents);
    while (*slot && (*slot)->next) {
        extent *e = *slot;
        chunk *c = first_chunk(e);
        if (is_free(c) && is_last(c)) {
            unlink_free(ctx, h, c);
            *slot = e->next;
            e->owner = nullptr;
            release_extent(ctx, h, e, false);
        } else {
            slot = &e->next;
        }
    }
    h->flags &= static_cast<uint8_t>(~KGH_FLAG_EXTENT_FREE);
}

void kghfru(kg_context *ctx, kg_heap *h)
{
    if (!h->extents)
        return;
    if (h->extent_routine != KGH_ROUTINE_NONE)
        internal_error(ctx, h, 17160, h);
    if (ctx->global && ctx->global->recovery.child == h)
        internal_error(ctx, h, 17161, h);
    begin(ctx, h, KGH_WHERE_FRU, nullptr);
    h->operation = 5;
    // The smallest tail worth giving back: the smallest extent and its chunk header.
    uint32_t threshold = kMinGrowth + kRecreatableHeader;
    if (h->flags & KGH_FLAG_PAGE_ALIGNED)
        threshold = 2 * kMinFree + (ctx->page_size ? ctx->page_size : 4096);
    if (h->heap_routine == KGH_CB_SUBHEAP)
        threshold = 1500;
    auto *perm = static_cast<chunk *>(h->current_permanent);
    if (perm && is_last(perm) && size_of(perm) - perm->u.perm.used >= threshold)
        release_permanent_room(ctx, h, size_of(perm) - perm->u.perm.used);
    auto **slot = reinterpret_cast<extent **>(&h->extents);
    while (*slot) {
        extent *e = *slot;
        chunk *first = first_chunk(e);
        chunk *last = first;
        for (;;) {
            if (!magic_ok(last->header))
                internal_error(ctx, h, 17123, last);
            if (is_last(last))
                break;
            last = next_of(last);
        }
        const bool oldest = e->next == nullptr;
        if (oldest && last == first && e != h->extents)
            break;
        if (!is_free(last) || (size_of(last) < threshold && last != first)) {
            slot = &e->next;
            continue;
        }
        unlink_free(ctx, h, last);
        const uint32_t kind = oldest ? KGH_KIND_RECREATABLE : KGH_KIND_FREEABLE;
        void *end;
        if (last == first) {
            put(ctx, h, header_log, slot, e->next);
            put(ctx, h, header_log, &e->owner, static_cast<kg_heap *>(nullptr));
            end = e;
        } else {
            chunk *before = last->previous;
            set_header(ctx, h, before, (before->header & ~kReserved) | kLast);
            end = last;
            slot = &e->next;
        }
        commit(ctx);
        if (h->extent_notify_routine != KGH_ROUTINE_NONE && callbacks(ctx)) {
            using fn = void (*)(kg_context *, kg_heap *, void *, int, uint32_t, uint32_t, const char *);
            reinterpret_cast<fn>(callbacks(ctx)[h->extent_notify_routine / 4].routine)(
                ctx, h, e, 0, parent_chunk_size(e, oldest), kind, h->name);
        }
        kghfen(ctx, h->parent, e, kind, &end, h->name);
    }
    end(ctx, h);
}

uint32_t kghghs(kg_context *ctx, kg_heap *h, int latch)
{
    if (!(h->flags & KGH_FLAG_INITIALISED))
        return 0;
    if (h->extent_routine != KGH_ROUTINE_NONE)
        internal_error(ctx, h, 17106, h);
    if (latch)
        begin(ctx, h, KGH_WHERE_GHS, nullptr);
    uint32_t total = 0;
    for (auto *e = static_cast<extent *>(h->extents); e; e = e->next)
        total += parent_chunk_size(e, e->next == nullptr);
    if (latch)
        end(ctx, h);
    return total;
}

uint32_t kghasp(kg_context *ctx, kg_heap *h)
{
    begin(ctx, h, KGH_WHERE_ASP, nullptr);
    uint32_t total = 0;
    walk_chunks(h, [&](chunk *c) {
        if (class_of(c) == kPermanent)
            total += c->u.perm.used;
        else if (!is_free(c))
            total += size_of(c);
    });
    end(ctx, h);
    return total;
}

uint32_t kghnsp(kg_context *ctx, kg_heap *h)
{
    begin(ctx, h, KGH_WHERE_NSP, nullptr);
    uint32_t total = 0;
    walk_chunks(h, [&](chunk *c) {
        if (size_of(c) == 0)
            internal_error(ctx, h, 17145, c);
        if (!is_free(c) && class_of(c) != kPermanent && !is_stopper(c))
            total += size_of(c);
    });
    end(ctx, h);
    return total;
}

kg_heap_mark *kghmrk(kg_context *ctx, kg_heap *h, void *hint)
{
    auto *m = static_cast<kg_heap_mark *>(kghalp(ctx, h, sizeof(kg_heap_mark), 0, hint, "heap mark"));
    m->magic = kMarkMagic;
    m->spare = 0;
    m->next = h->marks;
    m->permanent = h->current_permanent;
    list_init(&m->attached);
    h->marks = m;
    return m;
}

void kghmkf(kg_context *ctx, kg_heap *h, kg_heap_mark *m, void *data)
{
    chunk *c = at(data, -static_cast<intptr_t>(kDataOffset[KGH_KIND_MARKED >> 12]));
    if (!magic_ok(c->header))
        internal_error(ctx, h, 17178, c);
    if (ctx->check_flags && class_of(c) != kMarked)
        internal_error(ctx, h, 17187, c);
    list_insert_after(ctx, h, &m->attached, &c->u.mark_link);
}

void kghrsp(kg_context *ctx, kg_heap *h, kg_heap_mark *mark)
{
    if (ctx->check_flags) {
        if (h->recoverable)
            internal_error(ctx, h, 17173, h);
        if (mark->magic != kMarkMagic)
            internal_error(ctx, h, 17174, mark);
    }
    bool found = false;
    for (kg_heap_mark *m = h->marks; m && !found; m = m->next)
        found = m == mark;
    if (!found)
        internal_error(ctx, h, 17177, mark);
    for (;;) {
        kg_heap_mark *m = h->marks;
        while (h->current_permanent != m->permanent) {
            auto *p = static_cast<chunk *>(h->current_permanent);
            if (!p)
                internal_error(ctx, h, 17116, m);
            h->current_permanent = p->u.perm.next;
            set_header(ctx, h, p, kFreeable | kMagic | (p->header & (kReserved | kLast)) | size_of(p));
            free_chunk(ctx, h, p);
        }
        while (m->attached.forward != &m->attached) {
            chunk *c = from_list(m->attached.forward);
            list_unlink(ctx, h, &c->u.mark_link);
            c->u.mark_link = {nullptr, nullptr};
            void *data = data_of(c, KGH_KIND_MARKED);
            kghfre(ctx, h, &data, KGH_KIND_MARKED, "heap mark");
        }
        h->marks = m->next;
        if (m == mark)
            break;
    }
    auto *p = static_cast<chunk *>(mark->permanent);
    if (!p)
        return;
    const uint32_t offset = static_cast<uint32_t>(reinterpret_cast<char *>(mark) - reinterpret_cast<char *>(p));
    if (ctx->check_flags > 1)
        std::memset(mark, 0xFF, p->u.perm.used - offset);
    else
        p->u.perm.used = offset;
}

} // extern "C"
