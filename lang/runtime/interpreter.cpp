// The m-code interpreter: fetch and dispatch, operand specifiers, frames, calls, returns,
// package elaboration, blocks and the core instructions (loads and stores, integer and
// boolean arithmetic, comparisons, jumps, built-in calls, stack housekeeping).
//
// Design notes:
//  1. Registers live in the machine while it runs and go back to the execution record at
//     every call-out (built-ins, the statement hook) and when the run returns to the host.
//  2. Every address is a machine address; every access is checked by the machine space, so
//     damaged code ends in an internal check or an exception, never in stray memory.
//  3. An exception inside an instruction is thrown as qrt_raise and caught by the loop, which
//     hands it to the raise procedure of exceptions.cpp; the loop then continues wherever
//     the unwinding put it.
//  4. After each instruction the loop goes to the poll point, to the check of E, straight to
//     the next fetch, or back to the host, as the instruction's group asks.
//  5. The instructions of integer loops run first on the fast path (fast_path()), which
//     checks every access against the cached code and memory windows and hands anything
//     else, undone, to the general path; the two must agree bit for bit, which
//     tests/fast_path_test.cpp checks on random programs. Its registers live in one record
//     (fast_regs); a handler is a label that does its instruction in a few lines or calls
//     a helper of its own, inlined by force so that the record stays in registers, which
//     says where the path goes on (fast_go).
//  6. A loop whose steps are all statements the path does (see loop_steps) runs round in
//     run_loop() without the path's dispatch between them; it stops before any step whose
//     handler would take another way, and that handler does the step, so the loop leaves
//     the machine where the instructions one by one would. Words the instructions write
//     and write over again before anything reads them (a bound compare's pushes under the
//     next sum's, a line number or the scratch words' zero written again unchanged) are
//     written where a stop or the head would show them (choose_unwritten). A call of a leaf
//     procedure can be such a step (loop_call_at): its frame is made where the call's ENTER
//     would make it (find_loop_call) and every word the call's instructions leave is written,
//     once nothing is left that would send the call another way.
#include "interpreter.h"
#include "builtins/integer_operations.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

// g++ lays the block after a cold label out of the hot loop; clang has no such attribute for a
// label.
#if defined(__clang__)
#define QRT_COLD_LABEL ;
#else
#define QRT_COLD_LABEL __attribute__((cold));
#endif

machine::machine(execution_record *record, const machine_found &found)
    : machine_found(found), er(record), s(record->session), ops(record->session->globals->ops),
      generation(qrt_state(s)->generation), state(qrt_state(s))
{
    check_bases();
}

void machine::rearm()
{
    // A host may have given the session another operations table since the last run.
    ops = s->globals->ops;
    first_reference = false;
    pending_position = 0;
    entry_return = 0;
    start_ip = 0;
    interrupt = nullptr;
    local_interrupt = 0;
    // No loop's steps: loop_at() finds them again, and writes the rest of the loop's fields
    // before it reads them, at the first head it meets.
    loop_head = nullptr;
    check_bases();
}

void machine::check_bases()
{
    // The windows of the record's last run are checked against their generation when used,
    // as they would be had this run found them. The bases are what rebase() would find
    // again while the unit maps the same code and constants and no region has gone away
    // (the same memory keeps its address).
    if (based_unit && (based_generation != *generation || based_unit->code.data != based_code ||
                       based_unit->code.length != based_code_length ||
                       based_unit->constants.data != based_constants ||
                       based_unit->constants.length != based_constants_length))
        based_unit = nullptr;
}

void machine::load()
{
    ip = er->ip;
    sp = er->sp;
    b = er->frame;
    i = er->args;
    k = er->block;
    m = er->instance;
    p = er->package_data;
    c = er->condition;
    line = er->report->call_line;
    t = er->exit_target;
    n = er->exit_count;
    x = er->exit_address;
}

void machine::save()
{
    er->ip = ip;
    er->sp = sp;
    er->frame = b;
    er->args = i;
    er->block = k;
    er->instance = m;
    er->package_data = p;
    er->condition = c;
    er->report->call_line = line;
    er->exit_target = t;
    er->exit_count = n;
    er->exit_address = x;
}

const uint8_t *machine::code_window(uint32_t bytes)
{
    code_real = qrm_region(er, ip, &code_start, &code_length, &code_writable);
    code_generation = *generation;
    uint32_t offset = ip - code_start;
    if (offset > code_length || code_length - offset < bytes)
        pppjmp(s, QRT_CHECK_CODE_END);
    ip += bytes;
    return code_real + offset;
}

uint8_t *machine::refill(qaddr a, uint32_t bytes, bool write)
{
    if (fits(windows[1], a, bytes, write, *generation)) {
        // The two windows swap, so that the one used last is tried inline next time.
        std::swap(windows[0], windows[1]);
        return windows[0].real + (a - windows[0].start);
    }
    // The checked path: the whole access inside one region, and writes only where allowed.
    uint8_t *p = write ? qrm_at(er, a, bytes) : const_cast<uint8_t *>(qrm_read(er, a, bytes));
    windows[1] = windows[0];
    window &w = windows[0];
    w.real = const_cast<uint8_t *>(qrm_region(er, a, &w.start, &w.length, &w.writable));
    w.generation = *generation;
    return p;
}

qaddr machine::rel8()
{
    uint32_t r = code8();
    return ip + r - 128;
}

void machine::raise_pending()
{
    int32_t status = er->pending;
    er->pending = 0;
    raise_status(status);
}

qaddr qrt_code_base(execution_record *er, library_unit *u)
{
    if (!u->code.data || u->code.length <= 0)
        return 0;
    return qrm_map(er->session, u->code.data, static_cast<uint32_t>(u->code.length), u, false);
}

qaddr qrt_constant_base(execution_record *er, library_unit *u)
{
    if (!u->constants.data || u->constants.length <= 0)
        return 0;
    return qrm_map(er->session, u->constants.data, static_cast<uint32_t>(u->constants.length), &u->constants,
                   false);
}

void machine::rebase()
{
    based_unit = unit();
    constants_start = based_unit ? qrt_constant_base(er, based_unit) : 0;
    code_base_start = based_unit ? qrt_code_base(er, based_unit) : 0;
    if (based_unit) {
        based_code = based_unit->code.data;
        based_code_length = based_unit->code.length;
        based_constants = based_unit->constants.data;
        based_constants_length = based_unit->constants.length;
        based_generation = *generation;
    }
}

// ---- Package instances as frames and operands see them

// Inlined: a block's exit and every reload of a frame find its instance and data this way.
[[gnu::always_inline]] inline qaddr machine::data_of(package_instance *pi)
{
    if (!pi || !pi->data)
        return 0;
    // An address found stays while no region has gone away.
    if (pi->data != data_real || data_generation != *generation) {
        data_address = qrm_address(s, pi->data);
        data_real = pi->data;
        data_generation = *generation;
    }
    return data_address;
}

void machine::set_data(package_instance *pi, qaddr a) { pi->data = at(a, FRAME_SIZE); }

// Inlined: every frame record names its instance by handle.
[[gnu::always_inline]] inline uint32_t machine::instance_handle(package_instance *pi)
{
    // Every entry of the table is an instance of its own, so the handle found last is still
    // pi's while its entry holds pi.
    const session_globals *const g = s->globals;
    if (last_handle && last_handle <= static_cast<uint32_t>(g->instance_count) && pi &&
        g->instances[last_handle - 1] == pi)
        return last_handle;
    return find_instance_handle(pi);
}

uint32_t machine::find_instance_handle(package_instance *pi)
{
    const session_globals *const g = s->globals;
    for (int32_t n = 0; n < g->instance_count; ++n)
        if (g->instances[n] == pi)
            return last_handle = static_cast<uint32_t>(n + 1);
    return 0;
}

[[gnu::always_inline]] inline package_instance *machine::instance_of(uint32_t handle)
{
    session_globals *g = s->globals;
    if (handle == 0 || handle > static_cast<uint32_t>(g->instance_count) || !g->instances[handle - 1] ||
        !g->instances[handle - 1]->unit)
        pppjmp(s, QRT_CHECK_BAD_HANDLE);
    return g->instances[handle - 1];
}

void machine::reload_from_frame()
{
    if (!b)
        return;
    m = instance_of(static_cast<uint32_t>(ld32(b + FRAME_INSTANCE)));
    p = data_of(m);
}

package_instance *machine::referenced(uint32_t position)
{
    if (!m || position >= static_cast<uint32_t>(m->slot_count))
        raise(QRO_PROGRAM_ERROR);
    if (auto *pi = static_cast<package_instance *>(m->slots[position]))
        return pi;
    if (position >= static_cast<uint32_t>(m->unit->dep_count))
        raise(QRO_PROGRAM_ERROR);
    int32_t pending = 0;
    package_instance *pi = pcm_referenced(s, &pending, m, static_cast<int32_t>(position));
    if (!pi)
        raise(pending ? pending : QRO_PROGRAM_ERROR);
    m->slots[position] = pi;
    raise_status(pending);
    return pi;
}

// ---- Operand specifiers

bool machine::other_operand(uint8_t mode, qaddr &address)
{
    switch (mode) {
    case 98:
        address = b;
        return true;
    case 64: {
        // The index is popped only once the address is known: an elaboration in between
        // runs the instruction again from its opcode.
        int32_t index = peek();
        if (!general_operand(code8(), address))
            return false;
        sp += 4;
        address += static_cast<uint32_t>(index);
        return true;
    }
    default:
        if (mode < 64) {
            st16(er->scratch, mode);
            address = er->scratch;
            // The access just made leaves the scratch words' region in the first window:
            // the fast path takes its literals there.
            scratch_real = windows[0].real + (address - windows[0].start);
            scratch_length = windows[0].length - (address - windows[0].start);
            scratch_generation = windows[0].generation;
            return true;
        }
        return general_operand(mode, address);
    }
}

bool machine::general_operand(uint8_t mode, qaddr &address)
{
    uint32_t indirection = mode >> 5;
    if (indirection < 3)
        raise(QRO_PROGRAM_ERROR);
    qaddr base = 0;
    switch (mode & 7) {
    case 0:
        base = sp;
        break;
    case 1:
        base = i;
        break;
    case 2:
        base = b;
        break;
    case 3:
    case 4: {
        uint32_t count = code8();
        qaddr frame = static_cast<qaddr>(ld32(b + FRAME_STATIC));
        for (uint32_t n = 0; n < count; ++n)
            frame = static_cast<qaddr>(ld32(frame + FRAME_STATIC));
        base = (mode & 7) == 3 ? static_cast<qaddr>(ld32(frame + FRAME_ARGS)) : frame;
        break;
    }
    case 5:
        base = p;
        break;
    case 6:
        base = constants();
        break;
    case 7: {
        uint32_t ref = code8();
        library_unit *u = unit();
        if (!u || ref >= static_cast<uint32_t>(u->unit_ref_count))
            raise(QRO_PROGRAM_ERROR);
        auto position = static_cast<uint32_t>(u->unit_refs[ref]);
        bool present = position < static_cast<uint32_t>(m->slot_count) && m->slots[position];
        package_instance *pi = referenced(position);
        if (!present && !pi->data) {
            first_reference = true;
            pending_position = position;
            return false;
        }
        base = data_of(pi);
        break;
    }
    }
    uint32_t offset = 0;
    switch ((mode >> 3) & 3) {
    case 1:
        offset = code8();
        break;
    case 2:
        offset = code16();
        break;
    case 3:
        offset = code32();
        break;
    default:
        break;
    }
    address = base + offset;
    if (indirection == 3)
        return true;
    uint32_t second = 0;
    switch (indirection) {
    case 5:
        second = code8();
        break;
    case 6:
        second = code16();
        break;
    case 7:
        second = code32();
        break;
    default:
        break;
    }
    if (!address)
        raise(QRO_STORAGE_ERROR);
    auto word = static_cast<qaddr>(ld32(address));
    if (!word) {
        if (second)
            raise(QRO_STORAGE_ERROR);
        address = 0;
        return true;
    }
    address = word + second;
    return true;
}

// ---- Frames, calls and elaboration

void machine::enter(uint32_t locals, uint32_t stack, qaddr return_address, qaddr static_link, qaddr args)
{
    make_frame(locals, stack, return_address, static_link, args);
}

// The frame record of a new frame from the registers of its caller, written into its real
// bytes; inlined into make_frame and into the fast path's local calls.
[[gnu::always_inline]] inline void machine::put_frame_record(uint8_t *record, qaddr return_address, qaddr static_link,
                                                             qaddr args)
{
    // Word by word: gathered into one block first, the words cost as many shuffles again.
    const auto put = [record](uint32_t at, uint32_t word) { std::memcpy(record + at, &word, 4); };
    put(FRAME_CALLER, b);
    put(FRAME_BLOCK, k);
    put(FRAME_RETURN, return_address);
    put(FRAME_LINE, static_cast<uint32_t>(line));
    put(FRAME_ARGS, args);
    put(FRAME_STATIC, static_link);
    put(FRAME_INSTANCE, instance_handle(m));
    put(FRAME_DATA, p);
}

// Inlined into enter_here, which makes the frame of every run of a host's entry, and into
// enter() for the calls.
[[gnu::always_inline]] inline void machine::make_frame(uint32_t locals, uint32_t stack, qaddr return_address,
                                                       qaddr static_link, qaddr args)
{
    uint64_t size = static_cast<uint64_t>(locals) + stack;
    if (locals < FRAME_SIZE || size > (1u << 24))
        raise(QRO_STORAGE_ERROR);
    // The frame record: eight words at the top of the area just taken, written into the
    // area's real bytes (locals hold at least the record, so it lies inside the area).
    qaddr area;
    uint8_t *real = qrm_mark_take_newest(er->frames, static_cast<uint32_t>(size), &area);
    if (!real)
        area = qrm_mark_take(er, er->frames, static_cast<uint32_t>(size), &real);
    sp = area + stack;
    put_frame_record(real + stack, return_address, static_link, args);
    b = sp;
    i = args;
    k = 0;
}

// A call's target must be an ENTER; its frame sizes follow the opcode.
void machine::enter_at(qaddr target, qaddr return_address, qaddr static_link, qaddr args)
{
    ip = target;
    if (code8() != QOP_ENTER)
        raise(QRO_PROGRAM_ERROR);
    uint32_t locals, stack;
    enter_sizes(locals, stack);
    enter(locals, stack, return_address, static_link, args);
}

// Inlined: enter_here reads the sizes of every run's entry ENTER.
[[gnu::always_inline]] inline void machine::enter_sizes(uint32_t &locals, uint32_t &stack)
{
    // The sizes and the halfword after them read at once when the code window holds all ten
    // bytes (each read would find them there too); otherwise one by one, checked as they go.
    const uint32_t offset = ip - code_start;
    if (uint64_t{offset} + 10 <= code_length && *generation == code_generation) {
        const uint8_t *q = code_real + offset;
        locals = static_cast<uint32_t>(q[0]) << 24 | static_cast<uint32_t>(q[1]) << 16 |
                 static_cast<uint32_t>(q[2]) << 8 | q[3];
        stack = static_cast<uint32_t>(q[4]) << 24 | static_cast<uint32_t>(q[5]) << 16 |
                static_cast<uint32_t>(q[6]) << 8 | q[7];
        ip += 10;
    } else {
        locals = code32();
        stack = code32();
        code16();
    }
}

bool machine::elaborate(package_instance *pi, qaddr return_address)
{
    library_unit *u = pi->unit;
    if (u->code.length <= 0) {
        if (!u->body_slot || !pi->slots[0] || pi->slots[0] == pi)
            raise(QRO_PROGRAM_ERROR);
        pi = static_cast<package_instance *>(pi->slots[0]);
        u = pi->unit;
    }
    qaddr start = qrt_code_base(er, u);
    if (!start)
        raise(QRO_PROGRAM_ERROR);
    ip = start;
    if (code8() != QOP_ELABORATE)
        raise(QRO_PROGRAM_ERROR);
    uint32_t locals = code32(), stack = code32();
    code16();
    if (first_reference) {
        locals += 8;
        first_reference = false;
    }
    uint64_t size = static_cast<uint64_t>(locals) + stack;
    if (locals < FRAME_SIZE || size > (1u << 24))
        raise(QRO_STORAGE_ERROR);
    qaddr caller = b;
    qrm_mark(er, er->frames);
    qaddr area = qrm_take(er, qrt_state(s)->slot_heap, static_cast<uint32_t>(size));
    qaddr args = sp;
    sp = area + stack + FRAME_SIZE;
    push(static_cast<int32_t>(p));
    push(static_cast<int32_t>(instance_handle(pi)));
    push(0);
    push(static_cast<int32_t>(args));
    push(line);
    push(static_cast<int32_t>(return_address));
    push(static_cast<int32_t>(k));
    push(static_cast<int32_t>(b));
    b = p = sp;
    i = args;
    k = 0;
    m = pi;
    set_data(pi, b);
    if (caller) {
        package_instance *owner = instance_of(static_cast<uint32_t>(ld32(caller + FRAME_INSTANCE)));
        if (owner->unit->slot == u->slot || owner->unit->body_slot == u->slot) {
            st32(caller + FRAME_STATIC, static_cast<int32_t>(b));
            set_data(owner, b);
        }
    }
    return true;
}

void machine::caller_from_frame()
{
    const qaddr frame = b;
    p = static_cast<qaddr>(ld32(frame + FRAME_DATA));
    k = static_cast<qaddr>(ld32(frame + FRAME_BLOCK));
    ip = static_cast<qaddr>(ld32(frame + FRAME_RETURN));
    line = ld32(frame + FRAME_LINE);
    b = static_cast<qaddr>(ld32(frame + FRAME_CALLER));
}

qrt_next machine::do_return(uint32_t argument_bytes, bool to_host)
{
    qaddr frame = b;
    if (fits(windows[0], frame, FRAME_SIZE, false, *generation)) {
        // The whole frame record in the first window, where each word's read would find it.
        int32_t words[FRAME_SIZE / 4];
        std::memcpy(words, windows[0].real + (frame - windows[0].start), FRAME_SIZE);
        p = static_cast<qaddr>(words[FRAME_DATA / 4]);
        k = static_cast<qaddr>(words[FRAME_BLOCK / 4]);
        ip = static_cast<qaddr>(words[FRAME_RETURN / 4]);
        line = words[FRAME_LINE / 4];
        b = static_cast<qaddr>(words[FRAME_CALLER / 4]);
    } else {
        caller_from_frame();
    }
    sp = i + argument_bytes;
    i = b ? static_cast<qaddr>(ld32(b + FRAME_ARGS)) : 0;
    qrm_release(er, er->frames, 0);
    if (to_host || !ip)
        return qrt_next::host;
    return qrt_next::poll;
}

qrt_next machine::enter_here()
{
    uint32_t locals, stack;
    enter_sizes(locals, stack);
    // A run started again on an instance elaborated by an earlier run finds its package
    // data here: nothing else sets it when no elaboration follows.
    p = data_of(m);
    make_frame(locals, stack, entry_return, p, sp);
    if (m && !m->data) [[unlikely]]
        elaborate(m, ip);
    return qrt_next::poll;
}

qrt_next machine::return_at_ip()
{
    start_ip = ip++;
    return do_return(code8(), false);
}

qrt_next machine::end_elaboration()
{
    package_instance *elaborated = m;
    qrm_release(er, er->frames, 0);
    caller_from_frame();
    sp = i;
    i = b ? static_cast<qaddr>(ld32(b + FRAME_ARGS)) : 0;
    library_unit *u = elaborated ? elaborated->unit : nullptr;
    if (u && u->body_slot && u->body_slot != u->slot) {
        package_instance *body = pcmgmo(s, u->body_slot);
        if (!body)
            raise(QRO_PROGRAM_ERROR);
        if (!body->data) {
            elaborate(body, ip);
            return qrt_next::dispatch;
        }
    }
    if (!ip)
        return qrt_next::host;
    // An elaboration the host asked for before its entry has no caller frame: the entry runs
    // in the instance its record was prepared on.
    if (!b)
        m = er->instance;
    reload_from_frame();
    return qrt_next::dispatch;
}

// ---- Built-in calls and the statement hook

qrt_next machine::call_builtin(int32_t number)
{
    // The runtime's own built-ins take the record; a host's interface function, the first word
    // of the row the host gives, takes the call as an untyped pointer: each is called through
    // its own type.
    qro_builtin_handler handler = nullptr;
    qro_host_entry entry = nullptr;
    if (number < 0) {
        if (number < -QRO_BUILTIN_COUNT)
            raise(QRO_PROGRAM_ERROR);
        handler = qro_builtin_table[-number];
    } else {
        if (!ops->builtin)
            pppjmp(s, 52109);
        auto *row = static_cast<const qro_host_entry *>(ops->builtin(s, s->host, er, number - 1));
        if (row)
            entry = *row;
    }
    if (!handler && !entry)
        raise(QRO_PROGRAM_ERROR);
    // A formula reads each of its fields on every run: a read the host's reader answers is
    // done before the registers go back to the record.
    if (number == -QRO_BUILTIN_READ_NUMBER) {
        const uint8_t *const args = window_bytes(sp, 16);
        if (args && read_kept_number(args, window_bytes(sp + 8 + SLOT_OWN, 3 + 21))) {
            e = 0;
            return qrt_next::dispatch;
        }
    }
    // A host's entry marked as never re-entering the run (qro_mark_plain_entry) neither sees
    // nor moves the registers: they stay here, and go to the record only when the run leaves
    // this loop after the call, as they would have gone before it.
    const bool plain = entry && plain_entry(entry);
    if (!plain)
        save();
    er->pending = 0;
    // An interface function of the host may assign OUT values and results through the
    // runtime, by slot of the vector it was given; a built-in it calls has its own.
    qaddr outer_vector = er->call_vector;
    er->call_vector = sp;
    if (number == -QRO_BUILTIN_READ_NUMBER) {
        read_number_bind(handler);
    } else if (!plain) {
        entry ? entry(er, sp) : handler(er, sp);
    } else {
        try {
            entry(er, sp);
        } catch (...) {
            // Whatever ends the call finds the registers in the record, as after any other.
            save();
            throw;
        }
    }
    er->call_vector = outer_vector;
    if (!plain)
        load();
    e = er->pending;
    er->pending = 0;
    if (plain && (e || er->state != PEI_FINISHED))
        save();
    if (e)
        return qrt_next::check;
    return er->state != PEI_FINISHED ? qrt_next::host : qrt_next::dispatch;
}

bool machine::plain_entry(qro_host_entry entry) const
{
    for (auto *each : state->plain_entries)
        if (each == entry)
            return true;
    return false;
}

// Whether the host's statement hook wants to be called at the line.
[[gnu::always_inline]] inline bool hook_wanted(const system_operations_table *ops, int32_t line)
{
    if (!ops->statement_hook)
        return false;
    const uint8_t *lines = ops->statement_lines;
    const uint32_t at = static_cast<uint32_t>(line);
    return !lines || (at < ops->statement_line_count && (lines[at >> 3] >> (at & 7) & 1));
}

qrt_next machine::line_instruction()
{
    line = static_cast<int32_t>(code16());
    er->report->call_line = line;
    if (!hook_wanted(ops, line))
        return qrt_next::dispatch;
    save();
    ops->statement_hook(s, s->host, er);
    load();
    return er->state != PEI_FINISHED ? qrt_next::host : qrt_next::dispatch;
}

// ---- Integer arithmetic

static int32_t checked(machine &mc, int64_t v)
{
    if (v > INT32_MAX || v < INT32_MIN)
        mc.raise(QRO_VALUE_ERROR);
    return static_cast<int32_t>(v);
}

int32_t qrt_multiply(machine &mc, int32_t left, int32_t right)
{
    return checked(mc, static_cast<int64_t>(left) * right);
}

static int32_t divide(machine &mc, int32_t left, int32_t right)
{
    if (right == 0)
        mc.raise(QRO_ZERO_DIVIDE);
    if (left == INT32_MIN && right == -1)
        mc.raise(QRO_VALUE_ERROR);
    return left / right;
}

static int32_t compare_code(int64_t left, int64_t right) { return left < right ? 4 : left == right ? 2 : 1; }

static bool is_null(int32_t indicator) { return static_cast<int16_t>(indicator) != 0; }

// Modulus, remainder and power of the integer stack instructions, t the top value: the
// same integer operations the built-in table offers, so both follow one set of rules.
static int32_t integer_operation(machine &mc, int32_t (*operation)(execution_record *, const int32_t *, int32_t *),
                                 int32_t t, int32_t bv)
{
    const int32_t operands[4] = {0, t, 0, bv};
    int32_t error = 0;
    int32_t result = operation(nullptr, operands, &error);
    if (error)
        mc.raise(error);
    return result;
}

// Instructions 12 to 29: the right value on top, its indicator at the operand.
static qrt_next memory_arithmetic(machine &mc, uint8_t op, qaddr a)
{
    int32_t group = (op - 12) / 3, width = (op - 12) % 3;
    int32_t word = mc.pop();
    int32_t right = width == 0 ? static_cast<int8_t>(word) : word;
    bool right_null = mc.ld16(a) != 0;
    if (group == 5) {  // 27 to 29: test the sign
        mc.c = right_null ? 8 : compare_code(right, 0);
        return qrt_next::dispatch;
    }
    int32_t left_indicator = mc.peek(0), left = mc.peek(1);
    bool null = right_null || is_null(left_indicator);
    if (group == 4) {  // 24 to 26: compare
        mc.sp += 8;
        mc.c = null ? 8 : compare_code(left, right);
        return qrt_next::dispatch;
    }
    if (null) {
        mc.poke(0, -1);
        return qrt_next::dispatch;
    }
    int32_t result = 0;
    switch (group) {
    case 0:
        result = checked(mc, static_cast<int64_t>(left) + right);
        break;
    case 1:
        result = checked(mc, static_cast<int64_t>(left) - right);
        break;
    case 2:
        if (op != QOP_MUL_L && left >= INT16_MIN && left <= INT16_MAX) {
            int32_t factor = op == QOP_MUL_W ? word : right;
            result = static_cast<int32_t>(static_cast<uint32_t>(left) * static_cast<uint32_t>(factor));
        } else {
            result = qrt_multiply(mc, left, right);
        }
        break;
    case 3:
        result = divide(mc, left, right);
        break;
    }
    mc.poke(0, 0);
    mc.poke(1, result);
    return qrt_next::dispatch;
}

// Instructions 30 to 35 on a memory integer variable.
static qrt_next memory_increment(machine &mc, uint8_t op, qaddr a)
{
    if (mc.ld16(a) != 0)
        return qrt_next::dispatch;
    int32_t step = op < QOP_DEC_B ? 1 : -1;
    switch ((op - QOP_INC_B) % 3) {
    case 0: {
        int32_t v = static_cast<int8_t>(*mc.at(a + 4, 1)) + step;
        if (v > INT8_MAX || v < INT8_MIN)
            mc.raise(QRO_VALUE_ERROR);
        *mc.at(a + 4, 1) = static_cast<uint8_t>(v);
        break;
    }
    case 1: {
        int32_t v = mc.ld16(a + 4) + step;
        if (v > INT16_MAX || v < INT16_MIN)
            mc.raise(QRO_VALUE_ERROR);
        mc.st16(a + 4, static_cast<int16_t>(v));
        break;
    }
    default:
        mc.st32(a + 4, checked(mc, static_cast<int64_t>(mc.ld32(a + 4)) + step));
        break;
    }
    return qrt_next::dispatch;
}

// A copy of a slot's storage in the heap of values (41 to 44).
static void copy_slot(machine &mc, uint8_t op, qaddr a)
{
    int32_t capacity = mc.ld32(a);
    qaddr storage = qrm_slot_storage(mc.er, a);
    bool number = op == QOP_COPY_NUMBER || op == QOP_COPY_NUMBER_NULL;
    bool null = op == QOP_COPY_TEXT_NULL || op == QOP_COPY_NUMBER_NULL;
    uint32_t size;
    if (number)
        size = 26;
    else if (capacity > 0)
        size = static_cast<uint32_t>(capacity) + 4;
    else
        size = 4 + static_cast<uint16_t>(mc.ld16(storage + 2));
    qrm_mark(mc.er, mc.er->values);
    qaddr copy = qrm_take(mc.er, mc.er->values, size);
    if (null) {
        mc.st16(copy, -1);
    } else {
        uint32_t available = size;
        if (number) {
            // A number's storage holds its indicator, length byte and at most 21 bytes.
            available = 3 + (*qrm_read(mc.er, storage + 2, 1) & 0x1F);
            if (available > size)
                available = size;
        }
        std::memcpy(mc.at(copy, available), qrm_read(mc.er, storage, available), available);
    }
    mc.push(static_cast<int32_t>(copy));
    mc.push(capacity);
}

static uint32_t big_endian(const uint8_t *q, int n)
{
    uint32_t v = 0;
    for (int j = 0; j < n; ++j)
        v = v << 8 | q[j];
    return v;
}

