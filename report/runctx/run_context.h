// The report run context and the services every report-side routine stands on: numbered
// messages and their ten arguments, the pending error and its display, error frames, the
// trace file with timing statistics, run parameters, search paths and small run utilities.
//
// Entry points by file:
//   messages.cpp       msg_init, msg_text, err_set_message_arg, err_report_message, ...
//   pending_error.cpp  err_report_pending, err_capture_stack, err_format_common_area_entry
//   error_frames.cpp   errfr_* (frames of message code and argument texts)
//   trace.cpp          trc_* and stat_* (trace file, timing statistics, millisecond clock)
//   run_params.cpp     run_param_* (parameter sets of a module), run_logon_userid
//   search_paths.cpp   path_* and tmp_* (search-path lists, file lookup, temporary names)
//   run_utilities.cpp  util_* (hash and class tables, number texts, keyword tables),
//                      svc_append_arg, svc_join_args (a service run's argument vector)
//   run_context.cpp    run_context_create and _destroy, the run's own memory (rmem_*) and the
//                      run-control services these routines call (fe_*), here because run
//                      control stands above them
//
// One thread per run context. The message facility and the current-run pointer are
// process-wide (messages.cpp).
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <stdint.h>

#include <string>

#include "ca_context.h"
#include "ca_list.h"

struct defhandle;
struct run_context;
struct errfr_frame;

// ---- Pending error -------------------------------------------------------------------

enum {
    ERR_PENDING_SHOWN = 2,  // flags bit: already displayed
    ERR_PENDING_SET = 4,    // flags bit: an error is pending
};

enum {
    ERR_KIND_NONE = 0, ERR_KIND_COMMON = 1, ERR_KIND_TOOLKIT = 2, ERR_KIND_COMMON_CODED = 3,
    ERR_KIND_REPORT = 4, ERR_KIND_5 = 5, ERR_KIND_STORE = 6, ERR_KIND_RESOURCE = 7,
    ERR_KIND_GRAPHICS = 8, ERR_KIND_9 = 9, ERR_KIND_10 = 10, ERR_KIND_11 = 11, ERR_KIND_12 = 12,
};

// A copy of one common-area error entry kept for later display.
struct run_saved_error {
    uint32_t code;
    int32_t count;
    char **texts;
    uint32_t marker;  // 13 empty, 1 captured for a pending error
};
enum { ERR_SAVED_EMPTY = 13, ERR_SAVED_CAPTURED = 1 };

// The ten message arguments of a run; bit i of `owned` means slot i is this run's copy.
struct run_message_args {
    char *slots[10];
    uint16_t owned;
};

// ---- Trace and timing ----------------------------------------------------------------

enum {
    TRC_OPT_ERR = 1, TRC_OPT_PRF = 2, TRC_OPT_BRK = 4, TRC_OPT_APP = 8, TRC_OPT_QRO = 16,
    TRC_OPT_SQL = 32, TRC_OPT_TIMESTAMP = 64, TRC_OPT_ALL = 127, TRC_OPT_KEEP = 128,
};
enum { TRC_MODE_APPEND = 1, TRC_MODE_REPLACE = 2 };
enum { TRC_PENDING_MAX = 160 };

struct trc_settings {
    uint8_t mode;
    uint8_t options;
    char *file_name;
    int32_t active;
    int32_t depth;
    int32_t first_write;
    char *pending[TRC_PENDING_MAX];
    int32_t pending_count;
    // The database and user the last header named: a logon to the same ones repeats no header.
    char *header_target;
};

enum { STAT_OPERATIONS = 17 };

struct run_timing {
    int32_t on;
    int32_t start;
    int32_t report_time;
    int32_t database_time;
    int32_t statement_total;
    int32_t second_total;
    int32_t operation_totals[STAT_OPERATIONS];
};

// ---- Run options (filled from the command line by run control) ----------------------

struct run_options {
    const char *report;        // the `report` option, or null
    const char *userid;
    const char *tracefile;
    const char *tracemode;     // a value word (message 32450 or 32451), or null
    ca_list *traceopts;        // option words (NUL-terminated texts), or null
    const char *errfile;
    const char *profile;
    const char *paramform;     // given when not null
    int32_t batch;
    int32_t rundebug;
    // System-parameter options: message numbers (0 when not given), texts, copies (-1 none).
    int32_t printjob, mode, background, orientation, destype;
    const char *decimal, *thousands, *currency, *desformat, *desname;
    int32_t copies;
    // The rest of the command line (run control fills it; texts are run-memory copies).
    int32_t show_param_form;
    const char *cmdfile, *term, *logfile, *keyin, *keyout, *hfkname;
    int32_t array_size, readonly, buffers, long_chunk, type1_setting;
    int32_t page_width, page_height;     // 1/10000 units; -1 when not given
    int32_t onsuccess, onfailure;        // 25120 commit, 25121 rollback, 25122 nothing
    int32_t tracemode_word;              // 32451 / 32452, 0 when not given
    int32_t autocommit, nonblocksql;
    const char *webscreen, *webformat, *schedule, *tolerance, *roles, *module;
    // Set by QUENDAL_WEBREQUEST: the user parameters came from a web request, so none of them
    // may be pasted into a query as a lexical reference.
    int32_t web_request;
};

// ---- Engine records the run services name ----------------------------------------------

// A query manager statement as the trace sees it: text and the fetched row's columns.
struct trc_row_column {
    const char *name;
    const char *value;  // trace text of the value; null for a null value
};
struct trc_statement {
    const char *text;
    int32_t column_count;
    const trc_row_column *columns;
    int32_t timing_switch;
    int32_t operation_times[STAT_OPERATIONS];
    int32_t further_time;
};

struct rt_query {
    const char *name;
    trc_statement *statement;  // null when the query has none
    int32_t has_cursor;
    int32_t left_out_of_statistics;
};
struct rt_column {
    const char *display_name;
};
struct rt_group {
    const char *name;
    int32_t counters[2];
};
// A formatter object: its type code and its name in the formatter's name table.
struct fmt_object {
    int32_t type_code;
    const char *name;
};
// A program unit as the language environment describes it.
struct rt_program_unit {
    const char *name;
    uint32_t kind_flags;
};

