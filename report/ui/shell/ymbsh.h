// The runner's interactive shell: the shell record hung on the run context, its documents and
// the window lists every window of the user interface is kept in, the window opener and the
// dialog-item helpers, listener lists, drawing displays, named fonts, the object-tree table
// and the text operations the windows take from the language-support runtime.
//
// Entry points by file:
//   shell_main.cpp        shell_main, shell_busy_set, shell_busy_clear, shell_flush_message_list,
//                         shell_language_setting, shell_start_run_windows
//   window_lists.cpp      shell_set_current_document, shell_find_window_by_number,
//                         shell_find_window, shell_find_object_window, shell_find_window_record,
//                         shell_raise_window, shell_raise_object_window, shell_close_window,
//                         shell_remove_window_record, shell_destroy_window, shell_refresh_titles,
//                         shell_move_editor_window, shell_window_user_call, shell_window_event,
//                         shell_interpreter_event, shell_window_close_event,
//                         shell_document_create, shell_document_close, doc_assign_instance_number
//   window_opener.cpp     shell_find_resource_file, shell_open_resource_file,
//                         shell_load_resource_window, shell_load_resource_window_as,
//                         shell_open_window, shell_run_dialog, shell_window_title, fe_object_display_name
//   dialog_items.cpp      item_find_by_number, item_number_of_view, item_select_tab_page,
//                         item_field_select_all, dlg_track_item_changes, dlg_untrack_item_changes,
//                         dlg_untrack_item,
//                         item_enable_button_group,
//                         item_set_enabled, item_is_enabled, item_set_default,
//                         item_view_set_event_proc, dlg_group_radio_buttons
//   listener_lists.cpp    shell_listeners_*, shell_listener_registry_create
//   displays.cpp          disp_create, disp_destroy, disp_load_palette,
//                         disp_default_geometry, disp_initial_geometry, disp_create_graphics_object,
//                         pform_lp_name_font, pform_pf_name_font, disp_object_attr_set,
//                         disp_object_attr_get, disp_pick_inside_filled, disp_pick_near_filled,
//                         disp_graphics_message, disp_choose_zoom_font, disp_point_in,
//                         disp_point_near, disp_get_method_table_b, shell_call_object_handler,
//                         disp_window_colors, disp_setup_graphics_window, disp_image_import,
//                         disp_normalize_import, disp_image_export, disp_image_import_view,
//                         disp_image_reload_view, shell_dialog_layer_begin, shell_dialog_layer_end
//   view_items.cpp        gob_update_view_item, gob_reset_view_items, gob_get_object_geometry,
//                         gob_set_ruler_items
//   fonts.cpp             shell_lookup_resource_font, fe_lookup_font, fe_lookup_courier,
//                         menu_set_window_font
//   object_tree_table.cpp tree_table_create, tree_table_free, tree_find_nodes, tree_table_bucket,
//                         tree_table_enter, tree_table_forget
//   text_operations.cpp   shell_text_* (the language-support operations)
//
// Failures follow the run context's pending-error protocol: kind 1 common area, 2 toolkit,
// 4 message number, 7 resource manager, 8 graphics status.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kolvane.h"
#include "run_context.h"

struct ca_list;
struct defhandle;
struct disp_context;
struct dlg_drawing_display;
struct ui_font;
struct rem_resource_file;
struct vg_class;
struct vg_object;
struct vg_point;
struct vg_rect;
struct vg_tolerance;

struct shell_record;
struct shell_document_record;
struct shell_listener_list;
struct shell_listener_registry;

// ---- Records ------------------------------------------------------------------------

// A window entered in one window list: the opener's kind number, the definition object it
// shows (or null), the toolkit window, and the message number of its kind text (0: the window
// keeps the title of its resource).
struct shell_window_record {
    int32_t kind;
    defhandle *object;
    ui_window *window;
    int32_t title_message;
};

typedef void (*shell_close_fn)(run_context *rc, void *data);
typedef void (*shell_user_call_fn)(run_context *rc, void *object, intptr_t a, intptr_t b, intptr_t c);
// What executes a menu command, and what is told when a window of toolkit type 2 opens.
typedef void (*shell_menu_command_fn)(run_context *rc, int32_t command, ui_window *window);
typedef void (*shell_window_menu_fn)(run_context *rc, int32_t kind, ui_window *window);
typedef int32_t (*shell_window_title_fn)(run_context *rc, shell_document_record *document,
                                         shell_window_record *record, int32_t new_window);

