// Addition, subtraction, multiplication and division of NUMBER values on fixed stack
// buffers, without binary floating point. Every operation produces the exact result
// (division: at least 25 significant base-100 digits, truncated) and rounds it once, to 19
// digits half away from zero by the 20th, as pack_digits() does.
//
// Operands are read into "digit words": the plain base-100 digits as bytes of three 64-bit
// words, most significant first (digit 0 in the top byte of word 0). Reading, checking and
// converting a well-formed value takes a few word operations; anything unusual (zero,
// infinity, digits out of range, a missing terminator, more than 19 digits) is read by
// unpack() into the same words. Addition adds the words eight digits at a time; multiply
// and divide turn each word into two base-10^8 limbs. Results are written back from digit
// words by pack_row(), which hands the rare rounding carry through a run of 99s to
// pack_digits().
//
// evnadd and evnmul first try the fast path at the end of this file, which reads and
// writes the stored bytes directly for the common finite values and hands everything
// else to evnadd_general and evnmul_general (the general path above). evnadd_short is the
// fast path's sum of short positive values alone, for the interpreter's loops, which read
// their operands where they lie and take anything it leaves to evnadd.
#include "number_work.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <immintrin.h>
// The C library's header of the processor's features spells its boolean as C does.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#endif

namespace numdate {

namespace {

constexpr uint64_t kLimb = 100000000;  // 10^8: four base-100 digits
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = kOnes * 0x80;

// kTopBytes[c]: the top c bytes of a word.
constexpr uint64_t kTopBytes[9] = {0,
                                   0xFF00000000000000ull,
                                   0xFFFF000000000000ull,
                                   0xFFFFFF0000000000ull,
                                   0xFFFFFFFF00000000ull,
                                   0xFFFFFFFFFF000000ull,
                                   0xFFFFFFFFFFFF0000ull,
                                   0xFFFFFFFFFFFFFF00ull,
                                   ~0ull};

// One operand: value = 0.d[0]d[1]... * 100^(exp - 64), the digits held in w as above.
struct Operand {
    int exp;
    int n;  // digits; 0 for zero and infinity
    bool negative;
    bool infinite;
    uint64_t w[4];  // w[3] stays 0 so that shifted reads of a row may run past the digits
};

// The count (0..8) bytes at p as the top bytes of a big-endian word, zeros below; reads
// p[0..count) and nothing else, since a value's buffer may end right after its last byte.
inline uint64_t load_be(const uint8_t *p, int count)
{
    if (count >= 8) {
        uint64_t x;
        std::memcpy(&x, p, 8);
        return __builtin_bswap64(x);
    }
    if (count >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + count - 4, 4);
        return (uint64_t{__builtin_bswap32(a)} << 32) |
               (uint64_t{__builtin_bswap32(b)} << (64 - 8 * count));
    }
    if (count > 0) {
        // One to three bytes: the first, the middle and the last, overlapping as needed.
        const int mid = count >> 1;
        return (uint64_t{p[0]} << 56) | (uint64_t{p[mid]} << (56 - 8 * mid)) |
               (uint64_t{p[count - 1]} << (64 - 8 * count));
    }
    return 0;
}

inline void store_be(uint8_t *p, uint64_t x)
{
    x = __builtin_bswap64(x);
    std::memcpy(p, &x, 8);
}

void decode_slow(const uint8_t *v, Operand &o)
{
    Work w;
    unpack(v, w);
    o.exp = w.exp;
    o.n = w.infinite ? 0 : w.n;
    o.negative = w.negative;
    o.infinite = w.infinite;
    uint8_t d[32] = {};
    std::memcpy(d, w.d, static_cast<size_t>(o.n));
    for (int i = 0; i < 4; ++i)
        o.w[i] = load_be(d + 8 * i, 8);
}

// Reads a stored value. A well-formed finite value is read a word at a time: the digit
// bytes (d + 1 for a positive value, 101 - d for a negative one) are turned into digits
// with one subtraction, the bytes past the last digit padded so that they give 0. Every
// digit byte was in range exactly when every resulting byte is at most 99: a byte below
// the range borrows and wraps to 255 or so, one above gives 100 or more. The first digit
// must not be 0. Anything else goes through unpack(). The sign selects constants by mask
// rather than by branch: signs of real data follow no pattern a branch predictor learns.
inline void decode(const uint8_t *v, Operand &o)
{
    const int len = v[0];
    const uint8_t e = len ? v[1] : 0;
    const bool negative = !(e & 0x80);
    const int n = len - 1 - negative;
    // One test, not a chain of branches: a negative value must end with its terminator.
    const bool shaped = (n >= 1) & (n <= EVN_MAX_DIGITS);
    if (shaped && ((v[len] == 102) | !negative)) {
        const uint64_t neg = 0 - uint64_t{negative};
        const uint64_t pad = kOnes ^ ((kOnes ^ (kOnes * 101)) & neg);
        const int count[3] = {std::min(n, 8), std::clamp(n - 8, 0, 8), std::max(n - 16, 0)};
        uint64_t bad = 0;
        for (int i = 0; i < 3; ++i) {
            const uint64_t b = load_be(v + 2 + 8 * i, count[i]) | (pad & ~kTopBytes[count[i]]);
            const uint64_t d = ((b - kOnes) & ~neg) | ((kOnes * 101 - b) & neg);
            bad |= (d + kOnes * (127 - 99)) | d;
            o.w[i] = d;
        }
        o.w[3] = 0;
        if (!(bad & kHighBits) && (o.w[0] >> 56) != 0) {
            o.n = n;
            o.exp = (e ^ static_cast<uint8_t>(neg)) & 0x7F;
            o.negative = negative;
            o.infinite = false;
            return;
        }
    }
    decode_slow(v, o);
}

// Magnitude order: exponent first, then digits; big-endian words compare as digit strings.
inline int compare_magnitude(const Operand &a, const Operand &b)
{
    if (a.exp != b.exp)
        return a.exp < b.exp ? -1 : 1;
    // The first differing word decides; found without a branch on the digits.
    const int i = a.w[0] != b.w[0] ? 0 : (a.w[1] != b.w[1] ? 1 : 2);
    return (a.w[i] > b.w[i]) - (a.w[i] < b.w[i]);
}

// Writes the digit row r[0..words) (digit 0 standing at working exponent exp) as a value:
// leading zero digits skipped, 19 digits kept and rounded half up by the 20th, trailing
// zeros dropped. r must hold three zero words after the row. Bytes of out past the value's
// length (inside its EVN_VALUE_SIZE bytes) may be overwritten. As in decode(), the sign
// and the rounding decision select by mask rather than by branch.
void pack_row(const uint64_t *r, int words, int exp, bool negative, uint8_t *out)
{
    int i = 0;
    while (i < words && r[i] == 0)
        ++i;
    if (i == words) {
        evn_set_zero(out);
        return;
    }
    const int lead = __builtin_clzll(r[i]) >> 3;
    // Word by word: reading two words stored apart as one vector would stall on the stores.
    const uint64_t r0 = r[i], r1 = r[i + 1], r2 = r[i + 2], r3 = r[i + 3];
    const auto shifted = [lead](uint64_t hi, uint64_t lo) {
        return (hi << (8 * lead)) | ((lo >> 1) >> (63 - 8 * lead));
    };
    uint64_t g[3] = {shifted(r0, r1), shifted(r1, r2), shifted(r2, r3)};
    exp -= 8 * i + lead;
    const unsigned twentieth = (g[2] >> 32) & 0xFF;
    g[2] &= kTopBytes[3];
    const bool up = twentieth >= 50;
    if (up & (((g[2] >> 40) & 0xFF) == 99)) {
        // The carry runs through 99s, digit by digit, possibly out of the first digit (the
        // value is then 1 at the next exponent). The bytes are written as for any other
        // round, so that a fast path that makes this round itself gives the same ones.
        uint8_t d[24];
        for (int j = 0; j < 3; ++j)
            store_be(d + 8 * j, g[j]);
        int k = 18;
        while (k >= 0 && d[k] == 99)
            d[k--] = 0;
        if (k < 0) {
            d[0] = 1;
            ++exp;
        } else {
            ++d[k];
        }
        for (int j = 0; j < 3; ++j)
            g[j] = load_be(d + 8 * j, 8);
    } else {
        g[2] += uint64_t{up} << 40;
    }
    if (exp >= 128) {
        evn_set_infinity(out, negative);
        return;
    }
    if (exp < 0) {
        evn_set_zero(out);
        return;
    }
    const int n = g[2] ? 24 - (__builtin_ctzll(g[2]) >> 3)
                       : (g[1] ? 16 - (__builtin_ctzll(g[1]) >> 3) : 8 - (__builtin_ctzll(g[0]) >> 3));
    // Digit bytes are d + 1, or 101 - d for negatives, chosen by mask.
    const uint64_t neg = 0 - uint64_t{negative};
    for (int j = 0; j < 3; ++j)
        g[j] = (g[j] + kOnes) ^ (((g[j] + kOnes) ^ (kOnes * 101 - g[j])) & neg);
    uint8_t *d = out + 2;
    out[1] = static_cast<uint8_t>((exp | 0x80) ^ neg);
    store_be(d, g[0]);
    store_be(d + 8, g[1]);
    const uint32_t last = __builtin_bswap32(static_cast<uint32_t>(g[2] >> 32));
    std::memcpy(d + 16, &last, 4);
    d[n] = 102;  // the terminator of a negative value, past the end of a positive one
    out[0] = static_cast<uint8_t>(n + 1 + negative);
}

// Result sign indexed by the operation flags (bit 0 b negative, bit 1 a negative,
// bit 2 subtract, bit 3 swapped).
constexpr bool kSignTable[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};

// A digit word as two base-10^8 limbs in the halves of one word: pairs of digits into
// 16-bit lanes, pairs of those into 32-bit lanes. A lane holding upper * 2^k + lower
// becomes upper * 10^j + lower by taking upper * (2^k - 10^j) off it, which never borrows.
inline uint64_t limb_halves(uint64_t x)
{
    x -= ((x >> 8) & 0x00FF00FF00FF00FFull) * (0x100 - 100);
    return x - ((x >> 16) & 0x0000FFFF0000FFFFull) * (0x10000 - 10000);
}

// Splits a digit word into two base-10^8 limbs.
inline void word_to_limbs(uint64_t x, uint64_t *limbs)
{
    const uint64_t u = limb_halves(x);
    limbs[0] = u >> 32;
    limbs[1] = u & 0xFFFFFFFFull;
}

// Two base-10^8 limbs, the first one first, as a digit word: quarters below 10^4 in two
// 32-bit lanes, split into their digit pairs by one multiply each (5243 / 2^19 is 1/100
// for numbers below 43699). A limb is below 10^8 and so a 32-bit number, whose quotient
// by 10^4 is one 64-bit multiply and a shift, not a 128-bit product.
inline uint64_t limbs_word(uint64_t hi, uint64_t lo)
{
    const uint64_t qh = static_cast<uint32_t>(hi) / 10000u, ql = static_cast<uint32_t>(lo) / 10000u;
    // Both remainders by 10^4 with one multiply: no lane's product reaches the lane above.
    const uint64_t even = (qh << 32) | ql, odd = ((hi << 32) | lo) - even * 10000;
    constexpr uint64_t kLanes = 0x0000007F0000007Full;
    const uint64_t qe = ((even * 5243) >> 19) & kLanes, qo = ((odd * 5243) >> 19) & kLanes;
    // A quarter q holding p * 100 + r becomes p * 256 + r by adding p * 156.
    const uint64_t de = even + qe * (0x100 - 100), dof = odd + qo * (0x100 - 100);
    return (de << 16) | dof;
}

// Limbs l[0..2 * words) back into digit words.
inline void limbs_to_words(const uint64_t *l, int words, uint64_t *r)
{
    for (int j = 0; j < words; ++j)
        r[j] = limbs_word(l[2 * j], l[2 * j + 1]);
}

// The operand's digits as base-10^8 limbs (the last one padded with zero digits); returns
// how many limbs hold digits.
inline int to_limbs(const Operand &o, uint64_t *limbs)
{
    uint64_t l[6];
    word_to_limbs(o.w[0], l);
    word_to_limbs(o.w[1], l + 2);
    word_to_limbs(o.w[2], l + 4);
    for (int i = 0; i < 5; ++i)
        limbs[i] = l[i];
    return (o.n + 3) / 4;
}

// The digit words of an operand placed at a byte offset (0..23) in a row of five words:
// whole words by index into a zero-padded copy, the rest by shifting in registers.
// Shifting in registers rather than storing at an odd offset and reading back avoids
// loads that only partly overlap a store, which stall.
inline void place_row(const uint64_t *w, int off, uint64_t *row)
{
    const uint64_t padded[10] = {0, 0, 0, 0, w[0], w[1], w[2], 0, 0, 0};
    const int q = off >> 3, r = (off & 7) * 8;
    for (int k = 0; k < 5; ++k) {
        const uint64_t hi = padded[4 + k - q], lo = padded[3 + k - q];
        row[k] = (hi >> r) | ((lo << 1) << (63 - r));
    }
}

// One word of a base-100 row addition, eight digits per word. The words are big-endian,
// so carries run from the last digit to the first as the machine's own carries do. With
// 156 added to each byte of one operand (no byte passes 255), a byte carries out exactly
// when its digit sum reaches 100 and the machine takes the carry to the byte above; a
// byte that did not carry still holds the bias, and with it its top bit, which no digit
// has.
inline uint64_t add_word(uint64_t a, uint64_t b, uint64_t &carry)
{
    constexpr uint64_t kBias = kOnes * 156;
    unsigned long long s;
    const bool over = __builtin_uaddll_overflow(a + kBias, b, &s);
    const bool carried = __builtin_uaddll_overflow(s, carry, &s);
    carry = over | carried;
    return s - ((s >> 7) & kOnes) * 156;
}

// Three-word rows a + b + carry as add_word() adds them. The last two words are added as
// one 128-bit number, whose carry out is the first word's carry in: the machine's carry
// flag takes it from word to word, rather than a flag made and tested per word. The carry
// in goes into the last digit of b beforehand: no digit of b is above 99, so the digit
// becomes at most 100, which the biased add takes like any other sum, and no byte of b
// carries. The carry out of the first word is dropped.
inline void add_row(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t b0, uint64_t b1, uint64_t b2,
                    bool carry, uint64_t &r0, uint64_t &r1, uint64_t &r2)
{
    using u128 = unsigned __int128;
    constexpr uint64_t kBias = kOnes * 156;
    u128 low;
    const bool c = __builtin_add_overflow((u128(a1 + kBias) << 64) | (a2 + kBias),
                                          (u128(b1) << 64) | (b2 + carry), &low);
    const uint64_t s0 = a0 + kBias + b0 + c, s1 = static_cast<uint64_t>(low >> 64),
                   s2 = static_cast<uint64_t>(low);
    r0 = s0 - ((s0 >> 7) & kOnes) * 156;
    r1 = s1 - ((s1 >> 7) & kOnes) * 156;
    r2 = s2 - ((s2 >> 7) & kOnes) * 156;
}

// Adds (or subtracts) two rows of base-100 digits, eight digits per word, as add_word()
// does. The subtraction borrows the same way and takes 156 from the bytes that borrowed.
// The first row must not be smaller than the second.
void add_rows(const uint64_t *x, const uint64_t *y, uint64_t *r, int words, bool subtract)
{
    const uint64_t sub = 0 - uint64_t{subtract};
    uint64_t carry = 0, borrow = 0;
    for (int w = words - 1; w >= 0; --w) {
        const uint64_t a = x[w], b = y[w];
        // Both results are made and one is kept, as whether digits add or subtract
        // follows the operands' signs.
        const uint64_t d = a - b - borrow;
        const uint64_t borrow_out = (a < b) | (a - b < borrow);
        // a ^ b ^ d holds the borrow into every bit; the borrow into byte i + 1 is the
        // borrow out of byte i.
        const uint64_t borrowed = (((a ^ b ^ d) >> 8) & kOnes) | (borrow_out << 56);
        const uint64_t difference = d - borrowed * 156;
        const uint64_t sum = add_word(a, b, carry);
        r[w] = sum ^ ((sum ^ difference) & sub);
        borrow = borrow_out;
    }
}

void write_operand(const Operand &o, bool negative, uint8_t *out)
{
    if (o.infinite) {
        evn_set_infinity(out, negative);
        return;
    }
    const uint64_t r[6] = {o.w[0], o.w[1], o.w[2], 0, 0, 0};
    pack_row(r, 3, o.exp, negative, out);
}

} // namespace

