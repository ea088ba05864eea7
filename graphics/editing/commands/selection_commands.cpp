// Commands that change only which objects are selected: select all (row 1), toggle or select
// the objects inside a rectangle (rows 3 and 12), step into the selected group (row 4) or up to
// the parent (row 15), toggle or select the object under the pointer (rows 10 and 11, row 11
// with no object clears the selection). They never change the drawing, so their commits never
// mark it changed.
#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

inline bool selectable(const vg_object *o) { return permissions(o) & VG_ALLOW_SELECT; }

// Appends one object to a record's array.
vg_status append(vg_context *ctx, vg_command_record *r, vg_object *o) {
    // The array pointer is copied into a local and written back at the end, after the call has
    // succeeded. A failed append therefore leaves the count as it was, and the record still lists
    // the objects appended earlier.
    void *p = r->array;
    // The array grows by one slot per call: with three objects listed, room for four pointers is
    // requested. A null array is taken to mean an empty record, so the first allocation has room
    // for one pointer.
    vg_status s = p ? vg_realloc(ctx, &p, (r->count + 1) * sizeof(vg_object *))
                    : vg_alloc(ctx, &p, sizeof(vg_object *));
    // A null pointer counts as a failure even when the status is zero, so callers can test the
    // result alone. A status that is not fatal is dropped here once memory was obtained, and the
    // append returns 0.
    if (!p || vg_is_fatal(s))
        return s ? s : VG_POOL_NO_MEMORY;
    r->array = p;
    static_cast<vg_object **>(p)[r->count++] = o;
    return 0;
}

// The update record shares the command record's array; nothing is copied. Call this after the last
// append, since a later reallocation or free of that array would leave the update record with a
// stale pointer.
void report(vg_update_record *u, vg_command_record *r) {
    u->objects = static_cast<vg_object **>(r->array);
    u->object_count = r->count;
}

// Sets or clears the selected flag of every recorded object and reports them.
vg_status flip_recorded(vg_context *ctx, vg_update_record *u, uint8_t state, bool on) {
    // The update record is emptied before the pending check, so a caller that gets an error does
    // not see objects left from an earlier command.
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    r->state = state;
    auto **a = static_cast<vg_object **>(r->array);
    for (uint32_t i = 0; i < r->count; ++i)
        on ? select(a[i]) : deselect(a[i]);
    report(u, r);
    return 0;
}

// The objects whose frames lie inside the rectangle, from a walk of the drawing.
vg_status walk_inside(vg_context *ctx, vg_object *root, const vg_rect &rect, uint8_t order, vgu_selection_cell **list) {
    // The rectangle is handed to the walk as the untyped argument of the vgcrcf callback, which is
    // why the const is cast away. The cells come back through list, and the caller releases them
    // with free_cells.
    return vgutat(G(ctx), root, list, vgcrcf, const_cast<vg_rect *>(&rect), order);
}

void free_cells(vg_context *ctx, vgu_selection_cell *list) {
    while (list) {
        // The link is read before the cell is released, because the cell's memory may not be
        // touched afterwards.
        vgu_selection_cell *next = list->next;
        vg_free(ctx, list);
        list = next;
    }
}

// The test uses the geometric frame, while the rectangles reported for redrawing elsewhere come
// from the drawn one.
bool inside(const vg_object *o, const vg_rect &r) { return vgucar(&r, &o->geometric) != 0; }

// The group whose members a rectangle works on when nothing is selected: the parent of the
// first found object's ancestor at the level that is inside and selectable.
vg_status group_by_walk(vg_context *ctx, vg_object *root, const vg_rect_argument &arg, uint8_t order, bool need_live,
                        vg_object **group, vg_object **first) {
    *group = nullptr;
    *first = nullptr;
    vgu_selection_cell *list = nullptr;
    vg_status status = walk_inside(ctx, root, arg.rect, order, &list);
    // The walk may return objects deep inside nested groups, so each one is first mapped to its
    // ancestor at the requested level. The search ends at the first ancestor that passes and has a
    // parent; for an ancestor without a parent the group stays null and the loop goes on.
    for (vgu_selection_cell *c = list; c && !*group; c = c->next) {
        vg_object *ancestor = nullptr;
        vgehfk(&status, vgcrfo(ctx, arg.level, static_cast<vg_object *>(c->object), &ancestor));
        // The ancestor is tested against the rectangle again, because a small child can lie inside
        // while the group around it reaches beyond. With need_live set, a deleted ancestor is
        // passed over as well.
        if (ancestor && inside(ancestor, arg.rect) && selectable(ancestor) && (!need_live || !deleted(ancestor))) {
            *group = ancestor->parent;
            *first = ancestor;
        }
    }
    // The whole list is released here, whether or not a group was found; the two results point to
    // drawing objects and not to cells.
    free_cells(ctx, list);
    return status;
}