// The user data of every window the shell opens with an event callback.
struct shell_window_event_record {
    run_context *rc;
    shell_document_record *document;
    shell_close_fn close;
    void *close_data;
    shell_user_call_fn user_call;  // kind-4 windows only
    void *user_object;
    int32_t kind;
};

// One open module (a report) of the shell. Word numbers of the original record are noted.
struct shell_document_record {
    run_context *rc;                   // 1
    defhandle *module;                 // 2
    void *module_record;               // 3, locked for the document's lifetime
    defhandle *parts[4];               // 4 to 7: layout, data model, parameter form, object lists
    void *language_binding;            // 10
    int32_t instance;                  // 12: 1 for the first copy of a module, 2 and up after
    ca_list *windows;                  // 13: shell_window_record *
    void *editor_words[3];             // 14 to 16
    void *parameter_form;              // 17, while the runtime parameter form is open
    void *view_state;                  // 18
    struct disp_surface *palette;      // 19, shared by the document's displays
    shell_listener_list *listeners;    // 20
    void *editor_state[3];             // 21 to 23
    int32_t skip_start;                // 24: opened only to be run
    ca_list *previewers;               // 25: open previewers of the run
    // The previewer title the layout record holds (run memory; null or empty: none).
    char *previewer_title;
    char *name;                        // module name (run memory)
};

// The shell record, zero-filled at start and owned by the run context (run_context::ui_shell)
// for the lifetime of shell_main.
struct shell_record {
    ca_list *windows;                  // shell_window_record * of windows of no document
    ca_list *documents;                // shell_document_record *, in opening order
    shell_document_record *current;
    void *printer;
    void *file_dialog;
    void *work_block;
    void *menu_table;
    int32_t started_with_report;
    ui_window *active_window;
    void *data_model_menus;
    int32_t switch_deferred;
    shell_document_record *pending_document;
    // The help context of the running menu command (0: none): help asked for meanwhile, in a
    // dialog the command opens, shows the topic "<context>window".
    int32_t help_kind_override;
    shell_listener_list *listeners;    // designer type only
    struct shell_tree_table *tree_table;  // designer type only
    shell_menu_command_fn menu_command;
    shell_window_menu_fn window_menu;
    // The designer's editor maker for Data Model, Layout and Parameter Form (306 to 308): 1
    // when it opened the editor; none in a program without the designer's editors.
    int32_t (*editor_opener)(run_context *rc, shell_document_record *document, int32_t command);
    // The designer's own handling of a command before the shell's (New, Close, Close All,
    // Run; the editors committed before a save): 1 when it carried the command out, 0 to let
    // the shell go on with it. None in a program without the designer's editors.
    int32_t (*designer_command)(run_context *rc, int32_t command, void *argument);
    // The drawing display of an editor window whose selection the layout property dialog
    // edits: 1 with *display filled, 0 for a window without one.
    int32_t (*drawing_display)(run_context *rc, ui_window *window, struct dlg_drawing_display *display);
    // Set while the run's definition store is the one the document commands opened.
    uint8_t own_store;
    void (*document_start)(run_context *rc, shell_document_record *document);
    void (*document_close)(run_context *rc, shell_document_record *document);
    shell_window_title_fn window_title;
    // The toolbar of a display window of the kind (100 to 102) loaded into the view; set by
    // the menus when they load, null in a program without them.
    ui_view *(*toolbar)(run_context *rc, ui_view *view, void *ignored, int32_t kind);
    uint32_t state_words[15];          // bit 0 of the ninth: busy
    // The window-system screen resolution read at start.
    int32_t screen_resolution[2];
    // The parameter form's field font "ymbf_lovparam", looked up by the first form (null before).
    ui_font *lovparam_font;
    // The designer's six context menus over its editors (report/ui/menus), null where none.
    struct ui_popup *popups[6];
    // The object navigators' states (objtree_navigator *, report/ui/objtree): none in the runner,
    // which binds no navigator.
    ca_list *navigators;
    // The object text list window's dialog state (report/ui/dialogs), kept once made.
    void *object_texts;
    // The printable area of the shell's printer (x, y, width, height in drawing units), which
    // the editor windows' rulers show; all zero without a printer.
    int32_t page_frame[4];
    // The open editor displays: pairs of words, the display's view record then its graphics
    // context (null until the first display registers).
    ca_list *displays;
};

