// Commands that change the selected objects in place: move by an offset (row 9) and set
// attributes from a masked attribute record (row 13). Both report the area before and after;
// a move keeps its offset in the record, set attributes keeps each object's previous values.
#include <string.h>

#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

// Moves the selected objects that may move; the old and new bounding rectangles of all but
// the first old one go to the update record's list.
vg_status move_selection(vg_context *ctx, vg_object *root, vg_update_record *u, int32_t dx, int32_t dy) {
    reset_extra(ctx);
    vg_status status = bounds(ctx, root);
    // The record keeps only the offset, not which objects moved. Undo and redo shift whatever is
    // selected and movable when they run, so they reverse the command only while the selection and
    // the permission bits are as the do left them.
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    if (sel.count == 0)
        return VG_NOTHING_SELECTED;
    uint32_t movable = 0;
    for (uint32_t i = 0; i < sel.count; ++i)
        movable += (permissions(sel.items[i]) & VG_ALLOW_MOVE) != 0;
    // This test also protects the allocation below: with movable at 0 the unsigned 2 * movable - 1
    // would wrap round.
    if (movable == 0)
        return VG_NOTHING_QUALIFIES;
    // No record is pending on a do, so one is made and the offset kept. On undo and redo the
    // record exists and must keep the original offset, since dx and dy may then be the negated
    // one.
    vg_command_record *r = pending(ctx);
    if (!r) {
        r = new_record(ctx, 9, &status);
        if (!r)
            return status;
        r->extra[0] = dx;
        r->extra[1] = dy;
    }
    clear(u);
    // A zero offset still leaves a pending record, so the command can be undone, but nothing is
    // moved and the update stays empty.
    if (dx == 0 && dy == 0)
        return status;
    void *p = nullptr;
    // Each moved object gives two rectangles, and the first old one goes into the update's own
    // fields. Three movable objects need 2 * 3 - 1 = 5 entries, one needs 1.
    vgehfk(&status, vg_alloc(ctx, &p, (2 * movable - 1) * sizeof(vg_rect)));
    if (!p)
        return status;
    auto *rects = static_cast<vg_rect *>(p);
    uint32_t n = 0;
    bool first = true;
    const vg_point offset{dx, dy};
    for (uint32_t i = 0; i < sel.count && !vg_is_fatal(status); ++i) {
        vg_object *o = sel.items[i];
        if (!(permissions(o) & VG_ALLOW_MOVE))
            continue;
        if (first)
            set_rect(u, o->drawn);
        else
            rects[n++] = o->drawn;
        first = false;
        // The old rectangle has been taken by now. The boxes are worked out again after the move,
        // before drawn is read as the new rectangle.
        vgehfk(&status, vg_move(ctx, o, &offset));
        vgehfk(&status, vg_boxes(ctx, o, 3));
        rects[n++] = o->drawn;
    }
    u->rects = rects;
    // When a fatal status ends the loop early, n counts just the entries written, which can be
    // fewer than were allocated.
    u->rect_count = n;
    unite_extra(ctx, u);
    vgehfk(&status, bounds(ctx, root));
    return status;
}

// Reaches the filter through the walk's untyped data pointer.
struct inside_selected_data {
    bool base_mask_empty;
};

// The objects set attributes acts on: selected ones, and with an empty base mask also every
// object within a selected group.
vg_status chosen_filter(graphics_context *, void *object, void *data, int *accept) {
    auto *o = static_cast<vg_object *>(object);
    *accept = selected(o);
    // Climbs from the parent to the root and stops at the first selected ancestor, so an object
    // nested several groups deep is still found.
    if (!*accept && static_cast<inside_selected_data *>(data)->base_mask_empty)
        for (vg_object *p = o->parent; p && !*accept; p = p->parent)
            *accept = selected(p);
    return 0;
}