void deselect_all(vg_object *const *list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        deselect(list[i]);
}

void select_all(vg_object *const *list, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        select(list[i]);
}

// The selection exchange of rows 11 and 12: the selection is deselected and the recorded
// objects selected; the record then holds what was deselected.
vg_status exchange(vg_context *ctx, vg_object *root, vg_update_record *u, uint8_t state) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    // The current selection is collected before any flag changes. A fatal status leaves at this
    // point, with the record and the selection still matching each other.
    selection sel(ctx, root);
    if (vg_is_fatal(sel.status))
        return sel.status;
    // Deselecting comes first so that an object present in both lists ends up selected. For
    // example, with A and B recorded and B and C selected, A and B are selected afterwards and the
    // record holds B and C.
    deselect_all(sel.items, sel.count);
    select_all(static_cast<vg_object **>(r->array), r->count);
    // The old array can go now that its objects are selected. The record then takes over the
    // selection's own array through release, so the same function serves the next undo or redo in
    // the other direction.
    vg_free(ctx, r->array);
    r->count = sel.count;
    r->array = sel.release();
    r->state = state;
    return 0;
}

} // namespace

extern "C" {

// Works on the members of one group: the common parent of the selection, or the root when nothing
// is selected. A selection spread over several groups is refused before a record is made.
vg_status vgcado(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    vg_status status = bounds(ctx, root);
    clear(u);
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    vg_object *group = root;
    if (sel.count) {
        group = vgccpr(ctx, sel.items, sel.count);
        if (!group)
            return VG_NOT_ONE_GROUP;
    }
    vg_command_record *r = new_record(ctx, 1, &status);
    if (!r)
        return status;
    vg_group *g = group_of(group);
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        // Members already selected are left out of the record, so undo does not deselect them.
        // With members A, B and C and B selected beforehand, the record lists A and C, and undo
        // leaves B selected.
        if ((sel.count && selected(m)) || deleted(m) || !selectable(m))
            continue;
        if (const vg_status s = append(ctx, r, m)) {
            // The objects selected so far stay listed, so undo still finds them.
            vgehfk(&status, s);
            break;
        }
        // The flag is set after the append has succeeded, so an object that could not be recorded
        // is not selected either.
        select(m);
    }
    report(u, r);
    return status;
}

vg_status vgcaud(vg_context *ctx, vg_object *, vg_update_record *u) {
    return flip_recorded(ctx, u, VG_COMMAND_UNDONE, false);
}
vg_status vgcard(vg_context *ctx, vg_object *, vg_update_record *u) {
    return flip_recorded(ctx, u, VG_COMMAND_REDONE, true);
}
// Selection rows never mark the drawing changed: their rows' flags say so.
vg_status vgcacm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

