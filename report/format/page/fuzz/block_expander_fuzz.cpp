// The block expander over stored bytes whose counts cannot be trusted: the first byte picks
// the block size, the rest is the stored form. Whatever expands must stay inside the block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<unsigned char> block(1 + data[0] * 16u, ' ');
    page_expand_block(data + 1, static_cast<uint32_t>(size - 1), block.data(), static_cast<uint32_t>(block.size()));
    // What expanded compresses again and comes back the same.
    std::vector<unsigned char> stored(block.size() + 10), back(block.size(), ' ');
    uint32_t n = page_compress_block(PAGE_TEXT_NARROW, block.data(), static_cast<uint32_t>(block.size()), stored.data());
    if (!page_expand_block(stored.data(), n, back.data(), static_cast<uint32_t>(back.size())) || back != block)
        __builtin_trap();
    return 0;
}
