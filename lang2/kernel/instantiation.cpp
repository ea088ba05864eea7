// Instantiation objects: the kinds the host registers, the session list (shared objects in
// front, others behind), instantiation by name, by dependency number and of a package's
// body with the library cache pinning the unit each time, deletion singly, in cascade or
// of everything unused, the end-of-session leak check, dumps and call-stack lines.
//
// Entry points: kgireg, kgisin, kgiins, kgiind, kgiinb, kgiinr, kgiinl, kgidel, kgidei,
// kgidla, kgidin, kgidie, kgiscl, kgisdl, kgisdm, kgiscn, kgitrc.
#include "instantiation.h"

#include "kernel_internal.h"
#include "library_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace kgl;

namespace kgi {
void close_all_at_deletion(kg_context *ctx, kgi_object *o);
void dump_cursors(kg_context *ctx, const kgi_object *o, int w);
} // namespace kgi

namespace {

enum { M1, M2, M3, M4, M5, M6, M7, M8 };

kgi_process_state *state(kg_context *ctx)
{
    return ctx->kgi_state;
}

kgi_session_list *list_of(kg_context *ctx)
{
    auto *session = static_cast<char *>(kgl_owner(ctx, KGL_OWNER_SESSION));
    return reinterpret_cast<kgi_session_list *>(session + ctx->vector->kgi_session_list_field);
}

kgi_object *object_of(kgg_link *l)
{
    return reinterpret_cast<kgi_object *>(l);
}

int32_t message(kg_context *ctx, int m)
{
    return static_cast<int32_t>(ctx->vector->kgi_messages[m]);
}

const char *kind_word(uint8_t type)
{
    switch (type) {
    case 7:
        return "procedure";
    case 8:
        return "function";
    case 9:
        return "package";
    case 11:
        return "package body";
    default:
        return "stored procedure";
    }
}

// The unit's text for a message: kind word, blank, "owner.name@link".
struct unit_text {
    char text[1024];
    int length;
};

unit_text describe(kg_context *ctx, const kgl_handle *h, const kgl_name *n, uint8_t type, const char *link = nullptr,
                   uint32_t link_length = 0)
{
    kgl_name from{};
    if (n) {
        from = *n;
    } else if (h && h->name) {
        const kgl_name_record *r = h->name;
        const char *t = reinterpret_cast<const char *>(r + 1);
        from.name_length = r->name_length;
        from.name = t;
        from.owner_length = r->owner_length;
        from.owner = t + r->name_length;
        from.link_length = r->link_length;
        from.link = from.owner + r->owner_length;
    }
    if (ctx->vector->kgi_name_translation)
        if (const kgl_name *shown = ctx->vector->kgi_name_translation(ctx, &from, type))
            from = *shown;
    if (!from.link_length && link) {
        from.link = link;
        from.link_length = static_cast<uint8_t>(link_length);
    }
    unit_text u{};
    const int n_written = std::snprintf(u.text, sizeof u.text, "%s \"%.*s%s%.*s%s%.*s\"", kind_word(type),
                                        from.owner_length, from.owner, from.owner_length ? "." : "",
                                        static_cast<int>(from.name_length), from.name, from.link_length ? "@" : "",
                                        from.link_length, from.link);
    u.length = n_written < 0 ? 0 : n_written >= static_cast<int>(sizeof u.text) ? static_cast<int>(sizeof u.text) - 1
                                                                                : n_written;
    return u;
}

void record(kg_context *ctx, int m, const kgl_handle *h, uint8_t type, const kgl_name *n = nullptr)
{
    const unit_text u = describe(ctx, h, n, type);
    kgerec1(ctx, nullptr, message(ctx, m), 1, u.length, u.text);
}

void notice(kg_context *ctx, kgi_object *parent, kgl_handle *h, uint32_t reported)
{
    kgl_notify_reference(ctx, parent ? parent->handle : nullptr, h, 4096, reported);
}

void mark_pin(kgi_object *o, const kgl_pin *p)
{
    if (p && p->count == 1)
        o->flags |= KGI_FST;
    else
        o->flags &= static_cast<uint8_t>(~KGI_FST);
}

kgi_object *find_shared(kg_context *ctx, kgl_handle *h, uint32_t type, kgl_lock **lock)
{
    kgi_session_list *l = list_of(ctx);
    for (kgg_link *e = l->head.next; e != &l->head; e = e->next) {
        kgi_object *o = object_of(e);
        if (!(o->flags & KGI_SHR))
            break;
        if (o->handle == h && (type == KGI_ANY_TYPE || o->type == type)) {
            if (lock && *lock) {
                if (*lock != o->lock) {
                    kgeasi(ctx, nullptr, 17272, 2, 3, 0, low32(*lock), 0, low32(o->lock), 0, low32(h));
                    return nullptr;
                }
                kglrls(ctx, lock);
            }
            return o;
        }
    }
    return nullptr;
}

kgi_object *create(kg_context *ctx, uint8_t type, uint8_t flags, kgl_handle *h, kgl_lock *lock, uint8_t object_type)
{
    const kgi_type &t = state(ctx)->types[type];
    const uint32_t size = t.size > sizeof(kgi_object) ? t.size : static_cast<uint32_t>(sizeof(kgi_object));
    auto *o = static_cast<kgi_object *>(kghalf(ctx, state(ctx)->session_heap, size, 1, nullptr, "kgiob"));
    o->type = type;
    o->flags = static_cast<uint8_t>(flags | KGI_FST);
    o->object_type = object_type;
    o->handle = h;
    o->lock = lock;
    o->chunks.next = o->chunks.previous = &o->chunks;
    o->dependents.next = o->dependents.previous = &o->dependents;
    kgi_session_list *l = list_of(ctx);
    if (flags & KGI_SHR)
        link_front(&l->head, &o->link);
    else
        link_front(l->head.previous, &o->link);
    return o;
}

bool rebuildable(const kgl_handle *h)
{
    const kgl_object *lo = h->object;
    return lo && (lo->type != 9 || (lo->pflags & 1));
}

void remove(kg_context *ctx, kgi_object *o, bool cascade, bool follow)
{
    if (o->level != 0) {
        kgeasi(ctx, nullptr, 17285, 2, 3, 0, low32(o), 0, static_cast<uint32_t>(o->level), 0, low32(o->handle));
        return;
    }
    if ((o->flags & KGI_BDY) && follow && o->paired && !(o->paired->flags & KGI_NST)) {
        remove(ctx, o->paired, cascade, false);
        return;
    }
    if (!(o->flags & KGI_BDY) && o->paired)
        remove(ctx, o->paired, cascade, false);
    const kgi_type &t = state(ctx)->types[o->type];
    if (t.cleanup)
        t.cleanup(ctx, o);
    if ((o->flags & KGI_BDY) && o->paired)
        o->paired->paired = nullptr;
    unlink(&o->link);
    if (!(o->flags & KGI_CGA) && o->lock)
        kglrls(ctx, &o->lock);
    while (!is_empty(&o->dependents)) {
        auto *e = reinterpret_cast<kgi_dependency *>(o->dependents.next);
        unlink(&e->link);
        e->object = nullptr;
        if (cascade && e->owner)
            remove(ctx, e->owner, true, true);
    }
    for (uint16_t i = 0; i < o->dependency_count && o->dependencies; ++i) {
        kgi_dependency &e = o->dependencies[i];
        if (e.object)
            unlink(&e.link);
        e.object = nullptr;
    }
    if (o->cursors || o->recursive)
        kgi::close_all_at_deletion(ctx, o);
    kg_heap *heap = state(ctx)->session_heap;
    while (!is_empty(&o->chunks)) {
        kgg_link *c = o->chunks.next;
        unlink(c);
        kghfrf(ctx, heap, c, "kgich");
    }
    if (o->dependencies)
        kghfrf(ctx, heap, o->dependencies, "kgiobdtb");
    kghfrf(ctx, heap, o, "kgiob");
}

// Pins an existing object again through its lock; false when nothing was pinned. An error
// that unwinds out of the library cache leaves `unwound` set and the error on the stack.
const kgl_object *pin_again(kg_context *ctx, kgi_object *o, uint32_t flags, bool &unwound, kgl_pin **pin)
{
    const kgl_object *lo = nullptr;
    unwound = kge_protected(ctx, [&] { lo = kglpnp(ctx, o->lock, flags & 1, pin); }, [](int) {}) != 0;
    return lo;
}

void hang(kg_context *ctx, kgi_object *parent, uint16_t n, kgi_object *o)
{
    if (!parent->dependencies) {
        const kgl_object *lo = parent->handle->object;
        const uint16_t count =
            lo && lo->tables ? static_cast<kgl_tables *>(lo->tables)->table[KGL_TAB_DEPENDENCIES].count : 0;
        parent->dependency_count = count > n ? count : static_cast<uint16_t>(n + 1);
        parent->dependencies = static_cast<kgi_dependency *>(kghalf(
            ctx, state(ctx)->session_heap, parent->dependency_count * static_cast<uint32_t>(sizeof(kgi_dependency)), 1,
            nullptr, "kgiobdtb"));
    }
    kgi_dependency &e = parent->dependencies[n];
    e.object = o;
    e.owner = parent;
    link_front(o->dependents.previous, &e.link);
}

uint8_t heaps_for(uint32_t flags)
{
    return (flags & 1) ? 0x1D : 0x11;
}

} // namespace

