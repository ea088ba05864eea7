// Geometry the object classes need beyond what the graphics utilities give so far: scaling a
// rotated box, the bounding box and outline of an elliptic arc, and the outline of a rounded
// box. Points on an ellipse are (cx + a cos t, cy + b sin t) with the utilities' tables, the
// same convention as their arc hit tests.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "objects_internal.h"

namespace hfk {

namespace {

constexpr int32_t full_turn = 23040;
// Outline points per quarter turn of an ellipse.
constexpr int32_t quarter_steps = 16;

vg_point centre_of(const vg_rect &r) { return {r.x + (r.width >> 1), r.y + (r.height >> 1)}; }

vg_status ellipse_at(const vg_rect &r, int32_t angle, vg_point *out) {
    const vg_point c = centre_of(r);
    int32_t x = 0, y = 0;
    const vg_status s = vgu_ellipse_point(r.width / 2, r.height / 2, int16_t(angle % full_turn), &x, &y);
    *out = {c.x + x, c.y + y};
    return s;
}

// The arc's span as (start, end) with end > start, a whole ellipse a full turn.
void span_of(const vg_arc &arc, int32_t *s, int32_t *e) {
    *s = arc.start_angle;
    *e = arc.end_angle;
    if (*e <= *s)
        *e += full_turn;
}

vg_status store_points(vg_context *ctx, const std::vector<vg_point> &v, vg_point **points, int32_t *count) {
    vg_status s = copy_points(ctx, v.data(), int32_t(v.size()), points);
    *count = *points ? int32_t(v.size()) : 0;
    return s;
}

} // namespace

vg_status arc_outline(vg_context *ctx, const vg_arc *arc, uint8_t fill_shape, vg_point **points, int32_t *count) {
    vg_status acc = 0;
    int32_t s = 0, e = 0;
    span_of(*arc, &s, &e);
    const bool whole = arc->start_angle == arc->end_angle;
    const int32_t step = full_turn / 4 / quarter_steps;
    std::vector<vg_point> v;
    vg_point p;
    for (int32_t a = s;; a += step) {
        const int32_t at = a < e ? a : e;
        if (merge(acc, ellipse_at(arc->rect, at, &p)))
            return acc;
        v.push_back(p);
        if (at == e)
            break;
    }
    // The closing points: the centre for a pie, the start again for a chord.
    if (!whole) {
        if (fill_shape == 0)
            v.push_back(centre_of(arc->rect));
        v.push_back(v.front());
    }
    return store_points(ctx, v, points, count);
}

vg_status rounded_outline(vg_context *ctx, const vg_rect *box, const vg_point *radii, vg_point **points,
                          int32_t *count) {
    vg_status acc = 0;
    const int32_t rx = std::min(radii->x, box->width / 2), ry = std::min(radii->y, box->height / 2);
    const vg_rect corners[4] = {
        {box->x + box->width - 2 * rx, box->y + box->height - 2 * ry, 2 * rx, 2 * ry},
        {box->x, box->y + box->height - 2 * ry, 2 * rx, 2 * ry},
        {box->x, box->y, 2 * rx, 2 * ry},
        {box->x + box->width - 2 * rx, box->y, 2 * rx, 2 * ry},
    };
    const int32_t step = full_turn / 4 / quarter_steps;
    std::vector<vg_point> v;
    vg_point p;
    for (int q = 0; q < 4; ++q)
        for (int32_t a = q * full_turn / 4; a <= (q + 1) * full_turn / 4; a += step) {
            if (merge(acc, ellipse_at(corners[q], a, &p)))
                return acc;
            if (v.empty() || v.back().x != p.x || v.back().y != p.y)
                v.push_back(p);
        }
    return store_points(ctx, v, points, count);
}

} // namespace hfk
