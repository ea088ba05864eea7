// State objects: records (locks, pins, sessions, calls) that hang under an owner in the
// kernel's owner lists, so that everything an owner holds can be found, dumped and freed
// when the owner goes. The host's type table gives each type its routines.
#pragma once

#include "narbolt.h"

#ifdef __cplusplus
extern "C" {
#endif

// The generic part every state object starts with.
typedef struct kgss_object {
    uint8_t type;                    // row of the host's type table
    uint8_t flags;                   // KGSS_LINKED while it is in its owner's list
    struct kgss_object *owner;
    kgg_link link;                   // among the owner's children, newest first
    kgg_link children;
} kgss_object;

enum { KGSS_LINKED = 1 };
enum { KGSS_TYPE_OWNER = 1 };        // type flag: objects of the type may own others
enum { KGSS_ERR_NOT_OWNER = 1110 };

// A type's routines, in this order, the list ending with null:
//   free (kg_context *, kgss_object *, int kind), dump (kg_context *, kgss_object *, int level),
//   and for some types a clean-up for a dead owner (kg_context *, kgss_object *).
typedef void (*kgss_routine)(void);
typedef void (*kgss_free_fn)(kg_context *, kgss_object *, int kind);
typedef void (*kgss_dump_fn)(kg_context *, kgss_object *, int level);

typedef struct kgss_type {
    uint32_t flags;                  // KGSS_TYPE_OWNER
    const kgss_routine *routines;    // null-terminated, or null for none
    const char *name;
} kgss_type;

// The host's type table (types 0 .. count - 1).
typedef struct kgss_type_table {
    const kgss_type *types;
    uint32_t count;
} kgss_type_table;

void kgssad(kg_context *ctx, uint8_t type, kgss_object *object, kgss_object *owner);
void kgssrm(kg_context *ctx, kgss_object *object);
int kgssdh(kg_context *ctx, kgss_object *object, int kind);
void kgssdc(kg_context *ctx, const kgss_object *object, int level);

#ifdef __cplusplus
}
#endif
