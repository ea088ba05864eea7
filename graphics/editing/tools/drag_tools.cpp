// The drag tools that span a figure between the press and the release point.
//
//   vgtrit, vgtrch (vgtrcg, vgtrcs), vgtrto, vgtrcn  the rectangle tracking of the rectangle,
//       ellipse, oval, marquee and text rows (and the reshape rows that set a rotation)
//   vgtrfn, vgtefn, vgtufn (vgtufn_fill_record)  create records of class 8, 3 and 6
//   vgtcfn  the marquee's selection rectangle for command 12 or 3
//   vgtait, vgtacg, vgtato, vgtacn, vgtafn  the quarter-ellipse arc tool
//   vgtlit, vgtlcg, vgtlto, vgtlcn, vgtlfn  the line tool
//
// Every finish frees the gesture (the line finish keeps it when its record cannot be had) and
// names command 19 with a create record, which vgmcdf gives back after the command ran; a
// click without motion makes a figure of the default size.
#include <cmath>

#include "tools_internal.h"

using namespace vgt;

namespace {

// Lets a step end with one return for success and failure alike: a fatal status ends the gesture,
// any other leaves it running. The state must not be used after a fatal one.
vg_status fail(vg_context *ctx, vg_status status) {
    if (vg_is_fatal(status))
        end_gesture(ctx);
    return status;
}

vg_status rectangle_readout(vg_context *ctx, vg_readout *r, const vg_rectangle_state *s, const vg_point &p) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxps", s->anchor.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyps", s->anchor.y, 1, 1));
    vg_point q{};
    // The point is turned back about the anchor, so that the box is measured along the figure's
    // own sides and not along the page axes. If this fails, the anchor position alone stays in the
    // read-out.
    vg_status t = vgucrp(&s->anchor, -s->rotation, &p, &q);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return status;
    vg_rect box{};
    t = vgucsr(&s->anchor, &q, &box);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return status;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmwid", box.width, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmhgt", box.height, 1, 1));
    return status;
}

vg_status offset_readout(vg_context *ctx, vg_readout *r, const vg_point &anchor, const vg_point &p) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxps", anchor.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyps", anchor.y, 1, 1));
    // The offsets keep their sign: an anchor at 300 and a point at 100 show -200.
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxof", p.x - anchor.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyof", p.y - anchor.y, 1, 1));
    return status;
}

// The figure of a rectangle gesture ending at p: centred on the anchor when the context asks
// for it (kept on the page), else spanned by anchor and point; a click gives the default size.
vg_status figure(vg_context *ctx, const vg_rectangle_state *s, const vg_point &p, const vg_tool_event *te,
                 vg_rect *out) {
    const vg_status status = (ctx->draw_options & 1) ? vguccr(&s->anchor, &p, out, te->page_width, te->page_height)
                                                     : vgucsr(&s->anchor, &p, out);
    // Both sides must be zero for the default size to apply; a straight drag of 500 by 0 keeps its
    // flat box. The corner computed above stays, so the figure grows from there.
    if (out->width == 0 && out->height == 0)
        out->width = out->height = VG_DEFAULT_SIZE;
    return status;
}

} // namespace

extern "C" vg_status vgtrit(vg_context *ctx, vg_object *, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_rectangle_state *s = nullptr;
    vg_status status = allocate(ctx, &s);
    if (!s)
        return status;
    // Registered before the point is read, so that fail can release the state if the conversion
    // goes wrong.
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    vg_point p{};
    const vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return fail(ctx, status);
    // All four corners start at the press point, which gives vgtcfn an empty rectangle if no
    // motion follows.
    for (vg_point &c : s->corners)
        c = p;
    s->anchor = p;
    s->rotation = 0;
    vgehfk(&status, rectangle_readout(ctx, readout, s, s->anchor));
    return fail(ctx, status);
}

