// NUMBER services of the core-library stand-in: arithmetic, comparison, sign, square
// root, rounding, integer conversions and text, all on the database's byte form through
// the shared numdate library.
#include "core.h"

#include "number_value.h"
#include "numdate.h"

#include <cstring>
#include <string>
#include <vector>

using namespace numdate;

namespace {

// Digit-by-digit square root of a decimal digit string, pairs at a time.
std::string decimal_sqrt(const std::string &pairs, size_t root_digits)
{
    // Remainder and trial divisor as little-endian decimal digit vectors.
    std::vector<int> remainder;
    // Most significant digit first, the reverse of the vectors' order.
    std::string root;
    // Drops leading zeros, which stand at the back, so zero is the empty vector.
    auto trim = [](std::vector<int> &x) {
        while (!x.empty() && x.back() == 0)
            x.pop_back();
    };
    // Both numbers must be trimmed, because the longer one is taken as the larger without looking
    // at its digits.
    auto compare = [](const std::vector<int> &a, const std::vector<int> &b) {
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        for (size_t i = a.size(); i-- > 0;)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return 0;
    };
    // Each step brings down two digits and yields one root digit. For "02", the remainder 2 gives
    // digit 1 and leaves 1; the next pair makes it 100, where 24 * 4 = 96 fits, so the root goes
    // on as "14". Past the end of the string the pairs are zeros.
    for (size_t step = 0; step < root_digits; ++step) {
        const int hi = 2 * step < pairs.size() ? pairs[2 * step] - '0' : 0;
        const int lo = 2 * step + 1 < pairs.size() ? pairs[2 * step + 1] - '0' : 0;
        // Inserting at the low end multiplies the old remainder by 100.
        remainder.insert(remainder.begin(), {lo, hi});
        trim(remainder);
        // Largest x with (20 * root + x) * x <= remainder.
        std::vector<int> twenty_root;  // 20 * root, little-endian
        {
            std::vector<int> r;
            for (size_t i = root.size(); i-- > 0;)
                r.push_back(root[i] - '0');
            int carry = 0;
            for (int d : r) {
                const int t = d * 2 + carry;
                twenty_root.push_back(t % 10);
                carry = t / 10;
            }
            if (carry)
                twenty_root.push_back(carry);
            // The loop above doubled the root; a zero at the low end makes that 20 times the root.
            twenty_root.insert(twenty_root.begin(), 0);
        }
        // Trying from 9 down makes the first digit that fits the largest. At 0 the product is
        // empty and always fits, so the search ends with x in 0 to 9.
        int x = 9;
        std::vector<int> product;
        for (; x >= 0; --x) {
            std::vector<int> trial = twenty_root;
            if (trial.empty())
                trial.push_back(0);
            int carry = x;
            for (size_t i = 0; i < trial.size() && carry; ++i) {
                const int t = trial[i] + carry;
                trial[i] = t % 10;
                carry = t / 10;
            }
            if (carry)
                trial.push_back(carry);
            product.clear();
            carry = 0;
            for (int d : trial) {
                const int t = d * x + carry;
                product.push_back(t % 10);
                carry = t / 10;
            }
            while (carry) {
                product.push_back(carry % 10);
                carry /= 10;
            }
            trim(product);
            if (compare(product, remainder) <= 0)
                break;
        }
        // The product is no larger than the remainder, so no borrow is left after the last digit.
        int borrow = 0;
        for (size_t i = 0; i < remainder.size(); ++i) {
            int t = remainder[i] - (i < product.size() ? product[i] : 0) - borrow;
            borrow = t < 0;
            remainder[i] = t + (borrow ? 10 : 0);
        }
        trim(remainder);
        root += static_cast<char>('0' + x);
    }
    // The digits are cut off after the last step, not rounded.
    return root;
}

} // namespace

// The sum is finished in r before out is written, so out may be the buffer of either operand. The
// other arithmetic calls work the same way.
extern "C" int core_number_add(const uint8_t *a, size_t a_length, const uint8_t *b, size_t b_length,
                               uint8_t *out, size_t *out_length)
{
    Value x(a, a_length), y(b, b_length), r;
    evnadd(x.v, y.v, r.v);
    put(r.v, out, out_length);
    return CORE_OK;
}

extern "C" int core_number_subtract(const uint8_t *a, size_t a_length, const uint8_t *b,
                                    size_t b_length, uint8_t *out, size_t *out_length)
{
    Value x(a, a_length), y(b, b_length), r;
    evnsub(x.v, y.v, r.v);
    put(r.v, out, out_length);
    return CORE_OK;
}

extern "C" int core_number_multiply(const uint8_t *a, size_t a_length, const uint8_t *b,
                                    size_t b_length, uint8_t *out, size_t *out_length)
{
    Value x(a, a_length), y(b, b_length), r;
    evnmul(x.v, y.v, r.v);
    put(r.v, out, out_length);
    return CORE_OK;
}

extern "C" int core_number_divide(const uint8_t *a, size_t a_length, const uint8_t *b,
                                  size_t b_length, uint8_t *out, size_t *out_length)
{
    Value x(a, a_length), y(b, b_length), r;
    const int status = evndiv(x.v, y.v, r.v);
    // On failure out and its length stay untouched, and the caller gets the division's status.
    if (status == EVN_OK)
        put(r.v, out, out_length);
    return status;
}

extern "C" int core_number_compare(const uint8_t *a, size_t a_length, const uint8_t *b,
                                   size_t b_length)
{
    Value x(a, a_length), y(b, b_length);
    return evncmp(x.v, y.v);
}

