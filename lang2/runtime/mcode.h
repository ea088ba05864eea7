// The m-code machine of istrond: the opcode table every reader of m-code shares, the check a
// unit's m-code part set passes before it may run, the invocation context a host runs an
// entry point in, and the run interface over it.
#pragma once

#include "istrond.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- The instruction set. An instruction is an opcode byte and its operands in the order of
// the opcode's kind string; multi-byte fields are little-endian.
enum { PMC_OPCODES = 175, PMC_PAGE_SIZE = 4096, PMC_BREAKPOINT = 255 };

typedef struct pmc_opcode {
    const char *mnemonic;   // null for an unused opcode
    const char *kinds;      // "" for an unused opcode
} pmc_opcode;
extern const pmc_opcode pmc_opcode_table[PMC_OPCODES];

enum {
    PMC_BREAK = 0, PMC_GRWM = 4, PMC_RLSM = 5, PMC_BRNCH = 8, PMC_BRNUL, PMC_BRZER, PMC_BRNEG, PMC_BRNE,
    PMC_BRLE, PMC_BRGT, PMC_BRGE, PMC_MOVM = 16, PMC_MOVC, PMC_MOVN, PMC_MOVI, PMC_MOVD, PMC_MOVR, PMC_MOVCT,
    PMC_MOVA, PMC_TSTN, PMC_TSTC, PMC_TSTB, PMC_CMP4C = 28, PMC_CMP3N, PMC_CMP3I, PMC_CMP3D, PMC_ENTER,
    PMC_RET, PMC_RCAL, PMC_CALL, PMC_XCAL, PMC_ICAL, PMC_INSTS, PMC_INSTB, PMC_CVTCN = 40, PMC_CVTCI, PMC_CVTCD, PMC_CVTCFD,
    PMC_CVTNI = 44, PMC_CVTNFC, PMC_CVTIN, PMC_CVTIC, PMC_CVTDC, PMC_CVTDFC, PMC_CVTIE, PMC_CVTEI, PMC_CVTHR = 52, PMC_CVTRH = 53, PMC_CONC3 = 59, PMC_GRWC = 60, PMC_NEGN = 64, PMC_ADDN, PMC_SUBN, PMC_MULN, PMC_DIVN, PMC_NEGI = 72, PMC_ABSI,
    PMC_ADDI, PMC_SUBI, PMC_MULI, PMC_REMI, PMC_MODI, PMC_EXPI, PMC_XORI, PMC_RNDD = 88, PMC_RNDDC, PMC_TRND, PMC_TRNDC, PMC_LSTD, PMC_ADDDN,
    PMC_SUBDN, PMC_SUBDD, PMC_ADDMDN, PMC_MBTD, PMC_NXTD, PMC_RASIX = 104, PMC_RASUX, PMC_RASRX, PMC_CLREX, PMC_EXCOD, PMC_EXMSG,
    PMC_CLRC = 112, PMC_INSTC2, PMC_INSTC3, PMC_CLOSC, PMC_EXECC, PMC_FTCHC, PMC_BINDC,
    PMC_DEFNC = 119, PMC_COPN, PMC_CFND, PMC_CSFND, PMC_CRWC, PMC_CSRWC, PMC_GBAC = 128, PMC_GBAN, PMC_GBAI, PMC_GBAD, PMC_SBAC, PMC_SBAN, PMC_SBAI, PMC_SBAD,
    PMC_GBAS, PMC_SBAS, PMC_GBAX, PMC_SBAX, PMC_GETFX, PMC_SETFX, PMC_CRTX = 144, PMC_DRPX, PMC_GETX, PMC_PUTX, PMC_MOVX,
    PMC_CVTLC = 161, PMC_CVTCL, PMC_CVTCFL, PMC_CVTLFC, PMC_VCAL = 165, PMC_GBAO = 166, PMC_SBAO, PMC_ENTHF, PMC_GBAL, PMC_GBCR, PMC_SBCR, PMC_MOVCR, PMC_MOVRAW, PMC_PRFTC
};

// Registers by number.
enum {
    PMC_FP, PMC_PC, PMC_AP, PMC_ST, PMC_DL0, PMC_DL1, PMC_DPF, PMC_DS, PMC_SP, PMC_R9, PMC_TP, PMC_R11,
    PMC_R12, PMC_R13, PMC_R14, PMC_R15, PMC_REGISTERS
};

// Register names as the disassembler and the dumps print them.
extern const char *const pmc_register_names[PMC_REGISTERS];

// Condition register values.
enum { PMC_GREATER = 0, PMC_LESS = 1, PMC_EQUAL = 2, PMC_NULL = 4 };

// The m-code part set of a library unit (part set PK_SET_MPCODE), each part a fixed part:
// 0 the code, cut into pages of 4096 bytes; 1 the entry records, three 32-bit words each
// (code offset, unused, signature offset); 2 the number of entry records and 3 the number
// of entries (32-bit words); 4 the code descriptor, whose constants m-code addresses from DS;
// 5 the unit's SQL texts; 6 the m-code version (a 32-bit word).
// The code descriptor's header: its version word, then (bytes 12, 16) the count and offset
// of the 20-byte exception-table entries and (20, 24) those of the 8-byte line-table entries.
// A descriptor of another version has no tables.
enum { PMC_DESCRIPTOR_VERSION = 0x2920314, PMC_DESCRIPTOR_HEADER = 32 };

