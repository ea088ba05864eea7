// The baseline JPEG decompressor: a JFIF or JPEG stream with one sequential Huffman scan of
// one or three components into 8-bit grey or RGB rows.
//
// Design notes:
//  1. The whole input is one contiguous buffer; markers are found by skipping to an FF and
//     any FF fill bytes after it.
//  2. The entropy decoder keeps up to 64 bits in hand. It stops in front of a marker and
//     feeds zero bits from there, so a damaged scan can never read past the input.
//  3. Huffman codes of up to 10 bits are decoded by one table look-up; for AC tables the same
//     look-up also yields the coefficient when code and value bits fit in those 10 bits.
//  4. The scan is decoded one row of minimum coded units at a time into per-component
//     planes, then converted (chroma repeated over the pixels it covers) straight into the
//     destination rows.
//  5. The inverse DCT is the accurate integer one (13 fractional bits, 2 extra bits between
//     the passes); blocks whose AC coefficients are all zero are filled directly. On x86-64
//     it runs eight lanes at a time wherever the block's values fit 16 bits, giving the
//     scalar version's samples exactly, and leaves the coefficient block zero for the next.
//  6. Restart intervals are counted down unit by unit.
//
// Entry point: mmjddpp.
#include "codec_internal.h"
#include "jpeg_tables.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
// The C library's header of the processor's features spells its boolean as C does.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#endif

