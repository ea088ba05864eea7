// The arc (class 3): part of the ellipse inscribed in a rectangle between two angles, closed
// by a chord or as a pie; equal angles are the whole ellipse. A rotated arc keeps its
// rectangle and angles and an outline polygon regenerated from them.
#include <initializer_list>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

// Angles count 64 units to a degree, so 5760 is a quarter turn and 11520 a half turn. Start and
// end are kept within 0 to 23039 by vgoaad, which the span calculation and the mirroring rely on.
constexpr int32_t full_turn = 23040;

vg_arc_object *A(vg_object *o) { return reinterpret_cast<vg_arc_object *>(o); }
vg_point centre(const vg_rect &b) { return {b.x + (b.width >> 1), b.y + (b.height >> 1)}; }
vg_arc arc_of(const vg_arc_object *a) { return {a->rect, a->start, a->end}; }
bool whole(const vg_arc_object *a) { return a->start == a->end; }
// The outline belongs to the arc and goes with a non-zero angle: vgoaro builds it and drops it
// when the angle returns to 0. Testing the pointer as well makes the callers fall back to the
// plain arc when there are no points.
bool rotated(const vg_arc_object *a) { return a->shape.angle != 0 && a->outline; }
// The outline points that count: the last (closing) point is left out for a partial chord.
int32_t used_points(const vg_arc_object *a) {
    // Chord and pie share the same outline, since it is generated from rectangle and angles alone;
    // only this count tells them apart. A change of fill shape therefore alters how many points
    // are used, not the points.
    return a->outline_count - (!whole(a) && a->fill_shape == 1 ? 1 : 0);
}
// Rebuilds the outline by a rotation of 0 about the arc's own centre: the rectangle stays put, the
// total angle is unchanged, and vgoaro replaces the points. Needed after any change to rectangle,
// angles or rotation.
vg_status regenerate(vg_context *ctx, vg_object *o) {
    if (A(o)->shape.angle == 0)
        return 0;
    const vg_point c = centre(A(o)->rect);
    return vgoaro(ctx, o, &c, 0);
}
vg_status end_point(const vg_arc_object *a, int16_t angle, vg_point *p) {
    int32_t x = 0, y = 0;
    const vg_status s = vgu_ellipse_point(a->rect.width / 2, a->rect.height / 2, angle, &x, &y);
    const vg_point c = centre(a->rect);
    *p = {c.x + x, c.y + y};
    return s;
}

} // namespace

// Brings both angles into 0 to 23039: -5760 becomes 17280 and 23040 becomes 0. An arc given as 0
// to 23040 thus ends with equal angles, which is the form that means the whole ellipse.
void vgoaad(int16_t *start, int16_t *end) {
    for (int16_t *a : {start, end}) {
        int32_t v = *a;
        while (v < 0)
            v += full_turn;
        *a = int16_t(v % full_turn);
    }
}

// Tests the sector (pie) between the two angles, or the whole ellipse when they are equal. The
// centre is answered here because it has no direction to compare with the angles, yet belongs to
// every sector.
vg_status vgoaiw(const vg_point *p, const vg_arc *arc, uint8_t *answer) {
    if (!vgucie(p, &arc->rect)) {
        *answer = 0;
        return 0;
    }
    const vg_point c = centre(arc->rect);
    if (arc->start_angle == arc->end_angle || (p->x == c.x && p->y == c.y)) {
        *answer = 1;
        return 0;
    }
    return vgucpl(arc, p, answer);
}

// Tests the chord segment by correcting the sector answer with the triangle of the two end points
// and the centre. The answer is written only when the helper calls succeed.
vg_status vgoaic(const vg_point *p, const vg_arc *arc, uint8_t *answer) {
    uint8_t w = 0;
    vg_status acc = 0;
    if (merge(acc, vgoaiw(p, arc, &w)))
        return acc;
    int32_t span = arc->end_angle - arc->start_angle;
    // An arc may run through angle 0: from 20000 to 3000 the difference is -17000, and the added
    // turn gives a span of 6040.
    if (arc->end_angle < arc->start_angle)
        span += full_turn;
    // For a whole ellipse or exactly half of one the triangle has no area, so sector and segment
    // are the same.
    if (span == 0 || span == full_turn / 2) {
        *answer = w;
        return acc;
    }
    // Only the rectangle is filled in, as end_point reads nothing else of the object.
    vg_arc_object tmp{};
    tmp.rect = arc->rect;
    vg_point tri[3];
    if (merge(acc, end_point(&tmp, arc->start_angle, &tri[0])) || merge(acc, end_point(&tmp, arc->end_angle, &tri[1])))
        return acc;
    tri[2] = centre(arc->rect);
    const bool t = vgucip(p, tri, 3);
    *answer = span > full_turn / 2 ? (t || w) : (w && !t);
    return acc;
}

