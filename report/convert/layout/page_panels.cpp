// The margin region's page panels: where each panel of a layout that spans several pages
// across and down starts, in row order, the body rectangle of each drawn with its page and
// the body objects that fall on that page (lay_relayout_margin), moved inside its page cell
// and resized to a new body size.
#include <algorithm>

#include "layout_editor.h"

#include "class_slots.h"
#include "definition.h"
#include "hfk_tools.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "layout_graphics.h"

std::vector<vg_point> lay_panel_start_table(int32_t across, int32_t down, int32_t page_width, int32_t page_height,
                                            const int32_t *body_locations)
{
    std::vector<vg_point> starts;
    if (across <= 0 || down <= 0)
        return starts;
    const int32_t bx = body_locations ? body_locations[0] : 0, by = body_locations ? body_locations[1] : 0;
    for (int32_t i = 0; i < across * down; ++i) {
        const int32_t column = i % across, row = i / across;
        starts.push_back({column * page_width + bx, row * page_height + by});
    }
    return starts;
}

vg_status lay_draw_page_outline(vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *t)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return LAY_HIDDEN;
    lay_editor *e = lay_editor_of(ctx);
    vgordr(ctx, o, area, t);
    if (!e || e->page_width <= 0 || e->page_height <= 0)
        return 0;
    // The body rectangle, and the page it lies on, in the editor's pen.
    const vg_rect &body = reinterpret_cast<vg_rectangle_object *>(o)->box;
    lh_draw_object(e->rc, ctx, o, &body, t, e->view);
    vguirt(&ctx->util, &body, t);
    const int32_t column = body.x / e->page_width, row = body.y / e->page_height;
    const vg_rect page{column * e->page_width, row * e->page_height, e->page_width - 1, e->page_height - 1};
    if (ctx->util.toolkit)
        uigrsd(ctx->util.toolkit, 4);
    const vg_status s = vguirt(&ctx->util, &page, t);
    if (ctx->util.toolkit)
        uigrsd(ctx->util.toolkit, 0);
    return s;
}

// The page outlines of the margin region: one subgroup per panel, in row order, whose first
// member is the panel's body rectangle.
vg_status lay_rebuild_page_outlines(vg_context *ctx, const vg_point *table, int32_t count)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->panel_group)
        return 0;
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    // The page groups go with the copies they show.
    e->panel_copies.clear();
    while (panels->count > 0) {
        vg_object *sub = panels->members[panels->count - 1];
        vgogcd(ctx, e->panel_group, &sub, 1, 0);
        vg_destroy(ctx, sub);
    }
    std::vector<vg_object *> subs;
    for (int32_t i = 0; i < count; ++i) {
        const vg_point at = table[i];
        vg_object *sub = nullptr, *body = nullptr;
        vg_status s = gob_create_base_object(ctx, 0, VG_CLASS_GROUP, &sub);
        if (vg_is_fatal(s))
            return s;
        s = gob_create_base_object(ctx, 0, LAY_CLASS_PAGE_OUTLINE, &body);
        if (vg_is_fatal(s)) {
            vg_destroy(ctx, sub);
            return s;
        }
        vgor_record r{};
        r.mask = 0x1;
        r.box = {at.x, at.y, e->body_width, e->body_height};
        vgorst(ctx, body, &r, VG_CLASS_RECTANGLE);
        // The outline is the editor's drawing: the rectangle itself paints nothing.
        vgoh_record look{};
        look.mask = 0x10 | 0x80;
        look.edge_pattern = look.fill_pattern = 255;
        vgohst(ctx, body, &look, VG_CLASS_HEADER);
        vgogsa(ctx, sub, &body, 1, -1);
        subs.push_back(sub);
    }
    return subs.empty() ? 0 : vgogsa(ctx, e->panel_group, subs.data(), int32_t(subs.size()), -1);
}

