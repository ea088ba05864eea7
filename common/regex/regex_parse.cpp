// Regular-expression tokens (cart) and the syntax tree (carn). The grammar is an ordered
// choice; the parser decides each alternative from the next token instead of retrying
// alternatives, which builds the same tree in time linear in the pattern (retrying nested
// groups would cost exponential time). Runs of literals, concatenations and range lists are
// built in loops; only groups and alternations recurse, and their depth is bounded.
#include "ca_regex.h"

#include <cstring>

// Turns an array of character codes into a token list with cartcreate, and that list into a tree
// of nodes with carncreate. A typical grammar function marks its place, takes a node under its
// parent, and either returns the node with its tokens read or gives nodes and tokens back and
// returns null. The token cursor, the node counters and the depth sit in the tree and are shared
// by all of them, so a missed restore would mislead the next function. The root and the anchors
// undo nothing, since carncreate discards the whole tree when they fail. Nodes point into the
// token list, which therefore has to outlive the tree.
uint32_t carttype(ca_context *, ca_char_table *table, uint32_t code, uint32_t index, uint32_t n)
{
    const uint32_t *s = table->special;
    // Adding i works only while the CART values from CART_GROUP_OPEN on run in the same order as
    // the CARX values from 0 to CARX_TWIDDLE. A code added to one list has to take the same place
    // in the other.
    for (int i = 0; i <= CARX_TWIDDLE; i++)
        if (code == s[i])
            return static_cast<uint32_t>(CART_GROUP_OPEN + i);
    if (code == s[CARX_CARET] && index == 0)
        return CART_CARET;
    // A dollar is an anchor only as the last code. In a$b it has index 1 and n is 3, so 1 + 1 is
    // not 3 and, matching no later test, it ends up a literal. The caret is treated alike away
    // from index 0.
    if (code == s[CARX_DOLLAR] && index + 1 == n)
        return CART_DOLLAR;
    if (code == s[CARX_BAR])
        return CART_BAR;
    if (code == s[CARX_ANY])
        return CART_ANY;
    if (code == s[CARX_ESCAPE])
        return CART_CLASS_ESCAPE;
    if (code == s[CARX_DASH])
        return CART_DASH;
    if (code == s[CARX_END])
        return CART_END;
    if (code == s[CARX_TAG_OPEN])
        return CART_TAG_OPEN;
    if (code == s[CARX_TAG_CLOSE])
        return CART_TAG_CLOSE;
    return CART_LITERAL;
}

// Tells cartcreate what to do with a code: 1 notes an escape and emits nothing, 2 emits a token, 3
// gives up. State 1 means that the code before was an escape, so the type no longer matters and a
// second escape code is emitted like any other.
uint32_t cartdelta(ca_context *, uint32_t state, uint32_t type)
{
    if (state == 0)
        return type == CART_CLASS_ESCAPE ? 1 : 2;
    if (state == 1)
        return 2;
    return 3;
}

// Reads n + 1 codes, so codes[n] has to exist and hold the end code that becomes the last token.
ca_token_list *cartcreate(ca_context *context, ca_char_table *table, const uint32_t *codes, uint32_t n)
{
    // Up to n + 1 tokens are stored but room for only n is added, so ca_token_list has to hold one
    // itself. The count is raised below without being set first, so allocate has to return zeroed
    // memory.
    size_t size = sizeof(ca_token_list) + static_cast<size_t>(n) * sizeof(cart_token);
    auto *list = static_cast<ca_token_list *>(context->allocate(context, size));
    if (!list)
        return nullptr;
    uint32_t state = 0;
    bool escape = false;
    for (uint32_t i = 0; i <= n; i++) {
        uint32_t type = carttype(context, table, codes[i], i, n);
        uint32_t action = cartdelta(context, state, type);
        if (action == 1) {
            escape = true;
            state = 1;
        } else if (action == 2) {
            // An escaped code loses its special meaning: it is a class escape if carxefind knows
            // it and a literal otherwise. If the pattern stops right after an escape, the end code
            // is converted this way too, no end token is left, and carnobeg refuses the pattern.
            if (escape)
                type = carxefind(context, table, codes[i], nullptr) ? CART_CLASS_ESCAPE : CART_LITERAL;
            list->tokens[list->count++] = {type, codes[i]};
            escape = false;
            state = 0;
        } else {
            cartdestroy(context, list);
            return nullptr;
        }
    }
    list->starts_anchored = list->count > 0 && list->tokens[0].type == CART_CARET;
    // The end token is last, so a closing dollar stands just before it. For ^ab$ the tokens are
    // caret, a, b, dollar and end: count is 5 and tokens[3] is the dollar. An escaped dollar is a
    // literal by now and does not anchor.
    list->ends_anchored = list->count > 1 && list->tokens[list->count - 2].type == CART_DOLLAR;
    return list;
}

