// Selection handles of every class: hit tests on them (the `ch` slot; only selected objects
// have handles) and their drawing (the `hl` slot): reshape handles for kind 1, the handles of
// the geometric box for other kinds. A handle is a filled square of the handle size.
#include <cstdlib>

#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

bool selected(const vg_object *o) { return (o->flags & VG_FLAG_SELECTED) != 0; }

// Recomputes just the geometric box, and only if it is marked stale. Callers must merge the status
// before they read o->geometric.
vg_status fresh_box(vg_context *ctx, vg_object *o) {
    return (o->flags & VG_FLAG_GEOMETRY_STALE) ? vg_boxes(ctx, o, 1) : 0;
}

// Answers whether the point falls on one of n handle positions. The flag picks the end the walk
// starts from; the caller learns that a handle was hit, not which one. With n = 0 the answer is
// false.
bool any_handle(const vg_point *handles, int32_t n, const vg_point *p, const vg_tolerance *t, bool last_first) {
    for (int32_t k = 0; k < n; ++k)
        if (vgucph(&handles[last_first ? n - 1 - k : k], p, t))
            return true;
    return false;
}

// The corners of a box turned about its centre; how many of them are handles depends on
// which sides are empty.
vg_status turned_corners(const vg_rect &box, int16_t angle, vg_point q[4], int32_t *n) {
    const vg_point c{box.x + (box.width >> 1), box.y + (box.height >> 1)};
    // All four corners are computed even when fewer are reported; callers must use just the first
    // *n.
    const vg_status s = vgucrr(&c, angle, &box, q);
    if (box.width && box.height) {
        *n = 4;
    } else if (box.width || box.height) {
        // With one side empty the corners coincide in pairs. Index 2 is the corner opposite index
        // 0 and so the other end whichever side is empty; it moves next to index 0 so that the
        // first two entries are the handles.
        q[1] = q[2];
        *n = 2;
    } else {
        *n = 1;
    }
    return s;
}

// The reshape handles of an arc: its two ends (from the outline when rotated), or the corners
// of the ellipse's box for a whole ellipse.
vg_status arc_reshape_handles(const vg_arc_object *a, vg_point q[4], int32_t *count) {
    int32_t n = 0;
    vg_status acc = 0;
    // Equal angles mean a whole ellipse, which has no ends to take hold of, so the corners of its
    // box serve instead.
    if (a->start == a->end) {
        acc = turned_corners(a->rect, a->shape.angle, q, &n);
    } else if (a->shape.angle && a->outline) {
        q[n++] = a->outline[0];
        if (a->outline_count > 2)
            q[n++] = a->outline[a->outline_count - 2];
    } else {
        // The ellipse points come back relative to the centre, which is added to each. x and y are
        // reused for the second end, so the first must be stored before the second call.
        const vg_point c{a->rect.x + (a->rect.width >> 1), a->rect.y + (a->rect.height >> 1)};
        int32_t x = 0, y = 0;
        if (merge(acc, vgu_ellipse_point(a->rect.width / 2, a->rect.height / 2, a->start, &x, &y)))
            return acc;
        q[n++] = {c.x + x, c.y + y};
        if (merge(acc, vgu_ellipse_point(a->rect.width / 2, a->rect.height / 2, a->end, &x, &y)))
            return acc;
        // Ends that round to the same point give one handle instead of two on top of each other.
        if (c.x + x != q[0].x || c.y + y != q[0].y)
            q[n++] = {c.x + x, c.y + y};
    }
    *count = n;
    return acc;
}

// Shared by the classes for every request that concerns the geometric box. A miss does not write
// to hit, so callers clear it beforehand.
vg_status box_hit(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, vg_object **hit) {
    vg_status acc = 0;
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    if (vgucbh(&o->geometric, p, t))
        *hit = o;
    return acc;
}

} // namespace

vg_status vgorch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    if (!selected(o))
        return 0;
    // Kind 1 tests the four corners kept in the rectangle, so no box has to be refreshed; other
    // kinds go through box_hit.
    if (kind == 1) {
        if (any_handle(reinterpret_cast<vg_rectangle_object *>(o)->corners, 4, p, t, false))
            *hit = o;
        return 0;
    }
    return box_hit(ctx, o, p, t, hit);
}

