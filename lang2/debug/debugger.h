// The debugger hooks of istrond: breakpoints planted into the running code, stepping by
// lines, the source lines and backtrace of a stopped run, a snapshot of its frames' values
// (with its text form for a debugger in another process), and the reading and assigning of
// single variables by name. A debugger host supplies the debugger callback (host slot 24) and
// calls these from it while a run stands at an event.
#pragma once

#include "mcode.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Debugger flags of an invocation context (its flags word).
enum {
    PBB_BREAK = 0x1, PBB_REPORT_EXCEPTIONS = 0x2, PBB_STEP_LINES = 0x2c, PBB_STEP_INTO = 0x200,
    PBB_FLAGS_SET = 0x400, PBB_REPORT_HANDLER = 0x800, PBB_REMOTE_SERVING = 0x1000, PBB_ABORT = 0x2000,
    PBB_BREAK_AS_20 = 0x4000
};

// ---- Events reported through slot 24.
enum {
    PBB_EVENT_ENTER = 1, PBB_EVENT_BREAK = 2, PBB_EVENT_BREAKPOINT = 3, PBB_EVENT_STEP_ONCE = 6,
    PBB_EVENT_CALL = 8, PBB_EVENT_LINE = 9, PBB_EVENT_INTERRUPT = 10, PBB_EVENT_EXCEPTION = 11,
    PBB_EVENT_END = 15, PBB_EVENT_REMOTE = 18, PBB_EVENT_BREAK_20 = 20, PBB_EVENT_REMOTE_ANSWER = 22
};

// ---- Statuses of the breakpoint operations.
enum {
    PBB_OK = 0, PBB_NULL_ARGUMENT = 8, PBB_NO_NAME = 11, PBB_NO_CODE = 12, PBB_BAD_NUMBER = 13,
    PBB_FREE_SLOT = 14, PBB_UNIT_GONE = 15
};

// Breakpoint flags of a table entry.
enum { PBB_LINE = 1, PBB_ENTRY = 2, PBB_DISABLED = 4, PBB_REMOTE = 8 };

// One entry of the session's breakpoint table; entry 0's offset word is the capacity.
typedef struct pbb_entry {
    uint32_t offset;
    uint32_t flags;
    uint32_t number;             // the line or the entry number
    uint32_t host_id;
    char inline_name[75];        // name, owner and link, not terminated
    uint32_t name_length;
    uint8_t owner_length;
    uint8_t link_length;
    char *long_name;             // a name text longer than the inline area, or null
    uint32_t long_capacity;
    uint8_t namespace_;
    uint8_t named;
    uint32_t body_bit;
    uint32_t unused;
} pbb_entry;

// The print callback of the listings.
typedef void (*pbb_print)(void *data, const char *format, ...) __attribute__((format(printf, 2, 3)));

// ---- Breakpoints. A line breakpoint lands on the first line-table entry of the line, an
// entry breakpoint 6 bytes into the entry. Statuses as above.
int32_t pbbline(psi_engine_context *ectx, pl_library_unit *unit, uint32_t line, uint32_t *number);
int32_t pbbentry(psi_engine_context *ectx, pl_library_unit *unit, uint32_t entry, uint32_t *number);
int32_t pbbdelete(psi_engine_context *ectx, uint32_t number);
int32_t pbbenable(psi_engine_context *ectx, uint32_t number);
int32_t pbbdisable(psi_engine_context *ectx, uint32_t number);
// The table's listing: "No breakpoints currently set\n", or one line per entry.
void pfrpbs(psi_engine_context *ectx, pbb_print print, void *data);
// The table (null before the first breakpoint) and its capacity.
const pbb_entry *pbb_table(psi_engine_context *ectx, uint32_t *capacity);
// Sets the debugger flags on the context and every context after it in the debugged list.
uint32_t pbbfset(pei_context *ictx, uint32_t flags);
uint32_t pbbfget(pei_context *ictx);
// Set request: word 0 mask (bit 0: flags := word 1).
uint32_t pbbset(pei_context *ictx, const uint32_t *request);
// Information request: word 0 the request bits (in); 1 flags, 2 depth, 3 breakpoint number,
// 4 line (out); word 5 the running unit.
int32_t pbbget(pei_context *ictx, uintptr_t *request);
// The session's running context of the unit, or null.
pei_context *pbb_lu_to_plio(psi_engine_context *ectx, pl_library_unit *unit);
// Ends a debugger-driven remote call of the context; the flags and call depth become 0.
void pbbabort_rpc(pei_context *ictx);
// The interpreter's bookkeeping of debugged runs: the process record's list of running
// contexts, innermost first, and the breakpoints planted into a context whose run starts.
void pbb_run_started(pei_context *ictx);
void pbb_run_ended(pei_context *ictx);
// The host's debugger-command callback (engine context, host handle, request words): 0 or
// the host's status. Breakpoints of remote units and the frames of remote calls go there.
enum { PBB_COMMAND_SLOT = 25 };
// Plants the table's breakpoints of the context's unit into its code (a run that starts, and
// a context made after the breakpoints were set).
void pbb_reapply(pei_context *ictx);
// The step window of the line that the registers' PC is on; the step count becomes 1.
void pbb_set_step_window(pei_context *ictx, const uint32_t *regs, uint32_t page);
// The stepping decision at a call (mode bit 0) or a return, for a frame record.
void pbb_frame_step(pei_context *ictx, uint32_t mode, uint32_t record);
// The stored opcode at a code offset of the context's unit (what a breakpoint byte covers).
int32_t pbb_original_byte(pei_context *ictx, uint32_t offset);
// 1 when the context's unit may be debugged; sets its debug state to 1 or 2.
uint32_t pbzchk(psi_engine_context *ectx, pei_context *ictx);

