// Property lists (caup): names mapped to values in a chained hash table whose buckets are
// ordered lists, newest entry first; shared by reference counting. Texts of name/value
// pairs are split into tokens by the SQL scanner.
#pragma once

#include "ca_context.h"
#include "ca_list.h"

#ifdef __cplusplus
extern "C" {
#endif

// Maps names to words through a hash function chosen per list. The hash picks one of bucket_count
// ordered lists, and the name is then compared within that bucket. Entries come in two kinds:
// pointer entries can carry a function that releases their value, inline entries just hold a word.
// Lists are shared by counting references, so a change made through one holder is seen by the
// others.
#define CAUP_ERR_HASH 0x1028F001u

// The result indexes the buckets array, so it must lie from 0 to buckets - 1: with 7 buckets, 0 to
// 6. A negative remainder from a signed hash would fall outside.
typedef int32_t (*caup_hash_fn)(ca_context *context, const char *name, int32_t buckets);
// Gets the name and a caller's argument as well as the value, so it is not interchangeable with
// ca_property_free_fn.
typedef void (*caup_free_fn)(ca_context *context, const char *name, uintptr_t value, uintptr_t argument);
typedef void (*caup_iterate_fn)(ca_context *context, const char *name, uintptr_t value, uintptr_t user);
typedef int (*caup_compare_fn)(ca_context *context, const char *name, uintptr_t a, uintptr_t b, uintptr_t user);

// hash and bucket_count together decide where a name lives. Changing either while entries exist
// would make lookups search the wrong bucket.
typedef struct ca_property_list {
    caup_hash_fn hash;
    int32_t references;
    int32_t bucket_count;
    int32_t entry_count;
    ca_list **buckets;
} ca_property_list;

typedef struct caup_entry {
    uint32_t kind;  // 0 pointer entry, 1 inline entry
    uintptr_t value;
    caup_free_fn free_fn;
    uintptr_t free_argument;
    // The name runs on past the struct, which must be allocated with room for it: "abc" needs 4
    // bytes with its terminator, 3 more than declared. Assigning one caup_entry to another would
    // cut the name short.
    char name[1];
} caup_entry;

ca_property_list *cauplcreate(ca_context *context, int32_t size, caup_hash_fn hash);
ca_property_list *cauplcopy(ca_context *context, ca_property_list *list);
uint32_t caupldestroy(ca_context *context, ca_property_list *list);
uint32_t cauplsput(ca_context *context, ca_property_list *list, caup_free_fn free_fn, uintptr_t free_argument,
                   const char *name, uintptr_t value);
// Has no free function parameter, unlike cauplsput, so whatever the word refers to remains the
// caller's to release.
uint32_t cauplxput(ca_context *context, ca_property_list *list, const char *name, uintptr_t word);
uintptr_t cauplsget(ca_context *context, ca_property_list *list, const char *name);
// Delivers the word through out and keeps the return value for the status, so a stored zero can be
// told from a missing name; cauplsget returns just the word.
uint32_t cauplxget(ca_context *context, ca_property_list *list, const char *name, uintptr_t *out);
int cauplsexists(ca_context *context, ca_property_list *list, const char *name);
uint32_t cauplsremove(ca_context *context, ca_property_list *list, const char *name);
void caupliterate(ca_context *context, ca_property_list *list, caup_iterate_fn callback, uintptr_t user);
int cauplequal(ca_context *context, ca_property_list *a, ca_property_list *b, caup_compare_fn compare, uintptr_t user);
char *cauplmget(ca_context *context, ca_property_list *list, const char *text);
int32_t cauplmput(ca_context *context, ca_property_list *list, const char *text);
int32_t cauplmremove(ca_context *context, ca_property_list *list, const char *text);
caup_entry *caupecreate(ca_context *context, const char *name, uint32_t kind, uintptr_t value, uintptr_t word,
                        caup_free_fn free_fn, uintptr_t free_argument);
uint32_t caupedestroy(ca_context *context, caup_entry *entry);
uint32_t caupeget(ca_context *context, caup_entry *entry, const char **name, uintptr_t *value, caup_free_fn *free_fn);
const char *caupegname(ca_context *context, caup_entry *entry);
uintptr_t caupegvalue(ca_context *context, caup_entry *entry);
caup_free_fn caupegfreefun(ca_context *context, caup_entry *entry);
// Matches caup_free_fn, so it can be handed to cauplsput as the release function.
void caupefree(ca_context *context, const char *name, uintptr_t value, uintptr_t argument);
int32_t caupzhash(ca_context *context, const char *name, int32_t buckets);
int32_t caupzprime(int32_t n);
caup_entry *caupzsearch(ca_context *context, ca_property_list *list, const char *name);
// Looks in a single bucket and returns a number, while caupzsearch takes the whole list and
// returns the entry.
int32_t caupzentry(ca_context *context, ca_list *bucket, const char *name);

#ifdef __cplusplus
}
#endif
