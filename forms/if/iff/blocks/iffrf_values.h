// Item values in records and the rows of a block's display window (iffrf_values.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifkzqn.h"

struct ifkcu_window;

int32_t iffrf_new_value_slot(pifgc c, ifrc_record *record, iffi_item *item);
// The value as text in a buffer of the item's maximum length + 1 (freed with ifzmsg_free).
int32_t iffrf_item_value_copy(pifgc c, ifrc_record *record, iffi_item *item, char **text, size_t *length);
// Stores a value given in a source form: 1 internal, 2 text (length 0: up to its end), 3 text
// of a length, 4 raw bytes, 5 typed text read as the item's datatype (kept as text when it
// does not read), 6 raw bytes keeping the default mark. 0, or 7 when memory is short.
int32_t iffrf_assign_value(pifgc c, ifrc_record *record, int32_t number, iffi_item *item, const char *value,
                           size_t length, int32_t form);
int32_t iffrf_notify_dependents(pifgc c, iffi_item *item, ifrc_record *record, int32_t number);
int32_t iffrf_clear_value(pifgc c, ifrc_record *record, int32_t number, iffi_item *item, int32_t form);
int32_t iffrf_copy_record_values(pifgc c, ifbk *block, ifrc_record *target, const ifrc_record *source);
int32_t iffrf_values_differ(pifgc c, const ifrc_record *a, const ifrc_record *b, const iffi_item *item);

ifrc_record *ifrc_record_at(const ifkcu_window *window, int32_t row);
ifrc_record *ifrc_window_node(const ifkcu_window *window, int32_t row);
int32_t ifrc_record_flag(const ifkcu_window *window, int32_t row);
// The window row of a record: 0 with its number, 1 (number 1) when it is not shown.
int32_t ifrwxg(pifgc c, const ifkcu_window *window, int32_t mode, ifrc_record **record, ifrc_record **node,
               int32_t *number);
void ifrc_clear_row_marks(ifkcu_window *window);
void ifrc_clear_rows(ifkcu_window *window);

// Current-unit marks. The navigation engine remembers the unit it works on (a block or none,
// a record and its number or none, an item or none; a different unit that was marked is
// released first), marks its item values on entry to an item (each value that gains the mark
// is shown again) and releases them.
void ifrc_save_position(pifgc c, ifbk *block, ifrc_record *record, int32_t number, iffi_item *item);
void ifrc_restore_current_record(pifgc c);
void ifrc_release_saved_position(pifgc c);
// Forgets the remembered unit without touching its values (its form closes; none: any form).
void ifrc_forget_position(pifgc c, const iffm *form);
// A block's record class in the record buffer manager: one column per item, described by the
// item's type, 16 bytes of overhead each, the record header as fixed part, keeping `keep`
// records in memory. None when it cannot be made.
struct irm_group *iffrf_record_class(pifgc c, ifbk *block, int32_t keep);
// The size of the record header the class keeps before the item values: the previous, next,
// saved-copy and own record handles, the flag word and the pending-operation code.
inline constexpr uint32_t IFFRF_RECORD_HEADER = 4 * sizeof(void *) + 8;
