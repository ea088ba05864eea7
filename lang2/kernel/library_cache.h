// The library cache of narbolt: the shared directory of library objects reached through
// handles unique per namespace and name, with the latches that guard them, their locks and
// pins. Every entry takes the kg context first. Design notes: lang2/kernel/README.md.
#pragma once

#include "narbolt.h"
#include "state_objects.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    KGL_MAX_LATCHES = 67,
    KGL_SIZE_INDEXES = 10,
    KGL_NAMESPACES = 16,
    KGL_COUNTERS = 11,
    KGL_PAGE_BUCKETS = 256,
    KGL_DIRECTORY_PAGES = 513,
    KGL_NAME_PIECE = 512,            // cursor-name bytes kept in the handle and in each chain chunk
};

// Internal error numbers of the library cache.
enum {
    KGL_ERR_BAD_START = 17038,
    KGL_ERR_GROWTH = 17033,
    KGL_ERR_WRONG_LATCH = 17059,
    KGL_ERR_RECOVERY_PENDING = 17060,
    KGL_ERR_HANDLES_LEFT = 17066,
    KGL_ERR_HANDLE_HELD = 17070,
    KGL_ERR_NOT_LATCHED = 17031,
    KGL_ERR_LOCK_MODE = 17000,
    KGL_ERR_NO_OWNER = 17001,
    KGL_ERR_ANONYMOUS_KIND = 17002,
    KGL_ERR_DEPENDENCY = 17003,
    KGL_ERR_KIND = 17004,
    KGL_ERR_WEAKER_LOCK = 17005,
    KGL_ERR_PIN_MODE = 17006,
    KGL_ERR_PIN_NO_OWNER = 17007,
    KGL_ERR_CACHED_PIN = 17008,
    KGL_ERR_WEAKER_PIN = 17009,
    KGL_ERR_CGA = 17013,
    KGL_ERR_LOCK_COUNT = 17018,
    KGL_ERR_INIT_MODE = 17029,
    KGL_ERR_UNPIN_COUNT = 17034,
    KGL_ERR_UNPIN_ALL_COUNT = 17039,
    KGL_ERR_LOCK_HANDLE = 17051,
    KGL_ERR_RELEASE_COUNT = 17067,
    KGL_ERR_HEAP_HELD = 17068,
    KGL_ERR_TOO_MANY_LOADS = 17069,
    KGL_ERR_GET_FAILED = 17071,
    KGL_ERR_BLOCK_HELD = 17074,
    KGL_ERR_PIN_HEAPS = 17075,
    KGL_ERR_EXCLUSIVE_OWNER = 17076,
    KGL_ERR_DOWNGRADE = 17077,
    KGL_ERR_MORE_HEAPS = 17078,
    KGL_ERR_CACHED_PIN_COUNT = 17083,
    KGL_ERR_HEAP0_UNPINNED = 17257,
    KGL_ERR_NOT_CACHE_LATCH = 17255,
    KGL_ERR_AUTH_SIZE = 17041,
    KGL_ERR_TABLE_OWNER = 17043,
    KGL_ERR_DEPENDENCY_MODE = 17044,
    KGL_ERR_DEPENDENCY_ENTRY_MODE = 17045,
    KGL_ERR_ACCESS_MODE = 17047,
    KGL_ERR_ACCESS_TYPES = 17048,
    KGL_ERR_TRANSLATION_MODE = 17050,
    KGL_ERR_CHILD_NAMED = 17033,
    KGL_ERR_FREE_UNLATCHED = 17073,
};

// Lock and pin modes.
enum { KGL_MODE_NONE, KGL_MODE_NULL, KGL_MODE_SHARE, KGL_MODE_EXCLUSIVE };

// Owner kinds: which of the context's owner cells a lock or pin belongs to.
enum { KGL_OWNER_SESSION, KGL_OWNER_TRANSACTION, KGL_OWNER_CALL, KGL_OWNER_USER };

