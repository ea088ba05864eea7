// The language integration of the forms runtime: the language-integration context that a
// runtime keeps beside its engine context, the chains of a loaded module that hold stored
// references (attached libraries, program units, bind tables), and paged library files.
//
// Entry points: ipgc_create/ipgc_destroy and the ipgc_get_*/ipgc_set_* property calls
// (ipgc.cpp); iprl_relocate_chain, ipfbv_relocate_nested_chain, ipfbv_relocate_table_chain,
// iprl_is_shared_library (stored_chains.cpp); ipdl_* (library_file.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "ic.h"

struct sif_image;
struct dep_namespace;
struct dep_execution;
struct dep_progunit;
struct runtime_session;
using dep_session = runtime_session;
struct ipfbv_form_code;

// ---- the language-integration context

// Code that waits for the engine: the outcome of the last run and the waiting context.
struct ipfbv_pending {
    int32_t outcome;          // of the last run: 0, 1, 2
    dep_execution *waiting;   // the execution context of code that waits
    uint32_t flags;
};

// Flag bits of the context.
enum : uint32_t {
    IPGC_MENU_CURRENT = 0x01,
    IPGC_SESSION = 0x02,
    IPGC_DEBUG = 0x04,
    IPGC_SUSPENDED = 0x08,
    IPGC_UNDER_DEBUGGER = 0x20,
    IPGC_EXCEPTION_MODE = 0x100,  // the form's errors raise exceptions (GENERAL_EXCEPTION)
};

enum : int32_t { IPGC_TYPE = 6, IPGC_NO_MEMORY = 7, IPRL_ATTACH_FAILED = 35 };

struct ipgc {
    uint32_t type;                 // always 6: entries that reach the context check it
    uintptr_t reserved;
    hicgc services;                // allocator, options, character sets
    void *form;                    // engine context of the form whose session is current
    void *menu;                    // menu runtime record whose session is current
    void *spare[6];                // words only the property calls touch (10, 11, 12, 5, 13, 28)
    void *session;                 // the language session record
    void *menu_namespace;
    void *form_namespace;
    uint32_t spare_words[3];       // codes 18, 29, 31
    uint32_t repeat;               // 1 when menu code asked to run again
    uint32_t small_area[3];
    unsigned char large_area[64];
    uint32_t flags;
    void *common_area;             // the language environment's common-area context
    void *session_context;         // the program model's session
    void *debugger;                // the debugger's interpreter context (debug mode only)
    void **library_list;           // libraries attached through this context
    size_t library_count;
    char **application_libraries;  // owned names ended by none, or none
    ipfbv_form_code *form_code;    // the current form's code record
    const char *builtin;           // the built-in running or run last (messages name it)
    int32_t menu_status;           // 0 when the last menu built-in succeeded, 1 when it failed
    const struct ibm_menu_runtime *menu_runtime;  // the menu runtime's entries, none before it starts
    // The menu's code: its namespace (DMU-n) and how many were made, and its cached execution
    // context with the in-use mark.
    dep_namespace *menu_code_namespace;
    int32_t menu_counter;
    dep_execution *menu_cached;
    int32_t menu_cached_in_use;
    // Where menu code waits while the current form has no code of its own (a form with code
    // keeps it in its code record).
    ipfbv_pending menu_pending;
    struct ibfrun_states *builtin_states;  // the dispatcher's call states, made at its first call
};
using ipgch = ipgc *;
// Frees the dispatcher's call states of a context that is destroyed (forms/ib/dispatcher.cpp).
void ibfrun_free_states(ipgch context);

