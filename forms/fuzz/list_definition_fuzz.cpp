// Fuzz target: the segments of a module image and the stored references of its list
// definitions, all from the input; every reference must be checked against its segment.
// Input: a count byte (segments, 1 to 4), each segment's size as a little-endian 16-bit word,
// the chain's and the array's references (32-bit), the array's count (8-bit), the segments.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "it.h"

namespace {

uint32_t word(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const int32_t count = 1 + data[0] % 4;
    size_t at = 1;
    if (size < at + 2 * size_t(count) + 9) return 0;
    std::vector<std::vector<unsigned char>> bytes(static_cast<size_t>(count));
    std::vector<itlm_segment> segments(static_cast<size_t>(count));
    std::vector<uint32_t> sizes(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i, at += 2) sizes[size_t(i)] = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8;
    const uint32_t chain_ref = word(data + at), array_ref = word(data + at + 4);
    const uint8_t array_count = data[at + 8];
    at += 9;
    for (int32_t i = 0; i < count; ++i) {
        const size_t n = std::min<size_t>(sizes[size_t(i)], size - at);
        bytes[size_t(i)].assign(data + at, data + at + n);
        at += n;
        segments[size_t(i)] = {n ? bytes[size_t(i)].data() : nullptr, uint32_t(n)};
    }
    // The caller hands over the chain and the array already resolved.
    const auto resolve = [&](uint32_t ref) -> const unsigned char * {
        const uint32_t s = ref & 0xFF, offset = ref >> 8;
        if (ref == 0 || int32_t(s) >= count || !segments[s].address || offset >= segments[s].size) return nullptr;
        return segments[s].address + offset;
    };
    itlm_list_def out[300];
    int32_t made = 0;
    itlm_relocate_list_defs(nullptr, segments.data(), count, resolve(array_ref), array_count, resolve(chain_ref), out,
                            300, &made);
    // Every resolved reference lies inside a segment.
    for (int32_t i = 0; i < made; ++i)
        for (const unsigned char *p : out[i].references) {
            if (!p) continue;
            bool inside = false;
            for (const itlm_segment &s : segments) inside |= s.address && p >= s.address && p < s.address + s.size;
            if (!inside) __builtin_trap();
        }
    return 0;
}
