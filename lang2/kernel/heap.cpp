// kg heaps: building a heap, allocation of permanent, freeable, mark-associated and
// recreatable chunks, free with coalescing, growth in place, and extents from the parent
// heap or the host.
//
// Entry points: kghini, kghinf, kghispga, kghalo, kghalp, kghalf, kghfre, kghfrf, kghfen,
// kghgrw, kghlen, kghaex. Read beside: heap_internal.h (formats), heap_recovery.cpp
// (latching and undo), heap_check.cpp (checks and dumps), heap_release.cpp (whole heaps).
//
// Invariants of an initialised heap (flag 2):
//  1. Every extent starts with {owner heap, next older extent}; its chunks tile the rest
//     exactly, each chunk's previous pointer is the chunk before it (0 for the first), and
//     only the last one has the last bit.
//  2. No two free chunks are neighbours: freeing coalesces with both sides.
//  3. A free chunk without the reserved bit is on exactly one bucket list: the last bucket
//     whose bound is at most its size (bucket 0 below bucket 1's bound); lists are LIFO.
//  4. Bucket bounds ascend strictly; with one bucket the bound is 0.
//  5. The permanent chain runs from the current permanent chunk through older ones; a
//     permanent chunk's used offset lies between its header and its size.
//  6. A sub-heap's first extent is a recreatable chunk of its parent with routine 0xFFF and
//     the sub-heap in its first data word; later extents are freeable chunks whose comment
//     is the parent descriptor.
//
// States of a heap: uninitialised -> (kghini, kghinf) initialised without extents ->
// (first allocation: kgh_grow_heap, kghaex) with extents -> (kghrst) extents all free, or
// (kghfrh) without extents again.
#include "heap_internal.h"

#include <algorithm>
#include <cstdio>

using namespace kgh;

namespace kgh {

namespace {

// Gives the bytes between a chunk's start and its data. The result 0 means an unknown kind, which
// kghini and kghalo turn into an internal error, so a new kind has to be added here and in
// class_for together.
uint32_t kind_header(uint32_t kind)
{
    switch (kind) {
    case KGH_KIND_PERMANENT: return 32;
    case KGH_KIND_FREEABLE: return kFreeableHeader;
    case KGH_KIND_RECREATABLE: return kRecreatableHeader;
    case KGH_KIND_MARKED: return 32;
    default: return 0;
    }
}

// An unknown kind would quietly become freeable here; kghalo rejects it through kind_header long
// before it asks for the class.
uint32_t class_for(uint32_t kind)
{
    switch (kind) {
    case KGH_KIND_RECREATABLE: return kRecreatable;
    case KGH_KIND_MARKED: return kMarked;
    case KGH_KIND_PERMANENT: return kPermanent;
    default: return kFreeable;
    }
}

// A zero request wins over the check level. Without it the memory is set to 0xFF from check level
// 2 on, and below that keeps whatever it held before.
void fill(kg_context *ctx, void *p, size_t n, bool zero)
{
    if (zero)
        std::memset(p, 0, n);
    else if (check_level(ctx) >= 2)
        std::memset(p, 0xFF, n);
}

} // namespace

// The answer must be the same when the bucket bounds are set up and when memory is allocated:
// kghini and kghinf widen the bounds by the room that kghalo adds to each guarded request.
bool guard_applies(kg_context *ctx, const kg_heap *h)
{
    return (ctx->check_flags & KGH_CHECK_GUARD_ALL) ||
           ((ctx->check_flags & KGH_CHECK_GUARD_PROCESS) && kghispga(ctx, h));
}

namespace {

// The last bucket whose bound is at most size (bucket 0 below bucket 1's bound), found by
// halving: the bounds ascend strictly.
uint32_t search_buckets(const kg_heap *h, uint32_t size)
{
    // With bounds 0, 64 and 128 and size 100, the first middle is 1 and 64 fits, so low becomes 1;
    // the next middle is 2 and 128 is too large, so high becomes 2 and bucket 1 is the answer. At
    // least one bucket must exist.
    const kg_heap_bucket *b = buckets(h);
    uint32_t low = 0, high = h->bucket_count; // b[low].bound <= size or low == 0; b[high] above
    while (high - low > 1) {
        const uint32_t middle = (low + high) / 2;
        if (b[middle].bound <= size)
            low = middle;
        else
            high = middle;
    }
    return low;
}

} // namespace

// Bounds and chunk sizes are multiples of 8, so every size below 8 * bucket count finds its
// bucket by size / 8 in the spare word of bucket size / 8, which index_buckets fills.
void index_buckets(kg_heap *h)
{
    // The spare word of bucket k answers for size 8 * k and says nothing about bucket k's own
    // bound. With bounds 0, 16, 24 and 100 the words are 0, 0, 1 and 2, for sizes 0, 8, 16 and 24.
    // The index must be rebuilt whenever a bound or the bucket count changes.
    kg_heap_bucket *b = buckets(h);
    for (uint32_t k = 0; k < h->bucket_count; ++k)
        b[k].spare = search_buckets(h, k * kAlign);
}

uint32_t bucket_for(const kg_heap *h, uint32_t size)
{
    // Four buckets cover sizes below 32 by the index; from 32 on the search by halving takes over.
    if (size < h->bucket_count * kAlign)
        return buckets(h)[size / kAlign].spare;
    return search_buckets(h, size);
}

// The chunk's header must already hold its final size and reserved bit, since they choose the
// list. Insertion right behind the list head makes the newest chunk the first one found.
void file_free(kg_context *ctx, kg_heap *h, chunk *c)
{
    // Reserved chunks are kept out of the buckets, so ordinary searches do not hand them out. A
    // heap without an LRU area has no reserved list and files them like the others.
    if ((c->header & kReserved) && h->lru) {
        list_insert_after(ctx, h, &h->lru->reserved_list.list, &c->u.free_link);
        return;
    }
    kg_heap_bucket &b = buckets(h)[bucket_for(h, size_of(c))];
    list_insert_after(ctx, h, &b.list, &c->u.free_link);
}

// Works from the links alone, so it serves the bucket lists and the reserved list alike. It must
// run before the chunk's link words are overwritten.
void unlink_free(kg_context *ctx, kg_heap *h, chunk *c)
{
    list_unlink(ctx, h, &c->u.free_link);
}

// The routine number is a byte offset into a table counted in steps of 4, so 8 selects entry 2. It
// is not compared with KGH_ROUTINE_NONE here; the caller must have done that.
void call_notify(kg_context *ctx, kg_heap *h, void *data, int allocated, uint32_t size, uint32_t kind,
                 const char *comment)
{
    kg_heap_callback *table = callbacks(ctx);
    if (!table)
        return;
    using fn = void (*)(kg_context *, kg_heap *, void *, int, uint32_t, uint32_t, const char *);
    reinterpret_cast<fn>(table[h->notify_routine / 4].routine)(ctx, h, data, allocated, size, kind, comment);
}

// Returns the start of the resulting free chunk, which is the previous chunk when that was free.
// For example, a free 64, c of 96 and a free 40 become one chunk of 200 at the first one's
// address. c itself must not be on a free list when this is called.
chunk *free_chunk(kg_context *ctx, kg_heap *h, chunk *c)
{
    uint32_t size = size_of(c);
    const uint32_t reserved = c->header & kReserved;
    uint32_t last = c->header & kLast;
    chunk *start = c;
    // A reserved and an ordinary chunk may not merge, as the result could belong to just one of
    // the two kinds of list; such neighbours raise 17402.
    if (c->previous && is_free(c->previous)) {
        if ((c->previous->header & kReserved) != reserved)
            internal_error(ctx, h, 17402, c);
        unlink_free(ctx, h, c->previous);
        start = c->previous;
        size += size_of(start);
    }
    // The last chunk has no header behind it, so next_of may be used only after this test.
    if (!last) {
        chunk *next = next_of(c);
        if (is_free(next)) {
            if ((next->header & kReserved) != reserved)
                internal_error(ctx, h, 17402, next);
            unlink_free(ctx, h, next);
            size += size_of(next);
            // The merged chunk now ends where its successor ended and so takes over its last bit.
            // One step to each side is enough, because no two free chunks were neighbours before.
            last = next->header & kLast;
        }
    }
    // Last in the extent and without a predecessor means that this one free chunk fills the whole
    // extent.
    if (last && !start->previous)
        put(ctx, h, header_log, &h->flags, static_cast<uint8_t>(h->flags | KGH_FLAG_EXTENT_FREE));
    // The chunk behind the merged space still points to a header that has just been swallowed.
    if (!last)
        set_previous(ctx, h, at(start, size), start);
    set_header(ctx, h, start, kFree | kMagic | reserved | last | size);
    file_free(ctx, h, start);
    return start;
}

} // namespace kgh

