// The engine's run-time objects: a class table of 14 classes, each with a handler that does
// the messages its class defines and passes the rest to its parent class's handler; the
// base object (ruobje: creation, copies, snapshots) and the tree node (rutree: links,
// peers, ancestry); the registry of live objects sorted by id.
//
// Invariants:
//  1. Every class record is trivially copyable, so a whole-record copy is a memcpy of the
//     class's instance size; message 100 (its object argument the object copied) then gives
//     the copy what it must not share.
//  2. A copy never shares a snapshot with its source: each holds its own snapshot records,
//     so dropping either one's snapshots, in any order, frees each record once.
//  3. The registry holds only objects made by ruonew, sorted by ascending id, ids unique.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>

#include "engine.h"
#include "k25_messages.h"

namespace {

static_assert(std::is_trivially_copyable_v<ru_tree>);
static_assert(std::is_trivially_copyable_v<rge_instance>);
static_assert(std::is_trivially_copyable_v<rge_query_instance>);
static_assert(std::is_trivially_copyable_v<rge_group>);
static_assert(std::is_trivially_copyable_v<rge_query>);

int32_t ruobje(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rutree(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t plain_object(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t plain_tree(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rggctr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rgxctr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rdqctr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rggrtr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rdqrtr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rgxgtr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rdxqtr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);
int32_t rdxctr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply);

struct class_entry {
    size_t size;
    ru_handler handler;
    uint16_t parent;
};

// Classes 9, 10, 13 and 14 (cross products) keep the records of their parents. The engine's
// records all derive from the tree node.
const class_entry classes[15] = {
    {0, nullptr, 0},
    {sizeof(ru_object), ruobje, 0},
    {sizeof(ru_object), plain_object, 1},
    {sizeof(ru_tree), rutree, 1},
    {sizeof(ru_tree), plain_tree, 3},
    {sizeof(rge_instance), rggctr, 3},
    {sizeof(rge_query_instance), rdqctr, 3},
    {sizeof(rge_group), rggrtr, 3},
    {sizeof(rge_query), rdqrtr, 3},
    {sizeof(rge_group), rgxgtr, 7},
    {sizeof(rge_instance), rgxctr, 5},
    {sizeof(rge_group), rggrtr, 3},
    {sizeof(rge_instance), rggctr, 3},
    {sizeof(rge_query), rdxqtr, 8},
    {sizeof(rge_query_instance), rdxctr, 6},
};

// Pushes the routine frame of an internal inconsistency and gives its code.
// On entry to a class handler: the message carries the code it was sent with, and the reply
// says nothing until the handler gives one.
void enter(ru_message *m, uint16_t code, ru_reply *reply)
{
    m->code = code;
    reply->kind = RUR_NOTHING;
}

ru_object *allocate(uint16_t type)
{
    return static_cast<ru_object *>(std::calloc(1, classes[type].size));
}

// A copy of a one-object snapshot for a new owner.
ru_object *copy_snapshot(const ru_object *s, ru_object *owner)
{
    ru_object *c = allocate(s->type);
    if (!c)
        return nullptr;
    std::memcpy(static_cast<void *>(c), s, classes[s->type].size);
    c->origin = owner;
    return c;
}

bool is_group(const ru_object *o)
{
    return o->type == RUC_GROUP || o->type == RUC_CROSS_GROUP || o->type == RUC_GROUP2;
}

bool is_group_instance(const ru_object *o)
{
    return o->type == RUC_GROUP_INSTANCE || o->type == RUC_CROSS_INSTANCE || o->type == RUC_GROUP2_INSTANCE;
}

bool is_query_instance(const ru_object *o)
{
    return o->type == RUC_QUERY_INSTANCE || o->type == RUC_CROSS_QUERY_INSTANCE;
}

// Frees a one-object clone of a subtree snapshot and what it holds: a group instance's saved
// values and stamps, a query instance's cursor.
void free_clone(ru_object *c)
{
    if (!c)
        return;
    if (is_group_instance(c)) {
        auto *i = reinterpret_cast<rge_instance *>(c);
        rggi_free_column_values(i->saved_values);
        rggi_free_stamps(i->stamps);
    } else if (is_query_instance(c)) {
        rdqi_free_snapshot_cursors(reinterpret_cast<rge_query_instance *>(c)->cursor);
    }
    std::free(c);
}

// A copy of a one-object clone of a subtree snapshot, with values and a cursor of its own.
ru_object *copy_clone(const ru_object *s, ru_object *origin)
{
    ru_object *c = copy_snapshot(s, origin);
    if (c && is_group_instance(s)) {
        auto *i = reinterpret_cast<rge_instance *>(c);
        i->saved_values = rggi_dup_column_values(i->saved_values);
        i->stamps = rggi_copy_stamps(i->stamps);
    } else if (c && is_query_instance(s)) {
        auto *q = reinterpret_cast<rge_query_instance *>(c);
        if (q->cursor && cadcfcpcurs(q->cursor->cache, q->cursor, &q->cursor)) {
            q->cursor = nullptr;
            free_clone(c);
            return nullptr;
        }
    }
    return c;
}

// A copy of a subtree snapshot for a copy of the node it was taken of: clones of its own,
// the node's own clone restoring the copy.
ru_object *copy_subtree_snapshot(const ru_subtree_snapshot *s, ru_object *owner)
{
    auto *list = new (std::nothrow) ru_subtree_snapshot(*s);
    if (!list)
        return nullptr;
    list->origin = owner;
    list->clones = new (std::nothrow) std::vector<ru_object *>;
    bool failed = !list->clones;
    for (size_t k = 0; !failed && k < s->clones->size(); ++k) {
        const ru_object *clone = (*s->clones)[k];
        ru_object *c = copy_clone(clone, clone->origin == s->origin ? owner : clone->origin);
        failed = !c;
        if (c)
            list->clones->push_back(c);
    }
    if (failed) {
        if (list->clones)
            for (ru_object *c : *list->clones)
                free_clone(c);
        delete list->clones;
        delete list;
        return nullptr;
    }
    return list;
}

int32_t ruobje(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    m->code = code;
    reply->kind = RUR_NOTHING;
    const size_t size = classes[o->type].size;
    switch (code) {
    case 10:
        if (m->object) {
            const uint16_t type = o->type;
            std::memcpy(static_cast<void *>(o), m->object, size);
            o->type = type;
            o->registry = nullptr;
            ru_message fix{};
            fix.object = m->object;
            if (int32_t r = ru_send(rc, o, &fix, 100))
                return r;
            reply->kind = RUR_INTEGER;
            reply->value = 0;
            return 0;
        }
        o->snapshots = new std::vector<ru_object *>;
        o->origin = nullptr;
        reply->kind = RUR_INTEGER;
        reply->value = 1;
        return 0;
    case 20:
    case 30: {
        ru_message release{};
        if (int32_t r = ru_send(rc, o, &release, 90))
            return r;
        if (ru_registry *reg = o->registry) {
            auto at = std::lower_bound(reg->live.begin(), reg->live.end(), o->id,
                                       [](const ru_object *a, int32_t id) { return a->id < id; });
            if (at != reg->live.end() && *at == o)
                reg->live.erase(at);
        }
        std::free(o);
        return 0;
    }
    case 40:
    case 50: {
        ru_object *c = allocate(o->type);
        if (!c)
            return static_cast<int32_t>(CAXNM_ERR_ALLOC);
        std::memcpy(static_cast<void *>(c), o, size);
        c->registry = nullptr;
        ru_message fix{};
        fix.object = o;
        if (int32_t r = ru_send(rc, c, &fix, 100)) {
            std::free(c);
            return r;
        }
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(c);
        return 0;
    }
    case 60:
    case 70: {
        if (!m->object)
            return rge_routine_fail(rc, nullptr, "ruobje", 2);
        // The object takes another's values, it does not go: its release does not take it off
        // the lists of live objects.
        ru_registry *reg = o->registry;
        o->registry = nullptr;
        ru_message release{};
        const int32_t released = ru_send(rc, o, &release, 90);
        o->registry = reg;
        if (released)
            return released;
        // It stays the object it was: under its own id in the registry.
        const int32_t id = o->id;
        std::memcpy(static_cast<void *>(o), m->object, size);
        o->id = id;
        o->registry = reg;
        ru_message fix{};
        fix.object = m->object;
        return ru_send(rc, o, &fix, 100);
    }
    case 80:
    case 390:
    case 391:
        return rge_routine_fail(rc, nullptr, "ruobje", 5);
    case 90:
        if (o->snapshots) {
            while (!o->snapshots->empty()) {
                ru_message drop{};
                if (int32_t r = ru_send(rc, o, &drop, 142))
                    return r;
            }
            delete o->snapshots;
            o->snapshots = nullptr;
        }
        return 0;
    case 100:
        // The copy gets snapshot records of its own: sharing the source's entries would free
        // each of them twice, once when either object drops its snapshots.
        if (o->snapshots) {
            auto *own = new std::vector<ru_object *>;
            for (ru_object *s : *o->snapshots) {
                ru_object *c = s->type == RU_SUBTREE_SNAPSHOT
                                   ? copy_subtree_snapshot(static_cast<ru_subtree_snapshot *>(s), o)
                                   : copy_snapshot(s, o);
                if (!c) {
                    for (ru_object *d : *own) {
                        ru_message release{};
                        release.object = d;
                        ru_send(rc, o, &release, 145);
                    }
                    delete own;
                    o->snapshots = nullptr;
                    return static_cast<int32_t>(CAXNM_ERR_ALLOC);
                }
                own->push_back(c);
            }
            o->snapshots = own;
        }
        return 0;
    case 140: {
        ru_message copy = *m;
        ru_reply made{};
        if (int32_t r = ru_send(rc, o, &copy, 143, &made))
            return r;
        auto *s = reinterpret_cast<ru_object *>(made.value);
        if (!o->snapshots)
            o->snapshots = new std::vector<ru_object *>;
        o->snapshots->insert(o->snapshots->begin(), s);
        reply->kind = RUR_OBJECT;
        reply->value = made.value;
        return 0;
    }
    case 141: {
        void *s = m->object ? m->object : (o->snapshots && !o->snapshots->empty() ? o->snapshots->front() : nullptr);
        ru_message apply{};
        apply.object = s;
        return ru_send(rc, o, &apply, 144);
    }
    case 142: {
        if (!o->snapshots || o->snapshots->empty())
            return m->object ? rge_routine_fail(rc, nullptr, "ruobje", 3) : 0;
        auto at = o->snapshots->begin();
        if (m->object) {
            auto found = std::find(o->snapshots->rbegin(), o->snapshots->rend(), m->object);
            if (found == o->snapshots->rend())
                return rge_routine_fail(rc, nullptr, "ruobje", 3);
            at = std::next(found).base();
        }
        ru_object *s = *at;
        o->snapshots->erase(at);
        ru_message release{};
        release.object = s;
        return ru_send(rc, o, &release, 145);
    }
    case 143:
    case 146: {
        ru_object *s = allocate(o->type);
        if (!s)
            return static_cast<int32_t>(CAXNM_ERR_ALLOC);
        s->type = o->type;
        s->id = o->id;
        s->handler = o->handler;
        s->origin = o;
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(s);
        return 0;
    }
    case 144:
    case 147:
        return 0;
    case 145:
    case 148:
        std::free(m->object);
        return 0;
    case 149: {
        ru_message clone{};
        ru_reply made{};
        if (int32_t r = ru_send(rc, o, &clone, 146, &made))
            return r;
        static_cast<ru_subtree_snapshot *>(m->object)->clones->push_back(reinterpret_cast<ru_object *>(made.value));
        return 0;
    }
    default:
        return 0;
    }
}

// Whether a walk may still enter the node: a node made by ruonew is entered only while its
// registry lists it (an earlier visit may have destroyed it).
bool still_listed(ru_tree *t)
{
    ru_registry *reg = t->registry;
    if (!reg)
        return true;
    auto at = std::lower_bound(reg->live.begin(), reg->live.end(), t->id,
                               [](const ru_object *a, int32_t id) { return a->id < id; });
    return at != reg->live.end() && *at == t;
}

int32_t visit(run_context *rc, ru_tree *t, ru_message *m)
{
    ru_reply fresh{};
    if (m->visitor)
        return m->visitor(rc, t, m, &fresh);
    return ru_send(rc, t, m, static_cast<uint16_t>(m->visit_code), &fresh);
}

// Message 300's orders by their kind in the hundreds (100, 102, 105, 106, 107, 108): a node's
// links are read as the walk enters it, before any visit, so a visit may unlink or destroy
// nodes. `siblings` is clear for the start node of the 2xx kinds only.
int32_t walk(run_context *rc, ru_tree *t, int32_t order, bool siblings, bool peers, ru_message *m)
{
    if (!t)
        return 0;
    ru_tree *sibling = siblings ? t->next_sibling : nullptr;
    // A sibling shared along a peer chain is reached once, from the chain's head.
    if (peers && sibling && t->previous_peer && t->previous_peer->next_sibling == sibling)
        sibling = nullptr;
    ru_tree *child = t->first_child;
    ru_tree *peer = peers ? t->next_peer : nullptr;
    auto siblings_walk = [&](int32_t o) { return sibling ? walk(rc, sibling, o, true, peers, m) : 0; };
    auto children_walk = [&](int32_t o) { return walk(rc, child, o, true, peers, m); };
    auto peers_walk = [&](int32_t o, bool s) { return walk(rc, peer, o, s, peers, m); };
    int32_t r = 0;
    switch (order) {
    case 100:
        if (sibling && still_listed(sibling) && (r = siblings_walk(order)))
            return r;
        if ((r = children_walk(order)) || (r = peers_walk(order, siblings)))
            return r;
        return visit(rc, t, m);
    case 102:
        if ((r = children_walk(order)) || (r = siblings_walk(order)) || (r = visit(rc, t, m)))
            return r;
        return peers_walk(order, siblings);
    case 105:
        if ((r = visit(rc, t, m)) || (r = siblings_walk(order)) || (r = children_walk(order)))
            return r;
        return peers_walk(order, siblings);
    case 106:
        if ((r = visit(rc, t, m)) || (r = siblings_walk(order)))
            return r;
        return peers_walk(order, siblings);
    case 107:
        if ((r = siblings_walk(order)) || (r = visit(rc, t, m)))
            return r;
        return peers_walk(order, siblings);
    case 108:
        if ((r = visit(rc, t, m)) || (r = children_walk(105)))
            return r;
        return peers_walk(105, false);
    default:
        return rge_routine_fail(rc, nullptr, "rutree", 3);
    }
}

int32_t walk_message(run_context *rc, ru_tree *t, ru_message *m)
{
    const int32_t kind = m->walk_kind;
    const bool known = (kind >= 100 && kind <= 108) || (kind >= 200 && kind <= 208);
    const int32_t order = kind >= 200 ? kind - 100 : kind;
    if (!known || (order != 100 && order != 102 && order != 105 && order != 106 && order != 107 && order != 108))
        return rge_routine_fail(rc, nullptr, "rutree", 3);
    return walk(rc, t, order, kind < 200, m->with_peers != 0, m);
}

// Deep copy (messages 40 and 200) of a node into a parent copy, after a previous peer copy:
// the node's clone (50), its children and, for a nested copy, its following siblings; with
// peers, its later peers (each through its class's 40) as the copy's peers. The top call does
// not copy its node's siblings.
int32_t deep_copy(run_context *rc, ru_tree *n, ru_tree *parent, ru_tree *previous_peer, bool peers, bool nested,
                  ru_tree *previous_sibling, ru_tree **out)
{
    *out = nullptr;
    ru_message clone{};
    ru_reply made{};
    if (int32_t r = ru_send(rc, n, &clone, 50, &made))
        return r;
    auto *c = reinterpret_cast<ru_tree *>(made.value);
    c->parent = parent;
    c->previous_peer = previous_peer;
    c->first_child = c->next_sibling = c->next_peer = nullptr;
    if (previous_peer)
        previous_peer->next_peer = c;
    else if (previous_sibling)
        previous_sibling->next_sibling = c;
    else if (parent)
        parent->first_child = c;
    *out = c;
    ru_tree *below = nullptr;
    if (nested && n->next_sibling && !previous_peer)
        if (int32_t r = deep_copy(rc, n->next_sibling, parent, nullptr, peers, true, c, &below))
            return r;
    if (n->first_child)
        if (int32_t r = deep_copy(rc, n->first_child, c, nullptr, peers, true, nullptr, &below))
            return r;
    if (peers && n->next_peer) {
        ru_message copy{};
        copy.object = parent;
        copy.second_object = c;
        copy.with_peers = 1;
        if (int32_t r = ru_send(rc, n->next_peer, &copy, 40))
            return r;
    }
    return 0;
}

void free_subtree_snapshot(run_context *rc, ru_subtree_snapshot *list)
{
    if (!list)
        return;
    // Each clone frees itself through its class: its origin may be gone by then, as a
    // subtree is destroyed children first and the node holding the snapshot last.
    for (ru_object *clone : *list->clones) {
        ru_message release{};
        release.object = clone;
        ru_send(rc, clone, &release, 148);
    }
    delete list->clones;
    delete list;
}

// Copy values (messages 60 and 202) into node N from node M of a tree of the same shape: a
// nested call (second flag) takes N's following siblings first, then the children, then N is
// assigned from M keeping its links (70); with peers, N's next peer from M's next one.
int32_t copy_values(run_context *rc, ru_tree *n, ru_tree *from, uint16_t code, bool peers, bool nested)
{
    if (!from)
        return rge_routine_fail(rc, nullptr, "ruobje", 2);
    auto send = [&](ru_tree *to, ru_tree *source, bool inner) -> int32_t {
        if (!to || !source)
            return 0;
        ru_message again{};
        again.object = source;
        again.with_peers = peers ? 1 : 0;
        again.second_flag = inner ? 1 : 0;
        return ru_send(rc, to, &again, code);
    };
    ru_tree *sibling = n->next_sibling, *child = n->first_child, *peer = n->next_peer;
    if (nested)
        if (int32_t r = send(sibling, from->next_sibling, true))
            return r;
    if (int32_t r = send(child, from->first_child, true))
        return r;
    ru_message assign{};
    assign.object = from;
    if (int32_t r = ru_send(rc, n, &assign, 70))
        return r;
    return peers ? send(peer, from->next_peer, false) : 0;
}

int32_t plain_object(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    reply->kind = RUR_NOTHING;
    m->code = code;
    return ruobje(rc, o, m, code, reply);
}

int32_t plain_tree(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    reply->kind = RUR_NOTHING;
    m->code = code;
    return rutree(rc, o, m, code, reply);
}

ru_tree *last_sibling(ru_tree *t)
{
    if (!t->parent)
        return t;
    while (t->next_sibling)
        t = t->next_sibling;
    return t;
}

int32_t rutree(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    m->code = code;
    reply->kind = RUR_NOTHING;
    auto *t = static_cast<ru_tree *>(o);
    auto object_reply = [&](void *p) {
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(p);
        return 0;
    };
    switch (code) {
    case 10:
        if (int32_t r = ruobje(rc, o, m, code, reply))
            return r;
        if (reply->value == 1)
            t->parent = t->next_sibling = t->first_child = t->next_peer = t->previous_peer = nullptr;
        return 0;
    case 20:
    case 201: {
        // Each node goes after its children; its links are read before it is destroyed.
        for (ru_tree *c = t->first_child; c;) {
            ru_tree *next = c->next_sibling;
            for (ru_tree *p = c; p;) {
                ru_tree *peer = p->next_peer;
                ru_message destroy{};
                if (int32_t r = ru_send(rc, p, &destroy, 201))
                    return r;
                p = peer;
            }
            c = next;
        }
        ru_message destroy{};
        return ruobje(rc, o, &destroy, 30, reply);
    }
    case 40:
    case 200: {
        ru_tree *copy = nullptr;
        if (int32_t r = deep_copy(rc, t, static_cast<ru_tree *>(m->object), static_cast<ru_tree *>(m->second_object),
                                  m->with_peers != 0, false, nullptr, &copy))
            return r;
        return object_reply(copy);
    }
    case 60:
    case 202:
        return copy_values(rc, t, static_cast<ru_tree *>(m->object), code, m->with_peers != 0, m->second_flag != 0);
    case 70: {
        ru_tree keep = *t;
        if (int32_t r = ruobje(rc, o, m, code, reply))
            return r;
        t->parent = keep.parent;
        t->next_sibling = keep.next_sibling;
        t->first_child = keep.first_child;
        t->next_peer = keep.next_peer;
        t->previous_peer = keep.previous_peer;
        return 0;
    }
    case 206:
    case 400: {
        ru_tree *top = t;
        while (top->parent)
            top = top->parent;
        return object_reply(top);
    }
    case 207:
    case 550: {
        bool found = false;
        for (auto *a = static_cast<ru_tree *>(m->object); a && !found; a = a->parent)
            found = a == t;
        reply->kind = RUR_BOOLEAN;
        reply->value = found ? 1 : 0;
        return 0;
    }
    case 310: {
        auto *child = static_cast<ru_tree *>(m->object);
        child->parent = t;
        child->next_sibling = nullptr;
        if (t->first_child)
            last_sibling(t->first_child)->next_sibling = child;
        else
            t->first_child = child;
        return object_reply(child);
    }
    case 370:
        return object_reply(t->parent ? t->parent->first_child : t);
    case 380:
        return object_reply(last_sibling(t));
    case 530: {
        auto *peer = static_cast<ru_tree *>(m->object);
        ru_tree *last = t;
        while (last->next_peer)
            last = last->next_peer;
        peer->parent = t->parent;
        peer->previous_peer = last;
        peer->next_peer = nullptr;
        last->next_peer = peer;
        return object_reply(peer);
    }
    case 540: {
        ru_tree *last = t;
        while (last->next_peer)
            last = last->next_peer;
        return object_reply(last);
    }
    case 541: {
        ru_tree *first = t;
        while (first->previous_peer)
            first = first->previous_peer;
        return object_reply(first);
    }
    case 551:
        return object_reply(t->parent);
    case 203:
    case 410: {
        // A new instance at the index on this node and every node below it, linked as the
        // nodes are; one made at a taken index joins the peer chain of the one there.
        int32_t index = m->index;
        ru_reply found{};
        ru_message ask{};
        if (index == -1) {
            if (int32_t r = ru_send(rc, t, &ask, 470, &found))
                return r;
            index = static_cast<int32_t>(found.value);
        } else {
            ask.index = index;
            if (int32_t r = ru_send(rc, t, &ask, 431, &found))
                return r;
        }
        auto *old = found.kind == RUR_OBJECT ? reinterpret_cast<ru_tree *>(found.value) : nullptr;
        for (uint16_t visit : {uint16_t(420), uint16_t(460)}) {
            ru_message each{};
            each.walk_kind = 205;
            each.visit_code = visit;
            each.index = index;
            each.second_flag = m->second_flag;
            if (int32_t r = walk_message(rc, t, &each))
                return r;
        }
        ru_reply made{};
        ru_message newest{};
        newest.index = index;
        if (int32_t r = ru_send(rc, t, &newest, 431, &made))
            return r;
        auto *instance = reinterpret_cast<ru_tree *>(made.value);
        if (old && instance && old != instance) {
            ru_message join{};
            join.object = instance;
            if (int32_t r = ru_send(rc, old, &join, 530))
                return r;
        }
        return object_reply(instance);
    }
    case 460: {
        auto newest = [&](ru_tree *node) -> ru_tree * {
            ru_reply r{};
            ru_message ask{};
            ask.index = m->index;
            if (!node || ru_send(rc, node, &ask, 431, &r) || r.kind != RUR_OBJECT)
                return nullptr;
            return reinterpret_cast<ru_tree *>(r.value);
        };
        ru_tree *c = newest(t);
        if (!c)
            return 0;
        if (t->parent)
            c->parent = newest(t->parent);
        if (t->next_sibling) {
            c->next_sibling = newest(t->next_sibling);
            // A sibling some other instance of this node's chain already leads to is reached
            // from there.
            ru_reply first{};
            ru_message ask{};
            ask.index = m->index;
            if (c->next_sibling && ru_send(rc, t, &ask, 430, &first) == 0)
                for (auto *p = reinterpret_cast<ru_tree *>(first.value); p; p = p->next_peer)
                    if (p != c && p->next_sibling == c->next_sibling) {
                        c->next_sibling = nullptr;
                        break;
                    }
        }
        if (t->first_child)
            c->first_child = newest(t->first_child);
        return 0;
    }
    case 300:
        return walk_message(rc, t, m);
    case 480: {
        // This node and everything below it, then each later peer and everything below it
        // when asked; the caller owns the list.
        auto *list = new (std::nothrow) std::vector<ru_object *>;
        if (!list) {
            caxer0push(rc->ca, CAXNM_ERR_ALLOC);
            return static_cast<int32_t>(CAXNM_ERR_ALLOC);
        }
        for (ru_tree *n = t; n; n = m->with_peers ? n->next_peer : nullptr) {
            list->push_back(n);
            ru_message below{};
            below.walk_kind = 105;
            below.with_peers = 1;
            below.visit_code = 490;
            below.object = list;
            if (int32_t r = n->first_child ? walk_message(rc, n->first_child, &below) : 0) {
                delete list;
                return r;
            }
        }
        return object_reply(list);
    }
    case 490:
        static_cast<std::vector<ru_object *> *>(m->object)->push_back(o);
        return 0;
    case 80: {
        // The attribute reaches the whole sibling group, children first.
        ru_reply first{};
        ru_message find{};
        if (int32_t r = ru_send(rc, t, &find, 370, &first))
            return r;
        ru_message set = *m;
        set.walk_kind = 102;
        set.visit_code = m->second_flag ? 390 : 391;
        set.visitor = nullptr;
        return walk_message(rc, reinterpret_cast<ru_tree *>(first.value), &set);
    }
    case 143: {
        auto *list = new ru_subtree_snapshot{};
        list->type = RU_SUBTREE_SNAPSHOT;
        list->id = o->id;
        list->origin = o;
        list->clones = new std::vector<ru_object *>;
        ru_message take{};
        take.walk_kind = 205;
        take.visit_code = 149;
        take.with_peers = m->with_peers;
        take.object = list;
        if (int32_t r = walk_message(rc, t, &take)) {
            free_subtree_snapshot(rc, list);
            return r;
        }
        return object_reply(list);
    }
    case 144: {
        auto *list = static_cast<ru_subtree_snapshot *>(m->object);
        if (!list)
            return 0;
        for (ru_object *clone : *list->clones) {
            ru_message apply{};
            apply.object = clone;
            if (int32_t r = ru_send(rc, clone->origin, &apply, 147))
                return r;
        }
        return 0;
    }
    case 145:
        free_subtree_snapshot(rc, static_cast<ru_subtree_snapshot *>(m->object));
        return 0;
    default:
        return ruobje(rc, o, m, code, reply);
    }
}

// The instance protocol's table, kept alike by run-time queries and groups: entry N holds the
// first instance made at index N, later ones at a taken index go to the overflow list.
template <typename Instance>
struct InstanceTable {
    std::vector<Instance *> *&table;
    std::vector<Instance *> *&overflow;

    int32_t count() const { return table ? static_cast<int32_t>(table->size()) : 0; }
    int32_t overflow_count() const { return overflow ? static_cast<int32_t>(overflow->size()) : 0; }
    // Files a new instance at the index (-1: the next one).
    void put(Instance *i, int32_t index)
    {
        if (index == -1)
            index = count();
        if (!table)
            table = new std::vector<Instance *>;
        if (index >= count())
            table->resize(static_cast<size_t>(index) + 1, nullptr);
        i->overflow_position = -1;
        if ((*table)[static_cast<size_t>(index)]) {
            if (!overflow)
                overflow = new std::vector<Instance *>;
            overflow->push_back(i);
            i->overflow_position = overflow_count() - 1;
        } else {
            (*table)[static_cast<size_t>(index)] = i;
        }
        i->instance_index = index;
    }
    // The first (430) or newest (431) instance at the index.
    Instance *find(int32_t index, bool newest) const
    {
        if (index < 0 || index >= count())
            return nullptr;
        if (newest && overflow)
            for (auto it = overflow->rbegin(); it != overflow->rend(); ++it)
                if ((*it)->instance_index == index)
                    return *it;
        return (*table)[static_cast<size_t>(index)];
    }
    void release()
    {
        delete table;
        delete overflow;
        table = nullptr;
        overflow = nullptr;
    }
    // Messages 430, 431 and 470.
    bool answer(ru_message *m, uint16_t code, ru_reply *reply) const
    {
        if (code == 430 || code == 431) {
            reply->kind = RUR_OBJECT;
            reply->value = reinterpret_cast<uintptr_t>(find(m->index, code == 431));
            return true;
        }
        if (code == 470) {
            reply->kind = RUR_INTEGER;
            reply->value = static_cast<uintptr_t>(count());
            return true;
        }
        return false;
    }
};

// A node linked into a query's or group's tree must have made as many instances as it.
template <typename Instance, typename Node>
bool same_instance_counts(Node *a, ru_object *b)
{
    auto *other = static_cast<Node *>(b);
    InstanceTable<Instance> mine{a->instance_table, a->overflow}, theirs{other->instance_table, other->overflow};
    return mine.count() == theirs.count() && mine.overflow_count() == theirs.overflow_count();
}

// An instance destroyed before its run-time report leaves the report's list of those it
// destroys at its end.
void forget_instance(rge_report *report, ru_object *instance)
{
    if (!report || !instance->registry)
        return;
    auto &list = report->instances;
    auto at = std::find(list.rbegin(), list.rend(), instance);
    if (at != list.rend())
        list.erase(std::next(at).base());
}

// The nodes a cross-product object keeps in one of the run-time report's lists (its
// components' instances, its dimension instances), as they stand: the sends that follow may
// change the list.
template <typename Node>
std::vector<Node *> listed(const std::map<Node *, std::vector<Node *>> &lists, Node *key)
{
    auto found = lists.find(key);
    return found != lists.end() ? found->second : std::vector<Node *>{};
}

// The same message to every node of a list, first to last or last to first.
template <typename Node>
int32_t send_each(run_context *rc, const std::vector<Node *> &list, const ru_message &m, uint16_t code,
                  bool last_first = false)
{
    for (size_t k = 0; k < list.size(); ++k) {
        ru_message again = m;
        if (int32_t r = ru_send(rc, list[last_first ? list.size() - 1 - k : k], &again, code))
            return r;
    }
    return 0;
}

// A copy's own nodes go with it, each with what hangs below and after it (201).
template <typename Node>
void destroy_copies(run_context *rc, const std::vector<Node *> &list)
{
    for (Node *n : list)
        for (ru_tree *p = n; p;) {
            ru_tree *peer = p->next_peer;
            ru_message destroy{};
            ru_send(rc, p, &destroy, 201);
            p = peer;
        }
}

// A copy of a cross-product object owns deep copies (200, with peers, no parent) of the
// nodes its source keeps, in the same order; on a failure it keeps none.
template <typename Node>
int32_t copy_listed(run_context *rc, const std::vector<Node *> &from, std::vector<Node *> *out)
{
    out->clear();
    for (Node *n : from) {
        ru_message copy{};
        copy.with_peers = 1;
        ru_reply made{};
        if (int32_t r = ru_send(rc, n, &copy, 200, &made)) {
            destroy_copies(rc, *out);
            out->clear();
            return r;
        }
        out->push_back(reinterpret_cast<Node *>(made.value));
    }
    return 0;
}

// An assignment to a cross-product object: its own nodes take the values of the source's at
// the same places (202, with peers) and stay its own, standing under it (`link`), not under
// the source. The whole-record copy in between gives it copies of the source's, which go
// again.
template <typename Node>
int32_t assign_keeping_list(run_context *rc, ru_object *o, ru_message *m, std::map<Node *, std::vector<Node *>> &lists,
                            Node *Node::*link, const std::function<int32_t()> &assign)
{
    auto *self = static_cast<Node *>(o);
    std::vector<Node *> own = listed(lists, self);
    lists.erase(self);
    const std::vector<Node *> theirs = listed(lists, static_cast<Node *>(m->object));
    int32_t r = 0;
    for (size_t k = 0; !r && k < own.size() && k < theirs.size(); ++k) {
        ru_message values{};
        values.object = theirs[k];
        values.with_peers = 1;
        r = ru_send(rc, own[k], &values, 202);
    }
    if (!r)
        r = assign();
    destroy_copies(rc, listed(lists, self));
    lists.erase(self);
    for (Node *n : own)
        n->*link = self;
    if (!own.empty())
        lists[self] = std::move(own);
    return r;
}

// The fix-up of a copy of a cross-product object (100, its object argument the source): deep
// copies of the source's nodes, standing under the copy, then its parent class's fix-up; on a
// failure it keeps none.
template <typename Node>
int32_t take_copies(run_context *rc, ru_object *o, ru_message *m, std::map<Node *, std::vector<Node *>> &lists,
                    Node *Node::*link, const std::function<int32_t()> &fix)
{
    auto *self = static_cast<Node *>(o);
    std::vector<Node *> copies;
    if (m->object)
        if (int32_t e = copy_listed(rc, listed(lists, static_cast<Node *>(m->object)), &copies))
            return e;
    for (Node *c : copies)
        c->*link = self;
    if (!copies.empty())
        lists[self] = copies;
    if (int32_t e = fix()) {
        destroy_copies(rc, copies);
        lists.erase(self);
        return e;
    }
    return 0;
}

// A cross-product object released (90): a copy's nodes go with it; those of one the run made
// go with the run.
template <typename Node>
void release_listed(run_context *rc, ru_object *o, std::map<Node *, std::vector<Node *>> &lists)
{
    auto *self = static_cast<Node *>(o);
    if (!o->registry)
        destroy_copies(rc, listed(lists, self));
    lists.erase(self);
}

// A query's matrix flag: some group of it belongs to a cross product.
bool query_takes_part_in_cross_product(const rge_query *q)
{
    if (!q->report)
        return false;
    for (const rge_group *g : q->report->groups)
        if (g->query == q && (g->cross || g->type == RUC_CROSS_GROUP))
            return true;
    return false;
}

// Whether group `a` is `b` or one of its ancestors (message 550).
bool ancestor_or_self(run_context *rc, rge_group *a, rge_group *b)
{
    ru_message ask{};
    ask.object = b;
    ru_reply r{};
    return a && b && ru_send(rc, a, &ask, 550, &r) == 0 && r.value != 0;
}

rge_instance *newest_instance(run_context *rc, ru_object *node, int32_t index)
{
    ru_message ask{};
    ask.index = index;
    ru_reply r{};
    if (!node || ru_send(rc, node, &ask, 431, &r) || r.kind != RUR_OBJECT)
        return nullptr;
    return reinterpret_cast<rge_instance *>(r.value);
}

// An instance's parent instance from its tree parent, when that is an ordinary group's
// instance: its current record selects the instance's rows.
void rggi_set_parent_instance(run_context *rc, rge_instance *i)
{
    auto *up = static_cast<rge_instance *>(i->parent);
    if (up && (up->type == RUC_GROUP_INSTANCE || up->type == RUC_GROUP2_INSTANCE))
        rggi_assign_parent_instance(rc, i, up);
}

// Binds the group instances made at the index under `i` (it included, its siblings not) to
// query instances: one below an instance of the same query moves that instance's; a top one
// of its query gets a new instance of its query at the index.
int32_t rggi_bind_query_instance(run_context *rc, rge_instance *i, int32_t index, bool siblings)
{
    for (; i; i = siblings ? static_cast<rge_instance *>(i->next_sibling) : nullptr) {
        rge_group *g = i->group;
        auto *up = static_cast<rge_instance *>(i->parent);
        rggi_set_parent_instance(rc, i);
        if (!i->query_instance && g->query) {
            if (up && up->group && up->group->query == g->query) {
                i->query_instance = up->query_instance;
            } else {
                ru_message make{};
                make.index = index;
                ru_reply made{};
                if (int32_t r = ru_send(rc, g->query, &make, 410, &made))
                    return r;
                i->query_instance = reinterpret_cast<rge_query_instance *>(made.value);
                if (i->query_instance && g->report)
                    rge_query_instance_walks(g->report, g, i->query_instance);
            }
            if (i->query_instance) {
                ru_message add{};
                add.object = i->query_instance;
                if (int32_t r = ru_send(rc, i, &add, 690))
                    return r;
            }
        }
        if (int32_t r = rggi_bind_query_instance(rc, static_cast<rge_instance *>(i->first_child), index, true))
            return r;
    }
    return 0;
}

// The tree parent of a group instance when it is a group instance itself.
rge_instance *group_instance_parent(rge_instance *i)
{
    return i->parent && is_group_instance(i->parent) ? static_cast<rge_instance *>(i->parent) : nullptr;
}

// Message 680: this instance, or one reached through first children and peers (and a
// cross-product instance's dimension instances), is driven by a repeating frame.
bool frame_driven_below(run_context *rc, rge_instance *i)
{
    if (!i)
        return false;
    ru_message m{};
    ru_reply reply{};
    return ru_send(rc, i, &m, 680, &reply) == 0 && reply.value != 0;
}

// Message 671: the first instance of the group at or below this one that no frame drives
// and that has no frame-driven instance below it.
rge_instance *search_instance(run_context *rc, rge_instance *i, rge_group *g, bool siblings)
{
    if (!i)
        return nullptr;
    ru_message m{};
    m.object = g;
    m.second_flag = siblings ? 1 : 0;
    ru_reply reply{};
    if (ru_send(rc, i, &m, 671, &reply))
        return nullptr;
    return reinterpret_cast<rge_instance *>(reply.value);
}

// Message 670 at instance I for group G.
rge_instance *find_instance(run_context *rc, rge_instance *i, rge_group *g)
{
    if (i->group == g) {
        for (auto *p = i; p; p = static_cast<rge_instance *>(p->next_peer))
            if (!p->frame_driven)
                return p;
        return nullptr;
    }
    const uint8_t driven = i->frame_driven;
    i->frame_driven = 0;
    rge_instance *found = search_instance(rc, i, g, false);
    i->frame_driven = driven;
    return found;
}

// A new instance index across the group's root (message 410 with index -1); the group's
// instance made there.
int32_t new_index_across_root(run_context *rc, rge_group *g, uint8_t flag, rge_instance **out)
{
    ru_reply root{};
    ru_message up{};
    if (int32_t r = ru_send(rc, g, &up, 400, &root))
        return r;
    ru_message make{};
    make.index = -1;
    make.second_flag = flag;
    if (int32_t r = ru_send(rc, reinterpret_cast<ru_object *>(root.value), &make, 410))
        return r;
    *out = g->instance_table && !g->instance_table->empty() ? g->instance_table->back() : nullptr;
    return 0;
}


// The run-time query (class 8, and class 13 through rdxqtr): its instance table (420 makes an instance at the
// message's index, 430 the first there, 431 the newest, 470 the count); never copied.
int32_t rdqrtr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    enter(m, code, reply);
    auto *q = static_cast<rge_query *>(o);
    InstanceTable<rge_query_instance> table{q->instance_table, q->overflow};
    switch (code) {
    case 10:
        if (int32_t r = rutree(rc, q, m, code, reply))
            return r;
        if (!m->object) {
            q->fetch_flag = q->plain_key = 1;
            q->component_index = -1;
        }
        return 0;
    case 400:
        if (q->cross_owner)
            return ru_send(rc, q->cross_owner, m, 400, reply);
        return rutree(rc, q, m, code, reply);
    case 550: {
        if (int32_t r = rutree(rc, q, m, code, reply))
            return r;
        auto *asked = static_cast<rge_query *>(m->object);
        if (reply->value || !asked || (asked->type != RUC_QUERY && asked->type != RUC_CROSS_QUERY) ||
            !asked->cross_owner)
            return 0;
        ru_message again = *m;
        again.object = asked->cross_owner;
        return ru_send(rc, q, &again, 550, reply);
    }
    case 551:
        if (int32_t r = rutree(rc, q, m, code, reply))
            return r;
        if (!reply->value && q->cross_owner) {
            reply->kind = RUR_OBJECT;
            reply->value = reinterpret_cast<uintptr_t>(q->cross_owner);
        }
        return 0;
    case 1016: {
        // Plain keys: no level of the query keys its rows by anything but database columns.
        bool plain = !query_takes_part_in_cross_product(q);
        if (plain && q->model)
            for (const rtm_column *c : q->model->keys.columns)
                if (c->kind != RTM_COL_DATABASE || c->computation >= 0)
                    plain = false;
        if (!plain)
            q->plain_key = 0;
        return 0;
    }
    case 1300:
        // The statement's cursor closes; rows fed by the calling product have no cursor here.
        if (q->model && q->model->statement && !q->model->fed_by_data && q->report && q->report->model)
            return static_cast<int32_t>(ymoscls(q->report->model->session, q->model->statement));
        return 0;
    case 90:
        table.release();
        delete q->break_marks;
        q->break_marks = nullptr;
        rge_free_row_filter(q->filtering);
        q->filtering = nullptr;
        return rutree(rc, q, m, code, reply);
    case 100:
        // A copy would share the instance table; queries are never copied.
        return rge_routine_fail(rc, nullptr, "rdqrtr", 1);
    case 310:
    case 320:
    case 330:
    case 530:
        if (!m->object || !same_instance_counts<rge_query_instance>(q, static_cast<ru_object *>(m->object)))
            return rge_routine_fail(rc, nullptr, "rdqrtr", 2);
        return rutree(rc, q, m, code, reply);
    case 420: {
        ru_object *made = nullptr;
        const uint16_t cls = q->type == RUC_CROSS_QUERY ? RUC_CROSS_QUERY_INSTANCE : RUC_QUERY_INSTANCE;
        if (int32_t r = ruonew(rc, q->registry, cls, 1, -1, &made))
            return r;
        auto *i = static_cast<rge_query_instance *>(made);
        table.put(i, m->index);
        i->query = q;
        ru_message open{};
        if (int32_t r = ru_send(rc, i, &open, 440))
            return r;
        if (!q->break_marks && q->report) {
            const size_t indexes = q->report->index_depths[q->thread].size();
            q->break_marks = new std::vector<int16_t>(std::max<size_t>(indexes, 1), RGE_UNMARKED);
        }
        // The run-time report destroys every instance made for it when it ends.
        if (q->report)
            q->report->instances.push_back(i);
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(i);
        return 0;
    }
    default:
        if (table.answer(m, code, reply))
            return 0;
        return rutree(rc, q, m, code, reply);
    }
}

// The cross-product query (class 13): no attributes and no plain-key flag of its own; its
// components are the queries of the matrix's dimensions, made through it (800) or added (810).
// The run-time report destroys every query it made, components included.
int32_t rdxqtr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    enter(m, code, reply);
    auto *q = static_cast<rge_query *>(o);
    switch (code) {
    case 390:
    case 1016:
        return 0;
    case 90:
        if (q->report)
            q->report->query_components.erase(q);
        return rdqrtr(rc, o, m, code, reply);
    case 490:
        // Collected with its components, which no tree link reaches.
        if (int32_t r = rdqrtr(rc, o, m, code, reply))
            return r;
        return q->report ? send_each(rc, listed(q->report->query_components, q), *m, code) : 0;
    case 800: {
        ru_object *made = nullptr;
        if (int32_t r = ruonew(rc, q->registry, static_cast<uint16_t>(m->index), 1, -1, &made))
            return r;
        ru_message add{};
        add.object = made;
        if (int32_t r = ru_send(rc, q, &add, 810))
            return r;
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(made);
        return 0;
    }
    case 420: {
        // The cross-product instance, then one instance of each component at its index.
        if (int32_t r = rdqrtr(rc, o, m, code, reply))
            return r;
        auto *x = reinterpret_cast<rge_query_instance *>(reply->value);
        if (!x || !q->report)
            return 0;
        const std::vector<rge_query *> components = q->report->query_components[q];
        std::vector<rge_query_instance *> &list = q->report->component_instances[x];
        for (rge_query *component : components) {
            ru_message make{};
            make.index = x->instance_index;
            ru_reply made{};
            if (int32_t r = ru_send(rc, component, &make, 203, &made))
                return r;
            auto *c = reinterpret_cast<rge_query_instance *>(made.value);
            if (!c)
                return -1;
            // Each cross-product instance has instances of its own: not peers of earlier ones.
            if (auto *before = c->previous_peer) {
                before->next_peer = c->next_peer;
                if (c->next_peer)
                    c->next_peer->previous_peer = before;
                c->previous_peer = c->next_peer = nullptr;
            }
            c->cross_link = x;
            list.push_back(c);
        }
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(x);
        return 0;
    }
    case 810: {
        auto *component = static_cast<rge_query *>(m->object);
        if (!component || !q->report)
            return -1;
        std::vector<rge_query *> &components = q->report->query_components[q];
        if (!components.empty() && !same_instance_counts<rge_query_instance>(components.front(), component))
            return rge_routine_fail(rc, nullptr, "rdxqtr", 1);
        component->report = q->report;
        component->cross_owner = q;
        component->component_index = static_cast<int16_t>(components.size());
        components.push_back(component);
        return 0;
    }
    default:
        return rdqrtr(rc, o, m, code, reply);
    }
}

// A new instance index below the context instance: the child group of the context's group
// on the way to G takes one at the context's index; G's newest instance there.
int32_t rggr_make_instance_in_context(run_context *rc, rge_group *g, rge_instance *c, uint8_t flag,
                                      rge_instance **out)
{
    *out = nullptr;
    rge_group *s = static_cast<rge_group *>(c->group->first_child);
    while (s && !ancestor_or_self(rc, s, g))
        s = static_cast<rge_group *>(s->next_sibling);
    if (!s)
        return rge_routine_fail(rc, nullptr, "rggrtr", 7);
    ru_message make{};
    make.index = c->instance_index;
    make.second_flag = flag;
    if (int32_t r = ru_send(rc, s, &make, 410))
        return r;
    *out = newest_instance(rc, g, c->instance_index);
    return 0;
}

// Message 660: the instance of group G a layout object uses in the context of instance C
// (m->object) and cross-product instance X (m->second_object); m->second_flag asks for one
// made for the object.
int32_t instance_for_context(run_context *rc, rge_group *g, ru_message *m, ru_reply *reply)
{
    auto *c = static_cast<rge_instance *>(m->object);
    auto *x = static_cast<rge_instance *>(m->second_object);
    const uint8_t flag = m->second_flag;
    if (g->type == RUC_CROSS_GROUP && flag && g->parent_group && (!c || c->group != g->parent_group)) {
        const rt_group *parent = g->parent_group->frame_name;
        err_set_message_arg(rc, 0, parent && parent->name ? parent->name : "", 1);
        err_report_message(rc, K25_CROSS_PRODUCT_GROUP_IS_USED_OUTSIDE, nullptr);
        return 1252;
    }
    if (g->cross) {
        if (!x)
            return rge_routine_fail(rc, nullptr, "rggrtr", 1);
        if (x->group != g->cross)
            return rge_routine_fail(rc, nullptr, "rggrtr", 2);
        if (flag && !x->creation_flag)
            return rge_routine_fail(rc, nullptr, "rggrtr", 3);
    }
    rge_instance *result = nullptr;
    const bool above = c && c->group != g && ancestor_or_self(rc, c->group, g);
    if (!c && !x) {
        if (int32_t r = new_index_across_root(rc, g, flag, &result))
            return r;
    } else if (above) {
        rge_instance *from = x && ancestor_or_self(rc, c->group, x->group) ? x : c;
        result = find_instance(rc, from, g);
        if (!result) {
            if (int32_t r = rggr_make_instance_in_context(rc, g, c, flag, &result))
                return r;
        } else if (flag && !result->creation_flag) {
            result->creation_flag = 1;
        }
    } else if (!x) {
        ru_reply root_g{}, root_c{};
        ru_message up{};
        if (int32_t r = ru_send(rc, g, &up, 400, &root_g))
            return r;
        if (int32_t r = ru_send(rc, c->group, &up, 400, &root_c))
            return r;
        if (!ancestor_or_self(rc, g, c->group) && root_g.value != root_c.value) {
            if (int32_t r = new_index_across_root(rc, g, flag, &result))
                return r;
        } else {
            // Up from the context to an instance of a group at or above G, asked for G there.
            rge_instance *at = c;
            while (at && !ancestor_or_self(rc, at->group, g)) {
                ru_reply parent{};
                ru_message ask{};
                if (int32_t r = ru_send(rc, at, &ask, 551, &parent))
                    return r;
                if (!parent.value)
                    return rge_routine_fail(rc, nullptr, "rggrtr", at == c ? 5 : 6);
                at = reinterpret_cast<rge_instance *>(parent.value);
            }
            if (!at)
                return rge_routine_fail(rc, nullptr, "rggrtr", 6);
            ru_message again = *m;
            again.object = at;
            ru_reply found{};
            if (int32_t r = ru_send(rc, g, &again, 660, &found))
                return r;
            result = reinterpret_cast<rge_instance *>(found.value);
        }
        if (result && c) {
            rggi_assign_parent_instance(rc, result, c);
            // Rows of another query under the context's record: the context's query
            // instances move it too.
            if (result->group->query != c->group->query && result->query_instance)
                if (int32_t r = rggr_add_query_instance_below(rc, result, result->query_instance))
                    return r;
        }
    } else {
        // Inside a cross product: the dimension instance of G's component, or a later peer.
        ru_reply plain{};
        ru_message up{};
        if (int32_t r = ru_send(rc, g, &up, 206, &plain))
            return r;
        auto *root = reinterpret_cast<rge_group *>(plain.value);
        rge_instance *z = root && root->component >= 0 && g->report
                              ? rge_dimension_instance(g->report, x, static_cast<size_t>(root->component))
                              : nullptr;
        if (!z)
            return rge_routine_fail(rc, nullptr, "rggrtr", 7);
        if (x->creation_flag && flag) {
            result = find_instance(rc, z, g);
            if (!result)
                return rge_routine_fail(rc, nullptr, "rggrtr", 4);
        } else {
            rge_instance *first = x->creation_flag ? static_cast<rge_instance *>(z->next_peer) : z;
            for (rge_instance *p = first; p && !result; p = static_cast<rge_instance *>(p->next_peer))
                result = find_instance(rc, p, g);
            if (!result) {
                ru_message make{};
                make.index = z->instance_index;
                ru_reply made{};
                if (int32_t r = ru_send(rc, z->group, &make, 410, &made))
                    return r;
                if (auto *fresh = reinterpret_cast<rge_instance *>(made.value)) {
                    fresh->cross_instance = x;
                    result = find_instance(rc, fresh, g);
                }
            }
        }
        if (result && c)
            rggi_assign_parent_instance(rc, result, c);
    }
    if (!result)
        return rge_routine_fail(rc, nullptr, "rggrtr", 7);
    if (result->frame_driven)
        return rge_routine_fail(rc, nullptr, "rggrtr", 8);
    reply->kind = RUR_OBJECT;
    reply->value = reinterpret_cast<uintptr_t>(result);
    return 0;
}


// The run-time group (classes 7, 9 and 11): its instance table as the query's, attributes,
// and the kept-count history; never copied.
int32_t rggrtr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    enter(m, code, reply);
    auto *g = static_cast<rge_group *>(o);
    InstanceTable<rge_instance> table{g->instance_table, g->overflow};
    switch (code) {
    case 20: {
        // Its instances' subtrees go with its own.
        const std::vector<rge_instance *> made = g->instance_table ? *g->instance_table : std::vector<rge_instance *>{};
        for (rge_instance *i : made)
            if (i) {
                ru_message destroy{};
                if (int32_t r = ru_send(rc, i, &destroy, 20))
                    return r;
            }
        return rutree(rc, g, m, code, reply);
    }
    case 90:
        table.release();
        rtarr_free(rc, &g->kept_history);
        for (std::vector<uint16_t> **list : {&g->aggregated, &g->deferred, &g->evaluated, &g->resets, &g->saved}) {
            delete *list;
            *list = nullptr;
        }
        return rutree(rc, g, m, code, reply);
    case 100:
        return rge_routine_fail(rc, nullptr, "rggrtr", 10);
    case 310:
    case 320:
    case 330:
    case 530:
        if (!m->object || !same_instance_counts<rge_instance>(g, static_cast<ru_object *>(m->object)))
            return rge_routine_fail(rc, nullptr, "rggrtr", 11);
        return rutree(rc, g, m, code, reply);
    case 390:
    case 391:
        switch (m->index) {
        case 100:
            g->fetch_status = static_cast<uint8_t>(m->value);
            return 0;
        case 108:
            // A member of a cross product keeps its results with the cross product itself.
            if (m->object && g->cross)
                return rge_routine_fail(rc, nullptr, "rggrtr", 12);
            g->save_group = static_cast<rge_group *>(m->object);
            return 0;
        case 110: {
            // The history is indexed by a 16-bit parent record number.
            if (m->value > 0x7FFF)
                return rge_routine_fail(rc, nullptr, "rggrtr", 13);
            if (!g->kept_history.data)
                if (uint32_t e = rtarr_init(rc, &g->kept_history, sizeof(int32_t)))
                    return static_cast<int32_t>(e);
            // Up to the value as the count: the history's count is a signed 16-bit number.
            while (g->kept_history.count < static_cast<int32_t>(m->value))
                if (uint32_t e = rtarr_insert(rc, &g->kept_history, -1, &g->records_kept))
                    return static_cast<int32_t>(e);
            return 0;
        }
        default:
            return rutree(rc, g, m, code, reply);
        }
    case 1000: {
        // Every instance of every instance index of the root, and everything below them.
        ru_reply top{};
        ru_message ask{};
        if (int32_t r = ru_send(rc, g, &ask, 400, &top))
            return r;
        auto *root = reinterpret_cast<rge_group *>(top.value);
        for (const std::vector<rge_instance *> *list : {root->instance_table, root->overflow})
            if (list)
                for (rge_instance *i : *list)
                    if (i) {
                        ru_message link{};
                        link.walk_kind = 105;
                        link.with_peers = 1;
                        link.visitor = rggi_link_parent_instances;
                        if (int32_t r = ru_send(rc, i, &link, 300))
                            return r;
                    }
        return 0;
    }
    case 1010: {
        auto *cross = static_cast<rge_group *>(m->object);
        if (!cross || !cross->report)
            return -1;
        std::vector<rge_group *> &members = cross->report->members[cross];
        g->report = cross->report;
        g->cross = cross;
        g->key_slot = static_cast<int16_t>(members.size());
        members.push_back(g);
        return 0;
    }
    case 410: {
        // An instance index across the group's subtree and its query, the new group
        // instances bound to query instances of their queries.
        const int32_t index = m->index == -1 ? table.count() : m->index;
        ru_message made_here = *m;
        made_here.index = index;
        ru_reply made{};
        if (int32_t r = rutree(rc, g, &made_here, 410, &made))
            return r;
        auto *i = reinterpret_cast<rge_instance *>(made.value);
        if (!i)
            return -1;
        if (g->cross && i->previous_peer)
            i->cross_instance = static_cast<rge_instance *>(i->previous_peer)->cross_instance;
        if (int32_t r = rggi_bind_query_instance(rc, i, index, false))
            return r;
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(i);
        return 0;
    }
    case 660:
        return instance_for_context(rc, g, m, reply);
    case 400:
        // A member of a cross product stands below it though no tree link leads there.
        if (g->cross)
            return ru_send(rc, g->cross, m, 400, reply);
        return rutree(rc, g, m, code, reply);
    case 550: {
        if (int32_t r = rutree(rc, g, m, code, reply))
            return r;
        auto *asked = static_cast<rge_group *>(m->object);
        if (reply->value || !asked || asked == g || !asked->cross || !is_group(asked))
            return 0;
        ru_message again = *m;
        again.object = asked->cross;
        return ru_send(rc, g, &again, 550, reply);
    }
    case 551:
        // A component's parent is its cross product.
        if (int32_t r = rutree(rc, g, m, code, reply))
            return r;
        if (!reply->value && g->cross) {
            reply->kind = RUR_OBJECT;
            reply->value = reinterpret_cast<uintptr_t>(g->cross);
        }
        return 0;
    case 1013: {
        // A saved summary of the group's own database columns is complete as soon as its
        // record is reached: it is accumulated and stored then, not when the record is left.
        if (g->type == RUC_CROSS_GROUP || !g->aggregated || !g->saved || !g->report)
            return 0;
        std::vector<uint16_t> kept;
        for (uint16_t k : *g->aggregated) {
            const rge_cache_field *f = g->report->fields[k].get();
            const bool plain = f->op != RGO_FORMULA && f->column->kind == RTM_COL_SUMMARY && f->source &&
                               (f->source->kind == RTM_COL_DATABASE || f->source->kind == RTM_COL_FORMULA) &&
                               std::find(g->saved->begin(), g->saved->end(), k) != g->saved->end();
            if (!plain) {
                kept.push_back(k);
                continue;
            }
            if (!g->deferred)
                g->deferred = new std::vector<uint16_t>;
            g->deferred->push_back(k);
        }
        g->aggregated->swap(kept);
        return 0;
    }
    case 1011:
    case 1012:
        // A reference on (1011) or off (1012) every summary the group's moves accumulate.
        if (g->aggregated && g->report)
            for (uint16_t k : *g->aggregated) {
                rge_cache_field *f = k < g->report->fields.size() ? g->report->fields[k].get() : nullptr;
                if (!f || !f->column)
                    return -1;
                f->references += code == 1011 ? 1 : -1;
            }
        return 0;
    case 1014:
    case 1016: {
        // A group with a filter keeps its query's rows from going into the cache whole; a
        // cross product does so for its own query whatever its filters.
        rge_query *q = g->query;
        const bool applies = g->type == RUC_CROSS_GROUP ? q && q->type == RUC_QUERY : g->filter_kind != 0;
        if (applies && q)
            (code == 1014 ? q->fetch_flag : q->plain_key) = 0;
        return 0;
    }
    case 1015: {
        // Ancestry across cross products: a side in a cross product the other is not in is
        // taken as its cross-product group.
        auto *other = static_cast<rge_group *>(m->object);
        if (!other)
            return -1;
        rge_group *mine = g, *theirs = other;
        if (mine->cross && mine->cross != theirs->cross)
            mine = mine->cross;
        if (theirs->cross && theirs->cross != g->cross)
            theirs = theirs->cross;
        ru_message ask{};
        ask.object = mine;
        return ru_send(rc, theirs, &ask, 550, reply);
    }
    case 420: {
        ru_object *made = nullptr;
        const uint16_t cls = g->type == RUC_CROSS_GROUP ? RUC_CROSS_INSTANCE
                             : g->type == RUC_GROUP2  ? RUC_GROUP2_INSTANCE
                                                      : RUC_GROUP_INSTANCE;
        if (int32_t r = ruonew(rc, g->registry, cls, 1, -1, &made))
            return r;
        auto *i = static_cast<rge_instance *>(made);
        table.put(i, m->index);
        i->group = g;
        i->creation_flag = m->second_flag;
        if (g->report)
            g->report->instances.push_back(i);
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(i);
        return 0;
    }
    default:
        if (table.answer(m, code, reply))
            return 0;
        return rutree(rc, g, m, code, reply);
    }
}

