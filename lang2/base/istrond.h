// The engine base of istrond, the second-generation Quarro engine: the engine context and
// the process, instance and session records behind it, the heap descriptors the engine
// makes over the kernel's heaps, and the unit table. Every later layer takes the context first.
#pragma once

#include "narbolt.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ls_env ls_env;
typedef struct ls_handle ls_handle;
typedef struct psi_engine_context psi_engine_context;
typedef struct pl_library_unit pl_library_unit;

// The kernel's instance and session records as the engine sees them: the heap the kernel
// keeps for each, and the slot in which the engine hangs its own record.
typedef struct psi_kernel_instance {
    kg_heap *heap;
    void *engine;
} psi_kernel_instance;

typedef struct psi_kernel_session {
    kg_heap *heap;
    void *engine;
} psi_kernel_session;

// What the engine keeps per kernel context: its process record, and the kernel instance
// and session records last set up on the context, from which each engine context takes its
// instance and session records.
typedef struct psi_kernel_slots {
    void *process;
    psi_kernel_instance *instance;
    psi_kernel_session *session;
} psi_kernel_slots;
psi_kernel_slots *psi_slots(kg_context *ctx);
// Forgets a kernel context's slots once tear-down has emptied all three.
void psi_slots_release(kg_context *ctx);

// ---- Heap descriptors over the kernel's heaps, by kind.
enum { HEP_KIND_CALL = 1, HEP_KIND_SESSION = 2, HEP_KIND_INSTANCE = 4, HEP_KIND_PROCESS = 5 };
kg_heap *hep_alloc_desc(kg_context *ctx, kg_heap *heap, int kind);
void hep_init_desc(kg_context *ctx, kg_heap *desc, kg_heap *parent, int kind, uint32_t extent);
void hep_free_desc(kg_context *ctx, kg_heap *desc, kg_heap *parent, int kind);
// The compile step's call heap over the session heap, with its list-cell store; hepcac
// releases both (with raising suppressed unless keep is set).
void hepcas(psi_engine_context *ectx);
void hepcac(psi_engine_context *ectx, int keep);
// A temporary sub-heap of the parent (the call heap when null) with 512-byte extents; a mark
// of it (hepmrk), its release to the mark (hepcri), and its destruction with its descriptor
// (heprel, the same parent).
kg_heap *hepcra(psi_engine_context *ectx, kg_heap *parent);
kg_heap_mark *hepmrk(psi_engine_context *ectx, kg_heap *heap);
void hepcri(psi_engine_context *ectx, kg_heap *heap, kg_heap_mark *mark);
void heprel(psi_engine_context *ectx, kg_heap *heap, kg_heap *parent);

// ---- Host callbacks: each takes the engine context and the host handle first.
typedef intptr_t (*psi_host_callback)(psi_engine_context *ectx, uint32_t host_handle, ...);
enum { PSI_HOST_SLOTS = 52 };

typedef struct psi_interface_routine {   // 12 bytes in the stored layout
    void *routine;
    const char *first_name;
    const char *second_name;
} psi_interface_routine;

typedef struct psi_external_procedure {  // 28 bytes in the stored layout
    const char *first_name;
    uint32_t word;
    const char *second_name;
    uint32_t kind;
    void *routine;
    uint32_t words[2];
} psi_external_procedure;

typedef struct psi_registration {
    uint32_t version;
    psi_interface_routine *interfaces1;
    uint32_t interface_count1;
    psi_external_procedure *externals1;
    uint32_t external_count1;
    psi_interface_routine *interfaces2;
    uint32_t interface_count2;
    psi_external_procedure *externals2;
    uint32_t external_count2;
    psi_host_callback *callbacks;
} psi_registration;

typedef struct psi_stack_descriptor psi_stack_descriptor;

// Something the host hangs on the process record: its first routine releases it.
typedef struct psi_host_object {
    void (*const *routines)(struct psi_host_object *self);
} psi_host_object;

typedef struct psi_process_record {
    int32_t client_registration;
    psi_host_callback *callbacks;
    kg_heap *heap;
    psi_stack_descriptor *sp_stack;
    psi_stack_descriptor *tp_stack;
    psi_host_object *host_object;
    psi_interface_routine *interfaces1;
    uint32_t interface_count1;
    psi_external_procedure *externals1;
    uint32_t external_count1;
    psi_interface_routine *interfaces2;
    uint32_t interface_count2;
    psi_external_procedure *externals2;
    uint32_t external_count2;
    void *debugged_contexts;
    void *user_logons;           // the user-side SQL interface's logon areas by call handle
} psi_process_record;

typedef struct psi_instance_record {
    kg_heap *subheap_parent;
    kg_heap *heap;
    ls_handle *default_language;
    uint16_t *type_cache;        // twelve node numbers, null until filled
    char *message_prefix;
    uint32_t fixed_date[2];
} psi_instance_record;

