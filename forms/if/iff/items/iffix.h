// Item properties and validation: the meaning of an item's flag word, the generic property
// reader and writer behind the property built-ins, the tests whether an item may change now,
// the item ring routines, the item-type method table the engine calls, and the validation of
// items, records, blocks and the form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifkzqn.h"

// ---- the item flag word (iffi_flg); the database side's marks are in ifkzqn.h
inline constexpr uint32_t IFFI_DISPLAYED = 0x4;
inline constexpr uint32_t IFFI_ENABLED = 0x8;
inline constexpr uint32_t IFFI_QUERY_ENABLED = 0x10;
inline constexpr uint32_t IFFI_NAVIGABLE = 0x20;
inline constexpr uint32_t IFFI_UPDATEABLE = 0x40;
inline constexpr uint32_t IFFI_UPDATE_NULL = 0x80;
inline constexpr uint32_t IFFI_REQUIRED = 0x100;
inline constexpr uint32_t IFFI_REDISPLAY = 0x200;
inline constexpr uint32_t IFFI_REFRESHED = 0x400;
inline constexpr uint32_t IFFI_PROPERTY_CHANGED = 0x800;
inline constexpr uint32_t IFFI_QUERY_NAVIGABLE = 0x1000;
inline constexpr uint32_t IFFI_PENDING = 0x2000;
inline constexpr uint32_t IFFI_AUTO_HINT = 0x4000;
inline constexpr uint32_t IFFI_FRAMED = 0x8000;  // the item's widgets get a frame
inline constexpr uint32_t IFFI_AUTO_NAVIGATE = 0x10000;
inline constexpr uint32_t IFFI_GEOMETRY_CHANGED = 0x400000;
inline constexpr uint32_t IFFI_ATTRIBUTE_CHANGED = 0x800000;
inline constexpr uint32_t IFFI_INSERT_ALLOWED = 0x4000000;
inline constexpr uint32_t IFFI_REFRESH_DEFERRED = 0x8000000;
inline constexpr uint32_t IFFI_LONG = 0x10000000;  // its value array is a long value's descriptor

// Item type codes (rows of the item-type method table).
enum : int32_t {
    IFFI_CHECKBOX = 0,
    IFFI_DISPLAY_ITEM = 1,
    IFFI_TEXT_ITEM = 2,
    IFFI_CUSTOM_CONTROL = 3,
    IFFI_IMAGE = 4,
    IFFI_BUTTON = 5,
    IFFI_RADIO_GROUP = 6,
    IFFI_LIST = 9,
    IFFI_USER_AREA = 10,
    IFFI_CHART_ITEM = 11,
    IFFI_OLE_CONTAINER = 12,
    IFFI_TYPE_ROWS = 13
};

