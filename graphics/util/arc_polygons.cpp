// Arcs, ellipses and rounded rectangles turned into geometry on demand: the end points and the
// bounding rectangle of an arc, and the polygons that stand for a curve when it does not fit in
// the toolkit's 16-bit view space and has to be clipped as a polygon.
//
//   vgucep, vgucab       end points and bounds of an arc
//   vgup2a, vgup2o       polygons of arcs and ellipses, and of rounded rectangles
//   vgu_step_angle       the polygon density for a radius
//
// Curve points come from the table sine (vguctc, vgucts) so that they round like everything
// else; only the step between them is floating point.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "context_helpers.h"
#include "hasquel.h"

namespace {

constexpr int32_t full_turn = 23040;

using namespace hasquel_internal;

int quadrant(int32_t angle) {
    if (angle >= 0 && angle < 5760)
        return 0;
    if (angle >= 5760 && angle < 11520)
        return 1;
    if (angle >= 11520 && angle < 17280)
        return 2;
    return 3;
}

// Whether an angle lies after the start (exclusive) and not after the end (inclusive), going
// from the start in the sense of increasing angle.
bool on_arc(int32_t angle, int32_t start, int32_t end) {
    if (start <= end)
        return angle > start && angle <= end;
    return angle > start || angle <= end;
}

// The n points of one quadrant are mirrored three times into the following slots, each copy
// taking the points of the previous quadrant in reverse order. A rounded rectangle (total 4n)
// copies whole corners; an ellipse skips the point on the axis the quadrants share, and its last
// quadrant stops short of the first point.
int32_t complete_quadrants(vg_point *points, int32_t total, int32_t n, int first, int32_t dx, int32_t dy) {
    const bool whole = total == 4 * n;
    const int opposite = (first + 1) % 4 + 1;
    int current = first;
    int32_t p = n;
    for (int copy = 0; copy < 3 && p < total; ++copy) {
        const int32_t count = whole ? n : current == opposite ? n - 2 : n - 1;
        const int32_t from = whole ? p - 1 : p - 2;
        const bool mirror_x = current == 1 || current == 3;
        for (int32_t i = 0; i < count && p < total && from - i >= 0; ++i, ++p) {
            const vg_point &src = points[from - i];
            points[p] = mirror_x ? vg_point{dx - src.x, src.y} : vg_point{src.x, -src.y - dy};
        }
        current = mirror_x ? current + 1 : current == 4 ? 1 : current + 1;
    }
    return p;
}

} // namespace

vg_status vgucep(const vg_arc *arc, vg_point *start, vg_point *end) {
    const int32_t a = arc->rect.width / 2, b = arc->rect.height / 2;
    const vg_point c{arc->rect.x + a, arc->rect.y + b};
    vg_status status = 0;
    const int16_t angles[2] = {arc->start_angle, arc->end_angle};
    vg_point *out[2] = {start, end};
    for (int i = 0; i < 2; ++i) {
        const int16_t beta = static_cast<int16_t>(((full_turn - angles[i]) % full_turn + full_turn) % full_turn);
        int32_t x = 0, y = 0;
        vgehfk(&status, vguctc(a, beta, &x));
        if (vg_is_fatal(status))
            return status;
        vgehfk(&status, vgucts(b, beta, &y));
        if (vg_is_fatal(status))
            return status;
        *out[i] = {c.x + x, c.y - y};
    }
    return status;
}

vg_status vgucab(const vg_arc *arc, int32_t pie, vg_rect *out) {
    const vg_rect &r = arc->rect;
    if (arc->start_angle == arc->end_angle) {
        *out = r;
        return 0;
    }
    vg_point s, e;
    const vg_status status = vgucep(arc, &s, &e);
    if (vg_is_fatal(status))
        return status;
    const int32_t start = arc->start_angle, end = arc->end_angle;
    const int qs = quadrant(start);
    if (qs == quadrant(end)) {
        const bool short_arc = qs <= 1 ? e.x < s.x : s.x < e.x;
        if (!short_arc) {
            *out = r;
            return status;
        }
    }
    const vg_point c{r.x + r.width / 2, r.y + r.height / 2};
    const struct {
        int32_t angle;
        vg_point p;
    } extremes[4] = {{0, {r.x + r.width, c.y}}, {5760, {c.x, r.y + r.height}}, {11520, {r.x, c.y}}, {17280, {c.x, r.y}}};
    vg_point points[7] = {s, e};
    int n = 2;
    for (const auto &x : extremes)
        if (on_arc(x.angle, start, end))
            points[n++] = x.p;
    if ((pie & 0xFF) != 1)
        points[n++] = c;
    vgucpb(points, n, 1, 0, out);
    return status;
}

double vgu_step_angle(const graphics_context *ctx, int32_t radius) {
    if (radius == 0)
        return 0;
    const double r = std::fabs(static_cast<double>(radius));
    const double l = 5.0 * ((int64_t{ctx->units_per_inch_y} + ctx->units_per_inch_x) / 2);
    if (r < l)
        return 162.1 / std::sqrt(r);
    return 162.1 / (std::pow(l, 0.25) * std::pow(r, 0.25));
}

