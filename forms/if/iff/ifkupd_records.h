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
