// The memory manager (one global heap, and a sub-heap per process whose blocks are freed with
// it) and the context manager (one context block per process). Failures never stop the
// program: operations return null or a code and leave it in their record's status triple.
//
// Group allocations place each part at an offset aligned for any type, so that records of
// any kind may share one block.
#include <cstdlib>
#include <cstring>
#include <new>

#include "jorvane_internal.h"

namespace {

constexpr uint32_t TOO_BIG = 0x7FFFFFD1;
constexpr size_t ALIGN = alignof(std::max_align_t);

const void *const memory_entries[12] = {
    reinterpret_cast<const void *>(&snnslmall), reinterpret_cast<const void *>(&snnslmfre),
    reinterpret_cast<const void *>(&snnslmggs), reinterpret_cast<const void *>(&snnslmfrg),
    reinterpret_cast<const void *>(&snnslmgga), reinterpret_cast<const void *>(&snnslmgsa),
    reinterpret_cast<const void *>(&snnslmfra), reinterpret_cast<const void *>(&snnslmgbe),
    reinterpret_cast<const void *>(&snnslmgse), reinterpret_cast<const void *>(&snnslmrea),
    reinterpret_cast<const void *>(&snnlsmiin), reinterpret_cast<const void *>(&snnslmfri),
};
const void *const context_entries[7] = {
    reinterpret_cast<const void *>(&snnlcmall), reinterpret_cast<const void *>(&snnlcmlod),
    reinterpret_cast<const void *>(&snnlcmsav), reinterpret_cast<const void *>(&snnlcmfre),
    reinterpret_cast<const void *>(&snnlcmgse), reinterpret_cast<const void *>(&snnlcmiin),
    reinterpret_cast<const void *>(&snnlcmfri),
};

void set_status(snnl_status &status, uint32_t code) { status = {code, 0, 0}; }

bool is_sub_heap(const snnl_heap *heap) { return heap->global != heap; }

size_t aligned(size_t n) { return (n + ALIGN - 1) / ALIGN * ALIGN; }

// One group of `count` parts in one block of `heap`; 0 or 1.
int32_t group(snnl_heap *heap, uint32_t count, void **out, const uint32_t *sizes, int32_t mode) {
    while (count > 0) {
        size_t total = 0;
        for (uint32_t i = 0; i < count; ++i) total += aligned(sizes[i]);
        void *block = total < TOO_BIG ? snnslmall(heap, static_cast<uint32_t>(total)) : nullptr;
        if (block) {
            size_t at = 0;
            for (uint32_t i = 0; i < count; ++i) {
                out[i] = static_cast<char *>(block) + at;
                at += aligned(sizes[i]);
            }
            set_status(heap->status, 0);
            return 0;
        }
        if (mode == 1) break;
        out[--count] = nullptr;
    }
    set_status(heap->status, 1);
    return 1;
}

}  // namespace

const snnl_function_table snnlsmfun{nullptr, 12, memory_entries};
const snnl_function_table snnlcmfun{nullptr, 7, context_entries};

snnl_heap *snnl_heap_of(const snnl_manager_vector *vector) {
    auto *table = static_cast<snnl_function_table *>(vector->slot[0]);
    return table ? static_cast<snnl_heap *>(table->owner) : nullptr;
}

snnl_context_manager *snnl_context_manager_of(const snnl_manager_vector *vector) {
    auto *table = static_cast<snnl_function_table *>(vector->slot[1]);
    return table ? static_cast<snnl_context_manager *>(table->owner) : nullptr;
}

snnl_heap *snnl_global_heap(snnl_heap *heap) { return heap->global; }

void *snnslmall(snnl_heap *heap, uint32_t size) {
    if (size >= TOO_BIG) {
        set_status(heap->status, 1);
        return nullptr;
    }
    if (!is_sub_heap(heap)) {
        void *block = std::malloc(size ? size : 1);
        set_status(heap->status, block ? 0 : 1);
        return block;
    }
    auto *header = static_cast<snnl_block_header *>(std::malloc(sizeof(snnl_block_header) + size));
    if (!header) {
        set_status(heap->status, 1);
        return nullptr;
    }
    header->next = heap->head;
    header->back = &heap->head;
    if (heap->head) heap->head->back = &header->next;
    heap->head = header;
    set_status(heap->status, 0);
    return header + 1;
}

int32_t snnslmfre(snnl_heap *heap, void *block) {
    set_status(heap->status, 0);
    if (!block) return 0;
    if (!is_sub_heap(heap)) {
        std::free(block);
        return 0;
    }
    auto *header = static_cast<snnl_block_header *>(block) - 1;
    *header->back = header->next;
    if (header->next) header->next->back = header->back;
    std::free(header);
    return 0;
}

int32_t snnslmfra(snnl_heap *heap, void *block) { return snnslmfre(heap, block); }

void *snnslmggs(snnl_heap *heap, uint32_t size) {
    void *block = snnslmall(heap->global, size);
    heap->status = heap->global->status;
    return block;
}

int32_t snnslmfrg(snnl_heap *heap, void *block) { return snnslmfre(heap->global, block); }

int32_t snnslmgsa(snnl_heap *heap, uint32_t count, void **out, const uint32_t *sizes, int32_t mode) {
    return group(heap, count, out, sizes, mode);
}

