// The small markers a layout object shows of its properties: its elasticity on each edge, a
// repeating frame's print direction, and the four page-flow properties along its bottom edge
// (properties 15 to 18).
#include <algorithm>

#include "layout_editor.h"

#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "ymbdlg.h"

namespace {

// Paints small marks centred on the edges of a layout object's box, all sizes in drawing units.
// The elasticity and direction marks first read properties of the object's definition to choose
// their shapes; the page-flow marks read none and draw whenever they are called. All of them build
// on a few shape helpers that share the toolkit's current style: a helper that switches to style 2
// goes back to style 1 before it returns, and the other shapes are drawn in whatever style is then
// current. A fatal status stops the remaining steps of the elasticity and page-flow marks.
int32_t property(run_context *rc, defhandle *d, int32_t number)
{
    // Without a definition the value stays 0, which edge_mark draws as fixed rather than leaving
    // the edge bare.
    int32_t v = 0;
    if (d)
        dlg_get_object_property(rc, d, number, &v);
    return v;
}

void style(vg_context *ctx, int32_t s)
{
    if (ctx->util.toolkit)
        uigrst(ctx->util.toolkit, s);
}

// Here size is the full width, while filled_diamond takes half of it: 800 here and 400 there both
// span 800 units.
vg_status filled_ellipse(vg_context *ctx, int32_t cx, int32_t cy, int32_t size, const vg_view_transform *t)
{
    vg_arc a{};
    a.rect = {cx - size / 2, cy - size / 2, size, size};
    return vguifa(&ctx->util, &a, t);
}

vg_status filled_diamond(vg_context *ctx, int32_t cx, int32_t cy, int32_t r, const vg_view_transform *t)
{
    const vg_point p[4] = {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}};
    const vg_rect box{cx - r, cy - r, 2 * r, 2 * r};
    return vguifp(&ctx->util, p, 4, &box, t);
}

vg_status filled_triangle(vg_context *ctx, const vg_point (&p)[3], const vg_view_transform *t)
{
    vg_rect box{p[0].x, p[0].y, 0, 0};
    for (const vg_point &q : p) {
        // The far edges are worked out before box.x and box.y move, because width and height still
        // count from the old corner. In mark 16 the box starts at y = b + 400; the next point, b +
        // 133, must leave the far edge at b + 400 and give a height of 267.
        const int32_t x2 = std::max(box.x + box.width, q.x), y2 = std::max(box.y + box.height, q.y);
        box.x = std::min(box.x, q.x);
        box.y = std::min(box.y, q.y);
        box.width = x2 - box.x;
        box.height = y2 - box.y;
    }
    return vguifp(&ctx->util, p, 3, &box, t);
}

// One edge's elasticity: 0 fixed, 1 expand, 2 variable (no mark), 3 contract.
vg_status edge_mark(vg_context *ctx, int32_t value, int32_t x, int32_t y, bool across, const vg_view_transform *t)
{
    vg_status s = 0;
    switch (value) {
    case 0:
        // Only the outer shape's status is returned. The 400 ellipse in style 2 leaves a ring 200
        // wide.
        s = filled_ellipse(ctx, x, y, 800, t);
        style(ctx, 2);
        filled_ellipse(ctx, x, y, 400, t);
        style(ctx, 1);
        break;
    case 1: {
        // Two bars, each a third of the 800 square: upright side by side on the top and bottom
        // edges, lying one above the other on the left and right ones.
        const vg_rect a = across ? vg_rect{x - 400, y - 400, 266, 800} : vg_rect{x - 400, y - 400, 800, 266};
        const vg_rect b = across ? vg_rect{x + 133, y - 400, 266, 800} : vg_rect{x - 400, y + 133, 800, 266};
        s = vguifr(&ctx->util, &a, t);
        vguifr(&ctx->util, &b, t);
        break;
    }
    case 3:
        s = filled_diamond(ctx, x, y, 400, t);
        style(ctx, 2);
        filled_diamond(ctx, x, y, 200, t);
        style(ctx, 1);
        break;
    // Value 2 and unlisted values draw nothing and return 0.
    default: break;
    }
    return s;
}

}  // namespace

vg_status lay_draw_elasticity_marks(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t,
                                    defhandle *definition)
{
    const vg_rect &b = o->geometric;
    // Property 12 marks the top and bottom edges, property 11 the right and left ones.
    const int32_t vertical = property(rc, definition, 12), horizontal = property(rc, definition, 11);
    const int32_t mx = b.x + b.width / 2, my = b.y + b.height / 2;
    vg_status s = edge_mark(ctx, vertical, mx, b.y, true, t);
    if (!vg_is_fatal(s))
        s = edge_mark(ctx, horizontal, b.x + b.width, my, false, t);
    if (!vg_is_fatal(s))
        s = edge_mark(ctx, vertical, mx, b.y + b.height, true, t);
    if (!vg_is_fatal(s))
        s = edge_mark(ctx, horizontal, b.x, my, false, t);
    return s;
}

vg_status lay_draw_direction_marks(run_context *rc, vg_context *ctx, vg_object *o, const vg_view_transform *t,
                                   defhandle *definition)
{
    // The variable passed for property 301 is 16 bits wide, unlike the one in property(). Without
    // a definition it stays 0, so one right-pointing mark is drawn on the top edge.
    int16_t direction = 0;
    if (definition)
        dlg_get_object_property(rc, definition, 301, &direction);
    const vg_rect &b = o->geometric;
    auto right_pointing = [&](int32_t px, int32_t py) {
        const vg_point p[3] = {{px - 400, py - 400}, {px + 400, py}, {px - 400, py + 400}};
        return filled_triangle(ctx, p, t);
    };
    auto down_pointing = [&](int32_t px, int32_t py) {
        const vg_point p[3] = {{px - 400, py - 400}, {px + 400, py - 400}, {px, py + 400}};
        return filled_triangle(ctx, p, t);
    };
    vg_status s = 0;
    // Direction 0 marks the top edge, 1 the top and right, 2 the left, 3 the bottom and left;
    // other values draw nothing.
    if (direction == 0 || direction == 1)
        s = right_pointing(b.x + b.width / 6, b.y);
    if (direction == 1)
        s = down_pointing(b.x + b.width, b.y + b.height / 6);
    if (direction == 3)
        s = right_pointing(b.x + b.width / 6, b.y + b.height);
    if (direction == 2 || direction == 3)
        s = down_pointing(b.x, b.y + b.height / 6);
    return s;
}

