// The shared context block: a fixed table of slots in which each toolkit-family library
// keeps the record of its own state. The block owns nothing and never looks inside a slot.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum {
    UT_CONTEXT_SLOTS = 20,

    UT_SLOT_APPLICATION = 0,
    UT_SLOT_RESOURCE_MANAGER = 1,
    UT_SLOT_ERROR_STACK = 4,
    UT_SLOT_OBJECT_STORE = 5,
    UT_SLOT_MEMORY = 9,
    UT_SLOT_OBSERVERS = 10,
    UT_SLOT_CHARSET = 13,
    UT_SLOT_IMAGE = 15,
    UT_SLOT_QUARK = 16,
    UT_SLOT_CUE_CARDS = 17,
    UT_SLOT_AUTOMATION = 18,
};

// Statuses that mean the same in every toolkit library; a module's own names for them are
// aliases of these.
enum {
    UT_STATUS_WRONG_STATE = 9,
    UT_STATUS_NO_MEMORY = 12,       // the utility layer's memory manager failed
    UT_STATUS_BAD_ARGUMENT = 17,    // a missing, out-of-range or unrecognised argument
};

typedef struct ut_context {
    void *slot[UT_CONTEXT_SLOTS];
} ut_context;

// A block of 20 null slots from the runtime heap, or null when the heap is exhausted.
ut_context *utcnc(void);

// Frees the block when every slot is empty (0); otherwise 1 and the block stays valid.
// A null block gives 0.
int utcnd(ut_context *context);

#ifdef __cplusplus
}
#endif
