// The SQL scanner: keyword lookup and symbol matching over the lower-cased scan buffer, the
// character state machine, the driver that hands finished tokens to the caller's callback
// and keeps the ones it accepts, and the token stream getters and setters.
//
// In a multi-byte character set the machine and the driver walk characters with a cursor
// over the scan buffer, so a token never splits a character and the class tests see whole
// characters; offsets and lengths stay in bytes. Lower-casing touches single-byte
// characters only (no keyword or symbol holds another), so the scan buffer keeps the text's
// byte offsets. The language-support runtime here has no character set with shift states,
// so no token needs shift bytes added or a copy made before it is handed out: contents
// point into the text in every set.
//
// States of the machine: 0 between tokens; 1-5 the text ended inside a block comment,
// (line comment), string literal, quoted identifier or label; 6-12 inside those constructs
// and the hint comments; 13 word; 14-17 a token ends (three-character symbol, with the next
// character, with this one, before this one); 18-22 number parts; 24/25 doubled quotes;
// 26 no rule accepts the character.
#include "ca_sqltok.h"
#include "liz.h"

#include <cstring>

namespace {

// Class tests through the character-set functions, which answer single-byte sets from the
// language record's class table.
bool is_space(ca_context *c, unsigned char b)
{
    return b && lizcspace(c->langp, &c->global, &b, 1, LIZ_FORM_C);
}
bool is_alpha(ca_context *c, unsigned char b)
{
    return b && lizcalpha(c->langp, &c->global, &b, 1, LIZ_FORM_C);
}
bool is_digit(ca_context *c, unsigned char b)
{
    return b && lizcdigit(c->langp, &c->global, &b, 1, LIZ_FORM_C);
}
bool is_alnum(ca_context *c, unsigned char b)
{
    return is_alpha(c, b) || is_digit(c, b);
}

// The first byte from `pos` that could end the construct the state is inside (the text's
// end at the latest), `pos` itself in any other state.
uint32_t inside_until_end(uint32_t state, const char *b, uint32_t pos, uint32_t length)
{
    char end;
    switch (state) {
    case 6: end = '\''; break;
    case 7: end = '"'; break;
    case 8: end = '>'; break;
    case 9:
    case 10: end = '*'; break;
    case 11:
    case 12: end = '\n'; break;
    default: return pos;
    }
    if (pos >= length)
        return pos;
    const void *found = std::memchr(b + pos, end, length - pos);
    uint32_t until = found ? static_cast<uint32_t>(static_cast<const char *>(found) - b) : length;
    // A NUL inside the construct leaves it unterminated, as the byte-by-byte walk finds it.
    const void *nul = std::memchr(b + pos, 0, until - pos);
    return nul ? static_cast<uint32_t>(static_cast<const char *>(nul) - b) : until;
}

}  // namespace

uint32_t cakpikw(ca_context *context, const char *lowered, uint32_t start, uint32_t length)
{
    const auto *token = reinterpret_cast<const unsigned char *>(lowered + start);
    if (length == 0 || !is_alpha(context, token[0]))
        return CAKA_IDENTIFIER;
    int lo = 0, hi = 366;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        const cakp_entry &e = cakptbkw[mid];
        uint32_t n = e.length < length ? e.length : length;
        int r = std::memcmp(token, e.text, n);
        if (r < 0 || (r == 0 && e.length > length))
            hi = mid;
        else if (r > 0 || e.length < length)
            lo = mid + 1;
        else
            return e.code;
    }
    return CAKA_IDENTIFIER;
}

uint32_t cakpxtoken(ca_context *, const char *lowered, uint32_t position, uint32_t length,
                    uint32_t *code, ca_list *extra)
{
    uint32_t left = length - position;
    for (int32_t i = 0; extra && i < extra->count; i++) {
        auto *x = reinterpret_cast<const caka_xtoken *>(extra->items[i]);
        if (x->length == 0 || x->length > left)
            continue;
        if (std::memcmp(lowered + position, x->text, x->length) == 0) {
            *code = x->code;
            return x->length;
        }
    }
    return 0;
}

