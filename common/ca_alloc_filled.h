// Allocate entries for a caller that writes every byte of its block before it reads any:
// the block comes from the context's own allocate entry, but where that entry clears its
// blocks through caxnmblock (the default entry and the run's both do) the clearing is left
// out. Kept apart from ca_context.h so that only the callers that use them see them.
#pragma once

#include "ca_context.h"

#ifdef __cplusplus
extern "C" {
#endif

// As context->allocate(context, size), the block uncleared; in a debug build it holds
// CAXNM_FILL_PATTERN instead, so that a read before the caller's writes shows.
void *caxnmalloc_filled(ca_context *context, size_t size);
// As caxnlalloc(context, size), the block uncleared.
void *caxnlalloc_filled(ca_context *context, size_t size);

// For an allocate entry that clears its blocks, called as its first allocation with the
// entry itself: a zero-filled block of size bytes, or an uncleared one when this very call
// is the one caxnmalloc_filled made of the context's entry for that size. A call the entry
// gets from anywhere else (another entry calling it on the way, another context, another
// thread, another size) clears as always.
void *caxnmblock(ca_context *context, ca_alloc_fn entry, size_t size);

#ifdef __cplusplus
}
#endif

#define CAXNM_FILL_PATTERN 0xA5
