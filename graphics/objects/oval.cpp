// The oval (class 6): a box with corner radii (an ellipse once they reach half its sides);
// while rotated it is carried as a closed outline polygon rotated about the box's centre.
#include <algorithm>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

vg_oval_object *O(vg_object *o) { return reinterpret_cast<vg_oval_object *>(o); }
// The shift rounds down, so x 10 with width 5 gives 12. Everything here that turns the oval uses
// this one centre, so the box and the outline stay in step.
vg_point centre(const vg_rect &b) { return {b.x + (b.width >> 1), b.y + (b.height >> 1)}; }
// The radii as asked for stay in rx and ry, and only erx and ery are cut to half a side. With
// width 100 and rx 80, erx is 50; if the box later grows to 200, a new call gives 80 again.
void effective(vg_oval_object *v) {
    v->erx = std::min(v->box.width / 2, v->rx);
    v->ery = std::min(v->box.height / 2, v->ry);
}
// Makes the outline afresh by a rotation of 0 about the oval's own centre: vgooro keeps the angle
// and box but builds a new polygon from them. Call it after any change to box, radii or angle. An
// unrotated oval is drawn straight from its box and needs none.
vg_status rebuild(vg_context *ctx, vg_object *o) {
    if (O(o)->shape.angle == 0)
        return 0;
    const vg_point c = centre(O(o)->box);
    return vgooro(ctx, o, &c, 0);
}
// Copies only the fields whose mask bit is set, 0x1 for the box and 0x2 for both radii. Either one
// can change the limit on the radii, so both lead to effective. The boxes are marked stale
// whatever the mask holds.
void apply(vg_oval_object *v, const vgoo_record *r) {
    if (r->mask & 0x1)
        v->box = r->box;
    if (r->mask & 0x2) {
        v->rx = r->rx;
        v->ry = r->ry;
    }
    if (r->mask & 0x3)
        effective(v);
    stale(&v->shape.base);
}

} // namespace

vg_status vgoocr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgohcr(ctx, out, record)) || !*out)
        return acc;
    auto *rec = static_cast<vgoo_record *>(record);
    auto *v = O(*out);
    // The context's radii must be in place before apply runs, because its call to effective reads
    // rx and ry when the record brings only a box.
    if (!(rec->mask & 0x2)) {
        v->rx = ctx->default_oval_rx;
        v->ry = ctx->default_oval_ry;
    }
    apply(v, rec);
    // With neither mask bit set, apply leaves erx and ery alone, so the default radii are limited
    // here.
    effective(v);
    merge(acc, rebuild(ctx, *out));
    return acc;
}

vg_status vgoost(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t S = 0;
    // S receives the class that is to handle the record. If it is the oval, the shape part is set
    // first and the oval's fields after it; otherwise that class's own st slot takes the record,
    // when it has one.
    vglcsu(ctx, &S, VG_CLASS_OVAL, rc);
    vg_status acc = 0;
    if (S == VG_CLASS_OVAL) {
        if (merge(acc, vgohst(ctx, o, record, rc)))
            return acc;
        apply(O(o), static_cast<vgoo_record *>(record));
    } else if (ctx->util.classes[S].st && merge(acc, ctx->util.classes[S].st(ctx, o, record, rc))) {
        return acc;
    }
    // Runs on both paths, since a setter of another class may have changed the shape part that
    // holds the angle.
    merge(acc, rebuild(ctx, o));
    return acc;
}

vg_status vgoogt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_OVAL, rc);
    if (S != VG_CLASS_OVAL)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, rc) : 0;
    auto *rec = static_cast<vgoo_record *>(record);
    if (rec->mask & 0x1)
        rec->box = O(o)->box;
    if (rec->mask & 0x2) {
        rec->rx = O(o)->rx;
        rec->ry = O(o)->ry;
    }
    return vgohgt(ctx, o, record, rc);
}

