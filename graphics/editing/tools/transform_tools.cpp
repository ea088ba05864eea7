// The tools that change the selected objects by dragging.
//
//   vgtmit, vgtmcg, vgtmcn, vgtmto, vgtmfn  move: the selection follows the pointer once it has
//       moved more than 4 view units, kept on the page, along 8 directions with the constraint
//       key; command 9 with the offset
//   vgtoit, vgtocg, vgtocn, vgtoto, vgtofn  rotation about the pressed object's centre, in
//       steps of 45 degrees of the object's final rotation with the constraint key; command 24
//   vgtsit, vgtscg, vgtscn, vgtsto, vgtsfn  scaling by a handle of the pressed object's box
//       against the opposite one, one axis for a side handle, proportional when an object
//       needs it or the constraint key is held, the scaled selection kept on the page; command 25
#include <algorithm>

#include "kolvane.h"
#include "tools_internal.h"

using namespace vgt;

namespace {

// Frees the gesture on a fatal status and leaves it in place otherwise. After a fatal status the
// caller's state pointer is dangling, so callers return the result at once. It frees only the
// state block; the rotation state owns two more blocks and needs rotation_fail instead.
vg_status state_fail(vg_context *ctx, vg_status status) {
    if (vg_is_fatal(status))
        end_gesture(ctx);
    return status;
}

vg_status offsets(vg_context *ctx, vg_readout *r, const vg_point &d) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    vgehfk(&status, add(ctx, r, "<hasquel>vgmxof", d.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmyof", d.y, 1, 1));
    return status;
}

bool same(const vg_rect &a, const vg_rect &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The outline of the moved or scaled selection: the pressed object's box, and when the
// selection is larger its bounds too, with the sides they share drawn once more along the box.
vg_status outline(vg_context *ctx, const vg_tool_event *te, vg_rect box, vg_rect bounds, bool alone, bool minimum) {
    // Any non-zero status stops here, not only a fatal one, so nothing is drawn unless the pen was
    // set.
    vg_status status = vg_rubber_band_pen(ctx, 0x39C);
    if (status)
        return status;
    if (minimum) {
        // Drawing units per device dot, so that a flat box, such as that of a horizontal line,
        // still gets a visible extent. With 1200 units per inch at 100 dpi the least width is 12
        // units. A zero resolution falls back to 1 and avoids the division.
        const int32_t px = ctx->dpi_x ? ctx->util.units_per_inch_x / ctx->dpi_x : 1;
        const int32_t py = ctx->dpi_y ? ctx->util.units_per_inch_y / ctx->dpi_y : 1;
        for (vg_rect *r : {&box, &bounds}) {
            r->width = std::max(r->width, px);
            r->height = std::max(r->height, py);
        }
    }
    graphics_context *g = &ctx->util;
    if (alone)
        return vguirt(g, &box, te->transform);
    vgehfk(&status, vguirt(g, &box, te->transform));
    vgehfk(&status, vguirt(g, &bounds, te->transform));
    // A shared side has been drawn twice by now, once with each rectangle. Under a pen that
    // inverts, the second pass would wipe out the first, and the third pass brings the side back.
    const int32_t right = box.x + box.width, bottom = box.y + box.height;
    if (box.x == bounds.x)
        vgehfk(&status, vguiln(g, box.x, box.y, box.x, bottom, te->transform));
    if (box.y == bounds.y)
        vgehfk(&status, vguiln(g, box.x, box.y, right, box.y, te->transform));
    if (right == bounds.x + bounds.width)
        vgehfk(&status, vguiln(g, right, box.y, right, bottom, te->transform));
    if (bottom == bounds.y + bounds.height)
        vgehfk(&status, vguiln(g, box.x, bottom, right, bottom, te->transform));
    return status;
}

// Works out the offset from the press and places both outline boxes. They start again from the
// pressed positions on each call, so offsets never add up over a drag. The offset in d is set even
// before the drag counts as one; vgtmfn therefore tests dragged as well.
void move_delta(vg_move_state *s, const vg_tool_event *te, const vg_point &p, vg_point *d) {
    *d = vg_point{p.x - s->start.x, p.y - s->start.y};
    s->moved_pressed = s->pressed;
    s->moved_bounds = s->bounds;
    // The threshold is in view units, so it does not depend on the zoom: 4 on either axis is still
    // a click, 5 is a drag. Once set, dragged stays set, so the selection can be brought back to
    // within 4 units of its start.
    if (!s->dragged && (std::abs(te->view.x - s->start_view.x) > 4 || std::abs(te->view.y - s->start_view.y) > 4))
        s->dragged = 1;
    if (s->dragged) {
        s->moved_pressed.x += d->x, s->moved_pressed.y += d->y;
        s->moved_bounds.x += d->x, s->moved_bounds.y += d->y;
    }
}

} // namespace

// ---- Move ----------------------------------------------------------------------------------------
extern "C" vg_status vgtmit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    // The state becomes the active tool only after vgtmcn has run. Without a gesture vgtmcn just
    // snaps the event; with this still zeroed state in place it would also apply limits and the
    // constraint relative to a start of (0, 0).
    vg_move_state *s = nullptr;
    vg_status status = allocate(ctx, &s);
    if (!s)
        return status;
    // The hit point is read before vgtmcn moves the event to the snap step. The pressed object is
    // thus looked up where the pointer was, while the start of the move is the snapped point.
    vg_point hit{};
    vg_status t = vg_tool_point(te, &hit, 1);
    vgehfk(&status, t);
    if (!vg_is_fatal(t))
        vgehfk(&status, t = vgtmcn(ctx, layer, te));
    if (vg_is_fatal(t)) {
        vg_free(ctx, s);
        return status;
    }
    ctx->active_tool = s;
    s->mode = mode;
    s->state = 1;
    s->start = te->drawing;
    s->start_view = te->view;
    vgehfk(&status, vgutci(&ctx->util, layer, &s->bounds, 0));
    vgehfk(&status, vguthb(&ctx->util, layer, &hit, &te->tolerance, &s->pressed));
    s->moved_pressed = s->pressed;
    s->moved_bounds = s->bounds;
    vgehfk(&status, offsets(ctx, readout, vg_point{0, 0}));
    return state_fail(ctx, status);
}

extern "C" vg_status vgtmcg(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_move_state *s = gesture<vg_move_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    // State 2 lets vgtmto draw; in state 1, after the press alone, there is no outline.
    s->state = 2;
    vg_point p{}, d{};
    vg_status status = vg_tool_point(te, &p, 1);
    if (vg_is_fatal(status))
        return state_fail(ctx, status);
    move_delta(s, te, p, &d);
    vgehfk(&status, offsets(ctx, readout, d));
    return state_fail(ctx, status);
}

extern "C" vg_status vgtmcn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    // Snapping comes first because the page limits below must have the last word: a snapped point
    // may lie outside them.
    vg_status status = snap(te);
    if (vg_is_fatal(status))
        return status;
    vg_move_state *s = gesture<vg_move_state>(ctx);
    if (!s)
        return status;
    vg_point &p = te->drawing;
    const vg_rect &b = s->bounds;
    // The limits keep the selection's bounds, not the pointer, on the page. With a start at 300,
    // bounds from 100 to 150 and a page 1000 wide, x may run from 200 to 1150, which puts the
    // bounds at 0 to 50 and at 950 to 1000. The upper limit is applied last, so a selection larger
    // than the page is held by its far edge.
    p.x = std::min(std::max(p.x, s->start.x - b.x), te->page_width + s->start.x - b.width - b.x);
    p.y = std::min(std::max(p.y, s->start.y - b.y), te->page_height + s->start.y - b.height - b.y);
    // The view point must follow the limited drawing point, since move_delta measures the drag
    // threshold on it.
    vg_point view{};
    const vg_status t = vgucpt(te->transform, &p, &view, 1);
    vgehfk(&status, t);
    if (!vg_is_fatal(t))
        te->view = vg_view_point{int16_t(view.x), int16_t(view.y)};
    // The ratio 2.4142 is the tangent of 67.5 degrees, so each of the 8 directions takes 22.5
    // degrees on either side. An offset of (100, 300) becomes (0, 300); (100, 200) becomes (100,
    // 100), and (100, -200) becomes (100, -100). The longer part is always cut to the shorter one,
    // never the reverse, so a selection that began on the page stays within the limits applied
    // above.
    if (te->constrained) {
        int64_t dx = int64_t(p.x) - s->start.x, dy = int64_t(p.y) - s->start.y;
        const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        if (ax * 24142 < ay * 10000)
            dx = 0;
        else if (ay * 24142 < ax * 10000)
            dy = 0;
        else if ((dx < 0) == (dy < 0))
            (ax < ay ? dy : dx) = (ax < ay ? dx : dy);
        else if (ax < ay)
            dy = -dx;
        else
            dx = -dy;
        p = vg_point{int32_t(s->start.x + dx), int32_t(s->start.y + dy)};
    }
    return status;
}