// The cross-product group (class 9): it takes its components (810); everything else is a
// run-time group's.
int32_t rgxgtr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    enter(m, code, reply);
    auto *g = static_cast<rge_group *>(o);
    switch (code) {
    case 390: {
        // An attribute reaches every dimension: each component's sibling group takes it too.
        if (int32_t r = rggrtr(rc, o, m, code, reply))
            return r;
        return g->report ? send_each(rc, listed(g->report->components, g), *m, 80, true) : 0;
    }
    case 490:
        // Collected with every group taking part in it.
        if (int32_t r = rggrtr(rc, o, m, code, reply))
            return r;
        return g->report ? send_each(rc, listed(g->report->members, g), *m, code) : 0;
    case 553: {
        // The groups of its cells keep their results in its store.
        if (!g->first_child)
            return 0;
        ru_message save{};
        save.index = 108;
        save.object = g;
        save.second_flag = 1;
        return ru_send(rc, g->first_child, &save, 80);
    }
    case 1011:
    case 1012: {
        // The cross product's own summaries, then those of every group taking part in it.
        if (int32_t r = rggrtr(rc, o, m, code, reply))
            return r;
        if (!g->report)
            return 0;
        const std::vector<rge_group *> members = g->report->members[g];
        for (rge_group *member : members) {
            ru_message again = *m;
            if (int32_t r = ru_send(rc, member, &again, code))
                return r;
        }
        return 0;
    }
    case 810: {
        // A component of a cross product: made as many instances as the components before it.
        if (!g->report || !m->object)
            return rggrtr(rc, o, m, code, reply);
        auto *component = static_cast<rge_group *>(m->object);
        std::vector<rge_group *> &components = g->report->components[g];
        if (!components.empty() && !same_instance_counts<rge_instance>(components.front(), component))
            return rge_routine_fail(rc, nullptr, "rgxgtr", 1);
        component->component = static_cast<int16_t>(components.size());
        components.push_back(component);
        // Every group below the component joins the cross product with it.
        ru_message join{};
        join.walk_kind = 205;
        join.visit_code = 1010;
        join.object = g;
        return ru_send(rc, component, &join, 300);
    }
    default:
        return rggrtr(rc, o, m, code, reply);
    }
}