qrt_next machine::spec_instruction(uint8_t op, qaddr a)
{
    switch (op) {
    case QOP_LOAD:
    case QOP_LOAD_WORD:
        push(ld32(a));
        return qrt_next::dispatch;
    case QOP_LOAD_SBYTE:
        push(static_cast<int8_t>(*qrm_read(er, a, 1)));
        return qrt_next::dispatch;
    case QOP_LOAD_SHALF:
        push(ld16(a));
        return qrt_next::dispatch;
    case QOP_LOAD_BYTE:
        push(*qrm_read(er, a, 1));
        return qrt_next::dispatch;
    case QOP_LOAD_HALF:
        push(static_cast<uint16_t>(ld16(a)));
        return qrt_next::dispatch;
    case 6: case 7: case 8: case 9: case 10: case 11: case QOP_STORE_WORD:
        st32(a, pop());
        return qrt_next::dispatch;
    case QOP_JUMP_INDIRECT:
        ip = code_base() + static_cast<uint32_t>(ld32(a));
        return qrt_next::poll;
    case QOP_ADDRESS:
        push(static_cast<int32_t>(a));
        return qrt_next::dispatch;
    case QOP_SLOT_TEXT:
    case QOP_SLOT_NUMBER:
        push(static_cast<int32_t>(qrm_slot_storage(er, a)));
        push(ld32(a));
        return qrt_next::dispatch;
    case QOP_STORAGE_TEXT:
    case QOP_STORAGE_NUMBER:
        push(static_cast<int32_t>(qrm_slot_storage(er, a)));
        return qrt_next::dispatch;
    case QOP_COPY_TEXT:
    case QOP_COPY_NUMBER:
    case QOP_COPY_TEXT_NULL:
    case QOP_COPY_NUMBER_NULL:
        copy_slot(*this, op, a);
        return qrt_next::dispatch;
    case QOP_INIT_TEXT: {
        int32_t capacity = pop();
        st32(a, capacity);
        st32(a + SLOT_STORAGE, 0);
        st16(a + SLOT_OWN, -1);
        st16(a + SLOT_OWN + 2, 0);
        return qrt_next::dispatch;
    }
    case QOP_INIT_NUMBER: {
        int32_t constraint = pop();
        st32(a, constraint);
        st32(a + SLOT_STORAGE, 0);
        st16(a + SLOT_OWN, -1);
        return qrt_next::dispatch;
    }
    case QOP_PUSH_BYTES: {
        auto count = static_cast<uint32_t>(pop());
        if (count > (1u << 24))
            pppjmp(s, QRT_CHECK_BAD_ADDRESS);
        const uint8_t *from = qrm_read(er, a, count);
        sp -= count;
        std::memmove(at(sp, count), from, count);
        return qrt_next::dispatch;
    }
    case QOP_POP_BYTES: {
        auto count = static_cast<uint32_t>(pop());
        if (count > (1u << 24))
            pppjmp(s, QRT_CHECK_BAD_ADDRESS);
        const uint8_t *from = qrm_read(er, sp, count);
        std::memmove(at(a, count), from, count);
        sp += count;
        return qrt_next::dispatch;
    }
    case QOP_LOAD_DATE: {
        const uint8_t *d = qrm_read(er, a, 7);
        uint32_t high = big_endian(d, 4), low = big_endian(d + 4, 3);
        push(static_cast<int32_t>(high));
        push(static_cast<int32_t>(low));
        return qrt_next::dispatch;
    }
    case QOP_STORE_DATE: {
        auto low = static_cast<uint32_t>(pop());
        auto high = static_cast<uint32_t>(pop());
        uint8_t *d = at(a, 7);
        for (int j = 0; j < 4; ++j)
            d[j] = static_cast<uint8_t>(high >> (24 - 8 * j));
        for (int j = 0; j < 3; ++j)
            d[4 + j] = static_cast<uint8_t>(low >> (16 - 8 * j));
        return qrt_next::dispatch;
    }
    case QOP_STORE_NUMBER: {
        auto ref = static_cast<qaddr>(pop());
        bool null = ld16(ref) != 0;
        const uint8_t *value = qrm_read(er, ref + 2, 1);
        value = qrm_read(er, ref + 2, 1u + (value[0] > 21 ? 21 : value[0]));
        raise_status(evnsto(er, value, a, null, 1));
        return qrt_next::check;
    }
    case QOP_DROP_STORE_TEXT:
        pop();
        [[fallthrough]];
    case QOP_STORE_TEXT: {
        auto ref = static_cast<qaddr>(pop());
        int16_t indicator = ld16(ref);
        auto length = static_cast<uint16_t>(ld16(ref + 2));
        const uint8_t *text = length ? qrm_read(er, ref + 4, length) : nullptr;
        raise_status(evcstu(er, indicator, length, text, a));
        return qrt_next::check;
    }
    default:
        break;
    }
    if (op >= QOP_ADD_B && op <= QOP_TST_L)
        return memory_arithmetic(*this, op, a);
    if (op >= QOP_INC_B && op <= QOP_DEC_L)
        return memory_increment(*this, op, a);
    char text[32];
    std::snprintf(text, sizeof text, "unknown opcode: %d\n", op);
    ops->message(s, s->host, 0, 5, 0, 0, text);
    raise(QRO_PROGRAM_ERROR);
}

// ---- Core stack instructions

static bool jumps(int32_t condition, uint8_t op, bool unknown_jumps)
{
    return (condition & (op & 7)) != 0 || (unknown_jumps && condition == 8);
}

qrt_next machine::core(uint8_t op)
{
    switch (op) {
    case QOP_DUP2: {
        int32_t top = peek(0), below = peek(1);
        push(below);
        push(top);
        return qrt_next::dispatch;
    }
    case QOP_ZERO:
    case QOP_PUSH_ZERO:
        push(0);
        return qrt_next::dispatch;
    case QOP_PUSH_MINUS_ONE:
        push(-1);
        return qrt_next::dispatch;
    case QOP_INCR:
    case QOP_DECR:
        if (!is_null(peek(0)))
            poke(1, checked(*this, static_cast<int64_t>(peek(1)) + (op == QOP_INCR ? 1 : -1)));
        return qrt_next::dispatch;
    case QOP_AND:
    case QOP_OR:
    case QOP_XOR: {
        int32_t ri = pop(), rv = pop();
        int32_t li = peek(0), lv = peek(1);
        if (is_null(ri) || (op == QOP_XOR && is_null(li))) {
            poke(0, -1);
            poke(1, 0);
        } else if (op == QOP_XOR) {
            poke(0, 0);
            poke(1, lv ^ rv);
        } else if (op == QOP_AND && rv == 0) {
            poke(0, 0);
            poke(1, 0);
        } else if (op == QOP_OR && rv != 0) {
            poke(0, 0);
            poke(1, 1);
        } else {
            poke(0, li);
            poke(1, lv);
        }
        return qrt_next::dispatch;
    }
    case QOP_NOT:
        if (!is_null(peek(0)))
            poke(1, peek(1) == 0 ? 1 : 0);
        return qrt_next::dispatch;
    case QOP_ADD:
    case QOP_SUB:
    case QOP_MUL:
    case QOP_DIV:
    case QOP_MOD:
    case QOP_REM:
    case QOP_POW: {
        int32_t ti = pop(), tv = pop();
        int32_t bi = peek(0), bv = peek(1);
        if (is_null(ti) || is_null(bi)) {
            poke(0, -1);
            return qrt_next::dispatch;
        }
        int32_t result = 0;
        switch (op) {
        case QOP_ADD:
            result = checked(*this, static_cast<int64_t>(bv) + tv);
            break;
        case QOP_SUB:
            result = checked(*this, static_cast<int64_t>(bv) - tv);
            break;
        case QOP_MUL:
            result = qrt_multiply(*this, bv, tv);
            break;
        case QOP_DIV:
            result = divide(*this, bv, tv);
            break;
        case QOP_MOD:
            result = integer_operation(*this, evimod, tv, bv);
            break;
        case QOP_REM:
            result = integer_operation(*this, evirem, tv, bv);
            break;
        default:
            result = integer_operation(*this, evipow, tv, bv);
            break;
        }
        poke(0, 0);
        poke(1, result);
        return qrt_next::dispatch;
    }
    case QOP_NEG:
        if (peek(1) == INT32_MIN)
            raise(QRO_VALUE_ERROR);
        poke(1, -peek(1));
        return qrt_next::dispatch;
    case QOP_ABS:
        if (!is_null(peek(0)) && peek(1) < 0) {
            if (peek(1) == INT32_MIN)
                raise(QRO_VALUE_ERROR);
            poke(1, -peek(1));
        }
        return qrt_next::dispatch;
    case QOP_CHECK_LENGTH: {
        auto limit = static_cast<uint32_t>(pop());
        auto ref = static_cast<qaddr>(peek());
        if (limit != 0 && ld16(ref) == 0) {
            auto length = static_cast<uint16_t>(ld16(ref + 2));
            if (length != 0 && length != 65535 && length > limit)
                raise(QRO_VALUE_ERROR);
        }
        return qrt_next::dispatch;
    }
    case QOP_CONCAT: {
        auto left = static_cast<qaddr>(pop());
        auto right = static_cast<qaddr>(pop());
        raise_status(evc_concatenate(er, left, right, sp));
        return qrt_next::check;
    }
    case QOP_LIST:
        return list_operation();
    case QOP_INT_CMP: {
        int32_t ri = pop(), rv = pop(), li = pop(), lv = pop();
        c = is_null(ri) || is_null(li) ? 8 : compare_code(lv, rv);
        return qrt_next::dispatch;
    }
    case QOP_INT_TEST: {
        int32_t vi = pop(), v = pop();
        c = is_null(vi) ? 8 : compare_code(v, 0);
        return qrt_next::dispatch;
    }
    case QOP_TEXT_CMP: {
        auto a = static_cast<qaddr>(pop());
        auto bref = static_cast<qaddr>(pop());
        c = evc_compare(er, a, bref);
        return qrt_next::dispatch;
    }
    case QOP_CONDITION: {
        uint8_t mask = code8();
        if (c == 8) {
            push(0);
            push(-1);
        } else {
            push((c & mask) != 0 ? 1 : 0);
            push(0);
        }
        return qrt_next::dispatch;
    }
    case QOP_CHECK_NULL_VALUE:
        if (ld16(static_cast<qaddr>(peek())) != 0)
            raise(QRO_VALUE_ERROR);
        return qrt_next::dispatch;
    case QOP_CHECK_NULL_TEXT: {
        auto ref = static_cast<qaddr>(peek());
        if (ld16(ref) != 0 || ld16(ref + 2) == 0)
            raise(QRO_VALUE_ERROR);
        return qrt_next::dispatch;
    }
    case QOP_CHECK_NULL_INT:
    case QOP_CHECK_NULL_INT2:
        if (is_null(peek()))
            raise(QRO_VALUE_ERROR);
        return qrt_next::dispatch;
    case QOP_JUMP8:
        ip = rel8();
        return qrt_next::poll;
    case QOP_JUMP16:
        ip = rel16();
        return qrt_next::poll;
    case QOP_CASE: {
        uint32_t count = code16();
        int32_t vi = pop(), v = pop();
        qaddr after = ip + 10 * count;
        code(10 * count);  // the whole table lies in the code
        if (!is_null(vi)) {
            ip = after - 10 * count;
            for (uint32_t e_ = 0; e_ < count; ++e_) {
                auto low = static_cast<int32_t>(code32());
                auto high = static_cast<int32_t>(code32());
                qaddr target = rel16();
                if (v < low)
                    break;
                if (v <= high) {
                    ip = target;
                    return qrt_next::poll;
                }
            }
        }
        ip = after;
        return qrt_next::poll;
    }
    case QOP_CALL_BUILTIN:
        return call_builtin(static_cast<int16_t>(code16()));
    case QOP_CALL_BUILTIN_SHORT:
        return call_builtin(static_cast<int8_t>(code8()));
    case QOP_CALL_LOCAL: {
        uint32_t levels = code8();
        qaddr target = rel16();
        qaddr link = b;
        for (uint32_t n_ = 0; n_ < levels; ++n_)
            link = static_cast<qaddr>(ld32(link + FRAME_STATIC));
        qaddr back = ip;
        enter_at(target, back, link, sp);
        return qrt_next::poll;
    }
    case QOP_CALL_EXTERNAL: {
        uint32_t index = code16();
        library_unit *u = unit();
        if (!u || index >= static_cast<uint32_t>(u->external_count) || !u->externals[index])
            raise(QRO_PROGRAM_ERROR);
        const external_entry *ref = u->externals[index];
        package_instance *callee = referenced(ref->position);
        auto *code_owner = static_cast<package_instance *>(callee->slots[0]);
        if (!code_owner)
            code_owner = callee;
        library_unit *cu = code_owner->unit;
        if (!cu->entries || ref->entry >= static_cast<uint32_t>(cu->entry_count) || !cu->entries[ref->entry])
            raise(QRO_PROGRAM_ERROR);
        if (ops->unit_call) {
            save();
            ops->unit_call(s, s->host, cu);
            load();
        }
        uint32_t offset = cu->entries[ref->entry]->offset;
        if (offset >= static_cast<uint32_t>(cu->code.length))
            raise(QRO_PROGRAM_ERROR);
        qaddr target = qrt_code_base(er, cu) + offset;
        qaddr back = ip;
        m = code_owner;
        p = data_of(code_owner);
        enter_at(target, back, p, sp);
        if (!code_owner->data)
            elaborate(code_owner, ip);
        return qrt_next::poll;
    }
    case QOP_ENTER:
        return enter_here();
    case QOP_ELABORATE:
        // Reached only by a jump: elaboration frames are built where an elaboration starts.
        raise(QRO_PROGRAM_ERROR);
    case QOP_RETURN:
        return do_return(code8(), false);
    case QOP_RETURN_LONG:
        return do_return(code16(), false);
    case QOP_RETURN_HOST:
        return do_return(code8(), true);
    case QOP_TO_HOST:
        return qrt_next::host;
    case QOP_END_ELABORATION:
        return end_elaboration();
    case QOP_RELOAD:
        reload_from_frame();
        return qrt_next::dispatch;
    case QOP_ENTER_BLOCK: {
        uint32_t raw = code16();
        qaddr cleanup = raw ? ip + raw - 32768 : 0;
        qaddr outer = innermost_block();
        // A level word that code has written may be the largest: the next level wraps.
        int32_t level = outer ? static_cast<int32_t>(static_cast<uint32_t>(ld32(outer + BLOCK_LEVEL)) + 1) : 1;
        int32_t handled = outer ? ld32(outer + BLOCK_EXCEPTION) : 0;
        qaddr mark = qrm_mark(er, er->values);
        push(static_cast<int32_t>(k));
        push(0);
        push(0);
        push(handled);
        push(level);
        push(static_cast<int32_t>(mark));
        push(static_cast<int32_t>(cleanup));
        k = sp;
        return qrt_next::poll;
    }
    case QOP_LEAVE_BLOCKS: {
        uint32_t raw = code16();
        qaddr target = raw ? ip + raw - 32768 : 0;
        int32_t count = code8();
        x = target;
        n = count;
        t = 0;
        return unwind();
    }
    case QOP_CONTINUE_UNWINDING:
        return unwind();
    case QOP_ADD_HANDLER: {
        qaddr target = rel16();
        int32_t number = pop();
        peh_register(s, er->handlers, number, target, reinterpret_cast<void *>(static_cast<uintptr_t>(k)));
        return qrt_next::dispatch;
    }
    case QOP_REMOVE_HANDLER: {
        int32_t number = pop();
        peh_remove(s, er->handlers, number, reinterpret_cast<void *>(static_cast<uintptr_t>(k)));
        return qrt_next::dispatch;
    }
    case QOP_RAISE: {
        int32_t number = pop();
        if (number == 0)
            number = current_exception();
        if (number)
            raise(number);
        return qrt_next::dispatch;
    }
    case QOP_NEW_EXCEPTION:
        er->sequence = er->sequence == UINT32_MAX ? static_cast<uint32_t>(QRO_USER_EXCEPTION_BASE) : er->sequence + 1;
        push(static_cast<int32_t>(er->sequence));
        return qrt_next::dispatch;
    case QOP_LINE:
        return line_instruction();
    case QOP_DROP:
        pop();
        return qrt_next::dispatch;
    case QOP_NOP:
    case QOP_NOP2:
        return qrt_next::dispatch;
    case QOP_RESERVE: {
        auto count = static_cast<uint32_t>(pop());
        sp -= count;
        return qrt_next::dispatch;
    }
    case QOP_DROP_BYTES: {
        auto count = static_cast<uint32_t>(pop());
        sp += count;
        return qrt_next::dispatch;
    }
    case QOP_VALUE_MARK:
        // The mark and then -1: together the two words are the empty number or character
        // slot that the operation after them fills (the -1 asks the store for storage).
        push(static_cast<int32_t>(qrm_mark(er, er->values)));
        push(-1);
        return qrt_next::dispatch;
    case QOP_VALUE_RELEASE:
        qrm_release(er, er->values, 0);
        return qrt_next::dispatch;
    default:
        break;
    }
    if (op >= QOP_JUMP_COND8 && op <= 230) {
        qaddr target = rel8();
        if (jumps(c, op, true))
            ip = target;
        return qrt_next::poll;
    }
    if (op >= QOP_JUMP_COND16 && op <= 238) {
        qaddr target = rel16();
        if (jumps(c, op, true))
            ip = target;
        return qrt_next::poll;
    }
    if (op >= QOP_JUMP_STRICT8 && op <= 246) {
        qaddr target = rel8();
        if (jumps(c, op, false))
            ip = target;
        return qrt_next::poll;
    }
    if (op >= QOP_JUMP_STRICT16 && op <= 254) {
        qaddr target = rel16();
        if (jumps(c, op, false))
            ip = target;
        return qrt_next::poll;
    }
    if ((op >= 95 && op <= 129) || (op >= 203 && op <= 208) || op == QOP_SQLCODE || op == QOP_SQLERRM)
        if (qro_instruction_of(op).name)
            return value_instruction(op);
    if ((op >= 148 && op <= 165) || op == QOP_ROW_ID)
        return cursor_instruction(op);
    char text[32];
    std::snprintf(text, sizeof text, "unknown opcode: %d\n", op);
    ops->message(s, s->host, 0, 5, 0, 0, text);
    raise(QRO_PROGRAM_ERROR);
}

// ---- The fast path
//
// Integer loops run here: loads and stores of words (and loads of signed halfwords) by
// frame, argument, static-link, constant and small-literal operands, word and long memory
// addition, subtraction and compares, increments, stack integer arithmetic and compares,
// zero pushes, drops, 8- and 16-bit jumps, statement lines when no statement hook is set,
// local calls and returns, block entry, built-in calls; for NUMBER loops, addresses, slot storage and slot pairs (storage
// and constraint), NUMBER add, subtract and multiply and NUMBER stores, through numdate's own
// arithmetic and store, with a value's bytes read and its storage written only inside the
// windows. ip, sp, the condition, the
// code window and the memory windows are held in locals, so that stores into machine memory
// do not make the compiler load them again, and each instruction jumps straight to the next
// one's handler (threaded dispatch). The pairs of integer loops are read from one code
// word and done at once: a frame or argument word with the zero that makes it an integer
// pair, a frame word with its halfword indicator (as compiled code pushes a variable), a
// constant word with its zero, a right value with the ADD_L that takes it, an
// indicator dropped before a frame store, a compare with its 16-bit jump. A pair does what
// its two instructions do one after the other, bytes left below the stack included; when
// the second would leave the path, the first is done alone. The whole statements that
// loops are made of are matched in the same way, from two code words, and done at once
// from their operands (x := y + z, x := x + literal, a word against a constant or a loop
// bound before its jump, a sum of two words left on the stack): each writes the words its
// instructions would leave below the stack, since those bytes are not always dead (a
// procedure's pushes may run past its own stack area into its caller's frame). A statement
// that would leave the path (a NULL, an overflow, an operand near the pushes) is done
// instruction by instruction.
//
// Every code read and every access is still checked, but the checks are hoisted where the
// cached windows allow it:
//  1. The stack lives in one window (the cached window that holds sp and is writable); sp is
//     kept as an offset into it, so a push checks only that 4 bytes are left below and a pop
//     only that its bytes lie above.
//  2. When the 263 bytes from B (or from I) lie in that window, every frame (argument)
//     operand, an 8-bit offset and at most 8 bytes, lies in it: that is checked once on
//     entry, not per access. Otherwise, and for the other operand modes, each access is
//     checked against both cached windows.
//  3. Before each fetch the code window must hold 4 more bytes (the longest instruction
//     done here), so no operand byte is read past the code; only a RETURN (two bytes) is
//     also done in the window's last three.
//  4. An access outside both windows is looked up in the region table by the path itself
//     (a third window of its own holds the region found last), and so are the stack's
//     region when no window holds it, the constants' and the scratch words': a lookup
//     that finds no region, or a region the access does not fit, leaves the instruction
//     to the general path, whose checked access then makes the internal check.
//  5. A local call to an ENTER in the code window whose frame the newest block of the heap
//     of frames holds takes the frame there and writes its record as enter() does; when the
//     new frame lies in the stack window the callee goes on at once, its bases found from
//     the call's (its frame at the new record, its arguments at the caller's top), not
//     from the registers again. The caller's bases are kept in a small ring, and a return
//     from that frame to the frame and arguments they were kept for takes them back. A call
//     of a leaf procedure (SHAPE_LEAF_CALL: statement lines and a few integer statements
//     before its RETURN) does the whole body with the call (leaf_call), with the frame's
//     bytes written as the instructions write them and no mark left in the heap of frames,
//     unless a step takes another way, where the call goes on as in the first case.
// The path raises nothing itself: anything it does not do (another instruction, a NULL, an
// overflow, an access outside the windows, the last bytes of the code window) leaves the
// instruction undone, with nothing changed, to the general path, which does it with every
// check, exception and message as before. A call makes its frame by the general path's
// own enter(), and a return, block entry or block exit whose records lie in the windows
// reads and writes them as the general path does (a block exit releasing the value heap
// by the general path's own release); the other calls and returns, the unwinding out of
// a frame, handlers and reloads are done by the general path's own functions, from the
// registers it would hold, so what they raise or check is the same. The path then finds
// the new frame's bases again, and its windows too once a region has gone away. Returns
// dispatch when the general path is to run the instruction at ip, poll when a jump, call
// or return found an interrupt or a pending exception to look at first, host when a
// return went back to the host.

