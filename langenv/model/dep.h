// The language environment's program model as its hosts see it: sessions, namespaces,
// encoded program units, interface-call arguments, bind variables with the engine-callback
// table, built-in units and handler observers, and error texts. Every object lives inside a
// session; failures are pushed on the common area's error stack and the call returns null or
// the code on top of the stack.
//
// Entry points: depcxcreate/depcxset/depcxget/depcxdestroy (session_context.cpp),
// depns* (namespaces.cpp), depep* (encoded_units.cpp), depbi*/depbo*/depda*/depnu*/depch*/
// depas*/depcr*/depcd* (call_arguments.cpp), depbv*/depbr*/depcb* (bind_variables.cpp),
// deper*/depmg* (error_texts.cpp), depbu*/dephd* (builtin_units.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ca_context.h"
#include "ca_element.h"
#include "ca_list.h"
#include "ca_object.h"
#include "ca_plist.h"

struct runtime_session;
struct system_operations_table;
struct library_unit;

typedef runtime_session dep_session;  // what depcxcreate hands out: the runtime session block
typedef struct dep_namespace dep_namespace;
typedef struct dep_progunit dep_progunit;
typedef struct dep_placement dep_placement;
typedef struct dep_bindvar dep_bindvar;
typedef struct dep_bindref dep_bindref;
typedef struct dep_directory dep_directory;
typedef struct dep_argset dep_argset;
typedef struct dep_message dep_message;
typedef struct depmg_request depmg_request;
typedef struct dep_library dep_library;
typedef struct dep_attached dep_attached;
typedef struct dep_open_library dep_open_library;
struct upi_logon_area;

// ---- Error identifiers

enum : uint32_t {
    DEPCX_ERR_LIST = 0x191E2B81u,
    DEPCX_ERR_NO_EXECUTION = 0x191E2B82u,
    DEPCX_ERR_NO_TOOLKIT = 0x191E2B84u,
    DEPCX_ERR_RESOURCES = 0x191E2B85u,
    DEPCX_ERR_NO_BUILTINS = 0x191E2B8Au,
    DEPCX_ERR_NO_STANDARD = 0x191E2B8Bu,
    DEPCX_ERR_STUB_ROWS = 0x191E2B8Cu,
    DEPCX_ERR_RUN_ONLY = 0x191E2B8Du,
    DEPCX_ERR_MODE11 = 0x191E2B8Eu,
    DEPCX_ERR_MODES = 0x191E2B8Fu,
    DEPCX_ERR_MODE12 = 0x191E2B90u,

    DEPNS_ERR_NOMEM = 0x191ED901u,
    DEPNS_ERR_GET_NONE = 0x191ED902u,
    DEPNS_ERR_NAMELESS = 0x191ED903u,
    DEPNS_ERR_PARENTLESS = 0x191ED904u,
    DEPNS_ERR_SET_NONE = 0x191ED905u,
    DEPNS_ERR_DUPLICATE = 0x191ED906u,
    DEPNS_ERR_READ_ONLY = 0x191ED907u,
    DEPNS_ERR_LIBRARY = 0x191ED908u,
    DEPNS_ERR_NO_ATTACHED = 0x191ED909u,
    DEPDR_TEXT_SEQUENCE = 0x191E3881u,  // texts of the runtime library kinds
    DEPDR_TEXT_SCHEMA = 0x191E3882u,
    DEPDR_TEXT_LIBRARY = 0x191E3883u,
    DEPDR_TEXT_OTHER = 0x191E3884u,

    DEPEP_ERR_NO_BUFFER = 0x191E4781u,
    DEPEP_ERR_CALL = 0x191E4782u,
    DEPEP_ERR_APPEND = 0x191E4783u,
    DEPEP_ERR_SHORT = 0x191E4784u,
    DEPEP_ERR_OTHER_ENGINE = 0x191E4785u,
    DEPEP_ERR_VERSION = 0x191E4786u,
    DEPEP_ERR_DAMAGED = 0x191E4787u,  // the string ends before its items do
    DEPEP_ERR_CONVERT = 0x191E4788u,
    DEPEP_ERR_CONVERT_ROOM = 0x191E4789u,
    DEPEP_ERR_CONVERT_OTHER = 0x191E478Au,
    DEPEP_ERR_CANNOT_ENCODE = 0x191E478Bu,
    DEPEP_ERR_WIRE_TYPE = 0x191E478Cu,
    DEPEP_ERR_NO_LENGTH = 0x191E478Du,

    DEPLU_ERR_FLATTEN = 0x191EBA01u,
    DEPLU_ERR_NO_FREE = 0x191EBA02u,
    DEPLU_ERR_LOAD = 0x191EBA03u,
    DEPLU_ERR_OPCODE = 0x191EBA04u,
    DEPLU_ERR_NO_CODE = 0x191EBA05u,
    DEPLU_ERR_POSITION = 0x191EBA06u,
    DEPLU_ERR_MODULES = 0x191EBA07u,
    DEPLU_ERR_UNRESOLVED = 0x191EBA08u,
    DEPLU_ERR_EXTENSION_LOAD = 0x191EBA09u,
    DEPLU_ERR_EXTENSION = 0x191EBA0Au,
    DEPLU_ERR_NO_REF_TREE = 0x191EBA0Bu,
    DEPLU_ERR_NO_TREE = 0x191EBA0Cu,
    DEPLU_ERR_BUILTIN = 0x191EBA0Du,

    DEPCH_ERR_IN_SIZE = 0x191E2381u,
    DEPCH_ERR_NO_BLOCK = 0x191E2382u,
    DEPCH_ERR_TOO_LONG = 0x191E2383u,
    DEPCH_ERR_NO_FRAME = 0x191E2384u,
    DEPNU_ERR_IN_SIZE = 0x191EDA01u,
    DEPNU_ERR_NO_BLOCK = 0x191EDA02u,
    DEPNU_ERR_STORE = 0x191EDA03u,
    DEPNU_ERR_SHORT = 0x191EDA04u,
    DEPNU_ERR_NO_STORE_FLAG = 0x191EDA05u,
    DEPNU_ERR_TOO_LONG = 0x191EDA06u,  // a value longer than the slot's own block
    DEPCD_ERR_PACKAGE = 0x191E2181u,
    DEPCD_ERR_COUNT = 0x191E2182u,

    DEPBV_ERR_TYPE = 0x191E1A81u,
    DEPBV_ERR_EXISTS = 0x191E1A82u,
    DEPCB_ERR_NUMBER = 0x191E2081u,
    DEPCB_ERR_NAME = 0x191E2082u,

    DEPER_ERR_NO_TEXT = 0x191E4881u,
    DEPMG_HEADER = 0x191EC301u,
    DEPBU_ERR_DESCRIPTOR = 0x191E1A01u,
    DEPSD_ERR_UNRESOLVED = 0x191F2181u,
    DEPSD_ENGINE_MESSAGE = 0x191F2183u,  // a text the engine sent while a unit ran (its one argument)
    DEPPU_ERR_READ = 0x191EFA04u,
    DEPPU_ERR_COMPILING = 0x191EFA04u,
    DEPPU_ERR_BUILTIN = 0x191EFA0Eu,
    DEPPU_ERR_NO_COMPILER = 0x191EFA0Fu,
    DEPXC_ERR_UNHANDLED = 0x191F7102u,
    DEPXC_ERR_RUNTIME = 0x191F7103u,
    DEPXC_ERR_RESULT = 0x191F7104u,
    DEPXC_ERR_NO_CODE = 0x191F7105u,
    DEPXC_ERR_STATE = 0x191F7108u,
    DEPXC_ERR_INIT = 0x191F7109u,
    DEPXC_ERR_NO_STATE = 0x191F710Eu,
    DEPXC_ERR_NO_UNIT = 0x191F710Fu,
    DEPXC_ERR_NOT_RUNNABLE = 0x191F7110u,
    DEPXC_ERR_DATABASE = 0x191F7113u,
    DEPPU_ERR_GROW = 0x191EFA02u,
    DEPPU_ASK_CLASH = 0x191EFA01u,       // confirmation: a unit of this name exists (name)
    DEPPU_ASK_CLASH_HERE = 0x191EFA03u,  // confirmation: remove the clashing unit (name)
    DEPPU_ASK_LONG_SOURCE = 0x191EFA05u, // confirmation: source longer than 90000 (name, length, limit)
    DEPPU_ASK_LARGE_CODE = 0x191EFA06u,  // confirmation: code larger than 200000 (name, size, limit)
    DEPPU_ERR_RUNNING = 0x191EFA07u,     // the unit's code is on an execution stack (name)
    DEPPU_ASK_CLASH_OUTER = 0x191EFA07u, // confirmation: a unit of this name in an outer namespace
    DEPPU_ERR_KIND = 0x191EFA11u,        // kind outside the allowed kinds (kind name)
    DEPPU_ERR_MASK = 0x191EFA12u,        // mask bit 3 asked
    DEPPU_TEXT_DESCRIPTION = 0x191EFA12u,  // message: a unit's description (mark, name, note, kind)
    DEPPU_TEXT_NO_CODE_MARK = 0x191EFA13u, // message: marks a unit without code
    DEPPU_TEXT_NO_CODE_NOTE = 0x191EFA14u, // message: notes a unit without code
    DEPPU_TEXT_FROM_LIBRARY = 0x191EFA15u, // message: notes a unit loaded from a library
    DEPPU_ERR_PROTECTED = 0x191EFA10u,   // new text for a protected unit without owner library (name)
    DEPPU_ERR_BASE_ONLY = 0x191EFA05u,   // a field of the base unit asked of an open copy
    DEPPU_ERR_HAS_COPY = 0x191EFA06u,    // the unit has an open copy of its own
    DEPPU_ASK_APPLY_CLASH = 0x191EFA02u, // confirmation: apply a copy whose name clashes (name)
    DEPFR_TEXT_LINE = 0x191E5881u,       // message: a frame (unit name; depth, line)
    DEPFR_TEXT_NO_LINE = 0x191E5882u,    // message: a frame without a line (unit name; depth)
    DEPFR_TEXT_UNNAMED = 0x191E5883u,    // message: the name of a frame's unnamed unit
    DEPLV_ERR_NO_UNIT = 0x191EBA82u,     // the debugger's frame runs no program unit
    DEPLV_ERR_NO_TREE = 0x191EBA83u,     // the frame's unit has code without a syntax tree
    DEPLV_ERR_TREE = 0x191EBA8Du,        // a syntax tree that cannot be walked (damaged image)
    DEPLV_ERR_VALUE = 0x191EBA8Eu,       // a variable's value lies outside the run's memory
    DEPXC_ERR_NO_STACK = 0x191F7106u,
    DEPXC_ERR_LEVEL = 0x191F7107u,
    DEPXC_ERR_PRIVATE = 0x191F7112u,
    DEPSP_ERR_NO_TEXT = 0x191F2781u,
    DEPSP_ASK_REPLACE = 0x191F2781u,   // confirmation: replace the unit of that kind and name
    DEPSP_ERR_FILE = 0x191F2786u,      // a source file cannot be read (name)
    DEPSP_ERR_TOKENS = 0x191F2782u,
    DEPSP_ERR_CAPACITY = 0x191F2787u,
    DEPSP_ERR_APPEND = 0x191F2783u,
    DEPPU_ERR_NOT_EXECUTABLE = 0x191EFA08u,
    DEPPU_ERR_NO_CODE = 0x191EFA09u,
    DEPPU_ERR_NO_ENTRY = 0x191EFA0Au,
    DEPPU_ERR_LINE = 0x191EFA03u,        // a line number outside the source text
    DEPPA_ERR_NO_PATH = 0x191EF002u,
    DEPPA_ERR_NOT_FOUND = 0x191EF004u,
    DEPSP_ERR_NOT_SUBPROGRAM = 0x191F2784u,
    DEPSP_ERR_SPEC_CAPACITY = 0x191F2785u,
    DEPUP_ERR_DATABASE = 0x191F4781u,
    DEPUP_ERR_NO_CONNECTION = 0x191F4782u,
    DEPUP_ERR_NO_TEXT = 0x191F4783u,
    DEPUP_ERR_LOGON = 0x191F4784u,
    DEXQU_ERR_EMPTY = 0x192F0A01u,
    DEPRC_ERR_TOO_LONG = 0x191F1101u,
    DEPRN_ERR_TOO_LONG = 0x191F1681u,
    DEPRN_ERR_BUFFER = 0x191F1682u,
    DEXST_ERR_FORMAT = 0x192F2981u,
    DEXST_ERR_POSITION = 0x192F2982u,
    DEXST_ERR_ARGUMENT = 0x192F2983u,
    DEXST_ERR_ROOM = 0x192F2984u,
    DEXST_ERR_CONVERSION = 0x192F2985u,
    DEXST_ERR_TOKENISER = 0x192F2986u,  // the tokeniser could not be started for dexstissql
    DEPRF_ERR_NO_MANAGER = 0x191F1281u,
    DEPRF_ERR_CUT = 0x191F1282u,
    DEPRF_ERR_OPEN = 0x191F1283u,
    DEPRF_ERR_CLOSE = 0x191F1284u,
    DEPRF_ERR_NO_KEY = 0x191F1285u,
    DEPRF_ERR_NO_SUBTREE = 0x191F1286u,
    DEPRF_ERR_LENGTH = 0x191F1287u,
    DEPRF_ERR_LOAD = 0x191F1288u,
    SDERF_ERR_NOT_FOUND = 0x90C91282u,
};

// ---- Unit kinds (bit sets)

enum : uint32_t {
    DEP_KIND_UNKNOWN = 1, DEP_KIND_BLOCK = 2, DEP_KIND_PACKAGE_SPEC = 4, DEP_KIND_PACKAGE_BODY = 8,
    DEP_KIND_FUNCTION_SPEC = 16, DEP_KIND_FUNCTION_BODY = 32, DEP_KIND_PROCEDURE_SPEC = 64,
    DEP_KIND_PROCEDURE_BODY = 128, DEP_KIND_ANY_SPEC = 84, DEP_KIND_ANY_BODY = 170, DEP_KIND_ANY = 254,
};

// ---- Engine-callback table

typedef int32_t (*depcb_entry)(ca_context *, dep_session *, uintptr_t, ...);

enum { DEPCB_SLOTS = 11 };
typedef struct depcb_table {
    void *entries[DEPCB_SLOTS];
} depcb_table;

// Request of depcbset/depcbget: the mask, then the entries in table order.
typedef struct depcb_request {
    uint32_t mask;
    void *entries[DEPCB_SLOTS];
} depcb_request;

// ---- Built-in unit descriptors

typedef struct depbu_descriptor {
    uint32_t flags;  // 0x1 name, 0x2 name length, 0x4 kind, 0x8 image, 0x10 extension, 0x20 program unit
    const char *name;
    int32_t name_length;
    uint32_t kind;
    const void *image;
    int32_t extension;
    int32_t program_unit;
    uint32_t spare;
} depbu_descriptor;

// ---- Sessions

typedef uint32_t (*depcx_confirm_fn)(ca_context *, dep_session *, uintptr_t data, uint32_t message,
                                     int32_t count, const char *const *arguments, int32_t *answer);
typedef uint32_t (*depcx_perrors_fn)(ca_context *, dep_session *, uintptr_t data, int clear);
typedef uint32_t (*depcx_message_fn)(ca_context *, dep_session *, uintptr_t data, const char *text);
typedef void (*depcx_linehook_fn)(ca_context *, dep_session *, dep_progunit *, int32_t line);
// The host's unit-call callback: called as a run of the session starts a unit, from the host or
// from another unit's code, with the unit and the word installed beside it; its answer is not used.
typedef int32_t (*depcx_unitcall_fn)(dep_session *, dep_progunit *, uintptr_t word);

// A timer of the session's timer list (depcx_request properties, keyed by the timer's name;
// property_word counts the running timers): runs of the session's execution contexts add
// their milliseconds to it while the count is not 0.
enum : uint32_t { DEPCX_TIMER_RUNNING = 0, DEPCX_TIMER_STOPPED = 1, DEPCX_TIMER_IDLE = 2 };
typedef struct depcx_timer {
    uint32_t state;    // running, stopped and not yet accounted, idle
    uint32_t elapsed;  // milliseconds
} depcx_timer;

