// Chained hash tables over the caller's own records: the caller reserves a link word in each
// record and supplies hash and compare functions; the table stores no keys and copies nothing.
//
// Entry points: uthac / uthad (create, destroy), uthain / uthalk / uthare (insert, look up,
// remove), uthasz (count), uthagft / uthagnx (circular iteration).
#pragma once

#include <stdint.h>

#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// The low 16 bits of the result are the bucket index; it must lie below the bucket count.
typedef int32_t (*ut_hash_fn)(ut_context *context, const void *key);
// 0 when `element` matches `key`.
typedef int32_t (*ut_hash_compare_fn)(ut_context *context, const void *key, const void *element);

typedef struct ut_hash_table ut_hash_table;

// Buckets 1 to 65535; `link_offset` is the byte position of the link word in every element.
ut_hash_table *uthac(ut_context *context, uint32_t buckets, uint32_t link_offset, ut_hash_fn hash,
                     ut_hash_compare_fn compare);
void uthad(ut_context *context, ut_hash_table *table);
void uthain(ut_context *context, ut_hash_table *table, const void *key, void *element);
void *uthalk(ut_context *context, ut_hash_table *table, const void *key);
void uthare(ut_context *context, ut_hash_table *table, const void *key);
uint32_t uthasz(ut_context *context, ut_hash_table *table);
void *uthagft(ut_context *context, ut_hash_table *table);
void *uthagnx(ut_context *context, ut_hash_table *table, void *element, const void *key);

#ifdef __cplusplus
}
#endif
