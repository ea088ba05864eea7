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
// Column layout: 13 width slots; flags bit 0 quotes strings, bit 1 gives numbers two digits.
void yvvlwl(yvmmctx *context, yvvl value, uint16_t *widths, uint32_t flags);
int32_t yvvlwr(yvmmctx *context, yvflstream *stream, yvvl value, uint16_t *widths, uint32_t flags);
void yvvdds(yvmmctx *context, yvvl value);
int32_t yvvdsm(yvmmctx *context, yvvl first, yvvl second);

// ---- Dates: a 32-bit calendar time ----
void *yvdamk(yvmmctx *context);
void yvdads(yvmmctx *context, void *date);
uint32_t yvdaup(yvmmctx *context, void *date, char *buffer, int32_t sortable);
int32_t yvdawr(yvmmctx *context, yvflstream *stream, void *date, uint32_t width, uint32_t flags);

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

void *yvsgmy(yvmmctx *context, const char *text, const char *second);
const char *yvsgdy(yvmmctx *context, void *string);  // the second text (a key or source text)
void yvsgly(yvmmctx *context, void *string);
uint32_t yvsgln(yvmmctx *context, void *string);
int32_t yvsgnl(yvmmctx *context, void *string);
void yvsgpt(yvmmctx *context, void *string);  // normalised in place as a path
void yvsgdr(yvmmctx *context, void *string);  // trailing backslash of a directory in place
int32_t yvsgdm(yvmmctx *context, void *first, void *second);
int32_t yvsgcn(yvmmctx *context, void *first, void *second);
int32_t yvsgle(yvmmctx *context, void *first, void *second);
int32_t yvsgvl(yvmmctx *context, void *first, void *second, int32_t count);
int32_t yvsgvg(yvmmctx *context, void *first, void *second, int32_t count);
int32_t yvsgvs(yvmmctx *context, void *first, void *second, int32_t count);
// Replaces every occurrence of pattern (case ignored): 0, 4 when the result would pass 2048
// characters, 5 out of memory.
int32_t yvsgro(yvmmctx *context, void *subject, void *pattern, void *replacement, void **out);
uint32_t yvsgwd(yvmmctx *context, void *string, uint32_t flags);
int32_t yvsgwr(yvmmctx *context, yvflstream *stream, void *string, uint32_t width, uint32_t flags);
uint32_t yvsgup(yvmmctx *context, void *string, char *buffer);
void *yvspmk(yvmmctx *context, void *string);
void *yvspcp(yvmmctx *context, void *name_space, void *product);
void yvspds(yvmmctx *context, void *product);
void *yvspfgv(yvmmctx *context, void *product);
uint32_t yvspwl(yvmmctx *context, void *product, uint32_t *slot, uint32_t flags);
int32_t yvspwr(yvmmctx *context, yvflstream *stream, void *product, const uint32_t *slot, uint32_t flags);
void yvsphl(yvmmctx *context, uint32_t *slot);
int32_t yvsphw(yvmmctx *context, yvflstream *stream, const uint32_t *slot);

// ---- Signal messages: "NAME.EXT(LINE): ..." heads, and "TAIL ..." texts completed later ----
void *yvsglx(yvmmctx *context, const char *drive, void *directory, void *name, const char *extension, int32_t line);
void *yvsggn(yvmmctx *context, yvflstream *stream, int32_t line, const char *text);
void *yvsgew(yvmmctx *context, yvflstream *stream, int32_t line, const char *expected, const char *found);
void *yvsgwf(yvmmctx *context, yvflstream *stream, int32_t line, const char *text, const char *found);
void *yvsguv(yvmmctx *context, yvflstream *stream, int32_t line, void *variable, int32_t environment);
void *yvsgam(yvmmctx *context, yvflstream *stream, int32_t line, const char *text, void *name);
void *yvsgtm(yvmmctx *context, yvflstream *stream, int32_t line, void *function, uint32_t argument,
             const char *expected, const char *found);
void *yvsgsch(yvmmctx *context, yvflstream *stream, int32_t line);
void *yvsgsct(yvmmctx *context, void *file, const char *extension, const char *text);
void *yvsgiot(yvmmctx *context, const char *error, uint32_t number, void *object, void *messages);
void *yvsgio(yvmmctx *context, void *name, const char *extension, int32_t line, const char *error, uint32_t number,
             void *object, void *messages);
int32_t yvsgsci(yvmmctx *context, void *string);
void *yvsgscc(yvmmctx *context, void *head, void *tail);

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
uint32_t yvnmwd(yvmmctx *context, void *number, uint32_t flags);
int32_t yvnmwr(yvmmctx *context, yvflstream *stream, void *number, uint32_t width, uint32_t flags);

// ---- Symbol tables, namespaces, variables and atoms ----
typedef uint32_t (*yvsy_hash)(yvmmctx *context, void *key, uint32_t buckets);
typedef int32_t (*yvsy_equal)(yvmmctx *context, void *first, void *second);
typedef void (*yvsy_destroy)(yvmmctx *context, void *item);
typedef struct yvsytable yvsytable;
typedef struct yvnsspace yvnsspace;

