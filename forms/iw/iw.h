// The forms runtime on the screen: a form's windows (iwwn), its canvases shown in them through
// toolkit views (iwvc), the rows of item widgets placed on the canvases, and the display
// queue that the engine flushes when it brings the screen in step.
//
// Windows: iwwnf_relocate_windows, iwwnf_load_window, iwwnf_free_windows, iwwnx_show_window,
// iwwnx_hide_window, iwwnx_show_pending_windows, iwwnx_show_current_view, iwwnx_hide_current_view,
// iweil_view_activate, iwwn_window_geometry, iwwnx_set_window_title, iwwn_window_flags_*,
// iwwn_set_hide_on_exit, iwwn_hide_on_exit, iwwnf_window_name.
// Canvases: iwvcf_load_view, iwvcf_place_views, iwvcf_free_views, iwvc_find_view_by_name,
// iwvc_view_geometry, iwvc_view_attr, iwvc_draw_view, iwvc_view_has_flags, iwwn_show_view,
// iwwn_hide_view, iwwn_raise_view, iwwn_view_obscured, iwwn_create_item_widgets,
// iwwn_hide_form_views, iwwn_show_form_views.
// Rows: iwwn_place_rows, iwwn_mirror_item_rect, iwwn_mark_item_refresh, iwwn_set_widget.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ifgc.h"

struct ui_view_attrs;

struct sif_image;
struct ui_window;
struct ui_view;
struct iwvch;
struct ut_context;
struct vg_context;
struct vg_object;
struct ui_event;

// Window flags of the definition (iwwn_flg).
enum : uint32_t {
    IWWN_KIND_BIT = 0x1, IWWN_VERTICAL_BAR = 0x4, IWWN_HORIZONTAL_BAR = 0x8, IWWN_REMOVE_ON_EXIT = 0x10,
    IWWN_ROOT = 0x800, IWWN_KEEPS_POSITION = 0x1000, IWWN_HAS_SIZE = 0x2000,
    IWWN_KIND_14 = 0x10000,  // the window a search by kind 14 finds
};
// Runtime flags of a window.
enum : uint16_t {
    IWWN_ON_SCREEN = 0x1, IWWN_SHOWN = 0x2, IWWN_HIDDEN_WITH_FORM = 0x4, IWWN_KEPT_HIDDEN = 0x8,
    IWWN_CONTENT_WAITS = 0x20,    // its content canvas is not shown again before the window is
    IWWN_ENTERED_ALONE = 0x40,    // its form was entered without a calling form
    IWWN_CHANGED = 0x80, IWWN_MINIMISED = 0x100, IWWN_HIDE_ON_EXIT = 0x200, IWWN_TITLE_CHANGED = 0x400,
    IWWN_MAXIMISED = 0x800,
};
// Canvas flags.
enum : uint16_t {
    IWVC_DISPLAYED = 0x1, IWVC_CONTENT = 0x2, IWVC_SHOW_AT_LOAD = 0x4, IWVC_NOT_RAISED = 0x8, IWVC_BEVEL = 0x10,
    IWVC_WIDGETS = 0x20, IWVC_VERTICAL_BAR = 0x40, IWVC_HORIZONTAL_BAR = 0x80, IWVC_DEFERRED = 0x100,
    IWVC_REMEMBERED = 0x200, IWVC_VERTICAL_TOOLBAR = 0x2000, IWVC_KIND = 0x2002, IWVC_HORIZONTAL_TOOLBAR = 0x2002,
    IWVC_STACKED = 0x0000, IWVC_IN_ROOT = 0x4000,
};

// A window of the form: its definition (form units) and its runtime part.
struct iwwn {
    iwwn *next;
    iffm *iwwn_par;
    const char *name;
    const char *title;
    uint32_t iwwn_flg;
    int32_t x, y, width, height;
    int32_t direction;  // 0 the form's, 1 left to right, 2 right to left
    // Runtime part.
    ui_window *window;
    uint16_t flags;
    iwvch *stack_head;  // the canvas on top
    iwvch *current;     // the content canvas shown
    iwvch *primary;     // the content canvas to show next
    char *changed_title;
};
using piwwn = iwwn *;

