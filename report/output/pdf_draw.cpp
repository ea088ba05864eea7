// PDF draw methods of the graphic shapes: groups, rectangles, rounded rectangles, polygons
// and polylines, lines with arrowheads, arcs and texts, written into the open page of a PDF writer
// through its graphics state and path primitives. The formatter's draw entries hand each
// object over with the writer of the run; members of a group come back through
// pdf_draw_object, which picks the method by the object's class.
#include "pdf_draw.h"

#include "pdf_internal.h"

#include "field_text.h"
#include "graphics_classes.h"
#include "icon_pictures.h"
#include "toolkit_colours.h"

#include "kolvane.h"
#include "ui_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// These numbers are matched against an object's portable class, or against its superclasses
// through vglsup, so a derived class is drawn like the base it comes from.
enum { CLASS_GROUP = 2, CLASS_ARC = 3, CLASS_IMAGE = 4, CLASS_LINE = 5, CLASS_OVAL = 6, CLASS_POLYGON = 7, CLASS_RECT = 8, CLASS_TEXT = 9 };
constexpr vg_status kWriteFailed = 0xDFFF0325u;

// The direct comparison comes first and spares the superclass lookup for plain objects; vglsup is
// asked only when the object's own number differs.
bool is_class(vg_context *ctx, const vg_object *o, int portable)
{
    return o->portable == portable || vglsup(ctx, portable, o->cls);
}

// A toolkit colour through the context's colour map; black when the toolkit cannot tell it.
pdf_rgb toolkit_rgb(vg_context *ctx, int32_t toolkit_colour)
{
    out_rgb c;
    if (!out_toolkit_rgb(ctx, toolkit_colour, &c))
        return {0, 0, 0};
    return {c.red, c.green, c.blue};
}

// A colour index through the context's colour table; black without one.
pdf_rgb colour_of(vg_context *ctx, uint8_t index)
{
    // An empty table must be caught here, because the count is the divisor of the modulo below.
    const graphics_context &u = ctx->util;
    if (!u.colour_values || !u.colour_count)
        return {0, 0, 0};
    // An index past the end wraps round instead of reading outside the table: with 16 colours,
    // index 18 takes entry 2.
    return toolkit_rgb(ctx, u.colour_values[index % u.colour_count]);
}

uint32_t pdf_set_fill_color_index(vg_context *ctx, pdf_writer *w, int32_t toolkit_colour)
{
    return pdf_set_fill_color(w, toolkit_rgb(ctx, toolkit_colour));
}

// Pattern 0 paints the background colour and any other value the foreground colour. The value 255
// means no fill, and pdf_apply_paint_attrs sorts it out before calling this.
uint32_t pdf_apply_fill_attrs(pdf_writer *w, vg_context *ctx, const vg_shape *s)
{
    return pdf_set_fill_color(w, colour_of(ctx, s->fill_pattern ? s->fill_colour : s->fill_background));
}

// The edge follows the same pattern rule as the fill and also hands over width and line styles.
// Lines call it directly, so they must test for pattern 255 themselves.
uint32_t pdf_apply_edge_attrs(pdf_writer *w, vg_context *ctx, const vg_shape *s)
{
    return pdf_apply_edge_style(w, colour_of(ctx, s->edge_pattern ? s->edge_colour : s->edge_background),
                                s->line_width, s->line_styles);
}

// Sets up the writer's colours and edge style and tells the caller in *paint which of fill and
// stroke to use when it closes the path. A pattern of 255 leaves its bit out, so two of them give
// 0. The result is the writer's raw status, nonzero on failure, and after a failure *paint must
// not be used.
uint32_t pdf_apply_paint_attrs(pdf_writer *w, vg_context *ctx, const vg_shape *s, int *paint)
{
    *paint = 0;
    uint32_t status = 0;
    if (s->fill_pattern != 255) {
        *paint |= PDF_PAINT_FILL;
        status = pdf_apply_fill_attrs(w, ctx, s);
    }
    if (!status && s->edge_pattern != 255) {
        *paint |= PDF_PAINT_STROKE;
        status = pdf_apply_edge_attrs(w, ctx, s);
    }
    return status;
}

// A rotation in 1/64 degree as the writer's text angle in whole degrees.
void pdf_apply_text_rotation(pdf_writer *w, int32_t rotation)
{
    // The writer's angle runs the other way round, so 90 degrees (5760) becomes 270. Anything
    // under one whole degree gives 0 rather than 360. An unrotated text passes 0 here too, which
    // replaces the angle set for an earlier one.
    pdf_set_text_angle(w, static_cast<int16_t>(rotation / 64 == 0 ? 0 : 360 - rotation / 64));
}

// An angle of the mirrored page: 0 to 180 and 181 to 360 turn over; others stay.
int16_t pdf_mirror_angle(int16_t angle)
{
    // For example 30 becomes 150, 200 becomes 340 and 270 stays 270. Mirroring also reverses the
    // sweep, so a caller with a pair of angles has to swap them, as pdf_draw_arc does.
    return static_cast<int16_t>(angle >= 0 && angle <= 180 ? 180 - angle : angle >= 181 && angle <= 360 ? 540 - angle : angle);
}

// Folds any nonzero writer status into the one write failure code that the draw methods report.
vg_status result(uint32_t status)
{
    return status ? kWriteFailed : 0;
}

// Layout points to writer points, in the same order, so that a path keeps its direction and its
// first point.
std::vector<pdf_point> mapped(const pdf_writer *w, const vg_point *points, size_t count)
{
    std::vector<pdf_point> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = {pdf_map_x(w, points[i].x), pdf_map_y(w, points[i].y)};
    return out;
}

// The mapped box has its y at the top edge while y grows up the page; moving an edge inwards from
// the top therefore means subtracting, as the button border does.
pdf_box mapped_rect(const pdf_writer *w, const vg_rect &r)
{
    pdf_box in{r.x, r.y, r.width, r.height}, out;
    pdf_map_rect(w, &in, &out);
    return out;
}