void cartedestroy(ca_context *context, void *block)
{
    if (block)
        context->free(context, block);
}

uint32_t cartdestroy(ca_context *context, ca_token_list *tokens)
{
    cartedestroy(context, tokens);
    return 0;
}

namespace {

// Deeper nesting of groups and alternations than this is refused as a syntax error.
constexpr uint32_t max_depth = 1000;

// Where the parse stood: the nodes made and the token reached.
struct Mark {
    uint32_t used, block, index;
};

Mark mark(const ca_syntax_tree *tree) { return {tree->used, tree->block_index, tree->index}; }

// index and current name the same token and have to move together. Nodes are left alone here; fail
// gives back both.
void rewind(ca_syntax_tree *tree, const Mark &m)
{
    tree->index = m.index;
    tree->current = &tree->tokens->tokens[m.index];
}

// Grammar functions return null both for text that does not fit and for a recorded error such as
// lack of memory; this tells the two apart.
bool failed(ca_context *context) { return caxercode(context) != 0; }
bool at_end(const ca_syntax_tree *tree) { return tree->index >= tree->tokens->count; }

// Past the last token the answer is ~0u rather than a read outside the list, so callers can look
// ahead without testing for the end.
uint32_t peek(const ca_syntax_tree *tree, uint32_t ahead = 0)
{
    uint32_t i = tree->index + ahead;
    return i < tree->tokens->count ? tree->tokens->tokens[i].type : ~0u;
}

bool is_clit(uint32_t type) { return type == CART_LITERAL || type == CART_CLASS_ESCAPE; }

// Takes back everything made since the mark, `node` under its parent included, and the tokens
// read since.
ca_tree_node *fail(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node, const Mark &m)
{
    carnozunwind(context, tree, node, m.used, m.block);
    rewind(tree, m);
    return nullptr;
}

// Hangs `wrap` between `node` and its only child, which becomes the wrap's first.
void insert_above(ca_tree_node *node, ca_tree_node *wrap, ca_tree_node *operand)
{
    // carnozget has already hung the wrap as the second child. Children {operand, wrap} with a
    // count of 2 become {wrap} with a count of 1, and the operand moves to the wrap's children[0].
    // The wrap must still be empty, because its count is set, not raised.
    node->children[0] = wrap;
    node->child_count = 1;
    wrap->children[0] = operand;
    wrap->child_count = 1;
    operand->parent = wrap;
}

}  // namespace

// Hands out the next node slot and makes it the parent's last child. Nodes never move: growing
// reallocates only the array of block pointers, so node pointers held by callers stay good. On
// null the blocks made so far still belong to the tree.
ca_tree_node *carnozget(ca_context *context, ca_syntax_tree *tree, uint32_t kind, ca_tree_node *parent)
{
    ca_syntax_tree *t = tree;
    if (t->used == CARN_BLOCK_NODES) {
        if (t->block_index + 1 == t->block_capacity) {
            auto *grown = static_cast<ca_tree_node **>(
                context->reallocate(context, t->blocks, 2 * t->block_capacity * sizeof(ca_tree_node *)));
            if (!grown)
                return nullptr;
            // A null entry means a block not yet allocated, here and in carndestroy, so the new
            // half has to be cleared. With capacity 32 and block_index 31, the array grows to 64
            // and entries 32 to 63 are cleared.
            std::memset(grown + t->block_capacity, 0, t->block_capacity * sizeof(ca_tree_node *));
            t->blocks = grown;
            t->block_capacity *= 2;
        }
        // After an unwind the next block may already exist; it is then used again.
        if (!t->blocks[t->block_index + 1]) {
            t->blocks[t->block_index + 1] =
                static_cast<ca_tree_node *>(context->allocate(context, CARN_BLOCK_NODES * sizeof(ca_tree_node)));
            if (!t->blocks[t->block_index + 1])
                return nullptr;
        }
        t->block_index++;
        t->used = 0;
    }
    ca_tree_node *node = &t->blocks[t->block_index][t->used++];
    // A slot given back by carnozunwind still holds its old node, so clearing is needed even in a
    // block that started out zeroed.
    std::memset(node, 0, sizeof *node);
    node->kind = kind;
    node->parent = parent;
    // No bound is tested here, so the children array has to fit the grammar's widest node: the
    // root, with caret, concatenation, dollar and end.
    if (parent)
        parent->children[parent->child_count++] = node;
    return node;
}

