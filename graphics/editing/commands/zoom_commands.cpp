// The zoom rows 27 to 30: zoom in, zoom out, normal size and fit, run through the layout view's
// own steps and kept as the pending command so a zoom is undone like a drawing edit. One zoom
// step is a factor of two, so undo of an in or out step takes the stored centre to the
// neighbouring exponent's coordinates by a doubling or a halving.
#include "commands_internal.h"
#include "kolvane.h"
#include "vgi_document.h"

using namespace hasquel_commands;

namespace {

enum { ZOOM_IN = 27, ZOOM_OUT = 28, ZOOM_NORMAL = 29, ZOOM_FIT = 30 };

ut_context *toolkit(vg_context *ctx) { return ctx->util.toolkit; }
ui_view *view_of(const vg_command_record *r) { return static_cast<ui_view *>(r->view); }

vg_status zoom_do(vg_context *ctx, uint8_t row, void *argument) {
    auto *a = static_cast<const vg_zoom_argument *>(argument);
    if (!a)
        return VG_ARGUMENT_MISSING;
    vg_status status = 0;
    vg_command_record *r = new_record(ctx, row, &status);
    if (!r)
        return status;
    r->extra[0] = a->focus_x;
    r->extra[1] = a->focus_y;
    r->angle = a->zoom;
    r->view = a->view;
    r->points[0] = {a->centre_x, a->centre_y};
    switch (row) {
    case ZOOM_IN: return vgilzi(toolkit(ctx), a->view, a->focus_x, a->focus_y);
    case ZOOM_OUT: return vgilzo(toolkit(ctx), a->view, a->focus_x, a->focus_y);
    case ZOOM_NORMAL: return vgilzn(toolkit(ctx), a->view, a->centre_x, a->centre_y);
    default: return vgilzr(toolkit(ctx), a->view, a->centre_x, a->centre_y);
    }
}

// The view back at the exponent before the command, its focus the stored centre taken to the
// coordinates of the exponent it has now.
vg_status restore_exponent(vg_context *ctx, const vg_command_record *r) {
    vgi_layout_view *lv = static_cast<vgi_layout_view *>(uivrgi(view_of(r)));
    if (!lv)
        return 0;
    lv->focus_valid = 1;
    const int d = r->angle - lv->zoom;
    const vg_point &c = r->points[0];
    if (d < 0) {
        lv->focus_x = int32_t(uint32_t(c.x) << -d);
        lv->focus_y = int32_t(uint32_t(c.y) << -d);
    } else {
        lv->focus_x = c.x >> d;
        lv->focus_y = c.y >> d;
    }
    vgi_layout_attrs a{};
    a.mask = VGI_LA_ZOOM;
    a.zoom = r->angle;
    return vgils(toolkit(ctx), view_of(r), &a);
}

vg_status zoom_undo(vg_context *ctx) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    r->state = VG_COMMAND_UNDONE;
    const vg_point &c = r->points[0];
    switch (r->row) {
    case ZOOM_IN:
        return vgilzo(toolkit(ctx), view_of(r), int32_t(uint32_t(c.x) << 1), int32_t(uint32_t(c.y) << 1));
    case ZOOM_OUT: return vgilzi(toolkit(ctx), view_of(r), c.x >> 1, c.y >> 1);
    default: return restore_exponent(ctx, r);
    }
}

vg_status zoom_redo(vg_context *ctx) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    r->state = VG_COMMAND_REDONE;
    const vg_point &c = r->points[0];
    switch (r->row) {
    case ZOOM_IN: return vgilzi(toolkit(ctx), view_of(r), r->extra[0], r->extra[1]);
    case ZOOM_OUT: return vgilzo(toolkit(ctx), view_of(r), r->extra[0], r->extra[1]);
    case ZOOM_NORMAL: return vgilzn(toolkit(ctx), view_of(r), c.x, c.y);
    default: return vgilzr(toolkit(ctx), view_of(r), c.x, c.y);
    }
}

} // namespace

extern "C" {

vg_status vgdido(vg_context *ctx, vg_object *, vg_update_record *, void *argument) {
    return zoom_do(ctx, ZOOM_IN, argument);
}
vg_status vgdiud(vg_context *ctx, vg_object *, vg_update_record *) { return zoom_undo(ctx); }
vg_status vgdird(vg_context *ctx, vg_object *, vg_update_record *) { return zoom_redo(ctx); }
vg_status vgdicm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgdodo(vg_context *ctx, vg_object *, vg_update_record *, void *argument) {
    return zoom_do(ctx, ZOOM_OUT, argument);
}
vg_status vgdoud(vg_context *ctx, vg_object *, vg_update_record *) { return zoom_undo(ctx); }
vg_status vgdord(vg_context *ctx, vg_object *, vg_update_record *) { return zoom_redo(ctx); }
vg_status vgdocm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgdndo(vg_context *ctx, vg_object *, vg_update_record *, void *argument) {
    return zoom_do(ctx, ZOOM_NORMAL, argument);
}
vg_status vgdnud(vg_context *ctx, vg_object *, vg_update_record *) { return zoom_undo(ctx); }
vg_status vgdnrd(vg_context *ctx, vg_object *, vg_update_record *) { return zoom_redo(ctx); }
vg_status vgdncm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgdtdo(vg_context *ctx, vg_object *, vg_update_record *, void *argument) {
    return zoom_do(ctx, ZOOM_FIT, argument);
}
vg_status vgdtud(vg_context *ctx, vg_object *, vg_update_record *) { return zoom_undo(ctx); }
vg_status vgdtrd(vg_context *ctx, vg_object *, vg_update_record *) { return zoom_redo(ctx); }
vg_status vgdtcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

} // extern "C"
