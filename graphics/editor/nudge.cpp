// The arrow keys move the selection of the current pane's active layer by one pixel, or one
// snap step when the pane snaps to its grid, through the undoable move command; the selection
// stays on the page.
#include "layout_internal.h"

using namespace vgi;

extern "C" {

// The step is units per inch over dots per inch, multiplied by the snap fraction when snapping is
// on and halved or doubled for each zoom level. With 1200 units and 96 dots per inch, no snap and
// zoom 0 it is 12.5, cut to 12; at zoom 1 it is 6 and at zoom -1 it is 25. The products are
// 64-bit, and a zero divisor gives a step of 0.
int32_t vgi_nudge_step(const vg_context *ctx, const vgi_layout_view *lv, int horizontal) {
    const int64_t z_in = lv->zoom > 0 ? (int64_t(1) << lv->zoom) : 1;
    const int64_t z_out = lv->zoom < 0 ? (int64_t(1) << -lv->zoom) : 1;
    const int64_t upi = horizontal ? ctx->util.units_per_inch_x : ctx->util.units_per_inch_y;
    const int64_t dpi = horizontal ? ctx->dpi_x : ctx->dpi_y;
    int64_t n = 1, d = 1;
    if (lv->snap) {
        n = horizontal ? lv->snap_x_numerator : lv->snap_y_numerator;
        d = horizontal ? lv->snap_x_denominator : lv->snap_y_denominator;
    }
    const int64_t divisor = dpi * d * z_in;
    return divisor ? int32_t(upi * n * z_out / divisor) : 0;
}

void vgikeh(ut_context *tk, ui_event *key, vg_context *ctx) {
    if (!ctx)
        return;
    const uint32_t code = uikycts(ctx->util.toolkit ? ctx->util.toolkit : tk, uint32_t(key->word[3]));
    int dx = 0, dy = 0;
    const bool mirrored = right_to_left(ctx);
    switch (code) {
    case 8: dx = mirrored ? 1 : -1; break;
    case 9: dx = mirrored ? -1 : 1; break;
    case 10: dy = -1; break;
    case 11: dy = 1; break;
    default: return;
    }
    vgi_document *doc = document_of(reinterpret_cast<ui_view *>(key->word[1]));
    vgi_layout_view *lv = doc ? layout_of(doc->current_pane) : nullptr;
    vg_status status = 0;
    if (lv && lv->active_layer) {
        vg_point delta{dx * vgi_nudge_step(ctx, lv, 1), dy * vgi_nudge_step(ctx, lv, 0)};
        vg_rect box{};
        vgutci(&ctx->util, lv->active_layer, &box, 0);
        int32_t pw = 0, ph = 0;
        vgunsc(lv->page_width, ctx->util.units_per_inch_x, ctx->dpi_x, int16_t(-lv->zoom), &pw);
        vgunsc(lv->page_height, ctx->util.units_per_inch_y, ctx->dpi_y, int16_t(-lv->zoom), &ph);
        // The right and bottom limits come first so that the left and top ones win. On a page 1000
        // wide, a box at 10 of width 1100 gets -110 here, then -10 below, and so ends at 0.
        if (box.x + box.width + delta.x > pw)
            delta.x = pw - box.x - box.width;
        if (box.y + box.height + delta.y > ph)
            delta.y = ph - box.y - box.height;
        if (box.x + delta.x < 0)
            delta.x = -box.x;
        if (box.y + delta.y < 0)
            delta.y = -box.y;
        if (const vg_status s = vgichd(ctx, lv->active_layer, 9, VGI_DO, &delta, doc->view))
            vgehfk(&status, s);
        // The key is marked even when the move command fails, but not when the pane has no active
        // layer.
        key->word[7] = 1;
    }
    if (status && ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
}

} // extern "C"
