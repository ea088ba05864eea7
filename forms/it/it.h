// The runtime user interface of the forms runtime: the key maps of the eight binding groups
// with multi-key matching, key texts and the key list, and the console status line. Callers
// include only this header (and ittl.h for the named timers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ic.h"
#include "ut_keybind.h"

struct icrg_group;

// ---- key bindings (it/key_maps.cpp)

enum : int32_t { ITTB_KEY_BOUND = 8000, ITTB_KEY_PREFIX = 8001, ITTB_KEY_UNBOUND = 8002 };
// A lookup that could not reach its table: out of memory, or the table cannot be read.
enum : int32_t { ITTB_KEY_NO_MEMORY = 7, ITTB_KEY_NO_TABLE = 14 };
// Bound codes that stand for the same function in every window: a dialog accepts, cancels or
// lists the keys; a form commits, exits or shows the keys.
enum : int32_t {
    ITTB_FN_ACCEPT = 1000,     // accept; a form's Commit_form
    ITTB_FN_CANCEL = 1001,     // cancel
    ITTB_FN_EXIT = 1002,       // cancel; a form's Exit
    ITTB_FN_KEY_LIST = 1003,   // the key help list; a form's Show_keys
    ITTB_FN_HELP = 1004,       // a form's Help
    ITTB_FN_REDISPLAY = 1005,  // a form's redisplay
};
inline constexpr int32_t ITTB_GROUPS = 8;

// Per context, one slot per binding group: the loaded table, the group's name, the search
// state that matches keys and the key list record group (built on first display).
struct ittb_keymaps {
    ut_binding_table *tables[ITTB_GROUPS];
    char *names[ITTB_GROUPS];
    ut_binding_state *states[ITTB_GROUPS];
    icrg_group *lists[ITTB_GROUPS];
    char text[64];  // the engine's prompts quote a key text from here
};

int32_t ittb_alloc_keymaps(hicgc context, const char *program, const char *const names[ITTB_GROUPS]);
int32_t ittb_free_keymaps(hicgc context);
int32_t ittb_load_keymap(hicgc context, int32_t group);
int32_t ittb_keymap_lookup(hicgc context, int32_t group, const ut_key *key, int32_t *code);
ut_binding_state *ittb_keymap_search(hicgc context, int32_t group);
int32_t itbt_binding_keys(hicgc context, int32_t group, const char *action, ut_key *key);
int32_t itbt_key_binding_text(hicgc context, int32_t group, int32_t code, char **buffer, int32_t *length);
// The group's key list record group "Showkeys<group>" (built on first use); 1 when the table
// is not loaded or cannot be read, 7 when out of memory.
int32_t ittb_key_list_group(hicgc context, int32_t group, icrg_group **out);
// A toolkit key event (words 3 virtual key, 4 character, 5 modifiers) as a binding key.
ut_key ittb_event_key(const uintptr_t *words);

// ---- the console status line (it/console.cpp)

struct ui_view;
struct ui_view_attrs;
struct ui_window;
struct ui_font;
struct ui_alert;
inline constexpr int32_t ITCN_TEXT_MAX = 255;

// A field of the indicator line: its column, its width in characters, a word kept for the caller.
struct itcn_field {
    int32_t column, width, unused;
};
struct itcnpch;
// The console of one status view, shared by the levels drawn in it.
struct itcnh {
    hicgc context;
    ui_view *status_view;
    itcnpch *current;
    int16_t baseline1, baseline2, line1_bottom, total_height;
    int32_t text_colour, fill_colour;
    ui_font *font;
    int32_t itcn_nlc;  // levels created and not yet dropped
    int32_t own_view;  // the status view is the console's own, not the window's status bar
    // List positions of "Status-Work", "Status-Message", "Status-Hint", "Status-Empty" and
    // "Status-Items"; 0 when not found.
    int16_t attributes[5];
};
// A console level, one per running form or menu.
struct itcnpch {
    itcnh *console;
    uint32_t itcn_flg;
    int32_t field_count;
    const itcn_field *fields;
    int32_t pending_message_length, pending_hint_length, shown_message_length, shown_hint_length, busy_length;
    char pending_message[ITCN_TEXT_MAX], pending_hint[ITCN_TEXT_MAX], shown_message[ITCN_TEXT_MAX],
        shown_hint[ITCN_TEXT_MAX], busy_text[ITCN_TEXT_MAX];
    char working[80], displayed[80];
};

