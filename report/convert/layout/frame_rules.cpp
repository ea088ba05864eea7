// The frame rules of confine mode: a value rounded to the grid, the margins a line width keeps
// between an object and the frame that encloses it, the two constraint boxes of an object, the
// move limiter and the scale correction of the class slots, and the pointer ranges that hold the
// pointer of a move, a scaling or a push inside what the rules allow.
#include <algorithm>

#include "layout_editor.h"

#include "hfk_tools.h"

// Rounds to a multiple of step, with a step of 1 or less meaning no grid. With step 10 the
// threshold is 5, so 15 gives 10, 16 gives 20 and -16 gives -20.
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

// Splits a line width into two halves that add up to it again: width 5 gives 2 and 3, width 4
// gives 2 and 2. Callers rely on that sum when they shift a box by one half and change its size by
// the whole width.
void lay_line_width_margins(int32_t line_width, int32_t *half_down, int32_t *half_up)
{
    *half_down = line_width / 2;
    *half_up = (line_width + 1) / 2;
}

namespace {

// Gate for the limits in this file: a null pointer, a group, an anchor, a page outline or a matrix
// is neither limited nor counted as content of a frame.
bool takes_part(const vg_object *o)
{
    return o && o->cls != VG_CLASS_GROUP && o->cls != LAY_CLASS_ANCHOR && o->cls != LAY_CLASS_PAGE_OUTLINE &&
           o->cls != LAY_CLASS_MATRIX;
}

bool is_frame(const vg_object *o) { return o->cls == LAY_CLASS_FRAME || o->cls == LAY_CLASS_REPEATING_FRAME; }

int32_t line_width_of(const vg_object *o)
{
    // The cast below reads the object as a vg_shape, so the classes listed here have to leave
    // first; they count as having no line.
    if (o->cls == VG_CLASS_IMAGE || o->cls == VG_CLASS_GROUP || o->cls == VG_CLASS_BASE)
        return 0;
    return reinterpret_cast<const vg_shape *>(o)->line_width;
}

// Lets the class bring the box up to date, if it has a function for that, and returns a copy. The
// refresh writes to the object, so code that reads o->geometric directly depends on this having
// run before.
vg_rect bounds_of(vg_context *ctx, vg_object *o)
{
    const vg_class &c = ctx->util.classes[o->cls];
    if (c.bb)
        c.bb(ctx, o, 1);
    return o->geometric;
}

// Touching edges count as inside, so two equal rectangles are inside each other.
// lay_enclosing_frame has to deal with that case itself.
bool inside(const vg_rect &inner, const vg_rect &outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Compares by pointer; a null list holds nothing, which is how callers say that no extra objects
// are left out.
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

// Walks from the object up through its parents, so a member of a selected group counts as selected
// even without the flag of its own. Null gives 0.
int32_t lay_object_selected(vg_context *, vg_object *o)
{
    for (const vg_object *p = o; p; p = p->parent)
        if (p->flags & VG_FLAG_SELECTED)
            return 1;
    return 0;
}

// Finds the innermost frame around an object among the direct members of its region. It compares
// the stored boxes and refreshes none, so a caller that may hold a stale object should call
// bounds_of on it first. Without a region the result is null.
vg_object *lay_enclosing_frame(lay_editor *e, vg_object *o)
{
    vg_object *region = region_of(e, o);
    auto *g = reinterpret_cast<vg_group *>(region);
    vg_object *best = nullptr;
    for (int32_t i = 0; g && i < g->count; ++i) {
        vg_object *f = g->members[i];
        if (f == o || !is_frame(f) || !inside(o->geometric, f->geometric))
            continue;
        // Two frames with the same box would otherwise each be the frame of the other. An object
        // that is not a frame may still be enclosed by a frame of exactly its size.
        if (is_frame(o) && o->geometric.x == f->geometric.x && o->geometric.y == f->geometric.y &&
            o->geometric.width == f->geometric.width && o->geometric.height == f->geometric.height)
            continue;
        // A candidate replaces the best one when it fits inside it, which narrows the choice to
        // the innermost. Of two frames with equal boxes the later member is kept.
        if (!best || inside(f->geometric, best->geometric))
            best = f;
    }
    return best;
}

// Fills two boxes: the space inside the enclosing frame's line, and, for a frame, the union of the
// contents it must cover. A box left all zero means no limit of that kind. Selected objects and
// those in list_a impose nothing, since they are on the move themselves.
vg_status lay_compute_constraint_boxes(vg_context *ctx, vg_object *o, const std::vector<vg_object *> *list_a,
                                       const std::vector<vg_object *> *, lay_constraint_boxes *boxes)
{
    *boxes = {};
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !o)
        return 0;
    // Run for its refresh alone: lay_enclosing_frame compares the stored box of o.
    bounds_of(ctx, o);
    if (vg_object *frame = lay_enclosing_frame(e, o)) {
        const vg_rect f = bounds_of(ctx, frame);
        // A frame that travels along gives no fixed border to stop at, so enclosing stays zero.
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
    // Needed because c starts as a zero box: merging the first child with it would pull the union
    // to the origin.
    bool any = false;
    vg_rect &c = boxes->content;
    for (int32_t i = 0; g && i < g->count; ++i) {
        vg_object *child = g->members[i];
        // Only children whose innermost frame is o count; what lies in a nested frame is held by
        // that frame, which is itself a child here.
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
        // The far edges are taken before c.x and c.y change, as they are computed from the old
        // origin and size.
        const int32_t x2 = std::max(c.x + c.width, r.x + r.width), y2 = std::max(c.y + c.height, r.y + r.height);
        c.x = std::min(c.x, r.x);
        c.y = std::min(c.y, r.y);
        c.width = x2 - c.x;
        c.height = y2 - c.y;
    }
    return 0;
}

namespace {

// The move limiter with the objects of the two lists left out of the boxes.
vg_status move_limit(vg_context *ctx, vg_object *o, const vg_point *proposed, vg_point *allowed, int32_t content_flag,
                     const std::vector<vg_object *> *list_a, const std::vector<vg_object *> *list_b)
{
    lay_editor *e = lay_editor_of(ctx);
    const int32_t gx = e ? e->grid_x : 0, gy = e ? e->grid_y : 0;
    const vg_point rounded{snap(proposed->x, gx, true), snap(proposed->y, gy, true)};
    *allowed = rounded;
    if (!e || !takes_part(o))
        return 0;
    lay_constraint_boxes boxes{};
    lay_compute_constraint_boxes(ctx, o, list_a, list_b, &boxes);
    const vg_rect b = bounds_of(ctx, o);
    const int32_t w = line_width_of(o);
    int32_t down = 0, up = 0;
    lay_line_width_margins(w, &down, &up);
    const int32_t dx = rounded.x, dy = rounded.y;
    const vg_rect &E = boxes.enclosing;
    const bool enclosed = E.x || E.y || E.width || E.height;
    // The enclosing space shrinks once more by the object's own line, so that the line and not
    // just the box stays inside. Without a frame only the near edges are limited; a size of zero
    // turns off the far tests below.
    const vg_rect M = enclosed ? vg_rect{E.x + down, E.y + down, E.width - w, E.height - w} : vg_rect{down, down, 0, 0};
    // The tests here look at the rounded move, not at what an earlier test wrote to allowed. Where
    // two fail on one axis, the later one decides.
    if (b.x + dx < M.x)
        allowed->x = M.x - b.x;
    if (b.y + dy < M.y)
        allowed->y = M.y - b.y;
    // While a push is active the far edges of the enclosing space do not stop the object; the near
    // edges still do.
    if (!e->push_active) {
        if (M.width != 0 && M.x + M.width < b.x + dx + b.width)
            allowed->x = M.x + M.width - b.width - b.x;
        if (M.height != 0 && M.y + M.height < b.y + dy + b.height)
            allowed->y = M.y + M.height - b.height - b.y;
    }
    const vg_rect &C = boxes.content;
    // The limits of a frame over its contents apply only on request. K is the content box widened
    // by the frame's line: the frame must start at or before K and end at or after it.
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

}  // namespace

vg_status lay_move_limit(vg_context *ctx, vg_object *o, const vg_point *proposed, vg_point *allowed,
                         int32_t content_flag)
{
    return move_limit(ctx, o, proposed, allowed, content_flag, nullptr, nullptr);
}

// Extends a proposed box until it covers the contents; the enclosing box is not looked at. If the
// contents with the line span 50 to 150, a proposal at 80 with width 40 comes back at 50 with
// width 100. With no contents the proposal is returned unchanged.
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
    // Both edges are settled as coordinates before the size is derived, so that moving the near
    // edge out does not shift the far one.
    const int32_t x1 = std::min(proposed.x, K.x), y1 = std::min(proposed.y, K.y);
    const int32_t x2 = std::max(proposed.x + proposed.width, K.x + K.width);
    const int32_t y2 = std::max(proposed.y + proposed.height, K.y + K.height);
    return {x1, y1, x2 - x1, y2 - y1};
}

// ---- Pointer ranges -----------------------------------------------------------------------------
// Before a drag the range of the pointer is worked out from every object that takes part, and
// during the drag the pointer is held inside it, so that what is dragged stops where the rules
// stop it and follows the pointer again only once the pointer is back inside the range.

namespace {

// Matches the zero box that lay_compute_constraint_boxes leaves when there is no limit. A box with
// zero size at another position is not empty.
bool empty(const vg_rect &r) { return !r.x && !r.y && !r.width && !r.height; }

std::vector<vg_object *> leaves_of(vg_object *root) { return lay_selected_leaves(root); }

// Zero counts as positive, so a product of two signs is either 1 or -1.
int32_t sign_of(int64_t v) { return v < 0 ? -1 : 1; }

// Multiplies in 64 bits before dividing, so the product of two coordinates does not overflow. A
// zero denominator, where the drag began level with the fixed point, leaves the value unscaled.
int32_t scaled(int64_t value, int64_t numerator, int64_t denominator)
{
    return denominator ? int32_t(value * numerator / denominator) : int32_t(value);
}

// The pointer change that brings an edge at offset e from the fixed point across a gap g, with
// a nudge of one unit onto the allowed side.
int32_t edge_correction(int64_t g, int64_t e, int64_t ds)
{
    // An edge on the fixed point does not move with the pointer, so no correction can help; this
    // also avoids dividing by zero.
    if (!e)
        return 0;
    const int32_t nudge = g * sign_of(e) * sign_of(ds) >= 1 ? 1 : -1;
    return int32_t(g * ds / e) + nudge;
}

// The larger in magnitude of two corrections, the first on a tie.
int32_t larger(int32_t first, int32_t second) { return std::abs(second) > std::abs(first) ? second : first; }

// Scale corrections on the grid: from 6 units past a line the next line away from zero.
int32_t scale_snap(int32_t value, int32_t step)
{
    if (step <= 1)
        return value;
    // The threshold is a fixed 6, whatever the step. With step 10, 16 becomes 20 and -16 becomes
    // -20, but 15 stays 15 instead of going to 10. With a step of 6 or less nothing changes.
    const int32_t r = value % step;
    if (r >= 6)
        return value - r + step;
    if (r <= -6)
        return value - r - step;
    return value;
}

}  // namespace

// Works out where the object's box would land with the pointer at current, then how far the
// pointer must shift to bring it back within the limits. The correction is both input and output:
// the caller sets it to zero, calls once for each object, and the largest shift on each axis
// remains.
vg_status lay_scale_correction(vg_context *ctx, vg_tool_event *te, vg_object *o, const vg_point *current,
                               const vg_point *fixed, const vg_point *start, vg_point *correction)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !takes_part(o))
        return 0;
    const vg_rect b = bounds_of(ctx, o);
    const int32_t w = line_width_of(o);
    int32_t down = 0, up = 0;
    lay_line_width_margins(w, &down, &up);
    lay_constraint_boxes boxes{};
    lay_compute_constraint_boxes(ctx, o, nullptr, nullptr, &boxes);
    const vg_point F = *fixed, P = *current;
    const int64_t dsx = int64_t(start->x) - F.x, dsy = int64_t(start->y) - F.y;
    // Distances from the fixed point grow by (P - F) / (start - F). With F 0, start 100 and P 150,
    // an edge at 40 lands on 60 and a width of 20 becomes 30. Here x2 and y2 are the scaled near
    // edges, not the far ones.
    const int32_t x2 = F.x + scaled(int64_t(b.x) - F.x, int64_t(P.x) - F.x, dsx);
    const int32_t w2 = scaled(b.width, int64_t(P.x) - F.x, dsx);
    const int32_t y2 = F.y + scaled(int64_t(b.y) - F.y, int64_t(P.y) - F.y, dsy);
    const int32_t h2 = scaled(b.height, int64_t(P.y) - F.y, dsy);
    const vg_rect &E = boxes.enclosing;
    // The limit is the frame if there is one, else the page of the event, else just the near
    // edges, as the zero size switches the far tests off.
    vg_rect M{down, down, 0, 0};
    if (!empty(E))
        M = {E.x + down, E.y + down, E.width - w, E.height - w};
    else if (te)
        M = {down, down, te->page_width - w, te->page_height - w};
    const int64_t left = int64_t(b.x) - F.x, right = int64_t(b.x) + b.width - F.x;
    const int64_t top = int64_t(b.y) - F.y, bottom = int64_t(b.y) + b.height - F.y;
    // Both edges are tested against both limits, because a pointer beyond the fixed point mirrors
    // the box and makes its size negative. The unscaled offsets near and far tell how strongly
    // each edge follows the pointer.
    auto axis = [](int32_t a, int32_t size, int32_t limit, int32_t extent, int64_t near, int64_t far, int64_t ds) {
        int32_t near_c = 0, far_c = 0;
        if (a < limit)
            near_c = edge_correction(int64_t(limit) - a, near, ds);
        else if (extent != 0 && int64_t(limit) + extent < a)
            near_c = edge_correction(int64_t(limit) + extent - a, near, ds);
        if (extent != 0 && int64_t(limit) + extent < int64_t(a) + size)
            far_c = edge_correction(int64_t(limit) + extent - a - size, far, ds);
        else if (int64_t(a) + size < limit)
            far_c = edge_correction(int64_t(limit) - a - size, far, ds);
        return larger(far_c, near_c);
    };
    const int32_t cx = axis(x2, w2, M.x, M.width, left, right, dsx);
    const int32_t cy = axis(y2, h2, M.y, M.height, top, bottom, dsy);
    // Equal magnitudes replace what is there, so a later object or a later test decides on a tie,
    // also when the signs differ.
    if (std::abs(cx) >= std::abs(correction->x))
        correction->x = cx;
    if (std::abs(cy) >= std::abs(correction->y))
        correction->y = cy;
    const vg_rect &C = boxes.content;
    if (!empty(C)) {
        const vg_rect K{C.x - up, C.y - up, C.width + w, C.height + w};
        // The reverse of the test above: the near edge must not lie past the start of the
        // contents, nor the far edge short of their end.
        auto inner = [](int32_t a, int32_t size, int32_t k, int32_t ksize, int64_t near, int64_t far, int64_t ds) {
            int32_t near_c = 0, far_c = 0;
            if (k < a)
                near_c = edge_correction(int64_t(k) - a, near, ds);
            if (int64_t(a) + size < int64_t(k) + ksize)
                far_c = edge_correction(int64_t(k) + ksize - a - size, far, ds);
            return larger(far_c, near_c);
        };
        const int32_t kx = inner(x2, w2, K.x, K.width, left, right, dsx);
        const int32_t ky = inner(y2, h2, K.y, K.height, top, bottom, dsy);
        if (std::abs(kx) >= std::abs(correction->x))
            correction->x = kx;
        if (std::abs(ky) >= std::abs(correction->y))
            correction->y = ky;
    }
    // The snapped value is what the next object's correction gets compared with, since it goes
    // back through the same argument.
    correction->x = scale_snap(correction->x, e->grid_x);
    correction->y = scale_snap(correction->y, e->grid_y);
    return 0;
}

