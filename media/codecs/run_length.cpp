// The run-length codecs: PackBits (TIFF and PICT), Sun raster RLE and the RLE8/RLE4
// encodings of BMP. Each walks its input as one byte sequence; only the BMP codec and the
// Sun size checks care about rows.
#include "codec_internal.h"

#include <algorithm>
#include <cstring>

namespace mmcodec {

namespace {

// Size in bytes of the stack buffer that both Sun routines fill before each write to the
// destination segment.
constexpr uint32_t kSunWindow = 4096;

// Bytes in one Sun row, rounded up to an even count. A bilevel row of width 9 takes (9 + 7) / 8 =
// 2 bytes and stays 2; a grey8 row of width 5 takes 5 and becomes 6. Both Sun routines check the
// input length against this figure times the height.
uint32_t sun_padded_row(uint32_t kind, uint32_t width)
{
    uint32_t row = kind == MM_KIND_BILEVEL ? (width + 7) / 8 : width;
    return (row + 1) & ~1u;
}

// The kinds whose row size sun_padded_row can work out: one bit per pixel, or one byte per pixel.
// Both Sun routines must test this first, since sun_padded_row counts any kind other than bilevel
// as one byte per pixel.
bool sun_kind(uint32_t kind)
{
    return kind == MM_KIND_BILEVEL || kind == MM_KIND_GREY8 || kind == MM_KIND_PALETTE8;
}

// Bytes in one BMP row, rounded up to a multiple of four. Width 5 takes 5 bytes as PALETTE8 and
// becomes 8; as PALETTE4 it takes (5 + 1) / 2 = 3 and becomes 4.
uint32_t bmp_stride(uint32_t kind, uint32_t width)
{
    uint32_t row = kind == MM_KIND_PALETTE4 ? (width + 1) / 2 : width;
    return ((row + 3) & ~3u) & 0xFFFF;
}

// Writes collected output at the destination, growing it when a write would not fit.
class Sink {
public:
    Sink(ut_context *c, mmmm_segment *d, uint32_t at) : context(c), dest(d), position(at) {}
    // Output not yet written. Callers append here directly and must call flush once more at the
    // end, or the tail is lost.
    std::vector<uint8_t> bytes;
    // Writes the pending bytes at position and moves position past what was stored. An empty
    // buffer counts as success. A short write returns MM_DAMAGED, and the buffer is cleared either
    // way, so the bytes can't be retried.
    int flush(uint32_t grow_step)
    {
        if (bytes.empty())
            return MM_OK;
        uint64_t end = uint64_t(position) + bytes.size();
        if (end > mmmmgs(context, dest)) {
            // Grows by at least grow_step beyond the current size, so that a series of small
            // flushes doesn't resize the segment each time.
            uint64_t want = std::max<uint64_t>(end, uint64_t(mmmmgs(context, dest)) + grow_step);
            if (ensure_size(context, dest, want) != MM_OK)
                return MM_NO_MEMORY;
        }
        uint32_t n = mmmmss(context, dest, bytes.data(), position, static_cast<uint32_t>(bytes.size()));
        position += n;
        bool whole = n == bytes.size();
        bytes.clear();
        return whole ? MM_OK : MM_DAMAGED;
    }
    ut_context *context;
    mmmm_segment *dest;
    // Where the next flush writes. The compressors copy it back to the caller's position only on
    // success, so after a failure the caller still has the starting value.
    uint32_t position;
};

} // namespace

void packbits_estimate(ut_context *, uint16_t, mmcm_codec_request *request, mmcm_estimate *estimate, int direction)
{
    // A zero mask means no estimate. It is cleared first so that each early return below reports
    // that.
    estimate->mask = 0;
    if (direction != MMCM_DECOMPRESS || (request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) !=
                                            (MMCM_REQ_KIND | MMCM_REQ_SIZE))
        return;
    uint64_t size = uint64_t(row_bytes(request->kind, request->width)) * request->height;
    // An empty picture gets no estimate, so packbits_decompress, which relies on this routine to
    // check the request, turns it down with MM_MISSING_FIELDS.
    if (size == 0 || size > 0xFFFFFFFFu)
        return;
    estimate->mask = MMCM_ESTIMATE_SIZE;
    estimate->size = static_cast<uint32_t>(size);
}

int packbits_compress(ut_context *context, uint16_t, void **, mmcm_codec_request *request, mmmm_segment *dest,
                      uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        Input in;
        if (int s = in.open(context, request->source, offset, length))
            return s;
        // Room for a literal-only result, at one header byte per 127 input bytes: 12700 bytes
        // reserve 12800 + 1. Sink still grows the segment if a flush needs more.
        if (ensure_size(context, dest, uint64_t(*position) + uint64_t(length) * 128 / 127 + 1))
            return MM_NO_MEMORY;
        const uint8_t *p = in.data();
        // Sixteen-bit pixels are compared and counted in pairs of bytes, so a header's count means
        // pixels there and bytes for other kinds. The decompressor picks its unit by the same test
        // on the kind.
        uint32_t unit = (request->mask & MMCM_REQ_KIND) && request->kind == MM_KIND_PIXEL16 ? 2 : 1;
        uint32_t units = in.size() / unit;
        auto same = [&](uint32_t a, uint32_t b) { return std::memcmp(p + a * unit, p + b * unit, unit) == 0; };
        // A unit starts a run when the next `need` units are equal (three bytes, or two
        // two-byte units).
        uint32_t need = unit == 1 ? 3 : 2;
        // The subtraction can't wrap, because both callers pass an index below units. A pair of
        // equal bytes isn't enough for a run: 1 1 2 2 2 becomes the literal 01 01 01 and then the
        // run FE 02.
        auto starts_run = [&](uint32_t i) {
            if (units - i < need)
                return false;
            for (uint32_t k = 1; k < need; ++k)
                if (!same(i, i + k))
                    return false;
            return true;
        };
        Sink out(context, dest, *position);
        out.bytes.reserve(std::min<uint32_t>(length + length / 128 + 2, 1u << 20));
        uint32_t i = 0;
        while (i < units) {
            if (starts_run(i)) {
                uint32_t n = need;
                while (n < 128 && i + n < units && same(i, i + n))
                    ++n;
                // A run header is 1 - n as a signed byte, followed by one copy of the unit. Three
                // copies give -2 (FE) and the longest run of 128 gives -127 (81).
                out.bytes.push_back(static_cast<uint8_t>(1 - int(n)));
                out.bytes.insert(out.bytes.end(), p + i * unit, p + (i + 1) * unit);
                i += n;
            } else {
                uint32_t n = 1;
                // The literal goes on until 128 units, the end of the input or the start of the
                // next run, which the outer loop then codes.
                while (n < 128 && i + n < units && !starts_run(i + n))
                    ++n;
                // A literal header is n - 1, from 0 to 127. It is never negative, which is how the
                // decoder tells it from a run.
                out.bytes.push_back(static_cast<uint8_t>(n - 1));
                out.bytes.insert(out.bytes.end(), p + i * unit, p + (i + n) * unit);
                i += n;
            }
            // Flushing at about one megabyte bounds the memory held for large inputs.
            if (out.bytes.size() >= (1u << 20))
                if (int s = out.flush(65000))
                    return s;
        }
        if (int s = out.flush(65000))
            return s;
        *position = out.position;
        return MM_OK;
    });
}

