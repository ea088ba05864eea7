// The current location registers of a form run and the block routines on them (iftbf.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifkzqn.h"

ifrc_record *iftbf_set_record(pifgc c, ifrc_record *node, int32_t number);
void iftbf_set_block(pifgc c, ifbk *block);
void iftbf_reset_block(pifgc c);
void iftbf_set_item(pifgc c, iffi_item *item);
void iftbf_save_location(pifgc c);
void iftbf_restore_record(pifgc c);
void iftbf_restore_location(pifgc c);
ifrc_record *iftbf_save_and_set_record(pifgc c, ifrc_record *node, int32_t number);
ifrc_record *iftbf_reset_record(pifgc c);
ifrc_record *iftbf_first_deleted_record(pifgc c);
ifrc_record *iftbf_first_record(pifgc c);
ifrc_record *iftbf_next_record(pifgc c);

// The block of the current form with exactly that name in any letter case; none after error
// 104 with the engine result 2.
ifbk *iftbf_find_block(pifgc c, const char *name, size_t length);
ifbk *iftbf_next_block(pifgc c, ifbk *block);
ifbk *iftbf_previous_block(pifgc c, ifbk *block);
// A new record after a place in the block (at the end without one); with the trigger flag its
// defaults are applied and WHEN-CREATE-RECORD runs, and a refusal takes it away again.
ifrc_record *iftbf_create_record(pifgc c, ifbk *block, ifrc_record *after, int32_t trigger);
int32_t iftbf_fill_block(pifgc c, ifbk *block, int32_t all, int32_t trigger);
int32_t iftbf_create_initial_records(pifgc c, int32_t all);
void iftbf_init_record(pifgc c, ifbk *block, ifrc_record *record);
int32_t iftbf_apply_defaults(pifgc c, ifbk *block, ifrc_record *record);
void iftbf_copy_values(pifgc c, ifbk *block, ifrc_record *record, int32_t flag);
int32_t ifmc_put_item_value(pifgc c, ifrc_record *record, iffi_item *item, int32_t datatype, const char *value,
                            size_t length, int32_t flags);
int32_t iftbf_clear_block(pifgc c, ifbk *block, int32_t fire, int32_t display);
void iftbf_block_query_flags(pifgc c, ifbk *block);
