// The script lexer: characters of a file stream become tokens that stay in a history, so the
// evaluator can push tokens back, mark a position and read the same tokens again for loops.
// Strings holding %name% references are expanded each time their token is delivered.
#include "pendrax_internal.h"

#include <cstdlib>

using namespace pendrax;

namespace {

constexpr uint32_t kLongest = 2048;

// A %name% string keeps its latest expansion, which the next delivery replaces: a loop that
// re-reads the string holds one expansion, not one per pass. Callers copy what they keep.
struct HistoryNode {
    void *token;
    void *expanded;
    HistoryNode *previous;
    HistoryNode *next;
};

// A cursor holds the node of the last consumed token; none is the start before the first.
struct Cursor {
    HistoryNode *position;
    Cursor *below;
};

}  // namespace

struct yvlxlexer {
    yvflstream *stream;
    HistoryNode *head;
    HistoryNode *tail;
    Cursor *cursor;
    yvsytable *atoms;
    yvnsspace *functions;
    yvnsspace *variables;
    int32_t line;
    int32_t registering;
    int32_t expanding;
    char text[kLongest + 4];
};

namespace {

bool is_delimiter(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || (c > 0 && std::strchr("/#{}[]():+-*<>;.,=!&|^'\"", c));
}

bool is_letter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

void *special(yvmmctx *context, uint32_t kind)
{
    return yvmhtg2(context, kind, nullptr, 1);
}

void *coded(yvmmctx *context, uint32_t kind, uintptr_t code)
{
    return yvmhtg2(context, kind, reinterpret_cast<void *>(code), 1);
}

class Reader {
public:
    Reader(yvmmctx *context, yvlxlexer *lexer) : context_(context), lexer_(lexer) {}

    // The next character, or -1 at the end of the input (any failed read).
    int get()
    {
        char byte;
        if (yvflgc(lexer_->stream, &byte) != 0)
            return -1;
        if (byte == '\n')
            ++lexer_->line;
        return (unsigned char)byte;
    }

    bool unget(int c)
    {
        if (c < 0)
            return true;
        if (c == '\n')
            --lexer_->line;
        return yvfluc(lexer_->stream, char(c)) == 0;
    }

    void *token();

private:
    void *finish_word(int first, bool number);
    void *atom();
    void *string();
    void *comment_or_slash();

