// The compiler's syntax tree: node kinds and attribute numbers of the DIANA tree, and the
// operations that make nodes, change their kind and write their attributes. Reading is the
// engine base's (trekin, tregnn, ...); both go by the description tables of tree_tables.cpp.
//
// Entry points: tre_new_node, tre_set_kind, tre_set_position, the tre_set_* attribute
// writers, tre_word_of, tre_intern_text, tree_type_of; tre_kind_name, tre_attribute_name.
#pragma once

#include "quarro_engine.h"

#include <stdint.h>

#include <vector>

// ---- Attribute numbers: 1-78 structural, 120-124 lexical, 150-195 semantic, 250-255 code

enum : int32_t {
#define TRE_ATTRIBUTE(name, number) name = number,
#include "tree_attributes.def"
#undef TRE_ATTRIBUTE
};

// ---- Node kinds: 1-168 the DIANA kinds proper, 169-226 cursors, forms and SQL

enum : int32_t {
#define TRE_KIND(name, number) name = number,
#include "tree_kinds.def"
#undef TRE_KIND
};

// The value store of one unit holds at most this many words.
enum : uint32_t { TRE_MAX_WORDS = 65535 };

enum : int32_t {
    TRE_MSG_TOO_LARGE = 123,        // value store or a pool full: the unit is abandoned
    TRE_CHECK_NO_UNIT = 1275,       // a node asked of a slot that holds no tree
    TRE_CHECK_NO_SLOT = 1276,       // a write to a slot that the node's kind does not have
    TRE_CHECK_NOT_A_NUMBER = 1277,  // a setter given an attribute of another value type
    TRE_CHECK_NO_TYPE = 1404,       // tree_type_of on a kind that has no type
};

// A new node starts at the given source position (0, 0 when it has none).
uint32_t tre_new_node(runtime_session *, int32_t kind, int32_t unit_slot, uint32_t line = 0, uint32_t column = 0);
// A new node with the text at `slot` already written, as tre_set_text_copy writes it: the
// way names, operators and literals are made, in one step.
uint32_t tre_new_text_node(runtime_session *, int32_t kind, int32_t unit_slot, uint32_t line, uint32_t column,
                           const char *text, int32_t slot);
void tre_set_kind(runtime_session *, uint32_t node, int32_t kind);
void tre_set_position(runtime_session *, uint32_t node, uint32_t line, uint32_t column);
void tre_set_node(runtime_session *, uint32_t node, uint32_t target, int32_t slot, int32_t attribute);
void tre_set_text(runtime_session *, uint32_t node, const char *text, int32_t slot, int32_t attribute);
// As tre_set_text for a text the caller does not keep: a text new to the unit is copied to
// the unit's heap, one it already holds is shared.
void tre_set_text_copy(runtime_session *, uint32_t node, const char *text, int32_t slot, int32_t attribute);
void tre_set_number(runtime_session *, uint32_t node, uint32_t value, int32_t slot, int32_t attribute);
// Every list attribute takes a list handle (a lis_cell address, 0 for the empty list). The
// long lists S_CANDIDATES, S_EXP_TYPES and C_FIXUP store a handle number that tregnl gives
// back as it is; tre_long_list turns it into the list again.
void tre_set_list(runtime_session *, uint32_t node, uintptr_t list, int32_t slot, int32_t attribute);
lis_cell *tre_long_list(runtime_session *, uint32_t node, int32_t slot);
void tre_set_num32(runtime_session *, uint32_t node, int32_t value, int32_t slot, int32_t attribute);
void tre_set_value32(runtime_session *, uint32_t node, uint32_t value, int32_t slot, int32_t attribute);
void tre_set_handle(runtime_session *, uint32_t node, uint32_t handle, int32_t slot, int32_t attribute);
uint32_t tre_word_of(runtime_session *, uint32_t node, uint32_t value);
uint32_t tre_intern_text(runtime_session *, paged_part *texts, const char *text);
uint32_t tree_type_of(runtime_session *, uint32_t node);

// An attribute of a node, read only when the node's kind has that attribute: 0, an empty list
// or "" for node 0 or a kind without it.
uint32_t tre_node_at(runtime_session *, uint32_t node, int32_t attribute);
std::vector<uint32_t> tre_list_at(runtime_session *, uint32_t node, int32_t attribute);
// The same elements read in place, for a reader that does not change the list as it walks it:
// no copy is made.
class tre_list_view {
public:
    class iterator {
    public:
        iterator(runtime_session *s, const lis_cell *cell) : s_(s), cell_(cell) { skip_empty(); }
        uint32_t operator*() const { return static_cast<uint32_t>(cell_->element); }
        iterator &operator++();
        bool operator!=(const iterator &other) const { return cell_ != other.cell_; }

    private:
        void skip_empty();
        runtime_session *s_;
        const lis_cell *cell_;
        size_t cells_ = 0;
    };
    tre_list_view(runtime_session *s, const lis_cell *first) : s_(s), first_(first) {}
    iterator begin() const { return {s_, first_}; }
    iterator end() const { return {s_, nullptr}; }

private:
    runtime_session *s_;
    const lis_cell *first_;
};
tre_list_view tre_list_in_place(runtime_session *, uint32_t node, int32_t attribute);
const char *tre_text_at(runtime_session *, uint32_t node, int32_t attribute);
uint32_t tre_number_at(runtime_session *, uint32_t node, int32_t attribute);

// Names of kinds and attributes for dumps and messages; null for a number that has none.
const char *tre_kind_name(int32_t kind);
const char *tre_attribute_name(int32_t attribute);