// The chosen objects as an array from the context's memory.
vg_status choose(vg_context *ctx, vg_object *root, bool widen, vg_object ***out, uint32_t *count) {
    *out = nullptr;
    *count = 0;
    vgu_selection_cell *list = nullptr;
    inside_selected_data data{widen};
    vg_status status = vgutat(G(ctx), root, &list, chosen_filter, &data, 1);
    uint32_t n = 0;
    for (vgu_selection_cell *c = list; c; c = c->next)
        ++n;
    // With no matches, a fatal walk or a failed allocation, the caller gets a null array and count
    // 0. Otherwise the caller owns the array and frees it with vg_free.
    void *p = nullptr;
    if (n && !vg_is_fatal(status))
        vgehfk(&status, vg_alloc(ctx, &p, n * sizeof(vg_object *)));
    uint32_t i = 0;
    // The cells are freed even when there is no array to fill. The next pointer is read first
    // because the cell is gone after vg_free.
    for (vgu_selection_cell *c = list; c;) {
        vgu_selection_cell *next = c->next;
        if (p)
            static_cast<vg_object **>(p)[i++] = static_cast<vg_object *>(c->object);
        vg_free(ctx, c);
        c = next;
    }
    *out = static_cast<vg_object **>(p);
    *count = p ? n : 0;
    return status;
}

bool may_set(const vg_object *o) { return (permissions(o) & VG_ALLOW_ATTRIBUTES) && !deleted(o); }

// Gives 0 for a class number outside the context's table, which vgcsdo takes as an unknown class.
size_t record_size(vg_context *ctx, uint8_t cls) {
    return cls < ctx->class_count ? ctx->util.classes[cls].record_size : 0;
}

// Releases what the record holds through the class's cf entry, if it has one. The record's own
// block stays allocated: exchange fills it again, and the commit frees it separately.
void free_record(vg_context *ctx, uint8_t cls, void *record) {
    if (cls < ctx->class_count && ctx->util.classes[cls].cf)
        ctx->util.classes[cls].cf(ctx, record);
}

// Undo and redo alike: each object's saved values go back in and its present ones are kept.
vg_status exchange(vg_context *ctx, vg_object *root, vg_update_record *u, vg_command_record *r) {
    reset_extra(ctx);
    clear(u);
    vg_object **objects = nullptr;
    uint32_t count = 0;
    vg_status status = choose(ctx, root, r->cls != 0, &objects, &count);
    if (vg_is_fatal(status))
        return status;
    if (count == 0)
        return VG_NOTHING_SELECTED;
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    const size_t size = record_size(ctx, r->cls);
    void *scratch = nullptr;
    vgehfk(&status, vg_alloc(ctx, &scratch, size));
    if (!scratch) {
        vg_free(ctx, objects);
        return status;
    }
    // Entries pair with objects by position alone, so saved[i] is right only if choose lists the
    // objects in the same order as during the do.
    auto **saved = static_cast<void **>(r->array);
    for (uint32_t i = 0; i < count && i < r->count && !vg_is_fatal(status); ++i) {
        vg_object *o = objects[i];
        void *record = saved[i];
        // A null entry means the do saved nothing for this object, so there is nothing to put
        // back.
        if (!may_set(o) || !record)
            continue;
        // The scratch record starts as a copy of the saved one so that vg_get sees the same masks
        // and reads the same attributes. If the object has colour 5 and the record 3, the object
        // ends with 3 and the record with 5; the next call swaps them back.
        memcpy(scratch, record, size);
        vgehfk(&status, vg_get(ctx, o, scratch, r->cls));
        // For a group and a record of another class the set is left out, but the records are still
        // swapped below.
        const bool group_skipped = o->cls == VG_CLASS_GROUP && r->cls != VG_CLASS_GROUP;
        if (!group_skipped)
            vgehfk(&status, vg_set(ctx, o, record, r->cls));
        // The order matters: the saved values must be set before they are released. The plain copy
        // then hands whatever scratch holds to the record, so scratch is later freed as a bare
        // block without free_record.
        free_record(ctx, r->cls, record);
        memcpy(record, scratch, size);
    }
    vg_free(ctx, scratch);
    vg_free(ctx, objects);
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    unite_extra(ctx, u);
    return status;
}

} // namespace

extern "C" {

vg_status vgcmdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    const auto *offset = static_cast<const vg_point *>(argument);
    if (!offset)
        return VG_ARGUMENT_MISSING;
    return move_selection(ctx, root, u, offset->x, offset->y);
}

vg_status vgcmud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    // The state changes before the move is tried, so it reads undone even if the move returns an
    // error. A record in state done or redone may be undone.
    r->state = VG_COMMAND_UNDONE;
    if (r->extra[0] == 0 && r->extra[1] == 0) {
        clear(u);
        return 0;
    }
    // A do with (10, -4) is undone with (-10, 4) and redone with (10, -4).
    return move_selection(ctx, root, u, -r->extra[0], -r->extra[1]);
}