namespace {

vg_status outlined_triangle(vg_context *ctx, const vg_point (&p)[3], const vg_view_transform *t)
{
    vg_rect box{p[0].x, p[0].y, 0, 0};
    for (const vg_point &q : p) {
        const int32_t x2 = std::max(box.x + box.width, q.x), y2 = std::max(box.y + box.height, q.y);
        box.x = std::min(box.x, q.x);
        box.y = std::min(box.y, q.y);
        box.width = x2 - box.x;
        box.height = y2 - box.y;
    }
    return vguipg(&ctx->util, p, 3, &box, t);
}

// Every page-flow mark starts as a box 533 wide and 800 high across the bottom edge, filled in
// style 2 and outlined in style 1.
vg_status flow_box(vg_context *ctx, int32_t cx, int32_t b, const vg_view_transform *t)
{
    const vg_rect box{cx - 266, b - 400, 533, 800};
    style(ctx, 2);
    vg_status s = vguifr(&ctx->util, &box, t);
    // Style 1 comes back before the status is checked, so a failed fill cannot leave style 2 set
    // for later drawing.
    style(ctx, 1);
    if (!vg_is_fatal(s))
        s = vguirt(&ctx->util, &box, t);
    return s;
}

vg_status two_boxes(vg_context *ctx, int32_t cx, int32_t b, const vg_view_transform *t)
{
    // The boxes lie evenly about the edge, from b - 300 to b - 100 and from b + 100 to b + 300.
    const vg_rect upper{cx - 150, b - 300, 300, 200}, lower{cx - 150, b + 100, 300, 200};
    vg_status s = vguirt(&ctx->util, &upper, t);
    if (!vg_is_fatal(s))
        s = vguirt(&ctx->util, &lower, t);
    return s;
}

}  // namespace

vg_status lay_draw_flow_mark_15(vg_context *ctx, vg_object *o, const vg_view_transform *t)
{
    const vg_rect &r = o->geometric;
    // The four page-flow marks sit at 1/6, 1/3, 2/3 and 5/6 of the width, leaving the middle to
    // the bottom elasticity mark: at width 6000 they are at 1000, 2000, 4000 and 5000, with that
    // mark at 3000.
    const int32_t cx = r.x + r.width / 6, b = r.y + r.height;
    vg_status s = flow_box(ctx, cx, b, t);
    // Both triangles share the slanted side and together fill the box's upper right corner, one
    // half outlined and the other filled.
    const vg_point outline[3] = {{cx, b - 400}, {cx + 266, b - 133}, {cx, b - 133}};
    const vg_point filled[3] = {{cx, b - 400}, {cx + 266, b - 133}, {cx + 266, b - 400}};
    if (!vg_is_fatal(s))
        s = outlined_triangle(ctx, outline, t);
    if (!vg_is_fatal(s))
        s = filled_triangle(ctx, filled, t);
    return s;
}

vg_status lay_draw_flow_mark_16(vg_context *ctx, vg_object *o, const vg_view_transform *t)
{
    const vg_rect &r = o->geometric;
    const int32_t cx = r.x + r.width / 3, b = r.y + r.height;
    vg_status s = flow_box(ctx, cx, b, t);
    // Mark 15's corner mirrored below the edge.
    const vg_point outline[3] = {{cx, b + 400}, {cx + 266, b + 133}, {cx, b + 133}};
    const vg_point filled[3] = {{cx, b + 400}, {cx + 266, b + 133}, {cx + 266, b + 400}};
    if (!vg_is_fatal(s))
        s = outlined_triangle(ctx, outline, t);
    if (!vg_is_fatal(s))
        s = filled_triangle(ctx, filled, t);
    return s;
}

vg_status lay_draw_flow_mark_17(vg_context *ctx, vg_object *o, const vg_view_transform *t)
{
    const vg_rect &r = o->geometric;
    const int32_t cx = r.x + 2 * r.width / 3, b = r.y + r.height;
    vg_status s = flow_box(ctx, cx, b, t);
    if (!vg_is_fatal(s))
        s = two_boxes(ctx, cx, b, t);
    return s;
}

vg_status lay_draw_flow_mark_18(vg_context *ctx, vg_object *o, const vg_view_transform *t)
{
    const vg_rect &r = o->geometric;
    // Multiplying before dividing keeps the rounding small: width 1000 gives 833, where 5 * (1000
    // / 6) would give 830.
    const int32_t cx = r.x + 5 * r.width / 6, b = r.y + r.height;
    vg_status s = flow_box(ctx, cx, b, t);
    if (!vg_is_fatal(s))
        s = two_boxes(ctx, cx, b, t);
    // The line spans exactly the gap between the two boxes, and the dot is centred on its upper
    // end.
    if (!vg_is_fatal(s))
        s = vguiln(&ctx->util, cx, b - 100, cx, b + 100, t);
    const vg_rect dot{cx - 25, b - 125, 50, 50};
    if (!vg_is_fatal(s))
        s = vguifr(&ctx->util, &dot, t);
    return s;
}
