// Writing the DIANA tree of a unit: making nodes, changing their kind and encoding attribute
// values into 16-bit words, with the rare large values moved to the unit's side pools. The
// word encoding is the one the engine base's readers (tree_access.cpp) decode.
//
// Invariants kept here:
//  1. A node owns ptacnt(kind) consecutive value words from its first word; a kind without
//     attributes owns none.
//  2. A word with bit 15 names a pool element (remote, long); a word without it is a value,
//     a same-unit node number, a list-pool index or a text index. So every pool index and
//     every same-unit node number that a word holds is below 0x8000, and node numbers stay
//     below 0x10000 so that a node id can carry them.
//  3. The value store never holds more than TRE_MAX_WORDS words.
// A unit that would break 2 or 3 is too large: message 123 and the compilation is abandoned.
#include "tree/syntax_tree.h"

#include <cstring>

namespace {

constexpr uint32_t kPoolBit = 0x8000;

library_unit *unit_of_node(runtime_session *s, uint32_t node)
{
    // trekin checks the slot and the node number against the unit's store.
    trekin(s, node);
    return qro_unit(s, static_cast<int32_t>(node >> 16));
}

[[noreturn]] void too_large(runtime_session *s)
{
    pcmsg3(s, TRE_MSG_TOO_LARGE, 4, 0, 0, 1);
    throw qro_abort{};
}

void check_words(runtime_session *s, library_unit *u)
{
    // Words are 2-byte elements.
    if (u->tree[TREE_VALUES].length / 2 > TRE_MAX_WORDS)
        too_large(s);
}

// A word that names element `index` of a pool addressed with bit 15.
uint32_t pool_word(runtime_session *s, uint32_t index)
{
    if (index >= kPoolBit)
        too_large(s);
    return kPoolBit | index;
}

[[gnu::noinline]] uint32_t long_word(runtime_session *s, library_unit *u, uint32_t value)
{
    return pool_word(s, bpain4(s, &u->tree[TREE_LARGE], value));
}

[[gnu::noinline]] uint32_t remote_word(runtime_session *s, library_unit *u, uint32_t target)
{
    return pool_word(s, bpain4(s, &u->tree[TREE_REFS], target));
}

struct Place {
    library_unit *u;
    uint32_t index;  // of the value word
    int32_t attribute;
};

// The value word of the node's attribute at `slot`; the attribute must be of `type`. Every
// setter starts here, so it is made part of each.
[[gnu::always_inline]] inline Place place_of(runtime_session *s, uint32_t node, int32_t slot, int32_t type)
{
    // Node 0 has no unit and kind 0, which has no slots.
    if (!node)
        pppjmp(s, TRE_CHECK_NO_SLOT);
    library_unit *u = tre_unit_of(s, node);
    pta_slot_entry e = pta_slot(tre_kind_in(s, u, node), slot);
    if (e.position == 0)
        pppjmp(s, TRE_CHECK_NO_SLOT);
    if (e.type != type)
        pppjmp(s, TRE_CHECK_NOT_A_NUMBER);
    uint32_t first = bpa_get16(&u->tree[TREE_BASES], node & 0xFFFF);
    return {u, first + e.position - 1u, e.attribute};
}

// A store past the end of the words (never, for a node of a unit built here) grows them.
[[gnu::noinline, gnu::cold]] void store_grown(runtime_session *s, paged_part *values, uint32_t index, uint32_t word)
{
    bpa_set16(s, values, index, word);
}

// The word is written in place when it lies inside the store, which keeps the setters free
// of calls on their usual path.
void store(runtime_session *s, const Place &p, uint32_t word)
{
    paged_part *values = &p.u->tree[TREE_VALUES];
    if (p.index >= values->length / 2)
        return store_grown(s, values, p.index, word);
    uint8_t *at = bphba(values, p.index * 2);
    at[0] = static_cast<uint8_t>(word >> 8);
    at[1] = static_cast<uint8_t>(word);
}

bool is_long_list(int32_t attribute)
{
    return attribute == S_CANDIDATES || attribute == S_EXP_TYPES || attribute == C_FIXUP;
}

// A new node, with its unit and the index of its first word for a caller that goes on to
// write them.
struct Made {
    uint32_t node;
    library_unit *u;
    uint32_t first;
};

[[gnu::always_inline]] inline Made make_node(runtime_session *s, int32_t kind, int32_t unit_slot, uint32_t line,
                                             uint32_t column)
{
    library_unit *u = qro_unit(s, unit_slot);
    if (!u || !u->tree[TREE_KINDS].pages)
        pppjmp(s, TRE_CHECK_NO_UNIT);
    // Kinds are 1-byte elements, so the next node's number is the kinds' length.
    paged_part *kinds = &u->tree[TREE_KINDS];
    uint32_t number = kinds->length;
    if (number > 0xFFFF)
        too_large(s);
    uint32_t count = static_cast<uint32_t>(pta_count(kind));
    bphchk(s, kinds, 1);
    *bphba(kinds, kinds->write) = static_cast<uint8_t>(kind);
    kinds->write += 1;
    uint32_t first = count ? bpafa2(s, &u->tree[TREE_VALUES], count) : 0;
    bpa_append16(s, &u->tree[TREE_BASES], first);
    // Only a node with words can take the store past its limit.
    if (count)
        check_words(s, u);
    bpa_append16(s, &u->tree[TREE_LINES], line & 0xFFFF);
    bpa_append16(s, &u->tree[TREE_COLUMNS], column & 0xFFFF);
    return {static_cast<uint32_t>(unit_slot) << 16 | number, u, first};
}

// The word of a text entry: text indexes are bare words.
uint32_t text_word(runtime_session *s, uint32_t entry)
{
    if (entry > 0xFFFF)
        too_large(s);
    return entry;
}

// The word for a text the caller does not keep (see tre_set_text_copy).
uint32_t copied_text_word(runtime_session *s, library_unit *u, const char *text)
{
    return text ? text_word(s, bpa_intern_copy(s, &u->tree[TREE_TEXTS], text, &u->heap)) : 0;
}

}  // namespace

