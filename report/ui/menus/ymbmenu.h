// The runner's menus and its menu commands: the menus read once from the runner's resource
// file, the menu bar each window gets by its kind with the commands that make no sense there
// greyed, items kept in step across windows, and the command handler the shell calls.
//
// Entry points by file:
//   menu_bars.cpp   menu_load, menu_free, menu_build_window_bar, menu_set_item_in_windows,
//                   menu_set_item_everywhere, menu_printer_changed, shell_check_windows_saved,
//                   menu_commit_editor_edits, menu_load_toolbar, menu_offer_document_commands
//   commands.cpp    menu_runtime_command, menu_dispatch, menu_toggle_editor_window,
//                   menu_shell_main, menu_shell_main_with_editors, doc_open_and_run_file,
//                   doc_run_named_file
//   app_events.cpp  app_event_handler, app_parse_execute, app_accepts_initiate,
//                   app_start_request_create
//   execute_socket.cpp app_execute_listen, app_execute_stop, app_execute_release
//   module_names.cpp dlg_db_module_split_name
//   db_modules.cpp  dlg_select_db_module, dlg_db_module_list, dlg_db_module_fill,
//                   dlg_db_module_accept, dlg_db_delete_module, fe_save_module, doc_module_store,
//                   doc_close_module_store, doc_delete_from_database
//   layout_settings.cpp dlg_layout_settings, dlg_layout_settings_open, sel_object_properties
//   report_properties.cpp dlg_report_properties, dlg_report_properties_open
//   find_object.cpp dlg_find_object, dlg_find_object_open
//   documents.cpp   doc_save, doc_save_as, dlg_db_save_as, doc_save_current, doc_revert,
//                   doc_confirm_editors_open, shell_confirm_save_changes, shell_close_document,
//                   doc_open, doc_generate_run_only, doc_create_report_document,
//                   doc_create_module_document, doc_units_need_compiling, doc_open_completion,
//                   doc_new
//   program_units.cpp fe_get_object_unit, pu_create_unit_object, pu_destroy_unit,
//                   pu_list_position, pu_unit_observer, pu_compile_observer,
//                   pu_open_session
//   unit_editor.cpp pue_language_ui, pue_release_language_ui, pu_editor_open_for_object,
//                   dlg_program_unit_editor, pue_editor_notification, pue_find_editor_for_unit,
//                   pue_settle_document_editors, pue_close_window, pue_selector_changed,
//                   pue_unit_for_selection, pue_create_unit, pue_object_category, sel_program_units,
//                   shell_show_interpreter
//   connect.cpp     dlg_connect, dlg_connect_accept, dlg_connect_callback, shell_disconnect,
//                   shell_connect_state_changed (and the dialog's open and close steps)
//   documentation_reports.cpp doc_run_documentation_report
//
// Failures follow the run context's pending-error protocol (kinds 1 common area, 2 toolkit,
// 4 message number, 7 resource manager); every error a command raises is shown at its end.
#pragma once

#include <stdint.h>

#include <vector>

#include "bridge.h"
#include "kolvane.h"
#include "run_context.h"

struct ca_list;
struct shell_document_record;
struct deu_context;
struct pue_host;

// The menu tables hung on the shell record (shell_record::menu_table) from menu_load to
// menu_free: one pull-down a slot, as the resource manager's menu loader made it.
struct menu_tables {
    int32_t main_count;                 // 12 for the designer type, 4 for the others
    ui_menu_description main[12];
    ui_menu_description data_model[2];  // the data-model editor's Edit and Arrange
    ui_menu_description overview;       // the overview display's File
};

