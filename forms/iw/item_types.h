// The data-entry item types in the engine's item-type method table: check boxes (iwcb, row 0),
// display items (iwdi, row 1), text items (iwei, row 2), push buttons (iwpb, row 5), radio
// groups (iwrd, row 6) and list items (iwls, row 9), each keeping one row record per displayed
// record of its block with that row's toolkit widget.
//
// Registration: iw_register_item_types. Shared: iwit_* (rows, value records, validation
// triggers). Per type: iwcb_*, iwcbsw_set_widget, iwdi_*, iwei_*, iweisw_*, iweipc_*, iwpb_*,
// iwrd_*, iwrdsw_set_widget, iwls_*, iwlssw_set_widget, iwlssf_*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ifdff.h"
#include "iffix.h"
#include "ifzsys.h"

struct ui_view;
struct ui_view_attrs;

// Puts the item types of this folder into the engine's method table (rows 0, 1, 5, 6 and 9;
// with text_items also row 2).
void iw_register_item_types(pifgc c, int32_t text_items);
const iffix_item_type *iw_item_type_row(int32_t type);

// ---- shared by the item types
// The displayed rows of the item's block (its own window when it has one), the record shown in
// a row (the query record in row 0 while the block is in enter-query mode) and the row that
// shows a record (-1 none).
int32_t iwit_row_count(pifgc c, const iffi_item *item);
ifrc_record *iwit_row_record(pifgc c, iffi_item *item, int32_t row);
int32_t iwit_record_row(pifgc c, iffi_item *item, const ifrc_record *record);
bool iwit_query_mode(pifgc c, const iffi_item *item);
// The row at `position` among the rows a type's data keeps (none without data or beyond the
// rows), and the row an item method names: its position, or for -1 the row that shows the record.
template <class Data> auto *iwit_row_at(const iffi_item *item, int32_t position)
{
    Data *d = static_cast<Data *>(item->type_data);
    return d && position >= 0 && size_t(position) < d->rows.size() ? &d->rows[size_t(position)] : nullptr;
}
inline int32_t iwit_method_row(pifgc c, iffi_item *item, const ifrc_record *record, int32_t position)
{
    return position < 0 ? iwit_record_row(c, item, record) : position;
}
// The item's value in a record as text (empty for none).
std::string iwit_value_text(const ifrc_record *record, const iffi_item *item);
// A stored value text parsed into a value record of the engine's initial-value form, and
// evaluated (0, or the evaluation's failure).
int32_t iwit_parse_value(pifgc c, iffi_item *item, const char *text, ifdff_default *out);
int32_t iwit_evaluate(pifgc c, iffi_item *item, const ifdff_default &value, std::string *out);
// Value comparison of the types: character datatypes ignoring case, others byte for byte.
bool iwit_same_value(pifgc c, const iffi_item *item, const std::string &a, const std::string &b);
// POST-CHANGE, then WHEN-VALIDATE-ITEM when it answered 0: the first nonzero result.
int32_t iwit_fire_validation(pifgc c, iffi_item *item, int32_t mode);
// Whether every row is to be shown again: the item's full-refresh marks or its block's
// full-redisplay flags.
bool iwit_refresh_all(pifgc c, const iffi_item *item);
// Stores a value into the record through the engine's value store (no row refresh).
int32_t iwit_store(pifgc c, ifrc_record *record, iffi_item *item, const std::string &value);
// Row placement in screen units and the canvas view the item's widgets are made in (none when
// the item has no canvas on the screen).
ui_view *iwit_parent_view(pifgc c, iffi_item *item);
void iwit_place_row(pifgc c, iffi_item *item, int32_t row, ui_view_attrs *attrs);
// The look of the form's visual attribute a check box's or radio group's row takes
// (iwwn_row_attribute_name), when that attribute is not the one the row shows (*shown, updated)
// or every row is shown again: IWIT_LOOK_KEPT when nothing is to change; IWIT_LOOK_GIVEN with its
// colours, fill pattern and font put in the record (the pattern's text kept in *pattern; an
// attribute without a font takes the canvas's); IWIT_LOOK_DEFAULT for a row left with no
// attribute, whose views go back to their own colours (uivwzDefaultColors) and take the
// canvas's font put in the record.
enum { IWIT_LOOK_KEPT = 0, IWIT_LOOK_GIVEN = 1, IWIT_LOOK_DEFAULT = 2 };
int32_t iwit_row_attribute_look(pifgc c, iffi_item *item, const ifrc_record *record, bool all, int32_t *shown,
                                ui_view_attrs *attrs, std::string *pattern);
