// The graphics context as far as the utilities use it so far: the memory entries through
// which every block of the library is allocated and freed. The object model's core owns the
// whole record; until it is built this holds the fields the utilities read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct graphics_context {
    // Each returns a graphics status word; 0 on success.
    uint32_t (*allocate)(void *user_data, void **result, size_t size);
    uint32_t (*reallocate)(void *user_data, void **pointer, void *old_block, size_t new_size);
    void (*release)(void *user_data, void *block);
    void *user_data;
} graphics_context;

#ifdef __cplusplus
}
#endif
