// Table trigonometry on angles in 1/64 degree: sines and cosines from one quarter-wave table
// of 721 entries at 1/8 degree (1.0 = 32768, capped at 32767), products and quotients through
// vgunsc, the inverse functions by binary search of the same table, rotations of points and
// rectangle corners, the point of an ellipse and the mirroring of an angle.
//
// The table is made once from its rule (pi taken as 3.14159, truncation toward zero); stored
// drawings and the report programs' layouts depend on these exact values, not on libm's.
#include <cmath>
#include <cstdlib>

#include "hasquel.h"

namespace {

// Angles count 1/64 degree and the table steps by 1/8 degree, so one step is 8 units: 720 steps
// are 90 degrees or 5760 units, and a full turn is 23040 units.
constexpr int table_last = 720;
constexpr int half_turn_steps = 1440, full_turn_steps = 2880;

struct sine_table {
    int16_t t[table_last + 1];
    sine_table() {
        for (int i = 0; i <= table_last; ++i) {
            // The shortened pi shows in the values: entry 240, at 30 degrees, comes to about
            // 16383.99 and is cut to 16383.
            const double v = std::trunc(32768.0 * std::sin(i * 3.14159 / 1440.0));
            // The top half degree is full scale: the rule gives 32766 at 89.5 degrees, where
            // the tables that drawings were made with hold 32767.
            t[i] = static_cast<int16_t>(v > 32767.0 || i >= 716 ? 32767.0 : v);
        }
    }
};

const int16_t *table() {
    static const sine_table instance;
    return instance.t;
}

// The sign is dropped here. Anything below a whole step is cut, so 63 gives step 7; exactly 2880
// is kept, and sine and cosine give it the same value as step 0.
int step_of(int16_t angle) {
    int k = std::abs(static_cast<int>(angle)) / 8;
    if (k > full_turn_steps)
        k %= full_turn_steps;
    return k;
}

// The quarter wave is mirrored into the other quadrants: 9600 units, 150 degrees, is step 1200 and
// reads T[240]. Sine is odd, so a negative angle flips the result.
int32_t sine(int16_t angle) {
    const int16_t *T = table();
    const int k = step_of(angle);
    int32_t s;
    if (k <= 720)
        s = T[k];
    else if (k <= half_turn_steps)
        s = T[half_turn_steps - k];
    else if (k <= 2160)
        s = -T[k - half_turn_steps];
    else
        s = -T[full_turn_steps - k];
    return angle < 0 ? -s : s;
}

// Cosine is even, so the sign lost in step_of does not matter; 3840 units, 60 degrees, is step 480
// and reads T[240].
int32_t cosine(int16_t angle) {
    const int16_t *T = table();
    const int k = step_of(angle);
    if (k <= 720)
        return T[720 - k];
    if (k <= half_turn_steps)
        return -T[k - 720];
    if (k <= 2160)
        return -T[2160 - k];
    return T[k - 2160];
}

int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// round(x * y / 32768) for two table values.
int32_t table_product(int32_t x, int32_t y) {
    int32_t r = 0;
    vgunsc(x, y, 32768, 0, &r);
    return r;
}

} // namespace

const int16_t *vgu_sine_table(void) { return table(); }

// Full scale is 32767, not 32768, so long lengths shrink a little even at 90 degrees: 1000 stays
// 1000, but 100000 becomes 99997.
vg_status vgucts(int32_t a, int16_t angle, int32_t *out) { return vgunsc(a, sine(angle), 32768, 0, out); }
vg_status vguctc(int32_t a, int16_t angle, int32_t *out) { return vgunsc(a, cosine(angle), 32768, 0, out); }
// A zero sine gives VG_DIVIDE_BY_ZERO unless a is 0, which vgunsc answers with 0 first.
vg_status vgucds(int32_t *out, int16_t angle, int32_t a) { return vgunsc(a, 32768, sine(angle), 0, out); }
vg_status vgucdc(int32_t *out, int16_t angle, int32_t a) { return vgunsc(a, 32768, cosine(angle), 0, out); }

vg_status vgucas(int32_t a, int16_t *out, int32_t b) {
    int32_t r = 0;
    const vg_status status = vgunsc(a, 1, b, 0, &r);
    if (vg_is_fatal(status))
        return status;
    const int16_t *T = table();
    const int32_t v = r < 0 ? -r : r;
    // The loop runs only while lo and hi are at least two apart, so mid has a neighbour on both
    // sides. It ends between two adjacent entries and takes the nearer, the lower on a tie: 16384
    // lands on entry 240, or 1920 units.
    int lo = 0, hi = table_last, step = 0;
    bool found = false;
    while (hi - lo > 1 && !found) {
        const int mid = (lo + hi) / 2;
        found = true;
        if (T[mid] >= v) {
            if (T[mid - 1] > v) {
                hi = mid;
                found = false;
            } else
                step = v - T[mid - 1] > T[mid] - v ? mid : mid - 1;
        } else if (T[mid + 1] >= v) {
            step = T[mid + 1] - v < v - T[mid] ? mid + 1 : mid;
        } else {
            lo = mid;
            found = false;
        }
    }
    if (found)
        *out = static_cast<int16_t>(r < 0 ? -8 * step : 8 * step);
    return status;
}

