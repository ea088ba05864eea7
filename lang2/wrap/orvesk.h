// orvesk, the source wrapper: its program-wide state and the pieces its main loop ties
// together (the line scanner, the wrapped-text writer, the kernel host and its callbacks).
#pragma once

#include "istrond.h"
#include "front.h"

#include "db.h"
#include "kg_service_vector.h"
#include "langsupport.h"
#include "narbolt.h"
#include "instantiation.h"
#include "state_objects.h"
#include "user_sql.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

// The kernel's messages whose numbers this host hands it in the service vector (their texts
// are msg/narbolt/ZQN.msg's): the kernel raises them by these numbers without knowing them.
enum : int32_t {
    ZQN_INTERNAL_ERROR = 600,
    ZQN_FATAL_ERROR = 603,
    ZQN_LINK_NAME_CHARACTER = 2012,
    ZQN_LINK_NAME_PART_MISSING = 2013,
    ZQN_LINK_NOT_KNOWN = 2080,
    ZQN_DEADLOCK = 4020,
    ZQN_WAIT_TIMEOUT = 4021,
    ZQN_SHORT_WAIT_TIMEOUT = 4022,
    ZQN_IN_USE_CANNOT_LOAD = 4023,
    ZQN_OUT_OF_PROCESS_MEMORY = 4030,
    ZQN_OUT_OF_SHARED_MEMORY = 4031,
    ZQN_INSTANTIATION_FIRST = 4060, // M1 of the eight messages of instantiation, M2 to M8 follow
};

extern "C" {

// The program: its command line in, its exit code out (main calls it).
int orvesk(int argc, char **argv);

// ---- Source scanning: every entry takes the engine context and the unit text buffer.
uint8_t swrrdl(psi_engine_context *ectx, bam_buffer *buffer);
void swrcpl(psi_engine_context *ectx, bam_buffer *buffer);
void swrskb(psi_engine_context *ectx, bam_buffer *buffer);
uint8_t swrbeg(psi_engine_context *ectx, bam_buffer *buffer, const char *text, uint32_t n);
uint8_t swrbgw(psi_engine_context *ectx, bam_buffer *buffer, const char *text, uint32_t n);
uint8_t swrcmt(psi_engine_context *ectx, bam_buffer *buffer);
uint32_t swrhdr(psi_engine_context *ectx, bam_buffer *buffer, uint32_t *name, uint32_t *dot);
uint8_t swrgap(psi_engine_context *ectx, bam_buffer *buffer);
void swrnam(psi_engine_context *ectx, bam_buffer *buffer, uint32_t *dot);
uint8_t swrsls(psi_engine_context *ectx, bam_buffer *buffer);

// ---- The wrapped text of a compiled unit.
void swrprp(psi_engine_context *ectx, pl_library_unit *unit);
void swrwru(psi_engine_context *ectx, uint16_t unit_index, bam_buffer *out);

// ---- The kernel host. The operation record's version must be 1; its callbacks are those
// a host of the kernel's library cache answers, by index: 0 the library-object load (swrlod),
// 1 the requests answered at once, 2 the SQL text (swrsqt), 3 the revalidation
// (swr_revalidate), 4 the name resolution (swrnrs); null ones stay unset.
enum { SWR_OP_LOAD, SWR_OP_NOTHING, SWR_OP_SQL_TEXT, SWR_OP_REVALIDATION, SWR_OP_RESOLVE };
typedef struct swr_host_operations {
    uint32_t version;
    void (*callbacks[5])(void);
} swr_host_operations;

typedef void *(*swr_allocate_fn)(void *context, size_t size);
typedef void (*swr_free_fn)(void *context, void *block);

kg_service_vector *swrsfb(void *allocation_context, swr_allocate_fn allocate, swr_free_fn release,
                          const swr_host_operations *operations);
uint8_t swrkin(char *error_text, size_t room, const char *language, kg_service_vector *block);
void swrkend(void);

// ---- The library cache's callbacks. The lock request of a load: the kernel's request flags
// and a mode, 1 or 2 when only the object's existence is asked for, 3 when it is built.
typedef struct swr_lock_request {
    uint8_t flags;
    uint8_t mode;
} swr_lock_request;
// Loads a library object: built-in images, the units this run stored, the engine's unit
// files, and another owner's table or view described by the database; marks what none of
// them has.
int32_t swrlod(kg_context *ctx, struct kgl_handle *handle, const swr_lock_request *request);
// One step of a name's resolution: 0 with the owner to try next set, 1 when done.
int swrnrs(kg_context *ctx, struct kgl_request *reference, struct kgl_handle *found, struct kgl_handle *referencing,
           uint32_t *state);
// The dependency of `object` on the object named (kind: its namespace), recorded in the
// object's dependency table: STANDARD's found in the cache directly (kgldte), any other by
// name (kgldtl).
void swr_dependency(kg_context *ctx, struct kgl_object *object, const struct kgl_name *reference, uint8_t kind);
// The kernel's load of an object by name for a reason: for an invalid one (reason 2) whose
// unit this run stored, the unit compiled again from its source and stored in its place.
void swr_reload(kg_context *ctx, const struct kgl_name *name, uint8_t name_space, int remote, int reason);
// The database calls of the kernel block on the program's logon (the kernel vector's types
// say what each answers); an error they raise carries the database's message text.
int32_t swr_db_open(kg_context *ctx);
int32_t swr_db_parse(kg_context *ctx, int32_t cursor, const char *text, int32_t length, int32_t defer);
void swr_db_bind(kg_context *ctx, int32_t cursor, int32_t position, const void *value, int32_t length, int32_t type,
                 const int16_t *indicator);
void swr_db_define(kg_context *ctx, int32_t cursor, int32_t position, void *buffer, int32_t width, int32_t type,
                   int16_t *indicators, uint16_t *lengths);
int32_t swr_db_execute(kg_context *ctx, int32_t cursor, int32_t rows);
int swr_db_fetch(kg_context *ctx, int32_t cursor, int32_t rows, int32_t base, int32_t *fetched);
int32_t swr_db_close(kg_context *ctx, int32_t cursor, int code_only);
int32_t swr_db_long_piece(kg_context *ctx, int32_t cursor, int32_t position, void *buffer, int32_t length,
                          uint8_t type, int32_t *out_length, int32_t offset);
// The database's lookup of a database link's name: 1 or 2 when known (the value through
// `value`), 0 when not.
uint32_t swrdlk(kg_context *ctx, const char *name, uint32_t length, char *out, uint32_t size, uint16_t *value);
// The SQL text of a unit's access to a database object: the engine's pssgpr on the program's
// engine context parses the statement the access stands for (DELETE, INSERT, SELECT or UPDATE
// of the columns the bitmap names) at the logon's database: 0 allowed, 1 refused for lack of
// privilege, 2 another failure.
int32_t swrsqt(kg_context *ctx, struct kgl_handle *accessing, struct kgl_handle *referenced, const uint8_t *columns,
               uint16_t code, uint16_t position);
// The revalidation of an invalid object against the timestamp its handle is expected to hold:
// the kernel's kglrvl, which gives the object's status.
uint8_t swr_revalidate(kg_context *ctx, struct kgl_handle *handle, const uint8_t *timestamp);
// The tree and the m-code of the handle's unit asked for on a temporary engine context (the
// engine's pcidia, pcimpr); a unit the engine cannot give them for is internal error 416 (the
// tree) or 420 (the m-code, which this engine builds only when it compiles).
void swr_tree_request(kg_context *ctx, struct kgl_handle *handle);
void swr_mcode_request(kg_context *ctx, struct kgl_handle *handle);
// Unit load or edit on a temporary engine context: with `load` set the engine's pkilod,
// otherwise pkiedt.
intptr_t swr_unit_request(kg_context *ctx, struct kgl_handle *handle, uint8_t kind, uint8_t lock_flags,
                          pl_library_unit *unit, uintptr_t load);

} // extern "C"

