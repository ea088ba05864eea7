// The unpacked working form of a NUMBER: plain base-100 digits with an exponent, the form
// in which arithmetic, rounding and text conversion are done. Internal to platform/numdate.
#pragma once

#include "numdate.h"

namespace numdate {

// value = sum d[i] * 100^(exp - 65 - i); exp is the 7-bit exponent of the stored form
// (65 + E). d[0] == 100 marks infinity.
struct Work {
    int exp = 0;
    int n = 0;          // digits in use
    bool negative = false;
    bool infinite = false;
    uint8_t d[48] = {};
};

// The length byte of a value, bounded to the 21 bytes a value can have, so that a damaged
// length from outside never reads past the value's buffer.
inline int stored_length(const uint8_t *v)
{
    return v[0] > 21 ? 21 : v[0];
}

// Writes digits d[0..n) with the working exponent of d[0] as a value: leading and trailing
// zero digits dropped, rounded to 19 digits half up by the 20th, infinity past the top of
// the range and zero below it. Returns the length byte.
inline int pack_digits(const uint8_t *d, int n, int exp, bool negative, uint8_t *out)
{
    int first = 0;
    while (first < n && d[first] == 0)
        ++first;
    int last = n;
    while (last > first && d[last - 1] == 0)
        --last;
    if (first == last) {
        evn_set_zero(out);
        return 1;
    }
    exp -= first;
    d += first;
    n = last - first;
    uint8_t r[EVN_MAX_DIGITS + 1];
    if (n > EVN_MAX_DIGITS) {
        const bool up = d[EVN_MAX_DIGITS] >= 50;
        for (int i = 0; i < EVN_MAX_DIGITS; ++i)
            r[i] = d[i];
        n = EVN_MAX_DIGITS;
        if (up) {
            int i = n - 1;
            while (i >= 0 && r[i] == 99)
                r[i--] = 0;
            if (i < 0) {
                r[0] = 1;
                n = 1;
                ++exp;
            } else {
                ++r[i];
            }
        }
        while (r[n - 1] == 0)
            --n;
        d = r;
    }
    if (exp >= 128) {
        evn_set_infinity(out, negative);
        return out[0];
    }
    if (exp < 0) {
        evn_set_zero(out);
        return 1;
    }
    if (negative) {
        out[1] = static_cast<uint8_t>(~(exp | 0x80));
        for (int i = 0; i < n; ++i)
            out[2 + i] = static_cast<uint8_t>(101 - d[i]);
        out[2 + n] = 102;
        out[0] = static_cast<uint8_t>(n + 2);
    } else {
        out[1] = static_cast<uint8_t>(exp | 0x80);
        for (int i = 0; i < n; ++i)
            out[2 + i] = static_cast<uint8_t>(d[i] + 1);
        out[0] = static_cast<uint8_t>(n + 1);
    }
    return out[0];
}

// Unpacks a stored value (at most 19 digits take part). Zero gives n = 0.
void unpack(const uint8_t *v, Work &w);
// Normalises, rounds to 19 digits by the 20th and writes the value (length byte first).
// Returns the length byte.
int pack(Work &w, uint8_t *out);

// The general path of evnadd and evnmul: every value, including zero, infinity, damaged
// stored forms and every rounding, overflow and underflow case. evnadd and evnmul take a
// faster path for the common finite values and fall back on these for everything else;
// the differential test holds the two to the same bytes.
void evnadd_general(const uint8_t *a, const uint8_t *b, uint8_t *out, int flags);
void evnmul_general(const uint8_t *a, const uint8_t *b, uint8_t *out);
#ifdef __SSE2__
// evnmul with the product of two 19-digit values always made by its SSE2 form, which evnmul
// takes only where the processor lacks AVX2: the tests hold both forms to the general path.
void evnmul_sse2(const uint8_t *a, const uint8_t *b, uint8_t *out);
#endif

} // namespace numdate
