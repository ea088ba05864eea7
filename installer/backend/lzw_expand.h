// The expansion of the distribution media's compressed files: a variable-width LZW code read
// most significant bit first, whose header byte sets the largest code. Shared by the copy and
// its fuzz target; not exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hollvard {

class LzwExpander {
public:
    // Expands `size` bytes of a whole compressed file, calling `sink(bytes, count)` with runs of
    // output of about 48 KB (false from the sink stops with 21). 0, 20 for a damaged or empty
    // input, 21.
    template <typename Sink>
    int32_t expand(const unsigned char *data, size_t size, Sink &&sink);

private:
    bool read_code(uint32_t &code);
    void reset();
    // Writes the string of `code` at out_[at] and gives its length.
    size_t string_of(uint32_t code, size_t at);

    const unsigned char *data_ = nullptr;
    size_t size_ = 0;
    size_t next_byte_ = 0;
    uint64_t bits_ = 0;   // the bits read ahead, the lowest `held_` of them not yet used
    uint32_t held_ = 0;
    uint32_t width_ = 9;
    uint32_t largest_ = 511;
    uint32_t last_ = 257;
    // Each entry: its byte in bits 16-23, the code before it in bits 0-15.
    std::vector<uint32_t> entries_;
    std::vector<uint32_t> lengths_;   // the length of each entry's string
    std::vector<unsigned char> out_;
};

inline bool LzwExpander::read_code(uint32_t &code)
{
    // Far from the end, the bits are topped up seven bytes at a time.
    if (held_ < width_ && next_byte_ + 8 <= size_) {
        while (held_ <= 56) {
            bits_ = (bits_ << 8) | data_[next_byte_++];
            held_ += 8;
        }
    }
    while (held_ < width_ && next_byte_ < size_) {
        bits_ = (bits_ << 8) | data_[next_byte_++];
        held_ += 8;
    }
    if (held_ < width_)
        return false;
    held_ -= width_;
    code = uint32_t(bits_ >> held_) & ((1u << width_) - 1u);
    return true;
}

inline void LzwExpander::reset()
{
    width_ = 9;
    last_ = 257;
}

inline size_t LzwExpander::string_of(uint32_t code, size_t at)
{
    // The chain runs from the last byte to the first: each byte goes straight to its place.
    unsigned char *out = out_.data() + at;
    size_t n = code > 257 ? lengths_[code] : 1, p = n;
    while (code > 257) {
        uint32_t entry = entries_[code];
        out[--p] = static_cast<unsigned char>(entry >> 16);
        code = entry & 0xFFFFu;
    }
    out[--p] = static_cast<unsigned char>(code - 2);
    return n;
}

template <typename Sink>
int32_t LzwExpander::expand(const unsigned char *data, size_t size, Sink &&sink)
{
    if (size < 1)
        return 20;
    uint32_t header = data[0];
    if (header > 18)
        return 20;
    largest_ = header <= 9 ? 511u : header >= 16 ? 65535u : (1u << header) - 1u;
    data_ = data + 1;
    size_ = size - 1;
    next_byte_ = 0;
    bits_ = 0;
    held_ = 0;
    entries_.assign(largest_ + 1, 0);
    lengths_.assign(largest_ + 1, 1);
    // Output gathers in one run of about 48 KB; a string never outgrows the room behind it.
    constexpr size_t kRun = 49152;
    out_.assign(kRun + largest_ + 2, 0);
    size_t used = 0;
    auto flush = [&]() {
        bool ok = used == 0 || sink(out_.data(), used);
        used = 0;
        return ok;
    };
    reset();
    uint32_t previous = 0;
    // A code that names no byte or entry yet, at the start or after a reset, means damage.
    auto start = [&]() -> int32_t {
        if (!read_code(previous))
            return 1;
        if (previous < 2 || previous > 257)
            return 20;
        out_[used++] = static_cast<unsigned char>(previous - 2);
        return 0;
    };
    int32_t status = start();
    if (status == 1)
        return 20;
    if (status)
        return status;
    for (uint32_t code; read_code(code);) {
        if (code == 1) {
            reset();
            status = start();
            if (status == 1)
                break;
            if (status)
                return status;
            continue;
        }
        if (code < 2 || code > last_ + 1 || (code == last_ + 1 && last_ + 1 >= largest_))
            return 20;
        size_t at = used;
        if (code > last_) {
            used += string_of(previous, at);
            out_[used++] = out_[at];
        } else {
            used += string_of(code, at);
        }
        if (last_ + 1 < largest_) {
            ++last_;
            entries_[last_] = (uint32_t(out_[at]) << 16) | previous;
            lengths_[last_] = (previous > 257 ? lengths_[previous] : 1) + 1;
            // The width grows behind entries 511, 1,023 ... 32,767.
            if (last_ == (1u << width_) - 1u && width_ < 16)
                ++width_;
        }
        previous = code;
        if (used >= kRun && !flush())
            return 21;
    }
    return flush() ? 0 : 21;
}

}  // namespace hollvard