// ---- Search paths --------------------------------------------------------------------

enum { PATH_HOME = 0, PATH_PRINTERS = 1, PATH_TEMP = 2, PATH_GENERAL = 3, PATH_REPORTS = 4, PATH_ROWS = 5 };

enum : uint32_t {
    PATH_DB = 1, PATH_FILES = 2, PATH_BARE = 4,
    PATH_RDF = 8, PATH_REX = 16, PATH_REP = 32, PATH_DOZ = 64, PATH_SQL = 128,
    PATH_PRT = 256, PATH_OGD = 512, PATH_CGM = 1024, PATH_ODF = 2048, PATH_OIF = 4096,
    PATH_TIF = 8192, PATH_JFI = 16384, PATH_BMP = 32768, PATH_PIC = 65536, PATH_PCX = 131072,
    PATH_SCR = 262144,
};

// ---- Run context ---------------------------------------------------------------------

typedef void (*run_message_hook)(run_context *rc, const char *text);
typedef int32_t (*run_busy_fn)(run_context *rc, int32_t a, int32_t on);
typedef int32_t (*run_cancel_fn)(run_context *rc);
// Progress of the output run: detail -1 at the start of the data phase, else the number of the
// page being formatted (detail 0 only carries a value); the end of the run's pages.
typedef void (*run_progress_fn)(run_context *rc, int32_t detail, int32_t value);
typedef void (*run_finish_fn)(run_context *rc);
// Told of each file an output writer finishes beside its document (pictures, the bookmark file,
// the renamed document); a non-zero answer stops the writer's operation with that value.
typedef int32_t (*run_output_file_fn)(run_context *rc, const char *file_name);
typedef int32_t (*run_logon_fn)(run_context *rc, const char *connect);
// Runs the validation trigger of a user parameter with a value; 1 when it accepts it.
typedef int32_t (*run_validate_fn)(run_context *rc, defhandle *parameter, const char *value);
struct util_number_mask;
// The formatter's number-mask parser: compiles a mask into `out` (what it allocates hangs on
// out->made and is released by the paired call); 0 on success.
typedef uint32_t (*run_mask_parse_fn)(run_context *rc, const char *mask, util_number_mask *out);
typedef void (*run_mask_release_fn)(run_context *rc, util_number_mask *mask);
// The formatter's number formatting: the decimal number text under a mask (empty: the default
// format) into out (size bytes, NUL-terminated); 0 on success.
typedef uint32_t (*run_mask_format_fn)(run_context *rc, const char *mask, const char *number, char *out,
                                       size_t size);
// The runtime's interactive main window: runs it until the user leaves it.
typedef void (*run_shell_fn)(run_context *rc);
// Answers whether the store holds a module of that name for a type mask.
typedef int32_t (*run_store_lookup_fn)(run_context *rc, const char *name, uint32_t type_mask);
// The formatter's warning: shows run message `number` with argument 0 the text (further
// arguments as the caller set them); 99 when its user chose to cancel the run.
typedef int32_t (*run_warning_fn)(run_context *rc, int32_t number, const char *text);

struct run_hash_table;
struct run_class_table;
struct qrolib_environment;
struct runtime_session;   // a language context (the language environment's dep_session)

// A report handler of the current formatting run: an event id and its callback, which gets
// a private copy of the event record and the record's first 16 bits.
typedef int32_t (*run_report_handler_fn)(run_context *rc, void *event, uint16_t first_word);
struct run_report_handler {
    uint16_t id;
    run_report_handler_fn callback;
};

struct ui_window;
struct ui_view;
// The runtime's answer to a question of the language environment (request, mode, text):
// *answer 1 yes; 0 or the environment's code. Its request to open a unit's editor.
typedef uint32_t (*run_confirm_fn)(ca_context *context, uintptr_t ignored, run_context *rc, uint32_t request,
                                   int32_t mode, const char *text, int32_t *answer);
typedef void (*run_open_editor_fn)(void *ui, void *unit, uint32_t request, int32_t position);
// A node of a resource window's layout tree: a view and the nodes laid out inside it.
struct run_layout_node {
    ui_view *view;
    run_layout_node *first_child, *next;
};

// What a run asks of the windows it does not own: the answers of alerts and of the module
// file dialog, the compile of a report's program units, the language environment's
// command interpreter, and the runtime user interface's windows and help. The runtime's
// windows fill it; tests script it; without one an alert takes its default button, a file
// dialog is cancelled, nothing is compiled and no interpreter command runs.
// An open window of the design-time shell and the definition object it shows.
struct run_shell_window {
    int32_t kind;
    struct defhandle *object;
    ui_window *window;
    int32_t help_context;
};
// The design-time shell of an interactive program: its two lists, the open windows (run
// memory, run_shell_window *), the file-dialog record, and the callback the shell calls for a
// window that shows a changed object (none: nothing is called).
struct ui_file_dialog;
struct run_shell {
    ca_list *list1, *list2;
    ca_list *open_windows;
    ui_file_dialog *file_dialog;
    void (*window_callback)(run_context *rc, run_shell *shell, run_shell_window *entry, int32_t flags);
};

