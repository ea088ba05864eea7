// Recreatable chunks: pinning, the LRU ring of unpinned chunks with its transient and
// recurrent parts, flushing through the chunks' recreate routines, the reserved list of
// large free chunks, and the first extents of sub-heaps.
//
// Entry points: kghlru, kghrsv, kghsmf, kghpir, kghupr, kghfsh, kghfex, kghckf,
// kgh_unpin_first_extent, kgh_mark_first_extent, kgh_first_extent_pinned.
//
// Invariants of a heap with an lru area:
//  1. Forward from H the ring holds the transient chunks oldest first, then S, then the
//     recurrent chunks oldest first; transient and recurrent count them.
//  2. A chunk is in the ring exactly when its LRU links are nonzero; its recurrent flag says
//     which part it is in. A pinned chunk may stay in the ring until a flush meets it.
//  3. Free chunks with the reserved bit are on the reserved list only, never in a bucket.
// States of a recreatable chunk: pinned (allocation, kghpir) -> unpinned in the ring
// (kghupr) -> freed by its recreate routine during a flush (kgh_flush_lru) or by kghfre.
#include "heap_internal.h"

#include <cstdio>

using namespace kgh;

namespace {

// The mask skips bits 27 and 28 as well as the low 24 bits, so a header whose top byte is 0x86,
// 0x8E, 0x96 or 0x9E passes as recreatable.
constexpr uint32_t kRecreatableClassMask = 0xE7000000u;
constexpr uint32_t kRecreatableValid = 0x86000000u;

// Steps back from the user data to the chunk header and raises 17148 if the class bits do not
// match, so a wrong pointer is reported before its pin or links are touched.
chunk *recreatable_chunk(kg_context *ctx, kg_heap *h, void *data)
{
    chunk *c = at(data, -static_cast<intptr_t>(kRecreatableHeader));
    if ((c->header & kRecreatableClassMask) != kRecreatableValid)
        internal_error(ctx, h, 17148, c);
    return c;
}

// Bit 8 means pinned; bits 2 and 4 record use. With use 1 a pin of 0 becomes 10 (2 and 8);
// unpinned to 2 and pinned again, it becomes 12 (4 and 8), so the second use turns bit 2 into bit
// 4. Use 2 sets bit 4 at once, use 3 forgets earlier use, and other values only pin.
uint8_t pinned_by(uint8_t pin, int use)
{
    switch (use) {
    case 1: pin = (pin & 2) ? static_cast<uint8_t>((pin & ~2) | 4) : static_cast<uint8_t>(pin | 2); break;
    case 2: pin = static_cast<uint8_t>(pin | 4); break;
    case 3: pin = static_cast<uint8_t>(pin & ~6); break;
    default: break;
    }
    return static_cast<uint8_t>(pin | 8);
}

// Works because remove_from_ring clears the links after unlinking; a chunk unlinked without that
// would still count as in the ring.
bool in_ring(const chunk *c)
{
    return c->u.rc.lru.forward != nullptr;
}

// True for a recurrent chunk in the ring with use bit 4 set and 2 clear. Such a chunk can keep its
// place, so unpinning it needs no list change. Bit 8 is not looked at.
bool fast_state(const chunk *c)
{
    return in_ring(c) && (c->u.rc.recurrent & 1) && (c->u.rc.pin & 6) == 4;
}

// Shrinks the recurrent part by moving the separator forward past its oldest chunks instead of
// moving the chunks, so these become the youngest transient ones and the ring order stays the
// same.
void rebalance(kg_context *ctx, kg_heap *h)
{
    kg_lru_area *a = h->lru;
    // The division comes first and truncates: 40 recurrent and 24 transient give 3 * (64 / 16) =
    // 12, so 28 chunks change part. With fewer than 16 chunks in all the target is 0 and the whole
    // recurrent part turns transient.
    const uint32_t target = 3 * ((a->recurrent + a->transient) / 16);
    if (a->recurrent <= target)
        return;
    const uint32_t m = a->recurrent - target;
    // Raised so that a flush that gave up the heap latch while waiting sees that the ring has
    // changed.
    put(ctx, h, header_log, &a->moves, a->moves + m);
    const uint8_t old = h->operation;
    // Code 9 tells kghcln to undo the logged words and run the rebalance again, which also clears
    // the flags below a second time.
    h->operation = 9;
    kgh_list *last = &a->separator;
    for (uint32_t i = 0; i < m; ++i) {
        last = last->forward;
        from_list(last)->u.rc.recurrent = 0;
    }
    // The walk above must be over before this, since it starts from the separator's own forward
    // link. At least one chunk was passed, so last is not the separator itself.
    list_unlink(ctx, h, &a->separator);
    list_insert_after(ctx, h, last, &a->separator);
    put(ctx, h, header_log, &a->recurrent, target);
    put(ctx, h, header_log, &a->transient, a->transient + m);
    h->operation = old;
    // The caller's operation goes on after this. Emptying the logs keeps a later undo from moving
    // the separator back while the flags stay cleared.
    commit(ctx);
}

// The chunk must be in the ring, and its recurrent flag must still name its part, because the flag
// decides which count drops. Raising moves is left to the callers.
void remove_from_ring(kg_context *ctx, kg_heap *h, chunk *c)
{
    kg_lru_area *a = h->lru;
    list_unlink(ctx, h, &c->u.rc.lru);
    list_clear(ctx, h, &c->u.rc.lru);
    if (c->u.rc.recurrent & 1)
        put(ctx, h, header_log, &a->recurrent, a->recurrent - 1);
    else
        put(ctx, h, header_log, &a->transient, a->transient - 1);
}

// A nonzero result means the routine freed the chunk; zero leaves it in place for the flush to
// step over. Routine codes are divided by 4 to give the table index.
uint32_t call_recreate(kg_context *ctx, kg_heap *h, chunk *c)
{
    kg_heap_callback *table = callbacks(ctx);
    void *data = reinterpret_cast<char *>(c) + kRecreatableHeader;
    if (c->u.rc.routine == KGH_SUBHEAP_EXTENT) {
        // For an extent of a sub-heap the first word of the data is the sub-heap, and that heap's
        // own routine is called with its owner instead of the chunk's data.
        kg_heap *sub = *static_cast<kg_heap **>(data);
        if (!sub || !table || sub->heap_routine == KGH_ROUTINE_NONE)
            return 0;
        using fn = uint32_t (*)(kg_context *, kg_heap *, void *);
        return reinterpret_cast<fn>(table[sub->heap_routine / 4].routine)(ctx, sub, sub->owner);
    }
    if (!table)
        return 0;
    using fn = uint32_t (*)(kg_context *, kg_heap *, void *);
    return reinterpret_cast<fn>(table[c->u.rc.routine / 4].routine)(ctx, h, data);
}

bool latching_off(kg_context *ctx)
{
    return !ctx->latching_enabled || *ctx->latching_enabled == 0 || !ctx->vector->latch_get;
}

// Keeps the ten largest request sizes in ascending order. With 100, 200 and 300 in the first three
// entries, a request of 250 overwrites the 200, the last entry not above it. An all-zero table
// fills from the top: 500 goes to entry 9, then 400 to entry 8. An equal size reuses its entry.
void update_statistics(kg_context *ctx, kg_lru_area *a, uint32_t m, uint32_t successes)
{
    if (m <= a->statistics[0].size)
        return;
    int e = 9;
    for (int i = 0; i < 9; ++i)
        if (a->statistics[i + 1].size > m) {
            e = i;
            break;
        }
    kgh_flush_statistic &s = a->statistics[e];
    s.size = m;
    const char *comment = ctx->current_comment ? ctx->current_comment : "NO COMMENT";
    // The same comment keeps the higher count of freed chunks; another one starts the entry
    // afresh.
    if (std::strncmp(s.comment, comment, 19) == 0) {
        if (successes > s.recreated)
            s.recreated = successes;
    } else {
        s.recreated = successes;
        std::snprintf(s.comment, sizeof s.comment, "%.18s", comment);
    }
    if (ctx->object_text && ctx->object_length > 0) {
        if (ctx->object_length >= 32)
            std::snprintf(s.object, sizeof s.object, "%.28s...", ctx->object_text);
        else
            std::snprintf(s.object, sizeof s.object, "%.*s", ctx->object_length, ctx->object_text);
        // 28 characters and three dots make 31, so the length is cut to match before object_text
        // is turned to the stored text.
        if (ctx->object_length >= 32)
            ctx->object_length = 31;
        ctx->object_text = s.object;
    }
    s.object_word = ctx->object_word;
    s.clock = ctx->clock_word ? *ctx->clock_word : 0;
}

// Returns the first chunk of at least m bytes, going up from the given bucket and then through the
// reserved list. The chunk is still linked; taking it off its list is the caller's work.
chunk *search_range(kg_heap *h, uint32_t first, uint32_t m)
{
    for (uint32_t i = first; i < h->bucket_count; ++i) {
        kgh_list *head = &buckets(h)[i].list;
        for (kgh_list *l = head->forward; l != head; l = l->forward)
            if (size_of(from_list(l)) >= m)
                return from_list(l);
    }
    // A zero threshold means that kghrsv has not finished setting up a reserve, so the list is
    // passed over.
    if (h->lru && h->lru->reserved_threshold) {
        kgh_list *head = &h->lru->reserved_list.list;
        for (kgh_list *l = head->forward; l != head; l = l->forward)
            if (size_of(from_list(l)) >= m)
                return from_list(l);
    }
    return nullptr;
}

} // namespace

