// Regular-expression tokens (cart) and the syntax tree (carn). The grammar is an ordered
// choice; the parser decides each alternative from the next token instead of retrying
// alternatives, which builds the same tree in time linear in the pattern (retrying nested
// groups would cost exponential time). Runs of literals, concatenations and range lists are
// built in loops; only groups and alternations recurse, and their depth is bounded.
#include "ca_regex.h"

#include <cstring>

uint32_t carttype(ca_context *, ca_char_table *table, uint32_t code, uint32_t index, uint32_t n)
{
    const uint32_t *s = table->special;
    for (int i = 0; i <= CARX_TWIDDLE; i++)
        if (code == s[i])
            return static_cast<uint32_t>(CART_GROUP_OPEN + i);
    if (code == s[CARX_CARET] && index == 0)
        return CART_CARET;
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

uint32_t cartdelta(ca_context *, uint32_t state, uint32_t type)
{
    if (state == 0)
        return type == CART_CLASS_ESCAPE ? 1 : 2;
    if (state == 1)
        return 2;
    return 3;
}

ca_token_list *cartcreate(ca_context *context, ca_char_table *table, const uint32_t *codes, uint32_t n)
{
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

struct Parser {
    ca_context *context;
    ca_syntax_tree *tree;

    struct Mark {
        uint32_t used, block, index;
    };
    Mark mark() const { return {tree->used, tree->block_index, tree->index}; }
    void restore(const Mark &m)
    {
        tree->used = m.used;
        tree->block_index = m.block;
        tree->index = m.index;
        tree->current = &tree->tokens->tokens[m.index];
    }
    bool failed() const { return caxercode(context) != 0; }
    bool at_end() const { return tree->index >= tree->tokens->count; }
    uint32_t peek(uint32_t ahead = 0) const
    {
        uint32_t i = tree->index + ahead;
        return i < tree->tokens->count ? tree->tokens->tokens[i].type : ~0u;
    }

    ca_tree_node *make(uint32_t kind, ca_tree_node *parent)
    {
        ca_syntax_tree *t = tree;
        if (t->used == CARN_BLOCK_NODES) {
            if (t->block_index + 1 == t->block_capacity) {
                auto *grown = static_cast<ca_tree_node **>(context->reallocate(
                    context, t->blocks, 2 * t->block_capacity * sizeof(ca_tree_node *)));
                if (!grown)
                    return nullptr;
                std::memset(grown + t->block_capacity, 0, t->block_capacity * sizeof(ca_tree_node *));
                t->blocks = grown;
                t->block_capacity *= 2;
            }
            if (!t->blocks[t->block_index + 1]) {
                t->blocks[t->block_index + 1] = static_cast<ca_tree_node *>(
                    context->allocate(context, CARN_BLOCK_NODES * sizeof(ca_tree_node)));
                if (!t->blocks[t->block_index + 1])
                    return nullptr;
            }
            t->block_index++;
            t->used = 0;
        }
        ca_tree_node *node = &t->blocks[t->block_index][t->used++];
        std::memset(node, 0, sizeof *node);
        node->kind = kind;
        node->parent = parent;
        if (parent)
            parent->children[parent->child_count++] = node;
        return node;
    }

    // Takes back everything made since the mark, including `node` under its parent.
    ca_tree_node *fail(ca_tree_node *node, const Mark &m)
    {
        if (node && node->parent)
            node->parent->child_count--;
        restore(m);
        return nullptr;
    }

    ca_tree_node *terminal(ca_tree_node *parent, uint32_t type)
    {
        if (at_end() || peek() != type)
            return nullptr;
        ca_tree_node *node = make(CARN_TERMINAL, parent);
        if (!node)
            return nullptr;
        node->token = tree->current;
        tree->index++;
        tree->current++;
        return node;
    }

    static bool is_clit(uint32_t type) { return type == CART_LITERAL || type == CART_CLASS_ESCAPE; }

    ca_tree_node *clit(ca_tree_node *parent)
    {
        Mark m = mark();
        ca_tree_node *node = make(CARN_CLIT, parent);
        if (!node || !terminal(node, peek()) )
            return fail(node, m);
        return node;
    }

    ca_tree_node *literal_list(ca_tree_node *parent)
    {
        Mark m = mark();
        ca_tree_node *head = make(CARN_LITLIST, parent);
        if (!head || !clit(head))
            return fail(head, m);
        ca_tree_node *tail = head;
        while (is_clit(peek())) {
            ca_tree_node *next = make(CARN_LITLIST, tail);
            if (!next || !clit(next))
                return fail(head, m);
            tail = next;
        }
        return head;
    }

    ca_tree_node *range(ca_tree_node *parent)
    {
        Mark m = mark();
        ca_tree_node *node = make(CARN_RANGE, parent);
        if (!node || !is_clit(peek()) || !clit(node))
            return fail(node, m);
        if (peek() == CART_DASH && is_clit(peek(1))) {
            if (!terminal(node, CART_DASH) || !clit(node))
                return fail(node, m);
        }
        return node;
    }

    ca_tree_node *range_list(ca_tree_node *parent)
    {
        Mark m = mark();
        ca_tree_node *head = make(CARN_RANGELIST, parent);
        if (!head || !range(head))
            return fail(head, m);
        ca_tree_node *tail = head;
        while (is_clit(peek())) {
            ca_tree_node *next = make(CARN_RANGELIST, tail);
            if (!next || !range(next))
                return fail(head, m);
            tail = next;
        }
        return head;
    }

    ca_tree_node *basic(ca_tree_node *parent)
    {
        Mark m = mark();
        if (at_end())
            return nullptr;
        ca_tree_node *node = make(CARN_BASIC, parent);
        if (!node)
            return nullptr;
        bool ok = false;
        switch (peek()) {
        case CART_TAG_OPEN: {
            ok = terminal(node, CART_TAG_OPEN);
            ca_tree_node *tagged = ok ? make(CARN_TAGGED, node) : nullptr;
            ok = tagged && concatenation(tagged) && terminal(node, CART_TAG_CLOSE);
            break;
        }
        case CART_GROUP_OPEN:
            ok = terminal(node, CART_GROUP_OPEN) && concatenation(node) && terminal(node, CART_GROUP_CLOSE);
            break;
        case CART_CLASS_OPEN:
            ok = terminal(node, CART_CLASS_OPEN);
            if (ok && peek() == CART_TWIDDLE) {
                ca_tree_node *twiddle = make(CARN_TWIDDLE, node);
                ok = twiddle && terminal(twiddle, CART_TWIDDLE) && range_list(twiddle);
            } else if (ok) {
                ok = range_list(node);
            }
            ok = ok && terminal(node, CART_CLASS_CLOSE);
            break;
        case CART_LITERAL:
        case CART_CLASS_ESCAPE:
            ok = literal_list(node);
            break;
        case CART_ANY:
            ok = terminal(node, CART_ANY);
            break;
        default:
            break;
        }
        if (!ok)
            return fail(node, m);
        return node;
    }

    // re: or | star | plus | basic, where or is (star | plus | basic) bar re.
    ca_tree_node *re(ca_tree_node *parent)
    {
        Mark m = mark();
        if (at_end() || tree->depth >= max_depth)
            return nullptr;
        tree->depth++;
        ca_tree_node *node = make(CARN_RE, parent);
        ca_tree_node *operand = node ? basic(node) : nullptr;
        if (!operand) {
            tree->depth--;
            return fail(node, m);
        }
        uint32_t suffix = peek();
        if (suffix == CART_STAR || suffix == CART_PLUS) {
            ca_tree_node *wrap = make(suffix == CART_STAR ? CARN_STAR : CARN_PLUS, node);
            if (!wrap) {
                tree->depth--;
                return fail(node, m);
            }
            node->children[0] = wrap;
            node->child_count = 1;
            wrap->children[0] = operand;
            wrap->child_count = 1;
            operand->parent = wrap;
            terminal(wrap, suffix);
            operand = wrap;
        }
        if (peek() == CART_BAR) {
            Mark before_or = mark();
            ca_tree_node *alternation = make(CARN_OR, node);
            if (alternation) {
                node->children[0] = alternation;
                node->child_count = 1;
                alternation->children[0] = operand;
                alternation->child_count = 1;
                operand->parent = alternation;
                if (!(terminal(alternation, CART_BAR) && re(alternation))) {
                    restore(before_or);
                    node->children[0] = operand;
                    operand->parent = node;
                }
            }
            if (failed()) {
                tree->depth--;
                return fail(node, m);
            }
        }
        tree->depth--;
        return node;
    }

    ca_tree_node *concatenation(ca_tree_node *parent)
    {
        Mark m = mark();
        ca_tree_node *head = make(CARN_CONCAT, parent);
        if (!head || !re(head))
            return fail(head, m);
        ca_tree_node *tail = head;
        for (;;) {
            Mark before = mark();
            ca_tree_node *next = make(CARN_CONCAT, tail);
            if (!next)
                return fail(head, m);
            if (!re(next)) {
                fail(next, before);
                if (failed())
                    return fail(head, m);
                break;
            }
            tail = next;
        }
        return head;
    }

    ca_tree_node *beginning()
    {
        ca_tree_node *root = make(CARN_BEGINNING, nullptr);
        if (!root)
            return nullptr;
        if (peek() == CART_CARET) {
            ca_tree_node *caret = make(CARN_CARET, root);
            if (!caret || !terminal(caret, CART_CARET))
                return nullptr;
        }
        if (!concatenation(root))
            return nullptr;
        if (peek() == CART_DOLLAR) {
            ca_tree_node *dollar = make(CARN_DOLLAR, root);
            if (!dollar || !terminal(dollar, CART_DOLLAR))
                return nullptr;
        }
        ca_tree_node *end = terminal(root, CART_END);
        if (!end)
            return nullptr;
        tree->end = end;
        return root;
    }
};

}  // namespace

ca_syntax_tree *carncreate(ca_context *context, ca_char_table *, ca_token_list *tokens)
{
    auto *tree = static_cast<ca_syntax_tree *>(context->allocate(context, sizeof(ca_syntax_tree)));
    if (!tree)
        return nullptr;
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
    Parser parser{context, tree};
    tree->root = parser.beginning();
    if (!tree->root) {
        carndestroy(context, tree);
        return nullptr;
    }
    return tree;
}

uint32_t carndestroy(ca_context *context, ca_syntax_tree *tree)
{
    if (!tree)
        return 0;
    if (tree->blocks) {
        for (uint32_t i = 0; i < tree->block_capacity && tree->blocks[i]; i++)
            context->free(context, tree->blocks[i]);
        context->free(context, tree->blocks);
    }
    context->free(context, tree);
    return 0;
}
