// The group command (row 7): the selected members of one group move into a new group that
// takes the place of the topmost of them. Undo leaves the new group in its parent, marked
// deleted, with its member list as it was, so redo revives the same group; a commit after undo
// frees it.
#include <string.h>

#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

// Do and redo both pick members with this test, so redo relies on undo having selected them again.
inline bool groupable(const vg_object *o) { return qualifies(o, VG_ALLOW_GROUP); }

// Frees a new group that never became part of the drawing, or that an undone group left:
// its own clip shape with it, not the members it lists.
void free_group(vg_context *ctx, vg_group *g) {
    // In a group with a clip, slot 0 holds its own copy of the clip shape, whose parent is still
    // the group. The regrouped members already point back to the old parent, so the test keeps
    // them from being destroyed.
    if (g->clip && g->count > 0 && g->members[0]->parent == &g->base)
        vg_destroy(ctx, g->members[0]);
    vg_free(ctx, g->members);
    vg_free(ctx, g);
}

} // namespace

extern "C" {

vg_status vgcgdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    clear(u);
    selection sel(ctx, root);
    vg_status status = sel.status;
    if (vg_is_fatal(status))
        return status;
    // With nothing to group the command succeeds without a pending record, leaving the update
    // rectangle cleared.
    const uint32_t n = vgccop(ctx, sel.items, sel.count, VG_ALLOW_GROUP);
    if (n == 0)
        return 0;
    // All selected objects are compared, even those without the group permission, so one of them
    // under another parent refuses the command.
    vg_object *parent = vgccpr(ctx, sel.items, sel.count);
    if (!parent)
        return VG_NOT_ONE_GROUP;
    vg_group *p = group_of(parent);
    const vg_class *c = vg_class_of(ctx, parent);
    void *index = nullptr, *made = nullptr, *inner = nullptr, *outer = nullptr;
    // A clipped parent gives the new group a clip as well, which needs one more slot: three
    // members make a list of four.
    const int32_t inner_count = int32_t(n) + (p->clip ? 1 : 0);
    // Each allocation runs only if the one before it succeeded, so a non-null outer proves all
    // four. Everything that can fail for lack of memory is done before the drawing is touched, and
    // the failure path has only to free.
    vgehfk(&status, vg_alloc(ctx, &index, n * sizeof(uint32_t)));
    if (index)
        vgehfk(&status, vg_alloc(ctx, &made, c->object_size));
    if (made)
        vgehfk(&status, vg_alloc(ctx, &inner, size_t(inner_count) * sizeof(vg_object *)));
    // The parent keeps its ungrouped members plus the new group: five members with two grouped
    // need four slots.
    if (inner)
        vgehfk(&status, vg_alloc(ctx, &outer, size_t(p->count - int32_t(n) + 1) * sizeof(vg_object *)));
    vg_object *clip = nullptr;
    if (outer && p->clip)
        vgehfk(&status, vg_copy(ctx, p->members[0], ctx, &clip));
    vg_command_record *r = outer && (clip || !p->clip) ? new_record(ctx, 7, &status) : nullptr;
    if (!r) {
        if (clip)
            vg_destroy(ctx, clip);
        vg_free(ctx, outer);
        vg_free(ctx, inner);
        vg_free(ctx, made);
        vg_free(ctx, index);
        return status;
    }
    // The record now owns the index array, and vgcfoh will free it.
    r->array = index;
    r->count = n;
    // The new group takes the parent's class and attributes, none of its links or name.
    memcpy(made, parent, c->object_size);
    vg_group *g = group_of(static_cast<vg_object *>(made));
    // The byte copy brought the parent's own pointers along; they are reset so that two objects do
    // not hold the same ones.
    g->base.dependencies = nullptr;
    g->base.application_handle = 0;
    g->base.name = nullptr;
    g->base.parent = parent;
    g->base.flags = VG_FLAG_SELECTED;
    g->members = static_cast<vg_object **>(inner);
    g->count = inner_count;
    g->clip = 0;
    auto **kept = static_cast<vg_object **>(outer);
    auto *positions = static_cast<uint32_t *>(index);
    // The lists are filled from the back. With parent [A, B, C, D, E] and B and D chosen, the
    // parent becomes [A, C, new group, E], the group lists [B, D] and the positions are [1, 3].
    // This needs n to equal the number of groupable members in the parent.
    int32_t in_g = inner_count, in_p = p->count - int32_t(n) + 1, k = int32_t(n);
    bool placed = false;
    for (int32_t i = p->count - 1; i >= 0; --i) {
        vg_object *m = p->members[i];
        if (!groupable(m)) {
            kept[--in_p] = m;
            continue;
        }
        // The walk starts at the top, so the first groupable member met is the topmost and the
        // group takes its place.
        if (!placed) {
            kept[--in_p] = &g->base;
            placed = true;
        }
        g->members[--in_g] = m;
        m->parent = &g->base;
        deselect(m);
        positions[--k] = uint32_t(i);
    }
    // The backward fill stopped at slot 1 when there is a clip, leaving slot 0 for it.
    if (clip) {
        clip->parent = &g->base;
        g->members[0] = clip;
        g->clip = 1;
    }
    install_members(ctx, p, kept);
    p->count = p->count - int32_t(n) + 1;
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

// The first selected object is taken to be the new group, so it must still be the one selected.
// The group stays in the parent's list, hence the longer array.
vg_status vgcgud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r || (r->state != VG_COMMAND_DONE && r->state != VG_COMMAND_REDONE))
        return VG_UNDO_REFUSED;
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    if (!first)
        return VG_NOTHING_SELECTED;
    auto *grouped = static_cast<vg_object *>(first);
    vg_group *g = group_of(grouped);
    vg_group *p = group_of(grouped->parent);
    if (!p)
        return VG_NOT_ONE_GROUP;
    void *list = nullptr;
    vgehfk(&status, vg_alloc(ctx, &list, size_t(p->count + int32_t(r->count)) * sizeof(vg_object *)));
    if (!list)
        return status;
    // The state changes only once the allocation has succeeded, so a failed undo can be tried
    // again.
    r->state = VG_COMMAND_UNDONE;
    auto **members = static_cast<vg_object **>(list);
    auto *positions = static_cast<uint32_t *>(r->array);
    int32_t from_g = g->count, from_p = p->count, k = int32_t(r->count);
    // Positions are indexes in the original list and ascend, so a backward merge restores them.
    // From [A, C, group, E] with positions [1, 3] it makes [A, B, C, D, group, E]: the hidden
    // group ends up directly after D, where redo and commit look for it.
    for (int32_t j = p->count + int32_t(r->count) - 1; j >= 0; --j) {
        if (k > 0 && positions[k - 1] == uint32_t(j)) {
            --k;
            // The group's own list and count are read but not altered, so redo has only to set the
            // parent pointers again.
            vg_object *m = g->members[--from_g];
            m->parent = &p->base;
            select(m);
            members[j] = m;
        } else {
            vg_object *m = p->members[--from_p];
            if (m == grouped) {
                m->flags |= VG_FLAG_HIDDEN;
                deselect(m);
            }
            members[j] = m;
        }
    }
    install_members(ctx, p, members);
    p->count += int32_t(r->count);
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

