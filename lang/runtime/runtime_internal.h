// The runtime's own records and seams, shared by the interpreter core and the built-in, value
// and cursor layers of sulvane (never by hosts): the execution record, the machine address
// space through which m-code sees memory, the built-in interface table, the cursor layer
// and the character-value calls the interpreter drives, and the NUMBER/DATE calls under
// their runtime names.
//
// Machine addresses. M-code works on 32-bit words, and addresses are words: operands,
// frame links, slot storage pointers, return addresses. Every byte a unit can reach (its
// code and constants, frames, values, package data, slot storage) therefore lies in a
// region of the session's machine space, and a machine address names region and offset:
// the top QRM_INDEX_BITS bits pick a region (0 is never one, so null stays null), the rest
// is the offset. Every load and store goes through qrm_at, which checks the whole access
// against its region, so damaged code meets an internal check, never stray memory.
// Machine memory holds words in the machine's byte order; only m-code itself is big-endian.
#pragma once

#include "instruction_set.h"
#include "numdate.h"
#include "quarro_engine.h"
#include "sulvane.h"

#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

typedef uint32_t qaddr;
// A host's interface function, as the row its builtin operation gives holds it.
typedef void (*qro_host_entry)(void *call, uint32_t arguments);

enum : uint32_t {
    QRM_OFFSET_BITS = 20,
    QRM_REGION_MAX = 1u << QRM_OFFSET_BITS,  // longest region one index covers
    QRM_INDEX_BITS = 12,
    QRM_HEAP_TOTAL = 256u << 20,             // all machine heaps of a session together
};

// The interpreter's own consistency checks, numbered apart from the errors a program can meet.
enum : int32_t {
    QRT_CHECK_BAD_ADDRESS = 52120,   // an access outside every region of the machine space
    QRT_CHECK_CODE_END = 52121,      // an instruction or operand runs past its code segment
    QRT_CHECK_SPACE_FULL = 52122,    // no region index or machine heap memory left
    QRT_CHECK_BAD_HANDLE = 52123,    // a frame or cursor word that names no live record
};

struct qrm_space;
struct machine_heap;
struct machine;
struct cursor_cache_entry;

// The runtime's session-level record, created by psiinv and hung on the globals record.
struct qrt_session_state {
    void *cursor_ring;               // head of the session's cursor ring
    qrm_space *space;                // machine address space
    statement_cursor **cursors;      // statement cursors by handle (handle = index + 1)
    int32_t cursor_count, cursor_capacity;
    machine_heap *slot_heap;         // slot storage and package data areas: live for the session
    // Storage of value temporaries (opcode 188) from the slot heap: live while their record's
    // value mark stands, then spare for the next temporary, so that loops do not grow the heap.
    struct temporary {
        execution_record *record;
        uint32_t mark;  // the mark of the record's value heap taken with the temporary
        qaddr storage;
        uint32_t size;
    };
    std::vector<temporary> live_temporaries;
    std::vector<temporary> spare_temporaries;
    // What the interpreter's fast path found the instructions of a code window to be, one
    // byte per code byte (0 where not yet looked at), decoded once from the bytes of the
    // window (a read-only region): an entry holds while its window and the count of
    // read-only regions unmapped are those it was made for (interpreter.cpp, the fast path's
    // shapes).
    struct code_shapes {
        const uint8_t *code = nullptr;
        qaddr start = 0;
        uint32_t length = 0, generation = 0;
        std::vector<uint8_t> of;
    };
    std::vector<code_shapes> shapes;
    uint32_t shapes_replaced = 0;    // entries replaced so far: the next to go is the oldest
    const uint32_t *read_only_unmaps = nullptr;  // qrm_read_only_generation, once looked up
    // The host's entries marked as never re-entering a run (qro_mark_plain_entry): few, so a
    // call looks through them all.
    std::vector<qro_host_entry> plain_entries;
    const uint32_t *generation = nullptr;        // qrm_generation, looked up as the space is made
    // The entry found last and what it was found for, so that the next run in the same
    // window finds it at once.
    struct {
        uint8_t *real = nullptr;
        const uint8_t *code = nullptr;
        qaddr start = 0;
        uint32_t length = 0, read_only = 0, epoch = 0, entry = 0;
    } last_shapes;
    // The host's readers of NUMBER variables by bind number (entry n - 1), asked for at a
    // variable's first read and again whenever the host's generation word moved on.
    std::vector<qro_number_reader> number_readers;
    // The number mask TO_CHAR compiled last, kept for the next call with the same text
    // (value_instructions.cpp knows its form).
    std::shared_ptr<void> last_number_mask;
    uint8_t own_language;            // the session made its language handle itself
    bool general_path_only;          // the interpreter skips its fast path (differential tests)
};
// Inline: every run and every re-arming of a record looks it up.
inline qrt_session_state *qrt_state(runtime_session *s) { return static_cast<qrt_session_state *>(s->globals->cursor_ring); }
// The host's reader of variable `number` that stores its value, kept in the session while its
// generation holds, or none (the entry's handler asks the host for readers).
inline const qro_number_reader *qrt_kept_number_reader(const qrt_session_state *state, int32_t number)
{
    // Measured in bytes: no division by the entry's size on every read.
    const std::vector<qro_number_reader> &all = state->number_readers;
    const uint64_t at = uint64_t{static_cast<uint32_t>(number) - 1u} * sizeof(qro_number_reader);
    if (at >= static_cast<uint64_t>(reinterpret_cast<const char *>(std::to_address(all.end())) -
                                    reinterpret_cast<const char *>(all.data())))
        return nullptr;
    const qro_number_reader &r = *reinterpret_cast<const qro_number_reader *>(reinterpret_cast<const char *>(all.data()) + at);
    return r.store && *r.generation == r.generation_value ? &r : nullptr;
}

