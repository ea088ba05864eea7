// The image-tags clipboard format: an image's tag set as one block of big-endian numbers
// (header: format word, 1, the count field's size, the count, the entry header's size; then
// each entry's id, type, count, value size and values). Tag values are kept as big-endian
// bytes in memory too, each in its type's own size: a block from another program may give
// its values another size, so they are converted as they are read, and every decoded value
// array holds count values of its type's size, whatever the block said.
#include <algorithm>
#include <cstring>
#include <vector>

#include "gui_internal.h"

namespace {

void put(std::vector<uint8_t> &out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A number of `bytes` bytes, most significant first, written into `size` bytes the same way:
// a longer number loses its top bytes, a shorter one gains zero bytes.
void convert(const uint8_t *from, size_t bytes, uint8_t *to, size_t size)
{
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
        v = v << 8 | from[i];
    for (size_t i = 0; i < size; ++i)
        to[i] = uint8_t(v >> (8 * (size - 1 - i)));
}

// One value of `bytes` bytes from the block into its type's own size: a rational is two
// numbers of half that size each, numerator first; a type not known is not read.
void read_value(int32_t type, const uint8_t *from, size_t bytes, uint8_t *to)
{
    switch (type) {
    case 1: case 2: case 3: case 4:
        convert(from, bytes, to, uiimzTagValueSize(type));
        break;
    case 5:
        convert(from, bytes / 2, to, 4);
        convert(from + bytes / 2, bytes / 2, to + 4, 4);
        break;
    default:
        break;
    }
}

// A reader that refuses to step past the end of the block.
struct reader {
    const uint8_t *data;
    size_t size, at = 0;
    bool ok = true;
    uint64_t get(size_t bytes)
    {
        if (!ok || bytes > size - at) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < bytes; ++i)
            v = v << 8 | data[at + i];
        at += bytes;
        return v;
    }
    void skip(size_t bytes)
    {
        if (!ok || bytes > size - at)
            ok = false;
        else
            at += bytes;
    }
};

}  // namespace

extern "C" {

uint32_t uiimzTagValueSize(int32_t type)
{
    switch (type) {
    case 3: return 2;
    case 4: return 4;
    case 5: return 8;
    default: return 1;
    }
}

int uiimzEncodeTags(ut_context *context, const ui_image_tags *tags, uint8_t **block, size_t *size)
{
    if (!tags || !block || !size)
        return 1;
    std::vector<uint8_t> out;
    put(out, tags->format & 0xFF, 1);
    put(out, 1, 1);
    put(out, 2, 1);
    put(out, uint32_t(tags->count), 2);
    put(out, 7, 2);
    for (int32_t i = 0; i < tags->count; ++i) {
        const ui_image_tag &t = tags->tags[i];
        uint32_t s = uiimzTagValueSize(t.type);
        put(out, t.group, 2);
        put(out, uint32_t(t.type), 1);
        put(out, uint32_t(t.count), 4);
        put(out, s, 1);
        size_t bytes = size_t(std::max(t.count, 0)) * s;
        const auto *v = static_cast<const uint8_t *>(t.value);
        if (v)
            out.insert(out.end(), v, v + bytes);
        else
            out.insert(out.end(), bytes, 0);
    }
    *block = static_cast<uint8_t *>(uiapcal(context, out.size()));
    if (!*block)
        return 12;
    std::memcpy(*block, out.data(), out.size());
    *size = out.size();
    return 0;
}

void uiimzFreeTags(ut_context *context, ui_image_tags *tags)
{
    if (!tags)
        return;
    for (int32_t i = 0; i < tags->count && tags->tags; ++i)
        uiapcfr(context, tags->tags[i].value);
    uiapcfr(context, tags->tags);
    tags->tags = nullptr;
    tags->count = 0;
}

int uiimzDecodeTags(ut_context *context, ui_image_tags *tags, const uint8_t *block, size_t size)
{
    if (!tags || !block)
        return 1;
    reader in{block, size};
    tags->format = uint32_t(in.get(1));
    in.skip(1);
    size_t count_size = size_t(in.get(1));
    int32_t count = int32_t(in.get(2));
    in.skip(count_size >= 2 ? count_size - 2 : 0);
    size_t header = size_t(in.get(2));
    tags->count = 0;
    tags->tags = nullptr;
    if (!in.ok || header < 7)
        return 1;
    if (count == 0)
        return 0;
    // an entry takes at least 8 bytes, so a count the block cannot hold is refused before allocating
    if (size_t(count) > (size - in.at) / 8)
        return 1;
    auto *array = static_cast<ui_image_tag *>(uiapcal(context, sizeof(ui_image_tag) * size_t(count)));
    if (!array)
        return 12;
    std::memset(array, 0, sizeof(ui_image_tag) * size_t(count));
    tags->tags = array;
    for (int32_t i = 0; i < count; ++i) {
        ui_image_tag &t = array[i];
        t.group = uint16_t(in.get(2));
        t.type = int32_t(in.get(1));
        uint32_t c = uint32_t(in.get(4));
        in.skip(header - 7);
        size_t s = size_t(in.get(1));
        if (!in.ok || (c && (s == 0 || c > (size - in.at) / s))) {
            tags->count = i;
            uiimzFreeTags(context, tags);
            return 1;
        }
        t.count = int32_t(c);
        tags->count = i + 1;
        if (c == 0)
            continue;
        const size_t own = uiimzTagValueSize(t.type);
        t.value = uiapcal(context, c * own);
        if (!t.value) {
            uiimzFreeTags(context, tags);
            return 12;
        }
        auto *values = static_cast<uint8_t *>(t.value);
        std::memset(values, 0, c * own);
        for (uint32_t k = 0; k < c; ++k)
            read_value(t.type, block + in.at + k * s, s, values + k * own);
        in.skip(c * s);
    }
    tags->count = count;
    return 0;
}

}  // extern "C"