// The kind is ignored: a line is tested on the handles of its geometric box for each request.
vg_status vgolch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    return selected(o) ? box_hit(ctx, o, p, t, hit) : 0;
}

vg_status vgooch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    if (!selected(o))
        return 0;
    if (kind != 1)
        return box_hit(ctx, o, p, t, hit);
    auto *v = reinterpret_cast<vg_oval_object *>(o);
    vg_point q[4];
    // The corners are turned about the box's centre on each call. An oval with an empty side needs
    // no special case here, since coinciding corners merely test the same point again.
    const vg_point c{v->box.x + (v->box.width >> 1), v->box.y + (v->box.height >> 1)};
    const vg_status s = vgucrr(&c, v->shape.angle, &v->box, q);
    // The corners are meaningful only if the turn did not fail fatally; a lesser status still
    // allows a hit and is passed on.
    if (!vg_is_fatal(s) && any_handle(q, 4, p, t, true))
        *hit = o;
    return s;
}

vg_status vgopch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    // A polygon without points has no handles of either kind, so it is left before any box is
    // computed.
    auto *g = reinterpret_cast<vg_polygon_object *>(o);
    if (!selected(o) || g->count == 0)
        return 0;
    if (kind != 1)
        return box_hit(ctx, o, p, t, hit);
    // Every vertex is a reshape handle. The turned copy is used if there is an angle and the copy
    // exists; otherwise the plain points are. vgophl makes the same choice, which keeps the tested
    // handles where they are drawn.
    const vg_point *current = g->shape.angle && g->rotated ? g->rotated : g->points;
    if (any_handle(current, int32_t(g->count), p, t, true))
        *hit = o;
    return 0;
}

vg_status vgoach(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    if (!selected(o))
        return 0;
    if (kind != 1)
        return box_hit(ctx, o, p, t, hit);
    vg_point q[4];
    int32_t n = 0;
    vg_status acc = 0;
    // The positions come from the helper that vgoahl also draws from, so a change there affects
    // both hit testing and drawing.
    if (merge(acc, arc_reshape_handles(reinterpret_cast<vg_arc_object *>(o), q, &n)))
        return acc;
    if (any_handle(q, n, p, t, false))
        *hit = o;
    return acc;
}

// An unselected image leaves the hit as it was.
vg_status vgoich(vg_context *, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t, vg_object **hit) {
    // A selected image overwrites the hit either way, with null on a miss. The geometric box is
    // read as it stands, without fresh_box.
    if (selected(o))
        *hit = vgucbh(&o->geometric, p, t) ? o : nullptr;
    return 0;
}

vg_status vgosch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    if (!selected(o))
        return 0;
    vg_status acc = 0;
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    // For kind 1 the whole interior of the box counts as a hit, not just its handles. Both tests
    // read the geometric box, hence the refresh above.
    if (kind == 1 ? vgucir(p, &o->geometric) : vgucbh(&o->geometric, p, t))
        *hit = o;
    return acc;
}

vg_status vgotch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    if (!selected(o))
        return 0;
    vg_status acc = 0;
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    // Kind 1 hands the question to the ordinary inside test for this class, which then sets the
    // hit and the status itself.
    if (kind == 1)
        return vgotpi(ctx, o, p, t, hit);
    if (vgucbh(&o->geometric, p, t))
        *hit = o;
    return acc;
}

// The handles of a selected group are tried first and win over anything inside it. If they are
// missed, or the group is not selected, the search goes on into the members with the same kind.
vg_status vgogch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    auto *g = reinterpret_cast<vg_group *>(o);
    if (selected(o) && vgucbh(&o->geometric, p, t)) {
        *hit = o;
        return 0;
    }
    // The same clip rule as for ordinary hits: a point outside the bottom rectangle's box cannot
    // reach any member's handles.
    if (g->clip && g->count && vglsup(ctx, VG_CLASS_RECTANGLE, g->members[0]->cls) &&
        !vgucir(p, &reinterpret_cast<vg_rectangle_object *>(g->members[0])->box))
        return 0;
    vg_status acc = 0;
    for (int32_t i = g->count - 1; i >= 0 && !*hit; --i) {
        vg_object *m = g->members[i];
        const vg_class *c = vg_class_of(ctx, m);
        // A nested group is entered even when it is not selected, because selected objects may lie
        // inside it. Other members need the selected flag, and classes without this slot are
        // passed over.
        if ((selected(m) || vglsup(ctx, VG_CLASS_GROUP, m->cls)) && c && c->ch &&
            merge(acc, c->ch(ctx, m, p, t, kind, hit)))
            return acc;
    }
    return acc;
}