typedef struct psi_session_record {
    void *date_area;
    uint32_t setup_mark;
    void *cursors;
    uint32_t option_p;
    kg_heap *heap2;
    kg_heap *heap;
    pl_library_unit **units;
    uint32_t unit_capacity;
    uint32_t unit_count;
    void *codegen_sequence_heap;
    void *debugger_area;
    uint8_t concat_char;
    uint8_t link_char;
    void *label_area;
    void *breakpoints;
    uint8_t session_mode;
    uint32_t debug_flags;
    uint32_t capability_flags;
    void *file_context;
    uint32_t capability_value;
    // The package variables runs of the session left, kept for its later runs (the machine's
    // own list, runtime/invocation.cpp).
    void *package_states;
    // Raised each time a run leaves a package state it held in place: a state kept at a higher
    // count than a run found when it began was left by a run made meanwhile (a remote call the
    // session served for it).
    uint32_t state_generation;
    // The host cursor numbers the kernel's instantiation cursors hold, open or cached (bit n - 1
    // for number n), so that no run gives one out twice.
    uint32_t host_cursors;
} psi_session_record;

struct psi_engine_context {
    kg_context *kctx;
    pl_library_unit *unit;
    uint32_t host_handle;
    int32_t compile_failed;
    int32_t pending_error;
    int32_t internal_error;
    uint8_t raise_suppressed;
    void *scope_table;
    uint32_t host_option_word;
    kg_heap *instance_heap;
    kg_heap *session_heap;
    kg_heap *call_heap;
    void *list_cells;
    const char *source_position;
    int32_t source_remaining;
    pl_library_unit **further_scope_units;
    ls_handle *language;
    int32_t part_set_selector;
    uint16_t base_unit_slot;
    void *invocation;
    uint32_t host_flags;
    psi_process_record *process;
    psi_session_record *session;
    psi_instance_record *instance;
    ls_env *language_env;
    void *private_parts;
    uint8_t private_parts_in_use;
    uint32_t library_cache_cell;
    // The type specifications of the standard type cache's entries, read once per compile
    // step of a unit other than STANDARD (whose types do not change under it): 0 read them
    // each time, 1 read them at the next use, 2 held in type_specs.
    uint8_t type_specs_state;
    uint32_t type_specs[12];
    // While type_specs is held, the walks up STANDARD's own types (which then cannot change)
    // by the type they start from: type, root, constraint, NOT NULL state, family + 1.
    uint32_t type_walks[64][5];
    // A number no other hold of type_specs in the process shares: what is remembered of
    // STANDARD for one hold is known by it.
    uint32_t type_step;
};

// ---- Set-up and tear-down (1 or 0 unless noted).
uint8_t psiins(psi_kernel_instance *kinst, kg_context *ctx, ls_env *env);
uint8_t psiins2(psi_kernel_instance *kinst, kg_context *ctx, uint32_t unused, ls_env *env);
uint8_t psiinu(psi_kernel_session *ksess, kg_context *ctx);
uint8_t psiinp(kg_context *ctx, const psi_registration *registration);
uint8_t psiini(psi_engine_context *ectx, kg_context *ctx, uint32_t option_word, uint32_t host_handle,
               ls_handle *language, ls_env *env);
void psiiac(psi_kernel_session *ksess, uint8_t concat_char, uint8_t link_char);
uint8_t psiifd(psi_kernel_instance *kinst, const uint32_t *date);
int ppiicc(psi_engine_context *ectx, uint32_t host_handle);
uint8_t psitrs(kg_context *ctx, psi_kernel_instance *kinst);
uint8_t psitru(kg_context *ctx, psi_kernel_session *ksess);
uint8_t psitrp(kg_context *ctx);
int psitrm(void);
// The engine's version: 0x2303200 (packed: 2.3.3.2.0) into *version and its release status
// index 0 (production) into *status, each when given; the banner text naming both.
const char *qrover(void *unused, uint32_t *version, uint32_t *status);
const char *psivsn(void *unused, uint32_t *version, uint32_t *status);
int ppitrm(void);
void psiist(void);

psi_engine_context *psi_clear_status(psi_engine_context *ectx);
// The name at the start of the kernel context's current call area (the empty text without
// one), and the byte kept with it, which callers take as that name's length.
const char *psi_call_area(psi_engine_context *ectx);
uint8_t psi_call_area_flag(psi_engine_context *ectx);

// The unit table: the slot of a library unit (null: the no-unit entry), found or appended.
uint16_t trel2d(psi_engine_context *ectx, pl_library_unit *unit);

// ---- Library units and their parts. Part sets: 1 source, 2 DIANA, 3 PPCODE, 4 MPCODE; the
// tree sets 2 and 3 hold the nineteen IDL parts below, by number.
enum { PK_SET_SOURCE = 1, PK_SET_DIANA = 2, PK_SET_PPCODE = 3, PK_SET_MPCODE = 4 };
enum {
    PL_NTS, PL_AT1, PL_ATT, PL_XAT, PL_SCO, PL_SLN, PL_UDP, PL_RDID, PL_SHSH, PL_SYNRC,
    PL_SEMRC, PL_SEQ, PL_DKP, PL_STR, PL_NUM, PL_RAW, PL_CHR, PL_INF, PL_PTR, PL_IDL_PARTS
};

