// The tree store: nodes and their attributes in a unit's IDL parts, read and written by
// node id (unit slot in the high 16 bits, node number in the low 16 bits).
//
// Layout, per node n of a tree part set:
//  1. PL_AT1[n] holds the kind in its top 12 bits and the first attribute slot's index in
//     PL_ATT in its low 20 bits; PL_NTS[n] the number of slots; PL_SLN[n] and PL_SCO[n]
//     the source line and column.
//  2. Every attribute slot is one 16-bit word. A number above 32767 (and any negative one)
//     is kept in PL_DKP and the word holds its index with bit 15 set.
//  3. A node word below 0x8000 names a node of the same unit. With bit 15 set it indexes
//     PL_XAT, whose element holds the dependency position (0: the unit itself) in its high
//     half and the node number in its low half, so a stored unit never holds a slot.
//  4. Texts are interned in PL_STR (the same text, the same element); a sequence is a run
//     in PL_SEQ of its element count and then its node words; stored pointers go to PL_PTR.
//     Element 0 of every part is reserved, so 0 always means "unset".
// Nodes are never freed; phd_copy_attrs moves a node's slots to the end of PL_ATT when its
// new kind needs more of them.
#include "tree_internal.h"
#include "internal_errors.h"
#include "held_attributes.h"

#include <cstdarg>
#include <string>

