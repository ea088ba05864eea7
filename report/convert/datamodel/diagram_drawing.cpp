// Painting the data-model diagram on the toolkit's current surface: group boxes with their
// header, column rows, link rows and scroll bar, rounded query boxes with their name and link
// rows, report-level column and parameter boxes, and link arrows. Lengths are drawing units
// (8192 to the inch) made view pixels through the state's view; pens are (style, foreground,
// background) indexes into the two colours of the view, 0 black and 1 white.
#include <algorithm>
#include <climits>
#include <string>

#include "datamodel.h"

#include "definition.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "run_context.h"
#include "ymbsh.h"

namespace {

// Converts drawing units to view pixels and issues the toolkit calls, so the drawing functions
// below can do their layout in drawing units. Each of them builds a painter over the same state
// and toolkit context, and colours, clip and line width set through one stay in force for the
// next. The functions that draw a whole group, query or column refresh the shared fonts, store
// them in the object's record and then call the name and row functions, which read the fonts from
// that record.
struct painter {
    dme_state *state;
    ut_context *tk;
    // The product is formed in 64 bits before the division, so large coordinates do not overflow
    // on the way. The division truncates toward zero.
    int32_t x(int64_t u) const { return static_cast<int32_t>((u - state->transform.origin_x) * state->transform.num / state->transform.den); }
    int32_t y(int64_t u) const { return static_cast<int32_t>((u - state->transform.origin_y) * state->transform.num / state->transform.den); }
    int32_t len(int64_t u) const { return static_cast<int32_t>(u * state->transform.num / state->transform.den); }
    // Both edges are converted and the size is their difference, so boxes that share an edge in
    // drawing units share it in pixels too. At 1/100 with origin 0, x 150 and width 150 give edges
    // 1 and 3, so a width of 2, where len(150) gives 1. Sizes never drop below one pixel.
    ui_rect rect(int32_t rx, int32_t ry, int32_t rw, int32_t rh) const
    {
        const int32_t x1 = x(rx), y1 = y(ry), x2 = x(int64_t(rx) + rw), y2 = y(int64_t(ry) + rh);
        return {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(std::max(1, x2 - x1)),
                static_cast<int16_t>(std::max(1, y2 - y1))};
    }
    // Both colours are set on every call, so a caller never inherits half of an earlier pen.
    void pen(int32_t, int32_t fg, int32_t bg) const
    {
        uigrsf(tk, state_pixel(fg));
        uigrsb(tk, state_pixel(bg));
    }
    int32_t state_pixel(int32_t index) const;
    void fill(int32_t rx, int32_t ry, int32_t rw, int32_t rh) const
    {
        const ui_rect r = rect(rx, ry, rw, rh);
        uiofrt(tk, &r);
    }
    void frame(int32_t rx, int32_t ry, int32_t rw, int32_t rh) const
    {
        const ui_rect r = rect(rx, ry, rw, rh);
        uiort(tk, &r);
    }
    // Filled and then outlined with the same points, both in the current foreground.
    void triangle(dme_point a, dme_point b, dme_point c) const
    {
        const ui_point p[3] = {{static_cast<int16_t>(x(a.x)), static_cast<int16_t>(y(a.y))},
                               {static_cast<int16_t>(x(b.x)), static_cast<int16_t>(y(b.y))},
                               {static_cast<int16_t>(x(c.x)), static_cast<int16_t>(y(c.y))}};
        uiofpg(tk, p, 3);
        uiopgn(tk, p, 3);
    }
    // Text at an origin (its baseline), clipped at a right and bottom edge, and at a left edge
    // for a name centred on a box it may be wider than.
    void text(const std::string &s, ui_font *font, int32_t ox, int32_t oy, int32_t right, int32_t bottom, int32_t top,
              int32_t left = INT32_MIN) const
    {
        // Leaves before the clip is touched, so an unnamed object costs no toolkit calls.
        if (s.empty())
            return;
        int16_t saved[4];
        uigrgc(tk, saved);
        // Only the clip moves to the left limit; the text still starts at ox. A name 3000 wide
        // centred on a box at 1000 of width 2000 starts at 500, and the clip from 1000 to 3000
        // cuts both its ends evenly.
        const int32_t from = std::max(ox, left);
        const int16_t clip[4] = {static_cast<int16_t>(x(from)), static_cast<int16_t>(y(top)),
                                 static_cast<int16_t>(std::max(0, x(right) - x(from))),
                                 static_cast<int16_t>(std::max(0, y(bottom) - y(top)))};
        uigrsc(tk, clip);
        // With no font given, the text is drawn in whatever font the surface currently has.
        if (font)
            uigrsn(tk, font);
        uiotxs(tk, s.c_str(), static_cast<int32_t>(s.size()), static_cast<int16_t>(x(ox)), static_cast<int16_t>(y(oy)));
        // The caller's clip is put back, since everything drawn afterwards would otherwise be cut
        // to this text's rectangle.
        uigrsc(tk, saved);
    }
    // A null font measures as 0, which makes a centred name start at the middle of its box. The
    // scale's numerator is held to at least 1 to keep the division valid.
    int32_t text_width(const std::string &s, ui_font *font) const
    {
        // Measured in view pixels, answered in drawing units.
        const int32_t px = font ? uitxma(tk, s.c_str(), static_cast<int32_t>(s.size()), font, 0, 0) : 0;
        return static_cast<int32_t>(int64_t(px) * state->transform.den / std::max(1, state->transform.num));
    }
    // Answers in drawing units, falling back to 800 when there is no font or its metrics cannot be
    // read.
    int32_t ascent(ui_font *font) const
    {
        ui_font_metrics m{};
        m.mask = 1;
        if (!font || uifngm(tk, font, &m) != 0)
            return 800;
        return static_cast<int32_t>(int64_t(m.ascent) * state->transform.den / std::max(1, state->transform.num));
    }
};

// Any index other than 0 selects the second colour.
int32_t painter::state_pixel(int32_t index) const
{
    return index == 0 ? state->pixels[0] : state->pixels[1];
}

// Copies the name out while the definition is locked, so the result stays usable after the unlock.
// A null handle or a failed lock gives an empty string, which painter::text skips.
std::string name_of(run_context *rc, defhandle *h)
{
    if (!h)
        return {};
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
    std::string s = o ? defmem_text(rc, o->name) : std::string();
    defmem_unlock(rc, h);
    return s;
}

// Reloads only when no column font is set or the zoom differs from the one the fonts were loaded
// for, so repeated drawing at one zoom does no lookups.
void ensure_fonts(dme_state *state)
{
    if (!state->column_font || state->font_zoom != state->zoom)
        dmd_set_default_fonts(state->rc, state, state->zoom);
}

// A pending error whose code is 0 is answered as 1, so that a result of 0 means nothing is
// pending.
int32_t pending_code(run_context *rc)
{
    return (rc->pending_flags & ERR_PENDING_SET) ? static_cast<int32_t>(rc->pending_code ? rc->pending_code : 1) : 0;
}

}  // namespace