uint32_t tre_new_node(runtime_session *s, int32_t kind, int32_t unit_slot, uint32_t line, uint32_t column)
{
    return make_node(s, kind, unit_slot, line, column).node;
}

uint32_t tre_new_text_node(runtime_session *s, int32_t kind, int32_t unit_slot, uint32_t line, uint32_t column,
                           const char *text, int32_t slot)
{
    Made m = make_node(s, kind, unit_slot, line, column);
    // The new node's kind is the byte just stored; its slot is checked as every write checks it.
    pta_slot_entry e = pta_slot(static_cast<uint8_t>(kind), slot);
    if (e.position == 0)
        pppjmp(s, TRE_CHECK_NO_SLOT);
    if (e.type != 3)
        pppjmp(s, TRE_CHECK_NOT_A_NUMBER);
    store(s, {m.u, m.first + e.position - 1u, e.attribute}, copied_text_word(s, m.u, text));
    return m.node;
}

void tre_set_kind(runtime_session *s, uint32_t node, int32_t kind)
{
    library_unit *u = unit_of_node(s, node);
    uint32_t number = node & 0xFFFF;
    uint32_t n = static_cast<uint32_t>(pta_count(trekin(s, node)));
    uint32_t m = static_cast<uint32_t>(pta_count(kind));
    *bphba(&u->tree[TREE_KINDS], number) = static_cast<uint8_t>(kind);
    paged_part *values = &u->tree[TREE_VALUES];
    uint32_t first = bpa_get16(&u->tree[TREE_BASES], number);
    if (m > n) {
        // Grown in place at the end of the store, else moved; the new words are zero.
        uint32_t moved = n ? bparl2(s, values, first, n, m) : bpafa2(s, values, m);
        bpa_set16(s, &u->tree[TREE_BASES], number, moved);
        check_words(s, u);
    } else if (n - m >= 2) {
        bpafr2(s, values, first + m, n - m);
    }
}

void tre_set_position(runtime_session *s, uint32_t node, uint32_t line, uint32_t column)
{
    library_unit *u = unit_of_node(s, node);
    bpa_set16(s, &u->tree[TREE_LINES], node & 0xFFFF, line & 0xFFFF);
    bpa_set16(s, &u->tree[TREE_COLUMNS], node & 0xFFFF, column & 0xFFFF);
}

void tre_set_node(runtime_session *s, uint32_t node, uint32_t target, int32_t slot, int32_t)
{
    Place p = place_of(s, node, slot, 2);
    uint32_t word = 0;
    // A same-unit node numbered 0x8000 or more cannot be a bare word; it goes through the
    // remote pool like a node of another unit, which every reader resolves the same way.
    if (target && (target >> 16) == (node >> 16) && (target & 0xFFFF) < kPoolBit)
        word = target & 0xFFFF;
    else if (target)
        word = remote_word(s, p.u, target);
    store(s, p, word);
}

void tre_set_text(runtime_session *s, uint32_t node, const char *text, int32_t slot, int32_t)
{
    Place p = place_of(s, node, slot, 3);
    store(s, p, text ? text_word(s, bpa_intern_text(s, &p.u->tree[TREE_TEXTS], text)) : 0);
}

