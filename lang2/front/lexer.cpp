// The second-generation scanner: Quarro source from the host, read into a growing statement
// buffer, as tokens with their lines and character columns; lexical faults are numbered
// messages through the host's message slot, and scanning goes on after each.
#include "front.h"
#include "internal_errors.h"

#include <cstring>

namespace {

constexpr uint32_t read_chunk = 4096;
constexpr int32_t identifier_limit = 30;

// Makes `n` bytes from the scan position readable, reading the host's source and growing the
// buffer as needed; fewer only at the end of the source. Bytes past the source read as 0.
void ensure(ph1_lexer_state *lx, uint32_t n)
{
    while (!lx->source_ended && lx->buffer_used - static_cast<uint32_t>(lx->scan - lx->buffer_start) < n) {
        if (lx->buffer_used + read_chunk > lx->buffer_length) {
            ph1_buffer_rebase(lx);
            continue;
        }
        const uint32_t got = lx->reader(lx->reader_state, lx->buffer_start + lx->buffer_used, read_chunk);
        if (got == 0 || got > read_chunk)
            lx->source_ended = 1;
        else
            lx->buffer_used += got;
    }
}

uint32_t held(const ph1_lexer_state *lx) { return lx->buffer_used - static_cast<uint32_t>(lx->scan - lx->buffer_start); }

// The byte `k` after the scan position, 0 past the source.
unsigned char peek(ph1_lexer_state *lx, uint32_t k = 0)
{
    ensure(lx, k + 1);
    return k < held(lx) ? static_cast<unsigned char>(lx->scan[k]) : 0;
}

bool at_end(ph1_lexer_state *lx) { return (ensure(lx, 1), held(lx) == 0); }

// Steps over one character: a newline starts the next line, anything else is one column.
void advance(ph1_lexer_state *lx)
{
    if (at_end(lx))
        return;
    const unsigned char c = static_cast<unsigned char>(*lx->scan);
    uint32_t n = 1;
    if (!lx->byte_semantics) {
        ensure(lx, 4);
        n = static_cast<uint32_t>(ls_scan_step(&lx->iterator));
        if (n == 0 || n > held(lx))
            n = 1;
    }
    lx->scan += n;
    if (c == '\n') {
        ++lx->line;
        lx->column = 1;
    } else {
        ++lx->column;
    }
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(const ph1_lexer_state *lx, unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && !lx->byte_semantics);
}
bool is_name_char(const ph1_lexer_state *lx, unsigned char c)
{
    return is_letter(lx, c) || is_digit(c) || c == '_' || c == '$' || c == '#';
}

void report(ph1_lexer_state *lx, int32_t number, int32_t line, int32_t column, const char *text)
{
    ++lx->errors;
    pcmmsg(lx->ectx, number, 2, line, column, 0, text, nullptr, nullptr, nullptr);
}

uint32_t offset_of(const ph1_lexer_state *lx) { return static_cast<uint32_t>(lx->scan - lx->buffer_start); }

// What each byte is to the runs below; bytes from 0x80 up are none of these, as they belong
// to the session's character set and go one character at a time through advance().
enum : uint8_t { BYTE_NAME = 1, BYTE_DIGIT = 2, BYTE_BLANK = 4 };

constexpr struct byte_table {
    uint8_t of[256];
    constexpr byte_table() : of{}
    {
        for (int c = 0; c < 128; ++c) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'), digit = c >= '0' && c <= '9';
            of[c] = static_cast<uint8_t>((letter || digit || c == '_' || c == '$' || c == '#' ? BYTE_NAME : 0) |
                                         (digit ? BYTE_DIGIT : 0));
        }
        for (const char *p = " \t\r\n\f\v"; *p; ++p)
            of[static_cast<unsigned char>(*p)] |= BYTE_BLANK;
    }
} bytes;

