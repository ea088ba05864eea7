// Drawing primitives: points, lines, polylines, polygons, rectangles, frames, rounded
// rectangles, arcs and text in drawing units, converted through the view transform, mirrored
// left to right when the context's mirror record says so, and kept inside the 16-bit view space
// before they reach the toolkit: points and text outside are skipped, lines and polygons clipped
// (polygons edge by edge, the closing edge included), rectangles clamped, and rounded
// rectangles and arcs that do not fit turned into polygons first.
#include <cstdio>

#include "context_helpers.h"
#include "hasquel.h"
#include "kolvane.h"

namespace {

using namespace hasquel_internal;

// Half of what 16 bits can hold: the distance between two coordinates in this range is at most
// 16383 + 16384 = 32767, so it still fits a signed 16-bit value.
constexpr int32_t view_min = -16384, view_max = 16383;

// The context's own table wins over the toolkit's surface table. The drawing calls in this file go
// through this lookup, so a recording table sees them; the icon call at the end is the exception.
const vgu_toolkit_drawing &ops(const graphics_context *ctx) {
    return ctx->drawing ? *ctx->drawing : *vgu_toolkit_surface_drawing();
}

bool in_view(int32_t v) { return v >= view_min && v <= view_max; }

// Mirrors a position, not an edge: with a mirror width of 800, column 0 becomes 799 and 799
// becomes 0. The arithmetic is unsigned so that extreme coordinates wrap instead of overflowing.
// Call it only when mirrored() holds, because it reads ctx->mirror without a test.
int32_t mirror_x(const graphics_context *ctx, int32_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(ctx->mirror->width) - static_cast<uint32_t>(x) - 1u);
}

// A text anchor mirrors onto the same place counted from the right.
int32_t mirror_anchor_x(const graphics_context *ctx, int32_t x) {
    // One more than mirror_x gives: with a width of 800, an anchor at 0 lands on 800, since it
    // marks an edge and does not cover a column.
    return static_cast<int32_t>(static_cast<uint32_t>(ctx->mirror->width) - static_cast<uint32_t>(x));
}


// The head is itself the first node, and used == 0 marks the list as empty, so code that walks it
// must test used before reading a point. Test *head after the call; the caller frees the list with
// vguwfr.
vg_status new_point_list(graphics_context *ctx, vgu_point_node **head) {
    const vg_status status = allocate(ctx, head, 1);
    if (*head) {
        (*head)->used = 0;
        (*head)->next = nullptr;
    }
    return status;
}

// Styles 8 and 16 need a pen of at least 2, and other styles turn the toolkit's width 0 into 1. A
// toolkit width of 0 thus gives 2 for style 8 and 1 for style 0.
int16_t pen_width(graphics_context *ctx, int32_t style) {
    int16_t w = ops(ctx).line_width(ctx->toolkit);
    if ((style == 8 || style == 16) && w < 2)
        w = 2;
    if (w == 0)
        w = 1;
    return w;
}

using polygon_call = void (*)(ut_context *, const vg_view_point *, int32_t);

// Common path of the polyline, polygon and filled polygon calls, which differ only in the table
// entry passed as call. vguipp allocates the view points and this function frees them after
// drawing.
vg_status draw_polygon(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                       const vg_view_transform *t, polygon_call call) {
    vg_view_point *view = nullptr;
    int32_t n = 0;
    const vg_status status = vguipp(ctx, points, count, bounds, t, &view, &n);
    // A status other than 0 stops the drawing even if it is not fatal. A null view with status 0
    // means that clipping left nothing, which is not reported as an error.
    if (status == 0 && view)
        call(ctx->toolkit, view, n);
    release(ctx, view);
    return status;
}

using rectangle_call = void (*)(ut_context *, const int16_t[4]);

vg_status draw_rectangle(graphics_context *ctx, const vg_rect *r, const vg_view_transform *t, rectangle_call call) {
    if (!r)
        return VG_MISSING_RECTANGLE;
    vg_rect v;
    const vg_status status = vgucrt(t, r, &v);
    if (vg_is_fatal(status))
        return status;
    // Mirroring comes before the clamp, which has to work on the final position. With a mirror
    // width of 800, x 10 and width 100 become x 690.
    if (mirrored(ctx))
        v.x = mirror_rect_x(ctx, v);
    vg_view_rect clamped;
    vguccp(&v, &clamped);
    const int16_t rect[4] = {clamped.x, clamped.y, clamped.width, clamped.height};
    call(ctx->toolkit, rect);
    return status;
}

} // namespace

