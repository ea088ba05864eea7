// The scaled multiply-divide and the conversions between drawing units and view coordinates.
//
//   vgunsc  a * b * 2^n / c, rounded half away from zero; the base of every conversion
//   vgunmu  the same ratio as a fraction with both parts below 2^31
//   vgucpt, vgucpf, vgucrt, vgucrf  points and rectangles to view coordinates and back
//   vguccp  clamp of a converted rectangle to 16 bits; vgu_in_view_range; vgucsp; vgucsn
//
// Rectangles are converted corner by corner so that a width is never scaled on its own:
// two neighbouring rectangles keep sharing their edge after conversion.
#include "hasquel.h"

namespace {

constexpr uint64_t two_31 = 0x80000000u;

// Sums and differences of coordinates wrap like the 32-bit words they are.
int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }
int16_t exponent_of(const vg_view_transform *t) { return static_cast<int16_t>(t->scale_exponent); }
int16_t inverse_exponent_of(const vg_view_transform *t) {
    return static_cast<int16_t>(-static_cast<int32_t>(exponent_of(t)));
}

} // namespace

vg_status vgunsc(int32_t a, int32_t b, int32_t c, int16_t n, int32_t *out) {
    if (a == 0 || b == 0) {
        *out = 0;
        return 0;
    }
    if (c == 0)
        return VG_DIVIDE_BY_ZERO;
    const bool negative = ((a < 0) ^ (b < 0) ^ (c < 0)) != 0;
    uint64_t A = magnitude(a), B = magnitude(b), C = magnitude(c);
    int shift = n;
    while (shift > 0 && 2 * A < two_31) {
        A *= 2;
        --shift;
    }
    while (shift > 0 && 2 * B < two_31) {
        B *= 2;
        --shift;
    }
    const uint64_t product = A * B; // at most 2^62
    // One division gives both the quotient and its remainder; the rounding is the remainder's
    // half against the divisor's, (product + C / 2) / C without a second division.
    const uint64_t whole = product / C, rest = product % C;
    if (whole >= two_31)
        return VG_TOO_LARGE;
    uint64_t q = whole + (rest + C / 2 >= C ? 1 : 0);
    *out = static_cast<int32_t>(static_cast<uint32_t>(q));
    if (q == 0)
        return 0;
    if (shift < 0) {
        // A shift of 32 or more leaves nothing of a 32-bit quotient.
        q = -shift >= 32 ? 0 : q >> -shift;
    } else {
        for (; shift > 0; --shift) {
            if (q >= two_31 / 2)
                return VG_TOO_LARGE;
            q *= 2;
            *out = static_cast<int32_t>(q);
        }
    }
    *out = static_cast<int32_t>(static_cast<uint32_t>(q));
    if (q >= two_31)
        return VG_TOO_LARGE;
    *out = negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
    return 0;
}

vg_status vgunmu(int32_t a, int32_t b, int32_t c, int32_t d, int16_t n, int32_t *num, int32_t *den) {
    if (c == 0 || d == 0)
        return VG_DIVIDE_BY_ZERO;
    if (a == 0 || b == 0) {
        *num = 0;
        *den = 1;
        return 0;
    }
    const bool negative = ((a < 0) ^ (b < 0) ^ (c < 0) ^ (d < 0)) != 0;
    uint64_t N = uint64_t{magnitude(a)} * magnitude(b);
    uint64_t D = uint64_t{magnitude(c)} * magnitude(d);
    int shift = n;
    constexpr uint64_t bit_30 = uint64_t{1} << 30;
    if (shift > 0 && N <= 0xFFFFFFFFu) {
        for (; shift != 0 && (N & bit_30) == 0; --shift)
            N *= 2;
    } else if (shift < 0 && D <= 0xFFFFFFFFu) {
        for (; shift != 0 && (D & bit_30) == 0; ++shift)
            D *= 2;
    }
    while (N >= two_31 || shift > 0) {
        if (shift > 0)
            --shift;
        else
            N >>= 1;
        D >>= 1;
    }
    while (D >= two_31 || shift < 0) {
        if (shift < 0)
            ++shift;
        else
            D >>= 1;
        N >>= 1;
    }
    if (D == 0)
        return VG_TOO_LARGE;
    *num = negative ? -static_cast<int32_t>(N) : static_cast<int32_t>(N);
    *den = static_cast<int32_t>(D);
    return 0;
}

vg_status vgucpt(const vg_view_transform *t, const vg_point *points, vg_point *out, int32_t count) {
    vg_status status = 0;
    int32_t x = 0, y = 0; // a failed conversion leaves the previous point's value
    for (int32_t i = 0; i < count; ++i) {
        vgehfk(&status, vgunsc(points[i].x, t->x_numerator, t->x_denominator, exponent_of(t), &x));
        out[i].x = wrap_add(x, t->x_origin);
        vgehfk(&status, vgunsc(points[i].y, t->y_numerator, t->y_denominator, exponent_of(t), &y));
        out[i].y = wrap_add(y, t->y_origin);
    }
    return status;
}

