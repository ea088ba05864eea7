// Cut (row 14), copy (row 31) and paste (row 23). Cut copies the objects that allow it to the
// clipboard and removes them as delete does, so undo brings them back and only the commit
// destroys them; copy leaves no command; paste reads the clipboard into new objects beside the
// selection at the top of the root group, and its undo destroys them at once.
#include <vector>

#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

enum { CUT = 14, PASTE = 23 };

vg_object **recorded(vg_command_record *r) { return static_cast<vg_object **>(r->array); }

// The objects that allow cutting, in drawing order.
std::vector<vg_object *> cuttable(const selection &sel) {
    std::vector<vg_object *> kept;
    for (uint32_t i = 0; i < sel.count; ++i)
        if ((permissions(sel.items[i]) & VG_ALLOW_CUT) && !deleted(sel.items[i]))
            kept.push_back(sel.items[i]);
    return kept;
}

// Where the pasted group lands: an eighth of an inch right of and below the selection's corner,
// kept inside the limits' width and height and never above or left of the origin.
vg_point paste_offset(vg_context *ctx, vg_object *root, vg_object *g, const selection &sel, const vg_rect *limits) {
    vg_point d{0, 0};
    if (sel.count > 0) {
        vg_rect r{};
        vgutcb(G(ctx), root, &r, 1);
        d.x = r.x - g->drawn.x + (ctx->util.units_per_inch_x >> 3);
        d.y = r.y - g->drawn.y + (ctx->util.units_per_inch_y >> 3);
    }
    const vg_rect &f = g->geometric;
    if (limits) {
        const int64_t right = int64_t(f.x) + f.width + d.x;
        if (right > limits->width)
            d.x -= int32_t(right - limits->width);
        if (int64_t(f.x) + d.x < 0)
            d.x = -f.x;
        const int64_t bottom = int64_t(f.y) + f.height + d.y;
        if (bottom > limits->height)
            d.y -= int32_t(bottom - limits->height);
    }
    if (int64_t(f.y) + d.y < 0)
        d.y = -f.y;
    return d;
}

// A pasted group that is not wanted, its objects with it.
void discard(vg_context *ctx, vg_object *g) { vg_destroy(ctx, g); }

} // namespace

extern "C" {

vg_status vgctdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    vg_status status = 0;
    {
        selection sel(ctx, root);
        status = sel.status;
        if (vg_is_fatal(status))
            return status;
        const std::vector<vg_object *> kept = cuttable(sel);
        if (kept.empty())
            return 0;
        vgehfk(&status, vgcytc(ctx, kept.data(), uint32_t(kept.size())));
        if (vg_is_fatal(status))
            return status;
    }
    vgehfk(&status, vgclsd(ctx, root, u, argument, CUT, VG_ALLOW_CUT));
    return status;
}
vg_status vgctud(vg_context *ctx, vg_object *root, vg_update_record *u) { return vgclsu(ctx, root, u, VG_ALLOW_CUT); }
vg_status vgctrd(vg_context *ctx, vg_object *root, vg_update_record *u) { return vgclsr(ctx, root, u, VG_ALLOW_CUT); }
vg_status vgctcm(vg_context *ctx, vg_object *root) { return vgclsc(ctx, root, VG_ALLOW_CUT); }

vg_status vgcydo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    clear(u);
    selection sel(ctx, root);
    if (vg_is_fatal(sel.status))
        return sel.status;
    if (sel.count == 0)
        return VG_NOTHING_SELECTED;
    vg_status status = sel.status;
    vgehfk(&status, vgcytc(ctx, sel.items, sel.count));
    return status;
}
vg_status vgcyud(vg_context *, vg_object *, vg_update_record *u) {
    clear(u);
    return 0;
}
vg_status vgcyrd(vg_context *, vg_object *, vg_update_record *u) {
    clear(u);
    return 0;
}
// Copy makes no record, so the pending record a commit of row 31 meets is a host's: it is
// given back like any other rather than left behind.
vg_status vgcycm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgdpdu(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument, int confirm) {
    clear(u);
    const vg_rect *limits = static_cast<const vg_rect *>(argument);
    vg_object *g = nullptr;
    vg_status status = vgdpfc(ctx, &g);
    if (vg_is_fatal(status) || !g) {
        if (g)
            discard(ctx, g);
        return status;
    }
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, vg_boxes(ctx, g, 3));
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status)) {
        discard(ctx, g);
        return status;
    }
    const vg_point d = paste_offset(ctx, root, g, sel, limits);
    for (uint32_t i = 0; i < sel.count; ++i)
        deselect(sel.items[i]);
    vgehfk(&status, vg_move(ctx, g, &d));
    // The move leaves the group's boxes stale: the limits are checked where it now stands (a
    // pasted text, measured above its baseline, is moved down onto the page).
    vgehfk(&status, vg_boxes(ctx, g, 3));
    if (limits) {
        int32_t answer = 0;
        vguclim(ctx, nullptr, &g->geometric, 1, nullptr, limits, confirm ? "vgiaexty" : "vgiaextn", nullptr, &answer);
        if (answer == (confirm ? 4 : 1)) {
            discard(ctx, g);
            return status;
        }
    }
    vg_command_record *r = new_record(ctx, PASTE, &status);
    if (!r) {
        discard(ctx, g);
        return status;
    }
    r->count = sel.count;
    r->array = sel.release();
    vg_group *pasted = group_of(g);
    for (int32_t i = 0; i < pasted->count; ++i)
        select(pasted->members[i]);
    vgehfk(&status, vgogsa(ctx, root, pasted->members, pasted->count, 0));
    if (vg_is_fatal(status)) {
        // The objects stay the group's; the selection comes back as it was.
        for (int32_t i = 0; i < pasted->count; ++i)
            pasted->members[i]->parent = g;
        for (uint32_t i = 0; i < r->count; ++i)
            select(recorded(r)[i]);
        drop_pending(ctx);
        discard(ctx, g);
        return status;
    }
    vg_free(ctx, pasted->members);
    pasted->members = nullptr;
    pasted->count = 0;
    vg_destroy(ctx, g);
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

vg_status vgdpdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    return vgdpdu(ctx, root, u, argument, 1);
}

vg_status vgdpud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    vg_status status = bounds(ctx, root);
    vgehfk(&status, selection_box(ctx, root, u));
    {
        selection sel(ctx, root);
        vgehfk(&status, sel.status);
        if (vg_is_fatal(status))
            return status;
        for (uint32_t i = 0; i < sel.count; ++i) {
            vg_object *o = sel.items[i];
            if (o->parent) {
                vgehfk(&status, vgogcd(ctx, o->parent, &o, 1, 0));
                if (vg_is_fatal(status))
                    return status;
            }
            vgehfk(&status, vg_destroy(ctx, o));
        }
    }
    for (uint32_t i = 0; r->array && i < r->count; ++i)
        select(recorded(r)[i]);
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    vg_free(ctx, r->array);
    r->array = nullptr;
    r->state = VG_COMMAND_UNDONE;
    return status;
}

vg_status vgdprd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    // Only an undone paste is pasted again; another redo would paste a second copy.
    if (r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    drop_pending(ctx);
    const vg_status status = vgdpdu(ctx, root, u, nullptr, 0);
    if (!vg_is_fatal(status) && ctx->pending_command && ctx->pending_command->row == PASTE)
        ctx->pending_command->state = VG_COMMAND_REDONE;
    return status;
}

vg_status vgdpcm(vg_context *ctx, vg_object *) {
    if (!pending(ctx))
        return VG_NO_PENDING_COMMAND;
    return commit_pending(ctx);
}

} // extern "C"
