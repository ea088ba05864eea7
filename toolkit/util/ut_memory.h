// The toolkit family's sub-allocator, kept in slot 9 of the context block. Every library
// standing on a context allocates its own records here; all blocks die with the last user.
#pragma once

#include <stddef.h>

#include "ut_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// Start and shut-down count users; the last shut-down releases every chunk.
int sutmmst(ut_context *context);
int sutmmsh(ut_context *context);

// Blocks are aligned for any type (16 bytes); contents are not cleared. Freeing or resizing
// a pointer that this manager did not hand out does nothing (resizing gives null).
void *sutmmal(ut_context *context, size_t size);
void *sutmmrl(ut_context *context, void *block, size_t size);
void sutmmfr(ut_context *context, void *block);

// The same calls naming their caller; the name is not recorded. sutmmlr with size 0 and a
// block hands out a minimal block instead of refusing.
void *sutmmla(ut_context *context, size_t size, const char *source, int line);
void *sutmmlr(ut_context *context, void *block, size_t size, const char *source, int line);
void sutmmlf(ut_context *context, void *block, const char *source, int line);

#ifdef __cplusplus
}
#endif