// The comparisons are strict, so two rectangles that merely share an edge do not meet. A line with
// no height still meets a rectangle when it lies strictly between its top and bottom.
bool meets(const vg_rect &a, const vg_rect &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A filled triangle with its point at tip, opening 15 degrees to each side of the direction to
// towards. It paints with whatever fill colour is current, so the caller sets that first. The
// corners are worked out in layout units and mapped last.
uint32_t pdf_draw_arrowhead(pdf_writer *w, const vg_point &tip, const vg_point &towards, int32_t line_width, int32_t unit)
{
    // The integer division makes the head grow in steps: widths up to 545 give one unit, 600 gives
    // 600 / 546 + 1 = 2 units. pdf_draw_line uses the same formula to shorten the line, and the
    // two must stay equal.
    double length = double(line_width / 546 + 1) * unit;
    double b = std::atan2(double(towards.y - tip.y), double(towards.x - tip.x));
    const double spread = 15 * 3.14159 / 180;
    vg_point corners[3] = {tip,
                           {tip.x + int32_t(length * std::cos(b - spread)), tip.y + int32_t(length * std::sin(b - spread))},
                           {tip.x + int32_t(length * std::cos(b + spread)), tip.y + int32_t(length * std::sin(b + spread))}};
    std::vector<pdf_point> p = mapped(w, corners, 3);
    return pdf_closed_polyline(w, p.data(), 3, PDF_PAINT_FILL);
}

} // namespace

// Registers the object's links first and then picks the draw method; the first class that matches
// wins. Group members come through here again by way of pdf_draw_group, so their links and classes
// are treated the same way at each depth.
vg_status pdf_draw_object(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *area,
                          const vg_view_transform *view)
{
    // The report's own classes (frames of embedded objects, buttons, field texts) derive from
    // the shapes but are drawn by their own entries of the context's class table.
    if (o->cls >= VG_CLASS_COUNT)
        return vg_draw(ctx, o, area, view);
    // Without an open page there is nothing to attach links to. The c_str pointers borrow from the
    // attached links and are used for this one call; the bounds go over in layout units, unmapped.
    if (const fmt_object_links *l = w->page ? fmt_attached_links(w->page, o) : nullptr) {
        const pdf_object_links links{l->link_tag.c_str(), l->bookmark.c_str(), l->action.c_str(),
                                     l->hyperlink.c_str()};
        const pdf_box bounds{o->geometric.x, o->geometric.y, o->geometric.width, o->geometric.height};
        if (pdf_register_object_links(w, &links, &bounds))
            return 0xDFFF06A5u;
    }
    // A text derives from the attribute header alone, none of the classes asked about below,
    // so its own class names its method at once: a page is mostly texts.
    if (o->cls == CLASS_TEXT && o->portable == CLASS_TEXT)
        return pdf_draw_text(w, ctx, o, area, view);
    if (is_class(ctx, o, CLASS_GROUP))
        return pdf_draw_group(w, ctx, o, area, view);
    if (is_class(ctx, o, CLASS_RECT))
        return pdf_draw_rect(w, ctx, o, area, view);
    if (is_class(ctx, o, CLASS_OVAL))
        return pdf_draw_vgoo(w, ctx, o, area, view);
    if (is_class(ctx, o, CLASS_POLYGON))
        return pdf_draw_polygon(w, ctx, o, area, view);
    if (is_class(ctx, o, CLASS_LINE))
        return pdf_draw_line(w, ctx, o, area, view);
    if (is_class(ctx, o, CLASS_ARC))
        return pdf_draw_arc(w, ctx, o, area, view);
    // Plain texts have already returned above, so this catches objects whose class derives from
    // text.
    if (is_class(ctx, o, CLASS_TEXT))
        return pdf_draw_text(w, ctx, o, area, view);
    // No name is given, which makes pdf_draw_image register the picture as an unnamed one.
    if (is_class(ctx, o, CLASS_IMAGE))
        return pdf_draw_image(w, ctx, o, area, view, nullptr);
    return vg_draw(ctx, o, area, view);
}

// Draws the members in order, so later ones cover earlier ones. The visible area narrows on the
// way down: each nested group gets the intersection worked out here as its own area.
vg_status pdf_draw_group(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *view)
{
    if (!is_class(ctx, o, CLASS_GROUP))
        return VG_NOT_A_GROUP;
    const vg_group *g = reinterpret_cast<const vg_group *>(o);
    vg_rect visible = *area;
    bool clipped = false;
    // A clipping group takes the drawn box of its first member as its clip, provided that member
    // is a rectangle. The member is still drawn in the loop like the others.
    if (g->clip && g->count > 0 && is_class(ctx, g->members[0], CLASS_RECT)) {
        const vg_rect &b = g->members[0]->drawn;
        int32_t x0 = std::max(area->x, b.x), y0 = std::max(area->y, b.y);
        int32_t x1 = std::min(area->x + area->width, b.x + b.width), y1 = std::min(area->y + area->height, b.y + b.height);
        // When the two do not overlap the differences are negative, and the clamp turns them into
        // an empty size.
        visible = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
        const vg_rect &gb = o->drawn;
        // The writer's clip is needed only if something of the group reaches outside the visible
        // part. With a clip from 100 to 500 and a group drawn from 100 to 700, the state is saved
        // and clipped; a group ending at 500 skips both.
        if (gb.x < visible.x || gb.y < visible.y || gb.x + gb.width > visible.x + visible.width ||
            gb.y + gb.height > visible.y + visible.height) {
            pdf_box clip = mapped_rect(w, visible);
            if (pdf_save_state(w) || pdf_set_clip_rect(w, &clip))
                return kWriteFailed;
            clipped = true;
        }
    }
    // The members of a drawing give the page no links of their own.
    const uint16_t kind = w->page ? fmt_attached_kind(w->page, o) : 0;
    const bool drawing = kind == 11 || kind == 13 || kind == 14 || kind == 17;
    if (drawing)
        w->in_link_group = 1;
    vg_status status = 0;
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        // Members outside the visible area are skipped by their stored drawn box, without a call
        // to their draw method.
        if ((m->flags & VG_FLAG_HIDDEN) || !meets(m->drawn, visible))
            continue;
        vgehfk(&status, pdf_draw_object(w, ctx, m, &visible, view));
        // A status that is not fatal lets the remaining members be drawn. The loop is left by
        // break and not by return, because the link flag and the saved graphics state still have
        // to be put back below.
        if (vg_is_fatal(status))
            break;
    }
    if (drawing)
        w->in_link_group = 0;
    // Pairs with the save above; without it the clip would go on cutting off whatever is drawn
    // after the group.
    if (clipped && pdf_restore_state(w))
        vgehfk(&status, kWriteFailed);
    return status;
}

