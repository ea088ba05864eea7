// The report's language and database bridge: the run's session context of the language
// environment with its built-in packages and the report package GUQ, the program units of
// a report, logons and connect strings, user exits, DO_SQL, and the small run utilities
// they share (keyword tables, printing a file).
//
// Entry points by file:
//   keyword_tables.cpp     kwtab_* (keyword tables with value stacks), util_next_prime,
//                          file_replace_by_rename, file_delete
//   printing.cpp           prt_* (printing a file)
//   logons.cpp             dbx_logon, dbx_logoff, dbx_commit, dbx_rollback,
//                          logon_split_connect_string
//   session_context.cpp    qroenv_* (the run's session context, namespaces, callback modes,
//                          running a unit with a boolean result), rtval_to_text
//   guq.cpp                the report package's interface functions, guq_call_allowed,
//                          guq_report_unit_failure, qroenv_set_result_value
//   do_sql.cpp             guq_do_sql, guq_clean_sql, guq_dynamic_sql
//   program_units.cpp      qrounit_* (generated wrappers, unit names, signature checks)
//   triggers.cpp           rttrig_run_report_trigger and its open, run and close steps
//   query_description.cpp  qexec_* (query_description.h)
//   page_setup.cpp         layout_* page setup (page_setup.h)
//   user_exits.cpp         uexit_* (finding, calling and unloading user exits), rxsi* (the
//                          SQL context a library exit runs under)
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "dep.h"
#include "precomp.h"
#include "run_context.h"

struct upi_logon_area;
struct qrolib_environment;
struct guq_query_access;
struct rge_report;
struct rge_cache_field;
struct rge_group;
struct rge_instance;
struct rtm_model;
struct rtm_unit_compiler;

// ---- Keyword tables: every key holds a stack of 32-bit values -------------------------

struct kwtab_node {
    int32_t value;
    kwtab_node *next;
};
struct kwtab_entry {
    char *key;          // null: never used; "": deleted, reusable
    kwtab_node *stack;  // top value
    int32_t next;       // next entry of the hash chain, -1 the end
};
struct kwtab_table {
    int32_t count;       // entries, and the hash modulus
    int32_t used;        // raised by every push
    int32_t next_free;   // overflow entries are taken downward from here
    uint16_t allocator;
    kwtab_entry *entries;
};

kwtab_table *kwtab_create(run_context *rc, int32_t count);
void kwtab_destroy(run_context *rc, kwtab_table *table);
int32_t kwtab_hash(run_context *rc, const char *key, int32_t count, int32_t *hash);
int32_t kwtab_lookup_value(run_context *rc, kwtab_table *table, const char *key, int32_t *index);
int32_t kwtab_push_value(run_context *rc, kwtab_table *table, const char *key, int32_t value, int32_t *index);
int32_t kwtab_pop_value(run_context *rc, kwtab_table *table, const char *key, int32_t *value);
int32_t util_next_prime(run_context *rc, int32_t n, int32_t *prime);
int32_t file_replace_by_rename(ca_context *context, const char *source, const char *target);
void file_delete(const char *path);

// ---- Logons ------------------------------------------------------------------------------

// The run context's logons (run_context::logon_table): the keyword table (connect-string
// digest -> logon number, index + 1) and the logon areas by number, null once logged off.
struct dbx_logon_table {
    kwtab_table *keys = nullptr;
    std::vector<upi_logon_area *> areas;
};

uint32_t dbx_logon(run_context *rc, const char *connect, int32_t *database_code, upi_logon_area **logon);
uint32_t dbx_logoff(run_context *rc, upi_logon_area *logon, const char *connect, int32_t *database_code);
// A logon about to be logged off stops being the connection of the run's language session.
void qroenv_forget_logon(run_context *rc, upi_logon_area *logon);
uint32_t dbx_commit(run_context *rc, upi_logon_area *logon, int32_t *database_code);
uint32_t dbx_rollback(run_context *rc, upi_logon_area *logon, int32_t *database_code);
// Logs off every logon of the run's table still open and frees the table (run_context_destroy
// calls it through run_context::release_logons).
void dbx_release_logons(run_context *rc);
// Split flag 1: splits `text` into the three parts (each a buffer of 256 bytes, any may be
// null); 0: joins the parts back into `text` (256 bytes).
void logon_split_connect_string(run_context *rc, char *text, char *user, char *password, char *database,
                                int split);

// ---- Columns as the bridge sees them ------------------------------------------------------

// A value of a report column or parameter in its own form: kind 1 character, 2 NUMBER (the
// stored bytes), 12 DATE (7 bytes), 8 long; null when `null` is set.
struct qro_value {
    int32_t kind = 1;
    std::string bytes;
    bool null = false;
};
// The report's columns and parameters reached by name through the run-time binding (the
// run-time model supplies it); names compare without case. `get` answers 0, or 2001 for an unknown name; `set` answers
// 0, 2002 for an unknown name, 2005 when the value was cut; `kind` the value kind, 0 when
// there is no such object.
struct qro_binding {
    void *data;
    int32_t (*get)(void *data, const char *name, qro_value *value);
    int32_t (*set)(void *data, const char *name, const qro_value &value);
    int32_t (*kind)(void *data, const char *name);
    // A binding may also resolve a name once to its own handle (null for an unknown name) and
    // then read, write and describe by that handle, so that a unit run per record does not
    // look its variables up by name on every read. Entries left null use the name.
    void *(*resolve)(void *data, const char *name) = nullptr;
    int32_t (*get_at)(void *data, void *handle, qro_value *value) = nullptr;
    int32_t (*set_at)(void *data, void *handle, const qro_value &value) = nullptr;
    int32_t (*kind_at)(void *data, void *handle) = nullptr;
    // A binding whose objects keep their values in place may also show a value where it lies
    // (bytes valid until the object changes, length, null), so that a read copies nothing.
    int32_t (*view_at)(void *data, void *handle, const uint8_t **bytes, uint32_t *length, bool *null) = nullptr;
    // And one whose NUMBER objects hold their values ready (nothing to work out when read) may
    // give a handle's reader: a unit's reads then copy the value without asking the host for
    // its description and its value each time. 0 with `read` and `handle` set, or nonzero.
    int32_t (*number_reader_at)(void *data, void *handle, qro_number_reader *reader) = nullptr;
};

