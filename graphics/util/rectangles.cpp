// Small operations on drawing points and rectangles: bounding boxes, containment, overlap,
// unions, rectangles dragged out from two points or from a centre, the rescaling of a rotated
// rectangle by a dragged handle and the editor's measurement read-outs. None allocates.
#include <algorithm>
#include <cstdlib>

#include "hasquel.h"

namespace {
int64_t right(const vg_rect *r) { return int64_t{r->x} + r->width; }
int64_t bottom(const vg_rect *r) { return int64_t{r->y} + r->height; }
}

void vgucpb(const vg_point *points, int32_t count, int exact, int32_t margin, vg_rect *out) {
    int64_t x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int32_t i = 1; i < count; ++i) {
        x0 = std::min<int64_t>(x0, points[i].x);
        x1 = std::max<int64_t>(x1, points[i].x);
        y0 = std::min<int64_t>(y0, points[i].y);
        y1 = std::max<int64_t>(y1, points[i].y);
    }
    int64_t w = x1 - x0, h = y1 - y0;
    if (!exact) {
        x0 -= margin / 2;
        y0 -= margin / 2;
        w += margin;
        h += margin;
    }
    *out = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

int vgucar(const vg_rect *outer, const vg_rect *inner) {
    return inner->x >= outer->x && inner->y >= outer->y && right(inner) <= right(outer) &&
           bottom(inner) <= bottom(outer);
}

int vgucpr(const vg_rect *a, const vg_rect *b) {
    return a->x <= right(b) && b->x <= right(a) && a->y <= bottom(b) && b->y <= bottom(a);
}

int vgucir(const vg_point *p, const vg_rect *r) {
    return p->x > r->x && p->x < right(r) && p->y > r->y && p->y < bottom(r);
}

void vgucun(vg_rect *out, const vg_rect *a, const vg_rect *b) {
    const int64_t x = std::min(a->x, b->x), y = std::min(a->y, b->y);
    const int64_t r = std::max(right(a), right(b)), d = std::max(bottom(a), bottom(b));
    *out = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(r - x), static_cast<int32_t>(d - y)};
}

vg_status vgucsr(const vg_point *p, const vg_point *q, vg_rect *out) {
    *out = {std::min(p->x, q->x), std::min(p->y, q->y), static_cast<int32_t>(std::llabs(int64_t{p->x} - q->x)),
            static_cast<int32_t>(std::llabs(int64_t{p->y} - q->y))};
    return 0;
}

vg_status vguccr(const vg_point *c, const vg_point *p, vg_rect *out, int32_t area_width, int32_t area_height) {
    const int64_t hw = std::llabs(int64_t{p->x} - c->x), hh = std::llabs(int64_t{p->y} - c->y);
    const int64_t x = c->x - hw, y = c->y - hh;
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t w = std::min<int64_t>(x + 2 * hw, area_width) - x0;
    const int64_t h = std::min<int64_t>(y + 2 * hh, area_height) - y0;
    *out = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return 0;
}

namespace {

// Scales one axis of a point about the fixed point by (new - fixed) / (old - fixed).
vg_status scale_axis(int32_t *v, int32_t fixed, int32_t old_handle, int32_t new_handle) {
    int32_t scaled = 0;
    const vg_status status = vgunsc(static_cast<int32_t>(int64_t{*v} - fixed), static_cast<int32_t>(int64_t{new_handle} - fixed),
                                    static_cast<int32_t>(int64_t{old_handle} - fixed), 0, &scaled);
    *v = static_cast<int32_t>(int64_t{fixed} + scaled);
    return status;
}

vg_status scale_point(vg_point *p, const vg_point &fixed, const vg_point &old_handle, const vg_point &new_handle) {
    if (old_handle.x != fixed.x)
        if (vg_status s = scale_axis(&p->x, fixed.x, old_handle.x, new_handle.x))
            return s;
    if (old_handle.y != fixed.y)
        if (vg_status s = scale_axis(&p->y, fixed.y, old_handle.y, new_handle.y))
            return s;
    return 0;
}

bool reverses(int32_t fixed, int32_t old_handle, int32_t new_handle) {
    return old_handle != fixed && ((int64_t{new_handle} - fixed) < 0) != ((int64_t{old_handle} - fixed) < 0) &&
           new_handle != fixed;
}

} // namespace

vg_status vgucscr(const vg_rect *r, vg_point *centre, int16_t angle, const vg_point *fixed, const vg_point *old_handle,
                  const vg_point *new_handle, int resize, vg_rect *out) {
    vg_point first{r->x, r->y}, second{static_cast<int32_t>(right(r)), static_cast<int32_t>(bottom(r))};
    vg_status status = 0;
    if (angle != 0) {
        if ((status = vgucrp(centre, angle, &first, &first)) || (status = vgucrp(centre, angle, &second, &second)))
            return status;
    }
    const vg_point first_before = first;
    if (resize && (status = scale_point(&second, *fixed, *old_handle, *new_handle)))
        return status;
    if ((status = scale_point(&first, *fixed, *old_handle, *new_handle)))
        return status;
    if (resize) {
        if ((status = scale_point(centre, *fixed, *old_handle, *new_handle)))
            return status;
    } else {
        centre->x = static_cast<int32_t>(int64_t{centre->x} + first.x - first_before.x);
        centre->y = static_cast<int32_t>(int64_t{centre->y} + first.y - first_before.y);
    }
    if (angle != 0) {
        int32_t a = angle;
        if (reverses(fixed->x, old_handle->x, new_handle->x))
            a = -a;
        if (reverses(fixed->y, old_handle->y, new_handle->y))
            a = -a;
        if ((status = vgucrp(centre, -a, &first, &first)) || (status = vgucrp(centre, -a, &second, &second)))
            return status;
    }
    out->x = first.x;
    out->y = first.y;
    out->width = static_cast<int32_t>(int64_t{second.x} - first.x);
    out->height = static_cast<int32_t>(int64_t{second.y} - first.y);
    if (resize) {
        if (out->width < 0) {
            out->x += out->width;
            out->width = -out->width;
        }
        if (out->height < 0) {
            out->y += out->height;
            out->height = -out->height;
        }
    }
    return 0;
}

vg_status vguccs(graphics_context *, vgu_measurement_table *table, const char *label, int32_t value, int32_t kind,
                 int32_t column) {
    table->words[0] = table->words[1] = table->words[2] = 0;
    // The table has room for ten read-outs; a count already at ten (or a count never set) adds
    // nothing rather than writing past the table.
    if (table->count < 0 || table->count >= 10)
        return 0;
    table->entries[table->count++] = {label, value, kind, 1, 1, static_cast<uint8_t>(kind == 1), static_cast<uint8_t>(column)};
    return 0;
}
