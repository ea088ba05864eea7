// The process registry "process.dat": one 4164-byte record per tracing thread, with its
// process id, the registered collections it joined, its user name and five facility slots
// whose event flags the collection scheduler raises from another process.
#include <cstring>

#include "os_internal.h"
#include "registry_common.h"

using epc::processes;

extern "C" {

epcstatus *epcpro_create(void)
{
    return epc::registry_create(processes);
}

epcstatus *epcpro_open(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 137);
    return epc::registry_open(context, processes);
}

epcstatus *epcpro_close(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 137);
    return epc::registry_close(context, processes);
}

epcstatus *epcpro_attach(epcregcxt *context)
{
    if (!context)
        return epcst_add(nullptr, 137);
    return epc::registry_attach(context, processes);
}

epcstatus *epcpro_update(epcregcxt *context, uint8_t *)
{
    if (!context)
        return epcst_add(nullptr, 137);
    // The record argument is unused: callers change the record in the shared mapping, so there is
    // nothing to write back and this only makes sure the registry is open and mapped.
    return epc::registry_ready(context, processes, 143);
}

epcstatus *epcpro_add(epcregcxt *context, uint8_t **out)
{
    if (!context)
        return epcst_add(nullptr, 137);
    // The first call on a closed context opens and maps the file here, so callers need no
    // epcpro_open or epcpro_attach beforehand.
    if (epcstatus *st = epc::registry_ready(context, processes, 129))
        return st;
    if (epcstatus *st = epcrf_alloc(context, EPC_PRO_SIZE, out, 1))
        return epcst_add(st, 129);
    return nullptr;
}

epcstatus *epcpro_delete(epcregcxt *context, uint8_t *record)
{
    if (!context)
        return epcst_add(nullptr, 137);
    epcrf_set_word(record + PRO_PID, 0);
    if (epcstatus *st = epcrf_free(context, record, EPC_PRO_SIZE))
        return epcst_add(st, 132);
    return nullptr;
}

epcstatus *epcpro_get(epcregcxt *context, uint32_t id, uint8_t **out)
{
    if (!context)
        return epcst_add(nullptr, 137);
    if (epcstatus *st = epc::registry_ready(context, processes, 140))
        return st;
    if (epcstatus *st = epcrf_record(context, id, EPC_PRO_SIZE, out))
        return epcst_add(st, 140);
    return nullptr;
}

epcstatus *epcpro_next(epcregcxt *context, uint8_t **current)
{
    if (!context)
        return epcst_add(nullptr, 137);
    if (epcstatus *st = epc::registry_ready(context, processes, 138))
        return st;
    return epc::registry_next(context, EPC_PRO_SIZE, current, 138);
}

epcstatus *epcpro_next_used(epcregcxt *context, uint8_t **current)
{
    // Free records are skipped; when no used one is left, the status of epcpro_next ends the loop
    // with *current null.
    for (;;) {
        if (epcstatus *st = epcpro_next(context, current))
            return st;
        if (epcrf_word(*current) == 1)
            return nullptr;
    }
}

// A miss is not an error: the status is null either way, so callers must look at *slot. Vendor 0
// marks a free slot and therefore matches nothing, and a null version is compared as the empty
// text.
epcstatus *epcpro_find_facility(uint8_t *record, uint32_t vendor, uint32_t facility, const char *version, uint8_t **slot)
{
    *slot = nullptr;
    for (int i = 0; i < 5; ++i) {
        uint8_t *s = record + PRO_FACS + i * PRO_FAC_SIZE;
        if (epcrf_word(s + PF_VENDOR) == vendor && vendor != 0 && epcrf_word(s + PF_FACNUM) == facility &&
            epc::field_text(reinterpret_cast<char *>(s + PF_VERSION), 12) == (version ? version : "")) {
            *slot = s;
            break;
        }
    }
    return nullptr;
}

epcstatus *epcpro_claim_facility(uint8_t *record, uint32_t vendor, uint32_t facility, const char *version, uint8_t **slot)
{
    for (int i = 0; i < 5; ++i) {
        uint8_t *s = record + PRO_FACS + i * PRO_FAC_SIZE;
        // Testing for vendor 0 and storing the new vendor are separate steps without a lock, so
        // claims on one record must not run at the same time.
        if (epcrf_word(s + PF_VENDOR) == 0) {
            std::memset(s, 0, PRO_FAC_SIZE);
            epcrf_set_word(s + PF_FACNUM, facility);
            epc::put_field(reinterpret_cast<char *>(s + PF_VERSION), 11, version);
            // Stored last because a nonzero vendor is what makes the slot taken. The store is a
            // release and epcpro_find_facility reads the vendor first with an acquire, so whoever
            // matches it also sees the facility number and version written above.
            epcrf_set_word(s + PF_VENDOR, vendor);
            *slot = s;
            return nullptr;
        }
    }
    *slot = nullptr;
    return epcst_add(nullptr, 54);
}
}
