// Names resolved through the host: the resolve step of the vector names the next object
// to get until it says done, with a cycle check; the per-call dependency list of kgldon,
// the get of a procedure by name (kglgbo), the cursor-kind pin by name, and the list of
// locks a caller keeps until its call ends.
//
// Entry points: kgl_resolve_through_host, kgldon, kglgbo, kgl_pin_by_name,
// kgl_remember_lock.
#include "library_internal.h"

#include "kernel_internal.h"

#include <cstring>

using namespace kgl;

namespace {

// The name the host may rewrite, in buffers of the operation's own.
struct name_copy {
    kgl_name name{};
    char text[KGL_NAME_PART_MAX], owner[KGL_NAME_PART_MAX], link[KGL_NAME_PART_MAX];
};

bool copy_name(const kgl_name *from, name_copy &to)
{
    if (from->name_length > KGL_NAME_PART_MAX)
        return false;
    to.name = *from;
    if (from->name_length)
        std::memcpy(to.text, from->name, from->name_length);
    if (from->owner_length)
        std::memcpy(to.owner, from->owner, from->owner_length);
    if (from->link_length)
        std::memcpy(to.link, from->link, from->link_length);
    to.name.name = to.text;
    to.name.owner = to.owner;
    to.name.link = to.link;
    return true;
}

bool power_of_two(uint32_t n)
{
    return n && !(n & (n - 1));
}

} // namespace

