// Addition, subtraction, multiplication and division of NUMBER values on fixed stack
// buffers, without binary floating point. Every operation produces the exact result
// (division: at least 25 significant base-100 digits, truncated) and leaves rounding to
// pack_digits(), which keeps 19 digits and rounds half away from zero by the 20th.
//
// Addition works on the base-100 digits themselves; multiplication and division gather
// four base-100 digits into one base-10^8 limb so that a 38-digit operand is five limbs.
#include "number_work.h"

#include <algorithm>
#include <cstring>

namespace numdate {

namespace {

constexpr uint64_t kLimb = 100000000;  // 10^8: four base-100 digits

// One operand in plain digits: value = d[0].d[1]... * 100^(exp - 65).
struct Operand {
    int exp;
    int n;  // 0 for zero
    bool negative;
    bool infinite;
    uint8_t d[32] = {};  // 19 digits used, the rest stay 0 so that rows copy whole words
};

void decode_slow(const uint8_t *v, Operand &o)
{
    Work w;
    unpack(v, w);
    o.exp = w.exp;
    o.n = w.infinite ? 0 : w.n;
    o.negative = w.negative;
    o.infinite = w.infinite;
    std::memcpy(o.d, w.d, static_cast<size_t>(o.n));
}

// Reads a stored value; the common well-formed case stays on the fast path, anything
// unusual (zero, infinity, forms from outside) goes through unpack().
inline void decode(const uint8_t *v, Operand &o)
{
    const int len = v[0];
    const uint8_t e = v[1];
    o.infinite = false;
    if (len >= 2 && len <= 20 && (e & 0x80)) {
        const int n = len - 1;
        if (n > EVN_MAX_DIGITS)
            __builtin_unreachable();  // len is at most 20
        // Written as a min/max reduction so that the compiler vectorises it.
        uint8_t lo = 255, hi = 0;
        for (int i = 0; i < n; ++i) {
            const uint8_t b = v[2 + i];
            o.d[i] = static_cast<uint8_t>(b - 1);
            lo = b < lo ? b : lo;
            hi = b > hi ? b : hi;
        }
        const bool ok = lo >= 1 && hi <= 100 && v[2] > 1 && v[len] > 1;
        if (ok) {
            o.n = n;
            o.exp = e & 0x7F;
            o.negative = false;
            return;
        }
    } else if (len >= 3 && len <= 21 && !(e & 0x80) && v[len] == 102) {
        const int n = len - 2;
        if (n > EVN_MAX_DIGITS)
            __builtin_unreachable();  // len is at most 21; tells the vectoriser as much
        uint8_t lo = 255, hi = 0;
        for (int i = 0; i < n; ++i) {
            const uint8_t b = v[2 + i];
            o.d[i] = static_cast<uint8_t>(101 - b);
            lo = b < lo ? b : lo;
            hi = b > hi ? b : hi;
        }
        const bool ok = lo >= 2 && hi <= 101 && v[2] < 101 && v[len - 1] < 101;
        if (ok) {
            o.n = n;
            o.exp = static_cast<uint8_t>(~e) & 0x7F;
            o.negative = true;
            return;
        }
    }
    decode_slow(v, o);
}

// Magnitude order: exponent first, then digits.
inline int compare_magnitude(const Operand &a, const Operand &b)
{
    if (a.exp != b.exp)
        return a.exp < b.exp ? -1 : 1;
    const int n = a.n < b.n ? a.n : b.n;
    for (int i = 0; i < n; ++i)
        if (a.d[i] != b.d[i])
            return a.d[i] < b.d[i] ? -1 : 1;
    return (a.n > b.n) - (a.n < b.n);
}

// Result sign indexed by the operation flags (bit 0 b negative, bit 1 a negative,
// bit 2 subtract, bit 3 swapped).
constexpr bool kSignTable[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};

// Gathers digits into base-10^8 limbs, the last limb padded with zero digits.
inline int to_limbs(const Operand &o, uint64_t *limbs)
{
    const int count = (o.n + 3) / 4;
    for (int i = 0; i < count; ++i) {
        const uint8_t *d = o.d + 4 * i;
        limbs[i] = d[0] * 1000000ull + d[1] * 10000ull + d[2] * 100ull + d[3];
    }
    return count;
}

// Spreads limbs back into base-100 digits.
inline void from_limbs(const uint64_t *limbs, int count, uint8_t *d)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t x = static_cast<uint32_t>(limbs[i]);
        const uint32_t hi = x / 10000, lo = x % 10000;
        d[4 * i] = static_cast<uint8_t>(hi / 100);
        d[4 * i + 1] = static_cast<uint8_t>(hi % 100);
        d[4 * i + 2] = static_cast<uint8_t>(lo / 100);
        d[4 * i + 3] = static_cast<uint8_t>(lo % 100);
    }
}

// The digit string of an operand as big-endian words: d[0] in the top byte of word 0.
inline void digit_words(const Operand &o, uint64_t *w)
{
    for (int i = 0; i < 4; ++i) {
        uint64_t x;
        std::memcpy(&x, o.d + 8 * i, 8);
        w[i] = __builtin_bswap64(x);
    }
}

// Word k of a row that holds the digit string from byte offset off on: the words are
// shifted in registers rather than stored at an odd offset and read back, which would
// stall every load on a store that only partly covers it.
inline uint64_t row_word(const uint64_t *w, int k, int off)
{
    const int j = k - (off >> 3);
    const int r = (off & 7) * 8;
    const uint64_t hi = (j >= 0 && j < 4) ? w[j] : 0;
    if (r == 0)
        return hi;
    const uint64_t lo = (j >= 1 && j <= 4) ? w[j - 1] : 0;
    return (hi >> r) | (lo << (64 - r));
}