// Request kinds, flags and statuses.
enum { KGL_BY_NAME, KGL_BY_DEPENDENCY, KGL_BY_CHILD, KGL_BY_HANDLE, KGL_ANONYMOUS, KGL_BY_READ_ONLY_DEPENDENCY };
enum {
    KGL_REQ_RON = 1u << 0,
    KGL_REQ_REM = 1u << 1,
    KGL_REQ_FIX = 1u << 2,
    KGL_REQ_CGA = 1u << 3,
    KGL_REQ_NEW_LOCK = 1u << 4,
    KGL_REQ_FIND_FREE = 1u << 5,
    KGL_REQ_WEAKER_LOCK_OK = 1u << 6,
    KGL_REQ_NO_NEW_LOCK = 1u << 7,
    KGL_REQ_MUST_EXIST = 1u << 8,
    KGL_REQ_FAIL_INVALID = 1u << 9,
    KGL_REQ_HEAPS_PRESENT = 1u << 10,
    KGL_REQ_EXISTENCE = 1u << 11,
    KGL_REQ_NO_NEW_PIN = 1u << 12,
    KGL_REQ_EXECUTE = 1u << 13,
    KGL_REQ_WEAKER_PIN_OK = 1u << 14,
    KGL_REQ_NO_WAIT = 1u << 15,
    KGL_REQ_LOAD_NOT_LOCAL = 1u << 16,
    KGL_REQ_RELOAD_INVALID = 1u << 17,
    KGL_REQ_RELOAD_UNAUTHORISED = 1u << 18,
    KGL_REQ_NO_TRANSLATION = 1u << 24,
    KGL_REQ_PN0 = 1u << 25,
};
enum {
    KGL_STATUS_DONE = 0,
    KGL_STATUS_INVALID = 1,
    KGL_STATUS_NOT_EXIST = 2,
    KGL_STATUS_UNKNOWN = 3,
    KGL_STATUS_BROKEN = 4,
    KGL_STATUS_NOT_PRESENT = 5,
    KGL_STATUS_NOT_HELD = 6,
    KGL_STATUS_NO_LOADER = 8,
    KGL_STATUS_WEAKER = 9,
    KGL_STATUS_EXISTS = 11,
    KGL_STATUS_WOULD_WAIT = 12,
    KGL_STATUS_CYCLE = 13,
};

// Object flags and statuses.
enum {
    KGL_OBJ_EXS = 0x0001,
    KGL_OBJ_NEX = 0x0002,
    KGL_OBJ_LOC = 0x0004,
    KGL_OBJ_CRT = 0x0010,
    KGL_OBJ_ALT = 0x0020,
    KGL_OBJ_DRP = 0x0040,
    KGL_OBJ_PRG = 0x0080,
    KGL_OBJ_UPD = 0x0100,
    KGL_OBJ_NRC = 0x0400,
    KGL_OBJ_BOW = 0x1000,
    KGL_OBJ_REA = 0x4000,
    KGL_OBJ_NOA = 0x8000,
    KGL_OBJ_CHANGES = 0x0170,
};
enum { KGL_VALD = 1, KGL_AERR, KGL_CERR, KGL_UNAU, KGL_INVL, KGL_KPTS };
enum { KGL_TYPE_NEXS = 10 };

// Statistics counters of a namespace.
enum { KGL_GETS, KGL_GET_HITS, KGL_PINS, KGL_PIN_HITS, KGL_RELOADS, KGL_INVALIDATIONS };

// Handle flags.
enum {
    KGL_HANDLE_LRG = 1u << 0,
    KGL_HANDLE_RON = 1u << 16,
    KGL_HANDLE_REM = 1u << 17,
    KGL_HANDLE_FIX = 1u << 18,
    KGL_HANDLE_CGA = 1u << 19,
    KGL_HANDLE_OBS = 1u << 22,
    KGL_HANDLE_KEP = 1u << 23,
    KGL_HANDLE_SEC = 1u << 24,
    KGL_HANDLE_SML = 1u << 25,
    KGL_HANDLE_FUL = 1u << 26,
    KGL_HANDLE_FUP = 1u << 27,
    KGL_HANDLE_PN0 = 1u << 28,
    KGL_HANDLE_USE = 1u << 29,
    KGL_HANDLE_MED = 1u << 30,
    KGL_HANDLE_FRE = 1u << 31,
};