// The reference record of one part: a paged array (par_array) or the bytes of a fixed part.
// A texts part also keeps its interning index here (open addressing over element numbers).
typedef struct pl_part_ref {
    void *data;
    uint32_t number;
    uint32_t element_size;
    uint32_t size;            // bytes of a fixed part; 0 for a paged array
    uint32_t *text_index;
    uint32_t text_index_size;
} pl_part_ref;

typedef struct pl_part_set {
    kg_heap *heap;            // also the unit's heap of the set's number
    pl_part_ref *parts;       // the parts holder
    uint32_t part_count;
} pl_part_set;

struct pl_library_unit {
    kg_heap *heaps[8];        // the unit's heaps, by cell-store selector 0 to 7
    pl_part_set sets[5];      // by part-set number
    char *name;
    char *owner;
    char *link;
    uint8_t kind;             // unit state: 2 table, 7 procedure, 9 package spec, 11 package body ...
    uint8_t has_state;
    uint8_t flags;            // 2: remote; 4: stored (PK_UNIT_STORED); 8: invalid (PK_UNIT_INVALID)
    pl_library_unit **dependencies;   // dependency n at n - 1
    uint16_t dependency_count;
    uint16_t dependency_capacity;
    pl_library_unit *specification;   // of a package body
    struct kgl_object *object;        // the host's library-cache object of the unit, or null
    void *decoded_code;               // the interpreter's decoded form of its m-code, in the m-code set's heap
};

// ---- Lists of cells and the stores their cells come from. A cell store hands out its 50
// inline cells first, then 25 at a time from the heap its selector names: 0 to 7 the
// current unit's heaps, 252 the store's own heap, 254 the session heap, 255 the call heap.
typedef struct lis_cell {
    uintptr_t value;
    struct lis_cell *next;
} lis_cell;

enum { LIS_OWN_HEAP = 252, LIS_SESSION_HEAP = 254, LIS_CALL_HEAP = 255 };
typedef struct lis_cell_store {
    uint8_t selector;
    kg_heap *heap;
    lis_cell *free;
    lis_cell cells[50];
} lis_cell_store;

void lis_init_free_cells(psi_engine_context *ectx, lis_cell_store *store, uint8_t selector);
lis_cell *lis_new_value_cell(psi_engine_context *ectx, lis_cell_store *store, uint32_t value, lis_cell *list);
lis_cell *lis_new_ptr_cell(psi_engine_context *ectx, lis_cell_store *store, void *value, lis_cell *list);
lis_cell *lis_add_unique(psi_engine_context *ectx, lis_cell_store *store, uint32_t value, lis_cell *list);
lis_cell *lis_concat(psi_engine_context *ectx, lis_cell *a, lis_cell *b);
uintptr_t lisfst(psi_engine_context *ectx, const lis_cell *cell);
lis_cell *lislst(psi_engine_context *ectx, const lis_cell *cell);
uintptr_t lis_first_value(psi_engine_context *ectx, const lis_cell *list);
int32_t lis_count(psi_engine_context *ectx, const lis_cell *list);

// ---- Paged sequences: element n of at most 64 bytes lives in page n / 16 at slot n % 16;
// larger elements take a page each. Pages come from a sequence heap (ptmm).
typedef struct idl_seq_heap {
    uint32_t limit;
    psi_engine_context *ectx;
    kg_context *kctx;
    kg_heap *heap;
} idl_seq_heap;

typedef struct idl_sequence {
    int32_t last;              // -1 when empty
    uint32_t allocated;        // element slots in the pages held
    uint32_t element_size;
    uint32_t page_count;       // entries of the page table
    unsigned char **pages;
} idl_sequence;

void ptmm(idl_seq_heap *sh, kg_context *kctx, kg_heap *heap, psi_engine_context *ectx);
idl_sequence *idlseq_new(idl_seq_heap *sh, uint32_t element_size);
int32_t idlseq_append(idl_seq_heap *sh, idl_sequence *seq, const void *element);
void idlseq_append_all(idl_seq_heap *sh, idl_sequence *target, const idl_sequence *source);
int32_t idlseq_pop(idl_seq_heap *sh, idl_sequence *seq, void *element);
void idlseq_free(idl_seq_heap *sh, idl_sequence *seq);
void *idlseq_element(const idl_sequence *seq, int32_t n);
// A sequence of a cell list's values (4 bytes each) in list order; null when the heap refuses.
idl_sequence *idlseq_from_list(idl_seq_heap *sh, const struct lis_cell *list);