// Starts from the page and narrows the range by the room each selected leaf has in its frame, so
// the pointer can go only as far as the tightest object allows. The range is stored as least x,
// least y, greatest x, greatest y, and shared with the scale and push functions, which overwrite
// it.
vg_status lay_move_pointer_range(vg_context *ctx, vg_object *root, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !te)
        return 0;
    int32_t *range = e->pointer_range;
    range[0] = range[1] = 0;
    range[2] = te->page_width;
    range[3] = te->page_height;
    const vg_point T = te->drawing;
    for (vg_object *o : leaves_of(root)) {
        if (!takes_part(o))
            continue;
        if (o->flags & VG_FLAG_GEOMETRY_STALE)
            vg_boxes(ctx, o, 3);
        const vg_rect b = o->geometric;
        int32_t down = 0, up = 0;
        lay_line_width_margins(line_width_of(o), &down, &up);
        lay_constraint_boxes boxes{};
        lay_compute_constraint_boxes(ctx, o, nullptr, nullptr, &boxes);
        const vg_rect &E = boxes.enclosing;
        if (empty(E))
            continue;
        // The pointer may travel as far as the object's edge may. With the pointer at 500, the
        // object at 120, the enclosing space from 103 and a smaller half line of 1, the least x is
        // 500 + 104 - 120 = 484.
        range[0] = std::max(range[0], T.x + E.x + down - b.x);
        range[1] = std::max(range[1], T.y + E.y + down - b.y);
        range[2] = std::min(range[2], T.x + E.x + E.width - up - (b.x + b.width));
        range[3] = std::min(range[3], T.y + E.y + E.height - up - (b.y + b.height));
    }
    // lay_clamp_move_pointer refuses to work until tracking is set. In a move the anchor is the
    // pointer's starting place; the scale functions read the same field as the fixed point.
    e->tracking = 1;
    e->track_anchor = T;
    return 0;
}