// Steps over the ASCII bytes from the scan position on until one that `stop` names or the end
// of the source, reading the source as it goes; `stop` names every byte from 0x80 up, which
// belongs to the session's character set. An ASCII byte is one character in every character
// set, so a run moves the column by its length and the iterator by as many bytes, which is
// what advance() would do a byte at a time; a newline starts the next line. A run whose stop
// names the newline (`Newlines` false) counts no lines. The count of bytes stepped over.
template <bool Newlines, class Stop>
uint32_t ascii_run(ph1_lexer_state *lx, Stop stop)
{
    uint32_t total = 0;
    for (;;) {
        const char *const from = lx->scan, *const end = lx->buffer_start + lx->buffer_used;
        const char *at = from;
        if constexpr (Newlines) {
            int32_t line = lx->line, column = lx->column;
            for (; at < end; ++at) {
                const unsigned char c = static_cast<unsigned char>(*at);
                if (stop(c))
                    break;
                if (c == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
            lx->line = line;
            lx->column = column;
        } else {
            while (at < end && !stop(static_cast<unsigned char>(*at)))
                ++at;
            lx->column += static_cast<int32_t>(at - from);
        }
        const uint32_t n = static_cast<uint32_t>(at - from);
        lx->scan += n;
        total += n;
        if (!lx->byte_semantics && n)
            ls_scan_advance(&lx->iterator, n);
        if (at < end || lx->source_ended)
            return total;
        ensure(lx, 1);
        if (held(lx) == 0)
            return total;
    }
}

// Letters, digits, '_', '$' and '#' after the first letter; the count of characters.
int32_t name_chars(ph1_lexer_state *lx)
{
    int32_t count = 0;
    for (;;) {
        count += static_cast<int32_t>(ascii_run<false>(lx, [](unsigned char c) { return !(bytes.of[c] & BYTE_NAME); }));
        const unsigned char c = peek(lx);
        if (c < 0x80 || !is_name_char(lx, c))
            return count;
        advance(lx);
        ++count;
    }
}

void digits(ph1_lexer_state *lx)
{
    ascii_run<false>(lx, [](unsigned char c) { return !(bytes.of[c] & BYTE_DIGIT); });
}

void skip_blanks_and_comments(ph1_lexer_state *lx)
{
    for (;;) {
        ascii_run<true>(lx, [](unsigned char c) { return !(bytes.of[c] & BYTE_BLANK); });
        const unsigned char c = peek(lx);
        if (c == '-' && peek(lx, 1) == '-') {
            for (;;) {
                ascii_run<false>(lx, [](unsigned char b) { return b == '\n' || b >= 0x80; });
                if (at_end(lx) || peek(lx) == '\n')
                    break;
                advance(lx);
            }
        } else if (c == '/' && peek(lx, 1) == '*') {
            const int32_t line = lx->line, column = lx->column;
            advance(lx);
            advance(lx);
            for (;;) {
                ascii_run<true>(lx, [](unsigned char b) { return b == '*' || b >= 0x80; });
                if (at_end(lx) || (peek(lx) == '*' && peek(lx, 1) == '/'))
                    break;
                advance(lx);
            }
            if (at_end(lx)) {
                report(lx, PH1_MSG_OPEN_COMMENT, line, column, nullptr);
                return;
            }
            advance(lx);
            advance(lx);
        } else {
            return;
        }
    }
}

void number(ph1_lexer_state *lx, ph1_token *t)
{
    t->kind = PXN_T_INTEGER;
    digits(lx);
    // "1..10" is a range, not a real.
    if (peek(lx) == '.' && peek(lx, 1) != '.') {
        t->kind = PXN_T_REAL;
        advance(lx);
        digits(lx);
    }
    const unsigned char e = peek(lx);
    if (e == 'E' || e == 'e') {
        const unsigned char s = peek(lx, 1);
        const uint32_t digit_at = (s == '+' || s == '-') ? 2 : 1;
        if (is_digit(peek(lx, digit_at))) {
            t->kind = PXN_T_REAL;
            for (uint32_t i = 0; i < digit_at; ++i)
                advance(lx);
            digits(lx);
        }
    }
}

// A quoted text after its opening quote: a string runs to its closing quote (a doubled quote
// stands for one), a quoted identifier must close on its own line.
bool quoted(ph1_lexer_state *lx, unsigned char quote, bool one_line)
{
    for (;;) {
        ascii_run<true>(lx, [quote, one_line](unsigned char c) {
            return c == quote || c >= 0x80 || (one_line && c == '\n');
        });
        if (at_end(lx))
            return false;
        const unsigned char c = peek(lx);
        if (one_line && c == '\n')
            return false;
        if (c == quote) {
            if (quote == '\'' && peek(lx, 1) == '\'') {
                advance(lx);
                advance(lx);
                continue;
            }
            return true;
        }
        advance(lx);
    }
}

// The two-character symbols, 0 for a pair that is none.
int32_t pair_symbol(unsigned char c, unsigned char next)
{
    switch (c) {
    case '*': return next == '*' ? PXN_T_POWER : 0;
    case '|': return next == '|' ? PXN_T_CONCAT : 0;
    case ':': return next == '=' ? PXN_T_ASSIGN : 0;
    case '=': return next == '>' ? PXN_T_ARROW : 0;
    case '.': return next == '.' ? PXN_T_RANGE : 0;
    case '!':
    case '~':
    case '^': return next == '=' ? PXN_T_NE : 0;
    case '<': return next == '>' ? PXN_T_NE : next == '=' ? PXN_T_LE : next == '<' ? PXN_T_LABEL_OPEN : 0;
    case '>': return next == '=' ? PXN_T_GE : next == '>' ? PXN_T_LABEL_CLOSE : 0;
    default: return 0;
    }
}

int32_t single_symbol(unsigned char c)
{
    switch (c) {
    case '+': return PXN_T_PLUS;
    case '-': return PXN_T_MINUS;
    case '*': return PXN_T_STAR;
    case '/': return PXN_T_SLASH;
    case '=': return PXN_T_EQ;
    case '<': return PXN_T_LT;
    case '>': return PXN_T_GT;
    case '.': return PXN_T_DOT;
    case ',': return PXN_T_COMMA;
    case ';': return PXN_T_SEMICOLON;
    case ':': return PXN_T_COLON;
    case '(': return PXN_T_LPAREN;
    case ')': return PXN_T_RPAREN;
    case '%': return PXN_T_PERCENT;
    case '@': return PXN_T_AT;
    case '&': return PXN_T_AMPERSAND;
    case '{': return PXN_T_LBRACE;
    case '}': return PXN_T_RBRACE;
    default: return PXN_T_ERROR;
    }
}

} // namespace

extern "C" {

void ph1_lexer_open(ph1_lexer_state *lx, psi_engine_context *ectx, ph1_source_reader reader, void *reader_state,
                    uint32_t initial)
{
    std::memset(lx, 0, sizeof *lx);
    lx->ectx = ectx;
    lx->reader = reader;
    lx->reader_state = reader_state;
    lx->buffer_length = initial < 16 ? 16 : initial;
    lx->buffer_start = static_cast<char *>(
        kghalf(ectx->kctx, ectx->call_heap, lx->buffer_length, 1, nullptr, "PH1ESB:SQL Statement Buffer"));
    lx->scan = lx->buffer_start;
    lx->line = 1;
    lx->column = 1;
    lx->language = ectx->language ? ectx->language : (ectx->instance ? ectx->instance->default_language : nullptr);
    lx->byte_semantics = !lx->language || ls_is_single_byte(lx->language, ectx->language_env) ? 1 : 0;
    if (!lx->byte_semantics)
        ls_scan_read(&lx->iterator, lx->buffer_start, lx->buffer_length, lx->language, ectx->language_env);
}

void ph1_lexer_close(ph1_lexer_state *lx)
{
    if (lx->buffer_start)
        kghfrf(lx->ectx->kctx, lx->ectx->call_heap, lx->buffer_start, "PH1ESB:SQL Statement Buffer");
    lx->buffer_start = lx->scan = nullptr;
}

void ph1_grow_sql_buffer(ph1_lexer_state *lx, char **buffer_start, uint32_t *buffer_length, int)
{
    psi_engine_context *ectx = lx->ectx;
    const uint32_t old_length = *buffer_length;
    if (old_length < 2 || old_length > UINT32_MAX / 3 * 2)
        pppjmp(ectx, INTERNAL_LEXER_BUFFER, 0, 0);
    const uint32_t grown = old_length + old_length / 2;
    auto *copy = static_cast<char *>(kghalf(ectx->kctx, ectx->call_heap, grown, 1, nullptr, "PH1ESB:SQL Statement Buffer"));
    std::memcpy(copy, *buffer_start, old_length);
    kghfrf(ectx->kctx, ectx->call_heap, *buffer_start, "PH1ESB:SQL Statement Buffer");
    *buffer_start = copy;
    *buffer_length = grown;
}

void ph1_buffer_rebase(ph1_lexer_state *lx)
{
    const uint32_t offset = static_cast<uint32_t>(lx->scan - lx->buffer_start);
    ph1_grow_sql_buffer(lx, &lx->buffer_start, &lx->buffer_length, 1);
    lx->scan = lx->buffer_start + offset;
    if (lx->byte_semantics)
        return;
    ls_scan_read(&lx->iterator, lx->buffer_start, lx->buffer_length, lx->language, lx->ectx->language_env);
    ls_scan_advance(&lx->iterator, offset);
}

void ph1_next_token(ph1_lexer_state *lx, ph1_token *t)
{
    for (;;) {
        skip_blanks_and_comments(lx);
        t->line = lx->line;
        t->column = lx->column;
        t->offset = offset_of(lx);
        t->length = 0;
        if (at_end(lx)) {
            t->kind = PXN_T_END;
            return;
        }
        const unsigned char c = peek(lx);
        if (is_letter(lx, c)) {
            const int32_t count = name_chars(lx);
            t->length = offset_of(lx) - t->offset;
            t->kind = pxn_word_kind(lx->buffer_start + t->offset, t->length);
            if (count > identifier_limit)
                report(lx, PH1_MSG_IDENTIFIER_TOO_LONG, t->line, t->column, nullptr);
            return;
        }
        if (is_digit(c) || (c == '.' && is_digit(peek(lx, 1)))) {
            number(lx, t);
            t->length = offset_of(lx) - t->offset;
            return;
        }
        if (c == '\'' || c == '"') {
            advance(lx);
            const uint32_t start = offset_of(lx);
            const int32_t column = lx->column;
            const bool closed = quoted(lx, c, c == '"');
            t->offset = start;
            t->length = offset_of(lx) - start;
            if (c == '\'') {
                t->kind = PXN_T_STRING;
                if (!closed)
                    report(lx, PH1_MSG_OPEN_STRING, t->line, t->column, nullptr);
            } else {
                t->kind = PXN_T_QUOTED_IDENTIFIER;
                if (!closed)
                    report(lx, PH1_MSG_OPEN_QUOTED_IDENTIFIER, t->line, t->column, nullptr);
                else if (lx->column - column > identifier_limit)
                    report(lx, PH1_MSG_IDENTIFIER_TOO_LONG, t->line, t->column, nullptr);
            }
            if (closed)
                advance(lx);
            return;
        }
        if (c == ':' && is_letter(lx, peek(lx, 1))) {
            advance(lx);
            t->offset = offset_of(lx);
            name_chars(lx);
            t->length = offset_of(lx) - t->offset;
            t->kind = PXN_T_BIND;
            return;
        }
        if (const int32_t kind = pair_symbol(c, peek(lx, 1))) {
            advance(lx);
            advance(lx);
            t->kind = kind;
            t->length = 2;
            return;
        }
        t->kind = single_symbol(c);
        advance(lx);
        t->length = offset_of(lx) - t->offset;
        if (t->kind != PXN_T_ERROR)
            return;
        // Report the character as its own bytes and scan on.
        char text[8] = {};
        std::memcpy(text, lx->buffer_start + t->offset, t->length < 7 ? t->length : 7);
        report(lx, PH1_MSG_BAD_CHARACTER, t->line, t->column, text);
    }
}

} // extern "C"
