// The runner's dialogs: the dialog state every dialog hands the common item callback, the value
// bindings that move values between records and items, and the dialogs built on them (runtime
// settings, preferences, trace settings, About and help, text import and export).
//
// Entry points by file:
//   dialog_state.cpp    dlg_state_create, dlg_item_callback, dlg_detach_item_listeners,
//                       dlg_value_record_create, dlg_item_binding_create, dlg_binding_show_value,
//                       dlg_set_item_value, dlg_read_item_value, dlg_free_item_value,
//                       dlg_read_bindings, dlg_free_bindings, shell_load_panel,
//                       dlg_run_file_dialog, dlg_file_result_to_text_item,
//                       dlg_file_result_to_file_item
//   settings.cpp        dlg_runtime_settings, dlg_runtime_settings_fill,
//                       dlg_runtime_settings_accept, dlg_preferences
//   prefs_page.cpp      prefs_page_create_bindings, prefs_page_validate, prefs_page_apply,
//                       prefs_page_attach_rules, prefs_page_free, prefs_of_run, prefs_flags,
//                       prefs_load, prefs_release
//   trace_settings.cpp  dlg_trace_settings, dlg_trace_settings_fill, dlg_trace_settings_refresh
//   about_help.cpp      dlg_about, dlg_about_item_handler, dlg_help_open, dlg_help_close,
//                       dlg_about_database_text, help_show_topic,
//                       help_contents, help_on_window, dlg_message_help, help_topic_from_text,
//                       msg_code_prefix, msg_text_has_code
//   text_files.cpp      item_import_text_file, item_export_text_file
//   find_replace.cpp    dlg_find_replace
//   object_properties.cpp  dlg_get_object_property, dlg_set_object_property
//   module_comment.cpp  dlg_module_comment, dlg_module_comment_open, dlg_module_comment_text,
//                       dlg_module_info, dlg_module_info_open
//   name_lists.cpp      namelist_fill, namelist_store, namelist_selection_changed,
//                       namelist_field_changed, namelist_add, namelist_remove, item_disable,
//                       item_enable_value, dlg_free_value, dlg_name_list
//   module_location.cpp dlg_choose_module_location, dlg_choose_module_open,
//                       dlg_choose_module_item_handler, dlg_choose_module_accept
//   layout_properties.cpp dlg_layout_properties, dlg_display_selection_properties,
//                       gob_collect_leaf_objects, dlg_layout_merge_value,
//                       dlg_layout_merge_source_type, dlg_layout_fill_masks, dlg_layout_unit_labels,
//                       dlg_layout_accept, sel_layout_property_dialog
//   conversion.cpp      dlg_convert, dlg_convert_open, dlg_convert_request, dlg_convert_item_handler,
//                       dlg_convert_accept, dlg_convert_add_name, dlg_convert_join_names
//
// Menu commands that open them: 202 dlg_runtime_settings; 201 and 914 dlg_preferences; 309
// dlg_trace_settings; 32770 dlg_about; 601 help_on_window; 602 help_contents; 29192
// item_import_text_file; 29193 item_export_text_file; the designer's 108 dlg_name_list and
// 109 dlg_module_info.
//
// Failures follow the run context's pending-error protocol (kinds 1 common area, 2 toolkit,
// 4 message number).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "dialog_items.h"
#include "kolvane.h"
#include "run_context.h"
#include "runctl.h"

struct shell_window_record;
struct shell_document_record;
struct shell_listener_list;
struct vg_context;
struct vg_object;

// ---- Dialog state (dialog_state.cpp) ------------------------------------------------------

struct dlg_state;
typedef int32_t (*dlg_item_handler_fn)(int32_t event, dlg_state *state, int32_t item);
typedef int32_t (*dlg_accept_handler_fn)(dlg_state *state);
typedef void (*dlg_release_handler_fn)(dlg_state *state);

// A radio group: the buttons first..last, numbered consecutively, and the one selected.
struct dlg_radio_group {
    int32_t first, last, selected;
};

struct dlg_state {
    dlg_item_handler_fn item_handler;
    dlg_accept_handler_fn accept_handler;
    dlg_release_handler_fn release_handler;
    shell_window_record *owner;
    ui_window *window;
    ui_view *content;
    int32_t focus_item;
    int32_t ok_item, apply_item, cancel_item;
    int32_t radio_count;
    dlg_radio_group *radio_groups;   // run memory, freed with the state
    run_context *rc;
    void *data;
    shell_listener_list *listeners;
};