// ---- The run's language environment ---------------------------------------------------------

enum { QRO_MODE_NONE = -1, QRO_MODE_DESIGN = 0, QRO_MODE_EDIT = 1, QRO_MODE_RUN = 2 };
enum { QRO_KEY_MODULE = 0x7440F780, QRO_KEY_MODE = 0x7462E780, QRO_KEY_UNIT_OBJECT = 0x74631780 };
enum {
    QRO_TRIGGERS_FORM = 0, QRO_TRIGGERS_REPORT = 1, QRO_TRIGGERS_DATA = 2, QRO_TRIGGERS_FORMAT = 3,
};

// The host record: the session context's user data.
struct qro_host_record {
    run_context *rc;
    ca_list *module_objects;
    qro_binding *binding;
    defhandle *module;
};

typedef void (*qro_break_fn)(run_context *rc, const std::vector<std::pair<std::string, int32_t>> &values);

// SET_ATTR's record as the run takes it. `mask` holds the GENERIC_ATTR bits of the fields
// given, known and converted for the output mode (object level); at report level the six
// escape bits (1 before report ... 32 after page). Colour and pattern names stay names: the
// formatter looks them up in the report's graphics context and drops one it does not know.
struct guq_attributes {
    bool report_level;  // REPORT_ID named
    uint32_t mask;
    int32_t border_width;      // character mode: 1 when not zero
    std::string before_code, after_code;
    std::string fb_colour, bb_colour, border_pattern, ff_colour, bf_colour, g_colour;
    std::string fill_pattern;  // bitmap mode
    int32_t fill;              // character mode: 0 "transparent", else 1
    int32_t text_attribute;    // character-mode text attribute code (bit 1 bold, 2 reverse, 4 underline)
    std::string face;
    int32_t size;              // bitmap mode: hundredths of a point; character mode: points
    int32_t style, weight;     // bitmap style bits and weight 1 to 8; character mode 0
    int32_t spacing, custom_spacing;
    int32_t justification;     // left 1, centre 2, right 4, plus 8 for full justification
    std::string format_mask, link_tag, bookmark, action, hyperlink;
    struct escape {
        int32_t kind;  // 1 text, 2 file; 0 cleared (a null value)
        std::string value;
    } escapes[6];
};
// The formatter's receiver of SET_ATTR in a format trigger (the current object's formatting
// instance, or its escapes at report level); 0 or a failure, which raises PROGRAM_ERROR.
typedef int32_t (*guq_set_attr_fn)(run_context *rc, const guq_attributes &attributes, void *data);
// The formatter's receiver of SET_FIELD_NUM, SET_FIELD_CHAR and SET_FIELD_DATE in a format
// trigger: a value of the column type it names (2 NUMBER bytes, 1 text, 12 the 7-byte date)
// that the current field shows instead of its column's; 0 or an allocation failure.
typedef int32_t (*guq_set_field_fn)(run_context *rc, int32_t type, const uint8_t *bytes, uint32_t length);

// Everything the bridge keeps per run; run_context::bridge.
// A module's units as the program-unit dialogs list them, each under its header text in the
// language's order: every listable unit, and those of them not bound to an owning object.
struct qrounit_unit_lists {
    struct entry {
        std::string text;
        dep_progunit *unit;
    };
    std::vector<entry> all, own;
};