namespace mmcodec::jpeg {

namespace {

constexpr int kLookBits = 10;

struct Huffman {
    bool defined = false;
    uint8_t look_len[1 << kLookBits];
    uint8_t look_sym[1 << kLookBits];
    // AC only: coefficient value << 8 | run << 4 | bits used, or 0 when the look-up alone
    // does not give the whole coefficient.
    int32_t fast_ac[1 << kLookBits];
    int32_t maxcode[18];
    int32_t valoffset[18];
    uint8_t values[256];
};

// Builds the decoding tables of one DHT table; false when the code counts overflow.
bool build_huffman(Huffman &h, const uint8_t *counts, const uint8_t *values, int nvalues, bool ac)
{
    std::memset(h.look_len, 0, sizeof h.look_len);
    std::memset(h.fast_ac, 0, sizeof h.fast_ac);
    std::memcpy(h.values, values, size_t(nvalues));
    int32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        h.valoffset[len] = k - code;
        for (int i = 0; i < counts[len - 1]; ++i, ++k, ++code) {
            if (code >= (1 << len))
                return false;
            if (len <= kLookBits) {
                int shift = kLookBits - len;
                for (int j = 0; j < (1 << shift); ++j) {
                    int index = (code << shift) | j;
                    h.look_len[index] = uint8_t(len);
                    h.look_sym[index] = values[k];
                    if (!ac)
                        continue;
                    int rs = values[k], run = rs >> 4, size = rs & 15;
                    if (size == 0 || len + size > kLookBits)
                        continue;
                    int bits = (j >> (shift - size)) & ((1 << size) - 1);
                    int v = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
                    h.fast_ac[index] = int32_t(uint32_t(v) << 8) | (run << 4) | (len + size);
                }
            }
        }
        h.maxcode[len] = counts[len - 1] ? code - 1 : -1;
        code <<= 1;
    }
    h.maxcode[17] = 0x7FFFFFFF;
    h.defined = true;
    return true;
}

class Bits {
public:
    Bits(const uint8_t *p, const uint8_t *end) : p_(p), end_(end) {}
    void fill()
    {
        if (!marker_ && end_ - p_ >= 8) {
            uint64_t w;
            std::memcpy(&w, p_, 8);
            w = __builtin_bswap64(w);
            uint64_t inv = ~w;
            if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
                int take = (64 - n_) >> 3;
                int bits = take * 8;
                uint64_t top = bits == 64 ? w : w >> (64 - bits);
                acc_ |= top << (64 - n_ - bits);
                p_ += take;
                n_ += bits;
                return;
            }
        }
        while (n_ <= 56) {
            uint64_t b = 0;
            if (!marker_ && p_ < end_) {
                b = *p_;
                if (b == 0xFF) {
                    if (end_ - p_ >= 2 && p_[1] == 0x00) {
                        p_ += 2;
                    } else {
                        marker_ = true;
                        b = 0;
                    }
                } else {
                    ++p_;
                }
            }
            acc_ |= b << (56 - n_);
            n_ += 8;
        }
    }
    void ensure(int n)
    {
        if (n_ < n)
            fill();
    }
    uint32_t peek(int n) const { return uint32_t(acc_ >> (64 - n)); }
    void skip(int n)
    {
        acc_ <<= n;
        n_ -= n;
    }
    // Drops the bits in hand and moves past the restart marker that must come next.
    bool restart()
    {
        acc_ = 0;
        n_ = 0;
        marker_ = false;
        while (p_ < end_ && *p_ != 0xFF)
            ++p_;
        while (p_ < end_ && *p_ == 0xFF)
            ++p_;
        if (p_ >= end_ || *p_ < 0xD0 || *p_ > 0xD7)
            return false;
        ++p_;
        return true;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
    uint64_t acc_ = 0;
    int n_ = 0;
    bool marker_ = false;
};

inline int decode_symbol(Bits &b, const Huffman &h)
{
    uint32_t look = b.peek(kLookBits);
    int len = h.look_len[look];
    if (len) {
        b.skip(len);
        return h.look_sym[look];
    }
    for (int l = kLookBits + 1; l <= 16; ++l) {
        int32_t code = int32_t(b.peek(l));
        if (code <= h.maxcode[l]) {
            b.skip(l);
            int index = code + h.valoffset[l];
            return index >= 0 && index < 256 ? h.values[index] : -1;
        }
    }
    return -1;
}

inline int receive_extend(Bits &b, int s)
{
    int v = int(b.peek(s));
    b.skip(s);
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
}

// Inverse DCT constants, 13 fractional bits.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int64_t F0_298631336 = 2446, F0_390180644 = 3196, F0_541196100 = 4433, F0_765366865 = 6270,
                  F0_899976223 = 7373, F1_175875602 = 9633, F1_501321110 = 12299, F1_847759065 = 15137,
                  F1_961570560 = 16069, F2_053119869 = 16819, F2_562915447 = 20995, F3_072711026 = 25172;

inline int64_t descale(int64_t x, int n)
{
    return (x + (int64_t(1) << (n - 1))) >> n;
}

// Clamps a sample (already shifted by +128) through a table indexed from -384.
struct Clamp {
    uint8_t table[1024];
    Clamp()
    {
        for (int i = 0; i < 1024; ++i)
            table[i] = uint8_t(std::clamp(i - 384, 0, 255));
    }
    uint8_t operator()(int64_t v) const { return table[std::clamp<int64_t>(v, -384, 639) + 384]; }
    // For values that are in range for every stream whose coefficients are in range; wild
    // values of a damaged stream wrap inside the table instead of leaving it.
    uint8_t wrap(int64_t v) const { return table[(v + 384) & 1023]; }
};

const Clamp &clamp_table()
{
    static const Clamp c;
    return c;
}

// One 8-point inverse DCT over values v0..v7; out[k] receives the unscaled result k.
// Inputs known to be zero are passed as constants, so the variants below fold them away.
template <typename Store>
inline __attribute__((always_inline)) void idct_1d(int64_t v0, int64_t v1, int64_t v2, int64_t v3, int64_t v4,
                                                   int64_t v5, int64_t v6, int64_t v7, Store store)
{
    int64_t z1 = (v2 + v6) * F0_541196100;
    int64_t tmp2 = z1 + v6 * -F1_847759065;
    int64_t tmp3 = z1 + v2 * F0_765366865;
    int64_t tmp0 = (v0 + v4) * (1 << kConstBits);
    int64_t tmp1 = (v0 - v4) * (1 << kConstBits);
    int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    tmp0 = v7;
    tmp1 = v5;
    tmp2 = v3;
    tmp3 = v1;
    z1 = tmp0 + tmp3;
    int64_t z2 = tmp1 + tmp2;
    int64_t z3 = tmp0 + tmp2;
    int64_t z4 = tmp1 + tmp3;
    int64_t z5 = (z3 + z4) * F1_175875602;
    tmp0 *= F0_298631336;
    tmp1 *= F2_053119869;
    tmp2 *= F3_072711026;
    tmp3 *= F1_501321110;
    z1 *= -F0_899976223;
    z2 *= -F2_562915447;
    z3 = z3 * -F1_961570560 + z5;
    z4 = z4 * -F0_390180644 + z5;
    tmp0 += z1 + z3;
    tmp1 += z2 + z4;
    tmp2 += z2 + z3;
    tmp3 += z1 + z4;
    store(0, tmp10 + tmp3);
    store(7, tmp10 - tmp3);
    store(1, tmp11 + tmp2);
    store(6, tmp11 - tmp2);
    store(2, tmp12 + tmp1);
    store(5, tmp12 - tmp1);
    store(3, tmp13 + tmp0);
    store(4, tmp13 - tmp0);
}

// The accurate integer inverse DCT for a block whose non-zero coefficients all lie in the
// first ROWS rows and COLS columns.
template <int ROWS, int COLS>
void idct(const int32_t *in, uint8_t *out, size_t stride)
{
    const Clamp &clamp = clamp_table();
    int64_t ws[64];
    auto at = [in](int r, int c) -> int64_t { return r < ROWS ? in[r * 8 + c] : 0; };
    for (int c = 0; c < 8; ++c) {
        int64_t *w = ws + c;
        if (c >= COLS) {
            for (int r = 0; r < 8; ++r)
                w[r * 8] = 0;
            continue;
        }
        bool ac_zero = true;
        for (int r = 1; r < ROWS; ++r)
            ac_zero = ac_zero && in[r * 8 + c] == 0;
        if (ac_zero) {
            int64_t dc = int64_t(in[c]) * (1 << kPass1Bits);
            for (int r = 0; r < 8; ++r)
                w[r * 8] = dc;
            continue;
        }
        constexpr int s = kConstBits - kPass1Bits;
        idct_1d(at(0, c), at(1, c), at(2, c), at(3, c), at(4, c), at(5, c), at(6, c), at(7, c),
                [w](int k, int64_t v) { w[k * 8] = descale(v, s); });
    }
    constexpr int s = kConstBits + kPass1Bits + 3;
    // Rounding and the +128 level shift in one constant.
    constexpr int64_t bias = (int64_t(1) << (s - 1)) + (int64_t(128) << s);
    for (int r = 0; r < 8; ++r) {
        const int64_t *w = ws + r * 8;
        uint8_t *o = out + size_t(r) * stride;
        auto wv = [w](int c) -> int64_t { return c < COLS ? w[c] : 0; };
        int64_t ac = 0;
        for (int c = 1; c < COLS; ++c)
            ac |= w[c];
        if (ac == 0) {
            std::memset(o, clamp.wrap(descale(w[0], kPass1Bits + 3) + 128), 8);
            continue;
        }
        idct_1d(wv(0), wv(1), wv(2), wv(3), wv(4), wv(5), wv(6), wv(7),
                [o, &clamp](int k, int64_t v) { o[k] = clamp.wrap((v + bias) >> s); });
    }
}

#if defined(__x86_64__)
// The same transform on eight lanes of 16-bit values with the 16-bit multiply-add (SSE2,
// which every x86-64 processor has). The rotations are regrouped so that each input meets one
// constant per output; every sum the scalar version forms then stays exact in 32 bits for
// any 16-bit input, so the two give the same samples. A block whose coefficients, or whose
// values between the passes, do not fit 16 bits is left to the scalar version.
namespace vec {

struct Wide {
    __m128i lo, hi; // eight 32-bit values
};

inline Wide operator+(Wide a, Wide b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Wide operator-(Wide a, Wide b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
inline Wide pair(__m128i a, __m128i b) { return {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)}; }
// a * ca + b * cb for a pair made by pair(a, b).
inline Wide madd(Wide ab, int ca, int cb)
{
    const __m128i k = _mm_set1_epi32(int(uint32_t(uint16_t(cb)) << 16 | uint16_t(ca)));
    return {_mm_madd_epi16(ab.lo, k), _mm_madd_epi16(ab.hi, k)};
}
inline Wide shift(Wide w, int add, int n)
{
    const __m128i a = _mm_set1_epi32(add);
    return {_mm_srai_epi32(_mm_add_epi32(w.lo, a), n), _mm_srai_epi32(_mm_add_epi32(w.hi, a), n)};
}
// Eight 32-bit values as 16 bits; fits is cleared where one does not.
inline __m128i narrow(Wide w, __m128i &fits)
{
    const __m128i p = _mm_packs_epi32(w.lo, w.hi);
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(p, p), 16), hi = _mm_srai_epi32(_mm_unpackhi_epi16(p, p), 16);
    fits = _mm_and_si128(fits, _mm_and_si128(_mm_cmpeq_epi32(lo, w.lo), _mm_cmpeq_epi32(hi, w.hi)));
    return p;
}

inline void transpose(__m128i r[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}

// idct_1d with its products regrouped: (v2 + v6) * c folded into the v2 and v6 constants,
// and z1 to z5 of the odd part into the constants of v1, v3, v5 and v7.
inline void idct_1d(const __m128i v[8], Wide out[8])
{
    const Wide p04 = pair(v[0], v[4]), p26 = pair(v[2], v[6]), p13 = pair(v[1], v[3]), p57 = pair(v[5], v[7]);
    const Wide tmp0 = madd(p04, 8192, 8192), tmp1 = madd(p04, 8192, -8192);
    const Wide tmp2 = madd(p26, 4433, 4433 - 15137), tmp3 = madd(p26, 4433 + 6270, 4433);
    const Wide tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    const Wide o0 = madd(p13, 2260, -6436) + madd(p57, 9633, -11363);
    const Wide o1 = madd(p13, 6437, -11362) + madd(p57, 2261, 9633);
    const Wide o2 = madd(p13, 9633, -2259) + madd(p57, -11362, -6436);
    const Wide o3 = madd(p13, 11363, 9633) + madd(p57, 6437, 2260);
    out[0] = tmp10 + o3;
    out[7] = tmp10 - o3;
    out[1] = tmp11 + o2;
    out[6] = tmp11 - o2;
    out[2] = tmp12 + o1;
    out[5] = tmp12 - o1;
    out[3] = tmp13 + o0;
    out[4] = tmp13 - o0;
}

bool idct_avx2(int32_t *in, uint8_t *out, size_t stride);

bool have_avx2()
{
    static const bool yes = CPU_FEATURE_ACTIVE(AVX2);
    return yes;
}

// The 128-bit form, for processors without the 256-bit one.
bool idct_sse2(int32_t *in, uint8_t *out, size_t stride)
{
    __m128i fits = _mm_set1_epi32(-1);
    __m128i v[8];
    for (int r = 0; r < 8; ++r)
        v[r] = narrow({_mm_load_si128(reinterpret_cast<const __m128i *>(in + 8 * r)),
                       _mm_load_si128(reinterpret_cast<const __m128i *>(in + 8 * r + 4))},
                      fits);
    Wide w[8];
    idct_1d(v, w); // the columns, one per lane
    constexpr int s1 = kConstBits - kPass1Bits;
    for (int k = 0; k < 8; ++k)
        v[k] = narrow(shift(w[k], 1 << (s1 - 1), s1), fits);
    if (_mm_movemask_epi8(fits) != 0xFFFF)
        return false;
    // The block is taken: leave it zero for the next one while its lines are at hand.
    for (int r = 0; r < 16; ++r)
        _mm_store_si128(reinterpret_cast<__m128i *>(in + 4 * r), _mm_setzero_si128());
    transpose(v);
    idct_1d(v, w); // the rows, one per lane
    constexpr int s2 = kConstBits + kPass1Bits + 3;
    // As the table does: the level-shifted sample wrapped into [-384, 639], then clamped.
    const __m128i wrap_add = _mm_set1_epi32(384), wrap_mask = _mm_set1_epi32(1023);
    for (int k = 0; k < 8; ++k) {
        Wide x = shift(w[k], (1 << (s2 - 1)) + (128 << s2), s2);
        x = {_mm_sub_epi32(_mm_and_si128(_mm_add_epi32(x.lo, wrap_add), wrap_mask), wrap_add),
             _mm_sub_epi32(_mm_and_si128(_mm_add_epi32(x.hi, wrap_add), wrap_mask), wrap_add)};
        v[k] = _mm_packs_epi32(x.lo, x.hi);
    }
    transpose(v);
    for (int r = 0; r < 8; r += 2) {
        const __m128i bytes = _mm_packus_epi16(v[r], v[r + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size_t(r) * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size_t(r + 1) * stride), _mm_unpackhi_epi64(bytes, bytes));
    }
    return true;
}

// The same transform with each row of eight 32-bit values in one 256-bit register (AVX2):
// the same 16-bit pairs, multiply-adds and 32-bit sums as idct_sse2, half as many
// instructions, and so the same samples; the same blocks are left to the scalar version.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace wide {

inline __m256i madd(__m256i ab, int ca, int cb)
{
    return _mm256_madd_epi16(ab, _mm256_set1_epi32(int(uint32_t(uint16_t(cb)) << 16 | uint16_t(ca))));
}
inline __m256i shift(__m256i w, int add, int n) { return _mm256_srai_epi32(_mm256_add_epi32(w, _mm256_set1_epi32(add)), n); }
// Notes in over, once offset by 0x8000, a bit above bit 15 for any value of a or b that does
// not fit 16 bits.
inline void check_fit(__m256i a, __m256i b, __m256i &over)
{
    const __m256i offset = _mm256_set1_epi32(0x8000);
    over = _mm256_or_si256(over, _mm256_or_si256(_mm256_add_epi32(a, offset), _mm256_add_epi32(b, offset)));
}

// One 8-point transform on eight lanes, each input given as the 16-bit pairs (v0, v4),
// (v2, v6), (v1, v3) and (v5, v7) of its lane.
inline void idct_1d(__m256i p04, __m256i p26, __m256i p13, __m256i p57, __m256i out[8])
{
    const __m256i tmp0 = madd(p04, 8192, 8192), tmp1 = madd(p04, 8192, -8192);
    const __m256i tmp2 = madd(p26, 4433, 4433 - 15137), tmp3 = madd(p26, 4433 + 6270, 4433);
    const __m256i tmp10 = _mm256_add_epi32(tmp0, tmp3), tmp13 = _mm256_sub_epi32(tmp0, tmp3);
    const __m256i tmp11 = _mm256_add_epi32(tmp1, tmp2), tmp12 = _mm256_sub_epi32(tmp1, tmp2);
    const __m256i o0 = _mm256_add_epi32(madd(p13, 2260, -6436), madd(p57, 9633, -11363));
    const __m256i o1 = _mm256_add_epi32(madd(p13, 6437, -11362), madd(p57, 2261, 9633));
    const __m256i o2 = _mm256_add_epi32(madd(p13, 9633, -2259), madd(p57, -11362, -6436));
    const __m256i o3 = _mm256_add_epi32(madd(p13, 11363, 9633), madd(p57, 6437, 2260));
    out[0] = _mm256_add_epi32(tmp10, o3);
    out[7] = _mm256_sub_epi32(tmp10, o3);
    out[1] = _mm256_add_epi32(tmp11, o2);
    out[6] = _mm256_sub_epi32(tmp11, o2);
    out[2] = _mm256_add_epi32(tmp12, o1);
    out[5] = _mm256_sub_epi32(tmp12, o1);
    out[3] = _mm256_add_epi32(tmp13, o0);
    out[4] = _mm256_sub_epi32(tmp13, o0);
}

} // namespace wide

// The byte shuffles put the pairs straight where the multiply-adds want them, so neither
// pass needs a transpose of 16-bit rows: the columns pass pairs two rows of coefficients
// lane by lane, the rows pass gathers each row's pairs by a 32-bit transpose, and the
// samples leave column by column and are turned into rows as bytes.
bool idct_avx2(int32_t *in, uint8_t *out, size_t stride)
{
    const auto row = [in](int r) { return _mm256_load_si256(reinterpret_cast<const __m256i *>(in + 8 * r)); };
    // Within each half: a0 b0 a1 b1 a2 b2 a3 b3 from a0-3 b0-3 (the halves hold columns 0-3
    // and 4-7).
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2,
                                                3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    // Within each half: one row of eight as the pairs (0, 4), (2, 6), (1, 3), (5, 7).
    const __m256i pairs = _mm256_setr_epi8(0, 1, 8, 9, 4, 5, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 8, 9, 4, 5, 12,
                                           13, 2, 3, 6, 7, 10, 11, 14, 15);
    __m256i over = _mm256_setzero_si256();
    const auto column_pairs = [&](int a, int b) {
        const __m256i ra = row(a), rb = row(b);
        wide::check_fit(ra, rb, over);
        return _mm256_shuffle_epi8(_mm256_packs_epi32(ra, rb), interleave);
    };
    __m256i w[8];
    wide::idct_1d(column_pairs(0, 4), column_pairs(2, 6), column_pairs(1, 3), column_pairs(5, 7), w);

    // Rows r and r + 4 of the values between the passes, each as its pairs.
    constexpr int s1 = kConstBits - kPass1Bits;
    __m256i y[4];
    for (int r = 0; r < 4; ++r) {
        const __m256i a = wide::shift(w[r], 1 << (s1 - 1), s1), b = wide::shift(w[r + 4], 1 << (s1 - 1), s1);
        wide::check_fit(a, b, over);
        y[r] = _mm256_shuffle_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8), pairs);
    }
    if (!_mm256_testz_si256(over, _mm256_set1_epi32(int(0xFFFF0000u))))
        return false;
    // The block is taken: leave it zero for the next one while its lines are at hand.
    for (int r = 0; r < 8; ++r)
        _mm256_store_si256(reinterpret_cast<__m256i *>(in + 8 * r), _mm256_setzero_si256());
    const __m256i t0 = _mm256_unpacklo_epi32(y[0], y[1]), t1 = _mm256_unpackhi_epi32(y[0], y[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(y[2], y[3]), t3 = _mm256_unpackhi_epi32(y[2], y[3]);
    wide::idct_1d(_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2), _mm256_unpacklo_epi64(t1, t3),
                  _mm256_unpackhi_epi64(t1, t3), w); // the rows, one per lane

    constexpr int s2 = kConstBits + kPass1Bits + 3;
    // As the table does: the level-shifted sample wrapped into [-384, 639], then clamped.
    const __m256i wrap_add = _mm256_set1_epi32(384), wrap_mask = _mm256_set1_epi32(1023);
    const auto sample = [&](int k) {
        const __m256i x = wide::shift(w[k], (1 << (s2 - 1)) + (128 << s2), s2);
        return _mm256_sub_epi32(_mm256_and_si256(_mm256_add_epi32(x, wrap_add), wrap_mask), wrap_add);
    };
    // Columns 0-3 (and 4-7) of rows 0-3 in the low half, of rows 4-7 in the high one, column
    // by column; then row by row.
    const __m256i to_rows = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                             9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i left = _mm256_shuffle_epi8(
        _mm256_packus_epi16(_mm256_packs_epi32(sample(0), sample(1)), _mm256_packs_epi32(sample(2), sample(3))), to_rows);
    const __m256i right = _mm256_shuffle_epi8(
        _mm256_packus_epi16(_mm256_packs_epi32(sample(4), sample(5)), _mm256_packs_epi32(sample(6), sample(7))), to_rows);
    // Rows 0 and 1 | 4 and 5, and rows 2 and 3 | 6 and 7, eight bytes each.
    const __m256i even = _mm256_unpacklo_epi32(left, right), odd = _mm256_unpackhi_epi32(left, right);
    const __m128i rows[4] = {_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd), _mm256_extracti128_si256(even, 1),
                             _mm256_extracti128_si256(odd, 1)};
    for (int i = 0; i < 4; ++i) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size_t(2 * i) * stride), rows[i]);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size_t(2 * i + 1) * stride), _mm_unpackhi_epi64(rows[i], rows[i]));
    }
    return true;
}
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The widest form the processor has.
inline bool idct(int32_t *in, uint8_t *out, size_t stride)
{
    return have_avx2() ? idct_avx2(in, out, stride) : idct_sse2(in, out, stride);
}

} // namespace vec
#endif

