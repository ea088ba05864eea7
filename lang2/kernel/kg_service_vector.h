// The kernel service vector: the host's entry points and constants that narbolt calls
// through, one pointer-sized slot per word of the host's 245-word service block. The slot
// numbers are the word positions of that block; slots the kernel does not use stay null.
// The host block fixes print (0), the log and trace writers (1, 2), flush (3), the event
// level (7), terminate (22), the SQL text of an access check (126), the default names
// (194-196) and codes (201, 202), the callback record (207), page protect (208), the three
// heap numbers (214-216), the database calls (221-227, 235), the unit load or edit (229), the
// revalidation (127), the tree and m-code requests (231, 236) and the dependency (232); the
// other entries keep the kernel's order in words the block leaves free.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kg_context kg_context;
typedef struct kg_heap kg_heap;

// A routine slot of the heap callback array, or the display name that follows a recreate
// routine. Routines are stored as a plain function pointer and called with their own type:
//   extent allocate: void (kg_context *, kg_heap *parent, uint32_t wanted, uint32_t minimum,
//                          uint32_t *size_out, void **extent_out, uint32_t kind, void *hint,
//                          const char *name)
//   extent release:  void (kg_context *, kg_heap *heap, void *extent, uint32_t size)
//   recreate:        uint32_t (kg_context *, kg_heap *heap, void *chunk_data)
//   sub-heap routine: uint32_t (kg_context *, kg_heap *sub_heap, void *owner)
typedef void (*kg_routine)(void);
typedef union kg_heap_callback {
    kg_routine routine;
    const char *name;
} kg_heap_callback;

// The record the vector points to: the array, and the byte offsets of the host's two
// extent pairs in it. Byte offsets count 4 per slot, as descriptors and chunks record them.
typedef struct kg_heap_callback_record {
    kg_heap_callback *table;
    int32_t first_pair;
    int32_t second_pair;
} kg_heap_callback_record;

// Fixed slots of the callback array, as byte offsets.
enum {
    KGH_CB_CHECK = 0,        // kghckf: chunks that must never be freed by the heap
    KGH_CB_SUBHEAP = 4,      // kghfex: default sub-heap routine
    KGH_CB_LC_SUBHEAP = 8,   // the library cache's data-block heap routine
    KGH_CB_LC_HANDLE = 12,   // the library cache's handle recreate routine, name at 16
    KGH_CB_FIXED = 20,       // kghxcb, name at 24
};

typedef void (*kg_print_fn)(kg_context *, const char *format, ...);
typedef void (*kg_write_fn)(kg_context *, const char *text, size_t length);
typedef void (*kg_flush_fn)(kg_context *);
typedef size_t (*kg_trace_name_fn)(kg_context *, char *buffer);
typedef int32_t (*kg_event_level_fn)(kg_context *, int32_t event);
typedef void (*kg_dump_fn)(kg_context *, int32_t level);
typedef int (*kg_latch_get_fn)(kg_context *, void *latch, int wait, void *address, void *where);
typedef void (*kg_latch_free_fn)(kg_context *, void *latch);
typedef int (*kg_check_skip_fn)(kg_context *, int32_t *latching_enabled);
typedef void (*kg_terminate_fn)(kg_context *);
typedef int (*kg_may_wait_fn)(kg_context *, void *wanted, void *held);
typedef int (*kg_latch_covers_fn)(kg_context *, void *held, void *wanted);
typedef size_t (*kg_message_hook_fn)(kg_context *, char *out, size_t room, int32_t code, int32_t *argument_count,
                                     const char *const *arguments, const size_t *lengths);
typedef int32_t (*kg_alternative_number_fn)(kg_context *, int32_t code);
typedef void (*kg_unwind_hook_fn)(kg_context *, int32_t frame_depth);
typedef int (*kg_page_protect_fn)(kg_context *, void *address, size_t length, int mode);
typedef struct kgl_name kgl_name;
typedef int (*kg_lc_latch_get_fn)(kg_context *, void *latch, int wait, int32_t index, uint32_t where);
typedef int (*kg_lc_veto_fn)(kg_context *);
typedef int (*kg_lc_parent_get_fn)(kg_context *, void *latch, const char *name, int wait, uint32_t where);
typedef void (*kg_lc_parent_free_fn)(kg_context *, void *latch, const char *name);
typedef void (*kg_lc_latch_init_fn)(kg_context *, void *parent, void *latch);
typedef int (*kg_lc_name_check_fn)(kg_context *, const kgl_name *name);
typedef size_t (*kg_lc_local_name_fn)(kg_context *, char *buffer);
typedef struct kgl_handle kgl_handle;
typedef struct kgl_object kgl_object;
// Waits until the process is posted or the seconds are over; code is namespace + 10 x mode.
typedef void (*kg_lc_wait_fn)(kg_context *, uint32_t seconds, uint32_t where, kgl_handle *, void *lock_or_pin,
                              uint32_t code);
