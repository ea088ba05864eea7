// Commands that change the stacking order of the selected members of one group: send backward
// (row 2), bring to front (row 6), send to back (row 18) and bring forward (row 22). A group's
// member list is its stacking order, first member at the back. Undo and redo of all four are
// one restore, which leaves in the record where the next restore puts the members.
#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

// What every stacking do starts with: the qualifying count, the group, a record with an index
// array of that count. Null group with status 0 when nothing qualifies and `none` is 0.
struct start {
    vg_group *group = nullptr;
    vg_command_record *record = nullptr;
    uint32_t *index = nullptr;
    uint32_t qualifying = 0;
    vg_status status = 0;
};

// The group is set last, so a null group tells the caller of every early return, whatever the
// status says. Until the record takes over the index array, a failure here has to free it. No
// member has moved when this returns.
start begin(vg_context *ctx, vg_object *root, vg_update_record *u, uint8_t row, uint32_t bit, vg_status none) {
    start s;
    clear(u);
    selection sel(ctx, root);
    s.status = sel.status;
    if (vg_is_fatal(s.status))
        return s;
    s.qualifying = vgccop(ctx, sel.items, sel.count, bit);
    if (s.qualifying == 0) {
        s.status = none;
        return s;
    }
    vgehfk(&s.status, bounds(ctx, root));
    vg_object *parent = vgccpr(ctx, sel.items, sel.count);
    if (!parent) {
        s.status = VG_NOT_ONE_GROUP;
        return s;
    }
    void *p = nullptr;
    vgehfk(&s.status, vg_alloc(ctx, &p, s.qualifying * sizeof(uint32_t)));
    if (!p)
        return s;
    s.record = new_record(ctx, row, &s.status);
    if (!s.record) {
        vg_free(ctx, p);
        return s;
    }
    s.record->array = p;
    s.record->count = s.qualifying;
    s.index = static_cast<uint32_t *>(p);
    s.group = group_of(parent);
    return s;
}

vg_rect bounding_of(vg_object *o) { return o->drawn; }

bool overlap(const vg_rect &a, const vg_rect &b) { return vgucpr(&a, &b) != 0; }

void swap_members(vg_group *g, int32_t a, int32_t b) {
    vg_object *t = g->members[a];
    g->members[a] = g->members[b];
    g->members[b] = t;
}

// Front or back: qualifying members gather at one end in their order.
vg_status gather(vg_context *ctx, vg_object *root, vg_update_record *u, uint8_t row, uint32_t bit, bool to_front,
                 vg_status none) {
    start s = begin(ctx, root, u, row, bit, none);
    if (!s.group)
        return s.status;
    vg_group *g = s.group;
    void *p = nullptr;
    vgehfk(&s.status, vg_alloc(ctx, &p, size_t(g->count) * sizeof(vg_object *)));
    if (!p) {
        // The record from begin is already pending at this point, so it has to go, or a do that
        // moved nothing could later be undone.
        drop_pending(ctx);
        return s.status;
    }
    auto **list = static_cast<vg_object **>(p);
    // Despite their names, front is the write position for members that stay and back the one for
    // qualifying members. With members A B C D E and B, D qualifying, bringing to front starts
    // them at 0 and 3 and gives A C E B D; sending to back starts them at 2 and 0 and gives B D A
    // C E.
    uint32_t front = to_front ? 0 : s.qualifying, back = to_front ? uint32_t(g->count) - s.qualifying : 0;
    uint32_t k = 0;
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        if (qualifies(m, bit)) {
            list[back++] = m;
            // Old positions are stored in ascending order, 1 and 3 in the example above. The
            // restore compares them with a rising slot number and would miss entries in another
            // order.
            s.index[k++] = uint32_t(i);
        } else {
            list[front++] = m;
        }
    }
    install_members(ctx, g, list);
    vgehfk(&s.status, selection_box(ctx, &g->base, u));
    return s.status;
}