namespace {

// A node id taken apart and resolved to its unit and tree parts, as locate fills it in. Both
// pointers are borrowed. Writers go on using parts after pl_append has grown one of them, so
// growth has to leave the array of part references where it is.
struct node_place {
    pl_library_unit *unit = nullptr;
    pl_part_ref *parts = nullptr;
    uint32_t id = 0;
    uint32_t number = 0;
};

// The first unused index of the part. It counts the reserved element 0, so a stored index i is
// valid when 0 < i < count_of.
uint32_t count_of(pl_part_ref *parts, int part)
{
    return pl_array(parts, part)->next_free;
}

// Splits the id and finds its unit: 0x00030005 is node 5 of unit slot 3. It returns false for an
// empty slot, a unit without tree parts, number 0 or a number not yet handed out. The id and
// number are filled in even then, but parts may be null, so a caller must test the result before
// using the place.
bool locate(psi_engine_context *ectx, uint32_t id, node_place &at)
{
    at.id = id;
    at.number = id & 0xFFFF;
    at.parts = pl_tree_parts(ectx, id, &at.unit);
    return at.parts && at.number != 0 && at.number < count_of(at.parts, PL_AT1);
}

// With a PL_AT1 word of 0x01200345 this gives kind 0x12, and base_of gives first slot 0x345.
// Neither checks the number, so locate must have succeeded first.
uint32_t kind_of(const node_place &at)
{
    return pl_get<uint32_t>(at.parts, PL_AT1, at.number) >> 20;
}

uint32_t base_of(const node_place &at)
{
    return pl_get<uint32_t>(at.parts, PL_AT1, at.number) & 0xFFFFF;
}

// The index in PL_ATT of the node's slot for the attribute, after the checks every accessor
// makes: a bad node or attribute number, then an attribute the kind does not have.
uint32_t attribute_index(psi_engine_context *ectx, uint32_t id, uint32_t attribute, int32_t bad, int32_t undefined,
                         node_place &at)
{
    // The codes for the two refusals come from the caller, since readers of node values report a
    // missing attribute differently from readers of plain values. The lines after each pppjmp rely
    // on it not returning: a negative slot would otherwise be added to the base.
    if (!locate(ectx, id, at) || attribute < 1 || attribute > PL_ATTRIBUTE_COUNT)
        pppjmp(ectx, bad, id, 0);
    const int slot = pl_attribute_slot(kind_of(at), attribute);
    if (slot < 0)
        pppjmp(ectx, undefined, id, 0);
    return base_of(at) + static_cast<uint32_t>(slot);
}

// The same index when the node is in a tree and its kind holds the attribute, found without a
// call; false where attribute_index would refuse, which the caller's slow path then does.
inline bool find_slot(psi_engine_context *ectx, uint32_t id, uint32_t attribute, node_place &at, uint32_t &index)
{
    if (!locate(ectx, id, at))
        return false;
    // The attribute's range is not tested here, unlike in attribute_index; a number outside it has
    // to come back from pl_attribute_slot as negative to reach the slow path.
    const int slot = pl_attribute_slot(kind_of(at), attribute);
    if (slot < 0)
        return false;
    index = base_of(at) + static_cast<uint32_t>(slot);
    return true;
}

uint16_t word_at(const node_place &at, uint32_t index)
{
    return pl_get<uint16_t>(at.parts, PL_ATT, index);
}

// Undoes encode_value: 0x0123 is the number 0x123 itself, while 0x8003 means element 3 of PL_DKP.
// An index beyond the part reads as 0, the same as an unset attribute.
uint32_t decode_value(pl_part_ref *parts, uint16_t word)
{
    if (!(word & 0x8000))
        return word;
    const uint32_t i = word & 0x7FFF;
    return i < count_of(parts, PL_DKP) ? pl_get<uint32_t>(parts, PL_DKP, i) : 0;
}

// A value of 40000 that lands in element 7 of PL_DKP gives the word 0x8007. Large values are not
// shared: storing 40000 twice takes two elements, and the element of an overwritten value stays
// behind.
uint16_t encode_value(psi_engine_context *ectx, pl_library_unit *unit, uint32_t value)
{
    if (value <= 0x7FFF)
        return static_cast<uint16_t>(value);
    const int set = pl_tree_set(ectx);
    const uint32_t i = pl_append(ectx, unit, set, PL_DKP, 1);
    // The word has 15 bits left for the index, so element 0x7FFF is the last that can be named,
    // however much room the part itself has.
    if (i > 0x7FFF)
        pppjmp(ectx, INTERNAL_TREE_PART_FULL, 0, 0);
    pl_put<uint32_t>(unit->sets[set].parts, PL_DKP, i, value);
    return static_cast<uint16_t>(0x8000 | i);
}

// A node of another unit, by the unit's dependency position: out of line, so that the
// readers' common paths call nothing and keep no registers of their callers.
[[gnu::noinline]] uint32_t node_of_dependency(psi_engine_context *ectx, pl_library_unit *unit, uint32_t position,
                                              uint32_t number)
{
    // The stored reference gives a position among the unit's dependencies; the slot which that
    // unit occupies in this session is worked out at read time, so a stored tree does not depend
    // on the order in which units were loaded. A dependency that cannot be found reads as no node.
    pl_library_unit *other = pl_don(ectx, unit, position, 5);
    if (!other)
        return 0;
    return (static_cast<uint32_t>(trel2d(ectx, other)) << 16) | number;
}

// Undoes encode_node, relative to the unit of the node that holds the word. For a holder
// 0x00020005 the word 0x0009 is node 0x00020009. The word 0x8004 goes through element 4 of PL_XAT:
// 0x00008123 there gives 0x00028123, and 0x00030011 gives node 0x11 of the dependency at position
// 3.
uint32_t decode_node(psi_engine_context *ectx, const node_place &at, uint16_t word)
{
    if (word == 0)
        return 0;
    if (!(word & 0x8000))
        return (at.id & 0xFFFF0000u) | word;
    const uint32_t i = word & 0x7FFF;
    if (i >= count_of(at.parts, PL_XAT))
        return 0;
    const uint32_t ref = pl_get<uint32_t>(at.parts, PL_XAT, i);
    const uint32_t position = ref >> 16;
    // Position 0 serves nodes of the same unit numbered 0x8000 and up, whose number would collide
    // with bit 15 of a direct word.
    if (position == 0)
        return (at.id & 0xFFFF0000u) | (ref & 0xFFFF);
    return node_of_dependency(ectx, at.unit, position, ref & 0xFFFF);
}

uint16_t encode_node(psi_engine_context *ectx, const node_place &at, uint32_t target)
{
    if (target == 0)
        return 0;
    const bool same_unit = (target >> 16) == (at.id >> 16);
    // The short form needs both conditions: the word carries no unit, and bit 15 marks an index
    // into PL_XAT.
    if (same_unit && (target & 0xFFFF) < 0x8000)
        return static_cast<uint16_t>(target & 0xFFFF);
    // The 1 added to the dependency index keeps position 0 free for the unit itself, which
    // decode_node tests for before it looks for another unit.
    const uint32_t position =
        same_unit ? 0 : static_cast<uint32_t>(pk_dep_index(ectx, at.unit, static_cast<uint16_t>(target >> 16))) + 1;
    // As with PL_DKP, a new element is taken per call, even when the same target was referenced
    // before, and its index must fit in 15 bits.
    const int set = pl_tree_set(ectx);
    const uint32_t i = pl_append(ectx, at.unit, set, PL_XAT, 1);
    if (i > 0x7FFF)
        pppjmp(ectx, INTERNAL_TREE_PART_FULL, at.id, 0);
    pl_put<uint32_t>(at.unit->sets[set].parts, PL_XAT, i, (position << 16) | (target & 0xFFFF));
    return static_cast<uint16_t>(0x8000 | i);
}

// The start of a node's sequence in PL_SEQ, 0 for none.
uint32_t sequence_of(psi_engine_context *ectx, uint32_t id, node_place &at)
{
    if (!locate(ectx, id, at))
        return 0;
    const int slot = pl_attribute_slot(kind_of(at), AS_LIST);
    if (slot < 0)
        return 0;
    // The AS_LIST slot holds the start as a number, not as a node word, so a start above 0x7FFF
    // comes through PL_DKP. A start outside PL_SEQ counts as no sequence.
    const uint32_t start = decode_value(at.parts, word_at(at, base_of(at) + static_cast<uint32_t>(slot)));
    return start < count_of(at.parts, PL_SEQ) ? start : 0;
}

lis_cell *sequence_cells(psi_engine_context *ectx, const node_place &at, uint32_t start)
{
    if (start == 0)
        return nullptr;
    const uint32_t n = pl_get<uint16_t>(at.parts, PL_SEQ, start);
    if (n == 0)
        return nullptr;
    // The cell store is demanded after the empty cases have returned, so reading an empty sequence
    // works without one.
    ph2_require_ptr(ectx, ectx->list_cells);
    auto *store = static_cast<lis_cell_store *>(ectx->list_cells);
    lis_cell *list = nullptr;
    // Cells are put in front of the list, so the run is read backwards to come out in order: with
    // start 10 and three nodes, elements 13, 12 and 11 are read and the list begins with the node
    // of element 11.
    for (uint32_t i = n; i > 0; --i)
        list = lis_new_value_cell(ectx, store, decode_node(ectx, at, pl_get<uint16_t>(at.parts, PL_SEQ, start + i)),
                                  list);
    return list;
}

// The place of a node and its slot for the attribute, after the checks pid_attr_slot makes;
// false when the kind lacks the attribute.
bool held_index(psi_engine_context *ectx, uint32_t node, uint32_t attribute, node_place &at, uint32_t &index)
{
    // Stricter than attribute_index, which does not test for kind 0: here a node whose kind is
    // still 0 is refused like one that cannot be located. A missing attribute, on the other hand,
    // is an ordinary answer and not an error.
    if (!locate(ectx, node, at) || kind_of(at) == 0)
        pppjmp(ectx, INTERNAL_TREE_KIND, node, 0);
    const int slot = pl_attribute_slot(kind_of(at), attribute);
    if (slot < 0)
        return false;
    index = base_of(at) + static_cast<uint32_t>(slot);
    return true;
}

// Gives the same nodes as sequence_cells, but adds them to the end of a vector. What out already
// holds is kept, so the caller clears it if it wants this sequence alone.
void sequence_nodes(psi_engine_context *ectx, const node_place &at, uint32_t start, std::vector<uint32_t> &out)
{
    if (start == 0)
        return;
    const uint32_t n = pl_get<uint16_t>(at.parts, PL_SEQ, start);
    if (n == 0)
        return;
    // No cell is made here; the check keeps this reader's demand on the context the same as that
    // of sequence_cells.
    ph2_require_ptr(ectx, ectx->list_cells);
    out.reserve(out.size() + n);
    for (uint32_t i = 1; i <= n; ++i)
        out.push_back(decode_node(ectx, at, pl_get<uint16_t>(at.parts, PL_SEQ, start + i)));
}

// Where a store will write: the node and its slot's index in PL_ATT. The index has no initial
// value and means something only after store_target or a successful find_slot. It goes stale once
// phd_copy_attrs moves the node's slots.
struct store_place {
    node_place at;
    uint32_t index;
};

// The writers' counterpart of attribute_index. A bad node or attribute number raises an internal
// error here; an attribute the kind lacks raises 2703 for a node-valued store and 2702 for the
// others, matching the split between 2603 and 2602 on the reading side.
store_place store_target(psi_engine_context *ectx, uint32_t id, uint32_t attribute, bool node_valued)
{
    store_place p;
    if (id == 0 || !locate(ectx, id, p.at) || attribute < 1 || attribute > PL_ATTRIBUTE_COUNT)
        pppjmp(ectx, INTERNAL_TREE_ATTRIBUTE, id, 0);
    const int slot = pl_attribute_slot(kind_of(p.at), attribute);
    if (slot < 0)
        pppjmp(ectx, node_valued ? 2703 : 2702, id, 0);
    p.index = base_of(p.at) + static_cast<uint32_t>(slot);
    return p;
}

// Writes the word as given, without encoding. Callers pass an encoded word as the argument, so any
// append made by the encoding is finished before the slot is looked up by its index.
void put_word(const store_place &p, uint16_t word)
{
    pl_put<uint16_t>(p.at.parts, PL_ATT, p.index, word);
}

} // namespace