yvsytable *yvstmk(yvmmctx *context, uint32_t buckets);
void yvstds(yvmmctx *context, yvsytable *table, yvsy_destroy destroy_key, yvsy_destroy destroy_value);
void *yvstlk(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal);
void *yvstlu(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal);
// Returns the key already held (when bound; the given key then goes to destroy) or the given
// key; none when memory runs out.
void *yvstbn(yvmmctx *context, yvsytable *table, void *key, void *value, yvsy_hash hash, yvsy_equal equal,
             yvsy_destroy destroy);
// The stored key equal to the given one (the given key then goes to destroy), else the given
// key entered as its own value; none when memory runs out.
void *yvstin(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal, yvsy_destroy destroy);
// Empties the key's entry, its stored key going to destroy; the walk passes over it.
int32_t yvstub(yvmmctx *context, yvsytable *table, void *key, yvsy_hash hash, yvsy_equal equal, yvsy_destroy destroy);
void yvstrs(yvmmctx *context, yvsytable *table);
void *yvstyd(yvmmctx *context, yvsytable *table, int32_t values);  // values 1, keys 0; none at the end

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
void *yvvrcp(yvmmctx *context, yvnsspace *name_space, void *string_value);
void *yvvrms(yvmmctx *context, yvnsspace *name_space, void *string_value);
void *yvvr2s(yvmmctx *context, void *variable);  // the variable is its name string
uint32_t yvvrhs(yvmmctx *context, void *variable, uint32_t buckets);
int32_t yvvreq(yvmmctx *context, void *first, void *second);
uint32_t yvvrwl(yvmmctx *context, void *variable);
int32_t yvvrwr(yvmmctx *context, yvflstream *stream, void *variable, uint32_t width, uint32_t flags);
uint32_t yvvrup(yvmmctx *context, void *variable, char *buffer);

// The walk of a namespace's own bindings, and its bound values written as a table in order.
typedef int32_t (*yvns_select)(yvmmctx *context, yvvl value);
typedef int32_t (*yvns_order)(yvmmctx *context, yvvl first, yvvl second);  // first after second
typedef void (*yvns_width)(yvmmctx *context, yvvl value, uint16_t *widths, uint32_t flags);
typedef int32_t (*yvns_writer)(yvmmctx *context, yvflstream *stream, yvvl value, uint16_t *widths, uint32_t flags);
void yvnsrs(yvmmctx *context, yvnsspace *name_space);
void *yvnsyd(yvmmctx *context, yvnsspace *name_space, int32_t values);
void *yvnsgc(yvmmctx *context, yvnsspace *name_space);
void yvnswl(yvmmctx *context, yvnsspace *name_space, uint32_t columns, uint16_t *widths, uint16_t *maximum,
            uint32_t flags, yvns_select select, yvns_order order, yvns_width width);
int32_t yvnswr(yvmmctx *context, yvflstream *stream, yvnsspace *name_space, uint16_t *widths, uint32_t flags,
               yvns_select select, yvns_order order, yvns_writer writer);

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

// ---- Lists: chains of cells ending in a cell whose head is none ----
typedef yvvl (*yvls_copy)(yvmmctx *context, void *name_space, yvvl element);
typedef int32_t (*yvls_test)(yvmmctx *context, yvvl element);
typedef void (*yvls_register)(yvmmctx *context, void *name_space, yvvl value, yvsy_hash hash, yvsy_equal equal);
typedef yvvl (*yvls_make)(yvmmctx *context, void *cell);
typedef int32_t (*yvls_match)(yvmmctx *context, void *key, yvvl element);
typedef int32_t (*yvls_pair)(yvmmctx *context, yvvl first, yvvl second);
typedef int32_t (*yvls_order)(yvmmctx *context, void *extra, yvvl first, yvvl second);
typedef yvvl (*yvls_combine)(yvmmctx *context, yvvl first, yvvl second);
typedef void (*yvls_width)(yvmmctx *context, yvvl element, uint16_t *slots, uint32_t flags);
typedef int32_t (*yvls_writer)(yvmmctx *context, yvflstream *stream, yvvl element, uint16_t *slots, uint32_t flags);

void *yvlscs(yvmmctx *context, yvvl element, void *tail);
void *yvlsmk(yvmmctx *context);
int32_t yvlsmt(yvmmctx *context, void *list);
yvvl yvlsca(yvmmctx *context, void *list);
void *yvlscd(yvmmctx *context, void *list);
void yvlssh(yvmmctx *context, yvvl element, void *list);
uint32_t yvlsln(yvmmctx *context, void *list);
void *yvlsad(yvmmctx *context, yvvl element, void *list);
void *yvlsrvs(yvmmctx *context, void *list);
void *yvlsmm(yvmmctx *context, void *key, void *list, yvls_match match);
int32_t yvlsrm(yvmmctx *context, void *key, void *list, int32_t free_flag, yvls_match match, yvsy_destroy destroy);
void yvlssr(yvmmctx *context, void *extra, void *list, int32_t free_flag, yvls_order order, yvls_pair same,
            yvsy_destroy destroy);
