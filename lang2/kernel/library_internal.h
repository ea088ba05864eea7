// What the library cache's files share: the latch table's take and free, the list links,
// and the raising of internal errors with number arguments.
#pragma once

#include "library_cache.h"

namespace kgl {

inline const char parent_name[] = "library cache";

inline kgl_area *area(kg_context *ctx)
{
    return ctx->global->library_cache;
}

inline bool named(const kg_context *ctx)
{
    return ctx->global->library_cache->flags & KGL_AREA_NAMED_ALLOCATORS;
}

inline void raise(kg_context *ctx, int32_t number, int count, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0)
{
    kgeasi(ctx, nullptr, number, 2, count, 0, a, 0, b, 0, c);
}

inline uint32_t low32(const void *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

inline void empty(kgg_link *l)
{
    l->next = l;
    l->previous = l;
}

inline bool is_empty(const kgg_link *l)
{
    return l->next == l;
}

inline void link_front(kgg_link *head, kgg_link *l)
{
    l->next = head->next;
    l->previous = head;
    head->next->previous = l;
    head->next = l;
}

inline void unlink(kgg_link *l)
{
    l->previous->next = l->next;
    l->next->previous = l->previous;
    empty(l);
}

inline kgl_handle *handle_of(kgg_link *l)
{
    return reinterpret_cast<kgl_handle *>(l); // the chain is the handle's first field
}

inline bool holds(const kg_context *ctx, int32_t index)
{
    const kgl_latch_slot *t = ctx->kgl_latches;
    return t[index].held || t[ctx->kgl_latch_count].held;
}

inline void take_latch(kg_context *ctx, int32_t index, int where)
{
    if (holds(ctx, index))
        return;
    kgl_latch_slot &slot = ctx->kgl_latches[index];
    const uint32_t word = ctx->global->kgl_where[where];
    if (index == ctx->kgl_latch_count)
        ctx->vector->lc_get_parent_latch(ctx, slot.latch, kgl::parent_name, 0, word);
    else
        ctx->vector->lc_get_child_latch(ctx, slot.latch, 1, index, word);
    slot.held = 1;
}

inline void free_latch(kg_context *ctx, int32_t index)
{
    kgl_latch_slot &slot = ctx->kgl_latches[index];
    if (!slot.held)
        return;
    slot.held = 0;
    if (index == ctx->kgl_latch_count)
        ctx->vector->lc_free_parent_latch(ctx, slot.latch, kgl::parent_name);
    else
        ctx->vector->lc_free_child_latch(ctx, slot.latch);
}


inline kgl_recovery_slot &recovery_slot(kg_context *ctx, int32_t latch)
{
    return area(ctx)->records[latch].slots[0];
}


inline bool handle_held(const kgl_handle *h)
{
    return h->lock_mode || h->pin_mode || h->kept_heaps || !is_empty(&h->references) ||
           !is_empty(&h->lock_owners) || !is_empty(&h->lock_waiters) || !is_empty(&h->locks_in_transit) ||
           !is_empty(&h->pin_owners) || !is_empty(&h->pin_waiters) || !is_empty(&h->pins_in_transit);
}

inline bool covers(uint8_t held, uint8_t asked)
{
    return (kglcmx[held & 7] & ~kglcmx[asked & 7]) == 0;
}

inline bool grantable_under(uint8_t held, uint8_t asked)
{
    return (kglcmx[held & 7] >> (asked & 7)) & 1;
}

// Processes to post once the latch is freed: up to 32 are kept, the rest posted at once.
struct posts {
    void *process[32];
    int count = 0;
    void add(kg_context *ctx, void *owner);
    void send(kg_context *ctx);
};

// Locks and pins share their list layout; these see either through its state header.
template <class T>
T *entry_of(kgg_link *l)
{
    return reinterpret_cast<T *>(reinterpret_cast<char *>(l) - offsetof(T, link));
}

// Waits for a queued lock or pin until it is granted, returning with the handle's latch
// held; on a time-out, an interrupt or a deadlock it takes the entry off the waiters and
// raises. is_lock tells which record waits.
void wait_for_grant(kg_context *ctx, kgl_handle *h, void *entry, bool is_lock);

// Grants pin waiters from the front while their modes fit the handle's pin mode.
void grant_pin_waiters(kg_context *ctx, kgl_handle *h, posts &p);

// The identifier word of a timestamp (bytes 6, 5, 4 and 3), 0 for none.
uint32_t timestamp_word(const uint8_t *t);

// The call owner's heap (the private heap when there is no call owner).
kg_heap *call_heap(kg_context *ctx);

// A data block with its heap descriptor, both in the shared heap; the heap not started.
kgl_data_block *new_block(kg_context *ctx);

// An object's tables leave it: their entries leave the lists of the handles they name.
void drop_tables(kg_context *ctx, kgl_object *o);
// Whether one of the dependency entries of the object, or of an object it depends on, is
// marked invalid: what it was built against has changed since.
bool dependency_changed(kg_context *ctx, kgl_object *o);

// The handle's chunk stays pinned while anything holds the handle; once nothing does, a
// flush may take it back.
void pin_handle(kg_context *ctx, kgl_handle *h);
// The named handles in the directory's buckets, counted along them.
uint32_t count_named_handles(kgl_directory *d);
void release_handle_if_unheld(kg_context *ctx, kgl_handle *h);

// A flush that recreates a chunk has taken the chunk's latch through the heap's latch
// entry: it is marked held for the routine's work instead of being taken again.
class flush_latch {
  public:
    flush_latch(kg_context *ctx, int32_t latch, int where);
    ~flush_latch() { leave(); }
    void leave();

  private:
    kg_context *ctx_;
    int32_t latch_;
    bool marked_;
    bool left_ = false;
};

} // namespace kgl