void evnadd_general(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags)
{
    Operand x, y;
    decode(a, x);
    decode(b, y);
    flags &= 4;
    if (y.negative)
        flags |= 1;
    if (x.negative)
        flags |= 2;
    // Zero and infinity: an infinite operand dominates, a zero one drops out.
    const bool x_small = !x.infinite && x.n == 0, y_small = !y.infinite && y.n == 0;
    const Operand *big = &x, *small = &y;
    int order = 0;
    if (x.infinite || y.infinite)
        order = x.infinite ? (y.infinite ? 0 : 1) : -1;
    else if (x_small || y_small)
        order = x_small ? (y_small ? 0 : -1) : 1;
    else
        order = compare_magnitude(x, y);
    // Selected without a branch: which operand is larger follows the data.
    const bool swap = order < 0;
    const Operand *pair[2] = {&x, &y};
    big = pair[swap];
    small = pair[!swap];
    flags |= swap << 3;
    const bool subtract = ((flags & 1) ^ ((flags >> 1) & 1) ^ ((flags >> 2) & 1)) != 0;
    const bool negative = kSignTable[flags];
    if (subtract & (order == 0) & !big->infinite) {
        evn_set_zero(out);
        return;
    }
    const bool small_zero = !small->infinite && small->n == 0;
    if (small_zero || big->infinite || big->exp - small->exp > 20) {
        if (!big->infinite && big->n == 0)
            evn_set_zero(out);
        else
            write_operand(*big, negative, out);
        return;
    }
    // The larger operand behind one carry digit, the smaller at its aligned place; the
    // rows are added or subtracted eight digits at a time.
    const int offset = big->exp - small->exp + 1;
    const int end = std::max(1 + big->n, offset + small->n);
    const int words = (end + 7) / 8;
    uint64_t r[8] = {};
    uint64_t xr[5], yr[5];
    place_row(big->w, 1, xr);
    // Operands of one magnitude, the common case, get the shift by a constant.
    if (offset == 1)
        place_row(small->w, 1, yr);
    else
        place_row(small->w, offset, yr);
    add_rows(xr, yr, r, words, subtract);
    pack_row(r, words, big->exp + 1, negative, out);
}

void evnmul_general(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    Operand x, y;
    decode(a, x);
    decode(b, y);
    const bool negative = x.negative != y.negative;
    if ((!x.infinite && x.n == 0) || (!y.infinite && y.n == 0)) {
        evn_set_zero(out);
        return;
    }
    if (x.infinite || y.infinite) {
        evn_set_infinity(out, negative);
        return;
    }
    uint64_t la[5], lb[5];
    to_limbs(x, la);
    to_limbs(y, lb);
    // Column sums stay below 5 * 10^16, inside 64 bits. Each column is split into its
    // carry and its limb at once; what is left is a carry of at most a few units, run
    // through the limbs one by one.
    uint64_t p[10] = {};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            p[i + j + 1] += la[i] * lb[j];
    uint64_t limbs[10];
    limbs[9] = p[9] % kLimb;
    for (int k = 8; k >= 0; --k)
        limbs[k] = p[k] % kLimb + p[k + 1] / kLimb;
    uint64_t carry = 0;
    for (int k = 9; k >= 0; --k) {
        const uint64_t t = limbs[k] + carry;
        carry = t / kLimb;
        limbs[k] = t - carry * kLimb;
    }
    // Both first digits are at least 1, so limb 0 is not zero and the first 20 digits lie
    // in limbs 0..7. The first digit of the product stands at 100^(Ea + Eb + 1).
    uint64_t r[7] = {};
    limbs_to_words(limbs, 4, r);
    pack_row(r, 4, x.exp + y.exp - 64, negative, out);
}

