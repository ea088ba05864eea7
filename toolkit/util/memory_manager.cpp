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
// is 544: four words and the 64 bin heads); its size is then whatever the system reports as
// usable, rounded down to 16. Needed sizes or chunk sizes beyond 32 bits fail.
//
// Invariants, kept after every call:
//  1. A chunk's blocks tile the memory behind its header, each block's size word giving the
//     next block's address; the bit IN_USE marks blocks handed out, PREV_FREE says that the
//     block just before is free, and a free block repeats its size in its last 8 bytes.
//  2. No two free blocks are adjacent: a free merges with both free neighbours at once.
//  3. Every free block is in exactly one bin of its chunk: bin i (2..63) holds the blocks of
//     exactly 16*i bytes, bin 0 the larger ones; each bin is in ascending address order, so a
//     bin's head is the lowest-addressed block of its size.
//  4. The chunk's entry in Manager::chunks holds its free bytes (the sum of its free block
//     sizes), its bin map, the largest size in bin 0 and its blocks in use; a chunk with no
//     block in use does not exist (it went back to the system).
//  5. Manager::chunks is the chunk list, oldest first, and chunk->slot is the chunk's index
//     in it; Manager::largest[slot] is that chunk's largest free block size.
//  6. Manager::pages has one entry for every 16 KB page that a chunk overlaps.
//
// Allocation visits the chunks newest first (a scan of the compact `largest` array, eight
// chunks to a comparison), and in the first chunk with a fitting block takes the smallest
// fitting block, the lowest address among equal sizes: the bin map finds the smallest
// non-empty size class at once, bin 0 is walked. The bins only index the free list; which
// block is handed out is exactly the best fit over an address-ordered free list. A chosen
// block whose surplus would make a block of its own is split, the front handed out and the
// tail left free, in the chosen block's place when it stays in the same bin.
//
// Freeing finds the chunk through the page table (no walk of the chunk list when a program
// holds many chunks) and ignores a pointer that lies in no chunk, is not on the block grain,
// or whose header does not mark a block in use (a second free of the same block: freeing
// clears the mark, also on a block that merges into the one before it); then it merges with
// the neighbours that invariant 1 names. Resizing refuses (null) a block that freeing would
// ignore, rather than copy from it.
//
// Carving under AddressSanitizer, the manager tells the sanitizer which bytes a caller may
// touch, since the sanitizer sees only the chunks: every block's 16-byte header stays
// addressable (the manager reads it everywhere), the rest of a free block is poisoned, and a
// block handed out is addressable for its usable bytes (what a resize copies), so a read or
// write after a free or past the block stops the program where a plain build would corrupt a
// neighbour or a block handed out again in silence. The manager's own reads and writes of a
// free block's back link and end tag unpoison those 8 bytes for the moment of the access.
// Other builds compile none of it.
//
// The sanitizer build carves nothing by default: every block is an allocation of its own from
// request to free, so the leak check names the call that asked for a leaked block (a chunk
// carries the stack of whoever first needed it, and holds every block in it reachable), and
// the sanitizer's own bounds and freed-memory checks cover each block. The manager keeps the
// blocks' addresses inverted, so that a block its caller lost is unreachable; freeing still
// ignores what the manager did not hand out, and the last shut-down frees what is left. The
// pool's tests switch carving on (Manager::carve). Other builds always carve (kAlwaysCarve),
// and the compiler folds the choice away.
#include "ut_memory.h"

#include "memory_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QUISTAL_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUISTAL_POOL_POISONING 1
#endif
#endif
#ifdef QUISTAL_POOL_POISONING
#include <sanitizer/asan_interface.h>
constexpr bool kAlwaysCarve = false;
#else
constexpr bool kAlwaysCarve = true;
#endif

using namespace quistal::mm;

