// The group command (row 7): the selected members of one group move into a new group that
// takes the place of the topmost of them. Undo leaves the new group in its parent, marked
// deleted, with its member list as it was, so redo revives the same group; a commit after undo
// frees it.
#include <string.h>

#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

inline bool groupable(const vg_object *o) { return qualifies(o, VG_ALLOW_GROUP); }

// Frees a new group that never became part of the drawing, or that an undone group left:
// its own clip shape with it, not the members it lists.
void free_group(vg_context *ctx, vg_group *g) {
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
    const uint32_t n = vgccop(ctx, sel.items, sel.count, VG_ALLOW_GROUP);
    if (n == 0)
        return 0;
    vg_object *parent = vgccpr(ctx, sel.items, sel.count);
    if (!parent)
        return VG_NOT_ONE_GROUP;
    vg_group *p = group_of(parent);
    const vg_class *c = vg_class_of(ctx, parent);
    void *index = nullptr, *made = nullptr, *inner = nullptr, *outer = nullptr;
    const int32_t inner_count = int32_t(n) + (p->clip ? 1 : 0);
    vgehfk(&status, vg_alloc(ctx, &index, n * sizeof(uint32_t)));
    if (index)
        vgehfk(&status, vg_alloc(ctx, &made, c->object_size));
    if (made)
        vgehfk(&status, vg_alloc(ctx, &inner, size_t(inner_count) * sizeof(vg_object *)));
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
    r->array = index;
    r->count = n;
    // The new group takes the parent's class and attributes, none of its links or name.
    memcpy(made, parent, c->object_size);
    vg_group *g = group_of(static_cast<vg_object *>(made));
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
    int32_t in_g = inner_count, in_p = p->count - int32_t(n) + 1, k = int32_t(n);
    bool placed = false;
    for (int32_t i = p->count - 1; i >= 0; --i) {
        vg_object *m = p->members[i];
        if (!groupable(m)) {
            kept[--in_p] = m;
            continue;
        }
        if (!placed) {
            kept[--in_p] = &g->base;
            placed = true;
        }
        g->members[--in_g] = m;
        m->parent = &g->base;
        deselect(m);
        positions[--k] = uint32_t(i);
    }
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
    r->state = VG_COMMAND_UNDONE;
    auto **members = static_cast<vg_object **>(list);
    auto *positions = static_cast<uint32_t *>(r->array);
    int32_t from_g = g->count, from_p = p->count, k = int32_t(r->count);
    for (int32_t j = p->count + int32_t(r->count) - 1; j >= 0; --j) {
        if (k > 0 && positions[k - 1] == uint32_t(j)) {
            --k;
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
    for (int32_t i = p->count - 1; i >= 0; --i) {
        vg_object *m = p->members[i];
        if (!groupable(m)) {
            members[--at] = m;
            continue;
        }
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
    if (r->state == VG_COMMAND_UNDONE && r->count) {
        // The undone group lies just after the last grouped member in the parent.
        const uint32_t last = static_cast<uint32_t *>(r->array)[r->count - 1];
        vg_object *member = nullptr;
        void *first = nullptr;
        vgehfk(&status, vgutfs(G(ctx), root, &first, 1));
        member = static_cast<vg_object *>(first);
        vg_group *p = member ? group_of(member->parent) : nullptr;
        if (p && last + 1 < uint32_t(p->count)) {
            vg_object *grouped = p->members[last + 1];
            vgehfk(&status, vgogcd(ctx, &p->base, &grouped, 1, 0));
            free_group(ctx, group_of(grouped));
        }
    }
    vgcfph(ctx);
    return status;
}

} // extern "C"
