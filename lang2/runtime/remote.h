// Remote calls of istrond. A unit's remote call (RCAL, or a host calling prirpc) is handed to
// the host's remote-execution routine (slot 23) with the remote name, the call's signature
// words and the transfer callback, which the other side calls back to take the IN values
// from the request stream and to give the OUT values back. A serving engine enters a unit
// of its own through peirep, peirep_suspendable or prient: the remote entry driver takes
// the arguments out of the request stream, runs the entry and puts the OUT arguments back.
// The request stream is the kernel's typed stream (kernel_services.h).
#pragma once

#include "kernel_services.h"
#include "mcode.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Argument words: type code in bits 24 to 31, a count in bits 4 to 23 (a group's member
// count; for a scalar of this engine its cell's size), flags in bits 0 to 3 (1 IN, 2 OUT).
enum { PRI_IN = 1, PRI_OUT = 2 };
enum {
    PRI_NONE = 0, PRI_CHAR = 1, PRI_NUMBER = 2, PRI_INTEGER = 3, PRI_DATE = 12, PRI_RAW = 23, PRI_FIXED = 96,
    PRI_CURSOR = 102, PRI_LABEL = 106, PRI_GROUP = 250, PRI_TABLE = 251
};
#define PRI_WORD(type, count, flags) (((uint32_t)(type) << 24) | ((uint32_t)(count) << 4) | (uint32_t)(flags))

// Remote-debugging modes of a remote-call record: 0 no debugger, 1 a debugger follows the
// call, 2 and 3 the debugger drives it (the host's debugger sets them in the context's
// debugger remote-call record); in mode 2 the call is made after the debugger's wait, again
// while it answers 3123, in mode 3 the debugger makes it itself.
enum { PRI_MODE_NONE = 0, PRI_MODE_NORMAL = 1, PRI_MODE_DRIVEN = 2, PRI_MODE_DEBUGGER = 3 };

// What RCAL asks the host's remote-debugging callback (slot 26: engine context, host handle,
// this block) while a debugger-driven call waits: the request kind 3, the context and its
// flags, three texts; the host answers whether the debugger still waits and the event to
// report. A nonzero return of the callback reports event 22 and ends the wait.
enum { PRI_REMOTE_DEBUG_SLOT = 26, PRI_REMOTE_DEBUG_REQUEST = 3 };
typedef struct pri_remote_wait {
    uint32_t request;
    pei_context *ictx;
    uint32_t flags;
    char texts[3][31];
    uint8_t still_waiting;          // answer
    uint32_t event;                 // answer
} pri_remote_wait;

// The statuses of the stream that the transfer treats as its own: the other side has not
// sent everything yet (the receive resumes), and a NULL value.
enum { PRI_INTERRUPTED = 3123, PRI_NULL = 3124 };

// The remote-call state of one call, on either side.
typedef struct per_remote_state {
    psi_engine_context *ectx;
    pei_context *ictx;
    pl_library_unit *unit;          // the served unit (its instantiation is the session's)
    struct kgi_object *instantiation;   // the kernel's object of it, when found by name through the kernel
    const uint8_t *descriptor;      // the caller's RCAL descriptor
    uint32_t host_remote_handle;
    // The signature: word 1 the number of words, word 2 the parameter count, then one word
    // per position.
    const uint32_t *signature;
    uint32_t signature_flags;       // bit 0: a signature is there
    uint32_t signature_format;
    // Transfer (both sides).
    uint32_t transfer_state;        // 0 idle, 1 sending, 2 sent, 4 receiving interrupted, 5 nothing to receive
    uint32_t descriptor_index, argument_index, value_count, out_present, cleared, protocol_level;
    uint16_t connection_state;      // 0 none, 1 to be begun, 2 begun, 3 ended
    kptr_stream *stream;            // the request stream
    uint32_t piece;                 // a character value half exchanged
    // Serving.
    uint32_t progress;              // 0 not started, 1 taking arguments, 2 entry called, 3 done
    uint32_t out_count, cursor_count;
    uint32_t entry;                 // the entry number served
    uint32_t call_kind;
    uint32_t argument_vector;       // machine address: word 0 the frame word, slot i at + 4 + 4i
    uint32_t argument_cells;        // where the entry's argument block starts (AP + 68)
    uint32_t saved_ds;
    uint32_t time_stamp;
    const uint8_t *call_record;
    const char *qualifier;
    uint32_t qualifier_length;
    // The ref-cursor vector: pairs (remote handle, local cursor variable).
    uint32_t *ref_cursors;
    uint32_t ref_count, ref_capacity;
    uint8_t ref_allocated;          // the vector was grown into the call heap
    // A cursor variable's exchange: the item that comes next (0 the handle, 1 the define count,
    // 2 the identity, 3 the define information) and what the earlier items brought.
    uint32_t cursor_progress;
    int32_t cursor_handle;
    uint32_t cursor_defines;
    uint8_t cursor_identity[16];
    uint8_t remote_debug_mode;
    uint8_t in_progress;
    uint32_t error;                 // the served run's pending error when it ended
} per_remote_state;

