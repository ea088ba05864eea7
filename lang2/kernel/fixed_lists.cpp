// Fixed-size allocation lists and heap descriptor pools: elements of one size kept on a
// free list for reuse, carved in batches from permanent memory when small, or one per
// recreatable chunk behind a callback chunk on the heap's LRU ring when large, so that a
// flush can give them back.
//
// Entry points: kghxrsvfl, kghxrg, kghxal, kghxfr, kghxcb, kghxur, kghxcu, kghxhrg,
// kghxhal, kghxhfr, kghxhdr.
//
// A free element's first pointer-sized word links it to the next one. With option 1 the
// element carries one more word at its end that keeps the first word while it is free.
// The operation fields of a list name the element and caller's variable of an allocation
// or free in progress, so that kghxcu can finish it after an error.
#include "heap_internal.h"

#include <cstdio>

using namespace kgh;

namespace {

constexpr uint32_t kBatchBytes = 4236;
constexpr uint32_t kLink = sizeof(void *);

// Elements may be only 4-byte aligned, because kghxrg rounds sizes to 4, so the link is copied
// with memcpy rather than read through a pointer.
void *link_of(const void *element)
{
    void *next;
    std::memcpy(&next, element, kLink);
    return next;
}

void set_link(void *element, void *next)
{
    std::memcpy(element, &next, kLink);
}

// With KGHX_KEEP_FIRST_WORD this is the extra word that kghxrg added to element_size, so it lies
// past the caller's data.
char *last_word(kghx_free_list *l, void *element)
{
    return static_cast<char *>(element) + l->element_size - kLink;
}

bool on_list(kghx_free_list *l, void *element)
{
    for (void *e = l->free_list; e; e = link_of(e))
        if (e == element)
            return true;
    return false;
}

// Null until the first kghxrg creates the table.
kghx_free_list *table(kg_context *ctx)
{
    return static_cast<kghx_free_list *>(ctx->global->fixed_table);
}

// Leaves the first word alone, since it holds the link. kghxal checks exactly this range, so each
// path that puts an element on a list without KGHX_KEEP_FIRST_WORD must fill it when check_flags
// is above 1.
void fill_after_link(kghx_free_list *l, void *element)
{
    std::memset(static_cast<char *>(element) + kLink, 0xFF, l->element_size - kLink);
}

} // namespace

