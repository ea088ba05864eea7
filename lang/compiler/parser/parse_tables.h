// The first generation's parse tables, built from the Quarro grammar at build time by
// make_tables.py under the prefix ph1: terminal and nonterminal tables, rules, per-state
// default rules and shared entry lists, the goto pairs of each nonterminal, and their combs.
#pragma once

#include "lalr_tables.h"
#include "parse_tables_sizes.h"

extern const ph1_terminal ph1_terminals[PH1_TERMINAL_COUNT];
extern const char *const ph1_nonterminal_descriptions[PH1_NONTERMINAL_COUNT];
extern const ph1_rule ph1_rules[PH1_RULE_COUNT];
extern const int16_t ph1_default_rule[PH1_STATE_COUNT];
extern const int16_t ph1_row_class[PH1_STATE_COUNT];
extern const int16_t ph1_row_start[PH1_ROW_CLASS_COUNT];
extern const ph1_entry ph1_entries[];
extern const int16_t ph1_goto_start[PH1_NONTERMINAL_COUNT + 1];
extern const int16_t ph1_goto_from[];
extern const int16_t ph1_goto_to[];
extern const ph1_table_counts ph1_counts;
extern const ph1_state_row ph1_state_rows[PH1_STATE_COUNT];
extern const ph1_comb_slot ph1_action_comb[];
extern const ph1_comb_slot ph1_goto_comb[];
// The terminal row of a token code (-1 for a code that is no terminal).
extern const int16_t ph1_terminal_row[PH1_MAX_TOKEN + 1];
// All of them, as the shared lookups of lalr_tables.h take them.
extern const ph1_grammar_tables ph1_grammar;