void *yvlsin(yvmmctx *context, yvvl element, void *list, yvls_pair order);
void *yvlscp(yvmmctx *context, void *name_space, void *list, yvls_copy copy, yvls_test drop, yvls_register enroll,
             yvls_make make, yvsy_hash hash, yvsy_equal equal);
void yvlsds(yvmmctx *context, void *list, int32_t whole, yvsy_destroy destroy);
void *yvlsun(yvmmctx *context, void *first, void *second, yvls_pair same, yvls_pair order, yvls_test drop,
             yvls_copy copy, yvls_combine combine, yvsy_destroy destroy);
void *yvlsdf(yvmmctx *context, void *first, void *second, yvls_pair same, yvls_pair order, yvls_test drop,
             yvls_copy copy, yvls_combine combine, yvsy_destroy destroy);
int32_t yvlssm(yvmmctx *context, void *first, void *second, yvls_pair same);
uint16_t yvlswd(yvmmctx *context, void *list, uint32_t flags, uint32_t slot_count, yvls_width width);
int32_t yvlswr(yvmmctx *context, yvflstream *stream, void *list, uint16_t column, uint32_t flags, uint32_t slot_count,
               yvls_width width, yvls_writer writer);
void *yvifsals(yvmmctx *context, void *name_space, char **texts, uint32_t count);
int32_t yviflssa(yvmmctx *context, void *list, char ***array, uint32_t *count);
// A long comma-separated list kept across numbered keys of a configuration location.
int32_t yvlsrd(yvmmctx *context, const char *location, const char *section, char **text, const char *count_key,
               const char *item_prefix);
int32_t yvlswv(yvmmctx *context, const char *location, const char *section, const char *text, const char *count_key,
               const char *item_prefix);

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
void yvtkds(yvmmctx *context, void *token);   // frees a payload the token owns (NUMBER, STRING)
int32_t yvtivd(yvmmctx *context, void *token);  // no token
int32_t yvtieo(yvmmctx *context, void *token);  // end of file
int32_t yvtise(yvmmctx *context, void *token);  // "("
int32_t yvtips(yvmmctx *context, void *token);  // ","
int32_t yvtisg(yvmmctx *context, void *token);  // a STRING, expanded or not
int32_t yvtivr(yvmmctx *context, void *token);  // a variable

yvlxlexer *yvlxmk(yvmmctx *context, yvsytable *atom_table, yvnsspace *functions, yvnsspace *variables,
                  int32_t registering, int32_t expanding, const char *drive, const char *directory,
                  const char *name, const char *extension);
// A reader over a stream already open; the reader closes it with yvlxds.
yvlxlexer *yvlxmks(yvmmctx *context, yvsytable *atom_table, yvnsspace *functions, yvnsspace *variables,
                   int32_t registering, int32_t expanding, yvflstream *stream);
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

// A built-in is made with no argument types; its types (type values such as yvvlmn(context, 0))
// are then attached with yvfnaa, last argument first. OPTIONAL starts the optional part, whose
// one following type fits any number of further arguments. Looked up by name ignoring case.
yvfnfunction *yvfnmk(yvmmctx *context, yvfn_entry entry, const char *name);
void yvfnds(yvmmctx *context, yvfnfunction *function);
void *yvfngn(yvmmctx *context, yvfnfunction *function);
void yvfnaa(yvmmctx *context, yvfnfunction *function, yvvl type);
yvfn_entry yvfnep(yvmmctx *context, yvfnfunction *function);
void *yvfnal(yvmmctx *context, yvfnfunction *function);
int32_t yvfnse(yvmmctx *context, yvfnfunction *first, yvfnfunction *second);
int32_t yvfneq(yvmmctx *context, void *first, void *second);
int32_t yvfnsn(yvmmctx *context, yvfnfunction *first, yvfnfunction *second);  // same name entry
int32_t yvopeq(yvmmctx *context, uint32_t first, uint32_t second);  // same operator code
uint32_t yvfnhs(yvmmctx *context, void *function, uint32_t buckets);
yvfnfunction *yvfnlu(yvmmctx *context, yvnsspace *table, const char *name);
void yvfntd(yvmmctx *context, yvnsspace *table);
// Marks a built-in whose arguments and result the trace must never show (passwords and such).
void yvfnhd(yvmmctx *context, yvfnfunction *function);

typedef struct yvinrecord yvinrecord;

