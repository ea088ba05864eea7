// Parse-tree nodes and the parser's entry: making, linking and freeing nodes, the terminal
// and identifier matches every rule ends in, and roaslt, which runs the top rule over a
// whole token stream and turns leftover tokens into message 496.
//
// Entry points: roaslt, roamch, roaidm, roaitr, roaftr, roafre, roanlfnch, roaidi.
// The rules themselves are in select_grammar.cpp and expression_grammar.cpp; searching,
// cutting and printing trees in tree_search.cpp and tree_text.cpp.
#include "query_internal.h"

namespace {

roa_node matched_mark{};

}  // namespace

roa_node *const roa_matched = &matched_mark;

// Takes the node out of its parent's child slots, closing the gap. Inside the rule protocol
// the node is always the last child; callers outside it may hand any child, and dropping
// the last slot regardless would leave this node linked and lose the real last child.
void roa_unlink(roa_node *node)
{
    roa_node *parent = node->parent;
    if (!parent)
        return;
    uint32_t slot = parent->count;
    for (uint32_t i = 0; i < parent->count; i++)
        if (parent->children[i] == node)
            slot = i;
    if (slot == parent->count)
        return;
    for (uint32_t i = slot + 1; i < parent->count; i++)
        parent->children[i - 1] = parent->children[i];
    parent->children[--parent->count] = nullptr;
    node->parent = nullptr;
}

roa_node *roaitr(ros_session *, ca_context *context, ro_memory *, uint32_t kind, roa_node *parent)
{
    if (parent && parent->count >= ROA_MAX_CHILDREN) {
        caxer0push(context, RO_ERR_MISSING);
        return nullptr;
    }
    auto *node = static_cast<roa_node *>(context->allocate(context, sizeof(roa_node)));
    if (!node) {
        caxer0push(context, RO_ERR_NOMEM);
        return nullptr;
    }
    node->kind = kind;
    node->parent = parent;
    if (parent)
        parent->children[parent->count++] = node;
    return node;
}

void roafre(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node)
{
    if (!node)
        return;
    for (uint32_t i = 0; i < node->count; i++)
        roafre(session, context, memory, node->children[i]);
    memory->free(node);
}

void roaftr(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node)
{
    if (!node) {
        caxer0push(context, RO_ERR_MISSING);
        return;
    }
    roa_unlink(node);
    roafre(session, context, memory, node);
}

int roanlfnch(ros_session *, ca_context *context, ro_memory *, roa_node *node)
{
    if (!node) {
        caxer0push(context, RO_ERR_NONODE);
        return 0;
    }
    return node->kind != ROA_K_LEAF && node->count == 0;
}

int roaidi(ros_session *, char character)
{
    return character >= '0' && character <= '9';
}

namespace {

// The shared part of roamch and roaidm: the token at *index if it can be read and accepted.
template <typename Accept>
roa_node *match_leaf(ros_session *session, ca_context *context, ro_memory *memory,
                     ca_token_stream *stream, int32_t *index, roa_node *parent, Accept accept)
{
    if (*index < 0 || *index >= cakosgnumtokens(context, stream))
        return nullptr;
    uint32_t code = 0;
    if (cakonget(context, stream, *index, &code, nullptr, nullptr, nullptr) != 0 || !accept(code))
        return nullptr;
    roa_node *leaf = roaitr(session, context, memory, ROA_K_LEAF, parent);
    if (!leaf) {
        caxer0push(context, RO_ERR_MISSING);
        return nullptr;
    }
    leaf->stream = stream;
    leaf->token = (*index)++;
    return leaf;
}

}  // namespace

bool roa::is_identifier(uint32_t code)
{
    return (code >= 114 && code <= 365) || code == CAKA_QUOTED || code == CAKA_IDENTIFIER;
}

roa_node *roamch(ros_session *session, ca_context *context, ro_memory *memory, uint32_t code,
                 ca_token_stream *stream, int32_t *index, roa_node *parent)
{
    return match_leaf(session, context, memory, stream, index, parent,
                      [code](uint32_t got) { return got == code; });
}

roa_node *roaidm(ros_session *session, ca_context *context, ro_memory *memory,
                 ca_token_stream *stream, int32_t *index, roa_node *parent)
{
    return match_leaf(session, context, memory, stream, index, parent, roa::is_identifier);
}

uint32_t roaslt(ros_session *session, ca_context *context, ro_memory *memory,
                ca_token_stream *stream, uint32_t dialect, roa_node **root)
{
    *root = nullptr;
    caxerclear(context);
    if (stream) {
        uint32_t r = cakphint(context, stream);
        if (r)
            return r;
    }
    const auto tokens = static_cast<uint64_t>(cakosgnumtokens(context, stream));
    roa::ParseBudget budget(roa::ROA_WORK_BASE + roa::ROA_WORK_PER_TOKEN * tokens);
    int32_t index = 0;
    roa_node *tree = roaso(session, context, memory, stream, dialect, &index, nullptr);
    if (uint32_t code = caxercode(context)) {
        roafre(session, context, memory, tree);
        return code;
    }
    if (index < cakosgnumtokens(context, stream)) {
        roafre(session, context, memory, tree);
        caxer0push(context, RO_MSG_NOPARSE);
        return RO_MSG_NOPARSE;
    }
    *root = tree;
    return 0;
}
