// The line (class 5): two end points with an optional arrowhead kind; a rotated line keeps its
// unrotated points and a rotated copy that boxes, hit tests and drawing use.
#include <cstdlib>
#include <initializer_list>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

vg_line_object *L(vg_object *o) { return reinterpret_cast<vg_line_object *>(o); }
// The shift rounds down, so a sum of -3 gives -2 where a division would give -1. The sums must fit
// in 32 bits.
vg_point centre(const vg_line_object *l) { return {(l->p1.x + l->p2.x) >> 1, (l->p1.y + l->p2.y) >> 1}; }

// Rotating by 0 about the centre rebuilds the rotated copy.
vg_status regenerate(vg_context *ctx, vg_object *o) {
    // At angle 0 the boxes, hit tests and drawing take p1 and p2, so there is no copy to rebuild.
    if (L(o)->shape.angle == 0)
        return 0;
    // Turning about the line's own centre leaves the centre where it is, so vgolro finds a shift
    // of 0 and p1 and p2 stay put.
    const vg_point c = centre(L(o));
    return vgolro(ctx, o, &c, 0);
}

} // namespace

// The rotated copy of an unrotated line is its points.
void vgolii(vg_line_object *l) {
    l->r1 = l->p1;
    l->r2 = l->p2;
}

// Mask bits 0x1, 0x2 and 0x4 say which of the first point, second point and arrowheads the record
// gives; without the last the context's default applies.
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
    vgolii(l);
    // The box is worked out while the rotated copy still equals the plain points, before the base
    // part is rotated; only then is the copy turned to the angle.
    if (l->shape.angle != 0 && !merge(acc, vgolbb(ctx, *out, 1)))
        merge(acc, regenerate(ctx, *out));
    return acc;
}

// The record may be meant for this class or for one it builds on, and vglcsu says which. A record
// for another class goes to that class's `st` slot, and the line's own points are then left alone.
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
            vgolii(l);
        if (merge(acc, vgohst(ctx, o, record, rc)))
            return acc;
        stale(o);
    } else if (ctx->util.classes[S].st && merge(acc, ctx->util.classes[S].st(ctx, o, record, rc))) {
        return acc;
    }
    // Done on both paths, because the shape's part of a record can change the angle without
    // touching the points.
    merge(acc, regenerate(ctx, o));
    return acc;
}

// The points returned are the unrotated ones, so they can be given back to vgolst with the same
// angle. A class without a `gt` slot leaves the record as it was and returns 0.
vg_status vgolgt(vg_context *ctx, vg_object *o, void *record, uint8_t rc) {
    uint8_t S = 0;
    vglcsu(ctx, &S, VG_CLASS_LINE, rc);
    if (S != VG_CLASS_LINE)
        return ctx->util.classes[S].gt ? ctx->util.classes[S].gt(ctx, o, record, rc) : 0;
    auto *rec = static_cast<vgol_record *>(record);
    if (rec->mask & 0x1)
        rec->p1 = L(o)->p1;
    if (rec->mask & 0x2)
        rec->p2 = L(o)->p2;
    if (rec->mask & 0x4)
        rec->arrowheads = L(o)->arrowheads;
    return vgohgt(ctx, o, record, rc);
}

