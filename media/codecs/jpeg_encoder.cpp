// The baseline JPEG compressor: 8-bit grey or RGB rows into a complete JFIF stream with one
// interleaved scan. The quality byte picks one of five levels, which fix the quantisation
// tables and the colour sampling (4:4:4 at the top level, 4:2:0 below).
//
// Entry points: mmjcesp (estimate, both directions) and mmjccpp (compress).
#include "codec_internal.h"
#include "jpeg_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mmcodec::jpeg {

namespace {

struct QuantSet {
    uint8_t luminance[64];
    uint8_t chrominance[64];
};

// The tables of a level, row-major: set A (levels 1, 2), B (3, 4) or C (5).
QuantSet quant_set(int level)
{
    QuantSet q;
    std::memcpy(q.luminance, kLuminance, 64);
    std::memcpy(q.chrominance, kChrominance, 64);
    if (level <= 2)
        return q;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            uint8_t &l = q.luminance[r * 8 + c];
            uint8_t &ch = q.chrominance[r * 8 + c];
            if (level <= 4) {
                // The product is computed as int, so the cap at 255 comes before the narrowing: an
                // entry of 130 gives 260 and is stored as 255, not 4.
                if (r + c >= 8)
                    l = uint8_t(std::min(2 * l, 255));
                if (r + c >= 7)
                    ch = 255;
                else if (r + c >= 4)
                    ch = std::max<uint8_t>(ch, 99);
            } else {
                if (r + c >= 8)
                    l = 255;
                if (r + c >= 4)
                    ch = 255;
            }
        }
    if (level <= 4) {
        // These two cells also satisfy r + c >= 8, so they must be set after the loop, which would
        // otherwise double them.
        q.luminance[3 * 8 + 5] = 176;
        q.luminance[7 * 8 + 3] = 198;
    }
    return q;
}

// Maps quality to a level from 1 (finest) to 5 (coarsest); a request without the quality bit
// counts as 255, hence level 1. Division truncates toward zero: 205 to 255 give 1, 154 to 204 give
// 2, 103 to 153 give 3, 52 to 102 give 4, 1 to 51 give 5.
int quality_level(const mmcm_codec_request *request)
{
    int q = (request->mask & MMCM_REQ_QUALITY) ? (request->quality & 0xFF) : 255;
    // Zero needs its own case: -50 / 51 truncates to 0, and the formula would return 6, a level
    // that does not exist.
    if (q == 0)
        return 5;
    return (-q - 50) / 51 + 6;
}

// Indexed by symbol, not by code order. A length of 0 means the table has no code for that symbol.
struct HuffCode {
    uint16_t code[256];
    uint8_t length[256];
};

// Assigns canonical codes: counts[len - 1] symbols take consecutive codes of that length, in the
// order of values. The decoder rebuilds the same codes from the counts and values in the header,
// so both must come from the same arrays.
HuffCode build_codes(const uint8_t *counts, const uint8_t *values)
{
    HuffCode h{};
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < counts[len - 1]; ++i, ++k) {
            h.code[values[k]] = uint16_t(code++);
            h.length[values[k]] = uint8_t(len);
        }
        // Moving to the next length appends a zero bit. With counts 0, 1, 2 the codes are 00, then
        // 010 and 011, so no code is a prefix of another.
        code <<= 1;
    }
    return h;
}

struct Tables {
    // Index 0 serves luminance and grey, index 1 both chroma components; the header assigns the
    // tables the same way.
    HuffCode dc[2], ac[2];
    // Forward DCT basis, scaled by 2^13: T[u][x] = C(u)/2 cos((2x+1)u pi/16).
    int32_t basis[8][8];
    Tables()
    {
        dc[0] = build_codes(kDcLumCounts, kDcValues);
        dc[1] = build_codes(kDcChromCounts, kDcValues);
        ac[0] = build_codes(kAcLumCounts, kAcLumValues);
        ac[1] = build_codes(kAcChromCounts, kAcChromValues);
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                double c = u == 0 ? std::sqrt(0.5) : 1.0;
                basis[u][x] = int32_t(std::lround(8192.0 * c / 2 * std::cos((2 * x + 1) * u * M_PI / 16)));
            }
    }
};