// JFIF YCbCr to RGB, 16 fractional bits, as per-channel tables.
struct ColourTables {
    int32_t cr_r[256], cb_b[256], cr_g[256], cb_g[256];
    ColourTables()
    {
        constexpr int64_t one = 1 << 16, half = one / 2;
        for (int i = 0; i < 256; ++i) {
            int64_t x = i - 128;
            cr_r[i] = int32_t((int64_t(1.40200 * one + 0.5) * x + half) >> 16);
            cb_b[i] = int32_t((int64_t(1.77200 * one + 0.5) * x + half) >> 16);
            cr_g[i] = int32_t(-int64_t(0.71414 * one + 0.5) * x);
            cb_g[i] = int32_t(-int64_t(0.34414 * one + 0.5) * x + half);
        }
    }
};

const ColourTables &colour_tables()
{
    static const ColourTables t;
    return t;
}

#if defined(__x86_64__)
// Colour conversion of 16 pixels at a time for chroma halved across: the JFIF equations in
// 16.16 fixed point split so that every product fits the 16-bit multiply-add, which gives
// exactly the values of the lookup tables, then R, G and B interleaved by byte shuffles.
// Returns the pixels done (a multiple of 16).
__attribute__((target("ssse3"))) uint32_t convert_h2_ssse3(const uint8_t *ys, const uint8_t *bs, const uint8_t *rs,
                                                           uint8_t *o, uint32_t width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(128);
    const __m128i two = _mm_set1_epi16(2);
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i k_r = _mm_set1_epi32(int(uint32_t(16384) << 16 | uint16_t(26345)));
    const __m128i k_b = _mm_set1_epi32(int(uint32_t(16384) << 16 | uint16_t(-14942)));
    const __m128i k_g = _mm_set1_epi32(int(uint32_t(18734) << 16 | uint16_t(-22554)));
    alignas(16) static const struct Masks {
        int8_t m[3][3][16];
        Masks()
        {
            for (int part = 0; part < 3; ++part)
                for (int ch = 0; ch < 3; ++ch)
                    for (int j = 0; j < 16; ++j) {
                        int byte = part * 16 + j;
                        m[part][ch][j] = byte % 3 == ch ? int8_t(byte / 3) : int8_t(-128);
                    }
        }
    } masks;
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(bs + x / 2)),
                                                     zero),
                                   k128);
        __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(rs + x / 2)),
                                                     zero),
                                   k128);
        __m128i dr = _mm_add_epi16(
            _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cr, two), k_r), 16),
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cr, two), k_r), 16)),
            cr);
        __m128i db = _mm_add_epi16(
            _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, two), k_b), 16),
                            _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, two), k_b), 16)),
            _mm_add_epi16(cb, cb));
        __m128i dg = _mm_sub_epi16(
            _mm_packs_epi32(
                _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), k_g), half), 16),
                _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), k_g), half), 16)),
            cr);
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ys + x));
        __m128i ylo = _mm_unpacklo_epi8(y, zero), yhi = _mm_unpackhi_epi8(y, zero);
        auto channel = [&](__m128i d) {
            return _mm_packus_epi16(_mm_add_epi16(ylo, _mm_unpacklo_epi16(d, d)),
                                    _mm_add_epi16(yhi, _mm_unpackhi_epi16(d, d)));
        };
        __m128i r = channel(dr), g = channel(dg), b = channel(db);
        for (int part = 0; part < 3; ++part) {
            auto mask = [&](int ch) { return _mm_load_si128(reinterpret_cast<const __m128i *>(masks.m[part][ch])); };
            __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, mask(0)), _mm_shuffle_epi8(g, mask(1))),
                                     _mm_shuffle_epi8(b, mask(2)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 3 * x + 16 * part), v);
        }
    }
    return x;
}