vg_status vgup2a(graphics_context *ctx, const vg_arc *arc, vg_point **points, int32_t *count, int close) {
    *points = nullptr;
    *count = 0;
    if (!arc)
        return VG_MISSING_RECTANGLE;
    const vg_rect &r = arc->rect;
    const float s_deg = static_cast<float>(arc->start_angle) / 64.0f;
    const float e_deg = static_cast<float>(arc->end_angle) / 64.0f;
    // A box whose far side lies past the 32-bit drawing space (a damaged metafile's ellipse)
    // has points that cannot be written down: there is nothing to draw.
    auto inside = [](int64_t v) { return v > INT32_MIN + 1 && v < INT32_MAX - 1; };
    if (!inside(int64_t{r.x} + r.width) || !inside(int64_t{r.y} + r.height))
        return VG_NOTHING_TO_DRAW;
    const int32_t a = static_cast<int32_t>(r.width / 2.0), b = static_cast<int32_t>(r.height / 2.0);
    vg_status status = 0;
    if (a == 0 && b == 0) {
        status = allocate(ctx, points, 1);
        if (*points) {
            (*points)[0] = {r.x, r.y};
            *count = 1;
        }
        return status;
    }
    const vg_point c{r.x + a, r.y + b};
    const bool is_arc = arc->start_angle != arc->end_angle;
    float sweep = 90.0f;
    if (is_arc)
        sweep = e_deg - s_deg + (arc->start_angle > arc->end_angle ? 360.0f : 0.0f);
    const double step = vgu_step_angle(ctx, r.width < r.height ? b : a);
    // A step no curve could have (a degenerate context) is refused rather than turned into an
    // unbounded point count.
    if (!(step > 0) || !std::isfinite(step))
        return VG_NOTHING_TO_DRAW;
    int32_t slots, generated;
    if (is_arc) {
        slots = static_cast<int32_t>(sweep / step + (close ? 3 : 2));
        generated = close ? slots - 1 : slots;
    } else {
        slots = static_cast<int32_t>(360.0 / step);
        generated = static_cast<int32_t>(90.0 / step + 1);
    }
    vgehfk(&status, allocate(ctx, points, static_cast<size_t>(slots) + 1));
    if (!*points)
        return status;
    float alpha = is_arc ? 360.0f - e_deg : 0.0f;
    for (int32_t i = 0; i < generated; ++i) {
        int32_t x = 0, y = 0;
        vgehfk(&status, vgu_ellipse_point(a, b, static_cast<int16_t>(alpha * 64.0f), &x, &y));
        if (vg_is_fatal(status)) {
            release(ctx, *points);
            *points = nullptr;
            return status;
        }
        (*points)[i] = {x, y};
        alpha += static_cast<float>(step);
        if (alpha >= 360.0f)
            alpha -= 360.0f;
    }
    int32_t written = generated;
    const int16_t last_angle =
        is_arc ? static_cast<int16_t>(static_cast<int32_t>(360.0f - s_deg) * 64) : static_cast<int16_t>(5760);
    int32_t x = 0, y = 0;
    vgehfk(&status, vgu_ellipse_point(a, b, last_angle, &x, &y));
    if (vg_is_fatal(status)) {
        release(ctx, *points);
        *points = nullptr;
        return status;
    }
    (*points)[generated - 1] = {x, y};
    if (is_arc) {
        if (close)
            (*points)[written++] = {0, 0};
    } else {
        written = complete_quadrants(*points, slots, generated, 1, 0, 0);
    }
    for (int32_t i = 0; i < written; ++i)
        (*points)[i] = {c.x + (*points)[i].x, c.y - (*points)[i].y};
    *count = written;
    return status;
}

vg_status vgup2o(graphics_context *ctx, const vg_rect *r, const vg_point *radii, vg_point **points, int32_t *count) {
    *points = nullptr;
    *count = 0;
    int32_t rx = radii->x, ry = radii->y;
    if (int64_t{rx} * 2 > r->width)
        rx = r->width / 2;
    if (int64_t{ry} * 2 > r->height)
        ry = r->height / 2;
    const vg_arc corner{{r->x, r->y, 2 * rx, 2 * ry}, 11520, 17280};
    vg_point *arc_points = nullptr;
    int32_t n = 0;
    vg_status status = vgup2a(ctx, &corner, &arc_points, &n, 0);
    if (vg_is_fatal(status) || !arc_points)
        return status;
    vg_point *all = nullptr;
    vgehfk(&status, allocate(ctx, &all, 4 * static_cast<size_t>(n)));
    if (!all) {
        release(ctx, arc_points);
        return status;
    }
    const vg_point centre{r->x + rx, r->y + ry};
    for (int32_t i = 0; i < n; ++i)
        all[i] = {arc_points[i].x - centre.x, centre.y - arc_points[i].y};
    complete_quadrants(all, 4 * n, n, 2, r->width - 2 * rx, r->height - 2 * ry);
    for (int32_t i = 0; i < 4 * n; ++i)
        all[i] = {all[i].x + centre.x, centre.y - all[i].y};
    release(ctx, arc_points);
    *points = all;
    *count = 4 * n;
    return status;
}