uint32_t cakpisp(ca_context *context, const char *lowered, uint32_t position, uint32_t length,
                 uint32_t *code, ca_list *extra)
{
    if (position >= length)
        return 0;
    if (extra) {
        uint32_t n = cakpxtoken(context, lowered, position, length, code, extra);
        if (n)
            return n;
    }
    uint32_t left = length - position;
    const char *p = lowered + position;
    char c1 = left >= 2 ? p[1] : 0;
    auto give = [&](uint32_t value, uint32_t n) {
        *code = value;
        return n;
    };
    switch (p[0]) {
    case '(':
        if (left >= 3 && p[1] == '+' && p[2] == ')')
            return give(367, 3);
        return give(376, 1);
    case '<':
        if (c1 == '>')
            return give(370, 2);
        if (c1 == '=')
            return give(368, 2);
        return give(382, 1);
    case '.':
        return c1 == '.' ? give(373, 2) : give(387, 1);
    case '>':
        return c1 == '=' ? give(369, 2) : give(383, 1);
    case '*':
        return c1 == '*' ? give(374, 2) : give(380, 1);
    case ':':
        return c1 == '=' ? give(372, 2) : give(391, 1);
    case '!':
    case '^':
    case '~':
        return c1 == '=' ? give(370, 2) : 0;
    case '|':
        return c1 == '|' ? give(371, 2) : 0;
    case '=': return give(384, 1);
    case ',': return give(375, 1);
    case ')': return give(377, 1);
    case '-': return give(378, 1);
    case '+': return give(379, 1);
    case '/': return give(381, 1);
    case '&': return give(392, 1);
    case '@': return give(385, 1);
    case ';': return give(386, 1);
    case '%': return give(388, 1);
    case '[': return give(389, 1);
    case ']': return give(390, 1);
    default:
        return 0;
    }
}

namespace {

bool word_end(ca_context *c, const char *b, uint32_t pos, uint32_t len, ca_list *extra, bool number)
{
    auto ch = static_cast<unsigned char>(b[pos]);
    char c1 = pos < len ? b[pos + 1] : 0;
    if (ch == 0 || is_space(c, ch) || ch == '"' || ch == '\'')
        return true;
    if ((ch == '/' && c1 == '*') || (ch == '-' && c1 == '-') || (!number && ch == '<' && c1 == '<'))
        return true;
    uint32_t code = 0;
    if (!cakpisp(c, b, pos, len, &code, extra))
        return false;
    return !(number && code == 387);
}

// The same test on the character under a multi-byte cursor.
bool word_end_at(ca_context *c, const char *b, esv_iter *it, ca_list *extra, bool number, uint32_t *code)
{
    const esv_global *g = &c->global;
    if (esv_iter_is(it, 0, g) || esv_iter_is_space(it, g) || esv_iter_is(it, '"', g) || esv_iter_is(it, '\'', g))
        return true;
    if ((esv_iter_is(it, '/', g) && esv_iter_peek_is(it, 1, '*', g)) ||
        (esv_iter_is(it, '-', g) && esv_iter_peek_is(it, 1, '-', g)) ||
        (!number && esv_iter_is(it, '<', g) && esv_iter_peek_is(it, 1, '<', g)))
        return true;
    // Symbols are single bytes, which match as bytes of the buffer.
    const auto at = static_cast<uint32_t>(it->position - it->start);
    if (!cakpisp(c, b, at, static_cast<uint32_t>(it->length - 1), code, extra))
        return false;
    return !(number && *code == 387);
}

// What the machine asks about the characters at the position: in a single-byte set the
// bytes of the scan buffer, in a multi-byte set the characters under the cursor, where a
// character equals one of the ASCII characters tested only when it is that single byte.
struct Chars {
    ca_context *c;
    const char *b;
    uint32_t pos, len;
    esv_iter *it;
    bool single;
    ca_list *extra;

