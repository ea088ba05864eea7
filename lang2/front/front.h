// The second-generation front end: the scanner that turns Quarro source into tokens over a
// statement buffer that grows as the host's source arrives, the table-driven parser that builds
// a unit's tree from them, the compile interface around it, and the services on a parsed tree
// that the analysis shares.
#pragma once

#include "istrond.h"
#include "langsupport.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Token kinds. Kinds below PXN_T_KEYWORDS are the open classes and the symbols; every reserved
// word has its own kind from PXN_T_KEYWORDS on, in the order of pxn_keyword_text.
enum pxn_token_kind {
    PXN_T_END = 0,
    PXN_T_IDENTIFIER,
    PXN_T_QUOTED_IDENTIFIER,
    PXN_T_INTEGER,
    PXN_T_REAL,
    PXN_T_STRING,
    PXN_T_BIND,          // :name
    PXN_T_ERROR,         // a character no token starts with: reported and skipped, never returned
    PXN_T_PLUS, PXN_T_MINUS, PXN_T_STAR, PXN_T_SLASH, PXN_T_POWER, PXN_T_CONCAT,
    PXN_T_EQ, PXN_T_NE, PXN_T_LT, PXN_T_LE, PXN_T_GT, PXN_T_GE,
    PXN_T_ASSIGN, PXN_T_ARROW, PXN_T_RANGE, PXN_T_DOT, PXN_T_COMMA, PXN_T_SEMICOLON,
    PXN_T_COLON, PXN_T_LPAREN, PXN_T_RPAREN, PXN_T_PERCENT, PXN_T_AT, PXN_T_LABEL_OPEN,
    PXN_T_LABEL_CLOSE, PXN_T_AMPERSAND, PXN_T_LBRACE, PXN_T_RBRACE,
    PXN_T_KEYWORDS = 64,
    // ESCAPE is no reserved word: an identifier spelled so becomes this kind only where a LIKE
    // pattern's escape character may follow and a name may not, so programs keep it as a name.
    // TO (after ROLLBACK), TRANSACTION, READ, ONLY and WRITE (of SET TRANSACTION), NOWAIT (after
    // FOR UPDATE), SOME (of a quantified comparison), RAW (of LONG RAW) and RELEASE (after
    // ROLLBACK [WORK]) are such words too.
    PXN_T_ESCAPE = 153, PXN_T_TO, PXN_T_TRANSACTION, PXN_T_READ, PXN_T_ONLY, PXN_T_WRITE, PXN_T_NOWAIT,
    PXN_T_SOME, PXN_T_RAW, PXN_T_RELEASE
};

// The reserved words in kind order; pxn_keyword_count of them.
extern const char *const pxn_keyword_text[];
extern const int32_t pxn_keyword_count;
// The kind of an unquoted word of `length` bytes (letter case ignored): a keyword's kind, else
// PXN_T_IDENTIFIER.
int32_t pxn_word_kind(const char *word, uint32_t length);

// Messages of the scanner (file "PCM").
enum {
    PH1_MSG_OPEN_COMMENT = 111,
    PH1_MSG_OPEN_QUOTED_IDENTIFIER = 112,
    PH1_MSG_IDENTIFIER_TOO_LONG = 114,
    PH1_MSG_BAD_CHARACTER = 124,
    PH1_MSG_OPEN_STRING = 125
};

// A token: its kind, where it starts (line from 1, column from 1 counting characters), and its
// bytes as they stand in the statement buffer (offset from the buffer's start, so that a growth
// of the buffer leaves it true). A string's or quoted identifier's bytes exclude the quotes
// and keep a doubled quote doubled.
typedef struct ph1_token {
    int32_t kind;
    int32_t line, column;
    uint32_t offset, length;
} ph1_token;

// The host's source: up to `room` bytes into `into`; the count, 0 at the end.
typedef uint32_t (*ph1_source_reader)(void *state, char *into, uint32_t room);

// The scanner's state over one unit's source. The statement buffer keeps every byte read so
// far, so token offsets stay valid for the whole parse; the iterator stands at the scan
// position on a multi-byte set.
typedef struct ph1_lexer_state {
    psi_engine_context *ectx;
    char *buffer_start;
    uint32_t buffer_length;   // bytes allocated
    uint32_t buffer_used;     // bytes of source held
    char *scan;               // next unread byte
    ls_scan iterator;
    const ls_handle *language;
    uint8_t byte_semantics;
    uint8_t source_ended;
    int32_t line, column;
    ph1_source_reader reader;
    void *reader_state;
    uint32_t errors;          // messages the scanner reported
} ph1_lexer_state;

// Sets the scanner up over the host's source, with a statement buffer of `initial` bytes
// (at least 16) on the call heap.
void ph1_lexer_open(ph1_lexer_state *lx, psi_engine_context *ectx, ph1_source_reader reader, void *reader_state,
                    uint32_t initial);
// The next token; PXN_T_END at the end of the source, and for ever after.
void ph1_next_token(ph1_lexer_state *lx, ph1_token *token);
// Gives back the statement buffer.
void ph1_lexer_close(ph1_lexer_state *lx);