// Area flags.
enum { KGL_AREA_LOCK_IL = 1, KGL_AREA_PIN_IL = 2, KGL_AREA_INVALIDATION_IL = 4, KGL_AREA_NAMED_ALLOCATORS = 8 };

// Recovery codes of the operations that change several links under a latch.
enum {
    KGL_RECOVER_GROWTH = 1,
    KGL_RECOVER_HANDLE = 4,
    KGL_RECOVER_BREAK = 6,
    KGL_RECOVER_GRANT = 7,
    KGL_RECOVER_REFERENCE = 9,
    KGL_RECOVER_DATA_PINS = 10,
    KGL_RECOVER_SWAP = 12,
    KGL_RECOVER_KEEP = 14,
    KGL_RECOVER_TWO_LATCHES = 15,
};

// Call-site words of the global area's kgl_where table.
enum {
    KGL_WHERE_LOOKUP,
    KGL_WHERE_BY_HASH,
    KGL_WHERE_PARENT,
    KGL_WHERE_SESSION,
    KGL_WHERE_HANDLE_FREE,
    KGL_WHERE_WAIT,
    KGL_WHERE_POST,
    KGL_WHERE_FREE,
    KGL_WHERE_LOAD,
};

typedef struct kgl_object kgl_object;

// The caller's description of a name.
struct kgl_name {
    uint32_t name_length;
    uint8_t owner_length;
    uint8_t link_length;
    uint8_t fourth_length;
    const char *name;
    const char *owner;
    const char *link;
    const uint8_t *timestamp;        // 7 bytes or null
    const char *fourth;
};

// The rest of a long cursor name.
typedef struct kgl_name_chunk {
    struct kgl_name_chunk *next;
    uint32_t length;
    char text[KGL_NAME_PIECE];
} kgl_name_chunk;

// Follows its handle directly; the texts follow it: name, owner, link, fourth part.
typedef struct kgl_name_record {
    uint32_t hash;
    char lock_prefix[2];
    char pin_prefix[2];
    uint32_t lock_words[2];
    uint32_t pin_words[2];
    uint8_t flags;                   // 1 TIM, 2 PTM
    uint8_t timestamp[7];
    uint8_t previous_timestamp[7];
    uint32_t name_length;            // bytes of the name kept here
    uint8_t owner_length;
    uint8_t link_length;
    uint8_t fourth_length;
    kgl_name_chunk *overflow;
} kgl_name_record;

typedef struct kgl_handle {
    kgg_link chain;                  // bucket or anonymous list
    kgg_link references;
    kgg_link lock_owners;
    kgg_link lock_waiters;
    kgg_link locks_in_transit;
    kgg_link pin_owners;
    kgg_link pin_waiters;
    uint32_t flags;
    uint8_t pin_il_requested;
    uint8_t pin_il_granted;
    uint8_t pin_il_flags;
    uint8_t pin_il_release;
    uint32_t invalidation_key;
    uint32_t invalidation_timestamp;
    uint8_t invalidation_mode;
    uint8_t loaded_heaps;
    uint8_t kept_heaps;
    uint8_t lock_mode;
    uint8_t pin_mode;
    uint8_t present_heaps;
    uint8_t fourth_mask;
    kgl_name_record *name;
    uint8_t name_space;
    kgl_object *object;
    uint32_t word;
    uint32_t invalidations;
    uint32_t executions;
    kgg_link pins_in_transit;
    int32_t latch_index;
} kgl_handle;

// One operation slot of a latch's recovery record.
typedef struct kgl_recovery_slot {
    uint8_t code;
    void *operands[3];
} kgl_recovery_slot;

typedef struct kgl_recovery_record {
    kgl_recovery_slot slots[3];
} kgl_recovery_record;

typedef struct kgl_directory {
    kgg_link *pages[KGL_DIRECTORY_PAGES];
    uint32_t count;
    uint32_t size;
    uint8_t multiplier;
} kgl_directory;

struct kgl_latch_slot {
    void *latch;
    uint8_t held;
};
typedef struct kgl_latch_slot kgl_latch_slot;