    unsigned char byte(uint32_t k) const
    {
        return k == 0 ? static_cast<unsigned char>(b[pos]) : pos + k - 1 < len ? static_cast<unsigned char>(b[pos + k]) : 0;
    }
    // The k-th character from here (0: this one) is ch.
    bool is(uint32_t k, char ch) const
    {
        if (single)
            return byte(k) == static_cast<unsigned char>(ch);
        return k == 0 ? esv_iter_is(it, static_cast<unsigned char>(ch), &c->global)
                      : esv_iter_peek_is(it, k, static_cast<unsigned char>(ch), &c->global);
    }
    bool space() const { return single ? is_space(c, byte(0)) : esv_iter_is_space(it, &c->global); }
    bool alpha() const { return single ? is_alpha(c, byte(0)) : esv_iter_is_alpha(it, &c->global); }
    bool digit() const { return single ? is_digit(c, byte(0)) : esv_iter_is_digit(it, &c->global); }
    bool alnum() const { return single ? is_alnum(c, byte(0)) : esv_iter_is_alnum(it, &c->global); }
    bool word_end(bool number) const
    {
        if (single)
            return ::word_end(c, b, pos, len, extra, number);
        uint32_t code = 0;
        return number ? cakpmnumrhs(c, b, pos, len, &code, it, extra) : cakpmkywrhs(c, b, pos, len, &code, it, extra);
    }
    uint32_t symbol(uint32_t *code) const
    {
        if (single)
            return cakpisp(c, b, pos, len, code, extra);
        return cakpisp(c, b, static_cast<uint32_t>(it->position - it->start), static_cast<uint32_t>(it->length - 1),
                       code, extra);
    }
    // The character after this one is a digit.
    bool digit_next() const
    {
        if (single)
            return is_digit(c, byte(1));
        unsigned char next = 0;
        esv_iter copy{};
        cakplookahead(c, b, pos, len, it, &next, &copy);
        return esv_iter_is_digit(&copy, &c->global);
    }
};

}  // namespace

uint32_t cakplookahead(ca_context *context, const char *lowered, uint32_t position, uint32_t length, esv_iter *cursor,
                       unsigned char *byte, esv_iter *copy)
{
    if (!cursor || cursor->single_byte) {
        *byte = position < length ? static_cast<unsigned char>(lowered[position + 1]) : 0;
        return 0;
    }
    *copy = *cursor;
    esv_iter_next(copy, &context->global);
    return 0;
}

uint32_t cakpmkywrhs(ca_context *context, const char *lowered, uint32_t, uint32_t, uint32_t *code, esv_iter *cursor,
                     ca_list *extra)
{
    return word_end_at(context, lowered, cursor, extra, false, code) ? 1 : 0;
}

uint32_t cakpmnumrhs(ca_context *context, const char *lowered, uint32_t, uint32_t, uint32_t *code, esv_iter *cursor,
                     ca_list *extra)
{
    return word_end_at(context, lowered, cursor, extra, true, code) ? 1 : 0;
}