typedef void (*kg_lc_wait_notification_fn)(kg_context *, int32_t latch_index);
typedef void (*kg_lc_post_fn)(kg_context *, void *process, uint32_t where);
typedef int32_t (*kg_lc_interrupt_fn)(kg_context *);
typedef int (*kg_lc_short_wait_fn)(kg_context *, void *process);
typedef void *(*kg_lc_owner_process_fn)(kg_context *, void *owner);
typedef int (*kg_lc_two_latches_fn)(kg_context *, void *latch_a, void *latch_b, const char *name, int wait,
                                    uint32_t where);
// A namespace's load routine: builds the heaps the request names (their data blocks exist)
// and calls kglini. The request holds the low byte of the pin request's flags, the pin's
// mode and the heaps to build.
typedef struct kgl_load_request {
    uint8_t flags;
    uint8_t mode;
    uint8_t heaps;
} kgl_load_request;
typedef void (*kg_lc_load_heaps_fn)(kg_context *, kgl_handle *, const kgl_load_request *);
typedef void (*kg_lc_handle_entry_fn)(kg_context *, kgl_handle *);
typedef int32_t (*kg_lc_access_check_fn)(kg_context *, kgl_handle *, kgl_handle *referenced, const uint8_t *columns,
                                         uint16_t types, uint16_t position);
typedef int32_t (*kg_lc_change_fn)(kg_context *, void *owner);
typedef void (*kg_lc_reference_fn)(kg_context *, kgl_handle *, kgl_handle *referenced, uint16_t value, uint32_t word);
typedef void (*kg_lc_instance_lock_fn)(kg_context *, kgl_handle *, int what);
typedef void (*kg_lc_broadcast_fn)(kg_context *, const uint32_t key[2]);
typedef struct kgl_request kgl_request;
// One step of a name's resolution: nonzero when done; otherwise the request names the next
// object to get.
typedef int (*kg_lc_resolve_fn)(kg_context *, kgl_request *, kgl_handle *current, kgl_handle *parent,
                                uint32_t *state);
typedef const kgl_name *(*kg_kgi_translate_fn)(kg_context *, const kgl_name *, uint8_t object_type);
typedef void (*kg_lc_load_fn)(kg_context *, const kgl_name *, uint8_t name_space, int remote, int reason);
struct pl_library_unit;
// The host's calls of its database (its logon): 0 or the database's error code where a code
// is answered; where none is, an error is raised with the database's message text.
typedef int32_t (*kg_db_open_fn)(kg_context *);   // the cursor opened
typedef int32_t (*kg_db_parse_fn)(kg_context *, int32_t cursor, const char *text, int32_t length, int32_t defer);
typedef void (*kg_db_bind_fn)(kg_context *, int32_t cursor, int32_t position, const void *value, int32_t length,
                              int32_t type, const int16_t *indicator);
typedef void (*kg_db_define_fn)(kg_context *, int32_t cursor, int32_t position, void *buffer, int32_t width,
                                int32_t type, int16_t *indicators, uint16_t *lengths);
typedef int32_t (*kg_db_execute_fn)(kg_context *, int32_t cursor, int32_t rows);
// True when rows came; the end of the rows (1403) is no error. With `fetched`, the rows the
// cursor has given since its execute, less `base`.
typedef int (*kg_db_fetch_fn)(kg_context *, int32_t cursor, int32_t rows, int32_t base, int32_t *fetched);
// With `code_only`, the close's code is answered; otherwise its error is raised.
typedef int32_t (*kg_db_close_fn)(kg_context *, int32_t cursor, int code_only);
// A piece of a long column of the current row: 0, or 1403 past its end.
typedef int32_t (*kg_db_long_piece_fn)(kg_context *, int32_t cursor, int32_t position, void *buffer, int32_t length,
                                       uint8_t type, int32_t *out_length, int32_t offset);
