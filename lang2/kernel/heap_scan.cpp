// Walks over whole heaps: scans that hand every chunk, classified, to a caller's routine,
// the page protection of page-aligned heaps, the check of a heap and the context's top
// heaps before an operation, and work applied to every sub-heap below a heap.
//
// Entry points: kghscn, kghrsc, kgh_protect_heap, kgh_check_heaps, kgh_check_chunk_chain,
// kgh_undo, kghrcappl, kghrcfrmt.
#include "heap_internal.h"

using namespace kgh;

namespace {

kg_heap *subheap_of(chunk *c)
{
    return *reinterpret_cast<kg_heap **>(reinterpret_cast<char *>(c) + kRecreatableHeader);
}

const char *comment_of(const chunk *c)
{
    const char *text = c->u.comment;
    return text && !kg_memory_unreadable(text, 16) && (((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z')) ? text
                                                                                                            : "";
}

void scan_chunk(kg_context *ctx, kg_heap *h, chunk *c, kgh_scan_fn routine, void *argument)
{
    const bool r = c->header & kReserved;
    const uint32_t size = size_of(c);
    switch (class_of(c)) {
    case kFree:
        routine(ctx, h, argument, c, size, r ? "R-free" : "free", "free memory", 0, nullptr);
        break;
    case kRecreatable:
        if (c->u.rc.routine == KGH_SUBHEAP_EXTENT) {
            kg_heap *sub = subheap_of(c);
            routine(ctx, h, argument, c, size, r ? "R-recr" : "recr", sub ? sub->name : "", c->u.rc.routine, sub);
        } else {
            kg_heap_callback *table = callbacks(ctx);
            const char *name = table && c->u.rc.routine ? table[c->u.rc.routine / 4 + 1].name : "";
            routine(ctx, h, argument, c, size, r ? "R-recr" : "recr", name ? name : "", c->u.rc.routine, nullptr);
        }
        break;
    case kPermanent:
        routine(ctx, h, argument, c, size, r ? "R-perm" : "perm", "permanent memory", 0, nullptr);
        break;
    case kMarked:
        routine(ctx, h, argument, c, size, "mark", "mark", 0, nullptr);
        break;
    case kFreeable:
        if (reinterpret_cast<const void *>(c->u.comment) == h) {
            kg_heap *sub = *reinterpret_cast<kg_heap **>(reinterpret_cast<char *>(c) + kFreeableHeader);
            routine(ctx, h, argument, c, size, r ? "R-freeable" : "freeable", sub ? sub->name : "", 0, sub);
        } else {
            routine(ctx, h, argument, c, size, r ? "R-freeable" : "freeable", comment_of(c), 0, nullptr);
        }
        break;
    default:
        routine(ctx, h, argument, c, size, "ERROR", "", 0, nullptr);
    }
}

bool is_stopper(const chunk *c)
{
    return class_of(c) == kFreeable && (c->header & kReserved) && size_of(c) == kStopperSize &&
           reinterpret_cast<const uint32_t *>(c)[8] == kStopperMagic;
}

void apply_below(kg_context *ctx, kg_heap *h, kgh_apply_fn routine)
{
    if (!(h->flags & KGH_FLAG_INITIALISED) || h->recoverable || !h->extents)
        return;
    for (auto *e = static_cast<extent *>(h->extents); e; e = e->next)
        for (chunk *c = first_chunk(e);; c = next_of(c)) {
            if (!magic_ok(c->header))
                internal_error(ctx, h, 17114, c);
            if (class_of(c) == kRecreatable && c->u.rc.routine == KGH_SUBHEAP_EXTENT && subheap_of(c)) {
                kg_heap *sub = subheap_of(c);
                apply_below(ctx, sub, routine);
                routine(ctx, sub);
            }
            if (is_last(c))
                break;
        }
}

} // namespace

extern "C" {

void kghscn(kg_context *ctx, kg_heap *h, kgh_scan_fn routine, void *argument)
{
    if (!h->extents)
        return;
    begin(ctx, h, KGH_WHERE_SCN, h);
    for (auto *e = static_cast<extent *>(h->extents); e; e = e->next)
        for (chunk *c = first_chunk(e);; c = next_of(c)) {
            scan_chunk(ctx, h, c, routine, argument);
            if (is_last(c))
                break;
        }
    end(ctx, h);
}

void kghrsc(kg_context *ctx, kg_heap *h, kgh_scan_fn routine, void *argument)
{
    if (!h->lru || !h->lru->reserved_threshold) {
        routine(ctx, h, argument, nullptr, 0, "Empty", "No Reserved", 0, nullptr);
        return;
    }
    begin(ctx, h, KGH_WHERE_RSC, h);
    for (auto *first = static_cast<chunk *>(h->lru->reserved_extents); first;) {
        bool opened = false;
        for (chunk *c = first;; c = next_of(c)) {
            scan_chunk(ctx, h, c, routine, argument);
            if (is_stopper(c)) {
                if (opened)
                    break;
                opened = true;
            }
            if (is_last(c))
                break;
        }
        void *link;
        std::memcpy(&link, reinterpret_cast<char *>(first) + 24, sizeof link);
        first = static_cast<chunk *>(link);
    }
    end(ctx, h);
}

// Whether an extent is its heap's first one, told from the parent chunk's header in front of
// it alone: after mode 1 the extent's own words cannot be read.
bool first_extent(const void *e, void *owner)
{
    const chunk *freeable = at(const_cast<void *>(e), -static_cast<intptr_t>(kFreeableHeader));
    if (!magic_ok(freeable->header) || class_of(freeable) != kFreeable)
        return true;
    // Before a later extent these bytes belong to whatever precedes its chunk, which may
    // never have been written: only the pattern matters.
    chunk rc;
    kg::read_unchecked(&rc, at(const_cast<void *>(e), -static_cast<intptr_t>(kRecreatableHeader)), kRecreatableHeader);
    return magic_ok(rc.header) && class_of(&rc) == kRecreatable && rc.u.rc.routine == KGH_SUBHEAP_EXTENT &&
           (rc.u.rc.latch == nullptr || rc.u.rc.latch == owner);
}

void kgh_protect_heap(kg_context *ctx, kg_heap *h, int mode, void *owner)
{
    if (!(h->flags & KGH_FLAG_PAGE_ALIGNED))
        internal_error(ctx, h, 17168, h);
    if (!ctx->vector->page_protect)
        return;
    const uint32_t page = ctx->page_size ? ctx->page_size : 4096;
    for (auto *e = static_cast<extent *>(h->extents); e;) {
        const bool first = first_extent(e, owner);
        chunk *pc = at(e, -static_cast<intptr_t>(first ? kRecreatableHeader : kFreeableHeader));
        const uint32_t cls = class_of(pc);
        if (cls != kFreeable && cls != kRecreatable)
            internal_error(ctx, h, 17170, pc);
        char *start = reinterpret_cast<char *>(e) + (first ? kExtentHeader : 0);
        const size_t length = size_of(pc) - (first ? kRecreatableHeader + kExtentHeader : kFreeableHeader);
        if (reinterpret_cast<uintptr_t>(start) % page)
            internal_error(ctx, h, 17166, start);
        if (length % page)
            internal_error(ctx, h, 17167, start);
        // The next extent's word is read while the extent is readable: read-only first when
        // access goes, after the change when it comes back.
        ctx->vector->page_protect(ctx, start, length, mode == 1 ? 2 : mode);
        extent *next = first ? nullptr : e->next;
        if (mode == 1)
            ctx->vector->page_protect(ctx, start, length, 1);
        e = next;
    }
}

void kgh_check_heaps(kg_context *ctx, kg_heap *h)
{
    const uint32_t flags = ctx->check_flags;
    const bool tops = flags & 0x70u;
    const bool latch = (h->recoverable || tops) && ctx->vector->latch_get && ctx->latching_enabled &&
                       *ctx->latching_enabled && ctx->global && ctx->latch_nesting == 0;
    if (latch)
        ctx->vector->latch_get(ctx, ctx->global->heap_latch, 1, h, ctx->global->where[KGH_WHERE_PRECHECK]);
    ctx->check_flags = 0;
    check_heap(ctx, h, false);
    kg_heap *shared = ctx->global ? ctx->global->shared_heap : nullptr;
    if (flags & 0x40u) {
        if (ctx->top_heap)
            check_heap(ctx, ctx->top_heap, true);
        if (shared)
            check_heap(ctx, shared, ctx->global->top_check_descend != 0);
    } else if (flags & 0x30u) {
        if (ctx->top_heap)
            check_heap(ctx, ctx->top_heap, (flags & 0x20u) != 0);
        if (shared)
            check_heap(ctx, shared, false);
    }
    ctx->check_flags = flags;
    if (latch)
        ctx->vector->latch_free(ctx, ctx->global->heap_latch);
}

void kgh_check_chunk_chain(kg_context *ctx, kg_heap *h, void *c)
{
    check_chunk_chain(ctx, h, static_cast<chunk *>(c));
}

void kgh_undo(kg_context *ctx, kg_heap *)
{
    undo(ctx);
}

void kghrcappl(kg_context *ctx, kg_heap *h, kgh_apply_fn routine, int to_self)
{
    apply_below(ctx, h, routine);
    if (to_self && (h->flags & KGH_FLAG_INITIALISED) && !h->recoverable && h->extents)
        routine(ctx, h);
}

void kghrcfrmt(kg_context *ctx, kg_heap *h, int recursive)
{
    if (recursive)
        kghrcappl(ctx, h, kghfrempty, 1);
    else
        kghfrempty(ctx, h);
}

} // extern "C"