// The property codes of the ipgc_get_* and ipgc_set_* calls, named after the field they reach.
enum : int32_t {
    IPGC_PROP_RESERVED = 1,
    IPGC_PROP_SERVICES = 2,
    IPGC_PROP_TYPE = 4,
    IPGC_PROP_SPARE_4 = 5,
    IPGC_PROP_SESSION = 6,
    IPGC_PROP_FORM = 8,
    IPGC_PROP_MENU = 9,
    IPGC_PROP_SPARE_1 = 10,
    IPGC_PROP_SPARE_2 = 11,
    IPGC_PROP_SPARE_3 = 12,
    IPGC_PROP_SPARE_5 = 13,
    IPGC_PROP_MENU_NAMESPACE = 14,
    IPGC_PROP_FORM_NAMESPACE = 15,
    IPGC_PROP_SPARE_7 = 18,
    IPGC_PROP_REPEAT = 19,
    IPGC_PROP_SMALL_AREA_1 = 20,  // the small area's three words, 20 to 22
    IPGC_PROP_SMALL_AREA_2 = 21,
    IPGC_PROP_SMALL_AREA_3 = 22,
    IPGC_PROP_LARGE_AREA = 23,    // the large area's address
    IPGC_PROP_SMALL_AREA = 24,    // the small area's address
    IPGC_PROP_COMMON_AREA = 25,
    IPGC_PROP_SESSION_CONTEXT = 26,
    IPGC_PROP_DEBUGGER = 27,
    IPGC_PROP_SPARE_6 = 28,
    IPGC_PROP_SPARE_8 = 29,
    IPGC_PROP_LIBRARY_LIST = 30,
    IPGC_PROP_SPARE_9 = 31,
};

// 0, or 7 with out untouched.
int32_t ipgc_create(void **out, hicgc services);
void ipgc_destroy(void *context);
uint32_t ipgc_get_word(ipgch context, int32_t code);
uintptr_t ipgc_get_handle(ipgch context, int32_t code);
void *ipgc_get_pointer(ipgch context, int32_t code);
void ipgc_set_word(ipgch context, int32_t code, uint32_t value);
void ipgc_set_pointer(ipgch context, int32_t code, void *value);

// ---- chains of a loaded module

// A stored reference: segment in the low 8 bits, byte offset in the upper 24. Every walk
// checks each reference against the segment it names (and the record's size inside it), and
// refuses the module (31, a wrong file) when one points outside; chains are bounded by the
// records a file of that size can hold, so a ring stored in a file ends the walk too.
enum : int32_t { IPRL_WRONG_FILE = 31 };

struct iprl_library {
    iprl_library *next;
    const char *file_name;
    const char *library_name;
    const unsigned char *record;  // the stored record's first word
};
struct ipfbv_unit_info {
    const unsigned char *encoded;  // encoded unit image, or none
    void *unit;                    // decoded program unit (none until decoded)
    size_t encoded_size;           // bytes of its segment from the image on (0: not bounded)
};
struct ipfbv_program_unit {
    ipfbv_program_unit *next;
    const char *name;
    ipfbv_unit_info info;
};

// Kinds of bind rows.
enum : int32_t {
    IPFBV_BIND_ITEM = 0, IPFBV_BIND_GLOBAL = 1, IPFBV_BIND_SYSTEM = 2, IPFBV_BIND_MENU_PARAMETER = 3,
    IPFBV_BIND_PARAMETER = 4, IPFBV_BIND_TEXT_CELL = 5,
};
struct ipfbv_bind_value {
    char *buffer;        // allocated on first use, maximum length + 1 bytes
    int16_t indicator;   // 0 a value, -1 null
    uint16_t length;
};
struct ipfbv_bind_row {
    const void *target;  // the item record, the name, or the system variable's number as a word
    int32_t kind;
    int32_t datatype;    // 1 character, 2 number, 12 date
    int32_t maximum;
    int32_t access;      // 0 assignable, 2 read only
    int32_t number;
    ipfbv_bind_value value;
};
enum : int32_t { IPFBV_BLOCK_ROWS = 585 };
struct ipfbv_bind_block {
    int32_t cumulative;  // rows up to and including this block
    ipfbv_bind_row *rows;
    int32_t highest;     // highest bind number up to and including this block
    ipfbv_bind_block *next;
};

// Each walk builds the chain with real addresses into the loaded image; 0, or 31 with
// nothing kept.
int32_t iprl_relocate_chain(uint32_t head, const sif_image *image, iprl_library **out);
int32_t ipfbv_relocate_nested_chain(uint32_t head, const sif_image *image, ipfbv_program_unit **out);
int32_t ipfbv_relocate_table_chain(uint32_t first, const sif_image *image, ipfbv_bind_block **out);
void iprl_free_chain(iprl_library *chain);
void ipfbv_free_unit_chain(ipfbv_program_unit *chain);
// Frees the value buffers of every row; with `owned` also the rows and blocks themselves.
int32_t ipfbv_free_bind_tables(ipgch context, ipfbv_bind_block *first, int32_t owned);

