// Definition handles: every piece of an in-memory report definition lives in a movable
// block of the run's common-area context and is reached only through a handle.
//
// Invariants:
//  1. The mapped address is valid only while the lock count is above zero.
//  2. The lock that raises the count from 0 maps the block; unlock never unmaps, so the
//     next lock at count 0 maps again and the address may move.
//  3. A handle owns its block; freeing the handle frees the block, locked or not.
//  4. A handle made while the run has a definition arena lives in the arena, its block
//     beside it; freeing it gives nothing back, and the arena gives back all its handles at
//     once. A block that grows leaves the arena for the heap; the handle stays where it was.
// Every failure is reported at once as a Definition Manager message (200 to 213) without
// touching the run's pending error; callers treat a null result as failure.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "ca_alloc_filled.h"
#include "core.h"
#include "definition_handles.h"
#include "esv.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DEFMEM_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define DEFMEM_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define DEFMEM_POISON(block, size) ((void)(block), (void)(size))
#define DEFMEM_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

// The pieces of an arena, handed out in order and never reused before the arena goes (each
// block cleared as it is handed out, not the piece as it is taken): a report's definition is some hundred handles and blocks of a few hundred bytes, so
// the first piece holds a small one and each next piece is twice the last.
struct defmem_arena {
    struct piece {
        piece *next;
        size_t size;
    };
    piece *pieces = nullptr;
    unsigned char *next = nullptr, *end = nullptr;
    size_t grow = 16384;
};

namespace {

constexpr size_t kAlign = 16;
// The handle's room before its block, so that the block keeps the heap's alignment.
constexpr size_t kHandleRoom = (sizeof(defhandle) + kAlign - 1) / kAlign * kAlign;
// In a checked build each piece is poisoned but for what has been handed out, with a gap
// after every block, so that a read past a block's end is caught as on the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kGap = kAlign;
#else
constexpr size_t kGap = 0;
#endif

size_t rounded(size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }

// Room for a handle and a cleared block of `size` bytes, null when memory is short.
unsigned char *arena_take(defmem_arena *arena, size_t size)
{
    const size_t need = kHandleRoom + rounded(size) + kGap;
    if (static_cast<size_t>(arena->end - arena->next) < need) {
        const size_t header = rounded(sizeof(defmem_arena::piece));
        const size_t bytes = std::max(arena->grow, header + need);
        auto *p = static_cast<defmem_arena::piece *>(core_alloc(bytes));
        if (!p)
            return nullptr;
        p->next = arena->pieces;
        p->size = bytes;
        arena->pieces = p;
        arena->next = reinterpret_cast<unsigned char *>(p) + header;
        arena->end = reinterpret_cast<unsigned char *>(p) + bytes;
        DEFMEM_POISON(arena->next, bytes - header);
        arena->grow = std::min<size_t>(arena->grow * 2, 262144);
    }
    unsigned char *room = arena->next;
    arena->next += need;
    DEFMEM_UNPOISON(room, need - kGap);
    std::memset(room + kHandleRoom, 0, size);
    return room;
}

}  // namespace

defmem_arena *defmem_arena_create()
{
    return new (std::nothrow) defmem_arena;
}

void defmem_arena_destroy(defmem_arena *arena)
{
    if (!arena)
        return;
    for (defmem_arena::piece *p = arena->pieces; p;) {
        defmem_arena::piece *next = p->next;
        DEFMEM_UNPOISON(p, p->size);
        core_free_sized(p, p->size);
        p = next;
    }
    delete arena;
}

void defmem_report_error(run_context *rc, int32_t number, size_t size)
{
    char text[256];
    esv_str_copy(text, "\n(Definition Manager Memory Subsystem", rc->ca->langp, &rc->ca->global);
    if (size != 0) {
        char part[48];
        std::snprintf(part, sizeof part, " - %d bytes", static_cast<int>(size));
        esv_str_cat(text, part, rc->ca->langp, &rc->ca->global);
    }
    esv_str_cat(text, ")", rc->ca->langp, &rc->ca->global);
    err_report_message(rc, number, text);
    caxerclear(rc->ca);
}

defhandle *defmem_alloc(run_context *rc, size_t size)
{
    ca_context *ca = rc->ca;
    if (size == 0) {
        defmem_report_error(rc, DEFMEM_ZERO_SIZE, 0);
        return nullptr;
    }
    if (rc->definition_arena && ca->ralloc == caxdralloc && ca->lock == caxdrlock && size <= UINT32_MAX) {
        unsigned char *room = arena_take(rc->definition_arena, size);
        if (!room) {
            defmem_report_error(rc, DEFMEM_NO_MEMORY, size);
            return nullptr;
        }
        auto *h = reinterpret_cast<defhandle *>(room);
        h->mapped = nullptr;
        h->block = room + kHandleRoom;
        h->lock_count = 0;
        h->arena = DEFMEM_ARENA_HANDLE | DEFMEM_ARENA_BLOCK;
        h->arena_size = static_cast<uint32_t>(size);
        return h;
    }
    // Every field of the handle is written here, so its block is not cleared first.
    auto *h = static_cast<defhandle *>(caxnmalloc_filled(ca, sizeof(defhandle)));
    ca_rhandle block = h ? ca->ralloc(ca, size) : nullptr;
    bool ok = h && block;
    if (ok) {
        h->mapped = nullptr;
        h->block = block;
        h->lock_count = 0;
        h->arena = 0;
        h->arena_size = 0;
    }
    // The context's own relocatable entry gives cleared blocks; a host's entry may not.
    if (ok && ca->ralloc != caxdralloc) {
        auto *bytes = static_cast<unsigned char *>(caxrmbeginderef(ca, block));
        if (bytes) {
            std::memset(bytes, 0, size);
            caxrmendderef(ca, block);
        } else {
            ok = false;
        }
    }
    if (!ok || caxercode(ca) != 0) {
        if (block)
            ca->rfree(ca, block);
        if (h)
            ca->free(ca, h);
        defmem_report_error(rc, DEFMEM_NO_MEMORY, size);
        return nullptr;
    }
    return h;
}

