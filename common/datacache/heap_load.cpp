// Copies a long value stored in a data-cache file into memory reached through a heap record,
// in chunks read through the cache's page pool, so a large value never needs a second
// full-size buffer of our own.
#include "datacache/cadc.h"
#include "sosd/sca_env.h"

namespace {

constexpr uint32_t NOT_STORED = 0x102A0015u;
constexpr uint32_t VALUE_IS_NULL = 0x90803101u;
constexpr uint32_t BEYOND_VALUE = 0x90803102u;
constexpr uint32_t LARGEST_CHUNK = 32768;
constexpr uint32_t OWN_BUFFER = 1024;

uint32_t push(ca_context *context, uint32_t code)
{
    caxer0push(context, code);
    return code;
}

}  // namespace

uint32_t scadcdoleload(const cadc_value_descriptor *value, ca_heap_record *heap, void *destination,
                       uint32_t offset, uint32_t count)
{
    cadc_file *cache = value->cache;
    ca_context *context = cache->context;
    if (!value->column) {
        caxer0push(context, NOT_STORED);
        return caxercode(context);
    }
    if (value->indicator == -1)
        return push(context, VALUE_IS_NULL);
    if (uint64_t(offset) + count > value->value_length)
        return push(context, BEYOND_VALUE);
    if (count == 0)
        return 0;

    unsigned char own[OWN_BUFFER];
    unsigned char *buffer = own;
    void *transfer = nullptr;
    uint32_t chunk = count < LARGEST_CHUNK ? count : LARGEST_CHUNK;
    if (chunk > OWN_BUFFER) {
        transfer = heap->allocate(context, heap, chunk);
        if (transfer)
            buffer = static_cast<unsigned char *>(transfer);
        else
            chunk = OWN_BUFFER;
    }

    uint32_t position = value->value_position + offset;
    uint32_t remaining = count;
    uint32_t status = 0;
    for (;;) {
        cache->data_view->position = position;
        status = scafvmove(context, cache->pool, cache->data_view, buffer, chunk, 0);
        if (status)
            break;
        status = heap->copy(context, heap, destination, buffer, chunk);
        if (status || chunk == remaining)
            break;
        position += chunk;
        void *next = nullptr;
        status = heap->pointer(context, heap, destination, chunk, &next);
        if (status)
            break;
        destination = next;
        remaining -= chunk;
        if (remaining < chunk)
            chunk = remaining;
    }
    if (transfer)
        heap->free(context, heap, transfer);
    return status;
}