typedef struct depcx_request {
    uint32_t mask0, mask1;
    uintptr_t host_data;                          // 0
    depcb_table *callbacks;                       // 16
    system_operations_table *sysops;              // 1
    const depbu_descriptor *builtins;             // 2
    int32_t builtin_count;                        // with 2
    uint32_t runtime_version;                     // 3
    ca_list *units;                               // 4
    uintptr_t host_word2;                         // 5
    ca_list *suspended;                           // 6
    void *current_execution;                      // 7
    char *version_text;                           // 8
    uint32_t version_length;                      // 9
    void *connection;                             // 10
    void *debugger;                               // 11
    void *interpreter;                            // 12
    ca_list *observers;                           // 13
    ca_list *attached;                            // 14
    ca_list *open_libraries;                      // mask1 5
    ca_list *search_path;                         // 15
    ca_list *bind_variables;                      // 17
    ca_property_list *properties;                 // mask1 0
    uintptr_t property_word;
    depcx_confirm_fn confirm;                     // 18
    uintptr_t confirm_data;                       // 19
    uint32_t encoding_options[2];                 // 20
    ca_list *suppressed;                          // 21
    depcx_linehook_fn line_hook;                  // 22
    ca_list *private_properties;                  // 23
    depcx_perrors_fn perrors;                     // 24
    uintptr_t perrors_data;
    depcx_message_fn message;                     // 25
    uintptr_t message_data;
    int32_t host_lookup;                          // 26
    char *language_tag;                           // 27
    uint32_t language_tag_length;                 // 28
    int32_t convert_texts;                        // 29 (flag 0x04)
    int32_t flag08;                               // 30
    dep_namespace *current_namespace;             // mask1 1
    ca_list *namespaces;                          // mask1 2
    dep_namespace *root_namespace;                // mask1 3
    ca_list *ff_libraries;                        // mask1 4
    void *stack_scope;                            // mask1 6
    dep_progunit *current_unit;                   // mask1 7
    void *connection_object;                      // mask1 8
    uintptr_t mode_value;                         // mask1 11, 12, 15 (create: mask1 10 search path text)
    int32_t flag10;                               // mask1 9
    uint32_t open_connection_word;                // mask1 13
    uint32_t server_id[2];                        // mask1 14
    depcx_unitcall_fn unit_call;                  // mask1 22
    uintptr_t unit_call_word;                     // with mask1 22
} depcx_request;

enum : uint32_t { DEPCX_MASK1_PRESENT = 0x80000000u };

dep_session *depcxcreate(ca_context *context, depcx_request *request);
uint32_t depcxset(dep_session *session, depcx_request *request);
uint32_t depcxget(dep_session *session, depcx_request *request);
uint32_t depcxdestroy(dep_session *session);
// Brings a session back to what a new one on its connection gives, keeping what it compiled
// and loaded of the built-in and host packages and what it learnt of the connection: the
// contexts and suspended runs go, every package's state (variables, cursors; its
// initialisation runs again when the package is next referenced), the namespaces made in
// it with their units, libraries and units the root took since, the built-in packages'
// open files, lists and foreign libraries, bind variables, STPROC's statements and the
// status area. 0, or the code left on the stack.
uint32_t depcxreset(dep_session *session);
// Hands a session to another common area (a new run's), whose error stack and memory it uses
// from then on; nothing of the old one is kept.
void depcxusecontext(dep_session *session, ca_context *context);
ca_context *depcxsyscontext(dep_session *session);
// Asks the current run to stop at its next stop point (depxcsuspend with the argument); it
// waits on the session's stack of suspended runs.
uint32_t depcxsuspend(dep_session *session, uintptr_t argument);
// Runs the most recent suspended run on (depxcrun) and gives its answer: 0 ended, 1 stopped
// again, 2 failed or none to resume.
uint32_t depcxrsume(dep_session *session);
uint32_t depcxregistericds(dep_session *session, int32_t index, const void *table, int32_t count);
uint16_t depcxidgen(dep_session *session);
uint32_t depcxconfirm(ca_context *context, dep_session *session, uint32_t message, int32_t count,
                      const char *const *arguments, int32_t *answer);
uint32_t depcxperrors(ca_context *context, dep_session *session, int clear);
uint32_t depcxmessage(ca_context *context, dep_session *session, const char *text);
uint32_t depcxnotify(ca_context *context, dep_session *session, uintptr_t subject, uint32_t event);
uint32_t depcxtfree(ca_context *context, uintptr_t ignored, void *block);
ca_list *depcxalfind(dep_session *session, const char *name);
dep_attached *depcx00allfind(dep_session *session, const char *name);
dep_open_library *depcx04ollfind(dep_session *session, const char *name);
// Binds the compiler to the session it makes (otherwise as depcxcreate).
dep_session *depcccreate(ca_context *context, depcx_request *request);

// Compiled code kept for the sessions of one host (a server's logon runs one session per job):
// a unit whose source compiled cleanly against STANDARD and the host's bind variables alone is
// compiled once, and a later session with the same source, the same bind numbers and the same
// bind descriptions loads that code instead of compiling again. Only code is kept, never a
// unit or package state. The cache belongs to the host, which outlives every session using it.
typedef struct dep_code_cache dep_code_cache;
dep_code_cache *depcodecachecreate(void);
void depcodecachedestroy(dep_code_cache *cache);
// The units compiled from the cache since it was made (what a test can see of it).
uint32_t depcodecachehits(const dep_code_cache *cache);
// Lets the session compile through the cache (null: compile every unit).
void depcxusecodecache(dep_session *session, dep_code_cache *cache);

// A host that keeps its bind variables' NUMBER values in place gives the runtime a reader per
// variable (qro_number_reader in quarro_engine.h) through `resolve`, asked once for each
// variable and again after the session's readers were dropped: the runtime then copies the
// value at once instead of describing and reading the variable through the callbacks on
// every read. `resolve` answers 0 with the reader's read and handle set, or nonzero. Readers
// are only asked for while the callbacks in place are the host's own; the host drops them
// (depcxdropnumberreaders) whenever what a variable's number stands for may change.
struct qro_number_reader;
typedef int32_t (*depcx_number_reader_fn)(uintptr_t host_data, int32_t number, struct qro_number_reader *reader);
void depcxusenumberreaders(dep_session *session, depcx_number_reader_fn resolve);
void depcxdropnumberreaders(dep_session *session);

// ---- Execution contexts: one run of a program unit's code by the runtime

typedef struct dep_execution dep_execution;

enum : uint32_t {
    DEPXC_CREATED = 0, DEPXC_INITIALISED = 1, DEPXC_RUNNING = 2, DEPXC_SUSPENDED = 3, DEPXC_FAILED = 4,
    DEPXC_COMPLETED = 5, DEPXC_NOT_RUNNABLE = 6,
};

typedef struct depxc_request {
    uint32_t mask;
    dep_session *session;         // 0x001
    int32_t exception;            // 0x002
    void *runtime_state;          // 0x004
    dep_argset *arguments;        // 0x008
    dep_progunit *unit;           // 0x010
    uint32_t suspend_value;       // 0x020
    void *frame;                  // 0x040, 0x080, 0x100
    int32_t frame_level;
    uint32_t state;               // 0x200
    int32_t destroy_when_done;    // 0x400
    ca_list *observers;           // 0x800
    ca_property_list *properties; // 0x1000
} depxc_request;

dep_execution *depxccreate(ca_context *context, dep_session *session, depxc_request *request);
uint32_t depxcget(ca_context *context, dep_execution *exec, depxc_request *request);
// Prepares a run of the unit's main entry (a package's: the instantiation of its state).
uint32_t depxcinit(ca_context *context, dep_execution *exec, dep_progunit *unit);
// Prepares a run of an entry of the unit (deppuentryfind; 0 of a package: its instantiation)
// with the unit's modules made; a package not yet instantiated is elaborated before the entry.
uint32_t depxcentryinit(ca_context *context, dep_execution *exec, dep_progunit *unit, int32_t entry);
// 0 completed, 1 suspended, 2 failed (the error on the context's stack).
uint32_t depxcrun(ca_context *context, dep_execution *exec);
// Runs the unit from its main entry as depxcinit and then depxcrun would; a context whose last
// run of that unit completed is re-armed in place instead of initialised again.
uint32_t depxcrerun(ca_context *context, dep_execution *exec, dep_progunit *unit);
uint32_t depxcdestroy(ca_context *context, dep_execution *exec);
uint32_t depxcset(ca_context *context, dep_execution *exec, depxc_request *request);
// Asks the runtime to stop the run at its next stop point: the run returns 1 (suspended).
uint32_t depxcsuspend(ca_context *context, dep_execution *exec, uint32_t value);
// Aborts a running or suspended run (state 4).
uint32_t depxcreset(ca_context *context, dep_execution *exec);
// Whether the run references the unit or its counterpart (states 1 to 3).
uint32_t depxcpureferenced(ca_context *context, dep_execution *exec, dep_progunit *unit, int32_t *referenced);
// Context events to its observers (the context is the argument).
enum : uint32_t {
    DEPXC_EVENT_START = 1, DEPXC_EVENT_STOPPED = 2, DEPXC_EVENT_ENDED = 4, DEPXC_EVENT_RESUME = 8,
    DEPXC_EVENT_SUSPENDED = 16, DEPXC_EVENT_DESTROYED = 32,
};
// A frame of a run (depxcget 0x40, 0x80, 0x100) as a debugger reads it.
typedef struct depfr_request {
    uint32_t mask;
    void *caller;          // 0x01 the calling frame (null for the outermost)
    dep_progunit *unit;    // 0x02 the program unit whose code the frame runs, or null
    int32_t line;          // 0x04 the line the frame stands at (0 for a unit without code)
    int32_t depth;         // 0x08 caller links to the outermost frame
    uint32_t value;        // 0x10 the frame's argument vector (machine address)
    void *callee;          // 0x20 the frame it called (null for the top frame)
    int32_t locals;        // 0x40 the parameters and variables visible at its line
} depfr_request;
uint32_t depfrget(ca_context *context, dep_execution *exec, void *frame, depfr_request *request);
// Prints the frame as one line of a stack trace through the session's interpreter ("#depth
// name, line n"; a frame without a line leaves the line out) and, with `outward`, each of its
// callers after it.
uint32_t depfrprint(ca_context *context, dep_execution *exec, void *frame, int32_t outward);
// The count of depfrget 0x40 (any failure gives the count reached so far).
uint32_t depfrlocals(ca_context *context, dep_execution *exec, void *frame, int32_t *count);
// The session's stack scope: the one frame, counted across the session's suspended execution
// contexts (each giving its top frame's depth + 1 frames, oldest context first), that a
// debugger looks at; index -2 means the most recent frame.
typedef struct dep_stack_scope dep_stack_scope;
enum : uint32_t {
    DEPMS_ERR_RANGE = 0x191EC901u,
    DEPMS_ERR_NO_LOWER_UNIT = 0x191EC903u,   // no further frame of the unit towards 0 (name)
    DEPMS_ERR_NO_HIGHER_UNIT = 0x191EC904u,  // no further frame of the unit upwards (name)
    DEPMS_ERR_BELOW = 0x191EC905u,
    DEPMS_ERR_PAST = 0x191EC906u,
    DEPMS_ERR_NONE = 0x191EC907u,            // no scope record, or no frames
};
typedef struct depms_request {
    uint32_t mask;             // 0x01 session, 0x02 observers, 0x04 the suspended contexts,
                               // 0x08 resolve `index` (in: -2 the last frame, -1 the scope's
                               // own, else a number; out: context, frame and number), 0x10 total
    dep_session *session;
    ca_list *observers;
    ca_list *suspended;
    dep_execution *exec;
    void *frame;
    int32_t index;
    int32_t total;
} depms_request;
dep_stack_scope *depmscreate(ca_context *context, dep_session *session, uintptr_t ignored);
void depmsdestroy(ca_context *context, dep_stack_scope *scope);
uint32_t depmsget(ca_context *context, dep_stack_scope *scope, depms_request *request);
// Moves the scope: direction 0 to frame `count`, 1 down and 2 up by `count` frames (with a unit
// name: to the count-th frame of that unit, the current one included), 3 the first, 4 the
// last; the observers hear event 1.
uint32_t depmsscope(ca_context *context, dep_stack_scope *scope, int32_t direction, int32_t count,
                    const char *unit_name, int32_t flag);
// Back to the most recent frame; with no frames the scope is left at -2 without an error.
uint32_t depmsresetscope(ca_context *context, dep_stack_scope *scope);

// An observer handling DEPXC_EVENT_SUSPENDED sets this to have the run go on at once.
uint32_t depxccontinue(dep_execution *exec);
// Makes the context private, as a debug trigger's run is: not among the session's running
// contexts and not to be suspended (depxcsuspend refuses with DEPXC_ERR_PRIVATE).
uint32_t depxcprivate(dep_execution *exec);
// Marks the run as stopped with a valid stack (stopped 1), as a host's debugger does before it
// shows the stopped run, or takes the mark off (0), as it does when the run ended with an error
// meanwhile: frame requests (depxcget 0x40, 0x80, 0x100) read the run's stack only while the
// mark is on or the session's line hook is installed.
uint32_t depxcstopped(dep_execution *exec, int32_t stopped);

// ---- Namespaces

typedef struct depns_request {
    uint32_t mask;
    char *name;
    uint32_t name_length;
    ca_list *observers;
    ca_property_list *children;
    dep_namespace *parent;
    ca_list *units;
    ca_list *attached;
    ca_list *open_libraries;
    uintptr_t host_word;
    library_unit *runtime_library;
    ca_list *owned_blocks;
    char *path;
    uint32_t path_length;
    ca_list *private_properties;
} depns_request;

// A symbol name as the interpreter parses it: absolute flag, parts, parts to fold (bit i).
typedef struct dep_symbol_name {
    int32_t absolute;
    int32_t count;
    const char *const *parts;
    uint32_t fold;
} dep_symbol_name;

dep_namespace *depnscreate(ca_context *context, dep_session *session, depns_request *request);
uint32_t depnsdestroy(ca_context *context, dep_namespace *ns);
uint32_t depnsset(ca_context *context, dep_namespace *ns, depns_request *request);
uint32_t depnsget(ca_context *context, dep_namespace *ns, depns_request *request);
uint32_t depnscurrent(ca_context *context, dep_namespace *ns);
dep_namespace *depnsfind(ca_context *context, dep_session *session, const dep_symbol_name *name);
// A new absolute name of the namespace: its path from the outermost named namespace down,
// each part as the namespace is named (none folded); null with the allocator's error. The
// name goes with deisndestroy.
dep_symbol_name *depns2sn(ca_context *context, dep_namespace *ns);
// The place of the named library among the namespace's attached ones (names compared without
// case); 0x191ED909 with the name, and the count in *index, when none has that name.
uint32_t depnsalindex(ca_context *context, dep_namespace *ns, const dep_symbol_name *name, int32_t *index);
uint32_t deisndestroy(ca_context *context, dep_symbol_name *name);
ca_list *depns03pumtch(dep_session *session, dep_namespace *ns, const char *name, uint32_t selector);
dep_progunit *depns05pufind(dep_session *session, dep_namespace *ns, const char *name, uint32_t selector);
uint32_t depnsparentpath(ca_context *context, dep_namespace *ns, char **buffer, uint32_t capacity);
char *depnsgname(ca_context *context, dep_session *session);
int defliequal(ca_context *context, const char *a, const char *b);
// Reads a runtime library (of a namespace): mask 0x01 its kind (3 a library, 1 a schema,
// 2 a sequence, 0 another), 0x02 its name (0x04: into the caller's buffer; 0x04 alone: the
// length only), 0x08 the kind's text into the caller's buffer, 0x10 the text's length.
typedef struct depdr_request {
    uint32_t mask;
    uint32_t kind;
    char *name; uint32_t name_length;
    char *kind_text; uint32_t kind_text_length;
} depdr_request;
uint32_t depdrget(ca_context *context, dep_session *session, library_unit *library, depdr_request *request);

// ---- Program units (the fields the program model's own Parts use)

// Object codes of a unit's location record: a unit loaded from a library, and one whose text
// was typed or applied in the session.
enum : uint32_t { DEPPU_LOCATION_LIBRARY = 1, DEPPU_LOCATION_SESSION = 2 };

// A host's entry that derives a unit's prefix and suffix texts from its new source text: 0
// with *prefix and *suffix set (texts from the context's allocator, which the unit takes;
// null for none), or non-zero to refuse the text.
typedef uint32_t (*deppu_wrapper_fn)(ca_context *, dep_progunit *, const char *source, char **prefix,
                                     char **suffix);