int32_t iwvc_push_console_level(hicgc context, ui_window *window, int32_t count, const itcn_field *fields);
int32_t itcn_pop_console(hicgc context);
int32_t itcn_set_console(hicgc context, itcnpch *level);
int32_t itcn_show_busy(hicgc context, int32_t draw_now);
int32_t itcn_set_busy_text(hicgc context, const char *text, int32_t length);
void itcn_clear_busy(hicgc context);
void itcn_set_message_text(hicgc context, const char *text, size_t length, int32_t acknowledge);
void itcn_clear_message(hicgc context);
int32_t itcn_set_hint(hicgc context, const char *text, int32_t length);
int32_t itcn_clear_hint(hicgc context);
int32_t itcn_acknowledge_message(hicgc context);
int32_t itcn_refresh(hicgc context);
int32_t itcn_set_field_text(hicgc context, int32_t index, const char *text, int32_t length);
int32_t itcn_set_record_field(hicgc context, int32_t index, const char *text, int32_t length);
int32_t itcn_clear_field(hicgc context, int32_t index);
int32_t itcn_field_width(hicgc context, int32_t index);
int32_t itcn_busy_requested(hicgc context);
int32_t itcn_message_requested(hicgc context);
int32_t itcn_hint_requested(hicgc context);
int32_t itcn_message_needs_ack(hicgc context);
int32_t itcn_clear_ack(hicgc context);
// The message the line shows next (the pending one while one waits): its length copied.
size_t itcn_message_text(hicgc context, char *buffer, size_t size);
int32_t itcn_hint_text(hicgc context, const char **text, int32_t *length);
int32_t itcn_request_full_redraw(hicgc context);
int32_t itcn_request_item_redraw(hicgc context);
int32_t itcn_commit_console(hicgc context);
int32_t itcn_repaint_console(hicgc context);
int16_t itcn_console_height(hicgc context);
int16_t itcn_console_width(hicgc context);
int16_t itcn_console_bottom(hicgc context);
int32_t itcn_noop(hicgc context, int32_t index, const char *text);

// Text at x, y in the display character set (terminated: a length of 0 or -1 is the text's).
int32_t itbt_draw_text(hicgc context, const char *text, int32_t length, int16_t x, int16_t y, int32_t terminated);

// ---- alerts (it/alerts.cpp)

// A modal alert with the text and one button (message 100); 0.
int32_t ittb_show_alert(hicgc context, const char *text, int32_t length, uint32_t flags);
// Runs an existing alert: 9001 for button 1, 9002 for button 2, 9003 otherwise; 1 when the
// toolkit cannot run it.
int32_t ittb_wait_answer(hicgc context, ui_alert *alert);

// ---- window geometry and display services (it/geometry.cpp)

struct ui_rect;
// Context flags of the services: the window system's loop runs, a flush inside a flush.
inline constexpr uint32_t ITTL_LOOP_RUNNING = 0x200, ITTL_NESTED_FLUSH = 0x40000;

int32_t ittl_fit_to_screen(hicgc context, ui_rect *rectangle);
int32_t ittl_window_bounds(hicgc context, ui_rect *rectangle);
int32_t itlm_place_list_window(hicgc context, const ui_rect *anchor, int32_t width, int32_t height, int32_t gap_x,
                               int32_t gap_y, int32_t margin, int32_t *x, int32_t *y);
int32_t itlm_rect_not_inside(hicgc context, const ui_rect *region, int32_t x, int32_t y, int32_t width,
                             int32_t height);
int32_t itlm_scroll_into_view(hicgc context, ui_view *view, int32_t keep_edges, int32_t content_width,
                              int32_t direction, const ui_rect *rectangle);
int32_t ittl_run_event_loop(hicgc context);
int32_t ittl_flush_events(hicgc context);
// Shows a window and runs the loop until the runtime ends it, the window the context's modal
// window meanwhile; inside a host's loop a nonzero mode runs the window modally, 0 only shows it.
int32_t irm_window_set_title(hicgc context, ui_window *window, int32_t mode);

// The two-pane text window (it/text_window.cpp): two labelled texts, the upper one with a
// highlighted stretch, and a close button.
struct itlm_text_window;
struct itlm_text_request {
    int16_t x, y, width, height;
    const char *title;
    const char *label1, *text1;
    const char *label2, *text2;
    int32_t highlight_start, highlight_length;  // of the upper text
    const char *button;                         // the close button's label
    int32_t key_group;
    uint32_t flags;  // the window attribute, handed to a key list opened from the window
};
// 0 and the window; 7 out of memory; 1 when a view cannot be made or the keys not loaded.
int32_t itlm_create_text_window(hicgc context, const itlm_text_request *request, itlm_text_window **out);
// Shows the window and runs it modally until it closes; 1 without a window.
int32_t itlm_run_text_window(hicgc context, itlm_text_window *window);
// Destroys the window; the record goes with it.
int32_t itlm_destroy_text_window(hicgc context, itlm_text_window *window);
ui_view *itlm_text_window_text(const itlm_text_window *window, int32_t pane);

// ---- the bar menu (it/bar_menu.cpp)

