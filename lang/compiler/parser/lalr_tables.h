// The compressed LALR tables that make_tables.py builds from a bison grammar, and the lookups
// on them, shared by every parser built that way: the first generation's and the second's each
// hand their own ph1_grammar_tables to the same code.
#pragma once

#include <stdint.h>

enum : int32_t { PH1_NONTERMINAL_BASE = 4096 };

// Entry types of an entry list; a list ends with token -1, and token -2 accepts a named start.
enum : int16_t { PH1_ERROR = 0, PH1_ACCEPT = 1, PH1_SHIFT = 2, PH1_REDUCE = 3 };

struct ph1_terminal {
    int32_t code;
    const char *name;
};

struct ph1_entry {
    int16_t token, type, value;
};

struct ph1_table_counts {
    int terminals, nonterminals, rules, states, row_classes, entries, shifts, reductions;
};

// A rule's left side (a nonterminal index) and length side by side: a reduction reads both.
struct ph1_rule {
    int16_t lhs, length;
};

// Derived from the entry lists and goto pairs for speed, small enough to stay in cache: one
// slot table of actions and one of gotos, each overlaying sparse rows (a comb). A row's entry
// for column c is slot base + c when that slot's check is c. Both kinds of row are per state:
// the action row (the state's row class) has the terminal rows as columns and serves runs
// without a named start, an entry being type * 1024 + value and a column without one taking
// the state's default rule; the goto row has the nonterminals as columns, a missing entry
// meaning no goto.
struct ph1_comb_slot {
    int16_t check, value;
};
struct ph1_state_row {
    int16_t action_base, default_rule, goto_base;
};

// One grammar's tables, as make_tables.py writes them under the grammar's prefix.
struct ph1_grammar_tables {
    const ph1_terminal *terminals;
    const char *const *nonterminal_descriptions;
    const ph1_rule *rules;
    const int16_t *default_rule;
    const int16_t *row_class;
    const int16_t *row_start;
    const ph1_entry *entries;
    const int16_t *goto_start;
    const int16_t *goto_from;
    const int16_t *goto_to;
    const ph1_state_row *state_rows;
    const ph1_comb_slot *action_comb;
    const ph1_comb_slot *goto_comb;
    const int16_t *terminal_row;   // by token code, -1 for a code that is no terminal
    int32_t max_token;
    int32_t start_symbol;          // the named start the tables accept
    ph1_table_counts counts;
};

// The terminal row of a token code, -1 for a code that is no terminal.
inline int ph1_table_terminal_row(const ph1_grammar_tables &g, int token)
{
    return token >= 0 && token <= g.max_token ? g.terminal_row[token] : -1;
}

// The action of a state on a terminal row through the comb: its type, with the shift state or
// rule in `value`; a column without an entry takes the state's default rule.
inline int16_t ph1_table_action(const ph1_grammar_tables &g, int state, int row, int16_t *value)
{
    const ph1_state_row &sr = g.state_rows[state];
    const ph1_comb_slot &slot = g.action_comb[sr.action_base + row];
    if (slot.check == row) {
        // type * 1024 + value, never negative: unsigned shifts decode it.
        unsigned entry = static_cast<uint16_t>(slot.value);
        *value = static_cast<int16_t>(entry & 1023);
        return static_cast<int16_t>(entry >> 10);
    }
    *value = sr.default_rule;
    return *value ? PH1_REDUCE : PH1_ERROR;
}

// The state a goto on nonterminal index `n` reaches from `state`, -1 when none.
inline int ph1_table_goto(const ph1_grammar_tables &g, int state, int n)
{
    const ph1_comb_slot &slot = g.goto_comb[g.state_rows[state].goto_base + n];
    return slot.check == n ? slot.value : -1;
}
