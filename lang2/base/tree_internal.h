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
[[gnu::always_inline]] inline T pl_get(pl_part_ref *parts, int part, uint32_t n)
{
    const par_array *a = pl_array(parts, part);
    T value;
    std::memcpy(&value, a->pages[n / 256] + (n % 256) * (1u << (a->shift & 0xF)), sizeof value);
    return value;
}

template <class T>
[[gnu::always_inline]] inline void pl_put(pl_part_ref *parts, int part, uint32_t n, T value)
{
    const par_array *a = pl_array(parts, part);
    std::memcpy(a->pages[n / 256] + (n % 256) * (1u << (a->shift & 0xF)), &value, sizeof value);
}

// The same on a part whose elements are known to be of T's size (every tree part's are).
template <class T>
[[gnu::always_inline]] inline T pl_get_at(const par_array *a, uint32_t n)
{
    T value;
    std::memcpy(&value, a->pages[n / 256] + (n % 256) * sizeof(T), sizeof value);
    return value;
}

template <class T>
[[gnu::always_inline]] inline void pl_put_at(const par_array *a, uint32_t n, T value)
{
    std::memcpy(a->pages[n / 256] + (n % 256) * sizeof(T), &value, sizeof value);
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
// The same for the first `length` bytes of a text, up to a NUL among them.
uint32_t pl_text_lookup_n(psi_engine_context *ectx, pl_library_unit *unit, int set, const char *text, size_t length,
                          bool add);

// Appends a unit (null: one that is not loaded) to the unit's dependency list; its position.
int32_t pl_dependency_append(psi_engine_context *ectx, pl_library_unit *unit, pl_library_unit *target);

// ---- Writing many nodes of one unit in a row
//
// The parser's tree builder makes every node of its unit and links each to its children as
// the reductions go. It holds the unit's tree parts open in a writer, so that a node is the
// next element of each node part, taken inside the page that holds it (pages come from the
// paged array's growth, several at a time), and a same-unit link or a text is written into
// its slot after the one look-up of the slot that every store makes. Anything else (a page
// to add, a node of another unit, a value that needs an element of another part, an
// attribute the kind lacks) goes the exported entries' way, which also raises their errors.
struct pl_node_writer {
    psi_engine_context *ectx;
    pl_library_unit *unit;
    pl_part_ref *parts;
    int set;
    uint32_t high;       // the unit's slot as the high half of its node ids
    // How far the pages of the node parts (all four) and of PL_ATT reached when last looked
    // at: pages are never taken away, so below these an append needs no page.
    uint32_t node_end;
    uint32_t slot_end;
};

// Opens a writer on the tree parts of the unit in a slot; false when the slot holds no tree.
bool pl_writer_open(psi_engine_context *ectx, uint16_t slot, pl_node_writer &w);

uint32_t pl_writer_node_slow(pl_node_writer &w, uint32_t kind, uint16_t line, uint16_t column);

// A new node of the kind standing at the line and column, as pid_alloc_node and then
// phd_set_line and phd_set_column make it: its attribute slots, new elements of their part, are
// zero (unset).
[[gnu::always_inline]] inline uint32_t pl_writer_node(pl_node_writer &w, uint32_t kind, uint16_t line,
                                                      uint16_t column)
{
    par_array *const at1 = pl_array(w.parts, PL_AT1), *const att = pl_array(w.parts, PL_ATT),
                     *const nts = pl_array(w.parts, PL_NTS), *const sln = pl_array(w.parts, PL_SLN),
                     *const sco = pl_array(w.parts, PL_SCO);
    const uint32_t n = at1->next_free, base = att->next_free;
    // The node parts grow together, one element a node.
    if (kind < 1 || kind > PL_KIND_COUNT || n >= w.node_end || nts->next_free != n || sln->next_free != n ||
        sco->next_free != n)
        return pl_writer_node_slow(w, kind, line, column);
    const uint32_t slots = pl_kind_slot_counts.count[kind];
    if (base + slots > w.slot_end)
        return pl_writer_node_slow(w, kind, line, column);
    const uint32_t end = base + slots, next = n + 1;
    att->next_free = end;
    att->count = end > att->count ? end : att->count;
    at1->next_free = nts->next_free = sln->next_free = sco->next_free = next;
    at1->count = next > at1->count ? next : at1->count;
    nts->count = next > nts->count ? next : nts->count;
    sln->count = next > sln->count ? next : sln->count;
    sco->count = next > sco->count ? next : sco->count;
    pl_put_at<uint32_t>(at1, n, (kind << 20) | (slots ? base : 0));
    pl_put_at<uint16_t>(nts, n, static_cast<uint16_t>(slots));
    pl_put_at<uint16_t>(sln, n, line);
    pl_put_at<uint16_t>(sco, n, column);
    return w.high | n;
}

// The index in PL_ATT of a node's slot for the attribute when the node is one of the writer's
// unit and its kind has the attribute; false otherwise.
[[gnu::always_inline]] inline bool pl_writer_slot(const pl_node_writer &w, uint32_t node, uint32_t attribute, uint32_t &index)
{
    const uint32_t number = node & 0xFFFF;
    const par_array *at1 = pl_array(w.parts, PL_AT1);
    if ((node & 0xFFFF0000u) != w.high || number == 0 || number >= at1->next_free)
        return false;
    const uint32_t word = pl_get_at<uint32_t>(at1, number);
    const int slot = pl_attribute_slot(word >> 20, attribute);
    if (slot < 0)
        return false;
    index = (word & 0xFFFFF) + static_cast<uint32_t>(slot);
    return true;
}

// pip_store_nd of a node into a node of the writer's unit.
[[gnu::always_inline]] inline void pl_writer_link(pl_node_writer &w, uint32_t node, uint32_t attribute, uint32_t value)
{
    uint32_t index = 0;
    if ((value == 0 || ((value & 0xFFFF0000u) == w.high && (value & 0xFFFF) < 0x8000)) &&
        pl_writer_slot(w, node, attribute, index)) {
        pl_put_at<uint16_t>(pl_array(w.parts, PL_ATT), index, static_cast<uint16_t>(value & 0xFFFF));
        return;
    }
    pip_store_nd(w.ectx, &pl_diana, node, attribute, value);
}

// pip_store_tx of the first `length` bytes of a text (up to a NUL among them).
void pl_writer_text(pl_node_writer &w, uint32_t node, uint32_t attribute, const char *text, size_t length);

// Where a node's line and column stand, for a node of the writer's unit.
[[gnu::always_inline]] inline void pl_writer_position(const pl_node_writer &w, uint32_t node, uint16_t &line, uint16_t &column)
{
    const uint32_t number = node & 0xFFFF;
    if ((node & 0xFFFF0000u) == w.high && number && number < pl_array(w.parts, PL_SLN)->next_free &&
        number < pl_array(w.parts, PL_SCO)->next_free) {
        line = pl_get_at<uint16_t>(pl_array(w.parts, PL_SLN), number);
        column = pl_get_at<uint16_t>(pl_array(w.parts, PL_SCO), number);
        return;
    }
    line = phdgln(w.ectx, node);
    column = phdgco(w.ectx, node);
}

// Sets a node's line and column, as phd_set_line and phd_set_column do.
inline void pl_writer_place(pl_node_writer &w, uint32_t node, uint16_t line, uint16_t column)
{
    const uint32_t number = node & 0xFFFF;
    if ((node & 0xFFFF0000u) == w.high && number && number < pl_array(w.parts, PL_AT1)->next_free &&
        number < pl_array(w.parts, PL_SLN)->count && number < pl_array(w.parts, PL_SCO)->count) {
        pl_put_at<uint16_t>(pl_array(w.parts, PL_SLN), number, line);
        pl_put_at<uint16_t>(pl_array(w.parts, PL_SCO), number, column);
        return;
    }
    phd_set_line(w.ectx, node, line);
    phd_set_column(w.ectx, node, column);
}

// A sequence written straight into PL_SEQ, as pl_store_sequence stores it: open it with its
// element count (false when the node's kind has no such attribute, or a count of 0 or past
// 65535, which pl_store_sequence answers itself), put each element by its 0-based place, then
// close it, which sets the node's attribute. Every element must be a node of the writer's
// unit below 0x8000.
struct pl_sequence_place {
    uint32_t index;  // of the node's slot
    uint32_t start;  // the sequence's count element in PL_SEQ
};
[[gnu::always_inline]] inline bool pl_writer_sequence_open(pl_node_writer &w, uint32_t node, uint32_t attribute,
                                                           uint32_t count, pl_sequence_place &at)
{
    if (count == 0 || count > 0xFFFF || !pl_writer_slot(w, node, attribute, at.index))
        return false;
    // pl_append's own way when the run fits the pages the part has, else the call.
    par_array *const seq = pl_array(w.parts, PL_SEQ);
    const uint64_t end = uint64_t{seq->next_free} + count + 1;
    if (seq->count && end <= (uint64_t{seq->count} + 255) / 256 * 256) {
        at.start = seq->next_free;
        seq->next_free = static_cast<uint32_t>(end);
        if (end > seq->count)
            seq->count = static_cast<uint32_t>(end);
    } else {
        at.start = pl_append(w.ectx, w.unit, w.set, PL_SEQ, count + 1);
    }
    pl_put_at<uint16_t>(seq, at.start, static_cast<uint16_t>(count));
    return true;
}
[[gnu::always_inline]] inline void pl_writer_sequence_put(pl_node_writer &w, const pl_sequence_place &at, uint32_t place, uint32_t element)
{
    pl_put_at<uint16_t>(pl_array(w.parts, PL_SEQ), at.start + 1 + place, static_cast<uint16_t>(element & 0xFFFF));
}
void pl_writer_sequence_close(pl_node_writer &w, uint32_t node, const pl_sequence_place &at);
