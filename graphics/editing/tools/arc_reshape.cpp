// Reshape of an arc by one of its ends: the end under the pointer moves about the arc's
// ellipse, the other stays; the feedback is the arc's new pie drawn inverted. A whole ellipse
// is reshaped by its corners like a rectangle instead (vgmsfn finishes it).
//
//   vgmait  finds the dragged end (or the corner of a whole ellipse), the polar angles of both
//           ends and the ellipse's outline
//   vgmacn  snaps the pointer; with the constraint key onto the nearest 45-degree ray
//   vgmacg  the sweep from the fixed end to the pointer's direction, and the feedback polygon
//   vgmato  draws the feedback polygon inverted
//   vgmafn  the arc with the dragged end's new parameter: command 13
//
// Angles are measured from the arc's centre in the drawing's own sense (vgucat of the offset),
// the sense in which the arc's parameters run.
#include <algorithm>
#include <cmath>

#include "kolvane.h"
#include "tools_internal.h"

using namespace vgt;

namespace {

// Angles count 64 units to the degree, so a full turn is 23040. Nothing here limits the range of
// the result; the callers put it through wrap before they compare it.
int16_t angle_from(const vg_point &c, const vg_point &p) {
    int16_t a = 0;
    vgucat(p.y - c.y, &a, p.x - c.x);
    return a;
}

// Brings an angle into 0..23039. The remainder of a negative number is not positive in C++, hence
// the added turn and the second remainder: -5760 becomes 17280, and 23040 becomes 0.
int32_t wrap(int32_t a) { return ((a % 23040) + 23040) % 23040; }

void arc_end(vg_context *ctx) {
    if (auto *s = gesture<vg_arc_reshape_state>(ctx)) {
        // In mode 11 vgmait has stored a vg_rectangle_state as the active tool, so outline and
        // feedback must not be read through the arc type; such a gesture goes straight to
        // end_gesture.
        if (s->mode != 11) {
            if (s->outline)
                vg_free(ctx, s->outline);
            if (s->feedback)
                vg_free(ctx, s->feedback);
        }
    }
    end_gesture(ctx);
}

// Ends the gesture on a fatal status and hands the status back unchanged, so it can wrap the last
// return of a step. After a fatal status the caller's state pointer is dead.
vg_status arc_fail(vg_context *ctx, vg_status status) {
    if (vg_is_fatal(status))
        arc_end(ctx);
    return status;
}

const vg_arc_object *selected_arc(vg_context *ctx, vg_object *layer, vg_status *status) {
    void *o = nullptr;
    vgehfk(status, vgutfs(&ctx->util, layer, &o, 0));
    auto *obj = static_cast<vg_object *>(o);
    // The class is checked before the cast; an empty selection and an object of another class both
    // give null, and the caller chooses the error to report.
    return obj && obj->cls == VG_CLASS_ARC ? reinterpret_cast<const vg_arc_object *>(obj) : nullptr;
}

vg_point centre_of(const vg_rect &r) { return vg_point{r.x + r.width / 2, r.y + r.height / 2}; }

// The index on the ellipse's outline nearest the direction of a point.
uint16_t outline_index(const vg_arc_reshape_state *s, const vg_rect &r, const vg_point &p, bool ahead) {
    const int32_t n = s->outline_count;
    if (n <= 0)
        return 0;
    // phi is the direction in the ellipse's own frame. Weighting x by the half height and y by the
    // half width turns it into the ellipse's parameter theta. With a = 200 and b = 100, a
    // direction of 45 degrees gives a parameter of about 63.4 degrees; for a circle the two agree.
    const int32_t phi = wrap(angle_from(s->centre, p) - s->rotation);
    const int32_t a = r.width / 2, b = r.height / 2;
    int32_t x = 0, y = 0;
    vguctc(b, int16_t(phi), &x);
    vgucts(a, int16_t(phi), &y);
    int16_t theta = 0;
    vgucat(y, &theta, x);
    const double t = wrap(theta) / 64.0;
    // The index falls as the angle grows. With 72 points, t = 90 gives 54 + 1 = 55, and t = 0
    // gives 73, which the remainder brings back to 1.
    int32_t i = int32_t((360.0 - t) / 360.0 * n + 1) % n;
    // Steps off the exact position to one side: from 55 of 72 it goes to 56 when ahead, else to
    // 53. The added 2 * n keeps the dividend from going negative when i is 0 or 1.
    i = ahead ? (i + 1) % n : (i - 2 + 2 * n) % n;
    return uint16_t(i);
}

// The point of the ellipse in the direction of p, turned with the arc.
vg_point ellipse_point(const vg_arc_reshape_state *s, const vg_rect &r, const vg_point &p) {
    const int32_t phi = wrap(angle_from(s->centre, p) - s->rotation);
    const int32_t a = r.width / 2, b = r.height / 2;
    int32_t x = 0, y = 0;
    vguctc(b, int16_t(phi), &x);
    vgucts(a, int16_t(phi), &y);
    int16_t theta = 0;
    vgucat(y, &theta, x);
    // An arc one unit long starting at theta is enough for vgucep to yield the wanted point as its
    // start; the other end is dropped. The rectangle knows no rotation, so the point is turned
    // afterwards.
    vg_arc one{r, theta, int16_t(wrap(theta + 1))};
    vg_point start{}, end{};
    vgucep(&one, &start, &end);
    if (s->rotation)
        vgucrp(&s->centre, s->rotation, &start, &start);
    return start;
}

vg_status rebuild_feedback(vg_context *ctx, vg_arc_reshape_state *s, const vg_rect &r, const vg_point &p) {
    const int32_t n = s->outline_count;
    if (s->feedback)
        vg_free(ctx, s->feedback);
    // Cleared before the new allocation, so that if it fails vgmato finds nothing to draw and
    // arc_end does not free the old block again.
    s->feedback = nullptr;
    s->feedback_count = 0;
    void *block = nullptr;
    // The pie needs at most n outline points plus the fixed end, the dragged end and the centre, n
    // + 3 in all; the closed ellipse needs n + 1.
    const vg_status status = vg_alloc(ctx, &block, size_t(n + 4) * sizeof(vg_point));
    if (vg_is_fatal(status) || !block)
        return status ? status : 0xDFFF0002u;
    auto *f = static_cast<vg_point *>(block);
    int32_t k = 0;
    // Coinciding ends stand for the whole ellipse, the same convention as start == end in the
    // object, so the closed outline is drawn without spokes to the centre.
    if (s->sweep == 0 || s->sweep == 23040) {
        for (int32_t i = 0; i < n; ++i)
            f[k++] = s->outline[i];
        if (n)
            f[k++] = s->outline[0];
    } else {
        f[k++] = s->fixed_point;
        // Outline indices run against the angles: from a fixed start to a dragged end the walk
        // goes down, from a fixed end to a dragged start it goes up. The guard stops it after n
        // points even if dragged_index is not met.
        const int32_t step = s->end_dragged ? -1 : 1;
        for (int32_t i = s->fixed_index, guard = 0; guard < n; i = (i + step + n) % n, ++guard) {
            f[k++] = s->outline[i];
            if (i == s->dragged_index)
                break;
        }
        f[k++] = ellipse_point(s, r, p);
        f[k++] = s->centre;
    }
    s->feedback = f;
    s->feedback_count = int16_t(k);
    return status;
}

vg_status sweep_readout(vg_context *ctx, vg_readout *r, const vg_arc_reshape_state *s) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    // The position shown is the outline vertex near the dragged end, not the pointer itself, so
    // dragged_index has to be current before this is called.
    const vg_point p = s->outline_count ? s->outline[s->dragged_index] : s->centre;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxps", p.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyps", p.y, 1, 1));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmasw", s->sweep, 64, 2));
    return status;
}

} // namespace

