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
int32_t ifbkf_locking_mode(pifgc c, const ifbk *block);  // IFBK_LOCKING_IMMEDIATE or _DELAYED
int32_t ifbk_block_position(pifgc c, const ifbk *block);
// A block part by number: the number of the WHERE clause's bind references, the WHERE text (as
// analysed when it was, with positional names), the ORDER BY text, the query's bind slots and the
// WHERE clause's bind references.
enum : int32_t {
    IFBK_PART_WHERE_REFERENCE_COUNT = 31, IFBK_PART_WHERE = 40, IFBK_PART_ORDER_BY = 41, IFBK_PART_BINDS = 44,
    IFBK_PART_WHERE_REFERENCES = 49,
};
intptr_t ifbk_block_part(pifgc c, const ifbk *block, int32_t part);
// The WHERE text with each positional name shown as the colon and the reference's owner and
// name (":B.I"); 0, or 3 when cut to the buffer.
int32_t ifbkf_where_text_named(pifgc c, const ifbk *block, char *buffer, size_t *length, size_t size);
// Forgets the pending failure; takes the connection's last error (its code, and its text into
// the message buffer) and a copy of the given error text into it.
int32_t ifbk_reset_failure(pifgc c);
int32_t ifbk_take_db_error(pifgc c, const char *text);
int32_t ifbk_set_failure_position(pifgc c, const void *record, iffi_item *item, int32_t number);
// Stores the pending failure into the form's failure state (ifbk_failure_state): the failing
// item and its value in the failing record, the error text, the database code and the message
// text (the database's, when no message was kept); the pending state is reset.
int32_t ifbk_record_failure(pifgc c);
// Parts of a list of values' column mapping by number: the next mapping (none after the last),
// its column, its title, the item it fills (ifcm_list_part); its display width and its place
// (ifcm_number_part).
enum : int32_t {
    IFCM_PART_NEXT = 1, IFCM_PART_COLUMN = 4, IFCM_PART_PLACE = 5, IFCM_PART_TARGET = 6, IFCM_PART_WIDTH = 7,
    IFCM_PART_TITLE = 8,
};
const void *ifcm_list_part(const iflvh *list, const iflvh_mapping *mapping, int32_t part);
int32_t ifcm_number_part(const iflvh *list, const iflvh_mapping *mapping, int32_t part);
intptr_t ifcm_part(const iflvh *list, const iflvh_mapping *mapping, int32_t part);
// Sets column n (from 1) of a list of values: its width (with the width flag), else its
// title (none: the definition's shows again). 0; 1 no such column; 7 out of memory.
int32_t ifbkf_build_element_list(pifgc c, iflvh *list, int32_t column, int32_t width, const char *title,
                                 size_t title_length, int32_t width_flag);
// The properties of a list of values that its text gives.
enum : int32_t {
    IFBKF_LOV_WIDTH = 0x1,
    IFBKF_LOV_HEIGHT = 0x2,
    IFBKF_LOV_GROUP_NAME = 0x4,
    IFBKF_LOV_X_POS = 0x8,
    IFBKF_LOV_Y_POS = 0x10,
    IFBKF_LOV_AUTO_REFRESH = 0x20,
};
// A list of values' property as text: its width, height and position in the form's coordinate
// units (whole cells, else three decimals), its record group's name, or "TRUE" or "FALSE" for
// automatic refresh; 0, or 1 after message 1815 for another property.
int32_t ifbkf_geometry_property_text(pifgc c, const struct iflvh *list, int32_t property, char *text, size_t size,
                                     size_t *length);
