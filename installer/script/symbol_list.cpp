// The bucket of every symbol table: an unordered chain of key and value pairs with a walking
// cursor. Keys and values are opaque; the caller brings the comparison and the key destructor,
// so one chain serves atoms, variable names, bindings and owned values alike.
#include "pendrax_internal.h"

#include <cstdlib>

// Records and nodes are plain heap blocks: a value cell's payload sits 4 bytes past its block,
// too loosely aligned for the pointers they hold.
namespace pendrax {

namespace {

bool inert(yvmmctx *context, symbol_list *list)
{
    return !usable(context) || !list;
}

}  // namespace

symbol_list *symbol_list_make(yvmmctx *context)
{
    if (!usable(context))
        return nullptr;
    auto *list = static_cast<symbol_list *>(std::malloc(sizeof(symbol_list)));
    if (list)
        *list = symbol_list{nullptr, nullptr};
    return list;
}

void symbol_list_destroy(yvmmctx *context, symbol_list *list, yvsy_destroy destroy)
{
    if (inert(context, list))
        return;
    // Keys go last node first: the chain is turned round in place, so no stack or memory grows
    // with its length.
    symbol_list_node *reversed = nullptr;
    for (symbol_list_node *node = list->first; node;) {
        symbol_list_node *next = node->next;
        node->next = reversed;
        reversed = node;
        node = next;
    }
    for (symbol_list_node *node = reversed; node;) {
        symbol_list_node *next = node->next;
        if (node->key && destroy)
            destroy(context, node->key);
        std::free(node);
        node = next;
    }
    std::free(list);
}

void *symbol_list_find_key(yvmmctx *context, symbol_list *list, void *key, yvsy_equal equal)
{
    if (inert(context, list))
        return nullptr;
    symbol_list_node *node = symbol_list_find(context, list, key, equal);
    return node ? node->key : nullptr;
}

void *symbol_list_find_value(yvmmctx *context, symbol_list *list, void *key, yvsy_equal equal)
{
    if (inert(context, list))
        return nullptr;
    symbol_list_node *node = symbol_list_find(context, list, key, equal);
    return node ? node->value : nullptr;
}

symbol_list_node *symbol_list_bind(yvmmctx *context, symbol_list *list, void *key, void *value, yvsy_equal equal,
                                   yvsy_destroy destroy)
{
    if (inert(context, list))
        return nullptr;
    if (symbol_list_node *node = symbol_list_find(context, list, key, equal)) {
        node->value = value;
        // The node keeps its own key; the caller's equal one is done with, unless it is that
        // very object.
        if (destroy && key && key != node->key)
            destroy(context, key);
        return node;
    }
    // An emptied node is taken again before the chain grows, so a table whose keys come and go
    // (the values a loop replaces on every pass) stays the same size.
    for (symbol_list_node *node = list->first; node; node = node->next) {
        if (!node->key && !node->value) {
            node->key = key;
            node->value = value;
            return node;
        }
    }
    auto *node = static_cast<symbol_list_node *>(std::malloc(sizeof(symbol_list_node)));
    if (!node)
        return nullptr;
    *node = symbol_list_node{key, value, list->first};
    list->first = node;
    return node;
}

symbol_list_node *symbol_list_unbind(yvmmctx *context, symbol_list *list, void *key, yvsy_equal equal,
                                     yvsy_destroy destroy)
{
    if (inert(context, list))
        return nullptr;
    symbol_list_node *node = symbol_list_find(context, list, key, equal);
    if (!node)
        return nullptr;
    if (destroy && node->key)
        destroy(context, node->key);
    node->key = node->value = nullptr;
    return node;
}

void symbol_list_rewind(yvmmctx *context, symbol_list *list)
{
    if (!inert(context, list))
        list->cursor = list->first;
}

void *symbol_list_next(yvmmctx *context, symbol_list *list, bool values)
{
    if (inert(context, list))
        return nullptr;
    while (symbol_list_node *node = list->cursor) {
        list->cursor = node->next;
        if (void *field = values ? node->value : node->key)
            return field;
    }
    list->cursor = list->first;
    return nullptr;
}

}  // namespace pendrax