// Kinds 1 and 4 write the line as stored bytes, 2 and 5 build an object from such bytes, and 3
// copies object to object. For 2 and 5 `o` therefore points at bytes and must not be read as a
// line.
vg_status vgolcn(vg_context *src, vg_object *o, vg_context *dst, void **result, int32_t kind) {
    vg_status acc = 0;
    if (kind < 1 || kind > 5 || merge(acc, vgohcn(src, o, dst, result, kind)) || !*result)
        return acc;
    if (kind == 1 || kind == 4) {
        // The line's part starts at byte 30: the four coordinates at 30, 34, 38 and 42 and the
        // arrowheads at 46. The rotated copy is not stored, since it follows from the points and
        // the angle.
        uint8_t *p = static_cast<uint8_t *>(*result) + 30;
        const auto *l = L(o);
        put_sm32(dst, p, l->p1.x);
        put_sm32(dst, p + 4, l->p1.y);
        put_sm32(dst, p + 8, l->p2.x);
        put_sm32(dst, p + 12, l->p2.y);
        put8(p + 16, l->arrowheads);
    } else if (kind == 2 || kind == 5) {
        // The header's length is asked of the source context, whose format the bytes are in.
        const uint8_t *p = reinterpret_cast<const uint8_t *>(o) + header_end(src);
        auto *obj = static_cast<vg_object *>(*result);
        auto *l = L(obj);
        l->p1 = {get_sm32(src, p), get_sm32(src, p + 4)};
        l->p2 = {get_sm32(src, p + 8), get_sm32(src, p + 12)};
        // Stored coordinates are checked before anything is computed from them. On failure
        // `*result` is already set, so the caller still has an object to dispose of.
        if (!coordinates_ok({l->p1.x, l->p1.y, l->p2.x, l->p2.y})) {
            merge(acc, VG_BAD_STORED_RECORD);
            return acc;
        }
        l->arrowheads = p[16];
        vgolii(l);
        if (l->shape.angle != 0 && !merge(acc, vgolbb(dst, obj, 1)))
            merge(acc, regenerate(dst, obj));
    } else {
        // Both objects are in memory, so the rotated copy is taken over as it is and needs no new
        // rotation.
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

// The centre is turned about c, p1 and p2 shift by as much as the centre moved, and the copy is
// made afresh by turning them about the new centre by the whole angle. If (0,0)-(100,0) has its
// centre taken from (50,0) to (0,50), p1 and p2 become (-50,50) and (50,50).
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
    // Starting again from the plain points, and not from the last copy, keeps rounding errors in
    // the copy from adding up over many turns.
    vgolii(l);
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
    // A move shifts both pairs alike, so the copy stays right without being rotated again.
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
    // Unequal scaling in x and y changes a line's slope, which a kept angle could not express. So
    // the rotated points become the line's own and the angle drops to 0: a scaled line is an
    // unrotated one with the same look.
    if (l->shape.angle != 0) {
        l->p1 = l->r1;
        l->p2 = l->r2;
        l->shape.angle = 0;
    }
    for (vg_point *p : {&l->p1, &l->p2})
        if (merge(acc, scale_coordinate(&p->x, p0->x, p1->x, p2->x)) || merge(acc, scale_coordinate(&p->y, p0->y, p1->y, p2->y)))
            return acc;
    vgolii(l);
    stale(o);
    merge(acc, base_scale(ctx, o, p0, p1, p2));
    return acc;
}

// Bit 1 of `kind` asks for the box of the bare points and bit 2 for the box of what is drawn; 3
// gives both, and each clears only its own stale flag. A horizontal line has a geometric height of
// 0.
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
        // Half of the margin goes on each side. With a line width of 20 and pixels of 10, f is 40
        // and the box starts 20 earlier and is 40 wider; an arrowhead unit of 100 makes that 70
        // and 140.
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
    // A line with a transparent edge shows nothing, so it cannot be hit; that is a plain miss with
    // status 0.
    if (l->shape.edge_pattern == VG_PATTERN_TRANSPARENT)
        return 0;
    const bool r = l->shape.angle != 0;
    if (vgucnl(p, r ? &l->r1 : &l->p1, r ? &l->r2 : &l->p2, t))
        *hit = o;
    return 0;
}

vg_status vgolpi(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    // The division drops the remainder, so a tolerance of 3 becomes 1.
    const vg_tolerance half{t->x / 2, t->y / 2};
    return vgolpn(ctx, o, p, &half, hit);
}

// The points are already rotated, so `*rotation` only reports the angle and must not be applied to
// them again. The array is allocated for the caller to free.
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
    // The shape's size is asked for with alignment 1, so that rounding happens once, at the end.
    // The alignment must be a power of two: a sum of 101 with alignment 8 gives 108 & ~7 = 104.
    vg_status s = vgohmu(ctx, o, size, 1);
    const uint32_t n = *size + uint32_t(sizeof(vg_line_object) - sizeof(vg_shape));
    *size = (n + alignment - 1) & ~(alignment - 1);
    return s;
}