namespace {

// ---- The fast path ---------------------------------------------------------------------
// Add, subtract and multiply of well-formed finite values straight from and to the stored
// bytes, for the common case where the exact result fits three digit words (24 base-100
// digits) and needs no more than the plain round by the 20th digit. Whatever falls outside
// (zero, infinity, damaged bytes, more than 19 digits, a round that carries through a 99,
// an exponent at either end of the range, operands too far apart) returns false before
// anything is written, and the caller takes the general path above, which gives the same
// bytes for everything the fast path does take.

struct Digits {
    uint64_t w[3];  // digit words as in Operand
    int n;          // digits stored, 1..19 (a trailing zero digit from outside counts)
    int exp;
    bool negative;
};

// Reads a well-formed finite value of 1 to 19 digits with a first digit other than 0, as
// decode() does but with the loads chosen by the digit count: the first words whole when
// the value has them, the last digits with one load that ends at the last digit, so that
// every byte converted is a stored digit or is shifted out before the range check. The
// sign selects constants by mask: a stored byte is d + 1, or 101 - d which is ~b - 154.
inline bool read_fast(const uint8_t *v, Digits &o)
{
    const unsigned len = v[0];
    if (len - 2 > 19)
        return false;
    const uint8_t e = v[1];
    const unsigned negative = e < 0x80;
    const unsigned n = len - 1 - negative;
    if ((n - 1 > EVN_MAX_DIGITS - 1) | (negative & (v[len] != 102)))
        return false;
    const uint64_t m = 0 - uint64_t{negative};
    const uint64_t k = kOnes ^ ((kOnes ^ (kOnes * 154)) & m);
    const auto digits = [m, k](uint64_t stored) { return (stored ^ m) - k; };
    const auto range = [](uint64_t d) { return d | (d + kOnes * (127 - 99)); };
    uint64_t bad;
    if (n > 16) {
        o.w[0] = digits(load_be(v + 2, 8));
        o.w[1] = digits(load_be(v + 10, 8));
        const uint64_t last = digits(load_be(v + n - 6, 8));
        o.w[2] = last << (192 - 8 * n);
        bad = range(o.w[0]) | range(o.w[1]) | range(last);
    } else if (n > 8) {
        o.w[0] = digits(load_be(v + 2, 8));
        const uint64_t last = digits(load_be(v + n - 6, 8));
        o.w[1] = last << (128 - 8 * n);
        o.w[2] = 0;
        bad = range(o.w[0]) | range(last);
    } else {
        // The eight bytes (or all len + 1 when fewer) that end at the last digit; the bytes
        // above the digits (length, exponent) borrow only upwards and are shifted out.
        const uint64_t stored = n >= 6 ? load_be(v + n - 6, 8)
                                       : load_be(v, int(len) + 1) >> (56 - 8 * len + 8 * negative);
        o.w[0] = digits(stored) << (64 - 8 * n);
        o.w[1] = o.w[2] = 0;
        bad = range(o.w[0]);
    }
    o.n = static_cast<int>(n);
    o.exp = (e ^ static_cast<uint8_t>(m)) & 0x7F;
    o.negative = negative;
    return !(bad & kHighBits) & ((o.w[0] >> 56) != 0);
}

// Reads a value stored in at most eight bytes, length byte included (money and counts:
// up to six digits), as read_fast() does but with one load for the whole value. The digit
// bytes are moved to the top of the word and the bytes below them (the terminator, and
// the zeros the load brings) are set to what the conversion turns into 0 digits, so that
// no byte borrows from the digits.
inline bool read_short(const uint8_t *v, unsigned len, Digits &o)
{
    if (len - 2 > 5)
        return false;
    const uint8_t e = v[1];
    const unsigned negative = e < 0x80;
    const unsigned n = len - 1 - negative;
    if (negative & (v[len] != 102))
        return false;
    const uint64_t m = 0 - uint64_t{negative};
    const uint64_t k = kOnes ^ ((kOnes ^ (kOnes * 154)) & m);
    const uint64_t keep = kTopBytes[n];
    const uint64_t d = ((((load_be(v, int(len) + 1) << 16) ^ m) & keep) | (k & ~keep)) - k;
    o.w[0] = d;
    o.w[1] = o.w[2] = 0;
    o.n = static_cast<int>(n);
    o.exp = (e ^ static_cast<uint8_t>(m)) & 0x7F;
    o.negative = negative;
    // A negative value of no digits gives a first digit of 0 and is refused with it.
    return !((d | (d + kOnes * (127 - 99))) & kHighBits) & ((d >> 56) != 0);
}

// Reads a value stored in 18 to 21 bytes (the caller has read the length) as read_fast()
// does, with the loads fixed: the first sixteen digits whole, the last eight with one load
// that ends at the last digit, all of them inside the value. Returns 0 for a well-formed
// value; the tests are made on words rather than flags, so that both operands' tests come
// to one branch.
inline uint64_t read_long(const uint8_t *v, Digits &o)
{
    const unsigned len = v[0];
    const uint8_t e = v[1];
    const uint64_t m = static_cast<uint64_t>(e >> 7) - 1;  // all ones for a negative value
    const unsigned n = len - 1 + static_cast<unsigned>(m);  // 16..20
    const uint64_t k = kOnes + ((kOnes * 153) & m);
    const auto digits = [m, k](uint64_t stored) { return (stored ^ m) - k; };
    const auto range = [](uint64_t d) { return d | (d + kOnes * (127 - 99)); };
    o.w[0] = digits(load_be(v + 2, 8));
    o.w[1] = digits(load_be(v + 10, 8));
    const uint64_t last = digits(load_be(v + n - 6, 8));
    // The digits past the sixteenth at the top of the last word (none of 16 digits: a
    // shift by 64 in two steps).
    o.w[2] = (last << 1) << (8 * (24 - n) - 1);
    o.n = static_cast<int>(n);
    o.exp = (e ^ static_cast<uint8_t>(m)) & 0x7F;
    o.negative = m & 1;
    // Digits out of range, 20 digits (a positive value of 21 bytes), a negative value's
    // missing terminator, a first digit of 0.
    return ((range(o.w[0]) | range(o.w[1]) | range(last)) & kHighBits) | (n > EVN_MAX_DIGITS) |
           ((v[len] ^ 102) & m) | ((o.w[0] >> 56) == 0);
}

// Writes the exact digit row r0 r1 r2 (r0 not 0; digit 0 at working exponent exp) as
// pack_row() does: normalised, rounded by the 20th digit, trailing zeros dropped, the same
// bytes in the same places of out. False, with nothing written, for a round that carries
// through a 99 and for an exponent that leaves the range.
inline bool write_fast(uint64_t r0, uint64_t r1, uint64_t r2, int exp, bool negative,
                       uint8_t *out)
{
    const int lead = __builtin_clzll(r0) & ~7;
    const uint64_t g0 = (r0 << lead) | ((r1 >> 1) >> (63 - lead));
    const uint64_t g1 = (r1 << lead) | ((r2 >> 1) >> (63 - lead));
    uint64_t g2 = r2 << lead;
    exp -= lead >> 3;
    const uint64_t up = ((g2 >> 32) & 0xFF) >= 50;
    g2 &= kTopBytes[3];
    if ((up & (((g2 >> 40) & 0xFF) == 99)) | (exp < 1) | (exp > 127))
        return false;
    g2 += up << 40;
    const int n = g2 ? 24 - (__builtin_ctzll(g2) >> 3)
                     : (g1 ? 16 - (__builtin_ctzll(g1) >> 3) : 8 - (__builtin_ctzll(g0) >> 3));
    // Stored bytes d + 1, or 101 - d which is ~d - 154 (no byte borrows: ~d >= 156).
    const uint64_t m = 0 - uint64_t{negative};
    const uint64_t c = kOnes ^ ((kOnes ^ (0 - kOnes * 154)) & m);
    store_be(out + 2, (g0 ^ m) + c);
    store_be(out + 10, (g1 ^ m) + c);
    const uint32_t tail = __builtin_bswap32(static_cast<uint32_t>(((g2 ^ m) + c) >> 32));
    std::memcpy(out + 18, &tail, 4);
    out[2 + n] = 102;
    out[1] = static_cast<uint8_t>((exp | 0x80) ^ m);
    out[0] = static_cast<uint8_t>(n + 1 + negative);
    return true;
}

// A row whose leading digits cancelled, moved up by whole words: false when nothing is left.
[[gnu::always_inline]] inline bool lift_row(uint64_t &r0, uint64_t &r1, uint64_t &r2, int &exp)
{
    if (r0)
        return true;
    if (!(r1 | r2))
        return false;
    if (!r1) {
        r0 = r2;
        r1 = r2 = 0;
        exp -= 16;
    } else {
        r0 = r1;
        r1 = r2;
        r2 = 0;
        exp -= 8;
    }
    return true;
}

// The digit words w shifted right by a whole number of bytes (1..23), bytes shifted out
// of the last word dropped.
inline void shift_right_bytes(const uint64_t *w, int bytes, uint64_t &r0, uint64_t &r1, uint64_t &r2)
{
    uint64_t a = w[0], b = w[1], c = w[2];
    if (bytes >= 16) {
        c = a;
        a = b = 0;
    } else if (bytes >= 8) {
        c = b;
        b = a;
        a = 0;
    }
    const int s = 8 * (bytes & 7);
    r2 = (c >> s) | ((b << 1) << (63 - s));
    r1 = (b >> s) | ((a << 1) << (63 - s));
    r0 = a >> s;
}

// A well-formed finite value of 1 to 19 digits as the row its sum is worked in: the
// exponent in the top byte of r0 (where the sum's carry digit goes once the exponent is
// taken out), then the digits, seven in r0 and eight in r1, the last four in r2, zeros
// after the last digit. The checks are read_fast()'s; the loads are chosen by the length
// so that no byte past the value is read: the exponent byte and the first digits with one
// load of eight bytes when the value has them, else of the whole value, the bytes past
// the last digit set to what turns into 0. The short form reads only values stored in at
// most eight bytes, length byte included (money and counts: up to six digits); the long
// form only values stored in 18 to 21 bytes (16 to 19 digits: 38-digit values), with its
// three loads fixed.
struct Row {
    uint64_t r0, r1, r2;
    int n;  // digits stored, 1..19
    bool negative;
};

enum RowForm { kShortRow, kAnyRow, kLongRow };

constexpr uint64_t kBelowTop = ~kTopBytes[1];

template <RowForm kForm>
inline bool read_row(const uint8_t *v, Row &o)
{
    constexpr bool kShort = kForm == kShortRow, kLong = kForm == kLongRow;
    const unsigned len = v[0];
    if (!kLong && len - 2 > (kShort ? 5 : 19))
        return false;
    const uint8_t e = v[1];
    const unsigned negative = e < 0x80;
    const unsigned n = len - 1 - negative;
    const bool shaped = !((kLong ? n > EVN_MAX_DIGITS : n - 1 > EVN_MAX_DIGITS - 1) | (negative & (v[len] != 102)));
    if (!kLong && !shaped)
        return false;
    // The exponent byte is converted with the digits but not offset, so that it comes out
    // as the exponent with its top bit set (e, or ~e for a negative value); no valid digit
    // byte borrows from it.
    const uint64_t m = 0 - uint64_t{negative};
    const uint64_t k = kOnes ^ ((kOnes ^ (kOnes * 154)) & m);
    const uint64_t k0 = k & kBelowTop;
    const auto digits = [m, k](uint64_t stored) { return (stored ^ m) - k; };
    const auto range = [](uint64_t d) { return d | (d + kOnes * (127 - 99)); };
    uint64_t d0;
    if (!kLong && (kShort || len < 8)) {
        const uint64_t keep = kTopBytes[n + 1];
        d0 = ((((load_be(v, int(len) + 1) << 8) ^ m) & keep) | (k & ~keep)) - k0;
    } else if (!kLong) {
        // Eight bytes hold fewer than seven digits only for a negative value of six, whose
        // terminator 102 is the last byte: made 101, it turns into a 0 digit.
        d0 = ((load_be(v + 1, 8) - (n < 7)) ^ m) - k0;
    } else {
        d0 = (load_be(v + 1, 8) ^ m) - k0;
    }
    uint64_t bad = range(d0) & kBelowTop;
    o.r1 = o.r2 = 0;
    if (kLong || (!kShort && n >= 16)) {
        o.r1 = digits(load_be(v + 9, 8));
        const uint64_t last = digits(load_be(v + n - 6, 8));
        o.r2 = last << (8 * (23 - n));
        bad |= range(o.r1) | range(last);
    } else if (!kShort && n >= 8) {
        const uint64_t last = digits(load_be(v + n - 6, 8));
        o.r1 = last << (8 * (15 - n));
        bad |= range(last);
    }
    o.r0 = d0 ^ (uint64_t{1} << 63);
    o.n = static_cast<int>(n);
    o.negative = negative;
    return shaped & !(bad & kHighBits) & (static_cast<uint8_t>(d0 >> 48) != 0);
}

// Inlined into add_stored, so that the operands read stay in registers rather
// than going through memory to a call.
template <RowForm kForm>
[[gnu::always_inline]] inline bool add_fast(const Row &a, const Row &b, bool subtract, uint8_t *out)
{
    const bool b_negative = b.negative != subtract;
    const bool difference = a.negative != b_negative;
    const uint64_t sub = 0 - uint64_t{difference};
    // The nines' complement of a row, taken by mask: 99 - d is ~d - 156, and no byte
    // borrows since every digit is below 100.
    const uint64_t lift = kOnes * 156 & sub;
    const auto complement = [sub, lift](uint64_t y) { return (y ^ sub) - lift; };
    // The larger magnitude goes first: exponent, then digits, which is the order of the
    // rows read as numbers. Which one is larger follows the data, so the operands are
    // exchanged by mask, not by branch. The row must hold the last digit of the smaller
    // one at its place for the sum to be exact.
    if (kForm == kShortRow) {
        const uint64_t swap = 0 - uint64_t{a.r0 < b.r0};
        const uint64_t t = (a.r0 ^ b.r0) & swap;
        const uint64_t big = a.r0 ^ t, small = b.r0 ^ t;
        const int big_exp = static_cast<int>(big >> 56), offset = big_exp - static_cast<int>(small >> 56);
        if (offset + (b.n ^ ((a.n ^ b.n) & static_cast<int>(swap))) <= 7) {
            // Money and counts: the whole row is one word, and the result has at most
            // eight digits, so it needs no round.
            const uint64_t y = complement((small & kBelowTop) >> (8 * offset));
            uint64_t carry = difference;
            const uint64_t r = add_word(big & kBelowTop, y, carry);
            if (!r) {
                evn_set_zero(out);
                return true;
            }
            const bool negative = (a.negative ^ ((a.negative ^ b_negative) & swap)) & 1;
            return write_fast(r, 0, 0, big_exp + 1, negative, out);
        }
        return false;
    }
    using u128 = unsigned __int128;
    // Every byte of a row is below 128, so the differences keep their sign in their top
    // bit: read from there, the order takes no branch (written as a comparison, it becomes
    // one that random operands send the wrong way half the time).
    const uint64_t below = static_cast<uint64_t>((((u128(a.r1) << 64) | a.r2) - ((u128(b.r1) << 64) | b.r2)) >> 127);
    const uint64_t swap = static_cast<uint64_t>(static_cast<int64_t>(a.r0 - b.r0 - below) >> 63);
    const uint64_t t0 = (a.r0 ^ b.r0) & swap, t1 = (a.r1 ^ b.r1) & swap, t2 = (a.r2 ^ b.r2) & swap;
    const uint64_t big0 = a.r0 ^ t0, small0 = b.r0 ^ t0;
    const int big_exp = static_cast<int>(big0 >> 56), offset = big_exp - static_cast<int>(small0 >> 56);
    // Values of 16 digits and more are within reach at up to four places apart.
    if (kForm == kLongRow ? offset > 4 : offset + (b.n ^ ((a.n ^ b.n) & static_cast<int>(swap))) > 23)
        return false;
    const bool negative = (a.negative ^ ((a.negative ^ b_negative) & swap)) & 1;
    uint64_t y0 = small0 & kBelowTop, y1 = b.r1 ^ t1, y2 = b.r2 ^ t2;
    // Operands of one magnitude, the common case, need no shift.
    if (offset) {
        const uint64_t w[3] = {y0, y1, y2};
        shift_right_bytes(w, offset, y0, y1, y2);
    }
    // A difference adds the nines' complement of the whole row and one: the larger
    // operand first, so the carry out of the carry digit is the borrow that cancels it.
    uint64_t r0, r1, r2;
    add_row(big0 & kBelowTop, a.r1 ^ t1, a.r2 ^ t2, complement(y0), complement(y1), complement(y2),
            difference, r0, r1, r2);
    int exp = big_exp + 1;
    if (!lift_row(r0, r1, r2, exp)) {
        evn_set_zero(out);
        return true;
    }
    return write_fast(r0, r1, r2, exp, negative, out);
}

// The constants of add_full()'s addition, by the operands' masks: the bias of 156 on every
// digit byte that makes a byte carry exactly when its digit sum reaches 100, less what
// turns the two operands' bytes, as they are loaded and turned over by their masks, into
// digits (d + 1, or 101 - d turned over: 154 + d) or nines' complements (99 - d: the
// turned-over 254 - d, or 101 - d itself, less 2). Per digit byte that is 154, 1 or -152
// for a sum of no, one or two turned-over operands, and one less for a difference, which
// also takes 1 at its last digit (the tens' complement) and 1 off its carry digit (the
// carry out of the first digit that the complement brings). All of it goes onto the first
// operand's bytes, none of which it takes past 255 or below 0: a byte that is not turned
// over is at most 101, and takes at most 154 more; a turned-over one is at least 154, and
// takes at most 1 more or 153 less. So the constant needs no carries of its own, and the
// sum is one run of them.
struct FullBias {
    uint64_t w[3];
};

constexpr FullBias full_bias(int turned, bool difference)
{
    const int per_byte = 154 - 153 * turned - (difference ? 1 : 0);
    const uint64_t c = static_cast<uint64_t>(static_cast<int64_t>(per_byte));
    const uint64_t one = difference ? 1 : 0;
    return {{c * (kOnes >> 8) - (one << 56), c * kOnes, c * (kOnes << 32) + (one << 32)}};
}

// Indexed by the number of turned-over operands plus 3 for a difference.
alignas(64) constexpr FullBias kFullBias[6] = {full_bias(0, false), full_bias(1, false), full_bias(2, false),
                                               full_bias(0, true),  full_bias(1, true),  full_bias(2, true)};

// Three-word numbers, first word most significant, added with the machine's carries; the
// carry out of the first word is dropped.
inline void add3(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t b0, uint64_t b1, uint64_t b2, uint64_t &r0,
                 uint64_t &r1, uint64_t &r2)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // The three adds back to back: written with the intrinsics, the compiler puts other
    // work between them and saves and restores the carry flag around it.
    asm("addq %3, %2\n\tadcq %4, %1\n\tadcq %5, %0" : "+r"(b0), "+r"(b1), "+r"(b2) : "rm"(a2), "rm"(a1), "rm"(a0) : "cc");
    r0 = b0, r1 = b1, r2 = b2;
#else
    using u128 = unsigned __int128;
    u128 low;
    const bool c = __builtin_add_overflow((u128(a1) << 64) | a2, (u128(b1) << 64) | b2, &low);
    r0 = a0 + b0 + c;
    r1 = static_cast<uint64_t>(low >> 64);
    r2 = static_cast<uint64_t>(low);
#endif
}