typedef struct deppu_request {
    uint32_t mask1, mask2;
    char *main_text; uint32_t main_length;         // mask1 0x1
    library_unit *compiled;                        // 0x10
    dep_session *session;                          // 0x80
    char *head_text; uint32_t head_length;         // 0x100
    char *tail_text; uint32_t tail_length;         // 0x400
    char *chain_text; uint32_t chain_length;       // 0x1000
    char *name; uint32_t name_length;              // 0x4000 (0x8000 caller buffer)
    uint32_t kind;                                 // 0x10000
    ca_list *observers;                            // 0x80000
    ca_list *bind_refs;                            // mask2 0x2
    dep_placement *placement;                      // 0x4
    ca_element *location;                          // mask2 0x8: where the base unit was loaded from
                                                   // (create and set take a reference)
    char *default_name; uint32_t default_name_length;  // 0x20
    int32_t builtin;                               // 0x200
    int32_t host_flag;                             // 0x400
    ca_list *dependencies;                         // 0x10000
    int32_t host_flag2;                            // 0x80000
    dep_namespace *target_namespace;               // 0x800000
    uintptr_t host_user_data;                      // 0x2000000
    uint32_t host_attributes[2];                   // 0x4000000
    uint32_t allowed_kinds;                        // 0x100000 (create: 254 when not given)
    int32_t modified;                              // mask1 0x100000 (set: set or clear modified)
    int32_t line_number;                           // get: the 1-based line of mask1 0x20000
    char *line_text; uint32_t line_length;         // mask1 0x20000 (0x40000 caller buffer; alone: length)
    uint32_t suppressed_events;                    // mask1 0x8000000: the unit's for the call
    const char *kind_name;                         // mask2 0x1 (the session's own text)
    dep_progunit *counterpart;                     // mask2 0x4000
    char *path; uint32_t path_length;              // mask2 0x8000000 (0x10000000 alone: length)
    int32_t keep;                                  // mask2 0x800
    ca_list *properties;                           // mask2 0x80 (get: made when the unit has none)
    int32_t copy_count;                            // mask1 0x4 (get: the open copies behind the unit)
    dep_progunit *original;                        // mask1 0x2000000 (create: open a copy of it)
    dep_progunit *open_copy;                       // mask1 0x4000000 (get)
    deppu_wrapper_fn wrapper_hook;                 // mask2 0x100 (the base unit's)
    char *description; uint32_t description_length;  // mask2 0x200000 (0x400000 caller buffer; alone: length)
    ca_list *messages;                             // mask1 0x20 (get): the compile's messages
    uint32_t client_value;                         // mask1 0x40: the host's value
    int32_t compiled_flag;                         // mask1 0x200000 (get): compiled since invalidated
    ca_list *depends_on;                           // mask1 0x400000 (get): units its code refers to
    ca_list *dependants;                           // mask1 0x800000 (get): units depending on it, made now
    int32_t no_clash;                              // mask1 0x1000000 (get): no other unit has its name
    int32_t has_code;                              // mask2 0x10 (get)
    int32_t module_instances;                      // mask2 0x1000 (get): its code's package state is made
    int32_t instantiated;                          // mask2 0x2000 (get)
    int32_t builtin_library_unit;                  // mask2 0x8000 (get): its code is a built-in unit's
    uint32_t host_value;                           // mask2 0x1000000 (get)
} deppu_request;

dep_progunit *deppucreate(ca_context *context, dep_session *session, deppu_request *request);
uint32_t deppuget(ca_context *context, dep_progunit *unit, deppu_request *request);
// The unit's current version: the last open copy behind it, the unit itself when none.
dep_progunit *deppulast(ca_context *context, dep_progunit *unit);
// Applies the selected fields: texts (through the source change), allowed kinds, modified,
// kind; 0, 2 failed, 3 the user declined removing a clashing unit.
uint32_t deppuset(ca_context *context, dep_progunit *unit, deppu_request *request);
// The source change: the texts of the request (the unit's own where not given) classified,
// checked against the allowed kinds and for name clashes, the unit invalidated, the texts
// stored and the unit marked modified or not; 0, 2 or 3.
uint32_t deppusset(ca_context *context, dep_session *session, dep_progunit *unit, deppu_request *request,
                   int32_t modified);
uint32_t deppuvalid(ca_context *context, dep_progunit *unit, deppu_request *request, uint32_t *mask2);
uint32_t deppudestroy(ca_context *context, dep_progunit *unit);

// ---- Open copies: a unit edited apart from the unit other code uses, then applied or cancelled

// A new open copy of the unit (texts, kind, client flags, messages, compiled state), which
// follows the unit while it is not modified; null with the error (0x191EFA06 when the unit
// has one already, 0x191EFA0E for a built-in unit).
dep_progunit *deppuopen(ca_context *context, dep_progunit *unit);
// Writes a modified copy's texts, kind and code back to its original: 0, 2 failed, 3 declined.
uint32_t deppuapply(ca_context *context, dep_progunit *copy);
// Applies and destroys the copy (kept when the user declined); 0, 2 or 3.
uint32_t deppuaccept(ca_context *context, dep_progunit *copy);
// Destroys the copy, and an original never applied to (no text, no code, not kept) with it.
uint32_t deppucancel(ca_context *context, dep_progunit *copy);
// Gives the copy its original's texts, kind and compiled state again.
uint32_t deppurevert(ca_context *context, dep_progunit *copy);
// Accepts (from the base) or cancels (behind the unit) the chain's last copies until `level`
// copies remain.
uint32_t deppumaccept(ca_context *context, dep_progunit *unit, int32_t level);
uint32_t deppumcancel(ca_context *context, dep_progunit *unit, int32_t level);
// Whether a unit of the chain from the unit (after skipping `skip` copies) to its end is
// modified.
uint32_t deppummodified(ca_context *context, dep_progunit *unit, int32_t skip, int32_t *modified);
// Copies the source's messages and compiled state to the destination (with `notify`, unit
// event 4 to it).
uint32_t deppuc2copy(ca_context *context, dep_progunit *destination, dep_progunit *source, int32_t notify);
// Keeps the compiled unit's code in the unit in encoded form; and makes a compiled unit of the
// unit's encoded code again (null with the error).
uint32_t deppuncode(ca_context *context, dep_session *session, dep_progunit *unit, library_unit *compiled);
library_unit *deppudcode(ca_context *context, dep_session *session, dep_progunit *unit);
uint32_t deppuinvalidate(ca_context *context, dep_progunit *unit, int32_t a, int32_t b);
// Discards the package state of the unit's code and of its counterpart's (unit event 8192,
// session event 2048 for each that had one); nothing while a run uses the unit.
uint32_t deppudinstantiate(ca_context *context, dep_progunit *unit);
int32_t deppuinvalidated(dep_progunit *unit);
char *deppugname(ca_context *context, dep_session *session, dep_progunit *unit, char **name);
// Compiles the unit's source (prefix, text, suffix): 0 compiled, 1 compiled with errors (the
// messages on the unit), 2 failed (the error on the context's stack).
uint32_t deppucompile(ca_context *context, dep_progunit *unit);
int32_t deppucompilecount(dep_progunit *unit);
// The compiler's messages of the unit's last compile (the unit's own list of texts).
ca_list *deppumessages(dep_progunit *unit);
void deppufreerequest(ca_context *context, deppu_request *request);
// Sends a unit event to the unit's observers (unless suppressed) and the session event (when
// not 0) to the session's observers; status.
uint32_t deppunotify(ca_context *context, dep_progunit *unit, uint32_t unit_event, uint32_t session_event);
// 0 when no execution context runs the unit's code, else DEPPU_ERR_RUNNING (pushed with the name).
uint32_t deppurunning(ca_context *context, dep_session *session, dep_progunit *unit);
// The unit's kind against the allowed kinds of its base; status (DEPPU_ERR_KIND).
uint32_t depputvalidate(ca_context *context, dep_session *session, dep_progunit *unit);
// The units of the name (null: the unit's own) whose kind cannot stand beside `kind` (0: the
// unit's), from `ns` (null: the unit's) outward when a list is wanted; only with the session's
// name-clash checking (flag 0x08). A clash with a built-in unit gives 0x191EFA0E.
uint32_t deppugclashes(ca_context *context, dep_session *session, dep_progunit *unit, const char *name,
                       uint32_t kind, dep_namespace *ns, int32_t *found, ca_list **clashes);
// Removes the clashing units of a list (same namespace) or invalidates what depends on them
// (an outer namespace), asking first when `ask`; `declined` says the user refused.
uint32_t deppurmclashes(ca_context *context, dep_session *session, ca_list *clashes, dep_namespace *ns,
                        const char *name, int32_t ask, int32_t *declined);
// The text name of a unit kind or kind set (the session's own text, not to be freed).
const char *depputname(ca_context *context, dep_session *session, uint32_t kind);

// ---- Reading unit headers without the compiler

// The unit kind a text holds by its header; 1 when unknown.
uint32_t depsptype(ca_context *context, const char *text);
// The name in a text's header (quotes removed, else upper case): in `buffer` (its capacity in
// `capacity`, the length back there) or, without one, a new block; null on failure.
char *depspname(ca_context *context, const char *text, char *buffer, uint32_t *capacity);
// Evaluates Quarro text: a unit definition is compiled into the current namespace (an existing
// unit of its name and kind replaced through an open copy after asking DEPSP_ASK_REPLACE), an
// anonymous block is run and goes with its context; `unit` the unit defined, or the block of a
// suspended run (`suspended` 1). 0, 1 compile errors (printed through the session), 2 failed,
// 3 declined.
uint32_t depspeval(ca_context *context, dep_session *session, const char *text, dep_progunit **unit,
                   int32_t *suspended);
// Evaluates the text of a source file found along the session's search path ("qro", then the
// name as given); DEPSP_ERR_FILE when it cannot be read, else as depspeval.
uint32_t depspfload(ca_context *context, dep_session *session, const char *file_name, dep_progunit **unit,
                    int32_t *suspended);

// Owner and name of a header ("owner.name", or a name alone with an empty owner), each as
// depspname gives it, into the callers' buffers; a capacity too small gets the needed length.
uint32_t depspownername(ca_context *context, const char *text, char *owner, uint32_t *owner_capacity, char *name,
                        uint32_t *name_capacity);
// A subprogram's specification (its header up to IS or the semicolon, with ";"), spaced
// afresh; null when the text holds no subprogram.
char *depspspec(ca_context *context, const char *text, char *buffer, uint32_t *capacity);
// The return type of a function as written; null for anything else.
char *depspreturntype(ca_context *context, const char *text, char *buffer, uint32_t *capacity);

typedef struct depsp_parameter {
    char *name;
    uint32_t name_length;
    char *type;  // the type's name, without a length or default
    uint32_t type_length;
    uint32_t mode;  // 0 in, 1 out, 2 in out
} depsp_parameter;

// A subprogram header's parameters (a list of depsp_parameter), freed with depspfreeparms.
ca_list *depspparams(ca_context *context, const char *text);
uint32_t depspfreeparms(ca_context *context, ca_list *parameters);
// 0 when two specifications differ only in spacing and letter case, else 1.
int32_t depspdifferent(ca_context *context, const char *a, const char *b);
// The text with the header's name replaced by the new name (the old one when null), preceded
// by "owner." when an owner is given; a new block in *result (depcxtfree).
uint32_t depspaddowner(ca_context *context, const char *text, const char *owner, const char *name, char **result);
// The units of the session's current namespace with the name and a kind of the set (a new
// list), and the first of them.
// The units whose code `compiled` depends on, and the units whose depends-on list holds
// `unit` (with open copies behind them when `follow_copies`); new lists.
// Installs new code (or none) on a base unit: its package state goes, and what depends on
// it is invalidated with cascade unless the new code keeps what they were compiled against
// (a package body, or equal old and new specifications with a dependants list given).
uint32_t deppuluapply(ca_context *context, dep_progunit *unit, library_unit *compiled, const char *new_spec,
                      const char *old_spec, int32_t old_id, ca_list *dependants);
// Installs the compiled unit of a request (mask1 0x10; its kind 0x10000, else the code's):
// clashes of the code's name removed after asking, the unit invalidated with cascade, then
// compiled with the code and not modified; 0, 2 or 3 (declined).
uint32_t deppulset(ca_context *context, dep_session *session, dep_progunit *unit, deppu_request *request);
ca_list *deppudon(ca_context *context, dep_session *session, library_unit *compiled);
ca_list *deppurdon(ca_context *context, dep_session *session, dep_progunit *unit, library_unit *compiled,
                   int32_t follow_copies);
ca_list *deppumtch(dep_session *session, const char *name, uint32_t kinds);
dep_progunit *deppufind(dep_session *session, const char *name, uint32_t kinds);
// 0 when the line of the unit's code holds executable code; DEPPU_ERR_NO_CODE without code,
// DEPPU_ERR_NOT_EXECUTABLE when it holds none.
uint32_t deppuverifyline(ca_context *context, dep_progunit *unit, uint32_t line);
// The number of the unit's next entry point of that name after `*entry` (0: the first) into
// `*entry`; DEPPU_ERR_NO_CODE without code, DEPPU_ERR_NO_ENTRY (and 0) when there is none.
uint32_t deppuentryfind(ca_context *context, dep_progunit *unit, const char *name, int32_t *entry);
// Hands the unit to `new_owner` when it has no owner library or `old_owner` is its owner.
void deppuchown(ca_context *context, dep_progunit *unit, uintptr_t old_owner, uintptr_t new_owner);
// 1 in *attached when the unit's owner is a library file (not a library in the database).
uint32_t deppuisattached(ca_context *context, dep_progunit *unit, int32_t *attached);
// The base unit of the unit's chain of open copies.
dep_progunit *deppuzero(ca_context *context, dep_progunit *unit);
// A new list of the same units, each after the units of the list it depends on (a cycle ends).
ca_list *deppusort(ca_context *context, ca_list *units);
// The unit's full source: prefix, text and suffix joined (*owned 1: a new block to dep_free),
// or its text itself when it has neither prefix nor suffix (*owned 0).
char *deppugsource(ca_context *context, dep_progunit *unit, int32_t *owned);
// The line feeds of a text and the characters after the last one.
uint32_t depputextsize(ca_context *context, const char *text, int32_t *lines, int32_t *columns);
// The text pieces a unit's reader walks: prefix, source, suffix (0: finished).
enum : uint32_t { DEPPU_PIECE_SOURCE = 1, DEPPU_PIECE_PREFIX = 256, DEPPU_PIECE_SUFFIX = 1024 };
// The next character of the unit's full source for the compiler (0..255), -1 at the end.
int32_t deppunextchar(void *any, dep_progunit *unit);
// Adds a message record (depmg_request) to the unit's messages (unit event 32, session 16384).
uint32_t deppumessage(ca_context *context, dep_progunit *unit, depmg_request *request);
// Adds a compiler message at a line and column of the full source, placed on the piece that
// holds it (the record's host word: DEPPU_PIECE_*) with the position inside that piece.
uint32_t deppucmsg(ca_context *context, dep_progunit *unit, int32_t number, int32_t second, int32_t line,
                   int32_t column, const char *text);
// Prints each of the unit's messages through the session's interpreter.
uint32_t deppuprintmsgs(ca_context *context, dep_progunit *unit);
// Resolves a file name along the session's search path, trying the extensions in turn; the
// full name into the buffer (capacity bytes). DEPPA_ERR_NO_PATH, DEPPA_ERR_NOT_FOUND.
uint32_t deppanresolve(ca_context *context, dep_session *session, const char *name, char *buffer, uint32_t capacity,
                       ca_list *extensions);
// As deppanresolve for a library: "qrl" then none; with `prefer` in a run-only session the
// compiled library "qrx" is tried too (first when the session has no compiler).
uint32_t deppalibrary(ca_context *context, dep_session *session, const char *name, char *buffer,
                      uint32_t capacity, int32_t prefer);

// A new unit of the session, in its current namespace, holding the specification of a
// subprogram body unit; null (with the error) when there is none.
dep_progunit *deppuextractspec(ca_context *context, dep_session *session, dep_progunit *unit);

// ---- String formatting and text utilities

// Formats `format` into `out` of `size` bytes: "%s" and "%d" take the next string or integer
// argument, "%[n]s" and "%[n]d" the n-th one (without moving the running counters), "%%" a
// percent sign. The output is always terminated; 0 or the error pushed.
uint32_t dexstprintf(ca_context *context, char *out, uint32_t size, const char *format,
                     const char *const *strings, int32_t string_count, const int32_t *integers,
                     int32_t integer_count);
uint32_t dexstsb4(ca_context *context, char *buffer, uint32_t size, int32_t value);
// An output cursor over a caller's buffer for dexstappend.
typedef struct dexst_output {
    char *start;
    char *current;
    uint32_t capacity;
} dexst_output;
uint32_t dexstappend(ca_context *context, dexst_output *out, const char *text);
// 1 when the text is one plain SQL name (an identifier of name characters, no keyword), else 0.
int32_t dexstissql(ca_context *context, const char *text);
int32_t dexstfindspace(ca_context *context, const char *text);
// Compares two lists of texts from the given positions: 0 equal, 1 one removed from A, 2 one
// changed, 3 one added in B, 4 one extra element at the end.
uint32_t dexstldiff1(ca_context *context, ca_list *a, ca_list *b, int32_t start_a, int32_t start_b,
                     int32_t *result, int32_t *index_a, int32_t *index_b);

// The environment's version: mask 0x1 the number (0x2 writes zero there), 0x4/0x8 the release
// status text (0x4 copies into the caller's buffer, bounded by the length with 0x8; 0x8 alone
// the length), 0x10/0x20 the banner alike, 0x40..0x400 major, minor, release, patch, port.
typedef struct dev_request {
    uint32_t mask;
    uint32_t version;
    char *status_text; uint32_t status_length;
    char *banner; uint32_t banner_length;
    uint16_t major, minor, release, patch, port_release;
} dev_request;
uint32_t devget(ca_context *context, dev_request *request);
// A date conversion's failure: 0x192E3001 with the database's text for the code pushed, and
// returned, so that the conversion's caller ends what it was doing with it.
enum : uint32_t { DEXDA_ERR_CONVERSION = 0x192E3001u };
uint32_t dexdaerrhnd(ca_context *context, int32_t code);

