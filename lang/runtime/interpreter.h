// The interpreter's register file and the helpers its instruction groups share. A record's
// machine is made at its first run and kept by the record (execution_record::held): its
// registers go back to the record at the end of every run, what it found of machine memory
// stays in it for the next run, and everything else starts each run as a new machine's would.
// The core instructions are interpreter.cpp, exceptions and the unwinding loop
// exceptions.cpp, DATE/NUMBER/conversion value_instructions.cpp, SQL cursor_instructions.cpp.
#pragma once

#include "runtime_internal.h"

#include <cstring>

// Thrown inside an instruction to raise an exception; the loop catches it and raises.
struct qrt_raise {
    int32_t number;
};

// What the loop does after an instruction.
enum class qrt_next { dispatch, poll, check, host };

// A local call of a leaf procedure as the fast path hands it to machine::leaf_call: the call
// at q in the code window (code_at, whose first byte is at code_start), the stack window
// and its top, the caller's frame and arguments and the frame's real bytes, the scratch
// words; and where the callee goes on when it leaves the call entered.
struct leaf_state {
    const uint8_t *q, *code_at;
    qaddr code_start;
    uint8_t *stack;
    qaddr stack_start;
    uint32_t stack_length, top;
    qaddr frame, args;
    uint8_t *frame_real;
    uint8_t *scratch;
    uint32_t scratch_length;
    const uint8_t *at;
    uint32_t callee_offset, callee_top;
};
// The call done (top after its return), entered (the callee goes on at `at`), or declined
// with nothing done.
enum class leaf_end { done, entered, declined };

// A call of a leaf procedure as one step of a loop (interpreter.cpp, loop_steps and
// run_loop): a function's s := f(s) (its result pair and argument pushed, the call, the result
// stored) or a procedure's call with two words pushed, whose body is statement lines and one
// sum of its arguments. From the code: the callee's frame sizes, the body's lines, its sum
// and where it goes. Found for each run (machine::loop_at): where the frame goes in the
// newest block of the heap of frames, the record's words, and whether the run can make it.
struct qrt_loop_call {
    uint32_t locals, stack_bytes, rounded;
    uint16_t back;               // the return address's offset from the loop's head
    uint8_t sum_op;              // the body's add or subtract instruction
    uint8_t operands[2];         // a procedure's sum: the argument offsets (0 or 4) it adds
    uint8_t store;               // a procedure's sum stored at this offset of the caller's frame
    uint8_t lines;               // the body's statement lines
    int32_t line[6];
    int32_t literal;             // a function's n + literal
    bool ready;                  // this run can make the call here
    uint8_t *area, *callee;      // the frame's real bytes and its record's
    uint32_t record[8];          // the record's words but the line
    const uint8_t *caller_args;  // the caller's argument word, which its return reads
    uint32_t args;               // the machine address that word must hold
};

// One step of a loop the fast path runs round at once (interpreter.cpp, loop_steps and
// run_loop): the statement's kind and bytes, and the words it reads and writes.
struct qrt_loop_step {
    uint8_t kind;
    uint8_t op;             // the sum's or the jump's opcode
    bool unknown_jumps;     // a jump taken on an unknown condition too
    bool to_head;           // a jump back to the loop's head; any other jump leaves the loop
    uint16_t at;            // the step's offset from the head
    int32_t literal;        // a sum's literal, a line's number
    int32_t step;  // what run_loop() takes from the opcode: a sum's addend or kind, a count's step, a jump's conditions
    const void *go;         // the step's code in run_loop()
    uint8_t *a, *b, *c, *d;  // the frame words it reads and writes
    const uint8_t *k;       // a compare's constant word
    // A NUMBER assignment's: the references its instructions push (its right and left
    // operands', s's own storage) and which operands are constants (b right, c left, a s).
    int32_t right_ref, left_ref, s_ref;
    bool right_constant, left_constant;
    bool short_sum;  // a NUMBER sum whose operands lie with eight bytes at each (evnadd_short)
    // The sum run_loop() keeps in a register through a run: on the first step, the step
    // whose sum it is (0xFF for none) and the stack's top it was chosen for; on that step,
    // the first step after it that has written all the words it pushes with no jump between
    // (0 for none: it writes them itself every round).
    uint8_t kept_sum;
    uint8_t pushes_until;
    const uint8_t *kept_top;
    // On the first step: the count and the integer sum s := s + literal whose values
    // run_loop() carries from round to round in a register (0xFF for none), chosen with
    // kept_sum: no other step writes their words, so each round's value is the one the step
    // wrote last. They still write their words every round.
    uint8_t kept_count, kept_word;
    // A compare whose pushes the next step that pushes writes over, all of them, with no
    // step between that reaches them: run_loop() writes them only where the run stops or
    // goes back to the head before that step.
    bool pushes_deferred;
    bool pushes_unwritten;  // a deferred compare's pushes stand unwritten before this step
    // On the first step: no step reaches the line registers or the scratch words, so a run
    // writes a line number or the scratch words' zero only where they would change.
    bool writes_once;
    bool go_hooked;  // on the first step: the statement hook wanted a line of the steps when their code was found
    qrt_loop_call call;  // a call's
};
constexpr int kLoopSteps = 16;

