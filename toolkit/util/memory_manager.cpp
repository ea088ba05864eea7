// The memory manager: large chunks from the system, carved into caller blocks by best fit,
// freed blocks merged with their free neighbours, a chunk given back once its last block goes.
// Entry points: sutmmst, sutmmsh, sutmmal, sutmmrl, sutmmfr and the logged sutmmla/lr/lf.
//
// Design notes.
//
// Sizes. A block is a 16-byte header (link word, size word) followed by the caller's bytes;
// block sizes are multiples of 16 so that caller pointers are aligned for any type on a
// 64-bit machine (a 2-byte grain would hand out misaligned doubles and pointers). The block
// size needed for a request of n bytes is
//     needed(n) = round_up(n + 16, 16), at least 32 (MIN_BLOCK)
// so 1 to 16 bytes take 32, 17 to 32 take 48, and the minimal block has 16 usable bytes.
// A chunk is asked of the system for max(needed + CHUNK_HEADER, 16384) bytes (CHUNK_HEADER
// is 560: six bookkeeping words and the 64 bin heads); its size is then whatever the system
// reports as usable, rounded down to 16. Needed sizes or chunk sizes beyond 32 bits fail.
//
// Invariants, kept after every call:
//  1. A chunk's blocks tile the memory behind its header, each block's size word giving the
//     next block's address; the bit IN_USE marks blocks handed out, PREV_FREE says that the
//     block just before is free, and a free block repeats its size in its last 8 bytes.
//  2. No two free blocks are adjacent: a free merges with both free neighbours at once.
//  3. Every free block is in exactly one bin of its chunk: bin i (2..63) holds the blocks of
//     exactly 16*i bytes, bin 0 the larger ones; each bin is in ascending address order, so a
//     bin's head is the lowest-addressed block of its size.
//  4. free_bytes is the sum of the free blocks' sizes; in_use counts blocks handed out; a
//     chunk with in_use 0 does not exist (it went back to the system).
//  5. Manager::by_address lists every chunk of the chunk list, sorted by start address.
//
// Allocation visits the chunks newest first, skips those without enough free bytes, and in
// the first chunk with a fitting block takes the smallest such block, the lowest address
// among equal sizes: the bin map finds the smallest non-empty size class at once, bin 0 is
// walked. The bins only index the free list; which block is handed out is exactly the best
// fit over an address-ordered free list. A chosen block whose surplus would make a block of
// its own is split, the front handed out and the tail left free.
//
// Freeing finds the chunk by binary search of by_address (no walk of the chunk list when a
// program holds many chunks) and ignores a pointer that lies in no chunk, or that is not a
// block handed out; then it merges with the neighbours that invariant 1 names.
#include "ut_memory.h"

#include "memory_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

using namespace quistal::mm;