namespace kgh {

void rebalance_lru(kg_context *ctx, kg_heap *h)
{
    if (h->lru)
        rebalance(ctx, h);
}

// Walks the ring from the oldest transient chunk, calling recreate routines until a chunk of m
// bytes turns up or the ring gives no more. The variable d is the link before the candidate, so
// when a candidate leaves the ring d->forward is already the next one. The result may be null.
chunk *flush_lru(kg_context *ctx, kg_heap *h, uint32_t m, uint32_t first_bucket, void *caller_latch, bool flush_all)
{
    kg_lru_area *a = h->lru;
    if (!a)
        return nullptr;
    kg_heap *saved_child = nullptr;
    if (h->recoverable && ctx->global) {
        // The flush logs its own steps in the same recovery state, so what the caller has logged
        // is made final first.
        commit(ctx);
        saved_child = ctx->global->recovery.child;
        ctx->global->recovery.child = nullptr;
    }
    const uint8_t saved_operation = h->operation;
    void *held = nullptr;
    chunk *found = nullptr;
    int ends = 0;
    uint32_t successes = 0;
    kgh_list *d = &a->head;
    while (!found && (a->recurrent || a->transient)) {
        if (d->forward == &a->head) {
            ++ends;
            // Counts arrivals at the end of the ring. An ordinary flush searches at the first six
            // and stops at the seventh; a full flush stops at the second. Restarts from the head
            // elsewhere in the loop are not counted.
            if (ends >= (flush_all ? 2 : 7))
                break;
            found = search_range(h, first_bucket, m);
            d = &a->head;
            continue;
        }
        kgh_list *n = d->forward;
        // The separator is a bare link in the lru area with no chunk around it, so it must be
        // skipped before from_list is applied.
        if (n == &a->separator) {
            d = n;
            continue;
        }
        chunk *c = from_list(n);
        void *word = c->u.rc.latch;
        if (word) {
            // A chunk that names a latch cannot be freed without it, so the walk ends here and
            // only the final search remains.
            if (latching_off(ctx))
                break;
            if (word != held && word != caller_latch) {
                const bool covered = (held && ctx->vector->latch_covers && ctx->vector->latch_covers(ctx, held, word)) ||
                                     (caller_latch && ctx->vector->latch_covers &&
                                      ctx->vector->latch_covers(ctx, caller_latch, word));
                if (!covered) {
                    // The first attempt does not wait. The latch held so far is released only once
                    // the new one is obtained, and is otherwise kept for following chunks that
                    // share it.
                    if (ctx->vector->latch_get(ctx, word, 0, nullptr, ctx->global->where[KGH_WHERE_FLUSH_TRY])) {
                        if (held)
                            ctx->vector->latch_free(ctx, held);
                        held = word;
                    } else if (caller_latch && ctx->vector->may_wait &&
                               ctx->vector->may_wait(ctx, word, caller_latch) == 0) {
                        // Waiting is ruled out while the caller holds its latch, so this chunk is
                        // stepped over and left for a later pass.
                        d = n;
                        continue;
                    } else {
                        // Remembered before any latch is given up, to tell after the wait whether
                        // the ring changed meanwhile.
                        const uint64_t moves = a->moves;
                        if (held)
                            ctx->vector->latch_free(ctx, held);
                        held = nullptr;
                        int32_t nesting = 0;
                        // The heap latch is released for the wait however deeply it is nested, and
                        // the depth is put back after it is taken again.
                        if (h->recoverable && ctx->latch_nesting > 0) {
                            nesting = ctx->latch_nesting;
                            ctx->latch_nesting = 0;
                            ctx->vector->latch_free(ctx, ctx->global->heap_latch);
                        }
                        ctx->vector->latch_get(ctx, word, 1, nullptr, ctx->global->where[KGH_WHERE_FLUSH_WAIT]);
                        if (nesting) {
                            ctx->vector->latch_get(ctx, ctx->global->heap_latch, 1, nullptr,
                                                   ctx->global->where[KGH_WHERE_FLUSH_RELATCH]);
                            ctx->latch_nesting = nesting;
                        }
                        held = word;
                        // After a change n and c may no longer be in the ring or even exist, so
                        // neither is used again: the walk restarts, after a search for memory
                        // others may have freed.
                        if (a->moves != moves) {
                            found = search_range(h, first_bucket, m);
                            d = &a->head;
                            continue;
                        }
                    }
                }
            }
        }
        if (class_of(c) != kRecreatable) {
            kg::print(ctx, "LRU ERROR: LINK = %lx\n", reinterpret_cast<unsigned long>(n));
            internal_error(ctx, h, 17126, c);
        }
        // Tested only after the latch work, because kghpir sets the bit without raising moves. A
        // pinned chunk leaves the ring here and comes back through kghupr.
        if (c->u.rc.pin & 8) {
            h->operation = 4;
            put(ctx, h, header_log, &a->moves, a->moves + 1);
            remove_from_ring(ctx, h, c);
            commit(ctx);
            h->operation = saved_operation;
            continue;
        }
        if (call_recreate(ctx, h, c)) {
            ++successes;
            if (successes % 8 == 0)
                found = search_range(h, first_bucket, m);
            // The routine may have freed more than its own chunk. If the chunk behind d is no
            // longer recreatable its links cannot be followed, so the walk goes back to the head.
            if (d != &a->head && d != &a->separator && class_of(from_list(d)) != kRecreatable)
                d = &a->head;
        } else if (d->forward == n) {
            // The routine refused and the ring is unchanged here, so the chunk is stepped over;
            // otherwise d is stale and the walk restarts.
            d = n;
        } else {
            d = &a->head;
        }
    }
    if (!found)
        found = search_range(h, first_bucket, m);
    if (held)
        ctx->vector->latch_free(ctx, held);
    if (h->recoverable && ctx->global) {
        // Heap operations run by the recreate routines may have left another heap here, so the
        // caller's is set again.
        ctx->global->recovery.heap = h;
        ctx->global->recovery.child = saved_child;
    }
    h->operation = saved_operation;
    a->recreated += successes;
    // A full flush passes a size that is not a real request, so it stays out of the statistics.
    if (!flush_all)
        update_statistics(ctx, a, m, successes);
    return found;
}

} // namespace kgh