extern "C" vg_status vgtmto(vg_context *ctx, vg_tool_event *te) {
    vg_move_state *s = gesture<vg_move_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->state == 1)
        return 0;
    // Whether the pressed object is the whole selection is judged on the boxes from the press,
    // which do not change during the drag.
    return outline(ctx, te, s->moved_pressed, s->moved_bounds, same(s->pressed, s->bounds), true);
}

extern "C" vg_status vgtmfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    vg_move_state *s = gesture<vg_move_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    s->state = 3;
    vg_point p{}, d{};
    vg_status status = vg_tool_point(te, &p, 1);
    if (vg_is_fatal(status))
        return state_fail(ctx, status);
    // The offset is taken afresh from the release event, not from the last drag event.
    move_delta(s, te, p, &d);
    // The argument block goes to the caller and outlives the gesture. It is set even when the
    // command is 0, which happens for a click, or for a drag that ends exactly where it began.
    vg_point *a = nullptr;
    vgehfk(&status, allocate(ctx, &a));
    if (!a)
        return status;
    *a = d;
    *command = s->dragged && (d.x || d.y) ? 9 : 0;
    *argument = a;
    vgehfk(&status, offsets(ctx, readout, d));
    end_gesture(ctx);
    return status;
}

// ---- Rotation ------------------------------------------------------------------------------------
namespace {

// Angles are in 1/64 degree, a full turn being 23040. The result sits between the two differences
// in the call, y first and x last.
vg_status angle_about(const vg_point &centre, const vg_point &p, int16_t *angle) {
    return vgucat(p.y - centre.y, angle, p.x - centre.x);
}

// The outline and its rotated copy belong to the state and must go before it, as end_gesture frees
// only the state block. Every way out of a rotation after the state is made active has to come
// through here.
void rotation_end(vg_context *ctx) {
    if (auto *s = gesture<vg_rotation_state>(ctx)) {
        if (s->outline)
            vg_free(ctx, s->outline);
        if (s->rotated)
            vg_free(ctx, s->rotated);
    }
    end_gesture(ctx);
}

vg_status rotation_fail(vg_context *ctx, vg_status status) {
    if (vg_is_fatal(status))
        rotation_end(ctx);
    return status;
}

// Handles 1 to 4 are corners, 5 and 6 the middles of the sides at y and y + h, 7 and 8 the middles
// of the sides at x and x + w. The numbering must agree with what vgucch returns. Odd sizes round
// down: a width of 5 puts the middle at x + 2.
vg_point handle_point(const vg_rect &b, uint8_t handle) {
    const int32_t x = b.x, y = b.y, w = b.width, h = b.height;
    switch (handle) {
    case 1: return {x + w, y};
    case 2: return {x, y};
    case 3: return {x + w, y + h};
    case 4: return {x, y + h};
    case 5: return {x + (w >> 1), y};
    case 6: return {x + (w >> 1), y + h};
    case 7: return {x, y + (h >> 1)};
    case 8: return {x + w, y + (h >> 1)};
    default: return {x, y};
    }
}

// Corners pair as 1 with 4 and 2 with 3, sides as 5 with 6 and 7 with 8. Opposite side handles
// share one coordinate, and the scaling code recognises a side handle by that zero difference.
vg_point opposite_point(const vg_rect &b, uint8_t handle) {
    static const uint8_t opposite[9] = {0, 4, 3, 2, 1, 6, 5, 8, 7};
    return handle_point(b, opposite[handle < 9 ? handle : 0]);
}

} // namespace