void dmd_set_default_fonts(run_context *rc, dme_state *state, int32_t zoom)
{
    ut_context *tk = static_cast<ut_context *>(rc->store_context);
    // Slots and names are parallel arrays: an entry added to one needs its partner at the same
    // index in the other, and the loop bound of 6 raised to match.
    ui_font **slots[] = {&state->query_font, &state->group_font, &state->column_font,
                         &state->summary_font, &state->formula_font, &state->parameter_font};
    const char *names[] = {"ymbf_query", "ymbf_group", "ymbf_column", "ymbf_summary", "ymbf_formula", "ymbf_parameter"};
    for (int i = 0; i < 6; ++i) {
        *slots[i] = shell_lookup_resource_font(rc, names[i], zoom, nullptr);
        if (!*slots[i]) {
            // A missing resource font leaves its message shown; the screen's default font
            // draws instead, so the diagram is still readable.
            rc->pending_flags &= ~uint32_t(ERR_PENDING_SET);
            *slots[i] = uisfgd(tk);
        }
    }
    // The plain column font stands in first, so emphasised rows still have a font when the request
    // or the lookup below fails.
    state->emphasised_font = state->column_font;
    ui_font_request request{};
    request.mask = 1278;
    if (state->column_font && uifng(tk, state->column_font, &request) == 0) {
        request.style |= 1;
        request.unsupported_when_set = request.unsupported_when_clear = 1;
        request.mask |= 0x300;
        if (ui_font *bold = uifnlk(tk, &request))
            state->emphasised_font = bold;
        // The request is released only after uifng has filled it, whether or not an emphasised
        // font was found.
        uifnf(tk, &request);
    }
    state->font_zoom = zoom;
    // The line height follows the column font at zoom 0 only. Loading fonts for another zoom
    // leaves it alone, so the row layout in drawing units does not shift with the zoom.
    if (zoom == 0)
        dme_set_line_height(rc, state->column_font, state);
}