// The record keeps the previous selection, and undo restores it from there. With something
// selected, the new target depends on how the object under the pointer relates to that selection;
// otherwise arg->level picks it.
vg_status vgcpdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    vg_status status = bounds(ctx, root);
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    vg_command_record *r = new_record(ctx, 11, &status);
    if (!r)
        return status;
    // The count is read before release gives the array away. From here the record owns the list,
    // and the local pointer is just a shortcut to it.
    const uint32_t listed = sel.count;
    vg_object **list = sel.release();
    r->array = list;
    r->count = listed;
    const auto *arg = static_cast<const vg_point_argument *>(argument);
    // Without an object under the pointer the selection is cleared. The record already lists the
    // old selection, so undo can bring it back.
    if (!arg || !arg->object) {
        for (uint32_t i = 0; i < listed; ++i)
            deselect(list[i]);
        return status;
    }
    vg_object *hit = arg->object;
    bool have_selection = listed != 0;
    vg_object *target = nullptr;
    if (have_selection) {
        vg_object *parent = vgccpr(ctx, list, listed);
        if (!parent) {
            drop_pending(ctx);
            return VG_NOT_ONE_GROUP;
        }
        // The highest selected element of the chain, and the element below the parent.
        vg_object *below_highest = nullptr, *below_parent = nullptr;
        bool parent_on_chain = false;
        // Climbs from the hit object to the top, with previous one step below p. Take a hit H
        // inside a selected group G, whose parent is P: at G below_highest becomes H, and at P
        // below_parent becomes G. The target is then H, so a further click goes one level into the
        // selected group.
        for (vg_object *p = hit, *previous = nullptr; p; previous = p, p = p->parent) {
            // A later match overwrites an earlier one, so the highest selected element decides.
            // When the hit object itself is selected there is no previous element, and the object
            // stands for itself.
            if (selected(p))
                below_highest = previous ? previous : p;
            if (p == parent) {
                parent_on_chain = true;
                below_parent = previous;
            }
        }
        // The hit lies outside the group the selection belongs to. The old selection is dropped
        // and the target is found by level below, as if nothing had been selected.
        if (!parent_on_chain) {
            for (uint32_t i = 0; i < listed; ++i)
                deselect(list[i]);
            have_selection = false;
        } else {
            // With no selected element on the chain, the target is the member of the common parent
            // that contains the hit, so the click moves to a sibling. Both are null when the hit
            // is the unselected parent itself.
            target = below_highest ? below_highest : below_parent;
            if (!target)
                return VG_NOT_ONE_GROUP;
            if (!selectable(target))
                return VG_NOTHING_QUALIFIES;
            // A target that is already selected leaves the selection as it stands, including the
            // other selected objects.
            if (!deleted(target) && !selected(target)) {
                for (uint32_t i = 0; i < listed; ++i)
                    deselect(list[i]);
                select(target);
            }
            return status;
        }
    }
    // Reached when nothing was selected or when the old selection was dropped above; arg->level
    // decides which ancestor of the hit object becomes the target.
    vgehfk(&status, vgcrfo(ctx, arg->level, hit, &target));
    if (!target || !selectable(target))
        return VG_NOTHING_QUALIFIES;
    if (!deleted(target))
        select(target);
    return status;
}

vg_status vgcpud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    // The object that the command selected is deselected before the recorded ones are selected, so
    // an object in both places ends up selected.
    if (first)
        deselect(static_cast<vg_object *>(first));
    auto **a = static_cast<vg_object **>(r->array);
    for (uint32_t i = 0; i < r->count; ++i)
        select(a[i]);
    if (first) {
        // The record now has to hold the object for redo. When nothing was selected before the
        // command there may be no array to reuse, so one with a single slot is allocated.
        if (!a) {
            void *p = nullptr;
            vgehfk(&status, vg_alloc(ctx, &p, sizeof(vg_object *)));
            if (!p)
                return status;
            a = static_cast<vg_object **>(p);
            r->array = p;
        }
        // The first slot can be overwritten because every recorded object has already been
        // selected again. Redo collects the old selection afresh and does not need the rest of the
        // list.
        a[0] = static_cast<vg_object *>(first);
        r->count = 1;
    } else {
        // The command had cleared the selection, so there is no object to keep. A count of zero
        // tells redo to deselect everything and select nothing.
        vg_free(ctx, r->array);
        r->array = nullptr;
        r->count = 0;
    }
    r->state = VG_COMMAND_UNDONE;
    return status;
}

vg_status vgcprd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    selection sel(ctx, root);
    if (vg_is_fatal(sel.status))
        return sel.status;
    for (uint32_t i = 0; i < sel.count; ++i)
        deselect(sel.items[i]);
    // The recorded object is read before its array is freed below. The record then takes the list
    // of what was selected, which is the form undo expects.
    if (r->count)
        select(static_cast<vg_object **>(r->array)[0]);
    vg_free(ctx, r->array);
    r->count = sel.count;
    r->array = sel.release();
    r->state = VG_COMMAND_REDONE;
    return 0;
}

vg_status vgcpcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgccdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    const auto *arg = static_cast<const vg_rect_argument *>(argument);
    if (!arg)
        return VG_ARGUMENT_MISSING;
    vg_status status = bounds(ctx, root);
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    vg_object *group = nullptr;
    // A selection fixes the group whose members are toggled. With nothing selected, the rectangle
    // itself has to lead to a group, and if it finds none the command ends without making a
    // record.
    if (sel.count) {
        group = vgccpr(ctx, sel.items, sel.count);
        if (!group)
            return VG_NOT_ONE_GROUP;
    } else {
        vg_object *first = nullptr;
        vgehfk(&status, group_by_walk(ctx, root, *arg, 1, false, &group, &first));
        if (!group)
            return status;
    }
    vg_command_record *r = new_record(ctx, 3, &status);
    if (!r)
        return status;
    vg_group *g = group_of(group);
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        if (!inside(m, arg->rect) || !selectable(m))
            continue;
        // Each member is recorded before it is toggled. If memory runs out the loop stops, and the
        // record lists exactly the members whose flag was changed.
        if (const vg_status s = append(ctx, r, m)) {
            vgehfk(&status, s);
            break;
        }
        vgcoto(m);
    }
    report(u, r);
    return status;
}