// Gives back every node made since the two counters were read, just by resetting them; the memory
// stays with the tree. The parent's count drops by one, so the node has to be its last child.
void carnozunwind(ca_context *, ca_syntax_tree *tree, ca_tree_node *node, uint32_t used, uint32_t block_index)
{
    if (node && node->parent)
        node->parent->child_count--;
    tree->used = used;
    tree->block_index = block_index;
}

// On null the token is still unread, whether its type differed or no node could be made.
ca_tree_node *carnomatch(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent, uint32_t type)
{
    if (at_end(tree) || peek(tree) != type)
        return nullptr;
    ca_tree_node *node = carnozget(context, tree, CARN_TERMINAL, parent);
    if (!node)
        return nullptr;
    node->token = tree->current;
    tree->index++;
    tree->current++;
    return node;
}

// Accepts the current token whatever its type, so callers have to make sure beforehand that it is
// a literal or class escape.
ca_tree_node *carnoclit(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    ca_tree_node *node = carnozget(context, tree, CARN_CLIT, parent);
    if (!node || !carnomatch(context, tree, node, peek(tree)))
        return fail(context, tree, node, m);
    return node;
}

// The chain nests to the right: abc gives a node with a and a second node, which has b and a third
// node, which has c alone. The last link thus has one child, and carmfollowpos goes by that count.
ca_tree_node *carnolitlis(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    ca_tree_node *head = carnozget(context, tree, CARN_LITLIST, parent);
    if (!head || !carnoclit(context, tree, head))
        return fail(context, tree, head, m);
    ca_tree_node *tail = head;
    while (is_clit(peek(tree))) {
        ca_tree_node *next = carnozget(context, tree, CARN_LITLIST, tail);
        if (!next || !carnoclit(context, tree, next))
            return fail(context, tree, head, m);
        tail = next;
    }
    return head;
}

ca_tree_node *carnorg(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    ca_tree_node *node = carnozget(context, tree, CARN_RANGE, parent);
    if (!node || !is_clit(peek(tree)) || !carnoclit(context, tree, node))
        return fail(context, tree, node, m);
    // A dash forms a range only when a literal or class escape comes after it, hence the look at
    // the token beyond. a-z gives a node with three children, a lone character a node with one.
    if (peek(tree) == CART_DASH && is_clit(peek(tree, 1))) {
        if (!carnomatch(context, tree, node, CART_DASH) || !carnoclit(context, tree, node))
            return fail(context, tree, node, m);
    }
    return node;
}

// Chains ranges to the right as carnolitlis does literals. At least one range is needed, so an
// empty class fails.
ca_tree_node *carnorlis(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    ca_tree_node *head = carnozget(context, tree, CARN_RANGELIST, parent);
    if (!head || !carnorg(context, tree, head))
        return fail(context, tree, head, m);
    ca_tree_node *tail = head;
    while (is_clit(peek(tree))) {
        ca_tree_node *next = carnozget(context, tree, CARN_RANGELIST, tail);
        if (!next || !carnorg(context, tree, next))
            return fail(context, tree, head, m);
        tail = next;
    }
    return head;
}

ca_tree_node *carnotwiddle(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    ca_tree_node *node = carnozget(context, tree, CARN_TWIDDLE, parent);
    if (!node || !carnomatch(context, tree, node, CART_TWIDDLE) || !carnorlis(context, tree, node))
        return fail(context, tree, node, m);
    return node;
}

// Gives the tagged part a node of its own, on which carmprep hangs the tag number. The opening and
// closing tokens stay outside, in the basic node.
ca_tree_node *carnotagged(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    ca_tree_node *node = carnozget(context, tree, CARN_TAGGED, parent);
    if (!node || !carnoconcat(context, tree, node))
        return fail(context, tree, node, m);
    return node;
}