enum { PMC_PART_CODE, PMC_PART_ENTRIES, PMC_PART_RECORDS, PMC_PART_ENTRY_COUNT, PMC_PART_DESCRIPTOR,
       PMC_PART_SQL, PMC_PART_VERSION };
// The version part's second word: bit 0 when every package variable of the unit is a cell
// that holds its whole value (a number, integer, date, BOOLEAN or text of a maximum), so that
// its bytes mean the same in another run's memory, or a cursor's record or pointer; bit 1
// when there are such cursor parts, whose count and package-variable numbers follow, each a
// word; a unit that keeps an index table or another address among its package variables has
// both clear.
enum { PMC_STATE_CELLS = 1, PMC_STATE_CURSORS = 2 };

// A package's state for the session: when a run's memory goes, the package variables of each
// package it initialised whose cells hold whole values are kept in the session, and a later
// run of the session that instantiates the same compiled package takes them back instead of
// initialising it again (a specification alone while the session has not bound its body, whose
// initialisation then runs at its first binding; a body only with its specification); its cursors it
// takes back as they were: one left open stays open at the host under its kernel cursor
// number, which no run of the session gives another cursor meanwhile, its record re-pointed at
// its statement in the new memory. Generating a unit's m-code forgets what was kept of it, of
// its body and of its specification, and closes its kept cursors (with a library cache the
// cache forgets instead: the unit's new version breaks the instantiation's lock, its next
// binding is refused with 6508 and the session's unused states go at the end of that run);
// the session's end releases the rest.
void pmc_forget_package_state(psi_engine_context *ectx, pl_library_unit *unit);
// With the host's library cache, the kernel instantiates the package or stored subprogram and,
// with body the flags of kgiinb plus 1 (3: a missing body is silent), its body: 0 done, 9 no body, other
// values a refusal. Without one, 0. The unit is dependency `dependency` of the run's
// instantiation `parent`: when that one's object records its dependencies, the kernel
// instantiates it by that number, else by name. The object's package state becomes the cells
// of the run's instantiation `handle` (0: none) for the rest of the run.
int pmc_instantiate(struct pei_context *ictx, pl_library_unit *unit, int body, uint32_t handle, uint32_t parent,
                    uint16_t dependency);
void pmc_release_package_states(kg_context *kctx, psi_session_record *session);
// A run of a package body's entry for a remote caller, the package found by name as
// `specification`: with the host's library cache the body's variables are the session's state
// of the package, initialised by its first such run or binding, after which the run is set up
// at `entry` again. The initialisation's run status (PEI_FINISHED when there was nothing to do),
// or PEI_UNHANDLED when the kernel refuses the body (6508).
uint32_t pmc_serve_package(struct pei_context *ictx, struct kgi_object *specification, uint16_t entry);
// A unit named the remote way (owner and name), found or made by the kernel's instantiation by
// name of `type` (0 for a call to run, 1 for an instantiation alone: the kernel pins the unit's
// larger set of heaps) with the caller's check routine and word: 1 with the object and its
// handle, 0 with the kernel's error (its messages left on the error stack), -1 when the host
// keeps no library cache.
int pmc_instantiate_remote(psi_engine_context *ectx, const char *owner, uint32_t owner_length, const char *name,
                           uint32_t name_length, uint32_t type, void *check_word,
                           uint32_t (*check)(void *, struct kgl_handle *), struct kgi_object **object,
                           struct kgl_handle **handle, int32_t *error);

// A fixed part of the unit's m-code part set that holds bytes, or null.
const pl_part_ref *pmc_part(psi_engine_context *ectx, pl_library_unit *unit, uint32_t part);

// Checks a unit's m-code before it is run: every instruction inside its page, no breakpoint
// byte (an unused opcode is a one-byte instruction that stops the run), every register
// operand a register, every jump, entry and exception handler landing on the start of an
// instruction, calls and entries on an ENTER, no page whose last instruction runs on past its
// end, and the descriptor's tables inside the descriptor.
// Returns 0 when the code may run, else the code offset + 1 of the first instruction refused
// (1 for a part set that is missing or malformed as a whole). With `starts`, a byte per byte of
// code, it marks each instruction start with 1.
uint32_t pmc_check(psi_engine_context *ectx, pl_library_unit *unit, uint8_t *starts);

// The length of the instruction at code[0], with `room` bytes readable (1 for an unused
// opcode); 0 when it is not a whole instruction. `version` is the unit's m-code version.
uint32_t pmc_length(const uint8_t *code, uint32_t room, uint32_t version);

