// Growable arrays: fixed-size elements in one block of the run's common-area memory, grown
// seven elements beyond what is asked so that appending one at a time reallocates rarely.
#include "growable_array.h"

#include <cstring>

#include "ca_context.h"
#include "run_context.h"

namespace {

// The capacity is a signed 16-bit count: a request beyond it cannot be met, and growth near
// it stops at it rather than wrapping to a negative capacity.
constexpr int32_t kMaxCapacity = INT16_MAX;

}  // namespace

uint32_t rtarr_init(run_context *rc, rtarr_array *array, uint32_t element_size)
{
    array->element_size = element_size;
    array->count = 0;
    array->data = static_cast<uint8_t *>(rc->ca->allocate(rc->ca, element_size ? element_size : 1));
    array->capacity = array->data ? 1 : 0;
    return array->data ? 0 : CAXNM_ERR_ALLOC;
}

void rtarr_free(run_context *rc, rtarr_array *array)
{
    if (array->data)
        rc->ca->free(rc->ca, array->data);
    array->data = nullptr;
    array->capacity = 0;
    array->count = 0;
}

uint32_t rtarr_reserve(run_context *rc, rtarr_array *array, int32_t n)
{
    if (n <= array->capacity)
        return 0;
    if (n > kMaxCapacity)
        return CAXNM_ERR_ALLOC;
    // Seven to spare, as far as the 16-bit capacity reaches.
    const int32_t capacity = n + 7 < kMaxCapacity ? n + 7 : kMaxCapacity;
    const size_t bytes = static_cast<size_t>(capacity) * array->element_size;
    void *grown = array->data ? rc->ca->reallocate(rc->ca, array->data, bytes ? bytes : 1)
                              : rc->ca->allocate(rc->ca, bytes ? bytes : 1);
    if (!grown)
        return CAXNM_ERR_ALLOC;
    array->data = static_cast<uint8_t *>(grown);
    array->capacity = static_cast<int16_t>(capacity);
    return 0;
}

uint32_t rtarr_insert(run_context *rc, rtarr_array *array, int32_t index, const void *element)
{
    if (index == -1)
        index = array->count;
    if (index < 0 || index > array->count) {
        errfr_frame *frame = errfr_create(rc);
        errfr_set_code(rc, frame, RTARR_INDEX_BEYOND_END);
        const uint32_t raised = errfr_raise(rc, frame);
        errfr_destroy(rc, frame);
        return raised ? raised : static_cast<uint32_t>(RTARR_INDEX_BEYOND_END);
    }
    // Room for the grown count, not just for the index: an insertion near the front of a full
    // array needs the extra element as much as an append does.
    if (uint32_t e = rtarr_reserve(rc, array, array->count + 1))
        return e;
    const size_t size = array->element_size;
    if (index < array->count)
        std::memmove(array->data + (static_cast<size_t>(index) + 1) * size, array->data + static_cast<size_t>(index) * size,
                     static_cast<size_t>(array->count - index) * size);
    std::memcpy(array->data + static_cast<size_t>(index) * size, element, size);
    array->count++;
    return 0;
}
