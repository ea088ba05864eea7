// The records behind the program model's handles, shared by its sources only: the session
// context, the namespace, the program unit and its placement, and small helpers.
#pragma once

#include "dep.h"
#include "langsupport.h"
#include "quarro_engine.h"
#include "sulvane.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The database connection object and its owners; the lists below an owner are caches whose
// read flags say which are read (DEPOW_* state bits).
struct dep_connection_object {
    char *user;
    uint32_t state;  // DEPDB_VALID, DEPDB_CHANGED
    ca_list *owners;
    ca_list *found;
    ca_list *observers;
    upi_logon_area *connection;
    dep_session *session;
};

enum : uint32_t {
    DEPOW_UNITS_READ = 0x01, DEPOW_UNITS_CHANGED = 0x02, DEPOW_LIBS_READ = 0x04, DEPOW_LIBS_CHANGED = 0x08,
    DEPOW_TABLES_READ = 0x10, DEPOW_TABLES_CHANGED = 0x20, DEPOW_VIEWS_READ = 0x40, DEPOW_VIEWS_CHANGED = 0x80,
};

struct dep_owner {
    dep_connection_object *db;
    char *name;
    ca_list *nodes;   // dep_library_node *, sorted by name
    ca_list *observers;
    ca_list *units;   // dep_stored_unit *, sorted by (name, kind)
    ca_list *tables;  // dep_db_table *, sorted by name
    ca_list *views;   // dep_db_view *, sorted by name
    ca_list *fetched; // the nodes one read found
    uint32_t state;
};

// Destroys every stored unit, table and view of the owner (stored_units.cpp, database_tables.cpp).
void dep_owner_drop_units(ca_context *c, dep_owner *owner);
void dep_owner_drop_tables(ca_context *c, dep_owner *owner);

struct dep_session_context {
    ca_context *context;
    uintptr_t host_data;
    depcb_table callbacks;
    system_operations_table *sysops;
    bool own_sysops;
    runtime_session *handle;
    session_globals *globals;
    unit_table *units_block;
    ca_list *namespaces;
    dep_namespace *current;
    dep_namespace *root;
    uintptr_t host_word2;
    ca_list *all_units, *all_attached, *all_open;
    ca_list *suspended;
    void *current_execution;
    dep_directory *directory;
    void *connection;
    uint32_t server_id[2];
    void *debugger;
    void *interpreter;
    ca_list *observers;
    ca_property_list *properties;
    uintptr_t property_word;
    ca_list *search_path;
    uint16_t id_counter;
    ca_list *bind_variables;
    depcx_confirm_fn confirm;
    uintptr_t confirm_data;
    depcx_perrors_fn perrors;
    uintptr_t perrors_data;
    depcx_message_fn message;
    uintptr_t message_data;
    uint32_t encoding_options[2];
    ca_list *suppressed;
    depcx_linehook_fn line_hook;
    depcx_unitcall_fn unit_call;
    uintptr_t unit_call_word;
    // The unit the line hook last found for a code number (cleared when that unit goes).
    dep_progunit *hook_unit;
    int32_t hook_number;
    ca_list *handler_observers;
    ls_env *language_env;
    ls_msgfile *texts;         // the message files
    dep_resource_file *resource_file;  // the text resource file, with a resource manager
    ca_list *private_properties;
    void *compiler_entry;
    void *generator_entry;
    uint8_t flags;
    char *language_tag;
    uint32_t loading_state[3];
    ca_list *loading_names;
    ca_list *ff_libraries;
    dep_stack_scope *stack_scope;
    dep_progunit *current_unit;
    void *connection_object;
    uint32_t connection_flag;
    uint32_t interpreter_switch;
    char unit_name_pattern[8];
    uint32_t generated_ns_counter;
    uint32_t open_connection_word;
    bool starting;  // inside the runtime's start-up
    depbu_entry *builtins;
    // STPROC's statements and cursors, and the keys of the connection they run on.
    void *stproc_state;
    uint32_t stproc_keys[2];
    int32_t builtin_count, builtin_capacity;
    // The compile under way: the unit, its full source and the reader's place in it, and the
    // compiler's host record for the length of the compile.
    dep_progunit *compiling;
    std::string *compile_source;
    int32_t unknown_binds;  // bind variables of the compile under way that the host did not know
    size_t compile_at;
    uint8_t status[36];  // the status area the runtime reads after each database call
    uint8_t row_id[16];  // the identifier of the row the last fetch gave, for the status area
    int16_t status_code;  // the code the last status read put into the area
    ca_list *executions;  // the execution contexts of the session; a run's is flagged while it runs
    uint32_t packages;    // the built-in packages compiled into the session, a bit each
    // Built-in packages registered but not yet compiled: a package is compiled when a compile
    // first names it, so that a session whose code uses none of them never compiles them.
    uint32_t waiting_packages;
    ca_list *host_objects;  // files and lists the built-in packages made; a handle is index + 1
    struct dep_dde_instance *dde;  // the session's data-exchange client, made with the session
    ca_list *host_packages;  // the host's own packages: name, specification, waiting body
    int32_t waiting_host_packages;  // those of them not yet compiled
    dep_code_cache *code_cache;      // the host's kept code, or null
    // The text the header readers tokenized last, with its tokens (dep_header_type).
    struct dep_header_cache *header_cache;
    // What the compile under way asked of the host, kept while a compile may go into the code
    // cache; null otherwise.
    struct dep_compile_record *recording;
    // The host's readers of its NUMBER variables (depcxusenumberreaders), and the word every
    // reader given out is checked against: it moves on whenever the host, its callbacks, the
    // operations table or a compile's recording change, or the host says so.
    depcx_number_reader_fn number_readers;
    uint32_t reader_generation;
    // The units the last calling-stub generation made (cleared before each lookup), and
    // whether the connection is an ODBC one, whose adapter is asked for units first.
    dep_progunit *generated_spec, *generated_body;
    int32_t odbc;
};

