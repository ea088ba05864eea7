// What the tool files share: the gesture in progress, the create record's common part, the
// snap of a tool event and the read-out.
#pragma once

#include <cstdlib>

#include "hfk_tools.h"

namespace vgt {

template <typename S> S *gesture(vg_context *ctx) { return static_cast<S *>(ctx->active_tool); }

inline void end_gesture(vg_context *ctx) {
    if (ctx->active_tool)
        vg_free(ctx, ctx->active_tool);
    ctx->active_tool = nullptr;
}

// A zero-filled block through the context.
template <typename R> vg_status allocate(vg_context *ctx, R **out) {
    void *p = nullptr;
    const vg_status status = vg_alloc(ctx, &p, sizeof(R));
    if (vg_is_fatal(status) || !p) {
        *out = nullptr;
        return status ? status : 0xDFFF0002u;
    }
    *static_cast<R *>(p) = R{};
    *out = static_cast<R *>(p);
    return status;
}

// Base part (class, selected, both bounds out of date) and the context's current graphic
// attributes under the given mask (0x7FF, or 0x17FF with the bit-12 style).
inline void fill_common(vg_context *ctx, vgoh_record *h, uint8_t cls, uint32_t mask) {
    h->base.mask = 0x1F80;
    h->base.cls = cls;
    h->base.flag[0] = 0;
    h->base.flag[1] = 1;
    h->base.flag[2] = 0;
    h->base.flag[3] = 1;
    h->base.flag[4] = 1;
    h->mask = mask;
    h->line_width = ctx->default_line_width;
    h->angle = 0;
    h->edge_colour = ctx->default_attributes[0];
    h->edge_background = ctx->default_attributes[1];
    h->edge_pattern = ctx->default_attributes[2];
    h->fill_colour = ctx->default_attributes[3];
    h->fill_background = ctx->default_attributes[4];
    h->fill_pattern = ctx->default_attributes[5];
    h->dash = ctx->default_attributes[6];
    h->cap = ctx->default_cap;
    h->join = ctx->default_join;
    if (mask & 0x1000)
        h->style_3d = ctx->default_3d_style;
}

// Clamps the tool event's pointer to the page and rounds it to the snap step.
inline vg_status snap(vg_tool_event *te) {
    vg_snap_request s{};
    s.transform = te->transform;
    s.view = te->view;
    s.drawing = te->drawing;
    s.drawing_valid = te->converted;
    s.x_step_numerator = te->x_step_numerator;
    s.x_step_denominator = te->x_step_denominator;
    s.y_step_numerator = te->y_step_numerator;
    s.y_step_denominator = te->y_step_denominator;
    s.area_width = te->page_width;
    s.area_height = te->page_height;
    const vg_status status = vgucsn(&s);
    te->view = s.view;
    te->drawing = s.drawing;
    te->converted = s.drawing_valid;
    return status;
}

inline void clear(vg_readout *r) { r->count = 0; }
inline vg_status add(vg_context *ctx, vg_readout *r, const char *label, int32_t value, int32_t divisor,
                     int32_t axis) {
    return r ? vguccs(&ctx->util, r, label, value, divisor, axis) : 0;
}

// Moves v by d towards `towards`.
inline int32_t toward(int32_t v, int32_t towards, int32_t d) { return v < towards ? v + d : v - d; }

// The constraint of a segment from `from`: vertical, horizontal or at 45 degrees.
inline vg_point eight_ways(const vg_point &from, const vg_point &p) {
    int64_t dx = int64_t(p.x) - from.x, dy = int64_t(p.y) - from.y;
    const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    if (ax * 10000 < ay * 2414)
        dx = 0;
    else if (ay * 10000 < ax * 2414)
        dy = 0;
    else
        dy = ((dx < 0) == (dy < 0)) ? dx : -dx;
    return vg_point{int32_t(from.x + dx), int32_t(from.y + dy)};
}

inline void free_vertices(vg_context *ctx, vg_vertex *v) {
    while (v) {
        vg_vertex *next = v->next;
        vg_free(ctx, v);
        v = next;
    }
}

} // namespace vgt
