// Position lists (carl: reference-counted sorted sets of syntax-tree leaves) and the marking
// of a syntax tree (carm): position and tag numbers, nullable, firstpos, lastpos, followpos
// and the accepting flag of each leaf. The passes walk the tree with explicit stacks, so a
// long pattern costs heap, never call depth.
#include "ca_regex.h"

#include <vector>

// Marks a parsed tree so that each leaf knows which leaves may come next and whether the pattern
// may end after it. carmcreate runs the passes in order, each reading what the earlier ones left
// on the nodes. Nodes share firstpos and lastpos lists with their children by reference count,
// while each leaf owns its followpos, the only list the passes change once it hangs on a node.
// List items are node addresses, ordered by the position numbers that carmprep gives out. A list
// can come back from carlcreate without items, so callers test both.
ca_poslist *carlcreate(ca_context *context, int32_t capacity, const uintptr_t *initial)
{
    auto *list = static_cast<ca_poslist *>(context->allocate(context, sizeof(ca_poslist)));
    if (!list)
        return nullptr;
    list->references = 1;
    list->items = calpcreate(context, capacity, initial);
    return list;
}

// Shares the list instead of duplicating it, so a change made through one holder shows for all.
// Each copy needs its own carldestroy.
ca_poslist *carlcopy(ca_context *, ca_poslist *list)
{
    if (list)
        list->references++;
    return list;
}

uint32_t carldestroy(ca_context *context, ca_poslist *list)
{
    if (list && --list->references <= 0) {
        if (list->items)
            calpdestroy(context, list->items);
        context->free(context, list);
    }
    return 0;
}

// No comparison function is involved, so the caller has to see to it that the joined lists are in
// position order.
uint32_t carlconcat(ca_context *context, ca_poslist *a, ca_poslist *b)
{
    if (!a || !b || !b->items)
        return 0;
    return calpconcat(context, a->items, b->items);
}

