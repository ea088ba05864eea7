// Run control of the report runner: the program entry and service choice, the set-up and
// clean-up of a run, the command-line keywords and run options, logon and the end actions,
// the batch run of one report, value checks, list-of-values lines, runtime preferences, the
// run-request keywords with the server configuration, the built-in run-report call, mail
// output and a few small services.
//
// Entry points by file:
//   entry.cpp            svc_split_command_line, svc_select_service, svc_start_session,
//                        runw_service_entry, runw_run_service
//   run_init.cpp         run_init, run_cleanup, run_append_log_file, run_check_resource_files
//   run_handlers.cpp     run_db_interrupt_handler, run_interrupt_check, run_db_fatal_handler,
//                        run_null_stream_io
//   keywords.cpp         cmdl_parse, cmdl_take_parsed, cmdl_fill_conversion_request and the
//                        keyword tables of every program type
//   request_keywords.cpp cmdl_split_words, cmdl_split_run_report_args, eng_read_server_config
//   logon.cpp            fe_logon, fe_logoff, run_apply_onsuccess, run_apply_onfailure
//   toolkit_memory.cpp   tk_mem_alloc, tk_mem_realloc, tk_mem_free, run_start_toolkit,
//                        run_stop_toolkit
//   run_batch.cpp        run_batch, run_report, and the hand-over to the program's output run
//                        and parameter validation (run_program_services)
//   value_checks.cpp     fe_require_text, fe_parse_*, fe_match_message_choice (full form),
//                        fe_alert, fe_alert_toolkit
//   value_lists.cpp      pform_lov_* (display lines and membership of a list of values)
//   preferences.cpp      fe_nls_compare_callback, fe_add_unique_name, fe_add_format_mask,
//                        fe_collect_format_masks, fe_free_mask_lists, pref_* (runtime
//                        preferences)
//   run_report_call.cpp  rsvc_run_report_builtin (RUN_REPORT)
//   mail_output.cpp      mail_* over the mail stand-in (platform/mail), loaded at run time by
//                        mail_load_library
//   host_services.cpp    svc_register_services, svc_unregister, svc_start_service, the host
//                        callbacks
//   small_services.cpp   run_dest_is_device, util_file_size, util_get_sysdate, sqlcb_get_into_host,
//                        sqlcb_set_from_host, rsvc_sql_execute, sqlcb_tools_statement,
//                        rsvc_free_cursor_record
//   user_exits.cpp       uexit_builtin_table, uexit_variable_access and the built-in user
//                        exits YMECPF, YMECAT, YMEATS, YMECTY, YMEQRO
//   find_plain.cpp       find_plain_* (the find dialog's plain search over character codes)
//   module_files.cpp     fe_open_module, fe_save_as_file, fe_generate_runonly_file,
//                        fe_delete_module_from_db, fe_confirm_overwrite
//   language_callbacks.cpp qroenv_window_event, qroenv_mode_event, qroenv_confirm_callback,
//                        qroenv_open_editor_callback, rsvc_enable_compiler_sizecheck,
//                        shell_open_document_window, shell_close_object_windows
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "ca_cmdline.h"
#include "jorvane.h"
#include "display_service.h"
#include "precomp.h"
#include "run_context.h"

struct ros_store;
struct ut_context;
struct svc_service_block;

// ---- Program types, sharing flags -----------------------------------------------------

enum {
    RUN_TYPE_DESIGN = 1, RUN_TYPE_RUNTIME = 2, RUN_TYPE_CONVERT = 3, RUN_TYPE_CONVERT_SHORT = 4,
    RUN_TYPE_NESTED = 5, RUN_TYPE_NESTED_INTERACTIVE = 6, RUN_TYPE_SERVER = 7, RUN_TYPE_ENGINE = 11,
    RUN_TYPE_ENGINE_NESTED = 12,
};

enum : uint32_t {
    RUN_SHARE_TEMP_FILES = 0x01, RUN_SHARE_MEMORY = 0x02, RUN_SHARE_QUERY_MEMORY = 0x04,
    RUN_SHARE_MESSAGES = 0x08, RUN_SHARE_TOOLKIT = 0x10, RUN_SHARE_CONNECTION = 0x40,
    RUN_KEEP_PREFERENCES = 0x80, RUN_LOG_ALWAYS = 0x10000000, RUN_SHARE_SETUP = 0x20000000,
    RUN_SHARE_ALL = 255,
};
// RUN_SHARE_SETUP: one more run on the parent's process-wide set-up, as a background server's
// job is one more report of the server's own run: the temporary folder the parent checked, its
// search-path lists (unless building them showed a message) and,
// with RUN_SHARE_CONNECTION, the parent's completed session set-up (its product-profile page
// limit) are taken as they stand instead of being probed and read again; and the keyword
// list the parent parsed the child's line into (run_context::parsed_keywords), when it holds
// one, instead of the line's parse.

// The run log every batch run appends its messages to, in the current directory.
#define RUN_LOG_FILE_NAME "tarvex.log"

// ---- Program entry (entry.cpp) --------------------------------------------------------

enum { SVC_MAX_ARGS = 64 };  // slot 0 the program, at most 63 arguments

