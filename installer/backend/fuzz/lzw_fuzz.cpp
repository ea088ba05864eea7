// The expander of compressed media files over any bytes, with the output bounded so that a
// small input cannot keep the fuzzer busy for long.
#include "lzw_expand.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    size_t produced = 0;
    hollvard::LzwExpander expander;
    expander.expand(data, size, [&](const unsigned char *, size_t count) {
        produced += count;
        return produced < (16u << 20);
    });
    return 0;
}
