// The lexical scanner: turns the characters of the reader (source_reader.cpp) into tokens,
// recognises keywords, combines IS with a following NOT or NULL, copies number and string
// spellings into host memory, raises the lexical standards flags and serves the parser
// driver's token stream (next, push back, syntax message, release).
//
// Entry points: ph1_token_stream, ph1_next_token, ph1_copy_token, ph1_scan and the token
// classes ph1_identifier, ph1_quoted_identifier, ph1_number, ph1_string, ph1_bind_variable,
// ph1_default_bind_reader; ph1_flag_at and the notice both phases send, ph2_notice.
//
// Two paths give the same tokens: on a single-byte source the usual ones (names, numbers,
// symbols and the blanks around them) are scanned in one run of bytes (plain_token, over the
// run of lexer_internal.h); everything else, and every token of a multi-byte source, goes the
// careful way, one character at a time through the reader (careful_token).
#include "lexer_internal.h"

#include "langsupport.h"

#include <cstdio>
#include <cstring>

const int32_t ph1_kind_name_node = 1;
const int32_t ph1_kind_text = 2;
const int32_t ph1_kind_keyword_node = 3;
const int32_t ph1_kind_code = 4;

namespace {

// How a token that starts with the character goes on a plain source (plain_token): anything
// but a name, a number or a symbol of its own takes the careful path.
enum : uint8_t { START_CAREFUL = 0, START_NAME, START_DIGIT, START_SYMBOL };

// What the ASCII characters are to the single-byte paths; characters from 128 up are the
// character set's business and never plain here.
struct ascii_table {
    uint8_t start[256];
    uint8_t name_upper[256];  // letters upper-cased, digits, underscore; 0 for the rest
    uint8_t name_same[256];   // letters, digits, underscore as they are; 0 for the rest
    uint8_t same[256];        // every byte itself
};

constexpr ascii_table make_ascii_table()
{
    ascii_table t{};
    for (int c = 0; c < 256; ++c) {
        bool lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
        bool name = lower || (c >= 'A' && c <= 'Z') || digit || c == '_';
        t.start[c] = digit ? START_DIGIT : name && c != '_' ? START_NAME : START_CAREFUL;
        t.name_upper[c] = static_cast<uint8_t>(!name ? 0 : lower ? c - 'a' + 'A' : c);
        t.name_same[c] = static_cast<uint8_t>(name ? c : 0);
        t.same[c] = static_cast<uint8_t>(c);
    }
    for (const char *p = "!^~*-:<=>|[]{}()%+,/;"; *p; ++p)
        t.start[static_cast<uint8_t>(*p)] = START_SYMBOL;
    return t;
}

constexpr ascii_table ascii = make_ascii_table();

bool is_letter(const ph1_lexer *lx, int32_t c)
{
    if (c < 128)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const runtime_session *s = lx->ctx;
    return s->language && ls_is_alpha(static_cast<uint32_t>(c), s->language, s->language_env);
}

bool is_digit(int32_t c) { return c >= '0' && c <= '9'; }

bool is_punctuation(const ph1_lexer *lx, int32_t c)
{
    if (c < 128)
        return c > ' ' && c < 127 && !is_letter(lx, c) && !is_digit(c);
    const runtime_session *s = lx->ctx;
    return s->language &&
           (ls_char_class(static_cast<uint32_t>(c), s->language, s->language_env) & LS_CLASS_PUNCT);
}

void clear_text(ph1_lexer *lx)
{
    lx->token_pos = lx->token_buffer;
    lx->token_length = 0;
    lx->token_buffer[0] = '\0';
}

void append_bytes(ph1_lexer *lx, const char *bytes, uint32_t n)
{
    while (static_cast<uint32_t>(lx->token_length) + n + 1 > lx->token_size)
        ph1_grow_token(lx);
    std::memcpy(lx->token_pos, bytes, n);
    lx->token_pos += n;
    lx->token_length += static_cast<int32_t>(n);
    *lx->token_pos = '\0';
}

void append_char(ph1_lexer *lx, char c) { append_bytes(lx, &c, 1); }

// Appends the current character, upper-cased when asked.
void append_current(ph1_lexer *lx, bool upper)
{
    if (upper && lx->current_char >= 'a' && lx->current_char <= 'z') {
        append_char(lx, static_cast<char>(lx->current_char - 'a' + 'A'));
        return;
    }
    if (upper && lx->current_char >= 128) {
        const runtime_session *s = lx->ctx;
        uint32_t u = ls_to_upper(static_cast<uint32_t>(lx->current_char), s->language, s->language_env);
        char bytes[8];
        size_t n = 0;
        if (!lx->single_byte)
            n = ls_encode_char(u, bytes, sizeof bytes, s->language, s->language_env);
        if (n > 1) {
            append_bytes(lx, bytes, static_cast<uint32_t>(n - 1));
            return;
        }
        if (lx->single_byte && u < 256) {
            append_char(lx, static_cast<char>(u));
            return;
        }
    }
    append_bytes(lx, lx->current_bytes, lx->current_width);
}

// Appends the run's current character and those after it to the token text, consuming
// them, while keep(character) holds and the text is under `cap` bytes, each byte mapped
// through `map`. Returns the character it stopped at.
template <class Keep>
int32_t append_in_run(ph1_lexer *lx, ph1_byte_run &run, Keep keep, const uint8_t *map, uint32_t cap)
{
    // `end` is where the text stops: the cap, or the buffer's last byte (which keeps the NUL).
    auto end_of = [lx, cap] {
        uint32_t room = lx->token_size - 1;
        return lx->token_buffer + (cap < room ? cap : room);
    };
    char *out = lx->token_pos, *end = end_of();
    int32_t c = run.current();
    for (; keep(c); c = run.step()) {
        if (out == end) {
            if (static_cast<uint32_t>(out - lx->token_buffer) >= cap)
                break;
            lx->token_pos = out;
            ph1_grow_token(lx);
            out = lx->token_pos;
            end = end_of();
        }
        *out++ = static_cast<char>(map[c]);
    }
    lx->token_length = static_cast<int32_t>(out - lx->token_buffer);
    lx->token_pos = out;
    *out = '\0';
    return c;
}

// append_in_run over a run of its own; false, touching nothing, when the source is not plain.
template <class Keep>
bool append_run(ph1_lexer *lx, Keep keep, const uint8_t *map, uint32_t cap)
{
    if (!ph1_plain_source(lx))
        return false;
    ph1_byte_run run(lx);
    append_in_run(lx, run, keep, map, cap);
    run.finish();
    return true;
}

// Appends and consumes characters while keep(character) holds; keep(0) must be false.
template <class Keep>
void append_while(ph1_lexer *lx, Keep keep)
{
    while (keep(lx->current_char)) {
        if (append_run(lx, keep, ascii.same, UINT32_MAX))
            continue;
        append_current(lx, false);
        ph1_advance(lx);
    }
}

void append_digits(ph1_lexer *lx)
{
    append_while(lx, [](int32_t c) { return is_digit(c); });
}

char *host_copy(ph1_lexer *lx)
{
    uint32_t n = static_cast<uint32_t>(lx->token_length);
    char *copy = static_cast<char *>(pmpalc(lx->ctx, n + 1, 2));
    std::memcpy(copy, lx->token_buffer, n);
    copy[n] = '\0';
    return copy;
}

// Stores the characters of an identifier (quoted or not) under the 30-byte limit: an `@`
// seen before the limit was reported lifts it. Returns when the current character may not
// go on the name; for a quoted identifier `stop` decides instead.
struct name_limit {
    bool unlimited = false;
    bool reported = false;
};

void store_name_char(ph1_lexer *lx, name_limit &limit, bool fold, int32_t site)
{
    if (lx->current_char == '@' && !limit.reported)
        limit.unlimited = true;
    if (static_cast<uint32_t>(lx->token_length) < PH1_NAME_MAX || limit.unlimited) {
        append_current(lx, fold);
    } else if (!limit.reported) {
        limit.reported = true;
        pcmsg3(lx->ctx, PH1_MSG_IDENTIFIER_TOO_LONG, 2, lx->token_line, lx->token_column, site);
        lx->error_status = -1;
    }
}

bool name_char(const ph1_lexer *lx, int32_t c)
{
    return is_letter(lx, c) || is_digit(c) || c == '_' || c == '$' || c == '#' || c == '@';
}

// A letter, digit or underscore; c is a byte of a run.
bool plain_name(int32_t c) { return ascii.name_same[static_cast<uint8_t>(c)] != 0; }

// The rest of an identifier, one character at a time from the current one: what a run of
// plain name characters leaves (the limit, `@`, `$`, `#`, characters from 128 up) and the
// whole name on a multi-byte source. `stepped`: a run has stored the characters before the
// current one, so a `$` or `#` now current was stepped onto.
void careful_name_chars(ph1_lexer *lx, bool stepped)
{
    if (stepped) {
        if (lx->current_char == '$' || lx->current_char == '#')
            ph1_flag_at(lx, PH1_FLAG_DOLLAR_OR_HASH, lx->line, lx->column);
        if (!name_char(lx, lx->current_char))
            return;
    }
    name_limit limit;
    do {
        store_name_char(lx, limit, lx->case_folding != 0, 12);
        ph1_advance(lx);
        if (lx->current_char == '$' || lx->current_char == '#')
            ph1_flag_at(lx, PH1_FLAG_DOLLAR_OR_HASH, lx->line, lx->column);
    } while (name_char(lx, lx->current_char));
}

// The bytes of a plain name as stored, 0 for those that end it: the table both tests and maps.
const uint8_t *name_map(const ph1_lexer *lx) { return lx->case_folding ? ascii.name_upper : ascii.name_same; }

// Appends a run of plain name characters under the name limit (append_in_run).
int32_t append_name_in_run(ph1_lexer *lx, ph1_byte_run &run)
{
    const uint8_t *names = name_map(lx);
    auto keep = [names](int32_t c) { return names[static_cast<uint8_t>(c)] != 0; };
    return append_in_run(lx, run, keep, names, PH1_NAME_MAX);
}

// The characters of an identifier, without the keyword lookup (the bind reader uses this).
void identifier_chars(ph1_lexer *lx)
{
    int32_t before = lx->token_length;
    bool stepped = false;
    if (ph1_plain_source(lx)) {
        ph1_byte_run run(lx);
        append_name_in_run(lx, run);
        run.finish();
        stepped = lx->token_length != before;
    }
    careful_name_chars(lx, stepped);
}

// The code of a one-character symbol. A lone at sign is the grammar's adding operator `&`
// (code 38); punctuation without a symbol of its own is a bad token.
int32_t symbol_code(int32_t c)
{
    switch (c) {
    case '!': case '^': case '~': case '*': case '-': case '.': case ':': case '<': case '=': case '>':
    case '|': case '[': case ']': case '{': case '}': case '(': case ')': case '%': case '+': case ',':
    case '/': case ';':
        return c;
    case '@':
        return '&';
    default:
        return PH1_BAD;
    }
}

// First characters that look at the character after them.
bool pairs_with(int32_t c)
{
    switch (c) {
    case '!': case '^': case '~': case '*': case '-': case '.': case ':': case '<': case '=': case '>': case '|':
        return true;
    default:
        return false;
    }
}

// The code of the two-character symbol `first` `second`, or 0.
int32_t pair_code(int32_t first, int32_t second)
{
    switch (first) {
    case '!': case '^': case '~':
        return second == '=' ? PH1_NOT_EQUAL : 0;
    case '*':
        return second == '*' ? PH1_POWER : 0;
    case '.':
        return second == '.' ? PH1_RANGE_DOTS : 0;
    case ':':
        return second == '=' ? PH1_ASSIGN : 0;
    case '<':
        return second == '=' ? PH1_LESS_EQUAL : second == '<' ? PH1_LABEL_OPEN : second == '>' ? PH1_LESS_GREATER : 0;
    case '=':
        return second == '>' ? PH1_ARROW : 0;
    case '>':
        return second == '=' ? PH1_GREATER_EQUAL : second == '>' ? PH1_LABEL_CLOSE : 0;
    case '|':
        return second == '|' ? PH1_CONCAT : 0;
    default:
        return 0;
    }
}

void count_bracket(ph1_lexer *lx, int32_t c)
{
    switch (c) {
    case '[': ++lx->bracket_depth[0]; break;
    case ']': --lx->bracket_depth[0]; break;
    case '{': ++lx->bracket_depth[1]; break;
    case '}': --lx->bracket_depth[1]; break;
    case '(': ++lx->bracket_depth[2]; break;
    case ')': --lx->bracket_depth[2]; break;
    default: break;
    }
}

// Scans a symbol starting at the current punctuation character. Returns false when the
// symbol opened a line comment, which has been skipped: the caller scans again.
bool symbol(ph1_lexer *lx)
{
    int32_t c = lx->current_char;
    lx->token_code = symbol_code(c);
    if (pairs_with(c)) {
        int32_t next = ph1_peek(lx);
        if (int32_t code = pair_code(c, next)) {
            ph1_advance(lx);
            lx->token_code = code;
        } else if (c == '-' && next == '-') {
            ph1_advance(lx);
            ph1_advance(lx);
            while (!lx->line_ended && lx->current_char != 0) {
                if (!ph1_plain_source(lx)) {
                    ph1_advance(lx);
                    continue;
                }
                ph1_byte_run run(lx);
                while (run.step() != 0 && !run.line_ended()) {
                }
                run.finish();
            }
            lx->current_char = ' ';
            return false;
        } else if (c == '.' && is_digit(next)) {
            ph1_number(lx);
            if (lx->token_code == PH1_NUMBER)
                lx->current_text = host_copy(lx);
            return true;
        } else if (c == ':' && is_letter(lx, next)) {
            ph1_bind_variable(lx);
            return true;
        }
    }
    count_bracket(lx, c);
    append_current(lx, false);
    ph1_advance(lx);
    return true;
}

} // namespace