// An item as the owner's item callback fills it.
struct itlm_bar_item {
    uint8_t enabled;
    uint8_t kind;       // 4 a separator (never enabled, never shown)
    int32_t mnemonic;   // 0-based position of the mnemonic letter, 0 .. length
    int32_t length;
    int32_t hint_length;
    const char *text;
    const char *hint;   // none when the item has a submenu instead
};
struct ui_event;
struct itlm_bar_menu;
// With no array: the number of items of a level (0 the first line, n the submenu of item n);
// with one: fills it and, for level 0, gives the current item.
using itlm_item_callback = int32_t (*)(void *owner, itlm_bar_item *items, int32_t level);
// -1 continue; 0 or -7 continue with the items fetched again; any other value ends the menu.
using itlm_choice_callback = int32_t (*)(void *owner, int32_t item);
// The function code of a key: ITTB_FN_ACCEPT, ITTB_FN_CANCEL, ITTB_FN_EXIT or one of the bar menu's own.
enum : int32_t {
    ITLM_BAR_KEY_LIST = 1400,      // the key list was shown: nothing more
    ITLM_BAR_PREFIX = 1401,        // the key begins a sequence: nothing yet
    ITLM_BAR_MNEMONIC = 1402,      // the key's character goes to the type-ahead
    ITLM_BAR_PREVIOUS = 1403,      // the previous enabled item, wrapping
    ITLM_BAR_NEXT = 1404,          // the next enabled item, wrapping
    ITLM_BAR_LEAVE = 1405,         // confirm item 0: leave the level
    ITLM_BAR_RESET_TYPED = 1406,   // forget the typed text
    ITLM_BAR_NO_MEMORY = 1407,     // ends the menu with -6
    ITLM_BAR_NO_KEY_TABLE = 1408,  // ends the menu with -13
};
using itlm_key_callback = int32_t (*)(void *owner, const ui_event *key);

int32_t itlm_run_bar_menu(hicgc context, const char *title, int32_t title_length, itlm_item_callback items,
                          itlm_choice_callback choice, itlm_key_callback keys, void *owner, int16_t x, int16_t y,
                          int16_t width);
int itlm_bar_menu_proc(ut_context *toolkit, ui_event *event, void *menu);
void itlm_bar_menu_select(itlm_bar_menu *menu, int32_t item);
void itlm_bar_menu_mnemonic(itlm_bar_menu *menu, uint32_t character);

// ---- the list-of-values window (it/list_window.cpp)

// A column of a list: its width in window units (0 hides it), its title, the owner's column.
struct itbt_list_column {
    int32_t width;
    const char *title;
    int32_t column;
};
// What the window does to its rows, on the owner's data source (a record group by default).
struct itbt_list_ops {
    int32_t (*selected_count)(hicgc context, void *source, int32_t *count);
    int32_t (*total_count)(hicgc context, void *source, int32_t *count);
    int32_t (*selected_row)(hicgc context, void *source, int32_t index, int32_t *row);
    int32_t (*select_all)(hicgc context, void *source);
    int32_t (*cell_text)(hicgc context, void *source, int32_t column, int32_t row, char *buffer, size_t size);
    int32_t (*keep_row)(hicgc context, void *source, int32_t row);
    int32_t (*drop_row)(hicgc context, void *source, int32_t row);
    int32_t (*select_none)(hicgc context, void *source);
};
// Flags of a request: auto-select one remaining row, a title row, validate the initial text, no
// auto-select at start, at start only an exact key, columns that are not record-group columns.
enum : uint16_t {
    ITBT_LIST_AUTO_SELECT = 0x0001, ITBT_LIST_TITLE_ROW = 0x0002, ITBT_LIST_VALIDATE = 0x0004,
    ITBT_LIST_NO_START_SELECT = 0x0008, ITBT_LIST_EXACT_START = 0x0020, ITBT_LIST_PLAIN_COLUMNS = 0x0040,
};
struct itbt_list_request {
    int16_t x, y, width, height;
    void *group;
    const char *title;
    int32_t owner1;
    int32_t column_count;
    const itbt_list_column *columns;
    int32_t owner2;
    int32_t foreground, background, pattern;
    uint16_t flags;
    const char *initial;
    ui_font *font;
    int32_t width_unit;
    const char *mask;
    int32_t datatype;
    int32_t direction;
};
struct itbt_list_window;

int32_t itbt_run_list_window(hicgc context, const itbt_list_request *request, itbt_list_window **out,
                             const itbt_list_ops *ops);
ui_window *itbt_list_window_shown(hicgc context, const itbt_list_window *list);
int32_t itbt_list_window_row(hicgc context, const itbt_list_window *list);
int32_t itbt_set_list_row(hicgc context, itbt_list_window *list, int32_t row);
int32_t itbt_list_window_row_count(hicgc context, itbt_list_window *list);
int32_t itbt_list_window_refill(hicgc context, itbt_list_window *list);
int32_t itbt_list_window_set_filter(hicgc context, itbt_list_window *list, const char *text);
int32_t itbt_list_window_set_current(hicgc context, itbt_list_window *list, int32_t row);
int32_t itbt_list_window_free(hicgc context, itbt_list_window *list);
int32_t itbt_list_window_reduce(hicgc context, itbt_list_window *list, int32_t apply);
int32_t itbt_list_window_type_char(hicgc context, itbt_list_window *list, uint32_t character);
int32_t itbt_list_window_backspace(hicgc context, itbt_list_window *list);
int32_t itbt_list_window_find(hicgc context, itbt_list_window *list);
int32_t itbt_list_window_accept(hicgc context, itbt_list_window *list);
int32_t itbt_list_window_cancel(hicgc context, itbt_list_window *list);
int itbt_list_window_proc(ut_context *toolkit, ui_event *event, void *list);
// Runs a shown list window until it closes: 0, or 1 without a window.
int32_t itbt_run_list_window_modally(hicgc context, itbt_list_window *list);