// The controller's record of one installation run: the members the script language reads or
// writes (the controller keeps more of its own).
typedef struct yvinsession {
    yvmmctx *context;
    yvinrecord *record;
    void *messages;
    char language[32];
    char session_directory[260];
    char home[260];
    char shared_home[260];
    char *product_home;
    uint32_t abort;
    uint32_t idle;
    uint16_t log_level;
    uint32_t logging;
    // What the dialog bridge and the file actions read and write.
    void *dialogs;                  // the dialog library's handle, passed on, never made here
    uint32_t message_failure;       // a prompt's text could not be composed
    char message_failure_text[1024];
    const char *m_suffix;           // unit suffixes of numbers put into prompt texts
    const char *k_suffix;
    uint32_t silent;                // started silent
    uint32_t attended;              // started attended
    uint32_t silent_interrupted;    // one dialog may be shown in a silent run
    int32_t exit_status;            // -2 or -3 after an error of an unattended silent run
    char *last_error;               // a copy of the last error text (back-end block)
    int32_t progress_done;
    int32_t progress_total;         // 0: no total
    uint32_t progress_exact;        // 0 holds the percentage below 100
    uint32_t progress_cancel;       // set by the progress window's Cancel
    uint64_t progress_pumped;       // when a transfer's poll last pumped the messages, 0 never
    char response_source[260];      // the response file of the command line, "" for none
    uint32_t recording;             // record mode: answers are written to response_destination
    char response_destination[260];
    // The response files the command line named, to which a script's choice can return.
    char default_response_source[260];
    char default_response_destination[260];
    void *controller;               // the controller's own record of the run, none without one
    void *catalogue;                // the installer text catalogue (yvrcin), none before it
} yvinsession;

// The per-run state shared by the scripts of one session.
struct yvinrecord {
    yvsytable *atoms;
    yvnsspace *functions;
    yvnsspace *directory;
    yvnsspace *global;
    yvnsspace *product;
    yvnsspace *local_mode;
    yvvl mode;
    yvnsspace *configuration_mode;
    yvnsspace *session_space;
    yvnsspace *shared_mode;
    void *product_home;
    void *alternate_product_home;
    void *installer_home;
    void *current_directory;
    void *home;
    void *shared_home;
    void *session_directory;
    void *installer_name;
    void *script_os;
    void *os_name;
    yvinsession *session;
    uint32_t free_space;
    int32_t mark_depth;
    yvflstream *log;
    void *log_name;
    int16_t indentation;
    uint32_t volume_number;
    char volume_label[264];
    yvnsspace *unused;
    void *hidden_values;  // values the trace shows as "...", kept by the trace itself
};

typedef yvnsspace *(*yvin_builder)(yvmmctx *context);
int32_t yvininit(yvinsession *session, yvin_builder builder);
void yvinds(yvmmctx *context, yvinrecord *record);
int32_t yvinpsh(yvinsession *session);
void yvinrp(yvmmctx *context, yvinrecord *record);
void yvpsrs(yvmmctx *context, yvinrecord *record);
yvsytable *yvinga(yvmmctx *context, yvinrecord *record);
yvnsspace *yvingf(yvmmctx *context, yvinrecord *record);  // the built-in function table
yvnsspace *yvingn(yvmmctx *context, yvinrecord *record);
yvnsspace *yvingg(yvmmctx *context, yvinrecord *record);
yvnsspace *yvingp(yvmmctx *context, yvinrecord *record);
yvnsspace *yvingr(yvmmctx *context, yvinrecord *record);
yvnsspace *yvingsn(yvmmctx *context, yvinrecord *record);
yvvl yvingj(yvmmctx *context, yvinrecord *record);
void *yvingd(yvmmctx *context, yvinrecord *record);
void *yvingl(yvmmctx *context, yvinrecord *record);
void *yvings(yvmmctx *context, yvinrecord *record);
void *yvingx(yvmmctx *context, yvinrecord *record);
void *yvingz(yvmmctx *context, yvinrecord *record);
void *yvingk(yvmmctx *context, yvinrecord *record);
void *yvingo(yvmmctx *context, yvinrecord *record);
void *yvingq(yvmmctx *context, yvinrecord *record);
void *yvinge(yvmmctx *context, yvinrecord *record);
void *yvingop(yvmmctx *context, yvinrecord *record);
uint32_t yvingc(yvmmctx *context, yvinrecord *record);
int32_t yvingm(yvmmctx *context, yvinrecord *record);
void yvinsm(yvmmctx *context, yvinrecord *record, int32_t depth);
void yvinsbv(yvmmctx *context, yvinrecord *record, yvnsspace *name_space, const char *name, int32_t flag);
void yvinsav(yvmmctx *context, yvinrecord *record, yvnsspace *name_space, const char *name, const char *atom);
void yvinssv(yvmmctx *context, yvinrecord *record, yvnsspace *name_space, const char *name, const char *text);
yvvl yvinpp(yvmmctx *context, yvnsspace *name_space, const char *text);
void yvinsc(yvmmctx *context, yvinrecord *record, void *path);