// The area is not used here: cutting off is left to the clip that an enclosing group has set.
vg_status pdf_draw_rect(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_rectangle_object *r = reinterpret_cast<const vg_rectangle_object *>(o);
    const vg_shape &s = r->shape;
    if (s.fill_pattern == 255 && s.edge_pattern == 255)
        return 0;
    int paint = 0;
    uint32_t status = pdf_apply_paint_attrs(w, ctx, &s, &paint);
    if (status)
        return kWriteFailed;
    // A rotated rectangle goes out as a polygon of its stored corners and has no bevel; the bevel
    // kind applies to the upright rectangle path alone.
    if (s.angle) {
        std::vector<pdf_point> p = mapped(w, r->corners, 4);
        return result(pdf_closed_polyline(w, p.data(), 4, paint));
    }
    pdf_box box = mapped_rect(w, r->box);
    return result(pdf_rect_path(w, &box, paint, pdf_bevel_kind(paint, 0, s.drawing_styles)));
}

// Draws objects of the oval class as a box with rounded corners, the radii being rx and ry. A
// rotated one uses its stored outline points, and falls back to the upright box when it has none.
vg_status pdf_draw_vgoo(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_oval_object *v = reinterpret_cast<const vg_oval_object *>(o);
    if (v->shape.fill_pattern == 255 && v->shape.edge_pattern == 255)
        return 0;
    int paint = 0;
    if (pdf_apply_paint_attrs(w, ctx, &v->shape, &paint))
        return kWriteFailed;
    if (v->shape.angle && v->outline) {
        std::vector<pdf_point> p = mapped(w, v->outline, size_t(v->outline_count));
        return result(pdf_closed_polyline(w, p.data(), int(p.size()), paint));
    }
    pdf_box box = mapped_rect(w, v->box);
    // The radii are distances and not positions, so they go through the length mapping, which has
    // no page origin in it.
    pdf_point radii{pdf_map_length(w, v->rx), pdf_map_length(w, v->ry)};
    return result(pdf_round_rect_path(w, &box, radii, paint));
}

vg_status pdf_draw_polygon(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_polygon_object *p = reinterpret_cast<const vg_polygon_object *>(o);
    // This returns before the writer is touched, and it keeps an empty point list away from the
    // polyline calls.
    if (p->count == 0 || (p->shape.fill_pattern == 255 && p->shape.edge_pattern == 255))
        return 0;
    int paint = 0;
    if (pdf_apply_paint_attrs(w, ctx, &p->shape, &paint))
        return kWriteFailed;
    // The rotated copy is used only when the shape has an angle and the copy exists; both lists
    // share the same count.
    const vg_point *points = p->shape.angle && p->rotated ? p->rotated : p->points;
    std::vector<pdf_point> m = mapped(w, points, p->count);
    // One or two points enclose no area, so the fill bit is dropped and at most the stroke
    // remains.
    if (p->count <= 2)
        paint &= ~PDF_PAINT_FILL;
    return result(p->closed ? pdf_closed_polyline(w, m.data(), int(m.size()), paint)
                            : pdf_open_polyline(w, m.data(), int(m.size()), paint));
}