// Internal item property codes: the property built-ins turn their public constants into these,
// the generic reader and writer below answer the common ones, the item types their own. Names
// follow the constant that reaches each code; a code no constant reaches says what it answers.
enum : int32_t {
    IFFI_PROP_ITEM_NAME = 1,
    IFFI_PROP_RING_POSITION = 2,  // the item's place in its block's ring
    IFFI_PROP_X_POS = 3,
    IFFI_PROP_Y_POS = 4,
    IFFI_PROP_WIDTH = 5,
    IFFI_PROP_HEIGHT = 6,
    IFFI_PROP_ENTERABLE = 7,
    IFFI_PROP_DISPLAYED = 8,
    IFFI_PROP_AUTO_HINT = 9,
    IFFI_PROP_HINT_TEXT = 10,
    IFFI_PROP_BASE_TABLE = 11,
    IFFI_PROP_PRIMARY_KEY = 12,
    IFFI_PROP_UPDATEABLE = 13,
    IFFI_PROP_QUERYABLE = 14,
    IFFI_PROP_REQUIRED = 15,
    IFFI_PROP_UPDATE_NULL = 16,
    IFFI_PROP_ENABLED = 17,
    IFFI_PROP_VISUAL_ATTRIBUTE = 18,
    IFFI_PROP_BLOCK_NAME = 19,  // the name of the item's block
    IFFI_PROP_ITEM_CANVAS = 20,
    IFFI_PROP_DATATYPE = 21,
    IFFI_PROP_MAX_LENGTH = 22,
    IFFI_PROP_AUTO_NAVIGATE = 23,
    IFFI_PROP_BORDER_BEVEL = 25,
    IFFI_PROP_NAVIGABLE = 26,
    IFFI_PROP_NEXTFIELD = 27,
    IFFI_PROP_PREVIOUSFIELD = 28,
    IFFI_PROP_ITEM_TYPE = 29,
    IFFI_PROP_LABEL = 30,
    IFFI_PROP_POSITION = 31,       // set only, both numbers
    IFFI_PROP_ITEM_SIZE = 32,      // set only, both numbers
    IFFI_PROP_NOT_WRITTEN_1 = 33,  // the item flag 0x1000000
    IFFI_PROP_QUERY_ONLY = 34,
    IFFI_PROP_UPDATE_ALLOWED = 35,
    IFFI_PROP_UPDATE_PERMISSION = 36,
    IFFI_PROP_INSERT_ALLOWED = 37,
    IFFI_PROP_ITEM_IS_VALID = 38,
    IFFI_PROP_UPDATE_COLUMN = 39,
    IFFI_PROP_NEXT_NAVIGATION_ITEM = 40,
    IFFI_PROP_PREVIOUS_NAVIGATION_ITEM = 41,
    IFFI_PROP_LOV_VALIDATION = 42,
    IFFI_PROP_RECORDS_DISPLAYED = 43,
    IFFI_PROP_NEXTITEM = 50,
    IFFI_PROP_PREVIOUSITEM = 51,
    IFFI_PROP_PAGE = 52,
    IFFI_PROP_DISPLAY_WIDTH = 53,  // the width again, as IFFI_PROP_WIDTH
    IFFI_PROP_DATABASE_VALUE = 54,
    IFFI_PROP_MAXIMUM_LENGTH = 55,  // a text item's maximum length, set only
    IFFI_PROP_MNEMONIC = 60,
    IFFI_PROP_DIRECTION = 61,
    IFFI_PROP_ALTERABLE_PLUS = 62,
    IFFI_PROP_ENTERABLE_PLUS = 63,
    IFFI_PROP_DISPLAYED_PLUS = 64,
    IFFI_PROP_CHECKED = 101,  // a check box's state, asked by CHECKBOX_CHECKED
    IFFI_PROP_QUERY_LENGTH = 302,
    IFFI_PROP_MULTI_LINE = 303,
    IFFI_PROP_CASE_RESTRICTION = 304,
    IFFI_PROP_CASE_INSENSITIVE_QUERY = 305,
    IFFI_PROP_SECURE = 306,
    IFFI_PROP_AUTO_SKIP = 307,
    IFFI_PROP_KEEP_POSITION = 308,
    IFFI_PROP_ALIGNMENT = 309,
    IFFI_PROP_WRAP_STYLE = 310,
    IFFI_PROP_SCROLLBAR = 311,
    IFFI_PROP_FORMAT_MASK = 313,
    IFFI_PROP_ITEM_DEFAULT_VALUE = 315,
    IFFI_PROP_FIXED_LENGTH = 316,
    IFFI_PROP_RANGE_LOW = 318,
    IFFI_PROP_RANGE_HIGH = 319,
    IFFI_PROP_ENFORCE_KEY = 320,
    IFFI_PROP_EDITOR_NAME = 321,
    IFFI_PROP_EDITOR_X_POS = 322,
    IFFI_PROP_EDITOR_Y_POS = 323,
    IFFI_PROP_LOCK_RECORD_ON_CHANGE = 324,
    IFFI_PROP_LOV_NAME = 325,
    IFFI_PROP_LOV_X_POS = 326,
    IFFI_PROP_LOV_Y_POS = 327,
    IFFI_PROP_WINDOW_HANDLE = 328,
    IFFI_PROP_ECHO = 351,
    IFFI_PROP_ITEM_LENGTH = 352,
    IFFI_PROP_UPPER_CASE = 353,
    IFFI_PROP_CONTROL_PROPERTY = 401,  // a custom control's current property
    IFFI_PROP_SIZING_STYLE = 501,      // an image item's sizing, "ADJUST" or "CROP"
    IFFI_PROP_ICONIC_BUTTON = 601,
    IFFI_PROP_ICON_NAME = 602,
    IFFI_PROP_SHOW_POPUPMENU = 801,
    IFFI_PROP_POPUPMENU_CUT_ITEM = 802,  // the first of eight pop-up entries, to 809
    IFFI_PROP_POPUPMENU_OBJECT_ITEM = 809,
    IFFI_PROP_OLE_IUNKNOWN_PTR = 810,
    IFFI_PROP_CURRENT_RECORD_ATTRIBUTE = 811,
};

// Marks of an item value (iffr_value::iffr_flg) and of a record (ifrc_record::flags).
inline constexpr uint8_t IFFR_SHOWN_INVALID = 0x1;
inline constexpr uint8_t IFFR_VALID = 0x4;
// The column is marked for update (UPDATE_COLUMN); a picture or object changed in place in its
// value marks it as well.
inline constexpr uint8_t IFFR_COLUMN = 0x8;
inline constexpr uint8_t IFFR_NULL_WHEN_FETCHED = 0x10;
// The value was chosen from the item's list of values (a change clears it).
inline constexpr uint8_t IFFR_FROM_LIST = 0x80;
inline constexpr uint32_t IFRC_VALID = 0x2;
inline constexpr uint32_t IFRC_FILLING = 0x80;