// A counted NUMBER as a double, and a double (to `precision` digits) as a counted NUMBER of
// numdate::EVN_VALUE_SIZE bytes; false when it has no NUMBER.
double dep_number_to_double(const uint8_t *counted);
bool dep_double_to_number(double value, int precision, uint8_t *out);

// The pieces of a stored stub text are at most this long; a shorter one is its last.
constexpr uint16_t DEP_STUB_PIECE = 1800;
// Appends the `count` rows of one fetch (each DEP_STUB_PIECE bytes apart, `lengths` their
// returned lengths) to the text; *ended once a short piece ended it. False when two short
// pieces follow each other: the table's rows do not form one text.
bool dep_stub_append(std::string *text, const char *rows, const uint16_t *lengths, int32_t count, bool *ended);
// What reading stub texts needs of a session: its connection and its execute and fetch hooks.
using dep_stub_execute_fn = int32_t (*)(ca_context *, dep_session *, uintptr_t, void *, uintptr_t);
using dep_stub_fetch_fn = int32_t (*)(ca_context *, dep_session *, uintptr_t, void *, uintptr_t, int32_t);
struct dep_stub_site {
    ca_context *c;
    dep_session *session;
    dep_session_context *cx;
    upi_logon_area *lda;
    dep_stub_execute_fn execute;
    dep_stub_fetch_fn fetch;
};
dep_stub_site dep_stub_site_of(ca_context *c, dep_session *session);
// The stub text of a type ("PKS", "PKB", "SUB") the generator left in sys.pstubtbl for the
// owner (empty: the session's user) and unit name (empty: none), its pieces in line order;
// false, with nothing kept, when the rows cannot be read or do not form one text.
bool dep_stub_read(const dep_stub_site &s, const char *owner, const char *name, const char *type, std::string *out);

// Every reader of the session's variables given out so far stops holding.
inline void dep_drop_number_readers(dep_session_context *cx) { ++cx->reader_generation; }