// Property lists: keyed values on an object, each with the routine that destroys it.
typedef uint32_t (*dexpr_destructor_fn)(ca_context *, uintptr_t value);
uint32_t dexprset(ca_context *context, ca_list *list, uint32_t key, uintptr_t value, dexpr_destructor_fn destructor);
uint32_t dexprget(ca_context *context, ca_list *list, uint32_t key, uintptr_t *value, int32_t *found);
uint32_t dexprremove(ca_context *context, ca_list *list, uint32_t key);
uint32_t dexprdestroy(ca_context *context, ca_list *list);

// Double-ended queues (end 0 the front, 1 the back); item modes 0 and 1 keep an item with each
// tag, other modes the tag only.
typedef struct dexqu_queue dexqu_queue;
dexqu_queue *dexqucreate(ca_context *context, int32_t capacity, int32_t mode);
uint32_t dexqudestroy(ca_context *context, dexqu_queue *queue);
uint32_t dexqupush(ca_context *context, dexqu_queue *queue, int32_t end, uintptr_t item, uintptr_t tag);
uint32_t dexqupop(ca_context *context, dexqu_queue *queue, int32_t end, uintptr_t *item, uintptr_t *tag);
int32_t dexqunitems(ca_context *context, dexqu_queue *queue);

typedef int32_t (*dexsr_next_fn)(ca_context *, uintptr_t data);
typedef int32_t (*dexsr_compare_fn)(ca_context *, uintptr_t data, int32_t stream_char, int32_t pattern_char);
typedef int32_t (*dexsr_match_fn)(ca_context *, uintptr_t data, int32_t position, int32_t length);
typedef struct dexsr_searcher dexsr_searcher;
typedef struct dexsr_request {
    uint32_t mask;  // 0x1 compare routine and data
    dexsr_compare_fn compare;
    uintptr_t compare_data;
} dexsr_request;
dexsr_searcher *dexsrcreate(ca_context *context, const char *pattern, uint32_t length, dexsr_next_fn next,
                            uintptr_t data);
uint32_t dexsrdestroy(ca_context *context, dexsr_searcher *searcher);
uint32_t dexsrs(ca_context *context, dexsr_searcher *searcher, const dexsr_request *request);
uint32_t dexsrg(ca_context *context, dexsr_searcher *searcher, dexsr_request *request);
// Reports every match of the pattern in the stream (matches do not overlap); their number.
int32_t dexsrsearch(ca_context *context, dexsr_searcher *searcher, dexsr_match_fn match, uintptr_t data);
int32_t dexsrscmatch(ca_context *context, uintptr_t data, int32_t a, int32_t b);
int32_t dexsricmatch(ca_context *context, uintptr_t data, int32_t a, int32_t b);

// Window placement of a unit.
typedef struct depui_request {
    uint32_t mask;      // request mask: 0x1 present mask, 0x2 text, 0x8 first pair, 0x10 second, 0x20..0x80 values
    uint32_t present;   // the placement's own present-fields mask
    char *text; uint32_t text_length;
    int32_t first[2];
    int32_t second[2];
    int32_t values[3];
} depui_request;

dep_placement *depuicreate(ca_context *context, depui_request *request);
uint32_t depuiget(ca_context *context, dep_placement *placement, depui_request *request);
// Stores the asked fields and adds the request mask to the placement's present-fields mask.
uint32_t depuiset(ca_context *context, dep_placement *placement, const depui_request *request);
void depuidestroy(ca_context *context, dep_placement *placement);

// ---- Message texts, suppressed confirmations, logging on

// The text of the message `code` of a kind (0 messages, 1 help, 2 confirmation prompts), named
// as a resource by the code's module word, the kind's letter and the number. *text null: a new
// block (dep_free), else the caller's block of *length + 1 bytes, the text cut to *length with
// 0x191F1282 pushed. A missing text pushes 0x191F1285 and leaves the caller's text as it was.
uint32_t depstfind(ca_context *context, dep_session *session, uint32_t kind, uint32_t code, char **text,
                   uint32_t *length);

// The session's resource file: a base name searched for on disk (sderfget), opened through the
// common area's resource manager when a resource is first needed and kept open while "keep
// open" is 1; each loaded resource hangs below the record's root node as "DEPRFSUBTREE" until
// the next load.
typedef struct dep_resource_file dep_resource_file;
typedef struct rem_node rem_node;
typedef struct rem_resource_file rem_resource_file;
typedef struct deprf_request {
    uint32_t mask;  // 0x01 directory, 0x02 its length is given (create) or it is copied into
                    // the caller's buffer (get; else the length only), 0x04 file name, 0x08 as
                    // 0x02 for it, 0x10 keep open, 0x20 open file, 0x40 root node
    char *directory; uint32_t directory_length;
    char *file_name; uint32_t file_name_length;
    uint32_t keep_open;
    rem_resource_file *open_file;
    rem_node *root;
} deprf_request;

// Null with 0x191F1281 when the common area has no resource manager.
dep_resource_file *deprfcreate(ca_context *context, const deprf_request *request);
uint32_t deprfget(ca_context *context, const dep_resource_file *file, deprf_request *request);
// Only keep open (0x10); setting it to 0 closes the file at once.
uint32_t deprfset(ca_context *context, dep_resource_file *file, const deprf_request *request);
void deprfdestroy(ca_context *context, dep_resource_file *file);
// The open file, opening it first (found by sderfget); null with 0x191F1283 and the path.
rem_resource_file *deprfopen(ca_context *context, dep_resource_file *file);
uint32_t deprfclose(ca_context *context, dep_resource_file *file);
// Loads resource (name, type) below the root node and gives its node; without the must-exist
// flag a missing resource answers 0 with no node.
uint32_t deprfsubtree(ca_context *context, dep_resource_file *file, const char *name, const char *type,
                      rem_node **node, int32_t must_exist);
uint32_t deprfdsubtree(ca_context *context, dep_resource_file *file);
// The text of "string" resource `name`: *text null gives a new block (depcxtfree), else the
// caller's block of *length + 1 bytes, the text cut to *length with 0x191F1282 pushed and the
// call going on. A missing resource without the must-exist flag leaves text and length as they
// were.
uint32_t deprftext(ca_context *context, dep_resource_file *file, const char *name, char **text,
                   uint32_t *length, int32_t must_exist);
// The full path of the environment's resource file into `buffer`: the given base name, else
// "de" followed by the version strings ("15", "1", ""), in the language of the process, then
// without one, then "US"; along the at most ten directories of the setting "ZQNDERESDIR" when it
// names any (a miss there is final), else along the product's search path. 0 or 0x90C91282.
uint32_t sderfget(ca_context *context, char *buffer, uint32_t size, const char *name);

typedef struct dep_suppression dep_suppression;
typedef struct depsu_request {
    uint32_t mask;  // 0x1 first key, 0x2 second key, 0x4 count
    uint32_t first_key;
    uint32_t second_key;
    uint32_t count;
} depsu_request;

enum : uint32_t { DEPSU_ANY_CODE = 0x191F2A00u };

dep_suppression *depsucreate(ca_context *context, const depsu_request *request);
uint32_t depsuget(ca_context *context, const dep_suppression *record, depsu_request *request);
uint32_t depsuset(ca_context *context, dep_suppression *record, const depsu_request *request);
void depsudestroy(ca_context *context, dep_suppression *record);
// The session's record with exactly these keys, or null.
dep_suppression *depsufind(dep_session *session, uint32_t first_key, uint32_t second_key);
// Nested suppressions count: each suppress needs its unsuppress.
uint32_t depsusuppress(dep_session *session, uint32_t first_key, uint32_t second_key);
uint32_t depsuunsuppress(dep_session *session, uint32_t first_key, uint32_t second_key);
// 1 when a record has both keys, or the first key and DEPSU_ANY_CODE.
int32_t depsuissuppressed(dep_session *session, uint32_t first_key, uint32_t second_key);

// Logs the area on (the database call interface's logon arguments); a failure pushes and
// answers 0x191F4784 with its return code.
uint32_t depuplon(ca_context *context, upi_logon_area *connection, const char *user, int32_t user_length,
                  const char *password, int32_t password_length, int32_t mode);
// Pushes the connection's last database error (0x191F4781 with its text, 0x191F4783 without
// one) or 0x191F4782 when there is no connection.
void depupierpush(ca_context *context, upi_logon_area *connection);

// ---- Encoded program units

typedef struct dep_encoding {
    uint32_t code_version;
    uint32_t format_version;
    uint32_t total_length;
    uint32_t flags;
    uint16_t charset;
    uint8_t *image;
    uint32_t image_length;
    deppu_request unit;
    depui_request placement;
    dep_session *owner;  // frees the image through its unit-free operation when set
} dep_encoding;

enum : uint32_t { DEPEP_CODE_VERSION = 49, DEPEP_FORMAT_VERSION = 8 };

typedef struct depep_header {
    uint32_t mask;
    uint32_t code_version;
    uint32_t format_version;
    uint32_t masks[2];
    uint32_t total_length;
    uint32_t kind;
    char *main_text;
    uint32_t main_length;
    uint32_t host_flag;
} depep_header;

uint32_t depepsize(ca_context *context, dep_progunit *unit, uint32_t options, uint32_t options2);
uint8_t *depepencode(ca_context *context, dep_progunit *unit, uint8_t *buffer, uint32_t *size,
                     uint32_t options, uint32_t options2);
uint8_t *depepsencode(ca_context *context, dep_progunit *unit, uint8_t *buffer, uint32_t *size,
                      uint32_t options, uint32_t options2, int no_questions);
dep_progunit *depepdecode(ca_context *context, dep_session *session, dep_namespace *target,
                          const uint8_t *buffer, uint32_t options, uint32_t options2);
dep_progunit *depep00decode(ca_context *context, dep_session *session, dep_namespace *target,
                            const uint8_t *buffer, uint32_t options, uint32_t options2,
                            const deppu_request *overrides);
uint32_t depepget(ca_context *context, const uint8_t *buffer, depep_header *header);
uint32_t depepdget(ca_context *context, const uint8_t *buffer, dep_encoding *record);
uint32_t depepddestroy(ca_context *context, dep_encoding *record);
// The handles are language-support handles of `env` (the session's environment).
uint32_t depeptconvert(ca_context *context, const void *target_charset, const void *source_charset,
                       char **text, uint32_t *length, struct ls_env *env);
// The same reads bounded by the size of the caller's copy of the string as well as by the
// string's own total length: what a host reading a document should call.
uint32_t depepnget(ca_context *context, const uint8_t *buffer, size_t size, depep_header *header);
uint32_t depepndget(ca_context *context, const uint8_t *buffer, size_t size, dep_encoding *record);
dep_progunit *depepn00decode(ca_context *context, dep_session *session, dep_namespace *target,
                             const uint8_t *buffer, size_t size, uint32_t options, uint32_t options2,
                             const deppu_request *overrides);

// ---- Library units (image flattening and loading)

uint32_t depluencode(ca_context *context, dep_session *session, library_unit *unit, uint32_t mask,
                     uint8_t **image, uint32_t *length);
library_unit *depludcode(ca_context *context, dep_session *session, const uint8_t *image, uint32_t length,
                         library_unit *runtime_library, uint32_t mask);
uint32_t depluefree(ca_context *context, dep_session *session, uint8_t *image);

// A unit's m-code: its bytes and their length.
typedef struct dep_code {
    const uint8_t *bytes;
    uint32_t length;
} dep_code;
// The unit of a number of the engine's unit table: none for 0, past the table, or free.
library_unit *deplulookup(ca_context *context, dep_session *session, int32_t number);
// Name and kind (84 specification, 170 body) of built-in unit `index`; a null name past the end.
uint32_t deplubuiltin(ca_context *context, dep_session *session, int32_t index, const char **name, uint32_t *kind);
uint32_t depluinstrlen(ca_context *context, const dep_code *code, uint32_t offset, uint32_t *length);
uint32_t deplupcline(ca_context *context, const dep_code *code, uint32_t position, uint32_t *line);
uint32_t depluexecutable(ca_context *context, const dep_code *code, uint32_t line, int32_t *executable);
// The kind code of a unit: from its syntax tree, or for a placeholder from what it stands for.
uint32_t deplutype(dep_session *session, library_unit *unit);
// Mask 0x1 the kind, 0x2 the root of the syntax tree (0x191EBA0C with the name without one),
// 0x4 whether the unit is one of the engine's standard extensions.
typedef struct deplu_request {
    uint32_t mask;
    uint32_t kind;
    uint32_t tree;
    int32_t extension;
} deplu_request;
uint32_t deplu0get(ca_context *context, dep_session *session, library_unit *unit, deplu_request *request);
const int32_t *depludependson(library_unit *unit, int32_t *count);
// The first program unit of the session whose compiled unit has this number, or null.
dep_progunit *depluid2progunit(ca_context *context, int32_t number, dep_session *session);
// The runtime library of the session's current namespace.
library_unit *depludfltparent(dep_session *session);
// Instantiated package state: whether a unit has it, making it (with the body's state as the
// unit's first module slot; 0x191EBA07) and dropping it (no other module keeps pointing at it).
int32_t deplunstantiated(dep_session *session, library_unit *unit);
uint32_t depluallocmodules(ca_context *context, dep_session *session, library_unit *unit);
uint32_t depludinstantiate(ca_context *context, dep_session *session, library_unit *unit);
// A loaded unit of that name (any letter case) and kind, else the engine's built-in unit
// brought in; null with 0x191EBA0D (kind, name).
library_unit *deplugetbuiltin(ca_context *context, dep_session *session, const char *name, uint32_t kind,
                              uint32_t mask);
// Closes the database cursors of every unit but the engine's own (units read from the
// database would go); of the root unit's body.
uint32_t deplupurgedblus(ca_context *context, dep_session *session);
uint32_t deplu20closestdcurs(ca_context *context, dep_session *session);
// Frees a unit in the engine (a specification lets go of the body's entry points).
uint32_t deplufree(ca_context *context, dep_session *session, library_unit *unit);
// Compiles the session's current source into the runtime library: the new unit, or null
// (also in a session without a compiler).
library_unit *deplucompile(dep_session *session, library_unit *runtime_library, int8_t flags);
// Every reference to unit `old_number` (dependencies, specification and body links) of every
// unit, or of `one`, becomes `new_number`; with clear_module the module slot of each changed
// dependency is cleared. Answers the unit table's count.
int32_t deplupatchrefs(dep_session *session, int32_t old_number, int32_t new_number, int32_t clear_module,
                       library_unit *one);
// The first specification of the body's library and name takes the body and its entry points.
uint32_t deplufixspecofbody(ca_context *context, dep_session *session, library_unit *body);
// Placeholders give way to the real units of their library and name (references follow); a
// specification placeholder without one goes, its references cleared.
uint32_t deplurmplaceholders(ca_context *context, dep_session *session);
// Every unit a unit depends on must be real (0x191EBA08 with the placeholder's name) and, with
// need_tree, have its syntax tree (0x191EBA0B with its name).
uint32_t depluxresolve(ca_context *context, dep_session *session, library_unit *unit, int32_t need_tree);
// Makes the named unit, loaded under the root namespace's runtime library, a standard extension
// of the engine: 0x191EBA09 when it cannot be loaded, 0x191EBA0A when it cannot be made one.
uint32_t deplustdextension(ca_context *context, dep_session *session, const char *name);

// ---- Interface-call arguments

enum { DEP_MODE_IN = 0, DEP_MODE_OUT = 1, DEP_MODE_IN_OUT = 2 };
enum { DEP_ARG_BINARY_INTEGER = 0, DEP_ARG_BOOLEAN = 1, DEP_ARG_DATE = 2, DEP_ARG_NUMBER = 3, DEP_ARG_CHAR = 4, DEP_ARG_RECORD = 5 };

// An argument block is an array of words, one to three per argument; in memory a word is
// pointer-sized so that the words holding a value block's address hold a real pointer.
typedef uintptr_t dep_argword;

typedef struct dep_arg_slot {
    uint32_t index;       // first word of the slot in the word buffer
    int32_t type;
    int32_t mode;
    int32_t engine_owned;
    uint32_t spare;
} dep_arg_slot;

typedef struct depbi_request {
    uint32_t mask;
    int32_t null_flag;
    int32_t value;
    int32_t words;
} depbi_request;
// The value requests' mask bits: what a get reads and a set writes.
enum : uint32_t { DEPBI_NULL = 0x1, DEPBI_VALUE = 0x2, DEPBI_WORDS = 0x4 };

typedef struct depda_request {
    uint32_t mask;
    int32_t null_flag;
    uint8_t *date;
    int32_t words;
} depda_request;
enum : uint32_t { DEPDA_NULL = 0x1, DEPDA_DATE = 0x2, DEPDA_CALLER_BUFFER = 0x4, DEPDA_WORDS = 0x8 };

