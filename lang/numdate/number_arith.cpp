// Addition, subtraction, multiplication and division of NUMBER values in base 100 on
// fixed stack buffers. Every operation produces the exact result (division: its first 23
// base-100 digits, truncated) and leaves rounding to pack(), which keeps 19 digits and
// rounds half away from zero by the 20th.
#include "number_work.h"

#include <cstring>

namespace numdate {

namespace {

// Compares magnitudes: exponent first, then digits.
int compare_magnitude(const Work &a, const Work &b)
{
    if (a.n == 0 || b.n == 0)
        return (a.n != 0) - (b.n != 0);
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

} // namespace

void evnadd(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags)
{
    Work x, y;
    unpack(a, x);
    unpack(b, y);
    flags &= 4;
    if (y.negative)
        flags |= 1;
    if (x.negative)
        flags |= 2;
    const Work *big = &x, *small = &y;
    if (compare_magnitude(x, y) < 0) {
        big = &y;
        small = &x;
        flags |= 8;
    }
    const bool subtract = ((flags & 1) ^ ((flags >> 1) & 1) ^ ((flags >> 2) & 1)) != 0;
    Work r;
    r.negative = kSignTable[flags];
    if (subtract && compare_magnitude(x, y) == 0 && !big->infinite) {
        evn_set_zero(out);
        return;
    }
    if (small->n == 0 || big->infinite || big->exp - small->exp > 20) {
        r.exp = big->exp;
        r.n = big->n;
        r.infinite = big->infinite;
        std::memcpy(r.d, big->d, static_cast<size_t>(big->n));
        pack(r, out);
        return;
    }
    r.exp = big->exp + 1;
    r.d[0] = 0;
    std::memcpy(r.d + 1, big->d, static_cast<size_t>(big->n));
    const int offset = big->exp - small->exp + 1;  // result position of small's first digit
    int n = 1 + big->n;
    const int small_end = offset + small->n;
    if (small_end > n) {
        std::memset(r.d + n, 0, static_cast<size_t>(small_end - n));
        n = small_end;
    }
    int carry = 0;
    if (subtract) {
        for (int i = small->n - 1; i >= 0; --i) {
            int t = r.d[offset + i] - small->d[i] - carry;
            carry = t < 0;
            r.d[offset + i] = static_cast<uint8_t>(t + (carry ? 100 : 0));
        }
        for (int i = offset - 1; carry && i >= 0; --i) {
            int t = r.d[i] - carry;
            carry = t < 0;
            r.d[i] = static_cast<uint8_t>(t + (carry ? 100 : 0));
        }
    } else {
        for (int i = small->n - 1; i >= 0; --i) {
            int t = r.d[offset + i] + small->d[i] + carry;
            carry = t >= 100;
            r.d[offset + i] = static_cast<uint8_t>(t - (carry ? 100 : 0));
        }
        for (int i = offset - 1; carry && i >= 0; --i) {
            int t = r.d[i] + carry;
            carry = t >= 100;
            r.d[i] = static_cast<uint8_t>(t - (carry ? 100 : 0));
        }
    }
    r.n = n;
    pack(r, out);
}

void evnsub(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    evnadd(a, b, out, 4);
}

void evnmul(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    Work x, y;
    unpack(a, x);
    unpack(b, y);
    Work r;
    r.negative = x.negative != y.negative;
    if (x.n == 0 || y.n == 0) {
        evn_set_zero(out);
        return;
    }
    if (x.infinite || y.infinite) {
        evn_set_infinity(out, r.negative);
        return;
    }
    // Column sums stay below 19 * 99 * 99 + carry, well inside 32 bits; one carry pass.
    uint32_t acc[48] = {};
    for (int j = 0; j < y.n; ++j) {
        const uint32_t m = y.d[j];
        if (m == 0)
            continue;
        uint32_t *col = acc + 1 + j;
        for (int i = 0; i < x.n; ++i)
            col[i] += m * x.d[i];
    }
    const int n = x.n + y.n;
    uint32_t carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const uint32_t t = acc[i] + carry;
        r.d[i] = static_cast<uint8_t>(t % 100);
        carry = t / 100;
    }
    r.n = n;
    r.exp = x.exp + y.exp - 64;
    pack(r, out);
}

int evndiv(const uint8_t *a, const uint8_t *b, uint8_t *out)
{
    Work x, y;
    unpack(a, x);
    unpack(b, y);
    if (y.n == 0)
        return EVN_DIVIDE_BY_ZERO;
    Work r;
    r.negative = x.negative != y.negative;
    if (x.n == 0 || y.infinite) {
        evn_set_zero(out);
        return EVN_OK;
    }
    if (x.infinite) {
        evn_set_infinity(out, r.negative);
        return EVN_OK;
    }
    // The first quotient digit stands at 100^(Ea - Eb); it may be 0.
    r.exp = x.exp - y.exp + 65;
    // Knuth's long division in base 100: normalise so that the divisor's first digit is at
    // least 50, then estimate each quotient digit from the top two dividend digits.
    constexpr int kQuotientDigits = 23;
    int u[kQuotientDigits + 24] = {};
    int v[24] = {};
    const int nv = y.n;
    const int scale = 100 / (y.d[0] + 1);
    {
        int carry = 0;
        for (int i = nv - 1; i >= 0; --i) {
            const int t = y.d[i] * scale + carry;
            v[i] = t % 100;
            carry = t / 100;
        }
        carry = 0;
        for (int i = x.n - 1; i >= 0; --i) {
            const int t = x.d[i] * scale + carry;
            u[i + 1] = t % 100;
            carry = t / 100;
        }
        u[0] = carry;
    }
    const int v1 = v[0], v2 = nv > 1 ? v[1] : 0;
    int q_count = 0;
    for (int j = 0; j < kQuotientDigits; ++j) {
        int top = u[j] * 100 + u[j + 1];
        int q = top / v1;
        int rem = top % v1;
        if (q > 99) {
            q = 99;
            rem = top - 99 * v1;
        }
        while (rem < 100 && q * v2 > rem * 100 + u[j + 2]) {
            --q;
            rem += v1;
        }
        // u[j..j+nv] -= q * v
        int borrow = 0, carry = 0;
        for (int i = nv - 1; i >= 0; --i) {
            const int p = q * v[i] + carry;
            carry = p / 100;
            int t = u[j + 1 + i] - p % 100 - borrow;
            borrow = t < 0;
            u[j + 1 + i] = t + (borrow ? 100 : 0);
        }
        int t = u[j] - carry - borrow;
        if (t < 0) {
            // q was one too large: add the divisor back.
            --q;
            int c = 0;
            for (int i = nv - 1; i >= 0; --i) {
                int s = u[j + 1 + i] + v[i] + c;
                c = s >= 100;
                u[j + 1 + i] = s - (c ? 100 : 0);
            }
            t += c;
        }
        u[j] = t;
        r.d[q_count++] = static_cast<uint8_t>(q);
        // Stop when the remainder and every digit still to come down are zero.
        const int last = x.n > j + nv ? x.n : j + nv;
        bool rest_zero = true;
        for (int i = j + 1; i <= last && rest_zero; ++i)
            rest_zero = u[i] == 0;
        if (rest_zero)
            break;
    }
    r.n = q_count;
    pack(r, out);
    return EVN_OK;
}

} // namespace numdate
