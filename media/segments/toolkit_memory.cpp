// The toolkit allocator as the media libraries see it. The toolkit's application record,
// whose callbacks would serve these calls, is not part of the build yet, so records, tables
// and texts come from the runtime heap; callers never free this memory any other way.
#include "mm_segment.h"

#include <cstdlib>

extern "C" void *mmzapcal(ut_context *, uint32_t count)
{
    return count ? std::malloc(count) : nullptr;
}

extern "C" void *mmzapcrl(ut_context *, void *memory, uint32_t count)
{
    if (count == 0) {
        std::free(memory);
        return nullptr;
    }
    return std::realloc(memory, count);
}

extern "C" void mmzapcfr(ut_context *, void *memory)
{
    std::free(memory);
}
