// The NUMBER functions of the core-library stand-in beyond plain arithmetic: rounding to
// decimal places, floor and ceiling, modulus, integer and general powers, logarithms and the
// transcendental functions. Rounding is done on the decimal digits and is exact; the
// transcendental functions are computed in binary with 200 bits (some 60 significant digits)
// and stored rounded to the number format's 38, so every digit a number keeps is right.
#include "core.h"

#include "number_value.h"
#include "numdate.h"

#include <mpfr.h>

#include <cstring>
#include <string>

using namespace numdate;

namespace {

// Parses decimal text such as "0.25E1" into a length-prefixed value, then lets put hand the result
// to the caller. On CORE_VALUE_ERROR neither out nor out_length has been written.
int from_text(const std::string &text, uint8_t *out, size_t *out_length)
{
    Value r;
    size_t consumed = 0;
    if (evn_from_text(text.data(), text.size(), r.v, &consumed) != EVN_OK)
        return CORE_VALUE_ERROR;
    put(r.v, out, out_length);
    return CORE_OK;
}

// v cut to `places` decimal places (negative: to tens, hundreds, ...), rounded half away from
// zero when `round`; `fraction_cut` tells whether anything other than zeros was dropped.
void cut_places(const uint8_t *v, int places, bool round, uint8_t *out, bool *fraction_cut = nullptr)
{
    if (fraction_cut)
        *fraction_cut = false;
    char digits[48];
    int e = 0;
    bool negative = false;
    // The value equals 0.digits times 10^e, so 123.45 arrives as "12345" with e = 3. Everything
    // below works on that form.
    const int n = evn_to_decimal(v, digits, &e, &negative);
    // Zero has no digits and infinity reports a negative count, so neither can be cut; both are
    // copied whole, v[0] being the length byte in front.
    if (n <= 0) {
        std::memcpy(out, v, v[0] + 1u);
        return;
    }
    // Number of leading digits that survive. 123.45 to one place gives 3 + 1 = 4, so digits[4] =
    // '5' decides the rounding and the result is 123.5.
    const long keep = long{e} + places;
    if (keep >= n) {
        std::memcpy(out, v, v[0] + 1u);
        return;
    }
    if (fraction_cut)
        *fraction_cut = true;
    std::string kept = keep > 0 ? std::string(digits, static_cast<size_t>(keep)) : std::string();
    int exponent = e;
    // The cut lies left of the first significant digit, and the first dropped digit is an implied
    // zero: 0.004 to one place has e = -2 and keep = -1. Rounding can therefore only give zero
    // here.
    if (keep < 0) {
        kept.clear();
        exponent = -places;
        if (round) {
            evn_set_zero(out);
            return;
        }
    } else if (round && digits[keep] >= '5') {
        // The carry runs left through the nines. 9.96 to one place keeps "99", which turns into
        // "00", gains a leading 1 and a higher exponent, and ends as 0.100E2 = 10. With keep = 0
        // the loop does not run, so 0.7 becomes 0.1E1 = 1.
        size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9')
            kept[--i] = '0';
        if (i == 0) {
            kept.insert(kept.begin(), '1');
            ++exponent;
        } else {
            ++kept[i - 1];
        }
    }
    // Truncating 0.7 to no places leaves no digits at all, so zero is set directly instead of
    // being parsed from text without digits.
    if (kept.empty() || kept.find_first_not_of('0') == std::string::npos) {
        evn_set_zero(out);
        return;
    }
    const std::string text = std::string(negative ? "-0." : "0.") + kept + "E" + std::to_string(exponent);
    size_t consumed = 0;
    evn_from_text(text.data(), text.size(), out, &consumed);
}

// Enough bits that a result rounded to 45 decimal digits, then to the format's 38, has every
// kept digit right.
constexpr mpfr_prec_t kBits = 200;

// Owns one MPFR variable of kBits precision for the length of a scope. Copying is deleted because
// two objects sharing the same limbs would both clear them.
struct big {
    mpfr_t x;
    big() { mpfr_init2(x, kBits); }
    explicit big(const uint8_t *v) : big() { set(v); }
    ~big() { mpfr_clear(x); }
    big(const big &) = delete;
    big &operator=(const big &) = delete;
    void set(const uint8_t *v)
    {
        char digits[48];
        int e = 0;
        bool negative = false;
        const int n = evn_to_decimal(v, digits, &e, &negative);
        // Infinities are carried over with their sign, so MPFR's own rules for infinite operands
        // decide the result in the callers.
        if (n < 0) {
            mpfr_set_inf(x, negative ? -1 : 1);
            return;
        }
        if (n == 0) {
            mpfr_set_zero(x, 1);
            return;
        }
        const std::string text = std::string(negative ? "-0." : "0.") + std::string(digits, static_cast<size_t>(n)) +
                                 "e" + std::to_string(e);
        mpfr_set_str(x, text.c_str(), 10, MPFR_RNDN);
    }
    bool zero() const { return mpfr_zero_p(x); }
};

// A binary result stored as a number: infinity past the format's range, an error for a
// result that is no number.
int from_big(const big &r, uint8_t *out, size_t *out_length)
{
    // MPFR reports a domain error as NaN, for example a negative base with a fractional exponent
    // or the sine of infinity. This test turns it into an error for the callers that do no check
    // of their own.
    if (mpfr_nan_p(r.x))
        return CORE_VALUE_ERROR;
    if (mpfr_inf_p(r.x) || mpfr_cmp_d(r.x, 1e126) >= 0 || mpfr_cmp_d(r.x, -1e126) <= 0) {
        Value v;
        evn_set_infinity(v.v, mpfr_sgn(r.x) < 0);
        put(v.v, out, out_length);
        return CORE_OK;
    }
    if (mpfr_zero_p(r.x)) {
        Value v;
        evn_set_zero(v.v);
        put(v.v, out, out_length);
        return CORE_OK;
    }
    mpfr_exp_t e = 0;
    // MPFR returns the digits without a point, which is implied before the first one: 2.5 gives
    // "25000..." with e = 1 and becomes "0.25000...E1". A minus sign comes first in the string, so
    // it is skipped and written again before the "0.".
    char *digits = mpfr_get_str(nullptr, &e, 10, 45, r.x, MPFR_RNDN);
    if (!digits)
        return CORE_VALUE_ERROR;
    const bool negative = digits[0] == '-';
    const std::string text = std::string(negative ? "-0." : "0.") + (digits + (negative ? 1 : 0)) + "E" +
                             std::to_string(static_cast<long>(e));
    // MPFR allocated the string; it can be freed here because text already holds a copy.
    mpfr_free_str(digits);
    return from_text(text, out, out_length);
}

} // namespace