// An instance's record number as its group's kept-count history has it for the record of
// the parent of its cross-product instance (the cross-product instance itself at the top; the
// tree parent outside a cross product): the records kept when that parent record was reached.
// Without a history, or for a parent record the history has not reached yet (it is then
// extended up to it), the group's records-kept count.
int32_t rggi_record_from_history(run_context *rc, rge_instance *i)
{
    rge_group *g = i->group;
    if (!g)
        return -1;
    const auto *x = i->enclosing ? i->enclosing : i->cross_instance;
    const auto *anchor = x ? (x->parent ? static_cast<const rge_instance *>(x->parent) : x)
                           : static_cast<const rge_instance *>(i->parent);
    if (!g->kept_history.data || !anchor) {
        i->record_number = g->records_kept;
        return 0;
    }
    const int32_t at = anchor->record_number;
    if (at >= 0 && at < g->kept_history.count) {
        i->record_number = reinterpret_cast<const int32_t *>(g->kept_history.data)[at];
        return 0;
    }
    ru_message extend{};
    extend.index = 110;
    extend.value = static_cast<uint32_t>(at < 0 ? 0 : at);
    if (int32_t r = ru_send(rc, g, &extend, 390))
        return r;
    i->record_number = g->records_kept;
    return 0;
}

// The group instances of a subtree (480), in walk order; the caller owns the list.
int32_t collect(run_context *rc, ru_tree *t, uint8_t peers, std::unique_ptr<std::vector<ru_object *>> *out)
{
    ru_message m{};
    m.with_peers = peers;
    ru_reply list{};
    if (int32_t r = ru_send(rc, t, &m, 480, &list))
        return r;
    out->reset(reinterpret_cast<std::vector<ru_object *> *>(list.value));
    return 0;
}