// Draws the arrowheads first, pulling in the line's ends under them, and then the line between the
// ends that are left. Arrowheads 1 and 2 sit at the first and second end, 3 at both, and 4 and 5
// in the middle, pointing to the first and to the second end.
vg_status pdf_draw_line(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_line_object *l = reinterpret_cast<const vg_line_object *>(o);
    const vg_shape &s = l->shape;
    if (s.edge_pattern == 255)
        return 0;
    vg_point p1 = s.angle ? l->r1 : l->p1, p2 = s.angle ? l->r2 : l->p2;
    int arrows = l->arrowheads;
    uint32_t status = 0;
    if (arrows) {
        int32_t dx = 0, dy = 0;
        int32_t unit = ctx->arrowhead_unit;
        // A line that maps to one writer unit or less is not shortened: dx and dy stay 0 and it
        // runs on to the tip. A wider line has to stop at the base of the head, or its blunt end
        // would show beside the point.
        if (pdf_map_length(w, s.line_width) > 1) {
            double length = double(s.line_width / 546 + 1) * unit;
            // For a line from (0, 0) to (5000, 0), width 600 and a unit of 500, the length is
            // 1000, so dx is 1000 and dy is 0. Arrowheads 3 then leave the line running from 1000
            // to 4000.
            double a = std::atan2(double(p2.y - p1.y), double(p2.x - p1.x));
            dx = int32_t(length * std::cos(a));
            dy = int32_t(length * std::sin(a));
        }
        if (std::abs(p1.x - p2.x) >= std::abs(dx) && std::abs(p1.y - p2.y) >= std::abs(dy)) {
            // Heads are filled areas, so they take the edge colour as fill colour.
            status = pdf_set_fill_color(w, colour_of(ctx, s.edge_colour));
            // The middle is taken before either end moves, so it belongs to the full line.
            vg_point mid{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
            if (!status && (arrows == 1 || arrows == 3)) {
                status = pdf_draw_arrowhead(w, p1, p2, s.line_width, unit);
                // Moved only after its head is drawn. The head at the other end then aims at the
                // moved point, which lies on the same line, so its direction holds.
                p1 = {p1.x + dx, p1.y + dy};
            }
            if (!status && (arrows == 2 || arrows == 3)) {
                status = pdf_draw_arrowhead(w, p2, p1, s.line_width, unit);
                p2 = {p2.x - dx, p2.y - dy};
            }
            if (!status && arrows == 4) {
                // The tip lies one head length from the middle towards the first end, so the base
                // of the head falls on the middle.
                vg_point tip{mid.x - dx, mid.y - dy};
                status = pdf_draw_arrowhead(w, tip, p2, s.line_width, unit);
            }
            if (!status && arrows == 5) {
                vg_point tip{mid.x + dx, mid.y + dy};
                status = pdf_draw_arrowhead(w, tip, p1, s.line_width, unit);
            }
        }
    }
    // The edge style is set last, straight before the line that uses it; the heads needed just the
    // fill colour.
    if (status || pdf_apply_edge_attrs(w, ctx, &s))
        return kWriteFailed;
    vg_point ends[2] = {p1, p2};
    std::vector<pdf_point> m = mapped(w, ends, 2);
    // Bevelled styles apply to horizontal and vertical lines, judged after mapping. Bits 3 to 5 of
    // the drawing styles hold the bevel: 8 gives bevel 1 and style 2, 16 gives bevel 2 and style
    // 4. A slanting line gets style 0.
    bool straight = m[0].x == m[1].x || m[0].y == m[1].y;
    int bevel = (s.drawing_styles >> 3) & 7;
    int style = straight && bevel == 1 ? 2 : straight && bevel == 2 ? 4 : 0;
    return result(pdf_styled_line(w, m.data(), 2, PDF_PAINT_STROKE, style));
}

vg_status pdf_draw_arc(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_arc_object *a = reinterpret_cast<const vg_arc_object *>(o);
    if (a->shape.fill_pattern == 255 && a->shape.edge_pattern == 255)
        return 0;
    int paint = 0;
    if (pdf_apply_paint_attrs(w, ctx, &a->shape, &paint))
        return kWriteFailed;
    // A rotated arc is drawn from its stored outline, since the arc path below takes an upright
    // box.
    if (a->shape.angle && a->outline && a->outline_count > 0) {
        size_t count = size_t(a->outline_count);
        // The last outline point is left out for an open arc and for fill shape 1. An arc whose
        // start equals its end keeps all its points and is closed below.
        if ((a->fill_shape == 1 || !a->closed) && a->start != a->end && count > 1)
            --count;
        std::vector<pdf_point> p = mapped(w, a->outline, count);
        bool closed = a->closed || a->start == a->end;
        return result(closed ? pdf_closed_polyline(w, p.data(), int(p.size()), paint)
                             : pdf_open_polyline(w, p.data(), int(p.size()), paint));
    }
    // Angles come in 1/64 degree and turn the other way in the writer, so start and end change
    // places: 0 to 5760 (0 to 90 degrees) becomes 270 to 360.
    int16_t start = static_cast<int16_t>(360 - a->end / 64), end = static_cast<int16_t>(360 - a->start / 64);
    pdf_box box = mapped_rect(w, a->rect);
    if (w->gs.mirror) {
        // Mirroring reverses the sweep once more, hence the second exchange: 270 to 360 becomes
        // 180 to 270. Both values are computed before either is overwritten.
        int16_t s2 = pdf_mirror_angle(end), e2 = pdf_mirror_angle(start);
        start = s2, end = e2;
    }
    pdf_arc arc{start, end, box.x, box.y, box.width, box.height};
    return result(pdf_arc_path(w, &arc, paint, a->closed == 1 && start != end, a->fill_shape == 1));
}

namespace {

// A toolkit font as the PDF font registration asks for it; false when the toolkit cannot
// describe it.
bool describe_font(ut_context *tk, ui_font *font, std::string *face, pdf_toolkit_font *out)
{
    ui_font_request r{};
    // These are the four properties read from the request below.
    r.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT;
    if (uifng(tk, font, &r) != 0)
        return false;
    *face = r.face.text ? std::string(r.face.text, r.face.length > 0 ? size_t(r.face.length) : std::strlen(r.face.text))
                        : std::string();
    // A size of zero or less is replaced by 1000, so the registration is never asked for an empty
    // size.
    out->size = r.size > 0 ? uint32_t(r.size) : 1000;
    out->style = uint32_t(r.style);
    out->weight = uint32_t(r.weight);
    // The face has been copied into the caller's string by now; nothing of the request is read
    // after this call.
    uifnf(tk, &r);
    return true;
}

// describe_font through the writer's last described font; the face stays the writer's.
bool described_font(pdf_writer *w, ut_context *tk, ui_font *font, pdf_toolkit_font *out)
{
    auto &d = w->described_font;
    // One font is remembered at a time. The toolkit is part of the key along with the font
    // pointer.
    if (!d.font || d.font != font || d.toolkit != tk) {
        // Cleared before the face and description are overwritten. If describing fails halfway,
        // the old font would otherwise still be the key to mixed contents.
        d.font = nullptr;
        if (!describe_font(tk, font, &d.face, &d.description))
            return false;
        d.toolkit = tk;
        d.font = font;
    }
    *out = d.description;
    // This pointer is good until another font is described, so the registration has to use it at
    // once.
    out->face = d.face.c_str();
    return true;
}

// The writer's font for a toolkit font, registered once for as long as it is the last font
// described and the writer's units stay; 0, VG_NO_FONT or a write failure.
vg_status registered_font(pdf_writer *w, ut_context *tk, ui_font *font, pdf_font_ref *out)
{
    auto &d = w->described_font;
    // The reference depends on the writer's units as well, so a change of units registers the font
    // anew. Zero in registered_units marks that nothing is registered.
    if (d.font == font && d.toolkit == tk && d.registered_units && d.registered_units == w->gs.units_per_inch) {
        *out = d.registered;
        return 0;
    }
    // This must come before described_font, which may put a new font in the slot. If registration
    // then failed, the previous font's reference would be handed out for the new one.
    d.registered_units = 0;
    pdf_toolkit_font f{};
    if (!described_font(w, tk, font, &f))
        return VG_NO_FONT;
    if (pdf_register_font(w, &f, out))
        return 0xDFFF06A5u;
    d.registered = *out;
    d.registered_units = w->gs.units_per_inch;
    return 0;
}

// Extra space below a line of height h, from the two low style bits. For h = 200, 1 adds 100, 2
// adds 200, 3 adds the text's own amount and 0 adds nothing.
int32_t text_spacing(const vg_text_object *t, int32_t h)
{
    switch (t->style & 3) {
    case 1: return h / 2;
    case 2: return h;
    case 3: return t->custom_spacing;
    default: return 0;
    }
}

} // namespace

// Paints the background box and then the lines from top to bottom. Each line is gathered run by
// run, measured in device units, converted back to layout units, placed by its justification,
// turned with the box and shown in one call.
vg_status pdf_draw_text(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *, const vg_view_transform *vt)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    vg_status status = 0;
    // The box and the anchor are read below, so stale geometry is recomputed first.
    if (o->flags & VG_FLAG_GEOMETRY_STALE) {
        vgehfk(&status, vg_boxes(ctx, o, 1));
        if (vg_is_fatal(status))
            return status;
    }
    vg_text_object *t = reinterpret_cast<vg_text_object *>(o);
    const vg_shape &s = t->shape;
    if (s.fill_pattern != 255 || s.edge_pattern != 255) {
        int paint = 0;
        if (pdf_apply_paint_attrs(w, ctx, &s, &paint))
            return kWriteFailed;
        pdf_box box = mapped_rect(w, t->box);
        if (pdf_rect_path(w, &box, paint, pdf_bevel_kind(paint, s.angle != 0, s.drawing_styles)))
            return kWriteFailed;
    }
    // A hidden text still shows its box; only the lines are left out.
    if (t->flags & VG_TEXT_HIDDEN)
        return status;
    pdf_apply_text_rotation(w, s.angle);
    ut_context *tk = static_cast<ut_context *>(ctx->util.toolkit);
    // The offset leads from the anchor to the box corner, so the first baseline ends up at the top
    // of the box plus the line's ascent.
    int32_t dx = t->box.x - t->anchor.x, dy = t->box.y - t->anchor.y;
    int32_t top = t->anchor.y;
    for (uint32_t i = 0; i < t->line_count; ++i) {
        const vg_text_line &line = t->lines[i];
        // A line without runs takes up no height at all. A line holding just a newline does,
        // because its run's font is still measured.
        if (!line.count)
            continue;
        // The writer keeps these vectors from line to line so that their memory is reused; they
        // must be emptied before each line.
        auto &scratch = w->line_scratch;
        std::vector<const char *> &texts = scratch.texts;
        std::vector<size_t> &sizes = scratch.sizes;
        std::vector<ui_font *> &fonts = scratch.fonts;
        texts.clear(), sizes.clear(), fonts.clear();
        // The line is drawn in the colour of its first run that shows anything.
        uint8_t colour = 0;
        int32_t ascent = 0, height = 0;
        for (uint32_t k = 0; k < line.count; ++k) {
            const vg_text_run &r = line.runs[k];
            auto *font = static_cast<ui_font *>(vgfngf(ctx, r.font));
            if (!font)
                return VG_NO_FONT;
            uint32_t n = r.length;
            // The closing newline is a break and not a glyph, so it is not sent to the page.
            if (n && r.text && r.text[n - 1] == '\n')
                --n;
            if (n && r.text) {
                if (texts.empty())
                    colour = r.colour;
                texts.push_back(r.text);
                sizes.push_back(n);
                fonts.push_back(font);
            }
            auto &m = scratch.metrics;
            // The metrics of the last font are kept, so neighbouring runs in the same font ask the
            // toolkit once.
            if (m.font != font || m.toolkit != tk) {
                ui_font_metrics fm{};
                fm.mask = 0x41;
                uifngm(tk, font, &fm);
                m = {tk, font, fm.ascent, fm.line_spacing};
            }
            // The tallest ascent and spacing of all runs count, including runs without text, so
            // that mixed fonts share one baseline.
            ascent = std::max<int32_t>(ascent, m.ascent);
            height = std::max<int32_t>(height, m.line_spacing);
        }
        uint8_t j = 0;
        vgbdshj(ctx, &j, t->style);
        // Only a centred or right-justified line needs its width: the one the box measured,
        // or else the toolkit's (it measures gathered runs, which all have a text and a font,
        // without fail).
        int32_t width = 0;
        if (!texts.empty() && (j == 0x10 || j == 0x20) && !vgot_kept_width(ctx, t, i, &width)) {
            std::vector<int32_t> &lengths = scratch.lengths;
            lengths.assign(sizes.begin(), sizes.end());
            ui_extent e{};
            if (uitxmf(tk, texts.data(), lengths.data(), fonts.data(), int32_t(texts.size()), 0, 1, -1, &e) != 0) {
                vgetk(tk, &status);
                return status;
            }
            width = e.x + e.width;
        }
        // Device measures back to layout units through the view transform.
        int32_t W = 0;
        // The inverse of the view's scaling: numerator and denominator change places and the
        // exponent changes sign. With a ratio of 3 to 2 and exponent 0, 300 device units give 200
        // layout units.
        const int16_t back = int16_t(-vt->scale_exponent);
        vgunsc(width, vt->x_denominator, vt->x_numerator, back, &W);
        auto &u = scratch.unscaled;
        // The key holds every input of the two conversions, so lines of equal height under the
        // same view skip them. The known flag tells a filled entry from a fresh one.
        if (!u.known || u.device_height != height || u.device_ascent != ascent || u.numerator != vt->y_numerator ||
            u.denominator != vt->y_denominator || u.exponent != back) {
            int32_t h = 0, a = 0;
            vgunsc(height, vt->y_denominator, vt->y_numerator, back, &h);
            vgunsc(ascent, vt->y_denominator, vt->y_numerator, back, &a);
            u = {true, height, ascent, vt->y_numerator, vt->y_denominator, back, h, a};
        }
        const int32_t H = u.height, A = u.ascent;
        vg_point P{t->anchor.x + dx, top + dy + A};
        if (j == 0x10)
            P.x += (t->box.width - W) / 2;
        else if (j == 0x20)
            P.x += t->box.width - W;
        // The writer's text angle turns the glyphs alone, so the starting point has to be turned
        // about the box's centre separately.
        if (s.angle) {
            const vg_point c{t->box.x + t->box.width / 2, t->box.y + t->box.height / 2};
            vgucrp(&c, s.angle, &P, &P);
        }
        if (!texts.empty()) {
            const graphics_context &u = ctx->util;
            // Text is painted in the fill colour, and the box above may have left its own there,
            // so it is set for each line.
            const uint32_t filled = u.colour_values && u.colour_count
                                        ? pdf_set_fill_color_index(ctx, w, u.colour_values[colour % u.colour_count])
                                        : pdf_set_fill_color(w, {0, 0, 0});
            if (filled)
                return kWriteFailed;
            // Most lines are one run: its font needs no room of the writer's.
            pdf_font_ref single{};
            pdf_font_ref *refs = texts.size() == 1 ? &single : pdf_font_ref_scratch(w, texts.size());
            if (!refs)
                return 0xDFFF06A5u;
            // Every run's font must be registered before the show call, which takes all the
            // references together.
            for (size_t k = 0; k < texts.size(); ++k)
                if (vg_status e = registered_font(w, tk, fonts[k], &refs[k]))
                    return e;
            pdf_point origin{pdf_map_x(w, P.x), pdf_map_y(w, P.y)};
            if (pdf_show_text_runs(w, texts.data(), sizes.data(), refs, int(texts.size()), origin))
                return kWriteFailed;
        }
        // Empty runs reach this point too and move the next line down. With H = 200 and one and a
        // half spacing the step is 300.
        top += H + text_spacing(t, H);
    }
    return status;
}

