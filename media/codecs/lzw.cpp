// The LZW engine of the TIFF variant (codecs LZWN and LZWH, most significant bit first,
// early width change) and the GIF variant (codec GIFC, least significant bit first), with
// the TIFF horizontal-differencing predictor of LZWH.
//
// Both decoders keep a table entry as the place and length of its string in the output
// already written, so a code costs one short copy instead of a walk of its prefix chain.
#include "codec_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace mmcodec {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kTableSize = 4096;
constexpr uint32_t kBuckets = 1009;
constexpr uint32_t kChunk = 10000;
constexpr uint32_t kOutChunk = 40000;

// A growable byte buffer that is not cleared on growth, since every byte is written before
// it is read.
class Bytes {
public:
    ~Bytes() { std::free(data_); }
    uint8_t *data() { return data_; }
    size_t size() const { return size_; }
    void reserve(size_t n)
    {
        if (n <= capacity_)
            return;
        size_t want = std::max(n, capacity_ + capacity_ / 2);
        auto *p = static_cast<uint8_t *>(std::realloc(data_, want));
        if (!p)
            throw std::bad_alloc();
        data_ = p;
        capacity_ = want;
    }
    void set_size(size_t n) { size_ = n; }
    size_t capacity() const { return capacity_; }

private:
    uint8_t *data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

class CodeWriter {
public:
    explicit CodeWriter(bool gif) : gif_(gif) {}
    void put(uint32_t code, int width)
    {
        if (gif_) {
            acc_ |= uint64_t(code) << bits_;
            bits_ += width;
            while (bits_ >= 8) {
                out.push_back(static_cast<uint8_t>(acc_));
                acc_ >>= 8;
                bits_ -= 8;
            }
        } else {
            acc_ = (acc_ << width) | code;
            bits_ += width;
            while (bits_ >= 8) {
                bits_ -= 8;
                out.push_back(static_cast<uint8_t>(acc_ >> bits_));
            }
        }
    }
    void finish()
    {
        if (bits_ > 0)
            out.push_back(static_cast<uint8_t>(gif_ ? acc_ : acc_ << (8 - bits_)));
        bits_ = 0;
    }
    std::vector<uint8_t> out;

private:
    bool gif_;
    uint64_t acc_ = 0;
    int bits_ = 0;
};

struct HashEntry {
    uint16_t code;
    uint16_t prefix;
    uint8_t byte;
};

class StringTable {
public:
    StringTable() : buckets_(kBuckets) {}
    int find(uint32_t prefix, uint8_t byte) const
    {
        for (const HashEntry &e : buckets_[hash(prefix, byte)])
            if (e.prefix == prefix && e.byte == byte)
                return e.code;
        return -1;
    }
    void add(uint32_t prefix, uint8_t byte, uint32_t code)
    {
        auto &b = buckets_[hash(prefix, byte)];
        if (b.capacity() == 0)
            b.reserve(8);
        b.push_back(HashEntry{static_cast<uint16_t>(code), static_cast<uint16_t>(prefix), byte});
    }
    void clear()
    {
        for (auto &b : buckets_)
            b.clear();
    }

private:
    static uint32_t hash(uint32_t prefix, uint8_t byte) { return (prefix * 263u + byte * 4099u) % kBuckets; }
    std::vector<std::vector<HashEntry>> buckets_;
};

void difference_rows(uint8_t *data, uint32_t rows, uint32_t stride, uint32_t step)
{
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t *row = data + size_t(r) * stride;
        for (uint32_t i = stride; i-- > step;)
            row[i] = static_cast<uint8_t>(row[i] - row[i - step]);
    }
}

void undifference_rows(uint8_t *data, uint32_t rows, uint32_t stride, uint32_t step)
{
    for (uint32_t r = 0; r < rows; ++r) {
        uint8_t *row = data + size_t(r) * stride;
        for (uint32_t i = step; i < stride; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - step]);
    }
}

int write_output(ut_context *context, mmmm_segment *dest, uint32_t *position, const uint8_t *data, size_t n,
                 uint64_t room_hint)
{
    if (uint64_t(*position) + n > 0xFFFFFFFFu)
        return MM_NO_MEMORY;
    if (ensure_size(context, dest, std::max<uint64_t>(uint64_t(*position) + n, room_hint)))
        return MM_NO_MEMORY;
    *position += mmmmss(context, dest, data, *position, static_cast<uint32_t>(n));
    return MM_OK;
}

// A table entry is a run of bytes already written: each string the decoder adds is the
// previous string followed by the first byte of the current one, and those lie next to each
// other in the output.
struct StringRef {
    uint32_t offset;
    uint32_t length;
};

