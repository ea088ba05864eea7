// Commands that change which objects a drawing holds and how they are grouped: create one
// object (row 19), duplicate the selection (row 20) and ungroup (row 26). What they take away
// only gets the deleted bit and stays in its group, so undo can bring it back; the commit
// destroys what the final state no longer holds.
#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

// Valid only for the records of create and duplicate. Ungroup and remove from group keep uint32_t
// positions in the same array field.
vg_object **objects_of(vg_command_record *r) { return static_cast<vg_object **>(r->array); }

// Returns a reference, so that the do can store the new object through it and undo, redo and
// commit can read it back.
vg_object *&created(vg_command_record *r) { return r->object; }

// The update area is the object's own drawn rectangle, read after bounds has run over the root.
// Undo uses it too, so the area the hidden object covered is reported.
vg_status create_update(vg_context *ctx, vg_object *root, vg_update_record *u, vg_object *o) {
    clear(u);
    const vg_status s = bounds(ctx, root);
    set_rect(u, o->drawn);
    return s;
}

} // namespace

extern "C" {

vg_status vgdcdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    if (!argument)
        return VG_ARGUMENT_MISSING;
    selection sel(ctx, root);
    vg_status status = sel.status;
    if (vg_is_fatal(status))
        return status;
    for (uint32_t i = 0; i < sel.count; ++i)
        deselect(sel.items[i]);
    vg_object *o = nullptr;
    vgehfk(&status, vg_create(ctx, &o, argument));
    if (!o || vg_is_fatal(status)) {
        if (o)
            vg_destroy(ctx, o);
        return status;
    }
    // Creation is settled before insertion, so the failure branch above only has an object to
    // destroy, while the one below may also have to take it out of the root.
    const vg_status inserted = vgogsa(ctx, root, &o, 1, 0);
    vg_command_record *r = vg_is_fatal(inserted) ? nullptr : new_record(ctx, 19, &status);
    if (!r) {
        vgehfk(&status, inserted);
        // The parent shows whether the insertion took hold; the object must leave the member list
        // before it is destroyed, or the list would keep a dangling pointer.
        if (o->parent)
            vgogcd(ctx, root, &o, 1, 0);
        vg_destroy(ctx, o);
        return status;
    }
    // The record keeps the former selection, which undo selects again. The release hands the array
    // over, because it has to outlive sel.
    r->count = sel.count;
    r->array = sel.release();
    created(r) = o;
    vgehfk(&status, create_update(ctx, root, u, o));
    return status;
}

vg_status vgdcud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    vg_object *o = created(r);
    // The object stays in its group with the hidden bit set, so redo only has to clear the bit and
    // needs no new insertion.
    o->flags |= VG_FLAG_HIDDEN;
    deselect(o);
    for (uint32_t i = 0; i < r->count; ++i)
        select(objects_of(r)[i]);
    r->state = VG_COMMAND_UNDONE;
    return create_update(ctx, root, u, o);
}

vg_status vgdcrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    for (uint32_t i = 0; i < r->count; ++i)
        deselect(objects_of(r)[i]);
    vg_object *o = created(r);
    o->flags &= uint8_t(~VG_FLAG_HIDDEN);
    r->state = VG_COMMAND_REDONE;
    return create_update(ctx, root, u, o);
}

vg_status vgdccm(vg_context *ctx, vg_object *root) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    mark_changed(ctx, r);
    vg_status status = 0;
    // Only after an undo is the created object absent from the final drawing. In the other states
    // it belongs to the drawing and must survive the record.
    if (r->state == VG_COMMAND_UNDONE) {
        vg_object *o = created(r);
        if (o->parent)
            vgehfk(&status, vgogcd(ctx, o->parent ? o->parent : root, &o, 1, 0));
        vgehfk(&status, vg_destroy(ctx, o));
    }
    vgcfoh(ctx);
    return status;
}