// 1 when the name is one of the application libraries the context read, else 0.
int32_t iprl_is_shared_library(ipgch context, const char *name);
// Keeps owned copies of up to 10 names of a ";"-separated list (MERROW45_APPSLIBS).
int32_t iprl_set_application_libraries(ipgch context, const char *list);

// Attaches the libraries of a module's chain in order: one the application libraries name to
// the session's root namespace (once for every module), the others to the module's namespace.
// 0, or 35 at the first that fails (those before it stay attached), with the reasons in
// `error` (at least 512 bytes, or none).
enum : size_t { IPRL_ERROR_TEXT = 512 };
int32_t iprl_attach_libraries(ipgch context, const iprl_library *chain, dep_namespace *ns, char *error);
// Kind 1: a library file found by the module search, its run-only form first when asked, and
// attached to the namespace (the one of that name already attached there is reused). None
// when no file is found (without a text) or the attach failed (with an owned text, at most
// 512 bytes, freed with sif_free).
struct dep_attached;
dep_attached *imzlts_attach_library(ipgch context, int32_t kind, const char *file_name, dep_namespace *ns,
                                    int32_t run_only_first, char **error);
// The common area's errors formatted into the buffer (at most size - 1 characters, the oldest
// first, one a line), the stack cleared afterwards when asked.
struct ca_context;
void imzlts_report_library_errors(ca_context *area, runtime_session *session, int32_t clear, char *buffer,
                                  size_t size);

// ---- paged library files

struct ipdl_cache;
struct ipdl_library;

enum : int32_t { IPDL_VERSION = 101, IPDL_PAGE = 4096, IPDL_NOT_FOUND = 1000, IPDL_NEWER = 37, IPDL_OLDER = 38 };

// The built-in package table: 41 rows of {compiled image, package name, part (4 specification,
// 8 body), 1 for the runtime's own packages}. ipdl_builtin_package_table fills, once per process,
// the image words of the rows whose images the language runtime exports; call it before the
// rows are read.
constexpr int32_t IPDL_PACKAGE_ROWS = 41;
struct ipdl_package_row {
    const void *image;
    const char *name;
    int32_t kind;
    int32_t flag;
};
void ipdl_builtin_package_table();
const ipdl_package_row *ipdl_builtin_packages();
int32_t ipdl_open_library(ipgch context, uint32_t key, const char *file_name, ipdl_library **out);
int32_t ipdl_find_entry(ipgch context, ipdl_library *library, const char *name, int32_t kind,
                        const unsigned char **data, uint32_t *length);
void ipdl_close_library(ipgch context, ipdl_library *library);
// Property calls of an open library: its file name, the caller's word, the key (get only) and flags.
enum : int32_t { IPDL_FILE_NAME = 1, IPDL_CALLER = 2, IPDL_KEY = 3, IPDL_FLAGS = 4 };
uintptr_t ipdl_get_property(ipdl_library *library, int32_t code);
void ipdl_set_property(ipdl_library *library, int32_t code, uintptr_t value);
// How many header reads an open made and the bytes of the last (what a test can see).
uint32_t ipdl_header_read_size(const ipdl_library *library);
size_t ipdl_run_count(const ipdl_library *library);

// Building a file: a page cache, a header of `count` entries, areas placed at 8-byte
// multiples, and the write of every page.
ipdl_cache *ipdl_new_cache();
void ipdl_free_cache(ipdl_cache *cache);
unsigned char *ipdl_new_header(ipgch context, ipdl_cache *cache, uint16_t count);
unsigned char *ipdl_reserve(ipgch context, ipdl_cache *cache, uint32_t size, uint16_t *page, uint32_t *offset);
int32_t ipdl_write_file(ipdl_cache *cache, const char *file_name);