void ph1_flag_at(ph1_lexer *lx, int32_t number, int32_t line, int32_t column)
{
    if (!lx->flagging)
        return;
    ph2_notice(lx->ctx, PH1_MSG_STANDARDS, 0, line, column, number, "", "", "");
}

int32_t ph2_notice(runtime_session *s, int32_t message, int32_t severity, int32_t line, int32_t column,
                   int32_t reason, const char *t1, const char *t2, const char *t3)
{
    char why[QRO_MSG_MAX + 1];
    if (pcmfmt(s, why, sizeof why, reason, 0, "", "", "", "") > QRO_MSG_MAX)
        pppjmp(s, 55101);
    char text[QRO_MSG_MAX + 1];
    if (pcmfmt(s, text, sizeof text, message, 0, why, t1, t2, t3) > QRO_MSG_MAX)
        pppjmp(s, 55101);
    return s->globals->ops->message(s, s->host, message, severity, line, column, text);
}

namespace {

// The DI_USED_NAME node of the token text, at the token's position, when a unit is being built.
void name_node(ph1_lexer *lx)
{
    syntax_pass_state *st = lx->syntax;
    if (!st)
        return;
    st->line = lx->token_line;
    st->column = lx->token_column;
    lx->current_node = ph1_make_text(st, DI_USED_NAME, lx->token_buffer, 0);
}

// The bind variable's Q_BIND node and, at its first occurrence, the unit's D_BIND_VAR for it.
const char *heap_copy(ph1_lexer *lx, const char *text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(hepgro(lx->ctx, lx->heap, static_cast<uint32_t>(n)));
    std::memcpy(copy, text, n);
    return copy;
}

void bind_nodes(ph1_lexer *lx, uint32_t bind, int32_t number, const char *name, const char *indicator)
{
    syntax_pass_state *st = lx->syntax;
    runtime_session *s = lx->ctx;
    int32_t name_slot = ptaa2b(L_SYMREP), indicator_slot = ptaa2b(L_INDREP), value_slot = ptaa2b(S_VALUE);
    hsh_entry *known = hshgbk(s, name, st->symbols, 1, -1, nullptr);
    uint32_t variable;
    if (known) {
        variable = known->node;
        name = tregnt(s, variable, name_slot, L_SYMREP);
        number = static_cast<int32_t>(tregnu(s, variable, value_slot, S_VALUE));
    } else {
        name = heap_copy(lx, name);
        indicator = heap_copy(lx, indicator);
        variable = ph1_new_node(st, D_BIND_VAR);
        if (number == 0)
            number = lisnum(s, st->binds) + 1;
        tre_set_number(s, variable, static_cast<uint32_t>(number), value_slot, S_VALUE);
        tre_set_text(s, variable, name, name_slot, L_SYMREP);
        hshput(s, name, variable, -1, 0, st->symbols);
        tre_set_text(s, variable, indicator, indicator_slot, L_INDREP);
        tre_set_text(s, bind, indicator, indicator_slot, L_INDREP);
        st->binds = lisapp(s, st->binds, lisins(s, &st->symbols->cells, variable, nullptr));
    }
    tre_set_number(s, bind, static_cast<uint32_t>(number), value_slot, S_VALUE);
    tre_set_text(s, bind, name, name_slot, L_SYMREP);
    tre_set_node(s, bind, variable, ptaa2b(S_DEFN), S_DEFN);
}

} // namespace