// A new zero-filled state with the default handlers; null with the allocation failure reported.
dlg_state *dlg_state_create(run_context *rc);
// The common item callback (an item_event_fn); data is the state record.
int dlg_item_callback(ut_context *toolkit, ui_event *event, void *state);
// Closes the dialog (a shell_close_fn over the state record) and frees the state; a dialog
// window destroyed otherwise frees it on its content view's destruction.
void dlg_detach_item_listeners(run_context *rc, void *state);

// ---- Value bindings (dialog_state.cpp) ----------------------------------------------------

enum {
    DLG_ITEM_LISTBOX = 0, DLG_ITEM_NONE = 1, DLG_ITEM_CHECKBOX = 2, DLG_ITEM_RADIO = 3,
    DLG_ITEM_TEXTLIST = 4, DLG_ITEM_POPLIST = 5, DLG_ITEM_FIELD = 6, DLG_ITEM_TEXTEDIT = 7,
};
// A list of texts with its selection; the record owns its texts (run memory).
struct dlg_value_record {
    char **texts;
    int32_t count;
    int32_t selected;       // pop-list index, or first selected position of a text list
    int32_t last_selected;  // text list
    intptr_t reserved;
    char *selected_text;    // the pop-list's chosen text once read back
};
struct dlg_binding {
    ui_view *view;
    int32_t item_kind;
    intptr_t value;         // inline 32-bit or 16-bit value, or a pointer (storage kinds 4, 6, 7)
    int32_t storage_kind;
};

// Copies of the texts with a selected index; null with the failure reported.
dlg_value_record *dlg_value_record_create(run_context *rc, const char *const *texts, int32_t count,
                                          int32_t selected);
// A binding whose value is shown at once. Storage 4 takes the run-memory text given, 6 and 7
// the value record; 0, 1, 3, 5 copy *(int32_t *)value and 2 *(int16_t *)value. Null when the
// value could not be shown (reported).
dlg_binding *dlg_item_binding_create(run_context *rc, ui_view *view, int32_t item_kind, void *value,
                                     int32_t storage_kind);
int32_t dlg_binding_show_value(run_context *rc, dlg_binding *binding);
int32_t dlg_set_item_value(run_context *rc, dlg_binding *binding);
int32_t dlg_read_item_value(run_context *rc, dlg_binding *binding);
int32_t dlg_free_item_value(run_context *rc, dlg_binding *binding);
// Each binding in order; 0, or the first failure's code.
int32_t dlg_read_bindings(run_context *rc, dlg_binding **bindings, int32_t count);
int32_t dlg_free_bindings(run_context *rc, dlg_binding **bindings, int32_t count);

// A window loaded as a panel: its run context, window and content view, then the caller's.
struct dlg_panel {
    run_context *rc;
    ui_window *window;
    ui_view *content;
    dlg_binding **bindings;
    int32_t binding_count;
    struct prefs_mask_copies *masks;
    void *caller[3];
};
dlg_panel *shell_load_panel(run_context *rc, const char *resource_name, const char *second_name);

// The data the file dialog's completion callbacks get: the selection to restore and the item.
struct dlg_file_item {
    int32_t selection_start, selection_end;
    ui_view *item;
};
// The file dialog with the shell's dialog marker at 250 while it runs, `data` handed to the
// completion; its result, 0 after an error.
int32_t dlg_run_file_dialog(run_context *rc, int32_t title_message, uint32_t kinds, dlg_accept_fn completion,
                            ui_view *item, void *data);
int32_t dlg_file_result_to_text_item(run_context *rc, const dlg_chosen_name *chosen, int32_t two, void *data);
int32_t dlg_file_result_to_file_item(run_context *rc, const dlg_chosen_name *chosen, int32_t two, void *data);

// ---- Runtime settings and preferences (settings.cpp) --------------------------------------

void dlg_runtime_settings(run_context *rc);
void dlg_preferences(run_context *rc);
void dlg_runtime_settings_fill(run_context *rc, dlg_state *state);
int32_t dlg_runtime_settings_accept(dlg_state *state);
// Whether the buffers setting changed in a settings dialog of this run.
int32_t dlg_buffers_changed(run_context *rc);

// ---- Preferences page (prefs_page.cpp) ----------------------------------------------------