// The bit has to be the one the do used, because the restore finds the moved members again by that
// permission and not by stored pointers.
vg_status undo_restore(vg_context *ctx, vg_object *root, vg_update_record *u, uint32_t bit) {
    vg_command_record *r = pending(ctx);
    if (!r || (r->state != VG_COMMAND_DONE && r->state != VG_COMMAND_REDONE))
        return VG_UNDO_REFUSED;
    r->state = VG_COMMAND_UNDONE;
    return vgdfrs(ctx, root, r, bit, u);
}

vg_status redo_restore(vg_context *ctx, vg_object *root, vg_update_record *u, uint32_t bit) {
    vg_command_record *r = pending(ctx);
    if (!r || r->state != VG_COMMAND_UNDONE)
        return VG_REDO_REFUSED;
    r->state = VG_COMMAND_REDONE;
    return vgdfrs(ctx, root, r, bit, u);
}

} // namespace

extern "C" {

// Rebuilds the order by filling slots from the back of the stack: a slot named in the index array
// takes the next qualifying member, any other slot the next one that does not qualify. With A C E
// B D and index 1, 3 this gives A B C D E and leaves 3, 4 in the array; running it again gives A C
// E B D and 1, 3.
vg_status vgdfrs(vg_context *ctx, vg_object *root, vg_command_record *record, uint32_t mask, vg_update_record *u) {
    clear(u);
    void *first = nullptr;
    vg_status status = vgutfs(G(ctx), root, &first, 1);
    if (!first)
        return vg_is_fatal(status) ? status : vg_status(VG_NOTHING_SELECTED);
    vg_group *g = group_of(static_cast<vg_object *>(first)->parent);
    if (!g)
        return VG_NOT_ONE_GROUP;
    void *p = nullptr;
    vgehfk(&status, vg_alloc(ctx, &p, size_t(g->count) * sizeof(vg_object *)));
    if (!p)
        return status;
    auto **list = static_cast<vg_object **>(p);
    auto *index = static_cast<uint32_t *>(record->array);
    int32_t q = 0, pq = 0;
    uint32_t i = 0;
    bool complete = true;
    for (int32_t j = 0; j < g->count && complete; ++j) {
        if (i < record->count && index[i] == uint32_t(j)) {
            while (pq < g->count && !qualifies(g->members[pq], mask))
                ++pq;
            complete = pq < g->count;
            if (complete) {
                list[j] = g->members[pq];
                // The entry is overwritten with the slot the member is taken from, which is where
                // the next restore has to put it. This is possible in place because the old value
                // has just been used and i moves past it.
                index[i++] = uint32_t(pq++);
            }
        } else {
            while (q < g->count && qualifies(g->members[q], mask))
                ++q;
            complete = q < g->count;
            if (complete)
                list[j] = g->members[q++];
        }
    }
    // A selection other than the one the command left cannot be put back.
    if (!complete || i != record->count) {
        vg_free(ctx, list);
        return VG_NOT_ONE_GROUP;
    }
    install_members(ctx, g, list);
    vgehfk(&status, vg_boxes(ctx, &g->base, 3));
    vgehfk(&status, selection_box(ctx, root, u));
    return status;
}

// With nothing to move this returns status 0 and leaves no record, while sending to back reports
// VG_NOTHING_QUALIFIES.
vg_status vgcfdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    return gather(ctx, root, u, 6, VG_ALLOW_TO_FRONT, true, 0);
}
vg_status vgcfud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return undo_restore(ctx, root, u, VG_ALLOW_TO_FRONT);
}
vg_status vgcfrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return redo_restore(ctx, root, u, VG_ALLOW_TO_FRONT);
}
// Stacking only permutes the member list, so no object is left over for the commit to destroy.
vg_status vgcfcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgdbdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    return gather(ctx, root, u, 18, VG_ALLOW_TO_BACK, false, VG_NOTHING_QUALIFIES);
}
vg_status vgdbud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return undo_restore(ctx, root, u, VG_ALLOW_TO_BACK);
}
vg_status vgdbrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return redo_restore(ctx, root, u, VG_ALLOW_TO_BACK);
}
vg_status vgdbcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgcbdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    const uint32_t bit = VG_ALLOW_BACKWARD;
    start s = begin(ctx, root, u, 2, bit, 0);
    if (!s.group)
        return s.status;
    vg_group *g = s.group;
    // The box is taken before any member moves, and u serves both as the caller's update and as
    // the area for the overlap test.
    vgehfk(&s.status, selection_box(ctx, &g->base, u));
    const vg_rect area{u->x, u->y, u->width, u->height};
    // The nearest unselected object below the selection that overlaps it.
    int32_t c = -1;
    bool seen_qualifying = false;
    // Below the first qualifying member, c ends as the highest overlapping member. If there is
    // none, only the first unselected member above that run of qualifying ones is still tested,
    // and c stays -1 if it does not overlap.
    for (int32_t i = 0; i < g->count; ++i) {
        vg_object *m = g->members[i];
        if (qualifies(m, bit)) {
            if (c >= 0)
                break;
            seen_qualifying = true;
            continue;
        }
        if (overlap(bounding_of(m), area))
            c = i;
        if (seen_qualifying)
            break;
    }
    uint32_t k = 0;
    for (int32_t m = 0; m < g->count; ++m) {
        if (!qualifies(g->members[m], bit))
            continue;
        int32_t target;
        // Members at or above c line up directly behind the overlapped one, and c advances with
        // it. In A Q1 Y Q2 with A overlapped, Q1 goes to 0 and Q2 to 1, giving Q1 Q2 A Y. The
        // others move back one step, and a member at 0 stays there.
        if (c >= 0 && m >= c)
            target = c++;
        else
            target = m > 0 ? m - 1 : 0;
        // The swaps touch no slot above m, so m is still the member's position from before the
        // command when it is recorded.
        s.index[k++] = uint32_t(m);
        for (int32_t at = m; at > target; --at)
            swap_members(g, at, at - 1);
    }
    return s.status;
}
vg_status vgcbud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return undo_restore(ctx, root, u, VG_ALLOW_BACKWARD);
}
vg_status vgcbrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return redo_restore(ctx, root, u, VG_ALLOW_BACKWARD);
}
vg_status vgcbcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