struct run_dialog_services {
    // The button chosen, 1, 2 or 4, of an alert showing `text` with up to three buttons
    // (message numbers, 0 absent) and a default button.
    int32_t (*alert)(run_context *rc, int32_t kind, const char *text, const int32_t buttons[3], int32_t default_button);
    // A chosen file name into `out` (size bytes): 1, or 0 when cancelled.
    int32_t (*choose_file)(run_context *rc, int32_t dialog_type, uint32_t kind_flags, const char *initial, char *out,
                           size_t size);
    // Compiles the module's program units: the number of units with errors.
    int32_t (*compile_units)(run_context *rc, defhandle *module);
    // Runs one interpreter command with echo in the interpreter of a language context (the
    // run's own, or one a conversion made for itself): 0 done, nonzero failed.
    int32_t (*interpret)(run_context *rc, runtime_session *context, const char *command);
    // Raises the interactive window of that number: nonzero when it is open.
    int32_t (*raise_window)(run_context *rc, int32_t number);
    // The window of that name from the runtime's user-interface resources, with its layout
    // tree; null with the run's pending error set when it cannot be loaded.
    ui_window *(*load_resource_window)(run_context *rc, const char *name, run_layout_node **layout);
    // The view of a resource window by its numeric name (null: none), and a view's number
    // (0: none).
    ui_view *(*item_by_number)(run_context *rc, ui_view *root, int32_t number);
    int32_t (*number_of_item)(run_context *rc, ui_view *view);
    // Lays a resource window out again over its layout tree: 0 or a toolkit code.
    int32_t (*layout_window)(run_context *rc, ui_window *window, run_layout_node *layout);
    // Shows the help of a message; opens the help file.
    void (*message_help)(run_context *rc, int32_t message, const char *text);
    void (*help_open)(run_context *rc);
    // The runtime's main window (null: none; the run has no interactive window).
    ui_window *main_window;
    // The language environment's user-interface context: installs the runtime's answer to
    // its questions and its request to edit a program unit; 0 or its code.
    int32_t (*install_language_callbacks)(run_context *rc, run_confirm_fn confirm, run_open_editor_fn open_editor);
    // Opens the program-unit editor on a unit.
    void (*program_unit_editor)(run_context *rc, void *unit);
    // The shell's documents: the current one (null: none, the shell's window updates held
    // meanwhile), the window showing one (found or made; null with the pending error set),
    // a window destroyed, and the shell's listeners told of an event.
    int32_t (*set_current_document)(run_context *rc, struct shell_document *document);
    ui_window *(*window_for_document)(run_context *rc, struct shell_document *document);
    void (*destroy_window)(run_context *rc, ui_window *window);
    void (*fire_listeners)(run_context *rc, int32_t event, void *data);
    // The converter's conversion dialog over the conversion request: the dialog's result
    // (0 every conversion done, 1 otherwise).
    int32_t (*report_creation)(run_context *rc);
    void *data;
};

// Report variables (columns, parameters, placeholders) read and written by name, as the
// precompiler's get and put statements do for the built-in user exits. get answers 1 with
// the value's text (at most size - 1 bytes, NUL-ended), 0 when there is no such variable;
// put answers 1 when written.
struct run_variable_access {
    int32_t (*get)(run_context *rc, const char *name, char *value, size_t size);
    int32_t (*put)(run_context *rc, const char *name, const char *value);
    void *data;
};

// A built-in user exit of the runner: the command text in, 0 out; a message for the
// dispatcher to report goes into the error text (error_size bytes). Run control installs
// the table of them at run start (run_context::builtin_exits), ended by an empty row, and
// the report engine's dispatcher looks a called exit up there before any exit library.
typedef int32_t (*uexit_fn)(const char *command, char *error, size_t error_size);
struct uexit_entry {
    const char *name;
    uexit_fn exit;
    int32_t language;
};

// The OLE objects of a report as the definition store reaches them. The container sits above
// the definition code, so run control hands these entries over when the run is made; a run
// without them keeps a module's objects as their stored bytes alone.
struct defobj_module;
struct fmt_state;
struct run_ole_calls {
    // The module's object holder, made when a module is made or loaded, released with it.
    int32_t (*open_object_storage)(run_context *rc, struct defobj_module *module);
    int32_t (*release_object_storage)(run_context *rc, struct defobj_module *module);
    // A boilerplate object's stored bytes (a whole compound file) into the module's object
    // storage as the object of `item`: 0, or the message that stops the load (4004).
    int32_t (*object_from_store)(run_context *rc, struct defobj_module *module, uint32_t item, const void *bytes,
                                 size_t size);
    // The formatting run's objects (its holder, and the copier its OLE fields are read with),
    // made when the run starts and released with its formatter state.
    int32_t (*open_run_objects)(run_context *rc, struct fmt_state *state);
    int32_t (*release_run_objects)(run_context *rc, struct fmt_state *state);
};

// What a character-mode destination and a graphics display ask of the layers above the
// formatter when it finishes or draws them: run control's mail and graphics batch service, and
// the output drivers' printer port. A report run installs them in its context; a run without
// them opens no printer or mail output and draws no graphics display.
struct run_destination_calls {
    // A new temporary attachment name "mpXXXXXX" with the text of `message` appended; null
    // when none can be made.
    char *(*mail_temp_file_name)(run_context *rc, int32_t message);
    // Mails the file to the recipients; 0 or the mail message that was reported.
    int32_t (*mail_send_output)(run_context *rc, const char *file_name, const char *recipients, int32_t delete_file);
    // Sends the file to the printer's port; 0, or 1848 pushed when it cannot.
    uint32_t (*print_file)(run_context *rc, const char *file, const char *printer, void *caller_data, int32_t copies,
                           int32_t delete_file);
    // Runs the service for a graphics display with its state (a svc_display_state); 0 or the
    // start's code, also on the error stack.
    uint32_t (*run_service)(run_context *rc, int32_t service, int32_t count, char **vector, void *state);
};