vg_status vgoocn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    // Kinds 1 and 4 write the stored form, 2 and 5 read it, and 3 copies in memory. The shape part
    // goes first and supplies *result, which the code below fills in.
    if (kind < 1 || kind > 5 || merge(acc, vgohcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        // Six sign-magnitude or little-endian fields of 4 bytes follow the 30-byte header, so rx
        // lies at byte 46 and ry at 50. The outline is not stored, as reading can rebuild it.
        uint8_t *p = static_cast<uint8_t *>(*result) + 30;
        const auto *v = O(o);
        const int32_t values[6] = {v->box.x, v->box.y, v->box.width, v->box.height, v->rx, v->ry};
        for (int i = 0; i < 6; ++i)
            put_sm32(dst, p + 4 * i, values[i]);
    } else if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + header_end(src);
        auto *obj = static_cast<vg_object *>(*result);
        auto *v = O(obj);
        v->box = {get_sm32(src, p), get_sm32(src, p + 4), get_sm32(src, p + 8), get_sm32(src, p + 12)};
        v->rx = get_sm32(src, p + 16);
        v->ry = get_sm32(src, p + 20);
        // The range check comes before effective and rebuild, because the centre and rotation sums
        // there count on coordinates within 2^29.
        if (!coordinates_ok({v->box.x, v->box.y, v->box.width, v->box.height, v->rx, v->ry})) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        effective(v);
        merge(acc, rebuild(dst, obj));
    } else {
        auto *d = static_cast<vg_oval_object *>(*result);
        const auto *v = O(o);
        d->box = v->box;
        d->rx = v->rx;
        d->ry = v->ry;
        effective(d);
        // The count is 0 without an outline, which makes copy_points give null. Otherwise the copy
        // gets its own array, so deleting one oval leaves the other's outline intact.
        d->outline_count = v->outline ? v->outline_count : 0;
        merge(acc, copy_points(dst, v->outline, d->outline_count, &d->outline));
    }
    return acc;
}

vg_status vgoode(vg_context *ctx, vg_object *o) {
    vg_free(ctx, O(o)->outline);
    O(o)->outline = nullptr;
    return vgohde(ctx, o);
}

// Turns the box's centre about c and shifts the box by the same step without turning it. The
// outline is then built from that upright box at the total angle, not from the previous outline,
// so its rounding errors do not build up over many turns.
vg_status vgooro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *v = O(o);
    vg_status acc = 0;
    const vg_point g = centre(v->box);
    vg_point g2 = g;
    if (merge(acc, vgucrp(c, a, &g, &g2)))
        return acc;
    v->box.x += g2.x - g.x;
    v->box.y += g2.y - g.y;
    // An angle of 20000 turned by 5000 makes 25000, which is kept as 1960. A total of 0 means
    // upright, and the outline is dropped.
    const int16_t total = add_angle(v->shape.angle, a);
    if (total == 0) {
        vg_free(ctx, v->outline);
        v->outline = nullptr;
        v->outline_count = 0;
        v->shape.angle = 0;
    } else {
        vg_point *raw = nullptr, *turned = nullptr;
        int32_t n = 0;
        const vg_point radii{v->erx, v->ery};
        if (merge(acc, vgup2o(&ctx->util, &v->box, &radii, &raw, &n)))
            return acc;
        merge(acc, rotated_copy(ctx, &g2, total, raw, n, &turned));
        // The raw polygon is freed before the status is looked at, so it is released on failure
        // too. The old outline stays until its replacement exists.
        vg_free(ctx, raw);
        if (vg_is_fatal(acc) || !turned)
            return acc;
        vg_free(ctx, v->outline);
        v->outline = turned;
        v->outline_count = n;
        v->shape.angle = total;
    }
    stale(o);
    merge(acc, base_rotate(ctx, o, c, a));
    return acc;
}

vg_status vgoomv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (hidden(o))
        return VG_HIDDEN;
    O(o)->box.x += d->x;
    O(o)->box.y += d->y;
    vg_status acc = 0;
    // The outline is not shifted point by point; it is built again around the moved box.
    if (merge(acc, rebuild(ctx, o)))
        return acc;
    stale(o);
    merge(acc, base_move(ctx, o, d));
    return acc;
}

vg_status vgoosc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *v = O(o);
    vg_status acc = 0;
    vg_point c = centre(v->box);
    if (merge(acc, vgucscr(&v->box, &c, v->shape.angle, p0, p1, p2, 1, &v->box)))
        return acc;
    // A drag across the fixed point p0 mirrors the oval on that axis, which reverses its angle.
    // With p0.x 0, p1.x 100 and p2.x -50 the product is -5000, so 640 becomes -640. Mirroring on
    // both axes negates twice and leaves the angle as it was. The 64-bit product avoids overflow.
    if ((int64_t(p2->x) - p0->x) * (int64_t(p1->x) - p0->x) < 0)
        v->shape.angle = int16_t(-v->shape.angle);
    if ((int64_t(p2->y) - p0->y) * (int64_t(p1->y) - p0->y) < 0)
        v->shape.angle = int16_t(-v->shape.angle);
    // The box has new sides while rx and ry are unchanged, so the limit must be taken again before
    // the outline is built.
    effective(v);
    if (merge(acc, rebuild(ctx, o)))
        return acc;
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