// Writes a row of add_full() (r0 r1 r2: the carry digit, then 19 digits, nothing past
// the 20th; the carry digit or the first digit not 0) as write_fast() does, the sign given
// as a mask and the exponent e as the operands': a sum's carry digit is 0 or 1, a
// difference's 0. With the carry digit set there are 20 digits and the 20th rounds;
// without it the 19 stand as they are. Either way the words are stored as they stand, one
// byte further on when the carry digit is 0, rather than shifted into place: which of the
// two follows the digits, and a shift by it would sit on the path from the sum to the
// stores. Whatever else returns false with nothing written, for write_fast().
inline bool write_full(uint64_t r0, uint64_t r1, uint64_t r2, unsigned e, uint64_t m, uint8_t *out)
{
    const uint64_t carry = r0 >> 56;
    // With the carry digit set the 20th digit rounds: 206 more carries out of its byte
    // exactly when it is at least 50, into the 19th. Its byte is then cleared, so that the
    // turning into stored bytes below carries nothing out of it; it is stored where the
    // terminator goes over it.
    const uint64_t twentieth = (uint64_t{0xFF} << 32) & (0 - carry);
    r2 = (r2 + (twentieth & (uint64_t{206} << 32))) & ~twentieth;
    // The last digit kept, rounded: 0 (a result of fewer digits) or 100 (a carry through a
    // 99) is write_fast()'s to handle, and so is an exponent out of the range.
    const uint64_t last = (r2 >> (32 + 8 * carry)) & 0xFF;
    const unsigned exp = e + static_cast<unsigned>(carry);
    if ((last - 1 > 98) | (exp - 1 > 126))
        return false;
    // Stored bytes d + 1, or 101 - d which is ~d - 154, as in write_fast(); 19 digits, so
    // the terminator, or the byte past a positive value, is the last of the buffer.
    const uint64_t c = kOnes + (m & (0 - kOnes * 155));
    uint8_t *d = out + 1 + carry;
    store_be(d, (r0 ^ m) + c);
    store_be(d + 8, (r1 ^ m) + c);
    const uint32_t tail = __builtin_bswap32(static_cast<uint32_t>(((r2 ^ m) + c) >> 32));
    std::memcpy(d + 16, &tail, 4);
    out[21] = 102;
    out[1] = static_cast<uint8_t>((exp | 0x80) ^ m);
    out[0] = static_cast<uint8_t>(20 + (m & 1));
    return true;
}

// Both operands of 19 digits (38 decimal digits: 20 stored bytes, 21 for a negative with
// its terminator) at one exponent, the common case of full-length values of one kind:
// every load is at a fixed place, the rows line up with no shift, and the sum of the
// digits has at most 20, so that only the carry out of the first digit moves it. Anything
// else (another exponent, a damaged digit, a difference of values whose first words are
// equal) returns false with nothing written, and add_fast() takes the pair as before. A
// first digit of 0 (from outside) needs no test: the exact sum is the same, and one whose
// carry digit and first digit are 0 goes to write_fast(), which brings it into shape.
//
// The stored words go into the sum as they are loaded, each only turned over by a mask:
// a stored byte is d + 1, or 101 - d, and turned over 254 - d or 154 + d, so that every
// one of the four (digit or nines' complement, of either sign) is the loaded byte or its
// turned-over form less a constant. The constants of both operands, the bias and the one
// of a tens' complement come to kFullBias's, which goes onto the first operand's words
// before the one run of carries.
[[gnu::always_inline]] inline bool add_full(const uint8_t *a, const uint8_t *b, bool subtract, uint8_t *out)
{
    const uint64_t ma = uint64_t(a[1] >> 7) - 1, mb = uint64_t(b[1] >> 7) - 1;
    const uint64_t sa0 = load_be(a + 1, 8), sb0 = load_be(b + 1, 8);
    // The first words turned by the signs: the exponent byte comes out as the exponent with
    // its top bit set, the digit bytes as d + 1 or 154 + d, and with 153 off the second
    // form both as d + 1, which orders the magnitudes.
    const uint64_t xa0 = sa0 ^ ma, xb0 = sb0 ^ mb;
    constexpr uint64_t k153 = kOnes * 153 >> 8;
    const uint64_t oa = xa0 - (ma & k153), ob = xb0 - (mb & k153);
    // Every digit at most 99, and one exponent. A negative value's
    // terminator is not looked at: stored in 21 bytes it is the byte past the 19 digits
    // every reader takes, and whatever stands there gives the same result.
#ifdef __SSE2__
    // Sixteen digits at a time, the two loads of a value overlapping: a stored byte less 1
    // for a positive value, less 2 for a negative one (101 - d - 2 is 99 - d), is at most 99
    // exactly when its digit is in range, and so is the largest of them. The vector unit
    // does this beside the words, its constants loaded rather than made.
    alignas(16) static constexpr uint8_t kLess[2][16] = {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                                                         {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}};
    // A mask's bit 4 picks the row: 0 or 16 bytes on.
    const auto less = [](uint64_t m) {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(&kLess[0][0] + (m & 16)));
    };
    const __m128i less_a = less(ma), less_b = less(mb);
    const auto digits = [](const uint8_t *p, __m128i less) {
        return _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), less);
    };
    const __m128i most = _mm_max_epu8(_mm_max_epu8(digits(a + 2, less_a), digits(a + 5, less_a)),
                                      _mm_max_epu8(digits(b + 2, less_b), digits(b + 5, less_b)));
    // 28 more, short of 255, reaches the top bit exactly from 100 up.
    const uint64_t out_of_range = _mm_movemask_epi8(_mm_adds_epu8(most, _mm_set1_epi8(127 - 99)));
#else
    // As in read_row(): the digits as bytes (d + 1 less 1, or 154 + d less 154); a byte that
    // borrowed wraps to 128 or more, one above 99 gets there with 28 more.
    constexpr uint64_t k28 = kOnes * (127 - 99);
    const uint64_t sa1 = load_be(a + 9, 8), sb1 = load_be(b + 9, 8);
    const uint64_t sa2 = load_be(a + 13, 8), sb2 = load_be(b + 13, 8);
    const uint64_t ka = kOnes + (ma & kOnes * 153), kb = kOnes + (mb & kOnes * 153);
    const uint64_t a0 = (oa - (kOnes >> 8)) << 8, b0 = (ob - (kOnes >> 8)) << 8;
    const uint64_t a1 = (sa1 ^ ma) - ka, b1 = (sb1 ^ mb) - kb, la = (sa2 ^ ma) - ka, lb = (sb2 ^ mb) - kb;
    const uint64_t out_of_range =
        (a0 | b0 | a1 | b1 | la | lb | (a0 + k28) | (b0 + k28) | (a1 + k28) | (b1 + k28) | (la + k28) | (lb + k28)) &
        kHighBits;
#endif
    if (out_of_range | ((xa0 ^ xb0) >> 56))
        return false;
#ifdef __SSE2__
    // Loaded once the tests have passed, so that they wait in no register.
    const uint64_t sa1 = load_be(a + 9, 8), sb1 = load_be(b + 9, 8);
    // The last eight digits; digits 15 to 18 go to the top of the third word.
    const uint64_t sa2 = load_be(a + 13, 8), sb2 = load_be(b + 13, 8);
#endif
    const uint64_t flip = 0 - uint64_t{subtract};
    const uint64_t mbs = mb ^ flip;
    const uint64_t sub = ma ^ mbs;
    // The smaller magnitude of a difference goes in as its nines' complement: a's when it
    // is the smaller, else b's, chosen by mask since which follows the data. The exponents
    // are one, so the first words, the exponent and seven digits, give the order unless
    // they are equal: that difference, of values that agree in their first 14 decimal
    // digits, goes to add_fast(), and the order waits on no comparison of the words below.
    // The order of a sum only picks between two equal signs.
    if ((oa == ob) & (sub != 0))
        return false;
    const uint64_t swap = 0 - uint64_t{oa < ob};
    // Each operand's mask: its sign, turned once more when it is the one complemented. The
    // two differ by the subtraction's flip: ta ^ tb is ma ^ mb ^ sub, which is mb ^ mbs.
    const uint64_t ta = ma ^ (sub & swap), tb = ta ^ flip;
    // The entry's place in bytes: 24 for each turned-over operand, 72 for a difference.
    static_assert(sizeof(FullBias) == 24);
    const FullBias &bias = *reinterpret_cast<const FullBias *>(reinterpret_cast<const char *>(kFullBias) +
                                                               ((ta & 24) + (tb & 24) + (sub & 72)));
    // The exponent bytes are left out; the carry digit's byte is the bias's alone.
    uint64_t s0, s1, s2;
    add3(((sa0 ^ ta) & kBelowTop) + bias.w[0], (sa1 ^ ta) + bias.w[1], ((sa2 ^ ta) << 32) + bias.w[2],
         (sb0 ^ tb) & kBelowTop, sb1 ^ tb, (sb2 ^ tb) << 32, s0, s1, s2);
    // A byte that did not carry still holds the bias, and with it its top bit.
    const uint64_t r0 = s0 - ((s0 >> 7) & kOnes) * 156;
    const uint64_t r1 = s1 - ((s1 >> 7) & kOnes) * 156;
    const uint64_t r2 = s2 - ((s2 >> 7) & kOnes) * 156;
    // The result has the sign of the larger magnitude.
    const uint64_t negative = ma ^ ((ma ^ mbs) & swap);
    const unsigned e = static_cast<unsigned>(xa0 >> 56) & 0x7F;
    if ((r0 >> 48) && write_full(r0, r1, r2, e, negative, out))
        return true;
    uint64_t w0 = r0, w1 = r1, w2 = r2;
    int exp = static_cast<int>(e) + 1;
    if (!lift_row(w0, w1, w2, exp)) {
        evn_set_zero(out);
        return true;
    }
    return write_fast(w0, w1, w2, exp, negative & 1, out);
}

// ---- Multiplication in base 10^8 -----------------------------------------------------
// The first four digits of two digit words (the last digits of two operands, the other
// bytes zero) as two base-10^8 limbs, both from one limb_halves().
inline void last_limbs(uint64_t a, uint64_t b, uint64_t &x, uint64_t &y)
{
    const uint64_t u = limb_halves((a & kTopBytes[4]) | (b >> 32));
    x = u >> 32;
    y = u & 0xFFFFFFFFull;
}

// A base-10^8 limb as the four digits it holds, in the top half of a digit word: as
// limbs_word() makes them, for the one limb.
inline uint64_t limb_top(uint64_t v)
{
    const uint64_t q = static_cast<uint32_t>(v) / 10000u;
    const uint64_t x = (q << 32) | (v - q * 10000);
    const uint64_t d = x + (((x * 5243) >> 19) & 0x0000007F0000007Full) * (0x100 - 100);
    return ((d & 0x0000FFFF00000000ull) << 16) | ((d & 0xFFFF) << 32);
}