// The baseline lies 1248 below the box top, inside the header band that runs from 327 to 1555. The
// clip stops short of the right border, so a long name is cut there.
void dme_group_draw_name(dme_state *state, dme_object *group)
{
    painter p{state, static_cast<ut_context *>(state->rc->store_context)};
    auto *g = static_cast<dme_group_record *>(group->record);
    const dme_rect &r = group->rect;
    p.pen(1, 0, 1);
    p.text(name_of(state->rc, g->definition), g->group_font, r.x + 1146, r.y + 1248, r.x + r.w - 654, r.y + r.h - 654,
           r.y + 327);
}

// row counts from the start of the whole column list, not from the first row on view, and must not
// be below first_visible or it would land over the header. A row past the end of the list draws
// nothing.
void dme_group_draw_column_row(dme_state *state, dme_object *group, int32_t row)
{
    run_context *rc = state->rc;
    painter p{state, static_cast<ut_context *>(rc->store_context)};
    auto *g = static_cast<dme_group_record *>(group->record);
    const dme_rect &r = group->rect;
    const int32_t lh = dme_line_height(state);
    auto *d = static_cast<defobj_group *>(defmem_lock(rc, g->definition));
    ca_list *columns = d ? d->columns : nullptr;
    defmem_unlock(rc, g->definition);
    if (!columns || row >= calpnitems(rc->ca, columns))
        return;
    // Keeps a strip one line height wide free for the scroll bar. The condition must match the one
    // in dme_group_draw that decides whether the bar is drawn, or text and bar would overlap.
    const int32_t s = g->visible_rows < g->column_count && !g->cross_product ? lh : 0;
    // The slot on screen: with first_visible 3, row 5 goes in slot 2, two line heights below the
    // header.
    const int32_t i = row - g->first_visible;
    auto *c = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, row));
    auto *co = static_cast<defobj_column *>(defmem_lock(rc, c));
    const uint32_t source = co ? co->source : 0, flags = co ? co->flags : 0;
    const std::string name = co ? defmem_text(rc, co->h.name) : std::string();
    defmem_unlock(rc, c);
    const int32_t top = r.y + 1555 + lh * i;
    // The selection may be shorter than the column list; rows beyond its end count as not
    // selected.
    const bool selected = row < static_cast<int32_t>(g->selection.size()) && g->selection[row];
    if (selected) {
        p.pen(1, 0, 1);
        p.fill(r.x + 327, top, r.w - 654 - s, lh);
        p.pen(1, 1, 1);
    } else {
        // An unselected row paints no background of its own and relies on the light box fill
        // beneath it. Redrawing just this row after a deselection would leave the dark bar in
        // place.
        p.pen(1, 0, 0);
    }
    // A column with a nonzero source gets the emphasised font. The baseline sits three quarters of
    // the way down the row.
    p.text(name, source ? g->emphasised_font : g->column_font, r.x + 1965, top + lh * 3 / 4, r.x + r.w - 327 - s,
           top + lh, top);
    if (flags & 1) {
        // The break-order mark: down for bit 1, up otherwise.
        const int32_t mid = top + lh / 2;
        // y grows downward, so an apex below the base points down. With mid at 5000 and both bits
        // set, the base is at 4591 and the apex at 5409.
        const int32_t apex = (flags & 2) ? mid + 409 : mid - 409;
        const int32_t base = (flags & 2) ? mid - 409 : mid + 409;
        p.triangle({r.x + 736, base}, {r.x + 1555, base}, {r.x + 1146, apex});
    }
}

