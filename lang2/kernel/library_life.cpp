// The life cycle of library objects: status and timestamp checks, invalidation, the pending
// changes made under an exclusive pin (create, alter, update, new timestamp, drop) with
// their flush at the end of a transaction, purges, access checks, the swap of two handles'
// contents, posts to lock holders and the scans of the whole cache.
//
// Entry points: kglver, kglsta, kglivl, kglivr, kglidp, kglpsl, kglcrt, kglalt, kglupd,
// kglsts, kgldrp, kgldrx, kglpur, kglprg, kglchk, kgl_notify_reference, kglswp, kglscn,
// kglsca, kglfls, kglnet.
//
// Changes of one object take its handle's latch; whatever reaches other handles (dependents,
// drops, scans) takes the parent latch.
#include "library_internal.h"

#include "kernel_internal.h"

#include <algorithm>
#include <cstring>

using namespace kgl;

extern "C" {
const uint8_t kglnet[7] = {147, 112, 12, 31, 24, 60, 60};
}

namespace {

bool is_null(const uint8_t *t)
{
    return !t || t[2] == 0;
}

bool same(const kgl_name_record *r, const uint8_t *t)
{
    if (!(r->flags & 1))
        return is_null(t);
    if (is_null(t))
        return is_null(r->timestamp);
    return std::memcmp(r->timestamp, t, 7) == 0;
}

// Setting a timestamp keeps the old one as the previous one while none is recorded yet.
void replace_timestamp(kgl_name_record *r, const uint8_t *t)
{
    if ((r->flags & 1) && !(r->flags & 2)) {
        std::memcpy(r->previous_timestamp, r->timestamp, 7);
        r->flags |= 2;
    }
    if (t)
        std::memcpy(r->timestamp, t, 7);
    else
        std::memset(r->timestamp, 0, 7);
    r->flags |= 1;
}

int32_t change_notification(kg_context *ctx, kgl_handle *h)
{
    if (!ctx->vector->lc_change_notification || is_empty(&h->pin_owners))
        return 0;
    const kgl_pin *p = entry_of<kgl_pin>(h->pin_owners.next);
    return ctx->vector->lc_change_notification(ctx, p->state.owner);
}

// The checks every change makes first: exclusive lock and pin, the object's existence
// as the change needs it, and no other change pending.
bool checked(kg_context *ctx, kgl_handle *h, int32_t mode_error, int32_t exists_error, int exists, int32_t pending_error,
             uint32_t second = 0, int count = 1)
{
    kgl_object *o = h->object;
    if (h->lock_mode != KGL_MODE_EXCLUSIVE || h->pin_mode != KGL_MODE_EXCLUSIVE || !o) {
        raise(ctx, mode_error, count, low32(h), second);
        return false;
    }
    const bool nexs = o->type == KGL_TYPE_NEXS;
    const bool ok = exists == 1 ? ((o->flags & KGL_OBJ_EXS) && !nexs) : exists == 0 ? ((o->flags & KGL_OBJ_NEX) || nexs)
                                                                                       : (o->flags & KGL_OBJ_EXS) != 0;
    if (!ok) {
        raise(ctx, exists_error, count, low32(h), second);
        return false;
    }
    if (pending_error && (o->flags & KGL_OBJ_CHANGES)) {
        raise(ctx, pending_error, count, low32(h), second);
        return false;
    }
    return true;
}

void invalidate_dependents(kg_context *ctx, kgl_handle *h, int break_locks)
{
    const int32_t parent = ctx->kgl_latch_count;
    const bool took = !ctx->kgl_latches[parent].held;
    free_latch(ctx, h->latch_index);
    take_latch(ctx, parent, KGL_WHERE_PARENT);
    kglhdiv(ctx, h, break_locks);
    if (took)
        free_latch(ctx, parent);
}

void count_invalidation(kg_context *ctx, kgl_handle *h)
{
    ++h->invalidations;
    ++area(ctx)->statistics[h->name_space & 15][KGL_INVALIDATIONS];
}

template <class Visit>
uint32_t scan(kg_context *ctx, bool anonymous, Visit visit)
{
    kgl_area *a = area(ctx);
    const int32_t parent = ctx->kgl_latch_count;
    take_latch(ctx, parent, KGL_WHERE_PARENT);
    bool stop = false;
    auto walk = [&](kgg_link *head) {
        for (kgg_link *l = head->next, *next; l != head && !stop; l = next) {
            next = l->next;
            kgl_handle *h = handle_of(l);
            if (h->object && (h->object->flags & (KGL_OBJ_EXS | KGL_OBJ_NEX)))
                stop = visit(h);
        }
    };
    if (anonymous) {
        for (int32_t i = 0; i < a->latch_count && !stop; ++i)
            walk(&a->anonymous[i]);
    } else {
        kgl_directory *d = a->directory;
        const uint32_t buckets = d->size * d->multiplier;
        for (uint32_t b = 0; b < buckets && !stop; ++b)
            walk(&d->pages[b / KGL_PAGE_BUCKETS][b % KGL_PAGE_BUCKETS]);
    }
    free_latch(ctx, parent);
    return stop;
}

} // namespace

