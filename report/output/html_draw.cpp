// HTML draw methods of the graphic objects: each object becomes an html_object record owned
// by the writer for the page, placed as a grid cell or recorded as a link area; pictures are
// noted for the GIF files of the page end.
#include "html_draw.h"

#include "field_text.h"
#include "graphics_classes.h"
#include "toolkit_colours.h"

#include "kolvane.h"
#include "ui_image.h"

#include <algorithm>
#include <cstring>

namespace {

enum { CLASS_GROUP = 2, CLASS_ARC = 3, CLASS_IMAGE = 4, CLASS_LINE = 5, CLASS_OVAL = 6, CLASS_POLYGON = 7, CLASS_RECT = 8, CLASS_TEXT = 9 };
constexpr vg_status kNoRoom = 0xDFFF06A6u;

bool is_class(vg_context *ctx, const vg_object *o, int portable)
{
    return o->portable == portable || vglsup(ctx, portable, o->cls);
}

html_object *new_object(html_writer *w, const vg_rect &bounds, const html_links *links)
{
    // The page owns the record, and callers keep only the raw pointer. It stays valid while
    // page_objects grows, because the vector moves the unique_ptrs and not the objects, and it
    // ends when the next html_begin_page clears the list.
    try {
        w->page_objects.push_back(std::make_unique<html_object>());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    html_object *o = w->page_objects.back().get();
    o->x = bounds.x, o->y = bounds.y, o->width = bounds.width, o->height = bounds.height;
    o->links = links;
    return o;
}

html_colour colour_of(vg_context *ctx, uint8_t index)
{
    const graphics_context &u = ctx->util;
    out_rgb c;
    // The index wraps round the table: 17 with 16 colours takes entry 1. Without a table, or when
    // the toolkit gives no colour, a default html_colour is returned; the true below marks one
    // that was found.
    if (!u.colour_values || !u.colour_count || !out_toolkit_rgb(ctx, u.colour_values[index % u.colour_count], &c))
        return {};
    return {c.red, c.green, c.blue, true};
}

html_font font_of(ut_context *tk, ui_font *font)
{
    html_font f;
    ui_font_request r{};
    r.mask = UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT;
    if (uifng(tk, font, &r) == 0) {
        // A size that is not positive falls back to 1200, so the writer never sees a zero or
        // negative size from a font that was read.
        f.size = r.size > 0 ? uint32_t(r.size) : 1200;
        f.style = uint32_t(r.style);
        f.weight = uint32_t(r.weight);
        uifnf(tk, &r);
    } else {
        f.known = false;
    }
    ui_font_metrics m{};
    m.mask = 0x1000;
    // A font whose metrics cannot be read counts as proportional; fixed pitch has to be confirmed
    // by the query.
    f.fixed_pitch = uifngm(tk, font, &m) == 0 && m.proportional == 0;
    return f;
}

vg_status link_area(html_writer *w, const vg_object *o, const html_links *links)
{
    // Without links there is nothing to click, so no record is made and the object leaves no trace
    // on the page.
    if (!links)
        return 0;
    html_object *record = new_object(w, o->geometric, links);
    if (!record)
        return 0xDFFF06A5u;
    return html_add_link_area(w, record);
}

bool meets(const vg_rect &a, const vg_rect &b)
{
    // The comparisons are strict, so rectangles that only touch do not meet: one from 0 to 10 and
    // one starting at 10 fail at 10 < 10.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The lines of a text object as runs of text with their fonts; the record takes the colour
// of the first run.
void text_lines(vg_context *ctx, const vg_text_object *t, html_object *record)
{
    auto *tk = static_cast<ut_context *>(ctx->util.toolkit);
    bool coloured = false;
    for (uint32_t i = 0; i < t->line_count; ++i) {
        std::vector<html_run> runs;
        for (uint32_t k = 0; k < t->lines[i].count; ++k) {
            const vg_text_run &r = t->lines[i].runs[k];
            uint32_t n = r.length;
            // Each line is a list of its own in the record, so the newline that ends a run would
            // be a second break.
            if (n && r.text && r.text[n - 1] == '\n')
                --n;
            if (!n || !r.text)
                continue;
            // Runs skipped above do not count: the colour comes from the first run that has text
            // left.
            if (!coloured) {
                record->colour = colour_of(ctx, r.colour);
                coloured = true;
            }
            html_run run;
            run.text.assign(r.text, n);
            if (auto *font = static_cast<ui_font *>(vgfngf(ctx, r.font)))
                run.font = font_of(tk, font);
            else
                run.font.known = false;
            runs.push_back(std::move(run));
        }
        // A line without any text is added too, as an empty list, so that blank lines keep their
        // place between the others.
        record->lines.push_back(std::move(runs));
    }
}

// What collect_field_line needs, handed through the untyped user pointer of fvt_walk_lines. It
// lives on the stack of html_draw_field_text for the length of that call and owns neither pointer.
struct field_runs {
    ut_context *tk;
    html_object *record;
};

vg_status collect_field_line(void *user, const fvt_drawn_line &line)
{
    auto *f = static_cast<field_runs *>(user);
    std::vector<html_run> runs;
    for (int32_t k = 0; k < line.count; ++k) {
        html_run run;
        run.text.assign(line.texts[k], size_t(line.lengths[k]));
        run.font = font_of(f->tk, line.fonts[k]);
        runs.push_back(std::move(run));
    }
    f->record->lines.push_back(std::move(runs));
    return 0;
}

// A picture of the named icon at the icon's size in the shape's look, shared with the document's
// other pictures of that icon and look; an icon the toolkit does not know gives no picture
// (the index stays as it was). Non-zero when the picture list cannot grow.
uint32_t add_icon(html_writer *w, vg_context *ctx, const std::string &name, const vg_shape &shape, int32_t *index)
{
    auto *tk = static_cast<ut_context *>(ctx->util.toolkit);
    const ui_string text{const_cast<char *>(name.c_str()), -1, 0};
    int16_t width = 0, height = 0;
    // An empty name, an unknown icon and an icon without area all return 0 with the index
    // untouched, so the caller's starting value tells that there is no picture.
    if (name.empty() || uiicgs(tk, nullptr, &text, &width, &height) != 0 || width <= 0 || height <= 0)
        return 0;
    html_picture icon;
    icon.icon = name;
    icon.look = out_icon_look_of(ctx, shape);
    // The key is built from the name and the look, so the same icon in two looks gives two
    // pictures, while a repeated one is shared.
    icon.name = out_icon_key(name, icon.look);
    icon.width = icon.shown_width = width;
    icon.height = icon.shown_height = height;
    w->toolkit = tk;
    return html_find_or_add_picture(w, icon, false, index);
}

} // namespace

vg_status html_draw_object(html_writer *w, vg_context *ctx, vg_object *o, const vg_rect *area,
                           const vg_view_transform *view, const html_links *links)
{
    // The report's own classes (frames of embedded objects, buttons, field texts) derive from
    // the shapes but are drawn by their own entries of the context's class table.
    if (o->cls >= VG_CLASS_COUNT)
        return vg_draw(ctx, o, area, view);
    // The order of these tests decides for objects that satisfy more than one of them. Groups come
    // first, since they have to pass the call on to their members.
    if (is_class(ctx, o, CLASS_GROUP))
        return html_draw_group(w, ctx, o, area, view, links);
    if (is_class(ctx, o, CLASS_LINE))
        return html_draw_line(w, ctx, o, links);
    if (is_class(ctx, o, CLASS_TEXT))
        return html_draw_text(w, ctx, o, links);
    if (is_class(ctx, o, CLASS_IMAGE))
        return html_draw_image(w, ctx, o, area, nullptr, links);
    if (is_class(ctx, o, CLASS_RECT) || is_class(ctx, o, CLASS_OVAL) || is_class(ctx, o, CLASS_POLYGON) ||
        is_class(ctx, o, CLASS_ARC))
        return html_draw_shape(w, ctx, o, links);
    return vg_draw(ctx, o, area, view);
}

vg_status html_draw_group(html_writer *w, vg_context *ctx, vg_object *o, const vg_rect *area,
                          const vg_view_transform *view, const html_links *links)
{
    if (!is_class(ctx, o, CLASS_GROUP))
        return VG_NOT_A_GROUP;
    // A drawing is one picture: its members are drawn into it, not visited here.
    switch (w->page ? fmt_attached_kind(w->page, o) : 0) {
    case 11:
    case 13:
    case 14:
    case 17:
        return html_draw_drawing(w, ctx, o, links);
    default:
        break;
    }
    // The group's own link area is recorded before its members are visited, so it comes ahead of
    // theirs in the page's list.
    vg_status status = link_area(w, o, links);
    if (status)
        return status;
    const vg_group *g = reinterpret_cast<const vg_group *>(o);
    vg_rect visible = *area;
    // In a clipping group the first member, when it is a rectangle, sets the bounds. An area from
    // 0 to 100 and a rectangle from 50 to 150 leave 50 to 100 for the members; with no overlap
    // none of them is drawn.
    if (g->clip && g->count > 0 && is_class(ctx, g->members[0], CLASS_RECT)) {
        const vg_rect &b = g->members[0]->drawn;
        int32_t x0 = std::max(area->x, b.x), y0 = std::max(area->y, b.y);
        int32_t x1 = std::min(area->x + area->width, b.x + b.width), y1 = std::min(area->y + area->height, b.y + b.height);
        if (x1 <= x0 || y1 <= y0)
            return 0;
        visible = {x0, y0, x1 - x0, y1 - y0};
    }
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        if ((m->flags & VG_FLAG_HIDDEN) || !meets(m->drawn, *area))
            continue;
        // Each member is drawn with its own links, not the group's. Its status is folded into the
        // group's, so a mild failure lets the next member be drawn and only a fatal one ends the
        // loop.
        vgehfk(&status, html_draw_object(w, ctx, m, &visible, view, w->page ? fmt_attached_links(w->page, m) : nullptr));
        if (vg_is_fatal(status))
            break;
    }
    return status;
}

vg_status html_draw_drawing(html_writer *w, vg_context *ctx, vg_object *o, const html_links *links)
{
    const vg_rect &b = o->geometric;
    html_picture p;
    p.drawing = o;
    // 8192 page units make 100 of the shown units: a width of 81920 gives 1000, and anything below
    // 82 gives 0 and no picture. The product is taken in 64 bits because 32 would overflow above
    // 21474836 units.
    p.width = p.shown_width = int32_t(int64_t(b.width) * 100 / 8192);
    p.height = p.shown_height = int32_t(int64_t(b.height) * 100 / 8192);
    if (p.shown_width <= 0 || p.shown_height <= 0)
        return 0;
    w->toolkit = ctx->util.toolkit;
    int32_t index = -1;
    // The picture is entered before the record is made, as the record needs its index. A picture
    // list that cannot grow thus leaves no record behind.
    if (html_find_or_add_picture(w, p, false, &index))
        return 0xDFFF06A5u;
    html_object *record = new_object(w, b, links);
    if (!record)
        return 0xDFFF06A5u;
    record->picture = index;
    html_box box{b.x, b.y, b.width, b.height}, grid;
    html_map_rect(w, &box, &grid);
    return html_add_cell(w, grid, record, HTML_DRAWING) ? kNoRoom : 0;
}

vg_status html_draw_shape(html_writer *w, vg_context *, vg_object *o, const html_links *links)
{
    // A table has no cell for a rectangle, oval, polygon or arc of its own, so such a shape is
    // kept only as a link area and is otherwise not shown.
    return link_area(w, o, links);
}

vg_status html_draw_line(html_writer *w, vg_context *, vg_object *o, const html_links *links)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_line_object *l = reinterpret_cast<const vg_line_object *>(o);
    if (l->shape.edge_pattern == 255)
        return 0;
    // A turned line keeps its rotated ends in r1 and r2; using p1 and p2 would place it as it lay
    // before the turn.
    const vg_point ends[2] = {l->shape.angle ? l->r1 : l->p1, l->shape.angle ? l->r2 : l->p2};
    vg_point grid_ends[2];
    html_map_points(w, ends, 2, grid_ends);
    const vg_point &ga = grid_ends[0], &gb = grid_ends[1];
    // Only a line whose ends fall on the same grid row becomes a cell. The test is made after
    // mapping, so a slight slant within one row still counts as level; steeper and upright lines
    // are kept as link areas only.
    if (ga.y != gb.y)
        return link_area(w, o, links);
    html_object *record = new_object(w, o->geometric, links);
    if (!record)
        return 0xDFFF06A5u;
    record->line_width = l->shape.line_width;
    // The bevel is in bits 3 to 5 of the styles: 0x28 shifted by 3 gives 5.
    record->bevel_style = static_cast<uint8_t>((l->shape.drawing_styles >> 3) & 7);
    // The ends may come in either order, so the left one is found by the minimum. The height of 0
    // keeps the line on a single grid position.
    html_box grid{std::min(ga.x, gb.x), ga.y, std::abs(ga.x - gb.x), 0};
    return html_add_cell(w, grid, record, HTML_LINE) ? kNoRoom : 0;
}

