// Index-table B-trees: elements of one size by signed 32-bit key, in a B+ tree whose leaves
// hold the keys and the elements (or pointers to elements kept out of line) and whose
// interior nodes hold separators, children and the number of keys below each child.
//
// Invariants:
//  1. Every leaf is at the same depth; leaves are linked in key order both ways.
//  2. In an interior node with children c0..cn-1 and separators s0..sn-2, every key under
//     ci is below si and every key under ci+1 is at least si.
//  3. counts[i] is the number of keys under ci, so a position finds its key in one descent.
//  4. A node other than the root holds at least (fan-out + 1) / 2 keys or children, and at
//     most its fan-out; the root is a leaf or has at least two children.
//  5. The header's count, first and last keys are those of the leaves.
// An element's address holds until the next put or delete of the tree, except for trees
// that keep elements out of line, whose elements never move.
//
// Entries: plbt_node_create, plbtgt, plbtpt, plbt_count, plbt_first_key, plbt_last_key,
// plbt_next_key, plbt_prior_key, plbt_find_entry, plbt_nth_key, plbt_exists,
// plbt_delete_key, plbt_copy_tree, plbt_free_tree, plbt_kgh_allocator.
#include "base_internal.h"
#include "internal_errors.h"

#include <cstring>

// A node is two allocations: the keys, and the node itself with its slots, or its children and
// counts, right behind it. Only leaves use data, prev and next.
struct plbt_node {
    uint16_t n;               // keys of a leaf, children of an interior node
    uint8_t leaf;
    int32_t *keys;            // leaf: n keys; interior: n - 1 separators
    plbt_node **children;     // interior
    uint32_t *counts;         // interior
    unsigned char *data;      // leaf: n elements, or n pointers to elements
    plbt_node *prev;
    plbt_node *next;
};