struct run_context {
    int32_t program_type;   // 1 to 7
    int32_t mode_value;
    ca_context *ca;         // main common-area context; its language record is the run's
    ca_list *keywords;      // command-line option descriptors (ca_option *)
    // A keyword list the run's caller parsed the next RUN_SHARE_SETUP child's command line
    // into (a server's check of the request), which that child's run_init takes as its own
    // instead of parsing the same line again; left here (the caller's still) when the child
    // fails before it reads its line.
    ca_list *parsed_keywords;
    run_message_hook message_hook;
    int32_t hook_active;
    ca_list *message_list;  // run-memory texts
    char *last_message;
    int32_t last_message_number;
    int32_t console_output;
    int32_t pending_kind;
    uint32_t pending_code;
    uint32_t pending_flags;
    run_saved_error saved_error;
    run_message_args *message_args;
    errfr_frame *error_frame;
    run_options *options;
    trc_settings *trace;     // made by trc_settings_create; null until then
    run_timing timing;
    ca_list **search_paths;  // PATH_ROWS lists, or null
    uint8_t search_paths_borrowed;   // the lists are the parent run's (path_borrow_search_paths)
    uint8_t config_message_shown;    // a configuration variable's value was refused with a message
    ca_list *param_lists;
    defhandle *current_module;
    // How a module is named (the trace header's): the definition model sets it when it makes a
    // module, as only it knows where a module keeps its name.
    std::string (*module_name)(run_context *rc, defhandle *module);
    void *current_module_record;
    defhandle *current_parts[4];
    const char *connect_string;
    void *database;          // the run's database connection
    void *store_context;     // the definition store's utility context (ut_context)
    void *store;             // the definition store's session on the database (ros_store)
    ca_list *store_cursors[2];  // the session's cursor records (object list, column list), or null
    ca_list *database_modules;  // open modules stored in the database, each holding its row lock
    uint8_t reading_source_module;  // a stored query module is being read as a query's source
    const qrolib_environment *libraries;  // the language environment's library calls, or null
    struct qro_bridge *bridge;  // the language and database bridge of the run (report/engine), or null
    ca_list *returned_texts;  // run-memory texts handed to the precompiler, freed with the run
    // Under RUNDEBUG, the run's debug list of run-memory blocks: made when the run-time model is
    // built (rtm_create_debug_list), its items freed when formatting finishes, the list
    // destroyed with the run context.
    ca_list *debug_list;
    int32_t page_limit;      // product profile page limit; 0 or less: none
    run_store_lookup_fn store_lookup;  // null: no connection to the definition store
    ca_list *formatter_queries;        // rt_query * of the current formatting run
    ca_list *report_handlers;          // run_report_handler * of that run, sorted by id
    int32_t formatter_mode_word;
    run_busy_fn busy;
    run_cancel_fn cancel_check;
    run_warning_fn warn_or_ask_cancel;  // null: the run's warnings go unshown
    void *cancel_data;         // what the cancel check of the run's host needs (its host's state)
    run_progress_fn progress;  // null: nobody follows the output run
    void *client;  // the report client services' context of RUN_REPORT's server runs, or null
    run_finish_fn finish;
    run_logon_fn logon;
    run_validate_fn validate_parameter;  // null: parameters have no validation trigger
    // The program behind run control (report/runctl's run_program_services): taken from the
    // tools-integration session that started the run, or from the parent run; null: none.
    const struct run_program_services *program;
    // The formatter's number-mask parser, installed by the formatter (report/format) since it
    // stands above this library; null: masked values cannot be read.
    run_mask_parse_fn parse_number_mask;
    run_mask_release_fn release_number_mask;
    // The formatter's number formatting under a mask, installed with the parser; null: a
    // number is kept as it was given.
    run_mask_format_fn format_number_mask;
    // The runtime user interface's main window (shell_main), installed by that interface;
    // null: a headless run has none.
    run_shell_fn shell_main;
    int32_t cancel_state;
    uint32_t temp_file_word;
    // The temporary directory that took a probe file in this run's check of it (run memory),
    // or null: the run's virtual files go there without probing it again.
    char *checked_temp_directory;
    run_hash_table *hash_table;
    run_class_table *class_table;
    // Run control (report/runctl): logon state, result and the run's mail session.
    int32_t own_logon;       // 1 when this run logged on itself
    int32_t failed_logons;
    int32_t profile_flag;
    int32_t caller_batch;    // a nested run: the batch setting of the run that started it
    // 1 when the process ends once this run has (the runner's own run in batch): what the run
    // holds only in memory is left to the exit rather than freed piece by piece
    // (run_memory_left_to_exit).
    int32_t ends_process;
    int32_t caller_mode;     // how the run's caller started it (run initialisation sets it)
    int32_t result_code;     // result of the output run
    // The statement a database call the user cancelled (1013) left waiting, two words; both
    // are cleared once that message is shown with its source line.
    int32_t pending_statement[2];
    // Bytes written by the output run: the size of an engine's local file when the run ends,
    // and the writer's total of finished files as each further file is announced.
    uint32_t output_size;
    uint32_t output_total;
    run_output_file_fn output_file;  // null: nobody follows the files written
    int32_t design_flag;
    int32_t own_toolkit;     // 1 when this run created its toolkit (store_context)
    int32_t started_toolkit; // 1 while the toolkit application this run started is up
    int32_t help_listed;     // 1 when the command line asked for help and the listing was printed
    int32_t toolkit_active;  // 1 while the toolkit application runs its event loop
    int32_t display;         // non-zero while the program runs with its user interface
    struct run_shell *shell; // the design-time shell of an interactive program, or none
    int32_t extended_columns; // read the six tables' further columns too (off in every run)
    // Text definition files imported once for the runs sharing that toolkit (a server's jobs
    // under one logon), owned by the run that owns the toolkit; null: each run imports its own.
    struct deftext_cache *text_definitions;
    // While a module is loaded, the arena its definition handles are made in (the module's,
    // given back with it); null: each handle is made on the heap.
    struct defmem_arena *definition_arena;
    // Compiled code of the report units those runs compile, kept and owned the same way (the
    // language environment's code cache; each job's session still starts without any state).
    struct dep_code_cache *compiled_code;
    uint16_t qa_flags;
    struct mail_session *mail;
    // The database interrupt handler's state (installed only without the bitmap runtime): its
    // registration with the call interface (0 none), 2 once a stop was asked, the first
    // interrupt seen and its time in milliseconds; the host's abort callback, which a quick
    // second interrupt answers with (null: 0).
    int32_t interrupt_registration;
    int32_t interrupt_state;
    int32_t interrupt_seen;
    int32_t interrupt_time;
    int32_t (*host_abort)(void *data, int32_t word);
    void *host_abort_data;
    // The core library's error context of the run, whose fatal errors the run reports; the
    // status record that swallows the common area's console output of a run not in batch;
    // the converter's parsed request (program types 3 and 4) until the converter takes it.
    struct core_context *core_errors;
    struct ca_status_record *null_stream;
    struct conv_request *conversion;
    struct svc_service_block *services;  // the run's tools-integration registration, or null
    struct ole_container_state *ole;      // the run's OLE container once started, or null
    const struct run_ole_calls *ole_calls; // how the definition store reaches it, or null
    const run_destination_calls *destinations; // null: no printer, mail or graphics display
    // The media libraries of the report's buttons: the started and failed bits (both 0: not
    // started yet), and what plays now (kind 0 none) with its window, dialog or player.
    uint8_t media_started, media_failed;
    int32_t media_playing_kind;
    void *media_playing;
    void *media_source;      // the memory segment a column's medium is read from, or null
    void *formatter_state;   // the current formatting run's state (report/format), or null
    // The converter's request beyond the run options: the mirror keyword (1 mirror the
    // layout left to right), and the dialog services of the run (null: none).
    int32_t conv_mirror;
    run_dialog_services *dialogs;
    run_variable_access *variables;   // null: no report variables to read or write
    const uexit_entry *builtin_exits; // null: the run has no built-in user exits
    // Run control's observer of the interpreter windows' events (shown 1, hidden 2, help asked
    // for 8), which the engine appends to the observer list of the run's interpreter; null: none.
    uint32_t (*interpreter_observer)(ca_context *context, uintptr_t key, uint32_t events, uintptr_t window,
                                     uintptr_t run);
    // The program as its About box names it: "Tarvex", its packed version word (8.4.8.4.8
    // bits, major at the top) and release status (5 production ... 0 and 1 development).
    const char *product_name;
    uint32_t product_version;
    uint16_t version_status;
    void *addon;   // the add-on's handle once its start hook answered; null before
    // The shell's documents (shell_document *, oldest first), the current and the last one.
    ca_list *documents;
    struct shell_document *current_document, *last_document;
    // The interactive shell's record while its main runs (report/ui/shell), or null; and its
    // answer to the formatter's warnings (null: they are reported, not asked).
    struct shell_record *ui_shell;
    run_warning_fn shell_warning;
    // The current module's run (a preview pages it while it is open): RUN_RECORD_RUNNING while
    // one is under way, RUN_RECORD_CHANGED once the module changed after it began.
    uint8_t run_record;
    // The run's logons shared by connect string (report/engine: dbx_logon), and what logs
    // off those still open when the context goes; null until the first logon.
    struct dbx_logon_table *logon_table;
    void (*release_logons)(run_context *rc);
    // The status window of a run not in batch (report/ui/preview): whether the run wants one
    // (run control sets it), its record while one is open (null: none), its close hook (null
    // while none is open) and the interrupt flag (0 nothing asked, 1 interrupt, 2 cancel).
    // While it is open its pump is the run's cancel check and its status texts are the run's
    // progress (status 0 the phase, -1 to -5 the run's steps, n the page being formatted).
    int32_t status_window_wanted;
    void *status_window;
    void (*status_close)(run_context *rc);
    int32_t interrupt_flag;
    // The previewers of a screen or preview run (report/ui/preview), which share one
    // formatting run, and the outside hook told when the first page is ready; null: none.
    void *previewers;
    void (*first_page_ready)(run_context *rc, void *data);
    void *first_page_data;
    // The output request a run not in batch has prepared for the interactive dispatch
    // (run control's one-report run), or null.
    const struct run_output_request *pending_output;
};
// RUN_RECORD_OUTPUT: an output run of the current module (a previewer's, or the interactive
// dispatch's) is in progress.
enum { RUN_RECORD_CHANGED = 0x01, RUN_RECORD_RUNNING = 0x02, RUN_RECORD_OUTPUT = 0x04 };