// ---- Cursors. A cursor record is 68 bytes of a frame or package slot, 32-bit fields at these
// offsets; the host cursor numbers 1 to PMC_CURSORS (the cursor number) name the context's
// cursor table; with a library cache the kernel cursor number is the cursor's number in its
// instantiation object, which gave out the host number.
enum {
    PMC_CURSOR_INSTANTIATION = 0, PMC_CURSOR_HEADER = 4, PMC_CURSOR_NUMBER = 8, PMC_CURSOR_BUFFERS = 12,
    PMC_CURSOR_STATE = 24, PMC_CURSOR_FLAGS = 26, PMC_CURSOR_ROWS = 28, PMC_CURSOR_ROWID = 32,
    PMC_CURSOR_KERNEL_NUMBER = 52, PMC_CURSOR_KERNEL_WORD = 56, PMC_CURSOR_SINGLE = 60,
    PMC_CURSOR_RECORD = 68, PMC_CURSORS = 32, PMC_COLUMNS = 64, PMC_CURSOR_BINDS = 16, PMC_CURSOR_DEFINES = 20
};
// A ref-cursor variable is a cursor record (flag 0x40) of 88 bytes: the record's fields, then its
// define table, a word set to 1 once built, the next package ref cursor, a spare word and the
// frame in whose ref-cursor list it stands. Build modes: 0 instantiation memory, 0x40 call heap,
// 0x80 temporary stack (on the temporary stack the owning frame is not part of it).
enum {
    PMC_REFCUR_DEFINE_TABLE = 68, PMC_REFCUR_BUILT = 72, PMC_REFCUR_NEXT = 76, PMC_REFCUR_INSTANTIATION = 64,
    PMC_REFCUR_OWNER_FRAME = 84, PMC_REFCUR_VARIABLE = 88,
    PMC_REFCUR_INSTANTIATION_MEMORY = 0, PMC_REFCUR_CALL_HEAP = 64, PMC_REFCUR_TEMPORARY = 128
};
// A cursor descriptor in the code descriptor: seven 32-bit words (bind count, define count,
// two sizes, the offsets of the bind and define descriptions, the offset of the 20-byte
// header). Header word 0 is non-zero for a cursor the host parses once; word 3 is the SQL
// text's length and word 4 its offset from DS.

// What the host's cursor callbacks get: the statement and its columns resolved to host
// memory, each pointer checked against the machine's memory. Slot 30 (engine context, host
// handle, call handle, this, unit) executes or, with state bit 6, fetches one row, leaving
// the rows processed in word 0 of the host status record and the row identifier in its words
// 5 to 8; slot 29 (engine context, host handle, call handle, cursor, unit, null) closes it.
typedef struct pmc_host_column {
    uint16_t type;
    uint8_t *value;
    uint32_t length;
    int16_t *indicator;
    uint16_t *returned_length;  // null for a bind
} pmc_host_column;

typedef struct pmc_host_cursor {
    uint32_t cursor;            // the kernel cursor number, the host's key for its cursor
    uint16_t state;             // bit 0 parse, bit 3 binds, bit 4 defines, bit 6 fetch, 32/33 opened
    const char *text;
    uint32_t text_length;
    uint32_t bind_count, define_count;
    const pmc_host_column *binds;
    const pmc_host_column *defines;
    // A statement that may have moved to another cursor (bit 0x40) names the cursor it was on;
    // the machine's own statements never move, so it leaves both 0.
    uint16_t cursor_flags;
    uint32_t previous_cursor;
} pmc_host_cursor;

typedef struct pmc_column_slot {
    uint16_t type;
    uint32_t slot;              // the value slot's address
    uint32_t length;
} pmc_column_slot;

// The context's cursors by host number: open ones, the frame record that opened each, the
// kernel instantiation object whose cursor it is and its number there (none without a library
// cache), and the columns its BINDC and DEFNC gave. A held cursor is a package's the session
// keeps open from run to run: the run's end leaves it open at the host. Once the host has taken
// the defines' places, a fetch tells it of them again (state bit 4) only when they moved.
typedef struct pmc_cursor_table {
    struct {
        uint8_t open;
        uint8_t held;
        uint8_t defines_given;
        uint32_t frame;
        struct kgi_object *object;
        uint32_t kernel_number;
        uint16_t binds, defines;
        pmc_column_slot bind[PMC_COLUMNS];
        pmc_column_slot define[PMC_COLUMNS];
    } entries[PMC_CURSORS];
} pmc_cursor_table;

// ---- Invocation states and kinds.
enum { PEI_FINISHED = 0, PEI_FAILED = 1, PEI_SUSPENDED = 2, PEI_UNHANDLED = 3, PEI_ABORTED = 5, PEI_READY = 9 };
enum { PEI_KIND_RUN = 0, PEI_KIND_REMOTE = 1, PEI_KIND_INDEPENDENT = 2 };

// Stack segments: a stack is a chain of segments cut from the machine memory's segment area,
// each of PMC_SEGMENT_BYTES at least, that opens with five 32-bit words: its end, the previous
// segment (0 for the base), the next one (kept for reuse), its own top, and its own address,
// which is thus the word just below its first data byte. Every block pushed is followed by a
// word with its segment's address, so that the word below any top names the top's segment.
enum { PMC_SEGMENT_BYTES = 8192, PMC_SEGMENT_HEADER = 20, PMC_SEGMENT_LIMIT = 128 };
enum { PMC_SEGMENT_END, PMC_SEGMENT_PREVIOUS, PMC_SEGMENT_NEXT, PMC_SEGMENT_TOP, PMC_SEGMENT_SELF };

// A unit instantiated in the machine's memory: the running unit's and each package's the
// running units depend on. Its DL1 table's word 0 holds its handle (index + 1); XCAL, RET and
// the exception dispatch switch the memory's running view (page table, descriptor, the three
// tables) to the instantiation the registers' DL1 names. A run whose units need more
// instantiations than the memory holds is not started.
enum { PMC_INSTANTIATIONS = 256, PMC_DEPENDENCY_WORDS = 64 };
typedef struct pmc_instantiation {
    pl_library_unit *unit;
    uint32_t page_table, page_count, descriptor, starts;
    uint32_t dl0, dl1, dpf;
    uint32_t specification;  // the handle of its specification's instantiation, 0 for none
    uint8_t initialised;     // its initialisation entry has been run (or it has none)
    const void *code_source; // the unit's code part its code was copied from
    uint32_t variables, variables_size;   // its package variables' cells, after their address table
    // With the host's library cache, the package state the run reads and writes in place: the
    // cells in the package's kernel object, addressed from pmc_state_address(index).
    uint8_t *state_cells;
    void *state_home;
    struct kgi_object *kernel_object;   // the kernel's instantiation object, once bound through it
} pmc_instantiation;

