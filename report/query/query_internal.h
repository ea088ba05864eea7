// What the query manager's sources share and callers outside the library do not see: the
// rule engine that every grammar rule runs through (one table of ordered alternatives per
// rule), and the tree operations that are no entry points of the library.
#pragma once

#include <cstddef>

#include "zelbrod.h"

using roa_rule_fn = roa_node *(*)(ros_session *, ca_context *, ro_memory *, ca_token_stream *,
                                  uint32_t, int32_t *, roa_node *);

// Deepest chain of nodes a parse may build. Every level costs a few stack frames, so
// unbounded nesting of parentheses or subqueries would run the stack out; a statement
// nested deeper than this does not parse (496) instead. Long IN lists and AND chains grow
// one or two levels per item, so the bound is well above what written queries reach.
constexpr int ROA_MAX_DEPTH = 4000;

namespace roa {

enum ElemType : uint8_t { END = 0, TOK, IDENT, RULE, BUILTIN };

struct Elem {
    ElemType type;
    uint32_t code;
    roa_rule_fn rule;
};

constexpr Elem tok(uint32_t code) { return {TOK, code, nullptr}; }
constexpr Elem ident() { return {IDENT, 0, nullptr}; }
constexpr Elem rule(roa_rule_fn fn) { return {RULE, 0, fn}; }
constexpr Elem builtin() { return {BUILTIN, 0, nullptr}; }

// Dialect masks of an alternative: bit d set when dialect d has it; ANY for all dialects.
enum : uint8_t { D0 = 1, D1 = 2, D2 = 4, D02 = D0 | D2, D12 = D1 | D2, ANY = 0xFF };

struct Alt {
    uint8_t dialects;
    Elem elems[7];
};

struct Call {
    ros_session *session;
    ca_context *context;
    ro_memory *memory;
    ca_token_stream *stream;
    uint32_t dialect;
    int32_t *index;
    roa_node *parent;
};

// The work one parse of roaslt may do, counted in rule applications. Backtracking re-parses
// a parenthesised operand once for each alternative tried around it, so the work can double
// with every level of nesting; a statement that would need more than this budget is refused
// (496) rather than holding its caller for minutes. Written statements use a small fraction.
inline constexpr uint64_t ROA_WORK_PER_TOKEN = 1000;
inline constexpr uint64_t ROA_WORK_BASE = 200000;

// Sets the budget of the parse running on this thread for its lifetime; rules applied
// directly, outside roaslt, run without one.
class ParseBudget {
public:
    explicit ParseBudget(uint64_t work);
    ~ParseBudget();
    ParseBudget(const ParseBudget &) = delete;
    ParseBudget &operator=(const ParseBudget &) = delete;

private:
    friend roa_node *apply(const Call &, uint32_t, bool, const Alt *, size_t);
    uint64_t left;
    ParseBudget *outer;
};

// Runs one rule by the rule protocol: its alternatives in order, full backtracking, an
// error on the stack unwinding at once.
roa_node *apply(const Call &call, uint32_t kind, bool optional, const Alt *alts, size_t count);

// True for the token codes of the built-in function names.
bool is_builtin_function(uint32_t code);
// True for the token codes an identifier may have: the non-reserved keywords, quoted and
// plain names.
bool is_identifier(uint32_t code);

}  // namespace roa

// Defines the entry point of a rule from its kind, whether it may match nothing, and its
// alternatives in the order they are tried.
#define ROA_DEFINE(name, kind, optional, ...)                                                   \
    roa_node *name(ros_session *session, ca_context *context, ro_memory *memory,               \
                   ca_token_stream *stream, uint32_t dialect, int32_t *index, roa_node *parent) \
    {                                                                                           \
        static constexpr roa::Alt alts[] = {__VA_ARGS__};                                      \
        return roa::apply({session, context, memory, stream, dialect, index, parent}, kind,    \
                          optional, alts, sizeof alts / sizeof alts[0]);                       \
    }

// Takes a node out of its parent's children, wherever it stands, and clears its parent.
void roa_unlink(roa_node *node);

// The data-type rules after AS in an expression list; no entry points of the library.
roa_node *roadtp(ros_session *, ca_context *, ro_memory *, ca_token_stream *, uint32_t, int32_t *, roa_node *);
roa_node *roadtn(ros_session *, ca_context *, ro_memory *, ca_token_stream *, uint32_t, int32_t *, roa_node *);
roa_node *roadtl(ros_session *, ca_context *, ro_memory *, ca_token_stream *, uint32_t, int32_t *, roa_node *);
roa_node *roadtcs(ros_session *, ca_context *, ro_memory *, ca_token_stream *, uint32_t, int32_t *, roa_node *);

// Token codes the grammar compares (the tokenizer's codes).
enum roa_token : uint32_t {
    TK_ROWLABEL = 2, TK_VARCHAR2 = 3, TK_ALL = 6, TK_AND = 8, TK_ANY = 9, TK_AS = 10,
    TK_ASC = 11, TK_BETWEEN = 13, TK_BY = 14, TK_CHAR = 15, TK_CONNECT = 21, TK_CURRENT = 23,
    TK_DATE = 24, TK_DECIMAL = 26, TK_DESC = 29, TK_DISTINCT = 30, TK_EXISTS = 34,
    TK_FLOAT = 36, TK_FOR = 37, TK_FROM = 38, TK_GROUP = 40, TK_HAVING = 41, TK_IN = 44,
    TK_INTEGER = 49, TK_INTERSECT = 50, TK_INTO = 51, TK_IS = 52, TK_LEVEL = 53, TK_LIKE = 54,
    TK_LONG = 56, TK_MINUS = 58, TK_NOT = 63, TK_NOWAIT = 64, TK_NULL = 65, TK_OF = 67,
    TK_OR = 72, TK_ORDER = 73, TK_PRIOR = 75, TK_ROW = 82, TK_ROWID = 83, TK_ROWNUM = 84,
    TK_ROWS = 85, TK_SELECT = 86, TK_SET = 88, TK_SMALLINT = 91, TK_START = 92,
    TK_SYSDATE = 95, TK_UID = 100, TK_UNION = 101, TK_UNIQUE = 102, TK_UPDATE = 103,
    TK_USER = 104, TK_VARCHAR = 107, TK_WHERE = 110, TK_WITH = 111, TK_CHARACTER = 162,
    TK_COUNT = 178, TK_DOUBLE = 199, TK_FETCH = 213, TK_NEXT = 261, TK_NUMERIC = 272,
    TK_ONLY = 274, TK_PRECISION = 287, TK_REAL = 295,
    TK_OUTER_JOIN = 367, TK_LE = 368, TK_GE = 369, TK_NE = 370, TK_CONCAT = 371,
    TK_COMMA = 375, TK_LPAREN = 376, TK_RPAREN = 377, TK_MINUS_SIGN = 378, TK_PLUS = 379,
    TK_STAR = 380, TK_SLASH = 381, TK_LT = 382, TK_GT = 383, TK_EQ = 384, TK_AT = 385,
    TK_SEMICOLON = 386, TK_DOT = 387, TK_COLON = 391, TK_STRING = 397, TK_NUMBER = 404,
    TK_BROWSE = 407, TK_HOLDLOCK = 408, TK_EQ_STAR = 409, TK_STAR_EQ = 410, TK_OPTIMIZE = 411
};

// Tree operations the statement services use inside the library.
uint32_t roafndch(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node,
                  uint32_t kind, roa_node **found);
uint32_t roarmnd(ros_session *session, ca_context *context, ro_memory *memory, roa_node *node);
