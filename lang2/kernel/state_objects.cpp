// The state-object layer: registering an object under its owner, unlinking it, deleting an
// owner's children through their types' free routines, and the generic part of a dump.
//
// Entry points: kgssad, kgssrm, kgssdh, kgssdc.
#include "state_objects.h"

#include "kernel_internal.h"

namespace {

const kgss_type *type_of(kg_context *ctx, uint8_t type)
{
    const kgss_type_table *t = ctx->state_types;
    return t && type < t->count ? &t->types[type] : nullptr;
}

kgss_routine routine(const kgss_type *t, int which)
{
    if (!t || !t->routines)
        return nullptr;
    for (int i = 0; i <= which; ++i)
        if (!t->routines[i])
            return nullptr;
    return t->routines[which];
}

void empty(kgg_link *l)
{
    l->next = l;
    l->previous = l;
}

} // namespace

extern "C" {

void kgssad(kg_context *ctx, uint8_t type, kgss_object *object, kgss_object *owner)
{
    if (owner) {
        const kgss_type *t = type_of(ctx, owner->type);
        if (!t || !(t->flags & KGSS_TYPE_OWNER)) {
            kgeasi(ctx, nullptr, KGSS_ERR_NOT_OWNER, 2, 2, 0, static_cast<uint32_t>(owner->type), 0,
                   static_cast<uint32_t>(type));
            return;
        }
    }
    object->type = type;
    object->flags = 0;
    object->owner = owner;
    empty(&object->link);
    empty(&object->children);
    if (!owner)
        return;
    kgg_link *head = &owner->children;
    object->link.next = head->next;
    object->link.previous = head;
    head->next->previous = &object->link;
    head->next = &object->link;
    object->flags |= KGSS_LINKED;
}

void kgssrm(kg_context *, kgss_object *object)
{
    if (object->flags & KGSS_LINKED) {
        object->link.previous->next = object->link.next;
        object->link.next->previous = object->link.previous;
        empty(&object->link);
        object->flags &= static_cast<uint8_t>(~KGSS_LINKED);
    }
    object->owner = nullptr;
}

int kgssdh(kg_context *ctx, kgss_object *object, int kind)
{
    const kgss_type *t = type_of(ctx, object->type);
    const bool owner_type = t && (t->flags & KGSS_TYPE_OWNER);
    if (owner_type) {
        // The free routine of a child may free its neighbour too (a lock its cached pins):
        // the walk starts again from the front after every call.
        while (object->children.next != &object->children) {
            auto *child = reinterpret_cast<kgss_object *>(reinterpret_cast<char *>(object->children.next) -
                                                          offsetof(kgss_object, link));
            auto free = reinterpret_cast<kgss_free_fn>(routine(type_of(ctx, child->type), 0));
            if (free)
                free(ctx, child, kind);
            if (child->owner == object && (child->flags & KGSS_LINKED))
                kgssrm(ctx, child);
        }
    }
    return !(object->flags & KGSS_LINKED) || !owner_type;
}

void kgssdc(kg_context *ctx, const kgss_object *object, int level)
{
    const kgss_type *t = type_of(ctx, object->type);
    kg::print(ctx, "%*sSO: %p, type: %u, owner: %p, flag: %s\n", 2 * level, "", static_cast<const void *>(object),
              object->type, static_cast<const void *>(object->owner),
              object->flags & KGSS_LINKED ? "INIT" : "-");
    if (t && t->name)
        kg::print(ctx, "%*s(%s)\n", 2 * level, "", t->name);
}

} // extern "C"