namespace {

// The token of an identifier's text: a word of the keyword tables, or a name with its node.
// A flag it raises goes to the position after the name, line and column.
void identifier_word(ph1_lexer *lx, int32_t line, int32_t column)
{
    lx->token_code = PH1_IDENTIFIER;
    size_t n = static_cast<size_t>(lx->token_length);
    if (const ph1_word *word = ph1_find_word(lx->token_buffer, n)) {
        int32_t code = word->code[0] ? word->code[0] : word->code[1];
        if (code) {
            lx->token_code = code;
            return;
        }
        if (word->code[2])
            lx->token_code = word->code[2];
        else if (word->standard && std::memcmp(word->standard, lx->token_buffer, n) == 0)
            ph1_flag_at(lx, PH1_FLAG_STANDARD_WORD, line, column);
    }
    name_node(lx);
}

// A number after its leading digits: the fraction and the exponent.
void number_rest(ph1_lexer *lx)
{
    if (lx->current_char == '.') {
        if (ph1_peek(lx) == '.')
            return;
        append_current(lx, false);
        ph1_advance(lx);
        append_digits(lx);
    }
    if (lx->current_char != 'E' && lx->current_char != 'e')
        return;
    if (lx->current_char == 'e')
        ph1_flag_at(lx, PH1_FLAG_LOWER_EXPONENT, lx->line, lx->column);
    append_char(lx, 'E');
    ph1_advance(lx);
    if (lx->current_char == '+' || lx->current_char == '-') {
        append_current(lx, false);
        ph1_advance(lx);
    }
    if (!is_digit(lx->current_char)) {
        lx->token_code = PH1_BAD;
        return;
    }
    append_digits(lx);
}

} // namespace