struct qro_bridge {
    run_context *rc;
    upi_logon_area *logon;       // the run's database logon, or null
    int32_t odbc;                // the logon's ODBC flag
    int32_t server_kind;         // 3 to 7
    dep_session *session;
    dep_namespace *default_namespace;
    dep_namespace *current_namespace;
    std::vector<dep_namespace *> namespaces;  // made by qroenv_create_namespace
    // The interpreter of the run (qroenv_create_interpreter) and its windows, for runs [1] and
    // for the editor [0] (qroenv_load_interpreter); the runtime user interface marks a window
    // open while it shows one, and only then are the environment's questions put to the user.
    struct deu_context *interpreter = nullptr;
    ui_window *interpreter_windows[2] = {};
    int32_t interpreter_open = 0;
    int32_t interpreter_lent = 0;  // the run's toolkit was lent as the common area's resource manager
    int32_t trigger_kind;
    int32_t validating_parameter;
    int32_t failing_procedure;   // package procedure code of the last failing call
    dep_execution *executing;    // the unit now running
    std::string scratch;
    std::vector<std::string> temporary_values;
    char do_sql_error[512];
    char exit_message[256];
    char failing_exit[48];
    std::string exit_load_failures;  // the loader's reasons for the libraries it could not load
    std::vector<std::string> exit_libraries;          // KVX25_USEREXIT, split at ';'
    std::map<std::string, std::string> exit_map;      // exit name -> library
    std::map<std::string, void *> loaded_libraries;   // library -> handle
    int32_t libraries_loaded;
    qro_break_fn break_callback;
    const guq_query_access *query_access;  // the run-time model's queries (seam), or null
    int32_t run_report_code;     // pending code and text of the last RUN_REPORT
    std::string run_report_text;
    int32_t page_number;         // the page the formatter is on (GET_PAGE_NUM); set by the formatter
    // SET_ATTR's receiver in format triggers and the output mode it converts for, both set by
    // the formatter; outside format triggers the report level's escapes land in report_escapes.
    guq_set_attr_fn set_attributes = nullptr;
    void *set_attributes_data = nullptr;
    int32_t character_mode = 0;
    guq_attributes::escape report_escapes[6] = {};
    // The field procedures' receiver, set by the formatter beside SET_ATTR's.
    guq_set_field_fn set_field = nullptr;
    // The report objects named as bind variables by the units of the session: a bind number
    // is the index of its name + 1; the value of the last read of each, and its indicator.
    std::vector<std::string> bind_names;
    // While a run's model compiles its units: every column of the model has its reference id
    // (the number the designer's compile gave it, which stored code names it by) as its bind
    // number, so that stored code reads the columns it was compiled against.
    bool bind_numbers_as_stored = false;
    std::vector<qro_value> bind_values;
    std::vector<int16_t> bind_indicators;
    // Each bind number's handle in `bind_handles_of` (a binding that resolves names), resolved
    // at its first use; null until then.
    std::vector<void *> bind_handles;
    std::vector<int32_t> bind_kinds;  // the value kind of each resolved handle
    const qro_binding *bind_handles_of = nullptr;
    // In design mode 1, by bind number: a parameter's value in the language's binary form while
    // a unit reads it, or the room a fetch into it fills.
    struct design_value {
        std::vector<uint8_t> bytes;
        int16_t indicator = 0;
        uint16_t returned = 0;
    };
    std::map<int32_t, design_value> design_values;
    // In run mode, by bind number: the room a fetch straight into a report object fills
    // (guq_column_bind), stored into the object after the fetch; kept with the binding.
    std::map<int32_t, design_value> bound_values;
    // The query manager session through which the units' statements run (cancellable, with
    // the run's busy and cancel callbacks); made at the first statement, freed with the bridge.
    struct ros_session *statement_session = nullptr;
    const void *statement_logon = nullptr;  // the connection the session last ran a call on
    // The run-control seam of RUN_REPORT: the command line as one argument, never a shell.
    int32_t (*run_report)(run_context *rc, const char *command, int32_t from_validation);
    // Parameters' validation triggers by their program-unit object, compiled once per run
    // (a null unit: it did not compile), and the binding of the module's parameters that
    // they compile and run against.
    struct named_unit {
        dep_progunit *unit;
        std::string name;
    };
    std::map<defhandle *, named_unit> validation_units;
    qro_binding parameter_binding{};
    // The live units of program-unit objects made in this session (the definition model's
    // hooks): only these are ever destroyed through an object, and they go with the session.
    std::set<dep_progunit *> object_units;
    // Modules whose next unit made in their namespace becomes a program-unit object of theirs
    // (qrounit_sync_objects), and each module's unit lists for the program-unit dialogs.
    std::set<defhandle *> adopting_modules;
    std::map<defhandle *, qrounit_unit_lists> unit_lists;
    // The interactive programs' observer of the session's program-unit events (1, 16, 32, 64
    // and 8192), which keeps the unit lists and the units' declarations in step; the session
    // hears it before the engine's own observers.
    caob_callback_fn unit_editor_observer = nullptr;
    // Set while a run compiles a unit of the module it runs: the compile is the run's, which
    // the interactive programs' observer leaves alone.
    int32_t run_compiling = 0;
    // The logon whose language session the run borrowed (qroenv_lend_session), to which the
    // session goes back when the run's would end; null: the session is the run's own.
    run_context *lender = nullptr;
};

// Makes the bridge state of a run (once); null when memory fails.
qro_bridge *qro_bridge_of(run_context *rc);
void qro_bridge_destroy(run_context *rc);

// The bind callbacks that reach the report's objects through the host record's binding
// (reference, information, get and set, and the room of a fetch with its store after it).
// The design set stands on them for a session whose host record names no module.
void qroenv_binding_callbacks(depcb_table *table);
// The design set of modes 0 and 1 over the host record's module (design_callbacks.cpp): its
// columns and parameters by their bind numbers, parameters' values read and written in mode
// 1 and refused in mode 0 (724 to 727), fetches into parameters, and units found in the module.
void qroenv_design_callbacks(depcb_table *table, int32_t mode);

// The run's session context with the built-in packages and GUQ, made once per run: a second
// call keeps the session and clears its binding.
uint32_t qroenv_init_runtime(run_context *rc);
// Gives the run the program-unit editor's observer (qro_bridge::unit_editor_observer): a
// session made later registers it first, a session already made at once. 0 or an error code.
uint32_t qroenv_set_unit_editor_observer(run_context *rc, caob_callback_fn observer);
uint32_t qroenv_register_builtin_packages(run_context *rc, dep_session **out);
uint32_t qroenv_create_namespace(run_context *rc, int32_t module_type, dep_namespace **out, defhandle *module);
char *qroenv_make_namespace_name(run_context *rc, const char *prefix);
// Destroys the namespace of a module (a library module has none of its own).
void qroenv_destroy_module_namespace(run_context *rc, int32_t module_type, dep_namespace *ns);
uint32_t qroenv_bind_module(run_context *rc, dep_session *session, ca_list *objects, qro_binding *binding,
                            defhandle *module);