bool have_ssse3()
{
    static const bool yes = CPU_FEATURE_ACTIVE(SSSE3);
    return yes;
}

// One channel of 32 pixels: each chroma difference added to the two luma values it covers.
__attribute__((target("avx2"))) inline __m256i add_chroma(__m256i ylo, __m256i yhi, __m256i d)
{
    return _mm256_packus_epi16(_mm256_add_epi16(ylo, _mm256_unpacklo_epi16(d, d)),
                               _mm256_add_epi16(yhi, _mm256_unpackhi_epi16(d, d)));
}

// The same conversion of 32 pixels at a time (AVX2): the arithmetic on sixteen 16-bit
// chroma values per register, each 128-bit half unpacked and packed on its own so that the
// values keep their order; the interleaving by the same byte shuffles, one half at a time.
__attribute__((target("avx2"))) uint32_t convert_h2_avx2(const uint8_t *ys, const uint8_t *bs, const uint8_t *rs,
                                                         uint8_t *o, uint32_t width)
{
    const __m256i k128 = _mm256_set1_epi16(128);
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i half = _mm256_set1_epi32(32768);
    const __m256i k_r = _mm256_set1_epi32(int(uint32_t(16384) << 16 | uint16_t(26345)));
    const __m256i k_b = _mm256_set1_epi32(int(uint32_t(16384) << 16 | uint16_t(-14942)));
    const __m256i k_g = _mm256_set1_epi32(int(uint32_t(18734) << 16 | uint16_t(-22554)));
    const __m256i zero = _mm256_setzero_si256();
    __m128i masks[3][3];
    for (int part = 0; part < 3; ++part)
        for (int ch = 0; ch < 3; ++ch) {
            alignas(16) int8_t m[16];
            for (int j = 0; j < 16; ++j) {
                int byte = part * 16 + j;
                m[j] = byte % 3 == ch ? int8_t(byte / 3) : int8_t(-128);
            }
            masks[part][ch] = _mm_load_si128(reinterpret_cast<const __m128i *>(m));
        }
    uint32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        // Chroma pairs 0 to 7 in the low half and 8 to 15 in the high half: pixels 0 to 15
        // and 16 to 31.
        const __m256i cb = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bs + x / 2))), k128);
        const __m256i cr = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rs + x / 2))), k128);
        const __m256i dr = _mm256_add_epi16(
            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(cr, two), k_r), 16),
                               _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(cr, two), k_r), 16)),
            cr);
        const __m256i db = _mm256_add_epi16(
            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(cb, two), k_b), 16),
                               _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(cb, two), k_b), 16)),
            _mm256_add_epi16(cb, cb));
        const __m256i dg = _mm256_sub_epi16(
            _mm256_packs_epi32(
                _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(cb, cr), k_g), half), 16),
                _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(cb, cr), k_g), half), 16)),
            cr);
        // Luma 0 to 15 in the low half, 16 to 31 in the high one, as the chroma halves.
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ys + x));
        const __m256i ylo = _mm256_unpacklo_epi8(y, zero), yhi = _mm256_unpackhi_epi8(y, zero);
        const __m256i r = add_chroma(ylo, yhi, dr), g = add_chroma(ylo, yhi, dg), b = add_chroma(ylo, yhi, db);
        for (int side = 0; side < 2; ++side) {
            const __m128i rh = side ? _mm256_extracti128_si256(r, 1) : _mm256_castsi256_si128(r);
            const __m128i gh = side ? _mm256_extracti128_si256(g, 1) : _mm256_castsi256_si128(g);
            const __m128i bh = side ? _mm256_extracti128_si256(b, 1) : _mm256_castsi256_si128(b);
            for (int part = 0; part < 3; ++part) {
                const __m128i v = _mm_or_si128(
                    _mm_or_si128(_mm_shuffle_epi8(rh, masks[part][0]), _mm_shuffle_epi8(gh, masks[part][1])),
                    _mm_shuffle_epi8(bh, masks[part][2]));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 3 * x + 48 * side + 16 * part), v);
            }
        }
    }
    return x;
}
#endif