void ph1_identifier(ph1_lexer *lx)
{
    identifier_chars(lx);
    identifier_word(lx, lx->line, lx->column);
}

void ph1_quoted_identifier(ph1_lexer *lx)
{
    lx->token_code = PH1_QUOTED_IDENTIFIER;
    name_limit limit;
    ph1_advance(lx);
    while (lx->current_char != '"') {
        if (lx->line_ended || lx->current_char == 0) {
            pcmsg3(lx->ctx, PH1_MSG_OPEN_QUOTED_IDENTIFIER, 3, lx->token_line, lx->token_column, 10);
            lx->error_status = -1;
            lx->token_code = PH1_BAD;
            return;
        }
        store_name_char(lx, limit, false, 11);
        ph1_advance(lx);
    }
    ph1_advance(lx);
    name_node(lx);
}

void ph1_number(ph1_lexer *lx)
{
    lx->token_code = PH1_NUMBER;
    append_digits(lx);
    number_rest(lx);
}

void ph1_string(ph1_lexer *lx, int32_t quote)
{
    lx->token_code = PH1_STRING;
    ph1_advance(lx);
    for (;;) {
        append_while(lx, [quote](int32_t c) { return c != 0 && c != quote; });
        if (lx->current_char == 0) {
            lx->token_code = PH1_BAD_STRING;
            return;
        }
        // At a quote: a second one is kept once and the string goes on.
        ph1_advance(lx);
        if (lx->current_char != quote)
            break;
        append_current(lx, false);
        ph1_advance(lx);
    }
    if (lx->token_length == 0)
        ph1_flag_at(lx, PH1_FLAG_EMPTY_STRING, lx->line, lx->column);
}

