// Growable byte buffers of the engine (the unit text and output buffers of the wrapper):
// a start, a cursor, a capacity and the highest offset ever reserved. Growing keeps the
// contents and moves the cursor with the start.
#include "base_internal.h"
#include "internal_errors.h"

#include <cstring>

namespace {

constexpr uint32_t initial_size = 512;
constexpr uint32_t least_growth = 1024;

uint32_t offset(const bam_buffer *b)
{
    return static_cast<uint32_t>(b->cursor - b->start);
}

void reserve(bam_buffer *b, uint32_t n)
{
    if (offset(b) + n > b->filled)
        b->filled = offset(b) + n;
}

} // namespace

extern "C" {

void bamini(psi_engine_context *ectx, uint8_t heap_index, bam_buffer *buffer)
{
    std::memset(buffer, 0, sizeof *buffer);
    buffer->heap_index = heap_index;
    kg_heap *heap = hep_heap_by_index(ectx, heap_index, nullptr);
    buffer->start = static_cast<unsigned char *>(kghalf(ectx->kctx, heap, initial_size, 1, nullptr, "BAMIMA: bamini"));
    buffer->cursor = buffer->start;
    buffer->capacity = initial_size;
}

void bam_init_buffer(psi_engine_context *ectx, uint8_t heap_index, bam_buffer *buffer, uint32_t page_size)
{
    std::memset(buffer, 0, sizeof *buffer);
    buffer->heap_index = heap_index;
    const uint32_t size = page_size ? page_size : initial_size;
    kg_heap *heap = hep_heap_by_index(ectx, heap_index, nullptr);
    buffer->start = static_cast<unsigned char *>(kghalf(ectx->kctx, heap, size, 1, nullptr, "BAMIMA: bamini"));
    buffer->cursor = buffer->start;
    buffer->capacity = size;
}

void bam_realloc_buffer(psi_engine_context *ectx, bam_buffer *buffer, uint8_t heap_index)
{
    // The filled length is kept (at least one byte, so that the buffer keeps a start).
    const uint32_t keep = buffer->filled ? buffer->filled : 1;
    if (keep >= buffer->capacity)
        return;
    const uint32_t at = offset(buffer) < keep ? offset(buffer) : keep;
    kg_heap *from = hep_heap_by_index(ectx, buffer->heap_index, nullptr);
    kg_heap *to = hep_heap_by_index(ectx, heap_index, nullptr);
    auto *trimmed = static_cast<unsigned char *>(kghalf(ectx->kctx, to, keep, 1, nullptr, "BAMIMA: bamrlc"));
    std::memcpy(trimmed, buffer->start, buffer->filled);
    kghfrf(ectx->kctx, from, buffer->start, "BAMIMA: bamrlc");
    buffer->start = trimmed;
    buffer->cursor = trimmed + at;
    buffer->capacity = keep;
    buffer->heap_index = heap_index;
}

void bamrlc(psi_engine_context *ectx, bam_buffer *buffer, uint32_t n)
{
    const uint32_t at = offset(buffer);
    // A size past 31 bits is asked for as 0x7fffffff, which no chunk can be and the heap
    // refuses; near 32 bits the heap's own rounding would wrap round.
    const uint64_t wanted = uint64_t{buffer->capacity} + (n < least_growth ? least_growth : n);
    const uint32_t grown = wanted > 0x7fffffffu ? 0x7fffffffu : static_cast<uint32_t>(wanted);
    kg_heap *heap = hep_heap_by_index(ectx, buffer->heap_index, nullptr);
    auto *moved = static_cast<unsigned char *>(kghalf(ectx->kctx, heap, grown, 1, nullptr, "BAMIMA: bamrlc"));
    std::memcpy(moved, buffer->start, buffer->filled);
    kghfrf(ectx->kctx, heap, buffer->start, "BAMIMA: bamrlc");
    buffer->start = moved;
    buffer->cursor = moved + at;
    buffer->capacity = grown;
}

void bamchk(psi_engine_context *ectx, bam_buffer *buffer, uint32_t n)
{
    if (n > buffer->capacity - offset(buffer))
        bamrlc(ectx, buffer, n - (buffer->capacity - offset(buffer)));
    reserve(buffer, n);
}

void bamsub(psi_engine_context *ectx, bam_buffer *buffer, uint8_t value, int)
{
    bamchk(ectx, buffer, 1);
    *buffer->cursor++ = value;
}

} // extern "C"

extern "C" bam_buffer *bamnew(psi_engine_context *ectx, uint32_t entries)
{
    ph2_require_ptr(ectx, ectx->call_heap);
    auto *buffer = static_cast<bam_buffer *>(kghalf(ectx->kctx, ectx->call_heap, sizeof(bam_buffer), 1, nullptr, "BAMIMA: bamnew"));
    buffer->heap_index = LIS_CALL_HEAP;
    const uint64_t bytes = uint64_t{entries ? entries : 1} * initial_size;
    if (bytes > 0x7fffffffu)
        pppjmp(ectx, INTERNAL_BUFFER_TOO_LARGE, 0, 0);
    buffer->capacity = static_cast<uint32_t>(bytes);
    buffer->start = static_cast<unsigned char *>(kghalf(ectx->kctx, ectx->call_heap, buffer->capacity, 1, nullptr, "BAMIMA: bamini"));
    buffer->cursor = buffer->start;
    return buffer;
}