namespace {

// The whole image of a source of the image layer as rows of the writer's layouts; false when
// the layer cannot read it.
bool read_pixels(ut_context *tk, ui_image_source *source, pdf_loaded_image *l)
{
    ui_image_format f{};
    if (uiimst(tk, source, &f) != 0)
        return false;
    pdf_image_pixels &p = l->pixels;
    // The toolkit's sizes are signed; a negative one becomes 0 here instead of a huge unsigned
    // number, and the check below then refuses the image.
    p.width = uint32_t(std::max<int16_t>(f.width, 0));
    p.height = uint32_t(std::max<int16_t>(f.height, 0));
    // The stride is the bytes in a row. Ten pixels take 30 bytes as RGB, 10 as indexed, and 2 as
    // bilevel, where the bits are rounded up to whole bytes.
    switch (f.kind) {
    case UI_IM_RGB: p.type = 2, p.bits_per_sample = 8, p.depth = 24, p.stride = size_t(p.width) * 3; break;
    case UI_IM_BILEVEL: p.type = 3, p.bits_per_sample = 1, p.depth = 1, p.stride = (size_t(p.width) + 7) / 8; break;
    case UI_IM_INDEXED: p.type = 4, p.bits_per_sample = 8, p.depth = 8, p.stride = size_t(p.width); break;
    default: p.type = 1, p.bits_per_sample = 8, p.depth = 8, p.stride = size_t(p.width); break;
    }
    bool ok = p.width > 0 && p.height > 0;
    if (ok && p.type == 4) {
        const ui_colour_table *t = f.colour_table;
        ok = t && t->entries && t->count > 0;
        // ok is tested first, so a missing table is not looked into.
        bool colour = ok && (t->flags & UI_CT_COLOUR);
        for (int32_t i = 0; ok && i < t->count && i < 256; ++i) {
            // A colour entry takes four bytes, of which the first three are used; in a table
            // without colour an entry is a single byte, used for all three parts.
            const uint8_t *e = t->entries + (colour ? i * 4 : i);
            // Spreads 8 bits over 16 so that both ends fit exactly: 255 becomes 65535 and 128
            // becomes 32896.
            auto wide = [](uint8_t v) { return uint16_t(v * 257); };
            l->colours.push_back(colour ? pdf_rgb{wide(e[0]), wide(e[1]), wide(e[2])}
                                        : pdf_rgb{wide(e[0]), wide(e[0]), wide(e[0])});
        }
        // Taken after the loop, since push_back can move the entries while the table grows.
        p.colours = l->colours.data();
        p.colour_count = uint16_t(l->colours.size());
    }
    if (ok) {
        l->rows.assign(p.stride * p.height + 1, 0);
        ui_image_rect all{0, 0, int16_t(p.width), int16_t(p.height)};
        // The area is chosen and the reading started before the first row is asked for; each call
        // then fills one row, and the first failure stops the rest.
        ok = uiimsl(tk, source, &all) == 0 && uiimssi(tk, source) == 0;
        for (uint32_t y = 0; ok && y < p.height; ++y)
            ok = uiimsb(tk, source, l->rows.data() + size_t(y) * p.stride) == 0;
    }
    // Called after a failed read as well, so the source is not left in the middle of one.
    uiimsn(tk, source);
    p.rows = l->rows.data();
    return ok;
}

// Each source is read once and found again by its pointer. The pixels stay at their address when
// the list grows, because the list holds pointers to them. A source that cannot be read is not
// recorded and is tried again next time.
const pdf_image_pixels *load_image(pdf_writer *w, ut_context *tk, ui_image_source *source)
{
    for (const auto &l : w->loaded_images)
        if (l->source == source)
            return &l->pixels;
    auto l = std::make_unique<pdf_loaded_image>();
    l->source = source;
    if (!read_pixels(tk, source, l.get()))
        return nullptr;
    w->loaded_images.push_back(std::move(l));
    return &w->loaded_images.back()->pixels;
}

// A named icon's pixels: the icon drawn at the corner of a pixmap of the given size filled
// with the look's background, read back through the image layer. Kept under the picture's key
// (the icon's name with its look) for the run, since the pixmap and its image go at once.
const pdf_image_pixels *load_icon(pdf_writer *w, ut_context *tk, const std::string &key, const std::string &icon,
                                  int16_t width, int16_t height, const out_icon_look &look)
{
    // Entries without a source are icons. Width and height are not compared, so a caller that asks
    // for several sizes of one icon must make the keys differ.
    for (const auto &l : w->loaded_images)
        if (!l->source && l->icon == key)
            return &l->pixels;
    ui_surface *pixmap = out_draw_icon(tk, icon, width, height, look);
    if (!pixmap)
        return nullptr;
    std::unique_ptr<pdf_loaded_image> l;
    // From here on there is no early return: a failed read drops the result, but the image source
    // and then the pixmap it came from are still released.
    if (ui_image_source *source = uiimpsc(tk, pixmap)) {
        l = std::make_unique<pdf_loaded_image>();
        l->icon = key;
        if (!read_pixels(tk, source, l.get()))
            l.reset();
        uiimsd(tk, source);
    }
    uipmd(tk, pixmap);
    if (!l)
        return nullptr;
    w->loaded_images.push_back(std::move(l));
    return &w->loaded_images.back()->pixels;
}

// Registers an icon's pixels as an image of the document under the picture's key and places
// it in the rectangle (writer units, y its top).
vg_status place_icon(pdf_writer *w, const pdf_image_pixels *pixels, const std::string &key, const pdf_box &at)
{
    pdf_image_desc d;
    d.image = pixels;
    d.name = key;
    // Follows the pixel types set by read_pixels: RGB gives 8, indexed 16 and the others 4.
    // pdf_draw_image uses the same mapping.
    d.colour_kind = pixels->type == 2 ? 8 : pixels->type == 4 ? 16 : 4;
    d.source = {0, 0, int32_t(pixels->width), int32_t(pixels->height)};
    // The image must be registered before it can be placed, and both calls take the same
    // description.
    if (pdf_register_image(w, &d, 0))
        return 0xDFFF06A5u;
    return result(pdf_place_image(w, &at, &d));
}

} // namespace

