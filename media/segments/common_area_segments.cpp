// The common area's data cache keeps long values in memory segments; this library fills the
// hook through which it copies their bytes, as soon as the library is loaded.
#include "ca_services.h"
#include "mm_segment.h"

namespace {

void copy_segment(void *rem_context, void *segment, void *buffer, uint32_t offset, uint32_t count, int32_t to_segment)
{
    auto *ut = static_cast<ut_context *>(rem_context);
    auto *s = static_cast<mmmm_segment *>(segment);
    if (to_segment)
        mmmmss(ut, s, buffer, offset, count);
    else
        mmmmsg(ut, s, buffer, offset, count);
}

const bool registered = (caxsetsegmentcopy(copy_segment), true);

} // namespace