// A canvas of the form: its definition (form units) and its runtime part.
struct iwvch {
    iffm_canvas *definition;
    iwvch *next;
    const char *name;
    iwwn *iwvc_wnd;
    int32_t display_x, display_y, view_width, view_height, canvas_width, canvas_height, x_on_canvas, y_on_canvas;
    uint16_t flags;
    int32_t direction;  // 0 the form's, 1 left to right, 2 right to left
    std::vector<iffi_item *> items;
    // Runtime part.
    ui_view *view;
    iwvch *next_stacked;
    int16_t last_width;
    // The canvas's graphics layer, drawn under its items (in stored units), and the graphics
    // context it is drawn through; none for a canvas without one.
    vg_context *graphics_context = nullptr;
    vg_object *graphics_layer = nullptr;
};

// The mouse context the MOUSE_ system values read (item or canvas, button, shift state, place,
// record number and offset) and the state of clicks, entries and moves.
struct iw_mouse {
    iffi_item *item = nullptr;
    iwvch *canvas = nullptr;
    int32_t button = 0, shift = 0, x = 0, y = 0, record = 0, offset = 0;
    int32_t pressed = 0, pressed_button = 0, clicks = 0;
    ui_view *entered = nullptr, *left = nullptr, *move_view = nullptr;
    int16_t move_x = -1, move_y = -1;
};

// The default look of one widget class as a throw-away widget of it showed it: colours, fill
// pattern and font (foreground -1: not loaded yet).
struct iw_class_default {
    int32_t foreground = -1, background = 0;
    std::string pattern, font_name;
    int32_t font_size = 0;
    void *font = nullptr;
};

// What a form shows: its windows and canvases in definition order, the display queue, the
// toolkit views the engine's window lookups read (form->window_views), the window last
// activated, the mouse context and the engine whose events they are.
struct iw_screen {
    std::vector<iwwn> windows;
    std::vector<iwvch> canvases;
    std::vector<iwwn *> display_queue;
    std::vector<void *> window_views;
    iwwn *current_window = nullptr;
    iw_mouse mouse;
    // Set while the toolkit focus stays where the operator put it (the next screen
    // synchronisation leaves it there).
    bool keep_focus = false;
    // The default look of each widget class (15 classes), loaded when first needed.
    iw_class_default class_defaults[15];
    pifgc engine = nullptr;
    bool built = false;
    // What the screen last showed of the cursor: the canvas of the current item and the item,
    // record and record number it was brought in line with.
    iwvch *shown_canvas = nullptr;
    iffi_item *shown_item = nullptr;
    const void *shown_record = nullptr;
    int32_t shown_number = 0;
};

