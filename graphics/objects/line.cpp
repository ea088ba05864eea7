// The line (class 5): two end points with an optional arrowhead kind; a rotated line keeps its
// unrotated points and a rotated copy that boxes, hit tests and drawing use.
#include <cstdlib>
#include <initializer_list>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

vg_line_object *L(vg_object *o) { return reinterpret_cast<vg_line_object *>(o); }
vg_point centre(const vg_line_object *l) { return {(l->p1.x + l->p2.x) >> 1, (l->p1.y + l->p2.y) >> 1}; }
void unrotated_copy(vg_line_object *l) {
    l->r1 = l->p1;
    l->r2 = l->p2;
}

// Rotating by 0 about the centre rebuilds the rotated copy.
vg_status regenerate(vg_context *ctx, vg_object *o) {
    if (L(o)->shape.angle == 0)
        return 0;
    const vg_point c = centre(L(o));
    return vgolro(ctx, o, &c, 0);
}

} // namespace

vg_status vgolcr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgohcr(ctx, out, record)) || !*out)
        return acc;
    auto *l = L(*out);
    auto *rec = static_cast<vgol_record *>(record);
    l->arrowheads = ctx->default_arrowhead;
    if (rec->mask & 0x1)
        l->p1 = rec->p1;
    if (rec->mask & 0x2)
        l->p2 = rec->p2;
    if (rec->mask & 0x4)
        l->arrowheads = rec->arrowheads;
    unrotated_copy(l);
    if (l->shape.angle != 0 && !merge(acc, vgolbb(ctx, *out, 1)))
        merge(acc, regenerate(ctx, *out));
    return acc;
}

vg_status vgolst(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_LINE, rc);
    vg_status acc = 0;
    if (S == VG_CLASS_LINE) {
        auto *rec = static_cast<vgol_record *>(record);
        auto *l = L(o);
        if (rec->mask & 0x1)
            l->p1 = rec->p1;
        if (rec->mask & 0x2)
            l->p2 = rec->p2;
        if (rec->mask & 0x4)
            l->arrowheads = rec->arrowheads;
        if (rec->mask & 0x3)
            unrotated_copy(l);
        if (merge(acc, vgohst(ctx, o, record, rc)))
            return acc;
        stale(o);
    } else if (ctx->classes[S].st && merge(acc, ctx->classes[S].st(ctx, o, record, rc))) {
        return acc;
    }
    merge(acc, regenerate(ctx, o));
    return acc;
}

vg_status vgolgt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_LINE, rc);
    if (S != VG_CLASS_LINE)
        return ctx->classes[S].gt ? ctx->classes[S].gt(ctx, o, record, rc) : 0;
    auto *rec = static_cast<vgol_record *>(record);
    if (rec->mask & 0x1)
        rec->p1 = L(o)->p1;
    if (rec->mask & 0x2)
        rec->p2 = L(o)->p2;
    if (rec->mask & 0x4)
        rec->arrowheads = L(o)->arrowheads;
    return vgohgt(ctx, o, record, rc);
}

vg_status vgolcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (kind < 1 || kind > 5 || merge(acc, vgohcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        uint8_t *p = static_cast<uint8_t *>(*result) + 30;
        const auto *l = L(o);
        put_sm32(p, l->p1.x);
        put_sm32(p + 4, l->p1.y);
        put_sm32(p + 8, l->p2.x);
        put_sm32(p + 12, l->p2.y);
        put8(p + 16, l->arrowheads);
    } else if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + header_end(src);
        auto *obj = static_cast<vg_object *>(*result);
        auto *l = L(obj);
        l->p1 = {get_sm32(p), get_sm32(p + 4)};
        l->p2 = {get_sm32(p + 8), get_sm32(p + 12)};
        if (!coordinates_ok({l->p1.x, l->p1.y, l->p2.x, l->p2.y})) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        l->arrowheads = p[16];
        unrotated_copy(l);
        if (l->shape.angle != 0 && !merge(acc, vgolbb(dst, obj, 1)))
            merge(acc, regenerate(dst, obj));
    } else {
        auto *l = static_cast<vg_line_object *>(*result);
        l->p1 = L(o)->p1;
        l->p2 = L(o)->p2;
        l->r1 = L(o)->r1;
        l->r2 = L(o)->r2;
        l->arrowheads = L(o)->arrowheads;
    }
    return acc;
}