// The item's own direction setting, else its canvas's or its form's (2 right to left).
int32_t iwit_item_direction(pifgc c, const iffi_item *item);
// A row widget's current and defined direction set from the item's direction.
void iwit_set_row_direction(pifgc c, const iffi_item *item, ui_view_attrs *attrs);
// The operator's pending edit of the current record's row taken into the record.
int32_t iwit_commit_current(pifgc c, iffi_item *item);
// The keyboard focus to a row's widget: the toolkit's answer, 1 without a view.
int32_t iweigv_take_focus(pifgc c, ui_view *view);
// A runtime function for the current record's row: 0, 1 after message 166, or the type's answer.
int32_t iwit_do_function(pifgc c, iffi_item *item, int32_t code, const char *const *arguments, int32_t count);

// The value length of the types that keep a value of the item's width: the larger of the
// maximum length plus one and the datatype's fixed internal length.
size_t iwit_value_length(const iffi_item *item);
// A column description filled from the type's value length.
int32_t iwit_describe_column(pifgc c, iffih item, iffix_column *column);
// A row view made sensitive or insensitive.
void iwit_set_sensitive(pifgc c, ui_view *view, bool on);
// A stored value definition checked at module load: 0, or its parse failure.
int32_t iwit_relocate_value(pifgc c, iffi_item *item, const char *text);
// The status a record's row shows (0 without a record).
int32_t iwit_row_status(const ifrc_record *record);
// A row brought up to its record after a status change: `sensitive` (0 for a type whose rows keep
// none) set while the item is enabled and the row shows a record, `status_changed` (0: none) when
// the record's status moved; when anything changed, or when asked to, the row is marked `updated`
// and the item's widgets pending.
template <class Row, class Flag>
void iwit_update_row_state(pifgc c, const ifrc_record *record, iffi_item *item, Row &r, Flag sensitive,
                           Flag status_changed, Flag updated, int32_t force)
{
    using flags_t = decltype(r.flags);
    const flags_t was = r.flags;
    const uint8_t status = uint8_t(iwit_row_status(record));
    if (sensitive) {
        if (record && (item->iffi_flg & IFFI_ENABLED))
            r.flags = flags_t(r.flags | sensitive);
        else
            r.flags = flags_t(r.flags & ~flags_t(sensitive));
    }
    if (status != r.status) {
        r.status = status;
        r.flags = flags_t(r.flags | status_changed);
    }
    if (r.flags != was || force) {
        r.flags = flags_t(r.flags | updated);
        iffix_mark_item_pending(c, item);
    }
}

// After a called form: the `sensitive` bits cleared from what each row keeps and what it last
// applied, and the row brought up to its record again by the type's update_row (forced when
// `force`), so that the widgets take the item's sensitivity afresh; nothing while the item is
// disabled.
template <class Row, class Flag>
void iwit_enable_rows(pifgc c, iffi_item *item, std::vector<Row> &rows, Flag sensitive,
                      int32_t (*update_row)(pifgc, ifrc_record *, iffih, int32_t, int32_t), int32_t force)
{
    if (!(item->iffi_flg & IFFI_ENABLED)) return;
    using flags_t = decltype(Row::flags);
    for (int32_t row = 0; row < int32_t(rows.size()); ++row) {
        Row &r = rows[size_t(row)];
        r.flags = flags_t(r.flags & ~flags_t(sensitive));
        r.applied = flags_t(r.applied & ~flags_t(sensitive));
        update_row(c, iwit_row_record(c, item, row), item, row, force);
    }
}

// Before a called form: every row's view made insensitive while the item is enabled.
template <class Row> void iwit_disable_rows(pifgc c, const iffi_item *item, std::vector<Row> &rows)
{
    if (!(item->iffi_flg & IFFI_ENABLED)) return;
    for (Row &r : rows) iwit_set_sensitive(c, r.view, false);
}

// A row widget's view destroyed with the toolkit and forgotten.
void iwit_destroy_view(pifgc c, ui_view *&view);

// A property's answer: the value as its text and the message `name` (0: none) as its label,
// each cut to the room the caller gives; 0.
int32_t iwit_property_text(pifgc c, const char *value, int32_t name, char *text, size_t *length, char *label,
                           size_t *label_size);

// WINDOW_HANDLE of a row view (the row of the block's current record): the view's platform
// window as unsigned decimal text, empty without one; the name from the message file.
int32_t iwit_window_handle_property(pifgc c, const ui_view *view, char *text, size_t *length, char *label,
                                    size_t *label_size);