vg_status vgcgrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r || r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    if (!first)
        return VG_NOTHING_SELECTED;
    vg_group *p = group_of(static_cast<vg_object *>(first)->parent);
    if (!p)
        return VG_NOT_ONE_GROUP;
    void *list = nullptr;
    vgehfk(&status, vg_alloc(ctx, &list, size_t(p->count - int32_t(r->count)) * sizeof(vg_object *)));
    if (!list)
        return status;
    r->state = VG_COMMAND_REDONE;
    auto **members = static_cast<vg_object **>(list);
    int32_t at = p->count - int32_t(r->count);
    vg_object *grouped = nullptr;
    // The hidden group fails groupable and is kept like any other member. From [A, B, C, D, group,
    // E] the walk keeps E, the group, C and A, and gives B and D back to the group.
    for (int32_t i = p->count - 1; i >= 0; --i) {
        vg_object *m = p->members[i];
        if (!groupable(m)) {
            members[--at] = m;
            continue;
        }
        // The first groupable member from the top is the last one grouped, so its upper neighbour
        // is the hidden group. That slot has already been visited, so selecting the group now
        // cannot make the loop treat it as a member.
        if (!grouped && i + 1 < p->count) {
            grouped = p->members[i + 1];
            grouped->flags = uint8_t((grouped->flags & ~VG_FLAG_HIDDEN) | VG_FLAG_SELECTED);
        }
        deselect(m);
        m->parent = grouped;
    }
    install_members(ctx, p, members);
    p->count -= int32_t(r->count);
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