extern "C" {

int32_t kgireg(kg_context *ctx, const char *name, uint32_t size, kgi_cleanup_fn cleanup, uint32_t word,
               kgi_open_fn open, kgi_close_fn close)
{
    kgi_process_state *s = state(ctx);
    for (uint32_t i = 0; i < s->type_count; ++i) {
        const kgi_type &t = s->types[i];
        if (t.size == size && t.cleanup == cleanup && t.word == word && t.open == open && t.close == close)
            return static_cast<int32_t>(i);
    }
    if (s->type_count >= KGI_TYPES) {
        kgeasi(ctx, nullptr, 17270, 2, 1, 0, s->type_count);
        return -1;
    }
    kgi_type &t = s->types[s->type_count];
    std::memset(t.name, 0, sizeof t.name);
    std::strncpy(t.name, name, sizeof t.name);
    t.size = size;
    t.cleanup = cleanup;
    t.word = word;
    t.open = open;
    t.close = close;
    return static_cast<int32_t>(s->type_count++);
}

void kgisin(kg_context *, uint32_t, kgi_session_list *l)
{
    l->head.next = l->head.previous = &l->head;
    l->flags = 0;
}

kgi_object *kgiins(kg_context *ctx, uint8_t type, uint32_t, kgl_handle *h, kgl_lock *lock)
{
    return create(ctx, type, (h->flags & KGL_HANDLE_CGA) ? KGI_CGA : 0, h, lock, 0);
}

kgi_object *kgiind(kg_context *ctx, uint8_t type, uint32_t flags, kgi_object *parent, uint16_t n, int *status)
{
    *status = KGI_DONE;
    for (;;) {
        kgi_object *o = parent->dependencies && n < parent->dependency_count ? parent->dependencies[n].object : nullptr;
        const bool in_table = o != nullptr;
        if (!o) {
            const kgl_object *unit = parent->handle->object;
            const kgl_table *t =
                unit && unit->tables ? &static_cast<kgl_tables *>(unit->tables)->table[KGL_TAB_DEPENDENCIES] : nullptr;
            if (!t || n >= t->count) {
                kgeasi(ctx, nullptr, 17273, 2, 3, 0, low32(parent->handle), 0, t ? t->count : 0u, 0,
                       static_cast<uint32_t>(n));
                return nullptr;
            }
            const auto *entry = static_cast<const kgl_reference *>(kgl_table_entry(t, n));
            if (!entry || !entry->handle) {
                record(ctx, M5, parent->handle, parent->object_type);
                *status = KGI_NO_HANDLE;
                return nullptr;
            }
            o = find_shared(ctx, entry->handle, type, nullptr);
        }
        if (o) {
            bool unwound = false;
            kgl_pin *pin = nullptr;
            const kgl_object *lo = pin_again(ctx, o, flags, unwound, &pin);
            if (unwound) {
                *status = KGI_UNWOUND;
                return nullptr;
            }
            if (!lo) {
                if (o->flags & KGI_NST) {
                    remove(ctx, o, false, true);
                    continue;
                }
                record(ctx, M6, o->handle, o->object_type);
                record(ctx, M2, o->handle, o->object_type);
                *status = KGI_NOT_PINNED;
                return nullptr;
            }
            if (lo->status == KGL_AERR || lo->status == KGL_CERR) {
                record(ctx, M4, o->handle, o->object_type);
                notice(ctx, parent, o->handle, static_cast<uint32_t>(message(ctx, M4)));
                *status = KGI_ERRORS;
                return nullptr;
            }
            mark_pin(o, pin);
            if (!in_table)
                hang(ctx, parent, n, o);
            notice(ctx, parent, o->handle, 0);
            ++o->executions;
            return o;
        }
        kgl_request r{};
        r.kind = KGL_BY_DEPENDENCY;
        r.index = n;
        r.handle = parent->handle;
        r.flags = KGL_REQ_EXECUTE | KGL_REQ_RELOAD_UNAUTHORISED;
        r.heaps = heaps_for(flags);
        kgl_lock *lock = nullptr;
        kgl_pin *pin = nullptr;
        kgl_handle *h = nullptr;
        if (kge_protected(ctx, [&] { h = kglgob(ctx, &r, 1, 2, KGL_OWNER_SESSION, KGL_OWNER_CALL, &lock, &pin); },
                          [](int) {}) != 0) {
            *status = KGI_UNWOUND;
            return nullptr;
        }
        const kgl_object *lo = h ? h->object : nullptr;
        int m = -1;
        if (!h || !lo) {
            const kgl_table &t = static_cast<kgl_tables *>(parent->handle->object->tables)->table[KGL_TAB_DEPENDENCIES];
            const auto *entry = static_cast<const kgl_reference *>(kgl_table_entry(&t, n));
            if (entry && entry->handle)
                record(ctx, M6, entry->handle, 0);
            else
                record(ctx, M5, parent->handle, parent->object_type);
            *status = KGI_NO_HANDLE;
        } else if ((lo->flags & KGL_OBJ_NEX) || lo->type == KGL_TYPE_NEXS) {
            m = M8;
            *status = KGI_NOT_EXIST;
        } else if (lo->status == KGL_AERR || lo->status == KGL_CERR) {
            m = M4;
            *status = KGI_ERRORS;
        } else if (lo->status == KGL_INVL) {
            m = M5;
            *status = KGI_INVALID;
        }
        if (*status != KGI_DONE) {
            if (m >= 0) {
                record(ctx, m, h, lo->type);
                if (m != M8)
                    notice(ctx, parent, h, static_cast<uint32_t>(message(ctx, m)));
            }
            kglunp(ctx, &pin);
            kglrls(ctx, &lock);
            return nullptr;
        }
        uint8_t f = KGI_SHR;
        if (rebuildable(h))
            f |= KGI_NST;
        o = create(ctx, type, f, h, lock, lo->type);
        mark_pin(o, pin);
        hang(ctx, parent, n, o);
        notice(ctx, parent, h, 0);
        ++o->executions;
        return o;
    }
}

kgi_object *kgiinb(kg_context *ctx, uint8_t type, uint32_t flags, kgi_object *spec, int *status)
{
    *status = KGI_DONE;
    if (spec->flags & KGI_NBD) {
        *status = KGI_NOT_EXIST;
        return nullptr;
    }
    for (;;) {
        kgi_object *b = spec->paired;
        if (b) {
            bool unwound = false;
            kgl_pin *pin = nullptr;
            const kgl_object *lo = pin_again(ctx, b, flags, unwound, &pin);
            if (unwound) {
                *status = KGI_UNWOUND;
                return nullptr;
            }
            if (!lo) {
                if (b->flags & KGI_NST) {
                    remove(ctx, b, false, false);
                    continue;
                }
                record(ctx, M6, b->handle, 11);
                record(ctx, M2, b->handle, 11);
                *status = KGI_NOT_PINNED;
                return nullptr;
            }
            if (lo->status == KGL_AERR || lo->status == KGL_CERR) {
                record(ctx, M4, b->handle, 11);
                notice(ctx, spec, b->handle, static_cast<uint32_t>(message(ctx, M4)));
                *status = KGI_ERRORS;
                return nullptr;
            }
            const kgl_object *spec_unit = spec->handle->object;
            if (lo->status == KGL_INVL && (b->flags & KGI_NST) && b->level == 0 && spec_unit &&
                spec_unit->status != KGL_INVL) {
                kgl_release_user_pins(ctx, b->handle);
                remove(ctx, b, false, false);
                continue;
            }
            mark_pin(b, pin);
            notice(ctx, spec, b->handle, 0);
            ++b->executions;
            if (!lo->blocks[4] || !lo->blocks[4]->data) {
                if (ctx->vector->dump)
                    ctx->vector->dump(ctx, 9999);
                kgeasi(ctx, nullptr, 17286, 2, 1, 0, low32(b));
                return nullptr;
            }
            return b;
        }
        // No body yet: the body of the specification's name, in the body namespace.
        const kgl_name_record *nr = spec->handle->name;
        kgl_name n{};
        n.name_length = nr->name_length;
        n.name = reinterpret_cast<const char *>(nr + 1);
        n.owner_length = nr->owner_length;
        n.owner = n.name + nr->name_length;
        kgl_request r{};
        r.kind = KGL_BY_NAME;
        r.name_space = 2;
        r.name = &n;
        r.flags = KGL_REQ_EXECUTE | KGL_REQ_RELOAD_INVALID;
        r.heaps = heaps_for(flags);
        kgl_lock *lock = nullptr;
        kgl_pin *pin = nullptr;
        kgl_handle *h = nullptr;
        if (kge_protected(ctx, [&] { h = kglgob(ctx, &r, 1, 2, KGL_OWNER_SESSION, KGL_OWNER_CALL, &lock, &pin); },
                          [](int) {}) != 0) {
            *status = KGI_UNWOUND;
            return nullptr;
        }
        if (!h) {
            kgeasi(ctx, nullptr, 17274, 2, 1, 0, static_cast<uint32_t>(r.status));
            return nullptr;
        }
        const kgl_object *lo = h->object;
        if (!lo || (lo->flags & KGL_OBJ_NEX) || lo->type == KGL_TYPE_NEXS) {
            if (!(flags & 2)) {
                record(ctx, M8, h, 11);
                spec->flags |= KGI_NBD;
            }
            *status = KGI_NOT_EXIST;
        } else if (lo->status == KGL_AERR || lo->status == KGL_CERR) {
            record(ctx, M4, h, 11);
            *status = KGI_ERRORS;
        } else if (lo->status == KGL_INVL) {
            record(ctx, M5, h, 11);
            *status = KGI_INVALID;
        }
        if (*status != KGI_DONE) {
            kglunp(ctx, &pin);
            kglrls(ctx, &lock);
            return nullptr;
        }
        uint8_t f = KGI_SHR | KGI_BDY;
        if ((spec->flags & KGI_NST) && (lo->pflags & 1))
            f |= KGI_NST;
        if (!(lo->pflags & 1))
            spec->flags &= static_cast<uint8_t>(~KGI_NST);
        b = create(ctx, type, f, h, lock, 11);
        b->paired = spec;
        spec->paired = b;
        mark_pin(b, pin);
        notice(ctx, spec, h, 0);
        ++b->executions;
        if (!lo->blocks[4] || !lo->blocks[4]->data) {
            if (ctx->vector->dump)
                ctx->vector->dump(ctx, 9999);
            kgeasi(ctx, nullptr, 17287, 2, 1, 0, low32(b));
            return nullptr;
        }
        return b;
    }
}

static kgi_object *by_name(kg_context *ctx, uint8_t type, uint32_t flags, const kgl_name *given, bool may_be_remote,
                           void *check_word, uint32_t (*check)(void *, kgl_handle *))
{
    const char *local = nullptr;
    const uint32_t local_length = kgl_local_name(ctx, &local);
    const bool remote = may_be_remote && given->link_length &&
                        !(given->link_length == local_length && std::memcmp(given->link, local, local_length) == 0);
    kgl_name n = *given;
    if (!remote)
        n.link_length = 0;
    for (;;) {
        kgl_lock *lock = nullptr;
        kgl_pin *pin = nullptr;
        kgl_handle *h = kgl_pin_by_name(ctx, &n, remote, flags & 1, &lock, &pin);
        if (!pin) {
            kgi_object *o = find_shared(ctx, h, type, nullptr);
            if (!o) {
                kgeasi(ctx, nullptr, 17275, 2, 2, 0, low32(h), 0, low32(lock));
                return nullptr;
            }
            kglrls(ctx, &lock);
            if (remote || (o->flags & KGI_NST)) {
                remove(ctx, o, false, true);
                continue;
            }
            kgidla(ctx);
            record(ctx, M6, h, o->object_type, given);
            const unit_text u = describe(ctx, h, given, o->object_type);
            kgesec1(ctx, nullptr, message(ctx, M2), 1, u.length, u.text);
        }
        const kgl_object *lo = h->object;
        const int32_t answer = remote ? 0 : kglchk(ctx, nullptr, h, 0, nullptr, 0x1000);
        int m = -1;
        const char *word = nullptr;
        if (answer == 2)
            m = M8;
        else if (answer == 1)
            m = M1;
        else if ((lo->flags & KGL_OBJ_NEX) || lo->type == KGL_TYPE_NEXS)
            m = M8;
        else if (lo->type != 7 && lo->type != 8 && lo->type != 9)
            m = M7;
        else if (lo->status == KGL_CERR)
            m = M4;
        else if (lo->status == KGL_INVL) {
            m = M3;
            word = "timestamp";
        } else if (check) {
            const uint32_t verdict = check(check_word, h);
            if (verdict == 1) {
                m = M3;
                word = "timestamp";
            } else if (verdict == 2) {
                m = M3;
                word = "signature";
            } else if (verdict != 0) {
                kgeasi(ctx, nullptr, 17288, 2, 1, 0, verdict);
                return nullptr;
            }
        }
        if (m >= 0) {
            if (m != M4 && m != M7)
                notice(ctx, nullptr, h, static_cast<uint32_t>(message(ctx, m)));
            kglupc(ctx, &pin);
            kglrls(ctx, &lock);
            kgidla(ctx);
            const unit_text u = describe(ctx, h, given, lo->type);
            if (word)
                kgesec2(ctx, nullptr, message(ctx, m), 1, static_cast<int>(std::strlen(word)), word, 1, u.length,
                        u.text);
            kgesec1(ctx, nullptr, message(ctx, m), 1, u.length, u.text);
        }
        kgl_lock *extra = lock;
        kgi_object *o = find_shared(ctx, h, type, &extra);
        if (o) {
            o->flags |= KGI_FST;
        } else if (lo->status == KGL_AERR) {
            notice(ctx, nullptr, h, static_cast<uint32_t>(message(ctx, M4)));
            kglupc(ctx, &pin);
            kglrls(ctx, &lock);
            kgidla(ctx);
            const unit_text u = describe(ctx, h, given, lo->type);
            kgesec1(ctx, nullptr, message(ctx, M4), 1, u.length, u.text);
        } else {
            o = create(ctx, type, static_cast<uint8_t>(KGI_SHR | (rebuildable(h) ? KGI_NST : 0)), h, lock, lo->type);
        }
        mark_pin(o, pin);
        if (!remote)
            notice(ctx, nullptr, h, 0);
        ++o->executions;
        return o;
    }
}

kgi_object *kgiinr(kg_context *ctx, uint8_t type, uint32_t flags, const kgl_name *name, uint32_t *word_out,
                   void *check_word, uint32_t (*check)(void *, kgl_handle *))
{
    if (word_out)
        *word_out = 0;
    return by_name(ctx, type, flags, name, true, check_word, check);
}

kgi_object *kgiinl(kg_context *ctx, uint8_t type, uint32_t flags, const kgl_name *name)
{
    return by_name(ctx, type, flags, name, false, nullptr, nullptr);
}

void kgidel(kg_context *ctx, kgi_object *o)
{
    remove(ctx, o, false, true);
}

void kgidei(kg_context *ctx, kgl_handle *h)
{
    if (kgi_object *o = find_shared(ctx, h, KGI_ANY_TYPE, nullptr))
        remove(ctx, o, true, true);
}

void kgidla(kg_context *ctx)
{
    kgi_session_list *l = list_of(ctx);
    l->flags &= static_cast<uint8_t>(~1u);
    for (bool again = true; again;) {
        again = false;
        for (kgg_link *e = l->head.next; e != &l->head; e = e->next) {
            kgi_object *o = object_of(e);
            if (!(o->flags & KGI_SHR))
                break;
            if (o->level)
                continue;
            remove(ctx, o, false, true);
            again = true;
            break;
        }
    }
}

void kgidin(kg_context *ctx)
{
    list_of(ctx)->flags |= 1;
}

void kgidie(kg_context *ctx)
{
    if (list_of(ctx)->flags & 1)
        kgidla(ctx);
}

void kgiscl(kg_context *ctx, kgi_session_list *l)
{
    for (kgg_link *e = l->head.next; e != &l->head; e = e->next) {
        kgi_object *o = object_of(e);
        if (o->cursors || o->recursive)
            kgicls(ctx, o, 0, 0, 0);
    }
}

static void dump_memory(kg_context *ctx, int w, const void *start, uint32_t size)
{
    kg::print(ctx, "%*saddress=%lx size=%u", w, "", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(start)),
              size);
    const auto *p = static_cast<const unsigned char *>(start);
    auto word = [p](uint32_t at) {
        uint32_t v;
        std::memcpy(&v, p + at, 4);
        return static_cast<unsigned long>(v);
    };
    uint32_t at = 0;
    for (; at + 32 <= size; at += 32)
        kg::print(ctx, "\n%*s%08lx %08lx %08lx %08lx %08lx %08lx %08lx %08lx", w, "", word(at), word(at + 4),
                  word(at + 8), word(at + 12), word(at + 16), word(at + 20), word(at + 24), word(at + 28));
    if (at < size) {
        kg::print(ctx, "\n%*s", w, "");
        for (; at + 4 <= size; at += 4)
            kg::print(ctx, "%08lx ", word(at));
        for (; at < size; ++at)
            kg::print(ctx, "%02x", p[at]);
    }
    kg::print(ctx, "\n");
}

