// The rows of a binary COPY stream as PostgreSQL sends them, one message per row: a 16-bit
// field count (-1 ends the stream), then per field a 32-bit length (-1: null) and its bytes,
// all big-endian. The stream's first message opens with the header: the signature, 32-bit
// flags and a 32-bit length of the header extension that follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace upi {

struct CopyField {
    const char *p = nullptr;
    int32_t n = -1;  // bytes at p; -1 for a null
};

enum class CopyMessage { row, end, header_only, bad };

// The 32-bit big-endian number at p, on any byte order.
inline uint32_t be32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Walks the row (or end) that a message holds from p to end, after any header: the field
// count, then every field's length checked against the bytes left and the column's width
// before field(i, value, n) is called with it (n -1 and value null for a null). A message
// found bad part way has had field called for the fields before the fault.
template <class Field>
inline CopyMessage walk_copy_row(const unsigned char *p, const unsigned char *end, const int *width, size_t columns,
                                 Field &&field) {
    if (end - p < 2) return CopyMessage::bad;
    const auto count = static_cast<int16_t>(p[0] << 8 | p[1]);
    p += 2;
    if (count == -1) return p == end ? CopyMessage::end : CopyMessage::bad;
    if (count < 0 || static_cast<size_t>(count) != columns) return CopyMessage::bad;
    for (size_t i = 0; i < columns; ++i) {
        if (end - p < 4) return CopyMessage::bad;
        const uint32_t n = be32(p);
        p += 4;
        if (n == 0xFFFFFFFFu) {
            field(i, static_cast<const char *>(nullptr), int32_t{-1});
            continue;
        }
        // A negative length other than -1 is above any length left.
        if (n > static_cast<size_t>(end - p) || (width[i] > 0 && n != static_cast<uint32_t>(width[i])))
            return CopyMessage::bad;
        field(i, reinterpret_cast<const char *>(p), static_cast<int32_t>(n));
        p += n;
    }
    return p == end ? CopyMessage::row : CopyMessage::bad;
}

// Splits one message of the stream into out (resized to the columns). first: the stream's
// first message, which carries the header. widths[i] > 0 is the byte count that every value
// of column i has in binary form (its type's fixed width), 0 when the width varies. A message
// that does not have exactly that shape is bad.
CopyMessage split_copy_row(const char *message, size_t length, bool first, const std::vector<int> &widths,
                           std::vector<CopyField> &out);

}  // namespace upi