// Draws the part of a picture that is visible through its window and the given area, cropping the
// source pixels to match instead of clipping the page.
vg_status pdf_draw_image(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *area, const vg_view_transform *,
                         const char *name)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_image_object *im = reinterpret_cast<const vg_image_object *>(o);
    // An index without an entry counts as nothing to draw and not as an error, so the rest of the
    // page goes on.
    if (!ctx->images || im->index >= ctx->images->count || !ctx->images->entries[im->index])
        return 0;
    const vg_rect image{im->origin.x, im->origin.y, im->width, im->height};
    // The window is stored relative to the picture's origin and is moved to layout coordinates
    // here, so that all three rectangles can be intersected.
    const vg_rect window{im->window.x + image.x, im->window.y + image.y, im->window.width, im->window.height};
    int32_t x0 = std::max({area->x, window.x, image.x}), y0 = std::max({area->y, window.y, image.y});
    int32_t x1 = std::min({area->x + area->width, window.x + window.width, image.x + image.width});
    int32_t y1 = std::min({area->y + area->height, window.y + window.height, image.y + image.height});
    if (x1 <= x0 || y1 <= y0 || image.width <= 0 || image.height <= 0)
        return 0;
    auto *tk = static_cast<ut_context *>(ctx->util.toolkit);
    auto *source = static_cast<ui_image_source *>(ctx->images->entries[im->index]->image);
    const pdf_image_pixels *pixels = source ? load_image(w, tk, source) : nullptr;
    if (!pixels)
        return 0;
    const vg_rect shown{x0, y0, x1 - x0, y1 - y0};
    // Converts layout units to pixels. For a picture 2000 units wide with 500 pixels, a crop that
    // starts 400 units in begins at pixel 100.
    auto scale = [](int32_t v, int32_t pixels_across, int32_t units) {
        int32_t out = 0;
        vgunsc(v, pixels_across, units, 0, &out);
        return out;
    };
    pdf_image_desc d;
    d.image = pixels;
    if (name)
        d.name = name;
    d.colour_kind = pixels->type == 2 ? 8 : pixels->type == 4 ? 16 : 4;
    d.source = {scale(shown.x - image.x, int32_t(pixels->width), image.width),
                scale(shown.y - image.y, int32_t(pixels->height), image.height),
                scale(shown.width, int32_t(pixels->width), image.width),
                scale(shown.height, int32_t(pixels->height), image.height)};
    // A narrow strip of the layout can come to no whole pixel, and then there is nothing to place.
    if (d.source.width <= 0 || d.source.height <= 0)
        return 0;
    if (pdf_register_image(w, &d, name == nullptr))
        return 0xDFFF06A5u;
    pdf_box at = mapped_rect(w, shown);
    return result(pdf_place_image(w, &at, &d));
}

