// Key-binding tables: a trie whose nodes are keys, a node ending a binding carrying its
// action and description. Building is all or nothing; states walk the trie key by key.
//
// Bindings without keys add nothing to the tree, so the table counts only the bindings that
// end in a node: the getting call then fills exactly as many array entries as it allocates.
#include "ut_keybind.h"

#include "ut_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// This bit of word[2] plays no part in key comparison and is cleared in stored keys, so keys read
// back from a table never carry it.
constexpr uint32_t IGNORED_BIT = 0x2;

// Siblings form a singly linked list, newest first. The root is the one node without a parent,
// holds no key and never ends a binding; upward walks stop at it. A node that ends a binding has
// no children, because insert refuses both ways of producing one.
struct Node {
    Node *first_child;
    Node *parent;
    Node *next_sibling;
    ut_key key;
    bool ends;  // carries a binding's end record
    char *text;
    int32_t length;
    int32_t charset;
    int32_t action;
};

bool same_key(const ut_key &a, const ut_key &b)
{
    return a.word[0] == b.word[0] && a.word[1] == b.word[1] &&
           (a.word[2] & ~IGNORED_BIT) == (b.word[2] & ~IGNORED_BIT);
}

// Uses an explicit stack, so a long key sequence does not deepen the call stack. A null root is
// accepted, which destroy relies on when the root could not be allocated.
void free_tree(ut_context *context, Node *root)
{
    if (!root)
        return;
    std::vector<Node *> pending{root};
    while (!pending.empty()) {
        Node *n = pending.back();
        pending.pop_back();
        // Children must be stacked before their parent is freed, since the parent holds the only
        // link to the list.
        for (Node *c = n->first_child; c; c = c->next_sibling)
            pending.push_back(c);
        sutmmfr(context, n->text);
        sutmmfr(context, n);
    }
}

// The manager's memory is not cleared, so the node is value-initialised here: null links and text,
// not an end, action 0.
Node *new_node(ut_context *context)
{
    auto *n = static_cast<Node *>(sutmmal(context, sizeof(Node)));
    if (n)
        *n = Node{};
    return n;
}

// Adds one binding below `root`: 0, or the status that makes the whole build fail.
int insert(ut_context *context, Node *root, const ut_binding &b, int32_t *ends)
{
    if (!(b.flags & UTBN_KEYS) || b.count <= 0)
        return 0;
    if (!b.keys)
        return UTBN_BAD_ARGUMENT;
    Node *at = root;
    for (int32_t i = 0; i < b.count; ++i) {
        const ut_key &k = b.keys[i];
        bool last = i == b.count - 1;
        Node *child = at->first_child;
        while (child && !same_key(child->key, k))
            child = child->next_sibling;
        // An existing node may only be passed through. With A bound, adding A B fails because A
        // already ends; with A B bound, adding A fails because A would end on an inner node. The
        // same sequence given twice fails too. Completing a match is therefore never ambiguous.
        if (child) {
            if (child->ends || last)
                return UTBN_BAD_ARGUMENT;
            at = child;
            continue;
        }
        child = new_node(context);
        if (!child)
            return UTBN_OUT_OF_MEMORY;
        // The node is linked in before the next step can fail, so that build's free_tree on the
        // root also reclaims a half-added binding.
        child->key = k;
        child->key.word[2] &= ~IGNORED_BIT;
        child->parent = at;
        child->next_sibling = at->first_child;
        at->first_child = child;
        at = child;
    }
    at->ends = true;
    *ends += 1;
    if (b.flags & UTBN_ACTION)
        at->action = b.action;
    // A negative length means the text is NUL-terminated; otherwise exactly that many bytes are
    // taken. A terminator is added in both cases, and binding_of copies it along.
    if ((b.flags & UTBN_DESCRIPTION) && b.description.text) {
        size_t n = b.description.length < 0 ? std::strlen(b.description.text)
                                             : static_cast<size_t>(b.description.length);
        at->text = static_cast<char *>(sutmmal(context, n + 1));
        if (!at->text)
            return UTBN_OUT_OF_MEMORY;
        std::memcpy(at->text, b.description.text, n);
        at->text[n] = '\0';
        at->length = static_cast<int32_t>(n);
        at->charset = b.description.charset;
    }
    return 0;
}

// Counts the steps up to the root, which equals the number of keys matched so far: 0 at the root,
// 2 at the node for B in A B.
int32_t depth_of(const Node *n)
{
    int32_t depth = 0;
    for (; n->parent; n = n->parent)
        ++depth;
    return depth;
}

}  // namespace