static void dump_object(kg_context *ctx, kgi_object *o, int w, bool brief)
{
    const kgi_type &t = state(ctx)->types[o->type];
    kg::print(ctx, "\n%*s-------------------------------------\n", w, "");
    kg::print(ctx, "%*sINSTANTIATION OBJECT: object=%lx\n", w, "", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o)));
    kg::print(ctx, "%*stype=\"%.*s\"[%d] lock=%lx handle=%lx %s=%lx level=%d\n", w, "",
              static_cast<int>(strnlen(t.name, sizeof t.name)), t.name, o->type,
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o->lock)),
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o->handle)), (o->flags & KGI_BDY) ? "spec" : "body",
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(o->paired)), o->level);
    const uint8_t f = o->flags;
    kg::print(ctx, "%*sflags=%s%s%s%s%s%s[%02x] executions=%lu\n", w, "", (f & KGI_SHR) ? "SHR/" : "",
              (f & KGI_BDY) ? "BDY/" : "", (f & KGI_NST) ? "NST/" : "", (f & KGI_NBD) ? "NBD/" : "",
              (f & KGI_CGA) ? "CGA/" : "", (f & KGI_FST) ? "FST" : "", f, static_cast<unsigned long>(o->executions));
    if (brief || (f & KGI_CGA))
        return;
    if (o->dependencies) {
        kg::print(ctx, "%*sDEPENDENCIES: size=%u\n", w, "", o->dependency_count);
        kg::print(ctx, "%*sdependency# instantiation flags\n", w, "");
        kg::print(ctx, "%*s----------- ------------- -------\n", w, "");
        for (uint16_t i = 0; i < o->dependency_count; ++i) {
            const kgi_dependency &e = o->dependencies[i];
            kg::print(ctx, "%*s%11u %13lx %s[%02x]\n", w, "", i,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e.object)), (e.flags & 1) ? "INV" : "",
                      e.flags);
        }
    }
    kgi::dump_cursors(ctx, o, w);
    kg::print(ctx, "%*sREST OF INSTANTIATION OBJECT:\n", w, "");
    const uint32_t rest = t.size > sizeof(kgi_object) ? t.size - static_cast<uint32_t>(sizeof(kgi_object)) : 0;
    dump_memory(ctx, w, o + 1, rest);
    if (!is_empty(&o->chunks)) {
        kg::print(ctx, "%*sALLOCATED MEMORY CHUNKS:\n", w, "");
        for (kgg_link *c = o->chunks.next; c != &o->chunks; c = c->next) {
            uint32_t size;
            std::memcpy(&size, c + 1, sizeof size);
            dump_memory(ctx, w, reinterpret_cast<char *>(c + 1) + 8, size);
        }
    }
}

