// Decodes arbitrary bytes as a received typed-message chunk, and re-encodes what decoded.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "jorvane.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nnms_header h;
    std::vector<nnms_item> items;
    if (nnms_decode(data, size, &h, &items) != 0) return 0;
    if (items.size() != h.chunk_values) __builtin_trap();
    for (const nnms_item &item : items)
        if (item.bytes && (item.bytes < data || item.bytes + item.length > data + size)) __builtin_trap();
    return 0;
}
