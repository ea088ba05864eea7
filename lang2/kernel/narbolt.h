// narbolt, the generic kernel: the kg context with its error stack and protected regions,
// numbered error messages, the linked-list check and the kg heaps. Every entry takes the
// kg context first. Design notes: lang2/kernel/README.md.
#pragma once

#include <setjmp.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "kg_service_vector.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kg_message_facility kg_message_facility;
typedef struct kg_global_area kg_global_area;
typedef struct kg_error_frame kg_error_frame;
typedef struct kg_handler_barrier kg_handler_barrier;

enum { KGE_MAX_ERRORS = 32, KGE_ARGUMENT_BUFFER = 2048, KGE_NESTED_DUMP_LIMIT = 8 };

// Internal error numbers of the error stack.
enum {
    KGE_ERR_RESIGNAL_EMPTY = 17090,
    KGE_ERR_BAD_KIND = 17091,
    KGE_ERR_RESET_MARKED = 17092,
    KGE_ERR_FRAME_ORDER = 17099,
};

// Filled by the operating-system layer: code 0 means no error.
typedef struct kg_system_error_record {
    uint32_t code;
    uint32_t os_error;
    uint32_t additional;
} kg_system_error_record;

enum { KGE_KIND_SYSTEM = 1, KGE_KIND_CODE = 2 };
enum { KGE_FLAG_WHOLE_TEXT = 1, KGE_FLAG_MARKED = 2 };

typedef struct kg_error_entry {
    kg_message_facility *facility;
    uint8_t kind;
    uint8_t flags;
    union {
        struct {
            int32_t code;
            int32_t argument_count;
            char *arguments;        // tag byte, 4-byte host-order length, bytes; per argument
            int32_t argument_size;
        } e;
        kg_system_error_record system;
    } u;
} kg_error_entry;

typedef struct kg_error_part {
    kg_error_frame *innermost_frame;
    kg_handler_barrier *innermost_barrier;
    kg_error_entry entries[KGE_MAX_ERRORS];
    int32_t count;
    char argument_buffer[KGE_ARGUMENT_BUFFER];
    char *next_free;
    char *end;
    int32_t frame_depth;
    kg_message_facility *facility_root;
    int32_t nested_dump_count;
    uint32_t mark_request;
} kg_error_part;

// The record passed first to every kernel call; laid out by the kernel, filled by its owner.
struct kg_context {
    kg_global_area *global;
    kg_heap *top_heap;
    int32_t latch_nesting;
    uint32_t check_flags;
    int32_t heap_error_recursion;
    const char *current_comment;
    uint32_t page_size;
    const char *object_text;
    int32_t object_length;
    uint32_t object_word;
    kg_message_facility *default_facility;
    void *language_state;            // an ls_env of the language-support runtime, or null
    kg_error_part error;
    int32_t *event_word;
    const kg_service_vector *vector;
    int32_t *latching_enabled;
    uint32_t *clock_word;
    uint32_t fixed_capacity;
    uint32_t list_repairs;           // links kggchk completed
    // The library cache's per-process part (the private heap is top_heap).
    void *kgl_process_state;         // the local site's name and its cached length
    int32_t kgl_latch_count;
    struct kgl_latch_slot *kgl_latches;
    void *process;                   // handed to the vector's short-wait query
    void **owner_cells[4];           // current owners: user, session, call, transaction
    const struct kgss_type_table *state_types; // the host's state-object types
    struct kgi_process_state *kgi_state; // instantiation kinds, session heap and cursor cache
    // The current call's area, set by the host that runs the call: the name the call runs
    // under at its start, and the byte kept with it that gives the name's length.
    const struct kg_call_area *call_area;
};

typedef struct kg_call_area {
    char name[30];
    uint8_t length;
} kg_call_area;

