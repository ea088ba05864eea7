// Growable arrays of the report programs: a short list of fixed-size records that grows one
// element at a time (page objects, panel object sets, printer code tables, the engine's group
// trees). Memory comes from the run's common-area allocator.
//
// Entry points: rtarr_init, rtarr_free, rtarr_reserve, rtarr_insert.
#pragma once

#include <stdint.h>

struct run_context;

// Embedded in its owner. Elements are plain bytes, kept contiguously in index order.
struct rtarr_array {
    uint32_t element_size;
    int16_t capacity;
    int16_t count;
    uint8_t *data;
};

enum { RTARR_INDEX_BEYOND_END = 1844 };

// Room for one element: capacity 1, count 0. On failure the data pointer is null and the
// common area's allocation-failure code is returned; 0 otherwise.
uint32_t rtarr_init(run_context *rc, rtarr_array *array, uint32_t element_size);
// Frees the data; capacity, count and pointer become 0.
void rtarr_free(run_context *rc, rtarr_array *array);
// Room for at least n elements (n + 7 when it must grow). A failed growth keeps the old data
// and capacity and returns the allocation-failure code.
uint32_t rtarr_reserve(run_context *rc, rtarr_array *array, int32_t n);
// Inserts a copy of the element at the index (-1 appends), moving later elements up. An index
// above the count leaves the array unchanged: 1844 is pushed on the run's error stack and
// returned.
uint32_t rtarr_insert(run_context *rc, rtarr_array *array, int32_t index, const void *element);