struct ut_binding_table {
    Node *root;
    int32_t states;
    // Number of nodes that end a binding; utbntg sizes its array by it.
    int32_t count;
    // Set when the table is destroyed while states still exist; the last utbnsd then frees it.
    bool destroy_pending;
};

// A cursor into the table's tree. It points straight at a node, so the tree must not be replaced
// or freed while a state lives; the table's states counter guards this.
struct ut_binding_state {
    Node *current;
    ut_binding_table *table;
};

namespace {

// Builds a new tree from the description: 0 and the tree, or 12 / 17 and nothing.
int build(ut_context *context, const ut_binding_desc *d, Node **tree, int32_t *count)
{
    if (d->count < 0 || (d->count > 0 && !d->bindings))
        return UTBN_BAD_ARGUMENT;
    Node *root = new_node(context);
    if (!root)
        return UTBN_OUT_OF_MEMORY;
    int32_t ends = 0;
    for (int32_t i = 0; i < d->count; ++i) {
        // A null entry in the array fails the build just as an invalid binding does.
        int status = d->bindings[i] ? insert(context, root, *d->bindings[i], &ends) : UTBN_BAD_ARGUMENT;
        if (status != 0) {
            free_tree(context, root);
            return status;
        }
    }
    *tree = root;
    *count = ends;
    return 0;
}

void destroy(ut_context *context, ut_binding_table *t)
{
    free_tree(context, t->root);
    sutmmfr(context, t);
}

// Also used on a half-built binding from binding_of, whose keys or text may still be null; sutmmfr
// ignores null.
void free_binding(ut_context *context, ut_binding *b)
{
    if (b->flags & UTBN_KEYS)
        sutmmfr(context, b->keys);
    if (b->flags & UTBN_DESCRIPTION)
        sutmmfr(context, b->description.text);
    sutmmfr(context, b);
}

// The binding that ends at `n`, in new memory; null when memory runs out.
ut_binding *binding_of(ut_context *context, const Node *n)
{
    auto *b = static_cast<ut_binding *>(sutmmal(context, sizeof(ut_binding)));
    if (!b)
        return nullptr;
    *b = ut_binding{UTBN_KEYS | UTBN_DESCRIPTION | UTBN_ACTION, nullptr, depth_of(n), {}, n->action};
    b->keys = static_cast<ut_key *>(sutmmal(context, sizeof(ut_key) * size_t(b->count)));
    if (n->text)
        b->description.text = static_cast<char *>(sutmmal(context, size_t(n->length) + 1));
    if (!b->keys || (n->text && !b->description.text)) {
        free_binding(context, b);
        return nullptr;
    }
    // The walk goes from the last key up to the first, so the array is filled from its end: for A
    // B C, C goes to index 2, then B to 1 and A to 0.
    int32_t i = b->count;
    for (const Node *k = n; k->parent; k = k->parent)
        b->keys[--i] = k->key;
    if (n->text) {
        std::memcpy(b->description.text, n->text, size_t(n->length) + 1);
        b->description.length = n->length;
        b->description.charset = n->charset;
    }
    return b;
}

}  // namespace

extern "C" ut_binding_table *utbntc(ut_context *context, const ut_binding_desc *description)
{
    auto *t = static_cast<ut_binding_table *>(sutmmal(context, sizeof(ut_binding_table)));
    if (!t)
        return nullptr;
    *t = ut_binding_table{new_node(context), 0, 0, false};
    // A failed initial description discards the whole table, and the caller sees only null, not
    // the status.
    if (!t->root || (description && utbnts(context, t, description) != 0)) {
        destroy(context, t);
        return nullptr;
    }
    return t;
}

extern "C" int utbnts(ut_context *context, ut_binding_table *table, const ut_binding_desc *description)
{
    if (!table || !description)
        return UTBN_BAD_ARGUMENT;
    if (!(description->flags & UTBN_BINDINGS))
        return 0;
    // Live states point into the current tree, which a successful call would free.
    if (table->states > 0)
        return UTBN_WRONG_STATE;
    Node *tree = nullptr;
    int32_t count = 0;
    // The new tree is complete before the old one is freed, so a failed build leaves the table as
    // it was.
    int status = build(context, description, &tree, &count);
    if (status != 0)
        return status;
    free_tree(context, table->root);
    table->root = tree;
    table->count = count;
    return 0;
}