// ---- Shell (shell_main.cpp) ----------------------------------------------------------

// The interactive main: starts the toolkit and the libraries the windows need, opens the
// main window, runs the event loop until the user quits and shuts down in reverse order.
// Failures are left as the pending error and shown.
void shell_main(run_context *rc);
// What a caller installs in the shell for its menus: loaded after the resource manager starts
// and freed before it stops; the command and window-menu entries of the shell record.
struct shell_menu_services {
    void (*load)(run_context *rc);
    void (*free)(run_context *rc);
    shell_menu_command_fn command;
    shell_window_menu_fn window_menu;
    // The window system's application events, in place of the shell's own (null: the shell's,
    // which only quit).
    ui_event_callback app_events;
    void *app_event_data;
    // The designer's editors and its command handling, given to the shell record (null: none).
    int32_t (*editor_opener)(run_context *rc, shell_document_record *document, int32_t command) = nullptr;
    int32_t (*designer_command)(run_context *rc, int32_t command, void *argument) = nullptr;
    // The end of the run's language environment, once the documents whose units live in it
    // have closed and before the window system its windows use goes (null: none to end).
    void (*language_end)(run_context *rc) = nullptr;
};
// shell_main with menus (null: none).
void shell_main_with(run_context *rc, const shell_menu_services *menus);
void shell_busy_set(run_context *rc);
void shell_busy_clear(run_context *rc);
void shell_flush_message_list(run_context *rc);
// The language setting of a program type: USER_NLS_LANG for types 2 and 7, KESTOR_NLS_LANG
// otherwise. 1 with the value in out (at most 255 characters), 0 when unset, -1 when the value
// is longer than 255 characters (message 3024 reported; the toolkit then starts without a
// language): a cut setting would start it in a language nobody asked for.
int32_t shell_language_setting(run_context *rc, char out[256]);
// The shell's answer to the formatter's warning: the message in an alert with OK and Cancel;
// 99 when Cancel was chosen, else 0.
int32_t shell_warn_or_ask_cancel(run_context *rc, int32_t number, const char *text);
// Starts the window system for the windows of a run of one report outside the shell, as the
// shell starts it for a program started with a report: single-document mode, so that no empty
// main frame stands behind the form, the status window and the previewers. 1 when this call
// started it (the caller shuts it down with uiwssh), 0 when it ran already or cannot start.
int32_t shell_start_run_windows(ut_context *toolkit);
// Installs the shell record (zero-filled, with its two lists) on the run context without
// starting the window system; what shell_main and hosts that drive the toolkit themselves use.
shell_record *shell_record_create(run_context *rc);
void shell_record_destroy(run_context *rc);

// ---- Documents and window lists (window_lists.cpp) -------------------------------------

// A document for a module, appended to the document list; its instance number counts the
// copies of the same module already open. Null with the error pending.
shell_document_record *shell_document_create(run_context *rc, defhandle *module, const char *name);
// The document's copy number among the open documents of the same module: one past the
// highest, 1 for the only one.
void doc_assign_instance_number(run_context *rc, shell_document_record *document);
// Closes every window of the document (previewers, dialogs, editors), then removes and frees it.
void shell_document_close(run_context *rc, shell_document_record *document);
void shell_set_current_document(run_context *rc, shell_document_record *document);
ui_window *shell_find_window_by_number(run_context *rc, int32_t kind);
ui_window *shell_find_window(run_context *rc, int32_t kind, defhandle *object);
shell_document_record *shell_find_object_window(run_context *rc, defhandle *object);
shell_window_record *shell_find_window_record(run_context *rc, shell_document_record *document, ui_window *window);
int32_t shell_raise_window(run_context *rc, int32_t kind);
int32_t shell_raise_object_window(run_context *rc, defhandle *object, int32_t kind);
void shell_close_window(run_context *rc, ui_window *window, shell_document_record *document, int32_t detach);
void shell_remove_window_record(run_context *rc, ui_window *window, shell_document_record *document);
// A listed window that its owner destroys itself (a previewer, the parameter form): its record
// leaves the list, and the event record the shell gave the window is freed and its callback
// taken off, so that nothing of the shell's outlives the window.
void shell_release_window(run_context *rc, ui_window *window, shell_document_record *document);
void shell_destroy_window(run_context *rc, shell_document_record *document);
void shell_refresh_titles(run_context *rc, shell_document_record *document);
void shell_move_editor_window(run_context *rc, ui_window *window, shell_document_record *from,
                              shell_document_record *to);