extern "C" vg_status vgtoit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t, vg_object *pressed, void *,
                            vg_readout *readout) {
    vg_rotation_state *s = nullptr;
    vg_status status = allocate(ctx, &s);
    if (!s)
        return status;
    // Made active at once, so that rotation_fail can release everything from here on, including
    // whatever blocks have been attached by then.
    ctx->active_tool = s;
    s->state = 1;
    s->mode = VG_MODE_OBJECT_ROTATION;
    vg_point p{};
    vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return rotation_fail(ctx, status);
    int32_t count = 0;
    vgehfk(&status, vgutsc(&ctx->util, layer, &count, 0));
    s->several = count >= 2;
    vg_rect b{};
    vgehfk(&status, vgutci(&ctx->util, layer, &b, 0));
    // The corners run round the rectangle in order, since vgtoto draws them as a closed polygon
    // once they are rotated and no longer fit a vg_rect.
    s->corners[0] = {b.x, b.y};
    s->corners[1] = {b.x + b.width, b.y};
    s->corners[2] = {b.x + b.width, b.y + b.height};
    s->corners[3] = {b.x, b.y + b.height};
    std::copy(s->corners, s->corners + 4, s->rotated_corners);
    if (pressed) {
        const vg_class *c = vg_class_of(ctx, pressed);
        int32_t n = 0;
        // A class without this entry gives no outline: the count stays 0 and the object's rotation
        // counts as 0.
        if (c && c->rb) {
            t = c->rb(ctx, pressed, &s->outline, &n, &s->rotation);
            vgehfk(&status, t);
            if (vg_is_fatal(t))
                return rotation_fail(ctx, status);
        }
        s->outline_count = int16_t(n);
        if (n > 0) {
            void *q = nullptr;
            t = vg_alloc(ctx, &q, size_t(n) * sizeof(vg_point));
            vgehfk(&status, t);
            if (vg_is_fatal(t) || !q)
                return rotation_fail(ctx, status ? status : 0xDFFF0002u);
            s->rotated = static_cast<vg_point *>(q);
            std::copy(s->outline, s->outline + n, s->rotated);
        }
        // The start angle is that of the handle itself, not of the pointer, so dragging turns the
        // handle's direction to the pointer's. The centre has to be known before the angle can be
        // taken.
        const uint8_t handle = vgucch(&pressed->geometric, &p, &te->tolerance);
        if (handle)
            s->current = handle_point(pressed->geometric, handle);
        vgehfk(&status, vg_centre(ctx, pressed, &s->centre));
        if (handle)
            vgehfk(&status, angle_about(s->centre, s->current, &s->start_angle));
    }
    if (readout) {
        clear(readout);
        vgehfk(&status, add(ctx, readout, "<hasquel>vgmrot", 0, 1, 2));
    }
    return rotation_fail(ctx, status);
}