vg_status vguipt(graphics_context *ctx, int32_t x, int32_t y, const vg_view_transform *t) {
    const vg_point p{x, y};
    vg_point v;
    const vg_status status = vgucpt(t, &p, &v, 1);
    if (vg_is_fatal(status))
        return status;
    // A point outside the view is not an error: the caller gets the conversion's status, just as
    // if the point had been drawn.
    if (!in_view(v.x) || !in_view(v.y))
        return status;
    if (mirrored(ctx))
        v.x = mirror_x(ctx, v.x);
    ops(ctx).point(ctx->toolkit, static_cast<int16_t>(v.x), static_cast<int16_t>(v.y));
    return status;
}

vg_status vguiln(graphics_context *ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const vg_view_transform *t) {
    return vguidl(ctx, x1, y1, x2, y2, 0, t);
}

vg_status vguidl(graphics_context *ctx, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t style,
                 const vg_view_transform *t) {
    const vg_point ends[2] = {{x1, y1}, {x2, y2}};
    vg_point v[2];
    vg_status status = vgucpt(t, ends, v, 2);
    if (vg_is_fatal(status))
        return status;
    // The ends are mirrored before clipping, so that the clip limits apply to the place where the
    // line really appears.
    if (mirrored(ctx)) {
        v[0].x = mirror_x(ctx, v[0].x);
        v[1].x = mirror_x(ctx, v[1].x);
    }
    vgu_point_node *head = nullptr;
    const vg_status allocated = new_point_list(ctx, &head);
    vgehfk(&status, allocated);
    if (!head || vg_is_fatal(allocated))
        return status;
    vguwcl(v[0].x, v[0].y, v[1].x, v[1].y, view_min, view_min, view_max, view_max, head, ctx, 1);
    // A visible line leaves exactly two nodes in the list. An unused head, a single point or a
    // third node all end here, and the list must be freed on this path too.
    if (!head->used || !head->next || head->next->next) {
        vguwfr(ctx, head);
        return VG_NOTHING_TO_DRAW;
    }
    // These refer to nodes inside the list, so the list may be freed only after the toolkit call.
    const vgu_point_node &a = *head, &b = *head->next;
    // Only horizontal and vertical lines, judged by their clipped ends, take the styled call. A
    // slanted line is drawn plain whatever its style.
    if (style == 0 || (a.x != b.x && a.y != b.y)) {
        ops(ctx).line(ctx->toolkit, a.x, a.y, b.x, b.y);
    } else {
        const int32_t code = style == 8 ? 1 : style == 16 ? 2 : 0;
        ops(ctx).styled_line(ctx->toolkit, 7, a.x, a.y, b.x, b.y, pen_width(ctx, style), code);
    }
    vguwfr(ctx, head);
    return status;
}

