// The Quarro compiler (lurvick), front end: the source character reader and the lexical
// scanner of the syntax phase. The scanner pulls characters from the host's character source
// through the reader and hands tokens to the parser driver through ph1_token_stream.
#pragma once

#include "quarro_engine.h"

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <vector>

// ---- Token codes the scanner produces (the parser's terminal numbers)

enum : int32_t {
    PH1_END = 0,
    PH1_ASSIGN = 259,          // :=
    PH1_BAD = 277,             // unknown character, malformed number, unterminated quoted identifier
    PH1_BAD_STRING = 278,      // unterminated string
    PH1_IS = 301,
    PH1_NOT = 306,
    PH1_NULL = 307,
    PH1_IDENTIFIER = 333,
    PH1_QUOTED_IDENTIFIER = 334,
    PH1_BIND_VARIABLE = 335,
    PH1_NUMBER = 336,
    PH1_STRING = 337,
    PH1_ARROW = 338,           // =>
    PH1_RANGE_DOTS = 339,      // ..
    PH1_POWER = 340,           // **
    PH1_NOT_EQUAL = 341,       // != ^= ~=
    PH1_GREATER_EQUAL = 342,
    PH1_LESS_EQUAL = 343,
    PH1_LABEL_OPEN = 344,      // <<
    PH1_LABEL_CLOSE = 345,     // >>
    PH1_LESS_GREATER = 346,    // <>
    PH1_IS_NULL = 453,
    PH1_IS_NOT = 454,
    PH1_CONCAT = 455,          // ||
};

// Messages of the lexical level and the standards flags it raises.
enum : int32_t {
    PH1_MSG_SYNTAX = 103,
    PH1_MSG_BIND_NAME = 49,
    PH1_MSG_OPEN_COMMENT = 111,
    PH1_MSG_OPEN_QUOTED_IDENTIFIER = 112,
    PH1_MSG_IDENTIFIER_TOO_LONG = 114,
    PH1_MSG_STANDARDS = 1000,
    PH1_FLAG_BRACKETED_COMMENT = 1403,
    PH1_FLAG_DOLLAR_OR_HASH = 1404,
    PH1_FLAG_LOWER_EXPONENT = 1405,
    PH1_FLAG_STANDARD_WORD = 1406,
    PH1_FLAG_EMPTY_STRING = 1466,
};

// Longest identifier kept, and the spelling field of a token record.
enum : uint32_t { PH1_NAME_MAX = 30, PH1_SPELLING = 30, PH1_BIND_TEXT = 62 };

// The four value kinds of a token record; a record points at one of these tag words.
extern const int32_t ph1_kind_name_node;
extern const int32_t ph1_kind_text;
extern const int32_t ph1_kind_keyword_node;
extern const int32_t ph1_kind_code;

struct ph1_token {
    uint16_t code;
    char spelling[PH1_SPELLING];  // NUL-terminated only when shorter than the field
    uint16_t column;
    uint16_t line;
    const int32_t *value_kind;
    uintptr_t value;  // node id, token code, or the host-memory text of a number or string
};

// Reads the next byte of the source, -1 at its end.
typedef int32_t (*ph1_char_source)(runtime_session *, void *host);

struct syntax_pass_state;

// The scanner's part of the syntax pass state. ph1_init_lexer gives every field its
// starting value; the caller then sets the character source and the options.
struct ph1_lexer {
    int32_t error_status;
    char *token_buffer;  // unit heap
    char *token_pos;
    int32_t token_length;
    uint32_t token_size;
    uint16_t line, column;
    uint16_t token_line, token_column;
    uint8_t line_ended;
    int32_t lookahead_status;  // 0 none, 1 held, 2 held blank for a newline, 3 end of input
    int32_t lookahead_char;
    int32_t current_char;
    char current_bytes[8];     // the current character in the source encoding
    uint32_t current_width;
    int32_t token_code;
    int32_t held_code;
    uint8_t held_flag;
    uint8_t quote_char;
    uint8_t case_folding;
    uint8_t flagging;          // standards flagging option of the compile
    int32_t bracket_depth[3];  // [ ], { }, ( )
    uint32_t current_node;     // node made for the current token, or 0
    runtime_session *ctx;
    mark_heap *heap;           // the unit's heap; its newest mark owns the buffers
    ph1_char_source source;    // null: no input available
    void *source_host;
    ph1_token *pushed[20];
    int32_t pushed_count;
    int32_t saved_line, saved_column;
    char *current_text;        // host-memory copy of the last number or string
    ph1_token own;
    uint8_t own_free;
    uint8_t single_byte;       // the source character set has one byte per character
    char *line_buffer;         // one source line, multi-byte sources only
    uint32_t line_size;
    uint32_t line_length;
    uint32_t decode_pos;       // the decoder's offset in the line buffer
    uint8_t line_held;         // the decoder holds a line
    uint8_t input_ended;       // the source has returned -1
    char bind_name[PH1_BIND_TEXT];       // name and indicator of the last bind variable
    char bind_indicator[PH1_BIND_TEXT];
    uint8_t bind_has_indicator;
    syntax_pass_state *syntax;  // the record whose unit receives the token nodes; null: none are made
};

