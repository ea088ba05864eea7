// Commands that turn or resize the selected objects in place: rotate about a centre (row 24)
// and scale from a fixed point (row 25). A rotation that would carry the selection past the
// drawing's limits is shown as an alert and taken back; scaling has no limits.
#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

vg_status rotate_all(vg_context *ctx, const selection &sel, const vg_point &centre, int32_t angle) {
    vg_status status = 0;
    for (uint32_t i = 0; i < sel.count && !vg_is_fatal(status); ++i)
        if (permissions(sel.items[i]) & VG_ALLOW_ROTATE)
            vgehfk(&status, vg_rotate(ctx, sel.items[i], &centre, angle));
    return status;
}

vg_status rotate(vg_context *ctx, vg_object *root, vg_update_record *u, const vg_rotate_argument &arg, bool fresh) {
    clear(u);
    reset_extra(ctx);
    vg_status status = bounds(ctx, root);
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    if (vgccop(ctx, sel.items, sel.count, VG_ALLOW_ROTATE) == 0)
        return VG_NOTHING_QUALIFIES;
    vgehfk(&status, selection_box(ctx, root, u));
    const vg_point centre{arg.x, arg.y};
    vgehfk(&status, rotate_all(ctx, sel, centre, arg.angle));
    if (fresh) {
        vgehfk(&status, vg_boxes(ctx, root, 5));
        vg_rect area{};
        if (frame_union(sel.items, sel.count, VG_ALLOW_ROTATE, &area) &&
            past_limits(ctx, area, arg.limits, "vgiaextn")) {
            vgehfk(&status, rotate_all(ctx, sel, centre, -arg.angle));
            vgehfk(&status, bounds(ctx, root));
            clear(u);
            return status;
        }
        vg_command_record *r = new_record(ctx, 24, &status);
        if (!r) {
            rotate_all(ctx, sel, centre, -arg.angle);
            bounds(ctx, root);
            clear(u);
            return status;
        }
        r->extra[0] = arg.x;
        r->extra[1] = arg.y;
        r->angle = arg.angle;
    }
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    unite_extra(ctx, u);
    return status;
}

vg_status scale(vg_context *ctx, vg_object *root, vg_update_record *u, const vg_scale_argument &arg) {
    clear(u);
    reset_extra(ctx);
    vg_status status = bounds(ctx, root);
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    if (vgccop(ctx, sel.items, sel.count, VG_ALLOW_SCALE) == 0)
        return VG_NOTHING_QUALIFIES;
    if (!pending(ctx)) {
        vg_command_record *r = new_record(ctx, 25, &status);
        if (!r)
            return status;
        r->points[0] = arg.fixed;
        r->points[1] = arg.before;
        r->points[2] = arg.after;
    }
    vgehfk(&status, selection_box(ctx, root, u));
    for (uint32_t i = 0; i < sel.count && !vg_is_fatal(status); ++i)
        if (permissions(sel.items[i]) & VG_ALLOW_SCALE)
            vgehfk(&status, vg_scale(ctx, sel.items[i], &arg.fixed, &arg.before, &arg.after));
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    unite_extra(ctx, u);
    return status;
}

} // namespace

extern "C" {

vg_status vgdrdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    if (!argument)
        return VG_ARGUMENT_MISSING;
    return rotate(ctx, root, u, *static_cast<const vg_rotate_argument *>(argument), !pending(ctx));
}

vg_status vgdrud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    r->state = VG_COMMAND_UNDONE;
    const vg_rotate_argument back{r->extra[0], r->extra[1], int16_t(-r->angle), {}};
    return rotate(ctx, root, u, back, false);
}

vg_status vgdrrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    r->state = VG_COMMAND_REDONE;
    const vg_rotate_argument again{r->extra[0], r->extra[1], r->angle, {}};
    return rotate(ctx, root, u, again, false);
}

vg_status vgdrcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgdsdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    if (!argument)
        return VG_ARGUMENT_MISSING;
    return scale(ctx, root, u, *static_cast<const vg_scale_argument *>(argument));
}

vg_status vgdsud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    r->state = VG_COMMAND_UNDONE;
    return scale(ctx, root, u, vg_scale_argument{r->points[0], r->points[2], r->points[1]});
}

vg_status vgdsrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    r->state = VG_COMMAND_REDONE;
    return scale(ctx, root, u, vg_scale_argument{r->points[0], r->points[1], r->points[2]});
}

vg_status vgdscm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

} // extern "C"