const Tables &tables()
{
    // Built on first use and constant afterwards; C++ makes the initialisation of a local static
    // thread-safe.
    static const Tables t;
    return t;
}

// Colour conversion by per-channel tables of rounded contributions.
struct ColourTables {
    int16_t y[3][256], cb[3][256], cr[3][256];
    ColourTables()
    {
        for (int v = 0; v < 256; ++v) {
            y[0][v] = int16_t(std::lround(0.299 * v));
            y[1][v] = int16_t(std::lround(0.587 * v));
            y[2][v] = int16_t(std::lround(0.114 * v));
            // The chroma sums are centred on zero, without the usual offset of 128, because the
            // level shift before the transform would take it off again.
            cb[0][v] = int16_t(std::lround(-0.1687 * v));
            cb[1][v] = int16_t(std::lround(-0.3313 * v));
            // 0.5 * 255 rounds to 128, so pure blue sums to 128 and relies on the clamp in the
            // converter to come back to 127.
            cb[2][v] = int16_t(std::lround(0.5 * v));
            cr[0][v] = int16_t(std::lround(0.5 * v));
            cr[1][v] = int16_t(std::lround(-0.4187 * v));
            cr[2][v] = int16_t(std::lround(-0.0813 * v));
        }
    }
};

const ColourTables &colour_tables()
{
    static const ColourTables t;
    return t;
}

// Packs codes most significant bit first and appends whole bytes to the caller's vector, which
// must outlive it. Fewer than 8 bits stay pending between calls, so markers may be appended
// directly only before the first put or after flush.
class BitSink {
public:
    explicit BitSink(std::vector<uint8_t> &out) : out_(out) {}
    void put(uint32_t code, int bits)
    {
        // Bits already written are left in the upper part of acc_; they do no harm, since the cast
        // below keeps just the 8 bits above the pending ones.
        acc_ = (acc_ << bits) | (code & ((1u << bits) - 1));
        n_ += bits;
        while (n_ >= 8) {
            n_ -= 8;
            uint8_t b = uint8_t(acc_ >> n_);
            out_.push_back(b);
            // Inside scan data an FF byte would read as the start of a marker, so a zero byte
            // follows it.
            if (b == 0xFF)
                out_.push_back(0x00);
        }
    }
    // Fills the last byte with one bits, as JPEG expects: with 3 bits pending it adds five ones.
    // Going through put keeps the zero-byte rule if the result is FF.
    void flush()
    {
        if (n_ > 0)
            put((1u << (8 - n_)) - 1, 8 - n_);
    }

private:
    std::vector<uint8_t> &out_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// Returns the JPEG size category, the number of bits in the absolute value: 0 gives 0, 5 gives 3,
// -5 gives 3 and 2047 gives 11.
int magnitude_bits(int v)
{
    v = v < 0 ? -v : v;
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Transforms, quantises and codes one block of samples (already less 128).
bool code_block(BitSink &out, const int16_t *samples, const uint8_t *quant, int table, int &predictor)
{
    const Tables &t = tables();
    int64_t rows[8][8];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            int64_t s = 0;
            for (int x = 0; x < 8; ++x)
                s += int64_t(t.basis[u][x]) * samples[y * 8 + x];
            rows[y][u] = s;
        }
    int coef[64];
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            int64_t s = 0;
            for (int y = 0; y < 8; ++y)
                s += int64_t(t.basis[v][y]) * rows[y][u];
            // Both passes scale by 2^13, so 2^26 is removed here, rounding halves away from zero
            // for either sign. The division by the quantiser then truncates: 39 / 20 gives 1.
            int64_t f = s >= 0 ? (s + (int64_t(1) << 25)) >> 26 : -((-s + (int64_t(1) << 25)) >> 26);
            coef[v * 8 + u] = int(f / quant[v * 8 + u]);
        }
    int diff = coef[0] - predictor;
    predictor = coef[0];
    if (diff > 2047 || diff < -2047)
        return false;
    int n = magnitude_bits(diff);
    out.put(t.dc[table].code[n], t.dc[table].length[n]);
    // A negative value is sent as the low n bits of value - 1: -5 becomes -6, whose low three bits
    // are 010, while +5 is 101. The leading bit thus tells the sign.
    if (n)
        out.put(uint32_t(diff < 0 ? diff - 1 : diff), n);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        int v = coef[kZigzag[k]];
        if (v == 0) {
            ++run;
            continue;
        }
        if (v > 2047 || v < -2047)
            return false;
        // A symbol has four bits for the run, so each 16 zeros go out as F0 first. With run 20 and
        // value 5, one F0 is written, then symbol 0x43. Doing this only ahead of a nonzero value
        // keeps trailing zeros out of it.
        while (run >= 16) {
            out.put(t.ac[table].code[0xF0], t.ac[table].length[0xF0]);
            run -= 16;
        }
        n = magnitude_bits(v);
        int symbol = (run << 4) | n;
        out.put(t.ac[table].code[symbol], t.ac[table].length[symbol]);
        out.put(uint32_t(v < 0 ? v - 1 : v), n);
        run = 0;
    }
    // Trailing zeros of whatever length collapse into one end-of-block code; when the last zigzag
    // coefficient is nonzero, the block is already complete and none is written.
    if (run > 0)
        out.put(t.ac[table].code[0x00], t.ac[table].length[0x00]);
    return true;
}