// Splits a command line in place into argv[first..]; answers the new count, or -1 when the
// line holds more arguments than the vector has slots. Blanks and tabs outside quotes end
// an argument; 2n backslashes before a quote give n backslashes and toggle the quoted
// section, 2n+1 give n backslashes and a literal quote.
int32_t svc_split_command_line(char *line, char **argv, int32_t first, int32_t slots);
// The service the arguments name: the engine-worker row when argument 1 names it exactly
// (the vector is then shifted by one), otherwise the default run service.
const char *svc_select_service(int32_t *argc, char ***argv);
// Starts the tools-integration session on the runner's service table and runs the service
// through it: 0 when the service succeeded, 1 when it failed or no service is named, else
// the status of the interface query.
int32_t svc_start_session(const char *service, int32_t argc, char **argv, const run_program_services *program);
// The entry of the run service's row, called back by tools integration: 3 when the
// do-not-run flag (mode) is set or the run failed, 0 when it succeeded.
int32_t runw_service_entry(snnl_manager_vector *host, void *context_word, int32_t mode, int32_t argc, char **argv);
// The run service of the runner: one run of program type 2 from the arguments, in batch or
// not, registered with the host when there is one; 0 success, 1 failure.
int32_t runw_run_service(snnl_manager_vector *host, svc_service_block *block, int32_t argc, char **argv);
// The whole program: refuses more than 63 arguments, blanks the password of its own userid
// argument once the run holds a copy, chooses the service and answers the exit code.
int32_t brisolt_main(int argc, char **argv, const run_program_services *program);
// The box a start that cannot go on shows, message 900 or 901 of the toolkit's message file
// with 902 as its caption: 0 when those texts were shown, 1 for the built-in ones (or none).
int32_t fatal_startup_box(int32_t number);

// ---- Run set-up and clean-up (run_init.cpp) --------------------------------------------

// Ready when 1; the out run context is set as soon as it exists, also on failure, and the
// caller always passes it to run_cleanup. With argc 0, argv[0] is the whole command line.
int32_t run_init(void *host, void *service_block, int32_t program_type, int32_t bitmap_value,
                 run_context *parent, uint32_t sharing, int32_t argc, char **argv, run_context **out);
void run_cleanup(run_context *rc, run_context *parent, uint32_t sharing);
// Appends a line to the run's LOGFILE; an unopenable file is dropped from then on.
void run_append_log_file(run_context *rc, const char *text);
// Closes a running trace and, with a file name, starts tracing into that file with the mode
// (1 append, 2 replace) and option bits; an empty name leaves tracing off.
uint32_t trc_change_settings(run_context *rc, const char *file_name, int32_t mode, int32_t options);
// The start-up resources a runtime run needs, in the installed home (QUENDAL_HOME, messages
// also QUENDAL_MSG_DIR): the language environment's resources (its message files stand in for
// its resource file) and the graphics system's preferences. 1 when both are there, else the
// current common-area error level cleared and message 59 naming the library ("DE", "HFK").
int32_t run_check_resource_files(run_context *rc);

// ---- Command-line keywords (keywords.cpp) ---------------------------------------------

int32_t cmdl_parse(run_context *rc, int32_t program_type, const char *line);
// cmdl_parse's outcome from a keyword list someone parsed the same line into already
// (cmdl_build_keyword_list's for the program type, parsed with the report's own parameters
// allowed), which the run takes as its own. A line that names a command file is parsed
// again, as its file is read when the run parses it.
int32_t cmdl_take_parsed(run_context *rc, int32_t program_type, ca_list *keywords, const char *line);
// The descriptor list of a program type's keywords for the common area's parser (names and
// allowed value words in the run's language), none without memory; freed with
// cmdl_free_value_list. A parse attaches values to it and adds descriptors for keywords it
// lacks: cmdl_clear_parsed_values gives it back as it was built, for the next parse.
// A built descriptor's name and allowed words are the process's kept texts: read only.
ca_list *cmdl_build_keyword_list(run_context *rc, int32_t type);
void cmdl_free_value_list(ca_context *ca, ca_list *list);
void cmdl_clear_parsed_values(ca_context *ca, ca_list *list);
// The keyword table (message numbers) of a program type and its length.
const int32_t *cmdl_keyword_table(int32_t program_type, int32_t *count);
int32_t cmdl_keyword_values(run_context *rc, int32_t program_type, int32_t keyword, const int32_t **words);
int32_t cmdl_find_keyword(run_context *rc, int32_t program_type, const char *name);
void cmdl_free_options(run_context *rc);