namespace {

// The handlers of the fast path; the loop goes to the path only when one of them is next.
enum fast_handler : uint8_t {
    FAST_NONE, FAST_LOAD, FAST_STORE, FAST_ADD_L, FAST_CMP_L, FAST_INC_L, FAST_PUSH_ZERO, FAST_DROP,
    FAST_ADD, FAST_INT_CMP, FAST_JUMP16, FAST_CALL_LOCAL, FAST_RETURN, FAST_LOAD_SHALF, FAST_JUMP8, FAST_LINE,
    FAST_ADDRESS, FAST_SLOT_STORAGE, FAST_NUM_ARITH, FAST_STORE_NUMBER, FAST_LOAD_WORD, FAST_SLOT,
    FAST_PUSH_MINUS_ONE, FAST_GENERAL, FAST_ENTER_BLOCK, FAST_LEAVE_BLOCKS, FAST_HANDLER, FAST_ENTER,
};

constexpr fast_handler fast_handler_of(int op)
{
    if (op == QOP_LOAD)
        return FAST_LOAD;
    if (op == QOP_LOAD_WORD)
        return FAST_LOAD_WORD;
    if ((op >= QOP_STORE && op <= QOP_STORE_LAST) || op == QOP_STORE_WORD)
        return FAST_STORE;
    // Word and long memory arithmetic differ only in multiplication.
    if (op == QOP_ADD_W || op == QOP_ADD_L || op == QOP_SUB_W || op == QOP_SUB_L)
        return FAST_ADD_L;
    if (op == QOP_CMP_W || op == QOP_CMP_L)
        return FAST_CMP_L;
    if (op == QOP_LOAD_SHALF)
        return FAST_LOAD_SHALF;
    // 8-bit jumps: conditional (225..230), strict (241..246), always (247).
    if ((op >= QOP_JUMP_COND8 && op <= 230) || (op >= QOP_JUMP_STRICT8 && op <= QOP_JUMP8))
        return FAST_JUMP8;
    if (op == QOP_LINE)
        return FAST_LINE;
    if (op == QOP_INC_L || op == QOP_DEC_L)
        return FAST_INC_L;
    if (op == QOP_ZERO || op == QOP_PUSH_ZERO)
        return FAST_PUSH_ZERO;
    if (op == QOP_PUSH_MINUS_ONE)
        return FAST_PUSH_MINUS_ONE;
    if (op == QOP_DROP)
        return FAST_DROP;
    if (op == QOP_ADD || op == QOP_SUB)
        return FAST_ADD;
    if (op == QOP_INT_CMP)
        return FAST_INT_CMP;
    // 16-bit jumps: conditional (233..238), strict (248..254), always (255).
    if ((op >= QOP_JUMP_COND16 && op <= 238) || op >= QOP_JUMP_STRICT16)
        return FAST_JUMP16;
    if (op == QOP_CALL_LOCAL)
        return FAST_CALL_LOCAL;
    if (op == QOP_RETURN)
        return FAST_RETURN;
    if (op == QOP_ADDRESS)
        return FAST_ADDRESS;
    if (op == QOP_STORAGE_NUMBER || op == QOP_STORAGE_TEXT)
        return FAST_SLOT_STORAGE;
    if (op == QOP_SLOT_NUMBER || op == QOP_SLOT_TEXT)
        return FAST_SLOT;
    if (op == QOP_NUM_ADD || op == QOP_NUM_SUB || op == QOP_NUM_MUL)
        return FAST_NUM_ARITH;
    if (op == QOP_STORE_NUMBER)
        return FAST_STORE_NUMBER;
    // Blocks, handlers and the reload after a call: done without leaving the path, which
    // would find its windows again after each (the reload by the general path's own code).
    if (op == QOP_ENTER_BLOCK)
        return FAST_ENTER_BLOCK;
    if (op == QOP_LEAVE_BLOCKS || op == QOP_CONTINUE_UNWINDING)
        return FAST_LEAVE_BLOCKS;
    if (op == QOP_ADD_HANDLER || op == QOP_REMOVE_HANDLER)
        return FAST_HANDLER;
    if (op == QOP_RELOAD)
        return FAST_GENERAL;
    // A run's first instruction: its frame is made where the path finds its windows (see
    // fast_path), before they are looked at for the new frame.
    if (op == QOP_ENTER)
        return FAST_ENTER;
    // So are built-in calls, as a formula reads its fields through them.
    if (op == QOP_CALL_BUILTIN || op == QOP_CALL_BUILTIN_SHORT)
        return FAST_GENERAL;
    // So are a cursor loop's fetch and the attributes it tests, once per row.
    if (op == QOP_FETCH || op == QOP_FETCH_DEFINES || op == QOP_FOUND || op == QOP_ROW_COUNT || op == QOP_IS_OPEN)
        return FAST_GENERAL;
    return FAST_NONE;
}

constexpr struct fast_table {
    uint8_t of[256] = {};
    constexpr fast_table()
    {
        for (int op = 0; op < 256; ++op)
            of[op] = fast_handler_of(op);
    }
} kFast;

// Bytes from a frame's (or the arguments') base that a frame-mode operand may reach: an
// 8-bit offset and an access of at most 8 bytes, or a NUMBER slot's two words and its own
// storage (the indicator, the length byte and the longest value).
constexpr uint32_t kOperandReach = 255 + 8 + 3 + 21;

// The shape of the instruction at a code byte: which handler of the fast path takes it. For
// most it is the opcode's handler; where the instruction begins one of the whole statements
// that the path does at once, it is that statement's, the statement's bytes and the room
// they need in the code window matched once, when the path first comes to them (see
// decode_shape), and not again each time round a loop. What a statement needs at run time
// (the stack below the frame, no NULL, no overflow) is still tested each time; a statement
// that fails it is done by the handler of its first instruction as before.
enum code_shape : uint8_t {
    SHAPE_UNKNOWN,                                  // not looked at yet
    SHAPE_PLAIN,                                    // SHAPE_PLAIN + the opcode's handler
    SHAPE_WORD_PAIR = SHAPE_PLAIN + int{FAST_ENTER} + 1,
    SHAPE_COMPARE_PAIRS, SHAPE_ADD_LITERAL, SHAPE_ADD_WORDS, SHAPE_COMPARE_CONSTANT, SHAPE_SUM_LEFT,
    SHAPE_ARGUMENT_ADD_LITERAL, SHAPE_RESULT_STORE, SHAPE_CALL_PUSH, SHAPE_LOOP_STEP, SHAPE_LOOP,
    SHAPE_NUMBER_THROUGH_PAIR, SHAPE_NUMBER_INTO_STACK, SHAPE_FIELD_READ, SHAPE_NULL_TEST, SHAPE_NUMBER_RESULT,
    SHAPE_RESULT_PAIR, SHAPE_LEAF_CALL, SHAPE_COUNT
};

// The bytes of a NUMBER operand that fast_number_statement reads in place: the storage of a
// frame slot (STORAGE_NUMBER or STORAGE_TEXT 106) or a constant (ADDRESS of the constant area
// by an 8- or 16-bit offset); 0 for anything else.
uint32_t number_operand_bytes(const uint8_t *at)
{
    if ((at[0] == QOP_STORAGE_NUMBER || at[0] == QOP_STORAGE_TEXT) && at[1] == 106)
        return 3;
    if (at[0] == QOP_ADDRESS && at[1] == (0x60 | 0x08 | 6))
        return 3;
    if (at[0] == QOP_ADDRESS && at[1] == (0x60 | 0x10 | 6))
        return 4;
    return 0;
}

// A NUMBER assignment of a sum, difference or product at q, in either of the forms compiled
// code gives it (see fast_number_statement), all its bytes before the window's last four: its
// shape, or 0.
uint8_t number_shape(const uint8_t *q)
{
    const bool through_pair = q[0] == QOP_SLOT_NUMBER;
    if (through_pair && q[1] != 106)
        return 0;
    const uint8_t *at = q + (through_pair ? 3 : 0);
    for (int operand = 0; operand < 2; ++operand) {
        const uint32_t bytes = number_operand_bytes(at);
        if (!bytes)
            return 0;
        at += bytes;
    }
    if (at[0] != QOP_NUM_ADD && at[0] != QOP_NUM_SUB && at[0] != QOP_NUM_MUL)
        return 0;
    if (through_pair)
        return at[1] == QOP_DROP && at[2] == QOP_DROP ? SHAPE_NUMBER_THROUGH_PAIR : 0;
    return at[1] == QOP_STORAGE_NUMBER && at[2] == 0x68 && at[3] == 0 && at[4] == QOP_STORE_NUMBER && at[5] == 106
               ? SHAPE_NUMBER_INTO_STACK
               : 0;
}

// The shape of the instruction at q, q no later than the window's last four bytes
// (code_last): a statement is matched only where all its bytes lie before them.
uint8_t statement_shape(const uint8_t *q, const uint8_t *code_last)
{
    const auto fast = [](uint8_t op) { return kFast.of[op]; };
    const uint8_t op = q[0];
    // The 16 bytes of a statement lie before the window's last four.
    const bool whole = q + 12 <= code_last;
    if (whole && (op == QOP_SLOT_NUMBER || op == QOP_STORAGE_NUMBER || op == QOP_STORAGE_TEXT || op == QOP_ADDRESS))
        if (const uint8_t shape = number_shape(q))
            return shape;
    // A formula's read of a NUMBER field: ADDRESS 106 x (the value's storage), ZERO (no
    // constraint), LOAD_SHALF literal (the bind number), ZERO, CALL_BUILTIN_SHORT of the
    // read, and DROP three times, leaving the storage's address; no STORE after the last
    // DROP, which that DROP's handler would take with it.
    if (whole && op == QOP_ADDRESS && q[1] == 106 && fast(q[3]) == FAST_PUSH_ZERO && q[4] == QOP_LOAD_SHALF &&
        q[5] < 64 && fast(q[6]) == FAST_PUSH_ZERO && q[7] == QOP_CALL_BUILTIN_SHORT &&
        static_cast<int8_t>(q[8]) == -QRO_BUILTIN_READ_NUMBER && q[9] == QOP_DROP && q[10] == QOP_DROP &&
        q[11] == QOP_DROP && q[12] != QOP_STORE)
        return SHAPE_FIELD_READ;
    if (op == QOP_LOAD_WORD) {
        if (q + 2 <= code_last && q[1] == 106 && q[3] == QOP_LOAD_SHALF && q[4] == 106) {
            // LOAD_WORD 106 x, LOAD_SHALF 106 y, LOAD_WORD or LOAD 106 z, CMP 106 w.
            if (whole && (q[6] == QOP_LOAD_WORD || q[6] == QOP_LOAD) && q[7] == 106 && q[10] == 106 &&
                fast(q[9]) == FAST_CMP_L)
                return SHAPE_COMPARE_PAIRS;
            // LOAD_WORD 106 x, LOAD_SHALF 106 y, LOAD_SHALF literal, ADD 0, STORE 106 y',
            // STORE 106 x'.
            if (whole && q[6] == QOP_LOAD_SHALF && q[7] < 64 && fast(q[8]) == FAST_ADD_L && q[9] == 0 &&
                fast(q[10]) == FAST_STORE && q[11] == 106 && fast(q[13]) == FAST_STORE && q[14] == 106)
                return SHAPE_ADD_LITERAL;
            return SHAPE_WORD_PAIR;
        }
        // The same by arguments, the first argument's indicator taken with no offset:
        // LOAD_WORD 105 x, LOAD_SHALF 97, LOAD_SHALF literal, ADD 0, STORE 105 y', STORE 105 x'.
        if (whole && q[1] == 105 && q[3] == QOP_LOAD_SHALF && q[4] == 97 && q[5] == QOP_LOAD_SHALF && q[6] < 64 &&
            fast(q[7]) == FAST_ADD_L && q[8] == 0 && fast(q[9]) == FAST_STORE && q[10] == 105 &&
            fast(q[12]) == FAST_STORE && q[13] == 105)
            return SHAPE_ARGUMENT_ADD_LITERAL;
    }
    if (op == QOP_LOAD || op == QOP_LOAD_WORD) {
        if (whole && op == QOP_LOAD && q[1] == 106 && q[3] == QOP_PUSH_ZERO && q[4] == QOP_LOAD) {
            // LOAD 106 x, PUSH_ZERO, LOAD 106 y, ADD 106 z, DROP, STORE 106 x'.
            if (q[5] == 106 && fast(q[7]) == FAST_ADD_L && q[8] == 106 && q[10] == QOP_DROP &&
                fast(q[11]) == FAST_STORE && q[12] == 106)
                return SHAPE_ADD_WORDS;
            // LOAD 106 x, PUSH_ZERO, LOAD constant16, PUSH_ZERO, INT_CMP.
            if (q[5] == (0x60 | 0x10 | 6) && q[8] == QOP_PUSH_ZERO && q[9] == QOP_INT_CMP)
                return SHAPE_COMPARE_CONSTANT;
        }
        // LOAD, PUSH_ZERO, LOAD, PUSH_ZERO, ADD or SUB, DROP.
        if (whole && q[3] == QOP_PUSH_ZERO && q[4] == QOP_LOAD && q[7] == QOP_PUSH_ZERO &&
            (q[8] == QOP_ADD || q[8] == QOP_SUB) && q[9] == QOP_DROP)
            return SHAPE_SUM_LEFT;
        // The rest of a LOAD_WORD as the LOAD's handler does it.
        return SHAPE_PLAIN + int{FAST_LOAD};
    }
    // DROP, DROP, STORE 106 a, STORE 106 b.
    if (op == QOP_DROP && q + 4 <= code_last && q[1] == QOP_DROP && fast(q[2]) == FAST_STORE && q[3] == 106 &&
        fast(q[5]) == FAST_STORE && q[6] == 106)
        return SHAPE_RESULT_STORE;
    // INC_L or DEC_L 106 x and an unconditional jump, the jump's bytes before the window's
    // last four.
    if ((op == QOP_INC_L || op == QOP_DEC_L) && q + 3 <= code_last && q[1] == 106 &&
        (q[3] == QOP_JUMP8 || q[3] == QOP_JUMP16))
        return SHAPE_LOOP_STEP;
    // A value's indicator tested and the jump on it, as NVL tests its first argument:
    // LOAD_SHALF 106 x, three zero pushes, INT_CMP, a 16-bit jump.
    if (op == QOP_LOAD_SHALF && q + 7 <= code_last && q[1] == 106 && fast(q[3]) == FAST_PUSH_ZERO &&
        fast(q[4]) == FAST_PUSH_ZERO && fast(q[5]) == FAST_PUSH_ZERO && q[6] == QOP_INT_CMP &&
        fast(q[7]) == FAST_JUMP16)
        return SHAPE_NULL_TEST;
    // A sum, difference or product returned by its storage, as a function returns its value:
    // NUM_op, DROP, STORE_NUMBER into the arguments or the frame with no offset, or into a
    // frame slot (its offset byte before the window's last four).
    if ((op == QOP_NUM_ADD || op == QOP_NUM_SUB || op == QOP_NUM_MUL) && q[1] == QOP_DROP &&
        q[2] == QOP_STORE_NUMBER && (q[3] == 97 || q[3] == 98 || (q[3] == 106 && q + 1 <= code_last)))
        return SHAPE_NUMBER_RESULT;
    // The pair a NUMBER result goes into, a frame word's storage with no constraint, as
    // compiled expressions push it for their value: ADDRESS 106 x, ZERO (or PUSH_ZERO).
    if (op == QOP_ADDRESS && q[1] == 106 && fast(q[3]) == FAST_PUSH_ZERO)
        return SHAPE_RESULT_PAIR;
    // ZERO, PUSH_MINUS_ONE, LOAD_WORD 106 x, LOAD_SHALF 106 y.
    if ((op == QOP_ZERO || op == QOP_PUSH_ZERO) && q + 4 <= code_last && q[1] == QOP_PUSH_MINUS_ONE &&
        q[2] == QOP_LOAD_WORD && q[3] == 106 && q[5] == QOP_LOAD_SHALF && q[6] == 106)
        return SHAPE_CALL_PUSH;
    return static_cast<uint8_t>(SHAPE_PLAIN + fast(op));
}

// A loop the path runs round in one tight native loop (run_loop): a run of steps from a
// head to a jump back to it, each step an instruction or statement whose shape the path
// already does and which leaves the stack's top where it found it, so that the whole run
// works on one stack position. Each step is done as its own handler does it, its reads,
// writes and checks in the same order; where its handler would take another way (a NULL,
// an overflow, a statement hook, a jump out of the loop or to be polled) the run stops
// before the step, and the step's own handler does it from there.
enum loop_kind : uint8_t {
    LOOP_COMPARE_PAIRS, LOOP_ADD_LITERAL, LOOP_ADD_WORDS, LOOP_COMPARE_CONSTANT, LOOP_COUNT, LOOP_LINE,
    LOOP_JUMP16, LOOP_JUMP8, LOOP_NUMBER_THROUGH_PAIR, LOOP_NUMBER_INTO_STACK, LOOP_CALL_FUNCTION,
    LOOP_CALL_PROCEDURE,
};

using loop_op = qrt_loop_step;

bool leaf_call_at(const uint8_t *q, const uint8_t *code_first, const uint8_t *code_last);
uint32_t get_be32(const uint8_t *q);

// The local call at q (no later than the window's last four bytes) as a loop's step takes it
// into c: a call that leaf_call_at takes, whose body is statement lines and one sum, for a
// function (`function`) its argument and a literal into its result pair (LOAD_WORD 105 4,
// LOAD_SHALF 97, LOAD_SHALF literal, ADD 0, STORE 105 8, STORE 105 12) and RETURN 0, for a
// procedure its two arguments' sum stored through the static link into the caller's frame
// past its record, and RETURN 8; false for anything else.
bool loop_call_at(const uint8_t *q, const uint8_t *code_first, const uint8_t *code_last, bool function,
                  qrt_loop_call &c)
{
    if (!leaf_call_at(q, code_first, code_last))
        return false;
    const uint8_t *const target = q + 4 + (static_cast<int32_t>(static_cast<uint32_t>(q[2]) << 8 | q[3]) - 32768);
    c = qrt_loop_call{};
    c.locals = get_be32(target + 1), c.stack_bytes = get_be32(target + 5);
    c.rounded = (c.locals + c.stack_bytes + HEAP_ALIGN - 1) & ~(HEAP_ALIGN - 1);
    bool summed = false;
    // The body as leaf_call_at walked it: its steps end at the RETURN.
    for (const uint8_t *at = target + 11;;) {
        if (at[0] == QOP_RETURN)
            return summed && at[1] == (function ? 0 : 8);
        if (at[0] == QOP_LINE) {
            c.line[c.lines++] = static_cast<int32_t>(static_cast<uint32_t>(at[1]) << 8 | at[2]);
            at += 3;
            continue;
        }
        if (summed)
            return false;
        summed = true;
        if (statement_shape(at, code_last) == SHAPE_ARGUMENT_ADD_LITERAL) {
            if (!function || at[2] != 4 || at[11] != 8 || at[14] != 12)
                return false;
            c.sum_op = at[7], c.literal = at[6];
            at += 15;
            continue;
        }
        if (function || at[1] != 105 || at[5] != 105 || (at[2] != 0 && at[2] != 4) || (at[6] != 0 && at[6] != 4) ||
            at[13] < FRAME_SIZE)
            return false;
        c.sum_op = at[8], c.operands[0] = at[2], c.operands[1] = at[6], c.store = at[13];
        at += 14;
    }
}

// The steps of the loop whose head is at q (q no later than the window's last four bytes),
// their kinds, opcodes, offsets and jumps: their count, 0 when the instructions from q on
// make no such loop. The loop ends at an unconditional jump back to the head, or else at
// the last conditional one before the first instruction that is no step; a jump anywhere
// else leaves the loop, and the search ends at an unconditional one.
int loop_steps(const uint8_t *q, const uint8_t *code_first, const uint8_t *code_last, loop_op *steps)
{
    uint32_t at = 0;
    int ends = 0;  // the steps up to the last conditional jump back to the head
    for (int n = 0; n < kLoopSteps; ++n) {
        const uint8_t *const p = q + at;
        if (p > code_last)
            return ends;
        loop_op &s = steps[n];
        s = loop_op{};
        s.at = static_cast<uint16_t>(at);
        s.op = p[0];
        uint32_t length = 0;
        switch (statement_shape(p, code_last)) {
        case SHAPE_COMPARE_PAIRS:
            s.kind = LOOP_COMPARE_PAIRS, length = 12;
            break;
        case SHAPE_ADD_LITERAL:
            s.kind = LOOP_ADD_LITERAL, s.op = p[8], length = 16;
            break;
        case SHAPE_ADD_WORDS:
            s.kind = LOOP_ADD_WORDS, s.op = p[7], length = 14;
            break;
        case SHAPE_COMPARE_CONSTANT:
            s.kind = LOOP_COMPARE_CONSTANT, length = 10;
            break;
        case SHAPE_LOOP_STEP:
        case SHAPE_PLAIN + int{FAST_INC_L}:
            if (p[1] != 106)
                return ends;
            s.kind = LOOP_COUNT, length = 3;
            break;
        case SHAPE_PLAIN + int{FAST_LINE}:
            s.kind = LOOP_LINE, length = 3;
            break;
        case SHAPE_CALL_PUSH:
            // s := f(s): the result pair and the argument pushed, the call, the result stored.
            if (p + 12 > code_last || p[8] != QOP_CALL_LOCAL || statement_shape(p + 12, code_last) != SHAPE_RESULT_STORE ||
                !loop_call_at(p + 8, code_first, code_last, true, s.call))
                return ends;
            s.kind = LOOP_CALL_FUNCTION, length = 20;
            s.call.back = static_cast<uint16_t>(at + 12);
            break;
        case SHAPE_PLAIN + int{FAST_LOAD}:
            // Two frame words pushed (LOAD 106 x, LOAD 106 y) for a procedure's call.
            if (p + 6 > code_last || p[0] != QOP_LOAD || p[1] != 106 || p[3] != QOP_LOAD || p[4] != 106 ||
                p[6] != QOP_CALL_LOCAL || !loop_call_at(p + 6, code_first, code_last, false, s.call))
                return ends;
            s.kind = LOOP_CALL_PROCEDURE, length = 10;
            s.call.back = static_cast<uint16_t>(at + 10);
            break;
        case SHAPE_NUMBER_THROUGH_PAIR:
        case SHAPE_NUMBER_INTO_STACK: {
            const bool through_pair = p[0] == QOP_SLOT_NUMBER;
            const uint8_t *const operands = p + (through_pair ? 3 : 0);
            const uint32_t first = number_operand_bytes(operands);
            s.kind = through_pair ? LOOP_NUMBER_THROUGH_PAIR : LOOP_NUMBER_INTO_STACK;
            length = (through_pair ? 6 : 7) + first + number_operand_bytes(operands + first);
            break;
        }
        case SHAPE_PLAIN + int{FAST_JUMP16}:
        case SHAPE_PLAIN + int{FAST_JUMP8}: {
            const bool wide = kFast.of[p[0]] == FAST_JUMP16;
            s.kind = wide ? LOOP_JUMP16 : LOOP_JUMP8;
            length = wide ? 3 : 2;
            s.unknown_jumps = p[0] <= (wide ? 238 : 230);
            const int64_t to = wide ? int64_t{at} + 3 + (static_cast<int32_t>(p[1]) << 8 | p[2]) - 32768
                                    : int64_t{at} + 2 + p[1] - 128;
            s.to_head = to == 0;
            const bool always = p[0] == QOP_JUMP16 || p[0] == QOP_JUMP8;
            if (always)
                return s.to_head ? n + 1 : ends;
            if (s.to_head)
                ends = n + 1;
            break;
        }
        default:
            return ends;
        }
        at += length;
    }
    return ends;
}

// The shape of the instruction at q: a loop's head, or the statement or instruction there.
uint8_t decode_shape(const uint8_t *q, const uint8_t *code_first, const uint8_t *code_last)
{
    const uint8_t shape = statement_shape(q, code_last);
    const uint8_t op = q[0];
    if (op == QOP_LOAD || op == QOP_LOAD_WORD || op == QOP_INC_L || op == QOP_DEC_L || op == QOP_LINE ||
        shape == SHAPE_NUMBER_THROUGH_PAIR || shape == SHAPE_NUMBER_INTO_STACK) {
        loop_op steps[kLoopSteps];
        if (loop_steps(q, code_first, code_last, steps))
            return SHAPE_LOOP;
    }
    return shape;
}

// Whether the local call at q (no later than the window's last four bytes, code_first the
// window's first) calls a procedure whose whole body the path does with the call
// (SHAPE_LEAF_CALL): an ENTER in the window, then statement lines, a function's argument and
// a literal summed into its result, sums of two words stored through the static link, and
// its RETURN, every byte before the window's last four but the RETURN's, and the call's
// return address too.
// The window's bytes cannot change, so this holds for every call from q.
bool leaf_call_at(const uint8_t *q, const uint8_t *code_first, const uint8_t *code_last)
{
    if (q[1] != 0 || q + 4 > code_last)
        return false;
    const uint32_t relative = static_cast<uint32_t>(q[2]) << 8 | q[3];
    const uint8_t *const target = q + 4 + (static_cast<int32_t>(relative) - 32768);
    if (target < code_first || target + 11 > code_last || target[0] != QOP_ENTER)
        return false;
    // A frame its locals hold the record of and of at most 16 MB (else the ENTER raises).
    const uint32_t locals = get_be32(target + 1), stack = get_be32(target + 5);
    if (locals < FRAME_SIZE || uint64_t{locals} + stack > (1u << 24))
        return false;
    // A few steps: a longer body gains nothing worth its walk at each call.
    const uint8_t *at = target + 11;
    for (int steps = 0; steps < 6 && at <= code_last + 2; ++steps) {
        // The RETURN (two bytes) may end the window, as a procedure's ends its code.
        if (at[0] == QOP_RETURN)
            return true;
        if (at > code_last)
            return false;
        if (at[0] == QOP_LINE) {
            at += 3;
            continue;
        }
        const uint8_t shape = statement_shape(at, code_last);
        if (shape == SHAPE_ARGUMENT_ADD_LITERAL) {
            at += 15;
            continue;
        }
        if (shape == SHAPE_SUM_LEFT && at + 10 <= code_last && kFast.of[at[10]] == FAST_STORE &&
            at[11] == (0x60 | 0x08 | 4) && at[12] == 0) {
            at += 14;
            continue;
        }
        return false;
    }
    return false;
}

int32_t get32(const uint8_t *q)
{
    int32_t v;
    std::memcpy(&v, q, 4);
    return v;
}

void put32(uint8_t *q, int32_t v) { std::memcpy(q, &v, 4); }

// Copies a packed value (length byte first, at most 22 bytes) as two overlapping loads
// and stores, all loads first: the value may come from memory that overlaps where it goes,
// and a call to the library's copy costs more than the value's bytes.
[[gnu::always_inline]] inline void copy_value(uint8_t *to, const uint8_t *from)
{
    const uint32_t n = 1u + from[0];
    if (n >= 16) {
        uint8_t head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + n - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + n - 16, tail, 16);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n == 3) {
        // A packed value has its length and exponent bytes and a digit.
        uint16_t head, tail;
        std::memcpy(&head, from, 2);
        std::memcpy(&tail, from + 1, 2);
        std::memcpy(to, &head, 2);
        std::memcpy(to + 1, &tail, 2);
    } else {
        // One or two bytes: a value whose length byte the indicator of its new storage has
        // just overwritten (storage that overlaps it), as the general path copies it.
        const uint8_t first = from[0], last = from[n - 1];
        to[0] = first;
        to[n - 1] = last;
    }
}

// A big-endian word of the code (an ENTER's frame sizes).
uint32_t get_be32(const uint8_t *q)
{
    uint32_t v;
    std::memcpy(&v, q, 4);
    return __builtin_bswap32(v);
}

uint16_t get16(const uint8_t *q)
{
    uint16_t v;
    std::memcpy(&v, q, 2);
    return v;
}

// A NUMBER assignment done in place (see fast_regs::number_in_place): its operands as
// their instructions name them, each a frame slot's words (its value in its own storage
// unless the storage word says otherwise) or a constant's value (nullptr where its first
// bytes lie past the constant area), the references the instructions push, and the slot s
// the result goes to.
struct number_place {
    const uint8_t *right, *left;
    bool right_constant, left_constant;
    int32_t right_ref, left_ref;
    uint8_t *s_words;
    int32_t s_ref;  // s's own storage
    uint8_t op;
    bool through_pair;
};

// The words a NUMBER assignment's instructions push, written below the stack's top t (the
// machine address t_ref) where they leave them.
[[gnu::always_inline]] inline void put_number_pushes(bool through_pair, int32_t s_ref, int32_t right_ref,
                                                     int32_t left_ref, uint8_t *t, int32_t t_ref)
{
    if (through_pair) {
        put32(t - 4, s_ref);
        put32(t - 8, 0);
        put32(t - 12, right_ref);
        put32(t - 16, left_ref);
    } else {
        put32(t - 4, static_cast<int32_t>(t_ref + SLOT_OWN));
        put32(t - 8, left_ref);
    }
}

// A short value (numdate::evnadd_short's) stored with the indicator of a value (two 0
// bytes) before it at to: its 3 + length bytes and nothing past them, as the indicator's
// store and copy_value() leave them, in two stores that overlap.
[[gnu::always_inline]] inline void put_short_value(uint8_t *to, numdate::evn_short_value v)
{
    const uint64_t head = v.lo << 16, rest = v.hi << 16 | v.lo >> 48;
    const unsigned bytes = 3 + static_cast<unsigned>(v.lo & 0xFF);  // 5 to 12
    if (bytes >= 8) {
        const unsigned k = bytes - 8;
        const uint64_t tail = head >> (8 * k) | (rest << 1) << (63 - 8 * k);
        std::memcpy(to + k, &tail, 8);
        std::memcpy(to, &head, 8);
    } else {
        const uint32_t tail = static_cast<uint32_t>(head >> (8 * (bytes - 4))), first = static_cast<uint32_t>(head);
        std::memcpy(to + bytes - 4, &tail, 4);
        std::memcpy(to, &first, 4);
    }
}

// Does the assignment where its operands and s keep their values in their own storage and
// are under no constraint, the words pushed written below the stack's top t (the machine
// address t_ref) and, in the second form, the sum written into the slot at t first; false
// with nothing written for anything else. A constant's value must end by constants_end.
[[gnu::always_inline]] inline bool number_in_place_at(const number_place &n, const uint8_t *constants_end,
                                                      uint8_t *t, int32_t t_ref)
{
    const auto value = [&](const uint8_t *at, bool constant) __attribute__((always_inline)) -> const uint8_t * {
        if (constant)
            return at && at + 3 + at[2] <= constants_end ? at : nullptr;
        return get32(at + SLOT_STORAGE) ? nullptr : at + SLOT_OWN;
    };
    const uint8_t *const y = value(n.right, n.right_constant);
    const uint8_t *const x = value(n.left, n.left_constant);
    if (!x || !y || (get16(x) | get16(y)) || x[2] > 21 || y[2] > 21)
        return false;
    uint64_t words;
    std::memcpy(&words, n.s_words, 8);
    if (words)
        return false;
    if (!n.through_pair) {
        std::memcpy(&words, t, 8);
        // The stack slot's storage ends before s's slot, whose words the store reads after it.
        if (words || t + SLOT_OWN + 3 + 21 > n.s_words)
            return false;
    }
    uint8_t result[numdate::EVN_VALUE_SIZE];
    if (n.op == QOP_NUM_ADD)
        numdate::evnadd(x + 2, y + 2, result);
    else if (n.op == QOP_NUM_SUB)
        numdate::evnsub(x + 2, y + 2, result);
    else
        numdate::evnmul(x + 2, y + 2, result);
    if (result[0] < 2 || (result[0] == 2 && result[1] == 0xFF && result[2] == 0x65))
        return false;
    put_number_pushes(n.through_pair, n.s_ref, n.right_ref, n.left_ref, t, t_ref);
    if (!n.through_pair) {
        uint8_t *const to = t + SLOT_OWN;
        to[0] = to[1] = 0;
        copy_value(to + 2, result);
    }
    uint8_t *const s_to = n.s_words + SLOT_OWN;
    s_to[0] = s_to[1] = 0;
    copy_value(s_to + 2, result);
    return true;
}

// The sum of a loop's NUMBER step (its operands' words found by find_number_place) by
// evnadd_short, under the tests of number_in_place_at: false, with nothing written, for
// anything evnadd_short does not add, which number_in_place_at then does. The step's
// constants have eight bytes open to reads after their indicators (short_sum), and so do
// the slots' own storage in the frame (kOperandReach); evnadd_short adds only values of up
// to eight bytes, which end by then.
template <bool kThroughPair>
[[gnu::always_inline]] inline numdate::evn_short_value number_short_sum_at(const qrt_loop_step &o, uint8_t *t,
                                                                           int32_t t_ref)
{
    const uint8_t *const y = o.right_constant ? o.b : o.b + SLOT_OWN;
    const uint8_t *const x = o.left_constant ? o.c : o.c + SLOT_OWN;
    if ((!o.right_constant && get32(o.b + SLOT_STORAGE)) || (!o.left_constant && get32(o.c + SLOT_STORAGE)) ||
        (get16(x) | get16(y)))
        return {0, 0};
    uint64_t words;
    std::memcpy(&words, o.a, 8);
    if (words)
        return {0, 0};
    if (!kThroughPair) {
        std::memcpy(&words, t, 8);
        if (words || t + SLOT_OWN + 3 + 21 > o.a)
            return {0, 0};
    }
    const numdate::evn_short_value sum = numdate::evnadd_short(x + 2, y + 2);
    if (!sum.lo)
        return sum;
    put_number_pushes(kThroughPair, o.s_ref, o.right_ref, o.left_ref, t, t_ref);
    if (!kThroughPair)
        put_short_value(t + SLOT_OWN, sum);
    put_short_value(o.a + SLOT_OWN, sum);
    return sum;
}

// The assignment at q as number_in_place_at takes it, for a frame whose words are at
// frame_real (the machine address frame) and the constant area at constants_real (the
// machine address constants_at, constants_room bytes open); the code after it in *end.
[[gnu::always_inline]] inline number_place find_number_place(const uint8_t *q, uint8_t *frame_real, qaddr frame,
                                                             const uint8_t *constants_real, qaddr constants_at,
                                                             uint32_t constants_room, const uint8_t **end)
{
    number_place n;
    n.through_pair = q[0] == QOP_SLOT_NUMBER;
    const uint8_t *at = q + (n.through_pair ? 3 : 0);
    const auto operand = [&](const uint8_t *&value, bool &constant, int32_t &ref) __attribute__((always_inline)) {
        constant = at[0] == QOP_ADDRESS;
        if (!constant) {
            value = frame_real + at[2];
            ref = static_cast<int32_t>(frame + at[2] + SLOT_OWN);
            at += 3;
            return;
        }
        uint32_t offset = at[2];
        if (at[1] == (0x60 | 0x10 | 6))
            offset = offset << 8 | at[3], ++at;
        at += 3;
        ref = static_cast<int32_t>(constants_at + offset);
        value = offset + 3 > constants_room ? nullptr : constants_real + offset;
    };
    operand(n.right, n.right_constant, n.right_ref);
    operand(n.left, n.left_constant, n.left_ref);
    n.op = at[0];
    const uint8_t s_offset = n.through_pair ? q[2] : at[6];
    n.s_words = frame_real + s_offset;
    n.s_ref = static_cast<int32_t>(frame + s_offset + SLOT_OWN);
    *end = at + (n.through_pair ? 3 : 7);
    return n;
}

// Whether the instruction of a sum takes its right value away.
bool subtracts(uint8_t op) { return op == QOP_SUB_W || op == QOP_SUB_L || op == QOP_SUB; }

// What a loop's run needs besides its steps: the stack's top (the words its statements
// push lie below it), the scratch words, the interrupt word, the statement hook's table and
// where a line goes.
struct loop_machine {
    uint8_t *top;
    int32_t top_at;                // the stack's top as a machine address
    const uint8_t *constants_end;  // where the constant area open to reads ends
    uint8_t *scratch;
    const int32_t *interrupt;
    const system_operations_table *ops;
    int32_t *line, *call_line;
    int32_t cond;
    bool round = false;  // the run went back to the head at least once
};

constexpr uint8_t kNoKeptSum = 0xFF;

// The words below the stack's top a step pushes: bit n the word 4(n + 1) below it.
uint8_t step_pushes(const loop_op &o)
{
    switch (o.kind) {
    case LOOP_COMPARE_PAIRS:
    case LOOP_ADD_LITERAL:
    case LOOP_ADD_WORDS:
        return 0x7;
    case LOOP_COMPARE_CONSTANT:
    case LOOP_NUMBER_THROUGH_PAIR:
    case LOOP_CALL_FUNCTION:
        return 0xF;
    case LOOP_NUMBER_INTO_STACK:
    case LOOP_CALL_PROCEDURE:
        return 0x3;
    default:
        return 0;
    }
}

// Bytes a step reads, or reads and writes.
struct byte_span {
    uintptr_t from, to;
    bool write;
    bool meets(uintptr_t f, uintptr_t t) const { return from < t && f < to && f < t; }
};

// The bytes a step reaches besides the words it pushes, as its code in run_loop() reaches
// them (a NUMBER step's operands and slots in full, a constant to its longest value, a
// call's pushes, which its callee reads, and its callee's frame and pushes): the count of
// spans put into out (at most kSpans).
constexpr int kSpans = 6;
int step_spans(const loop_op &o, const loop_machine &mc, byte_span *out)
{
    int n = 0;
    const auto add = [&](const void *p, uint32_t bytes, bool write) {
        if (p)
            out[n++] = {reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(p) + bytes, write};
    };
    switch (o.kind) {
    case LOOP_COMPARE_PAIRS:
        add(o.a, 4, false), add(o.b, 2, false), add(o.c, 4, false), add(o.d, 2, false);
        break;
    case LOOP_ADD_LITERAL:
        add(o.a, 4, false), add(o.b, 2, false), add(mc.scratch, 2, true), add(o.c, 4, true), add(o.d, 4, true);
        break;
    case LOOP_ADD_WORDS:
        add(o.a, 4, false), add(o.b, 4, false), add(o.c, 2, false), add(o.d, 4, true);
        break;
    case LOOP_COMPARE_CONSTANT:
        add(o.a, 4, false), add(o.k, 4, false);
        break;
    case LOOP_COUNT:
        add(o.a, 8, true);
        break;
    case LOOP_NUMBER_THROUGH_PAIR:
    case LOOP_NUMBER_INTO_STACK:
        add(o.a, SLOT_OWN + 3 + 21, true);
        add(o.b, o.right_constant ? 3 + 21 : SLOT_OWN + 3 + 21, false);
        add(o.c, o.left_constant ? 3 + 21 : SLOT_OWN + 3 + 21, false);
        if (o.kind == LOOP_NUMBER_INTO_STACK)
            add(mc.top, SLOT_OWN + 3 + 21, true);
        break;
    case LOOP_CALL_FUNCTION:
    case LOOP_CALL_PROCEDURE: {
        const bool function = o.kind == LOOP_CALL_FUNCTION;
        add(mc.top - (function ? 16 : 8), function ? 16 : 8, true);
        add(o.a, 4, false), add(o.b, function ? 2 : 4, false);
        add(o.d, 4, true);
        if (function)
            add(o.c, 4, true);
        // The frame and the callee's pushes below its record, which may lie below the frame.
        if (const qrt_loop_call &c = o.call; c.area) {
            uint8_t *const from = std::min(c.area, c.callee - 16);
            add(from, static_cast<uint32_t>(c.area + c.rounded - from), true);
        }
        break;
    }
    default:
        break;
    }
    return n;
}

// The step whose sum run_loop() keeps in a register (into steps[0].kept_sum, kNoKeptSum for
// none): the first s := s + k (or k + s) of a constant k, whose
// slot (words and storage), slot on the stack (the second form), pushed words and k no
// other step reaches, k only by reads. Then nothing but the step itself sees s, its copy or
// its pushes while the run goes on, and they are written only when it stops.
void choose_kept_sum(loop_op *steps, uint32_t count, const loop_machine &mc)
{
    steps[0].kept_sum = kNoKeptSum;
    steps[0].kept_top = mc.top;
    const uintptr_t t = reinterpret_cast<uintptr_t>(mc.top);
    for (uint32_t m = 0; m < count; ++m) {
        loop_op &o = steps[m];
        if (o.op != QOP_NUM_ADD)
            continue;
        const uint8_t *k;
        if (!o.left_constant && o.c == o.a && o.right_constant)
            k = o.b;
        else if (!o.right_constant && o.b == o.a && o.left_constant)
            k = o.c;
        else
            continue;
        // k's value inside the constant area, where run_loop() reads it by its length.
        if (!k || k + 3 + k[2] > mc.constants_end)
            continue;
        const bool stack = o.kind == LOOP_NUMBER_INTO_STACK;
        const uint8_t mine = step_pushes(o);
        const uintptr_t s_from = reinterpret_cast<uintptr_t>(o.a), s_to = s_from + SLOT_OWN + 3 + 21;
        const uintptr_t copy_to = stack ? t + SLOT_OWN + 3 + 21 : t;  // the slot on the stack: [t, copy_to)
        const uintptr_t pushed = t - 4 * (stack ? 2 : 4);            // its pushes: [pushed, t)
        const uintptr_t k_from = reinterpret_cast<uintptr_t>(k), k_to = k_from + 3 + k[2];
        // s, its copy and k apart from each other and from every step's pushes.
        const byte_span all_pushes{t - 16, t, true}, s_span{s_from, s_to, true}, k_span{k_from, k_to, false};
        bool apart = !all_pushes.meets(s_from, s_to) && !all_pushes.meets(k_from, k_to) &&
                     !s_span.meets(k_from, k_to) && !k_span.meets(t, copy_to) && !s_span.meets(t, copy_to);
        for (uint32_t j = 0; apart && j < count; ++j) {
            if (j == m)
                continue;
            byte_span spans[kSpans];
            const int n = step_spans(steps[j], mc, spans);
            for (int q = 0; q < n; ++q) {
                const byte_span &b = spans[q];
                if (b.meets(s_from, s_to) || b.meets(t, copy_to) || b.meets(pushed, t) || (b.write && b.meets(k_from, k_to)))
                    apart = false;
            }
        }
        if (!apart)
            continue;
        // The first step after it by which its pushes have all been written over, with no
        // jump before: every round that does the sum and goes on to another round has
        // written them over by then.
        o.pushes_until = 0;
        uint8_t written = 0;
        for (uint32_t j = m + 1; j < count && steps[j].kind != LOOP_JUMP16 && steps[j].kind != LOOP_JUMP8; ++j) {
            written |= step_pushes(steps[j]);
            if ((written & mine) == mine) {
                o.pushes_until = static_cast<uint8_t>(j);
                break;
            }
        }
        steps[0].kept_sum = static_cast<uint8_t>(m);
        return;
    }
}

