// Zero-filled and plain blocks for the allocators above (the common area's, the run's and
// the server program's C++ allocation), which make records by the thousand in each run and
// free most of them again by its end, and the freeing of those blocks.
//
// A freed small block is kept in a per-thread store, one stack per size step, and handed out
// again for the next request of that step: a run makes and drops more blocks of one size
// than the C library's own per-thread cache keeps, and its general path costs several times
// as much. The stacks hold the blocks' addresses apart from the blocks, so handing a block
// out reads nothing of it: a block freed at the end of one job and taken in the next is long
// out of the cache, and a link kept in it made every hand-out wait for that read. Invariants:
//  1. A block on stack k has at least list_bytes(k) usable bytes, so it serves every
//     request listed there: core_alloc asks the C library for the list's whole size, and
//     core_free files a block under the largest list its usable size covers.
//  2. The store holds at most kStoreBytes (counted by list sizes) per thread, and gives its
//     blocks and stacks back when the thread ends (the process's first thread leaves them to
//     the process's end); a block freed after that goes to the C library.
//  3. In a checked build nothing is kept: every block is the C library's own from request to
//     free, so the leak check names the call that made a leaked block (a reused block would
//     carry the stack of whoever first asked for it), and the sanitizer's own bounds and
//     freed-memory checks cover each block.
#include "core.h"

#include <malloc.h>
#include <unistd.h>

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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepFreedBlocks = false;
#else
constexpr bool kKeepFreedBlocks = true;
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

// The addresses of one size step's kept blocks, the newest last.
struct kept_stack {
    void **blocks;
    size_t count, capacity;
};

// Plain data, so that it stays usable while other per-thread objects are destroyed.
struct store {
    kept_stack lists[kLists];
    size_t bytes;
    bool closed;
};
thread_local store t_store;

struct store_closer {
    ~store_closer()
    {
        t_store.closed = true;
        // The first thread's store closes as the process ends, whose memory the system takes
        // back whole: freeing its blocks one by one was a visible part of a short run's end.
        if (gettid() == getpid())
            return;
        for (kept_stack &list : t_store.lists) {
            while (list.count > 0) {
                void *b = list.blocks[--list.count];
                CORE_UNPOISON_ALL(b);
                std::free(b);
            }
            std::free(list.blocks);
            list.blocks = nullptr;
            list.capacity = 0;
        }
        t_store.bytes = 0;
    }
};
thread_local store_closer t_closer;

// Files a block on a full stack after making room on it, or frees the block when there is
// none. Apart from keep, so that keep's common path calls nothing.
[[gnu::noinline]] void keep_growing(void *block, size_t list)
{
    kept_stack &stack = t_store.lists[list];
    const size_t grown = stack.capacity ? 2 * stack.capacity : 64;
    auto *blocks = static_cast<void **>(std::realloc(stack.blocks, grown * sizeof(void *)));
    if (!blocks) {
        std::free(block);
        return;
    }
    // The first use of the store on a thread arranges its closing.
    static_cast<void>(&t_closer);
    stack.blocks = blocks;
    stack.capacity = grown;
    stack.blocks[stack.count++] = block;
    t_store.bytes += list_bytes(list);
    CORE_POISON(block, list_bytes(list));
}

// Files a block under a list it can serve, or frees it when the store is full or closed.
inline void keep(void *block, size_t list)
{
    store &s = t_store;
    const size_t bytes = list_bytes(list);
    if (s.closed || s.bytes + bytes > kStoreBytes)
        return std::free(block);
    kept_stack &stack = s.lists[list];
    if (stack.count == stack.capacity)
        return keep_growing(block, list);
    stack.blocks[stack.count++] = block;
    s.bytes += bytes;
    CORE_POISON(block, bytes);
}

// A kept block of the request's size step, or a new one. Inline in both entries, so that a
// cleared block, the run's most common request, costs one call and the clearing.
inline void *take(size_t size)
{
    if (!kKeepFreedBlocks || size > kLargestKept)
        return std::malloc(size);
    const size_t list = list_of_request(size);
    store &s = t_store;
    kept_stack &stack = s.lists[list];
    if (stack.count > 0) {
        void *b = stack.blocks[--stack.count];
        CORE_UNPOISON_ALL(b);
        s.bytes -= list_bytes(list);
        return b;
    }
    return std::malloc(list_bytes(list));
}

}  // namespace

extern "C" {

void *core_alloc(size_t size)
{
    return take(size);
}

void *core_alloc_zeroed(size_t size)
{
    if (size > kClearedHere)
        return std::calloc(1, size);
    void *block = take(size);
    if (block)
        std::memset(block, 0, size);
    return block;
}

void core_free(void *block)
{
    if (!block)
        return;
    if (!kKeepFreedBlocks)
        return std::free(block);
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
    if (!kKeepFreedBlocks || size > kLargestKept)
        std::free(block);
    else
        keep(block, list_of_request(size));
}

}  // extern "C"