uint32_t cakpdelta(ca_context *context, uint32_t state, const char *b, uint32_t pos, uint32_t len, uint32_t *code,
                   esv_iter *cursor, int single_byte, uint32_t, ca_list *extra)
{
    const Chars ch{context, b, pos, len, cursor, single_byte != 0, extra};
    switch (state) {
    case 0: {
        if (ch.is(0, '\''))
            return 6;
        if (ch.is(0, '"'))
            return 7;
        if (ch.is(0, '/') && ch.is(1, '*'))
            return ch.is(2, '+') ? 10 : 9;
        if (ch.is(0, '-') && ch.is(1, '-'))
            return ch.is(2, '+') ? 12 : 11;
        if (ch.is(0, '<') && ch.is(1, '<'))
            return 8;
        if (ch.is(0, 0) || ch.space())
            return 0;
        if (ch.alpha())
            return 13;
        if (ch.digit())
            return 18;
        uint32_t n = ch.symbol(code);
        if (n == 0)
            return 26;
        if (n == 1 && *code == 387 && ch.digit_next()) {
            *code = 0;
            return 19;
        }
        return n == 3 ? 14 : n == 2 ? 15 : 16;
    }
    case 6:
    case 7: {
        char q = state == 6 ? '\'' : '"';
        if (ch.is(0, q) && ch.is(1, q))
            return state == 6 ? 25 : 24;
        if (ch.is(0, q))
            return 16;
        if (ch.is(0, 0))
            return state == 6 ? 3 : 4;
        return state;
    }
    case 8:
        if (ch.is(0, '>') && ch.is(1, '>'))
            return 15;
        return ch.is(0, 0) ? 5 : 8;
    case 9:
    case 10:
        if (ch.is(0, '*') && ch.is(1, '/'))
            return 15;
        return ch.is(0, 0) ? 1 : state;
    case 11:
    case 12:
        return ch.is(0, '\n') || ch.is(0, 0) ? 17 : state;
    case 13:
        if (ch.alnum() || ch.is(0, '$') || ch.is(0, '_') || ch.is(0, '#'))
            return 13;
        return ch.word_end(false) ? 17 : 26;
    case 18:
        if (ch.digit())
            return 18;
        if (ch.word_end(true))
            return 17;
        if (ch.is(0, '.'))
            return 19;
        if (ch.is(0, 'e'))
            return 21;
        if (ch.is(0, 'k') || ch.is(0, 'm'))
            return 22;
        return 26;
    case 19:
        if (ch.digit())
            return 19;
        if (ch.is(0, 'e'))
            return 21;
        return ch.word_end(true) ? 17 : 26;
    case 20:
        if (ch.digit())
            return 20;
        return ch.word_end(true) ? 17 : 26;
    case 21:
        if (ch.digit() || ch.is(0, '+') || ch.is(0, '-'))
            return 20;
        return ch.word_end(true) ? 17 : 26;
    case 22:
        return ch.word_end(true) ? 17 : 26;
    default:
        return state;
    }
}

uint32_t cakpqconvert(uint32_t start_state)
{
    static const uint32_t states[] = {0, 9, 11, 6, 7, 8};
    return start_state <= 5 ? states[start_state] : 26;
}

uint32_t cakpq2t(uint32_t state)
{
    static const uint32_t codes[] = {403, 394, 396, 398, 402, 400, 397, 401, 399, 393, 405, 395, 406};
    if (state <= 12)
        return codes[state];
    return state == 18 || state == 19 ? CAKA_NUMBER : CAKA_IDENTIFIER;
}

uint32_t cakptadd(ca_context *context, ca_token_stream *stream, uint32_t offset, uint32_t length,
                  uint32_t code)
{
    auto *t = static_cast<ca_token *>(context->allocate(context, sizeof(ca_token)));
    if (!t || calpinsert(context, stream->tokens, -2, reinterpret_cast<uintptr_t>(t))) {
        if (t)
            context->free(context, t);
        caxer0push(context, CAKA_ERR_TOKEN);
        return CAKA_ERR_TOKEN;
    }
    *t = {code, offset, length, nullptr};
    return 0;
}

uint32_t cakptfree(ca_context *context, ca_token *token)
{
    if (token) {
        if (token->hint && token->hint != token)
            context->rfree(context, token->hint);
        context->free(context, token);
    }
    return 0;
}

ca_token_stream *cakpdestroy(ca_context *context, ca_token_stream *stream)
{
    if (!stream)
        return nullptr;
    if (stream->tokens) {
        for (int32_t i = 0; i < stream->tokens->count; i++)
            cakptfree(context, reinterpret_cast<ca_token *>(stream->tokens->items[i]));
        calpdestroy(context, stream->tokens);
    }
    if (stream->weight == 0 && stream->text)
        context->free(context, stream->text);
    context->free(context, stream);
    return nullptr;
}

namespace {

// Hands one token to the callback and keeps it when the answer says so; the answer (or the
// driver's flag without a callback) comes back through *flag.
uint32_t cakpaction(ca_context *context, ca_token_stream *stream, const char *text, uint32_t code,
                   uint32_t start, uint32_t length, uint8_t *flag, cakp_callback callback,
                   uintptr_t argument)
{
    uint32_t cell = code;
    if (callback)
        *flag = callback(argument, text + start, length, code, &cell);
    if (*flag == 0 || *flag == 1)
        return cakptadd(context, stream, start, length, cell);
    return 0;
}

}  // namespace