// A segment of a loaded module image, and a list definition whose five stored references
// (its 1st, 2nd, 3rd, 4th and 8th words; the 2nd the next of a chain) are resolved.
struct itlm_segment {
    const unsigned char *address;  // none for an empty segment
    uint32_t size;
};
struct itlm_list_def {
    const unsigned char *references[5];
};
// Resolves the chain's and then the array's definitions (72 bytes each) into out: 0, or 1 for
// a reference outside its segment, a definition outside every segment or a chain that loops.
int32_t itlm_relocate_list_defs(hicgc context, const itlm_segment *segments, int32_t segment_count,
                                const unsigned char *array, uint8_t count, const unsigned char *chain,
                                itlm_list_def *out, int32_t out_size, int32_t *made);

// ---- logical attributes (it/visual_attributes.cpp)

struct utt_logical_attr;
struct ittb_attrs;
// 0; 7 out of memory; 14 when either table cannot be loaded (then neither stays loaded).
int32_t ittb_load_logical_attrs(hicgc context);
int32_t ittb_free_attr_tables(hicgc context);
// "merrow_logicals" first, "cm_logicals" second: 0; 1 not loaded or no name; 14 in neither.
int32_t ittb_lookup_logical_attr(hicgc context, const char *name, utt_logical_attr *out);
// The 1-based list position of a name, appended on its first lookup; 0 when not found.
int32_t ittb_find_attr_by_name(hicgc context, const char *name);
const utt_logical_attr *ittb_attr_at(hicgc context, int32_t position);
// Kinds 0 "Default", 1 "TextControlFailValidation", 2 "PushButtonNonCurrent",
// 3 "Field-Queryable", 4 "ItemQueryDisabled", 5 "NormalAttribute".
const utt_logical_attr *ittb_builtin_attr(hicgc context, int32_t kind);
int32_t ittb_apply_attr_to_graphics(hicgc context, const utt_logical_attr *attribute);

// A form's visual attribute definition as the runtime reads it, with its cache (the list
// position of its character-mode attribute, the font made for it).
struct itcn_visual_cache {
    int32_t position;
    bool resolved;
    ui_font *font;
};
struct itcn_visual_def {
    itcn_visual_cache *cache;
    const char *name;
    const char *logical_name;        // the logical attribute of character mode
    int32_t foreground, background;  // numbers of the caller's colour table
    int32_t pattern;                 // fill pattern number, 255 none
    const char *font_name;
    int32_t font_size, font_style, font_weight, font_spacing;
    uint32_t flags;  // ITCN_VISUAL_SWAPPED
};
inline constexpr uint32_t ITCN_VISUAL_SWAPPED = 0x1;  // the default colours change places
// The 1-based index of the definition of a name; 0 when none.
int32_t itcn_lookup_name(hicgc context, const itcn_visual_def *defs, const char *name, int32_t count);
const itcn_visual_def *itcn_entry_at(const itcn_visual_def *defs, int32_t index, int32_t count);
ui_font *itcn_attr_font(hicgc context, const itcn_visual_def *def);
// The colours, pattern, font and character-mode attribute of the view's parent.
int32_t itcn_read_view_attrs(hicgc context, ui_view *view, ui_view_attrs *out);
// An attribute applied to a view, or filled into the given record: a list entry (number with
// from_list), a definition (given or by number), else the built-in kind's attribute.
int32_t itcn_apply_visual_attr(hicgc context, const itcn_visual_def *def, int32_t number, int32_t from_list,
                               int32_t kind, ui_view *view, int16_t default_attribute, const itcn_visual_def *defs,
                               int32_t count, const int32_t *colours, ui_view_attrs *record);

// ---- the record-group list window (it/group_list.cpp)

struct itlm_list;
using itlm_close_callback = void (*)(itlm_list *list, void *data, int32_t reason);
struct itlm_list_request {
    int16_t x, y, width, height;  // x = y = 0 lets the toolkit place it (bit-mapped)
    icrg_group *group;
    const char *title;
    int32_t column_count;
    const itbt_list_column *columns;
    int32_t owner;
    int32_t start;
    itlm_close_callback close;
    void *data;
    int32_t binding_group;
    int32_t flags;
    int32_t titles;  // non-zero: a title row above the rows
};
// 0 and the list; 7 out of memory or no window; 1 when the key bindings cannot be loaded.
int32_t itlm_create_list(hicgc context, const itlm_list_request *request, itlm_list **out);
// Runs the list modally until it closes (0 at once while recorded events are replayed).
int32_t itlm_run_list(hicgc context, itlm_list *list);
int32_t itlm_hide_list(hicgc context, itlm_list *list);
ui_window *itlm_list_window(const itlm_list *list);
int32_t itlm_free_list(hicgc context, itlm_list *list);
// The group's key list in a list window: 0, 1 when the group's table is not loaded, 7 out of
// memory. The callback, when given, hears of the key list record group first.
using ittb_key_list_callback = void (*)(void *data, icrg_group *group);
int32_t ittb_key_list_window(hicgc context, int32_t group, int32_t modal, ittb_key_list_callback callback, void *data,
                             int32_t flags);

