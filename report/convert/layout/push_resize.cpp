// The push of a move or resize: with push mode on or Ctrl held, the objects beyond the moved
// edge go along with it and the frames around the edited objects grow by the same offset.
//
//   lay_cmd_push_direction, lay_cmd_push_collect  which way a drag pushes, and the sweep that
//                                  takes the objects whose extent meets the growing span
//   lay_cmd_record_new, lay_cmd_free               the editor's one push-resize record
//   lay_cmd_change_object, lay_cmd_resize_object   the start of a push (move, stretch)
//   lay_push_follow_pointer, lay_cmd_draw_feedback the dashed rectangles of the growing frames
//   lay_cmd_push_objects, lay_cmd_push_undo        applying the push, taking it back
//   lay_push_mark_moved, lay_cmd_apply_pending
//
// The record lives from the start of a push until the next one (or the editor's close), so that
// the undo and redo of the command that applied it find what it pushed (commands.cpp).
#include <algorithm>
#include <cstdlib>
#include <new>

#include "layout_editor.h"

#include "hfk_tools.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"

int32_t lay_cmd_push_direction(int32_t tool, int32_t handle, int32_t dx, int32_t dy)
{
    if (tool == 15)
        return handle == 6 ? LAY_PUSH_VERTICAL : handle == 8 ? LAY_PUSH_HORIZONTAL : 0;
    // A small drag is not a push yet.
    if (std::abs(dx) < 300 && std::abs(dy) < 300)
        return 0;
    return std::abs(dy) < std::abs(dx) ? LAY_PUSH_HORIZONTAL : LAY_PUSH_VERTICAL;
}

std::vector<size_t> lay_cmd_push_collect(const std::vector<vg_rect> &objects, size_t edited, int32_t direction)
{
    std::vector<size_t> moved;
    if (edited >= objects.size() || (direction != LAY_PUSH_HORIZONTAL && direction != LAY_PUSH_VERTICAL))
        return moved;
    const vg_rect &e = objects[edited];
    const bool across = direction == LAY_PUSH_HORIZONTAL;
    // The objects beyond the edited object's far edge, nearest first.
    std::vector<size_t> beyond;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i == edited)
            continue;
        const vg_rect &o = objects[i];
        if (across ? o.x >= e.x + e.width : o.y >= e.y + e.height)
            beyond.push_back(i);
    }
    std::stable_sort(beyond.begin(), beyond.end(),
                     [&](size_t a, size_t b) { return across ? objects[a].x < objects[b].x : objects[a].y < objects[b].y; });
    // The span across the push: the edited object's, widened by each object that meets it.
    int32_t low = across ? e.y : e.x, high = across ? e.y + e.height : e.x + e.width;
    for (size_t i : beyond) {
        const vg_rect &o = objects[i];
        const int32_t a = across ? o.y : o.x, b = across ? o.y + o.height : o.x + o.width;
        if (b < low || a > high)
            continue;
        low = std::min(low, a);
        high = std::max(high, b);
        moved.push_back(i);
    }
    return moved;
}