extern "C" vg_status vgtocg(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_rotation_state *s = gesture<vg_rotation_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    s->state = 2;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    if (vg_is_fatal(status))
        return rotation_fail(ctx, status);
    s->current = p;
    int16_t angle = 0;
    vgehfk(&status, angle_about(s->centre, p, &angle));
    // The turn is brought into 0 to 23039. From 350 degrees (22400) to 10 degrees (640) the
    // difference is -21760, which becomes 1280, or 20 degrees.
    int32_t delta = int32_t(angle) - s->start_angle;
    if (delta < 0)
        delta += 23040;
    // Each step rotates the points kept from the press, so rounding does not build up as the drag
    // goes on.
    for (int16_t i = 0; i < s->outline_count && s->rotated; ++i)
        vgehfk(&status, vgucrp(&s->centre, delta, &s->outline[i], &s->rotated[i]));
    for (int i = 0; i < 4; ++i)
        vgehfk(&status, vgucrp(&s->centre, delta, &s->corners[i], &s->rotated_corners[i]));
    if (readout) {
        clear(readout);
        vgehfk(&status, add(ctx, readout, "<hasquel>vgmrot", delta, 64, 2));
    }
    return rotation_fail(ctx, status);
}

extern "C" vg_status vgtocn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    vg_rotation_state *s = gesture<vg_rotation_state>(ctx);
    if (!s || !te->constrained)
        return 0;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 1);
    if (vg_is_fatal(status))
        return rotation_fail(ctx, status);
    // Turning the pointer back by this angle lets the 45 degree grid stand for the object's final
    // rotation rather than the pointer's direction. Take a rotation of 10 degrees, a handle at 30
    // and the pointer at 70: a is 20 degrees, the pointer turns to 50, snaps to 45 and returns to
    // 65. The turn is then 35 degrees and the object ends at 45. Only the remainder by 45 degrees
    // (2880) matters, as the grid repeats.
    const int32_t a = (int32_t(s->start_angle) - s->rotation) % 2880;
    vg_point q{};
    vgehfk(&status, vgucrp(&s->centre, -a, &p, &q));
    int16_t raw = 0;
    vgehfk(&status, angle_about(s->centre, q, &raw));
    // The double remainder also brings a negative angle into 0 to 23039. The sectors are 22.5
    // degrees wide, 16 to the turn, so each of the 8 directions owns the two sectors that touch
    // it: 50 degrees is 3200, which gives sector 2, a diagonal.
    const int32_t e = ((int32_t(raw) % 23040) + 23040) % 23040;
    const int32_t sector = e * 2 / 64 / 45;
    const vg_point &c = s->centre;
    switch (sector) {
    case 0: case 7: case 8: case 15: q.y = c.y; break;
    case 3: case 4: case 11: case 12: q.x = c.x; break;
    // On a diagonal x is kept and y follows from it. The distance from the centre may change,
    // which does no harm because only the direction is used for the angle.
    case 1: case 2: case 9: case 10: q.y = q.x + c.y - c.x; break;
    default: q.y = c.y + c.x - q.x; break;
    }
    vgehfk(&status, vgucrp(&s->centre, a, &q, &te->drawing));
    // Marks the drawing point as the valid one, so that the constrained point is used and not one
    // converted again from the view position.
    te->converted = 1;
    return rotation_fail(ctx, status);
}