namespace {

// The top `part` bytes of c become a new chunk (class freeable until the caller sets it);
// the rest of c becomes free and is filed or coalesced.
chunk *split_top(kg_context *ctx, kg_heap *h, chunk *c, uint32_t part)
{
    // c must be off the free lists. Splitting 200 bytes with part 64 leaves 136 free at c and
    // returns a chunk of 64 at offset 136, which inherits the last bit because it now lies at the
    // end.
    const uint32_t s = size_of(c);
    const uint32_t keep = c->header & (kReserved | kLast);
    chunk *n = at(c, s - part);
    set_header(ctx, h, n, kFreeable | kMagic | keep | part);
    set_previous(ctx, h, n, c);
    // next_of(n) is found through the size just stored in n's header, so this has to follow
    // set_header.
    if (!(keep & kLast))
        set_previous(ctx, h, next_of(n), n);
    set_header(ctx, h, c, kFree | kMagic | (c->header & kReserved) | (s - part));
    // free_chunk is needed only to merge downwards; the chunk above is n, which is already marked
    // as in use.
    if (c->previous && is_free(c->previous))
        free_chunk(ctx, h, c);
    else
        file_free(ctx, h, c);
    return n;
}

// Cuts c at offset a: the tail becomes free (coalesced with a free successor when asked);
// c keeps its class with size a.
chunk *split_at(kg_context *ctx, kg_heap *h, chunk *c, uint32_t a, bool coalesce)
{
    // The offset a must be a multiple of 8 and leave a tail that can hold a free chunk. The result
    // is the free chunk containing the tail, which may be larger than the part cut off.
    const uint32_t s = size_of(c);
    const uint32_t keep = c->header & (kReserved | kLast);
    chunk *tail = at(c, a);
    set_header(ctx, h, tail, kFree | kMagic | keep | (s - a));
    set_previous(ctx, h, tail, c);
    if (!(keep & kLast))
        set_previous(ctx, h, next_of(tail), tail);
    // c loses the last bit, since the tail now lies behind it and has taken the bit over.
    set_header(ctx, h, c, ((c->header & ~(kSizeMask | kLast)) | a));
    // c must not be of class free here, or free_chunk would merge the tail straight back into it.
    if (coalesce)
        return free_chunk(ctx, h, tail);
    file_free(ctx, h, tail);
    return tail;
}

// First fit, not best fit: the most recently freed chunk that is large enough is returned, still
// linked in its list.
chunk *search_bucket(kg_heap *h, uint32_t index, uint32_t minimum)
{
    kgh_list *head = &buckets(h)[index].list;
    for (kgh_list *l = head->forward; l != head; l = l->forward)
        if (size_of(from_list(l)) >= minimum)
            return from_list(l);
    return nullptr;
}

// When from is the bucket for minimum, that bucket alone can hold chunks that are too small. Each
// later bucket has a bound above minimum, so its first chunk already fits.
chunk *search_from(kg_heap *h, uint32_t from, uint32_t minimum)
{
    for (uint32_t i = from; i < h->bucket_count; ++i)
        if (chunk *c = search_bucket(h, i, minimum))
            return c;
    return nullptr;
}

chunk *current_perm(kg_heap *h)
{
    return static_cast<chunk *>(h->current_permanent);
}

// A heap without a permanent chunk counts as having no unused room, so callers can compare the
// result without a test for null.
uint32_t perm_unused(kg_heap *h)
{
    chunk *p = current_perm(h);
    return p ? size_of(p) - p->u.perm.used : 0;
}

// Gives the current permanent chunk's unused tail back as a free chunk when it is worth it.
chunk *release_perm_tail(kg_context *ctx, kg_heap *h, uint32_t need)
{
    // Returns null when nothing was given back. Otherwise the chunk returned may be larger than
    // the tail, because a free successor is merged in. The permanent chunk stays current, with
    // less room or none.
    chunk *p = current_perm(h);
    const uint32_t r = perm_unused(h);
    if (!p || r < need || r < kMinFree)
        return nullptr;
    // A need of at least an eighth of the room takes all of it, a smaller one about half. With 800
    // bytes unused, a need of 120 releases 800 and a need of 64 releases 400. Half is still more
    // than such a small need.
    uint32_t tail = need >= r / 8 ? r : round_up(r / 2);
    // Half the room may be too small to stand as a free chunk; all of it is not, as was tested
    // above.
    if (tail < kMinFree)
        tail = r;
    return split_at(ctx, h, p, size_of(p) - tail, true);
}

bool grow_heap(kg_context *ctx, kg_heap *h, uint32_t wanted, uint32_t minimum, void *hint);

// Tries the cheapest sources first: the buckets, the permanent chunk's tail, a new extent, the
// reserved list and finally a flush of the LRU lists. The chunk returned has at least minimum
// bytes and is still on its free list, so the caller must unlink it. Null means that every source
// failed.
chunk *find_chunk(kg_context *ctx, kg_heap *h, uint32_t wanted, uint32_t minimum, void *hint)
{
    // The result can be ignored: if growing failed, the searches below find nothing and growth is
    // tried once more further down.
    if (!h->extents)
        grow_heap(ctx, h, wanted, minimum, hint);
    // The bucket for the wanted size is tried first to get close to it, though any chunk there
    // that reaches minimum is accepted. The second search starts lower and takes in all sizes from
    // minimum up.
    if (chunk *c = search_bucket(h, bucket_for(h, wanted), minimum))
        return c;
    if (chunk *c = search_from(h, bucket_for(h, minimum), minimum))
        return c;
    if (perm_unused(h) >= minimum)
        if (chunk *c = release_perm_tail(ctx, h, minimum); c && size_of(c) >= minimum)
            return c;
    if (grow_heap(ctx, h, wanted, minimum, hint))
        if (chunk *c = search_from(h, bucket_for(h, minimum), minimum))
            return c;
    kg_lru_area *a = h->lru;
    if (!a)
        return nullptr;
    // The reserved list serves only requests above the threshold, so that small ones do not break
    // up its chunks; a threshold of 0 turns it off.
    if (a->reserved_threshold && a->reserved_threshold < minimum) {
        ++a->reserved_requests;
        kgh_list *head = &a->reserved_list.list;
        for (kgh_list *l = head->forward; l != head; l = l->forward)
            if (size_of(from_list(l)) >= minimum)
                return from_list(l);
        ++a->reserved_failures;
        a->last_reserved_failure = minimum;
        if (minimum > a->largest_reserved_failure)
            a->largest_reserved_failure = minimum;
    }
    // Requests of maximum_flush bytes or more are counted as refused without flushing anything.
    if (minimum < a->maximum_flush) {
        if (chunk *c = flush_lru(ctx, h, minimum, bucket_for(h, minimum), nullptr, false))
            return c;
        ++a->flush_failures;
        a->last_flush_failure = minimum;
    } else {
        ++a->refused;
        a->last_refused = minimum;
    }
    return nullptr;
}

void link_extent(kg_context *ctx, kg_heap *h, void *block, uint32_t length)
{
    // length must be larger than the extent header, because the subtraction is unsigned. Rounding
    // down leaves up to 7 bytes unused at the end: 1003 bytes behind the header give a chunk of
    // 1000.
    auto *e = static_cast<extent *>(block);
    const uint32_t chunk_size = (length - kExtentHeader) & ~(kAlign - 1);
    if (chunk_size > kMaxChunk)
        internal_error(ctx, h, 17152, block);
    put(ctx, h, header_log, &e->owner, h);
    put(ctx, h, header_log, &e->next, static_cast<extent *>(h->extents));
    chunk *c = first_chunk(block);
    set_previous(ctx, h, c, nullptr);
    set_header(ctx, h, c, kFree | kMagic | kLast | chunk_size);
    file_free(ctx, h, c);
    // The heap names the extent only after its header and its single chunk are complete; from then
    // on it is the newest extent, at the head of the chain.
    put(ctx, h, header_log, &h->extents, block);
}

bool grow_heap(kg_context *ctx, kg_heap *h, uint32_t wanted, uint32_t minimum, void *hint)
{
    // Returns false when no memory could be had, and leaves it to the caller to raise the error.
    // On success the new extent is one free chunk already filed in its bucket.
    if (!(h->flags & KGH_FLAG_INITIALISED))
        internal_error(ctx, h, 17113, h);
    if (!ctx->current_comment)
        ctx->current_comment = h->name;
    wanted += kExtentHeader;
    minimum += kExtentHeader;
    // A heap grows by its usual extent size unless the request is larger. The first extent is
    // asked for a little smaller, by kFirstExtentExtra, but not below the request.
    if (h->extent_size > wanted)
        wanted = h->extents ? h->extent_size : std::max(h->extent_size - kFirstExtentExtra, wanted);
    // wanted is raised along with minimum, since kghalo raises 17176 when minimum exceeds wanted.
    if (minimum < kMinGrowth) {
        minimum = kMinGrowth;
        wanted = std::max(wanted, kMinGrowth);
    }
    const bool from_parent = h->extent_routine == KGH_ROUTINE_NONE;
    // A recoverable heap grows only with the latch held and, if it takes memory from a parent,
    // only from a recoverable one. recovery.child names the heap from here until the extent is
    // linked, so a growth cut short in between can be told from a finished one.
    if (h->recoverable) {
        commit(ctx);
        if (ctx->latch_nesting == 0)
            internal_error(ctx, h, 17121, h);
        if (from_parent && h->parent && !h->parent->recoverable)
            internal_error(ctx, h, 17169, h);
        ctx->global->recovery.child = h;
    } else if (h->extent_size < minimum && h->extents) {
        kghfrempty(ctx, h);
    }
    // The failing returns below put the old operation back; success leaves 2, the value an
    // allocation has.
    const uint8_t old_operation = h->operation;
    h->operation = 1;
    uint32_t got = 0;
    if (from_parent) {
        if (!h->parent) {
            h->operation = old_operation;
            return false;
        }
        const bool first = h->extents == nullptr;
        const uint32_t kind = first ? KGH_KIND_RECREATABLE : KGH_KIND_FREEABLE;
        // The sub-heap routine number makes kghalo return null when memory runs out instead of
        // raising the error, so that this heap can report it with its own request.
        uint32_t flags = kind | KGH_SUBHEAP_EXTENT | 0x70000u;
        if (h->flags & KGH_FLAG_PAGE_ALIGNED)
            flags |= KGH_ALLOC_PAGE_ALIGNED;
        // kghalo stores the address here through set_result, which raises 17172 if the variable is
        // not null beforehand.
        h->new_extent = nullptr;
        void *data = kghalo(ctx, h->parent, wanted, minimum, &got, &h->new_extent, flags, hint, h->name);
        if (!data) {
            // The parent's figure is passed down because out_of_memory picks its message by
            // whether new_extent_size is 0.
            h->new_extent_size = h->parent->new_extent_size;
            h->new_extent = nullptr;
            h->operation = old_operation;
            return false;
        }
        h->new_extent_size = got;
        // The comment field now holds a heap address and not text, which marks the chunk as an
        // extent. Code that prints comments has to tell the two apart.
        if (!first)
            put(ctx, h->parent, header_log, &at(data, -static_cast<intptr_t>(kFreeableHeader))->u.comment,
                reinterpret_cast<const char *>(h->parent));
        if (h->extent_notify_routine != KGH_ROUTINE_NONE && callbacks(ctx)) {
            using fn = void (*)(kg_context *, kg_heap *, void *, int, uint32_t, uint32_t, const char *);
            reinterpret_cast<fn>(callbacks(ctx)[h->extent_notify_routine / 4].routine)(ctx, h, data, 1, got, kind,
                                                                                       h->name);
        }
    } else {
        // The host's routine returns the block through new_extent and its length through got; a
        // null block is the sign of failure.
        kg_heap_callback *table = callbacks(ctx);
        if (!table) {
            h->operation = old_operation;
            return false;
        }
        using fn = void (*)(kg_context *, kg_heap *, uint32_t, uint32_t, uint32_t *, void **, uint32_t, void *,
                            const char *);
        h->new_extent = nullptr;
        reinterpret_cast<fn>(table[h->extent_routine / 4].routine)(ctx, h->parent, wanted, minimum, &got,
                                                                   &h->new_extent, KGH_KIND_FREEABLE, hint, h->name);
        h->new_extent_size = got;
        if (!h->new_extent) {
            h->operation = old_operation;
            return false;
        }
    }
    // The parent's own allocation ran in between and must have left recovery.child as it was.
    if (h->recoverable && ctx->global->recovery.child != h)
        internal_error(ctx, h, 17131, h);
    link_extent(ctx, h, h->new_extent, got);
    h->new_extent = nullptr;
    if (h->recoverable) {
        commit(ctx);
        ctx->global->recovery.child = nullptr;
    }
    // kghalo creates the first extent pinned. It can be unpinned only now that it is linked in and
    // the sub-heap is usable; later extents are freeable chunks and have no pin.
    if (h->heap_routine == KGH_CB_SUBHEAP && !static_cast<extent *>(h->extents)->next && from_parent)
        kgh_unpin_first_extent(ctx, h, h->owner, nullptr);
    h->operation = 2;
    return true;
}

// Takes a chunk found on the free lists for an allocation of `wanted` bytes.
chunk *take_free(kg_context *ctx, kg_heap *h, chunk *c, uint32_t wanted)
{
    // The chunk may come out larger than wanted, when the excess is too small to split off, or
    // smaller, when the search settled for something nearer minimum. Callers must read its size
    // again.
    unlink_free(ctx, h, c);
    if (size_of(c) > wanted + kSplitSlack)
        return split_top(ctx, h, c, wanted);
    return c;
}

// An unset page size counts as 4096.
uint32_t page_of(kg_context *ctx)
{
    return ctx->page_size ? ctx->page_size : 4096;
}

// page must be a power of two. With 4096, address 5000 becomes 8192 and 8192 stays as it is.
uintptr_t page_up(uintptr_t a, uint32_t page)
{
    return (a + page - 1) & ~static_cast<uintptr_t>(page - 1);
}

// Cuts the free, unlinked chunk c into [c, start) free, [start, end) the chunk returned and
// [end, c's end) free; either free part may be empty but is never under kMinFree.
chunk *carve(kg_context *ctx, kg_heap *h, chunk *c, uintptr_t start, uintptr_t end)
{
    // Both callers put start at least kMinFree above c, so the front part can stand as a free
    // chunk. end must either equal the chunk's end or leave at least kMinFree behind it.
    const uintptr_t base = reinterpret_cast<uintptr_t>(c);
    const uintptr_t limit = base + size_of(c);
    const uint32_t keep = c->header & (kReserved | kLast);
    chunk *n = c;
    if (start > base) {
        n = reinterpret_cast<chunk *>(start);
        // n first reaches to the old end, and split_at trims it afterwards. It is marked freeable
        // at once, so that neither the freed front nor the freed tail is merged with it.
        set_header(ctx, h, n, kFreeable | kMagic | (keep & kReserved) | static_cast<uint32_t>(limit - start));
        set_previous(ctx, h, n, c);
        if (!(keep & kLast))
            set_previous(ctx, h, at(n, static_cast<intptr_t>(limit - start)), n);
        else
            n->header |= kLast;
        set_header(ctx, h, c, kFree | kMagic | (keep & kReserved) | static_cast<uint32_t>(start - base));
        free_chunk(ctx, h, c);
    }
    if (end < limit)
        split_at(ctx, h, n, static_cast<uint32_t>(end - start), true);
    return n;
}

// Guard mode: the data ends on a page boundary and the page behind it, part of the chunk,
// is made inaccessible.
chunk *place_guarded(kg_context *ctx, kg_heap *h, chunk *c, uint32_t header, uint32_t data)
{
    // With base at 40960, pages of 4096 and 300 bytes for kMinFree, header and data together, the
    // boundary is 45056. The data ends there, and the protected page runs up to 49152, where the
    // chunk ends.
    const uint32_t page = page_of(ctx);
    const uintptr_t base = reinterpret_cast<uintptr_t>(c);
    const uintptr_t boundary = page_up(base + kMinFree + header + data, page);
    chunk *n = carve(ctx, h, c, boundary - data - header, boundary + page);
    if (ctx->vector->page_protect)
        ctx->vector->page_protect(ctx, reinterpret_cast<void *>(boundary), page, 1);
    // The flag stays with the heap; without it unprotect_chunk returns at once and the page would
    // still be closed when the chunk is reused.
    h->flags |= KGH_FLAG_GUARDED;
    return n;
}

// Alignment mode: the data starts on a page boundary (behind the extent header for a
// sub-heap's first extent) and spans whole pages.
chunk *place_aligned(kg_context *ctx, kg_heap *h, chunk *c, uint32_t header, bool first_extent)
{
    // For a sub-heap's first extent the data begins kExtentHeader bytes before the boundary, so
    // the sub-heap's first chunk is what lands on the page.
    const uint32_t page = page_of(ctx);
    const uintptr_t base = reinterpret_cast<uintptr_t>(c);
    const uint32_t lead = first_extent ? kExtentHeader : 0;
    const uintptr_t boundary = page_up(base + kMinFree + header + lead, page);
    const uintptr_t start = boundary - lead - header;
    const uintptr_t limit = base + size_of(c);
    // Only whole pages are kept. With 10000 bytes behind the boundary and pages of 4096, the chunk
    // takes 8192 and 1808 become free. A remainder too small for a free chunk costs one page more,
    // which makes the free part large enough.
    uintptr_t end = boundary + ((limit - boundary) / page) * page;
    if (end < limit && limit - end < kMinFree)
        end -= page;
    return carve(ctx, h, c, start, end);
}

// size lies between the minimum and the wanted size; a null data pointer means failure.
struct perm_piece {
    char *data;
    uint32_t size;
};

perm_piece alloc_perm(kg_context *ctx, kg_heap *h, uint32_t wanted, uint32_t minimum, void *hint)
{
    // First extends the current permanent chunk over a free chunk right behind it, which avoids
    // starting another one; only if that is too little does it look for a new chunk.
    chunk *p = current_perm(h);
    if (p && !is_last(p) && is_free(next_of(p))) {
        chunk *f = next_of(p);
        // With 40 bytes unused and 200 free behind them, room is 240. A request for at least 100
        // and preferably 300 succeeds and receives 240.
        const uint32_t room = perm_unused(h) + size_of(f);
        if (room >= minimum) {
            unlink_free(ctx, h, f);
            const uint32_t last = f->header & kLast;
            const uint32_t total = size_of(p) + size_of(f);
            // The absorbed header and links become part of the permanent data, so they are wiped
            // rather than left looking like a chunk.
            list_clear(ctx, h, &f->u.free_link);
            set_previous(ctx, h, f, nullptr);
            set_header(ctx, h, f, 0);
            set_header(ctx, h, p, (p->header & ~(kSizeMask | kLast)) | last | total);
            if (!last)
                set_previous(ctx, h, next_of(p), p);
            const uint32_t take = std::min(room, wanted);
            char *data = reinterpret_cast<char *>(p) + p->u.perm.used;
            put(ctx, h, header_log, &p->u.perm.used, p->u.perm.used + take);
            return {data, take};
        }
    }
    // Once another chunk becomes current, allocation no longer reaches this one's unused tail, so
    // it is returned to the free lists. The need equals the whole room, which releases all of it.
    if (perm_unused(h) > kSplitSlack)
        release_perm_tail(ctx, h, perm_unused(h));
    // Asks for at least half an extent so that later permanent requests can be met by moving the
    // used offset, but accepts a chunk that just holds this request.
    const uint32_t upper = std::max(wanted, round_up(h->extent_size / 2)) + kPermanentStart;
    chunk *c = find_chunk(ctx, h, upper, minimum + kPermanentStart, hint);
    if (!c)
        return {nullptr, 0};
    c = take_free(ctx, h, c, upper);
    set_header(ctx, h, c, kPermanent | kMagic | (c->header & (kReserved | kLast)) | size_of(c));
    const uint32_t used = std::min(wanted + kPermanentStart, size_of(c));
    put(ctx, h, header_log, &c->u.perm.used, used);
    put(ctx, h, header_log, &c->u.perm.spare, 0u);
    // The older chunk is linked behind the new one before current_permanent moves on, which keeps
    // the chain of permanent chunks complete.
    put(ctx, h, header_log, &c->u.perm.next, current_perm(h));
    put(ctx, h, header_log, &h->current_permanent, static_cast<void *>(c));
    return {reinterpret_cast<char *>(c) + kPermanentStart, used - kPermanentStart};
}

// The variable is named in the recovery state only once it is known to be free, so that
// an allocation cut short before the store is undone.
void set_result(kg_context *ctx, kg_heap *h, void **result, uint32_t flags, void *data)
{
    // The caller's variable must be null on entry; a value still in it would be a pointer about to
    // be lost.
    if (result && *result)
        internal_error(ctx, h, 17172, result);
    if (h->recoverable && ctx->global) {
        ctx->global->recovery.operation_flags = flags & 0x00FF0000u;
        ctx->global->recovery.result = result;
    }
    if (result)
        *result = data;
}

} // namespace

