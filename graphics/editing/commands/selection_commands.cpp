// Commands that change only which objects are selected: select all (row 1) and select the
// object under the pointer (row 11, which with no object clears the selection). They never
// change the drawing, so their commits never mark it changed.
#include "commands_internal.h"

using namespace hasquel_commands;

namespace {

inline bool selectable(const vg_object *o) { return permissions(o) & VG_ALLOW_SELECT; }

// Appends one object to a record's array.
vg_status append(vg_context *ctx, vg_command_record *r, vg_object *o) {
    void *p = r->array;
    vg_status s = p ? vg_realloc(ctx, &p, (r->count + 1) * sizeof(vg_object *))
                    : vg_alloc(ctx, &p, sizeof(vg_object *));
    if (!p || vg_is_fatal(s))
        return s ? s : VG_POOL_NO_MEMORY;
    r->array = p;
    static_cast<vg_object **>(p)[r->count++] = o;
    return 0;
}

void report(vg_update_record *u, vg_command_record *r) {
    u->objects = static_cast<vg_object **>(r->array);
    u->object_count = r->count;
}

// Sets or clears the selected flag of every recorded object and reports them.
vg_status flip_recorded(vg_context *ctx, vg_update_record *u, uint8_t state, bool on) {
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

} // namespace

extern "C" {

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
        if ((sel.count && selected(m)) || deleted(m) || !selectable(m))
            continue;
        if (const vg_status s = append(ctx, r, m)) {
            // The objects selected so far stay listed, so undo still finds them.
            vgehfk(&status, s);
            break;
        }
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
vg_status vgcacm(vg_context *ctx, vg_object *) {
    vgcfoh(ctx);
    return 0;
}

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
    const uint32_t listed = sel.count;
    vg_object **list = sel.release();
    r->array = list;
    r->count = listed;
    const auto *arg = static_cast<const vg_point_argument *>(argument);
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
        for (vg_object *p = hit, *previous = nullptr; p; previous = p, p = p->parent) {
            if (selected(p))
                below_highest = previous ? previous : p;
            if (p == parent) {
                parent_on_chain = true;
                below_parent = previous;
            }
        }
        if (!parent_on_chain) {
            for (uint32_t i = 0; i < listed; ++i)
                deselect(list[i]);
            have_selection = false;
        } else {
            target = below_highest ? below_highest : below_parent;
            if (!target)
                return VG_NOT_ONE_GROUP;
            if (!selectable(target))
                return VG_NOTHING_QUALIFIES;
            if (!deleted(target) && !selected(target)) {
                for (uint32_t i = 0; i < listed; ++i)
                    deselect(list[i]);
                select(target);
            }
            return status;
        }
    }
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
    if (first)
        deselect(static_cast<vg_object *>(first));
    auto **a = static_cast<vg_object **>(r->array);
    for (uint32_t i = 0; i < r->count; ++i)
        select(a[i]);
    if (first) {
        if (!a) {
            void *p = nullptr;
            vgehfk(&status, vg_alloc(ctx, &p, sizeof(vg_object *)));
            if (!p)
                return status;
            a = static_cast<vg_object **>(p);
            r->array = p;
        }
        a[0] = static_cast<vg_object *>(first);
        r->count = 1;
    } else {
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
    if (r->count)
        select(static_cast<vg_object **>(r->array)[0]);
    vg_free(ctx, r->array);
    r->count = sel.count;
    r->array = sel.release();
    r->state = VG_COMMAND_REDONE;
    return 0;
}

vg_status vgcpcm(vg_context *ctx, vg_object *) {
    vgcfoh(ctx);
    return 0;
}

} // extern "C"