yvpsparser *yvpsmk(yvmmctx *context, yvinrecord *record, yvnsspace *name_space, uint32_t flags);
void yvpsds(yvmmctx *context, yvpsparser *parser);
yvlxlexer *yvpsgl(yvmmctx *context, yvpsparser *parser);
yvinrecord *yvpsgi(yvmmctx *context, yvpsparser *parser);
yvvl yvpsgr(yvmmctx *context, yvpsparser *parser);     // the product the script runs for
uint32_t yvpsgt(yvmmctx *context, yvpsparser *parser); // script kind
uint32_t yvpsgc(yvmmctx *context, yvpsparser *parser); // script option
uint32_t yvpsga(yvmmctx *context, yvpsparser *parser);
int32_t yvpsii(yvmmctx *context, yvpsparser *parser);
void *yvpsbf(yvmmctx *context, yvflstream *stream);
void *yvpsbt(yvmmctx *context, void *name, const char *extension);
// The script's response name ("" for none), and its response keys: 1 when the key was asked
// before, else 0 and the key is kept.
const char *yvpsgrn(yvmmctx *context, yvpsparser *parser);
void yvpssrn(yvmmctx *context, yvpsparser *parser, const char *name);
int32_t yvpsruk(yvmmctx *context, yvpsparser *parser, const char *key);

yvvl yvinie(yvmmctx *context, yvpsparser *parser);
// Raises the signal of that name with the installer message of that number.
yvvl yvinms(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, const char *name, yvflstream *stream,
            int32_t line, uint32_t message);
yvvl yvinmi(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            int32_t status, uint32_t message, const char *extra);
// Raises a signal whose name is one of the reserved atoms or any other atom, without message.
yvvl yvinsg(yvmmctx *context, yvpsparser *parser, void *atom);

// Runs the script file: VOID, a SIGNAL or FAILURE. yvinevp binds `current_script` and runs the
// file at that path in the namespace with a parser record of its own.
yvvl yvinrs(yvmmctx *context, yvnsspace *name_space, yvpsparser *parser, const char *drive,
            const char *directory, const char *name, const char *extension);
yvvl yvinevp(yvinsession *session, yvnsspace *name_space, const char *path, yvvl product, uint32_t flags,
             uint32_t kind, uint32_t option, void *caller);

// ---- The installer text catalogue: each script's texts in the resource file beside it, named
// like the script with the language abbreviation (`nls_abbreviation`) as extension, holding
// the group "installertext" of class "Installer Text"; a key's node is its text or holds one
// text per language, of which the run's language is taken before "default" ----
// Opens the catalogue of the session (yvinevp then opens each script's texts): 0, or 5.
int32_t yvrcin(yvinsession *session);
// Closes it: 0.
int32_t yvrcds(yvinsession *session);
// The text of the key in the running script's texts, cut to the output's size: 0; 20 when the
// key holds no text (the output is then empty); 22 without catalogue or script texts.
int32_t yvrcnlu(yvpsparser *parser, const char *key, char *output, uint32_t size);

}  // extern "C"