namespace {

// The box of a field or button: as a rectangle path of its bevel kind, or when rotated as the
// closed polygon of its corners turned about its centre.
uint32_t box_path(pdf_writer *w, const vg_rect &r, int16_t angle, int paint, uint8_t bevel)
{
    if (!angle) {
        pdf_box box = mapped_rect(w, r);
        return pdf_rect_path(w, &box, paint, pdf_bevel_kind(paint, 0, bevel));
    }
    // The corners are turned in layout units and then mapped, so the turn is not affected by the
    // page's direction of y.
    const vg_point centre{r.x + r.width / 2, r.y + r.height / 2};
    vg_point corners[4];
    vgucrr(&centre, angle, &r, corners);
    std::vector<pdf_point> p = mapped(w, corners, 4);
    return pdf_closed_polyline(w, p.data(), 4, paint);
}

// What show_field_line needs besides the line itself, passed as the user pointer through
// fvt_walk_lines.
struct field_lines {
    pdf_writer *w;
    ut_context *tk;
};

// Called for each line of a field. The text angle and fill colour were set by pdf_draw_field_text
// before the walk; a nonzero result reports that the line could not be shown.
vg_status show_field_line(void *user, const fvt_drawn_line &line)
{
    auto *f = static_cast<field_lines *>(user);
    pdf_font_ref *refs = pdf_font_ref_scratch(f->w, size_t(line.count));
    if (!refs)
        return 0xDFFF06A5u;
    // The sizes in the writer's scratch, as the text drawing keeps its lines' there.
    std::vector<size_t> &sizes = f->w->line_scratch.sizes;
    // The lengths are copied because the writer takes them as size_t.
    sizes.assign(line.lengths, line.lengths + line.count);
    for (int32_t k = 0; k < line.count; ++k)
        if (vg_status e = registered_font(f->w, f->tk, line.fonts[k], &refs[k]))
            return e;
    const pdf_point origin{pdf_map_x(f->w, line.start.x), pdf_map_y(f->w, line.start.y)};
    return pdf_show_text_runs(f->w, line.texts, sizes.data(), refs, int(line.count), origin) ? kWriteFailed : 0;
}

} // namespace

// Draws the field's box and then its lines, clipped to the text rectangle if the field asks for
// it. The box is painted before the clip is set, so its edge is not cut off.
vg_status pdf_draw_field_text(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *area,
                              const vg_view_transform *view)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const ymfvt_object *f = reinterpret_cast<const ymfvt_object *>(o);
    const vg_shape &s = f->shape;
    if (s.fill_pattern != 255 || s.edge_pattern != 255) {
        int paint = 0;
        if (pdf_apply_paint_attrs(w, ctx, &s, &paint) || box_path(w, f->text_rect, s.angle, paint, s.drawing_styles))
            return kWriteFailed;
    }
    bool clipped = false;
    if (f->clip && area) {
        // The text rectangle is the upright one; for a rotated field the drawn box is used
        // instead.
        const vg_rect &t = s.angle ? o->drawn : f->text_rect;
        const int32_t x0 = std::max(t.x, area->x), y0 = std::max(t.y, area->y);
        const int32_t x1 = std::min(t.x + t.width, area->x + area->width);
        const int32_t y1 = std::min(t.y + t.height, area->y + area->height);
        // This leaves before the state is saved, so there is nothing to restore.
        if (x1 < x0 || y1 < y0)
            return 0;
        pdf_box clip = mapped_rect(w, vg_rect{x0, y0, x1 - x0, y1 - y0});
        if (pdf_save_state(w) || pdf_set_clip_rect(w, &clip))
            return kWriteFailed;
        clipped = true;
    }
    pdf_apply_text_rotation(w, s.angle);
    vg_status status = 0;
    // A failure is noted and not returned, because the clip still has to be undone below.
    if (ctx->util.colour_values && ctx->util.colour_count && pdf_set_fill_color(w, colour_of(ctx, f->colour)))
        status = kWriteFailed;
    field_lines lines{w, static_cast<ut_context *>(ctx->util.toolkit)};
    if (!status)
        status = fvt_walk_lines(ctx, f, view, show_field_line, &lines);
    if (clipped && pdf_restore_state(w))
        return kWriteFailed;
    return status;
}

