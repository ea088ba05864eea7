// Contexts and cf items: a context is a unit of work whose resource use the runtime accounts
// apart; cf items are 14 values per process and per context that events record and
// collections select by. Context ids run from 1 to 4096 over 64 blocks of 64 records.
#include <cstring>
#include <new>

#include "runtime_internal.h"

namespace vur {

ContextRecord *context_record(Runtime *rt, int32_t id)
{
    if (id < 1 || id > 4096)
        return nullptr;
    ContextBlock *block = rt->blocks[(id - 1) / 64];
    const int slot = (id - 1) % 64;
    if (!block || !(block->used & (uint64_t(1) << slot)))
        return nullptr;
    return &block->records[slot];
}

namespace {

int32_t create_context(Runtime *rt, int32_t *id)
{
    for (int b = 0; b < 64; ++b) {
        if (!rt->blocks[b]) {
            rt->blocks[b] = new (std::nothrow) ContextBlock;
            if (!rt->blocks[b])
                return 15;
        }
        ContextBlock *block = rt->blocks[b];
        if (block->used == ~uint64_t(0))
            continue;
        int slot = 0;
        while (block->used & (uint64_t(1) << slot))
            ++slot;
        block->used |= uint64_t(1) << slot;
        *id = b * 64 + slot + 1;
        return 0;
    }
    return 48;
}

int32_t ready(Runtime **rt)
{
    *rt = runtime();
    if (!*rt)
        return 58;
    return disabled() ? 6 : 0;
}

int32_t *values_of(Runtime *rt, int32_t context, int32_t *code)
{
    if (context < 0) {
        *code = 47;
        return nullptr;
    }
    if (context == 0)
        return rt->cf;
    ContextRecord *r = context_record(rt, context);
    if (!r) {
        *code = 47;
        return nullptr;
    }
    return r->cf;
}

} // namespace

} // namespace vur

using namespace vur;

extern "C" {

int32_t vur_context(int32_t, int32_t *context)
{
    Runtime *rt;
    if (const int32_t rc = ready(&rt))
        return rc;
    if (!context)
        return 48;
    if (*context < 0)
        return 47;
    if (*context != 0 && *context == rt->current_context)
        return 0;
    if (*context == 0) {
        if (const int32_t rc = create_context(rt, context))
            return rc;
    } else if (!context_record(rt, *context)) {
        return 47;
    }
    const int32_t previous = rt->current_context;
    uint32_t old_base[7];
    std::memcpy(old_base, rt->resource_base, sizeof old_base);
    uint32_t snapshot[7];
    resource_snapshot(snapshot);
    for (int k : {0, 1, 2, 4, 5})
        rt->resource_base[k] = snapshot[k];
    rt->current_context = *context;
    if (previous != 0)
        if (ContextRecord *p = context_record(rt, previous))
            for (int k : {0, 1, 2, 4, 5})
                p->accumulated[k] += rt->resource_base[k] - old_base[k];
    return 0;
}

int32_t vur_delete_context(int32_t, int32_t *context)
{
    Runtime *rt;
    if (const int32_t rc = ready(&rt))
        return rc;
    if (!context)
        return 47;
    ContextRecord *r = context_record(rt, *context);
    if (!r)
        return 47;
    if (rt->current_context == *context)
        rt->current_context = 0;
    rt->blocks[(*context - 1) / 64]->used &= ~(uint64_t(1) << ((*context - 1) % 64));
    for (int k : {0, 1, 2, 4, 5})
        r->accumulated[k] = 0;
    return 0;
}

int32_t vur_get_cf_items(int32_t, int32_t *values, int32_t context, int32_t **array)
{
    Runtime *rt;
    if (const int32_t rc = ready(&rt))
        return rc;
    int32_t code = 0;
    int32_t *cf = values_of(rt, context, &code);
    if (!cf)
        return code;
    if (values)
        std::memcpy(values, cf, 14 * sizeof(int32_t));
    if (array)
        *array = cf;
    return 0;
}

int32_t vur_set_cf_items(int32_t, const int32_t *values, int32_t context)
{
    Runtime *rt;
    if (const int32_t rc = ready(&rt))
        return rc;
    int32_t code = 0;
    int32_t *cf = values_of(rt, context, &code);
    if (!cf)
        return code;
    if (values)
        std::memcpy(cf, values, 14 * sizeof(int32_t));
    return 0;
}

int32_t vur_cf_value(int32_t, int32_t cf_number, int32_t value, int32_t context, int32_t **address)
{
    Runtime *rt;
    if (const int32_t rc = ready(&rt))
        return rc;
    // Items are numbered from 1; number 0 names no item and is refused like 15.
    if (cf_number < 1 || cf_number > 14)
        return 57;
    int32_t code = 0;
    int32_t *cf = values_of(rt, context, &code);
    if (!cf)
        return code;
    cf[cf_number - 1] = value;
    if (address)
        *address = &cf[cf_number - 1];
    return 0;
}
}