enum : uint32_t { PREFS_CHANGED = 0x400000 };
// The run's preference fields: made empty on first use, filled by prefs_load, written by
// prefs_release when they changed.
run_preferences *prefs_of_run(run_context *rc);
// The run's preference flags as they stand, without making the fields: 0 for a run that never
// read or set any.
uint32_t prefs_flags(run_context *rc);
// Reads the user's stored preferences (keys 11000 to 11024) into the run's fields: 1, or 0 when
// the preference store could not be opened.
int32_t prefs_load(run_context *rc);
// Writes the fields back when changed, then forgets them.
void prefs_release(run_context *rc);
int32_t prefs_page_create_bindings(run_context *rc, dlg_panel *panel);
// 1 when the four gaps are numbers from 0 to 9999; else 0 with the field focused.
int32_t prefs_page_validate(run_context *rc, dlg_panel *panel);
void prefs_page_apply(run_context *rc, dlg_panel *panel);
void prefs_page_free(run_context *rc, dlg_panel *panel);
// Puts the check-box rule of "all" against "reports", "queries" and "quarro" in front of the
// common item callback of those four items; the state's data is the panel.
void prefs_page_attach_rules(run_context *rc, dlg_state *state);

// ---- Trace settings (trace_settings.cpp) --------------------------------------------------

void dlg_trace_settings(run_context *rc);
void dlg_trace_settings_fill(run_context *rc, ui_view *content);
void dlg_trace_settings_refresh(run_context *rc);
int32_t dlg_trace_settings_item_handler(int32_t event, dlg_state *state, int32_t item);
int32_t dlg_trace_settings_accept(dlg_state *state);

// ---- About box and help (about_help.cpp) --------------------------------------------------

void dlg_about(run_context *rc);
int32_t dlg_about_item_handler(int32_t event, dlg_state *state, int32_t item);
// The database version text the About box shows (empty without a connection).
void dlg_about_database_text(run_context *rc, char *buffer, size_t size);
void dlg_help_open(run_context *rc);
// Closes the run's help file at the end of its user interface.
void dlg_help_close(run_context *rc);
void help_show_topic(run_context *rc, const char *topic);
void help_contents(run_context *rc);
void help_on_window(run_context *rc, shell_document_record *document, ui_window *window);
int32_t dlg_message_help(run_context *rc, int32_t number, const char *text, int32_t query);
void help_topic_from_text(run_context *rc, const char *text, char *topic, size_t size);
void msg_code_prefix(run_context *rc, char *buffer, size_t size);
int32_t msg_text_has_code(run_context *rc, const char *text);

// ---- Text import and export (text_files.cpp) ---------------------------------------------

void item_import_text_file(run_context *rc, ui_window *window);
void item_export_text_file(run_context *rc, ui_window *window);

// ---- Find and replace (find_replace.cpp) ------------------------------------------------

// The find and replace dialog "ymbwsr" over the shell's active window (command 200).
void dlg_find_replace(run_context *rc);

// ---- Object properties by number (object_properties.cpp) -----------------------------------

// Reads property `number` of a definition object into out: an int32_t, an int16_t for the
// 16-bit properties (23, 301, 304, 407, 408), or a char * run-memory copy for texts (0, 20, 21,
// 401, 500, 600-602, 700, 701, 803, 807). A number without a property leaves out alone. 1, or
// 0 with the failure shown.
int32_t dlg_get_object_property(run_context *rc, defhandle *object, int32_t number, void *out);
// Changes it (texts as a const char * in value) and marks the current module and the object
// changed; 1, or 0 with the failure shown.
int32_t dlg_set_object_property(run_context *rc, defhandle *object, int32_t number, intptr_t value);

// ---- Conversion dialog (conversion.cpp) ---------------------------------------------------

