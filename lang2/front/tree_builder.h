// The parser's reductions that build a unit's tree: the parser hands each shifted token and
// each reduced rule here, and the builder keeps the values its rules pass up. Not exported.
#pragma once

#include "front.h"
#include "tree_internal.h"

#include <unordered_map>
#include <vector>

struct pxn_builder {
    psi_engine_context *ectx;
    ph1_lexer_state *lexer;
    uint16_t slot;                           // the unit's slot: new nodes belong to it
    std::vector<ph1_token> tokens;           // value v of a token is tokens[v - 1]
    struct cell {
        uint32_t value, next;
    };
    std::vector<cell> cells;                 // a list's value is its newest cell's index + 1
    uint32_t root;                           // the D_COMP_U once the unit is reduced
    std::unordered_map<uint32_t, uint32_t> into_of;  // a SELECT's INTO list until its query takes it
    pl_node_writer writer;                   // on the unit's tree parts (parts null: none)
    const uint8_t *acting;                   // pxn_rules_acting(), for the parser's reductions
};

// The value a shifted token passes up.
inline uint32_t pxn_token_value(pxn_builder *b, const ph1_token &token)
{
    b->tokens.push_back(token);
    return static_cast<uint32_t>(b->tokens.size());
}
// Runs the rule's action over the values of its right side; the value of its left side.
uint32_t pxn_reduce(pxn_builder *b, int rule, const uint32_t *values);
// By rule number, 1 for a rule with an action; a rule without one passes its first value up
// (0 for an empty rule), which the parser does itself.
const uint8_t *pxn_rules_acting();
// The rule numbers of the grammar that have no action although they need one (a rule of more
// than one symbol), and the action texts that name no rule of the grammar.
std::vector<int> pxn_rules_without_action();
std::vector<const char *> pxn_actions_without_rule();
