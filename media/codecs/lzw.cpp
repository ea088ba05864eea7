// The LZW engine of the TIFF variant (codecs LZWN and LZWH, most significant bit first,
// early width change) and the GIF variant (codec GIFC, least significant bit first), with
// the TIFF horizontal-differencing predictor of LZWH.
//
// Both decoders keep a table entry as the place and length of its string in the output
// already written, so a code costs one short copy instead of a walk of its prefix chain.
// The TIFF decoder, which reads the largest images, also keeps each string's first bytes in
// its entry and splits its loop into a fast path and a careful step (see TiffDecoder); a
// sized request's output ends at the rows asked for, however far the codes would expand.
#include "codec_internal.h"

#include <algorithm>
#include <cstdint>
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
    // Grows by half at least, but never beyond `most` unless n itself is.
    void reserve(size_t n, size_t most = SIZE_MAX)
    {
        if (n <= capacity_)
            return;
        size_t want = std::max(n, std::min(capacity_ + capacity_ / 2, most));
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

// The TIFF decoder's string table is two arrays in one block:
//   [entries: kTableSize words][offsets: kTableSize]
// An entry word holds a string's length in its high half and its first four bytes (fewer
// for a shorter string, the rest zero) in its low half, so that a string of up to four
// bytes, nearly every string of a busy image, is written from the table alone without
// reading the output back; literals are such strings. Longer strings are copied from their
// place in the output, which the offsets give. Strings are written in whole words where
// the output has kSlack bytes to spare beyond them; the next string overwrites the excess.
constexpr size_t kOffsetsAt = kTableSize * 8;
constexpr size_t kTableBlock = kOffsetsAt + kTableSize * 4;
constexpr size_t kSlack = 16;
constexpr uint64_t kOneLonger = uint64_t(1) << 32;
// Clear and End have no string: a length no output has room for sends them off the
// common path.
constexpr uint64_t kNoString = uint64_t(0x80000000u) << 32;

inline uint64_t *entries(uint8_t *t)
{
    return reinterpret_cast<uint64_t *>(t);
}

inline uint32_t *offsets(uint8_t *t)
{
    return reinterpret_cast<uint32_t *>(t + kOffsetsAt);
}

// The entry of the string `entry` followed by the byte `next`.
inline uint64_t extended(uint64_t entry, uint8_t next)
{
    const uint32_t length = uint32_t(entry >> 32);
    return entry + kOneLonger + uint32_t(uint64_t(next) << (8 * std::min(length, 4u)));
}

// Where the decoder stands: the input and the bits taken from it ahead of use (kept at the
// top of a 64-bit word, most significant first), the table's state, the previous string
// (its entry, and where it starts: it ends where the output does) and the output's end.
struct Cursor {
    const uint8_t *p, *end;
    uint64_t acc = 0;
    int count = 0, width = 9;
    uint32_t next = kFirstFree, widen_at = 511;
    uint64_t prev = 0;
    uint32_t prev_at = 0;
    size_t out = 0;

    // Tops up the bits with one unaligned load; needs eight bytes of input.
    void refill()
    {
        uint64_t word;
        std::memcpy(&word, p, 8);
        acc |= __builtin_bswap64(word) >> count;
        p += (63 - count) >> 3;
        count |= 56;
    }
    uint32_t peek() const { return uint32_t(acc >> (64 - width)); }
    void skip()
    {
        acc <<= width;
        count -= width;
    }
    // Takes the next code; false at the end of the input.
    bool read(uint32_t &code)
    {
        if (end - p >= 8) {
            refill();
        } else {
            while (count <= 56 && p < end) {
                acc |= uint64_t(*p++) << (56 - count);
                count += 8;
            }
            if (count < width)
                return false;
        }
        code = peek();
        skip();
        return true;
    }
    // The entry of a code: a code not yet in the table is the previous string plus its own
    // first byte.
    uint64_t entry_of(uint8_t *t, uint32_t code) const
    {
        return code < next ? entries(t)[code] : extended(prev, uint8_t(prev));
    }
    uint32_t place_of(uint8_t *t, uint32_t code) const { return code < next ? offsets(t)[code] : prev_at; }
    // Writes the string of `code`, whose entry is e, in whole words (kSlack to spare).
    __attribute__((always_inline)) void write_over(uint8_t *a, uint8_t *t, uint32_t code, uint64_t e) const
    {
        const uint32_t length = uint32_t(e >> 32);
        if (__builtin_expect(length <= 4, 1)) {
            const uint32_t head = uint32_t(e);
            std::memcpy(a + out, &head, 4);
            return;
        }
        // A string that repeats its own first byte reads that byte at the output's end,
        // before it is written, so the last byte is set again.
        const uint32_t from = place_of(t, code);
        uint8_t word[16];
        for (uint32_t i = 0; i < length; i += 16) {
            std::memcpy(word, a + from + i, 16);
            std::memcpy(a + out + i, word, 16);
        }
        a[out + length - 1] = a[from + length - 1];
    }
    // Writes the first `n` bytes of the string of `code` exactly. Byte by byte, since a
    // string that repeats its own first byte reads what this loop writes.
    void write_exact(uint8_t *a, uint8_t *t, uint32_t code, uint64_t e, size_t n) const
    {
        if (uint32_t(e >> 32) <= 4) {
            for (size_t i = 0; i < n; ++i)
                a[out + i] = uint8_t(uint32_t(e) >> (8 * i));
            return;
        }
        const uint32_t from = place_of(t, code);
        for (size_t i = 0; i < n; ++i)
            a[out + i] = a[from + i];
    }
    // After the string of entry e is written: the table's new entry, and the output's end;
    // false when the table is full.
    __attribute__((always_inline)) bool enter(uint8_t *t, uint64_t e)
    {
        entries(t)[next] = extended(prev, uint8_t(e));
        offsets(t)[next] = prev_at;
        prev = e;
        prev_at = uint32_t(out);
        out += uint32_t(e >> 32);
        if (__builtin_expect(++next == widen_at, 0)) {
            if (next == kTableSize)
                return false;
            ++width;
            widen_at = width == 12 ? kTableSize : widen_at * 2 + 1;
        }
        return true;
    }
};

// Takes every code that needs no decision beyond the common path: no Clear or End, room
// enough below fast_end, eight bytes of input left. It stops before any other code, leaving
// it unread. One refill gives at least 56 bits, so two codes of at most 12 follow it. The
// cursor is worked on as a local copy, which the compiler keeps in registers (the byte
// stores could alias the caller's copy and would force it back to memory); this function
// calls nothing, so every register is free for it.
__attribute__((noinline)) bool fast_codes(Cursor &where, uint8_t *a, uint8_t *t, size_t fast_end)
{
    Cursor c = where;
    const uintptr_t last = uintptr_t(c.end) - 8;
    auto one = [&]() __attribute__((always_inline)) {
        const uint32_t code = c.peek();
        const uint64_t e = c.entry_of(t, code);
        if (__builtin_expect(c.out + (e >> 32) > fast_end, 0))
            return 0;
        c.skip();
        c.write_over(a, t, code, e);
        return c.enter(t, e) ? 1 : -1;
    };
    int step = 1;
    while (uintptr_t(c.p) <= last) {
        c.refill();
        step = one();
        if (step <= 0)
            break;
        step = one();
        if (step <= 0)
            break;
    }
    where = c;
    return step >= 0;
}

class TiffDecoder {
public:
    // Output goes to `into` (capacity bytes) when given, else to a buffer of the decoder's
    // own, taking `first` bytes to start with and growing as needed. limit: the most bytes
    // the output may take (a strip's expected size caps a stream that would otherwise
    // expand without end).
    TiffDecoder(uint8_t *into, size_t capacity, size_t limit, size_t first) : a_(into), capacity_(capacity), stop_(limit)
    {
        table_.reserve(kTableBlock);
        uint8_t *t = table_.data();
        for (uint32_t c = 0; c < 256; ++c)
            entries(t)[c] = kOneLonger | c;
        entries(t)[kClear] = entries(t)[kEnd] = kNoString;
        if (!a_) {
            own_.reserve(std::min(limit, first) + kSlack);
            a_ = own_.data();
            capacity_ = own_.capacity();
        }
        fit();
    }

    // Decodes a whole code stream; output() and produced() give what it made.
    int decode(const uint8_t *p, const uint8_t *end);
    uint8_t *output() { return a_; }
    size_t produced() const { return produced_; }

private:
    // Where strings may still be written in whole words.
    void fit() { fast_end_ = capacity_ >= kSlack ? std::min(stop_, capacity_ - kSlack) : 0; }
    // Writes the string of `code` (entry e) and its table entry where the common path
    // cannot: exactly, growing the decoder's own buffer, or cut at the limit. False when
    // the output or the table is full; status tells which.
    bool careful(Cursor &c, uint32_t code, uint64_t e, int &status);
    int done(const Cursor &c, int status)
    {
        produced_ = c.out;
        return status;
    }

    Bytes table_, own_;
    uint8_t *a_;
    size_t capacity_, stop_, fast_end_ = 0;
    size_t produced_ = 0;
};

bool TiffDecoder::careful(Cursor &c, uint32_t code, uint64_t e, int &status)
{
    const size_t length = uint32_t(e >> 32);
    if (c.out + length > stop_) {
        // The strip is full: keep the part that fits and stop.
        c.write_exact(a_, table_.data(), code, e, stop_ - c.out);
        c.out = stop_;
        return false;
    }
    if (c.out + length > capacity_ && a_ == own_.data()) {
        own_.reserve(c.out + length + size_t(c.end - c.p) * 3 / 2 + 2 * kTableSize + kSlack);
        a_ = own_.data();
        capacity_ = own_.capacity();
        fit();
    }
    c.write_exact(a_, table_.data(), code, e, length);
    if (!c.enter(table_.data(), e)) {
        status = MM_DAMAGED;
        return false;
    }
    return true;
}

// The careful step: one code of any kind, then back to the fast loop.
int TiffDecoder::decode(const uint8_t *p, const uint8_t *end)
{
    Cursor c{p, end};
    uint8_t *const t = table_.data();
    int status = MM_OK;
    uint32_t code;
    if (!c.read(code) || code != kClear)
        return MM_BAD_DATA;
    bool first = true;
    for (;;) {
        if (!first && !fast_codes(c, a_, t, fast_end_))
            return done(c, MM_DAMAGED);
        if (!c.read(code))
            return done(c, MM_BAD_DATA);
        if (first) {
            // Just after a Clear: a single byte starts the table again.
            if (code == kClear)
                continue;
            if (code == kEnd)
                return done(c, status);
            if (code > 255) {
                status = MM_DAMAGED;
                continue;
            }
            if (c.out + 1 > stop_)
                return done(c, status);
            if (c.out + 1 > capacity_) {
                own_.reserve(c.out + 1 + size_t(c.end - c.p) * 3 / 2 + 2 * kTableSize + kSlack);
                a_ = own_.data();
                capacity_ = own_.capacity();
                fit();
            }
            a_[c.out] = uint8_t(code);
            c.prev = entries(t)[code];
            c.prev_at = uint32_t(c.out);
            ++c.out;
            first = false;
            continue;
        }
        const uint64_t e = c.entry_of(t, code);
        if (e == kNoString) {
            if (code == kEnd)
                return done(c, status);
            c.width = 9;
            c.next = kFirstFree;
            c.widen_at = 511;
            first = true;
            continue;
        }
        if (!careful(c, code, e, status))
            return done(c, status);
    }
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
        const bool sized = request->mask & MMCM_REQ_SIZE;
        uint64_t expected = sized ? uint64_t(stride) * request->height : uint64_t(length) * 3 / 2;
        if (ensure_size(context, dest, uint64_t(*position) + expected))
            return MM_NO_MEMORY;
        Input in;
        if (int s = in.open(context, request->source, offset, length))
            return s;

        // A sized request's output stops at its rows, however far the codes would expand,
        // and goes straight into the destination when one block there holds it (the
        // decoder then writes nothing past those rows, where the caller may keep other
        // bytes); otherwise only the segment's 32-bit range bounds it.
        void *at = nullptr;
        const uint32_t run = sized ? mmmmla(context, dest, &at, *position) : 0;
        const bool direct = run >= expected && run > 0;
        if (run && !direct)
            mmmmua(context, dest, *position);
        TiffDecoder decoder(direct ? static_cast<uint8_t *>(at) : nullptr, direct ? size_t(expected) : 0,
                            sized ? size_t(expected) : size_t(0xFFFFFFFFu - *position), size_t(expected));
        int status = decoder.decode(in.data(), in.data() + in.size());
        const size_t produced = decoder.produced();
        if (predictor && stride) {
            uint32_t rows = static_cast<uint32_t>(std::min<uint64_t>(request->height, produced / stride));
            undifference_rows(decoder.output(), rows, stride, request->kind == MM_KIND_RGB24 ? 3 : 1);
        }
        if (direct) {
            mmmmua(context, dest, *position);
            *position += uint32_t(produced);
            return status;
        }
        if (int s = write_output(context, dest, position, decoder.output(), produced, 0))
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
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        // Codes are 3 bits at least and give 4096 bytes at most: a declared size beyond that
        // is refused before anything is allocated for it.
        if (uint64_t(est.size) > uint64_t(length) * 8 / 3 * kTableSize)
            return MM_BAD_DATA;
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
        // The image is decoded into this one buffer, grown as strings arrive rather than sized
        // by the declared image, and handed to the destination at the end. Strings are copied
        // whole and cut at the limit afterwards, so the buffer carries room for one more.
        Bytes out;
        out.reserve(std::min<size_t>(limit, kOutChunk) + kTableSize);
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
            if (produced + current.length > out.capacity())
                out.reserve(produced + current.length, limit + kTableSize);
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
        if (ensure_size(context, dest, uint64_t(*position) + produced))
            return MM_NO_MEMORY;
        *position += mmmmss(context, dest, out.data(), *position, static_cast<uint32_t>(produced));
        return status;
    });
}

} // namespace mmcodec