namespace {

// The elements a paged array's pages hold: its count rounded up to whole pages.
uint32_t page_cover(const par_array *a)
{
    // Pages hold 256 elements: a count of 1 covers 256 and a count of 300 covers 512. The sum is
    // done in 64 bits so that adding 255 cannot wrap.
    return a->count ? static_cast<uint32_t>((uint64_t{a->count} + 255) / 256 * 256) : 0;
}

// Works out how far the writer can go without a new page. A node needs an element in four parts at
// once, so the smallest cover decides: 512, 512, 256 and 512 give 256. The caps are those of the
// encoding, 16 bits for a node number and 20 for a slot index. Pages added later are not seen
// until this runs again.
void look_at_pages(pl_node_writer &w)
{
    uint32_t end = 0x10000;
    for (int part : {PL_AT1, PL_NTS, PL_SLN, PL_SCO}) {
        const uint32_t cover = page_cover(pl_array(w.parts, part));
        end = cover < end ? cover : end;
    }
    w.node_end = end;
    const uint32_t cover = page_cover(pl_array(w.parts, PL_ATT));
    w.slot_end = cover < 0x100000 ? cover : 0x100000;
}

} // namespace

// A node whose parts need a page (or whose kind or number is refused): each part appended
// the general way, which grows it.
uint32_t pl_writer_node_slow(pl_node_writer &w, uint32_t kind, uint16_t line, uint16_t column)
{
    psi_engine_context *ectx = w.ectx;
    // The kind is tested before anything is appended, so a refused kind leaves the parts as they
    // were. It also guards the look-up in pl_kind_slot_counts below.
    if (kind < 1 || kind > PL_KIND_COUNT)
        pppjmp(ectx, INTERNAL_TREE_KIND, 0, 0);
    pl_library_unit *unit = w.unit;
    const int set = w.set;
    pl_part_ref *parts = w.parts;
    const uint32_t n = pl_append(ectx, unit, set, PL_AT1, 1);
    if (n > 0xFFFF)
        pppjmp(ectx, INTERNAL_TREE_PART_FULL, 0, 0);
    // A kind without attributes takes nothing from PL_ATT and gets base 0, the reserved element.
    const uint32_t slots = pl_kind_slot_counts.count[kind];
    const uint32_t base = slots ? pl_append(ectx, unit, set, PL_ATT, slots) : 0;
    if (base > 0xFFFFF)
        pppjmp(ectx, INTERNAL_TREE_PART_FULL, 0, 0);
    pl_put<uint32_t>(parts, PL_AT1, n, (kind << 20) | base);
    // PL_NTS, PL_SLN and PL_SCO run parallel to PL_AT1 and are read by node number, so they must
    // grow by one element per node, in step with it. A node added to one of them alone would shift
    // the counts and positions of those that follow.
    pl_put<uint16_t>(parts, PL_NTS, pl_append(ectx, unit, set, PL_NTS, 1), static_cast<uint16_t>(slots));
    pl_put<uint16_t>(parts, PL_SLN, pl_append(ectx, unit, set, PL_SLN, 1), line);
    pl_put<uint16_t>(parts, PL_SCO, pl_append(ectx, unit, set, PL_SCO, 1), column);
    // The appends may have added pages, so the limits kept in the writer are taken afresh for the
    // next node.
    look_at_pages(w);
    return w.high | n;
}

// Prepares a writer for one unit slot. The id passed on has node number 0, which is enough because
// pl_tree_parts looks at the slot half alone. On false the page limits have not been set, so the
// writer must not be used.
bool pl_writer_open(psi_engine_context *ectx, uint16_t slot, pl_node_writer &w)
{
    w.ectx = ectx;
    w.high = static_cast<uint32_t>(slot) << 16;
    w.set = pl_tree_set(ectx);
    w.parts = pl_tree_parts(ectx, w.high, &w.unit);
    if (!w.parts)
        return false;
    look_at_pages(w);
    return true;
}

void pl_writer_text(pl_node_writer &w, uint32_t node, uint32_t attribute, const char *text, size_t length)
{
    uint32_t index = 0;
    if (!pl_writer_slot(w, node, attribute, index)) {
        // The exported store, which refuses the node or attribute, wants a NUL-terminated text.
        const std::string copy(text, strnlen(text, length));
        pip_store_tx(w.ectx, &pl_diana, node, attribute, copy.c_str());
        return;
    }
    // The length is an upper bound, since a NUL ends the text earlier. The set comes from the
    // writer here, but encode_value asks pl_tree_set again, so the tree set must stay the same
    // while a writer is in use.
    const uint32_t e = pl_text_lookup_n(w.ectx, w.unit, w.set, text, length, true);
    pl_put<uint16_t>(w.parts, PL_ATT, index, encode_value(w.ectx, w.unit, e));
}

// Links a finished run to its node by storing the start in the slot remembered in at. The count
// and node words in PL_SEQ are not touched here, and the node must not have had its slots moved
// since the place was taken.
void pl_writer_sequence_close(pl_node_writer &w, uint32_t, const pl_sequence_place &at)
{
    pl_put<uint16_t>(w.parts, PL_ATT, at.index, encode_value(w.ectx, w.unit, at.start));
}

// Hands out count consecutive elements and returns the index of the first; their contents are left
// for the caller to write. Sequences and attribute slots depend on the elements being consecutive.
uint32_t pl_append(psi_engine_context *ectx, pl_library_unit *unit, int set, int part, uint32_t count)
{
    par_array *a = pl_array(unit->sets[set].parts, part);
    // Most appends land in a page that is there already: the pages cover the count rounded up
    // to whole pages.
    const uint64_t needed = uint64_t{a->next_free} + count;
    // With a count of 300 the pages cover 512: 20 more elements from next_free 300 end at 320, so
    // the count is simply raised. From next_free 500 they would end at 520, which needs parchk. A
    // count of 0 means there is no page yet.
    if (a->count && needed <= (uint64_t{a->count} + 255) / 256 * 256) {
        if (needed > a->count)
            a->count = static_cast<uint32_t>(needed);
    } else {
        // The part may belong to a unit other than the current one, so the context is pointed at
        // the part's owner while it grows and set back afterwards.
        pl_library_unit *current = ectx->unit;
        ectx->unit = unit;
        parchk(ectx, a, count);
        ectx->unit = current;
    }
    const uint32_t first = a->next_free;
    a->next_free += count;
    return first;
}

