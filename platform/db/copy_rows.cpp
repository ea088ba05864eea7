// See copy_rows.h.
#include "copy_rows.h"

#include <cstring>

namespace upi {

namespace {

constexpr char kSignature[11] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0'};

uint32_t be32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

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
    if (length - at < 2) return CopyMessage::bad;
    auto count = static_cast<int16_t>(p[at] << 8 | p[at + 1]);
    at += 2;
    if (count == -1) return at == length ? CopyMessage::end : CopyMessage::bad;
    if (count < 0 || static_cast<size_t>(count) != widths.size()) return CopyMessage::bad;
    if (out.size() != widths.size()) out.resize(widths.size());
    for (size_t i = 0; i < widths.size(); ++i) {
        if (length - at < 4) return CopyMessage::bad;
        auto n = static_cast<int32_t>(be32(p + at));
        at += 4;
        if (n == -1) {
            out[i] = CopyField{};
            continue;
        }
        if (n < 0 || static_cast<size_t>(n) > length - at || (widths[i] > 0 && n != widths[i])) return CopyMessage::bad;
        out[i].p = message + at;
        out[i].n = n;
        at += static_cast<size_t>(n);
    }
    return at == length ? CopyMessage::row : CopyMessage::bad;
}

}  // namespace upi