// ---- the editor dialog (it/editor_dialog.cpp)

struct itbt_editor_dialog;
using itbt_editor_callback = void (*)(hicgc context, itbt_editor_dialog *dialog);
// What the caller asks of the dialog; sizes in window units.
struct itbt_editor_request {
    int16_t x, y, width, height;
    int32_t text_width, text_height;
    const char *title;
    int32_t title_length;
    const char *prompt;  // shown below the text (the bottom title), or none
    int32_t prompt_length;
    const char *text;
    int32_t text_length;
    int32_t maximum_length;
    int32_t multi_line;  // 1 a text edit, 0 a text field
    int32_t setting;     // nonzero: the text is folded to upper case
    int32_t wrap;        // text edit: 0 no wrap, 1 any character, others words
    int32_t clear;       // the clear function (3) may empty the text
    int32_t modal;       // runs modally; the search key works
    int32_t scroll_bar;  // 1: a vertical scroll bar beside the text
    int32_t key_group;
    itbt_editor_callback completion;
    ui_font *font;
    int32_t foreground, background, pattern;
    int32_t no_search;
    uint32_t flags;              // handed to the dialog's alerts and windows
    int32_t validation_message;  // nonzero: an empty text is refused, the message is the hint
    int32_t direction;           // the form's: 2 right to left, its views then mirrored
};
// 0 and the dialog; 7 out of memory; 1 when a view cannot be made or the key group not loaded.
int32_t itbt_editor_dialog_create(hicgc context, const itbt_editor_request *request, itbt_editor_dialog **out);
// Runs the dialog until it closes (modally when asked); 1 without a dialog.
int32_t itbt_editor_dialog_show(itbt_editor_dialog *dialog);
// 1 when any of the bits is set: 0x01 text modified, 0x02 accepted, 0x04 clearing allowed.
int32_t itbt_editor_dialog_test_flag(const itbt_editor_dialog *dialog, uint8_t bits);
int32_t itbt_editor_dialog_result(const itbt_editor_dialog *dialog, const char **text, int32_t *length);
int32_t itbt_editor_dialog_close(itbt_editor_dialog *dialog);
int32_t itbt_editor_dialog_free(itbt_editor_dialog *dialog);
// The text area of a dialog of a size, and the dialog size of a text area.
int32_t itbt_dialog_extent(hicgc context, int32_t width, int32_t height, int32_t *text_width, int32_t *text_height,
                           int32_t scroll_bar, int32_t prompt);
int32_t itbt_dialog_outer_size(hicgc context, int32_t text_width, int32_t text_height, int32_t *width,
                               int32_t *height, int32_t scroll_bar, int32_t prompt);
// A search action as its button in the search window starts it (1 find next, 2 replace, 4
// replace all), with the find and replace texts put into the window's fields first unless
// null. 0 when something was found. Notices says what was asked or shown: 0x1 the wrap
// question, 0x2 the result notice, 0x4 its not-found line.
int32_t itbt_editor_dialog_search(itbt_editor_dialog *dialog, int32_t action, const char *find, const char *replace,
                                  int32_t *notices);
ui_view *itbt_editor_dialog_text_view(const itbt_editor_dialog *dialog);

// ---- toolbars (it/toolbars.cpp)

struct ui_view_class;
struct ui_window_attrs;
struct ic_msgfile;
// Turns a toolbar content into the view to show; told of a content being replaced.
using ittb_resolve_fn = ui_view *(*)(void *data, void *content);
using ittb_release_fn = void (*)(void *data, void *content);
struct ittb_callback_pair {
    ittb_resolve_fn resolve;
    ittb_release_fn release;
    void *data;
};
// The class "MerrowToolbarClass", or none when a class of the name is already registered.
ui_view_class *ittb_register_toolbar_class(hicgc context);
// The class as a composite control of the resource manager: 0, 1 when refused.
int32_t ittb_register_toolbar_control(hicgc context);
// Asks a window's creation for toolbars of the class, the bars ITTB_BAR_* asks for.
enum : uint32_t { ITTB_BAR_VERTICAL = 0x10, ITTB_BAR_HORIZONTAL = 0x20 };
void ittb_window_toolbar_request(hicgc context, ui_window_attrs *attrs, ittb_callback_pair *pair,
                                 ittb_resolve_fn resolve, ittb_release_fn release, void *data, uint32_t bars);
// The toolbar's content and its extent across the toolbar; always 1.
int32_t itcn_bind_view_item(ui_view *toolbar, void *content, int16_t size);
void *itcn_view_item(ui_view *toolbar);
int32_t ittb_set_toolbar_callbacks(ui_view *toolbar, const ittb_callback_pair *pair);
// Both toolbars of a window; the horizontal toolbar's content.
void *ittb_set_window_toolbar_callbacks(hicgc context, ui_window *window, const ittb_callback_pair *pair);
// 1 suspends the layout, 2 hides the toolbars, others resume.
int32_t ittb_set_toolbar_mode(hicgc context, ui_window *window, int32_t mode);
// Keeps each toolbar's content while a called form runs, and gives it back.
int32_t ittb_push_toolbars(hicgc context, ui_window *window);
int32_t ittb_pop_toolbars(hicgc context, ui_window *window);
// A modal alert from a message file: the kind, the text and up to three buttons by message
// number (0: no button); the button pressed (1 first, 2 second, 3 third) through answer. 0.
int32_t ittb_run_alert_record(hicgc context, ic_msgfile *table, int32_t kind, int32_t text, int32_t button1,
                              int32_t button2, int32_t button3, int32_t default_button, int32_t *answer,
                              uint32_t flags);