namespace {

bool is_container(const vg_object *o)
{
    return o->cls == LAY_CLASS_FRAME || o->cls == LAY_CLASS_REPEATING_FRAME || o->cls == LAY_CLASS_MATRIX;
}

// Objects a push may carry: what the report holds, but neither groups nor the joins and
// page decoration, which follow the objects they belong to.
bool movable(lay_editor *e, const vg_object *o)
{
    return o->cls != VG_CLASS_GROUP && o->cls != LAY_CLASS_ANCHOR && o->cls != LAY_CLASS_PAGE_OUTLINE &&
           !(o->flags & VG_FLAG_HIDDEN) && o != e->panel_group && lay_definition_of(e, o);
}

vg_rect box_of(vg_context *ctx, vg_object *o)
{
    if (o->flags & VG_FLAG_GEOMETRY_STALE)
        vg_boxes(ctx, o, 1);
    return o->geometric;
}

bool contains(const vg_rect &outer, const vg_rect &inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool listed(const std::vector<vg_object *> &list, const vg_object *o)
{
    return std::find(list.begin(), list.end(), o) != list.end();
}

void add_once(std::vector<vg_object *> &list, vg_object *o)
{
    if (o && !listed(list, o))
        list.push_back(o);
}

vg_rect unite(const vg_rect &a, const vg_rect &b)
{
    if (a.width == 0 && a.height == 0)
        return b;
    const int32_t x1 = std::min(a.x, b.x), y1 = std::min(a.y, b.y);
    const int32_t x2 = std::max(a.x + a.width, b.x + b.width), y2 = std::max(a.y + a.height, b.y + b.height);
    return {x1, y1, x2 - x1, y2 - y1};
}

// Collects, for every edited object, the frames around it (stretch, grow) and the objects
// beyond its moved edge (moved).
void collect(lay_editor *e, vg_context *ctx, lay_push_record &r)
{
    auto *g = reinterpret_cast<vg_group *>(e->root);
    if (!g)
        return;
    std::vector<vg_object *> edited;
    for (vg_object *o : r.selection)
        if (o->cls != LAY_CLASS_ANCHOR && o->cls != LAY_CLASS_PAGE_OUTLINE && o->cls != VG_CLASS_GROUP)
            edited.push_back(o);
    auto marked = [&](const vg_object *o) {
        return listed(r.selection, o) || listed(r.stretch, o) || listed(r.moved, o);
    };
    for (vg_object *s : edited) {
        const vg_rect sb = box_of(ctx, s);
        // The frames met before the object in the drawing (behind it), nearest first, and the
        // objects that may be pushed.
        std::vector<vg_object *> containers, others;
        bool before = true;
        for (int32_t i = 0; i < g->count; ++i) {
            vg_object *o = g->members[i];
            if (o == s) {
                before = false;
                continue;
            }
            if (!movable(e, o) || marked(o))
                continue;
            if (before && is_container(o))
                containers.insert(containers.begin(), o);
            else if (o->cls != LAY_CLASS_MATRIX)
                others.push_back(o);
        }
        // The frames around the object, from the nearest outward; the outermost grows in the
        // feedback.
        vg_rect current = sb;
        vg_object *outermost = nullptr;
        for (bool found = true; found;) {
            found = false;
            for (vg_object *c : containers) {
                if (marked(c) || c->cls == LAY_CLASS_MATRIX)
                    continue;
                const vg_rect cb = box_of(ctx, c);
                if (!contains(cb, current))
                    continue;
                r.stretch.push_back(c);
                current = cb;
                outermost = c;
                found = true;
                break;
            }
        }
        add_once(r.grow, outermost);
        // The objects beyond the edge that the growing span meets.
        std::vector<vg_rect> boxes{sb};
        for (vg_object *o : others)
            boxes.push_back(box_of(ctx, o));
        for (size_t i : lay_cmd_push_collect(boxes, 0, r.direction))
            add_once(r.moved, others[i - 1]);
    }
    // A repeating frame that moves brings what lies inside it and the matrices built on it.
    for (size_t i = 0; i < r.moved.size(); ++i)
        if (r.moved[i]->cls == LAY_CLASS_REPEATING_FRAME || r.moved[i]->cls == LAY_CLASS_FRAME) {
            std::vector<vg_object *> inside;
            lh_objects_inside_frame(e->rc, ctx, e->root, r.moved[i], &inside);
            for (vg_object *o : inside)
                if (!listed(r.selection, o))
                    add_once(r.moved, o);
        }
    r.stretch.erase(std::remove_if(r.stretch.begin(), r.stretch.end(),
                                   [&](vg_object *o) { return listed(r.moved, o); }),
                    r.stretch.end());
    r.grow.erase(std::remove_if(r.grow.begin(), r.grow.end(), [&](vg_object *o) { return listed(r.moved, o); }),
                 r.grow.end());
}

void show_and_clear(run_context *rc)
{
    if (rc && (rc->pending_flags & ERR_PENDING_SET)) {
        err_report_pending(rc);
        rc->pending_kind = 0;
        rc->pending_code = 0;
        rc->pending_flags = 0;
        err_free_saved_stack(rc, &rc->saved_error);
    }
}

bool push_wanted(const lay_editor *e) { return e->push_mode || (e->current_modifiers & UIKY_CONTROL); }

// Grows a frame's bottom-right corner by an offset (shrinks it by a negative one).
vg_status grow_corner(vg_context *ctx, vg_object *o, const vg_point &d)
{
    const vg_rect b = box_of(ctx, o);
    if (b.width + d.x <= 0 || b.height + d.y <= 0 || b.width <= 0 || b.height <= 0)
        return 0;
    const vg_point fixed{b.x, b.y}, from{b.x + b.width, b.y + b.height}, to{from.x + d.x, from.y + d.y};
    const vg_status s = vg_scale(ctx, o, &fixed, &from, &to);
    vg_boxes(ctx, o, 3);
    return s;
}

vg_status apply(lay_editor *e, vg_context *ctx, lay_push_record &r, const vg_point &d, vg_rect *rect)
{
    vg_status s = 0;
    vg_rect area = rect ? *rect : vg_rect{};
    for (vg_object *o : r.grow)
        area = unite(area, o->drawn);
    // The frames grow at their far corner; their own moves would be corrected by the frame rules
    // they are breaking for a moment.
    const uint8_t scale_off = e->scale_corrections_off, move_off = e->move_corrections_off;
    e->scale_corrections_off = 1;
    e->move_corrections_off = 1;
    for (vg_object *o : r.stretch)
        if (!vg_is_fatal(s))
            s = grow_corner(ctx, o, d);
    // A stretch leaves the moving to the push: the library's scaling changed the edited object only.
    if (r.tool == 15)
        for (vg_object *o : r.moved)
            if (!vg_is_fatal(s) && o->cls != LAY_CLASS_MATRIX) {
                area = unite(area, o->drawn);
                s = vg_move(ctx, o, &d);
                vg_boxes(ctx, o, 3);
                area = unite(area, o->drawn);
            }
    e->scale_corrections_off = scale_off;
    e->move_corrections_off = move_off;
    for (vg_object *o : r.grow)
        area = unite(area, o->drawn);
    if (rect)
        *rect = area;
    return s;
}

}  // namespace

lay_push_record *lay_cmd_record_new(run_context *)
{
    return new (std::nothrow) lay_push_record;
}

void lay_cmd_free(vg_context *ctx)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push)
        return;
    *e->push = lay_push_record{};
    e->push_active = 0;
}

