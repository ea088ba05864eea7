// Registration ids of a facility: vur_add_reg_id enters an id in the registration-id
// registry, keeps a node for it and tells every collection the facility writes to;
// vur_remove_reg_id takes it out again.
#include <cstring>

#include "os_internal.h"
#include "runtime_internal.h"

using namespace vur;

namespace {

// Both id calls validate here, and the first failing test decides the code returned. `*nothing` is
// set only for a removal that has nothing to do, so a caller must look at it when the result is 0.
int32_t check(Runtime *rt, int32_t facility, const char *version, const char *text, int32_t cf_number, bool removing,
              bool *nothing)
{
    *nothing = false;
    if (!rt)
        return 58;
    if (facility < 1 || facility > 9999999)
        return 2;
    if (!version || !*version)
        return 7;
    // 11 characters and a terminator make up the 12 bytes find_registration compares.
    if (std::strlen(version) > 11)
        return 3;
    if (!text) {
        // A removal that names a cf_number but no text succeeds without touching the registry; an
        // add without text gets 4.
        if (removing && cf_number != 0) {
            *nothing = true;
            return 0;
        }
        return 4;
    }
    if (std::strlen(text) > 256)
        return 4;
    // 0 stands for no cf item. 1 to 14 index the thread's cf array from one, so 14 reads `cf[13]`.
    if (cf_number < 0 || cf_number > 14)
        return 57;
    return 0;
}

} // namespace

extern "C" {

// Puts a new node at the head of the registration's list, which then owns it until
// epcpro_remove_regid, vur_drop_fac or vur_exit_handler frees it. Null means success.
epcstatus *epcpro_push_regid(void *registration, uint32_t id, uint32_t cf_number, uint32_t cf_value)
{
    auto *reg = static_cast<Registration *>(registration);
    auto *node = static_cast<epcpronode *>(core_alloc_zeroed(sizeof(epcpronode)));
    if (!node)
        return epcst_add(epcst_add(nullptr, 15), 134);
    node->id = id;
    node->cf_number = cf_number;
    node->cf_value = cf_value;
    node->next = reg->nodes;
    reg->nodes = node;
    return nullptr;
}

// Takes the id out of the registry first, which also yields its number, then uses that number to
// find and free the node.
epcstatus *epcpro_remove_regid(uint8_t *record, uint8_t *slot, const char *text, void *runtime_context)
{
    auto *rt = static_cast<Runtime *>(runtime_context);
    Registration *reg = nullptr;
    for (Registration &r : rt->fac)
        if (r.slot == slot)
            reg = &r;
    uint32_t chain = epcrf_word(record + PRO_RIDCHAIN);
    uint32_t id = 0;
    if (epcstatus *st = epcrid_remove(&epcgridcxt, epcrf_word(record + PRO_ID), &chain, epcrf_word(slot + PF_VENDOR),
                                      epcrf_word(slot + PF_FACNUM), text, &id))
        return epcst_add(st, 135);
    // Stored before the node search, so the process record keeps the current chain head even when
    // the search ends in 51.
    epcrf_set_word(record + PRO_RIDCHAIN, chain);
    if (!reg)
        return epcst_add(nullptr, 51);
    // `at` addresses the link itself, either `reg->nodes` or the previous node's `next`, so the
    // head needs no special case. With 7, 5, 3 listed, removing 5 makes 7 point to 3.
    for (epcpronode **at = &reg->nodes; *at; at = &(*at)->next)
        if ((*at)->id == id) {
            epcpronode *node = *at;
            *at = node->next;
            core_free(node);
            return nullptr;
        }
    return epcst_add(nullptr, 51);
}

int32_t vur_add_reg_id(int32_t, int32_t vendor, int32_t facility, const char *version, const char *text,
                       int32_t cf_number)
{
    Runtime *rt = runtime();
    bool nothing = false;
    if (const int32_t rc = check(rt, facility, version, text, cf_number, false, &nothing))
        return rc;
    // check lets an empty text through; only adding refuses it.
    if (!*text)
        return 4;
    Registration *reg = find_registration(rt, vendor, facility, version);
    if (!reg)
        return 2;
    const uint32_t before = epcrf_word(rt->pro + PRO_RIDCHAIN);
    uint32_t chain = before;
    // The cf item's value at the time of this call is what goes into both the registry and the
    // node.
    const uint32_t cf_value = cf_number == 0 ? 0 : uint32_t(rt->cf[cf_number - 1]);
    uint32_t id = 0;
    uint8_t *record = nullptr;
    // Texts of 256 characters pass the call's check but not the registry's field.
    if (epcstatus *st = epcrid_add(&epcgridcxt, rt->pro_id, &chain, uint32_t(cf_number), cf_value, uint32_t(vendor),
                                   uint32_t(facility), text, &id, &record)) {
        const int32_t rc = epcst_take(st);
        // Status 53 counts as success, but the call ends here: no node is pushed and no collection
        // is told.
        return rc == 53 ? 0 : rc;
    }
    // The process record is updated only if the add moved the chain head.
    if (chain != before) {
        epcrf_set_word(rt->pro + PRO_RIDCHAIN, chain);
        if (epcstatus *st = epcpro_update(&epcgprocxt, rt->pro))
            return epcst_take(st);
    }
    if (epcstatus *st = epcpro_push_regid(reg, id, uint32_t(cf_number), cf_value))
        return epcst_take(st);
    int32_t result = 0;
    auto visit = [&](Collection *c) {
        int32_t found = 0, index = 0;
        uint8_t *entry = nullptr;
        // The status is dropped because `found` alone decides; it starts at 0.
        epcst_free(epccol_find_facility(reg->slot, c->record, &entry, &found, &index));
        if (!found || !c->definition) {
            result = 0;
            return;
        }
        const uint8_t *rid = epcrf_address(&epcgridcxt, id, EPC_RID_SIZE);
        result = write_fac_regid(rt, c, reg, rid);
    };
    for (Collection *c : rt->slots)
        if (c)
            visit(c);
    for (Collection *c = rt->adhoc; c; c = c->next)
        visit(c);
    return result;
}

// The id is matched by its text; cf_number matters only to the argument check.
int32_t vur_remove_reg_id(int32_t, int32_t vendor, int32_t facility, const char *version, const char *text,
                          int32_t cf_number)
{
    Runtime *rt = runtime();
    bool nothing = false;
    if (const int32_t rc = check(rt, facility, version, text, cf_number, true, &nothing))
        return rc;
    if (nothing)
        return 0;
    Registration *reg = find_registration(rt, vendor, facility, version);
    if (!reg)
        return 2;
    epcstatus *st = epcpro_remove_regid(rt->pro, reg->slot, text, rt);
    if (!st)
        return 0;
    // An id this process never added is not a chain failure but a missing node.
    if (epcst_first(st) == -1) {
        epcst_free(st);
        return 51;
    }
    return epcst_take(st);
}
}