struct machine : machine_found {
    execution_record *er;
    runtime_session *s;
    const system_operations_table *ops;
    // Registers (part of the record while the machine is not running).
    qaddr ip = 0, sp = 0, b = 0, i = 0, k = 0, p = 0;
    package_instance *m = nullptr;
    int32_t c = 0;
    int32_t line = 0;
    int32_t e = 0;
    qaddr t = 0, x = 0;
    int32_t n = 0;
    bool first_reference = false;
    uint32_t pending_position = 0;   // the package an operand waits for
    qaddr entry_return = 0;          // return address of an ENTER run at an entry point
    qaddr start_ip = 0;              // opcode of the instruction being executed
    int32_t *interrupt = nullptr;
    int32_t local_interrupt = 0;
    const uint32_t *generation = nullptr;

    // A machine for the record that starts from what `found` holds of machine memory.
    machine(execution_record *record, const machine_found &found);
    // The kept machine made ready for the record's next run: what a run changes besides the
    // registers (load() takes those from the record) set as the constructor sets it, and the
    // found bases checked as the constructor checks them.
    void rearm();
    void check_bases();
    // A run of the record is under way on this machine: a run that a host's call-out starts
    // on the same record gets a machine of its own.
    bool busy = false;

    // Registers to and from the record around every call-out and at the end.
    void save();
    void load();

    // Code reading at ip (checked against the code's region). The check against the cached
    // code window is inline; leaving the window goes through code_window().
    [[gnu::always_inline]] const uint8_t *code(uint32_t bytes)
    {
        // One compare in 64 bits covers both the start and the end of the window; an empty
        // window (code_length 0) never passes.
        uint32_t offset = ip - code_start;
        if (uint64_t{offset} + bytes <= code_length && *generation == code_generation) [[likely]] {
            ip += bytes;
            return code_real + offset;
        }
        return code_window(bytes);
    }
    const uint8_t *code_window(uint32_t bytes);
    uint8_t code8() { return *code(1); }
    uint32_t code16()
    {
        const uint8_t *q = code(2);
        return static_cast<uint32_t>(q[0]) << 8 | q[1];
    }
    [[gnu::always_inline]] uint32_t code32()
    {
        const uint8_t *q = code(4);
        return static_cast<uint32_t>(q[0]) << 24 | static_cast<uint32_t>(q[1]) << 16 |
               static_cast<uint32_t>(q[2]) << 8 | q[3];
    }
    qaddr rel8();
    qaddr rel16()
    {
        uint32_t r = code16();
        return ip + r - 32768;
    }
    // The code byte at ip, left to be read: from the code window when it holds it.
    uint8_t next_code_byte()
    {
        const uint32_t offset = ip - code_start;
        if (code_real && code_generation == *generation && offset < code_length) [[likely]]
            return code_real[offset];
        return *qrm_read(er, ip, 1);
    }