uint32_t qroenv_clear_runtime_binding(run_context *rc, dep_session *session);
uint32_t qroenv_destroy_context(run_context *rc);
// One language session serves all jobs of a server's logon: the job's run borrows the session
// the logon keeps where it would start one (qroenv_init_runtime; it makes one when the logon
// keeps none yet), and where the run's session would end (qroenv_destroy_context) gives it
// back to the logon, reset to what a new session on the logon's connection gives
// (depcxreset); a session that cannot be reset ends instead. The logon's own
// qroenv_destroy_context ends the kept one. 0, or kNoMemory with the error pushed.
uint32_t qroenv_lend_session(run_context *logon, run_context *rc);

// The interpreter for debugging the run's units: its context over the run's session and
// toolkit (rc->store_context), titled with message 9811 and the current module's name, kept in
// the bridge; `settings` (the caller's session settings record, applied by the caller) gets
// qroenv_confirm with the run as its data. 0, or the common-area code with the pending error set.
uint32_t qroenv_create_interpreter(run_context *rc, depcx_request *settings);
// Loads the interpreter window, kept as the window for runs (1) or for the editor (0); no window
// is the common-area code with the pending error set.
uint32_t qroenv_load_interpreter(run_context *rc, int32_t for_runs);
// Destroys the interpreter's windows and context (before the session goes).
void qroenv_destroy_interpreter(run_context *rc);
// The interpreter window's title text: the current report module's name, empty without one.
void qroenv_interpreter_title(struct deu_context *ui, char *buffer, uintptr_t data);
// The environment's confirmation requests: 421414785 is confirmed without asking; the
// name-clash requests 421460481 to 421460483 are refused, reported as KVX-0733 to a run whose
// caller mode is 1; any other request is asked with its text while an interpreter window is
// open (the first button confirms) and refused otherwise. 0, or the text's failure as the
// pending error.
uint32_t qroenv_confirm(ca_context *context, dep_session *session, uintptr_t data, uint32_t message, int32_t count,
                        const char *const *arguments, int32_t *answer);
uint32_t qroenv_switch_callbacks(run_context *rc, dep_session *session, int32_t mode, int32_t *previous);
// Runs a compiled unit with one boolean result; *result 1 TRUE, 0 FALSE. A unit that failed
// answers its message number (already reported) and FALSE.
uint32_t qroenv_run_trigger(run_context *rc, dep_progunit *unit, const char *unit_name, uint8_t *result);
// Runs a compiled formula unit (a function of its column's kind: 1 character, 2 NUMBER, 12
// DATE; `width` bounds a character result) and gives its result; a unit that failed answers
// its message number (already reported) and a null value.
uint32_t qroenv_run_formula(run_context *rc, dep_progunit *unit, const char *unit_name, int32_t kind,
                            uint32_t width, qro_value *out);
// A formula run kept for many records: one execution context and its result, opened once,
// evaluated per record (a result of the run's kind, as qroenv_run_formula gives it), closed
// at the end.
struct qro_formula_run {
    dep_execution *execution = nullptr;
    dep_argset *arguments = nullptr;  // owned by the execution context
    int32_t kind = 1;
    std::string text;     // room for a character result, kept between records
    uint8_t result[32]{};  // room for a DATE result (a NUMBER is read where the run left it)
};
uint32_t qroenv_formula_open(run_context *rc, int32_t kind, uint32_t width, qro_formula_run *run);
// The same kept for a unit with one boolean result (a trigger run for many records): each
// evaluation answers as qroenv_run_trigger does; closed by qexec_free_trigger_record.
uint32_t qroenv_trigger_open(run_context *rc, qro_formula_run *run);
uint32_t qroenv_trigger_evaluate(run_context *rc, qro_formula_run *run, dep_progunit *unit, const char *unit_name,
                                 uint8_t *result);
uint32_t qroenv_formula_evaluate(run_context *rc, qro_formula_run *run, dep_progunit *unit, const char *unit_name,
                                 qro_value *out);
// The same with the result left where the run keeps it (a NUMBER in its argument set, a DATE
// in `result`, text in `text`), valid until the next evaluation: no copy for a caller that
// stores it elsewhere itself.
uint32_t qroenv_formula_result(run_context *rc, qro_formula_run *run, dep_progunit *unit, const char *unit_name,
                               const uint8_t **bytes, uint32_t *length, bool *null);
// The two halves of qroenv_formula_result for a NUMBER, for a caller that evaluates one per
// record: the run (0, or the message that reported the unit's failure), then its result where
// the run left it (null bytes and length 0 for null).
uint32_t qroenv_formula_run_unit(run_context *rc, qro_formula_run *run, dep_progunit *unit, const char *unit_name);
inline void qroenv_formula_number(run_context *rc, qro_formula_run *run, const uint8_t **bytes, uint32_t *length,
                                  bool *null)
{
    int32_t null_flag = 1;
    *null = !(depnuview(rc->ca, depasblock(run->arguments), 0, DEP_MODE_OUT, bytes, length, &null_flag) == 0 &&
              !null_flag);
    if (*null)
        *bytes = nullptr, *length = 0;
}
// Frees a kept run's record at the end of the run: its execution context, with its arguments.
void qexec_free_trigger_record(run_context *rc, qro_formula_run *run);
uint32_t rtval_to_text(run_context *rc, const uint8_t *value, uint32_t length, int32_t kind, int32_t null_flag,
                       uint32_t limit, uint32_t width, std::string *text);