extern "C" vg_status vgmait(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_status status = 0;
    const vg_arc_object *arc = selected_arc(ctx, layer, &status);
    if (!arc) {
        vgehfk(&status, VG_NOTHING_SELECTED_TO_RESHAPE);
        return status;
    }
    vg_point p{};
    vgehfk(&status, vg_tool_point(te, &p, 0));
    if (vg_is_fatal(status))
        return status;
    const vg_rect &r = arc->rect;
    const int16_t rotation = arc->shape.angle;
    const vg_point centre = centre_of(r);
    if (arc->start == arc->end) {
        // A whole ellipse: its corners, turned with it, against the opposite one.
        vg_point c[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
        // The corners are turned into place before the test, and the differences are taken in 64
        // bits so that distant coordinates cannot overflow. If several corners of a tiny ellipse
        // lie within tolerance, the last one wins.
        int handle = -1;
        for (int i = 0; i < 4; ++i) {
            if (rotation)
                vgehfk(&status, vgucrp(&centre, rotation, &c[i], &c[i]));
            if (std::llabs(int64_t(c[i].x) - p.x) <= te->tolerance.x &&
                std::llabs(int64_t(c[i].y) - p.y) <= te->tolerance.y)
                handle = i;
        }
        if (handle < 0) {
            vgehfk(&status, VG_NO_HANDLE);
            return status;
        }
        vg_rectangle_state *s = nullptr;
        vgehfk(&status, allocate(ctx, &s));
        if (!s)
            return status;
        ctx->active_tool = s;
        s->mode = 11;
        s->state = 1;
        std::copy(c, c + 4, s->corners);
        // The corners run round the rectangle, so two steps on is the opposite one: handle 1 is
        // anchored at corner 3.
        s->anchor = c[(handle + 2) % 4];
        s->rotation = rotation;
        return status;
    }
    vg_point start{}, end{};
    if (rotation && arc->outline && arc->outline_count >= 2) {
        start = arc->outline[0];
        end = arc->outline[arc->outline_count - 2];
    } else {
        const vg_arc a{r, arc->start, arc->end};
        vgehfk(&status, vgucep(&a, &start, &end));
    }
    auto near = [te](const vg_point &q, const vg_point &p) {
        return std::llabs(int64_t(q.x) - p.x) <= te->tolerance.x && std::llabs(int64_t(q.y) - p.y) <= te->tolerance.y;
    };
    // When both ends lie within tolerance of the pointer, the start is the one dragged.
    const bool on_start = near(start, p), on_end = !on_start && near(end, p);
    if (!on_start && !on_end) {
        vgehfk(&status, VG_NO_HANDLE);
        return status;
    }
    vg_arc_reshape_state *s = nullptr;
    vgehfk(&status, allocate(ctx, &s));
    if (!s)
        return status;
    // Registered before the outline is made, so that arc_fail can release the state if a later
    // step fails.
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    s->centre = centre;
    s->rotation = rotation;
    s->end_dragged = on_end;
    // Ends taken from the turned outline include the rotation, which comes off here to give angles
    // in the ellipse's own frame; ends computed from the rectangle do not include it.
    const int16_t start_polar = int16_t(wrap(angle_from(centre, start) - (rotation && arc->outline ? rotation : 0)));
    const int16_t end_polar = int16_t(wrap(angle_from(centre, end) - (rotation && arc->outline ? rotation : 0)));
    s->dragged_angle = on_end ? end_polar : start_polar;
    s->fixed_angle = on_end ? start_polar : end_polar;
    s->fixed_point = on_end ? start : end;
    const vg_arc whole{r, 0, 0};
    vg_point *points = nullptr;
    int32_t count = 0;
    const vg_status t = vgup2a(&ctx->util, &whole, &points, &count, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return arc_fail(ctx, status);
    if (rotation)
        for (int32_t i = 0; i < count; ++i)
            vgehfk(&status, vgucrp(&centre, rotation, &points[i], &points[i]));
    // The state owns the points from here on and arc_end frees them. outline_index reads the
    // count, the centre and the rotation, so all three must be set before the next two calls.
    s->outline = points;
    s->outline_count = uint16_t(count);
    // The two calls take opposite flags, which places both vertices just inside the swept part;
    // rebuild_feedback adds the exact end points itself.
    s->fixed_index = outline_index(s, r, s->fixed_point, !on_end);
    s->dragged_index = outline_index(s, r, on_end ? end : start, on_end);
    // An arc that passes angle 0 needs a full turn added: from 17280 to 5760 gives -11520, then
    // 11520, half a turn.
    int32_t sweep = end_polar - start_polar;
    if (arc->end < arc->start || sweep < 0)
        sweep += 23040;
    s->sweep = int16_t(sweep);
    vgehfk(&status, sweep_readout(ctx, readout, s));
    return arc_fail(ctx, status);
}

extern "C" vg_status vgmacn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    vg_status status = snap(te);
    if (vg_is_fatal(status))
        return arc_fail(ctx, status);
    te->converted = 1;
    auto *s = gesture<vg_arc_reshape_state>(ctx);
    if (!s || !te->constrained || s->mode == 11)
        return status;
    // The shift of 1472 units, 23 degrees, makes sector 0 reach from 337 to 22 degrees. A
    // direction of 30 degrees gives 1920 + 1472 = 3392 and so sector 1, the 45-degree ray. An
    // alpha of exactly 23040 gives 8, which the remainder maps to sector 0.
    int32_t alpha = wrap(angle_from(s->centre, te->drawing) - s->rotation) + 1472;
    if (alpha > 23040)
        alpha -= 23040;
    static const int32_t rays[8][2] = {{10000, 0},      {10000, 10000},  {0, 10000},  {-10000, 10000},
                                       {-10000, 0},     {-10000, -10000}, {0, -10000}, {10000, -10000}};
    const int32_t sector = (alpha / 2880) % 8;
    // The distance of 10000 is of no account to vgmacg, which takes just the direction from the
    // centre. The rays belong to the ellipse's frame and are therefore turned with it.
    vg_point q{s->centre.x + rays[sector][0], s->centre.y + rays[sector][1]};
    if (s->rotation)
        vgehfk(&status, vgucrp(&s->centre, s->rotation, &q, &q));
    te->drawing = q;
    return arc_fail(ctx, status);
}

extern "C" vg_status vgmacg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *, vg_readout *readout) {
    auto *s = gesture<vg_arc_reshape_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    if (vg_is_fatal(status))
        return arc_fail(ctx, status);
    const vg_arc_object *arc = selected_arc(ctx, layer, &status);
    if (!arc)
        return status;
    int32_t d = angle_from(s->centre, p), c = s->fixed_angle, sweep = 0;
    d = wrap(d);
    if (!s->rotation) {
        // The sweep runs from start to end in rising angle. With the fixed start at 17280 and the
        // pointer at 5760, 28800 - 17280 gives 11520.
        if (s->end_dragged)
            sweep = (d < c ? d + 23040 : d) - c;
        else
            sweep = (c < d ? c + 23040 : c) - d;
    } else {
        // Here d still contains the rotation while the fixed angle does not, so r is taken out of
        // the difference: d = 8640, c = 0 and r = 2880 leave 5760, a quarter turn. For a dragged
        // start the signs are reversed.
        int32_t r = s->rotation;
        if (r > 11520)
            r -= 23040;
        if (r < -11520)
            r += 23040;
        if (c > 23040)
            c -= 23040;
        if (s->end_dragged) {
            if (d < c)
                d += 23040;
            sweep = d - c - r;
        } else {
            if (c < d)
                c += 23040;
            sweep = c + r - d;
        }
        sweep = wrap(sweep);
    }
    s->sweep = int16_t(sweep);
    // Must come before the feedback and the read-out, which both use the new index.
    s->dragged_index = outline_index(s, arc->rect, p, s->end_dragged);
    vgehfk(&status, rebuild_feedback(ctx, s, arc->rect, p));
    vgehfk(&status, sweep_readout(ctx, readout, s));
    return arc_fail(ctx, status);
}