extern "C" vg_status vgtrch(int centre, vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_rectangle_state *s = gesture<vg_rectangle_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    // State 2 tells vgtrto that there is a figure to draw; in state 1 it draws nothing.
    s->state = 2;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    if (vg_is_fatal(status))
        return fail(ctx, status);
    vg_rect r{};
    if (centre) {
        // A centred box stays parallel to the page axes, as s->rotation is not applied here. The
        // corners are stored in order round the box, since vgtrto joins them as a polygon and
        // would otherwise draw crossing sides.
        vgehfk(&status, vguccr(&s->anchor, &p, &r, te->page_width, te->page_height));
        s->corners[0] = {r.x, r.y};
        s->corners[1] = {r.x, r.y + r.height};
        s->corners[2] = {r.x + r.width, r.y + r.height};
        s->corners[3] = {r.x + r.width, r.y};
    } else {
        vg_point q{};
        // Three steps handle the rotation: the pointer is turned back into the figure's frame, the
        // upright box is spanned from the anchor, and vgucrr turns that box into the four corners.
        vgehfk(&status, vgucrp(&s->anchor, -s->rotation, &p, &q));
        vgehfk(&status, vgucsr(&s->anchor, &q, &r));
        vgehfk(&status, vgucrr(&s->anchor, s->rotation, &r, s->corners));
    }
    if (vg_is_fatal(status))
        return fail(ctx, status);
    vgehfk(&status, rectangle_readout(ctx, readout, s, p));
    return fail(ctx, status);
}

extern "C" vg_status vgtrcg(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout) {
    // Tests the same option bit as figure, so the outline tracked during the drag agrees with the
    // record made at the finish.
    return vgtrch(int(ctx->draw_options & 1), ctx, layer, te, scratch, readout);
}

extern "C" vg_status vgtrcs(vg_context *ctx, vg_object *layer, vg_tool_event *te, void *scratch, vg_readout *readout) {
    // Spans the box from the anchor whatever the centre option says, which is also the branch that
    // respects a rotation.
    return vgtrch(0, ctx, layer, te, scratch, readout);
}

extern "C" vg_status vgtrto(vg_context *ctx, vg_tool_event *te) {
    vg_rectangle_state *s = gesture<vg_rectangle_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->state == 1)
        return 0;
    vg_status status = vg_rubber_band_pen(ctx, 0x39C);
    if (!vg_is_fatal(status))
        vgehfk(&status, vguipg(&ctx->util, s->corners, 4, nullptr, te->transform));
    return fail(ctx, status);
}

extern "C" vg_status vgtrcn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    vg_status status = snap(te);
    if (vg_is_fatal(status))
        return fail(ctx, status);
    vg_rectangle_state *s = gesture<vg_rectangle_state>(ctx);
    if (!s || !te->constrained)
        return status;
    vg_point p = te->drawing, q{};
    // The sides are compared in the figure's own frame; on a turned figure the page distances
    // would not give a square.
    vgehfk(&status, vgucrp(&s->anchor, -s->rotation, &p, &q));
    vg_rect r{};
    vgehfk(&status, vgucsr(&s->anchor, &q, &r));
    // The longer side is cut to the shorter one. With the anchor at (0, 0) and the point at (300,
    // 100), d is 200 and x moves back to 100. Moving towards the anchor keeps the point on the
    // side to which it was dragged.
    const int32_t d = std::abs(r.width - r.height);
    if (r.width < r.height)
        q.y = toward(q.y, s->anchor.y, d);
    else
        q.x = toward(q.x, s->anchor.x, d);
    // The square's corner goes back into page coordinates, because vgtrch turns the pointer into
    // the figure's frame again.
    if (s->rotation)
        vgehfk(&status, vgucrp(&s->anchor, s->rotation, &q, &te->drawing));
    else
        te->drawing = q;
    te->converted = 1;
    return fail(ctx, status);
}

extern "C" vg_status vgtrfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    vg_rectangle_state *s = gesture<vg_rectangle_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    // From here each exit has to end the gesture, and the record must be freed too unless it is
    // handed over through argument.
    vgor_record *r = nullptr;
    vg_status status = allocate(ctx, &r);
    if (!r)
        return end_gesture(ctx), status;
    vg_point p{};
    const vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t)) {
        vg_free(ctx, r);
        return end_gesture(ctx), status;
    }
    fill_common(ctx, &r->header, VG_CLASS_RECTANGLE, 0x17FF);
    r->mask = 1;
    // The box is computed afresh from the release point; the corners tracked during the drag are
    // not used.
    vgehfk(&status, figure(ctx, s, p, te, &r->box));
    *command = 19;
    *argument = r;
    // The read-out takes the anchor and rotation from the gesture, so it has to come before
    // end_gesture.
    vgehfk(&status, rectangle_readout(ctx, readout, s, p));
    end_gesture(ctx);
    return status;
}