extern "C" {

// Reservations must come before the first kghxrg: the table is allocated once, at the capacity
// reached by then, and a later call is reported as error 17301.
void kghxrsvfl(kg_context *ctx, uint32_t n)
{
    if (ctx->global->fixed_table)
        kgesic3(ctx, ctx->default_facility, 17301, 0,
                static_cast<int32_t>(reinterpret_cast<uintptr_t>(ctx->global->fixed_table)), 0,
                static_cast<int32_t>(ctx->global->fixed_count), 0, static_cast<int32_t>(ctx->fixed_capacity));
    ctx->fixed_capacity += n;
}

// Takes the next slot of a table that never moves or grows, so the returned pointer stays usable
// as the list's identity. Slots are not reused, and kghxur does not lower fixed_count.
kghx_free_list *kghxrg(kg_context *ctx, kg_heap *heap, uint32_t size, uint32_t flags, void *owner, const char *name,
                       uint32_t options)
{
    kg_global_area *g = ctx->global;
    if (!g->fixed_table) {
        // Eight slots are added to whatever was reserved: after kghxrsvfl with 12, the table holds
        // 20 lists.
        ctx->fixed_capacity += 8;
        g->fixed_table = kghalp(ctx, g->shared_heap ? g->shared_heap : ctx->top_heap,
                                ctx->fixed_capacity * static_cast<uint32_t>(sizeof(kghx_free_list)), 1, nullptr,
                                "kghx free lists");
    }
    if (g->fixed_count >= ctx->fixed_capacity)
        kgesic0(ctx, ctx->default_facility, 17300);
    // kghxal copies an element's last word over its first even on first use, so a new element must
    // start as zeros for that word to be defined.
    if ((options & KGHX_KEEP_FIRST_WORD) && !(flags & KGH_ALLOC_ZERO))
        kgesic0(ctx, ctx->default_facility, 17157);
    kghx_free_list *l = &table(ctx)[g->fixed_count++];
    std::memset(l, 0, sizeof *l);
    l->heap = heap;
    // An element must at least hold a link. With 8-byte pointers, size 2 becomes 8, and size 10
    // becomes 12, or 20 when the first word is kept.
    l->element_size = std::max(round_up(size, 4), kLink) + ((options & KGHX_KEEP_FIRST_WORD) ? kLink : 0);
    l->flags = flags;
    l->owner = owner;
    std::snprintf(l->name, sizeof l->name, "%.14s", name ? name : "");
    l->options = options;
    // The limit applies to the size with the extra word: 244 bytes stay small, but 244 plus a kept
    // word of 8 makes 252 and takes the callback path.
    if ((flags & 0xF000u) != KGH_KIND_FREEABLE || l->element_size > 250 || (options & KGHX_HEAP_DESCRIPTORS)) {
        void *data = kghalo(ctx, heap, sizeof(void *), sizeof(void *), nullptr, nullptr, uint32_t{KGH_KIND_RECREATABLE} | KGH_CB_FIXED,
                            owner, "fixed allocation callback");
        // The callback chunk holds just the list's address, which kghxcb reads back to find the
        // list.
        std::memcpy(data, &l, sizeof l);
        l->callback = data;
        kghupr(ctx, heap, data, owner);
    } else {
        // The kind bits are replaced by permanent, so elements of such a list go back only to its
        // free list, never to the heap.
        l->flags = (flags & ~0xF000u) | KGH_KIND_PERMANENT;
    }
    return l;
}

void *kghxal(kg_context *ctx, kghx_free_list *l, void **variable, uint32_t)
{
    const bool keep_first = l->options & KGHX_KEEP_FIRST_WORD;
    if (!l->free_list) {
        // Without a callback, a 24-byte element gives 4236 / 24 = 176 elements and a request of
        // 4224 bytes. The size limit of 250 keeps the count at 16 or more.
        const uint32_t count = l->callback ? 1 : kBatchBytes / l->element_size;
        const uint32_t bytes = count * l->element_size;
        kghalo(ctx, l->heap, bytes, bytes, nullptr, &l->batch_position, l->flags | 0x70000u, l->owner, l->name);
        for (uint32_t i = 0; i < count; ++i) {
            char *element = static_cast<char *>(l->batch_position);
            if (ctx->check_flags > 1 && !keep_first)
                fill_after_link(l, element);
            set_link(element, l->free_list);
            l->free_list = element;
            // Between steps this names the first element not yet carved, and it is null once the
            // batch is done. kghxcu takes any other value as a sign of an interrupted carve.
            l->batch_position = i + 1 < count ? element + l->element_size : nullptr;
        }
    }
    void *element = l->free_list;
    if (ctx->check_flags > 1) {
        if (*variable)
            kgesic1(ctx, ctx->default_facility, 17157, 0, static_cast<int32_t>(reinterpret_cast<uintptr_t>(variable)));
        // Elements that keep their first word also keep the rest of their contents while free, so
        // there is no fill to verify.
        if (!keep_first) {
            const unsigned char *p = static_cast<const unsigned char *>(element);
            for (uint32_t i = kLink; i < l->element_size; ++i)
                if (p[i] != 0xFF)
                    kgesic1(ctx, ctx->default_facility, 17159, 0,
                            static_cast<int32_t>(reinterpret_cast<uintptr_t>(element)));
        }
    }
    // Recorded before the element leaves the list. From the next step until the caller's variable
    // is set, these fields are the only record of it.
    l->operation_variable = variable;
    l->operation_element = element;
    // The link must be read before the first word is restored or zeroed.
    l->free_list = link_of(element);
    if (keep_first)
        std::memcpy(element, last_word(l, element), kLink);
    else if (l->flags & KGH_ALLOC_ZERO)
        std::memset(element, 0, l->element_size);
    *variable = element;
    l->operation_element = nullptr;
    l->operation_variable = nullptr;
    return element;
}

void kghxfr(kg_context *ctx, kghx_free_list *l, void **variable, uint32_t)
{
    void *element = *variable;
    if (!element)
        return;
    const bool keep_first = l->options & KGHX_KEEP_FIRST_WORD;
    // Must precede linking, which overwrites the first word.
    if (keep_first)
        std::memcpy(last_word(l, element), element, kLink);
    l->operation_variable = variable;
    l->operation_element = element;
    *variable = nullptr;
    if ((l->flags & 0xF000u) == KGH_KIND_RECREATABLE)
        kghpir(ctx, l->heap, element, 3);
    if (ctx->check_flags > 1 && !keep_first) {
        // Reused last, so that a use after free meets the fill for as long as possible.
        fill_after_link(l, element);
        // The element becomes the tail, so its link must end the list. Finding the old tail walks
        // the whole list, a cost paid only at this checking level.
        set_link(element, nullptr);
        if (!l->free_list) {
            l->free_list = element;
        } else {
            void *tail = l->free_list;
            while (link_of(tail))
                tail = link_of(tail);
            set_link(tail, element);
        }
    } else {
        set_link(element, l->free_list);
        l->free_list = element;
    }
    l->operation_element = nullptr;
    l->operation_variable = nullptr;
}

// Gives back the elements on the free list and leaves those in use alone. Returns 1 if anything
// was released, 0 if the list was already empty.
uint32_t kghxcb(kg_context *ctx, kg_heap *heap, void *data)
{
    kghx_free_list *l;
    std::memcpy(&l, data, sizeof l);
    l->operation_flags = 0x70000u;
    // The variable is the element field itself, so when kghxcu clears the variable after an error
    // it clears the element too.
    l->operation_variable = &l->operation_element;
    const bool any = l->free_list != nullptr;
    while (l->free_list) {
        void *element = l->free_list;
        l->operation_element = element;
        // The link is read first, because the element's memory is gone after kghfre.
        l->free_list = link_of(element);
        if (l->options & KGHX_HEAP_DESCRIPTORS) {
            // The free-list link replaced the descriptor's first word, so it is put back before
            // kghfrh uses the descriptor.
            std::memcpy(element, last_word(l, element), kLink);
            kghfrh(ctx, static_cast<kg_heap *>(element));
        }
        kghfre(ctx, heap, &l->operation_element, l->flags | 0x70000u, l->name);
    }
    if (any) {
        kghpir(ctx, heap, l->callback, 2);
        kghupr(ctx, heap, l->callback, l->owner);
    }
    l->operation_variable = nullptr;
    l->operation_flags = 0;
    return any ? 1 : 0;
}

void kghxur(kg_context *ctx, kghx_free_list *l)
{
    if (!l->callback)
        return;
    kghxcb(ctx, l->heap, l->callback);
    kghfre(ctx, l->heap, &l->callback, KGH_KIND_RECREATABLE | 0x10000u, "fixed allocation callback");
}

// Goes through the lists of one owner and finishes whatever operation each had under way: the
// element returns to the free list and the variable naming it is cleared. Lists with nothing
// pending are skipped.
void kghxcu(kg_context *ctx, void *, void *owner)
{
    kghx_free_list *t = table(ctx);
    for (uint32_t i = 0; t && i < ctx->global->fixed_count; ++i) {
        kghx_free_list *l = &t[i];
        if (l->owner != owner)
            continue;
        // An interrupted carve is recast as a pending operation on the uncarved element, so the
        // steps below link it and clear batch_position.
        if (l->batch_position) {
            l->operation_element = l->batch_position;
            l->operation_flags = 0x70000u;
            l->operation_variable = &l->batch_position;
        }
        if (!l->operation_variable)
            continue;
        void *element = l->operation_element;
        // If the error came before kghxal unlinked the element, it is still the head, and linking
        // it again would make it point to itself. The full search runs only with checking on.
        if (element && element != l->free_list && !(ctx->check_flags && on_list(l, element))) {
            if ((l->flags & 0xF000u) == KGH_KIND_RECREATABLE)
                kghpir(ctx, l->heap, element, 3);
            // Equal words mean the first one still has the saved value rather than a link, so the
            // descriptor can be passed to kghfrh.
            if ((l->options & KGHX_HEAP_DESCRIPTORS) && std::memcmp(element, last_word(l, element), kLink) == 0)
                kghfrh(ctx, static_cast<kg_heap *>(element));
            if (ctx->check_flags > 1 && !(l->options & KGHX_KEEP_FIRST_WORD))
                fill_after_link(l, element);
            set_link(element, l->free_list);
            l->free_list = element;
        }
        if (*l->operation_variable)
            *l->operation_variable = nullptr;
        l->operation_element = nullptr;
        l->operation_variable = nullptr;
        if (l->callback)
            kghupr(ctx, l->heap, l->callback, l->owner);
    }
}

kghx_heap_pool *kghxhrg(kg_context *ctx, kg_heap *heap, const kg_heap *template_heap, uint32_t descriptor_size,
                        const char *name)
{
    auto *pool = static_cast<kghx_heap_pool *>(kghalp(ctx, heap, sizeof(kghx_heap_pool), 1, nullptr, name));
    pool->heap = heap;
    // The template and the name are kept as pointers, unlike a list's name, which is copied, so
    // both must outlive the pool.
    pool->template_heap = template_heap;
    pool->descriptor_size = descriptor_size;
    pool->made = 0;
    pool->name = name;
    pool->free_list = nullptr;
    return pool;
}

// Each block is a link word followed by the descriptor: with 8-byte pointers, a 100-byte
// descriptor takes 108 bytes and starts at offset 8.
kg_heap *kghxhal(kg_context *ctx, kghx_heap_pool *pool)
{
    char *block;
    if (pool->free_list) {
        block = static_cast<char *>(pool->free_list);
        pool->free_list = link_of(block);
    } else {
        block = static_cast<char *>(kghalp(ctx, pool->heap, pool->descriptor_size + kLink, 0, nullptr, pool->name));
        // Counts blocks created, not allocations, so reuse leaves it unchanged; kghxhdr relies on
        // this.
        ++pool->made;
    }
    set_link(block, nullptr);
    auto *descriptor = reinterpret_cast<kg_heap *>(block + kLink);
    // Runs for reused blocks as well, so nothing from the previous use is relied on.
    kghinf(ctx, descriptor, pool->template_heap, pool->heap);
    return descriptor;
}

// The descriptor must come from kghxhal, since the link word is expected just before it, and it
// must have no extents left.
void kghxhfr(kg_context *ctx, kghx_heap_pool *pool, kg_heap *descriptor)
{
    if (descriptor->extents)
        kgesic1(ctx, ctx->default_facility, 17303, 0, static_cast<int32_t>(reinterpret_cast<uintptr_t>(descriptor)));
    char *block = reinterpret_cast<char *>(descriptor) - kLink;
    set_link(block, pool->free_list);
    pool->free_list = block;
}

// Checks that every descriptor has come back, and frees nothing. With 5 made and 3 on the free
// list, error 17302 reports 2.
void kghxhdr(kg_context *ctx, kghx_heap_pool *pool)
{
    int32_t left = pool->made;
    for (void *b = pool->free_list; b; b = link_of(b))
        --left;
    if (left != 0)
        kgesic1(ctx, ctx->default_facility, 17302, 0, left);
}

} // extern "C"
