// The bidirectional list: a doubly linked chain with its own cursor and walking direction, for
// the collections that are walked both ways and changed while walked (a group's components, a
// map file's groups). The list owns its nodes; elements belong to whoever releases them.
//
// The chain is made of bidirectional nodes (cells "bidirectional node": value, previous, next).
//
// Entry points: yvbnmk, yvbnds, yvbngn, yvbngp, yvbngv, yvbnsn, yvbnsp, yvbnsv (nodes);
// yvbimk, yvbicp, yvbiln, yvbids, yvbigo, yvbiaf, yvbiar, yvbiic, yvbirf, yvbirr, yvbiyd,
// yvbisb, yvbirc, yvbilu, yvbimt, yvbieq (lists).
#include "model_internal.h"


using namespace pendrax_model;

namespace {

struct Node {
    void *element;
    void *previous;
    void *next;
};

Node *node_of(yvmmctx *context, void *node)
{
    return usable(context) && !none(node) ? static_cast<Node *>(held(node)) : nullptr;
}

// Lists keep node cells; none ends the chain either way.
struct List {
    void *first = nullptr;
    void *last = nullptr;
    void *cursor = nullptr;
    void *tag = nullptr;
    uint32_t forwards = 1;
};

List *list_of(yvmmctx *context, void *list)
{
    return usable(context) && !none(list) ? static_cast<List *>(held(list)) : nullptr;
}

}  // namespace