int32_t snnslmgga(snnl_heap *heap, uint32_t count, void **out, const uint32_t *sizes, int32_t mode) {
    int32_t r = group(heap->global, count, out, sizes, mode);
    heap->status = heap->global->status;
    return r;
}

uint32_t snnslmgbe(snnl_heap *heap, void **out, uint32_t size, uint32_t smaller) {
    if ((*out = snnslmall(heap, size))) return size;
    if ((*out = snnslmall(heap, smaller))) return smaller;
    return 0;
}

uint32_t snnslmgse(snnl_heap *heap, snnl_status *out) {
    *out = heap->status;
    return heap->status.code;
}

void *snnslmrea(snnl_heap *heap, void *block, uint32_t, uint32_t size) {
    if (!block || size == 0) {
        set_status(heap->status, 5);
        return nullptr;
    }
    if (size >= TOO_BIG) {
        set_status(heap->status, 1);
        return nullptr;
    }
    if (!is_sub_heap(heap)) {
        void *moved = std::realloc(block, size);
        set_status(heap->status, moved ? 0 : 1);
        return moved;
    }
    auto *header = static_cast<snnl_block_header *>(block) - 1;
    auto *moved = static_cast<snnl_block_header *>(std::realloc(header, sizeof(snnl_block_header) + size));
    if (!moved) {
        set_status(heap->status, 1);
        return nullptr;
    }
    // The block keeps its place in the list: the words that pointed to it follow the move.
    *moved->back = moved;
    if (moved->next) moved->next->back = &moved->next;
    set_status(heap->status, 0);
    return moved + 1;
}

int32_t snnlsmiin(snnl_heap *global, snnl_heap **out, snnl_manager_vector *vector_copy) {
    auto *sub = new (std::nothrow) snnl_heap;
    if (!sub) {
        set_status(global->status, 1);
        *out = nullptr;
        return 1;
    }
    sub->global = global;
    sub->vector = vector_copy;
    sub->table = {sub, 12, memory_entries};
    vector_copy->slot[0] = &sub->table;
    *out = sub;
    return 0;
}

int32_t snnslmfri(snnl_heap *, snnl_heap **sub_heap) {
    if (!sub_heap || !*sub_heap) return 0;
    snnl_heap *sub = *sub_heap;
    while (sub->head) snnslmfre(sub, sub->head + 1);
    delete sub;
    *sub_heap = nullptr;
    return 0;
}

int32_t snnlsmini(snnl_manager_vector *vector, uintptr_t) {
    auto *global = new (std::nothrow) snnl_heap;
    if (!global) return 1;
    global->global = global;
    global->vector = vector;
    global->table = {global, 12, memory_entries};
    vector->slot[0] = &global->table;
    return 0;
}

// ---- context manager ----

void *snnlcmall(snnl_context_manager *manager, uint32_t size) {
    set_status(manager->status, 0);
    snnl_process *owner = snnl_process_of(manager->vector);
    if (!owner) return nullptr;
    void **word = snnlpmgci(owner);
    if (*word) return *word;
    snnl_heap *heap = snnl_heap_of(manager->vector);
    void *block = snnslmall(heap, size);
    if (!block) {
        manager->status = heap->status;
        manager->global->last = heap->status;
        return nullptr;
    }
    std::memset(block, 0, size);
    *word = block;
    return block;
}

int32_t snnlcmlod(snnl_context_manager *) { return 0; }
int32_t snnlcmsav(snnl_context_manager *) { return 0; }

int32_t snnlcmfre(snnl_context_manager *manager, void *block) {
    set_status(manager->status, 0);
    snnl_process *owner = snnl_process_of(manager->vector);
    void **word = snnlpmgci(owner);
    if (block && block != *word) {
        set_status(manager->status, 5);
        return 5;
    }
    *word = nullptr;
    if (block) snnslmfre(snnl_heap_of(manager->vector), block);
    return 0;
}

uint32_t snnlcmgse(snnl_context_manager *manager, snnl_status *out) {
    *out = (manager->flags & 1) ? manager->last : manager->status;
    return out->code;
}

int32_t snnlcmiin(snnl_context_manager *manager, snnl_context_manager **out, snnl_manager_vector *vector_copy) {
    auto *record = new (std::nothrow) snnl_context_manager;
    if (!record) {
        set_status(manager->status, 1);
        manager->global->last = manager->status;
        return 1;
    }
    record->global = manager->global;
    record->vector = vector_copy;
    record->table = {record, 7, context_entries};
    vector_copy->slot[1] = &record->table;
    *out = record;
    return 0;
}

int32_t snnlcmfri(snnl_context_manager *manager, void **block) {
    if (block && *block) snnslmfre(snnl_heap_of(manager->vector), *block);
    if (block) *block = nullptr;
    return 0;
}

int32_t snnlcmini(snnl_manager_vector *vector, uintptr_t) {
    auto *record = new (std::nothrow) snnl_context_manager;
    if (!record) return 1;
    record->global = record;
    record->flags = 1;
    record->vector = vector;
    record->table = {record, 7, context_entries};
    vector->slot[1] = &record->table;
    return 0;
}