extern "C" {

uint8_t kglver(kg_context *ctx, kgl_handle *h, const uint8_t *timestamp)
{
    kgl_object *o = h->object;
    if (o && o->status == KGL_INVL)
        return o->status;
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    if (h->name && !same(h->name, timestamp)) {
        invalidate_dependents(ctx, h, 0);
        if (o)
            o->status = KGL_INVL;
    }
    free_latch(ctx, h->latch_index);
    return o ? o->status : 0;
}

void kglsta(kg_context *ctx, kgl_handle *h, uint8_t status, uint32_t key)
{
    if (h->pin_mode != KGL_MODE_EXCLUSIVE || !h->object) {
        raise(ctx, 17030, 1, low32(h));
        return;
    }
    if (status == KGL_KPTS)
        status = KGL_INVL;
    if ((key || h->invalidation_mode) && ctx->global->kgl_instance_locks &&
        (area(ctx)->flags & KGL_AREA_INVALIDATION_IL)) {
        const uint8_t *t = h->name && (h->name->flags & 1) ? h->name->timestamp : nullptr;
        kgl_instance_status(ctx, h, status, kgl::timestamp_word(t), key);
    }
    h->object->status = status;
}

void kglivl(kg_context *ctx, kgl_handle *h, const kgl_name *n, uint8_t name_space, uint32_t key)
{
    if (ctx->global->kgl_instance_locks && (area(ctx)->flags & KGL_AREA_INVALIDATION_IL)) {
        if (!ctx->vector->lc_invalidation_broadcast)
            return;
        uint32_t words[2] = {key, 0};
        if (h) {
            words[0] = h->invalidation_key;
            words[1] = h->invalidation_timestamp;
        } else if (n && n->timestamp) {
            words[1] = kgl::timestamp_word(n->timestamp);
        }
        ctx->vector->lc_invalidation_broadcast(ctx, words);
        return;
    }
    if (!h) {
        const uint32_t hash = kglhths(n, name_space);
        const int32_t latch = static_cast<int32_t>((hash % area(ctx)->directory->size) %
                                                   static_cast<uint32_t>(ctx->kgl_latch_count));
        take_latch(ctx, latch, KGL_WHERE_LOOKUP);
        h = kgl_find_or_create_handle(ctx, n, name_space, 0, 1, 1, hash);
        if (h && !(h->name && (h->name->flags & 1) && n->timestamp && std::memcmp(h->name->timestamp, n->timestamp, 7) == 0))
            h = nullptr;
        if (!h) {
            free_latch(ctx, latch);
            return;
        }
    } else {
        take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    }
    if (!h->object || h->object->status != KGL_INVL) {
        invalidate_dependents(ctx, h, 0);
        if (h->object)
            h->object->status = KGL_INVL;
    }
    free_latch(ctx, h->latch_index);
}

void kglivr(kg_context *ctx, kgl_lock *k)
{
    if (k->flags & KGL_LOCK_BRO)
        return;
    kgl_handle *h = k->handle;
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    if (!(h->flags & KGL_HANDLE_RON) || !h->lock_mode || !h->pin_mode || !h->object) {
        free_latch(ctx, h->latch_index);
        raise(ctx, 17087, 1, low32(h));
        return;
    }
    kglhdbr(ctx, h, 0, 0);
    count_invalidation(ctx, h);
    h->object->status = KGL_INVL;
    free_latch(ctx, h->latch_index);
}

void kglidp(kg_context *ctx, kgl_handle *h)
{
    if (h->lock_mode != KGL_MODE_EXCLUSIVE || h->pin_mode != KGL_MODE_EXCLUSIVE) {
        raise(ctx, KGL_ERR_LOCK_HANDLE, 1, low32(h));
        return;
    }
    invalidate_dependents(ctx, h, 1);
}

void kglpsl(kg_context *ctx, kgl_handle *h, uint8_t mode)
{
    if (!h->lock_mode) {
        raise(ctx, 17062, 1, low32(h));
        return;
    }
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    posts p;
    for (kgg_link *l = h->lock_owners.next; l != &h->lock_owners; l = l->next) {
        const kgl_lock *k = entry_of<kgl_lock>(l);
        if (k->mode == mode)
            p.add(ctx, k->session);
    }
    free_latch(ctx, h->latch_index);
    p.send(ctx);
}

int32_t kglcrt(kg_context *ctx, kgl_handle *h, const uint8_t *timestamp)
{
    if (!checked(ctx, h, 17010, 17011, 0, 17012))
        return 0;
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    h->object->flags = KGL_OBJ_EXS | KGL_OBJ_LOC | KGL_OBJ_CRT;
    if (h->name)
        replace_timestamp(h->name, timestamp);
    free_latch(ctx, h->latch_index);
    return change_notification(ctx, h);
}

int32_t kglalt(kg_context *ctx, kgl_handle *h, const uint8_t *timestamp)
{
    if (!checked(ctx, h, 17014, 17015, 1, 17016))
        return 0;
    kgl_object *o = h->object;
    const int32_t latch = o->tables ? ctx->kgl_latch_count : h->latch_index;
    take_latch(ctx, latch, KGL_WHERE_LOOKUP);
    o->flags = KGL_OBJ_EXS | KGL_OBJ_LOC | KGL_OBJ_ALT;
    if (h->name)
        replace_timestamp(h->name, timestamp);
    // The altered object is built anew: its old relations go.
    drop_tables(ctx, o);
    free_latch(ctx, latch);
    return change_notification(ctx, h);
}

int32_t kglupd(kg_context *ctx, kgl_handle *h)
{
    if (!checked(ctx, h, 17056, 17057, 1, 17058))
        return 0;
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    h->object->flags |= KGL_OBJ_UPD;
    free_latch(ctx, h->latch_index);
    return change_notification(ctx, h);
}

int32_t kglsts(kg_context *ctx, kgl_handle *h, const uint8_t *timestamp)
{
    if (!checked(ctx, h, 17084, 17085, 1, 0))
        return 0;
    if (!(h->object->flags & KGL_OBJ_CHANGES)) {
        raise(ctx, 17086, 1, low32(h));
        return 0;
    }
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    if (h->name)
        replace_timestamp(h->name, timestamp);
    free_latch(ctx, h->latch_index);
    return change_notification(ctx, h);
}

static int32_t drop(kg_context *ctx, kgl_handle *h, bool as_nonexistent)
{
    const int count = as_nonexistent ? 2 : 1;
    if (!checked(ctx, h, 17020, 17021, as_nonexistent ? 2 : 1, 17022, 1, count))
        return 0;
    kgl_object *o = h->object;
    const int32_t parent = ctx->kgl_latch_count;
    take_latch(ctx, parent, KGL_WHERE_PARENT);
    h->flags |= KGL_HANDLE_FUL | KGL_HANDLE_FUP;
    o->status = KGL_VALD;
    if (as_nonexistent) {
        o->flags |= KGL_OBJ_DRP;
        if ((o->flags & (KGL_OBJ_EXS | KGL_OBJ_NEX)) && ctx->vector->lc_drop_entries[o->type & 31])
            ctx->vector->lc_drop_entries[o->type & 31](ctx, h);
        o->type = KGL_TYPE_NEXS;
        if (h->name)
            replace_timestamp(h->name, kglnet);
    } else {
        o->flags = KGL_OBJ_NEX | KGL_OBJ_DRP;
        if (h->name)
            replace_timestamp(h->name, nullptr);
    }
    // The contents go: tables and every heap but heap 0, which the exclusive pin holds.
    drop_tables(ctx, o);
    for (int i = 7; i >= 1; --i)
        if (o->blocks[i] && o->blocks[i]->heap && o->blocks[i]->heap->extents) {
            kghfrh(ctx, o->blocks[i]->heap);
            o->blocks[i]->data = nullptr;
            h->present_heaps &= static_cast<uint8_t>(~(1u << i));
        }
    free_latch(ctx, parent);
    if (h->invalidation_mode && ctx->vector->lc_instance_lock_notification)
        ctx->vector->lc_instance_lock_notification(ctx, h, 2);
    return change_notification(ctx, h);
}

int32_t kgldrp(kg_context *ctx, kgl_handle *h)
{
    return drop(ctx, h, false);
}

int32_t kgldrx(kg_context *ctx, kgl_handle *h)
{
    return drop(ctx, h, true);
}

void kglpur(kg_context *ctx, kgl_handle *h)
{
    if (!(h->lock_mode == KGL_MODE_EXCLUSIVE || (h->flags & KGL_HANDLE_RON)) || h->pin_mode != KGL_MODE_EXCLUSIVE ||
        !h->object) {
        raise(ctx, 17023, 1, low32(h));
        return;
    }
    h->object->flags |= KGL_OBJ_PRG;
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    h->flags |= KGL_HANDLE_FUL | KGL_HANDLE_FUP;
    free_latch(ctx, h->latch_index);
}

void kglprg(kg_context *ctx, kgl_handle *h, uint8_t heaps)
{
    kgl_object *o = h->object;
    const bool changed = o && (o->flags & (KGL_OBJ_CRT | KGL_OBJ_ALT | KGL_OBJ_UPD));
    if (!((h->pin_mode == KGL_MODE_EXCLUSIVE && changed) || (h->flags & KGL_HANDLE_RON)) || !o) {
        raise(ctx, 17024, 1, low32(h));
        return;
    }
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    for (int i = 1; i < 8; ++i) {
        const uint8_t bit = static_cast<uint8_t>(1u << i);
        kgl_data_block *b = o->blocks[i];
        if (!(heaps & bit) || !(h->present_heaps & bit) || !b)
            continue;
        b->data = nullptr;
        if (b->heap && b->heap->extents)
            kghfrh(ctx, b->heap);
        h->present_heaps &= static_cast<uint8_t>(~bit);
    }
    free_latch(ctx, h->latch_index);
}

int32_t kglchk(kg_context *ctx, kgl_handle *h, kgl_handle *referenced, uint16_t dependency, const uint8_t *columns,
               uint16_t types)
{
    const kg_service_vector *v = ctx->vector;
    if (!h) {
        if (referenced && !(referenced->flags & KGL_HANDLE_REM) && v->lc_access_check)
            return v->lc_access_check(ctx, nullptr, referenced, columns, types, 0);
        return 0;
    }
    kgl_object *o = h->object;
    if (!o || (h->pin_mode != KGL_MODE_EXCLUSIVE && o->load_mode != KGL_MODE_EXCLUSIVE && !h->pin_mode)) {
        kgeasi(ctx, nullptr, 17025, 2, 3, 0, low32(h), 0, low32(referenced), 0, static_cast<uint32_t>(dependency));
        return 0;
    }
    kglxti(ctx, o, dependency, columns, types);
    if (referenced->flags & KGL_HANDLE_REM)
        return 0;
    if (!v->lc_access_check)
        return 0;
    uint16_t position = 0;
    if (o->tables) {
        const kgl_table &t = static_cast<kgl_tables *>(o->tables)->table[KGL_TAB_DEPENDENCIES];
        if (dependency < t.count)
            position = static_cast<kgl_reference *>(kgl_table_entry(&t, dependency))->position;
    }
    return v->lc_access_check(ctx, h, referenced, columns, types, position);
}

void kgl_notify_reference(kg_context *ctx, kgl_handle *h, kgl_handle *referenced, uint16_t value, uint32_t word)
{
    if (ctx->vector->lc_reference_notification)
        ctx->vector->lc_reference_notification(ctx, h, referenced, value, word);
}

uint32_t kglswp(kg_context *ctx, kgl_handle *a, kgl_handle *b)
{
    if (a->pin_mode != KGL_MODE_EXCLUSIVE || b->pin_mode != KGL_MODE_EXCLUSIVE || !a->object || !b->object) {
        raise(ctx, 17026, 2, low32(a), low32(b));
        return 0;
    }
    auto has_dependencies = [](const kgl_object *o) {
        return o->tables && static_cast<const kgl_tables *>(o->tables)->table[KGL_TAB_DEPENDENCIES].count;
    };
    if (has_dependencies(a->object) || has_dependencies(b->object)) {
        raise(ctx, 17027, 2, low32(a), low32(b));
        return 0;
    }
    kgl_pin *pa = entry_of<kgl_pin>(a->pin_owners.next), *pb = entry_of<kgl_pin>(b->pin_owners.next);
    if ((pa->flags | pb->flags) & (KGL_PIN_PRIVATE | KGL_PIN_BUILDS)) {
        raise(ctx, 17019, 2, low32(pa), low32(pb));
        return 0;
    }
    const int32_t la = a->latch_index, lb = b->latch_index;
    if (la == lb) {
        take_latch(ctx, la, KGL_WHERE_LOOKUP);
    } else {
        take_latch(ctx, std::min(la, lb), KGL_WHERE_LOOKUP);
        take_latch(ctx, std::max(la, lb), KGL_WHERE_LOOKUP);
    }
    kgl_recovery_slot &slot = area(ctx)->records[la].slots[0];
    slot.operands[0] = a;
    slot.operands[1] = b;
    slot.operands[2] = a->object;
    slot.code = KGL_RECOVER_SWAP;
    std::swap(a->present_heaps, b->present_heaps);
    std::swap(a->loaded_heaps, b->loaded_heaps);
    std::swap(a->kept_heaps, b->kept_heaps);
    std::swap(a->object, b->object);
    a->object->handle = a;
    b->object->handle = b;
    std::swap(pa->heaps, pb->heaps);
    // Each handle keeps its own object flags.
    std::swap(a->object->flags, b->object->flags);
    slot.code = 0;
    kgl_free_latches(ctx, la, lb);
    return 1;
}

void kglscn(kg_context *ctx, uint32_t (*routine)(void *, kgl_handle *), void *argument)
{
    scan(ctx, false, [&](kgl_handle *h) {
        const uint32_t answer = routine(argument, h);
        if ((answer & 0xFF) == 1) {
            if (h->pin_mode)
                h->flags |= KGL_HANDLE_OBS;
            else
                kglobpg(ctx, h->object);
            kglhdiv(ctx, h, 1);
        }
        return (answer & 0x100) != 0;
    });
}

void kglsca(kg_context *ctx, uint32_t (*routine)(void *, kgl_handle *), void *argument)
{
    scan(ctx, true, [&](kgl_handle *h) {
        const uint32_t answer = routine(argument, h);
        kgl_object *o = h->object;
        if ((answer & 0xFF) == 1) {
            if (o->status == KGL_VALD)
                kglhdbr(ctx, h, 0, 1);
            if (h->pin_mode)
                o->status = KGL_INVL;
            else
                kglobpg(ctx, o);
        } else if ((answer & 0xFF) == 2 && o->tables) {
            static_cast<kgl_tables *>(o->tables)->table[KGL_TAB_AUTHORIZATIONS].count = 0;
        }
        return (answer & 0x100) != 0;
    });
}

void kglfls(kg_context *ctx)
{
    void *cell = ctx->owner_cells[3] ? *ctx->owner_cells[3] : nullptr;
    if (!cell) {
        raise(ctx, 17028, 1, low32(cell));
        return;
    }
    auto *owner = static_cast<kgss_object *>(cell);
    for (kgg_link *l = owner->children.next; l != &owner->children; l = l->next) {
        auto *so = reinterpret_cast<kgss_object *>(reinterpret_cast<char *>(l) - offsetof(kgss_object, link));
        if (so->type != ctx->global->kgl_pin_type)
            continue;
        auto *p = reinterpret_cast<kgl_pin *>(so);
        kgl_object *o = p->handle ? p->handle->object : nullptr;
        if (p->mode != KGL_MODE_EXCLUSIVE || !o || !(o->flags & KGL_OBJ_CHANGES))
            continue;
        if (ctx->vector->lc_flush_entries[o->type & 31])
            ctx->vector->lc_flush_entries[o->type & 31](ctx, p->handle);
        for (int i = 0; i < 7; ++i)
            if (o->blocks[i])
                o->blocks[i]->change = 0;
        o->flags &= static_cast<uint16_t>(~KGL_OBJ_CHANGES);
    }
}

} // extern "C"
