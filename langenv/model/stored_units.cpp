// The stored program units of a database owner: the owner's sorted list of them, read from
// the data dictionary on first request and kept until declared stale, then read again and
// merged with the nodes already there, so that observers keep the nodes they hold; and each
// unit's status, source lines and compile messages, read the same way.
//
// Invariants:
// 1. An owner's unit list is sorted by depsocompnames and holds no two units that compare equal.
// 2. A read flag is set before its read starts (a read re-entered from its own rows finds the
//    list as it stands) and stays set when the read fails, except for a unit's parts, whose
//    failed read clears the flag so that the next request reads anew.
// 3. The merge keeps a unit the database did not list only when its status is 0 (made here,
//    not yet in the database).
//
// Entry points: depsocreate, depsoget, depsoset, depsodestroy, depsoinvalidate, depsosync,
// depsossync, depsomsync, depsorsync, depsobsync, depsofind, depsocompnames; the owner's
// depowssync, depowsoinvalidate, depowcompnames.
#include "model_internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

struct dep_stored_unit {
    dep_owner *owner;
    char *name;
    uint32_t kind;
    uint32_t status;
    ca_list *source;
    ca_list *messages;
    ca_list *referenced_by;
    ca_list *references;
    ca_list *observers;
    dep_session *session;
    uint32_t state;
};

namespace {

enum : uint32_t {
    SO_STATUS = 0x01, SO_SOURCE = 0x02, SO_MESSAGES = 0x04, SO_REFBY = 0x08, SO_REFS = 0x10,
};
enum : uint32_t { kDuplicate = 0x191F2701u };

int32_t compare(const char *name_a, uint32_t kind_a, const char *name_b, uint32_t kind_b)
{
    if (const int32_t n = depowcompnames(name_a, name_b))
        return n;
    if (kind_a & kind_b)
        return 0;
    return static_cast<int32_t>(kind_a) - static_cast<int32_t>(kind_b);
}

dep_stored_unit *at(ca_context *c, ca_list *l, int32_t i) { return reinterpret_cast<dep_stored_unit *>(calpitem(c, l, i)); }

// The place of (name, kind) in the owner's list: *equal when a unit there compares equal.
int32_t place_of(ca_context *c, ca_list *units, const char *name, uint32_t kind, bool *equal)
{
    int32_t low = 0, high = calpnitems(c, units) - 1;
    *equal = false;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        dep_stored_unit *u = at(c, units, mid);
        const int32_t order = compare(u->name, u->kind, name, kind);
        if (order == 0) {
            *equal = true;
            return mid;
        }
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return low;
}

void free_source(ca_context *c, ca_list *source)
{
    for (int32_t i = calpnitems(c, source) - 1; i >= 0; --i)
        dep_free(c, reinterpret_cast<void *>(calpitem(c, source, i)));
    calpclear(c, source);
}

void free_messages(ca_context *c, ca_list *messages)
{
    for (int32_t i = calpnitems(c, messages) - 1; i >= 0; --i)
        depmgdestroy(c, reinterpret_cast<dep_message *>(calpitem(c, messages, i)));
    calpclear(c, messages);
}

// One part of a unit read from the dictionary: flag first, the old contents emptied, the
// reader asked with its selector, the part's event after success, the flag cleared again
// after a failure.
uint32_t read_part(ca_context *c, dep_stored_unit *u, uint32_t flag, ca_list *list, bool messages,
                   uint32_t selector, uint32_t event)
{
    if (u->state & flag)
        return 0;
    u->state |= flag;
    if (u->status == 0)
        return 0;
    if (list) {
        if (messages)
            free_messages(c, list);
        else
            free_source(c, list);
    }
    if (uint32_t e = deddegetpuattr(c, u->session, u, selector)) {
        u->state &= ~flag;
        return e;
    }
    return event ? caoblnotify(c, u->observers, reinterpret_cast<uintptr_t>(u), event) : 0;
}

// The row callback of the owner's read: each listed unit found or made, and remembered.
uint32_t found_unit(ca_context *c, dep_session *, uintptr_t data, const char *, const char *name, uint32_t kind,
                    int32_t valid)
{
    auto *o = reinterpret_cast<dep_owner *>(data);
    depso_request r{};
    r.mask = 0x10;
    r.status = valid ? 1 : 2;
    dep_stored_unit *u = depsofind(c, o, name, kind);
    if (u) {
        if (depsoset(c, u, &r))
            return caxercode(c);
    } else {
        r.mask = 0x2 | 0x8 | 0x10;
        r.name = const_cast<char *>(name);
        r.kind = kind;
        if (!(u = depsocreate(c, o, &r)))
            return caxercode(c);
        o->state |= DEPOW_UNITS_CHANGED;
    }
    return calpinsert(c, o->fetched, -2, reinterpret_cast<uintptr_t>(u)) ? caxercode(c) : 0;
}

}  // namespace