// Takes the fill shape and closing from the context's defaults, then lets the masked record fields
// override them. The outline comes last, because it needs the final rectangle and angles as well
// as any rotation set by the base part.
vg_status vgoacr(vg_context *ctx, vg_object **out, void *record) {
    vg_status acc = 0;
    if (merge(acc, vgohcr(ctx, out, record)) || !*out)
        return acc;
    auto *a = A(*out);
    a->fill_shape = ctx->default_arc_fill;
    a->closed = ctx->default_arc_closed;
    auto *rec = static_cast<vgoa_record *>(record);
    if (rec->mask & 0x1) {
        a->rect = rec->rect;
        a->start = rec->start;
        a->end = rec->end;
        vgoaad(&a->start, &a->end);
    }
    if (rec->mask & 0x2)
        a->closed = rec->closed;
    if (rec->mask & 0x4)
        a->fill_shape = rec->fill_shape;
    merge(acc, regenerate(ctx, *out));
    return acc;
}

// Sets the arc's own fields or passes the record to the class that vglcsu picks for it. The
// outline is rebuilt on both paths, since a record of a base class may change the shape as well.
vg_status vgoast(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    if (!o)
        return VG_NULL_OBJECT;
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_ARC, rc);
    vg_status acc = 0;
    if (S == VG_CLASS_ARC) {
        if (merge(acc, vgohst(ctx, o, record, rc)))
            return acc;
        auto *rec = static_cast<vgoa_record *>(record);
        auto *a = A(o);
        if (rec->mask & 0x1) {
            a->rect = rec->rect;
            a->start = rec->start;
            a->end = rec->end;
            vgoaad(&a->start, &a->end);
            stale(o);
        }
        if (rec->mask & 0x2)
            a->closed = rec->closed;
        // The bounding box depends on chord or pie, so it goes stale here; closing only adds edge
        // lines and leaves the box valid.
        if (rec->mask & 0x4) {
            a->fill_shape = rec->fill_shape;
            stale(o);
        }
    } else if (ctx->util.classes[S].st && merge(acc, ctx->util.classes[S].st(ctx, o, record, rc))) {
        return acc;
    }
    merge(acc, regenerate(ctx, o));
    return acc;
}

vg_status vgoagt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_ARC, rc);
    if (S != VG_CLASS_ARC)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, rc) : 0;
    auto *rec = static_cast<vgoa_record *>(record);
    const auto *a = A(o);
    if (rec->mask & 0x1) {
        rec->rect = a->rect;
        rec->start = a->start;
        rec->end = a->end;
    }
    if (rec->mask & 0x2)
        rec->closed = a->closed;
    if (rec->mask & 0x4)
        rec->fill_shape = a->fill_shape;
    return vgohgt(ctx, o, record, rc);
}