vg_status html_draw_text(html_writer *w, vg_context *ctx, vg_object *o, const html_links *links)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    vg_status status = 0;
    // The box read below is valid only once stale geometry has been worked out again. A status
    // that is not fatal is kept and returned at the end.
    if (o->flags & VG_FLAG_GEOMETRY_STALE) {
        vgehfk(&status, vg_boxes(ctx, o, 1));
        if (vg_is_fatal(status))
            return status;
    }
    const vg_text_object *t = reinterpret_cast<const vg_text_object *>(o);
    // Turned text cannot be shown in a table cell and is left out, without a link area either.
    if (t->shape.angle || (t->flags & VG_TEXT_HIDDEN))
        return status;
    html_object *record = new_object(w, t->box, links);
    if (!record)
        return 0xDFFF06A5u;
    text_lines(ctx, t, record);
    uint8_t j = 0;
    vgbdshj(ctx, &j, t->style);
    // Of the codes vgbdshj gives, 0x10 becomes 1 and 0x20 becomes 2; any other value falls back to
    // 0.
    record->justification = j == 0x10 ? 1 : j == 0x20 ? 2 : 0;
    html_box box{t->box.x, t->box.y, t->box.width, t->box.height}, grid;
    html_map_rect(w, &box, &grid);
    return html_add_cell(w, grid, record, HTML_TEXT) ? kNoRoom : status;
}