vg_status lay_cmd_apply_pending(vg_context *ctx, vg_tool_event *te, vg_point *out)
{
    if (!te->converted) {
        const vg_status s = vgucpf(te->transform, &te->drawing, &te->view, 1);
        if (vg_is_fatal(s)) {
            if (lay_editor *e = lay_editor_of(ctx)) {
                err_set_pending(e->rc, 8, s);
                show_and_clear(e->rc);
            }
            return s;
        }
        te->converted = 1;
    }
    *out = te->drawing;
    return 0;
}

vg_status lay_cmd_change_object(vg_context *ctx, vg_object *, vg_tool_event *te, const vg_point *offset, int32_t tool)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push || e->push->active || e->push->selection.empty() || !push_wanted(e))
        return 0;
    lay_push_record &r = *e->push;
    int32_t direction = 0;
    if (tool == 15) {
        // A stretch pushes by the handle it drags: the bottom middle down, the right middle across.
        vg_object *o = r.selection.front();
        vg_point p{};
        if (te && !vg_is_fatal(lay_cmd_apply_pending(ctx, te, &p))) {
            const vg_rect b = box_of(ctx, o);
            direction = lay_cmd_push_direction(15, vgucch(&b, &r.start, &te->tolerance), 0, 0);
        }
    } else {
        vg_point d{};
        if (offset) {
            d = *offset;
        } else if (te) {
            vg_point p{};
            if (vg_is_fatal(lay_cmd_apply_pending(ctx, te, &p)))
                return 0;
            d = {p.x - r.start.x, p.y - r.start.y};
        }
        direction = lay_cmd_push_direction(tool, 0, d.x, d.y);
    }
    if (!direction)
        return 0;
    r.tool = uint8_t(tool);
    r.direction = uint8_t(direction);
    collect(e, ctx, r);
    if (!offset) {
        r.union_rect = {};
        for (vg_object *o : r.moved)
            r.union_rect = unite(r.union_rect, box_of(ctx, o));
        r.rects.assign(r.grow.size() + (tool == 15 && r.union_rect.width ? 1 : 0), vg_rect{});
    }
    r.active = 1;
    e->push_active = 1;
    // In confine mode the pointer keeps the pushed objects inside their frames from now on.
    if (e->confine)
        lay_push_pointer_range(ctx, e->root, e->tracking ? te : nullptr);
    show_and_clear(e->rc);
    return 0;
}