// Takes the pointer from the pending command and holds it in the stored range, which has to be
// worked out beforehand. A fatal status is passed on with the event's position untouched.
vg_status lay_clamp_move_pointer(vg_context *ctx, vg_object *, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !te || !e->tracking)
        return LAY_NO_TRACKING;
    vg_point p{};
    const vg_status s = lay_cmd_apply_pending(ctx, te, &p);
    if (vg_is_fatal(s))
        return s;
    const int32_t *range = e->pointer_range;
    // std::clamp needs its lower bound not above the upper. If the range has crossed, say 300 to
    // 200, the max makes both bounds 300 and the least value wins.
    te->drawing = {std::clamp(p.x, range[0], std::max(range[0], range[2])),
                   std::clamp(p.y, range[1], std::max(range[1], range[3]))};
    te->converted = 1;
    return 0;
}

// Solves the scaling for the pointer: for each limit on an edge it finds the pointer position that
// puts the edge there, then intersects the results over all leaves and both axes. Tracking must be
// on, with track_anchor as the fixed point and track_start as the pointer's place at the start.
vg_status lay_scale_pointer_range(vg_context *ctx, vg_object *root, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !te || !e->tracking)
        return LAY_NO_TRACKING;
    const vg_point F = e->track_anchor, S = e->track_start;
    const int64_t dsx = int64_t(S.x) - F.x, dsy = int64_t(S.y) - F.y;
    int32_t least[2] = {0, 0}, greatest[2] = {te->page_width, te->page_height};
    for (vg_object *o : leaves_of(root)) {
        if (!takes_part(o))
            continue;
        if (o->flags & VG_FLAG_GEOMETRY_STALE)
            vg_boxes(ctx, o, 3);
        const vg_rect b = o->geometric;
        int32_t down = 0, up = 0;
        lay_line_width_margins(line_width_of(o), &down, &up);
        lay_constraint_boxes boxes{};
        lay_compute_constraint_boxes(ctx, o, nullptr, nullptr, &boxes);
        for (int axis = 0; axis < 2; ++axis) {
            const int32_t f = axis ? F.y : F.x;
            const int64_t ds = axis ? dsy : dsx;
            const int32_t lo = axis ? b.y : b.x, hi = axis ? b.y + b.height : b.x + b.width;
            int32_t c_least = 0, c_greatest = axis ? te->page_height : te->page_width;
            int32_t e_least = 0, e_greatest = c_greatest;
            // Inverse of the scaling: with f 0, ds 100 and an edge at 50, a target of 80 is
            // reached with the pointer at 160. The edge offset must not be zero, which is why the
            // cases lo == f and hi == f are split off below.
            auto through = [&](int64_t target, int64_t edge) { return int32_t(f + target * ds / edge); };
            const vg_rect &C = boxes.content;
            if (!empty(C)) {
                const int32_t c0 = axis ? C.y : C.x, cs = axis ? C.height : C.width;
                if (lo == f) {
                    // A near edge on the fixed point cannot move, so the bound is placed on the
                    // pointer itself, past the far end of the contents.
                    c_least = std::max(0, c0 + cs + up);
                } else {
                    const int32_t p = through(int64_t(c0) - f - up, int64_t(lo) - f);
                    // If edge and pointer lie on opposite sides of the fixed point, a rising
                    // pointer moves the edge down, so a greatest position for the edge becomes a
                    // least one for the pointer. On the same side the bound keeps its direction.
                    if (sign_of(int64_t(lo) - f) * sign_of(ds) < 1)
                        c_least = std::max(c_least, p);
                    else
                        c_greatest = std::min(c_greatest, p);
                }
                if (hi == f) {
                    c_greatest = std::min(c_greatest, c0 - up);
                } else {
                    const int32_t p = through(int64_t(c0) + cs - f + up, int64_t(hi) - f);
                    if (sign_of(int64_t(hi) - f) * sign_of(ds) < 1)
                        c_greatest = std::min(c_greatest, p);
                    else
                        c_least = std::max(c_least, p);
                }
            }
            const vg_rect &E = boxes.enclosing;
            if (!empty(E)) {
                const int32_t e0 = axis ? E.y : E.x, es = axis ? E.height : E.width;
                if (lo == f) {
                    e_least = e0 + down;
                } else {
                    // Each moving edge is held between both ends of the enclosing space: p1
                    // belongs to the near end, p2 to the far end, and they swap roles when the
                    // edge runs against the pointer.
                    const int32_t p1 = through(int64_t(e0) - f + down, int64_t(lo) - f);
                    const int32_t p2 = through(int64_t(e0) + es - f - up, int64_t(lo) - f);
                    if (sign_of(int64_t(lo) - f) * sign_of(ds) < 1) {
                        e_greatest = std::min(e_greatest, p1);
                        e_least = std::max(e_least, p2);
                    } else {
                        e_least = std::max(e_least, p1);
                        e_greatest = std::min(e_greatest, p2);
                    }
                }
                if (hi == f) {
                    e_greatest = e0 + es - up;
                } else {
                    // For the far edge p1 stands for the far end and p2 for the near end, the
                    // other way round from the near edge above.
                    const int32_t p1 = through(int64_t(e0) + es - f - up, int64_t(hi) - f);
                    const int32_t p2 = through(int64_t(e0) - f + down, int64_t(hi) - f);
                    if (sign_of(int64_t(hi) - f) * sign_of(ds) < 1) {
                        e_least = std::max(e_least, p1);
                        e_greatest = std::min(e_greatest, p2);
                    } else {
                        e_greatest = std::min(e_greatest, p1);
                        e_least = std::max(e_least, p2);
                    }
                }
            }
            least[axis] = std::max({least[axis], e_least, c_least});
            greatest[axis] = std::min({greatest[axis], e_greatest, c_greatest});
            // When the limits leave no room the greatest value wins: 300 to 200 becomes 200 to
            // 200. It runs after each object, so the next one starts from a range that has not
            // crossed.
            if (greatest[axis] < least[axis])
                least[axis] = greatest[axis];
        }
    }
    const int32_t steps[2] = {e->grid_x, e->grid_y}, s[2] = {S.x, S.y};
    for (int axis = 0; axis < 2; ++axis) {
        const int32_t step = steps[axis];
        if (step <= 1)
            continue;
        // Pulls each bound toward the start point until it lies a whole number of steps from it.
        // With the start at 105, step 10 and bounds 32 and 188, the result is 35 and 185. The grid
        // is thus counted from the start point, not from the page origin.
        if ((s[axis] - least[axis]) % step)
            least[axis] = s[axis] - ((s[axis] - least[axis]) / step) * step;
        if ((greatest[axis] - s[axis]) % step)
            greatest[axis] = s[axis] + ((greatest[axis] - s[axis]) / step) * step;
    }
    e->pointer_range[0] = least[0];
    e->pointer_range[1] = least[1];
    e->pointer_range[2] = greatest[0];
    e->pointer_range[3] = greatest[1];
    e->scale_corrections_off = 1;
    return 0;
}