namespace {

// An arrowhead's length: one arrowhead unit more for every 546 units of line width.
int32_t arrow_length(const vg_context *ctx, const vg_line_object *l) {
    // The division drops the remainder, so widths up to 545 give one unit, 546 gives two and 1200
    // gives three.
    return (l->shape.line_width / 546 + 1) * ctx->arrowhead_unit;
}

// A filled arrowhead with its tip at `tip`, pointing away from `tail`: a triangle one arrow
// length long and two thirds of it wide.
vg_status draw_arrowhead(vg_context *ctx, const vg_point &tip, const vg_point &tail, int32_t length,
                         const vg_view_transform *t) {
    // `back` is the direction from tip to tail; a full turn is 23040, so adding 5760 gives the
    // perpendicular. With the tip at (0,0), the tail at (300,0) and a length of 90 the corners are
    // (0,0), (90,30) and (90,-30).
    vg_status acc = 0;
    int16_t back = 0;
    int32_t ux = 0, uy = 0, nx = 0, ny = 0;
    if (merge(acc, vgucat(tail.y - tip.y, &back, tail.x - tip.x)) || merge(acc, vguctc(length, back, &ux)) ||
        merge(acc, vgucts(length, back, &uy)) || merge(acc, vguctc(length / 3, int16_t((back + 5760) % 23040), &nx)) ||
        merge(acc, vgucts(length / 3, int16_t((back + 5760) % 23040), &ny)))
        return acc;
    const vg_point head[3] = {tip, {tip.x + ux + nx, tip.y + uy + ny}, {tip.x + ux - nx, tip.y + uy - ny}};
    merge(acc, vguifp(&ctx->util, head, 3, nullptr, t));
    return acc;
}

} // namespace

vg_status vgoldr(vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *l = L(o);
    if ((o->flags & VG_FLAG_EXCLUDED) || l->shape.edge_pattern == VG_PATTERN_TRANSPARENT)
        return 0;
    const bool r = l->shape.angle != 0;
    vg_point a = r ? l->r1 : l->p1, b = r ? l->r2 : l->p2;
    vg_status acc = 0;
    if (l->arrowheads) {
        int32_t device_width = 0, dx = 0, dy = 0;
        if (merge(acc, vgunsc(l->shape.line_width, t->x_numerator + t->y_numerator, t->x_denominator + t->y_denominator,
                              int16_t(t->scale_exponent), &device_width)))
            return acc;
        const int32_t length = arrow_length(ctx, l);
        // dx and dy lead from a towards b by one arrow length. For a line thinner than 2 device
        // units they stay 0, so its shaft runs right to the tip.
        if (device_width >= 2) {
            int16_t theta = 0;
            if (merge(acc, vgucat(b.y - a.y, &theta, b.x - a.x)) || merge(acc, vguctc(length, theta, &dx)) ||
                merge(acc, vgucts(length, theta, &dy)))
                return acc;
        }
        if (std::abs(a.x - b.x) >= std::abs(dx) && std::abs(a.y - b.y) >= std::abs(dy)) {
            // The arrowheads are filled in the edge's colours and pattern.
            vg_shape as_fill = l->shape;
            as_fill.fill_colour = l->shape.edge_colour;
            as_fill.fill_background = l->shape.edge_background;
            as_fill.fill_pattern = l->shape.edge_pattern;
            if (merge(acc, apply_fill(ctx, &as_fill)))
                return acc;
            const vg_point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
            switch (l->arrowheads) {
            case 1:
            case 3:
                if (merge(acc, draw_arrowhead(ctx, a, b, length, t)))
                    return acc;
                // The shaft is pulled back to the arrowhead's base, so that a wide line does not
                // stick out beside the tip. Kind 3 goes on to the other end; the moved point still
                // lies on the line, so that head's direction holds.
                a = {a.x + dx, a.y + dy};
                if (l->arrowheads == 1)
                    break;
                [[fallthrough]];
            case 2:
                if (merge(acc, draw_arrowhead(ctx, b, a, length, t)))
                    return acc;
                b = {b.x - dx, b.y - dy};
                break;
            // The middle arrowheads have their base at the midpoint and point towards a for kind 4
            // and towards b for kind 5; the shaft keeps its full length.
            case 4:
                merge(acc, draw_arrowhead(ctx, {mid.x - dx, mid.y - dy}, b, length, t));
                break;
            case 5:
                merge(acc, draw_arrowhead(ctx, {mid.x + dx, mid.y + dy}, a, length, t));
                break;
            default:
                break;
            }
            if (vg_is_fatal(acc))
                return acc;
        }
    }
    // The edge is set up only now, since the arrowheads were drawn with the fill set up above.
    if (merge(acc, apply_edge(ctx, &l->shape, t)))
        return acc;
    merge(acc, vguidl(&ctx->util, a.x, a.y, b.x, b.y, (l->shape.drawing_styles & 0x38), t));
    return acc;
}

// The class part owns nothing: destroying and freeing a record are the shape's own.
vg_status vgolde(vg_context *ctx, vg_object *o) { return vgohde(ctx, o); }
vg_status vgolcf(vg_context *ctx, void *record) { return vgohcf(ctx, record); }
