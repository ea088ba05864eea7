// Links between graphic objects (a connector that follows the shapes it joins), the group
// checks that the editor's group commands run over a selection, and the lookup of a group
// member by name.
//
//   vgudpa, vgudpd, vgudfn   add one link, remove one, remove all of an object's
//   vgudfi, vgudcr           run the updates of an object, the area its references cover
//   vguggi, vgugge           visit functions for the walker
//   vgugfn                   member by name
//
// A link record lives exactly as long as some link uses it: its arrays grow by one entry per
// link and go when empty; the record goes, with its update data, when both counts are 0.
#include <cstring>

#include "context_helpers.h"
#include "hasquel.h"

namespace {

using namespace hasquel_internal;

vg_object *header(void *object) { return static_cast<vg_object *>(object); }

vgu_link_record *record_of(void *object) { return static_cast<vgu_link_record *>(header(object)->dependencies); }

vg_status give_record(graphics_context *ctx, void *object) {
    if (record_of(object))
        return 0;
    vgu_link_record *r = nullptr;
    const vg_status status = allocate(ctx, &r, 1);
    if (!r)
        return status;
    std::memset(r, 0, sizeof *r);
    header(object)->dependencies = r;
    return 0;
}

// Room for one more entry: the array reallocated to count + 1, or one entry when empty.
vg_status grow(graphics_context *ctx, void ***array, int32_t count) {
    if (!*array || count == 0)
        return allocate(ctx, array, 1);
    void *grown = nullptr;
    const vg_status status = ctx->reallocate(ctx->user_data, &grown, *array, sizeof(void *) * (size_t(count) + 1));
    if (grown)
        *array = static_cast<void **>(grown);
    return grown ? 0u : status != 0 ? status : static_cast<vg_status>(VG_NO_MEMORY_TO_GROW);
}

// Removes the first entry equal to target: false when there is none.
bool remove_entry(graphics_context *ctx, void ***array, int32_t *count, void *target) {
    for (int32_t i = 0; i < *count; ++i) {
        if ((*array)[i] != target)
            continue;
        std::memmove(*array + i, *array + i + 1, sizeof(void *) * size_t(*count - i - 1));
        if (--*count == 0) {
            release(ctx, *array);
            *array = nullptr;
        }
        return true;
    }
    return false;
}

void drop_record_when_unused(graphics_context *ctx, void *object) {
    vgu_link_record *r = record_of(object);
    if (!r || r->dependents_count != 0 || r->references_count != 0)
        return;
    release(ctx, r->update_data);
    release(ctx, r);
    header(object)->dependencies = nullptr;
}

} // namespace

vg_status vgudpa(graphics_context *ctx, void *a, void *b, void *update_data, vgu_update_slot update) {
    vg_status status = give_record(ctx, a);
    if (status == 0)
        status = give_record(ctx, b);
    if (status != 0)
        return status;
    vgu_link_record *ra = record_of(a), *rb = record_of(b);
    if ((status = grow(ctx, &ra->references, ra->references_count)))
        return status;
    if ((status = grow(ctx, &rb->dependents, rb->dependents_count)))
        return status;
    ra->references[ra->references_count++] = b;
    rb->dependents[rb->dependents_count++] = a;
    if (update_data) {
        // The record owns its update data: data it held before goes with the replacement.
        if (ra->update_data != update_data)
            release(ctx, ra->update_data);
        ra->update_data = update_data;
    }
    if (update)
        ra->update = update;
    return 0;
}

vg_status vgudpd(graphics_context *ctx, void *a, void *b) {
    vgu_link_record *ra = record_of(a), *rb = record_of(b);
    if (!ra || !rb)
        return 0;
    if (!remove_entry(ctx, &ra->references, &ra->references_count, b))
        return 0;
    if (!remove_entry(ctx, &rb->dependents, &rb->dependents_count, a))
        return 0;
    drop_record_when_unused(ctx, a);
    drop_record_when_unused(ctx, b);
    return 0;
}

vg_status vgudfn(graphics_context *ctx, void *object) {
    // Each removal may free the record, so it is looked up afresh every time.
    for (vgu_link_record *r = record_of(object); r && r->references_count > 0; r = record_of(object))
        vgudpd(ctx, object, r->references[r->references_count - 1]);
    for (vgu_link_record *r = record_of(object); r && r->dependents_count > 0; r = record_of(object))
        vgudpd(ctx, r->dependents[r->dependents_count - 1], object);
    return 0;
}

vg_status vgudfi(graphics_context *ctx, void *object, uint8_t reason) {
    // An object that depends on nothing changes nothing, not even the context's area.
    vgu_link_record *r = record_of(object);
    if (!r || r->references_count == 0)
        return 0;
    vg_rect changed{0, 0, 0, 0};
    vg_status status = 0;
    const vg_class *c = ctx->classes ? &ctx->classes[header(object)->cls] : nullptr;
    for (int32_t i = r->references_count - 1; i >= 0; --i) {
        const vgu_update_slot update = r->update ? r->update : c ? c->dependency : nullptr;
        if (!update)
            continue;
        vgehfk(&status, update(vgu_object_context(ctx), header(object), header(r->references[i]), r->update_data, reason, &changed));
        if (vg_is_fatal(status))
            break;
    }
    if (ctx->changed_area.width != 0 || ctx->changed_area.height != 0)
        vgucun(&ctx->changed_area, &ctx->changed_area, &changed);
    else
        ctx->changed_area = changed;
    return status;
}

vg_status vgudcr(graphics_context *, void *object, vg_rect *rect) {
    vgu_link_record *r = record_of(object);
    for (int32_t i = r ? r->references_count - 1 : -1; i >= 0; --i)
        vgucun(rect, rect, &header(r->references[i])->drawn);
    return 0;
}

vg_status vguggi(graphics_context *ctx, void *object, void *group, void *tally, int *stop) {
    auto *t = static_cast<vgu_group_tally *>(tally);
    if (follow_link(ctx, &header(object)->parent) == group) {
        ++t->count;
        *stop = 0;
    } else {
        t->same_parent = 0;
        *stop = 1;
    }
    return 0;
}

vg_status vgugge(graphics_context *ctx, void *object, void *group, void *tally, int *stop) {
    auto *t = static_cast<vgu_group_tally *>(tally);
    if (follow_link(ctx, &header(object)->parent) != group)
        return vguggi(ctx, object, group, tally, stop);
    *stop = 0;
    if (!is_group_class(ctx, header(object)->cls)) {
        ++t->count;
    } else if (t->group) {
        t->one_group_seen = 0;
        *stop = 1;
    } else {
        t->one_group_seen = 1;
        t->group = object;
    }
    return 0;
}

vg_status vgugfn(graphics_context *ctx, void *group, const vg_string *name, int32_t *index) {
    if (!name || !name->text)
        return VG_NO_SUCH_MEMBER;
    const vg_class *c = ctx->classes ? &ctx->classes[header(group)->cls] : nullptr;
    vgog_record record{};
    record.mask = 3;
    if (c && c->gt)
        if (vg_status s = c->gt(vgu_object_context(ctx), header(group), &record, 2))
            return s;
    vg_status status = VG_NO_SUCH_MEMBER;
    for (int32_t i = 0; i < record.count; ++i) {
        vg_object *m = record.members[i];
        const auto *member_name = static_cast<const vg_string *>(follow_link(ctx, &m->name));
        if ((m->flags & 1) || !member_name || !vguseq(ctx, member_name, name))
            continue;
        *index = i;
        status = 0;
        break;
    }
    if (c && c->cf)
        c->cf(vgu_object_context(ctx), &record);
    return status;
}