extern "C" vg_status vgmato(vg_context *ctx, vg_tool_event *te) {
    auto *s = gesture<vg_arc_reshape_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    // Until vgmacg has run there is no polygon, and nothing is drawn.
    if (!s->feedback || s->feedback_count <= 0)
        return 0;
    ui_gc_attrs a{};
    a.mask = 0x380;
    a.mode = 64;
    a.line_width = 0;
    a.line_style = 1;
    vg_status status = 0;
    if (uigrs(ctx->util.toolkit, &a) != 0) {
        vgetk(ctx->util.toolkit, &status);
        return status;
    }
    return vguipg(&ctx->util, s->feedback, s->feedback_count, nullptr, te->transform);
}

extern "C" vg_status vgmafn(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    auto *s = gesture<vg_arc_reshape_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    vgehfk(&status, sweep_readout(ctx, readout, s));
    const vg_arc_object *arc = vg_is_fatal(status) ? nullptr : selected_arc(ctx, layer, &status);
    vg_attribute_argument *a = nullptr;
    vgoa_record *r = nullptr;
    if (arc) {
        vgehfk(&status, allocate(ctx, &a));
        if (a)
            vgehfk(&status, allocate(ctx, &r));
    }
    // r is requested after a has been obtained, so a is the one block that can be left over here.
    if (!a || !r) {
        if (a)
            vg_free(ctx, a);
        arc_end(ctx);
        return status ? status : vg_status(VG_NOTHING_SELECTED_TO_RESHAPE);
    }
    r->header.base.mask = 0x1800;
    r->header.base.flag[3] = r->header.base.flag[4] = 1;
    r->mask = 1;
    r->rect = arc->rect;
    // Both parameters are copied from the object; the dragged one is overwritten below, so the
    // other end stays exactly as it was.
    r->start = arc->start;
    r->end = arc->end;
    // The dragged end is recovered from the last sweep shown, not from the release point: fixed
    // 17280 plus sweep 11520 wraps to 5760. It is a direction, while the record holds parameters,
    // so it is converted as in outline_index.
    const int32_t polar = s->end_dragged ? wrap(s->fixed_angle + s->sweep) : wrap(s->fixed_angle - s->sweep);
    const int32_t half_w = arc->rect.width / 2, half_h = arc->rect.height / 2;
    int32_t x = 0, y = 0;
    vguctc(half_h, int16_t(polar), &x);
    vgucts(half_w, int16_t(polar), &y);
    int16_t parameter = 0;
    vgucat(y, &parameter, x);
    (s->end_dragged ? r->end : r->start) = int16_t(wrap(parameter));
    a->record = r;
    a->cls = VG_CLASS_ARC;
    *command = 13;
    *argument = a;
    arc_end(ctx);
    return status;
}