    yvmmctx *context_;
    yvlxlexer *lexer_;
};

void *Reader::finish_word(int first, bool number)
{
    uint32_t length = 0;
    int c = first;
    for (; c >= 0 && (number ? is_digit(c) : (is_letter(c) || is_digit(c))); c = get()) {
        if (length < kLongest)
            lexer_->text[length] = char(c);
        ++length;
    }
    bool fits = length <= kLongest;
    lexer_->text[fits ? length : 0] = '\0';
    if (c >= 0 && !is_delimiter(c))
        return special(context_, YVTK_LEXICAL_ERROR);
    if (!unget(c))
        return special(context_, YVTK_FILE_ERROR);
    if (!fits)
        return special(context_, number ? YVTK_RANGE_ERROR : YVTK_STRING_TOO_LONG);
    if (number) {
        void *value = yvnmps(context_, lexer_->text);
        if (!value)
            return special(context_, YVTK_RANGE_ERROR);
        if (lexer_->registering)
            yvnsao(context_, lexer_->variables, value);
        return yvmhtg2(context_, YVTK_NUMBER, value, 0);
    }
    static const char *const kKeywords[] = {"if", "else", "while", "mark"};
    for (uintptr_t i = 0; i < 4; ++i) {
        void *probe = yvsgmk(context_, kKeywords[i]), *word = yvsgmk(context_, lexer_->text);
        bool same = probe && word && yvsgsm(context_, probe, word);
        yvsgds(context_, probe);
        yvsgds(context_, word);
        if (same)
            return coded(context_, YVTK_PUNCTUATION, YVTK_IF + i);
    }
    void *word = yvsgmk(context_, lexer_->text);
    void *truth = yvsgmk(context_, "true"), *falsity = yvsgmk(context_, "false");
    int boolean = yvsgsm(context_, word, truth) ? 1 : yvsgsm(context_, word, falsity) ? 0 : -1;
    yvsgds(context_, word);
    yvsgds(context_, truth);
    yvsgds(context_, falsity);
    if (boolean >= 0)
        return yvmhtg2(context_, YVTK_BOOLEAN, yvvlmb(context_, uint32_t(boolean)), 1);
    if (lexer_->functions) {
        void *name = find_variable(context_, lexer_->functions, lexer_->text);
        yvvl function = name ? yvnslu(context_, lexer_->functions, name) : nullptr;
        if (function)
            return yvmhtg2(context_, YVTK_FUNCTION, function, 0);
    }
    void *variable = yvvrmk(context_, lexer_->variables, lexer_->text);
    return variable ? yvmhtg2(context_, YVTK_VARIABLE, variable, 0) : nullptr;
}

void *Reader::atom()
{
    uint32_t length = 0;
    int c = get();
    for (; c >= 0 && !is_delimiter(c); c = get()) {
        if (length < kLongest)
            lexer_->text[length] = char(c);
        ++length;
    }
    if (!unget(c))
        return special(context_, YVTK_FILE_ERROR);
    if (length > kLongest) {
        lexer_->text[0] = '\0';
        return special(context_, YVTK_STRING_TOO_LONG);
    }
    lexer_->text[length] = '\0';
    void *atom = yvammk(context_, lexer_->atoms, lexer_->text);
    return atom ? yvmhtg2(context_, YVTK_ATOM, atom, 1) : nullptr;
}

void *Reader::string()
{
    uint32_t length = 0;
    bool percent = false;
    int c = get();
    for (; c >= 0 && c != '"'; c = get()) {
        if (length < kLongest)
            lexer_->text[length] = char(c);
        percent = percent || c == '%';
        ++length;
    }
    if (c < 0)
        return special(context_, YVTK_LEXICAL_ERROR);
    if (length > kLongest) {
        lexer_->text[0] = '\0';
        return special(context_, YVTK_STRING_TOO_LONG);
    }
    lexer_->text[length] = '\0';
    void *value = yvsgmk(context_, lexer_->text);
    if (!value)
        return nullptr;
    if (lexer_->registering || (lexer_->expanding && percent))
        yvnsao(context_, lexer_->variables, value);
    return yvmhtg2(context_, percent ? YVTK_STRING_PERCENT : YVTK_STRING, value, 0);
}

void *Reader::comment_or_slash()
{
    int c = get();
    if (c < 0)
        return special(context_, YVTK_LEXICAL_ERROR);
    if (c != '*') {
        if (!unget(c))
            return special(context_, YVTK_FILE_ERROR);
        return coded(context_, YVTK_OPERATOR, YVOP_DIVIDE);
    }
    for (int previous = 0;; previous = c) {
        c = get();
        if (c < 0)
            return special(context_, YVTK_LEXICAL_ERROR);
        if (previous == '*' && c == '/')
            return nullptr;
    }
}

void *Reader::token()
{
    for (;;) {
        int c = get();
        lexer_->text[0] = c < 0 ? '\0' : char(c);
        lexer_->text[1] = '\0';
        switch (c) {
        case -1:
            return special(context_, YVTK_END_OF_FILE);
        case ' ': case '\t': case '\r': case '\n':
            continue;
        case '#':
            do
                c = get();
            while (c >= 0 && c != '\n');
            if (c < 0)
                return special(context_, YVTK_END_OF_FILE);
            continue;
        case '/':
            if (void *result = comment_or_slash())
                return result;
            continue;
        case '[': return coded(context_, YVTK_PUNCTUATION, YVTK_LBRACKET);
        case ']': return coded(context_, YVTK_PUNCTUATION, YVTK_RBRACKET);
        case '{': return coded(context_, YVTK_PUNCTUATION, YVTK_LBRACE);
        case '}': return coded(context_, YVTK_PUNCTUATION, YVTK_RBRACE);
        case '(': return coded(context_, YVTK_PUNCTUATION, YVTK_LPAREN);
        case ')': return coded(context_, YVTK_PUNCTUATION, YVTK_RPAREN);
        case ':': return coded(context_, YVTK_PUNCTUATION, YVTK_COLON);
        case ',': return coded(context_, YVTK_PUNCTUATION, YVTK_COMMA);
        case ';': return coded(context_, YVTK_PUNCTUATION, YVTK_SEMICOLON);
        case '.': return coded(context_, YVTK_PUNCTUATION, YVTK_DOT);
        case '+': return coded(context_, YVTK_OPERATOR, YVOP_PLUS);
        case '-': return coded(context_, YVTK_OPERATOR, YVOP_MINUS);
        case '*': return coded(context_, YVTK_OPERATOR, YVOP_TIMES);
        case '<': return coded(context_, YVTK_OPERATOR, YVOP_LT);
        case '>': return coded(context_, YVTK_OPERATOR, YVOP_GT);
        case '=': {
            int next = get();
            if (next == '=')
                return coded(context_, YVTK_OPERATOR, YVOP_EQ);
            if (!unget(next))
                return special(context_, YVTK_FILE_ERROR);
            return coded(context_, YVTK_PUNCTUATION, YVTK_ASSIGN);
        }
        case '!':
            if (get() == '=')
                return coded(context_, YVTK_OPERATOR, YVOP_NE);
            return special(context_, YVTK_LEXICAL_ERROR);
        case '&': case '|': case '^': {
            uintptr_t single = c == '&' ? YVOP_BITAND : c == '|' ? YVOP_BITOR : YVOP_BITXOR;
            uintptr_t doubled = c == '&' ? YVOP_AND : c == '|' ? YVOP_OR : YVOP_XOR;
            int next = get();
            if (next == c)
                return coded(context_, YVTK_OPERATOR, doubled);
            if (!unget(next))
                return special(context_, YVTK_FILE_ERROR);
            return coded(context_, YVTK_OPERATOR, single);
        }
        case '\'':
            return atom();
        case '"':
            return string();
        default:
            if (is_digit(c) || is_letter(c))
                return finish_word(c, is_digit(c));
            return special(context_, YVTK_LEXICAL_ERROR);
        }
    }
}

HistoryNode *next_node(const yvlxlexer *lexer)
{
    HistoryNode *position = lexer->cursor->position;
    return position ? position->next : lexer->head;
}

void drop_expansion(yvmmctx *context, yvlxlexer *lexer, HistoryNode *node)
{
    if (node->expanded && !yvnswh(context, lexer->variables, node->expanded))
        yvsgds(context, node->expanded);
    node->expanded = nullptr;
}

void *expand(yvmmctx *context, yvlxlexer *lexer, HistoryNode *node)
{
    void *token = node->token;
    drop_expansion(context, lexer, node);
    char *buffer = static_cast<char *>(std::malloc(kLongest + 1));
    if (!buffer)
        return special(context, YVTK_LEXICAL_ERROR);
    yvnsspace *space = lexer->variables;
    int32_t status = yvistt(context, &space, yvsgrd(context, token), buffer, kLongest, 0, nullptr, "M", "K");
    void *string = status == 0 ? yvsgmk(context, buffer) : nullptr;
    std::free(buffer);
    if (!string)
        return special(context, YVTK_LEXICAL_ERROR);
    node->expanded = string;
    return yvmhtg2(context, YVTK_STRING, string, 0);
}

}  // namespace