int32_t ph1_default_bind_reader(runtime_session *s, void *, ph1_char_routine routine, ph1_lexer *lx,
                                char *character, int32_t *, char **name, char **indicator)
{
    if (routine != ph1_next)
        pppjmp(s, 11307);
    if (static_cast<uint8_t>(character[0]) != static_cast<uint8_t>(lx->current_bytes[0]))
        pppjmp(s, 11308);
    identifier_chars(lx);
    std::strncpy(*name, lx->token_buffer, PH1_BIND_TEXT - 1);
    (*name)[PH1_BIND_TEXT - 1] = '\0';
    // A host's variables may be qualified once (":EMP.ENAME", ":GLOBAL.CITY"): the name
    // with its one dot is the host's to resolve. Each part is read as a name of its own.
    if (lx->current_char == '.' && is_letter(lx, ph1_peek(lx))) {
        ph1_advance(lx);
        clear_text(lx);
        identifier_chars(lx);
        const size_t used = std::strlen(*name);
        std::snprintf(*name + used, PH1_BIND_TEXT - used, ".%s", lx->token_buffer);
    }
    if (lx->current_char == ':') {
        if (is_letter(lx, ph1_peek(lx))) {
            clear_text(lx);
            ph1_advance(lx);
            identifier_chars(lx);
            std::strncpy(*indicator, lx->token_buffer, PH1_BIND_TEXT - 1);
            (*indicator)[PH1_BIND_TEXT - 1] = '\0';
        } else {
            *indicator = nullptr;
        }
    }
    std::memcpy(character, lx->current_bytes, sizeof lx->current_bytes);
    return 0;
}

