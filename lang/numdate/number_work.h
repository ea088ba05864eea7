// The unpacked working form of a NUMBER: plain base-100 digits with an exponent, the form
// in which arithmetic, rounding and text conversion are done. Internal to lang/numdate.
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

// Unpacks a stored value (at most 19 digits take part). Zero gives n = 0.
void unpack(const uint8_t *v, Work &w);
// Normalises, rounds to 19 digits by the 20th and writes the value (length byte first).
// Returns the length byte.
int pack(Work &w, uint8_t *out);

} // namespace numdate
