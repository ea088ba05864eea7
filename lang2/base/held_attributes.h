// Reads of an attribute that only some kinds of node hold, for the analysis and the code
// generator inside the engine: one look-up of the node answers both whether its kind holds
// the attribute and what it holds. Not exported.
#pragma once

#include <cstdint>
#include <vector>

struct psi_engine_context;

// Each answers 0 (null, nothing) when the node is 0 or its kind lacks the attribute, and
// raises 1802 for a node that is not in the tree, as pid_attr_slot does.
uint32_t pl_held_nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute);
uint32_t pl_held_u4(psi_engine_context *ectx, uint32_t node, uint32_t attribute);
const char *pl_held_tx(psi_engine_context *ectx, uint32_t node, uint32_t attribute);
// The nodes of the sequence the attribute holds (AS_LIST its own, another the list node it
// links to), in order, appended to `out` without making list cells.
void pl_held_sequence(psi_engine_context *ectx, uint32_t node, uint32_t attribute, std::vector<uint32_t> &out);
// Stores the nodes as the node's sequence attribute, as pip_store_ls stores a cell list of them.
void pl_store_sequence(psi_engine_context *ectx, uint32_t node, uint32_t attribute, const std::vector<uint32_t> &nodes);