// Addresses with the top bit set are package cells kept outside the memory, in the kernel's
// instantiation objects: bits 23 to 30 name the run's instantiation, the rest the byte.
enum { PMC_STATE_SHIFT = 23 };
#define PMC_STATE_ADDRESSES 0x80000000u
#define pmc_state_address(index) (PMC_STATE_ADDRESSES | (uint32_t)(index) << PMC_STATE_SHIFT)

// The machine's memory: every address m-code holds is a 32-bit offset into it. It holds the
// page table and pages, the code descriptor, and the segments of the frame and temporary stacks.
typedef struct pmc_memory {
    uint8_t *bytes;
    uint32_t size;
    uint32_t writable;       // first byte m-code may write: code and constants below it are read-only
    uint32_t page_table;     // address of the 24-byte page entries
    uint32_t page_count;
    uint32_t descriptor;     // DS
    uint32_t starts;         // a byte per byte of code: 1 at each instruction start
    uint32_t frame_stack, temp_stack;   // each stack's first data byte in its base segment
    uint32_t segments, segments_top, segments_end;   // the area segments are cut from
    // The segments cut so far, given back ones kept for reuse: the machine's own record, which
    // the headers in the machine's memory are checked against before a segment is given back.
    uint32_t segment_count;
    uint32_t segments_given_back;   // counts every segment given back
    struct {
        uint32_t start, size;
        uint8_t used;
    } segment_table[PMC_SEGMENT_LIMIT];
    uint32_t elements, elements_top, elements_end;   // the index tables' element blocks
    uint32_t dl0, dl1, dpf;     // the instantiation's three tables, as an entry's set-up loads them
    pmc_instantiation instantiations[PMC_INSTANTIATIONS];
    uint32_t instantiation_count;
    uint32_t running;           // the handle of the instantiation the view above shows
    pl_library_unit *running_unit;
} pmc_memory;


// The context's index tables: a variable's word 0 is the handle (1 to PMC_TABLES) of its
// entry here, whose B-tree maps each key to the machine address of the element's block (8
// bytes of header, then the element). Freed element blocks wait on free lists by size.
enum { PMC_TABLES = 256, PMC_ELEMENT_CLASSES = 1024, PMC_INDEX_VARIABLE = 28 };
typedef struct pmc_index_table {
    struct plbt_tree *tree;
    uint32_t variable;          // the variable that holds the handle
    uint32_t element_size;
    uint32_t owner;             // the frame record that frees it, 0 for a package table
    uint32_t signature, signature_size;   // the block of the table's copy of its signature
} pmc_index_table;
typedef struct pmc_index_tables {
    pmc_index_table tables[PMC_TABLES];
    uint32_t free_blocks[PMC_ELEMENT_CLASSES];   // by block size / 8
} pmc_index_tables;

typedef struct pei_context {
    psi_engine_context *ectx;
    uint32_t call_handle;
    void *host_call_data;
    ls_handle *language;
    pl_library_unit *unit;       // the unit being run (its instantiation is the context's)
    struct kgi_object *instantiation;  // the kernel's object of the run's unit, given the host's library cache
    uint16_t state;
    uint8_t kind;
    uint32_t host_call_extra;
    uint32_t error_recorded;
    uint32_t pending_error;
    uint16_t exception_unit;
    uint16_t exception_id;
    uint32_t flags;              // bit 0 break at the next event; the debugger's switches (debugger.h)
    kg_heap *call_heap;
    kg_heap *stack_heap;
    uint32_t registers[PMC_REGISTERS];
    uint8_t resume_skip;
    uint8_t host_value_pending;  // a host value is half transferred: suspension waits
    // The host value between its two instructions: host memory after a fetch from the host,
    // the slot's bytes in this machine's memory before a store to it.
    struct {
        uint8_t *data;
        uint32_t length;
        int16_t *indicator;
        uint16_t *returned_length;
    } host_value;
    uint8_t host_scratch[16];    // a row identifier handed to the host
    pmc_cursor_table *cursors;   // made at the first cursor opened
    pmc_index_tables *index_tables;   // made at the first index table created
    uint32_t package_ref_cursors;      // the ref cursors built in instantiation memory, through their next field
    uint32_t implicit_cursor;    // the record of the last single-statement cursor, or 0
    uint32_t opening_cursor;     // the kernel cursor a single statement holds open, or 0
    uint8_t saved_flags;         // the condition register across a suspension
    uint32_t *live_registers;
    uint16_t requests;
    uint32_t page;
    uint32_t *live_page;
    uint32_t version;
    uint32_t active_calls;
    void *label_context;         // the session's label context (an lmz_context), null without one
    pmc_memory memory;
    // Linked at the head of the kernel's barrier chain while an exception handler of the run
    // runs, so that errors recorded in it are told from the one it handles; unlinked when the
    // handler ends, re-raises, or the run stops.
    kg_handler_barrier error_barrier;
    // The debugger's stepping: while the code offset stays inside [step_start, step_end) the
    // count is not decremented; when it runs out a line event is reported.
    uint32_t step_start, step_end;
    int32_t step_count;
    uint8_t debug_state;         // 0 not yet checked, 1 debuggable, 2 not
    uint8_t debug_call_depth;    // 1 or 2 while a debugger drives a remote call
    uint8_t debug_waiting;       // a debugger-driven remote call waits for the debugger
    uint8_t in_remote_call;
    uint32_t states_seen;        // the session's state generation when the run took its states
    void *remote_state;          // an independent context's remote-call state (remote.h)
    void *debug_remote_record;   // the remote-call record of a debugger-driven call
    // What the string built-ins last learned of the session's language handle, kept while
    // the handle stays the same.
    struct {
        uint8_t handle[12];     // the ls_handle's bytes
        uint32_t flags;
        uint8_t width;
        uint8_t ascii_based;
        uint8_t known;
    } builtin_language;
} pei_context;