    // Machine memory through two cached regions, windows (most accesses go to the frame
    // block and the constants); a cached region is valid while no region has gone away since.
    // The first window is tried inline (the frame block: locals and the stack); the second
    // window and the region lookup are out of line in refill().
    static bool fits(const window &w, qaddr a, uint32_t bytes, bool write, uint32_t generation)
    {
        // As in code(): an empty window (length 0) never passes.
        uint32_t offset = a - w.start;
        return uint64_t{offset} + bytes <= w.length && w.generation == generation && (w.writable || !write);
    }
    [[gnu::always_inline]] uint8_t *access(qaddr a, uint32_t bytes, bool write)
    {
        if (fits(windows[0], a, bytes, write, *generation)) [[likely]]
            return windows[0].real + (a - windows[0].start);
        return refill(a, bytes, write);
    }
    uint8_t *refill(qaddr a, uint32_t bytes, bool write);
    uint8_t *at(qaddr a, uint32_t bytes) { return access(a, bytes, true); }
    const uint8_t *read(qaddr a, uint32_t bytes) { return access(a, bytes, false); }
    int32_t ld32(qaddr a)
    {
        int32_t v;
        std::memcpy(&v, read(a, 4), 4);
        return v;
    }
    void st32(qaddr a, int32_t v) { std::memcpy(at(a, 4), &v, 4); }
    int16_t ld16(qaddr a)
    {
        int16_t v;
        std::memcpy(&v, read(a, 2), 2);
        return v;
    }
    void st16(qaddr a, int16_t v) { std::memcpy(at(a, 2), &v, 2); }
    void push(int32_t v)
    {
        sp -= 4;
        st32(sp, v);
    }
    int32_t pop()
    {
        int32_t v = ld32(sp);
        sp += 4;
        return v;
    }
    int32_t peek(uint32_t word = 0) { return ld32(sp + 4 * word); }
    void poke(uint32_t word, int32_t v) { st32(sp + 4 * word, v); }

    [[noreturn]] void raise(int32_t number) { throw qrt_raise{number}; }
    void raise_status(int32_t status)
    {
        if (status)
            raise(status);
    }
    // Raises the record's pending status left by a value or cursor service.
    void raise_pending();

    // The unit that runs and its tables; the machine addresses of its code and constants
    // are kept for the unit they were looked up for.
    library_unit *unit() const { return m ? m->unit : nullptr; }
    void rebase();
    qaddr constants()
    {
        if (unit() != based_unit)
            rebase();
        return constants_start;
    }
    qaddr code_base()
    {
        if (unit() != based_unit)
            rebase();
        return code_base_start;
    }
    qaddr data_of(package_instance *);
    void set_data(package_instance *, qaddr);
    uint32_t instance_handle(package_instance *);
    uint32_t find_instance_handle(package_instance *);
    package_instance *instance_of(uint32_t handle);
    void reload_from_frame();

    // Operand decoding; returns false when the instruction must wait for an elaboration. The
    // frame and argument modes, most operands of real code, are decoded inline.
    [[gnu::always_inline]] bool operand(qaddr &address)
    {
        uint8_t mode = code8();
        if (mode == 106) {
            address = b + code8();
            return true;
        }
        if (mode == 105) {
            address = i + code8();
            return true;
        }
        return other_operand(mode, address);
    }
    bool other_operand(uint8_t mode, qaddr &address);
    bool general_operand(uint8_t mode, qaddr &address);