typedef struct kgl_area {
    kgl_directory *directory;
    int32_t latch_count;
    unsigned char *latches;          // n bodies of the vector's latch size
    kgl_recovery_record *records;    // n + 1, then the spare slot
    kgl_recovery_record *parent_record;
    kgl_recovery_slot *spare_slot;
    kgg_link *anonymous;             // n list heads
    kgg_link *further;               // n list heads
    uint32_t *words[3];              // three arrays of n words
    uint32_t statistics[KGL_NAMESPACES][KGL_COUNTERS];
    uint8_t flags;
    kghx_free_list **pin_allocators;
    kghx_free_list **lock_allocators;
    kghx_free_list *load_lock_allocator;
    kghx_free_list **object_allocators;
    kghx_free_list **small_handles;
    kghx_free_list **medium_handles;
    kghx_free_list **large_handles;
    kghx_free_list **anonymous_handles;
    // Raised each time a dependency entry is marked invalid: an object found to stand on no
    // such entry keeps the count it was found at, and is not looked through again until then.
    uint32_t dependency_breaks;
} kgl_area;

// The object a handle points to once it exists (its life cycle is built on top of this).
typedef struct kgl_data_block {
    kg_heap *heap;
    uint16_t pin_count;
    uint8_t change;
    void *data;
    uint8_t flags;                   // 1 process memory, 2 parent is the private heap, 4 the call heap
} kgl_data_block;

struct kgl_object {
    kgl_handle *handle;
    void *tables;
    uint8_t load_mode;
    uint16_t flags;
    uint8_t status;
    uint8_t pflags;
    uint8_t type;
    kgl_data_block *blocks[8];
    uint32_t unbroken_at;            // the area's dependency_breaks + 1 when last found unbroken
};

// A lock and a pin: state objects under their owner, linked into one of the handle's lists.
typedef struct kgl_pin kgl_pin;
enum { KGL_LOCK_BRO = 1, KGL_LOCK_CBB = 2, KGL_LOCK_PNC = 4, KGL_LOCK_PNS = 8, KGL_LOCK_CGA = 16 };
typedef struct kgl_lock {
    kgss_object state;
    kgg_link link;                   // lock owners, waiters or in transit
    void *user;
    void *session;
    kgl_handle *handle;
    kgl_pin *call_pin;               // cached pin of call-kind pins (PNC)
    uint8_t count;                   // references: 254 saturated, 0 and 255 invalid
    uint8_t mode;
    uint8_t requested;
    uint8_t flags;
    uint32_t word;
    kgl_pin *session_pin;            // cached pin of session-kind pins (PNS)
} kgl_lock;

enum { KGL_PIN_PRIVATE = 1, KGL_PIN_BUILDS = 2 };
struct kgl_pin {
    kgss_object state;
    kgg_link link;                   // pin owners, waiters or in transit
    void *user;
    void *session;
    kgl_handle *handle;
    kgl_lock *lock;
    uint8_t count;
    uint8_t mode;
    uint8_t requested;               // nonzero while waiting
    uint8_t heaps;                   // data blocks this pin holds
    uintptr_t session_value;
    uint8_t flags;
};

// The load lock an object's heaps are built under.
typedef struct kgl_load_lock {
    kgss_object state;
    kgl_object *object;
} kgl_load_lock;

// What a get and a pin are asked for (zeroed by the caller first).
typedef struct kgl_request {
    void *host;                      // host area: the current pin for kglpnm
    uint8_t host_flags;              // host area: KGL_REMOTE_RETRY
    uint8_t pinned_heaps;            // host area: heaps kglpnm pinned
    uint8_t kind;
    uint8_t name_space;
    uint16_t index;
    const kgl_name *name;
    kgl_handle *handle;
    uint32_t flags;
    uint8_t status;
    uint8_t spare;
    uint8_t heaps;                   // to pin, bit i = data block i
    uint8_t write_heaps;
    uint8_t no_code;
    uint32_t hash;
} kgl_request;
enum { KGL_REMOTE_RETRY = 1 };