// Copies an earlier string (which ends at or before the destination) forward.
inline void copy_string(uint8_t *to, const uint8_t *from, uint32_t length)
{
    if (length <= 16) {
        for (uint32_t i = 0; i < length; ++i)
            to[i] = from[i];
        return;
    }
    std::memcpy(to, from, length);
}

// The string that is the previous one plus its own first byte: the previous string ends
// where this one starts, so it is copied whole and the first byte repeated after it.
inline void repeat_string(uint8_t *to, const uint8_t *from, uint32_t length)
{
    std::memmove(to, from, length - 1);
    to[length - 1] = from[0];
}

} // namespace

namespace {

// Where the TIFF decoder writes: the destination's locked block while the output fits in
// it, else a buffer of its own that the output moves to when it first outgrows the block.
struct DecodeArea {
    uint8_t *data;
    size_t capacity;
    Bytes spill;
    bool spilled = false;
    // Makes room for `need` bytes in all; returns the (possibly moved) buffer.
    uint8_t *grow(size_t produced, size_t need)
    {
        if (!spilled) {
            spill.reserve(need);
            std::memcpy(spill.data(), data, produced);
            spilled = true;
        } else {
            spill.reserve(need);
        }
        data = spill.data();
        capacity = spill.capacity();
        return data;
    }
};

template <typename Room>
inline __attribute__((always_inline)) int decode_codes(const uint8_t *&p, const uint8_t *end, StringRef *table,
                                                       uint8_t *&buffer, size_t &produced, Room &room)
{
    uint64_t acc = 0;
    int bits = 0, width = 9;
    uint32_t next = kFirstFree, widen_at = 511;
    StringRef prev{0, 0};
    auto read = [&](uint32_t &code) {
        if (bits < 32) {
            if (end - p >= 4) {
                acc = (acc << 32) | (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
                p += 4;
                bits += 32;
            } else {
                while (bits <= 56 && p < end) {
                    acc = (acc << 8) | *p++;
                    bits += 8;
                }
            }
            if (bits < width)
                return false;
        }
        bits -= width;
        code = uint32_t(acc >> bits) & ((1u << width) - 1);
        return true;
    };
    uint32_t code;
    if (!read(code) || code != kClear)
        return MM_BAD_DATA;
    int status = MM_OK;
    for (;;) {
        // Just after a Clear: a single byte starts the table again.
        width = 9;
        widen_at = 511;
        next = kFirstFree;
        if (!read(code))
            return MM_BAD_DATA;
        if (code == kClear)
            continue;
        if (code == kEnd)
            return status;
        if (code > 255) {
            status = MM_DAMAGED;
            continue;
        }
        room(1);
        buffer[produced] = uint8_t(code);
        prev = StringRef{uint32_t(produced), 1};
        ++produced;
        for (;;) {
            if (!read(code))
                return MM_BAD_DATA;
            StringRef current;
            if (code < 256) {
                room(1);
                buffer[produced] = uint8_t(code);
                current = StringRef{uint32_t(produced), 1};
            } else if (code >= kFirstFree && code < next) {
                current = table[code];
                room(current.length);
                copy_string(buffer + produced, buffer + current.offset, current.length);
                current.offset = uint32_t(produced);
            } else if (code >= next) {
                current = StringRef{uint32_t(produced), prev.length + 1};
                room(current.length);
                repeat_string(buffer + produced, buffer + prev.offset, current.length);
            } else if (code == kEnd) {
                return status;
            } else {
                break;
            }
            produced += current.length;
            table[next] = StringRef{prev.offset, prev.length + 1};
            if (++next == widen_at && width < 12) {
                ++width;
                widen_at = widen_at * 2 + 1;
            }
            if (next == kTableSize)
                return MM_DAMAGED;
            prev = current;
        }
    }
}

// Decodes a TIFF-variant code stream into the area from produced on; returns the status.
int decode_tiff_codes(const uint8_t *p, const uint8_t *end, DecodeArea &area, size_t &total)
{
    // Locals rather than the caller's objects, which the byte stores below could alias.
    StringRef table[kTableSize];
    uint8_t *buffer = area.data;
    size_t capacity = area.capacity;
    size_t produced = total;
    auto room = [&](size_t length) {
        if (produced + length > capacity) {
            buffer = area.grow(produced, produced + size_t(end - p) * 3 / 2 + 2 * kTableSize);
            capacity = area.capacity;
        }
    };
    int status = decode_codes(p, end, table, buffer, produced, room);
    total = produced;
    return status;
}
} // namespace

void lzw_estimate(ut_context *, uint16_t, mmcm_codec_request *request, mmcm_estimate *estimate, int direction)
{
    estimate->mask = 0;
    if (direction != MMCM_DECOMPRESS || (request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) !=
                                            (MMCM_REQ_KIND | MMCM_REQ_SIZE))
        return;
    if (request->kind != MM_KIND_PALETTE8)
        return;
    uint64_t size = uint64_t(request->width) * request->height;
    if (size > 0xFFFFFFFFu)
        return;
    estimate->mask = MMCM_ESTIMATE_SIZE;
    estimate->size = static_cast<uint32_t>(size);
}

int lzw_compress(ut_context *context, uint16_t codec, void **, mmcm_codec_request *request, mmmm_segment *dest,
                 uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        if (!(request->mask & MMCM_REQ_KIND))
            return MM_MISSING_FIELDS;
        bool gif = codec == MMCM_GIFC;
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        std::vector<uint8_t> input(length);
        if (length && mmmmsg(context, request->source, input.data(), offset, length) != length)
            return MM_DAMAGED;
        if (codec == MMCM_LZWH) {
            if (!(request->mask & MMCM_REQ_SIZE))
                return MM_MISSING_FIELDS;
            uint32_t stride = row_bytes(request->kind, request->width);
            uint32_t step = request->kind == MM_KIND_RGB24 ? 3 : 1;
            uint32_t rows = stride ? std::min<uint64_t>(request->height, length / stride) : 0;
            difference_rows(input.data(), rows, stride, step);
            // The caller's source holds the differenced rows afterwards, as the TIFF writer expects.
            uint32_t n = rows * stride;
            if (n && mmmmss(context, request->source, input.data(), offset, n) != n)
                return MM_BAD_DATA;
        }
        CodeWriter w(gif);
        w.out.reserve(kOutChunk + 16);
        StringTable table;
        int width = 9;
        uint32_t next = kFirstFree;
        uint64_t hint = uint64_t(*position) + length + length / 2;
        w.put(kClear, width);
        if (length > 0) {
            uint32_t current = input[0];
            for (uint32_t i = 1; i < length; ++i) {
                uint8_t c = input[i];
                int found = table.find(current, c);
                if (found >= 0) {
                    current = static_cast<uint32_t>(found);
                    continue;
                }
                w.put(current, width);
                if (gif) {
                    if (next >= (1u << width) && width < 12)
                        ++width;
                    table.add(current, c, next);
                    ++next;
                    if (next == kTableSize) {
                        w.put(kClear, width);
                        table.clear();
                        width = 9;
                        next = kFirstFree;
                    }
                } else {
                    table.add(current, c, next);
                    ++next;
                    if (next == kTableSize - 1) {
                        w.put(kClear, width);
                        table.clear();
                        width = 9;
                        next = kFirstFree;
                    } else if (next > (1u << width) - 1 && width < 12) {
                        ++width;
                    }
                }
                current = c;
                if (i % kChunk == 0 && w.out.size() >= kOutChunk) {
                    if (int s = write_output(context, dest, position, w.out.data(), w.out.size(), hint))
                        return s;
                    w.out.clear();
                }
            }
            w.put(current, width);
            // The decoder adds one more entry on reading the last string, so End goes out
            // at the width it will then expect.
            if (gif) {
                if (next >= (1u << width) && width < 12)
                    ++width;
            } else if (next + 1 == kTableSize - 1) {
                w.put(kClear, width);
                width = 9;
            } else if (next + 1 > (1u << width) - 1 && width < 12) {
                ++width;
            }
        }
        w.put(kEnd, width);
        w.finish();
        return write_output(context, dest, position, w.out.data(), w.out.size(), hint);
    });
}