vg_status vgdddo(vg_context *ctx, vg_object *root, vg_update_record *u, void *argument) {
    clear(u);
    const auto *arg = static_cast<const int32_t *>(argument); // limits x, y, width, height, dx, dy
    int32_t dx = 0, dy = 0;
    // One nonzero component is enough for both to be taken from the argument, so an offset of 50,
    // 0 moves the copies purely sideways.
    if (arg && (arg[4] || arg[5])) {
        dx = arg[4];
        dy = arg[5];
    } else {
        // The default offset is 0.12 inch across and 0.10 inch down in drawing units: 300 units
        // per inch give 36 and 30. The product is formed in 64 bits so that a high resolution
        // cannot overflow it, and the division drops the fraction.
        dx = int32_t(int64_t(ctx->util.units_per_inch_x) * 12 / 100);
        dy = int32_t(int64_t(ctx->util.units_per_inch_y) * 10 / 100);
    }
    vg_status status = 0;
    // Limits whose width and height are both 0 count as no limits, and the test is skipped.
    if (arg && (arg[2] || arg[3])) {
        vgehfk(&status, vg_boxes(ctx, root, 5));
        selection sel(ctx, root);
        vg_rect area{};
        // The union covers the selected objects as a whole, so the copies keep their arrangement:
        // either all of them are offset or none is, in both directions.
        if (frame_union(sel.items, sel.count, VG_ALLOW_DUPLICATE, &area)) {
            area.x += dx;
            area.y += dy;
            // Copies that would leave the limits are made in place.
            if (past_limits(ctx, area, vg_rect{arg[0], arg[1], arg[2], arg[3]}, "vgiadext"))
                dx = dy = 0;
        }
    }
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    // This return comes before the first deselect, so a selection without anything to duplicate
    // stays as it was.
    if (vgccop(ctx, sel.items, sel.count, VG_ALLOW_DUPLICATE) == 0)
        return VG_NOTHING_QUALIFIES;
    // The copies made so far, so that a failure can take them out again and change nothing.
    void *made = nullptr;
    // Sized for the whole selection, which is an upper bound, because objects that may not be
    // duplicated are skipped and n can end below sel.count.
    vgehfk(&status, vg_alloc(ctx, &made, sel.count * sizeof(vg_object *)));
    if (!made)
        return status;
    auto **copies = static_cast<vg_object **>(made);
    uint32_t n = 0;
    const vg_point offset{dx, dy};
    for (uint32_t i = 0; i < sel.count && !vg_is_fatal(status); ++i) {
        vg_object *o = sel.items[i];
        if (deleted(o) || !(permissions(o) & VG_ALLOW_DUPLICATE)) {
            // A skipped object loses its selection but remains in sel.items, so both the failure
            // path and undo select it again.
            deselect(o);
            continue;
        }
        vg_object *copy = nullptr;
        vgehfk(&status, vg_copy(ctx, o, ctx, &copy));
        if (!copy)
            break;
        if (ctx->duplicate_hook)
            vgehfk(&status, ctx->duplicate_hook(ctx, o, ctx, copy));
        // Selection passes from source to copy. Undo depends on this, since it finds the copies by
        // collecting the current selection.
        deselect(o);
        select(copy);
        vgehfk(&status, vg_move(ctx, copy, &offset));
        int32_t p = 0;
        vg_object *parent = o->parent ? o->parent : root;
        vgehfk(&status, vgogwr(ctx, group_of(parent), o, &p));
        // The insert position counts from one while p counts from zero, so p + 2 is the place
        // directly in front of the source. A source at index 3 gets its copy at index 4.
        const vg_status inserted = vgogsa(ctx, parent, &copy, 1, p + 2);
        vgehfk(&status, inserted);
        // A copy that did not get into the group is destroyed here and kept out of copies, so the
        // clean-up below handles inserted ones only.
        if (vg_is_fatal(inserted))
            vg_destroy(ctx, copy);
        else
            copies[n++] = copy;
    }
    vg_command_record *r = nullptr;
    if (!vg_is_fatal(status)) {
        vgehfk(&status, bounds(ctx, root));
        vgehfk(&status, selection_box(ctx, root, u));
        r = new_record(ctx, 20, &status);
    }
    // Reached with a fatal status or without a record. Each copy is taken out of its parent before
    // it is destroyed, the former selection returns, and u is cleared because the selection box
    // may already have been written to it.
    if (!r) {
        for (uint32_t i = 0; i < n; ++i) {
            vgogcd(ctx, copies[i]->parent, &copies[i], 1, 0);
            vg_destroy(ctx, copies[i]);
        }
        for (uint32_t i = 0; i < sel.count; ++i)
            select(sel.items[i]);
        vg_free(ctx, made);
        clear(u);
        return status;
    }
    vg_free(ctx, made);
    r->count = sel.count;
    r->array = sel.release();
    return status;
}

