// Regular expressions and wildcards of the common area. A character table (carx) says which
// characters are special, which escape letters name classes and how ranges and comparisons
// work; patterns become token lists (cart), syntax trees (carn), position lists and marks
// (carl, carm) and an automaton (carf) that searches text by positions computed on the fly.
// The wildcard matcher (caum) matches whole strings against "%" and "_" patterns.
#pragma once

#include "ca_context.h"
#include "ca_list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CARX_ERR_NOTABLE 0x10237001u
#define CARX_ERR_NOMATCH 0x10237002u
#define CARF_ERR_NODE 0x10225001u

// ---- Character table ----------------------------------------------------------------

typedef uint32_t (*carx_succ_fn)(ca_context *context, uintptr_t argument, uint32_t code);
typedef int (*carx_match_fn)(ca_context *context, uintptr_t argument, uint32_t a, uint32_t b);

enum {
    CARX_GROUP_OPEN, CARX_GROUP_CLOSE, CARX_CLASS_OPEN, CARX_CLASS_CLOSE, CARX_STAR, CARX_PLUS,
    CARX_TWIDDLE, CARX_CARET, CARX_DOLLAR, CARX_BAR, CARX_ANY, CARX_ESCAPE, CARX_DASH, CARX_END,
    CARX_TAG_OPEN, CARX_TAG_CLOSE, CARX_NSPECIAL
};

typedef struct ca_class_entry {
    uint32_t letter;
    const uint32_t *codes;
    uint32_t count;
} ca_class_entry;

typedef struct ca_class_table {
    ca_class_entry *entries;
    uint32_t capacity;
    uint32_t count;
} ca_class_table;

typedef struct ca_char_table {
    uint32_t special[CARX_NSPECIAL];
    ca_class_table *classes;
    uint32_t lowest;
    uint32_t highest;
    carx_succ_fn successor;
    uintptr_t successor_argument;
    uint8_t owns_order;
    uint32_t builtin[7];
    carx_match_fn match;
    uintptr_t match_argument;
} ca_char_table;

// Masked record of carxget/carxset: word[i - 1] is record word i (1 to 22).
typedef struct carx_record {
    uint32_t mask;
    uintptr_t word[22];
} carx_record;

extern const unsigned char carxtbl[95];

ca_char_table *carxcreate(ca_context *context, carx_record *record);
uint32_t carxdestroy(ca_context *context, ca_char_table *table);
uint32_t carxget(ca_context *context, ca_char_table *table, carx_record *record);
uint32_t carxset(ca_context *context, ca_char_table *table, const carx_record *record);
int carxispecial(ca_context *context, ca_char_table *table, uint32_t code);
uint32_t carxgsucc(ca_context *context, ca_char_table *table, uint32_t code);
uint32_t carxsucc(ca_context *context, uintptr_t order_table, uint32_t code);
int carxscmatch(ca_context *context, uintptr_t argument, uint32_t a, uint32_t b);
int carxicmatch(ca_context *context, uintptr_t argument, uint32_t a, uint32_t b);
ca_class_table *carxecreate(ca_context *context, uint32_t capacity);
ca_class_table *carxedestroy(ca_context *context, ca_class_table *classes);
uint32_t carxeadd(ca_context *context, ca_char_table *table, uint32_t letter, const uint32_t *codes,
                  uint32_t count);
int carxefind(ca_context *context, ca_char_table *table, uint32_t letter, ca_class_entry **out);
uint32_t carxedrop(ca_context *context, ca_char_table *table, uint32_t letter);
int carxematch(ca_context *context, ca_char_table *table, uint32_t letter, uint32_t code);

// ---- Tokens and syntax tree ---------------------------------------------------------

enum {
    CART_CLASS_ESCAPE, CART_LITERAL, CART_GROUP_OPEN, CART_GROUP_CLOSE, CART_CLASS_OPEN,
    CART_CLASS_CLOSE, CART_STAR, CART_PLUS, CART_TWIDDLE, CART_CARET, CART_DOLLAR, CART_BAR,
    CART_ANY, CART_DASH, CART_END, CART_TAG_OPEN, CART_TAG_CLOSE
};

typedef struct cart_token {
    uint32_t type;
    uint32_t value;
} cart_token;

typedef struct ca_token_list {
    uint8_t starts_anchored;
    uint8_t ends_anchored;
    uint32_t count;
    cart_token tokens[1];  // room for n + 1 tokens
} ca_token_list;