typedef struct depnu_request {
    uint32_t mask;
    int32_t null_flag;
    uint8_t *value;
    uint32_t length;
    uint32_t maximum;
    int32_t words;
    void *frame;
} depnu_request;
// LENGTH: the length field (a get's capacity of the caller's buffer, a set's length); BYTES:
// the NUMBER's bytes without their length byte; ENGINE: a set stores through the engine.
enum : uint32_t {
    DEPNU_NULL = 0x1, DEPNU_VALUE = 0x2, DEPNU_LENGTH = 0x4, DEPNU_MAXIMUM = 0x8, DEPNU_WORDS = 0x10,
    DEPNU_BYTES = 0x20, DEPNU_ENGINE = 0x40,
};

typedef struct depch_request {
    uint32_t mask;
    int32_t null_flag;
    char *text;
    uint32_t length;
    uint32_t maximum;
    int32_t words;
    void *frame;
} depch_request;
// LENGTH as for NUMBER; FRAME: a set takes the call frame; COUNTED: a get copies from the
// 16-bit length field on.
enum : uint32_t {
    DEPCH_NULL = 0x1, DEPCH_TEXT = 0x2, DEPCH_LENGTH = 0x4, DEPCH_MAXIMUM = 0x8, DEPCH_WORDS = 0x10,
    DEPCH_FRAME = 0x20, DEPCH_COUNTED = 0x40,
};

typedef struct depas_request {
    uint32_t mask;
    uint32_t spare;
    int32_t slot_capacity;
    int32_t slot_count;
    dep_arg_slot *slots;
    dep_argword *words;
    int32_t words_used;
    int32_t word_capacity;
} depas_request;

uint32_t depbiget(ca_context *, dep_argword *, uint32_t index, int32_t mode, depbi_request *);
uint32_t depbiset(ca_context *, dep_argword *, uint32_t index, int32_t mode, depbi_request *);
uint32_t depboget(ca_context *, dep_argword *, uint32_t index, int32_t mode, depbi_request *);
uint32_t depboset(ca_context *, dep_argword *, uint32_t index, int32_t mode, depbi_request *);
uint32_t depdaget(ca_context *, dep_argword *, uint32_t index, int32_t mode, depda_request *);
uint32_t depdaset(ca_context *, dep_argword *, uint32_t index, int32_t mode, depda_request *);
uint32_t depnuget(ca_context *, dep_argword *, uint32_t index, int32_t mode, depnu_request *);
// The value block of a CHAR or NUMBER slot: an IN slot's word holds its address, an OUT or
// IN OUT slot's second word (the first holds its maximum). A NUMBER's block is {16-bit null
// indicator, -1 null; length byte; number bytes}.
inline uint8_t *dep_value_block(dep_argword *words, uint32_t index, int32_t mode)
{
    return reinterpret_cast<uint8_t *>(mode == DEP_MODE_IN ? words[index] : words[index + 1]);
}
uint32_t depnu_no_block(ca_context *);
// A NUMBER's bytes where the set keeps them (without their length byte), or null: for a host
// that copies the value elsewhere itself. Valid until the set's value is set again or the set
// is handed to its next run. 0, or the error of depnuget. Inline, as a host reads its
// formula's result this way once per record.
inline uint32_t depnuview(ca_context *c, dep_argword *w, uint32_t index, int32_t mode, const uint8_t **bytes,
                          uint32_t *length, int32_t *null_flag)
{
    const uint8_t *block = mode >= 0 && mode <= 2 ? dep_value_block(w, index, mode) : nullptr;
    if (!block)
        return depnu_no_block(c);
    // Both bytes of the indicator are 0xFF for -1, whatever the byte order.
    *null_flag = block[0] == 0xFF && block[1] == 0xFF;
    *length = *null_flag ? 0 : block[2];
    *bytes = block + 3;
    return 0;
}
uint32_t depnuset(ca_context *, dep_argword *, uint32_t index, int32_t mode, depnu_request *);
uint32_t depchget(ca_context *, dep_argword *, uint32_t index, int32_t mode, depch_request *);
uint32_t depch_no_block(ca_context *);
// A CHAR's characters where the set keeps them and their length, as depchget reads them
// (length 0 is null, whatever the indicator says), or null: for a host that copies the text
// elsewhere itself, as the forms dispatcher does on every built-in call. Valid as long as
// depnuview's bytes are. 0, or the error of depchget.
inline uint32_t depchview(ca_context *c, dep_argword *w, uint32_t index, int32_t mode, const char **text,
                          uint32_t *length, int32_t *null_flag)
{
    const uint8_t *block = mode >= 0 && mode <= 2 ? dep_value_block(w, index, mode) : nullptr;
    if (!block)
        return depch_no_block(c);
    uint16_t n;
    __builtin_memcpy(&n, block + 2, 2);
    *null_flag = (block[0] == 0xFF && block[1] == 0xFF) || n == 0;
    *length = *null_flag ? 0 : n;
    *text = reinterpret_cast<const char *>(block + 4);
    return 0;
}
uint32_t depchset(ca_context *, dep_argword *, uint32_t index, int32_t mode, depch_request *);

dep_arg_slot *depbicreate(ca_context *, dep_argset *, int32_t mode, depbi_request *);
dep_arg_slot *depbocreate(ca_context *, dep_argset *, int32_t mode, depbi_request *);
dep_arg_slot *depdacreate(ca_context *, dep_argset *, int32_t mode, depda_request *);
dep_arg_slot *depnucreate(ca_context *, dep_argset *, int32_t mode, depnu_request *);
dep_arg_slot *depchcreate(ca_context *, dep_argset *, int32_t mode, depch_request *);
uint32_t depnudestroy(ca_context *, dep_argword *, uint32_t index, int32_t mode);
uint32_t depchdestroy(ca_context *, dep_argword *, uint32_t index, int32_t mode);

// Record value fields and handle values: CHAR (mask 0x01 null, 0x02 text, 0x04 length,
// 0x08 declared size, 0x10 words on get, 0x20 VALUE_ERROR in the call on set), NUMBER (0x01
// null, 0x02 bytes, 0x04 length, 0x08 maximum, 0x10 words, 0x20 raw form, 0x40 precision,
// 0x80 scale) and handle (0x01 null, 0x02 value, 0x04 words) requests.
typedef struct deprc_request {
    uint32_t mask;
    int32_t null_flag;
    char *text;
    uint32_t length;
    uint32_t declared_size;
    uint32_t words;
    void *call;
} deprc_request;
typedef struct deprn_request {
    uint32_t mask;
    int32_t null_flag;
    uint8_t *bytes;
    uint32_t length;
    uint32_t maximum;
    uint32_t precision;
    uint32_t scale;
    uint32_t words;
} deprn_request;
typedef struct deppt_request {
    uint32_t mask;
    int32_t null_flag;
    uint32_t value;
    uint32_t words;
} deppt_request;
dep_arg_slot *deprccreate(ca_context *, dep_argset *, deprc_request *);
uint32_t deprcget(ca_context *, dep_argword *, uint32_t index, deprc_request *);
uint32_t deprcset(ca_context *, dep_argword *, uint32_t index, deprc_request *);
uint32_t deprnsize(uint32_t precision);
dep_arg_slot *deprncreate(ca_context *, dep_argset *, deprn_request *);
uint32_t deprnget(ca_context *, dep_argword *, uint32_t index, deprn_request *);
uint32_t deprnset(ca_context *, dep_argword *, uint32_t index, deprn_request *);
dep_arg_slot *depptcreate(ca_context *, dep_argset *, int32_t form, deppt_request *);
uint32_t depptget(ca_context *, dep_argword *, uint32_t index, int32_t form, deppt_request *);
uint32_t depptset(ca_context *, dep_argword *, uint32_t index, int32_t form, deppt_request *);
dep_argset *depascreate(ca_context *, depas_request *);
uint32_t depasget(ca_context *, dep_argset *, depas_request *);
dep_arg_slot *depasreserve(ca_context *, dep_argset *, int32_t words);
uint32_t depasdestroy(ca_context *, dep_argset *);
// The argument block view of a set, for the accessors.
dep_argword *depasblock(dep_argset *);

// Call services of interface functions; the frame is the engine's execution record.
typedef struct depcr_request {
    uint32_t mask;  // DEPCR_* bits, one a field
    dep_session *session;
    ca_context *context;
    void *execution;
} depcr_request;
enum : uint32_t { DEPCR_SESSION = 0x1, DEPCR_CONTEXT = 0x2, DEPCR_EXECUTION = 0x4 };
uint32_t depcrget(void *frame, depcr_request *);
uint32_t depcrraise(void *frame, int32_t exception);
// The argument vector of an interface call in the run's memory (`arguments` as the runtime
// hands it over), for the accessors: depcrload gives the words of the parameters `params`
// in the layout of an argument block, at the slot indexes the runtime uses (IN CHAR and
// NUMBER one word, the address of their value block; OUT and IN OUT CHAR and NUMBER, and a
// function's CHAR or NUMBER result, two: the maximum length and the value block; QRO_INTEGER,
// BOOLEAN and handles two; DATE three), into `words` of room `capacity`; depcrstore writes the
// QRO_INTEGER, BOOLEAN and DATE words of the OUT and IN OUT parameters back into the run's
// vector. The value blocks stay in the run's memory, read-only and valid until the interface
// function returns. depchset and depnuset assign a run's OUT and IN OUT CHAR and NUMBER values
// and results through the runtime at once, and only with the call (depch_request mask 0x20,
// depnu_request 0x40, with `frame`); a value longer than the target's declared length makes
// VALUE_ERROR the call's exception.
// A record (DEP_ARG_RECORD, its CHAR and NUMBER fields in `fields`) is an IN parameter and the
// last one: its fields follow in the words one after another, each in the field layout that
// deprcget and deprnget read, with the declared size, precision and scale of the caller's record.
typedef struct depcr_param {
    int32_t type;  // DEP_ARG_*
    int32_t mode;  // DEP_MODE_*
    const struct depcr_param *fields = nullptr;
    int32_t field_count = 0;
} depcr_param;
uint32_t depcrload(void *frame, uint32_t arguments, const depcr_param *params, int32_t count, dep_argword *words,
                   uint32_t capacity);
uint32_t depcrstore(void *frame, uint32_t arguments, const depcr_param *params, int32_t count,
                    const dep_argword *words);
// A counted NUMBER as text in a field of `width` characters (buffer: width + 1 bytes),
// without leading blanks and without the zeros that end its fraction.
uint32_t depcrnum2char(ca_context *, void *engine, const uint8_t *number, char *buffer, int32_t width);

// One row of a package's interface table: the interface function, called by the runtime with
// the call in progress (the frame of depcrget) and the address of the argument vector in the
// run's memory, and a word the call path never reads.
typedef void (*depcd_function)(void *call, uint32_t arguments);
typedef struct depcd_row {
    depcd_function function;
    uint32_t word;
} depcd_row;

// Built-in packages (builtin_packages.cpp): each registration export compiles its package's
// Quarro source into the session once and registers the package's interface table; 0, or
// the common area's error code. TOOL_ENV under index 23 (1 row), TOOL_ERR under index 3 (7).
// A host's own package (the report programs' GUQ, say): its Quarro specification and body
// (null for none) compiled into the session as the built-in ones are, in place of an image
// registered for it, so that units of the session compile against it and the runtime finds
// it; its interface table the host registers itself (depcxregistericds). 0, or the common
// area's error code (0x191F2182 for a name taken or missing).
int32_t depcxpackage(dep_session *, const char *name, const char *specification, const char *body);
// The same package kept uncompiled until a compile first names it (or a compile whose source
// the session does not hold): a session whose units never use it never compiles it.
int32_t depcxpackagewhennamed(dep_session *, const char *name, const char *specification, const char *body);
int32_t dedenregistericds(dep_session *);
int32_t dedteregistericds(dep_session *);
void dedenget(void *call, uint32_t arguments);
void dedtecode(void *call, uint32_t arguments);
void dedtemessage(void *call, uint32_t arguments);
void dedteencode(void *call, uint32_t arguments);
void dedtepop(void *call, uint32_t arguments);
void dedteclear(void *call, uint32_t arguments);
void dedtenerrors(void *call, uint32_t arguments);
void dedtepusherr(void *call, uint32_t arguments);
// TEXT_IO under index 5 (6 rows) and LIST under index 15 (8 rows); their files and lists are
// held by handle numbers of the session, closed and freed with it at the latest.
int32_t dedioregistericds(dep_session *);
int32_t dedliregistericds(dep_session *);
// ZQN_NLS: the session's language settings (interface index 9).
int32_t dedtnregistericds(dep_session *);
// ZQN_FFI: C functions of shared libraries called from Quarro (interface index 22, 9 rows).
// The libraries and functions registered are records of the session, which Quarro code holds
// by handle numbers checked on every call.
int32_t dedffregistericds(dep_session *);
void dedffcallforeign(void *call, uint32_t arguments);
void dedffgenforeign(void *call, uint32_t arguments);
void dedffrfunction(void *call, uint32_t arguments);
void dedffrlibrary(void *call, uint32_t arguments);
void dedffflibrary(void *call, uint32_t arguments);
void dedffffunction(void *call, uint32_t arguments);
void dedffrparameter(void *call, uint32_t arguments);
void dedffrreturn(void *call, uint32_t arguments);
void dedffunloadlibrary(void *call, uint32_t arguments);

// TOOL_SQL (interface index 13, 1 row): DO_SQL runs one statement on the session's connection;
// no host registers it of itself.
int32_t dedtsregistericds(dep_session *);
// STPROC: its interface table (index 16), the host's notice of a connection switched (kind 0:
// the keys become the current connection's), ended (1: its statements go) or of the session's
// end (2: everything goes), and one cursor closed to make room (the flag says whether one was).
int32_t dedstregistericds(dep_session *);
int32_t dedstsnotify(ca_context *, dep_session *, const uint32_t *keys, int32_t kind);
int32_t dedstcclose(ca_context *, dep_session *, int32_t *closed);
// The stored-unit finder a compile asks when neither the session nor the host knows a name:
// the ODBC adapter's unit (sdeodpufind), else read-only units made of the calling stubs the
// database generates for its stored unit (owner may be null or empty: the session's user).
// The package specification or the subprogram unit made, or null.
dep_progunit *dedst19pufind(ca_context *, dep_session *, uintptr_t unused, const char *owner, const char *name,
                            uint32_t kinds);
// For a session on an ODBC connection, a read-only unit of the text the adapter library gives
// for the name; null otherwise.
dep_progunit *sdeodpufind(ca_context *, dep_session *, uintptr_t unused, const char *owner, const char *name,
                          uint32_t kinds);
// For a session on an ODBC connection, one value bound by position through the call
// interface's ODBC bind with the direction of the caller's mode (0 IN, 1 OUT, 2 IN OUT: the
// ODBC codes 1, 4, 2; other modes 0): 1 when the bind succeeded, else 0; 0 at once for a
// session on any other connection.
int32_t sdeodstbind(dep_session *, int32_t cursor, int32_t position, const void *buffer, int32_t length,
                    int32_t type, const int16_t *indicator, int32_t mode);