// The state-object routines of locks, pins and load locks, for the host's type table.
extern const kgss_routine kgllko[];
extern const kgss_routine kglpno[];
extern const kgss_routine kglllo[];

// An object's tables (in its heap 0): entry i in page i / 16 at position i mod 16.
enum {
    KGL_TAB_DEPENDENCIES,
    KGL_TAB_CHILDREN,
    KGL_TAB_AUTHORIZATIONS,
    KGL_TAB_ACCESSES,
    KGL_TAB_TRANSLATIONS,
    KGL_TAB_READ_ONLY,
    KGL_TABLES,
    KGL_TABLE_PAGE = 16,
};
typedef struct kgl_table {
    void ***directory;               // pages of KGL_TABLE_PAGE entry pointers
    uint16_t size;
    uint16_t count;
    uint16_t entry_size;             // authorizations: 0 until the first entry
} kgl_table;
typedef struct kgl_tables {
    kgl_table table[KGL_TABLES];
} kgl_tables;

// Dependency, read-only dependency and child entries, linked into the referenced handle's
// reference list.
enum { KGL_REF_DEP = 1, KGL_REF_CHL = 2, KGL_REF_INV = 4, KGL_REF_DRT = 8, KGL_REF_ITM = 16, KGL_REF_ROD = 32 };
typedef struct kgl_reference {
    kgg_link link;
    kgl_handle *handle;
    uint8_t flags;
    kgl_object *owner;               // dependency entries
    uint16_t position;
} kgl_reference;

enum { KGL_COLUMN_SET_BYTES = 32 };
typedef struct kgl_access {
    uint8_t column_list;
    uint8_t *columns;                // KGL_COLUMN_SET_BYTES, kept once allocated
    uint16_t dependency;
    uint16_t types;
} kgl_access;

typedef struct kgl_translation {
    kgl_handle *first;
    kgl_handle *final;
} kgl_translation;

// Heap 5's lists: compile errors and the argument descriptions of subprograms.
typedef struct kgl_error_item {
    struct kgl_error_item *next;
    uint32_t value;
    uint16_t value16;
    uint16_t length;
    char text[];
} kgl_error_item;
typedef struct kgl_argument {
    const char *name;
    uint8_t name_length;
    uint16_t first_attribute;
    uint16_t number;
    uint16_t second_attribute;
    uint16_t third_attribute;
    uint32_t fourth_attribute;
    uint8_t attribute_bytes[4];
    struct kgl_argument *next;
    char text[];
} kgl_argument;
typedef struct kgl_subprogram {
    const char *name;
    uint8_t name_length;
    uint16_t overload;
    uint16_t arguments;
    kgl_argument *first;
    struct kgl_subprogram *next;
    char text[];
} kgl_subprogram;
typedef struct kgl_error_list {
    uint32_t count;
    kgl_error_item *first;
    kgl_error_item *last;
    kgl_subprogram *subprograms;
} kgl_error_list;

// The per-process state the context points to: the local site's dotted name, fetched once.
enum { KGL_LOCAL_NAME_SIZE = 256 };
typedef struct kgl_process_state {
    char local_name[KGL_LOCAL_NAME_SIZE];
    uint32_t local_length;           // 0 until fetched
} kgl_process_state;

extern const int32_t kglhts[KGL_SIZE_INDEXES + 1];
extern const uint8_t kglcmx[8];
extern const char kglmod[6];
extern const char kglnsp[KGL_NAMESPACES][10];

int32_t kglsgi(kg_context *ctx, int32_t latches, int32_t size_index);
void kglpgi(kg_context *ctx);
void kglsmi(kg_context *ctx, int lock, int pin, int invalidation);
void kglssi(kg_context *ctx, void *slot);
void kglssr(kg_context *ctx, void *slot);
void kglshu(kg_context *ctx);
void kglilf(kg_context *ctx);
void kgl_instance_lock_ids(kgl_handle *handle);
void kglhin(kg_context *ctx, kgl_data_block *block, uint32_t extent_size, const char *comment);
kgl_handle *kgl_find_or_create_handle(kg_context *ctx, const kgl_name *name, uint8_t name_space, uint32_t flags,
                                      int mode, int hash_given, uint32_t hash);
