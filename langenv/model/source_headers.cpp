// Light reading of Quarro source without the compiler: the kind of unit a text holds and the
// name in its header, from the common area's token stream (comments and hints skipped).
// Entry points: depsptype, depspname, depspownername, depspspec, depspreturntype, depspparams,
// depspfreeparms, depspdifferent, depspaddowner, deppuextractspec; for the model's own steps,
// which read one unit's header several times, dep_header_type, dep_header_name and
// dep_header_spec read it from the session's last tokenization of that text.
#include "model_internal.h"

#include "ca_sqltok.h"

#include <cctype>
#include <cstring>
#include <utility>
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
    uint32_t offset;
};

// The significant tokens of a text; false when the tokeniser could not read it.
bool tokens_of(ca_context *c, const char *text, std::vector<Token> &out)
{
    ca_token_stream *stream = cakpcreate(c, text, 0, 0, keep_significant, 0, 0);
    if (!stream)
        return false;
    for (int32_t i = 0; stream->tokens && i < calpnitems(c, stream->tokens); ++i) {
        auto *t = reinterpret_cast<ca_token *>(calpitem(c, stream->tokens, i));
        out.push_back({t->type, std::string(stream->text + t->offset, t->length), t->offset});
    }
    cakpdestroy(c, stream);
    return true;
}

// A text as the readers take it: none, one the tokeniser could not read (its errors are on
// the stack as the tokeniser left them), or its significant tokens.
struct Reading {
    enum { NO_TEXT, FAILED, READ } state = NO_TEXT;
    const std::vector<Token> *tokens = nullptr;
    std::vector<Token> own;
};

void read_text(ca_context *c, const char *text, Reading &r)
{
    if (!text)
        return;
    r.state = tokens_of(c, text, r.own) ? Reading::READ : Reading::FAILED;
    r.tokens = &r.own;
}

} // namespace

// The session's last tokenized text, kept for the next reader of the same text in the same
// character set: the tokens depend on nothing else, so the session's reset keeps them for the
// next job's first reader. A text the tokeniser could not read is not kept, so that each
// reader meets its failure (and the errors it pushes) as it would alone.
struct dep_header_cache {
    bool has_language = false;
    uint32_t charset_id = 0, language_flags = 0;
    std::string text;
    std::vector<Token> tokens;

    bool read_as(const ca_context *c) const
    {
        return has_language == (c->langp != nullptr) &&
               (!c->langp || (charset_id == c->langp->charset_id && language_flags == c->langp->flags));
    }
};

