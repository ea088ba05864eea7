// What the item event procedures share: the engine flags they read, the handling of focus,
// keys, characters and capture common to every item type, the requests they hand the engine
// (cursor moves by mouse, triggers fired with the item made current, deferred built-in
// calls), the deferred follow-up after a click, and the item display services (the
// fill pattern names, window triggers, editor records and value texts).
//
// Entry points: iw_request_focus, iw_sync_focus, iw_mouse_navigate, iw_fire_item_trigger,
// iw_queue_item_action, iw_apply_item_action, the procedures iw_display_item_event,
// iwpbeh_button_event, iw_check_box_event, iwrdeh_radio_event, iwlseh_list_event (the text
// item's iweieh_text_event is in text_items.h) with iwpb_button_pressed,
// iwcb_check_box_changed, iwrd_radio_changed, iwrd_sync_buttons, iwls_list_changed;
// iwwnxo_queue_window_trigger, iweigv_class_defaults, iweigv_item_visual_attrs,
// iwed_pattern_name, iwed_editor_part, iwed_editor_value, iwed_editor_number,
// iwed_editor_has_flag, iwed_list_value_text, iwed_item_default_text, iweieh_editor_size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ifgc.h"

struct ui_event;
struct ui_view;
struct ui_view_attrs;
struct ut_context;
struct iwvch;
struct ifrc_record;

// Engine flag bits of the item procedures (ifgc_flg).
enum : uint32_t { IW_MOUSE_HELD = 0x10000000u, IW_FORCING_FOCUS = 0x80000000u };
// The services flag that keeps the toolkit's loop running (queued work waits for it).
inline constexpr uint32_t IW_KEEP_LOOP = 0x20;
// The item's mouse-navigate property switched off (the property is on by default).
inline constexpr uint32_t IW_ITEM_NO_MOUSE_NAVIGATE = 0x20000;
// Events of the item procedures beyond the toolkit's.
enum : uint32_t {
    IW_REPLAY_VALUE = 33168, IW_REPLAY_ACTIVATE = 33169, IW_REPLAY_SECOND = 33170, IW_REPLAY_AUTOSKIP = 33171,
    IW_REPLAY_WINDOW_RESIZE = 33172, IW_REPLAY_WINDOW_ACTIVATE = 33173, IW_REPLAY_WINDOW_DEACTIVATE = 33174,
    IW_REPLAY_WINDOW_CLOSE = 33175,
    IW_ICON_BUTTON_PRESSED = 36848, IW_FOLLOW_UP = 36865,
};
// The mouse-interest flags of an item: 1 button triggers, 2 a move trigger, 4 enter and leave
// triggers, found at item, block or form level.
enum : int32_t { IW_MOUSE_BUTTONS = 1, IW_MOUSE_MOVES = 2, IW_MOUSE_ENTERS = 4 };
int32_t iw_mouse_interest(pifgc c, iffi_item *item);

// The per-record slot every item procedure is given as its view's user datum: the item, its
// view, the engine and the slot's row; a type keeps its own state word beside it.
struct iw_slot {
    pifgc engine = nullptr;
    iffi_item *item = nullptr;
    ui_view *view = nullptr;
    int32_t row = 0;
};
// The engine's current item and record (the form's first navigable item and its block's
// current record when none is current yet); false when there is neither.
bool iw_current_place(pifgc c, iffi_item **item, const void **record);
// The record number a slot shows (from 1).
int32_t iw_slot_record_number(pifgc c, const iw_slot &slot);
bool iw_item_mouse_navigates(const iffi_item *item);

// Hands the engine its queued work: input kind 3, key function -3, and the toolkit's loop left
// unless the services context keeps it running.
void iw_leave_loop(pifgc c);
// Gives a view the toolkit focus on the engine's behalf (the give-focus method of most types).
void iw_request_focus(pifgc c, const iw_slot *slot, ui_view *view);
// The toolkit focus to the engine's current item and record before the operator is waited
// for, unless the form keeps the focus where the operator put it.
void iw_sync_focus(pifgc c);
// The focus back to the engine's current item (its type's give-focus method, forced).
void iw_focus_current_item(pifgc c);
// After a modal window of the runtime went: the keyboard back to the form's current item.
void iw_return_focus(pifgc c);
// Asks the engine to move the cursor to an item and record: 0 queued or nothing to do, 1 refused.
int32_t iw_mouse_navigate(pifgc c, iffi_item *item, int32_t record, const iw_slot *slot, int32_t leave_loop);
// The execution frame of a found trigger with the item made current (none: no frame).
ifmc *iw_fire_item_trigger(pifgc c, iffi_item *item, const ifzmac_trigger_entry *trigger, int32_t mode, int32_t flag);
// Finds the item's trigger of a kind (item, block, form) as the procedures fire it: none in
// enter-query mode unless the trigger may fire there.
const ifzmac_trigger_entry *iw_item_trigger(pifgc c, iffi_item *item, int32_t kind);
// Queues a deferred built-in call for the item and record: 0 or the engine's status.
int32_t iw_queue_item_action(pifgc c, iffi_item *item, int32_t record, int32_t number, int32_t with_text,
                             const char *text);

