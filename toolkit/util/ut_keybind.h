// Key-binding tables: a tree of keys mapping key sequences to action codes, and binding
// states that walk it one pressed key at a time. A table destroyed while states walk it
// lives on until the last state goes.
//
// Entry points: utbntc / utbnts / utbntg / utbntf / utbntu / utbntd (tables and their
// descriptions), utbnsc / utbnsre / utbnsap / utbnspc / utbnspf / utbnsd (binding states).
#pragma once

#include <stdint.h>

#include "ut_charset.h"
#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Statuses beyond 0.
enum {
    UTBN_WRONG_STATE = UT_STATUS_WRONG_STATE,
    UTBN_OUT_OF_MEMORY = UT_STATUS_NO_MEMORY,
    UTBN_BAD_ARGUMENT = UT_STATUS_BAD_ARGUMENT,
};

// Results of utbnsap.
enum {
    UTBN_PARTIAL = 1,   // a longer sequence is under way
    UTBN_COMPLETE = 2,  // a binding ended; its action is reported
    UTBN_NO_MATCH = 3,
};

// Flags of a binding, and of a description (only 0x1: the binding array is valid).
enum {
    UTBN_KEYS = 0x1,
    UTBN_DESCRIPTION = 0x2,
    UTBN_ACTION = 0x4,
    UTBN_BINDINGS = 0x1,
};

// Words 0 to 2 identify the key (bit 0x2 of word 2 ignored); word 3 is carried along.
typedef struct ut_key {
    uint32_t word[4];
} ut_key;

typedef struct ut_binding {
    uint32_t flags;
    ut_key *keys;
    int32_t count;
    ut_tkstring description;
    int32_t action;
} ut_binding;

typedef struct ut_binding_desc {
    uint32_t flags;
    ut_binding **bindings;
    int32_t count;
} ut_binding_desc;

typedef struct ut_binding_table ut_binding_table;
typedef struct ut_binding_state ut_binding_state;

ut_binding_table *utbntc(ut_context *context, const ut_binding_desc *description);
int utbnts(ut_context *context, ut_binding_table *table, const ut_binding_desc *description);
int utbntg(ut_context *context, ut_binding_table *table, ut_binding_desc *description);
void utbntf(ut_context *context, ut_binding_desc *description);
void utbntu(ut_context *context, ut_binding_desc *description);
void utbntd(ut_context *context, ut_binding_table *table);

ut_binding_state *utbnsc(ut_context *context, ut_binding_table *table);
void utbnsre(ut_context *context, ut_binding_state *state);
int utbnsap(ut_context *context, ut_binding_state *state, const ut_key *key, int32_t *action);
int32_t utbnspc(ut_context *context, ut_binding_state *state);
int utbnspf(ut_context *context, ut_binding_state *state, int32_t index, ut_key *key);
void utbnsd(ut_context *context, ut_binding_state *state);

#ifdef __cplusplus
}
#endif