// Makes instantiation `handle` the memory's running view; 0 when there is no such one.
int pmc_switch_instantiation(pei_context *ictx, uint32_t handle);
// The handle of the instantiation that a DL1 table names (its word 0), or 0.
uint32_t pmc_instantiation_of(pei_context *ictx, uint32_t dl1);

// The kernel cursors of instantiation objects (kgiopn, kgicls), inside a kernel error frame:
// opening gives the cursor's number in the object (*number 0 for a new one) and its host number,
// 0 or an error number; closing keeps the host number for the object's cache.
int32_t pmc_kernel_open(pei_context *ictx, struct kgi_object *object, uint32_t *number, uint32_t *host,
                        int persistent, uint32_t tag);
void pmc_kernel_close(pei_context *ictx, struct kgi_object *object, uint32_t number, uint32_t tag);

// ---- The run interface. Statuses are the invocation states above.
pei_context *peicrc(psi_engine_context *ectx, pl_library_unit *unit, void *handle, pei_context *reuse,
                    uint16_t entry, uint8_t kind, int no_instantiate);
pei_context *percrc(psi_engine_context *ectx, pl_library_unit *unit, void *handle, pei_context *reuse,
                    uint16_t entry, uint8_t kind, int no_instantiate);
void peidcs(psi_engine_context *ectx, pei_context *ictx);
void perdcs(pei_context *ictx, pl_library_unit *keep);
uint32_t peirun(psi_engine_context *ectx, pl_library_unit *unit, void *handle);
uint32_t peicnt(psi_engine_context *ectx, pei_context *ictx);
uint32_t peiabo(psi_engine_context *ectx, pei_context *ictx);
uint32_t perabo(psi_engine_context *ectx, pei_context *ictx, pl_library_unit *keep);
intptr_t percas(psi_engine_context *ectx, pei_context *ictx);
uint32_t percac(psi_engine_context *ectx, pei_context *ictx);
// The Q_SQL_ST node of the statement at the current line of the engine context's current
// invocation context, in the tree of its current unit (the unit being run when it names
// none): 0 with the node, 1 when there is none. peigcd runs it in an error frame.
uint32_t pergcd(psi_engine_context *ectx, uint32_t *node);
uint32_t peigcd(psi_engine_context *ectx, uint32_t *node);
pei_context *peisus(uint32_t ignored, pei_context *ictx);
pei_context *peisnd(uint32_t ignored, pei_context *ictx);
pei_context *peirai(psi_engine_context *ectx, pei_context *ictx, uint32_t error);
pei_context *peipro(psi_engine_context *ectx, pei_context *ictx, uint32_t error);
// Ends the handling of the exception a handler of the context took, as the handler's own end
// does: when the context's error barrier is on the kernel's barrier chain, the chain goes back
// to what it was before it and the recorded errors are reset; otherwise nothing changes.
void peiclr(pei_context *ictx);

// The interpreter: runs the context from its registers until it ends, suspends or fails, and
// returns its state. A debugger is attached when the host has a debugger callback (slot 24:
// engine context, host handle, invocation context, event) and the context is independent or
// the session's mode is 2; events are then reported through it.
uint32_t pmc_run(pei_context *ictx);
// A frame record's debugger step flags word (bit 0 step by line, bit 1 report the next
// instruction once, bit 2 step into calls, bit 3 return reported), and its saved registers.
enum { PMC_FRAME_STEP_FLAGS = 15 * 4, PMC_FRAME_SAVED_REGISTERS = 3 * 4, PMC_FRAME_SAVED_PAGE = 11 * 4,
       PMC_FRAME_PREVIOUS = 4, PMC_FRAME_LEVEL = 8 };

// ---- Routine registration. A lookup answers the index of the entry found, else the
// complement of the last used index (of 0x7ffffffe when none is used).
int32_t psiveclookup(psi_engine_context *ectx, const void *table, uint32_t count, uint32_t kind, const char *first,
                     uint32_t first_length, const char *second, uint32_t second_length, uint8_t kind_byte,
                     int fallback);
// Registers a routine under (first, second) in the first table of `kind` (1 interface
// routines, 2 external procedures): its index, or -1 no process record, -2 no such table,
// -3 already registered, -4 table full, -5 unknown kind.
int32_t psiscp(psi_engine_context *ectx, uint32_t kind, uint32_t word, const char *first, const char *second,
               void *routine);
typedef struct psi_interface_lookup {
    int32_t index;      // -1 when not found
    int32_t source;     // 1 found in the first table, 0 in the second
} psi_interface_lookup;
// A unit's interface routines by its name and owner, the second table first.
int32_t psiicdlookup(psi_engine_context *ectx, pl_library_unit *unit, psi_interface_lookup *result);
psi_external_procedure *psifxplookup(psi_engine_context *ectx, pl_library_unit *unit, uint8_t kind_byte);