void dedst1init(void *call, uint32_t arguments);
void dedst2execute(void *call, uint32_t arguments);
void dedst3cbi(void *call, uint32_t arguments);
void dedst4cbo(void *call, uint32_t arguments);
void dedst5cbio(void *call, uint32_t arguments);
void dedst6cr(void *call, uint32_t arguments);
void dedst7nbi(void *call, uint32_t arguments);
void dedst8nbo(void *call, uint32_t arguments);
void dedst9nbio(void *call, uint32_t arguments);
void dedst10nr(void *call, uint32_t arguments);
void dedst11dbi(void *call, uint32_t arguments);
void dedst12dbo(void *call, uint32_t arguments);
void dedst13dbio(void *call, uint32_t arguments);
void dedst14dr(void *call, uint32_t arguments);
void dedst15bbi(void *call, uint32_t arguments);
void dedst16bbo(void *call, uint32_t arguments);
void dedst17bbio(void *call, uint32_t arguments);
void dedst18br(void *call, uint32_t arguments);
void dedst20reset(void *call, uint32_t arguments);
void dedst21arrsize(void *call, uint32_t arguments);
void dedst22totrows(void *call, uint32_t arguments);
void dedst23arrcbi(void *call, uint32_t arguments);
void dedst24arrnbi(void *call, uint32_t arguments);
void dedst25arrdbi(void *call, uint32_t arguments);
void dedtsdosql(void *call, uint32_t arguments);
// TOOL_RES (interface index 7, 3 rows): string resources of the resource manager's files,
// through the common area's resource-manager context; open files are handle numbers of the
// session, closed with it at the latest.
int32_t dedtrregistericds(dep_session *);
// DEPTI (interface index 4, 11 rows): the self-test of argument passing between C and Quarro,
// both ways, printed in the session's interpreter window; the Quarro side is the test host's.
int32_t deptiregistericds(dep_session *);
// DEBUG (interface index 2, 10 rows): code under the debugger suspends itself, runs
// interpreter commands, and reads or sets the suspended run's variables by dotted name.
int32_t deddbregistericds(dep_session *);
void deddbsuspend(void *call, uint32_t arguments);
void deddbinterpret(void *call, uint32_t arguments);
void deddbcget(void *call, uint32_t arguments);
void deddbcset(void *call, uint32_t arguments);
void deddbnget(void *call, uint32_t arguments);
void deddbnset(void *call, uint32_t arguments);
void deddbdget(void *call, uint32_t arguments);
void deddbdset(void *call, uint32_t arguments);
void deddbiget(void *call, uint32_t arguments);
void deddbiset(void *call, uint32_t arguments);
void dedtrfread(void *call, uint32_t arguments);
void dedtropen(void *call, uint32_t arguments);
void dedtrclose(void *call, uint32_t arguments);
// ZQN_PROF (interface index 19, 2 rows): the session's named stopwatches.
int32_t dedopregistericds(dep_session *);
int32_t dedderegistericds(dep_session *);
depcx_timer *dedopfindtimer(ca_context *, void *call, ca_property_list *timers, const char *name);
void dedoptop(void *call, uint32_t arguments);
void dedoptetime(void *call, uint32_t arguments);
// The QA table (interface index 25, 7 rows) for test hosts, which bring its specification.
typedef struct ls_env ls_env;
int32_t dedqaregistericds(dep_session *);
uint32_t dedqagetctx(void *call, dep_session **session, ca_context **context, void **interpreter, ls_env **language);
void dedqagethandle(void *call, uint32_t arguments);
void dedqagetidcount(void *call, uint32_t arguments);
void dedqanop(void *call, uint32_t arguments);
void dedqaisconnected(void *call, uint32_t arguments);
void dedqaremovefile(void *call, uint32_t arguments);
void dedqacopyfile(void *call, uint32_t arguments);
void dedqasetidcount(void *call, uint32_t arguments);
// DDE (interface index 18, 10 rows): other programs started; the session's data-exchange
// client, made and ended with the session (sdeddinit, sdeddterminate).
int32_t sdeddregistericds(dep_session *);
int32_t sdeddinit(dep_session *);
void sdeddterminate(dep_session *);
// OLE2 (interface index 24, 25 rows): automation objects driven by name; objects and argument
// lists are the session's host objects, by handle. The last failure code is a property of the
// common-area context.
int32_t sdeoleregistericds(dep_session *);
void sdeoleArglNew(void *call, uint32_t arguments);
void sdeoleArglAddStr(void *call, uint32_t arguments);
void sdeoleArglAddNum(void *call, uint32_t arguments);
void sdeoleArglFree(void *call, uint32_t arguments);
void sdeoleCreateObj(void *call, uint32_t arguments);
void sdeoleInvoke(void *call, uint32_t arguments);
void sdeolePutChar(void *call, uint32_t arguments);
void sdeolePutNum(void *call, uint32_t arguments);
void sdeoleGetNum(void *call, uint32_t arguments);
void sdeoleGetChar(void *call, uint32_t arguments);
void sdeoleGetObj(void *call, uint32_t arguments);
void sdeoleInvokeNum(void *call, uint32_t arguments);
void sdeoleInvokeChar(void *call, uint32_t arguments);
void sdeoleInvokeObj(void *call, uint32_t arguments);
void sdeoleReleaseObj(void *call, uint32_t arguments);
void sdeoleException(void *call, uint32_t arguments);
void sdeoleArglAddObj(void *call, uint32_t arguments);
void sdeoleIntInvokeNum(void *call, uint32_t arguments);
void sdeolePutBool(void *call, uint32_t arguments);
void sdeoleGetBool(void *call, uint32_t arguments);
void sdeoleArglAddBool(void *call, uint32_t arguments);
void sdeoleArglAddInt(void *call, uint32_t arguments);
void sdeoleInvokeInt(void *call, uint32_t arguments);
void sdeolePutInt(void *call, uint32_t arguments);
void sdeoleGetInt(void *call, uint32_t arguments);
// OLE2's session operations, called at the same moments; they do nothing.
int32_t sdeoleinit(dep_session *);
void sdeoleterminate(dep_session *);
void sdeddbebegin(void *call, uint32_t arguments);
void sdeddenend(void *call, uint32_t arguments);
void sdeddfofocus(void *call, uint32_t arguments);
void sdeddininitiate(void *call, uint32_t arguments);
void sdeddteterminate(void *call, uint32_t arguments);
void sdeddxeexecute(void *call, uint32_t arguments);
void sdeddpopoke(void *call, uint32_t arguments);
void sdeddrerequest(void *call, uint32_t arguments);
void sdeddnaname(void *call, uint32_t arguments);
void sdeddststring(void *call, uint32_t arguments);

// ---- Foreign-function registry: the session's library records (its list of mask1 bit 4)
// and each library's function records.
typedef struct dep_ff_library dep_ff_library;
typedef struct dep_ff_function dep_ff_function;
// Library request: 0x01 directory (0x02 its length given on create and set, a caller's
// buffer on get, alone on get the length only), 0x04 file name (0x08 likewise), 0x10 the
// function list (get).
typedef struct depfg_request {
    uint32_t mask;
    char *directory;
    uint32_t directory_length;
    char *file_name;
    uint32_t file_name_length;
    ca_list *functions;
} depfg_request;
// Function request: 0x001 name (0x002 as for the library's texts), 0x004 return mode (the
// Quarro return type), 0x008 return type (the C one), 0x010 modes list (Quarro parameter
// types), 0x020 types list (C parameter types), 0x040 library record (get), 0x080 calling
// option, 0x100 sizes list.
typedef struct depff_request {
    uint32_t mask;
    dep_ff_library *library;
    char *name;
    uint32_t name_length;
    int32_t return_mode;
    int32_t return_type;
    ca_list *modes;
    ca_list *types;
    ca_list *sizes;
    int32_t calling_option;
} depff_request;
dep_ff_library *depfgcreate(ca_context *, dep_session *, depfg_request *);
uint32_t depfgdestroy(ca_context *, dep_session *, dep_ff_library *);
dep_ff_library *depfgfind(ca_context *, dep_session *, const char *file_name);
uint32_t depfgget(ca_context *, dep_ff_library *, depfg_request *);
uint32_t depfgset(ca_context *, dep_ff_library *, depfg_request *);
dep_ff_function *depffcreate(ca_context *, dep_ff_library *, depff_request *);
uint32_t depffdestroy(ca_context *, dep_ff_function *);
uint32_t depffclear(ca_context *, dep_ff_function *);
dep_ff_function *depfffind(dep_session *, dep_ff_library *, const char *name);
uint32_t depffget(ca_context *, dep_ff_function *, depff_request *);
uint32_t depffset(ca_context *, dep_ff_function *, depff_request *);
void dedioopen(void *call, uint32_t arguments);
void dedioclose(void *call, uint32_t arguments);
void dediosget(void *call, uint32_t arguments);
void dediosput(void *call, uint32_t arguments);
void dedionewline(void *call, uint32_t arguments);
void dediofput(void *call, uint32_t arguments);
void dedlicreate(void *call, uint32_t arguments);
void dedlidestroy(void *call, uint32_t arguments);
void dedlinitems(void *call, uint32_t arguments);
void dedliitem(void *call, uint32_t arguments);
void dedliinsert(void *call, uint32_t arguments);
void dedliappend(void *call, uint32_t arguments);
void dedliprepend(void *call, uint32_t arguments);
void dedlidlete(void *call, uint32_t arguments);

dep_directory *depcdcreate(ca_context *);
uint32_t depcdregister(ca_context *, dep_directory *, int32_t package, const void *table, int32_t count);
// The row of interface code `function` + 1, or null.
const depcd_row *depcdfind(void *, dep_directory *, uint32_t function);
uint32_t depcddestroy(ca_context *, dep_directory *);

// ---- Bind variables and references

enum { DEP_BV_VARCHAR2 = 1, DEP_BV_NUMBER = 2, DEP_BV_STRING = 5, DEP_BV_DATE = 12 };

typedef struct depbv_request {
    uint32_t mask;
    char *name; uint32_t name_length;              // 0x1, 0x2
    int32_t type;                                  // 0x4
    uint8_t *value;                                // 0x8
    char *text2; uint32_t text2_length;            // 0x10, 0x20
    int16_t indicator;                             // 0x40
    int16_t *indicator_address;                    // 0x80
    uint32_t capacity;                             // 0x100
    uint32_t length;                               // 0x200
    uint32_t attribute;                            // 0x400
    uint16_t returned_length;                      // 0x1000
    uint16_t *returned_length_address;             // 0x2000
    int16_t precision;                             // 0x4000
    int16_t scale;                                 // 0x8000
} depbv_request;

dep_bindvar *depbvcreate(ca_context *, dep_session *, depbv_request *, int32_t *number);
uint32_t depbvget(ca_context *, dep_bindvar *, depbv_request *);
uint32_t depbvset(ca_context *, dep_bindvar *, depbv_request *);
uint32_t depbvdestroy(ca_context *, dep_session *, dep_bindvar *);
dep_bindvar *depbvlookup(ca_context *, dep_session *, int32_t number);
dep_bindvar *depbvfind(ca_context *, dep_session *, const char *name, int32_t *number);

typedef struct depbr_request {
    uint32_t mask;
    uint32_t number;
    uint32_t word;
} depbr_request;

dep_bindref *depbrcreate(ca_context *, depbr_request *);
uint32_t depbrget(ca_context *, dep_bindref *, depbr_request *);
uint32_t depbrset(ca_context *, dep_bindref *, depbr_request *);
uint32_t depbrdestroy(ca_context *, dep_bindref *);
dep_bindref *depbrcopy(ca_context *, const uint32_t pair[2]);
dep_bindref *depbrfind(ca_context *, ca_list *, uint32_t number);
uint32_t depbrinvalidate(ca_context *, dep_session *, const uint32_t *numbers, int32_t count, ca_list *leave_out);

depcb_table *depcbinit(depcb_table *table, int lookup);
uint32_t depcbset(ca_context *, depcb_table *, const depcb_request *);
uint32_t depcbget(ca_context *, const depcb_table *, depcb_request *);

// The default entries, by slot.
int32_t depcb0bvref(ca_context *, dep_session *, uintptr_t, const char *name, uintptr_t, int32_t *number);
int32_t depcb1bvdir(ca_context *, dep_session *, uintptr_t, int32_t number, int32_t direction);
int32_t depcb2bvinfo(ca_context *, dep_session *, uintptr_t, int32_t number, int32_t *type, uint32_t *capacity,
                     uint32_t *attribute, int32_t *zero);
int32_t depcb8bvlookup(ca_context *, dep_session *, uintptr_t, int32_t number, depbv_request *);
int32_t depcb3bvget(ca_context *, dep_session *, uintptr_t, int32_t number, uint8_t **value, uint32_t *length,
                    int16_t **indicator);
int32_t depcb4bvset(ca_context *, dep_session *, uintptr_t, int32_t number, const uint8_t *value,
                    uint32_t length, const int16_t *indicator);
int32_t depcb5bvfdefine(ca_context *, dep_session *, uintptr_t, int32_t number, uint8_t **value,
                        uint32_t *capacity, uint16_t **returned, int16_t **indicator);
int32_t depcb6bvafterf(ca_context *, dep_session *, uintptr_t, int32_t number);
dep_progunit *depcb7pufind(ca_context *, dep_session *, uintptr_t, const char *name, uint32_t kind);
// Slots 9 and 10: execute and fetch a cursor of the session's connection (the cursor word
// points at its number); 3114 without a connection.
int32_t depcb9execute(ca_context *, dep_session *, uintptr_t, void *cursor, uintptr_t rows);
int32_t depcb10fetch(ca_context *, dep_session *, uintptr_t, void *cursor, uintptr_t, int32_t count);

// ---- Built-in units and handler observers

// The built-in packages' images that elverash exports, each a descriptor of eight part
// addresses (sdeb, two letters for the package, s specification or b body): what a host
// registers for a package with depburegister (STANDARD's specification at the session's
// creation).
extern "C" {
extern const void *const sdebtss[8], *const sdebdds[8], *const sdebdes[8], *const sdebdeb[8], *const sdebens[8],
    *const sdebffs[8], *const sdebffb[8], *const sdebios[8], *const sdebiob[8], *const sdeblis[8], *const sdebols[8],
    *const sdebops[8], *const sdebopb[8], *const sdebsds[8], *const sdebsdb[8], *const sdebsts[8], *const sdebstb[8],
    *const sdebtes[8], *const sdebteb[8], *const sdebtns[8], *const sdebtrs[8], *const sdebtrb[8], *const sdebdbs[8];
}

uint32_t depbuiregister(ca_context *, void *session_context, const depbu_descriptor *);
uint32_t depburegister(dep_session *, const depbu_descriptor *);
uint32_t depbucleanup(ca_context *, void *session_context);
typedef struct depbu_entry {
    char *name;
    const char *database;
    const char *owner;
    uint8_t kind;
    const void *image;
    const char *source_file;
    const char *variable;
} depbu_entry;
// The built-in unit table of a session: entries, count, capacity.
const depbu_entry *depbutable(dep_session *, int32_t *count, int32_t *capacity);

uint32_t dephdaddobserver(ca_context *, dep_session *, uintptr_t handle, const caob_attributes *observer);
uint32_t dephdremobserver(ca_context *, dep_session *, uintptr_t handle, uintptr_t data);
uint32_t dephdinvalidate(ca_context *, dep_session *, uintptr_t handle);
uint32_t dephdshutdown(ca_context *, dep_session *);
void dephdderegister(dep_session *);

// ---- Error texts and compiler messages

uint32_t deperfind(ca_context *, dep_session *, uint32_t code, char *buffer, int32_t *length, int32_t *truncated);
uint32_t deperformat(ca_context *, dep_session *, const ca_error_entry *entry, char *buffer, int32_t *length,
                     int32_t *truncated);
uint32_t deperperrors(ca_context *, dep_session *, int clear);

typedef struct depmg_request {
    uint32_t mask;
    int32_t number;
    int32_t second;
    int32_t line;
    int32_t column;
    char *text;
    uint32_t text_length;
    uintptr_t host_word;
    int32_t severity;
} depmg_request;

typedef int (*depmg_output_fn)(uintptr_t data, const char *text);

dep_message *depmgcreate(ca_context *, depmg_request *);
uint32_t depmgdestroy(ca_context *, dep_message *);
dep_message *depmgcopy(ca_context *, dep_message *);
uint32_t depmgget(ca_context *, dep_message *, depmg_request *);
uint32_t depmgset(ca_context *, dep_message *, depmg_request *);
uint32_t depmgprint(ca_context *, dep_session *, dep_message *);
uint32_t depmgemit(ca_context *, dep_session *, dep_message *, int32_t indent, depmg_output_fn output,
                   uintptr_t data);
int32_t depmglocate(ca_context *, const char *text, int32_t line, int32_t column);
// Word wrap of a text to an output routine (also what the message printers use).
uint32_t depmgwrapemit(ca_context *, const char *text, int32_t width, int32_t indent, depmg_output_fn output,
                       uintptr_t data);

// ---- The session's interpreter (langenv/interp/).
// Runs one line (fresh 1 starts a command, 0 continues the one a 2 left open): 0 done, 1
// failed (the error on the stack), 2 the text is incomplete and the next line is wanted.
uint32_t deiininterpret(ca_context *context, void *interpreter, const char *command, int32_t fresh);
// The texts the interpreter printed, in order (a query's table in batches of up to ten lines).
ca_list *deiinoutput(dep_session *);

// ---- Libraries: named collections of encoded program units in a library file or in the
// tables of the connected database (libraries.cpp), their attachment to namespaces
// (attached_libraries.cpp) and their opening for editing (open_libraries.cpp).

