// Environment variables, the names of the global and user preference files, and the heap
// record: a table of memory operations over the process heap standing where the platform's
// COM task or shared allocator would be, which the report programs keep for OLE support.
#pragma once

#include "ca_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Describes a heap as a table of function pointers, so that code holding a record can allocate,
// measure, copy and check memory without naming the heap behind it. The function types have the
// same signatures as the functions declared at the end, so each of those fits a field. A record
// comes from init, goes with the context into every operation in between, and is given up through
// finish.
typedef struct ca_heap_record ca_heap_record;

typedef ca_heap_record *(*scah_init_fn)(ca_context *context, uint32_t flags);
// Takes the address of the caller's pointer, not the pointer itself, so the function is able to
// clear that variable once the record is gone.
typedef void (*scah_finish_fn)(ca_context *context, ca_heap_record **record);
typedef void *(*scah_alloc_fn)(ca_context *context, ca_heap_record *record, size_t size);
typedef void *(*scah_realloc_fn)(ca_context *context, ca_heap_record *record, void *memory, size_t size);
typedef void (*scah_free_fn)(ca_context *context, ca_heap_record *record, void *memory);
typedef uint32_t (*scah_size_fn)(ca_context *context, ca_heap_record *record, void *memory, size_t *size);
typedef void (*scah_minimize_fn)(ca_context *context, ca_heap_record *record);
typedef uint32_t (*scah_copy_fn)(ca_context *context, ca_heap_record *record, void *destination,
                                 const void *source, size_t count);
typedef uint32_t (*scah_pointer_fn)(ca_context *context, ca_heap_record *record, void *memory,
                                    size_t offset, void **pointer);
// One type serves both can_write and can_read, so the compiler cannot tell when the two are
// swapped as a record is filled in.
typedef int (*scah_check_fn)(ca_context *context, ca_heap_record *record, const void *memory, size_t count);

// The private block: which memory the record stands for (1 task, 2 shared).
typedef struct ca_heap_private {
    uint32_t memory_context;
} ca_heap_private;

struct ca_heap_record {
    ca_context *context;
    ca_heap_private *private_block;
    scah_init_fn init;
    scah_finish_fn finish;
    scah_alloc_fn allocate;
    scah_realloc_fn reallocate;
    scah_free_fn free;
    scah_size_fn size;
    scah_minimize_fn minimize;
    scah_copy_fn copy;
    scah_pointer_fn pointer;
    scah_check_fn can_write;
    scah_check_fn can_read;
    // Held by value, so private_block can point here with no allocation of its own; a record
    // copied byte for byte would then still point into the first one.
    ca_heap_private private_area;
};

#define SCAH_ERR_NULL 0x90807601u
#define SCAH_ERR_UNAVAILABLE 0x90807602u
#define SCAH_ERR_NOMEM 0x90807604u
#define SCAH_ERR_REALLOC 0x90807605u
#define SCAH_ERR_CHECK 0x90807606u

// The string belongs to the caller: scaftmpdir releases it with the context's free, and takes null
// as having no value.
char *sca_gev(ca_context *context, const char *name);
int scapfn(char *buffer, size_t size, uint32_t selector);
void scapsi(void);

ca_heap_record *scahmi(ca_context *context, uint32_t flags);
void scahmf(ca_context *context, ca_heap_record **record);
void *scahmal(ca_context *context, ca_heap_record *record, size_t size);
void *scahmra(ca_context *context, ca_heap_record *record, void *memory, size_t size);
void scahmfr(ca_context *context, ca_heap_record *record, void *memory);
uint32_t scahmgs(ca_context *context, ca_heap_record *record, void *memory, size_t *size);
void scahmhm(ca_context *context, ca_heap_record *record);
uint32_t scahmcp(ca_context *context, ca_heap_record *record, void *destination, const void *source,
                 size_t count);
uint32_t scahmgp(ca_context *context, ca_heap_record *record, void *memory, size_t offset,
                 void **pointer);
int scahmow(ca_context *context, ca_heap_record *record, const void *memory, size_t count);
int scahmor(ca_context *context, ca_heap_record *record, const void *memory, size_t count);

#ifdef __cplusplus
}
#endif
