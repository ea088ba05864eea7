// String contexts and the operations on toolkit strings made through them: copy, replace,
// append, compare, hash and free. A string context names the allocator that owns the texts,
// the comparison, the default character-set id and whether an empty string gets memory.
//
// Entry points: utstcnc / utstcnd (string contexts), utstdup, utstrep, utstcat, utstcmp,
// utstdtt, utstdts, utstfre, utsttfr, utstha, utsthr.
// Every operation takes a null string context as one with all defaults for that call.
#pragma once

#include <stdint.h>

#include "ut_charset.h"
#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Statuses beyond 0.
enum {
    UTST_SAME_RECORD = 1,
    UTST_OUT_OF_MEMORY = 2,
    UTST_BAD_ARGUMENT = UT_STATUS_BAD_ARGUMENT,
};

// The default comparison's answer for strings in unrelated character sets.
enum { UTST_NOT_COMPARABLE = 2147483647 };

// Flags of a string context descriptor: which groups of fields are given.
enum {
    UTST_DESC_ALLOCATOR = 0x1,
    UTST_DESC_COMPARE = 0x2,
    UTST_DESC_CHARSET = 0x4,
    UTST_DESC_ALLOCATE_EMPTY = 0x8,
};

typedef int32_t (*ut_string_compare_fn)(void *compare_context, const ut_tkstring *a,
                                        const ut_tkstring *b);

typedef struct ut_string_context_desc {
    uint32_t flags;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_realloc_fn reallocate;  // may be null
    ut_free_fn free;
    ut_string_compare_fn compare;
    void *compare_context;
    int32_t charset;
    int32_t allocate_empty;
} ut_string_context_desc;

typedef struct ut_string_context ut_string_context;

ut_string_context *utstcnc(ut_context *context, const ut_string_context_desc *descriptor);
int utstcnd(ut_context *context, ut_string_context *strings);

int utstdup(ut_context *context, ut_string_context *strings, ut_tkstring *destination,
            ut_tkstring *source);
int utstrep(ut_context *context, ut_string_context *strings, ut_tkstring *destination,
            const ut_tkstring *source);
int utstcat(ut_context *context, ut_string_context *strings, ut_tkstring *destination,
            const ut_tkstring *source);
int32_t utstcmp(ut_context *context, ut_string_context *strings, const ut_tkstring *a,
                const ut_tkstring *b);
int utstdtt(ut_context *context, ut_string_context *strings, char **out_text, int32_t *out_length,
            const char *text, int32_t length);
int utstdts(ut_context *context, ut_string_context *strings, ut_tkstring *destination,
            const char *text, int32_t length);
void utstfre(ut_context *context, ut_string_context *strings, ut_tkstring *string);
void utsttfr(ut_context *context, ut_string_context *strings, char *text);
uint32_t utstha(ut_context *context, ut_string_context *strings, const ut_tkstring *string);
uint32_t utsthr(ut_context *context, ut_string_context *strings, const ut_tkstring *string,
                uint32_t range);

#ifdef __cplusplus
}
#endif