void ph1_init_lexer(runtime_session *, ph1_lexer *, mark_heap *heap, ph1_char_source source, void *source_host);

// ---- Source character reader

int32_t ph1_peek(ph1_lexer *);
int32_t ph1_next(ph1_lexer *, char *out_bytes);
void ph1_advance(ph1_lexer *);
void ph1_skip_space(ph1_lexer *);
void ph1_grow_token(ph1_lexer *);
void ph1_grow_buffer(ph1_lexer *, char **buffer, uint32_t *size, uint32_t needed);

// ---- Scanner

struct ph1_stream_request {
    ph1_lexer *state;
    int32_t code;  // 1 next, 2 push back, 4 nothing, 16 syntax message, 64 release
    ph1_token *token;
    const char *text;
    void (*release)(ph1_lexer *, ph1_token *, uint32_t size);
    int32_t line, column;
};

ph1_token *ph1_token_stream(ph1_stream_request *);
ph1_token *ph1_next_token(ph1_lexer *);
void ph1_copy_token(ph1_lexer *, ph1_token *);
void ph1_scan(ph1_lexer *);
void ph1_identifier(ph1_lexer *);
void ph1_quoted_identifier(ph1_lexer *);
void ph1_number(ph1_lexer *);
void ph1_string(ph1_lexer *, int32_t quote);
void ph1_bind_variable(ph1_lexer *);
typedef int32_t (*ph1_char_routine)(ph1_lexer *, char *);
int32_t ph1_default_bind_reader(runtime_session *, void *host, ph1_char_routine, ph1_lexer *, char *character,
                                int32_t *number, char **name, char **indicator);
void ph1_flag_at(ph1_lexer *, int32_t number, int32_t line, int32_t column);
// A notice of both phases: message `message` with the text of message `reason` as its first
// argument and up to three texts after it, to the host's message operation; a text over the
// message length is internal error 55101. Standards flags are message 1000 at severity 0.
int32_t ph2_notice(runtime_session *, int32_t message, int32_t severity, int32_t line, int32_t column,
                   int32_t reason, const char *t1, const char *t2, const char *t3);

int32_t ph1_is_keyword(const char *word);
int32_t ph1_may_be_name(int32_t code);
int32_t ph1_not_proposed(int32_t code);
int32_t ph1_unsupported_word(int32_t code);

// ---- Syntax tree, tree walk and the compile interface

#include "tree/syntax_tree.h"
#include "tree/tree_walk.h"

// The host's record as the compiler reads it; the session's host_record points at it.
// One column of a database table as the host describes it: the database's type code (1 or
// 96 character, 2 number, 12 date), length, precision and scale.
struct pci_column {
    char name[31];
    int32_t type;
    int32_t length;
    int32_t precision;
    int32_t scale;
};

struct pci_host_record {
    const char *source_position;  // the text the host's source reader advances
    int32_t flagging;             // 1: standards-flagging notices (message 1000) on
    const ptf_filter_table *filters;  // the tree walk's kind-filter tables
    int32_t filter_count;
    // The semantic phase's ways to the host: the columns of a table of the target database
    // (their count, -1 when there is no such table; a table of another database is named
    // table@link), and the source text of a library unit of that name (null when there is
    // none). Either may be empty.
    int32_t (*describe_table)(runtime_session *, const char *schema, const char *table, pci_column *columns,
                              int32_t capacity);
    const char *(*unit_source)(runtime_session *, const char *name);
    // A library unit of that name that the session holds already analysed, its tree loaded in
    // place from an image (a built-in package's specification), or null: the semantic phase
    // reads its declarations from that tree, without writing to it, instead of asking for its
    // source. May be empty.
    library_unit *(*unit_tree)(runtime_session *, const char *name);
};

