// The three machine-wide registries of the tracing facility (collections, processes,
// registration ids): files of fixed-size records in the administration directory, which
// every tracing process maps shared and read-write and locks with non-waiting byte-range
// locks. record_file.cpp holds what they share; each registry has its own file.
#pragma once

#include <stdint.h>

#include "epcbase.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct epcregcxt {
    sepcffile *file;
    uint8_t *view;
    uint32_t view_size;
    uint32_t cursor[4];  // registration-id context only; unused
} epcregcxt;

extern epcregcxt epcgcolcxt, epcgprocxt, epcgridcxt;

#define EPC_HEADER_SIZE 28
#define EPC_COL_SIZE 1084
#define EPC_PRO_SIZE 4164
#define EPC_RID_SIZE 288

// Header words (byte offsets).
enum { EPC_H_FORMAT = 0, EPC_H_END = 8, EPC_H_HINT = 12, EPC_H_ATTACH = 20, EPC_H_GROWTH = 24 };

int32_t epcrf_map(uint8_t **out, sepcffile *file, uint32_t length, uint32_t offset);
int32_t epcrf_unmap(sepcffile *file, uint8_t *view, uint32_t length);
epcstatus *epcrf_refresh(epcregcxt *context);
epcstatus *epcrf_record(epcregcxt *context, uint32_t offset, uint32_t size, uint8_t **out);
epcstatus *epcrf_alloc(epcregcxt *context, uint32_t size, uint8_t **out, uint32_t state);
epcstatus *epcrf_scan(epcregcxt *context, uint32_t size, uint32_t start, uint8_t **out, uint32_t state);
epcstatus *epcrf_claim(epcregcxt *context, uint32_t offset, uint32_t size, uint8_t **out, uint32_t state);
void epcrf_mark(sepcffile *file, uint32_t offset, uint32_t size, uint8_t *record, uint32_t state);
epcstatus *epcrf_free(epcregcxt *context, uint8_t *record, uint32_t size);
epcstatus *epcrf_grow(epcregcxt *context, uint32_t size, uint32_t *restart);

// A 32-bit word of the view or of a record, machine order.
uint32_t epcrf_word(const uint8_t *at);
void epcrf_set_word(uint8_t *at, uint32_t value);
// The address of a record from its id after a remap: null when the id is no longer in view.
uint8_t *epcrf_address(epcregcxt *context, uint32_t id, uint32_t size);

// ---- Collection registry ("collect.dat") ----

// Offsets in a collection record.
enum {
    COL_STATE = 0, COL_ID = 4, COL_REGID_COUNT = 8, COL_REGID_OFFSET = 12, COL_PRORES_COUNT = 16,
    COL_PRORES_OFFSET = 20, COL_START = 28, COL_END = 40, COL_JOB = 52, COL_NAME = 56, COL_CDF = 311,
    COL_DAT = 567, COL_FACS = 824, COL_FAC_SIZE = 52,
    // in a facility entry
    CF_VENDOR = 0, CF_FACNUM = 4, CF_NAME = 8, CF_VERSION = 28, CF_EVENTFLAGS = 40, CF_ITEMFLAGS = 44,
    CF_FACFILE = 48,
};

epcstatus *epccol_create(void);
epcstatus *epccol_open(epcregcxt *context);
epcstatus *epccol_close(epcregcxt *context);
epcstatus *epccol_attach(epcregcxt *context);
epcstatus *epccol_find(epcregcxt *context, const char *name, uint32_t *id, const uint32_t *state, uint8_t **out);
epcstatus *epccol_add(epcregcxt *context, uint8_t *record, uint32_t *id);
epcstatus *epccol_get(epcregcxt *context, uint32_t id, uint8_t **out);
epcstatus *epccol_next(epcregcxt *context, uint8_t **current);
epcstatus *epccol_next_used(epcregcxt *context, uint8_t **current);
epcstatus *epccol_next_active(epcregcxt *context, uint8_t **current);

// ---- Process registry ("process.dat") ----

