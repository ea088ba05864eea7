// What the tree store's files share: the part set in use, a unit's tree parts and typed
// access to their elements, and the kind and attribute tables. Not exported.
#pragma once

#include "base_internal.h"
#include "diana.h"

#include <cstring>

// Phase 2 reads the PPCODE set while the part-set selector is set, the DIANA set otherwise.
inline int pl_tree_set(const psi_engine_context *ectx)
{
    return ectx->part_set_selector ? PK_SET_PPCODE : PK_SET_DIANA;
}

inline par_array *pl_array(pl_part_ref *parts, int n)
{
    return static_cast<par_array *>(parts[n].data);
}

// Element n of a paged part; the caller has checked n against the part's count.
template <class T>
inline T pl_get(pl_part_ref *parts, int part, uint32_t n)
{
    const par_array *a = pl_array(parts, part);
    T value;
    std::memcpy(&value, a->pages[n / 256] + (n % 256) * (1u << (a->shift & 0xF)), sizeof value);
    return value;
}

template <class T>
inline void pl_put(pl_part_ref *parts, int part, uint32_t n, T value)
{
    const par_array *a = pl_array(parts, part);
    std::memcpy(a->pages[n / 256] + (n % 256) * (1u << (a->shift & 0xF)), &value, sizeof value);
}

// Appends count elements to a paged part of the unit, taking pages from the unit's heap of
// the part set; answers the index of the first.
uint32_t pl_append(psi_engine_context *ectx, pl_library_unit *unit, int set, int part, uint32_t count);

// The tree parts of the unit of a node id in the set in use, or null.
pl_part_ref *pl_tree_parts(psi_engine_context *ectx, uint32_t node, pl_library_unit **unit);

// The attribute list of a kind, ended by 0, and an attribute's slot in it (-1: none).
const uint8_t *pl_kind_attributes(uint32_t kind);
struct pl_slot_table {
    int8_t slot[PL_KIND_COUNT + 1][PL_ATTRIBUTE_COUNT + 1];
};
extern const pl_slot_table pl_attribute_slots;
struct pl_slot_count_table {
    uint8_t count[PL_KIND_COUNT + 1];
};
extern const pl_slot_count_table pl_kind_slot_counts;
inline int pl_attribute_slot(uint32_t kind, uint32_t attribute)
{
    if (kind < 1 || kind > PL_KIND_COUNT || attribute < 1 || attribute > PL_ATTRIBUTE_COUNT)
        return -1;
    return pl_attribute_slots.slot[kind][attribute];
}

// The node (or text) an attribute holds, found with one look-up of the node: 0 (null) when the
// node is 0 or in no tree or its kind lacks the attribute. The type walks read such optional
// links at every step.
uint32_t pl_link_nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute);
const char *pl_link_tx(psi_engine_context *ectx, uint32_t node, uint32_t attribute);

// A type's S_CONSTR, S_NOT_NU and S_BASE_T, each 0 where its kind has none.
void pl_type_links(psi_engine_context *ectx, uint32_t node, uint32_t *constraint, uint32_t *not_null, uint32_t *base);

// Interning in a texts part: the element holding the text (0 when absent and not added).
uint32_t pl_text_lookup(psi_engine_context *ectx, pl_library_unit *unit, int set, const char *text, bool add);

// Appends a unit (null: one that is not loaded) to the unit's dependency list; its position.
int32_t pl_dependency_append(psi_engine_context *ectx, pl_library_unit *unit, pl_library_unit *target);