extern "C" vg_status vgtoto(vg_context *ctx, vg_tool_event *te) {
    vg_rotation_state *s = gesture<vg_rotation_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->state == 1)
        return 0;
    vg_status status = vg_rubber_band_pen(ctx, 0x39C);
    if (status)
        return status;
    graphics_context *g = &ctx->util;
    if (s->several)
        vgehfk(&status, vguipg(g, s->rotated_corners, 4, nullptr, te->transform));
    // An outline of two points is a line and is drawn open; a longer one is drawn as a polygon.
    if (s->rotated && s->outline_count == 2)
        vgehfk(&status, vguipl(g, s->rotated, 2, nullptr, te->transform));
    else if (s->rotated && s->outline_count > 0)
        vgehfk(&status, vguipg(g, s->rotated, s->outline_count, nullptr, te->transform));
    uigrsd(g->toolkit, 1);
    vgehfk(&status, vguiln(g, s->centre.x, s->centre.y, s->current.x, s->current.y, te->transform));
    const vg_point half{te->tolerance.x, te->tolerance.y};
    vgehfk(&status, vgurpx(g, &s->centre, &half, te->transform));
    return status;
}

extern "C" vg_status vgtofn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    vg_rotation_state *s = gesture<vg_rotation_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    if (vg_is_fatal(status))
        return rotation_fail(ctx, status);
    int16_t angle = 0;
    vgehfk(&status, angle_about(s->centre, p, &angle));
    vg_rotate_argument *a = nullptr;
    vgehfk(&status, allocate(ctx, &a));
    if (!a)
        return rotation_fail(ctx, status);
    a->x = s->centre.x;
    a->y = s->centre.y;
    // This difference is not brought into 0 to 23039 as it is during the drag: from 22400 to 640
    // it stays -21760, the same turn as 1280. The command is issued for a turn of 0 too, unlike a
    // move.
    a->angle = int16_t(angle - s->start_angle);
    a->limits = vg_rect{0, 0, te->page_width, te->page_height};
    *command = 24;
    *argument = a;
    if (readout) {
        clear(readout);
        vgehfk(&status, add(ctx, readout, "<hasquel>vgmrot", a->angle, 64, 2));
    }
    rotation_end(ctx);
    return status;
}

