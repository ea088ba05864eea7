// Singly linked lists of 32-bit elements (node ids or pointers) with a cell pool: 50 inline
// cells, refilled 25 at a time from one block of the pool's heap. Cells are never freed
// one by one; they go with their owner's heap.
#include "engine_internal.h"

void lisini(runtime_session *, lis_pool *pool)
{
    for (int i = 0; i < 50; ++i)
        pool->cells[i].next = i + 1 < 50 ? &pool->cells[i + 1] : nullptr;
    pool->free = &pool->cells[0];
}

lis_cell *lisins(runtime_session *s, lis_pool *pool, uintptr_t element, lis_cell *list)
{
    if (!pool->free) {
        auto *block = static_cast<lis_cell *>(hepgro(s, pool->heap, 25 * sizeof(lis_cell)));
        for (int i = 0; i < 25; ++i)
            block[i].next = i + 1 < 25 ? &block[i + 1] : nullptr;
        pool->free = block;
    }
    lis_cell *cell = pool->free;
    pool->free = cell->next;
    cell->element = element;
    cell->next = list;
    return cell;
}

lis_cell *lissin(runtime_session *s, lis_pool *pool, uintptr_t element, lis_cell *list)
{
    for (lis_cell *c = list; c; c = c->next)
        if (c->element == element)
            return list;
    return lisins(s, pool, element, list);
}

lis_cell *lisapp(runtime_session *, lis_cell *a, lis_cell *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    lis_cell *c = a;
    while (c->next)
        c = c->next;
    c->next = b;
    return a;
}

int32_t lisnum(runtime_session *, const lis_cell *list)
{
    int32_t n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

lis_cell *liscpy(runtime_session *s, lis_pool *pool, const lis_cell *list)
{
    lis_cell *copy = nullptr;
    for (; list; list = list->next)
        copy = lisins(s, pool, list->element, copy);
    return copy;
}

uintptr_t lisfst(runtime_session *s, const lis_cell *list)
{
    if (!list)
        pppjmp(s, 1002);
    return list->element;
}

lis_cell *lislst(runtime_session *s, const lis_cell *list)
{
    if (!list)
        pppjmp(s, 1003);
    return list->next;
}

lis_cell *liscap(runtime_session *s, lis_cell *const *list)
{
    if (!list)
        pppjmp(s, 1002);
    return *list;
}