extern "C" {

uint32_t yvtkkd(void *token)
{
    return is_immediate(token) ? 0 : (header_of(token) >> 4) & 0x0F;
}

void *yvtkgd(yvmmctx *, void *token)
{
    if (is_immediate(token))
        return nullptr;
    return is_boxed(token) ? box_datum(token) : token;
}

void yvtkds(yvmmctx *context, void *token)
{
    uint32_t kind = yvtkkd(token);
    if (kind == YVTK_NUMBER || kind == YVTK_STRING || kind == YVTK_STRING_PERCENT)
        yvvlds(context, token);
}

int32_t yvtivd(yvmmctx *, void *token) { return yvtkkd(token) == YVTK_NONE; }
int32_t yvtieo(yvmmctx *, void *token) { return yvtkkd(token) == YVTK_END_OF_FILE; }
int32_t yvtise(yvmmctx *context, void *token)
{
    return yvtkkd(token) == YVTK_PUNCTUATION && uintptr_t(yvtkgd(context, token)) == YVTK_LPAREN;
}
int32_t yvtips(yvmmctx *context, void *token)
{
    return yvtkkd(token) == YVTK_PUNCTUATION && uintptr_t(yvtkgd(context, token)) == YVTK_COMMA;
}
int32_t yvtisg(yvmmctx *, void *token)
{
    return yvtkkd(token) == YVTK_STRING || yvtkkd(token) == YVTK_STRING_PERCENT;
}
int32_t yvtivr(yvmmctx *, void *token) { return yvtkkd(token) == YVTK_VARIABLE; }

yvlxlexer *yvlxmk(yvmmctx *context, yvsytable *atom_table, yvnsspace *functions, yvnsspace *variables,
                  int32_t registering, int32_t expanding, const char *drive, const char *directory,
                  const char *name, const char *extension)
{
    if (!usable(context))
        return nullptr;
    yvflstream *stream = nullptr;
    if (yvflor(&stream, drive, directory, name, extension, 1) != 0)
        return nullptr;
    yvlxlexer *lexer = yvlxmks(context, atom_table, functions, variables, registering, expanding, stream);
    if (!lexer)
        yvflcl(stream);
    return lexer;
}

yvlxlexer *yvlxmks(yvmmctx *context, yvsytable *atom_table, yvnsspace *functions, yvnsspace *variables,
                   int32_t registering, int32_t expanding, yvflstream *stream)
{
    if (!usable(context) || !stream)
        return nullptr;
    auto *lexer = static_cast<yvlxlexer *>(std::calloc(1, sizeof(yvlxlexer)));
    auto *cursor = static_cast<Cursor *>(std::calloc(1, sizeof(Cursor)));
    if (!lexer || !cursor) {
        std::free(cursor);
        std::free(lexer);
        return nullptr;
    }
    lexer->stream = stream;
    lexer->cursor = cursor;
    lexer->atoms = atom_table;
    lexer->functions = functions;
    lexer->variables = variables;
    lexer->line = 1;
    lexer->registering = registering;
    lexer->expanding = expanding;
    return lexer;
}

void yvlxds(yvmmctx *context, yvlxlexer *lexer)
{
    if (!lexer)
        return;
    for (HistoryNode *node = lexer->head; node;) {
        HistoryNode *next = node->next;
        uint32_t kind = yvtkkd(node->token);
        bool literal = kind == YVTK_NUMBER || kind == YVTK_STRING || kind == YVTK_STRING_PERCENT;
        if (literal && !yvnswh(context, lexer->variables, node->token))
            yvvlds(context, node->token);
        drop_expansion(context, lexer, node);
        std::free(node);
        node = next;
    }
    while (Cursor *cursor = lexer->cursor) {
        lexer->cursor = cursor->below;
        std::free(cursor);
    }
    yvflcl(lexer->stream);
    std::free(lexer);
}

}  // extern "C"