// Kinds 1 and 4 write the stored form, 2 and 5 read it, and 3 copies in memory; any other kind
// returns 0 without touching the result. The base class makes the result first and the arc's
// fields are then added.
vg_status vgoacn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (kind < 1 || kind > 5 || merge(acc, vgohcn(src, o, dst, result, kind)) || !*result)
        return acc;
    // The stored part takes 22 bytes: four 32-bit rectangle values, two 16-bit angles, then fill
    // shape and closing at 20 and 21. The writing and reading branches must keep the same offsets.
    // The outline is not stored.
    if (kind == 1 || kind == 4) {
        uint8_t *p = static_cast<uint8_t *>(*result) + 30;
        const auto *a = A(o);
        put_sm32(dst, p, a->rect.x);
        put_sm32(dst, p + 4, a->rect.y);
        put_sm32(dst, p + 8, a->rect.width);
        put_sm32(dst, p + 12, a->rect.height);
        put_sm16(dst, p + 16, a->start);
        put_sm16(dst, p + 18, a->end);
        put8(p + 20, a->fill_shape);
        put8(p + 21, a->closed);
    } else if (kind == 2 || kind == 5) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + header_end(src);
        auto *obj = static_cast<vg_object *>(*result);
        auto *a = A(obj);
        a->rect = {get_sm32(src, p), get_sm32(src, p + 4), get_sm32(src, p + 8), get_sm32(src, p + 12)};
        // Stored coordinates are checked before anything is calculated from them.
        if (!coordinates_ok({a->rect.x, a->rect.y, a->rect.width, a->rect.height})) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        a->start = get_sm16(src, p + 16);
        a->end = get_sm16(src, p + 18);
        vgoaad(&a->start, &a->end);
        a->fill_shape = p[20];
        a->closed = p[21];
        // The outline is made anew from the stored rectangle, angles and rotation.
        merge(acc, regenerate(dst, obj));
    } else {
        auto *d = static_cast<vg_arc_object *>(*result);
        const auto *a = A(o);
        d->rect = a->rect;
        d->start = a->start;
        d->end = a->end;
        d->fill_shape = a->fill_shape;
        d->closed = a->closed;
        // A missing outline gives a count of 0, so the copy never claims points it lacks. The
        // points are duplicated because each arc frees its own.
        d->outline_count = a->outline ? a->outline_count : 0;
        merge(acc, copy_points(dst, a->outline, d->outline_count, &d->outline));
    }
    return acc;
}

// The outline must go before the base class disposes of the object that holds its pointer.
vg_status vgoade(vg_context *ctx, vg_object *o) {
    vg_free(ctx, A(o)->outline);
    A(o)->outline = nullptr;
    return vgohde(ctx, o);
}

vg_status vgoagc(vg_context *, vg_object *o, vg_point *p) {
    *p = centre(A(o)->rect);
    return 0;
}

vg_status vgoamv(vg_context *ctx, vg_object *o, const vg_point *d) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *a = A(o);
    a->rect.x += d->x;
    a->rect.y += d->y;
    // A move shifts the existing outline points along with the rectangle, so nothing has to be
    // regenerated.
    if (a->shape.angle != 0)
        for (int32_t i = 0; i < a->outline_count && a->outline; ++i) {
            a->outline[i].x += d->x;
            a->outline[i].y += d->y;
        }
    stale(o);
    return base_move(ctx, o, d);
}

// Turns the arc's centre about c and shifts the unrotated rectangle by the same amount; the tilt
// itself lives only in the angle and the outline.
vg_status vgoaro(vg_context *ctx, vg_object *o, const vg_point *c, int32_t angle) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *a = A(o);
    vg_status acc = 0;
    const vg_point g = centre(a->rect);
    vg_point g2 = g;
    if (merge(acc, vgucrp(c, angle, &g, &g2)))
        return acc;
    a->rect.x += g2.x - g.x;
    a->rect.y += g2.y - g.y;
    const int16_t total = add_angle(a->shape.angle, angle);
    if (total != 0) {
        vg_point *raw = nullptr, *turned = nullptr;
        int32_t n = 0;
        const vg_arc arc = arc_of(a);
        // The outline is always generated from the unrotated arc and turned by the total angle,
        // not by turning the old points further, so rounding errors do not add up over repeated
        // rotations.
        if (merge(acc, vgup2a(&ctx->util, &arc, &raw, &n, 1)))
            return acc;
        merge(acc, rotated_copy(ctx, &g2, total, raw, n, &turned));
        vg_free(ctx, raw);
        if (vg_is_fatal(acc) || !turned)
            return acc;
        vg_free(ctx, a->outline);
        a->outline = turned;
        a->outline_count = n;
    } else {
        vg_free(ctx, a->outline);
        a->outline = nullptr;
        a->outline_count = 0;
    }
    a->shape.angle = total;
    stale(o);
    merge(acc, base_rotate(ctx, o, c, angle));
    return acc;
}