// Whether every step is of the kinds a kPlain run_loop() has the code of.
bool plain_steps(const loop_op *steps, uint32_t count)
{
    for (uint32_t j = 0; j < count; ++j)
        if (steps[j].kind > LOOP_JUMP8)
            return false;
    return true;
}

// The count and the sum s := s + literal (into s's own words) whose values run_loop() keeps
// in registers (steps[0].kept_count and kept_word, kNoKeptSum for none): for each the first
// such step whose words no other step writes, and that no step's pushes, the line registers
// or the scratch words reach. Then the words hold at every round what the step itself wrote
// last, and a run that reads them once at its start reads what every round would.
void choose_kept_words(loop_op *steps, uint32_t count, const loop_machine &mc)
{
    const uintptr_t t = reinterpret_cast<uintptr_t>(mc.top);
    const auto alone = [&](uint32_t m, const uint8_t *p, uint32_t bytes) {
        const uintptr_t from = reinterpret_cast<uintptr_t>(p), to = from + bytes;
        const auto word = [&](const void *w, uint32_t n) {
            const uintptr_t f = reinterpret_cast<uintptr_t>(w);
            return w && byte_span{f, f + n, true}.meets(from, to);
        };
        if (byte_span{t - 16, t, true}.meets(from, to) || word(mc.line, 4) || word(mc.call_line, 4) ||
            word(mc.scratch, 2))
            return false;
        for (uint32_t j = 0; j < count; ++j) {
            if (j == m)
                continue;
            byte_span spans[kSpans];
            const int n = step_spans(steps[j], mc, spans);
            for (int q = 0; q < n; ++q)
                if (spans[q].write && spans[q].meets(from, to))
                    return false;
        }
        return true;
    };
    steps[0].kept_count = steps[0].kept_word = kNoKeptSum;
    for (uint32_t m = 0; m < count && plain_steps(steps, count); ++m) {
        const loop_op &o = steps[m];
        if (o.kind == LOOP_COUNT && steps[0].kept_count == kNoKeptSum && alone(m, o.a, 8))
            steps[0].kept_count = static_cast<uint8_t>(m);
        // Its NULL indicator is the one it writes: once not NULL it stays so.
        if (o.kind == LOOP_ADD_LITERAL && steps[0].kept_word == kNoKeptSum && o.d == o.a && o.c == o.b &&
            !byte_span{reinterpret_cast<uintptr_t>(o.a), reinterpret_cast<uintptr_t>(o.a) + 4, true}.meets(
                reinterpret_cast<uintptr_t>(o.c), reinterpret_cast<uintptr_t>(o.c) + 4) &&
            alone(m, o.a, 4) && alone(m, o.c, 4))
            steps[0].kept_word = static_cast<uint8_t>(m);
    }
}

// Which words a run may leave unwritten until they would change or be seen (see
// qrt_loop_step's pushes_deferred and writes_once): a compare's pushes when the first step
// after it that pushes writes them all over and no step reaches them, and the line registers
// and scratch words when no step reaches those. Not with a kept sum, whose own pushes the
// run leaves unwritten by other rules.
void choose_unwritten(loop_op *steps, uint32_t count, const loop_machine &mc)
{
    const uintptr_t t = reinterpret_cast<uintptr_t>(mc.top);
    const auto reached = [&](uintptr_t from, uintptr_t to, bool scratch_writes_too) {
        for (uint32_t j = 0; j < count; ++j) {
            byte_span spans[kSpans];
            const int n = step_spans(steps[j], mc, spans);
            for (int q = 0; q < n; ++q) {
                const bool own_scratch = steps[j].kind == LOOP_ADD_LITERAL &&
                                         spans[q].from == reinterpret_cast<uintptr_t>(mc.scratch) && spans[q].write;
                if (spans[q].meets(from, to) && !(own_scratch && scratch_writes_too))
                    return true;
            }
        }
        return false;
    };
    const bool kept = steps[0].kept_sum != kNoKeptSum;
    for (uint32_t m = 0; m < count; ++m)
        steps[m].pushes_deferred = steps[m].pushes_unwritten = false;
    for (uint32_t m = 0; m < count; ++m) {
        loop_op &o = steps[m];
        if (kept || o.kind != LOOP_COMPARE_PAIRS || reached(t - 12, t, false))
            continue;
        for (uint32_t j = m + 1; j < count; ++j) {
            const uint8_t pushes = step_pushes(steps[j]);
            if (!pushes)
                continue;
            const uint8_t kind = steps[j].kind;
            o.pushes_deferred = (pushes & 0x7) == 0x7 && (kind == LOOP_ADD_LITERAL || kind == LOOP_ADD_WORDS ||
                                                          kind == LOOP_COMPARE_CONSTANT);
            // Every round goes from the head through the steps in order, so the steps
            // before which the pushes stand unwritten are those up to that one.
            for (uint32_t n = m + 1; o.pushes_deferred && n <= j; ++n)
                steps[n].pushes_unwritten = true;
            break;
        }
    }
    const uintptr_t line = reinterpret_cast<uintptr_t>(mc.line), call_line = reinterpret_cast<uintptr_t>(mc.call_line);
    const uintptr_t scratch = reinterpret_cast<uintptr_t>(mc.scratch);
    steps[0].writes_once = !reached(line, line + 4, false) && !reached(call_line, call_line + 4, false) &&
                           (!mc.scratch || !reached(scratch, scratch + 2, true));
}

// Writes what the kept sum's step m has left unwritten for a run that stops before step j:
// s's value into s's own storage and, in the second form, into the slot on the stack, and
// those of its pushes that no step after it has written over since it last ran.
[[gnu::noinline]] void flush_kept_sum(const loop_op *steps, uint32_t m, uint32_t j, numdate::evn_short_run run,
                                      uint8_t *t, int32_t t_ref)
{
    const loop_op &o = steps[m];
    const bool stack = o.kind == LOOP_NUMBER_INTO_STACK;
    const numdate::evn_short_value v = numdate::evn_short_run_value(run);
    if (stack)
        put_short_value(t + SLOT_OWN, v);
    put_short_value(o.a + SLOT_OWN, v);
    // With no step that writes its pushes over (pushes_until 0) the step wrote them itself.
    // Otherwise a round that went on past pushes_until wrote them over, and one that stops
    // before a step up to it has them only where the steps since the sum did not write.
    if (!o.pushes_until || j <= m || j > o.pushes_until)
        return;
    uint32_t words = step_pushes(o);
    for (uint32_t n = m + 1; n < j; ++n)
        words &= ~uint32_t{step_pushes(steps[n])};
    const int32_t pushes[4] = {stack ? static_cast<int32_t>(t_ref + SLOT_OWN) : o.s_ref,
                               stack ? o.left_ref : 0, o.right_ref, o.left_ref};
    for (int n = 0; n < 4; ++n)
        if (words >> n & 1)
            put32(t - 4 * (n + 1), pushes[n]);
}

// The sum of a kept sum's step done as the step without the register does it, and s as that
// leaves it stored: false where the step stops the run.
template <bool kThroughPair>
[[gnu::always_inline]] inline bool kept_step_sum(const loop_op &o, const loop_machine &mc, uint8_t *t,
                                                 numdate::evn_short_value &sum)
{
    sum = o.short_sum ? number_short_sum_at<kThroughPair>(o, t, mc.top_at) : numdate::evn_short_value{0, 0};
    if (sum.lo)
        return true;
    if (!number_in_place_at({o.b, o.c, o.right_constant, o.left_constant, o.right_ref, o.left_ref, o.a, o.s_ref,
                             o.op, kThroughPair},
                            mc.constants_end, t, mc.top_at))
        return false;
    std::memcpy(&sum, o.a + SLOT_OWN + 2, sizeof sum);
    return true;
}

// A new frame's bytes zeroed as the heap's take zeroes them (n a multiple of HEAP_ALIGN, at
// least FRAME_SIZE): a leaf procedure's small frame by fixed stores.
[[gnu::always_inline]] inline void zero_frame(uint8_t *to, uint32_t n)
{
    if (n <= 64) {
        std::memset(to, 0, 32);
        std::memset(to + n - 32, 0, 32);
    } else {
        std::memset(to, 0, n);
    }
}

// A call step's frame as the call's ENTER makes it: zeroed, and its record written with the
// caller's line.
[[gnu::always_inline]] inline void call_frame(const qrt_loop_call &c, int32_t line)
{
    zero_frame(c.area, c.rounded);
    std::memcpy(c.callee, c.record, 12);
    put32(c.callee + FRAME_LINE, line);
    std::memcpy(c.callee + 16, c.record + 4, 16);
}

// A sum or difference of the integer instructions, true when it overflows.
[[gnu::always_inline]] inline bool overflows(uint8_t op, int32_t left, int32_t right, int32_t *v)
{
    return subtracts(op) ? __builtin_sub_overflow(left, right, v) : __builtin_add_overflow(left, right, v);
}

// Runs the loop's steps (loop_steps, their words found) round and round from the first,
// each as its handler in fast_path() does it, and returns the step the run stopped before,
// with nothing of it done: one whose handler takes another way, a jump that leaves the
// loop or is a poll point with something to poll, the last jump when it falls through.
// Every word the statements push is written where they leave it, so the machine's memory
// is the instructions' own at every stop. Each step goes straight on to the next one's
// code, found once here.
// kKept: the run keeps steps[0].kept_sum's sum in a register (choose_kept_sum chose one);
// the runs that keep none have none of its code. kHooked: the host's statement hook wants a
// line of the steps or of their calls' bodies (steps_hooked), which no step can change while
// the run goes on. kOnce: steps[0].writes_once. kPlain:
// every step is a compare, an integer sum, a count, a line or a jump (plain_steps); such a
// run has none of the other steps' code, whose registers it then keeps for its own. Each
// is fixed for the run, so no round tests it. Each run_loop starts a cache line, so that its
// steps' code lies across the lines as it does whatever code comes before it.
template <bool kKept, bool kHooked, bool kOnce, bool kPlain>
[[gnu::noinline, gnu::aligned(64)]] uint32_t run_loop(loop_op *steps, uint32_t count, loop_machine &mc)
{
    const void *const *kinds;
    if constexpr (kPlain) {
        static const void *const plain[] = {&&compare_pairs, &&add_literal, &&add_words, &&compare_constant,
                                            &&count_step,    &&line_step,   &&jump,      &&jump};
        kinds = plain;
    } else {
        static const void *const all[] = {&&compare_pairs, &&add_literal,  &&add_words,     &&compare_constant,
                                          &&count_step,    &&line_step,    &&jump,          &&jump,
                                          &&number_pair,   &&number_stack, &&call_function, &&call_procedure};
        kinds = all;
    }
    // The steps' code, found once for the steps as run_loop_steps leaves them (all found or
    // none).
    const bool found = steps[0].go != nullptr;
    // A jump taken on every condition back to the head needs no test of the condition.
    const auto goes_home = [](const loop_op &o) {
        return (o.kind == LOOP_JUMP16 || o.kind == LOOP_JUMP8) && (o.op == QOP_JUMP16 || o.op == QOP_JUMP8) &&
               o.to_head;
    };
    for (uint32_t j = 0; j < count && !found; ++j) {
        loop_op &o = steps[j];
        o.go = goes_home(o) ? &&jump_home : kinds[o.kind];
        if constexpr (!kPlain)
            if (o.short_sum)
                o.go = o.kind == LOOP_NUMBER_THROUGH_PAIR ? &&number_pair_short : &&number_stack_short;
        if (o.kind == LOOP_ADD_LITERAL)
            // A literal of 0 to 63 taken away overflows where its negative added does.
            o.step = subtracts(o.op) ? -o.literal : o.literal;
        else if (o.kind == LOOP_ADD_WORDS)
            o.step = subtracts(o.op);
        else if (o.kind == LOOP_COUNT)
            o.step = o.op == QOP_INC_L ? 1 : -1;
        else if (o.kind == LOOP_JUMP16 || o.kind == LOOP_JUMP8) {
            // Bit c set where the jump is taken on the condition code c.
            uint32_t taken = 0;
            for (int32_t c = 0; c < 32; ++c)
                if (o.op == QOP_JUMP16 || o.op == QOP_JUMP8 || jumps(c, o.op, o.unknown_jumps))
                    taken |= 1u << c;
            o.step = static_cast<int32_t>(taken);
        }
        if constexpr (kKept)
            if (j == steps[0].kept_sum)
                o.go = &&number_kept;
        if constexpr (kPlain) {
            if (j == steps[0].kept_count)
                o.go = j + 1 < count && (steps[j + 1].kind == LOOP_JUMP16 || steps[j + 1].kind == LOOP_JUMP8)
                           ? goes_home(steps[j + 1]) ? &&count_kept_jump_home : &&count_kept_jump
                           : &&count_kept;
            if (j == steps[0].kept_word)
                o.go = &&add_literal_kept;
        }
        if (o.pushes_deferred)
            o.go = &&compare_pairs_deferred;
        if (j + 1 < count && (steps[j + 1].kind == LOOP_JUMP16 || steps[j + 1].kind == LOOP_JUMP8)) {
            if (o.go == &&compare_pairs)
                o.go = &&compare_pairs_jump;
            else if (o.go == &&compare_pairs_deferred)
                o.go = &&compare_pairs_deferred_jump;
            else if (o.go == &&compare_constant)
                o.go = &&compare_constant_jump;
            else if (o.go == &&count_step)
                o.go = goes_home(steps[j + 1]) ? &&count_jump_home : &&count_jump;
        }
    }
    // A statement's line is done with the sum that starts the statement.
    if (!found) {
        static const struct {
            const void *step, *with_line;
        } kLined[] = {
            {&&add_literal, &&line_add_literal},
            {&&add_words, &&line_add_words},
        };
        for (uint32_t j = 0; j + 1 < count; ++j)
            if (steps[j].kind == LOOP_LINE)
                for (const auto &l : kLined)
                    if (steps[j + 1].go == l.step)
                        steps[j].go = l.with_line;
        if constexpr (kPlain)
            for (uint32_t j = 0; j + 1 < count; ++j)
                if (steps[j].kind == LOOP_LINE && steps[j + 1].go == &&add_literal_kept)
                    steps[j].go = &&line_add_literal_kept;
    }
    uint8_t *const t = mc.top;
    // The kept sum's s while the run holds it: its stored bytes, the copy on the stack and
    // (up to its pushes_until) its pushes are as the step last wrote them or as run holds
    // them.
    [[maybe_unused]] const uint32_t kept_at = steps[0].kept_sum;
    [[maybe_unused]] const uint8_t *kept_k = nullptr;
    if constexpr (kKept) {
        const loop_op &k = steps[kept_at];
        kept_k = (k.right_constant ? k.b : k.c) + 2;
    }
    [[maybe_unused]] numdate::evn_short_run run{};
    [[maybe_unused]] bool keeps = true;  // no start has failed in this run
    const int32_t *const interrupt = mc.interrupt;
    // The machine's fields in registers: a step's stores could reach them for all the compiler
    // knows.
    const system_operations_table *const ops = mc.ops;
    int32_t *const line = mc.line, *const call_line = mc.call_line;
    uint8_t *const scratch = mc.scratch;
    const loop_op *const last = steps + count - 1;
    int32_t cond = mc.cond;
    bool round = false;  // told to mc where the run stops
    // A deferred compare's pushes, to be written where the run stops or goes back to the
    // head while they stand unwritten (see choose_unwritten; its indicators were 0), and what
    // this run has written of the line and scratch words.
    int32_t deferred_left = 0, deferred_right = 0;
    int32_t line_written = -1;
    bool scratch_written = false;
    // The kept count's and the kept sum's values (kPlain runs only). One that is NULL as the
    // run starts stays NULL through it: its step's code is then its own handler's for the
    // run, and the kept code goes back where the run stops (unkept: the steps and their code).
    [[maybe_unused]] int32_t count_value = 0, word_value = 0;
    [[maybe_unused]] uint32_t unkept = 0;
    [[maybe_unused]] struct {
        uint32_t j;
        const void *go;
    } kept_go[3];
    if constexpr (kPlain) {
        static const struct {
            const void *kept, *plain;
        } kUnkept[] = {
            {&&count_kept, &&count_step},
            {&&count_kept_jump, &&count_jump},
            {&&count_kept_jump_home, &&count_jump_home},
            {&&add_literal_kept, &&add_literal},
            {&&line_add_literal_kept, &&line_add_literal},
        };
        // The step's code and, for a sum, the code of the line before it, which does its sum.
        const auto unkeep = [&](uint32_t from, uint32_t m) {
            for (uint32_t j = from; j <= m; ++j)
                for (const auto &u : kUnkept)
                    if (steps[j].go == u.kept && (j == m || steps[j].kind == LOOP_LINE)) {
                        kept_go[unkept++] = {j, u.kept};
                        steps[j].go = u.plain;
                    }
        };
        if (const uint32_t m = steps[0].kept_count; m != kNoKeptSum) {
            count_value = get32(steps[m].a + 4);
            if (get16(steps[m].a))
                unkeep(m, m);
        }
        if (const uint32_t m = steps[0].kept_word; m != kNoKeptSum) {
            word_value = get32(steps[m].a);
            if (get16(steps[m].b))
                unkeep(m ? m - 1 : m, m);
        }
    }
    const loop_op *o = steps;
#define QRT_LOOP_NEXT() \
    do {                \
        ++o;            \
        goto *o->go;    \
    } while (0)
    // The steps that a jump follows are done with the jump's code after theirs, with no
    // dispatch between.
#define QRT_LOOP_JUMP()                                                                                                \
    do {                                                                                                               \
        /* A poll point. */                                                                                            \
        if (*interrupt)                                                                                                \
            goto stop;                                                                                                 \
        if (static_cast<uint32_t>(cond) < 32 ? static_cast<uint32_t>(o->step) >> cond & 1                              \
                                             : jumps(cond, o->op, o->unknown_jumps)) {                                 \
            if (!o->to_head)                                                                                           \
                goto stop;                                                                                             \
            QRT_LOOP_HOME();                                                                                           \
        }                                                                                                              \
        if (o == last)                                                                                                 \
            goto stop;                                                                                                 \
        QRT_LOOP_NEXT();                                                                                               \
    } while (0)
#define QRT_LOOP_HOME()                                                                                                \
    do {                                                                                                               \
        if (o->pushes_unwritten) [[unlikely]] {                                                                        \
            put32(t - 4, deferred_left);                                                                               \
            put32(t - 8, 0);                                                                                           \
            put32(t - 12, deferred_right);                                                                             \
        }                                                                                                              \
        round = true;                                                                                                  \
        o = steps;                                                                                                     \
        goto *o->go;                                                                                                   \
    } while (0)
#define QRT_COMPARE_PAIRS()                                                                                            \
    do {                                                                                                               \
        if (get16(o->b) || get16(o->d))                                                                                \
            goto stop;                                                                                                 \
        cond = compare_code(get32(o->a), get32(o->c));                                                                 \
        put32(t - 4, get32(o->a));                                                                                     \
        put32(t - 8, static_cast<int16_t>(get16(o->b)));                                                               \
        put32(t - 12, get32(o->c));                                                                                    \
    } while (0)
#define QRT_COMPARE_PAIRS_DEFERRED()                                                                                   \
    do {                                                                                                               \
        if (get16(o->b) || get16(o->d))                                                                                \
            goto stop;                                                                                                 \
        deferred_left = get32(o->a);                                                                                   \
        deferred_right = get32(o->c);                                                                                  \
        cond = compare_code(deferred_left, deferred_right);                                                            \
    } while (0)
#define QRT_COMPARE_CONSTANT()                                                                                         \
    do {                                                                                                               \
        cond = compare_code(get32(o->a), get32(o->k));                                                                 \
        put32(t - 4, get32(o->a));                                                                                     \
        put32(t - 8, 0);                                                                                               \
        put32(t - 12, get32(o->k));                                                                                    \
        put32(t - 16, 0);                                                                                              \
    } while (0)
#define QRT_COUNT()                                                                                                    \
    do {                                                                                                               \
        if (!get16(o->a)) { /* a NULL variable stays NULL */                                                           \
            int32_t v;                                                                                                 \
            if (__builtin_add_overflow(get32(o->a + 4), o->step, &v))                                                  \
                goto stop;                                                                                             \
            put32(o->a + 4, v);                                                                                        \
        }                                                                                                              \
    } while (0)
// What a literal sum writes once its value v is known: the scratch word, the stack words and
// the target.
#define QRT_PUT_LITERAL_SUM(v)                                                                                         \
    do {                                                                                                               \
        if (!scratch_written) {                                                                                        \
            std::memset(scratch, 0, 2);                                                                                \
            scratch_written = kOnce;                                                                                   \
        }                                                                                                              \
        put32(t - 4, v);                                                                                               \
        put32(t - 8, 0);                                                                                               \
        put32(t - 12, o->literal);                                                                                     \
        put32(o->c, 0);                                                                                                \
        put32(o->d, v);                                                                                                \
    } while (0)
#define QRT_ADD_LITERAL()                                                                                              \
    do {                                                                                                               \
        int32_t v;                                                                                                     \
        if (get16(o->b) || __builtin_add_overflow(get32(o->a), o->step, &v))                                           \
            goto stop;                                                                                                 \
        QRT_PUT_LITERAL_SUM(v);                                                                                        \
    } while (0)
#define QRT_COUNT_KEPT()                                                                                               \
    do {                                                                                                               \
        int32_t v;                                                                                                     \
        if (__builtin_add_overflow(count_value, o->step, &v))                                                          \
            goto stop;                                                                                                 \
        put32(o->a + 4, v);                                                                                            \
        count_value = v;                                                                                               \
    } while (0)
#define QRT_ADD_LITERAL_KEPT()                                                                                         \
    do {                                                                                                               \
        int32_t v;                                                                                                     \
        if (__builtin_add_overflow(word_value, o->step, &v))                                                           \
            goto stop;                                                                                                 \
        QRT_PUT_LITERAL_SUM(v);                                                                                        \
        word_value = v;                                                                                                \
    } while (0)
#define QRT_ADD_WORDS()                                                                                                \
    do {                                                                                                               \
        int32_t v;                                                                                                     \
        if (get16(o->c) || (o->step ? __builtin_sub_overflow(get32(o->a), get32(o->b), &v)                             \
                                    : __builtin_add_overflow(get32(o->a), get32(o->b), &v)))                           \
            goto stop;                                                                                                 \
        put32(t - 12, get32(o->b));                                                                                    \
        put32(t - 8, 0);                                                                                               \
        put32(t - 4, v);                                                                                               \
        put32(o->d, v);                                                                                                \
    } while (0)
#define QRT_LINE()                                                                                                     \
    do {                                                                                                               \
        if (kHooked && hook_wanted(ops, o->literal))                                                                   \
            goto stop;                                                                                                 \
        if (line_written != o->literal) {                                                                              \
            *line = o->literal;                                                                                        \
            *call_line = o->literal;                                                                                   \
            line_written = kOnce ? o->literal : -1;                                                                    \
        }                                                                                                              \
    } while (0)
    goto *o->go;
compare_pairs:
    QRT_COMPARE_PAIRS();
    QRT_LOOP_NEXT();
compare_pairs_jump:
    QRT_COMPARE_PAIRS();
    ++o;
    QRT_LOOP_JUMP();
compare_pairs_deferred:
    QRT_COMPARE_PAIRS_DEFERRED();
    QRT_LOOP_NEXT();
compare_pairs_deferred_jump:
    QRT_COMPARE_PAIRS_DEFERRED();
    ++o;
    QRT_LOOP_JUMP();
add_literal:
    QRT_ADD_LITERAL();
    QRT_LOOP_NEXT();
line_add_literal:
    QRT_LINE();
    ++o;
    QRT_ADD_LITERAL();
    QRT_LOOP_NEXT();
add_literal_kept: __attribute__((unused));
    QRT_ADD_LITERAL_KEPT();
    QRT_LOOP_NEXT();
line_add_literal_kept: __attribute__((unused));
    QRT_LINE();
    ++o;
    QRT_ADD_LITERAL_KEPT();
    QRT_LOOP_NEXT();
add_words:
    QRT_ADD_WORDS();
    QRT_LOOP_NEXT();
line_add_words:
    QRT_LINE();
    ++o;
    QRT_ADD_WORDS();
    QRT_LOOP_NEXT();
compare_constant:
    QRT_COMPARE_CONSTANT();
    QRT_LOOP_NEXT();
compare_constant_jump:
    QRT_COMPARE_CONSTANT();
    ++o;
    QRT_LOOP_JUMP();
count_step:
    QRT_COUNT();
    QRT_LOOP_NEXT();
count_jump:
    QRT_COUNT();
    ++o;
    QRT_LOOP_JUMP();
count_jump_home:
    QRT_COUNT();
    ++o;
    if (*interrupt) /* a poll point */
        goto stop;
    QRT_LOOP_HOME();
count_kept: __attribute__((unused));
    QRT_COUNT_KEPT();
    QRT_LOOP_NEXT();
count_kept_jump: __attribute__((unused));
    QRT_COUNT_KEPT();
    ++o;
    QRT_LOOP_JUMP();
count_kept_jump_home: __attribute__((unused));
    QRT_COUNT_KEPT();
    ++o;
    if (*interrupt) /* a poll point */
        goto stop;
    QRT_LOOP_HOME();
line_step:
    QRT_LINE();
    QRT_LOOP_NEXT();
jump:
    QRT_LOOP_JUMP();
jump_home:
    if (*interrupt)
        goto stop;
    QRT_LOOP_HOME();
    // (The steps' code from here on is reached only through the addresses a run that is not
    // kPlain takes.) A call of a leaf procedure: every word its instructions write, in their order (the
    // pushes, the frame zeroed and its record, the callee's lines, pushes and stores, the
    // result stored), once every test that would send it another way has passed: the poll
    // points after its ENTER and its RETURN, a statement hook at a line of its body, a NULL
    // argument, an overflow, the caller's argument word its RETURN reads. A return leaves the
    // registers as the call found them (the record holds them) but the line the callee's
    // LINE leaves for the host.
call_function: __attribute__((unused));
{
    const qrt_loop_call &c = o->call;
    int32_t v;
    if (!c.ready || *interrupt || get32(c.caller_args) != static_cast<int32_t>(c.args) || get16(o->b) ||
        overflows(c.sum_op, get32(o->a), c.literal, &v))
        goto stop;
    for (uint32_t n = 0; kHooked && n < c.lines; ++n)
        if (hook_wanted(ops, c.line[n]))
            goto stop;
    // The result pair's pushes (0, then -1) are written over by the callee's stores below
    // before anything reads them: only the argument's are written here.
    put32(t - 12, get32(o->a));
    put32(t - 16, static_cast<int16_t>(get16(o->b)));
    call_frame(c, *line);
    if (c.lines) {
        *call_line = c.line[c.lines - 1];
        line_written = -1;
    }
    if (!scratch_written) {
        std::memset(scratch, 0, 2);
        scratch_written = kOnce;
    }
    put32(c.callee - 4, v);
    put32(c.callee - 8, 0);
    put32(c.callee - 12, c.literal);
    put32(t - 8, 0);
    put32(t - 4, v);
    put32(o->c, get32(t - 8));
    put32(o->d, get32(t - 4));
    QRT_LOOP_NEXT();
}
call_procedure: __attribute__((unused));
{
    const qrt_loop_call &c = o->call;
    // I + 0 is the second word pushed, I + 4 the first.
    const int32_t first = get32(o->a), second = get32(o->b);
    const int32_t left = c.operands[0] ? first : second, right = c.operands[1] ? first : second;
    int32_t v;
    if (!c.ready || *interrupt || get32(c.caller_args) != static_cast<int32_t>(c.args) ||
        overflows(c.sum_op, left, right, &v))
        goto stop;
    for (uint32_t n = 0; kHooked && n < c.lines; ++n)
        if (hook_wanted(ops, c.line[n]))
            goto stop;
    put32(t - 4, first);
    put32(t - 8, second);
    call_frame(c, *line);
    if (c.lines) {
        *call_line = c.line[c.lines - 1];
        line_written = -1;
    }
    put32(c.callee - 16, 0);
    put32(c.callee - 12, right);
    put32(c.callee - 8, 0);
    put32(c.callee - 4, v);
    put32(o->d, v);
    QRT_LOOP_NEXT();
}
number_pair_short: __attribute__((unused));
    // A sum evnadd_short does not take is done as any other.
    if (!number_short_sum_at<true>(*o, t, mc.top_at).lo)
        goto number_pair;
    QRT_LOOP_NEXT();
number_stack_short: __attribute__((unused));
    if (!number_short_sum_at<false>(*o, t, mc.top_at).lo)
        goto number_stack;
    QRT_LOOP_NEXT();
    // The kept sum. Its step's code says whether the run holds s: while it does (the held
    // forms, which write the pushes every round where no step after writes them over) the
    // sum is added in the register; a sum that does not take writes s out first and is done
    // as before, and one done that way holds s again. (A run that keeps no sum never takes
    // these steps' addresses, so that no jump of its loop can reach them.)
number_kept:
    {
        numdate::evn_short_value sum;
        const bool pair = o->kind == LOOP_NUMBER_THROUGH_PAIR;
        if (!(pair ? kept_step_sum<true>(*o, mc, t, sum) : kept_step_sum<false>(*o, mc, t, sum)))
            goto stop;
        if (keeps) {
            run = numdate::evn_short_run_start(sum, kept_k);
            keeps = run.places != 0;
            if constexpr (kKept)
                if (keeps)
                    steps[kept_at].go = o->pushes_until ? &&number_held
                                        : pair          ? &&number_pair_held_pushing
                                                        : &&number_stack_held_pushing;
        }
    }
    QRT_LOOP_NEXT();
number_pair_held_pushing: __attribute__((unused));
    if (!numdate::evn_short_run_add(run)) [[unlikely]]
        goto number_let_go;
    put_number_pushes(true, o->s_ref, o->right_ref, o->left_ref, t, mc.top_at);
    QRT_LOOP_NEXT();
number_stack_held_pushing: __attribute__((unused));
    if (!numdate::evn_short_run_add(run)) [[unlikely]]
        goto number_let_go;
    put_number_pushes(false, o->s_ref, o->right_ref, o->left_ref, t, mc.top_at);
    QRT_LOOP_NEXT();
number_held: __attribute__((unused));
    if (!numdate::evn_short_run_add(run)) [[unlikely]]
        goto number_let_go;
    QRT_LOOP_NEXT();
number_let_go:
    flush_kept_sum(steps, kept_at, kept_at, run, t, mc.top_at);
    if constexpr (kKept)
        steps[kept_at].go = &&number_kept;
    goto number_kept;
number_pair:
    if (!number_in_place_at({o->b, o->c, o->right_constant, o->left_constant, o->right_ref, o->left_ref, o->a,
                             o->s_ref, o->op, true},
                            mc.constants_end, t, mc.top_at))
        goto stop;
    QRT_LOOP_NEXT();
number_stack:
    if (!number_in_place_at({o->b, o->c, o->right_constant, o->left_constant, o->right_ref, o->left_ref, o->a,
                             o->s_ref, o->op, false},
                            mc.constants_end, t, mc.top_at))
        goto stop;
    QRT_LOOP_NEXT();
#undef QRT_LINE
#undef QRT_ADD_WORDS
#undef QRT_ADD_LITERAL
#undef QRT_COUNT
#undef QRT_COUNT_KEPT
#undef QRT_ADD_LITERAL_KEPT
#undef QRT_PUT_LITERAL_SUM
#undef QRT_COMPARE_CONSTANT
#undef QRT_COMPARE_PAIRS_DEFERRED
#undef QRT_COMPARE_PAIRS
#undef QRT_LOOP_HOME
#undef QRT_LOOP_JUMP
#undef QRT_LOOP_NEXT
stop:
    if (round)
        mc.round = true;
    if (o->pushes_unwritten) {
        put32(t - 4, deferred_left);
        put32(t - 8, 0);
        put32(t - 12, deferred_right);
    }
    if constexpr (kKept) {
        // A run that holds s writes it out; the next run starts with s in memory.
        loop_op &k = steps[kept_at];
        if (k.go != &&number_kept) {
            flush_kept_sum(steps, kept_at, static_cast<uint32_t>(o - steps), run, t, mc.top_at);
            k.go = &&number_kept;
        }
    }
    if constexpr (kPlain)
        while (unkept) {
            --unkept;
            steps[kept_go[unkept].j].go = kept_go[unkept].go;
        }
    mc.cond = cond;
    return static_cast<uint32_t>(o - steps);
}