// Link rows follow the visible column slots and ignore first_visible, so they stay put while the
// columns scroll. With 4 visible rows, j = 1 takes slot 5. j must be a valid index into link_rows.
void dme_group_draw_link_row(dme_state *state, dme_object *group, int32_t j)
{
    painter p{state, static_cast<ut_context *>(state->rc->store_context)};
    auto *g = static_cast<dme_group_record *>(group->record);
    const dme_rect &r = group->rect;
    const int32_t lh = dme_line_height(state);
    const int32_t top = r.y + 1555 + lh * (j + g->visible_rows);
    p.pen(1, 0, 1);
    p.fill(r.x + 327, top, r.w - 654, lh);
    p.pen(1, 1, 0);
    p.text(name_of(state->rc, g->link_rows[static_cast<size_t>(j)]), g->column_font, r.x + 1146, top + lh * 3 / 4,
           r.x + r.w - 327, r.y + r.h - 327, top);
}

void dme_group_draw_scroll_bar(dme_state *state, dme_object *group)
{
    painter p{state, static_cast<ut_context *>(state->rc->store_context)};
    auto *g = static_cast<dme_group_record *>(group->record);
    const dme_rect &r = group->rect;
    const int32_t lh = dme_line_height(state);
    // t is the track left between the two arrow buttons, each one line height tall.
    const int32_t bx = r.x + r.w - lh - 327, by = r.y + 1555, t = lh * g->visible_rows - 2 * lh;
    p.pen(1, 1, 0);
    p.fill(bx, by, lh, lh * g->visible_rows - 654);
    p.pen(9, 1, 0);
    p.fill(bx, by + lh, lh, t);
    // The thumb takes the visible share of the track. With a line height of 1000, 5 of 20 rows
    // visible and first_visible 3, t is 3000, the length 750 and the thumb starts at by + 1450. At
    // the last position, 15, it starts at by + 3250 and ends exactly where the track does.
    const int32_t length = g->column_count ? t * g->visible_rows / g->column_count : t;
    const int32_t spare = g->column_count - g->visible_rows;
    const int32_t thumb = by + lh + (spare > 0 ? (t - length) * g->first_visible / spare : 0);
    // The thumb is inset by one view unit; the hit test reads its ends.
    const int32_t unit = std::max(1, state->transform.den / std::max(1, state->transform.num));
    g->thumb_top = thumb + unit;
    g->thumb_bottom = thumb + length - unit;
    p.pen(1, 1, 0);
    p.fill(bx + unit, g->thumb_top, lh - 2 * unit, g->thumb_bottom - g->thumb_top);
    p.pen(1, 0, 1);
    p.frame(bx + unit, g->thumb_top, lh - 2 * unit, g->thumb_bottom - g->thumb_top);
    p.frame(bx, by, lh, lh);
    p.triangle({bx + 204, by + lh - 204}, {bx + lh - 204, by + lh - 204}, {bx + lh / 2, by + 286});
    // The down button occupies the last visible row slot, with its triangle mirrored from the up
    // button.
    const int32_t dy = by + lh * (g->visible_rows - 1);
    p.frame(bx, dy, lh, lh);
    p.triangle({bx + 204, dy + 204}, {bx + lh - 204, dy + 204}, {bx + lh / 2, dy + lh - 286});
    p.frame(bx, by, lh, lh * g->visible_rows);
}