int packbits_decompress(ut_context *context, uint16_t codec, void **, mmcm_codec_request *request,
                        mmmm_segment *dest, uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        mmcm_estimate est{};
        packbits_estimate(context, codec, request, &est, MMCM_DECOMPRESS);
        if (!(est.mask & MMCM_ESTIMATE_SIZE))
            return MM_MISSING_FIELDS;
        if (ensure_size(context, dest, uint64_t(*position) + est.size))
            return MM_NO_MEMORY;
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        Input in;
        if (int s = in.open(context, request->source, offset, length))
            return s;
        // Decode straight into the destination when one block holds the rest of it.
        uint32_t dest_size = mmmmgs(context, dest);
        // Room reaches to the end of the destination, which may be larger than the estimate. Every
        // store below is limited by it.
        uint32_t room = *position < dest_size ? dest_size - *position : 0;
        void *at = nullptr;
        uint32_t run = room ? mmmmla(context, dest, &at, *position) : 0;
        std::vector<uint8_t> staged;
        uint8_t *out = static_cast<uint8_t *>(at);
        // The block reached from position is too short for all the output. Give it back and decode
        // into a staging buffer, which is copied to the segment at the end.
        if (run < room) {
            if (run)
                mmmmua(context, dest, *position);
            staged.resize(room);
            out = staged.data();
        }
        uint32_t unit = request->kind == MM_KIND_PIXEL16 ? 2 : 1;
        const uint8_t *p = in.data();
        const uint8_t *end = p + in.size();
        uint64_t produced = 0;
        int status = MM_OK;
        // Byte units while a whole packet fits on both sides: short literals move as two
        // 8-byte words, runs as memsets.
        if (unit == 1) {
            // These margins stand in for checks inside the loop. A literal packet reads at most 1
            // + 128 bytes, and a short literal touches 16 bytes on both sides whatever its count.
            // Changing the copy widths below means changing the margins too.
            while (end - p >= 130 && produced + 144 <= room) {
                int n = static_cast<int8_t>(*p++);
                if (n >= 0) {
                    uint32_t count = uint32_t(n) + 1;
                    // Sixteen bytes are copied even for a count of 3, but produced moves on by 3
                    // only, so the next packet overwrites the surplus.
                    if (count <= 16) {
                        uint64_t a, b;
                        std::memcpy(&a, p, 8);
                        std::memcpy(&b, p + 8, 8);
                        std::memcpy(out + produced, &a, 8);
                        std::memcpy(out + produced + 8, &b, 8);
                    } else {
                        std::memcpy(out + produced, p, count);
                    }
                    p += count;
                    produced += count;
                } else {
                    // Reverses the compressor's header: FE reads as -2 and gives 1 - (-2) = 3
                    // copies.
                    uint32_t copies = 1u - n;
                    std::memset(out + produced, *p++, copies);
                    produced += copies;
                }
            }
        }
        // Takes the packets the fast loop left, and all packets of two-byte units, checking both
        // ends each time. Packets beyond the room are still parsed but not stored.
        while (p < end) {
            int n = static_cast<int8_t>(*p++);
            if (n >= 0) {
                uint32_t count = (uint32_t(n) + 1) * unit;
                // A literal cut off by the end of the input is shortened to what is there. Those
                // bytes are still stored, and the call returns MM_DAMAGED.
                if (uint32_t(end - p) < count) {
                    status = MM_DAMAGED;
                    count = static_cast<uint32_t>(end - p);
                }
                if (produced < room)
                    std::memcpy(out + produced, p, std::min<uint64_t>(count, room - produced));
                p += count;
                produced += count;
            } else {
                uint32_t copies = 1 - n;
                if (uint32_t(end - p) < unit) {
                    status = MM_DAMAGED;
                    break;
                }
                if (unit == 1) {
                    if (produced < room)
                        std::memset(out + produced, *p, std::min<uint64_t>(copies, room - produced));
                } else {
                    // Stops at the last whole pixel that fits, so half a pixel is never written.
                    for (uint32_t k = 0; k < copies && produced + 2 * k + 2 <= room; ++k)
                        std::memcpy(out + produced + 2 * k, p, 2);
                }
                p += unit;
                produced += uint64_t(copies) * unit;
            }
        }
        uint32_t stored = static_cast<uint32_t>(std::min<uint64_t>(produced, room));
        if (!staged.empty())
            mmmmss(context, dest, staged.data(), *position, stored);
        else if (run)
            mmmmua(context, dest, *position);
        *position += static_cast<uint32_t>(std::min<uint64_t>(produced, 0xFFFFFFFFu - *position));
        return status;
    });
}