// The run's trace settings: tracing into a file has started; the option bits (0 without a
// record).
inline bool trc_active(const run_context *rc) { return rc->trace && rc->trace->active; }
inline uint8_t trc_options(const run_context *rc) { return rc->trace ? rc->trace->options : uint8_t{0}; }

// Whether the run leaves to the process's exit the memory it would only give back at its end.
// A checked build frees everything, so that its leak check still sees every block a run loses.
inline bool run_memory_left_to_exit(const run_context *rc)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool checked = true;
#else
    constexpr bool checked = false;
#endif
    return !checked && rc->ends_process != 0;
}

// ---- Run context set-up (run control) -----------------------------------------------
// A run context of a program type over a new common-area context whose error formatter is
// the run's, with its trace settings (tracing off); the message facility is opened and the
// run made current. Null on failure.
run_context *run_context_create(int32_t program_type);
// Closes the trace and frees what the run context holds, then the context; a run that ends
// the process (run_memory_left_to_exit) closes the common area's streams and leaves the rest.
void run_context_destroy(run_context *rc);

// ---- Run memory (run control) --------------------------------------------------------
// The run's memory context: zero-filled blocks (a request of 0 bytes gets 4), and on
// exhaustion the emergency reserve (the context's client word) released once and
// RMEM_ERR_EXHAUSTED pushed. The reserve is 4096 bytes.
#define RMEM_ERR_EXHAUSTED 0x102EC582u
void *rmem_ca_alloc(ca_context *ca, size_t size);
void *rmem_ca_free(ca_context *ca, void *block);
void *rmem_ca_realloc(ca_context *ca, void *block, size_t size);
void *rmem_reserve_create(void);
void rmem_reserve_free(void *reserve);
void *rmem_alloc(run_context *rc, size_t size);
void *rmem_realloc(run_context *rc, void *block, size_t size);
void rmem_free(run_context *rc, void *block);
// The graphics system's memory callbacks over run memory (the run context is their user data):
// a request of 0 bytes takes 1; a failure answers the graphics status 0xDFFF06A5 (allocate) or
// 0xDFFF06A6 (reallocate); freeing a null block does nothing.
uint32_t gctx_mem_alloc(void *run, void **result, size_t size);
uint32_t gctx_mem_realloc(void *run, void **pointer, void *old_block, size_t size);
void gctx_mem_free(void *run, void *block);
// The same callbacks over a store of kept blocks (the store is their user data), for a context
// whose objects are made and dropped by the thousand, in a few sizes: a freed block of up to
// 512 bytes is kept by its 16-byte size step and handed out again, cleared, to the next
// request of that step, without a way through the run's memory either time; larger blocks are
// the run's memory's own. Each block carries its step in the 16 bytes ahead of it. The kept
// blocks stay with the store, so its memory is as much as the context ever held at once, and
// go back to the run's memory all together with gctx_store_release, once the context's
// objects are gone. A checked build's stores keep nothing (gctx_store_keeps): each block is the
// run's memory's own from request to free, so that the sanitizer sees an object used after
// its page went and the leak check names the call that made a leaked one.
extern const bool gctx_store_keeps;
struct gctx_block_store {
    static constexpr size_t kStep = 16;
    static constexpr size_t kSteps = 32;
    run_context *rc = nullptr;
    bool keeps = gctx_store_keeps;
    void *kept[kSteps + 1] = {};  // each step's freed blocks, linked through their first bytes
    char *room = nullptr;         // the newest piece's part not yet handed out
    size_t room_left = 0;
    void *pieces = nullptr;       // the pieces the blocks are cut from, linked the same way
};
uint32_t gctx_store_alloc(void *store, void **result, size_t size);
uint32_t gctx_store_realloc(void *store, void **pointer, void *old_block, size_t size);
void gctx_store_free(void *store, void *block);
void gctx_store_release(gctx_block_store *store);
// An NLS copy of a text in run memory; null when memory fails.
char *rmem_strdup(run_context *rc, const char *text);
// Frees a list whose items are run-memory blocks: the items removed from the last to the first
// and each freed, then the list destroyed. A null list does nothing.
void rtlist_free_with_items(run_context *rc, ca_list *list);