// A CHAR argument of a package's interface function as a string; false when it is null or
// cannot be read.
inline bool dep_text_argument(ca_context *c, dep_argword *w, uint32_t i, std::string *out)
{
    depch_request r{};
    r.mask = 0x1 | 0x2;
    if (depchget(c, w, i, DEP_MODE_IN, &r) != 0 || r.null_flag || !r.text)
        return false;
    out->assign(r.text, r.length);
    depcxtfree(c, 0, r.text);
    return true;
}

// The host's answers a compile was given: the bind numbers of the names it referenced, the
// descriptions of the numbers, how the unit uses each, and whether it asked anything else of
// the host or the database (a library unit's source, a table), which bars its code from the
// cache.
struct dep_compile_record {
    struct reference {
        std::string name, indicator;
        bool has_indicator;
        int32_t number;
    };
    struct description {
        int32_t number, type, size, flags, fourth;
    };
    std::vector<reference> references;
    std::vector<description> descriptions;
    std::vector<std::pair<int32_t, int32_t>> usages;
    bool outside = false;
};

enum : uint8_t {
    // 0x08: name clashes are checked (compiling and installing code); 0x80: compiling asks
    // before a source over 90000 characters or code over 200000 bytes.
    DEPCX_HOST_LOOKUP = 0x01, DEPCX_NO_STUBS = 0x02, DEPCX_CONVERT = 0x04, DEPCX_CLASH_CHECK = 0x08,
    DEPCX_FLAG10 = 0x10, DEPCX_RUN_ONLY = 0x20, DEPCX_HOST_UNITS = 0x40, DEPCX_SIZE_GUARD = 0x80,
};

struct dep_namespace {
    dep_session *session;
    char *name;
    dep_namespace *parent;
    ca_property_list *children;
    ca_list *observers;
    ca_list *units;
    ca_list *attached;
    ca_list *open_libraries;
    library_unit *runtime_library;
    ca_list *owned_blocks;
    uintptr_t host_word;
    ca_list *private_properties;
};

struct dep_placement {
    uint32_t present;
    char *text;
    uint32_t text_length;
    int32_t first[2];
    int32_t second[2];
    int32_t values[3];
};

struct dep_progunit {
    dep_session *session;
    dep_namespace *ns;
    deppu_request fields;  // what the unit holds, with the masks of the fields set
    int32_t invalidated;
    int32_t compile_requests;
    int32_t compiling;   // the chain is being compiled
    int32_t modified;
    ca_list *messages;   // the messages of the last compile (dep_message records)
    uint32_t reader_piece;     // the compiler's reader: the piece it reads (DEPPU_PIECE_*, 0 done)
    uint32_t reader_position;  // and its place in that piece
    uint32_t allowed_kinds;  // the kinds the unit may take (254: any)
    uint32_t suppressed;     // unit events not sent to the observers
    int32_t compiled_mark;   // compiled since the last invalidation (also after errors)
    char name_cache[31];     // the name as last derived
    bool name_known;
    // An open copy and the unit it was opened from form a chain: base, copy, copy of the copy.
    dep_progunit *original;
    dep_progunit *copy;
    bool applying;
    // Code kept encoded while the unit has no compiled unit (an open copy's own code).
    uint8_t *encoded;
    uint32_t encoded_length;
    bool encoded_tree;
    bool own_dependencies;  // the depends-on list is the model's (made from the unit's code)
    char *spec_text;        // a function or procedure body's specification as last compiled
    ca_list *dependants;    // the units depending on it, as last asked (a base unit's)
};

// A new location record (reference count 1) of the common area's default kind for a unit whose
// text was typed or applied in the session; null with the allocator's error.
ca_element *dep_session_location(ca_context *context);

// The first unit of the unit's chain of open copies.
inline dep_progunit *dep_base(dep_progunit *u)
{
    while (u->original)
        u = u->original;
    return u;
}

struct dep_argset {
    int32_t slot_count;
    int32_t slot_capacity;
    dep_arg_slot *slots;
    dep_argword *words;
    int32_t words_used;
    int32_t word_capacity;
};