    // Frames, calls and elaboration.
    void enter(uint32_t locals, uint32_t stack, qaddr return_address, qaddr static_link, qaddr args);
    void make_frame(uint32_t locals, uint32_t stack, qaddr return_address, qaddr static_link, qaddr args);
    void put_frame_record(uint8_t *record, qaddr return_address, qaddr static_link, qaddr args);
    [[gnu::noinline]] leaf_end leaf_call(leaf_state &);
    void enter_at(qaddr target, qaddr return_address, qaddr static_link, qaddr args);
    // An ENTER's frame sizes at ip (its opcode read), and ip past them.
    void enter_sizes(uint32_t &locals, uint32_t &stack);
    bool elaborate(package_instance *, qaddr return_address);
    qrt_next do_return(uint32_t argument_bytes, bool to_host);
    // The caller's data, block, return address, line and frame read back from the frame
    // record at b, word by word.
    void caller_from_frame();
    // The ENTER whose sizes are at ip (its opcode read), as the general path does it; out of
    // line for the fast path, as return_at_ip() is.
    [[gnu::noinline]] qrt_next enter_here();
    // The RETURN at ip, as the general path does it; not inlined into the fast path, whose
    // registers it would crowd.
    [[gnu::noinline]] qrt_next return_at_ip();
    qrt_next end_elaboration();
    package_instance *referenced(uint32_t position);

    // Exceptions (exceptions.cpp).
    qrt_next raise_now(int32_t number);
    qrt_next unwind();
    int32_t current_exception();
    qaddr innermost_block();
    void report_line();
    const char *unit_name(int32_t slot);

    // Instruction groups.
    qrt_next core(uint8_t op);
    qrt_next spec_instruction(uint8_t op, qaddr a);
    qrt_next value_instruction(uint8_t op);
    qrt_next cursor_instruction(uint8_t op);
    // A cursor loop's FETCH of the cursor with this handle, popped already: whether it
    // delivered a row (the loop goes on) or found no more (the loop ends).
    bool loop_fetch(uint32_t handle);
    qrt_next list_operation();
    qrt_next call_builtin(int32_t number);
    // Whether the host marked the entry as never re-entering a run (qro_mark_plain_entry).
    bool plain_entry(qro_host_entry entry) const;
    // Entry 50 (a host variable read as a NUMBER), its cells and result slot reached through
    // the windows where they lie in one; `handler` is the entry's, for the cases it does.
    void read_number_bind(qro_builtin_handler handler);
    // The same read done by a reader the host gave for the variable, from the cells at
    // `args` (the bind number's, then the slot's words) into an unconstrained slot's room
    // (`own`: its own storage where a window holds it, else null), all without the registers
    // leaving the machine: whether it was (else nothing changed and the entry is called).
    bool read_kept_number(const uint8_t *args, uint8_t *own);
    // The same read of bind `number` into the room `to` of an unconstrained slot, for a step
    // that knows both: whether it was (else nothing changed).
    bool read_field_number(int32_t number, uint8_t *to);
    // The bytes at a when a window holds them all and is writable, else nullptr.
    [[gnu::always_inline]] uint8_t *window_bytes(qaddr a, uint32_t bytes)
    {
        const uint32_t gen = *generation;
        if (fits(windows[0], a, bytes, true, gen))
            return windows[0].real + (a - windows[0].start);
        if (fits(windows[1], a, bytes, true, gen))
            return windows[1].real + (a - windows[1].start);
        return nullptr;
    }
    qrt_next line_instruction();