kgl_handle *kgl_find_handle_by_hash(kg_context *ctx, kgl_handle *handle, uint32_t hash);
uint32_t kglhths(const kgl_name *name, uint8_t name_space);
int32_t kgl_create_hash_directory(kg_context *ctx, int32_t size_index);
void kgl_grow_hash_directory(kg_context *ctx);
kgl_handle *kglhdal(kg_context *ctx, const kgl_name *name, uint8_t name_space, uint32_t flags, kgg_link *bucket,
                    uint32_t hash, int32_t latch_index);
uint32_t kglhdd(kg_context *ctx, kg_heap *heap, void *handle);
uint32_t kglnao(kg_context *ctx, const kgl_name_record *record, void *unused, int zero);
int kglnaoc(kg_context *ctx, const kgl_name_record *record, const char *text);
void kgl_free_latches(kg_context *ctx, int32_t a, int32_t b);
void kglpdn(kg_context *ctx, const char *text, uint32_t length, char *out, uint32_t *out_length, uint32_t *consumed);
uint32_t kgl_local_name(kg_context *ctx, const char **text);
[[noreturn]] void kgl_signal_with_name(kg_context *ctx, const kgl_handle *handle, int32_t code);
size_t kgl_message_with_name(kg_context *ctx, const kgl_handle *handle, int32_t code, char *buffer, size_t size);

// Gets, locks and releases.
kgl_handle *kglget(kg_context *ctx, kgl_request *request, uint8_t mode, int owner_kind, kgl_lock **lock_out);
void kglrls(kg_context *ctx, kgl_lock **cell);
void kglrel(kg_context *ctx, kgl_lock **cell);
void kglrla(kg_context *ctx, int owner_kind);
kgl_handle *kglgob(kg_context *ctx, kgl_request *request, uint8_t lock_mode, uint8_t pin_mode, int lock_kind,
                   int pin_kind, kgl_lock **lock_out, kgl_pin **pin_out);
kgl_lock *kgllkal(kg_context *ctx, kgl_handle *handle, uint8_t mode, void *owner, int execution);
void kgl_free_lock(kg_context *ctx, kgl_lock *lock, int mode);
void kglhdbr(kg_context *ctx, kgl_handle *handle, int only_marked, int parent_latch);
void kglhdcb(kg_context *ctx, kgl_handle *handle);
void *kgl_owner(kg_context *ctx, int owner_kind);

// Pins, heap loading and unpins.
kgl_object *kglpin(kg_context *ctx, kgl_request *request, kgl_lock *lock, kgl_handle *handle, uint8_t mode,
                   int owner_kind, kgl_pin **pin_out);
void kglpim(kg_context *ctx, kgl_request *request, kgl_pin *pin);
void kglunp(kg_context *ctx, kgl_pin **cell);
void kglupn(kg_context *ctx, kgl_pin **cell);
void kglupa(kg_context *ctx, int owner_kind);
void kgldnp(kg_context *ctx, kgl_pin *pin);
kgl_pin *kgl_allocate_pin(kg_context *ctx, kgl_handle *handle, uint8_t mode, void *owner, kgl_lock *cache_in,
                          int call_kind, int no_wait);
void kgl_pin_heaps(kg_context *ctx, kgl_pin *pin, kgl_request *request, int load);
void kgl_free_pin(kg_context *ctx, kgl_pin *pin, int mode);
void kgl_release_pin(kg_context *ctx, kgl_pin *pin, int mode);
void kglobal(kg_context *ctx, kgl_handle *handle);
void kglobf0(kg_context *ctx, kgl_object *object, int a);
uint32_t kglhpd(kg_context *ctx, kg_heap *heap, void *owner);
void kglini(kg_context *ctx, kgl_handle *handle, uint16_t object_flags, uint8_t status, uint8_t type,
            const uint8_t *timestamp, uint32_t key);
void kgllcu(kg_context *ctx, int mode, void *latch);

