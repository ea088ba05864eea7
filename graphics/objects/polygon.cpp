// The polygon (class 7): a list of points drawn closed or as an open polyline; a rotated
// polygon keeps its unrotated points and a rotated copy that drawing and picking use. Its
// stored part holds the count, a reference to a block of points and the closed flag.
#include <cstring>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

vg_polygon_object *P(vg_object *o) { return reinterpret_cast<vg_polygon_object *>(o); }
// The rotated copy counts only while the angle is not 0. Rebuild relies on this: it sets the angle
// to 0 for a moment to reach the unrotated points.
const vg_point *current(const vg_polygon_object *p) { return p->shape.angle && p->rotated ? p->rotated : p->points; }

// Taken from the bounds of the unrotated points, even for a rotated polygon. Points spanning x 10
// to 40 give 25 if the bounds' width is 30.
vg_point centre(const vg_polygon_object *p) {
    vg_rect e{};
    vgucpb(p->points, int32_t(p->count), 1, 0, &e);
    return {e.x + e.width / 2, e.y + e.height / 2};
}

// Rebuilding: the box without rotation, then a rotation by 0 about its centre.
vg_status rebuild(vg_context *ctx, vg_object *o) {
    // Call this after the points or the angle change. An empty or unrotated polygon needs no
    // rotated copy, so it returns at once.
    auto *p = P(o);
    if (p->shape.angle == 0 || p->count == 0)
        return 0;
    vg_status acc = 0;
    const int16_t a = p->shape.angle;
    // With the angle at 0, vgopbb measures the unrotated points. The angle is put back before the
    // status is checked, so that a failure does not lose it.
    p->shape.angle = 0;
    merge(acc, vgopbb(ctx, o, 1));
    p->shape.angle = a;
    if (vg_is_fatal(acc))
        return acc;
    const vg_point c{o->geometric.x + o->geometric.width / 2, o->geometric.y + o->geometric.height / 2};
    // Turning by 0 adds nothing to the angle but makes vgopro replace the rotated copy from the
    // current points.
    merge(acc, vgopro(ctx, o, &c, 0));
    return acc;
}

// Copies p->count points, so callers must set the new count first. The old array is freed before
// the copy is made, and a count of 0 leaves null.
vg_status take_points(vg_context *ctx, vg_polygon_object *p, const vg_point *points) {
    vg_free(ctx, p->points);
    p->points = nullptr;
    return copy_points(ctx, points, int32_t(p->count), &p->points);
}

} // namespace

vg_status vgopcr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgohcr(ctx, out, record)) || !*out)
        return acc;
    auto *p = P(*out);
    auto *rec = static_cast<vgop_record *>(record);
    // Closed unless the record says otherwise through bit 0x4.
    p->closed = 1;
    // At creation, points (0x1) and count (0x2) must come together or not at all, as there is no
    // earlier count to fall back on.
    if (bool(rec->mask & 0x1) != bool(rec->mask & 0x2))
        return VG_COUNT_MISMATCH;
    if (rec->mask & 0x1) {
        // A null array makes an empty polygon whatever count the record gives.
        p->count = rec->points ? rec->count : 0;
        if (merge(acc, take_points(ctx, p, rec->points)))
            return acc;
        stale(*out);
    }
    if (rec->mask & 0x4)
        p->closed = rec->closed;
    merge(acc, rebuild(ctx, *out));
    return acc;
}

vg_status vgopst(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_POLYGON, rc);
    vg_status acc = 0;
    if (S == VG_CLASS_POLYGON) {
        if (merge(acc, vgohst(ctx, o, record, rc)))
            return acc;
        auto *rec = static_cast<vgop_record *>(record);
        auto *p = P(o);
        // A count is taken only with the points it counts, so nothing reads past them.
        if (rec->mask & 0x1) {
            // For a polygon of 5 points, new points with a count of 3 give 3; new points without a
            // count keep 5, so the caller must supply at least that many; a null array gives 0. A
            // count without points changes nothing.
            p->count = (rec->mask & 0x2) && rec->points ? rec->count : (rec->points ? p->count : 0);
            if (merge(acc, take_points(ctx, p, rec->points)))
                return acc;
            // The rotated copy was made for the old points and perhaps another count, so it must
            // go before anything indexes it by the new one. Rebuild at the end makes another if
            // the angle is not 0.
            vg_free(ctx, p->rotated);
            p->rotated = nullptr;
            stale(o);
        }
        if (rec->mask & 0x4)
            p->closed = rec->closed;
    } else if (ctx->util.classes[S].st && merge(acc, ctx->util.classes[S].st(ctx, o, record, rc))) {
        return acc;
    }
    merge(acc, rebuild(ctx, o));
    return acc;
}