// Orders by position, that is by place in the pattern, not by address. Positions therefore have to
// be set before a merge or search. The unsigned values are compared, not subtracted, because 1 - 2
// would wrap round to a large number.
int carlcomp(ca_context *, uintptr_t a, uintptr_t b, uintptr_t)
{
    uint32_t pa = reinterpret_cast<const ca_tree_node *>(a)->position;
    uint32_t pb = reinterpret_cast<const ca_tree_node *>(b)->position;
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

uint32_t carlmerge(ca_context *context, ca_poslist *a, ca_poslist *b)
{
    if (!a || !b || !b->items)
        return 0;
    if (calpmerge(context, a->items, b->items, carlcomp, 0))
        return caxercode(context);
    return 0;
}

// A null list, a stripped one and an empty one count as equal. Going item by item is enough
// because lists are kept sorted; {1, 3} and {3, 1} would come out different.
int carlequiv(ca_context *, ca_poslist *a, ca_poslist *b)
{
    int32_t na = a && a->items ? a->items->count : 0;
    int32_t nb = b && b->items ? b->items->count : 0;
    if (na != nb)
        return 0;
    for (int32_t i = 0; i < na; i++)
        if (reinterpret_cast<ca_tree_node *>(a->items->items[i])->position !=
            reinterpret_cast<ca_tree_node *>(b->items->items[i])->position)
            return 0;
    return 1;
}

// Frees the items but keeps the counted shell, so pointers held elsewhere stay good. Every holder
// of the list then finds it empty.
uint32_t carlstrip(ca_context *context, ca_poslist *list)
{
    if (list && list->items) {
        calpdestroy(context, list->items);
        list->items = nullptr;
    }
    return 0;
}

// A whole class is one leaf: [a-z] takes a single position because it matches one character.
// Brackets, bars, repeat signs and anchors are terminals too but get no position.
int carmlogleaf(ca_context *, ca_tree_node *node)
{
    if (node->kind == CARN_RANGELIST || node->kind == CARN_TWIDDLE)
        return 1;
    if (node->kind != CARN_TERMINAL || !node->token)
        return 0;
    uint32_t t = node->token->type;
    return t == CART_CLASS_ESCAPE || t == CART_LITERAL || t == CART_ANY || t == CART_END;
}

// Answers whether the list holds the tree's end node, meaning that the pattern may be complete at
// that point. The search uses carlcomp and so relies on sorted items.
int carmcnull(ca_context *context, ca_syntax_tree *tree, ca_poslist *list)
{
    if (!list || !list->items || !tree->end)
        return 0;
    int32_t at = 0;
    return calpsearch(context, list->items, reinterpret_cast<uintptr_t>(tree->end), carlcomp, 0, 0, &at) ? 1 : 0;
}

// Works on a tree that is marked only in part, and clears the pointers so that a second call drops
// no reference twice. The result is whatever error the context has recorded, not a verdict on this
// call.
uint32_t carmdestroy(ca_context *context, ca_syntax_tree *, ca_tree_node *node)
{
    if (!node)
        return caxercode(context);
    std::vector<ca_tree_node *> stack{node};
    while (!stack.empty()) {
        ca_tree_node *n = stack.back();
        stack.pop_back();
        carldestroy(context, n->firstpos);
        carldestroy(context, n->lastpos);
        carldestroy(context, n->followpos);
        n->firstpos = n->lastpos = n->followpos = nullptr;
        for (uint32_t i = 0; i < n->child_count; i++)
            stack.push_back(n->children[i]);
    }
    return caxercode(context);
}

namespace {

// Children in the range that nullable, firstpos and lastpos consider: a leading caret node
// and a trailing dollar node are left out.
void child_range(const ca_tree_node *n, uint32_t &from, uint32_t &to)
{
    from = 0;
    to = n->child_count;
    if (to > 0 && n->children[0]->kind == CARN_CARET)
        from = 1;
    if (to > from && n->children[to - 1]->kind == CARN_DOLLAR)
        to--;
}

// The nodes under `node` in post-order, leaves not descended into: every pass sees a node's
// children before the node.
std::vector<ca_tree_node *> post_order(ca_context *context, ca_tree_node *node)
{
    std::vector<ca_tree_node *> order;
    std::vector<std::pair<ca_tree_node *, uint32_t>> walk{{node, 0}};
    while (!walk.empty()) {
        auto &[n, next] = walk.back();
        if (carmlogleaf(context, n) || next == n->child_count) {
            order.push_back(n);
            walk.pop_back();
            continue;
        }
        // n and next refer to an element of the vector. The child is fetched and next is raised
        // before push_back, which may move the elements and leave both references invalid.
        ca_tree_node *child = n->children[next++];
        walk.push_back({child, 0});
    }
    return order;
}

// A pass that ran out of memory leaves no marks behind.
uint32_t abandon(ca_context *context, ca_syntax_tree *tree)
{
    // Clears the whole tree even if the pass began at a subtree. It does not return 0, so a failed
    // step cannot pass for success when the context has no code recorded.
    uint32_t code = caxercode(context);
    carmdestroy(context, tree, tree->root);
    return code ? code : CAL_ERR_NOMEM;
}

ca_poslist *single(ca_context *context, ca_tree_node *n)
{
    uintptr_t item = reinterpret_cast<uintptr_t>(n);
    ca_poslist *list = carlcreate(context, 1, &item);
    // A list without items would be read as empty further on and the leaf would be lost, so this
    // counts as failure.
    if (list && !list->items) {
        carldestroy(context, list);
        return nullptr;
    }
    return list;
}

// A null node stands for the whole tree. The step returns false to stop the pass.
template <typename Step>
uint32_t each_node(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node, Step step)
{
    for (ca_tree_node *n : post_order(context, node ? node : tree->root))
        if (!step(n))
            return abandon(context, tree);
    return 0;
}

}  // namespace

// Serves basic nodes as well: brackets are not nullable, so the answer is that of the content
// between them.
int carmor(ca_tree_node *n)
{
    uint32_t from, to;
    child_range(n, from, to);
    for (uint32_t i = from; i < to; i++)
        if (n->children[i]->nullable)
            return 1;
    return 0;
}

int carmand(ca_tree_node *n)
{
    uint32_t from, to;
    child_range(n, from, to);
    for (uint32_t i = from; i < to; i++)
        if (!n->children[i]->nullable)
            return 0;
    return 1;
}

// Joins the lists of children from through to, with to included and cut off at child_count. The
// which argument picks firstpos for 0, lastpos for 1 and followpos otherwise. The result is a new
// list owned by the caller, so lists shared with the children are not altered.
ca_poslist *carmconcat(ca_context *context, ca_tree_node *n, uint32_t from, uint32_t to, int which)
{
    ca_poslist *list = carlcreate(context, 10, nullptr);
    if (!list || !list->items) {
        carldestroy(context, list);
        return nullptr;
    }
    for (uint32_t i = from; i <= to && i < n->child_count; i++) {
        ca_tree_node *c = n->children[i];
        ca_poslist *part = which == 0 ? c->firstpos : which == 1 ? c->lastpos : c->followpos;
        // Children without a list, such as the bar of an alternation, are passed over. Positions
        // rise from left to right, so joining in child order keeps the result sorted.
        if (part && carlconcat(context, list, part)) {
            carldestroy(context, list);
            return nullptr;
        }
    }
    return list;
}

// Adds the leaves in into to the followpos of each leaf in from. With from {1, 2} and into {3},
// the leaves at 1 and 2 both gain 3.
uint32_t carmfpadd(ca_context *context, ca_poslist *from, ca_poslist *into)
{
    if (!from || !from->items || !into)
        return 0;
    for (int32_t k = 0; k < from->items->count; k++) {
        auto *i = reinterpret_cast<ca_tree_node *>(from->items->items[k]);
        if (carlmerge(context, i->followpos, into)) {
            uint32_t code = caxercode(context);
            return code ? code : CAL_ERR_NOMEM;
        }
    }
    return 0;
}

// Numbers the leaves from left to right and leaves *position one past the last number used.
uint32_t carmprep(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node, uint32_t *position, uint32_t *tag)
{
    std::vector<ca_tree_node *> stack{node ? node : tree->root};
    while (!stack.empty()) {
        ca_tree_node *n = stack.back();
        stack.pop_back();
        // A parent is popped before its children, so its tag is ready to be inherited. If one
        // tagged part holds another, the outer gets 1 and the inner 2, and whatever follows the
        // inner inside the outer has 1 again.
        n->tag = n->kind == CARN_TAGGED ? ++*tag : n->parent ? n->parent->tag : 0;
        if (carmlogleaf(context, n)) {
            n->position = (*position)++;
            continue;
        }
        // Pushed in reverse so that the leftmost child is popped first and gets the lowest
        // positions.
        for (uint32_t i = n->child_count; i-- > 0;)
            stack.push_back(n->children[i]);
    }
    return 0;
}

uint32_t carmnullable(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node)
{
    return each_node(context, tree, node, [&](ca_tree_node *n) {
        if (carmlogleaf(context, n)) {
            n->nullable = 0;
            return true;
        }
        switch (n->kind) {
        case CARN_BASIC:
        case CARN_OR:
            n->nullable = carmor(n);
            break;
        case CARN_BEGINNING:
        case CARN_CONCAT:
        case CARN_RE:
            n->nullable = carmand(n);
            break;
        // A plus needs its operand once, so it can match nothing only if the operand can. A star
        // can in any case.
        case CARN_PLUS:
        case CARN_TAGGED:
            n->nullable = n->children[0]->nullable;
            break;
        case CARN_STAR:
            n->nullable = 1;
            break;
        default:
            n->nullable = 0;
        }
        return true;
    });
}

// The pointers are set without releasing an earlier list, so a tree marked before needs
// carmdestroy before the passes run again.
uint32_t carmfirstpos(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node)
{
    return each_node(context, tree, node, [&](ca_tree_node *n) {
        if (carmlogleaf(context, n))
            return (n->firstpos = single(context, n)) != nullptr;
        switch (n->kind) {
        case CARN_BASIC:
            // With three children the content is child 1, between its brackets; otherwise it is
            // child 0.
            n->firstpos = carlcopy(context, n->children[n->child_count == 3 ? 1 : 0]->firstpos);
            break;
        case CARN_BEGINNING: {
            // The caret node is never nullable, so an anchored pattern starts with its
            // expression's firstpos alone.
            uint32_t s = n->children[0]->kind == CARN_CARET ? 1 : 0;
            if (!n->children[0]->nullable)
                n->firstpos = carlcopy(context, n->children[s]->firstpos);
            else if (!(n->firstpos = carmconcat(context, n, s, s + 1, 0)))
                return false;
            break;
        }
        case CARN_CONCAT:
            // If the first part can match nothing, a match may begin in the rest. For a starred x
            // at position 1 followed by y at 2 the result is {1, 2}; without the star it is {1}.
            if (!(n->child_count == 2 && n->children[0]->nullable))
                n->firstpos = carlcopy(context, n->children[0]->firstpos);
            else if (!(n->firstpos = carmconcat(context, n, 0, 1, 0)))
                return false;
            break;
        case CARN_OR:
            if (!(n->firstpos = carmconcat(context, n, 0, 2, 0)))
                return false;
            break;
        case CARN_CLIT:
        case CARN_LITLIST:
        case CARN_PLUS:
        case CARN_RE:
        case CARN_STAR:
        case CARN_TAGGED:
            n->firstpos = carlcopy(context, n->children[0]->firstpos);
            break;
        default:
            break;
        }
        return true;
    });
}

uint32_t carmlastpos(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node)
{
    return each_node(context, tree, node, [&](ca_tree_node *n) {
        if (carmlogleaf(context, n))
            return (n->lastpos = single(context, n)) != nullptr;
        switch (n->kind) {
        case CARN_BASIC:
            n->lastpos = carlcopy(context, n->children[n->child_count == 3 ? 1 : 0]->lastpos);
            break;
        case CARN_CLIT:
        case CARN_LITLIST:
        case CARN_RE:
            n->lastpos = carlcopy(context, n->children[n->child_count - 1]->lastpos);
            break;
        case CARN_CONCAT:
            // The mirror image of firstpos: here the second child decides. For x at 1 followed by
            // a starred y at 2 the result is {1, 2}, since the text may end with x.
            if (!(n->child_count == 2 && n->children[1]->nullable))
                n->lastpos = carlcopy(context, n->children[n->child_count - 1]->lastpos);
            else if (!(n->lastpos = carmconcat(context, n, 0, 1, 1)))
                return false;
            break;
        case CARN_OR:
            // Children 0 to 2 are the left side, the bar and the right side, and a match may end
            // in either side.
            if (!(n->lastpos = carmconcat(context, n, 0, 2, 1)))
                return false;
            break;
        case CARN_PLUS:
        case CARN_STAR:
        case CARN_TAGGED:
            n->lastpos = carlcopy(context, n->children[0]->lastpos);
            break;
        default:
            break;
        }
        return true;
    });
}

// Relies on finished firstpos and lastpos lists. Post-order gives each leaf its empty followpos
// before a node above it adds to it; carlmerge would silently skip a leaf that had none.
uint32_t carmfollowpos(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node)
{
    return each_node(context, tree, node, [&](ca_tree_node *n) {
        if (carmlogleaf(context, n)) {
            n->followpos = carlcreate(context, 1, nullptr);
            // If the items are missing, the list stays on the node and abandon releases it.
            return n->followpos && n->followpos->items;
        }
        switch (n->kind) {
        case CARN_BEGINNING: {
            // The last child is the end terminal, with or without a dollar node before it, so
            // every leaf that can close the expression gains the end leaf.
            uint32_t s = n->children[0]->kind == CARN_CARET ? 1 : 0;
            return carmfpadd(context, n->children[s]->lastpos, n->children[n->child_count - 1]->firstpos) == 0;
        }
        case CARN_CONCAT:
        case CARN_LITLIST:
            return n->child_count != 2 || carmfpadd(context, n->children[0]->lastpos, n->children[1]->firstpos) == 0;
        // A repeat leads from its last leaves back to its first. For a starred group with a at 1
        // and b at 2, the followpos of 2 gains 1.
        case CARN_STAR:
        case CARN_PLUS:
            return carmfpadd(context, n->lastpos, n->firstpos) == 0;
        default:
            return true;
        }
    });
}

// Only leaves carry a followpos, so inner nodes are passed over. The end leaf has nothing after it
// and is itself not accepting.
uint32_t carmaccepting(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node)
{
    for (ca_tree_node *n : post_order(context, node ? node : tree->root))
        if (n->followpos)
            n->accepting = carmcnull(context, tree, n->followpos);
    return 0;
}

// For the pattern ab, a gets position 1, b 2 and the end leaf 3. The followpos of 1 becomes {2},
// that of 2 becomes {3} and that of 3 stays empty, so b alone is accepting.
uint32_t carmcreate(ca_context *context, ca_syntax_tree *tree)
{
    uint32_t position = 1, tag = 0;
    uint32_t code = carmprep(context, tree, tree->root, &position, &tag);
    if (!code)
        code = carmnullable(context, tree, tree->root);
    if (!code)
        code = carmfirstpos(context, tree, tree->root);
    if (!code)
        code = carmlastpos(context, tree, tree->root);
    if (!code)
        code = carmfollowpos(context, tree, tree->root);
    // The pass that failed has already released every list in the tree, so nothing is left to
    // clean up here.
    if (code)
        return code;
    return carmaccepting(context, tree, tree->root);
}