namespace {

void read_text(dep_session_context *cx, ca_context *c, const char *text, Reading &r)
{
    dep_header_cache *kept = cx->header_cache;
    if (text && kept && kept->read_as(c) && kept->text == text) {
        r.state = Reading::READ;
        r.tokens = &kept->tokens;
        return;
    }
    read_text(c, text, r);
    if (r.state != Reading::READ)
        return;
    if (!kept)
        kept = cx->header_cache = new dep_header_cache;
    kept->has_language = c->langp != nullptr;
    kept->charset_id = c->langp ? c->langp->charset_id : 0;
    kept->language_flags = c->langp ? c->langp->flags : 0;
    kept->text = text;
    kept->tokens = std::move(r.own);
    r.tokens = &kept->tokens;
}

uint32_t type_of(const Reading &r)
{
    if (r.state != Reading::READ || r.tokens->empty())
        return DEP_KIND_UNKNOWN;
    const std::vector<Token> &tokens = *r.tokens;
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

} // namespace

uint32_t depsptype(ca_context *c, const char *text)
{
    Reading r;
    read_text(c, text, r);
    return type_of(r);
}

uint32_t dep_header_type(dep_session_context *cx, ca_context *c, const char *text)
{
    Reading r;
    read_text(cx, c, text, r);
    return type_of(r);
}

void dep_header_cache_free(dep_session_context *cx)
{
    delete cx->header_cache;
    cx->header_cache = nullptr;
}

namespace {

// A word of the language (never a quoted name) or a symbol, by its text.
bool is(const Token &t, const char *word)
{
    if (t.code == CAKA_QUOTED || t.text.size() != std::strlen(word))
        return false;
    for (size_t i = 0; i < t.text.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(t.text[i])) != word[i])
            return false;
    return true;
}

bool subprogram(const Token &t) { return t.code == TK_FUNCTION || t.code == TK_PROCEDURE; }

// A name as the header holds it: a quoted name without its quotes and with its case, any
// other in upper case.
std::string name_of(const Token &t)
{
    if (t.code == CAKA_QUOTED && t.text.size() >= 2)
        return t.text.substr(1, t.text.size() - 2);
    std::string name = t.text;
    for (char &ch : name)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

// The index of the header's (first) name token, or the token count when there is none.
size_t name_at(const std::vector<Token> &tokens)
{
    if (tokens.empty() || (!subprogram(tokens[0]) && tokens[0].code != TK_PACKAGE))
        return tokens.size();
    size_t at = 1;
    if (at < tokens.size() && tokens[at].code == TK_BODY)
        ++at;
    return at;
}

// A result into the caller's buffer (capacity in, length out; too small: the needed length
// and `error`) or, without a buffer, a new block.
char *put_text(ca_context *c, const std::string &text, char *buffer, uint32_t *capacity, uint32_t error)
{
    if (buffer) {
        if (!capacity || *capacity < text.size() + 1) {
            if (capacity)
                *capacity = static_cast<uint32_t>(text.size() + 1);
            caxer0push(c, error);
            return nullptr;
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        *capacity = static_cast<uint32_t>(text.size());
        return buffer;
    }
    char *copy = dep_strdup(c, text.c_str());
    if (!copy)
        caxer0push(c, DEPSP_ERR_TOKENS);
    else if (capacity)
        *capacity = static_cast<uint32_t>(text.size());
    return copy;
}

// Whether a text was read, with the call's error pushed when it was not.
bool was_read(ca_context *c, const Reading &r)
{
    if (r.state == Reading::NO_TEXT) {
        caxer0push(c, DEPSP_ERR_NO_TEXT);
        return false;
    }
    if (r.state == Reading::FAILED) {
        caxer0push(c, DEPSP_ERR_TOKENS);
        return false;
    }
    return true;
}

// The tokens of a text, or false with the call's error pushed.
bool read_tokens(ca_context *c, const char *text, std::vector<Token> &tokens)
{
    Reading r;
    read_text(c, text, r);
    if (!was_read(c, r))
        return false;
    tokens = std::move(r.own);
    return true;
}

// The index of the IS or semicolon that ends a header at parenthesis depth 0 from `from` on,
// or the token count.
size_t header_end(const std::vector<Token> &tokens, size_t from)
{
    int depth = 0;
    for (size_t i = from; i < tokens.size(); ++i) {
        const uint32_t k = tokens[i].code;
        if (k == TK_OPEN)
            ++depth;
        else if (k == TK_CLOSE)
            --depth;
        else if (depth == 0 && (k == TK_IS || k == TK_SEMICOLON))
            return i;
    }
    return tokens.size();
}

char *name_from(ca_context *c, const Reading &r, char *buffer, uint32_t *capacity)
{
    if (!was_read(c, r))
        return nullptr;
    const std::vector<Token> &tokens = *r.tokens;
    const size_t at = name_at(tokens);
    return put_text(c, at < tokens.size() ? name_of(tokens[at]) : std::string(), buffer, capacity,
                    DEPSP_ERR_CAPACITY);
}

char *spec_from(ca_context *c, const Reading &r, char *buffer, uint32_t *capacity)
{
    if (!was_read(c, r))
        return nullptr;
    const std::vector<Token> &tokens = *r.tokens;
    if (tokens.empty() || !subprogram(tokens[0]))
        return nullptr;
    std::vector<const Token *> kept{&tokens[0]};
    const size_t from = tokens.size() > 1 && tokens[1].code == TK_BODY ? 2 : 1;
    const size_t end = header_end(tokens, from);
    for (size_t i = from; i < end; ++i)
        kept.push_back(&tokens[i]);
    // One space between words; none inside parentheses' edges, before a comma or around a dot or
    // an attribute's percent sign.
    std::string spec;
    for (size_t i = 0; i < kept.size(); ++i) {
        const Token &t = *kept[i];
        const bool tight = i == 0 || is(t, ")") || is(t, ",") || is(t, ".") || is(t, "%") ||
                           is(*kept[i - 1], "(") || is(*kept[i - 1], ".") || is(*kept[i - 1], "%");
        if (!tight)
            spec += ' ';
        spec += t.text;
    }
    spec += ';';
    return put_text(c, spec, buffer, capacity, DEPSP_ERR_SPEC_CAPACITY);
}

} // namespace

char *depspname(ca_context *c, const char *text, char *buffer, uint32_t *capacity)
{
    Reading r;
    read_text(c, text, r);
    return name_from(c, r, buffer, capacity);
}

char *dep_header_name(dep_session_context *cx, ca_context *c, const char *text)
{
    Reading r;
    read_text(cx, c, text, r);
    return name_from(c, r, nullptr, nullptr);
}

uint32_t depspownername(ca_context *c, const char *text, char *owner, uint32_t *owner_capacity, char *name,
                        uint32_t *name_capacity)
{
    std::vector<Token> tokens;
    std::string first, second;
    if (!read_tokens(c, text, tokens)) {
        *owner_capacity = *name_capacity = 0;
        return caxercode(c);
    }
    const size_t at = name_at(tokens);
    if (at < tokens.size()) {
        first = name_of(tokens[at]);
        if (at + 2 < tokens.size() && is(tokens[at + 1], "."))
            second = name_of(tokens[at + 2]);
    }
    const bool dotted = at + 2 < tokens.size() && is(tokens[at + 1], ".");
    const std::string &owner_text = dotted ? first : std::string();
    const std::string &name_text = dotted ? second : first;
    const bool owner_fits = *owner_capacity >= owner_text.size() + 1;
    const bool name_fits = *name_capacity >= name_text.size() + 1;
    if (!owner_fits || !name_fits) {
        *owner_capacity = owner_fits ? 0 : static_cast<uint32_t>(owner_text.size() + 1);
        *name_capacity = name_fits ? 0 : static_cast<uint32_t>(name_text.size() + 1);
        caxer0push(c, DEPSP_ERR_CAPACITY);
        return DEPSP_ERR_CAPACITY;
    }
    put_text(c, owner_text, owner, owner_capacity, DEPSP_ERR_CAPACITY);
    put_text(c, name_text, name, name_capacity, DEPSP_ERR_CAPACITY);
    return 0;
}

char *depspspec(ca_context *c, const char *text, char *buffer, uint32_t *capacity)
{
    Reading r;
    read_text(c, text, r);
    return spec_from(c, r, buffer, capacity);
}

char *dep_header_spec(dep_session_context *cx, ca_context *c, const char *text, uint32_t *capacity)
{
    Reading r;
    read_text(cx, c, text, r);
    return spec_from(c, r, nullptr, capacity);
}

char *depspreturntype(ca_context *c, const char *text, char *buffer, uint32_t *capacity)
{
    std::vector<Token> tokens;
    if (!read_tokens(c, text, tokens))
        return nullptr;
    if (tokens.empty() || tokens[0].code != TK_FUNCTION)
        return nullptr;
    size_t i = 1;
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        if (tokens[i].code == TK_OPEN)
            ++depth;
        else if (tokens[i].code == TK_CLOSE)
            --depth;
        else if (depth == 0 && (is(tokens[i], "return") || tokens[i].code == TK_IS ||
                                tokens[i].code == TK_SEMICOLON))
            break;
    }
    if (i == tokens.size() || !is(tokens[i], "return"))
        return nullptr;
    std::string type;
    for (size_t k = i + 1; k < header_end(tokens, i + 1); ++k)
        type += tokens[k].text;
    return put_text(c, type, buffer, capacity, DEPSP_ERR_SPEC_CAPACITY);
}

uint32_t depspfreeparms(ca_context *c, ca_list *parameters)
{
    if (!parameters)
        return 0;
    for (int32_t i = 0; i < calpnitems(c, parameters); ++i) {
        auto *p = reinterpret_cast<depsp_parameter *>(calpitem(c, parameters, i));
        dep_free(c, p->name);
        dep_free(c, p->type);
        dep_free(c, p);
    }
    calpdestroy(c, parameters);
    return 0;
}

namespace {

bool append_parameter(ca_context *c, ca_list *list, const std::string &name, const std::string &type, uint32_t mode)
{
    auto *p = static_cast<depsp_parameter *>(dep_alloc(c, sizeof(depsp_parameter)));
    if (!p)
        return false;
    p->name = dep_strdup(c, name.c_str());
    p->type = dep_strdup(c, type.c_str());
    p->name_length = static_cast<uint32_t>(name.size());
    p->type_length = static_cast<uint32_t>(type.size());
    p->mode = mode;
    if (!p->name || !p->type || calpinsert(c, list, -2, reinterpret_cast<uintptr_t>(p))) {
        dep_free(c, p->name);
        dep_free(c, p->type);
        dep_free(c, p);
        return false;
    }
    return true;
}

} // namespace

ca_list *depspparams(ca_context *c, const char *text)
{
    std::vector<Token> tokens;
    if (!read_tokens(c, text, tokens))
        return nullptr;
    if (tokens.empty() || !subprogram(tokens[0])) {
        caxer0push(c, DEPSP_ERR_NOT_SUBPROGRAM);
        return nullptr;
    }
    ca_list *list = calpcreate(c, 0, nullptr);
    if (!list) {
        caxer0push(c, DEPSP_ERR_TOKENS);
        return nullptr;
    }
    enum { NAME, MODE, TYPE, REST } state = NAME;
    bool in = false, out = false, after_dot = false;
    std::string name, type;
    int depth = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (depth == 0) {
            if (t.code == TK_IS || t.code == TK_SEMICOLON)
                break;
            if (t.code == TK_OPEN)
                depth = 1;
            continue;
        }
        const bool ends = depth == 1 && (is(t, ",") || t.code == TK_SEMICOLON || t.code == TK_CLOSE);
        if (ends) {
            if (state != NAME) {
                const uint32_t mode = in && out ? 2 : out ? 1 : 0;
                if (!append_parameter(c, list, name, type, mode)) {
                    depspfreeparms(c, list);
                    caxer0push(c, DEPSP_ERR_APPEND);
                    return nullptr;
                }
            }
            state = NAME;
            in = out = after_dot = false;
            name.clear();
            type.clear();
            if (t.code == TK_CLOSE)
                break;
            continue;
        }
        if (t.code == TK_OPEN || t.code == TK_CLOSE) {
            depth += t.code == TK_OPEN ? 1 : -1;
            continue;
        }
        switch (state) {
        case NAME:
            name = t.text;
            state = MODE;
            break;
        case MODE:
            if (is(t, ":"))
                break;
            if (is(t, "in")) {
                in = true;
                break;
            }
            if (is(t, "out")) {
                out = true;
                break;
            }
            type = t.text;
            state = TYPE;
            break;
        case TYPE:
            if (depth == 1 && is(t, ".")) {
                type += t.text;
                after_dot = true;
            } else if (after_dot) {
                type += t.text;
                after_dot = false;
            } else {
                state = REST;
            }
            break;
        case REST:
            break;
        }
    }
    return list;
}