int lzw_decompress(ut_context *context, uint16_t codec, void **, mmcm_codec_request *request, mmmm_segment *dest,
                   uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        if (!(request->mask & MMCM_REQ_KIND))
            return MM_MISSING_FIELDS;
        bool predictor = codec == MMCM_LZWH;
        if (predictor && !(request->mask & MMCM_REQ_SIZE))
            return MM_MISSING_FIELDS;
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        if (length < 2)
            return MM_MISSING_FIELDS;
        uint32_t stride = row_bytes(request->kind, request->width);
        uint64_t expected = (request->mask & MMCM_REQ_SIZE) ? uint64_t(stride) * request->height
                                                            : uint64_t(length) * 3 / 2;
        if (ensure_size(context, dest, uint64_t(*position) + expected))
            return MM_NO_MEMORY;
        Input in;
        if (int s = in.open(context, request->source, offset, length))
            return s;

        // Decode straight into the destination when one block holds the room after the
        // output position.
        DecodeArea area{nullptr, 0, {}, false};
        void *at = nullptr;
        uint32_t run = mmmmla(context, dest, &at, *position);
        area.data = static_cast<uint8_t *>(at);
        area.capacity = run;
        if (run == 0)
            area.grow(0, size_t(std::min<uint64_t>(expected, 1u << 30)) + 2 * kTableSize);
        size_t produced = 0;
        int status = decode_tiff_codes(in.data(), in.data() + in.size(), area, produced);
        uint8_t *out = area.data;
        if (predictor && stride) {
            uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(request->height, produced / stride));
            undifference_rows(out, rows, stride, request->kind == MM_KIND_RGB24 ? 3 : 1);
        }
        if (run)
            mmmmua(context, dest, *position);
        if (!area.spilled) {
            *position += uint32_t(produced);
            return status;
        }
        if (int s = write_output(context, dest, position, out, produced, 0))
            return s;
        return status;
    });
}