struct dep_execution {
    dep_session *session;
    execution_record *runtime_state;
    dep_argset *arguments;
    dep_progunit *unit;
    uint32_t suspend_value;
    // The debug actions that applied where the debugger suspended the run (the interpreter
    // takes the list when it decides whether the run stops).
    ca_list *hits;
    uint32_t state;
    ca_list *observers;
    // 0x01 private, 0x02 destroyed when done, 0x04 goes on when stopped, 0x08 depxcrun under
    // way, 0x10 the next run ends before it starts, 0x20 running or suspended, 0x40 stopped
    // with its stack, 0x80 its run started and has not ended (a private one never is): what
    // deppurunning looks for among the session's contexts, so a run keeps no list of its own.
    uint8_t flags;
    ca_property_list *properties;
    int32_t exception;
    // The argument set as the runtime sees it while a run is under way: 32-bit words whose
    // value blocks are the set's own, mapped for the run (dep_as_hand_over).
    uint32_t *call_vector;
    int32_t call_words;
    uint32_t call_address;  // the vector's machine address while it stays mapped
    // What the set's layout asks of each run while the vector stays (DEP_CALL_*).
    uint8_t call_layout;
};

// The layout of a mapped argument set: it has word slots (integers, booleans, dates) to copy
// in; some of them are written back; its one slot is an OUT NUMBER or CHAR, the result of a
// function without parameters, so that a run again has only that block to empty.
enum : uint8_t { DEP_CALL_WORD_SLOTS = 1, DEP_CALL_WORDS_BACK = 2, DEP_CALL_RESULT_ONLY = 4 };

// Hands an argument set to a run as its call's arguments (0, or the error pushed); takes
// the words the run wrote back into the set. The mapping stays for the context's next run of
// the same set and goes with dep_as_release.
uint32_t dep_as_hand_over_all(ca_context *, dep_execution *);
uint32_t dep_as_refused(ca_context *);
void dep_as_take_back_words(dep_execution *);
void dep_as_release(ca_context *, dep_execution *);

// A formula hands the same one-result set to the same context on every run: the vector
// stays mapped (slots are only ever added, so an unchanged count of words is an unchanged
// layout) and only the result's block starts null again, as when its slot was made.
inline uint32_t dep_as_hand_over(ca_context *c, dep_execution *e)
{
    const dep_argset *s = e->arguments;
    if (s && e->call_vector && e->call_words == s->words_used && (e->call_layout & DEP_CALL_RESULT_ONLY)) {
        const dep_arg_slot &slot = s->slots[0];
        auto *block = reinterpret_cast<uint8_t *>(s->words[slot.index + 1]);
        block[0] = block[1] = 0xFF;
        block[2] = 0;
        if (slot.type != DEP_ARG_NUMBER)
            block[3] = 0;
        return peisav(e->runtime_state, e->call_address) ? dep_as_refused(c) : 0;
    }
    return dep_as_hand_over_all(c, e);
}

inline void dep_as_take_back(ca_context *, dep_execution *e)
{
    if (e->call_vector && (e->call_layout & DEP_CALL_WORDS_BACK))
        dep_as_take_back_words(e);
}

struct dep_bindref {
    uint32_t number;
    uint32_t word;
    uint32_t spare;
};