vg_status vgdfdo(vg_context *ctx, vg_object *root, vg_update_record *u, void *) {
    const uint32_t bit = VG_ALLOW_FORWARD;
    start s = begin(ctx, root, u, 22, bit, 0);
    if (!s.group)
        return s.status;
    vg_group *g = s.group;
    vgehfk(&s.status, selection_box(ctx, &g->base, u));
    const vg_rect area{u->x, u->y, u->width, u->height};
    int32_t c = -1;
    bool seen_qualifying = false;
    // The mirror of the backward search: it runs from the front, so c ends as the lowest
    // overlapping member above the topmost qualifying one.
    for (int32_t i = g->count - 1; i >= 0; --i) {
        vg_object *m = g->members[i];
        if (qualifies(m, bit)) {
            if (c >= 0)
                break;
            seen_qualifying = true;
            continue;
        }
        if (overlap(bounding_of(m), area))
            c = i;
        if (seen_qualifying)
            break;
    }
    // The walk goes from front to back, so the array is filled from its end to come out ascending,
    // as vgdfrs needs it.
    uint32_t k = s.qualifying;
    for (int32_t m = g->count - 1; m >= 0; --m) {
        if (!qualifies(g->members[m], bit))
            continue;
        int32_t target;
        // In Q Y A X with A overlapped, c is 2, so Q moves to 2 and gives Y A Q X. A further
        // qualifying member would stop at 1, just behind it.
        if (c >= 0 && c >= m)
            target = c--;
        else
            target = m + 1;
        s.index[--k] = uint32_t(m);
        // A member already at the front stays, but its position has been recorded first, since the
        // restore expects an entry for each qualifying member.
        if (target >= g->count)
            continue;
        for (int32_t at = m; at < target; ++at)
            swap_members(g, at, at + 1);
    }
    return s.status;
}
vg_status vgdfud(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return undo_restore(ctx, root, u, VG_ALLOW_FORWARD);
}
vg_status vgdfrd(vg_context *ctx, vg_object *root, vg_update_record *u) {
    return redo_restore(ctx, root, u, VG_ALLOW_FORWARD);
}
vg_status vgdfcm(vg_context *ctx, vg_object *) { return commit_pending(ctx); }

} // extern "C"
