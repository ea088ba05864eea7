// Small operations on drawing points and rectangles: bounding boxes, containment, overlap,
// unions and rectangles dragged out from two points or from a centre. None allocates.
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