// Scales the rectangle, then handles mirroring, which a rectangle cannot express: start, end and
// rotation have to be changed to match.
vg_status vgoasc(vg_context *ctx, vg_object *o, const vg_point *p0, const vg_point *p1, const vg_point *p2) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *a = A(o);
    vg_status acc = 0;
    vg_point c = centre(a->rect);
    if (merge(acc, vgucscr(&a->rect, &c, a->shape.angle, p0, p1, p2, 1, &a->rect)))
        return acc;
    // The axis is mirrored when p1 and p2 lie on opposite sides of p0: with p0 at 0, p1 at 100 and
    // p2 at -50 the product is negative. The 64-bit values keep the differences from overflowing.
    const bool mx = (int64_t(p2->x) - p0->x) * (int64_t(p1->x) - p0->x) < 0;
    const bool my = (int64_t(p2->y) - p0->y) * (int64_t(p1->y) - p0->y) < 0;
    if (mx) {
        if (!whole(a)) {
            // A left-right mirror maps an angle v to half a turn minus v; 34560 is that half turn
            // plus a full one, which keeps the result from going negative. Start and end swap
            // because mirroring reverses the direction: 0 to 5760 becomes 5760 to 11520.
            auto M = [](int32_t v) { return (v < 0 || v > 11519) ? 34560 : 11520; };
            const int32_t s = a->start, e = a->end;
            a->start = int16_t(M(e) - e);
            a->end = int16_t(M(s) - s);
        }
        a->shape.angle = int16_t(-a->shape.angle);
    }
    if (my) {
        if (!whole(a)) {
            const int32_t s = a->start, e = a->end;
            // A top-bottom mirror negates and swaps: 0 to 5760 becomes -5760 to 0, which vgoaad
            // below turns into 17280 to 0.
            a->start = int16_t(-e);
            a->end = int16_t(-s);
        }
        a->shape.angle = int16_t(-a->shape.angle);
    }
    vgoaad(&a->start, &a->end);
    // Must follow the mirroring, as the outline is built from the new angles and rotation.
    if (merge(acc, regenerate(ctx, o)))
        return acc;
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

vg_status vgoabb(vg_context *ctx, vg_object *o, int32_t kind) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *a = A(o);
    vg_rect box{};
    vg_status acc = 0;
    if (rotated(a)) {
        vgucpb(a->outline, used_points(a), 1, 0, &box);
    } else {
        const vg_arc arc = arc_of(a);
        if (merge(acc, vgucab(&arc, a->fill_shape, &box)))
            return acc;
    }
    store_boxes(ctx, &a->shape, box, kind);
    return acc;
}

// Hits the arc when the point is near its visible edge: the curve, and for a closed partial arc
// also the chord or the two radii. A transparent edge is never hit.
vg_status vgoapn(vg_context *, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *a = A(o);
    if (a->shape.edge_pattern == VG_PATTERN_TRANSPARENT)
        return 0;
    vg_status acc = 0;
    bool near = false;
    if (rotated(a)) {
        // A closed or whole arc is tested as a polygon, including the side from last point to
        // first; an open one as a polyline.
        near = (a->closed || whole(a)) ? vgucnp(p, a->outline, used_points(a), t) : vgucni(p, a->outline, used_points(a), t);
    } else {
        const vg_arc arc = arc_of(a);
        uint8_t n = 0;
        if (merge(acc, vgucna(p, &arc, t, &n)))
            return acc;
        near = n;
        if (!near && a->closed && !whole(a)) {
            vg_point s, e;
            if (merge(acc, end_point(a, a->start, &s)) || merge(acc, end_point(a, a->end, &e)))
                return acc;
            const vg_point c = centre(a->rect);
            near = a->fill_shape == 1 ? vgucnl(p, &s, &e, t) : (vgucnl(p, &e, &c, t) || vgucnl(p, &s, &c, t));
        }
    }
    if (near)
        *hit = o;
    return acc;
}

vg_status vgoapi(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *a = A(o);
    // Without a fill there is no interior to pick, so only the edge counts, with half the
    // tolerance.
    if (a->shape.fill_pattern == VG_PATTERN_TRANSPARENT) {
        const vg_tolerance half{t->x / 2, t->y / 2};
        return vgoapn(ctx, o, p, &half, hit);
    }
    vg_status acc = 0;
    uint8_t in = 0;
    if (rotated(a)) {
        in = uint8_t(vgucip(p, a->outline, used_points(a)));
    } else {
        const vg_arc arc = arc_of(a);
        // Only a partial chord needs the segment test; a pie and a whole ellipse are both covered
        // by the sector test.
        acc = (a->fill_shape != 0 && !whole(a)) ? vgoaic(p, &arc, &in) : vgoaiw(p, &arc, &in);
    }
    if (in)
        *hit = o;
    return acc;
}