vg_status vgccud(vg_context *ctx, vg_object *, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    r->state = VG_COMMAND_UNDONE;
    // Toggling is its own inverse, so undo toggles the same objects again. An object that the
    // command had deselected becomes selected, and the other way round.
    for (uint32_t i = 0; i < r->count; ++i)
        vgcoto(static_cast<vg_object **>(r->array)[i]);
    report(u, r);
    return 0;
}
vg_status vgccrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    const vg_status s = vgccud(ctx, root, u);
    // Redo reuses undo and then corrects the state that undo wrote. The pointer is tested because
    // undo also returns here when no command is pending.
    if (ctx->pending_command)
        ctx->pending_command->state = VG_COMMAND_REDONE;
    return s;
}
vg_status vgcccm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgcddo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    clear(u);
    vg_status status = bounds(ctx, root);
    // The record is made before the selection is checked. When a check below fails its count is
    // still zero, and undo and redo take that as nothing to do.
    vg_command_record *r = new_record(ctx, 4, &status);
    if (!r)
        return status;
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    if (sel.count != 1)
        return VG_NOT_ONE_SELECTED_GROUP;
    vg_object *group = sel.items[0];
    // The class is tested before group_of treats the object as a group and reads its member list.
    if (!vglsup(ctx, VG_CLASS_GROUP, group->cls))
        return VG_SELECTION_NOT_GROUP;
    // The group is the one object recorded. Undo needs nothing more, and redo works out the
    // members again from the group itself.
    if (const vg_status s = append(ctx, r, group))
        return s;
    deselect(group);
    vg_group *g = group_of(group);
    for (int32_t i = 0; i < g->count; ++i)
        if (!deleted(g->members[i]) && selectable(g->members[i]))
            select(g->members[i]);
    return status;
}

vg_status vgcdud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    r->state = VG_COMMAND_UNDONE;
    if (!r->count)
        return 0;
    selection sel(ctx, root);
    if (vg_is_fatal(sel.status))
        return sel.status;
    // Whatever is selected now is deselected, not just the members of the group, so the group ends
    // up as the sole selected object.
    deselect_all(sel.items, sel.count);
    select(static_cast<vg_object **>(r->array)[0]);
    return 0;
}

vg_status vgcdrd(vg_context *ctx, vg_object *, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    r->state = VG_COMMAND_REDONE;
    if (!r->count)
        return 0;
    vg_object *group = static_cast<vg_object **>(r->array)[0];
    deselect(group);
    // Applies the same member test as the first run, so members that are deleted or may not be
    // selected stay out of the selection.
    vg_group *g = group_of(group);
    for (int32_t i = 0; i < g->count; ++i)
        if (!deleted(g->members[i]) && selectable(g->members[i]))
            select(g->members[i]);
    return 0;
}

vg_status vgcdcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgcodo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    vg_status status = bounds(ctx, root);
    vg_command_record *r = new_record(ctx, 10, &status);
    if (!r)
        return status;
    const auto *arg = static_cast<const vg_point_argument *>(argument);
    // With no object under the pointer the record stays empty, and undo and redo then toggle
    // nothing.
    if (!arg || !arg->object)
        return status;
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    vg_object *target = nullptr;
    if (!sel.count) {
        vgehfk(&status, vgcrfo(ctx, arg->level, arg->object, &target));
    } else {
        vg_object *parent = vgccpr(ctx, sel.items, sel.count);
        vg_object *below = nullptr;
        bool on_chain = false;
        // Finds the member of the selection's group that contains the hit. With A selected in
        // group G and a hit on a leaf inside its sibling B, below becomes B, so A and B are
        // toggled at the same level.
        for (vg_object *p = arg->object, *previous = nullptr; p && !on_chain; previous = p, p = p->parent)
            if (p == parent) {
                on_chain = true;
                below = previous;
            }
        // The toggled object must share its parent with the rest of the selection. A hit outside
        // that group, or on the group itself, where below stays null, is therefore refused.
        if (!parent || !on_chain || !below)
            return VG_NOT_ONE_GROUP;
        target = below;
    }
    if (!target)
        return status;
    if (!selectable(target))
        return VG_NOTHING_QUALIFIES;
    if (deleted(target))
        return status;
    if (const vg_status s = append(ctx, r, target))
        return s;
    vgcoto(target);
    report(u, r);
    return status;
}