// The query instances a deep copy's subtree made for itself (not registered: no query made
// them), each once.
int32_t copied_query_instances(run_context *rc, rge_instance *i, std::vector<ru_object *> *owned)
{
    std::unique_ptr<std::vector<ru_object *>> below;
    if (int32_t r = collect(rc, i, 0, &below))
        return r;
    for (ru_object *o : *below) {
        if (!is_group_instance(o))
            continue;
        auto *g = static_cast<rge_instance *>(o);
        std::vector<rge_query_instance *> moved;
        if (g->query_instances)
            moved = *g->query_instances;
        moved.push_back(g->query_instance);
        for (rge_query_instance *q : moved)
            if (q && !q->registry && std::find(owned->begin(), owned->end(), q) == owned->end())
                owned->push_back(q);
    }
    return 0;
}

// A deep copy of group instances walks on its own: every query instance the originals move is
// copied once (a cursor of its own at the same place), and each copy moves the copies of its
// original's query instances, under the copies of its original's parent instances and driving
// child where those were copied too.
int32_t rggi_rebind_copy(run_context *rc, rge_instance *from, rge_instance *copy, uint8_t peers)
{
    std::unique_ptr<std::vector<ru_object *>> old_list, new_list;
    if (int32_t r = collect(rc, from, peers, &old_list))
        return r;
    if (int32_t r = collect(rc, copy, peers, &new_list))
        return r;
    if (old_list->size() != new_list->size())
        return -1;
    std::map<const void *, void *> copied;
    for (size_t k = 0; k < old_list->size(); ++k)
        copied[(*old_list)[k]] = (*new_list)[k];
    auto query_copy = [&](rge_query_instance *q, rge_query_instance **out) -> int32_t {
        *out = q;
        if (!q)
            return 0;
        auto found = copied.find(q);
        if (found != copied.end()) {
            *out = static_cast<rge_query_instance *>(found->second);
            return 0;
        }
        ru_message clone{};
        ru_reply made{};
        if (int32_t r = ru_send(rc, q, &clone, 50, &made))
            return r;
        auto *c = reinterpret_cast<rge_query_instance *>(made.value);
        c->parent = c->first_child = c->next_sibling = c->next_peer = c->previous_peer = nullptr;
        copied[q] = c;
        *out = c;
        return 0;
    };
    auto mapped = [&](rge_instance *p) {
        auto found = copied.find(p);
        return found != copied.end() ? static_cast<rge_instance *>(found->second) : p;
    };
    // Last first, as the copies of the parents are corrected by their children's query instances.
    for (size_t k = old_list->size(); k-- > 0;) {
        if (!is_group_instance((*old_list)[k]))
            continue;
        auto *was = static_cast<rge_instance *>((*old_list)[k]);
        auto *now = static_cast<rge_instance *>((*new_list)[k]);
        if (int32_t r = query_copy(was->query_instance, &now->query_instance))
            return r;
        if (now->query_instances)
            for (rge_query_instance *&q : *now->query_instances)
                if (int32_t r = query_copy(q, &q))
                    return r;
        now->parent_instance = mapped(was->parent_instance);
        now->driving_child = mapped(was->driving_child);
        now->cross_instance = mapped(was->cross_instance);
        now->enclosing = mapped(was->enclosing);
    }
    return 0;
}

