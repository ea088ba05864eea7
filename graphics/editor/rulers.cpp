// The rulers of a pane and its guide lines: ticks and numbers in the ruler unit at the pane's
// zoom, a marker at the pointer, and guides dragged out of a ruler into the content, drawn
// over the drawing and kept per pane.
#include <cstdio>
#include <cstring>

#include "layout_internal.h"

using namespace vgi;

namespace {

// Right to left a guide's x, kept on the mirrored page as a pointer's is, drawn where the page
// shows it in the content view.
int32_t content_x(const vgi_layout_view *lv, int32_t position) {
    // Mirroring on the page gives page_width - base_x - position, and taking base_x off once more
    // gives the view's own coordinate. With page_width 10000, base_x 4096 and position 100 that is
    // 10000 - 8192 - 100 = 1708. Applying it twice gives the position back.
    return right_to_left(lv->ctx) ? lv->page_width - 2 * lv->base_x - position : position;
}

// Narrows to the toolkit's 16-bit coordinates, so callers pass positions counted from the content
// base and not from the start of the page.
void line(ut_context *tk, int x1, int y1, int x2, int y2) {
    uiolin(tk, int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2));
}

// Draws a stroke across the ruler that a second call at the same place takes off again;
// move_marker depends on that. Drawing on the ruler must already be under way. The attributes
// changed here are put back at the end, so the caller's drawing goes on as before.
void marker(ut_context *tk, vgi_layout_view *lv, int horizontal, int16_t at) {
    ui_gc_attrs saved{};
    saved.mask = 0x380;
    uigrg(tk, &saved);
    uigrst(tk, 64);
    uigrsw(tk, 1);
    ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk, &solid);
    uigrsd(tk, 2);
    if (horizontal)
        line(tk, at, 0, at, lv->ruler_width - 2);
    else
        line(tk, 0, at, lv->ruler_width - 2, at);
    uigrs(tk, &saved);
    uigrf(tk, &saved);
}

void move_marker(ut_context *tk, vgi_layout_view *lv, int horizontal) {
    ui_view *ruler = horizontal ? lv->horizontal_ruler : lv->vertical_ruler;
    // If drawing cannot begin, leaving here keeps the stored position unchanged, so it still names
    // the marker that stands on the ruler.
    if (!ruler || uivwdb(tk, ruler))
        return;
    int16_t &last = horizontal ? lv->marker_x : lv->marker_y;
    // Right to left the pointer's x is counted on the mirrored page: the marker goes where the
    // pointer is on the ruler.
    const bool mirrored = horizontal && right_to_left(vgil_context(lv));
    const int16_t now = horizontal ? int16_t(mirrored ? lv->page_width - 2 * lv->base_x - lv->pointer_x : lv->pointer_x)
                                   : lv->pointer_y;
    // The old place is drawn first to remove the marker there, then the new one, and only then is
    // the stored position replaced. Storing it earlier would leave the old marker standing.
    marker(tk, lv, horizontal, last);
    marker(tk, lv, horizontal, now);
    last = now;
    uivwde(tk);
}

