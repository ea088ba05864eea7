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

// Splits one message of the stream into out (resized to the columns). first: the stream's
// first message, which carries the header. widths[i] > 0 is the byte count that every value
// of column i has in binary form (its type's fixed width), 0 when the width varies. A message
// that does not have exactly that shape is bad.
CopyMessage split_copy_row(const char *message, size_t length, bool first, const std::vector<int> &widths,
                           std::vector<CopyField> &out);

}  // namespace upi