int gif_decompress(ut_context *context, uint16_t codec, void **, mmcm_codec_request *request, mmmm_segment *dest,
                   uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        mmcm_estimate est{};
        lzw_estimate(context, codec, request, &est, MMCM_DECOMPRESS);
        if (!(est.mask & MMCM_ESTIMATE_SIZE))
            return MM_MISSING_FIELDS;
        if (ensure_size(context, dest, uint64_t(*position) + est.size))
            return MM_NO_MEMORY;
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        Input in;
        if (int s = in.open(context, request->source, offset, length))
            return s;
        const uint8_t *p = in.data();
        const uint8_t *end = p + in.size();
        uint32_t lead = (in.size() > 0 ? p[0] : 0) | (in.size() > 1 ? p[1] << 8 : 0);
        int width = 0;
        for (int w = 3; w <= 12 && !width; ++w)
            if (lead & (1u << (w - 1)))
                width = w;
        if (!width)
            return MM_BAD_DATA;
        const int initial = width;
        const uint32_t clear = 1u << (initial - 1), stop = clear + 1;

        std::unique_ptr<StringRef[]> table(new StringRef[kTableSize]);
        size_t limit = est.size;
        // Strings are copied whole and cut at the limit afterwards, so the buffer carries
        // room for one more string.
        Bytes out;
        out.reserve(limit + kTableSize);
        size_t produced = 0;
        uint64_t acc = 0;
        int bits = 0;
        uint32_t next = clear + 2;
        bool have_prev = false;
        StringRef prev{0, 0};
        int status = MM_OK;
        while (produced < limit) {
            if (bits < 32) {
                if (end - p >= 4) {
                    acc |= uint64_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24)
                           << bits;
                    p += 4;
                    bits += 32;
                } else {
                    while (bits <= 56 && p < end) {
                        acc |= uint64_t(*p++) << bits;
                        bits += 8;
                    }
                }
            }
            if (bits < width)
                break;
            uint32_t code = uint32_t(acc) & ((1u << width) - 1);
            acc >>= width;
            bits -= width;
            if (code == clear) {
                width = initial;
                next = clear + 2;
                have_prev = false;
                continue;
            }
            if (code == stop)
                break;
            if (!have_prev && code >= clear) {
                status = MM_BAD_DATA;
                break;
            }
            if (have_prev && next >= kTableSize) {
                if (code < next)
                    status = MM_BAD_DATA;
                break;
            }
            StringRef current = code < clear ? StringRef{uint32_t(produced), 1}
                                : code < next ? table[code]
                                              : StringRef{prev.offset, prev.length + 1};
            if (current.length > kTableSize) {
                status = MM_BAD_DATA;
                break;
            }
            uint8_t *o = out.data() + produced;
            if (code < clear)
                *o = uint8_t(code);
            else if (code < next)
                copy_string(o, out.data() + current.offset, current.length);
            else
                repeat_string(o, out.data() + current.offset, current.length);
            current.offset = uint32_t(produced);
            produced += current.length;
            if (have_prev) {
                table[next] = StringRef{prev.offset, prev.length + 1};
                ++next;
                if (next == (1u << width) && width < 12)
                    ++width;
            }
            prev = current;
            have_prev = true;
        }
        produced = std::min(produced, limit);
        *position += mmmmss(context, dest, out.data(), *position, static_cast<uint32_t>(produced));
        return status;
    });
}

} // namespace mmcodec