vg_status vgopgt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_POLYGON, rc);
    if (S != VG_CLASS_POLYGON)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, rc) : 0;
    auto *rec = static_cast<vgop_record *>(record);
    auto *p = P(o);
    vg_status acc = 0;
    // The record receives its own copy of the points, which vgopcf frees. The count is given only
    // if bit 0x2 is also asked for.
    if ((rec->mask & 0x1) && merge(acc, copy_points(ctx, p->points, int32_t(p->count), &rec->points)))
        return acc;
    if (rec->mask & 0x2)
        rec->count = p->count;
    if (rec->mask & 0x4)
        rec->closed = p->closed;
    merge(acc, vgohgt(ctx, o, record, rc));
    return acc;
}

vg_status vgopcf(vg_context *ctx, void *record) {
    auto *rec = static_cast<vgop_record *>(record);
    // Frees the points that vgopgt put in the record and clears the pointer, so a second call does
    // not free them again.
    if ((rec->mask & 0x1) && rec->points) {
        vg_free(ctx, rec->points);
        rec->points = nullptr;
    }
    return vgohcf(ctx, record);
}

vg_status vgopcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    // Kinds 1 and 4 write the stored form, 2 and 5 read it, and 3 copies in memory. The shape part
    // is converted first and yields *result.
    if (kind < 1 || kind > 5 || merge(acc, vgohcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        uint8_t *rec = static_cast<uint8_t *>(*result) + 30;
        const auto *p = P(o);
        put32(dst, rec, p->count);
        // An empty polygon has no block and no handle, so the closed flag follows the count
        // directly, at offset 4 instead of 8. The reader makes the same choice from the count.
        if (p->count == 0) {
            put8(rec + 4, uint8_t(p->closed));
            return acc;
        }
        uint8_t *block = nullptr;
        uint32_t h = 0;
        // The points go into a block of their own, 8 bytes each, and the record holds its handle.
        // Three points take 24 bytes there and 9 in the record: count, handle and closed flag. The
        // rotated copy is not stored.
        if (merge(acc, stored_block(dst, size_t(p->count) * 8, &block, &h)) || !block)
            return acc;
        for (uint32_t i = 0; i < p->count; ++i) {
            put_sm32(dst, block + 8 * i, p->points[i].x);
            put_sm32(dst, block + 8 * i + 4, p->points[i].y);
        }
        put32(dst, rec + 4, h);
        put8(rec + 8, uint8_t(p->closed));
    } else if (kind == 2 || kind == 5) {
        const uint8_t *rec = reinterpret_cast<const uint8_t *>(o) + header_end(src);
        auto *obj = static_cast<vg_object *>(*result);
        auto *p = P(obj);
        const uint32_t count = get32(src, rec);
        if (count == 0) {
            p->closed = rec[4];
            return acc;
        }
        // The limit on count keeps count * 8 at or below 0x7FFFFFF8, so the size cannot wrap in 32
        // bits and the count fits an int32_t. read_block gives null if the block is shorter than
        // that or the load's budget is spent.
        const uint8_t *block = count <= 0x0FFFFFFFu ? read_block(src, get32(src, rec + 4), size_t(count) * 8) : nullptr;
        if (!block) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        void *pts = nullptr;
        if (merge(acc, vg_alloc(dst, &pts, size_t(count) * sizeof(vg_point))) || !pts)
            return acc;
        // The array belongs to the object from here on, so when the range check below fails it is
        // left with the object and not freed here.
        p->points = static_cast<vg_point *>(pts);
        p->count = count;
        for (uint32_t i = 0; i < count; ++i)
            p->points[i] = {get_sm32(src, block + 8 * i), get_sm32(src, block + 8 * i + 4)};
        // The range is checked before rebuild, whose centre and rotation sums count on coordinates
        // within 2^29.
        for (uint32_t i = 0; i < count; ++i)
            if (!coordinates_ok({p->points[i].x, p->points[i].y})) {
                merge(acc, VG_BAD_STORED_RECORD);
                return acc;
            }
        p->closed = rec[8];
        // The angle came with the shape part, but the rotated copy must be computed from the
        // points.
        merge(acc, rebuild(dst, obj));
    } else {
        auto *d = static_cast<vg_polygon_object *>(*result);
        const auto *p = P(o);
        d->count = p->count;
        d->closed = p->closed;
        if (merge(acc, copy_points(dst, p->points, int32_t(p->count), &d->points)))
            return acc;
        // Both arrays are duplicated, so the copy shares no points with its source. If the second
        // copy fails, the first is released.
        if (p->rotated && merge(acc, copy_points(dst, p->rotated, int32_t(p->count), &d->rotated))) {
            vg_free(dst, d->points);
            d->points = nullptr;
        }
    }
    return acc;
}