vg_status vgolgc(vg_context *, vg_object *o, vg_point *p) {
    *p = centre(L(o));
    return 0;
}

vg_status vgolro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a) {
    auto *l = L(o);
    vg_status acc = 0;
    l->shape.angle = add_angle(l->shape.angle, a);
    const vg_point g = centre(l);
    vg_point g2 = g;
    if (merge(acc, vgucrp(c, a, &g, &g2)))
        return acc;
    const int32_t dx = g2.x - g.x, dy = g2.y - g.y;
    l->p1.x += dx;
    l->p1.y += dy;
    l->p2.x += dx;
    l->p2.y += dy;
    unrotated_copy(l);
    if (merge(acc, vgucrp(&g2, l->shape.angle, &l->r1, &l->r1)) || merge(acc, vgucrp(&g2, l->shape.angle, &l->r2, &l->r2)))
        return acc;
    stale(o);
    merge(acc, base_rotate(ctx, o, c, a));
    return acc;
}

vg_status vgolmv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *l = L(o);
    for (vg_point *p : {&l->p1, &l->p2, &l->r1, &l->r2}) {
        p->x += d->x;
        p->y += d->y;
    }
    stale(o);
    return base_move(ctx, o, d);
}

vg_status vgolsc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *l = L(o);
    vg_status acc = 0;
    if (l->shape.angle != 0) {
        l->p1 = l->r1;
        l->p2 = l->r2;
        l->shape.angle = 0;
    }
    for (vg_point *p : {&l->p1, &l->p2})
        if (merge(acc, scale_coordinate(&p->x, p0->x, p1->x, p2->x)) || merge(acc, scale_coordinate(&p->y, p0->y, p1->y, p2->y)))
            return acc;
    unrotated_copy(l);
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

vg_status vgolbb(vg_context *ctx, vg_object *o, int32_t kind) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *l = L(o);
    const vg_point a = l->shape.angle ? l->r1 : l->p1, b = l->shape.angle ? l->r2 : l->p2;
    const vg_rect box{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, std::abs(b.x - a.x), std::abs(b.y - a.y)};
    if (kind & 1) {
        o->geometric = box;
        o->flags &= ~VG_FLAG_GEOMETRY_STALE;
    }
    if (kind & 2) {
        const int32_t f = l->shape.line_width + 2 * pixel_x(ctx), g = l->shape.line_width + 2 * pixel_y(ctx);
        if (l->arrowheads != 0) {
            const int32_t A = ctx->arrowhead_unit;
            o->drawn = {box.x - (f + A) / 2, box.y - (g + A) / 2, box.width + f + A, box.height + g + A};
        } else {
            o->drawn = {box.x - (f >> 1), box.y - (g >> 1), box.width + f, box.height + g};
        }
        o->flags &= ~VG_FLAG_DRAWN_STALE;
    }
    return 0;
}

vg_status vgolpn(vg_context *, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *l = L(o);
    if (l->shape.edge_pattern == 255)
        return 0;
    const bool r = l->shape.angle != 0;
    if (vgucnl(p, r ? &l->r1 : &l->p1, r ? &l->r2 : &l->p2, t))
        *hit = o;
    return 0;
}

vg_status vgolpi(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    const vg_tolerance half{t->x / 2, t->y / 2};
    return vgolpn(ctx, o, p, &half, hit);
}

vg_status vgolrb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *l = L(o);
    *rotation = l->shape.angle;
    const bool r = l->shape.angle != 0;
    const vg_point two[2] = {r ? l->r1 : l->p1, r ? l->r2 : l->p2};
    vg_status s = copy_points(ctx, two, 2, points);
    *count = *points ? 2 : 0;
    return s;
}

vg_status vgolmu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    vg_status s = vgohmu(ctx, o, size, 1);
    const uint32_t n = *size + uint32_t(sizeof(vg_line_object) - sizeof(vg_shape));
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

vg_status vgoldr(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *l = L(o);
    if ((o->flags & VG_FLAG_EXCLUDED) || l->shape.edge_pattern == 255)
        return 0;
    const bool r = l->shape.angle != 0;
    const vg_point a = r ? l->r1 : l->p1, b = r ? l->r2 : l->p2;
    vg_status acc = 0;
    if (merge(acc, apply_edge(ctx, &l->shape, t)))
        return acc;
    merge(acc, vguidl(&ctx->util, a.x, a.y, b.x, b.y, (l->shape.drawing_styles & 0x38), t));
    return acc;
}