// One row of chroma halved across, by the vector forms up to the given one (0 none, 1 the
// 128-bit one, 2 the widest) as far as the processor has them, the rest pixel by pixel.
void convert_h2(const uint8_t *ys, const uint8_t *bs, const uint8_t *rs, uint8_t *o, uint32_t width, int form)
{
    const ColourTables &ct = colour_tables();
    const uint8_t *limit = clamp_table().table + 384;
    uint32_t x = 0;
#if defined(__x86_64__)
    if (form >= 2 && vec::have_avx2())
        x = convert_h2_avx2(ys, bs, rs, o, width);
    if (form >= 1 && have_ssse3())
        x += convert_h2_ssse3(ys + x, bs + x / 2, rs + x / 2, o + 3 * x, width - x);
    o += 3 * x;
#endif
    for (; x + 2 <= width; x += 2, o += 6) {
        int b = bs[x >> 1], r = rs[x >> 1];
        int dr = ct.cr_r[r], dg = (ct.cb_g[b] + ct.cr_g[r]) >> 16, db = ct.cb_b[b];
        int y0 = ys[x], y1 = ys[x + 1];
        uint32_t lo = uint32_t(limit[y0 + dr]) | uint32_t(limit[y0 + dg]) << 8 | uint32_t(limit[y0 + db]) << 16 |
                      uint32_t(limit[y1 + dr]) << 24;
        uint16_t hi = uint16_t(limit[y1 + dg] | limit[y1 + db] << 8);
        std::memcpy(o, &lo, 4);
        std::memcpy(o + 4, &hi, 2);
    }
    if (x < width) {
        int yv = ys[x], b = bs[x >> 1], r = rs[x >> 1];
        o[0] = limit[yv + ct.cr_r[r]];
        o[1] = limit[yv + ((ct.cb_g[b] + ct.cr_g[r]) >> 16)];
        o[2] = limit[yv + ct.cb_b[b]];
    }
}