int32_t depowcompnames(const char *a, const char *b) { return std::strcmp(a ? a : "", b ? b : ""); }

int32_t depsocompnames(dep_stored_unit *a, dep_stored_unit *b) { return compare(a->name, a->kind, b->name, b->kind); }

uint32_t depowsoinvalidate(ca_context *c, dep_owner *o)
{
    o->state &= ~DEPOW_UNITS_READ;
    for (int32_t i = calpnitems(c, o->units) - 1; i >= 0; --i)
        if (uint32_t e = depsoinvalidate(c, at(c, o->units, i)))
            return e;
    return caoblnotify(c, o->observers, reinterpret_cast<uintptr_t>(o), 2);
}

uint32_t depowssync(ca_context *c, dep_owner *o)
{
    if (o->state & DEPOW_UNITS_READ)
        return 0;
    o->state = (o->state | DEPOW_UNITS_READ) & ~DEPOW_UNITS_CHANGED;
    calpclear(c, o->fetched);
    if (uint32_t e = dedde5run(c, o->db->session, 2, reinterpret_cast<dedde_callback>(found_unit),
                               reinterpret_cast<uintptr_t>(o), o->name))
        return e;
    if (calpnitems(c, o->units) > calpnitems(c, o->fetched)) {
        std::unordered_set<uintptr_t> listed;
        for (int32_t k = 0; k < calpnitems(c, o->fetched); ++k)
            listed.insert(calpitem(c, o->fetched, k));
        int32_t j = 0;
        while (j < calpnitems(c, o->units)) {
            dep_stored_unit *u = at(c, o->units, j);
            if (listed.count(reinterpret_cast<uintptr_t>(u)) || u->status == 0) {
                ++j;
                continue;
            }
            if (uint32_t e = depsodestroy(c, u))
                return e;
        }
        o->state |= DEPOW_UNITS_CHANGED;
    }
    calpclear(c, o->fetched);
    if (o->state & DEPOW_UNITS_CHANGED)
        return caoblnotify(c, o->observers, reinterpret_cast<uintptr_t>(o), 128);
    return 0;
}

dep_stored_unit *depsocreate(ca_context *c, dep_owner *o, depso_request *r)
{
    const char *name = r && (r->mask & 0x2) && r->name ? r->name : "";
    const uint32_t kind = r && (r->mask & 0x8) ? r->kind : 0;
    if (depowssync(c, o))
        return nullptr;
    bool equal = false;
    const int32_t place = place_of(c, o->units, name, kind, &equal);
    if (equal) {
        caxer1push(c, kDuplicate, name);
        return nullptr;
    }
    auto *u = static_cast<dep_stored_unit *>(dep_alloc(c, sizeof(dep_stored_unit)));
    if (!u)
        return nullptr;
    u->owner = o;
    u->kind = kind;
    u->status = r && (r->mask & 0x10) ? r->status : 0;
    u->session = o->db->session;
    u->observers = calpcreate(c, 0, nullptr);
    u->source = calpcreate(c, 0, nullptr);
    u->messages = calpcreate(c, 0, nullptr);
    u->referenced_by = calpcreate(c, 0, nullptr);
    u->references = calpcreate(c, 0, nullptr);
    u->name = dep_strdup(c, name, r && (r->mask & 0x4) ? static_cast<int64_t>(r->name_length) : -1);
    if (!u->observers || !u->source || !u->messages || !u->referenced_by || !u->references || !u->name ||
        calpinsert(c, o->units, place, reinterpret_cast<uintptr_t>(u))) {
        u->owner = nullptr;
        depsodestroy(c, u);
        return nullptr;
    }
    caoblnotify(c, o->observers, reinterpret_cast<uintptr_t>(u), 16);
    return u;
}

uint32_t depsoset(ca_context *c, dep_stored_unit *u, depso_request *r)
{
    if ((r->mask & 0x10) && r->status != u->status) {
        u->status = r->status;
        return caoblnotify(c, u->observers, reinterpret_cast<uintptr_t>(u), 4);
    }
    return 0;
}