void shell_window_user_call(run_context *rc, ui_window *window, intptr_t a, intptr_t b, intptr_t c);
int shell_window_event(ut_context *toolkit, ui_event *event, void *data);
int shell_interpreter_event(ut_context *toolkit, ui_event *event, void *data);
int shell_window_close_event(ut_context *toolkit, ui_event *event, void *data);

// ---- Resource windows and the opener (window_opener.cpp) -------------------------------

// The runner's user-interface resource file ("ym.res" beside the message files, found by the
// product file search, or QUENDAL_YMB_RESOURCES): its path (1, or 0 when there is none), and
// the file opened (null with message 3023 pending).
int32_t shell_find_resource_file(run_context *rc, char path[512]);
rem_resource_file *shell_open_resource_file(run_context *rc);
ui_window *shell_load_resource_window(run_context *rc, const char *name);
ui_window *shell_load_resource_window_as(run_context *rc, const char *name, const char *resource_file);
int32_t shell_open_window(run_context *rc, ui_window *window, int32_t kind, shell_document_record *document,
                          defhandle *object, int32_t title_message, shell_close_fn close, void *close_data,
                          shell_user_call_fn user_call, void *user_object);
// A dialog window: entered as shell_open_window enters it (the description callback and its
// data are a kind-4 window's user call), then shown. 0, or the status of the failed step.
int32_t shell_run_dialog(run_context *rc, ui_window *window, int32_t kind, shell_document_record *document,
                         defhandle *object, int32_t help, shell_close_fn close, void *close_data,
                         shell_user_call_fn describe, void *describe_data);
int32_t shell_window_title(run_context *rc, shell_document_record *document, shell_window_record *record,
                           int32_t new_window);
// The document's module name, with " (n)" for its n-th copy (n >= 2); run memory, freed by the
// caller with rmem_free; null when memory fails.
char *fe_object_display_name(run_context *rc, shell_document_record *document);

// ---- Dialog items (dialog_items.cpp) -----------------------------------------------------

ui_view *item_find_by_number(run_context *rc, ui_view *root, int32_t number);
int32_t item_number_of_view(run_context *rc, ui_view *view);
void item_select_tab_page(run_context *rc, ui_view *tab_control, ui_view *view);
void item_field_select_all(run_context *rc, ui_view *field);
void dlg_track_item_changes(ut_context *toolkit, ui_view *dialog, ui_view *a, ui_view *b, ui_view *c);
// The tracking of dlg_track_item_changes taken off the dialog and its items again, each view
// given back the callback it had, before a closing dialog lets go of its views' callbacks. The
// dialog's tracking behind a handler put in front of it since (a tab control's in front of its
// parent's) is freed too, so the caller lets go of the callbacks before any event comes.
void dlg_untrack_item_changes(ut_context *toolkit, ui_view *dialog);
// That tracking taken off one item of a dialog still tracked, its record freed, so that
// another callback can take the item's place.
void dlg_untrack_item(ut_context *toolkit, ui_view *item);
void item_enable_button_group(ut_context *toolkit, ui_view *a, ui_view *b, ui_view *c);
void item_set_enabled(ut_context *toolkit, ui_view *view, int32_t enabled);
int32_t item_is_enabled(ut_context *toolkit, ui_view *view);
void item_set_default(ut_context *toolkit, ui_view *button, int32_t on);
void item_view_set_event_proc(run_context *rc, ui_view *view, ui_event_callback callback, void *data);
// Etched frames around the item groups that a box's resource names under "groups" (four item
// names a group: top, bottom, left, right), drawn on every paint of the box; installed on a
// box view and, below it, on its box children (on every view visited when all is set).
void dlg_group_radio_buttons(ut_context *toolkit, ui_view *view, int32_t all);

// ---- Listener lists (listener_lists.cpp) --------------------------------------------------