vg_status html_draw_image(html_writer *w, vg_context *ctx, vg_object *o, const vg_rect *area, const char *name,
                          const html_links *links)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_image_object *im = reinterpret_cast<const vg_image_object *>(o);
    if (!ctx->images || im->index >= ctx->images->count || !ctx->images->entries[im->index])
        return 0;
    const vg_rect image{im->origin.x, im->origin.y, im->width, im->height};
    // The window is stored relative to the image's origin, so it is moved to page coordinates
    // before the two are intersected.
    const vg_rect window{im->window.x + image.x, im->window.y + image.y, im->window.width, im->window.height};
    // The part the page shows, without the visible region: the cell shows the whole part.
    int32_t x0 = std::max(window.x, image.x), y0 = std::max(window.y, image.y);
    int32_t x1 = std::min(window.x + window.width, image.x + image.width);
    int32_t y1 = std::min(window.y + window.height, image.y + image.height);
    // The page area only decides whether the image is shown at all. It does not narrow x0 to y1,
    // so an image partly outside the area keeps its full window.
    bool visible = std::max(x0, area->x) < std::min(x1, area->x + area->width) &&
                   std::max(y0, area->y) < std::min(y1, area->y + area->height);
    if (x1 <= x0 || y1 <= y0 || !visible || image.width <= 0 || image.height <= 0)
        return 0;
    auto *tk = static_cast<ut_context *>(ctx->util.toolkit);
    auto *source = static_cast<ui_image_source *>(ctx->images->entries[im->index]->image);
    ui_image_source_desc d{};
    d.mask = UI_IMS_SIZE;
    if (!source || uiimsg(tk, source, &d) != 0 || d.width <= 0 || d.height <= 0)
        return 0;
    uiimsf(tk, &d);
    auto scale = [](int32_t v, int32_t num, int32_t den) {
        int32_t out = 0;
        vgunsc(v, num, den, 0, &out);
        return out;
    };
    html_picture p;
    p.source = source;
    if (name)
        p.name = name;
    // Position and size are turned into the source's own pixels, since they say which part to cut
    // out. The shown size comes from page units instead: a part 4096 units wide is shown 50 wide,
    // whatever the source's resolution.
    p.x = scale(x0 - image.x, d.width, image.width);
    p.y = scale(y0 - image.y, d.height, image.height);
    p.width = scale(x1 - x0, d.width, image.width);
    p.height = scale(y1 - y0, d.height, image.height);
    p.shown_width = int32_t(int64_t(x1 - x0) * 100 / 8192);
    p.shown_height = int32_t(int64_t(y1 - y0) * 100 / 8192);
    // A very narrow part can round to 0 in either measure; it is left out before anything is added
    // to the picture list.
    if (p.width <= 0 || p.height <= 0 || p.shown_width <= 0 || p.shown_height <= 0)
        return 0;
    w->toolkit = tk;
    int32_t index = -1;
    if (html_find_or_add_picture(w, p, name == nullptr, &index))
        return 0xDFFF06A5u;
    html_object *record = new_object(w, {x0, y0, x1 - x0, y1 - y0}, links);
    if (!record)
        return 0xDFFF06A5u;
    record->picture = index;
    html_box box{x0, y0, x1 - x0, y1 - y0}, grid;
    html_map_rect(w, &box, &grid);
    return html_add_cell(w, grid, record, HTML_IMAGE) ? kNoRoom : 0;
}