void tre_set_text_copy(runtime_session *s, uint32_t node, const char *text, int32_t slot, int32_t)
{
    Place p = place_of(s, node, slot, 3);
    store(s, p, copied_text_word(s, p.u, text));
}

void tre_set_number(runtime_session *s, uint32_t node, uint32_t value, int32_t slot, int32_t)
{
    Place p = place_of(s, node, slot, 4);
    switch (p.attribute) {
    case A_NOT_NULL: case S_NOT_NULL: case C_LABEL: case S_VALUE:
        store(s, p, value & 0xFFFF);
        return;
    case S_OPERATOR: {
        uint32_t word = bpa_get16(&p.u->tree[TREE_VALUES], p.index);
        if (word) {
            paged_part *large = &p.u->tree[TREE_LARGE];
            uint32_t element = word - kPoolBit;
            uint32_t merged = bpa_get32(large, element) | value;
            uint8_t *at = bphba(large, element * 4);
            at[0] = static_cast<uint8_t>(merged >> 24);
            at[1] = static_cast<uint8_t>(merged >> 16);
            at[2] = static_cast<uint8_t>(merged >> 8);
            at[3] = static_cast<uint8_t>(merged);
            return;
        }
        store(s, p, long_word(s, p.u, value));
        return;
    }
    default:
        store(s, p, value == 0 ? 0 : value < kPoolBit ? value : long_word(s, p.u, value));
        return;
    }
}

void tre_set_list(runtime_session *s, uint32_t node, uintptr_t list, int32_t slot, int32_t)
{
    Place p = place_of(s, node, slot, 1);
    if (!list)
        return store(s, p, 0);
    uint32_t index = bpa_append_ptr(s, &p.u->tree[TREE_LISTS], reinterpret_cast<void *>(list));
    if (!is_long_list(p.attribute)) {
        if (index >= kPoolBit)
            too_large(s);
        return store(s, p, index);
    }
    // A long list keeps a handle number that the readers return as it is: here the list
    // pool's index of the list, which tre_long_list turns back into the list.
    store(s, p, index < kPoolBit ? index : long_word(s, p.u, index));
}

lis_cell *tre_long_list(runtime_session *s, uint32_t node, int32_t slot)
{
    uintptr_t handle = tregnl(s, node, slot);
    if (!handle)
        return nullptr;
    library_unit *u = unit_of_node(s, node);
    if (handle >= bpa_count(&u->tree[TREE_LISTS]))
        pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    return static_cast<lis_cell *>(bpa_get_ptr(&u->tree[TREE_LISTS], static_cast<uint32_t>(handle)));
}

void tre_set_num32(runtime_session *s, uint32_t node, int32_t value, int32_t slot, int32_t)
{
    Place p = place_of(s, node, slot, 5);
    uint32_t v = static_cast<uint32_t>(value);
    store(s, p, v == 0 ? 0 : (value > 0 && v < kPoolBit) ? v : long_word(s, p.u, v));
}

void tre_set_value32(runtime_session *s, uint32_t node, uint32_t value, int32_t slot, int32_t)
{
    Place p = place_of(s, node, slot, 6);
    store(s, p, value < kPoolBit ? value : long_word(s, p.u, value));
}

void tre_set_handle(runtime_session *s, uint32_t node, uint32_t handle, int32_t slot, int32_t)
{
    Place p = place_of(s, node, slot, 7);
    store(s, p, handle ? long_word(s, p.u, handle) : 0);
}

uint32_t tre_word_of(runtime_session *s, uint32_t node, uint32_t value)
{
    library_unit *u = unit_of_node(s, node);
    return value < kPoolBit ? value : long_word(s, u, value);
}

uint32_t tre_intern_text(runtime_session *s, paged_part *texts, const char *text)
{
    return bpa_intern_text(s, texts, text);
}