// Shared event handling. Keys (4116): translated to key functions, on every platform when
// `all_platforms`, else only on the character-mode ones. Characters (4117) become keys.
void iw_key_event(pifgc c, ui_event *event, iffi_item *item, int32_t all_platforms);
void iw_character_event(pifgc c, ui_event *event, iffi_item *item, int32_t leave, int32_t answer_one);
// The focus arrival of a view the engine gave the focus: true (and the mark cleared).
bool iw_engine_caused_focus(pifgc c, ui_view *view);
// Whether a focus arrival at the slot's view is the operator's: not one the engine caused,
// nor an old one for a view that no longer holds the focus, nor a real one during replay.
bool iw_operator_focus(pifgc c, const iw_slot &slot);
// The mouse handler for an item's slot.
void iw_item_mouse(pifgc c, const iw_slot &slot, const ui_event *event);
// Posts the deferred follow-up event to the slot's own view.
void iw_post_follow_up(pifgc c, const iw_slot &slot);
// The follow-up itself: the cursor to the slot's item and record, or the focus back.
void iw_follow_up(pifgc c, const iw_slot &slot);
// The events the button-like row widgets (check boxes, push and radio buttons) answer alike:
// the focus path with the item's hint, keys and characters for the engine, the pointer crossing
// and moving. The event procedure's answer, or -1 for an event that is the widget's own.
int iw_button_common_event(pifgc c, const iw_slot &slot, ui_event *event);
// A press, its release or the end of the pointer's capture, and the follow-up posted after the
// release, as push and radio buttons answer them; `state` is the widget's state word with its
// own `pressed` and `follow_up` bits. The answer, or -1 for another event.
int iw_button_press_event(pifgc c, const iw_slot &slot, ui_event *event, uint8_t &state, uint8_t pressed,
                          uint8_t follow_up);
// Replay codes arrive only while an event file is replayed.
void iw_assert_replay(pifgc c, const char *source);
// The form's keep-focus flag (the toolkit focus stays where the operator put it).
void iw_keep_focus(pifgc c, bool on);
bool iw_keeps_focus(pifgc c);

// The change of a record's value begun (the database record locked): 0, or the refusal.
int32_t iw_begin_change(pifgc c, iffi_item *item, ifrc_record *record);
// Whether the slot's view holds its window's focus, the item's canvas has no window of its
// own, and the item and record are the engine's current ones.
bool iw_view_focused(pifgc c, const iw_slot &slot);
bool iw_windowless(pifgc c, const iffi_item *item);
bool iw_is_current(pifgc c, const iffi_item *item, const void *record);
// Writes the operator event of the slot (its record, and a value text or none) while recording.
void iw_record_click(pifgc c, const iw_slot &slot, const char *text);
// The queued change of an item's value in a record carried out once the cursor is there
// (check boxes: 1 checked, 0 unchecked; radio groups: the button's index; list items: the
// element's index, or the typed text of a combo box): 0, or 1 when the item takes none.
int32_t iw_apply_item_action(pifgc c, iffi_item *item, ifrc_record *record, int32_t number, const char *text);

// ---- item event procedures (the user datum: the row's slot)
int iw_display_item_event(ut_context *toolkit, ui_event *event, void *slot);
int iwpbeh_button_event(ut_context *toolkit, ui_event *event, void *row);
int iw_check_box_event(ut_context *toolkit, ui_event *event, void *row);
// The check box toggled by the operator: 1 taken (or refused with message 429), 0 undone.
int32_t iwcb_check_box_changed(pifgc c, iw_slot *slot, int32_t checked);
int iwrdeh_radio_event(ut_context *toolkit, ui_event *event, void *button);
// The button (by index) chosen by the operator: 1 taken, 0 undone (the button back off).
int32_t iwrd_radio_changed(pifgc c, iw_slot *slot, int32_t button);
// Every button of a row shows the group's chosen one, which gets the focus.
void iwrd_sync_buttons(pifgc c, iffi_item *item, int32_t row);
int iwlseh_list_event(ut_context *toolkit, ui_event *event, void *row);
// An element chosen (or activated) by the operator: 1 taken, 0 undone (the old choice shown).
int32_t iwls_list_changed(pifgc c, iw_slot *slot, int32_t index, int32_t activated);
// A press of the slot's button (by mouse or by key): 1 taken, 0 when the slot shows no record.
int32_t iwpb_button_pressed(pifgc c, iw_slot *slot, int32_t by_mouse);

