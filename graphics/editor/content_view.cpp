// The content view of a pane: paints the page (grid, page lines, the shown layers, the active
// layer's selection handles, guide lines), follows the pointer with snapping and auto-scroll,
// and hands every other event to the handler of the document's current tool mode with a tool
// event record that carries the pane's coordinate mapping; the position read-out then goes to
// the document's status line.
#include <cstdlib>

#include "layout_internal.h"

using namespace vgi;

namespace {

// Belongs to the running timer, which keeps it as its user data. The saved event is owned by the
// record, and free_timer frees both; lv is only borrowed.
struct timer_record {
    vgi_layout_view *lv;
    ui_event *saved;
};

// Built anew for each use, because zoom and base change as the pane scrolls. The base goes in
// negated: the page pixel at base_x lands on pane pixel 0.
vg_view_transform transform_of(const vg_context *ctx, const vgi_layout_view *lv) {
    return vg_view_transform{ctx->dpi_y, ctx->util.units_per_inch_y, ctx->dpi_x, ctx->util.units_per_inch_x,
                             lv->zoom, -lv->base_x, -lv->base_y};
}

// Pixels at the pane's zoom to drawing units.
int32_t to_units(const vg_context *ctx, int32_t pixels, int horizontal, int16_t zoom) {
    // Multiplies by units per inch and divides by pixels per inch, with the zoom negated since the
    // way is from pixels back to units. At 96 pixels and 1440 units to the inch, 3 pixels at zoom
    // 0 make 45 units.
    int32_t out = 0;
    vgunsc(pixels, horizontal ? ctx->util.units_per_inch_x : ctx->util.units_per_inch_y,
           horizontal ? ctx->dpi_x : ctx->dpi_y, int16_t(-zoom), &out);
    return out;
}

// Ends the auto-scroll and may be called when none is running. The record can be reached only
// through the timer, so it is fetched and freed before the timer goes; clearing the field makes a
// second call return at the top.
void free_timer(ut_context *tk, vgi_layout_view *lv) {
    if (!lv->autoscroll)
        return;
    vg_context *ctx = vgil_context(lv);
    ui_timer_attrs t{};
    t.mask = 1;
    uitmg(tk, lv->autoscroll, &t);
    if (auto *record = static_cast<timer_record *>(t.user_data)) {
        vg_free(ctx, record->saved);
        vg_free(ctx, record);
    }
    uitmca(tk, lv->autoscroll);
    uitmd(tk, lv->autoscroll);
    lv->autoscroll = nullptr;
}

// The read-out the tools filled (or the pointer position) becomes the status line's content.
void send_readout(ut_context *tk, vgi_layout_view *lv, vg_readout *table) {
    // The content is built on the heap because its address travels in the event's word 2, and
    // nothing here frees it after sending. If the item array can't be had, the content still goes
    // out, with a count of 0.
    vg_context *ctx = vgil_context(lv);
    void *block = nullptr, *items = nullptr;
    if (vg_alloc(ctx, &block, sizeof(vgi_status_content)) || !block)
        return;
    auto *content = static_cast<vgi_status_content *>(block);
    std::memset(content, 0, sizeof *content);
    if (table->count > 0 && !vg_alloc(ctx, &items, sizeof(vgi_status_item) * size_t(table->count)) && items) {
        content->items = static_cast<vgi_status_item *>(items);
        for (int32_t i = 0; i < table->count && i < 10; ++i) {
            const vgu_measurement &m = table->entries[i];
            content->items[i] = vgi_status_item{m.label, m.value, m.kind ? m.kind : 1, m.word1, m.word2, 1};
        }
        content->count = table->count;
    }
    ui_event e{};
    e.word[0] = VGI_EVENT_READOUT;
    e.word[1] = reinterpret_cast<uintptr_t>(lv->document_view);
    e.word[2] = reinterpret_cast<uintptr_t>(content);
    send(tk, lv->document_view, e);
}

// Describes the pane to the tool in drawing units, runs the current mode's handler, then sends the
// read-out. The tool event, its transform and the table live on this stack, so a handler can use
// them only during the call. A status from the handler is kept and returned, but doesn't hold back
// the read-out.
vg_status dispatch(ut_context *tk, vgi_layout_view *lv, ui_event *event) {
    vgi_document *doc = document_of(lv);
    vg_context *ctx = doc ? doc->ctx : nullptr;
    if (!ctx)
        return 0;
    const uint32_t code = uint32_t(event->word[0]);
    const vg_view_transform t = transform_of(ctx, lv);
    vg_tool_event te{};
    te.content_view = lv->content;
    te.transform = &t;
    if (lv->snap) {
        // The snap step is kept in pixels at the pane's zoom, while tools work in drawing units,
        // hence the factor units per inch over dpi and the negated zoom. A step of 48/1 pixels at
        // 96 dpi and 1440 units per inch becomes 720 units at zoom 0.
        int32_t n = 0, d = 0;
        vgunmu(lv->snap_x_numerator, ctx->util.units_per_inch_x, ctx->dpi_x,
               lv->snap_x_denominator ? lv->snap_x_denominator : 1, int16_t(-lv->zoom), &n, &d);
        te.x_step_numerator = n;
        te.x_step_denominator = d;
        vgunmu(lv->snap_y_numerator, ctx->util.units_per_inch_y, ctx->dpi_y,
               lv->snap_y_denominator ? lv->snap_y_denominator : 1, int16_t(-lv->zoom), &n, &d);
        te.y_step_numerator = n;
        te.y_step_denominator = d;
    } else {
        // Without snapping the step is 1/1, one drawing unit, so that a handler has no zero
        // denominator to deal with.
        te.x_step_numerator = te.x_step_denominator = te.y_step_numerator = te.y_step_denominator = 1;
    }
    // Three pixels either way, whatever the zoom. The added 1 keeps the tolerance above zero when
    // the pane is enlarged so far that three pixels convert to 0 units.
    te.tolerance.x = to_units(ctx, 3, 1, lv->zoom) + 1;
    te.tolerance.y = to_units(ctx, 3, 0, lv->zoom) + 1;
    te.page_width = to_units(ctx, lv->page_width, 1, lv->zoom);
    te.page_height = to_units(ctx, lv->page_height, 0, lv->zoom);
    vg_readout table{};
    vg_status status = 0;
    // A tracker redraw follows painting in the expose case, where drawing is already under way, so
    // no drawing is begun for it. Other events need the begin here and the matching end below.
    const bool drawing = code != VGI_EVENT_REDRAW_TRACKER && code != UIEV_EXPOSE;
    if (drawing)
        uivwdb(tk, lv->content);
    // Without an active layer no handler runs and no read-out is sent. The mode indexes the
    // context's table, and one past its end or without a handler is passed over.
    if (lv->active_layer) {
        const vg_mode_row *row = ctx->modes && uint8_t(doc->current_mode) < ctx->mode_count
                                     ? &ctx->modes[uint8_t(doc->current_mode)]
                                     : nullptr;
        if (row && row->handler)
            if (const vg_status s = row->handler(ctx, lv->active_layer, &te, event, uint8_t(doc->current_mode),
                                                 nullptr, &table))
                vgehfk(&status, s);
        // A tool that filled the table gave lengths in drawing units, which still need their
        // factor to the ruler's unit; an empty table gets the pointer position instead.
        if (table.count > 0)
            vgilcr(tk, lv, &table);
        else
            vgilcv(tk, lv, &table);
        send_readout(tk, lv, &table);
    }
    if (drawing)
        uivwde(tk);
    return status;
}

// Selection handles are inverted onto what is drawn, so that drawing them a second time takes
// them away again: a command hides them this way before it runs and shows them after, and one
// that only flips selections toggles the handles of the objects it names. Gives the drawing
// mode to put back.
ui_gc_attrs invert_drawing(ut_context *tk) {
    ui_gc_attrs saved{};
    // The mask names the drawing mode alone, so putting the saved attributes back leaves the other
    // drawing attributes as they are.
    saved.mask = 0x80;
    uigrg(tk, &saved);
    ui_gc_attrs invert{};
    invert.mask = 0x80;
    invert.mode = 64;
    uigrs(tk, &invert);
    return saved;
}

// Inverts the handles of the active layer's selected objects, so calls have to come in pairs for
// the handles to vanish again. The early returns come before drawing is begun and so leave none
// open. With inside_drawing the caller has begun it and will end it.
void draw_handles(ut_context *tk, vgi_layout_view *lv, int reshape, bool inside_drawing) {
    vg_context *ctx = vgil_context(lv);
    if (!ctx || !lv->active_layer)
        return;
    void **objects = nullptr;
    uint32_t count = 0;
    if (vgutas(&ctx->util, lv->active_layer, &objects, &count, 0) || !objects)
        return;
    const vg_view_transform t = transform_of(ctx, lv);
    // Two pixels turned into units at the current zoom, so that handles keep about the same size
    // on screen however far the pane is enlarged.
    const vg_point size{to_units(ctx, 2, 1, lv->zoom), to_units(ctx, 2, 0, lv->zoom)};
    if (!inside_drawing)
        uivwdb(tk, lv->content);
    const ui_gc_attrs saved = invert_drawing(tk);
    for (uint32_t i = 0; i < count; ++i) {
        auto *o = static_cast<vg_object *>(objects[i]);
        const vg_class *c = vg_class_of(ctx, o);
        if (c && c->hl)
            c->hl(ctx, o, &size, reshape, &t);
    }
    uigrs(tk, &saved);
    if (!inside_drawing)
        uivwde(tk);
    // Only the list is given back here; the objects in it stay with the drawing.
    vg_free(ctx, objects);
}

// Compares addresses in this pane's own list, so a layer of the document counts as shown only
// where the pane lists it.
bool layer_shown(const vgi_layout_view *lv, const vg_object *layer) {
    for (const vgi_shown_layer *s = lv->layers; s; s = s->next)
        if (s->layer == layer)
            return true;
    return false;
}

// Paints from the bottom up: grid, page lines, layers, handles, guides. The handles must come
// after the layers, since they are inverted onto what is there. The damaged area is x, y, width
// and height in pane pixels.
void paint(ut_context *tk, vgi_layout_view *lv, const int16_t damaged[4]) {
    vgi_document *doc = document_of(lv);
    vg_context *ctx = doc ? doc->ctx : nullptr;
    if (!ctx)
        return;
    vg_status status = 0;
    vgehfk(&status, vgilcd(tk, lv, damaged));
    vgehfk(&status, vgilcp(tk, lv, damaged));
    const vg_view_transform t = transform_of(ctx, lv);
    vg_view_rect area{damaged[0], damaged[1], damaged[2], damaged[3]};
    // Right to left, the damaged pixels show the page part mirrored against the pane's width.
    if (right_to_left(ctx))
        area.x = int16_t(lv->page_width - 2 * lv->base_x - (damaged[0] + damaged[2]));
    // For example, with page_width 800, base_x 100 and damage from 50 to 250, area.x becomes 800 -
    // 200 - 250 = 350. Adding the base gives page pixels 450 to 650, the mirror image of 150 to
    // 350.
    vg_rect units{};
    vgucrf(&t, &units, &area);
    auto *drawing = reinterpret_cast<vg_group *>(doc->drawing);
    for (int32_t i = 0; drawing && i < drawing->count; ++i) {
        vg_object *layer = drawing->members[i];
        if (!layer_shown(lv, layer))
            continue;
        // A milder status is noted and the next layer is still drawn; a fatal one, or one above
        // 0xBFFFFFFF, ends the loop. Handles and guides are drawn even then.
        const vg_status s = vg_draw(ctx, layer, &units, &t);
        if (s) {
            vgehfk(&status, s);
            if (s > 0xBFFFFFFFu || vg_is_fatal(s))
                break;
        }
    }
    if (lv->active_layer) {
        // Outside the damaged area the earlier handles are still on the screen, and inverting
        // there a second time would wipe them out. The clip keeps the inversion to the part just
        // repainted.
        const int16_t clip[4] = {damaged[0], damaged[1], damaged[2], damaged[3]};
        uigrsc(tk, clip);
        draw_handles(tk, lv, uint8_t(doc->current_mode) == VGI_MODE_RESHAPE, true);
    }
    vgilcg(tk, lv);
    if (status && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
}

// False only when a tool is active, pane activation isn't switched off and the document's current
// pane is another one. Pointer events are then dropped by vgilce.
bool active_view_test(const vgi_layout_view *lv) {
    vgi_document *doc = document_of(lv);
    vg_context *ctx = doc ? doc->ctx : nullptr;
    // While a tool keeps the state of a gesture, only the pane it started in takes the pointer.
    return !(ctx && ctx->active_tool && !doc->pane_activation_off && doc->current_pane != lv->layout);
}

} // namespace

extern "C" {

ui_view *vgilcm(ut_context *tk, vgi_layout_view *lv, ui_view *layout) {
    // The parent's colours are read first so that the content view takes them over. lv is handed
    // in as the callback's record, through which vgilce finds its pane, so it has to live as long
    // as the view does.
    ui_view_attrs colours = view_request(0xC000);
    uivwg(tk, layout, &colours);
    ui_view_attrs a = view_request(0x1CC069 | 0x40000000);
    a.callback = vgilce;
    a.user_data = lv;
    a.foreground = colours.foreground;
    a.background = colours.background;
    a.inner_width = a.inner_height = 100;
    a.flag_a = lv->offscreen ? 0 : 1;
    a.scrollable = 1;
    a.bordered = 0;
    a.border_width = 0;
    a.border_style = 2;
    a.event_mask = 0xF;
    ui_drawn_attrs d{};
    d.mask = 3;
    return uidnc(tk, layout, &a, &d);
}

// Gives pixels per unit as two fractions, ratio[0]/ratio[1] across and ratio[2]/ratio[3] down.
// They stay fractions so that callers can multiply by them without adding up rounding errors.
void vgilup(ut_context *, const vgi_layout_view *lv, uint32_t unit, int32_t ratio[4], int16_t zoom) {
    const vg_context *ctx = vgil_context(lv);
    const int32_t rx = ctx ? ctx->dpi_x : 96, ry = ctx ? ctx->dpi_y : 96;
    switch (unit) {
    case 1:
        // At 96 dpi this is 9600/254, about 37.8 pixels: 96 pixels per inch divided by 2.54, a
        // centimetre.
        ratio[0] = rx * 100; ratio[1] = 254; ratio[2] = ry * 100; ratio[3] = 254;
        break;
    case 3:
        // 1536/1152 at 96 dpi is 1.33 pixels, a 72nd of an inch.
        ratio[0] = rx * 16; ratio[1] = 1152; ratio[2] = ry * 16; ratio[3] = 1152;
        break;
    case 4:
        // The custom ratio is a share of an inch: 1 over 2 at 96 dpi gives 1536/32 = 48 pixels.
        // The factor 16 cancels out, yet it lets the denominator be halved up to four times
        // without loss.
        ratio[0] = rx * 16 * lv->custom_h_numerator; ratio[1] = lv->custom_h_denominator * 16;
        ratio[2] = ry * 16 * lv->custom_v_numerator; ratio[3] = lv->custom_v_denominator * 16;
        break;
    default:
        ratio[0] = rx * 16; ratio[1] = 16; ratio[2] = ry * 16; ratio[3] = 16;
        break;
    }
    // The denominators carry the zoom so that the numerators stay the unit's own.
    if (zoom > 0) {
        // Each zoom level doubles the scale: 1152 becomes 576 at zoom 1, so 1.33 pixels become
        // 2.67. The plain 16 of the default unit shifts down to 0 at zoom 5, so code that divides
        // by a denominator has to test it first.
        ratio[1] >>= zoom;
        ratio[3] >>= zoom;
    } else if (zoom < 0) {
        ratio[1] <<= -zoom;
        ratio[3] <<= -zoom;
    }
}

// Moves a pane coordinate onto the snap grid of vgilcd by turning it into a whole number of steps
// and back. The grid counts from the page's origin, so the base is added first and taken off at
// the end. With base 10 and steps of 48 pixels, 90 becomes 100, then 2 steps, then 96, and returns
// as 86.
int32_t vgilcs(ut_context *, const vgi_layout_view *lv, int32_t coordinate, int horizontal) {
    const int32_t n = horizontal ? lv->snap_x_numerator : lv->snap_y_numerator;
    const int32_t d = horizontal ? lv->snap_x_denominator : lv->snap_y_denominator;
    // A step of one pixel or less has nothing to snap to, and a denominator of zero or below marks
    // an unusable ratio; the coordinate then comes back merely cut to 16 bits.
    if (d >= n || d <= 0)
        return int32_t(int16_t(coordinate));
    const int32_t base = horizontal ? lv->base_x : lv->base_y;
    int32_t steps = 0, back = 0;
    vgunsc(coordinate + base, d, n, 0, &steps);
    vgunsc(steps, n, d, 0, &back);
    return int32_t(int16_t(back - base));
}

// Adds the pointer's place on the page, in the ruler's unit, as two fractions. The ratio is taken
// at the pane's zoom because the pointer is in zoomed pixels: page pixel 96 at 96 dpi with unit 3
// gives 96 * 1152 / 1536 = 72.
void vgilcv(ut_context *, const vgi_layout_view *lv, vgu_measurement_table *table) {
    vg_context *ctx = vgil_context(lv);
    if (!ctx)
        return;
    int32_t ratio[4];
    vgilup(nullptr, lv, lv->ruler_unit, ratio, lv->zoom);
    int32_t n = 0, d = 1;
    vgunmu(lv->pointer_x + lv->base_x, ratio[1], ratio[0], 1, 0, &n, &d);
    vguccs(&ctx->util, table, "<hasquel>vgmxps", n, d, 0);
    vgunmu(lv->pointer_y + lv->base_y, ratio[3], ratio[2], 1, 0, &n, &d);
    vguccs(&ctx->util, table, "<hasquel>vgmyps", n, d, 1);
}

// Leaves the tools' values alone and stores with each length the fraction that turns drawing units
// into the ruler's unit. The ratio is taken at zoom 0, as drawing units don't depend on the zoom.
// With 1440 units per inch, 96 dpi and unit 3 the fraction is worth 1/20, so 1440 units read as
// 72.
void vgilcr(ut_context *, const vgi_layout_view *lv, vgu_measurement_table *table) {
    vg_context *ctx = vgil_context(lv);
    if (!ctx)
        return;
    int32_t ratio[4];
    vgilup(nullptr, lv, lv->ruler_unit, ratio, 0);
    for (int32_t i = 0; i < table->count && i < 10; ++i) {
        vgu_measurement &m = table->entries[i];
        // What isn't a length has no unit to convert, and keeps the words the tool gave it.
        if (!m.is_length)
            continue;
        int32_t n = 1, d = 1;
        if (m.column == 0)
            vgunmu(ctx->dpi_x, ratio[1], ctx->util.units_per_inch_x, ratio[0], 0, &n, &d);
        else if (m.column == 1)
            vgunmu(ctx->dpi_y, ratio[3], ctx->util.units_per_inch_y, ratio[2], 0, &n, &d);
        else
            vgunmu((ctx->dpi_x + ctx->dpi_y) / 2, (ratio[1] + ratio[3]) / 2,
                   (ctx->util.units_per_inch_x + ctx->util.units_per_inch_y) / 2, (ratio[0] + ratio[2]) / 2, 0, &n,
                   &d);
        m.word1 = n;
        m.word2 = d;
    }
}

// Takes one scroll step when a motion lies on or beyond the edge of the pane's area, and sets a
// timer for the next. The timer's tick comes back through vgilce as an auto-scroll event and ends
// up here again, so the scrolling repeats while the pointer rests outside.
void vgilca(ut_context *tk, vgi_layout_view *lv, const ui_event *motion) {
    vg_context *ctx = vgil_context(lv);
    if (!ctx)
        return;
    // The last timer goes first in all cases, so at most one runs per pane and a pointer back
    // inside the area ends the scrolling.
    free_timer(tk, lv);
    // Right to left the motion's x is counted on the page: the pane's edges are those of the
    // content view, and its page runs the other way.
    const bool mirrored = right_to_left(ctx);
    // The mirroring is its own inverse: subtracting from page_width - 2 * base_x once more gives
    // back the x that vgilce had turned round. With 800 and 100, 50 became 550, and 600 - 550 is
    // 50 again.
    const int32_t mirror = lv->page_width - 2 * lv->base_x;
    const int32_t x = mirrored ? mirror - int16_t(motion->word[2]) : int16_t(motion->word[2]);
    const int32_t y = int16_t(motion->word[3]);
    const int32_t aw = area_width(lv), ah = area_height(lv);
    // The edges themselves count as outside. With origin_x 20 and a width of 300, x = 320 gives 1,
    // x = 20 gives -1, and 21 to 319 give 0.
    const int dx = x >= lv->origin_x + aw ? 1 : (lv->origin_x >= x ? -1 : 0);
    const int dy = y >= lv->origin_y + ah ? 1 : (lv->origin_y >= y ? -1 : 0);
    if (!dx && !dy)
        return;
    // last_x and last_y hold the pointer in drawing units, so the scroll steps are converted
    // before being added. The pointer is thereby carried along with the page, and the next tick,
    // which turns it back into pixels, finds it over the newly shown part.
    const int32_t sx = to_units(ctx, lv->line_step_x, 1, lv->zoom), sy = to_units(ctx, lv->line_step_y, 0, lv->zoom);
    bool blocked = false;
    if (dx > 0) {
        if (lv->scroll_x + aw < lv->page_width)
            lv->last_x += mirrored ? -sx : sx;
        else
            blocked = true;
    } else if (dx < 0) {
        if (lv->scroll_x > 0)
            lv->last_x -= mirrored ? -sx : sx;
        else
            blocked = true;
    }
    if (dy > 0) {
        blocked = !(lv->scroll_y + ah < lv->page_height);
        if (!blocked)
            lv->last_y += sy;
    } else if (dy < 0) {
        blocked = !(lv->scroll_y > 0);
        if (!blocked)
            lv->last_y -= sy;
    }
    // Returning before a timer is made lets the repetition die out at the end of the page.
    if (blocked)
        return;
    void *saved = nullptr, *record = nullptr;
    vg_status s = vg_alloc(ctx, &saved, sizeof(ui_event));
    if (!s)
        s = vg_alloc(ctx, &record, sizeof(timer_record));
    if (s) {
        vg_free(ctx, saved);
        vgeerh(ctx, s);
        return;
    }
    auto *event = static_cast<ui_event *>(saved);
    std::memset(event, 0, sizeof *event);
    // The position is left at 0, for vgilce fills it in from last_x and last_y at each tick. Word
    // 5 must not be zero, or the replayed motion would fail the test there that leads back to
    // vgilca.
    event->word[0] = UIEV_MOTION;
    event->word[1] = reinterpret_cast<uintptr_t>(lv->content);
    event->word[4] = 0;
    event->word[5] = 1;
    auto *tr = static_cast<timer_record *>(record);
    tr->lv = lv;
    tr->saved = event;
    ui_timer_attrs t{};
    t.mask = 1;
    t.callback = vgil_autoscroll_tick;
    t.user_data = tr;
    lv->autoscroll = uitmc(tk, &t);
    if (!lv->autoscroll) {
        // free_timer finds the record through the timer; as there is none, both blocks have to be
        // freed by hand.
        vg_free(ctx, event);
        vg_free(ctx, tr);
        return;
    }
    uitmsc(tk, lv->autoscroll, 100);
    // A pointer off a corner moves both ways, first across and then down; a direction with no step
    // is skipped. Word 7 holds 3 for a step towards the end and 4 for one towards the start.
    for (int horizontal = 1; horizontal >= 0; --horizontal) {
        const int d = horizontal ? dx : dy;
        ui_view *bar = horizontal ? lv->horizontal_scroll : lv->vertical_scroll;
        if (!d)
            continue;
        ui_event scroll{};
        scroll.word[0] = 4127;
        scroll.word[1] = reinterpret_cast<uintptr_t>(bar);
        scroll.word[2] = uintptr_t(horizontal);
        const int32_t p = horizontal ? x : y;
        scroll.word[5] = uint16_t(d > 0 ? p - (horizontal ? aw : ah) : p);
        scroll.word[7] = d > 0 ? 3 : 4;
        // The step is taken here: a queued copy of the event would lose its scroll code, which
        // lies past the words the toolkit's queue keeps; the bar follows the new position.
        if (horizontal)
            vgil_scroll_step_h(tk, lv, &scroll);
        else
            vgil_scroll_step_v(tk, lv, &scroll);
    }
}

// Wraps the saved motion in an auto-scroll event for the content view, its address in word 2.
// Doing no scrolling itself, it leaves that to vgilce and vgilca.
int vgil_autoscroll_tick(ut_context *tk, ui_event *event, void *record) {
    if (uint32_t(event->word[0]) != UIEV_TIMER || !record)
        return 0;
    auto *tr = static_cast<timer_record *>(record);
    ui_event tick{};
    tick.word[0] = VGI_EVENT_AUTOSCROLL;
    tick.word[1] = reinterpret_cast<uintptr_t>(tr->lv->content);
    // Handling the event reaches vgilca, whose free_timer frees tr and its saved event while they
    // would still be in use. The motion is therefore passed as a copy, and tr must not be touched
    // after the send. The copy is on this stack, so its address is good only until this returns.
    ui_event copy = *tr->saved;
    tick.word[2] = reinterpret_cast<uintptr_t>(&copy);
    uiedvw(tk, tr->lv->content, &tick);
    return 0;
}

// Works out the grid's spacing and, as a side effect, the snap steps that vgilcs and dispatch use.
// That happens before the test whether the grid is shown, so snapping follows unit, zoom and
// multiplier with the grid hidden too.
vg_status vgilcd(ut_context *tk, vgi_layout_view *lv, const int16_t damaged[4]) {
    int32_t r[4];
    vgilup(tk, lv, lv->grid_unit, r, lv->zoom);
    // A positive multiplier spreads the lines and a negative one divides the unit: from 96 pixels,
    // 2 makes 192 and -4 makes 24. Zero leaves the unit as it is.
    if (lv->grid_multiplier > 0) {
        r[0] *= lv->grid_multiplier;
        r[2] *= lv->grid_multiplier;
    } else if (lv->grid_multiplier < 0) {
        r[1] *= -lv->grid_multiplier;
        r[3] *= -lv->grid_multiplier;
    }
    lv->snap_x_numerator = r[0];
    lv->snap_x_denominator = r[1];
    lv->snap_y_numerator = r[2];
    lv->snap_y_denominator = r[3];
    // Subdivisions refine the snapping alone: 24 pixels between lines with 4 subdivisions snap
    // every 6 pixels, while r, from which the lines are drawn, stays the same.
    if (lv->snap_subdivisions > 1) {
        lv->snap_x_denominator *= lv->snap_subdivisions;
        lv->snap_y_denominator *= lv->snap_subdivisions;
    }
    // Lines less than six whole pixels apart would fill the page, so they are left out. The
    // denominators are tested first because the divisions after them rely on it.
    if (!lv->grid_shown || r[1] <= 0 || r[3] <= 0 || r[0] / r[1] < 6 || r[2] / r[3] < 6)
        return 0;
    vg_context *ctx = vgil_context(lv);
    ui_gc_attrs saved{};
    saved.mask = 0x439F;
    uigrg(tk, &saved);
    ui_window *window = uivwgw(tk, lv->content);
    ui_gc_attrs a{};
    a.mask = 0x9C;
    a.pattern = ui_string{const_cast<char *>("gray50"), -1, 0};
    a.foreground = uiwnfc(tk, window, 0, 0, 0);
    a.background = uiwnfc(tk, window, 0xFFFF, 0xFFFF, 0xFFFF);
    a.mode = 4;
    uigrs(tk, &a);
    const int32_t dx = damaged[0], dy = damaged[1], dw = damaged[2], dh = damaged[3];
    // Vertical lines over the damaged span; right to left the span and the lines are mirrored
    // against the page, as the drawing is.
    const bool mirrored = right_to_left(ctx);
    int32_t x0 = dx + lv->base_x, x1 = (dw < lv->page_width ? dw : lv->page_width) + dx + lv->base_x;
    if (mirrored) {
        const int32_t from = lv->page_width - x1, to = lv->page_width - x0;
        x0 = from < 0 ? 0 : from;
        x1 = to < 0 ? 0 : to;
    }
    const int32_t height = dh < lv->page_height ? dh : lv->page_height;
    const int32_t ratio_x[2] = {r[0], r[1]}, ratio_y[2] = {r[2], r[3]};
    // The lines start on an even pixel, so that their dots line up however the area was
    // damaged, and still reach the damaged area's far edge.
    const int16_t top = int16_t(dy & ~1), left = int16_t(dx & ~1);
    // Each line's place is computed from its number, not by adding a rounded step, so errors don't
    // build up: at 37.8 pixels the tenth line belongs near 378, where ten steps of 38 would put it
    // at 380. A line whose conversion fails is skipped.
    for (int32_t i = vgilrt(tk, x0, ratio_x), last = vgilrt(tk, x1, ratio_x); i <= last; ++i) {
        int32_t x = 0;
        if (vgunsc(i, r[0], r[1], 0, &x))
            continue;
        if (x == 0)
            continue;
        x = mirrored ? lv->page_width - lv->base_x - x - 1 : x - lv->base_x;
        // Leaves out lines on the pane's first pixel, those before it, and those too far off for
        // the 16-bit coordinates of the line call.
        if (x == 0 || x >= 0x7FFF || x < 0)
            continue;
        uiolin(tk, int16_t(x), top, int16_t(x), int16_t(dy + height - 1));
    }
    const int32_t y0 = dy + lv->base_y, y1 = (dh < lv->page_height ? dh : lv->page_height) + dy + lv->base_y;
    const int32_t width = dw < lv->page_width ? dw : lv->page_width;
    for (int32_t i = vgilrt(tk, y0, ratio_y), last = vgilrt(tk, y1, ratio_y); i <= last; ++i) {
        int32_t y = 0;
        if (vgunsc(i, r[2], r[3], 0, &y))
            continue;
        y -= lv->base_y;
        if (y == 0 || y >= 0x7FFF || y < 0)
            continue;
        uiolin(tk, left, int16_t(y), int16_t(dx + width - 1), int16_t(y));
    }
    uigrs(tk, &saved);
    uigrf(tk, &saved);
    return 0;
}

vg_status vgilcp(ut_context *tk, vgi_layout_view *lv, const int16_t damaged[4]) {
    vgi_document *doc = document_of(lv);
    // The divisors are checked here because the page size is kept as a fraction and they end up in
    // the denominators below.
    if (!lv->page_lines_shown || !doc || !doc->page_width_divisor || !doc->page_height_divisor)
        return 0;
    int32_t r[4];
    vgilup(tk, lv, 0, r, lv->zoom);
    if (!r[1] || !r[3])
        return 0;
    int32_t sx = 0, sy = 0;
    // Unit 0 gives pixels per inch, so a page width of 17 over 2 at 96 dpi and zoom 0 makes 17 *
    // 1536 / 32 = 816 pixels.
    vgunsc(int32_t(doc->page_width), r[0], r[1] * int32_t(doc->page_width_divisor), 0, &sx);
    vgunsc(int32_t(doc->page_height), r[2], r[3] * int32_t(doc->page_height_divisor), 0, &sy);
    // Both loops advance by these steps and divide by them, so a zero would crash or never end.
    if (sx <= 1 || sy <= 1)
        return 0;
    ui_gc_attrs saved{};
    saved.mask = 0x100;
    uigrg(tk, &saved);
    uigrsw(tk, 1);
    const bool mirrored = right_to_left(vgil_context(lv));
    int32_t x0 = damaged[0] + lv->base_x, x1 = damaged[0] + damaged[2] + lv->base_x;
    if (mirrored) {
        const int32_t from = lv->page_width - x1, to = lv->page_width - x0;
        x0 = from < 0 ? 0 : from;
        x1 = to < 0 ? 0 : to;
    }
    const int32_t y0 = damaged[1] + lv->base_y, y1 = damaged[1] + damaged[3] + lv->base_y;
    const int32_t bottom = damaged[1] + damaged[3] < lv->page_height - lv->base_y ? damaged[1] + damaged[3]
                                                                                   : lv->page_height - lv->base_y;
    const int32_t right = damaged[0] + damaged[2] < lv->page_width - lv->base_x ? damaged[0] + damaged[2]
                                                                                 : lv->page_width - lv->base_x;
    // Starts at the first multiple of sx at or after x0: for x0 = 1000 and sx = 816 the division
    // gives 1 with a remainder, so the loop begins at 1632. Position 0 is the page's own edge and
    // gets no line.
    for (int32_t m = (x0 / sx + (x0 % sx ? 1 : 0)) * sx; m <= x1 && m <= lv->page_width - 1; m += sx)
        if (m > 0) {
            const int32_t x = mirrored ? lv->page_width - lv->base_x - m - 1 : m - lv->base_x;
            uiolin(tk, int16_t(x), 0, int16_t(x), int16_t(bottom));
        }
    for (int32_t m = (y0 / sy + (y0 % sy ? 1 : 0)) * sy; m <= y1 && m <= lv->page_height - 1; m += sy)
        if (m > 0)
            uiolin(tk, 0, int16_t(m - lv->base_y), int16_t(right), int16_t(m - lv->base_y));
    uigrs(tk, &saved);
    uigrf(tk, &saved);
    return 0;
}

// Cases that break go on to the error hook at the end; those that return 0 have dropped the event
// or finished with it. Destruction and deactivation return before the document is looked up.
int vgilce(ut_context *tk, ui_event *event, void *record) {
    auto *lv = static_cast<vgi_layout_view *>(record);
    const uint32_t code = uint32_t(event->word[0]);
    if (!lv || code == UIEV_DESTROY || code == UIEV_VIEW_DEACTIVATED)
        return 0;
    vgi_document *doc = document_of(lv);
    vg_context *ctx = doc ? doc->ctx : nullptr;
    if (!ctx)
        return 0;
    vg_status status = 0;
    // Right to left the page is shown mirrored: a pointer's x is counted on the page from here on,
    // and given back as it came when the event is done.
    struct mirrored_pointer {
        // The destructor puts the x back on every way out, including the early returns in the
        // cases below. The kept value also serves the guide release, which needs x as it came.
        ui_event *event = nullptr;
        uintptr_t x = 0;
        ~mirrored_pointer() {
            if (event)
                event->word[2] = x;
        }
    } pointer;
    if (right_to_left(ctx) && code != UIEV_EXPOSE) {
        follow_mirror(lv);
        // An envelope carries the button event's address in word 2, so the x to turn round is in
        // that inner event. An auto-scroll needs no turning: its position comes from last_x, which
        // is already counted on the page.
        if (code == UIEV_BUTTON_DOWN || code == UIEV_BUTTON_UP || code == UIEV_MOTION)
            pointer.event = event;
        else if (code == VGI_EVENT_PRESS_ENVELOPE || code == VGI_EVENT_RELEASE_ENVELOPE)
            pointer.event = reinterpret_cast<ui_event *>(event->word[2]);
        if (pointer.event) {
            pointer.x = pointer.event->word[2];
            pointer.event->word[2] = uint16_t(lv->page_width - 2 * lv->base_x - int16_t(pointer.x));
        }
    }
    switch (code) {
    case UIEV_CREATED:
        if (!doc->pane_activation_off)
            vgilfv(tk, lv, lv->layout);
        break;
    case UIEV_FOCUS_IN:
        if (lv->dragging)
            lv->dragging = 0;
        break;
    case UIEV_BUTTON_DOWN:
    case VGI_EVENT_PRESS_ENVELOPE: {
        ui_event *press = code == UIEV_BUTTON_DOWN ? event : reinterpret_cast<ui_event *>(event->word[2]);
        // Goes on only if each bit set in word 7 is also set in word 4: 1 against 3 leaves 0 and
        // passes, 3 against 1 leaves 2 and is dropped.
        if (!active_view_test(lv) || (press->word[7] & ~press->word[4]) != 0)
            return 0;
        if (!doc->pane_activation_off)
            vgilfv(tk, lv, lv->layout);
        int32_t orientation = 0;
        // Guides are tried before the tool, and a press that hits one returns without dispatch, so
        // the tool sees nothing of the drag. A non-zero orientation means a horizontal guide,
        // measured along y.
        if (vgi_guide *guide = vgilch(tk, lv, int16_t(press->word[2]), int16_t(press->word[3]), &orientation)) {
            lv->dragged_guide = guide;
            lv->drag_orientation = orientation;
            lv->rubber = int16_t(guide->current - (orientation ? lv->base_y : lv->base_x));
            vgilrrg(tk, lv, lv->rubber, orientation);
            return 0;
        }
        free_timer(tk, lv);
        status = dispatch(tk, lv, press);
        break;
    }
    case UIEV_BUTTON_UP:
    case VGI_EVENT_RELEASE_ENVELOPE: {
        ui_event *release = code == UIEV_BUTTON_UP ? event : reinterpret_cast<ui_event *>(event->word[2]);
        if (!active_view_test(lv) || (release->word[7] & ~release->word[4]) != 0)
            return 0;
        if (!lv->dragged_guide) {
            free_timer(tk, lv);
            status = dispatch(tk, lv, release);
            break;
        }
        vgi_guide *guide = lv->dragged_guide;
        const int32_t orientation = lv->drag_orientation;
        // Rubber is a pane coordinate and a guide's place is a page coordinate, hence the base.
        // With base_x 100 and rubber 50 the guide stands at 150, a figure that holds only for the
        // zoom stored beside it.
        guide->placement = guide->current = (orientation ? lv->base_y : lv->base_x) + lv->rubber;
        guide->zoom = lv->zoom;
        const int32_t x = int16_t(release->word[2]), y = int16_t(release->word[3]);
        uivwdb(tk, lv->content);
        // Drawn a second time at the same place, the rubber line disappears, which must happen
        // before the guide itself is drawn there.
        vgilrrg(tk, lv, lv->rubber, orientation);
        // Released over a ruler, the guide goes; right to left the vertical ruler is at the right.
        const bool kept = right_to_left(ctx) ? int16_t(pointer.x) < lv->origin_x + area_width(lv) && y > lv->origin_y
                                             : x > lv->origin_x && y > lv->origin_y;
        if (kept) {
            vgilrdg(tk, lv, lv->rubber, orientation);
        } else {
            vgi_guide **list = orientation ? &lv->horizontal_guides : &lv->vertical_guides;
            // Walking the links themselves lets the first guide be unhooked like the others. The
            // link is moved on to the next guide before the block is freed.
            for (vgi_guide **p = list; *p; p = &(*p)->next)
                if (*p == guide) {
                    *p = guide->next;
                    vg_free(ctx, guide);
                    break;
                }
        }
        uivwde(tk);
        // The guide may just have been freed, and a later motion or release would otherwise take
        // it for one still being dragged.
        lv->dragged_guide = nullptr;
        uivwad(tk, lv->content, nullptr);
        break;
    }
    case UIEV_CONTEXT_CLICK:
        // The right button's click goes to the mode as it is: the selection modes select there
        // and open the host's context menu.
        if (!active_view_test(lv))
            return 0;
        status = dispatch(tk, lv, event);
        break;
    case UIEV_MOTION:
    case VGI_EVENT_AUTOSCROLL: {
        ui_event *motion = event;
        bool synthesized = false;
        vg_view_point point{int16_t(event->word[2]), int16_t(event->word[3])};
        const vg_view_transform t = transform_of(ctx, lv);
        // On an auto-scroll word 2 is the motion's address, so the point read above is replaced.
        // It is worked out from last_x and last_y with the present transform, because the page has
        // moved under a pointer that gave no new motion.
        if (code == VGI_EVENT_AUTOSCROLL) {
            motion = reinterpret_cast<ui_event *>(event->word[2]);
            const vg_point last{lv->last_x, lv->last_y};
            vg_point out{};
            vgucpt(&t, &last, &out, 1);
            point = vg_view_point{int16_t(out.x), int16_t(out.y)};
            motion->word[2] = uint16_t(point.x);
            motion->word[3] = uint16_t(point.y);
            synthesized = true;
        }
        if (!active_view_test(lv))
            return 0;
        vg_point units{};
        vgucpf(&t, &units, &point, 1);
        // The exact position is kept here for auto-scrolling, while pointer_x and pointer_y take
        // the snapped one for rulers, guides and read-out.
        lv->last_x = units.x;
        lv->last_y = units.y;
        lv->pointer_x = int16_t(lv->snap ? vgilcs(tk, lv, point.x, 1) : point.x);
        lv->pointer_y = int16_t(lv->snap ? vgilcs(tk, lv, point.y, 0) : point.y);
        if (lv->rulers_shown) {
            uivwup(tk, lv->horizontal_ruler);
            uivwup(tk, lv->vertical_ruler);
        }
        // A dragged guide takes the motion for itself: the old line is erased by drawing it again,
        // the place is held to the page's end, and the new line is drawn. It returns before
        // auto-scroll and tool are reached.
        if (lv->dragged_guide) {
            uivwdb(tk, lv->content);
            vgilrrg(tk, lv, lv->rubber, lv->drag_orientation);
            int32_t p = lv->drag_orientation ? lv->pointer_y : lv->pointer_x;
            const int32_t limit = (lv->drag_orientation ? lv->page_height - lv->base_y : lv->page_width - lv->base_x);
            if (p > limit)
                p = limit;
            lv->rubber = int16_t(p);
            vgilrrg(tk, lv, lv->rubber, lv->drag_orientation);
            uivwde(tk);
            vg_readout table{};
            vgilcv(tk, lv, &table);
            send_readout(tk, lv, &table);
            return 0;
        }
        // Scrolling comes before dispatch, which builds its own transform and so gives the tool
        // the page as it now stands.
        if (motion->word[5] != 0)
            vgilca(tk, lv, motion);
        // A replayed motion that lies inside the area started no scroll step in vgilca, so there
        // is nothing new to tell the tool.
        if (synthesized && point.x > lv->origin_x && point.x < lv->origin_x + area_width(lv) &&
            point.y > lv->origin_y && point.y < lv->origin_y + area_height(lv))
            return 0;
        status = dispatch(tk, lv, motion);
        break;
    }
    case UIEV_EXPOSE: {
        // Each word packs two 16-bit values, the low half first: 0x00140032 in word 2 is x = 50
        // and y = 20. Word 3 holds width and height the same way.
        const int16_t damaged[4] = {int16_t(event->word[2] & 0xFFFF), int16_t(event->word[2] >> 16),
                                    int16_t(event->word[3] & 0xFFFF), int16_t(event->word[3] >> 16)};
        paint(tk, lv, damaged);
        // Painting has covered whatever the active tool had drawn, so the tool is asked to draw
        // its tracker again on top.
        if (ctx->active_tool) {
            ui_event redraw{};
            redraw.word[0] = VGI_EVENT_REDRAW_TRACKER;
            redraw.word[1] = reinterpret_cast<uintptr_t>(doc->current_pane);
            redraw.word[2] = reinterpret_cast<uintptr_t>(lv->active_layer);
            status = dispatch(tk, lv, &redraw);
        }
        break;
    }
    case VGI_EVENT_COMMAND_UPDATE: {
        auto *update = reinterpret_cast<vg_update_record *>(event->word[2]);
        auto *group = reinterpret_cast<vg_object *>(event->word[3]);
        // A null group stands for whichever layer the pane has. Handles concern the active layer
        // alone, while the repainting further down applies to a pane that shows the layer at all.
        if (!group || group == lv->active_layer) {
            if (update && update->object_count > 0 && update->objects) {
                const vg_view_transform t = transform_of(ctx, lv);
                const vg_point size{to_units(ctx, 2, 1, lv->zoom), to_units(ctx, 2, 0, lv->zoom)};
                uivwdb(tk, lv->content);
                const ui_gc_attrs saved = invert_drawing(tk);
                for (uint32_t i = 0; i < update->object_count; ++i) {
                    vg_object *o = update->objects[i];
                    const vg_class *c = o ? vg_class_of(ctx, o) : nullptr;
                    if (c && c->hl)
                        c->hl(ctx, o, &size, uint8_t(doc->current_mode) == VGI_MODE_RESHAPE, &t);
                }
                uigrs(tk, &saved);
                uivwde(tk);
            }
        }
        if (!group || layer_shown(lv, group)) {
            if (!update) {
                // With no record of what changed, the whole view is marked for repainting.
                uivwad(tk, lv->content, nullptr);
            } else {
                const vg_view_transform t = transform_of(ctx, lv);
                auto repaint = [&](const vg_rect &r) {
                    vg_rect out{};
                    vg_view_rect clamped{};
                    vgucrt(&t, &r, &out);
                    // The mirrored rectangle starts at what was its right edge, so the width is
                    // taken off as well, as in paint.
                    if (right_to_left(ctx))
                        out.x = lv->page_width - 2 * lv->base_x - (out.x + out.width);
                    vguccp(&out, &clamped);
                    ui_rect area{clamped.x, clamped.y, clamped.width, clamped.height};
                    // Grows the area by a pixel on both sides, so that x = 10 with width 20
                    // becomes 9 with width 22 and covers edges lost to rounding. A side of zero
                    // length stays zero.
                    if (area.width) { area.x = int16_t(area.x - 1); area.width = int16_t(area.width + 2); }
                    if (area.height) { area.y = int16_t(area.y - 1); area.height = int16_t(area.height + 2); }
                    uivwad(tk, lv->content, &area);
                };
                // One non-zero side is enough, as the bounds of a straight horizontal or vertical
                // line can have no height or no width.
                if (update->width || update->height)
                    repaint(vg_rect{update->x, update->y, update->width, update->height});
                for (uint32_t i = 0; i < update->rect_count; ++i)
                    repaint(update->rects[i]);
            }
        }
        status = dispatch(tk, lv, event);
        break;
    }
    case VGI_EVENT_SHOW_TRACKER:
    case VGI_EVENT_HIDE_TRACKER:
    case VGI_EVENT_REDRAW_TRACKER:
    case VGI_EVENT_HIDE_ALL_TRACKERS:
    case VGI_EVENT_TRACKER_PAINT: {
        // The layer is in word 3 for a tracker paint and in word 2 for the others. A pane that
        // doesn't show it ignores the event; a null layer is let through.
        auto *group = reinterpret_cast<vg_object *>(event->word[code == VGI_EVENT_TRACKER_PAINT ? 3 : 2]);
        if (group && !layer_shown(lv, group))
            return 0;
        status = dispatch(tk, lv, event);
        break;
    }
    case VGI_EVENT_HANDLES:
    case VGI_EVENT_RESHAPE_HANDLES: {
        auto *group = reinterpret_cast<vg_object *>(event->word[2]);
        // Because handles are inverted, the same event shows them or hides them, depending on what
        // is on the screen. A null group means the active layer.
        if (lv->active_layer && (!group || group == lv->active_layer))
            draw_handles(tk, lv, code == VGI_EVENT_RESHAPE_HANDLES, false);
        status = dispatch(tk, lv, event);
        break;
    }
    case VGI_EVENT_LAYERS_REMOVED: {
        auto *drawing = reinterpret_cast<vg_group *>(doc->drawing);
        // The next entry is fetched first, since vgilld takes the layer off the list being walked.
        // A layer goes when the drawing no longer lists it, and without a drawing all of them go.
        for (vgi_shown_layer *s = lv->layers, *next; s; s = next) {
            next = s->next;
            int32_t index = -1;
            if (!drawing || vgogwr(ctx, drawing, s->layer, &index) || index < 0)
                vgilld(tk, lv->layout, s->layer);
        }
        int32_t index = -1;
        // Cleared before dispatch, so that no mode handler is run on a layer that has left the
        // drawing.
        if (lv->active_layer && (!drawing || vgogwr(ctx, drawing, lv->active_layer, &index) || index < 0))
            lv->active_layer = nullptr;
        status = dispatch(tk, lv, event);
        break;
    }
    default:
        status = dispatch(tk, lv, event);
        break;
    }
    if (status && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
    return 0;
}

} // extern "C"
