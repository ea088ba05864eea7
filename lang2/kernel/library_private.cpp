// Handles in the call's own memory (CGA): a handle, its lock, its exclusive pin, its object
// and data blocks all come from the call heap, belong to the call alone and take no latch;
// they go when the host frees the call heap.
//
// Entry points: kgl_private_handle, kgl_private_lock, kgl_private_pin,
// kgl_pin_private_heaps, kgl_release_private_heap.
#include "library_internal.h"

#include "kernel_internal.h"

#include <cstring>
#include <initializer_list>
#include <utility>

using namespace kgl;

namespace kgl {

kg_heap *call_heap(kg_context *ctx)
{
    void *call = kgl_owner(ctx, KGL_OWNER_CALL);
    kg_heap *heap = nullptr;
    if (call)
        std::memcpy(&heap, static_cast<char *>(call) + ctx->vector->lc_call_heap_field, sizeof heap);
    return heap ? heap : ctx->top_heap;
}

} // namespace kgl

extern "C" {

kgl_handle *kgl_private_handle(kg_context *ctx, const kgl_name *n, uint8_t name_space, kgl_object *parent, uint16_t)
{
    const uint32_t text = n ? n->name_length + n->owner_length + n->link_length + n->fourth_length : 0;
    const uint32_t size = static_cast<uint32_t>(sizeof(kgl_handle)) +
                          (n ? static_cast<uint32_t>(sizeof(kgl_name_record)) + text : 0);
    auto *h = static_cast<kgl_handle *>(kghalf(ctx, call_heap(ctx), size, 1, nullptr, "kglhd"));
    for (kgg_link *l : {&h->chain, &h->references, &h->lock_owners, &h->lock_waiters, &h->locks_in_transit,
                        &h->pin_owners, &h->pin_waiters, &h->pins_in_transit})
        l->next = l->previous = l;
    h->name_space = name_space;
    h->flags = KGL_HANDLE_CGA | KGL_HANDLE_RON;
    h->latch_index = parent ? parent->handle->latch_index : 0;
    if (n) {
        auto *r = reinterpret_cast<kgl_name_record *>(h + 1);
        r->hash = kglhths(n, name_space);
        r->name_length = n->name_length;
        r->owner_length = n->owner_length;
        r->link_length = n->link_length;
        r->fourth_length = n->fourth_length;
        char *t = reinterpret_cast<char *>(r + 1);
        for (auto [part, length] : {std::pair<const char *, uint32_t>{n->name, n->name_length},
                                    {n->owner, n->owner_length}, {n->link, n->link_length},
                                    {n->fourth, n->fourth_length}}) {
            if (length)
                std::memcpy(t, part, length);
            t += length;
        }
        if (n->timestamp) {
            std::memcpy(r->timestamp, n->timestamp, 7);
            r->flags |= 1;
        }
        h->name = r;
    }
    return h;
}

kgl_lock *kgl_private_lock(kg_context *ctx, kgl_handle *h)
{
    auto *k = static_cast<kgl_lock *>(kghalf(ctx, call_heap(ctx), sizeof(kgl_lock), 1, nullptr, "kgllk"));
    kgssad(ctx, ctx->global->kgl_lock_type, &k->state, static_cast<kgss_object *>(kgl_owner(ctx, KGL_OWNER_CALL)));
    k->user = kgl_owner(ctx, KGL_OWNER_USER);
    k->session = kgl_owner(ctx, KGL_OWNER_SESSION);
    k->handle = h;
    k->flags = KGL_LOCK_CGA;
    k->mode = KGL_MODE_NULL;
    link_front(&h->lock_owners, &k->link);
    h->lock_mode = KGL_MODE_NULL;
    return k;
}

kgl_pin *kgl_private_pin(kg_context *ctx, kgl_handle *h)
{
    auto *p = static_cast<kgl_pin *>(kghalf(ctx, call_heap(ctx), sizeof(kgl_pin), 1, nullptr, "kglpn"));
    kgssad(ctx, ctx->global->kgl_pin_type, &p->state, static_cast<kgss_object *>(kgl_owner(ctx, KGL_OWNER_CALL)));
    p->user = kgl_owner(ctx, KGL_OWNER_USER);
    p->session = kgl_owner(ctx, KGL_OWNER_SESSION);
    if (p->session)
        std::memcpy(&p->session_value, static_cast<char *>(p->session) + ctx->vector->lc_session_field,
                    sizeof p->session_value);
    p->handle = h;
    p->mode = KGL_MODE_EXCLUSIVE;
    p->flags = KGL_PIN_PRIVATE;
    link_front(&h->pin_owners, &p->link);
    h->pin_mode = KGL_MODE_EXCLUSIVE;
    return p;
}

void kgl_pin_private_heaps(kg_context *ctx, kgl_pin *p, kgl_request *r, int load)
{
    kgl_handle *h = p->handle;
    kg_heap *heap = call_heap(ctx);
    if (!h->object) {
        auto *o = static_cast<kgl_object *>(kghalf(ctx, heap, sizeof(kgl_object), 1, nullptr, "kglob"));
        o->handle = h;
        h->object = o;
    }
    kgl_object *o = h->object;
    const uint8_t want = static_cast<uint8_t>(r->heaps & ~p->heaps);
    for (int i = 0; i < 8; ++i)
        if ((want & (1u << i)) && !o->blocks[i]) {
            auto *b = static_cast<kgl_data_block *>(kghalf(ctx, heap, sizeof(kgl_data_block), 1, nullptr, "kglda"));
            b->heap = static_cast<kg_heap *>(kghalf(ctx, heap, KGH_HEAP_SIZE(1), 1, nullptr, "kgldahds"));
            b->flags = 4;
            o->blocks[i] = b;
        }
    const uint8_t missing = static_cast<uint8_t>(want & ~h->present_heaps);
    p->heaps |= static_cast<uint8_t>(want & ~missing);
    if (missing && load) {
        auto routine = ctx->vector->lc_load_routines[h->name_space & 15];
        const kgl_load_request request{static_cast<uint8_t>(r->flags), p->mode, missing};
        const uint8_t saved = o->load_mode;
        o->load_mode = KGL_MODE_EXCLUSIVE;
        if (routine)
            routine(ctx, h, &request);
        o->load_mode = saved;
        for (int i = 0; i < 8; ++i)
            if ((missing & (1u << i)) && o->blocks[i]->data) {
                h->present_heaps |= static_cast<uint8_t>(1u << i);
                h->loaded_heaps |= static_cast<uint8_t>(1u << i);
                p->heaps |= static_cast<uint8_t>(1u << i);
            }
    }
    r->pinned_heaps = p->heaps;
    if (!load)
        r->heaps = static_cast<uint8_t>(r->heaps & ~h->present_heaps);
}

void kgl_release_private_heap(kg_context *ctx, kgl_data_block *b, int free_heap, int32_t)
{
    b->data = nullptr;
    b->pin_count = 0;
    if (!free_heap || !b->heap)
        return;
    if (b->heap->extents) {
        // A heap the heap check made page-aligned may be protected: its extents are written
        // as they are given back.
        if (b->heap->flags & KGH_FLAG_PAGE_ALIGNED)
            kgh_protect_heap(ctx, b->heap, 3, nullptr);
        kghfrh(ctx, b->heap);
    }
    std::memset(static_cast<void *>(b->heap), 0, KGH_HEAP_SIZE(1));
}

} // extern "C"
