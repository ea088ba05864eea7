// Working memory of the store through the utility layer's memory manager.
#include "store_memory.h"

#include <cstdlib>

namespace ros {
int sys_start(ut_context *) { return 0; }
void sys_stop(ut_context *) {}
void *sys_alloc(ut_context *, size_t n) { return n ? std::malloc(n) : nullptr; }
void *sys_realloc(ut_context *, void *p, size_t n) { return n ? std::realloc(p, n) : nullptr; }
void sys_free(ut_context *, void *p) { std::free(p); }
}  // namespace ros