// Replaces the statement buffer with a copy half as large again ("PH1ESB:SQL Statement
// Buffer"); the old one goes back to the call heap.
void ph1_grow_sql_buffer(ph1_lexer_state *lx, char **buffer_start, uint32_t *buffer_length, int flag);
// Grows the statement buffer, keeping the scan position and the iterator at the same offset.
void ph1_buffer_rebase(ph1_lexer_state *lx);

// ---- Services on a parsed unit's tree.
// The statement code of a unit body (a labelled or named statement by the one it labels).
uint16_t ph1_kind_code(psi_engine_context *ectx, uint32_t body);
// The class of the body of a compilation unit (D_COMP_U): 1 table, 2 synonym, 3 sequence,
// 4 view, 5 block, 6 single statement, 7 package specification, 8 package body, 9 subprogram
// declaration, 10 subprogram body, 11 any other declaration.
uint8_t ph2_unit_body_kind(psi_engine_context *ectx, uint32_t root);
uint32_t ph2_decl_id(psi_engine_context *ectx, uint32_t node);
// Whether the node is an operator definition that SQL text prints by its name: GREATEST,
// LEAST, DECODE, "=", GLB, LUB or "!=".
uint8_t ph2_is_builtin_name(psi_engine_context *ectx, uint32_t node);
uint8_t ph2_selected_position(psi_engine_context *ectx, uint32_t node);
// The same question, by the name the SQL text builder uses.
uint8_t ph2_builtin_name_code(psi_engine_context *ectx, uint32_t node);
uint8_t tre_is_expr_kind(uint32_t kind);
uint8_t tre_is_object_kind(psi_engine_context *ectx, uint32_t node);
uint8_t tre_is_target_kind(psi_engine_context *ectx, uint32_t node);
uint8_t tre_is_named_kind(uint32_t kind);
uint8_t tre_is_call_kind(psi_engine_context *ectx, uint32_t node);
uint8_t tre_is_overloadable_kind(psi_engine_context *ectx, uint32_t node);
uint8_t tre_is_name_kind(psi_engine_context *ectx, uint32_t node);

// ---- The table-driven parser over the second-generation grammar's tables.
struct ph1_grammar_tables;
enum { PXN_STACK_DEPTH = 1000 };
// pxnmstt's answers after a move.
enum { PXN_RUNNING = 0, PXN_ACCEPTED = 1, PXN_SYNTAX_ERROR = 2, PXN_STOP = 3, PXN_MESSAGE = 6 };
enum { PXN_MSG_SYNTAX = 103, PXN_MSG_STACK_FULL = 102 };

struct pxn_builder;
typedef struct pxn_parser {
    const struct ph1_grammar_tables *tables;
    int16_t states[PXN_STACK_DEPTH];
    uint32_t values[PXN_STACK_DEPTH];  // what each state's symbol built, while a tree is built
    struct pxn_builder *builder;       // null: the syntax is checked only
    uint32_t token_value;              // the value the next moved token shifts
    int32_t top;          // index of the top state
    int32_t status;
    int32_t message;      // the message to report while the status is PXN_MESSAGE
} pxn_parser;

// The second-generation grammar's tables.
const struct ph1_grammar_tables *pxn_tables(void);
// Starts a parse: the start state alone on the stack.
void pxnspus(pxn_parser *p);
// Moves with one token kind: the reductions it calls for, then its shift or the accept. With a
// builder, each reduction builds its piece of the tree and the shift pushes token_value.
void pxnmove(pxn_parser *p, int32_t kind);
// The status after the last move.
int32_t pxnmstt(const pxn_parser *p);
// Error recovery for the token that met the error: moves on a missing terminal after which the
// token can be moved (the first in table order), else pops the stack to the nearest state that
// takes the token; 1 when recovered (the token is to be moved again), 0 when nothing helps (the
// token is to be dropped).
int32_t pxnrcov(pxn_parser *p, int32_t kind);

// Parses the host's source, building the tree in the current unit when it has its tree parts
// (the root, a D_COMP_U, in its root part): one report per syntax error (message 103 at the
// token, with the symbol met) and parsing on after the recovery; the number of errors, the
// scanner's included. After an error the tree holds the repairs and is not to be compiled.
uint32_t pxn_parse(psi_engine_context *ectx, ph1_source_reader reader, void *reader_state);
// Writes the tree under a node as text, one node a line (kind, line:column, texts), children
// indented under the attributes holding them.
void ph1_tree_text(psi_engine_context *ectx, uint32_t root, void (*write)(void *, const char *, uint32_t),
                   void *state);
// Parses a text held in memory into the unit inside its own kernel error frame: 0 when it
// parsed cleanly, nonzero after a syntax error or a kernel error.
int32_t pcisyn(psi_engine_context *ectx, pl_library_unit *unit, const char *text, uint32_t length);