uint32_t depsoget(ca_context *c, dep_stored_unit *u, depso_request *r)
{
    const uint32_t m = r->mask;
    if (m & 0x0001)
        r->owner = u->owner;
    dep_text_out(c, m & (0x2 | 0x4), 0x2, 0x4, r->name, r->name_length, u->name);
    if (m & 0x0008)
        r->kind = u->kind;
    if (m & 0x0010) {
        if (uint32_t e = depsosync(c, u))
            return e;
        r->status = u->status;
    }
    if (m & 0x0020) {
        if (uint32_t e = depsossync(c, u))
            return e;
        r->source = u->source;
    }
    if (m & 0x0040) {
        if (uint32_t e = depsomsync(c, u))
            return e;
        r->messages = u->messages;
    }
    if (m & 0x0080) {
        if (uint32_t e = depsorsync(c, u))
            return e;
        r->referenced_by = u->referenced_by;
    }
    if (m & 0x0100) {
        if (uint32_t e = depsobsync(c, u))
            return e;
        r->references = u->references;
    }
    if (m & 0x0200)
        r->observers = u->observers;
    if (m & (0x0400 | 0x0800)) {
        const char *kind = depputname(c, u->session, u->kind);
        const char *strings[] = {u->name, u->status == 1 ? "" : "*", kind ? kind : ""};
        char text[256];
        if (uint32_t e = dexstprintf(c, text, sizeof text, "%s%s (%s)", strings, 3, nullptr, 0))
            return e;
        dep_text_out(c, m & (0x400 | 0x800), 0x400, 0x800, r->display, r->display_length, text);
    }
    if (m & (0x1000 | 0x2000)) {
        char owner[31];
        std::snprintf(owner, sizeof owner, "%s", u->owner ? u->owner->name : "");
        const char *strings[] = {owner, u->name};
        char text[256];
        if (uint32_t e = dexstprintf(c, text, sizeof text, "%s.%s", strings, 2, nullptr, 0))
            return e;
        dep_text_out(c, m & (0x1000 | 0x2000), 0x1000, 0x2000, r->qualified, r->qualified_length, text);
    }
    return 0;
}

uint32_t depsodestroy(ca_context *c, dep_stored_unit *u)
{
    if (!u)
        return 0;
    if (u->observers)
        if (uint32_t e = caoblnotify(c, u->observers, reinterpret_cast<uintptr_t>(u), 1))
            return e;
    // A handle Quarro code holds for the unit names nothing from now on.
    if (dep_session_context *cx = u->session ? dep_cx(u->session) : nullptr)
        if (const int32_t h = dep_host_handle_find(cx, DEP_HOST_STORED_UNIT, u))
            dep_host_handle_forget(cx, h);
    if (u->owner && u->owner->units)
        calpfdelete(c, u->owner->units, reinterpret_cast<uintptr_t>(u));
    if (u->source) {
        free_source(c, u->source);
        calpdestroy(c, u->source);
    }
    if (u->messages) {
        free_messages(c, u->messages);
        calpdestroy(c, u->messages);
    }
    for (ca_list *l : {u->referenced_by, u->references})
        if (l)
            calpdestroy(c, l);
    if (u->observers)
        caobldestroy(c, u->observers);
    dep_free(c, u->name);
    dep_free(c, u);
    return 0;
}

uint32_t depsoinvalidate(ca_context *c, dep_stored_unit *u)
{
    u->state &= ~(SO_STATUS | SO_SOURCE | SO_MESSAGES | SO_REFBY | SO_REFS);
    return caoblnotify(c, u->observers, reinterpret_cast<uintptr_t>(u), 2);
}

uint32_t depsosync(ca_context *c, dep_stored_unit *u)
{
    if (u->state & SO_STATUS)
        return 0;
    u->state |= SO_STATUS;
    if (u->status == 0)
        return 0;
    if (uint32_t e = deddegetpuattr(c, u->session, u, 0x10)) {
        u->state &= ~SO_STATUS;
        return e;
    }
    return 0;
}

uint32_t depsossync(ca_context *c, dep_stored_unit *u) { return read_part(c, u, SO_SOURCE, u->source, false, 0x20, 8); }
uint32_t depsomsync(ca_context *c, dep_stored_unit *u) { return read_part(c, u, SO_MESSAGES, u->messages, true, 0x40, 16); }
// The dictionary reader fills neither dependency list: they are emptied and stay so.
uint32_t depsorsync(ca_context *c, dep_stored_unit *u)
{
    return read_part(c, u, SO_REFBY, u->referenced_by, false, 0x80, 32);
}
uint32_t depsobsync(ca_context *c, dep_stored_unit *u) { return read_part(c, u, SO_REFS, u->references, false, 0, 64); }

dep_stored_unit *depsofind(ca_context *c, dep_owner *o, const char *name, uint32_t kind)
{
    if (!o || depowssync(c, o))
        return nullptr;
    bool equal = false;
    const int32_t place = place_of(c, o->units, name ? name : "", kind, &equal);
    return equal ? at(c, o->units, place) : nullptr;
}

void dep_owner_drop_units(ca_context *c, dep_owner *o)
{
    for (int32_t i = o->units ? calpnitems(c, o->units) - 1 : -1; i >= 0; --i) {
        dep_stored_unit *u = at(c, o->units, i);
        calpdelete(c, o->units, i);
        u->owner = nullptr;
        depsodestroy(c, u);
    }
}
