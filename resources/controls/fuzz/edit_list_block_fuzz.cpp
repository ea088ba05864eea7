// Reads arbitrary bytes as an "Editable List" clipboard block, as a paste of a block from
// another process would, and checks that what was read encodes back within the block's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "edit_list_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<ucel_block_item> items = ucelzDecodeBlock(data, size);
    size_t bytes = 2;
    for (const ucel_block_item &item : items) {
        if (item.text.empty() || item.text.size() > 0xFFFF)
            std::abort();
        bytes += 4 + (item.text.size() + 1) / 2 * 2;
    }
    if (!items.empty() && bytes > size)
        std::abort();
    const std::vector<uint8_t> again = ucelzEncodeBlock(items, 0);
    if (ucelzDecodeBlock(again.data(), again.size()).size() != items.size())
        std::abort();
    return 0;
}
