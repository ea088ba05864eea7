// The memory format of kg heaps as the heap files share it: chunk headers and layouts,
// extents, buckets, the logged stores of recoverable heaps and the internal error report.
// The layouts keep the original's fields and order with every address field pointer-wide,
// so every header length and size limit derived from them is widened with them (README).
#pragma once

#include "kernel_internal.h"

#include <algorithm>
#include <cstring>

namespace kgh {

// Header word: class in bits 31-29, last 28, reserved 27, magic 26-24 (always 6), size 23-0.
constexpr uint32_t kClassMask = 0xE0000000u;
constexpr uint32_t kFreeable = 0x00000000u;
constexpr uint32_t kMarked = 0x20000000u;
constexpr uint32_t kPermanent = 0x40000000u;
constexpr uint32_t kRecreatable = 0x80000000u;
constexpr uint32_t kFree = 0xC0000000u;
constexpr uint32_t kLast = 0x10000000u;
constexpr uint32_t kReserved = 0x08000000u;
constexpr uint32_t kMagic = 0x06000000u;
constexpr uint32_t kMagicMask = 0x07000000u;
constexpr uint32_t kSizeMask = 0x00FFFFFFu;
constexpr uint32_t kMaxChunk = 0x00FFFFF8u;

constexpr uint32_t kAlign = 8;           // every chunk size and data address
constexpr uint32_t kExtentHeader = 16;   // owner heap, next older extent
constexpr uint32_t kMinFree = 32;        // header, previous, two list links
constexpr uint32_t kSplitSlack = 32;     // a chunk more than this larger than wanted is split
constexpr uint32_t kMinGrowth = 216;     // 200 bytes of chunks in the smallest extent
constexpr uint32_t kStopperMagic = 0x8CEFFEC8u;
constexpr uint32_t kStopperSize = 40;
constexpr uint32_t kMarkMagic = 0x3EEEEEEEu;

struct chunk {
    uint32_t header;
    uint32_t spare;
    chunk *previous;
    union {
        kgh_list free_link;
        const char *comment;
        struct {
            chunk *next;
            uint32_t used;
            uint32_t spare;
        } perm;
        struct {
            kgh_list lru;
            void *latch;
            uint32_t recurrent;
            uint16_t routine;
            uint8_t pin;
            uint8_t spare;
        } rc;
        kgh_list mark_link;
    } u;
};
static_assert(offsetof(chunk, u) == 16);

// Header bytes before the data, by kind code >> 12: permanent chunks have none per allocation.
constexpr uint32_t kDataOffset[5] = {0, 0, 24, 48, 32};
constexpr uint32_t kPermanentStart = 32;
constexpr uint32_t kFreeableHeader = 24;
constexpr uint32_t kRecreatableHeader = 48;
// What a new extent asks beyond the wanted size: its own header and its first chunk's.
constexpr uint32_t kExtentOverhead = kExtentHeader + kRecreatableHeader;
// The first extent's chunk in its parent has a recreatable header, the later ones freeable.
constexpr uint32_t kFirstExtentExtra = kRecreatableHeader - kFreeableHeader;

inline uint32_t size_of(const chunk *c) { return c->header & kSizeMask; }
inline uint32_t class_of(const chunk *c) { return c->header & kClassMask; }
inline bool magic_ok(uint32_t header) { return (header & kMagicMask) == kMagic; }
inline bool is_last(const chunk *c) { return c->header & kLast; }
inline bool is_free(const chunk *c) { return class_of(c) == kFree; }
inline chunk *next_of(chunk *c) { return reinterpret_cast<chunk *>(reinterpret_cast<char *>(c) + size_of(c)); }
inline chunk *at(void *p, intptr_t offset = 0) { return reinterpret_cast<chunk *>(static_cast<char *>(p) + offset); }
inline char *data_of(chunk *c, uint32_t kind) { return reinterpret_cast<char *>(c) + kDataOffset[kind >> 12]; }
inline chunk *from_list(kgh_list *l) { return reinterpret_cast<chunk *>(reinterpret_cast<char *>(l) - 16); }
inline uint32_t round_up(uint32_t n, uint32_t to = kAlign) { return (n + to - 1) & ~(to - 1); }

struct extent {
    kg_heap *owner;
    extent *next;
};
inline chunk *first_chunk(void *e) { return at(e, kExtentHeader); }

inline kg_heap_bucket *buckets(kg_heap *h) { return reinterpret_cast<kg_heap_bucket *>(h + 1); }
inline const kg_heap_bucket *buckets(const kg_heap *h) { return reinterpret_cast<const kg_heap_bucket *>(h + 1); }

inline uint32_t check_level(const kg_context *ctx) { return ctx->check_flags & KGH_CHECK_LEVEL; }

// ---- Logged stores. On a recoverable heap inside its bracket every word changed is
// logged (address and old value) first, so that kghcln can put it back.
enum log_kind { header_log, previous_log, link_log };

inline bool logging(kg_context *ctx, const kg_heap *h)
{
    return h->recoverable && ctx->global && ctx->latch_nesting > 0;
}
void log_word(kg_context *ctx, log_kind kind, void *address, uint64_t old_value, uint32_t width);

template <class T>
inline void put(kg_context *ctx, kg_heap *h, log_kind kind, T *address, T value)
{
    if (logging(ctx, h)) {
        uint64_t old = 0;
        std::memcpy(&old, address, sizeof(T));
        log_word(ctx, kind, address, old, sizeof(T));
    }
    *address = value;
}

inline void set_header(kg_context *ctx, kg_heap *h, chunk *c, uint32_t header)
{
    put(ctx, h, header_log, &c->header, header);
}
inline void set_previous(kg_context *ctx, kg_heap *h, chunk *c, chunk *p)
{
    put(ctx, h, previous_log, &c->previous, p);
}

// List operations, logged: unlinking logs two link words, inserting four, clearing two.
inline void list_init(kgh_list *l) { l->back = l->forward = l; }
inline void list_unlink(kg_context *ctx, kg_heap *h, kgh_list *n)
{
    put(ctx, h, link_log, &n->back->forward, n->forward);
    put(ctx, h, link_log, &n->forward->back, n->back);
}
// Inserts n right after head in the forward direction.
inline void list_insert_after(kg_context *ctx, kg_heap *h, kgh_list *head, kgh_list *n)
{
    kgh_list *next = head->forward;
    put(ctx, h, link_log, &n->forward, next);
    put(ctx, h, link_log, &n->back, head);
    put(ctx, h, link_log, &next->back, n);
    put(ctx, h, link_log, &head->forward, n);
}
// Inserts n just before node (so that it comes last when node is a ring's head).
inline void list_insert_before(kg_context *ctx, kg_heap *h, kgh_list *node, kgh_list *n)
{
    list_insert_after(ctx, h, node->back, n);
}
inline void list_clear(kg_context *ctx, kg_heap *h, kgh_list *n)
{
    put(ctx, h, link_log, &n->back, static_cast<kgh_list *>(nullptr));
    put(ctx, h, link_log, &n->forward, static_cast<kgh_list *>(nullptr));
}

// ---- Operation bracket (heap_recovery.cpp)
void begin(kg_context *ctx, kg_heap *h, int where, void *address);
void end(kg_context *ctx, kg_heap *h);
void commit(kg_context *ctx);
void undo(kg_context *ctx);

// Reports a heap inconsistency and signals it; does not return (a report inside a report
// returns after printing, up to five deep).
void internal_error(kg_context *ctx, kg_heap *h, int32_t number, const void *address);
[[noreturn]] void out_of_memory(kg_context *ctx, kg_heap *h, uint32_t size, const char *comment);

// ---- Shared pieces of the allocator (heap.cpp)
bool guard_applies(kg_context *ctx, const kg_heap *h);
uint32_t bucket_for(const kg_heap *h, uint32_t size);
void file_free(kg_context *ctx, kg_heap *h, chunk *c);
void unlink_free(kg_context *ctx, kg_heap *h, chunk *c);
chunk *free_chunk(kg_context *ctx, kg_heap *h, chunk *c);
void call_notify(kg_context *ctx, kg_heap *h, void *data, int allocated, uint32_t size, uint32_t kind,
                 const char *comment);
inline void notify(kg_context *ctx, kg_heap *h, void *data, int allocated, uint32_t size, uint32_t kind,
                   const char *comment)
{
    if (h->notify_routine != KGH_ROUTINE_NONE)
        call_notify(ctx, h, data, allocated, size, kind, comment);
}
void release_extent(kg_context *ctx, kg_heap *h, extent *e, bool first);
void empty_lists(kg_heap *h);
void unprotect_chunk(kg_context *ctx, kg_heap *h, chunk *c);
// Gives the current permanent chunk's unused room back as a free chunk when it is worth it.
chunk *release_permanent_room(kg_context *ctx, kg_heap *h, uint32_t need);

// ---- The LRU ring (heap_lru.cpp): frees unpinned chunks until a free chunk of at least
// m bytes exists in the buckets from first_bucket on (or the reserved list); that chunk.
chunk *flush_lru(kg_context *ctx, kg_heap *h, uint32_t m, uint32_t first_bucket, void *caller_latch, bool flush_all);
// Moves the oldest recurrent chunks over to the transient part while the recurrent part
// holds more than 3/16 of the ring.
void rebalance_lru(kg_context *ctx, kg_heap *h);

// ---- Checks (heap_check.cpp)
void check_heap(kg_context *ctx, kg_heap *h, bool descend);
void check_chunk_chain(kg_context *ctx, kg_heap *h, chunk *c);
void pre_operation_checks(kg_context *ctx, kg_heap *h, chunk *c);
void heap_dump(kg_context *ctx, kg_heap *h, bool contents, bool subheap_details);

// The callback array of the host.
inline kg_heap_callback *callbacks(const kg_context *ctx)
{
    return ctx->vector && ctx->vector->heap_callbacks ? ctx->vector->heap_callbacks->table : nullptr;
}

} // namespace kgh
