// Light reading of Quarro source without the compiler: the kind of unit a text holds and the
// name in its header, from the common area's token stream (comments and hints skipped).
// Entry points: depsptype, depspname.
#include "model_internal.h"

#include "ca_sqltok.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    TK_IS = 52, TK_BEGIN = 158, TK_BODY = 159, TK_DECLARE = 188, TK_FUNCTION = 219, TK_PACKAGE = 278,
    TK_PROCEDURE = 290, TK_OPEN = 376, TK_CLOSE = 377, TK_SEMICOLON = 386,
};

uint8_t keep_significant(uintptr_t, const char *, uint32_t, uint32_t code, uint32_t *)
{
    const bool comment = code == CAKA_COMMENT || code == CAKA_LINE_COMMENT || code == CAKA_HINT ||
                         code == CAKA_HINT_LINE;
    return comment ? 3 : 1;
}

struct Token {
    uint32_t code;
    std::string text;
};

// The significant tokens of a text; false when the tokeniser could not read it.
bool tokens_of(ca_context *c, const char *text, std::vector<Token> &out)
{
    ca_token_stream *stream = cakpcreate(c, text, 0, 0, keep_significant, 0, 0);
    if (!stream)
        return false;
    for (int32_t i = 0; stream->tokens && i < calpnitems(c, stream->tokens); ++i) {
        auto *t = reinterpret_cast<ca_token *>(calpitem(c, stream->tokens, i));
        out.push_back({t->type, std::string(stream->text + t->offset, t->length)});
    }
    cakpdestroy(c, stream);
    return true;
}

} // namespace

uint32_t depsptype(ca_context *c, const char *text)
{
    std::vector<Token> tokens;
    if (!text || !tokens_of(c, text, tokens) || tokens.empty())
        return DEP_KIND_UNKNOWN;
    const uint32_t first = tokens[0].code;
    if (first == TK_BEGIN || first == TK_DECLARE)
        return DEP_KIND_BLOCK;
    if (first != TK_FUNCTION && first != TK_PACKAGE && first != TK_PROCEDURE)
        return DEP_KIND_UNKNOWN;
    if (first == TK_PACKAGE)
        return tokens.size() > 1 && tokens[1].code == TK_BODY ? DEP_KIND_PACKAGE_BODY : DEP_KIND_PACKAGE_SPEC;
    // A subprogram's header ends at IS or at the first semicolon outside its parameter list;
    // AS does not end it, so a body written with AS is told by that semicolon.
    int depth = 0;
    uint32_t end = 0;
    for (size_t i = 2; i < tokens.size() && !end; ++i) {
        const uint32_t k = tokens[i].code;
        if (k == TK_OPEN)
            ++depth;
        else if (k == TK_CLOSE)
            --depth;
        else if (depth == 0 && (k == TK_IS || k == TK_SEMICOLON))
            end = k;
    }
    if (first == TK_FUNCTION)
        return end == TK_SEMICOLON ? DEP_KIND_FUNCTION_SPEC : DEP_KIND_FUNCTION_BODY;
    return end == TK_SEMICOLON ? DEP_KIND_PROCEDURE_SPEC : DEP_KIND_PROCEDURE_BODY;
}

char *depspname(ca_context *c, const char *text, char *buffer, uint32_t *capacity)
{
    if (!text) {
        caxer0push(c, DEPSP_ERR_NO_TEXT);
        return nullptr;
    }
    std::vector<Token> tokens;
    if (!tokens_of(c, text, tokens)) {
        caxer0push(c, DEPSP_ERR_TOKENS);
        return nullptr;
    }
    size_t at = 1;
    if (tokens.empty() ||
        (tokens[0].code != TK_FUNCTION && tokens[0].code != TK_PACKAGE && tokens[0].code != TK_PROCEDURE))
        at = tokens.size();
    else if (at < tokens.size() && tokens[at].code == TK_BODY)
        ++at;
    std::string name;
    if (at < tokens.size()) {
        const Token &t = tokens[at];
        if (t.code == CAKA_QUOTED && t.text.size() >= 2) {
            name = t.text.substr(1, t.text.size() - 2);
        } else {
            name = t.text;
            for (char &ch : name)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
    }
    if (buffer) {
        if (!capacity || *capacity < name.size() + 1) {
            if (capacity)
                *capacity = static_cast<uint32_t>(name.size() + 1);
            caxer0push(c, DEPSP_ERR_CAPACITY);
            return nullptr;
        }
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        *capacity = static_cast<uint32_t>(name.size());
        return buffer;
    }
    char *copy = dep_strdup(c, name.c_str());
    if (!copy)
        caxer0push(c, DEPSP_ERR_TOKENS);
    else if (capacity)
        *capacity = static_cast<uint32_t>(name.size());
    return copy;
}