// ---- Execution record

// The unhandled-exception report record.
struct report_record {
    int32_t level;
    const char *call_unit;
    int32_t call_line;
    int32_t exception;
    const char *name;
    int32_t raise_line;
    const char *raise_unit;
    uint8_t suppress;
};

// What a machine finds of machine memory while it runs: the code window (the region that
// holds ip), two memory windows, the record's scratch words, the package data found last and
// the unit's code and constant bases. Each part holds only while the generation it was found
// at does (the bases while the unit still has the code and constants they were found for),
// so a record keeps them for its next run: a host runs one entry again and again on a record.
struct machine_found {
    const uint8_t *code_real;
    qaddr code_start;
    uint32_t code_length;
    uint32_t code_generation;
    bool code_writable;  // the code window is a region code may write
    struct window {
        uint8_t *real;
        qaddr start;
        uint32_t length;
        bool writable;
        uint32_t generation;
    };
    window windows[2];
    window spares[2];  // the fast path's own (interpreter.cpp)
    // The record's scratch words in real memory, as the last small literal found them.
    uint8_t *scratch_real;
    uint32_t scratch_length;
    uint32_t scratch_generation;
    const void *data_real;
    qaddr data_address;
    uint32_t data_generation;
    uint32_t last_handle;
    library_unit *based_unit;
    const uint8_t *based_code, *based_constants;
    int32_t based_code_length, based_constants_length;
    uint32_t based_generation;
    qaddr constants_start, code_base_start;
    // The constant area's bytes in their region, as the fast path found them where neither
    // window held them; valid while no region has gone away (constants_found_generation).
    const uint8_t *constants_found_real;
    qaddr constants_found_at;
    uint32_t constants_found_room, constants_found_generation;
};

struct execution_record {
    qaddr ip;
    qaddr block;
    qaddr sp;
    qaddr frame;
    qaddr args;
    package_instance *instance;
    const numdate::evd_language *date_language;
    uint32_t *database;              // two words: the connection, 0
    void **cursor_ring;              // the session's ring head word
    int32_t pending;                 // pending exception / error word of built-ins
    machine_heap *frames;            // heap of frames
    machine_heap *values;            // heap of values
    uint32_t sequence;
    uint8_t state;
    handler_table *handlers;
    report_record *report;
    statement_cursor *current_cursor;
    qaddr package_data;
    qaddr exit_target;
    int32_t exit_count;
    qaddr exit_address;
    int32_t condition;
    runtime_session *session;
    uint32_t parses, executions, takeovers, fetches;
    qaddr scratch;                   // the interpreter's own words (small literals)
    qaddr call_vector;               // argument vector of the host's interface call under way, or 0
    package_instance *elaborate_first;  // a module the host's run elaborates before anything else
    // The last application error raised (RAISE_APPLICATION_ERROR): its exception number and
    // the message that SQLERRM and the unhandled-exception report give for that number.
    int32_t application_error;
    uint16_t application_length;
    char application_message[QRO_APPLICATION_MESSAGE_MAX];
    // The entry the record was last prepared at and the machine address it had then: kept
    // while the unit, its code and the machine's regions are as they were (pepics).
    struct {
        const library_unit *unit;
        const entry_record *entry;
        const uint8_t *code;
        int32_t length;
        uint32_t offset;
        uint32_t generation;
        qaddr ip;
        // The unit's instance the record was last prepared or re-armed on (peiire).
        package_instance *instance;
    } prepared;
    // The machine of the record's runs (interpreter.cpp), made at the first and kept with what
    // its runs found of machine memory: a host runs one entry again and again on a record.
    machine *held;
};