typedef void (*kg_lc_dependency_fn)(kg_context *, kgl_object *, const kgl_name *reference, uint8_t kind);
// The object's status after the host's revalidation of an invalid object against the timestamp
// its handle is expected to hold.
typedef uint8_t (*kg_lc_revalidate_fn)(kg_context *, kgl_handle *, const uint8_t *timestamp);
// The host's request for a part of a handle's unit that a pin found missing (its tree, its
// m-code); a part the host cannot give is an error it raises.
typedef void (*kg_lc_unit_part_fn)(kg_context *, kgl_handle *);
typedef intptr_t (*kg_unit_request_fn)(kg_context *, kgl_handle *, uint8_t kind, uint8_t lock_flags,
                                       struct pl_library_unit *unit, uintptr_t load);

#define KG_SV_GAP(first, last) void *reserved_##first##_##last[(last) - (first) + 1]

typedef struct kg_service_vector {
    kg_print_fn print;                           // 0
    kg_write_fn write_error_log;                 // 1
    kg_write_fn write_trace;                     // 2
    kg_flush_fn flush;                           // 3
    kg_trace_name_fn trace_file_name;            // 4
    KG_SV_GAP(5, 6);
    kg_event_level_fn event_level;               // 7
    kg_dump_fn dump;                             // 8
    kg_latch_get_fn latch_get;                   // 9
    kg_latch_free_fn latch_free;                 // 10
    kg_check_skip_fn heap_check_skip;            // 11
    KG_SV_GAP(12, 21);
    kg_terminate_fn terminate;                   // 22: must not return
    kg_may_wait_fn may_wait;                     // 23
    kg_latch_covers_fn latch_covers;             // 24
    // The library cache's entries.
    kg_lc_latch_get_fn lc_get_child_latch;       // 25
    kg_latch_free_fn lc_free_child_latch;        // 26
    kg_lc_veto_fn lc_heap_check_veto;            // 27
    kg_lc_wait_fn lc_wait;                       // 28
    kg_lc_post_fn lc_post;                       // 29
    kg_lc_interrupt_fn lc_interrupt_check;       // 30
    kg_lc_short_wait_fn lc_short_wait;           // 31
    kg_lc_owner_process_fn lc_owner_process;     // 32
    kg_lc_parent_get_fn lc_get_parent_latch;     // 33
    kg_lc_parent_free_fn lc_free_parent_latch;   // 34
    intptr_t lc_short_wait_timeout_message;      // 35
    kg_lc_two_latches_fn lc_get_two_latches;     // 36
    intptr_t lc_session_field;                   // 37
    intptr_t lc_call_heap_field;                 // 38
    kg_lc_latch_init_fn lc_init_latch;           // 39
    intptr_t lc_latch_size;                      // 40
    kg_lc_load_heaps_fn lc_load_routines[16];    // 41-56
    kg_lc_handle_entry_fn lc_flush_entries[32];  // 57-88
    kg_lc_handle_entry_fn lc_drop_entries[32];   // 89-120
    KG_SV_GAP(121, 121);
    kg_lc_load_fn lc_load;                       // 122
    kg_lc_name_check_fn lc_name_check;           // 123
    kg_lc_change_fn lc_change_notification;      // 124
    kg_lc_reference_fn lc_reference_notification; // 125
    // The host's SQL text of a unit's access to another (a privilege check the database
    // answers: 0 allowed, nonzero refused).
    kg_lc_access_check_fn lc_access_check;       // 126
    // Asked before an invalid object is loaded again: the host may find it valid as it is.
    kg_lc_revalidate_fn lc_revalidate;           // 127
    kg_lc_wait_notification_fn lc_wait_notification; // 128
    kg_lc_instance_lock_fn lc_instance_lock_notification; // 129
    kg_lc_broadcast_fn lc_invalidation_broadcast; // 130
    intptr_t lc_heap_check_event;                // 131
    KG_SV_GAP(132, 132);
    intptr_t lc_name_parse_messages[2];          // 133-134
    intptr_t lc_cannot_load_message;             // 135
    // Where a session owner keeps the lock or pin its process waits for (the deadlock
    // search follows it), and the messages of a deadlock and of a lock's time-out.
    intptr_t lc_session_wait_field;              // 136
    intptr_t lc_deadlock_message;                // 137
    intptr_t lc_lock_timeout_message;            // 138
    // Instantiation: where a session owner keeps its list head, the messages M1 to M8 and the
    // translation of a unit's name for its messages.
    intptr_t kgi_session_list_field;             // 139
    intptr_t kgi_messages[8];                    // 140-147
    kg_kgi_translate_fn kgi_name_translation;    // 148
    KG_SV_GAP(149, 174);
    kg_lc_local_name_fn lc_local_name;           // 175
    kg_lc_resolve_fn lc_resolve_step;            // 176
    intptr_t lc_pin_timeout_message;             // 177
    KG_SV_GAP(178, 181);
    intptr_t list_repair_event;                  // 182
    kg_message_hook_fn message_hook;             // 183
    kg_alternative_number_fn alternative_number; // 184
    kg_unwind_hook_fn unwind_hook;               // 185
    KG_SV_GAP(186, 193);
    const char *default_product;                 // 194
    const char *default_facility;                // 195
    const char *default_language;                // 196
    KG_SV_GAP(197, 200);
    intptr_t default_internal_code;              // 201
    intptr_t default_fatal_code;                 // 202
    KG_SV_GAP(203, 206);
    const kg_heap_callback_record *heap_callbacks; // 207
    kg_page_protect_fn page_protect;             // 208
    KG_SV_GAP(209, 213);
    intptr_t out_of_memory_error;                // 214
    intptr_t out_of_memory_object_error;         // 215
    intptr_t heap_check_event;                   // 216
    KG_SV_GAP(217, 220);
    kg_db_open_fn db_open;                       // 221
    kg_db_parse_fn db_parse;                     // 222
    kg_db_bind_fn db_bind;                       // 223
    kg_db_define_fn db_define;                   // 224
    kg_db_execute_fn db_execute;                 // 225
    kg_db_fetch_fn db_fetch;                     // 226
    kg_db_close_fn db_close;                     // 227
    KG_SV_GAP(228, 228);
    // The host's unit load (load set: the engine's pkilod) or edit (pkiedt) of a handle's unit.
    kg_unit_request_fn unit_request;             // 229
    KG_SV_GAP(230, 230);
    kg_lc_unit_part_fn lc_tree_request;          // 231
    // The host's record of a dependency of an object it holds exclusive on the object named
    // (kind: the namespace it is in), with the timestamp the name carries.
    kg_lc_dependency_fn lc_dependency;           // 232
    KG_SV_GAP(233, 234);
    kg_db_long_piece_fn db_long_piece;           // 235
    kg_lc_unit_part_fn lc_mcode_request;         // 236
    KG_SV_GAP(237, 244);
} kg_service_vector;