void menu_load(run_context *rc);
void menu_free(run_context *rc);
// The menu bar of a newly opened window of a kind (null: the application's bar), with the
// items that do not apply greyed.
void menu_build_window_bar(run_context *rc, int32_t kind, ui_window *window);
// Sets one item's attributes (a masked record) in the bar of every window of a list of
// shell_window_record *; stops at the first failure (pending).
void menu_set_item_in_windows(run_context *rc, ca_list *windows, int32_t command, const ui_menu_item_record *attrs);
// The application's bar, the shell's windows and every document's windows.
void menu_set_item_everywhere(run_context *rc, int32_t command, const ui_menu_item_record *attrs);
// The Undo item (32784) of every bar as the editor in front stands: "Undo" while its last
// command stands done, "Redo" once it was undone, greyed with no command to take back.
void menu_label_undo_item(run_context *rc, bool pending, bool undone);
// Gives the layout editor window of every open report the shell's printer (the toolkit
// window's printer part), after the user changed it; a failure is left pending.
void menu_printer_changed(run_context *rc);
// 1 when no editor window of the current document holds changes not yet committed.
int32_t shell_check_windows_saved(run_context *rc);
// The toolbar of an editor window (kinds 100, 101, 102) read from the resource file into
// view; null with message 3022 for another kind or a toolbar that cannot be read.
ui_view *menu_load_toolbar(run_context *rc, ui_view *view, void *ignored, int32_t kind);
enum { MENU_POPUP_COUNT = 6 };
// The six context menus of the editors (shell_record::popups), read at the shell's start and
// freed at its end; a menu that cannot be read is message 3021 and leaves its slot empty.
void menu_load_popups(run_context *rc);
void menu_free_popups(run_context *rc);
// Copies one item's attributes (those of mask) from the window's menu bar (source 1) or its
// toolbar (source 2) into a pop-up menu: 0, or the toolkit's failure code.
int32_t menu_copy_item_to_popup(run_context *rc, ui_window *window, ui_popup *popup, int32_t item, uint32_t mask,
                                int32_t source);
// A request for a context menu over an editor's drawing view: the position in the view, the
// kind of what is under the pointer (20 an OLE object) and that graphic object.
struct disp_view_event {
    ui_view *view;
    int16_t x, y;
    int32_t hit_kind;
    void *hit_object;
};
// Shows the context menu of the current document's editor that holds the view: the slot of
// the menu shown, or -1 when none was (not an editor's view, no such menu, or a failure,
// which is shown).
int32_t disp_view_event_handler(run_context *rc, const disp_view_event *event, void *argument);
// Maps a display's view into its window and gives it the focus when the window has none.
void disp_attach_view(void *display, ui_view *view, void *argument);
// The shell's per-document start and close routines of the designer: a new document shows
// no editor; closing it closes its parameter-form editor's display.
void doc_editors_start(run_context *rc, shell_document_record *document, void *argument);
void doc_editors_close(run_context *rc, shell_document_record *document);
// The designer's editor windows are windows of their own without a menu bar, so the commands
// on the current document are the main window's: Close, Save, Save As and Run Report are
// offered there while a document is open, and greyed again once the last one has closed.
void menu_offer_document_commands(run_context *rc);
// The in-place edit of a layout or parameter-form editor, committed before a command; this
// program has no such editor.
void menu_commit_editor_edits(void *view);

// The command handler of the runtime types: 1 handled, 0 not (the toolkit may then act).
int32_t menu_runtime_command(run_context *rc, int32_t command, void *argument);
// The designer type's dispatcher: 1 handled, 0 not. Commands 32667 to 32767 are the layout
// editor's OLE verbs and are taken here only.
int32_t menu_dispatch(run_context *rc, int32_t command, void *argument);
// Shows (mode 1), hides (2) or toggles (0) the current document's data-model (306), layout
// (307) or parameter-form (308) editor window; the document keeps the window while shown.
void menu_toggle_editor_window(run_context *rc, int32_t command, int32_t mode);
// Chooses a report file and runs it interactively to a destination (22051 screen, 22053
// printer, 22055 mail); 1 when the report was opened and handed to the run, else 0.
int32_t doc_open_and_run_file(run_context *rc, int32_t destination);
// Runs a named report file as doc_open_and_run_file runs a chosen one.
int32_t doc_run_named_file(run_context *rc, const char *name, int32_t destination);
// The documentation report of the connected database's report definitions (which 1,
// "guqdocpb") or of the libraries its reports attach (which 0, "guqdoclb"), run to the screen
// when the product file search finds it. Not connected, the connect dialog comes first;
// definition tables of an older level are refused with 828 (none) or 829.
void doc_run_documentation_report(run_context *rc, int32_t which);
// The interactive shell with the runner's menus, command handler and application events.
void menu_shell_main(run_context *rc);
// The same for the designer program: its editor maker for 306 to 308 and its own command
// handling go into the shell record.
void menu_shell_main_with_editors(run_context *rc,
                                  int32_t (*opener)(run_context *rc, shell_document_record *document, int32_t command),
                                  int32_t (*command)(run_context *rc, int32_t command, void *argument));