ca_token_stream *cakpxcreate(ca_context *context, const char *text, uint32_t weight, uint32_t mode,
                             cakp_callback callback, uintptr_t argument, uint32_t start_state,
                             ca_list **extra_list, int use)
{
    ca_list *extra = use && extra_list ? *extra_list : nullptr;
    auto *s = static_cast<ca_token_stream *>(context->allocate(context, sizeof(ca_token_stream)));
    if (!s)
        return nullptr;
    s->mode = mode;
    auto length = static_cast<uint32_t>(std::strlen(text));
    char *buffer = nullptr;
    auto fail = [&]() -> ca_token_stream * {
        if (buffer)
            context->free(context, buffer);
        s->state = 26;
        return cakpdestroy(context, s);
    };
    s->tokens = calpcreate(context, 10, nullptr);
    if (!s->tokens) {
        caxer0push(context, CAKA_ERR_LIST);
        return fail();
    }
    s->weight = weight;
    if (weight == 0) {
        s->text = static_cast<char *>(context->allocate(context, length + 1));
        if (!s->text)
            return fail();
        std::memcpy(s->text, text, length + 1);
    } else {
        s->text = const_cast<char *>(text);
    }
    s->length = length;
    buffer = static_cast<char *>(context->allocate(context, length + 2));
    if (!buffer)
        return fail();
    esv_str_lower_n(buffer, length + 1, text, length + 1, context->langp, &context->global);

    // The walk: pos is the byte offset of the current character. In a multi-byte set a
    // cursor over the scan buffer and its NUL stands there and measures the characters.
    const bool single = !context->langp || (context->langp->flags & ESV_LANG_SINGLE_BYTE);
    esv_iter cursor{};
    if (!single)
        esv_iter_init(buffer, length + 1, &cursor, context->langp, &context->global, 0);
    uint32_t pos = 0;
    // The byte offset just after the k-th character from the current one (0: this one).
    auto after = [&](int k) -> uint32_t {
        if (single)
            return pos + static_cast<uint32_t>(k) + 1;
        esv_iter c = cursor;
        for (int i = 0; i <= k; i++)
            esv_iter_next(&c, &context->global);
        return static_cast<uint32_t>(c.position - c.start);
    };
    auto go = [&](uint32_t to) {
        pos = to;
        if (!single)
            cursor.position = cursor.start + to;
    };

    uint32_t state = 0, code = 0;
    int64_t start = -1;
    if (start_state != 0) {
        state = cakpqconvert(start_state);
        if (state == 26) {
            caxer0push(context, CAKA_ERR_STATE);
            return fail();
        }
        start = 0;
        code = cakpq2t(state);
    }
    s->state = state;
    while (pos <= length) {
        // Inside a string, quoted name, label or comment of a single-byte text only a byte
        // that can end it changes the state, and the bytes before it add nothing to the
        // token begun: the walk passes over them at once.
        if (single && start >= 0 && code != 0)
            pos = inside_until_end(state, buffer, pos, length);
        state = cakpdelta(context, state, buffer, pos, length, &code, single ? nullptr : &cursor, single, 0, extra);
        s->state = state;
        uint32_t token_length = 0, resume = 0;
        switch (state) {
        case 1: case 2: case 3: case 4: case 5: {
            uint8_t flag = 0;
            code = cakpq2t(state);
            if (cakpaction(context, s, text, code, static_cast<uint32_t>(start), pos - static_cast<uint32_t>(start),
                          &flag, callback, argument))
                return fail();
            context->free(context, buffer);
            return s;
        }
        case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 18: case 19:
            if (code == 0)
                code = cakpq2t(state);
            if (start < 0)
                start = pos;
            break;
        case 13:
            if (start < 0)
                start = pos;
            break;
        case 14:
            start = pos;
            resume = after(2);
            token_length = resume - pos;
            break;
        case 15:
            if (start < 0)
                start = pos;
            resume = after(1);
            token_length = resume - static_cast<uint32_t>(start);
            break;
        case 16:
            if (start < 0)
                start = pos;
            resume = after(0);
            token_length = resume - static_cast<uint32_t>(start);
            break;
        case 17:
            resume = pos;
            token_length = pos - static_cast<uint32_t>(start);
            break;
        case 24:
            go(after(0));
            state = 7;
            break;
        case 25:
            go(after(0));
            state = 6;
            break;
        case 26: {
            if (start < 0)
                start = pos;
            uint8_t flag = 0;
            if (cakpaction(context, s, text, 0, static_cast<uint32_t>(start), after(0) - static_cast<uint32_t>(start),
                          &flag, callback, argument))
                return fail();
            if (flag == 0 || flag == 2) {
                context->free(context, buffer);
                return s;
            }
            state = 0;
            start = -1;
            code = 0;
            break;
        }
        default:
            break;
        }
        if (state >= 14 && state <= 17) {
            if (code == 0)
                code = mode == 1 ? uint32_t(CAKA_IDENTIFIER) : cakpikw(context, buffer, static_cast<uint32_t>(start), token_length);
            uint8_t flag = 1;
            if (cakpaction(context, s, text, code, static_cast<uint32_t>(start), token_length, &flag, callback, argument))
                return fail();
            if (flag == 0 || flag == 2) {
                context->free(context, buffer);
                return s;
            }
            state = 0;
            s->state = 0;
            start = -1;
            code = 0;
            // The scan goes on after the token; a token that ended before this character
            // scans it again.
            go(resume);
            continue;
        }
        go(after(0));
    }
    context->free(context, buffer);
    return s;
}

