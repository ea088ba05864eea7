// The character-set layer of the utility layer: converts toolkit strings into the
// application character set (or another set), tells when no conversion is needed, and
// turns single characters into codes and back. Its record lives in slot 13 of the block.
//
// Entry points: utcssu / utcssh (start, shut down), utcscv / utcscvd (conversion),
// utcsiss (subset test), utcsstc / utcscts (one character to a code and back).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// A toolkit string: text with an explicit length (-1: up to the NUL) and the number of its
// character set (0: the application character set).
typedef struct ut_tkstring {
    char *text;
    int32_t length;
    int32_t charset;
} ut_tkstring;

typedef void *(*ut_alloc_fn)(void *allocator_context, size_t size);
typedef void *(*ut_realloc_fn)(void *allocator_context, void *memory, size_t size);
typedef void (*ut_free_fn)(void *allocator_context, void *memory);

enum {
    UTCS_START_ALLOCATOR = 0x1, // the four allocator words of the start descriptor are given
};

// Start descriptor of utcssu; a null descriptor is taken as flags 0.
typedef struct ut_charset_start {
    uint32_t flags;
    void *allocator_context;
    ut_alloc_fn allocate;
    ut_realloc_fn reallocate;
    ut_free_fn free;
} ut_charset_start;

// Results of utcscv and utcscvd.
enum {
    UTCS_FAILED = 1,
    UTCS_NOT_STARTED = 2,
    UTCS_NO_CONVERSION = 3,
    UTCS_IMPOSSIBLE = 4,
    UTCS_NO_MEMORY = 5,
    UTCS_IN_PLACE = 6,
    UTCS_NEW_MEMORY = 7,
};

// Starts the layer (0), or adds a user when it is already started; 1 on any failure.
int utcssu(ut_context *context, const ut_charset_start *descriptor);

// Removes a user; the last one releases everything. 2 when not started, else 0.
int utcssh(ut_context *context);

// Converts `string` into the application character set. On 7 the new text comes from the
// layer's output allocator, and the caller gives it back through that allocator's free
// function (by default sutmmfr); on 3 and 6 the out text and length are the string's own.
int utcscv(ut_context *context, ut_tkstring *string, char **out_text, int32_t *out_length);

// Converts `source` into the set named by the destination's id (0: the application set);
// on 7 the destination's text and length are set.
int utcscvd(ut_context *context, ut_tkstring *source, ut_tkstring *destination);

// 1 when text in set a can be used as set b without conversion, else 0.
int utcsiss(ut_context *context, int a, int b);

// The code of the first character of `text` in set `id` (0: the application set):
// 0 when stored, 1 when it could not be worked out.
int utcsstc(ut_context *context, const char *text, int id, uint32_t *code);

// Writes the bytes of `code` in set `id` and a terminator into `buffer`; the byte count,
// or 0 when it cannot be written.
int utcscts(ut_context *context, uint32_t code, char *buffer, int id, int buffer_size);

#ifdef __cplusplus
}
#endif