pl_part_ref *pl_tree_parts(psi_engine_context *ectx, uint32_t node, pl_library_unit **unit)
{
    // The session's unit table by the node's slot, read here as pk_unit_of_node reads it:
    // every attribute read passes through this.
    const psi_session_record *s = ectx->session;
    const uint32_t slot = node >> 16;
    // An id from an unused or out-of-range slot gives a null unit, as does a context without a
    // session, so callers can test an arbitrary id.
    pl_library_unit *u = s && slot < s->unit_count ? s->units[slot] : nullptr;
    // The unit is handed back before the parts are checked, so it can be set although the function
    // returns null.
    if (unit)
        *unit = u;
    if (!u)
        return nullptr;
    const pl_part_set &ps = u->sets[pl_tree_set(ectx)];
    // The number of parts tells whether the set is laid out as a tree; indexing a set of another
    // size with the PL_ constants would go wrong.
    return ps.part_count == PL_IDL_PARTS ? ps.parts : nullptr;
}

// The forgiving reader: where ptg_nd raises for a bad node or an attribute the kind lacks, this
// gives 0. A caller therefore cannot tell those cases from an attribute that is unset.
uint32_t pl_link_nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    if (!node || !locate(ectx, node, at))
        return 0;
    const int slot = pl_attribute_slot(kind_of(at), attribute);
    return slot < 0 ? 0 : decode_node(ectx, at, word_at(at, base_of(at) + static_cast<uint32_t>(slot)));
}

// The text form of pl_link_nd, with null for the same cases. The pointer is to the unit's interned
// copy and not to a fresh one, so the caller must not free it.
const char *pl_link_tx(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    if (!node || !locate(ectx, node, at))
        return nullptr;
    const int slot = pl_attribute_slot(kind_of(at), attribute);
    if (slot < 0)
        return nullptr;
    const uint32_t e = decode_value(at.parts, word_at(at, base_of(at) + static_cast<uint32_t>(slot)));
    return e && e < count_of(at.parts, PL_STR) ? pl_get<const char *>(at.parts, PL_STR, e) : nullptr;
}

void pl_type_links(psi_engine_context *ectx, uint32_t node, uint32_t *constraint, uint32_t *not_null, uint32_t *base)
{
    *constraint = *not_null = *base = 0;
    node_place at;
    if (!node || !locate(ectx, node, at))
        return;
    // One look-up of the node for the three links a type walk reads at each step.
    const uint32_t kind = kind_of(at), first = base_of(at);
    if (const int slot = pl_attribute_slot(kind, S_CONSTR); slot >= 0)
        *constraint = decode_node(ectx, at, word_at(at, first + static_cast<uint32_t>(slot)));
    // Unlike the two links beside it, this attribute is a plain number, so it goes through
    // decode_value; as a node word it would gain the unit's slot.
    if (const int slot = pl_attribute_slot(kind, S_NOT_NU); slot >= 0)
        *not_null = decode_value(at.parts, word_at(at, first + static_cast<uint32_t>(slot)));
    if (const int slot = pl_attribute_slot(kind, S_BASE_T); slot >= 0)
        *base = decode_node(ectx, at, word_at(at, first + static_cast<uint32_t>(slot)));
}

// A null text gives 0, which stores as unset. An empty one is still a text and gets an element of
// its own when add is set.
uint32_t pl_text_lookup(psi_engine_context *ectx, pl_library_unit *unit, int set, const char *text, bool add)
{
    return text ? pl_text_lookup_n(ectx, unit, set, text, std::strlen(text), add) : 0;
}

// Finds a text through a hash table of element numbers, with the next place tried when one is
// taken and 0 marking a free place. Without add, an unknown text gives 0 and nothing is stored.
// With add, it is copied to the set's heap, so the caller's buffer may go away afterwards.
uint32_t pl_text_lookup_n(psi_engine_context *ectx, pl_library_unit *unit, int set, const char *text, size_t length,
                          bool add)
{
    pl_part_ref *parts = unit->sets[set].parts;
    if (!parts || !text)
        return 0;
    pl_part_ref &ref = parts[PL_STR];
    // The hash and the text's end (a NUL among its bytes ends it) in one pass.
    uint32_t hash = 2166136261u;
    size_t n = 0;
    for (; n < length && text[n]; ++n)
        hash = (hash ^ static_cast<unsigned char>(text[n])) * 16777619u;
    length = n;
    const uint32_t count = count_of(parts, PL_STR);
    // The table is kept no more than about half full, which also guarantees the free place that
    // ends a probe. With 40 elements a table of 64 is below the 82 needed, so it is rebuilt at
    // 256, the first power of two from 164 up; that one lasts until the count reaches 128.
    if (ref.text_index_size < 2 * count + 2) {
        // With nothing but the reserved element there is no text to find, so a plain look-up does
        // not build a table.
        if (!add && count <= 1)
            return 0;
        // Rebuild at twice the size the texts need, so probes stay short.
        kg_heap *heap = unit->sets[set].heap;
        // The size has to stay a power of two, because places are found by masking the hash with
        // size - 1.
        uint32_t size = 64;
        while (size < 4 * count + 4)
            size *= 2;
        // The table must come zeroed, since the loops below take 0 for a free place. Element
        // number 0 is reserved, so it cannot be confused with a text.
        auto *index = static_cast<uint32_t *>(kghalf(ectx->kctx, heap, size * 4, 1, nullptr, "PIDTXT: text index"));
        for (uint32_t e = 1; e < count; ++e) {
            const char *t = pl_get<const char *>(parts, PL_STR, e);
            // This must stay the same hash as the one computed for the text being looked up; if
            // they differed, texts entered by a rebuild would no longer be found and would be
            // stored a second time.
            uint32_t h = 2166136261u;
            for (const char *c = t; c && *c; ++c)
                h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
            uint32_t at = h & (size - 1);
            while (index[at])
                at = (at + 1) & (size - 1);
            index[at] = e;
        }
        if (ref.text_index)
            kghfrf(ectx->kctx, heap, ref.text_index, "PIDTXT: text index");
        ref.text_index = index;
        ref.text_index_size = size;
    }
    const uint32_t mask = ref.text_index_size - 1;
    uint32_t at = hash & mask;
    for (; ref.text_index[at]; at = (at + 1) & mask) {
        const char *t = pl_get<const char *>(parts, PL_STR, ref.text_index[at]);
        // Comparing length bytes alone would let "AB" match a stored "ABC"; the stored text must
        // also end there.
        if (t && std::strncmp(t, text, length) == 0 && t[length] == '\0')
            return ref.text_index[at];
    }
    if (!add)
        return 0;
    // The probe ended at a free place and the append does not touch the table, so at still names
    // the right place when the new element is entered below. The size check above left room for
    // this one.
    const uint32_t e = pl_append(ectx, unit, set, PL_STR, 1);
    auto *copy = static_cast<char *>(
        kghalp(ectx->kctx, unit->sets[set].heap, static_cast<uint32_t>(length + 1), 0, nullptr, "PIDTXT: text"));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    pl_put<const char *>(unit->sets[set].parts, PL_STR, e, copy);
    ref.text_index[at] = e;
    return e;
}

