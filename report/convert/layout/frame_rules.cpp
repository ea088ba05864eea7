// The frame rules' arithmetic: a value rounded to the grid, and the margins a line width
// keeps between an object and the frame that encloses it.
#include <algorithm>

#include "layout_editor.h"

int32_t lay_grid_round(int32_t value, int32_t step)
{
    if (step <= 1)
        return value;
    // A remainder beyond half the step goes to the next line away from zero, any other to the
    // line nearer zero, alike on both sides of zero.
    const int32_t r = value % step;
    int32_t out = value - r;
    if (r > (step + 1) / 2 || r < -(step + 1) / 2)
        out += r > 0 ? step : -step;
    return out;
}

void lay_line_width_margins(int32_t line_width, int32_t *half_down, int32_t *half_up)
{
    *half_down = line_width / 2;
    *half_up = (line_width + 1) / 2;
}

namespace {

bool takes_part(const vg_object *o)
{
    return o && o->cls != VG_CLASS_GROUP && o->cls != LAY_CLASS_ANCHOR && o->cls != LAY_CLASS_PAGE_OUTLINE &&
           o->cls != LAY_CLASS_MATRIX;
}

bool is_frame(const vg_object *o) { return o->cls == LAY_CLASS_FRAME || o->cls == LAY_CLASS_REPEATING_FRAME; }

int32_t line_width_of(const vg_object *o)
{
    if (o->cls == VG_CLASS_IMAGE || o->cls == VG_CLASS_GROUP || o->cls == VG_CLASS_BASE)
        return 0;
    return reinterpret_cast<const vg_shape *>(o)->line_width;
}

vg_rect bounds_of(vg_context *ctx, vg_object *o)
{
    const vg_class &c = ctx->util.classes[o->cls];
    if (c.bb)
        c.bb(ctx, o, 1);
    return o->geometric;
}

bool inside(const vg_rect &inner, const vg_rect &outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool listed(const std::vector<vg_object *> *list, const vg_object *o)
{
    if (!list)
        return false;
    for (const vg_object *x : *list)
        if (x == o)
            return true;
    return false;
}

// The region group that holds an object.
vg_object *region_of(lay_editor *e, const vg_object *o)
{
    for (vg_object *g : e->groups)
        for (const vg_object *p = o ? o->parent : nullptr; p; p = p->parent)
            if (p == g)
                return g;
    return nullptr;
}

// A value a limit changed is rounded toward zero only, so that it never passes the limit.
int32_t snap(int32_t value, int32_t step, bool away)
{
    if (step <= 1)
        return value;
    return away ? lay_grid_round(value, step) : value - value % step;
}

}  // namespace

int32_t lay_object_selected(vg_context *, vg_object *o)
{
    for (const vg_object *p = o; p; p = p->parent)
        if (p->flags & VG_FLAG_SELECTED)
            return 1;
    return 0;
}

vg_object *lay_enclosing_frame(lay_editor *e, vg_object *o)
{
    vg_object *region = region_of(e, o);
    auto *g = reinterpret_cast<vg_group *>(region);
    vg_object *best = nullptr;
    for (int32_t i = 0; g && i < g->count; ++i) {
        vg_object *f = g->members[i];
        if (f == o || !is_frame(f) || !inside(o->geometric, f->geometric))
            continue;
        if (is_frame(o) && o->geometric.x == f->geometric.x && o->geometric.y == f->geometric.y &&
            o->geometric.width == f->geometric.width && o->geometric.height == f->geometric.height)
            continue;
        if (!best || inside(f->geometric, best->geometric))
            best = f;
    }
    return best;
}

vg_status lay_compute_constraint_boxes(vg_context *ctx, vg_object *o, const std::vector<vg_object *> *list_a,
                                       const std::vector<vg_object *> *, lay_constraint_boxes *boxes)
{
    *boxes = {};
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !o)
        return 0;
    bounds_of(ctx, o);
    if (vg_object *frame = lay_enclosing_frame(e, o)) {
        const vg_rect f = bounds_of(ctx, frame);
        if (!lay_object_selected(ctx, frame) && !listed(list_a, frame)) {
            int32_t down = 0, up = 0;
            const int32_t w = line_width_of(frame);
            lay_line_width_margins(w, &down, &up);
            boxes->enclosing = {f.x + up, f.y + up, f.width - w, f.height - w};
        }
    }
    if (!is_frame(o))
        return 0;
    // What the frame must keep covering: its direct contents that stay where they are.
    auto *g = reinterpret_cast<vg_group *>(region_of(e, o));
    bool any = false;
    vg_rect &c = boxes->content;
    for (int32_t i = 0; g && i < g->count; ++i) {
        vg_object *child = g->members[i];
        if (child == o || !takes_part(child) || lay_enclosing_frame(e, child) != o)
            continue;
        if (lay_object_selected(ctx, child) || listed(list_a, child))
            continue;
        const vg_rect b = bounds_of(ctx, child);
        const int32_t w = line_width_of(child);
        const vg_rect r{b.x - w / 2, b.y - w / 2, b.width + w, b.height + w};
        if (!any) {
            c = r;
            any = true;
            continue;
        }
        const int32_t x2 = std::max(c.x + c.width, r.x + r.width), y2 = std::max(c.y + c.height, r.y + r.height);
        c.x = std::min(c.x, r.x);
        c.y = std::min(c.y, r.y);
        c.width = x2 - c.x;
        c.height = y2 - c.y;
    }
    return 0;
}