vg_status vgcmrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    // Only an undone move can be redone, so undo and redo strictly alternate.
    if (r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    r->state = VG_COMMAND_REDONE;
    if (r->extra[0] == 0 && r->extra[1] == 0) {
        clear(u);
        return 0;
    }
    return move_selection(ctx, root, u, r->extra[0], r->extra[1]);
}

// move_selection stores nothing in the record's array, so the shared commit is enough here.
vg_status vgcmcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgcsdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    const auto *arg = static_cast<const vg_attribute_argument *>(argument);
    clear(u);
    if (!arg || !arg->record)
        return VG_ARGUMENT_MISSING;
    const uint8_t cls = uint8_t(arg->cls);
    const size_t size = record_size(ctx, cls);
    if (size == 0)
        return VG_NO_CLASS;
    reset_extra(ctx);
    // The argument is read as beginning with a vgob_record, whose mask decides whether objects
    // inside selected groups are included.
    const bool widen = static_cast<const vgob_record *>(arg->record)->mask == 0;
    vg_object **objects = nullptr;
    uint32_t count = 0;
    vg_status status = choose(ctx, root, widen, &objects, &count);
    if (vg_is_fatal(status))
        return status;
    uint32_t settable = 0;
    for (uint32_t i = 0; i < count; ++i)
        settable += may_set(objects[i]);
    // An empty selection ends here too, with the same status as a selection in which no object may
    // be set.
    if (settable == 0) {
        vg_free(ctx, objects);
        return VG_NOTHING_QUALIFIES;
    }
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    void *array = nullptr;
    // There is one slot for each chosen object, including those that may not be set, so that slot
    // numbers match positions in choose's array.
    vgehfk(&status, vg_alloc(ctx, &array, count * sizeof(void *)));
    vg_command_record *r = array ? new_record(ctx, 13, &status) : nullptr;
    if (!r) {
        vg_free(ctx, array);
        vg_free(ctx, objects);
        return status;
    }
    auto **saved = static_cast<void **>(array);
    // All slots are cleared before the record can be used, because the loop below may skip objects
    // or stop early, and exchange and commit test for null.
    for (uint32_t i = 0; i < count; ++i)
        saved[i] = nullptr;
    r->array = array;
    r->count = count;
    r->cls = cls;
    for (uint32_t i = 0; i < count && !vg_is_fatal(status); ++i) {
        vg_object *o = objects[i];
        if (!may_set(o))
            continue;
        void *record = nullptr;
        vgehfk(&status, vg_alloc(ctx, &record, size));
        if (!record)
            break;
        // Copying the caller's record brings its masks along, and vg_get then puts the object's
        // present values in the copy. The caller's record is not changed or freed here.
        memcpy(record, arg->record, size);
        const vg_status got = vg_get(ctx, o, record, cls);
        vgehfk(&status, got);
        // After a failed read the block is dropped and the slot stays null, so undo will not write
        // incomplete values into the object.
        if (vg_is_fatal(got)) {
            vg_free(ctx, record);
            break;
        }
        // The old values are stored before the set, so the object can still be restored if vg_set
        // fails.
        saved[i] = record;
        vgehfk(&status, vg_set(ctx, o, arg->record, cls));
    }
    vg_free(ctx, objects);
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    unite_extra(ctx, u);
    return status;
}

vg_status vgcsud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    // The exchange is its own inverse: a second undo would redo the command.
    if (r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    const vg_status status = exchange(ctx, root, u, r);
    // Set whatever the exchange returned, so a failed undo cannot be repeated.
    r->state = VG_COMMAND_UNDONE;
    return status;
}

vg_status vgcsrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state != VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    r->state = VG_COMMAND_REDONE;
    return exchange(ctx, root, u, r);
}

vg_status vgcscm(vg_context *ctx, vg_object *) {
    vg_command_record *r = pending(ctx);
    // Unlike undo and redo, a commit with nothing pending succeeds.
    if (!r)
        return 0;
    // Must come before vgcfoh, which frees the record this reads.
    mark_changed(ctx, r);
    auto **saved = static_cast<void **>(r->array);
    // After a do or redo the slots hold the old values, after an undo the new ones. Either way
    // they are the record's own copies, and vgcfoh frees only the array, so each is released here
    // first.
    for (uint32_t i = 0; i < r->count; ++i)
        if (saved[i]) {
            free_record(ctx, r->cls, saved[i]);
            vg_free(ctx, saved[i]);
        }
    vgcfoh(ctx);
    return 0;
}

} // extern "C"