namespace {

Manager *manager_of(ut_context *context)
{
    return context ? static_cast<Manager *>(context->slot[UT_SLOT_MEMORY]) : nullptr;
}

char *bytes(void *p)
{
    return static_cast<char *>(p);
}

char *chunk_end(Chunk *c)
{
    return bytes(c) + c->size;
}

Block *block_at(char *p)
{
    return reinterpret_cast<Block *>(p);
}

size_t bin_index(size_t size)
{
    return size < SMALL_LIMIT ? size / ALIGN : 0;
}

// The free block's size again, in its last 8 bytes, so its follower can find its start.
void write_end_tag(Block *b)
{
    uint64_t size = b->size();
    std::memcpy(bytes(b) + size - sizeof size, &size, sizeof size);
}

void bin_insert(Chunk *c, Block *b)
{
    size_t i = bin_index(b->size());
    auto *fb = static_cast<FreeBlock *>(b);
    Block *prev = nullptr;
    Block *at = c->bin[i];
    while (at && at < b) {
        prev = at;
        at = at->link;
    }
    fb->link = at;
    fb->back = prev;
    if (at)
        static_cast<FreeBlock *>(at)->back = b;
    if (prev)
        prev->link = b;
    else
        c->bin[i] = b;
    c->bin_map |= uint64_t(1) << i;
}

void bin_remove(Chunk *c, Block *b)
{
    size_t i = bin_index(b->size());
    auto *fb = static_cast<FreeBlock *>(b);
    if (fb->back)
        fb->back->link = fb->link;
    else
        c->bin[i] = fb->link;
    if (fb->link)
        static_cast<FreeBlock *>(fb->link)->back = fb->back;
    if (!c->bin[i])
        c->bin_map &= ~(uint64_t(1) << i);
}

// The smallest free block of at least `needed` bytes, lowest address first, or null.
Block *best_fit(Chunk *c, size_t needed)
{
    if (needed < SMALL_LIMIT) {
        uint64_t classes = c->bin_map & (~uint64_t(0) << bin_index(needed)) & ~uint64_t(1);
        if (classes)
            return c->bin[__builtin_ctzll(classes)];
    }
    Block *best = nullptr;
    for (Block *b = c->bin[0]; b; b = b->link)
        if (b->size() >= needed && (!best || b->size() < best->size()))
            best = b;
    return best;
}

void *hand_out(Chunk *c, Block *b, size_t needed)
{
    bin_remove(c, b);
    size_t size = b->size();
    char *end = chunk_end(c);
    if (size - needed >= MIN_BLOCK) {
        Block *tail = block_at(bytes(b) + needed);
        tail->word = size - needed;
        write_end_tag(tail);
        bin_insert(c, tail);
        size = needed;
    } else {
        char *next = bytes(b) + size;
        if (next < end)
            block_at(next)->word &= ~PREV_FREE;
    }
    b->link = nullptr;
    b->word = size | IN_USE;
    c->free_bytes -= size;
    c->in_use += 1;
    return bytes(b) + BLOCK_HEADER;
}

// needed(n) of the design notes; 0 when it would not fit in 32 bits.
size_t needed_size(size_t size)
{
    if (size > UINT32_MAX - BLOCK_HEADER - ALIGN)
        return 0;
    size_t needed = (size + BLOCK_HEADER + ALIGN - 1) & ~(ALIGN - 1);
    return std::max(needed, MIN_BLOCK);
}

Chunk *new_chunk(Manager *m, size_t needed)
{
    size_t request = std::max(needed + CHUNK_HEADER, DEFAULT_CHUNK);
    if (request > UINT32_MAX)
        return nullptr;
    void *memory = std::aligned_alloc(ALIGN, request);
    if (!memory)
        return nullptr;
    auto *c = static_cast<Chunk *>(memory);
    auto place = std::upper_bound(m->by_address.begin(), m->by_address.end(), c);
    try {
        m->by_address.insert(place, c);
    } catch (const std::bad_alloc &) {
        std::free(memory);
        return nullptr;
    }
    std::memset(c, 0, CHUNK_HEADER);
    c->handle = memory;
    c->size = std::min<size_t>(malloc_usable_size(memory), UINT32_MAX) & ~(ALIGN - 1);
    c->free_bytes = c->size - CHUNK_HEADER;
    Block *all = block_at(bytes(c) + CHUNK_HEADER);
    all->word = c->free_bytes;
    write_end_tag(all);
    bin_insert(c, all);
    c->next = m->first;
    m->first = c;
    return c;
}

void release_chunk(Manager *m, Chunk *c)
{
    Chunk **link = &m->first;
    while (*link != c)
        link = &(*link)->next;
    *link = c->next;
    auto place = std::lower_bound(m->by_address.begin(), m->by_address.end(), c);
    m->by_address.erase(place);
    std::free(c->handle);
}

// The chunk holding the handed-out block behind `p`, or null when `p` is no such block.
Chunk *owner_of(Manager *m, void *p, Block **block)
{
    if (reinterpret_cast<uintptr_t>(p) % ALIGN != 0)
        return nullptr;
    char *header = bytes(p) - BLOCK_HEADER;
    auto after = std::upper_bound(m->by_address.begin(), m->by_address.end(), header,
                                  [](const char *h, Chunk *c) { return h < bytes(c); });
    if (after == m->by_address.begin())
        return nullptr;
    Chunk *c = *(after - 1);
    if (header < bytes(c) + CHUNK_HEADER || header >= chunk_end(c))
        return nullptr;
    Block *b = block_at(header);
    if (!(b->word & IN_USE) || b->size() < MIN_BLOCK || b->size() > size_t(chunk_end(c) - header))
        return nullptr;
    *block = b;
    return c;
}

void *allocate(Manager *m, size_t size)
{
    size_t needed = needed_size(size);
    if (!needed)
        return nullptr;
    for (Chunk *c = m->first; c; c = c->next) {
        if (c->free_bytes < needed)
            continue;
        if (Block *b = best_fit(c, needed))
            return hand_out(c, b, needed);
    }
    Chunk *c = new_chunk(m, needed);
    if (!c)
        return nullptr;
    return hand_out(c, best_fit(c, needed), needed);
}

void release(Manager *m, Chunk *c, Block *b)
{
    size_t size = b->size();
    c->free_bytes += size;
    c->in_use -= 1;
    if (c->in_use == 0) {
        release_chunk(m, c);
        return;
    }
    char *end = chunk_end(c);
    char *next = bytes(b) + size;
    if (next < end && !(block_at(next)->word & IN_USE)) {
        bin_remove(c, block_at(next));
        size += block_at(next)->size();
    }
    if (b->word & PREV_FREE) {
        uint64_t before;
        std::memcpy(&before, bytes(b) - sizeof before, sizeof before);
        Block *prev = block_at(bytes(b) - before);
        bin_remove(c, prev);
        size += prev->size();
        b = prev;
    }
    b->word = size;
    write_end_tag(b);
    next = bytes(b) + size;
    if (next < end)
        block_at(next)->word |= PREV_FREE;
    bin_insert(c, b);
}

// Always a new block: copies the smaller of the old usable size and `keep` bytes. A block
// that this manager did not hand out is refused (null) rather than read.
void *reallocate(Manager *m, void *block, size_t size, size_t keep)
{
    if (!block)
        return allocate(m, size);
    Block *old = nullptr;
    Chunk *c = owner_of(m, block, &old);
    if (!c)
        return nullptr;
    // Allocating never releases a chunk, so `c` and `old` stay valid across it.
    void *fresh = allocate(m, size);
    if (!fresh)
        return nullptr;
    std::memcpy(fresh, block, std::min(old->size() - BLOCK_HEADER, keep));
    release(m, c, old);
    return fresh;
}

}  // namespace