int sunrle_decompress(ut_context *context, uint16_t, void **, mmcm_codec_request *request, mmmm_segment *dest,
                      uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        if ((request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) != (MMCM_REQ_KIND | MMCM_REQ_SIZE))
            return MM_MISSING_FIELDS;
        if (!sun_kind(request->kind))
            return MM_DAMAGED;
        uint32_t size = mmmmgs(context, request->source);
        uint32_t length = (request->mask & MMCM_REQ_RANGE) ? std::min(request->source_length, size) : size;
        // Input longer than one and a half times the unpacked size is refused before decoding. A
        // grey8 picture of 10 by 10 unpacks to 100 bytes, so its limit is 150.
        uint64_t limit = uint64_t(sun_padded_row(request->kind, request->width)) * request->height * 3 / 2;
        if (length == 0 || length > limit)
            return MM_DAMAGED;
        Input in;
        if (int s = in.open(context, request->source, 0, length))
            return s;
        const uint8_t *p = in.data();
        const uint8_t *end = p + in.size();
        uint8_t window[kSunWindow];
        uint32_t filled = 0, written = 0;
        // Empties the window into the destination and returns false on a short write. Filled goes
        // back to 0 even then, so the fill loop below always has space and comes to an end.
        auto flush = [&] {
            uint32_t n = mmmmss(context, dest, window, written, filled);
            written += n;
            bool whole = n == filled;
            filled = 0;
            return whole;
        };
        int status = MM_OK;
        while (p < end && status == MM_OK) {
            uint8_t b = *p++;
            uint32_t count = 1;
            // 0x80 is the escape byte. 80 00 stands for a single 0x80, and 80 n v for n + 1 copies
            // of v, so 80 04 07 gives five bytes of 07. Any other byte stands for itself.
            if (b == 0x80) {
                if (p == end) {
                    status = MM_DAMAGED;
                    break;
                }
                uint8_t n = *p++;
                if (n != 0) {
                    if (p == end) {
                        status = MM_DAMAGED;
                        break;
                    }
                    count = n + 1u;
                    b = *p++;
                }
            }
            while (count > 0) {
                // A run may be longer than the space left in the window, so it is laid down in
                // pieces with a flush between them.
                uint32_t k = std::min(count, kSunWindow - filled);
                std::memset(window + filled, b, k);
                filled += k;
                count -= k;
                if (filled == kSunWindow && !flush())
                    status = MM_DAMAGED;
            }
        }
        // After an error the bytes still in the window are dropped, and the position reported
        // counts only what was written.
        if (status == MM_OK && filled && !flush())
            status = MM_DAMAGED;
        *position = written;
        return status;
    });
}

