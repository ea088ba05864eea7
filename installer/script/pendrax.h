// pendrax, the installer's script language: values, strings, numbers, namespaces with their
// variables and atoms, and the lexer whose token history lets the evaluator re-read loops.
// Every operation takes the interpreter context of the back end first; values are cell handles.
#pragma once

#include "hollvard.h"

#include <cstdint>

extern "C" {

typedef void *yvvl;  // an installer value: none, the handle 1, a box or a tagged cell

enum yvvl_type {
    YVVL_VOID = 0, YVVL_FAILURE, YVVL_BOOLEAN, YVVL_ATOM, YVVL_NUMBER, YVVL_VOLUMEMAP, YVVL_STRING,
    YVVL_OPTIONAL, YVVL_ANY, YVVL_SIGNAL, YVVL_GROUP, YVVL_PRODUCT, YVVL_REGISTRY, YVVL_LIST
};

// ---- Values ----
uint32_t yvvltp(yvvl value);  // the value type from the header (none and 1 read as VOID)
yvvl yvvlmf(yvmmctx *context);
yvvl yvvlmo(yvmmctx *context);
yvvl yvvlmy(yvmmctx *context);
yvvl yvvlmb(yvmmctx *context, uint32_t flag);
yvvl yvvlma(yvmmctx *context, void *atom);
yvvl yvvlmn(yvmmctx *context, void *number);
yvvl yvvlms(yvmmctx *context, void *string);
yvvl yvvlme(yvmmctx *context, void *signal);
yvvl yvvlml(yvmmctx *context, void *list);
yvvl yvvlmm(yvmmctx *context, void *map);
yvvl yvvlmg(yvmmctx *context, void *group);
yvvl yvvlmp(yvmmctx *context, void *product);
yvvl yvvlmr(yvmmctx *context, void *registration);
int32_t yvvlim(yvmmctx *context, yvvl value);
int32_t yvvlig(yvmmctx *context, yvvl value);
int32_t yvvlip(yvmmctx *context, yvvl value);
int32_t yvvlir(yvmmctx *context, yvvl value);

// ---- Booleans as words (1 true, anything else false) ----
uint32_t yvblmk(yvmmctx *context, uint32_t flag);
uint32_t yvblmt(yvmmctx *context);
uint32_t yvblmf(yvmmctx *context);
int32_t yvblit(yvmmctx *context, uintptr_t value);
int32_t yvblif(yvmmctx *context, uintptr_t value);
int32_t yvblnt(yvmmctx *context, uintptr_t value);
int32_t yvbleq(yvmmctx *context, uintptr_t first, uintptr_t second);
void *yvvlgd(yvmmctx *context, yvvl value);
int32_t yvvliv(yvmmctx *context, yvvl value);
int32_t yvvlib(yvmmctx *context, yvvl value);
int32_t yvvlia(yvmmctx *context, yvvl value);
int32_t yvvlis(yvmmctx *context, yvvl value);
int32_t yvvlin(yvmmctx *context, yvvl value);
int32_t yvvlio(yvmmctx *context, yvvl value);
int32_t yvvlil(yvmmctx *context, yvvl value);
yvvl yvvlcp(yvmmctx *context, void *name_space, yvvl value);
yvvl yvvlrt(yvmmctx *context, void *name_space, yvvl value);
void yvvlds(yvmmctx *context, yvvl value);
uint32_t yvvlhs(yvmmctx *context, yvvl value, uint32_t buckets);
int32_t yvvleq(yvmmctx *context, yvvl first, yvvl second);
int32_t yvvlsm(yvmmctx *context, yvvl first, yvvl second);
int32_t yvvlgr(yvmmctx *context, void *name_space, yvvl first, yvvl second);
int32_t yvvltc(yvmmctx *context, yvvl first, yvvl second);
uint32_t yvvltn(yvmmctx *context, yvvl value, char *buffer);
int32_t yvvllg(yvmmctx *context, yvflstream *stream, yvvl value);

// ---- Strings (texts compare with ASCII case ignored) ----
void *yvsgmk(yvmmctx *context, const char *text);
void *yvsgcp(yvmmctx *context, void *string);
void *yvsgct(yvmmctx *context, void *first, void *second);
void yvsgds(yvmmctx *context, void *string);
const char *yvsgrd(yvmmctx *context, void *string);
void yvsgrl(yvmmctx *context, void *string);
uint32_t yvsghs(yvmmctx *context, void *string, uint32_t buckets);
int32_t yvsgsm(yvmmctx *context, void *first, void *second);
int32_t yvsggr(yvmmctx *context, void *first, void *second);

// ---- Numbers: unsigned 32 bits; arithmetic that would leave the range yields none ----
void *yvnmmk(yvmmctx *context, uint32_t value);
void *yvnmps(yvmmctx *context, const char *text);
void *yvnmcp(yvmmctx *context, void *number);
void yvnmds(yvmmctx *context, void *number);
const uint32_t *yvnmrd(yvmmctx *context, void *number);
void yvnmrl(yvmmctx *context, void *number);
void *yvnmpl(yvmmctx *context, void *first, void *second);
void *yvnmmi(yvmmctx *context, void *first, void *second);
void *yvnmmu(yvmmctx *context, void *first, void *second);
void *yvnmdv(yvmmctx *context, void *first, void *second);
void *yvnman(yvmmctx *context, void *first, void *second);
void *yvnmor(yvmmctx *context, void *first, void *second);
void *yvnmxo(yvmmctx *context, void *first, void *second);
int32_t yvnmzr(yvmmctx *context, void *number);
int32_t yvnmeq(yvmmctx *context, void *first, void *second);
int32_t yvnmle(yvmmctx *context, void *first, void *second);  // first below second
int32_t yvnmgr(yvmmctx *context, void *first, void *second);  // first above second
uint32_t yvnmup(yvmmctx *context, void *number, char *buffer, int32_t scale, const char *m_suffix,
                const char *k_suffix);
void *yvnm2s(yvmmctx *context, void *number, int32_t scale, const char *m_suffix, const char *k_suffix);

// ---- Symbol tables, namespaces, variables and atoms ----
typedef uint32_t (*yvsy_hash)(yvmmctx *context, void *key, uint32_t buckets);
typedef int32_t (*yvsy_equal)(yvmmctx *context, void *first, void *second);
typedef void (*yvsy_destroy)(yvmmctx *context, void *item);
typedef struct yvsytable yvsytable;
typedef struct yvnsspace yvnsspace;

yvsytable *yvsymk(yvmmctx *context, uint32_t buckets);
void yvsyds(yvmmctx *context, yvsytable *table, yvsy_destroy destroy_key, yvsy_destroy destroy_value);
void *yvsylu(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal);
// Returns the key already held (when bound) or the given key; none when memory runs out.
void *yvsybn(yvmmctx *context, yvsytable *table, void *key, void *value, yvsy_hash hash, yvsy_equal equal);

yvnsspace *yvnsmk(yvmmctx *context, yvnsspace *parent, uint32_t buckets);
void yvnspg(yvmmctx *context, yvnsspace *name_space, yvsy_destroy destroy_name, yvsy_destroy destroy_value);
void yvnsds(yvmmctx *context, yvnsspace *name_space, yvsy_destroy destroy_name, yvsy_destroy destroy_value);
yvvl yvnslu(yvmmctx *context, yvnsspace *name_space, void *variable);
void yvnsbn(yvmmctx *context, yvnsspace *name_space, void *variable, yvvl value);
void yvnsub(yvmmctx *context, yvnsspace *name_space, void *variable);
int32_t yvnsao(yvmmctx *context, yvnsspace *name_space, yvvl value);
yvnsspace *yvnswh(yvmmctx *context, yvnsspace *name_space, yvvl value);
yvnsspace *yvnsgp(yvmmctx *context, yvnsspace *name_space);
void *yvvrmk(yvmmctx *context, yvnsspace *name_space, const char *name);
void yvvrds(yvmmctx *context, void *variable);

void *yvammk(yvmmctx *context, yvsytable *atom_table, const char *name);
void *yvammf(yvmmctx *context, yvsytable *atom_table);  // "{FAILURE}"
void *yvamms(yvmmctx *context, yvsytable *atom_table);  // "{RESTART}"
void *yvammr(yvmmctx *context, yvsytable *atom_table);  // "{RETURN}"
void *yvammc(yvmmctx *context, yvsytable *atom_table);  // "{CONTINUE}"
void *yvammb(yvmmctx *context, yvsytable *atom_table);  // "{BREAK}"
void *yvamm2(yvmmctx *context, yvsytable *atom_table);  // "{GB2}"
int32_t yvameq(yvmmctx *context, void *first, void *second);
int32_t yvamis(yvmmctx *context, yvsytable *atom_table, void *atom);  // "{RESTART}"
int32_t yvamir(yvmmctx *context, yvsytable *atom_table, void *atom);  // "{RETURN}"
int32_t yvami1(yvmmctx *context, yvsytable *atom_table, void *atom);  // "{GB1}"
int32_t yvami2(yvmmctx *context, yvsytable *atom_table, void *atom);  // "{GB2}"
uint32_t yvnshs(yvmmctx *context, void *name_space, uint32_t buckets);
int32_t yvnseq(yvmmctx *context, void *first, void *second);
void *yvnsgs(yvmmctx *context, yvnsspace *name_space);
void yvnsss(yvmmctx *context, yvnsspace *name_space, void *client);
void yvamds(yvmmctx *context, yvsytable *atom_table);  // frees the table with every atom

// ---- Variable references in text ----
typedef int32_t (*yvis_lookup)(const char *name, char *out, uint16_t size);
int32_t yvistt(yvmmctx *context, yvnsspace **name_space, const char *text, char *output, uint32_t limit,
               int32_t scale, yvis_lookup lookup, const char *m_suffix, const char *k_suffix);

// ---- Tokens and the lexer ----
enum yvtk_kind {
    YVTK_NONE = 0, YVTK_END_OF_FILE, YVTK_LEXICAL_ERROR, YVTK_STRING_TOO_LONG, YVTK_RANGE_ERROR,
    YVTK_FILE_ERROR, YVTK_PUNCTUATION, YVTK_OPERATOR, YVTK_BOOLEAN, YVTK_ATOM, YVTK_NUMBER,
    YVTK_STRING, YVTK_STRING_PERCENT, YVTK_VARIABLE, YVTK_FUNCTION
};
enum yvtk_punctuation {
    YVTK_LBRACKET = 0, YVTK_RBRACKET, YVTK_LBRACE, YVTK_RBRACE, YVTK_LPAREN, YVTK_RPAREN, YVTK_COLON,
    YVTK_ASSIGN, YVTK_COMMA, YVTK_SEMICOLON, YVTK_DOT, YVTK_IF, YVTK_ELSE, YVTK_WHILE, YVTK_MARK
};
enum yvop_code {
    YVOP_PLUS = 0, YVOP_MINUS, YVOP_TIMES, YVOP_DIVIDE, YVOP_EQ, YVOP_NE, YVOP_LT, YVOP_GT, YVOP_AND,
    YVOP_OR, YVOP_XOR, YVOP_BITAND, YVOP_BITOR, YVOP_BITXOR
};

typedef struct yvlxlexer yvlxlexer;
uint32_t yvtkkd(void *token);        // the token kind (0 for none and 1)
void *yvtkgd(yvmmctx *context, void *token);  // the payload: a code, a value, a variable or a function

yvlxlexer *yvlxmk(yvmmctx *context, yvsytable *atom_table, yvnsspace *functions, yvnsspace *variables,
                  int32_t registering, int32_t expanding, const char *drive, const char *directory,
                  const char *name, const char *extension);
void yvlxds(yvmmctx *context, yvlxlexer *lexer);
void *yvlxgt(yvmmctx *context, yvlxlexer *lexer);
void yvlxut(yvmmctx *context, yvlxlexer *lexer);
void yvlxpm(yvmmctx *context, yvlxlexer *lexer);  // mark: a new cursor at the current position
void yvlxrw(yvmmctx *context, yvlxlexer *lexer);  // rewind to where the current mark was set
void yvlxrm(yvmmctx *context, yvlxlexer *lexer);  // release: drop the mark, keep the position
void yvlxex(yvmmctx *context, yvlxlexer *lexer, int32_t expanding);
yvflstream *yvlxgf(yvmmctx *context, yvlxlexer *lexer);
yvsytable *yvlxga(yvmmctx *context, yvlxlexer *lexer);
yvnsspace *yvlxgs(yvmmctx *context, yvlxlexer *lexer);
int32_t yvlxgl(yvmmctx *context, yvlxlexer *lexer);
const char *yvlxtx(yvmmctx *context, yvlxlexer *lexer);  // the text of the token last read

}  // extern "C"