// The command line of a conversion run (keywords by message number in the comments).
struct conv_request {
    const char *userid;          // 10214, run memory, or null
    int32_t source_kind;         // 10226: 1 to 8
    ca_list *sources;            // 10227: run-memory texts (names or patterns)
    int32_t destination_kind;    // 10228: 1 to 7
    ca_list *destinations;       // 10229
    int32_t unit;                // 10233: 0 keep, 1 inch, 2 centimetre, 3 character, 4 point
    int32_t page_width, page_height;  // 10220, 1/10000 of the unit, 0 not given
    int32_t form_width, form_height;  // 10234
    int32_t overwrite;           // 10230: 1 overwrite, 2 keep, 3 ask, 4 ask for a new name
    const char *logfile;         // 10232
    const char *cmdfile;         // 10216
    int32_t batch;               // 10221
    int32_t mirror;              // 32700
};
// Fills the run's conversion request (rc->conversion) from the parsed keywords of a
// conversion run (program type 3 or 4), reading the table's keywords in order; 1, or 0
// after the message of the first value refused (a user id over 512 characters: 155 and 631).
// The parse of such a run calls it.
int32_t cmdl_fill_conversion_request(run_context *rc, int32_t program_type, const int32_t *table, int32_t count);
// Frees a request's texts and lists (not the record).
void cmdl_free_conversion_request(run_context *rc, conv_request *request);

// ---- Database and core-library handlers (run_handlers.cpp) -----------------------------

// Registered with the database call interface for a run without the bitmap runtime (data:
// the run context). A first interrupt, or one more than 15 seconds after the kept one, asks
// the run to stop at its next check and answers the time; a quicker second one logs the
// run's own connection off, ends the registration and answers the host's abort callback.
int32_t run_db_interrupt_handler(void *data);
// The run's interrupt check: 99, pushed on the error stack, once a stop was asked; else 0.
int32_t run_interrupt_check(run_context *rc);
// The core library's fatal-error handler of a run (its argument the run context): message
// 612 with the database's text for the error. The core library then hands the error back
// to the operation that failed.
void run_db_fatal_handler(void *core_context, int32_t error_number);
// The message and confirmation callback of the status record that swallows the common
// area's console output: nothing done, 0.
uint32_t run_null_stream_io(ca_context *context, ca_status_record *record, const char *text);

// ---- Logon and end actions (logon.cpp) ------------------------------------------------

int32_t fe_logon(run_context *rc, const char *connect);
// Completes the set-up of a new connection (the user's product profile); 0.
int32_t fe_attach_session(run_context *rc);
int32_t fe_logoff(run_context *rc);
void run_apply_onsuccess(run_context *rc);
void run_apply_onfailure(run_context *rc);

// ---- The run's toolkit (toolkit_memory.cpp) ---------------------------------------------

// The toolkit's allocation callbacks over run memory: the first two take the run context the
// application was started with as user data; freeing goes through the current run.
void *tk_mem_alloc(void *run, size_t size);
void *tk_mem_realloc(void *run, void *block, size_t size);
void tk_mem_free(void *ignored, void *block);
// Starts the toolkit application of a run that owns its toolkit and has none started, with
// the callbacks above: 0, or 3000 reported. run_stop_toolkit shuts down what it started.
int32_t run_start_toolkit(run_context *rc);
void run_stop_toolkit(run_context *rc);

// ---- One report's run (run_batch.cpp) --------------------------------------------------

struct deftemp_store;
// What the output run is handed: the report is open and current, its parameters set.
struct run_output_request {
    defhandle *module;
    // The record store a text definition file was read into, still open, so that the run
    // reads the definition tables from it instead of importing the file again; null for
    // another kind of module, or one changed since it was read, which the run reads as it
    // stands in memory.
    ut_context *definition_context;
    ros_store *definition_store;
    int32_t destype;            // 22051 to 22056
    const char *desname;
    const char *desformat;
    int32_t orientation;        // message number of the orientation word
    int32_t mode;               // 22041 bitmap, 22042 character
    int32_t copies;
    // The definition cache's store the module was read from (definition_store for a text
    // file, a binary file's kept store otherwise), which keeps the definition view read from
    // it or from the module as first loaded; null when the store is the run's own or the
    // module was changed since it was read.
    deftemp_store *definition_cache;
    // Non-zero: the run executes the units the program-unit objects of `module` have in the
    // run's language session (the designer's, where its breakpoints stand) instead of units
    // compiled afresh from the definition it reads.
    int32_t module_units;
};
// The report's own run (formatter and output drivers): answers 0 or a message number and
// writes the output to `desname`. Run control calls it through this one seam.
typedef int32_t (*run_output_runner)(run_context *rc, const run_output_request *request);
typedef void (*run_release_fn)(run_context *rc);
// What the program serves its runs with, handed to run control through the tools-integration
// session (svc_start_session) and passed from a run to the runs it starts (run_init):
//   output    the report's own run; null: a run ends with 3000
//   validate  the run of a user parameter's validation trigger (the language bridge's), which
//             run control gives every report run's context; null: no validation triggers
//   release   the release of what validation made for the run (its language session), called
//             when the report's run is over, whether it ran or a value was refused
struct run_program_services {
    run_output_runner output;
    run_validate_fn validate;
    run_release_fn release;
    // Installs the number-mask parser of the program's formatter in the run context, so that
    // masked parameter values are read before the formatter starts (null: the program has none).
    void (*number_masks)(run_context *rc);
    // A run not in batch: the interactive dispatch of the prepared request, with its status
    // window (null: the output runs as in batch); 0 or the message number that ended it.
    int32_t (*dispatch)(run_context *rc, run_output_request *request) = nullptr;
    // The screen and preview destinations: the previewer over the run's pages, formatted on
    // demand, returning when the last previewer has closed (null: such a run ends with 549).
    int32_t (*preview)(run_context *rc, struct out_formatter *pages, const run_output_request *request) = nullptr;
    // The interactive main window of the program (null: the program runs in batch only).
    run_shell_fn interactive = nullptr;
    // A run not in batch that asks for it: the runtime parameter form, shown modally; 1 when
    // the user ran the report from it, 0 when the form closed without that, -1 when it could
    // not be shown (reported). Null: the program has no parameter form.
    int32_t (*parameter_form)(run_context *rc) = nullptr;
    // The report's trigger before (kind 10) or after (kind 11) the parameter form: 1 when the
    // run goes on (no trigger, or TRUE), 0 when it answered FALSE or failed (reported). Null:
    // the program runs no report triggers.
    int32_t (*form_trigger)(run_context *rc, int32_t kind) = nullptr;
};
int32_t run_batch(run_context *rc);
// Says on one line that the window system cannot be started (message 3000) for the reason
// given (no display, or the one DISPLAY names cannot be opened).
void run_report_no_display(run_context *rc, const char *why);
int32_t run_report(run_context *rc);
// The output of a prepared request through the program's output runner; a mail destination
// is written into a file of its own and mailed. 0, or the message number (reported).
int32_t run_output(run_context *rc, run_output_request &request);