// The work the application events carry out once the loop runs: kind 0 the start-up (the
// command line's user id, then the application's menu bar).
struct ui_timer;
struct execute_listener;
struct shell_start_request {
    int32_t kind;
    run_context *rc;
    defhandle *module;
    struct ui_timer *timer;
    int16_t module_type;
    execute_listener *execute;  // another program's open requests, while the loop runs
    int32_t started;            // the start-up work (logon, menu bar) is over: requests may run
};
shell_start_request *app_start_request_create(run_context *rc);
// Another program of the same user asks the running program (types 1 and 2) to open a
// report: a socket named as the program ("k25des32", "brisolt32") in the user's private
// socket folder carries an initiate frame (the application's name; the answer comes as an
// acknowledgement whose value is 1 or 0) and a call frame of the execute text (answered by a
// done frame with the execute's answer, once the report's run ends; a request that comes
// during a run, or before the start-up work is over, waits for its end). A peer running as another user is refused unread.
// Listening starts with the window system and stops at the end of the outermost loop; a
// second copy of the program finds the name taken and leaves the requests to the first.
void app_execute_listen(ut_context *tk, shell_start_request *request);
void app_execute_stop(shell_start_request *request);
// Stops listening and frees the listener, with the start request.
void app_execute_release(shell_start_request *request);
// The window system's application callback: window system started (timer of 0 ms with a
// report, 300 ms without), About (3), Help, Exit, the application bar's commands (7), the
// start-up timer, and another program's initiate (33434: word 2 the application, answer in
// word 3) and execute (33767: word 2 the text, answer in word 3).
int app_event_handler(ut_context *tk, ui_event *event, void *start_request);
// An execute request's text: "open" in any case, then a file name between the first two
// double quotes (at most 511 characters looked at). 1 with the name, 0 when refused.
int32_t app_parse_execute(const char *text, char *name, size_t size);
// 1 when an initiate's application (a path with extension or a bare name) has the base name
// of this program type, ignoring case.
int32_t app_accepts_initiate(const char *application, int32_t program_type);

// The connect dialog "ymbwcn": items 0 user, 1 password, 2 database, 3 OK, 4 Cancel.
struct dlg_connect_state {
    run_context *rc;
    ui_window *window;
    ui_view *user, *password, *database;
};
// Runs the dialog modally until a logon succeeds or the user cancels.
void dlg_connect(run_context *rc);
// The same as a callback (0), for the interpreter's logon entry.
int32_t dlg_connect_callback(void *ignored, run_context *rc);
// Loads the dialog pre-filled from the last connect string (user and database only): 1, or
// 0 with the error shown.
int32_t dlg_connect_open(run_context *rc, dlg_connect_state *state);
// OK: logs on with the items joined into one connect string, then empties the password item.
// Non-zero when logged on (the dialog closes).
int32_t dlg_connect_accept(dlg_connect_state *state);
void dlg_connect_close(dlg_connect_state *state);
// Disconnect, and the menu state that follows the connection.
void shell_disconnect(run_context *rc);
void shell_connect_state_changed(run_context *rc);

// The database module dialog's typed name: trimmed, split at the first ":" into the name and
// a kind ("REPORT" mask 2, "QUERY" 4, "LIB" 8; none 14). 0 with the name, 531 for another
// kind, 508 for an empty name.
int32_t dlg_db_module_split_name(const char *text, char *name, size_t size, int32_t *mask);

