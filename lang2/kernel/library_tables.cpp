// Library object tables in the object's heap 0: dependencies (linked into the referenced
// handles' reference lists, which is how invalidation travels), read-only dependencies,
// children, authorizations, accesses and translations, and heap 5's lists of compile
// errors and subprogram arguments; with the dependency and child lookups of gets and the
// invalidation of dependents.
//
// Entry points: kgldtl, kgldte, kgldti, kgldtt, kglrtl, kglati, kglats, kglxti, kgltti,
// kglein, kglasi, kglain, kgltba, kglrfst, kgl_table_entry, kgl_tables_of,
// kgl_get_child_handle, kglhdiv, kglobpg.
//
// Invariants: entries 0 .. count - 1 of a table exist; a reference entry with a handle is
// on that handle's reference list, so a handle with dependents is never freed; an object
// whose entries reference handles of another latch has pflags NST and its contents are
// freed only under the parent latch.
#include "library_internal.h"

#include "kernel_internal.h"

#include <algorithm>
#include <cstring>

using namespace kgl;

namespace {

constexpr uint16_t kNone = 0xFFFF;

bool exclusive(const kgl_object *o)
{
    return o->load_mode == KGL_MODE_EXCLUSIVE || o->handle->pin_mode == KGL_MODE_EXCLUSIVE;
}

kg_heap *heap0(kg_context *ctx, kgl_object *o)
{
    if (!o->blocks[0])
        o->blocks[0] = new_block(ctx);
    if (!(o->blocks[0]->heap->flags & KGH_FLAG_INITIALISED))
        kglhin(ctx, o->blocks[0], 1024, "library cache");
    return o->blocks[0]->heap;
}

void *&slot_of(const kgl_table *t, uint16_t i)
{
    return t->directory[i / KGL_TABLE_PAGE][i % KGL_TABLE_PAGE];
}

// The entry at index, made in heap 0 when it does not exist yet.
void *entry_at(kg_context *ctx, kgl_object *o, kgl_table *t, uint16_t i, uint32_t size, const char *comment)
{
    if (i >= t->size)
        kgltba(ctx, o, t, static_cast<uint16_t>(i + 1), 0, 0);
    void *&e = slot_of(t, i);
    if (!e)
        e = kghalp(ctx, heap0(ctx, o), size, 1, nullptr, comment);
    else
        std::memset(e, 0, size);
    return e;
}

kgl_reference *reference(const kgl_table &t, uint16_t i)
{
    return i < t.size ? static_cast<kgl_reference *>(slot_of(&t, i)) : nullptr;
}

bool same_timestamp(const kgl_name_record *r, bool previous, const uint8_t *t)
{
    static const uint8_t null_time[7] = {};
    const uint8_t *stored = previous ? r->previous_timestamp : r->timestamp;
    return std::memcmp(stored, t ? t : null_time, 7) == 0;
}

void set_timestamp(kgl_name_record *r, const uint8_t *t)
{
    if (t)
        std::memcpy(r->timestamp, t, 7);
    else
        std::memset(r->timestamp, 0, 7);
    r->flags |= 1;
}

void mark_nst(kgl_object *o, const kgl_handle *h)
{
    if (h->latch_index != o->handle->latch_index)
        o->pflags |= 1;
}

// Takes a handle's latch after the owner's: directly when higher or when the owner's is
// not held, else both in order through the two-latch entry (or the owner's freed first).
void take_second(kg_context *ctx, int32_t owner, int32_t other)
{
    if (holds(ctx, other))
        return;
    if (!ctx->kgl_latches[owner].held || other > owner) {
        take_latch(ctx, other, KGL_WHERE_LOOKUP);
        return;
    }
    kgl_recovery_slot &slot = area(ctx)->records[owner].slots[2];
    slot.code = KGL_RECOVER_TWO_LATCHES;
    free_latch(ctx, owner);
    if (ctx->vector->lc_get_two_latches) {
        ctx->vector->lc_get_two_latches(ctx, ctx->kgl_latches[other].latch, ctx->kgl_latches[owner].latch,
                                        parent_name, 0, ctx->global->kgl_where[KGL_WHERE_LOOKUP]);
        ctx->kgl_latches[other].held = 1;
        ctx->kgl_latches[owner].held = 1;
    } else {
        take_latch(ctx, other, KGL_WHERE_LOOKUP);
        take_latch(ctx, owner, KGL_WHERE_LOOKUP);
    }
    slot.code = 0;
}

// A dependency on a handle whose timestamp moves on: the handle's old contents go, its
// marked null locks break and its references turn invalid.
void replace_contents(kg_context *ctx, kgl_handle *h, const uint8_t *t)
{
    const int32_t parent = ctx->kgl_latch_count;
    free_latch(ctx, h->latch_index);
    take_latch(ctx, parent, KGL_WHERE_PARENT);
    if (h->object && (h->object->flags & (KGL_OBJ_EXS | KGL_OBJ_NEX)))
        kglobpg(ctx, h->object);
    kglhdbr(ctx, h, 1, 1);
    set_timestamp(h->name, t);
}

} // namespace