// ---- Value checks (value_checks.cpp) ---------------------------------------------------

int32_t fe_require_text(run_context *rc, char *text, int32_t message);
int32_t fe_match_message_choice(run_context *rc, char *text, const int32_t *numbers, const char *const *texts,
                                int32_t count, int32_t exact, int32_t message);
int32_t fe_parse_ushort(run_context *rc, const char *text, uint16_t *out);
int32_t fe_parse_ushort_in_range(run_context *rc, const char *text, uint16_t *out, uint16_t minimum, uint16_t maximum);
int32_t fe_parse_decimal_value(run_context *rc, const char *text, int32_t *out, int32_t decimals);
int32_t fe_parse_measure_in_range(run_context *rc, const char *text, int32_t *out, int32_t decimals,
                                  int32_t minimum, int32_t maximum);
// As fe_parse_typed_value (run_context.h), but a date is read under the mask by the date conversion and a
// number with a mask by the run's number-mask parser: 1 valid, 0 not.
int32_t fe_parse_value_with_mask(run_context *rc, const char *text, const char *type_name, int32_t type_code,
                                 const char *mask);
void run_log_message_line(run_context *rc, const char *text);
// An alert showing message `message` formatted with the arguments (or `text` when 0) with up
// to three buttons (message numbers, 0 absent): the button chosen, 1, 2 or 4. The run's
// dialogs answer when it has them, else the toolkit's alert (the default button when the
// toolkit has no application running).
int32_t fe_alert(run_context *rc, int32_t kind, int32_t message, const char *text, int32_t button1,
                 int32_t button2, int32_t button3, int32_t default_button, int32_t count,
                 const char *const *arguments);
int32_t fe_alert_toolkit(run_context *rc, int32_t kind, const char *text, int32_t button1, int32_t button2,
                         int32_t button3, int32_t default_button);

// ---- Lists of values (value_lists.cpp) ------------------------------------------------

enum { LOV_LINE_MAX = 1024 };
struct lov_cell {
    char *text;      // null for a null value
    int32_t length;
    int32_t type;    // database type code: 1, 8 character, 2 number, 12 date
};
// Builds one display line per row (cells of `columns` each), at most LOV_LINE_MAX
// characters; `cut` is set when a line had to be cut.
int32_t pform_lov_format_rows(run_context *rc, int32_t hide_first, int32_t columns, const int32_t *widths,
                              ca_list *rows, ca_list *lines, int32_t *cut);
// Runs the query on the run's connection: display lines and first-column values (run-memory
// texts in the two lists); 0, or 504 without a connection, or the database's error.
int32_t pform_lov_fetch(run_context *rc, const char *query, const char *mask, int32_t hide_first,
                        ca_list *lines, ca_list *values);
// Found is 1 when the value equals one of the texts exactly.
void pform_lov_contains(run_context *rc, ca_list *texts, const char *value, int32_t *found);
void pform_lov_free_texts(run_context *rc, ca_list *texts);

// ---- Preferences (preferences.cpp) -----------------------------------------------------

enum : uint32_t { PREF_CHANGED = 0x400000 };
struct cap_handle;
struct run_preferences {
    cap_handle *file;                 // the open preferences file (ca_prefs.h), or none
    uint32_t flags;
    uint16_t unit;                    // 1, 2 or 4
    int32_t margins[4];               // 1/10000 units
    ca_list *number_masks, *date_masks, *third_list;
};
// The order of two mask texts: the language-support comparison without regard to case under
// the run's settings, then the shorter first, then byte by byte.
int fe_nls_compare_callback(run_context *rc, const char *a, const char *b);
int32_t fe_add_unique_name(run_context *rc, ca_list *sorted, const char *text);
// The format masks the current document's fields and parameters use: list 1 the number masks,
// list 2 the date masks, each sorted and each mask once; made when the first mask comes.
struct run_mask_lists {
    ca_list *number_masks, *date_masks;
};
// Adds a mask to the list its type text names (the texts of messages 10402 and 10404); without a
// type text `default_list` (1 or 2) decides, and another type adds it nowhere. 0, or 200 when
// memory ran out.
int32_t fe_add_format_mask(run_context *rc, run_mask_lists *lists, const char *mask, const char *type,
                           int32_t default_list);
