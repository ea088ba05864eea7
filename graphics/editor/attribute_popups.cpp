// The attribute pop-up palettes the tool palette's attribute buttons open: grids of colours,
// patterns or symbols with a few text rows. While the pointer moves over the cells the
// context's current attribute follows it as a preview; a release on a cell applies it to the
// selection (command 13 through the dispatcher) and keeps it current; leaving without a choice
// puts the starting value back. A transient palette follows a press-drag from its button and
// hides on the release; its last text row pins it as a window of its own.
//
//   vgiicpru  opens a palette; the window's handler, the anchor hook and the restore are here
#include <cstdlib>
#include <string>

#include "layout_internal.h"
#include "rem.h"

using namespace vgi;

namespace {

// The margin around the grid. The popup's width and height add 8, which is this margin on both
// sides, so the two must change together.
constexpr int16_t kInset = 4;
// A release less than 5 away from the press on both axes counts as a click: 4 is still a click, 5
// is a drag.
constexpr int32_t kClickSlack = 5;

// The fixed layout of one palette kind. transient_rows lists the text rows up to the first null; a
// pinned palette keeps only the first pinned_rows of them, which leaves out the last one, the row
// that pins. slot is the index in the document's popups where a pinned window of the kind is kept.
struct kind_info {
    int16_t columns, rows, cell_width, cell_height;
    const char *transient_rows[3];
    int32_t pinned_rows;
    const char *title;
    int32_t slot; // -1 none
};

// Indexed directly by kind, so entry 0 is a filler; vgiicpru refuses kinds outside 1 to 10. Kinds
// 5 and 6 show patterns, and 7 to 10 are the colour palettes opened from the two boxes below those
// patterns.
const kind_info kKinds[11] = {
    {},
    {38, 6, 10, 10, {"vgiicp0", "vgiicp2", "vgiicp3"}, 2, "vgiicp4", VGI_POPUP_EDGE},
    {38, 6, 10, 10, {"vgiicp1", "vgiicp3"}, 1, "vgiicp5", VGI_POPUP_FILL},
    {38, 6, 10, 10, {"vgiicp3"}, 0, "vgiicp6", VGI_POPUP_TEXT},
    {8, 3, 16, 16, {"vgiicp3"}, 0, "vgiicp13", VGI_POPUP_SYMBOL},
    {32, 4, 14, 14, {}, 0, "vgiicp11", VGI_POPUP_EDGE},
    {32, 4, 14, 14, {}, 0, "vgiicp12", VGI_POPUP_FILL},
    {38, 6, 10, 10, {}, 0, "vgiicp6", -1},
    {38, 6, 10, 10, {}, 0, "vgiicp6", -1},
    {38, 6, 10, 10, {}, 0, "vgiicp6", -1},
    {38, 6, 10, 10, {}, 0, "vgiicp6", -1},
};

// The state of one palette window, held as the user data of its view and deleted at the view's
// destroy event. After detach has cleared doc, the record lives on only to be deleted.
struct palette {
    int32_t kind;
    bool pinned;
    std::string texts[3];
    int32_t text_count;
    int32_t row = -1;  // highlighted text row
    int32_t cell = -1; // highlighted cell
    int32_t start;     // the attribute when the palette opened, or as last applied
    int16_t row_height;
    // transparent makes write_value choose the transparent pattern with the colour, for kinds 1
    // and 2.
    bool pressed = false, transparent = false;
    ui_view *anchor = nullptr;
    // Set only while the anchor carries anchor_event in place of its own callback; null means
    // there is nothing to put back.
    ui_event_callback anchor_hook = nullptr;
    void *anchor_data = nullptr;
    // The press position in the anchor's coordinates, for the click test and as the position when
    // the palette is reopened pinned.
    int16_t press_x = 0, press_y = 0;
    vgi_document *doc;
    ui_window *window = nullptr;
    ui_view *view = nullptr;
};

// The number of cells that stand for something. The grid may have more places, and move and paint
// treat those beyond the count as empty.
int count_of(const vgi_document *doc, int32_t kind) {
    const vg_context *ctx = doc->ctx;
    if (kind == 4)
        return ctx->symbol_count;
    if (kind == 5 || kind == 6)
        return ctx->util.pattern_count;
    return ctx->util.colour_count;
}

// The context's attribute a kind shows and sets.
uint8_t *attribute_of(vg_context *ctx, int32_t kind) {
    uint8_t *a = ctx->default_attributes; // edge fg, edge bg, edge pattern, fill fg, fill bg, fill pattern
    switch (kind) {
    case 1: return &a[1];
    case 2: return &a[3];
    case 3: return &ctx->default_text_colour;
    case 4: return &ctx->current_symbol;
    case 5: return &a[2];
    case 6: return &a[5];
    case 7: return &a[0];
    case 8: return &a[1];
    case 9: return &a[3];
    // Kind 10, the fill background. The result points into the context itself, so the same
    // function serves reading and writing.
    default: return &a[4];
    }
}

void write_value(palette *p, int32_t value) {
    vg_context *ctx = p->doc->ctx;
    *attribute_of(ctx, p->kind) = uint8_t(value);
    // An edge colour is kept in the background entry, so the pattern has to follow for it to show.
    // Choosing a colour thus also ends a transparent edge, unless the flag asks for it.
    if (p->kind == 1)
        ctx->default_attributes[2] = p->transparent ? VG_PATTERN_TRANSPARENT : VG_PATTERN_BACKGROUND;
    // The fill does the same with its own pattern entry, but uses the solid pattern.
    if (p->kind == 2)
        ctx->default_attributes[5] = p->transparent ? VG_PATTERN_TRANSPARENT : VG_PATTERN_SOLID;
}

void redraw_indicator(ut_context *tk, palette *p) { vgiibs(tk, p->doc); }

ui_rect cell_rect(const palette *p, int32_t cell) {
    // Cells run row by row. In kind 1, with 38 columns of 10 by 10, cell 40 is column 2 of row 1
    // and starts at x 24, y 14.
    const kind_info &k = kKinds[p->kind];
    return ui_rect{int16_t(kInset + cell % k.columns * k.cell_width), int16_t(kInset + cell / k.columns * k.cell_height),
                   k.cell_width, k.cell_height};
}

int16_t grid_bottom(const palette *p) { return int16_t(kInset + kKinds[p->kind].rows * kKinds[p->kind].cell_height); }

// Draws the whole palette from its record, back to front: ground, cells, frames, colour boxes,
// outline, text rows. It changes no state, so other methods alter the record and ask for a
// refresh.
void paint(ut_context *tk, palette *p) {
    vg_context *ctx = p->doc->ctx;
    const kind_info &k = kKinds[p->kind];
    ui_view_attrs size = view_request(0x10);
    uivrg(tk, p->view, &size);
    ui_window *window = uivwgw(tk, p->view);
    const int32_t grey = uiwnfc(tk, window, 0xC000, 0xC000, 0xC000), black = uiwnfc(tk, window, 0, 0, 0);
    set_pen(tk, grey);
    const ui_rect all{0, 0, size.width, size.height};
    uiofrt(tk, &all);
    const int n = count_of(p->doc, p->kind);
    const uint8_t *a = ctx->default_attributes;
    // Stops at the smaller of the grid's size and the number of entries, so a long colour table
    // does not draw outside the grid.
    for (int32_t c = 0; c < k.columns * k.rows && c < n; ++c) {
        const ui_rect r = cell_rect(p, c);
        if (p->kind == 5 || p->kind == 6) {
            const bool edge = p->kind == 5;
            vg_string name{};
            vgpnl(&ctx->util, c, &name);
            // Pattern cells appear in the current foreground and background of the edge or fill,
            // which is why release repaints this palette after a colour choice. A pattern without
            // a name is drawn solid.
            set_pen(tk, colour_index(ctx, edge ? a[0] : a[3]), name.text ? name.text : "solid",
                    colour_index(ctx, edge ? a[1] : a[4]));
        } else if (p->kind == 4) {
            set_pen(tk, grey);
        } else {
            set_pen(tk, colour_index(ctx, c));
        }
        uiofrt(tk, &r);
        if (p->kind == 4 && ctx->symbol_names) {
            const std::string icon = std::string("<hasquel>") + ctx->symbol_names[c] + "s";
            const ui_string s{const_cast<char *>(icon.c_str()), int32_t(icon.size()), 0};
            uioic(tk, &s, r.x, r.y);
        }
    }
    // The highlighted cell comes last, so its frame lies on top of a neighbouring start frame. A
    // value of -1 or one outside the grid gets no frame.
    for (const int32_t framed : {p->start, p->cell}) {
        if (framed < 0 || framed >= k.columns * k.rows)
            continue;
        ui_frame f{0xF, 0, 0, 0, 0, 1, framed == p->cell ? 3 : 4};
        const ui_rect r = cell_rect(p, framed);
        f.x = r.x;
        f.y = r.y;
        f.width = r.width;
        f.height = r.height;
        uiofr(tk, &f);
    }
    int16_t y = grid_bottom(p);
    // One extra row under the pattern grid holds two colour boxes, foreground left and background
    // right. With 32 columns of 14 each half is 224 wide, so the boxes start at x 4 and 228.
    if (p->kind == 5 || p->kind == 6) {
        const bool edge = p->kind == 5;
        const int16_t w = int16_t(k.columns * k.cell_width / 2);
        for (int side = 0; side < 2; ++side) {
            const ui_rect box{int16_t(kInset + side * w), int16_t(y + 2), int16_t(w - 2), int16_t(p->row_height - 4)};
            set_pen(tk, colour_index(ctx, edge ? a[side] : a[3 + side]));
            uiofrt(tk, &box);
            const ui_string icon{const_cast<char *>("<hasquel>vgicpa"), -1, 0};
            uioic(tk, &icon, box.x, box.y);
        }
        y = int16_t(y + p->row_height);
    }
    set_pen(tk, black);
    const ui_rect outline{0, 0, int16_t(size.width - 1), int16_t(size.height - 1)};
    uiort(tk, &outline);
    for (int32_t r = 0; r < p->text_count; ++r) {
        const int16_t top = int16_t(y + r * p->row_height);
        if (r == p->row) {
            set_pen(tk, black);
            const ui_rect band{1, top, int16_t(size.width - 2), p->row_height};
            uiofrt(tk, &band);
            set_pen(tk, colour_index(ctx, 1));
        } else {
            set_pen(tk, black);
        }
        // The text's y lies three quarters down the row, 12 for a row height of 16.
        uiotxs(tk, p->texts[r].c_str(), -1, kInset, int16_t(top + p->row_height * 3 / 4));
    }
}

void refresh(ut_context *tk, palette *p) {
    if (p->view)
        uivwad(tk, p->view, nullptr);
}

// The highlighted cell back to the starting value, which the attribute takes again.
void restore(ut_context *tk, palette *p) {
    // A start of -1 means that the attribute matched no entry. Then the highlight goes away and
    // the attribute is not written.
    p->cell = p->start;
    if (p->start >= 0)
        write_value(p, p->start);
    refresh(tk, p);
    redraw_indicator(tk, p);
}

// Declared ahead because record_of recognises a palette by comparing this address.
int palette_event(ut_context *tk, ui_event *event, void *record);

// A palette window's record, or null.
palette *record_of(ut_context *tk, ui_window *w) {
    ui_view *v = w ? uivwgt(tk, uiwngc(tk, w)) : nullptr;
    if (!v)
        return nullptr;
    ui_view_attrs a = view_request(0x1);
    uivrg(tk, v, &a);
    // The callback is the proof of the record's type. A view with another callback has user data
    // of some other kind, which must not be cast.
    return a.callback == palette_event ? static_cast<palette *>(a.user_data) : nullptr;
}

// A palette window on its way out (its destroy event comes later): its anchor gets its own
// hook back now, and the record lets go of the document and the anchor.
void detach(ut_context *tk, ui_window *w, bool restore_anchor) {
    palette *p = record_of(tk, w);
    if (!p)
        return;
    if (restore_anchor && p->anchor && p->anchor_hook && !uivwid(p->anchor)) {
        ui_view_attrs a = view_request(0x1);
        uivrg(tk, p->anchor, &a);
        // The anchor is changed only while it still points to this record. If another palette has
        // hooked it since, putting the old callback back would cut that one off.
        if (a.user_data == p) {
            a.callback = p->anchor_hook;
            a.user_data = p->anchor_data;
            uivrs(tk, p->anchor, &a);
        }
    }
    p->anchor = nullptr;
    p->anchor_hook = nullptr;
    // With doc null, palette_event ignores whatever arrives before the destroy event, so the
    // document may be gone by then.
    p->doc = nullptr;
}

void close_slot(ut_context *tk, vgi_document *doc, int32_t slot) {
    // Kinds without a slot pass -1, which does nothing, as does an empty slot.
    if (slot < 0 || !doc->popups[slot])
        return;
    ui_window *w = doc->popups[slot];
    // The slot is emptied and the record detached before the window is destroyed, so the document
    // no longer refers to a window on its way out.
    doc->popups[slot] = nullptr;
    detach(tk, w, true);
    uiwnd(tk, w);
}

// Runs command 13 on the current pane's selection with the attribute record of the kind.
void apply(palette *p, int32_t value) {
    // For the header kinds the values come from the context's attributes and not from the
    // parameter, so write_value has to run first. Without an active layer nothing is applied, and
    // the attribute just stays current.
    vgi_document *doc = p->doc;
    vg_context *ctx = doc->ctx;
    vgi_layout_view *lv = layout_of(doc->current_pane);
    if (!lv || !lv->active_layer)
        return;
    const uint8_t *a = ctx->default_attributes;
    vg_attribute_argument argument{};
    vgoh_record header{};
    vgot_record text{};
    vgos_record symbol{};
    // The shape record's bits: 0x4 edge fg, 0x8 edge bg, 0x10 edge pattern, 0x20 fill fg,
    // 0x40 fill bg, 0x80 fill pattern.
    static const uint32_t masks[11] = {0, 0x8 | 0x10, 0x20 | 0x80, 0, 0, 0x4 | 0x8 | 0x10, 0x20 | 0x40 | 0x80,
                                       0x4, 0x8, 0x20, 0x40};
    if (p->kind == 3) {
        text.mask = 0x1;
        text.colour = int16_t(value);
        argument = {&text, VG_CLASS_TEXT};
    } else if (p->kind == 4) {
        symbol.mask = 0x2;
        symbol.index = uint8_t(value);
        argument = {&symbol, VG_CLASS_SYMBOL};
    } else {
        // The fields are all filled, but the mask decides which count. Kind 1 gives 0x18, so the
        // selection changes its edge background and edge pattern and keeps the rest.
        header.mask = masks[p->kind];
        header.edge_colour = a[0];
        header.edge_background = a[1];
        header.edge_pattern = a[2];
        header.fill_colour = a[3];
        header.fill_background = a[4];
        header.fill_pattern = a[5];
        argument = {&header, VG_CLASS_HEADER};
    }
    const vg_status status = vgichd(ctx, lv->active_layer, 13, VGI_DO, &argument, doc->view);
    // This one status is passed over silently; other failures go to the error hook if one is set.
    if (status && status != 0x5FFF00CCu && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
}

void apply_transparent(palette *p) {
    // The flag stays set after the row is chosen, so a later restore writes the transparent
    // pattern again together with the colour.
    p->transparent = true;
    vgi_document *doc = p->doc;
    vg_context *ctx = doc->ctx;
    ctx->default_attributes[p->kind == 1 ? 2 : 5] = VG_PATTERN_TRANSPARENT;
    vgi_layout_view *lv = layout_of(doc->current_pane);
    if (lv && lv->active_layer) {
        vgoh_record header{};
        // Only the pattern bit is set, so the objects keep their colours. Both pattern fields get
        // the value and the mask picks the one that counts.
        header.mask = p->kind == 1 ? 0x10 : 0x80;
        header.edge_pattern = header.fill_pattern = VG_PATTERN_TRANSPARENT;
        vg_attribute_argument argument{&header, VG_CLASS_HEADER};
        const vg_status status = vgichd(ctx, lv->active_layer, 13, VGI_DO, &argument, doc->view);
        if (status && status != 0x5FFF00CCu && ctx->error_hook)
            ctx->error_hook(status, ctx->error_hook_data);
    }
    redraw_indicator(doc->ctx->util.toolkit, p);
}

// Hiding keeps the window and its record, and the window stays in its slot. Destruction comes
// later, through close_slot or the end of the document.
void hide(ut_context *tk, palette *p) {
    if (p->window)
        uiwnhi(tk, p->window);
}

// Turns a position in the palette into a cell or a text row and previews the cell. Presses, drags
// from the anchor and releases pass through here too, so highlight and attribute follow the same
// rule.
void move(ut_context *tk, palette *p, int16_t x, int16_t y) {
    const kind_info &k = kKinds[p->kind];
    int32_t cell = -1;
    if (x >= kInset && y >= kInset && x < kInset + k.columns * k.cell_width && y < grid_bottom(p)) {
        // In kind 1 the point 30, 20 gives row 16 / 10 = 1 and column 26 / 10 = 2, so cell 1 * 38
        // + 2 = 40.
        cell = (y - kInset) / k.cell_height * k.columns + (x - kInset) / k.cell_width;
        // The places after the last entry count as no cell, so no value beyond the table is
        // written.
        if (cell >= count_of(p->doc, p->kind))
            cell = -1;
    }
    // The pattern palettes have colour boxes instead of text rows below the grid, and those are
    // handled on the press.
    if (p->kind != 5 && p->kind != 6) {
        int32_t row = -1;
        if (y >= grid_bottom(p) && p->row_height > 0) {
            row = (y - grid_bottom(p)) / p->row_height;
            if (row >= p->text_count || x < 0 || x >= kInset * 2 + k.columns * k.cell_width)
                row = -1;
        }
        if (row != p->row) {
            p->row = row;
            refresh(tk, p);
        }
    }
    if (cell >= 0) {
        // The preview shows the colour with a visible pattern even when the start was transparent.
        // The flag is put back afterwards, so restore can still return to the transparent state.
        // Off the grid nothing is written here.
        const bool was = p->transparent;
        p->transparent = false;
        write_value(p, cell);
        p->transparent = was;
    }
    // Redrawing and the message wait for a change of cell, so small moves within one cell cost no
    // repaint.
    if (cell != p->cell) {
        p->cell = cell;
        refresh(tk, p);
        redraw_indicator(tk, p);
        const vg_context *ctx = p->doc->ctx;
        if (cell >= 0) {
            std::string name;
            if (p->kind == 5 || p->kind == 6) {
                vg_string s{};
                vgpnl(const_cast<graphics_context *>(&ctx->util), cell, &s);
                name = s.text ? s.text : "";
            } else if (p->kind != 4 && ctx->colours.names && cell < ctx->colours.count && ctx->colours.names[cell]) {
                name = ctx->colours.names[cell];
            }
            // Patterns give their name and colours theirs if the table has one; symbols have none,
            // so no message goes out for them.
            if (!name.empty())
                vgiddm(p->doc->ctx, p->doc->view, name.c_str());
        }
    }
}

void release(ut_context *tk, palette *p, int16_t x, int16_t y) {
    // Brings cell and row up to the release point first, because the decisions below depend on
    // them.
    move(tk, p, x, y);
    p->pressed = false;
    if (!p->pinned)
        hide(tk, p);
    // The document and kind are copied here, as closing or opening palettes below can clear the
    // record's own pointer.
    vgi_document *doc = p->doc;
    const int32_t kind = p->kind;
    if (p->row >= 0) {
        const int32_t row = p->row;
        if (!p->pinned && row == p->text_count - 1) {
            // The preview is undone before the pinned palette opens, because vgiicpru takes the
            // current attribute as the new starting value.
            restore(tk, p);
            vgiicpru(doc, p->press_x, p->press_y, p->anchor, kind, 1);
        } else if (row > 0) {
            close_slot(tk, doc, kKinds[kind].slot);
            p->cell = p->start;
            write_value(p, p->start);
            redraw_indicator(tk, p);
            restore(tk, p);
            vgiicpru(doc, p->press_x, p->press_y, p->anchor, kind == 1 ? 5 : 6, 1);
        } else if (row == 0 && (kind == 1 || kind == 2)) {
            // The first row of the two colour kinds is the transparent choice. A single row that
            // pins has been handled above, so it does not come here.
            apply_transparent(p);
        }
        return;
    }
    if (p->cell < 0) {
        if (kind <= 3 || kind >= 7) {
            if (p->start >= 0)
                write_value(p, p->start);
        }
        redraw_indicator(tk, p);
        return;
    }
    // Choosing a colour ends transparency. The flag must be cleared before write_value, which
    // picks the pattern by it, and write_value must precede apply, which reads the context.
    p->transparent = false;
    write_value(p, p->cell);
    // The choice becomes the new start, so a later restore in a pinned palette returns to it and
    // not to the value at opening.
    p->start = p->cell;
    refresh(tk, p);
    apply(p, p->cell);
    redraw_indicator(tk, p);
    // The kinds 7 and 8 change edge colours, 9 and 10 fill colours. The window in the matching
    // slot is repainted, since pattern cells are drawn in those colours.
    if (kind >= 7)
        if (ui_window *pattern = doc->popups[kind <= 8 ? VGI_POPUP_EDGE : VGI_POPUP_FILL])
            uivwad(tk, uiwngc(tk, pattern), nullptr);
}

int palette_event(ut_context *tk, ui_event *event, void *record) {
    auto *p = static_cast<palette *>(record);
    // A detached palette reacts only to its destroy event, which must still get through to free
    // the record.
    if (!p || (!p->doc && uint32_t(event->word[0]) != UIEV_DESTROY))
        return 0;
    const int16_t x = int16_t(event->word[2]), y = int16_t(event->word[3]);
    switch (uint32_t(event->word[0])) {
    case UIEV_EXPOSE:
        paint(tk, p);
        return 0;
    case UIEV_MOTION:
        move(tk, p, x, y);
        return 0;
    case UIEV_BUTTON_DOWN:
        if ((p->kind == 5 || p->kind == 6) && y >= grid_bottom(p)) {
            // The pattern under preview is put back before the colour palette opens over this one.
            restore(tk, p);
            // For kind 5 the boxes meet at 4 + 224 = 228: a press at x 227 opens kind 7, at 228
            // kind 8. Kind 6 opens 9 or 10 in the same way.
            const int16_t half = int16_t(kInset + kKinds[p->kind].columns * kKinds[p->kind].cell_width / 2);
            const int32_t kind = p->kind == 5 ? (x < half ? 7 : 8) : (x < half ? 9 : 10);
            vgiicpru(p->doc, x, y, p->view, kind, 0);
            return 0;
        }
        p->pressed = true;
        move(tk, p, x, y);
        return 0;
    case UIEV_BUTTON_UP:
        release(tk, p, x, y);
        return 0;
    case UIEV_KEY: {
        const uint32_t symbol = uikycts(tk, uint32_t(event->word[3]));
        if (symbol == 1) {
            // A pinned palette ignores this key, while the next one hides both sorts.
            if (!p->pinned) {
                restore(tk, p);
                hide(tk, p);
            }
        } else if (symbol == 4) {
            p->row = -1;
            restore(tk, p);
            hide(tk, p);
        } else if ((symbol == 10 || symbol == 11) && p->text_count > 0) {
            const int32_t step = symbol == 10 ? -1 : 1;
            // The highlight wraps around: with three rows, a step back from row 0 gives (0 - 1 +
            // 3) % 3 = 2. With no row highlighted, a step forward begins at the first and a step
            // back at the last.
            p->row = p->row < 0 ? (step > 0 ? 0 : p->text_count - 1) : (p->row + step + p->text_count) % p->text_count;
            refresh(tk, p);
        }
        return 0;
    }
    case VGI_EVENT_ATTRIBUTES_CHANGED:
        // The attributes changed elsewhere, so the start moves along; otherwise a later restore
        // would bring back an outdated value.
        p->start = p->cell = *attribute_of(p->doc->ctx, p->kind);
        refresh(tk, p);
        return 0;
    case UIEV_DESTROY: {
        // After detach there is no document and its slots have been emptied. Otherwise the window
        // is ending by itself, and its slot must not keep the pointer.
        if (vgi_document *doc = p->doc)
            for (ui_window *&slot : doc->popups)
                if (slot == p->window)
                    slot = nullptr;
        // The same care as in detach, for a window that ends without close_slot: the anchor must
        // not keep a callback whose record is about to be deleted.
        if (p->anchor && p->anchor_hook && !uivwid(p->anchor)) {
            ui_view_attrs a = view_request(0x1);
            uivrg(tk, p->anchor, &a);
            if (a.user_data == p) {
                a.callback = p->anchor_hook;
                a.user_data = p->anchor_data;
                uivrs(tk, p->anchor, &a);
            }
        }
        // The record ends with its view, so nothing may use p after this event.
        delete p;
        return 0;
    }
    default:
        return 0;
    }
}

// The anchor's hook while a transient palette follows a press-drag from it: moves go to the
// palette; the release puts the anchor's own hook back and, unless it was a click, ends the
// drag on the palette.
int anchor_event(ut_context *tk, ui_event *event, void *record) {
    auto *p = static_cast<palette *>(record);
    const uint32_t code = uint32_t(event->word[0]);
    // Events other than moves and releases still go to the anchor's own callback with its own
    // data, so the button keeps working under the hook.
    if (code != UIEV_MOTION && code != UIEV_BUTTON_UP)
        return p->anchor_hook ? p->anchor_hook(tk, event, p->anchor_data) : 0;
    ui_point at{int16_t(event->word[2]), int16_t(event->word[3])}, screen{}, local{};
    // The position arrives in the anchor's coordinates and goes by way of the screen into the
    // palette's, since the two lie in different windows.
    uivwtd(tk, p->anchor, &at, &screen);
    uivwfd(tk, p->view, &screen, &local);
    if (code == UIEV_MOTION) {
        move(tk, p, local.x, local.y);
        return 0;
    }
    // The anchor gets its callback back before release runs, because release can open a further
    // palette on the same anchor.
    ui_view_attrs a = view_request(0x1);
    a.callback = p->anchor_hook;
    a.user_data = p->anchor_data;
    uivrs(tk, p->anchor, &a);
    // Null marks the anchor as free, so detach and the destroy event leave it alone from now on.
    p->anchor_hook = nullptr;
    // After a press at 10, 10 a release at 14, 6 is a click: the palette stays open and waits for
    // a press of its own. A release at 15, 10 ends the drag on the cell below the pointer.
    if (std::abs(at.x - p->press_x) < kClickSlack && std::abs(at.y - p->press_y) < kClickSlack)
        return 0;
    release(tk, p, local.x, local.y);
    return 0;
}

} // namespace

namespace vgi {

// A pop-up already on its way out (every window is, when the program closes them all) hears of
// its end after the document has gone: it lets go of the document here all the same.
void popups_release(ut_context *tk, vgi_document *doc) {
    for (ui_window *&slot : doc->popups) {
        ui_window *w = slot;
        // The slot is emptied while the window is kept in w, so the document holds no pointer
        // during the destruction.
        slot = nullptr;
        if (!w)
            continue;
        // The anchors are left as they are here; only the record's own pointers are cleared.
        detach(tk, w, false);
        // A window that is already being destroyed must not be destroyed a second time.
        if (!uiwnid(tk, w))
            uiwnd(tk, w);
    }
}

} // namespace vgi

// Returns 0 when the palette is up, 17 for unusable arguments, the resource's status when a text
// is missing, and 1 when the window or view cannot be made. The failure paths delete the record
// themselves; after success the view's destroy event does it.
extern "C" int vgiicpru(vgi_document *doc, int16_t x, int16_t y, ui_view *anchor, int32_t kind, int pinned) {
    if (!doc || !doc->ctx || kind < 1 || kind > 10 || !anchor)
        return 17;
    vg_context *ctx = doc->ctx;
    ut_context *tk = ctx->util.toolkit;
    const kind_info &k = kKinds[kind];
    // The texts first: a missing resource opens nothing.
    auto *p = new palette{};
    p->kind = kind;
    p->pinned = pinned != 0;
    p->doc = doc;
    p->press_x = x;
    p->press_y = y;
    p->anchor = anchor;
    // A pinned kind 1 palette has 2 rows, a transient one counts 3 up to the end of the list.
    p->text_count = p->pinned ? k.pinned_rows : 0;
    if (!p->pinned)
        while (p->text_count < 3 && k.transient_rows[p->text_count])
            ++p->text_count;
    std::string title;
    auto text = [&](const char *name, std::string &out) {
        vg_string s{};
        const vg_status status = vgusgr(vgu_graphics_context(ctx), "vgi", name, vgvq, &s);
        if (status == 0 && s.text) {
            // A negative length marks a text that ends with a null character. The text is copied
            // here, because the resource's own copy is given back on the next line.
            out.assign(s.text, s.length < 0 ? std::strlen(s.text) : size_t(s.length));
            remcfr(tk, s.text);
        }
        return status;
    };
    // This runs before any open palette is closed, so a failure leaves the screen as it was.
    for (int32_t r = 0; r < p->text_count; ++r)
        if (const vg_status s = text(k.transient_rows[r], p->texts[r])) {
            delete p;
            return int(s);
        }
    if (const vg_status s = text(k.title, title)) {
        delete p;
        return int(s);
    }
    p->start = p->cell = *attribute_of(ctx, kind);
    // An attribute that names no existing entry starts without a highlight, and restore will not
    // write it back.
    if (p->start >= count_of(doc, kind))
        p->start = p->cell = -1;
    // A slot holds one window, so a new palette of the kind replaces the pinned one, even when the
    // new one is transient.
    if (k.slot >= 0)
        close_slot(tk, doc, k.slot);
    if (!p->pinned)
        close_slot(tk, doc, VGI_POPUP_TRANSIENT);
    // A text row is a quarter higher than the font's letters.
    ui_font_metrics metrics{};
    metrics.mask = 0x4;
    if (doc->font)
        uifngm(tk, doc->font, &metrics);
    // Letters of height 12 give rows of 15; without a font or a height the row is 16.
    p->row_height = int16_t(metrics.height > 0 ? metrics.height * 5 / 4 : 16);
    const int16_t width = int16_t(k.columns * k.cell_width + 8);
    const int16_t rows_height = int16_t(p->text_count * p->row_height + ((kind == 5 || kind == 6) ? p->row_height : 0));
    // Kind 1 as a transient palette with rows of 15 is 6 * 10 + 3 * 15 + 8 = 113 high and 38 * 10
    // + 8 = 388 wide.
    const int16_t full = int16_t(k.rows * k.cell_height + rows_height + 8);
    // Below the anchor for the colour boxes' palettes, else at its right edge at the press row.
    ui_view_attrs geometry = view_request(0x10);
    uivrg(tk, anchor, &geometry);
    ui_point at{};
    if (kind == 7 || kind == 9)
        at = {0, geometry.height};
    else if (kind == 8 || kind == 10)
        at = {int16_t(geometry.width / 2), geometry.height};
    else {
        // The press is brought down to a quarter of the anchor's height: at height 40 a press at y
        // 27 opens the palette at 20. The minimum of 1 avoids a division by zero for a very low
        // anchor.
        const int16_t quarter = int16_t(geometry.height / 4 > 0 ? geometry.height / 4 : 1);
        at = {geometry.width, int16_t(y / quarter * quarter)};
    }
    ui_point screen{};
    uivwtd(tk, anchor, &at, &screen);
    p->window = uiwnzCreatePopup(tk, p->pinned ? 5 : 6, title.c_str(), width, full);
    if (!p->window) {
        delete p;
        return 1;
    }
    ui_window_attrs wa{};
    wa.mask = UIWA_POSITION | UIWA_FOREGROUND | UIWA_BACKGROUND;
    wa.x = screen.x;
    wa.y = screen.y;
    wa.foreground = uint32_t(uiwnfc(tk, p->window, 0, 0, 0));
    wa.background = uint32_t(uiwnfc(tk, p->window, 0xC000, 0xC000, 0xC000));
    uiwns(tk, p->window, &wa);
    ui_view_attrs va = view_request(0x1 | 0x14 | 0x40000000);
    va.callback = palette_event;
    // From here the record belongs to the view, and palette_event finds it in its user data.
    va.user_data = p;
    va.width = width;
    va.height = full;
    va.event_mask = 0xF;
    ui_drawn_attrs d{};
    p->view = uidnc(tk, uiwngc(tk, p->window), &va, &d);
    if (!p->view) {
        // The window pointer is saved first, as the record that holds it is deleted before the
        // window.
        ui_window *w = p->window;
        delete p;
        uiwnd(tk, w);
        return 1;
    }
    uivwmt(tk, p->view);
    if (k.slot >= 0 || !p->pinned)
        doc->popups[p->pinned ? k.slot : VGI_POPUP_TRANSIENT] = p->window;
    if (!p->pinned) {
        // The hook goes in last, when window and view exist, so the failure paths above leave the
        // anchor untouched. The old callback is saved for anchor_event to pass events on to and
        // for putting back later.
        ui_view_attrs hook = view_request(0x1);
        uivrg(tk, anchor, &hook);
        p->anchor_hook = hook.callback;
        p->anchor_data = hook.user_data;
        hook.callback = anchor_event;
        hook.user_data = p;
        uivrs(tk, anchor, &hook);
    }
    // The anchor's window is raised first and the palette after it, so the palette ends up on top.
    if (ui_window *own = uivwgw(tk, anchor))
        uiwnra(tk, own);
    uiwnsh(tk, p->window);
    uiwnra(tk, p->window);
    uiwssy(tk);
    return 0;
}