// Layout of frame and block records in machine memory (words).
enum : uint32_t {
    FRAME_CALLER = 0, FRAME_BLOCK = 4, FRAME_RETURN = 8, FRAME_LINE = 12, FRAME_ARGS = 16,
    FRAME_STATIC = 20, FRAME_INSTANCE = 24, FRAME_DATA = 28, FRAME_SIZE = 32,
    BLOCK_CLEANUP = 0, BLOCK_MARK = 4, BLOCK_LEVEL = 8, BLOCK_EXCEPTION = 12, BLOCK_RAISE_LINE = 16,
    BLOCK_RAISE_UNIT = 20, BLOCK_ENCLOSING = 24, BLOCK_SIZE = 28,
};

// ---- Machine memory

// The space's regions, defined here so that the checked accesses below inline where the
// interpreter and the built-ins make them (machine_memory.cpp maps and unmaps them).
struct space_region {
    uint8_t *base;
    uint32_t length;
    const void *owner;
    uint32_t first;
    uint32_t span;
    bool writable;
};

struct qrm_space {
    std::vector<int32_t> index = std::vector<int32_t>(1u << QRM_INDEX_BITS, -1);
    std::vector<space_region> regions;
    std::vector<int32_t> free_ids;
    std::map<uintptr_t, int32_t> by_base;
    std::unordered_map<const void *, std::vector<int32_t>> by_owner;
    uint64_t heap_bytes = 0;  // bytes of all machine heap blocks
    uint32_t generation = 0;  // counts unmappings, so that cached regions can tell they are stale
    uint32_t read_only_unmaps = 0;  // counts unmappings of read-only regions (code, constants)
};

inline const space_region &qrm_region_of(execution_record *er, qaddr a)
{
    const qrm_space &sp = *qrt_state(er->session)->space;
    const int32_t id = sp.index[a >> QRM_OFFSET_BITS];
    if (id < 0)
        pppjmp(er->session, QRT_CHECK_BAD_ADDRESS);
    return sp.regions[static_cast<size_t>(id)];
}