// ---- check boxes (row 0)
int32_t iwcb_classify_value(pifgc c, iffi_item *item, const std::string &value);
int32_t iwcb_shown_checked(pifgc c, iffi_item *item, const std::string &value);
int32_t iwcb_check_value(pifgc c, iffi_item *item, const char *text, size_t length, int32_t empty_allowed);
int32_t iwcb_query_condition(pifgc c, iffi_item *item, ifbk *block, const iffr_value *query, int32_t *bind);
int32_t iwcb_do_function(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t code,
                         const char *const *arguments, int32_t count);
// Whether a row's widget shows checked (-1 no widget).
int32_t iwcb_row_checked(pifgc c, iffi_item *item, int32_t row);

// ---- display items (row 1)
// The view of the row that shows the block's current record (index INT32_MAX) or of the row
// with that index (none beyond the rows or without any).
ui_view *iwdi_row_view_at(pifgc c, iffi_item *item, int32_t index);

// ---- radio groups (row 6)
int32_t iwrd_check_value(pifgc c, iffi_item *item, const char *text, size_t length, int32_t empty_allowed);
int32_t iwrd_query_condition(pifgc c, iffi_item *item, ifbk *block, const iffr_value *query, int32_t *bind);
int32_t iwrd_do_function(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t code,
                         const char *const *arguments, int32_t count);
// The button a row shows chosen and the one holding the focus (-1 none).
int32_t iwrd_chosen_button(pifgc c, iffi_item *item, int32_t row);
int32_t iwrd_focused_button(pifgc c, iffi_item *item, int32_t row);
// The button properties of the radio-button built-ins, by the button's name: 0, or 1 after an
// engine message (277 no such button, 211 outside the canvas, 338 and 339 no such property).
int32_t iwrd_set_radio_property(pifgc c, iffi_item *item, const char *button, int32_t code, int32_t flag,
                                const char *text, size_t length, int32_t first, int32_t second);
int32_t iwrd_get_radio_property(pifgc c, iffi_item *item, const char *button, int32_t code, std::string *out);
// The buttons of one row moved to their places (after the canvas was laid out again).
void iwrd_place_row_buttons(pifgc c, iffi_item *item, int32_t row);
// The button's mnemonic character set through its property (0 none).
int32_t iwrd_set_mnemonic(pifgc c, iffi_item *item, const char *button, const char *text);
int32_t iwrd_mnemonic(pifgc c, iffi_item *item, const char *button);

// ---- list items (row 9)
int32_t iwls_find_element(pifgc c, iffi_item *item, const std::string &value, int32_t *index);
int32_t iwls_check_value(pifgc c, iffi_item *item, const char *text, size_t length, int32_t empty_allowed);
int32_t iwls_query_condition(pifgc c, iffi_item *item, ifbk *block, const iffr_value *query, int32_t *bind);
// The labels a row's widget lists (the blank element last when the row or the list has it)
// and the index it selects (-1 none).
std::vector<std::string> iwls_row_labels(pifgc c, iffi_item *item, int32_t row);
int32_t iwls_row_selection(pifgc c, iffi_item *item, int32_t row);
int32_t iwls_create_widgets(pifgc c, iffih item);
void iwlssw_set_widget(pifgc c, iffih item);
int32_t iwlssf_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position);
// The list elements behind the list-element built-ins (index from 0): 0, or the engine message
// issued (386 index out of range, 387 value not evaluated, 384 and 385 cannot add or delete,
// 388 to 390 the group's columns, 391 not replaced, 392 a row not added).
struct icrg_group;
int32_t iwls_list_element_count(pifgc c, iffi_item *item, int32_t *out);
int32_t iwls_list_element_label(pifgc c, iffi_item *item, int32_t index, std::string *out);
int32_t iwls_list_element_value(pifgc c, iffi_item *item, int32_t index, std::string *out);
int32_t iwls_add_list_element(pifgc c, iffi_item *item, int32_t index, const std::string &label, const std::string &value);
int32_t iwls_delete_list_element(pifgc c, iffi_item *item, int32_t index);
int32_t iwls_populate_list(pifgc c, iffi_item *item, icrg_group *group);
int32_t iwls_retrieve_list(pifgc c, iffi_item *item, icrg_group *group);
int32_t iwls_clear_list(pifgc c, iffi_item *item);
// Whether the element holding the item's initial value was deleted and is missing.
bool iwls_default_missing(const iffi_item *item);
// The operator's choice of an element in a row, as the list event procedure hands it on.
int32_t iwls_choose(pifgc c, iffi_item *item, int32_t row, int32_t index);