struct conv_request;
// The conversion dialog "ymbwcr" (window kind 39), filled from the converter's request for
// program type 3, with the defaults otherwise; connect is the program's logon dialog (null:
// none). dlg_convert runs it modally; dlg_convert_open only opens it (null when it could not
// be opened, the failure shown).
void dlg_convert(run_context *rc, const conv_request *request, void (*connect)(run_context *rc));
dlg_state *dlg_convert_open(run_context *rc, const conv_request *request, void (*connect)(run_context *rc));
// The converter's front end: the dialog over its request, run modally until it closes
// (headless, scripted answers press the items they name; with none, OK once and then
// Cancel). 0 when conversions were tried from it and every one converted all its modules,
// 1 otherwise (none tried, or one that failed or was cancelled).
int32_t dlg_convert_request(run_context *rc, const conv_request *request, void (*connect)(run_context *rc));
int32_t dlg_convert_item_handler(int32_t event, dlg_state *state, int32_t number);
// OK: every pair of names converted in order; the dialog stays open (always 0), reset after
// a conversion that went through (alert 25204), as it was otherwise.
int32_t dlg_convert_accept(dlg_state *state);
// A chosen name appended to a names field (after ", "), in double quotes when it holds a
// space, a single quote or a comma, in single quotes when it holds a double quote; 1.
int32_t dlg_convert_add_name(run_context *rc, ui_view *field, const char *name);
// A list of names joined by "," in at most 511 characters; a name that does not fit is left
// out.
void dlg_convert_join_names(run_context *rc, ca_list *names, char out[512]);

// ---- Comment viewer (module_comment.cpp) ----------------------------------------------------

// The current module's comment (the shell's current document, else the running report) in
// the modal window "ymbwrg" (kind 32); nothing without a current module. _open only opens it.
void dlg_module_comment(run_context *rc);
dlg_state *dlg_module_comment_open(run_context *rc);
// A module's comment text ("" without one).
std::string dlg_module_comment_text(run_context *rc, defhandle *module);
// The module information dialog "ymbwgi" of the current module (non-modal; its state, null
// without a current module): the creation and the last change, and the comment OK stores.
void dlg_module_info(run_context *rc);
dlg_state *dlg_module_info_open(run_context *rc);

// ---- Name lists (name_lists.cpp) --------------------------------------------------------------
// A dialog's editing of a module's list of names (definition-memory texts): the text list, the
// field for one name and the Add and Remove buttons. The editing state is two words in run
// memory: the field holds a name to add or the single selected one; the field was typed into.

// The state {0, 0}, and the list's names shown unselected; null when memory failed.
int32_t *namelist_fill(run_context *rc, ui_view *list, ca_list *names);
// The module's list replaced by the text list's entries, in their order.
void namelist_store(run_context *rc, ui_view *list, ca_list *names);
void namelist_selection_changed(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove,
                                int32_t *state);
void namelist_field_changed(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove,
                            int32_t *state);
// The field's name into the list (upper case with fold; at its place when sorted): 1, or 0 with
// 633 (no name) or 632 (already listed) said and the field's text selected.
int32_t namelist_add(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove, int32_t *state,
                     int32_t fold, int32_t sorted);
// The name in the field out of the list (635 when it is not listed), else the selected entries
// (633 when none is): 1 when something went.
int32_t namelist_remove(run_context *rc, ui_view *list, ui_view *field, ui_view *add, ui_view *remove,
                        int32_t *state, int32_t fold, int32_t sorted);
void item_disable(run_context *rc, ui_view *item);
void item_enable_value(run_context *rc, ui_view *item, int32_t value);
// Frees a run-memory value and says what is pending.
void dlg_free_value(run_context *rc, void *value);
// The name-list dialog "ymbwgr" of the current module: its access list, names in upper case
// and in order; OK stores them. Nothing without a current module.
void dlg_name_list(run_context *rc);

// ---- Module location and kinds (module_location.cpp) --------------------------------------

// Location 1 the file system, 0 the database; mask 1 any kind, 2 reports, 4 external queries,
// 8 libraries; whether the window offers the location.
struct dlg_location_data {
    int32_t location;
    int32_t mask;
    int32_t result;
    int32_t has_location;
};
// Asks where the module of an operation (10310 open, 10311 save as, 10312 delete, ...) is and
// which kinds are meant: 1 after OK with both written back, 0 after Cancel or a failure with
// both as they were. Without the location for 10312 and 10313. A connection to a database
// that keeps no modules leaves only the file system.
int32_t dlg_choose_module_location(run_context *rc, int32_t *location, int32_t *mask, int32_t operation);
// Its window opened and filled (window kind 29, or 30 without the location) over data, which
// must outlive it; null with the failure shown.
dlg_state *dlg_choose_module_open(run_context *rc, dlg_location_data *data, int32_t operation);
int32_t dlg_choose_module_item_handler(int32_t event, dlg_state *state, int32_t item);
// 1 when the run is connected to a database of a kind that keeps modules (server kinds 2 to 6).
int32_t dlg_connection_keeps_modules(run_context *rc);
int32_t dlg_choose_module_accept(dlg_state *state);

