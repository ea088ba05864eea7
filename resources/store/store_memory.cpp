// Working memory of the store through the utility layer's memory manager.
#include "store_memory.h"

#include "ut_memory.h"

namespace ros {
int sys_start(ut_context *ctx) { return sutmmst(ctx); }
void sys_stop(ut_context *ctx) { sutmmsh(ctx); }
void *sys_alloc(ut_context *ctx, size_t n) { return sutmmal(ctx, n); }
void *sys_realloc(ut_context *ctx, void *p, size_t n) { return sutmmrl(ctx, p, n); }
void sys_free(ut_context *ctx, void *p) { sutmmfr(ctx, p); }
}  // namespace ros