// Fills both lists from the current document: each field's mask by its source column's data
// type (or by its system source), each parameter's mask by the parameter's type. 0, or 200
// when memory ran out.
int32_t fe_collect_format_masks(run_context *rc, run_mask_lists *lists);
// Frees both lists and their texts.
void fe_free_mask_lists(run_context *rc, run_mask_lists *lists);
// Writes every preference into the file in key order, then the file; 0, or 7 when the file
// could not be written.
int32_t pref_write_all(run_context *rc, run_preferences *prefs);
void pref_close(run_context *rc, run_preferences *prefs);

// ---- Run-request keywords and server configuration (request_keywords.cpp) ---------------

enum : uint32_t {
    RR_REJECTED = 0x8da52101, RR_NO_REPORT = 0x8da52102, RR_NO_USERID = 0x8da52103, RR_NO_MEMORY = 0x102ed601,
};
int32_t cmdl_split_words(char *text, int32_t *count, char **words);
struct run_request_values {
    char *server, *background, *destype, *desname, *errfile, *cmdfile;
};
uint32_t cmdl_split_run_report_args(ca_context *context, const char *line, run_request_values *out);
void cmdl_free_run_request(ca_context *context, run_request_values *values);
// The USERID value of a run request as the runner's parser reads the line: 0 and the value
// ("" when the line gives none), or RR_REJECTED when the line does not parse.
uint32_t cmdl_run_request_userid(ca_context *context, const char *line, std::string *userid);

struct eng_server_config {
    uint32_t maxconnect;
    char *sourcedir, *cachedir, *tempdir;
    uint32_t minengine, maxengine, initengine, maxidle, cachesize, englife;
    char identifier[32];
    uint32_t security;
};
int32_t eng_read_server_config(ca_context *context, const char *server_name, const char *server_directory,
                               eng_server_config *out);
void eng_free_server_config(ca_context *context, eng_server_config *config);
// A status report's time stamp; eng_status_due holds when b lies more than 5 seconds after a.
struct eng_stamp {
    int16_t year;
    uint8_t month, day, hour, minute, second;
};
bool eng_status_due(const eng_stamp &a, const eng_stamp &b);
// Makes a job's output file in the cache directory, empty and new (never one that exists):
// the path, or "" when none can be made.
std::string eng_make_cache_file(const std::string &directory, int32_t job, const char *extension);

// ---- RUN_REPORT (run_report_call.cpp) --------------------------------------------------

// Runs the report a command line names; 0 on success, else 1 with the message number in
// rc->last_message_number of the calling run (and the child's last message text in
// rc->last_message).
int32_t rsvc_run_report_builtin(run_context *rc, char **line, int32_t interactive);
// Starts service `index` of the tools-integration host (0 the background server's run
// service) with an argument vector; 0, or 73 / 74 when it cannot. Without a starter the run
// starts it through its own registration (svc_start_service), 74 when it has no host.
typedef int32_t (*run_service_starter)(run_context *rc, int32_t index, int32_t argc, char **argv, int32_t async);
void run_set_service_starter(run_service_starter starter);

// The report client services: the multi-tier report server's client library, registered by
// the program that has one. Without it a server run ends with message 178.
struct rsc_job_result {
    int32_t status;       // 1 or 4 finished with output, 5 failed, 6 another end
    char error_text[256];  // the server's text of a failed job
};
struct rsc_client_services {
    // A client context (kind 0) for the run, or null.
    void *(*create)(run_context *rc);
    void (*destroy)(void *client);
    // 0, with the connection's slot; any other value is a failure.
    int32_t (*connect)(void *client, const char *server, int32_t *slot);
    void (*disconnect)(void *client, int32_t slot);
    // Submits or runs a command line: 0 with the job id (and for a run its result), else a failure.
    int32_t (*run_async)(void *client, int32_t slot, const char *line, int32_t *job);
    int32_t (*run_sync)(void *client, int32_t slot, const char *line, int32_t *job, rsc_job_result *result);
    // Copies a finished job's output to a local file: 0, else a failure.
    int32_t (*get_output)(void *client, int32_t slot, int32_t job, const char *local_file);
    // Lists a finished job's output files through the two callbacks, each name with the prefix:
    // the main file with its format kind, then every further file. 0, else a failure.
    int32_t (*get_output_general)(void *client, int32_t slot, int32_t job, const char *prefix,
                                  int32_t (*main_file)(const char *prefix, int32_t kind, const char *name),
                                  int32_t (*added_file)(const char *prefix, const char *name));
};
// The listing of mode 3 on standard output: "desformat=" with "text", "html", "pdf" or "binary"
// (format kinds 1 to 4, no line for another) and "desname=" for the main file, "addfile=" for
// every further one. Both answer 0.
int32_t rsc_print_output_file(const char *prefix, int32_t kind, const char *name);
int32_t rsc_print_added_file(const char *prefix, const char *name);
void run_set_client_services(const rsc_client_services *services);
// The client library's calls as the client services: what brisolt registers.
const rsc_client_services *rsc_report_client_services();
// The run's client context, made on first use; null when there is none.
void *rsc_get_client(run_context *rc);
// Runs a command line on a report server (null: the connection of slot 0): mode 0 submits,
// 1 runs, 2 runs and copies the output to `local_file`, 3 runs and lists the output's files
// on standard output with `local_file` up to its last backslash before each name. 0, or the message number (177 with
// the server's text in `text`).
int32_t rsc_run_on_server(run_context *rc, const char *line, const char *server, int32_t mode, const char *local_file,
                          char *text, size_t size);