uint32_t tree_type_of(runtime_session *s, uint32_t node)
{
    // The return type of a function reached through a used name's definition.
    auto function_result = [s](uint32_t defn) {
        uint32_t spec = tregnn(s, defn, 4);
        uint32_t mark = tregnn(s, spec, 2);
        return tregnn(s, tregnn(s, mark, 2), 1);
    };
    for (uint32_t steps = 0;; ++steps) {
        if (steps > 0x10000)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
        uint32_t found;
        switch (trekin(s, node)) {
        case D_AGGREGATE: case D_ATTRIBUTE_CALL: case D_CONVERSION: case D_QUALIFIED: case D_SLICE:
        case D_USED_CHAR: case DI_USED_OBJECT:
            found = tregnn(s, node, 7);
            break;
        case D_ATTRIBUTE: case D_BINARY: case D_FUNCTION_CALL: case D_INDEXED: case D_NULL_ACCESS:
        case D_NUMERIC_LITERAL: case D_STRING: case DI_USED_NAME: case Q_SET_FUNCTION: case D_CURSOR_CALL:
        case Q_BIND: case D_BIND_VAR: {
            if (lis_cell *types = tre_long_list(s, node, 6)) {
                found = static_cast<uint32_t>(types->element);
                break;
            }
            uint32_t defn = tregnn(s, node, 2);
            found = trekin(s, defn) == DI_FUNCTION ? function_result(defn) : tregnn(s, defn, 4);
            break;
        }
        case DI_COMP: case DI_CONST: case DI_DSCRMT: case DI_ENUM: case DI_IN: case DI_IN_OUT:
        case DI_ITERATION: case DI_NUMBER: case DI_OUT: case DI_VAR: case Q_SELECT_STM:
            found = tregnn(s, node, 4);
            break;
        case D_CONSTANT: case D_TYPE: case D_VAR:
            found = tregnn(s, node, 1);
            break;
        case D_PARENTHESIZED:
            node = tregnn(s, node, 5);
            continue;
        case D_SELECTED:
            node = tregnn(s, node, 0);
            continue;
        case D_CONVERSION_CALL: case Q_TABLE_REF:
            node = tregnn(s, node, 8);
            continue;
        case DI_USED_BLTN:
            found = function_result(tregnn(s, node, 2));
            break;
        default:
            pppjmp(s, TRE_CHECK_NO_TYPE);
        }
        return trekin(s, found) == D_CONSTRAINED ? tregnn(s, found, 4) : found;
    }
}

// ---- Reading attributes a kind may lack

static bool has_attribute(runtime_session *s, uint32_t node, int32_t attribute, int32_t *slot)
{
    if (!node)
        return false;
    *slot = ptaa2b(attribute);
    return pta_slot(trekin(s, node), *slot).attribute == attribute;
}

uint32_t tre_node_at(runtime_session *s, uint32_t node, int32_t attribute)
{
    // The semantic pass reads thousands of attributes of STANDARD alone at every start.
    return tre_node_of_attribute(s, node, attribute);
}

std::vector<uint32_t> tre_list_at(runtime_session *s, uint32_t node, int32_t attribute)
{
    std::vector<uint32_t> out;
    int32_t slot;
    if (!has_attribute(s, node, attribute, &slot))
        return out;
    // A unit has at most 0x10000 nodes, so a longer list of them is a damaged image's cycle
    // (trees read from unit images are walked too, by the debugger's views).
    // The cells are counted first, so that the list is copied into room made once.
    const auto *first = reinterpret_cast<const lis_cell *>(tregnl(s, node, slot, attribute));
    size_t cells = 0;
    for (const lis_cell *cell = first; cell; cell = cell->next)
        if (++cells > 0x10000)
            pppjmp(s, QRO_CHECK_DAMAGED_IMAGE);
    out.reserve(cells);
    for (const lis_cell *cell = first; cell; cell = cell->next)
        if (cell->element)
            out.push_back(static_cast<uint32_t>(cell->element));
    return out;
}

tre_list_view tre_list_in_place(runtime_session *s, uint32_t node, int32_t attribute)
{
    int32_t slot;
    if (!has_attribute(s, node, attribute, &slot))
        return {s, nullptr};
    return {s, reinterpret_cast<const lis_cell *>(tregnl(s, node, slot, attribute))};
}

// The same bound on a list's length as tre_list_at's.
void tre_list_view::iterator::skip_empty()
{
    for (; cell_; cell_ = cell_->next) {
        if (++cells_ > 0x10000)
            pppjmp(s_, QRO_CHECK_DAMAGED_IMAGE);
        if (cell_->element)
            return;
    }
}

tre_list_view::iterator &tre_list_view::iterator::operator++()
{
    cell_ = cell_->next;
    skip_empty();
    return *this;
}

const char *tre_text_at(runtime_session *s, uint32_t node, int32_t attribute)
{
    int32_t slot;
    const char *t = has_attribute(s, node, attribute, &slot) ? tregnt(s, node, slot, attribute) : nullptr;
    return t ? t : "";
}

uint32_t tre_number_at(runtime_session *s, uint32_t node, int32_t attribute)
{
    int32_t slot;
    return has_attribute(s, node, attribute, &slot) ? tregnu(s, node, slot, attribute) : 0;
}