// Undo and redo exchange two sets: while the copies are selected the record holds the sources, and
// after undo the sources are selected and the record holds the copies.
vg_status vgddud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state == VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    // The box is taken while the copies are still selected, so that the update covers the area
    // they disappear from.
    vg_status status = selection_box(ctx, root, u);
    selection copies(ctx, root);
    if (vg_is_fatal(copies.status))
        return copies.status;
    for (uint32_t i = 0; i < copies.count; ++i) {
        copies.items[i]->flags |= VG_FLAG_HIDDEN;
        deselect(copies.items[i]);
    }
    for (uint32_t i = 0; i < r->count; ++i)
        select(objects_of(r)[i]);
    vgehfk(&status, bounds(ctx, root));
    // The old array can go only now, after the sources have been selected from it. The copies take
    // its place, ready for redo or for the commit.
    vg_free(ctx, r->array);
    r->count = copies.count;
    r->array = copies.release();
    r->state = VG_COMMAND_UNDONE;
    return status;
}

vg_status vgddrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    if (r->state != VG_COMMAND_UNDONE)
        return VG_UNDO_REFUSED;
    selection sources(ctx, root);
    if (vg_is_fatal(sources.status))
        return sources.status;
    for (uint32_t i = 0; i < sources.count; ++i)
        deselect(sources.items[i]);
    for (uint32_t i = 0; i < r->count; ++i) {
        objects_of(r)[i]->flags &= uint8_t(~VG_FLAG_HIDDEN);
        select(objects_of(r)[i]);
    }
    vg_status status = bounds(ctx, root);
    // In redo the box comes last, once the copies are visible and selected again, so that it
    // covers where they reappear.
    vgehfk(&status, selection_box(ctx, root, u));
    vg_free(ctx, r->array);
    r->count = sources.count;
    r->array = sources.release();
    r->state = VG_COMMAND_REDONE;
    return status;
}

vg_status vgddcm(vg_context *ctx, vg_object *) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    mark_changed(ctx, r);
    vg_status status = 0;
    // Only in the undone state does the array hold the copies. After a do or redo it holds the
    // sources, and destroying those would take objects out of the drawing.
    if (r->state == VG_COMMAND_UNDONE)
        for (uint32_t i = 0; i < r->count; ++i) {
            vg_object *c = objects_of(r)[i];
            if (c->parent)
                vgehfk(&status, vgogcd(ctx, c->parent, &c, 1, 1));
            vgehfk(&status, vg_destroy(ctx, c));
        }
    vgcfoh(ctx);
    return status;
}

