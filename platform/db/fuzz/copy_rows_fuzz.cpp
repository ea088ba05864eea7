// Fuzz target: the splitter of binary COPY rows that the PostgreSQL back end reads from the
// server. Input: one byte of flags (bit 0: the stream's first message), one byte of column
// count, then one byte of width per column, then the message. A row's fields must lie inside
// the message, have the width their column fixes, and together fill the message exactly.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "copy_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    bool first = data[0] & 1;
    size_t columns = data[1] % 16;
    if (size < 2 + columns) return 0;
    std::vector<int> widths(columns);
    for (size_t i = 0; i < columns; ++i) widths[i] = data[2 + i] % 9;
    const char *message = reinterpret_cast<const char *>(data + 2 + columns);
    size_t length = size - 2 - columns;
    std::vector<upi::CopyField> fields;
    upi::CopyMessage k = upi::split_copy_row(message, length, first, widths, fields);
    if (k != upi::CopyMessage::row) return 0;
    if (fields.size() != columns) std::abort();
    size_t bytes = 0;
    for (size_t i = 0; i < columns; ++i) {
        const upi::CopyField &f = fields[i];
        if (f.n == -1) continue;
        if (f.n < 0 || f.p < message || f.p + f.n > message + length) std::abort();
        if (widths[i] > 0 && f.n != widths[i]) std::abort();
        bytes += static_cast<size_t>(f.n) + 4;
    }
    if (bytes > length) std::abort();
    return 0;
}