qro_host_record *qroenv_host_record(dep_session *session);

// ---- Report triggers run before the run-time model --------------------------------------

// A trigger of a report module: its kind (10 before the parameter form, 11 after it, other
// values other report triggers), its compiled unit and its name.
struct rttrig_trigger {
    uint8_t kind;
    dep_progunit *unit;
    const char *name;
};
// 1 when there is no trigger or no unit, or the trigger answered TRUE (or nothing); 0 after
// a FALSE answer (770, 771 or 546) or a failure (its message).
int32_t rttrig_run_report_trigger(run_context *rc, const rttrig_trigger *trigger);
// Its steps: 1 when the unit is compiled (else 1247) and the session's callbacks are in mode 1;
// the run's outcome, 0 TRUE (or no answer), 1 FALSE, 2 failed (its message reported); the
// callbacks back in mode 0.
int32_t rttrig_open_context(run_context *rc, dep_session *session, dep_progunit *unit);
uint8_t rttrig_run_context(run_context *rc, dep_progunit *unit, const char *unit_name);
void rttrig_close_context(run_context *rc, dep_session *session);

// ---- The report package ----------------------------------------------------------------------

enum : int32_t {
    GUQ_INTEGER_ERROR = 101500, GUQ_USER_EXIT_FAILURE = 101501, GUQ_UNKNOWN_USER_EXIT = 101502,
    GUQ_PROGRAM_ERROR = 101503, GUQ_PROGRAM_ABORT = 101504, GUQ_NULL_ARGUMENTS = 101505,
    GUQ_RUN_REPORT_BATCHNO = 101506, GUQ_RUN_REPORT_FAILURE = 101507, GUQ_TYPE_MISMATCH = 101508,
    GUQ_MAXROW_UNSET = 101509, GUQ_MAXROW_INERR = 101510, GUQ_DO_SQL_FAILURE = 101511,
    GUQ_CONTEXT_FAILURE = 101512, GUQ_UNKNOWN_QUERY = 101513, GUQ_RUN_REPORT_USERIDSET = 101514,
    GUQ_TRUNCATED_VALUE = 101515, GUQ_EXCEPTION_STUB3 = 101516,
};
enum { GUQ_INTERFACE_GROUP = 4, GUQ_INTERFACE_COUNT = 20, GUQ_FIRST_CODE = 2049 };

extern const depcd_row guq_interface_table[GUQ_INTERFACE_COUNT];
// The report package's Quarro specification and body (guq_package.cpp, made from the sources).
extern const char guq_specification_text[], guq_body_text[];
// The queries a SET_MAXROW call names, as the run-time model gives them: `find` answers 0,
// or 1427 when there is no such query; `set_maxrow` 0, or 500 once the query's statement
// has been executed.
struct guq_query_access {
    void *data;
    int32_t (*find)(void *data, const char *query);
    int32_t (*set_maxrow)(void *data, const char *query, int32_t rows);
};
int guq_call_allowed(run_context *rc, int32_t code);
uint32_t guq_report_unit_failure(run_context *rc, dep_execution *execution, const char *unit_name,
                                 uint32_t outcome);
// Makes the exception the result of the unit now running: the environment raises it when the
// interface function returns. 0, or 1 when no unit runs.
uint32_t qroenv_set_result_value(run_context *rc, int32_t exception);
void guq_set_query_access(run_context *rc, const guq_query_access *access);

// ---- DO_SQL ---------------------------------------------------------------------------------

void guq_clean_sql(run_context *rc, std::string *output, const char *text, size_t length);
// The report objects named after INTO, in order; 0, or 496 for a target without a colon.
int32_t guq_into_targets(run_context *rc, const char *statement, std::vector<std::string> *targets);
uint32_t guq_dynamic_sql(run_context *rc, const char *statement);
uint32_t guq_do_sql(run_context *rc, const char *text, size_t length, int32_t *exception);

// ---- User exits -------------------------------------------------------------------------------

uint32_t uexit_call(run_context *rc, const char *command, int32_t type);
void uexit_map_outcome(run_context *rc, uint32_t outcome, int32_t *exception);
void uexit_error_text(run_context *rc, char *buffer, int32_t *length);
void uexit_unload_all(run_context *rc);
// The command text an exit receives: the exit name and the rest of the command, blanks
// outside quotes collapsed.
std::string uexit_command_text(const char *command);
int32_t uexit_get_column_text(run_context *rc, const char *name, std::string *text, int16_t *indicator);
int32_t uexit_set_column_text(run_context *rc, const char *name, const char *text, size_t length,
                              int16_t indicator);

