// Delete (row 8) and the machinery that cut shares with it: the do only marks the selected
// objects deleted, so undo can bring them back; the commit destroys them unless the command
// was undone.
#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

vg_object **recorded(vg_command_record *r) { return static_cast<vg_object **>(r->array); }

// Objects stay in their parents' lists, which is why undo needs no positions. The record holds the
// whole selection, so each step filters it again by the same bit.
void mark_deleted(vg_command_record *r, uint32_t bit) {
    for (uint32_t i = 0; i < r->count; ++i) {
        vg_object *o = recorded(r)[i];
        if ((permissions(o) & bit) && !deleted(o)) {
            o->flags |= VG_FLAG_HIDDEN;
            deselect(o);
        }
    }
}

} // namespace

extern "C" {

vg_status vgclsd(vg_context *ctx, vg_object *root, vg_update_record *u, void *, uint8_t row, uint32_t bit) {
    clear(u);
    selection sel(ctx, root);
    vg_status status = sel.status;
    if (vg_is_fatal(status))
        return status;
    if (vgccop(ctx, sel.items, sel.count, bit) == 0)
        return VG_NOTHING_QUALIFIES;
    vgehfk(&status, bounds(ctx, root));
    // The box must be taken before marking, because marking also deselects and the walk would then
    // miss the objects.
    vgehfk(&status, selection_box(ctx, root, u));
    vg_command_record *r = new_record(ctx, row, &status);
    if (!r)
        return status;
    r->count = sel.count;
    // From here the record owns the array; on the earlier returns the selection's destructor frees
    // it.
    r->array = sel.release();
    mark_deleted(r, bit);
    vgehfk(&status, bounds(ctx, root));
    return status;
}

// This reverses mark_deleted by clearing the hidden flag and selecting again. The box is therefore
// taken after the loop, when the restored objects can be found by the selection walk.
vg_status vgclsu(vg_context *ctx, vg_object *root, vg_update_record *u, uint32_t bit) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    for (uint32_t i = 0; i < r->count; ++i) {
        vg_object *o = recorded(r)[i];
        if (permissions(o) & bit) {
            o->flags &= uint8_t(~VG_FLAG_HIDDEN);
            select(o);
        }
    }
    vg_status status = bounds(ctx, root);
    vgehfk(&status, selection_box(ctx, root, u));
    r->state = VG_COMMAND_UNDONE;
    return status;
}

vg_status vgclsr(vg_context *ctx, vg_object *root, vg_update_record *u, uint32_t bit) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state != VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    vg_status status = bounds(ctx, root);
    // Undo left the objects selected, so their area is collected now, before mark_deleted
    // deselects them.
    vgehfk(&status, selection_box(ctx, root, u));
    mark_deleted(r, bit);
    vgehfk(&status, bounds(ctx, root));
    r->state = VG_COMMAND_REDONE;
    return status;
}

vg_status vgclsc(vg_context *ctx, vg_object *, uint32_t bit) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    // The changed flag depends on the record's state, so it is settled before the record is
    // released.
    mark_changed(ctx, r);
    vg_status status = 0;
    // After an undo the objects are back in the drawing and must survive; just the record goes.
    if (r->state != VG_COMMAND_UNDONE)
        for (uint32_t i = 0; i < r->count; ++i) {
            vg_object *o = recorded(r)[i];
            if (!(permissions(o) & bit))
                continue;
            if (o->parent) {
                // Detaching comes before destroying, so the parent does not keep a pointer to a
                // freed object. A fatal status here ends the loop with the remaining objects
                // undestroyed, but the record is still released below.
                vgehfk(&status, vgogcd(ctx, o->parent, &o, 1, 0));
                if (vg_is_fatal(status))
                    break;
            }
            vgehfk(&status, vg_destroy(ctx, o));
        }
    vgcfoh(ctx);
    return status;
}

// Row 8 must match this command's place in the table, and all four routines must pass the same
// bit, or undo and commit would act on other objects than the do marked.
vg_status vgcldo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    return vgclsd(ctx, root, u, argument, 8, VG_ALLOW_DELETE);
}
vg_status vgclud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return vgclsu(ctx, root, u, VG_ALLOW_DELETE);
}
vg_status vgclrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return vgclsr(ctx, root, u, VG_ALLOW_DELETE);
}
vg_status vgclcm(vg_context *ctx, vg_object *root) { return vgclsc(ctx, root, VG_ALLOW_DELETE); }

} // extern "C"