extern "C" {

uint32_t trekin(psi_engine_context *ectx, uint32_t node)
{
    node_place at;
    return node && locate(ectx, node, at) ? kind_of(at) : 0;
}

uint32_t ptrkin(psi_engine_context *ectx, uint32_t node)
{
    return trekin(ectx, node);
}

// The strict form of trekin. Node 0 still gives 0, but a slot outside the table, an empty slot and
// a node missing from its unit raise three different errors, tested in that order because each
// test relies on the one before.
uint32_t ptkin(psi_engine_context *ectx, const pl_tree_description *, uint32_t node)
{
    if (node == 0)
        return 0;
    const psi_session_record *s = ectx->session;
    const uint32_t slot = node >> 16;
    if (!s || slot >= s->unit_count)
        pppjmp(ectx, INTERNAL_TREE_NO_UNIT_SLOT, 0, 0);
    if (!s->units[slot])
        pppjmp(ectx, INTERNAL_TREE_EMPTY_UNIT_SLOT, 0, 0);
    node_place at;
    if (!locate(ectx, node, at))
        pppjmp(ectx, INTERNAL_TREE_NODE_NOT_FOUND, 0, 0);
    return kind_of(at);
}

} // extern "C"

namespace {

// The readers' common path finds the slot without a call; a node or attribute that
// attribute_index would refuse goes the slow way, which raises (a tail call, so that the fast
// path keeps nothing on the stack).
[[gnu::noinline, gnu::cold]] uint32_t slow_nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    const uint32_t i = attribute_index(ectx, node, attribute, 2601, 2603, at);
    return decode_node(ectx, at, word_at(at, i));
}

// Element 0 and an index beyond PL_STR both give null, so an unset text attribute is not an error.
const char *text_at(const node_place &at, uint32_t index)
{
    const uint32_t e = decode_value(at.parts, word_at(at, index));
    return e && e < count_of(at.parts, PL_STR) ? pl_get<const char *>(at.parts, PL_STR, e) : nullptr;
}

[[gnu::noinline, gnu::cold]] const char *slow_tx(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    // The same place is both filled and read in this expression: attribute_index runs first, as an
    // argument, and text_at receives it by reference.
    return text_at(at, attribute_index(ectx, node, attribute, 2601, 2602, at));
}

[[gnu::noinline, gnu::cold]] uint32_t slow_word(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    return word_at(at, attribute_index(ectx, node, attribute, 2601, 2602, at));
}

[[gnu::noinline, gnu::cold]] uint32_t slow_u4(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    const uint32_t i = attribute_index(ectx, node, attribute, 2601, 2602, at);
    return decode_value(at.parts, word_at(at, i));
}

} // namespace

extern "C" {

uint32_t ptg_nd(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute)
{
    node_place at;
    uint32_t i = 0;
    if (!find_slot(ectx, node, attribute, at, i))
        return slow_nd(ectx, node, attribute);
    return decode_node(ectx, at, word_at(at, i));
}

const char *ptg_tx(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute)
{
    node_place at;
    uint32_t i = 0;
    if (!find_slot(ectx, node, attribute, at, i))
        return slow_tx(ectx, node, attribute);
    return text_at(at, i);
}

// Returns the slot's word undecoded, so it pairs with pip_store_u2. A number above 0x7FFF stored
// by pip_store_u4 would show up here as its index into PL_DKP with bit 15 set.
uint16_t ptg_u2(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute)
{
    node_place at;
    uint32_t i = 0;
    if (!find_slot(ectx, node, attribute, at, i))
        return static_cast<uint16_t>(slow_word(ectx, node, attribute));
    return word_at(at, i);
}

uint32_t ptg_u4(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute)
{
    node_place at;
    uint32_t i = 0;
    if (!find_slot(ectx, node, attribute, at, i))
        return slow_u4(ectx, node, attribute);
    return decode_value(at.parts, word_at(at, i));
}

// A negative number was stored as its 32-bit pattern in PL_DKP, so converting back restores it: -1
// is kept as 0xFFFFFFFF.
int32_t ptg_s4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute)
{
    return static_cast<int32_t>(ptg_u4(ectx, desc, node, attribute));
}

uint32_t ptg_b4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute)
{
    return ptg_u4(ectx, desc, node, attribute);
}

// Reads a pointer kept in PL_PTR, the part pip_store_pt fills. Lists written by pip_store_ls are
// runs in PL_SEQ, and ptglnd reads those.
lis_cell *ptg_ls(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute)
{
    node_place at;
    const uint32_t i = attribute_index(ectx, node, attribute, 2601, 2602, at);
    const uint32_t e = decode_value(at.parts, word_at(at, i));
    return e && e < count_of(at.parts, PL_PTR) ? pl_get<lis_cell *>(at.parts, PL_PTR, e) : nullptr;
}

uint8_t pig_fetch_u1(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute)
{
    node_place at;
    return static_cast<uint8_t>(word_at(at, attribute_index(ectx, node, attribute, 2601, 2602, at)));
}

lis_cell *ptglnd(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute)
{
    node_place at;
    const uint32_t i = attribute_index(ectx, node, attribute, 2601, 2603, at);
    // AS_LIST is the sequence of the node itself. Another attribute names a node, and the nodes
    // wanted are in that node's own AS_LIST.
    if (attribute == AS_LIST)
        return sequence_cells(ectx, at, decode_value(at.parts, word_at(at, i)));
    node_place seq;
    // The sequence node may be in another unit, so seq takes that unit's place and the words are
    // decoded against it. An unset attribute gives node 0, hence start 0 and a null list.
    const uint32_t start = sequence_of(ectx, decode_node(ectx, at, word_at(at, i)), seq);
    return sequence_cells(ectx, seq, start);
}