// The report's objects as precompiled SQL names them (data: the run context): "GET name" hands
// the object's value as text to the runtime (sqliap; null: the indicator -1); setting stores a
// text into the named object. Both answer 0 or the error code (2001, 2002, 2005).
int32_t sqlcb_bind_column_value(void *rc, const char *request);
int32_t sqlcb_set_column_value(void *rc, const char *name, const char *text, size_t length, int16_t indicator);
// The SQL context a library exit runs under: its precompiled SQL reaches the report's objects
// as host variables. Null (frame "rxsicreate" 2) when the runtime refuses it; sqlccl closes it.
sql_context *rxsicreate(run_context *rc);
// The context's host-variable callbacks (data: the run context). Every request is tried; 1
// when any of them failed. A value read is a text of the run's memory.
int32_t rxsi_get_values(void *rc, sql_host_request *requests);
int32_t rxsi_put_values(void *rc, sql_host_request *requests);
void *rxsi_alloc(void *rc, size_t size);
void *rxsi_realloc(void *rc, void *block, size_t size);
void rxsi_free(void *rc, void *block);
// A blank-padded name as a text without its padding; false for a null name.
bool rxsiunpad(run_context *rc, const char *name, int32_t length, std::string *out);

// ---- Program units ---------------------------------------------------------------------------

struct qrounit_wrapper {
    std::string header, tail;
};
// Kinds 0, 1, 3 and 6 hold complete units; every other kind's body gets a generated wrapper.
bool qrounit_takes_wrapper(int32_t kind);
// The generated header and tail around a unit body of `kind` owned by `owner` (type name of
// a formula's column for kind 4); none when the body is complete or the kind takes none. The
// unit's name does not clash with `self`, the unit the wrapper is for when it exists.
uint32_t qrounit_build_wrapper(run_context *rc, int32_t kind, const char *owner, const char *type_name,
                               const char *body, qrounit_wrapper *out, dep_progunit *self = nullptr);
// A trigger body of `kind` owned by `owner` (a formula's body: a function returning
// `type_name`), wrapped, made in the run's session and compiled in design mode as the session
// compiles every unit (with `binding`, when given, bound first); null when it cannot be
// wrapped, made or compiled.
dep_progunit *qrounit_compile_trigger(run_context *rc, int32_t kind, const char *owner, const std::string &body,
                                      qro_binding *binding, const char *type_name = "boolean");
char *qrounit_make_unit_name(run_context *rc, char *buffer, const char *prefix);
int32_t qrounit_make_default_source(run_context *rc, std::string *text, int32_t kind, const char *owner,
                                    const char *type_name);
// 1 when the unit suits: with check_spec no parameters (734), with an expected type name a
// function returning it (737; any character type answers for "char"), and compiled (733);
// a header that cannot be read is 738. The failing message comes back in `message` and is
// reported unless quiet.
int32_t qrounit_check_signature(run_context *rc, dep_progunit *unit, int check_spec, const char *expected,
                                std::string *message, int quiet);
// Kinds 0 and 13 always suit; a formula (4) must return its column's type, every other kind
// boolean.
int32_t qrounit_signature_suits_object(run_context *rc, dep_progunit *unit, int32_t kind, const char *column_type,
                                       std::string *message, int quiet);
// A function's own header text made to return `type_name`: its return type replaced, or
// written in after its name and parameters. 0 when the text is no function.
int32_t qrounit_retype_header(run_context *rc, std::string *text, const char *type_name);
// Gives the unit of `owner` the type it answers with (a column's type, `data_type` when given,
// else the column's own; boolean for any other owner): a body's generated wrapper made again,
// or the return type of the unit's own header written in; then compiled. Non-zero when the
// unit compiles returning that type.
int32_t qrounit_add_typed_parameter(run_context *rc, dep_progunit *unit, defhandle *owner, const uint8_t *data_type,
                                    int32_t zero);
// Stored compiled code. A module's version word is old when it comes from a release before
// this system's own (major version below 3) and, by the older releases' rule, none of its
// bits 0xF00000 is set and its bits 12 to 19 are not above 3; every module this system writes
// (DEFDB_PROGRAM_VERSION) is current.
bool qrounit_version_is_old(uint32_t version_word);
// Stored code is compiled again from its text when its encoding version is not this
// language engine's, its module's version word is old, or its definition version is 6 or less.
bool qrounit_code_needs_rebuild(uint32_t code_version, uint32_t version_word, uint32_t definition_version);
// The module a stored unit comes from: its version word, definition version and type (type 5
// cannot be rebuilt from old code).
struct qrounit_code_origin {
    uint32_t version_word = 0;
    uint32_t definition_version = 0;
    int32_t module_type = 0;
};
// A unit's stored code, as a save keeps it in its program-unit object: texts, compiled code
// and bind references (package bodies without their specification's part); 0 or the
// environment's error.
uint32_t qrounit_encode_unit(run_context *rc, dep_progunit *unit, int32_t module_type, std::vector<uint8_t> *code);
// A unit from stored code, decoded into the current module's namespace: as it was compiled
// when the code is current, else from its texts only (*rebuilt set: the unit must be compiled
// again). Code whose header does not read is passed over (*out none, 0: build the unit from
// its source); old code of a module of type 5 is refused with 1439 as the pending error.
uint32_t qrounit_unit_from_code(run_context *rc, const uint8_t *code, size_t length, const qrounit_code_origin &origin,
                                dep_progunit **out, bool *rebuilt);