// The methods of an item type that the engine calls; a type without a method answers 9005 to
// property codes and finds every value valid.
struct iffix_item_type {
    int32_t (*get_property)(pifgc, iffih item, int32_t code, char *text, size_t *length, char *label,
                            size_t *label_size);
    int32_t (*set_property)(pifgc, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                            int32_t first, int32_t second);
    // The value check of the current item in a record: 0 valid, 2000 invalid with its
    // message issued, any other status invalid without one.
    int32_t (*check_value)(pifgc, iffih item, ifrc_record *record, int32_t mode);
    // Whether an item of a NEW record must be checked (1) or may be left (0).
    int32_t (*check_new_record)(pifgc, iffih item, ifrc_record *record);
    void (*redisplay)(pifgc, iffih item);
    // A new record's default value of the item, and the value it copies from another item.
    int32_t (*apply_default)(pifgc, iffih item, ifrch record);
    void (*copy_source_value)(pifgc, iffih item, ifrch record, int32_t flag);
    void *data;  // the type's own
    // The widgets of the item's displayed rows: made inside the item's canvas view when the
    // canvas is shown (0, or a failure that hides the canvas), destroyed when it is hidden,
    // brought in step with the item's state bits, the toolkit view of a row (none without one),
    // the caret given to a row (1 without a widget) and taken back to the canvas.
    int32_t (*create_widgets)(pifgc, iffih item);
    int32_t (*destroy_widgets)(pifgc, iffih item);
    void (*set_widget)(pifgc, iffih item);
    struct ui_view *(*row_widget)(pifgc, ifrc_record *record, iffih item, int32_t position);
    int32_t (*take_focus)(pifgc, ifrc_record *record, iffih item, int32_t position);
    int32_t (*leave_focus)(pifgc, iffih item, int32_t flag);
    // The type's run-time data made at form load (0, 7 out of memory) and freed at unload.
    int32_t (*load)(pifgc, iffih item);
    int32_t (*free)(pifgc, iffih item);
    // The block has entered or left enter-query mode (the form's mode already switched).
    void (*set_query_mode)(pifgc, iffih item);
    // A text assigned to the item, checked before it is stored: 0 acceptable (empty allowed
    // when the flag is set), else the caller issues message 232 with the item's name.
    int32_t (*check_text)(pifgc, iffih item, const char *text, size_t length, int32_t empty_allowed);
    // The query's WHERE clause: nonzero leaves the item out; otherwise 9007 the engine writes
    // its own condition, 9008 the item is left out, 9009 the type wrote its condition (ending
    // in ") and (") and bound its values from *bind on, any other answer fails the query.
    int32_t (*skip_in_query)(pifgc, iffih item);
    int32_t (*query_condition)(pifgc, iffih item, ifbk *block, const iffr_value *query, int32_t *bind);
    // An item-level runtime function (0 done, 1 not for this item: message 166, 2 failed,
    // 2001 done and the key loop ends), with its arguments as texts.
    int32_t (*do_function)(pifgc, ifrc_record *record, iffih item, int32_t position, int32_t code,
                           const char *const *arguments, int32_t count);
    // The operator's edit of a row taken into the record (0 or the store's status), and
    // whether the row still holds one.
    int32_t (*commit_edit)(pifgc, ifrc_record *record, iffih item, int32_t position);
    int32_t (*has_pending_edit)(pifgc, ifrc_record *record, iffih item, int32_t position);
    // Nonzero when the platform gives items of this type no cursor: the item searches of
    // navigation pass over them.
    int32_t (*not_navigable)(pifgc, iffih item);
    // A value was stored or cleared in a record: its row shows it again (position -1: the row
    // that shows the record, when one does).
    int32_t (*invalidate_row)(pifgc, ifrc_record *record, iffih item, int32_t position);
    // A record's status changed: the row that shows it (position -1: found from the record;
    // no record: the row is empty) compares status and enabled state with what it showed and,
    // when they differ or when forced, is queued for redisplay.
    int32_t (*update_row)(pifgc, ifrc_record *record, iffih item, int32_t position, int32_t force);
    // After the module was read: the type's stored references checked and resolved (0, or the
    // failure that ends the load).
    int32_t (*relocate)(pifgc, iffih item);
    // The length of the item's value in a record (0), or 43 with length 0 for a long value.
    int32_t (*value_length)(pifgc, iffih item, size_t *length);
    // The type's own property codes (0), or 1 when it has none.
    int32_t (*property_list)(pifgc, iffih item, const int32_t **codes, int32_t *count);
    // Around a called form: the row widgets made insensitive, then given their state again.
    void (*enable_widgets)(pifgc, iffih item);
    void (*disable_widgets)(pifgc, iffih item);
    // The record's column of the item described (its value length filled in).
    int32_t (*describe_column)(pifgc, iffih item, struct iffix_column *column);
    // The types whose value is long (image, chart, OLE container): a value given as pieces
    // stored in a new memory segment of the item's value slot (none clears it: 0 or the store's
    // status), the value copied out behind a 4-byte count into a buffer the caller frees with
    // delete[] (0), and two records' values compared (0 equal, 1 different).
    int32_t (*put_long_value)(pifgc, iffih item, ifrch record, int32_t position, const struct iffix_piece *pieces);
    int32_t (*get_long_value)(pifgc, iffih item, uint8_t **buffer, uint32_t *length, const iffr_value *value);
    int32_t (*compare_long_values)(pifgc, iffih item, const iffr_value *a, const iffr_value *b);
};
// One piece of a long value (a list of them ends with a null address).
struct iffix_piece {
    const void *address;
    uint32_t length;
};
// A fetched or assigned value stored into an item of a record: through the type's long-value
// store when it has one, else the engine's value store (length 0 clears the value); then, with
// a position (not -1) and the item not hidden, the row of that position shows it again. The
// store's status.
int32_t iwwn_item_put_value(pifgc c, iffih item, ifrch record, int32_t position, const char *value, size_t length);
// A column of a block's record as the record's layout and the fetch buffers take it: the
// value's length and the word that follows it.
struct iffix_column {
    const void *format = nullptr;
    size_t length = 0;
    int32_t following = 0;
};
// The column of an item described through its type (an item without one: the larger of the
// length already there and its maximum length plus one).
void iwwn_item_describe(pifgc c, iffih item, iffix_column *column);
// The length a fetch keeps for a non-date item's value: its described column length.
size_t iffix_item_column_length(pifgc c, iffih item);
// The rows that show a record bring its status into their state (position -1: found).
void iffix_update_record_rows(pifgc c, ifbk *block, ifrc_record *record);
// The widgets of every enabled item of a form made insensitive before it calls another form,
// and their state recomputed when the called form returned.
void iffix_disable_form_widgets(pifgc c, iffm *form);
void iffix_enable_form_widgets(pifgc c, iffm *form);
// The method table of the engine context, by item type code (none: no type registered).
const iffix_item_type *iffix_item_type_of(pifgc c, const iffi_item *item);
void iffix_register_item_type(pifgc c, int32_t type, const iffix_item_type *methods);