// ---- item display services
// The fill pattern name of a pattern number (255 "transparent", above 120 "weave3").
const char *iwed_pattern_name(int32_t pattern);
// The entries of the class-defaults cache, one per widget class: by item type, and by kind
// where one type makes two classes.
enum : int32_t {
    IWEIGV_CLASS_CHART = 0, IWEIGV_CLASS_CHECK_BOX = 1, IWEIGV_CLASS_DISPLAY_ITEM = 2,
    IWEIGV_CLASS_TEXT_FIELD = 3,  // a single-line text item
    IWEIGV_CLASS_IMAGE = 4, IWEIGV_CLASS_OLE_CONTAINER = 5,
    IWEIGV_CLASS_PUSH_BUTTON = 6,  // a push button with a text
    IWEIGV_CLASS_POP_LIST = 7, IWEIGV_CLASS_RADIO_BUTTON = 8,
    IWEIGV_CLASS_TEXT_EDIT = 10,  // a multi-line text item
    IWEIGV_CLASS_TEXT_LIST = 11, IWEIGV_CLASS_USER_AREA = 12, IWEIGV_CLASS_CUSTOM_CONTROL = 13,
    IWEIGV_CLASS_ICON_BUTTON = 14,
};
// The widget class of an item type and kind (kind 1: multi-line text, iconic button, text
// list), as an index of the class-defaults cache; -1 for none.
int32_t iweigv_class_index(int32_t item_type, int32_t kind);
// Loads a class's default look from a throw-away widget unless the canvas (or its window) has
// a visual attribute of its own: 0, or 1 for another type or kind or a class that cannot be made.
int32_t iweigv_class_defaults(pifgc c, iwvch *canvas, int32_t item_type, int32_t kind);
// Fills the colours, pattern and font of a widget about to be made: from the class defaults
// without a visual attribute; with one the attribute's look is the item's own (0, or 1 for
// another type or kind).
int32_t iweigv_item_visual_attrs(pifgc c, iwvch *canvas, int32_t item_type, int32_t kind, ui_view_attrs *attrs);
// Draws the canvas's graphics layer where an expose event of its view asks: 1 drawn, 0 for a
// canvas without a layer or a rectangle that does not convert.
int32_t iw_draw_canvas_graphics(pifgc c, iwvch *canvas, const ui_event *event);
// Queues a window trigger (IFTK_WHEN_WINDOW_CLOSED to IFTK_WHEN_WINDOW_RESIZED): 1 queued.
int32_t iwwnxo_queue_window_trigger(pifgc c, int32_t kind, int32_t window);
// An item's editor record: a 16-bit flag word and its parts by kind (1-3 sub-records, 4 name,
// 5 title, 6 a second text, 7 geometry, 8-10 numbers).
struct iwed_editor {
    uint16_t flags = 0;
    const void *records[3] = {};
    const char *texts[3] = {};
    int32_t geometry[4] = {};
    int32_t numbers[3] = {};
};
const void *iwed_editor_part(const iwed_editor *editor, int32_t kind);
const char *iwed_editor_value(const iwed_editor *editor, int32_t kind);
const int32_t *iwed_editor_geometry(const iwed_editor *editor);
int32_t iwed_editor_number(const iwed_editor *editor, int32_t kind);
bool iwed_editor_has_flag(const iwed_editor *editor, uint16_t mask);
// A stored value text: present and not empty gives the text, present and empty none, absent
// the record's default (when not empty).
struct iwed_value_text {
    bool present = false;
    const char *text = nullptr;
    const char *default_text = nullptr;
};
const char *iwed_list_value_text(const iwed_value_text *entry);
const char *iwed_item_default_text(const iwed_value_text *value);
// The built-in editor's size in characters for an item's maximum length.
void iweieh_editor_size(int32_t maximum, int32_t *columns, int32_t *rows);
// The editor command on the engine's current item, at a place (width 0: centred in the
// item's window), through the item type's EDIT_FIELD function: 0 when it is no text item,
// else as that function answers.
int32_t iw_edit_current_item(pifgc c, int32_t x, int32_t y, int32_t width, int32_t height);

// ---- the media and embedded item types' procedures (the user datum: the row's slot)
int iw_chart_event(ut_context *toolkit, ui_event *event, void *row);
int iw_user_area_event(ut_context *toolkit, ui_event *event, void *row);
int iwimeh_image_event(ut_context *toolkit, ui_event *event, void *row);
int iw_custom_control_event(ut_context *toolkit, ui_event *event, void *row);
int iw_ole_item_event(ut_context *toolkit, ui_event *event, void *row);
// A custom control's value changed by the operator: 1 handled, 0 undone (the old value shown).
int32_t iw_custom_control_changed(pifgc c, iw_slot *slot, const char *text);
