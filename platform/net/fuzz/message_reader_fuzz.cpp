// Feeds arbitrary bytes to the frame reader as a peer's socket would deliver them, taking
// frames until it asks for more or refuses one.
#include <cstdint>
#include <vector>

#include "net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    net_reader reader;
    reader.bytes.assign(data, data + size);
    net_header header;
    std::vector<uint8_t> block;
    while (net_reader_take(&reader, &header, &block) == NET_OK) {
        if (block.size() != header.length) __builtin_trap();
    }
    return 0;
}