// ---- The compile interface. Each entry answers 0 on success.
// Opens a compile step on the unit: current unit, a new call heap (internal error 345 when
// one is held), cleared status words, the base unit; the unit's name through `name`.
int32_t pcpcas(psi_engine_context *ectx, pl_library_unit *unit, char **name, int32_t *status, int);
// Closes it, releasing the call heap.
void pcpcac(psi_engine_context *ectx, pl_library_unit *unit, int, char *name, int32_t status);
// The reader of the engine context's source (its position and remaining length); the state is
// the engine context.
uint32_t plpsca(void *state, char *into, uint32_t room);
// Phase 1: parses the source into the unit's tree, keeps the statement code in the unit's
// part 9 and the unit's state (2 table, 4 view, 5 synonym, 6 sequence, 7 procedure,
// 8 function, 9 package specification, 11 package body, 0 other); answers the code, or -1
// with compile-failed set (6540 when no tree was built).
int32_t ph1drv(psi_engine_context *ectx, ph1_source_reader reader, pl_library_unit *unit, int32_t);
// Compiles the source into the unit (syntax, analysis, and code generation for a block or a
// stand-alone subprogram) inside its own kernel error frame; the engine context is left
// without a call heap whatever happened. 0 when compiled; a construct the generator does not
// translate fails the compile with 707, and a session without STANDARD ends in internal
// error 55006.
int32_t pcicmp(psi_engine_context *ectx, pl_library_unit *unit, const char *source, uint32_t length);
// The same without code generation: the unit's tree as the analysis leaves it.
int32_t pci_analyse(psi_engine_context *ectx, pl_library_unit *unit, const char *source, uint32_t length);
// The m-code request: not served here, internal error 55009.
int32_t pcimpr(psi_engine_context *ectx, pl_library_unit *unit);
// The tree request: 0 when the unit has its tree.
int32_t pcidia(psi_engine_context *ectx, pl_library_unit *unit);

// A library-cache name as a synonym's resolution fills it: each text goes into the caller's
// buffer of the capacity given beside it, without a terminator.
typedef struct pci_name_record {
    char *name;
    uint32_t name_capacity, name_length;
    char *owner;
    uint8_t owner_capacity, owner_length;
    char *link;
    uint8_t link_capacity, link_length;
} pci_name_record;
// Resolves a synonym unit (CREATE SYNONYM, compiled) into the name, owner and database link of
// the object it stands for, each in upper case as the dictionary keeps names; nonzero when the
// unit holds no synonym's tree, names more than owner.object, or a text exceeds its capacity.
int32_t pcisnm(psi_engine_context *ectx, pl_library_unit *synonym, pci_name_record *record);
// The unit a dotted name text (UNIT, OWNER.UNIT, UNIT.MEMBER or OWNER.UNIT.MEMBER) names, with
// the text and its length replaced by the member part (null and 0 for none); null, the text
// unchanged, when it names no unit. The link text, when given, is the units' database link.
pl_library_unit *pci_resolve_dotted_name(psi_engine_context *ectx, const char **text, uint32_t *length,
                                         const char *link);
pl_library_unit *pcidpu_unit_lookup(psi_engine_context *ectx, const char **text, uint32_t *length);
// The compile-interface form of the lookup, in its own compile step on the unit: 0 with the
// unit found in *found, nonzero when the text names no unit.
int32_t pcidpu(psi_engine_context *ectx, pl_library_unit *unit, const char **text, uint32_t *length,
               pl_library_unit **found);

// One argument description as it is recorded: the name (null for a function's result and for
// an element's components), the position among its level's arguments (0 for a result), the
// nesting level (0 for parameters), the type code, length, precision, scale, radix and flags
// (1 default, 2 table, 4 IN, 8 OUT, 16 record).
typedef struct pci_argument_record {
    const char *name;
    uint8_t name_length;
    uint16_t position;
    uint16_t level;
    uint16_t type_code;
    uint32_t length;
    uint8_t precision;
    int8_t scale;
    uint8_t radix;
    uint8_t flags;
} pci_argument_record;
// Records the argument descriptions of the subprograms an analysed unit offers to callers in
// its library-cache object: 5 when the unit is neither a package specification nor a
// stand-alone subprogram, or the host keeps no object for it; else 0. The steps: one
// subprogram (the stand-alone one unnamed), a parameter or field list (the node holding the
// list: a parameter sequence, a record or a table's row), one argument's type.
int32_t pcikar_record_args(psi_engine_context *ectx, pl_library_unit *unit);
void pcikar_record_subprogram(psi_engine_context *ectx, uint32_t subprogram, pci_argument_record *record,
                              int stand_alone);
void pcikar_record_parameters(psi_engine_context *ectx, uint32_t list, pci_argument_record *record);
void pcikar_record_argument(psi_engine_context *ectx, uint32_t type, pci_argument_record *record);
// The compile-interface form, in its own compile step on the unit: the recording's answer, or
// the kernel error number when the recording raised one.
int32_t pcikar(psi_engine_context *ectx, pl_library_unit *unit);

#ifdef __cplusplus
}
#endif