void kgisdm(kg_context *ctx, kgi_session_list *l, int indent)
{
    for (kgg_link *e = l->head.next; e != &l->head; e = e->next)
        dump_object(ctx, object_of(e), 2 * indent, false);
}

void kgisdl(kg_context *ctx, kgi_session_list *l)
{
    for (kgg_link *e = l->head.next; e != &l->head; e = e->next)
        if (!(object_of(e)->flags & KGI_SHR)) {
            kg::print(ctx, "**********************************************\n");
            kg::print(ctx, "**********   INTERNAL ERROR 17082   **********\n");
            kg::print(ctx, "********** INSTANTIATION SPACE LEAK **********\n");
            kg::print(ctx, "**********************************************\n");
            for (kgg_link *d = l->head.next; d != &l->head; d = d->next)
                dump_object(ctx, object_of(d), 0, true);
            const char text[] = "instantiation space leak";
            kgeasi(ctx, nullptr, 17271, 2, 1, 1, static_cast<int>(sizeof text - 1), text);
            return;
        }
    while (!is_empty(&l->head))
        remove(ctx, object_of(l->head.next), false, false);
}

kgi_object *kgiscn(kg_context *ctx, uint8_t type, int direction, int (*routine)(void *, kgi_object *), void *user)
{
    kgi_session_list *l = list_of(ctx);
    if (direction) {
        for (kgg_link *e = l->head.next; e != &l->head && (object_of(e)->flags & KGI_SHR); e = e->next)
            if (object_of(e)->type == type && routine(user, object_of(e)))
                return object_of(e);
    } else {
        for (kgg_link *e = l->head.previous; e != &l->head && !(object_of(e)->flags & KGI_SHR); e = e->previous)
            if (object_of(e)->type == type && routine(user, object_of(e)))
                return object_of(e);
    }
    return nullptr;
}

