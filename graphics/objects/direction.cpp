// Text direction and justification: the logical justifications (start and end of the reading
// order) resolved into left and right by a direction or the context's default reading order,
// and an editor window's switch to another layout direction.
#include "hfk_objects.h"

void vgbdcse(vg_context *ctx, uint8_t *justification, uint8_t direction) {
    if (*justification != 0x30 && *justification != 0x40)
        return;
    if (direction == 0)
        direction = (!ctx->direction || ctx->direction->reading_order == 1) ? 4 : 8;
    const bool ltr = direction == 4;
    if (*justification == 0x30)
        *justification = ltr ? 0x00 : 0x20;
    else
        *justification = ltr ? 0x20 : 0x00;
}

void vgbdshj(vg_context *ctx, uint8_t *justification, uint8_t style) {
    *justification = style & 0x70;
    const bool on = ctx->direction && (ctx->direction->flags & 1);
    vgbdcse(ctx, justification, on ? uint8_t(style & 0x0C) : uint8_t(4));
}

// The editor's window and views are the editor's: the switch of the record is made here, the
// views follow through the editor's call.
vg_status vgbddc(vg_context *ctx, void *window, int32_t direction) {
    vg_reading_direction *d = ctx->direction;
    if (!d || !(d->flags & 1) || d->layout == direction)
        return 0;
    d->layout = direction;
    d->reading_order = direction;
    return ctx->editor.switch_views ? ctx->editor.switch_views(ctx, window, direction) : 0;
}