template <bool kKept, bool kHooked>
uint32_t run_loop_as(loop_op *steps, uint32_t count, loop_machine &mc)
{
    if constexpr (!kKept)
        if (plain_steps(steps, count))
            return steps[0].writes_once ? run_loop<false, kHooked, true, true>(steps, count, mc)
                                        : run_loop<false, kHooked, false, true>(steps, count, mc);
    return steps[0].writes_once ? run_loop<kKept, kHooked, true, false>(steps, count, mc)
                                : run_loop<kKept, kHooked, false, false>(steps, count, mc);
}

// Runs the loop (run_loop) with its kept sum chosen, again for steps whose words were found
// again or for another stack's top; the steps' code is then found again by the run_loop
// that runs them, and again when the host's statement hook has come to want or no longer want
// a line of the steps since (the code is another run_loop's then).
// Whether the host's statement hook wants one of the lines the steps run, their calls' bodies'
// too: a debugger whose breakpoints lie outside the loop leaves its rounds with no line to test.
bool steps_hooked(const loop_op *steps, uint32_t count, const system_operations_table *ops)
{
    for (uint32_t j = 0; j < count; ++j) {
        const loop_op &o = steps[j];
        if (o.kind == LOOP_LINE && hook_wanted(ops, o.literal))
            return true;
        if (o.kind == LOOP_CALL_FUNCTION || o.kind == LOOP_CALL_PROCEDURE)
            for (uint32_t n = 0; n < o.call.lines; ++n)
                if (hook_wanted(ops, o.call.line[n]))
                    return true;
    }
    return false;
}

uint32_t run_loop_steps(loop_op *steps, uint32_t count, loop_machine &mc)
{
    const bool hooked = steps_hooked(steps, count, mc.ops);
    if (!steps[0].go || steps[0].kept_top != mc.top) {
        choose_kept_sum(steps, count, mc);
        choose_kept_words(steps, count, mc);
        choose_unwritten(steps, count, mc);
        for (uint32_t j = 0; j < count; ++j)
            steps[j].go = nullptr;
    } else if (steps[0].go_hooked != hooked) {
        for (uint32_t j = 0; j < count; ++j)
            steps[j].go = nullptr;
    }
    steps[0].go_hooked = hooked;
    if (steps[0].kept_sum != kNoKeptSum)
        return hooked ? run_loop_as<true, true>(steps, count, mc) : run_loop_as<true, false>(steps, count, mc);
    return hooked ? run_loop_as<false, true>(steps, count, mc) : run_loop_as<false, false>(steps, count, mc);
}

}  // namespace

// Entry 50 as its handler does it, from the cells and into the slot where the windows hold
// them: a formula reads each of its fields this way on every run.
void machine::read_number_bind(qro_builtin_handler handler)
{
    // The bind number's cells and the result slot's words, as the handler reads them.
    const uint32_t gen = *generation;
    uint8_t *const args = window_bytes(sp, 16);
    int32_t words[2];
    if (args)
        std::memcpy(words, args, sizeof words);
    if (!args || (words[0] & 0xFFFF)) {
        handler(er, sp);  // which reads them through their regions, or raises its check
        return;
    }
    uint8_t value[numdate::EVN_VALUE_SIZE] = {};
    bool null = false;
    if (int32_t status = qro_builtins::qro_read_number_bind(er, words[1], value, &null)) {
        er->pending = status;
        return;
    }
    // The host's calls may have run code that let a region go: then the windows are asked again.
    const qaddr slot = sp + 8;
    if (const uint8_t *const slot_words = *generation == gen ? args + 8 : window_bytes(slot, 8)) {
        int32_t constraint, storage;
        std::memcpy(&constraint, slot_words, 4);
        std::memcpy(&storage, slot_words + SLOT_STORAGE, 4);
        // The indicator, the length byte and the longest value.
        uint8_t *const to = constraint == 0 ? window_bytes(storage ? static_cast<qaddr>(storage) : slot + SLOT_OWN, 3 + 21)
                                            : nullptr;
        // Unconstrained, a NULL or a value in packed form is stored as it is, as evnsto would.
        if (to && null) {
            to[0] = to[1] = 0xFF;
            return;
        }
        if (to && numdate::packed_form_in_room(value)) {
            to[0] = to[1] = 0;
            copy_value(to + 2, value);
            return;
        }
    }
    if (int32_t status = evnsto(er, null ? nullptr : value, slot, null, 1))
        er->pending = status;
}

bool machine::read_kept_number(const uint8_t *args, uint8_t *own)
{
    int32_t words[4];
    std::memcpy(words, args, sizeof words);
    if ((words[0] & 0xFFFF) || words[2] != 0)
        return false;
    // The reader maps and unmaps nothing: the cells and the room stay where they are.
    const int32_t storage = words[2 + SLOT_STORAGE / 4];
    uint8_t *const to = storage ? window_bytes(static_cast<qaddr>(storage), 3 + 21) : own;
    return to && read_field_number(words[1], to);
}

bool machine::read_field_number(int32_t number, uint8_t *to)
{
    // The host stores a NULL or a value in packed form straight into the unconstrained slot's
    // room, as evnsto would; any other value goes the entry's way, which stores it as evnsto
    // would, and so does a variable whose reader cannot store.
    const qro_number_reader *const reader = qrt_kept_number_reader(state, number);
    return reader && reader->store(reader->handle, to) == 0;
}

uint8_t *machine::find_window_shapes()
{
    // A session keeps the shapes of a few windows, the oldest replaced by a new one: enough
    // for a unit, the packages it calls and a host's nested runs.
    constexpr size_t kWindows = 8;
    std::vector<qrt_session_state::code_shapes> &all = state->shapes;
    // A read-only region's bytes stay while no read-only region goes away (a unit's code
    // freed and another's mapped in its place): other unmappings leave the shapes be.
    if (!state->read_only_unmaps)
        state->read_only_unmaps = qrm_read_only_generation(s);
    const uint32_t gen = *state->read_only_unmaps;
    const auto holds = [&](const qrt_session_state::code_shapes &w) {
        return w.code == code_real && w.start == code_start && w.length == code_length && w.generation == gen;
    };
    size_t found = all.size();
    if (state->last_shapes.entry < all.size() && holds(all[state->last_shapes.entry]))
        found = state->last_shapes.entry;
    for (size_t n = 0; n < all.size() && found == all.size(); ++n)
        if (holds(all[n]))
            found = n;
    if (found == all.size()) {
        if (all.size() < kWindows) {
            all.emplace_back();
        } else {
            // Replaced: whoever kept this entry's bytes finds them again (shapes_epoch).
            found = state->shapes_replaced++ % kWindows;
        }
        qrt_session_state::code_shapes &w = all[found];
        w.code = code_real;
        w.start = code_start;
        w.length = code_length;
        w.generation = gen;
        w.of.assign(code_length, SHAPE_UNKNOWN);
    }
    state->last_shapes = {all[found].of.data(), code_real, code_start, code_length, gen, state->shapes_replaced,
                          static_cast<uint32_t>(found)};
    return state->last_shapes.real;
}

bool machine::fast_next() const
{
    // The generation first: a stale window's bytes may be gone.
    const uint32_t offset = ip - code_start;
    return code_real && code_generation == *generation && offset < code_length &&
           kFast.of[code_real[offset]] != FAST_NONE;
}

// The loop whose head is at q (decode_shape found it): its steps (loop_steps) found, or
// taken from the machine's cache, their words found for this frame, and run round in
// run_loop() when they can run here: the stack below the frame with room for the pushes of
// every statement (the stack's top stays where it is through the loop), nothing pending,
// the literals' scratch words and the constants at hand. Returns the offset from q of the
// step to go on at (the head when the steps cannot run) and its kind in le.
[[gnu::noinline]] uint32_t machine::loop_at(const uint8_t *q, loop_entry &le)
{
    if (q != loop_head || loop_generation != le.generation) {
        loop_count = static_cast<uint32_t>(loop_steps(q, le.code_first, le.code_last, loop_cache));
        loop_head = q;
        loop_generation = le.generation;
        loop_frame = nullptr;
    }
    loop_op *const steps = loop_cache;
    const uint32_t count = loop_count;
    if (!count) {
        le.kind = 0xFF;
        return 0;
    }
    le.kind = steps[0].kind;
    if (!le.can_run)
        return 0;
    uint8_t *const frame_real = le.frame_real;
    // The steps' words, found again only for another frame, other scratch words or other
    // constants than the ones the steps ran with last.
    if (!loop_frame || frame_real != loop_frame || le.frame != loop_frame_at || le.scratch != loop_scratch ||
        le.constants != loop_constants || le.constants_at != loop_constants_at ||
        le.constants_room != loop_constants_room) {
        loop_runs = true;
        for (uint32_t j = 0; loop_runs && j < count; ++j) {
            loop_op &o = steps[j];
            // run_loop() picks each step's code again from what is found here.
            o.go = nullptr;
            const uint8_t *const at = q + o.at;
            switch (o.kind) {
            case LOOP_COMPARE_PAIRS:
                o.a = frame_real + at[2], o.b = frame_real + at[5], o.c = frame_real + at[8];
                o.d = frame_real + at[11];
                break;
            case LOOP_ADD_LITERAL:
                loop_runs = le.scratch && le.scratch_length >= 2;
                o.a = frame_real + at[2], o.b = frame_real + at[5], o.c = frame_real + at[12];
                o.d = frame_real + at[15];
                o.literal = at[7];
                break;
            case LOOP_ADD_WORDS:
                o.a = frame_real + at[2], o.b = frame_real + at[6], o.c = frame_real + at[9];
                o.d = frame_real + at[13];
                break;
            case LOOP_COMPARE_CONSTANT: {
                const uint32_t offset = static_cast<uint32_t>(at[6]) << 8 | at[7];
                loop_runs = le.constants && offset + 4 <= le.constants_room;
                o.a = frame_real + at[2];
                o.k = le.constants + offset;
                break;
            }
            case LOOP_COUNT:
                o.a = frame_real + at[2];
                break;
            case LOOP_LINE:
                o.literal = static_cast<int32_t>(static_cast<uint32_t>(at[1]) << 8 | at[2]);
                break;
            case LOOP_CALL_FUNCTION:
                // ZERO, PUSH_MINUS_ONE, LOAD_WORD 106 x, LOAD_SHALF 106 y, the call, DROP, DROP,
                // STORE 106 c, STORE 106 d; the body's literal goes through the scratch words.
                loop_runs = le.scratch && le.scratch_length >= 2;
                o.a = frame_real + at[4], o.b = frame_real + at[7], o.c = frame_real + at[16];
                o.d = frame_real + at[19];
                break;
            case LOOP_CALL_PROCEDURE:
                // LOAD 106 a, LOAD 106 b, the call; its sum goes to d.
                o.a = frame_real + at[2], o.b = frame_real + at[5], o.d = frame_real + o.call.store;
                break;
            case LOOP_NUMBER_THROUGH_PAIR:
            case LOOP_NUMBER_INTO_STACK: {
                const uint8_t *end;
                const number_place n = find_number_place(at, frame_real, le.frame, le.constants, le.constants_at,
                                                         le.constants_room, &end);
                o.a = n.s_words, o.b = const_cast<uint8_t *>(n.right), o.c = const_cast<uint8_t *>(n.left);
                o.right_ref = n.right_ref, o.left_ref = n.left_ref, o.s_ref = n.s_ref;
                o.right_constant = n.right_constant, o.left_constant = n.left_constant;
                o.op = n.op;
                // A constant read by evnadd_short has its eight bytes in the area open to reads.
                const auto at_hand = [&](const uint8_t *value, bool constant) {
                    return !constant || (value && value + 2 + 8 <= le.constants + le.constants_room);
                };
                o.short_sum = n.op == QOP_NUM_ADD && at_hand(n.right, n.right_constant) &&
                              at_hand(n.left, n.left_constant);
                break;
            }
            default:
                break;
            }
        }
        loop_frame = frame_real, loop_scratch = le.scratch, loop_constants = le.constants;
        loop_frame_at = le.frame, loop_constants_at = le.constants_at, loop_constants_room = le.constants_room;
    }
    if (!loop_runs)
        return 0;
    // Where this run's calls make their frames: steps whose frames go elsewhere than last
    // time reach other bytes, and run_loop_steps chooses what a run leaves unwritten again.
    bool moved = false;
    for (uint32_t j = 0; j < count; ++j)
        if (steps[j].kind == LOOP_CALL_FUNCTION || steps[j].kind == LOOP_CALL_PROCEDURE)
            moved |= find_loop_call(q, steps[j], le);
    if (moved)
        steps[0].go = nullptr;
    loop_machine lm{le.stack_top, static_cast<int32_t>(le.stack_top_at), le.constants + le.constants_room, le.scratch,
                    le.interrupt,  ops, &line, &er->report->call_line, le.cond};
    const uint32_t stop = run_loop_steps(steps, count, lm);
    le.cond = lm.cond;
    le.kind = steps[stop].kind;
    // A run that stops at a statement before it goes round once (a statement hook, a
    // variable that stays NULL) would find its steps again at every pass: the head is done
    // as its statement from then on.
    le.demote = !lm.round && le.kind != LOOP_JUMP16 && le.kind != LOOP_JUMP8;
    return steps[stop].at;
}

// Where a call step of the loop whose head is at q makes its callee's frame in this run (see
// qrt_loop_call), as leaf_call() makes it: in the newest block of the heap of frames when it
// holds the frame and the callee's pushes below its record; the record's words as
// put_frame_record() writes them. Whether the frame goes elsewhere than for the last run.
bool machine::find_loop_call(const uint8_t *q, loop_op &o, const loop_entry &le)
{
    qrt_loop_call &c = o.call;
    uint8_t *const was = c.area;
    c.ready = false;
    c.area = c.callee = nullptr;
    machine_heap *const frames = er->frames;
    if (frames->blocks.empty())
        return was != nullptr;
    const machine_heap::block &block = frames->blocks.back();
    const uint32_t block_offset = frames->free - block.address;
    if (frames->limit - frames->free < c.rounded || block_offset > block.size || block.size - block_offset < c.rounded ||
        uint64_t{block_offset} + c.stack_bytes < 16)
        return was != nullptr;
    c.area = block.base + block_offset;
    c.callee = c.area + c.stack_bytes;
    const bool function = o.kind == LOOP_CALL_FUNCTION;
    const qaddr args = le.stack_top_at - (function ? 16 : 8);
    const qaddr back = code_start + static_cast<uint32_t>(q - le.code_first) + o.call.back;
    const uint32_t words[8] = {b, k, back, 0, args, b, instance_handle(m), p};
    static_assert(FRAME_CALLER == 0 && FRAME_BLOCK == 4 && FRAME_RETURN == 8 && FRAME_LINE == 12 && FRAME_ARGS == 16 &&
                  FRAME_STATIC == 20 && FRAME_INSTANCE == 24 && FRAME_DATA == 28 && FRAME_SIZE == 32);
    std::memcpy(c.record, words, sizeof words);
    c.caller_args = le.frame_real + FRAME_ARGS;
    c.args = le.args;
    // A procedure's store apart from the record its return reads.
    c.ready = function || !(o.d + 4 > c.callee && o.d < c.callee + FRAME_SIZE);
    return c.area != was;
}

// The fast path's own windows, spares: the regions of the last accesses outside the other
// two (a host's argument vector and its value blocks, taken turn about), looked up without
// the internal check, which the general path makes where there is no region.
inline __attribute__((always_inline)) uint8_t *machine::fast_spare_hit(qaddr a, uint32_t bytes, bool write)
{
    const uint32_t now = *generation;
    for (window &w : spares) {
        const uint32_t offset = a - w.start;
        if (w.generation == now && uint64_t{offset} + bytes <= (write && !w.writable ? 0 : w.length))
            return w.real + offset;
    }
    return nullptr;
}

uint8_t *machine::fast_spare_access(qaddr a, uint32_t bytes, bool write)
{
    if (uint8_t *const hit = fast_spare_hit(a, bytes, write))
        return hit;
    const uint32_t now = *generation;
    qaddr start;
    uint32_t length;
    bool writable;
    const uint8_t *const real = qrm_find_region(er, a, &start, &length, &writable);
    if (!real)
        return nullptr;
    spares[1] = spares[0];
    spares[0] = {const_cast<uint8_t *>(real), start, length, writable, now};
    const uint32_t offset = a - start;
    if (uint64_t{offset} + bytes > (write && !writable ? 0 : length))
        return nullptr;
    return spares[0].real + offset;
}

// A number's reference in one window, with its length byte and the bytes it asks for.
static inline __attribute__((always_inline)) const uint8_t *number_in_window(qaddr ref, uint8_t *real, qaddr start,
                                                                              uint32_t length)
{
    const uint32_t offset = ref - start;
    if (uint64_t{offset} + 3 > length)
        return nullptr;
    const uint8_t *const head = real + offset;
    return offset + 3u + (head[2] > 21 ? 21 : head[2]) <= length ? head : nullptr;
}

// Whether [a, a + n) and [b, b + m) share a byte, as machine addresses: -n < a - b < m.
static inline bool addresses_meet(qaddr a, uint32_t n, qaddr b, uint32_t m)
{
    return uint64_t{a} + n - 1 - b < uint64_t{n} + m - 1;
}

// Room for 16 bytes of pushes between the stack's top and the frame: top - 16 below it.
static inline uint32_t push_room(const uint8_t *base, uint32_t offset) { return base && offset >= 16 ? offset - 15 : 0; }

// The checked sum or difference of an add or subtract instruction; true on an overflow.
static inline bool sum_overflows(uint8_t op, int32_t left, int32_t right, int32_t *v)
{
    return op == QOP_SUB_W || op == QOP_SUB_L || op == QOP_SUB ? __builtin_sub_overflow(left, right, v)
                                                               : __builtin_add_overflow(left, right, v);
}

// The frame's instance word as reload_from_frame() reads it, from the frame's checked bytes
// (frame_real) when they hold it.
inline __attribute__((always_inline)) void machine::fast_frame_instance(const uint8_t *frame_real)
{
    if (b && frame_real) {
        m = instance_of(static_cast<uint32_t>(get32(frame_real + FRAME_INSTANCE)));
        p = data_of(m);
    } else {
        reload_from_frame();
    }
}

// ---- The fast path's registers and its helpers

// The frames the path made itself by a local call, the newest last (a ring: older ones are
// written over), each with its caller's bases as they stood in the stack window, so that the
// return to the caller takes them back instead of finding them again (note 5).
struct machine::fast_calls {
    struct call {
        qaddr callee, frame, args;
        uint8_t *frame_real, *args_real;
        uint32_t frame_offset, args_offset, statement_room;
    };
    static constexpr uint32_t kKept = 8;
    call ring[kKept];
};

// What fast_path() holds while it runs: what a set-up found of memory (the two windows
// with the lengths open to reads and to writes, the scratch words, the constant area), the
// stack window, the frame's bases, and the instruction registers (q at the instruction, top
// the stack's offset in its window, cond, the length of the instruction an operand was
// found for). One local of fast_path(), handed by reference only to helpers inlined by
// force, so that the compiler keeps its fields in registers as it would plain locals.
struct machine::fast_regs {
    // Memory (reload).
    uint32_t gen;
    uint8_t *real0, *real1;
    qaddr start0, start1;
    uint32_t read0, read1, write0, write1;  // 0 for a stale window, or for writes to a read-only one
    uint8_t *scratch;
    // The constant area (frame_reload): the bytes of it one window holds.
    bool constants_known;
    bool constants_wanted;  // an operand in the constant area before the unit's constants were looked up
    qaddr constants_at;
    uint32_t constants_room;
    uint8_t *constants_real;
    // The code window and the stack window (frame_reload).
    bool pending;
    const uint8_t *code_at, *code_last, *statement_last;
    uint32_t last_start;
    const int32_t *interrupt_word;
    uint8_t *stack;
    qaddr stack_start;
    uint32_t stack_length;
    // The frame's bases (frame_switch).
    qaddr frame, args;
    uint8_t *frame_real, *args_real;
    uint32_t frame_offset, args_offset, statement_room;
    // The instruction.
    const uint8_t *q;
    uint32_t top;
    int32_t cond;
    uint32_t length;
    // The shapes of the code window's instructions (fast_find_shapes), and their address less
    // the code window's: the shape of the byte at q is at q plus this, one addition in each
    // dispatch where the offset in the window would take two more instructions and a
    // register.
    uint8_t *shapes;
    uint32_t shapes_epoch;
    uintptr_t shape_bias;
    // Where the callee of a local call made here goes on (fast_path's entered): its frame's
    // offset in the stack window, its stack's top and its first instruction.
    uint32_t entered_offset, entered_top;
    const uint8_t *entered_at;
    // How many frames the path made for calls since it last found the stack window (the
    // newest kept at fast_calls::ring[(calls_kept - 1) % kKept]); apart from the ring, which
    // lies in memory, so that it stays in a register.
    uint32_t calls_kept;
    // What the path returns with when a helper says fast_go::leave.
    qrt_next leave;

    [[gnu::always_inline]] uint8_t *in_windows(qaddr a, uint32_t bytes, bool write) const
    {
        const uint32_t offset0 = a - start0, offset1 = a - start1;
        if (uint64_t{offset0} + bytes <= (write ? write0 : read0))
            return real0 + offset0;
        if (uint64_t{offset1} + bytes <= (write ? write1 : read1))
            return real1 + offset1;
        return nullptr;
    }
    // The bases a frame had when the path called from it (fast_calls).
    [[gnu::always_inline]] void take_bases(const fast_calls::call &from)
    {
        frame = from.frame;
        args = from.args;
        frame_real = from.frame_real;
        args_real = from.args_real;
        frame_offset = from.frame_offset;
        args_offset = from.args_offset;
        statement_room = from.statement_room;
    }
    // The writes of x := x + literal (fast_path's add_literal and argument_add_literal), in
    // their instructions' order: the scratch words the second literal (0) goes through, the
    // words the pushes leave below the stack's top (the sum v, its indicator, the literal),
    // and the pair stored at base, the indicator at offset `indicator`, then the value.
    [[gnu::always_inline]] void put_literal_sum(uint8_t *base, uint8_t indicator, uint8_t value, int32_t v,
                                                int32_t literal)
    {
        std::memset(scratch, 0, 2);
        put32(stack + top - 4, v);
        put32(stack + top - 8, 0);
        put32(stack + top - 12, literal);
        put32(base + indicator, 0);
        put32(base + value, v);
    }
    // Room below the stack's top for a whole statement's pushes (see statement_room).
    [[gnu::always_inline]] bool statement_fits() const { return top - 16 < statement_room && q <= statement_last; }
    // An operand's reference for a NUMBER assignment (fast_number_statement) and the bytes of
    // its instruction at `at`, 0 for anything else. A constant lies in the unit's constant
    // area, a region apart from the stack.
    [[gnu::always_inline]] uint32_t number_reference(const uint8_t *at, qaddr &ref, bool &constant) const
    {
        constant = at[0] == QOP_ADDRESS;
        if ((at[0] == QOP_STORAGE_NUMBER || at[0] == QOP_STORAGE_TEXT) && at[1] == 106) {
            const int32_t word = get32(frame_real + at[2] + SLOT_STORAGE);
            ref = word ? static_cast<qaddr>(word) : frame + at[2] + SLOT_OWN;
            return 3;
        }
        if (!constant || !constants_known)
            return 0;
        if (at[1] == (0x60 | 0x08 | 6)) {
            ref = constants_at + at[2];
            return 3;
        }
        if (at[1] == (0x60 | 0x10 | 6)) {
            ref = constants_at + (static_cast<uint32_t>(at[2]) << 8 | at[3]);
            return 4;
        }
        return 0;
    }
    // A NUMBER assignment of the shapes of fast_number_statement done in place when its
    // variables keep their values in their own slots (storage word 0) and under no
    // constraint, as unconstrained locals do: each operand read where it lies and the result
    // written straight into the storage it goes to, no window looked up. It holds what
    // fast_number_statement tests byte by byte: the frame's slots and their own storage lie
    // in the stack window (kOperandReach); the pushes lie below the frame, where no slot of
    // the frame and none of its values lie; a constant lies in the constant area, a region
    // of its own; in the second form, the stack slot the result goes to first ends before
    // the variable's slot, whose words the store reads after that slot is written. Anything
    // else is left to fast_number_statement.
    [[gnu::always_inline]] bool number_in_place()
    {
        const uint8_t *end;
        const number_place n =
            find_number_place(q, frame_real, frame, constants_real, constants_at, constants_room, &end);
        if (!number_in_place_at(n, constants_real + constants_room, stack + top,
                                static_cast<int32_t>(stack_start + top)))
            return false;
        q = end;
        return true;
    }
    // An argument word at `offset` that lies apart from where a statement's 16 bytes of
    // pushes go (a function's arguments lie in the caller's frame).
    [[gnu::always_inline]] bool args_word_apart(uint32_t offset) const
    {
        const uint32_t at = args_offset + offset;
        return at >= top || at + 4 <= top - 16;
    }
    // A frame (106) or argument (105) word at `offset`, when it lies apart from where the
    // 16 bytes of pushes go (a procedure's arguments lie in the caller's frame, below its
    // own); nullptr otherwise.
    [[gnu::always_inline]] const uint8_t *word_apart(uint8_t mode, uint8_t offset) const
    {
        uint8_t *const base = mode == 106 ? frame_real : mode == 105 ? args_real : nullptr;
        const uint32_t at = (mode == 106 ? frame_offset : args_offset) + offset;
        return base && (at >= top || at + 4 <= top - 16) ? base + offset : nullptr;
    }
};

// A value stored by fast_store_number: its storage's address and real bytes.
struct machine::fast_kept_value {
    qaddr storage = 0;
    uint8_t *real = nullptr;
};

// The shapes of the code window (window_shapes) for the path, its first byte at code.
[[gnu::always_inline]] inline void machine::fast_find_shapes(fast_regs &r, const uint8_t *code)
{
    r.shapes = window_shapes();
    r.shapes_epoch = state->shapes_replaced;
    r.shape_bias = reinterpret_cast<uintptr_t>(r.shapes) - reinterpret_cast<uintptr_t>(code);
}

// A jump to offset `to` of the code window, a poll point: true when the path returns `next`
// (a poll when there is something to poll) with the registers at the target, as for a target
// outside the window or too near its end, which the general path fetches from.
[[gnu::always_inline]] inline bool machine::fast_jump_leaves(fast_regs &r, uint32_t to, qrt_next &next)
{
    const bool poll = *r.interrupt_word || r.pending;
    if (!poll && to <= r.last_start)
        return false;
    if (poll)
        next = qrt_next::poll;
    ip = code_start + to;
    sp = r.stack_start + r.top;
    c = r.cond;
    return true;
}

// The bytes at a in the path's windows, else in the spares (fast_spare_access).
[[gnu::always_inline]] inline uint8_t *machine::fast_mem(const fast_regs &r, qaddr a, uint32_t bytes, bool write)
{
    if (uint8_t *const hit = r.in_windows(a, bytes, write))
        return hit;
    return fast_spare_access(a, bytes, write);
}

// The same with the spares tried inline, for a result stored through the host's argument
// vector into its value block, which lie in them run after run.
[[gnu::always_inline]] inline uint8_t *machine::fast_mem_or_spare(const fast_regs &r, qaddr a, uint32_t bytes,
                                                                  bool write)
{
    if (uint8_t *const hit = r.in_windows(a, bytes, write))
        return hit;
    if (uint8_t *const hit = fast_spare_hit(a, bytes, write))
        return hit;
    return fast_spare_access(a, bytes, write);
}

// A call or return whose new position lies in the same code window and whose new stack
// lies in the same stack window, with the same constants, finds only these again.
[[gnu::always_inline]] inline bool machine::fast_same_windows(const fast_regs &r)
{
    return code_real == r.code_at && code_generation == r.gen && ip - code_start <= r.last_start &&
           sp - r.stack_start <= r.stack_length && (unit() == based_unit) == r.constants_known &&
           constants_start == r.constants_at;
}