// ---- Scaling -------------------------------------------------------------------------------------
namespace {

// Gives a * b / c, or the given value when c is 0. The page limits pass the page size there,
// meaning that this edge sets no limit of its own.
int32_t ratio(int32_t a, int32_t b, int32_t c, int32_t otherwise) {
    if (c == 0)
        return otherwise;
    int32_t out = 0;
    vgunsc(a, b, c, 0, &out);
    return out;
}

// Keeps the scaled selection within 0 .. E on one axis: F fixed, H moving handle, B the
// selection's position and extent on the axis.
int32_t page_limit(int32_t F, int32_t H, int32_t bx, int32_t bw, int32_t E, int32_t P) {
    // D is the handle's original span; L and R are how far the selection reaches below and above
    // the fixed point. Scaling by (P - F) / D stretches both reaches alike, and each must stop at
    // its page edge. With F 100, H 200, a selection from 50 to 300 and a page of 1000, the lower
    // edge allows 100 * 100 / 50 = 200 and the upper 100 * 900 / 200 = 450, so P stops at 300,
    // where the lower edge meets 0.
    const int32_t D = H - F, L = F - bx, R = bx + bw - F;
    if ((D > 0 && P > F) || (D < 0 && P < F)) {
        if (D > 0)
            return std::min(P, F + std::min(ratio(D, F, L, E), ratio(D, E - F, R, E)));
        return std::max(P, F - std::min(ratio(-D, E - F, R, E), ratio(-D, F, L, E)));
    }
    // The handle has crossed the fixed point, so the selection is mirrored and the reaches change
    // sides: R now runs towards 0 and L towards E. With the same numbers P stops at 50, where the
    // reach of 200, halved, just meets 0.
    if (D <= 0)
        return std::min(P, F + std::min(ratio(-D, F, R, E), ratio(-D, E - F, L, E)));
    return std::max(P, F - std::min(ratio(D, E - F, L, E), ratio(D, F, R, E)));
}

// Keeps a computed length on the side of the fixed point where the pointer is, so a proportional
// scaling can still mirror either axis by itself. A point level with the fixed one counts as the
// positive side.
int32_t sided(int32_t magnitude, int32_t point, int32_t fixed) {
    magnitude = std::abs(magnitude);
    return point < fixed ? -magnitude : magnitude;
}

void proportional(const vg_scale_state *s, const vg_tool_event *te, vg_point &p) {
    const int32_t dx0 = s->moving.x - s->fixed.x, dy0 = s->moving.y - s->fixed.y;
    if ((dx0 == 0 && s->box.width) || (dy0 == 0 && s->box.height)) {
        if (dx0 == 0 && s->box.width)
            p.x = s->fixed.x;
        if (dy0 == 0 && s->box.height)
            p.y = s->fixed.y;
        return;
    }
    // The x distance leads and y follows. For a box of 200 by 100 fixed at (0, 0), a pointer at
    // (300, 40) becomes (300, 150). If the page then limits y to 120, x is worked out again from
    // it and becomes 240, so the proportion holds.
    const int32_t oy = sided(ratio(p.x - s->fixed.x, dy0, dx0, 0), p.y, s->fixed.y);
    p.y = s->fixed.y + oy;
    const int32_t limited = page_limit(s->fixed.y, s->moving.y, s->bounds.y, s->bounds.height, te->page_height, p.y);
    if (limited != p.y) {
        p.y = limited;
        p.x = s->fixed.x + sided(ratio(p.y - s->fixed.y, dx0, dy0, 0), p.x, s->fixed.x);
    }
}

// Changes p to the point really used, and callers must take their read-out, bounds and argument
// from p after this call. A side handle cannot scale in proportion, so for a proportional
// selection p goes back to the handle and the size stays as it was.
vg_status scaled_box(vg_scale_state *s, const vg_tool_event *te, vg_point &p) {
    const int32_t dx0 = s->moving.x - s->fixed.x, dy0 = s->moving.y - s->fixed.y;
    if (((dx0 || s->box.width) && (dy0 || s->box.height)) || !s->proportional) {
        if (dx0 == 0)
            p.x = s->fixed.x;
        if (dy0 == 0)
            p.y = s->fixed.y;
        if (s->proportional)
            proportional(s, te, p);
    } else {
        p = s->moving;
    }
    const vg_status status = vgucsr(&s->fixed, &p, &s->scaled_box);
    // With a side handle both points have the same coordinate on this axis, which would give a box
    // of no width, so the original extent is put back.
    if (dx0 == 0 && s->box.width) {
        s->scaled_box.x = s->box.x;
        s->scaled_box.width = s->box.width;
    }
    if (dy0 == 0 && s->box.height) {
        s->scaled_box.y = s->box.y;
        s->scaled_box.height = s->box.height;
    }
    return status;
}

void scaled_axis(int32_t F, int32_t H, int32_t P, int32_t bx, int32_t bw, int32_t *x, int32_t *w) {
    const int32_t D = H - F;
    if (D == 0) {
        *x = bx;
        *w = bw;
        return;
    }
    // Scales the position and extent about F by (P - F) / D. With F 100, H 200, P 50 and a
    // selection from 50 to 300, the factor is -0.5: nx is 125 and nw -125, which turns into a
    // start of 0 and a width of 125.
    int64_t nx = int64_t(F) + ratio(bx - F, P - F, D, 0);
    int64_t nw = ratio(bw, P - F, D, 0);
    if (nw < 0) {
        nx += nw;
        nw = -nw;
    }
    // The clamps keep both the start and the sum of start and extent at or below 0x1FFFFFFF, so
    // later sums of the two do not overflow 32 bits.
    nx = std::clamp<int64_t>(nx, -0x1FFFFFFF, 0x1FFFFFFF);
    nw = std::min<int64_t>(nw, 0x1FFFFFFF - nx);
    *x = int32_t(nx);
    *w = int32_t(nw);
}

vg_status scale_readout(vg_context *ctx, vg_readout *r, const vg_scale_state *s, const vg_point &p) {
    if (!r)
        return 0;
    clear(r);
    vg_status status = 0;
    // The original size comes first and the current one after it under the same labels. Both are
    // signed, measured from the fixed point to the handle.
    vgehfk(&status, add(ctx, r, "<hasquel>vgmwid", s->moving.x - s->fixed.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmhgt", s->moving.y - s->fixed.y, 1, 1));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmwid", p.x - s->fixed.x, 1, 0));
    vgehfk(&status, add(ctx, r, "<hasquel>vgmhgt", p.y - s->fixed.y, 1, 1));
    return status;
}

} // namespace

