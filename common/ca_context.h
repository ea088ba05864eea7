// The common-area context: allocator entries, memory logs, the levelled error stack,
// identifier codes, context properties and the status/io callbacks. Every common-area
// call takes a ca_context first; hosts also read the head fields directly, so their order
// below is part of the interface.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "esv.h"

#ifdef __cplusplus
extern "C" {
#endif

// Ties memory, errors, properties and callbacks to one context record that is passed from call to
// call. A caller fills an attribute record, sets the mask bits of the fields it supplies and hands
// it to caxcreate or caxset. Allocation then goes through function pointers held in the context,
// with separate sets for plain blocks and relocatable handles and a separate log for each. Errors
// collect in levels of coded entries, and the format entry turns one of them into text. The
// context must outlive what was allocated, logged or stored through it.
typedef struct ca_context ca_context;
typedef struct ca_buffered_file ca_buffered_file;

// A relocatable handle; with the default entries it is the block's address.
typedef void *ca_rhandle;

// The context comes first so that a host's entry can reach its own state through context->client.
typedef void *(*ca_alloc_fn)(ca_context *context, size_t size);
typedef void *(*ca_free_fn)(ca_context *context, void *block);
typedef void *(*ca_realloc_fn)(ca_context *context, void *block, size_t size);
// ca_rhandle is a plain void pointer, so this type is the same as ca_alloc_fn to the compiler, and
// ca_lock_fn is the same as ca_free_fn. Entries put into the wrong field therefore compile without
// a warning; check each assignment by hand.
typedef ca_rhandle (*ca_ralloc_fn)(ca_context *context, size_t size);
typedef uint32_t (*ca_rfree_fn)(ca_context *context, ca_rhandle handle);
typedef ca_rhandle (*ca_rrealloc_fn)(ca_context *context, ca_rhandle handle, size_t size);
typedef void *(*ca_lock_fn)(ca_context *context, ca_rhandle handle);
typedef uint32_t (*ca_unlock_fn)(ca_context *context, ca_rhandle handle);
typedef uint16_t (*ca_state_fn)(ca_context *context, ca_rhandle handle);

// One error: its code and the nparams strings that go into its message. The entry holds pointers,
// so copying the struct shares the parameter texts and does not duplicate them.
typedef struct ca_error_entry {
    uint32_t code;
    int32_t nparams;
    char **params;
} ca_error_entry;

// The context keeps an array of pointers to these, so enlarging that array moves no level record.
// The entries are one flat block, so a pointer to an entry is good only as long as that block
// stays where it is.
typedef struct ca_error_level {
    int32_t count;
    ca_error_entry *entries;
} ca_error_level;

// Formats one entry into buffer[0..size-1]; sets *truncated; returns the length used.
typedef int32_t (*ca_format_fn)(ca_context *context, const ca_error_entry *entry, char *buffer,
                                int32_t size, int32_t *truncated);

// The plain log stores these in a uint8_t, so a new kind must stay below 256. A zeroed entry reads
// as a mark.
enum { CAXML_MARK = 0, CAXML_ALLOCATED = 1, CAXML_FREED = 2, CAXML_CANCELLED_PLAIN = 3 };
// These agree with the plain kinds only from 0 to 2: 3 is a lock here but a cancelled block there,
// and cancelled is 7 here. Code shared by both logs must not compare kinds above 2.
enum {
    CAXRL_MARK = 0, CAXRL_ALLOCATED = 1, CAXRL_FREED = 2, CAXRL_LOCKED = 3, CAXRL_UNLOCKED = 4,
    CAXRL_DEREF_BEGUN = 5, CAXRL_DEREF_ENDED = 6, CAXRL_CANCELLED = 7
};

typedef struct ca_plain_log_entry {
    void *block;
    uint8_t kind;
} ca_plain_log_entry;

typedef struct ca_reloc_log_entry {
    ca_rhandle handle;
    uint32_t kind;
} ca_reloc_log_entry;

// Receives the stored word but not its identifier, so a function shared by several properties must
// tell from the value alone what to release.
typedef void (*ca_property_free_fn)(ca_context *context, uintptr_t value);

typedef struct ca_property_entry {
    uint32_t identifier;
    uintptr_t value;
    ca_property_free_fn free_fn;
} ca_property_entry;

// The type is complete here, so code that reads the fields has their offsets compiled in.
// Inserting, resizing or reordering a field shifts those behind it and means rebuilding such code.
struct ca_context {
    int32_t error_stack_size;
    // Slots of error_levels in use, out of error_level_capacity pointers allocated; the count must
    // not pass the capacity.
    int32_t error_level_count;
    int32_t error_level_capacity;
    ca_error_level **error_levels;
    ca_format_fn format;
    // Blocks made by allocate are handed to free and reallocate, so an entry that is replaced
    // alone must still understand the blocks of the other two.
    ca_alloc_fn allocate;
    ca_free_fn free;
    ca_realloc_fn reallocate;
    uintptr_t client;
    // The relocatable set works on handles. Code must take an address through lock or beginderef
    // and not use the handle as one, because a host's entries need not return addresses as
    // handles.
    ca_ralloc_fn ralloc;
    ca_rfree_fn rfree;
    ca_rrealloc_fn rrealloc;
    ca_lock_fn lock;
    ca_unlock_fn unlock;
    ca_lock_fn beginderef;
    ca_unlock_fn endderef;
    ca_state_fn state;
    uintptr_t rclient;
    int32_t log_off;
    // The two logs have their own counts and capacities, so an index into one means nothing in the
    // other.
    int32_t plain_log_count, plain_log_capacity;
    ca_plain_log_entry *plain_log;
    int32_t reloc_log_count, reloc_log_capacity;
    ca_reloc_log_entry *reloc_log;
    // Capacity comes before count here, the reverse of the error level and log pairs above; a
    // positional initialiser has to follow that.
    int32_t property_capacity, property_count;
    ca_property_entry *properties;
    esv_lang lang;
    esv_lang *langp;
    void *rem_context;
    void *core_context;
    void *core_callback;
    // One buffer serves the whole context, so text left in it lasts only until the next call that
    // writes there.
    char *scratch;
    uint32_t scratch_capacity;
    esv_global global;
    ca_buffered_file *std_in;
    ca_buffered_file *std_out;
    ca_buffered_file *std_err;
};

// Mask bits of the context attribute record.
enum {
    // Bits are combined with OR: replacing just allocate and free takes 0x8 | 0x10 = 0x18. The two
    // ALL values are bits of their own and not sums: PLAIN_ALL is 0x4, while the single plain bits
    // add up to 0xB8. Testing mask & CAX_ATTR_ALLOC therefore does not notice a caller that set
    // PLAIN_ALL, which needs its own test.
    CAX_ATTR_STACK_SIZE = 0x1,
    CAX_ATTR_FORMAT = 0x2,
    CAX_ATTR_PLAIN_ALL = 0x4,
    CAX_ATTR_ALLOC = 0x8,
    CAX_ATTR_FREE = 0x10,
    CAX_ATTR_REALLOC = 0x20,
    CAX_ATTR_CLIENT = 0x80,
    CAX_ATTR_RELOC_ALL = 0x100,
    CAX_ATTR_RALLOC = 0x200,
    CAX_ATTR_RFREE = 0x400,
    CAX_ATTR_RREALLOC = 0x800,
    CAX_ATTR_LOCK = 0x1000,
    CAX_ATTR_UNLOCK = 0x2000,
    CAX_ATTR_BEGINDEREF = 0x4000,
    CAX_ATTR_ENDDEREF = 0x8000,
    CAX_ATTR_STATE = 0x10000,
    CAX_ATTR_RCLIENT = 0x20000,
    CAX_ATTR_REM_CONTEXT = 0x40000,
    CAX_ATTR_LANG = 0x80000,
    CAX_ATTR_CORE_CONTEXT = 0x100000,
    CAX_ATTR_VERSION = 0x200000,
};

// Used in both directions: caxcreate and caxset take it const and read from it, while caxget takes
// it writable and fills it. The mask must be set before either use, since it names the fields
// concerned.
typedef struct ca_context_attributes {
    uint32_t mask;
    int32_t error_stack_size;
    ca_format_fn format;
    ca_alloc_fn allocate;
    ca_free_fn free;
    ca_realloc_fn reallocate;
    uintptr_t client;
    ca_ralloc_fn ralloc;
    ca_rfree_fn rfree;
    ca_rrealloc_fn rrealloc;
    ca_lock_fn lock;
    ca_unlock_fn unlock;
    ca_lock_fn beginderef;
    ca_unlock_fn endderef;
    ca_state_fn state;
    uintptr_t rclient;
    void *rem_context;
    void *core_context;
    // The context record has no field of its own for this text, unlike the other attributes.
    const char *version;
    esv_lang *langp;
} ca_context_attributes;

// Error codes of the context, the allocators and the error stack.
#define CAX_ERR_FATAL 0x102E0002u
// The codes carry the u suffix because they travel as uint32_t, in ca_error_entry and as return
// values; a signed copy would invite mixed comparisons.
#define CAXNM_ERR_ALLOC 0x102ED601u
#define CAXNM_ERR_REALLOC 0x102ED602u
#define CAXRM_ERR_BEGINDEREF 0x102F1601u
#define CAXRM_ERR_ATTR 0x102F1602u
#define CAXRM_ERR_LOCK 0x102F1604u
#define CAXML_ERR_GROW 0x102EC581u
#define CAXER_ERR_NOMEM 0x102E4881u
#define CAXER_ERR_LEVEL 0x102E4882u
#define CAXER_ERR_BOTTOM 0x102E4883u
#define CAXER_ERR_READ 0x102E4885u
#define CAXPR_ERR_GROW 0x102EF881u

// Context (create, set, get, destroy) and the core library's fatal-error callback.
ca_context *caxcreate(const ca_context_attributes *attributes);
uint32_t caxset(ca_context *context, const ca_context_attributes *attributes);
uint32_t caxget(ca_context *context, ca_context_attributes *attributes);
void caxdestroy(ca_context *context);
// Takes the core library's context and not a ca_context, so the common-area context is not
// directly at hand here.
void caxdaterr(void *core_context, int32_t error_number);

// Basic allocator: no context, no errors, zero-filled.
void *caxbmalloc(size_t size);
// Takes blocks from caxbmalloc. Such a block must not go to context->free, which a host may have
// replaced with an entry for a different heap.
void caxbmfree(void *block);

// Default plain and relocatable entries.
void *caxdnalloc(ca_context *context, size_t size);
// Returns a pointer, unlike caxdrfree, because the default entries have exactly the signatures of
// the context's function pointer types and can be stored there without a cast.
void *caxdnfree(ca_context *context, void *block);
void *caxdnrealloc(ca_context *context, void *block, size_t size);
ca_rhandle caxdralloc(ca_context *context, size_t size);
uint32_t caxdrfree(ca_context *context, ca_rhandle handle);
ca_rhandle caxdrrealloc(ca_context *context, ca_rhandle handle, size_t size);
void *caxdrlock(ca_context *context, ca_rhandle handle);
uint32_t caxdrunlock(ca_context *context, ca_rhandle handle);
void *caxdrbeginderef(ca_context *context, ca_rhandle handle);
uint32_t caxdrendderef(ca_context *context, ca_rhandle handle);
uint16_t caxdrgetstate(ca_context *context, ca_rhandle handle);
// Returns nothing, as does caxrminit, so a caller has no status to test; caxmlinit, caxerinit and
// caxprinit do return one.
void caxnminit(ca_context *context, const ca_context_attributes *attributes);
void caxrminit(ca_context *context, const ca_context_attributes *attributes);

// Checked relocatable operations.
void *caxrmlock(ca_context *context, ca_rhandle handle);
// Takes the handle and not the address that caxrmlock returned, so callers have to keep both. Once
// unlocked, the old address may be stale if the entries move blocks.
uint32_t caxrmunlock(ca_context *context, ca_rhandle handle);
void *caxrmbeginderef(ca_context *context, ca_rhandle handle);
uint32_t caxrmendderef(ca_context *context, ca_rhandle handle);
uint16_t caxrmgetstate(ca_context *context, ca_rhandle handle);

// Logged plain and relocatable memory, and the log sections.
void *caxnlalloc(ca_context *context, size_t size);
// A block from caxnlalloc has to come back through here. Passing it straight to context->free
// would bypass the log, which would still list it as allocated.
uint32_t caxnlfree(ca_context *context, void *block);
void *caxnlrealloc(ca_context *context, void *block, size_t size);
ca_rhandle caxrlalloc(ca_context *context, size_t size);
uint32_t caxrlfree(ca_context *context, ca_rhandle handle);
ca_rhandle caxrlrealloc(ca_context *context, ca_rhandle handle, size_t size);
void *caxrllock(ca_context *context, ca_rhandle handle);
uint32_t caxrlunlock(ca_context *context, ca_rhandle handle);
void *caxrlbeginderef(ca_context *context, ca_rhandle handle);
uint32_t caxrlendderef(ca_context *context, ca_rhandle handle);
// Opens a section that caxmlend or caxmlrollback closes. Only the opening returns a status, so
// test it before doing work that relies on a rollback.
uint32_t caxmlbegin(ca_context *context);
void caxmlend(ca_context *context);
void caxmlrollback(ca_context *context);
void caxmloff(ca_context *context);
void caxmlon(ca_context *context);
uint32_t caxmlinit(ca_context *context);
void caxmldestroy(ca_context *context);

// Error stack.
typedef void (*ca_error_iterate_fn)(ca_context *context, ca_error_entry *entry, uintptr_t user);
// nparams must match the number of strings in params, since the array carries no length.
// caxer0push to caxer4push spare the caller the array: caxer2push stands for nparams = 2.
void caxerpush(ca_context *context, uint32_t code, int32_t nparams, const char *const *params);
void caxer0push(ca_context *context, uint32_t code);
void caxer1push(ca_context *context, uint32_t code, const char *p1);
void caxer2push(ca_context *context, uint32_t code, const char *p1, const char *p2);
void caxer3push(ca_context *context, uint32_t code, const char *p1, const char *p2, const char *p3);
void caxer4push(ca_context *context, uint32_t code, const char *p1, const char *p2, const char *p3,
                const char *p4);
void caxerset(ca_context *context, uint32_t code, int32_t nparams, const char *const *params);
void caxerpop(ca_context *context);
void caxerclear(ca_context *context);
int32_t caxernerrors(ca_context *context);
ca_error_entry *caxerget(ca_context *context, int32_t index);
uint32_t caxercode(ca_context *context);
void caxeriterate(ca_context *context, ca_error_iterate_fn callback, uintptr_t user);
uint32_t caxersavestack(ca_context *context);
uint32_t caxerrestorestack(ca_context *context);
int32_t caxerformat(ca_context *context, const ca_error_entry *entry, char *buffer, int32_t size,
                    int32_t *truncated);
// Has the signature of ca_format_fn, as caxerformat does, so either would be accepted as the
// context's format entry.
int32_t caxerdformat(ca_context *context, const ca_error_entry *entry, char *buffer, int32_t size,
                     int32_t *truncated);
uint32_t caxergmsg(ca_context *context, uint32_t code, const char *set_name, char *buffer,
                   int32_t *length, int32_t *flag);
uint32_t caxerfmtmsg(ca_context *context, const ca_error_entry *entry, const char *set_name,
                     char *buffer, int32_t *length, int32_t *flag);
uint32_t caxerinit(ca_context *context, const ca_context_attributes *attributes);
void caxerdestroy(ca_context *context);

// Identifier codes.
extern const char caxidalphabet[27];
uint32_t caxidbase(const char *name);
uint32_t caxidencode(const char *name, uint32_t number);
// No size is passed for out, so the caller must provide room for the longest name a code can hold.
uint32_t caxiddecode(uint32_t code, char *out);
int caxidextract(uint32_t code, int i);
uint32_t caxidcharval(int character);

// Context properties.
typedef void (*ca_property_iterate_fn)(ca_context *context, uint32_t identifier, uintptr_t value,
                                       uintptr_t user);
uint32_t caxprset(ca_context *context, uint32_t identifier, uintptr_t value,
                  ca_property_free_fn free_fn);
// Returns the bare word without a status. Where zero is a legitimate value, use caxprexists to
// tell a stored zero from an absent property.
uintptr_t caxprget(ca_context *context, uint32_t identifier);
int caxprexists(ca_context *context, uint32_t identifier);
void caxprremove(ca_context *context, uint32_t identifier);
void caxpriterate(ca_context *context, ca_property_iterate_fn callback, uintptr_t user);
uint32_t caxprinit(ca_context *context);
void caxprdestroy(ca_context *context);

// Status records and io callbacks.
typedef struct ca_status_record ca_status_record;
typedef uint32_t (*ca_status_fn)(ca_context *context, ca_status_record *record, const char *text);
// The callbacks receive this record, so they find their own state in record->client without a
// global. The struct tag is declared ahead because ca_status_fn and the record refer to each
// other.
struct ca_status_record {
    ca_status_fn message;
    ca_status_fn confirm;
    uintptr_t client;
};
// To set a message callback and its client word but leave confirm alone, the mask is 0x1 | 0x4 =
// 0x5.
typedef struct ca_status_attributes {
    uint32_t mask;  // 0x1 message, 0x2 confirm, 0x4 client word
    ca_status_fn message;
    ca_status_fn confirm;
    uintptr_t client;
} ca_status_attributes;
typedef struct ca_io_attributes {
    uint32_t mask;  // 0x1 status record
    ca_status_record *status;
} ca_io_attributes;

ca_status_record *caxstcreate(ca_context *context, const ca_status_attributes *attributes);
uint32_t caxstdestroy(ca_context *context, ca_status_record *record);
uint32_t caxstset(ca_context *context, ca_status_record *record, const ca_status_attributes *attributes);
uint32_t caxstget(ca_context *context, ca_status_record *record, ca_status_attributes *attributes);
uint32_t caxstmessage(ca_context *context, ca_status_record *record, const char *text);
uint32_t caxstconfirm(ca_context *context, ca_status_record *record, const char *text);
// Shares the signature of ca_status_fn with caxstmessage, so the compiler cannot tell a callback
// from the call that takes the record to be used.
uint32_t caxstdmessage(ca_context *context, ca_status_record *record, const char *text);
uint32_t caxstdconfirm(ca_context *context, ca_status_record *record, const char *text);
uint32_t caxioset(ca_context *context, const ca_io_attributes *attributes);
uint32_t caxioget(ca_context *context, ca_io_attributes *attributes);
// Takes no record, unlike caxstmessage: the one to use has to be found through the context, where
// caxioset puts it.
uint32_t caxiomessage(ca_context *context, const char *text);
uint32_t caxioconfirm(ca_context *context, const char *text);
void caxioperrors(ca_context *context, int clear);

#ifdef __cplusplus
}
#endif