vg_status html_draw_field_text(html_writer *w, vg_context *ctx, vg_object *o, const vg_view_transform *view,
                               const html_links *links)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const ymfvt_object *f = reinterpret_cast<const ymfvt_object *>(o);
    if (f->shape.angle)
        return 0;
    html_object *record = new_object(w, f->text_rect, links);
    if (!record)
        return 0xDFFF06A5u;
    // Both conditions are needed: the field has a simple text and is set to use it.
    record->single_run = f->has_simple && f->simple_text;
    record->justification = f->alignment;
    record->colour = colour_of(ctx, f->colour);
    field_runs runs{static_cast<ut_context *>(ctx->util.toolkit), record};
    // The walk calls collect_field_line for the lines, which fills the record before the cell is
    // added. After a fatal status no cell is placed, and the record simply stays with the page
    // until it is cleared.
    vg_status status = fvt_walk_lines(ctx, f, view, collect_field_line, &runs);
    if (vg_is_fatal(status))
        return status;
    html_box box{f->text_rect.x, f->text_rect.y, f->text_rect.width, f->text_rect.height}, grid;
    html_map_rect(w, &box, &grid);
    return html_add_cell(w, grid, record, HTML_FIELD) ? kNoRoom : status;
}

vg_status html_draw_symbol(html_writer *w, vg_context *ctx, vg_object *o, const html_links *links)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    // An excluded symbol is passed over as a success, while a hidden one reports VG_HIDDEN to the
    // caller.
    if (o->flags & VG_FLAG_EXCLUDED)
        return 0;
    if (o->flags & VG_FLAG_GEOMETRY_STALE) {
        const vg_status status = vg_boxes(ctx, o, 3);
        if (vg_is_fatal(status))
            return status;
    }
    const auto *s = reinterpret_cast<const vg_symbol_object *>(o);
    html_object *record = new_object(w, o->geometric, links);
    if (!record)
        return 0xDFFF06A5u;
    // When the icon is unknown the record keeps its initial picture index, and the cell is still
    // placed, so the links and the room on the page remain.
    if (add_icon(w, ctx, out_symbol_icon(ctx, *s), s->shape, &record->picture))
        return 0xDFFF06A5u;
    html_box box{o->geometric.x, o->geometric.y, o->geometric.width, o->geometric.height}, grid;
    html_map_rect(w, &box, &grid);
    return html_add_cell(w, grid, record, HTML_SYMBOL) ? kNoRoom : 0;
}

