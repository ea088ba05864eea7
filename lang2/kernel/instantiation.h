// Instantiation objects of stored programs: per session and unit, the state of a stored
// procedure, function or package with its dependencies, its cursors (numbered, and cached
// when closed) and its private memory. Every entry takes the kg context first.
#pragma once

#include "library_cache.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kgi_object kgi_object;
typedef void (*kgi_cleanup_fn)(kg_context *, kgi_object *);
typedef int32_t (*kgi_open_fn)(kg_context *, kgi_object *, uint32_t *value);
typedef int32_t (*kgi_close_fn)(kg_context *, kgi_object *, uint32_t value, int keep);

enum { KGI_TYPES = 8, KGI_ANY_TYPE = 0x7FFFFFFF, KGI_RECURSIVE = 0x80000000u };
typedef struct kgi_type {
    uint32_t size;                   // the whole object, fixed part included
    char name[32];
    kgi_cleanup_fn cleanup;
    uint32_t word;
    kgi_open_fn open;
    kgi_close_fn close;
} kgi_type;

enum { KGI_SHR = 1, KGI_BDY = 2, KGI_NST = 4, KGI_NBD = 8, KGI_CGA = 16, KGI_FST = 32 };
enum { KGI_CURSOR_LRU = 1, KGI_CURSOR_PRS = 2, KGI_CURSOR_PST = 4 };

typedef struct kgi_dependency {
    kgg_link link;                   // in the dependents list of the object it points to
    kgi_object *object;
    kgi_object *owner;
    uint8_t flags;                   // 1 INV
} kgi_dependency;

typedef struct kgi_cursor {
    kgi_object *owner;
    uint32_t number;
    uint32_t value;
    kgg_link cache;
    uint32_t tag;
    uint8_t flags;
} kgi_cursor;

typedef struct kgi_cursor_table {
    kgi_cursor **entries;
    uint32_t capacity;
    uint32_t count;
    uint32_t next;
} kgi_cursor_table;

struct kgi_object {
    kgg_link link;                   // in the session list
    uint8_t type;
    uint8_t flags;
    uint16_t dependency_count;
    kgi_dependency *dependencies;
    kgg_link chunks;
    kgg_link dependents;
    kgi_cursor_table *cursors;
    kgi_cursor_table *recursive;
    uint8_t object_type;             // 7 procedure, 8 function, 9 package, 11 package body
    kgi_object *paired;
    kgl_handle *handle;
    kgl_lock *lock;
    int32_t level;
    uint32_t executions;
    // the kind's own part follows
};

typedef struct kgi_session_list {
    kgg_link head;
    uint8_t flags;                   // 1 deinstantiation requested
} kgi_session_list;

typedef struct kgi_cursor_cache {
    kgg_link cached;                 // oldest closed cursor first
    uint32_t limit;
    uint32_t entries;
    uint8_t initialised;
    uint32_t numbers;
    uint32_t opens;
    uint32_t hits;
    uint32_t open;
} kgi_cursor_cache;

// The context's instantiation state; the host sets the session heap.
typedef struct kgi_process_state {
    kg_heap *session_heap;
    kgi_cursor_cache cache;
    uint32_t type_count;
    kgi_type types[KGI_TYPES];
} kgi_process_state;

// The status of kgiind and kgiinb.
enum {
    KGI_DONE = 0,
    KGI_NOT_PINNED = 3,
    KGI_ERRORS = 5,
    KGI_NO_HANDLE = 6,
    KGI_INVALID = 7,
    KGI_NOT_EXIST = 9,
    KGI_UNWOUND = 10,
};

int32_t kgireg(kg_context *ctx, const char *name, uint32_t size, kgi_cleanup_fn cleanup, uint32_t word,
               kgi_open_fn open, kgi_close_fn close);
void kgisin(kg_context *ctx, uint32_t unused, kgi_session_list *list);
kgi_object *kgiins(kg_context *ctx, uint8_t type, uint32_t unused, kgl_handle *handle, kgl_lock *lock);
kgi_object *kgiind(kg_context *ctx, uint8_t type, uint32_t flags, kgi_object *parent, uint16_t number, int *status);
kgi_object *kgiinb(kg_context *ctx, uint8_t type, uint32_t flags, kgi_object *spec, int *status);
// The check word is the caller's own, handed to the check routine as it was given (a remote
// caller's state, say), so it is a pointer here.
kgi_object *kgiinr(kg_context *ctx, uint8_t type, uint32_t flags, const kgl_name *name, uint32_t *word_out,
                   void *check_word, uint32_t (*check)(void *word, kgl_handle *handle));
kgi_object *kgiinl(kg_context *ctx, uint8_t type, uint32_t flags, const kgl_name *name);
void kgidel(kg_context *ctx, kgi_object *object);
void kgidei(kg_context *ctx, kgl_handle *handle);
void kgidla(kg_context *ctx);
void kgidin(kg_context *ctx);
void kgidie(kg_context *ctx);
void kgiscl(kg_context *ctx, kgi_session_list *list);
void kgisdl(kg_context *ctx, kgi_session_list *list);
void kgisdm(kg_context *ctx, kgi_session_list *list, int indent);
kgi_object *kgiscn(kg_context *ctx, uint8_t type, int direction, int (*routine)(void *user, kgi_object *object),
                   void *user);
void kgitrc(kg_context *ctx, kgi_object *object, int32_t number, char *buffer, uint32_t length, uint32_t *position);

int32_t kgiopn(kg_context *ctx, kgi_object *object, uint32_t *number, uint32_t *value, int *is_new, int persistent,
               uint32_t tag, int recursive);
int32_t kgicls(kg_context *ctx, kgi_object *object, uint32_t number, int reset, uint32_t tag);
uint32_t kgicci(kg_context *ctx, uint32_t limit);
int kgiccc(kg_context *ctx, uint32_t n);
void *kgimal(kg_context *ctx, kgi_object *object, uint32_t size, int zero);
void kgimfr(kg_context *ctx, uint32_t unused, void *memory);

#ifdef __cplusplus
}
#endif