// ---- properties
// The block an item belongs to (its own link, else found in the current form's blocks).
ifbk *iffix_item_block(pifgc c, const iffi_item *item);
int32_t iffix_get_item_property(pifgc c, iffih item, int32_t code, char *text, size_t *length, char *label,
                                size_t *label_size);
int32_t iffix_set_item_property(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                                int32_t first, int32_t second);
int32_t iffix_call_item_method2(pifgc c, iffih item, int32_t code, int32_t flag, const char *text, size_t length,
                                int32_t first, int32_t second);
int32_t iffix_item_changeable(pifgc c, const ifrc_record *record, const iffi_item *item);
int32_t iffix_value_settable(pifgc c, const ifbk *block, const ifrc_record *record, const iffi_item *item);
int32_t iffix_refresh_items(pifgc c, iffih item, int32_t whole_ring);
void iffix_update_block_navigable(pifgc c, ifbk *block, iffih item, int32_t flag);
void iffix_move_target_off_item(pifgc c, ifbk *block, iffih item);
int32_t iffix_reset_item_statements(pifgc c, iffih item, ifbk *block, int32_t not_updateable);
iffih iffrf_first_visible_entry(pifgc c, ifbk *block);
iffih iffrf_next_visible_entry(pifgc c, ifbk *block);
iffih iffrf_ring_next(pifgc c, iffih item);
iffih iffrf_ring_previous(pifgc c, iffih item);

// ---- validation
int32_t ifzexe_validate_item(pifgc c, int32_t mode, int32_t from_record, int32_t required_check);
int32_t ifzexe_validate_record(pifgc c, int32_t mode, int32_t from_record);
int32_t ifzexe_validate_block(pifgc c, int32_t required_check);
int32_t ifzexe_validate_form(pifgc c, int32_t required_check);
int32_t ifzent_leave_item(pifgc c, ifmi *step);