vg_status lay_cmd_resize_object(vg_context *ctx, vg_object *o, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push || !o || !push_wanted(e))
        return 0;
    vg_point p{};
    if (te && vg_is_fatal(lay_cmd_apply_pending(ctx, te, &p)))
        return 0;
    const vg_rect b = box_of(ctx, o);
    const vg_tolerance near = te ? te->tolerance : vg_tolerance{0, 0};
    if (!vgucch(&b, &p, &near))
        return 0;
    // The stretched object alone is what the push starts from.
    e->push->selection.assign(1, o);
    e->push->start = p;
    return 0;
}

vg_status lay_push_follow_pointer(vg_context *ctx, vg_object *, vg_tool_event *te)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push || !e->push->active || !te)
        return 0;
    lay_push_record &r = *e->push;
    vg_point p{};
    if (vg_is_fatal(lay_cmd_apply_pending(ctx, te, &p)))
        return 0;
    // The pointer keeps to the push's axis.
    if (r.direction == LAY_PUSH_HORIZONTAL)
        p.y = r.start.y;
    else if (r.direction == LAY_PUSH_VERTICAL)
        p.x = r.start.x;
    te->drawing = p;
    const vg_point d{p.x - r.start.x, p.y - r.start.y};
    r.current = d;
    r.rects.resize(r.grow.size() + (r.tool == 15 && r.union_rect.width ? 1 : 0));
    for (size_t i = 0; i < r.grow.size(); ++i) {
        vg_rect b = box_of(ctx, r.grow[i]);
        b.width += d.x;
        b.height += d.y;
        if (b.width < 0) {
            b.x += b.width;
            b.width = -b.width;
        }
        if (b.height < 0) {
            b.y += b.height;
            b.height = -b.height;
        }
        r.rects[i] = b;
    }
    if (r.rects.size() > r.grow.size())
        r.rects.back() = {r.union_rect.x + d.x, r.union_rect.y + d.y, r.union_rect.width, r.union_rect.height};
    return 0;
}

vg_status lay_cmd_draw_feedback(vg_context *ctx, ui_view *)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push || !e->push->active || e->push->rects.empty() || !ctx->util.toolkit)
        return 0;
    ut_context *tk = ctx->util.toolkit;
    const vg_view_transform t = lay_view_transform(e);
    // Dashed, one pixel wide, as the page outlines are drawn.
    uigrsw(tk, 1);
    uigrsd(tk, 4);
    vg_status s = 0;
    for (const vg_rect &r : e->push->rects)
        if (!vg_is_fatal(s))
            s = vguirt(&ctx->util, &r, &t);
    uigrsd(tk, 0);
    return s;
}

void lay_push_mark_moved(vg_context *ctx, int32_t flag)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push)
        return;
    for (vg_object *o : e->push->moved) {
        if (flag)
            o->flags |= VG_FLAG_SELECTED;
        else
            o->flags &= uint8_t(~VG_FLAG_SELECTED);
    }
}

vg_status lay_cmd_push_objects(vg_context *ctx, vg_object *, vg_rect *rect, const vg_point *offset, int32_t repeat)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push || !e->push->active)
        return 0;
    lay_push_record &r = *e->push;
    vg_point d = repeat ? r.offset : (offset ? *offset : vg_point{});
    if (r.direction == LAY_PUSH_HORIZONTAL)
        d.y = 0;
    else if (r.direction == LAY_PUSH_VERTICAL)
        d.x = 0;
    if (d.x == 0 && d.y == 0)
        return 0;
    r.offset = d;
    const vg_status s = apply(e, ctx, r, d, rect);
    if (vg_is_fatal(s)) {
        err_set_pending(e->rc, 8, s);
        show_and_clear(e->rc);
    }
    return s;
}

vg_status lay_cmd_push_undo(vg_context *ctx, vg_object *o, vg_rect *rect)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->push || !e->push->active)
        return 0;
    e->push->offset = {-e->push->offset.x, -e->push->offset.y};
    return lay_cmd_push_objects(ctx, o, rect, nullptr, 1);
}