// The hash bucket of a name among `buckets` (the empty name has hash 0).
uint32_t ipdl_bucket(const char *name, size_t length, uint32_t buckets);

// ---- form sessions and trigger code

// Flags of a pending command record.
enum : uint32_t { IPFBV_RUNNING = 0x2, IPFBV_MENU_CODE = 0x8, IPFBV_SUSPENDED = 0x20 };
enum : int32_t { IPFBV_WAITING = 7008, IPFBV_MENU_NO_CONTEXT = 7009 };

// One per open form: its code namespace, its waiting code and one cached execution context.
struct ipfbv_form_code {
    dep_namespace *ns;
    ipfbv_pending pending;
    dep_execution *cached;
    int32_t cached_in_use;
    int32_t counter;          // code namespaces made for the form so far
    const char *module;       // the form module's name
    uint32_t debug_information;
    ipfbv_bind_block *runtime_table;  // the binds named by the form's code as it compiled
    const iprl_library *libraries;    // the module's attached libraries, attached to each new namespace
    ipfbv_bind_block *stored_table;   // the module's own bind table, searched before the run-time one
    ipfbv_program_unit *units;        // the module's program units (decoded into its namespace)
    struct ipfbv_trigger *triggers;   // the code records of the module's triggers (owned)
    void *engine_form;                // the engine's form the record belongs to
    struct ipfbv_item_index *items;   // engine_form's items by "BLOCK.ITEM", made at the first FIND_ITEM (owned)
};
// A trigger's code: encoded until decoded, then its program unit.
struct ipfbv_trigger {
    const char *name;         // the trigger kind's name, for messages
    int32_t last_exception;
    const unsigned char *encoded;
    dep_progunit *unit;
    ipfbv_form_code *owner;
    dep_execution *running;   // the context of its waiting run, if any
    ipgc *context;    // set when the trigger became an engine trigger body
    size_t encoded_size;      // bytes the image may take at most (0: not bounded)
    ipfbv_trigger *next;      // the form code record's chain of the triggers it owns
    ipfbv_pending outer{};    // what the form's record held when this run began to wait
};

// 0, or 1 with what was made so far kept.
int32_t ipfbv_start_form_session(ipgch context, void *engine, int32_t first);
int32_t ipfbv_end_form_session(void *context, int32_t really);
// 0, 1 (not made) or 35 (a library failed).
int32_t ipfbv_new_trigger_namespace(ipgch context, char *error);
void ipfbv_set_current_namespace(ipgch context);
// The two slices of the entry table registered with the session (sets 8 and 21), and the
// callbacks through which the language reads and assigns the form's binds: 0, or 1.
int32_t ipfbv_register_form_entries(ipgch context);
int32_t ipfbv_register_menu_entries(ipgch context);
int32_t ipfbv_install_callbacks(ipgch context);
// The unit-call statistics: every call of a trigger or program unit of the session becomes a
// point event of the current form's class while statistics collection is on; installed at the
// first session start when the form runs with statistics.
int32_t ipfbv_install_unit_call_log(ipgch context);
int32_t ipfbv_log_unit_call(dep_session *session, dep_progunit *unit, uintptr_t word);
// The session's library-unit loading slot: a name no loaded unit holds is looked up in the
// libraries attached to the current code namespace (a loader the session had is asked first).
// The hook answers the unit's number, or -1 when nothing has that name and kind.
struct qro_image_reader;
struct library_unit;
int32_t ipfgl3_install_unit_hook(void *session_context);
int32_t ipfgl3_unit_hook(runtime_session *runtime, void *host, qro_image_reader *reader, const char *database,
                         const char *owner, const char *name, int32_t kind, library_unit **parent);
