// Texts made from parse trees: the source text of a node or of the span between two nodes,
// copied from the statement as written (white space and comments included), and the
// normalised text of a subtree that names select-list items: tokens upper-cased (unless
// asked not to), blanks removed, quoted names optionally without their quotes.
//
// Entry points: roaglf, roagbnlf, roaolf.
#include "query_internal.h"
#include "liz.h"

#include <cstring>

namespace {

roa_node *leftmost(roa_node *node)
{
    while (node->count > 0)
        node = node->children[0];
    return node;
}

roa_node *rightmost(roa_node *node)
{
    while (node->count > 0)
        node = node->children[node->count - 1];
    return node;
}

bool token_leaf(const roa_node *node)
{
    return node->kind == ROA_K_LEAF && node->stream;
}

// A fresh NUL-terminated copy of the mode 3 span from token first to token last, cut to
// length bytes.
uint32_t copy_span(ca_context *context, ca_token_stream *stream, int32_t first, int32_t last,
                   uint32_t length, char **text)
{
    auto *out = static_cast<char *>(context->allocate(context, length + 1));
    if (!out) {
        caxer0push(context, RO_ERR_NOMEM);
        return caxercode(context);
    }
    uint32_t n = cakorassemble(context, stream, first, last, 3, out, length);
    out[n] = 0;
    *text = out;
    return 0;
}

}  // namespace

uint32_t roaglf(ros_session *, ca_context *context, ro_memory *, roa_node *node, char **text)
{
    *text = nullptr;
    if (!node)
        return 0;
    roa_node *first = leftmost(node), *last = rightmost(node);
    if (!token_leaf(first) || !token_leaf(last) || first->stream != last->stream) {
        caxer0push(context, RO_ERR_NONODE);
        return caxercode(context);
    }
    uint32_t length = cakorlen(context, first->stream, first->token, last->token, 3);
    return copy_span(context, first->stream, first->token, last->token, length, text);
}

uint32_t roagbnlf(ros_session *session, ca_context *context, ro_memory *memory, roa_node *first,
                  roa_node *second, char **text)
{
    *text = nullptr;
    if (!first || !second)
        return 0;
    roa_node *start = leftmost(first), *stop = leftmost(second);
    if (!token_leaf(start) || (token_leaf(stop) && stop->stream != start->stream)) {
        caxer0push(context, RO_ERR_NONODE);
        return caxercode(context);
    }
    int32_t last;
    uint32_t length;
    if (token_leaf(stop)) {
        last = stop->token;
        length = cakorlen(context, start->stream, start->token, last, 2);
    } else {
        // An empty rule node where the second node's text should begin: drop it and take
        // the whole of the first node.
        if (uint32_t r = roarmnd(session, context, memory, stop))
            return r;
        roa_node *end = rightmost(first);
        if (!token_leaf(end)) {
            caxer0push(context, RO_ERR_NONODE);
            return caxercode(context);
        }
        last = end->token;
        length = cakorlen(context, start->stream, start->token, last, 3);
    }
    return copy_span(context, start->stream, start->token, last, length, text);
}

namespace {

struct Normaliser {
    ca_context *context;
    ro_memory *memory;
    bool strip_quotes;
    bool keep_case;
    char *text;       // the text so far, from the context's allocate entry
    uint32_t length;  // its length without the NUL

    bool single_byte() const
    {
        return !context->langp || (context->langp->flags & ESV_LANG_SINGLE_BYTE);
    }

    // Bytes per character the upper-case form may need: the language-support runtime's
    // expansion factor, or failing that the set's widest character.
    uint32_t expansion() const
    {
        int n = esv_lang_info(context->langp, 104);
        if (n < 1)
            n = context->langp->max_char_bytes;
        return n < 1 ? 1 : static_cast<uint32_t>(n);
    }

    bool is_space(const void *character, uint32_t bytes) const
    {
        return lizcspace(context->langp, &context->global, character, bytes, LIZ_FORM_C) != 0;
    }