// The product of two numbers of five base-10^8 limbs each (x = x0 B^4 + ... + x4, B = 10^8,
// and y alike) to its quotient by B^4, of which only the first 21 digits are worked out:
// its limbs r[0] to r[4] and the first digit of the limb below them. With S_k the sum of
// the products x_i y_j with i + j = k, the product is S_0 B^8 + S_1 B^7 + ... + S_8 and
// the quotient is S_0 B^4 + ... + S_4 + floor((S_5 + S_6 / B + S_7 / B^2 + S_8 / B^3) / B).
// The columns below S_5 (S_6 is below 3 B^2) add 0 to 3 to that carry beyond
// floor(S_5 / B), which moves the 21st digit only when the row's last three digits, found
// without those columns and read as one number, are 999997 or more: those products, three
// in a million, return false and go to the general path. Every column sum is below 5 B^2
// and so inside 64 bits. Both first digits are at least 1, so r[0] is at least 10^4.
inline bool limb_quotient(const uint64_t *x, const uint64_t *y, uint64_t *r, uint32_t &digit)
{
    uint64_t carry = (x[1] * y[4] + x[2] * y[3] + x[3] * y[2] + x[4] * y[1]) / kLimb;
    // Each column sum with the carry from the one below is divided once, from the last
    // column up (the division by the constant is a multiply).
    const auto column = [&carry](uint64_t sum) {
        sum += carry;
        carry = sum / kLimb;
        return sum - carry * kLimb;
    };
    const uint64_t last = column(x[0] * y[4] + x[1] * y[3] + x[2] * y[2] + x[3] * y[1] + x[4] * y[0]);
    const uint32_t low = static_cast<uint32_t>(last);
    digit = low / 1000000u;
    if (low - digit * 1000000u >= 1000000u - 3)
        return false;
    r[4] = column(x[0] * y[3] + x[1] * y[2] + x[2] * y[1] + x[3] * y[0]);
    r[3] = column(x[0] * y[2] + x[1] * y[1] + x[2] * y[0]);
    r[2] = column(x[0] * y[1] + x[1] * y[0]);
    r[1] = column(x[0] * y[0]);
    r[0] = carry;
    return true;
}

// That quotient as three digit words, the rest of r2 past its 21st digit being 0:
// write_fast() reads no further when one of the first two digits of r0 is not 0.
inline bool limb_product(const uint64_t *x, const uint64_t *y, uint64_t &r0, uint64_t &r1, uint64_t &r2)
{
    uint64_t r[5];
    uint32_t digit;
    if (!limb_quotient(x, y, r, digit))
        return false;
    r0 = limbs_word(r[0], r[1]);
    r1 = limbs_word(r[2], r[3]);
    r2 = limb_top(r[4]) | (uint64_t{digit} << 24);
    return true;
}

// The product of two operands of up to 19 digits, each as five base-10^8 limbs (its digits
// padded to 20). Both first digits are at least 1, so the product's first digit is one of
// the first two of r0.
[[gnu::always_inline]] inline bool mul_limbs(const Digits &a, const Digits &b, uint8_t *out)
{
    uint64_t x[5], y[5];
    word_to_limbs(a.w[0], x);
    word_to_limbs(a.w[1], x + 2);
    word_to_limbs(b.w[0], y);
    word_to_limbs(b.w[1], y + 2);
    last_limbs(a.w[2], b.w[2], x[4], y[4]);
    uint64_t r0, r1, r2;
    return limb_product(x, y, r0, r1, r2) &&
           write_fast(r0, r1, r2, a.exp + b.exp - 64, a.negative != b.negative, out);
}

[[gnu::always_inline]] inline bool mul_fast(const Digits &a, const Digits &b, uint8_t *out)
{
    const bool negative = a.negative != b.negative;
    uint64_t carry;
    uint64_t r[6];
    // Each column sum with the carry from the one below is divided once, from the last
    // column up (the division by the constant is a multiply).
    const auto column = [&carry, &r](int k, uint64_t sum) {
        sum += carry;
        carry = sum / kLimb;
        r[k] = sum - carry * kLimb;
    };
    if ((a.n <= 4) & (b.n <= 4)) {
        // Money of up to eight decimal digits and counts: one limb each, and the product,
        // below 10^16, in two.
        const uint64_t p = (limb_halves(a.w[0]) >> 32) * (limb_halves(b.w[0]) >> 32);
        const uint64_t hi = p / kLimb;
        return write_fast(limbs_word(hi, p - hi * kLimb), 0, 0, a.exp + b.exp - 64, negative, out);
    }
    if ((a.n | b.n) <= 8) {
        // Longer money: two limbs each, the product in four.
        uint64_t x[2], y[2];
        word_to_limbs(a.w[0], x);
        word_to_limbs(b.w[0], y);
        carry = 0;
        column(3, x[1] * y[1]);
        column(2, x[0] * y[1] + x[1] * y[0]);
        column(1, x[0] * y[0]);
        r[0] = carry;
        return write_fast(limbs_word(r[0], r[1]), limbs_word(r[2], r[3]), 0, a.exp + b.exp - 64,
                          negative, out);
    }
    return mul_limbs(a, b, out);
}

} // namespace

namespace {

// The sums of short values (both stored in at most eight bytes), of 38-digit ones and of
// the rest, each in a function of its own: inlined beside each other they would share their
// registers, and inlined into evnadd their saving of registers would come before the test
// of the lengths.
[[gnu::noinline]] bool add_zero(const uint8_t *a, const uint8_t *b, uint8_t *out, bool subtract);

template <RowForm kForm>
[[gnu::noinline]] void add_stored(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags)
{
    Row x, y;
    // A sum or difference with a zero stored in one byte, such as NVL's for a missing
    // value, which no row reads.
    if (kForm == kShortRow && ((a[0] == 1) | (b[0] == 1))) {
        if (!add_zero(a, b, out, (flags & 4) != 0))
            evnadd_general(a, b, out, flags);
        return;
    }
    if (kForm == kLongRow) {
        // Every load of a long row stays inside its value whatever its bytes, so both are
        // read at once and tested by one branch.
        const bool read = unsigned(read_row<kForm>(a, x)) & unsigned(read_row<kForm>(b, y));
        if (read && add_fast<kForm>(x, y, (flags & 4) != 0, out))
            return;
    } else if (read_row<kForm>(a, x) && read_row<kForm>(b, y) && add_fast<kForm>(x, y, (flags & 4) != 0, out)) {
        return;
    }
    evnadd_general(a, b, out, flags);
}

// Sums of two values not both stored in at most eight bytes, their lengths la and lb as
// evnadd read them. Both of 19 digits, 20 bytes and positive or 21 and negative, go to
// add_full() first, tested before any other length since they are the common case here;
// those in 18 to 21 bytes (16 to 19 digits) then go to the long rows. In a function of its
// own so that add_full()'s registers are not shared with the reading of the other lengths.
[[gnu::noinline]] void add_long(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags, unsigned la,
                                unsigned lb)
{
    // Both lengths in 20..21 at once (below 20 they wrap to large numbers); only then is the
    // sign byte of each known to be stored and read.
    if (((la - 20) | (lb - 20)) <= 1) {
        if ((((la + (a[1] >> 7)) == 21) & ((lb + (b[1] >> 7)) == 21)) && add_full(a, b, (flags & 4) != 0, out))
            return;
        return add_stored<kLongRow>(a, b, out, flags);
    }
    if (((la - 18) | (lb - 18)) <= 3)
        return add_stored<kLongRow>(a, b, out, flags);
    add_stored<kAnyRow>(a, b, out, flags);
}

// A positive value stored in 3 to 8 bytes (len, 2..7, read by the caller) as the row of
// read_row<kShortRow>(): the exponent in the top byte, then the digits. With the sign known
// there is no mask to make and no terminator to test, and the bytes past the last digit
// are made 1s so that they give 0 digits. stored is the value's first eight bytes as a
// big-endian word, its length byte on top; bytes past its last one may be anything.
inline bool read_positive(uint64_t stored, unsigned len, uint64_t &row)
{
    const uint64_t d = (((stored << 8) & kTopBytes[len]) | (kOnes & ~kTopBytes[len])) - (kOnes & kBelowTop);
    row = d ^ (uint64_t{1} << 63);
    return !((d | (d + kOnes * (127 - 99))) & kHighBits & kBelowTop) & (static_cast<uint8_t>(d >> 48) != 0);
}

// The sum of two positive short values read as rows (read_positive; la and lb their
// lengths) for evnadd_short: money and counts summed, the case the sign logic of add_fast()
// costs most in.
// The larger exponent goes first, exchanged by mask; the result, one word of at most eight
// digits (sum, digit 0 its carry digit at working exponent exp), needs no round, and being
// positive and above zero needs neither the cancellation nor the sign of a difference.
// False for a sum of more digits.
[[gnu::always_inline]] inline bool sum_positive(uint64_t x, uint64_t y, unsigned la, unsigned lb, uint64_t &sum,
                                                int &exp)
{
    const uint64_t swap = 0 - uint64_t{x < y};
    const uint64_t t = (x ^ y) & swap;
    const uint64_t big = x ^ t, small = y ^ t;
    const int big_exp = static_cast<int>(big >> 56), offset = big_exp - static_cast<int>(small >> 56);
    // The smaller one's digits: its length less the length byte and the exponent.
    const int small_n = static_cast<int>(lb ^ ((la ^ lb) & static_cast<unsigned>(swap))) - 1;
    if (offset + small_n > 7)
        return false;
    // The carry digit of big is 0 and takes 156 + 1 at most: no carry leaves the word.
    const uint64_t s = (big & kBelowTop) + kOnes * 156 + ((small & kBelowTop) >> (8 * offset));
    sum = s - ((s >> 7) & kOnes) * 156;
    exp = big_exp + 1;
    return true;
}

// x + 0, 0 + x, x - 0 and 0 - x for a zero stored in one byte and x positive and stored in
// 3 to 8 bytes (as read_positive() takes it), as add_to_zero() leaves them (0 - x, and an x
// not in packed form): x's row as sum_positive() would sum it with nothing added, written
// back, or negated for 0 - x. False, with nothing written, for anything else.
[[gnu::noinline]] bool add_zero(const uint8_t *a, const uint8_t *b, uint8_t *out, bool subtract)
{
    // A value stored in one byte (length 0) has no exponent byte to read.
    const bool a_zero = a[0] == 1 && a[1] == 0x80, b_zero = b[0] == 1 && b[1] == 0x80;
    if (a_zero == b_zero)
        return false;
    const uint8_t *const v = a_zero ? b : a;
    const unsigned len = v[0];
    uint64_t x;
    if (len - 2 > 5 || !(v[1] & 0x80) || !read_positive(load_be(v, int(len) + 1), len, x))
        return false;
    return write_fast(x & kBelowTop, 0, 0, static_cast<int>(x >> 56) + 1, subtract & a_zero, out);
}

// ---- Short values in place ------------------------------------------------------------
// Sums of positive values stored in 3 to 8 bytes and sums of one with zero, read where
// they lie by their lengths, for callers whose buffers may end right after a value's last
// byte. What depends on a value's length byte (2..7) comes from one table, so that one
// address reaches all of it.

// 256^(len - 3): moves the last four bytes of a value stored in len + 1 bytes (len 3..7) to
// their places by a multiply. A shift would want its count in the register that the fourth
// argument comes in, which the fallbacks pass on.
constexpr uint64_t place(unsigned len)
{
    return len < 3 ? 0 : uint64_t{1} << (8 * (len - 3));
}

// What turns a positive value's stored digits into digits when they are the top bytes of a
// big-endian word, with one more off the first, so that a first digit of 0 borrows as a
// stored byte below the range does.
constexpr uint64_t digits_less(unsigned len)
{
    return len < 2 ? 0 : (kOnes & kTopBytes[len - 1]) + (uint64_t{1} << 56);
}

// As a positive packed value read by load_short() must be to come out of a sum with zero
// as it is: what its bytes are brought down by (same_less), and what then takes a byte past
// its range to the top bit (same_past). The exponent byte has its top bit; the digits are
// stored in 1..100, the first and the last in 2..100, as neither may be 0.
constexpr uint64_t same_less(unsigned len)
{
    uint64_t less = uint64_t{0x80} << 8;
    for (unsigned i = 2; i <= len; ++i)
        less += uint64_t{1} << (8 * i);
    less += uint64_t{1} << 16;
    if (len > 2)
        less += uint64_t{1} << (8 * len);
    return len < 2 ? 0 : less;
}
constexpr uint64_t same_past(unsigned len)
{
    uint64_t past = 0;
    for (unsigned i = 2; i <= len; ++i)
        past += uint64_t{28} << (8 * i);
    past += uint64_t{1} << 16;
    if (len > 2)
        past += uint64_t{1} << (8 * len);
    return len < 2 ? 0 : past;
}
// The bytes pack_row() leaves past a positive value of the length (0x01, a 0 digit stored).
constexpr uint64_t same_fill(unsigned len)
{
    return len < 2 ? 0 : kOnes & ~(~0ull >> (56 - 8 * len));
}

enum ShortRow { kPlaceRow, kDigitsRow, kSameLessRow, kSamePastRow, kSameFillRow, kShortRows };
template <uint64_t (*kMake)(unsigned)>
constexpr std::array<uint64_t, 8> by_length()
{
    return {kMake(0), kMake(1), kMake(2), kMake(3), kMake(4), kMake(5), kMake(6), kMake(7)};
}
alignas(64) constexpr std::array<uint64_t, 8> kShort[kShortRows] = {
    by_length<place>(), by_length<digits_less>(), by_length<same_less>(), by_length<same_past>(),
    by_length<same_fill>()};

// The bytes p[0..len] of a value stored in 3 to 8 bytes (len, its length byte, 2..7) as a
// little-endian word, zeros above it. Its buffer may end right after p[len], so it is read
// with two loads of four that overlap (of two and one for a value of one digit).
[[gnu::always_inline]] inline uint64_t load_short(const uint8_t *p, uint64_t len)
{
    if (__builtin_expect(len >= 3, 1)) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + len - 3, 4);
        return head | uint64_t{tail} * kShort[kPlaceRow][len];
    }
    uint16_t head;
    std::memcpy(&head, p, 2);
    return head | uint64_t{p[2]} << 16;
}