// The request record a host hands the serving entries: word 6 the caller's time stamp of
// the unit; the stream carries the values.
// An argument of a request that brings its values as nodes instead of a stream: the data
// and its length (for an OUT value the data's room is `capacity`), NULL in flags bit 2.
typedef struct pri_argument_node {
    struct pri_argument_node *next;
    uint32_t kind;
    uint32_t words[2];
    void *data;
    uint32_t capacity;
    uint32_t length;
    uint8_t flags;
} pri_argument_node;
enum { PRI_NODE_NULL = 4 };

// Gives back a ref-cursor vector that grew into the call heap and forgets the vector.
void pri_release_ref_vector(per_remote_state *s);

typedef struct per_request {
    uint32_t words[7];
    pri_argument_node *arguments;   // the request-driven form, or null
    kptr_stream *stream;            // IN values in; the OUT values replace them
    const uint32_t *signature;      // prient: the caller's signature words, for the name check
    uint32_t error;                 // out: the error that ended the served run, 0 for none
} per_request;

// ---- Marshalling (remote_calls.cpp).
uint32_t pri_signature_word(per_remote_state *state, uint32_t n);
// The size of an element block of an index table made to receive one: its value (for a record
// element the table word's count, the element's size) rounded up to 4, behind an 8-byte head.
uint32_t pri_element_size(uint32_t table_word, uint32_t element_word);
// One value out of a cell, one value into a cell (*cell 0: a cell is reserved on the
// temporary stack and *cell set to it): 0, or the stream's error.
int32_t pri_send_value(per_remote_state *state, uint32_t word, uint32_t cell);
int32_t pri_recv_value(per_remote_state *state, uint32_t word, uint32_t *cell);
// The transfer callback the other side calls: IN values out, then OUT values back.
int32_t pri_transfer(uint32_t connection, per_remote_state *state);
// The remote-call driver: one outgoing call through host slot 23 (engine context, 0, host
// remote handle, name area, its length, third text's length and position, signature array,
// its word count, transfer callback, state, out word, error text, its length's address,
// protocol level 2, signature format, the state's copy of it, carried-out flag's address).
// The RCAL descriptor: byte 0 format, byte 7 flags (bit 0 set, bit 1 clear), bytes 8 to 15
// four 16-bit name lengths, the names from byte 20, then, 4-aligned and 24 bytes on, the
// signature words.
int32_t prirpc(pei_context *ictx, const uint8_t *descriptor, per_remote_state *record);
// The name record of a unit named the remote way: the three names with their lengths and
// the caller's time stamp.
typedef struct pri_name_record {
    uint32_t second_length;
    uint8_t first_length, third_length;
    const char *second, *first, *third;
    uint32_t time_stamp;
} pri_name_record;
int32_t pri2nm(uint32_t ignored, const char *first, uint32_t first_length, const char *second, uint32_t second_length,
               const char *third, uint32_t third_length, uint32_t time_stamp, pri_name_record *record);
// The request-driven transfer: the arguments taken from the request's nodes, the entry run,
// the OUT values put back into them; node to cell and cell to node.
int32_t pri_request_transfer(psi_engine_context *ectx, per_remote_state *state, const uint32_t *signature,
                             per_request *request);
int32_t prireck(per_remote_state *state, uint32_t word, uint32_t cell, pri_argument_node *node);
int32_t prisenk(per_remote_state *state, uint32_t word, uint32_t cell, pri_argument_node *node);
// Runs the served entry in the state's context: the interpreter's status.
int32_t pricar(psi_engine_context *ectx, per_remote_state *state);

// ---- Serving (remote_entry.cpp).
void per_init_remote_state(per_remote_state *state);
void per_setup_remote_entry(psi_engine_context *ectx, per_remote_state *state);
int32_t per_run_remote_call(psi_engine_context *ectx, per_remote_state *state, uint32_t protocol, uint32_t *status,
                            per_request *request);
// The remote entry driver: arguments taken, the entry run, OUT arguments put back.
int32_t per_remote_entry(psi_engine_context *ectx, per_remote_state *state, per_request *request);
int32_t per_take_arguments(per_remote_state *state);
int32_t per_return_arguments(per_remote_state *state);
// The name check of a unit found by name: 0 it matches, 1 another time stamp the host does
// not let the signature decide, 2 it does not match.
int32_t per_name_check(per_remote_state *state, pl_library_unit *unit);
uint32_t peirep(psi_engine_context *ectx, pl_library_unit *unit, per_request *request, uint32_t entry);
uint32_t peirep_suspendable(psi_engine_context *ectx, pei_context *ictx, pl_library_unit *unit, per_request *request,
                            uint32_t entry);
// The call record: word 0 the entry number, words 1 and 2 the 7-byte time stamp.
uint32_t prient(psi_engine_context *ectx, uint32_t host_remote_handle, char *name, uint32_t name_length,
                const char *third, uint32_t third_length, const uint32_t *call_record, uint32_t ignored,
                uint32_t protocol, uint32_t *status, per_request *request);
pl_library_unit *peiinr(psi_engine_context *ectx, const char *first, uint32_t first_length, const char *second,
                        uint32_t second_length, const char *third, uint32_t third_length, uint32_t time_stamp);

#ifdef __cplusplus
}
#endif