// The compile under way reads its source and reports its messages through these (false when
// no compile is under way); a unit lets go of its code and its messages.
int32_t dep_compile_read(dep_session_context *cx);
// Compiles `source` on the session's runtime session, the compiler's messages going to `u`
// (none: to the error stack); the compiled unit, or null.
library_unit *dep_compile_text(dep_session_context *cx, dep_progunit *u, const std::string &source);
// Runs the compiler on the session's current source (the compile under way, else none) with
// the compiler's host record set up for the call; the new unit or null.
library_unit *dep_compile_library(dep_session_context *cx, library_unit *runtime_library, int8_t flags);
// The Quarro source of a built-in package's specification or body; null for none.
const char *dep_package_source(const char *name, bool body);
// The compiled image of a built-in package's specification or body that the library holds;
// null for none (a build without the package writer, or a package without a body).
const unit_descriptor *dep_package_image(const char *name, bool body);
// Registers a built-in package's interface table under its index; the package joins the
// session's library when code first names it, from its images (else compiled from its source).
int32_t dep_register_package(dep_session *session, uint32_t bit, int32_t index, const depcd_row *table, int32_t rows);
// A unit's kind, name and (for a function or procedure) specification as depsptype, depspname
// (into a new block) and depspspec (into a new block) give them, from the session's last
// tokenization when the text is the one it read in the same character set: the steps of one
// compile read the same header several times, and a reset session's next job its units' again.
// dep_header_cache_free drops what is kept.
uint32_t dep_header_type(dep_session_context *cx, ca_context *c, const char *text);
char *dep_header_name(dep_session_context *cx, ca_context *c, const char *text);
char *dep_header_spec(dep_session_context *cx, ca_context *c, const char *text, uint32_t *capacity);
void dep_header_cache_free(dep_session_context *cx);
// Closes STPROC's cursors and frees its statements with the session.
void dep_stproc_free(dep_session_context *cx);
// Compiles into the session each waiting built-in or host package that the source names (for a
// compile without a source, every waiting host package), so that a unit is compiled against
// the packages the runtime will run: 0 or the error code.
uint32_t dep_compile_named_packages(dep_session *session, const std::string *source);
// Closes the files and frees the lists that the built-in packages left in the session.
void dep_host_objects_free(dep_session_context *cx);
// The session's handle numbers of host objects, one table for every built-in package: a
// handle is its index + 1, checked against the kind on every use, and a forgotten one stays
// an empty slot, so that a stale or forged number names nothing.
enum : int32_t { DEP_HOST_FILE = 1, DEP_HOST_LIST = 2, DEP_HOST_FF_LIBRARY = 3, DEP_HOST_FF_FUNCTION = 4,
                 DEP_HOST_FF_POINTER = 5, DEP_HOST_RESOURCE_FILE = 6,
                 DEP_HOST_QA_OBJECT = 7, DEP_HOST_DE_CALLBACK = 8, DEP_HOST_STORED_UNIT = 9,
                 DEP_HOST_DB_TRIGGER = 10, DEP_HOST_OLE_OBJECT = 11, DEP_HOST_OLE_LIST = 12 };
// Gives up an OLE2 object's reference, or frees an OLE2 argument list with its items.
void dep_ole_host_free(ca_context *c, int32_t kind, void *object);
int32_t dep_host_handle_new(dep_session_context *cx, int32_t kind, void *object);
void *dep_host_handle_object(dep_session_context *cx, int32_t kind, int32_t handle);
void dep_host_handle_forget(dep_session_context *cx, int32_t handle);
int32_t dep_host_handle_find(dep_session_context *cx, int32_t kind, const void *object);
// A built-in package's interface table, its source compiled when code first names it.
enum : uint32_t { DEP_PACKAGE_ZQN_FFI = 0x20, DEP_PACKAGE_DDE = 0x40, DEP_PACKAGE_TOOL_SQL = 0x80,
                 DEP_PACKAGE_TOOL_RES = 0x100, DEP_PACKAGE_ZQN_PROF = 0x200,
                 DEP_PACKAGE_DEBUG = 0x400, DEP_PACKAGE_STPROC = 0x800, DEP_PACKAGE_ZQN_DE = 0x1000,
                 DEP_PACKAGE_OLE2 = 0x2000 };
int32_t dep_register_builtin_package(dep_session *session, uint32_t bit, int32_t index, const depcd_row *table,
                                     int32_t rows);