extern "C" vg_status vgtsit(vg_context *ctx, vg_object *layer, vg_tool_event *te, uint8_t mode, vg_object *, void *,
                            vg_readout *readout) {
    vg_scale_state *s = nullptr;
    vg_status status = allocate(ctx, &s);
    if (!s)
        return status;
    ctx->active_tool = s;
    s->state = 1;
    s->mode = mode;
    int32_t flag = 0;
    vgehfk(&status, vgutcs(&ctx->util, layer, &flag));
    s->proportional = flag != 0;
    vg_point p{};
    vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t))
        return state_fail(ctx, status);
    vgehfk(&status, vguthb(&ctx->util, layer, &p, &te->tolerance, &s->box));
    vgehfk(&status, vgutci(&ctx->util, layer, &s->bounds, 0));
    s->scaled_box = s->box;
    s->scaled_bounds = s->bounds;
    const uint8_t handle = vgucch(&s->box, &p, &te->tolerance);
    if (!handle) {
        // A press beside every handle starts nothing: the release finds no gesture.
        vgehfk(&status, VG_NO_HANDLE);
        end_gesture(ctx);
        return status;
    }
    s->moving = handle_point(s->box, handle);
    s->fixed = opposite_point(s->box, handle);
    vgehfk(&status, scale_readout(ctx, readout, s, p));
    return state_fail(ctx, status);
}