// ---- the list view "mtlist" (it/list_view.cpp)

struct itlm_list_view;
struct ui_palette;
struct rem_node;
// The cell's text, allocated with icgc_alloc (the list frees it), or none; right set nonzero
// aligns it right.
using itlm_cell_text_fn = char *(*)(hicgc context, void *client, int32_t row, int32_t column, int32_t *right);
using itlm_row_count_fn = int32_t (*)(hicgc context, void *client);
using itlm_row_selectable_fn = int32_t (*)(hicgc context, void *client, int32_t row);
using itlm_prefix_length_fn = int32_t (*)(void *client);
using itlm_may_move_fn = int32_t (*)(void *client);
// Functions of the list-of-values key group (2) that the list view and its window take.
enum : int32_t {
    ITLM_FN_BACKSPACE = 1300,     // takes a typed character back
    ITLM_FN_SEARCH = 1301,        // opens the search field in character mode
    ITLM_FN_PAGE_UP = 1302,
    ITLM_FN_PAGE_DOWN = 1303,
    ITLM_FN_LEFT = 1304,
    ITLM_FN_RIGHT = 1305,
    ITLM_FN_LINE_UP = 1306,
    ITLM_FN_LINE_DOWN = 1307,
    ITLM_FN_TOGGLE_FOCUS = 1308,  // between the list and the search field
};
// Notifications to the list view's own callback (word 2 the current row).
enum : uint32_t {
    ITLM_DOUBLE_CLICK = 33024, ITLM_CLICK = 33026, ITLM_LINE_UP = 33027, ITLM_LINE_DOWN = 33028,
    ITLM_LEFT = 33029, ITLM_RIGHT = 33030, ITLM_PAGE_UP = 33031, ITLM_PAGE_DOWN = 33032, ITLM_ACCEPT = 33033,
};
// The masked attributes of creation and itlm_list_set_attrs (bits as commented).
struct itlm_list_attrs {
    uint32_t mask;
    hicgc context;                          // creation: the runtime context
    itlm_cell_text_fn cell_text;            // 0x1
    itlm_row_count_fn row_count;            // 0x2
    itlm_row_selectable_fn row_selectable;  // 0x4
    itlm_prefix_length_fn prefix_length;    // 0x8
    const itbt_list_column *columns;        // 0x20
    void *client_data;                      // 0x40
    int32_t rows;                           // 0x80 (set only)
    int32_t column_count;                   // 0x100
    int32_t vertical_bar;                   // 0x200
    int32_t horizontal_bar;                 // 0x400
    int32_t titles;                         // 0x800
    uint16_t display;                       // 0x1000
    int32_t key_group;                      // 0x2000
    ui_font *font;                          // 0x4000
    int32_t remap[6];                       // 0x8000: line up, down, left, right, page up, down
    int32_t prefix_column;                  // 0x10000
    int32_t foreground;                     // 0x20000
    int32_t background;                     // 0x40000
    int32_t pattern;                        // 0x80000
    int32_t smooth;                         // 0x100000
    itlm_may_move_fn may_move;              // 0x200000
    int32_t direction;                      // 0x400000: 2 right to left
};
// The bits of itlm_list_attrs::mask, one a field, in the fields' order.
enum : uint32_t {
    ITLM_CELL_TEXT = 0x1,
    ITLM_ROW_COUNT = 0x2,
    ITLM_ROW_SELECTABLE = 0x4,
    ITLM_PREFIX_LENGTH = 0x8,
    ITLM_COLUMNS = 0x20,
    ITLM_CLIENT_DATA = 0x40,
    ITLM_ROWS = 0x80,
    ITLM_COLUMN_COUNT = 0x100,
    ITLM_VERTICAL_BAR = 0x200,
    ITLM_HORIZONTAL_BAR = 0x400,
    ITLM_TITLES = 0x800,
    ITLM_DISPLAY = 0x1000,
    ITLM_KEY_GROUP = 0x2000,
    ITLM_FONT = 0x4000,
    ITLM_REMAP = 0x8000,
    ITLM_PREFIX_COLUMN = 0x10000,
    ITLM_FOREGROUND = 0x20000,
    ITLM_BACKGROUND = 0x40000,
    ITLM_PATTERN = 0x80000,
    ITLM_SMOOTH = 0x100000,
    ITLM_MAY_MOVE = 0x200000,
    ITLM_DIRECTION = 0x400000,
};
// The display flags of a list (itlm_list_attrs::display): how its rows are drawn.
enum : uint16_t {
    ITLM_SHOW_SELECTABLE_BOLD = 0x0002,    // selectable rows in the bold font
    ITLM_SHOW_UNSELECTABLE_NORMAL = 0x0004,
    ITLM_SHOW_PREFIX_EMPHASIS = 0x0008,    // the prefix column's first characters emphasised
    ITLM_SHOW_PREFIX_SELECTED = 0x0010,    // character mode: the prefix column as the current row
    ITLM_SHOW_CURRENT = 0x0020,            // the current row is highlighted
    ITLM_SHOW_KEEP_FONT = 0x0040,
    ITLM_SHOW_FOREGROUND = 0x0400,
    ITLM_SHOW_BACKGROUND = 0x0800,
    ITLM_SHOW_PATTERN = 0x1000,
    ITLM_SHOW_ROW_RULES = 0x2000,
    ITLM_SHOW_COLUMN_RULES = 0x4000,
    ITLM_SHOW_UNSELECTABLE_BOLD = 0x8000,
};
int32_t itlm_register_list_class(hicgc context, ui_view_class **out, int32_t register_composite);
ui_view *itlm_list_create_proc(ut_context *toolkit, ui_view_class *view_class, ui_view *parent, void *attrs,
                               void *list_attrs, int role);