namespace kgh {

chunk *release_permanent_room(kg_context *ctx, kg_heap *h, uint32_t need)
{
    return release_perm_tail(ctx, h, need);
}

void unprotect_chunk(kg_context *ctx, kg_heap *h, chunk *c)
{
    // Only pages lying wholly inside the chunk are opened, since a page at either edge is shared
    // with a neighbour. With pages of 4096, a chunk at 12000 of 4500 bytes has one such page, from
    // 12288 to 16384.
    if (!(h->flags & KGH_FLAG_GUARDED) || !ctx->vector->page_protect)
        return;
    const uint32_t page = page_of(ctx);
    // A guarded chunk holds its header and data as well as the full guard page, so one of a page
    // or less has nothing to open.
    if (size_of(c) <= page)
        return;
    const uintptr_t from = page_up(reinterpret_cast<uintptr_t>(c), page);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(c) + size_of(c)) & ~static_cast<uintptr_t>(page - 1);
    if (to > from)
        ctx->vector->page_protect(ctx, reinterpret_cast<void *>(from), to - from, 3);
}

// Does not return. Callers may therefore use their chunk or data pointer after the call without
// another test.
[[noreturn]] void out_of_memory(kg_context *ctx, kg_heap *h, uint32_t size, const char *comment)
{
    // A comment that only repeats the current one is replaced by the heap's name, so that the
    // message carries two different texts.
    if (!comment || comment == ctx->current_comment)
        comment = h->name;
    // The error leaves the allocation without reaching end(), so the unfinished change is cleaned
    // up and the latch given back here. The cleanup comes first, while the latch is still held.
    if (h->recoverable && ctx->global && ctx->latch_nesting > 0) {
        kghcln(ctx, nullptr, nullptr);
        if (ctx->vector->latch_free)
            ctx->vector->latch_free(ctx, ctx->global->heap_latch);
        ctx->latch_nesting = 0;
    }
    if (ctx->check_flags & KGH_CHECK_FULL)
        check_heap(ctx, h, false);
    const char *current = ctx->current_comment ? ctx->current_comment : "";
    const int32_t oom = static_cast<int32_t>(ctx->vector->out_of_memory_error);
    const int clen = static_cast<int>(std::strlen(comment));
    const int curlen = static_cast<int>(std::strlen(current));
    if (!ctx->vector->latch_get) {
        kgerec3(ctx, ctx->default_facility, oom, 0, static_cast<int32_t>(size), 1, clen, comment, 1, curlen, current);
        kgefec(ctx, ctx->default_facility, 0);
    }
    // No size recorded from a failed growth gives the plain message; otherwise the message below
    // also names the object being worked on.
    if (h->new_extent_size == 0)
        kgesec3(ctx, ctx->default_facility, oom, 0, static_cast<int32_t>(size), 1, clen, comment, 1, curlen, current);
    char object[32] = "unknown object";
    // The text is tested for being readable before its first byte is looked at. Setting bit 0x20
    // folds case, so T (0x54) is compared as t (0x74); text that does not begin with a letter is
    // not used.
    if (ctx->object_text && ctx->object_length > 0 &&
        !kg_memory_unreadable(ctx->object_text, static_cast<size_t>(ctx->object_length) + 1) &&
        ((ctx->object_text[0] | 0x20) >= 'a' && (ctx->object_text[0] | 0x20) <= 'z')) {
        // Cutting at 28 characters and adding three dots and the final null fills the 32 bytes
        // exactly.
        if (ctx->object_length >= 32)
            std::snprintf(object, sizeof object, "%.28s...", ctx->object_text);
        else
            std::snprintf(object, sizeof object, "%.*s", ctx->object_length, ctx->object_text);
    }
    kgesec4(ctx, ctx->default_facility, static_cast<int32_t>(ctx->vector->out_of_memory_object_error), 0,
            static_cast<int32_t>(size), 1, static_cast<int>(std::strlen(object)), object, 1, clen, comment, 1, curlen,
            current);
}