// The operand of the instruction at q for an access of the given bytes, and the
// instruction's length; nullptr leaves the instruction to the general path.
// Inlined into each handler by force: called, it would keep q, top and length in memory
// for the whole path.
[[gnu::always_inline]] inline uint8_t *machine::fast_operand(fast_regs &r, uint32_t bytes, bool write)
{
    const uint8_t mode = r.q[1];
    if (mode == 106) {
        r.length = 3;
        return r.frame_real ? r.frame_real + r.q[2] : fast_mem(r, r.frame + r.q[2], bytes, write);
    }
    if (mode == 105) {
        r.length = 3;
        return r.args_real ? r.args_real + r.q[2] : fast_mem(r, r.args + r.q[2], bytes, write);
    }
    if (mode == 98 || mode == 97) {
        // The frame or the arguments with no offset, as a function reads its first argument.
        r.length = 2;
        uint8_t *const base = mode == 98 ? r.frame_real : r.args_real;
        return base ? base : fast_mem(r, mode == 98 ? r.frame : r.args, bytes, write);
    }
    if (mode == (0x60 | 0x08 | 4)) {
        // Through the static link, as a nested procedure reaches its parent's variables:
        // the frame's own link word lies within the frame's checked bytes.
        r.length = 4;
        const uint8_t *link =
            r.frame_real ? r.frame_real + FRAME_STATIC : fast_mem(r, r.frame + FRAME_STATIC, 4, false);
        for (uint32_t n = 0; link && n < r.q[2]; ++n)
            link = fast_mem(r, static_cast<qaddr>(get32(link)) + FRAME_STATIC, 4, false);
        return link ? fast_mem(r, static_cast<qaddr>(get32(link)) + r.q[3], bytes, write) : nullptr;
    }
    if ((mode & 0xE7) == (0x60 | 6) && !r.constants_known) {
        r.constants_wanted = true;
        return nullptr;
    }
    if (mode == (0x60 | 0x08 | 6)) {
        r.length = 3;
        if (!write && r.q[2] + bytes <= r.constants_room)
            return r.constants_real + r.q[2];
        return fast_mem(r, r.constants_at + r.q[2], bytes, write);
    }
    if (mode == (0x60 | 6)) {
        // The constant area with no offset.
        r.length = 2;
        if (!write && bytes <= r.constants_room)
            return r.constants_real;
        return fast_mem(r, r.constants_at, bytes, write);
    }
    if (mode == (0x60 | 0x08 | 5)) {
        // The unit's data area by an 8-bit offset, where a cursor's handle is kept.
        r.length = 3;
        return fast_mem(r, p + r.q[2], bytes, write);
    }
    if (mode < 64) {
        // A small literal: stored in the record's scratch words, which are the operand.
        r.length = 2;
        if (!r.scratch || bytes > scratch_length)
            return nullptr;
        const int16_t literal = mode;
        std::memcpy(r.scratch, &literal, 2);
        return r.scratch;
    }
    r.length = 4;
    if (mode == (0x60 | 0x10 | 6)) {
        const uint32_t offset = static_cast<uint32_t>(r.q[2]) << 8 | r.q[3];
        if (!write && offset + bytes <= r.constants_room)
            return r.constants_real + offset;
        return fast_mem(r, r.constants_at + offset, bytes, write);
    }
    return nullptr;
}

// The machine address of the operand of the instruction at q for the modes found
// without reading memory (frame, arguments, the stack with an 8-bit offset, the constant
// area with an 8- or 16-bit offset), and the instruction's length; false leaves the instruction to the general path.
[[gnu::always_inline]] inline bool machine::fast_operand_address(fast_regs &r, qaddr &address)
{
    const uint8_t mode = r.q[1];
    r.length = 3;
    if (mode == 106) {
        address = r.frame + r.q[2];
        return true;
    }
    if (mode == 105) {
        address = r.args + r.q[2];
        return true;
    }
    if (mode == (0x60 | 0x08 | 0)) {
        address = r.stack_start + r.top + r.q[2];
        return true;
    }
    if ((mode & 0xE7) == (0x60 | 6) && !r.constants_known) {
        r.constants_wanted = true;
        return false;
    }
    if (mode == (0x60 | 0x08 | 6)) {
        address = r.constants_at + r.q[2];
        return true;
    }
    if (mode == 98 || mode == 97 || mode == (0x60 | 6)) {
        // The frame, the arguments or the constant area with no offset, as a function's
        // result goes to its first argument.
        r.length = 2;
        address = mode == 98 ? r.frame : mode == 97 ? r.args : r.constants_at;
        return true;
    }
    r.length = 4;
    if (mode == (0x60 | 0x10 | 6)) {
        address = r.constants_at + (static_cast<uint32_t>(r.q[2]) << 8 | r.q[3]);
        return true;
    }
    return false;
}

// A slot's storage as qrm_slot_storage finds it: its storage word, or its own area when
// that word is 0.
[[gnu::always_inline]] inline bool machine::fast_slot_storage(const fast_regs &r, qaddr slot, qaddr &storage)
{
    const uint8_t *word = fast_mem(r, slot + SLOT_STORAGE, 4, false);
    if (!word)
        return false;
    storage = static_cast<qaddr>(get32(word));
    if (!storage)
        storage = slot + SLOT_OWN;
    return true;
}

// A number (real bytes, length byte first) or NULL stored into a slot as the runtime's
// evnsto stores it, by the instruction at q (`bytes` long, leaving the stack at
// `top_after`). A slot that gets its storage at this store (a value temporary) is stored
// by the runtime's evnsto itself, from the registers the general path holds there, and
// what it reports is raised as there. False, with nothing written, leaves the store to
// the general path: an error pending on the record under a constraint, a value its
// constraint refuses, a slot or storage not wholly inside the windows. `packed` says the
// value is a result of the arithmetic other than zero or infinity, which is always in
// the packed form evnsto keeps as it is when there is no constraint. A value copied so
// leaves where it went in `kept` (its storage's address and real bytes), for the store
// that takes it on.
[[gnu::always_inline]] inline bool machine::fast_store_number(fast_regs &r, qaddr slot, const uint8_t *value, bool null,
                                                              uint32_t bytes, uint32_t top_after, bool packed,
                                                              fast_kept_value *kept)
{
    const uint8_t *const words = fast_mem_or_spare(r, slot, 8, false);
    if (!words)
        return false;
    const int32_t constraint = get32(words);
    if (constraint == -1) {
        start_ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
        ip = start_ip + bytes;
        sp = r.stack_start + top_after;
        c = r.cond;
        raise_status(::evnsto(er, value, slot, null, 1));
        return true;
    }
    qaddr storage = static_cast<qaddr>(get32(words + SLOT_STORAGE));
    if (!storage)
        storage = slot + SLOT_OWN;
    // The indicator, the length byte and the longest value.
    uint8_t *const to = fast_mem_or_spare(r, storage, 3 + 21, true);
    if (!to || (!null && er->pending && constraint != 0))
        return false;
    if (null) {
        to[0] = to[1] = 0xFF;
        return true;
    }
    if (value == to + 2)
        return true;
    // Unconstrained, a value in packed form is stored as it is, as evnsto would.
    if (constraint == 0 && (packed || numdate::packed_form(value))) {
        to[0] = to[1] = 0;
        copy_value(to + 2, value);
        if (kept)
            *kept = {storage, to};
        return true;
    }
    numdate::evn_storage result;
    if (numdate::evnsto(value, constraint, &result, false, true))
        return false;
    std::memcpy(to, &result.indicator, 2);
    std::memcpy(to + 2, result.value, 1u + result.value[0]);
    return true;
}

// A number by reference as the general path reads it: the indicator, the length byte
// (at most 21 taken) and the bytes after it; nullptr when they lie outside the windows.
// Each window is tried once for the whole reference, its length byte and the bytes it
// asks for: one translation where a value near the end of its region (a constant at the
// end of the constant area) would take three. A reference known to be a constant's tries
// the constant area first.
[[gnu::always_inline]] inline const uint8_t *machine::fast_number_at(const fast_regs &r, qaddr ref, bool constant)
{
    if (constant)
        if (const uint8_t *found = number_in_window(ref, r.constants_real, r.constants_at, r.constants_room))
            return found;
    if (const uint8_t *found = number_in_window(ref, r.real0, r.start0, r.read0))
        return found;
    if (const uint8_t *found = number_in_window(ref, r.real1, r.start1, r.read1))
        return found;
    if (const uint8_t *found = number_in_window(ref, r.constants_real, r.constants_at, r.constants_room))
        return found;
    const uint8_t *const head = fast_spare_access(ref, 3, false);
    return head && fast_spare_access(ref, 3u + (head[2] > 21 ? 21 : head[2]), false) ? head : nullptr;
}

// A NUMBER assignment of a sum, difference or product done at once, in either of the
// forms compiled code gives it, x and y each a frame slot's storage (STORAGE_NUMBER or
// STORAGE_TEXT 106) or a constant (ADDRESS of the constant area):
//   SLOT_NUMBER 106 s, x, y, NUM_op, DROP, DROP: into s's storage through the pair the
//     first instruction pushes;
//   x, y, NUM_op, STORAGE_NUMBER 0x68 0, STORE_NUMBER 106 s: into the slot at the top of
//     the stack, then from there into s.
// Every word the instructions push is written where they leave it, and every value where
// they store it, in their order. The statement is done only when none of them would
// stop or take another way (an operand NULL or longer than 21 bytes, a result that is
// zero or infinity, a slot under a constraint or without storage yet, a value outside
// the windows, an exception pending) and when no value read or written lies where an
// earlier write of the statement goes, so that the instructions one by one would find
// the same bytes; else it returns false with nothing written, and they run one by one.
// The stack lies below the frame with room for the pushes (fast_regs::statement_fits), so
// no push reaches a slot of the frame.
[[gnu::always_inline]] inline bool machine::fast_number_statement(fast_regs &r)
{
    if (r.pending)
        return false;
    const bool through_pair = r.q[0] == QOP_SLOT_NUMBER;
    if (through_pair && r.q[1] != 106)
        return false;
    const uint8_t *at = r.q + (through_pair ? 3 : 0);
    qaddr right = 0, left = 0;
    bool right_constant = false, left_constant = false;
    uint32_t bytes = r.number_reference(at, right, right_constant);
    if (!bytes)
        return false;
    at += bytes;
    if (!(bytes = r.number_reference(at, left, left_constant)))
        return false;
    at += bytes;
    const uint8_t op = at[0];
    if (op != QOP_NUM_ADD && op != QOP_NUM_SUB && op != QOP_NUM_MUL)
        return false;
    // The slot the result goes to and the pushes made before it is written.
    const qaddr stack_top = r.stack_start + r.top;
    qaddr target = 0, pushes = 0;
    uint32_t pushed = 0;
    const uint8_t *to_slot = nullptr;
    if (through_pair) {
        if (at[1] != QOP_DROP || at[2] != QOP_DROP)
            return false;
        pushes = stack_top - 16;
        pushed = 16;
    } else {
        if (static_cast<uint32_t>(get32(at + 1)) !=
                (QOP_STORAGE_NUMBER | 0x68u << 8 | uint32_t{QOP_STORE_NUMBER} << 24) ||
            at[5] != 106)
            return false;
        target = stack_top;
        to_slot = fast_mem(r, target, 8, false);
        if (!to_slot || get32(to_slot))
            return false;
        pushes = stack_top - 8;
        pushed = 8;
    }
    const qaddr s_slot = r.frame + (through_pair ? r.q[2] : at[6]);
    const uint8_t *const s_words = r.frame_real + (s_slot - r.frame);
    if (get32(s_words))
        return false;
    const qaddr s_storage =
        get32(s_words + SLOT_STORAGE) ? static_cast<qaddr>(get32(s_words + SLOT_STORAGE)) : s_slot + SLOT_OWN;
    qaddr storage = s_storage;
    if (!through_pair) {
        storage = get32(to_slot + SLOT_STORAGE) ? static_cast<qaddr>(get32(to_slot + SLOT_STORAGE)) : target + SLOT_OWN;
    }
    if ((!left_constant && addresses_meet(left, 24, pushes, pushed)) ||
        (!right_constant && addresses_meet(right, 24, pushes, pushed)) || addresses_meet(storage, 24, pushes, pushed))
        return false;
    // The stack slot's storage is written before its storage word is read again and s's
    // slot and storage are read.
    if (!through_pair && (addresses_meet(storage, 24, target + SLOT_STORAGE, 4) ||
                          addresses_meet(storage, 24, s_slot, 8) || addresses_meet(s_storage, 24, pushes, pushed)))
        return false;
    const uint8_t *const x = fast_number_at(r, left, left_constant);
    const uint8_t *const y = fast_number_at(r, right, right_constant);
    uint8_t *const to = fast_mem(r, storage, 3 + 21, true);
    uint8_t *const s_to = through_pair ? to : fast_mem(r, s_storage, 3 + 21, true);
    if (!x || !y || !to || !s_to || (x[0] | x[1] | y[0] | y[1]) || x[2] > 21 || y[2] > 21)
        return false;
    uint8_t result[numdate::EVN_VALUE_SIZE];
    if (op == QOP_NUM_ADD)
        numdate::evnadd(x + 2, y + 2, result);
    else if (op == QOP_NUM_SUB)
        numdate::evnsub(x + 2, y + 2, result);
    else
        numdate::evnmul(x + 2, y + 2, result);
    if (result[0] < 2 || (result[0] == 2 && result[1] == 0xFF && result[2] == 0x65))
        return false;
    if (through_pair) {
        put32(r.stack + r.top - 4, static_cast<int32_t>(s_storage));
        put32(r.stack + r.top - 8, 0);
        put32(r.stack + r.top - 12, static_cast<int32_t>(right));
        put32(r.stack + r.top - 16, static_cast<int32_t>(left));
        to[0] = to[1] = 0;
        copy_value(to + 2, result);
        r.q = at + 3;
        return true;
    }
    put32(r.stack + r.top - 4, static_cast<int32_t>(right));
    put32(r.stack + r.top - 8, static_cast<int32_t>(left));
    to[0] = to[1] = 0;
    copy_value(to + 2, result);
    put32(r.stack + r.top - 4, static_cast<int32_t>(storage));
    if (s_to != to) {
        s_to[0] = s_to[1] = 0;
        copy_value(s_to + 2, to + 2);
    }
    r.q = at + 7;
    return true;
}

// The cleanup code of a block with handlers takes them out again (each number pushed,
// then popped by REMOVE_HANDLER) and goes on unwinding: those three instructions are done
// here one by one, as the path would do them, from ip at the cleanup code and sp. True
// when they reached CONTINUE_UNWINDING (ip after it), so that the unwinding steps on;
// false at the first other instruction, or anything the path leaves to the general one,
// with ip there. The entry to cleanup code is a poll point, so an interrupt or a pending
// exception takes the way through the loop.
[[gnu::always_inline]] inline bool machine::fast_cleanup_run(fast_regs &r)
{
    if (r.pending || *r.interrupt_word || code_generation != r.gen || ip - code_start > r.last_start ||
        sp - r.stack_start > r.stack_length)
        return false;
    const void *const block = reinterpret_cast<const void *>(static_cast<uintptr_t>(k));
    uint32_t at = sp - r.stack_start;
    r.q = r.code_at + (ip - code_start);
    bool unwinding = false;
    while (r.q <= r.code_last) {
        if (r.q[0] == QOP_CONTINUE_UNWINDING) {
            unwinding = true;
            break;
        }
        if (r.q[0] == QOP_LOAD_WORD && at >= 4) {
            const uint8_t *const from = fast_operand(r, 4, false);
            if (!from)
                break;
            at -= 4;
            put32(r.stack + at, get32(from));
            r.q += r.length;
        } else if (r.q[0] == QOP_REMOVE_HANDLER && uint64_t{at} + 4 <= r.stack_length) {
            peh_remove(s, er->handlers, get32(r.stack + at), block);
            at += 4;
            r.q += 1;
        } else {
            break;
        }
    }
    sp = r.stack_start + at;
    start_ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
    ip = unwinding ? start_ip + 1 : start_ip;
    return unwinding;
}

// Where a handler done by a function of its own sends the path on: to the next
// instruction at q, to the general path with the instruction undone (out) or done by core()
// (general), or back to the loop with a poll.
enum class machine::fast_go : uint8_t {
    dispatch,
    out,
    general,
    poll,
    host,
    to_general,  // back to the general loop at ip (qrt_next::dispatch)
    leave,       // back to the general loop with r.leave
    reload,
    frame_reload,
    frame_switch,
    entered,
    call_elsewhere,
    return_elsewhere,
};

// NUM_ADD, NUM_SUB or NUM_MUL (fast_path's num_arith): two numbers by reference on top (the
// one on top is the left operand), the result into the slot below them; a pending exception
// is raised after the instruction, which the general path does.
[[gnu::always_inline]] inline machine::fast_go machine::fast_num_arith(fast_regs &r)
{
    if (r.pending || uint64_t{r.top} + 8 > r.stack_length)
        return fast_go::out;
    const uint8_t *const left = fast_number_at(r, static_cast<qaddr>(get32(r.stack + r.top)));
    const uint8_t *const right = fast_number_at(r, static_cast<qaddr>(get32(r.stack + r.top + 4)));
    if (!left || !right)
        return fast_go::out;
    const bool null = (left[0] | left[1] | right[0] | right[1]) != 0;
    uint8_t result[numdate::EVN_VALUE_SIZE] = {1, 0x80};
    if (!null) {
        // The arithmetic reads a value's bytes only up to its length; a length byte past 21
        // is taken as 21, as the general path's copy of the value has it.
        uint8_t x[numdate::EVN_VALUE_SIZE], y[numdate::EVN_VALUE_SIZE];
        const uint8_t *a = left + 2, *b = right + 2;
        if (left[2] > 21) {
            std::memcpy(x, a, numdate::EVN_VALUE_SIZE);
            x[0] = 21;
            a = x;
        }
        if (right[2] > 21) {
            std::memcpy(y, b, numdate::EVN_VALUE_SIZE);
            y[0] = 21;
            b = y;
        }
        if (r.q[0] == QOP_NUM_ADD)
            numdate::evnadd(a, b, result);
        else if (r.q[0] == QOP_NUM_SUB)
            numdate::evnsub(a, b, result);
        else
            numdate::evnmul(a, b, result);
    }
    // The arithmetic writes zero and negative infinity in one byte, positive infinity as
    // 2, 0xFF, 0x65, and every other result in packed form.
    const bool packed = result[0] > 2 || (result[0] == 2 && (result[1] != 0xFF || result[2] != 0x65));
    fast_kept_value kept;
    if (!fast_store_number(r, r.stack_start + r.top + 8, result, null, 1, r.top + 8, packed, &kept))
        return fast_go::out;
    r.top += 8;
    r.q += 1;
    // Storage made for a temporary leaves every region in place; were one gone, the windows
    // would be found again.
    if (*generation != r.gen)
        return fast_go::out;
    // The result taken on by reference and stored into a variable (STORAGE_NUMBER 0x68 0,
    // STORE_NUMBER), as an assignment of a sum is compiled: the slot's storage is read again
    // and pushed as the first instruction does, and while it is where the result went, the
    // second stores the packed bytes it holds without looking them up and testing them again.
    // The STORE_NUMBER's own four bytes (its operand's longest) lie before the window's end.
    if (kept.real && r.q + 3 <= r.code_last &&
        static_cast<uint32_t>(get32(r.q)) == (QOP_STORAGE_NUMBER | 0x68u << 8 | uint32_t{QOP_STORE_NUMBER} << 24) &&
        r.top >= 4) {
        qaddr storage = 0;
        if (!fast_slot_storage(r, r.stack_start + r.top, storage) || storage != kept.storage)
            return fast_go::dispatch;
        put32(r.stack + r.top - 4, static_cast<int32_t>(storage));
        r.top -= 4;
        r.q += 3;
    } else if (kept.real && r.q + 3 <= r.code_last && r.q[0] == QOP_DROP && r.q[1] == QOP_STORE_NUMBER &&
               uint64_t{r.top} + 8 <= r.stack_length &&
               static_cast<qaddr>(get32(r.stack + r.top + 4)) == kept.storage) {
        // The result taken on by its storage once the pair's constraint is dropped (DROP,
        // STORE_NUMBER), as a function returns a sum: stored from the packed bytes it holds
        // as above.
        r.top += 4;
        r.q += 1;
    } else {
        return fast_go::dispatch;
    }
    {
        qaddr slot = 0;
        if (!fast_operand_address(r, slot) ||
            !fast_store_number(r, slot, kept.real + 2, false, r.length, r.top + 4, true))
            return fast_go::dispatch;
        r.top += 4;
        r.q += r.length;
        if (*generation != r.gen)
            return fast_go::out;
    }
    return fast_go::dispatch;
}

// ENTER_BLOCK (fast_path's enter_block): a block's record pushed as core() pushes it, the
// enclosing block's level and exception read from the windows (else the general path enters
// the block), a mark of the value heap taken. The entry is a poll point.
[[gnu::always_inline]] inline machine::fast_go machine::fast_enter_block(fast_regs &r)
{
    if (r.top < 28)
        return fast_go::general;
    start_ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
    ip = start_ip + 3;
    sp = r.stack_start + r.top;
    c = r.cond;
    const uint32_t raw = static_cast<uint32_t>(r.q[1]) << 8 | r.q[2];
    const qaddr cleanup = raw ? ip + raw - 32768 : 0;
    const qaddr outer = k ? k : innermost_block();
    const uint8_t *const words = outer ? fast_mem(r, outer + BLOCK_LEVEL, 8, false) : nullptr;
    if (outer && !words)
        return fast_go::general;
    const int32_t level = outer ? static_cast<int32_t>(static_cast<uint32_t>(get32(words)) + 1) : 1;
    const int32_t handled = outer ? get32(words + 4) : 0;
    const qaddr mark = qrm_mark(er, er->values);
    uint8_t *const record = r.stack + r.top - 28;
    put32(record + BLOCK_CLEANUP, static_cast<int32_t>(cleanup));
    put32(record + BLOCK_MARK, static_cast<int32_t>(mark));
    put32(record + BLOCK_LEVEL, level);
    put32(record + BLOCK_EXCEPTION, handled);
    put32(record + 16, 0);
    put32(record + 20, 0);
    put32(record + 24, static_cast<int32_t>(k));
    r.top -= 28;
    k = r.stack_start + r.top;
    r.q += 3;
    if (*r.interrupt_word || r.pending) {
        ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
        sp = r.stack_start + r.top;
        return fast_go::poll;
    }
    // The block's handlers registered after it, each number pushed and popped again by its
    // ADD_HANDLER: the two instructions done here one by one as the path does them, without
    // a dispatch to each. Anything else is the next instruction as it stands.
    void *const block = reinterpret_cast<void *>(static_cast<uintptr_t>(k));
    while (r.q <= r.code_last && r.q[0] == QOP_LOAD_WORD && r.top >= 4) {
        const uint8_t *const from = fast_operand(r, 4, false);
        if (!from)
            break;
        r.top -= 4;
        put32(r.stack + r.top, get32(from));
        r.q += r.length;
        if (r.q > r.code_last || r.q[0] != QOP_ADD_HANDLER)
            break;
        const int32_t number = get32(r.stack + r.top);
        r.top += 4;
        start_ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
        ip = start_ip + 3;
        sp = r.stack_start + r.top;
        c = r.cond;
        peh_register(s, er->handlers, number, ip + (static_cast<uint32_t>(r.q[1]) << 8 | r.q[2]) - 32768, block);
        r.q += 3;
    }
    return fast_go::dispatch;
}

// LEAVE_BLOCKS or CONTINUE_UNWINDING (fast_path's leave_blocks): blocks left as unwind()
// leaves them, one step of its loop at a time, while each block's record lies in a window and
// no region goes away; at anything else (a frame left, a record outside the windows)
// unwind() itself goes on from the registers the steps left, which are where its own loop
// would be. The exit from a function's outermost block at its RETURN goes straight on to
// the return (by fast_path's leave_blocks after this).
// True when the path goes on at q in the same frame; else `after` says what unwind() gave
// (poll when it was not called) and `stepped` is false once unwind() took over, which may
// have left frames.
[[gnu::always_inline]] inline bool machine::fast_leave_blocks(fast_regs &r, qrt_next &after, bool &stepped)
{
    start_ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
    sp = r.stack_start + r.top;
    c = r.cond;
    if (r.q[0] == QOP_LEAVE_BLOCKS) {
        const uint32_t raw = static_cast<uint32_t>(r.q[1]) << 8 | r.q[2];
        ip = start_ip + 4;
        x = raw ? start_ip + 3 + raw - 32768 : 0;
        n = r.q[3];
        t = 0;
    } else {
        ip = start_ip + 1;
    }
    after = qrt_next::poll;
    stepped = true;
    // One block left to the statement after it (LEAVE_BLOCKS with a target and a count of
    // 1), its record and its enclosing block's in the stack window: the loop's steps for it
    // done straight (the cleanup code, the release to the block's mark, the step out, the
    // release to the enclosing block's mark at the target), and on at the target while the
    // windows hold. Anything else on the way goes on in the loop from where it stands.
    if (r.q[0] == QOP_LEAVE_BLOCKS && n == 1 && x && k && !r.pending && !*r.interrupt_word &&
        uint64_t{k - r.stack_start} + BLOCK_SIZE <= r.stack_length) {
        uint8_t *const record = r.stack + (k - r.stack_start);
        if (const auto cleanup = static_cast<qaddr>(get32(record + BLOCK_CLEANUP))) {
            put32(record + BLOCK_CLEANUP, 0);
            ip = cleanup;
            if (!fast_cleanup_run(r))
                return false;
        }
        const auto enclosing = static_cast<qaddr>(get32(record + BLOCK_ENCLOSING));
        if (!get32(record + BLOCK_CLEANUP) && enclosing &&
            uint64_t{enclosing - r.stack_start} + BLOCK_SIZE <= r.stack_length) {
            const auto mark = static_cast<qaddr>(get32(record + BLOCK_MARK));
            const uint8_t *const enclosing_mark = r.stack + (enclosing - r.stack_start) + BLOCK_MARK;
            const bool released = qrm_release_block(er, er->values, mark, static_cast<qaddr>(get32(enclosing_mark)));
            if (!released)
                qrm_release(er, er->values, mark);
            if (*generation == r.gen) {
                sp = k = enclosing;
                n = 0;
                if (!released)
                    qrm_release(er, er->values, static_cast<qaddr>(get32(enclosing_mark)), true);
                ip = x;
                t = x = 0;
                fast_frame_instance(r.frame_real);
                if (*generation == r.gen && !*r.interrupt_word && !e && ip - code_start <= r.last_start &&
                    (unit() == based_unit) == r.constants_known && constants_start == r.constants_at) {
                    r.q = r.code_at + (ip - code_start);
                    r.top = sp - r.stack_start;
                    r.cond = c;
                    return true;
                }
                return false;
            }
            // The record may have gone with the region: the step ends as unwind() ends it.
            sp = k;
            k = static_cast<qaddr>(ld32(k + BLOCK_ENCLOSING));
            --n;
            sp += BLOCK_SIZE;
            after = unwind();
            stepped = false;
            return false;
        }
    }
    for (;;) {
        if ((k && k == t) || n == 0) {
            const uint8_t *const mark = k ? fast_mem(r, k + BLOCK_MARK, 4, false) : nullptr;
            if (k && !mark) {
                after = unwind();
                stepped = false;
                break;
            }
            sp = k;
            if (k)
                qrm_release(er, er->values, static_cast<qaddr>(get32(mark)), true);
            ip = x;
            t = x = 0;
            n = 0;
            fast_frame_instance(r.frame_real);
            break;
        }
        uint8_t *const record = k ? fast_mem(r, k, BLOCK_SIZE, true) : nullptr;
        if (!record) {
            after = unwind();
            stepped = false;
            break;
        }
        if (const auto cleanup = static_cast<qaddr>(get32(record + BLOCK_CLEANUP))) {
            put32(record + BLOCK_CLEANUP, 0);
            ip = cleanup;
            if (!fast_cleanup_run(r))
                break;
            continue;
        }
        if (k == t)
            continue;
        qrm_release(er, er->values, static_cast<qaddr>(get32(record + BLOCK_MARK)));
        if (*generation != r.gen) {
            // The record may have gone with the region: the step ends as unwind() ends it.
            sp = k;
            k = static_cast<qaddr>(ld32(k + BLOCK_ENCLOSING));
            if (n != -1)
                --n;
            sp += BLOCK_SIZE;
            after = unwind();
            stepped = false;
            break;
        }
        sp = k + BLOCK_SIZE;
        k = static_cast<qaddr>(get32(record + BLOCK_ENCLOSING));
        if (n != -1)
            --n;
    }
    return false;
}

// The path's memory as it finds it at every entry and after a region went away (fast_path's
// reload): the two windows, each with the length open to reads and the length open to writes
// (0 for a stale window, or for writes to a read-only one), and the scratch words as the
// general path last found them (see other_operand), or as their region holds them.
[[gnu::always_inline]] inline void machine::fast_find_windows(fast_regs &r)
{
    r.gen = *generation;
    r.real0 = windows[0].real, r.real1 = windows[1].real;
    r.start0 = windows[0].start, r.start1 = windows[1].start;
    r.read0 = windows[0].generation == r.gen ? windows[0].length : 0;
    r.read1 = windows[1].generation == r.gen ? windows[1].length : 0;
    r.write0 = windows[0].writable ? r.read0 : 0, r.write1 = windows[1].writable ? r.read1 : 0;
    if (scratch_generation != r.gen || !scratch_real) {
        qaddr start;
        uint32_t region_length;
        bool writable;
        const uint8_t *const real = qrm_find_region(er, er->scratch, &start, &region_length, &writable);
        if (real && writable && er->scratch - start < region_length) {
            scratch_real = const_cast<uint8_t *>(real) + (er->scratch - start);
            scratch_length = region_length - (er->scratch - start);
            scratch_generation = r.gen;
        }
    }
    r.scratch = scratch_generation == r.gen ? scratch_real : nullptr;
}

// The constant area for the unit the path runs (fast_path's frame_reload): the bytes of it
// that one window holds, found once, so that a constant operand inside them is one compare;
// others go through both windows.
[[gnu::always_inline]] inline void machine::fast_find_constants(fast_regs &r)
{
    r.constants_known = unit() == based_unit;
    r.constants_at = constants_start;
    r.constants_room = 0;
    r.constants_real = nullptr;
    if (r.constants_known) {
        const uint32_t offset0 = r.constants_at - r.start0, offset1 = r.constants_at - r.start1;
        if (constants_found_real && constants_found_at == r.constants_at && constants_found_generation == r.gen) {
            // Found in its region by an earlier set-up (this run's or the record's last), which
            // no unmapping has moved since: a window that holds the area holds that whole
            // region, so it would give the same bytes.
            r.constants_real = const_cast<uint8_t *>(constants_found_real), r.constants_room = constants_found_room;
        } else if (offset0 < r.read0) {
            r.constants_real = r.real0 + offset0, r.constants_room = r.read0 - offset0;
        } else if (offset1 < r.read1) {
            r.constants_real = r.real1 + offset1, r.constants_room = r.read1 - offset1;
        } else {
            // In neither window: the constants' own region, as the general path would find it.
            qaddr start;
            uint32_t region_length;
            bool writable;
            if (const uint8_t *const real = qrm_find_region(er, r.constants_at, &start, &region_length, &writable);
                real && r.constants_at - start < region_length) {
                r.constants_real = const_cast<uint8_t *>(real) + (r.constants_at - start);
                r.constants_room = region_length - (r.constants_at - start);
                constants_found_real = r.constants_real, constants_found_room = r.constants_room;
                constants_found_at = r.constants_at, constants_found_generation = r.gen;
            }
        }
    }
}