enum {
    CARN_BASIC, CARN_BEGINNING, CARN_CARET, CARN_CLIT, CARN_CONCAT, CARN_DOLLAR, CARN_TERMINAL,
    CARN_LITLIST, CARN_OR, CARN_PLUS, CARN_RE, CARN_RANGE, CARN_RANGELIST, CARN_STAR,
    CARN_TWIDDLE, CARN_TAGGED
};

typedef struct ca_poslist ca_poslist;

typedef struct ca_tree_node {
    uint32_t position;
    uint32_t tag;
    uint32_t kind;
    cart_token *token;
    struct ca_tree_node *children[4];
    uint32_t child_count;
    struct ca_tree_node *parent;
    uint32_t accepting;
    uint8_t nullable;
    ca_poslist *firstpos;
    ca_poslist *followpos;
    ca_poslist *lastpos;
} ca_tree_node;

enum { CARN_BLOCK_NODES = 128 };

typedef struct ca_syntax_tree {
    ca_tree_node *end;
    ca_token_list *tokens;
    cart_token *current;
    uint32_t index;
    ca_tree_node *root;
    ca_tree_node **blocks;
    uint32_t block_capacity;
    uint32_t block_index;
    uint32_t used;
    uint32_t depth;  // nesting of the parse, bounded so that deep patterns cannot exhaust the stack
} ca_syntax_tree;