// The group instance (classes 5, 10 and 12): its query instances, its state and counters.
int32_t rggctr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    enter(m, code, reply);
    auto *i = static_cast<rge_instance *>(o);
    switch (code) {
    case 10:
        if (int32_t r = rutree(rc, i, m, code, reply))
            return r;
        if (!m->object) {
            i->instance_index = i->overflow_position = -1;
            i->state = 0;
        }
        return 0;
    case 90:
        delete i->query_instances;
        i->query_instances = nullptr;
        delete i->filter_sources;
        i->filter_sources = nullptr;
        rggi_free_column_values(i->saved_values);
        i->saved_values = nullptr;
        rggi_free_stamps(i->stamps);
        forget_instance(i->group ? i->group->report : nullptr, i);
        return rutree(rc, i, m, code, reply);
    case 20: {
        // A deep copy owns the copies of the query instances it moves: they go with it.
        std::vector<ru_object *> owned;
        if (int32_t r = copied_query_instances(rc, i, &owned))
            return r;
        if (int32_t r = rutree(rc, i, m, code, reply))
            return r;
        for (ru_object *q : owned) {
            ru_message destroy{};
            if (int32_t r = ru_send(rc, q, &destroy, 30))
                return r;
        }
        return 0;
    }
    case 40: {
        if (int32_t r = rutree(rc, i, m, code, reply))
            return r;
        auto *copy = reinterpret_cast<rge_instance *>(reply->value);
        return copy && !copy->previous_peer ? rggi_rebind_copy(rc, i, copy, m->with_peers) : 0;
    }
    case 50: {
        // The clone keeps its group's values as they stand in buffers of its own and, inside
        // a cross product, the cross-product instance's state, which an assignment from the
        // clone gives back.
        if (int32_t r = rutree(rc, i, m, code, reply))
            return r;
        auto *c = reinterpret_cast<rge_instance *>(reply->value);
        c->state_copy = {};
        ru_message save{};
        if (int32_t r = i->group && i->group->report ? ru_send(rc, c, &save, 620) : 0) {
            ru_message release{};
            ru_send(rc, c, &release, 90);
            std::free(c);
            reply->kind = RUR_NOTHING;
            reply->value = 0;
            return r;
        }
        if (const rge_instance *x = i->cross_instance; x && x != i)
            c->state_copy = {1, x->state, x->record_number, x->records_since_release};
        return 0;
    }
    case 60: {
        // The query instance it moves takes the source's position first.
        auto *from = static_cast<rge_instance *>(m->object);
        if (from && i->query_instance && from->query_instance && from->query_instance != i->query_instance) {
            ru_message position{};
            position.object = from->query_instance;
            if (int32_t r = ru_send(rc, i->query_instance, &position, 60))
                return r;
        }
        return rutree(rc, i, m, code, reply);
    }
    case 100:
        // A copy lists the same query instances in a list of its own, holds its own copies
        // of the saved values and record stamps, and finds its own fetch ancestor (the
        // origin's may be the origin itself).
        if (i->query_instances)
            i->query_instances = new std::vector<rge_query_instance *>(*i->query_instances);
        i->saved_values = rggi_dup_column_values(i->saved_values);
        i->stamps = rggi_copy_stamps(i->stamps);
        i->fetch_ancestor = nullptr;
        i->filter_sources = nullptr;
        return rutree(rc, i, m, code, reply);
    case 70: {
        // The assignment takes the source's whole record but for the query instances this
        // instance moves and its own state copy; the fields holding this instance's record
        // hold it still, and a state copy of the source's goes back to the cross-product
        // instance.
        std::vector<rge_cache_field *> noted;
        for (uint8_t kind = 0; kind < 3 && noted.empty(); ++kind)
            noted = rggi_note_stamps(i, kind);
        rge_query_instance *moved = i->query_instance;
        std::vector<rge_query_instance *> *moves = i->query_instances;
        i->query_instances = nullptr;
        const auto own_copy = i->state_copy;
        const auto *from = static_cast<const rge_instance *>(m->object);
        const auto source_copy = from ? from->state_copy : own_copy;
        const int32_t r = rutree(rc, i, m, code, reply);
        delete i->query_instances;
        i->query_instance = moved;
        i->query_instances = moves;
        i->state_copy = own_copy;
        if (r)
            return r;
        rggi_restamp(i, noted);
        if (rge_instance *x = i->cross_instance; x && x != i && source_copy.taken) {
            x->state = source_copy.state;
            x->record_number = source_copy.record_number;
            x->records_since_release = source_copy.records_since_release;
        }
        return 0;
    }
    case 620:
        return rggi_save_column_values(rc, i);
    case 640:
        return rggi_restore_column_values(rc, i);
    case 630:
    case 650: {
        ru_message walk{};
        walk.walk_kind = 205;
        walk.visit_code = code == 630 ? 620 : 640;
        return ru_send(rc, i, &walk, 300);
    }
    case 700: {
        // Release the records of this instance, or of every peer from the first.
        rge_instance *from = i;
        if (m->with_peers)
            while (from->previous_peer)
                from = static_cast<rge_instance *>(from->previous_peer);
        for (rge_instance *p = from; p; p = m->with_peers ? static_cast<rge_instance *>(p->next_peer) : nullptr) {
            ru_message release{};
            if (int32_t r = ru_send(rc, p, &release, 701))
                return r;
        }
        return 0;
    }
    case 701:
        return rggrp_release_records(rc, i);
    case 706:
        return rggi_record_from_history(rc, i);
    case 554: {
        // Its group keeps its results with a cross product: the nearest cross-product instance
        // above it must be that cross product's.
        rge_group *save = i->group ? i->group->save_group : nullptr;
        if (!save)
            return 0;
        ru_tree *up = i->parent;
        while (up && up->type != RUC_CROSS_INSTANCE)
            up = up->parent;
        if (!up)
            return rge_routine_fail(rc, nullptr, "rggctr", 3);
        if (static_cast<rge_instance *>(up)->group != save)
            return rge_routine_fail(rc, nullptr, "rggctr", 4);
        i->enclosing = static_cast<rge_instance *>(up);
        return 0;
    }
    case 702: {
        auto *list = static_cast<std::vector<rge_stamp> *>(m->object);
        if (list)
            list->push_back({i, i->record_number, i->total_records});
        reply->kind = RUR_INTEGER;
        reply->value = list ? list->size() : 0;
        return 0;
    }
    case 703: {
        if (!i->first_child)
            return 0;
        rggi_free_stamps(i->stamps);
        i->stamps = new std::vector<rge_stamp>;
        ru_message walk{};
        walk.walk_kind = 105;
        walk.visit_code = 702;
        walk.with_peers = 1;
        walk.object = i->stamps;
        return ru_send(rc, i->first_child, &walk, 300);
    }
    case 704:
        rggi_apply_stamps(i->stamps);
        return 0;
    case 705:
        rggi_free_stamps(i->stamps);
        return 0;
    case 709: {
        // Stamps matter where the records below are read again under this instance: none
        // without child groups, nor for an instance under no parent or cross product.
        const rge_instance *d = i->driving_child ? i->driving_child : i;
        if (i->group)
            i->group->first_record_message =
                i->group->first_child || d->parent_instance || d->cross_instance || i->cross_instance ? 1 : 0;
        return 0;
    }
    case 707:
        return rggi_reset_for_pass(rc, i);
    case 708: {
        rge_instance *from = i;
        if (m->with_peers)
            while (from->previous_peer)
                from = static_cast<rge_instance *>(from->previous_peer);
        for (rge_instance *p = from; p; p = m->with_peers ? static_cast<rge_instance *>(p->next_peer) : nullptr) {
            ru_message reset{};
            if (int32_t r = ru_send(rc, p, &reset, 707))
                return r;
        }
        return 0;
    }
    case 400:
        // The root of a cross product's cell or dimension is the cross-product instance's.
        if (i->cross_instance && i->cross_instance != i)
            return ru_send(rc, i->cross_instance, m, 400, reply);
        return rutree(rc, i, m, code, reply);
    case 550: {
        // Above the object, or above its cross-product instance.
        if (int32_t r = rutree(rc, i, m, code, reply))
            return r;
        auto *other = static_cast<rge_instance *>(m->object);
        if (reply && !reply->value && other && other != i && other->cross_instance && other->cross_instance != other) {
            ru_message again = *m;
            again.object = other->cross_instance;
            return ru_send(rc, i, &again, 550, reply);
        }
        return 0;
    }
    case 551:
        // A top instance's parent is its cross-product instance.
        if (int32_t r = rutree(rc, i, m, code, reply))
            return r;
        if (reply && !i->parent && i->cross_instance) {
            reply->kind = RUR_OBJECT;
            reply->value = reinterpret_cast<uintptr_t>(i->cross_instance);
        }
        return 0;
    case 340:
    case 350:
    case 360:
    case 520:
        return rge_routine_fail(rc, nullptr, "rggctr", 5);
    case 390:
    case 391:
        switch (m->index) {
        case 100:
            // Released: the records read since the last release are given back. On a new parent
            // record the group's summaries restart.
            if (m->value == 0) {
                i->record_number -= i->records_since_release;
                i->total_records -= i->records_since_release;
                i->records_since_release = 0;
            } else if (m->value == 1) {
                i->records_since_release = 0;
                if (i->group && i->group->report)
                    if (int32_t e = rgsum_reset(rc, i->group->report, i->group))
                        return e;
            }
            i->state = static_cast<uint8_t>(m->value);
            return 0;
        case 105:
        case 107:
            // The cursor states of the query instances it moves, each peer's included.
            if (i->query_instances)
                for (rge_query_instance *qi : *i->query_instances)
                    for (ru_tree *p = qi; p; p = m->index == 105 ? p->next_peer : nullptr)
                        if (int32_t e = rdqi_set_cursor_states(rc, static_cast<rge_query_instance *>(p),
                                                               static_cast<uint8_t>(m->value)))
                            return e;
            return 0;
        case 104:
            i->cross_instance = static_cast<rge_instance *>(m->object);
            return 0;
        case 106:
            i->creation_flag = static_cast<uint8_t>(m->value);
            return 0;
        case 109:
            i->total_records = static_cast<int32_t>(m->value);
            return 0;
        default:
            return rutree(rc, i, m, code, reply);
        }
    case 146: {
        // The clone holds the instance's counters and its group's values; the query instance's
        // cursor is in the query instance's own clone (149).
        if (int32_t r = rutree(rc, i, m, code, reply))
            return r;
        auto *c = reinterpret_cast<rge_instance *>(reply->value);
        std::memcpy(static_cast<void *>(c), i, sizeof *i);
        c->snapshots = nullptr;
        c->origin = i;
        c->registry = nullptr;
        c->query_instances = nullptr;
        c->filter_sources = nullptr;
        c->saved_values = nullptr;
        c->stamps = rggi_copy_stamps(i->stamps);
        if (int32_t e = rggi_save_column_values(rc, c)) {
            free_clone(c);
            return e;
        }
        return 0;
    }
    case 147: {
        auto *c = static_cast<rge_instance *>(m->object);
        if (!c)
            return 0;
        i->state = c->state;
        i->record_number = c->record_number;
        i->total_records = c->total_records;
        i->parent_record = c->parent_record;
        i->records_since_release = c->records_since_release;
        i->creation_flag = c->creation_flag;
        if (m->second_flag)
            if (int32_t e = rggi_restore_column_values(rc, c))
                return e;
        rggi_free_stamps(i->stamps);
        i->stamps = rggi_copy_stamps(c->stamps);
        return rggi_reload_saved_summaries(rc, i);
    }
    case 148:
        free_clone(static_cast<ru_object *>(m->object));
        return 0;
    case 149: {
        // The query instance it moves is taken once per snapshot, before the instances that
        // move it; none for a dimension of a cross product (a cell, which lies in one, takes
        // its own).
        auto *list = static_cast<ru_subtree_snapshot *>(m->object);
        rge_query_instance *qi = i->query_instance;
        const bool dimension = i->cross_instance && i->group && i->group->cross;
        if (list && qi && !dimension &&
            std::none_of(list->clones->begin(), list->clones->end(),
                         [qi](const ru_object *c) { return is_query_instance(c) && c->id == qi->id; })) {
            ru_message take{};
            ru_reply made{};
            if (int32_t r = ru_send(rc, qi, &take, 146, &made))
                return r;
            list->clones->push_back(reinterpret_cast<ru_object *>(made.value));
        }
        return rutree(rc, i, m, code, reply);
    }
    case 670:
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(find_instance(rc, i, static_cast<rge_group *>(m->object)));
        return 0;
    case 671: {
        auto *g = static_cast<rge_group *>(m->object);
        rge_instance *found = nullptr;
        if (i->group == g && !i->frame_driven && !frame_driven_below(rc, i)) {
            found = i;
        } else {
            if (!i->frame_driven) {
                found = search_instance(rc, static_cast<rge_instance *>(i->first_child), g, true);
                if (!found && m->second_flag)
                    found = search_instance(rc, static_cast<rge_instance *>(i->next_sibling), g, true);
            }
            if (!found)
                found = search_instance(rc, static_cast<rge_instance *>(i->next_peer), g, m->second_flag != 0);
        }
        reply->kind = RUR_OBJECT;
        reply->value = reinterpret_cast<uintptr_t>(found);
        return 0;
    }
    case 680:
        reply->kind = RUR_BOOLEAN;
        reply->value = i->frame_driven || frame_driven_below(rc, static_cast<rge_instance *>(i->first_child)) ||
                               frame_driven_below(rc, static_cast<rge_instance *>(i->next_peer))
                           ? 1
                           : 0;
        return 0;
    case 715:
    case 716:
        // Each ancestor that no frame drives and that has no driving child yet is advanced
        // through the instance below it (715 up the tree, 716 up the parent instances).
        for (rge_instance *below = i, *up = code == 715 ? group_instance_parent(i) : i->parent_instance;
             up && !up->frame_driven && !up->driving_child;
             below = up, up = code == 715 ? group_instance_parent(up) : up->parent_instance)
            up->driving_child = below;
        return 0;
    case 690:
        if (!i->query_instances)
            i->query_instances = new std::vector<rge_query_instance *>;
        i->query_instances->push_back(static_cast<rge_query_instance *>(m->object));
        reply->kind = RUR_INTEGER;
        reply->value = i->query_instances->size();
        return 0;
    default:
        return rutree(rc, i, m, code, reply);
    }
}

