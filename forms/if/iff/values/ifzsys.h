// System variables by number (0 to 43) or name, the status word of a block, the hint line of
// the current item, and the date services behind the date variables and item defaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

// The value text (none when there is none), copied into the buffer when one is given.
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