ca_token_list *cartcreate(ca_context *context, ca_char_table *table, const uint32_t *codes, uint32_t n);
uint32_t carttype(ca_context *context, ca_char_table *table, uint32_t code, uint32_t index, uint32_t n);
uint32_t cartdelta(ca_context *context, uint32_t state, uint32_t type);
uint32_t cartdestroy(ca_context *context, ca_token_list *tokens);
// Releases one block of the regular-expression code (a token list, a node block) through the
// context's free entry; null is taken and ignored.
void cartedestroy(ca_context *context, void *block);
ca_syntax_tree *carncreate(ca_context *context, ca_char_table *table, ca_token_list *tokens);
// The parse: one function per node kind, each (context, tree, parent) giving the node it made
// under the parent, or null; a caret or dollar that is not there gives a marker, not a node.
ca_tree_node *carnocreate(ca_context *context, ca_syntax_tree *tree);
ca_tree_node *carnobeg(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnocaret(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnodollar(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnoconcat(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnore(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnoor(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnostar(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnoplus(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnobasic(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnotagged(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnotwiddle(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnorlis(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnorg(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnolitlis(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnoclit(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent);
ca_tree_node *carnomatch(ca_context *context, ca_syntax_tree *tree, ca_tree_node *parent, uint32_t type);
ca_tree_node *carnozget(ca_context *context, ca_syntax_tree *tree, uint32_t kind, ca_tree_node *parent);
void carnozunwind(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node, uint32_t used,
                  uint32_t block_index);
uint32_t carndestroy(ca_context *context, ca_syntax_tree *tree);

// ---- Position lists and marks -------------------------------------------------------

struct ca_poslist {
    uint8_t accepting;
    ca_list *items;
    int32_t references;
};

ca_poslist *carlcreate(ca_context *context, int32_t capacity, const uintptr_t *initial);
ca_poslist *carlcopy(ca_context *context, ca_poslist *list);
uint32_t carldestroy(ca_context *context, ca_poslist *list);
uint32_t carlconcat(ca_context *context, ca_poslist *a, ca_poslist *b);
uint32_t carlmerge(ca_context *context, ca_poslist *a, ca_poslist *b);
int carlcomp(ca_context *context, uintptr_t a, uintptr_t b, uintptr_t user);
int carlequiv(ca_context *context, ca_poslist *a, ca_poslist *b);
uint32_t carlstrip(ca_context *context, ca_poslist *list);

uint32_t carmcreate(ca_context *context, ca_syntax_tree *tree);
// The passes of the marking, each over the tree below a node (the root for null); a pass that
// runs out of memory releases every mark and gives the error.
uint32_t carmprep(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node, uint32_t *position,
                  uint32_t *tag);
uint32_t carmnullable(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node);
uint32_t carmfirstpos(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node);
uint32_t carmlastpos(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node);
uint32_t carmfollowpos(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node);
uint32_t carmaccepting(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node);
int carmor(ca_tree_node *node);
int carmand(ca_tree_node *node);
ca_poslist *carmconcat(ca_context *context, ca_tree_node *node, uint32_t from, uint32_t to, int which);
uint32_t carmfpadd(ca_context *context, ca_poslist *from, ca_poslist *into);
uint32_t carmdestroy(ca_context *context, ca_syntax_tree *tree, ca_tree_node *node);
int carmlogleaf(ca_context *context, ca_tree_node *node);
int carmcnull(ca_context *context, ca_syntax_tree *tree, ca_poslist *list);

// ---- Automaton and search -----------------------------------------------------------

typedef struct ca_automaton {
    ca_poslist *state;
    uint32_t position;
    uint32_t tag;
    uint32_t start;
    uint32_t finish;
    uint8_t starts_anchored;
    uint8_t ends_anchored;
    ca_syntax_tree *tree;
    ca_token_list *tokens;
    uint8_t restart;
    uint8_t in_match;
    uint32_t result;
} ca_automaton;

enum { CARF_ENTERED = 0, CARF_ENDED = 1, CARF_NOMATCH = 2 };
enum { CARF_ACCEPT = 0, CARF_STOP = 1, CARF_EXTEND = 2 };

typedef uint32_t (*carf_next_fn)(ca_context *context, uintptr_t argument);
typedef uint32_t (*carf_result_fn)(ca_context *context, uint32_t code, uintptr_t argument,
                                   uint32_t start, uint32_t finish);

uint32_t carfconvert(uint32_t kind, const void *array, uint32_t index);
ca_automaton *carfcreate(ca_context *context, ca_char_table *table, const void *pattern,
                         uint32_t length, uint32_t kind);
uint32_t carfdestroy(ca_context *context, ca_char_table *table, ca_automaton *automaton);
void carfreset(ca_context *context, ca_char_table *table, ca_automaton *automaton);
uint32_t carfrun(ca_context *context, ca_char_table *table, ca_automaton *automaton,
                 const void *text, uint32_t length, uint32_t kind, carf_result_fn result,
                 uintptr_t argument);
uint32_t carfcrun(ca_context *context, ca_char_table *table, ca_automaton *automaton,
                  carf_next_fn next, uintptr_t next_argument, carf_result_fn result,
                  uintptr_t result_argument);
ca_poslist *carfdelta(ca_context *context, ca_char_table *table, ca_automaton *automaton,
                      ca_poslist *list, uint32_t code);
int carfmatch(ca_context *context, ca_char_table *table, ca_tree_node *node, uint32_t code);
// The list with its accepting flag set when it holds the tree's end node, else null.
ca_poslist *carfmaccept(ca_context *context, ca_char_table *table, ca_syntax_tree *tree, ca_poslist *list);
int carfrlis(ca_context *context, ca_char_table *table, ca_tree_node *list, uint32_t code);
int carfrange(ca_context *context, ca_char_table *table, ca_tree_node *range, uint32_t code);
// Adds the position's followpos to the list, made when there is none yet; 0 or the error.
uint32_t carffpadd(ca_context *context, ca_poslist **list, ca_tree_node *position);
// Whether a run reports after a step, and with which code: `state` is the new state as
// carfgstate tells it (2 none, 0 accepting, 1 not), c the code just read and c2 the next.
int carfcall(uint32_t state, uint8_t *in_match, carf_result_fn result, uint32_t *code, const ca_automaton *a,
             uint32_t c, uint32_t c2);
uint32_t carfgstate(ca_context *context, ca_char_table *table, ca_automaton *automaton);
uint32_t carfgmstart(ca_context *context, ca_char_table *table, ca_automaton *automaton);
uint32_t carfgmfinish(ca_context *context, ca_char_table *table, ca_automaton *automaton);
int carfgtagged(ca_context *context, ca_char_table *table, ca_automaton *automaton, uint32_t *tag);

// ---- Wildcards ----------------------------------------------------------------------

typedef struct caum_record {
    uint32_t kind;  // 1 head, 2 "%", 3 "_" run, 4 literal, 0 terminator
    uint32_t length;
    const char *text;
    const char *resume_text;
    uint32_t resume_length;
} caum_record;

caum_record *caumcreate(ca_context *context, const char *pattern);
uint32_t caumkt(const char *pattern, caum_record *records);
int caumatch(ca_context *context, caum_record *pattern, const char *string);
int caumck(const char *text, uint32_t available, const char *literal, uint32_t length);
void *caumfree(ca_context *context, caum_record *pattern);

#ifdef __cplusplus
}
#endif