void ipfbv_drop_menu_namespace(ipgch context);
dep_progunit *ipfbv_decode_trigger_code(ipgch context, void *form_module, ipfbv_trigger *trigger);
// 0 success, 1 failed or not run, 7008 waiting.
int32_t ipfbv_run_trigger_code(ipgch context, dep_execution *resume, ipfbv_trigger *trigger);
int32_t ipfbv_close_form_code(ipgch context);
// FIND_ITEM's id (block position << 16 | item position) of a "BLOCK.ITEM" name written as the
// form stores it, looked up in the current form code's index of its own form, made at the
// first call; 0 when the name is not there as written or the form is not the code's own:
// the caller then searches the form as any lookup does.
int32_t ipfbv_indexed_item_id(ipgch context, const void *form, const char *name, size_t length);
void ipfbv_free_item_index(ipfbv_form_code *code);
// The cursors of the form's code: 1 when the runtime closed some of the cached context's
// cursors for the code namespace's unit, else 0; one cursor freed (0) or none left (1); every
// open form's cursors freed (of close-at-commit forms only when asked).
int32_t ipfbv_close_form_cursors(ipgch context, ipfbv_form_code *code);
int32_t ipfbv_free_block_cursor_code(ipgch context, ipfbv_form_code *code);
int32_t ipfbv_free_all_block_cursors(void *engine, int32_t only_close_at_commit);
// The standard cursors follow the connection (two words, none: every connection): with flag
// 0 the connection's go; with 1 the connection becomes the current one and nothing closes.
void ipfbv_close_std_cursors(ipgch context, const uint32_t *connection, int32_t flag);
void ipfbv_close_all_std_cursors(ipgch context);
// The session's code runs its SQL on this connection from now on.
int32_t ipfbv_set_session_connection(void *engine, uint32_t word, void *connection);
int32_t ipfbv_reset_block_code(ipgch context, ipfbv_form_code *code);
void ipfbv_destroy_exec_context(ipgch context, dep_execution *execution);
// Makes a trigger body of the engine run the trigger's code: the engine's trigger entries
// that name the body run it. 0, or 7.
int32_t ipfbv_attach_trigger(ipgch context, const char *body, ipfbv_trigger *trigger);

// The outcome of the form's last trigger run and its last error and message.
int32_t ipfbv_form_success(void *engine);
int32_t ipfbv_form_failure(void *engine);
int32_t ipfbv_form_fatal(void *engine);
int32_t ipfbv_error_code(void *engine, int32_t *code);
int32_t ipfbv_error_text(void *engine, const char **text, int32_t *length);
int32_t ipfbv_error_type(void *engine, const char **text, int32_t *length);
int32_t ipfbv_message_code(void *engine, int32_t *code);
int32_t ipfbv_message_text(void *engine, const char **text, int32_t *length);
int32_t ipfbv_message_type(void *engine, const char **text, int32_t *length);
// Parts of a message "TYPE-CODE: text": the type before the first '-', the code between it
// and the ':' after it (0 without either), the text after the ':' and the blank after it.
void ipfbv_message_parts(const char *message, const char **type, int32_t *type_length, int32_t *code,
                         const char **text, int32_t *text_length);

// ---- bind variables

struct ca_context;
struct depcb_table;
ipfbv_bind_row *ipfbv_find_bind_row(void *context, int32_t number);
// The session's callbacks by bind number (their first words are the program model's).
int32_t ipfbv_describe_bind(ca_context *area, runtime_session *session, uintptr_t context, int32_t number,
                            int32_t *type, uint32_t *maximum, uint32_t *mode, int32_t *zero);
int32_t ipfbv_read_bind(ca_context *area, runtime_session *session, uintptr_t context, int32_t number,
                        uint8_t **value, uint32_t *length, int16_t **indicator);
int32_t ipfsba_assign_bind(ca_context *area, runtime_session *session, uintptr_t context, int32_t number,
                           const uint8_t *value, uint32_t length, const int16_t *indicator);
void ipfbv_bind_callbacks(depcb_table *table);
// In debug mode the names the session meets at run time are the debugger's.
void ipfbv_debug_bind_callbacks(depcb_table *table);
// The debugger's name of a variable, read through `next` after `first`: its bind number from
// the module's table or a row made for it (at most 24 a form), the scanned name (61 bytes) and
// the empty text; 0, or -49 when it names nothing (a full table says so with message 7029).
int32_t ipfbv_debug_bind_lookup(dep_session *session, int32_t (*next)(void *word), void *word, int32_t first,
                                int32_t *number, char *name, const char **empty);
