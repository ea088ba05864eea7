// Hit tests behind the pick and handle methods of the object classes: handles, points,
// polygons, segments, rectangle frames, ellipses, arcs and rounded rectangles. Everything is
// integer arithmetic on drawing units except the ellipse interior test. Distances and bounds
// are taken in 64 bits so that points near the edge of the coordinate range cannot overflow;
// only the operands handed to the scaled multiply-divide are brought back to 32 bits.
#include <algorithm>
#include <cstdlib>

#include "hasquel.h"

namespace {

// Angles count 64 units to the degree, so a quarter turn is 5760, the step used for the corner
// arcs in vgucno.
constexpr int32_t full_turn = 23040;

// Going through the unsigned type makes an out-of-range value wrap modulo 2^32 instead of
// overflowing a signed type.
int32_t w32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The comparison is strict: a tolerance of 3 accepts differences up to 2, and a tolerance of 0
// accepts nothing, not even equal values. The box in vgucnl and the bands in vgucnr include their
// limits instead.
bool within(int64_t a, int64_t b, int32_t tolerance) { return std::llabs(a - b) < tolerance; }

// Outcode of a point against the tolerance box: 1 left, 2 right, 4 above, 8 below.
struct box {
    int64_t xmin, xmax, ymin, ymax;
    // Points on the border of the box get 0, the same as points inside. At most one x bit and one
    // y bit are set, which the mask tests in vgucnl rely on.
    int code(const vg_point &q) const {
        int c = q.x < xmin ? 1 : q.x > xmax ? 2 : 0;
        if (q.y < ymin)
            c |= 4;
        else if (q.y > ymax)
            c |= 8;
        return c;
    }
};

// Collects statuses and says when the last one must stop the call.
struct merger {
    vg_status status = 0;
    bool fatal(vg_status s) {
        // The status is merged before it is judged, so m.status already holds the fatal one when
        // the caller returns it.
        vgehfk(&status, s);
        return vg_is_fatal(s);
    }
};

// Parametric angle of the ellipse point that lies in the direction of p from the centre.
vg_status parametric_angle(const vg_point *p, const vg_rect *r, vg_point *centre, int32_t *a, int32_t *b,
                           int16_t *theta, int16_t *phi) {
    *a = r->width / 2;
    *b = r->height / 2;
    *centre = {w32(int64_t{r->x} + *a), w32(int64_t{r->y} + *b)};
    merger m;
    int32_t sy = 0, cx = 0;
    // The calls depend on this order, since theta must be known before it is used. Each half axis
    // is paired with the other coordinate because tan(phi) = a sin(theta) / (b cos(theta)). With a
    // = 100, b = 50 and a direction of 45 degrees, phi is about 63.4 degrees, and (a cos(phi), b
    // sin(phi)) is about (44.7, 44.7), back on the diagonal.
    if (m.fatal(vgucga(p, centre, theta)) || m.fatal(vgucts(*a, *theta, &sy)) || m.fatal(vguctc(*b, *theta, &cx)))
        return m.status;
    m.fatal(vgucat(sy, phi, cx));
    return m.status;
}

// Distance from the centre along the ray at theta to a point dx, dy away from it.
vg_status ray_distance(int16_t theta, int32_t dx, int32_t dy, int32_t *out) {
    // A horizontal ray has a sine of zero, so dy cannot give its length; |dx| is the distance
    // itself.
    if (dy == 0) {
        *out = w32(std::llabs(int64_t{dx}));
        return 0;
    }
    return vgucds(out, theta, dy);
}

// Gives the bounding rectangle of the whole ellipse whose quarter rounds one corner. For x = 10,
// width = 100 and a radius of 20, the left one starts at 10 and the right one at 70, both 40 wide.
vg_rect corner(const vg_rect *r, const vg_point *radii, bool right, bool bottom) {
    const int64_t w = 2 * int64_t{radii->x}, h = 2 * int64_t{radii->y};
    return {w32(right ? r->x + (r->width - w) : r->x), w32(bottom ? r->y + (r->height - h) : r->y), w32(w), w32(h)};
}

} // namespace