// ---- Messages ------------------------------------------------------------------------
int32_t msg_init(run_context *rc);
// The fixed line of a program whose message facility could not start, on standard error,
// naming the message file it could not read.
void msg_print_init_failure(void);
char *msg_get_text(run_context *rc, int32_t number, char *buffer, size_t size);
const char *msg_text(run_context *rc, int32_t number);
void *msg_text_copy(run_context *rc, int32_t number, int32_t where);
run_message_args *err_message_args(run_context *rc);
void err_set_message_arg(run_context *rc, int32_t slot, const char *text, int32_t copy);
void err_set_message_arg_num(run_context *rc, int32_t slot, int32_t number);
void err_format_message(run_context *rc, int32_t number, const char *append, int32_t prefix,
                        char *output, int32_t *size);
void err_emit_message(run_context *rc, const char *text);
// A text the platform gives (a system call's or the window system's reason) in the run's
// character set, as the message texts it is added to are read into that set.
std::string msg_platform_text(run_context *rc, const char *text);
// caussb over a message text read into the run's set: its markers "$0" to "$9" are found as
// that set writes them. An argument the platform gives goes through msg_platform_text first.
void msg_substitute(run_context *rc, size_t size, char *output, const char *text, int count,
                    const char *const *arguments);
void err_report_message(run_context *rc, int32_t number, const char *append);
int32_t err_report_630_with_two_numbers(run_context *rc, int32_t low, int32_t high);
void run_set_current(run_context *rc);
run_context *run_current(void);

// ---- Pending error -------------------------------------------------------------------
void err_set_pending(run_context *rc, int32_t kind, uint32_t code);
void err_report_pending(run_context *rc);
void err_capture_stack(run_context *rc, run_saved_error *record);
void err_free_saved_stack(run_context *rc, run_saved_error *record);
void err_copy_saved_stack(run_context *rc, run_saved_error *destination, run_saved_error *source);
void err_add_saved_message(run_context *rc, int32_t number, int32_t kind);
int32_t err_format_common_area_entry(ca_context *context, const ca_error_entry *entry, char *output,
                                     int32_t size, int32_t *truncated);
char *err_join_saved_texts(run_context *rc);
// Turns the common-area error now on top into the run's pending error (kind 1) with a
// saved copy, and clears the common-area level.
void err_pending_from_common_area(run_context *rc);
int32_t tree_visit_leaf(run_context *rc, void *tree, void *node, int32_t leaf);
// Runs the interactive main window, then shows an error it left pending and not yet shown.
void run_interactive_main(run_context *rc);

// ---- Error frames --------------------------------------------------------------------
struct errfr_frame {
    int32_t code;
    int32_t index;
    int32_t count;
    char *texts[10];
};
enum { ERRFR_NULL_FRAME = 1760, ERRFR_ROUTINE = 1761, ERRFR_ROUTINE_ONLY = 1762 };
enum { ERRFR_KIND_NONE = 0, ERRFR_KIND_QUERY = 1, ERRFR_KIND_COLUMN = 2, ERRFR_KIND_GROUP = 3,
       ERRFR_KIND_OBJECT = 4 };