extern "C" vg_status vgtufn_fill_record(vg_context *ctx, vg_rectangle_state *s, const vg_point *point,
                                           vgoo_record *r, const vg_tool_event *te) {
    fill_common(ctx, &r->header, VG_CLASS_OVAL, 0x7FF);
    r->mask = 3;
    // The status is returned with the record filled in either way; the caller decides whether to
    // keep it. round_finish frees the record on a fatal one.
    const vg_status status = figure(ctx, s, *point, te, &r->box);
    r->rx = ctx->default_oval_rx;
    r->ry = ctx->default_oval_ry;
    return status;
}

namespace {

// The ellipse and oval finishes: a create record of class 3 or 6 with the offset read-out.
template <typename R> vg_status round_finish(vg_context *ctx, vg_tool_event *te, vg_readout *readout, uint8_t *command,
                                             void **argument, vg_status (*fill)(vg_context *, vg_rectangle_state *,
                                                                                const vg_point &, R *, vg_tool_event *)) {
    vg_rectangle_state *s = gesture<vg_rectangle_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    R *r = nullptr;
    vg_status status = allocate(ctx, &r);
    if (!r)
        return end_gesture(ctx), status;
    vg_point p{};
    vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    // fill is skipped if the point could not be read. t then still holds that error, so the single
    // test below covers both failures.
    if (!vg_is_fatal(t)) {
        t = fill(ctx, s, p, r, te);
        vgehfk(&status, t);
    }
    if (vg_is_fatal(t)) {
        vg_free(ctx, r);
        return end_gesture(ctx), status;
    }
    *command = 19;
    *argument = r;
    vgehfk(&status, offset_readout(ctx, readout, s->anchor, p));
    end_gesture(ctx);
    return status;
}

vg_status fill_ellipse(vg_context *ctx, vg_rectangle_state *s, const vg_point &p, vgoa_record *r, vg_tool_event *te) {
    fill_common(ctx, &r->header, VG_CLASS_ARC, 0x7FF);
    r->mask = 7;
    // Equal parameters denote a whole ellipse, which is how vgmait recognises one when it is
    // reshaped.
    r->start = r->end = 0;
    r->closed = ctx->default_arc_closed;
    r->fill_shape = ctx->default_arc_fill;
    return figure(ctx, s, p, te, &r->rect);
}

// Adapts vgtufn_fill_record, which takes the point by pointer, to the signature that round_finish
// expects.
vg_status fill_oval(vg_context *ctx, vg_rectangle_state *s, const vg_point &p, vgoo_record *r, vg_tool_event *te) {
    return vgtufn_fill_record(ctx, s, &p, r, te);
}

} // namespace

extern "C" vg_status vgtefn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    return round_finish<vgoa_record>(ctx, te, readout, command, argument, fill_ellipse);
}

extern "C" vg_status vgtufn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    return round_finish<vgoo_record>(ctx, te, readout, command, argument, fill_oval);
}