vg_status vgopde(vg_context *ctx, vg_object *o) {
    vg_free(ctx, P(o)->points);
    vg_free(ctx, P(o)->rotated);
    P(o)->points = P(o)->rotated = nullptr;
    return vgohde(ctx, o);
}

vg_status vgopmv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *p = P(o);
    if (p->count == 0)
        return 0;
    // A shift is the same for rotated and unrotated points, so both arrays are moved directly and
    // no rebuild is needed. The rotated copy has count entries too, which lets one index serve
    // both.
    for (uint32_t i = 0; i < p->count; ++i) {
        p->points[i].x += d->x;
        p->points[i].y += d->y;
        if (p->rotated) {
            p->rotated[i].x += d->x;
            p->rotated[i].y += d->y;
        }
    }
    stale(o);
    return base_move(ctx, o, d);
}

vg_status vgopsc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *p = P(o);
    if (p->count == 0)
        return 0;
    vg_status acc = 0;
    // Scaling by different factors on x and y changes the angles between sides, which an unrotated
    // shape plus an angle cannot express. The rotated points therefore become the polygon's own
    // points and its angle becomes 0. Only the pointer changes hands, so the old array is freed
    // first.
    if (p->rotated) {
        vg_free(ctx, p->points);
        p->points = p->rotated;
        p->rotated = nullptr;
        p->shape.angle = 0;
    }
    // Each axis is scaled apart from the other. With fixed 10, from 20 and to 40 the factor is 3,
    // so a coordinate of 30 becomes 70.
    for (uint32_t i = 0; i < p->count; ++i)
        if (merge(acc, scale_coordinate(&p->points[i].x, p0->x, p1->x, p2->x)) ||
            merge(acc, scale_coordinate(&p->points[i].y, p0->y, p1->y, p2->y)))
            return acc;
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

// Turns the centre about c, moves the unrotated points by the centre's step, and makes the rotated
// copy from them at the total angle. Starting from the unrotated points each time keeps rounding
// from building up in the shape.
vg_status vgopro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t a) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *p = P(o);
    if (p->count == 0)
        return 0;
    vg_status acc = 0;
    const vg_point g = centre(p);
    vg_point g2 = g;
    if (merge(acc, vgucrp(c, a, &g, &g2)))
        return acc;
    // If the centre goes from (100, 50) to (100, -50), each point's y drops by 100 and its x
    // stays.
    for (uint32_t i = 0; i < p->count; ++i) {
        p->points[i].x += g2.x - g.x;
        p->points[i].y += g2.y - g.y;
    }
    p->shape.angle = add_angle(p->shape.angle, a);
    // Freed whatever the new angle is: at a total of 0 the pointer must stay null, since moving,
    // scaling and copying test the pointer and not the angle.
    vg_free(ctx, p->rotated);
    p->rotated = nullptr;
    if (p->shape.angle != 0 && merge(acc, rotated_copy(ctx, &g2, p->shape.angle, p->points, int32_t(p->count), &p->rotated)))
        return acc;
    stale(o);
    merge(acc, base_rotate(ctx, o, c, a));
    return acc;
}