extern "C" {

void *yvbnmk(yvmmctx *context, void *value)
{
    if (!usable(context))
        return nullptr;
    auto *record = static_cast<Node *>(yvsdgm(sizeof(Node)));
    if (!record)
        return nullptr;
    *record = Node{value, nullptr, nullptr};
    return hold(context, record, "bidirectional node");
}

void yvbnds(yvmmctx *context, void *node, yvsy_destroy destroy)
{
    Node *n = node_of(context, node);
    if (!n)
        return;
    if (destroy)
        destroy(context, n->element);
    yvsdfm(n);
    yvmhfr(context, node);
}

void *yvbngn(yvmmctx *context, void *node) { Node *n = node_of(context, node); return n ? n->next : nullptr; }
void *yvbngp(yvmmctx *context, void *node) { Node *n = node_of(context, node); return n ? n->previous : nullptr; }
void *yvbngv(yvmmctx *context, void *node) { Node *n = node_of(context, node); return n ? n->element : nullptr; }

void yvbnsn(yvmmctx *context, void *node, void *other)
{
    if (Node *n = node_of(context, node)) {
        n->next = other;
        if (Node *o = node_of(context, other))
            o->previous = node;
    }
}

void yvbnsp(yvmmctx *context, void *node, void *other)
{
    if (Node *n = node_of(context, node)) {
        n->previous = other;
        if (Node *o = node_of(context, other))
            o->next = node;
    }
}

void *yvbnsv(yvmmctx *context, void *node, void *value)
{
    Node *n = node_of(context, node);
    if (!n)
        return nullptr;
    n->element = value;
    return node;
}

void *yvbimk(yvmmctx *context, void *tag)
{
    if (!usable(context))
        return nullptr;
    auto *record = static_cast<List *>(yvsdgm(sizeof(List)));
    if (!record)
        return nullptr;
    *record = List{};
    record->tag = tag;
    return hold(context, record, "bidirectional list");
}

uint16_t yvbiln(yvmmctx *context, void *list)
{
    uint16_t count = 0;
    if (List *l = list_of(context, list))
        for (void *at = l->first; at; at = yvbngn(context, at))
            ++count;
    return count;
}

int32_t yvbids(yvmmctx *context, void *list, yvsy_destroy release)
{
    List *l = list_of(context, list);
    if (!l)
        return 0;
    for (void *at = l->first; at;) {
        void *next = yvbngn(context, at);
        yvbnds(context, at, release);
        at = next;
    }
    yvsdfm(l);
    return yvmhfr(context, list);
}

void *yvbigo(yvmmctx *context, void *list)
{
    List *l = list_of(context, list);
    return l ? l->tag : nullptr;
}

void yvbiaf(yvmmctx *context, void *list, void *element)
{
    List *l = list_of(context, list);
    void *node = l ? yvbnmk(context, element) : nullptr;
    if (!node)
        return;
    if (!l->first) {
        l->first = l->last = l->cursor = node;
        return;
    }
    yvbnsn(context, node, l->first);
    l->first = node;
    if (!l->cursor && !l->forwards)
        l->cursor = node;
}

void yvbiar(yvmmctx *context, void *list, void *element)
{
    List *l = list_of(context, list);
    void *node = l ? yvbnmk(context, element) : nullptr;
    if (!node)
        return;
    if (!l->last) {
        l->first = l->last = l->cursor = node;
        return;
    }
    yvbnsp(context, node, l->last);
    l->last = node;
    // A forward walk that has reached its end yields what is appended after it.
    if (!l->cursor && l->forwards)
        l->cursor = node;
}

void yvbiic(yvmmctx *context, void *list, void *element)
{
    List *l = list_of(context, list);
    if (!l)
        return;
    if (!l->cursor) {
        void *before = l->last;
        yvbiar(context, list, element);
        if (l->last != before)
            l->cursor = l->last;
        return;
    }
    void *node = yvbnmk(context, element);
    if (!node)
        return;
    void *previous = yvbngp(context, l->cursor);
    yvbnsp(context, node, previous);
    yvbnsn(context, node, l->cursor);
    if (!previous)
        l->first = node;
}

void yvbirf(yvmmctx *context, void *list)
{
    if (List *l = list_of(context, list)) {
        l->cursor = l->first;
        l->forwards = 1;
    }
}

void yvbirr(yvmmctx *context, void *list)
{
    if (List *l = list_of(context, list)) {
        l->cursor = l->last;
        l->forwards = 0;
    }
}

void *yvbiyd(yvmmctx *context, void *list)
{
    List *l = list_of(context, list);
    if (!l)
        return nullptr;
    if (!l->cursor) {
        // The walk is over: the next yield starts a new one.
        l->cursor = l->forwards ? l->first : l->last;
        return nullptr;
    }
    void *element = yvbngv(context, l->cursor);
    l->cursor = l->forwards ? yvbngn(context, l->cursor) : yvbngp(context, l->cursor);
    return element;
}

void yvbisb(yvmmctx *context, void *list)
{
    List *l = list_of(context, list);
    if (!l)
        return;
    if (l->cursor)
        l->cursor = l->forwards ? yvbngp(context, l->cursor) : yvbngn(context, l->cursor);
    else
        l->cursor = l->forwards ? l->last : l->first;
}

void yvbirc(yvmmctx *context, void *list, yvsy_destroy release)
{
    List *l = list_of(context, list);
    if (!l || !l->cursor)
        return;
    void *node = l->cursor;
    void *previous = yvbngp(context, node), *next = yvbngn(context, node);
    if (previous)
        yvbnsn(context, previous, next);
    else
        l->first = next;
    if (next)
        yvbnsp(context, next, previous);
    else
        l->last = previous;
    l->cursor = next;
    yvbnds(context, node, release);
}

void *yvbilu(yvmmctx *context, void *list, void *key, int32_t (*test)(yvmmctx *, void *, void *))
{
    List *l = list_of(context, list);
    if (!l || !test)
        return nullptr;
    for (void *at = l->first; at; at = yvbngn(context, at))
        if (test(context, yvbngv(context, at), key))
            return yvbngv(context, at);
    return nullptr;
}

int32_t yvbimt(yvmmctx *context, void *list)
{
    List *l = list_of(context, list);
    return !l || !l->first;
}

void *yvbicp(yvmmctx *context, void *list, void *(*copy)(yvmmctx *, void *))
{
    List *l = list_of(context, list);
    if (!l || !copy)
        return nullptr;
    void *made = yvbimk(context, l->tag);
    if (!made)
        return nullptr;
    yvbirf(context, list);
    while (void *element = yvbiyd(context, list))
        yvbiar(context, made, copy(context, element));
    return made;
}

int32_t yvbieq(yvmmctx *context, void *first, void *second, int32_t (*test)(yvmmctx *, void *, void *))
{
    List *a = list_of(context, first), *b = list_of(context, second);
    if (!a || !b)
        return 0;
    if (a == b)
        return 1;
    void *x = a->first, *y = b->first;
    for (; x && y; x = yvbngn(context, x), y = yvbngn(context, y))
        if (!test || !test(context, yvbngv(context, x), yvbngv(context, y)))
            return 0;
    return !x && !y;
}

}  // extern "C"