int32_t ptgsln(psi_engine_context *ectx, uint32_t sequence)
{
    node_place at;
    const uint32_t start = sequence_of(ectx, sequence, at);
    return start ? pl_get<uint16_t>(at.parts, PL_SEQ, start) : 0;
}

// The index counts from 0, while element start holds the count: with start 20 and three nodes,
// index 2 reads element 23. A node without a sequence has count 0, so whatever index is asked for
// raises 1403.
uint32_t ptgend(psi_engine_context *ectx, const pl_tree_description *, uint32_t sequence, int32_t index)
{
    if (sequence == 0)
        pppjmp(ectx, INTERNAL_TREE_NO_SEQUENCE, 0, 0);
    node_place at;
    const uint32_t start = sequence_of(ectx, sequence, at);
    const int32_t n = start ? pl_get<uint16_t>(at.parts, PL_SEQ, start) : 0;
    if (index < 0 || index >= n)
        kgesec0(ectx->kctx, nullptr, 1403);
    return decode_node(ectx, at, pl_get<uint16_t>(at.parts, PL_SEQ, start + 1 + static_cast<uint32_t>(index)));
}

} // extern "C"

namespace {

// The stores' slow paths: a node or attribute store_target refuses, or a value that needs an
// element of another part (a node word of PL_XAT, a number of PL_DKP).
[[gnu::noinline]] void slow_store_nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute, uint32_t value)
{
    store_place p = store_target(ectx, node, attribute, true);
    put_word(p, encode_node(ectx, p.at, value));
}

[[gnu::noinline]] void slow_store_u4(psi_engine_context *ectx, uint32_t node, uint32_t attribute, uint32_t value)
{
    store_place p = store_target(ectx, node, attribute, false);
    put_word(p, encode_value(ectx, p.at.unit, value));
}

[[gnu::noinline, gnu::cold]] void slow_store_word(psi_engine_context *ectx, uint32_t node, uint32_t attribute,
                                                  uint16_t word)
{
    put_word(store_target(ectx, node, attribute, false), word);
}

} // namespace

extern "C" {

void pip_store_nd(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute,
                  uint32_t value)
{
    store_place p;
    // A node of the same unit is its own word: the common store calls nothing.
    if (node == 0 || !find_slot(ectx, node, attribute, p.at, p.index) ||
        (value && ((value >> 16) != (node >> 16) || (value & 0xFFFF) >= 0x8000)))
        return slow_store_nd(ectx, node, attribute, value);
    // A value of 0 also comes this way and clears the attribute. For node 0x00020005, the value
    // 0x00020009 is written as 9, while 0x00029000 has gone to the slow path for a PL_XAT element.
    put_word(p, static_cast<uint16_t>(value & 0xFFFF));
}

// A null text clears the attribute. Otherwise the slot gets the number of the interned element,
// itself encoded, since it may exceed 0x7FFF.
void pip_store_tx(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute,
                  const char *text)
{
    store_place p = store_target(ectx, node, attribute, false);
    const uint32_t e = text ? pl_text_lookup(ectx, p.at.unit, pl_tree_set(ectx), text, true) : 0;
    put_word(p, encode_value(ectx, p.at.unit, e));
}

void pip_store_u1(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute,
                  uint8_t value)
{
    store_place p;
    if (node == 0 || !find_slot(ectx, node, attribute, p.at, p.index))
        return slow_store_word(ectx, node, attribute, value);
    put_word(p, value);
}

// The word is stored as it is, also with bit 15 set, so an attribute written here must be read
// with ptg_u2; ptg_u4 would take a value from 0x8000 up for an index into PL_DKP.
void pip_store_u2(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute,
                  uint16_t value)
{
    store_place p;
    if (node == 0 || !find_slot(ectx, node, attribute, p.at, p.index))
        return slow_store_word(ectx, node, attribute, value);
    put_word(p, value);
}

// A negative value keeps its 16-bit pattern in the slot, so -2 becomes 0xFFFE and has to be read
// as a raw word. pip_store_s4 would put the same number in PL_DKP.
void pip_store_s2(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute,
                  int16_t value)
{
    put_word(store_target(ectx, node, attribute, false), static_cast<uint16_t>(value));
}

void pip_store_u4(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute,
                  uint32_t value)
{
    store_place p;
    // Values that fit in 15 bits are their own word and need no append; larger ones go to the slow
    // path, which may grow PL_DKP.
    if (node == 0 || value > 0x7FFF || !find_slot(ectx, node, attribute, p.at, p.index))
        return slow_store_u4(ectx, node, attribute, value);
    put_word(p, static_cast<uint16_t>(value));
}

void pip_store_s4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  int32_t value)
{
    pip_store_u4(ectx, desc, node, attribute, static_cast<uint32_t>(value));
}

void pip_store_b4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  uint32_t value)
{
    pip_store_u4(ectx, desc, node, attribute, value);
}

void pip_store_ls(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute,
                  const lis_cell *list)
{
    store_place p = store_target(ectx, node, attribute, false);
    const int32_t n = lis_count(ectx, list);
    if (n == 0) {
        // An empty list takes nothing from PL_SEQ and reads the same as an attribute that was not
        // set. A run stored earlier stays in the part, without its reference.
        put_word(p, 0);
        return;
    }
    // The count is kept in one 16-bit element in front of the nodes.
    if (n > 0xFFFF)
        pppjmp(ectx, INTERNAL_TREE_PART_FULL, node, 0);
    const int set = pl_tree_set(ectx);
    // The whole run is reserved before the nodes are encoded. encode_node may append to PL_XAT in
    // between, but not to PL_SEQ, so the run stays in one piece.
    const uint32_t start = pl_append(ectx, p.at.unit, set, PL_SEQ, static_cast<uint32_t>(n) + 1);
    pl_part_ref *parts = p.at.unit->sets[set].parts;
    pl_put<uint16_t>(parts, PL_SEQ, start, static_cast<uint16_t>(n));
    uint32_t i = start + 1;
    for (const lis_cell *c = list; c; c = c->next)
        pl_put<uint16_t>(parts, PL_SEQ, i++, encode_node(ectx, p.at, static_cast<uint32_t>(c->value)));
    put_word(p, encode_value(ectx, p.at.unit, start));
}

// Keeps the pointer itself, not what it points to, so the target must outlive its use through the
// tree. A new element is taken per store, even for the same pointer.
void pip_store_pt(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute,
                  void *pointer)
{
    store_place p = store_target(ectx, node, attribute, false);
    const int set = pl_tree_set(ectx);
    const uint32_t e = pl_append(ectx, p.at.unit, set, PL_PTR, 1);
    pl_put<void *>(p.at.unit->sets[set].parts, PL_PTR, e, pointer);
    put_word(p, encode_value(ectx, p.at.unit, e));
}