// The page groups show the body objects that fall on their pages: copies without definitions
// of their own (made while the editor suppresses them), drawn with their originals' names and
// pictures, not selectable, thrown away by the next lay-out.
vg_status lay_relayout_margin(vg_context *ctx)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !e->panel_group || e->body_width <= 0 || e->body_height <= 0)
        return 0;
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    const int32_t across = std::max(1, e->panels_across);
    struct panel {
        vg_object *group;
        vg_rect cell;
        vg_point offset;
    };
    std::vector<panel> cells;
    vg_status s = 0;
    for (int32_t i = 0; i < panels->count; ++i) {
        auto *sub = reinterpret_cast<vg_group *>(panels->members[i]);
        if (!sub || sub->count == 0)
            continue;
        while (sub->count > 1) {
            vg_object *old = sub->members[sub->count - 1];
            vgogcd(ctx, panels->members[i], &old, 1, 0);
            e->panel_copies.erase(old);
            vg_destroy(ctx, old);
        }
        const vg_rect body = reinterpret_cast<vg_rectangle_object *>(sub->members[0])->box;
        const vg_rect cell{(i % across) * e->body_width, (i / across) * e->body_height, e->body_width, e->body_height};
        cells.push_back({panels->members[i], cell, {body.x - cell.x, body.y - cell.y}});
    }
    auto *objects = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
    const uint8_t suppress = e->suppress, corrections = e->move_corrections_off;
    e->suppress = 1;
    e->move_corrections_off = 1;
    for (int32_t k = 0; objects && k < objects->count && !vg_is_fatal(s); ++k) {
        vg_object *o = objects->members[k];
        // Joins and crossings draw themselves from the objects they join, which are not copied
        // as such; a cleared object waits for its command, hidden.
        if ((o->flags & VG_FLAG_HIDDEN) || o->cls == LAY_CLASS_ANCHOR || o->cls == LAY_CLASS_MATRIX)
            continue;
        if (o->flags & VG_FLAG_GEOMETRY_STALE)
            vg_boxes(ctx, o, 1);
        const vg_rect b = o->geometric;
        for (const panel &p : cells) {
            if (b.x > p.cell.x + p.cell.width || b.x + b.width < p.cell.x || b.y > p.cell.y + p.cell.height ||
                b.y + b.height < p.cell.y)
                continue;
            vg_object *copy = nullptr;
            if (vg_is_fatal(s = vg_copy(ctx, o, ctx, &copy)) || !copy)
                break;
            vgob_record option{};
            option.mask = 8;
            option.user_number = 0;
            vgobst(ctx, copy, &option, VG_CLASS_BASE);
            copy->flags = uint8_t((copy->flags & ~VG_FLAG_SELECTED) | VG_FLAG_HOST | VG_FLAG_GEOMETRY_STALE |
                                  VG_FLAG_DRAWN_STALE);
            vg_move(ctx, copy, &p.offset);
            vg_boxes(ctx, copy, 3);
            if (defhandle *shown = lay_definition_of(e, o))
                e->panel_copies[copy] = shown;
            if (vg_is_fatal(s = vgogsa(ctx, p.group, &copy, 1, 0))) {
                vg_destroy(ctx, copy);
                break;
            }
        }
    }
    e->suppress = suppress;
    e->move_corrections_off = corrections;
    return s;
}

// ---- Moving and resizing a body rectangle -------------------------------------------------------
// A body rectangle stays inside its page cell; resizing one gives the report its new body size,
// which every panel's rectangle takes, each kept inside its own cell.

namespace {

// The page outlines of the panels, in panel order.
std::vector<vg_object *> page_outlines(lay_editor *e)
{
    std::vector<vg_object *> out;
    auto *panels = reinterpret_cast<vg_group *>(e->panel_group);
    for (int32_t i = 0; panels && i < panels->count; ++i) {
        auto *sub = reinterpret_cast<vg_group *>(panels->members[i]);
        out.push_back(sub && sub->count > 0 ? sub->members[0] : nullptr);
    }
    return out;
}

vg_point cell_of(const lay_editor *e, size_t panel)
{
    const int32_t across = std::max(1, e->panels_across);
    return {int32_t(panel % size_t(across)) * e->page_width, int32_t(panel / size_t(across)) * e->page_height};
}

}  // namespace

vg_status lay_panel_cell_bounds(vg_context *ctx, vg_object *o, int32_t *made, vg_rect *out)
{
    *made = 0;
    lay_editor *e = lay_editor_of(ctx);
    if (!e || e->page_width <= 0 || e->page_height <= 0)
        return 0;
    const std::vector<vg_object *> outlines = page_outlines(e);
    for (size_t i = 0; i < outlines.size(); ++i)
        if (outlines[i] == o) {
            // The page the panel's body lies on, as its outline draws it.
            const vg_point c = cell_of(e, i);
            *out = {c.x, c.y, e->page_width, e->page_height};
            *made = 1;
            break;
        }
    return 0;
}

vg_status lay_panel_object_bounds(vg_context *ctx, vg_object *o, int32_t mode)
{
    const vg_status s = vgorbb(ctx, o, mode);
    if (vg_is_fatal(s) || !(mode & 2))
        return s;
    int32_t made = 0;
    vg_rect cell{};
    lay_panel_cell_bounds(ctx, o, &made, &cell);
    if (made) {
        // The drawn box takes in the dashed page around the body rectangle.
        vg_rect &b = o->drawn;
        const int32_t x2 = std::max(b.x + b.width, cell.x + cell.width), y2 = std::max(b.y + b.height, cell.y + cell.height);
        b.x = std::min(b.x, cell.x);
        b.y = std::min(b.y, cell.y);
        b.width = x2 - b.x;
        b.height = y2 - b.y;
    }
    return s;
}