extern "C" int sutmmst(ut_context *context)
{
    if (!context)
        return 1;
    if (Manager *m = manager_of(context)) {
        m->use_count += 1;
        return 0;
    }
    auto *m = new (std::nothrow) Manager{1, nullptr, {}};
    if (!m)
        return 1;
    context->slot[UT_SLOT_MEMORY] = m;
    return 0;
}

extern "C" int sutmmsh(ut_context *context)
{
    Manager *m = manager_of(context);
    if (!m)
        return 1;
    if (m->use_count > 1) {
        m->use_count -= 1;
        return 0;
    }
    for (Chunk *c = m->first; c;) {
        Chunk *next = c->next;
        std::free(c->handle);
        c = next;
    }
    context->slot[UT_SLOT_MEMORY] = nullptr;
    delete m;
    return 0;
}

extern "C" void *sutmmal(ut_context *context, size_t size)
{
    Manager *m = manager_of(context);
    if (!m || size == 0)
        return nullptr;
    return allocate(m, size);
}

extern "C" void *sutmmrl(ut_context *context, void *block, size_t size)
{
    Manager *m = manager_of(context);
    if (!m || size == 0)
        return nullptr;
    return reallocate(m, block, size, size);
}

extern "C" void sutmmfr(ut_context *context, void *block)
{
    Manager *m = manager_of(context);
    if (!m || !block)
        return;
    Block *b = nullptr;
    if (Chunk *c = owner_of(m, block, &b))
        release(m, c, b);
}

extern "C" void *sutmmla(ut_context *context, size_t size, const char *, int)
{
    return sutmmal(context, size);
}

extern "C" void *sutmmlr(ut_context *context, void *block, size_t size, const char *, int)
{
    Manager *m = manager_of(context);
    if (!m)
        return nullptr;
    if (size == 0)
        // A minimal block (the smallest request already takes MIN_BLOCK bytes), nothing kept.
        return block ? reallocate(m, block, 1, 0) : nullptr;
    return reallocate(m, block, size, size);
}

extern "C" void sutmmlf(ut_context *context, void *block, const char *, int)
{
    sutmmfr(context, block);
}

void *quistal::mm::allocate_callback(void *context, size_t size)
{
    return sutmmal(static_cast<ut_context *>(context), size);
}

void *quistal::mm::reallocate_callback(void *context, void *memory, size_t size)
{
    return sutmmrl(static_cast<ut_context *>(context), memory, size);
}

void quistal::mm::free_callback(void *context, void *memory)
{
    sutmmfr(static_cast<ut_context *>(context), memory);
}