errfr_frame *errfr_create(run_context *rc);
void errfr_clear(run_context *rc, errfr_frame *frame);
void errfr_destroy(run_context *rc, errfr_frame *frame);
uint32_t errfr_set_code(run_context *rc, errfr_frame *frame, int32_t code);
uint32_t errfr_get_code(run_context *rc, errfr_frame *frame, int32_t *code);
uint32_t errfr_set_index(run_context *rc, errfr_frame *frame, int32_t index);
uint32_t errfr_get_index(run_context *rc, errfr_frame *frame, int32_t *index);
uint32_t errfr_reset_index(run_context *rc, errfr_frame *frame);
uint32_t errfr_set_arg_text(run_context *rc, errfr_frame *frame, int32_t index, const char *text);
uint32_t errfr_set_arg_message(run_context *rc, errfr_frame *frame, int32_t index, int32_t number);
uint32_t errfr_set_arg_typed(run_context *rc, errfr_frame *frame, int32_t index, int32_t type);
uint32_t errfr_set_arg_query(run_context *rc, errfr_frame *frame, int32_t index, const rt_query *query);
uint32_t errfr_set_arg_value(run_context *rc, errfr_frame *frame, int32_t index, const rt_column *column);
uint32_t errfr_set_arg_name(run_context *rc, errfr_frame *frame, int32_t index, const rt_group *group);
uint32_t errfr_set_arg_object_name(run_context *rc, errfr_frame *frame, int32_t index,
                                   const fmt_object *object);
uint32_t errfr_set_arg_kind_word(run_context *rc, errfr_frame *frame, int32_t index, int32_t kind,
                                 const void *object);
uint32_t errfr_set_arg_by_type(run_context *rc, errfr_frame *frame, int32_t index, int32_t kind,
                               const void *object);
uint32_t errfr_raise(run_context *rc, errfr_frame *frame);
uint32_t errfr_format(run_context *rc, errfr_frame *frame, int32_t prefix, char *output, int32_t *size);
uint32_t errfr_routine_frame(run_context *rc, errfr_frame *frame, const void *object, const char *routine,
                             int16_t kind, int32_t step);
uint32_t errfr_raise_for_program_unit(run_context *rc, errfr_frame *frame, const rt_program_unit *unit,
                                      int32_t index, int32_t code);
uint32_t errfr_emit_list(run_context *rc, errfr_frame *frame, ca_list *list);
uint32_t errfr_free_list(run_context *rc, errfr_frame *frame, ca_list *list);

// ---- Trace and timing ----------------------------------------------------------------
// The run's trace settings record, tracing off and no file: 0, or the common area's
// out-of-memory code CAXNM_ERR_ALLOC (a run that already has one keeps it). Freed with its
// file name and the lines not yet written.
uint32_t trc_settings_create(run_context *rc);
void trc_settings_free(run_context *rc);
uint32_t trc_start(run_context *rc);
uint32_t trc_close(run_context *rc);
uint32_t trc_write_header(run_context *rc);
uint32_t trc_write_logon_header(run_context *rc);
uint32_t trc_write_message(run_context *rc, int32_t number, const char *text);
uint32_t trc_write_event(run_context *rc, const void *object, int32_t type, int32_t enter_leave);
uint32_t trc_write_program_unit(run_context *rc, const rt_program_unit *unit, int32_t enter_leave);
uint32_t trc_write_breakpoint(run_context *rc, const rt_program_unit *unit);
uint32_t trc_write_row(run_context *rc, const rt_query *query);
uint32_t trc_flush_buffer(run_context *rc);
int32_t trc_option_enabled(run_context *rc);
uint32_t trc_start_timing(run_context *rc);
uint32_t trc_stop_timing(run_context *rc);
uint32_t stat_write_timing(run_context *rc);
int32_t stat_clock_ms(void);
int32_t stat_timing_off(void);
// The clock the trace reads (milliseconds, and the current date for stamps); tests may
// replace it so that outcomes never depend on machine speed.
struct trc_clock {
    int32_t (*now_ms)(void);
    int (*current_date)(uint8_t date[7]);
};
void trc_set_clock(const trc_clock *clock);
enum { TRC_ENTER = 32004, TRC_LEAVE = 32005 };

// ---- Run parameters (their sets are built from a module by the definition model) -----------
struct run_param_entry {
    defhandle *name;
    char *value;
};
struct run_param_record {
    defhandle *module;
    ca_list *entries;
};
void run_param_free_set(run_context *rc, run_param_record *set);
void run_param_free_lists(run_context *rc);

// ---- Logon and session ----------------------------------------------------------------
int32_t run_logon_userid(run_context *rc, const char *userid);
char *util_undouble_quotes(run_context *rc, const char *text);
// The run's query manager session, whose busy and cancel callbacks reach the run context.
struct ros_session;
uint32_t qm_session_create_for_run(ca_context *context, void *second, run_context *rc, ros_session **out);

// ---- Search paths --------------------------------------------------------------------
uint32_t path_init_search_paths(run_context *rc);
// The parent's lists, when it built them without a message: the process's environment they
// are read from is the same for the parent and every run it starts.
uint32_t path_borrow_search_paths(run_context *rc, const run_context *parent);
void path_free_search_paths(run_context *rc);
ca_list *path_build_search_list(run_context *rc, const char *first, const char *second,
                                const char *extra, const char *fallback, char **expanded);
ca_list *path_build_list_from_variable(run_context *rc, const char *variable, const char *fallback);
uint32_t path_expanded_text(run_context *rc, int32_t row, char **expanded);
ca_list *path_split_list(run_context *rc, const char *text);
int32_t path_find_file(run_context *rc, ca_list *list, const char *name, uint32_t flags, char *output,
                       uint32_t *size);
uint32_t path_temp_file_name(run_context *rc, const char *variable, const char *file_name, char *output);
int32_t path_can_create_file(run_context *rc, const char *file_name);
// Reports message 118 naming `directory` and the system's reason it takes no file: `reason`
// when the caller has the system's words, else asked of the directory.
void path_report_temp_directory(run_context *rc, const char *directory, const char *reason);
uint32_t tmp_check_directory(run_context *rc);
// A common-area virtual-memory file paging into the temporary directory, with pages of
// `page_size` bytes of which `pages_in_memory` stay in memory; null after a failure (118
// when the directory cannot take a file, else the common area's error). A directory the
// run's check found taking a file (tmp_check_directory) is not probed again.
struct ca_virtual_memory *tmp_create_virtual_file(run_context *rc, uint32_t page_size, uint32_t pages_in_memory);
// The pages of 65535 bytes a BUFFERS setting (kilobytes) keeps in memory: buffers × 1024 / 65535
// + 1, at most 255.
uint32_t tmp_pages_for_buffers(int32_t buffers);
void path_free_list(run_context *rc, ca_list *list);