// ---- windows
// Reads the stored window chain (form word 0x3C) and the canvas geometry into the form's
// screen record; 0, 31 for a record that does not hold, 7 out of memory.
int32_t iwwnf_relocate_windows(pifgc c, iffm *form, const sif_image *image, uint32_t first);
// Builds the toolkit windows (1 when one cannot be made, 2 for no windows); *took_main is 1
// when the root window took the main window.
int32_t iwwnf_load_window(pifgc c, iffm *form, int32_t *took_main);
int32_t iwwnf_free_windows(pifgc c, iffm *form, int32_t last_form);
const char *iwwnf_window_name(const iwwn *window);
int32_t iwwn_window_flags_test(const iwwn *window, uint16_t mask);
void iwwn_window_flags_set(iwwn *window, uint16_t mask);
void iwwn_window_flags_clear(iwwn *window, uint16_t mask);
void iwwn_set_hide_on_exit(iwwn *window, int32_t on);
int32_t iwwn_hide_on_exit(const iwwn *window);
// What iwwn_window_geometry gives by kind (iwwn_window_attr answers IWWN_DIRECTION alone).
enum : int32_t {
    IWWN_X_POS = 1, IWWN_Y_POS = 2, IWWN_WIDTH = 3, IWWN_HEIGHT = 4, IWWN_TITLE_LENGTH = 10, IWWN_DIRECTION = 19,
};
int32_t iwwn_window_geometry(pifgc c, iwwn *window, int32_t kind);
int32_t iwwn_window_attr(const iwwn *window, int32_t kind);
int32_t iwwnx_set_window_title(pifgc c, iwwn *window, const char *text, size_t length);
void iwwnx_mark_window_changed(iwwn *window);
// The window's direction stored and set on its toolkit window.
int32_t iwwnx_set_window_value(pifgc c, iwwn *window, int32_t direction);
// A root window's flags when its form is entered: IWWN_CONTENT_WAITS, and IWWN_ENTERED_ALONE
// set or cleared.
void iwwnx_set_window_flag40(iwwn *root, int32_t on);
// The form's first window flagged IWWN_KIND_14 (kind 14), else its root window (any other kind).
iwwn *iwwnx_find_window_view(const iffm *form, int32_t kind);
// The runtime's main toolkit window set up as this root window (its position, size and
// title) and activated for it: 0, 1 without a main window.
int32_t iwwnx_create_window(pifgc c, iwwn *root);
// The main window's events handed to a root window (whose toolkit window it is), or to none.
void iwwnie_activate_window(pifgc c, iwwn *root);
// Another form becomes current: its root-window canvases and content come back and, where the
// two root windows share one toolkit window, the old form's are hidden and remembered.
void iwwn_switch_form_windows(pifgc c, iffm *old_form, iffm *new_form);
// The item's canvas scrolled so that the row widget is in view (toolbars are not scrolled).
void iwwnie_scroll_to_item(pifgc c, iffi_item *item, ui_view *widget);
// Moving and resizing (form units), kept on the screen on every platform but Windows and on
// Windows for root windows; the rules alone, in screen units, for one axis.
int32_t iwwnx_set_window_geometry(pifgc c, iwwn *window, int32_t x, int32_t y);
int32_t iwwnx_set_window_size(pifgc c, iwwn *window, int32_t width, int32_t height);
// A play file's window event (1 activate, 2 deactivate, 3 close, 4 resize to the size in form
// units) delivered to the form's window as the operator's would be: 0, or 1 without the window
// on the screen.
int32_t iwwn_replay_window_event(pifgc c, iffm *form, int32_t number, int32_t action, int32_t width, int32_t height);
void iwwn_keep_move_on_screen(int32_t character, int32_t screen, int32_t extent, int32_t *position);
void iwwn_keep_size_on_screen(int32_t character, int32_t screen, int32_t *position, int32_t *size);
void iwwnx_show_window(pifgc c, iwwn *window, int32_t from_program);
void iwwnx_hide_window(pifgc c, iwwn *window);
void iwwnx_show_pending_windows(pifgc c);
void iwwnx_show_current_view(pifgc c, iwwn *window);
void iwwnx_hide_current_view(pifgc c, iwwn *window);
void iweil_view_activate(pifgc c, iwwn *window, iwvch *canvas);
// A form's windows hidden while a form called with hiding runs (the root window keeps its
// toolkit window and loses only its canvas), and shown again, with their canvases, when it ends.
void iweil_hide_form_windows(pifgc c, iffm *form);
void iweil_show_remembered_windows(pifgc c, iffm *form);
// Builds and shows a loaded form on the screen when a toolkit runs (windows, canvases, the
// first windows queued); 0 or the failure of a build step.
int32_t iw_build_form_screen(pifgc c, iffm *form);
void iw_free_form_screen(pifgc c, iffm *form);

