// The server program's own C++ allocation functions: the objects a job makes and drops by
// the thousand (text runs, layout records, tree nodes) draw on the per-thread store of
// freed blocks of the core library instead of the C library's general path. Left to the
// sanitizers' own functions in a checked build, which watch every allocation themselves.
#include "core.h"

#include <new>

#if !defined(__SANITIZE_ADDRESS__)

void *operator new(std::size_t size)
{
    for (;;) {
        if (void *block = core_alloc(size ? size : 1))
            return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void *operator new[](std::size_t size)
{
    return ::operator new(size);
}

void operator delete(void *block) noexcept
{
    core_free(block);
}

void operator delete[](void *block) noexcept
{
    core_free(block);
}

void operator delete(void *block, std::size_t size) noexcept
{
    core_free_sized(block, size ? size : 1);
}

void operator delete[](void *block, std::size_t size) noexcept
{
    core_free_sized(block, size ? size : 1);
}

#endif