// The members move into the parent's list directly behind the group, and the group stays there
// hidden. Its own member list and count are left alone, so undo only has to point the members back
// at it and close the gaps in the parent.
vg_status vgdudo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    clear(u);
    selection sel(ctx, root);
    vg_status status = sel.status;
    if (vg_is_fatal(status))
        return status;
    if (sel.count != 1 || !vglsup(ctx, VG_CLASS_GROUP, sel.items[0]->cls))
        return VG_NOT_ONE_SELECTED_GROUP;
    vg_object *group = sel.items[0];
    if (!(permissions(group) & VG_ALLOW_UNGROUP))
        return VG_NOTHING_QUALIFIES;
    vg_group *g = group_of(group);
    // In a clipping group member 0 is the clip shape. It does not leave, so the leaving members
    // start at 1.
    const int32_t first = g->clip ? 1 : 0;
    const int32_t leaving = g->count - first;
    // A clipping group holding only its clip shape has nothing to give its parent.
    if (leaving <= 0 || !group->parent)
        return VG_NOTHING_QUALIFIES;
    vg_group *p = group_of(group->parent);
    void *list = nullptr, *index = nullptr;
    // The list has room for the old members plus the leaving ones, without saving a slot, because
    // the hidden group keeps its own.
    vgehfk(&status, vg_alloc(ctx, &list, size_t(p->count + leaving) * sizeof(vg_object *)));
    if (list)
        vgehfk(&status, vg_alloc(ctx, &index, size_t(leaving) * sizeof(uint32_t)));
    vg_command_record *r = index ? new_record(ctx, 26, &status) : nullptr;
    if (!r) {
        vg_free(ctx, index);
        vg_free(ctx, list);
        return status;
    }
    r->array = index;
    r->count = uint32_t(leaving);
    auto **members = static_cast<vg_object **>(list);
    auto *positions = static_cast<uint32_t *>(index);
    int32_t at = p->count + leaving;
    // Filling from the end puts the group in first and its members below it. Parent A G B with G
    // holding x y becomes A x y G B, with positions 1 and 2. The group is therefore found at the
    // last position plus one, which undo and commit rely on.
    for (int32_t i = p->count - 1; i >= 0; --i) {
        vg_object *m = p->members[i];
        members[--at] = m;
        if (m != group)
            continue;
        m->flags |= VG_FLAG_HIDDEN;
        deselect(m);
        for (int32_t k = g->count - 1; k >= first; --k) {
            vg_object *leaver = g->members[k];
            members[--at] = leaver;
            positions[k - first] = uint32_t(at);
            leaver->parent = &p->base;
            // A member that was already deleted moves along to keep its place in the order, but it
            // must not turn up in the new selection.
            if (!deleted(leaver))
                select(leaver);
        }
    }
    install_members(ctx, p, members);
    p->count += leaving;
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

vg_status vgduud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r || (r->state != VG_COMMAND_DONE && r->state != VG_COMMAND_REDONE))
        return VG_UNDO_REFUSED;
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    if (!first)
        return VG_NOTHING_SELECTED;
    vg_group *p = group_of(static_cast<vg_object *>(first)->parent);
    auto *positions = static_cast<uint32_t *>(r->array);
    // The do refuses a group with nothing to give, so the record has at least one position and
    // this index is valid.
    const uint32_t last = positions[r->count - 1];
    if (last + 1 >= uint32_t(p->count))
        return VG_NOT_ONE_GROUP;
    // The pointer is fetched before the loop below, which shifts the group to a lower index.
    vg_object *group = p->members[last + 1];
    int32_t kept = 0;
    uint32_t k = 0;
    // Compacts the parent in place: kept never runs ahead of i, so no unread member is
    // overwritten. A x y G B with positions 1 and 2 shrinks to A G B, and x and y are still listed
    // in G.
    for (int32_t i = 0; i < p->count; ++i) {
        vg_object *m = p->members[i];
        if (k < r->count && positions[k] == uint32_t(i)) {
            ++k;
            m->parent = group;
            deselect(m);
        } else {
            p->members[kept++] = m;
        }
    }
    p->count = kept;
    group->flags &= uint8_t(~VG_FLAG_HIDDEN);
    select(group);
    r->state = VG_COMMAND_UNDONE;
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

vg_status vgdurd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r || r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    // Redo runs the do again on the group that undo left selected. The do makes a record of its
    // own, so the old one is dealt with first, and the redone state is set on the new record if
    // one was left.
    vgcfph(ctx);
    const vg_status status = vgdudo(ctx, root, u, nullptr);
    if (ctx->pending_command)
        ctx->pending_command->state = VG_COMMAND_REDONE;
    return status;
}