// Hands back the four corners of the box that turns with the arc, and its rotation.
vg_status vgoarb(vg_context *ctx, vg_object *o, vg_point **points, int32_t *count, int16_t *rotation) {
    auto *a = A(o);
    vg_point q[4];
    vg_status acc = 0;
    if (a->shape.angle != 0) {
        vg_rect r = a->rect;
        const vg_arc arc = arc_of(a);
        if (!whole(a) && merge(acc, vgucab(&arc, a->fill_shape, &r)))
            return acc;
        // The box of a partial arc is turned about the centre of the full rectangle, not its own,
        // because the outline was turned about that point too.
        const vg_point c = centre(a->rect);
        if (merge(acc, vgucrr(&c, a->shape.angle, &r, q)))
            return acc;
    } else {
        if ((o->flags & VG_FLAG_GEOMETRY_STALE) && merge(acc, vgoabb(ctx, o, 1)))
            return acc;
        box_corners_ccw(o->geometric, q);
    }
    *rotation = a->shape.angle;
    merge(acc, four_points(ctx, q, points, count));
    return acc;
}

vg_status vgoamu(vg_context *ctx, vg_object *o, uint32_t *size, uint32_t alignment) {
    // The base size is asked for with alignment 1 so that padding is added once, at the end. Each
    // outline point counts 8 bytes. The rounding needs a power of two: 130 with alignment 8 gives
    // 136.
    vg_status s = vgohmu(ctx, o, size, 1);
    const auto *a = A(o);
    const uint32_t n = *size + uint32_t(sizeof(vg_arc_object) - sizeof(vg_shape)) +
                       (a->shape.angle && a->outline ? uint32_t(a->outline_count) * 8 : 0);
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

vg_status vgoadr(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *a = A(o);
    if (o->flags & VG_FLAG_EXCLUDED)
        return 0;
    vg_status acc = 0;
    const vg_arc arc = arc_of(a);
    // The fill comes first so that the edge is drawn over it. It ignores the closed flag, which
    // governs only the edge lines.
    if (a->shape.fill_pattern != VG_PATTERN_TRANSPARENT) {
        if (rotated(a)) {
            if (!merge(acc, apply_fill(ctx, &a->shape)))
                merge(acc, vguifp(&ctx->util, a->outline, used_points(a), nullptr, t));
        } else if (!merge(acc, apply_arc_fill(ctx, &a->shape, a->fill_shape))) {
            merge(acc, vguifa(&ctx->util, &arc, t));
        }
    }
    if (vg_is_fatal(acc) || a->shape.edge_pattern == VG_PATTERN_TRANSPARENT || merge(acc, apply_edge(ctx, &a->shape, t)))
        return acc;
    if (rotated(a)) {
        if (a->closed || whole(a))
            merge(acc, vguipg(&ctx->util, a->outline, used_points(a), nullptr, t));
        else
            merge(acc, vguipl(&ctx->util, a->outline, a->outline_count - 1, nullptr, t));
        return acc;
    }
    if (merge(acc, vguiar(&ctx->util, &arc, t)) || !a->closed || whole(a))
        return acc;
    vg_point start{}, end{};
    if (merge(acc, vgucep(&arc, &start, &end)))
        return acc;
    // A chord closes the arc from its start to its end point, a pie through the centre.
    if (a->fill_shape != 0) {
        merge(acc, vguiln(&ctx->util, start.x, start.y, end.x, end.y, t));
    } else {
        const vg_point c = centre(a->rect);
        if (!merge(acc, vguiln(&ctx->util, end.x, end.y, c.x, c.y, t)))
            merge(acc, vguiln(&ctx->util, start.x, start.y, c.x, c.y, t));
    }
    return acc;
}

// The arc keeps no attributes beyond the shape's own.
vg_status vgoacf(vg_context *ctx, void *record) { return vgohcf(ctx, record); }

// The outline is held by a real pointer in memory, so only the base slots remain to re-store.
vg_status vgoata(vg_context *ctx, vg_object *o) { return vgobta(ctx, o); }