vg_status vgcgcm(vg_context *ctx, vg_object *root) {
    vg_command_record *r = pending(ctx);
    if (!r)
        return VG_NO_PENDING_COMMAND;
    mark_changed(ctx, r);
    vg_status status = 0;
    // After a plain do or a redo the group belongs to the drawing and stays. The count test also
    // keeps the index below from wrapping when the record is empty.
    if (r->state == VG_COMMAND_UNDONE && r->count) {
        // The undone group lies just after the last grouped member in the parent.
        const uint32_t last = static_cast<uint32_t *>(r->array)[r->count - 1];
        vg_object *member = nullptr;
        void *first = nullptr;
        // Undo left the grouped members selected, so the first selected object leads to the parent
        // that holds the hidden group.
        vgehfk(&status, vgutfs(G(ctx), root, &first, 1));
        member = static_cast<vg_object *>(first);
        vg_group *p = member ? group_of(member->parent) : nullptr;
        if (p && last + 1 < uint32_t(p->count)) {
            vg_object *grouped = p->members[last + 1];
            // The group leaves the parent's list before its memory goes. free_group is used rather
            // than vg_destroy because the group still lists members that now belong to the parent.
            vgehfk(&status, vgogcd(ctx, &p->base, &grouped, 1, 0));
            free_group(ctx, group_of(grouped));
        }
    }
    // The positions were needed above, so the record is released last.
    vgcfph(ctx);
    return status;
}

} // extern "C"

// ---- Join (row 5) --------------------------------------------------------------------------------
// The selected objects join the one selected group beside them: those behind it go to the back of
// its list, those in front of it to the front, so the stacking order stays.

namespace {

// The target is selected too and must not be moved into itself.
inline bool joining(const vg_object *o, const vg_object *target) {
    return o != target && qualifies(o, VG_ALLOW_JOIN);
}

// Do and redo share this routine. A record already pending means a redo, whose index array is
// reused at its first size, so the members that qualify must be those that undo selected again.
vg_status join(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    if (!first)
        return vg_is_fatal(status) ? status : vg_status(VG_NOTHING_SELECTED);
    vg_object *q = static_cast<vg_object *>(first)->parent;
    if (!q)
        return VG_NOT_ONE_GROUP;
    selection sel(ctx, root);
    vgehfk(&status, sel.status);
    if (vg_is_fatal(status))
        return status;
    vg_object *target = nullptr;
    // All selected objects must be direct children of one parent, with exactly one group among
    // them. A second selected group refuses the command, since the target would be ambiguous.
    for (uint32_t i = 0; i < sel.count; ++i) {
        if (sel.items[i]->parent != q)
            return VG_NOT_ONE_GROUP;
        if (vglsup(ctx, VG_CLASS_GROUP, sel.items[i]->cls)) {
            if (target)
                return VG_NOT_ONE_SELECTED_GROUP;
            target = sel.items[i];
        }
    }
    if (!target)
        return VG_NOT_ONE_SELECTED_GROUP;
    if (!(permissions(target) & VG_ALLOW_JOIN))
        return VG_NOTHING_QUALIFIES;
    if (deleted(target))
        return VG_TARGET_DELETED;
    vg_group *g = group_of(q);
    uint32_t n = 0;
    for (int32_t i = 0; i < g->count; ++i)
        n += joining(g->members[i], target);
    if (n == 0)
        return VG_NOTHING_QUALIFIES;
    vg_command_record *r = pending(ctx);
    const bool fresh = !r;
    if (fresh) {
        void *index = nullptr;
        vgehfk(&status, vg_alloc(ctx, &index, n * sizeof(uint32_t)));
        r = index ? new_record(ctx, 5, &status) : nullptr;
        if (!r) {
            vg_free(ctx, index);
            return status;
        }
        r->array = index;
    }
    void *list = nullptr;
    vgehfk(&status, vg_alloc(ctx, &list, n * sizeof(vg_object *)));
    if (!list) {
        // A redo keeps its record when memory runs out here; only a record made in this call is
        // dropped.
        if (fresh)
            drop_pending(ctx);
        return status;
    }
    auto **moving = static_cast<vg_object **>(list);
    auto *positions = static_cast<uint32_t *>(r->array);
    uint32_t k = 0;
    int32_t after = 0;
    bool past_target = false;
    // Positions are taken before anything is removed. With [A, T, B, C], target T and A and B
    // joining, moving is [A, B], positions are [0, 2] and after is 1. Members below the target
    // come first, so the list splits cleanly at before.
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        if (m == target)
            past_target = true;
        if (!joining(m, target))
            continue;
        deselect(m);
        positions[k] = uint32_t(i);
        moving[k++] = m;
        after += past_target;
    }
    r->count = k;
    // Undo needs this split to tell which end of the target's list each object went to.
    r->extra[0] = after;
    const int32_t before = int32_t(k) - after;
    // The objects leave the old parent first, then enter the target in two runs, so a target
    // holding [X] becomes [A, X, B].
    vgehfk(&status, vgogcd(ctx, q, moving, int32_t(k), 0));
    if (before)
        vgehfk(&status, vgogsa(ctx, target, moving, before, 1));
    if (after)
        vgehfk(&status, vgogsa(ctx, target, moving + before, after, 0));
    vg_free(ctx, list);
    if (vg_is_fatal(status)) {
        drop_pending(ctx);
        return status;
    }
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

} // namespace

