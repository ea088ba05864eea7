// Test fixture of the query manager's parser tests: a common-area context, a memory record
// over the C heap (the context's default entries allocate there), token streams made the way
// the statement services make them, and a compact rendering of a tree's shape.
#pragma once

#include "query_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qmtest {

inline void heap_free(void *block) { std::free(block); }
inline void *heap_resize(void *block, size_t size) { return std::realloc(block, size); }

// Token callback that leaves comments out of the stream, as the statement services do.
inline uint8_t drop_comments(uintptr_t, const char *, uint32_t, uint32_t code, uint32_t *)
{
    return code == 393 || code == 395 ? 3 : 1;
}

struct Parser : ::testing::Test {
    ca_context *c = caxcreate(nullptr);
    ro_memory memory{heap_free, heap_resize};
    ca_token_stream *stream = nullptr;
    roa_node *root = nullptr;

    ~Parser() override { reset(); caxdestroy(c); }

    void reset()
    {
        roafre(nullptr, c, &memory, root);
        root = nullptr;
        if (stream)
            cakpdestroy(c, stream);
        stream = nullptr;
        caxerclear(c);
    }

    ca_token_stream *tokenize(const char *text, uint32_t dialect, bool keep_comments = true)
    {
        caka_request request{};
        request.mask = CAKA_REQ_TEXT | CAKA_REQ_WEIGHT | CAKA_REQ_MODE | CAKA_REQ_CALLBACK |
                       CAKA_REQ_CBARG | CAKA_REQ_STATE | CAKA_REQ_DIALECT;
        request.text = text;
        request.callback = keep_comments ? nullptr : drop_comments;
        request.dialect = dialect;
        return cakacreate(c, &request);
    }

    // Tokenizes in one dialect and parses in another (the same unless told).
    uint32_t parse(const char *text, uint32_t dialect, int token_dialect = -1, bool keep_comments = true)
    {
        reset();
        stream = tokenize(text, token_dialect < 0 ? dialect : uint32_t(token_dialect), keep_comments);
        EXPECT_NE(stream, nullptr) << text;
        return roaslt(nullptr, c, &memory, stream, dialect, &root);
    }

    std::string token_text(const roa_node *leaf)
    {
        uint32_t length = 0;
        const char *text = nullptr;
        cakonget(c, leaf->stream, leaf->token, nullptr, nullptr, &length, &text);
        return std::string(text, length);
    }

    // Kind numbers with children in parentheses; leaves as their token text.
    std::string shape(const roa_node *node)
    {
        if (!node)
            return "null";
        if (node->kind == ROA_K_LEAF)
            return token_text(node);
        std::string out = std::to_string(node->kind) + "(";
        for (uint32_t i = 0; i < node->count; i++)
            out += (i ? " " : "") + shape(node->children[i]);
        return out + ")";
    }

    roa_node *find(roa_node *node, uint32_t kind)
    {
        roa_node *found = nullptr;
        EXPECT_EQ(roafnd(nullptr, c, &memory, node, kind, &found), 0u);
        return found;
    }
};

}  // namespace qmtest