namespace {

#ifdef QUISTAL_POOL_POISONING
void poison(const void *p, size_t n)
{
    ASAN_POISON_MEMORY_REGION(p, n);
}
void unpoison(const void *p, size_t n)
{
    ASAN_UNPOISON_MEMORY_REGION(p, n);
}
// A header swallowed by a free neighbour is poisoned: a pointer to it is no block.
bool addressable(const void *p, size_t n)
{
    return !__asan_region_is_poisoned(const_cast<void *>(p), n);
}
#else
void poison(const void *, size_t) {}
void unpoison(const void *, size_t) {}
bool addressable(const void *, size_t)
{
    return true;
}
#endif

// A free block's back link, read and written with its 8 bytes addressable only meanwhile.
Block *back_of(Block *b)
{
    auto *fb = static_cast<FreeBlock *>(b);
    unpoison(&fb->back, sizeof fb->back);
    Block *back = fb->back;
    poison(&fb->back, sizeof fb->back);
    return back;
}

void set_back(Block *b, Block *back)
{
    auto *fb = static_cast<FreeBlock *>(b);
    unpoison(&fb->back, sizeof fb->back);
    fb->back = back;
    poison(&fb->back, sizeof fb->back);
}

Manager *manager_of(ut_context *context)
{
    return context ? static_cast<Manager *>(context->slot[UT_SLOT_MEMORY]) : nullptr;
}

bool carving(const Manager *m)
{
    return kAlwaysCarve || m->carve;
}

uintptr_t hidden(const void *p)
{
    return ~reinterpret_cast<uintptr_t>(p);
}

void *shown(uintptr_t key)
{
    return reinterpret_cast<void *>(~key);
}

// A block of its own, of the usable bytes a carved block of the same request would have.
void *allocate_own(Manager *m, size_t usable)
{
    void *p = std::aligned_alloc(ALIGN, usable);
    if (!p)
        return nullptr;
    try {
        m->own_blocks.emplace(hidden(p), usable);
    } catch (const std::bad_alloc &) {
        std::free(p);
        return nullptr;
    }
    return p;
}

void release_own(Manager *m, OwnBlockTable::iterator at)
{
    void *p = shown(at->first);
    m->own_blocks.erase(at);
    std::free(p);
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
    char *tag = bytes(b) + size - sizeof size;
    unpoison(tag, sizeof size);
    std::memcpy(tag, &size, sizeof size);
    poison(tag, sizeof size);
}

// The size in the end tag that ends just before `end`.
uint64_t end_tag_before(char *end)
{
    uint64_t size;
    unpoison(end - sizeof size, sizeof size);
    std::memcpy(&size, end - sizeof size, sizeof size);
    poison(end - sizeof size, sizeof size);
    return size;
}

void bin_insert(ChunkEntry &e, Block *b)
{
    Chunk *c = e.chunk;
    size_t size = b->size();
    size_t i = bin_index(size);
    Block *prev = nullptr;
    Block *at = c->bin[i];
    while (at && at < b) {
        prev = at;
        at = at->link;
    }
    b->link = at;
    set_back(b, prev);
    if (at)
        set_back(at, b);
    if (prev)
        prev->link = b;
    else
        c->bin[i] = b;
    e.bin_map |= uint64_t(1) << i;
    if (i == 0 && size > e.large_max)
        e.large_max = static_cast<uint32_t>(size);
}

void bin_remove(ChunkEntry &e, Block *b)
{
    Chunk *c = e.chunk;
    size_t size = b->size();
    size_t i = bin_index(size);
    Block *back = back_of(b);
    if (back)
        back->link = b->link;
    else
        c->bin[i] = b->link;
    if (b->link)
        set_back(b->link, back);
    if (!c->bin[i])
        e.bin_map &= ~(uint64_t(1) << i);
    if (i == 0 && size == e.large_max) {
        e.large_max = 0;
        for (Block *l = c->bin[0]; l; l = l->link)
            e.large_max = std::max(e.large_max, static_cast<uint32_t>(l->size()));
    }
}

// Puts `tail` where `b` was in its bin; both are free and of the same bin, and no free block
// lies between them, so the address order holds.
void bin_replace(ChunkEntry &e, Block *b, Block *tail)
{
    Block *back = back_of(b);
    tail->link = b->link;
    set_back(tail, back);
    if (back)
        back->link = tail;
    else
        e.chunk->bin[bin_index(tail->size())] = tail;
    if (b->link)
        set_back(b->link, tail);
}

// The size of the chunk's largest free block.
uint32_t largest_free(const ChunkEntry &e)
{
    uint64_t small = e.bin_map & ~uint64_t(1);
    uint32_t top = small ? static_cast<uint32_t>((63 - __builtin_clzll(small)) * ALIGN) : 0;
    return std::max(top, e.large_max);
}

void note_largest(Manager *m, const ChunkEntry &e)
{
    m->largest[e.chunk->slot] = largest_free(e);
}

// The smallest free block of at least `needed` bytes, lowest address first; the chunk fits.
Block *best_fit(const ChunkEntry &e, size_t needed)
{
    if (needed < SMALL_LIMIT) {
        uint64_t classes = e.bin_map & (~uint64_t(0) << bin_index(needed)) & ~uint64_t(1);
        if (classes)
            return e.chunk->bin[__builtin_ctzll(classes)];
    }
    Block *best = nullptr;
    for (Block *b = e.chunk->bin[0]; b; b = b->link)
        if (b->size() >= needed && (!best || b->size() < best->size()))
            best = b;
    return best;
}

void *hand_out(ChunkEntry &e, Block *b, size_t needed)
{
    size_t size = b->size();
    size_t rest = size - needed;
    if (rest >= MIN_BLOCK) {
        Block *tail = block_at(bytes(b) + needed);
        unpoison(tail, BLOCK_HEADER);
        tail->word = rest;
        write_end_tag(tail);
        const bool same_bin = bin_index(rest) == bin_index(size);
        if (same_bin && !(bin_index(size) == 0 && size == e.large_max)) {
            bin_replace(e, b, tail);
        } else if (same_bin && !b->link && !back_of(b)) {
            // The largest block alone in bin 0, as a chunk's one free block is while it is
            // being carved: its tail is then the largest, with no walk of the bin to find it.
            bin_replace(e, b, tail);
            e.large_max = static_cast<uint32_t>(rest);
        } else {
            bin_remove(e, b);
            bin_insert(e, tail);
        }
        size = needed;
    } else {
        bin_remove(e, b);
        char *next = bytes(b) + size;
        if (next < chunk_end(e.chunk))
            block_at(next)->word &= ~PREV_FREE;
    }
    b->link = nullptr;
    b->word = size | IN_USE;
    e.free_bytes -= static_cast<uint32_t>(size);
    e.in_use += 1;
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

// The first entry to probe for `page` in a table of `size` entries (a power of two).
size_t page_home(uintptr_t page, size_t size)
{
    return size_t((page * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
}

void page_put(std::vector<PageEntry> &table, uintptr_t page, Chunk *c)
{
    size_t mask = table.size() - 1;
    size_t i = page_home(page, table.size());
    while (table[i].chunk)
        i = (i + 1) & mask;
    table[i] = PageEntry{page, c};
}

// Takes out the entry of `page` for chunk `c`, moving later entries of the probe run back
// so that no lookup stops early at the hole.
void page_take(Manager *m, uintptr_t page, Chunk *c)
{
    std::vector<PageEntry> &table = m->pages;
    size_t mask = table.size() - 1;
    size_t hole = page_home(page, table.size());
    while (table[hole].page != page || table[hole].chunk != c)
        hole = (hole + 1) & mask;
    for (size_t j = (hole + 1) & mask; table[j].chunk; j = (j + 1) & mask) {
        size_t home = page_home(table[j].page, table.size());
        // Entry j may fill the hole when its home does not lie in the cyclic range (hole, j].
        bool home_between = hole < j ? hole < home && home <= j : hole < home || home <= j;
        if (!home_between) {
            table[hole] = table[j];
            hole = j;
        }
    }
    table[hole] = PageEntry{0, nullptr};
    m->page_entries -= 1;
}

uintptr_t first_page(const Chunk *c)
{
    return reinterpret_cast<uintptr_t>(c) >> PAGE_SHIFT;
}

uintptr_t last_page(const Chunk *c, size_t size)
{
    return (reinterpret_cast<uintptr_t>(c) + size - 1) >> PAGE_SHIFT;
}

// Makes room in the page table for `more` entries, keeping it at most half full; false when
// the memory cannot be had (the table is then unchanged).
bool page_room(Manager *m, size_t more)
{
    size_t size = m->pages.size();
    if ((m->page_entries + more) * 2 <= size)
        return true;
    size_t grown = std::max<size_t>(size, 64);
    while ((m->page_entries + more) * 2 > grown)
        grown *= 2;
    std::vector<PageEntry> table;
    try {
        table.resize(grown, PageEntry{0, nullptr});
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (const PageEntry &e : m->pages)
        if (e.chunk)
            page_put(table, e.page, e.chunk);
    m->pages.swap(table);
    return true;
}

// The chunk whose blocks may start at `header`, or null.
Chunk *chunk_at(const Manager *m, uintptr_t header)
{
    if (m->pages.empty())
        return nullptr;
    uintptr_t page = header >> PAGE_SHIFT;
    size_t mask = m->pages.size() - 1;
    for (size_t i = page_home(page, m->pages.size()); m->pages[i].chunk; i = (i + 1) & mask) {
        Chunk *c = m->pages[i].chunk;
        auto start = reinterpret_cast<uintptr_t>(c);
        if (m->pages[i].page == page && header >= start + CHUNK_HEADER && header < start + c->size)
            return c;
    }
    return nullptr;
}

// A new chunk at the head of the list (the back of Manager::chunks), or null.
Chunk *new_chunk(Manager *m, size_t needed)
{
    size_t request = std::max(needed + CHUNK_HEADER, DEFAULT_CHUNK);
    if (request > UINT32_MAX)
        return nullptr;
    void *memory = std::aligned_alloc(ALIGN, request);
    if (!memory)
        return nullptr;
    auto *c = static_cast<Chunk *>(memory);
    size_t size = std::min<size_t>(malloc_usable_size(memory), UINT32_MAX) & ~(ALIGN - 1);
    try {
        m->chunks.reserve(m->chunks.size() + 1);
        m->largest.reserve(m->chunks.size() + 1);
    } catch (const std::bad_alloc &) {
        std::free(memory);
        return nullptr;
    }
    if (!page_room(m, last_page(c, size) - first_page(c) + 1)) {
        std::free(memory);
        return nullptr;
    }
    for (uintptr_t page = first_page(c); page <= last_page(c, size); ++page)
        page_put(m->pages, page, c);
    m->page_entries += last_page(c, size) - first_page(c) + 1;
    std::memset(c, 0, CHUNK_HEADER);
    c->handle = memory;
    c->size = size;
    c->slot = m->chunks.size();
    m->chunks.push_back(ChunkEntry{c, 0, static_cast<uint32_t>(size - CHUNK_HEADER), 0, 0});
    m->largest.push_back(0);
    Block *all = block_at(bytes(c) + CHUNK_HEADER);
    all->word = size - CHUNK_HEADER;
    poison(bytes(all) + BLOCK_HEADER, all->size() - BLOCK_HEADER);
    write_end_tag(all);
    bin_insert(m->chunks.back(), all);
    note_largest(m, m->chunks.back());
    return c;
}

void release_chunk(Manager *m, Chunk *c)
{
    size_t slot = c->slot;
    m->chunks.erase(m->chunks.begin() + long(slot));
    m->largest.erase(m->largest.begin() + long(slot));
    for (size_t i = slot; i < m->chunks.size(); ++i)
        m->chunks[i].chunk->slot = i;
    for (uintptr_t page = first_page(c); page <= last_page(c, c->size); ++page)
        page_take(m, page, c);
    unpoison(c, c->size);
    std::free(c->handle);
}

// The chunk holding the handed-out block behind `p`, or null when `p` is no such block.
Chunk *owner_of(Manager *m, void *p, Block **block)
{
    auto address = reinterpret_cast<uintptr_t>(p);
    if (address % ALIGN != 0)
        return nullptr;
    uintptr_t header = address - BLOCK_HEADER;
    Chunk *c = chunk_at(m, header);
    if (!c)
        return nullptr;
    Block *b = reinterpret_cast<Block *>(header);
    if (!addressable(b, BLOCK_HEADER) || !(b->word & IN_USE) || b->size() < MIN_BLOCK || b->size() > c->size - (header - reinterpret_cast<uintptr_t>(c)))
        return nullptr;
    *block = b;
    return c;
}

// Four 32-bit words compared at once.
using Lanes = uint32_t __attribute__((vector_size(16)));

// Bit j set when lane j of a comparison result (all ones or all zeros) is true.
unsigned lane_mask(Lanes hits)
{
#ifdef __SSE2__
    return unsigned(_mm_movemask_ps(_mm_castsi128_ps(__m128i(hits))));
#else
    return (hits[0] & 1) | (hits[1] & 2) | (hits[2] & 4) | (hits[3] & 8);
#endif
}

// One plus the slot of the newest chunk whose largest free block holds `needed`, or 0.
size_t fitting_chunk(const Manager *m, size_t needed)
{
    const uint32_t *largest = m->largest.data();
    size_t i = m->largest.size();
    auto want = static_cast<uint32_t>(needed);
    const Lanes wants = {want, want, want, want};
    // Whole groups of eight chunks without a fitting block are passed over at once; in the
    // group that has one, the newest fitting chunk is the highest lane that holds.
    while (i >= 8) {
        Lanes older, newer;
        std::memcpy(&older, largest + i - 8, sizeof older);
        std::memcpy(&newer, largest + i - 4, sizeof newer);
        unsigned hits = lane_mask(older >= wants) | lane_mask(newer >= wants) << 4;
        if (hits)
            return i - 8 + size_t(32 - __builtin_clz(hits));
        i -= 8;
    }
    while (i > 0 && largest[i - 1] < want)
        --i;
    return i;
}

void *allocate(Manager *m, size_t needed)
{
    size_t i = fitting_chunk(m, needed);
    if (i == 0) {
        if (!new_chunk(m, needed))
            return nullptr;
        i = m->chunks.size();
    }
    ChunkEntry &e = m->chunks[i - 1];
    void *p = hand_out(e, best_fit(e, needed), needed);
    note_largest(m, e);
    return p;
}

void *allocate_bytes(Manager *m, size_t size)
{
    size_t needed = needed_size(size);
    if (!needed || m->budget == 0)
        return nullptr;
    if (m->budget > 0)
        m->budget -= 1;
    if (!carving(m))
        return allocate_own(m, needed - BLOCK_HEADER);
    void *p = allocate(m, needed);
    if (p)
        unpoison(p, block_at(bytes(p) - BLOCK_HEADER)->size() - BLOCK_HEADER);
    return p;
}

void release(Manager *m, Chunk *c, Block *b)
{
    ChunkEntry &e = m->chunks[c->slot];
    size_t size = b->size();
    e.free_bytes += static_cast<uint32_t>(size);
    e.in_use -= 1;
    if (e.in_use == 0) {
        release_chunk(m, c);
        return;
    }
    char *end = chunk_end(c);
    char *after = bytes(b) + size;
    Block *next = after < end && !(block_at(after)->word & IN_USE) ? block_at(after) : nullptr;
    Block *prev = nullptr;
    if (b->word & PREV_FREE)
        prev = block_at(bytes(b) - end_tag_before(bytes(b)));
    size_t total = size + (next ? next->size() : 0) + (prev ? prev->size() : 0);
    Block *merged = prev ? prev : b;
    // The header of a block swallowed by the one before it no longer marks a block in use.
    b->word = size;
    // A merged block that stays in bin 0 can keep the place of a bin-0 part: it starts at
    // the front part's address, or just before the follower with no free block between.
    if (bin_index(total) == 0 && prev && bin_index(prev->size()) == 0) {
        if (next)
            bin_remove(e, next);
        merged->word = total;
        e.large_max = std::max(e.large_max, static_cast<uint32_t>(total));
    } else if (bin_index(total) == 0 && next && bin_index(next->size()) == 0) {
        if (prev)
            bin_remove(e, prev);
        merged->word = total;
        bin_replace(e, next, merged);
        e.large_max = std::max(e.large_max, static_cast<uint32_t>(total));
    } else {
        if (next)
            bin_remove(e, next);
        if (prev)
            bin_remove(e, prev);
        merged->word = total;
        bin_insert(e, merged);
    }
    poison(bytes(merged) + BLOCK_HEADER, total - BLOCK_HEADER);
    write_end_tag(merged);
    after = bytes(merged) + total;
    if (after < end)
        block_at(after)->word |= PREV_FREE;
    note_largest(m, e);
}

// Always a new block: copies the smaller of the old usable size and `keep` bytes. A block
// that this manager did not hand out is refused (null) rather than read.
void *reallocate(Manager *m, void *block, size_t size, size_t keep)
{
    if (!block)
        return allocate_bytes(m, size);
    if (!carving(m)) {
        auto at = m->own_blocks.find(hidden(block));
        if (at == m->own_blocks.end())
            return nullptr;
        const size_t usable = at->second;
        void *fresh = allocate_bytes(m, size);
        if (!fresh)
            return nullptr;
        // The insertion may have moved the old entry.
        std::memcpy(fresh, block, std::min(usable, keep));
        release_own(m, m->own_blocks.find(hidden(block)));
        return fresh;
    }
    Block *old = nullptr;
    Chunk *c = owner_of(m, block, &old);
    if (!c)
        return nullptr;
    // Allocating never releases a chunk, so `c` and `old` stay valid across it.
    void *fresh = allocate_bytes(m, size);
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
    auto *m = new (std::nothrow) Manager{1, -1, kAlwaysCarve, {}, {}, {}, 0, {}};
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
    for (const ChunkEntry &e : m->chunks) {
        unpoison(e.chunk, e.chunk->size);
        std::free(e.chunk->handle);
    }
    for (const auto &own : m->own_blocks)
        std::free(shown(own.first));
    context->slot[UT_SLOT_MEMORY] = nullptr;
    delete m;
    return 0;
}

extern "C" void *sutmmal(ut_context *context, size_t size)
{
    Manager *m = manager_of(context);
    if (!m || size == 0)
        return nullptr;
    return allocate_bytes(m, size);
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
    if (!carving(m)) {
        auto at = m->own_blocks.find(hidden(block));
        if (at != m->own_blocks.end())
            release_own(m, at);
        return;
    }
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

bool quistal::mm::header_readable(const Block *header)
{
    return addressable(header, BLOCK_HEADER);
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
