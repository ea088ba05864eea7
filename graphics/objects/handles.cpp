// Hit tests on selection handles (the `ch` slot of every class): reshape handles for kind 1,
// the handles of the geometric box for other kinds. Only selected objects have handles.
#include "class_slots.h"
#include "objects_internal.h"

using namespace hfk;

namespace {

bool selected(const vg_object *o) { return (o->flags & VG_FLAG_SELECTED) != 0; }

vg_status fresh_box(vg_context *ctx, vg_object *o) {
    return (o->flags & VG_FLAG_GEOMETRY_STALE) ? vg_boxes(ctx, o, 1) : 0;
}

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
    const vg_status s = vgucrr(&c, angle, &box, q);
    if (box.width && box.height) {
        *n = 4;
    } else if (box.width || box.height) {
        q[1] = q[2];
        *n = 2;
    } else {
        *n = 1;
    }
    return s;
}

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
    if (kind == 1) {
        if (any_handle(reinterpret_cast<vg_rectangle_object *>(o)->corners, 4, p, t, false))
            *hit = o;
        return 0;
    }
    return box_hit(ctx, o, p, t, hit);
}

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
    const vg_point c{v->box.x + (v->box.width >> 1), v->box.y + (v->box.height >> 1)};
    const vg_status s = vgucrr(&c, v->shape.angle, &v->box, q);
    if (!vg_is_fatal(s) && any_handle(q, 4, p, t, true))
        *hit = o;
    return s;
}

vg_status vgopch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    if (hidden(o))
        return VG_HIDDEN;
    auto *g = reinterpret_cast<vg_polygon_object *>(o);
    if (!selected(o) || g->count == 0)
        return 0;
    if (kind != 1)
        return box_hit(ctx, o, p, t, hit);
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
    auto *a = reinterpret_cast<vg_arc_object *>(o);
    vg_point q[4];
    int32_t n = 0;
    vg_status acc = 0;
    if (a->start == a->end) {
        if (merge(acc, turned_corners(a->rect, a->shape.angle, q, &n)))
            return acc;
    } else if (a->shape.angle && a->outline) {
        q[0] = a->outline[0];
        n = 1;
        if (a->outline_count > 2)
            q[n++] = a->outline[a->outline_count - 2];
    } else {
        const vg_point c{a->rect.x + (a->rect.width >> 1), a->rect.y + (a->rect.height >> 1)};
        int32_t x = 0, y = 0;
        if (merge(acc, vgu_ellipse_point(a->rect.width / 2, a->rect.height / 2, a->start, &x, &y)))
            return acc;
        q[n++] = {c.x + x, c.y + y};
        if (merge(acc, vgu_ellipse_point(a->rect.width / 2, a->rect.height / 2, a->end, &x, &y)))
            return acc;
        if (c.x + x != q[0].x || c.y + y != q[0].y)
            q[n++] = {c.x + x, c.y + y};
    }
    if (any_handle(q, n, p, t, false))
        *hit = o;
    return acc;
}

// An unselected image leaves the hit as it was.
vg_status vgoich(vg_context *, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t, vg_object **hit) {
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
    if (kind == 1)
        return vgotpi(ctx, o, p, t, hit);
    if (vgucbh(&o->geometric, p, t))
        *hit = o;
    return acc;
}

vg_status vgogch(vg_context *ctx, vg_object *o, const vg_point *p, const vg_tolerance *t, int32_t kind, vg_object **hit) {
    *hit = nullptr;
    auto *g = reinterpret_cast<vg_group *>(o);
    if (selected(o) && vgucbh(&o->geometric, p, t)) {
        *hit = o;
        return 0;
    }
    if (g->clip && g->count && vglsup(ctx, VG_CLASS_RECTANGLE, g->members[0]->cls) &&
        !vgucir(p, &reinterpret_cast<vg_rectangle_object *>(g->members[0])->box))
        return 0;
    vg_status acc = 0;
    for (int32_t i = g->count - 1; i >= 0 && !*hit; --i) {
        vg_object *m = g->members[i];
        const vg_class *c = vg_class_of(ctx, m);
        if ((selected(m) || vglsup(ctx, VG_CLASS_GROUP, m->cls)) && c && c->ch &&
            merge(acc, c->ch(ctx, m, p, t, kind, hit)))
            return acc;
    }
    return acc;
}