// Converts, mirrors and narrows the points to 16 bits, clipping only when the bounds do not fit
// the view. The caller owns *out and must release it. It can be null with status 0, when there
// were no points or clipping removed them all.
vg_status vguipp(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t, vg_view_point **out, int32_t *out_count) {
    *out = nullptr;
    *out_count = 0;
    // Leaving early keeps the modulo by count further down from dividing by zero, and avoids an
    // empty allocation, whose null block would count as out of memory.
    if (count == 0)
        return 0;
    vg_rect box;
    if (bounds)
        box = *bounds;
    else
        vgucpb(points, count, 0, ctx->default_line_width, &box);
    // This test alone decides whether the points are clipped, so bounds passed in must enclose
    // every point. A box that is too small would let far points be cut to 16 bits unclipped.
    const bool in_range = vgu_in_view_range(t, &box);

    vg_status status = 0;
    vg_point *view = nullptr;
    vg_status s = allocate(ctx, &view, static_cast<size_t>(count));
    vgehfk(&status, s);
    if (!view)
        return status;
    vgehfk(&status, vgucpt(t, points, view, count));
    if (mirrored(ctx))
        for (int32_t i = 0; i < count; ++i)
            view[i].x = mirror_x(ctx, view[i].x);

    if (in_range) {
        vgehfk(&status, allocate(ctx, out, static_cast<size_t>(count)));
        if (*out) {
            for (int32_t i = 0; i < count; ++i)
                (*out)[i] = {static_cast<int16_t>(view[i].x), static_cast<int16_t>(view[i].y)};
            *out_count = count;
        }
    } else {
        vgu_point_node *head = nullptr;
        vgehfk(&status, new_point_list(ctx, &head));
        if (head) {
            // The modulo supplies the closing edge: with three points the edges are 0 to 1, 1 to 2
            // and 2 to 0. All edges add to the same list, so their order is the outline's order.
            for (int32_t i = 1; i <= count; ++i) {
                const vg_point &from = view[i - 1], &to = view[i % count];
                vguwcl(from.x, from.y, to.x, to.y, view_min, view_min, view_max, view_max, head, ctx, 0);
            }
            int32_t n = 0;
            // Unused nodes are left out of the count. The copy below must apply the same test, or
            // it would write a different number of points than was allocated.
            for (const vgu_point_node *p = head; p; p = p->next)
                n += p->used ? 1 : 0;
            if (n > 0) {
                vgehfk(&status, allocate(ctx, out, static_cast<size_t>(n)));
                if (*out) {
                    int32_t i = 0;
                    for (const vgu_point_node *p = head; p; p = p->next)
                        if (p->used)
                            (*out)[i++] = {p->x, p->y};
                    *out_count = n;
                }
            }
            vguwfr(ctx, head);
        }
    }
    release(ctx, view);
    return status;
}

vg_status vguipl(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t) {
    return draw_polygon(ctx, points, count, bounds, t, ops(ctx).polyline);
}

vg_status vguipg(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t) {
    return draw_polygon(ctx, points, count, bounds, t, ops(ctx).polygon);
}

vg_status vguifp(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t) {
    return draw_polygon(ctx, points, count, bounds, t, ops(ctx).filled_polygon);
}

vg_status vguirt(graphics_context *ctx, const vg_rect *r, const vg_view_transform *t) {
    return draw_rectangle(ctx, r, t, ops(ctx).rectangle);
}

vg_status vguifr(graphics_context *ctx, const vg_rect *r, const vg_view_transform *t) {
    return draw_rectangle(ctx, r, t, ops(ctx).filled_rectangle);
}

// Unlike the plain rectangles, a null rectangle returns 0 here, and a conversion status other than
// 0 stops the drawing even when it is not fatal.
vg_status vguifm(graphics_context *ctx, const vg_rect *r, int32_t style, const vg_view_transform *t) {
    if (!r)
        return 0;
    vg_rect v;
    const vg_status status = vgucrt(t, r, &v);
    if (status != 0)
        return status;
    if (mirrored(ctx))
        v.x = mirror_rect_x(ctx, v);
    vg_view_rect c;
    vguccp(&v, &c);
    int32_t p = ops(ctx).line_width(ctx->toolkit);
    if (p < 2)
        p = 2;
    // The pen width rounded down to even, which is twice p / 2, so the frame grows equally on all
    // sides. With a pen of 5, a 100 by 50 rectangle at 10, 10 becomes 104 by 54 at 8, 8.
    const int32_t e = p & ~1;
    const int16_t rect[4] = {static_cast<int16_t>(c.x - p / 2), static_cast<int16_t>(c.y - p / 2),
                             static_cast<int16_t>(c.width + e), static_cast<int16_t>(c.height + e)};
    const int32_t code = style == 8 ? 1 : style == 16 ? 2 : style == 24 ? 3 : style == 32 ? 4 : 0;
    ops(ctx).frame(ctx->toolkit, 15, rect, static_cast<int16_t>(e), code);
    return status;
}

