// Zero-filled blocks for the allocators of the contexts above (the common area's and the
// run's), which hand out cleared memory for every record they make and free most of it
// again by the end of each run, and the freeing of those blocks.
//
// A freed small block is kept in a per-thread store, one list per size the C library
// rounds requests to, and handed out again, cleared, for the next request of that size:
// a run makes and drops thousands of records, more of one size than the C library's own
// per-thread cache keeps, and its general path costs several times as much. The store
// holds at most kStoreBytes per thread and gives its blocks back when the thread ends.
#include "core.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define CORE_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define CORE_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define CORE_POISON(block, size) ((void)(block), (void)(size))
#define CORE_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

namespace {

// Blocks up to this size are kept; above it the C library's own path is cheap enough.
constexpr size_t kLargestKept = 2048;
constexpr size_t kStoreBytes = size_t(2) << 20;
// Above this size a block comes cleared from the C library, often as fresh pages.
constexpr size_t kClearedHere = 64 * 1024;

// The C library gives a request of n bytes a block of at least n usable bytes, in steps
// of 16; sizes are listed by that step. A block kept under a list serves every request
// listed there: its usable size is at least the list's.
constexpr size_t kLists = kLargestKept / 16 + 2;
size_t list_of_request(size_t size) { return (size + 8 + 15) / 16; }
size_t list_of_block(size_t usable) { return (usable + 8) / 16; }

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

// Gives the store's blocks back when its thread ends; blocks freed after that go straight
// to the C library.
struct store_closer {
    ~store_closer()
    {
        t_store.closed = true;
        for (free_block *&list : t_store.lists)
            while (free_block *b = list) {
                CORE_UNPOISON(b, malloc_usable_size(b));
                list = b->next;
                std::free(b);
            }
        t_store.bytes = 0;
    }
};
thread_local store_closer t_closer;

void *take_kept(size_t size)
{
    // Every request takes at least the C library's smallest block.
    const size_t list = list_of_request(size < 24 ? 24 : size);
    free_block *b = t_store.lists[list];
    if (!b)
        return nullptr;
    CORE_UNPOISON(b, sizeof(free_block));
    t_store.lists[list] = b->next;
    const size_t usable = malloc_usable_size(b);
    t_store.bytes -= usable;
    CORE_UNPOISON(b, usable);
    return b;
}

}  // namespace

extern "C" {

void *core_alloc(size_t size)
{
    void *block = size <= kLargestKept ? take_kept(size) : nullptr;
    return block ? block : std::malloc(size);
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
    if (list < list_of_request(24) || usable > kLargestKept || list >= kLists || t_store.closed ||
        t_store.bytes + usable > kStoreBytes) {
        std::free(block);
        return;
    }
    // The first use of the store on a thread arranges its closing.
    static_cast<void>(&t_closer);
    auto *b = static_cast<free_block *>(block);
    b->next = t_store.lists[list];
    t_store.lists[list] = b;
    t_store.bytes += usable;
    CORE_POISON(block, usable);
}

}  // extern "C"