extern "C" {

// ---- Silent mode: silent_mode bound to TRUE in the global namespace ----
int32_t yvsmism(yvinsession *session);
// 1 when no dialog may be shown now; a pending one-shot permission is used up (answer 0).
int32_t yvsmck(yvinsession *session);
// For a response-read status 91, 94 or 92: none when attended (the dialog is then allowed once),
// else the SILENT_MODE_NOT_POSSIBLE signal; none for any other status.
yvvl yvsmhrc(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
             int32_t status);
yvvl yvsmsmnp(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
              uint32_t message);

// ---- The dialog bridge: script prompts over the dialog library. Each answers the value for
// the script: the answer, the "cancel" signal (message 5001), the "{GB2}" signal of Back, or
// FAILURE; in silent mode the default without a dialog ----
yvvl yvumin(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line, const char *text,
            const char *title, const char *help, int32_t no_cancel);
yvvl yvumyn(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line, const char *text,
            const char *title, const char *help, int32_t default_answer, int32_t no_cancel);
yvvl yvumtd(yvinsession *session, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, const char *unused, const char *default_text,
            int32_t no_cancel);
yvvl yvumpg(yvinsession *session, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, const char *unused, const char *unused_too,
            int32_t no_cancel);
// A file shown to the user: FAILURE for a string without text, the back-end status signal
// (message 1604) when its size cannot be read, with result code 20 from 32768 bytes on.
yvvl yvumdf(yvinsession *session, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            yvvl file_name, int32_t no_cancel);
// One choice of several: the element of the choices list at the chosen index (none for none).
yvvl yvum1d(yvinsession *session, yvpsparser *parser, yvflstream *stream, int32_t line, const char *text,
            const char *title, const char *help, const char *const *choice_texts, yvvl choices, int32_t count,
            int32_t default_index, int32_t unused, int32_t no_cancel, int32_t option);
// Any number of choices: a new list of the chosen STRINGs, the last chosen first.
yvvl yvumnd(yvinsession *session, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, yvvl choices, int32_t count, yvvl preselected,
            int32_t no_cancel, int32_t option);
// A directory entered: a STRING of it.
yvvl yvumci(yvinsession *session, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, const char *default_directory, int32_t no_cancel);
// The form of several entries (at most 200 fields, each a list of keyword atoms and values): a
// new list of the STRING answers, each also bound to the variable its field names.
yvvl yvummt(yvinsession *session, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            const char *text, const char *title, const char *help, yvvl fields, yvvl defaults, int32_t no_cancel);
// The free-space question over the lines of the text; *proceed 1 to go on (and in silent mode).
int32_t yvumfs(yvinsession *session, const char *text, int32_t *proceed);
// The custom dialog of the element descriptions, after the updates, with the behaviour rules:
// its result list through the assembly, Back allowed from mark depth 2; the assembly's signals
// at once; the cancel and go-back signals; VOID for any other ending.
yvvl yvumcd(yvinsession *session, yvpsparser *parser, yvnsspace *name_space, yvflstream *stream, int32_t line,
            yvvl descriptions, yvvl rules, yvvl updates, const char *title, const char *help, int32_t no_cancel,
            int32_t no_icon);
// The custom dialog assembly: one result entry { id, { KIND, value } } per element after OK
// (also when silent mode skips the dialog), none otherwise, with the dialog's code in *code;
// LEXICAL_ERROR (703 elements, 704 updates, 705 rules, 706 group links) for invalid lists.
yvvl yvcumd(yvinsession *session, yvpsparser *parser, yvnsspace *name_space, int32_t line, int32_t position,
            yvvl descriptions, yvvl rules, yvvl updates, const char *title, const char *help, int32_t back,
            int32_t no_cancel, int32_t no_icon, int32_t *code);
// The picture window for the file, closed for none.
int32_t yvumgr(yvinsession *session, const char *file);

// ---- Progress window, error box, retry prompt and screen ----
int32_t yvumer(yvinsession *session, const char *text);
int32_t yvumpr(yvinsession *session, int32_t option, yvvl first_line, yvvl second_line);
void yvumprf(yvinsession *session);
int32_t yvumprr(yvinsession *session);
int32_t yvumpl(yvinsession *session, int32_t line, const char *drive, const char *directory, const char *name,
               const char *extension);
// The percentage shown: done/total (1 without a total or past it), times 0.99 unless exact.
int32_t yvumpa(yvinsession *session, int32_t amount);
int32_t yvumsph(yvinsession *session, const char *text);
int32_t yvumpd(yvinsession *session, const char *text);
int32_t yvumac(yvinsession *session, const char *text);
uint16_t yvumwwd(yvinsession *session);
uint16_t yvumwht(yvinsession *session);
int32_t yvumwnc(yvinsession *session);
// The choice: 1 cancel, 3 retry, 4 process, 5 ignore, 8 the dialog failed; 4 in silent mode,
// the composition's status when the text cannot be made.
int32_t yvumrt(yvinsession *session, uint32_t action, uint32_t direction, void *source, void *destination,
               int32_t error, int32_t first, int32_t ignore_allowed, int32_t process_allowed);

// ---- The file-action protocol ----
// Instantiates and splits a path, completing it against the default drive and directory:
// 0, 5 for a path without text, 23 when the instantiation fails.
int32_t yvsiup(yvmmctx *context, yvnsspace *name_space, void *path, const char *default_drive,
               const char *default_directory, char *drive, char *directory, char *name, char *extension,
               yvis_lookup lookup);

// One file action run under the retry protocol: try is called until it gives 0 or 8, or the
// answer to the prompt ends the loop (cancel gives 8, process the status, ignore 0). A success
// is logged only while retries are not permitted; an ignored error is logged as such.
typedef int32_t (*yvfa_try)(void *argument);
typedef struct yvfaaction {
    uint32_t action;       // message of the action
    uint32_t direction;    // message of the direction, or 0
    const char *source;
    const char *destination;  // none without a direction
    const char *verb;         // "copying" and the like: the log line, none for no line
    int32_t line;             // the caller's line, which sets the line's indentation
} yvfaaction;
int32_t yvfarun(yvinsession *session, const yvfaaction *action, int32_t no_prompt, int32_t ignore_allowed,
                int32_t process_allowed, yvfa_try attempt, void *argument, int32_t *prompted);
// The three flags from the scope: no-prompt when permit_retry_operations is FALSE, and
// permit_ignore_operations and permit_process_operations when TRUE.
void yvfaflags(yvmmctx *context, yvnsspace *name_space, int32_t *no_prompt, int32_t *ignore_allowed,
               int32_t *process_allowed);
// The retry prompt's text for the action's failure with that status: 0, or the status of the
// message lookup or expansion that failed.
int32_t yvfarpt(yvinsession *session, const yvfaaction *action, int32_t status, char *text, uint32_t size);
// The text asking for a distribution volume (kind 2 names the system): 0, or the composition's
// status after the failure flag and message 592 are set.
int32_t yvfavt(yvinsession *session, const char *disk_name, uint32_t disk_number, const char *os_name,
               int32_t kind, char *text, uint32_t size);
// The back end's callbacks during a transfer: the step of transferred bytes, and the poll
// that answers 8 when the run is to stop.
void yvfastep(yvinsession *session, int32_t step);
int32_t yvfapoll(yvinsession *session);
// "copying a -> b" and the like into an open log, indented for the caller's line.
void yvfalog(yvinsession *session, int32_t line, const char *verb, const char *first, const char *second);

}  // extern "C"