ca_token_stream *cakpcreate(ca_context *context, const char *text, uint32_t weight, uint32_t mode,
                            cakp_callback callback, uintptr_t argument, uint32_t start_state)
{
    return cakpxcreate(context, text, weight, mode, callback, argument, start_state, nullptr, 0);
}

uint32_t cakosgstate(ca_context *, ca_token_stream *stream)
{
    return stream->state;
}

uint32_t cakosgmode(ca_context *, ca_token_stream *stream)
{
    return stream->mode;
}

const char *cakosgtext(ca_context *, ca_token_stream *stream)
{
    return stream ? stream->text : nullptr;
}

int32_t cakosgnumtokens(ca_context *, ca_token_stream *stream)
{
    return stream && stream->tokens ? stream->tokens->count : 0;
}

void cakosget(ca_context *, ca_token_stream *stream, uint32_t *state, uint32_t *mode, uint32_t *weight,
              const char **text, int32_t *count)
{
    if (!stream)
        return;
    if (state)
        *state = stream->state;
    if (mode)
        *mode = stream->mode;
    if (weight)
        *weight = stream->weight;
    if (text)
        *text = stream->text;
    if (count && stream->tokens)
        *count = stream->tokens->count;
}

uint32_t cakosgweight(ca_context *, ca_token_stream *stream)
{
    return stream->weight;
}

uint32_t cakosset(ca_context *context, ca_token_stream *stream, const char *text)
{
    if (stream->weight != 0) {
        stream->text = const_cast<char *>(text);
        stream->length = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
        return 0;
    }
    // An owned text: the new copy is made before the old one goes, so a failure leaves the
    // stream as it was.
    char *copy = nullptr;
    uint32_t length = 0;
    if (text) {
        length = static_cast<uint32_t>(std::strlen(text));
        copy = static_cast<char *>(context->allocate(context, length + 1));
        if (!copy) {
            caxer0push(context, CAKA_ERR_NOMEM);
            return CAKA_ERR_NOMEM;
        }
        std::memcpy(copy, text, length + 1);
    }
    if (stream->text)
        context->free(context, stream->text);
    stream->text = copy;
    stream->length = length;
    return 0;
}

