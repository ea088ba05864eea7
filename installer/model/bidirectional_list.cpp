// The bidirectional list: a doubly linked chain with its own cursor and walking direction, for
// the collections that are walked both ways and changed while walked (a group's components, a
// map file's groups). The list owns its nodes; elements belong to whoever releases them.
//
// Entry points: yvbimk, yvbicp, yvbiln, yvbids, yvbigo, yvbiaf, yvbiar, yvbiic, yvbirf, yvbirr,
// yvbiyd, yvbisb, yvbirc, yvbilu, yvbimt, yvbieq.
#include "model_internal.h"

#include <new>

using namespace pendrax_model;

namespace {

struct Node {
    void *element;
    Node *previous;
    Node *next;
};

struct List {
    Node *first = nullptr;
    Node *last = nullptr;
    Node *cursor = nullptr;
    void *tag = nullptr;
    uint32_t forwards = 1;
};

List *list_of(yvmmctx *context, void *list)
{
    return usable(context) && !none(list) ? static_cast<List *>(held(list)) : nullptr;
}

}  // namespace

extern "C" {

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
        for (Node *at = l->first; at; at = at->next)
            ++count;
    return count;
}

int32_t yvbids(yvmmctx *context, void *list, yvsy_destroy release)
{
    List *l = list_of(context, list);
    if (!l)
        return 0;
    for (Node *at = l->first; at;) {
        Node *next = at->next;
        if (release)
            release(context, at->element);
        delete at;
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
    Node *node = l ? new (std::nothrow) Node{element, nullptr, l->first} : nullptr;
    if (!node)
        return;
    if (!l->first) {
        l->first = l->last = l->cursor = node;
        return;
    }
    l->first->previous = node;
    l->first = node;
    if (!l->cursor && !l->forwards)
        l->cursor = node;
}

void yvbiar(yvmmctx *context, void *list, void *element)
{
    List *l = list_of(context, list);
    Node *node = l ? new (std::nothrow) Node{element, l->last, nullptr} : nullptr;
    if (!node)
        return;
    if (!l->last) {
        l->first = l->last = l->cursor = node;
        return;
    }
    l->last->next = node;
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
        Node *before = l->last;
        yvbiar(context, list, element);
        if (l->last != before)
            l->cursor = l->last;
        return;
    }
    Node *node = new (std::nothrow) Node{element, l->cursor->previous, l->cursor};
    if (!node)
        return;
    if (node->previous)
        node->previous->next = node;
    else
        l->first = node;
    l->cursor->previous = node;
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
    void *element = l->cursor->element;
    l->cursor = l->forwards ? l->cursor->next : l->cursor->previous;
    return element;
}

void yvbisb(yvmmctx *context, void *list)
{
    List *l = list_of(context, list);
    if (!l)
        return;
    if (l->cursor)
        l->cursor = l->forwards ? l->cursor->previous : l->cursor->next;
    else
        l->cursor = l->forwards ? l->last : l->first;
}

void yvbirc(yvmmctx *context, void *list, yvsy_destroy release)
{
    List *l = list_of(context, list);
    if (!l || !l->cursor)
        return;
    Node *node = l->cursor;
    if (node->previous)
        node->previous->next = node->next;
    else
        l->first = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        l->last = node->previous;
    l->cursor = node->next;
    if (release)
        release(context, node->element);
    delete node;
}

void *yvbilu(yvmmctx *context, void *list, void *key, int32_t (*test)(yvmmctx *, void *, void *))
{
    List *l = list_of(context, list);
    if (!l || !test)
        return nullptr;
    for (Node *at = l->first; at; at = at->next)
        if (test(context, at->element, key))
            return at->element;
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
    Node *x = a->first, *y = b->first;
    for (; x && y; x = x->next, y = y->next)
        if (!test || !test(context, x->element, y->element))
            return 0;
    return !x && !y;
}

}  // extern "C"