// Gives -1, 0 or 1; an infinity counts by its sign.
extern "C" int core_number_sign(const uint8_t *v, size_t length)
{
    Value x(v, length);
    if (evn_is_infinity(x.v))
        return evn_is_negative(x.v) ? -1 : 1;
    if (evn_is_zero(x.v))
        return 0;
    return evn_is_negative(x.v) ? -1 : 1;
}

extern "C" int core_number_sqrt(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    // This also turns away negative infinity, so the infinity copied through below is the positive
    // one.
    if (core_number_sign(v, length) < 0)
        return CORE_VALUE_ERROR;
    if (evn_is_infinity(x.v) || evn_is_zero(x.v)) {
        put(x.v, out, out_length);
        return CORE_OK;
    }
    char digits[48];
    int e = 0;
    bool negative = false;
    const int n = evn_to_decimal(x.v, digits, &e, &negative);
    // 0.digits * 10^e with e even: the root is 0.root * 10^(e/2).
    std::string pairs(digits, static_cast<size_t>(n));
    // The exponent must be even to be halved exactly. For 5, digits "5" with e = 1 become "05"
    // with e = 2, and the root is 0.2236... * 10^1. A negative odd exponent works too: 0.05 goes
    // from e = -1 to 0.
    if (e % 2 != 0) {
        pairs.insert(pairs.begin(), '0');
        ++e;
    }
    const std::string root = decimal_sqrt(pairs, 42);
    const std::string text = "0." + root + "E" + std::to_string(e / 2);
    Value r;
    size_t consumed = 0;
    evn_from_text(text.data(), text.size(), r.v, &consumed);
    put(r.v, out, out_length);
    return CORE_OK;
}

extern "C" int core_number_round(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    // A value with a fraction has at most 38 digits before the point, which precision 44
    // always holds, so the store cannot fail.
    evn_storage st;
    // Infinities and values with no fraction digits are copied unchanged; the store at scale 0
    // does the rounding for the rest.
    if (evn_is_infinity(x.v) || evn_scale(x.v) <= 0 ||
        evnsto(x.v, evn_constraint(44, 0), &st, false, true) != EVN_OK) {
        put(x.v, out, out_length);
        return CORE_OK;
    }
    put(st.value, out, out_length);
    return CORE_OK;
}

extern "C" void core_number_from_int32(int32_t value, uint8_t *out, size_t *out_length)
{
    Value r;
    evn_from_int64(value, r.v);
    put(r.v, out, out_length);
}

// Returns 0 when the value is whole and fits the integer of that size, otherwise 1 with out
// untouched.
extern "C" int core_number_to_int(const uint8_t *v, size_t length, void *out, size_t size,
                                  int is_signed)
{
    Value x(v, length);
    if (evn_is_infinity(x.v))
        return 1;
    char digits[48];
    int e = 0;
    bool negative = false;
    const int n = evn_to_decimal(x.v, digits, &e, &negative);
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return 1;
    // The value is 0.digits * 10^e, so more digits than e means a fraction: 12.5 is "125" with e =
    // 2. The largest 64-bit value has 20 digits, so a larger e cannot fit, and the bound also
    // keeps m from overflowing.
    if (n > 0 && (n > e || e > 20))
        return 1;
    unsigned __int128 m = 0;
    // Places beyond the stored digits are zeros: "12" with e = 4 builds 1, 12, 120, 1200.
    for (int i = 0; i < e; ++i)
        m = m * 10 + static_cast<unsigned>(i < n ? digits[i] - '0' : 0);
    const int bits = static_cast<int>(size * 8);
    const unsigned __int128 limit_unsigned = (static_cast<unsigned __int128>(1) << bits) - 1;
    const unsigned __int128 limit_positive = (static_cast<unsigned __int128>(1) << (bits - 1)) - 1;
    uint64_t raw;
    if (is_signed) {
        // The negative range reaches one further: for size 1 the limit is 127, yet a magnitude of
        // 128 is taken as -128.
        if (negative ? m > limit_positive + 1 : m > limit_positive)
            return 1;
        // Negating in 128 bits and then narrowing gives the two's complement pattern, whose low
        // bytes are right for each smaller size.
        raw = static_cast<uint64_t>(negative ? -static_cast<__int128>(m) : static_cast<__int128>(m));
    } else {
        if (negative || m > limit_unsigned)
            return 1;
        raw = static_cast<uint64_t>(m);
    }
    // Copying from a variable of the exact width puts the right bytes out in either byte order and
    // asks no alignment of out.
    if (size == 1) {
        const uint8_t t = static_cast<uint8_t>(raw);
        std::memcpy(out, &t, 1);
    } else if (size == 2) {
        const uint16_t t = static_cast<uint16_t>(raw);
        std::memcpy(out, &t, 2);
    } else if (size == 4) {
        const uint32_t t = static_cast<uint32_t>(raw);
        std::memcpy(out, &t, 4);
    } else {
        std::memcpy(out, &raw, 8);
    }
    return 0;
}

extern "C" int core_text_to_number(const char *text, size_t length, uint8_t *out,
                                   size_t *out_length, size_t *consumed)
{
    Value r;
    const int status = evn_from_text(text, length, r.v, consumed);
    // Written whatever the status, so the caller must go by the status before using the number.
    put(r.v, out, out_length);
    return status;
}

// The text stands at the right end of the buffer behind blanks, and the result is its length. For
// 42 there are 98 blanks, the result is 2, and the text starts at buffer + 98.
extern "C" int core_number_to_text(const uint8_t *v, size_t length, char buffer[100])
{
    Value x(v, length);
    evnnuc(x.v, buffer, 100);
    int blanks = 0;
    while (blanks < 100 && buffer[blanks] == ' ')
        ++blanks;
    return 100 - blanks;
}