enum : uint32_t {
    DEPLI_ERR_NOMEM = 0x191EB401u, DEPLI_ERR_CONTEXT = 0x191EB402u, DEPLI_ERR_LIST = 0x191EB403u,
    DEPLI_ERR_STORE = 0x191EB404u, DEPLI_ERR_NOT_WRITABLE = 0x191EB405u, DEPLI_ERR_EXISTS = 0x191EB406u,
    DEPLI_ERR_OLD = 0x191EB407u, DEPLI_ERR_DATABASE_ONLY = 0x191EB408u, DEPLI_ERR_NO_CONNECTION = 0x191EB409u,
    DEPLI_ERR_USER = 0x191EB40Au, DEPLI_ERR_NO_TABLES = 0x191EB40Bu, DEPLI_ERR_TABLE = 0x191EB40Cu,
    DEPLI_ERR_NAMELESS = 0x191EB40Du, DEPLI_ERR_ENCODED = 0x191EB40Eu, DEPLI_ERR_COPY_READ = 0x191EB40Fu,
    DEPLI_ERR_COPY_WRITE = 0x191EB410u, DEPLI_ERR_NO_STORED = 0x191EB411u, DEPLI_ERR_NOT_FOUND = 0x191EB412u,
    DEPLI_ERR_NO_STORE_CONTEXT = 0x191EB413u, DEPLI_ERR_RENAME_EXISTS = 0x191EB415u, DEPLI_ERR_KIND = 0x191EB416u,
    DEPLI_ERR_CREATE_FILE = 0x191EB417u, DEPLI_ERR_DATE = 0x191EB418u, DEPLI_ERR_LOCATION = 0x191EB419u,
    DEPLI_ERR_OWNER = 0x191EB41Au, DEPLI_ERR_VERSION = 0x191EB41Bu, DEPLI_ERR_DELETE = 0x191EB41Cu,
    DEPLI_ERR_CLOSE = 0x191EB41Du, DEPLI_ERR_FORCE = 0x191EB41Eu, DEPLI_ERR_READ_TABLE = 0x191EB41Fu,
    DEPLI_ERR_INSERT = 0x191EB420u, DEPLI_ERR_LONG_DELETE = 0x191EB421u, DEPLI_ERR_LONG_LENGTH = 0x191EB422u,
    DEPLI_ERR_LONG_ID = 0x191EB423u, DEPLI_ERR_LONG_READ = 0x191EB424u, DEPLI_ERR_LONG_WRITE = 0x191EB425u,
    DEPLI_ERR_OPEN = 0x191EB426u, DEPLI_ERR_QUERY = 0x191EB427u, DEPLI_ERR_LOCKED = 0x191EB429u,
    DEPLI_ERR_ROWS = 0x191EB42Bu, DEPLI_ERR_READ_ONLY_FILE = 0x191EB42Cu, DEPLI_ERR_REPLACE = 0x191EB42Du,
    DEPLI_ERR_NO_NAME = 0x191EB42Eu,  // no temporary name is free

    DEPAL_ERR_NOMEM = 0x191E0581u, DEPAL_ERR_READ = 0x191E0582u, DEPAL_ERR_ATTACHED = 0x191E0585u,
    DEPAL_ERR_IN_USE = 0x191E0586u, DEPAL_ERR_REMOVE = 0x191E0587u, DEPAL_ERR_NULL_LIBRARY = 0x191E0588u,
    DEPAL_ERR_LOADING = 0x191E0589u, DEPAL_ERR_NOT_LOADING = 0x191E058Au, DEPAL_ERR_NULL = 0x191E058Bu,
    DEPAL_ERR_SET = 0x191E058Cu, DEPAL_ERR_REQUEST = 0x191E058Du, DEPAL_ERR_COMPILED_ONLY = 0x191E058Fu,

    DEPOL_ERR_NOMEM = 0x191EE581u, DEPOL_ERR_REQUEST = 0x191EE582u, DEPOL_ERR_SET = 0x191EE583u,
    DEPOL_ERR_NULL = 0x191EE584u, DEPOL_ERR_OPEN = 0x191EE585u, DEPOL_ERR_RELOCK = 0x191EE587u,
    DEPOL_ERR_NO_LOCATION = 0x191EE588u, DEPOL_ERR_ROW_NAME = 0x191EE589u, DEPOL_ERR_COMPILED_ONLY = 0x191EE58Au,
};

// Access modes of a library.
enum : uint32_t { DEPLI_READ = 0x1, DEPLI_WRITE = 0x2, DEPLI_CREATE = 0x4, DEPLI_WRITE_IF_POSSIBLE = 0x10 };
// The module id of every library file, and the item id of its unit rows.
enum : uint32_t { DEPLI_FILE_MODID = 100865, DEPLI_FILE_ITEMID = 111733 };

// A library request (mask request convention). The location element is the common area's:
// kind (CAELD_DIRECTORY a library file, CAELD_DATABASE a database library), class the object
// code (1 a library), text the file or library name, value the database connection
// (upi_logon_area), client_a an already open store, client_b a module id.
typedef struct depli_request {
    uint32_t mask;
    uint32_t access;                  // 0x1
    ca_element *location;             // 0x4
    char *name; uint32_t name_length; // 0x20 (0x40 caller buffer; alone: length)
    uint32_t words[2];                // 0x400, 0x800 (no effect)
    uintptr_t host_value;             // 0x8
    ca_list *contents;                // 0x10
    uint32_t options[2];              // 0x80
    uint8_t create_date[7];           // 0x100
    uint8_t mod_date[7];              // 0x200
    ca_list *rows;                    // 0x1000
    char *owner;                      // a list request's 0x400: the owner (null: the connected user)
} depli_request;

// A contents entry: a TOOL_QUARRO row in memory (store-allocated).
typedef struct depli_entry {
    uint32_t modid;
    char *name;
    uint16_t type;
    char *owner;  // the library's owner characters (not owned)
    uint32_t itemid;
    int32_t lfid_ep;
    int32_t lfid_st;
} depli_entry;

typedef struct deplic_request {
    uint32_t mask;  // 0x1 name (0x2 caller buffer; alone: length), 0x4 kind
    char *name; uint32_t name_length;
    uint32_t kind;
} deplic_request;

// An attachment row: a DE_ATTACHED_LIBS row in memory.
typedef struct depli_row {
    uint32_t modid;
    char *owner;  // the owning library's owner characters (not owned)
    char *libname;
    uint32_t itemid;
    dep_attached *attached;    // in memory only
    uint32_t store_allocated;  // in memory only: freed through the library's store
    char *location;            // "FILESYSTEM" or "DATABASE"
} depli_row;

dep_library *depliopen(dep_session *session, depli_request *request);
// The next value of the database's module-id sequence; 0 when it cannot be had. Modules
// and library entries saved to the database for the first time take their ids from it.
uint32_t dep_next_module_id(struct ut_context *ctx, struct ros_store *st);
uint32_t depliclose(ca_context *context, dep_library *library, int32_t keep);
uint32_t deplifrc(ca_context *context, dep_library *library);
uint32_t depliget(ca_context *context, dep_library *library, depli_request *request);
uint32_t depliset(ca_context *context, dep_session *session, dep_library *library, depli_request *request);
uint32_t deplinewer(ca_context *context, dep_library *first, dep_library *second, int32_t *out);
uint32_t deplilock(ca_context *context, upi_logon_area *connection, dep_library *library);
uint32_t deplitmpnam(ca_context *context, dep_session *session, const char *extension, char **name, int32_t check);

// ---- The libraries stored in the database as a whole; each call opens a store of its own on
// the session's connection and closes it again.

// The stored libraries' names by name (a new list of new texts), of the request's name (0x20)
// and owner (0x400: the request's owner, null the connected user) when asked; null on failure.
ca_list *deplilist(ca_context *context, dep_session *session, depli_request *request);
// Whether the library of the request's location exists: its file, or its stored header.
uint32_t deplilxist(ca_context *context, dep_session *session, depli_request *request, int32_t *exists);
// Removes a stored library with its units and grants (session event 0x400000).
uint32_t deplilremove(dep_session *session, depli_request *request);
// Grants and revokes another user's access to a stored library of the connected user's, and
// lists its grantees (a new list of new texts, empty without grants; null on failure).
uint32_t depligrant(ca_context *context, dep_session *session, const char *library, const char *grantee);
uint32_t deplirvoke(ca_context *context, dep_session *session, const char *library, const char *grantee);
ca_list *depliglist(ca_context *context, dep_session *session, const char *library);

ca_list *deplicmatch(ca_context *context, dep_library *library, const char *name, uint32_t kind);
depli_entry *deplicfind(ca_context *context, dep_library *library, const char *name, uint32_t kind);
uint32_t deplicget(ca_context *context, depli_entry *entry, deplic_request *request);
uint8_t *deplifind(ca_context *context, dep_library *library, const char *name, uint32_t kind);
uint32_t depliinsert(ca_context *context, dep_library *library, const char *name, uint32_t kind,
                     const uint8_t *encoded);
uint32_t depliremove(ca_context *context, dep_library *library, const char *name, uint32_t kind);
uint32_t deplicopy(ca_context *context, dep_library *source, dep_library *target);
uint32_t deplirsource(ca_context *context, void *store, uint32_t module, int32_t lfid, char **text,
                      uint32_t *length);
ca_list *deplipuload(dep_session *session, dep_namespace *ns, dep_library *library, const char *name,
                     uint32_t kind, uint32_t options, uint32_t options2, int32_t host_flag, dep_library *origin);

// An attached-library request (mask request convention).
typedef struct depal_request {
    uint32_t mask;
    dep_session *session;              // 0x10
    dep_namespace *ns;                 // 0x1
    char *name; uint32_t name_length;  // 0x40 (0x100 caller buffer; alone: length)
    depli_request library_request;     // 0x2
    uint32_t position_mode;            // 0x4: 0 front, 1 end, 2 after position_index
    ca_list *contents;                 // 0x8
    dep_library *library;              // 0x20
    char *path; uint32_t path_length;  // 0x80 (0x2000 caller buffer; alone: length)
    ca_element *location;              // 0x200
    uint32_t words[2];                 // 0x400, 0x800
    uintptr_t host_value;              // 0x1000
    int32_t position_index;            // with 0x4
    char *text; uint32_t text_length;  // 0x4000 (0x8000 caller buffer or length given)
} depal_request;

dep_attached *depalcreate(dep_session *session, depal_request *request);
uint32_t depaldestroy(ca_context *context, dep_attached *attached);
uint32_t depalget(ca_context *context, dep_attached *attached, depal_request *request);
uint32_t depalset(ca_context *context, dep_attached *attached, depal_request *request);
uint32_t depalshutdown(dep_session *session, dep_namespace *ns);
uint32_t depallck(ca_context *context, dep_session *session, uint32_t kind, const char *name, int32_t remove);
// Removes a stored library that no namespace of the session has attached or open.
uint32_t depallremove(dep_session *session, depli_request *request);
ca_list *depalload(dep_session *session, dep_namespace *ns, const char *name, uint32_t kind, uint32_t options,
                   uint32_t options2);
dep_progunit *depalfind(dep_session *session, const char *name, uint32_t kind, uint32_t options, uint32_t options2);
dep_attached *depallfind(dep_session *session, const char *name);
uint32_t depliatinsert(ca_context *context, dep_library *library, depli_row *row, uint32_t order);
uint32_t depliatremove(ca_context *context, dep_library *library);
ca_list *depliatfind(ca_context *context, dep_library *library, const char *name, uint32_t order);
uint32_t depliatfree(ca_context *context, dep_library *library, depli_row *row);
ca_list *deplidtach(ca_context *context, dep_library *library, const char *name);
uint32_t depliattach(ca_context *context, dep_library *library, ca_list *requests);
uint32_t depliatlibs(ca_context *context, dep_session *session, dep_library *library, dep_namespace *ns);

dep_attached *depns00allfind(ca_context *context, dep_namespace *ns, const char *name);
ca_list *depns01alload(dep_session *session, dep_namespace *ns, dep_attached *attached, const char *name,
                       uint32_t kind, uint32_t options, uint32_t options2);
ca_list *depns06alload(dep_session *session, dep_namespace *ns, dep_attached *attached, const char *name,
                       uint32_t kind, uint32_t options, uint32_t options2, int32_t load);
dep_progunit *depns02alfind(dep_session *session, dep_namespace *ns, const char *name, uint32_t kind,
                            uint32_t options, uint32_t options2);
dep_open_library *depns04ollfind(ca_context *context, dep_namespace *ns, const char *name);

// An open-library request (mask request convention).
typedef struct depol_request {
    uint32_t mask;
    int32_t is_new;                    // 0x4
    dep_namespace *ns;                 // 0x1: create the parent, get the own namespace
    char *name;                        // 0x20
    dep_library *library;              // 0x2
    depli_request library_request;     // 0x10
    uintptr_t host_value;              // 0x8
    char *path; uint32_t path_length;  // 0x40 (0x4000 caller buffer; alone: length)
    int32_t modified;                  // 0x80
    ca_element *location;              // 0x100
    uint32_t words[2];                 // 0x200, 0x400
    uint32_t access;                   // 0x800
    uintptr_t library_host_value;      // 0x1000 with 0x100, 0x200 or 0x400
    ca_list *rows;                     // 0x8000
} depol_request;

dep_open_library *depolcreate(ca_context *context, dep_session *session, depol_request *request);
uint32_t depoldestroy(ca_context *context, dep_open_library *open, int32_t option);
uint32_t depolxsave(ca_context *context, dep_open_library *open, int32_t ask, int32_t keep_tree, int32_t drop_text,
                    int32_t drop_third);
uint32_t depolsave(ca_context *context, dep_open_library *open, int32_t ask, int32_t keep_tree, int32_t drop_text);
uint32_t depolrevert(ca_context *context, dep_open_library *open);
uint32_t depolget(ca_context *context, dep_open_library *open, depol_request *request);
uint32_t depolset(ca_context *context, dep_open_library *open, depol_request *request);
dep_open_library *depollfind(dep_session *session, const char *name);
uint32_t depolshutdown(dep_session *session, dep_namespace *ns);

// ---- The compile cursor and the observer calls (compile_cursor.cpp)

typedef struct dep_compile_cursor dep_compile_cursor;
// Mask 0x1 open library, 0x2 percentage (get), 0x4 step text (0x8 caller buffer; alone: its
// length), 0x10 namespace, 0x20 unit list, 0x40 compile only (create).
typedef struct deplc_request {
    uint32_t mask;
    dep_open_library *library;
    int32_t percentage;
    char *step; uint32_t step_length;
    dep_namespace *ns;
    ca_list *units;
    int32_t compile_only;
} deplc_request;
dep_compile_cursor *deplccreate(ca_context *context, dep_session *session, deplc_request *request);
uint32_t deplcget(ca_context *context, dep_compile_cursor *cursor, deplc_request *request);
uint32_t deplcresume(ca_context *context, dep_compile_cursor *cursor);
uint32_t deplcdestroy(ca_context *context, dep_compile_cursor *cursor);

ca_observer *depobcreate(ca_context *context, const caob_attributes *attributes);
uint32_t depobget(ca_context *context, ca_observer *observer, caob_attributes *attributes);
uint32_t depobset(ca_context *context, ca_observer *observer, const caob_attributes *attributes);
uint32_t depobdestroy(ca_context *context, ca_observer *observer);
uint32_t depobnotify(ca_context *context, ca_observer *observer, uintptr_t argument, uint32_t events);
uint32_t depoblnotify(ca_context *context, ca_list *list, uintptr_t argument, uint32_t events);
uint32_t depobldestroy(ca_context *context, ca_list *list);
uint32_t depobappend(ca_context *context, ca_list *list, const caob_attributes *attributes);
uint32_t depobremove(ca_context *context, ca_list *list, uintptr_t key);
uint32_t depobfind(ca_context *context, ca_list *list, const caob_attributes *attributes, ca_observer **observer);

// Closes every open library of the session (saving each that is modified, asking first);
// 0 or the code of the first that fails.
uint32_t depcxclibs(ca_context *context, dep_session *session);

// ---- The database connection object, owners and library nodes, and the attached-library
// table of modules (connection_object.cpp)

typedef struct dep_connection_object dep_connection_object;
typedef struct dep_owner dep_owner;
typedef struct dep_library_node dep_library_node;

// Mask 0x01 user name (0x02 caller buffer), 0x04 state, 0x08 owners (synchronised first),
// 0x10 observers, 0x20 connection (create: the given one), 0x40 session.
typedef struct depdb_request {
    uint32_t mask;
    char *user; uint32_t user_length;
    uint32_t state;
    ca_list *owners;
    ca_list *observers;
    upi_logon_area *connection;
    dep_session *session;
} depdb_request;
dep_connection_object *depdbcreate(ca_context *context, dep_session *session, depdb_request *request);
uint32_t depdbget(ca_context *context, dep_connection_object *object, depdb_request *request);
uint32_t depdbdestroy(ca_context *context, dep_connection_object *object);
uint32_t depdbinvalidate(ca_context *context, dep_connection_object *object);
uint32_t depdbosync(ca_context *context, dep_connection_object *object);
uint32_t depdbuser(ca_context *context, dep_session *session, char **text, uint32_t *length);
uint32_t depdbobserver(ca_context *context, dep_connection_object *object, uint32_t events);
uint32_t depdbaddowner(ca_context *context, dep_connection_object *object, const char *name);

// An owner: mask 0x1 name (0x2 caller buffer; alone: length), 0x04 its stored units (read
// first), 0x08 its library nodes, 0x10 its tables (read first), 0x100 its views (read first),
// 0x20 its observers, 0x40 its database, 0x80 whether it is the connected user.
typedef struct depow_request {
    uint32_t mask;
    char *name; uint32_t name_length;
    ca_list *nodes;
    ca_list *observers;
    ca_list *units;
    ca_list *tables;
    ca_list *views;
    dep_connection_object *database;
    uint32_t is_user;
} depow_request;
dep_owner *depowcreate(ca_context *context, dep_connection_object *object, const char *name);
dep_owner *depowfind(ca_context *context, dep_connection_object *object, const char *name);
uint32_t depowget(ca_context *context, dep_owner *owner, depow_request *request);
// Declares everything below the owner stale: stored units, libraries, tables, views.
uint32_t depowinvalidate(ca_context *context, dep_owner *owner);
uint32_t depowsoinvalidate(ca_context *context, dep_owner *owner);
uint32_t depowlbinvalidate(ca_context *context, dep_owner *owner);
uint32_t depowtbinvalidate(ca_context *context, dep_owner *owner);
uint32_t depowvwinvalidate(ca_context *context, dep_owner *owner);
// Read the owner's stored units, libraries, tables, views when they are not read yet, merged
// with the nodes already there.
uint32_t depowssync(ca_context *context, dep_owner *owner);
uint32_t depowlsync(ca_context *context, dep_owner *owner);
uint32_t depowtsync(ca_context *context, dep_owner *owner);
uint32_t depowvsync(ca_context *context, dep_owner *owner);
uint32_t depowdestroy(ca_context *context, dep_owner *owner);
int32_t depowcompnames(const char *a, const char *b);