// Layout 0 and 2 callbacks get (run, user data, event, argument); layout 1 also the fire's mask.
typedef void (*shell_listener_fn)(run_context *rc, void *user_data, int32_t event, void *argument);
typedef void (*shell_listener_mask_fn)(run_context *rc, void *user_data, int32_t event, void *argument,
                                       uint32_t mask);
shell_listener_list *shell_listeners_create(run_context *rc);
shell_listener_registry *shell_listener_registry_create(run_context *rc);
uint32_t shell_listeners_destroy(run_context *rc, shell_listener_list *list);
uint32_t shell_listeners_add_c(run_context *rc, shell_listener_list *list, shell_listener_registry *registry,
                               shell_listener_fn callback, void *user_data, int32_t event);
uint32_t shell_listeners_add(run_context *rc, shell_listener_list *list, shell_listener_registry *registry,
                             shell_listener_mask_fn callback, void *user_data, int32_t event, uint32_t mask);
uint32_t shell_listeners_add_b(run_context *rc, shell_listener_list *list, shell_listener_registry *registry,
                               shell_listener_fn callback, void *user_data, int32_t event);
uint32_t shell_listeners_remove(run_context *rc, shell_listener_list *list, shell_listener_registry *registry);
uint32_t shell_listeners_fire(run_context *rc, shell_listener_list *list, int32_t event, void *argument);
uint32_t shell_listeners_fire_arg(run_context *rc, shell_listener_list *list, int32_t event, void *argument,
                                  uint32_t mask);
uint32_t shell_listeners_fire_b(run_context *rc, shell_listener_list *list, int32_t event, void *argument);

// ---- Drawing displays (displays.cpp) ---------------------------------------------------

// A display for one previewer, layout or parameter-form window or printer run: the graphics
// context with the run's memory, the class table given, units of 8192 per inch, the default
// font "ymbf_dflt" and the current document's palette. Null with the error pending.
disp_context *disp_create(run_context *rc, ut_context *toolkit, ui_event_callback callback, void *callback_data,
                          const void *mode_table, uint8_t mode_count, uint8_t second_mode_count,
                          const void *command_table, uint8_t command_count, const vg_class *class_table,
                          uint8_t class_count, ui_surface *surface);
void disp_destroy(run_context *rc, disp_context *display);
// The graphics editor's dialogs are windows of its own resource file, loaded through the
// resource manager's window layer and its control classes: begin starts them for the dialogs
// of one command (1 when it did), end gives that start back.
int32_t shell_dialog_layer_begin(ut_context *toolkit);
void shell_dialog_layer_end(ut_context *toolkit, int32_t started);
int32_t disp_load_palette(run_context *rc, disp_context *display);
// Opens the toolkit window of a display for a definition of kind 17 to 19 (the object; null:
// a layout): root and layer groups in the display, the layer inside the root, a window of at
// least 200 x 200 at the display's first geometry in the main window's colours, the
// window kind's toolbar and a graphics view ("vgid") of the root group 45 by 60 inches
// large. 0 with the three results, else the status with the error pending (3379: no window)
// and nothing left behind. The caller destroys the window, then the root group, both before
// the display, through which the window's view frees its record.
int32_t disp_setup_graphics_window(run_context *rc, disp_context *display, ui_event_callback callback,
                                   void *callback_data, int32_t kind, ui_window **window, struct vg_object **root,
                                   struct vg_object **layer, defhandle *object);
// The same for a graphics context of the caller's own record (an editor display whose
// context carries its editor's record rather than a display's).
int32_t disp_setup_graphics_window_on(run_context *rc, struct vg_context *graphics, ui_event_callback callback,
                                      void *callback_data, int32_t kind, ui_window **window, struct vg_object **root,
                                      struct vg_object **layer, defhandle *object);
// Command 29190 on a display's image view. Exporting the view's image is not offered by this
// program: the command says 821 at once and leaves nothing pending, so that the window stays
// usable. Returns 821.
int32_t disp_image_reload_view(disp_context *display, void *ignored, const char *file_name);
// The drawing import (the graphics editor's import dialog "vgibim"): what the user imports is
// made fit for a layout (symbols dropped, line widths and text wrapping set as the layout's
// own), added to the target group as the new selection, the old selection cleared, and the
// view item painted again; the display is marked changed. Symbols alone add nothing. 0, or
// the status with the failure shown and cleared.
int32_t disp_image_import(disp_context *display, struct vg_object *target, ui_view *view_item);
// The same for a graphics context of the caller's own record (an editor display).
int32_t disp_image_import_on(run_context *rc, struct vg_context *graphics, struct vg_object *target,
                             ui_view *view_item);
