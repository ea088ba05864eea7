// Heap checks and dumps: the full consistency check, the previous-pointer walk, the
// checks run before operations when the check flags ask for them, and the heap dump.
//
// Entry points: kghchk, kghdmp. The full check cross-checks the free lists and the
// permanent chain against the extent walk by count, total size and exclusive-or of
// addresses, so it stays linear and allocates nothing.
#include "heap_internal.h"

using namespace kgh;

namespace {

// A stopper is a reserved freeable chunk of exactly 40 bytes with the magic value in its ninth
// word, at byte 32. The size is tested before that word is read, so the read stays inside the
// chunk.
bool is_stopper(const chunk *c)
{
    return class_of(c) == kFreeable && (c->header & kReserved) && size_of(c) == kStopperSize &&
           reinterpret_cast<const uint32_t *>(c)[8] == kStopperMagic;
}

// The class must be tested first: the routine field belongs to one member of the union and means
// nothing in a chunk of another class.
bool is_subheap_first(const chunk *c)
{
    return class_of(c) == kRecreatable && c->u.rc.routine == KGH_SUBHEAP_EXTENT;
}

// The data after the 48-byte recreatable header begins with the subheap's extent, whose first word
// is its owner, so this reads the owner field. Callers test the result for null.
kg_heap *subheap_of(chunk *c)
{
    return *reinterpret_cast<kg_heap **>(reinterpret_cast<char *>(c) + kRecreatableHeader);
}

// The extent's chunk in its parent, for a heap fed by its parent.
chunk *parent_chunk(void *e, bool oldest)
{
    return at(e, -static_cast<intptr_t>(oldest ? kRecreatableHeader : kFreeableHeader));
}

} // namespace