// ---- Document commands (documents.cpp) ------------------------------------------------------

// A module named in a chooser: its name and kind mask (2 reports, 4 external queries, 8
// libraries, 14 any of them).
struct dlg_name_record {
    const char *name;
    int32_t mask;
};
// Writes a module to the store its record names: non-zero when it was written.
int32_t deffile_open_module(run_context *rc, struct defhandle *module);
// Writes the current document's module to its store; a module never saved is saved as. 1
// written.
int32_t doc_save(run_context *rc);
// Saves the current document's module under a name the user chooses (a file; the
// preferences may ask first where it goes). 1 saved.
int32_t doc_save_as(run_context *rc);
// The completion of a save-as chooser (mode 1 database, 2 file): 1 when the chooser may close
// (saved, or the user stopped), 0 to ask again.
int32_t dlg_db_save_as(run_context *rc, const dlg_name_record *record, int32_t mode);
// Saves the current module under the record's name (mask 2: a file); 1 saved.
int32_t doc_save_current(run_context *rc, const dlg_name_record *record);

// ---- Database modules (db_modules.cpp) -------------------------------------------------------

struct ros_store;
struct dlg_state;
// Takes a module the database module dialog named: non-zero when it was taken, 0 to ask again.
typedef int32_t (*dlg_db_module_callback)(run_context *rc, const dlg_name_record *record, int32_t one,
                                          void *user_data);
// The modules the dialog lists: the catalogue's report names (operation 10337) or the store's
// module rows.
struct dlg_db_module_list_record {
    ca_list *names = nullptr;
    std::vector<void *> rows;
};
// The dialog "ymbwdd" for an operation (10310 open, 10311 save as, 10312 delete, ...) over the
// modules of the kinds in mask, modal: 1 when the callback took a module, 0 after Cancel, a
// refused connection (825 for a database that keeps no modules) or an error.
int32_t dlg_select_db_module(run_context *rc, int32_t operation, int32_t mask, dlg_db_module_callback callback,
                             void *user_data, const char *initial);
// The dialog's record: the operation, the callback with its data, the kinds, the result (1 when
// the callback took a module) and whether the modal run goes round again.
struct dlg_db_module_data {
    int32_t operation;
    dlg_db_module_callback callback;
    void *user_data;
    int32_t mask;
    int32_t result;
    int32_t run_again;
};
// The dialog opened and filled over data, which must outlive it (window kind 13); null when
// it did not open (not connected, 825, or a failure shown).
dlg_state *dlg_select_db_module_open(run_context *rc, dlg_db_module_data *data, const char *initial);
// Null when the list could not be read (reported).
dlg_db_module_list_record *dlg_db_module_list(run_context *rc, int32_t mask, int32_t operation);
void dlg_db_module_list_free(run_context *rc, dlg_db_module_list_record *list);
void dlg_db_module_fill(dlg_state *state, const dlg_db_module_list_record *list, int32_t operation);
int32_t dlg_db_module_accept(dlg_state *state);
// The callback of operation 10312: the module deleted after the user agreed (20105); open
// copies of a deleted report become modules never saved. Always 1.
int32_t dlg_db_delete_module(run_context *rc, const dlg_name_record *record, int32_t one, void *user_data);
// Saves the current module under the record's name (mask 2 a file, else the database).
int32_t fe_save_module(run_context *rc, const dlg_name_record *record, run_busy_fn before, run_busy_fn after);
// The definition store on the run's connection, opened on first use (null with 825 reported);
// closed again by doc_close_module_store, at Disconnect and when the menus go.
ros_store *doc_module_store(run_context *rc);
void doc_close_module_store(run_context *rc);
// Command 105: a module of the user deleted from the database.
void doc_delete_from_database(run_context *rc);

// ---- Layout settings and the selection's properties (layout_settings.cpp) --------------------