namespace {

// A rectangle that fits the view goes to the toolkit's rounded call; any other is turned into
// polygon points in drawing units. The polygon path leaves conversion and mirroring to vguipp, so
// neither may be done here first.
vg_status draw_rounded(graphics_context *ctx, const vg_rect *r, const vg_point *radii, const vg_view_transform *t,
                       bool filled) {
    if (!r)
        return VG_MISSING_RECTANGLE;
    if (!vgu_in_view_range(t, r)) {
        vg_point *points = nullptr;
        int32_t n = 0;
        vg_status status = vgup2o(ctx, r, radii, &points, &n);
        if (vg_is_fatal(status)) {
            release(ctx, points);
            return status;
        }
        if (!points || n == 0) {
            release(ctx, points);
            return VG_NOTHING_TO_DRAW;
        }
        // The rectangle serves as the polygon's bounds, which spares computing them. It has just
        // failed the range test, so vguipp will clip.
        vgehfk(&status, filled ? vguifp(ctx, points, n, r, t) : vguipg(ctx, points, n, r, t));
        release(ctx, points);
        return status;
    }
    vg_rect v;
    vg_status status = vgucrt(t, r, &v);
    if (vg_is_fatal(status))
        return status;
    // The radii are lengths: scaled like the rectangle but not moved by the origins.
    vg_view_transform scale_only = *t;
    scale_only.x_origin = scale_only.y_origin = 0;
    vg_point radius;
    vgehfk(&status, vgucpt(&scale_only, radii, &radius, 1));
    if (vg_is_fatal(status))
        return status;
    if (mirrored(ctx))
        v.x = mirror_rect_x(ctx, v);
    // Radius and size are rounded separately, so twice the radius can end up just above the side.
    // With a width of 9 and a radius of 5, 10 exceeds 9 and the radius becomes 4. The product is
    // formed in 64 bits so that it cannot overflow.
    if (int64_t{radius.x} * 2 > v.width)
        --radius.x;
    if (int64_t{radius.y} * 2 > v.height)
        --radius.y;
    const int16_t rect[4] = {static_cast<int16_t>(v.x), static_cast<int16_t>(v.y), static_cast<int16_t>(v.width),
                             static_cast<int16_t>(v.height)};
    (filled ? ops(ctx).filled_rounded_rectangle : ops(ctx).rounded_rectangle)(
        ctx->toolkit, rect, static_cast<int16_t>(radius.x), static_cast<int16_t>(radius.y));
    return status;
}

vg_status draw_arc(graphics_context *ctx, const vg_arc *arc, const vg_view_transform *t, bool filled) {
    vg_rect bounds;
    vg_status status = vgucab(arc, 0, &bounds);
    if (vg_is_fatal(status))
        return status;
    if (!vgu_in_view_range(t, &bounds)) {
        vg_point *points = nullptr;
        int32_t n = 0;
        vgehfk(&status, vgup2a(ctx, arc, &points, &n, filled && ctx->pie_flag == 1));
        // An unfilled arc is drawn as a polyline, a filled one as a filled polygon. The null
        // bounds make vguipp work out the box from the points.
        if (points && n > 0 && !vg_is_fatal(status))
            vgehfk(&status, filled ? vguifp(ctx, points, n, nullptr, t) : vguipl(ctx, points, n, nullptr, t));
        release(ctx, points);
        return status;
    }
    vg_rect v;
    const vg_status converted = vgucrt(t, &arc->rect, &v);
    if (converted != 0) {
        vgehfk(&status, converted);
        return status;
    }
    int16_t start = arc->start_angle, end = arc->end_angle;
    if (mirrored(ctx)) {
        vgu_mirror_angle(&start);
        vgu_mirror_angle(&end);
        // Mirroring reverses the direction of the sweep, so the mirrored end becomes the start.
        // Without the exchange the record would describe the rest of the ellipse instead of the
        // arc.
        const int16_t swap = start;
        start = end;
        end = swap;
        v.x = mirror_rect_x(ctx, v);
    }
    const int16_t record[6] = {start,
                               end,
                               static_cast<int16_t>(v.x),
                               static_cast<int16_t>(v.y),
                               static_cast<int16_t>(v.width),
                               static_cast<int16_t>(v.height)};
    (filled ? ops(ctx).filled_arc : ops(ctx).arc)(ctx->toolkit, record);
    return status;
}

// Takes 64-bit values so that callers can add a width or height without overflow. The upper limit
// for x is wider than the view's, but still fits 16 bits.
bool in_text_range(int64_t x, int64_t y) { return x >= -16384 && x <= 24574 && y >= -16384 && y <= 16383; }

} // namespace