uint32_t cakonget(ca_context *context, ca_token_stream *stream, int32_t index, uint32_t *type,
                  uint32_t *offset, uint32_t *length, const char **contents)
{
    stream->tokens->cursor = index;
    auto *t = static_cast<ca_token *>(caxrmlock(context, reinterpret_cast<ca_rhandle>(stream->tokens->items[index])));
    if (!t)
        return caxercode(context);
    if (type)
        *type = t->type;
    if (offset)
        *offset = t->offset;
    if (length)
        *length = t->length;
    if (contents)
        *contents = stream->text ? stream->text + t->offset : nullptr;
    caxrmunlock(context, reinterpret_cast<ca_rhandle>(stream->tokens->items[index]));
    return 0;
}

uint32_t cakongtype(ca_context *context, ca_token_stream *stream, int32_t index)
{
    uint32_t v = 0;
    return cakonget(context, stream, index, &v, nullptr, nullptr, nullptr) ? 0 : v;
}

uint32_t cakongoffset(ca_context *context, ca_token_stream *stream, int32_t index)
{
    uint32_t v = 0;
    return cakonget(context, stream, index, nullptr, &v, nullptr, nullptr) ? 0 : v;
}

uint32_t cakonglength(ca_context *context, ca_token_stream *stream, int32_t index)
{
    uint32_t v = 0;
    return cakonget(context, stream, index, nullptr, nullptr, &v, nullptr) ? 0 : v;
}

const char *cakongcontents(ca_context *context, ca_token_stream *stream, int32_t index)
{
    const char *v = nullptr;
    return cakonget(context, stream, index, nullptr, nullptr, nullptr, &v) ? nullptr : v;
}

void cakonset(ca_context *context, ca_token_stream *stream, int32_t index, uint32_t code)
{
    if (caxmlbegin(context))
        return;
    stream->tokens->cursor = index;
    auto handle = reinterpret_cast<ca_rhandle>(stream->tokens->items[index]);
    auto *t = static_cast<ca_token *>(caxrllock(context, handle));
    if (!t) {
        caxmlrollback(context);
        return;
    }
    t->type = code;
    if (caxrlunlock(context, handle)) {
        caxmlrollback(context);
        return;
    }
    caxmlend(context);
}

namespace {

bool single_byte(ca_context *context)
{
    return !context->langp || (context->langp->flags & ESV_LANG_SINGLE_BYTE);
}

uint32_t offset_of(const esv_iter &it)
{
    return static_cast<uint32_t>(it.position - it.start);
}

// The byte length of the character under a cursor.
uint32_t char_bytes(const esv_iter *it, const esv_global *g)
{
    esv_iter copy = *it;
    return esv_iter_next(&copy, g);
}

}  // namespace

uint32_t cakongvalue(ca_context *context, const char *text, uint32_t length, uint32_t, char *output,
                     uint32_t size, int dequote)
{
    if (!single_byte(context)) {
        // Character by character: the leading quote costs one byte of the room, the closing
        // one goes only when it matches the leading one, and no NUL follows.
        const esv_global *g = &context->global;
        esv_iter in{};
        esv_iter_init(text, length, &in, context->langp, g, 0);
        uint32_t quote = 0, end = length, room = size;
        if (dequote && length > 0 && (esv_iter_is(&in, '"', g) || esv_iter_is(&in, '\'', g))) {
            quote = static_cast<unsigned char>(text[0]);
            esv_iter_next(&in, g);
            room = room ? room - 1 : 0;
            esv_iter last = in;
            for (esv_iter walk = in; offset_of(walk) < length && esv_iter_next(&walk, g) != 0;)
                if (offset_of(walk) < length)
                    last = walk;
            if (offset_of(last) < length && esv_iter_is(&last, quote, g))
                end = offset_of(last);
        }
        uint32_t n = 0;
        while (offset_of(in) < end) {
            if (quote && esv_iter_is(&in, quote, g) && esv_iter_peek_is(&in, 1, quote, g) && offset_of(in) + 1 < end)
                esv_iter_next(&in, g);
            uint32_t bytes = char_bytes(&in, g);
            if (n + bytes > room)
                break;
            std::memcpy(output + n, in.position, bytes);
            n += bytes;
            esv_iter_next(&in, g);
        }
        return n;
    }
    uint32_t from = 0;
    char quote = 0;
    if (dequote && length > 0 && (text[0] == '"' || text[0] == '\'')) {
        quote = text[0];
        from = 1;
    }
    if (dequote && length > from && (text[length - 1] == '"' || text[length - 1] == '\''))
        length--;
    uint32_t n = 0;
    for (uint32_t i = from; i < length && n < size; i++) {
        if (quote && text[i] == quote && i + 1 < length && text[i + 1] == quote)
            i++;
        output[n++] = text[i];
    }
    output[n] = 0;
    return n;
}