extern "C" {

int core_number_abs(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    if (evn_is_negative(x.v))
        evnneg(x.v);
    put(x.v, out, out_length);
    return CORE_OK;
}

int core_number_round_places(const uint8_t *v, size_t length, int32_t places, uint8_t *out, size_t *out_length)
{
    Value x(v, length), r;
    cut_places(x.v, places, true, r.v);
    put(r.v, out, out_length);
    return CORE_OK;
}

int core_number_truncate_places(const uint8_t *v, size_t length, int32_t places, uint8_t *out, size_t *out_length)
{
    Value x(v, length), r;
    cut_places(x.v, places, false, r.v);
    put(r.v, out, out_length);
    return CORE_OK;
}

int core_number_integer_round(const uint8_t *v, size_t length, int up, uint8_t *out, size_t *out_length)
{
    Value x(v, length), r;
    bool cut = false;
    cut_places(x.v, 0, false, r.v, &cut);
    // Truncation moves toward zero, so a step of one is due only when something was cut and the
    // sign points the requested way. Rounding 2.3 up gives 2 + 1 = 3, while -2.3 up stays at -2;
    // rounding -2.3 down gives -3.
    if (cut && (up ? !evn_is_negative(x.v) : evn_is_negative(x.v))) {
        uint8_t one[EVN_VALUE_SIZE];
        evn_from_int64(up ? 1 : -1, one);
        evnadd(r.v, one, r.v);
    }
    put(r.v, out, out_length);
    return CORE_OK;
}

// Returns 1 for a whole number that evnnb4 converts, 2 for a value with a fraction, 3 for infinity
// or a non-negative whole number evnnb4 refuses, and 4 for a negative one it refuses. Infinity is
// tested first because cut_places reports no cut for it.
int core_number_class(const uint8_t *v, size_t length)
{
    Value x(v, length);
    if (evn_is_infinity(x.v))
        return 3;
    Value r;
    bool cut = false;
    cut_places(x.v, 0, false, r.v, &cut);
    if (cut)
        return 2;
    int status = 0;
    evnnb4(x.v, &status);
    return status == 0 ? 1 : evn_is_negative(x.v) ? 4 : 3;
}

int core_number_modulus(const uint8_t *m, size_t m_length, const uint8_t *n, size_t n_length, uint8_t *out,
                        size_t *out_length)
{
    Value a(m, m_length), b(n, n_length);
    // A zero divisor returns the dividend unchanged and keeps the division below from seeing it.
    if (evn_is_zero(b.v)) {
        put(a.v, out, out_length);
        return CORE_OK;
    }
    Value q, t;
    // Computes m - n * trunc(m / n), so the remainder takes the dividend's sign: for -7 and 3 the
    // quotient is cut to -2 and -7 + 6 leaves -1.
    evndiv(a.v, b.v, q.v);
    cut_places(q.v, 0, false, t.v);
    evnmul(t.v, b.v, q.v);
    evnsub(a.v, q.v, t.v);
    // A quotient rounded up in its 38th digit leaves a remainder of the divisor's other sign.
    if (!evn_is_zero(t.v) && evn_is_negative(t.v) != evn_is_negative(a.v)) {
        // Moves the remainder by one divisor back to the dividend's sign. For 5 and -3 a quotient
        // taken as -2 would leave -1; subtracting -3 gives 2.
        if (evn_is_negative(t.v) == evn_is_negative(b.v))
            evnsub(t.v, b.v, t.v);
        else
            evnadd(t.v, b.v, t.v);
    }
    put(t.v, out, out_length);
    return CORE_OK;
}

int core_number_power_integer(const uint8_t *m, size_t m_length, int32_t n, uint8_t *out, size_t *out_length)
{
    Value base(m, m_length);
    // Powers of zero bypass MPFR: a negative exponent gives positive infinity, exponent zero gives
    // 1, and a positive one stores the default Value as it is.
    if (evn_is_zero(base.v)) {
        Value r;
        if (n < 0)
            evn_set_infinity(r.v, false);
        else if (n == 0)
            evn_from_int64(1, r.v);
        put(r.v, out, out_length);
        return CORE_OK;
    }
    // One rounding at the end: a product rounded to 38 digits at every squaring drifts in its
    // last digits.
    big x(base.v), r;
    mpfr_pow_si(r.x, x.x, n, MPFR_RNDN);
    return from_big(r, out, out_length);
}

int core_number_power(const uint8_t *m, size_t m_length, const uint8_t *n, size_t n_length, uint8_t *out,
                      size_t *out_length)
{
    Value a(m, m_length), b(n, n_length);
    if (evn_is_zero(a.v)) {
        Value r;
        if (evn_is_negative(b.v))
            evn_set_infinity(r.v, false);
        else if (evn_is_zero(b.v))
            evn_from_int64(1, r.v);
        put(r.v, out, out_length);
        return CORE_OK;
    }
    big x(a.v), y(b.v), r;
    mpfr_pow(r.x, x.x, y.x, MPFR_RNDN);
    return from_big(r, out, out_length);
}

int core_number_function(int code, const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    big q(x.v), r;
    switch (code) {
    case 0: mpfr_cos(r.x, q.x, MPFR_RNDN); break;
    case 1: mpfr_sin(r.x, q.x, MPFR_RNDN); break;
    case 2: mpfr_tan(r.x, q.x, MPFR_RNDN); break;
    case 3: mpfr_cosh(r.x, q.x, MPFR_RNDN); break;
    case 4: mpfr_sinh(r.x, q.x, MPFR_RNDN); break;
    case 5: mpfr_tanh(r.x, q.x, MPFR_RNDN); break;
    case 6: mpfr_exp(r.x, q.x, MPFR_RNDN); break;
    // Codes outside 0 to 6 are refused before r, which is still unset, can be read.
    default: return CORE_VALUE_ERROR;
    }
    return from_big(r, out, out_length);
}

int core_number_inverse_trig(int code, const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    big q(x.v), r;
    // Arcsine and arccosine exist only on [-1, 1]. This function and core_number_atan2 return 0 or
    // -1, not the CORE codes.
    if (code != 2 && (mpfr_cmp_si(q.x, 1) > 0 || mpfr_cmp_si(q.x, -1) < 0))
        return -1;
    if (code == 0)
        mpfr_asin(r.x, q.x, MPFR_RNDN);
    else if (code == 1)
        mpfr_acos(r.x, q.x, MPFR_RNDN);
    else
        mpfr_atan(r.x, q.x, MPFR_RNDN);
    return from_big(r, out, out_length) == CORE_OK ? 0 : -1;
}

int core_number_atan2(const uint8_t *y, size_t y_length, const uint8_t *x, size_t x_length, uint8_t *out,
                      size_t *out_length)
{
    Value a(y, y_length), b(x, x_length);
    // MPFR defines the angle of the origin as 0, so this case has to be refused by hand.
    if (evn_is_zero(a.v) && evn_is_zero(b.v))
        return -1;
    big p(a.v), q(b.v), r;
    mpfr_atan2(r.x, p.x, q.x, MPFR_RNDN);
    return from_big(r, out, out_length) == CORE_OK ? 0 : -1;
}

int core_number_ln(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    // MPFR's logarithm of zero is minus infinity, which from_big would store as a valid result, so
    // zero is turned away here.
    if (evn_is_zero(x.v) || evn_is_negative(x.v))
        return CORE_VALUE_ERROR;
    big q(x.v), r;
    mpfr_log(r.x, q.x, MPFR_RNDN);
    return from_big(r, out, out_length);
}

int core_number_log(const uint8_t *base, size_t base_length, const uint8_t *v, size_t length, uint8_t *out,
                    size_t *out_length)
{
    Value b(base, base_length), x(v, length);
    big qb(b.v), qx(x.v), lb, lx, r;
    mpfr_log(lb.x, qb.x, MPFR_RNDN);
    mpfr_log(lx.x, qx.x, MPFR_RNDN);
    // A base of 1 has logarithm zero. The result is then an infinity with the sign of ln(v),
    // positive when v is 1 as well.
    if (lb.zero()) {
        Value inf;
        evn_set_infinity(inf.v, mpfr_sgn(lx.x) < 0);
        put(inf.v, out, out_length);
        return CORE_OK;
    }
    // The quotient of two rounded logarithms can miss a whole number by a tiny amount, as with ln
    // 8 / ln 2; from_big's rounding to 45 digits brings it back to 3.
    mpfr_div(r.x, lx.x, lb.x, MPFR_RNDN);
    return from_big(r, out, out_length);
}

} // extern "C"