// ---- Run utilities -------------------------------------------------------------------
struct run_hash_bucket {
    uintptr_t first;
    uintptr_t overflow;
    uintptr_t third;
};
struct run_hash_table {
    uint32_t bucket_count;
    int32_t item_count;
    uint32_t highest;
    uint16_t memory_kind;
    run_hash_bucket *buckets;
};
struct run_class_entry {
    uint32_t size;
    int32_t operation;  // index of the class's operation entry; -1 none
    uint16_t class_code;
};
struct run_class_table {
    run_class_entry classes[15];
};
uint32_t util_hash_table_create(run_context *rc, uint16_t memory_kind, uint32_t size, run_hash_table **out);
uint32_t util_free_node_table(run_context *rc, run_hash_table *table);
uint32_t util_engine_class_table_create(run_context *rc, run_class_table **out);
void util_engine_class_table_free(run_context *rc, run_class_table *table);
int32_t util_trim_blanks(run_context *rc, char *text);
void util_strip_number_zeros(char *text);
char *util_format_fixed_decimal(char *buffer, uint32_t value, int32_t decimals);
int32_t util_parse_number_text(run_context *rc, char *text, int32_t *value, int32_t decimals);
uint32_t util_split_connect_string(run_context *rc, const char *connect, ca_list **values);
// A compiled number format mask: the element codes of the formatter's mask parser in order
// (0..3 digits, 5 blank-for-zero, 11..14 and 16..19 group separators, 30..34 and 50..54
// decimal points, 60 implied point, 70..83 signs, 100 exponent, 110..112 currencies, 130
// literal, 150/151 alignment, 170 V), the texts of its literals in order, and the run's
// language characters the parser found (decimal, group, local and international currency).
struct util_number_mask {
    const uint8_t *tokens;
    uint16_t token_count;
    char *const *literals;
    uint16_t literal_count;
    char decimal;
    char group;
    const char *local_currency;
    const char *international_currency;
    void *made;  // the parser's own record
};
// Reads a text typed against a number mask back into a plain number text (digits, the
// decimal character and at most one leading "-") in out; valid 0 and an empty out when the
// text does not fit the mask.
void util_unformat_number(run_context *rc, const util_number_mask *mask, const char *text, char *out,
                          size_t size, int32_t *valid);
// Parses the mask with the run's mask parser and, when it has tokens, unformats the text;
// the parser's result (a run without a parser answers 1 with valid 0).
uint32_t util_parse_formatted_value(run_context *rc, const char *text, const char *mask, char *out,
                                    size_t size, int32_t *valid);
int32_t util_remove_text(run_context *rc, const char *part, char *text);
enum { UTIL_NOT_NUMBER = 509, UTIL_NO_DECIMALS = 512, UTIL_TOO_LONG = 500, UTIL_BAD_INDEX = 251 };
// A keyword table of the data engine: keyword text, the entry's value, a third word.
struct util_keyword_entry {
    const char *keyword;
    uintptr_t *value;
    uintptr_t third;
};
struct util_keyword_table {
    int32_t count;
    util_keyword_entry *entries;
};
int32_t util_list_get_item(run_context *rc, const util_keyword_table *table, int32_t index, uintptr_t *value);
int32_t util_list_find_keyword(run_context *rc, const util_keyword_table *table, const char *text, int32_t *index);
uint32_t util_nls_strdup(ca_context *context, void *second, char **out, const char *text);
int32_t run_notify_report_handlers(run_context *rc, const void *event, size_t event_size, const uint16_t *ids,
                                   int32_t count);
uint32_t util_sorted_list_find(run_context *rc, uint16_t id, run_report_handler **handler);
// Splits user/password@database; password and database may be absent. The password never
// leaves this call except into `password`.
void util_split_userid(const char *connect, char *user, char *password, char *database, size_t size);
// Opens a file the run writes for its own output (trace, run log, log file) for appending,
// emptied first when truncate is set: a symbolic link in its place is not followed and
// anything but a regular file is refused, and a new file gets the mode given (less the
// umask). A stdio stream, or null with errno set.
FILE *util_open_own_output(const char *name, bool truncate, unsigned mode);

// ---- Typed values (typed_values.cpp) ----------------------------------------------------
// Value types: 1 number, 2 date, 0 character; by the type's name when given (the texts of
// messages 10402 and 10404), else by its code.
int32_t fe_value_type(run_context *rc, const char *type_name, int32_t type_code);
// 1 when the text is a value of the type: empty and character texts always, a date through
// the date conversion under the mask (none: DD-MON-YY), a number through the mask or, without
// one, the number conversion taking the whole text; else 0.
int32_t fe_parse_typed_value(run_context *rc, const char *text, const char *mask, const char *type_name,
                             int32_t type_code);
// As fe_parse_typed_value; a pending error is shown (once) and gives 0, and a number without
// a mask must also be no longer than the width (0: any).
int32_t fe_convert_param_value(run_context *rc, const char *text, const char *mask, const char *type_name,
                               int32_t type_code, uint32_t width);

// ---- Run-control services used here, below run control -------------------------------
// The argument vector of a service run: `svc_append_arg` appends the text itself (the vector
// owns it from then on) to a vector grown in run memory; `svc_join_args` joins texts into one
// new text. 0, or 0x102ED601 when memory runs out.
uint32_t svc_append_arg(run_context *rc, const char *argument, int32_t *count, char ***vector);
uint32_t svc_join_args(run_context *rc, int32_t count, const char *const *texts, char **out);
int32_t fe_match_message_choice(run_context *rc, const char *value, const int32_t *numbers, int32_t count);
// The parameter's validation trigger (run_context::validate_parameter) with the value: its
// result, or 1 when there is none.
int32_t rtparam_validate_value(run_context *rc, defhandle *parameter, const char *value);
