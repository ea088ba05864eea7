// The NUMBER byte form: tests, unpack and pack, negation, fraction, scale, integer
// conversions and the store of a value under a precision and scale.
//
// Invariants of a stored value kept by every writer here:
//  1. the first mantissa digit is not 0 and no trailing zero digit is stored;
//  2. at most 19 digits are stored, so the length byte is at most 21 with the terminator;
//  3. negative values always end with the terminator 102 (readers accept it missing).
#include "number_work.h"

#include <cstring>

namespace numdate {

namespace {

constexpr uint8_t kTerminator = 102;

int clamp_digit(int d)
{
    return d < 0 ? 0 : (d > 99 ? 99 : d);
}

} // namespace

bool evn_is_zero(const uint8_t *v)
{
    return v[0] < 2 || (v[1] == 0xC0 && v[2] == 0);
}

bool evn_is_infinity(const uint8_t *v)
{
    return (v[0] == 2 && v[1] == 0xFF && v[2] == 0x65) || (v[0] == 1 && v[1] == 0x00);
}

bool evn_is_negative(const uint8_t *v)
{
    return v[0] >= 1 && !(v[1] & 0x80);
}

int evn_significant_length(const uint8_t *v)
{
    int n = stored_length(v);
    if (n >= 2 && evn_is_negative(v) && v[n] == kTerminator)
        --n;
    return n;
}

void evn_set_zero(uint8_t *out)
{
    out[0] = 1;
    out[1] = 0x80;
}

void evn_set_infinity(uint8_t *out, bool negative)
{
    if (negative) {
        out[0] = 1;
        out[1] = 0x00;
    } else {
        out[0] = 2;
        out[1] = 0xFF;
        out[2] = 0x65;
    }
}

bool packed_form(const uint8_t *v)
{
    const unsigned len = v[0];
    if (len - 2 > 19)
        return false;
    const unsigned negative = !(v[1] & 0x80);
    const unsigned n = len - 1 - negative;
    // A digit byte is d + 1, or 101 - d for a negative value: 1 to 100, or 2 to 101.
    const uint8_t low = static_cast<uint8_t>(1 + negative), zero = negative ? 101 : 1;
    if (n - 1 > EVN_MAX_DIGITS - 1 || (negative && v[len] != kTerminator) || v[2] == zero || v[1 + n] == zero)
        return false;
    if (n < 4) {
        for (unsigned i = 2; i < 2 + n; ++i)
            if (static_cast<uint8_t>(v[i] - low) > 99)
                return false;
        return true;
    }
    // Four or eight digit bytes at a time, the last load ending at the last digit (loads
    // overlap rather than read past it): with low taken from every byte, a byte out of
    // range gives 100 or more, or borrows and wraps to 255, and the lowest byte that
    // borrows is itself out of range. Adding 28 then sets the top bit of every byte of 100
    // and more; every byte in range stays below 128.
    const auto bad = [](auto x, auto ones, uint8_t low) {
        const auto d = x - ones * low;
        return (d | (d + ones * 28)) & (ones * 0x80);
    };
    const uint8_t *digits = v + 2, *last = v + 2 + n;
    if (n < 8) {
        uint32_t a, b;
        std::memcpy(&a, digits, 4);
        std::memcpy(&b, last - 4, 4);
        return !(bad(a, 0x01010101u, low) | bad(b, 0x01010101u, low));
    }
    uint64_t a, b, c;
    std::memcpy(&a, digits, 8);
    std::memcpy(&b, digits + (n >= 16 ? 8 : 0), 8);
    std::memcpy(&c, last - 8, 8);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    return !(bad(a, kOnes, low) | bad(b, kOnes, low) | bad(c, kOnes, low));
}

void unpack(const uint8_t *v, Work &w)
{
    w.n = 0;
    w.infinite = false;
    w.negative = evn_is_negative(v);
    if (evn_is_infinity(v)) {
        w.infinite = true;
        w.exp = 127;
        w.d[0] = 100;
        w.n = 1;
        return;
    }
    if (evn_is_zero(v)) {
        w.negative = false;
        w.exp = 0;
        return;
    }
    int len = evn_significant_length(v);
    if (len > 20)
        len = 20;
    const uint8_t e = v[1];
    w.exp = (w.negative ? static_cast<uint8_t>(~e) : e) & 0x7F;
    for (int i = 2; i <= len; ++i)
        w.d[w.n++] = static_cast<uint8_t>(clamp_digit(w.negative ? 101 - v[i] : v[i] - 1));
    // A stored form with zero digits at either end (from outside) is brought into shape.
    int lead = 0;
    while (lead < w.n && w.d[lead] == 0)
        ++lead;
    if (lead == w.n) {
        w.n = 0;
        w.negative = false;
        w.exp = 0;
        return;
    }
    if (lead) {
        std::memmove(w.d, w.d + lead, static_cast<size_t>(w.n - lead));
        w.n -= lead;
        w.exp -= lead;
    }
    while (w.d[w.n - 1] == 0)
        --w.n;
}

int pack(Work &w, uint8_t *out)
{
    if (w.infinite || (w.n > 0 && w.d[0] >= 100)) {
        evn_set_infinity(out, w.negative);
        return out[0];
    }
    return pack_digits(w.d, w.n, w.exp, w.negative, out);
}

int evncmp_general(const uint8_t *a, const uint8_t *b)
{
    // The pairs evncmp leaves here mostly differ in sign or exponent: the exponent bytes decide at once
    // unless one of them could be the odd spelling of zero.
    if (a[0] != 0 && b[0] != 0 && a[1] != b[1] && a[1] != 0xC0 && b[1] != 0xC0)
        return a[1] < b[1] ? -1 : 1;
    // Zero has more than one stored spelling; compare it by value.
    auto odd_zero = [](const uint8_t *v) { return v[0] == 0 || (v[0] >= 2 && v[1] == 0xC0 && v[2] == 0); };
    uint8_t zero[2] = {1, 0x80};
    if (odd_zero(a))
        a = zero;
    if (odd_zero(b))
        b = zero;
    const int la = stored_length(a), lb = stored_length(b);
    const int n = la < lb ? la : lb;
    int i = 1;
    // Eight bytes at a time while both values have them, read big-endian so that the
    // words compare as the byte strings do.
    for (; i + 7 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            x = __builtin_bswap64(x);
            y = __builtin_bswap64(y);
            return (x > y) - (x < y);
        }
    }
    for (; i <= n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return (la > lb) - (la < lb);
}

void evnneg(uint8_t *v)
{
    if (evn_is_zero(v) && !evn_is_infinity(v))
        return;
    if (evn_is_infinity(v)) {
        evn_set_infinity(v, !evn_is_negative(v));
        return;
    }
    const bool negative = evn_is_negative(v);
    int len = stored_length(v);
    if (negative && v[len] == kTerminator)
        --len;
    v[1] = static_cast<uint8_t>(~v[1]);
    for (int i = 2; i <= len; ++i)
        v[i] = static_cast<uint8_t>(102 - v[i]);
    if (negative || len == 21) {
        // A 21-byte negative has no room for the terminator; readers accept it without.
        v[0] = static_cast<uint8_t>(len);
    } else {
        v[len + 1] = kTerminator;
        v[0] = static_cast<uint8_t>(len + 1);
    }
}

void evn_fraction(const uint8_t *v, uint8_t *out)
{
    Work w;
    unpack(v, w);
    if (w.n == 0 || w.infinite || w.exp <= 64) {
        const int n = stored_length(v);
        std::memmove(out + 1, v + 1, static_cast<size_t>(n));
        out[0] = static_cast<uint8_t>(n);
        return;
    }
    const int integer_digits = w.exp - 64;  // digits before the point
    Work f;
    f.negative = w.negative;
    f.exp = 64;
    for (int i = integer_digits; i < w.n; ++i)
        f.d[f.n++] = w.d[i];
    pack(f, out);
}

int evn_scale(const uint8_t *v)
{
    const int n = evn_significant_length(v);
    const bool negative = evn_is_negative(v);
    const int e7 = (negative ? static_cast<uint8_t>(~v[1]) : v[1]) & 0x7F;
    int scale = 2 * (n - e7 + 63);
    if (n >= 2) {
        const int last = negative ? 101 - v[n] : v[n] - 1;
        if (last % 10 == 0)
            --scale;
    }
    return scale;
}

int32_t evnnb4(const uint8_t *v, int *status)
{
    *status = EVN_OK;
    if (evn_is_infinity(v) && !evn_is_negative(v)) {
        *status = EVN_INFINITY_TO_INTEGER;
        return 0;
    }
    if (evn_is_zero(v))
        return 0;
    Work w;
    unpack(v, w);
    const int zeros = 2 * ((w.exp - 65) - (w.n - 1));  // decimal zeros after the last digit
    if (zeros < 0) {
        *status = EVN_VALUE_ERROR;
        return 0;
    }
    int64_t r = 0;
    for (int i = 0; i < w.n + zeros / 2; ++i) {
        r = r * 100 + (i < w.n ? w.d[i] : 0);
        if (r > int64_t{2147483648}) {
            *status = EVN_VALUE_ERROR;
            return 0;
        }
    }
    if (w.negative)
        r = -r;
    if (r > INT32_MAX || r < INT32_MIN) {
        *status = EVN_VALUE_ERROR;
        return 0;
    }
    return static_cast<int32_t>(r);
}

int32_t evn_to_integer_truncated(const uint8_t *v)
{
    if (evn_is_zero(v) || evn_is_infinity(v))
        return 0;
    Work w;
    unpack(v, w);
    const int integer_digits = w.exp - 64;
    if (integer_digits <= 0)
        return 0;
    uint32_t r = 0;
    for (int i = 0; i < integer_digits; ++i)
        r = r * 100u + (i < w.n ? w.d[i] : 0u);
    return static_cast<int32_t>(w.negative ? 0u - r : r);
}

void evn_from_int64(int64_t value, uint8_t *out)
{
    // Written straight in stored form: at most ten base-100 digits, so neither rounding nor
    // the range limits of pack_digits() can come into it.
    const bool negative = value < 0;
    uint64_t m = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (m == 0) {
        evn_set_zero(out);
        return;
    }
    uint8_t low_first[10];
    int count = 0;
    for (; m >= 100; ++count) {
        const uint64_t rest = m / 100;
        low_first[count] = static_cast<uint8_t>(m - 100 * rest);
        m = rest;
    }
    low_first[count++] = static_cast<uint8_t>(m);
    const int exp = 64 + count;
    // Trailing zero digits are not kept: the exponent says where the digits stand.
    int zeros = 0;
    while (low_first[zeros] == 0)
        ++zeros;
    const uint8_t *const d = low_first + zeros;
    const int n = count - zeros;
    if (negative) {
        out[1] = static_cast<uint8_t>(~(exp | 0x80));
        for (int i = 0; i < n; ++i)
            out[2 + i] = static_cast<uint8_t>(101 - d[n - 1 - i]);
        out[2 + n] = 102;
        out[0] = static_cast<uint8_t>(n + 2);
    } else {
        out[1] = static_cast<uint8_t>(exp | 0x80);
        for (int i = 0; i < n; ++i)
            out[2 + i] = static_cast<uint8_t>(d[n - 1 - i] + 1);
        out[0] = static_cast<uint8_t>(n + 1);
    }
}

void evn_from_integer(const void *source, int width, uint8_t *out, uint8_t *out_length)
{
    const uint8_t *s = static_cast<const uint8_t *>(source);
    int64_t value = 0;
    uint8_t tmp[EVN_VALUE_SIZE];
    if (width == 1) {
        value = s[0];
    } else if (width == 2) {
        int16_t x;
        std::memcpy(&x, s, 2);
        value = x;
    } else if (width == 4) {
        int32_t x;
        std::memcpy(&x, s, 4);
        value = x;
    } else {
        int count = width;
        if (width == 0) {
            count = s[0];
            ++s;
        }
        if (count > 8)  // wider sources do not occur; their high bytes carry only sign
            s += count - 8, count = 8;
        if (count > 0) {
            uint64_t u = (s[0] & 0x80) ? ~uint64_t{0} : 0;
            for (int i = 0; i < count; ++i)
                u = (u << 8) | s[i];
            value = static_cast<int64_t>(u);
        }
    }
    evn_from_int64(value, tmp);
    if (out_length) {
        std::memcpy(out, tmp + 1, tmp[0]);
        *out_length = tmp[0];
    } else {
        std::memcpy(out, tmp, static_cast<size_t>(tmp[0]) + 1);
    }
}

int evn_constraint_fit(int32_t constraint, const uint8_t *v, bool *cut, bool *edge)
{
    *cut = false;
    *edge = false;
    const int p = static_cast<int8_t>((constraint >> 16) & 0xFF);
    const int s = static_cast<int16_t>(constraint & 0xFFFF);
    const int sig = evn_significant_length(v);
    if (constraint == 0 || constraint == -1 || p == 0)
        return sig;
    if (evn_is_zero(v))  // negative infinity passes the zero test and stores as zero
        return sig;
    if (evn_is_infinity(v))
        return 0;
    const bool negative = evn_is_negative(v);
    const int e = ((negative ? static_cast<uint8_t>(~v[1]) : v[1]) & 0x7F) - 65;
    const int d1 = negative ? 101 - v[2] : v[2] - 1;
    const int msd = 2 * e + (d1 >= 10 ? 1 : 0);
    if (msd >= p - s)
        return 0;
    const int ndig = 2 * (sig - 1) - (d1 < 10 ? 1 : 0);
    const int lsd = msd - ndig + 1;
    if (lsd >= -s)
        return sig;
    if (msd < -s) {
        if (msd == -s - 1) {
            *edge = true;
            *cut = (msd % 2 == 0);
        }
        return 1;
    }
    const int k = ndig - (-s - lsd) + (d1 < 10 ? 1 : 0);
    *cut = (k % 2) != 0;
    return (k + 1) / 2 + 1;
}

int evnsto(const uint8_t *value, int32_t constraint, evn_storage *storage, bool null_flag,
           bool round)
{
    if (null_flag) {
        storage->indicator = -1;
        return EVN_OK;
    }
    if (value == storage->value)
        return EVN_OK;
    // Unconstrained, a value already in packed form (every result of the arithmetic) keeps
    // all its bytes and rounds nothing: the steps below would copy it unchanged.
    if (constraint == 0 && packed_form(value)) {
        storage->indicator = 0;
        std::memcpy(storage->value, value, static_cast<size_t>(value[0]) + 1);
        return EVN_OK;
    }
    // A stored form with more than 19 digits (only from outside) is cut to the digits
    // that take part in arithmetic, so that the kept bytes and the terminator fit.
    uint8_t normal[EVN_VALUE_SIZE];
    if (evn_significant_length(value) > EVN_MAX_DIGITS + 1) {
        Work w;
        unpack(value, w);
        pack(w, normal);
        value = normal;
    }
    bool cut = false, edge = false;
    int keep = evn_constraint_fit(constraint, value, &cut, &edge);
    if (keep == 0)
        return EVN_VALUE_ERROR;
    const bool negative = evn_is_negative(value);
    if (evn_is_zero(value) || (keep == 1 && (!round || !edge))) {
        storage->indicator = 0;
        evn_set_zero(storage->value);
        return EVN_OK;
    }
    const int sig = evn_significant_length(value);
    auto digit_at = [&](int byte) {  // plain digit of the stored byte at index byte (1-based after length)
        return negative ? 101 - value[byte] : value[byte] - 1;
    };
    bool up = false;
    if (round) {
        if (cut) {
            if (edge)
                ++keep;
            up = keep <= sig && digit_at(keep) % 10 >= 5;
        } else if (keep + 1 <= sig) {
            up = digit_at(keep + 1) / 10 >= 5;
        }
    }
    const int s = static_cast<int16_t>(constraint & 0xFFFF);
    uint8_t t[EVN_VALUE_SIZE];
    if (keep == 1 || (edge && keep == 2 && cut)) {
        // Only the exponent byte survives: the result is 0 or, rounding up, 10^-s itself.
        evn_set_zero(t);
    } else if (!cut && keep == sig && packed_form(value)) {
        // The whole value is kept and is already in packed form (every result of the
        // arithmetic is): it is stored as it is, without the round trip through unpack().
        std::memcpy(t, value, static_cast<size_t>(value[0]) + 1);
    } else {
        std::memcpy(t + 1, value + 1, static_cast<size_t>(keep));
        if (cut) {
            int d = digit_at(keep);
            d -= d % 10;
            t[keep] = static_cast<uint8_t>(negative ? 101 - d : d + 1);
        }
        int len = keep;
        if (negative)
            t[++len] = kTerminator;
        t[0] = static_cast<uint8_t>(len);
        Work w;
        unpack(t, w);
        pack(w, t);
    }
    if (up) {
        uint8_t inc[4];
        inc[0] = 2;
        inc[1] = static_cast<uint8_t>(((130 - s) / 2) | 0x80);
        inc[2] = static_cast<uint8_t>((s % 2 == 0 ? 1 : 10) + 1);
        if (negative)
            evnneg(inc);
        evnadd(t, inc, t, 0);
        // The carry may add an integer digit: store again under the same constraint.
        bool c2 = false, e2 = false;
        if (evn_constraint_fit(constraint, t, &c2, &e2) == 0)
            return EVN_VALUE_ERROR;
    }
    storage->indicator = 0;
    std::memcpy(storage->value, t, static_cast<size_t>(t[0]) + 1);
    return EVN_OK;
}

int evnstu(int count, const uint8_t *bytes, int32_t constraint, evn_storage *storage,
           bool null_flag, bool round)
{
    if (null_flag)
        return evnsto(nullptr, constraint, storage, true, round);
    if (count < 0 || count > 21)
        return EVN_VALUE_ERROR;
    uint8_t v[EVN_VALUE_SIZE];
    v[0] = static_cast<uint8_t>(count);
    std::memcpy(v + 1, bytes, static_cast<size_t>(count));
    if (count == 0)
        evn_set_zero(v);
    return evnsto(v, constraint, storage, false, round);
}

} // namespace numdate