// A local call (fast_path's call_local), done by the general path's own calls from the
// registers the general path would have at that point, so that their checks, exceptions and
// internal checks are its own; calls are poll points, and unless there is something to poll
// the path goes on in the new frame with its windows found again.
[[gnu::always_inline]] inline machine::fast_go machine::fast_call_local(fast_regs &r)
{
    const qaddr back = code_start + static_cast<uint32_t>(r.q - r.code_at) + 4;
    const uint32_t levels = r.q[1];
    const qaddr target = back + (static_cast<uint32_t>(r.q[2]) << 8 | r.q[3]) - 32768;
    start_ip = back - 4;
    ip = back;
    sp = r.stack_start + r.top;
    c = r.cond;
    const uint32_t entry = target - code_start;
    if (levels != 0 || uint64_t{entry} + 11 > code_length || r.code_at[entry] != QOP_ENTER)
        return fast_go::call_elsewhere;
    // The ENTER in this window, read as enter_at reads it. The callee runs in this unit's
    // instance, so the constants stay; the code window holds its first instruction when it
    // lies before the window's last bytes.
    ip = target + 11;
    const uint32_t locals = get_be32(r.code_at + entry + 1), stack_bytes = get_be32(r.code_at + entry + 5);
    const uint64_t size = uint64_t{locals} + stack_bytes;
    machine_heap *const frames = er->frames;
    if (locals >= FRAME_SIZE && size <= (1u << 24) && entry + 11 <= r.last_start) {
        // The frame taken as make_frame takes it, in the newest block of the heap of frames
        // (no region made, so the windows hold). When the new
        // frame lies in the stack window the callee goes on here with its bases set from
        // the call's, the caller's kept for the return (note 5).
        qaddr area;
        if (uint8_t *const real = qrm_mark_take_newest(frames, static_cast<uint32_t>(size), &area)) {
            const qaddr callee = area + stack_bytes;
            put_frame_record(real + stack_bytes, back, b, sp);
            b = callee;
            i = sp;
            k = 0;
            sp = callee;
            if (*interrupt || r.pending)
                return fast_go::poll;
            r.entered_offset = callee - r.stack_start;
            if (uint64_t{r.entered_offset} + kOperandReach > r.stack_length) {
                if (r.entered_offset <= r.stack_length)
                    return fast_go::frame_switch;
                return fast_go::frame_reload;
            }
            r.entered_top = r.entered_offset;
            r.entered_at = r.code_at + entry + 11;
            return fast_go::entered;
        }
    }
    enter(locals, stack_bytes, back, b, sp);
    if (*interrupt || r.pending)
        return fast_go::poll;
    if (*generation != r.gen)
        return fast_go::reload;
    if (entry + 11 <= r.last_start && sp - r.stack_start <= r.stack_length)
        return fast_go::frame_switch;
    return fast_go::frame_reload;
}

// RETURN (fast_path's ret), done here while the frame's record lies in the stack window:
// anywhere else by do_return (return_elsewhere).
[[gnu::always_inline]] inline machine::fast_go machine::fast_return(fast_regs &r, fast_calls &calls)
{
    start_ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
    ip = start_ip + 2;
    sp = r.stack_start + r.top;
    c = r.cond;
    if (!r.frame_real)
        return fast_go::return_elsewhere;
    // The frame record in the stack window and the caller's argument word in a window: the
    // return done as do_return does it, with the windows kept while its blocks stay.
    // The record's words read where they lie: nothing writes memory before the last is read.
    const qaddr caller = static_cast<qaddr>(get32(r.frame_real + FRAME_CALLER));
    // A frame the path made itself, left for the caller it was made from: the caller's
    // record where the bases kept for it say.
    const fast_calls::call *const from = r.calls_kept ? &calls.ring[(r.calls_kept - 1) % fast_calls::kKept] : nullptr;
    const bool kept_caller = from && from->callee == r.frame && from->frame == caller && from->frame_real;
    const uint8_t *const caller_args = kept_caller ? from->frame_real + FRAME_ARGS
                                       : caller    ? fast_mem(r, caller + FRAME_ARGS, 4, false)
                                                   : nullptr;
    if (caller && !caller_args)
        return fast_go::return_elsewhere;
    p = static_cast<qaddr>(get32(r.frame_real + FRAME_DATA));
    k = static_cast<qaddr>(get32(r.frame_real + FRAME_BLOCK));
    ip = static_cast<qaddr>(get32(r.frame_real + FRAME_RETURN));
    line = get32(r.frame_real + FRAME_LINE);
    b = caller;
    sp = i + r.q[1];
    i = caller ? static_cast<qaddr>(get32(caller_args)) : 0;
    if (!qrm_release_newest(er->frames))
        qrm_release(er, er->frames, 0);
    if (!ip)
        return fast_go::host;
    if (*interrupt || r.pending)
        return fast_go::poll;
    if (*generation != r.gen)
        return fast_go::reload;
    if (ip - code_start <= r.last_start && sp - r.stack_start <= r.stack_length) {
        if (kept_caller && from->args == i) {
            // Back in the caller with the bases it had at the call.
            --r.calls_kept;
            r.take_bases(*from);
            r.top = sp - r.stack_start;
            r.q = r.code_at + (ip - code_start);
            return fast_go::dispatch;
        }
        return fast_go::frame_switch;
    }
    return fast_go::frame_reload;
}

// Any other instruction (fast_path's general_call), done by core() from the registers the
// general loop would hold, so that what it raises, checks and changes is the loop's own; then
// on here as the loop would go on: straight to the next instruction, or to a poll it must
// look at first.
[[gnu::always_inline]] inline machine::fast_go machine::fast_general_call(fast_regs &r)
{
    start_ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
    ip = start_ip + 1;
    sp = r.stack_start + r.top;
    c = r.cond;
    if (r.q[0] == QOP_FETCH && r.q[1] == QOP_JUMP16 && r.q + 4 <= r.code_last &&
        uint64_t{r.top} + 4 <= r.stack_length) {
        // A cursor loop's fetch and the jump out of the loop after it, taken when no row
        // came: the handle popped and the registers set as the cursor instructions would
        // have them, and on in this frame unless the fetch moved or dropped a region.
        sp += 4;
        const bool got = loop_fetch(static_cast<uint32_t>(get32(r.stack + r.top)));
        const uint32_t from = static_cast<uint32_t>(r.q - r.code_at) + 1;
        const uint32_t to = got ? from + 3 : from + 3 + (static_cast<uint32_t>(r.q[2]) << 8 | r.q[3]) - 32768;
        ip = code_start + to;
        if (*interrupt || e)
            return fast_go::poll;
        if (*generation != r.gen)
            return fast_go::reload;
        if (r.pending)
            return fast_go::frame_reload;
        if (to > r.last_start)
            return fast_go::to_general;
        r.top += 4;
        r.q = r.code_at + to;
        // A nested run the fetch made may have replaced the shapes' entry.
        if (state->shapes_replaced != r.shapes_epoch) {
            fast_find_shapes(r, r.code_at);
        }
        return fast_go::dispatch;
    }
    // A cursor loop's fetch and the attributes it tests go to the cursor instructions
    // straight, as core() would send them, and so does a built-in call (its number byte lies
    // in the window) to the call.
    qrt_next after;
    if (r.q[0] >= QOP_FETCH && r.q[0] <= QOP_FOUND) {
        after = cursor_instruction(r.q[0]);
    } else if (r.q[0] == QOP_CALL_BUILTIN_SHORT) {
        ++ip;
        after = call_builtin(static_cast<int8_t>(r.q[1]));
    } else if (r.q[0] == QOP_CALL_BUILTIN && r.q + 3 <= r.code_last) {
        // A host's built-in (its number in two bytes): the call without core()'s dispatch.
        ip += 2;
        after = call_builtin(static_cast<int16_t>(r.q[1] << 8 | r.q[2]));
    } else {
        after = core(r.q[0]);
    }
    if (after == qrt_next::host || (after == qrt_next::poll && *interrupt) || (after != qrt_next::dispatch && e)) {
        r.leave = after;
        return fast_go::leave;
    }
    if (*generation != r.gen)
        return fast_go::reload;
    if ((e != 0) == r.pending && fast_same_windows(r)) {
        // In the same frame (a fetch, a handler added or removed) the bases found for it
        // hold: on at the next instruction.
        if (b == r.frame && i == r.args) {
            r.q = r.code_at + (ip - code_start);
            r.top = sp - r.stack_start;
            r.cond = c;
            // No region went away (else the path would have found its windows again): the
            // shapes hold unless a nested run replaced their entry.
            if (state->shapes_replaced != r.shapes_epoch) {
                fast_find_shapes(r, r.code_at);
            }
            return fast_go::dispatch;
        }
        fast_find_shapes(r, r.code_at);
        return fast_go::frame_switch;
    }
    return fast_go::frame_reload;
}

qrt_next machine::fast_path()
{
    fast_regs r;
    r.constants_wanted = false;
    r.shapes = nullptr;
    r.shapes_epoch = 0;
    r.shape_bias = 0;
    fast_calls calls;
    r.calls_kept = 0;
    // A run's first instruction, its entry's ENTER, done as below before anything else is
    // found: the path then sets itself up once, for the frame the ENTER made.
    if (code_real && code_generation == *generation && !code_writable && code_length >= 4 &&
        ip - code_start <= code_length - 4 && code_real[ip - code_start] == QOP_ENTER) {
        start_ip = ip++;
        const qrt_next after = enter_here();
        if (after != qrt_next::poll || *interrupt || e)
            return after;
    }
reload:
    fast_find_windows(r);
frame_reload:
    // A call or a return leaves the windows as they were while no region has gone away; the
    // code position, the stack and the frame's bases are found again here, and the bases
    // kept for the callers hold for another stack window no more.
    r.calls_kept = 0;
    if (!code_real || code_generation != r.gen || code_length < 4 || ip - code_start > code_length - 4)
        return qrt_next::dispatch;
    // Code that code may write (reached by a jump into a heap block) is the general path's:
    // the shapes hold only for bytes that cannot change under them.
    if (code_writable)
        return qrt_next::dispatch;
    // An entry's ENTER (a run's first instruction), done as the general path does it before
    // the stack is looked for: the stack a run starts on is the host's argument vector,
    // which no window holds, and the frame is found again just after.
    if (code_real[ip - code_start] == QOP_ENTER) {
        start_ip = ip++;
        const qrt_next after = enter_here();
        if (after != qrt_next::poll || *interrupt || e)
            return after;
        if (*generation != r.gen)
            goto reload;
        goto frame_reload;
    }
    fast_find_shapes(r, code_real);
    // The stack window (note 1).
    if (r.write0 && sp - r.start0 <= r.write0) {
        r.stack = r.real0, r.stack_start = r.start0, r.stack_length = r.write0;
    } else if (r.write1 && sp - r.start1 <= r.write1) {
        r.stack = r.real1, r.stack_start = r.start1, r.stack_length = r.write1;
    } else if (code_real[ip - code_start] == QOP_RETURN) {
        // A return takes its stack from the frame it leaves, so it is done here even when sp
        // lies in no window, as after the exit from a function's outermost block.
        const qrt_next after = return_at_ip();
        if (after != qrt_next::poll || *interrupt || e)
            return after;
        if (*generation != r.gen)
            goto reload;
        goto frame_reload;
    } else {
        // The stack's region put into the first window as refill() puts it there, as after a
        // frame made by the general path, which writes the frame's record by its real bytes.
        qaddr start;
        uint32_t region_length;
        bool writable;
        const uint8_t *const real = qrm_find_region(er, sp, &start, &region_length, &writable);
        if (!real || !writable || !region_length || sp - start > region_length)
            return qrt_next::dispatch;
        windows[1] = windows[0];
        windows[0] = {const_cast<uint8_t *>(real), start, region_length, true, r.gen};
        goto reload;
    }
    fast_find_constants(r);
    r.pending = e != 0;
    r.code_at = code_real;
    // The last instruction start with 4 bytes after it (note 3).
    r.code_last = code_real + (code_length - 4);
    r.last_start = code_length - 4;
    r.interrupt_word = interrupt;
frame_switch:
    // Frame and argument bases (note 2); a local call the path makes itself, and the return
    // from it, set them for the new frame (note 5).
    r.frame = b, r.args = i;
    r.frame_offset = r.frame - r.stack_start, r.args_offset = r.args - r.stack_start;
    r.frame_real = uint64_t{r.frame_offset} + kOperandReach <= r.stack_length ? r.stack + r.frame_offset : nullptr;
    r.args_real = uint64_t{r.args_offset} + kOperandReach <= r.stack_length ? r.stack + r.args_offset : nullptr;
    r.q = code_real + (ip - code_start);
    r.top = sp - r.stack_start;
    r.cond = c;
    qrt_next next = qrt_next::dispatch;
    r.length = 0;

    // By shape: the instructions done one by one, in the order of their handlers, then the
    // whole statements; a LOAD_WORD that begins no pair is done as a LOAD is.
    static const void *const shape_handlers[] = {
        &&decode, &&none, &&load, &&store, &&add_l, &&cmp_l, &&inc_l, &&push_zero, &&drop, &&add, &&int_cmp,
        &&jump16, &&call_local, &&ret, &&load_shalf, &&jump8, &&line_number, &&address, &&storage_of,
        &&num_arith, &&store_num, &&load, &&slot_of, &&push_minus_one, &&general, &&enter_block,
        &&leave_blocks, &&handler, &&none, &&load_word, &&compare_pairs, &&add_literal, &&add_words, &&compare_constant,
        &&sum_left, &&argument_add_literal, &&result_store, &&call_push, &&loop_step, &&loop,
        &&number_through_pair, &&number_into_stack, &&field_read, &&null_test, &&number_result,
        &&result_pair, &&leaf_call,
    };
    static_assert(sizeof shape_handlers / sizeof shape_handlers[0] == SHAPE_COUNT);
    static_assert(SHAPE_PLAIN + int{FAST_LOAD_WORD} == 21 && SHAPE_PLAIN + int{FAST_HANDLER} == 27);
#define QRT_FAST_DISPATCH()                                                                                            \
    do {                                                                                                               \
        if (r.q > r.code_last)                                                                                         \
            goto tail;                                                                                                 \
        goto *shape_handlers[*reinterpret_cast<const uint8_t *>(r.shape_bias + reinterpret_cast<uintptr_t>(r.q))];     \
    } while (0)
#define QRT_FAST_NEXT(bytes)                                                                                           \
    do {                                                                                                               \
        r.q += (bytes);                                                                                                \
        QRT_FAST_DISPATCH();                                                                                           \
    } while (0)
// The path on from a handler done by a function of its own, where the function says.
#define QRT_FAST_GO(to)                                                                                                \
    do {                                                                                                               \
        switch (to) {                                                                                                  \
        case fast_go::dispatch: QRT_FAST_DISPATCH();                                                                   \
        case fast_go::out: goto out;                                                                                   \
        case fast_go::general: goto general;                                                                           \
        case fast_go::poll: return qrt_next::poll;                                                                     \
        case fast_go::host: return qrt_next::host;                                                                     \
        case fast_go::to_general: return qrt_next::dispatch;                                                           \
        case fast_go::leave: return r.leave;                                                                           \
        case fast_go::reload: goto reload;                                                                             \
        case fast_go::frame_reload: goto frame_reload;                                                                 \
        case fast_go::frame_switch: goto frame_switch;                                                                 \
        case fast_go::entered: goto entered;                                                                           \
        case fast_go::call_elsewhere: goto call_elsewhere;                                                             \
        case fast_go::return_elsewhere: goto return_elsewhere;                                                         \
        }                                                                                                              \
    } while (0)

    // Whole statements of integer code, each done at once from its frame words, literals
    // and constants when nothing in it leaves the path (a NULL, an overflow), the words its
    // instructions push and pop again written where they would leave them: below the stack
    // pointer is not always dead, as a frame whose pushes run past its own stack area
    // writes into its caller's. The stack must lie below the frame, so that no push reaches
    // a frame operand read after it, with room for the pushes the instructions one by one
    // would make; the statement's 16 bytes must lie before the window's last four, which
    // its shape says (decode_shape).
    r.statement_room = push_room(r.frame_real, r.frame_offset);
    r.entered_offset = r.entered_top = 0;
    r.entered_at = nullptr;
    // A NUMBER assignment (fast_number_statement) needs the same room for its pushes; its bytes
    // were matched before the window's last four by its shape.
    r.statement_last = r.code_last - 12;

    QRT_FAST_DISPATCH();
decode: {
    // The first time the path comes to this byte: its shape kept for the next.
    uint8_t shape = decode_shape(r.q, r.code_at, r.code_last);
    if (shape == SHAPE_PLAIN + int{FAST_CALL_LOCAL} && leaf_call_at(r.q, r.code_at, r.code_last))
        shape = SHAPE_LEAF_CALL;
    r.shapes[r.q - r.code_at] = shape;
    goto *shape_handlers[shape];
}
compare_pairs:
    // A variable's pair compared with another's (a loop's bound test, its jump next):
    // LOAD_WORD 106 x, LOAD_SHALF 106 y, LOAD_WORD or LOAD 106 z, CMP 106 w.
    if (r.top - 16 < r.statement_room && !get16(r.frame_real + r.q[5]) && !get16(r.frame_real + r.q[11])) {
        r.cond = compare_code(get32(r.frame_real + r.q[2]), get32(r.frame_real + r.q[8]));
        put32(r.stack + r.top - 4, get32(r.frame_real + r.q[2]));
        put32(r.stack + r.top - 8, static_cast<int16_t>(get16(r.frame_real + r.q[5])));
        put32(r.stack + r.top - 12, get32(r.frame_real + r.q[8]));
        r.q += 12;
        if (kFast.of[r.q[0]] == FAST_JUMP16)
            goto jump16;
        if (kFast.of[r.q[0]] == FAST_JUMP8)
            goto jump8;
        QRT_FAST_DISPATCH();
    }
    goto load_word;
loop:
    // Entered once for all the rounds a run makes.
    QRT_COLD_LABEL
    {
    // A loop's head: its steps run round at once (loop_at), and then the step it stopped
    // before is done by its own handler, from the registers the steps before it left.
    static const void *const step_handlers[] = {&&compare_pairs, &&add_literal, &&add_words, &&compare_constant,
                                                &&inc_l,         &&line_number, &&jump16,    &&jump8,
                                                &&number_through_pair, &&number_into_stack,
                                                &&call_push,     &&load};
    loop_entry le{r.code_at,
                  r.code_last,
                  r.gen,
                  r.frame_real,
                  r.scratch,
                  r.frame,
                  scratch_length,
                  r.constants_real,
                  r.constants_room,
                  r.constants_at,
                  r.stack + r.top,
                  r.stack_start + r.top,
                  r.args,
                  r.top - 16 < r.statement_room && !r.pending,
                  r.interrupt_word,
                  r.cond,
                  0,
                  false};
    const uint32_t at = loop_at(r.q, le);
    if (le.kind == 0xFF)
        goto *shape_handlers[statement_shape(r.q, r.code_last)];
    r.cond = le.cond;
    if (le.demote)
        r.shapes[r.q - r.code_at] = statement_shape(r.q, r.code_last);
    r.q += at;
    goto *step_handlers[le.kind];
}
add_literal:
    // x := x + literal, stored pair by pair (indicator, then value); the literals go
    // through the scratch words as operands do, the second one left there.
    // LOAD_WORD 106 x, LOAD_SHALF 106 y, LOAD_SHALF literal, ADD 0, STORE 106 y', STORE 106 x'.
    if (r.top - 16 < r.statement_room && r.scratch && scratch_length >= 2 && !get16(r.frame_real + r.q[5])) {
        int32_t v;
        if (!sum_overflows(r.q[8], get32(r.frame_real + r.q[2]), r.q[7], &v)) {
            r.put_literal_sum(r.frame_real, r.q[12], r.q[15], v, r.q[7]);
            QRT_FAST_NEXT(16);
        }
    }
    goto load_word;
argument_add_literal:
    // The same by arguments (a function's n + 1 stored into its result): LOAD_WORD 105 x,
    // LOAD_SHALF 97, LOAD_SHALF literal, ADD 0, STORE 105 y', STORE 105 x'. The arguments
    // lie in the caller's frame, so the words read must lie apart from where the pushes go.
    if (r.args_real && r.top >= 16 && r.scratch && scratch_length >= 2) {
        int32_t v;
        if (r.args_word_apart(r.q[2]) && r.args_word_apart(0) && !get16(r.args_real) &&
            !sum_overflows(r.q[7], get32(r.args_real + r.q[2]), r.q[6], &v)) {
            r.put_literal_sum(r.args_real, r.q[11], r.q[14], v, r.q[6]);
            QRT_FAST_NEXT(15);
        }
    }
    goto load;
load_word:
    // A frame word and its frame halfword indicator after it (LOAD_WORD 106 x, LOAD_SHALF
    // 106 y): an integer variable pushed as its pair.
    if (r.frame_real && r.top >= 8) {
        put32(r.stack + r.top - 4, get32(r.frame_real + r.q[2]));
        r.top -= 8;
        put32(r.stack + r.top, static_cast<int16_t>(get16(r.frame_real + r.q[5])));
        QRT_FAST_NEXT(6);
    }
    goto load;
add_words:
    // x := y + z by a frame word's zero indicator (LOAD 106 x, PUSH_ZERO), a frame word,
    // ADD_L by a frame indicator, the indicator dropped and the value stored (LOAD 106
    // y, ADD 106 z, DROP, STORE 106 x').
    if (r.top - 16 < r.statement_room && !get16(r.frame_real + r.q[9])) {
        int32_t v;
        if (!sum_overflows(r.q[7], get32(r.frame_real + r.q[2]), get32(r.frame_real + r.q[6]), &v)) {
            put32(r.stack + r.top - 12, get32(r.frame_real + r.q[6]));
            put32(r.stack + r.top - 8, 0);
            put32(r.stack + r.top - 4, v);
            put32(r.frame_real + r.q[13], v);
            QRT_FAST_NEXT(14);
        }
    }
    goto load;
compare_constant:
    // A frame word compared with a constant word, each with its zero indicator.
    // LOAD 106 x, PUSH_ZERO, LOAD constant16, PUSH_ZERO, INT_CMP.
    if (r.top - 16 < r.statement_room && r.constants_known) {
        const uint32_t offset = static_cast<uint32_t>(r.q[6]) << 8 | r.q[7];
        if (offset + 4 <= r.constants_room) {
            r.cond = compare_code(get32(r.frame_real + r.q[2]), get32(r.constants_real + offset));
            put32(r.stack + r.top - 4, get32(r.frame_real + r.q[2]));
            put32(r.stack + r.top - 8, 0);
            put32(r.stack + r.top - 12, get32(r.constants_real + offset));
            put32(r.stack + r.top - 16, 0);
            r.q += 10;
            if (kFast.of[r.q[0]] == FAST_JUMP16)
                goto jump16;
            QRT_FAST_DISPATCH();
        }
    }
    goto load;
sum_left:
    // a + b or a - b of two frame or argument words with their zero indicators, the sum's
    // indicator dropped (LOAD, PUSH_ZERO, LOAD, PUSH_ZERO, ADD or SUB, DROP): the sum is
    // left on the stack for what takes it, as a procedure stores it through a static link.
    if (r.top >= 16) {
        const uint8_t *const left = r.word_apart(r.q[1], r.q[2]), *const right = r.word_apart(r.q[5], r.q[6]);
        int32_t v;
        if (left && right && !sum_overflows(r.q[8], get32(left), get32(right), &v)) {
            put32(r.stack + r.top - 16, 0);
            put32(r.stack + r.top - 12, get32(right));
            put32(r.stack + r.top - 8, 0);
            r.top -= 4;
            put32(r.stack + r.top, v);
            QRT_FAST_NEXT(10);
        }
    }
    goto load;
result_store:
    // A function's result stored into a variable, indicator and then value, once the
    // argument's pair is dropped: DROP, DROP, STORE 106 a, STORE 106 b, one after the other.
    if (r.frame_real && uint64_t{r.top} + 16 <= r.stack_length) {
        put32(r.frame_real + r.q[4], get32(r.stack + r.top + 8));
        put32(r.frame_real + r.q[7], get32(r.stack + r.top + 12));
        r.top += 16;
        QRT_FAST_NEXT(8);
    }
    goto drop;
result_pair:
    // The pair a NUMBER result goes into (see statement_shape): the storage's address, then
    // no constraint, as the two instructions push them.
    if (r.top >= 8) {
        put32(r.stack + r.top - 4, static_cast<int32_t>(r.frame + r.q[2]));
        put32(r.stack + r.top - 8, 0);
        r.top -= 8;
        QRT_FAST_NEXT(4);
    }
    goto address;
call_push:
    // A function's result pair (0 and the NULL indicator) and a variable's pair pushed for
    // its call: ZERO, PUSH_MINUS_ONE, LOAD_WORD 106 x, LOAD_SHALF 106 y.
    if (r.top - 16 < r.statement_room) {
        put32(r.stack + r.top - 4, 0);
        put32(r.stack + r.top - 8, -1);
        put32(r.stack + r.top - 12, get32(r.frame_real + r.q[4]));
        put32(r.stack + r.top - 16, static_cast<int16_t>(get16(r.frame_real + r.q[7])));
        r.top -= 16;
        QRT_FAST_NEXT(8);
    }
    goto push_zero;
load: {
    // The commonest loads first, read from one code word: a frame or argument word, and
    // with it the zero indicator that makes it an integer pair when PUSH_ZERO follows.
    const uint32_t w = get32(r.q);
    const uint32_t head = w & 0xFFFF;
    if ((head == (QOP_LOAD | 106 << 8) || head == (QOP_LOAD | 105 << 8)) && r.top >= 8) {
        uint8_t *const base = head == (QOP_LOAD | 106 << 8) ? r.frame_real : r.args_real;
        if (base) {
            r.top -= 4;
            put32(r.stack + r.top, get32(base + (w >> 16 & 0xFF)));
            if (w >> 24 == QOP_PUSH_ZERO) {
                r.top -= 4;
                put32(r.stack + r.top, 0);
                QRT_FAST_NEXT(4);
            }
            // The right value of an ADD_L whose indicator is a frame word (a loop's
            // s := s + i): the add is done here when nothing sends it to the general path.
            if (w >> 24 == QOP_ADD_L && r.q + 2 <= r.code_last && r.q[4] == 106 && r.frame_real &&
                uint64_t{r.top} + 12 <= r.stack_length) {
                uint8_t *const t = r.stack + r.top;
                int32_t v;
                if (!get16(r.frame_real + r.q[5]) && !is_null(get32(t + 4)) &&
                    !__builtin_add_overflow(get32(t + 8), get32(t), &v)) {
                    put32(t + 4, 0);
                    put32(t + 8, v);
                    r.top += 4;
                    QRT_FAST_NEXT(6);
                }
            }
            QRT_FAST_NEXT(3);
        }
    }
    // A constant word and its zero indicator: an integer literal.
    if (head == (QOP_LOAD | (0x60 | 0x10 | 6) << 8) && r.q < r.code_last && r.q[4] == QOP_PUSH_ZERO && r.top >= 8 &&
        r.constants_known) {
        const uint32_t offset = (w >> 8 & 0xFF00) | w >> 24;
        if (offset + 4 <= r.constants_room) {
            put32(r.stack + r.top - 4, get32(r.constants_real + offset));
            r.top -= 8;
            put32(r.stack + r.top, 0);
            QRT_FAST_NEXT(5);
        }
    }
    const uint8_t *from = fast_operand(r, 4, false);
    if (!from || r.top < 4)
        goto out;
    r.top -= 4;
    put32(r.stack + r.top, get32(from));
    QRT_FAST_NEXT(r.length);
}
store: {
    if (uint64_t{r.top} + 4 > r.stack_length)
        goto out;
    uint8_t *to = fast_operand(r, 4, true);
    if (!to)
        goto out;
    put32(to, get32(r.stack + r.top));
    r.top += 4;
    QRT_FAST_NEXT(r.length);
}
add_l: {
    // The right value on top, its indicator at the operand, the left pair below.
    if (uint64_t{r.top} + 12 > r.stack_length)
        goto out;
    const uint8_t *indicator = fast_operand(r, 2, false);
    uint8_t *const t = r.stack + r.top;
    if (!indicator || get16(indicator) || is_null(get32(t + 4)))
        goto out;
    int32_t v;
    if (r.q[0] <= QOP_ADD_L ? __builtin_add_overflow(get32(t + 8), get32(t), &v)
                            : __builtin_sub_overflow(get32(t + 8), get32(t), &v))
        goto out;
    put32(t + 4, 0);
    put32(t + 8, v);
    r.top += 4;
    QRT_FAST_NEXT(r.length);
}
cmp_l: {
    if (uint64_t{r.top} + 12 > r.stack_length)
        goto out;
    const uint8_t *indicator = fast_operand(r, 2, false);
    const uint8_t *const t = r.stack + r.top;
    if (!indicator || get16(indicator) || is_null(get32(t + 4)))
        goto out;
    r.cond = compare_code(get32(t + 8), get32(t));
    r.top += 12;
    QRT_FAST_NEXT(r.length);
}
load_shalf: {
    const uint8_t *from = fast_operand(r, 2, false);
    if (!from || r.top < 4)
        goto out;
    int16_t v;
    std::memcpy(&v, from, 2);
    r.top -= 4;
    put32(r.stack + r.top, v);
    QRT_FAST_NEXT(r.length);
}
null_test:
    // The indicator against a zero pair (see statement_shape): the four words the pushes
    // leave below the stack written, the compare's condition set, and on to the jump.
    if (r.frame_real && r.top >= 16) {
        int16_t v;
        std::memcpy(&v, r.frame_real + r.q[2], 2);
        put32(r.stack + r.top - 4, v);
        put32(r.stack + r.top - 8, 0);
        put32(r.stack + r.top - 12, 0);
        put32(r.stack + r.top - 16, 0);
        r.cond = compare_code(v, 0);
        r.q += 7;
        goto jump16;
    }
    goto load_shalf;
inc_l: {
    uint8_t *cell = fast_operand(r, 8, true);
    if (!cell)
        goto out;
    if (!get16(cell)) {  // a NULL variable stays NULL
        int32_t v;
        if (__builtin_add_overflow(get32(cell + 4), r.q[0] == QOP_INC_L ? 1 : -1, &v))
            goto out;
        put32(cell + 4, v);
    }
    QRT_FAST_NEXT(r.length);
}
loop_step:
    // A loop's counter stepped and its jump back to the test (INC_L 106 x, JUMP8 or JUMP16),
    // the jump taken by its own handler.
    if (r.frame_real) {
        uint8_t *const cell = r.frame_real + r.q[2];
        if (!get16(cell)) {  // a NULL variable stays NULL
            int32_t v;
            if (__builtin_add_overflow(get32(cell + 4), r.q[0] == QOP_INC_L ? 1 : -1, &v))
                goto inc_l;
            put32(cell + 4, v);
        }
        r.q += 3;
        if (r.q[0] == QOP_JUMP8)
            goto jump8;
        goto jump16;
    }
    goto inc_l;
push_zero:
    if (r.top < 4)
        goto out;
    r.top -= 4;
    put32(r.stack + r.top, 0);
    QRT_FAST_NEXT(1);
push_minus_one:
    if (r.top < 4)
        goto out;
    r.top -= 4;
    put32(r.stack + r.top, -1);
    QRT_FAST_NEXT(1);
drop: {
    // An integer pair's indicator dropped before its value is stored into a frame word.
    const uint32_t w = get32(r.q);
    if ((w & 0xFFFFFF) == (QOP_DROP | QOP_STORE << 8 | 106 << 16) && r.frame_real &&
        uint64_t{r.top} + 8 <= r.stack_length) {
        put32(r.frame_real + (w >> 24), get32(r.stack + r.top + 4));
        r.top += 8;
        QRT_FAST_NEXT(4);
    }
    if (uint64_t{r.top} + 4 > r.stack_length)
        goto out;
    r.top += 4;
    QRT_FAST_NEXT(1);
}
add: {
    if (uint64_t{r.top} + 16 > r.stack_length)
        goto out;
    uint8_t *const t = r.stack + r.top;
    if (is_null(get32(t)) || is_null(get32(t + 8)))
        goto out;
    int32_t v;
    if (r.q[0] == QOP_ADD ? __builtin_add_overflow(get32(t + 12), get32(t + 4), &v)
                          : __builtin_sub_overflow(get32(t + 12), get32(t + 4), &v))
        goto out;
    put32(t + 8, 0);
    put32(t + 12, v);
    r.top += 8;
    QRT_FAST_NEXT(1);
}
int_cmp: {
    if (uint64_t{r.top} + 16 > r.stack_length)
        goto out;
    const uint8_t *const t = r.stack + r.top;
    r.cond = is_null(get32(t)) || is_null(get32(t + 8)) ? 8 : compare_code(get32(t + 12), get32(t + 4));
    r.top += 16;
    // A compare is most often followed by its conditional jump.
    r.q += 1;
    if (r.q <= r.code_last && kFast.of[r.q[0]] == FAST_JUMP16)
        goto jump16;
    QRT_FAST_DISPATCH();
}
jump16: {
    const uint8_t op = r.q[0];
    const bool take = op == QOP_JUMP16 || jumps(r.cond, op, op <= 238);
    // The target as an offset in the code window; one outside it (or too near its end) is
    // left for the general path to fetch from.
    const uint32_t from = static_cast<uint32_t>(r.q - r.code_at);
    const uint32_t to = take ? from + 3 + (static_cast<uint32_t>(r.q[1]) << 8 | r.q[2]) - 32768 : from + 3;
    if (fast_jump_leaves(r, to, next))
        return next;
    r.q = r.code_at + to;
    goto *shape_handlers[r.shapes[to]];
}
jump8: {
    const uint8_t op = r.q[0];
    const bool take = op == QOP_JUMP8 || jumps(r.cond, op, op <= 230);
    const uint32_t from = static_cast<uint32_t>(r.q - r.code_at);
    const uint32_t to = take ? from + 2 + r.q[1] - 128 : from + 2;
    if (fast_jump_leaves(r, to, next))
        return next;
    r.q = r.code_at + to;
    goto *shape_handlers[r.shapes[to]];
}
line_number: {
    // A statement's line; with a statement hook to call there, the general path does it.
    const int32_t at = static_cast<int32_t>(static_cast<uint32_t>(r.q[1]) << 8 | r.q[2]);
    if (hook_wanted(ops, at))
        goto out;
    line = at;
    er->report->call_line = line;
    QRT_FAST_NEXT(3);
}
call_local:
    QRT_FAST_GO(fast_call_local(r));
entered:
    // The callee of a local call made here goes on with its bases set from the call's (the
    // new frame at entered_offset in the stack window, its arguments at the caller's top),
    // the caller's kept for the return (note 5); at entered_at, its stack's top at
    // entered_top.
    calls.ring[r.calls_kept++ % fast_calls::kKept] = {r.stack_start + r.entered_offset,
                                                      r.frame,
                                                      r.args,
                                                      r.frame_real,
                                                      r.args_real,
                                                      r.frame_offset,
                                                      r.args_offset,
                                                      r.statement_room};
    r.frame = r.stack_start + r.entered_offset;
    r.args = r.stack_start + r.top;
    r.frame_offset = r.entered_offset;
    r.args_offset = r.top;
    r.frame_real = r.stack + r.entered_offset;
    r.args_real = uint64_t{r.top} + kOperandReach <= r.stack_length ? r.stack + r.top : nullptr;
    r.statement_room = push_room(r.frame_real, r.frame_offset);
    r.top = r.entered_top;
    r.q = r.entered_at;
    QRT_FAST_DISPATCH();
leaf_call: {
    // A call of a procedure whose body the path does with the call (SHAPE_LEAF_CALL), by
    // leaf_call(): done, or gone on in the callee from the step that takes another way, or
    // left to call_local with nothing done.
    leaf_state l{r.q,     r.code_at, code_start, r.stack,      r.stack_start, r.stack_length,
                 r.top,   r.frame,   r.args,     r.frame_real, r.scratch,     scratch_length,
                 nullptr, 0,         0};
    const leaf_end end = leaf_call(l);
    if (end == leaf_end::done) {
        r.top = l.top;
        QRT_FAST_NEXT(4);
    }
    if (end == leaf_end::declined)
        goto call_local;
    r.entered_offset = l.callee_offset;
    r.entered_top = l.callee_top;
    r.entered_at = l.at;
    goto entered;
}
call_elsewhere:
    QRT_COLD_LABEL
    {
    const qaddr back = ip;
    const qaddr target = back + (static_cast<uint32_t>(r.q[2]) << 8 | r.q[3]) - 32768;
    qaddr link = b;
    for (uint32_t n = 0; n < r.q[1]; ++n)
        link = static_cast<qaddr>(ld32(link + FRAME_STATIC));
    enter_at(target, back, link, sp);
    if (*interrupt || r.pending)
        return qrt_next::poll;
    if (*generation != r.gen)
        goto reload;
    if (fast_same_windows(r))
        goto frame_switch;
    goto frame_reload;
}
ret:
    QRT_FAST_GO(fast_return(r, calls));
return_elsewhere:
    QRT_COLD_LABEL
    {
        const qrt_next after = do_return(r.q[1], false);
        if (after != qrt_next::poll || *interrupt || r.pending)
            return after;
        if (*generation != r.gen)
            goto reload;
        if (fast_same_windows(r))
            goto frame_switch;
        goto frame_reload;
}
number_through_pair:
    if (!r.pending && r.top - 16 < r.statement_room && r.number_in_place())
        QRT_FAST_DISPATCH();
    goto number_general;
number_into_stack:
    if (!r.pending && r.top - 16 < r.statement_room && r.number_in_place())
        QRT_FAST_DISPATCH();
number_general:
    // Done as the instructions one by one would do it, or by the handler of its first.
    if (r.statement_fits() && fast_number_statement(r))
        QRT_FAST_DISPATCH();
    if (r.q[0] == QOP_SLOT_NUMBER)
        goto slot_of;
    if (r.q[0] == QOP_ADDRESS)
        goto address;
    goto storage_of;
address: {
    qaddr a = 0;
    if (r.top < 4 || !fast_operand_address(r, a))
        goto out;
    r.top -= 4;
    put32(r.stack + r.top, static_cast<int32_t>(a));
    QRT_FAST_NEXT(r.length);
}
storage_of: {
    qaddr slot = 0, storage = 0;
    if (r.top < 4 || !fast_operand_address(r, slot) || !fast_slot_storage(r, slot, storage))
        goto out;
    r.top -= 4;
    put32(r.stack + r.top, static_cast<int32_t>(storage));
    QRT_FAST_NEXT(r.length);
}
slot_of: {
    // A slot's storage and then its constraint word pushed: the pair through which compiled
    // code stores a result straight into a variable.
    qaddr slot = 0;
    if (r.top < 8 || !fast_operand_address(r, slot))
        goto out;
    const uint8_t *const words = fast_mem(r, slot, 8, false);
    if (!words)
        goto out;
    qaddr storage = static_cast<qaddr>(get32(words + SLOT_STORAGE));
    if (!storage)
        storage = slot + SLOT_OWN;
    put32(r.stack + r.top - 4, static_cast<int32_t>(storage));
    put32(r.stack + r.top - 8, get32(words));
    r.top -= 8;
    QRT_FAST_NEXT(r.length);
}
number_result: {
    // A result returned by its storage (see statement_shape), done by number_result() as far
    // as it goes without leaving the path; what is left goes on from where it stopped, as
    // the instructions one by one would go on.
    if (r.pending || uint64_t{r.top} + 16 > r.stack_length)
        goto num_arith;
    const uint32_t done = number_result(r.stack + r.top, r.stack_start + r.top, r.q, r.frame, r.args,
                                        r.constants_known ? r.constants_real : nullptr, r.constants_at,
                                        r.constants_known ? r.constants_room : 0);
    if (done == 0)
        goto num_arith;
    if (done == 3) {
        r.top += 16;
        r.q += r.q[3] == 106 ? 5 : 4;
    } else {
        r.top += done == 1 ? 8 : 12;
        r.q += done;
    }
    QRT_FAST_DISPATCH();
}
num_arith:
    QRT_FAST_GO(fast_num_arith(r));
store_num: {
    qaddr slot = 0;
    if (r.pending || uint64_t{r.top} + 4 > r.stack_length || !fast_operand_address(r, slot))
        goto out;
    const uint8_t *const value = fast_number_at(r, static_cast<qaddr>(get32(r.stack + r.top)));
    if (!value || !fast_store_number(r, slot, value + 2, (value[0] | value[1]) != 0, r.length, r.top + 4, false))
        goto out;
    r.top += 4;
    r.q += r.length;
    if (*generation != r.gen)
        goto out;
    QRT_FAST_DISPATCH();
}
enter_block:
    QRT_COLD_LABEL
    QRT_FAST_GO(fast_enter_block(r));
leave_blocks: {
    qrt_next after;
    bool stepped;
    if (fast_leave_blocks(r, after, stepped))
        QRT_FAST_DISPATCH();
    if (after == qrt_next::host || (after == qrt_next::poll && *interrupt) || e)
        return after;
    if (*generation != r.gen)
        goto reload;
    if (stepped && !r.pending && !sp && !k && r.frame_real && ip - code_start <= code_length - 2 &&
        r.code_at[ip - code_start] == QOP_RETURN && (unit() == based_unit) == r.constants_known &&
        constants_start == r.constants_at) {
        r.q = r.code_at + (ip - code_start);
        goto ret;
    }
    // Still in the frame (a block's cleanup code, or the statement after the blocks left):
    // the bases found for it hold while the windows and the constants do.
    if (stepped && !r.pending && b == r.frame && i == r.args && code_real == r.code_at && code_generation == r.gen &&
        ip - code_start <= r.last_start && sp - r.stack_start <= r.stack_length &&
        (unit() == based_unit) == r.constants_known && constants_start == r.constants_at) {
        r.q = r.code_at + (ip - code_start);
        r.top = sp - r.stack_start;
        r.cond = c;
        QRT_FAST_DISPATCH();
    }
    if (!r.pending && fast_same_windows(r)) {
        if (!stepped) {
            fast_find_shapes(r, r.code_at);
        }
        goto frame_switch;
    }
    goto frame_reload;
}
handler: {
    // A handler added to or removed from the table under the current block, the number
    // popped from the stack, as core() does it: the table lives outside machine memory, so
    // the windows and the frame's bases stay as they are. A table that cannot take the
    // handler ends in the table's own check, from the registers core() would hold there.
    if (uint64_t{r.top} + 4 > r.stack_length)
        goto general;
    const int32_t number = get32(r.stack + r.top);
    void *const block = reinterpret_cast<void *>(static_cast<uintptr_t>(k));
    r.top += 4;
    if (r.q[0] == QOP_ADD_HANDLER) {
        start_ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
        ip = start_ip + 3;
        sp = r.stack_start + r.top;
        c = r.cond;
        const uint32_t raw = static_cast<uint32_t>(r.q[1]) << 8 | r.q[2];
        peh_register(s, er->handlers, number, ip + raw - 32768, block);
        QRT_FAST_NEXT(3);
    }
    peh_remove(s, er->handlers, number, block);
    QRT_FAST_NEXT(1);
}
field_read: {
    // A formula's read of a NUMBER field (see statement_shape) done at once: the four words
    // pushed and the literal put in the scratch words in the order their handlers write
    // them, then the read as the general entry does it, then the three drops. With no room
    // for the pushes or the literal, each instruction goes to its own handler; a read the
    // kept reader does not answer goes on from the call, the pushes done.
    if (r.top < 16 || !r.scratch || scratch_length < 2)
        goto address;
    put32(r.stack + r.top - 4, static_cast<int32_t>(r.frame + r.q[2]));
    put32(r.stack + r.top - 8, 0);
    const int16_t literal = r.q[5];
    std::memcpy(r.scratch, &literal, 2);
    put32(r.stack + r.top - 12, literal);
    put32(r.stack + r.top - 16, 0);
    r.top -= 16;
    r.q += 7;
    // The slot's room is the frame's, at the offset the step names: no window to search.
    if (r.pending || uint64_t{r.top} + 16 > r.stack_length) [[unlikely]]
        goto general_call;
    if (r.frame_real && static_cast<int32_t>(r.frame + r.q[-5]) != 0
            ? !read_field_number(literal, r.frame_real + r.q[-5])
            : !read_kept_number(r.stack + r.top,
                                uint64_t{r.top} + 16 + 3 + 21 <= r.stack_length ? r.stack + r.top + 16 : nullptr))
        goto general_call;
    r.top += 12;
    QRT_FAST_NEXT(5);
}
general:
    QRT_COLD_LABEL
    {
    // A formula's read of a field that the host's kept reader answers, its cells on top of
    // the stack and the slot's own room in the stack window too: done here, as the call
    // would do it, with nothing of the path's state to give back and find again.
    if (r.q[0] == QOP_CALL_BUILTIN_SHORT && static_cast<int8_t>(r.q[1]) == -QRO_BUILTIN_READ_NUMBER && !r.pending &&
        uint64_t{r.top} + 16 <= r.stack_length &&
        read_kept_number(r.stack + r.top,
                         uint64_t{r.top} + 16 + 3 + 21 <= r.stack_length ? r.stack + r.top + 16 : nullptr))
        QRT_FAST_NEXT(2);
general_call:
    QRT_FAST_GO(fast_general_call(r));
}
tail:
    // The last bytes of the code window: a procedure's closing RETURN (two bytes) is done
    // here, everything else is the general path's.
    if (code_length - static_cast<uint32_t>(r.q - r.code_at) >= 2 && r.q[0] == QOP_RETURN)
        goto ret;
    goto out;
#undef QRT_FAST_GO
#undef QRT_FAST_NEXT
#undef QRT_FAST_DISPATCH
none:
out:
    ip = code_start + static_cast<uint32_t>(r.q - r.code_at);
    sp = r.stack_start + r.top;
    c = r.cond;
    // The instruction is left undone. An operand in the constant area waits for the unit's
    // constants, which the general path looks up at this instruction too: they are looked
    // up here and the instruction tried again.
    if (r.constants_wanted && unit() != based_unit) {
        r.constants_wanted = false;
        rebase();
        goto reload;
    }
    return next;
}