// Resets the list heads without touching the chunks. Whatever was filed is forgotten, so the
// extents must be gone or be filed anew.
void empty_lists(kg_heap *h)
{
    for (uint32_t i = 0; i < h->bucket_count; ++i)
        list_init(&buckets(h)[i].list);
}

} // namespace kgh

extern "C" {

void kghini(kg_context *ctx, kg_heap *h, uint32_t extent_size, kg_heap *parent, int16_t extent_routine,
            int16_t heap_routine, int16_t notify_routine, uint32_t bucket_count, const uint32_t *sizes,
            const uint32_t *kinds, uint32_t options, const char *name)
{
    // The bucket array follows the descriptor and needs KGH_HEAP_SIZE(bucket_count) bytes from the
    // caller, even if duplicate bounds later reduce the number in use.
    std::memset(h, 0, sizeof *h);
    h->extent_routine = extent_routine;
    h->heap_routine = heap_routine;
    h->notify_routine = notify_routine;
    h->extent_notify_routine = KGH_ROUTINE_NONE;
    h->parent = parent;
    if (options & KGH_OPTION_PAGE_ALIGNED)
        h->flags |= KGH_FLAG_PAGE_ALIGNED;
    // Small extent sizes are raised to 512 before the overhead is added, so 300 and 512 give the
    // same heap.
    h->extent_size = extent_size <= 512 ? 512 + kExtentOverhead : extent_size + kExtentOverhead;
    // The count is stored in 8 bits, which sets the upper limit of 255.
    if (bucket_count == 0 || bucket_count >= 256)
        internal_error(ctx, h, 17100, h);
    kg_heap_bucket *b = buckets(h);
    uint32_t n = 0;
    if (bucket_count == 1) {
        b[0].bound = 0;
        n = 1;
    } else {
        // guard_applies follows parent and extent_routine, so both had to be set before this. The
        // room added equals what kghalo adds to a guarded request, which keeps each size in the
        // bucket meant for it.
        const uint32_t guard = guard_applies(ctx, h) ? 2 * ctx->page_size + 2 * kMinFree : 0;
        bool ascending = true;
        for (uint32_t i = 0; i < bucket_count; ++i) {
            const uint32_t header = kind_header(kinds[i]);
            if (header == 0 && kinds[i] != KGH_KIND_PERMANENT)
                internal_error(ctx, h, 17102, h);
            const uint32_t bound = round_up(sizes[i]) + header + guard;
            // Different sizes can give the same bound after rounding and adding the header: 60 and
            // 64 of one kind both become 64 plus the header. Only the first is kept, as bounds
            // must ascend strictly.
            if (n > 0 && bound == b[n - 1].bound)
                continue;
            if (n > 0 && bound < b[n - 1].bound)
                ascending = false;
            b[n++].bound = bound;
        }
        if (!ascending) {
            // Sorting brings together duplicates that were apart, so they are removed once more:
            // 64, 32, 64 becomes 32, 64, 64 and then 32, 64.
            std::sort(b, b + n, [](const kg_heap_bucket &x, const kg_heap_bucket &y) { return x.bound < y.bound; });
            uint32_t m = 0;
            for (uint32_t i = 0; i < n; ++i)
                if (m == 0 || b[i].bound != b[m - 1].bound)
                    b[m++] = b[i];
            n = m;
            for (uint32_t i = 1; i < n; ++i)
                if (b[i].bound < b[i - 1].bound)
                    internal_error(ctx, h, 17181, h);
        }
    }
    h->bucket_count = static_cast<uint8_t>(n);
    // An empty list head refers to itself, so the heads are set up only after sorting has stopped
    // moving the buckets.
    for (uint32_t i = 0; i < n; ++i)
        list_init(&b[i].list);
    // Needs the final bounds and bucket_count, both of which it reads.
    index_buckets(h);
    std::snprintf(h->name, sizeof h->name, "%.14s", name ? name : "");
    // Without a latch routine in the vector the option is dropped silently and the heap is an
    // ordinary one.
    if ((options & KGH_OPTION_RECOVERABLE) && ctx->vector && ctx->vector->latch_get)
        h->recoverable = 1;
    h->flags |= KGH_FLAG_INITIALISED;
    if (ctx->check_flags & KGH_CHECK_FULL)
        check_heap(ctx, h, false);
}

void kghinf(kg_context *ctx, kg_heap *h, const kg_heap *t, kg_heap *parent)
{
    // Copies the descriptor and its buckets in one piece, then clears what belongs to the
    // template's own memory. The copied list heads still point into the template until empty_lists
    // resets them.
    std::memcpy(h, t, KGH_HEAP_SIZE(t->bucket_count));
    h->parent = parent;
    h->extents = nullptr;
    h->current_permanent = nullptr;
    h->marks = nullptr;
    h->new_extent = nullptr;
    empty_lists(h);
    // The template's bounds are taken to be without guard room. The same amount is added to each,
    // so their order holds; a single bucket keeps its bound of 0.
    if (h->bucket_count > 1 && guard_applies(ctx, h))
        for (uint32_t i = 0; i < h->bucket_count; ++i)
            buckets(h)[i].bound += 2 * ctx->page_size + 2 * kMinFree;
    // The index copied from the template is stale once the bounds have moved.
    index_buckets(h);
}

// Follows the parents up to the top heap. A heap with its own extent routine ends the walk with 0,
// because its memory does not come from its parent. The top heap is compared first and so counts
// whatever its own routine is.
int kghispga(kg_context *ctx, const kg_heap *h)
{
    for (const kg_heap *p = h; p; p = p->parent) {
        if (p == ctx->top_heap)
            return 1;
        if (p->extent_routine != KGH_ROUTINE_NONE)
            return 0;
    }
    return 0;
}

void *kghalo(kg_context *ctx, kg_heap *h, uint32_t wanted, uint32_t minimum, uint32_t *size_out, void **result,
             uint32_t flags, void *hint, const char *comment)
{
    // This value means that nothing less than the wanted size will do; kghalf passes it.
    if (minimum == 0x7FFFFFFFu)
        minimum = wanted;
    // The low 12 bits are the routine and the next 4 the kind, so flags of 0x1FFF hold kind 0x1000
    // and routine 0xFFF.
    uint32_t kind = flags & 0xF000u;
    const uint32_t routine = flags & 0xFFFu;
    // At check level 4 permanent memory is given out as freeable chunks. The heap remembers this,
    // so that kghfen later looks for a freeable header.
    if (check_level(ctx) >= 4 && kind == KGH_KIND_PERMANENT) {
        kind = KGH_KIND_FREEABLE;
        h->flags |= KGH_FLAG_PERM_AS_FREEABLE;
    }
    // No header is added for permanent memory, which lies inside a larger chunk; alloc_perm adds
    // kPermanentStart when it needs a new one.
    if (kind == KGH_KIND_PERMANENT) {
        wanted = round_up(wanted);
        minimum = round_up(minimum);
    } else {
        const uint32_t header = kind_header(kind);
        if (header == 0)
            internal_error(ctx, h, 17103, h);
        wanted = round_up(wanted) + header;
        minimum = round_up(minimum) + header;
        // A chunk must be able to hold the free links when it is freed, so even the smallest
        // request gets kMinFree bytes.
        if (minimum < kMinFree) {
            minimum = kMinFree;
            if (wanted < kMinFree)
                wanted = kMinFree;
        }
    }
    const bool aligned = flags & KGH_ALLOC_PAGE_ALIGNED;
    const bool guarded = !aligned && kind != KGH_KIND_PERMANENT && routine != KGH_SUBHEAP_EXTENT && guard_applies(ctx, h);
    if (aligned || guarded) {
        if (kind == KGH_KIND_PERMANENT)
            internal_error(ctx, h, 17175, h);
        // One page may be lost in reaching the boundary and one serves as the guard; the two
        // kMinFree let the free parts in front and behind stand as chunks.
        uint32_t extra = 2 * page_of(ctx) + 2 * kMinFree;
        if (aligned && kind == KGH_KIND_RECREATABLE && routine == KGH_SUBHEAP_EXTENT)
            extra += kExtentHeader;
        wanted += extra;
        minimum += extra;
    }
    // Kept from before the limit is applied, since the size of the guarded data is worked out from
    // it.
    const uint32_t data_wanted = wanted;
    if (wanted > kMaxChunk)
        wanted = kMaxChunk;
    if (minimum > wanted)
        internal_error(ctx, h, 17176, h);
    // A request made for a sub-heap's extent leaves the comment of the original request in place,
    // so an error names what was really asked for.
    if (routine != KGH_SUBHEAP_EXTENT)
        ctx->current_comment = comment;
    begin(ctx, h, KGH_WHERE_ALO, nullptr);
    h->operation = 2;
    char *data = nullptr;
    uint32_t got = 0;
    if (kind == KGH_KIND_PERMANENT) {
        chunk *p = current_perm(h);
        // Any room from minimum up is accepted, so the piece may be shorter than wanted; size_out
        // tells the caller how long it is.
        if (p && perm_unused(h) >= minimum) {
            got = std::min(perm_unused(h), wanted);
            data = reinterpret_cast<char *>(p) + p->u.perm.used;
            put(ctx, h, header_log, &p->u.perm.used, p->u.perm.used + got);
        } else {
            perm_piece piece = alloc_perm(ctx, h, wanted, minimum, hint);
            data = piece.data;
            got = piece.size;
        }
        if (data)
            fill(ctx, data, got, flags & KGH_ALLOC_ZERO);
    } else if (chunk *c = find_chunk(ctx, h, wanted, minimum, hint)) {
        const uint32_t header = kind_header(kind);
        if (guarded) {
            unlink_free(ctx, h, c);
            const uint32_t extra = 2 * page_of(ctx) + 2 * kMinFree;
            c = place_guarded(ctx, h, c, header, data_wanted - extra - header);
        } else if (aligned) {
            unlink_free(ctx, h, c);
            // A chunk far larger than needed is trimmed first, so that alignment does not take all
            // its whole pages.
            if (size_of(c) > wanted + kSplitSlack)
                c = split_top(ctx, h, c, wanted);
            c = place_aligned(ctx, h, c, header, kind == KGH_KIND_RECREATABLE && routine == KGH_SUBHEAP_EXTENT);
        } else {
            c = take_free(ctx, h, c, wanted);
        }
        got = size_of(c) - header - (guarded ? page_of(ctx) : 0);
        data = reinterpret_cast<char *>(c) + header;
        if (kind == KGH_KIND_FREEABLE || kind == KGH_KIND_MARKED)
            c->u.mark_link = {nullptr, nullptr};
        fill(ctx, data, got, flags & KGH_ALLOC_ZERO);
        // Carving and splitting leave the class as freeable or free; the real class is stored only
        // now that the size is final.
        set_header(ctx, h, c, class_for(kind) | kMagic | (c->header & (kReserved | kLast)) | size_of(c));
        if (kind == KGH_KIND_RECREATABLE) {
            c->u.rc.lru = {nullptr, nullptr};
            c->u.rc.latch = nullptr;
            c->u.rc.recurrent = 0;
            c->u.rc.routine = static_cast<uint16_t>(routine);
            c->u.rc.pin = 8;
            c->u.rc.spare = 0;
            // The first data word is where a sub-heap's first extent names its heap; it stays null
            // until that is stored.
            if (routine == KGH_SUBHEAP_EXTENT)
                *reinterpret_cast<void **>(data) = nullptr;
        } else if (kind == KGH_KIND_FREEABLE) {
            c->u.comment = comment;
        } else {
            c->u.mark_link = {nullptr, nullptr};
        }
        got = size_of(c) - header - (guarded ? page_of(ctx) : 0);
    }
    if (!data) {
        // Only a request for a sub-heap's extent sees a null result; for all others out_of_memory
        // raises the error.
        if (routine != KGH_SUBHEAP_EXTENT)
            out_of_memory(ctx, h, wanted, comment);
        end(ctx, h);
        return nullptr;
    }
    if (size_out)
        *size_out = got;
    set_result(ctx, h, result, flags, data);
    // The size reported includes the header, except for permanent memory, which has none of its
    // own.
    notify(ctx, h, data, 1, kind == KGH_KIND_PERMANENT ? got : got + kind_header(kind), kind, comment);
    end(ctx, h);
    return data;
}

} // extern "C"