// Symbols out of the group and its groups; every shape's line width 2048; texts wrapped in
// their box without scaled fonts.
uint32_t disp_normalize_import(struct vg_context *graphics, struct vg_object *group);
// The drawing export (the export dialog "vgibex" on the target window): copies of the
// selected objects under the source group (in mode 100 without the layout editor's page
// outlines, class 15) in a group of their own, destroyed after the dialog. 823 when nothing is left to export.
int32_t disp_image_export(disp_context *display, struct vg_object *source, ui_window *target, int32_t mode);
int32_t disp_image_export_on(run_context *rc, struct vg_context *graphics, struct vg_object *source,
                             ui_window *target, int32_t mode);
// Command 29186: an image into the display's current view through the graphics system's
// image import. This build's graphics system brings no images in that way: the command says
// 820 and leaves nothing pending. Returns 0 or 820.
int32_t disp_image_import_view(disp_context *display, void *ignored, const char *file_name);
int32_t disp_image_import_view_on(run_context *rc, struct vg_context *graphics, ui_view *view,
                                  const char *file_name);
// Window geometry rules; attributes take position and size (mask 0x30).
void disp_default_geometry(run_context *rc, ui_window_attrs *attrs);
void disp_initial_geometry(run_context *rc, ui_window_attrs *attrs, defhandle *object);
vg_object *disp_create_graphics_object(run_context *rc, disp_context *display, uint32_t value1, uint32_t value2);
ui_font *pform_lp_name_font(disp_context *display, void *ignored, int32_t power);
ui_font *pform_pf_name_font(disp_context *display, void *ignored, int32_t power);
void disp_object_attr_set(disp_context *display, vg_object *object, uint32_t value, int32_t *changed);
// The object's selected bit set to the value through the graphics context; changed tells whether
// it was not so before.
void disp_object_attr_get(struct vg_context *graphics, vg_object *object, uint32_t value, int32_t *changed);
// Pick inside and pick near of the standard shapes (arc to symbol) as if they were filled and
// edged: the class's own pick with both pattern bytes at 1 while it runs; other classes pick
// nothing. Class-table slots of the editors' displays.
// The window rectangle (the restored one of a maximised or minimised window) and bit 0 of
// UIFLAGS (the view not open) into the definition's WINDOW_X to WINDOW_HT and UIFLAGS.
void editor_store_view_state(run_context *rc, struct vg_context *ctx, defhandle *definition, ui_window *window);
uint32_t disp_pick_inside_filled(struct vg_context *ctx, vg_object *object, const vg_point *p,
                                 const vg_tolerance *t, vg_object **hit);
uint32_t disp_pick_near_filled(struct vg_context *ctx, vg_object *object, const vg_point *p, const vg_tolerance *t,
                               vg_object **hit);
void disp_graphics_message(uint32_t status, run_context *rc);
// Commits the display's pending command (the command table's commit entry of its row) on the
// object given, the drawing's root; nothing when no command is pending.
void shell_call_object_handler(disp_context *display, vg_object *object);
// The main window's foreground and background (of window 201, else of a window made from
// the attributes for the question) allocated in the palette's colour map, which becomes the
// attributes' colour map; nothing without a palette. A window that cannot be made is 3379.
void disp_window_colors(run_context *rc, ui_window_attrs *attrs, struct disp_surface *palette);
// The graphics system's point-in or point-near test of an arc, line, oval, polygon, rectangle,
// text or symbol at (x, y) in drawing units, with its edge and fill counted as drawn for the
// test (a transparent part still picks the shape); 1 when it is hit, 0 otherwise and for
// every other class.
int32_t disp_point_in(disp_context *display, vg_object *object, int32_t x, int32_t y, const vg_tolerance *tolerance);
int32_t disp_point_near(disp_context *display, vg_object *object, int32_t x, int32_t y,
                        const vg_tolerance *tolerance);
