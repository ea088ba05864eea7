// See copy_rows.h.
#include "copy_rows.h"

#include <cstring>

namespace upi {

namespace {

constexpr char kSignature[11] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0'};

}  // namespace

CopyMessage split_copy_row(const char *message, size_t length, bool first, const std::vector<int> &widths,
                           std::vector<CopyField> &out) {
    const auto *p = reinterpret_cast<const unsigned char *>(message);
    size_t at = 0;
    if (first) {
        if (length < 19 || std::memcmp(message, kSignature, sizeof kSignature) != 0) return CopyMessage::bad;
        // Bits 16 to 31 of the flags are critical: a stream using any of them (OIDs in every
        // row among them) is not one we asked for.
        if (be32(p + 11) >> 16 != 0) return CopyMessage::bad;
        uint32_t extension = be32(p + 15);
        if (extension > length - 19) return CopyMessage::bad;
        at = 19 + extension;
        if (at == length) return CopyMessage::header_only;
    }
    if (out.size() != widths.size()) out.resize(widths.size());
    CopyField *f = out.data();
    return walk_copy_row(p + at, p + length, widths.data(), widths.size(), [f](size_t i, const char *v, int32_t n) {
        f[i].p = v;
        f[i].n = n;
    });
}

}  // namespace upi