namespace {

[[gnu::noinline]] void *permanent_slow(kg_context *ctx, kg_heap *h, uint32_t size, int zero, void *hint,
                                       const char *comment)
{
    // Kept out of line so that kghalp stays short. At check level 4 the memory comes from kghalf,
    // with the heap marked for kghfen.
    if (check_level(ctx) >= 4) {
        h->flags |= KGH_FLAG_PERM_AS_FREEABLE;
        return kghalf(ctx, h, size, zero, hint, comment);
    }
    char *data;
    chunk *p = current_perm(h);
    // Tried again because the fast path may have been refused for zeroing, checks or a notify
    // routine although there was room.
    if (p && p->u.perm.used + size <= size_of(p)) {
        data = reinterpret_cast<char *>(p) + p->u.perm.used;
        p->u.perm.used += size;
    } else {
        ctx->current_comment = comment;
        begin(ctx, h, KGH_WHERE_ALP, nullptr);
        h->operation = 2;
        // minimum and wanted are equal, so the piece is exactly size bytes or the call fails.
        perm_piece piece = alloc_perm(ctx, h, size, size, hint);
        if (!piece.data)
            out_of_memory(ctx, h, size, comment);
        end(ctx, h);
        data = piece.data;
    }
    fill(ctx, data, size, zero);
    notify(ctx, h, data, 1, size, KGH_KIND_PERMANENT, comment);
    return data;
}

} // namespace