// ---- canvases
int32_t iwvcf_load_view(pifgc c, iffm *form);
void iwvcf_place_views(pifgc c, iffm *form);
void iwvcf_free_views(pifgc c, iffm *form);
int32_t iwvc_find_view_by_name(const iffm *form, const char *name, size_t length, iwvch **out);
int32_t iwvc_view_has_flags(const iwvch *canvas, uint16_t mask);
void iwvc_view_set_flags(iwvch *canvas, uint16_t mask);
void iwvc_view_clear_flags(iwvch *canvas, uint16_t mask);
// The geometry values of a canvas by kind, in form units.
enum : int32_t {
    IWVC_X_POS_ON_CANVAS = 1, IWVC_Y_POS_ON_CANVAS = 2, IWVC_CANVAS_HEIGHT = 3, IWVC_CANVAS_WIDTH = 4,
    IWVC_DISPLAY_X_POS = 5, IWVC_DISPLAY_Y_POS = 6, IWVC_VIEW_HEIGHT = 7, IWVC_VIEW_WIDTH = 8,
    IWVC_CONTEXT_WORD = 9, IWVC_DRAWING_PIECES = 10, IWVC_DIRECTION = 11,
};
int32_t iwvc_view_geometry(pifgc c, const iwvch *canvas, int32_t kind);
int32_t iwvc_view_attr(pifgc c, const iwvch *canvas, int32_t kind);
ui_view *iwvc_draw_view(const iwvch *canvas);
void iwwn_show_view(pifgc c, iwvch *canvas, int32_t refresh);
void iwwn_hide_view(pifgc c, iwvch *canvas);
int32_t iwwn_raise_view(pifgc c, iwvch *canvas, iwvch *above, int32_t to_top);
// 9011 not displayed, 9004 a displayed canvas above overlaps the rectangle (screen units, in
// the window's content view), 0 otherwise.
int32_t iwwn_view_obscured(pifgc c, const iwvch *canvas, const int16_t *rectangle, int32_t widget, int32_t exact);
int32_t iwwn_create_item_widgets(pifgc c, iwvch *canvas);
void iwwn_hide_form_views(pifgc c, iffm *form);
void iwwn_show_form_views(pifgc c, iffm *form);
// Geometry set by the program, in form units: 0, or 1 after the engine's message (50 a view
// position for a canvas not stacked, 98 a view size for a content canvas, 299, 300 and 301
// negative values; a toolbar's canvas size is refused without one).
int32_t iwwn_set_position_on_canvas(pifgc c, iwvch *canvas, int32_t x, int32_t y);
int32_t iwwn_set_view_position(pifgc c, iwvch *canvas, int32_t x, int32_t y);
int32_t iwwn_set_view_size(pifgc c, iwvch *canvas, int32_t width, int32_t height);
int32_t iwwn_set_canvas_size(pifgc c, iwvch *canvas, int32_t width, int32_t height);
void iwwn_scroll_content(pifgc c, iwvch *canvas);
void iwwn_view_fit_window(pifgc c, iwvch *canvas);
// Whether a rectangle (form units) lies within the canvas (a side of 0 is unbounded).
// Every row widget of the canvas's items moved to its (mirrored) place; radio buttons one by
// one. The canvas's direction given to its view, then its items laid out again.
void iwwn_relayout_items(pifgc c, iwvch *canvas);
void iwwn_refresh_view(pifgc c, iwvch *canvas);
// Every canvas of the form that takes the form's direction laid out again with it and painted anew.
void iwwn_relayout_form_canvases(pifgc c, iffm *form);
int32_t iwwn_item_in_view(const iwvch *canvas, int32_t x, int32_t y, int32_t width, int32_t height);
iffi_item *iwwn_view_item_at(const iwvch *canvas, int32_t index);
// The canvas an item lies on, none for an item on no canvas.
iwvch *iwwn_item_canvas(pifgc c, const iffi_item *item);