void put16(std::vector<uint8_t> &b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// Writes everything from the start marker to the scan header, so entropy-coded data must follow
// directly. Grey gets one quantiser and one Huffman pair, colour two. Width and height must fit in
// 16 bits, which the caller checks.
void write_header(std::vector<uint8_t> &b, bool colour, bool subsampled, const QuantSet &q, uint32_t width,
                  uint32_t height)
{
    b.insert(b.end(), {0xFF, 0xD8, 0xFF, 0xE0});
    put16(b, 16);
    b.insert(b.end(), {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    int tables = colour ? 2 : 1;
    b.insert(b.end(), {0xFF, 0xDB});
    put16(b, 2 + 65 * tables);
    for (int t = 0; t < tables; ++t) {
        b.push_back(uint8_t(t));
        const uint8_t *table = t ? q.chrominance : q.luminance;
        for (int k = 0; k < 64; ++k)
            b.push_back(table[kZigzag[k]]);
    }
    b.insert(b.end(), {0xFF, 0xC4});
    // The length counts its own 2 bytes plus, per table pair, 1 + 16 + 12 for DC and 1 + 16 + 162
    // for AC: 2 + 208 = 210, or 2 + 416 = 418.
    put16(b, colour ? 418 : 210);
    for (int t = 0; t < tables; ++t) {
        b.push_back(uint8_t(t));
        b.insert(b.end(), t ? kDcChromCounts : kDcLumCounts, (t ? kDcChromCounts : kDcLumCounts) + 16);
        b.insert(b.end(), kDcValues, kDcValues + 12);
        b.push_back(uint8_t(16 + t));
        b.insert(b.end(), t ? kAcChromCounts : kAcLumCounts, (t ? kAcChromCounts : kAcLumCounts) + 16);
        b.insert(b.end(), t ? kAcChromValues : kAcLumValues, (t ? kAcChromValues : kAcLumValues) + 162);
    }
    int components = colour ? 3 : 1;
    b.insert(b.end(), {0xFF, 0xC0});
    put16(b, 8 + 3 * components);
    b.push_back(8);
    put16(b, height);
    put16(b, width);
    b.push_back(uint8_t(components));
    for (int c = 0; c < components; ++c) {
        b.push_back(uint8_t(c));
        // 0x22 gives luminance two blocks each way per chroma block, which is why the colour loop
        // codes four luminance blocks per unit.
        b.push_back(c == 0 && subsampled ? 0x22 : 0x11);
        b.push_back(c == 0 ? 0 : 1);
    }
    b.insert(b.end(), {0xFF, 0xDA});
    put16(b, 6 + 2 * components);
    b.push_back(uint8_t(components));
    for (int c = 0; c < components; ++c) {
        b.push_back(uint8_t(c));
        b.push_back(c == 0 ? 0x00 : 0x11);
    }
    b.insert(b.end(), {0, 63, 0});
}

} // namespace

} // namespace mmcodec::jpeg

using namespace mmcodec;

extern "C" void mmjcesp(ut_context *, uint16_t, mmcm_codec_request *request, mmcm_estimate *estimate, int)
{
    // Cleared first, so that each early return leaves the estimate marked as having no size.
    estimate->mask = 0;
    if ((request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) != (MMCM_REQ_KIND | MMCM_REQ_SIZE))
        return;
    uint64_t size = uint64_t(request->width) * request->height;
    if (request->kind == MM_KIND_RGB24)
        size *= 3;
    else if (request->kind != MM_KIND_GREY8)
        return;
    if (size > 0xFFFFFFFFu)
        return;
    // The figure is the raw pixel size, not a prediction of the compressed length: 100 x 50 RGB
    // gives 15000.
    estimate->mask = MMCM_ESTIMATE_SIZE;
    estimate->size = uint32_t(size);
}

extern "C" int mmjccpp(ut_context *context, uint16_t, void **, mmcm_codec_request *request, mmmm_segment *dest,
                       uint32_t *position, uint32_t)
{
    using namespace mmcodec::jpeg;
    return guarded([&]() -> int {
        if ((request->mask & (MMCM_REQ_KIND | MMCM_REQ_SIZE)) != (MMCM_REQ_KIND | MMCM_REQ_SIZE))
            return MM_MISSING_FIELDS;
        if (request->kind != MM_KIND_GREY8 && request->kind != MM_KIND_RGB24)
            return MM_UNSUPPORTED;
        uint32_t width = request->width, height = request->height;
        // The frame header stores both dimensions in 16 bits, and an empty image would leave the
        // clamping in pixel() with no last row or column.
        if (width == 0 || height == 0 || width > 65535 || height > 65535)
            return MM_UNSUPPORTED;
        bool colour = request->kind == MM_KIND_RGB24;
        int level = quality_level(request);
        bool subsampled = colour && level > 1;
        QuantSet q = quant_set(level);
        uint32_t bpp = colour ? 3 : 1;
        uint64_t image = uint64_t(width) * height * bpp;
        uint32_t offset = (request->mask & MMCM_REQ_RANGE) ? request->source_offset : 0;
        uint32_t have = mmmmgs(context, request->source);
        // The comparison keeps the unsigned subtraction from wrapping when the offset lies at or
        // past the end; the source then counts as empty.
        uint32_t available = offset < have ? have - offset : 0;
        Input in;
        if (int s = in.open(context, request->source, offset, uint32_t(std::min<uint64_t>(image, available))))
            return s;
        std::vector<uint8_t> pixels;
        const uint8_t *px = in.data();
        if (in.size() < image) {
            // A short source reads as black past its end rather than past its memory.
            pixels.assign(size_t(image), 0);
            if (in.size())
                std::memcpy(pixels.data(), in.data(), in.size());
            px = pixels.data();
        }

        std::vector<uint8_t> stream;
        write_header(stream, colour, subsampled, q, width, height);
        // A rough count used for sizing only, at 32 bytes a block. A 16 x 16 subsampled image
        // gives 9, then 9 + 9 / 4 * 2 + 2 = 15.
        uint64_t blocks = uint64_t(height / 8 + 1) * (width / 8 + 1);
        if (colour)
            blocks += blocks / (subsampled ? 4 : 1) * 2 + 2;
        uint64_t estimate = blocks * 32 + stream.size();
        if (ensure_size(context, dest, uint64_t(*position) + estimate))
            return MM_NO_MEMORY;
        stream.reserve(size_t(std::min<uint64_t>(estimate, 1u << 28)));
        BitSink bits(stream);
        // Coordinates past the edge repeat the last column or row, which fills partial blocks: at
        // width 10, columns 10 to 15 all read column 9.
        auto pixel = [&](uint32_t x, uint32_t y) {
            return px + (size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * bpp;
        };
        int16_t block[64];
        bool ok = true;
        if (!colour) {
            int pred = 0;
            for (uint32_t by = 0; by < height && ok; by += 8)
                for (uint32_t bx = 0; bx < width && ok; bx += 8) {
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            block[y * 8 + x] = int16_t(*pixel(bx + x, by + y) - 128);
                    ok = code_block(bits, block, q.luminance, 0, pred);
                }
        } else {
            const ColourTables &ct = colour_tables();
            uint32_t unit = subsampled ? 16 : 8;
            // Each component has its own DC predictor, running through the whole scan; the four
            // luminance blocks of a unit share pred[0].
            int pred[3] = {0, 0, 0};
            int16_t ys[256], cbs[64], crs[64];
            auto convert = [&](const uint8_t *p, int16_t *y, int16_t *cb, int16_t *cr) {
                int r = p[0], g = p[1], b = p[2];
                if (y)
                    *y = int16_t(std::clamp(ct.y[0][r] + ct.y[1][g] + ct.y[2][b] - 128, -128, 127));
                if (cb)
                    *cb = int16_t(std::clamp(ct.cb[0][r] + ct.cb[1][g] + ct.cb[2][b], -127, 127));
                if (cr)
                    *cr = int16_t(std::clamp(ct.cr[0][r] + ct.cr[1][g] + ct.cr[2][b], -127, 127));
            };
            for (uint32_t uy = 0; uy < height && ok; uy += unit)
                for (uint32_t ux = 0; ux < width && ok; ux += unit) {
                    for (uint32_t y = 0; y < unit; ++y)
                        for (uint32_t x = 0; x < unit; ++x) {
                            // With subsampling, chroma is taken from the top left pixel of each 2
                            // x 2 group, not averaged. The pixel at (6, 4) in the unit lands at
                            // index 2 * 8 + 3 = 19.
                            bool chroma = !subsampled || ((x | y) & 1) == 0;
                            uint32_t ci = subsampled ? (y / 2) * 8 + x / 2 : y * 8 + x;
                            convert(pixel(ux + x, uy + y), &ys[y * unit + x], chroma ? &cbs[ci] : nullptr,
                                    chroma ? &crs[ci] : nullptr);
                        }
                    if (subsampled) {
                        for (int k = 0; k < 4 && ok; ++k) {
                            for (int y = 0; y < 8; ++y)
                                for (int x = 0; x < 8; ++x)
                                    block[y * 8 + x] = ys[(y + (k / 2) * 8) * 16 + x + (k % 2) * 8];
                            ok = code_block(bits, block, q.luminance, 0, pred[0]);
                        }
                    } else {
                        // Without subsampling the row stride is 8, so the first 64 entries of ys
                        // already form a block.
                        ok = code_block(bits, ys, q.luminance, 0, pred[0]);
                    }
                    // Luminance, Cb, Cr is the order the scan header announces, and a decoder
                    // relies on it. After a failure the short circuit skips the remaining blocks.
                    ok = ok && code_block(bits, cbs, q.chrominance, 1, pred[1]);
                    ok = ok && code_block(bits, crs, q.chrominance, 1, pred[2]);
                }
        }
        // The stream is still local at this point, so a failed block leaves no partial image in
        // the destination.
        if (!ok)
            return MM_DAMAGED;
        // The pending bits must go out before the end marker, which is appended straight to the
        // vector so that its FF gets no zero byte.
        bits.flush();
        stream.insert(stream.end(), {0xFF, 0xD9});
        // Should a stream ever outgrow the estimate, the destination takes all of it.
        if (ensure_size(context, dest, uint64_t(*position) + stream.size()))
            return MM_NO_MEMORY;
        // The position advances only after a complete write; a short one returns an error and
        // leaves it where it was.
        uint32_t written = mmmmss(context, dest, stream.data(), *position, uint32_t(stream.size()));
        if (written != stream.size())
            return MM_DAMAGED;
        *position += written;
        return MM_OK;
    });
}