vg_status vgucpf(const vg_view_transform *t, vg_point *out, const vg_view_point *points, int32_t count) {
    vg_status status = 0;
    int32_t x = 0, y = 0;
    for (int32_t i = 0; i < count; ++i) {
        vgehfk(&status, vgunsc(wrap_sub(points[i].x, t->x_origin), t->x_denominator, t->x_numerator,
                               inverse_exponent_of(t), &x));
        out[i].x = x;
        vgehfk(&status, vgunsc(wrap_sub(points[i].y, t->y_origin), t->y_denominator, t->y_numerator,
                               inverse_exponent_of(t), &y));
        out[i].y = y;
    }
    return status;
}

vg_status vgucrt(const vg_view_transform *t, const vg_rect *r, vg_rect *out) {
    vg_status status = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int16_t n = exponent_of(t);
    vgehfk(&status, vgunsc(r->x, t->x_numerator, t->x_denominator, n, &x0));
    vgehfk(&status, vgunsc(r->y, t->y_numerator, t->y_denominator, n, &y0));
    vgehfk(&status, vgunsc(wrap_add(r->x, r->width), t->x_numerator, t->x_denominator, n, &x1));
    vgehfk(&status, vgunsc(wrap_add(r->y, r->height), t->y_numerator, t->y_denominator, n, &y1));
    *out = {wrap_add(x0, t->x_origin), wrap_add(y0, t->y_origin), wrap_sub(x1, x0), wrap_sub(y1, y0)};
    return status;
}

vg_status vgucrf(const vg_view_transform *t, vg_rect *out, const vg_view_rect *r) {
    vg_status status = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int16_t n = inverse_exponent_of(t);
    vgehfk(&status, vgunsc(wrap_sub(r->x, t->x_origin), t->x_denominator, t->x_numerator, n, &x0));
    vgehfk(&status, vgunsc(wrap_sub(r->y, t->y_origin), t->y_denominator, t->y_numerator, n, &y0));
    vgehfk(&status, vgunsc(wrap_sub(r->x + r->width, t->x_origin), t->x_denominator, t->x_numerator, n, &x1));
    vgehfk(&status, vgunsc(wrap_sub(r->y + r->height, t->y_origin), t->y_denominator, t->y_numerator, n, &y1));
    *out = {x0, y0, wrap_sub(x1, x0), wrap_sub(y1, y0)};
    return status;
}

vg_status vguccp(const vg_rect *r, vg_view_rect *out) {
    auto clamp = [](int64_t v) -> int16_t {
        if (v >= 16382)
            return 16382;
        if (v <= -16383)
            return -16383;
        return static_cast<int16_t>(v);
    };
    const int16_t x = clamp(r->x), y = clamp(r->y);
    const int16_t right = clamp(int64_t{r->x} + r->width), bottom = clamp(int64_t{r->y} + r->height);
    *out = {x, y, static_cast<int16_t>(right - x), static_cast<int16_t>(bottom - y)};
    return 0;
}

int vgu_in_view_range(const vg_view_transform *t, const vg_rect *r) {
    vg_rect v;
    if (vg_is_fatal(vgucrt(t, r, &v)))
        return 0;
    auto inside = [](int64_t c) { return c >= -16384 && c <= 16383; };
    return inside(v.x) && inside(int64_t{v.x} + v.width) && inside(v.y) && inside(int64_t{v.y} + v.height);
}

vg_status vgucsp(int32_t a, int32_t b, int32_t c, int32_t d, vg_point *p) {
    vg_status status = vgunsc(p->x, c, a, 0, &p->x);
    if (vg_is_fatal(status))
        return status;
    vgehfk(&status, vgunsc(p->y, d, b, 0, &p->y));
    return status;
}

namespace {

// Snaps one coordinate to its grid: the rounded number of steps, times the step.
vg_status snap(int32_t *v, int32_t step_numerator, int32_t step_denominator) {
    int32_t steps = 0;
    vg_status status = vgunsc(*v, step_denominator, step_numerator, 0, &steps);
    if (status == 0)
        status = vgunsc(steps, step_numerator, step_denominator, 0, v);
    return status;
}

} // namespace

vg_status vgucsn(vg_snap_request *s) {
    vg_status status = 0;
    if (!s->drawing_valid) {
        status = vgucpf(s->transform, &s->drawing, &s->view, 1);
        if (vg_is_fatal(status))
            return status;
        s->drawing_valid = 1;
    }
    vg_point &p = s->drawing;
    if (p.x < 0)
        p.x = 0;
    if (p.y < 0)
        p.y = 0;
    if (p.x > s->area_width)
        p.x = s->area_width;
    if (p.y > s->area_height)
        p.y = s->area_height;
    vg_point view;
    const vg_status converted = vgucpt(s->transform, &p, &view, 1);
    if (vg_is_fatal(converted))
        return converted;
    vgehfk(&status, converted);
    s->view = {static_cast<int16_t>(view.x), static_cast<int16_t>(view.y)};
    vgehfk(&status, snap(&p.x, s->x_step_numerator, s->x_step_denominator));
    vgehfk(&status, snap(&p.y, s->y_step_numerator, s->y_step_denominator));
    return status;
}
