// The 32-bit integer arithmetic of QRO_INTEGER operands: remainder, modulo, multiplication
// with its overflow rules, and power. Errors are only ever set in the caller's error word,
// never cleared.
#include "integer_operations.h"

#include "numdate.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Exported entries take the two values out of the operand words and hand them, with the caller's
// error word, to static helpers. The helpers work on unsigned magnitudes or wrapped words, with
// separate branches for INT32_MIN. Power multiplies through the multiplication helper, so an
// overflow in any step reaches the same error word.
constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kValueError = numdate::EVN_VALUE_ERROR, kZeroDivide = numdate::EVN_DIVIDE_BY_ZERO;

// Negating as unsigned gives 2147483648 for INT32_MIN, where -v would overflow.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// Two's complement 32-bit results, written without signed overflow.
int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

} // namespace

static int32_t integer_remainder(int32_t a, int32_t b, int32_t *error)
{
    if (b == 0) {
        *error = kZeroDivide;
        return 0;
    }
    if (a == b)
        return 0;
    if (a == kMin)
        a = wrap(static_cast<uint32_t>(a) + magnitude(b));
    // Any other a is smaller in magnitude than INT32_MIN, so it is its own remainder.
    if (b == kMin)
        return a;
    uint32_t r = magnitude(a) % magnitude(b);
    return a < 0 ? -static_cast<int32_t>(r) : static_cast<int32_t>(r);
}

// The result takes the sign of b: -7 and 3 give 3 - 1 = 2, 7 and -3 give -2.
static int32_t integer_modulo(int32_t a, int32_t b, int32_t *error)
{
    if (b == 0) {
        *error = kZeroDivide;
        return 0;
    }
    if (a == b)
        return 0;
    if (a == kMin)
        a = wrap(static_cast<uint32_t>(a) + magnitude(b));
    bool same_sign = a == 0 || (a < 0) == (b < 0);
    if (b == kMin)
        return same_sign ? a : wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    int32_t sigma = b < 0 ? -1 : 1;
    uint32_t r = magnitude(a) % magnitude(b);
    if (same_sign)
        return sigma * static_cast<int32_t>(r);
    return r ? sigma * static_cast<int32_t>(magnitude(b) - r) : 0;
}

static int32_t integer_multiply(int32_t a, int32_t b, int32_t *error)
{
    if (a == 0 || b == 0)
        return 0;
    if (a == 1)
        return b;
    if (b == 1)
        return a;
    int32_t product = wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    // With 0 and 1 already handled, any product with INT32_MIN is out of range, even by -1.
    if (a == kMin || b == kMin) {
        *error = kValueError;
        return product;
    }
    // Both magnitudes are now below 2^31, so the product fits 64 bits.
    int64_t exact = static_cast<int64_t>(magnitude(a)) * magnitude(b);
    if ((a < 0) != (b < 0) ? -exact < INT32_MIN : exact > INT32_MAX)
        *error = kValueError;
    return product;
}

static int32_t integer_power(int32_t a, int32_t e, int32_t *error)
{
    if (e < 0) {
        *error = kValueError;
        return 0;
    }
    int32_t result = 1;
    while (e > 0) {
        if (e & 1)
            result = integer_multiply(result, a, error);
        // Squaring after the last bit could report a false overflow: 46341 to the power 1 would
        // fail on 46341 * 46341.
        if (e > 1)
            a = integer_multiply(a, a, error);
        e >>= 1;
    }
    return result;
}

int32_t evirem(execution_record *, const int32_t *operands, int32_t *error)
{
    return integer_remainder(operands[1], operands[3], error);
}

int32_t evimod(execution_record *, const int32_t *operands, int32_t *error)
{
    return integer_modulo(operands[1], operands[3], error);
}

int32_t evimul(execution_record *, const int32_t *operands, int32_t *error)
{
    return integer_multiply(operands[1], operands[3], error);
}

int32_t evipow(execution_record *, const int32_t *operands, int32_t *error)
{
    // Words 0 and 2, the indicators, are not read.
    return integer_power(operands[1], operands[3], error);
}