// ---- events
// The event procedures of a window, its content view and a canvas view.
int iwwneh_window_event(ut_context *toolkit, ui_event *event, void *window);
int iwwneh_content_event(ut_context *toolkit, ui_event *event, void *window);
int iwvceh_canvas_event(ut_context *toolkit, ui_event *event, void *canvas);
// One mouse event of an item's row widget (item) or a canvas (no item): 1 when a trigger was
// queued and the toolkit's loop asked to hand back, else 0.
int32_t iwutme_mouse_event(pifgc c, iffi_item *item, iwvch *canvas, const ui_event *event, int32_t row);
void iwutme_click_state(pifgc c, const ui_event *event, iffi_item *item, iwvch *canvas, iw_mouse *mouse);
void iwutme_event_context(pifgc c, iffi_item *item, iwvch *canvas, const ui_event *event, int32_t row,
                          iw_mouse *mouse);

// The system variables of the mouse context (30 to 38: MOUSE_BUTTON_PRESSED to MOUSE_FORM) and
// EVENT_WINDOW (24) into out; false for any other number.
bool iw_system_variable(pifgc c, int32_t number, std::string *out);

// ---- alerts
struct iwed_alert;
void iwvc_alloc_alert_data(iwed_alert *chain);
void iwvc_free_alert_data(iwed_alert *chain);
const char *iwvc_alert_name(const iwed_alert *alert);
int32_t iwvc_alert_id(const iwed_alert *alert);
int32_t iwvc_alert_has_flag(const iwed_alert *alert, uint32_t mask);
// At most 200 bytes, cut on a character boundary; 7 out of memory.
int32_t iwvc_set_alert_message(hicgc c, iwed_alert *alert, const char *text, size_t length);
// A missing text or length 0 clears the changed title (the stored one shows again).
void iwvc_set_alert_title(iwed_alert *alert, const char *text, size_t length);
// Button 1 to 3; a missing text clears the changed label.
void iwvc_set_alert_button_label(iwed_alert *alert, int32_t button, const char *text, size_t length);