// The layout-editor class table of this program (18 classes): the graphics system's classes
// with the two point tests above for the shapes, and drawing classes 3 to 9 and their field
// classes without editing methods. Returns the count.
int32_t disp_get_method_table_b(const vg_class **table);
// The font of a display window for a new zoom: with bit 0x100 in flags, force 0, and no font
// yet or a changed size or scale, the closest font no wider than new size / new scale (drawing
// units, both axes) on the window's screen becomes the display's default font, the window's
// font (when there is a window) and *font.
void disp_choose_zoom_font(run_context *rc, disp_context *display, ui_window *window, const int32_t old_size[2],
                           const int32_t old_scale[2], int32_t graphic_type, const int32_t new_size[2],
                           const int32_t new_scale[2], uint32_t flags, int32_t force, ui_font **font);

// ---- Ruler items (view_items.cpp) ----------------------------------------------------------
// The graphics contexts are the designer's displays (the field class's record first).

// The rulers of the window given the object's outer box (its bounding box brought up to date);
// without an object they are redrawn.
void gob_update_view_item(struct vg_context *ctx, struct vg_object *o, ui_window *window);
// The four words of the rectangle to each ruler item of the window (toolkit event 32769).
void gob_reset_view_items(struct vg_context *ctx, const struct vg_rect *rect, ui_window *window);
// The object's geometry to the rulers (for the OLE container): with inner its geometric box
// less its line width, else its outer box; without an object the rulers get no rectangle.
void gob_get_object_geometry(struct vg_context *ctx, struct vg_object *o, ui_window *window, int32_t page,
                             int32_t inner, int32_t damage);
// Each ruler item of the window: redrawn without a rectangle; else (unless damage) the
// rectangle damaged in the item's coordinates, and its values sent, the shell's page frame in
// their place with page.
void gob_set_ruler_items(struct vg_context *ctx, const struct vg_rect *rect, ui_window *window, int32_t page,
                         int32_t damage);

// ---- Fonts (fonts.cpp) ---------------------------------------------------------------------

ui_font *shell_lookup_resource_font(run_context *rc, const char *name, int32_t power, ui_surface *surface);
ui_font *fe_lookup_font(run_context *rc, const int32_t target[2], ui_surface *surface, int32_t weighted,
                        int32_t smaller_only);
ui_font *fe_lookup_courier(run_context *rc, const int32_t target[2], ui_surface *surface, int32_t weighted,
                           int32_t smaller_only, int32_t *best_dx, int32_t *best_dy);
// Makes a font the window's own (its font selection record): 0, or 1 with a toolkit error
// (kind 2) pending.
int32_t menu_set_window_font(run_context *rc, ui_window *window, ui_font *font);

// ---- Object-tree table (object_tree_table.cpp) ----------------------------------------------

struct shell_tree_node {
    void *view;
    defhandle *module;
    uint8_t kind;
    defhandle *object;
    void *value;
    shell_tree_node *next;
};
struct shell_tree_table {
    shell_tree_node *buckets[23];
};
shell_tree_table *tree_table_create(run_context *rc);
void tree_table_free(run_context *rc);
// Kinds below 59: a new ca_list of every matching value (the caller destroys it); other kinds:
// the value found, or null.
void *tree_find_nodes(run_context *rc, void *view, defhandle *module, defhandle *object, int32_t kind);
int32_t tree_table_bucket(run_context *rc, void *view, defhandle *module, defhandle *object, int32_t kind);
// Enters a node under its key (0, or 1 when memory runs out), and forgets every key of a node
// the navigator deleted.
int32_t tree_table_enter(run_context *rc, void *view, defhandle *module, int32_t kind, defhandle *object, void *node);
void tree_table_forget(run_context *rc, void *view, void *node);

// ---- Language-support operations (text_operations.cpp) --------------------------------------

int32_t shell_text_compare(run_context *rc, const char *a, const char *b);
int32_t shell_text_collate(run_context *rc, const char *a, const char *b);
int32_t shell_text_name_compare(run_context *rc, const char *a, const char *b);
// Copy and append into a destination of size bytes, always NUL-terminated.
void shell_text_copy(run_context *rc, char *destination, size_t size, const char *source);
void shell_text_append(run_context *rc, char *destination, size_t size, const char *text);
void shell_text_upper(run_context *rc, char *destination, size_t size, const char *source);
int32_t shell_text_characters(run_context *rc, const char *text, size_t length);
int32_t shell_text_charset(run_context *rc);