// ---- Drawing the handles (the `hl` slot) --------------------------------------------------

namespace hfk {

// The point is the middle of the square, with the half size cut to whole units. A 5 by 5 handle at
// (10, 10) becomes {8, 8, 5, 5}.
vg_status draw_handle(vg_context *ctx, const vg_point &p, const vg_point *size, const vg_view_transform *t) {
    const vg_rect r{p.x - size->x / 2, p.y - size->y / 2, size->x, size->y};
    return vguifr(&ctx->util, &r, t);
}

// Draws the four corners and the four side middles, going round from the origin corner. It does
// not look at the size of the box, so on an empty one all eight land on the same point; callers
// wanting fewer use sized_box_handles.
vg_status draw_box_handles(vg_context *ctx, const vg_rect &b, const vg_point *size, const vg_view_transform *t) {
    const int32_t l = b.x, m = b.x + b.width / 2, r = b.x + b.width, tp = b.y, c = b.y + b.height / 2, bt = b.y + b.height;
    const vg_point at[8] = {{l, tp}, {m, tp}, {r, tp}, {r, c}, {r, bt}, {m, bt}, {l, bt}, {l, c}};
    vg_status acc = 0;
    for (const vg_point &p : at)
        if (merge(acc, draw_handle(ctx, p, size, t)))
            return acc;
    return acc;
}

} // namespace hfk

namespace {

// One handle, two along the side that is not empty, or the box's eight.
vg_status sized_box_handles(vg_context *ctx, const vg_rect &b, const vg_point *size, const vg_view_transform *t,
                            bool against_size) {
    // With against_size a side shorter than a handle counts as empty, since handles at its two
    // ends would overlap. For a handle of 6 and a box of 40 by 4, that leaves two handles along
    // the width; without it the height of 4 is enough for all eight.
    const bool wide = against_size ? b.width >= size->x : b.width != 0;
    const bool tall = against_size ? b.height >= size->y : b.height != 0;
    if (wide && tall)
        return draw_box_handles(ctx, b, size, t);
    vg_status acc = 0;
    if (merge(acc, draw_handle(ctx, {b.x, b.y}, size, t)))
        return acc;
    if (wide)
        merge(acc, draw_handle(ctx, {b.x + b.width, b.y}, size, t));
    else if (tall)
        merge(acc, draw_handle(ctx, {b.x, b.y + b.height}, size, t));
    return acc;
}

// Draws the first n points in order and stops at the first failure that merge reports; handles
// already drawn stay.
vg_status handles_at(vg_context *ctx, const vg_point *q, int32_t n, const vg_point *size, const vg_view_transform *t) {
    vg_status acc = 0;
    for (int32_t i = 0; i < n; ++i)
        if (merge(acc, draw_handle(ctx, q[i], size, t)))
            return acc;
    return acc;
}

} // namespace

// Like the other drawing slots here, this one does not look at the selected flag, so the caller
// decides which objects show handles.
vg_status vgorhl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *r = reinterpret_cast<vg_rectangle_object *>(o);
    if (kind != 1) {
        vg_status acc = 0;
        if (merge(acc, fresh_box(ctx, o)))
            return acc;
        merge(acc, sized_box_handles(ctx, o->geometric, size, t, true));
        return acc;
    }
    // Reshape handles are thinned by the same measure as the box handles: each side is compared
    // with the handle size, using the unturned box, whose sides keep their length under rotation.
    const bool wide = r->box.width >= size->x, tall = r->box.height >= size->y;
    if (wide && tall) {
        const vg_point q[4] = {r->corners[3], r->corners[2], r->corners[1], r->corners[0]};
        return handles_at(ctx, q, 4, size, t);
    }
    if (!wide && !tall)
        return draw_handle(ctx, r->corners[0], size, t);
    // One side is shorter than a handle, so two opposite corners are enough to mark the ends of
    // the long side, whichever side that is.
    const vg_point q[2] = {r->corners[0], r->corners[2]};
    return handles_at(ctx, q, 2, size, t);
}

