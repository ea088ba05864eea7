// The ordered list of the common area: an array of word-sized items with a cursor, nestable
// locking, insertion and deletion by index (-1 and -2 stand for positions at the end),
// linear find, quicksort, binary search and merge of sorted lists. Items are not owned.
#pragma once

#include "ca_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Stores items as plain words, so pointers are cast to uintptr_t going in and back again coming
// out. The first count of the capacity slots are in use, and the cursor belongs to the list, so
// two walks over one list disturb each other. Sorting, searching and merging take the caller's
// comparison, and a search or merge works only on lists already ordered by that same comparison.
typedef struct ca_list {
    int32_t capacity;
    int32_t count;
    int32_t cursor;
    int32_t lock_count;
    uintptr_t *items;
    uintptr_t *locked_items;
} ca_list;

// user is the caller's own word, passed along so that a comparison needs no global state.
typedef int (*ca_compare_fn)(ca_context *context, uintptr_t a, uintptr_t b, uintptr_t user);
typedef uintptr_t (*ca_list_iterate_fn)(ca_context *context, uintptr_t item, uintptr_t user);

#define CAL_ERR_NOMEM 0x10160001u
#define CAL_ERR_LOCKED 0x10160002u
#define CAL_ERR_RANGE 0x10160003u

ca_list *calpcreate(ca_context *context, int32_t n, const uintptr_t *initial);
uint32_t calpdestroy(ca_context *context, ca_list *list);
ca_list *calpcpy(ca_context *context, ca_list *list);
int32_t calpnitems(ca_context *context, ca_list *list);
// Returns the item itself with no status, so a stored zero cannot serve as a sign of failure.
uintptr_t calpitem(ca_context *context, ca_list *list, int32_t index);
uintptr_t calpfirst(ca_context *context, ca_list *list);
uintptr_t calplast(ca_context *context, ca_list *list);
uintptr_t calpcurrent(ca_context *context, ca_list *list, int advance);
uintptr_t calpnext(ca_context *context, ca_list *list);
uintptr_t calpprev(ca_context *context, ca_list *list);
int32_t calpfind(ca_context *context, ca_list *list, uintptr_t item);
int calpismember(ca_context *context, ca_list *list, uintptr_t item);
uint32_t calpinsert(ca_context *context, ca_list *list, int32_t index, uintptr_t item);
uint32_t calpreplace(ca_context *context, ca_list *list, int32_t index, uintptr_t item);
uint32_t calpdelete(ca_context *context, ca_list *list, int32_t index);
// Returns an int32_t where calpdelete returns an unsigned status, so the two results must not be
// tested alike.
int32_t calpfdelete(ca_context *context, ca_list *list, uintptr_t item);
// The list does not own its items: free the blocks they point to first, or their addresses are
// lost.
uint32_t calpclear(ca_context *context, ca_list *list);
uint32_t calpconcat(ca_context *context, ca_list *target, ca_list *source);
uint32_t calpmerge(ca_context *context, ca_list *target, ca_list *source, ca_compare_fn compare,
                   uintptr_t user);
uint32_t calpqsort(ca_context *context, ca_list *list, ca_compare_fn compare, uintptr_t user);
// The answer comes in two parts, the return value and *position, so an index of 0 is not mistaken
// for a failed search.
int calpsearch(ca_context *context, ca_list *list, uintptr_t key, ca_compare_fn compare,
               uintptr_t user, int start_at_cursor, int32_t *position);
uintptr_t calpitrate(ca_context *context, ca_list *list, ca_list_iterate_fn callback,
                     uintptr_t user, int visit_all);
// Locks nest through lock_count, so each call needs its own calpunlock, on early returns too.
void calplock(ca_context *context, ca_list *list);
void calpunlock(ca_context *context, ca_list *list);
void cauqsort(ca_context *context, uintptr_t *array, int32_t first, int32_t last,
              ca_compare_fn compare, uintptr_t user);

#ifdef __cplusplus
}
#endif
