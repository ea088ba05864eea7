// The document's status line: a message, or the magnification followed by the measurements
// the tools post while they work (each an icon and a number).
#include <cstdio>

#include "layout_internal.h"

using namespace vgi;

namespace {

// Keeps and paints one status content per document. vgiitm creates the view with vgiite as its
// callback and the document as its record. A readout event hands vgiite a content block, which it
// either stores in the document or frees; an expose event has vgiitd paint whatever is stored. The
// block and its two arrays must come from the document context's allocator, because they are
// released through it.
void free_content(vg_context *ctx, vgi_status_content *content) {
    if (!content)
        return;
    // The members go first, as their pointers are lost with the block.
    vg_free(ctx, content->text);
    vg_free(ctx, content->items);
    vg_free(ctx, content);
}

// A value as the status line shows it: two decimals, trailing zeros and blanks dropped.
void format_value(double value, char *out, size_t size) {
    std::snprintf(out, size, "%.2f", value);
    size_t n = std::strlen(out);
    // Stripping stops at the decimal point, so whole tens survive: 100.00 becomes "100." and then
    // "100", while 2.50 becomes "2.5".
    while (n > 0 && out[n - 1] == '0')
        out[--n] = 0;
    if (n > 0 && out[n - 1] == '.')
        out[--n] = 0;
    // Small negatives round to minus zero: -0.001 prints as "-0.00", is cut to "-0" and shown as
    // "0".
    if (std::strcmp(out, "-0") == 0)
        std::strcpy(out, "0");
}

} // namespace

extern "C" {

// The zoom is a power of two: 3 gives "8x", 0 gives "1x", -2 gives "1/4x". It must stay within -30
// to 30 for the shift to fit an int.
void vgi_zoom_text(int16_t zoom, char out[16]) {
    if (zoom >= 0)
        std::snprintf(out, 16, "%dx", 1 << zoom);
    else
        std::snprintf(out, 16, "1/%dx", 1 << -zoom);
}

vg_status vgiitm(ut_context *tk, vgi_document *document, ui_view *parent) {
    ui_window *window = uivwgw(tk, parent);
    ui_view_attrs a = view_request(0x180031 | 0xC000 | 0x40000000);
    a.callback = vgiite;
    // The view holds the bare document pointer, so the document must outlive the view's events.
    a.user_data = document;
    a.x = document->status_rect[0];
    a.y = document->status_rect[1];
    a.width = document->status_rect[2];
    a.height = document->status_rect[3];
    a.foreground = uiwnfc(tk, window, 0, 0, 0);
    a.background = uiwnfc(tk, window, 0xC000, 0xC000, 0xC000);
    a.flag_a = 1;
    a.border_width = 0;
    a.border_style = 2;
    a.event_mask = 0xF;
    ui_drawn_attrs d{};
    document->status_view = uidnc(tk, parent, &a, &d);
    return 0;
}

int vgiite(ut_context *tk, ui_event *event, void *record) {
    auto *doc = static_cast<vgi_document *>(record);
    if (!doc)
        return 0;
    switch (uint32_t(event->word[0])) {
    case UIEV_EXPOSE:
        vgiitd(tk, doc, event);
        break;
    case VGI_EVENT_READOUT: {
        // Ownership comes with the event: the sender must not free the block or post it again.
        auto *content = reinterpret_cast<vgi_status_content *>(event->word[2]);
        if (!content)
            break;
        // In text-only mode a block with measurements is dropped, so the current message stays. A
        // block without items replaces the content in either mode.
        if (content->count == 0 || !doc->text_only) {
            free_content(doc->ctx, doc->status_content);
            doc->status_content = content;
        } else {
            free_content(doc->ctx, content);
        }
        ui_rect area{1, 1, int16_t(doc->status_rect[2]), doc->status_height};
        uivwad(tk, doc->status_view, &area);
        break;
    }
    case VGI_EVENT_AREA_RESIZED: {
        ui_event e{};
        e.word[0] = VGI_EVENT_SET_GEOMETRY;
        // The geometry is read from the document, so status_rect must hold the new values before
        // this event is sent.
        e.word[2] = uint16_t(doc->status_rect[0]);
        e.word[3] = uint16_t(doc->status_rect[1]);
        e.word[4] = uint16_t(doc->status_rect[2]);
        e.word[5] = uint16_t(doc->status_rect[3]);
        vgidio(tk, doc, &e, doc->status_view);
        break;
    }
    default:
        break;
    }
    return 0;
}

// Repaints the whole line whatever area the event names, so leftovers of a longer text are
// cleared.
void vgiitd(ut_context *tk, vgi_document *doc, ui_event *) {
    ui_view *view = doc->status_view;
    if (!view)
        return;
    ui_view_attrs size = view_request(0x10 | 0x8000);
    uivrg(tk, view, &size);
    ui_string solid{const_cast<char *>("solid"), -1, 0};
    ui_gc_attrs saved{};
    saved.mask = 0x16;
    uigrg(tk, &saved);
    ui_gc_attrs fill{};
    fill.mask = 0x14;
    fill.foreground = size.background;
    fill.pattern = solid;
    uigrs(tk, &fill);
    ui_rect all{0, 0, size.width, size.height};
    uiofrt(tk, &all);
    // Restores the drawing attributes changed for the fill; otherwise the text would take the
    // background colour.
    uigrs(tk, &saved);
    if (doc->font)
        uigrsn(tk, doc->font);
    // Positions scale with the line's height: 24 gives a gap of 12 and a baseline at 16.
    const int32_t h = doc->status_height, gap = h / 2, baseline = 2 * h / 3;
    int32_t x = gap;
    const vgi_status_content *c = doc->status_content;
    if (!c || c->count == 0 || doc->text_only) {
        if (c && c->text) {
            uiotxs(tk, c->text, -1, int16_t(x), int16_t(baseline));
            x += uitxma(tk, c->text, -1, doc->font, 0, 0);
        }
    } else {
        x += 24 + gap; // the magnifier's icon
        vgi_layout_view *lv = layout_of(doc->current_pane);
        // Without a layout view the magnification is left out and the measurements move up.
        if (lv) {
            char zoom[16];
            vgi_zoom_text(lv->zoom, zoom);
            uiotxs(tk, zoom, -1, int16_t(x), int16_t(baseline));
            x += uitxma(tk, zoom, -1, doc->font, 0, 0) + gap;
        }
        for (int32_t i = 0; i < c->count; ++i) {
            const vgi_status_item &item = c->items[i];
            x += 24 + gap / 2;
            // A zero denominator shows as 0 instead of dividing.
            long double v = item.denominator ? (long double)item.numerator / item.denominator : 0;
            // With a second fraction the value is the product of both: 3/2 and 1/2 give 0.75.
            // Converting to long double first keeps the products out of integer arithmetic.
            if (item.second && item.denominator2)
                v = (long double)item.numerator * item.numerator2 /
                    ((long double)item.denominator * item.denominator2);
            char text[32];
            format_value(double(v), text, sizeof text);
            uiotxs(tk, text, -1, int16_t(x), int16_t(baseline));
            x += uitxma(tk, text, -1, doc->font, 0, 0) + gap;
        }
    }
    // In the measurement layout the stored width includes the gap after the last entry.
    doc->status_text_width = int16_t(x);
    uigrf(tk, &saved);
}

} // extern "C"