// The state objects the kernel keeps its per-process, session, call and transaction
// resources under: one of each, made at start-up.
struct swr_session {
    kgss_object state;
    uint32_t id;
    char user_name[30];
    uint8_t user_name_length;
    kgi_session_list instantiations;
    unsigned char library_cache[20];    // the session's library-cache area
    uint32_t flags;             // 1 top session, 2 additional session
};
struct swr_call {
    kgss_object state;
    kg_heap *heap;
    alignas(kg_heap) unsigned char heap_storage[KGH_HEAP_SIZE(8)];
    swr_call *previous;
};
struct swr_transaction {
    kgss_object state;
    swr_transaction *previous;
};

// The five state variables the kernel reaches the objects through, in this order.
struct kgss {
    void *process = nullptr;
    void *current_call = nullptr;
    void *top_session = nullptr;
    void *current_transaction = nullptr;
    uint32_t session_count = 0;
};

// Everything of the program: one kernel context, one engine context, one logon, one session.
struct swr_program {
    // The kernel: its context first, so a callback finds the program from it.
    kg_context kctx{};
    kg_service_vector *block = nullptr;
    const swr_host_operations *operations = nullptr;   // the record the block was built from
    kg_global_area global{};
    kg_message_facility *errors = nullptr;
    alignas(kg_heap) unsigned char process_heap[KGH_HEAP_SIZE(16)];
    alignas(kg_heap) unsigned char shared_heap[KGH_HEAP_SIZE(16)];
    alignas(kg_heap) unsigned char user_heap[KGH_HEAP_SIZE(16)];
    int32_t quota = 2147483647;     // bytes the shared heap may still take
    int32_t event_word = 0, latching_enabled = 0;
    uint32_t clock = 0;

    // State objects and the variables the kernel reaches them through.
    kgss_object process{};
    swr_session session{};
    swr_call call{};
    swr_transaction transaction{};
    kgss state;
    kgi_process_state instantiation{};

    // The engine.
    psi_kernel_instance kinst{};
    psi_kernel_session ksess{};
    psi_registration registration{};
    psi_host_callback sql_interface[PSI_HOST_SLOTS] = {};
    psi_engine_context ectx{};
    ls_env *env = nullptr;