inline const pci_host_record *pci_host(runtime_session *s)
{
    return static_cast<const pci_host_record *>(s->host_record);
}

// The syntax phase's record, on the syntax driver's stack. The scanner's part comes first, so
// that the scanner, given its part, reaches the whole record.
struct syntax_pass_state {
    ph1_lexer lexer;
    runtime_session *context;
    symbol_table *symbols;  // the unit's table; its cell pool makes every list of the parse
    int32_t scope;          // current scope, 0 outside every scope
    int32_t result;         // 0 while the parse is clean, -1 after a syntax error
    int32_t line, column;   // position given to every node the actions make
    int32_t unit_slot;
    int32_t clause;         // last table-expression clause: 1 WHERE, 2 CONNECT BY, 3 GROUP BY, 4 HAVING
    lis_cell *binds;        // the unit's D_BIND_VAR nodes
    uint32_t root;          // the D_COMP_UNIT node, set when the unit is finished
    int8_t flags;           // the compile's flags byte
    int32_t state_word;
    char *work_buffer;      // 1001 bytes of the unit heap
    ph1_token *tokens[2];   // two token records of the unit heap
    // The last cell of lists the actions appended to lately, by their first cell: a list
    // grows an element at a time and would be walked whole for each. Cleared by ph1_parse.
    lis_cell *append_heads[8], *append_tails[8];
};

// ---- Compile interface and phase drivers

enum : int32_t {
    // Unit states the phases leave (the engine's UNIT_BUILDING is the syntax phase's 3).
    PCI_STATE_ANALYSED = 2,
    PCI_STATE_FAILED = 5,
    // Results of the phase drivers.
    PCI_SYNTAX_INTERNAL = 5,
    PCI_SEMANTIC_FAILED = -101,
    // Classes of a unit body the syntax phase gives (treplt).
    PCI_CLASS_ANONYMOUS_BLOCK = 168,
    PCI_CLASS_DECLARATION_BLOCK = 170,
    // Internal checks of the compile interface.
    PCI_CHECK_NO_UNIT = 55001,
    PCI_CHECK_NO_ROOT = 55002,
    PCI_CHECK_OTHER_UNIT = 55003,
    PCI_CHECK_MODE = 55004,
    PCI_CHECK_CODE_RESULT = 55006,
    PCI_CHECK_SYNTAX_INTERNAL = 55007,
    PCI_CHECK_UNIT_CREATION = 10102,
    PCI_CHECK_PARSER_TEXT = 10103,
    PCI_CHECK_NO_BODY = 10104,
    PCI_CHECK_NO_ROOT_NODE = 20318,
    PCI_CHECK_NOT_A_UNIT = 20319,
    PCI_CHECK_NOT_ANALYSED = 30404,
};

// Compile one unit from the host's source reader: syntax, semantics and code (pcicmp),
// syntax only (pcisyn), or syntax and semantics (pci_syntax_semantics). A nonzero flags byte
// makes the new unit's symbol table the scope chain head. The new unit, or null on failure.
library_unit *pcicmp(runtime_session *, library_unit *enclosing, int8_t flags);
library_unit *pcisyn(runtime_session *, library_unit *enclosing, int8_t flags);
library_unit *pci_syntax_semantics(runtime_session *, library_unit *enclosing, int8_t flags);
// 0 success, 2 semantic errors, 1 internal error.
int32_t pcisem(runtime_session *, library_unit *);
// Loads STANDARD's syntax tree into a session that has not analysed a unit yet, so that trees
// read from images can refer to its declarations: 0 when the tree is there, else 1.
int32_t pcistd(runtime_session *);
// STANDARD's analysis, made once at build time beside STANDARD's image: pci_standard_records
// writes what analysing the session's STANDARD (compiled or loaded before) leaves into
// `out`; pci_take_standard_records gives those bytes to a process whose sessions load
// STANDARD in place from that image, which then never analyses STANDARD itself. Both answer 0
// on success, else 1 (a process that took none analyses STANDARD as before).
int32_t pci_standard_records(runtime_session *, std::vector<uint8_t> *out);
int32_t pci_take_standard_records(runtime_session *, const uint8_t *data, size_t size);
// 0 success, 1 abnormal end or internal error.
int32_t pcicog(runtime_session *, library_unit *);