void kgitrc(kg_context *ctx, kgi_object *o, int32_t number, char *buffer, uint32_t length, uint32_t *position)
{
    char line[1200];
    const kgl_handle *h = o->handle;
    const auto address = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h));
    int n;
    // An instantiation without a handle is a block the library cache never held.
    if (!h || !h->name || h->name_space == 0) {
        n = std::snprintf(line, sizeof line, "%8lx  %8d  anonymous block\n", address, number);
    } else {
        const kgl_name_record *r = h->name;
        const char *t = reinterpret_cast<const char *>(r + 1);
        const char *owner = t + r->name_length;
        const char *link = owner + r->owner_length;
        const char *kind = o->object_type == 7    ? "procedure "
                           : o->object_type == 8  ? "function "
                           : o->object_type == 9  ? "package "
                           : o->object_type == 11 ? "package body "
                                                  : "";
        n = std::snprintf(line, sizeof line, "%8lx  %8d  %s%.*s%s%.*s%s%.*s\n", address, number, kind, r->owner_length,
                          owner, r->owner_length ? "." : "", static_cast<int>(r->name_length), t,
                          r->link_length ? "@" : "", r->link_length, link);
    }
    const uint32_t size = n < 0 ? 0 : std::min<uint32_t>(static_cast<uint32_t>(n), sizeof line - 1);
    if (!buffer) {
        kg::print(ctx, "%.*s", static_cast<int>(size), line);
        return;
    }
    if (*position > length) {
        kgeasi(ctx, nullptr, 17276, 2, 3, 0, low32(buffer), 0, length, 0, *position);
        return;
    }
    const uint32_t fits = std::min(size, length - *position);
    std::memcpy(buffer + *position, line, fits);
    *position += fits;
}

} // extern "C"