// Draws the button as a text first, then a raised border inside its box and, for an iconic button,
// the icon over it.
vg_status pdf_draw_button(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *area,
                          const vg_view_transform *view)
{
    vg_status status = pdf_draw_text(w, ctx, o, area, view);
    if (vg_is_fatal(status) || status == VG_HIDDEN)
        return status;
    // The raised border, a little inside the button's rectangle.
    const vg_text_object *t = reinterpret_cast<const vg_text_object *>(o);
    int paint = 0;
    // Drawing the text changed the fill colour, so the shape's own attributes are set again for
    // the border.
    if (pdf_apply_paint_attrs(w, ctx, &t->shape, &paint))
        return kWriteFailed;
    pdf_box box = mapped_rect(w, t->box);
    // An inset of 50 writer units on each side. A box 1000 by 600 with its top left at (200, 900)
    // becomes 900 by 500 at (250, 850).
    box.x += 50;
    box.y -= 50;
    box.width -= 100;
    box.height -= 100;
    if (box.width <= 0 || box.height <= 0)
        return status;
    // The width is set after the attributes, which bring the shape's own line width with them and
    // would override it.
    if (pdf_set_line_width(w, 75) || pdf_rect_path(w, &box, PDF_PAINT_STROKE, 8))
        return kWriteFailed;
    if (!reinterpret_cast<const ymbly_object *>(o)->flag)
        return status;

    // An iconic button's label names its icon, centred in the border at 25 writer units a pixel.
    std::string name;
    // The name is put together from all the runs of all the lines, with nothing between them.
    for (uint32_t i = 0; i < t->line_count; ++i)
        for (uint32_t k = 0; k < t->lines[i].count; ++k)
            if (t->lines[i].runs[k].text)
                name.append(t->lines[i].runs[k].text, t->lines[i].runs[k].length);
    auto *tk = static_cast<ut_context *>(ctx->util.toolkit);
    const ui_string icon{const_cast<char *>(name.c_str()), -1, 0};
    int16_t iw = 0, ih = 0;
    // A name the toolkit has no icon for is no error; the button keeps its border and text.
    if (name.empty() || uiicgs(tk, nullptr, &icon, &iw, &ih) != 0 || iw <= 0 || ih <= 0)
        return status;
    const out_icon_look look = out_icon_look_of(ctx, t->shape);
    const std::string key = out_icon_key(name, look);
    const pdf_image_pixels *pixels = load_icon(w, tk, key, name, iw, ih, look);
    if (!pixels)
        return status;
    // In a box 1000 wide, a 16 pixel icon takes 400 units and leaves 300 on each side. An odd
    // remainder goes into the icon's width: a box of 1001 gives 401. An icon larger than the box
    // gets a negative margin and reaches beyond it evenly.
    const int32_t dx = (box.width - 25 * iw) / 2, dy = (box.height - 25 * ih) / 2;
    const pdf_box at{box.x + dx, box.y - dy, box.width - 2 * dx, box.height - 2 * dy};
    // A failure to place the icon takes precedence; otherwise the status of the text drawing is
    // returned.
    return place_icon(w, pixels, key, at) ?: status;
}

// Draws a symbol as its icon, rendered at the scale of its size code and fitted into the symbol's
// box. A symbol without an icon, or with one that cannot be read, is left out without an error.
vg_status pdf_draw_symbol(pdf_writer *w, vg_context *ctx, vg_object *o, const vg_rect *,
                          const vg_view_transform *view)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    if (o->flags & VG_FLAG_EXCLUDED)
        return 0;
    vg_status status = 0;
    // The geometric size is used for the box below and so has to be current.
    if (o->flags & VG_FLAG_GEOMETRY_STALE) {
        status = vg_boxes(ctx, o, 3);
        if (vg_is_fatal(status))
            return status;
    }
    const auto *s = reinterpret_cast<const vg_symbol_object *>(o);
    int paint = 0;
    if (pdf_apply_paint_attrs(w, ctx, &s->shape, &paint))
        return kWriteFailed;
    const std::string name = out_symbol_icon(ctx, *s);
    auto *tk = static_cast<ut_context *>(ctx->util.toolkit);
    const ui_string icon{const_cast<char *>(name.c_str()), -1, 0};
    int16_t iw = 0, ih = 0;
    if (name.empty() || uiicgs(tk, nullptr, &icon, &iw, &ih) != 0 || iw <= 0 || ih <= 0)
        return status;
    // The icon's pixels at its size code's scale: the source is the icon's size divided by
    // it, rounded to the nearest pixel.
    const int32_t scale = out_symbol_scale(s->size_code);
    // Scale 10 is the natural size. A 32 pixel icon gives (320 + 10) / 20 = 16 at scale 20 and
    // (320 + 7) / 15 = 21 at scale 15.
    const auto scaled = [scale](int16_t v) { return int16_t((int32_t(v) * 10 + scale / 2) / scale); };
    const int16_t sw = scaled(iw), sh = scaled(ih);
    if (sw <= 0 || sh <= 0)
        return status;
    const out_icon_look look = out_icon_look_of(ctx, s->shape);
    // The scale is part of the key because load_icon does not look at sizes; without it, the first
    // size drawn would be used for all. At scale 10 the key is the same as a button's.
    const std::string key = out_icon_key(name, look) + (scale == 10 ? "" : "@" + std::to_string(scale));
    const pdf_image_pixels *pixels = load_icon(w, tk, key, name, sw, sh, look);
    if (!pixels)
        return status;
    // The symbol's box taken at 96 pixels an inch, one point in from its corner.
    const int32_t width = int32_t(int64_t(o->geometric.width) * view->x_numerator / 96);
    const int32_t height = int32_t(int64_t(o->geometric.height) * view->y_numerator / 96);
    // The anchor is the centre of the symbol. With width 1440 and anchor 5000 the box starts at
    // 4393 and is 1327 wide, so the inset moves the left edge while the right one stays at 5720.
    const vg_rect box{s->anchor.x - width / 2 + 113, s->anchor.y - height / 2 + 113, width - 113, height - 113};
    if (box.width <= 0 || box.height <= 0)
        return status;
    return place_icon(w, pixels, key, mapped_rect(w, box)) ?: status;
}