int itlm_list_event_proc(ut_context *toolkit, ui_view *view, void *instance, ui_event *event);
int32_t itlm_list_read_resource_attrs(ut_context *toolkit, ui_palette *palette, void *record, rem_node *start,
                                      const char *path);
int32_t itlm_list_create_from_resource(ut_context *toolkit, ui_view **view, ui_view *parent, rem_node *start,
                                       const char *path);
// The list record of a list view (none for another view).
itlm_list_view *itlm_list_of(ui_view *view);
int32_t itlm_list_reset(hicgc context, itlm_list_view *list, void *client_data, int32_t row);
int32_t itlm_list_set_attrs(hicgc context, itlm_list_view *list, const itlm_list_attrs *attrs);
int32_t itlm_list_set_current(hicgc context, itlm_list_view *list, int32_t row);
// Count rows (or a page) up (1) or down (2); left (3) and right (4) scroll the columns.
int32_t itlm_list_move(hicgc context, itlm_list_view *list, int32_t count, int32_t direction);
int32_t itlm_list_current_row(hicgc context, const itlm_list_view *list);
void *itlm_list_client_data(hicgc context, const itlm_list_view *list);
int32_t itlm_list_has_focus(hicgc context, const itlm_list_view *list);
int32_t itlm_list_focus(hicgc context, itlm_list_view *list);
int32_t itlm_list_layout(hicgc context, itlm_list_view *list, const ui_rect *rectangle, int32_t move);
int32_t itlm_list_set_hpos(hicgc context, itlm_list_view *list, int32_t position);
int32_t itlm_list_sync_scrollbars(hicgc context, itlm_list_view *list, int32_t position, int32_t vertical);
int32_t itlm_list_content_rect(ut_context *toolkit, const itlm_list_view *list, ui_rect *out);
int32_t itlm_list_redraw_current(hicgc context, itlm_list_view *list);
int32_t itlm_list_place_cursor(hicgc context, itlm_list_view *list);
int32_t itlm_list_set_cursor(hicgc context, itlm_list_view *list, int32_t position);
int32_t itlm_list_destroy(hicgc context, itlm_list_view *list);
ui_view *itlm_list_vertical_bar(const itlm_list_view *list);
// The rows a page key moves the current row by: the rows shown less one.
int32_t itlm_list_page_rows(const itlm_list_view *list);
// Leaves the list no callbacks, columns or rows: its owner goes before the window, whose
// destruction the toolkit queues, takes the list away.
void itlm_list_forget_owner(hicgc context, itlm_list_view *list);

// ---- display-text wrappers (it/display_text.cpp)

struct ui_label_attrs;
struct ui_pushb_attrs;
struct ui_checkbox_attrs;
struct ui_radio_attrs;
struct ui_field_attrs;
struct ui_tedit_attrs;
struct ui_alert_attrs;
struct ut_tkstring;
struct ui_view_attrs;
// Each converts its text to the display character set for the one toolkit call (terminated:
// a length of 0 or -1 is the text's own) and returns what the toolkit returns.
int32_t itbt_text_arg(hicgc context, ut_tkstring *out, const char *text, int32_t length, int32_t terminated);
void itbt_free_text_arg(hicgc context, const ut_tkstring *text, const char *original);
int32_t itbt_draw_text_font(hicgc context, const char *text, int32_t length, ui_font *font, int16_t x, int16_t y,
                            int16_t width, int32_t terminated);
int32_t itbt_draw_texts(hicgc context, const char *const *texts, const int32_t *lengths, ui_font *const *fonts,
                        int32_t count, int16_t x, int16_t y, int16_t width);
ui_view *itbt_label_create(hicgc context, ui_view *parent, const ui_view_attrs *view, ui_label_attrs *attrs,
                           const char *text, int32_t length, int32_t terminated);
int32_t itbt_label_set(hicgc context, ui_view *label, ui_label_attrs *attrs, const char *text, int32_t length,
                       int32_t terminated);
