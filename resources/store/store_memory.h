// Working memory of the store that is not handed to callers (the handle, the library record,
// the pool) comes from the utility layer's memory manager of the context.
#pragma once

#include <cstddef>

#include "ut_context.h"

namespace ros {
// The store's own allocator (srosmal) hands out blocks up to this size cleared; a record
// decoded into one needs no clearing of its own.
constexpr size_t kClearedBlockBytes = 4096;

int sys_start(ut_context *ctx);
void sys_stop(ut_context *ctx);
void *sys_alloc(ut_context *ctx, size_t n);
void *sys_realloc(ut_context *ctx, void *p, size_t n);
void sys_free(ut_context *ctx, void *p);
}  // namespace ros