// ---- Source lines and stacks (texts built into 1000-byte buffers).
// The lines around the current one: "%s%2d. %.*s\n" each ("->" on the current line when
// marking), at most min(limit, 1000) bytes; *first_left the first line that did not fit (0:
// all fit), *last the last line number.
int32_t pbb_source_lines(pei_context *ictx, uint32_t first, uint32_t last, uint32_t around, int mark, uint32_t limit,
               char *text, uint32_t capacity, uint32_t *first_left, uint32_t *last_line);
// The backtrace of the context and those after it in the debugged list.
uint32_t pbb_backtrace(pei_context *ictx, char *text, uint32_t capacity);
// "%.*s\n" through the kernel's print.
void pbb_message_line(psi_engine_context *ectx, const char *text, uint32_t length);

// ---- Value access. Statuses: 0 done, 1 no such frame, 2 no debug information there, 3 name
// not found, 4 type not supported, 5 value text does not convert, 6 NULL into NOT NULL, 7
// assignment text does not parse, 8 text unreadable, 9 wrong version, 17 a name continues
// after a non-record, 32 the value is NULL, 33 does not fit or the name is too long.
enum {
    PBV_OK = 0, PBV_NO_FRAME = 1, PBV_NO_DEBUG = 2, PBV_NOT_FOUND = 3, PBV_UNSUPPORTED = 4, PBV_BAD_VALUE = 5,
    PBV_NOT_NULL = 6, PBV_NO_PARSE = 7, PBV_UNREADABLE = 8, PBV_VERSION = 9, PBV_NOT_RECORD = 17, PBV_IS_NULL = 32,
    PBV_TOO_LONG = 33
};
// Frame numbers count from the outermost (1) to the current one; 0 is the current one.
int32_t pbvset(pei_context *ictx, uint32_t frame, const char *text, uint32_t length);
int32_t pbvgetscalar(pei_context *ictx, const char *name, uint32_t length, char *buffer, uint32_t capacity,
                     uint32_t frame, const char *format, uint32_t format_length);

// The parsed form of an assignment text "target := value;": the target's name components
// (an index-table subscript as a component of its own, marked), and the value.
typedef struct pbv_assignment pbv_assignment;
// 0 parsed, 7 not an assignment. The result is freed with pbv_assignment_free.
int32_t pbv_parse_assignment(const char *text, uint32_t length, pbv_assignment **out);
void pbv_assignment_free(pbv_assignment *a);

// ---- Stack snapshots: the frames of a stopped run with their values, as IDM text.
typedef struct pbv_snapshot pbv_snapshot;
// The snapshot of `count` frames from depth `top` (0 and 0: every frame); the heap
// descriptor, the words for the host and the buffer for remote frames are the remote
// debugger's, which this engine does not drive. A status; *out freed with pbvdrp.
int32_t pbvfval(pei_context *ictx, uint32_t top, uint32_t count, uint32_t word, void *heap, uint32_t host1,
                uint32_t host2, char *buffer, uint32_t size, pbv_snapshot **out);