// Real bytes [a, a + n) of the machine space, to read or to write; internal check when they
// leave their region (or, for a write, when the region is read-only: code and constants).
inline const uint8_t *qrm_read(execution_record *er, qaddr a, uint32_t n)
{
    const space_region &r = qrm_region_of(er, a);
    const uint64_t offset = a - (r.first << QRM_OFFSET_BITS);
    if (offset + n > r.length)
        pppjmp(er->session, QRT_CHECK_BAD_ADDRESS);
    return r.base + offset;
}
inline uint8_t *qrm_at(execution_record *er, qaddr a, uint32_t n)
{
    const space_region &r = qrm_region_of(er, a);
    const uint64_t offset = a - (r.first << QRM_OFFSET_BITS);
    if (offset + n > r.length || !r.writable)
        pppjmp(er->session, QRT_CHECK_BAD_ADDRESS);
    return r.base + offset;
}
// A counter that changes whenever a region goes away: a cached region is still valid while
// the counter is what it was when the region was looked up.
const uint32_t *qrm_generation(runtime_session *);
// Counts the unmappings of read-only regions only: while it stands, the bytes of a read-only
// region found before are the same bytes.
const uint32_t *qrm_read_only_generation(runtime_session *);
// The region that holds a: its real start, machine start, length and whether code may write it.
const uint8_t *qrm_region(execution_record *, qaddr a, qaddr *start, uint32_t *length, bool *writable = nullptr);
// The same, but nullptr for an address no region holds, where qrm_region makes the internal check.
const uint8_t *qrm_find_region(execution_record *, qaddr a, qaddr *start, uint32_t *length, bool *writable);
inline int32_t qrm_get32(execution_record *er, qaddr a)
{
    int32_t v;
    std::memcpy(&v, qrm_read(er, a, 4), 4);
    return v;
}
inline void qrm_put32(execution_record *er, qaddr a, int32_t v) { std::memcpy(qrm_at(er, a, 4), &v, 4); }
inline int16_t qrm_get16(execution_record *er, qaddr a)
{
    int16_t v;
    std::memcpy(&v, qrm_read(er, a, 2), 2);
    return v;
}
inline void qrm_put16(execution_record *er, qaddr a, int16_t v) { std::memcpy(qrm_at(er, a, 2), &v, 2); }
// Maps real memory as a region (owner groups regions for qrm_unmap_owner); the same base
// and length give back the address they had.
qaddr qrm_map(runtime_session *, void *base, uint32_t length, const void *owner, bool writable);
void qrm_unmap_owner(runtime_session *, const void *owner);
// The machine address of real memory inside a mapped region.
qaddr qrm_address(runtime_session *, const void *p);
// Machine heaps: mark heaps in machine memory (blocks of block_size bytes or more). A take
// gives n zeroed bytes; a mark is the machine address of the free position; a release goes
// back to a mark of the heap (0: the newest), keeping that mark when asked, and frees the
// blocks above it. Marks are numbered from 1 in the order taken; a mark that the heap does
// not hold is an internal check. The heap's record lives outside machine memory, where no
// store of a unit reaches it.
struct machine_heap {
    struct block {
        uint8_t *base;
        uint32_t size;
        qaddr address;
    };
    std::vector<block> blocks;
    std::vector<qaddr> marks;   // machine address of the free position at each mark
    qaddr free = 0;             // next free byte of the newest block
    qaddr limit = 0;            // end of the newest block
    uint32_t block_size;
};
enum : uint32_t { HEAP_ALIGN = 8 };
// qrm_mark_take's common case, as a call makes its frame: the mark and the n zeroed bytes
// (n at most 16 MB) taken in the newest block when it holds them, their real bytes returned;
// null, with nothing taken, when qrm_mark_take must do it.
inline uint8_t *qrm_mark_take_newest(machine_heap *h, uint32_t n, qaddr *address)
{
    const uint32_t rounded = (n + HEAP_ALIGN - 1) & ~(HEAP_ALIGN - 1);
    if (h->blocks.empty() || h->limit - h->free < rounded)
        return nullptr;
    const machine_heap::block &b = h->blocks.back();
    const uint32_t offset = h->free - b.address;
    if (offset > b.size || b.size - offset < rounded)
        return nullptr;
    h->marks.push_back(h->free);
    *address = h->free;
    h->free += rounded;
    uint8_t *const bytes = b.base + offset;
    std::memset(bytes, 0, rounded);
    return bytes;
}
// qrm_release's common case, as a frame is left: the newest mark of the frame heap, taken in
// its newest block, let go with the bytes after it; false, with nothing done, when
// qrm_release must do it.
inline bool qrm_release_newest(machine_heap *h)
{
    if (h->marks.empty() || h->blocks.empty())
        return false;
    const qaddr position = h->marks.back();
    const machine_heap::block &b = h->blocks.back();
    if (position < b.address || position > b.address + b.size)
        return false;
    h->marks.pop_back();
    h->free = position ? position : b.address;
    return true;
}
machine_heap *qrm_heap_create(runtime_session *, uint32_t block_size);
// Bytes of all the session's machine heap blocks.
uint64_t qrm_heap_bytes(runtime_session *);
void qrm_heap_destroy(runtime_session *, machine_heap *);
qaddr qrm_take(execution_record *, machine_heap *, uint32_t n);
qaddr qrm_mark(execution_record *, machine_heap *);
// A mark and then a take, as a call's frame is made; the taken bytes' real memory in *real.
qaddr qrm_mark_take(execution_record *, machine_heap *, uint32_t n, uint8_t **real);
void qrm_release(execution_record *, machine_heap *, qaddr mark, bool keep = false);
// A block's exit: the release to its own mark and then to its enclosing block's mark, kept,
// done at once when they come to one (the enclosing mark an earlier one, no temporaries live,
// at most one block in the heap); false, with nothing done, otherwise.
bool qrm_release_block(execution_record *, machine_heap *, qaddr mark, qaddr enclosing);
inline bool qrm_has_mark(const machine_heap *h) { return !h->marks.empty(); }