extern "C" vg_status vgtscg(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout) {
    vg_scale_state *s = gesture<vg_scale_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    s->state = 2;
    vg_point p{};
    vg_status status = vg_tool_point(te, &p, 0);
    if (vg_is_fatal(status))
        return state_fail(ctx, status);
    vgehfk(&status, scaled_box(s, te, p));
    // When the pressed object is the whole selection the bounds are left alone; vgtsto makes the
    // same comparison and does not draw them then.
    if (!same(s->box, s->bounds)) {
        scaled_axis(s->fixed.x, s->moving.x, p.x, s->bounds.x, s->bounds.width, &s->scaled_bounds.x,
                    &s->scaled_bounds.width);
        scaled_axis(s->fixed.y, s->moving.y, p.y, s->bounds.y, s->bounds.height, &s->scaled_bounds.y,
                    &s->scaled_bounds.height);
    }
    vgehfk(&status, scale_readout(ctx, readout, s, p));
    return state_fail(ctx, status);
}

extern "C" vg_status vgtscn(vg_context *ctx, vg_object *, vg_tool_event *te) {
    vg_status status = snap(te);
    if (vg_is_fatal(status))
        return state_fail(ctx, status);
    vg_scale_state *s = gesture<vg_scale_state>(ctx);
    if (!s)
        return status;
    vg_point &p = te->drawing;
    // Each axis is limited by itself here. A proportional scaling changes y afterwards, which is
    // why proportional checks the page height again.
    p.x = page_limit(s->fixed.x, s->moving.x, s->bounds.x, s->bounds.width, te->page_width, p.x);
    p.y = page_limit(s->fixed.y, s->moving.y, s->bounds.y, s->bounds.height, te->page_height, p.y);
    // A selection that is proportional anyway is handled in scaled_box. The gesture's own flag is
    // not touched, so letting go of the constraint key during the drag returns to free scaling.
    if (!s->proportional && te->constrained) {
        vg_scale_state forced = *s;
        forced.proportional = 1;
        proportional(&forced, te, p);
        te->converted = 1;
    }
    return status;
}

extern "C" vg_status vgtsto(vg_context *ctx, vg_tool_event *te) {
    vg_scale_state *s = gesture<vg_scale_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    if (s->state == 1)
        return 0;
    return state_fail(ctx, outline(ctx, te, s->scaled_box, s->scaled_bounds, same(s->box, s->bounds), false));
}

extern "C" vg_status vgtsfn(vg_context *ctx, vg_object *, vg_tool_event *te, void *, vg_readout *readout,
                            uint8_t *command, void **argument) {
    vg_scale_state *s = gesture<vg_scale_state>(ctx);
    if (!s)
        return VG_NO_GESTURE;
    *command = 0;
    *argument = nullptr;
    vg_scale_argument *a = nullptr;
    vg_status status = allocate(ctx, &a);
    if (!a)
        return end_gesture(ctx), status;
    vg_point p{};
    const vg_status t = vg_tool_point(te, &p, 0);
    vgehfk(&status, t);
    if (vg_is_fatal(t)) {
        vg_free(ctx, a);
        return end_gesture(ctx), status;
    }
    // Must come before p is stored, so that the command gets the same corrected point the outline
    // showed.
    vgehfk(&status, scaled_box(s, te, p));
    a->fixed = s->fixed;
    a->before = s->moving;
    a->after = p;
    *command = 25;
    *argument = a;
    vgehfk(&status, scale_readout(ctx, readout, s, p));
    end_gesture(ctx);
    return status;
}
