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
extern const int16_t ph1_rule_length[PH1_RULE_COUNT];
extern const int16_t ph1_rule_lhs[PH1_RULE_COUNT];
extern const int16_t ph1_default_rule[PH1_STATE_COUNT];
extern const int16_t ph1_row_class[PH1_STATE_COUNT];
extern const int16_t ph1_row_start[PH1_ROW_CLASS_COUNT];
extern const ph1_entry ph1_entries[];
extern const int16_t ph1_goto_start[PH1_NONTERMINAL_COUNT + 1];
extern const int16_t ph1_goto_from[];
extern const int16_t ph1_goto_to[];
extern const ph1_table_counts ph1_counts;

// Derived from the entry lists for speed: the listed action of every row class on every terminal
// row when the run has no named start (type * 1024 + value, 0 when not listed), and the row of a
// token code.
extern const int16_t ph1_dense_rows[PH1_ROW_CLASS_COUNT][PH1_TERMINAL_COUNT];
extern const int16_t ph1_terminal_row[PH1_MAX_TOKEN + 1];
// The goto of every state on every nonterminal, -1 when there is none.
extern const int16_t ph1_dense_gotos[PH1_NONTERMINAL_COUNT][PH1_STATE_COUNT];