// Resolution through the host, the per-call dependency list and remembered locks.
typedef struct kgl_lock_cell {
    struct kgl_lock_cell *next;
    kgl_lock *lock;
} kgl_lock_cell;
typedef struct kgl_dependency_cell {
    struct kgl_dependency_cell *next;
    struct kgl_dependency_cell *previous;
    kgl_handle *key;
    uint16_t index;
    kgl_handle *handle;
} kgl_dependency_cell;
enum { KGL_NAME_PART_MAX = 256, KGL_ERR_RESOLVE_KIND = 17072, KGL_ERR_RESOLVE_PARENT = 17052 };
kgl_handle *kgl_resolve_through_host(kg_context *ctx, kgl_request *request, kgl_handle *parent, int search,
                                     uint16_t position, int32_t *index_out, kgl_lock **lock_out, kgl_pin **pin_out,
                                     kgl_lock_cell **remembered);
kgl_handle *kgldon(kg_context *ctx, kgl_request *request, kgl_handle *parent, int search, uint16_t position,
                   int32_t *index_out, kgl_lock **lock_out, kgl_pin **pin_out, kgl_dependency_cell **list);
kgl_handle *kglgbo(kg_context *ctx, const kgl_name *name, kgl_lock **lock_out, kgl_pin **pin_out,
                   kgl_lock_cell **remembered);
kgl_handle *kgl_pin_by_name(kg_context *ctx, const kgl_name *name, int remote, int cursor, kgl_lock **lock_out,
                            kgl_pin **pin_out);
void kgl_remember_lock(kg_context *ctx, kgl_lock_cell **list, kgl_lock *lock);

// Fast pins, further pins and keeping heaps.
kgl_object *kglpnc(kg_context *ctx, kgl_lock *lock, kgl_pin **pin_out, int cursor_body, int count, int full);
kgl_object *kglpnp(kg_context *ctx, kgl_lock *lock, int full, kgl_pin **pin_out);
void kglupc(kg_context *ctx, kgl_pin **cell);
void kglpnm(kg_context *ctx, kgl_request *request);
void kglsxp(kg_context *ctx, int owner_kind, uint8_t type, void (*routine)(kgl_pin *pin, void *argument),
            void *argument);
void kgl_release_user_pins(kg_context *ctx, kgl_handle *handle);
void kglkep(kg_context *ctx, kgl_handle *handle, uint8_t heaps, int with_children);
void kglukp(kg_context *ctx, kgl_handle *handle);
void kglmk0(kg_context *ctx, kgl_handle *handle);
void kgl_keep(kg_context *ctx, kgl_handle *handle, uint8_t heaps);
kgl_handle *kgl_private_handle(kg_context *ctx, const kgl_name *name, uint8_t name_space, kgl_object *parent,
                               uint16_t index);
kgl_lock *kgl_private_lock(kg_context *ctx, kgl_handle *handle);
kgl_pin *kgl_private_pin(kg_context *ctx, kgl_handle *handle);
void kgl_pin_private_heaps(kg_context *ctx, kgl_pin *pin, kgl_request *request, int load);
void kgl_release_private_heap(kg_context *ctx, kgl_data_block *block, int free_heap, int32_t latch);
void kglobcl(kg_context *ctx, kgl_object *object, int a, int b);
void kglobfr(kg_context *ctx, kgl_object *object, int a, int b);
int kglpnck(kg_context *ctx, kgl_handle *handle);
void kgl_instance_status(kg_context *ctx, kgl_handle *handle, uint8_t status, uint32_t timestamp, uint32_t key);
void kglrld(kg_context *ctx, kgl_handle *handle, const kgl_load_request *request);
uint8_t kglrvl(kg_context *ctx, kgl_handle *handle, const uint8_t *timestamp);
void kgl_unkeep(kg_context *ctx, kgl_handle *handle, int parent_latch);