extern "C" {

kgl_tables *kgl_tables_of(kg_context *ctx, kgl_object *o)
{
    if (!o->tables)
        o->tables = kghalp(ctx, heap0(ctx, o), sizeof(kgl_tables), 1, nullptr, "kglta");
    return static_cast<kgl_tables *>(o->tables);
}

void *kgl_table_entry(const kgl_table *t, uint16_t i)
{
    return i < t->size ? slot_of(t, i) : nullptr;
}

void kgltba(kg_context *ctx, kgl_object *o, kgl_table *t, uint16_t wanted, int, int32_t)
{
    const uint32_t need = std::max<uint32_t>(wanted, t->size + 1u);
    const uint32_t pages = (need + KGL_TABLE_PAGE - 1) / KGL_TABLE_PAGE;
    const uint32_t old_pages = t->size / KGL_TABLE_PAGE;
    if (pages * KGL_TABLE_PAGE > 0xFFF0u) {
        raise(ctx, KGL_ERR_DEPENDENCY_MODE, 1, low32(o));
        return;
    }
    kg_heap *heap = heap0(ctx, o);
    auto *directory = static_cast<void ***>(kghalp(ctx, heap, pages * sizeof(void **), 1, nullptr, "kglta"));
    for (uint32_t p = 0; p < old_pages; ++p)
        directory[p] = t->directory[p];
    for (uint32_t p = old_pages; p < pages; ++p)
        directory[p] = static_cast<void **>(kghalp(ctx, heap, KGL_TABLE_PAGE * sizeof(void *), 1, nullptr, "kglta"));
    t->directory = directory;
    t->size = static_cast<uint16_t>(pages * KGL_TABLE_PAGE);
}

void kglrfst(kg_context *ctx, kgl_reference *e, kgl_handle *h, uint8_t flags, int parent_latch)
{
    const int32_t latch = parent_latch ? ctx->kgl_latch_count : h->latch_index;
    if (!holds(ctx, h->latch_index)) {
        kgeasi(ctx, nullptr, KGL_ERR_NOT_LATCHED, 2, 1, 1, 7, "kglrfst");
        return;
    }
    kgl_recovery_slot &slot = area(ctx)->records[latch].slots[1];
    slot.operands[0] = e;
    slot.operands[1] = h;
    slot.code = KGL_RECOVER_REFERENCE;
    e->handle = h;
    e->flags = flags;
    if (flags & KGL_REF_INV)
        ++area(ctx)->dependency_breaks;
    link_front(&h->references, &e->link);
    slot.code = 0;
}

uint16_t kgldtl(kg_context *ctx, kgl_object *o, const kgl_name *n, uint8_t name_space, uint32_t flags)
{
    if ((o->handle->flags & KGL_HANDLE_CGA) || !exclusive(o)) {
        raise(ctx, KGL_ERR_DEPENDENCY_MODE, 1, low32(o));
        return kNone;
    }
    kgl_table &t = kgl_tables_of(ctx, o)->table[KGL_TAB_DEPENDENCIES];
    const uint16_t number = t.count;
    auto *e = static_cast<kgl_reference *>(entry_at(ctx, o, &t, number, sizeof(kgl_reference), "kgldp"));
    e->owner = o;
    kgg_link *self = &e->link;
    self->next = self->previous = self;
    if (!n) {
        e->flags = KGL_REF_DEP | KGL_REF_INV;
        ++area(ctx)->dependency_breaks;
        ++t.count;
        return number;
    }
    kgl_handle *h = kgl_find_or_create_handle(ctx, n, name_space, flags, 2, 0, 0);
    uint8_t f = KGL_REF_DEP;
    kgl_name_record *r = h->name;
    if (r->flags & 2) {
        if (!same_timestamp(r, true, n->timestamp))
            f |= KGL_REF_INV;
    } else if (r->flags & 1) {
        if (!same_timestamp(r, false, n->timestamp)) {
            if (o->status == KGL_INVL || h->pin_mode)
                f |= KGL_REF_INV;
            else if (h->object)
                replace_contents(ctx, h, n->timestamp);
            else
                set_timestamp(r, n->timestamp);
        }
    } else {
        set_timestamp(r, n->timestamp);
    }
    ++t.count;
    kglrfst(ctx, e, h, f, holds(ctx, ctx->kgl_latch_count));
    mark_nst(o, h);
    kgl_free_latches(ctx, h->latch_index, ctx->kgl_latch_count);
    return number;
}

void kgldte(kg_context *ctx, kgl_object *o, kgl_handle *h, const uint8_t *timestamp, int mode)
{
    if ((o->handle->flags & KGL_HANDLE_CGA) || !exclusive(o)) {
        raise(ctx, KGL_ERR_DEPENDENCY_ENTRY_MODE, 1, low32(o));
        return;
    }
    kgl_table &t = kgl_tables_of(ctx, o)->table[KGL_TAB_DEPENDENCIES];
    auto *e = static_cast<kgl_reference *>(entry_at(ctx, o, &t, t.count, sizeof(kgl_reference), "kgldp"));
    e->owner = o;
    take_latch(ctx, h->latch_index, KGL_WHERE_LOOKUP);
    uint8_t f = KGL_REF_DEP | (mode == 3 ? KGL_REF_ITM : 0);
    kgl_name_record *r = h->name;
    if (r && !(r->flags & 1)) {
        set_timestamp(r, timestamp);
    } else if (r && (mode != 3 || timestamp) && !same_timestamp(r, false, timestamp)) {
        if (mode == 2 || (mode != 1 && o->status != KGL_INVL && !h->pin_mode)) {
            if (h->object)
                replace_contents(ctx, h, timestamp);
            else
                set_timestamp(r, timestamp);
        } else {
            f |= KGL_REF_INV;
        }
    }
    ++t.count;
    kglrfst(ctx, e, h, f, holds(ctx, ctx->kgl_latch_count));
    mark_nst(o, h);
    kgl_free_latches(ctx, h->latch_index, ctx->kgl_latch_count);
}

uint16_t kgldti(kg_context *ctx, kgl_object *o, kgl_handle *h, int search, uint16_t position)
{
    if (h->pin_mode && h->object && (h->object->flags & KGL_OBJ_BOW))
        return kNone;
    kgl_handle *owner = o->handle;
    const int32_t own = owner->latch_index;
    if (!exclusive(o)) {
        if (!(owner->flags & KGL_HANDLE_RON)) {
            raise(ctx, KGL_ERR_TABLE_OWNER, 1, low32(owner));
            return kNone;
        }
        take_latch(ctx, own, KGL_WHERE_LOOKUP);
    }
    kgl_table &t = kgl_tables_of(ctx, o)->table[KGL_TAB_DEPENDENCIES];
    auto find = [&]() -> uint16_t {
        if (!search)
            return kNone;
        for (uint16_t i = 0; i < t.count; ++i) {
            kgl_reference *e = reference(t, i);
            if (e && e->handle == h) {
                if (position && position < e->position)
                    e->position = position;
                return i;
            }
        }
        return kNone;
    };
    uint16_t number = find();
    if (number == kNone) {
        take_second(ctx, own, h->latch_index);
        number = find();
    }
    if (number == kNone) {
        number = t.count;
        auto *e = static_cast<kgl_reference *>(entry_at(ctx, o, &t, number, sizeof(kgl_reference), "kgldp"));
        e->owner = o;
        e->position = position;
        ++t.count;
        kglrfst(ctx, e, h, KGL_REF_DEP | ((h->name && (h->name->flags & 2)) ? KGL_REF_DRT : 0), 0);
        mark_nst(o, h);
        if ((owner->flags & KGL_HANDLE_RON) && o->status == KGL_VALD &&
            ((h->flags & KGL_HANDLE_OBS) || (h->pin_mode && h->object && h->object->status == KGL_INVL))) {
            kglhdbr(ctx, owner, 0, 0);
            ++owner->invalidations;
            ++area(ctx)->statistics[owner->name_space & 15][KGL_INVALIDATIONS];
            o->status = KGL_INVL;
        }
    }
    kgl_free_latches(ctx, own, h->latch_index);
    return number;
}

int kgldtt(void *, kgl_object *o, uint16_t number, int clear)
{
    if (!o->tables)
        return 0;
    kgl_reference *e = reference(static_cast<kgl_tables *>(o->tables)->table[KGL_TAB_DEPENDENCIES], number);
    if (!e || !(e->flags & KGL_REF_ITM))
        return 0;
    if (clear)
        e->flags &= static_cast<uint8_t>(~KGL_REF_ITM);
    return 1;
}

uint16_t kglrtl(kg_context *ctx, kgl_object *o, const kgl_name *n, uint8_t name_space, uint32_t flags)
{
    kgl_handle *h = kgl_find_or_create_handle(ctx, n, name_space, flags, 2, 0, 0);
    kgl_table &t = kgl_tables_of(ctx, o)->table[KGL_TAB_READ_ONLY];
    for (uint16_t i = 0; i < t.count; ++i)
        if (kgl_reference *e = reference(t, i); e && e->handle == h) {
            free_latch(ctx, h->latch_index);
            return i;
        }
    const uint16_t number = t.count;
    auto *e = static_cast<kgl_reference *>(entry_at(ctx, o, &t, number, sizeof(kgl_reference), "kglrd"));
    ++t.count;
    kglrfst(ctx, e, h, KGL_REF_ROD, 0);
    mark_nst(o, h);
    free_latch(ctx, h->latch_index);
    return number;
}

void kglati(kg_context *ctx, kgl_object *o, const void *bytes, uint16_t length)
{
    kgl_handle *owner = o->handle;
    const bool ron = owner->flags & KGL_HANDLE_RON;
    const bool took = ron && !holds(ctx, owner->latch_index);
    if (took)
        take_latch(ctx, owner->latch_index, KGL_WHERE_LOOKUP);
    kgl_table &t = kgl_tables_of(ctx, o)->table[KGL_TAB_AUTHORIZATIONS];
    if (t.entry_size && t.entry_size != length) {
        if (took)
            free_latch(ctx, owner->latch_index);
        raise(ctx, KGL_ERR_AUTH_SIZE, 2, length, t.entry_size);
        return;
    }
    t.entry_size = length;
    void *e = entry_at(ctx, o, &t, t.count, length ? length : 1, "kglau");
    if (length)
        std::memcpy(e, bytes, length);
    ++t.count;
    if (took)
        free_latch(ctx, owner->latch_index);
}

void kglats(void *, kgl_object *o, int (*routine)(void *, const void *), void *argument)
{
    if (!o->tables)
        return;
    const kgl_table &t = static_cast<kgl_tables *>(o->tables)->table[KGL_TAB_AUTHORIZATIONS];
    for (uint16_t i = 0; i < t.count; ++i)
        if (routine(argument, slot_of(&t, i)))
            return;
}

void kglxti(kg_context *ctx, kgl_object *o, uint16_t dependency, const uint8_t *columns, uint16_t types)
{
    if (!exclusive(o)) {
        raise(ctx, KGL_ERR_ACCESS_MODE, 1, low32(o));
        return;
    }
    const bool column_type = types == 0x0040 || types == 0x0400 || types == 0x0800 || types == 0x2000;
    const bool any_column = types & (0x0040 | 0x0400 | 0x0800 | 0x2000);
    if ((columns && !column_type) || (!columns && any_column)) {
        raise(ctx, KGL_ERR_ACCESS_TYPES, 3, low32(o), types, low32(columns));
        return;
    }
    kgl_table &t = kgl_tables_of(ctx, o)->table[KGL_TAB_ACCESSES];
    for (uint16_t i = 0; i < t.count; ++i) {
        auto *e = static_cast<kgl_access *>(slot_of(&t, i));
        if (e->dependency != dependency)
            continue;
        if (columns && e->column_list && e->types == types) {
            // 254 usable column bits: the last two bits of the set are not columns.
            for (int b = 0; b < KGL_COLUMN_SET_BYTES; ++b)
                e->columns[b] |= static_cast<uint8_t>(columns[b] & (b == KGL_COLUMN_SET_BYTES - 1 ? 0x3F : 0xFF));
            return;
        }
        if (!columns && !e->column_list) {
            e->types |= types;
            return;
        }
    }
    if (t.count >= t.size)
        kgltba(ctx, o, &t, 0, 0, 0);
    void *&e_slot = slot_of(&t, t.count);
    if (!e_slot)
        e_slot = kghalp(ctx, heap0(ctx, o), sizeof(kgl_access), 1, nullptr, "kglxs");
    auto *e = static_cast<kgl_access *>(e_slot);
    e->dependency = dependency;
    e->types = types;
    e->column_list = columns ? 1 : 0;
    if (columns) {
        if (!e->columns)
            e->columns = static_cast<uint8_t *>(kghalp(ctx, heap0(ctx, o), KGL_COLUMN_SET_BYTES, 1, nullptr, "kglxscol"));
        std::memcpy(e->columns, columns, KGL_COLUMN_SET_BYTES);
        e->columns[KGL_COLUMN_SET_BYTES - 1] &= 0x3F;
    }
    ++t.count;
}

void kgltti(kg_context *ctx, kgl_object *o, kgl_handle *first, kgl_handle *final)
{
    if (!exclusive(o)) {
        raise(ctx, KGL_ERR_TRANSLATION_MODE, 1, low32(o));
        return;
    }
    kgl_table &t = kgl_tables_of(ctx, o)->table[KGL_TAB_TRANSLATIONS];
    for (uint16_t i = 0; i < t.count; ++i)
        if (static_cast<kgl_translation *>(slot_of(&t, i))->first == first)
            return;
    auto *e = static_cast<kgl_translation *>(entry_at(ctx, o, &t, t.count, sizeof(kgl_translation), "kgltr"));
    e->first = first;
    e->final = final;
    ++t.count;
}

static kgl_error_list *error_list(kg_context *ctx, kgl_object *o)
{
    kgl_data_block *&b = o->blocks[5];
    if (!b)
        b = new_block(ctx);
    if (!b->data) {
        kglhin(ctx, b, 1024, "errors");
        b->data = kghalp(ctx, b->heap, sizeof(kgl_error_list), 1, nullptr, "errors");
        o->handle->present_heaps |= 1u << 5;
        o->handle->loaded_heaps |= 1u << 5;
    }
    return static_cast<kgl_error_list *>(b->data);
}

kgl_error_list *kglein(kg_context *ctx, kgl_object *o, uint32_t value, uint16_t value16, uint16_t length,
                       const char *text, int append)
{
    kgl_error_list *l = error_list(ctx, o);
    auto *e = static_cast<kgl_error_item *>(
        kghalp(ctx, o->blocks[5]->heap, static_cast<uint32_t>(sizeof(kgl_error_item) + length), 1, nullptr, "errors"));
    e->value = value;
    e->value16 = value16;
    e->length = length;
    if (length)
        std::memcpy(e->text, text, length);
    if (!l->first) {
        l->first = l->last = e;
    } else if (append) {
        l->last->next = e;
        l->last = e;
    } else {
        e->next = l->first;
        l->first = e;
    }
    ++l->count;
    return l;
}

kgl_subprogram *kglasi(kg_context *ctx, kgl_object *o, const char *name, uint8_t length)
{
    kgl_error_list *l = error_list(ctx, o);
    auto *s = static_cast<kgl_subprogram *>(kghalp(ctx, o->blocks[5]->heap,
                                                   static_cast<uint32_t>(sizeof(kgl_subprogram) + length), 1, nullptr,
                                                   "arguments"));
    s->name_length = length;
    if (length) {
        std::memcpy(s->text, name, length);
        s->name = s->text;
    }
    for (kgl_subprogram *p = l->subprograms; p; p = p->next)
        if (p->name_length == length && (length == 0 || std::memcmp(p->text, name, length) == 0)) {
            if (p->overload == 0)
                p->overload = 1;
            s->overload = static_cast<uint16_t>(p->overload + 1);
            break;
        }
    s->next = l->subprograms;
    l->subprograms = s;
    return s;
}

kgl_argument *kglain(kg_context *ctx, kgl_object *o, void *, const char *name, uint8_t length, uint16_t first,
                     uint16_t second, uint16_t third, uint32_t fourth, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    kgl_error_list *l = error_list(ctx, o);
    kgl_subprogram *s = l->subprograms;
    if (!s)
        return nullptr;
    auto *a = static_cast<kgl_argument *>(kghalp(ctx, o->blocks[5]->heap,
                                                 static_cast<uint32_t>(sizeof(kgl_argument) + length), 1, nullptr,
                                                 "arguments"));
    a->name_length = length;
    if (length) {
        std::memcpy(a->text, name, length);
        a->name = a->text;
    }
    a->number = ++s->arguments;
    a->first_attribute = first;
    a->second_attribute = second;
    a->third_attribute = third;
    a->fourth_attribute = fourth;
    a->attribute_bytes[0] = b0;
    a->attribute_bytes[1] = b1;
    a->attribute_bytes[2] = b2;
    a->attribute_bytes[3] = b3;
    a->next = s->first;
    s->first = a;
    return a;
}

kgl_handle *kgl_get_child_handle(kg_context *ctx, kgl_object *parent, uint16_t *index, const kgl_name *n,
                                 uint8_t name_space, uint32_t flags, int find_free)
{
    kgl_handle *ph = parent->handle;
    const int32_t latch = ph->latch_index;
    take_latch(ctx, latch, KGL_WHERE_LOOKUP);
    kgl_table &t = kgl_tables_of(ctx, parent)->table[KGL_TAB_CHILDREN];
    if (find_free) {
        uint16_t i = 0;
        for (;; ++i) {
            kgl_reference *e = reference(t, i);
            if (!e || !e->handle)
                break;
            const kgl_handle *c = e->handle;
            if (!c->lock_mode && !c->pin_mode && !(c->object && (c->object->flags & (KGL_OBJ_EXS | KGL_OBJ_NEX))))
                break;
        }
        *index = i;
    }
    if (*index >= t.size)
        kgltba(ctx, parent, &t, static_cast<uint16_t>(*index + 1), 1, latch);
    void *&slot = slot_of(&t, *index);
    if (!slot)
        slot = kghalp(ctx, heap0(ctx, parent), sizeof(kgl_reference), 1, nullptr, "kglrf");
    auto *e = static_cast<kgl_reference *>(slot);
    if (!e->handle) {
        if (n) {
            free_latch(ctx, latch);
            raise(ctx, KGL_ERR_CHILD_NAMED, 1, low32(parent));
            return nullptr;
        }
        kgl_handle *c = kglhdal(ctx, nullptr, name_space, flags, nullptr, 0, latch);
        kglrfst(ctx, e, c, KGL_REF_CHL, 0);
    }
    return e->handle;
}

void kglobpg(kg_context *ctx, kgl_object *o)
{
    kglobf0(ctx, o, 0);
    release_handle_if_unheld(ctx, o->handle);
}

void kglhdiv(kg_context *ctx, kgl_handle *h, int break_locks)
{
    for (kgg_link *l = h->references.next, *next; l != &h->references; l = next) {
        next = l->next;
        auto *e = reinterpret_cast<kgl_reference *>(l);
        if (!(e->flags & KGL_REF_DEP) || !e->owner)
            continue;
        e->flags |= KGL_REF_INV;
        ++area(ctx)->dependency_breaks;
        kgl_object *o = e->owner;
        kgl_handle *d = o->handle;
        if (!(d->flags & KGL_HANDLE_RON))
            continue;
        if (break_locks && o->status == KGL_VALD)
            kglhdbr(ctx, d, 0, 1);
        if (o->status != KGL_INVL) {
            ++d->invalidations;
            ++area(ctx)->statistics[d->name_space & 15][KGL_INVALIDATIONS];
        }
        if (d->pin_mode)
            o->status = KGL_INVL;
        else
            kglobpg(ctx, o);
    }
}

} // extern "C"