// The next token alone picks the form. Bracketed forms have three children with the content in the
// middle, the others have one; carmfirstpos and carmlastpos find the content by that count.
ca_tree_node *carnobasic(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    if (at_end(tree))
        return nullptr;
    ca_tree_node *node = carnozget(context, tree, CARN_BASIC, parent);
    if (!node)
        return nullptr;
    bool ok = false;
    switch (peek(tree)) {
    case CART_TAG_OPEN:
        ok = carnomatch(context, tree, node, CART_TAG_OPEN) && carnotagged(context, tree, node) &&
             carnomatch(context, tree, node, CART_TAG_CLOSE);
        break;
    case CART_GROUP_OPEN:
        ok = carnomatch(context, tree, node, CART_GROUP_OPEN) && carnoconcat(context, tree, node) &&
             carnomatch(context, tree, node, CART_GROUP_CLOSE);
        break;
    case CART_CLASS_OPEN:
        ok = carnomatch(context, tree, node, CART_CLASS_OPEN);
        if (ok && peek(tree) == CART_TWIDDLE)
            ok = carnotwiddle(context, tree, node);
        else if (ok)
            ok = carnorlis(context, tree, node);
        ok = ok && carnomatch(context, tree, node, CART_CLASS_CLOSE);
        break;
    case CART_LITERAL:
    case CART_CLASS_ESCAPE:
        ok = carnolitlis(context, tree, node);
        break;
    case CART_ANY:
        ok = carnomatch(context, tree, node, CART_ANY);
        break;
    // A closing bracket, bar, star or end token cannot start a basic. The null that results is how
    // carnoconcat learns that its sequence is over.
    default:
        break;
    }
    if (!ok)
        return fail(context, tree, node, m);
    return node;
}

namespace {

// A star or plus over the operand just parsed under `parent` (a re node).
ca_tree_node *repeat(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent, ca_tree_node *operand,
                     uint32_t kind, uint32_t suffix)
{
    ca_tree_node *wrap = carnozget(context, tree, kind, parent);
    if (!wrap)
        return nullptr;
    // The wrap takes over the operand before the suffix is matched, so the operand is child 0,
    // where the position passes look for it, and the suffix is child 1.
    insert_above(parent, wrap, operand);
    carnomatch(context, tree, wrap, suffix);
    return wrap;
}

}  // namespace

// The operand is the basic just parsed under the re node `parent`.
ca_tree_node *carnostar(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    return parent && parent->child_count
               ? repeat(context, tree, parent, parent->children[0], CARN_STAR, CART_STAR)
               : nullptr;
}

ca_tree_node *carnoplus(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    return parent && parent->child_count
               ? repeat(context, tree, parent, parent->children[0], CARN_PLUS, CART_PLUS)
               : nullptr;
}

// The alternation over the operand under the re node `parent`: bar and the re that follows.
// Without a second operand the bar is not taken and the operand stays where it was.
ca_tree_node *carnoor(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    ca_tree_node *operand = parent && parent->child_count ? parent->children[0] : nullptr;
    if (!operand)
        return nullptr;
    Mark before = mark(tree);
    ca_tree_node *alternation = carnozget(context, tree, CARN_OR, parent);
    if (!alternation)
        return nullptr;
    // Done before the bar is read so that the children come out as operand, bar and right side.
    insert_above(parent, alternation, operand);
    if (carnomatch(context, tree, alternation, CART_BAR) && carnore(context, tree, alternation))
        return alternation;
    // Undone by hand because fail would lower the parent's child_count, while the operand has to
    // remain its one child. For a| the bar stays unread, nothing else accepts it, and carnobeg
    // fails for want of the end token.
    tree->used = before.used;
    tree->block_index = before.block;
    rewind(tree, before);
    parent->children[0] = operand;
    operand->parent = parent;
    return nullptr;
}

// re: or | star | plus | basic, where or is (star | plus | basic) bar re.
ca_tree_node *carnore(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    // depth counts the carnore calls now open, through groups and through right sides of bars. In
    // an ungrouped chain of alternatives the 1000th enters with depth 999 and is parsed; the
    // 1001st finds 1000 and gets null.
    if (at_end(tree) || tree->depth >= max_depth)
        return nullptr;
    // Every return from here on has to lower the depth again, or later parts of the pattern would
    // start with too high a count.
    tree->depth++;
    ca_tree_node *node = carnozget(context, tree, CARN_RE, parent);
    if (!node || !carnobasic(context, tree, node)) {
        tree->depth--;
        return fail(context, tree, node, m);
    }
    // One suffix at most is read. In a** the second star cannot start a basic, so the sequence
    // ends before it and the end token is not found.
    const uint32_t suffix = peek(tree);
    if ((suffix == CART_STAR && !carnostar(context, tree, node)) ||
        (suffix == CART_PLUS && !carnoplus(context, tree, node))) {
        tree->depth--;
        return fail(context, tree, node, m);
    }
    if (peek(tree) == CART_BAR) {
        carnoor(context, tree, node);
        // Null from carnoor is no failure in itself, since the operand is back in its place; only
        // a recorded error ends the parse.
        if (failed(context)) {
            tree->depth--;
            return fail(context, tree, node, m);
        }
    }
    tree->depth--;
    return node;
}

