// The collection registry "collect.dat": one 1084-byte record per registered collection
// (state 1 being filled, 3 active, 5 ended), found by name or id and walked by the traced
// processes looking for active collections.
#include <cstring>

#include "os_internal.h"
#include "registry_common.h"

using epc::collections;

namespace {

bool same_name(const uint8_t *record, const char *name)
{
    return epc::field_text(reinterpret_cast<const char *>(record + COL_NAME), 255) == name;
}

} // namespace

extern "C" {

epcstatus *epccol_create(void)
{
    return epc::registry_create(collections);
}

epcstatus *epccol_open(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 120);
    return epc::registry_open(context, collections);
}

epcstatus *epccol_close(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 120);
    return epc::registry_close(context, collections);
}

epcstatus *epccol_attach(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 120);
    return epc::registry_attach(context, collections);
}

epcstatus *epccol_next(epcregcxt *context, uint8_t **current)
{
    if (epcstatus *st = epc::registry_ready(context, collections, 122))
        return st;
    return epc::registry_next(context, EPC_COL_SIZE, current, 122);
}

epcstatus *epccol_next_used(epcregcxt *context, uint8_t **current)
{
    for (;;) {
        if (epcstatus *st = epccol_next(context, current))
            return st;
        if (epcrf_word(*current) != 0)
            return nullptr;
    }
}

epcstatus *epccol_next_active(epcregcxt *context, uint8_t **current)
{
    for (;;) {
        if (epcstatus *st = epccol_next(context, current))
            return st;
        if (epcrf_word(*current) == 3)
            return nullptr;
    }
}

epcstatus *epccol_find(epcregcxt *context, const char *name, uint32_t *id, const uint32_t *state, uint8_t **out)
{
    if (!context)
        return epcst_add(nullptr, 120);
    if (*id > 0 && epc::on_grid(*id, EPC_COL_SIZE)) {
        uint8_t *record = nullptr;
        if (epcstatus *st = epcrf_record(context, *id, EPC_COL_SIZE, &record))
            return epcst_add(st, 119);
        if (same_name(record, name)) {
            *out = record;
            return nullptr;
        }
    }
    uint8_t *record = nullptr;
    for (;;) {
        if (epcstatus *st = epccol_next_used(context, &record))
            return st;
        if (same_name(record, name) && (!state || epcrf_word(record) == *state)) {
            *id = epcrf_word(record + COL_ID);
            *out = record;
            return nullptr;
        }
    }
}

epcstatus *epccol_add(epcregcxt *context, uint8_t *record, uint32_t *id)
{
    if (!context)
        return epcst_add(nullptr, 120);
    *id = 0;
    if (epcstatus *st = epc::registry_ready(context, collections, 113))
        return st;
    uint32_t found_id = 0;
    uint32_t state;
    std::memcpy(&state, record + COL_STATE, 4);
    uint8_t *found = nullptr;
    char name[256];
    std::memcpy(name, record + COL_NAME, 255);
    name[255] = '\0';
    epcstatus *st = epccol_find(context, name, &found_id, &state, &found);
    if (!st)
        return epcst_add(nullptr, 116);
    if (epcst_first(st) != -1)
        return st;
    epcst_free(st);
    uint8_t *slot = nullptr;
    if (epcstatus *alloc = epcrf_alloc(context, EPC_COL_SIZE, &slot, 1))
        return epcst_add(alloc, 113);
    const uint32_t new_id = epcrf_word(slot + COL_ID);
    std::memcpy(record + COL_ID, &new_id, 4);
    std::memcpy(slot + 8, record + 8, EPC_COL_SIZE - 8);
    epcrf_set_word(slot, state);
    *id = new_id;
    return nullptr;
}

epcstatus *epccol_get(epcregcxt *context, uint32_t id, uint8_t **out)
{
    if (epcstatus *st = epc::registry_ready(context, collections, 124))
        return st;
    if (epcstatus *st = epcrf_record(context, id, EPC_COL_SIZE, out))
        return epcst_add(st, 124);
    return nullptr;
}
}