extern "C" {

// ---- Homes recorded in the maker's key (platform "win32", or "nt"/"win95" when it is the
// running system's name; "windows" gives 22). Outputs of 1024 bytes ----
int32_t yvsaoh(const char *platform, char *out);
int32_t yvsasoh(const char *platform, char *out);
// The main home first, then the other homes of QUENDAL_HOMES in order; 22 when the main home
// is not among them. The caller frees the texts and the array (yvtxfsa).
int32_t yvsaaoh(const char *platform, char ***homes, uint16_t *count);
// 1 when the home is a known home and its own shared home: a client software manager host.
int32_t yvsavsh(const char *home, const char *platform);
int32_t yvsalc(char **out);
int32_t yvsasc(const char *name);
int32_t yvsalu(char **out);
int32_t yvsasu(const char *name);
// The section names of an INI file; a file that cannot be opened has none (0).
int32_t yvsals(const char *file, char ***names, uint16_t *count);
int32_t yvsaghcd(const char *home, char *out);
int32_t yvsagccd(char *out);

// ---- Client configurations of a client software manager host: groups.INI and clients.INI in
// <home>\zqninst, their working copies groupst.INI and clientst.INI, and newclnts.INI in the
// clients directory. Arrays are back-end blocks the caller frees (yvtxfsa) ----
int32_t yvccnlin(void);
void yvccnlsd(void);
int32_t yvccinl(const char *home, const char *client);
int32_t yvccanl(const char *reserved, const char *client, const char *os, const char *os_version);
int32_t yvccglpr(const char *section, char **out, const char *key, const char *file);
int32_t yvccglc(const char *client, char ***names, uint16_t *count, const char *file);
int32_t yvccgcpd(const char *configuration, char ***names, uint16_t *count, const char *file);
int32_t yvccglpd(const char *client, char ***names, uint16_t *count, const char *filter, const char *clients,
                 const char *configurations);
int32_t yvccgac(char ***names, uint16_t *count, const char *file);
int32_t yvccgcla(char *buffer, char **message);
int32_t yvccac(const char *home, char ***names, uint16_t *count);

// The interface for administration tools: home and platform first, a message out-parameter
// last (a new text of the installer's messages on a failure that gives one). A home that is no
// host gives 12 and message 2621.
int32_t isZCSMHost(const char *home, const char *platform);
int32_t isProductAvailable(char **products, uint16_t count, const char *product, int32_t *result);
int32_t getCurrentLangAbrev(char *buffer, char **message);
int32_t getAllConfigurations(const char *home, const char *platform, char ***names, uint16_t *count, char **message);
int32_t getConfiguration(const char *home, const char *platform, const char *configuration, char ***products,
                         uint16_t *product_count, char **role, char **exe_home, char **selection, char **os,
                         void *reserved, char **message);
int32_t setConfiguration(const char *home, const char *platform, const char *configuration, char **products,
                         uint16_t product_count, const char *role, const char *exe_home, const char *selection,
                         const char *os, void *reserved, char **message);
int32_t removeConfiguration(const char *home, const char *platform, const char *configuration, char **message);
int32_t getConflictResolution(const char *home, const char *platform, char **role, char **exe_home, char **selection,
                              char **message);
int32_t setConflictResolution(const char *home, const char *platform, const char *role, const char *exe_home,
                              const char *selection, char **message);
int32_t getConfigurationClients(const char *home, const char *platform, const char *configuration, char ***clients,
                                uint16_t *count, char **message);
int32_t setConfigurationClients(const char *home, const char *platform, const char *configuration, char **clients,
                                uint16_t count, char **message);
int32_t getRegisteredClients(const char *home, const char *platform, char ***clients, uint16_t *count, char **message);
int32_t getAllClients(const char *home, const char *platform, char ***clients, uint16_t *count, char **message);
int32_t getClientConfigurations(const char *home, const char *platform, const char *client, char ***names,
                                uint16_t *count, char **message);
int32_t setClientConfigurations(const char *home, const char *platform, const char *client, char **names,
                                uint16_t count, char **message);
int32_t addConfigurationToClient(const char *home, const char *platform, const char *configuration,
                                 const char *client, char **message);
int32_t removeConfigurationFromClient(const char *home, const char *platform, const char *configuration,
                                      const char *client, char **message);
int32_t getClientOS(const char *home, const char *platform, const char *client, char **value, char **message);
int32_t getClientOSVersion(const char *home, const char *platform, const char *client, char **value, char **message);
int32_t getClientRole(const char *home, const char *platform, const char *client, char **value, char **message);
int32_t getClientExeHome(const char *home, const char *platform, const char *client, char **value, char **message);
int32_t makeTempFiles(const char *home, const char *platform, char **message);
int32_t commitCCMChanges(const char *home, const char *platform, char **message);

}  // extern "C"