// ---- a form's colours, fonts and editors
struct ui_font;
struct ui_palette;
struct ui_font_request;
// A form's font: the toolkit font and the description it was asked for (the stored record
// with its face resolved); both empty when the toolkit could not make the font.
struct iwwn_font_entry {
    ui_font *font;
    ui_font_request *description;
    int32_t word;
};
// What a form keeps of its colours and fonts while it is loaded: the index each stored colour
// took in the display's colour table, and the font entries.
struct iwwn_visuals {
    int32_t *colour_indexes;
    int32_t colour_count;
    iwwn_font_entry *fonts;
    int32_t font_count;
};
// A module reference the drawing context resolves: kind 2 names a place in the module.
struct iwwn_reference {
    int32_t kind;
    uint32_t reference;
};
// The drawing context of a runtime, through which a canvas's boilerplate is drawn: its
// allocation entries (0, or 0xDFFF06A5 out of memory), the reference resolver, an entry that
// does nothing, the engine context and kind 11, and the current form's colours and fonts.
struct iwwn_drawing {
    uint32_t (*allocate)(void *data, size_t size, void **block);
    uint32_t (*grow)(void *data, size_t size, void **block);
    void (*release)(void *data, void *block);
    void (*release_again)(void *data, void *block);
    const void *(*resolve)(void *data, const iwwn_reference *reference);
    void (*nothing)(void *data);
    pifgc engine;
    int32_t kind;
    ui_palette *palette;
    const int32_t *colour_indexes;
    int32_t colour_count;
    const iwwn_font_entry *fonts;
    int32_t font_count;
};
// Makes the form's colours (in the display's colour table) and fonts from its stored tables
// and points the runtime's drawing context at them: 0, or 1 out of memory.
int32_t iwwn_load_form_visuals(pifgc c, iffm *form);
// Frees the form's font entries and colour indexes; the drawing context keeps none of them.
void iwwn_free_form_visuals(pifgc c, iffm *form);
// Reads the form's visual attribute definitions and their names from its module: 0, or
// SIF_WRONG_FILE for a table that is damaged (a colour outside the form's colour table
// included), SIF_NO_MEMORY. iwwn_free_visual_attrs lets them go.
int32_t iwwn_relocate_visual_attrs(pifgc c, iffm *form, const sif_image *image);
void iwwn_free_visual_attrs(iffm *form);
// The 1-based number of the form's visual attribute of a name (language-aware); 0 none.
int32_t iwwn_visual_attr_number(pifgc c, const iffm *form, const char *name);
// Fills a view attribute record with the look of the form's visual attribute of that number
// (its logical attribute in character mode, else its colours, pattern and font): 0, or 1 when
// there is no such attribute.
int32_t iwwn_form_visual_attr_look(pifgc c, const iffm *form, int32_t number, ui_view_attrs *record);
// The name of the visual attribute a row showing the record takes: in the row of the block's
// current record the item's current-record attribute, else the block's, else the form's; else,
// and in every other row, the item's own (none: the default).
const char *iwwn_row_attribute_name(pifgc c, const iffi_item *item, const struct ifrc_record *record);
// A stored editor of the form: its run-time block (the item editor's, made while the editor
// is used), the next editor, the stored record and the addresses of its other references
// (stored at bytes 8, 12, 20, 28 and 56; none where the module names nothing).
struct iwwn_editor {
    void *runtime;
    iwwn_editor *next;
    const unsigned char *stored;
    const unsigned char *references[5];
};
// Frees each editor's run-time block (at unload).
void iwwn_free_chain_data(iwwn_editor *chain);
// Frees the editor records themselves with the form's definitions.
void iwwn_release_chain(iffm *form);

// ---- printing
struct ui_surface;
// Prints the window the operator works in as the screen shows it, on the given printer surface
// or on one made for the command (skip_dialogs leaves the printer dialogs out): 0 once printed,
// 1 when it was not (no such window, a cancelled dialog or question, a printer failure).
int32_t icvba_print_window(pifgc c, ui_surface *printer, int32_t skip_dialogs, int32_t message_flags);

// ---- lists of values
struct icrg_group;
// The condition a criterion adds on the filter column (its quotes doubled).
std::string iweil_reduction_condition(const char *column, const char *criterion, size_t length);
// The defined query with the condition combined ahead of its tail clause (where and tail are
// the query's condition and tail offsets, 0 when absent).
std::string iweil_reduced_query(const char *query, int32_t where, int32_t tail, const std::string &condition);
// Populates the group from its query reduced by the criterion on the column at the position
// (from 1), then gives the group its defined query back: the populate status, 1 when the
// group has no query or no such column.
int32_t iweil_reduce_query(pifgc c, icrg_group *g, int32_t column, const char *criterion, size_t length,
                           int32_t *database_error);

// The list of values an item shows (none: the item has none), and the current item's when it
// is a text item.
struct iflvh *iweil_lov_of(pifgc c, const iffi_item *item);
struct iflvh *iweil_current_lov(pifgc c);
// LIST_VALUES on an item (arguments: "1" RESTRICT, "0" NO_RESTRICT): 0 with the result 0 for a
// chosen row or 34 for a cancelled list; otherwise the failure (messages 10, 33, 362 issued).
int32_t iweil_list_values(pifgc c, struct ifrc_record *record, iffi_item *item, int32_t position,
                          const char *const *arguments, int32_t count, int32_t *result);
