// Searching and taking apart parse trees: finding nodes by kind from the left or from the
// right, walking to the first and last leaf, counting and picking children, and cutting a
// node out of its tree. The statement services find every clause this way, by kind.
//
// Entry points: roafnd, roafndl, roalml, roarml, roalmt, roarmt, roagnch, roagch, roactnd;
// inside the library also roafndch and roarmnd.
#include "query_internal.h"

namespace {

roa_node *first_of_kind(roa_node *node, uint32_t kind)
{
    if (!node || node->kind == kind)
        return node;
    for (uint32_t i = 0; i < node->count; i++)
        if (roa_node *found = first_of_kind(node->children[i], kind))
            return found;
    return nullptr;
}

// From the right and at the outermost level: a WHERE clause is never entered, so a clause
// of a subquery inside it is not taken for the clause of the query around it.
roa_node *last_of_kind(roa_node *node, uint32_t kind)
{
    if (!node || node->kind == kind)
        return node;
    if (node->kind == ROA_K_WHE)
        return nullptr;
    for (uint32_t i = node->count; i-- > 0;)
        if (roa_node *found = last_of_kind(node->children[i], kind))
            return found;
    return nullptr;
}

roa_node *leftmost(roa_node *node)
{
    while (node && node->count > 0)
        node = node->children[0];
    return node;
}

roa_node *rightmost(roa_node *node)
{
    while (node && node->count > 0)
        node = node->children[node->count - 1];
    return node;
}

}  // namespace

uint32_t roafnd(ros_session *, ca_context *, ro_memory *, roa_node *node, uint32_t kind, roa_node **found)
{
    *found = first_of_kind(node, kind);
    return 0;
}

uint32_t roafndl(ros_session *, ca_context *, ro_memory *, roa_node *node, uint32_t kind, roa_node **found)
{
    *found = last_of_kind(node, kind);
    return 0;
}

uint32_t roalml(ros_session *, ca_context *, ro_memory *, roa_node *node, roa_node **leaf)
{
    *leaf = leftmost(node);
    return 0;
}

uint32_t roarml(ros_session *, ca_context *, ro_memory *, roa_node *node, roa_node **leaf)
{
    *leaf = rightmost(node);
    return 0;
}

uint32_t roalmt(ros_session *, ca_context *, ro_memory *, roa_node *node, int32_t *token)
{
    *token = node ? leftmost(node)->token : -1;
    return 0;
}

uint32_t roarmt(ros_session *, ca_context *, ro_memory *, roa_node *node, int32_t *token)
{
    *token = node ? rightmost(node)->token : -1;
    return 0;
}

uint32_t roagnch(ros_session *, ca_context *, ro_memory *, roa_node *node, uint32_t *count)
{
    *count = node ? node->count : 0;
    return 0;
}

uint32_t roagch(ros_session *, ca_context *, ro_memory *, roa_node *node, uint8_t number, roa_node **child)
{
    *child = node && number >= 1 && number <= node->count ? node->children[number - 1] : nullptr;
    return 0;
}

uint32_t roafndch(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                  uint32_t kind, roa_node **found)
{
    *found = nullptr;
    if (!node)
        return 0;
    if (node->kind == kind) {
        *found = node;
        return 0;
    }
    for (uint32_t i = 1; i <= node->count; i++) {
        roa_node *child = nullptr;
        roagch(session, context, memory, node, static_cast<uint8_t>(i), &child);
        if (!child) {
            caxer0push(context, RO_ERR_NONODE);
            return caxercode(context);
        }
        if (child->kind == kind) {
            *found = child;
            return 0;
        }
    }
    return 0;
}

// Frees the node itself (its children live on) and every ancestor that would be left
// without children. The climb is checked before anything is freed: when it would reach the
// root, the tree stays as it is and 0x102A0015 is reported, so no freed node stays linked.
uint32_t roarmnd(ros_session *, ca_context *context, ro_memory *memory, roa_node *node)
{
    if (!node) {
        caxer0push(context, RO_ERR_NONODE);
        return caxercode(context);
    }
    roa_node *top = node;
    while (top->parent && top->parent->count < 2)
        top = top->parent;
    if (!top->parent) {
        caxer0push(context, RO_ERR_MISSING);
        return caxercode(context);
    }
    roa_unlink(top);
    for (roa_node *n = node;;) {
        roa_node *up = n->parent;
        memory->free(n);
        if (n == top)
            break;
        n = up;
    }
    return 0;
}

uint32_t roactnd(ros_session *session, ca_context *context, ro_memory *memory, roa_node *tree,
                 uint32_t kind, roa_node **cut)
{
    *cut = nullptr;
    roa_node *found = last_of_kind(tree, kind);
    if (!found)
        return 0;
    roa_node *parent = found->parent;
    if (!parent) {
        caxer0push(context, RO_ERR_MISSING);
        return caxercode(context);
    }
    if (parent->count > 1) {
        roa_unlink(found);
    } else {
        if (uint32_t r = roarmnd(session, context, memory, parent))
            return r;
        found->parent = nullptr;
    }
    *cut = found;
    return 0;
}