vg_status vgoobb(vg_context *ctx, vg_object *o, int32_t kind) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *v = O(o);
    vg_rect box = v->box;
    // The upright box does not bound a turned oval, so the bounds of the outline replace it.
    if (v->shape.angle != 0 && v->outline)
        vgucpb(v->outline, v->outline_count, 1, 0, &box);
    store_boxes(ctx, &v->shape, box, kind);
    return 0;
}

vg_status vgoopn(vg_context *, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *v = O(o);
    if (v->shape.edge_pattern == VG_PATTERN_TRANSPARENT)
        return 0;
    uint8_t near = 0;
    vg_status acc = 0;
    if (v->shape.angle != 0 && v->outline) {
        near = uint8_t(vgucnp(p, v->outline, v->outline_count, t));
    } else {
        const vg_point radii{v->erx, v->ery};
        acc = vgucno(p, &v->box, &radii, t, &near);
    }
    if (near)
        *hit = o;
    return acc;
}

vg_status vgoopi(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *v = O(o);
    if (v->shape.fill_pattern == VG_PATTERN_TRANSPARENT) {
        // Without a fill only the edge can be hit, and at half the tolerance: 10 becomes 5.
        const vg_tolerance half{t->x / 2, t->y / 2};
        return vgoopn(ctx, o, p, &half, hit);
    }
    const vg_point radii{v->erx, v->ery};
    const bool inside = v->shape.angle != 0 && v->outline ? vgucip(p, v->outline, v->outline_count)
                                                          : vgucio(p, &v->box, &radii);
    if (inside)
        *hit = o;
    return 0;
}

vg_status vgoogc(vg_context *, vg_object *o, vg_point *p) {
    *p = centre(O(o)->box);
    return 0;
}

vg_status vgoorb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    auto *v = O(o);
    vg_point q[4];
    vg_status acc = 0;
    // The corners are those of the upright box turned about its centre, not of the wider box that
    // bounds the outline.
    if (v->shape.angle != 0) {
        const vg_point c = centre(v->box);
        if (merge(acc, vgucrr(&c, v->shape.angle, &v->box, q)))
            return acc;
    } else {
        box_corners_ccw(v->box, q);
    }
    *rotation = v->shape.angle;
    merge(acc, four_points(ctx, q, points, count));
    return acc;
}

vg_status vgoomu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    // The base size is asked for with alignment 1 so that rounding happens once, at the end. The
    // mask needs a power of two: 101 bytes at alignment 8 become 104. Each outline point counts 8
    // bytes.
    vg_status s = vgohmu(ctx, o, size, 1);
    const auto *v = O(o);
    const uint32_t n = *size + uint32_t(sizeof(vg_oval_object) - sizeof(vg_shape)) +
                       (v->shape.angle && v->outline ? uint32_t(v->outline_count) * 8 : 0);
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

vg_status vgoodr(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *v = O(o);
    if (o->flags & VG_FLAG_EXCLUDED)
        return 0;
    vg_status acc = 0;
    const bool rotated = v->shape.angle && v->outline;
    const vg_point radii{v->erx, v->ery};
    // The fill is drawn before the edge so that the edge lies on top. A fatal status from the fill
    // also stops the edge.
    if (v->shape.fill_pattern != VG_PATTERN_TRANSPARENT && !merge(acc, apply_fill(ctx, &v->shape)))
        merge(acc, rotated ? vguifp(&ctx->util, v->outline, v->outline_count, nullptr, t)
                           : vguifo(&ctx->util, &v->box, &radii, t));
    if (!vg_is_fatal(acc) && v->shape.edge_pattern != VG_PATTERN_TRANSPARENT && !merge(acc, apply_edge(ctx, &v->shape, t)))
        merge(acc, rotated ? vguipg(&ctx->util, v->outline, v->outline_count, nullptr, t)
                           : vguiro(&ctx->util, &v->box, &radii, t));
    return acc;
}
