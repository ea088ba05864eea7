// Paged arrays of elements whose size is a power of two, 256 to a page: the unit parts of
// a library unit are kept in them while a unit is built and written.
#include "base_internal.h"

#include <cstring>

namespace {

constexpr uint32_t per_page = 256;

uint32_t element_size(const par_array *a)
{
    return 1u << (a->shift & 0xF);
}

} // namespace

extern "C" {

void parini(psi_engine_context *, par_array *array, uint8_t heap_index, int, uint32_t size)
{
    std::memset(array, 0, sizeof *array);
    array->heap_index = heap_index;
    uint8_t shift = 0;
    while ((1u << shift) < size && shift < 15)
        ++shift;
    array->shift = shift;
}

void parchk(psi_engine_context *ectx, par_array *array, uint32_t n)
{
    const uint64_t needed = uint64_t{array->next_free} + n;
    const uint64_t pages_needed = (needed + per_page - 1) / per_page;
    kg_heap *heap = nullptr;
    if (pages_needed > array->page_count) {
        heap = hep_heap_by_index(ectx, array->heap_index, nullptr);
        uint32_t grown = array->page_count ? array->page_count : 4;
        while (grown < pages_needed)
            grown *= 2;
        auto **table = static_cast<unsigned char **>(
            kghalf(ectx->kctx, heap, grown * sizeof(unsigned char *), 1, nullptr, "PARIMA: page table"));
        if (array->pages) {
            std::memcpy(table, array->pages, array->page_count * sizeof(unsigned char *));
            kghfrf(ectx->kctx, heap, array->pages, "PARIMA: page table");
        }
        array->pages = table;
        array->page_count = grown;
    }
    // Pages below the one holding the next free element are there already: every earlier call
    // made all pages up to what it was asked for, and the pages made ahead of need follow them.
    uint32_t first = array->next_free / per_page;
    while (first < pages_needed && array->pages[first])
        ++first;
    // The missing pages come in blocks of up to 4 KB, with as many pages again ahead of need as
    // the array has, so that a growing array asks the heap once for several pages; pages are
    // never freed but with the heap. New elements are zero.
    const uint32_t page_bytes = per_page * element_size(array);
    const uint32_t most = page_bytes >= 4096 ? 1 : 4096 / page_bytes;
    while (first < pages_needed) {
        uint32_t pages = static_cast<uint32_t>(pages_needed) - first;
        const uint32_t ahead = first < most ? first : most;
        if (pages < ahead)
            pages = ahead;
        if (pages > most)
            pages = most;
        if (first + pages > array->page_count)
            pages = array->page_count - first;
        if (!heap)
            heap = hep_heap_by_index(ectx, array->heap_index, nullptr);
        auto *block =
            static_cast<unsigned char *>(kghalf(ectx->kctx, heap, pages * page_bytes, 1, nullptr, "PARIMA: page"));
        for (uint32_t p = 0; p < pages; ++p, ++first)
            if (!array->pages[first])
                array->pages[first] = block + p * page_bytes;
    }
    if (needed > array->count)
        array->count = static_cast<uint32_t>(needed);
}

void *bam_get_ptr(psi_engine_context *, const par_array *array, uint32_t n)
{
    if (n >= array->count)
        return nullptr;
    return array->pages[n / per_page] + (n % per_page) * element_size(array);
}

} // extern "C"