ui_view *itbt_button_create(hicgc context, ui_view *parent, const ui_view_attrs *view, ui_pushb_attrs *attrs,
                            const char *text, int32_t length, int32_t terminated);
ui_view *itbt_check_box_create(hicgc context, ui_view *parent, const ui_view_attrs *view, ui_checkbox_attrs *attrs,
                               const char *text, int32_t length, int32_t terminated);
int32_t itbt_check_box_set(hicgc context, ui_view *box, ui_checkbox_attrs *attrs, const char *text, int32_t length,
                           int32_t terminated);
ui_view *itbt_radio_create(hicgc context, ui_view *parent, const ui_view_attrs *view, ui_radio_attrs *attrs,
                           const char *text, int32_t length, int32_t terminated);
int32_t itbt_radio_set(hicgc context, ui_view *radio, ui_radio_attrs *attrs, const char *text, int32_t length,
                       int32_t terminated);
// Creation also takes the runtime's insert mode when the record does not choose (mask 0x1000).
ui_view *itbt_text_field_create(hicgc context, ui_view *parent, const ui_view_attrs *view, ui_field_attrs *attrs,
                                const char *text, int32_t length, int32_t terminated);
int32_t itbt_text_field_set(hicgc context, ui_view *field, ui_field_attrs *attrs, const char *text, int32_t length,
                            int32_t terminated);
ui_view *itbt_text_edit_create(hicgc context, ui_view *parent, const ui_view_attrs *view, ui_tedit_attrs *attrs,
                               const char *text, int32_t length, int32_t terminated);
int32_t itbt_text_edit_set(hicgc context, ui_view *edit, ui_tedit_attrs *attrs, const char *text, int32_t length,
                           int32_t terminated);
ui_window *itbt_window_create(hicgc context, ui_window_attrs *attrs, const char *title, int32_t length,
                              int32_t terminated);
int32_t itbt_window_set(hicgc context, ui_window *window, ui_window_attrs *attrs, const char *title, int32_t length,
                        int32_t terminated);
ui_alert *itbt_alert_create(hicgc context, ui_alert_attrs *attrs, const char *text, int32_t length, int32_t terminated);
// A text handed to the window system's request operation, in the display's character set.
int32_t itbt_window_system_text(hicgc context, const char *text, int32_t length, int32_t terminated);
// The icon button "ibutton": its attribute record (mask 0x01 kind, 0x02 second word, 0x04
// first icon, 0x08 second icon, 0x10 foreground, 0x20 background, 0x40 style, 0x80 pressed)
// and its instance. Kind 1 shows the second icon while pressed, kind 2 fires on press, kind 3
// is three-dimensional; kinds 1 and 2 never take the focus. Style 0 no border, 2 inverted.
typedef struct itbt_icon_button_attrs {
    uint32_t mask;
    hicgc context;
    int32_t kind;
    int32_t second_word;
    const char *icon;
    const char *second_icon;
    int32_t foreground, background;
    int32_t style;
    int32_t pressed;
} itbt_icon_button_attrs;
enum {
    ITBT_A_KIND = 0x01, ITBT_A_SECOND_WORD = 0x02, ITBT_A_ICON = 0x04, ITBT_A_SECOND_ICON = 0x08,
    ITBT_A_FOREGROUND = 0x10, ITBT_A_BACKGROUND = 0x20, ITBT_A_STYLE = 0x40, ITBT_A_PRESSED = 0x80,
};
enum : uint16_t {
    ITBT_IB_PRESSED = 0x0001, ITBT_IB_BORDER = 0x0002, ITBT_IB_FIRST_USABLE = 0x0004,
    ITBT_IB_SECOND_USABLE = 0x0008, ITBT_IB_FOCUS = 0x0010, ITBT_IB_FOCUS_DRAW = 0x0020,
    ITBT_IB_MAY_FOCUS = 0x0040, ITBT_IB_FROM_MODE = 0x0080, ITBT_IB_CAPTURED = 0x0200,
    ITBT_IB_DRAWN_ENABLED = 0x0400, ITBT_IB_SIZED = 0x0800, ITBT_IB_3D = 0x8000,
};
struct itbt_icon_button {
    hicgc context = nullptr;
    int32_t kind = 0;
    int32_t second_word = 0;
    std::string icon, second_icon;
    uint16_t flags = 0;
    int32_t foreground = 0, background = 0;
    int32_t style = 1;
};
// Registers the view class "ibutton" (once per application) and the resource composite of
// that name, keeps the class in the context and gives it to the caller; 1 without a toolkit.
int32_t itbt_register_icon_button(hicgc context, ui_view_class **out);
// The instance of an icon button view, or null for a view of another class.
itbt_icon_button *itbt_icon_button_of(ut_context *toolkit, ui_view *view);
// Removes the character that ends at the cursor (counted in characters), a multibyte one whole.
int32_t itbt_delete_before_cursor(hicgc context, std::string *text, int32_t *cursor);
// A field (or edit) longer than its maximum loses the character before the cursor: 9010; else 0.
int32_t itbt_enforce_max_length(hicgc context, ui_view *view, int32_t field);
