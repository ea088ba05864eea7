// The "Editable List" block. Its 16-bit values are little-endian (the byte order of the
// machines the format is exchanged between); each pair of text bytes is one value whose high
// byte is the first byte of the pair, the last pair of an odd length padded with 0.
#include "edit_list_block.h"

#include <algorithm>

namespace {

void put16(std::vector<uint8_t> &out, size_t at, uint16_t value)
{
    out[at] = uint8_t(value & 0xFF);
    out[at + 1] = uint8_t(value >> 8);
}

uint16_t get16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

std::vector<uint8_t> ucelzEncodeBlock(const std::vector<ucel_block_item> &items, size_t plain_length)
{
    const size_t count = std::min<size_t>(items.size(), 0xFFFF);
    size_t content = 2;
    for (size_t i = 0; i < count; ++i)
        content += 4 + (std::min<size_t>(items[i].text.size(), 0xFFFF) + 1) / 2 * 2;
    std::vector<uint8_t> out(std::max(plain_length + 5 * count + 2, content), 0);
    put16(out, 0, uint16_t(count));
    size_t at = 2;
    for (size_t i = 0; i < count; ++i) {
        const std::string &t = items[i].text;
        const size_t length = std::min<size_t>(t.size(), 0xFFFF);
        put16(out, at, uint16_t(length));
        put16(out, at + 2, uint16_t(items[i].charset & 0xFFFF));
        at += 4;
        for (size_t k = 0; k < length; k += 2) {
            const uint8_t first = uint8_t(t[k]), second = k + 1 < length ? uint8_t(t[k + 1]) : 0;
            put16(out, at, uint16_t(first << 8 | second));
            at += 2;
        }
    }
    return out;
}

std::vector<ucel_block_item> ucelzDecodeBlock(const uint8_t *block, size_t size)
{
    std::vector<ucel_block_item> items;
    if (!block || size < 2)
        return items;
    const size_t count = get16(block);
    size_t at = 2;
    for (size_t i = 0; i < count; ++i) {
        if (size - at < 4)
            break;
        const size_t length = get16(block + at);
        const int32_t charset = get16(block + at + 2);
        at += 4;
        const size_t words = (length + 1) / 2 * 2;
        if (length == 0 || size - at < words)
            break;
        ucel_block_item item{std::string(length, '\0'), charset};
        for (size_t k = 0; k < length; k += 2) {
            const uint16_t w = get16(block + at + k);
            item.text[k] = char(w >> 8);
            if (k + 1 < length)
                item.text[k + 1] = char(w & 0xFF);
        }
        at += words;
        items.push_back(std::move(item));
    }
    return items;
}