// Returns newly allocated copies that share nothing with the table; utbntf frees them. A table
// without bindings yields a null array and count 0.
extern "C" int utbntg(ut_context *context, ut_binding_table *table, ut_binding_desc *description)
{
    if (!table || !description)
        return UTBN_BAD_ARGUMENT;
    if (!(description->flags & UTBN_BINDINGS))
        return 0;
    description->bindings = nullptr;
    description->count = 0;
    if (table->count == 0)
        return 0;
    auto **array = static_cast<ut_binding **>(sutmmal(context, sizeof(ut_binding *) * size_t(table->count)));
    if (!array)
        return UTBN_OUT_OF_MEMORY;
    int32_t filled = 0;
    // Depth first; at each level the children in list order.
    std::vector<const Node *> pending{table->root};
    while (!pending.empty()) {
        const Node *n = pending.back();
        pending.pop_back();
        if (n->ends) {
            ut_binding *b = binding_of(context, n);
            if (!b) {
                description->bindings = array;
                description->count = filled;
                utbntf(context, description);
                return 2;
            }
            array[filled++] = b;
        }
        // Only the children just pushed are reversed, so the first in the list is popped first. As
        // insert prepends, bindings added as A, then B come back as B, then A.
        size_t mark = pending.size();
        for (const Node *c = n->first_child; c; c = c->next_sibling)
            pending.push_back(c);
        std::reverse(pending.begin() + long(mark), pending.end());
    }
    description->bindings = array;
    description->count = filled;
    return 0;
}

// Acts only while UTBN_BINDINGS is set in the flags. Pointer and count are cleared afterwards, so
// a second call frees nothing.
extern "C" void utbntf(ut_context *context, ut_binding_desc *description)
{
    if (!description || !(description->flags & UTBN_BINDINGS))
        return;
    if (description->bindings) {
        for (int32_t i = 0; i < description->count; ++i)
            if (description->bindings[i])
                free_binding(context, description->bindings[i]);
        sutmmfr(context, description->bindings);
    }
    description->bindings = nullptr;
    description->count = 0;
}

// Changes the flags alone; the array, its count and the memory behind them stay untouched.
extern "C" void utbntu(ut_context *, ut_binding_desc *description)
{
    if (description)
        description->flags &= UTBN_KEYS | UTBN_DESCRIPTION | UTBN_ACTION;
}

extern "C" void utbntd(ut_context *context, ut_binding_table *table)
{
    if (!table)
        return;
    // States still hold pointers to the table and its nodes, so freeing waits for the last of
    // them. Until then existing states keep working, but utbnsc creates no new ones.
    if (table->states > 0)
        table->destroy_pending = true;
    else
        destroy(context, table);
}

extern "C" ut_binding_state *utbnsc(ut_context *context, ut_binding_table *table)
{
    if (!table || table->destroy_pending)
        return nullptr;
    auto *s = static_cast<ut_binding_state *>(sutmmal(context, sizeof(ut_binding_state)));
    if (!s)
        return nullptr;
    *s = ut_binding_state{table->root, table};
    table->states += 1;
    return s;
}

extern "C" void utbnsre(ut_context *, ut_binding_state *state)
{
    if (state)
        state->current = state->table->root;
}

// Advances by one key. Without a match the state stays where it was, so the caller may try another
// key or reset. After a complete match the node has no children, so every further key fails until
// utbnsre returns the state to the root.
extern "C" int utbnsap(ut_context *, ut_binding_state *state, const ut_key *key, int32_t *action)
{
    if (!state || !key)
        return UTBN_NO_MATCH;
    Node *child = state->current->first_child;
    while (child && !same_key(child->key, *key))
        child = child->next_sibling;
    if (!child)
        return UTBN_NO_MATCH;
    state->current = child;
    if (!child->ends)
        return UTBN_PARTIAL;
    if (action)
        *action = child->action;
    return UTBN_COMPLETE;
}

extern "C" int32_t utbnspc(ut_context *, ut_binding_state *state)
{
    return state ? depth_of(state->current) : 0;
}

// Index 0 is the first key matched, depth - 1 the latest.
extern "C" int utbnspf(ut_context *, ut_binding_state *state, int32_t index, ut_key *key)
{
    if (!state || !key)
        return UTBN_BAD_ARGUMENT;
    int32_t depth = depth_of(state->current);
    if (index < 0 || index >= depth)
        return UTBN_BAD_ARGUMENT;
    // Nodes link only upwards, so the key is reached from the current node: at depth 3, index 1
    // takes one step up and index 2 none.
    const Node *n = state->current;
    for (int32_t i = depth - 1; i > index; --i)
        n = n->parent;
    *key = n->key;
    return 0;
}

extern "C" void utbnsd(ut_context *context, ut_binding_state *state)
{
    if (!state)
        return;
    // The table pointer is read before the state that holds it is freed.
    ut_binding_table *t = state->table;
    sutmmfr(context, state);
    t->states -= 1;
    if (t->states == 0 && t->destroy_pending)
        destroy(context, t);
}