int sunrle_compress(ut_context *context, uint16_t, void **, mmcm_codec_request *request, mmmm_segment *dest,
                    uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        if ((request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) != (MMCM_REQ_KIND | MMCM_REQ_SIZE))
            return MM_MISSING_FIELDS;
        if (!sun_kind(request->kind))
            return MM_DAMAGED;
        uint32_t size = mmmmgs(context, request->source);
        uint32_t length = (request->mask & MMCM_REQ_RANGE) ? std::min(request->source_length, size) : size;
        // The input must be exactly the padded rows, no more and no less. Grey8 of width 5 and
        // height 10 needs 60 bytes, not 50.
        if (uint64_t(length) != uint64_t(sun_padded_row(request->kind, request->width)) * request->height)
            return MM_DAMAGED;
        uint64_t room = uint64_t(request->height) * request->width * 3 / 2;
        if (room > 0xFFFFFFFFu || mmmmsr(context, dest, static_cast<uint32_t>(room)) != MM_OK)
            return MM_NO_MEMORY;
        Input in;
        if (int s = in.open(context, request->source, 0, length)) {
            // The destination was already resized above, so failure sets its size to zero rather
            // than leaving unwritten bytes in it. The error exit at the end does the same.
            mmmmsr(context, dest, 0);
            return s;
        }
        const uint8_t *p = in.data();
        // The window is tested only after a whole piece is stored. A piece adds up to 3 bytes and
        // may start at 4095 filled, hence the 3 spare bytes.
        uint8_t window[kSunWindow + 3];
        uint32_t filled = 0, written = 0;
        bool ok = true;
        auto flush = [&] {
            uint32_t n = mmmmss(context, dest, window, written, filled);
            written += n;
            ok = ok && n == filled;
            filled = 0;
        };
        uint32_t i = 0;
        while (i < length && ok) {
            uint8_t v = p[i];
            uint32_t n = 1;
            while (i + n < length && p[i + n] == v)
                ++n;
            i += n;
            while (n > 0 && ok) {
                // The count byte holds piece - 1, so one code covers at most 256 copies. A run of
                // 300 is split into 256 (80 FF v) and 44 (80 2B v).
                uint32_t piece = std::min<uint32_t>(n, 256);
                n -= piece;
                if (piece >= 2) {
                    window[filled++] = 0x80;
                    window[filled++] = static_cast<uint8_t>(piece - 1);
                    window[filled++] = v;
                } else if (v == 0x80) {
                    window[filled++] = 0x80;
                    window[filled++] = 0x00;
                } else {
                    window[filled++] = v;
                }
                if (filled >= kSunWindow)
                    flush();
            }
        }
        if (ok && filled)
            flush();
        if (!ok) {
            mmmmsr(context, dest, 0);
            return MM_DAMAGED;
        }
        // Cuts the destination from the size reserved above to the bytes really written.
        mmmmsr(context, dest, written);
        *position = written;
        return MM_OK;
    });
}

