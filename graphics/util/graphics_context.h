// The graphics context as far as the utilities use it so far: the toolkit's context block, the
// memory entries through which every block of the library is allocated and freed, and handle
// mode. The object model's core owns the whole record; until it is built this holds the
// fields the utilities read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ut_context ut_context;

typedef struct graphics_context {
    ut_context *toolkit; // first argument of every toolkit call
    // Each returns a graphics status word; 0 on success.
    uint32_t (*allocate)(void *user_data, void **result, size_t size);
    uint32_t (*reallocate)(void *user_data, void **pointer, void *old_block, size_t new_size);
    void (*release)(void *user_data, void *block);
    void *user_data;
    // Non-null in a context derived for a block pool: links between objects are then 32-bit
    // handles, read and stored through these entries with the allocation user data.
    void *handle_mode;
    void *(*handle_to_address)(void *user_data, const uint32_t *link);
    void (*address_to_handle)(void *user_data, uint32_t *link, void *address);
} graphics_context;

#ifdef __cplusplus
}
#endif