extern "C" {

void *kghalp(kg_context *ctx, kg_heap *h, uint32_t size, int zero, void *hint, const char *comment)
{
    size = round_up(size);
    // The common case: a bump of the current permanent chunk's used offset, read once for the
    // bound and the result, the chunk tested before the rarer reasons to take the slow path.
    chunk *p = current_perm(h);
    if (__builtin_expect(p != nullptr, 1)) {
        const uint32_t used = p->u.perm.used;
        // used is not above the chunk's size, so the subtraction cannot wrap, whereas used + size
        // could for a very large request. Zeroing and check flags are joined into one test.
        if (size <= size_of(p) - used && (static_cast<uint32_t>(zero) | ctx->check_flags) == 0 &&
            h->notify_routine == KGH_ROUTINE_NONE) {
            p->u.perm.used = used + size;
            return reinterpret_cast<char *>(p) + used;
        }
    }
    return permanent_slow(ctx, h, size, zero, hint, comment);
}

void *kghalf(kg_context *ctx, kg_heap *h, uint32_t size, int zero, void *hint, const char *comment)
{
    // e is the whole chunk, header included; the searches and the error below use it rather than
    // the caller's size.
    uint32_t e = round_up(size + kFreeableHeader);
    if (e < kMinFree)
        e = kMinFree;
    // Guard placement is done in kghalo alone, so guarded requests are passed on with their
    // original size.
    if (guard_applies(ctx, h))
        return kghalo(ctx, h, size, 0x7FFFFFFFu, nullptr, nullptr, KGH_KIND_FREEABLE | (zero ? KGH_ALLOC_ZERO : 0),
                      hint, comment);
    if (ctx->check_flags) {
        if ((ctx->check_flags & KGH_CHECK_ZERO_REQUEST) && size == 0)
            internal_error(ctx, h, 17146, h);
        // Freeable chunks are not meant for recoverable heaps; level 4 is let through because it
        // turns permanent requests into freeable ones.
        if (h->recoverable && check_level(ctx) < 4)
            internal_error(ctx, h, 17107, h);
        if (e > kMaxChunk)
            internal_error(ctx, h, 17199, h);
        if (ctx->check_flags & KGH_CHECK_FULL)
            check_heap(ctx, h, false);
        if (ctx->latch_nesting > 0 && h->recoverable)
            internal_error(ctx, h, 17105, h);
    }
    chunk *c = search_from(h, bucket_for(h, e), e);
    if (!c && perm_unused(h) >= e)
        c = release_perm_tail(ctx, h, e);
    if (!c || size_of(c) < e) {
        c = nullptr;
        ctx->current_comment = comment;
        if (grow_heap(ctx, h, e, e, hint))
            c = search_from(h, bucket_for(h, e), e);
        // grow_heap leaves its own operation code behind, and there is no begin and end pair on
        // this path to reset it.
        h->operation = 0;
    }
    if (!c)
        out_of_memory(ctx, h, e, comment);
    unlink_free(ctx, h, c);
    if (size_of(c) > e + kSplitSlack)
        c = split_top(ctx, h, c, e);
    c->header = kFreeable | kMagic | (c->header & (kReserved | kLast)) | size_of(c);
    char *data = reinterpret_cast<char *>(c) + kFreeableHeader;
    fill(ctx, data, size_of(c) - kFreeableHeader, zero);
    c->u.comment = comment;
    notify(ctx, h, data, 1, size_of(c), KGH_KIND_FREEABLE, comment);
    return data;
}

void kghfre(kg_context *ctx, kg_heap *h, void **variable, uint32_t flags, const char *comment)
{
    // A null variable is accepted and nothing is done.
    if (!*variable)
        return;
    const uint32_t kind = flags & 0xF000u;
    // The kind in flags decides how far back the header lies, so it must be the kind used for the
    // allocation. Kind 0x2000, for instance, uses entry 2 of the offset table.
    chunk *c = at(*variable, -static_cast<intptr_t>(kDataOffset[kind >> 12]));
    if (!magic_ok(c->header))
        internal_error(ctx, h, 17112, c);
    begin(ctx, h, KGH_WHERE_FRE, c);
    h->operation = 3;
    // The guard page is opened before the chunk is merged, filled or given out again, as writing
    // to it would fail.
    unprotect_chunk(ctx, h, c);
    // Data written past the end of this chunk damages the next header first, so its magic is
    // tested before that header is used for merging.
    if (ctx->check_flags && !(ctx->check_flags & KGH_CHECK_NO_FILL) && !is_last(c) && !magic_ok(next_of(c)->header))
        internal_error(ctx, h, 17147, next_of(c));
    // A marked or recreatable chunk leaves its list before free_chunk reuses the link words;
    // otherwise the list would run on into free memory.
    if (class_of(c) == kMarked && c->u.mark_link.forward) {
        list_unlink(ctx, h, &c->u.mark_link);
        list_clear(ctx, h, &c->u.mark_link);
    } else if (class_of(c) == kRecreatable && c->u.rc.lru.forward && h->lru) {
        kg_lru_area *a = h->lru;
        put(ctx, h, header_log, &a->moves, a->moves + 1);
        list_unlink(ctx, h, &c->u.rc.lru);
        list_clear(ctx, h, &c->u.rc.lru);
        // Bit 0 of recurrent tells which of the two LRU counts includes this chunk, so it must
        // agree with the list the chunk was on.
        if (c->u.rc.recurrent & 1)
            put(ctx, h, header_log, &a->recurrent, a->recurrent - 1);
        else
            put(ctx, h, header_log, &a->transient, a->transient - 1);
    }
    // Saved now, because merging may rewrite the header or leave it in the middle of a larger
    // chunk.
    const uint32_t size = size_of(c);
    void *data = *variable;
    chunk *start = free_chunk(ctx, h, c);
    // The recovery state names the variable before it is cleared, so an interruption between the
    // two can still be put right.
    if (h->recoverable && ctx->global) {
        ctx->global->recovery.operation_flags = flags & 0x00FF0000u;
        ctx->global->recovery.result = variable;
    }
    notify(ctx, h, data, 0, size, kind, comment);
    *variable = nullptr;
    if (check_level(ctx) >= 2 && !(ctx->check_flags & KGH_CHECK_NO_FILL)) {
        // If c became the start of the free chunk, its header and links must be spared from the
        // fill. If it was merged into the previous chunk, its old header is just free space and is
        // filled too.
        char *from = reinterpret_cast<char *>(c) + (start == c ? kMinFree : 0);
        std::memset(from, 0xFF, reinterpret_cast<char *>(c) + size - from);
    }
    end(ctx, h);
}

// The short form of kghfre for freeable chunks in heaps that are not recoverable: it has no begin
// and end pair and leaves the caller's pointer alone. The class and the heap are checked only when
// check flags are set.
void kghfrf(kg_context *ctx, kg_heap *h, void *data, const char *comment)
{
    chunk *c = at(data, -static_cast<intptr_t>(kFreeableHeader));
    if (!magic_ok(c->header))
        internal_error(ctx, h, 17182, c);
    // Called while the header still holds the chunk's own size, before any merging.
    notify(ctx, h, data, 0, size_of(c), KGH_KIND_FREEABLE, comment);
    if (ctx->check_flags) {
        if (class_of(c) != kFreeable)
            internal_error(ctx, h, 17183, c);
        if (h->recoverable)
            internal_error(ctx, h, 17109, c);
        if (!is_last(c) && !magic_ok(next_of(c)->header))
            internal_error(ctx, h, 17147, next_of(c));
        unprotect_chunk(ctx, h, c);
        if (check_level(ctx) >= 3)
            check_chunk_chain(ctx, h, c);
        if (check_level(ctx) >= 2)
            std::memset(reinterpret_cast<char *>(c) + kMinFree, 0xFF, size_of(c) - kMinFree);
        if (ctx->check_flags & KGH_CHECK_FULL)
            check_heap(ctx, h, false);
    }
    free_chunk(ctx, h, c);
}

// Gives back everything from *end_variable to the end of the allocation and then clears the
// variable. A null variable means that there is nothing to do.
void kghfen(kg_context *ctx, kg_heap *h, void *data, uint32_t kind, void **end_variable, const char *comment)
{
    if (!*end_variable)
        return;
    char *endp = static_cast<char *>(*end_variable);
    if (endp < static_cast<char *>(data))
        internal_error(ctx, h, 17154, endp);
    // The allocation was asked for as permanent but was really given a freeable chunk, so it is
    // cut like one.
    if ((h->flags & KGH_FLAG_PERM_AS_FREEABLE) && kind == KGH_KIND_PERMANENT)
        kind = KGH_KIND_FREEABLE;
    uint32_t released = 0;
    if (kind == KGH_KIND_PERMANENT) {
        chunk *p = current_perm(h);
        char *used = p ? reinterpret_cast<char *>(p) + p->u.perm.used : nullptr;
        if (endp == used) {
            *end_variable = nullptr;
            return;
        }
        // Permanent memory can be shortened only in the current chunk, and the end may not lie
        // above the used offset.
        if (!p || static_cast<char *>(data) < reinterpret_cast<char *>(p) || endp > used)
            internal_error(ctx, h, 17155, endp);
        begin(ctx, h, KGH_WHERE_FEN_PERM, p);
        h->operation = 3;
        if (h->recoverable && ctx->global && ctx->global->recovery.result)
            internal_error(ctx, h, 17150, endp);
        // With the used offset at 480 and the end at 400, 80 bytes go back and the next permanent
        // allocation starts at 400. Anything allocated behind that end goes with them.
        released = static_cast<uint32_t>(used - endp);
        put(ctx, h, header_log, &p->u.perm.used, static_cast<uint32_t>(endp - reinterpret_cast<char *>(p)));
    } else {
        chunk *c = at(data, -static_cast<intptr_t>(kDataOffset[kind >> 12]));
        if (!magic_ok(c->header))
            internal_error(ctx, h, 17114, c);
        char *chunk_end = reinterpret_cast<char *>(c) + size_of(c);
        if (endp == chunk_end) {
            *end_variable = nullptr;
            return;
        }
        if (endp > chunk_end)
            internal_error(ctx, h, 17153, endp);
        // Nothing of the data is to be kept, so the whole chunk is freed. kghfre clears the
        // variable it is given, here a local copy.
        if (endp == static_cast<char *>(data)) {
            void *v = data;
            kghfre(ctx, h, &v, kind, comment);
            *end_variable = nullptr;
            return;
        }
        begin(ctx, h, KGH_WHERE_FEN, c);
        h->operation = 3;
        if (h->recoverable && ctx->global && ctx->global->recovery.result)
            internal_error(ctx, h, 17150, endp);
        // The cut is rounded up so that the kept data stays whole: an end at offset 101 cuts at
        // 104. If the rest is no more than kSplitSlack, the chunk keeps it and released stays 0.
        const uint32_t cut = round_up(static_cast<uint32_t>(endp - reinterpret_cast<char *>(c)));
        if (size_of(c) - cut > kSplitSlack) {
            unprotect_chunk(ctx, h, c);
            released = size_of(c) - cut;
            split_at(ctx, h, c, cut, true);
        }
    }
    notify(ctx, h, data, 0, released, kind, comment);
    *end_variable = nullptr;
    end(ctx, h);
}

// Returns the address of the enlarged data, which may differ from the old one; the caller must
// drop the old pointer. Bytes beyond the old contents are not initialised when the chunk grows in
// place.
void *kghgrw(kg_context *ctx, kg_heap *h, void *data, uint32_t kind, uint32_t size, void *hint, const char *comment)
{
    if (h->recoverable)
        internal_error(ctx, h, 17184, data);
    if (kind != KGH_KIND_FREEABLE && kind != KGH_KIND_MARKED)
        internal_error(ctx, h, 17185, data);
    const uint32_t header = kind_header(kind);
    chunk *c = at(data, -static_cast<intptr_t>(header));
    if (!magic_ok(c->header))
        internal_error(ctx, h, 17114, c);
    const uint32_t need = std::max(round_up(size) + header, kMinFree);
    if (size_of(c) >= need)
        return data;
    const uint32_t old_size = size_of(c);
    const uint32_t old_class = c->header & kClassMask;
    // The comment and links are saved now, because moving the data can overwrite the old header.
    const char *old_comment = c->u.comment;
    kgh_list old_link = c->u.mark_link;
    // Merge the free neighbours into one space holding the chunk.
    chunk *start = c;
    uint32_t total = old_size;
    uint32_t last = c->header & kLast;
    // Cutting the tail off the permanent chunk in front gives c a free predecessor, which the test
    // below then finds. A need of 0 releases about half of the unused room.
    if (start->previous && class_of(start->previous) == kPermanent && start->previous == current_perm(h))
        release_perm_tail(ctx, h, 0);
    if (c->previous && is_free(c->previous)) {
        if ((c->previous->header & kReserved) != (c->header & kReserved))
            internal_error(ctx, h, 17402, c);
        unlink_free(ctx, h, c->previous);
        start = c->previous;
        total += size_of(start);
    }
    if (!last && is_free(next_of(c))) {
        chunk *n = next_of(c);
        if ((n->header & kReserved) != (c->header & kReserved))
            internal_error(ctx, h, 17402, n);
        unlink_free(ctx, h, n);
        total += size_of(n);
        last = n->header & kLast;
    }
    const uint32_t reserved = c->header & kReserved;
    const uint32_t payload = old_size - header;
    // With a free 200 in front, the chunk of 100 and a free 60 behind, total is 360. For a need of
    // 240 the data moves to offset 120, and the 120 bytes below become free if that exceeds
    // kSplitSlack.
    if (total >= need) {
        if (old_class == kMarked && old_link.forward)
            list_unlink(ctx, h, &c->u.mark_link);
        chunk *target;
        if (total - need > kSplitSlack) {
            target = at(start, total - need);
            // The old and new places may overlap, hence memmove. It comes before the headers are
            // written, since the new header can fall inside the old data.
            std::memmove(reinterpret_cast<char *>(target) + header, data, payload);
            set_header(ctx, h, target, old_class | kMagic | reserved | last | need);
            set_previous(ctx, h, target, start);
            if (!last)
                set_previous(ctx, h, at(target, need), target);
            set_header(ctx, h, start, kFree | kMagic | reserved | (total - need));
            // Filing without merging is enough: the chunk in front is not free, as no two free
            // chunks are neighbours, and the one behind is target.
            file_free(ctx, h, start);
        } else {
            target = start;
            std::memmove(reinterpret_cast<char *>(target) + header, data, payload);
            set_header(ctx, h, target, old_class | kMagic | reserved | last | total);
            if (!last)
                set_previous(ctx, h, at(target, total), target);
        }
        if (old_class == kMarked) {
            if (old_link.forward) {
                // The neighbours saved in old_link are still next to each other after the unlink,
                // so the moved chunk goes back to its old place in the mark list.
                target->u.mark_link = old_link;
                old_link.back->forward = &target->u.mark_link;
                old_link.forward->back = &target->u.mark_link;
            } else {
                target->u.mark_link = {nullptr, nullptr};
            }
        } else {
            target->u.comment = old_comment;
        }
        return reinterpret_cast<char *>(target) + header;
    }
    // Keep the merged space as one chunk of the old class while a new one is found.
    set_header(ctx, h, start, old_class | kMagic | reserved | last | total);
    if (!last)
        set_previous(ctx, h, at(start, total), start);
    // The data goes to the front of the merged chunk, so that one header describes both it and the
    // space. Being in use, the chunk cannot be given out by the kghalo call below.
    if (start != c)
        std::memmove(reinterpret_cast<char *>(start) + header, data, payload);
    if (old_class == kMarked)
        start->u.mark_link = {nullptr, nullptr};
    else
        start->u.comment = old_comment;
    char *moved = reinterpret_cast<char *>(start) + header;
    // No test for null is needed, as kghalo raises the error itself for this kind of request.
    // Until the links are set below, the mark list still points to the old chunk and must not be
    // walked.
    void *fresh = kghalo(ctx, h, size, size, nullptr, nullptr, kind, hint, comment);
    std::memcpy(fresh, moved, payload);
    if (old_class == kMarked && old_link.forward) {
        chunk *n = at(fresh, -static_cast<intptr_t>(header));
        n->u.mark_link = old_link;
        old_link.back->forward = &n->u.mark_link;
        old_link.forward->back = &n->u.mark_link;
    }
    // Freed only after the copy, since check levels and the free links may overwrite its contents.
    free_chunk(ctx, h, start);
    notify(ctx, h, fresh, 0, total, kind, comment);
    return fresh;
}

// Gives the usable bytes, which can be more than were asked for because of rounding and excess
// that was not split off. Neither the magic nor the class is checked, so kind must match the
// allocation.
uint32_t kghlen(kg_context *, kg_heap *, const void *data, uint32_t kind)
{
    const uint32_t header = kDataOffset[kind >> 12];
    const chunk *c = reinterpret_cast<const chunk *>(static_cast<const char *>(data) - header);
    return size_of(c) - header;
}

// The block becomes the heap's newest extent and its first bytes hold the extent header, so the
// caller must not use it any more. The heap must have its buckets set up, as the new chunk is
// filed at once.
void kghaex(kg_context *ctx, kg_heap *h, void *block, uint32_t length)
{
    link_extent(ctx, h, block, length);
}

} // extern "C"