extern "C" {

void kgl_remember_lock(kg_context *ctx, kgl_lock_cell **list, kgl_lock *lock)
{
    auto *c = static_cast<kgl_lock_cell *>(kghalf(ctx, call_heap(ctx), sizeof(kgl_lock_cell), 1, nullptr, "kgllo"));
    c->lock = lock;
    c->next = *list;
    *list = c;
}

kgl_handle *kgl_resolve_through_host(kg_context *ctx, kgl_request *r, kgl_handle *parent, int search,
                                     uint16_t position, int32_t *index_out, kgl_lock **lock_out, kgl_pin **pin_out,
                                     kgl_lock_cell **remembered)
{
    if (r->kind != KGL_BY_NAME && r->kind != KGL_BY_DEPENDENCY) {
        raise(ctx, KGL_ERR_RESOLVE_KIND, 2, r->kind, r->heaps);
        return nullptr;
    }
    const uint8_t parent_type = parent && parent->object ? parent->object->type : 0xFF;
    const bool data_parent = parent_type == 2 || parent_type == 4 || parent_type == 5 || parent_type == 6;
    if (data_parent && index_out) {
        raise(ctx, KGL_ERR_RESOLVE_PARENT, 1, low32(parent));
        return nullptr;
    }
    const uint32_t saved = r->flags;
    // A caller without a parent may still ask for an invalid object to be loaded again.
    r->flags = r->kind == KGL_BY_DEPENDENCY
                   ? 0u
                   : saved & (KGL_REQ_REM | KGL_REQ_FIX | KGL_REQ_NO_TRANSLATION | KGL_REQ_RELOAD_INVALID);
    int kind = KGL_OWNER_TRANSACTION;
    if (!parent || (parent->flags & (KGL_HANDLE_RON | KGL_HANDLE_REM)) || data_parent) {
        if (parent)
            r->flags |= KGL_REQ_RELOAD_INVALID;
        kind = KGL_OWNER_CALL;
    } else {
        r->flags |= KGL_REQ_LOAD_NOT_LOCAL | KGL_REQ_RELOAD_INVALID;
    }
    r->status = KGL_STATUS_DONE;
    if (r->kind == KGL_BY_DEPENDENCY) {
        kgl_handle *h = kglgob(ctx, r, KGL_MODE_SHARE, KGL_MODE_SHARE, kind, kind, lock_out, pin_out);
        r->flags = saved;
        return h;
    }
    const kgl_name *given = r->name;
    name_copy copy;
    if (!copy_name(given, copy)) {
        r->flags = saved;
        raise(ctx, KGL_ERR_RESOLVE_KIND, 2, r->kind, given->name_length);
        return nullptr;
    }
    r->name = &copy.name;
    const bool translate = !(r->flags & KGL_REQ_NO_TRANSLATION) && given->owner_length == 0;
    auto restore = [&] {
        r->flags = saved;
        r->name = given;
    };
    kgl_handle *current = nullptr, *first = nullptr, *cycle_mark = nullptr;
    kgl_lock *k = nullptr;
    kgl_pin *p = nullptr;
    bool kept = false;      // the current lock went to the remembered list
    uint32_t found = 0, state = 0;
    auto drop_current = [&] {
        kglunp(ctx, &p);
        if (!kept)
            kglrls(ctx, &k);
        k = nullptr;
        kept = false;
    };
    while (!ctx->vector->lc_resolve_step || !ctx->vector->lc_resolve_step(ctx, r, current, parent, &state)) {
        if (current)
            drop_current();
        kgl_handle *h = kglgob(ctx, r, KGL_MODE_SHARE, KGL_MODE_SHARE, kind, kind, &k, &p);
        if (!h) {
            restore();
            return nullptr;
        }
        if (index_out && parent)
            *index_out = h == parent ? -1 : kgldti(ctx, parent->object, h, search, position);
        if (remembered && h->object && (h->object->flags & KGL_OBJ_EXS) && h->object->type != KGL_TYPE_NEXS) {
            kgl_remember_lock(ctx, remembered, k);
            kept = true;
        }
        if (h == cycle_mark) {
            drop_current();
            restore();
            r->status = KGL_STATUS_CYCLE;
            return nullptr;
        }
        if (power_of_two(++found))
            cycle_mark = h;
        if (!first)
            first = h;
        current = h;
        if (!ctx->vector->lc_resolve_step)
            break;
    }
    if (translate && first && current && parent && (parent->flags & KGL_HANDLE_RON) && parent->object &&
        (parent->pin_mode == KGL_MODE_EXCLUSIVE || parent->object->load_mode == KGL_MODE_EXCLUSIVE))
        kgltti(ctx, parent->object, first, current);
    restore();
    if (lock_out)
        *lock_out = k;
    if (pin_out)
        *pin_out = p;
    return current;
}

kgl_handle *kgldon(kg_context *ctx, kgl_request *r, kgl_handle *parent, int search, uint16_t position,
                   int32_t *index_out, kgl_lock **lock_out, kgl_pin **pin_out, kgl_dependency_cell **list)
{
    kgl_dependency_cell *head = *list;
    auto find = [&](kgl_handle *key, uint16_t index) -> kgl_dependency_cell * {
        if (!head)
            return nullptr;
        for (kgl_dependency_cell *c = head->next; c != head; c = c->next)
            if (c->key == key && c->index == index)
                return c;
        return nullptr;
    };
    if (!head) {
        head = static_cast<kgl_dependency_cell *>(
            kghalf(ctx, call_heap(ctx), sizeof(kgl_dependency_cell), 1, nullptr, "kgldo"));
        head->next = head->previous = head;
        *list = head;
    } else if (r->kind == KGL_BY_DEPENDENCY) {
        if (kgl_dependency_cell *c = find(r->handle, r->index))
            return c->handle;
    }
    int32_t index = 0;
    kgl_handle *h = kgl_resolve_through_host(ctx, r, parent, search, position, &index, lock_out, pin_out, nullptr);
    if (index_out)
        *index_out = index;
    if (!h)
        return nullptr;
    kgl_handle *key = r->kind == KGL_BY_DEPENDENCY ? r->handle : parent;
    const auto cell_index = static_cast<uint16_t>(r->kind == KGL_BY_DEPENDENCY ? r->index : index);
    if (r->kind != KGL_BY_DEPENDENCY && find(key, cell_index))
        return h;
    auto *c = static_cast<kgl_dependency_cell *>(
        kghalf(ctx, call_heap(ctx), sizeof(kgl_dependency_cell), 1, nullptr, "kgldo"));
    c->key = key;
    c->index = cell_index;
    c->handle = h;
    c->previous = head->previous;
    c->next = head;
    head->previous->next = c;
    head->previous = c;
    return h;
}

kgl_handle *kglgbo(kg_context *ctx, const kgl_name *n, kgl_lock **lock_out, kgl_pin **pin_out,
                   kgl_lock_cell **remembered)
{
    kgl_request r{};
    r.kind = KGL_BY_NAME;
    r.name_space = 1;
    r.name = n;
    if (n->link_length)
        r.flags |= KGL_REQ_REM;
    r.heaps = 1 | 4;
    return kgl_resolve_through_host(ctx, &r, nullptr, 0, 0, nullptr, lock_out, pin_out, remembered);
}

kgl_handle *kgl_pin_by_name(kg_context *ctx, const kgl_name *n, int remote, int cursor, kgl_lock **lock_out,
                            kgl_pin **pin_out)
{
    kgl_request r{};
    r.kind = KGL_BY_NAME;
    r.name_space = 1;
    r.name = n;
    if (remote)
        r.flags |= KGL_REQ_REM;
    for (;;) {
        kgl_lock *k = nullptr;
        kgl_handle *h = kglget(ctx, &r, KGL_MODE_NULL, KGL_OWNER_SESSION, &k);
        kgl_pin *p = nullptr;
        kgl_object *o = kglpnp(ctx, k, cursor, &p);
        *lock_out = k;
        if (o) {
            if (o->status == KGL_UNAU && k->count == 1 && !remote && ctx->vector->lc_load) {
                kglupc(ctx, &p);
                kglrls(ctx, &k);
                ctx->vector->lc_load(ctx, n, 1, 0, 3);
                continue;
            }
            *pin_out = p;
            return h;
        }
        if (k->count == 1) {
            kglrls(ctx, &k);
            continue;
        }
        *pin_out = nullptr;
        return h;
    }
}

} // extern "C"