// The sum of two positive values stored in 3 to 8 bytes each (la and lb their length bytes,
// read by evnadd), in buffers that may end right after their last bytes. The exponent and
// length bytes are left out of the words, so each operand is its digits alone, the first in
// the top byte: both are checked at once (every digit at most 99, the first not 0) and
// shifted to their places behind the carry digit by their exponents' distance from the
// larger exponent, without ordering the two. The sum of at most eight digits is one word
// and needs no round; it is written as pack_row() writes it, from the carry digit on when
// there is one and from the digit after it when there is not, so that it needs no shift of
// its own. Everything is decided before the sum: a pair too far apart for one word, damaged
// digits and a larger exponent at the top of the range (where the sum could leave it) go to
// the general path. At the bottom of the range (exponent byte 0x80) the sum is written as
// pack_row() writes it too.
[[gnu::noinline]] void add_positive(const uint8_t *a, const uint8_t *b, uint8_t *out, uint64_t lb,
                                    uint64_t la)
{
    const uint64_t xa = (__builtin_bswap64(load_short(a, la)) << 16) - kShort[kDigitsRow][la];
    const uint64_t xb = (__builtin_bswap64(load_short(b, lb)) << 16) - kShort[kDigitsRow][lb];
    // A stored byte below the range borrows into the top bit, and 28 more (29 for the first
    // digit, which is one less) takes one above it there.
    constexpr uint64_t kPast = kOnes * 28 + (uint64_t{1} << 56);
    if ((xa | xb | (xa + kPast) | (xb + kPast)) & kHighBits)
        return evnadd_general(a, b, out, 0);
    // The digits are read first: the registers that the exponents and the test of their
    // distance want are free once the digits' test is made.
    // d = ea - eb; the operand of the smaller exponent is shifted by |d| places, and its
    // last digit must stay in the word: d + lb <= 8 when a's is the larger, la - d <= 8 when
    // b's is, the other test holding by itself. Both at once by the sign of their and. A sum
    // at the top of the range may leave it; one at the bottom cannot.
    const int ea = a[1], eb = b[1];
    const int d = ea - eb;
    const int ob = d > 0 ? d : 0, oa = ob - d;
    const int top = eb + ob;
    if ((((d + static_cast<int>(lb) - 9) & (static_cast<int>(la) - d - 9)) >= 0) | (top == 0xFF))
        return evnadd_general(a, b, out, 0);
    // As add_word(): 156 on every byte carries a byte exactly when its digit sum reaches
    // 100, and a byte that did not carry keeps the top bit of the bias.
    constexpr uint64_t kFirst = uint64_t{1} << 56;
    const uint64_t s = ((xa + kFirst) >> (8 * oa + 8)) + ((xb + kFirst) >> (8 * ob + 8)) + kOnes * 156;
    const uint64_t r = s - ((s >> 7) & kOnes) * 156;
    // The larger exponent's first digit is not 0: the sum starts at the carry digit or right
    // after it.
    const unsigned carry = static_cast<unsigned>(r >> 56);
    // The digits from the first on at out + 2: the row from its carry digit on at out + 1
    // + carry, the bytes past it as pack_row() leaves them, its length and exponent last.
    const unsigned zeros = static_cast<unsigned>(__builtin_ctzll(r)) >> 3;
    uint8_t *const at = out + carry;
    std::memcpy(out + 8, &kOnes, 8);
    std::memcpy(out + 14, &kOnes, 8);
    store_be(at + 1, r + kOnes);
    at[9 - zeros] = 102;
    out[0] = static_cast<uint8_t>(8 + carry - zeros);
    out[1] = static_cast<uint8_t>(top + carry);
}

// x + 0, x - 0 and 0 + x for a zero stored in one byte, such as NVL's for a missing value,
// and x positive and stored in 3 to 8 bytes (len, its length byte, 2..7): a packed x comes
// out as it is, with the bytes pack_row() writes past it, from one check of its bytes in
// place. False, with nothing written, for anything else.
[[gnu::always_inline]] inline bool add_nothing(const uint8_t *v, uint64_t len, uint8_t *out)
{
    const uint64_t w = load_short(v, len);
    const uint64_t c = w - kShort[kSameLessRow][len];
    if ((c | (c + kShort[kSamePastRow][len])) & kHighBits)
        return false;
    const uint64_t head = w | kShort[kSameFillRow][len];
    std::memcpy(out, &head, 8);
    std::memcpy(out + 8, &kOnes, 8);
    std::memcpy(out + 14, &kOnes, 8);
    out[len + 1] = 102;
    return true;
}

// x + 0 and x - 0 (kZeroFirst false) or 0 + x (true), the zero stored in one byte: a
// positive x stored in 3 to 8 bytes comes out as add_nothing() gives it, everything else
// (0 - x among it) as add_stored() gives it.
template <bool kZeroFirst>
[[gnu::noinline]] void add_to_zero(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags)
{
    const uint8_t *const v = kZeroFirst ? b : a, *const zero = kZeroFirst ? a : b;
    const uint64_t len = v[0];
    if ((zero[1] == 0x80) & (len - 2 <= 5) & (!kZeroFirst || !(flags & 4)) && add_nothing(v, len, out))
        return;
    add_stored<kShortRow>(a, b, out, flags);
}

// The products of short values (both stored in at most eight bytes, their lengths read by
// the caller), of 38-digit ones and of the rest, each in a function of its own, as the sums
// are; evnmul only chooses.
[[gnu::noinline]] void mul_short(const uint8_t *a, const uint8_t *b, uint8_t *out, unsigned la,
                                 unsigned lb)
{
    Digits x, y;
    if (read_short(a, la, x) && read_short(b, lb, y) && mul_fast(x, y, out))
        return;
    evnmul_general(a, b, out);
}

[[gnu::noinline]] void mul_any(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    Digits x, y;
    if (read_fast(a, x) && read_fast(b, y) && mul_fast(x, y, out))
        return;
    evnmul_general(a, b, out);
}

// The product of two values of 16 to 19 digits (38-digit ones): both read at once, as
// every load of read_long() stays inside its value whatever its bytes.
[[gnu::noinline]] void mul_long(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    Digits x, y;
    if (!(read_long(a, x) | read_long(b, y)) && mul_limbs(x, y, out))
        return;
    evnmul_general(a, b, out);
}

#ifdef __SSE2__
// Constants of the vector routines below, indexed by sign (1 for a negative value): a
// stored byte b of digit d is d + 1, or 101 - d, which is (d ^ 0xFF) + 102 in a byte, and
// so d is (b ^ flip) - less.
alignas(16) constexpr uint8_t kFlip[2][16] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
alignas(16) constexpr uint8_t kLess[2][16] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154, 154}};
alignas(16) constexpr uint8_t kMore[2][16] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102, 102}};

inline __m128i load_constant(const uint8_t *p)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
}

// ---- Products of two 19-digit values -------------------------------------------------
// The common case of full-length values: 20 stored bytes each, or 21 for a negative with
// its terminator. Both are read by the vector unit straight into five base-10^8 limbs each
// (digits 0 to 15 in four, digits 16 to 18 and a zero digit in the fifth), multiplied
// into column sums (by the vector unit with AVX2, in scalar registers with SSE2), carried
// and rounded on the product's limbs by full_product(), which both forms share, and turned
// back into stored bytes by the vector unit. mul_full() picks the form by the processor.

// The column sums S_0 to S_5 of x and y.
inline void column_sums(const uint64_t *x, const uint64_t *y, uint64_t *s)
{
    s[0] = x[0] * y[0];
    s[1] = x[0] * y[1] + x[1] * y[0];
    s[2] = x[0] * y[2] + x[1] * y[1] + x[2] * y[0];
    s[3] = x[0] * y[3] + x[1] * y[2] + x[2] * y[1] + x[3] * y[0];
    s[4] = x[0] * y[4] + x[1] * y[3] + x[2] * y[2] + x[3] * y[1] + x[4] * y[0];
    s[5] = x[1] * y[4] + x[2] * y[3] + x[3] * y[2] + x[4] * y[1];
}

// The same column sums made by the vector unit, two products to a multiply, from the limbs
// as mul_full_avx2() reads them: x0 to x3 in the 32-bit lanes of x, y0 to y3 in those of y,
// and x4, y4, 0, 0 in those of ends. A multiply takes lanes 0 and 2 of its sources; the
// shuffles put the factors there, and shifting a zero in by bytes makes the product of a
// lane that has no term in its column 0.
inline void column_sums(__m128i x, __m128i y, __m128i ends, uint64_t *s)
{
    const __m128i x0 = _mm_shuffle_epi32(x, 0x00), x1 = _mm_shuffle_epi32(x, 0x55);
    const __m128i x2 = _mm_shuffle_epi32(x, 0xAA), x3 = _mm_shuffle_epi32(x, 0xFF);
    const __m128i y0 = _mm_shuffle_epi32(y, 0x00), y1 = _mm_shuffle_epi32(y, 0x55);
    const __m128i y2 = _mm_shuffle_epi32(y, 0xAA), y3 = _mm_shuffle_epi32(y, 0xFF);
    const __m128i y4 = _mm_shuffle_epi32(ends, 0x55);
    // Pairs in lanes 0 and 2: y0 y1, y1 y2, y2 y3, 0 y0; x0 x1, x1 x2, x2 x3, x3 x4.
    const __m128i y01 = _mm_shuffle_epi32(y, 0x50), y12 = _mm_shuffle_epi32(y, 0xA5);
    const __m128i y23 = _mm_shuffle_epi32(y, 0xFA), zy0 = _mm_slli_si128(y, 8);
    const __m128i x01 = _mm_shuffle_epi32(x, 0x50), x12 = _mm_shuffle_epi32(x, 0xA5);
    const __m128i x23 = _mm_shuffle_epi32(x, 0xFA), x34 = _mm_unpacklo_epi64(_mm_srli_si128(x, 12), ends);
    const auto mul = [](__m128i a, __m128i b) { return _mm_mul_epu32(a, b); };
    const auto add = [](__m128i a, __m128i b) { return _mm_add_epi64(a, b); };
    const __m128i s01 = add(mul(x0, y01), mul(x1, zy0));
    const __m128i s23 = add(add(mul(x0, y23), mul(x1, y12)), add(mul(x2, y01), mul(x3, zy0)));
    // S_4 in lane 0 and S_5 in lane 1; the multiply by ends adds x4 y0 to S_4 and, from
    // its lane 2, 0 to S_5.
    const __m128i s45 = add(add(add(mul(x01, y4), mul(x12, y3)), add(mul(x23, y2), mul(x34, y1))), mul(ends, y0));
    s[0] = static_cast<uint64_t>(_mm_cvtsi128_si64(s01));
    s[1] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s01, s01)));
    s[2] = static_cast<uint64_t>(_mm_cvtsi128_si64(s23));
    s[3] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s23, s23)));
    s[4] = static_cast<uint64_t>(_mm_cvtsi128_si64(s45));
    s[5] = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s45, s45)));
}