void ph1_bind_variable(ph1_lexer *lx)
{
    lx->token_code = PH1_BIND_VARIABLE;
    ph1_advance(lx);
    uint32_t bind = 0;
    if (lx->syntax) {
        lx->syntax->line = lx->token_line;
        lx->syntax->column = lx->token_column;
        bind = ph1_new_node(lx->syntax, Q_BIND);
        lx->current_node = bind;
    }
    char character[8];
    std::memcpy(character, lx->current_bytes, sizeof character);
    int32_t number = 0;
    std::memset(lx->bind_name, 0, sizeof lx->bind_name);
    std::memset(lx->bind_indicator, 0, sizeof lx->bind_indicator);
    char *name = lx->bind_name, *indicator = lx->bind_indicator;
    int32_t status = ph1_default_bind_reader(lx->ctx, lx->ctx->host, ph1_next, lx, character, &number, &name,
                                             &indicator);
    if (status == -1)
        pppjmp(lx->ctx, 11306);
    if (status == -49)
        pcmsg2(lx->ctx, PH1_MSG_BIND_NAME, 2, lx->token_line, lx->token_column, 1, name ? name : "");
    lx->bind_has_indicator = indicator != nullptr;
    if (bind)
        bind_nodes(lx, bind, number, name ? name : "", indicator);
    // The token's spelling is the bind variable's name, also when an indicator followed it.
    clear_text(lx);
    append_bytes(lx, lx->bind_name, static_cast<uint32_t>(std::strlen(lx->bind_name)));
}

