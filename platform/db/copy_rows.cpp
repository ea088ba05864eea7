// See copy_rows.h.
#include "copy_rows.h"

#include <cstring>

namespace upi {

namespace {

constexpr char kSignature[11] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', '\0'};

uint32_t be32(const unsigned char *p) {
    uint32_t x;
    std::memcpy(&x, p, 4);
    return __builtin_bswap32(x);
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
    // Every message passes here: the fields are walked by pointer, each length checked
    // against the bytes left before it is used.
    const unsigned char *at_p = p + at;
    const unsigned char *const end = p + length;
    const int *width = widths.data();
    for (CopyField *f = out.data(), *last = f + widths.size(); f != last; ++f, ++width) {
        if (end - at_p < 4) return CopyMessage::bad;
        const uint32_t n = be32(at_p);
        at_p += 4;
        if (n == 0xFFFFFFFFu) {
            *f = CopyField{};
            continue;
        }
        // A negative length other than -1 is above any length left.
        if (n > static_cast<size_t>(end - at_p) || (*width > 0 && n != static_cast<uint32_t>(*width)))
            return CopyMessage::bad;
        f->p = reinterpret_cast<const char *>(at_p);
        f->n = static_cast<int32_t>(n);
        at_p += n;
    }
    return at_p == end ? CopyMessage::row : CopyMessage::bad;
}

}  // namespace upi