// Character and number slots: capacity or constraint word, storage pointer, own area.
enum : uint32_t { SLOT_STORAGE = 4, SLOT_OWN = 8 };
// The slot's storage: its storage pointer, or its own area when that is null.
qaddr qrm_slot_storage(execution_record *, qaddr slot);
// Gives a slot its own storage of n bytes (first store of a slot without storage): taken
// from the session's slot heap, so that it lives as long as any owner of the slot can.
qaddr qrm_slot_allocate(execution_record *, qaddr slot, uint32_t n);
// The first store into a value temporary (capacity word -1, the value mark in its storage
// word): storage of n bytes that goes back to the session when the record's value heap is
// released to below that mark; a slot without a mark of the record gets qrm_slot_allocate's.
qaddr qrm_temporary_allocate(execution_record *, qaddr slot, uint32_t n);

// ---- Statement cursors as m-code sees them: one word, a handle of the session.
uint32_t qrt_cursor_handle(execution_record *, statement_cursor *);
statement_cursor *qrt_cursor_of(execution_record *, uint32_t handle);  // null for 0

// ---- Built-in interface table (entries 1 to 92; entry 0 unused)
// A handler reads its argument cells at `args` (machine address) and writes its result
// cells there; it reports failure through the execution record's pending word.
typedef void (*qro_builtin_handler)(execution_record *, qaddr args);
enum : int32_t { QRO_BUILTIN_COUNT = 99 };
extern const qro_builtin_handler qro_builtin_table[QRO_BUILTIN_COUNT + 1];
// Entry 50 reads a host variable as a NUMBER; the machine does that entry itself.
enum : int32_t { QRO_BUILTIN_READ_NUMBER = 50 };
// An entry of the host's operations table that a program's statement reaches: a host that
// left it out ends the run in the check for a missing host entry, not in a call through null.
template <class Entry> Entry host_entry(runtime_session *s, Entry entry)
{
    if (!entry)
        pppjmp(s, 52109);
    return entry;
}

namespace qro_builtins {
// The host variable `number` read as a NUMBER value (length byte first) or NULL, as entry 50
// reads it: 0, or the status for the pending word; raises what the entry raises.
int32_t qro_read_number_bind(execution_record *, int32_t number, uint8_t value[numdate::EVN_VALUE_SIZE], bool *null);
} // namespace qro_builtins

// ---- Cursor layer
struct cursor_item {
    int32_t position;
    void *value;
    int32_t length;
    uint8_t datatype;
    int16_t *indicator;
    uint16_t returned_length;  // define items: written by the host's fetch
};

struct cursor_item_list {
    int32_t capacity;
    int32_t count;
    cursor_item *items;
};

struct cursor_cache_entry {
    cursor_item_list *binds;
    cursor_item_list *defines;
    uint8_t state;
    uint32_t database_cursor;
    cursor_cache_entry *ring_next;
    cursor_cache_entry *stack_next;
    statement_cursor *owner;
    uint8_t flags;
    uint8_t age;
    uint8_t row_id[16];
    uint8_t open;
    uint32_t rows;
    uint32_t second;
    uint8_t found;
};

struct statement_cursor {
    int32_t bind_capacity;
    int32_t define_capacity;
    const uint8_t *text;             // counted text: 16-bit length, then the statement
    cursor_cache_entry *current;
    cursor_cache_entry *spares;
    uint8_t implicit;
    statement_cursor *next_in_unit;  // the unit's list of statement cursors
};

enum : uint8_t {
    CURSOR_FREE = 0, CURSOR_NO_CURSOR = 1, CURSOR_OPENED = 2, CURSOR_PARSED = 3, CURSOR_EXECUTED = 5,
    CURSOR_SINGLE_FETCH = 6, CURSOR_ROW = 7, CURSOR_NO_MORE = 8, CURSOR_CLOSED = 9,
};

void cuh_ring_create(execution_record *, mark_heap *, int32_t count);
statement_cursor *cuh_create(execution_record *, int32_t define_capacity, int32_t bind_capacity,
                             const uint8_t *text, mark_heap *, bool implicit, library_unit *);