extern "C" {

// ---- A custom dialog's result: the value of control `control`, whose kind must be the atom's
// name; a copy anchored in the namespace, VOID for a label or a picture, else the signal ----
extern "C" {
yvvl yvcugv(yvmmctx *context, yvpsparser *parser, yvnsspace *name_space, int32_t line, int32_t column, void *result,
            uint32_t control, void *kind);
}  // extern "C"

// ---- A directory listed entry by entry: made on the first entry the search reports, then
// advanced with yvdrnx (0, 23 at the end, 29 a search error) before each entry is read ----
void *yvdrmk(yvmmctx *context, const char *path);
int32_t yvdrnx(yvmmctx *context, void *directory);
void *yvdrgn(yvmmctx *context, void *directory);   // the entry's name STRING
void *yvdrgs(yvmmctx *context, void *directory);   // its size NUMBER
int32_t yvdrsd(yvmmctx *context, void *directory); // nonzero for a directory
void yvdrds(yvmmctx *context, void *directory);

}  // extern "C"

extern "C" {

// ---- One file, one directory or the system, under the retry protocol (no log lines). An
// empty path gives 23 without trying; the file actions split their paths, the directory and
// system actions pass the path's own text. Overwrite modes as for group components ----
int32_t yvsitf(yvmmctx *context, yvinsession *session, void *path, int32_t no_prompt, int32_t ignore_allowed,
               int32_t process_allowed);
int32_t yvsicf(yvmmctx *context, yvinsession *session, yvnsspace *name_space, void *source, void *destination,
               int32_t instantiate, int32_t append, int32_t compress, int32_t no_prompt, int32_t ignore_allowed,
               int32_t process_allowed, int32_t show_progress, int32_t mode);
int32_t yvsimf(yvmmctx *context, yvinsession *session, yvnsspace *name_space, void *source, void *destination,
               int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed, int32_t mode);
int32_t yvsirf(yvmmctx *context, yvinsession *session, yvflstream *guard, void *path, int32_t no_prompt,
               int32_t ignore_allowed, int32_t process_allowed, int32_t show_progress);
int32_t yvsifp(yvmmctx *context, yvinsession *session, void *path, int32_t lock, int32_t no_prompt,
               int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsiex(yvmmctx *context, yvinsession *session, void *path, int32_t *exists, int32_t no_prompt,
               int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsisz(yvmmctx *context, yvinsession *session, void *path, uint32_t *size, int32_t no_prompt,
               int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsifs(yvmmctx *context, yvinsession *session, void *path, uint32_t *free_bytes, int32_t no_prompt,
               int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsimd(yvmmctx *context, yvinsession *session, void *path, int32_t no_prompt, int32_t ignore_allowed,
               int32_t process_allowed);
int32_t yvsicd(yvmmctx *context, yvinsession *session, void *path, int32_t no_prompt, int32_t ignore_allowed,
               int32_t process_allowed);
int32_t yvsird(yvmmctx *context, yvinsession *session, void *path, int32_t no_prompt, int32_t ignore_allowed,
               int32_t process_allowed);
int32_t yvsisp(yvmmctx *context, yvinsession *session, void *command, void *output, void *error, int32_t *exit_value,
               int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsidb(yvmmctx *context, yvinsession *session, const char *first, const char *second, void *third,
               int32_t *value, int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsitb(yvmmctx *context, yvinsession *session, const char *first, void *second, int32_t no_prompt,
               int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsicb(yvmmctx *context, yvinsession *session, const char *first, void *second, int32_t no_prompt,
               int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsisq(yvmmctx *context, yvinsession *session, void *connect, void *script, void *log, int32_t *value,
               int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsitr(yvmmctx *context, yvinsession *session, void *source, void *destination, void *third, char *buffer,
               uint16_t size, int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed, int32_t flags);
// A buffer too small gives 4 at once, without a prompt.
int32_t yvsitm(yvmmctx *context, yvinsession *session, void *source, void *destination, void *third, char *buffer,
               uint16_t *size, int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed);
int32_t yvsimy(yvmmctx *context, yvinsession *session, void *key, void *value, void *path, void *fourth,
               int32_t no_prompt, int32_t ignore_allowed, int32_t process_allowed, int32_t flags);
// The section names of an ".ini" file (23 for any other name) as zero-ended texts.
int32_t yvsiis(yvmmctx *context, yvinsession *session, void *path, char *buffer, uint16_t size, int32_t no_prompt,
               int32_t ignore_allowed, int32_t process_allowed);

}  // extern "C"
