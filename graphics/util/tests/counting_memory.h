// Memory entries for a test's graphics context: blocks from the standard library, with a count
// of the blocks still out so that a test can check every block is given back.
#pragma once

#include <cstdlib>

#include "hasquel.h"

inline void use_counting_memory(graphics_context &ctx, int &live) {
    ctx.user_data = &live;
    ctx.allocate = [](void *user, void **result, size_t size) -> uint32_t {
        *result = std::malloc(size);
        ++*static_cast<int *>(user);
        return 0;
    };
    ctx.reallocate = [](void *, void **pointer, void *old_block, size_t size) -> uint32_t {
        *pointer = std::realloc(old_block, size);
        return 0;
    };
    ctx.release = [](void *user, void *block) {
        --*static_cast<int *>(user);
        std::free(block);
    };
}