// The statement cursors of a unit are listed from library_unit::open_cursors through
// statement_cursor::next_in_unit.
statement_cursor *cuhalc2(execution_record *, int32_t define_capacity, int32_t bind_capacity,
                          const uint8_t *text, mark_heap *);
void cuh_prepare(execution_record *, statement_cursor *);
void cuh_release(execution_record *, statement_cursor *, uint32_t connection);
// Closes the database cursor of every entry of the session's ring (head: its first entry);
// each entry opens a new one when its statement runs again.
void cuh_close_ring(runtime_session *, cursor_cache_entry *head, uint32_t connection);
void cuh_add_bind(execution_record *, statement_cursor *, int32_t position, int32_t datatype, int32_t length,
                  void *value, int16_t *indicator);
void cuhdfn(execution_record *, statement_cursor *, int32_t position, int32_t datatype, int32_t length,
            void *value, int16_t *indicator);
void cuh_execute(statement_cursor *, execution_record *, int32_t *status);
uint32_t cuh_fetch_one(execution_record *, statement_cursor *, uint32_t connection, int32_t *status);
// rows: the database cursor's row count as the fetch left it.
int32_t cuh_fetch(execution_record *, statement_cursor *, uint32_t connection, int32_t *status,
                  bool defines_every_time, uint32_t *rows);
void cuh_close(statement_cursor *, int32_t *status);
void cuhclo(execution_record *, statement_cursor *, runtime_session *, mark_heap *);
int32_t cuh_close_cached(execution_record *);

// ---- Character values (slot and storage addresses are machine addresses)
int32_t evcstu(execution_record *, int16_t null_flag, uint16_t length, const uint8_t *characters, qaddr slot);
int32_t evcsty(execution_record *, const uint8_t *counted, qaddr slot, int16_t null_flag);
int32_t evc_concatenate(execution_record *, qaddr left, qaddr right, qaddr slot);
int32_t evc_compare(execution_record *, qaddr left, qaddr right);
void evc_error_text(execution_record *, qaddr slot, int32_t code, int32_t *status);
void evc_from_integer(execution_record *, qaddr slot, int32_t value, int32_t *status);
int32_t evc_to_integer(execution_record *, const uint8_t *counted, int32_t *status);

// ---- NUMBER and DATE under the runtime's names (numdate does the work)
// Number storage is a 16-bit indicator and a value of at most 22 bytes; a slot that gets
// its storage by its first store gets room for exactly that.
constexpr uint32_t NUMBER_STORAGE_SIZE = 28;
int32_t evnsto(execution_record *, const uint8_t *value, qaddr slot, uint8_t null_flag, uint8_t round);
int32_t evnstu(execution_record *, int32_t count, const uint8_t *bytes, qaddr slot, int16_t null_flag,
               uint8_t round);
int32_t evnnb4(execution_record *, const uint8_t *value, int32_t *status);
void evnneg(execution_record *, uint8_t *value);
int32_t evn_truncated(execution_record *, const uint8_t *value);
void evn_from_integer(execution_record *, const void *source, int32_t width, uint8_t *out, uint8_t *out_length);
void evn_text_to_number(execution_record *, qaddr slot, const uint8_t *counted, int32_t *status);
void evn_fraction(execution_record *, uint8_t *out, const uint8_t *value);
int32_t evn_scale(execution_record *, const uint8_t *bytes);
int32_t evn_constraint_fit(execution_record *, int32_t constraint, const uint8_t *value, bool *cut, bool *edge);
int32_t evn_sign(const uint8_t *bytes, int32_t length);
int32_t evn_sqrt(const uint8_t *bytes, int32_t length, uint8_t *out);
int32_t evdtxt(execution_record *, const uint8_t *date, qaddr slot, const uint8_t *mask, int32_t *error);
void evdmbn(execution_record *, qaddr slot, const uint8_t *date1, const uint8_t *date2, int32_t *error);

// ---- The interpreter
// Runs the record from its registers to completion, a stop or an unhandled exception;
// returns the completion state. `return_address` is the return address of an ENTER that
// runs at an entry point (0 for a host call).
int32_t qrt_interpret(execution_record *, qaddr return_address);
// Lets go of the machine a record's runs kept (the record is being destroyed).
void qrt_forget_machine(execution_record *);
// The machine address of a unit's code start and constant area (mapping them on first use).
qaddr qrt_code_base(execution_record *, library_unit *);
qaddr qrt_constant_base(execution_record *, library_unit *);