int32_t cakonfind(ca_context *context, ca_token_stream *stream, int32_t start, uint32_t code)
{
    if (start < 0)
        return -1;
    for (int32_t i = start; i < cakosgnumtokens(context, stream); i++)
        if (reinterpret_cast<ca_token *>(stream->tokens->items[i])->type == code)
            return i;
    return -1;
}

uint32_t cakonwhite(ca_context *context, ca_token_stream *stream, int32_t index, char *output, uint32_t size)
{
    if (!stream->text)
        return 0;
    uint32_t from = 0;
    if (index >= 0) {
        auto *t = reinterpret_cast<ca_token *>(stream->tokens->items[index]);
        from = t->offset + t->length;
    }
    if (from >= stream->length)
        return 0;
    const char *text = stream->text + from;
    const uint32_t left = stream->length - from;
    if (single_byte(context)) {
        // The whole run is measured; as much of it as fits is copied.
        uint32_t n = 0;
        while (n < left && is_space(context, static_cast<unsigned char>(text[n]))) {
            if (output && n < size)
                output[n] = text[n];
            n++;
        }
        return n;
    }
    // With an output the run is copied character by character while the characters fit,
    // and the result is what was written; without one it is the run's byte length.
    const esv_global *g = &context->global;
    esv_iter it{};
    esv_iter_init(text, left, &it, context->langp, g, 0);
    uint32_t n = 0;
    while (offset_of(it) < left && esv_iter_is_space(&it, g)) {
        uint32_t bytes = char_bytes(&it, g);
        if (output) {
            if (n + bytes > size)
                break;
            std::memcpy(output + n, it.position, bytes);
        }
        n += bytes;
        esv_iter_next(&it, g);
    }
    return n;
}

uint32_t cakonwlen(ca_context *, ca_token_stream *stream, int32_t index)
{
    auto token = [&](int32_t i) { return reinterpret_cast<ca_token *>(stream->tokens->items[i]); };
    if (index < 0)
        return stream->tokens->count ? token(0)->offset : stream->length;
    uint32_t end = token(index)->offset + token(index)->length;
    uint32_t next = index + 1 < stream->tokens->count ? token(index + 1)->offset : stream->length;
    return next - end;
}

namespace {

void range(ca_token_stream *stream, int32_t first, int32_t last, int kind, uint32_t &from, uint32_t &to)
{
    auto *a = reinterpret_cast<ca_token *>(stream->tokens->items[first]);
    auto *b = reinterpret_cast<ca_token *>(stream->tokens->items[last]);
    from = a->offset + (kind == 0 || kind == 1 ? a->length : 0);
    to = b->offset + (kind == 0 || kind == 2 ? 0 : b->length);
}

}  // namespace

uint32_t cakorlen(ca_context *, ca_token_stream *stream, int32_t first, int32_t last, int kind)
{
    uint32_t from, to;
    range(stream, first, last, kind, from, to);
    return to > from ? to - from : 0;
}

uint32_t cakorassemble(ca_context *, ca_token_stream *stream, int32_t first, int32_t last, int kind,
                       char *output, uint32_t size)
{
    if (!stream->text || !output || size == 0)
        return 0;
    uint32_t from, to;
    range(stream, first, last, kind, from, to);
    uint32_t n = to > from ? to - from : 0;
    if (n > size)
        n = size;
    std::memcpy(output, stream->text + from, n);
    return n;
}