// A program-unit object's live unit while it is attached (the definition model's hooks, put
// on run_context::libraries while the run's session lives): made from the object's stored
// code (compiled when current; its texts only when it must be compiled again, and also when
// it reads bind variables, whose numbers belong to the session that compiled it), else from
// its source inside the generated wrapper; kept in the object's `live`. 0, or the code of the
// pending error (1439 for old code of a module of type 5).
uint32_t qrounit_create_from_object(run_context *rc, defhandle *module, defhandle *object);
// The object's live unit encoded into its stored code (image, image_len); 0 or the
// environment's code.
uint32_t qrounit_encode_to_object(run_context *rc, defhandle *object);
// A save's source step: the live unit's source becomes its object's text (a trigger's or
// formula's body alone, any other unit whole; a read-only unit is a library unit, kind 20),
// and an object whose text or kind changes is marked changed, so that the save writes it.
uint32_t qrounit_store_source_text(run_context *rc, defhandle *object);
// Once the loader has built a module's unit: when the name its wrapper gives no longer follows
// its owner's, the wrapper is made again around the body (the object marked changed); the
// object takes the unit's name when it differs from it other than in case. 0 or the
// environment's code.
uint32_t qrounit_store_source_in_object(run_context *rc, defhandle *object, defhandle *module);
// Destroys a live unit made by qrounit_create_from_object in this session; any other value
// (a unit of a session that ended) is passed over.
void qrounit_destroy(run_context *rc, uintptr_t live);
// The three above as the definition model's hooks (the library calls are left to others).
const qrolib_environment *qrounit_object_hooks();
// The unit's name in lower case, at most 30 characters; its header text, or that name when
// it has none.
std::string qrounit_get_name(run_context *rc, dep_progunit *unit);
std::string qrounit_get_header_text(run_context *rc, dep_progunit *unit);
// Whether the module's next unit made in its namespace becomes a program-unit object of the
// module (an editor's new unit); the flag goes with that unit, and stays for a package
// specification's body.
void qrounit_adopt_new_units(run_context *rc, defhandle *module, bool on);
// The session observer that keeps objects and units in step: a unit made while its module
// adopts becomes an object of kind 0 named after it; a destroyed unit leaves its object
// detached, out of the module's unit list and without source. Registered with the session.
uint32_t qrounit_sync_objects(ca_context *context, uintptr_t key, uint32_t events, uintptr_t unit,
                              uintptr_t client);
// The library a unit was loaded from, when it is not `library` (null for the report's own
// units and for units of `library` itself).
dep_library *qrounit_is_library_unit(run_context *rc, dep_progunit *unit, dep_library *library);
// Listed in the dialogs: a unit of its own (not an open copy) of `library` (null: of the
// report), and with `check_errors` one whose last compile left no messages.
bool qrounit_is_shown_in_dialogs(run_context *rc, dep_progunit *unit, dep_library *library, int check_errors);
// The module's unit lists from the report's own units of the namespace (replacing any it
// had); freed again by qrounit_free_unit_lists. 0 or the environment's code.
uint32_t qrounit_build_unit_lists(run_context *rc, defhandle *module, dep_namespace *ns);
void qrounit_free_unit_lists(run_context *rc, defhandle *module);
// The origin of stored code that this system wrote into a definition of the given table
// version (the run's view of a stored module has no version word of its own).
qrounit_code_origin qrounit_own_code_origin(uint32_t definition_version, int32_t module_type);
// qrounit_unit_from_code for a unit of this session: compiled code that reads bind variables
// comes back as its texts only (*rebuilt), as their numbers were the compiling session's.
uint32_t qrounit_unit_for_session(run_context *rc, const uint8_t *code, size_t length,
                                  const qrounit_code_origin &origin, dep_progunit **out, bool *rebuilt);
// Compiles the units of the current module's namespace, specifications first, those already
// compiled only when forced; the units that failed in `failed`. 0, or the environment's error,
// which stops the compiling.
uint32_t qrounit_compile_all(run_context *rc, int force, std::vector<dep_progunit *> *failed);
// The current module's units compiled before a run, a conversion or a save; forced when the
// module's compile flags (stale state bits 0x3) are set; the units that failed in `failed`
// when given. 0, or the environment's error as the pending error.
uint32_t qrounit_compile_report(run_context *rc, std::vector<dep_progunit *> *failed = nullptr);

// A user parameter's validation trigger (run_context::validate_parameter): 1 valid (no
// trigger, TRUE, or a given value the trigger cannot judge because it names other objects
// too), 0 rejected (546 after FALSE, or the failing unit's message), -1 not run (no session).
// A given value becomes the parameter's run value before the trigger runs.
int32_t qroenv_validate_parameter(run_context *rc, defhandle *parameter, const char *value);
// The current module's parameters as bind variables: NUMBER parameters as numbers, the others
// as their run values' text.
qro_binding qroenv_parameter_binding(run_context *rc);
// The current report's trigger before (kind 10) or after (kind 11) the parameter form, compiled
// against the parameters and run: 1 when there is none or it answered TRUE, 0 when it answered
// FALSE (770 or 771) or could not run (its message). The program's form_trigger service.
int32_t qroenv_run_form_trigger(run_context *rc, int32_t kind);

// ---- Formula columns of the engine -----------------------------------------------------------