// ---- Growable byte buffers: the start moves when the buffer grows; offsets stay.
typedef struct bam_buffer {
    unsigned char *start;
    unsigned char *cursor;
    uint32_t capacity;
    uint32_t filled;          // the highest cursor offset ever reserved
    uint8_t heap_index;       // as for cell stores
} bam_buffer;

void bamini(psi_engine_context *ectx, uint8_t heap_index, bam_buffer *buffer);
void bamsub(psi_engine_context *ectx, bam_buffer *buffer, uint8_t value, int count);
void bamchk(psi_engine_context *ectx, bam_buffer *buffer, uint32_t n);
void bamrlc(psi_engine_context *ectx, bam_buffer *buffer, uint32_t n);
// bamini with a first size of its own (512 when 0); bam_realloc_buffer trims a buffer to its
// filled length, moving it to the heap the index names.
void bam_init_buffer(psi_engine_context *ectx, uint8_t heap_index, bam_buffer *buffer, uint32_t page_size);
void bam_realloc_buffer(psi_engine_context *ectx, bam_buffer *buffer, uint8_t heap_index);
// A buffer of entries 512-byte blocks on the call heap, positioned at its start.
bam_buffer *bamnew(psi_engine_context *ectx, uint32_t entries);

// ---- Paged arrays: element i at page i / 256, slot i % 256; pages never move.
typedef struct par_array {
    unsigned char **pages;
    uint32_t page_count;      // entries of the page table
    uint32_t count;           // elements the pages are known to cover
    uint32_t next_free;       // the next index the array's writer fills
    uint8_t heap_index;       // as for cell stores
    uint8_t shift;            // low four bits: log2 of the element size
} par_array;

void parini(psi_engine_context *ectx, par_array *array, uint8_t heap_index, int flag, uint32_t element_size);
void parchk(psi_engine_context *ectx, par_array *array, uint32_t n);
void *bam_get_ptr(psi_engine_context *ectx, const par_array *array, uint32_t n);

// ---- Messages of the file "PCM" through host slot 1 or 13, and the internal-error exit.
int32_t pcmmsg(psi_engine_context *ectx, int32_t number, int32_t severity, int32_t line, int32_t column,
               int32_t place, const char *text1, const char *text2, const char *text3, const char *text4);
int32_t pcmsg2(psi_engine_context *ectx, int32_t number, int32_t severity, int32_t line, int32_t column,
               int32_t code, const char *text);
// Formats a message into `out` of `size` bytes (internal error 55201 when its format and texts
// would not fit); the printed length through out_length.
void pcm_format_message(psi_engine_context *ectx, char *out, uint32_t *out_length, int32_t number, int32_t severity,
                        const char *text1, const char *text2, const char *text3, const char *text4, uint32_t size);
// Formats a message and hands it to host slot 13 (number, severity) when the host has one,
// else to slot 1 (number, kind); what the host answers.
intptr_t pcm_emit_message(psi_engine_context *ectx, int32_t number, int32_t severity, int32_t line, int32_t column,
                          int32_t reserved, const char *text1, const char *text2, const char *text3,
                          const char *text4);
void pcm_error_at_node(psi_engine_context *ectx, int32_t number, int32_t severity, uint32_t node,
                       const char *text1, const char *text2, const char *text3, const char *text4);
void pcm_note_at_node(psi_engine_context *ectx, int32_t number, uint32_t node, const char *text);
// Reports message 801 (707 with the flag) and raises kernel error 6544; returns at once only
// while raising is suppressed.
void pppjmp(psi_engine_context *ectx, int32_t number, uint32_t node, int flag);
void ph2_require_ptr(psi_engine_context *ectx, const void *pointer);

// ---- Library units (library_units.cpp).
pl_library_unit *pkalu(psi_engine_context *ectx, pl_library_unit **out);
// Makes the heaps and empty parts of the part sets the flags name (2 source, 4 DIANA,
// 8 PPCODE, 16 MPCODE); element 0 of every tree part is reserved.
void pkamh2(psi_engine_context *ectx, pl_library_unit *unit, uint32_t set_flags, int, int);
pl_part_ref *pkdlrf(psi_engine_context *ectx, pl_library_unit *unit, int set, uint32_t part);
uint32_t pl_udp(psi_engine_context *ectx, pl_library_unit *unit);
uint32_t ptfudp(psi_engine_context *ectx, pl_library_unit *unit);
pl_library_unit *pk_unit_of_node(psi_engine_context *ectx, uint32_t node);
pl_library_unit *ptg_get(psi_engine_context *ectx, uint32_t node);
uint16_t pkl2d(psi_engine_context *ectx, pl_library_unit *unit);
int32_t pk_dep_index(psi_engine_context *ectx, pl_library_unit *unit, uint16_t slot);
pl_library_unit *pl_don(psi_engine_context *ectx, pl_library_unit *unit, uint32_t number, int);
void pk_dependency_state(psi_engine_context *ectx, pl_library_unit *referencing, pl_library_unit *referenced);
char *pknam(psi_engine_context *ectx, pl_library_unit *unit);
// Copies in the session heap ("PK: Owner Name", "PK: Link Name"); null when the name has none.
char *pkownm(psi_engine_context *ectx, struct kgl_handle *handle);
char *pkndnm(psi_engine_context *ectx, struct kgl_handle *handle);
pl_library_unit *pk_spec_unit_of_body(psi_engine_context *ectx, pl_library_unit *unit);
int pk_find_standard(psi_engine_context *ectx, pl_library_unit **out, uint32_t *, uint32_t *);
// The session unit of that name (and owner, when one is given) that has its state; null when
// there is none, and for a name with a database link, as remote units are not loaded here.
pl_library_unit *pkls(psi_engine_context *ectx, const char *name, const char *owner, const char *link,
                      const char *text, uint32_t flags, int, uint32_t *, uint32_t *);