void bmprle_estimate(ut_context *, uint16_t, mmcm_codec_request *request, mmcm_estimate *estimate, int direction)
{
    estimate->mask = 0;
    if (direction != MMCM_DECOMPRESS || (request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) !=
                                            (MMCM_REQ_KIND | MMCM_REQ_SIZE))
        return;
    if (request->kind != MM_KIND_PALETTE4 && request->kind != MM_KIND_PALETTE8)
        return;
    // Unlike the PackBits estimate, a size of zero is accepted here, so a picture of no rows
    // decodes to nothing and succeeds.
    uint64_t size = uint64_t(bmp_stride(request->kind, request->width)) * request->height;
    if (size > 0xFFFFFFFFu)
        return;
    estimate->mask = MMCM_ESTIMATE_SIZE;
    estimate->size = static_cast<uint32_t>(size);
}

int bmprle_decompress(ut_context *context, uint16_t codec, void **, mmcm_codec_request *request, mmmm_segment *dest,
                      uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        mmcm_estimate est{};
        bmprle_estimate(context, codec, request, &est, MMCM_DECOMPRESS);
        if (!(request->mask & MMCM_REQ_KIND) || !(est.mask & MMCM_ESTIMATE_SIZE))
            return MM_MISSING_FIELDS;
        if (ensure_size(context, dest, uint64_t(*position) + est.size))
            return MM_NO_MEMORY;
        uint32_t offset, length;
        input_range(context, request, &offset, &length);
        Input in;
        if (int s = in.open(context, request->source, offset, length))
            return s;
        bool rle4 = request->kind == MM_KIND_PALETTE4;
        uint32_t stride = bmp_stride(request->kind, request->width);
        uint32_t width = request->width;
        std::vector<uint8_t> row(stride);
        const uint8_t *data = in.data();
        uint32_t size = in.size(), at = 0;
        // Stores one pixel in the row. In RLE4 an even x is the high half of the byte and an odd x
        // the low half, and the other half is kept.
        auto put = [&](uint32_t x, uint8_t v) {
            if (rle4)
                row[x / 2] = (x & 1) ? uint8_t((row[x / 2] & 0xF0) | (v & 0x0F)) : uint8_t((row[x / 2] & 0x0F) | (v << 4));
            else
                row[x] = v;
        };
        for (uint32_t y = 0; y < request->height; ++y) {
            if (rle4)
                std::fill(row.begin(), row.end(), 0);
            // One row may use at most four times its stride in coded bytes. This stops damaged
            // input with no end-of-line code from being scanned to its end for a single row.
            uint64_t window_end = std::min<uint64_t>(uint64_t(at) + 4ull * stride, size);
            auto take = [&](uint8_t &b) {
                if (at >= window_end)
                    return false;
                b = data[at++];
                return true;
            };
            uint32_t x = 0;
            while (x < width) {
                uint8_t count, value;
                if (!take(count) || !take(value))
                    return MM_DAMAGED;
                if (count > 0) {
                    // An RLE4 run alternates the two halves of its value, starting with the high
                    // one wherever x stands: 05 12 gives 1 2 1 2 1. Pixels past the width are
                    // dropped.
                    for (uint32_t k = 0; k < count && x < width; ++k, ++x)
                        put(x, rle4 ? uint8_t((k & 1) ? value & 0x0F : value >> 4) : value);
                    continue;
                }
                // After a zero count, 2 is the code that moves the output position, which this
                // decoder doesn't support.
                if (value == 2)
                    return MM_UNSUPPORTED;
                // Codes 0 and 1 end the line or the picture. Here the row still lacks pixels, so
                // they count as damage.
                if (value < 3)
                    return MM_DAMAGED;
                // A count of 3 or more introduces that many literal pixels. Five of them take 5
                // bytes in RLE8 and 3 in RLE4.
                uint32_t bytes = rle4 ? (value + 1u) / 2 : value;
                for (uint32_t k = 0; k < value; ++k) {
                    uint8_t b;
                    if (rle4) {
                        if (at + k / 2 >= window_end)
                            return MM_DAMAGED;
                        b = data[at + k / 2];
                        b = (k & 1) ? b & 0x0F : b >> 4;
                    } else {
                        if (at + k >= window_end)
                            return MM_DAMAGED;
                        b = data[at + k];
                    }
                    if (x < width)
                        put(x++, b);
                }
                // Literals are padded to an even number of bytes, so 3 bytes advance the input by
                // 4.
                at += bytes + (bytes & 1);
                if (at > window_end)
                    return MM_DAMAGED;
            }
            // Writers that code the whole padded row (ImageMagick among them) put runs and
            // literal pixels past the width before the end of the line: they fall in the row's
            // padding and are dropped. The row's window bounds how many there may be.
            const bool last = y + 1 == request->height;
            while (true) {
                uint8_t a, b;
                if (!take(a) || !take(b))
                    return MM_DAMAGED;
                // On the last row the end-of-picture code alone will do. If an end of line comes
                // first, decoding stops there and a following 00 01 is not read, which suits the
                // output of bmprle_compress.
                if (a == 0 && (b == 0 || (b == 1 && last)))
                    break;
                // A run is just the two bytes already taken, so there is nothing more to skip.
                if (a > 0)
                    continue;
                if (b < 3)
                    return MM_DAMAGED;
                uint32_t bytes = rle4 ? (b + 1u) / 2 : b;
                at += bytes + (bytes & 1);
                if (at > window_end)
                    return MM_DAMAGED;
            }
            // The whole stride is written, padding included. Position moves on after each row, so
            // after a failure it stands behind the last complete row.
            if (mmmmss(context, dest, row.data(), *position, stride) != stride)
                return MM_DAMAGED;
            *position += stride;
        }
        return MM_OK;
    });
}