// Command 400: the layout settings dialog "ymbwds" of the current report (window kind 7; the
// open one raised instead). OK and Apply store SETTINGS into the layout and the parameter
// form and have the layout editor apply it. _open gives its state (null: nothing opened).
void dlg_layout_settings(run_context *rc);
dlg_state *dlg_layout_settings_open(run_context *rc);
// Command 203 on an editor window: with nothing selected in the layout, its settings; with six
// or more objects selected the user agrees first (20110).
void sel_object_properties(run_context *rc, ui_window *window);

// ---- Find object (find_object.cpp) ------------------------------------------------------------

// Command 204: "ymbwnv" (window kind 33) over the current module's objects of the kind chosen;
// OK shows the editor that holds the named object (532 when there is none) and selects it in
// the layout. _open gives its state (null without a current module).
void dlg_find_object(run_context *rc);
dlg_state *dlg_find_object_open(run_context *rc);
// 1 when the current report has no window open but its editors, previewers and form, or the
// user agrees that they close (message 20125); else 0.
int32_t doc_confirm_editors_open(run_context *rc);
// Asks `message` about the current document's unsaved changes: 1 go on (no changes, No, or
// saved), 0 stop.
int32_t shell_confirm_save_changes(run_context *rc, int32_t message);
// Closes the current document and its module.
void shell_close_document(run_context *rc);
// Closes the current document and opens its module again from its store 500 ms later, after
// message 20107 when asked to. 1 when it acted, 0 without a document or when the user kept
// the other windows open.
int32_t doc_revert(run_context *rc, int32_t ask_first);
// What an open names: the module (a file name, or a database module's name) and, for the
// database, the mask of kinds looked for.
struct doc_open_request {
    const char *name;
    int32_t mask;
};
// Opens a module from the store of source kind 1 (database), 2 (binary file) or 3 (text
// definition file) as a new current document. 1 opened, 0 not (reported), the previous
// document current again.
int32_t doc_open_completion(run_context *rc, const doc_open_request *request, int32_t source_kind, void *data);
// A new empty report (1) or external query (2), named by message 10015, as the current
// document; null (reported) when it cannot be made.
shell_document_record *doc_new(run_context *rc, int32_t module_type);
// Opens a module the user chooses (a file; the preferences may ask first where it is) as the
// current document.
void doc_open(run_context *rc);
// Writes the current report as a run-only file the user names.
void doc_generate_run_only(run_context *rc);
// The document of an opened report (or run-only report), made current: units whose code may
// be out of date are compiled first, and when they fail message 736 is reported and they stay
// marked. Null (reported) when it cannot be made; the module stays the caller's then.
shell_document_record *doc_create_report_document(run_context *rc, defhandle *module, const char *name,
                                                  int32_t skip_start);
// The document of an external query or a library, made current.
shell_document_record *doc_create_module_document(run_context *rc, defhandle *module, const char *name);
// 1 while the document's units are marked as needing compiling.
int32_t doc_units_need_compiling(run_context *rc, shell_document_record *document);

// ---- Program units and the program-unit editor

// The program-unit object an object refers to and the trigger kind of that reference: a
// group's filter (2), a column's formula (4) or a parameter's validation (12), the format
// trigger (5) of boilerplate, graphics documents, frames and fields, and a button's format
// trigger or, without one, its action (13). Null (kind 0) for any other object.
defhandle *fe_get_object_unit(run_context *rc, defhandle *object, int32_t *kind);
// A new program-unit object of the current module with the trigger kind, hung from the
// owner's slot of that kind (a free-standing unit, kind 0, joins the module's unit list), and
// its live unit in the module's namespace. 0, or the code of the pending error.
uint32_t pu_create_unit_object(run_context *rc, int32_t trigger_kind, uint32_t owner_id, defhandle **out);
// The object's live unit destroyed; the object keeps its stored source.
uint32_t pu_destroy_unit(run_context *rc, defhandle *object);
// The index of the unit's entry in a sorted unit list, -1 when it has none.
int32_t pu_list_position(run_context *rc, const std::vector<qrounit_unit_lists::entry> &list, dep_progunit *unit);
// The session's observer of program-unit events (mask 0x2071), which menu_load gives the run:
// a unit made (1), destroyed (16) or given new text (32, 64) keeps the module's sorted unit
// lists in step while the lists exist and, in the designer, tells the shell's listeners
// (event 3 with {module, object}, event 162 with {unit, module}); before a unit compiles (8192)
// its declaration is generated for its trigger kind. Always 0.
// The run's language session for the program-unit dialogs and editors: made when the run has
// none, with pu_unit_observer on it. 0, or the error (pending).
uint32_t pu_open_session(run_context *rc);
struct pu_unit_event {
    void *first;
    void *second;
};
uint32_t pu_unit_observer(ca_context *context, uintptr_t ignored, uint32_t event, uintptr_t unit, uintptr_t rc);
// The one-shot observer the unit's next compile (event 64) calls: a declaration that could not
// be generated leaves its message on the unit, which stays invalid. Always 0.
uint32_t pu_compile_observer(ca_context *context, uintptr_t observer, uint32_t event, uintptr_t unit,
                             uintptr_t record);