vg_status lay_move_limit(vg_context *ctx, vg_object *o, const vg_point *proposed, vg_point *allowed,
                         int32_t content_flag)
{
    lay_editor *e = lay_editor_of(ctx);
    const int32_t gx = e ? e->grid_x : 0, gy = e ? e->grid_y : 0;
    const vg_point rounded{snap(proposed->x, gx, true), snap(proposed->y, gy, true)};
    *allowed = rounded;
    if (!e || !takes_part(o))
        return 0;
    lay_constraint_boxes boxes{};
    lay_compute_constraint_boxes(ctx, o, nullptr, nullptr, &boxes);
    const vg_rect b = bounds_of(ctx, o);
    const int32_t w = line_width_of(o);
    int32_t down = 0, up = 0;
    lay_line_width_margins(w, &down, &up);
    const int32_t dx = rounded.x, dy = rounded.y;
    const vg_rect &E = boxes.enclosing;
    const bool enclosed = E.x || E.y || E.width || E.height;
    const vg_rect M = enclosed ? vg_rect{E.x + down, E.y + down, E.width - w, E.height - w} : vg_rect{down, down, 0, 0};
    if (b.x + dx < M.x)
        allowed->x = M.x - b.x;
    if (b.y + dy < M.y)
        allowed->y = M.y - b.y;
    if (!e->push_active) {
        if (M.width != 0 && M.x + M.width < b.x + dx + b.width)
            allowed->x = M.x + M.width - b.width - b.x;
        if (M.height != 0 && M.y + M.height < b.y + dy + b.height)
            allowed->y = M.y + M.height - b.height - b.y;
    }
    const vg_rect &C = boxes.content;
    if (content_flag && (C.x || C.y || C.width || C.height)) {
        const vg_rect K{C.x - up, C.y - up, C.width + w, C.height + w};
        if (K.x < b.x + dx)
            allowed->x = K.x - b.x;
        if (K.y < b.y + dy)
            allowed->y = K.y - b.y;
        if (b.x + dx + b.width < K.x + K.width)
            allowed->x = K.x + K.width - b.width - b.x;
        if (b.y + dy + b.height < K.y + K.height)
            allowed->y = K.y + K.height - b.height - b.y;
    }
    // A value a limit changed is never rounded past the limit.
    allowed->x = snap(allowed->x, gx, allowed->x == dx);
    allowed->y = snap(allowed->y, gy, allowed->y == dy);
    return 0;
}

vg_rect lay_scale_limit(vg_context *, vg_object *o, const vg_rect &proposed, const lay_constraint_boxes &boxes)
{
    const vg_rect &C = boxes.content;
    if (!takes_part(o) || !(C.x || C.y || C.width || C.height))
        return proposed;
    // A frame keeps covering what it holds: its box never shrinks inside its contents.
    const int32_t w = line_width_of(o);
    int32_t down = 0, up = 0;
    lay_line_width_margins(w, &down, &up);
    const vg_rect K{C.x - up, C.y - up, C.width + w, C.height + w};
    const int32_t x1 = std::min(proposed.x, K.x), y1 = std::min(proposed.y, K.y);
    const int32_t x2 = std::max(proposed.x + proposed.width, K.x + K.width);
    const int32_t y2 = std::max(proposed.y + proposed.height, K.y + K.height);
    return {x1, y1, x2 - x1, y2 - y1};
}