// ---- Layout object properties (layout_properties.cpp) -------------------------------------

// A drawing display as the layout property dialog sees it: its graphics and the group whose
// selected objects are edited, the document it shows, the display's option byte (bit 0: the
// fields' graphics keep their base attributes), the way from a graphic object to the
// definition object it shows, and what the display does after an object changed.
struct dlg_drawing_display {
    run_context *rc;
    vg_context *graphics;
    vg_object *root;
    shell_document_record *document;
    uint8_t options;
    defhandle *(*definition_of)(const dlg_drawing_display *display, const vg_object *object);
    void (*object_changed)(const dlg_drawing_display *display, vg_object *object);
    // The graphic object that shows a definition object, its region brought to the front
    // first (null: not shown); the one object selected, and shown.
    vg_object *(*object_of)(const dlg_drawing_display *display, defhandle *definition);
    void (*select)(const dlg_drawing_display *display, vg_object *object);
    void *host;
};
// A selected object: the graphic object, its type code (the codes of property 1) and its
// definition object (null: none).
struct dlg_layout_selection {
    vg_object *object;
    uint8_t type;
    defhandle *definition;
};
// Opens "ymbwlz" (window kind 44) over the selection, whose run-memory array it takes and
// frees on every path; its state, or null when it did not open (an object in a window of its
// own: 645; nothing to edit: nothing said).
dlg_state *dlg_layout_properties(dlg_drawing_display *display, dlg_layout_selection *items, int32_t count);
// The leaves selected below object: a selected group stands for everything it holds.
void gob_collect_leaf_objects(vg_object *object, std::vector<vg_object *> &leaves);
// The property dialog of the objects selected below object.
void dlg_display_selection_properties(dlg_drawing_display *display, vg_object *object);
// Command 210 on an editor window: the dialog of its display's selection.
void sel_layout_property_dialog(run_context *rc, ui_window *window);
// One object's value merged into item `item` (value kinds: 0 pop-list index, 1 check box,
// 2 16-bit number, 3 measure, 5 format mask text as a const char *).
void dlg_layout_merge_value(run_context *rc, shell_document_record *document, ui_view *view, int32_t value_kind,
                            intptr_t value, int32_t item, int32_t *states);
// A field's source type merged into item 201 and the mask list's state; *previous is the type
// text number of the fields read so far (0 before the first).
void dlg_layout_merge_source_type(run_context *rc, shell_document_record *document, dlg_state *state,
                                  uint32_t source, int32_t item, int32_t *states, int32_t *previous);
void dlg_layout_fill_masks(run_context *rc, dlg_state *state);
void dlg_layout_unit_labels(run_context *rc, dlg_state *state);
int32_t dlg_layout_accept(dlg_state *state);

// ---- Object text list "ymbsb" (object_texts.cpp) ------------------------------------------

// One entry of a list handed to the shell: a text (may be null) and the item id of the object
// of the current module it belongs to.
struct objlist_entry {
    const char *text;
    uint32_t object_id;
};
// A row: the entry it shows (-1 none) and its two labels.
struct objlist_row {
    int32_t entry = -1;
    bool used = false;
    ui_view *name = nullptr;
    ui_view *text = nullptr;
};
struct objlist_state {
    run_context *rc = nullptr;
    ui_view *container = nullptr;   // item 100
    ui_view *bar = nullptr;         // item 400
    int32_t count = 0, built_count = 0, visible = 0;
    ca_list *entries = nullptr;     // objlist_entry *, the caller's
    std::vector<objlist_row> rows;
    int16_t first_x = 5, second_x = 0, height = 0, first_width = 0, second_width = 0, position = 0;
    int32_t lookups = 0;            // objects looked up to fill rows, for the curious
};
// Builds the window the first time (its rows as many as fit), or refreshes it for a new list
// (the rows rebuilt only when the count changed), scrolled to the top, and opens it through
// the shell (kind 37); its state, or null after a failure, which is shown.
dlg_state *objlist_open(run_context *rc, const char *second_name, ca_list *entries);
// Fills the rows from the scroll position; reset forgets which entry each row showed.
void objlist_fill_rows(objlist_state *list, int32_t reset);
// The shell's list display: the window above, run modally; nothing without the shell.
void shell_show_object_texts(run_context *rc, ca_list *entries);
// Destroys the kept window with its state (at the shell's end).
void objlist_release(run_context *rc);