// Object tables.
uint16_t kgldtl(kg_context *ctx, kgl_object *object, const kgl_name *name, uint8_t name_space, uint32_t flags);
void kgldte(kg_context *ctx, kgl_object *object, kgl_handle *handle, const uint8_t *timestamp, int mode);
uint16_t kgldti(kg_context *ctx, kgl_object *object, kgl_handle *handle, int search, uint16_t position);
int kgldtt(void *unused, kgl_object *object, uint16_t number, int clear);
uint16_t kglrtl(kg_context *ctx, kgl_object *object, const kgl_name *name, uint8_t name_space, uint32_t flags);
void kglati(kg_context *ctx, kgl_object *object, const void *bytes, uint16_t length);
void kglats(void *unused, kgl_object *object, int (*routine)(void *argument, const void *entry), void *argument);
void kglxti(kg_context *ctx, kgl_object *object, uint16_t dependency, const uint8_t *columns, uint16_t types);
void kgltti(kg_context *ctx, kgl_object *object, kgl_handle *first, kgl_handle *final);
kgl_error_list *kglein(kg_context *ctx, kgl_object *object, uint32_t value, uint16_t value16, uint16_t length,
                       const char *text, int append);
kgl_subprogram *kglasi(kg_context *ctx, kgl_object *object, const char *name, uint8_t length);
kgl_argument *kglain(kg_context *ctx, kgl_object *object, void *unused, const char *name, uint8_t length,
                     uint16_t first, uint16_t second, uint16_t third, uint32_t fourth, uint8_t b0, uint8_t b1,
                     uint8_t b2, uint8_t b3);
void kgltba(kg_context *ctx, kgl_object *object, kgl_table *table, uint16_t wanted, int latch_hint, int32_t latch);
void kglrfst(kg_context *ctx, kgl_reference *entry, kgl_handle *handle, uint8_t flags, int parent_latch);
void *kgl_table_entry(const kgl_table *table, uint16_t index);
kgl_tables *kgl_tables_of(kg_context *ctx, kgl_object *object);
kgl_handle *kgl_get_child_handle(kg_context *ctx, kgl_object *parent, uint16_t *index, const kgl_name *name,
                                 uint8_t name_space, uint32_t flags, int find_free);
void kglhdiv(kg_context *ctx, kgl_handle *handle, int break_locks);
void kglobpg(kg_context *ctx, kgl_object *object);

// Life cycle.
extern const uint8_t kglnet[7];
uint8_t kglver(kg_context *ctx, kgl_handle *handle, const uint8_t *timestamp);
void kglsta(kg_context *ctx, kgl_handle *handle, uint8_t status, uint32_t key);
void kglivl(kg_context *ctx, kgl_handle *handle, const kgl_name *name, uint8_t name_space, uint32_t key);
void kglivr(kg_context *ctx, kgl_lock *lock);
void kglidp(kg_context *ctx, kgl_handle *handle);
void kglpsl(kg_context *ctx, kgl_handle *handle, uint8_t mode);
int32_t kglcrt(kg_context *ctx, kgl_handle *handle, const uint8_t *timestamp);
int32_t kglalt(kg_context *ctx, kgl_handle *handle, const uint8_t *timestamp);
int32_t kglupd(kg_context *ctx, kgl_handle *handle);
int32_t kglsts(kg_context *ctx, kgl_handle *handle, const uint8_t *timestamp);
int32_t kgldrp(kg_context *ctx, kgl_handle *handle);
int32_t kgldrx(kg_context *ctx, kgl_handle *handle);
void kglpur(kg_context *ctx, kgl_handle *handle);
void kglprg(kg_context *ctx, kgl_handle *handle, uint8_t heaps);
int32_t kglchk(kg_context *ctx, kgl_handle *handle, kgl_handle *referenced, uint16_t dependency,
               const uint8_t *columns, uint16_t types);
void kgl_notify_reference(kg_context *ctx, kgl_handle *handle, kgl_handle *referenced, uint16_t value, uint32_t word);
uint32_t kglswp(kg_context *ctx, kgl_handle *a, kgl_handle *b);
void kglscn(kg_context *ctx, uint32_t (*routine)(void *argument, kgl_handle *handle), void *argument);
void kglsca(kg_context *ctx, uint32_t (*routine)(void *argument, kgl_handle *handle), void *argument);
void kglfls(kg_context *ctx);

// Dumps.
void kgldmp(kg_context *ctx, kgl_handle *handle, int level, int detail);
void kgldmc(kg_context *ctx, int level);

#ifdef __cplusplus
}
#endif
