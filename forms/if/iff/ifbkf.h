// Block rules asked before acting on a block, its key and locking modes, its position in the
// form, and the pending failure state (ifbkf.cpp).
#pragma once

#include <cstdint>

#include "ifkzqn.h"

// Whether a new record (operation 0) or a query (1) is allowed in the block now: 1, or 0
// after message 223, 319 or 318 when report is set.
int32_t ifbkf_operation_allowed(pifgc c, ifbk *block, int32_t operation, int32_t report);
int32_t ifbkf_no_primary_key_items(pifgc c, const ifbk *block);
int32_t ifbkf_key_mode_unique(pifgc c, ifbk *block);
// A primary-key mode; 1 after message 12 when the block has no primary-key item.
int32_t ifbkf_key_mode_primary(pifgc c, ifbk *block, int32_t updateable);
int32_t ifbkf_key_mode_word(pifgc c, const ifbk *block);
int32_t ifbkf_locking_immediate(pifgc c, ifbk *block);
int32_t ifbkf_locking_delayed(pifgc c, ifbk *block);
int32_t ifbkf_locking_mode(pifgc c, const ifbk *block);  // 2 IMMEDIATE, 3 DELAYED
int32_t ifbk_block_position(pifgc c, const ifbk *block);
int32_t ifbk_reset_failure(pifgc c);
int32_t ifbk_set_failure_position(pifgc c, const void *record, iffi_item *item, int32_t number);
int32_t ifbk_record_failure(pifgc c);
// A list of values' property as text: 1 width, 2 height, 8 x position, 16 y position (in the
// form's coordinate units: whole cells, else three decimals), 4 its record group's name, 32
// "TRUE" or "FALSE" for automatic refresh; 0, or 1 after message 1815 for another property.
int32_t ifbkf_geometry_property_text(pifgc c, const struct iflvh *list, int32_t property, char *text, size_t size,
                                     size_t *length);