// Appends a blank and the whole command file, line ends turned into blanks, to `line`: 0,
// 154 when the file cannot be read. Nothing for an empty name.
int32_t rsc_append_command_file(run_context *rc, std::string &line, const char *file);
// The same for a text of the common-area allocator (output_file_text.cpp): `*line` grows by a
// blank and the file's text with every carriage return and line feed turned into a blank.
// 0 (nothing for an empty name), 154 when the file cannot be read, 200 out of memory.
int32_t rsc_read_output_file(run_context *rc, char **line, const char *file);
// Ends the run's client context unless it is borrowed from `parent`.
void rsc_free_client(run_context *rc, run_context *parent);

// ---- Mail output (mail_output.cpp) -----------------------------------------------------

// The mail library is loaded when a session opens: the name in the platform profile's
// section "Mail", key "CMCDLLNAME32" (at most 31 characters), else "libmail.so", found on
// the program's library path; it must offer the five entry points of mail.h. 0, or 4201
// after 4220 with the loader's reason. An open session keeps it loaded.
int32_t mail_load_library(run_context *rc, struct mail_session *session);
int32_t mail_open_session(run_context *rc);
void mail_close_session(run_context *rc);
int32_t mail_set_recipients(run_context *rc, const char *recipients);
int32_t mail_send_output(run_context *rc, const char *file_name, const char *recipients, int32_t delete_file);
// A new run-memory name "mp" + six unique characters + the message's text, made as an empty
// file exclusively in the current directory so that nobody else can take the name.
char *mail_temp_file_name(run_context *rc, int32_t message);
int32_t mail_report_error(run_context *rc, int32_t result, int32_t operation);

// ---- Tools-integration registration (host_services.cpp) --------------------------------

enum : uint32_t {
    SVC_BLOCK_MAGIC = 345,
    SVC_BAD_BLOCK = 0x6B513001,      // a block whose magic differs, or an internal failure
    SVC_NO_PARAMETER = 0x6B51300B,   // no data parameter of that name
    SVC_OUT_OF_RANGE = 0x6B51300C,   // column or row number out of range
    SVC_NO_MORE_RECORDS = 0x6B51300D,
};
struct svc_text {
    const char *text;
    size_t length;
};
// The service block of a run's registration; every callback checks its magic word first.
struct svc_service_block {
    uint32_t magic = 0;
    const snnl_function_table *integration = nullptr;  // the host's interface "nnitini"
    nnip_provider callbacks;           // user word the block, 8 callbacks
    const nnip_provider *session = nullptr;  // the session on the interface: the caller's side
    void *session_base = nullptr;      // the session's block of the host's context manager
    uint32_t reserved = 0;
    snnl_manager_vector *host = nullptr;
    run_context *rc = nullptr;
    int32_t reply_status = 0;          // status of the first reply of a started service
    char *reply_text = nullptr;        // its texts joined with line ends, or none
    const char *service_names[3] = {};
    uint32_t flags = 0;
    const snnl_function_table *graphics_batch = nullptr;
    bool registered = false;           // the callback table is registered with the interface
    bool allocated = false;            // the block came from the host's allocator
    // The display being run (its data parameters and what the service hands back), and the
    // in-process graphics batch entry, looked up once.
    struct svc_display_state *display = nullptr;
    svc_batch_entry batch_entry = nullptr;
    bool batch_looked_up = false;
};
void svc_block_init(run_context *rc, svc_service_block *block);
void svc_block_free(svc_service_block *block);
// Registers the run with its host: 0; 71 when no block could be had, 72 when the interface,
// its session or the callback registration failed (the code is also on the error stack).
uint32_t svc_register_services(run_context *rc, snnl_manager_vector *host, svc_service_block *block);
uint32_t svc_unregister(run_context *rc);
// Starts service 0 (the background server's run service) or 1 (the graphics batch) through
// the host: 0; 73 for another index, 74 when the start failed or the run has no host.
uint32_t svc_start_service(run_context *rc, int32_t index, int32_t argc, char **argv, int32_t asynchronous);
// Hands texts to the host's message callback with a code; 0 without a host.
int32_t svc_tell_host(run_context *rc, int32_t code, int32_t count, const char *const *texts);
// The host's reply callback: keeps the first call's status and appends the texts.
uint32_t svc_host_append_message(svc_service_block *block, int32_t status, int32_t count, const svc_text *texts);
// The eighth callback: unit conversion on the display's graphics context, which a run has
// none of; it answers SVC_BAD_BLOCK.
int32_t svc_convert_units(void *block, const nnip_buffer_chain *buffer, const nnip_put_column *columns,
                          uint16_t column_count, const nnip_put_row *rows, uint16_t row_count,
                          const nnip_long_value *long_values, uint16_t long_count);