// A protected region's frame: a local of the code that opens the region.
enum { KGE_FRAME_CATCHES_FATAL = 1, KGE_FRAME_OWNER_MARK = 2 };
struct kg_error_frame {
    kg_error_frame *previous;
    kg_message_facility *facility;   // facility of the error that unwound here
    jmp_buf context;
    uint8_t flags;
    int32_t code;                    // code the unwinding carries
    alignas(16) unsigned char unwind_storage[64];
};

struct kg_handler_barrier {
    kg_handler_barrier *previous;
    int32_t count;
    int32_t frame_depth;
    char *next_free;
};

// ---- The error stack (variable arguments: per argument a type word of int, 0 for a number
// followed by its value as int32_t, nonzero for a text followed by its length as int and a
// const char * to its bytes).
void kgefpi(kg_context *ctx);

void kgerev(kg_context *ctx, kg_message_facility *f, int32_t code, int n, va_list args);
void kgerec0(kg_context *ctx, kg_message_facility *f, int32_t code);
void kgerec1(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerec2(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerec3(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerec4(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerec5(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerec6(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerec7(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerec8(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerem(kg_context *ctx, kg_message_facility *f, int32_t code, const char *text, int length);

void kgerbv(kg_context *ctx, kg_message_facility *f, int32_t code, int n, va_list args);
void kgerbc0(kg_context *ctx, kg_message_facility *f, int32_t code);
void kgerbc1(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerbc2(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerbc3(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerbc4(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerbc5(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerbc6(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerbc7(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerbc8(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
void kgerbm(kg_context *ctx, kg_message_facility *f, int32_t code, const char *text, int length);

void kgersc(kg_context *ctx, const kg_system_error_record *record);
int kgecrs(kg_context *ctx, kg_message_facility *f, const kg_system_error_record *record);
void kgecss(kg_context *ctx, kg_message_facility *f, const kg_system_error_record *record);

[[noreturn]] void kgesev(kg_context *ctx, kg_message_facility *f, int32_t code, int n, va_list args);
[[noreturn]] void kgesec0(kg_context *ctx, kg_message_facility *f, int32_t code);
[[noreturn]] void kgesec1(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
[[noreturn]] void kgesec2(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
[[noreturn]] void kgesec3(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
[[noreturn]] void kgesec4(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
[[noreturn]] void kgesec5(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
[[noreturn]] void kgesec6(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
[[noreturn]] void kgesec7(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
[[noreturn]] void kgesec8(kg_context *ctx, kg_message_facility *f, int32_t code, ...);
[[noreturn]] void kgesem(kg_context *ctx, kg_message_facility *f, int32_t code, const char *text, int length);

void kgeriv(kg_context *ctx, kg_message_facility *f, int32_t number, int n, va_list args);
void kgeric0(kg_context *ctx, kg_message_facility *f, int32_t number);
void kgeric1(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgeric2(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgeric3(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgeric4(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgeric5(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgeric6(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgeric7(kg_context *ctx, kg_message_facility *f, int32_t number, ...);

// The kgesic family returns only when the host set event 30000 + number to level 999.
void kgesiv(kg_context *ctx, kg_message_facility *f, int32_t number, int n, va_list args);
void kgesic0(kg_context *ctx, kg_message_facility *f, int32_t number);
void kgesic1(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgesic2(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgesic3(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgesic4(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgesic5(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgesic6(kg_context *ctx, kg_message_facility *f, int32_t number, ...);
void kgesic7(kg_context *ctx, kg_message_facility *f, int32_t number, ...);

void kgeasi(kg_context *ctx, kg_message_facility *f, int32_t number, int kind, int n, ...);
[[noreturn]] void kgefic(kg_context *ctx, kg_message_facility *f, int32_t number);
[[noreturn]] void kgefec(kg_context *ctx, kg_message_facility *f, int32_t code);
[[noreturn]] void kgepop(kg_context *ctx, kg_message_facility *f, int32_t code);
[[noreturn]] void kgerse(kg_context *ctx);
void kgeres(kg_context *ctx);
void kgermsg(kg_context *ctx);
void kgeces(kg_context *ctx);
void kgedec(kg_context *ctx, int32_t n);
void kgedbc(kg_context *ctx);
int32_t kgegec(kg_context *ctx, int32_t n);
kg_message_facility *kgegef(kg_context *ctx, int32_t n);
int32_t kgegen(kg_context *ctx, int32_t n);
int kgegep(kg_context *ctx, int32_t n, int32_t argument, int *is_text, uint32_t *value, const char **pointer);
int32_t kgegbc(kg_context *ctx);
kg_message_facility *kgegbf(kg_context *ctx);
int32_t kgegbn(kg_context *ctx);
int kgegbp(kg_context *ctx, int32_t argument, int *is_text, uint32_t *value, const char **pointer);
int kgebav(kg_context *ctx, const kg_handler_barrier *barrier);
void kgespo(kg_context *ctx);
int kgefrp(kg_context *ctx);

// Steps of a protected region, for callers that open one by hand (kge_protected below does
// all of them). kge_enter_frame runs after the frame's context was saved and returned 0.
void kge_enter_frame(kg_context *ctx, kg_error_frame *frame);
void kge_leave_frame(kg_context *ctx, kg_error_frame *frame);
void kge_push_barrier(kg_context *ctx, kg_handler_barrier *barrier);
void kge_pop_barrier(kg_context *ctx, kg_handler_barrier *barrier);

// ---- Messages
struct kg_message_facility {
    const void *language;            // the facility's ls_handle
    void *messages;                  // its open ls_msgfile
    int32_t internal_code;
    int32_t fatal_code;
    kg_message_facility *left;
    kg_message_facility *right;
    const char *name;
    const char *language_name;
    const char *product;             // the product whose message file it opened
};

kg_message_facility *kgefaa(kg_context *ctx, const char *product, const char *facility, uint32_t option1,
                            uint32_t unused, const char *language, uint32_t option2, size_t cache_size,
                            int32_t internal_code, int32_t fatal_code);
void kgefaf(kg_context *ctx);
size_t kgebem(kg_context *ctx, int all, char *buffer, size_t length);
size_t kgemev(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, int n,
              va_list args);
size_t kgemem0(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code);
size_t kgemem1(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...);
size_t kgemem2(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...);
size_t kgemem3(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...);
size_t kgemem4(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...);
size_t kgemem5(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...);
size_t kgemem6(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...);
size_t kgemem7(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...);
size_t kgemem8(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t code, ...);
size_t kgemiv(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, int n,
              va_list args);
size_t kgemim0(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number);
size_t kgemim1(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, ...);
size_t kgemim2(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, ...);
size_t kgemim3(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, ...);
size_t kgemim4(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, ...);
size_t kgemim5(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, ...);
size_t kgemim6(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, ...);
size_t kgemim7(kg_context *ctx, char *buffer, size_t length, kg_message_facility *f, int32_t number, ...);
void kgedes(kg_context *ctx);
void kgedsa(kg_context *ctx);

// Substitutes up to `count` arguments into a message pattern (the placeholders of message
// texts); writes at most `limit` bytes, or only measures when limit is 0. Bytes written.
size_t kge_substitute(const char *pattern, size_t pattern_length, const char *const *arguments,
                      const size_t *lengths, size_t count, char *out, size_t limit, const void *language,
                      void *language_state);

// ---- Linked-list check
typedef struct kgg_link {
    struct kgg_link *next;
    struct kgg_link *previous;
} kgg_link;

enum { KGG_ERR_BAD_LIST = 1100, KGG_ERR_BAD_LINK = 1101 };

int kggchk(kg_context *ctx, kgg_link *header, kgg_link *link);
void kggdml(kg_context *ctx, const kgg_link *link, int wide);

// ---- kg heaps (heap.cpp and its neighbours hold the design notes)
typedef struct kgh_list {
    struct kgh_list *back;
    struct kgh_list *forward;
} kgh_list;

typedef struct kg_heap_bucket {
    uint32_t bound;
    uint32_t spare;
    kgh_list list;
} kg_heap_bucket;

typedef struct kg_heap_mark kg_heap_mark;
typedef struct kg_lru_area kg_lru_area;

// The descriptor; its buckets follow it directly in the caller's memory (KGH_HEAP_SIZE).
struct kg_heap {
    kg_heap *parent;
    uint32_t extent_size;
    void *owner;
    void *extents;
    void *current_permanent;
    kg_lru_area *lru;
    kg_heap_mark *marks;
    uint8_t recoverable;
    uint8_t flags;
    uint8_t bucket_count;
    uint8_t operation;
    void *new_extent;
    uint32_t new_extent_size;
    char name[16];
    int16_t extent_routine;
    int16_t heap_routine;
    int16_t notify_routine;
    int16_t extent_notify_routine;
    uint32_t spare;
};
#define KGH_HEAP_SIZE(buckets) (sizeof(kg_heap) + (buckets) * sizeof(kg_heap_bucket))

// Heap flags.
enum {
    KGH_FLAG_EXTENT_FREE = 1,
    KGH_FLAG_INITIALISED = 2,
    KGH_FLAG_PAGE_ALIGNED = 4,
    KGH_FLAG_PERM_AS_FREEABLE = 8,
    KGH_FLAG_GUARDED = 0x10,
};
// kghini options.
enum { KGH_OPTION_RECOVERABLE = 1, KGH_OPTION_PAGE_ALIGNED = 2 };
// Kinds: bits 12-15 of an allocation flags word.
enum {
    KGH_KIND_PERMANENT = 0x1000,
    KGH_KIND_FREEABLE = 0x2000,
    KGH_KIND_RECREATABLE = 0x3000,
    KGH_KIND_MARKED = 0x4000,
    KGH_ALLOC_ZERO = 0x1000000,
    KGH_ALLOC_PAGE_ALIGNED = 0x2000000,
    KGH_ROUTINE_NONE = 32767,
    KGH_SUBHEAP_EXTENT = 0xFFF,
};
// Check flags word.
enum {
    KGH_CHECK_LEVEL = 7,
    KGH_CHECK_FULL = 8,
    KGH_CHECK_GUARD_ALL = 0x100,
    KGH_CHECK_GUARD_PROCESS = 0x200,
    KGH_CHECK_NO_FILL = 0x1000,
    KGH_CHECK_ZERO_REQUEST = 0x2000,
};

// Undo logs of a recoverable heap's operation in progress.
typedef struct kgh_log_entry {
    void *address;
    uint64_t old_value;
    uint32_t width;       // 1, 2, 4 or 8 bytes
} kgh_log_entry;

enum { KGH_HEADER_LOG = 24, KGH_PREVIOUS_LOG = 16, KGH_LINK_LOG = 32 };

typedef struct kg_heap_recovery_state {
    kg_heap *heap;
    uint32_t operation_flags;
    void **result;
    void *unpin_data;
    void *unpin_latch;
    kg_heap *child;
    int32_t header_count;
    kgh_log_entry header_log[KGH_HEADER_LOG];
    int32_t previous_count;
    kgh_log_entry previous_log[KGH_PREVIOUS_LOG];
    int32_t link_count;
    kgh_log_entry link_log[KGH_LINK_LOG];
} kg_heap_recovery_state;

// Latch where-words of the latched entry points, in this order.
enum {
    KGH_WHERE_SMF, KGH_WHERE_FSH, KGH_WHERE_ALO, KGH_WHERE_ALP, KGH_WHERE_GHS, KGH_WHERE_ASP,
    KGH_WHERE_NSP, KGH_WHERE_FRE, KGH_WHERE_FEN_PERM, KGH_WHERE_FEN, KGH_WHERE_FRH, KGH_WHERE_RST,
    KGH_WHERE_FRU, KGH_WHERE_UPR, KGH_WHERE_CHK, KGH_WHERE_PRECHECK, KGH_WHERE_DMP, KGH_WHERE_SCN,
    KGH_WHERE_RSC, KGH_WHERE_SPARE, KGH_WHERE_FLUSH_TRY, KGH_WHERE_FLUSH_WAIT, KGH_WHERE_FLUSH_RELATCH,
    KGH_WHERE_COUNT
};

struct kg_global_area {
    kg_heap *shared_heap;
    void *heap_latch;
    kg_heap_recovery_state recovery;
    void *where[KGH_WHERE_COUNT];
    uint32_t top_check_descend;
    uint32_t fixed_count;
    void *fixed_table;
    // Called after every word a recoverable heap's operation logs, with the count logged in
    // the operation so far; null normally. A host's tests raise from it to cut operations
    // short at each step.
    void (*step_hook)(kg_context *, int32_t logged);
    // The library cache's shared part.
    void *kgl_parent_latch;          // the latch named "library cache"
    void *kgl_load_latch;
    struct kgl_area *library_cache;
    uint8_t kgl_lock_type;           // state-object type numbers of locks and pins
    uint8_t kgl_pin_type;
    uint8_t kgl_load_type;
    uint32_t kgl_where[16];          // call-site words handed to latch and post entries
    uint32_t kgl_instance_locks;     // nonzero enables the instance-lock paths
    uint32_t kgl_heap_check;
    uint32_t kgi_opens;              // cursor opens by number, and those that found a cursor
    uint32_t kgi_hits;
};

typedef struct kgh_flush_statistic {
    char comment[20];
    uint32_t size;
    uint32_t recreated;
    char object[32];
    uint32_t object_word;
    uint32_t clock;
} kgh_flush_statistic;

// The unpinned recreatable chunks of a heap: ring head H, transient chunks oldest to
// newest, separator S, recurrent chunks oldest to newest.
struct kg_lru_area {
    kgh_list head;
    kgh_list separator;
    uint32_t recurrent;
    uint32_t transient;
    uint64_t moves;
    uint64_t recreated;
    uint32_t reserved_threshold;
    uint32_t maximum_flush;
    uint64_t refused;
    uint32_t last_refused;
    uint64_t reserved_requests;
    uint64_t reserved_failures;
    uint32_t last_reserved_failure;
    uint32_t largest_reserved_failure;
    uint64_t flush_failures;
    uint32_t last_flush_failure;
    void *reserved_extents;
    kg_heap_bucket reserved_list;
    kg_heap_bucket spare;
    kgh_flush_statistic statistics[10];
};

struct kg_heap_mark {
    uint32_t magic;
    uint32_t spare;
    kg_heap_mark *next;
    void *permanent;
    kgh_list attached;
};

void kghini(kg_context *ctx, kg_heap *heap, uint32_t extent_size, kg_heap *parent, int16_t extent_routine,
            int16_t heap_routine, int16_t notify_routine, uint32_t bucket_count, const uint32_t *bucket_sizes,
            const uint32_t *bucket_kinds, uint32_t options, const char *name);
void kghinf(kg_context *ctx, kg_heap *heap, const kg_heap *template_heap, kg_heap *parent);
int kghispga(kg_context *ctx, const kg_heap *heap);
void *kghalo(kg_context *ctx, kg_heap *heap, uint32_t wanted, uint32_t minimum, uint32_t *size_out, void **result,
             uint32_t flags, void *hint, const char *comment);
void *kghalp(kg_context *ctx, kg_heap *heap, uint32_t size, int zero, void *hint, const char *comment);
void *kghalf(kg_context *ctx, kg_heap *heap, uint32_t size, int zero, void *hint, const char *comment);
void kghfre(kg_context *ctx, kg_heap *heap, void **data, uint32_t flags, const char *comment);
void kghfrf(kg_context *ctx, kg_heap *heap, void *data, const char *comment);
void kghfen(kg_context *ctx, kg_heap *heap, void *data, uint32_t kind, void **end, const char *comment);
void *kghgrw(kg_context *ctx, kg_heap *heap, void *data, uint32_t kind, uint32_t size, void *hint,
             const char *comment);
uint32_t kghlen(kg_context *ctx, kg_heap *heap, const void *data, uint32_t kind);
void kghaex(kg_context *ctx, kg_heap *heap, void *block, uint32_t length);

void kghing(kg_context *ctx);
void kghinp(kg_context *ctx, uint32_t page_size);
void kghevt(kg_context *ctx);
void kghcln(kg_context *ctx, void *unused1, void *unused2);

void kghfrh(kg_context *ctx, kg_heap *heap);
void kghrst(kg_context *ctx, kg_heap *heap, int free_all);
void kghfru(kg_context *ctx, kg_heap *heap);
void kghfrempty(kg_context *ctx, kg_heap *heap);
uint32_t kghghs(kg_context *ctx, kg_heap *heap, int latch);
uint32_t kghasp(kg_context *ctx, kg_heap *heap);
uint32_t kghnsp(kg_context *ctx, kg_heap *heap);
kg_heap_mark *kghmrk(kg_context *ctx, kg_heap *heap, void *hint);
void kghmkf(kg_context *ctx, kg_heap *heap, kg_heap_mark *mark, void *data);
void kghrsp(kg_context *ctx, kg_heap *heap, kg_heap_mark *mark);

// Prints the heap error report (memory around the address, recovery state, heap dump) and
// signals internal error `number` with the address; it does not return.
void kgh_internal_error(kg_context *ctx, kg_heap *heap, int32_t number, const void *address);

void kghlru(kg_context *ctx, kg_heap *heap, kg_lru_area *lru);
void kghrsv(kg_context *ctx, kg_heap *heap, uint32_t total, uint32_t threshold);
void kghsmf(kg_context *ctx, kg_heap *heap, uint32_t size);
void kghpir(kg_context *ctx, kg_heap *heap, void *data, int use);
void kghupr(kg_context *ctx, kg_heap *heap, void *data, void *latch);
void kghfsh(kg_context *ctx, kg_heap *heap);
uint32_t kghfex(kg_context *ctx, kg_heap *sub_heap);
uint32_t kghckf(kg_context *ctx, kg_heap *heap);
void kgh_unpin_first_extent(kg_context *ctx, kg_heap *sub_heap, void *owner, void *latch);
void kgh_mark_first_extent(kg_context *ctx, kg_heap *sub_heap, int use);
int kgh_first_extent_pinned(kg_context *ctx, kg_heap *sub_heap);

// Fixed-size allocation lists, registered in the global area's table.
typedef struct kghx_free_list {
    kg_heap *heap;
    uint32_t element_size;
    uint32_t flags;
    void *owner;
    char name[16];
    void *free_list;          // first free element; free elements link through their first word
    uint32_t options;
    uint32_t operation_flags;
    void **operation_variable;
    void *operation_element;
    void *batch_position;
    void *callback;
} kghx_free_list;

enum { KGHX_KEEP_FIRST_WORD = 1, KGHX_HEAP_DESCRIPTORS = 2 };

typedef struct kghx_heap_pool {
    kg_heap *heap;
    const kg_heap *template_heap;
    uint32_t descriptor_size;
    uint16_t made;
    const char *name;
    void *free_list;
} kghx_heap_pool;

void kghxrsvfl(kg_context *ctx, uint32_t n);
kghx_free_list *kghxrg(kg_context *ctx, kg_heap *heap, uint32_t element_size, uint32_t flags, void *owner,
                       const char *name, uint32_t options);
void *kghxal(kg_context *ctx, kghx_free_list *list, void **variable, uint32_t flags);
void kghxfr(kg_context *ctx, kghx_free_list *list, void **variable, uint32_t flags);
uint32_t kghxcb(kg_context *ctx, kg_heap *heap, void *callback_data);
void kghxur(kg_context *ctx, kghx_free_list *list);
void kghxcu(kg_context *ctx, void *unused, void *owner);
kghx_heap_pool *kghxhrg(kg_context *ctx, kg_heap *heap, const kg_heap *template_heap, uint32_t descriptor_size,
                        const char *name);
kg_heap *kghxhal(kg_context *ctx, kghx_heap_pool *pool);
void kghxhfr(kg_context *ctx, kghx_heap_pool *pool, kg_heap *descriptor);
void kghxhdr(kg_context *ctx, kghx_heap_pool *pool);

// Scan routine: (context, heap, argument, chunk, size, type, description, recreate routine
// offset, sub-heap or null).
typedef void (*kgh_scan_fn)(kg_context *, kg_heap *, void *argument, void *chunk, uint32_t size, const char *type,
                            const char *description, uint16_t routine, kg_heap *sub_heap);
void kghscn(kg_context *ctx, kg_heap *heap, kgh_scan_fn routine, void *argument);
void kghrsc(kg_context *ctx, kg_heap *heap, kgh_scan_fn routine, void *argument);
void kgh_protect_heap(kg_context *ctx, kg_heap *heap, int mode, void *owner);
void kgh_check_heaps(kg_context *ctx, kg_heap *heap);
void kgh_check_chunk_chain(kg_context *ctx, kg_heap *heap, void *chunk);
void kgh_undo(kg_context *ctx, kg_heap *heap);
typedef void (*kgh_apply_fn)(kg_context *, kg_heap *);
void kghrcappl(kg_context *ctx, kg_heap *heap, kgh_apply_fn routine, int to_self);
void kghrcfrmt(kg_context *ctx, kg_heap *heap, int recursive);

void kghchk(kg_context *ctx, kg_heap *heap);
void kghdmp(kg_context *ctx, kg_heap *heap, int contents);

// ---- Memory dump: 32-bit words in hexadecimal, eight to a line, through `print`.
void kghmemdmp(kg_context *ctx, kg_print_fn print, const void *start, size_t length);

// ---- Services of the kernel's own layer
int kg_memory_unreadable(const void *address, size_t length);
typedef int (*kg_os_error_callback)(void *user, uint32_t code, int argument_count);
int kg_os_error_translate(const kg_system_error_record *record, kg_os_error_callback callback, void *user);

#ifdef __cplusplus
}

// A protected region run from C++: the body runs with a frame linked; an error that
// unwinds to the frame runs destructors of the body's frames, then the handler runs with
// the code inside its barrier (flags: KGE_FRAME_CATCHES_FATAL). Returns 0 after a normal exit, else the code.
// Rule for the body: it must not be noexcept on the way to a kernel call that can unwind,
// and a catch (...) on that way must rethrow. Kernel errors are not C++ exceptions: no catch
// clause sees them.
namespace narbolt_detail {
template <class Body>
[[gnu::noinline]] void run_body(Body &body)
{
    body();
}
} // namespace narbolt_detail

template <class Body, class Handler>
int kge_protected(kg_context *ctx, Body &&body, Handler &&handler, uint8_t flags = 0)
{
    kg_error_frame frame;
    frame.flags = flags;
    if (setjmp(frame.context) == 0) {
        kge_enter_frame(ctx, &frame);
        narbolt_detail::run_body(body);
        kge_leave_frame(ctx, &frame);
        return 0;
    }
    const int code = frame.code;
    kg_handler_barrier barrier;
    kge_push_barrier(ctx, &barrier);
    handler(code);
    kge_pop_barrier(ctx, &barrier);
    return code;
}
#endif
