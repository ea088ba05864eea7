// Helpers shared by the phase-2 sources: attributes that only some kinds of node hold.
#pragma once

#include "semantic.h"

#include "diana.h"

// Whether the node's kind holds the attribute.
inline bool ph2_holds(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return node && (pid_attr_slot(ectx, &pl_diana, node, attribute) & 0xFF) == 1;
}

// The attribute's value, 0 for a kind that does not hold it.
inline uint32_t ph2_held_u4(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    return ph2_holds(ectx, node, attribute) ? ptg_u4(ectx, &pl_diana, node, attribute) : 0;
}