namespace {

bool blank(int32_t c) { return c == ' ' || c == '\t'; }

// The reader's skip: blanks here, comments (and everything on a multi-byte source) there.
void skip_space(ph1_lexer *lx)
{
    if (blank(lx->current_char) && ph1_plain_source(lx))
        ph1_advance_while(lx, blank);
    int32_t c = lx->current_char;
    if (blank(c) || c == '/')
        ph1_skip_space(lx);
}

// Blanks in a run; a slash left current has the character after it peeked at, as the
// reader's skip leaves it.
[[gnu::always_inline]] inline int32_t run_blanks(ph1_byte_run &run)
{
    int32_t c = run.current();
    while (blank(c))
        c = run.step();
    if (c == '/')
        run.peek();
    return c;
}

// Blanks in a run after a token; the run then ends.
[[gnu::always_inline]] inline void finish_after_blanks(ph1_byte_run &run)
{
    run_blanks(run);
    run.finish();
}

// The usual token of a single-byte source in one run of bytes: the blanks before it, a name,
// a number or a symbol, and the blanks after it; a comment after it is left to the reader's
// skip. Returns false with only the blanks before the token consumed when it takes the careful
// path: comments, strings, quoted identifiers, bind variables, `.`, `@`, characters from 128
// up, the end. A name that goes on beyond plain characters, or a number beyond its digits,
// goes on carefully and leaves the blanks after it to the caller.
[[gnu::always_inline]] inline bool plain_token(ph1_lexer *lx)
{
    ph1_byte_run run(lx);
    int32_t c = run_blanks(run);
    uint8_t start = ascii.start[static_cast<uint8_t>(c)];
    int32_t pair = 0;
    bool held = c == '/';
    if (start == START_SYMBOL) {
        if (c == lx->quote_char) {
            start = START_CAREFUL;
        } else if (pairs_with(c) || c == '/') {
            held = true;
            int32_t next = run.peek();
            pair = pair_code(c, next);
            if (!pair && ((c == '-' && next == '-') || (c == '/' && next == '*') || c == ':'))
                start = START_CAREFUL;
        }
    }
    if (start == START_CAREFUL) {
        run.finish();
        return false;
    }
    clear_text(lx);
    lx->token_line = run.line();
    lx->token_column = run.column();
    lx->current_node = 0;
    lx->current_text = nullptr;
    switch (start) {
    case START_NAME: {
        c = append_name_in_run(lx, run);
        if (c >= 128 || plain_name(c) || c == '$' || c == '#' || c == '@') {
            run.finish();
            careful_name_chars(lx, true);
            identifier_word(lx, lx->line, lx->column);
            return true;
        }
        uint16_t line = run.line(), column = run.column();
        finish_after_blanks(run);
        identifier_word(lx, line, column);
        return true;
    }
    case START_DIGIT:
        lx->token_code = PH1_NUMBER;
        c = append_in_run(lx, run, is_digit, ascii.same, UINT32_MAX);
        if (c == '.' || c == 'E' || c == 'e') {
            run.finish();
            number_rest(lx);
        } else {
            finish_after_blanks(run);
        }
        if (lx->token_code == PH1_NUMBER)
            lx->current_text = host_copy(lx);
        return true;
    default:
        // The token's text is its last character; a peeked second one is taken first.
        lx->token_code = c;
        if (pair) {
            lx->token_code = pair;
            c = run.take();
            held = false;
        }
        count_bracket(lx, c);
        lx->token_buffer[0] = static_cast<char>(c);
        lx->token_buffer[1] = '\0';
        lx->token_pos = lx->token_buffer + 1;
        lx->token_length = 1;
        if (held)
            run.take();
        else
            run.step();
        finish_after_blanks(run);
        return true;
    }
}

} // namespace

namespace {

// A token the careful way, character by character through the reader: every token of a
// multi-byte source and those plain_token leaves. Kept out of line so that the usual path
// through ph1_scan stays small.
[[gnu::noinline]] void careful_token(ph1_lexer *lx)
{
    for (;;) {
        skip_space(lx);
        lx->token_code = PH1_BAD;
        clear_text(lx);
        lx->token_line = lx->line;
        lx->token_column = lx->column;
        lx->current_node = 0;
        lx->current_text = nullptr;
        int32_t c = lx->current_char == 255 ? 0 : lx->current_char;
        if (c == 0) {
            lx->token_code = PH1_END;
            return;
        }
        if (is_letter(lx, c)) {
            ph1_identifier(lx);
        } else if (c == '"') {
            ph1_quoted_identifier(lx);
        } else if (is_digit(c)) {
            ph1_number(lx);
            if (lx->token_code == PH1_NUMBER)
                lx->current_text = host_copy(lx);
        } else if (c == lx->quote_char) {
            ph1_string(lx, c);
            lx->current_text = host_copy(lx);
        } else if (is_punctuation(lx, c)) {
            if (!symbol(lx))
                continue;
        } else {
            ph1_advance(lx);
        }
        return;
    }
}

} // namespace