defhandle *defmem_strdup(run_context *rc, const char *text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    defhandle *h = defmem_alloc(rc, n);
    if (!h)
        return nullptr;
    void *p = defmem_lock(rc, h);
    if (p)
        std::memcpy(p, text, n);
    defmem_unlock(rc, h);
    return h;
}

defhandle *defmem_dup(run_context *rc, defhandle *text)
{
    if (!text)
        return nullptr;
    auto *p = static_cast<const char *>(defmem_lock(rc, text));
    defhandle *copy = p ? defmem_strdup(rc, p) : nullptr;
    defmem_unlock(rc, text);
    return copy;
}

std::string defmem_text(run_context *rc, defhandle *text, bool *present)
{
    const auto *p = text ? static_cast<const char *>(defmem_lock(rc, text)) : nullptr;
    if (present)
        *present = p != nullptr;
    std::string s = p ? p : "";
    if (p)
        defmem_unlock(rc, text);
    return s;
}

int32_t defmem_copy_text_out(run_context *rc, defhandle *text, char **out, int32_t intern_ver)
{
    *out = nullptr;
    const auto *p = text ? static_cast<const char *>(defmem_lock(rc, text)) : nullptr;
    if (!p)
        return 0;
    // Never past the text's end, whatever an old text's two leading bytes are.
    const size_t skip = intern_ver <= 7 ? std::min<size_t>(2, std::strlen(p)) : 0;
    if (p[skip])
        *out = rmem_strdup(rc, p + skip);
    defmem_unlock(rc, text);
    return *out ? 1 : 0;
}

defhandle *defmem_realloc(run_context *rc, defhandle *handle, size_t size)
{
    ca_context *ca = rc->ca;
    if (size == 0) {
        defmem_report_error(rc, DEFMEM_ZERO_SIZE, 0);
        return nullptr;
    }
    if (!handle) {
        defmem_report_error(rc, DEFMEM_NULL, size);
        return nullptr;
    }
    const uint16_t locks = handle->lock_count;
    if (locks > 0) {
        caxrmunlock(ca, handle->block);
        handle->mapped = nullptr;
        handle->lock_count = 0;
    }
    ca_rhandle grown;
    if (handle->arena & DEFMEM_ARENA_BLOCK) {
        // The arena's block cannot grow in place: the heap's takes its bytes.
        grown = ca->ralloc(ca, size);
        if (grown) {
            std::memcpy(grown, handle->block, std::min<size_t>(size, handle->arena_size));
            handle->arena &= ~DEFMEM_ARENA_BLOCK;
            handle->arena_size = 0;
        }
    } else {
        grown = ca->rrealloc(ca, handle->block, size);
    }
    if (!grown) {
        defmem_report_error(rc, DEFMEM_NO_MEMORY, size);
        return nullptr;
    }
    handle->block = grown;
    if (locks == 0)
        return handle;
    handle->mapped = caxrmlock(ca, grown);
    if (!handle->mapped) {
        defmem_report_error(rc, DEFMEM_NO_MEMORY, size);
        return nullptr;
    }
    handle->lock_count = locks;
    return handle;
}

defhandle *defmem_free(run_context *rc, defhandle *handle)
{
    ca_context *ca = rc->ca;
    if (!handle) {
        defmem_report_error(rc, DEFMEM_FREE_NULL, 0);
        return nullptr;
    }
    if (handle->arena == (DEFMEM_ARENA_HANDLE | DEFMEM_ARENA_BLOCK))
        return nullptr;
    if (handle->lock_count > 0)
        caxrmunlock(ca, handle->block);
    if (!(handle->arena & DEFMEM_ARENA_BLOCK))
        ca->rfree(ca, handle->block);
    if (!(handle->arena & DEFMEM_ARENA_HANDLE))
        ca->free(ca, handle);
    return nullptr;
}

defhandle *defmem_free_clear(run_context *rc, defhandle **slot)
{
    if (slot && *slot)
        defmem_free(rc, *slot);
    if (slot)
        *slot = nullptr;
    return nullptr;
}

namespace {
struct lock_walk {
    run_context *rc;
    bool failed;
};
uintptr_t lock_one(ca_context *, uintptr_t item, uintptr_t user)
{
    auto *walk = reinterpret_cast<lock_walk *>(user);
    if (!defmem_lock(walk->rc, reinterpret_cast<defhandle *>(item))) {
        walk->failed = true;
        return 1;
    }
    return 0;
}
uintptr_t unlock_one(ca_context *, uintptr_t item, uintptr_t user)
{
    defmem_unlock(reinterpret_cast<run_context *>(user), reinterpret_cast<defhandle *>(item));
    return 0;
}
} // namespace

ca_list *deflist_lock_all(run_context *rc, ca_list *list)
{
    if (!list)
        return nullptr;
    lock_walk walk{rc, false};
    calpitrate(rc->ca, list, lock_one, reinterpret_cast<uintptr_t>(&walk), 0);
    if (walk.failed) {
        caxerclear(rc->ca);
        return nullptr;
    }
    return list;
}

int32_t deflist_unlock_all(run_context *rc, ca_list *list)
{
    if (list)
        calpitrate(rc->ca, list, unlock_one, reinterpret_cast<uintptr_t>(rc), 1);
    return 0;
}