// The fast path's NUM_ADD, NUM_SUB or NUM_MUL at q and the DROP and STORE_NUMBER after it
// (SHAPE_NUMBER_RESULT), as their handlers do them one by one: the operands' references on
// the stack's top t (t_at its machine address; its four words lie in the stack window) above
// the slot pair the result goes to. Only what needs no runtime service is done here: both
// operands and every slot and storage where a window, a spare or the constant area holds
// them, no NULL, no value longer than 21 bytes, a result in packed form (neither zero nor
// infinity), and no constraint on either slot. Returns how many of the three instructions
// it did (0 with nothing written), leaving the rest to their handlers.
uint32_t machine::number_result(uint8_t *t, qaddr t_at, const uint8_t *q, qaddr frame, qaddr args,
                                const uint8_t *constants, qaddr constants_at, uint32_t constants_room)
{
    const uint32_t gen = *generation;
    // The bytes at a with the room after them in their region, nullptr when none of the
    // path's windows, spares and the constants holds the `bytes` at a. Each holds whole
    // regions, which do not overlap, so the order they are tried in changes nothing but the
    // time: the frame's words lie in the windows, a host's argument vector and its value
    // blocks in the spares.
    const auto in = [gen](const window &w, qaddr a, uint32_t bytes, bool write, uint32_t &room)
                        __attribute__((always_inline)) -> uint8_t * {
        const uint32_t offset = a - w.start;
        if (w.generation != gen || uint64_t{offset} + bytes > w.length || (write && !w.writable))
            return nullptr;
        room = w.length - offset;
        return w.real + offset;
    };
    const auto held = [&](qaddr a, uint32_t bytes, bool write, uint32_t &room, bool spares_first)
                          __attribute__((always_inline)) -> uint8_t * {
        uint8_t *p = nullptr;
        if (spares_first && ((p = in(spares[0], a, bytes, write, room)) || (p = in(spares[1], a, bytes, write, room))))
            return p;
        if ((p = in(windows[0], a, bytes, write, room)) || (p = in(windows[1], a, bytes, write, room)))
            return p;
        if (!spares_first && ((p = in(spares[0], a, bytes, write, room)) || (p = in(spares[1], a, bytes, write, room))))
            return p;
        const uint32_t offset = a - constants_at;
        if (constants && !write && uint64_t{offset} + bytes <= constants_room) {
            room = constants_room - offset;
            return const_cast<uint8_t *>(constants) + offset;
        }
        return nullptr;
    };
    // A number by reference, its indicator, length byte and value inside one region.
    const auto number = [&](int32_t ref) __attribute__((always_inline)) -> const uint8_t * {
        uint32_t room = 0;
        const uint8_t *const head = held(static_cast<qaddr>(ref), 3, false, room, false);
        return head && 3u + head[2] <= room ? head : nullptr;
    };
    const uint8_t *const left = number(get32(t)), *const right = number(get32(t + 4));
    if (!left || !right || (left[0] | left[1] | right[0] | right[1]) || left[2] > 21 || right[2] > 21)
        return 0;
    uint8_t result[numdate::EVN_VALUE_SIZE];
    if (q[0] == QOP_NUM_ADD)
        numdate::evnadd(left + 2, right + 2, result);
    else if (q[0] == QOP_NUM_SUB)
        numdate::evnsub(left + 2, right + 2, result);
    else
        numdate::evnmul(left + 2, right + 2, result);
    if (result[0] < 2 || (result[0] == 2 && result[1] == 0xFF && result[2] == 0x65))
        return 0;
    // The operation: into the pair below the references (constraint word, storage word).
    uint32_t room = 0;
    if (get32(t + 8) != 0)
        return 0;
    const qaddr storage = get32(t + 12) ? static_cast<qaddr>(get32(t + 12)) : t_at + 8 + SLOT_OWN;
    uint8_t *const to = held(storage, 3 + 21, true, room, false);
    if (!to)
        return 0;
    to[0] = to[1] = 0;
    copy_value(to + 2, result);
    // The DROP leaves the pair's storage on top, read again: the value may have gone over it.
    if (static_cast<qaddr>(get32(t + 12)) != storage)
        return 1;
    // The STORE_NUMBER of the value where it went.
    const qaddr slot = q[3] == 97 ? args : q[3] == 98 ? frame : frame + q[4];
    const uint8_t *const words = held(slot, 8, false, room, q[3] == 97);
    if (!words || get32(words) != 0)
        return 2;
    const qaddr into = get32(words + SLOT_STORAGE) ? static_cast<qaddr>(get32(words + SLOT_STORAGE)) : slot + SLOT_OWN;
    uint8_t *const last = held(into, 3 + 21, true, room, q[3] == 97);
    if (!last)
        return 2;
    if (last != to) {
        last[0] = last[1] = 0;
        copy_value(last + 2, to + 2);
    }
    return 3;
}

// ---- Calls of leaf procedures

// The local call at l.q of a procedure whose whole body the path does (SHAPE_LEAF_CALL, see
// leaf_call_at()): the frame made as enter() makes it, each step of the body done as
// its handler in fast_path() does it from the callee's bases (its frame in the stack
// window, its arguments at the caller's top), then the RETURN as the path's return does
// it. The frame's mark is pushed only when the body leaves it to the general return: the
// take and the release come to nothing in the heap of frames. A step that would take
// another way (a statement hook, a NULL, an overflow, a word near the pushes, a store out
// of the windows, a record the body wrote over) leaves the call entered: the mark taken, the
// registers those of the callee at that step, which goes on from there (leaf_end::entered).
// Anything the call's ENTER would leave first (no room in the newest block of the heap of
// frames, a frame or arguments outside the stack window, something to poll; its frame's
// sizes were tested with the shape) declines the call with nothing done. Not inlined, so that fast_path()
// keeps its registers for its own handlers.
leaf_end machine::leaf_call(leaf_state &l)
{
    const uint8_t *const q = l.q;
    const uint8_t *const target = q + 4 + (static_cast<int32_t>(static_cast<uint32_t>(q[2]) << 8 | q[3]) - 32768);
    const uint32_t locals = get_be32(target + 1), stack_bytes = get_be32(target + 5);
    const uint64_t size = uint64_t{locals} + stack_bytes;
    machine_heap *const frames = er->frames;
    if (*interrupt || e || frames->blocks.empty())
        return leaf_end::declined;
    const uint32_t rounded = (static_cast<uint32_t>(size) + HEAP_ALIGN - 1) & ~(HEAP_ALIGN - 1);
    const machine_heap::block &block = frames->blocks.back();
    const uint32_t block_offset = frames->free - block.address;
    if (frames->limit - frames->free < rounded || block_offset > block.size || block.size - block_offset < rounded)
        return leaf_end::declined;
    const uint32_t top = l.top, length = l.stack_length;
    const qaddr area = frames->free, callee = area + stack_bytes, args = l.stack_start + top;
    const qaddr back = l.code_start + static_cast<uint32_t>(q - l.code_at) + 4;
    const uint32_t callee_offset = callee - l.stack_start;
    if (uint64_t{callee_offset} + kOperandReach > length || uint64_t{top} + kOperandReach > length ||
        callee_offset < 16)
        return leaf_end::declined;
    uint8_t *const real = block.base + block_offset;
    zero_frame(real, rounded);
    put_frame_record(real + stack_bytes, back, b, args);
    uint8_t *const stack = l.stack, *const callee_real = stack + callee_offset, *const callee_args = stack + top;
    // The body's pushes go below the callee's top; a word it reads must lie apart from them.
    uint32_t callee_top = callee_offset;
    const uint8_t *at = target + 11;
    for (;;) {
        const uint8_t op = at[0];
        if (op == QOP_RETURN)
            break;
        if (op == QOP_LINE) {
            const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(at[1]) << 8 | at[2]);
            if (hook_wanted(ops, n))
                goto entered;
            line = n;
            er->report->call_line = line;
            at += 3;
            continue;
        }
        const uint32_t low = callee_top - 16;
        int32_t v;
        // A sum of two words may begin with a LOAD_WORD too: its second instruction tells.
        if (op == QOP_LOAD_WORD && at[3] == QOP_LOAD_SHALF) {
            // The argument and a literal into the result (fast_path's argument_add_literal).
            const uint32_t word = top + at[2];
            if (!l.scratch || l.scratch_length < 2 || !(word >= callee_top || word + 4 <= low) ||
                !(top >= callee_top || top + 4 <= low) || get16(callee_args) ||
                overflows(at[7], get32(callee_args + at[2]), at[6], &v))
                goto entered;
            std::memset(l.scratch, 0, 2);
            put32(stack + callee_top - 4, v);
            put32(stack + callee_top - 8, 0);
            put32(stack + callee_top - 12, at[6]);
            put32(callee_args + at[11], 0);
            put32(callee_args + at[14], v);
            at += 15;
            continue;
        }
        // A sum of two frame or argument words left on the stack (fast_path's sum_left),
        // then stored through the static link into the caller's frame (its store).
        const uint8_t *operands[2];
        for (int n = 0; n < 2; ++n) {
            const uint8_t mode = at[1 + 4 * n], offset = at[2 + 4 * n];
            const uint32_t word = (mode == 106 ? callee_offset : top) + offset;
            operands[n] = (mode != 106 && mode != 105) || !(word >= callee_top || word + 4 <= low)
                              ? nullptr
                              : (mode == 106 ? callee_real : callee_args) + offset;
        }
        if (!operands[0] || !operands[1] || overflows(at[8], get32(operands[0]), get32(operands[1]), &v))
            goto entered;
        put32(stack + callee_top - 16, 0);
        put32(stack + callee_top - 12, get32(operands[1]));
        put32(stack + callee_top - 8, 0);
        put32(stack + callee_top - 4, v);
        callee_top -= 4;
        at += 10;
        // The static link as the body left it: the caller's frame, whose words lie in the
        // window, else the store's own handler looks for the word.
        if (static_cast<qaddr>(get32(callee_real + FRAME_STATIC)) != l.frame || !l.frame_real)
            goto entered;
        put32(l.frame_real + at[3], get32(stack + callee_top));
        callee_top += 4;
        at += 4;
    }
    // The RETURN from the record as the body left it: to this call's return address and
    // frame, the caller's argument base as it stands, its stack's top in the window, nothing
    // to poll; else the path's return does it.
    if (static_cast<qaddr>(get32(callee_real + FRAME_CALLER)) != l.frame ||
        static_cast<qaddr>(get32(callee_real + FRAME_RETURN)) != back || !l.frame_real ||
        static_cast<qaddr>(get32(l.frame_real + FRAME_ARGS)) != l.args || uint64_t{top} + at[1] > length ||
        *interrupt)
        goto entered;
    p = static_cast<qaddr>(get32(callee_real + FRAME_DATA));
    k = static_cast<qaddr>(get32(callee_real + FRAME_BLOCK));
    line = get32(callee_real + FRAME_LINE);
    start_ip = l.code_start + static_cast<uint32_t>(at - l.code_at);
    l.top = top + at[1];
    return leaf_end::done;
entered:
    frames->marks.push_back(area);
    frames->free = area + rounded;
    b = callee;
    i = args;
    k = 0;
    l.at = at;
    l.callee_offset = callee_offset;
    l.callee_top = callee_top;
    return leaf_end::entered;
}

// ---- The loop

// Inlined into qrt_interpret, which makes every run of a record.
[[gnu::always_inline]] inline int32_t machine::run(qaddr return_address)
{
    entry_return = return_address;
    load();
    er->database[0] = ops->current_connection(s, s->host);
    if (ops->interrupt_word)
        interrupt = ops->interrupt_word(s, s->host);
    if (!interrupt)
        interrupt = &local_interrupt;
    e = er->pending;
    er->pending = 0;
    er->state = PEI_FINISHED;
    qrt_next next = qrt_next::poll;
    const bool fast = !qrt_state(s)->general_path_only;
    // A module the host wants instantiated first is elaborated before the entry's first
    // instruction; a run that is only that elaboration returns to the host at its end.
    if (package_instance *first = er->elaborate_first; first && !first->data) {
        er->elaborate_first = nullptr;
        try {
            elaborate(first, ip);
        } catch (const qrt_raise &r) {
            next = raise_now(r.number);
        }
    }
    er->elaborate_first = nullptr;
    if (!ip && !e && next == qrt_next::poll)
        next = qrt_next::host;
    for (bool first_pass = true;; first_pass = false) {
        try {
            if (next == qrt_next::poll && *interrupt && ops->interrupt)
                ops->interrupt(s, s->host, interrupt);
            if (next != qrt_next::dispatch && e) {
                int32_t number = e;
                e = 0;
                next = raise_now(number);
                continue;
            }
            if (next == qrt_next::host)
                break;
            if (fast) {
                // A run's first instruction, its entry's ENTER, made before the fast path looks
                // for its windows: the path then finds the new frame's at its first look. Only
                // the first pass looks for it, so that the general path's instructions do not.
                bool entered = false;
                if (const uint32_t offset = ip - code_start;
                    first_pass && code_real && code_generation == *generation && offset < code_length &&
                    code_real[offset] == QOP_ENTER) {
                    start_ip = ip++;
                    next = enter_here();
                    if (next != qrt_next::poll || *interrupt || e)
                        continue;
                    entered = true;
                }
                // The path makes every check of fast_next() but the instruction's kind, and hands
                // an instruction it does not do back undone: after the ENTER it is asked at once.
                if (entered || fast_next()) {
                    next = fast_path();
                    if (next != qrt_next::dispatch)
                        continue;
                }
            }
            start_ip = ip;
            uint8_t op = code8();
            if (op <= QOP_LAST_SPEC) {
                qaddr a = 0;
                if (!operand(a)) {
                    package_instance *pi = static_cast<package_instance *>(m->slots[pending_position]);
                    elaborate(pi, start_ip);
                    next = qrt_next::poll;
                    continue;
                }
                next = spec_instruction(op, a);
            } else {
                next = core(op);
            }
        } catch (const qrt_raise &r) {
            next = raise_now(r.number);
        }
    }
    save();
    if (e)
        er->pending = e;
    if (er->pending)
        er->state = PEI_UNHANDLED;
    return er->state;
}

int32_t qrt_interpret(execution_record *er, qaddr return_address)
{
    machine *mc = er->held;
    if (!mc) [[unlikely]] {
        void *room = pmpalc(er->session, sizeof(machine), 2);
        mc = er->held = new (room) machine(er, machine_found{});
    } else if (mc->busy) [[unlikely]] {
        // A host's call-out runs the record again while its run is under way: that run gets a
        // machine of its own, started from what the outer run has found so far, and leaves the
        // outer machine as it was.
        machine nested(er, *mc);
        return nested.run(return_address);
    } else {
        mc->rearm();
    }
    mc->busy = true;
    try {
        const int32_t state = mc->run(return_address);
        mc->busy = false;
        return state;
    } catch (...) {
        // A run ended by an internal check: a later run of the record is not nested in it.
        mc->busy = false;
        throw;
    }
}

void qrt_forget_machine(execution_record *er)
{
    if (machine *mc = er->held) {
        mc->~machine();
        pmpfre(er->session, mc, sizeof(machine), 2);
        er->held = nullptr;
    }
}