extern "C" vg_status vgtcfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    vg_rectangle_state *s = gesture<vg_rectangle_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_rect_argument *a = nullptr;
    vg_status status = allocate(ctx, &a);
    if (!a)
        return end_gesture(ctx), status;
    const vg_point *c = s->corners;
    // vgtrch may store the second corner beside or below the first, so each coordinate comes from
    // corner 1 unless it equals that of corner 0, and then from corner 2. Corners (0,0), (0,50),
    // (80,50) and (0,0), (80,0), (80,50) both give x2 = 80 and y2 = 50. This relies on an
    // unrotated box, which vgtrit provides.
    const int32_t x2 = c[1].x == c[0].x ? c[2].x : c[1].x;
    const int32_t y2 = c[1].y == c[0].y ? c[2].y : c[1].y;
    a->rect.x = c[0].x < x2 ? c[0].x : x2;
    // After a click all corners are equal and the rectangle has no size; unlike the create
    // finishes, no default size is put in.
    a->rect.width = std::abs(x2 - c[0].x);
    a->rect.y = c[0].y < y2 ? c[0].y : y2;
    a->rect.height = std::abs(y2 - c[0].y);
    // The mode carries two independent choices: whether groups are meant, which sets the level,
    // and whether to add, which selects the command.
    const bool groups = s->mode == VG_MODE_MARQUEE_GROUPS || s->mode == VG_MODE_MARQUEE_ADD_GROUPS;
    const bool add_to = s->mode == VG_MODE_MARQUEE_ADD || s->mode == VG_MODE_MARQUEE_ADD_GROUPS;
    a->level = groups ? 3 : -1;
    // The release point serves the read-out alone, the rectangle being complete already, yet a
    // fatal error in reading it still drops the argument.
    vg_point p{};
    const vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t)) {
        vg_free(ctx, a);
        return end_gesture(ctx), status;
    }
    *command = add_to ? 3 : 12;
    *argument = a;
    vgehfk(&status, offset_readout(ctx, readout, s->anchor, p));
    end_gesture(ctx);
    return status;
}

// ---- Arc tool ------------------------------------------------------------------------------------
namespace {

// Width and height are shown as passed in. vgtacg and vgtafn pass signed differences, so a drag to
// the left shows a negative width.
vg_status arc_readout(vg_context *ctx, vg_readout *r, const vg_point &start, int32_t width, int32_t height) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxps", start.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyps", start.y, 1, 1));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmwid", width, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmhgt", height, 1, 1));
    return status;
}

// The quarter of the ellipse centred on (end x, start y) through start and end; the end is
// pulled back so that neither side exceeds 0x1FFFFFFF units.
vg_arc arc_box(vg_arc_state *s) {
    constexpr int64_t limit = 0x1FFFFFFF;
    const vg_point S = s->start;
    // E refers to the gesture itself, so pulling the end back changes s->end for later readers
    // such as vgtato.
    vg_point &E = s->end;
    // The start lies on the horizontal axis of the ellipse and the end on the vertical one, so the
    // full box is twice the offset each way. The 64-bit arithmetic keeps the difference and the
    // doubling from overflowing.
    int64_t c = 2 * std::llabs(int64_t(E.x) - S.x), h = 2 * std::llabs(int64_t(E.y) - S.y);
    if (c > limit - 1) {
        E.x = int32_t(toward(E.x, S.x, int32_t(c - limit)));
        c = limit;
    }
    if (h > limit - 1) {
        E.y = int32_t(toward(E.y, S.y, int32_t(h - limit)));
        h = limit;
    }
    vg_arc a{};
    a.rect.width = int32_t(c);
    a.rect.height = int32_t(h);
    // The signs of the offset pick the quarter, with y growing downwards. Start (100, 100) and end
    // (40, 60) give a box of 120 by 80 at (-20, 60), whose centre is (40, 100); the arc runs from
    // 270 degrees at the end point to 360 at the start point.
    if (S.x >= E.x && S.y >= E.y) {
        a.start_angle = 17280, a.end_angle = 23040;
        a.rect.x = S.x - int32_t(c), a.rect.y = E.y;
    } else if (S.x >= E.x) {
        // With the end below, the start point is at 0 degrees and the end point at 90. The
        // parameters must rise along the arc, so which of the two points comes first changes from
        // quarter to quarter.
        a.start_angle = 0, a.end_angle = 5760;
        a.rect.x = S.x - int32_t(c), a.rect.y = E.y - int32_t(h);
    } else if (S.y < E.y) {
        a.start_angle = 5760, a.end_angle = 11520;
        a.rect.x = S.x, a.rect.y = E.y - int32_t(h);
    } else {
        a.start_angle = 11520, a.end_angle = 17280;
        a.rect.x = S.x, a.rect.y = E.y;
    }
    // A click gets a quarter of the default size: the ellipse is centred one default size below
    // the press point, and the arc runs from that point at the top to the rightmost point. A
    // straight drag has one side that is not zero and does not come here.
    if (c == 0 && h == 0) {
        a.rect = vg_rect{S.x - VG_DEFAULT_SIZE, S.y, 2 * VG_DEFAULT_SIZE, 2 * VG_DEFAULT_SIZE};
        a.start_angle = 17280, a.end_angle = 23040;
    }
    return a;
}

} // namespace