// The engine's formula path: the report's fields as the units' bind variables, and a compiled
// unit per formula column (rge_report::formula_data points at this while the report runs).
struct qro_report_formulas {
    struct unit {
        dep_progunit *unit;
        std::string name;
        qro_formula_run run;
    };
    run_context *rc = nullptr;
    rge_report *report = nullptr;
    qro_binding binding{};
    // The module's parameters, which `binding` reaches for a name that names no field.
    qro_binding parameters{};
    std::map<rge_cache_field *, unit> units;
    // The entry of the field last evaluated, as the engine evaluates one column for record
    // after record. Entries are only added (a formula replaced keeps its field's entry) and a
    // map's entry stays where it is while others are added; the entry's unit and run are read
    // anew on every evaluation, so a formula replaced is the one that runs next.
    rge_cache_field *last_field = nullptr;
    unit *last_unit = nullptr;
    ~qro_report_formulas();
};
// The report's fields as bind variables of the session's units, callbacks in design mode.
uint32_t qroenv_bind_report_fields(run_context *rc, rge_report *report, qro_report_formulas *formulas);
// Compiles a formula column's unit from its body, or takes it from the unit's stored code when
// there is some (qrounit_unit_for_session; compiled here when it comes back as texts); one
// that does not compile is reported (733), one whose own header does not suit the column too
// (734, 737, 738).
uint32_t qroenv_add_formula(run_context *rc, qro_report_formulas *formulas, rge_cache_field *field,
                            const char *unit_name, const char *body, const std::vector<uint8_t> *code = nullptr,
                            const qrounit_code_origin &origin = {});
// A formula column's unit compiled already (by the run's model, which keeps it), run in the
// execution context the model made for it when given (taken over), else in one made here.
uint32_t qroenv_add_compiled_formula(run_context *rc, qro_report_formulas *formulas, rge_cache_field *field,
                                     const char *unit_name, dep_progunit *compiled, qro_formula_run *kept = nullptr);
// Binds the report's fields, takes each formula column's unit that the run's model compiled,
// compiles the others in design mode, and leaves the session in run mode.
uint32_t qroenv_attach_formulas(run_context *rc, rge_report *report, qro_report_formulas *formulas);
// The engine's formula entry (rge_formula_fn): runs the field's unit, stores its result.
int32_t qroenv_engine_formula(run_context *rc, rge_report *report, rge_cache_field *field, void *data);

// ---- The report's units compiled with its run-time model ---------------------------------

// The model's language side for one run (rtm_build_settings::units): the model binding its
// units compile against and the parameters behind it. Kept by the run for as long as its
// model.
struct qro_model_units {
    rtm_model *model = nullptr;
    qro_binding parameters{};
    qro_binding binding{};
    // With the RUNDEBUG option, each unit's execution context gets the run's debug observer of
    // its stops and resumes (events 2, 8 and 32) with the record `debug_record` makes (run
    // control's mode switch {run context, mode 2 on resuming, mode 0 while stopped}, in run
    // memory), which the observer frees on event 32.
    uint32_t (*debug_event)(ca_context *context, uintptr_t key, uint32_t events, uintptr_t execution,
                            uintptr_t record) = nullptr;
    void *(*debug_record)(run_context *rc) = nullptr;
    // A run of the module the designer holds: the units its program-unit objects have in the
    // session, where the interpreter's and the editors' breakpoints stand, are compiled for the
    // run and run, and stay the module's afterwards (`borrowed`). Null: the run compiles units
    // of its own from the definition it reads.
    defhandle *module = nullptr;
    std::set<dep_progunit *> borrowed;
};
// The kept run record of a reference compiled by the model (rtm_unit_ref::execution), or none.
struct rtm_unit_ref;
qro_formula_run *qroenv_unit_run(const rtm_unit_ref *ref);
rtm_unit_compiler qroenv_model_unit_compiler(qro_model_units *units);
// Drops the bind references a unit's last compile gave it, so that its next compile numbers
// its bind variables by the binding then in force (the run's, or the designer's again).
void qrounit_forget_bind_references(run_context *rc, dep_progunit *unit);
// Compiles the unit of an object (unit kind 2 a group filter, 4 a formula of type
// `type_name`, 5 a format trigger, 7 to 9 a report trigger, 13 a button action) from its
// stored code when there is some (qrounit_unit_for_session; compiled here when it comes back
// as texts), else from its body wrapped for the kind; one that does not compile is reported
// (733), a filter, formula or report trigger whose own header does not suit it too (734, 737,
// 738). 0 with *out the unit, or an error code.
uint32_t qrounit_compile_object_unit(run_context *rc, int32_t kind, const char *owner, const char *type_name,
                                     const char *body, const std::vector<uint8_t> *code,
                                     const qrounit_code_origin &origin, dep_progunit **out);

// ---- Group filters of the engine ----------------------------------------------------------

// A compiled filter unit per group whose filter is a program unit (rge_report::filter_data
// points at this while the report runs). The units read the report's fields through the
// formulas' binding.
struct qro_report_filters {
    struct unit {
        dep_progunit *unit;
        std::string name;
        std::vector<rge_cache_field *> columns;  // the columns the unit reads
        qro_formula_run run;
        bool owned = true;  // compiled here, not by the run's model
    };
    run_context *rc = nullptr;
    std::map<rge_group *, unit> units;
    ~qro_report_filters();
};
// Compiles the filter unit of every group filtered by one, from its stored code when there is
// some, else from its source (733 reported for one that does not compile, 737 or 734 for one
// that is not a boolean function without parameters); the fields must be bound already
// (qroenv_attach_formulas). The session is left in run mode.
uint32_t qroenv_attach_filters(run_context *rc, rge_report *report, qro_report_filters *filters);
// The engine's filter entry (rge_filter_fn): runs the group's unit as a data-model unit for
// the record in the cache fields; *keep is its boolean. The instances that supply the unit's
// columns as seen from the group's instance are found at its first record and kept on it;
// those of other queries stand on their own records while the unit reads them.
int32_t rggrp_run_filter_trigger(run_context *rc, rge_report *report, rge_group *group, rge_instance *instance,
                                 void *data, uint8_t *keep);