enum {
    PRO_STATE = 0, PRO_ID = 4, PRO_PID = 8, PRO_RIDCHAIN = 12, PRO_COLS = 16, PRO_USER = 36, PRO_FACS = 44,
    PRO_FAC_SIZE = 824,
    // in a facility slot
    PF_SEEN = 0, PF_VENDOR = 4, PF_FACNUM = 8, PF_HIGHEST = 12, PF_FLAGS = 16, PF_ITEMMASK = 532,
    PF_MODE = 536, PF_CALLER = 544, PF_REGID = 548, PF_NODES = 552, PF_VERSION = 556,
};

// A registration-id node of a facility slot, kept by the owning process.
typedef struct epcpronode {
    struct epcpronode *next;
    uint32_t id;
    uint32_t cf_number;
    uint32_t cf_value;
} epcpronode;

epcstatus *epcpro_create(void);
epcstatus *epcpro_open(epcregcxt *context);
epcstatus *epcpro_close(epcregcxt *context);
epcstatus *epcpro_attach(epcregcxt *context);
epcstatus *epcpro_update(epcregcxt *context, uint8_t *record);
epcstatus *epcpro_add(epcregcxt *context, uint8_t **out);
epcstatus *epcpro_delete(epcregcxt *context, uint8_t *record);
epcstatus *epcpro_get(epcregcxt *context, uint32_t id, uint8_t **out);
epcstatus *epcpro_next(epcregcxt *context, uint8_t **current);
epcstatus *epcpro_next_used(epcregcxt *context, uint8_t **current);
epcstatus *epcpro_find_facility(uint8_t *record, uint32_t vendor, uint32_t facility, const char *version, uint8_t **slot);
epcstatus *epcpro_claim_facility(uint8_t *record, uint32_t vendor, uint32_t facility, const char *version, uint8_t **slot);

// ---- Registration-id registry ("regid.dat") ----

enum {
    RID_STATE = 0, RID_ID = 4, RID_KEY = 8,
    // container
    RG_NEXT = 12, RG_PREVIOUS = 16, RG_BITMAP = 20, RG_SLOTS = 24,
    // registration id
    RR_LENGTH = 12, RR_CFNUM = 16, RR_CFVAL = 20, RR_VENDOR = 24, RR_FACNUM = 28, RR_TEXT = 32,
};

epcstatus *epcrid_create(void);
epcstatus *epcrid_open(epcregcxt *context);
epcstatus *epcrid_close(epcregcxt *context);
epcstatus *epcrid_attach(epcregcxt *context);
epcstatus *epcrid_next(epcregcxt *context, uint8_t **current);
epcstatus *epcrid_next_root(epcregcxt *context, uint8_t **current);
epcstatus *epcrid_find_root(epcregcxt *context, uint32_t key, uint32_t *id, uint8_t **container);
epcstatus *epcrid_next_member(epcregcxt *context, uint8_t **container, int32_t *index, uint8_t **record);
epcstatus *epcrid_free_slot(epcregcxt *context, uint8_t **container, int32_t *index);
epcstatus *epcrid_check_duplicate(epcregcxt *context, uint8_t **first, uint32_t cf_number, uint32_t cf_value,
                                  uint32_t vendor, uint32_t facility, const char *text);
epcstatus *epcrid_remove_members(epcregcxt *context, uint8_t **container, uint32_t vendor, uint32_t facility,
                                 const char *text, uint32_t *id);
epcstatus *epcrid_add(epcregcxt *context, uint32_t key, uint32_t *first_id, uint32_t cf_number, uint32_t cf_value,
                      uint32_t vendor, uint32_t facility, const char *text, uint32_t *id, uint8_t **record);
epcstatus *epcrid_remove(epcregcxt *context, uint32_t key, uint32_t *first_id, uint32_t vendor, uint32_t facility,
                         const char *text, uint32_t *id);
epcstatus *epcrid_remove_all(epcregcxt *context, uint32_t key, uint32_t *first_id);

#ifdef __cplusplus
}
#endif