extern "C" vg_status vgtait(vg_context *ctx, vg_object *, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_arc_state *s = nullptr;
    vg_status status = allocate(ctx, &s);
    if (!s)
        return status;
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    vg_point p{};
    const vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return fail(ctx, status);
    // With start and end equal, a finish without any motion reaches the default quarter in
    // arc_box.
    s->start = s->end = s->centre = p;
    vgehfk(&status, arc_readout(ctx, readout, s->start, 0, 0));
    return fail(ctx, status);
}

extern "C" vg_status vgtacg(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_arc_state *s = gesture<vg_arc_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    s->state = 2;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    if (vg_is_fatal(status))
        return fail(ctx, status);
    s->end = p;
    // This is the centre that arc_box builds its ellipse on, so the two spokes drawn by vgtato
    // meet at the middle of the arc's box.
    s->centre = vg_point{s->end.x, s->start.y};
    vgehfk(&status, arc_readout(ctx, readout, s->start, s->end.x - s->start.x, s->end.y - s->start.y));
    return fail(ctx, status);
}

extern "C" vg_status vgtacn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    vg_status status = snap(te);
    if (vg_is_fatal(status))
        return fail(ctx, status);
    vg_arc_state *s = gesture<vg_arc_state>(ctx);
    if (!s)
        return status;
    te->converted = 1;
    if (te->constrained) {
        vg_point &p = te->drawing;
        // Equal offsets both ways make the quarter part of a circle. With dx = 300 and dy = 120, d
        // is 180 and x is moved back to an offset of 120. No rotation is involved, so page
        // coordinates serve directly.
        const int32_t dx = std::abs(s->start.x - p.x), dy = std::abs(s->start.y - p.y), d = std::abs(dx - dy);
        if (dx < dy)
            p.y = toward(p.y, s->start.y, d);
        else
            p.x = toward(p.x, s->start.x, d);
    }
    return status;
}

extern "C" vg_status vgtato(vg_context *ctx, vg_tool_event *te) {
    vg_arc_state *s = gesture<vg_arc_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->state == 1)
        return 0;
    vg_status status = vg_rubber_band_pen(ctx, 0x39C);
    if (!vg_is_fatal(status)) {
        // Has to run before the lines are drawn, as it may move s->end.
        const vg_arc a = arc_box(s);
        vgehfk(&status, vguiar(&ctx->util, &a, te->transform));
        vgehfk(&status, vguiln(&ctx->util, s->centre.x, s->centre.y, s->end.x, s->end.y, te->transform));
        vgehfk(&status, vguiln(&ctx->util, s->centre.x, s->centre.y, s->start.x, s->start.y, te->transform));
    }
    return fail(ctx, status);
}

extern "C" vg_status vgtafn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    vg_arc_state *s = gesture<vg_arc_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vgoa_record *r = nullptr;
    vg_status status = allocate(ctx, &r);
    if (!r)
        return end_gesture(ctx), status;
    fill_common(ctx, &r->header, VG_CLASS_ARC, 0x7FF);
    r->mask = 7;
    // The shape comes from the end stored by the last vgtacg, so it matches what was tracked; the
    // release point read below goes into the read-out alone.
    const vg_arc a = arc_box(s);
    r->rect = a.rect;
    r->start = a.start_angle;
    r->end = a.end_angle;
    r->closed = ctx->default_arc_closed;
    r->fill_shape = ctx->default_arc_fill;
    vg_point p{};
    const vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t)) {
        vg_free(ctx, r);
        return end_gesture(ctx), status;
    }
    *command = 19;
    *argument = r;
    vgehfk(&status, arc_readout(ctx, readout, s->start, p.x - s->start.x, p.y - s->start.y));
    end_gesture(ctx);
    return status;
}