void pip_merge_flags(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                     uint32_t bits)
{
    store_place p = store_target(ectx, node, attribute, false);
    const uint32_t old = decode_value(p.at.parts, word_at(p.at, p.index));
    // Stores only when a bit is really added: 0x5 merged with 0x4 changes nothing, with 0x8 it
    // becomes 0xD. Beyond saving the write, this avoids another PL_DKP element whenever the flags
    // are above 0x7FFF.
    if ((old | bits) != old)
        pip_store_b4(ectx, desc, node, attribute, old | bits);
}

// Makes a single node through a writer opened just for it. The position is set to 0 and has to be
// filled in afterwards with phd_set_line and phd_set_column.
uint32_t pid_alloc_node(psi_engine_context *ectx, const pl_tree_description *, uint32_t kind, uint16_t slot)
{
    pl_node_writer w;
    if (!pl_writer_open(ectx, slot, w))
        pppjmp(ectx, INTERNAL_TREE_NODE_NOT_FOUND, 0, 0);
    return pl_writer_node(w, kind, 0, 0);
}

uint32_t phd_new_node(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t kind, uint16_t slot)
{
    return pid_alloc_node(ectx, desc, kind, slot);
}

uint32_t pid_attr_slot(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t attribute)
{
    if (node == 0)
        pppjmp(ectx, INTERNAL_TREE_NULL_NODE, 0, 0);
    node_place at;
    if (!locate(ectx, node, at) || kind_of(at) == 0)
        pppjmp(ectx, INTERNAL_TREE_KIND, node, 0);
    const int slot = pl_attribute_slot(kind_of(at), attribute);
    // The 1 in the low byte marks the attribute as present, so slot 0 gives 1 and can be told from
    // absent, which is 0. Slot 3 gives 0x301.
    return slot < 0 ? 0 : (static_cast<uint32_t>(slot) << 8) | 1;
}

uint32_t pid_require_attr(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node,
                          uint32_t attribute)
{
    if (!(pid_attr_slot(ectx, desc, node, attribute) & 0xFF))
        pppjmp(ectx, INTERNAL_TREE_NO_ATTRIBUTE, node, 0);
    return node;
}

// Returns the word without storing it; the node serves to find the unit whose PL_DKP takes a large
// value. The word has a meaning in that unit alone.
uint16_t pid_encode_value(psi_engine_context *ectx, uint32_t node, uint32_t value)
{
    node_place at;
    if (!locate(ectx, node, at))
        pppjmp(ectx, INTERNAL_TREE_ATTRIBUTE, node, 0);
    return encode_value(ectx, at.unit, value);
}

uint32_t phd_node_value(psi_engine_context *ectx, uint32_t node)
{
    node_place at;
    const uint32_t i = attribute_index(ectx, node, S_VALUE, 2601, 2602, at);
    return decode_value(at.parts, word_at(at, i));
}

uint32_t pid_intern_text(psi_engine_context *ectx, pl_part_ref *texts, const char *text)
{
    ph2_require_ptr(ectx, ectx->unit);
    const int set = pl_tree_set(ectx);
    // The text is interned in the current unit, so the part passed in must be that unit's own; an
    // element number from another unit's texts would name a different text here.
    if (texts != pkdlrf(ectx, ectx->unit, set, PL_STR))
        pppjmp(ectx, INTERNAL_TREE_TEXTS_MOVED, 0, 0);
    return pl_text_lookup(ectx, ectx->unit, set, text, true);
}

// Gives 0 both for a node that cannot be found and for one whose line was not set. The number is
// checked against PL_SLN as well, as locate compares it with PL_AT1 alone.
uint16_t phdgln(psi_engine_context *ectx, uint32_t node)
{
    node_place at;
    return node && locate(ectx, node, at) && at.number < count_of(at.parts, PL_SLN)
               ? pl_get<uint16_t>(at.parts, PL_SLN, at.number)
               : 0;
}

uint16_t phdgco(psi_engine_context *ectx, uint32_t node)
{
    node_place at;
    return node && locate(ectx, node, at) && at.number < count_of(at.parts, PL_SCO)
               ? pl_get<uint16_t>(at.parts, PL_SCO, at.number)
               : 0;
}

} // extern "C"

namespace {

// Raises for a node that phd_set_line or phd_set_column could not locate; part tells which of the
// two asked.
[[gnu::noinline, gnu::cold]] void slow_set_position(psi_engine_context *ectx, uint32_t node, int part, uint16_t value)
{
    node_place at;
    if (!node || !locate(ectx, node, at))
        pppjmp(ectx, INTERNAL_TREE_ATTRIBUTE, node, 0);
    pl_put<uint16_t>(at.parts, part, at.number, value);
}

} // namespace

