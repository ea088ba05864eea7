// The parser driver's compressed tables, built from the Quarro grammar at build time by
// make_tables.py: terminal and nonterminal tables, rules, per-state default rules and shared
// entry lists, and the goto pairs of each nonterminal.
#pragma once

#include "parse_tables_sizes.h"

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

extern const ph1_terminal ph1_terminals[PH1_TERMINAL_COUNT];
extern const char *const ph1_nonterminal_descriptions[PH1_NONTERMINAL_COUNT];
// A rule's left side (a nonterminal index) and length side by side: a reduction reads both.
struct ph1_rule {
    int16_t lhs, length;
};
extern const ph1_rule ph1_rules[PH1_RULE_COUNT];
extern const int16_t ph1_default_rule[PH1_STATE_COUNT];
extern const int16_t ph1_row_class[PH1_STATE_COUNT];
extern const int16_t ph1_row_start[PH1_ROW_CLASS_COUNT];
extern const ph1_entry ph1_entries[];
extern const int16_t ph1_goto_start[PH1_NONTERMINAL_COUNT + 1];
extern const int16_t ph1_goto_from[];
extern const int16_t ph1_goto_to[];
extern const ph1_table_counts ph1_counts;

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
extern const ph1_state_row ph1_state_rows[PH1_STATE_COUNT];
extern const ph1_comb_slot ph1_action_comb[];
extern const ph1_comb_slot ph1_goto_comb[];
// The terminal row of a token code (-1 for a code that is no terminal).
extern const int16_t ph1_terminal_row[PH1_MAX_TOKEN + 1];
