// Zero-filled and plain blocks for the allocators above (the common area's, the run's and
// the server program's C++ allocation), which make records by the thousand in each run and
// free most of them again by its end, and the freeing of those blocks.
//
// A freed small block is kept in a per-thread store, one list per size step, and handed out
// again for the next request of that step: a run makes and drops more blocks of one size
// than the C library's own per-thread cache keeps, and its general path costs several times
// as much. Invariants:
//  1. A block under list k has at least list_bytes(k) usable bytes, so it serves every
//     request listed there: core_alloc asks the C library for the list's whole size, and
//     core_free files a block under the largest list its usable size covers.
//  2. The store holds at most kStoreBytes (counted by list sizes) per thread, and gives its
//     blocks back when the thread ends; a block freed after that goes to the C library.
//  3. In a checked build a kept block is out of bounds until it is handed out again.
#include "core.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CORE_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define CORE_UNPOISON_ALL(block) ASAN_UNPOISON_MEMORY_REGION(block, malloc_usable_size(block))
#else
#define CORE_POISON(block, size) ((void)(block), (void)(size))
#define CORE_UNPOISON_ALL(block) ((void)(block))
#endif

namespace {

// Blocks up to this size are kept; above it the C library's own path is cheap enough.
constexpr size_t kLargestKept = 2048;
constexpr size_t kStoreBytes = size_t(2) << 20;
// Above this size a block comes cleared from the C library, often as fresh pages.
constexpr size_t kClearedHere = 64 * 1024;

// The steps are the C library's own (16 bytes, 24 the smallest block), so asking for a
// list's whole size costs no more memory than the request would.
constexpr size_t kLists = kLargestKept / 16 + 2;
size_t list_of_request(size_t size) { return size <= 24 ? 2 : (size + 8 + 15) / 16; }
size_t list_of_block(size_t usable) { return (usable + 8) / 16; }
size_t list_bytes(size_t list) { return list * 16 - 8; }

struct free_block {
    free_block *next;
};

// Plain data, so that it stays usable while other per-thread objects are destroyed.
struct store {
    free_block *lists[kLists];
    size_t bytes;
    bool closed;
};
thread_local store t_store;

struct store_closer {
    ~store_closer()
    {
        t_store.closed = true;
        for (free_block *&list : t_store.lists)
            while (free_block *b = list) {
                CORE_UNPOISON_ALL(b);
                list = b->next;
                std::free(b);
            }
        t_store.bytes = 0;
    }
};
thread_local store_closer t_closer;

// Files a block under a list it can serve, or frees it when the store is full or closed.
void keep(void *block, size_t list)
{
    const size_t bytes = list_bytes(list);
    if (t_store.closed || t_store.bytes + bytes > kStoreBytes) {
        std::free(block);
        return;
    }
    // The first use of the store on a thread arranges its closing.
    static_cast<void>(&t_closer);
    auto *b = static_cast<free_block *>(block);
    b->next = t_store.lists[list];
    t_store.lists[list] = b;
    t_store.bytes += bytes;
    CORE_POISON(block, bytes);
}

}  // namespace

extern "C" {

void *core_alloc(size_t size)
{
    if (size > kLargestKept)
        return std::malloc(size);
    const size_t list = list_of_request(size);
    if (free_block *b = t_store.lists[list]) {
        CORE_UNPOISON_ALL(b);
        t_store.lists[list] = b->next;
        t_store.bytes -= list_bytes(list);
        return b;
    }
    return std::malloc(list_bytes(list));
}

void *core_alloc_zeroed(size_t size)
{
    if (size > kClearedHere)
        return std::calloc(1, size);
    void *block = core_alloc(size);
    if (block)
        std::memset(block, 0, size);
    return block;
}

void core_free(void *block)
{
    if (!block)
        return;
    const size_t usable = malloc_usable_size(block);
    const size_t list = list_of_block(usable);
    if (list < 2 || usable > kLargestKept)
        std::free(block);
    else
        keep(block, list);
}

void core_free_sized(void *block, size_t size)
{
    if (!block)
        return;
    if (size > kLargestKept)
        std::free(block);
    else
        keep(block, list_of_request(size));
}

}  // extern "C"