// Undo and redo are shared with the rectangle toggle, since both records hold a plain list of
// toggled objects.
vg_status vgcoud(vg_context *ctx, vg_object *root, vg_update_record *u) { return vgccud(ctx, root, u); }
vg_status vgcord(vg_context *ctx, vg_object *root, vg_update_record *u) { return vgccrd(ctx, root, u); }
vg_status vgcocm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgcrdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    const auto *arg = static_cast<const vg_rect_argument *>(argument);
    if (!arg)
        return VG_ARGUMENT_MISSING;
    vg_status status = bounds(ctx, root);
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    vg_command_record *r = new_record(ctx, 12, &status);
    if (!r)
        return status;
    // The record takes over the list of the old selection before any flag changes; exchange later
    // swaps that list with the new selection.
    const uint32_t listed = sel.count;
    vg_object **list = sel.release();
    r->array = list;
    r->count = listed;
    vg_object *group = nullptr;
    if (listed) {
        group = vgccpr(ctx, list, listed);
        if (!group)
            return VG_NOT_ONE_GROUP;
        deselect_all(list, listed);
    } else {
        vg_object *first = nullptr;
        // Here the walk must find a live ancestor, since the command selects it directly; the
        // rectangle toggle passes false for this.
        vgehfk(&status, group_by_walk(ctx, root, *arg, 0, true, &group, &first));
        if (!group)
            return status;
        select(first);
    }
    vg_group *g = group_of(group);
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        // Members outside the rectangle stay deselected, because the old selection was cleared
        // above. With A selected and a rectangle around B and C, B and C end up selected and A is
        // what the record keeps.
        if (!deleted(m) && selectable(m) && inside(m, arg->rect))
            select(m);
    }
    return status;
}

vg_status vgcrud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return exchange(ctx, root, u, VG_COMMAND_UNDONE);
}
vg_status vgcrrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return exchange(ctx, root, u, VG_COMMAND_REDONE);
}
vg_status vgcrcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgcudo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    clear(u);
    vg_status status = bounds(ctx, root);
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    vg_command_record *r = new_record(ctx, 15, &status);
    if (!r)
        return status;
    void *parent_object = nullptr;
    uint8_t same = 0;
    vgehfk(&status, vgutsp(G(ctx), root, &parent_object, &same));
    auto *parent = static_cast<vg_object *>(parent_object);
    // Objects directly below the root have no group to step up to, so this case gets its own
    // status ahead of the general check for a shared parent.
    if (same && parent == root)
        return VG_SELECTION_AT_ROOT;
    if (!same || !parent)
        return VG_NOT_ONE_GROUP;
    if (!selectable(parent))
        return VG_NOTHING_QUALIFIES;
    // The list is moved into the record after all checks have passed. A refused command keeps a
    // count of zero, which undo and redo treat as nothing to do.
    r->count = sel.count;
    r->array = sel.release();
    select(parent);
    for (uint32_t i = 0; i < r->count; ++i) {
        vg_object *o = static_cast<vg_object **>(r->array)[i];
        if (!deleted(o))
            deselect(o);
    }
    return status;
}

vg_status vgcuud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    r->state = VG_COMMAND_UNDONE;
    if (!r->count)
        return 0;
    selection sel(ctx, root);
    if (vg_is_fatal(sel.status))
        return sel.status;
    // Undo expects the parent to be the one selected object. With any other number selected, the
    // flags stay as they are and just the state changes.
    if (sel.count == 1) {
        deselect(sel.items[0]);
        for (uint32_t i = 0; i < r->count; ++i) {
            vg_object *o = static_cast<vg_object **>(r->array)[i];
            if (!deleted(o))
                select(o);
        }
    }
    return 0;
}

vg_status vgcurd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    r->state = VG_COMMAND_REDONE;
    if (!r->count)
        return 0;
    void *parent_object = nullptr;
    uint8_t same = 0;
    vg_status status = vgutsp(G(ctx), root, &parent_object, &same);
    // Several recorded objects need a shared parent from the lookup. A single one can do without,
    // because its own parent link serves as the fallback below.
    if ((!same || !parent_object) && r->count > 1)
        return VG_NOT_ONE_GROUP;
    auto **recorded = static_cast<vg_object **>(r->array);
    vg_object *parent = parent_object ? static_cast<vg_object *>(parent_object) : recorded[0]->parent;
    if (parent)
        select(parent);
    // The recorded list is kept as it is, so a further undo can select the same objects again.
    for (uint32_t i = 0; i < r->count; ++i)
        if (!deleted(recorded[i]))
            deselect(recorded[i]);
    return status;
}

vg_status vgcucm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

} // extern "C"
