// Singly linked lists of cells holding node ids or pointers, and the cell stores they are
// built from. Cells are never freed one by one: they go with the heap they came from.
#include "base_internal.h"
#include "internal_errors.h"

namespace {

constexpr int refill_cells = 25;

lis_cell *take_cell(psi_engine_context *ectx, lis_cell_store *store)
{
    if (!store->free) {
        kg_heap *heap = hep_heap_by_index(ectx, store->selector, store->heap);
        auto *block = static_cast<lis_cell *>(
            kghalf(ectx->kctx, heap, refill_cells * sizeof(lis_cell), 1, nullptr, "LISIMA: Add cells"));
        for (int i = 0; i + 1 < refill_cells; ++i)
            block[i].next = &block[i + 1];
        store->free = block;
    }
    lis_cell *cell = store->free;
    store->free = cell->next;
    return cell;
}

} // namespace

extern "C" {

void lis_init_free_cells(psi_engine_context *, lis_cell_store *store, uint8_t selector)
{
    for (int i = 0; i < 50; ++i)
        store->cells[i].next = i + 1 < 50 ? &store->cells[i + 1] : nullptr;
    store->free = &store->cells[0];
    store->selector = selector;
}

lis_cell *lis_new_value_cell(psi_engine_context *ectx, lis_cell_store *store, uint32_t value, lis_cell *list)
{
    lis_cell *cell = take_cell(ectx, store);
    cell->value = value;
    cell->next = list;
    return cell;
}

lis_cell *lis_new_ptr_cell(psi_engine_context *ectx, lis_cell_store *store, void *value, lis_cell *list)
{
    lis_cell *cell = take_cell(ectx, store);
    cell->value = reinterpret_cast<uintptr_t>(value);
    cell->next = list;
    return cell;
}

lis_cell *lis_add_unique(psi_engine_context *ectx, lis_cell_store *store, uint32_t value, lis_cell *list)
{
    for (const lis_cell *c = list; c; c = c->next)
        if (c->value == value)
            return list;
    return lis_new_value_cell(ectx, store, value, list);
}

lis_cell *lis_concat(psi_engine_context *, lis_cell *a, lis_cell *b)
{
    if (!a)
        return b;
    lis_cell *end = a;
    while (end->next)
        end = end->next;
    end->next = b;
    return a;
}

uintptr_t lisfst(psi_engine_context *ectx, const lis_cell *cell)
{
    if (!cell)
        pppjmp(ectx, INTERNAL_LIST_NO_CELL, 0, 0);
    return cell ? cell->value : 0;
}

lis_cell *lislst(psi_engine_context *ectx, const lis_cell *cell)
{
    if (!cell)
        pppjmp(ectx, INTERNAL_LIST_NO_TAIL, 0, 0);
    return cell ? cell->next : nullptr;
}

uintptr_t lis_first_value(psi_engine_context *ectx, const lis_cell *list)
{
    return lisfst(ectx, list);
}

int32_t lis_count(psi_engine_context *, const lis_cell *list)
{
    int32_t n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

} // extern "C"