void ph1_scan(ph1_lexer *lx)
{
    if (lx->held_flag) {
        skip_space(lx);
        lx->held_flag = 0;
        lx->token_code = lx->held_code;
        lx->held_code = PH1_BAD;
        lx->token_line = static_cast<uint16_t>(lx->saved_line);
        lx->token_column = static_cast<uint16_t>(lx->saved_column);
        return;
    }
    if (!ph1_plain_source(lx) || !plain_token(lx))
        careful_token(lx);
    if (blank(lx->current_char) || lx->current_char == '/')
        skip_space(lx);
    if (lx->token_code != PH1_IS || lx->held_code == PH1_IS)
        return;

    // IS looks one token ahead: IS NOT and IS NULL become one token each; anything else is
    // held back and IS goes out carrying that token's spelling.
    lx->held_code = PH1_IS;
    int32_t is_line = lx->token_line, is_column = lx->token_column;
    ph1_scan(lx);
    if (lx->token_code == PH1_NOT || lx->token_code == PH1_NULL) {
        lx->token_code = lx->token_code == PH1_NOT ? PH1_IS_NOT : PH1_IS_NULL;
        lx->held_code = PH1_BAD;
    } else {
        lx->held_code = lx->token_code;
        lx->held_flag = 1;
        lx->token_code = PH1_IS;
        lx->saved_line = lx->token_line;
        lx->saved_column = lx->token_column;
    }
    lx->token_line = static_cast<uint16_t>(is_line);
    lx->token_column = static_cast<uint16_t>(is_column);
}

namespace {

[[gnu::always_inline]] inline void copy_token(const ph1_lexer *lx, ph1_token *t)
{
    t->code = static_cast<uint16_t>(lx->token_code);
    // The spelling is the text's first bytes, NUL-padded; a text of under 16 bytes (nearly
    // every one) goes as two words.
    size_t n = static_cast<size_t>(lx->token_length);
    if (n < 16) {
        ph1_short_text text = ph1_load_short(lx->token_buffer, n);
        std::memcpy(t->spelling, &text.lo, 8);
        std::memcpy(t->spelling + 8, &text.hi, 8);
        std::memset(t->spelling + 16, 0, sizeof t->spelling - 16);
    } else {
        if (n < sizeof t->spelling)
            std::memset(t->spelling, 0, sizeof t->spelling);
        else
            n = sizeof t->spelling;
        std::memcpy(t->spelling, lx->token_buffer, n);
    }
    t->column = lx->token_column;
    t->line = lx->token_line;
    switch (lx->token_code) {
    case PH1_IDENTIFIER: case PH1_QUOTED_IDENTIFIER: case PH1_BIND_VARIABLE:
        t->value_kind = &ph1_kind_name_node;
        t->value = lx->current_node;
        break;
    case PH1_NUMBER: case PH1_STRING: case PH1_BAD_STRING:
        t->value_kind = &ph1_kind_text;
        t->value = reinterpret_cast<uintptr_t>(lx->current_text);
        break;
    default:
        if (lx->current_node) {
            t->value_kind = &ph1_kind_keyword_node;
            t->value = lx->current_node;
        } else {
            t->value_kind = &ph1_kind_code;
            t->value = static_cast<uintptr_t>(lx->token_code);
        }
        break;
    }
}

} // namespace

void ph1_copy_token(ph1_lexer *lx, ph1_token *t) { copy_token(lx, t); }

ph1_token *ph1_next_token(ph1_lexer *lx)
{
    ph1_scan(lx);
    ph1_token *t;
    if (lx->own_free) {
        lx->own_free = 0;
        t = &lx->own;
    } else {
        t = static_cast<ph1_token *>(pmpalc(lx->ctx, sizeof(ph1_token), 2));
    }
    copy_token(lx, t);
    return t;
}

ph1_token *ph1_token_stream(ph1_stream_request *r)
{
    ph1_lexer *lx = r->state;
    switch (r->code) {
    case 1:
        if (lx->pushed_count > 0)
            return lx->pushed[--lx->pushed_count];
        return ph1_next_token(lx);
    case 2:
        // A push beyond the stack would write past the state; the parser never holds back so
        // many, so reaching it is an internal error.
        if (lx->pushed_count >= 20)
            pppjmp(lx->ctx, 11310);
        lx->pushed[lx->pushed_count++] = r->token;
        break;
    case 16:
        pcmsg2(lx->ctx, PH1_MSG_SYNTAX, 2, r->line, r->column, 1, r->text);
        break;
    case 64:
        if (r->token == &lx->own)
            lx->own_free = 1;
        else if (r->release)
            r->release(lx, r->token, sizeof(ph1_token));
        break;
    default:
        break;
    }
    return nullptr;
}
