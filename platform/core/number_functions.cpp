// The NUMBER functions of the core-library stand-in beyond plain arithmetic: rounding to
// decimal places, floor and ceiling, modulus, integer and general powers, logarithms and the
// transcendental functions. Rounding is done on the decimal digits and is exact; the
// transcendental functions are computed in quadruple precision (about 33 significant digits)
// and stored rounded to the number format's 38.
#include "core.h"

#include "number_value.h"
#include "numdate.h"

#include <quadmath.h>

#include <cstring>
#include <string>

using namespace numdate;

namespace {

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
    const int n = evn_to_decimal(v, digits, &e, &negative);
    if (n <= 0) {
        std::memcpy(out, v, v[0] + 1u);
        return;
    }
    const long keep = long{e} + places;
    if (keep >= n) {
        std::memcpy(out, v, v[0] + 1u);
        return;
    }
    if (fraction_cut)
        *fraction_cut = true;
    std::string kept = keep > 0 ? std::string(digits, static_cast<size_t>(keep)) : std::string();
    int exponent = e;
    if (keep < 0) {
        kept.clear();
        exponent = -places;
        if (round) {
            evn_set_zero(out);
            return;
        }
    } else if (round && digits[keep] >= '5') {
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
    if (kept.empty() || kept.find_first_not_of('0') == std::string::npos) {
        evn_set_zero(out);
        return;
    }
    const std::string text = std::string(negative ? "-0." : "0.") + kept + "E" + std::to_string(exponent);
    size_t consumed = 0;
    evn_from_text(text.data(), text.size(), out, &consumed);
}

__float128 to_quad(const uint8_t *v)
{
    char digits[48];
    int e = 0;
    bool negative = false;
    const int n = evn_to_decimal(v, digits, &e, &negative);
    if (n < 0)
        return negative ? -HUGE_VALQ : HUGE_VALQ;
    if (n == 0)
        return 0;
    const std::string text = std::string(negative ? "-0." : "0.") + std::string(digits, static_cast<size_t>(n)) + "E" +
                             std::to_string(e);
    return strtoflt128(text.c_str(), nullptr);
}

// A quadruple result stored as a number: infinity past the format's range, an error for a
// result that is no number.
int from_quad(__float128 x, uint8_t *out, size_t *out_length)
{
    if (isnanq(x))
        return CORE_VALUE_ERROR;
    if (isinfq(x) || fabsq(x) >= static_cast<__float128>(1e126)) {
        Value r;
        evn_set_infinity(r.v, x < 0);
        put(r.v, out, out_length);
        return CORE_OK;
    }
    char text[80];
    quadmath_snprintf(text, sizeof text, "%.33Qe", x);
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
    if (cut && (up ? !evn_is_negative(x.v) : evn_is_negative(x.v))) {
        uint8_t one[EVN_VALUE_SIZE];
        evn_from_int64(up ? 1 : -1, one);
        evnadd(r.v, one, r.v);
    }
    put(r.v, out, out_length);
    return CORE_OK;
}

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
    if (evn_is_zero(b.v)) {
        put(a.v, out, out_length);
        return CORE_OK;
    }
    Value q, t;
    evndiv(a.v, b.v, q.v);
    cut_places(q.v, 0, false, t.v);
    evnmul(t.v, b.v, q.v);
    evnsub(a.v, q.v, t.v);
    // A quotient rounded up in its 38th digit leaves a remainder of the divisor's other sign.
    if (!evn_is_zero(t.v) && evn_is_negative(t.v) != evn_is_negative(a.v)) {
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
    Value base(m, m_length), r;
    evn_from_int64(1, r.v);
    int64_t k = n < 0 ? -int64_t{n} : n;
    Value b = base;
    while (k > 0) {
        if (k & 1)
            evnmul(r.v, b.v, r.v);
        k >>= 1;
        if (k)
            evnmul(b.v, b.v, b.v);
        // A square past the range leaves the result past it too, whatever bits remain.
        if (evn_is_infinity(b.v) && !evn_is_zero(r.v)) {
            evn_set_infinity(r.v, evn_is_negative(r.v));
            break;
        }
        if (evn_is_infinity(r.v))
            break;
    }
    if (n < 0) {
        Value one;
        evn_from_int64(1, one.v);
        if (evn_is_zero(r.v)) {
            evn_set_infinity(r.v, false);
        } else {
            Value q;
            evndiv(one.v, r.v, q.v);
            r = q;
        }
    }
    put(r.v, out, out_length);
    return CORE_OK;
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
    return from_quad(powq(to_quad(a.v), to_quad(b.v)), out, out_length);
}

int core_number_function(int code, const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    const __float128 q = to_quad(x.v);
    __float128 r;
    switch (code) {
    case 0: r = cosq(q); break;
    case 1: r = sinq(q); break;
    case 2: r = tanq(q); break;
    case 3: r = coshq(q); break;
    case 4: r = sinhq(q); break;
    case 5: r = tanhq(q); break;
    case 6: r = expq(q); break;
    default: return CORE_VALUE_ERROR;
    }
    return from_quad(r, out, out_length);
}

int core_number_inverse_trig(int code, const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    const __float128 q = to_quad(x.v);
    if (code != 2 && (q > 1 || q < -1))
        return -1;
    const __float128 r = code == 0 ? asinq(q) : code == 1 ? acosq(q) : atanq(q);
    return from_quad(r, out, out_length) == CORE_OK ? 0 : -1;
}

int core_number_atan2(const uint8_t *y, size_t y_length, const uint8_t *x, size_t x_length, uint8_t *out,
                      size_t *out_length)
{
    Value a(y, y_length), b(x, x_length);
    if (evn_is_zero(a.v) && evn_is_zero(b.v))
        return -1;
    return from_quad(atan2q(to_quad(a.v), to_quad(b.v)), out, out_length) == CORE_OK ? 0 : -1;
}

int core_number_ln(const uint8_t *v, size_t length, uint8_t *out, size_t *out_length)
{
    Value x(v, length);
    if (evn_is_zero(x.v) || evn_is_negative(x.v))
        return CORE_VALUE_ERROR;
    return from_quad(logq(to_quad(x.v)), out, out_length);
}

int core_number_log(const uint8_t *base, size_t base_length, const uint8_t *v, size_t length, uint8_t *out,
                    size_t *out_length)
{
    Value b(base, base_length), x(v, length);
    const __float128 lb = logq(to_quad(b.v)), lx = logq(to_quad(x.v));
    if (lb == 0) {
        Value r;
        evn_set_infinity(r.v, lx < 0);
        put(r.v, out, out_length);
        return CORE_OK;
    }
    return from_quad(lx / lb, out, out_length);
}

} // extern "C"