vg_status vguiro(graphics_context *ctx, const vg_rect *r, const vg_point *radii, const vg_view_transform *t) {
    return draw_rounded(ctx, r, radii, t, false);
}

vg_status vguifo(graphics_context *ctx, const vg_rect *r, const vg_point *radii, const vg_view_transform *t) {
    return draw_rounded(ctx, r, radii, t, true);
}

vg_status vguiar(graphics_context *ctx, const vg_arc *arc, const vg_view_transform *t) {
    return draw_arc(ctx, arc, t, false);
}

vg_status vguifa(graphics_context *ctx, const vg_arc *arc, const vg_view_transform *t) {
    return draw_arc(ctx, arc, t, true);
}

// Draws all the runs or none, depending on whether the text's box is in range; text out of range
// is skipped without an error. The angle serves only this test. The toolkit turns the text by the
// angle in its graphics state, which vgurtg sets, so the state must be set beforehand.
vg_status vguitx(graphics_context *ctx, const char *const *texts, const int32_t *words, ui_font *const *fonts,
                 int32_t count, int32_t x, int32_t y, int32_t flags, const vg_rect *bounds, int16_t angle,
                 const vg_view_transform *t) {
    vg_status status = 0;
    const vg_rect &b = *bounds;
    if (angle != 0) {
        const vg_point centre{b.x + b.width / 2, b.y + b.height / 2};
        const vg_point corners[4] = {
            {b.x, b.y}, {b.x, b.y + b.height}, {b.x + b.width, b.y + b.height}, {b.x + b.width, b.y}};
        // Each corner is turned about the box's centre in drawing units and only then converted.
        // The first corner out of range drops the whole text.
        for (const vg_point &corner : corners) {
            vg_point turned, v;
            vgehfk(&status, vgucrp(&centre, angle, &corner, &turned));
            if (vg_is_fatal(status))
                return status;
            vgehfk(&status, vgucpt(t, &turned, &v, 1));
            if (vg_is_fatal(status))
                return status;
            if (mirrored(ctx))
                v.x = mirror_x(ctx, v.x);
            if (!in_text_range(v.x, v.y))
                return status;
        }
    } else {
        vg_rect v;
        vgehfk(&status, vgucrt(t, &b, &v));
        if (vg_is_fatal(status))
            return status;
        if (mirrored(ctx))
            v.x = mirror_anchor_x(ctx, v.x);
        if (!in_text_range(v.x, v.y) || !in_text_range(int64_t{v.x} + v.width, int64_t{v.y} + v.height))
            return status;
    }
    const vg_point anchor{x, y};
    vg_point a;
    vgehfk(&status, vgucpt(t, &anchor, &a, 1));
    if (vg_is_fatal(status))
        return status;
    if (mirrored(ctx))
        a.x = mirror_anchor_x(ctx, a.x);
    ops(ctx).text(ctx->toolkit, texts, words, fonts, count, static_cast<int16_t>(a.x), static_cast<int16_t>(a.y), flags);
    return status;
}

vg_status vguiic(graphics_context *ctx, const char *name, int32_t x, int32_t y, const vg_view_transform *t) {
    const vg_point p{x, y};
    vg_point v;
    const vg_status status = vgucpt(t, &p, &v, 1);
    if (vg_is_fatal(status))
        return status;
    if (mirrored(ctx)) {
        // The icon's right edge mirrors onto its left: its width comes from the toolkit.
        char text[512];
        // The prefixed name is needed only to measure the icon; the draw call below gets prefix
        // and name separately. A name too long for the buffer is cut off, still with its
        // terminator.
        std::snprintf(text, sizeof text, "<hasquel>%s", name);
        ui_string s{text, -1, 0};
        int16_t w = 0;
        uiicgs(ctx->toolkit, uigrgsu(ctx->toolkit), &s, &w, nullptr);
        // With a mirror width of 800, an icon 32 wide at x 10 moves to 758. The range test has to
        // follow, because it checks this final left edge.
        v.x = ctx->mirror->width - v.x - w;
    }
    if (!in_view(v.x) || !in_view(v.y))
        return status;
    svgicdr(ctx, &name, "<hasquel>", static_cast<int16_t>(v.x), static_cast<int16_t>(v.y));
    return status;
}