// The data callbacks over the data parameters of the run's graphics display.
uint32_t svc_describe_data_column(svc_service_block *block, const char *name, uint16_t column, uint32_t *length,
                                  uint8_t *type, char *buffer, uint16_t *name_length, uint8_t *second,
                                  uint8_t *first);
uint32_t svc_describe_data_columns(svc_service_block *block, const char *name, uint16_t first_column, uint16_t *count,
                                   uint32_t *lengths, uint8_t *types, char **names, uint32_t *name_lengths,
                                   uint8_t *second, uint8_t *first);
uint32_t svc_fetch_data_row(svc_service_block *block, const char *name, uint16_t columns, const uint32_t *sizes,
                            void **buffers, uint32_t *lengths, int8_t *indicators);
uint32_t svc_fetch_data_rows(svc_service_block *block, const char *name, uint16_t columns, uint16_t *rows,
                             const uint32_t *sizes, void **buffers, uint32_t *lengths, int8_t *indicators);
// Runs a service for a graphics display with its state (a svc_display_state): through the
// run's registration, or, for a run without one, in this process with a block of its own.
// 0, or the start's code (73, 74), which is also on the error stack.
uint32_t svc_run_service(run_context *rc, int32_t service, int32_t count, char **vector, void *state);

// ---- Small services (small_services.cpp) -----------------------------------------------

int32_t run_dest_is_device(run_context *rc, int32_t destination);
void util_file_size(run_context *rc, const char *file_name, uint64_t *size);

// Tool statements' host variables (GET and SET of report values from precompiled code). The
// runtime context holds what the precompiler runtime raises after the statement: an error
// number, warning 3 when a name or value was cut, and the value text of the last GET.
struct sqlcb_runtime {
    int32_t error = 0;
    int32_t warning = 0;
    bool has_value_text = false;
    std::string value_text;
};
enum : int32_t {
    SQLCB_WARN_TRUNCATED = 3,
    SQLCB_ERR_VALUE = 1057,
    SQLCB_ERR_NAME = 1460,
    // Host types of names and values: fixed-length characters (1, 96), with a two-byte
    // length before them (9, 100), ended by a zero byte (97).
    SQLCB_CHAR = 1, SQLCB_VARCHAR = 9, SQLCB_STRING = 97, SQLCB_FIXED_CHAR = 96, SQLCB_LONG_VARCHAR = 100,
};
// GET: the report value named into the host variable. SET: the host variable into the named
// report value. True to go on with the next host variable, false after an error.
bool sqlcb_get_into_host(sqlcb_runtime *runtime, const char *name, int32_t name_length, int32_t name_type,
                         void *value, int32_t value_length, int32_t value_type, int16_t *indicator,
                         int32_t indicator_type);
bool sqlcb_set_from_host(sqlcb_runtime *runtime, const char *name, int32_t name_length, int32_t name_type,
                         const void *value, int32_t value_length, int32_t value_type, const int16_t *indicator,
                         int32_t indicator_type);
int32_t util_get_sysdate(run_context *rc, unsigned char **date);
// Executes precompiled statement `number` through the precompiler runtime: without a context
// the process context, made current; the descriptor's version (and version index), kind and
// the source file's name (or none) into it; the statement's step, a tool statement's GET or
// SET, the clean-up. Results and errors stay in the context.
void rsvc_sql_execute(sql_runtime_context *context, int32_t number, const sql_statement_descriptor *statement,
                      const char *file);
// GET (code ')') or SET (code '*') for every host variable of a tool statement, in order,
// until one fails; a context holding an error raises it instead.
void sqlcb_tools_statement(sql_runtime_context *context, sql_cursor_record *cursor,
                           const sql_statement_descriptor *statement);
// A built-in query's cursor record: its statement text and its bind variables' text, in run
// memory, and its cursor.
struct rsvc_cursor_record {
    char *statement_text;
    char *bind_text;
    int32_t cursor;
};
// Frees the record with its two texts: 0. Without a record the common area's newest error
// level is dropped: -1.
int32_t rsvc_free_cursor_record(run_context *rc, rsvc_cursor_record *record);

// ---- Module open, save as, run-only files and delete (module_files.cpp) ------------------

// The module type of a definition file by its extension: rdf 1, sql 2, doz 4, rep 5, else 1.
int32_t fe_module_type_of_file(run_context *rc, const char *name);
// Opens a module from store kind 1 (database: *module_type is the lookup mask on entry) or
// 2 (file); 1 with the handle and its module type, 0 (reported) on failure. A run-only
// module does not open for the design-time program type (607).
int32_t fe_open_module(run_context *rc, int32_t store_kind, const char *name, defhandle **out, int32_t *module_type);
// Whether the current module may be saved under a name: 2 go ahead, 1 not under this name
// (answered No or reported), 0 stop (cancelled or an error pending). The callbacks bracket
// database work (busy cursor on and off); either may be null.
int32_t fe_save_as_file(run_context *rc, int32_t store_kind, const char *name, run_busy_fn before, run_busy_fn after);
// Writes the current report as a run-only file; nonzero when the calling dialog may close.
// The module record is what it was before in every case.
int32_t fe_generate_runonly_file(run_context *rc, const char *file_name, run_busy_fn before, run_busy_fn after);
// Deletes a module of the user from the database after asking; 1 deleted (a library: the
// caller deletes it through the language environment), else 0.
int32_t fe_delete_module_from_db(run_context *rc, const char *name, int32_t *module_type, run_busy_fn before,
                                 run_busy_fn after, uint32_t *modid);