extern "C" {

void phd_set_line(psi_engine_context *ectx, uint32_t node, uint16_t line)
{
    node_place at;
    if (!node || !locate(ectx, node, at))
        return slow_set_position(ectx, node, PL_SLN, line);
    pl_put<uint16_t>(at.parts, PL_SLN, at.number, line);
}

void phd_set_column(psi_engine_context *ectx, uint32_t node, uint16_t column)
{
    node_place at;
    if (!node || !locate(ectx, node, at))
        return slow_set_position(ectx, node, PL_SCO, column);
    pl_put<uint16_t>(at.parts, PL_SCO, at.number, column);
}

// Changes a node's kind while its id stays the same, so references to it remain valid. Attributes
// both kinds have keep their values, those the old kind lacked start as 0, and those the new kind
// lacks are lost. Slot indexes taken for the node beforehand must not be used afterwards.
void phd_copy_attrs(psi_engine_context *ectx, const pl_tree_description *, uint32_t node, uint32_t kind)
{
    node_place at;
    if (!node || !locate(ectx, node, at))
        pppjmp(ectx, INTERNAL_TREE_ATTRIBUTE, node, 0);
    if (kind < 1 || kind > PL_KIND_COUNT)
        pppjmp(ectx, INTERNAL_TREE_KIND, node, 0);
    const uint32_t old_kind = kind_of(at);
    const uint32_t old_base = base_of(at);
    const uint8_t *old_list = pl_kind_attributes(old_kind);
    const uint8_t *new_list = pl_kind_attributes(kind);
    uint32_t old_n = 0, new_n = 0;
    // The attribute lists end with a 0, which is not an attribute number. The entries are bytes,
    // so a list of distinct attributes has at most 255 of them and fits in values below.
    while (old_list[old_n])
        ++old_n;
    while (new_list[new_n])
        ++new_n;
    // The values by the new layout first, then written where the new layout lives.
    uint16_t values[256];
    for (uint32_t i = 0; i < new_n; ++i) {
        // Slots are matched by attribute number, as the same attribute may sit in different slots
        // of the two kinds. The encoded word can be copied unchanged because the node stays in its
        // unit, and with it the parts the word may index.
        const int from = pl_attribute_slot(old_kind, new_list[i]);
        values[i] = from < 0 ? 0 : word_at(at, old_base + static_cast<uint32_t>(from));
    }
    const int set = pl_tree_set(ectx);
    uint32_t base = old_base;
    // A layout that is no longer than the old one is written over it. The values were gathered
    // first because reordered slots would otherwise overwrite words not yet read.
    if (new_n > old_n) {
        base = pl_append(ectx, at.unit, set, PL_ATT, new_n);
        if (base > 0xFFFFF)
            pppjmp(ectx, INTERNAL_TREE_PART_FULL, node, 0);
    }
    pl_part_ref *parts = at.unit->sets[set].parts;
    for (uint32_t i = 0; i < new_n; ++i)
        pl_put<uint16_t>(parts, PL_ATT, base + i, values[i]);
    // When the node stays in place with fewer slots, the left-over ones are cleared: going from 5
    // attributes to 3 zeroes base + 3 and base + 4.
    for (uint32_t i = new_n; i < old_n && base == old_base; ++i)
        pl_put<uint16_t>(parts, PL_ATT, base + i, 0);
    // The kind and base share a word, so the node switches to its new layout in one write, after
    // the slots have been filled.
    pl_put<uint32_t>(parts, PL_AT1, at.number, (kind << 20) | base);
    pl_put<uint16_t>(parts, PL_NTS, at.number, static_cast<uint16_t>(new_n));
}

} // extern "C"

namespace {

// held_index without a call: 1 with the slot's index, 0 when the kind lacks the attribute,
// -1 where held_index raises (the slow path then does).
inline int held_slot(psi_engine_context *ectx, uint32_t node, uint32_t attribute, node_place &at, uint32_t &index)
{
    if (!locate(ectx, node, at))
        return -1;
    const uint32_t kind = kind_of(at);
    if (kind == 0)
        return -1;
    const int slot = pl_attribute_slot(kind, attribute);
    if (slot < 0)
        return 0;
    index = base_of(at) + static_cast<uint32_t>(slot);
    return 1;
}

[[gnu::noinline, gnu::cold]] uint32_t slow_held_nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    uint32_t i = 0;
    return held_index(ectx, node, attribute, at, i) ? decode_node(ectx, at, word_at(at, i)) : 0;
}

[[gnu::noinline, gnu::cold]] uint32_t slow_held_u4(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    uint32_t i = 0;
    return held_index(ectx, node, attribute, at, i) ? decode_value(at.parts, word_at(at, i)) : 0;
}

[[gnu::noinline, gnu::cold]] const char *slow_held_tx(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    node_place at;
    uint32_t i = 0;
    return held_index(ectx, node, attribute, at, i) ? text_at(at, i) : nullptr;
}

} // namespace

// Stands between pl_link_nd and ptg_nd: node 0 and an attribute the kind lacks both give 0, but a
// nonzero id that leads to no node, or to one of kind 0, raises through the slow path.
uint32_t pl_held_nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    if (!node)
        return 0;
    node_place at;
    uint32_t i = 0;
    const int held = held_slot(ectx, node, attribute, at, i);
    if (held < 0)
        return slow_held_nd(ectx, node, attribute);
    return held ? decode_node(ectx, at, word_at(at, i)) : 0;
}

uint32_t pl_held_u4(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    if (!node)
        return 0;
    node_place at;
    uint32_t i = 0;
    const int held = held_slot(ectx, node, attribute, at, i);
    if (held < 0)
        return slow_held_u4(ectx, node, attribute);
    return held ? decode_value(at.parts, word_at(at, i)) : 0;
}

const char *pl_held_tx(psi_engine_context *ectx, uint32_t node, uint32_t attribute)
{
    if (!node)
        return nullptr;
    node_place at;
    uint32_t i = 0;
    const int held = held_slot(ectx, node, attribute, at, i);
    if (held < 0)
        return slow_held_tx(ectx, node, attribute);
    return held ? text_at(at, i) : nullptr;
}

// Adds the nodes to the end of out, following the same two routes as ptglnd, but treats a missing
// attribute as an empty sequence. Node 0 is tested first, because held_index would raise for it.
void pl_held_sequence(psi_engine_context *ectx, uint32_t node, uint32_t attribute, std::vector<uint32_t> &out)
{
    node_place at;
    uint32_t i = 0;
    if (!node || !held_index(ectx, node, attribute, at, i))
        return;
    if (attribute == AS_LIST) {
        sequence_nodes(ectx, at, decode_value(at.parts, word_at(at, i)), out);
        return;
    }
    node_place seq;
    const uint32_t start = sequence_of(ectx, decode_node(ectx, at, word_at(at, i)), seq);
    sequence_nodes(ectx, seq, start, out);
}

// Writes the same layout as pip_store_ls, from a vector: nodes 7 and 9 of the same unit become the
// run 2, 7, 9, and the slot gets its start. An empty vector clears the attribute.
void pl_store_sequence(psi_engine_context *ectx, uint32_t node, uint32_t attribute, const std::vector<uint32_t> &nodes)
{
    store_place p = store_target(ectx, node, attribute, false);
    const size_t n = nodes.size();
    if (n == 0) {
        put_word(p, 0);
        return;
    }
    if (n > 0xFFFF)
        pppjmp(ectx, INTERNAL_TREE_PART_FULL, node, 0);
    const int set = pl_tree_set(ectx);
    const uint32_t start = pl_append(ectx, p.at.unit, set, PL_SEQ, static_cast<uint32_t>(n) + 1);
    pl_part_ref *parts = p.at.unit->sets[set].parts;
    pl_put<uint16_t>(parts, PL_SEQ, start, static_cast<uint16_t>(n));
    uint32_t i = start + 1;
    // A 0 in the vector is stored as a 0 word and still counts as an element, so positions are
    // kept when the sequence is read back.
    for (const uint32_t v : nodes)
        pl_put<uint16_t>(parts, PL_SEQ, i++, encode_node(ectx, p.at, v));
    // The slot is written after the run is complete, so the node keeps its previous sequence if
    // encoding one of the nodes raises.
    put_word(p, encode_value(ectx, p.at.unit, start));
}