namespace {

// One place more than the fan-out, because insert puts the new entry in first and splits
// afterwards: a node of fan-out 5 holds 6 entries for a moment.
uint32_t capacity(const plbt_tree *t, bool leaf)
{
    return (leaf ? t->leaf_fanout : t->interior_fanout) + 1u;
}

// Fan-outs are odd, so an overfull node splits into two halves of exactly this size: with fan-out
// 5, 6 entries become 3 and 3. A merge joins a node at this least with one a single entry short, 3
// + 2 = 5, which fits in one node.
uint32_t least(const plbt_tree *t, bool leaf)
{
    return ((leaf ? t->leaf_fanout : t->interior_fanout) + 1u) / 2;
}

// With elements out of line a slot holds only a pointer, so shifts, splits and merges move the
// pointer and leave the element where it is.
uint32_t slot_size(const plbt_tree *t)
{
    return t->out_of_line ? sizeof(void *) : t->element_size;
}

plbt_node *new_node(psi_engine_context *ectx, plbt_tree *t, bool leaf)
{
    const uint32_t cap = capacity(t, leaf);
    // In an interior node the children come first and the counts after them: with fan-out 5 and
    // 8-byte pointers, 6 * 8 bytes and then 6 * 4.
    const uint32_t body = leaf ? cap * slot_size(t) : cap * (sizeof(plbt_node *) + sizeof(uint32_t));
    auto *node = static_cast<plbt_node *>(
        t->allocator->allocate(ectx->kctx, t->heap, sizeof(plbt_node) + body, "plbtn"));
    // Clearing gives n of 0, null leaf links, and null for the arrays that this sort of node does
    // not have. The keys are not cleared, so they may be read only as far as n allows.
    std::memset(node, 0, sizeof(plbt_node) + body);
    node->leaf = leaf;
    node->keys = static_cast<int32_t *>(t->allocator->allocate(ectx->kctx, t->heap, cap * 4, "plbtnkeys"));
    auto *rest = reinterpret_cast<unsigned char *>(node + 1);
    if (leaf) {
        node->data = rest;
    } else {
        node->children = reinterpret_cast<plbt_node **>(rest);
        node->counts = reinterpret_cast<uint32_t *>(rest + cap * sizeof(plbt_node *));
    }
    return node;
}

// Frees the node and its keys only. Its children or out-of-line elements must already be freed or
// belong to another node.
void free_node(psi_engine_context *ectx, const plbt_tree *t, plbt_node *node)
{
    t->allocator->release(ectx->kctx, t->heap, node->keys, "plbtnkeys");
    t->allocator->release(ectx->kctx, t->heap, node, "plbtn");
}

unsigned char *slot(const plbt_tree *t, plbt_node *leaf, uint32_t i)
{
    return leaf->data + i * slot_size(t);
}

// For an inline tree this is an address inside the leaf, which later holds another element once
// the slots shift.
void *element(const plbt_tree *t, plbt_node *leaf, uint32_t i)
{
    unsigned char *s = slot(t, leaf, i);
    if (!t->out_of_line)
        return s;
    void *p;
    std::memcpy(&p, s, sizeof p);
    return p;
}

// The index of the first key not below the given one, or n when there is none: in 10, 20, 30 the
// key 20 gives 1, 25 gives 2 and 31 gives 3.
uint32_t lower_bound(const int32_t *keys, uint32_t n, int32_t key)
{
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (keys[mid] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The child of an interior node that holds the key: the separators at or below it.
uint32_t child_for(const plbt_node *node, int32_t key)
{
    // With separators 10 and 20, key 9 goes to child 0, key 10 to child 1 and key 20 to child 2.
    // An equal key goes right because a leaf split makes the right half's first key the separator.
    // That key may be deleted later; the separator still divides the two sides correctly.
    uint32_t lo = 0, hi = node->n - 1u;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (node->keys[mid] <= key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Adds up the node's own counts without going further down, so those must already be right.
uint32_t keys_under(const plbt_node *node)
{
    if (node->leaf)
        return node->n;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < node->n; ++i)
        sum += node->counts[i];
    return sum;
}

// Null only for an empty tree. Otherwise it is the one leaf where the key belongs, whether or not
// the key is there.
plbt_node *leaf_for(const plbt_tree *t, int32_t key)
{
    plbt_node *node = t->root;
    while (node && !node->leaf)
        node = node->children[child_for(node, key)];
    return node;
}

// ---- Insertion: a full node splits in two and hands its right half and first key up.

struct split {
    // A null right means that the node did not split. Otherwise every key under right is at least
    // key, and the caller must link both into the level above.
    plbt_node *right = nullptr;
    int32_t key = 0;
};

// Returns the element of the key, found or new, and sets added only for a new one. On the way back
// up each level adjusts its counts and takes in a split from below; a split of the root is left to
// plbtpt.
void *insert(psi_engine_context *ectx, plbt_tree *t, plbt_node *node, int32_t key, bool &added, split &up)
{
    if (node->leaf) {
        const uint32_t at = lower_bound(node->keys, node->n, key);
        // The key is already there: nothing moves, and added stays false so that no count above is
        // raised.
        if (at < node->n && node->keys[at] == key)
            return element(t, node, at);
        const uint32_t size = slot_size(t);
        std::memmove(node->keys + at + 1, node->keys + at, (node->n - at) * 4u);
        std::memmove(slot(t, node, at + 1), slot(t, node, at), (node->n - at) * size);
        node->keys[at] = key;
        if (t->out_of_line) {
            void *block = t->allocator->allocate(ectx->kctx, t->heap, t->element_size, "plbtn: outlined leaf data");
            std::memcpy(slot(t, node, at), &block, sizeof block);
        }
        ++node->n;
        added = true;
        if (node->n <= t->leaf_fanout)
            return element(t, node, at);
        plbt_node *right = new_node(ectx, t, true);
        // The left half keeps the odd entry if there is one; 6 entries leave 3 here and send 3 to
        // the right.
        const uint32_t keep = (node->n + 1u) / 2;
        right->n = static_cast<uint16_t>(node->n - keep);
        std::memcpy(right->keys, node->keys + keep, right->n * 4u);
        std::memcpy(right->data, slot(t, node, keep), right->n * size);
        node->n = static_cast<uint16_t>(keep);
        // The new leaf has to take over the old next link before node->next is pointed at it, or
        // the rest of the chain would be lost.
        right->next = node->next;
        right->prev = node;
        if (node->next)
            node->next->prev = right;
        node->next = right;
        up.right = right;
        up.key = right->keys[0];
        // The new entry may have gone to the right half: with keep 3, an entry put at 4 is now
        // slot 1 of the right leaf.
        return at < keep ? element(t, node, at) : element(t, right, at - keep);
    }
    const uint32_t i = child_for(node, key);
    split below;
    void *result = insert(ectx, t, node->children[i], key, added, below);
    // Raised before a split is handled, so this count covers both halves until it is divided
    // below: 5 becomes 6, then 3 and 3.
    if (added)
        ++node->counts[i];
    if (!below.right)
        return result;
    // The new child goes in at i + 1 but its separator at i, because separator i stands between
    // children i and i + 1.
    std::memmove(node->children + i + 2, node->children + i + 1, (node->n - i - 1u) * sizeof(plbt_node *));
    std::memmove(node->counts + i + 2, node->counts + i + 1, (node->n - i - 1u) * 4u);
    std::memmove(node->keys + i + 1, node->keys + i, (node->n - i - 1u) * 4u);
    node->children[i + 1] = below.right;
    node->keys[i] = below.key;
    node->counts[i + 1] = keys_under(below.right);
    node->counts[i] -= node->counts[i + 1];
    ++node->n;
    if (node->n <= t->interior_fanout)
        return result;
    plbt_node *right = new_node(ectx, t, false);
    const uint32_t keep = (node->n + 1u) / 2;
    right->n = static_cast<uint16_t>(node->n - keep);
    std::memcpy(right->children, node->children + keep, right->n * sizeof(plbt_node *));
    std::memcpy(right->counts, node->counts + keep, right->n * 4u);
    std::memcpy(right->keys, node->keys + keep, (right->n - 1u) * 4u);
    up.right = right;
    // Unlike in a leaf, the middle separator moves up and stays in neither half. Six children have
    // separators s0 to s4: the left keeps s0 and s1, the right takes s3 and s4, and s2 goes up.
    up.key = node->keys[keep - 1];
    node->n = static_cast<uint16_t>(keep);
    return result;
}

// ---- Deletion: a node left below its least is refilled from a sibling or merged with one.

void fix_child(psi_engine_context *ectx, plbt_tree *t, plbt_node *parent, uint32_t i)
{
    // Called after a removal under child i, so the child is at most one entry short. Borrowing is
    // tried first since it leaves the parent's size alone; a merge takes a child from the parent,
    // which may then be short itself and is fixed one level higher.
    plbt_node *child = parent->children[i];
    const bool leaf = child->leaf;
    if (child->n >= least(t, leaf))
        return;
    const uint32_t size = slot_size(t);
    plbt_node *left = i > 0 ? parent->children[i - 1] : nullptr;
    plbt_node *right = i + 1 < parent->n ? parent->children[i + 1] : nullptr;
    if (left && left->n > least(t, leaf)) {
        if (leaf) {
            std::memmove(child->keys + 1, child->keys, child->n * 4u);
            std::memmove(slot(t, child, 1), slot(t, child, 0), child->n * size);
            child->keys[0] = left->keys[left->n - 1];
            std::memcpy(slot(t, child, 0), slot(t, left, left->n - 1u), size);
            // The borrowed key is now the least under the child, so it becomes the separator
            // between the two.
            parent->keys[i - 1] = child->keys[0];
            --parent->counts[i - 1];
            ++parent->counts[i];
        } else {
            std::memmove(child->children + 1, child->children, child->n * sizeof(plbt_node *));
            std::memmove(child->counts + 1, child->counts, child->n * 4u);
            std::memmove(child->keys + 1, child->keys, (child->n - 1u) * 4u);
            child->children[0] = left->children[left->n - 1];
            child->counts[0] = left->counts[left->n - 1];
            // The borrow turns through the parent: the old separator comes down to stand between
            // the borrowed child and the former first one, and the left node's last separator
            // takes its place. Copying the left separator straight across would leave both nodes
            // with wrong bounds.
            child->keys[0] = parent->keys[i - 1];
            parent->keys[i - 1] = left->keys[left->n - 2];
            // A whole subtree changes sides, so the counts move by its number of keys and not by
            // one.
            parent->counts[i - 1] -= child->counts[0];
            parent->counts[i] += child->counts[0];
        }
        --left->n;
        ++child->n;
        return;
    }
    if (right && right->n > least(t, leaf)) {
        if (leaf) {
            child->keys[child->n] = right->keys[0];
            std::memcpy(slot(t, child, child->n), slot(t, right, 0), size);
            std::memmove(right->keys, right->keys + 1, (right->n - 1u) * 4u);
            std::memmove(slot(t, right, 0), slot(t, right, 1), (right->n - 1u) * size);
            // Read after the shift, when keys[0] is the first key the right leaf still has.
            parent->keys[i] = right->keys[0];
            --parent->counts[i + 1];
            ++parent->counts[i];
        } else {
            child->children[child->n] = right->children[0];
            child->counts[child->n] = right->counts[0];
            child->keys[child->n - 1] = parent->keys[i];
            // Here the right node's first separator is read before the shift below drops it.
            parent->keys[i] = right->keys[0];
            parent->counts[i] += right->counts[0];
            parent->counts[i + 1] -= right->counts[0];
            std::memmove(right->children, right->children + 1, (right->n - 1u) * sizeof(plbt_node *));
            std::memmove(right->counts, right->counts + 1, (right->n - 1u) * 4u);
            std::memmove(right->keys, right->keys + 1, (right->n - 2u) * 4u);
        }
        --right->n;
        ++child->n;
        return;
    }
    // Merge the child with a sibling: the right one of the pair goes into the left one.
    const uint32_t l = left ? i - 1 : i;
    // No sibling can spare an entry, so the two together fit in one node. With a left sibling,
    // child 2 merges into child 1; child 0 has none and takes in child 1 instead.
    plbt_node *a = parent->children[l];
    plbt_node *b = parent->children[l + 1];
    if (leaf) {
        std::memcpy(a->keys + a->n, b->keys, b->n * 4u);
        std::memcpy(slot(t, a, a->n), b->data, b->n * size);
        a->next = b->next;
        if (b->next)
            b->next->prev = a;
    } else {
        // The separator of the pair comes down between a's last child and b's first: a had one
        // separator fewer than children, and this fills the gap.
        a->keys[a->n - 1] = parent->keys[l];
        std::memcpy(a->keys + a->n, b->keys, (b->n - 1u) * 4u);
        std::memcpy(a->children + a->n, b->children, b->n * sizeof(plbt_node *));
        std::memcpy(a->counts + a->n, b->counts, b->n * 4u);
    }
    a->n = static_cast<uint16_t>(a->n + b->n);
    parent->counts[l] += parent->counts[l + 1];
    // Closes the gap left by b and by separator l. With 4 children and l = 1, one child moves
    // down, 4 - 1 - 2.
    std::memmove(parent->children + l + 1, parent->children + l + 2, (parent->n - l - 2u) * sizeof(plbt_node *));
    std::memmove(parent->counts + l + 1, parent->counts + l + 2, (parent->n - l - 2u) * 4u);
    std::memmove(parent->keys + l, parent->keys + l + 1, (parent->n - l - 2u) * 4u);
    --parent->n;
    // All that b held now belongs to a, so only the node itself is freed.
    free_node(ectx, t, b);
}

// Returns false, with nothing changed, when the key is absent. The root may be left below the
// least; plbt_delete_key deals with that.
bool remove(psi_engine_context *ectx, plbt_tree *t, plbt_node *node, int32_t key)
{
    if (node->leaf) {
        const uint32_t at = lower_bound(node->keys, node->n, key);
        if (at >= node->n || node->keys[at] != key)
            return false;
        // The element must be released before the shift below overwrites the only pointer to it.
        if (t->out_of_line)
            t->allocator->release(ectx->kctx, t->heap, element(t, node, at), "plbtn: outlined leaf data");
        const uint32_t size = slot_size(t);
        std::memmove(node->keys + at, node->keys + at + 1, (node->n - at - 1u) * 4u);
        std::memmove(slot(t, node, at), slot(t, node, at + 1), (node->n - at - 1u) * size);
        --node->n;
        return true;
    }
    const uint32_t i = child_for(node, key);
    if (!remove(ectx, t, node->children[i], key))
        return false;
    // Lowered before fix_child, which moves counts between siblings and may merge child i away,
    // after which index i could mean another child.
    --node->counts[i];
    fix_child(ectx, t, node, i);
    return true;
}

// Works from the bottom up, since a node's children and element pointers can be read only while
// the node exists.
void free_subtree(psi_engine_context *ectx, const plbt_tree *t, plbt_node *node)
{
    if (!node->leaf) {
        for (uint32_t i = 0; i < node->n; ++i)
            free_subtree(ectx, t, node->children[i]);
    } else if (t->out_of_line) {
        for (uint32_t i = 0; i < node->n; ++i)
            t->allocator->release(ectx->kctx, t->heap, element(t, node, i), "plbtn: outlined leaf data");
    }
    free_node(ectx, t, node);
}

// Makes a node for each node of the source, so the copy has the same shape. Children are copied
// left to right and last_leaf carries the latest leaf across subtrees, which is how the new leaves
// get linked in key order.
plbt_node *copy_subtree(psi_engine_context *ectx, const plbt_tree *from, plbt_tree *to, const plbt_node *node,
                        plbt_node *&last_leaf)
{
    plbt_node *copy = new_node(ectx, to, node->leaf);
    copy->n = node->n;
    if (node->leaf) {
        std::memcpy(copy->keys, node->keys, node->n * 4u);
        if (from->out_of_line) {
            for (uint32_t i = 0; i < node->n; ++i) {
                // Each out-of-line element gets a block of its own, so the copy and the source can
                // be changed and freed independently.
                void *block =
                    to->allocator->allocate(ectx->kctx, to->heap, to->element_size, "plbtn: outlined leaf data");
                std::memcpy(block, element(from, const_cast<plbt_node *>(node), i), from->element_size);
                std::memcpy(slot(to, copy, i), &block, sizeof block);
            }
        } else {
            std::memcpy(copy->data, node->data, node->n * slot_size(from));
        }
        copy->prev = last_leaf;
        if (last_leaf)
            last_leaf->next = copy;
        last_leaf = copy;
        return copy;
    }
    // Separators and counts hold no addresses and are valid for the copy as they stand.
    std::memcpy(copy->keys, node->keys, (node->n - 1u) * 4u);
    std::memcpy(copy->counts, node->counts, node->n * 4u);
    for (uint32_t i = 0; i < node->n; ++i)
        copy->children[i] = copy_subtree(ectx, from, to, node->children[i], last_leaf);
    return copy;
}

void *kgh_allocate(kg_context *ctx, kg_heap *heap, uint32_t size, const char *tag)
{
    return kghalf(ctx, heap, size, 0, nullptr, tag);
}

void kgh_release(kg_context *ctx, kg_heap *heap, void *p, const char *tag)
{
    kghfrf(ctx, heap, p, tag);
}

} // namespace

extern "C" {

// A tree keeps a pointer to its allocator and uses it until it is freed, so an allocator must
// outlive its trees.
const plbt_allocator plbt_kgh_allocator = {kgh_allocate, kgh_release};

plbt_tree *plbt_node_create(psi_engine_context *ectx, kg_heap *heap, const plbt_allocator *allocator,
                            uint32_t element_size, uint32_t interior_fanout, uint32_t leaf_fanout, int out_of_line)
{
    // A fan-out of 3 is the smallest accepted; its least is 2, so an interior node below the root
    // has a sibling to borrow from or merge with.
    if (interior_fanout <= 2)
        pppjmp(ectx, INTERNAL_INDEX_INTERIOR_FANOUT, 0, 0);
    if (leaf_fanout <= 2)
        pppjmp(ectx, INTERNAL_INDEX_LEAF_FANOUT, 0, 0);
    // The fan-out limit keeps n within 16 bits: 0x7FFE becomes 0x7FFF below, and an overfull node
    // reaches 0x8000.
    if (interior_fanout > 0x7FFE || leaf_fanout > 0x7FFE || element_size > 0x10000000)
        pppjmp(ectx, INTERNAL_INDEX_TOO_LARGE, 0, 0);
    auto *t = static_cast<plbt_tree *>(allocator->allocate(ectx->kctx, heap, sizeof(plbt_tree), "plbthd"));
    std::memset(t, 0, sizeof *t);
    t->heap = heap;
    t->allocator = allocator;
    // Rounded up to a multiple of four: 5 becomes 8, and 8 stays 8.
    t->element_size = (element_size + 3u) & ~3u;
    // An even fan-out is raised by one, 4 to 5, which makes the halves of a split equal.
    t->interior_fanout = static_cast<uint16_t>(interior_fanout | 1u);
    t->leaf_fanout = static_cast<uint16_t>(leaf_fanout | 1u);
    t->out_of_line = out_of_line ? 1 : 0;
    // An empty tree already has depth 1, so neither the first put nor the last delete has to count
    // the root leaf.
    t->depth = 1;
    return t;
}

void *plbtgt(psi_engine_context *, plbt_tree *tree, int32_t key)
{
    plbt_node *leaf = leaf_for(tree, key);
    if (!leaf)
        return nullptr;
    const uint32_t at = lower_bound(leaf->keys, leaf->n, key);
    return at < leaf->n && leaf->keys[at] == key ? element(tree, leaf, at) : nullptr;
}

// Finds the key's element or makes room for a new one. Either way the caller gets the address to
// write to, and the result does not tell which case it was.
void *plbtpt(psi_engine_context *ectx, plbt_tree *tree, int32_t key)
{
    if (!tree->root)
        tree->root = new_node(ectx, tree, true);
    bool added = false;
    split up;
    void *result = insert(ectx, tree, tree->root, key, added, up);
    if (up.right) {
        // The tree grows only here, by a new root above both halves, which keeps all leaves at one
        // depth.
        plbt_node *root = new_node(ectx, tree, false);
        root->n = 2;
        root->children[0] = tree->root;
        root->children[1] = up.right;
        root->keys[0] = up.key;
        root->counts[1] = keys_under(up.right);
        // The tree's count is raised only further down, so the new key is added by hand: 5 + 1 - 3
        // leaves 3 for the left half.
        root->counts[0] = tree->count + (added ? 1u : 0u) - root->counts[1];
        tree->root = root;
        ++tree->depth;
    }
    if (added) {
        // The count is tested first because the end keys of an empty tree mean nothing.
        if (tree->count == 0 || key < tree->first_key)
            tree->first_key = key;
        if (tree->count == 0 || key > tree->last_key)
            tree->last_key = key;
        ++tree->count;
    }
    return result;
}

// A null tree counts as empty here, while the end-key readers below need a tree.
uint32_t plbt_count(psi_engine_context *, const plbt_tree *tree)
{
    return tree ? tree->count : 0;
}

// Meaningful only while the count is not 0: deleting the last key leaves the old value in place.
int32_t plbt_first_key(psi_engine_context *, const plbt_tree *tree)
{
    return tree->first_key;
}

int32_t plbt_last_key(psi_engine_context *, const plbt_tree *tree)
{
    return tree->last_key;
}

// Returns the key itself when no greater one exists, so a caller sees the end by comparing the
// two.
int32_t plbt_next_key(psi_engine_context *ectx, plbt_tree *tree, int32_t key)
{
    void *ignored;
    return plbt_find_entry(ectx, tree, key, &ignored);
}

int32_t plbt_find_entry(psi_engine_context *, plbt_tree *tree, int32_t key, void **out)
{
    *out = nullptr;
    plbt_node *leaf = leaf_for(tree, key);
    // Past this test a greater key exists somewhere in the leaves.
    if (!leaf || tree->count == 0 || key >= tree->last_key)
        return key;
    // The key need not be in the tree: with 10 and 20 stored, both 10 and 15 give 20.
    uint32_t at = lower_bound(leaf->keys, leaf->n, key);
    if (at < leaf->n && leaf->keys[at] == key)
        ++at;
    // The next key may open the following leaf: from key 20 in a leaf of 10 and 20, the position
    // runs off the end and the search goes on at slot 0 of the next leaf.
    while (leaf && at >= leaf->n) {
        leaf = leaf->next;
        at = 0;
    }
    if (!leaf)
        return key;
    *out = element(tree, leaf, at);
    return leaf->keys[at];
}

// Like plbt_next_key the other way, returning the key itself when none is smaller. A key above the
// last one gives the last.
int32_t plbt_prior_key(psi_engine_context *, plbt_tree *tree, int32_t key)
{
    plbt_node *leaf = leaf_for(tree, key);
    if (!leaf || tree->count == 0 || key <= tree->first_key)
        return key;
    uint32_t at = lower_bound(leaf->keys, leaf->n, key);
    // A key at or before its leaf's first slot has its prior key at the end of the leaf before;
    // setting at to that leaf's n makes at - 1 its last slot.
    while (leaf && at == 0) {
        leaf = leaf->prev;
        at = leaf ? leaf->n : 0;
    }
    return leaf ? leaf->keys[at - 1] : key;
}

int32_t plbt_nth_key(psi_engine_context *ectx, plbt_tree *tree, uint32_t position)
{
    // Positions start at 0, so the count itself is already out of range.
    if (position >= tree->count)
        pppjmp(ectx, INTERNAL_INDEX_POSITION, 0, 0);
    plbt_node *node = tree->root;
    while (!node->leaf) {
        uint32_t i = 0;
        // Skips whole children: with counts 3 and 4, position 5 passes the first child and becomes
        // position 2 under the second.
        while (position >= node->counts[i]) {
            position -= node->counts[i];
            ++i;
        }
        node = node->children[i];
    }
    return node->keys[position];
}

int plbt_exists(psi_engine_context *ectx, plbt_tree *tree, int32_t key)
{
    return plbtgt(ectx, tree, key) != nullptr;
}

void plbt_delete_key(psi_engine_context *ectx, plbt_tree *tree, int32_t key)
{
    if (!tree->root || tree->count == 0 || key < tree->first_key || key > tree->last_key)
        return;
    // The new end keys are looked up before the removal, while the header still agrees with the
    // leaves, and stored only once the key is really gone.
    int32_t new_first = tree->first_key, new_last = tree->last_key;
    if (tree->count > 1 && key == tree->last_key) {
        new_last = plbt_prior_key(ectx, tree, key);
        if (new_last == key)
            pppjmp(ectx, INTERNAL_INDEX_NO_PRIOR_KEY, 0, 0);
    }
    if (tree->count > 1 && key == tree->first_key)
        new_first = plbt_next_key(ectx, tree, key);
    if (!remove(ectx, tree, tree->root, key))
        return;
    --tree->count;
    tree->first_key = new_first;
    tree->last_key = new_last;
    plbt_node *root = tree->root;
    // A merge of the root's last two children leaves it with one, which becomes the root; the tree
    // loses a level only here.
    if (!root->leaf && root->n == 1) {
        tree->root = root->children[0];
        free_node(ectx, tree, root);
        --tree->depth;
    } else if (root->leaf && root->n == 0) {
        // The last key is gone. The root goes back to null, the state in which plbtpt makes a new
        // leaf.
        free_node(ectx, tree, root);
        tree->root = nullptr;
        tree->depth = 1;
    }
}

plbt_tree *plbt_copy_tree(psi_engine_context *ectx, const plbt_tree *source, kg_heap *heap,
                          const plbt_allocator *allocator)
{
    auto *t = static_cast<plbt_tree *>(allocator->allocate(ectx->kctx, heap, sizeof(plbt_tree), "plbthd"));
    // Takes over the sizes, fan-outs, depth, count and end keys; heap, allocator and root must
    // then be replaced, or the copy would share the source's nodes.
    std::memcpy(t, source, sizeof *t);
    t->heap = heap;
    t->allocator = allocator;
    t->root = nullptr;
    plbt_node *last = nullptr;
    if (source->root)
        t->root = copy_subtree(ectx, source, t, source->root, last);
    return t;
}

void plbt_free_tree(psi_engine_context *ectx, plbt_tree *tree)
{
    if (!tree)
        return;
    if (tree->root)
        free_subtree(ectx, tree, tree->root);
    // The header goes last, because the heap and the allocator for all the other releases are read
    // from it.
    tree->allocator->release(ectx->kctx, tree->heap, tree, "plbthd");
}

} // extern "C"