// The search runs on the squared sine, dy * dy / (dx * dx + dy * dy), which needs no square root;
// the signs of dx and dy choose the quadrant afterwards.
vg_status vgucat(int32_t dy, int16_t *out, int32_t dx) {
    if (dy == 0) {
        *out = dx >= 0 ? 0 : 11520;
        return 0;
    }
    if (dx == 0) {
        *out = dy > 0 ? 5760 : 17280;
        return 0;
    }
    const double y2 = static_cast<double>(dy) * dy, x2 = static_cast<double>(dx) * dx;
    const int32_t q = static_cast<int32_t>(32768.0 * y2 / (y2 + x2));
    const int16_t *T = table();
    int lo = 0, hi = table_last, step = 0;
    bool found = false;
    while (hi > lo && !found) {
        const int mid = (lo + hi) / 2;
        // Products of neighbouring entries mark the points between their squares. For dx = dy = 1,
        // q is 16384 and entry 360 squares to 16383, so step 360 is taken: 2880 units, 45 degrees.
        const int32_t s = table_product(T[mid], T[mid]);
        found = true;
        if (s >= q) {
            // mid is never 0 here: the search only comes down to 1 through a product of the
            // first two entries that exceeds q, and T[0] is 0.
            const int32_t p = table_product(T[mid - 1], T[mid]);
            if (p > q) {
                hi = mid;
                found = false;
            } else {
                step = q - p > s - q ? mid : mid - 1;
            }
        } else {
            // When hi is lo + 1, mid equals lo and moving lo would never end the loop, so the last
            // branch takes mid + 1. A q of 32767, above the largest product 32766, ends there at
            // step 720.
            const int32_t r = table_product(T[mid + 1], T[mid]);
            if (r >= q)
                step = r - q > q - s ? mid : mid + 1;
            else if (mid != lo) {
                lo = mid;
                found = false;
            } else
                step = mid + 1;
        }
    }
    // theta is the angle to the x axis within a quadrant: 2880 with dx < 0 and dy > 0 becomes
    // 8640, or 135 degrees.
    const int32_t theta = 8 * step;
    int32_t angle;
    if (dx > 0 && dy > 0)
        angle = theta;
    else if (dx < 0 && dy > 0)
        angle = 11520 - theta;
    else if (dx < 0)
        angle = 11520 + theta;
    else
        angle = 23040 - theta;
    *out = static_cast<int16_t>(angle);
    return 0;
}

vg_status vgucga(const vg_point *p, const vg_point *q, int16_t *out) {
    return vgucat(wrap_sub(p->y, q->y), out, wrap_sub(p->x, q->x));
}

// The turn is clockwise where y grows downward: 5760 units about (0, 0) take (10, 0) to (0, 10).
// dy is flipped to point up, and beta is the opposite angle.
vg_status vgucrp(const vg_point *c, int32_t angle, const vg_point *p, vg_point *out) {
    if (static_cast<int16_t>(angle) == 0) {
        *out = *p;
        return 0;
    }
    const int16_t beta = static_cast<int16_t>((23040 - static_cast<int16_t>(angle)) % 23040);
    // The centre and both differences are taken before out is written, so out may be the same
    // point as p or c.
    const vg_point centre = *c;
    const int32_t dx = wrap_sub(p->x, centre.x), dy = wrap_sub(centre.y, p->y);
    vg_status status = 0;
    int32_t a = 0, b = 0;
    auto step = [&status](vg_status s) {
        vgehfk(&status, s);
        return vg_is_fatal(s);
    };
    if (step(vguctc(dx, beta, &a)) || step(vgucts(dy, beta, &b)))
        return status;
    out->x = wrap_sub(wrap_add(centre.x, a), b);
    if (step(vguctc(dy, beta, &a)) || step(vgucts(dx, beta, &b)))
        return status;
    out->y = wrap_sub(wrap_sub(centre.y, a), b);
    return status;
}

vg_status vgucrr(const vg_point *c, int32_t angle, const vg_rect *r, vg_point out[4]) {
    const int32_t right = wrap_add(r->x, r->width), bottom = wrap_add(r->y, r->height);
    // The corners go round the outline, down the left side first, so out can be drawn as a polygon
    // in this order.
    const vg_point corners[4] = {{r->x, r->y}, {r->x, bottom}, {right, bottom}, {right, r->y}};
    vg_status status = 0;
    for (int i = 0; i < 4; ++i) {
        const vg_status s = vgucrp(c, angle, &corners[i], &out[i]);
        vgehfk(&status, s);
        if (vg_is_fatal(s))
            return status;
    }
    return status;
}

// The angle is the ellipse's parameter, not the direction of the point: radii 200 and 100 at 2880
// units give (141, 71), which lies at about 27 degrees.
vg_status vgu_ellipse_point(int32_t x_radius, int32_t y_radius, int16_t angle, int32_t *x, int32_t *y) {
    vg_status status = vguctc(x_radius, angle, x);
    if (vg_is_fatal(status))
        return status;
    vgehfk(&status, vgucts(y_radius, angle, y));
    return status;
}

// Mirrors about the vertical axis: 2880 becomes 8640, and 17280 stays. Angles outside 0 to 23040
// are left alone.
void vgu_mirror_angle(int16_t *angle) {
    const int32_t a = *angle;
    if (a >= 0 && a <= 11520)
        *angle = static_cast<int16_t>(11520 - a);
    else if (a > 11520 && a <= 23040)
        *angle = static_cast<int16_t>(34560 - a);
}