extern "C" {

// ---- Signals ----
void *yvsnmk(yvmmctx *context, void *name, yvvl value, void *file, int32_t line);
void yvsnds(yvmmctx *context, void *signal, yvsy_destroy destroy_value);
void *yvsnga(yvmmctx *context, void *signal);
yvvl yvsngv(yvmmctx *context, void *signal);
void *yvsngf(yvmmctx *context, void *signal);    // the source-file STRING
int32_t yvsngl(yvmmctx *context, void *signal);  // the line
uint32_t yvsngm(yvmmctx *context, void *signal); // the installer message number, 0 for none
const char *yvines(int32_t code);

// ---- Functions and the evaluator ----
typedef struct yvpsparser yvpsparser;
typedef struct yvfnfunction yvfnfunction;
typedef yvvl (*yvfn_entry)(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream,
                           int32_t line, yvfnfunction *function, int32_t count, yvvl *arguments);

// A built-in with its parameter types (type values such as yvvlmn(context, 0); OPTIONAL starts
// the optional part, whose one following type fits any number of further arguments).
yvfnfunction *yvfnmk(yvmmctx *context, const char *name, yvfn_entry entry, const yvvl *parameters,
                     uint32_t count);
void yvfnds(yvmmctx *context, yvfnfunction *function);
void *yvfngn(yvmmctx *context, yvfnfunction *function);

// The per-run state: atom table and function namespace, shared by the scripts of one run.
typedef struct yvinrecord {
    yvsytable *atoms;
    yvnsspace *functions;
    uint32_t mark_depth;
} yvinrecord;

yvpsparser *yvpsmk(yvmmctx *context, yvinrecord *record, yvnsspace *name_space, uint32_t flags);
void yvpsfr(yvmmctx *context, yvpsparser *parser);
yvlxlexer *yvpsgl(yvmmctx *context, yvpsparser *parser);
yvinrecord *yvpsgi(yvmmctx *context, yvpsparser *parser);
uint32_t yvpsga(yvmmctx *context, yvpsparser *parser);
int32_t yvpsii(yvmmctx *context, yvpsparser *parser);
void *yvpsbf(yvmmctx *context, yvflstream *stream);

yvvl yvinie(yvmmctx *context, yvpsparser *parser);
// Raises the signal of that name with the installer message of that number.
yvvl yvinms(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, const char *name, yvflstream *stream,
            int32_t line, uint32_t message);
yvvl yvinmi(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            int32_t status, uint32_t message, const char *extra);
// Raises a signal whose name is one of the reserved atoms or any other atom, without message.
yvvl yvinsg(yvmmctx *context, yvpsparser *parser, void *atom);

// Runs the script file: VOID, a SIGNAL or FAILURE.
yvvl yvinrs(yvmmctx *context, yvnsspace *name_space, yvpsparser *parser, const char *drive,
            const char *directory, const char *name, const char *extension);

}  // extern "C"
