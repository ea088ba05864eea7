// The rectangle (class 8): an unrotated box with its four corners, rotated about the box's
// centre while the rotation angle is nonzero; drawn and picked as that quadrilateral.
#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

vg_rectangle_object *R(vg_object *o) { return reinterpret_cast<vg_rectangle_object *>(o); }
vg_point centre(const vg_rect &b) { return {b.x + (b.width >> 1), b.y + (b.height >> 1)}; }

// The corners of the box, rotated about its centre by the angle when it is nonzero.
vg_status corners(vg_rectangle_object *r) {
    vgoriv(r);
    vg_status acc = 0;
    if (r->shape.angle == 0)
        return 0;
    const vg_point c = centre(r->box);
    for (vg_point &q : r->corners)
        if (merge(acc, vgucrp(&c, r->shape.angle, &q, &q)))
            return acc;
    return acc;
}

} // namespace

void vgoriv(vg_rectangle_object *r) {
    const vg_rect &b = r->box;
    r->corners[0] = {b.x, b.y};
    r->corners[1] = {b.x + b.width, b.y};
    r->corners[2] = {b.x + b.width, b.y + b.height};
    r->corners[3] = {b.x, b.y + b.height};
}

vg_status vgorcr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgohcr(ctx, out, record)) || !*out)
        return acc;
    auto *r = R(*out);
    auto *rec = static_cast<vgor_record *>(record);
    if (rec->mask & 0x1)
        r->box = rec->box;
    merge(acc, corners(r));
    return acc;
}

vg_status vgorst(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    stale(o);
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_RECTANGLE, rc);
    vg_status acc = 0;
    if (S == VG_CLASS_RECTANGLE) {
        auto *rec = static_cast<vgor_record *>(record);
        if (rec->mask & 0x1) {
            R(o)->box = rec->box;
            vgoriv(R(o));
        }
        if (merge(acc, vgohst(ctx, o, record, rc)))
            return acc;
    } else if (ctx->util.classes[S].st && merge(acc, ctx->util.classes[S].st(ctx, o, record, rc))) {
        return acc;
    }
    if (R(o)->shape.angle != 0)
        merge(acc, corners(R(o)));
    return acc;
}

vg_status vgorgt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_RECTANGLE, rc);
    if (S != VG_CLASS_RECTANGLE)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, rc) : 0;
    auto *rec = static_cast<vgor_record *>(record);
    if (rec->mask & 0x1)
        rec->box = R(o)->box;
    return vgohgt(ctx, o, record, rc);
}

vg_status vgorcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (kind < 1 || kind > 5 || merge(acc, vgohcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        uint8_t *p = static_cast<uint8_t *>(*result) + 30;
        const vg_rect &b = R(o)->box;
        put_sm32(dst, p, b.x);
        put_sm32(dst, p + 4, b.y);
        put_sm32(dst, p + 8, b.width);
        put_sm32(dst, p + 12, b.height);
    } else if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + header_end(src);
        auto *r = static_cast<vg_rectangle_object *>(*result);
        r->box = {get_sm32(src, p), get_sm32(src, p + 4), get_sm32(src, p + 8), get_sm32(src, p + 12)};
        if (!coordinates_ok({r->box.x, r->box.y, r->box.width, r->box.height})) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        merge(acc, corners(r));
    } else {
        auto *r = static_cast<vg_rectangle_object *>(*result);
        r->box = R(o)->box;
        for (int i = 0; i < 4; ++i)
            r->corners[i] = R(o)->corners[i];
    }
    return acc;
}

vg_status vgorbb(vg_context *ctx, vg_object *o, int32_t kind) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *r = R(o);
    vg_rect box = r->box;
    if (r->shape.angle != 0)
        vgucpb(r->corners, 4, 1, 0, &box);
    store_boxes(ctx, &r->shape, box, kind);
    return 0;
}

vg_status vgormv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *r = R(o);
    stale(o);
    r->box.x += d->x;
    r->box.y += d->y;
    if (r->shape.angle != 0)
        for (vg_point &q : r->corners) {
            q.x += d->x;
            q.y += d->y;
        }
    else
        vgoriv(r);
    return base_move(ctx, o, d);
}

