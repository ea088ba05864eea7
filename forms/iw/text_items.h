// What the text item keeps of an item at run time (iwei_data) and of each displayed row
// (iweirw), for the text item's methods, its widget update and its editing functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ifdff.h"
#include "iffix.h"
#include "item_events.h"

struct ui_view;
struct ui_view_attrs;
struct ut_context;

// Property flags.
enum : uint16_t {
    IWEI_FIXED_LENGTH = 0x0001, IWEI_AUTO_SKIP = 0x0002, IWEI_SECURE = 0x0008, IWEI_MULTI_LINE = 0x0020,
    IWEI_KEEP_POSITION = 0x0040, IWEI_CASE_CHANGED = 0x0080, IWEI_WRAP_CHANGED = 0x0100, IWEI_SCROLLBAR = 0x0200,
    IWEI_MAXLEN_CHANGED = 0x0400, IWEI_SYSTEM_EDITOR = 0x0800, IWEI_LOV_VALIDATION = 0x1000,
};
// Row flags (iweirw).
enum : uint16_t {
    IWEI_ROW_EDITED = 0x0001, IWEI_ROW_RELOAD = 0x0002, IWEI_ROW_COPY = 0x0004, IWEI_ROW_ATTRIBUTES = 0x0008,
    IWEI_ROW_LOOK = 0x0010, IWEI_ROW_PROTECTED = 0x0040, IWEI_ROW_FAILED = 0x0080, IWEI_ROW_LOGICAL = 0x0100,
    IWEI_ROW_ENABLED = 0x0200, IWEI_ROW_EVENT = 0x0400,
};

// Event state of a row: the typed text noted as a change, the change refused; and an
// auto-skip already asked of the engine.
enum : uint8_t { IWEI_SLOT_NOTED = 0x1, IWEI_SLOT_REFUSED = 0x2 };
enum : uint8_t { IWEI_SLOT_SKIPPED = 0x4 };

struct iweirw {
    uint16_t flags = 0, applied = 0;
    uint8_t status = 0;
    ui_view *view = nullptr;
    ui_view *scroll_bar = nullptr;  // a MULTI_LINE item's vertical bar (SCROLLBAR), or none
    std::string copy;  // the text last put into or read from the widget (iwei_rwv)
    uint8_t state = 0, state2 = 0;
    iw_slot slot;
    // The terminal's logical attribute the shown record gives the row (DISPLAY_ITEM), 0 none,
    // and the one its colours show now (-1 before the first).
    int32_t look = 0, look_applied = -1;
    // The terminal's logical attribute the item's visual attribute names for this row (its
    // current-record attribute on the block's current record), 0 none, and the one applied.
    int32_t named = 0, named_applied = -1;
    // The form's visual attribute that name is (its number, 0 none), and the one applied.
    int32_t defined = 0, defined_applied = -1;
};

struct iwei_data {
    uint16_t flags = 0, applied = 0, requests = 0;
    int32_t case_restriction = 0, wrap = 0, query_length = 0;
    std::string runtime_mask;
    bool mask_set = false;
    ifdff_default initial{}, low{}, high{};
    std::vector<iweirw> rows;
};

iwei_data *iwei_data_of(const iffi_item *item);
// A row's scroll bar put beside its text edit, which the given rectangle (the row's whole
// place, in the field's attribute record) gives up the bar's width to; nothing without a bar.
void iwei_fit_scroll_bar(pifgc c, iffi_item *item, iweirw &r, ui_view_attrs *field);
// The display text of the item's value in a record, cut to the length limit of the mode.
std::string iwei_value_text(pifgc c, iffi_item *item, const ifrc_record *record);
int32_t iwei_commit_edit(pifgc c, ifrc_record *record, iffih item, int32_t position);
// A text as the item's widget takes it typed: cut to the length limit, in the item's case.
std::string iwei_typed_text(pifgc c, const iffi_item *item, const std::string &text);
// The operator's typing into a row's widget (what the item's event procedure records).
int32_t iwei_type_text(pifgc c, iffi_item *item, int32_t row, const std::string &text);
void iwei_apply_look(pifgc c, iffi_item *item, iweirw &row);

// The text item's event procedure (user datum: the row) and what it does with typed text:
// 0, 9010 when the maximum length is reached (the previous text put back when passed), or the
// engine's refusal of the change.
int iweieh_text_event(ut_context *toolkit, ui_event *event, void *row);
int32_t iweieh_text_changed(pifgc c, iweirw *row);
// The row's current text as the engine reads it (the cached copy while it is valid): 0.
int32_t iweigv_field_text(pifgc c, iweirw *row, std::string *text);
// The editor command on the item in a record (its row, when one shows it): nothing (0) while
// replaying or for an item without an editor; 2005 when a new text was taken; 1 when the
// editor could not be run; else the engine's status of the refused change. A width and height
// place the dialog; without them it is centred in the item's window.
// The host's external editor ("MERROW_EDITOR") over a text: 0 with the edited text, 1 when the
// host offers none or it failed.
int32_t iweieh_host_edit(pifgc c, const std::string &text, std::string *out);
int32_t iweieh_edit_text(pifgc c, iffi_item *item, ifrc_record *record, iweirw *row, int32_t x, int32_t y,
                         int32_t width, int32_t height, int32_t from_builtin, int32_t keep);

int32_t iweisw_set_text_item(pifgc c, iffih item);
int32_t iweisw_set_field_text(pifgc c, iweirw &row, bool edit, const std::string &text);
int32_t iweisw_recreate_widget(pifgc c, iffi_item *item, iweirw &row, bool editable);
int32_t iweisw_sync_replace_mode(pifgc c, ut_context *tk, ui_view *view, const iwei_data *data);

int32_t iweipc_do_function(pifgc c, ifrc_record *record, iffih item, int32_t position, int32_t code,
                           const char *const *arguments, int32_t count);
int32_t iweipc_caret(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t *caret, int32_t *end,
                     int32_t multi_line);
int32_t iweipc_selection(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t *start,
                         int32_t *end, int32_t multi_line);
int32_t iweipc_set_caret(pifgc c, ut_context *tk, ui_view *view, int32_t position, int32_t multi_line);
int32_t iweipc_delete_range(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, int32_t from, int32_t to,
                            int32_t multi_line);
int32_t iweipc_insert_text(pifgc c, ifrc_record *record, iffi_item *item, int32_t position, const char *text,
                           size_t length, int32_t multi_line);
int32_t iweipc_value_copy(pifgc c, iffi_item *item, ifrc_record *record, int32_t row, std::string *out);
int32_t iweipc_replace_text(pifgc c, iffi_item *item, int32_t row, const std::string &text);