    // Upper-cases (unless keep-case) and removes white space in place; the new length.
    uint32_t normalise(char *work, uint32_t size, uint32_t n) const
    {
        uint32_t out = 0;
        if (single_byte()) {
            if (!keep_case)
                esv_bytes_upper(work, work, n, context->langp, &context->global);
            for (uint32_t i = 0; i < n; i++)
                if (!is_space(work + i, 1))
                    work[out++] = work[i];
            return out;
        }
        // The upper-case form goes behind the text in the same block; blanks are then
        // dropped a whole character at a time while copying it back to the front.
        char *form = work;
        uint32_t form_length = n;
        if (!keep_case) {
            form = work + n + 1;
            if (lizmcpy(context->langp, &context->global, form, size - (n + 1), LIZ_FORM_C, work, n,
                        LIZ_FORM_C, LIZ_CASE_UPPER, &form_length) != 0)
                form_length = 0;
        }
        esv_iter it;
        esv_iter_init(form, form_length, &it, context->langp, &context->global, 0);
        for (;;) {
            unsigned char *at = it.position;
            uint32_t bytes = esv_iter_next(&it, &context->global);
            if (bytes == 0)
                break;
            if (!is_space(at, bytes)) {
                std::memmove(work + out, at, bytes);
                out += bytes;
            }
        }
        return out;
    }

    uint32_t append(const char *piece, uint32_t n)
    {
        if (!text) {
            text = static_cast<char *>(context->allocate(context, n + 1));
            if (!text) {
                caxer0push(context, RO_ERR_NOMEM);
                return caxercode(context);
            }
        } else {
            auto *grown = static_cast<char *>(memory->resize(text, length + n + 1));
            if (!grown) {
                caxer0push(context, RO_ERR_GROW);
                return caxercode(context);
            }
            text = grown;
        }
        std::memcpy(text + length, piece, n);
        length += n;
        text[length] = 0;
        return 0;
    }

    uint32_t leaf(const roa_node *node)
    {
        uint32_t code = 0, n = 0;
        const char *token = nullptr;
        if (!node->stream || cakonget(context, node->stream, node->token, &code, nullptr, &n, &token) != 0 ||
            !token) {
            if (!caxercode(context))
                caxer0push(context, RO_ERR_NONODE);
            return caxercode(context);
        }
        uint32_t size = single_byte() ? n + 1 : (expansion() + 1) * (n + 1);
        auto *work = static_cast<char *>(context->allocate(context, size));
        if (!work) {
            caxer0push(context, RO_ERR_NOMEM);
            return caxercode(context);
        }
        uint32_t kept;
        if (code == CAKA_QUOTED && strip_quotes) {
            kept = n >= 2 ? n - 2 : 0;
            std::memcpy(work, token + 1, kept);
        } else {
            std::memcpy(work, token, n);
            kept = normalise(work, size, n);
        }
        uint32_t r = append(work, kept);
        context->free(context, work);
        return r;
    }

    uint32_t walk(const roa_node *node)
    {
        if (node->count == 0)
            return node->kind == ROA_K_LEAF ? leaf(node) : 0;
        for (uint32_t i = 0; i < node->count; i++)
            if (uint32_t r = walk(node->children[i]))
                return r;
        return 0;
    }
};

}  // namespace

// On failure the text as far as it got still comes back in result: the text passed in may
// already have been moved by a resize, so the caller must release what is returned, never
// its own earlier pointer.
uint32_t roaolf(ros_session *, ca_context *context, ro_memory *memory, roa_node *node, char *text,
                uint8_t strip_quotes, uint8_t keep_case, char **result)
{
    Normaliser n{context, memory, strip_quotes != 0, keep_case != 0, text,
                 text ? static_cast<uint32_t>(std::strlen(text)) : 0};
    uint32_t r = node ? n.walk(node) : 0;
    *result = n.text;
    return r;
}