struct Component {
    int id = 0;
    int h = 1, v = 1;
    int tq = 0;
    int td = 0, ta = 0;
    int pred = 0;
    uint32_t plane_width = 0; // samples per plane row (whole blocks)
    std::vector<uint8_t> plane;
    std::vector<uint32_t> xmap; // output column -> plane column
};

struct Decoder {
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    uint32_t pos = 0;
    uint16_t quant[4][64]; // zigzag order
    bool quant_defined[4] = {false, false, false, false};
    Huffman dc[2], ac[2];
    bool frame = false;
    uint32_t width = 0, height = 0;
    int ncomp = 0;
    Component comp[3];
    uint32_t restart_interval = 0;
};

uint32_t be16(const uint8_t *p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

// Finds the next marker: skips to an FF and over any FF fill bytes; 0 at the end.
int next_marker(Decoder &d)
{
    while (d.pos < d.size && d.data[d.pos] != 0xFF)
        ++d.pos;
    while (d.pos < d.size && d.data[d.pos] == 0xFF)
        ++d.pos;
    if (d.pos >= d.size)
        return 0;
    return d.data[d.pos++];
}

// A marker segment's body: [pos, pos + length - 2); false when it runs past the input.
bool segment_body(Decoder &d, uint32_t *start, uint32_t *length)
{
    if (d.size - d.pos < 2)
        return false;
    uint32_t n = be16(d.data + d.pos);
    if (n < 2 || n > d.size - d.pos)
        return false;
    *start = d.pos + 2;
    *length = n - 2;
    d.pos += n;
    return true;
}

int read_frame(Decoder &d, uint32_t at, uint32_t n)
{
    if (d.frame || n < 6)
        return MM_BAD_DATA;
    const uint8_t *p = d.data + at;
    d.height = be16(p + 1);
    d.width = be16(p + 3);
    d.ncomp = p[5];
    if (p[0] != 8 || d.width == 0 || d.height == 0 || (d.ncomp != 1 && d.ncomp != 3) || n < 6u + 3u * d.ncomp)
        return MM_BAD_DATA;
    for (int c = 0; c < d.ncomp; ++c) {
        const uint8_t *e = p + 6 + 3 * c;
        d.comp[c].id = e[0];
        d.comp[c].h = e[1] >> 4;
        d.comp[c].v = e[1] & 15;
        d.comp[c].tq = e[2];
        if (d.comp[c].h < 1 || d.comp[c].h > 4 || d.comp[c].v < 1 || d.comp[c].v > 4 || d.comp[c].tq > 3)
            return MM_BAD_DATA;
    }
    d.frame = true;
    return MM_OK;
}

int read_huffman(Decoder &d, uint32_t at, uint32_t n)
{
    uint32_t end = at + n;
    while (at < end) {
        if (end - at < 17)
            return MM_BAD_DATA;
        int tc = d.data[at];
        if (tc != 0x00 && tc != 0x01 && tc != 0x10 && tc != 0x11)
            return MM_BAD_DATA;
        const uint8_t *counts = d.data + at + 1;
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += counts[i];
        bool ac = tc >> 4;
        if (total > (ac ? 162 : 12) || end - at - 17 < uint32_t(total))
            return MM_BAD_DATA;
        Huffman &h = ac ? d.ac[tc & 1] : d.dc[tc & 1];
        if (!build_huffman(h, counts, d.data + at + 17, total, ac))
            return MM_BAD_DATA;
        at += 17 + total;
    }
    return MM_OK;
}

int read_quant(Decoder &d, uint32_t at, uint32_t n)
{
    uint32_t end = at + n;
    while (at < end) {
        int tq = d.data[at];
        if (tq > 3 || end - at < 65)
            return MM_BAD_DATA;
        for (int k = 0; k < 64; ++k)
            d.quant[tq][k] = d.data[at + 1 + k];
        d.quant_defined[tq] = true;
        at += 65;
    }
    return MM_OK;
}

// Decodes one block's coefficients (natural order, dequantised) into coef, which is zero
// on entry; returns false on a bad code. extent is the OR of the AC positions written (0 for
// none, as no AC position is 0).
inline bool decode_block_bits(Bits &b, Component &c, const Huffman &dc, const Huffman &ac, const uint16_t *q,
                              int32_t *coef, int *extent)
{
    b.ensure(32);
    int s = decode_symbol(b, dc);
    if (s < 0 || s > 11)
        return false;
    int diff = s ? receive_extend(b, s) : 0;
    c.pred = std::clamp(c.pred + diff, -(1 << 20), 1 << 20);
    coef[0] = c.pred * q[0];
    int reach = 0; // the OR of the positions written
    for (int k = 1; k < 64;) {
        b.ensure(32);
        int32_t fast = ac.fast_ac[b.peek(kLookBits)];
        if (fast) {
            b.skip(fast & 15);
            k += (fast >> 4) & 15;
            if (k > 63)
                break;
            coef[kZigzag[k]] = (fast >> 8) * q[k];
            reach |= kZigzag[k];
            ++k;
            continue;
        }
        int rs = decode_symbol(b, ac);
        if (rs < 0 || rs == 0x0F)
            return false;
        int r = rs >> 4, size = rs & 15;
        if (size) {
            k += r;
            int v = receive_extend(b, size);
            if (k > 63)
                break;
            coef[kZigzag[k]] = v * q[k];
            reach |= kZigzag[k];
            ++k;
        } else if (r == 15) {
            k += 16;
        } else {
            break;
        }
    }
    *extent = reach;
    return true;
}

[[gnu::noinline]] bool decode_block(Bits &bits, Component &c, const Huffman &dc, const Huffman &ac, const uint16_t *q,
                                    int32_t *coef, int *extent)
{
    // The bits in hand stay in registers while the block is read: a copy of them cannot be
    // reached by the stores into coef, and the block's own registers are free of the scan
    // loop's.
    Bits b = bits;
    const bool ok = decode_block_bits(b, c, dc, ac, q, coef, extent);
    bits = b;
    return ok;
}

// The scalar transform for the part of the block the coefficients reach.
void idct_reaching(const int32_t *coef, uint8_t *out, size_t stride, int extent)
{
    // The OR of the natural indexes tells how far the coefficients reach: bits 0 to 2 the
    // column, bits 3 to 5 the row.
    bool narrow = (extent & 0x04) == 0, short_ = (extent & 0x20) == 0;
    if ((extent & 0x36) == 0)
        idct<2, 2>(coef, out, stride);
    else if (narrow && short_)
        idct<4, 4>(coef, out, stride);
    else if (short_)
        idct<4, 8>(coef, out, stride);
    else if (narrow)
        idct<8, 4>(coef, out, stride);
    else
        idct<8, 8>(coef, out, stride);
}

inline void put_block(Bits &b, Component &c, const Huffman &dc, const Huffman &ac, const uint16_t *q, int32_t *coef,
                      uint8_t *out, size_t stride, bool &ok)
{
    int extent;
    if (!decode_block(b, c, dc, ac, q, coef, &extent)) {
        ok = false;
        return;
    }
    if (extent == 0) {
        uint8_t v = clamp_table()(((int64_t(coef[0]) + 4) >> 3) + 128);
        for (int r = 0; r < 8; ++r)
            std::memset(out + size_t(r) * stride, v, 8);
        coef[0] = 0;
        return;
    }
#if defined(__x86_64__)
    // The vector forms clear the block they take.
    if (vec::idct(coef, out, stride))
        return;
#endif
    idct_reaching(coef, out, stride, extent);
    std::memset(coef, 0, 64 * sizeof *coef);
}

// Writes rows [y0, y1) of the image from the component planes into the destination.
class RowWriter {
public:
    RowWriter(ut_context *context, mmmm_segment *dest, uint32_t base, uint32_t row_bytes)
        : context_(context), dest_(dest), base_(base), row_bytes_(row_bytes), staged_(row_bytes)
    {
    }
    // A place to build row y in; commit() stores it.
    uint8_t *begin(uint32_t y)
    {
        offset_ = base_ + y * row_bytes_;
        void *at = nullptr;
        uint32_t run = mmmmla(context_, dest_, &at, offset_);
        if (run >= row_bytes_) {
            locked_ = true;
            return static_cast<uint8_t *>(at);
        }
        if (run)
            mmmmua(context_, dest_, offset_);
        locked_ = false;
        return staged_.data();
    }
    bool commit()
    {
        if (locked_)
            return mmmmua(context_, dest_, offset_) == MM_OK;
        return mmmmss(context_, dest_, staged_.data(), offset_, row_bytes_) == row_bytes_;
    }

private:
    ut_context *context_;
    mmmm_segment *dest_;
    uint32_t base_, row_bytes_, offset_ = 0;
    bool locked_ = false;
    std::vector<uint8_t> staged_;
};

int decode_scan(Decoder &d, uint32_t at, uint32_t n, ut_context *context, mmmm_segment *dest, uint32_t *position)
{
    const uint8_t *p = d.data + at;
    if (!d.frame || n < 1 || p[0] != d.ncomp || n < 4u + 2u * d.ncomp)
        return MM_BAD_DATA;
    for (int c = 0; c < d.ncomp; ++c) {
        Component &comp = d.comp[c];
        if (p[1 + 2 * c] != comp.id)
            return MM_BAD_DATA;
        comp.td = p[2 + 2 * c] >> 4;
        comp.ta = p[2 + 2 * c] & 15;
        if (comp.td > 1 || comp.ta > 1 || !d.dc[comp.td].defined || !d.ac[comp.ta].defined ||
            !d.quant_defined[comp.tq])
            return MM_BAD_DATA;
        comp.pred = 0;
    }
    uint64_t total = uint64_t(d.ncomp) * d.width * d.height;
    if (uint64_t(*position) + total > 0xFFFFFFFFu ||
        mmmmsr(context, dest, uint32_t(*position + total)) != MM_OK)
        return MM_NO_MEMORY;

    int hmax = 1, vmax = 1;
    for (int c = 0; c < d.ncomp; ++c) {
        hmax = std::max(hmax, d.comp[c].h);
        vmax = std::max(vmax, d.comp[c].v);
    }
    bool interleaved = d.ncomp > 1;
    // A single-component scan codes one block per unit over the component's own size.
    uint32_t unit_w = interleaved ? 8u * hmax : 8u, unit_h = interleaved ? 8u * vmax : 8u;
    if (!interleaved)
        d.comp[0].h = d.comp[0].v = hmax = vmax = 1;
    uint32_t units_x = (d.width + unit_w - 1) / unit_w, units_y = (d.height + unit_h - 1) / unit_h;
    for (int c = 0; c < d.ncomp; ++c) {
        Component &comp = d.comp[c];
        comp.plane_width = units_x * comp.h * 8;
        comp.plane.assign(size_t(comp.plane_width) * comp.v * 8, 0);
        comp.xmap.resize(d.width);
        for (uint32_t x = 0; x < d.width; ++x)
            comp.xmap[x] = uint32_t(uint64_t(x) * comp.h / hmax);
    }

    Bits bits(d.data + d.pos, d.data + d.size);
    alignas(64) int32_t coef[64] = {};
    const ColourTables &ct = colour_tables();
    // Every converted value lies within [-384, 639], so the table needs no further clamp.
    const uint8_t *limit = clamp_table().table + 384;
    uint32_t row_bytes = d.ncomp * d.width;
    RowWriter writer(context, dest, *position, row_bytes);
    // Units left before the next restart marker, counted down instead of divided per unit.
    uint32_t to_restart = d.restart_interval;
    bool ok = true;
    for (uint32_t uy = 0; uy < units_y; ++uy) {
        for (uint32_t ux = 0; ux < units_x; ++ux) {
            if (d.restart_interval && to_restart == 0) {
                to_restart = d.restart_interval;
                if (!bits.restart())
                    return MM_BAD_DATA;
                for (int c = 0; c < d.ncomp; ++c)
                    d.comp[c].pred = 0;
            }
            for (int c = 0; c < d.ncomp; ++c) {
                Component &comp = d.comp[c];
                const uint16_t *q = d.quant[comp.tq];
                for (int by = 0; by < comp.v; ++by)
                    for (int bx = 0; bx < comp.h; ++bx) {
                        uint8_t *out = comp.plane.data() + size_t(by) * 8 * comp.plane_width +
                                       (size_t(ux) * comp.h + bx) * 8;
                        put_block(bits, comp, d.dc[comp.td], d.ac[comp.ta], q, coef, out, comp.plane_width, ok);
                    }
            }
            if (!ok)
                return MM_BAD_DATA;
            --to_restart;
        }
        // Convert this row of units into image rows.
        uint32_t y0 = uy * unit_h, y1 = std::min(d.height, y0 + unit_h);
        for (uint32_t y = y0; y < y1; ++y) {
            uint8_t *row = writer.begin(y);
            uint32_t ly = y - y0;
            if (d.ncomp == 1) {
                std::memcpy(row, d.comp[0].plane.data() + size_t(ly) * d.comp[0].plane_width, d.width);
            } else {
                const Component &cy = d.comp[0], &cb = d.comp[1], &cr = d.comp[2];
                const uint8_t *ys = cy.plane.data() + size_t(ly * cy.v / vmax) * cy.plane_width;
                const uint8_t *bs = cb.plane.data() + size_t(ly * cb.v / vmax) * cb.plane_width;
                const uint8_t *rs = cr.plane.data() + size_t(ly * cr.v / vmax) * cr.plane_width;
                const uint32_t *xy = cy.xmap.data(), *xb = cb.xmap.data(), *xr = cr.xmap.data();
                uint8_t *o = row;
                if (cy.h == hmax && cb.h * 2 == hmax && cr.h * 2 == hmax) {
                    // Two pixels share each chroma pair: work it out once, store six bytes.
                    convert_h2(ys, bs, rs, o, d.width, 2);
                } else {
                    for (uint32_t x = 0; x < d.width; ++x, o += 3) {
                        int yv = ys[xy[x]], b = bs[xb[x]], r = rs[xr[x]];
                        o[0] = limit[yv + ct.cr_r[r]];
                        o[1] = limit[yv + ((ct.cb_g[b] + ct.cr_g[r]) >> 16)];
                        o[2] = limit[yv + ct.cb_b[b]];
                    }
                }
            }
            if (!writer.commit())
                return MM_FAIL;
        }
    }
    *position += uint32_t(total);
    return MM_OK;
}

int decompress(ut_context *context, mmcm_codec_request *request, mmmm_segment *dest, uint32_t *position)
{
    if (!(request->mask & MMCM_REQ_KIND))
        return MM_FAIL;
    uint32_t offset, length;
    input_range(context, request, &offset, &length);
    Input in;
    if (int s = in.open(context, request->source, offset, length))
        return s;
    if (in.size() != length)
        return MM_BAD_DATA;
    auto d = std::make_unique<Decoder>();
    d->data = in.data();
    d->size = in.size();
    if (next_marker(*d) != 0xD8)
        return MM_BAD_DATA;
    for (;;) {
        int m = next_marker(*d);
        if (m == 0 || m == 0xD9)
            return MM_BAD_DATA;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8))
            continue;
        uint32_t at, n;
        if (!segment_body(*d, &at, &n))
            return MM_BAD_DATA;
        int status = MM_OK;
        switch (m) {
        case 0xC0:
            status = read_frame(*d, at, n);
            break;
        case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
        case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            return MM_BAD_DATA;
        case 0xC4:
            status = read_huffman(*d, at, n);
            break;
        case 0xDB:
            status = read_quant(*d, at, n);
            break;
        case 0xDD:
            if (n < 2)
                return MM_BAD_DATA;
            d->restart_interval = be16(d->data + at);
            break;
        case 0xDA:
            return decode_scan(*d, at, n, context, dest, position);
        default:
            break;
        }
        if (status != MM_OK)
            return status;
    }
}

} // namespace

void colour_row_h2(const uint8_t *ys, const uint8_t *bs, const uint8_t *rs, uint8_t *out, uint32_t width, int form)
{
    convert_h2(ys, bs, rs, out, width, form);
}

bool inverse_dct(const int32_t *coef, uint8_t *out, size_t stride, bool vector, bool widest)
{
#if defined(__x86_64__)
    if (vector) {
        // The vector forms clear the block they take; the caller's stays as it was.
        alignas(32) int32_t copy[64];
        std::memcpy(copy, coef, sizeof copy);
        return widest ? vec::idct(copy, out, stride) : vec::idct_sse2(copy, out, stride);
    }
#endif
    if (vector)
        return false;
    idct<8, 8>(coef, out, stride);
    return true;
}

} // namespace mmcodec::jpeg

extern "C" int mmjddpp(ut_context *context, uint16_t, void **, mmcm_codec_request *request, mmmm_segment *dest,
                       uint32_t *position, uint32_t)
{
    return mmcodec::guarded([&]() -> int { return mmcodec::jpeg::decompress(context, request, dest, position); });
}