// ---- The database picture below an owner: stored program units, tables, views, their
// triggers and columns (stored_units.cpp, database_tables.cpp)

typedef struct dep_stored_unit dep_stored_unit;
typedef struct dep_db_table dep_db_table;
typedef struct dep_db_view dep_db_view;
typedef struct dep_db_trigger dep_db_trigger;
typedef struct dep_db_column dep_db_column;

// A stored unit: 0x0001 owner; 0x0002 name (0x0004 caller buffer; alone: length); 0x0008 kind;
// 0x0010 status (0 not known in the database, 1 valid, 2 invalid); 0x0020 source line texts;
// 0x0040 messages; 0x0080 referenced by; 0x0100 references; 0x0200 observers; 0x0400 display
// text (0x0800 caller buffer); 0x1000 owner.name (0x2000 caller buffer). The lists are read
// first. Create takes name, kind and status; set takes the status.
typedef struct depso_request {
    uint32_t mask;
    uint32_t kind;
    ca_list *source;
    dep_owner *owner;
    char *name; uint32_t name_length;
    uint32_t status;
    ca_list *messages;
    ca_list *referenced_by;
    ca_list *references;
    ca_list *observers;
    char *display; uint32_t display_length;
    char *qualified; uint32_t qualified_length;
} depso_request;
dep_stored_unit *depsocreate(ca_context *context, dep_owner *owner, depso_request *request);
uint32_t depsoget(ca_context *context, dep_stored_unit *unit, depso_request *request);
uint32_t depsoset(ca_context *context, dep_stored_unit *unit, depso_request *request);
uint32_t depsodestroy(ca_context *context, dep_stored_unit *unit);
uint32_t depsoinvalidate(ca_context *context, dep_stored_unit *unit);
// Read the unit's status, source, messages, referenced-by and references lists.
uint32_t depsosync(ca_context *context, dep_stored_unit *unit);
uint32_t depsossync(ca_context *context, dep_stored_unit *unit);
uint32_t depsomsync(ca_context *context, dep_stored_unit *unit);
uint32_t depsorsync(ca_context *context, dep_stored_unit *unit);
uint32_t depsobsync(ca_context *context, dep_stored_unit *unit);
// The unit of that name whose kind shares a bit with `kind`, or null; reads the owner's units.
dep_stored_unit *depsofind(ca_context *context, dep_owner *owner, const char *name, uint32_t kind);
int32_t depsocompnames(dep_stored_unit *a, dep_stored_unit *b);

// A table: 0x01 owner; 0x02 name (0x04 caller buffer; alone: length); 0x08 columns, 0x10
// triggers (each read first); 0x20 observers; 0x40 database; 0x80 owner.name (0x100 caller
// buffer). Create takes the name.
typedef struct depta_request {
    uint32_t mask;
    dep_owner *owner;
    char *name; uint32_t name_length;
    ca_list *columns;
    ca_list *triggers;
    ca_list *observers;
    dep_connection_object *database;
    char *qualified; uint32_t qualified_length;
} depta_request;
dep_db_table *deptacreate(ca_context *context, dep_owner *owner, depta_request *request);
uint32_t deptaget(ca_context *context, dep_db_table *table, depta_request *request);
uint32_t deptaset(ca_context *context, dep_db_table *table, depta_request *request);
// The caller takes the table out of its owner's list.
uint32_t deptadestroy(ca_context *context, dep_db_table *table);
uint32_t deptainvalidate(ca_context *context, dep_db_table *table);
uint32_t deptatginvalidate(ca_context *context, dep_db_table *table);
uint32_t deptaclinvalidate(ca_context *context, dep_db_table *table);
uint32_t deptacsync(ca_context *context, dep_db_table *table);
uint32_t deptatsync(ca_context *context, dep_db_table *table);
dep_db_table *deptafind(ca_context *context, dep_owner *owner, const char *name);
int32_t deptacompnames(const char *a, const char *b);

// A view: 0x01 owner; 0x02 name (0x04 caller buffer); 0x08 columns (read first); 0x10
// observers; 0x20 database; 0x40 owner.name (0x80 caller buffer).
typedef struct depvw_request {
    uint32_t mask;
    dep_owner *owner;
    char *name; uint32_t name_length;
    ca_list *columns;
    ca_list *observers;
    dep_connection_object *database;
    char *qualified; uint32_t qualified_length;
} depvw_request;
dep_db_view *depvwcreate(ca_context *context, dep_owner *owner, depvw_request *request);
uint32_t depvwget(ca_context *context, dep_db_view *view, depvw_request *request);
uint32_t depvwset(ca_context *context, dep_db_view *view, depvw_request *request);
uint32_t depvwdestroy(ca_context *context, dep_db_view *view);
uint32_t depvwinvalidate(ca_context *context, dep_db_view *view);
uint32_t depvwclinvalidate(ca_context *context, dep_db_view *view);
uint32_t depvwcsync(ca_context *context, dep_db_view *view);
dep_db_view *depvwfind(ca_context *context, dep_owner *owner, const char *name);
int32_t depvwcompnames(const char *a, const char *b);

// A database trigger: 0x01 table; 0x20 owner; 0x02 name (0x04 caller buffer); 0x08 timing
// (1 before statement, 2 after statement, 5 before each row, 6 after each row); 0x40 events
// (1 insert, 2 update, 4 delete, ORed); 0x10 status (1 enabled, 2 disabled); 0x80 observers;
// 0x100 display text (0x200 caller buffer); 0x400 owner.name (0x800); texts 1 to 4 (the when
// clause, the old and new names, the body) 0x1000, 0x4000, 0x10000, 0x40000 (caller buffer
// the next bit up); 0x100000 column names. Timing, events and texts are read first.
typedef struct deptr_request {
    uint32_t mask;
    dep_db_table *table;
    dep_owner *owner;
    char *name; uint32_t name_length;
    int32_t timing;
    int32_t events;
    uint32_t status;
    ca_list *observers;
    char *display; uint32_t display_length;
    char *qualified; uint32_t qualified_length;
    char *texts[4]; uint32_t text_lengths[4];
    ca_list *columns;
} deptr_request;
dep_db_trigger *deptrcreate(ca_context *context, dep_db_table *table, deptr_request *request);
uint32_t deptrget(ca_context *context, dep_db_trigger *trigger, deptr_request *request);
uint32_t deptrset(ca_context *context, dep_db_trigger *trigger, deptr_request *request);
uint32_t deptrdestroy(ca_context *context, dep_db_trigger *trigger);
uint32_t deptrinvalidate(ca_context *context, dep_db_trigger *trigger);
uint32_t deptrsync(ca_context *context, dep_db_trigger *trigger);
uint32_t deptrssync(ca_context *context, dep_db_trigger *trigger);
dep_db_trigger *deptrfind(ca_context *context, dep_db_table *table, const char *owner, const char *name);
int32_t deptrcompnames(const char *owner_a, const char *name_a, const char *owner_b, const char *name_b);
// The names shown for a trigger's timing and events, from the session's message texts.
uint32_t deptrtname(ca_context *context, dep_session *session, int32_t timing, char *out, uint32_t size);
uint32_t deptrename(ca_context *context, dep_session *session, int32_t events, char *out, uint32_t size);

// A column of a table or view: 0x1 table, 0x800 view, 0x100 owner; 0x2 name (0x4 caller
// buffer; alone: length); 0x200 data type (0x400); 0x8 observers; 0x10 "name (type)" (0x20);
// 0x40 owner.name (0x80). Create takes table (0x1) or view (0x800), owner, name and type.
typedef struct depco_request {
    uint32_t mask;
    dep_db_table *table;
    dep_db_view *view;
    dep_owner *owner;
    char *name; uint32_t name_length;
    char *type; uint32_t type_length;
    ca_list *observers;
    char *label; uint32_t label_length;
    char *qualified; uint32_t qualified_length;
} depco_request;
dep_db_column *depcocreate(ca_context *context, void *parent, depco_request *request);
uint32_t depcoget(ca_context *context, dep_db_column *column, depco_request *request);
uint32_t depcoset(ca_context *context, dep_db_column *column, depco_request *request);
uint32_t depcodestroy(ca_context *context, dep_db_column *column);
dep_db_column *depcotfind(ca_context *context, dep_db_table *table, const char *name, const char *type);
dep_db_column *depcovfind(ca_context *context, dep_db_view *view, const char *name, const char *type);
int32_t depcocompnames(const char *name_a, const char *type_a, const char *name_b, const char *type_b);

// ---- The data-dictionary package's entries (dictionary_entries.cpp). Each runs the entry's
// dictionary statement on the session's connection and hands every row over: to the host
// callback for the list entries, to the stored unit or trigger for the detail entries.

// Host callbacks; 0 goes on, anything else fails the row.
typedef uint32_t (*dedde_unit_fn)(ca_context *context, dep_session *session, uintptr_t data, const char *owner,
                                  const char *name, uint32_t kind, int32_t valid);
typedef uint32_t (*dedde_trigger_fn)(ca_context *context, dep_session *session, uintptr_t data,
                                     const char *owner, const char *name, int32_t timing, int32_t events,
                                     const char *table_owner, const char *table_name, int32_t enabled);
typedef uint32_t (*dedde_name_fn)(ca_context *context, dep_session *session, uintptr_t data, const char *name);
typedef uint32_t (*dedde_names_fn)(ca_context *context, dep_session *session, uintptr_t data, const char *first,
                                   const char *second);
// The callback of an entry, of the type its rows take (unit: 1, 2; trigger: 9; one name:
// 10, 11, 14, 15, 16, 18, 19, 20; two names: 13, 23).
typedef void (*dedde_callback)(void);
uint32_t dedderun(ca_context *context, dep_session *session, int32_t entry, dedde_callback callback, uintptr_t data);
uint32_t dedde4run(ca_context *context, dep_session *session, int32_t entry, dedde_callback callback, uintptr_t data,
                   const char *first, const char *second);
uint32_t dedde5run(ca_context *context, dep_session *session, int32_t entry, dedde_callback callback, uintptr_t data,
                   const char *text);
// Entries 21 and 22: *found 1 when the table or view exists.
uint32_t dedde3run(ca_context *context, dep_session *session, int32_t entry, const char *owner, const char *name,
                   int32_t *found);
// Entry 3 (the only one of this form): the stored unit of that owner, name and kind, made under
// its owner node; null when the dictionary has none. deddegprogunit runs it.
uint32_t dedde2run(ca_context *context, dep_session *session, int32_t entry, const char *owner, const char *name,
                   uint32_t kind, dep_stored_unit **unit);
uint32_t deddegprogunit(ca_context *context, dep_session *session, const char *owner, const char *name,
                        uint32_t kind, dep_stored_unit **unit);
// Selector 0x10 status (entry 4), 0x20 source (entry 5), 0x40 messages (entry 6).
uint32_t deddegetpuattr(ca_context *context, dep_session *session, dep_stored_unit *unit, uint32_t selector);
// A selector with a bit of 0x155000 reads the definition (entry 12), else 0x10 the status
// (entry 17).
uint32_t deddetggetattr(ca_context *context, dep_session *session, dep_db_trigger *trigger, uint32_t selector);
const char *deddetypename(uint32_t kind);
uint32_t deddedbtype2kind(int32_t type);
int32_t deddekind2dbtype(uint32_t kind);
int32_t deddetconstant(ca_context *context, const char *text);
int32_t deddegconstant(ca_context *context, const char *text);
const char *deddegstring(int32_t code);

// A library node: mask 0x1 owner, 0x2 name (0x4 caller buffer; alone: length), 0x8 observers,
// 0x10 the name again (0x20 caller buffer), 0x40 owner and name joined by a point (0x80).
typedef struct deplb_request {
    uint32_t mask;
    dep_owner *owner;
    char *name; uint32_t name_length;
    ca_list *observers;
    char *second_name; uint32_t second_name_length;
    char *qualified; uint32_t qualified_length;
} deplb_request;
dep_library_node *deplbcreate(ca_context *context, dep_owner *owner, deplb_request *request);
uint32_t deplbset(ca_context *context, dep_library_node *node, deplb_request *request);
uint32_t deplbget(ca_context *context, dep_library_node *node, deplb_request *request);
uint32_t deplbdestroy(ca_context *context, dep_library_node *node);
dep_library_node *deplbfind(ca_context *context, dep_owner *owner, const char *name);
int32_t deplbcompnames(ca_context *context, dep_library_node *a, dep_library_node *b);

// The table DE_ATTACHED_LIBS of a module's store (a location element: kind, the open store
// in client_a, the module id in client_b). Save writes the session's attached libraries when
// the request asks for them (mask0 bit 14); restore replays ".ATTACH LIB name START" for
// each row through the interpreter; delete clears the module's rows.
char *depcxowner(ca_context *context, ca_element *store);
uint32_t depcxssave(dep_session *session, depcx_request *request, ca_element *store);
uint32_t depcxsrestore(dep_session *session, depcx_request *request, ca_element *store);
uint32_t depcxsdelete(ca_context *context, ca_element *store);

// ---- Local variables of stopped units (local_variables.cpp)

// A parameter, variable or loop index visible at a line, as the walk reports it. Type codes:
// 0 integer or boolean, 2 DATE, 3 NUMBER, 4 CHAR, 5 record; modes as DEP_MODE_*; the offset
// in words from the frame (a variable's) or the argument vector (a parameter's); a record's
// components follow it, each with its place in the record and the record it belongs to.
typedef struct deplv_variable deplv_variable;
struct deplv_variable {
    const char *name;
    int32_t type;
    int32_t parameter;
    int32_t mode;
    int32_t offset;
    int32_t components;
    int32_t index;
    deplv_variable *record;
    int32_t stop;           // a visitor sets it to end the walk
    uint32_t type_node;     // the resolved type (sizes)
};
typedef uint32_t (*deplv_visitor_fn)(ca_context *, dep_session *, deplv_variable *, void *data);
// Reports what is visible at the line of the unit whose tree `unit` is: direction 1 from the
// innermost scope outwards (loop index, block variables, parameters), 0 the reverse. What is
// declared on the line itself is not yet visible.
uint32_t deplvtraverse(ca_context *context, dep_session *session, uint32_t unit, uint32_t line, int32_t direction,
                       deplv_visitor_fn visitor, void *data);
// The subprogram that encloses the line: its name (the tree's text) and kind (32 function,
// 128 procedure), set only when there is one.
uint32_t deplvenclosing(ca_context *context, dep_session *session, uint32_t unit, uint32_t line, const char **name,
                        uint32_t *kind);
// The stack scope's frame: its context, the frame, its unit's tree and its line.
uint32_t deplvcurlocation(ca_context *context, dep_session *session, uint32_t *tree, dep_execution **exec,
                          void **frame, uint32_t *line);
// A dotted name split into a list of new texts (A. gives one, .A an empty one and A).
ca_list *deplvparsename(ca_context *context, const char *text);
void deplvfreename(ca_context *context, ca_list *list);
// The variable's name behind the names of its enclosing records, joined by full stops.
char *deplvbuildname(ca_context *context, const deplv_variable *variable);
// The words a value of the type takes in a frame.
uint32_t deplvsize(ca_context *context, dep_session *session, uint32_t type, uint32_t *words);
// Prints the variable's value in the frame as one line (indented by `level`; components of
// `stop_at` start at its level).
uint32_t deplvprint(ca_context *context, dep_execution *exec, const deplv_variable *variable, void *frame,
                    int32_t level, const deplv_variable *stop_at);
// The variable's value in the frame as text (as deplvprint shows it), cut to `size`;
// *has_value 0 for a null value and for a record.
uint32_t deplvvalue(ca_context *context, dep_execution *exec, const deplv_variable *variable, void *frame, char *out,
                    uint32_t size, int32_t *has_value);
// DEBUG's lookup (langenv/interp/debug_package.cpp): the variable a dotted name gives where the
// suspended run stands, whether it is a record's field, and the machine address of its slot;
// deddbmatchvar is its visitor of deplvtraverse.
uint32_t deddbmatchvar(ca_context *context, dep_session *session, deplv_variable *variable, void *data);
uint32_t deddbfindvar(ca_context *context, dep_session *session, const char *name, deplv_variable *descriptor,
                      int32_t *record_field, uint32_t *storage, dep_execution **exec);
