// Block and item runtime records and the per-item services on them (ifkupd_records.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifkzqn.h"

// Gives every block of the ring from `first` its runtime record (made here when it has none)
// and its fetch array size: 1 for control blocks or without array processing, else its
// records-buffered count, else its records displayed + 1; a long base-table item makes it 1.
// 7 when memory is short.
int32_t ifkupd_create_block_records(pifgc c, ifbk *first, int32_t array_processing);
int32_t ifkupd_create_item_records(pifgc c, ifbk *block);
void ifkupd_release_block_records(pifgc c, ifbk *first);
// Releases the run-time parts of the items of a ring: the item types' own data, and the
// items' hold on their trigger lists.
void ifkupd_release_item_records(pifgc c, iffi_item *first);
// Gives back the form's stored trigger lists with their compiled code; no block or item keeps
// a hold on them.
int32_t ifkupd_release_trigger_code(pifgc c, iffm *form);
// Column security for the block (with whole_ring, every block of its ring) that asks for it
// and has a base table; a block whose check answers non-zero no longer asks for it. mode: the
// check's keep-statements flag. 0.
int32_t ifkupd_check_column_security(pifgc c, ifbk *block, int32_t whole_ring, int32_t mode);
// Analyses the block's DEFAULT_WHERE: its ":name" and "&name" references (items, globals,
// system variables, parameters) become the block's where references and the text keeps a
// positional name (":1", ":2" ...) for each, quoted literals untouched. An empty text drops
// the analysis. 0, or 1 when a name does not resolve (its message issued).
int32_t ifkupd_set_block_where(pifgc c, ifbk *block, const char *text);
// Gives the item's value in the record a visual attribute: one of the form's by name, else a
// logical attribute of the terminal definition; "NORMAL" (any case) or no name gives back the
// item's own. The item and its mirrors show it at the next refresh. 0, or 1 after message 102.
int32_t ifkupd_set_item_attr(pifgc c, iffi_item *item, ifrc_record *record, const char *name);
int32_t ifkupd_item_width(pifgc c, const iffi_item *item);
int32_t ifkupd_item_db_class(pifgc c, const iffi_item *item);
int32_t ifkupd_item_navigable(pifgc c, const iffi_item *item);
int32_t ifkupd_block_has_plain_item(pifgc c, const ifbk *block);
// The generic property codes the item attributes display shows (30 of them).
const int32_t *ifkupd_item_property_list(int32_t *count);
// The item type's answer to a property request; 1 without a type, 1 after message 230 when
// the type does not support it.
int32_t ifkupd_call_item_method(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                                int32_t first, int32_t second);
const char *ifkupd_block_hint_text(pifgc c, const ifbk *block, size_t *length);