// A built-in handler: (invocation context, slot count, argument vector of cell addresses in
// the machine's memory); a function stores the address of its result cell into the last slot.
typedef void (*pmc_builtin)(pei_context *ictx, uint16_t count, uint32_t *slots);

// ---- Index tables (the variable is the machine address of a 7-word index-table variable).
// Creates the variable's empty table for elements of `element_size` bytes: 0, or 6500 when
// the context has no room for another table.
uint32_t pfritc(pei_context *ictx, uint32_t heap, uint32_t variable, uint32_t element_size, uint32_t signature);
// Drops the variable's table and its elements; word 5 (the heap) stays.
void pfritd(pei_context *ictx, uint32_t variable);
// Assigns the source's table to the destination, elements copied: 0, or 6500.
uint32_t pfritm(pei_context *ictx, uint32_t source, uint32_t destination);
// The block of key's element (its element at + 8), 0 when there is none; put makes it,
// cleared, and answers 0 only when the element area is full.
uint32_t pmc_itab_get(pei_context *ictx, uint32_t variable, int32_t key);
uint32_t pmc_itab_put(pei_context *ictx, uint32_t variable, int32_t key);
// The element count, -1 without a table; the element size; delete answers 1 when the key was
// there. A neighbour (0 first, 1 last, 2 prior of key, 3 next of key) replaces key; false
// when there is none.
int32_t pmc_itab_count(pei_context *ictx, uint32_t variable);
uint32_t pmc_itab_element_size(pei_context *ictx, uint32_t variable);
int32_t pmc_itab_delete(pei_context *ictx, uint32_t variable, int32_t key);
int pmc_itab_neighbour(pei_context *ictx, uint32_t variable, int which, int32_t *key);
// Makes `frame` (a frame record, 0 for a package) the owner that frees the variable's table.
void pmc_itab_owner(pei_context *ictx, uint32_t variable, uint32_t frame);
// Drops every table of `frame`; with frame 0xffffffff, every table of the context.
void pmc_itab_release(pei_context *ictx, uint32_t frame);

// Host arrays through the host's fetch (slot 41: data area, lengths, indicators, return codes,
// count address, element size) and describe (slot 40: the capacity) of a bind variable, and its
// store (slot 42) before each element written. 0 or an error number: 1403 no such element,
// 6512 a key outside the capacity, 6502 a value longer than the element.
typedef struct pmc_host_element {
    uint32_t length;            // of a value to store
    void *data;
    void *indicator;            // int16_t
    void *length_address;       // uint16_t, of a value referenced
} pmc_host_element;
// Fills the variable's new table from host array `bind`, elements of at most `maximum` bytes.
uint32_t pfritg(pei_context *ictx, uint32_t heap, uint32_t bind, uint32_t variable, uint32_t type, uint32_t maximum);
// Writes the table's elements to host array `bind` by key.
uint32_t pfritp(pei_context *ictx, uint32_t bind, uint32_t variable, uint32_t type);
uint32_t pfritgbax(pei_context *ictx, uint32_t bind, int32_t key, pmc_host_element *ref);
uint32_t pfritsbax(pei_context *ictx, uint32_t bind, int32_t key, const pmc_host_element *ref);

// The index-table methods: slot 0 the variable, keys from slot 2, a result in the last slot.
void petico(pei_context *ictx, uint16_t count, uint32_t *slots);
void petifi(pei_context *ictx, uint16_t count, uint32_t *slots);
void petili(pei_context *ictx, uint16_t count, uint32_t *slots);
void petiex(pei_context *ictx, uint16_t count, uint32_t *slots);
void petipr(pei_context *ictx, uint16_t count, uint32_t *slots);
void petinx(pei_context *ictx, uint16_t count, uint32_t *slots);
void petid1(pei_context *ictx, uint16_t count, uint32_t *slots);
void petid2(pei_context *ictx, uint16_t count, uint32_t *slots);
void petid3(pei_context *ictx, uint16_t count, uint32_t *slots);

// ---- The unit's instantiation in the context's memory: pfrins lays it out (code, descriptor,
// dependency tables, display, package variables, stacks) and answers its package-variable
// table; pfrxca sets up a call of an entry (the registers and page saved into the frame record
// ST names, when one does; AP := FP, the tables and DS loaded) and answers the entry's code
// offset, 0 when there is no such entry.
uint32_t pfrins(pei_context *ictx, pl_library_unit *unit);
uint32_t pfrxca(pei_context *ictx, pl_library_unit *unit, uint32_t *regs, uint32_t page, uint16_t entry);

// ---- Frame queries. The exception dispatch over a register block and page (both updated):
// 9 when a handler took the pending exception, 3 when no frame did.
uint32_t pfrexc(pei_context *ictx, uint32_t *regs, uint32_t *page);
// Releases what a frame record holds (its cursors and index tables): its previous frame.
uint32_t pfrust(pei_context *ictx, uint32_t record, uint32_t *regs);
// The source line of the block's PC from the unit's line table (0 without one).
uint32_t pfrfln(pei_context *ictx, const uint32_t *regs, uint32_t page);
// The unit of frame n (1 the running frame; negative counts from the outermost), or null.
pl_library_unit *pfrgnc(pei_context *ictx, int32_t n);