// The product of x and y (five limbs each, both first digits at least 1), from its column
// sums s, as the limbs of its first 20 digits, l[0] to l[4], rounded half away from zero to
// the 19 digits a value keeps. With S_k the sum of the products x_i y_j with i + j = k, the
// product is S_0 B^8 + ... + S_8 (B = 10^8); l[0] is the carry out of S_0, which is at least
// 10^4, and l[1] to l[4] the limbs of S_0 to S_3. When the first base-100 digit of l[0] is 0 (lead is 1), the 20th
// digit is the first of the limb of S_4 and rounds by adding 1 to l[4]; otherwise it is the
// last of l[4], and adding 50 rounds it into the digit above: the last two decimal digits
// of l[4] are then no digit of the result, and the writers leave them out.
//
// The carries are passed from column to column (kAtOnce false), six divisions one after
// another, or taken at once: every column sum (below 5 B^2, inside 64 bits) is divided by B
// at once and each limb takes the quotient of the column below, which leaves it below 6 B;
// those are divided at once again (t / B is (t * 720575941) >> 56 for t below 6.5 * 10^8)
// and take a carry of at most 5 each, which is passed on no further: a limb it takes to B
// or past (about one product in 10^7) returns false. Taken at once the carries wait for
// fewer results but need half as many multiplies again, which pays only when the vector
// unit has made the column sums. The columns below S_4 give only the carry of S_5 divided
// once by B: what the lower ones would add moves the limb of S_4 by 0 to 3, which changes a
// kept digit or the round only when that limb is within 3 of B, or of B / 2 when the round
// is made on it. Those products (six in 10^8) return false, and so do the ones whose round
// carries out of l[4] (five in 10^7): the general path gives them.
template <bool kAtOnce>
inline bool full_product(const uint64_t *s, uint64_t *l, unsigned &lead)
{
    uint64_t s4;
    bool carried = false;
    if (kAtOnce) {
        uint64_t h[6], t[5], g[5];
        for (int k = 0; k < 6; ++k)
            h[k] = s[k] / kLimb;
        for (int k = 0; k < 5; ++k) {
            t[k] = s[k] - h[k] * kLimb + h[k + 1];
            g[k] = (t[k] * 720575941) >> 56;
            t[k] -= g[k] * kLimb;
        }
        l[0] = h[0] + g[0];
        s4 = t[4];
        for (int k = 1; k < 5; ++k)
            l[k] = t[k - 1] + g[k];
        carried = (l[1] >= kLimb) | (l[2] >= kLimb) | (l[3] >= kLimb);
    } else {
        uint64_t carry = s[5] / kLimb;
        const auto column = [&carry](uint64_t sum) {
            sum += carry;
            carry = sum / kLimb;
            return sum - carry * kLimb;
        };
        s4 = column(s[4]);
        for (int k = 4; k > 0; --k)
            l[k] = column(s[k - 1]);
        l[0] = carry;
    }
    lead = l[0] < 1000000;
    // 1 or 50 chosen by mask: which one follows the data, and a branch on it mispredicts.
    const uint64_t up = s4 >= kLimb / 2;
    l[4] += 50 + ((up - 50) & (0 - uint64_t{lead}));
    return !((s4 >= kLimb - 3) | (lead & (s4 - (kLimb / 2 - 3) < 3)) | carried | (l[4] >= kLimb));
}

// The exponent byte of a product, 1 to 127, from both operands' exponent bytes and signs
// (negative: 1 for a negative value); 0 or less, or 128 or more, for a product outside the
// range, which the general path writes as zero or infinity.
inline int product_exponent(unsigned ea, unsigned eb, unsigned na, unsigned nb, unsigned lead)
{
    return static_cast<int>(((ea ^ (0 - na)) & 0x7F) + ((eb ^ (0 - nb)) & 0x7F)) - 64 - static_cast<int>(lead);
}

// The digit bytes of the limbs in four 32-bit lanes, four digits a lane in the order they
// are stored: each limb v splits into v / 10^4 (a 32-bit multiply by the reciprocal, exact
// below 10^8) and the remainder, side by side in 16-bit lanes, and each of those u into
// u / 100 (5243 / 2^19, exact below 43699) and the remainder, side by side in bytes.
inline __m128i limb_digits(__m128i v)
{
    const __m128i reciprocal = _mm_set_epi32(0, 109951163, 0, 109951163);  // ceil(2^40 / 10^4)
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(v, reciprocal), 40);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), reciprocal), 40);
    const __m128i quarters = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    const __m128i rest = _mm_sub_epi32(v, _mm_madd_epi16(quarters, _mm_set1_epi32(10000)));
    const __m128i w = _mm_or_si128(quarters, _mm_slli_epi32(rest, 16));
    const __m128i high = _mm_srli_epi16(_mm_mulhi_epu16(w, _mm_set1_epi16(5243)), 3);
    // One multiply, which the compiler would otherwise make into four shifts and adds.
    __m128i hundred = _mm_set1_epi16(100);
    asm("" : "+x"(hundred));
    const __m128i low = _mm_sub_epi16(w, _mm_mullo_epi16(high, hundred));
    return _mm_or_si128(high, _mm_slli_epi16(low, 8));
}

// The rest of a product's bytes once its digits are stored: the byte past the 19 kept
// digits (the stored form of a 0 digit, as pack_row() leaves it), the terminator at the
// last digit not 0 (n digits kept), the exponent and the length.
inline void write_product_head(int n, int exp, unsigned negative, uint8_t *out)
{
    const uint8_t m = static_cast<uint8_t>(0 - negative);
    out[21] = static_cast<uint8_t>(1 + (m & 100));
    out[2 + n] = 102;
    out[1] = static_cast<uint8_t>((exp | 0x80) ^ m);
    out[0] = static_cast<uint8_t>(n + 1 + static_cast<int>(negative));
}

// SSE2: each value's digit bytes with two loads of sixteen that overlap (digits 0 to 15 and
// 3 to 18, both inside the value), turned into digits by one exclusive or and one
// subtraction and tested for range as add_full() tests them, then paired into base 10^4 and
// base 10^8 by two multiply-adds: 16-bit lanes d, d' to d * 100 + d', 32-bit lanes of those
// to q * 10^4 + q'. The last limb of each comes from the top of the second load, both
// values' at once. The product's first four limbs become digits in one vector, stored one
// byte lower when the first digit is 0 (the store of sixteen covering out[1], which is
// written after it), the fifth by limb_top().
[[gnu::noinline]] void mul_full_sse2(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    const unsigned ea = a[1], eb = b[1];
    const unsigned na = (ea >> 7) ^ 1, nb = (eb >> 7) ^ 1;  // 1 for a negative value
    const auto digits = [](const uint8_t *p, unsigned negative) {
        return _mm_sub_epi8(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                          load_constant(kFlip[negative])),
                            load_constant(kLess[negative]));
    };
    const __m128i ha = digits(a + 2, na), ta = digits(a + 5, na);
    const __m128i hb = digits(b + 2, nb), tb = digits(b + 5, nb);
    const __m128i zero = _mm_setzero_si128();
    // A byte that borrowed wraps past 99, and so does one above the range.
    const __m128i most = _mm_max_epu8(_mm_max_epu8(ha, ta), _mm_max_epu8(hb, tb));
    const unsigned out_of_range =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(most, _mm_set1_epi8(99)), zero))) ^ 0xFFFF;
    // The first digits, side by side in the low bytes of one vector. A negative value's
    // terminator is not looked at: without it the general path reads the same 19 digits,
    // as it reads no more than 19 of any value.
    const unsigned zero_first =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_unpacklo_epi8(ha, hb), zero))) & 3;
    if (out_of_range | zero_first)
        return evnmul_general(a, b, out);
    const __m128i k100 = _mm_set1_epi32(0x00010064), k10000 = _mm_set1_epi32(0x00012710);
    const auto limbs = [zero, k100, k10000](__m128i d) {
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), k100);
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), k100);
        return _mm_madd_epi16(_mm_packs_epi32(lo, hi), k10000);
    };
    // Digits 16 to 18 are the top three bytes of the second loads; shifted down, a zero
    // digit comes in after them.
    const __m128i tails = _mm_unpacklo_epi32(_mm_srli_si128(ta, 13), _mm_srli_si128(tb, 13));
    const __m128i last = _mm_madd_epi16(
        _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(tails, zero), k100), zero), k10000);
    // Two limbs to a word, split in registers.
    const __m128i la = limbs(ha), lb = limbs(hb);
    const uint64_t a01 = static_cast<uint64_t>(_mm_cvtsi128_si64(la));
    const uint64_t a23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(la, la)));
    const uint64_t b01 = static_cast<uint64_t>(_mm_cvtsi128_si64(lb));
    const uint64_t b23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lb, lb)));
    const uint64_t t = static_cast<uint64_t>(_mm_cvtsi128_si64(last));
    const uint64_t x[5] = {a01 & 0xFFFFFFFFu, a01 >> 32, a23 & 0xFFFFFFFFu, a23 >> 32, t & 0xFFFFFFFFu};
    const uint64_t y[5] = {b01 & 0xFFFFFFFFu, b01 >> 32, b23 & 0xFFFFFFFFu, b23 >> 32, t >> 32};
    uint64_t sums[6], l[5];
    column_sums(x, y, sums);
    unsigned lead;
    const bool taken = full_product<false>(sums, l, lead);
    const int exp = product_exponent(ea, eb, na, nb, lead);
    if (!taken | (exp < 1) | (exp > 127))
        return evnmul_general(a, b, out);
    const unsigned negative = na ^ nb;
    const __m128i d = limb_digits(_mm_set_epi32(static_cast<int>(l[3]), static_cast<int>(l[2]),
                                                static_cast<int>(l[1]), static_cast<int>(l[0])));
    // Digits 16 to 19 at the top of g; the 20th is no digit of the result when the first
    // digit is not 0.
    const uint64_t g = limb_top(l[4]) & (lead ? ~0ull : kTopBytes[3]);
    // The last digit not 0: in g when any of its kept digits is not 0, else among the first
    // sixteen, of which the first or the second is not 0.
    const unsigned nonzero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(d, zero))) ^ 0xFFFF;
    const int n = (g ? 24 - (__builtin_ctzll(g) >> 3) : 32 - __builtin_clz(nonzero)) - static_cast<int>(lead);
    // Stored bytes as in write_fast(): d + 1, or 101 - d which is ~d - 154.
    const uint64_t m = 0 - uint64_t{negative};
    const uint64_t c = kOnes ^ ((kOnes ^ (0 - kOnes * 154)) & m);
    const __m128i stored = _mm_add_epi8(_mm_xor_si128(d, load_constant(kFlip[negative])), load_constant(kMore[negative]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 - lead), stored);
    const uint32_t tail = __builtin_bswap32(static_cast<uint32_t>(((g ^ m) + c) >> 32));
    std::memcpy(out + 18 - lead, &tail, 4);
    write_product_head(n, exp, negative, out);
}

// AVX2: the same with both values in one vector, a in the low 128-bit lane and b in the
// high one, and the product's five limbs turned into digits at once: the first sixteen
// digits in the low lane, digits 16 to 19 at the bottom of the high one. A 0 first digit is
// found with the range test, by testing each value's first digit with 1 more taken off it
// as well, which then borrows. Everything from here to mul_full_avx2() is built for AVX2 and only run where
// the processor has it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
inline __m256i load_pair(const uint8_t *low, const uint8_t *high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(high)), 1);
}

[[gnu::noinline]] void mul_full_avx2(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    // Each lane's exponent byte spread over the lane, its sign made a mask from it by the
    // vector unit: constants picked by the sign would wait for it in a scalar register.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i exponents = _mm256_shuffle_epi8(load_pair(a + 1, b + 1), zero);
    const __m256i flip = _mm256_cmpgt_epi8(exponents, _mm256_set1_epi8(-1));  // negative
    const __m256i less = _mm256_add_epi8(_mm256_and_si256(flip, _mm256_set1_epi8(-103)), _mm256_set1_epi8(1));
    const __m256i h = _mm256_sub_epi8(_mm256_xor_si256(load_pair(a + 2, b + 2), flip), less);
    const __m256i t = _mm256_sub_epi8(_mm256_xor_si256(load_pair(a + 5, b + 5), flip), less);
    // A byte that borrowed wraps past 99, and so does one above the range; a first digit
    // with 1 taken off wraps when it is 0. As in the SSE2 form, a negative value's
    // terminator is not looked at.
    const __m256i most = _mm256_max_epu8(_mm256_max_epu8(h, _mm256_sub_epi8(h, _mm256_set_epi64x(0, 1, 0, 1))), t);
    const __m256i over = _mm256_subs_epu8(most, _mm256_set1_epi8(99));
    if (!_mm256_testz_si256(over, over))
        return evnmul_general(a, b, out);
    const unsigned ea = a[1], eb = b[1];
    const unsigned na = (ea >> 7) ^ 1, nb = (eb >> 7) ^ 1;  // 1 for a negative value
    const __m256i k100 = _mm256_set1_epi32(0x00010064), k10000 = _mm256_set1_epi32(0x00012710);
    const __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi8(h, zero), k100);
    const __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi8(h, zero), k100);
    const __m256i limbs = _mm256_madd_epi16(_mm256_packs_epi32(lo, hi), k10000);
    // Digits 16 to 18 are the top three bytes of each lane of t; shifted down, a zero digit
    // comes in after them.
    const __m256i tails = _mm256_madd_epi16(
        _mm256_packs_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(_mm256_srli_si256(t, 13), zero), k100), zero),
        k10000);
    // The fifth limbs side by side: x4, y4, 0, 0.
    const __m128i ends = _mm_unpacklo_epi32(_mm256_castsi256_si128(tails), _mm256_extracti128_si256(tails, 1));
    uint64_t sums[6];
    column_sums(_mm256_castsi256_si128(limbs), _mm256_extracti128_si256(limbs, 1), ends, sums);
    uint64_t l[5];
    unsigned lead;
    const bool taken = full_product<true>(sums, l, lead);
    const int exp = product_exponent(ea, eb, na, nb, lead);
    if (!taken | (exp < 1) | (exp > 127))
        return evnmul_general(a, b, out);
    const unsigned negative = na ^ nb;
    const __m128i first = _mm_set_epi32(static_cast<int>(l[3]), static_cast<int>(l[2]), static_cast<int>(l[1]),
                                        static_cast<int>(l[0]));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(first), _mm_cvtsi32_si128(static_cast<int>(l[4])), 1);
    // limb_digits() on both lanes.
    const __m256i reciprocal = _mm256_set1_epi64x(109951163);  // ceil(2^40 / 10^4)
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(v, reciprocal), 40);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(v, 32), reciprocal), 40);
    const __m256i quarters = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
    const __m256i rest = _mm256_sub_epi32(v, _mm256_madd_epi16(quarters, _mm256_set1_epi32(10000)));
    const __m256i w = _mm256_or_si256(quarters, _mm256_slli_epi32(rest, 16));
    const __m256i high = _mm256_srli_epi16(_mm256_mulhi_epu16(w, _mm256_set1_epi16(5243)), 3);
    __m256i hundred = _mm256_set1_epi16(100);
    asm("" : "+x"(hundred));
    const __m256i d = _mm256_or_si256(high, _mm256_slli_epi16(_mm256_sub_epi16(w, _mm256_mullo_epi16(high, hundred)), 8));
    // Digits 0 to 19 are bits 0 to 19 of the mask; the kept ones are 0 to 18, or 1 to 19
    // after a first digit of 0. The first kept one is not 0.
    const unsigned nonzero =
        ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(d, zero))) & (0x7FFFFu << lead);
    const int n = 32 - __builtin_clz(nonzero) - static_cast<int>(lead);
    const __m256i stored = _mm256_add_epi8(_mm256_xor_si256(d, _mm256_broadcastsi128_si256(load_constant(kFlip[negative]))),
                                           _mm256_broadcastsi128_si256(load_constant(kMore[negative])));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 - lead), _mm256_castsi256_si128(stored));
    const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(stored, 1)));
    std::memcpy(out + 18 - lead, &tail, 4);
    write_product_head(n, exp, negative, out);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// The processor's features as the C library's start read them (asking the processor again