vg_status vgducm(vg_context *ctx, vg_object *root) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    mark_changed(ctx, r);
    vg_status status = 0;
    // After an undo the group is back in use with its members, so there is nothing to destroy.
    if (r->state != VG_COMMAND_UNDONE) {
        void *first = nullptr;
        vgehfk(&status, vgutfs(G(ctx), root, &first, 1));
        vg_group *p = first ? group_of(static_cast<vg_object *>(first)->parent) : nullptr;
        const uint32_t last = static_cast<uint32_t *>(r->array)[r->count - 1];
        if (!p) {
            vgehfk(&status, VG_NOTHING_SELECTED);
        } else if (last + 1 < uint32_t(p->count)) {
            vg_object *group = p->members[last + 1];
            vg_group *g = group_of(group);
            // The group is unlinked first, then its count is cut, then it is destroyed; destroying
            // it with the old count would still list members that now belong to the parent.
            vgehfk(&status, vgogcd(ctx, &p->base, &group, 1, 0));
            // Its former members belong to the parent now; only the clip shape is its own.
            g->count = g->clip ? 1 : 0;
            vgehfk(&status, vg_destroy(ctx, group));
        }
    }
    vgcfoh(ctx);
    return status;
}

} // extern "C"

// ---- Remove from group (row 21) ----------------------------------------------------------------
// The selected members of a group leave it for its parent, those that lay in front of every
// member that stays going in front of the group, the others behind it. The group stays selected
// (empty or not) until the commit, which destroys it when it was emptied.

namespace {

// Serves both do and redo, told apart by the pending record: a do finds none and makes one, a redo
// refills the existing array. That array is large enough, since undo selects just the members it
// put back.
vg_status remove_from_group(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    if (!first)
        return vg_is_fatal(status) ? status : vg_status(VG_NOTHING_SELECTED);
    vg_object *group = static_cast<vg_object *>(first)->parent;
    // The group needs a parent to receive the members, so members lying directly in the root
    // cannot be removed this way.
    if (!group || group == root || !group->parent)
        return VG_SELECTION_OUTSIDE_GROUP;
    vg_object *holder = group->parent;
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    for (uint32_t i = 0; i < sel.count; ++i)
        if (sel.items[i]->parent != group)
            return VG_NOT_ONE_GROUP;
    vg_command_record *r = pending(ctx);
    if (!r) {
        void *index = nullptr;
        vgehfk(&status, vg_alloc(ctx, &index, sel.count * sizeof(uint32_t)));
        r = index ? new_record(ctx, 21, &status) : nullptr;
        if (!r) {
            vg_free(ctx, index);
            return status;
        }
        r->array = index;
    }
    vg_group *g = group_of(group);
    void *list = nullptr;
    vgehfk(&status, vg_alloc(ctx, &list, sel.count * sizeof(vg_object *)));
    if (!list) {
        drop_pending(ctx);
        return status;
    }
    auto **leaving = static_cast<vg_object **>(list);
    auto *positions = static_cast<uint32_t *>(r->array);
    uint32_t n = 0;
    int32_t trailing = 0;
    // Trailing counts the unbroken run of leaving members at the front end, as each member that
    // stays resets it. With a S b c and only S staying, positions are 0, 2, 3 and trailing is 2: b
    // and c go in front of the group, a behind it.
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        if (qualifies(m, VG_ALLOW_REMOVE) && n < sel.count) {
            deselect(m);
            positions[n] = uint32_t(i);
            leaving[n++] = m;
            ++trailing;
        } else {
            trailing = 0;
        }
    }
    r->count = n;
    r->extra[0] = trailing;
    // The group becomes the selection because undo and commit look it up as the first selected
    // object.
    select(group);
    vgehfk(&status, vgogcd(ctx, group, leaving, int32_t(n), 0));
    int32_t p = 0;
    vgehfk(&status, vgogwr(ctx, group_of(holder), group, &p));
    const int32_t before = int32_t(n) - trailing;
    // The front part goes in first. Inserting behind the group moves it up, and p + 2 would then
    // no longer be the place in front of it. Holder P G Q becomes P G b c Q and then P a G b c Q.
    if (trailing)
        vgehfk(&status, vgogsa(ctx, holder, leaving + before, trailing, p + 2));
    if (before)
        vgehfk(&status, vgogsa(ctx, holder, leaving, before, p + 1));
    vg_free(ctx, list);
    group->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

} // namespace