// ---- Line tool -----------------------------------------------------------------------------------
namespace {

vg_status line_readout(vg_context *ctx, vg_readout *r, const vg_line_state *s) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxps", s->end.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyps", s->end.y, 1, 1));
    // Taken in double, since the difference of two far-apart coordinates, and still more its
    // square, could overflow 32 bits. The length is cut to a whole number: 30 by 41 gives 50.8 and
    // shows 50.
    const double dx = double(s->end.x) - s->start.x, dy = double(s->end.y) - s->start.y;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmlen", int32_t(std::sqrt(dx * dx + dy * dy)), 1, 2));
    int16_t angle = 0;
    const vg_status t = vgucga(&s->start, &s->end, &angle);
    vgehfk(&status, t);
    // The angle is left out if it could not be computed, while position and length remain. The 64
    // passed with it is the number of angle units in a degree.
    if (!vg_is_fatal(t))
        vgehfk(&status, add(ctx, r, "<hasquel>vgmrot", angle, 64, 2));
    return status;
}

} // namespace

extern "C" vg_status vgtlit(vg_context *ctx, vg_object *, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_point p{};
    // Here the point is read before the state is allocated, so a failure leaves no gesture behind
    // and a plain return is enough.
    vg_status status = vg_tool_point(te, &p, 1);
    if (vg_is_fatal(status))
        return status;
    vg_line_state *s = nullptr;
    vgehfk(&status, allocate(ctx, &s));
    if (!s)
        return status;
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    // Other modes leave both ends as allocate delivered them; the press point is not stored for
    // them.
    if (mode == VG_MODE_LINE)
        s->start = s->end = p;
    vgehfk(&status, line_readout(ctx, readout, s));
    return fail(ctx, status);
}

extern "C" vg_status vgtlcg(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_line_state *s = gesture<vg_line_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 1);
    if (vg_is_fatal(status))
        return fail(ctx, status);
    // The state changes once the point is known to be good, so a failed read does not alter the
    // line.
    s->state = 2;
    s->end = p;
    vgehfk(&status, line_readout(ctx, readout, s));
    return fail(ctx, status);
}

extern "C" vg_status vgtlcn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    const vg_status status = snap(te);
    // Stops at a status of any kind, not just a fatal one, and leaves the gesture alive because
    // fail is not called.
    if (status)
        return status;
    vg_line_state *s = gesture<vg_line_state>(ctx);
    if (s && te->constrained) {
        te->drawing = eight_ways(s->start, te->drawing);
        te->converted = 1;
    }
    return 0;
}

extern "C" vg_status vgtlto(vg_context *ctx, vg_tool_event *te) {
    vg_line_state *s = gesture<vg_line_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    // There is no test of the state, so the line is drawn even before the first motion, when its
    // ends may coincide.
    vg_status status = vg_rubber_band_pen(ctx, 0x39C);
    if (status)
        return status;
    return vguiln(&ctx->util, s->start.x, s->start.y, s->end.x, s->end.y, te->transform);
}

extern "C" vg_status vgtlfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *, uint8_t *command,
                            void **argument) {
    vg_line_state *s = gesture<vg_line_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 1);
    if (vg_is_fatal(status))
        return fail(ctx, status);
    vgol_record *r = nullptr;
    vgehfk(&status, allocate(ctx, &r));
    if (!r)
        return status;
    fill_common(ctx, &r->header, VG_CLASS_LINE, 0x17FF);
    r->mask = 3;
    // The ends are those of the last tracking step; the release point above is read for its status
    // and not stored.
    r->p1 = s->start;
    r->p2 = s->end;
    // A click would leave a line of no length, so the second end moves by the default size in both
    // directions, giving a diagonal. A horizontal or vertical line differs in one coordinate and
    // is kept.
    if (r->p1.x == r->p2.x && r->p1.y == r->p2.y)
        r->p2 = vg_point{r->p2.x + VG_DEFAULT_SIZE, r->p2.y + VG_DEFAULT_SIZE};
    *command = 19;
    *argument = r;
    end_gesture(ctx);
    return status;
}