// A removed group answers 0 at once and its members are not drawn either. Otherwise the result is
// the pending error after the group and all its members have been drawn.
int32_t dme_group_draw(dme_state *state, dme_object *group)
{
    run_context *rc = state->rc;
    painter p{state, static_cast<ut_context *>(rc->store_context)};
    auto *g = static_cast<dme_group_record *>(group->record);
    if (g->removed)
        return 0;
    const dme_rect &r = group->rect;
    const bool member = dme_stored(rc, g->definition, "PRODUCT_ID") != 0;
    // 1. The connector.
    p.pen(1, 0, 1);
    // Drawn before the box, so the box covers any part of the line that runs under it. Fewer than
    // two points give no segment.
    if (!g->cross_product)
        for (int i = 0; i + 1 < g->connector_count; ++i)
            uiolin(p.tk, static_cast<int16_t>(p.x(g->connector[i].x)), static_cast<int16_t>(p.y(g->connector[i].y)),
                   static_cast<int16_t>(p.x(g->connector[i + 1].x)), static_cast<int16_t>(p.y(g->connector[i + 1].y)));
    // 2. The box; a member of a cross product keeps a dark border.
    if (member)
        p.pen(1, 0, 1);
    else
        p.pen(1, 1, 0);
    // For a member this fill is dark and the light one after it is inset by 327, which leaves the
    // border as a band of that width. Other groups need just the one light fill.
    p.fill(r.x, r.y, r.w, r.h);
    if (member) {
        p.pen(1, 1, 0);
        p.fill(r.x + 327, r.y + 327, r.w - 654, r.h - 654);
    }
    // 3. The top circle, filled dark when the group has a filter.
    if (!g->cross_product) {
        // A square of side 1310 centred on the middle of the top edge, so half of the circle
        // stands above the box. It has to follow the box fill, which would cover its lower half.
        const ui_rect square = p.rect(r.x + r.w / 2 - 655, r.y - 655, 1310, 1310);
        const ui_arc arc{11520, 23040, square.x, square.y, square.width, square.height};
        if (dme_stored(rc, g->definition, "GLF_TYPE"))
            p.pen(1, 0, 1);
        else
            p.pen(1, 1, 0);
        uiofar(p.tk, &arc);
        p.pen(1, 0, 1);
        uioarc(p.tk, &arc);
    }
    // 4. The name.
    ensure_fonts(state);
    // Stored before the name and rows are drawn, because those functions take their fonts from the
    // record.
    g->group_font = state->group_font;
    g->column_font = state->column_font;
    g->emphasised_font = state->emphasised_font;
    dme_group_draw_name(state, group);
    // 5. Column rows.
    const int32_t last = std::min(g->first_visible + g->visible_rows, g->column_count);
    for (int32_t row = g->first_visible; row < last; ++row)
        dme_group_draw_column_row(state, group, row);
    // 6. Link rows.
    for (size_t j = 0; j < g->link_rows.size(); ++j)
        dme_group_draw_link_row(state, group, static_cast<int32_t>(j));
    // 7. The scroll bar.
    if (g->visible_rows < g->column_count && !g->cross_product)
        dme_group_draw_scroll_bar(state, group);
    // 8. Outlines.
    p.pen(1, 0, 1);
    // The outlines come after the rows because selected rows and link rows fill from the same 327
    // inset and would paint over the inner frame.
    p.frame(r.x, r.y, r.w, r.h);
    p.frame(r.x + 327, r.y + 327, r.w - 654, r.h - 654);
    // The header frame ends at 327 + 1228 = 1555, the offset where the first column row starts.
    p.frame(r.x + 327, r.y + 327, r.w - 654, 1228);
    // 9. Members, last to first.
    for (auto it = g->members.rbegin(); it != g->members.rend(); ++it)
        dme_group_draw(state, *it);
    return pending_code(rc);
}

// Centres the name using its measured width and puts the baseline one ascent below the box top.
// q->font must be set beforehand.
void dme_query_draw_name(dme_state *state, dme_object *query)
{
    painter p{state, static_cast<ut_context *>(state->rc->store_context)};
    auto *q = static_cast<dme_query_record *>(query->record);
    const dme_rect &r = query->rect;
    const std::string name = name_of(state->rc, q->definition);
    // The name in the dark pen on the light box.
    p.pen(1, 0, 1);
    const int32_t m = p.ascent(q->font);
    p.text(name, q->font, r.x + r.w / 2 - p.text_width(name, q->font) / 2, r.y + m, r.x + r.w, r.y + r.h, r.y, r.x);
}

// Sets no pen of its own: it draws in the dark pen that dme_query_draw_name leaves behind, so it
// has to run after that function. Rows are 1228 apart with the baseline 921 below each row's top;
// j = 2 gives a clip top of 3684 and a baseline of 4605.
void dme_query_draw_link_row(dme_state *state, dme_object *query, int32_t j)
{
    painter p{state, static_cast<ut_context *>(state->rc->store_context)};
    auto *q = static_cast<dme_query_record *>(query->record);
    const dme_rect &r = query->rect;
    p.text(name_of(state->rc, q->link_rows[static_cast<size_t>(j)]), q->font, r.x + 1000, r.y + 2149 + 1228 * j, r.x + r.w,
           r.y + r.h, r.y + 1228 + 1228 * j);
}