uint8_t vgucch(const vg_rect *r, const vg_point *p, const vg_tolerance *t) {
    const int64_t right = int64_t{r->x} + r->width, bottom = int64_t{r->y} + r->height;
    const bool L = within(p->x, r->x, t->x), R = within(p->x, right, t->x);
    const bool T = within(p->y, r->y, t->y), B = within(p->y, bottom, t->y);
    const bool MX = within(p->x, int64_t{r->x} + (r->width >> 1), t->x);
    const bool MY = within(p->y, int64_t{r->y} + (r->height >> 1), t->y);
    // Corners are tested before edge midpoints, so on a rectangle small enough for handles to
    // overlap the corner wins. If all of them match, the answer is 2.
    if (L && T)
        return 2;
    if (R && T)
        return 1;
    if (L && B)
        return 4;
    if (R && B)
        return 3;
    if (MX && T)
        return 5;
    if (MX && B)
        return 6;
    if (L && MY)
        return 7;
    if (R && MY)
        return 8;
    return 0;
}

int vgucbh(const vg_rect *r, const vg_point *p, const vg_tolerance *t) { return vgucch(r, p, t) != 0; }

int vgucph(const vg_point *p, const vg_point *q, const vg_tolerance *t) {
    return within(p->x, q->x, t->x) && within(p->y, q->y, t->y);
}

// Even-odd test that counts the edges crossed by a ray from p towards smaller x. An empty polygon
// contains nothing.
int vgucip(const vg_point *p, const vg_point *v, int32_t n) {
    int crossings = 0;
    for (int32_t i = 0; i < n; ++i) {
        const vg_point &e1 = v[i], &e2 = v[(i + 1) % n];
        // Half-open in y: a vertex at the point's height belongs to the edges it is the lower end of.
        if (!((e1.y <= p->y && p->y < e2.y) || (e2.y <= p->y && p->y < e1.y)))
            continue;
        // Both ends lie to the left, so the crossing does too and needs no intersection
        // arithmetic.
        if (e1.x < p->x && e2.x < p->x) {
            ++crossings;
            continue;
        }
        if (e1.x > p->x && e2.x > p->x)
            continue;
        int32_t d = 0;
        // The half-open test has already excluded horizontal edges, so the divisor is not zero.
        // For the edge (0,0)-(10,20) and p = (8,10), d = 10 * 10 / 20 = 5, and 5 < 8 counts as a
        // crossing.
        vgunsc(w32(int64_t{p->y} - e1.y), w32(int64_t{e2.x} - e1.x), w32(int64_t{e2.y} - e1.y), 0, &d);
        const int64_t x = int64_t{e1.x} + d;
        // A point exactly on a sloping or vertical edge counts as inside, whatever the parity so
        // far.
        if (x == p->x)
            return 1;
        if (x < p->x)
            ++crossings;
    }
    return crossings & 1;
}

int vgucnl(const vg_point *p, const vg_point *a, const vg_point *b, const vg_tolerance *t) {
    const box k{int64_t{p->x} - t->x, int64_t{p->x} + t->x, int64_t{p->y} - t->y, int64_t{p->y} + t->y};
    const int ca = k.code(*a), cb = k.code(*b);
    // Both ends lie beyond the same side of the box, so the segment cannot reach it.
    if (ca & cb)
        return 0;
    // One end is in the box, or the ends lie on opposite sides with no bit on the other axis, so
    // the segment runs straight through.
    if (ca == 0 || cb == 0 || (ca | cb) == 3 || (ca | cb) == 12)
        return 1;
    int32_t d = 0;
    // Finds where the segment meets the vertical side that a lies beyond. The ends share no
    // outcode bit, so their x differ and the division is defined. For (0,0)-(10,10), p = (5,5) and
    // a tolerance of 1, xedge is 4 and y is 4, within 4..6: a hit.
    if (ca & 3) {
        const int64_t xedge = (ca & 1) ? k.xmin : k.xmax;
        if (vgunsc(w32(xedge - a->x), w32(int64_t{b->y} - a->y), w32(int64_t{b->x} - a->x), 0, &d) != 0)
            return 0;
        const int64_t y = int64_t{a->y} + d;
        if (y >= k.ymin && y <= k.ymax)
            return 1;
    }
    // When a is only left or right of the box, ymax is used even if b is above. The line then
    // meets ymax on the far side of a, outside the box in x, so the result is still a miss.
    const int64_t yedge = (ca & 4) ? k.ymin : k.ymax;
    if (vgunsc(w32(yedge - a->y), w32(int64_t{b->x} - a->x), w32(int64_t{b->y} - a->y), 0, &d) != 0)
        return 0;
    const int64_t x = int64_t{a->x} + d;
    return x >= k.xmin && x <= k.xmax;
}