// Adds (or subtracts) two rows of base-100 digits, most significant first, eight digits
// per 64-bit word. The words are big-endian, so carries run from the last digit to the
// first as the machine's own carries do. A digit sum of 100 or more carries out of its
// byte after the bias of 156 is added; bytes that did not carry get the bias back. The
// subtraction borrows the same way and takes 156 from the bytes that borrowed. The first
// row must not be smaller than the second.
void add_rows(const uint64_t *xw, int x_off, const uint64_t *yw, int y_off, uint8_t *r, int words,
              bool subtract)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kBias = kOnes * 156;
    uint64_t carry = 0;
    for (int w = words - 1; w >= 0; --w) {
        const uint64_t a = row_word(xw, w, x_off);
        const uint64_t b = row_word(yw, w, y_off);
        uint64_t result;
        if (subtract) {
            const uint64_t d = a - b - carry;
            const uint64_t out_of_word = (a < b) || (a - b < carry);
            // a ^ b ^ d holds the borrow into every bit; the borrow into byte i + 1 is the
            // borrow out of byte i.
            const uint64_t borrowed = (((a ^ b ^ d) >> 8) & kOnes) | (out_of_word << 56);
            result = d - borrowed * 156;
            carry = out_of_word;
        } else {
            const uint64_t s = a + b + carry;
            const uint64_t t = s + kBias;
            const uint64_t out_of_word = t < s;
            const uint64_t carried = (((s ^ kBias ^ t) >> 8) & kOnes) | (out_of_word << 56);
            result = t - ((~carried & kOnes) * 156);
            carry = out_of_word;
        }
        result = __builtin_bswap64(result);
        std::memcpy(r + 8 * w, &result, 8);
    }
}

void write_operand(const Operand &o, bool negative, uint8_t *out)
{
    if (o.infinite)
        evn_set_infinity(out, negative);
    else
        pack_digits(o.d, o.n, o.exp, negative, out);
}

} // namespace

void evnadd(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags)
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
    if (order < 0) {
        big = &y;
        small = &x;
        flags |= 8;
    }
    const bool subtract = ((flags & 1) ^ ((flags >> 1) & 1) ^ ((flags >> 2) & 1)) != 0;
    const bool negative = kSignTable[flags];
    if (subtract && order == 0 && !big->infinite) {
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
    uint64_t xw[4], yw[4];
    digit_words(*big, xw);
    digit_words(*small, yw);
    const int offset = big->exp - small->exp + 1;
    const int end = std::max(1 + big->n, offset + small->n);
    alignas(8) uint8_t r[48];
    add_rows(xw, 1, yw, offset, r, (end + 7) / 8, subtract);
    pack_digits(r, end, big->exp + 1, negative, out);
}

void evnsub(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    evnadd(a, b, out, 4);
}

void evnmul(const uint8_t *a, const uint8_t *b, uint8_t *out)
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
    const int na = to_limbs(x, la), nb = to_limbs(y, lb);
    // Column sums stay below 5 * 10^16, inside 64 bits; one carry pass afterwards.
    uint64_t p[10] = {};
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            p[i + j + 1] += la[i] * lb[j];
    const int count = na + nb;
    uint64_t carry = 0;
    for (int k = count - 1; k >= 0; --k) {
        const uint64_t t = p[k] + carry;
        p[k] = t % kLimb;
        carry = t / kLimb;
    }
    // Only the first 20 significant digits decide the result: seven limbs from the first
    // non-zero one hold them even when that limb has seven leading zero digits.
    int first = 0;
    while (first < count - 1 && p[first] == 0)
        ++first;
    const int used = count - first < 7 ? count - first : 7;
    uint8_t d[28];
    from_limbs(p + first, used, d);
    // The first digit of the product stands at 100^(Ea + Eb + 1).
    pack_digits(d, 4 * used, x.exp + y.exp - 64 - 4 * first, negative, out);
}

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
    for (int j = 0; j < kQuotientLimbs; ++j) {
        const int64_t top = u[j] * static_cast<int64_t>(kLimb) + u[j + 1];
        int64_t qh = top / v1;
        int64_t rh = top % v1;
        while (qh >= static_cast<int64_t>(kLimb) ||
               (rh < static_cast<int64_t>(kLimb) && qh * v2 > rh * static_cast<int64_t>(kLimb) + u[j + 2])) {
            --qh;
            rh += v1;
            if (rh >= static_cast<int64_t>(kLimb))
                break;
        }
        int64_t borrow = 0;
        for (int i = nb - 1; i >= 0; --i) {
            const int64_t t = u[j + 1 + i] - qh * v[i] - borrow;
            int64_t digit = t % static_cast<int64_t>(kLimb);
            borrow = -(t / static_cast<int64_t>(kLimb));
            if (digit < 0) {
                digit += static_cast<int64_t>(kLimb);
                ++borrow;
            }
            u[j + 1 + i] = digit;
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
    const int used = kQuotientLimbs - first < 7 ? kQuotientLimbs - first : 7;
    uint8_t d[28];
    from_limbs(q + first, used, d);
    // The quotient's last digit is the unit of 100^(Ea - Eb + 4 nb - 4 m), so its first
    // digit stands at 100^(Ea - Eb + 3).
    pack_digits(d, 4 * used, x.exp - y.exp + 68 - 4 * first, negative, out);
    return EVN_OK;
}

} // namespace numdate