// The run's language context for the environment's editor windows, made at first use over the
// run's language session (null, reported, when it cannot be made); every editor window it
// makes is adopted by the runner. Released when the menus are freed.
deu_context *pue_language_ui(run_context *rc);
void pue_release_language_ui(run_context *rc);
// Opens an editor window for a report object: on its unit when *unit names one; else with a
// new-unit code, a new unit of that code for the object and trigger (1 format trigger, 2 a
// button's action) made and shown, its object in *unit; else the environment's new unit.
// The window (also in *window), or null when it did not open.
ui_window *pu_editor_open_for_object(run_context *rc, defhandle **unit, int32_t code, int32_t trigger_index,
                                     defhandle *object, ui_window **window);
// Adopts an editor window the language context made: the host record, the four selectors
// (what to list; the kind of object; the object; its trigger or the unit) and the Apply,
// New, Delete and Close buttons; window 150 of its module's document. 0, or 1 (pending).
uint32_t dlg_program_unit_editor(run_context *rc, ui_window *window);
// The observer on the editor window's observer list: type 1 a unit was loaded (the selectors
// follow it), type 2 the window closes (the host is detached).
uint32_t pue_editor_notification(ca_context *context, uintptr_t key, uint32_t type, uintptr_t window,
                                 uintptr_t host);
// The edits of the document's editor windows settled before the document closes (applied,
// or as the editor's unsaved-changes question is answered): 1 to go on, 0 when the person
// cancelled or an edit could not be applied (its errors shown), the document then staying.
int32_t pue_settle_document_editors(run_context *rc, shell_document_record *document);
// The adopted editor window of the module's document that shows the unit, or null.
ui_window *pue_find_editor_for_unit(run_context *rc, defhandle *module, dep_progunit *unit);
// The closing routine of window 150: an untouched default trigger is dropped, an edit the window
// still holds is settled (applied), the host detached.
void pue_close_window(run_context *rc, void *host);
// The cascade of the selectors after a change at a level (programmatic: set by the runner).
void pue_selector_changed(pue_host *host, int32_t level, int32_t programmatic);
// The unit of the selected object and trigger (made when it has none), or null.
dep_progunit *pue_unit_for_selection(pue_host *host, int32_t trigger_index);
// A new unit of the code for the object (or the report's trigger) with its default source,
// given to the editor.
dep_progunit *pue_create_unit(pue_host *host, int32_t code, int32_t trigger_index, defhandle *object);
// The selector category of a single object (2 groups ... 10 buttons; 0 none).
int32_t pue_object_category(run_context *rc, defhandle *object);
// Report properties ("ymbwgp", command 300) of the current report: its state, or null when it
// did not open (no current report, or the window raised instead).
void dlg_report_properties(run_context *rc);
dlg_state *dlg_report_properties_open(run_context *rc);
// Command 123: the language environment's interpreter window (window 155), its current
// namespace the run's (a report's units when one is open).
void shell_show_interpreter(run_context *rc);
// Command 910 on an editor window: the program-unit editor of the trigger of each selected
// layout object (20110 first with six or more).
void sel_program_units(run_context *rc, ui_window *window);