// The row's value room (maximum + 1 bytes), its indicator and length, for a fetch straight
// into them: 0, or 1 for no such row.
int32_t ipfbv_bind_buffer(void *context, int32_t number, char **buffer, int32_t *maximum, int16_t **indicator,
                          uint16_t **length);

// ---- the table of open library files, NAME_IN, waiting code under a pushed menu

enum : int32_t { IPRL_OPEN_LIBRARIES = 20 };
struct iprl_unit_table {
    int32_t capacity;  // 20
    int32_t count;
    char *names;       // the name buffer, 1024 bytes
    int32_t names_size;
    int32_t names_cursor;
    void *execution;
    struct {
        uint32_t key;
        ipdl_library *library;
    } slots[IPRL_OPEN_LIBRARIES];
};
iprl_unit_table *iprl_new_unit_table(ipgch context);
// Closes every library still open in the table and frees it.
void iprl_free_unit_table(ipgch context, iprl_unit_table *table);
// A reference's value copied with its zero into the buffer: 0, 3 when cut to the buffer,
// or the resolver's status.
int32_t ipfbv_name_in(void *engine, const char *reference, size_t length, size_t capacity, char *buffer,
                      size_t *out);
int32_t ipfbv_bind_tables_noop(ipgch context, ipfbv_program_unit *chain);
ipfbv_pending *ipfbv_menu_command_record(ipgch context);
// The record runs code that waits with this context (menu code or a trigger's).
void ipfbv_set_menu_command(ipfbv_pending *record, dep_execution *execution, int32_t menu_code);
// The current form's record runs nothing any more.
void ipfbv_clear_menu_command(ipgch context);
// 0; out: the context of the code that waits on the current form's record while it runs and
// no menu was pushed over it, else none.
int32_t ipfbv_running_menu_entry(ipgch context, dep_execution **out);
void ipfbv_suspend_form_code(ipgch context);
void ipfbv_resume_form_code(ipgch context);
uint32_t ipfbv_session_flags(ipgch context);
// How the menu run that a parameter dialog ended came out (0 completed, 1 cancelled), kept as
// the menu status that MENU_SUCCESS and MENU_FAILURE read.
void ipfbv_set_entry_value(ipgch context, int32_t value);

// ---- the debugger's navigator tree

// Node kinds: 0 group label, 1 item (block and item), 2 global, 3 system variable,
// 4 parameter, 5 parameter list, 6 form module.
enum : int32_t {
    IPDB_NAV_GROUP = 0, IPDB_NAV_ITEM = 1, IPDB_NAV_GLOBAL = 2, IPDB_NAV_SYSTEM = 3, IPDB_NAV_PARAMETER = 4,
    IPDB_NAV_LIST = 5, IPDB_NAV_MODULE = 6,
};
// A node's data (owned texts), freed when the outline deletes the node.
struct ipdb_nav_node {
    int32_t kind;
    char *name;
    char *value;
    char *key;
    char *separator;  // none: " = "
    uintptr_t caller;
    int32_t editable;
};
struct ipdb_navigator;
struct ui_view;
struct vusk_node;
struct vusk_class;
// The debugger's change callback: (record, its word, code, text, new value or none).
using ipdb_nav_callback = void (*)(ipdb_navigator *record, uintptr_t word, int32_t code, const char *text,
                                   const char *value);
struct ipdb_nav_request {
    ui_view *outline;
    ipdb_nav_callback callback;
    uintptr_t word;
};
struct ipdb_nav_entry {
    uintptr_t parameter;
    vusk_node *node;
};
struct ipdb_nav_list {
    uintptr_t handle;
    vusk_node *node;
    std::vector<ipdb_nav_entry> entries;
};
struct ipdb_navigator {
    ui_view *outline = nullptr;
    vusk_node *root = nullptr;
    vusk_node *globals = nullptr, *system = nullptr, *parameters = nullptr, *modules = nullptr;
    vusk_node **system_values = nullptr;  // one node per system variable, freed with the system node
    vusk_class *column = nullptr;
    uint32_t reserved = 0;
    ipdb_nav_callback callback = nullptr;
    uintptr_t callback_word = 0;
    std::vector<ipdb_nav_list> lists;
};
// 0, 1 (no outline) or 7 (out of memory: the record is freed and cleared).
int32_t ipdb_nav_open(hicgc services, const ipdb_nav_request *request, ipdb_navigator **record);
int32_t ipdb_nav_refresh(hicgc services, ipdb_navigator *record);
int32_t ipdb_nav_close(hicgc services, ipdb_navigator *record);
int32_t ipdb_nav_set_value(hicgc services, ipdb_navigator *record, vusk_node *node, const char *value,
                           int32_t editable, int32_t replace);
