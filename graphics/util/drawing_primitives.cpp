// Drawing primitives: points, lines, polylines, polygons and rectangles in drawing units,
// converted through the view transform, mirrored left to right when the context's mirror
// record says so, and kept inside the 16-bit view space before they reach the toolkit:
// points outside are skipped, lines and polygons clipped (polygons edge by edge, the closing
// edge included), rectangles clamped.
#include "hasquel.h"

namespace {

constexpr int32_t view_min = -16384, view_max = 16383;

bool mirrored(const graphics_context *ctx) {
    return ctx->mirror && ctx->mirror->kind == 2 && (ctx->mirror->flags & 1);
}

const vgu_toolkit_drawing &ops(const graphics_context *ctx) {
    return ctx->drawing ? *ctx->drawing : *vgu_toolkit_surface_drawing();
}

bool in_view(int32_t v) { return v >= view_min && v <= view_max; }

int32_t mirror_x(const graphics_context *ctx, int32_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(ctx->mirror->width) - static_cast<uint32_t>(x) - 1u);
}

template <typename T> vg_status allocate(graphics_context *ctx, T **out, size_t count) {
    void *block = nullptr;
    const vg_status status = ctx->allocate(ctx->user_data, &block, sizeof(T) * count);
    *out = status == 0 ? static_cast<T *>(block) : nullptr;
    return *out || status != 0 ? status : static_cast<vg_status>(0xDFFF06A5u);
}

void release(graphics_context *ctx, void *block) {
    if (block)
        ctx->release(ctx->user_data, block);
}

vg_status new_point_list(graphics_context *ctx, vgu_point_node **head) {
    const vg_status status = allocate(ctx, head, 1);
    if (*head) {
        (*head)->used = 0;
        (*head)->next = nullptr;
    }
    return status;
}

int16_t pen_width(graphics_context *ctx, int32_t style) {
    int16_t w = ops(ctx).line_width(ctx->toolkit);
    if ((style == 8 || style == 16) && w < 2)
        w = 2;
    if (w == 0)
        w = 1;
    return w;
}

using polygon_call = void (*)(ut_context *, const vg_view_point *, int32_t);

vg_status draw_polygon(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                       const vg_view_transform *t, polygon_call call) {
    vg_view_point *view = nullptr;
    int32_t n = 0;
    const vg_status status = vguipp(ctx, points, count, bounds, t, &view, &n);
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
    if (mirrored(ctx))
        v.x = static_cast<int32_t>(static_cast<uint32_t>(ctx->mirror->width) - static_cast<uint32_t>(v.x) -
                                   static_cast<uint32_t>(v.width));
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
    if (!head->used || !head->next || head->next->next) {
        vguwfr(ctx, head);
        return VG_NOTHING_TO_DRAW;
    }
    const vgu_point_node &a = *head, &b = *head->next;
    if (style == 0 || (a.x != b.x && a.y != b.y)) {
        ops(ctx).line(ctx->toolkit, a.x, a.y, b.x, b.y);
    } else {
        const int32_t code = style == 8 ? 1 : style == 16 ? 2 : 0;
        ops(ctx).styled_line(ctx->toolkit, 7, a.x, a.y, b.x, b.y, pen_width(ctx, style), code);
    }
    vguwfr(ctx, head);
    return status;
}

vg_status vguipp(graphics_context *ctx, const vg_point *points, int32_t count, const vg_rect *bounds,
                 const vg_view_transform *t, vg_view_point **out, int32_t *out_count) {
    *out = nullptr;
    *out_count = 0;
    if (count == 0)
        return 0;
    vg_rect box;
    if (bounds)
        box = *bounds;
    else
        vgucpb(points, count, 0, ctx->default_line_width, &box);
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
            for (int32_t i = 1; i <= count; ++i) {
                const vg_point &from = view[i - 1], &to = view[i % count];
                vguwcl(from.x, from.y, to.x, to.y, view_min, view_min, view_max, view_max, head, ctx, 0);
            }
            int32_t n = 0;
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