// ZQN_DE's handles: a host callback, a stored unit and a database trigger as the session's
// numbers for Quarro code; 0 for none. A unit's or trigger's number is forgotten when it is
// destroyed, so that a stale number names nothing.
int32_t dep_de_callback_handle(dep_session *session, dedde_callback fn);
int32_t dep_de_unit_handle(dep_session *session, dep_stored_unit *unit);
int32_t dep_de_trigger_handle(dep_session *session, dep_db_trigger *trigger);
dep_stored_unit *dep_de_unit_of(dep_session *session, int32_t handle);
dep_db_trigger *dep_de_trigger_of(dep_session *session, int32_t handle);
// The session's foreign libraries and their functions, destroyed with it.
void dep_ff_libraries_free(dep_session_context *cx);
// The specification source of a package the host compiled into the session, or null; and the
// end of those sources with the session.
const char *dep_host_package_source(dep_session_context *cx, const char *name);
void dep_host_packages_free(dep_session_context *cx);
bool dep_compile_message(dep_session_context *cx, int32_t number, int32_t kind, int32_t line, int32_t column,
                         const char *text);
// A unit's message as a line of text: its number and its text.
std::string dep_message_line(ca_context *context, dep_message *message);
// A unit takes its new code: a base unit's goes into the runtime's library under the unit's
// name and its depends-on list is made again; the code leaves the library and the list goes
// when the unit lets go of it.
void dep_take_code(ca_context *c, dep_progunit *u, library_unit *code);
void dep_release_code(dep_progunit *u);
// A compiled unit named and entered in the session's runtime library, where the runtime finds
// it by name (type 1 a specification, 3 a body).
// Replaces the unit's specification text (empty: none).
void dep_set_spec_text(ca_context *c, dep_progunit *u, const std::string &spec);
void dep_keep_in_library(dep_session *s, library_unit *u, const char *name, uint8_t type);
// The unit of the current namespace, else of the nearest parent, that a compile naming
// `name` reads (a specification first; a subprogram body; never the unit being compiled).
dep_progunit *dep_named_unit(dep_session_context *cx, const char *name);
// A unit lets go of its last compile's messages; a unit that kept none (every run of a
// compiled unit after its first) has nothing to do and makes no call.
void dep_unit_clear_messages(ca_context *c, dep_progunit *u);
inline void dep_unit_forget(ca_context *c, dep_progunit *u)
{
    if (u->messages)
        dep_unit_clear_messages(c, u);
}

// The session context behind a session handle.
inline dep_session_context *dep_cx(dep_session *session)
{
    return session ? static_cast<dep_session_context *>(session->host) : nullptr;
}

// Allocation through the context, zeroed; null with the allocator's error pushed.
void *dep_alloc(ca_context *context, size_t size);
void dep_free(ca_context *context, void *block);
// A copy of `length` bytes (or of the whole C string when length is negative), terminated.
char *dep_strdup(ca_context *context, const char *text, int64_t length = -1);
// A new property list, whatever errors the caller has on the stack.
ca_property_list *dep_plist_create(ca_context *context, int32_t size);
// Case-insensitive comparison through the language-support runtime (ASCII folding when the
// session has no environment).
int dep_casecmp(dep_session_context *cx, const char *a, const char *b);
// At the end of a run: a chosen frame of the stack scope that no longer resolves (out of
// range, no frames, no stack) takes the scope back to the latest frame; other errors are
// returned.
uint32_t dep_scope_check(ca_context *context, dep_stack_scope *scope);
struct dep_stack_scope {
    dep_session *session;
    ca_list *observers;
    int32_t index;  // -2: none chosen, the most recent frame is meant
};
// A scope on the latest frame follows the stack by itself: only a chosen frame can be gone.
inline bool dep_scope_chosen(const dep_stack_scope *m) { return m && m->index != -2; }
// Whether one of the watches looks for one of the events: mostly nobody watches for a run's
// end, and looking is cheaper than a call that finds out the same.
inline bool dep_watched(const ca_list *watches, uint32_t events)
{
    for (int32_t i = 0; i < watches->count; ++i)
        if (reinterpret_cast<const ca_observer *>(watches->items[i])->event_mask & events)
            return true;
    return false;
}
// Whether the common area has the resource manager started (the session's resource file).
bool dep_has_resource_manager(ca_context *context);
// A message text of the environment's text resources; null when there is none.
const char *dep_text(dep_session_context *cx, uint32_t code);
// The message file the text of `code` is read from, as a path; *readable says whether it
// could be opened.
std::string dep_text_file(dep_session_context *cx, uint32_t code, bool *readable);
// The question a confirmation of that code asks (the module's file of questions); null for none.
const char *dep_prompt(dep_session_context *cx, uint32_t code);
// The help text `code` of the session's message files (the module's file of help).
const char *dep_help(dep_session_context *cx, uint32_t code);
// The text of a plain message: from the module's file of messages whose numbers also name
// errors, else from its message file.
const char *dep_plain_message(dep_session_context *cx, uint32_t code);
// A text of the environment's string resources (headers and other fixed texts), by the
// full identifier; null when there is none.
const char *dep_resource(dep_session_context *cx, uint32_t code);
// A safe formatter of resource texts: "%s" takes the texts in turn, "%u"/"%d" (with an
// optional zero flag and width) the numbers in turn; nothing else is interpreted.
std::string dep_format(const char *format, const char *const *texts, int32_t ntexts, const int64_t *numbers,
                       int32_t nnumbers);