namespace {
// Reads a new token from the file onto the end of the history; kept out of line so that
// re-reading a loop's tokens, the common case, stays a few loads.
[[gnu::noinline]] HistoryNode *read_node(yvmmctx *context, yvlxlexer *lexer)
{
    void *token = Reader(context, lexer).token();
    auto *node = static_cast<HistoryNode *>(std::malloc(sizeof(HistoryNode)));
    if (!node) {
        uint32_t kind = yvtkkd(token);
        if (kind == YVTK_NUMBER || kind == YVTK_STRING || kind == YVTK_STRING_PERCENT)
            if (!yvnswh(context, lexer->variables, token))
                yvvlds(context, token);
        return nullptr;
    }
    *node = HistoryNode{token, nullptr, lexer->tail, nullptr};
    (lexer->tail ? lexer->tail->next : lexer->head) = node;
    lexer->tail = node;
    return node;
}
}  // namespace

extern "C" {

void *yvlxgt(yvmmctx *context, yvlxlexer *lexer)
{
    if (!lexer || !usable(context))
        return nullptr;
    HistoryNode *node = next_node(lexer);
    if (!node && !(node = read_node(context, lexer)))
        return nullptr;
    lexer->cursor->position = node;
    if (lexer->expanding && yvtkkd(node->token) == YVTK_STRING_PERCENT)
        return expand(context, lexer, node);
    return node->token;
}

void yvlxut(yvmmctx *, yvlxlexer *lexer)
{
    if (lexer && lexer->cursor->position)
        lexer->cursor->position = lexer->cursor->position->previous;
}

void yvlxpm(yvmmctx *, yvlxlexer *lexer)
{
    if (!lexer)
        return;
    if (auto *cursor = static_cast<Cursor *>(std::malloc(sizeof(Cursor)))) {
        *cursor = Cursor{lexer->cursor->position, lexer->cursor};
        lexer->cursor = cursor;
    }
}

void yvlxrw(yvmmctx *, yvlxlexer *lexer)
{
    if (lexer && lexer->cursor->below)
        lexer->cursor->position = lexer->cursor->below->position;
}

void yvlxrm(yvmmctx *, yvlxlexer *lexer)
{
    if (!lexer || !lexer->cursor->below)
        return;
    Cursor *top = lexer->cursor;
    top->below->position = top->position;
    lexer->cursor = top->below;
    std::free(top);
}

void yvlxex(yvmmctx *, yvlxlexer *lexer, int32_t expanding)
{
    if (lexer)
        lexer->expanding = expanding ? 1 : 0;
}

yvflstream *yvlxgf(yvmmctx *, yvlxlexer *lexer) { return lexer ? lexer->stream : nullptr; }
yvsytable *yvlxga(yvmmctx *, yvlxlexer *lexer) { return lexer ? lexer->atoms : nullptr; }
yvnsspace *yvlxgs(yvmmctx *, yvlxlexer *lexer) { return lexer ? lexer->variables : nullptr; }
int32_t yvlxgl(yvmmctx *, yvlxlexer *lexer) { return lexer ? lexer->line : 0; }
const char *yvlxtx(yvmmctx *, yvlxlexer *lexer) { return lexer ? lexer->text : ""; }

}  // extern "C"