// The overwrite question naming a module: 1 Yes, 2 No, 4 Cancel.
int32_t fe_confirm_overwrite(run_context *rc, const char *name);

// ---- Built-in user exits (user_exits.cpp) ---------------------------------------------

// The built-in exits (uexit_entry, run_context.h) work on the current run and its report
// variables (run_context::variables).
// The table of built-in exits, ended by an empty row.
const uexit_entry *uexit_builtin_table();
// The run's report variables read and written by name through the precompiled GET and SET
// tool statements (rsvc_sql_execute), which reach the report engine's objects of the
// current run; run_init makes it the run's run_context::variables.
run_variable_access *uexit_variable_access();
// The message numbers of an attribute code's display text for a value (0: none).
std::vector<int32_t> uexit_attribute_text_codes(int32_t code, uint32_t value);
int32_t uexit_ymecpf(const char *command, char *error, size_t error_size);
int32_t uexit_ymecat(const char *command, char *error, size_t error_size);
int32_t uexit_ymeats(const char *command, char *error, size_t error_size);
int32_t uexit_ymecty(const char *command, char *error, size_t error_size);
int32_t uexit_ymeqro(const char *command, char *error, size_t error_size);

// ---- Plain search over character codes (find_plain.cpp) --------------------------------

// The next character code of the text searched, 0 at its end.
typedef uint32_t (*find_read_fn)(void *reader_data);
// A match at a character offset with a length; nonzero ends the search.
typedef int32_t (*find_match_fn)(void *data, uint32_t offset, uint32_t length);
struct find_plain_pattern;
// A compiled pattern (length characters) over a reader; exact 0 compares without case.
find_plain_pattern *find_plain_create(const uint32_t *pattern, uint32_t length, find_read_fn read, void *reader_data,
                                      int32_t exact);
// Letters then compare without case by the language's rules (else the C library's).
void find_plain_set_language(find_plain_pattern *pattern, const struct esv_lang *lang, const struct esv_global *global);
void find_plain_destroy(find_plain_pattern *pattern);
// Runs the search to the end of the text or until the callback ends it; the number of
// matches handled. Matches do not overlap.
int32_t find_plain_search(find_plain_pattern *pattern, find_match_fn match, void *data);

// ---- Language-environment callbacks and document windows (language_callbacks.cpp) --------

struct ca_context;
// What a registration for a unit's run events switches to: the callback mode while the run
// is stopped (event 2) and once it resumes (event 8); freed on event 32.
struct qroenv_mode_switch {
    run_context *rc;
    int32_t mode_resumed;
    int32_t mode_stopped;
};
// A report module's document in the shell: the run, the module and its locked definition,
// the document's windows and the one showing the module.
struct shell_document {
    run_context *rc;
    defhandle *module;
    void *definition;
    ca_list *windows;
    ui_window *window;
};
// The environment's window events (8 opens the help file; 1 hides and 2 shows the runtime's
// main window again, for that window only): an observer callback of the environment's
// user-interface context whose client word is the run context; always 0.
uint32_t qroenv_window_event(ca_context *context, uintptr_t ignored, uint32_t event, uintptr_t window,
                             uintptr_t run);
// A unit's run events while a report is current: 2 (stopped) and 8 (resumed) switch the
// environment's callback mode, 2 also traces the unit with trace option 4; 32 frees the
// record. An observer callback of the unit's execution context; always 0.
uint32_t qroenv_mode_event(ca_context *context, uintptr_t ignored, uint32_t event, uintptr_t execution,
                           uintptr_t record);
// The environment's yes/no question (request 0x19292b01) asked in a caution alert when the run
// has an interactive window, *answer 1 for yes (left alone without one); any other request
// is answered yes. 0, or the environment's code (the run's pending error of kind 3).
uint32_t qroenv_confirm_callback(ca_context *context, uintptr_t ignored, run_context *rc, uint32_t request,
                                 int32_t mode, const char *text, int32_t *answer);
// Request 0x1928fb00 opens the program-unit editor on the unit; others are ignored.
void qroenv_open_editor_callback(void *ui, void *unit, uint32_t request, int32_t position);
// Installs the two callbacks above in the environment's user-interface context and, for the
// designer, turns the compiler's size check on; 0.
int32_t rsvc_enable_compiler_sizecheck(run_context *rc);
// A document and its window for the module, made current with the module; null when it
// cannot be made (the run's pending error set).
shell_document *shell_open_document_window(run_context *rc, defhandle *module);
// Destroys the module's document window and record: 0, or the toolkit's 17 (pending) when
// the module has none.
int32_t shell_close_object_windows(run_context *rc, defhandle *module);