vg_status vgorsc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *r = R(o);
    vg_status acc = 0;
    vg_point c = centre(r->box);
    if (merge(acc, vgucscr(&r->box, &c, r->shape.angle, p0, p1, p2, 1, &r->box)))
        return acc;
    if ((int64_t(p2->x) - p0->x) * (int64_t(p1->x) - p0->x) < 0)
        r->shape.angle = int16_t(-r->shape.angle);
    if ((int64_t(p2->y) - p0->y) * (int64_t(p1->y) - p0->y) < 0)
        r->shape.angle = int16_t(-r->shape.angle);
    if (merge(acc, corners(r)))
        return acc;
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

vg_status vgorro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *r = R(o);
    vg_status acc = 0;
    const vg_point g = centre(r->box);
    vg_point g2 = g;
    if (merge(acc, vgucrp(c, a, &g, &g2)))
        return acc;
    r->box.x += g2.x - g.x;
    r->box.y += g2.y - g.y;
    r->shape.angle = add_angle(r->shape.angle, a);
    if (merge(acc, corners(r)))
        return acc;
    stale(o);
    merge(acc, base_rotate(ctx, o, c, a));
    return acc;
}

vg_status vgorpn(vg_context *, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *r = R(o);
    if (r->shape.edge_pattern == VG_PATTERN_TRANSPARENT)
        return 0;
    bool near = false;
    if (r->shape.angle != 0) {
        const vg_point *q = r->corners;
        near = vgucnl(p, &q[3], &q[2], t) || vgucnl(p, &q[2], &q[1], t) || vgucnl(p, &q[1], &q[0], t) ||
               vgucnl(p, &q[0], &q[3], t);
    } else {
        near = vgucnr(p, &r->box, t);
    }
    if (near)
        *hit = o;
    return 0;
}

vg_status vgorpi(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *r = R(o);
    if (r->shape.fill_pattern == VG_PATTERN_TRANSPARENT) {
        const vg_tolerance half{t->x / 2, t->y / 2};
        return vgorpn(ctx, o, p, &half, hit);
    }
    const bool inside = vgucir(p, &o->drawn) &&
                        (r->shape.angle != 0 ? vgucip(p, r->corners, 4) : vgucir(p, &r->box));
    if (inside)
        *hit = o;
    return 0;
}

vg_status vgorgc(vg_context *, vg_object *o, vg_point *p) {
    *p = centre(R(o)->box);
    return 0;
}

vg_status vgorrb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    if (hidden(o))
        return VG_HIDDEN;
    *rotation = R(o)->shape.angle;
    return four_points(ctx, R(o)->corners, points, count);
}

vg_status vgormu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    vg_status s = vgohmu(ctx, o, size, 1);
    const uint32_t n = *size + uint32_t(sizeof(vg_rectangle_object) - sizeof(vg_shape));
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

vg_status vgordr(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *r = R(o);
    if (o->flags & VG_FLAG_EXCLUDED)
        return 0;
    vg_status acc = 0;
    if (r->shape.fill_pattern != VG_PATTERN_TRANSPARENT &&
        (merge(acc, apply_fill(ctx, &r->shape)) || merge(acc, r->shape.angle ? vguifp(&ctx->util, r->corners, 4, &o->geometric, t) : vguifr(&ctx->util, &r->box, t))))
        return acc;
    if (r->shape.edge_pattern != VG_PATTERN_TRANSPARENT && !merge(acc, apply_edge(ctx, &r->shape, t))) {
        const int32_t style_3d = r->shape.drawing_styles & 0x38;
        merge(acc, r->shape.angle ? vguipg(&ctx->util, r->corners, 4, &o->geometric, t)
                   : style_3d     ? vguifm(&ctx->util, &r->box, style_3d, t)
                                  : vguirt(&ctx->util, &r->box, t));
    }
    return acc;
}

// The class part owns nothing: destroying and freeing a record are the shape's own.
vg_status vgorde(vg_context *ctx, vg_object *o) { return vgohde(ctx, o); }
vg_status vgorcf(vg_context *ctx, void *record) { return vgohcf(ctx, record); }
