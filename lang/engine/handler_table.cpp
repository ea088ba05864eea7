// The per-execution table of exception handlers: open addressing on the exception number,
// several handlers of one number kept newest first along the probe walk, growth by rehashing
// to 2n+1 slots when full. Removal leaves a deleted mark unless the next slot is empty, so
// later keys on the same walk stay reachable.
#include "engine_internal.h"

#include <utility>

namespace {

uint32_t home(int32_t key, int32_t capacity)
{
    return static_cast<uint32_t>(key) % static_cast<uint32_t>(capacity);
}

// The slot after i along a probe walk: a compare, not a division, on every step.
uint32_t next_slot(uint32_t i, int32_t capacity)
{
    return i + 1 == static_cast<uint32_t>(capacity) ? 0 : i + 1;
}

// The first slot along key's walk that holds key (and frame, unless frame is null).
handler_slot *find_slot(handler_table *t, int32_t key, const void *frame)
{
    uint32_t i = home(key, t->capacity);
    for (int32_t walked = 0; walked < t->capacity; ++walked, i = next_slot(i, t->capacity)) {
        handler_slot &slot = t->slots[i];
        if (slot.key == HANDLER_EMPTY)
            return nullptr;
        if (slot.key == key && (!frame || slot.frame == frame))
            return &slot;
    }
    return nullptr;
}

handler_slot *new_slots(runtime_session *s, int32_t capacity)
{
    auto *slots = static_cast<handler_slot *>(pmpalc(s, static_cast<uint32_t>(capacity) * sizeof(handler_slot), 2));
    for (int32_t i = 0; i < capacity; ++i)
        slots[i] = {HANDLER_EMPTY, 0, nullptr};
    return slots;
}

void insert(runtime_session *s, handler_table *t, int32_t key, uint32_t handler, void *frame)
{
    uint32_t i = home(key, t->capacity);
    for (int32_t walked = 0;; ++walked, i = next_slot(i, t->capacity)) {
        if (walked == t->capacity)
            pppjmp(s, 52002);
        handler_slot &slot = t->slots[i];
        if (slot.key == HANDLER_EMPTY || slot.key == HANDLER_DELETED) {
            slot = {key, handler, frame};
            break;
        }
        if (slot.key == key) {
            std::swap(slot.handler, handler);
            std::swap(slot.frame, frame);
        }
    }
    ++t->used;
}

void grow(runtime_session *s, handler_table *t)
{
    handler_slot *old = t->slots;
    int32_t old_capacity = t->capacity;
    t->capacity = 2 * old_capacity + 1;
    t->slots = new_slots(s, t->capacity);
    t->last = t->slots + t->capacity - 1;
    t->used = 0;
    for (int32_t i = 0; i < old_capacity; ++i) {
        int32_t key = old[i].key;
        if (key == HANDLER_EMPTY || key == HANDLER_DELETED)
            continue;
        // Oldest first, so that the re-registered handlers come out newest first again.
        int32_t j = (static_cast<int32_t>(home(key, old_capacity)) + old_capacity - 1) % old_capacity;
        for (int32_t n = 0; n < old_capacity; ++n, j = (j + old_capacity - 1) % old_capacity) {
            if (old[j].key == key) {
                insert(s, t, key, old[j].handler, old[j].frame);
                old[j].key = HANDLER_DELETED;
            }
        }
    }
    pmpfre(s, old, static_cast<uint32_t>(old_capacity) * sizeof(handler_slot), 2);
}

}  // namespace

handler_table *peh_create(runtime_session *s)
{
    auto *t = static_cast<handler_table *>(pmpalc(s, sizeof(handler_table), 2));
    t->capacity = 83;
    t->slots = new_slots(s, t->capacity);
    t->last = t->slots + t->capacity - 1;
    t->used = 0;
    return t;
}

void peh_destroy(runtime_session *s, handler_table *t)
{
    if (!t)
        return;
    pmpfre(s, t->slots, static_cast<uint32_t>(t->capacity) * sizeof(handler_slot), 2);
    pmpfre(s, t, sizeof *t, 2);
}

void peh_register(runtime_session *s, handler_table *t, int32_t key, uint32_t handler, void *frame)
{
    if (t->used == t->capacity)
        grow(s, t);
    insert(s, t, key, handler, frame);
}

handler_slot *peh_find(runtime_session *, handler_table *t, int32_t key, const void *frame)
{
    return find_slot(t, key, frame);
}

void peh_remove(runtime_session *, handler_table *t, int32_t key, const void *frame)
{
    handler_slot *slot = find_slot(t, key, frame);
    if (!slot)
        return;
    handler_slot *next = slot == t->last ? t->slots : slot + 1;
    slot->key = next->key == HANDLER_EMPTY ? HANDLER_EMPTY : HANDLER_DELETED;
    slot->handler = 0;
    slot->frame = nullptr;
    --t->used;
}

// The exception being handled: the start record, else the first frame along the chain that
// handles one.
static const peh_exception *current(const peh_exception *start, const peh_frame *chain)
{
    if (start)
        return start;
    for (; chain; chain = chain->enclosing)
        if (chain->exception)
            return chain->exception;
    return nullptr;
}

const int32_t *peh_current_number(const peh_exception *start, const peh_frame *chain)
{
    const peh_exception *e = current(start, chain);
    return e ? &e->number : nullptr;
}

int32_t peh_current_value(const peh_exception *start, const peh_frame *chain)
{
    const peh_exception *e = current(start, chain);
    return e ? e->value : 0;
}