    // Options of the command line.
    std::string iname, oname;
    bool have_iname = false, have_oname = false;
    bool aoe = false, keep_comments = false;
    std::vector<std::pair<std::string, bool>> unit_files;   // value, body flag
    std::string debug_value = "T";  // the engine's debug letters, taken whole
    std::string input_name, output_name;

    // The logon.
    upi_logon_area lda{};
    bool logged_on = false;
    uint32_t logon_handle = 0;      // the logon's number among the engine's own SQL's logons

    // The library cache: its latches (one process: never contended), the units this run
    // stored by namespace, owner and name, and the message of a database link not known.
    void *parent_latch = nullptr, *load_latch = nullptr;
    std::unordered_map<std::string, pl_library_unit *> stored;
    std::unordered_map<const pl_library_unit *, bool> invalid;
    // The source each stored unit was compiled from, by the key of `stored`: a unit made
    // invalid by a change of what it uses is compiled again from it when next used.
    std::unordered_map<std::string, std::string> sources;
    uint32_t stores = 0;            // units stored so far: each store's timestamp is its own
    std::unordered_map<const pl_library_unit *, std::array<uint8_t, 7>> timestamps;
    // For each stored unit, the timestamps of the stored units it compiled against, by key.
    std::unordered_map<const pl_library_unit *, std::unordered_map<std::string, std::array<uint8_t, 7>>>
        built_against;
    // Whether a stored unit is built against current versions, as worked out after the
    // replacement its first number counts (`replacements` + 1).
    uint32_t replacements = 0;      // stores of a unit in the place of another
    std::unordered_map<const pl_library_unit *, std::pair<uint32_t, bool>> current;
    int32_t unknown_link_message = ZQN_LINK_NOT_KNOWN;
    // The text of the last error a callback raised into a compile, printed with the unit.
    std::string callback_error;

    FILE *input = nullptr;
    FILE *output = nullptr;
};

swr_program &swr_the_program();

// The command line: 0 when it was taken, else the message number it failed with (29, 31,
// 32, 33, 36); the file names are derived when it was. Reports through the engine's message
// slot. `argv` words that hold a password are blanked in place.
int32_t swr_parse_arguments(swr_program &p, int argc, char **argv);
// The names an input and output name give, by the program's rules.
std::string swr_input_file_name(const std::string &name);
std::string swr_output_file_name(const std::string &input, const std::string *oname);
// Quota extents of the shared heap, as the kernel calls them.
void swr_quota_allocate(kg_context *ctx, kg_heap *parent, uint32_t wanted, uint32_t minimum, uint32_t *size_out,
                        void **extent_out, uint32_t kind, void *hint, const char *name);
void swr_quota_free(kg_context *ctx, kg_heap *heap, void *extent, uint32_t size);
// The built-in units the program carries: name, kind, image.
struct swr_builtin {
    const char *name;
    uint8_t kind;
    const char *source_name;
    const pk_builtin_image *image;
};
const swr_builtin *swr_builtins(size_t *count);

// Starts the kernel and the engine on it, with the SQL-interface table's slots 0, 3 and 14
// the program's own and the built-in units as the engine's package table (none: no table).
// 0 when started; else the exit code (1 the service block, 3 the kernel), the reason written.
int swr_start(swr_program &p, const swr_builtin *builtins, size_t count);
// Compiles SYS.DUAL, the one table the STANDARD body's queries read, into the session, as the
// built-in packages are compiled against it.
bool swr_compile_dictionary(swr_program &p);
// Loads the built-in units into the session from their images; false when one fails.
bool swr_load_builtins(swr_program &p, const swr_builtin *builtins, size_t count);
// Wraps the program's input file into its output file: 0 at the end of the input, 3 when a
// unit failed to compile with "aoe" set or the buffers could not be made.
int swr_wrap_file(swr_program &p);
// Stores a unit the run compiled, as a database stores the units it is given: later units
// find it through the library cache (swrlod), a unit that failed to compile as invalid. One
// compiled again replaces it in the cache, and every unit that depends on it is compiled
// again from its source when next used. The unit's dependencies are recorded in its object.
void swr_store_unit(swr_program &p, pl_library_unit *unit, bool valid, const char *source = nullptr,
                    uint32_t length = 0);
// A stored unit's object, loading or pinned exclusive: its status, its unit's timestamp and
// its unit's dependencies.
void swr_initialise_stored(swr_program &p, struct kgl_handle *handle, pl_library_unit *unit);
// Ends the locks and pins the compile of a unit took, pins first.
void swr_end_unit_locks(swr_program &p);
// With a logon: another owner's table or view as the database describes it, compiled into
// the handle's unit; false when the database has no such object.
bool swr_describe_stored_object(swr_program &p, struct kgl_handle *handle, const std::string &owner,
                                const std::string &name);
// The kernel's error text, and its error stack emptied.
std::string swr_kernel_text(swr_program &p);
void swr_close_down(swr_program &p);