// Needs at least one re, so an empty pattern or an empty group fails. The links nest to the right,
// and the last has a single child.
ca_tree_node *carnoconcat(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    Mark m = mark(tree);
    ca_tree_node *head = carnozget(context, tree, CARN_CONCAT, parent);
    if (!head || !carnore(context, tree, head))
        return fail(context, tree, head, m);
    ca_tree_node *tail = head;
    for (;;) {
        Mark before = mark(tree);
        // The link is made before it is known whether another re follows; the turn that finds none
        // takes it back.
        ca_tree_node *next = carnozget(context, tree, CARN_CONCAT, tail);
        if (!next)
            return fail(context, tree, head, m);
        if (!carnore(context, tree, next)) {
            fail(context, tree, next, before);
            // Without this test a lack of memory would pass for the normal end of the sequence.
            if (failed(context))
                return fail(context, tree, head, m);
            break;
        }
        tail = next;
    }
    return head;
}

namespace {

// Nothing parsed at an anchor that is not there: a marker that is not a node.
ca_tree_node anchor_absent;

}  // namespace

// Null is a failure, while the marker's address lets carnobeg go on without an anchor. The marker
// may be tested but must not be linked into a tree.
ca_tree_node *carnocaret(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    if (peek(tree) != CART_CARET)
        return &anchor_absent;
    ca_tree_node *caret = carnozget(context, tree, CARN_CARET, parent);
    return caret && carnomatch(context, tree, caret, CART_CARET) ? caret : nullptr;
}

ca_tree_node *carnodollar(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent)
{
    if (peek(tree) != CART_DOLLAR)
        return &anchor_absent;
    ca_tree_node *dollar = carnozget(context, tree, CARN_DOLLAR, parent);
    return dollar && carnomatch(context, tree, dollar, CART_DOLLAR) ? dollar : nullptr;
}

ca_tree_node *carnobeg(ca_context *context, ca_syntax_tree *tree, ca_tree_node *)
{
    ca_tree_node *root = carnozget(context, tree, CARN_BEGINNING, nullptr);
    if (!root || !carnocaret(context, tree, root) || !carnoconcat(context, tree, root) ||
        !carnodollar(context, tree, root))
        return nullptr;
    // Any token left over, such as an unmatched closing bracket, makes the parse fail here.
    // carmcnull later searches position lists for this very node.
    ca_tree_node *end = carnomatch(context, tree, root, CART_END);
    if (!end)
        return nullptr;
    tree->end = end;
    return root;
}

ca_tree_node *carnocreate(ca_context *context, ca_syntax_tree *tree)
{
    return carnobeg(context, tree, nullptr);
}

// Null stands for a pattern that does not parse as well as for lack of memory.
ca_syntax_tree *carncreate(ca_context *context, ca_char_table *, ca_token_list *tokens)
{
    auto *tree = static_cast<ca_syntax_tree *>(context->allocate(context, sizeof(ca_syntax_tree)));
    if (!tree)
        return nullptr;
    // The index, depth and node counters are not set here, so allocate has to return zeroed
    // memory. The same holds for the array of 32 block pointers.
    tree->tokens = tokens;
    tree->current = tokens->tokens;
    tree->block_capacity = 32;
    tree->blocks = static_cast<ca_tree_node **>(context->allocate(context, 32 * sizeof(ca_tree_node *)));
    if (tree->blocks)
        tree->blocks[0] = static_cast<ca_tree_node *>(
            context->allocate(context, CARN_BLOCK_NODES * sizeof(ca_tree_node)));
    if (!tree->blocks || !tree->blocks[0]) {
        carndestroy(context, tree);
        return nullptr;
    }
    tree->root = carnocreate(context, tree);
    if (!tree->root) {
        carndestroy(context, tree);
        return nullptr;
    }
    return tree;
}

// Frees the nodes but neither the token list nor the position lists on the nodes. carmdestroy
// reaches those lists through the nodes, so it has to run first.
uint32_t carndestroy(ca_context *context, ca_syntax_tree *tree)
{
    if (!tree)
        return 0;
    if (tree->blocks) {
        // Blocks are filled without gaps, so the first null ends the scan. Stopping at block_index
        // would miss blocks left over from an unwind.
        for (uint32_t i = 0; i < tree->block_capacity && tree->blocks[i]; i++)
            context->free(context, tree->blocks[i]);
        context->free(context, tree->blocks);
    }
    context->free(context, tree);
    return 0;
}