// Corrects the pointer directly from the objects instead of using the stored range. All leaves are
// measured at the same pointer p, and the one largest correction on each axis is added once at the
// end. Tracking, anchor and start point must be set before.
vg_status lay_limit_scale_pointer(vg_context *ctx, vg_object *root, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !te || !e->tracking)
        return LAY_NO_TRACKING;
    vg_point p{};
    const vg_status s = lay_cmd_apply_pending(ctx, te, &p);
    if (vg_is_fatal(s))
        return s;
    vg_point correction{};
    for (vg_object *o : leaves_of(root))
        lay_scale_correction(ctx, te, o, &p, &e->track_anchor, &e->track_start, &correction);
    te->drawing = {p.x + correction.x, p.y + correction.y};
    te->converted = 1;
    e->scale_corrections_off = 1;
    return 0;
}

// Computes how far back the pointer may go in a push; the upper bounds are just the page size.
// With an event the values are pointer positions around the anchor. With te null the anchor is
// zero and the page does not bound them, so outside tool 15 they are plain distances.
vg_status lay_push_pointer_range(vg_context *ctx, vg_object *, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push)
        return 0;
    if (te && !e->tracking)
        return LAY_NO_TRACKING;
    const lay_push_record &r = *e->push;
    const vg_point A = te ? e->track_anchor : vg_point{0, 0};
    int32_t least_x = -0x7FFFFFFF, least_y = -0x7FFFFFFF;
    const int32_t extent_x = te ? te->page_width : 0x7FFFFFFF, extent_y = te ? te->page_height : 0x7FFFFFFF;
    // Moved and stretched objects together: contents in either group go along and so do not hold a
    // stretched frame back.
    std::vector<vg_object *> W = r.moved;
    W.insert(W.end(), r.stretch.begin(), r.stretch.end());
    int32_t edge_x = 0, edge_y = 0;
    for (vg_object *o : r.selection) {
        if (!takes_part(o))
            continue;
        const vg_rect b = bounds_of(ctx, o);
        int32_t down = 0, up = 0;
        lay_line_width_margins(line_width_of(o), &down, &up);
        lay_constraint_boxes boxes{};
        lay_compute_constraint_boxes(ctx, o, nullptr, &r.moved, &boxes);
        const vg_rect E = boxes.enclosing, C = boxes.content;
        if (!empty(E)) {
            least_x = std::max(least_x, A.x + E.x + down - b.x);
            least_y = std::max(least_y, A.y + E.y + down - b.y);
        }
        // With this tool the bounds are built on the object's far edge instead of the anchor. The
        // loops below read edge_x and edge_y, so the selection has to come first; the last
        // selected object that takes part sets them.
        if (r.tool == 15) {
            edge_x = b.x + b.width;
            edge_y = b.y + b.height;
            if (!empty(C)) {
                least_x = std::max(least_x, C.x + C.width);
                least_y = std::max(least_y, C.y + C.height);
            }
            if (!empty(E)) {
                // Equals the near edge less the free room beyond the far edge. With b from 100 to
                // 150 and the space ending at 220, the room is 70 and the bound is 30.
                least_x = std::max(least_x, 2 * b.x + b.width - E.x - E.width);
                least_y = std::max(least_y, 2 * b.y + b.height - E.y - E.height);
            }
        }
    }
    for (vg_object *o : r.moved) {
        if (!takes_part(o))
            continue;
        const vg_rect b = bounds_of(ctx, o);
        int32_t down = 0, up = 0;
        lay_line_width_margins(line_width_of(o), &down, &up);
        lay_constraint_boxes boxes{};
        // Passing r.moved leaves out a frame that is pushed along, so only a frame that stays put
        // limits its pushed contents.
        lay_compute_constraint_boxes(ctx, o, &r.moved, &W, &boxes);
        const vg_rect E = boxes.enclosing;
        if (empty(E))
            continue;
        if (r.tool == 15) {
            // The pointer can go back from the edge by the room before the moved object: with
            // edge_x 150, b.x 180 and E.x 160 the bound is 130.
            least_x = std::max(least_x, edge_x - b.x + E.x);
            least_y = std::max(least_y, edge_y - b.y + E.y);
        } else {
            least_x = std::max(least_x, A.x + E.x + down - b.x);
            least_y = std::max(least_y, A.y + E.y + down - b.y);
        }
    }
    for (vg_object *o : r.stretch) {
        if (!takes_part(o))
            continue;
        const vg_rect b = bounds_of(ctx, o);
        int32_t down = 0, up = 0;
        lay_line_width_margins(line_width_of(o), &down, &up);
        lay_constraint_boxes boxes{};
        lay_compute_constraint_boxes(ctx, o, &W, &W, &boxes);
        const vg_rect C = boxes.content;
        if (empty(C))
            continue;
        if (r.tool == 15) {
            least_x = std::max(least_x, edge_x + C.x + C.width - b.width - b.x);
            least_y = std::max(least_y, edge_y + C.y + C.height - b.height - b.y);
        } else {
            // A stretched frame may pull its far edge back only to the end of the contents that
            // stay. With the anchor at 500, up 1, contents ending at 250 and the frame at 300, the
            // bound is 451.
            least_x = std::max(least_x, A.x + up + C.x + C.width - b.width - b.x);
            least_y = std::max(least_y, A.y + up + C.y + C.height - b.height - b.y);
        }
    }
    // The least values may lie above the greatest here; lay_clamp_move_pointer copes with that by
    // taking the least.
    e->pointer_range[0] = least_x;
    e->pointer_range[1] = least_y;
    e->pointer_range[2] = extent_x;
    e->pointer_range[3] = extent_y;
    return 0;
}