int bmprle_compress(ut_context *context, uint16_t, void **, mmcm_codec_request *request, mmmm_segment *dest,
                    uint32_t *position, uint32_t)
{
    return guarded([&]() -> int {
        if ((request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) != (MMCM_REQ_KIND | MMCM_REQ_SIZE))
            return MM_MISSING_FIELDS;
        if (request->kind != MM_KIND_PALETTE8)
            return MM_UNSUPPORTED;
        uint32_t width = request->width;
        uint32_t stride = bmp_stride(MM_KIND_PALETTE8, width);
        uint32_t base = (request->mask & MMCM_REQ_RANGE) ? request->source_offset : 0;
        // Two bytes per pixel is the cost when each pixel is coded as a run of one. The line and
        // picture codes aren't counted; Sink makes room for them if needed.
        uint64_t worst = uint64_t(*position) + uint64_t(width) * request->height * 2;
        bool grown = false;
        if (mmmmgs(context, dest) < worst) {
            grown = true;
            if (ensure_size(context, dest, std::min<uint64_t>(uint64_t(*position) + 65000, worst)))
                return MM_NO_MEMORY;
        }
        Sink out(context, dest, *position);
        std::vector<uint8_t> row(stride);
        for (uint32_t y = 0; y < request->height; ++y) {
            // Rows lie a full stride apart in the source, but only width bytes are read, so the
            // padding is not coded.
            if (width > 0 &&
                mmmmsg(context, request->source, row.data(), uint32_t(base + uint64_t(y) * stride), width) != width)
                return MM_DAMAGED;
            uint32_t i = 0;
            while (i < width) {
                // Two equal pixels are enough for a run, since it costs two bytes in any case. The
                // count byte limits a run to 255: 7 7 7 9 becomes 03 07 01 09.
                if (i + 1 < width && row[i] == row[i + 1]) {
                    uint32_t n = 2;
                    while (n < 255 && i + n < width && row[i + n] == row[i])
                        ++n;
                    out.bytes.push_back(static_cast<uint8_t>(n));
                    out.bytes.push_back(row[i]);
                    i += n;
                    continue;
                }
                uint32_t start = i;
                // Collects pixels until a pair of equal ones begins. The limit of 254 is even, so
                // a full literal needs no padding byte.
                while (i < width && i - start < 254 && !(i + 1 < width && row[i] == row[i + 1]))
                    ++i;
                uint32_t n = i - start;
                // Literal counts of 0, 1 and 2 would be read as the special codes, so one or two
                // pixels are written as runs of one.
                if (n <= 2) {
                    for (uint32_t k = start; k < i; ++k) {
                        out.bytes.push_back(1);
                        out.bytes.push_back(row[k]);
                    }
                } else {
                    out.bytes.push_back(0);
                    out.bytes.push_back(static_cast<uint8_t>(n));
                    out.bytes.insert(out.bytes.end(), row.begin() + start, row.begin() + i);
                    // Pads an odd literal to an even length, as the decoder expects: 5 6 8 becomes
                    // 00 03 05 06 08 00.
                    if (n & 1)
                        out.bytes.push_back(0);
                }
            }
            // Every row ends with 00 00, and the last one is followed by 00 01 to end the picture.
            out.bytes.push_back(0);
            out.bytes.push_back(0);
            if (y + 1 == request->height) {
                out.bytes.push_back(0);
                out.bytes.push_back(1);
            }
            if (int s = out.flush(65000))
                return s;
        }
        *position = out.position;
        // Trims the spare space only if this call enlarged the destination at the start. A segment
        // that was already large enough is not trimmed.
        if (grown)
            mmmmsr(context, dest, *position);
        return MM_OK;
    });
}

} // namespace mmcodec