// The frame dump of the context's active frames, and the session's library-unit table,
// through the kernel's print.
void pfrdmp(pei_context *ictx);
void peidmp(uint32_t ignored, pei_context *ictx);
void pfrdsl(pei_context *ictx);
void peidsl(uint32_t ignored, pei_context *ictx);
// The call-stack trace: a line per active frame, innermost first, written by the kernel's
// instantiation trace into buffer (of length bytes, from *position on, which moves past each
// line) or, with a null buffer, printed. 0 (also for a null context).
int32_t pfrtcs(pei_context *ictx, char *buffer, uint32_t length, uint32_t *position);
int32_t peitcs(uint32_t ignored, pei_context *ictx, char *buffer, uint32_t length, uint32_t *position);

// ---- Value cells of the built-in call interface. Readers answer the cell's null indicator;
// writers reserve the result cell on the temporary stack and store its address into the slot.
int32_t pegisc(pei_context *ictx, uint32_t cell, int32_t *value);
int32_t peginu(pei_context *ictx, uint32_t cell, const uint8_t **bytes, uint32_t *length);
int32_t pegida(pei_context *ictx, uint32_t cell, uint8_t date[8]);
int32_t pegich(pei_context *ictx, uint32_t cell, const uint8_t **bytes, uint32_t *length);
int32_t pegipt(pei_context *ictx, uint32_t cell, uint8_t pointer[4]);
void pisosc(pei_context *ictx, uint32_t slot, int32_t value, int16_t indicator);
void pisonu(pei_context *ictx, uint32_t slot, const uint8_t *number, uint32_t length, int16_t indicator);
void pisoda(pei_context *ictx, uint32_t slot, const uint8_t date[8], int16_t indicator);
uint8_t *pisocb(pei_context *ictx, uint32_t slot, uint32_t length, int16_t indicator);
void pisocl(pei_context *ictx, uint32_t slot, uint32_t length, int16_t indicator);
void pisoch(pei_context *ictx, uint32_t slot, const uint8_t *bytes, uint32_t length, int16_t indicator);
void pisopt(pei_context *ictx, uint32_t slot, uint32_t address, int16_t indicator);
// An index table's entry type signature: its address (0 without one) and its items, -1 when
// absent.
uint32_t pegttth(pei_context *ictx, uint32_t variable);
int32_t pegttec(pei_context *ictx, uint32_t variable);
int32_t pegttxc(pei_context *ictx, uint32_t variable);
int32_t pegttrn(pei_context *ictx, uint32_t variable);
int32_t pegttri(pei_context *ictx, uint32_t variable, uint32_t field);
int32_t pegttrx(pei_context *ictx, uint32_t variable, uint32_t field);
int32_t pegttro(pei_context *ictx, uint32_t variable, uint32_t field);
// Elements by key: addresses of elements, 0 when there is none.
uint32_t pegteg(pei_context *ictx, uint32_t variable, int32_t key);
int32_t pegtec(pei_context *ictx, uint32_t variable);
int32_t pegtee(pei_context *ictx, uint32_t variable, int32_t key);
int32_t pegted(pei_context *ictx, uint32_t variable, int32_t key);
uint32_t pegtei(pei_context *ictx, uint32_t variable, int32_t key);
uint32_t pegtef(pei_context *ictx, uint32_t variable, uint32_t key_at);
uint32_t pegtel(pei_context *ictx, uint32_t variable, uint32_t key_at);
uint32_t pegtep(pei_context *ictx, uint32_t variable, uint32_t key_at);
uint32_t pegten(pei_context *ictx, uint32_t variable, uint32_t key_at);
// Scratch buffers for handlers: for the session, and for the current call.
void *perpma(pei_context *ictx, uint32_t size);
void perpmd(pei_context *ictx, void *buffer);
// The label context's memory routines over those, the context being their routine context.
void *pmc_label_allocate(void *ictx, uint32_t size);
void pmc_label_release(void *ictx, void *memory);
void *pertma(pei_context *ictx, uint32_t size);
void pertmd(pei_context *ictx, void *buffer);

// ---- Stacks in the machine memory's segment area; a top is the address of the next free byte.
// Makes a stack's base segment: its first data byte (its top), 0 when the area is full; with a
// descriptor, the descriptor's base segment and top are set.
typedef struct pmc_stack {
    uint32_t base;              // the base segment
    uint32_t top;
} pmc_stack;
uint32_t pfrsin(pei_context *ictx, pmc_stack *descriptor);
// A block of size bytes (rounded up to 4) at the start of the segment after the top's: the
// cached next segment when it holds the block and its segment word, else a new one of at least
// PMC_SEGMENT_BYTES (a cached one larger than that is given back first). The top moves past
// the block's segment word. 0 when the area has no room.
uint32_t pfrsgr(pei_context *ictx, uint32_t *top, uint32_t size);
// Cuts the stack back to its base segment's first data byte and answers it; further segments
// stay cached.
uint32_t pfrsrs(pei_context *ictx, uint32_t top);
// Gives back every segment after the top's segment.
void pfrsfm(pei_context *ictx, uint32_t top);
// Gives back every segment of the stack.
void pfrsds(pei_context *ictx, uint32_t top);
// Pushes n bytes (rounded up to 4) and their segment word at the top, in the next segment when
// the top's has too little room: the block, 0 when the area is full.
uint32_t pmc_stack_push(pei_context *ictx, uint32_t *top, uint32_t n);
// The segment that holds a top, checked, and its end.
uint32_t pmc_stack_segment(pei_context *ictx, uint32_t top, uint32_t *end);
// Cuts the stack back to `to`, an earlier top in the top's segment or one before it: at the
// first data byte of an extension segment the top becomes the previous segment's own top.
void pmc_stack_cut(pei_context *ictx, uint32_t *top, uint32_t to);