// One part of a dotted name as the stored-unit lookup takes it: its text (converted for the
// data dictionary) and the place of its node.
typedef struct pk_name_part {
    const char *text;
    int32_t line, column;
} pk_name_part;
// The stored unit a name of one part, or owner.object (first when the first part alone fails
// or the mode is nonzero), denotes; null after message 201 (severity 3) names the dotted name.
pl_library_unit *pk_resolve_name_parts(psi_engine_context *ectx, const pk_name_part *first, const pk_name_part *second,
                                       const pk_name_part *link, int32_t selection1, int32_t selection2, uint32_t,
                                       uint32_t, int32_t *parts_used, uint16_t access, uint8_t mode);
int pk_unit_state_check(psi_engine_context *ectx, pl_library_unit *unit);
// A unit the host keeps in its library cache (flag 4): while the host resolves names through
// its cache (a resolve step in its kernel vector and a cache set up), the session reaches
// such a unit only through the cache, never by its own list of units.
enum { PK_UNIT_STORED = 4 };
// A unit its host marked invalid (what it was compiled against has changed since): the
// privilege check answers that it is invalid, so no unit compiles against it.
enum { PK_UNIT_INVALID = 8 };
// The unit a library-cache handle holds (heap 0's data of its object), or null when the
// object does not exist or holds none.
pl_library_unit *pk_cache_unit(psi_engine_context *ectx, struct kgl_handle *handle);
// Unit load for the library cache: enters `unit` (a unit the host compiled and stored) or,
// when it is null, a new empty unit named as the handle, into the handle's object as a unit
// of that kind (9 specification, 11 body, ...), stored and in the unit table, for the host to
// fill (pkgcl); the unit through `out` when given. 1 when entered, 0 for a handle without
// an object.
int32_t pkilod(psi_engine_context *ectx, struct kgl_handle *handle, uint8_t kind, uint8_t lock_flags,
               pl_library_unit *unit, pl_library_unit **out);
// Unit edit for the library cache: the handle's unit is being replaced (a unit of that name
// compiled again), so the object lets go of it; the host then enters the new one with pkilod.
// 1 when it held one.
int32_t pkiedt(psi_engine_context *ectx, struct kgl_handle *handle);
// The privilege check of the current unit on a unit: accessible also when there is no current
// unit, no access is asked, the unit is a synonym (kind 5) or the session compiled it itself
// (it has no library-cache object); otherwise by the cache object's state and the host's
// access check (kglchk) of the access code over the columns (a 32-byte bitmap: bit 0 ROWLABEL,
// bit k the k-th column; null for the whole unit).
enum { PK_ACCESSIBLE = 0, PK_NO_PRIVILEGE = 1, PK_NOT_FOUND = 2, PK_INVALID = 3 };
int32_t pkprv(psi_engine_context *ectx, pl_library_unit *unit, const uint8_t *columns, uint16_t access,
              uint32_t node);
// A library-cache lookup request (from the model, when given) for owner.name@link of the kind
// in the namespace; the name record is kept in the work area.
struct kgl_request;
struct kgl_name;
void pkmds(psi_engine_context *ectx, struct kgl_request *out, const char *name, struct kgl_name *work,
           const char *owner, const char *link, const struct kgl_request *model, uint8_t kind, uint8_t name_space);
// The node's name text as the data dictionary keeps it (upper case in the session's language,
// the instance's default when the engine context names none), NUL-terminated in the buffer of
// `size` bytes and cut to fit; its length.
uint32_t pk_convert_name(psi_engine_context *ectx, char *buffer, uint32_t size, uint32_t node);
// SQL text number n (from 1) of the unit's m-code part set, where it stands in the part (not
// NUL-terminated; never assembled, so the allocated flag stays 0); 0 when there is no such text.
int32_t pkgsql(psi_engine_context *ectx, pl_library_unit *unit, uint32_t number, const char **text,
               uint32_t *length, uint8_t *allocated);