// Unit kind of a program unit.
inline uint32_t dep_unit_kind(const dep_progunit *u) { return u->fields.kind ? u->fields.kind : DEP_KIND_UNKNOWN; }
// The unit of the counterpart kind (specification and body) with the same name in the unit's
// namespace, or null.
dep_progunit *dep_counterpart(ca_context *c, dep_progunit *unit);
// The unit's name as deppugname derives it (the name cache), empty when none.
const char *dep_unit_name(ca_context *c, dep_progunit *unit);
// Makes an error entry's text of the common area's identifier scheme key.
void dep_message_key(uint32_t code, char *module, uint32_t *number);

// The name a built-in unit descriptor gives its standard extension: at most 30 characters,
// fewer when the descriptor's length says so.
std::string dep_extension_name(const depbu_descriptor *d);
// Frees every variable of a session's list (the session's end: no unit is left to invalidate).
void dep_bindvars_free(ca_context *c, ca_list *variables);

// The interpreter instance and the debugger's action context (langenv/interp/), and the seam of
// the UI start-up.
// The session's interpreter instance (a dei_instance): made with the session, gone with it.
void *dep_interpreter_create(ca_context *, dep_session *);
void dep_interpreter_destroy(ca_context *, void *interpreter);
uint32_t deiinmessage(ca_context *, void *interpreter, const char *text);
// Makes the interpreter watch a run the debugger suspends (it then decides whether it stops).
uint32_t deiinxcxinit(ca_context *, void *interpreter, dep_execution *exec);
// The session's action context (langenv/interp/): mask 0x4 with the session.
void *deacxcreate(ca_context *, int32_t mask, dep_session *);
void deacxdestroy(ca_context *, void *context);

struct ros_store;

// A library's TOOL_MODULE row as the store reads and writes it in place: counted texts (a
// 16-bit length, the characters and a NUL the length does not count) and 7-byte dates.
struct depli_header {
    uint8_t *product, *modtype, *owner, *modname;
    uint32_t modid, tcs_ver, next_itemid;
    uint8_t *creator;
    uint8_t create_date[7];
    uint32_t create_ver;
    uint8_t *modifier;
    uint8_t mod_date[7];
    uint32_t mod_ver;
    uint8_t *copyright, *req_role;
    uint32_t hfk_ver, de_ver, ros_ver;
};

struct dep_library {
    depli_header header;
    uint32_t access;
    int32_t by_name;     // the header row is looked up by name
    uintptr_t host_value;
    ca_list *contents;   // depli_entry *
    ca_element *location;
    ca_element *working_copy;  // a library file opened for writing: the copy the store works on
    uint32_t options[2];
    ros_store *store;
    int32_t own_store;
    ca_list *rows;       // depli_row *
    dep_session *session;
};

