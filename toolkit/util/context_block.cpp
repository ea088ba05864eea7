// The context block comes from the runtime heap rather than the memory manager, because
// the memory manager itself lives in one of its slots.
#include "ut_context.h"

#include <cstdlib>

extern "C" ut_context *utcnc(void)
{
    return static_cast<ut_context *>(std::calloc(1, sizeof(ut_context)));
}

extern "C" int utcnd(ut_context *context)
{
    if (!context)
        return 0;
    for (void *slot : context->slot)
        if (slot)
            return 1;
    std::free(context);
    return 0;
}