// The cross-product instance (class 10): its dimension instances, which the run-time report
// keeps for it, take part in what it does: searches for instances and frames go to them
// first; attributes, saved values, releases and collection reach them after it. A copy owns
// copies of its source's dimension instances; the run-time report destroys those of the
// instances it made.
int32_t rgxctr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    enter(m, code, reply);
    auto *x = static_cast<rge_instance *>(o);
    rge_report *r = x->group ? x->group->report : nullptr;
    static constexpr uint16_t own[] = {70, 90, 100, 390, 391, 490, 620, 640, 671, 680, 701, 706};
    if (!r || std::find(std::begin(own), std::end(own), code) == std::end(own))
        return rggctr(rc, o, m, code, reply);
    const std::vector<rge_instance *> dimensions = listed(r->dimensions, x);
    switch (code) {
    case 671:
        for (rge_instance *d : dimensions)
            if (rge_instance *i = search_instance(rc, d, static_cast<rge_group *>(m->object), true)) {
                reply->kind = RUR_OBJECT;
                reply->value = reinterpret_cast<uintptr_t>(i);
                return 0;
            }
        break;
    case 680:
        for (rge_instance *d : dimensions)
            if (frame_driven_below(rc, d)) {
                reply->kind = RUR_BOOLEAN;
                reply->value = 1;
                return 0;
            }
        break;
    case 70:
        return assign_keeping_list(rc, o, m, r->dimensions, &rge_instance::cross_instance,
                                   [&] { return rggctr(rc, o, m, code, reply); });
    case 90:
        release_listed(rc, o, r->dimensions);
        return rggctr(rc, o, m, code, reply);
    case 100:
        return take_copies(rc, o, m, r->dimensions, &rge_instance::cross_instance,
                           [&] { return rggctr(rc, o, m, code, reply); });
    case 390:
    case 391:
        if (int32_t e = rggctr(rc, o, m, code, reply))
            return e;
        switch (m->index) {
        case 100:
        case 106: {
            // Each dimension's sibling group takes the state (with its peers) or the creation flag.
            if (code != 390)
                return 0;
            ru_message set = *m;
            set.with_peers = m->index == 100 ? 1 : 0;
            set.second_flag = 1;
            return send_each(rc, dimensions, set, 80, true);
        }
        case 105:
        case 107:
            // The dimensions' cursors too; a dimension of a query outside the matrix reads
            // its records again.
            for (auto d = dimensions.rbegin(); d != dimensions.rend(); ++d) {
                ru_message set = *m;
                if (int32_t e = ru_send(rc, *d, &set, 390))
                    return e;
                rge_query *q = (*d)->group ? (*d)->group->query : nullptr;
                if (q && !query_takes_part_in_cross_product(q))
                    if (int32_t e = rggrp_release_records(rc, *d))
                        return e;
            }
            return 0;
        default:
            return 0;
        }
    case 490:
    case 620:
    case 640:
        if (int32_t e = rggctr(rc, o, m, code, reply))
            return e;
        return send_each(rc, dimensions, *m, code);
    case 701: {
        // Its release is its dimensions'.
        ru_message release = *m;
        return send_each(rc, dimensions, release, 700);
    }
    case 706:
        // Over a query of cross products its rows are read ahead first, which such a cross
        // product refuses: it takes no record number.
        if (x->group->query && x->group->query->type == RUC_CROSS_QUERY)
            if (int32_t e = rgpref(rc, x))
                return e;
        if (int32_t e = rggctr(rc, o, m, code, reply))
            return e;
        return send_each(rc, dimensions, *m, code);
    default:
        break;
    }
    return rggctr(rc, o, m, code, reply);
}