struct dep_attached {
    dep_session *session;
    dep_namespace *ns;
    uint32_t position_mode;
    dep_library *library;
    char *text;
};

struct dep_open_library {
    dep_session *session;
    dep_namespace *ns;
    dep_library *library;
    int32_t is_new;
    uintptr_t host_value;
    uint16_t state;  // DEPOL_CLOSING, DEPOL_MODIFIED
    ca_list *rows;
    ca_list *removals;  // units deleted from the namespace since the last save: depol_removal *
};

enum : uint16_t { DEPOL_CLOSING = 0x1, DEPOL_MODIFIED = 0x2 };

// The characters of a counted text (none: empty).
inline const char *dep_counted_chars(const uint8_t *counted)
{
    return counted ? reinterpret_cast<const char *>(counted + 2) : "";
}
// The location texts of attachment rows; the attach code compares with the first.
extern const char dep_location_file[];
extern const char dep_location_database[];
// A file's base name without directory and extension, in upper case: the name under which a
// library file is attached.
std::string dep_library_symbol(const char *file);
// The kind (0 when it cannot be read) and the text of a location element.
uint32_t dep_element_kind(ca_context *context, ca_element *element);
std::string dep_element_text(ca_context *context, ca_element *element);
// The connected user of a database store, read from DUAL; empty when it cannot be had.
std::string dep_store_user(struct ut_context *ctx, ros_store *store);

// A message text of the session, or "" when it has none (cut at limit when given).
std::string dep_message_text(ca_context *c, dep_session *session, uint32_t code, uint32_t limit = 0);
// A message filled with its arguments (at most 511 bytes).
std::string dep_message_line(ca_context *c, dep_session *session, uint32_t code, std::vector<const char *> strings,
                             std::vector<int32_t> integers = {});

// Frees a list of texts made through the session's allocator, and the list.
inline void dep_free_texts(ca_context *c, ca_list *list)
{
    for (int32_t i = 0; i < calpnitems(c, list); ++i)
        dep_free(c, reinterpret_cast<void *>(calpitem(c, list, i)));
    calpdestroy(c, list);
}

// Pushes a common-area error with up to two texts and answers its code, as the library layer's
// calls fail.
inline uint32_t dep_fail(ca_context *c, uint32_t code, const char *a = nullptr, const char *b = nullptr)
{
    if (b)
        caxer2push(c, code, a, b);
    else if (a)
        caxer1push(c, code, a);
    else
        caxer0push(c, code);
    return code;
}

// Runs a data-dictionary statement with its texts bound as :b1, :b2, ... (null binds null) and
// hands each row's column texts (null for a null column, at most `width` bytes) to `per_row`;
// its nonzero answer fails the statement.
using dep_row_fn = std::function<uint32_t(const char *const *row)>;
uint32_t dep_dictionary_rows(ca_context *c, dep_session *s, const char *text, const std::vector<const char *> &binds,
                             size_t columns, size_t width, const dep_row_fn &per_row);
// The statement of a data-dictionary entry (1 to 22), or null; and the UPDATE OF columns of a
// trigger, read with the trigger entries.
const char *dep_dictionary_statement(int32_t entry);
extern const char *const dep_trigger_columns_statement;

// Copies `value` out by the common area's text-get rule: with the fixed bit into the caller's
// buffer (only the length when there is none), else into a new block (dep_free).
inline void dep_text_out(ca_context *c, uint32_t mask, uint32_t text_bit, uint32_t fixed_bit, char *&text,
                         uint32_t &length, const char *value)
{
    if (!(mask & (text_bit | fixed_bit)))
        return;
    if ((mask & fixed_bit) && text && length)
        std::snprintf(text, length, "%s", value);
    else if ((mask & text_bit) && !(mask & fixed_bit))
        text = dep_strdup(c, value);
    length = static_cast<uint32_t>(std::strlen(value));
}