int32_t pbvsval(pei_context *ictx, uint32_t word, void *heap, char *buffer, uint32_t size, pbv_snapshot **out);
void pbvdrp(pei_context *ictx, void *heap, pbv_snapshot *snapshot);
// The field reader of the text form: a number in hexadecimal and its blank, and for a text
// (type 2) its length with the NUL and the characters (the text from the call heap, "IDM
// Text"); 16-bit types 4 and 7, 8-bit 5, 32-bit 3, 6, 8, 10; type 9 internal error 80302, a
// position at the end 80304, no number there 80303; other types answer the type less 2.
typedef struct pbs_reader {
    const char *buffer;
    uint32_t size, position;
} pbs_reader;
void pbsinib(pbs_reader *reader, const char *buffer, uint32_t size);
int32_t pbstdr(psi_engine_context *ectx, pbs_reader *reader, void *out, uint32_t type);
// Writes the snapshot of `count` frames from depth `top` (0 and 0: all, from the current
// frame) into text; the status.
int32_t pbb_snapshot_text(pei_context *ictx, uint32_t top, uint32_t count, char *text, uint32_t capacity, uint32_t *length);
// Prints the snapshot of every frame of the context and those after it.
int32_t peibpstack_info(pei_context *ictx, pbb_print print, void *data);
// Prints a snapshot given as text: its frames, parameters and locals; 8 when the text does not
// read back.
int32_t pbb_print_snapshot_text(psi_engine_context *ectx, const char *text, uint32_t length, pbb_print print, void *data);

// ---- The built-ins of a debugger package (the built-in calling form: arguments read from
// the cells of their slots, results written into new cells, by position; a wrong argument
// count is the internal error named). A context or a unit is a 4-byte handle: pbb_handle
// gives a pointer's (0 for null), pbb_pointer the pointer of one.
uint32_t pbb_handle(psi_engine_context *ectx, void *pointer);
void *pbb_pointer(psi_engine_context *ectx, uint32_t handle);
void pbbbe(pei_context *ictx, uint16_t count, uint32_t *slots);            // unit, entry -> number, status (80121)
void pbbbl(pei_context *ictx, uint16_t count, uint32_t *slots);            // unit, line -> number, status (80122)
void pbbrb(pei_context *ictx, uint16_t count, uint32_t *slots);            // number -> status (80126)
void pbbeb(pei_context *ictx, uint16_t count, uint32_t *slots);            // (80123)
void pbbdb(pei_context *ictx, uint16_t count, uint32_t *slots);            // (80124)
void pbbpbs(pei_context *ictx, uint16_t count, uint32_t *slots);           // -> the listing (80112)
void pbbspf(pei_context *ictx, uint16_t count, uint32_t *slots);           // context, flags -> flags set (80119)
void pbbgpf(pei_context *ictx, uint16_t count, uint32_t *slots);           // context -> flags (80120)
void pbbgln(pei_context *ictx, uint16_t count, uint32_t *slots);           // context, bits -> depth ... status (80114)
void pbbsd(pei_context *ictx, uint16_t count, uint32_t *slots);            // session mode 0 to 2 (80117)
void pbbcd(pei_context *ictx, uint16_t count, uint32_t *slots);            // always 80101
void pbbpfp(pei_context *ictx, uint16_t count, uint32_t *slots);           // always 80125
void pbbhs(pei_context *ictx, uint16_t count, uint32_t *slots);            // namespace, name, owner -> slot 4 unit
void pbbpsr(pei_context *ictx, uint16_t count, uint32_t *slots);           // a named unit's source to stdout (80023)
void pbbpsl(pei_context *ictx, uint16_t count, uint32_t *slots);           // (80113)
void pbbpbt(pei_context *ictx, uint16_t count, uint32_t *slots);           // (80116)
void pbbwdm(pei_context *ictx, uint16_t count, uint32_t *slots);           // (80115)
void pbbptv(pei_context *ictx, uint16_t count, uint32_t *slots);           // (80022)
void pbbgtf(pei_context *ictx, uint16_t count, uint32_t *slots);           // (80110)
void pbb_set_value(pei_context *ictx, uint16_t count, uint32_t *slots);    // (80111)
void pbb_get_scalar(pei_context *ictx, uint16_t count, uint32_t *slots);   // (80127)

#ifdef __cplusplus
}
#endif