// ---- The tree store (tree_store.cpp): node ids carry the unit slot in their high half.
// Every accessor takes the tree description (diana.h) after the engine context.
typedef struct pl_tree_description pl_tree_description;
uint32_t trekin(psi_engine_context *ectx, uint32_t node);
uint32_t ptrkin(psi_engine_context *ectx, uint32_t node);
uint32_t ptkin(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node);
uint32_t ptg_nd(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
const char *ptg_tx(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
uint16_t ptg_u2(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
uint32_t ptg_u4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
int32_t ptg_s4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
uint32_t ptg_b4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
lis_cell *ptg_ls(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
uint8_t pig_fetch_u1(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
// A sequence (the AS_LIST of a sequence node, or of the node an attribute names) as cells
// of the engine context's list-cell store.
lis_cell *ptglnd(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
int32_t ptgsln(psi_engine_context *ectx, uint32_t sequence);
uint32_t ptgend(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t sequence, int32_t index);
void pip_store_nd(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  uint32_t value);
void pip_store_tx(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  const char *text);
void pip_store_u1(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  uint8_t value);
void pip_store_u2(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  uint16_t value);
void pip_store_s2(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  int16_t value);
void pip_store_u4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  uint32_t value);
void pip_store_s4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  int32_t value);
void pip_store_b4(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  uint32_t value);
void pip_store_ls(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  const lis_cell *list);
void pip_store_pt(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                  void *pointer);
void pip_merge_flags(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                     uint32_t bits);
uint32_t pid_alloc_node(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t kind, uint16_t slot);
uint32_t phd_new_node(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t kind, uint16_t slot);
// Low byte 1 when the node's kind has the attribute; the slot in bits 8 to 15.
uint32_t pid_attr_slot(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute);
uint32_t pid_require_attr(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node,
                          uint32_t attribute);
uint16_t pid_encode_value(psi_engine_context *ectx, uint32_t node, uint32_t value);
uint32_t phd_node_value(psi_engine_context *ectx, uint32_t node);
// Interns the text in the current unit's texts part (pkdlrf part 13 of the set in use).
uint32_t pid_intern_text(psi_engine_context *ectx, pl_part_ref *texts, const char *text);
uint16_t phdgln(psi_engine_context *ectx, uint32_t node);
uint16_t phdgco(psi_engine_context *ectx, uint32_t node);
void phd_set_line(psi_engine_context *ectx, uint32_t node, uint16_t line);
void phd_set_column(psi_engine_context *ectx, uint32_t node, uint16_t column);
void phd_copy_attrs(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t kind);

// ---- Services over the tree (tree_services.cpp).
extern const char *const *const scmfst;
uint32_t phd_find_enclosing(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, int count, ...);
uint32_t phd_final_designator(psi_engine_context *ectx, uint32_t name);
uint32_t phd_strip_qualifiers(psi_engine_context *ectx, uint32_t name);
uint32_t phd_name_target(psi_engine_context *ectx, uint32_t name);
int phd_trees_equal(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t a, uint32_t b, int mode,
                    int flag);
typedef struct ptf_state ptf_state;
ptf_state *ptf_state_new(psi_engine_context *ectx);
void ptf_state_set(psi_engine_context *ectx, ptf_state *state, uint32_t node);
uint32_t ptf_state_next(psi_engine_context *ectx, ptf_state *state);
void ptf_state_free(psi_engine_context *ectx, ptf_state *state);
uint32_t phd_expr_type(psi_engine_context *ectx, uint32_t node);
uint32_t phd_type_of(psi_engine_context *ectx, uint32_t node);
uint32_t phd_parent_type(psi_engine_context *ectx, uint32_t type);
uint32_t phd_predef_ancestor(psi_engine_context *ectx, uint32_t type);
uint32_t phd_expr_predef_ancestor(psi_engine_context *ectx, uint32_t node);
uint32_t phd_predef_family_spec(psi_engine_context *ectx, uint32_t type);
uint32_t phd_expr_predef_spec(psi_engine_context *ectx, uint32_t node);
uint32_t phd_type_family(psi_engine_context *ectx, uint32_t type, int32_t *family, uint8_t *has_family);
uint32_t phd_type_family_walk(psi_engine_context *ectx, uint32_t type, int32_t *family, uint8_t *flag,
                              uint32_t *constraint, uint32_t *word, int);
uint32_t phd_type_family_ext(psi_engine_context *ectx, uint32_t type, int32_t *cache_index, uint8_t *predefined,
                             uint32_t *constraint, uint32_t *not_null);
uint32_t phd_base_type_of(psi_engine_context *ectx, uint32_t node);
uint32_t phd_predef_type_spec(psi_engine_context *ectx, int32_t entry);
uint32_t ph2_predef_type_by_code(psi_engine_context *ectx, int32_t code);
int32_t phd_predef_class(psi_engine_context *ectx, uint32_t type);
int32_t phd_special_builtin(psi_engine_context *ectx, uint32_t definition, uint32_t call);
// The relation code of a subprogram's unit; no unit here carries one, so the code is 3 (none)
// and the answer 0 (no value reported).
int32_t phd_type_relation(psi_engine_context *ectx, uint32_t subprogram, int32_t *code);
int32_t phd_conversion_code(psi_engine_context *ectx, uint32_t a, uint32_t b);
void pk_noop_hook(psi_engine_context *ectx, pl_library_unit *unit, const char *text);
// Stores a sequence of 4-byte node ids as the node's sequence attribute.
void idlseq_to_array(psi_engine_context *ectx, const pl_tree_description *desc, uint32_t node, uint32_t attribute,
                     const idl_sequence *seq);

// ---- Symbol tables (symbol_tables.cpp), kept in part 8 of a unit's tree set. The record's
// first fields are in the order the wrapped-unit writer reads them.
typedef struct hsh_entry {
    uint16_t name;            // element of the name's text in the unit's texts part
    int16_t region;
    struct hsh_entry *next;
    int16_t node;             // node number in the table's unit
} hsh_entry;

typedef struct hsh_table {
    int16_t region_count;
    int16_t region_capacity;
    int16_t *parents;         // by region: its parent region, 0 for none
    int16_t *spec_regions;    // by region: the specification's region searched with it
    struct hsh_table *owner;  // the table that owns spec_regions (this one), or null
    uint32_t bucket_count;
    hsh_entry **buckets;
    pl_library_unit *unit;
    kg_heap *heap;
    struct hsh_table *specification;   // a package body's specification table
} hsh_table;

// A table of the unit with no region yet, stored in its part 8.
hsh_table *hsh_new_table(psi_engine_context *ectx, pl_library_unit *unit, uint32_t buckets, int16_t regions);
int32_t hsh_grow_tables(psi_engine_context *ectx, hsh_table *table, int32_t parent);
void hsh_put_symbol(psi_engine_context *ectx, const char *text, uint32_t node, int32_t region, int32_t own_region,
                    hsh_table *table);
lis_cell *hsh_find_name(psi_engine_context *ectx, const char *text, const hsh_table *table, int mode, int32_t region,
                        const hsh_table *base);
lis_cell *hsh_find_name_all(psi_engine_context *ectx, const char *text, const hsh_table *table, int mode,
                            int32_t region, const hsh_table *base);
uint32_t hsh_find_first(psi_engine_context *ectx, const char *text, const hsh_table *table, int mode, int32_t region,
                        const hsh_table *base);
int hsh_chain_contains(psi_engine_context *ectx, const hsh_table *table, int32_t region, int32_t current);
uint32_t hsh_decode_unit_ids(psi_engine_context *ectx, pl_library_unit *unit);

// ---- Unit images (unit_image.cpp): a unit's tree sets as bytes. pkrbf reads through a
// callback that answers the next part's element count and where its elements start.
typedef struct pk_image_reader {
    const unsigned char *cursor;
    const unsigned char *end;
} pk_image_reader;
typedef int32_t (*pk_reader_callback)(void *record, const unsigned char **block, void *unused);
extern const uint32_t pvsndw;
// The callback over a byte image: a big-endian count, then the elements.
int32_t pk_image_block(void *record, const unsigned char **block, void *unused);
void pkwbf(psi_engine_context *ectx, bam_buffer *out, pl_library_unit *unit, uint32_t set_flags);
// Reads an image into a fresh unit; internal error 56301 for input that ends short or runs
// on, 56317 for parts that do not fit together.
void pkrbf(psi_engine_context *ectx, pk_image_reader *record, pk_reader_callback callback, pl_library_unit *unit,
           uint32_t set_flags, int);
// A built-in unit's compiled image as the host's built-in package table points at it: the
// bytes the image writer made and their count.
typedef struct pk_builtin_image {
    const unsigned char *bytes;
    uint32_t length;
} pk_builtin_image;
// Loads the built-in unit of the unit's name and owner and of the kind (9 specification, 11
// body) from the host's built-in package table into the unit; 1 when loaded, 0 when the table
// holds no such unit.
int32_t pkgcl(psi_engine_context *ectx, pl_library_unit *unit, uint8_t kind, uint8_t lock_flags);

// ---- IDM nodes (idm_nodes.cpp): zero-filled chunks of the call heap whose first 16 bits
// are the kind; never freed one by one.
void *idm_node_new(psi_engine_context *ectx, uint16_t kind, uint32_t size);
void *idm_node_check(psi_engine_context *ectx, void *node, uint16_t kind);   // 74901
void *pdechk(psi_engine_context *ectx, void *node, uint16_t kind);           // 79001
// A code node read where the generator expects a node of the kind; a null node passes.
void *pdt_item_check(psi_engine_context *ectx, void *node, uint16_t kind);   // 75901

// The IDM text of a node graph: per kind its size and its fields in order.
enum { PBB_U8 = 1, PBB_U16 = 2, PBB_U32 = 4, PBB_POINTER = 8 };
typedef struct pbb_field {
    uint8_t type;
    uint16_t offset;          // from the node's start; the kind takes bytes 0 and 1
} pbb_field;
typedef struct pbb_kind {
    uint32_t size;            // 0: no such kind
    const pbb_field *fields;
    uint32_t field_count;
} pbb_kind;
typedef struct pbb_description {
    const pbb_kind *kinds;
    uint32_t kind_count;
} pbb_description;
// Fields go out and come in as a tag ('K' kind, 'V' value, 'N' null, 'R' node n, 'C' a node
// that follows) and a value; a reader answers 0 when the text ends or is not fields.
typedef void (*pbb_field_writer)(void *state, uint32_t tag, uint32_t value);
typedef int (*pbb_field_reader)(void *state, uint32_t *tag, uint32_t *value);
void pbbgtf_collect(psi_engine_context *ectx, void *root, const pbb_description *desc, pbb_field_writer writer,
                    void *state);                                                // 79210
void *pbb_read_sequences(psi_engine_context *ectx, const pbb_description *desc, pbb_field_reader reader,
                         void *state);                                           // 79214, 79210
// The text form: one field a line, the tag letter and the value in decimal.
typedef struct pbb_text_state {
    psi_engine_context *ectx;
    bam_buffer buffer;        // where the writer appends
    const unsigned char *cursor;
    const unsigned char *end; // what the reader reads
} pbb_text_state;
void pbb_text_writer(void *state, uint32_t tag, uint32_t value);
int pbb_text_reader(void *state, uint32_t *tag, uint32_t *value);

// ---- Index-table B-trees (index_btree.cpp): elements of one size by signed 32-bit key.
typedef struct plbt_allocator {
    void *(*allocate)(kg_context *ctx, kg_heap *heap, uint32_t size, const char *tag);
    void (*release)(kg_context *ctx, kg_heap *heap, void *p, const char *tag);
} plbt_allocator;
extern const plbt_allocator plbt_kgh_allocator;   // freeable chunks of the kernel heap

typedef struct plbt_node plbt_node;
typedef struct plbt_tree {
    kg_heap *heap;
    const plbt_allocator *allocator;
    uint32_t element_size;    // a multiple of 4
    uint16_t interior_fanout; // children of an interior node, odd
    uint16_t leaf_fanout;     // keys of a leaf, odd
    uint8_t out_of_line;      // elements in blocks of their own, which never move
    uint32_t depth;
    uint32_t count;
    int32_t first_key;
    int32_t last_key;
    plbt_node *root;
} plbt_tree;

// 78201 (interior) or 78202 (leaf) for a fan-out of 2 or less; an even one is counted up.
plbt_tree *plbt_node_create(psi_engine_context *ectx, kg_heap *heap, const plbt_allocator *allocator,
                            uint32_t element_size, uint32_t interior_fanout, uint32_t leaf_fanout, int out_of_line);
void *plbtgt(psi_engine_context *ectx, plbt_tree *tree, int32_t key);
void *plbtpt(psi_engine_context *ectx, plbt_tree *tree, int32_t key);
uint32_t plbt_count(psi_engine_context *ectx, const plbt_tree *tree);
int32_t plbt_first_key(psi_engine_context *ectx, const plbt_tree *tree);
int32_t plbt_last_key(psi_engine_context *ectx, const plbt_tree *tree);
int32_t plbt_next_key(psi_engine_context *ectx, plbt_tree *tree, int32_t key);
int32_t plbt_prior_key(psi_engine_context *ectx, plbt_tree *tree, int32_t key);
int32_t plbt_find_entry(psi_engine_context *ectx, plbt_tree *tree, int32_t key, void **element);
// The key at a 0-based position in key order; 78279 past the last.
int32_t plbt_nth_key(psi_engine_context *ectx, plbt_tree *tree, uint32_t position);
int plbt_exists(psi_engine_context *ectx, plbt_tree *tree, int32_t key);
void plbt_delete_key(psi_engine_context *ectx, plbt_tree *tree, int32_t key);
plbt_tree *plbt_copy_tree(psi_engine_context *ectx, const plbt_tree *source, kg_heap *heap,
                          const plbt_allocator *allocator);
void plbt_free_tree(psi_engine_context *ectx, plbt_tree *tree);

// ---- The standard type cache (engine_context.cpp).
int psi_fill_type_cache(psi_engine_context *ectx, int refill);
void psi_scope_table(psi_engine_context *ectx, pl_library_unit *unit, int refill);
uint32_t psi_scope_first(psi_engine_context *ectx, const char *name);

// The stand-in of a stack descriptor until frames exist: the first segment and the top.
struct psi_stack_descriptor {
    unsigned char *first_segment;
    unsigned char *top;
};

#ifdef __cplusplus
}
#endif