vg_status vgopbb(vg_context *ctx, vg_object *o, int32_t kind) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *p = P(o);
    if (p->count == 0) {
        // An empty polygon has nothing to measure, so both boxes become zero and neither is left
        // marked stale.
        o->geometric = o->drawn = {0, 0, 0, 0};
        o->flags &= ~(VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE);
        return 0;
    }
    vg_rect box{};
    // The bounds are those of the points in use, rotated or not. With line width 3 and 2 units per
    // pixel the drawn box is 34 wider than these bounds, 17 on each side.
    vgucpb(current(p), int32_t(p->count), 1, 0, &box);
    // The line width counts ten times in a polygon's drawn box.
    store_boxes(ctx, &p->shape, box, kind, 10);
    o->flags &= ~VG_FLAG_DRAWN_STALE;
    return 0;
}

vg_status vgoppn(vg_context *, vg_object *o, const vg_point *pt, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *p = P(o);
    if (p->count == 0 || p->shape.edge_pattern == VG_PATTERN_TRANSPARENT)
        return 0;
    // A closed polygon also has the side from the last point back to the first; an open one is
    // tested as a polyline.
    const bool near = p->closed ? vgucnp(pt, current(p), int32_t(p->count), t) : vgucni(pt, current(p), int32_t(p->count), t);
    if (near)
        *hit = o;
    return 0;
}

vg_status vgoppi(vg_context *ctx, vg_object *o, const vg_point *pt, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *p = P(o);
    if (p->count == 0)
        return 0;
    // Fewer than three points enclose no area, so they are picked by the edge like an unfilled
    // polygon, at half the tolerance. The closed flag plays no part in the inside test.
    if (p->shape.fill_pattern == VG_PATTERN_TRANSPARENT || p->count < 3) {
        const vg_tolerance half{t->x / 2, t->y / 2};
        return vgoppn(ctx, o, pt, &half, hit);
    }
    if (vgucip(pt, current(p), int32_t(p->count)))
        *hit = o;
    return 0;
}

vg_status vgopgc(vg_context *, vg_object *o, vg_point *pt) {
    // An empty polygon has no centre, and *pt keeps what the caller had in it.
    if (P(o)->count)
        *pt = centre(P(o));
    return 0;
}

vg_status vgoprb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    auto *p = P(o);
    *count = 0;
    *points = nullptr;
    if (p->count == 0)
        return 0;
    vg_rect e{};
    vgucpb(p->points, int32_t(p->count), 1, 0, &e);
    const vg_point c{e.x + e.width / 2, e.y + e.height / 2};
    vg_point q[4];
    // The bounds of the unrotated points are turned about their centre, so the frame follows the
    // polygon's angle.
    vg_status acc = vgucrr(&c, p->shape.angle, &e, q);
    if (vg_is_fatal(acc))
        return acc;
    merge(acc, four_points(ctx, q, points, count));
    *rotation = p->shape.angle;
    return acc;
}

vg_status vgopmu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    vg_status s = vgohmu(ctx, o, size, 1);
    const auto *p = P(o);
    // Each point counts 8 bytes, and twice when a rotated copy exists: four points give 32, or 64
    // when rotated. The base size is unaligned, so the one rounding below covers the whole, for an
    // alignment that is a power of two.
    const uint32_t n = *size + uint32_t(sizeof(vg_polygon_object) - sizeof(vg_shape)) + p->count * 8 +
                       (p->rotated ? p->count * 8 : 0);
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

vg_status vgopdr(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *p = P(o);
    if ((o->flags & VG_FLAG_EXCLUDED) || p->count == 0)
        return 0;
    vg_status acc = 0;
    // The fill needs at least three points and is drawn whether or not the polygon is closed. It
    // comes first so that the edge lies over it, and a fatal status ends the drawing.
    if (p->shape.fill_pattern != VG_PATTERN_TRANSPARENT && p->count > 2 &&
        (merge(acc, apply_fill(ctx, &p->shape)) || merge(acc, vguifp(&ctx->util, current(p), int32_t(p->count), nullptr, t))))
        return acc;
    if (p->shape.edge_pattern != VG_PATTERN_TRANSPARENT && !merge(acc, apply_edge(ctx, &p->shape, t)))
        merge(acc, p->closed ? vguipg(&ctx->util, current(p), int32_t(p->count), nullptr, t)
                             : vguipl(&ctx->util, current(p), int32_t(p->count), nullptr, t));
    return acc;
}

// Both point arrays are held by real pointers in memory; the base slots follow as for any shape.
vg_status vgopta(vg_context *ctx, vg_object *o) { return vgobta(ctx, o); }
