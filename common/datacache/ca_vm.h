// Virtual memory of the common area: movable blocks reached through memory handles, kept
// in a few fixed arenas and written out to a temporary page file when room is needed, so
// that a run can hold more than its arenas allow. Without paging a block is a plain
// allocation of the context and nothing moves.
#pragma once

#include "ca_context.h"
#include "sosd/sca_fview.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CAV_MAGIC 0x102B9C80u

#define CAV_ERR_NOT_LOCKED 0x102A0002u
#define CAV_ERR_LOCK_LIMIT 0x102A000Au
#define CAV_ERR_LOCKED 0x102A000Bu
#define CAV_ERR_TOO_LARGE 0x102A000Du
#define CAV_ERR_MEMORY 0x102A0012u
#define CAV_ERR_NO_RUN 0x102A0015u

enum {
    CAV_ATTR_HANDLES = 0x2,
    CAV_ATTR_POOL_BUFFERS = 0x4,
    CAV_ATTR_TMPDIR = 0x8,
    CAV_ATTR_ARENA_SIZE = 0x10,
    CAV_ATTR_ARENA_COUNT = 0x20,
    CAV_ATTR_PAGING = 0x40,
    CAV_ATTR_LIMIT = 0x80,
    CAV_ATTR_SCRAMBLE = 0x100,
    CAV_ATTR_POOL = 0x200,
    CAV_ATTR_PURGE = 0x400,
    CAV_ATTR_CLIENT = 0x800,
    CAV_ATTR_CALLBACK = 0x1000,
    CAV_ATTR_CALLBACK_DATA = 0x2000,
};

// Decides a new page-file limit after a compaction; nonzero fails the write.
typedef int (*cav_limit_fn)(ca_context *context, uint32_t data, uint32_t limit, uint32_t *new_limit);

typedef struct ca_memory_handle {
    uint32_t capacity;
    uintptr_t location;  // data address in memory, page-file position written out, 0 free
    uint8_t state;       // bit 7 in memory, bits 0-6 lock count
    uint8_t use_count;
    uint8_t arena;
    uint32_t number;     // stands for the handle in block headers and the page file
    struct ca_memory_handle *next_free;
} ca_memory_handle;

typedef struct cav_handle_block {
    struct cav_handle_block *next;
    ca_memory_handle handles[1];
} cav_handle_block;

// A block header: owner handle number (or the next free block's offset + 1), signed size.
typedef struct cav_block {
    uint32_t word;
    int32_t size;
} cav_block;

typedef struct cav_arena {
    cav_block *free_head;
    unsigned char *base;
    unsigned char *end;
    int32_t free_count;
    int32_t free_high;
} cav_arena;

typedef struct cav_attributes {
    uint32_t mask;
    uint16_t handles_per_block;
    uint16_t pool_buffers;
    uint32_t limit;
    uint32_t paging;
    uint32_t scramble;
    const char *tmpdir;
    uint32_t arena_size;
    uint8_t arena_count;
    uint8_t purge_percentage;
    ca_page_pool *pool;
    uint32_t client;
    cav_limit_fn callback;
    uint32_t callback_data;
} cav_attributes;

typedef struct ca_virtual_memory {
    uint32_t magic;
    ca_context *context;
    uint32_t paging;
    uint32_t free_region_position, free_region_size;
    uint32_t file_end;
    uint32_t file_limit;
    ca_file_view *view;
    char *tmpdir;
    uint32_t arena_size;
    ca_page_pool *pool;
    uint32_t pool_owned;
    uint32_t client;
    uint32_t scramble;
    int32_t free_blocks, free_blocks_high;
    cav_handle_block *first_block, *newest_block;
    ca_memory_handle *free_handles;
    uint8_t purge_percentage;
    int16_t handles_per_block;
    cav_limit_fn callback;
    uint32_t callback_data;
    int16_t arena_count;
    int16_t current_arena;
    // Handle blocks by number, so that a header's handle number finds its handle.
    cav_handle_block **block_table;
    uint32_t block_count;
    // The number of the first handle a purge could write out: none before it is in use, in
    // memory and unlocked. A purge starts its walk there, so that handles written out long
    // ago do not make every purge longer.
    uint32_t purge_from;
    cav_arena arenas[1];
} ca_virtual_memory;

ca_virtual_memory *cavcreate(ca_context *context, const cav_attributes *attributes);
uint32_t cavdestroy(ca_virtual_memory *vm);
uint32_t cavset(ca_virtual_memory *vm, const cav_attributes *attributes);
uint32_t cavget(ca_virtual_memory *vm, cav_attributes *attributes);
ca_memory_handle *cavalloc(ca_virtual_memory *vm, uint32_t size);
ca_memory_handle *cavrealloc(ca_virtual_memory *vm, ca_memory_handle *handle, uint32_t size);
uint32_t cavfree(ca_virtual_memory *vm, ca_memory_handle *handle);
void *cavderef(ca_virtual_memory *vm, ca_memory_handle *handle);
void *cavlock(ca_virtual_memory *vm, ca_memory_handle *handle);
uint32_t cavunlock(ca_virtual_memory *vm, ca_memory_handle *handle);
uint32_t cavhpurge(ca_virtual_memory *vm, ca_memory_handle *handle);
ca_memory_handle *cavhdup(ca_virtual_memory *vm, ca_memory_handle *handle);
ca_memory_handle *cavmdup(ca_virtual_memory *vm, const void *memory, uint32_t size);
ca_memory_handle *cavsdup(ca_virtual_memory *vm, const char *string);
int cavscmp(ca_virtual_memory *vm, ca_memory_handle *first, ca_memory_handle *second);
ca_memory_handle *cavscat(ca_virtual_memory *vm, ca_memory_handle *first, ca_memory_handle *second);
int cavmcmp(ca_virtual_memory *vm, ca_memory_handle *first, ca_memory_handle *second, uint32_t length);

#ifdef __cplusplus
}
#endif