int32_t depspdifferent(ca_context *, const char *a, const char *b)
{
    auto space = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    for (;;) {
        while (*a && space(*a))
            ++a;
        while (*b && space(*b))
            ++b;
        if (!*a || !*b)
            return *a || *b ? 1 : 0;
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return 1;
        ++a;
        ++b;
    }
}

uint32_t depspaddowner(ca_context *c, const char *text, const char *owner, const char *name, char **result)
{
    *result = nullptr;
    std::vector<Token> tokens;
    if (!read_tokens(c, text, tokens))
        return caxercode(c);
    const size_t at = name_at(tokens);
    std::string out;
    if (at >= tokens.size()) {
        out = text;
    } else {
        const Token &t = tokens[at];
        out.assign(text, t.offset);
        if (owner && *owner)
            out.append(owner).append(".");
        out.append(name ? name : t.text.c_str());
        out.append(text + t.offset + t.text.size());
    }
    if (!(*result = dep_strdup(c, out.c_str()))) {
        caxer0push(c, DEPSP_ERR_TOKENS);
        return DEPSP_ERR_TOKENS;
    }
    return 0;
}

dep_progunit *deppuextractspec(ca_context *c, dep_session *session, dep_progunit *unit)
{
    const deppu_request &f = unit->fields;
    std::string source;
    for (auto part : {std::make_pair(f.head_text, f.head_length), std::make_pair(f.main_text, f.main_length),
                      std::make_pair(f.tail_text, f.tail_length)})
        if (part.first)
            source.append(part.first, part.second);
    char *spec = depspspec(c, source.c_str(), nullptr, nullptr);
    if (!spec)
        return nullptr;
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = spec;
    r.main_length = static_cast<uint32_t>(std::strlen(spec));
    dep_progunit *created = deppucreate(c, session, &r);
    dep_free(c, spec);
    return created;
}