extern "C" {

// Builds an empty ring of two links, head and separator, pointing at each other. The area is
// attached to the heap last, once its counts and lists are valid.
void kghlru(kg_context *ctx, kg_heap *h, kg_lru_area *a)
{
    put(ctx, h, link_log, &a->head.forward, &a->separator);
    put(ctx, h, link_log, &a->head.back, &a->separator);
    put(ctx, h, link_log, &a->separator.forward, &a->head);
    put(ctx, h, link_log, &a->separator.back, &a->head);
    a->recurrent = a->transient = 0;
    a->moves = a->recreated = 0;
    a->reserved_threshold = 0;
    a->maximum_flush = 0x7FFFFFFFu;
    a->refused = a->reserved_requests = a->reserved_failures = a->flush_failures = 0;
    a->last_reserved_failure = a->largest_reserved_failure = 0;
    a->reserved_list = kg_heap_bucket{};
    list_init(&a->reserved_list.list);
    std::memset(a->statistics, 0, sizeof a->statistics);
    h->lru = a;
}

void kghsmf(kg_context *ctx, kg_heap *h, uint32_t size)
{
    if (!h->lru)
        return;
    if (size < 2048)
        size = 2048;
    begin(ctx, h, KGH_WHERE_SMF, nullptr);
    put(ctx, h, header_log, &h->lru->maximum_flush, size);
    end(ctx, h);
}

// Takes no heap latch and leaves the ring alone, which keeps pinning cheap; a flush that meets the
// chunk unlinks it.
void kghpir(kg_context *ctx, kg_heap *h, void *data, int use)
{
    chunk *c = recreatable_chunk(ctx, h, data);
    c->u.rc.pin = pinned_by(c->u.rc.pin, use);
}

// Stores the latch a flush must hold to free the chunk, clears the pin bit and, unless the chunk
// can keep its place, links it as the youngest of its part.
void kghupr(kg_context *ctx, kg_heap *h, void *data, void *latch)
{
    chunk *c = recreatable_chunk(ctx, h, data);
    if (c->u.rc.routine == KGH_CB_CHECK)
        internal_error(ctx, h, 17151, c);
    c->u.rc.latch = ctx->vector->latch_get ? latch : nullptr;
    if (fast_state(c)) {
        c->u.rc.pin &= static_cast<uint8_t>(~8);
        return;
    }
    kg_lru_area *a = h->lru;
    begin(ctx, h, KGH_WHERE_UPR, c);
    c->u.rc.pin &= static_cast<uint8_t>(~8);
    if (!a) {
        end(ctx, h);
        return;
    }
    if (a->transient < a->recurrent)
        rebalance(ctx, h);
    if (h->recoverable && ctx->global) {
        ctx->global->recovery.unpin_data = data;
        ctx->global->recovery.unpin_latch = latch;
    }
    h->operation = 8;
    // Tested again because the first test was made before begin took the heap latch.
    if (!fast_state(c)) {
        put(ctx, h, header_log, &a->moves, a->moves + 1);
        if (in_ring(c))
            remove_from_ring(ctx, h, c);
        // The count is read after the chunk itself has been removed. A transient chunk with bit 4
        // set among 33 leaves 32 behind and goes back to the transient part; among 34 it would
        // become recurrent.
        if ((c->u.rc.pin & 4) && a->transient > 32) {
            list_insert_before(ctx, h, &a->head, &c->u.rc.lru);
            put(ctx, h, header_log, &a->recurrent, a->recurrent + 1);
            put(ctx, h, header_log, &c->u.rc.recurrent, 1u);
        } else {
            list_insert_before(ctx, h, &a->separator, &c->u.rc.lru);
            put(ctx, h, header_log, &a->transient, a->transient + 1);
            put(ctx, h, header_log, &c->u.rc.recurrent, 0u);
        }
    }
    end(ctx, h);
}

void kghfsh(kg_context *ctx, kg_heap *h)
{
    begin(ctx, h, KGH_WHERE_FSH, nullptr);
    h->operation = 7;
    // The walk can end early only if the last bucket or the reserved list yields a chunk of
    // 0x1FFFFF8 bytes or more.
    flush_lru(ctx, h, 0x1FFFFF8u, h->bucket_count - 1u, nullptr, true);
    end(ctx, h);
}

uint32_t kghckf(kg_context *ctx, kg_heap *h)
{
    internal_error(ctx, h, 17124, h);
    return 0;
}

void kgh_mark_first_extent(kg_context *ctx, kg_heap *h, int use)
{
    if (h->extent_routine != KGH_ROUTINE_NONE) {
        if (h->heap_routine || h->parent)
            internal_error(ctx, h, 17119, h);
        return;
    }
    if (!h->extents)
        return;
    auto *e = static_cast<extent *>(h->extents);
    // The last entry of the chain is the extent that counts as first; it is the data of a
    // recreatable chunk in the parent heap.
    while (e->next)
        e = e->next;
    chunk *c = recreatable_chunk(ctx, h->parent, e);
    // Only uses 1 and 2 touch the use bits; anything else, 3 included, just pins.
    c->u.rc.pin = use == 1 || use == 2 ? pinned_by(c->u.rc.pin, use) : static_cast<uint8_t>(c->u.rc.pin | 8);
}

int kgh_first_extent_pinned(kg_context *, kg_heap *h)
{
    if (!h->extents || h->extent_routine != KGH_ROUTINE_NONE)
        return 0;
    auto *e = static_cast<extent *>(h->extents);
    while (e->next)
        e = e->next;
    return (at(e, -static_cast<intptr_t>(kRecreatableHeader))->u.rc.pin & 8) ? 1 : 0;
}

void kgh_unpin_first_extent(kg_context *ctx, kg_heap *h, void *owner, void *latch)
{
    if (!h->parent && !h->extents && h->extent_routine == 0 && h->heap_routine == 0)
        return;
    if (h->extent_routine != KGH_ROUTINE_NONE)
        internal_error(ctx, h, 17118, h);
    if (h->heap_routine == KGH_ROUTINE_NONE)
        internal_error(ctx, h, 17120, h);
    // Must be set before the chunk is unpinned, since from then on a flush may call the heap
    // routine with this owner.
    h->owner = owner;
    if (!h->extents)
        return;
    auto *e = static_cast<extent *>(h->extents);
    while (e->next)
        e = e->next;
    chunk *c = recreatable_chunk(ctx, h->parent, e);
    c->u.rc.latch = latch;
    // Read before the pin bit goes: in the fast state clearing that bit is the last touch, as a
    // flush may free the chunk right after.
    const bool stays = fast_state(c);
    c->u.rc.pin &= static_cast<uint8_t>(~8);
    if (!stays)
        kghupr(ctx, h->parent, e, latch);
}

uint32_t kghfex(kg_context *ctx, kg_heap *h)
{
    kghfru(ctx, h);
    // Pinning with use 1 and unpinning at once records one use and sends the extent's chunk
    // through kghupr, with no owner and no latch.
    kgh_mark_first_extent(ctx, h, 1);
    kgh_unpin_first_extent(ctx, h, nullptr, nullptr);
    return 0;
}

// Allocates large chunks and splits each into a stopper, a free middle and a closing stopper. Only
// the middles count towards total, and the last one may exceed what was left, so left is signed.
void kghrsv(kg_context *ctx, kg_heap *h, uint32_t total, uint32_t threshold)
{
    kg_lru_area *a = h->lru;
    if (!a || total == 0)
        return;
    // The stores that build the stoppers are plain and not logged, so recovery could not undo
    // them.
    if (h->recoverable)
        internal_error(ctx, h, 17410, h);
    list_init(&a->reserved_list.list);
    constexpr uint32_t kMiddleMinimum = 65328;
    // Added to the wanted size so that the middle comes out at that size: chunk header and data
    // together hold the middle and two stoppers.
    constexpr uint32_t kAround = 2 * kStopperSize - kFreeableHeader; // data bytes beyond the middle
    int64_t left = total;
    while (left > 0) {
        uint32_t want = static_cast<uint32_t>(left);
        // A remainder of 40000 bytes still asks for a middle of 65328.
        if (want < kMiddleMinimum + 31)
            want = kMiddleMinimum;
        char *data = static_cast<char *>(kghalo(ctx, h, want + kAround, kMiddleMinimum + kAround, nullptr, nullptr,
                                                KGH_KIND_FREEABLE, nullptr, "reserved stopper"));
        chunk *whole = at(data, -static_cast<intptr_t>(kFreeableHeader));
        const uint32_t size = size_of(whole);
        const uint32_t last = whole->header & kLast;
        chunk *first = whole;
        chunk *middle = at(whole, kStopperSize);
        chunk *closing = at(whole, size - kStopperSize);
        auto stopper = [&](chunk *s, uint32_t last_bit, chunk *previous, void *link) {
            s->header = kFreeable | kReserved | kMagic | last_bit | kStopperSize;
            s->previous = previous;
            s->u.comment = "reserved stopper";
            std::memcpy(reinterpret_cast<char *>(s) + 24, &link, sizeof link);
            const uint32_t magic = kStopperMagic;
            std::memcpy(reinterpret_cast<char *>(s) + 32, &magic, 4);
        };
        chunk *previous = whole->previous;
        stopper(first, 0, previous, a->reserved_extents);
        middle->header = kFree | kReserved | kMagic | (size - 2 * kStopperSize);
        middle->previous = first;
        stopper(closing, last, middle, first);
        // The chunk after the split one must point back at the closing stopper, its new neighbour;
        // the last chunk of an extent has none.
        if (!last)
            next_of(closing)->previous = closing;
        a->reserved_extents = first;
        list_insert_after(ctx, h, &a->reserved_list.list, &middle->u.free_link);
        left -= size - 2 * kStopperSize;
    }
    // Set last: while it was zero, search_range could not hand out middles to the kghalo calls of
    // the loop.
    a->reserved_threshold = threshold;
}

} // extern "C"