// The phase drivers on their own: the class of the unit body, -1 after syntax errors, 5 after
// an internal error; the unit slot, -1 for a declaration-only block, -101 on failure; 0 or 1.
int32_t plssyn(runtime_session *, uint32_t *root, int8_t flags, ph1_char_source reader);
int32_t plssem(runtime_session *, uint32_t root, const char *text, int32_t number, int32_t *slot);
int32_t plscod(runtime_session *, uint32_t root);

uint32_t ptfudp(runtime_session *, library_unit *);
// 0 when the name is declared in the unit's symbol table, 1 when it is not.
int32_t pcidcl(runtime_session *, const char *name, library_unit *);

struct ph1_skip_record {
    int32_t (*callback)();
};
int32_t ph1psk(ph1_skip_record *);
// 0 when the word is a keyword of any of the scanner's tables, 1 otherwise.
int32_t pcirsv(int32_t selector, const char *word);

// ---- Parser driver

enum : int32_t {
    PH1_STACK_DEPTH = 200,
    PH1_RULE_LIMIT = 1024,     // above the grammar's rule count
    PH1_REPORT_SIZE = 400,     // a syntax report, and the expected-list text of a run without recovery
    PH1_MSG_STACK_OVERFLOW = 102,
};

// Run status of the parse stack.
enum : uint8_t { PH1_RUNNING = 0, PH1_ACCEPTED = 1, PH1_SYNTAX_ERROR = 2, PH1_FATAL = 3, PH1_OVERFLOW = 6 };

struct ph1_stack_entry {
    int16_t state;
    int16_t symbol;
    uint16_t line, column;
    uintptr_t value;  // a shifted token's value, or the action's result for a nonterminal
};

typedef void *(*ph1_allocate_op)(syntax_pass_state *, uint32_t size);
typedef void (*ph1_free_op)(syntax_pass_state *, void *block, uint32_t size);

struct ph1_parse_stack {
    uint8_t mode;
    uint8_t status;
    int16_t top;               // index of the top entry, -1 when empty
    int16_t start_symbol;      // 0: accept on end of file
    const char *message;       // fatal text chosen by recovery
    ph1_allocate_op allocate;
    ph1_free_op free;
    ph1_stack_entry entries[PH1_STACK_DEPTH];
};

struct ph1_rule_record {
    int32_t rule;
    int32_t lhs;     // the left-hand symbol (4096 + nonterminal index)
    int32_t length;  // right-hand symbols
};

// Parses the unit whose tokens the scanner delivers, running the grammar actions at each
// reduction. Returns null, or (only when an error is met with no_recovery set) the list of
// expected terminals in a block from `allocate` of PH1_REPORT_SIZE bytes, which the caller frees.
// The accepted top value is copied (up to `length` bytes) to `destination`.
char *ph1_parse(const char *source, syntax_pass_state *, uint8_t mode, ph1_allocate_op, ph1_free_op,
                ph1_lexer *scanner, uintptr_t user, const char *start_name, void *destination,
                uint32_t length, int32_t no_recovery);

// Nodes of the unit being parsed, at the state's current position (the scanner's token nodes too).
uint32_t ph1_new_node(syntax_pass_state *, int32_t kind);
uint32_t ph1_make_text(syntax_pass_state *, int32_t kind, const char *text, int32_t quoted);

// The grammar action of one reduction: reads the rule's right-hand values at the top of the
// stack and stores the left-hand value in `result`.
void ph1_action(ph1_parse_stack *, const ph1_rule_record *, uintptr_t *result, syntax_pass_state *);

// What the driver may do for a reduction instead of calling ph1_action, for rules whose action
// is one of three plain moves. Which rules those are is fixed by the actions themselves; each
// such action notes its kind the first time it runs, so rules not yet met answer PH1_RULE_ACTS.
enum : uint8_t {
    PH1_RULE_ACTS = 0,             // call the action
    PH1_RULE_PASSES = 1,           // $1 goes up as it is
    PH1_RULE_EMPTY = 2,            // the left side's value is empty, nothing else happens
    PH1_RULE_PASSES_EMPTY_TAIL = 3 // of two symbols: $1 goes up as it is whenever $2 is empty
};
extern std::atomic<uint8_t> ph1_rule_shortcuts[PH1_RULE_LIMIT];
inline int32_t ph1_rule_shortcut(int32_t rule) { return ph1_rule_shortcuts[rule].load(std::memory_order_relaxed); }

// ---- Generated units, unit files and the C image

#include "units/units.h"