// The polyline stays open, so a single point has no segment and gives no hit.
int vgucni(const vg_point *p, const vg_point *v, int32_t n, const vg_tolerance *t) {
    for (int32_t i = 0; i + 1 < n; ++i)
        if (vgucnl(p, &v[i], &v[i + 1], t))
            return 1;
    return 0;
}

int vgucnp(const vg_point *p, const vg_point *v, int32_t n, const vg_tolerance *t) {
    // Keeps v[n - 1] within the array. With n = 1 the closing edge runs from the point to itself,
    // which tests the point alone.
    if (n <= 0)
        return 0;
    return vgucni(p, v, n, t) || vgucnl(p, &v[n - 1], &v[0], t);
}

int vgucnr(const vg_point *p, const vg_rect *r, const vg_tolerance *t) {
    const int64_t right = int64_t{r->x} + r->width, bottom = int64_t{r->y} + r->height;
    // Each side is a band of the tolerance on either side of the line, lengthened by the tolerance
    // of the other axis so that the bands meet around the corners.
    const bool vertical = std::min(std::llabs(int64_t{p->x} - r->x), std::llabs(p->x - right)) <= t->x &&
                          int64_t{r->y} - t->y <= p->y && p->y <= bottom + t->y;
    const bool horizontal = std::min(std::llabs(int64_t{p->y} - r->y), std::llabs(p->y - bottom)) <= t->y &&
                            int64_t{r->x} - t->x <= p->x && p->x <= right + t->x;
    return vertical || horizontal;
}

int vgucie(const vg_point *p, const vg_rect *r) {
    const int32_t a = r->width / 2, b = r->height / 2;
    // A side of 0 or 1 halves to 0 and would divide by zero below; such an ellipse has no interior
    // here.
    if (a == 0 || b == 0)
        return 0;
    // Scaling by the half axes turns the ellipse into a unit circle, whose outline counts as
    // inside.
    const float u = static_cast<float>(int64_t{p->x} - (int64_t{r->x} + a)) / static_cast<float>(a);
    const float v = static_cast<float>(int64_t{p->y} - (int64_t{r->y} + b)) / static_cast<float>(b);
    return u * u + v * v <= 1.0f;
}

int vgucio(const vg_point *p, const vg_rect *r, const vg_point *radii) {
    const int64_t rx = radii->x, ry = radii->y;
    const vg_rect across{w32(r->x + rx), r->y, w32(r->width - 2 * rx), r->height};
    const vg_rect down{r->x, w32(r->y + ry), r->width, w32(r->height - 2 * ry)};
    // Two crossing bands cover everything but the corners. The ellipses may be tested whole,
    // because with radii up to half the sides their other quarters lie inside these bands.
    if (vgucir(p, &across) || vgucir(p, &down))
        return 1;
    const bool corners[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto &c : corners) {
        const vg_rect e = corner(r, radii, c[0], c[1]);
        if (vgucie(p, &e))
            return 1;
    }
    return 0;
}