// Passes the move through the limiter once for each leaf, each result being the proposal for the
// next, and writes the outcome back to move. The grid rounding of the limiter applies too.
vg_status lay_limit_pushed_move(vg_context *ctx, vg_object *root, vg_point *move)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push || !move)
        return 0;
    const bool pushing = e->push->active;
    const std::vector<vg_object *> *A = pushing ? &e->push->moved : nullptr;
    // Declared outside the block below because B points to it during the whole loop.
    std::vector<vg_object *> W;
    const std::vector<vg_object *> *B = nullptr;
    if (pushing && !e->push->moved.empty() && !e->push->stretch.empty()) {
        W = e->push->moved;
        W.insert(W.end(), e->push->stretch.begin(), e->push->stretch.end());
        B = &W;
    }
    for (vg_object *o : leaves_of(root)) {
        // Once nothing is left of the move, the remaining objects are not asked.
        if (move->x == 0 && move->y == 0)
            break;
        if (!takes_part(o))
            continue;
        vg_point allowed{};
        // Flag 0 leaves the contents of frames out of account. The lists here follow push->active,
        // while the far limits inside move_limit follow e->push_active, so the two flags have
        // separate effects.
        move_limit(ctx, o, move, &allowed, 0, A, B);
        *move = allowed;
    }
    return 0;
}
