// What the document window's files share: finding a pane's document and context, zoom shifts,
// the content area of a pane and the toolkit calls they all make the same way.
#pragma once

#include <cstring>
#include <initializer_list>

#include "kolvane.h"
#include "vgi_editor.h"

namespace vgi {

inline vgi_layout_view *layout_of(ui_view *view) {
    return view ? static_cast<vgi_layout_view *>(uivrgi(view)) : nullptr;
}
inline vgi_document *document_of(ui_view *document_view) {
    return document_view ? static_cast<vgi_document *>(uivrgi(document_view)) : nullptr;
}
inline vgi_document *document_of(const vgi_layout_view *lv) { return lv ? document_of(lv->document_view) : nullptr; }

// A value at zoom 0 shown at a zoom exponent: doubled per step in, halved per step out.
inline int32_t zoomed(int32_t value, int zoom) {
    return zoom >= 0 ? int32_t(int64_t(value) << zoom) : int32_t(value >> -zoom);
}

// Right-to-left mode: the reading-direction record is there, of the mirrored kind and enabled
// (the window system said so); a host always fills in the kind.
inline bool right_to_left(const vg_context *ctx) {
    return ctx && ctx->direction && ctx->direction->layout == 2 && (ctx->direction->flags & 1);
}

// In right-to-left mode the page runs from the right: the mirror width of the pane's content
// view, its zoomed page less twice its content base, for the objects' and the primitives' mirror.
inline void follow_mirror(const vgi_layout_view *lv) {
    vg_context *ctx = lv ? lv->ctx : nullptr;
    if (!right_to_left(ctx))
        return;
    const int32_t width = lv->page_width - 2 * lv->base_x;
    ctx->direction->view_width = width;
    if (ctx->util.mirror)
        const_cast<vgu_mirror *>(ctx->util.mirror)->width = width;
}

// The horizontal scroll origin of the content view and the horizontal ruler: the negated content
// scroll origin; in right-to-left mode a page narrower than the pane stands at its right side.
inline int16_t horizontal_origin(const vgi_layout_view *lv) {
    if (right_to_left(lv->ctx) && lv->content_width < lv->visible_width)
        return int16_t(lv->visible_width - lv->content_width);
    return int16_t(-lv->origin_x);
}

// The part of the pane the content fills: one ruler width more per axis while the rulers are hidden.
inline int32_t area_width(const vgi_layout_view *lv) {
    return lv->visible_width + (lv->rulers_shown ? 0 : lv->ruler_width);
}
inline int32_t area_height(const vgi_layout_view *lv) {
    return lv->visible_height + (lv->rulers_shown ? 0 : lv->ruler_width);
}

// The pen of the next drawing call: colour, pattern name and, when given, background.
inline void set_pen(ut_context *tk, int32_t colour, const char *pattern = "solid", int32_t background = -1) {
    ui_gc_attrs a{};
    a.mask = 0x4 | 0x10 | (background >= 0 ? 0x8 : 0);
    a.foreground = colour;
    a.background = background;
    a.pattern = ui_string{const_cast<char *>(pattern), int32_t(std::strlen(pattern)), 0};
    uigrs(tk, &a);
}

// A drawing's colour number as the display colour of the context's table.
inline int32_t colour_index(const vg_context *ctx, int32_t colour) {
    const graphics_context &u = ctx->util;
    return u.colour_values && u.colour_count ? u.colour_values[uint32_t(colour) % u.colour_count] : 0;
}

inline void send(ut_context *tk, ui_view *view, ui_event &event) {
    if (view)
        uiedvw(tk, view, &event);
}

inline ui_view_attrs view_request(uint32_t mask) {
    ui_view_attrs a;
    std::memset(&a, 0, sizeof a);
    a.mask = mask;
    return a;
}

inline vg_status place(ut_context *tk, ui_view *view, int x, int y, int width, int height) {
    if (!view)
        return 0;
    ui_view_attrs a = view_request(0x14);
    a.x = int16_t(x);
    a.y = int16_t(y);
    a.width = int16_t(width);
    a.height = int16_t(height);
    return uivrs(tk, view, &a) ? VGI_TOOLKIT_REFUSED : 0;
}

inline vg_status set_extent(ut_context *tk, ui_view *view, int width, int height) {
    if (!view)
        return 0;
    ui_drawn_attrs d{};
    d.mask = 0x10;
    d.canvaswd = int16_t(width);
    d.canvasht = int16_t(height);
    return uidns(tk, view, &d) ? VGI_TOOLKIT_REFUSED : 0;
}

// Re-bases an axis: the content base is the position rounded down to 4096, the origin the rest.
inline void rebase(int32_t position, int32_t &base, int16_t &origin) {
    base = position & ~int32_t(4095);
    origin = int16_t(position - base);
}

void recompute_page(vgi_layout_view *lv);
// The palette's timer stopped and its views' handlers cut off from the document, which goes
// before the views inside it.
void palette_release(ut_context *tk, vgi_document *doc);
// The open pop-up palettes destroyed, their records cut off from the document first.
void popups_release(ut_context *tk, vgi_document *doc);
void set_origins(ut_context *tk, vgi_layout_view *lv);

} // namespace vgi
