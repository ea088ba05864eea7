// Fuzz target: arbitrary bytes as an embedded object's cached presentation stream, and as the
// compound file of a stored object, turned into the bitmap file a page draws. Nothing may
// crash, hang or leak, whatever sizes and counts the stream claims.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ole_pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    std::vector<uint8_t> bitmap;
    fmt_ole_presentation_bitmap(data, uint32_t(size), &bitmap);
    fmt_ole_object_picture(data, uint32_t(size), &bitmap);
    return 0;
}