vg_status vgolhl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *l = reinterpret_cast<vg_line_object *>(o);
    // Both distances must be below the handle size to reduce the line to one handle. A long
    // horizontal line has a zero y distance but still gets two.
    if (std::abs(l->p1.x - l->p2.x) < size->x && std::abs(l->p1.y - l->p2.y) < size->y)
        return draw_handle(ctx, l->p1, size, t);
    // r1 and r2 are the ends to use when the line has an angle; p1 and p2 are the unturned ends.
    const bool r = l->shape.angle != 0;
    const vg_point q[2] = {r ? l->r1 : l->p1, r ? l->r2 : l->p2};
    return handles_at(ctx, q, 2, size, t);
}

vg_status vgoohl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if (kind == 1) {
        auto *v = reinterpret_cast<vg_oval_object *>(o);
        vg_point q[4];
        int32_t n = 0;
        // turned_corners sets n to 4, 2 or 1 according to the empty sides, so a flat oval does not
        // get two handles on the same spot.
        if (merge(acc, turned_corners(v->box, v->shape.angle, q, &n)))
            return acc;
        merge(acc, handles_at(ctx, q, n, size, t));
        return acc;
    }
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    merge(acc, sized_box_handles(ctx, o->geometric, size, t, false));
    return acc;
}

vg_status vgophl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    auto *g = reinterpret_cast<vg_polygon_object *>(o);
    if (g->count == 0)
        return 0;
    // Vertex handles are drawn from the points directly; the geometric box is refreshed only on
    // the other path, which needs it.
    if (kind == 1)
        return handles_at(ctx, g->shape.angle && g->rotated ? g->rotated : g->points, int32_t(g->count), size, t);
    vg_status acc = 0;
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    merge(acc, sized_box_handles(ctx, o->geometric, size, t, false));
    return acc;
}

vg_status vgoahl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if (kind == 1) {
        vg_point q[4];
        int32_t n = 0;
        // Nothing is drawn if the ends cannot be computed, as q and n are then not complete.
        if (merge(acc, arc_reshape_handles(reinterpret_cast<vg_arc_object *>(o), q, &n)))
            return acc;
        merge(acc, handles_at(ctx, q, n, size, t));
        return acc;
    }
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    merge(acc, sized_box_handles(ctx, o->geometric, size, t, false));
    return acc;
}

vg_status vgoihl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    // All eight handles are drawn for each kind and size of image, from the geometric box without
    // a refresh.
    return draw_box_handles(ctx, o->geometric, size, t);
}

vg_status vgoshl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    // Unlike the classes that go through sized_box_handles, this one draws all eight even when a
    // side of the box is empty.
    merge(acc, draw_box_handles(ctx, o->geometric, size, t));
    return acc;
}

vg_status vgothl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    vg_status acc = 0;
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    auto *x = reinterpret_cast<vg_text_object *>(o);
    // Only turned text needs corners of its own: they are worked out from the text's box and
    // angle. Upright text takes the box handles below, also for kind 1.
    if (kind == 1 && x->shape.angle != 0) {
        vg_point q[4];
        int32_t n = 0;
        if (merge(acc, turned_corners(x->box, x->shape.angle, q, &n)))
            return acc;
        merge(acc, handles_at(ctx, q, n, size, t));
        return acc;
    }
    merge(acc, sized_box_handles(ctx, o->geometric, size, t, false));
    return acc;
}

vg_status vgoghl(vg_context *ctx, vg_object *o, const vg_point *size, int32_t kind, const vg_view_transform *t) {
    if (hidden(o))
        return VG_HIDDEN;
    if (!vglsup(ctx, VG_CLASS_GROUP, o->cls))
        return VG_NOT_A_GROUP;
    // An empty group has nothing to frame, and kinds other than 0 and 1 draw nothing; both count
    // as success.
    if (reinterpret_cast<vg_group *>(o)->count == 0 || (kind != 0 && kind != 1))
        return 0;
    vg_status acc = 0;
    if (merge(acc, fresh_box(ctx, o)))
        return acc;
    // These are the handles of the group as a whole. Members are not visited, so handles of
    // objects selected inside it are not drawn from here.
    merge(acc, draw_box_handles(ctx, o->geometric, size, t));
    return acc;
}