int32_t ipdb_nav_add_list(hicgc services, ipdb_navigator *record, uintptr_t list, vusk_node *node);
int32_t ipdb_nav_add_param(hicgc services, ipdb_navigator *record, uintptr_t parameter, uintptr_t list,
                           vusk_node *node);
vusk_node *ipdb_nav_find_param(hicgc services, ipdb_navigator *record, uintptr_t parameter, uintptr_t list);
vusk_node *ipdb_nav_find_list(hicgc services, ipdb_navigator *record, uintptr_t list);
void ipdb_nav_forget(hicgc services, ipdb_navigator *record, vusk_node *node, int32_t kind);
// A node's data for a node of the navigator's column (vusknc with the column's class).
ipdb_nav_node *ipdb_nav_new_node(int32_t kind, const char *name, const char *value, const char *key);

// ---- menu sessions and menu code

// The menu module's stored rows keep copies of their names (its image goes once it is read):
// 0, or 7.
int32_t ipfbv_own_row_names(ipfbv_bind_block *first);
// The menu's binds: the row of the current menu module's table, and the session's callbacks
// (globals and system variables are the form's when the menu runs with one; a menu parameter
// keeps at most its own length).
ipfbv_bind_row *ipfbv_find_menu_bind_row(void *menu, int32_t number);
int32_t ipfbv_describe_menu_bind(ca_context *area, runtime_session *session, uintptr_t context, int32_t number,
                                 int32_t *type, uint32_t *maximum, uint32_t *mode, int32_t *zero);
int32_t ipmgba_read_bind(ca_context *area, runtime_session *session, uintptr_t context, int32_t number,
                         uint8_t **value, uint32_t *length, int16_t **indicator);
int32_t ipmsba_assign_bind(ca_context *area, runtime_session *session, uintptr_t context, int32_t number,
                           const uint8_t *value, uint32_t length, const int16_t *indicator);
void ipfbv_menu_bind_callbacks(depcb_table *table);

struct imce;
// 0, or 1 (the session or the menu runner's namespace could not be made).
int32_t ipfbv_start_menu_session(ipgch context, void *menu, int32_t first);
void ipfbv_end_menu_session(ipgch context);
// The menu's code namespace "DMU-n": 0, or 1.
int32_t ipfbv_new_menu_namespace(ipgch context, char *error);
int32_t ipfbv_decode_menu_entry_code(ipgch context, imce *entry);
// The menu module's program units decoded into the menu's code namespace: 0.
int32_t ipfbv_decode_menu_units(ipgch context, void *menu_module);
// Runs a chosen code entry's command code in the menu's session and goes back to the form's;
// with no entry the menu's code that waits for the engine goes on: 0 ended (or nothing
// waited), 1 failed (with its menu message), 7008 waiting.
int32_t ipfbv_exec_menu_code(ipgch context, imce *entry);
// Runs the menu module's startup code (when run_code is set and the module has some) in the
// menu's session and goes back to the form's: 0 ended or nothing to run, 1 failed, 7008 waiting.
struct imin;
int32_t ipfbv_exec_menu_item(ipgch context, void *menu_module, int32_t run_code);
// The startup code decoded into the menu's code namespace once: 0.
int32_t ipfbv_decode_menu_startup(ipgch context, imin *menu_module);
// Raises 100500 in the current form's waiting code: 0, or 1 when none runs.
int32_t ipfbv_bind_menu_command(ipgch context);
// Menu code that waits for the engine on the current form's record (not under a pushed menu).
bool ipfbv_menu_code_waits(ipgch context);