// The item's value checked against its list: 0 when a row was chosen (a single match is
// taken without a window).
int32_t iweil_validate_from_list(pifgc c, struct ifrc_record *record, iffi_item *item, int32_t position);
// Shows the list with the record group's rows and hands the chosen row on: 0, 34 cancelled,
// 112 no rows, or a failure.
int32_t iweil_run_lov(pifgc c, struct ifrc_record *record, iffi_item *item, int32_t position, struct iflvh *list,
                      int32_t restrict_by_text, int32_t validation, iffm *form, const char *initial);
// Fills the group (once unless the list refreshes; reduced by the value being validated when
// the list may rewrite its query, the defined query then saved): 0, 112 no rows, or a failure.
int32_t iweil_populate_lov(pifgc c, struct iflvh *list, std::string *saved, int32_t validation, const char *value,
                           size_t length, iffi_item *item);
struct iweil_request;
int32_t iweil_describe_lov(pifgc c, struct iflvh *list, iffi_item *item, int32_t restrict_by_text, int32_t validation,
                           const char *initial, iweil_request *out);
// The chosen row's columns into the mappings' items: all or none; 0, or 1 when a target refused.
int32_t iweil_return_values(pifgc c, struct iflvh *list, int32_t row, int32_t not_shown);
// On entering an item: the list lamp, and a list shown on entry; 1 when the next item is due.
int32_t iweil_auto_lov(pifgc c, ifxc *run);
int32_t iweil_record_lov_selection(pifgc c, struct iflvh *list, int32_t row);
int32_t iweil_replay_lov_selection(pifgc c, int32_t count, const char *const *texts);
// The row source of the list window over a group.
char *iweil_row_cell_text(pifgc c, icrg_group *g, int32_t row, int32_t column, int32_t width);
int32_t iweil_row_exists(pifgc c, icrg_group *g, int32_t row);
int32_t iweil_row_count(pifgc c, icrg_group *g);
int32_t itlm_destroy_window(hicgc c, ui_window *window);
int32_t iwvcf_relocate_list_defs(pifgc c, iffm *form);

// ---- operations shared by item types
// Takes part in the query's WHERE clause: 0.
int32_t iwit_answer_zero(pifgc c, iffi_item *item);
// The copy-value-from source's value of its block's current record into the new record: 0, or
// the value store's answer.
int32_t iwit_copy_source_value(pifgc c, struct ifrc_record *record, iffi_item *item, int32_t position);
// The keyboard focus to the content view of the item's canvas's window: 0.
int32_t iwit_leave_focus(pifgc c, iffi_item *item, int32_t flag);

// ---- item rows
// A row's rectangle in screen units.
struct iwwn_rect {
    int16_t x, y, width, height;
};
// The n rows of an item whose extent along the layout axis is tiled over the span
// (extent + distance) x n: positions and extents in screen units.
void iwwn_place_rows(pifgc c, const iffi_item *item, int32_t distance, int32_t rows, int32_t horizontal,
                     std::vector<iwwn_rect> *out);
// The tiling itself, in screen units: start, scaled span, scaled gap, row i's position and
// extent on the layout axis.
void iwwn_tile_row(double start, double span, int32_t gap, int32_t rows, int32_t i, int16_t *position,
                   int16_t *extent);
// Mirrors an item's rectangle on a right-to-left canvas (x becomes canvas width - width - x).
void iwwn_mirror_item_rect(pifgc c, const iffi_item *item, iwwn_rect *rect, int32_t *distance, int32_t second,
                           int32_t attribute);
// Marks an item for redisplay (IFFI_REDISPLAY) and puts it on its block's pending list.
int32_t iwwn_mark_item_refresh(pifgc c, iffi_item *item);
// Brings an item's row widgets in step with its state through its type's set_widget, then
// clears the state bits set_widget answers for.
void iwwn_set_widget(pifgc c, iffi_item *item);

// Coordinates of the form in screen units (x with the cell width, y with the cell height).
int16_t iw_scale(pifgc c, const iffm *form, int32_t value, int32_t vertical);
int32_t iw_unscale(pifgc c, const iffm *form, int16_t value, int32_t vertical);