// The query instance (class 6): it owns its data cache cursor, and a copy gets its own.
int32_t rdqctr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    enter(m, code, reply);
    auto *q = static_cast<rge_query_instance *>(o);
    switch (code) {
    case 10:
        if (int32_t r = rutree(rc, o, m, code, reply))
            return r;
        if (!m->object)
            q->instance_index = q->overflow_position = -1;
        return 0;
    case 440:
        return rdqi_open_cursor_records(rc, q);
    case 70: {
        // The assignment gives it a cursor of its own where the source's stands: the record
        // there is read again. Without a cursor over rows already stored it starts over.
        if (int32_t r = rutree(rc, o, m, code, reply))
            return r;
        if (q->cursor)
            return rgcol_read_current_row(rc, q);
        if (q->query && q->query->stored && q->query->report && q->query->report->cache) {
            if (q->query->loaded == q)
                q->query->loaded = nullptr;
            return rdqi_reopen_cursors(rc, q);
        }
        return 0;
    }
    case 146: {
        // The clone holds a copy of the cursor where it stands.
        if (int32_t r = rutree(rc, o, m, code, reply))
            return r;
        auto *c = reinterpret_cast<rge_query_instance *>(reply->value);
        if (int32_t e = rdqi_snapshot_cursors(rc, q, &c->cursor, &c->pending)) {
            free_clone(c);
            reply->kind = RUR_NOTHING;
            reply->value = 0;
            return e;
        }
        return 0;
    }
    case 147: {
        auto *c = static_cast<rge_query_instance *>(m->object);
        return c ? rdqi_restore_cursors(rc, q, c->cursor, c->pending) : 0;
    }
    case 148:
        free_clone(static_cast<ru_object *>(m->object));
        return 0;
    case 90:
        rdqi_free_cursor_records(rc, q);
        if (q->query && q->registry)
            forget_instance(q->query->report, q);
        return rutree(rc, o, m, code, reply);
    case 100:
        if (int32_t r = rutree(rc, o, m, code, reply))
            return r;
        return rdqi_duplicate_cursor_records(rc, q);
    case 400:
        if (q->cross_link)
            return ru_send(rc, q->cross_link, m, 400, reply);
        return rutree(rc, o, m, code, reply);
    case 550: {
        if (int32_t r = rutree(rc, o, m, code, reply))
            return r;
        auto *asked = static_cast<rge_query_instance *>(m->object);
        if (reply->value || !asked ||
            (asked->type != RUC_QUERY_INSTANCE && asked->type != RUC_CROSS_QUERY_INSTANCE) || !asked->cross_link)
            return 0;
        ru_message again = *m;
        again.object = asked->cross_link;
        return ru_send(rc, q, &again, 550, reply);
    }
    case 551:
        if (int32_t r = rutree(rc, o, m, code, reply))
            return r;
        if (!reply->value && q->cross_link) {
            reply->kind = RUR_OBJECT;
            reply->value = reinterpret_cast<uintptr_t>(q->cross_link);
        }
        return 0;
    default:
        return rutree(rc, o, m, code, reply);
    }
}