extern "C" {

vg_status vgcedo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) { return join(ctx, root, u); }

// Both lists are rebuilt directly from the recorded positions. The target must still be the first
// selected object and hold at least as many members as the record counts.
vg_status vgceud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    clear(u);
    vg_command_record *r = pending(ctx);
    if (!r || (r->state != VG_COMMAND_DONE && r->state != VG_COMMAND_REDONE))
        return VG_UNDO_REFUSED;
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    if (!first)
        return VG_NOTHING_SELECTED;
    vg_object *target = static_cast<vg_object *>(first);
    vg_group *t = group_of(target);
    vg_group *q = group_of(target->parent);
    const int32_t after = r->extra[0], before = int32_t(r->count) - after;
    if (!q || t->count < int32_t(r->count))
        return VG_NOT_ONE_GROUP;
    const int32_t total = q->count + int32_t(r->count);
    void *list = nullptr, *rest = nullptr;
    vgehfk(&status, vg_alloc(ctx, &list, size_t(total) * sizeof(vg_object *)));
    // A target that held nothing before the join gets no array at all, so a null rest is a failure
    // only when remaining is not zero.
    const int32_t remaining = t->count - int32_t(r->count);
    if (list && remaining)
        vgehfk(&status, vg_alloc(ctx, &rest, size_t(remaining) * sizeof(vg_object *)));
    if (!list || (remaining && !rest)) {
        vg_free(ctx, list);
        return status;
    }
    r->state = VG_COMMAND_UNDONE;
    // The joined objects: the run join put at the start of T's list, then the run at its end.
    auto joined = [&](uint32_t k) {
        // With [A, X, B] and one object at each end, k = 0 reads slot 0, which is A, and k = 1
        // reads slot 3 - 1 + 0 = 2, which is B.
        return int32_t(k) < before ? t->members[k] : t->members[t->count - after + (int32_t(k) - before)];
    };
    auto **members = static_cast<vg_object **>(list);
    auto *positions = static_cast<uint32_t *>(r->array);
    uint32_t k = 0;
    int32_t own = 0;
    // Ascending positions allow a forward merge: [T, C] with A and B at [0, 2] becomes [A, T, B,
    // C] again.
    for (int32_t j = 0; j < total; ++j) {
        if (k < r->count && positions[k] == uint32_t(j)) {
            vg_object *m = joined(k++);
            m->parent = &q->base;
            select(m);
            members[j] = m;
        } else {
            members[j] = q->members[own++];
        }
    }
    auto **kept = static_cast<vg_object **>(rest);
    for (int32_t i = 0; i < remaining; ++i)
        kept[i] = t->members[before + i];
    // Both merges read the old arrays, so neither list is replaced until they are finished.
    install_members(ctx, q, members);
    q->count = total;
    install_members(ctx, t, kept);
    t->count = remaining;
    // The lists were swapped by hand, so the target is marked stale here, before the bounds are
    // computed.
    target->flags |= VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE;
    vgehfk(&status, bounds(ctx, root));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

vg_status vgcerd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    vg_command_record *r = pending(ctx);
    if (!r || r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    // The record stays pending, which makes join reuse it instead of creating another.
    r->state = VG_COMMAND_REDONE;
    return join(ctx, root, u);
}

// The joined objects already belong to the target, so nothing is left to finish; row 5 carries
// 257, so the drawing counts as changed unless the join was undone.
vg_status vgcecm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

} // extern "C"