    bool fast_next() const;
    qrt_next fast_path();
    // The fast path's spare windows (a hit among them, a region found for them) and the
    // frame's instance word read from the frame's checked bytes (interpreter.cpp).
    uint8_t *fast_spare_hit(qaddr a, uint32_t bytes, bool write);
    [[gnu::noinline, gnu::cold]] uint8_t *fast_spare_access(qaddr a, uint32_t bytes, bool write);
    void fast_frame_instance(const uint8_t *frame_real);
    // The path's registers and the helpers its handlers share, inlined into it by force
    // (interpreter.cpp).
    struct fast_regs;
    struct fast_calls;
    struct fast_kept_value;
    void fast_find_shapes(fast_regs &, const uint8_t *code);
    bool fast_jump_leaves(fast_regs &, uint32_t to, qrt_next &next);
    void fast_find_windows(fast_regs &);
    void fast_find_constants(fast_regs &);
    uint8_t *fast_mem(const fast_regs &, qaddr a, uint32_t bytes, bool write);
    uint8_t *fast_mem_or_spare(const fast_regs &, qaddr a, uint32_t bytes, bool write);
    bool fast_same_windows(const fast_regs &);
    uint8_t *fast_operand(fast_regs &, uint32_t bytes, bool write);
    bool fast_operand_address(fast_regs &, qaddr &address);
    bool fast_slot_storage(const fast_regs &, qaddr slot, qaddr &storage);
    bool fast_store_number(fast_regs &, qaddr slot, const uint8_t *value, bool null, uint32_t bytes, uint32_t top_after,
                           bool packed, fast_kept_value *kept = nullptr);
    const uint8_t *fast_number_at(const fast_regs &, qaddr ref, bool constant = false);
    bool fast_number_statement(fast_regs &);
    bool fast_cleanup_run(fast_regs &);
    // Handlers with a function of their own, and where each sends the path on.
    enum class fast_go : uint8_t;
    fast_go fast_num_arith(fast_regs &);
    fast_go fast_enter_block(fast_regs &);
    bool fast_leave_blocks(fast_regs &, qrt_next &after, bool &stepped);
    fast_go fast_call_local(fast_regs &);
    fast_go fast_return(fast_regs &, fast_calls &);
    fast_go fast_general_call(fast_regs &);
    // A sum, difference or product returned by its storage, for the fast path (interpreter.cpp).
    [[gnu::noinline]] uint32_t number_result(uint8_t *t, qaddr t_at, const uint8_t *q, qaddr frame, qaddr args,
                                             const uint8_t *constants, qaddr constants_at, uint32_t constants_room);
    // The fast path's shapes of the current (read-only) code window (see interpreter.cpp):
    // those found last while the window, the unmappings of read-only regions and the
    // session's entries are as they were then (a host's nested run may have replaced an
    // entry), else the session's.
    uint8_t *window_shapes()
    {
        const auto &l = state->last_shapes;
        if (l.real && l.code == code_real && l.start == code_start && l.length == code_length &&
            l.read_only == *state->read_only_unmaps && l.epoch == state->shapes_replaced) [[likely]]
            return l.real;
        return find_window_shapes();
    }
    uint8_t *find_window_shapes();
    // What fast_path() gives the loop at a head and what it takes back (interpreter.cpp).
    struct loop_entry {
        const uint8_t *code_first, *code_last;
        uint32_t generation;
        uint8_t *frame_real, *scratch;
        qaddr frame;  // the frame's machine address
        uint32_t scratch_length;
        const uint8_t *constants;  // nullptr while the unit's constants are unknown
        uint32_t constants_room;
        qaddr constants_at;  // the constant area's machine address
        uint8_t *stack_top;
        qaddr stack_top_at;  // its machine address
        qaddr args;          // the frame's argument base
        bool can_run;  // the stack lies below the frame with room, and nothing is pending
        const int32_t *interrupt;
        int32_t cond;
        uint8_t kind;  // out: the kind of the step to go on at, 0xFF for no loop at all
        bool demote;   // out: the head is to be done as its statement from now on
    };
    uint32_t loop_at(const uint8_t *q, loop_entry &le);
    bool find_loop_call(const uint8_t *q, qrt_loop_step &o, const loop_entry &le);
    qrt_session_state *const state;
    int32_t run(qaddr return_address);
    // The steps of the loop the fast path ran last and the code byte of its head, kept while
    // no region goes away (loop_generation): a loop inside another finds them again at each
    // entry, also when the path was left between.
    qrt_loop_step loop_cache[kLoopSteps];
    const uint8_t *loop_head = nullptr;
    uint32_t loop_generation = 0, loop_count = 0;
    // The frame, scratch words and constants the steps' words were found for, and whether
    // the steps can run there.
    const uint8_t *loop_frame = nullptr, *loop_scratch = nullptr, *loop_constants = nullptr;
    qaddr loop_frame_at = 0, loop_constants_at = 0;
    uint32_t loop_constants_room = 0;
    bool loop_runs = false;
};

// Checked 32-bit integer arithmetic of the instruction set (VALUE_ERROR on overflow).
int32_t qrt_multiply(machine &, int32_t left, int32_t right);
