// Value arrays: per-record states kept in chunks of fixed-size elements, grown on demand.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine.h"

namespace {

int32_t routine_frame(run_context *rc, const char *routine, int32_t step)
{
    // The context's current error frame is reused when there is one; a temporary one is destroyed
    // once its code is taken.
    errfr_frame *frame = rc->error_frame ? rc->error_frame : errfr_create(rc);
    const uint32_t code = errfr_routine_frame(rc, frame, nullptr, routine, ERRFR_KIND_NONE, step);
    if (frame != rc->error_frame)
        errfr_destroy(rc, frame);
    return static_cast<int32_t>(code);
}

// Does no bounds check: index must lie below the elements already allocated. With 1000 four-byte
// elements per chunk, index 2345 is in chunk 2 at byte 1380.
uint8_t *element(ruva_array *a, uint32_t index)
{
    return a->chunks[index / a->chunk].get() + static_cast<size_t>(index % a->chunk) * a->element_size;
}

}  // namespace

ruva_array *ruvacreate(run_context *rc, const ruva_request *q)
{
    auto *a = new (std::nothrow) ruva_array{};
    if (!a)
        return nullptr;
    a->element_size = q->mask & RUVA_ELEMENT_SIZE ? q->element_size : 4;
    const uint32_t initial = q->mask & RUVA_INITIAL ? q->initial : 100;
    a->chunk = q->mask & RUVA_CHUNK ? q->chunk : 1000;
    a->grow = q->mask & RUVA_GROW ? q->grow : 100;
    // A zero chunk would make the index arithmetic divide by zero.
    if (a->chunk < initial || a->chunk == 0) {
        routine_frame(rc, "ruvacreate", 2);
        delete a;
        return nullptr;
    }
    if (q->mask & RUVA_FILL) {
        if (!(q->mask & RUVA_FILL_SIZE) || !q->fill) {
            routine_frame(rc, "ruvacreate", 3);
            delete a;
            return nullptr;
        }
        const auto *f = static_cast<const uint8_t *>(q->fill);
        a->fill.assign(f, f + q->fill_size);
    } else {
        // Only the first four bytes of an element get this default; any beyond them stay zero from
        // the chunk's allocation.
        a->fill.assign(4, 0xFF);
    }
    if (ruvagrow(a, initial)) {
        delete a;
        return nullptr;
    }
    return a;
}

void ruvadestroy(ruva_array *a) { delete a; }

int32_t ruvagrow(ruva_array *a, uint32_t m)
{
    if (a->count >= m)
        return 0;
    // With count 100 and grow 100, m = 101 gives 200 and m = 350 gives 350.
    const uint32_t target = a->count + std::max(m - a->count, a->grow);
    while (a->count < target) {
        // Existing chunks never move, so element addresses survive growth.
        if (a->count / a->chunk >= a->chunks.size()) {
            uint8_t *chunk = new (std::nothrow) uint8_t[static_cast<size_t>(a->chunk) * a->element_size]();
            if (!chunk)
                return static_cast<int32_t>(CAXNM_ERR_ALLOC);
            a->chunks.emplace_back(chunk);
        }
        uint8_t *e = element(a, a->count);
        // A pattern shorter than the element is not repeated.
        std::memcpy(e, a->fill.data(), std::min<size_t>(a->fill.size(), a->element_size));
        ++a->count;
    }
    return 0;
}

void ruvaget(ruva_array *a, uint32_t index, uint8_t *present, uint32_t *size, void *out)
{
    *present = index < a->count ? 1 : 0;
    *size = *present ? a->element_size : 0;
    // For an absent index, out is left untouched.
    if (*present)
        std::memcpy(out, element(a, index), a->element_size);
}

int32_t ruvaset(ruva_array *a, uint32_t index, uint32_t size, const void *bytes)
{
    // Here index + 1 would wrap to 0 and ruvagrow would add nothing.
    if (index == UINT32_MAX)
        return -1;
    if (int32_t e = ruvagrow(a, index + 1))
        return e;
    // Longer values are cut; shorter ones leave the element's remaining bytes as they were.
    std::memcpy(element(a, index), bytes, std::min(size, a->element_size));
    return 0;
}