vg_status vgucne(const vg_point *p, const vg_rect *r, const vg_tolerance *t, uint8_t *out) {
    // A flat rectangle has a zero half axis and no usable angle, so it is tested as a point or as
    // a segment.
    if (r->width == 0 || r->height == 0) {
        if (r->width == 0 && r->height == 0) {
            *out = within(p->x, r->x, t->x) && within(p->y, r->y, t->y);
        } else {
            const vg_point a{r->x, r->y};
            const vg_point b = r->width == 0 ? vg_point{r->x, w32(int64_t{r->y} + r->height)}
                                             : vg_point{w32(int64_t{r->x} + r->width), r->y};
            *out = static_cast<uint8_t>(vgucnl(p, &a, &b, t));
        }
        return 0;
    }
    // Nearness is measured along the ray from the centre through p, as the difference between the
    // distances of p and of the outline point on that ray. This is not the shortest distance to
    // the curve. The limit is the mean of both tolerances, inclusive.
    merger m;
    vg_point c;
    int32_t a = 0, b = 0;
    int16_t theta = 0, phi = 0;
    if (m.fatal(parametric_angle(p, r, &c, &a, &b, &theta, &phi)))
        return m.status;
    int32_t ex = 0, ey = 0, de = 0, dp = 0;
    if (m.fatal(vguctc(a, phi, &ex)) || m.fatal(vgucts(b, phi, &ey)))
        return m.status;
    // ex, ey are already the offsets of the outline point from the centre.
    if (m.fatal(ray_distance(theta, ex, ey, &de)) ||
        m.fatal(ray_distance(theta, w32(int64_t{p->x} - c.x), w32(int64_t{p->y} - c.y), &dp)))
        return m.status;
    *out = (int64_t{t->x} + t->y) / 2 >= std::llabs(int64_t{de} - dp);
    return m.status;
}

vg_status vgucpl(const vg_arc *arc, const vg_point *p, uint8_t *out) {
    // Equal angles mean the full ellipse, so p need not be examined.
    if (arc->start_angle == arc->end_angle) {
        *out = 1;
        return 0;
    }
    vg_point c;
    int32_t a = 0, b = 0;
    int16_t theta = 0, phi = 0;
    const vg_status status = parametric_angle(p, &arc->rect, &c, &a, &b, &theta, &phi);
    if (vg_is_fatal(status))
        return status;
    // The arc runs from its start angle upwards, through 0 when the end is the smaller angle.
    const int32_t s = arc->start_angle;
    // Unrolls the range so that one comparison is enough. A start of 20000 and an end of 2000 give
    // 20000..25040; phi = 1000 becomes 24040 and is in, phi = 5000 becomes 28040 and is out.
    const int32_t e = arc->end_angle < s ? arc->end_angle + full_turn : arc->end_angle;
    const int32_t f = phi < s ? phi + full_turn : phi;
    *out = s <= f && f <= e;
    return status;
}

vg_status vgucna(const vg_point *p, const vg_arc *arc, const vg_tolerance *t, uint8_t *out) {
    merger m;
    uint8_t in_range = 0, near = 0;
    // Both tests must succeed before the output is written; after a fatal status it keeps its old
    // value.
    if (m.fatal(vgucpl(arc, p, &in_range)) || m.fatal(vgucne(p, &arc->rect, t, &near)))
        return m.status;
    *out = in_range && near;
    return m.status;
}

vg_status vgucno(const vg_point *p, const vg_rect *r, const vg_point *radii, const vg_tolerance *t, uint8_t *out) {
    // The straight edges stop one radius short of each corner, where the arcs take over.
    const int64_t x0 = r->x, y0 = r->y, x1 = x0 + r->width, y1 = y0 + r->height, rx = radii->x, ry = radii->y;
    const vg_point edges[4][2] = {
        {{w32(x0 + rx), w32(y0)}, {w32(x1 - rx), w32(y0)}},
        {{w32(x1), w32(y0 + ry)}, {w32(x1), w32(y1 - ry)}},
        {{w32(x1 - rx), w32(y1)}, {w32(x0 + rx), w32(y1)}},
        {{w32(x0), w32(y0 + ry)}, {w32(x0), w32(y1 - ry)}},
    };
    for (const auto &e : edges)
        if (vgucnl(p, &e[0], &e[1], t)) {
            *out = 1;
            return 0;
        }
    // Angles grow from +x towards +y, so 0 to 5760 belongs to the corner with the larger x and y.
    // Each range picks the outward quarter of its ellipse, which keeps the inner part of the
    // outline from being hit.
    const vg_arc corners[4] = {
        {corner(r, radii, false, false), 11520, 17280},
        {corner(r, radii, true, false), 17280, 23040},
        {corner(r, radii, false, true), 5760, 11520},
        {corner(r, radii, true, true), 0, 5760},
    };
    merger m;
    for (const auto &arc : corners) {
        uint8_t near = 0;
        if (m.fatal(vgucna(p, &arc, t, &near)))
            return m.status;
        if (near) {
            *out = 1;
            return 0;
        }
    }
    *out = 0;
    return m.status;
}