extern "C" {

vg_status vgdedo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    return remove_from_group(ctx, root, u);
}

vg_status vgdeud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r || (r->state != VG_COMMAND_DONE && r->state != VG_COMMAND_REDONE))
        return VG_UNDO_REFUSED;
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    if (!first)
        return VG_NOTHING_SELECTED;
    vg_object *group = static_cast<vg_object *>(first);
    vg_group *g = group_of(group);
    vg_group *h = group_of(group->parent);
    int32_t p = 0;
    if (!h || vg_is_fatal(vgogwr(ctx, h, group, &p)))
        return VG_NOT_ONE_GROUP;
    const int32_t before = int32_t(r->count) - r->extra[0];
    // The members must still lie directly around the group, before of them behind it and the rest
    // in front. Passing this test also means the holder has more members than the record counts.
    if (p - before < 0 || p + r->extra[0] >= h->count)
        return VG_NOT_ONE_GROUP;
    const int32_t total = g->count + int32_t(r->count);
    void *list = nullptr, *rest = nullptr;
    vgehfk(&status, vg_alloc(ctx, &list, size_t(total) * sizeof(vg_object *)));
    if (list && h->count > int32_t(r->count))
        vgehfk(&status, vg_alloc(ctx, &rest, size_t(h->count - int32_t(r->count)) * sizeof(vg_object *)));
    if (!list || (!rest && h->count > int32_t(r->count))) {
        vg_free(ctx, list);
        return status;
    }
    // No return on failure follows, so the state changes only once both lists have been allocated.
    r->state = VG_COMMAND_UNDONE;
    // The members back in H's order: those behind the group, then those in front of it.
    auto returning = [&](uint32_t k) {
        // In P a G b c Q the group is at 2 and before is 1, so k = 0 reads index 1, and k = 1 and
        // 2 read 3 and 4, skipping the group itself.
        return k < uint32_t(before) ? h->members[p - before + int32_t(k)] : h->members[p + 1 + int32_t(k) - before];
    };
    auto **members = static_cast<vg_object **>(list);
    auto *positions = static_cast<uint32_t *>(r->array);
    uint32_t k = 0;
    int32_t own = 0;
    for (int32_t j = 0; j < total; ++j) {
        // Recorded slots take the returning members and the others the group's own in order:
        // positions 0, 2, 3 and the remaining S give a S b c again.
        if (k < r->count && positions[k] == uint32_t(j)) {
            vg_object *m = returning(k++);
            m->parent = group;
            select(m);
            members[j] = m;
        } else {
            members[j] = g->members[own++];
        }
    }
    auto **kept = static_cast<vg_object **>(rest);
    int32_t at = 0;
    for (int32_t i = 0; i < h->count; ++i)
        if (i < p - before || i == p || i > p + r->extra[0])
            kept[at++] = h->members[i];
    install_members(ctx, g, members);
    g->count = total;
    install_members(ctx, h, kept);
    h->count = at;
    deselect(group);
    group->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

vg_status vgderd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r || r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    // The record stays pending through the call, so the shared routine reuses it and the redone
    // state set here is kept.
    r->state = VG_COMMAND_REDONE;
    return remove_from_group(ctx, root, u);
}

vg_status vgdecm(vg_context *ctx, vg_object *root) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    mark_changed(ctx, r);
    vg_status status = 0;
    if (r->state != VG_COMMAND_UNDONE) {
        void *first = nullptr;
        vgehfk(&status, vgutfs(G(ctx), root, &first, 1));
        auto *group = static_cast<vg_object *>(first);
        // The selected object is checked to be a group before its count is read. A group that
        // still has members stays in the drawing, and after an undo this whole step is skipped.
        if (group && vglsup(ctx, VG_CLASS_GROUP, group->cls) && group_of(group)->count == 0 && group->parent) {
            vgehfk(&status, vgogcd(ctx, group->parent, &group, 1, 1));
            vgehfk(&status, vg_destroy(ctx, group));
        }
    }
    vgcfoh(ctx);
    return status;
}

} // extern "C"