vg_status lay_page_cell_limit(vg_context *ctx, vg_object *, vg_point *move, int32_t far_edge)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !move || e->page_width <= 0 || e->page_height <= 0)
        return 0;
    const std::vector<vg_object *> outlines = page_outlines(e);
    for (size_t i = 0; i < outlines.size(); ++i) {
        vg_object *o = outlines[i];
        if (!o || !(o->flags & VG_FLAG_SELECTED))
            continue;
        const vg_rect r = reinterpret_cast<vg_rectangle_object *>(o)->box;
        const vg_point c = cell_of(e, i);
        if (far_edge) {
            move->x = move->x <= 0 ? std::max(move->x, c.x - r.x) : std::min(move->x, c.x + e->page_width - (r.x + r.width));
            move->y = move->y <= 0 ? std::max(move->y, c.y - r.y) : std::min(move->y, c.y + e->page_height - (r.y + r.height));
        } else {
            move->x = move->x <= 0 ? std::max(move->x, c.x - (r.x + r.width)) : std::min(move->x, c.x + e->page_width - r.x);
            move->y = move->y <= 0 ? std::max(move->y, c.y - (r.y + r.height)) : std::min(move->y, c.y + e->page_height - r.y);
        }
    }
    return 0;
}

vg_status lay_move_page_outline(vg_context *ctx, vg_object *o, const vg_point *delta)
{
    lay_editor *e = lay_editor_of(ctx);
    vg_point d = *delta;
    if (e && !e->move_corrections_off) {
        // The outline being moved counts as selected, whatever the caller's selection.
        const uint8_t flags = o->flags;
        o->flags |= VG_FLAG_SELECTED;
        lay_page_cell_limit(ctx, e->groups[LAY_REGION_MARGIN], &d, 1);
        o->flags = flags;
    }
    if (!d.x && !d.y)
        return 0;
    const vg_status s = vgormv(ctx, o, &d);
    if (e)
        e->display->graphics.changed = 1;
    return s;
}

vg_status lay_limit_to_page_grid(vg_context *ctx, vg_object *root, vg_tool_event *te, int32_t far_edge)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e || !te || !e->tracking)
        return LAY_NO_TRACKING;
    vg_point p{};
    const vg_status s = lay_cmd_apply_pending(ctx, te, &p);
    if (vg_is_fatal(s))
        return s;
    vg_point move{p.x - e->track_anchor.x, p.y - e->track_anchor.y};
    lay_page_cell_limit(ctx, root, &move, far_edge);
    te->drawing = {e->track_anchor.x + move.x, e->track_anchor.y + move.y};
    te->converted = 1;
    return 0;
}

vg_status lay_scale_page_outline(vg_context *ctx, vg_object *o, const vg_point *fixed, const vg_point *from,
                                 const vg_point *to)
{
    lay_editor *e = lay_editor_of(ctx);
    if (!e)
        return vgorsc(ctx, o, fixed, from, to);
    const std::vector<vg_object *> outlines = page_outlines(e);
    size_t scaled = outlines.size();
    for (size_t i = 0; i < outlines.size(); ++i)
        if (outlines[i] == o)
            scaled = i;
    if (scaled == outlines.size())
        return vgorsc(ctx, o, fixed, from, to);
    vg_status s = vgorsc(ctx, o, fixed, from, to);
    if (vg_is_fatal(s))
        return s;
    // The body is at least 100 units and at most a page each way.
    vg_rect r = reinterpret_cast<vg_rectangle_object *>(o)->box;
    r.width = std::clamp(r.width, 100, std::max(100, e->page_width));
    r.height = std::clamp(r.height, 100, std::max(100, e->page_height));
    const vg_rect start = r;
    e->body_width = r.width;
    e->body_height = r.height;
    if (auto *l = static_cast<defobj_layout *>(defmem_lock(e->rc, e->layout))) {
        l->body_wid = r.width;
        l->body_hgt = r.height;
        defmem_unlock(e->rc, e->layout);
    }
    for (size_t i = 0; i < outlines.size(); ++i) {
        if (!outlines[i])
            continue;
        vg_rect b = reinterpret_cast<vg_rectangle_object *>(outlines[i])->box;
        if (i == scaled) {
            b = start;
        } else {
            b.width = r.width;
            b.height = r.height;
        }
        const vg_point c = cell_of(e, i);
        b.x = std::clamp(b.x, c.x, c.x + e->page_width - b.width);
        b.y = std::clamp(b.y, c.y, c.y + e->page_height - b.height);
        vgor_record box{};
        box.mask = 0x1;
        box.box = b;
        if (vg_is_fatal(s = vgorst(ctx, outlines[i], &box, VG_CLASS_RECTANGLE)))
            return s;
    }
    e->display->graphics.changed = 1;
    const vg_status laid = lay_relayout_margin(ctx);
    return vg_is_fatal(laid) ? laid : s;
}