// at each program's start costs more than a short run's arithmetic in a virtual machine,
// where every question traps): the test is one load.
const bool g_avx2 = CPU_FEATURE_ACTIVE(AVX2);

void mul_full(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    if (g_avx2)
        return mul_full_avx2(a, b, out);
    mul_full_sse2(a, b, out);
}
#endif

} // namespace

evn_short_value evnadd_short(const uint8_t *a, const uint8_t *b)
{
    // Both read as whole words: the caller keeps eight bytes at each.
    const uint64_t sa = load_be(a, 8), sb = load_be(b, 8);
    const unsigned la = static_cast<unsigned>(sa >> 56), lb = static_cast<unsigned>(sb >> 56);
    // Both stored in 3 to 8 bytes and positive, as evnadd picks add_positive.
    if (((la - 2) | (lb - 2)) > 5 || !((sa & sb) >> 48 & 0x80))
        return {0, 0};
    uint64_t x, y, sum;
    int exp;
    if (!(unsigned(read_positive(sa, la, x)) & unsigned(read_positive(sb, lb, y))) || !sum_positive(x, y, la, lb, sum, exp))
        return {0, 0};
    // The row as write_fast() writes a positive one of one word, which has no round to
    // make: normalised, trailing zeros dropped, digits stored as d + 1.
    const int lead = __builtin_clzll(sum) & ~7;
    const uint64_t g = sum << lead;
    exp -= lead >> 3;
    if ((exp < 1) | (exp > 127))
        return {0, 0};
    const unsigned n = 8 - (__builtin_ctzll(g) >> 3);
    const uint64_t digits = __builtin_bswap64(g + kOnes);
    return {(n + 1) | uint64_t(exp | 0x80) << 8 | digits << 16, digits >> 48};
}

evn_short_run evn_short_run_start(evn_short_value s, const uint8_t *k)
{
    // s: its length byte (exponent and 1 to 8 digits), a positive exponent byte, the digits
    // stored as d + 1 from byte 2 on.
    const unsigned ls = static_cast<unsigned>(s.lo & 0xFF);
    if (ls - 2 > 7 || !(s.lo & 0x8000))
        return {};
    // k read by its length: it may end its buffer.
    const unsigned lk = k[0];
    if (lk - 2 > 5)
        return {};
    const uint64_t sk = load_be(k, static_cast<int>(lk) + 1);
    if (!(sk & (uint64_t{0x80} << 48)))
        return {};
    const int es = static_cast<int>(s.lo >> 8 & 0x7F), ek = static_cast<int>(sk >> 48 & 0x7F);
    const int ns = static_cast<int>(ls) - 1, nk = static_cast<int>(lk) - 1;
    const int unit = std::min(es - ns, ek - nk) + 1;
    const int places = es - unit + 1;
    if (ek > es || places > 7)
        return {};
    uint64_t digits = 0, addend = 0;
    for (int i = 0; i < ns; ++i) {
        const unsigned b = static_cast<unsigned>((i < 6 ? s.lo >> (8 * (i + 2)) : s.hi >> (8 * (i - 6))) & 0xFF);
        if (b - 1 > 99)
            return {};
        digits |= uint64_t{b - 1} << (8 * (es - i - unit));
    }
    for (int j = 0; j < nk; ++j) {
        const unsigned b = static_cast<unsigned>(sk >> (40 - 8 * j) & 0xFF);
        if (b - 1 > 99)
            return {};
        addend |= uint64_t{b - 1} << (8 * (ek - j - unit));
    }
    // A leading digit of 0 is no sum evnadd_short gives.
    if (!(digits >> (8 * (places - 1))))
        return {};
    return {digits, addend + 0x0001010101010101ull * 156, uint64_t{1} << (8 * places), es, places};
}

evn_short_value evn_short_run_value(const evn_short_run &run)
{
    // As evnadd_short packs its sum: the leading digit in the top byte, trailing zeros dropped.
    const uint64_t g = run.digits << (8 * (8 - run.places));
    const unsigned n = 8 - (__builtin_ctzll(g) >> 3);
    const uint64_t digits = __builtin_bswap64(g + kOnes);
    return {(n + 1) | uint64_t(run.exp | 0x80) << 8 | digits << 16, digits >> 48};
}

void evnadd(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags)
{
    const unsigned la = a[0], lb = b[0];
    if ((la | lb) < 8) {
        // x + 0 and x - 0 for a zero stored in one byte, such as NVL's for a missing value.
        if (lb == 1)
            return add_to_zero<false>(a, b, out, flags);
        // Both stored in 3 to 8 bytes (the exponent bytes are read only then), both
        // positive, and added. Both lengths are below 8 here, so the test of the two at
        // once is exact: only lengths of 0 and 1 wrap past 7.
        if ((((la - 2) | (lb - 2)) <= 7) && (a[1] & b[1] & 0x80) && !(flags & 4))
            return add_positive(a, b, out, lb, la);
        if (la == 1)
            return add_to_zero<true>(a, b, out, flags);
        return add_stored<kShortRow>(a, b, out, flags);
    }
    return add_long(a, b, out, flags, la, lb);
}

void evnsub(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    evnadd(a, b, out, 4);
}

void evnmul(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    const unsigned la = a[0], lb = b[0];
    if ((la | lb) < 8)
        return mul_short(a, b, out, la, lb);
    // Both lengths in 18..21 at once: below 18 they wrap to large numbers.
    if (((la - 18) | (lb - 18)) <= 3) {
#ifdef __SSE2__
        // Both of 19 digits: 20 bytes and positive, or 21 and negative.
        if (((la + (a[1] >> 7)) == 21) & ((lb + (b[1] >> 7)) == 21))
            return mul_full(a, b, out);
#endif
        return mul_long(a, b, out);
    }
    return mul_any(a, b, out);
}

#ifdef __SSE2__
void evnmul_sse2(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    const unsigned la = a[0], lb = b[0];
    if ((((la - 18) | (lb - 18)) <= 3) && (((la + (a[1] >> 7)) == 21) & ((lb + (b[1] >> 7)) == 21)))
        return mul_full_sse2(a, b, out);
    evnmul(a, b, out);
}
#endif

int evndiv(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    Operand x, y;
    decode(a, x);
    decode(b, y);
    if (!y.infinite && y.n == 0)
        return EVN_DIVIDE_BY_ZERO;
    const bool negative = x.negative != y.negative;
    if ((!x.infinite && x.n == 0) || y.infinite) {
        evn_set_zero(out);
        return EVN_OK;
    }
    if (x.infinite) {
        evn_set_infinity(out, negative);
        return EVN_OK;
    }
    // Long division in base 10^8 (Knuth's algorithm D): the dividend's limbs followed by
    // enough zero limbs that the quotient has eight limbs, at least 25 significant digits.
    uint64_t va[5], vb[5];
    const int na = to_limbs(x, va), nb = to_limbs(y, vb);
    constexpr int kQuotientLimbs = 8;
    const int m = kQuotientLimbs + nb - 1;  // dividend limbs
    int64_t u[16] = {};
    int64_t v[5];
    const uint64_t f = kLimb / (vb[0] + 1);  // normalises the divisor's first limb
    {
        uint64_t carry = 0;
        for (int i = nb - 1; i >= 0; --i) {
            const uint64_t t = vb[i] * f + carry;
            v[i] = static_cast<int64_t>(t % kLimb);
            carry = t / kLimb;
        }
        carry = 0;
        for (int i = m - 1; i >= 0; --i) {
            const uint64_t t = (i < na ? va[i] : 0) * f + carry;
            u[i + 1] = static_cast<int64_t>(t % kLimb);
            carry = t / kLimb;
        }
        u[0] = static_cast<int64_t>(carry);
    }
    uint64_t q[kQuotientLimbs];
    const int64_t v1 = v[0], v2 = nb > 1 ? v[1] : 0;
    // top / v1 by a multiply with the reciprocal rather than a divide instruction per
    // limb. top is below 10^16 and the quotient below 2 * 10^8, so the few rounding steps
    // in double precision (relative error under 4 * 10^-16) move the estimate by far less
    // than one: truncated, it is the quotient or one off either way, and the remainder
    // puts it right, by mask since which way follows the data.
    const double reciprocal = 1.0 / static_cast<double>(v1);
    for (int j = 0; j < kQuotientLimbs; ++j) {
        const int64_t top = u[j] * static_cast<int64_t>(kLimb) + u[j + 1];
        int64_t qh = static_cast<int64_t>(static_cast<double>(top) * reciprocal);
        int64_t rh = top - qh * v1;
        const int64_t below = rh >> 63;  // -1 when the estimate was one too large
        qh += below;
        rh += v1 & below;
        const int64_t above = -static_cast<int64_t>(rh >= v1);
        qh -= above;
        rh -= v1 & above;
        while (qh >= static_cast<int64_t>(kLimb) ||
               (rh < static_cast<int64_t>(kLimb) && qh * v2 > rh * static_cast<int64_t>(kLimb) + u[j + 2])) {
            --qh;
            rh += v1;
            if (rh >= static_cast<int64_t>(kLimb))
                break;
        }
        // Multiply and subtract. t would go negative; lifted by kLift limbs it stays
        // positive, so the limb and the borrow come from one unsigned division by a
        // constant with no branch on the sign (qh * v[i] stays below 2 * 10^16).
        constexpr uint64_t kLift = 3 * kLimb;
        int64_t borrow = 0;
        for (int i = nb - 1; i >= 0; --i) {
            const uint64_t t = static_cast<uint64_t>(u[j + 1 + i] - qh * v[i] - borrow) + kLift * kLimb;
            u[j + 1 + i] = static_cast<int64_t>(t % kLimb);
            borrow = static_cast<int64_t>(kLift - t / kLimb);
        }
        u[j] -= borrow;
        if (u[j] < 0) {
            // The estimate was one too large: add the divisor back.
            --qh;
            int64_t carry = 0;
            for (int i = nb - 1; i >= 0; --i) {
                const int64_t t = u[j + 1 + i] + v[i] + carry;
                carry = t >= static_cast<int64_t>(kLimb);
                u[j + 1 + i] = t - (carry ? static_cast<int64_t>(kLimb) : 0);
            }
            u[j] += carry;
        }
        q[j] = static_cast<uint64_t>(qh);
    }
    int first = 0;
    while (first < kQuotientLimbs - 1 && q[first] == 0)
        ++first;
    uint64_t limbs[8] = {};
    for (int i = first; i < kQuotientLimbs; ++i)
        limbs[i - first] = q[i];
    uint64_t r[7] = {};
    limbs_to_words(limbs, 4, r);
    // The quotient's last digit is the unit of 100^(Ea - Eb + 4 nb - 4 m), so its first
    // digit stands at 100^(Ea - Eb + 3).
    pack_row(r, 4, x.exp - y.exp + 68 - 4 * first, negative, out);
    return EVN_OK;
}

} // namespace numdate
