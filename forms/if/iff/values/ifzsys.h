// System variables by number (0 to 43) or name, the status word of a block, the hint line of
// the current item, and the date services behind the date variables and item defaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

// The value text (none when there is none), copied into the buffer when one is given.
// The system variables by number, as the common services' table of names numbers them.
enum : int32_t {
    IFZSYS_TRIGGER_BLOCK = 0,
    IFZSYS_TRIGGER_FIELD = 1,
    IFZSYS_CURRENT_FORM = 2,
    IFZSYS_CURRENT_BLOCK = 3,
    IFZSYS_TRIGGER_RECORD = 4,
    IFZSYS_CURRENT_FIELD = 5,
    IFZSYS_CURRENT_VALUE = 6,
    IFZSYS_CURSOR_BLOCK = 7,
    IFZSYS_CURSOR_RECORD = 8,
    IFZSYS_CURSOR_FIELD = 9,
    IFZSYS_CURSOR_VALUE = 10,
    IFZSYS_MESSAGE_LEVEL = 11,
    IFZSYS_LAST_QUERY = 12,
    IFZSYS_RECORD_STATUS = 13,
    IFZSYS_LAST_RECORD = 14,
    IFZSYS_BLOCK_STATUS = 15,
    IFZSYS_FORM_STATUS = 16,
    IFZSYS_SUPPRESS_WORKING = 17,
    IFZSYS_EFFECTIVE_DATE = 18,
    IFZSYS_DATE_THRESHOLD = 19,
    IFZSYS_MODE = 20,
    IFZSYS_TRIGGER_ITEM = 21,
    IFZSYS_CURRENT_ITEM = 22,
    IFZSYS_CURSOR_ITEM = 23,
    IFZSYS_EVENT_WINDOW = 24,
    IFZSYS_COORDINATION_OPERATION = 25,
    IFZSYS_MASTER_BLOCK = 26,
    IFZSYS_CURRENT_DATETIME = 27,
    IFZSYS_CUSTOM_ITEM_EVENT = 28,
    IFZSYS_CUSTOM_ITEM_EVENT_PARAMETERS = 29,
    IFZSYS_MOUSE_BUTTON_PRESSED = 30,
    IFZSYS_MOUSE_BUTTON_SHIFT_STATE = 31,
    IFZSYS_MOUSE_ITEM = 32,
    IFZSYS_MOUSE_CANVAS = 33,
    IFZSYS_MOUSE_X_POS = 34,
    IFZSYS_MOUSE_Y_POS = 35,
    IFZSYS_MOUSE_RECORD = 36,
    IFZSYS_MOUSE_RECORD_OFFSET = 37,
    IFZSYS_MOUSE_FORM = 38,
    IFZSYS_LAST_FORM = 39,
    IFZSYS_ERROR_BLOCK = 40,
    IFZSYS_ERROR_ITEM = 41,
    IFZSYS_ERROR_RECORD = 42,
    IFZSYS_PROCEDURE_ERROR_RECORD = 43,
    IFZSYS_LAST_VARIABLE = IFZSYS_PROCEDURE_ERROR_RECORD,
};

const char *ifzsys_system_variable(pifgc context, char *buffer, size_t size, size_t *length, int32_t number,
                                   int32_t option);
// 0 with the text, or 1 for an unknown name (message 434, failure code 818).
int32_t ifzsys_system_variable_by_name(pifgc context, const char *name, size_t length, int32_t option,
                                       const char **text);
// 0, or the failure: message 97 for a bad MESSAGE_LEVEL, 96 and 2 for one that is not settable.
int32_t ifzsys_set_system_variable(pifgc context, int32_t number, const char *value, size_t length);
int32_t ifzsys_set_system_variable_by_name(pifgc context, const char *name, size_t length, const char *value,
                                           size_t value_length);
// "NEW", "QUERY" or "CHANGED" (empty without a block).
const char *ifzsys_record_status(pifgc context, const ifbk *block);
int32_t ifzsys_show_item_hint(pifgc context, iffi_item *item);
int32_t ifzsys_hint_invalidate(pifgc context, void *unused);
void iffix_mark_item_pending(pifgc context, iffi_item *item);

// ---- dates of defaults and system variables (the clock is the engine's, injectable)

int64_t ifdff_clock(pifgc context);
// The database date now (seconds): fetched again when none was fetched or the threshold has
// passed since, else the last one plus the time since; 0, or 1 after message 58.
int32_t ifdff_database_date(pifgc context, int64_t *date, int32_t quiet);
int32_t ifdff_effective_date_text(pifgc context, char *text, size_t size, int32_t option);
int32_t ifdff_date_threshold_text(pifgc context, char *text, size_t size);
int32_t ifdff_current_datetime_text(pifgc context, char *text, size_t size);
int32_t ifdff_set_effective_date(pifgc context, const char *text);
int32_t ifdff_set_date_threshold(pifgc context, const char *text);