namespace kgh {

// Follows the previous pointers back to the extent's first chunk, then checks that the extent
// belongs to h. The cost is the number of chunks before c, not the size of the heap. c must not be
// null.
void check_chunk_chain(kg_context *ctx, kg_heap *h, chunk *c)
{
    // Remembers the chunk whose previous pointer led here, so the message names both the bad
    // address and its source. If the starting chunk itself is bad, both are the same.
    chunk *from = c;
    while (c) {
        if (!magic_ok(c->header)) {
            kg::print(ctx, "ERROR:Bad magic number or prv %lx %lx\n", reinterpret_cast<unsigned long>(c),
                      reinterpret_cast<unsigned long>(from));
            internal_error(ctx, h, 17110, c);
        }
        if (!c->previous)
            break;
        from = c;
        c = c->previous;
    }
    // The chunk with no previous pointer is the first of its extent, and the 16-byte extent header
    // lies directly before it with the owner as its first word.
    if (*reinterpret_cast<kg_heap **>(reinterpret_cast<char *>(c) - kExtentHeader) != h)
        internal_error(ctx, h, 17189, c);
}

// Walks each extent first, collecting counts, sizes and address sums, then follows the lists and
// compares. The order matters because the walk gives the figures the lists are held against. With
// descend set, subheaps found on the way are checked recursively.
void check_heap(kg_context *ctx, kg_heap *h, bool descend)
{
    if (!(h->flags & KGH_FLAG_INITIALISED))
        internal_error(ctx, h, 17101, h);
    if (h->operation == 6)
        return;
    // In the ring arrays index 0 is the transient part and index 1 the recurrent part, matching
    // the low bit of the chunk's recurrent field.
    uint32_t free_count = 0, free_total = 0, perm_count = 0, ring_count[2] = {0, 0};
    uintptr_t free_xor = 0, perm_xor = 0, ring_xor[2] = {0, 0};
    const bool parent_fed = h->extent_routine == KGH_ROUTINE_NONE && h->parent;
    for (auto *e = static_cast<extent *>(h->extents); e; e = e->next) {
        if (e->owner != h)
            internal_error(ctx, h, 17125, e);
        chunk *c = first_chunk(e);
        if (c->previous)
            internal_error(ctx, h, 17127, c);
        char *limit = nullptr;
        // The end of the parent's chunk bounds the walk. A chunk may end exactly at the limit but
        // not beyond it, and this is tested before the step to the next chunk.
        if (parent_fed) {
            chunk *pc = parent_chunk(e, e->next == nullptr);
            limit = reinterpret_cast<char *>(pc) + size_of(pc);
        }
        chunk *before = nullptr;
        uint32_t total = 0;
        // Each stopper flips this flag, so stoppers must come in pairs within an extent. Chunks
        // between a pair must carry the reserved bit and chunks outside must not. The stopper
        // carries the bit too, which is why it is recognised first.
        bool in_region = false;
        for (;;) {
            if (!magic_ok(c->header))
                internal_error(ctx, h, 17128, c);
            // A size of zero would also make next_of return the same chunk again, so the size has
            // to be checked before the walk moves on.
            if (size_of(c) < kMinFree)
                internal_error(ctx, h, 17171, c);
            if (size_of(c) % kAlign)
                internal_error(ctx, h, 17198, c);
            if (is_stopper(c)) {
                in_region = !in_region;
            } else if (c->header & kReserved) {
                if (!in_region)
                    internal_error(ctx, h, 17451, c);
            } else if (in_region) {
                internal_error(ctx, h, 17452, c);
            }
            const uint32_t cls = class_of(c);
            // Two free neighbours break the rule that adjacent free chunks are merged.
            if (cls == kFree && before && is_free(before))
                internal_error(ctx, h, 17162, c);
            // These are the three values of the 3-bit class that no chunk kind uses.
            if (cls == 0x60000000u || cls == 0xA0000000u || cls == 0xE0000000u)
                internal_error(ctx, h, 17129, c);
            // For the first chunk before is null, so its previous pointer must be null as well.
            if (c->previous != before)
                internal_error(ctx, h, 17163, c);
            if (limit && reinterpret_cast<char *>(c) + size_of(c) > limit)
                internal_error(ctx, h, 17158, c);
            if (is_subheap_first(c)) {
                kg_heap *sub = subheap_of(c);
                if (sub && sub->operation != 6) {
                    bool found = false;
                    // The subheap's own extent list must contain the extent that starts in this
                    // chunk's data; otherwise parent and subheap disagree about who uses the
                    // chunk.
                    for (auto *se = static_cast<extent *>(sub->extents); se && !found; se = se->next)
                        found = reinterpret_cast<char *>(se) == reinterpret_cast<char *>(c) + kRecreatableHeader;
                    if (!found)
                        internal_error(ctx, h, 17104, c);
                    if (descend)
                        check_heap(ctx, sub, true);
                }
            }
            // Only unreserved free chunks are counted here, because reserved ones are kept on
            // their own list and must not appear in the buckets.
            if (cls == kFree && !(c->header & kReserved)) {
                ++free_count;
                free_total += size_of(c);
                free_xor ^= reinterpret_cast<uintptr_t>(c);
            } else if (cls == kPermanent) {
                ++perm_count;
                perm_xor ^= reinterpret_cast<uintptr_t>(c);
            } else if (cls == kRecreatable && c->u.rc.lru.forward && h->lru) {
                const int part = c->u.rc.recurrent & 1;
                ++ring_count[part];
                ring_xor[part] ^= reinterpret_cast<uintptr_t>(c);
            }
            total += size_of(c);
            before = c;
            if (is_last(c))
                break;
            c = next_of(c);
        }
        if (in_region)
            internal_error(ctx, h, 17453, c);
        if (!is_last(c))
            internal_error(ctx, h, 17454, c);
        // In an extent fed by the parent, the chunks must fill the parent's chunk without a gap. A
        // parent chunk of 4096 bytes leaves 4096 - 24 - 16 = 4056 for a later extent and 4096 - 48
        // - 16 = 4032 for the oldest.
        if (parent_fed && !(h->flags & KGH_FLAG_GUARDED) && !(h->operation == 5 && descend)) {
            chunk *pc = parent_chunk(e, e->next == nullptr);
            const uint32_t usable = size_of(pc) - (e->next ? kFreeableHeader : kRecreatableHeader);
            if (total != ((usable - kExtentHeader) & ~(kAlign - 1)))
                internal_error(ctx, h, 17132, e);
        }
    }
    // Free lists against the walk.
    const kg_heap_bucket *b = buckets(h);
    // A single bucket has to take every size, so its lower bound must be zero.
    if (h->bucket_count == 1 && b[0].bound != 0)
        internal_error(ctx, h, 17149, h);
    uint32_t listed = 0, listed_total = 0;
    uintptr_t listed_xor = 0;
    for (uint32_t i = 0; i < h->bucket_count; ++i) {
        const kgh_list *head = &b[i].list;
        // The list head is a sentinel inside the bucket, not part of a chunk. An empty list points
        // back to it and the loop body does not run.
        for (kgh_list *l = head->forward; l != head; l = l->forward) {
            chunk *c = from_list(l);
            if (!magic_ok(c->header))
                internal_error(ctx, h, 17133, c);
            if (!is_free(c))
                internal_error(ctx, h, 17134, c);
            if (c->header & kReserved)
                internal_error(ctx, h, 17456, c);
            // Bucket i holds sizes from its own bound up to, but not including, the next one. With
            // bounds 0, 64 and 256, a 64-byte chunk belongs in bucket 1, and finding it in bucket
            // 0 raises 17141. The last bucket has no upper limit.
            if (i > 0 && size_of(c) < b[i].bound)
                internal_error(ctx, h, 17140, c);
            if (i + 1 < h->bucket_count && size_of(c) >= b[i + 1].bound)
                internal_error(ctx, h, 17141, c);
            ++listed;
            listed_total += size_of(c);
            listed_xor ^= reinterpret_cast<uintptr_t>(c);
        }
    }
    if (listed != free_count)
        internal_error(ctx, h, 17137, h);
    if (listed_total != free_total)
        internal_error(ctx, h, 17138, h);
    // Catches a wrong member that count and size miss. Chunks at 0x1000 and 0x3000 give 0x2000; if
    // the list holds an equally large chunk at 0x5000 in place of the second, it gives 0x4000.
    if (listed_xor != free_xor)
        internal_error(ctx, h, 17190, h);
    if (kg_lru_area *a = h->lru) {
        // The list is followed only when a threshold is set. Its members are checked for class and
        // reserved bit, but not compared with the walk by count or size.
        if (a->reserved_threshold) {
            kgh_list *head = &a->reserved_list.list;
            for (kgh_list *l = head->forward; l != head; l = l->forward) {
                chunk *c = from_list(l);
                if (!magic_ok(c->header))
                    internal_error(ctx, h, 17133, c);
                if (!is_free(c))
                    internal_error(ctx, h, 17134, c);
                if (!(c->header & kReserved))
                    internal_error(ctx, h, 17457, c);
            }
        }
        // The stored counters must agree with the walk before the ring itself is followed; the
        // ring is then compared with the same counts.
        if (a->recurrent != ring_count[1] || a->transient != ring_count[0])
            internal_error(ctx, h, 17111, a);
        // H to S holds the transient part, S to H the recurrent one.
        const kgh_list *from[2] = {&a->head, &a->separator};
        // Each part starts after its own marker and stops at the other one, from[1 - part].
        // Neither marker lies in a chunk, so from_list must not be applied to them.
        for (int part = 0; part < 2; ++part) {
            uint32_t n = 0;
            uintptr_t x = 0;
            for (kgh_list *l = from[part]->forward; l != from[1 - part]; l = l->forward) {
                chunk *c = from_list(l);
                if (!magic_ok(c->header))
                    internal_error(ctx, h, 17135, c);
                if (class_of(c) != kRecreatable)
                    internal_error(ctx, h, 17136, c);
                ++n;
                x ^= reinterpret_cast<uintptr_t>(c);
            }
            if (n != ring_count[part])
                internal_error(ctx, h, 17139, a);
            if (x != ring_xor[part])
                internal_error(ctx, h, 17191, a);
        }
    }
    // Permanent chain.
    uint32_t chained = 0;
    uintptr_t chained_xor = 0;
    for (chunk *p = static_cast<chunk *>(h->current_permanent); p; p = p->u.perm.next) {
        if (!magic_ok(p->header))
            internal_error(ctx, h, 17142, p);
        if (class_of(p) != kPermanent)
            internal_error(ctx, h, 17143, p);
        // The used figure includes the 32-byte permanent header, so it ranges from 32 for a chunk
        // with nothing allocated up to the full chunk size.
        if (p->u.perm.used > size_of(p))
            internal_error(ctx, h, 17130, p);
        if (p->u.perm.used < kPermanentStart)
            internal_error(ctx, h, 17193, p);
        ++chained;
        chained_xor ^= reinterpret_cast<uintptr_t>(p);
    }
    if (chained != perm_count)
        internal_error(ctx, h, 17144, h);
    if (chained_xor != perm_xor)
        internal_error(ctx, h, 17192, h);
    // A mark lives inside the used part of the permanent chunk it names. For a chunk at 0x1000
    // with 96 bytes used, its address must be from 0x1020 up to but not including 0x1060.
    for (kg_heap_mark *m = h->marks; m; m = m->next) {
        if (m->magic != kMarkMagic)
            internal_error(ctx, h, 17194, m);
        chunk *p = static_cast<chunk *>(m->permanent);
        if (!magic_ok(p->header))
            internal_error(ctx, h, 17195, p);
        if (class_of(p) != kPermanent)
            internal_error(ctx, h, 17196, p);
        char *mk = reinterpret_cast<char *>(m);
        if (mk < reinterpret_cast<char *>(p) + kPermanentStart || mk >= reinterpret_cast<char *>(p) + p->u.perm.used)
            internal_error(ctx, h, 17197, m);
    }
}

// With check_flags at zero this does nothing. The chain walk needs level 3 or more, a heap with
// extents and a chunk whose own magic is good; a null c skips it.
void pre_operation_checks(kg_context *ctx, kg_heap *h, chunk *c)
{
    const uint32_t flags = ctx->check_flags;
    if (flags & KGH_CHECK_FULL)
        kgh_check_heaps(ctx, h);
    if (check_level(ctx) >= 3 && c && magic_ok(c->header) && h->extents)
        check_chunk_chain(ctx, h, c);
}

namespace {

// Returns an empty string, never null, so the result can go straight to a %s format. The name is
// probed for readability before it is used, as a dump may run on a damaged heap.
const char *routine_name(kg_context *ctx, uint16_t routine)
{
    kg_heap_callback *table = callbacks(ctx);
    if (!table || routine == 0 || routine == KGH_SUBHEAP_EXTENT)
        return "";
    // Routine codes advance in steps of four and the table is shifted by one entry: code 8 selects
    // entry 3.
    const char *name = table[routine / 4 + 1].name;
    return name && !kg_memory_unreadable(name, 1) ? name : "";
}

// One chunk's line; false when the walk of its list or extent must stop.
bool chunk_line(kg_context *ctx, kg_heap *h, chunk *c, bool details, bool contents)
{
    // Address and size are printed before any test, so a damaged chunk is still identified and the
    // error text completes its line.
    kg::print(ctx, "  Chunk %8lx sz=%9ld  ", reinterpret_cast<unsigned long>(c), static_cast<long>(size_of(c)));
    if (!magic_ok(c->header)) {
        kg::print(ctx, "ERROR, BAD MAGIC NUMBER (%lx)\n", static_cast<unsigned long>(c->header));
        return false;
    }
    // Callers use the size to step to the next chunk, so a bad one must end the walk; a size of
    // zero would loop forever.
    if (size_of(c) < kMinFree || size_of(c) % kAlign) {
        kg::print(ctx, "ERROR, BAD SIZE (%lx)\n", static_cast<unsigned long>(c->header));
        return false;
    }
    kg::print(ctx, "%s", (c->header & kReserved) ? "R-" : "  ");
    switch (class_of(c)) {
    case kFree:
        kg::print(ctx, "free      \"               \"\n");
        break;
    case kRecreatable:
        if (is_subheap_first(c)) {
            kg_heap *sub = subheap_of(c);
            kg::print(ctx, "recreate  \"%-15.15s\"  latch=%lx\n", sub ? sub->name : "",
                      reinterpret_cast<unsigned long>(c->u.rc.latch));
            if (details && sub) {
                long total = 0;
                for (auto *e = static_cast<extent *>(sub->extents); e; e = e->next)
                    total += size_of(parent_chunk(e, e->next == nullptr));
                kg::print(ctx, "     ds %8lx sz=%9ld\n", reinterpret_cast<unsigned long>(sub), total);
                // Stops before the oldest extent, since that one lies in the chunk whose line has
                // just been printed. The total above does include it.
                for (auto *e = static_cast<extent *>(sub->extents); e && e->next; e = e->next) {
                    chunk *pc = parent_chunk(e, false);
                    kg::print(ctx, "        %8lx sz=%9d\n", reinterpret_cast<unsigned long>(pc),
                              static_cast<int>(size_of(pc)));
                }
            }
        } else {
            kg::print(ctx, "recreate  \"%-15.15s\"  latch=%lx\n", routine_name(ctx, c->u.rc.routine),
                      reinterpret_cast<unsigned long>(c->u.rc.latch));
        }
        break;
    case kPermanent:
        kg::print(ctx, "perm      \"perm           \"  alo=%ld\n", static_cast<long>(c->u.perm.used));
        break;
    case kMarked:
        kg::print(ctx, "freeable assoc with mark prv=%lx nxt=%lx\n",
                  reinterpret_cast<unsigned long>(c->u.mark_link.back),
                  reinterpret_cast<unsigned long>(c->u.mark_link.forward));
        break;
    case kFreeable:
        // A comment pointer equal to the heap's own address marks a chunk that holds a later
        // extent of a subheap. Its data begins with the extent's owner, which supplies the name.
        if (reinterpret_cast<const void *>(c->u.comment) == h) {
            kg_heap *sub = *reinterpret_cast<kg_heap **>(reinterpret_cast<char *>(c) + kFreeableHeader);
            kg::print(ctx, "freeable  \"%-15.*s\"  ds=%lx\n", 15, sub && !kg_memory_unreadable(sub, sizeof *sub) ? sub->name : "",
                      reinterpret_cast<unsigned long>(sub));
        } else {
            const char *text = c->u.comment;
            // The comment is shown only if 16 bytes are readable and it starts with a letter;
            // setting bit 0x20 folds upper case to lower for the test. The precision of 15 keeps
            // printing within the probed bytes.
            const bool shown = text && !kg_memory_unreadable(text, 16) &&
                               (((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z'));
            kg::print(ctx, "freeable  \"%-15.*s\"\n", 15, shown ? text : "");
        }
        break;
    default:
        kg::print(ctx, "ERROR, BAD TYPE %lx\n", static_cast<unsigned long>(class_of(c)));
        return false;
    }
    if (contents)
        kghmemdmp(ctx, ctx->vector->print, c, size_of(c));
    return true;
}

} // namespace

// Prints inconsistencies instead of signalling them. A bad chunk ends only the extent or list
// being printed, and the dump goes on with the next one.
void heap_dump(kg_context *ctx, kg_heap *h, bool contents, bool details)
{
    kg::print(ctx, "\n******************************************************\n");
    kg::print(ctx, "HEAP DUMP heap name=\"%.*s\"  desc=0x%lx\n", 16, h->name, reinterpret_cast<unsigned long>(h));
    kg::print(ctx, " extent sz=0x%lx alt=%d het=%d rec=%d flg=%d opc=%d\n", static_cast<unsigned long>(h->extent_size),
              h->extent_routine, h->heap_routine, h->recoverable, h->flags, h->operation);
    kg::print(ctx, " parent=%lx owner=%lx nex=%lx xsz=0x%lx\n", reinterpret_cast<unsigned long>(h->parent),
              reinterpret_cast<unsigned long>(h->owner), reinterpret_cast<unsigned long>(h->new_extent),
              static_cast<unsigned long>(h->new_extent_size));
    if (!h->extents)
        return;
    int i = 0;
    for (auto *e = static_cast<extent *>(h->extents); e; e = e->next, ++i) {
        kg::print(ctx, "EXTENT %d\n", i);
        if (e->owner != h)
            kg::print(ctx, "ERROR extent contains wrong ds %lx\n", reinterpret_cast<unsigned long>(e->owner));
        long total = 0;
        for (chunk *c = first_chunk(e);; c = next_of(c)) {
            // The line must succeed before the size is added or the last bit read, so the total
            // covers just the chunks that passed the tests.
            if (!chunk_line(ctx, h, c, details, contents))
                break;
            total += size_of(c);
            if (is_last(c))
                break;
        }
        kg::print(ctx, "Total heap size    =%9ld\n", total);
    }
    kg::print(ctx, "FREE LISTS:\n");
    long free_total = 0;
    for (uint32_t b = 0; b < h->bucket_count; ++b) {
        kg_heap_bucket &bucket = buckets(h)[b];
        kg::print(ctx, " Bucket %d size=%u\n", static_cast<int>(b), bucket.bound);
        for (kgh_list *l = bucket.list.forward; l != &bucket.list; l = l->forward) {
            // Details and contents are off because the extent listing has already shown them for
            // the same chunks.
            if (!chunk_line(ctx, h, from_list(l), false, false))
                break;
            free_total += size_of(from_list(l));
        }
    }
    kg::print(ctx, "Total free space   =%9ld\n", free_total);
    if (h->lru && h->lru->reserved_threshold) {
        kg::print(ctx, "RESERVED FREE LIST:\n");
        long reserved = 0;
        kgh_list *head = &h->lru->reserved_list.list;
        for (kgh_list *l = head->forward; l != head; l = l->forward) {
            if (!chunk_line(ctx, h, from_list(l), false, false))
                break;
            reserved += size_of(from_list(l));
        }
        kg::print(ctx, "Total reserved free space   =%9ld\n", reserved);
    }
    kg::print(ctx, "UNPINNED RECREATABLE CHUNKS (lru first):\n");
    if (kg_lru_area *a = h->lru) {
        long unpinned = 0;
        for (kgh_list *l = a->head.forward; l != &a->head; l = l->forward) {
            // The separator is a bare link in the LRU area, so it must be skipped before from_list
            // would treat it as part of a chunk.
            if (l == &a->separator) {
                kg::print(ctx, "SEPARATOR\n");
                continue;
            }
            if (!chunk_line(ctx, h, from_list(l), false, false))
                break;
            unpinned += size_of(from_list(l));
        }
        kg::print(ctx, "Unpinned space     =%9ld  rcr=%ld trn=%ld\n", unpinned, static_cast<long>(a->recurrent),
                  static_cast<long>(a->transient));
    }
    kg::print(ctx, "PERMANENT CHUNKS:\n");
    long perm_total = 0;
    for (chunk *p = static_cast<chunk *>(h->current_permanent); p; p = p->u.perm.next) {
        if (!chunk_line(ctx, h, p, false, contents))
            break;
        perm_total += size_of(p);
    }
    kg::print(ctx, "Permanent space    =%9ld\n", perm_total);
    if (h->marks) {
        kg::print(ctx, "MARKS:\n");
        for (kg_heap_mark *m = h->marks; m; m = m->next) {
            kg::print(ctx, "  Mark %lx\n", reinterpret_cast<unsigned long>(m));
            // The attached chunks are linked at the same offset as free ones, so from_list works
            // here too. A null forward link is taken as an empty list.
            for (kgh_list *l = m->attached.forward; l && l != &m->attached; l = l->forward) {
                kg::print(ctx, "  ");
                if (!chunk_line(ctx, h, from_list(l), false, false))
                    break;
            }
        }
    }
    kg::print(ctx, "******************************************************\n");
    if (ctx->vector->flush)
        ctx->vector->flush(ctx);
}

} // namespace kgh

extern "C" {

// The flags are saved and cleared so that pre_operation_checks does nothing during the check, then
// put back after the bracket is closed.
void kghchk(kg_context *ctx, kg_heap *h)
{
    const uint32_t flags = ctx->check_flags;
    ctx->check_flags = 0;
    begin(ctx, h, KGH_WHERE_CHK, h);
    check_heap(ctx, h, true);
    end(ctx, h);
    ctx->check_flags = flags;
}

void kghdmp(kg_context *ctx, kg_heap *h, int contents)
{
    ctx->check_flags = 0;
    begin(ctx, h, KGH_WHERE_DMP, h);
    // Any nonzero contents argument adds the memory of each chunk to the listing; subheap extents
    // are listed in either case.
    heap_dump(ctx, h, contents != 0, true);
    end(ctx, h);
    kghevt(ctx);
}

} // extern "C"