// The cross-product query instance (class 14): no attributes of its own; its component
// instances take part in opening, collection and assignment. The run-time report destroys
// those of the instances it made with every other instance it made; a copy owns copies of
// its source's.
int32_t rdxctr(run_context *rc, ru_object *o, ru_message *m, uint16_t code, ru_reply *reply)
{
    enter(m, code, reply);
    auto *x = static_cast<rge_query_instance *>(o);
    rge_report *r = x->query ? x->query->report : nullptr;
    if (!r)
        return code == 390 ? 0 : rdqctr(rc, o, m, code, reply);
    switch (code) {
    case 390:
        return 0;
    case 440:
    case 490:
        // Its own cursor records (or itself into the list), then each component instance's.
        if (int32_t e = rdqctr(rc, o, m, code, reply))
            return e;
        return send_each(rc, listed(r->component_instances, x), *m, code);
    case 70:
        return assign_keeping_list(rc, o, m, r->component_instances, &rge_query_instance::cross_link,
                                   [&] { return rdqctr(rc, o, m, code, reply); });
    case 90:
        release_listed(rc, o, r->component_instances);
        return rdqctr(rc, o, m, code, reply);
    case 100:
        return take_copies(rc, o, m, r->component_instances, &rge_query_instance::cross_link,
                           [&] { return rdqctr(rc, o, m, code, reply); });
    default:
        return rdqctr(rc, o, m, code, reply);
    }
}

}  // namespace

void rdqi_free_cursor_records(run_context *, rge_query_instance *q)
{
    if (q->cursor && q->query)
        cadcffrcurs(q->query->report->cache, q->cursor);
    q->cursor = nullptr;
    delete q->part_states;
    q->part_states = nullptr;
}

int32_t rdqi_duplicate_cursor_records(run_context *, rge_query_instance *q)
{
    if (q->part_states)
        q->part_states = new std::vector<uint8_t>(*q->part_states);
    if (!q->cursor || !q->query)
        return 0;
    cadc_cursor *own = nullptr;
    if (uint32_t r = cadcfcpcurs(q->query->report->cache, q->cursor, &own)) {
        q->cursor = nullptr;
        return static_cast<int32_t>(r);
    }
    q->cursor = own;
    return 0;
}

int32_t rdqi_snapshot_cursors(run_context *rc, const rge_query_instance *q, cadc_cursor **cursor, uint8_t *pending)
{
    *cursor = nullptr;
    *pending = q->pending;
    if (!q->cursor || !q->query)
        return 0;
    if (uint32_t e = cadcfcpcurs(q->query->report->cache, q->cursor, cursor)) {
        *cursor = nullptr;
        err_set_pending(rc, ERR_KIND_COMMON, e);
        return static_cast<int32_t>(e);
    }
    return 0;
}

int32_t rdqi_restore_cursors(run_context *rc, rge_query_instance *q, cadc_cursor *cursor, uint8_t pending)
{
    if (!q->query)
        return -1;
    cadc_cursor *own = nullptr;
    if (cursor)
        if (uint32_t e = cadcfcpcurs(q->query->report->cache, cursor, &own)) {
            err_set_pending(rc, ERR_KIND_COMMON, e);
            return static_cast<int32_t>(e);
        }
    rdqi_free_cursor_records(rc, q);
    q->cursor = own;
    q->pending = pending;
    // The parts stand as the snapshot left them: on a record, the records' part to be read
    // again while the record a break group loaded is pending; nothing to do without a cursor.
    q->part_states = new std::vector<uint8_t>(static_cast<size_t>(rdqi_part_count(q)), own ? 0 : 2);
    if (own && pending)
        q->part_states->back() = 1;
    return 0;
}

void rdqi_free_snapshot_cursors(cadc_cursor *cursor)
{
    if (cursor)
        cadcffrcurs(cursor->cache, cursor);
}

size_t ru_instance_size(uint16_t class_number)
{
    return class_number >= 1 && class_number <= 14 ? classes[class_number].size : 0;
}

int32_t ru_send(run_context *rc, ru_object *object, ru_message *message, uint16_t code, ru_reply *reply)
{
    ru_reply local{};
    return object->handler(rc, object, message, code, reply ? reply : &local);
}

int32_t ruoidp(run_context *rc, ru_registry *registry, ru_object *object, int32_t id, uint8_t reregister)
{
    if (id == -1)
        id = registry->counter--;
    else if (id < registry->counter)
        registry->counter = id - 1;
    auto position = [&](int32_t key) {
        return std::lower_bound(registry->live.begin(), registry->live.end(), key,
                                [](const ru_object *a, int32_t k) { return a->id < k; });
    };
    if (reregister) {
        auto at = position(object->id);
        if (at != registry->live.end() && *at == object)
            registry->live.erase(at);
    }
    object->id = id;
    auto at = position(id);
    if (at != registry->live.end() && (*at)->id == id)
        return rge_routine_fail(rc, nullptr, "ruoidp", 1);
    registry->live.insert(at, object);
    object->registry = registry;
    return 0;
}

int32_t ruonew(run_context *rc, ru_registry *registry, uint16_t class_number, uint8_t initialise, int32_t id,
               ru_object **out)
{
    *out = nullptr;
    if (class_number < 1 || class_number > 14)
        return rge_routine_fail(rc, nullptr, "ruonew", 1);
    ru_object *o = allocate(class_number);
    if (!o)
        return static_cast<int32_t>(CAXNM_ERR_ALLOC);
    o->type = class_number;
    o->handler = classes[class_number].handler;
    if (int32_t r = ruoidp(rc, registry, o, id, 0)) {
        std::free(o);
        return r;
    }
    if (initialise) {
        ru_message init{};
        if (int32_t r = ru_send(rc, o, &init, 10)) {
            ru_message destroy{};
            ru_send(rc, o, &destroy, 30);
            return r;
        }
    }
    *out = o;
    return 0;
}

int32_t rge_routine_fail(run_context *rc, rge_group *g, const char *routine, int32_t number)
{
    errfr_frame *frame = rc->error_frame ? rc->error_frame : errfr_create(rc);
    const uint32_t code = g ? errfr_routine_frame(rc, frame, g->frame_name, routine, ERRFR_KIND_GROUP, number)
                            : errfr_routine_frame(rc, frame, nullptr, routine, ERRFR_KIND_NONE, number);
    if (frame != rc->error_frame)
        errfr_destroy(rc, frame);
    return static_cast<int32_t>(code);
}

int32_t rge_cache_fail(run_context *rc, uint32_t e)
{
    err_set_pending(rc, ERR_KIND_COMMON, e);
    return static_cast<int32_t>(e);
}

int32_t rdqi_open_cursor_records(run_context *rc, rge_query_instance *q)
{
    if (!q->query)
        return rge_routine_fail(rc, nullptr, "rdqctr", 1);
    rdqi_free_cursor_records(rc, q);
    q->pending = 0;
    q->cursor_state = 0;
    q->part_states = new std::vector<uint8_t>(static_cast<size_t>(rdqi_part_count(q)), 2);
    return 0;
}

int16_t rdqi_part_count(const rge_query_instance *q)
{
    return static_cast<int16_t>(q->query && q->query->levels ? q->record_level + 2 : 1);
}

int32_t rdqi_set_part_states(run_context *, rge_query_instance *q, int16_t first, int16_t last, uint8_t value)
{
    const int16_t parts = rdqi_part_count(q);
    if (last < 0)
        last = static_cast<int16_t>(parts - 1);
    if (first < 0 || first > last || last >= parts)
        return -1;
    if (!q->part_states)
        q->part_states = new std::vector<uint8_t>(static_cast<size_t>(parts), 2);
    q->part_states->resize(static_cast<size_t>(parts), 2);
    std::fill(q->part_states->begin() + first, q->part_states->begin() + last + 1, value);
    return 0;
}

int32_t rdqi_set_cursor_states(run_context *, rge_query_instance *q, uint8_t state)
{
    q->cursor_state = state == 2 && !q->cursor ? 1 : state;
    return 0;
}

void rggi_assign_parent_instance(run_context *rc, rge_instance *i, rge_instance *p)
{
    i->parent_instance = p;
    if (p != i->parent) {
        ru_message up{};
        ru_send(rc, i, &up, 716);
    }
}

void rggi_fix_parent_instances(run_context *rc, rge_instance *x, rge_instance *n)
{
    for (; n; n = static_cast<rge_instance *>(n->next_sibling)) {
        // A dimension instance reads under the record the cross product itself stands under.
        if (n->parent == x && x->parent && is_group_instance(x->parent))
            rggi_assign_parent_instance(rc, n, static_cast<rge_instance *>(x->parent));
        else if (n->parent && is_group_instance(n->parent) && n->parent != x)
            rggi_assign_parent_instance(rc, n, static_cast<rge_instance *>(n->parent));
        rggi_fix_parent_instances(rc, x, static_cast<rge_instance *>(n->first_child));
    }
}

int32_t rggi_link_parent_instances(run_context *rc, ru_tree *node, ru_message *, ru_reply *)
{
    if (!is_group_instance(node))
        return 0;
    auto *i = static_cast<rge_instance *>(node);
    if (i->type == RUC_CROSS_INSTANCE && i->group && i->group->report) {
        auto found = i->group->report->dimensions.find(i);
        if (found != i->group->report->dimensions.end())
            for (rge_instance *d : found->second)
                rggi_fix_parent_instances(rc, i, d);
    }
    rggi_set_parent_instance(rc, i);
    return 0;
}

int32_t rggr_add_query_instance_below(run_context *rc, rge_instance *i, rge_query_instance *q)
{
    for (ru_tree *below : {i->next_sibling, i->first_child}) {
        auto *b = static_cast<rge_instance *>(below);
        if (!b || !is_group_instance(b) || !b->group || b->group->query != i->group->query)
            continue;
        ru_message add{};
        add.object = q;
        if (int32_t r = ru_send(rc, b, &add, 690))
            return r;
        if (int32_t r = rggr_add_query_instance_below(rc, b, q))
            return r;
    }
    return 0;
}

int32_t rggr_add_query_instance_above(run_context *rc, rge_instance *i, rge_query_instance *q)
{
    for (rge_instance *up = i; up && up->group && up->group->query == q->query; up = group_instance_parent(up)) {
        ru_message add{};
        add.object = q;
        if (int32_t r = ru_send(rc, up, &add, 690))
            return r;
    }
    return 0;
}

int32_t rggi_reset_for_pass(run_context *rc, rge_instance *i)
{
    i->record_number -= i->records_since_release;
    i->total_records -= i->records_since_release;
    i->records_since_release = 0;
    i->state = 0;
    if (i->first_child) {
        ru_message release{};
        release.index = 100;
        release.value = 0;
        release.with_peers = 1;
        release.second_flag = 1;
        if (int32_t r = ru_send(rc, i->first_child, &release, 80))
            return r;
    }
    // The query instances it starts read from their first key again.
    if (i->query_instances)
        for (rge_query_instance *q : *i->query_instances)
            if (!i->parent_instance || i->parent_instance->query_instance != q)
                if (int32_t r = rdqi_open_cursor_records(rc, q))
                    return r;
    return 0;
}