vg_status html_draw_button(html_writer *w, vg_context *ctx, vg_object *o, const html_links *links)
{
    if (o->flags & VG_FLAG_HIDDEN)
        return VG_HIDDEN;
    const vg_text_object *t = reinterpret_cast<const vg_text_object *>(o);
    // A button uses its drawn bounds for both the record and the cell, where symbols and drawings
    // use the geometric ones.
    html_object *record = new_object(w, o->drawn, links);
    if (!record)
        return 0xDFFF06A5u;
    text_lines(ctx, t, record);
    // An iconic button shows the icon its label names, as a picture of the icon's size; an
    // icon the toolkit does not know leaves the button empty.
    if (reinterpret_cast<const ymbly_object *>(o)->flag) {
        // The name is put together from the runs of all lines, with nothing between them, so a
        // label split into "pa" and "ge" names the icon "page".
        std::string name;
        for (uint32_t i = 0; i < t->line_count; ++i)
            for (uint32_t k = 0; k < t->lines[i].count; ++k)
                if (t->lines[i].runs[k].text)
                    name.append(t->lines[i].runs[k].text, t->lines[i].runs[k].length);
        // -2 marks an iconic button whose icon was not found. add_icon overwrites it only when it
        // has a picture, so it must be set before the call.
        record->picture = -2;
        if (add_icon(w, ctx, name, t->shape, &record->picture))
            return 0xDFFF06A5u;
    }
    html_box box{o->drawn.x, o->drawn.y, o->drawn.width, o->drawn.height}, grid;
    html_map_rect(w, &box, &grid);
    return html_add_cell(w, grid, record, HTML_BUTTON) ? kNoRoom : 0;
}