#undef KG_SV_GAP

#ifdef __cplusplus
}
static_assert(offsetof(kg_service_vector, event_level) == 7 * sizeof(void *));
static_assert(offsetof(kg_service_vector, terminate) == 22 * sizeof(void *));
static_assert(offsetof(kg_service_vector, lc_latch_size) == 40 * sizeof(void *));
static_assert(offsetof(kg_service_vector, lc_access_check) == 126 * sizeof(void *));
static_assert(offsetof(kg_service_vector, lc_cannot_load_message) == 135 * sizeof(void *));
static_assert(offsetof(kg_service_vector, lc_resolve_step) == 176 * sizeof(void *));
static_assert(offsetof(kg_service_vector, unit_request) == 229 * sizeof(void *));
static_assert(offsetof(kg_service_vector, lc_dependency) == 232 * sizeof(void *));
static_assert(offsetof(kg_service_vector, lc_revalidate) == 127 * sizeof(void *));
static_assert(offsetof(kg_service_vector, lc_tree_request) == 231 * sizeof(void *));
static_assert(offsetof(kg_service_vector, lc_mcode_request) == 236 * sizeof(void *));
static_assert(offsetof(kg_service_vector, db_open) == 221 * sizeof(void *));
static_assert(offsetof(kg_service_vector, db_long_piece) == 235 * sizeof(void *));
static_assert(offsetof(kg_service_vector, list_repair_event) == 182 * sizeof(void *));
static_assert(offsetof(kg_service_vector, default_product) == 194 * sizeof(void *));
static_assert(offsetof(kg_service_vector, default_internal_code) == 201 * sizeof(void *));
static_assert(offsetof(kg_service_vector, heap_callbacks) == 207 * sizeof(void *));
static_assert(offsetof(kg_service_vector, out_of_memory_error) == 214 * sizeof(void *));
static_assert(sizeof(kg_service_vector) == 245 * sizeof(void *));
#endif