// Draws the part of a ruler given by span, a start and a length in the ruler view. The pixels per
// ruler unit come as a fraction n / d; the span is turned into a range of unit numbers, and each
// unit's place is computed from its number instead of being added up, so rounding does not build
// up along the ruler.
void draw_ruler(ut_context *tk, vgi_layout_view *lv, int horizontal, const int16_t span[2]) {
    int32_t r[4];
    vgilup(tk, lv, lv->ruler_unit, r, lv->zoom);
    const int32_t n = horizontal ? r[0] : r[2], d = horizontal ? r[1] : r[3];
    // Both parts serve as divisors below, so without a positive fraction the ruler gets no ticks.
    if (n <= 0 || d <= 0)
        return;
    const int32_t label = uitxma(tk, "999", 3, lv->ruler_font, 0, 0);
    ui_font *font = lv->ruler_font;
    ui_font *small = nullptr;
    // A unit narrower than about two thirds of "999" switches the numbers to the font from vgilfi.
    // With a label 20 wide and 13 pixels per unit, 3 * 13 / 2 = 19 is below 20, so that font is
    // taken.
    if (3 * (n / d) / 2 < label)
        font = small = vgilfi(tk, 8);
    ui_font *previous = uigrgn(tk);
    if (font)
        uigrsn(tk, font);
    const int32_t base = horizontal ? lv->base_x : lv->base_y;
    const int32_t page = horizontal ? lv->page_width : lv->page_height;
    // Right to left the page runs from the right: the horizontal ruler counts from its right
    // end, and the vertical one, at the pane's right side, has its ticks and numbers mirrored.
    const bool mirrored = right_to_left(vgil_context(lv));
    const bool reads_right_to_left = mirrored && (vgil_context(lv)->direction->flags & 0x10);
    int32_t start = span[0] + base, end = (span[1] < page ? span[1] : page) + span[0] + base;
    if (mirrored && horizontal) {
        // Reflection swaps the ends: the span's end becomes the start of the range, so start stays
        // below end. Parts beyond the page's start are cut to 0.
        const int32_t from = page - end, to = page - start;
        start = from < 0 ? 0 : from;
        end = to < 0 ? 0 : to;
    }
    const int32_t ratio[2] = {n, d};
    // vgilrt cuts down to a whole unit, so one more is added at the end to cover the unit that the
    // span's edge divides.
    int32_t first = vgilrt(tk, start, ratio), last = vgilrt(tk, end, ratio) + 1;
    int32_t covered = 0, stride_d = 0;
    // The units covered by a label and 2 pixels of space, plus one, give the distance between
    // numbered units. At 10 pixels per unit and 22 pixels to cover, 22 / 10 + 1 numbers every
    // third unit.
    vgunmu(label + 2, d, n, 1, 0, &covered, &stride_d);
    const int32_t stride = (stride_d ? covered / stride_d : 0) + 1;
    if (stride > 1) {
        // Rounding outwards to multiples of the stride keeps the same units numbered whichever
        // span is redrawn. With stride 3, first 7 becomes 6 and last 20 becomes 21.
        first = first / stride * stride;
        last = (last + stride - 1) / stride * stride;
    }
    ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk, &solid);
    ui_font_metrics metrics{};
    metrics.mask = 1;
    if (!horizontal && font)
        uifngm(tk, font, &metrics);
    const int32_t rw = lv->ruler_width;
    for (int32_t i = first; i <= last; i += stride) {
        int32_t at = 0;
        if (vgunsc(i, n, d, 0, &at))
            continue;
        // Taking off the base turns page pixels into ruler coordinates. Mirrored, unit 0 falls on
        // the page's last pixel, page - 1, which is where the extra 1 comes from.
        at = mirrored && horizontal ? page - base - at - 1 : at - base;
        char text[12];
        // Only the last three digits are shown, so a label is no longer than the "999" measured
        // above. Adding 1000 keeps negative units in range: 1234 gives 234 and -1 gives 999.
        std::snprintf(text, sizeof text, "%d", int(((i % 1000) + 1000) % 1000));
        const int32_t width = mirrored ? uitxma(tk, text, int32_t(std::strlen(text)), font, 0, 0) : 0;
        // Mirrored, a label reads right to left when the direction record's reading bit says so.
        const int32_t reading = uigrge(tk);
        if (reads_right_to_left)
            uigrse(tk, 2);
        if (horizontal) {
            line(tk, at, 5, at, rw);
            uiotxs(tk, text, -1, int16_t(mirrored ? at - width - 2 : at + 2), 12);
        } else if (mirrored) {
            line(tk, rw - 5, at, 0, at);
            uiotxs(tk, text, -1, int16_t(rw - 2 - width), int16_t(at + metrics.ascent));
        } else {
            line(tk, 5, at, rw, at);
            uiotxs(tk, text, -1, 2, int16_t(at + metrics.ascent));
        }
        if (reads_right_to_left)
            uigrse(tk, reading);
        // A tick across the ruler from a share of its width; mirrored, from the other side.
        const auto tick = [&](int32_t p, int32_t share) {
            // A smaller share starts nearer the ruler's outer edge and makes a longer tick. In a
            // ruler 20 wide, share 40 starts at 8 and share 65 at 13, so divisions stand out from
            // subdivisions.
            const int32_t from = rw * share / 100;
            if (horizontal)
                line(tk, p, from, p, rw);
            else if (mirrored)
                line(tk, rw - from, p, 0, p);
            else
                line(tk, from, p, rw, p);
        };
        // Finer ticks appear only while every unit carries a number. The counts must be positive
        // because they multiply the denominators below.
        if (stride != 1 || lv->ruler_divisions <= 0 || lv->ruler_subdivisions <= 0)
            continue;
        for (int32_t div = 0; div < lv->ruler_divisions; ++div) {
            int32_t dx = 0;
            // The offset is a fraction of the whole unit: with 72 pixels per unit and 4 divisions,
            // division 3 lies at 3 * 72 / 4 = 54. Division 0 draws no tick, as the unit's own line
            // is there, but its subdivisions are still drawn.
            if (vgunsc(div, n, d * lv->ruler_divisions, 0, &dx))
                continue;
            const int32_t sign = mirrored && horizontal ? -1 : 1;
            const int32_t p = at + sign * dx;
            if (div)
                tick(p, 40);
            for (int32_t s = 1; s < lv->ruler_subdivisions; ++s) {
                int32_t sx = 0;
                if (vgunsc(s, n, d * lv->ruler_divisions * lv->ruler_subdivisions, 0, &sx))
                    continue;
                tick(p + sign * sx, 65);
            }
        }
    }
    if (previous)
        uigrsn(tk, previous);
    (void)small; // the toolkit keeps the fonts it matched
}

} // namespace