int32_t dme_query_draw(dme_state *state, dme_object *query)
{
    run_context *rc = state->rc;
    painter p{state, static_cast<ut_context *>(rc->store_context)};
    auto *q = static_cast<dme_query_record *>(query->record);
    if (q->removed)
        return 0;
    const dme_rect &r = query->rect;
    const ui_rect box = p.rect(r.x, r.y, r.w, r.h);
    const ui_corner corner{static_cast<int16_t>(std::max(1, p.len(query->radius_x))),
                           static_cast<int16_t>(std::max(1, p.len(query->radius_y)))};
    p.pen(1, 0, 1);
    // A dark rounded fill with a light one a pixel inside it makes the border, which therefore
    // stays one view pixel wide at any zoom.
    uiorfr(p.tk, &box, &corner);
    p.pen(1, 1, 0);
    const ui_rect inner{static_cast<int16_t>(box.x + 1), static_cast<int16_t>(box.y + 1),
                        static_cast<int16_t>(box.width - 2), static_cast<int16_t>(box.height - 2)};
    uiorfr(p.tk, &inner, &corner);
    ensure_fonts(state);
    q->font = state->query_font;
    dme_query_draw_name(state, query);
    for (size_t j = 0; j < q->link_rows.size(); ++j)
        dme_query_draw_link_row(state, query, static_cast<int32_t>(j));
    return pending_code(rc);
}

// Takes the name from the caller, which has already read it under the lock. The baseline is four
// thirds of the ascent below the box top, so an ascent of 900 puts it at 1200. The pen is the
// caller's.
void dme_column_draw_name(dme_state *state, dme_object *column, const std::string &name)
{
    painter p{state, static_cast<ut_context *>(state->rc->store_context)};
    auto *c = static_cast<dme_column_record *>(column->record);
    const dme_rect &r = column->rect;
    const int32_t m = p.ascent(c->font);
    p.text(name, c->font, r.x + r.w / 2 - p.text_width(name, c->font) / 2, r.y + m * 4 / 3, r.x + r.w, r.y + r.h, r.y,
           r.x);
}

// If the definition cannot be locked, the source counts as 0 and the name as empty, so the box is
// still drawn but without text.
int32_t dme_column_draw(dme_state *state, dme_object *column)
{
    run_context *rc = state->rc;
    painter p{state, static_cast<ut_context *>(rc->store_context)};
    auto *c = static_cast<dme_column_record *>(column->record);
    if (c->removed)
        return 0;
    const dme_rect &r = column->rect;
    p.pen(1, 1, 0);
    p.fill(r.x, r.y, r.w, r.h);
    p.pen(1, 0, 1);
    p.frame(r.x, r.y, r.w, r.h);
    ensure_fonts(state);
    auto *co = static_cast<defobj_column *>(defmem_lock(rc, c->definition));
    const uint32_t source = co ? co->source : 0;
    const std::string name = co ? defmem_text(rc, co->h.name) : std::string();
    defmem_unlock(rc, c->definition);
    // Sources 2 and 3 use the parameter font; every other value, 0 included, uses the summary
    // font.
    c->font = (source == 2 || source == 3) ? state->parameter_font : state->summary_font;
    dme_column_draw_name(state, column, name);
    return pending_code(rc);
}

// Draws the link as a three-segment line through its four points, with an arrowhead whose tip is
// the last point and which always points right.
int32_t dme_link_draw(dme_state *state, dme_object *link)
{
    run_context *rc = state->rc;
    painter p{state, static_cast<ut_context *>(rc->store_context)};
    if (static_cast<dme_link_record *>(link->record)->removed)
        return 0;
    p.pen(1, 0, 1);
    uigrsw(p.tk, static_cast<int16_t>(std::max(1, p.len(273))));
    dme_point pts[4];
    std::copy(link->points, link->points + 4, pts);
    // The line stops 546 short of the tip so its thick end does not show past the point of the
    // arrowhead. The head is 983 long, so the two still overlap by 437. Only the local copy is
    // changed; the tip is read from the link itself.
    pts[3].x -= 546;
    ui_point line[4];
    for (int i = 0; i < 4; ++i)
        line[i] = {static_cast<int16_t>(p.x(pts[i].x)), static_cast<int16_t>(p.y(pts[i].y))};
    uiopln(p.tk, line, 4);
    // The width is reset before the arrowhead, whose outline would otherwise be drawn thick, as
    // would the lines of whatever is drawn next.
    uigrsw(p.tk, 0);
    p.pen(1, 0, 0);
    const dme_point e = link->points[3];
    p.triangle(e, {e.x - 983, e.y + 491}, {e.x - 983, e.y - 491});
    return pending_code(rc);
}
