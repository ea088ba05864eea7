// Memory segments: one logical run of bytes addressed by offset from 0, stored as a chain
// of fixed-size blocks taken through the segment's block callbacks. Images, compressed data
// and staged long values of the media libraries live in them.
//
// Entry points: mmmmsa (create), mmmmsr (resize), mmmmsf (free), mmmmsg / mmmmss (copy out
// and in), mmmmla / mmmmua (lock and unlock a run of bytes), mmmmgs (size), mmmmqv (version).
#pragma once

#include <stdint.h>

#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Status numbers shared by the media libraries.
enum {
    MM_OK = 0,
    MM_FAIL = 1,
    MM_NO_MEMORY = 12,
    MM_UNSUPPORTED = 14,
    MM_PAST_END = 17,
    MM_BAD_DATA = 100,
    MM_REMOVED = 101,
    MM_MISSING_FIELDS = 102,
    MM_WRONG_STATE = 103,
    MM_DATABASE = 111,
    MM_DAMAGED = 112,
};

// The media libraries' shared record lives in this slot of the context block.
enum { UT_SLOT_MEDIA = 7 };

// Flag bits of the segment parameters.
enum {
    MMMM_BLOCK_CALLBACKS = 1,
    MMMM_LOCK_CALLBACKS = 2,
    MMMM_BLOCK_SIZE = 4,
};

enum {
    MMMM_DEFAULT_BLOCK_SIZE = 65000,
    MMMM_SINGLE_BLOCK = 0x7FFFFFFF,
};

typedef void *(*mmmm_alloc_cb)(void *user, uint32_t count);
typedef void *(*mmmm_realloc_cb)(void *user, void *block, uint32_t count);
typedef void (*mmmm_free_cb)(void *user, void *block);
typedef void *(*mmmm_lock_cb)(void *user, void *block);
typedef void (*mmmm_unlock_cb)(void *user, void *block);

typedef struct mmmm_segment_parameters {
    uint32_t flags;
    mmmm_alloc_cb allocate;
    mmmm_realloc_cb reallocate;
    mmmm_free_cb release;
    mmmm_lock_cb lock;
    mmmm_unlock_cb unlock;
    void *user;
    uint32_t block_size;
} mmmm_segment_parameters;

typedef struct mmmm_segment mmmm_segment;

mmmm_segment *mmmmsa(ut_context *context, uint32_t size, const mmmm_segment_parameters *params);
int mmmmsr(ut_context *context, mmmm_segment *segment, uint32_t size);
void mmmmsf(ut_context *context, mmmm_segment *segment);
uint32_t mmmmsg(ut_context *context, mmmm_segment *segment, void *buffer, uint32_t offset, uint32_t count);
uint32_t mmmmss(ut_context *context, mmmm_segment *segment, const void *buffer, uint32_t offset, uint32_t count);
uint32_t mmmmla(ut_context *context, mmmm_segment *segment, void **address, uint32_t offset);
int mmmmua(ut_context *context, mmmm_segment *segment, uint32_t offset);
uint32_t mmmmgs(ut_context *context, mmmm_segment *segment);
void mmmmqv(ut_context *context, uint16_t *v1, uint16_t *v2, uint16_t *v3, uint16_t *v4, uint16_t *v5,
            uint16_t *v6);

// The toolkit allocator of the context, through which the media libraries take their own
// records, tables and texts. It stands in for the toolkit's application allocator until the
// toolkit library joins the build; every media library calls it here rather than keeping a copy.
void *mmzapcal(ut_context *context, uint32_t count);
void *mmzapcrl(ut_context *context, void *memory, uint32_t count);
void mmzapcfr(ut_context *context, void *memory);

#ifdef __cplusplus
}
#endif