// ---- Blocks of the machine's memory for the run's own records (ref-cursor variables, their
// buffers, list cells): n bytes cleared, 0 when the area is full; a block is given back whole.
// Give and size ignore an address that is not a block handed out (size answers 0 for it).
uint32_t pmc_block_take(pei_context *ictx, uint32_t n);
void pmc_block_give(pei_context *ictx, uint32_t block);
uint32_t pmc_block_size(pei_context *ictx, uint32_t block);

// ---- Ref-cursor variables (machine addresses). Build: the variable (a new one on the
// temporary stack for mode 128) with its cursor instantiation from cursor descriptor q.
uint32_t pfrsar(pei_context *ictx, uint32_t *regs, uint32_t variable, uint32_t q, uint16_t mode);
// Fills count 20-byte descriptors from the 12-byte column descriptions at first (0: none, every
// column of type 0), each over the next buffer: a new block per column in heap mode, else the
// next place of the buffer area; both cursors move on.
void pfrsar_descriptors(pei_context *ictx, uint32_t first, uint32_t *descriptor, uint32_t *buffer, uint32_t count,
                        int heap);
// A ref cursor that a remote call returned: n column words (type << 16 | buffer length), then
// the flags to add and the rows processed.
void pfrsar_remote(pei_context *ictx, uint32_t variable, const uint32_t *words, uint32_t n);
// Frees the variable's buffers, buffer vector, block and define table.
void pfrcrf(pei_context *ictx, uint32_t variable);
// A new variable (flags 0x340) tied to the frame owning the storage at register reg +
// displacement; its address.
uint32_t peircalc(pei_context *ictx, uint32_t *regs, uint8_t reg, uint32_t displacement);
// Ties the variable to the frame that owns that storage, moving it from the frame it stood in;
// storage of no frame unties it and clears 0x100, so no frame closes or frees it.
uint32_t peircmov(pei_context *ictx, uint32_t *regs, uint8_t reg, uint32_t displacement, uint32_t variable);
// The end of a frame for its ref cursors: buffers freed, open host cursors closed (slot 29),
// the variables allocated by peircalc freed.
void pmc_release_ref_cursors(pei_context *ictx, uint32_t frame, int by_exception);

// A result cell of n bytes on the temporary stack (the context's TP during a built-in call),
// or 0 when the stack is full.
uint32_t pmc_reserve(pei_context *ictx, uint32_t n);

// ---- Host cursor built-ins (handlers for a host's routine table): open (slot 28; arguments
// cursor, error), parse (slot 34; cursor, SQL text, error), execute (slot 36; cursor, two
// unused, error) and close (slot 29; cursor, error). The error argument is NULL for none.
void plzopn(pei_context *ictx, uint16_t count, uint32_t *slots);
void plzosq(pei_context *ictx, uint16_t count, uint32_t *slots);
void plzexe(pei_context *ictx, uint16_t count, uint32_t *slots);
void plzcls(pei_context *ictx, uint16_t count, uint32_t *slots);
// The engine's fixed tag.
const char *psi_engine_tag(psi_engine_context *ectx);

// ---- The stand-alone parse driver. The host's token callback gets (token context, host, code,
// argument, three words): code 1 answers the next token record (null: the end of the text),
// 64 releases the token given as argument, 16 reports the message text given as argument at the
// token's three values. A token record holds the token kind (the grammar's terminal) as the
// 16-bit value at byte 2, and the host's place of the token as the 16-bit value at byte 4 and
// the 32-bit word at byte 8; a report hands them back as (byte 4, byte 2, byte 8).
typedef intptr_t (*quarro_token_callback)(void *token_context, void *host, uint32_t code, const void *argument,
                                          uint32_t first, uint32_t second, uint32_t third);
typedef void *(*quarro_alloc_callback)(void *host, uint32_t size);
typedef intptr_t (*quarro_release_callback)(void *host, void *block);
// Parses the host's tokens until the text is accepted, meets an error recovery cannot mend or,
// with single_step, after the first token the parser does not finish on. *status: 0 accepted
// (or one step made), 255 a syntax error was met (reported through the token callback), 254
// the product's message file (facility "qro" of `product`, or of "QUARRO23") cannot be read.
// On acceptance up to result_length bytes (at most 4) of what the parse built go to result.
// The token context's first word is the source's name, or null. Returns what the release
// callback answers for the parser's state.
intptr_t quarro(uint32_t ignored, void *host, uint32_t kept_word, uint32_t error_text_word, void *token_context,
                uint32_t step_word, const char *product, void *result, uint32_t result_length, int single_step,
                quarro_token_callback token, quarro_alloc_callback allocate, quarro_release_callback release,
                void *further, uint8_t *status, uint32_t kept_word2, const ls_handle *language, ls_env *env);

// Closes every kernel cursor of the context at the host.
void pmc_close_cursors(pei_context *ictx);

// The bytes at a machine address, or null when [address, address + length) is neither inside
// the context's memory nor among a package's cells at a state address. Host routines called by
// ICAL read their argument cells through it.
uint8_t *pmc_at(pei_context *ictx, uint32_t address, uint32_t length);
// The package cells at a state address (PMC_STATE_ADDRESSES), or null when none lie there.
uint8_t *pmc_state_at(const pmc_memory *m, uint32_t address, uint32_t length);

#ifdef __cplusplus
}
#endif