extern "C" {

// Creates a ruler as a child of the layout, in the layout's colours and with the pane's record as
// its handler's data. The view is as long as the pane's visible part, but its canvas is as long as
// the content's, so both can be scrolled by the same origin.
ui_view *vgilrm(ut_context *tk, vgi_layout_view *lv, ui_view *layout, int horizontal) {
    ui_view_attrs colours = view_request(0xC000);
    uivwg(tk, layout, &colours);
    ui_view_attrs a = view_request(0x81CC055 | 0x40000000);
    a.callback = horizontal ? vgilreh : vgilrev;
    a.user_data = lv;
    a.foreground = colours.foreground;
    a.background = colours.background;
    a.border_width = 1;
    a.scrollable = 1;
    a.bordered = 1;
    a.border_style = 2;
    a.flag_b = 0;
    a.event_mask = 0xF;
    if (horizontal) {
        a.x = int16_t(lv->ruler_width - 1);
        a.y = -1;
        a.width = lv->visible_width;
        a.height = lv->ruler_width;
    } else {
        a.x = -1;
        a.y = int16_t(lv->ruler_width - 1);
        a.width = lv->ruler_width;
        a.height = lv->visible_height;
    }
    ui_drawn_attrs d{};
    d.mask = 0x13;
    d.canvaswd = horizontal ? lv->content_width : lv->ruler_width;
    d.canvasht = horizontal ? lv->ruler_width : lv->content_height;
    return uidnc(tk, layout, &a, &d);
}

int vgilreh(ut_context *tk, ui_event *event, void *record) {
    return vgil_ruler_event(tk, event, static_cast<vgi_layout_view *>(record), 1);
}
int vgilrev(ut_context *tk, ui_event *event, void *record) {
    return vgil_ruler_event(tk, event, static_cast<vgi_layout_view *>(record), 0);
}

// A guide is made in three steps: the press draws a rubber line over the content and sets
// dragging, a motion removes that line and draws it at the pointer, and the release removes it and
// stores a guide. Between events lv->rubber must name the line on screen, because removal means
// drawing it once more.
int vgil_ruler_event(ut_context *tk, ui_event *event, vgi_layout_view *lv, int horizontal) {
    // The pane's record is gone before its children hear of their end.
    if (!lv || uint32_t(event->word[0]) == UIEV_DESTROY)
        return 0;
    vg_context *ctx = vgil_context(lv);
    switch (uint32_t(event->word[0])) {
    case UIEV_UPDATE:
        move_marker(tk, lv, horizontal);
        break;
    case UIEV_BUTTON_DOWN:
        vgilfv(tk, lv, lv->layout);
        lv->rubber = int16_t(horizontal ? lv->scroll_y - lv->ruler_width : lv->scroll_x - lv->ruler_width);
        uivwdb(tk, lv->content);
        vgilrrg(tk, lv, lv->rubber, horizontal);
        uivwde(tk);
        lv->drag_orientation = horizontal;
        lv->dragging = 1;
        // Motion takes off the width as it was at the press, so the line does not jump if the
        // ruler's width changes during the drag.
        lv->drag_ruler_width = lv->ruler_width;
        break;
    case UIEV_BUTTON_UP: {
        if (!lv->dragging || !ctx)
            break;
        // Cleared before the allocation, so a failed one still ends the drag, with the rubber line
        // gone and no guide added.
        lv->dragging = 0;
        uivwdb(tk, lv->content);
        vgilrrg(tk, lv, lv->rubber, horizontal);
        void *block = nullptr;
        if (!vg_alloc(ctx, &block, sizeof(vgi_guide)) && block) {
            auto *g = static_cast<vgi_guide *>(block);
            // The guide is kept in page pixels along with the zoom it was placed at. With base
            // 4096 and rubber 100 the placement is 4196, which vgil_guide_at_zoom later scales
            // from that pair.
            g->placement = g->current = (horizontal ? lv->base_y : lv->base_x) + lv->rubber;
            g->zoom = lv->zoom;
            vgi_guide **list = horizontal ? &lv->horizontal_guides : &lv->vertical_guides;
            // New guides go to the front, so vgilch meets the newest of a list first.
            g->next = *list;
            *list = g;
            vgilrdg(tk, lv, lv->rubber, horizontal);
        }
        uivwde(tk);
        break;
    }
    case UIEV_MOTION: {
        if (!lv->dragging)
            break;
        // The event counts from the ruler's corner. The scroll origin turns that into content
        // coordinates, and across the ruler its width comes off because the content begins beyond
        // it: with a 20 pixel ruler and origin 0, pointer y 50 is content y 30.
        int32_t x = int16_t(event->word[2]) + lv->origin_x, y = int16_t(event->word[3]) + lv->origin_y;
        if (horizontal)
            y -= lv->drag_ruler_width;
        else
            x -= lv->drag_ruler_width;
        if (right_to_left(ctx)) {
            // The ruler's x counted in the content view, which stands right of the vertical scroll
            // bar, the vertical ruler right of it; then on the mirrored page, as the content
            // view counts a pointer.
            const int32_t ruler_left = horizontal ? lv->scroll_bar_width - 1 : lv->scroll_bar_width + lv->visible_width;
            x = int16_t(event->word[2]) + ruler_left - lv->scroll_bar_width - horizontal_origin(lv);
            x = lv->page_width - 2 * lv->base_x - x;
        }
        lv->pointer_x = int16_t(lv->snap ? vgilcs(tk, lv, x, 1) : x);
        lv->pointer_y = int16_t(lv->snap ? vgilcs(tk, lv, y, 0) : y);
        if (lv->rulers_shown) {
            uivwup(tk, lv->horizontal_ruler);
            uivwup(tk, lv->vertical_ruler);
        }
        uivwdb(tk, lv->content);
        vgilrrg(tk, lv, lv->rubber, horizontal);
        int32_t p = horizontal ? lv->pointer_y : lv->pointer_x;
        const int32_t limit = horizontal ? lv->page_height : lv->page_width;
        if (p > limit)
            p = limit;
        lv->rubber = int16_t(p);
        vgilrrg(tk, lv, lv->rubber, horizontal);
        uivwde(tk);
        break;
    }
    case UIEV_EXPOSE: {
        if (!lv->rulers_shown)
            break;
        // Each word packs two signed 16-bit values, the horizontal one in the low half: 0x00140005
        // is x 5, y 20.
        const int16_t x = int16_t(event->word[2] & 0xFFFF), y = int16_t(event->word[2] >> 16);
        const int16_t w = int16_t(event->word[3] & 0xFFFF), h = int16_t(event->word[3] >> 16);
        ui_view *ruler = horizontal ? lv->horizontal_ruler : lv->vertical_ruler;
        const int16_t span[2] = {horizontal ? x : y, horizontal ? w : h};
        if (horizontal)
            vgil_draw_ruler_h(tk, lv, ruler, span);
        else
            vgil_draw_ruler_v(tk, lv, ruler, span);
        // The marker goes back on top of the fresh ticks, since the next move begins by drawing at
        // this position to remove it.
        marker(tk, lv, horizontal, horizontal ? lv->marker_x : lv->marker_y);
        break;
    }
    default:
        break;
    }
    return 0;
}

void vgil_draw_ruler_h(ut_context *tk, vgi_layout_view *lv, ui_view *, const int16_t span[2]) {
    draw_ruler(tk, lv, 1, span);
}
void vgil_draw_ruler_v(ut_context *tk, vgi_layout_view *lv, ui_view *, const int16_t span[2]) {
    draw_ruler(tk, lv, 0, span);
}

// Converts page pixels to whole ruler units by multiplying with the inverse of the pixels per
// unit: at 72 / 1, pixel 200 is unit 2. A failed multiplication or a zero denominator gives unit
// 0.
int32_t vgilrt(ut_context *, int32_t pixel, const int32_t ratio[2]) {
    int32_t n = 0, d = 0;
    if (vgunmu(pixel, ratio[1], ratio[0], 1, 0, &n, &d) || d == 0)
        return 0;
    return n / d;
}

// Draws the drag line across the visible part of the content; the same call again removes it. Both
// calls must therefore see the same position and scroll origin. The caller brackets it with uivwdb
// and uivwde on the content view.
void vgilrrg(ut_context *tk, vgi_layout_view *lv, int16_t position, int horizontal) {
    ui_gc_attrs saved{};
    saved.mask = 0x290;
    uigrg(tk, &saved);
    ui_gc_attrs a{};
    a.mask = 0x290;
    a.mode = 64;
    a.line_style = 2;
    a.pattern = ui_string{const_cast<char *>("solid"), -1, 0};
    uigrs(tk, &a);
    if (horizontal)
        line(tk, lv->origin_x, position, lv->origin_x + area_width(lv), position);
    else
        line(tk, content_x(lv, position), lv->origin_y, content_x(lv, position), lv->origin_y + area_height(lv));
    uigrs(tk, &saved);
    uigrf(tk, &saved);
}

// Draws a stored guide at a position counted from the content base. Hidden guides are skipped
// without an error, so a guide dropped while they are hidden is kept but not seen.
vg_status vgilrdg(ut_context *tk, vgi_layout_view *lv, int16_t position, int horizontal) {
    if (!lv->guides_shown)
        return 0;
    ui_gc_attrs saved{};
    saved.mask = 0x39C;
    uigrg(tk, &saved);
    ui_window *window = uivwgw(tk, lv->content);
    ui_gc_attrs a{};
    a.mask = 0x39C;
    a.mode = 4;
    a.line_width = 0;
    a.line_style = 32;
    a.pattern = ui_string{const_cast<char *>("solid"), -1, 0};
    a.foreground = uiwnfc(tk, window, 0, 0, 0);
    a.background = uiwnfc(tk, window, 0xFFFF, 0xFFFF, 0xFFFF);
    uigrs(tk, &a);
    if (horizontal) {
        // The line ends at the visible edge or the page's edge, whichever comes first, so no guide
        // runs into the empty space beside a small page.
        const int32_t right = lv->origin_x + area_width(lv);
        line(tk, 0, position, right < lv->page_width ? right : lv->page_width, position);
    } else {
        const int32_t bottom = lv->origin_y + area_height(lv);
        line(tk, content_x(lv, position), 0, content_x(lv, position), bottom < lv->page_height ? bottom : lv->page_height);
    }
    uigrs(tk, &saved);
    uigrf(tk, &saved);
    return 0;
}

void vgilcg(ut_context *tk, vgi_layout_view *lv) {
    if (!lv->guides_shown)
        return;
    // Guides are stored in page pixels, so the base comes off to give content coordinates.
    for (vgi_guide *g = lv->horizontal_guides; g; g = g->next)
        vgilrdg(tk, lv, int16_t(g->current - lv->base_y), 1);
    for (vgi_guide *g = lv->vertical_guides; g; g = g->next)
        vgilrdg(tk, lv, int16_t(g->current - lv->base_x), 0);
}

// Finds the guide within one pixel of a content position: a guide at 500 with base 0 is hit from
// 499 to 501. Horizontal guides win where two cross. On a miss the orientation is left untouched,
// so callers must test the result first.
vgi_guide *vgilch(ut_context *, vgi_layout_view *lv, int32_t x, int32_t y, int32_t *orientation) {
    for (vgi_guide *g = lv->horizontal_guides; g; g = g->next) {
        const int32_t d = g->current - (y + lv->base_y);
        if (d >= -1 && d <= 1) {
            *orientation = 1;
            return g;
        }
    }
    for (vgi_guide *g = lv->vertical_guides; g; g = g->next) {
        const int32_t d = g->current - (x + lv->base_x);
        if (d >= -1 && d <= 1) {
            *orientation = 0;
            return g;
        }
    }
    return nullptr;
}

// Scales from the original placement and never from the current position, so repeated zooming
// loses nothing. A guide placed at 101 in zoom 0 shows at 50 in zoom -1 and is back at 101 in zoom
// 0. The shift up is done in 64 bits before narrowing.
int32_t vgil_guide_at_zoom(const vgi_guide *guide, int16_t zoom) {
    const int shift = zoom - guide->zoom;
    return shift >= 0 ? int32_t(int64_t(guide->placement) << shift) : guide->placement >> -shift;
}

} // extern "C"
