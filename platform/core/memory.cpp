// Zero-filled blocks for the allocators of the contexts above (the common area's and the
// run's), which hand out cleared memory for every record they make.
#include "core.h"

#include <cstdlib>
#include <cstring>

extern "C" {

void *core_alloc_zeroed(size_t size)
{
    // The C library keeps freed small blocks per thread for the next plain allocation of
    // their size, but a cleared allocation always takes the slow path and its blocks crowd
    // that per-thread store when freed. Small blocks are therefore taken plainly and cleared
    // here; a large one still comes cleared, often as fresh pages that need no clearing.
    constexpr size_t kClearedHere = 64 * 1024;
    if (size > kClearedHere)
        return std::calloc(1, size);
    void *block = std::malloc(size);
    if (block)
        std::memset(block, 0, size);
    return block;
}

}  // extern "C"
