// The core library's operations under the names the tools common area calls them by: context
// set-up, the number byte compare, number and date text for printed column values, and the
// configuration-variable lookup. Each is the core operation of the same meaning.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core.h"
#include "core_context.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline void drl_context_init(core_context *context, const void *lang, core_fatal_fn handler,
                                    void *handler_argument)
{
    core_context_init(context, lang, handler, handler_argument);
}

static inline int drl_bytes_compare(const void *a, size_t a_length, const void *b, size_t b_length)
{
    return core_bytes_compare(a, a_length, b, b_length);
}

// The text of a number under a mask; the length written, 0 when the mask does not apply.
// The caller ends the text.
static inline int drl_number_to_text(const uint8_t *number, size_t length, const char *mask, char *destination,
                                     size_t capacity, const void *lang)
{
    (void)lang;
    core_number_mask compiled;
    if (!length || core_number_mask_compile(mask, strlen(mask), &compiled) != 0)
        return 0;
    const int n = core_number_mask_to_text(&compiled, number, length, destination, capacity);
    return n > 0 ? n : 0;
}

// A date taken apart for writing: the internal bytes, kept until drl_date_to_text.
typedef struct drl_date_work {
    uint8_t internal[8];
} drl_date_work;

static inline void drl_date_unpack(drl_date_work *work, const uint8_t internal[8], void *auxiliary)
{
    (void)auxiliary;
    memcpy(work->internal, internal, sizeof work->internal);
}

// Writes the date in `width` characters at most; the length written.
static inline int drl_date_to_text(const drl_date_work *work, char *destination, size_t width, void *auxiliary,
                                   void *work_area)
{
    (void)auxiliary;
    (void)work_area;
    const int n = core_internal_date_to_text(work->internal, NULL, destination, width);
    return n > 0 ? n : 0;
}

static inline int drl_config_get(int *status, const char *name, size_t name_length, char *buffer,
                                 size_t buffer_size, int flags)
{
    (void)flags;
    return core_config_get(status, name, name_length, buffer, buffer_size);
}

#ifdef __cplusplus
}
#endif
