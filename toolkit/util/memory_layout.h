// The memory manager's records: the manager in slot 9, chunk headers and block headers.
// Private to the utility layer; the tests read it to check block and chunk sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

namespace quistal::mm {

// Block sizes are multiples of this, so every caller pointer is aligned for any type.
constexpr size_t ALIGN = 16;
// Link word and size word.
constexpr size_t BLOCK_HEADER = 16;
// Header, back link of the size bin and the end tag that a free block needs.
constexpr size_t MIN_BLOCK = 32;
// Size classes below this have one bin each; larger free blocks share bin 0.
constexpr size_t SMALL_LIMIT = 1024;
constexpr size_t BINS = SMALL_LIMIT / ALIGN;
constexpr size_t DEFAULT_CHUNK = 16384;

// Flag bits kept in the low bits of the size word (sizes are multiples of 16).
constexpr uint64_t IN_USE = 0x1;
constexpr uint64_t PREV_FREE = 0x2;
constexpr uint64_t FLAGS = 0xF;

struct Block {
    Block *link;    // next free block of the same bin, in address order; null while in use
    uint64_t word;  // block size, header included, with the flag bits
    size_t size() const { return word & ~FLAGS; }
};

// What a free block keeps behind its header.
struct FreeBlock : Block {
    Block *back;  // previous free block of the same bin
};

struct Chunk {
    void *handle;      // what the system handed out; given back when the chunk dies
    uint64_t size;     // bytes, header included
    uint64_t slot;     // index of this chunk's entry in Manager::chunks
    uint64_t reserved; // keeps the header a multiple of 16 bytes
    Block *bin[BINS];  // bin i (i >= 2) holds blocks of exactly i * 16 bytes; bin 0 the rest
};

constexpr size_t CHUNK_HEADER = sizeof(Chunk);
static_assert(CHUNK_HEADER % ALIGN == 0);

// The hot bookkeeping of one chunk, kept in the manager so that the allocation walk reads
// one contiguous array instead of a header per chunk.
struct ChunkEntry {
    Chunk *chunk;
    uint64_t bin_map;     // bit i set when bin i holds a free block
    uint32_t free_bytes;  // sum of the sizes of the free blocks
    uint32_t large_max;   // size of the largest block in bin 0, 0 when it is empty
    uint64_t in_use;      // blocks handed out and not yet freed
};

// Chunks are found from an address through the 16 KB pages that they overlap.
constexpr unsigned PAGE_SHIFT = 14;

// One page of one chunk in Manager::pages; a page that two chunks share has two entries.
struct PageEntry {
    uintptr_t page;  // address >> PAGE_SHIFT
    Chunk *chunk;    // null: the entry is empty
};

// Whether a block header may be read: under AddressSanitizer a header that a free neighbour
// swallowed is poisoned with the rest of the merged block (see memory_manager.cpp).
bool header_readable(const Block *header);

// The C library's allocator for the manager's own records, so that a block of its own costs
// no call of operator new (which the out-of-memory tests count and refuse).
template <typename T>
struct SystemAllocator {
    using value_type = T;
    SystemAllocator() = default;
    template <typename U>
    SystemAllocator(const SystemAllocator<U> &) {}
    T *allocate(size_t n)
    {
        if (void *p = std::malloc(n * sizeof(T)))
            return static_cast<T *>(p);
        throw std::bad_alloc();
    }
    void deallocate(T *p, size_t) { std::free(p); }
    template <typename U>
    bool operator==(const SystemAllocator<U> &) const { return true; }
};

using OwnBlockTable = std::unordered_map<uintptr_t, size_t, std::hash<uintptr_t>, std::equal_to<uintptr_t>,
                                     SystemAllocator<std::pair<const uintptr_t, size_t>>>;

struct Manager {
    int32_t use_count;
    // Allocations still granted before every further one fails; -1 grants all. Only tests
    // lower it, so that the out-of-memory paths of the layer's modules run.
    int64_t budget;
    // Whether blocks are carved from chunks. The sanitizer build gives every block an
    // allocation of its own instead (memory_manager.cpp); its tests of the carving set this
    // before their first allocation.
    bool carve;
    std::vector<ChunkEntry> chunks;  // the chunk list, oldest first: the newest is at the back
    std::vector<uint32_t> largest;   // beside chunks: each chunk's largest free block size
    std::vector<PageEntry> pages;    // open addressing, linear probing; size a power of two
    size_t page_entries;             // entries in use in pages
    // Without carving: every block handed out and not yet freed, by its address with every
    // bit inverted (no pointer, so a block its caller lost is a leak to the leak check), with
    // its usable bytes.
    OwnBlockTable own_blocks;
};

}  // namespace quistal::mm

namespace quistal::mm {

// The manager's calls in the shape of the allocator callbacks that string contexts and
// property lists take, the allocator context being the ut_context.
void *allocate_callback(void *context, size_t size);
void *reallocate_callback(void *context, void *memory, size_t size);
void free_callback(void *context, void *memory);

}  // namespace quistal::mm
